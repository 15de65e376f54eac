#include "veltra/document_manager/free_document/widgets/charts/bloc/chart_bloc.h"

#include <stdexcept>

#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::document_manager {

namespace lds = persistence::data_sources;
using platform::async::Future;

namespace {

std::string chartBlocErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

const ChartTexts& chartTextsFor(const std::optional<core::Locale>& locale) {
  return documentManagerTextsFor(locale)->chart;
}

ChartBlocModel ChartBlocModel::fromCellElement(const CellElement& cell) {
  ChartBlocModel out;
  out.cellElement = std::make_shared<const CellElement>(cell);
  try {
    out.metadata = CellChartMetadata::fromJson(cell.metadata ? cell.metadata->value : Json::object());
  } catch (const std::exception& e) {
    out.metadata = std::make_shared<const CellChartMetadata>();
    out.settingsError = e.what();
  }
  return out;
}

ChartBlocModel ChartBlocModel::copyWith(ChartDataPtr data) const {
  ChartBlocModel out = *this;
  out.chartData = std::move(data);
  return out;
}

std::shared_ptr<ChartBloc> ChartBloc::create(const CellElement& cell, Dependencies deps) {
  std::shared_ptr<ChartBloc> bloc(new ChartBloc(cell, std::move(deps)));
  bloc->self_ = bloc;
  return bloc;
}

std::shared_ptr<ChartBloc> ChartBloc::create(const CellElement& cell, std::shared_ptr<FreeDocumentServicePrivate> service,
                                             platform::locator::Locator& locator) {
  Dependencies deps;
  deps.dataViews = [service](Tsid id) { return service->getDataViewByDMDataViewId(id); };
  deps.services = ChartLoaderServices::fromLocator(locator);
  platform::locator::Locator* where = &locator;
  deps.locale = [where]() -> std::optional<core::Locale> {
    if (!where->isRegistered<core::AppConfigurations>()) return std::nullopt;
    return where->get<core::AppConfigurations>()->locale();
  };
  return create(cell, std::move(deps));
}

ChartBloc::ChartBloc(const CellElement& cell, Dependencies deps)
    : Bloc(ChartState{ChartStateKind::initial, std::make_shared<const ChartBlocModel>(ChartBlocModel::fromCellElement(cell)), ""}),
      deps_(std::move(deps)) {
  on<LoadChartData>([this](const LoadChartData&, Emitter& emit) { return onLoadChartData(emit); });
  on<UpdateChartFromDataViewEvent>(
      [this](const UpdateChartFromDataViewEvent& e, Emitter& emit) { return onUpdateFromDataView(e, emit); });
}

ChartBloc::~ChartBloc() {
  if (dataViewSubscription_) dataViewSubscription_->cancel().ignore();
  for (auto& s : formulaSubscriptions_) s.cancel().ignore();
  if (watched_) watched_->close();
}

const ChartTexts& ChartBloc::texts() const { return chartTextsFor(deps_.locale ? deps_.locale() : std::nullopt); }

void ChartBloc::fail(std::exception_ptr error, Emitter emit) {
  logger_.severe("Error loading chart data", chartBlocErrorText(error));
  if (closed_) return;
  emit(ChartState{ChartStateKind::error, state().model, texts().errorLoading});
}

Future<void> ChartBloc::onLoadChartData(Emitter emit) {
  auto self = self_.lock();
  const auto model = state().model;
  if (model->settingsError) {
    // Settings that cannot be read show the error; nothing is fetched.
    fail(std::make_exception_ptr(std::runtime_error(*model->settingsError)), emit);
    co_return;
  }
  if (!model->metadata->chartType) {
    emit(ChartState{ChartStateKind::withoutConfiguration, model, ""});
    co_return;
  }
  const std::uint64_t generation = ++generation_;
  emit(ChartState{ChartStateKind::loading, model, ""});
  lds::DataViewPtr view;
  try {
    const auto& details = model->cellElement->dataViewDetails;
    if (!details) throw std::runtime_error("Data view details not found");
    view = co_await deps_.dataViews(details->dmDataViewId);
    if (!view) throw std::runtime_error("Data view not found");
  } catch (...) {
    if (generation == generation_) fail(std::current_exception(), emit);
    co_return;
  }
  co_await runLoad(view, true, generation, emit);
  (void)self;
}

Future<void> ChartBloc::onUpdateFromDataView(UpdateChartFromDataViewEvent event, Emitter emit) {
  auto self = self_.lock();
  const auto& details = state().model->cellElement->dataViewDetails;
  if (!details || details->dmDataViewId != event.dmDataViewId) co_return;
  const std::uint64_t generation = ++generation_;
  emit(ChartState{ChartStateKind::loading, state().model, ""});
  co_await runLoad(event.dataView, false, generation, emit);
  (void)self;
}

Future<void> ChartBloc::runLoad(lds::DataViewPtr view, bool fetched, std::uint64_t generation, Emitter emit) {
  auto self = self_.lock();
  std::shared_ptr<ChartDataviewDataLoader> loader;
  ChartDataPtr data;
  std::exception_ptr failure;
  try {
    loader = ChartDataviewDataLoader::fromMetadata(state().model->metadata, view, deps_.services);
    data = co_await loader->loadData();
  } catch (...) {
    failure = std::current_exception();
  }
  // Every fetch opened the view once: it is closed again unless this load makes it the watched one.
  bool keep = false;
  // An older load that ends after a newer one started, or one that ends after close, shows nothing.
  if (closed_ || generation != generation_) {
    if (failure) logger_.info("A superseded chart load failed: " + chartBlocErrorText(failure));
  } else if (failure) {
    fail(failure, emit);
  } else {
    emit(ChartState{ChartStateKind::loaded, std::make_shared<const ChartBlocModel>(state().model->copyWith(data)), ""});
    if (!watched_) {
      subscribeToDataView(view);
      keep = fetched && watched_ == view;
    }
    subscribeToFormulas(loader->formulas());
  }
  if (fetched && !keep) view->close();
}

void ChartBloc::subscribeToDataView(const lds::DataViewPtr& view) {
  const auto& details = state().model->cellElement->dataViewDetails;
  if (!details) return;
  watched_ = view;
  const Tsid id = details->dmDataViewId;
  std::weak_ptr<ChartBloc> weak = self_;
  std::weak_ptr<lds::DataView> weakView = view;
  dataViewSubscription_ = view->watch().listen([weak, weakView, id](lds::DataViewEventPtr) {
    auto bloc = weak.lock();
    auto v = weakView.lock();
    if (!bloc || !v || bloc->closed_) return;
    bloc->add<UpdateChartFromDataViewEvent>(v, id);
  });
}

void ChartBloc::cancelFormulaSubscriptions() {
  for (auto& s : formulaSubscriptions_) s.cancel().ignore();
  formulaSubscriptions_.clear();
}

void ChartBloc::subscribeToFormulas(const std::vector<flows::FormulaDto>& formulas) {
  cancelFormulaSubscriptions();
  if (!deps_.services.formulas) return;
  std::weak_ptr<ChartBloc> weak = self_;
  for (const auto& formula : formulas) {
    auto first = std::make_shared<bool>(true);
    formulaSubscriptions_.push_back(
        deps_.services.formulas->watchFormulaByCoordinateId(formula.artifactCoordinate.id).listen(
            [weak, first, loaded = formula.formula](flows::FormulaDto now) {
          // The first value is the formula as it is now: the one just loaded, unless it was edited meanwhile.
          if (*first) {
            *first = false;
            if (now.formula == loaded) return;
          }
          auto bloc = weak.lock();
          if (!bloc || bloc->closed_) return;
          bloc->add<LoadChartData>();
        }));
  }
}

Future<void> ChartBloc::close() {
  if (!closed_) {
    closed_ = true;
    if (dataViewSubscription_) {
      dataViewSubscription_->cancel().ignore();
      dataViewSubscription_.reset();
    }
    cancelFormulaSubscriptions();
    if (watched_) {
      watched_->close();
      watched_.reset();
    }
  }
  return Bloc::close();
}

}  // namespace veltra::document_manager
