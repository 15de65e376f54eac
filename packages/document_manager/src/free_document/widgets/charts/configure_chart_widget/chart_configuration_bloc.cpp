#include "veltra/document_manager/free_document/widgets/charts/configure_chart_widget/chart_configuration_bloc.h"

#include "veltra/persistence/data_sources/virtual_columns.h"

#include <algorithm>
#include <map>
#include <random>

namespace veltra::document_manager {

namespace lds = persistence::data_sources;
using platform::async::Future;

namespace {

std::mt19937& chartColorEngine() {
  static std::mt19937 engine{std::random_device{}()};
  return engine;
}

std::string configPathKey(const FlatColumnPath& path) { return path.toJson().dump(); }

}  // namespace

std::uint32_t nextRandomChartColor() {
  std::uniform_int_distribution<std::uint32_t> pick(0, 0xFFFFFFFEu);
  return pick(chartColorEngine());
}

void seedChartColors(std::uint32_t seed) { chartColorEngine().seed(seed); }

bool ChartColumnSelectionData::isNumericColumn() const {
  const auto t = column.column->type.columnType;
  return t == persistence::ColumnType::number || t == persistence::ColumnType::decimalNumber;
}

bool ChartColumnSelectionData::isFormula() const {
  const auto& t = column.column->type;
  // A formula column of the view itself: its type is known only once evaluated.
  if (auto computed = std::dynamic_pointer_cast<const persistence::data_sources::VirtualDataSourceColumn>(column.column))
    return computed->resolverName == persistence::data_sources::kFormulaVirtualColumnResolverName ||
           computed->formulaArtifactCoordinateId.has_value();
  return t.columnType == persistence::ColumnType::artifactCoordinateId && t.coordinate &&
         (t.coordinate->type == "formula" || t.coordinate->artifactType == std::string("formula"));
}

bool ChartColumnSelectionData::isLabelCandidate() const {
  using persistence::ColumnType;
  const auto t = column.column->type.columnType;
  return t == ColumnType::text || t == ColumnType::singleSelect || t == ColumnType::exclusiveSelect ||
         t == ColumnType::multiSelect;
}

ChartDataViewColumnData ChartColumnSelectionData::toChartDataViewColumnData() const {
  return ChartDataViewColumnData{column.path, name(), Color(nextRandomChartColor())};
}

ChartDataViewColumnData ChartColumnWithColor::toChartDataViewColumnData() const {
  return ChartDataViewColumnData{column.column.path, effectiveDisplayName(), color};
}

std::optional<ChartColumnSelectionData> storedSingleColumn(const std::vector<ChartColumnSelectionData>& candidates,
                                                           const std::optional<ChartDataViewColumnData>& stored) {
  if (!stored) return std::nullopt;
  for (const auto& c : candidates) {
    if (c.column.path == stored->columnPath) return c;
  }
  return std::nullopt;
}

std::vector<ChartColumnWithColor> storedValueColumns(const std::vector<ChartColumnSelectionData>& candidates,
                                                     const std::vector<ChartDataViewColumnData>& stored) {
  std::map<std::string, const ChartDataViewColumnData*> byPath;
  for (const auto& s : stored) byPath[configPathKey(s.columnPath)] = &s;
  std::vector<ChartColumnWithColor> out;
  for (const auto& c : candidates) {
    auto it = byPath.find(configPathKey(c.column.path));
    if (it != byPath.end()) out.push_back({c, it->second->color, it->second->displayName});
  }
  return out;
}

Color nextDefaultChartColor(const std::vector<ChartColumnWithColor>& selected) {
  for (Color c : defaultChartColorPalette()) {
    bool taken = false;
    for (const auto& s : selected) taken = taken || s.color == c;
    if (!taken) return c;
  }
  return Color(nextRandomChartColor() | 0xFF000000u);
}

std::vector<ChartColumnWithColor> toggleChartColumn(const std::vector<ChartColumnWithColor>& selected,
                                                    const ChartColumnSelectionData& column) {
  std::vector<ChartColumnWithColor> out;
  bool was = false;
  for (const auto& s : selected) {
    if (s.column.column.path == column.column.path) was = true;
    else out.push_back(s);
  }
  if (!was) {
    out = selected;
    out.push_back({column, nextDefaultChartColor(selected), std::nullopt});
  }
  return out;
}

std::vector<ChartColumnWithColor> updateChartColumn(const std::vector<ChartColumnWithColor>& selected,
                                                    const FlatColumnPath& path, std::optional<Color> color,
                                                    std::optional<std::string> displayName) {
  auto out = selected;
  for (auto& s : out) {
    if (s.column.column.path != path) continue;
    if (color) s.color = *color;
    if (displayName) s.displayName = *displayName;
  }
  return out;
}

ChartConfigurationBlocModel ChartConfigurationBlocModel::fromCellElement(const CellElement& cell) {
  ChartConfigurationBlocModel out;
  out.cellElement = std::make_shared<const CellElement>(cell);
  out.dataViewDetails = cell.dataViewDetails;
  try {
    out.cellChartMetadata = CellChartMetadata::fromJson(cell.metadata ? cell.metadata->value : Json::object());
  } catch (const std::exception&) {
    out.cellChartMetadata = std::make_shared<const CellChartMetadata>();
  }
  return out;
}

ChartConfigurationBlocModel ChartConfigurationBlocModel::copyWith(
    std::optional<std::vector<ChartColumnSelectionData>> availableColumns_, CellChartMetadataPtr cellChartMetadata_,
    std::optional<ConfigureChartFormStep> currentStep_, std::optional<DataViewDetails> dataViewDetails_) const {
  ChartConfigurationBlocModel out = *this;
  if (availableColumns_) out.availableColumns = std::move(*availableColumns_);
  if (cellChartMetadata_) out.cellChartMetadata = std::move(cellChartMetadata_);
  if (currentStep_) out.currentStep = *currentStep_;
  if (dataViewDetails_) out.dataViewDetails = std::move(*dataViewDetails_);
  return out;
}

ChartConfigurationBlocModel ChartConfigurationBlocModel::nextStep() const {
  switch (currentStep) {
    case ConfigureChartFormStep::chooseDataView:
      return dataViewDetails ? copyWith({}, nullptr, ConfigureChartFormStep::chooseChartType) : *this;
    case ConfigureChartFormStep::chooseChartType:
      return cellChartMetadata->chartType ? copyWith({}, nullptr, ConfigureChartFormStep::configureChart) : *this;
    case ConfigureChartFormStep::configureChart: return *this;
  }
  return *this;
}

ChartConfigurationBlocModel ChartConfigurationBlocModel::previousStep() const {
  switch (currentStep) {
    case ConfigureChartFormStep::chooseDataView: return *this;
    case ConfigureChartFormStep::chooseChartType: return copyWith({}, nullptr, ConfigureChartFormStep::chooseDataView);
    case ConfigureChartFormStep::configureChart: return copyWith({}, nullptr, ConfigureChartFormStep::chooseChartType);
  }
  return *this;
}

std::vector<ChartColumnSelectionData> ChartConfigurationBlocModel::valueCandidateColumns() const {
  std::vector<ChartColumnSelectionData> out;
  for (const auto& c : availableColumns) {
    if (c.isValueCandidate()) out.push_back(c);
  }
  return out;
}

std::vector<ChartColumnSelectionData> ChartConfigurationBlocModel::labelCandidateColumns() const {
  std::vector<ChartColumnSelectionData> out;
  for (const auto& c : availableColumns) {
    if (c.isLabelCandidate()) out.push_back(c);
  }
  return out;
}

bool chartNextRuleHolds(const ChartConfigurationBlocModel& model) {
  switch (model.currentStep) {
    case ConfigureChartFormStep::chooseDataView: return model.dataViewDetails.has_value();
    case ConfigureChartFormStep::chooseChartType: return model.cellChartMetadata->chartType.has_value();
    case ConfigureChartFormStep::configureChart: return false;
  }
  return false;
}

bool chartApplyRuleHolds(const ChartConfigurationBlocModel& model) {
  const auto& m = model.cellChartMetadata;
  if (!m->chartType || chartTypeOfKind(m->kind()) != m->chartType) return false;
  if (auto bar = std::dynamic_pointer_cast<const BarChartMetadata>(m)) {
    return !bar->labelsColumns.empty() && !bar->valuesColumns.empty();
  }
  if (auto pie = std::dynamic_pointer_cast<const PieChartMetadata>(m)) return pie->labelColumn && pie->valueColumn;
  if (auto radar = std::dynamic_pointer_cast<const RadarChartMetadata>(m)) {
    return radar->labelColumn && radar->valuesColumns.size() >= 3;
  }
  return false;
}

std::shared_ptr<ChartConfigurationBloc> ChartConfigurationBloc::create(const CellElement& cell, DataViewSource dataViews) {
  std::shared_ptr<ChartConfigurationBloc> bloc(new ChartConfigurationBloc(cell, std::move(dataViews)));
  bloc->self_ = bloc;
  return bloc;
}

Json ChartConfigurationBloc::settingsJson(const ChartConfigurationBlocModel& model) {
  return model.cellChartMetadata->toJson();
}

ChartConfigurationBloc::ChartConfigurationBloc(const CellElement& cell, DataViewSource dataViews)
    : Bloc(ChartConfigurationState{ChartConfigurationStateKind::initial,
                                   std::make_shared<const ChartConfigurationBlocModel>(
                                       ChartConfigurationBlocModel::fromCellElement(cell))}),
      dataViews_(std::move(dataViews)) {
  namespace cc = chart_configuration;
  using cc::GoBackStep, cc::GoNextStep, cc::SubmitChartConfiguration, cc::UpdateCellChartMetadata, cc::UpdateChartType,
      cc::UpdateDataViewDetails;
  on<cc::LoadChartData>([this](const cc::LoadChartData&, Emitter& emit) { return onLoad(emit); });
  on<UpdateDataViewDetails>(
      [this](const UpdateDataViewDetails& e, Emitter& emit) { return onUpdateDataView(e.details, emit); });
  onSync<UpdateChartType>([this](const UpdateChartType& e, Emitter& emit) {
    put(ChartConfigurationStateKind::chartTypeUpdated, state().m().copyWith({}, state().m().cellChartMetadata->updateChartType(e.type)), emit);
  });
  onSync<UpdateCellChartMetadata>([this](const UpdateCellChartMetadata& e, Emitter& emit) {
    if (e.metadata) put(ChartConfigurationStateKind::columnConfigurationUpdated, state().m().copyWith({}, e.metadata), emit);
  });
  onSync<GoNextStep>([this](const GoNextStep&, Emitter& emit) { put(ChartConfigurationStateKind::nextStep, state().m().nextStep(), emit); });
  onSync<GoBackStep>(
      [this](const GoBackStep&, Emitter& emit) { put(ChartConfigurationStateKind::previousStep, state().m().previousStep(), emit); });
  onSync<SubmitChartConfiguration>([this](const SubmitChartConfiguration&, Emitter& emit) {
    // Only a complete chart on the last step is submitted; a second press finds the same state and emits nothing.
    const auto& m = state().m();
    if (m.currentStep != ConfigureChartFormStep::configureChart || !chartApplyRuleHolds(m)) return;
    put(ChartConfigurationStateKind::changesSubmitted, m, emit);
  });
}

void ChartConfigurationBloc::put(ChartConfigurationStateKind kind, ChartConfigurationBlocModel model, Emitter& emit) {
  emit(ChartConfigurationState{kind, std::make_shared<const ChartConfigurationBlocModel>(std::move(model))});
}

namespace {

// The schema's columns leave out the view's own formula columns: each is added under the path of the table it was
// made on, as the view's rows hold its cells.
void appendFormulaColumnsOf(lds::DataView& view, std::vector<lds::FlatDataViewColumn>& flat) {
  auto* base = dynamic_cast<lds::BaseDataView*>(&view);
  if (!base) return;
  for (const auto& column : base->columns()) {
    auto computed = std::dynamic_pointer_cast<const lds::VirtualDataSourceColumn>(column);
    if (!computed) continue;
    const bool listed = std::any_of(flat.begin(), flat.end(), [&](const lds::FlatDataViewColumn& c) {
      return c.column && c.column->id == computed->id;
    });
    if (listed) continue;
    lds::FlatColumnPath path;
    for (const auto& c : flat) {
      if (c.path.elements.size() < 2 || c.path.targetTable().id != computed->tableId) continue;
      path.elements.assign(c.path.elements.begin(), c.path.elements.end() - 1);
      break;
    }
    if (path.elements.empty()) path.elements.push_back({computed->tableId, lds::PathElementType::table, ""});
    path.elements.push_back({computed->id, lds::PathElementType::column, computed->name});
    flat.push_back(lds::FlatDataViewColumn{column, std::move(path)});
  }
}

}  // namespace

Future<std::optional<std::vector<ChartColumnSelectionData>>> ChartConfigurationBloc::loadColumns(Tsid dmDataViewId) {
  auto self = self_.lock();
  lds::DataViewPtr view;
  std::optional<std::vector<ChartColumnSelectionData>> out;
  try {
    view = co_await dataViews_(dmDataViewId);
    if (view) {
      auto flat = co_await view->getFlatColumns();
      appendFormulaColumnsOf(*view, flat);
      std::vector<ChartColumnSelectionData> columns;
      for (auto& c : flat) columns.push_back({std::move(c), dmDataViewId});
      out = std::move(columns);
    }
  } catch (const std::exception& e) {
    logger_.warning(std::string("Error reading the chart's columns: ") + e.what());
  }
  // The view was opened for this read only: closed whether the read worked or not.
  if (view) view->close();
  co_return out;
}

Future<void> ChartConfigurationBloc::onLoad(Emitter emit) {
  auto self = self_.lock();
  const auto details = state().m().dataViewDetails;
  if (!details) co_return;
  const auto load = ++columnLoads_;
  put(ChartConfigurationStateKind::columnsLoading, state().m(), emit);
  auto columns = co_await loadColumns(details->dmDataViewId);
  if (load != columnLoads_) co_return;  // a data view picked meanwhile wins
  put(ChartConfigurationStateKind::dataLoaded, state().m().copyWith(columns, nullptr, ConfigureChartFormStep::configureChart), emit);
}

Future<void> ChartConfigurationBloc::onUpdateDataView(DataViewDetails details, Emitter emit) {
  auto self = self_.lock();
  const auto load = ++columnLoads_;
  put(ChartConfigurationStateKind::columnsLoading, state().m().copyWith({}, nullptr, {}, details), emit);
  auto columns = co_await loadColumns(details.dmDataViewId);
  if (load != columnLoads_) co_return;
  put(ChartConfigurationStateKind::dataViewUpdated, state().m().copyWith(columns), emit);
}

}  // namespace veltra::document_manager
