#pragma once
// The state container of one chart cell: loads the chart's data from the cell's data view and keeps it current
// while the view's rows change or a formula the chart shows is edited. Only the newest load is shown; every data
// view it fetched is closed again unless it is the one it watches, and that one is closed with the container.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/free_document/widgets/charts/chart_texts.h"
#include "veltra/document_manager/free_document/widgets/charts/helpers/chart_data_loader.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

class FreeDocumentServicePrivate;

// The texts of the chart cells, English or Portuguese.
// The configured locale's texts, English when none is configured.
const ChartTexts& chartTextsFor(const std::optional<core::Locale>& locale);

struct ChartBlocModel {
  std::shared_ptr<const CellElement> cellElement;
  ChartDataPtr chartData;
  CellChartMetadataPtr metadata;
  // Why the cell's stored settings could not be read; the chart then shows the error state.
  std::optional<std::string> settingsError;

  // Unreadable settings give a record without chart type and the reason, never a failure.
  static ChartBlocModel fromCellElement(const CellElement& cell);
  ChartBlocModel copyWith(ChartDataPtr data) const;
};

struct ChartEvent {
  virtual ~ChartEvent() = default;
};
struct LoadChartData final : ChartEvent {};
struct UpdateChartFromDataViewEvent final : ChartEvent {
  UpdateChartFromDataViewEvent(persistence::data_sources::DataViewPtr v, Tsid id) : dataView(std::move(v)), dmDataViewId(id) {}
  persistence::data_sources::DataViewPtr dataView;
  Tsid dmDataViewId;
};

enum class ChartStateKind { initial, withoutConfiguration, loading, loaded, error };

struct ChartState {
  ChartStateKind kind = ChartStateKind::initial;
  std::shared_ptr<const ChartBlocModel> model;
  std::string message;  // the error state's

  const ChartBlocModel& m() const { return *model; }
};

class ChartBloc : public platform::bloc::Bloc<ChartEvent, ChartState> {
 public:
  using Emitter = platform::bloc::Emitter<ChartState>;
  using DataViewSource = std::function<platform::async::Future<persistence::data_sources::DataViewPtr>(Tsid dmDataViewId)>;
  struct Dependencies {
    DataViewSource dataViews;
    ChartLoaderServices services;
    std::function<std::optional<core::Locale>()> locale;
  };

  static std::shared_ptr<ChartBloc> create(const CellElement& cell, Dependencies deps);
  // Data views through the free-document service, services and locale from the window's locator.
  static std::shared_ptr<ChartBloc> create(const CellElement& cell, std::shared_ptr<FreeDocumentServicePrivate> service,
                                           platform::locator::Locator& locator);
  ~ChartBloc() override;

  platform::async::Future<void> close() override;

  // For tests: what is held open and watched.
  bool watchesDataView() const { return watched_ != nullptr; }
  std::size_t formulaSubscriptions() const { return formulaSubscriptions_.size(); }

 private:
  ChartBloc(const CellElement& cell, Dependencies deps);
  platform::async::Future<void> onLoadChartData(Emitter emit);
  platform::async::Future<void> onUpdateFromDataView(UpdateChartFromDataViewEvent event, Emitter emit);
  platform::async::Future<void> runLoad(persistence::data_sources::DataViewPtr view, bool fetched, std::uint64_t generation,
                                       Emitter emit);
  void subscribeToDataView(const persistence::data_sources::DataViewPtr& view);
  void subscribeToFormulas(const std::vector<flows::FormulaDto>& formulas);
  void cancelFormulaSubscriptions();
  void fail(std::exception_ptr error, Emitter emit);
  const ChartTexts& texts() const;

  Dependencies deps_;
  platform::logging::Logger logger_{"ChartBloc"};
  std::weak_ptr<ChartBloc> self_;
  std::uint64_t generation_ = 0;
  persistence::data_sources::DataViewPtr watched_;
  std::optional<platform::async::StreamSubscription> dataViewSubscription_;
  std::vector<platform::async::StreamSubscription> formulaSubscriptions_;
  bool closed_ = false;
};

}  // namespace veltra::document_manager
