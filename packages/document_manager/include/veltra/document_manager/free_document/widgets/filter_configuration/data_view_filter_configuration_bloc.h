#pragma once
// The filter dialog's state: loads the document's data view and the tables it offers, applies the user's edits
// and the AI filters to the model, and on confirm commits the dynamic values and sets one expression on the view.
// The view stays open while the dialog lives: it is closed with the container. Each table's columns are read when
// first asked for and kept while the dialog is open; a schema notice of the source (a column added on another
// device, a database replaced) drops them and the names, read anew.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/document_manager/free_document/bloc/template_format_state.h"
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filter_configuration_model.h"
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filters_service.h"
#include "veltra/persistence/data_sources/filters/filter_editing.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace filter_configuration {
using FilterOp = persistence::ConditionalFilterExpressionOperator;
struct Event {
  virtual ~Event() = default;
};
struct LoadDataViewData final : Event {};
struct UpdateSelectedFilters final : Event {
  UpdateSelectedFilters(Tsid t, std::vector<Tsid> c) : tableId(t), columnIds(std::move(c)) {}
  Tsid tableId;
  std::vector<Tsid> columnIds;
};
struct RemoveFilter final : Event {
  RemoveFilter(Tsid t, Tsid c) : tableId(t), columnId(c) {}
  Tsid tableId, columnId;
};
struct UpdateFilterValue final : Event {
  UpdateFilterValue(Tsid t, Tsid c, FilterOp o, persistence::data_sources::FilterValuePtr v)
      : tableId(t), columnId(c), operator_(o), value(std::move(v)) {}
  Tsid tableId, columnId;
  FilterOp operator_;
  persistence::data_sources::FilterValuePtr value;
};
struct UpdateResolvedFilterMetadata final : Event {
  UpdateResolvedFilterMetadata(Tsid t, Tsid c, persistence::data_sources::ResolvedFilterConfiguration r)
      : tableId(t), columnId(c), configuration(std::move(r)) {}
  Tsid tableId, columnId;
  persistence::data_sources::ResolvedFilterConfiguration configuration;
};
struct SetDataViewFilter final : Event {};
struct CancelDataViewFilterConfiguration final : Event {};
// The source's schema changed, or its database was replaced: the offered tables' names and columns are read anew.
struct RefreshOfferedTables final : Event {};
struct AddAiGeneratedFilters final : Event {
  explicit AddAiGeneratedFilters(std::vector<persistence::data_sources::ConditionalFilterExpressionPtr> f)
      : filters(std::move(f)) {}
  std::vector<persistence::data_sources::ConditionalFilterExpressionPtr> filters;
};
}  // namespace filter_configuration

enum class DataViewFilterConfigurationStateKind {
  initial,
  loadingDataViewData,
  dataViewDataLoaded,
  unableToLoadDataViewData,
  addedNewFilter,
  filterValueUpdated,
  filterRemoved,
  dataViewFilterSetted,
  unableToSetDataViewFilter,
  cancelled,
  offeredTablesUpdated  // names and columns read anew; filters as they were
};

struct DataViewFilterConfigurationState {
  DataViewFilterConfigurationStateKind kind = DataViewFilterConfigurationStateKind::initial;
  std::shared_ptr<const DataViewFilterConfigurationBlocModel> model;
  std::optional<SnackbarMessage> message;  // the two failures only
  const DataViewFilterConfigurationBlocModel& m() const { return *model; }
};

// "Unable to load the data source." / "Unable to set the filter on the data source." in the configured language.
std::string unableToLoadDataViewDataText(const std::optional<core::Locale>& locale);
std::string unableToSetDataViewFilterText(const std::optional<core::Locale>& locale);

// Resolver names reach the container from stored filters and from the panels: only these few resolve; any other
// is refused before a resolver is looked up or anything is committed or stored.
bool isKnownFilterResolverName(std::string_view name);
// "Unknown filter resolver " and the name as quoted text, cut at 64 bytes.
std::string unknownFilterResolverMessage(std::string_view name);

class DataViewFilterConfigurationBloc
    : public platform::bloc::Bloc<filter_configuration::Event, DataViewFilterConfigurationState> {
 public:
  using Emitter = platform::bloc::Emitter<DataViewFilterConfigurationState>;
  using ResolverLookup =
      std::function<std::shared_ptr<persistence::data_sources::DynamicFilterResolver>(const std::string& name)>;
  struct Inputs {
    Tsid dataViewCoordinateId;
    std::optional<Tsid> documentArtifactCoordinateId;
    std::optional<Tsid> initialExpandedTableId;
    std::shared_ptr<DataViewFiltersService> service;
    std::set<Tsid> tablesInUse;
    std::optional<core::Locale> locale;
    // The window's resolvers by name, asked only for known names; the event loop's installed locator when empty.
    ResolverLookup resolvers;
  };

  static std::shared_ptr<DataViewFilterConfigurationBloc> create(Inputs inputs);
  ~DataViewFilterConfigurationBloc() override;

  const std::optional<Tsid>& documentArtifactCoordinateId() const { return inputs_.documentArtifactCoordinateId; }
  const std::shared_ptr<DataViewFiltersService>& service() const { return inputs_.service; }
  // Confirm stays off while a setting runs; a second confirmation meanwhile is dropped.
  bool isSettingFilter() const { return setting_; }

  platform::async::Future<void> close() override;

  // The columns a filter may be set on here.
  static bool canColumnBeDisplayed(const persistence::data_sources::DataSourceColumn& column);

 private:
  explicit DataViewFilterConfigurationBloc(Inputs inputs);
  platform::async::Future<void> onLoad(Emitter emit);
  platform::async::Future<void> onSet(Emitter emit);
  platform::async::Future<void> onRefresh(Emitter emit);
  // Listens for the source's schema notices; a failure to is only logged.
  void followSchema(persistence::data_sources::DataSourcePtr source);
  // The loading steps between awaits.
  void keepOpen(const persistence::data_sources::DataViewPtr& view);
  // The stored filters on offered columns, to be shown; those on other columns are kept aside for confirm.
  std::vector<std::pair<persistence::data_sources::DisplayableConditionalFilter, persistence::data_sources::DataSourceColumnPtr>>
  storedFiltersShown(const std::vector<persistence::data_sources::DisplayableConditionalFilterPtr>& shown,
                     const std::vector<DataViewFiltersService::TablePtr>& offered);
  void noteShown(const persistence::data_sources::DisplayableConditionalFilter& stored, Tsid tableId,
                 DataViewTableColumnFilter converted, std::vector<std::string> missing,
                 std::map<Tsid, core::OrderedMap<DataViewTableColumnFilter>>& byTable);
  void putLoaded(const persistence::data_sources::DataViewPtr& view, std::vector<DataViewFiltersService::TablePtr> offered,
                 std::map<Tsid, core::OrderedMap<DataViewTableColumnFilter>> byTable, Emitter& emit);
  platform::async::Future<void> onAi(std::vector<persistence::data_sources::ConditionalFilterExpressionPtr> filters,
                                     Emitter emit);
  // `missing`, when given, gets the option ids of a list value that no option of the column has.
  platform::async::Future<DataViewTableColumnFilter> convert(persistence::data_sources::DisplayableConditionalFilter d,
                                                            persistence::data_sources::DataSourceColumnPtr column,
                                                            persistence::data_sources::DataViewPtr view,
                                                            std::vector<std::string>* missing = nullptr);
  platform::async::Future<persistence::data_sources::FilterValuePtr> resolveValue(DataViewTableColumnFilter filter,
                                                                                   std::vector<std::pair<std::string, Tsid>>* created);
  platform::async::Future<persistence::data_sources::FilterValuePtr> commitBound(
      persistence::data_sources::FilterValuePtr previous, persistence::data_sources::DynamicFilterResolverMetadata metadata,
      std::shared_ptr<persistence::data_sources::DynamicFilterResolver> resolver, std::string resolverName,
      persistence::ValueType type, std::vector<std::pair<std::string, Tsid>>* created);
  std::shared_ptr<persistence::data_sources::DynamicFilterResolver> resolver(const std::string& name) const;
  void put(DataViewFilterConfigurationStateKind kind, DataViewFilterConfigurationBlocModel model, Emitter& emit,
           bool failure = false);

  Inputs inputs_;
  std::weak_ptr<DataViewFilterConfigurationBloc> self_;
  persistence::data_sources::DataViewPtr openView_;
  // Editable conditions of the view on columns no offered table holds: kept as they are on confirm.
  std::vector<persistence::data_sources::ConditionalFilterExpressionPtr> hiddenConditions_;
  // Stored conditions naming options that are gone, by column, beside the filter shown for each: set again as
  // stored while the filter is left as shown.
  struct KeptAsStored {
    persistence::data_sources::ConditionalFilterExpressionPtr stored;
    DataViewTableColumnFilter shown;
  };
  std::map<Tsid, KeptAsStored> keptAsStored_;
  std::map<Tsid, std::vector<std::string>> missingOptions_;
  bool setting_ = false;
  platform::async::StreamSubscription schemaNotices_;
  platform::logging::Logger logger_{"DataViewFilterConfigurationBloc"};
};

}  // namespace veltra::document_manager
