#pragma once
// The chart configuration's state: the data view, the chart type and the settings being edited, the columns of
// the chosen view with the rules that make a column a label or a value, the steps, and the choice of value columns
// with their colours. Nothing of the cell changes until the configuration is submitted.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/free_document/widgets/charts/models/chart_metadata.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

// Random colours of chart columns come from one generator, which tests may seed.
std::uint32_t nextRandomChartColor();
void seedChartColors(std::uint32_t seed);

// One column of the chosen data view as the configuration sees it.
struct ChartColumnSelectionData {
  persistence::data_sources::FlatDataViewColumn column;
  Tsid dmDataViewId;

  const std::string& name() const { return column.column->name; }
  bool isNumericColumn() const;
  bool isFormula() const;
  bool isValueCandidate() const { return isNumericColumn() || isFormula(); }
  bool isLabelCandidate() const;
  // Its stored form with a random colour.
  ChartDataViewColumnData toChartDataViewColumnData() const;
  friend bool operator==(const ChartColumnSelectionData& a, const ChartColumnSelectionData& b) {
    return a.column == b.column && a.dmDataViewId == b.dmDataViewId;
  }
};

// A chosen value column while the configuration is open.
struct ChartColumnWithColor {
  ChartColumnSelectionData column;
  Color color;
  std::optional<std::string> displayName;

  std::string effectiveDisplayName() const { return displayName ? *displayName : column.name(); }
  ChartDataViewColumnData toChartDataViewColumnData() const;
  friend bool operator==(const ChartColumnWithColor&, const ChartColumnWithColor&) = default;
};

// The stored label (or pie value) column among the candidates, none when it is not one of them.
std::optional<ChartColumnSelectionData> storedSingleColumn(const std::vector<ChartColumnSelectionData>& candidates,
                                                           const std::optional<ChartDataViewColumnData>& stored);
// The stored value columns among the candidates, in the candidates' order (a path stored twice: the later wins).
std::vector<ChartColumnWithColor> storedValueColumns(const std::vector<ChartColumnSelectionData>& candidates,
                                                     const std::vector<ChartDataViewColumnData>& stored);
// The first default colour no selected entry has; a random opaque colour when all are taken.
Color nextDefaultChartColor(const std::vector<ChartColumnWithColor>& selected);
std::vector<ChartColumnWithColor> toggleChartColumn(const std::vector<ChartColumnWithColor>& selected,
                                                    const ChartColumnSelectionData& column);
std::vector<ChartColumnWithColor> updateChartColumn(const std::vector<ChartColumnWithColor>& selected,
                                                    const FlatColumnPath& path, std::optional<Color> color,
                                                    std::optional<std::string> displayName);

enum class ConfigureChartFormStep { chooseDataView, chooseChartType, configureChart };

struct ChartConfigurationBlocModel {
  std::shared_ptr<const CellElement> cellElement;
  std::optional<DataViewDetails> dataViewDetails;
  CellChartMetadataPtr cellChartMetadata;
  std::vector<ChartColumnSelectionData> availableColumns;
  ConfigureChartFormStep currentStep = ConfigureChartFormStep::chooseDataView;

  // Settings that cannot be read start as a fresh record; the stored ones stay as they are until submitted.
  static ChartConfigurationBlocModel fromCellElement(const CellElement& cell);
  ChartConfigurationBlocModel copyWith(std::optional<std::vector<ChartColumnSelectionData>> availableColumns = {},
                                       CellChartMetadataPtr cellChartMetadata = nullptr,
                                       std::optional<ConfigureChartFormStep> currentStep = {},
                                       std::optional<DataViewDetails> dataViewDetails = {}) const;
  ChartConfigurationBlocModel nextStep() const;
  ChartConfigurationBlocModel previousStep() const;
  std::vector<ChartColumnSelectionData> valueCandidateColumns() const;
  std::vector<ChartColumnSelectionData> labelCandidateColumns() const;
  // Settings records compare by identity.
  friend bool operator==(const ChartConfigurationBlocModel& a, const ChartConfigurationBlocModel& b) {
    return a.currentStep == b.currentStep && a.cellElement == b.cellElement && a.dataViewDetails == b.dataViewDetails &&
           a.cellChartMetadata == b.cellChartMetadata && a.availableColumns == b.availableColumns;
  }
};

bool chartNextRuleHolds(const ChartConfigurationBlocModel& model);
bool chartApplyRuleHolds(const ChartConfigurationBlocModel& model);

namespace chart_configuration {
struct Event {
  virtual ~Event() = default;
};
struct LoadChartData final : Event {};
struct UpdateDataViewDetails final : Event {
  explicit UpdateDataViewDetails(DataViewDetails d) : details(std::move(d)) {}
  DataViewDetails details;
};
struct UpdateChartType final : Event {
  explicit UpdateChartType(ChartType t) : type(t) {}
  ChartType type;
};
struct UpdateCellChartMetadata final : Event {
  explicit UpdateCellChartMetadata(CellChartMetadataPtr m) : metadata(std::move(m)) {}
  CellChartMetadataPtr metadata;
};
struct GoNextStep final : Event {};
struct GoBackStep final : Event {};
struct SubmitChartConfiguration final : Event {};
}  // namespace chart_configuration

enum class ChartConfigurationStateKind {
  initial,
  columnsLoading,
  dataLoaded,
  nextStep,
  previousStep,
  chartTypeUpdated,
  dataViewUpdated,
  columnConfigurationUpdated,
  changesSubmitted
};

struct ChartConfigurationState {
  ChartConfigurationStateKind kind = ChartConfigurationStateKind::initial;
  std::shared_ptr<const ChartConfigurationBlocModel> model;
  const ChartConfigurationBlocModel& m() const { return *model; }
  friend bool operator==(const ChartConfigurationState& a, const ChartConfigurationState& b) {
    return a.kind == b.kind && (a.model == b.model || (a.model && b.model && *a.model == *b.model));
  }
};

class ChartConfigurationBloc : public platform::bloc::Bloc<chart_configuration::Event, ChartConfigurationState> {
 public:
  using DataViewSource = std::function<platform::async::Future<persistence::data_sources::DataViewPtr>(Tsid dmDataViewId)>;
  using Emitter = platform::bloc::Emitter<ChartConfigurationState>;

  static std::shared_ptr<ChartConfigurationBloc> create(const CellElement& cell, DataViewSource dataViews);

  // The map the cell stores on submit: the plain record's keys, then the kind's own.
  static Json settingsJson(const ChartConfigurationBlocModel& model);

 private:
  ChartConfigurationBloc(const CellElement& cell, DataViewSource dataViews);
  platform::async::Future<std::optional<std::vector<ChartColumnSelectionData>>> loadColumns(Tsid dmDataViewId);
  platform::async::Future<void> onLoad(Emitter emit);
  platform::async::Future<void> onUpdateDataView(DataViewDetails details, Emitter emit);
  void put(ChartConfigurationStateKind kind, ChartConfigurationBlocModel model, Emitter& emit);

  DataViewSource dataViews_;
  std::weak_ptr<ChartConfigurationBloc> self_;
  std::uint64_t columnLoads_ = 0;
  platform::logging::Logger logger_{"ChartConfigurationBloc"};
};

}  // namespace veltra::document_manager
