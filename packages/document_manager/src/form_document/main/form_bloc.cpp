#include "veltra/document_manager/form_document/main/form_bloc.h"

#include <stdexcept>

#include "veltra/document_manager/form_document/service/form_name_follower.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/persistence/data_sources/exceptions.h"

namespace veltra::document_manager {

namespace {

using platform::bloc::Emitter;
using platform::bloc::Transformer;

struct FollowedStream {
  platform::async::Completer<void> done;
  Future<void> tail = Future<void>::value();
  StreamSubscription subscription;
};

template <class T>
Future<void> formItemAfter(Future<void> previous, std::function<Future<void>(T)> onItem, T value) {
  try {
    co_await previous;
  } catch (...) {
  }
  co_await onItem(std::move(value));
}

Future<void> formDoneAfter(Future<void> previous, platform::async::Completer<void> done) {
  try {
    co_await previous;
  } catch (...) {
  }
  if (!done.isCompleted()) done.complete();
}

// Handles each item in turn until the stream ends or `stopped` says the handler is no longer current.
template <class T>
Future<void> followEach(Stream<T> stream, std::function<Future<void>(T)> onItem, std::function<bool()> stopped,
                        std::vector<std::function<void()>>& stoppers) {
  auto state = std::make_shared<FollowedStream>();
  std::weak_ptr<FollowedStream> weak = state;
  // Closing the container ends the following, so no handler waits for a stream that never ends.
  stoppers.push_back([weak] {
    auto s = weak.lock();
    if (!s) return;
    s->subscription.cancel().ignore();
    if (!s->done.isCompleted()) s->done.complete();
  });
  platform::async::StreamHandlers<T> handlers;
  handlers.onData = [weak, onItem, stopped](T value) {
    auto s = weak.lock();
    if (!s) return;
    if (stopped()) {
      s->subscription.cancel().ignore();
      s->tail = formDoneAfter(s->tail, s->done);
      return;
    }
    s->tail = formItemAfter<T>(s->tail, onItem, std::move(value));
  };
  handlers.onDone = [weak] {
    if (auto s = weak.lock()) s->tail = formDoneAfter(s->tail, s->done);
  };
  state->subscription = stream.listen(std::move(handlers));
  co_await state->done.future();
}

Future<void> formRunLocked(std::function<Future<void>()> body) { co_await body(); }

}  // namespace

FormState FormState::copyWith(Changes c) const {
  FormState s = *this;
  if (c.dataView) s.dataView = *c.dataView;
  if (c.name) s.name = *c.name;
  if (c.recordMode) s.recordMode = *c.recordMode;
  if (c.currentFormRecordIndex) s.currentFormRecordIndex = *c.currentFormRecordIndex;
  if (c.currentRecord && *c.currentRecord) s.currentRecord = *c.currentRecord;
  if (c.totalRecords) s.totalRecords = *c.totalRecords;
  if (c.graph && *c.graph) s.graph = *c.graph;
  if (c.dataSourceRelations) s.dataSourceRelations = *c.dataSourceRelations;
  if (c.isLoadingRecords) s.isLoadingRecords = *c.isLoadingRecords;
  if (c.saveButtonEnabled) s.saveButtonEnabled = *c.saveButtonEnabled;
  if (c.recordVersion) s.recordVersion = *c.recordVersion;
  if (c.errorMessage) s.errorMessage = *c.errorMessage;
  return s;
}

namespace {

FormState initialFormState(const FormBlocArgs& a, const Records& records) {
  FormState s;
  s.dataView = a.dataView;
  s.mode = a.mode;
  s.name = a.name;
  s.formId = a.formId;
  s.dmDataSource.id = Tsid(0);
  s.dmDataSource.name = a.dataSourceName;
  s.dmDataSource.numberOfTables = static_cast<std::int64_t>(a.tableIds.size());
  s.dmDataSource.tables = a.tableIds;
  s.dmDataSource.sourceName = a.sourceName;
  s.dmDataSource.mainTable = a.rootTableId;
  s.graph = a.graph;
  s.dataSourceRelations = a.relations;
  s.recordMode = records.mode();
  s.currentFormRecordIndex = records.currentIndex();
  s.currentRecord = records.currentRecord();
  s.totalRecords = static_cast<std::int64_t>(records.recordCount());
  s.isLoadingRecords = a.mode == FormMode::presentation;
  return s;
}

}  // namespace

std::shared_ptr<FormBloc> FormBloc::create(FormBlocArgs args, FormBlocServices services) {
  auto bloc = std::make_shared<FormBloc>(std::move(args), std::move(services));
  bloc->add<InitializeForm>();
  return bloc;
}

std::shared_ptr<FormBloc> FormBloc::transient(ds::DataViewPtr dataView, Tsid rootTableId,
                                              std::shared_ptr<const FormPathGraph> graph,
                                              std::vector<DataSourceRelation> relations, FormBlocServices services) {
  FormBlocArgs a;
  a.name = kTransientFormName;
  a.dataView = std::move(dataView);
  a.mode = FormMode::presentation;
  a.rootTableId = rootTableId;
  a.sourceName = "DMDataSourceName";
  a.dataSourceName = "DataSourceName";
  a.tableIds = {rootTableId};
  a.graph = std::move(graph);
  a.relations = std::move(relations);
  services.formService = nullptr;
  return create(std::move(a), std::move(services));
}

FormBloc::FormBloc(FormBlocArgs args, FormBlocServices services)
    : Bloc(initialFormState(args, *Records::create(services.locale))),
      services_(std::move(services)),
      records_(Records::create(services_.locale)) {
  registerHandlers();
}

FormBloc::~FormBloc() { stopFollowing(); }

void FormBloc::onError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    logger_.severe("A form action failed", e.what());
  } catch (...) {
    logger_.severe("A form action failed");
  }
}

FormState::Changes FormBloc::recordFields() const {
  FormState::Changes c;
  c.currentRecord = records_->currentRecord();
  c.recordMode = records_->mode();
  c.currentFormRecordIndex = records_->currentIndex();
  c.totalRecords = static_cast<std::int64_t>(records_->recordCount());
  return c;
}

Future<void> FormBloc::inTurn(std::function<Future<void>()> body) {
  return recordActions_->synchronized([body] { return formRunLocked(body); });
}

void FormBloc::registerHandlers() {
  using E = Emitter<FormState>;
  on<SubscribeToDataViewUpdates>([this](const SubscribeToDataViewUpdates&, E& emit) { return onDataViewUpdates(weak_from_this(), emit); });
  on<LoadRecords>([this](const LoadRecords&, E& emit) {
    return inTurn([this, &emit] { return onLoadRecords(emit); });
  });
  on<InitializeForm>([this](const InitializeForm&, E&) { return onInitialize(); });
  on<ListenSaveButtonStatus>([this](const ListenSaveButtonStatus&, E& emit) { return onListenSaveButton(weak_from_this(), emit); });
  on<ListenRecordsError>([this](const ListenRecordsError&, E& emit) { return onListenErrors(weak_from_this(), emit); });
  on<DeleteCurrentRecord>([this](const DeleteCurrentRecord&, E& emit) {
    return inTurn([this, &emit] { return onDelete(emit); });
  });
  on<CloneCurrentRecord>([this](const CloneCurrentRecord&, E& emit) {
    return inTurn([this, &emit] { return onClone(emit); });
  });
  on<StartNewRecordCreation>([this](const StartNewRecordCreation&, E& emit) {
    return inTurn([this, &emit] { return onStartNew(emit); });
  });
  on<EndRecordWrite>([this](const EndRecordWrite&, E& emit) {
    return inTurn([this, &emit] { return onSave(emit); });
  });
  on<CancelRecordWrite>([this](const CancelRecordWrite&, E& emit) {
    return inTurn([this, &emit] { return onCancel(emit); });
  });
  on<StartEditRecord>([this](const StartEditRecord&, E& emit) {
    return inTurn([this, &emit] { return onStartEdit(emit); });
  });
  onSync<NavigateToFormRecord>([this](const NavigateToFormRecord& e, E&) { records_->navigateToRecord(e.operation); });
  on<UpdateDataView>([this](const UpdateDataView& e, E&) { return onUpdateDataView(e.columns); });
  on<RevertUnsavedChanges>([this](const RevertUnsavedChanges&, E& emit) {
    return inTurn([this, &emit] { return onRevert(emit); });
  });
  on<ListenFormNameChangesRequests>(
      [this](const ListenFormNameChangesRequests&, E& emit) { return onListenNames(weak_from_this(), emit); });
  on<ListenRecordsIndexChanges>([this](const ListenRecordsIndexChanges&, E& emit) { return onListenIndex(weak_from_this(), emit); },
                                Transformer::restartable);
  on<UpdateDataViewFilter>([this](const UpdateDataViewFilter& e, E& emit) {
    auto filter = e.filter;
    return inTurn([this, filter, &emit] { return onUpdateFilter(filter, emit); });
  });
  on<ImportJsonData>([this](const ImportJsonData& e, E&) {
    auto path = e.path;
    return inTurn([this, path] { return onImport(path); });
  });
}

Future<void> FormBloc::onInitialize() {
  if (state().mode == FormMode::presentation) {
    add<LoadRecords>();
    add<ListenRecordsIndexChanges>();
  }
  add<SubscribeToDataViewUpdates>();
  return Future<void>::value();
}

Future<void> FormBloc::onLoadRecords(Emitter<FormState>& emit) {
  auto self = shared_from_this();
  const FormState s = state();
  co_await records_->init(s.dataView, s.dmDataSource.mainTable);
  if (records_->recordCount() == 0) co_await records_->createNewRecord(s.dataView, s.dmDataSource.mainTable);
  auto c = recordFields();
  c.isLoadingRecords = false;
  emit(state().copyWith(c));
  add<ListenSaveButtonStatus>();
  add<ListenRecordsError>();
  add<ListenFormNameChangesRequests>();
}

Future<void> FormBloc::onListenIndex(std::weak_ptr<FormBloc> weak, Emitter<FormState>& emit) {
  auto following = followEach<std::int64_t>(
      records_->recordsIndexUpdated(),
      [weak, &emit](std::int64_t index) {
        if (auto me = weak.lock(); me && !emit.isDone()) {
          FormState::Changes c;
          c.currentFormRecordIndex = index;
          c.currentRecord = me->records_->currentRecord();
          emit(me->state().copyWith(c));
        }
        return Future<void>::value();
      },
      [&emit] { return emit.isDone(); }, stoppers_);
  co_await following;
}

Future<void> FormBloc::onListenSaveButton(std::weak_ptr<FormBloc> weak, Emitter<FormState>& emit) {
  auto following = followEach<bool>(
      records_->valueChanges(),
      [weak, &emit](bool enabled) {
        if (auto me = weak.lock(); me && !emit.isDone()) {
          FormState::Changes c;
          c.saveButtonEnabled = enabled;
          emit(me->state().copyWith(c));
        }
        return Future<void>::value();
      },
      [&emit] { return emit.isDone(); }, stoppers_);
  co_await following;
}

Future<void> FormBloc::onListenErrors(std::weak_ptr<FormBloc> weak, Emitter<FormState>& emit) {
  auto following = followEach<std::string>(
      records_->errors(),
      [weak, &emit](std::string message) {
        if (auto me = weak.lock(); me && !emit.isDone()) {
          FormState::Changes c;
          c.errorMessage = message;
          c.recordVersion = me->state().recordVersion + 1;
          emit(me->state().copyWith(c));
        }
        return Future<void>::value();
      },
      [&emit] { return emit.isDone(); }, stoppers_);
  co_await following;
}

Future<void> FormBloc::onListenNames(std::weak_ptr<FormBloc> weak, Emitter<FormState>& emit) {
  if (!services_.nameRequests || !services_.formService || !state().formId) co_return;
  const Tsid formId = *state().formId;
  auto service = services_.formService;
  auto following = followEach<std::string>(
      *services_.nameRequests,
      [weak, &emit, formId, service](std::string name) -> Future<void> {
        bool stored = false;
        try {
          stored = co_await service->updateFormName(formId, name);
        } catch (...) {
          stored = false;
        }
        auto me = weak.lock();
        if (!me || emit.isDone()) co_return;
        if (!stored) {
          me->logger_.warning(kFailedToUpdateFormName);
          co_return;
        }
        FormState::Changes c;
        c.name = name;
        emit(me->state().copyWith(c));
      },
      [&emit] { return emit.isDone(); }, stoppers_);
  co_await following;
}

Future<void> FormBloc::onDataViewUpdates(std::weak_ptr<FormBloc> weak, Emitter<FormState>& emit) {
  if (!services_.formService) co_return;
  auto following = followEach<FormDataViewUpdate>(
      services_.formService->dataViewUpdates(),
      [weak, &emit](FormDataViewUpdate update) {
        auto me = weak.lock();
        if (!me || emit.isDone() || !me->state().formId || *me->state().formId != update.formId)
          return Future<void>::value();
        if (me->state().dataView && me->state().dataView != update.dataView) me->state().dataView->close();
        FormState::Changes c;
        c.dataView = update.dataView;
        c.graph = update.graph;
        c.dataSourceRelations = update.relations;
        emit(me->state().copyWith(c));
        return Future<void>::value();
      },
      [&emit] { return emit.isDone(); }, stoppers_);
  co_await following;
}

Future<void> FormBloc::onStartNew(Emitter<FormState>& emit) {
  auto self = shared_from_this();
  co_await records_->createNewRecord(state().dataView, state().dmDataSource.mainTable);
  FormState::Changes c;
  c.currentRecord = records_->currentRecord();
  c.recordMode = records_->mode();
  emit(state().copyWith(c));
}

Future<void> FormBloc::onStartEdit(Emitter<FormState>& emit) {
  auto self = shared_from_this();
  co_await records_->startEditRecord();
  FormState::Changes c;
  c.currentRecord = records_->currentRecord();
  c.recordMode = records_->mode();
  emit(state().copyWith(c));
}

Future<void> FormBloc::onSave(Emitter<FormState>& emit) {
  auto self = shared_from_this();
  std::optional<std::string> refused;
  try {
    co_await records_->saveCurrentRecord();
  } catch (const ds::UniqueConstraintViolationException& e) {
    refused = DuplicateValueException(e.tableName, e.columnName, e.columnType, e.value).snackBarMessage(services_.locale);
  } catch (const std::exception& e) {
    // The record stays open with what was typed; the user learns why it was not saved.
    refused = e.what();
  }
  if (refused) {
    records_->notifyError(*refused);
    co_return;
  }
  emit(state().copyWith(recordFields()));
}

Future<void> FormBloc::onCancel(Emitter<FormState>& emit) {
  auto self = shared_from_this();
  co_await records_->cancelRecordWrite();
  emit(state().copyWith(recordFields()));
}

Future<void> FormBloc::onRevert(Emitter<FormState>& emit) {
  auto self = shared_from_this();
  const RecordMode mode = state().recordMode;
  co_await records_->cancelRecordWrite();
  switch (mode) {
    case RecordMode::newRecord: co_await records_->createNewRecord(state().dataView, state().dmDataSource.mainTable); break;
    case RecordMode::edit: co_await records_->startEditRecord(); break;
    case RecordMode::view: throw std::logic_error(kRevertOnlyWhenWriting);
  }
  FormState::Changes c;
  c.currentRecord = records_->currentRecord();
  c.recordMode = records_->mode();
  c.recordVersion = state().recordVersion + 1;
  emit(state().copyWith(c));
}

Future<void> FormBloc::onClone(Emitter<FormState>& emit) {
  auto self = shared_from_this();
  if (state().recordMode != RecordMode::view) throw std::logic_error(kCloneOnlyInView);
  co_await records_->cloneCurrentRecord();
  emit(state().copyWith(recordFields()));
}

Future<void> FormBloc::onDelete(Emitter<FormState>& emit) {
  auto self = shared_from_this();
  if (state().recordMode != RecordMode::view) throw std::logic_error(kDeleteOnlyInView);
  co_await records_->deleteCurrentRecord();
  auto c = recordFields();
  // The record just deleted is no longer shown, even as the last one.
  if (records_->recordCount() == 0) c.currentRecord.reset();
  FormState next = state().copyWith(c);
  if (records_->recordCount() == 0) next.currentRecord = nullptr;
  emit(next);
  if (records_->recordCount() == 0) add<StartNewRecordCreation>();
}

Future<void> FormBloc::onImport(std::filesystem::path path) {
  auto self = shared_from_this();
  std::optional<std::string> failure;
  std::vector<std::string> notFound;
  try {
    auto sessions = readGpsSessionsFile(path);
    if (!sessions) co_return;
    if (!services_.importSessions) throw std::logic_error("GPS import is not available");
    auto current = records_->currentRecord();
    if (!current) throw std::logic_error("No record to import into");
    auto outcome = co_await services_.importSessions(PlayerSessionsCollection::fromSessions(std::move(*sessions)),
                                                     state().graph, state().dataSourceRelations, current->row());
    notFound = std::move(outcome.playersNotFound);
    // The import wrote into the graph row past the record's lists: they are read again before the save keeps them.
    if (auto writing = std::dynamic_pointer_cast<NewRecord>(current)) writing->rereadRelatedRows();
    logger_.info(kGpsImportedInfo);
    add<EndRecordWrite>();
  } catch (const std::exception& e) {
    logger_.severe(std::string(kGpsImportErrorPrefix) + e.what());
    failure = gpsImportFailureText(e, services_.locale && services_.locale->languageCode == "pt");
  }
  if (failure) {
    records_->notifyError(*failure);
  } else if (!notFound.empty()) {
    records_->notifyError(gpsPlayersNotFoundMessage(notFound, services_.locale));
  }
}

std::string gpsPlayersNotFoundMessage(const std::vector<std::string>& names, const std::optional<core::Locale>& locale) {
  std::string list;
  for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
  const bool pt = locale && locale->languageCode == "pt";
  return (pt ? "Jogadores não encontrados na equipa: " : "Players not found in the team: ") + list;
}

Future<void> FormBloc::onUpdateDataView(FormColumnsByTable columns) {
  auto self = shared_from_this();
  if (state().mode != FormMode::formatting) throw std::logic_error(kUpdateDataViewOnlyInFormatting);
  if (columns.empty()) co_return;
  if (!services_.formService || !state().formId) throw std::logic_error("The form has no stored template");
  co_await services_.formService->updateFormTemplateDataView(state().dataView, *state().formId,
                                                             state().dmDataSource.mainTable, std::move(columns));
}

Future<void> FormBloc::onUpdateFilter(std::shared_ptr<ds::AndFilterExpression> filter, Emitter<FormState>& emit) {
  auto self = shared_from_this();
  co_await state().dataView->setFilter(filter);
  co_await records_->init(state().dataView, state().dmDataSource.mainTable);
  // The records' cache has new notice streams: follow them, and show the new count.
  emit(state().copyWith(recordFields()));
  add<ListenSaveButtonStatus>();
  add<ListenRecordsError>();
}

void FormBloc::stopFollowing() {
  auto stoppers = std::move(stoppers_);
  stoppers_.clear();
  for (auto& stop : stoppers) stop();
}

Future<void> FormBloc::close() {
  auto self = shared_from_this();
  stopFollowing();
  if (auto view = state().dataView) view->close();
  co_await records_->dispose();
  co_await Bloc::close();
}

}  // namespace veltra::document_manager
