#pragma once
// The state container of one open form: the user's record actions on the form page become operations of the form's
// records, and their results the form's state. Record-changing actions run one at a time, in the order sent.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/form_document/main/records.h"
#include "veltra/document_manager/form_document/service/form_service_private.h"
#include "veltra/document_manager/import_data/gps_import.h"
#include "veltra/document_manager/models/dm_data_source.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::document_manager {

enum class FormMode { presentation, formatting };

inline constexpr const char* kTransientFormName = "Transient Form";
inline constexpr const char* kRevertOnlyWhenWriting = "Can only revert unsaved changes in edit or new record mode";
inline constexpr const char* kUpdateDataViewOnlyInFormatting = "Can only update DataView in formatting mode";
inline constexpr const char* kGpsImportedInfo = "JSON file imported successfully";

struct FormState {
  ds::DataViewPtr dataView;
  FormMode mode = FormMode::presentation;
  std::string name;
  RecordMode recordMode = RecordMode::view;
  std::int64_t currentFormRecordIndex = 0;
  RecordPtr currentRecord;
  std::int64_t totalRecords = 0;
  std::optional<Tsid> formId;
  DMDataSource dmDataSource;
  std::shared_ptr<const FormPathGraph> graph;
  std::vector<DataSourceRelation> dataSourceRelations;
  bool isLoadingRecords = false;
  bool saveButtonEnabled = false;
  std::int64_t recordVersion = 0;
  std::optional<std::string> errorMessage;

  // An absent argument keeps the field.
  struct Changes {
    std::optional<ds::DataViewPtr> dataView;
    std::optional<std::string> name;
    std::optional<RecordMode> recordMode;
    std::optional<std::int64_t> currentFormRecordIndex;
    std::optional<RecordPtr> currentRecord;
    std::optional<std::int64_t> totalRecords;
    std::optional<std::shared_ptr<const FormPathGraph>> graph;
    std::optional<std::vector<DataSourceRelation>> dataSourceRelations;
    std::optional<bool> isLoadingRecords;
    std::optional<bool> saveButtonEnabled;
    std::optional<std::int64_t> recordVersion;
    std::optional<std::string> errorMessage;
  };
  FormState copyWith(Changes changes) const;
  friend bool operator==(const FormState&, const FormState&) = default;
};

struct FormEvent {
  virtual ~FormEvent() = default;
};
struct InitializeForm : FormEvent {};
struct LoadRecords : FormEvent {};
struct ListenRecordsIndexChanges : FormEvent {};
struct SubscribeToDataViewUpdates : FormEvent {};
struct ListenSaveButtonStatus : FormEvent {};
struct ListenRecordsError : FormEvent {};
struct ListenFormNameChangesRequests : FormEvent {};
struct NavigateToFormRecord : FormEvent {
  explicit NavigateToFormRecord(NavigationOperation operation) : operation(operation) {}
  NavigationOperation operation;
};
struct StartNewRecordCreation : FormEvent {};
struct StartEditRecord : FormEvent {};
struct EndRecordWrite : FormEvent {};
struct CancelRecordWrite : FormEvent {};
struct RevertUnsavedChanges : FormEvent {};
struct CloneCurrentRecord : FormEvent {};
struct DeleteCurrentRecord : FormEvent {};
struct ImportJsonData : FormEvent {
  explicit ImportJsonData(std::filesystem::path path) : path(std::move(path)) {}
  std::filesystem::path path;
};
struct UpdateDataView : FormEvent {
  explicit UpdateDataView(FormColumnsByTable columns) : columns(std::move(columns)) {}
  FormColumnsByTable columns;
};
struct UpdateDataViewFilter : FormEvent {
  explicit UpdateDataViewFilter(std::shared_ptr<ds::AndFilterExpression> filter) : filter(std::move(filter)) {}
  std::shared_ptr<ds::AndFilterExpression> filter;  // none removes the filter
};

// What an import tells the user besides success: the file's players the record's team does not have, by name.
struct GpsImportOutcome {
  std::vector<std::string> playersNotFound;
};
// "Players not found in the team: a, b" in the locale's language (English when none).
std::string gpsPlayersNotFoundMessage(const std::vector<std::string>& names, const std::optional<core::Locale>& locale);

// Writes a file's grouped sessions into the current record's graph row, over the form's tables.
using GpsSessionsImport = std::function<Future<GpsImportOutcome>(PlayerSessionsCollection sessions,
                                                     std::shared_ptr<const FormPathGraph> graph,
                                                     std::vector<DataSourceRelation> relations,
                                                     ds::DataViewGraphRowPtr graphRow)>;

struct FormBlocServices {
  std::shared_ptr<FormServicePrivate> formService;  // none for a transient form
  std::optional<Stream<std::string>> nameRequests;  // the document service's name channel
  GpsSessionsImport importSessions;
  std::optional<core::Locale> locale;
};

struct FormBlocArgs {
  std::optional<Tsid> formId;
  std::string name;
  ds::DataViewPtr dataView;
  FormMode mode = FormMode::presentation;
  Tsid rootTableId;
  std::string sourceName;
  std::string dataSourceName;
  std::vector<Tsid> tableIds;
  std::shared_ptr<const FormPathGraph> graph;
  std::vector<DataSourceRelation> relations;
};

class FormBloc : public platform::bloc::Bloc<FormEvent, FormState>, public std::enable_shared_from_this<FormBloc> {
 public:
  static std::shared_ptr<FormBloc> create(FormBlocArgs args, FormBlocServices services);
  static std::shared_ptr<FormBloc> transient(ds::DataViewPtr dataView, Tsid rootTableId,
                                             std::shared_ptr<const FormPathGraph> graph,
                                             std::vector<DataSourceRelation> relations, FormBlocServices services = {});
  FormBloc(FormBlocArgs args, FormBlocServices services);
  ~FormBloc() override;

  // Closes the data view, then the records, then the container.
  Future<void> close() override;
  const RecordsPtr& records() const { return records_; }

 protected:
  void onError(std::exception_ptr error) override;

 private:
  void registerHandlers();
  FormState::Changes recordFields() const;
  // Runs the body after the record actions sent before it.
  Future<void> inTurn(std::function<Future<void>()> body);

  Future<void> onInitialize();
  Future<void> onLoadRecords(platform::bloc::Emitter<FormState>& emit);
  Future<void> onListenIndex(std::weak_ptr<FormBloc> weak, platform::bloc::Emitter<FormState>& emit);
  Future<void> onListenSaveButton(std::weak_ptr<FormBloc> weak, platform::bloc::Emitter<FormState>& emit);
  Future<void> onListenErrors(std::weak_ptr<FormBloc> weak, platform::bloc::Emitter<FormState>& emit);
  Future<void> onListenNames(std::weak_ptr<FormBloc> weak, platform::bloc::Emitter<FormState>& emit);
  Future<void> onDataViewUpdates(std::weak_ptr<FormBloc> weak, platform::bloc::Emitter<FormState>& emit);
  Future<void> onStartNew(platform::bloc::Emitter<FormState>& emit);
  Future<void> onStartEdit(platform::bloc::Emitter<FormState>& emit);
  Future<void> onSave(platform::bloc::Emitter<FormState>& emit);
  Future<void> onCancel(platform::bloc::Emitter<FormState>& emit);
  Future<void> onRevert(platform::bloc::Emitter<FormState>& emit);
  Future<void> onClone(platform::bloc::Emitter<FormState>& emit);
  Future<void> onDelete(platform::bloc::Emitter<FormState>& emit);
  Future<void> onImport(std::filesystem::path path);
  Future<void> onUpdateDataView(FormColumnsByTable columns);
  Future<void> onUpdateFilter(std::shared_ptr<ds::AndFilterExpression> filter, platform::bloc::Emitter<FormState>& emit);

  void stopFollowing();

  FormBlocServices services_;
  std::vector<std::function<void()>> stoppers_;
  RecordsPtr records_;
  std::shared_ptr<platform::async::FifoLock> recordActions_ = std::make_shared<platform::async::FifoLock>();
  platform::logging::Logger logger_{"FormBloc"};
};
using FormBlocPtr = std::shared_ptr<FormBloc>;

}  // namespace veltra::document_manager
