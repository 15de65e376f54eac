#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>

#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

// The events that change the stored document without changing its layout; with every layout change, refused while
// the document is only shown. A double tap opens a text for typing.
bool changesStoredDocument(const TemplateFormatEvent& event) {
  if (dynamic_cast<const LayoutChange*>(&event)) return true;
  static const std::set<std::string> changes{
      "UpdateConfigs",      "UpdateDataRowWithRecord", "UpdateCellReference",       "UpdateCellReferenceName",
      "UpdateCellMetadata", "Undo",                    "Redo",                      "ToggleDocumentLock",
      "UpdateInstanceName", "RemoveRowFromTable",      "ResizeColumns",             "UpdateSelectedRowIndex",
      "ChangeDoubleTappedElement", "ChangeFormatElementId", "PersistDataBoundCellPointer"};
  return changes.contains(event.name());
}

// The changes that rebuild a table's cells or take elements away or into the clipboard: typing still open in a box
// is stored before them.
bool storesTypingFirst(const TemplateFormatEvent& event) {
  static const std::set<std::string> changes{"AddRowOnBottomOrTop",  "AddColumnToRightOrLeft", "DeleteSelectedColumn",
                                             "RemoveRowFromTable",   "ReorderColumn",          "CopySelectedElements",
                                             "DuplicateTextBox",     "RemoveSelectedElements", "RemoveTable"};
  return changes.contains(event.name());
}

// What the closed editor leaves behind: the DM data views it only kept for an undo go with their live views, and
// the formula results cached under the document are dropped. Nothing here reaches the editor, which may be gone.
async::Future<void> releaseClosedDocument(std::shared_ptr<FreeDocumentServicePrivate> service,
                                          std::shared_ptr<flows::FormulaService> formulas,
                                          std::shared_ptr<const FormatBlocModel> shown) {
  const platform::logging::Logger logger("Template Format Bloc");
  std::map<Tsid, persistence::data_sources::DataViewPtr> views;
  for (Tsid id : shown->dataViewsByDMDataViewId.keys()) views[id] = *shown->dataViewsByDMDataViewId.find(id);
  std::map<Tsid, DMDataSource> sources;
  for (Tsid id : shown->templateDocument.dmDataSources.keys()) sources[id] = *shown->templateDocument.dmDataSources.find(id);
  if (service) {
    std::optional<FreeDocumentServicePrivate::DataSourcesByDMDataSourceId> cache;
    for (const auto& dataView : shown->dmDataViewsToDelete.values()) {
      try {
        cache = co_await service->deleteDMDataViewAndSoftDeleteDataView(views, sources, dataView, cache);
      } catch (const std::exception&) {
        logger.warning("Could not delete the DM data view " + dataView.id.toDecimal() + " on close",
                       platform::logging::errorText(std::current_exception()));
      }
    }
  }
  if (formulas && shown->documentArtifactCoordinateId) {
    try {
      co_await formulas->cleanFormulaCachesByParentCoordinateId(*shown->documentArtifactCoordinateId);
    } catch (const std::exception&) {
      logger.warning("Could not clean the formula caches on close", platform::logging::errorText(std::current_exception()));
    }
  }
}

}  // namespace

TemplateFormatBloc::TemplateFormatBloc(ConfirmContentTypeClear confirmContentTypeClear,
                                       ConfirmDependentFormulas confirmDependentFormulas, Tsid pid,
                                       TemplateFormatContext context)
    : Bloc(TemplateFormatState::initial()),
      confirmContentTypeClear_(std::move(confirmContentTypeClear)),
      confirmDependentFormulas_(std::move(confirmDependentFormulas)),
      pid_(pid),
      context_(std::move(context)) {
  if (!context_.documentService) throw std::invalid_argument("TemplateFormatBloc: no document service");
  if (!context_.moduleLock) context_.moduleLock = std::make_shared<async::FifoLock>();
  evaluator_ = std::make_unique<ConditionalFormattingEvaluator>(context_.formulaService);
  registerSelectionHandlers();
  registerLoadingHandlers();
  registerInstancesHandlers();
  registerLayoutHandlers();
  registerInsertHandlers();
  registerConfigHandlers();
  registerTableHandlers();
  registerTableSettingsHandlers();
  registerInputTableHandlers();
  registerCellGroupHandlers();
  registerDataSourceHandlers();
  registerClipboardHandlers();
  registerRemovalHandlers();
  registerDataViewHandlers();
  registerMultivaluesHandlers();
  registerDataRowHandlers();
  registerTableRowHandlers();
  registerDataViewRefreshHandlers();

  onSync<ClearSnackbarMessage>([this](const ClearSnackbarMessage&, TemplateFormatEmitter& emit) {
    if (state().isPresentation()) emit(state().copyWith({}));
  });
  onSync<TellTypingRefused>([this](const TellTypingRefused&, TemplateFormatEmitter& emit) {
    logger_.info("Typing left unstored: the user may no longer edit " + pid_.toDecimal());
    emit(stateWithSnackbarMessage(state(), TypingRefusedWithoutEditRight().snackBarMessage(locale()), locale()));
  });
  onSync<TellDeletionFailed>([this](const TellDeletionFailed&, TemplateFormatEmitter& emit) {
    emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  });
  on<Undo>([this](const Undo&, TemplateFormatEmitter& emit) { return onUndo(emit); });
  on<EditorRightsChanged>([this](const EditorRightsChanged&, TemplateFormatEmitter& emit) { return onRightsChanged(emit); },
                            platform::bloc::Transformer::restartable);
  if (context_.watchRights) {
    stopWatchingRights_ = context_.watchRights([this, watching = watchingRights_] {
      if (*watching && !isClosed()) add<EditorRightsChanged>();
    });
  }
  on<Redo>([this](const Redo&, TemplateFormatEmitter& emit) { return onRedo(emit); });
  if (context_.keepOnClose) {
    stopKeepingOnClose_ = context_.keepOnClose([this, alive = std::weak_ptr<const bool>(alive_)] {
      return alive.expired() ? async::Future<void>::value() : storeOpenTyping();
    });
  }

  // Every editor of the window hears the requests: one addressed to an editor is that editor's, one addressed to
  // nobody goes to whoever recorded the window's next entry.
  subscriptions_.push_back(context_.documentService->undoRedoRequests().listen([this](UndoRedoRequestFor r) {
    if (isClosed()) return;
    if (r.request == UndoRedoRequest::redo) {
      if (r.editor ? r.editor == key_ : changeStack().redoOwner() == key_) add<Redo>();
    } else if (r.editor ? r.editor == key_ : changeStack().undoOwner() == key_) {
      add<Undo>();
    }
  }));
}

TemplateFormatBloc::~TemplateFormatBloc() {
  *watchingRights_ = false;
  if (stopWatchingRights_) std::exchange(stopWatchingRights_, {})();
  if (stopKeepingOnClose_) std::exchange(stopKeepingOnClose_, {})();
  for (auto& s : subscriptions_) s.cancel().ignore();
  stopFollowing();
  if (context_.documentService) context_.documentService->changeStack().dropEntriesOf(key_);
}

void TemplateFormatBloc::add(EventPtr event) {
  if (!event) return;
  if (readOnly_ && changesStoredDocument(*event)) {
    logger_.info("Refused " + event->name() + ": the user may not edit the document");
    return;
  }
  if (state().layoutLocked()) {
    if (const auto* change = dynamic_cast<const LayoutChange*>(event.get()); change && change->changesLayout()) {
      logger_.info("Refused " + event->name() + ": the document is locked");
      return;
    }
  }
  if (commitTyping_ && !committingTyping_ && storesTypingFirst(*event)) {
    committingTyping_ = true;
    try {
      commitTyping_();
    } catch (const std::exception& e) {
      logger_.warning("Could not store the open typing before " + event->name(), e.what());
    }
    committingTyping_ = false;
  }
  Bloc::add(std::move(event));
}

void TemplateFormatBloc::setTypingCommitter(const void* owner, std::function<void()> commit) {
  typingOwner_ = owner;
  commitTyping_ = std::move(commit);
}

void TemplateFormatBloc::clearTypingCommitter(const void* owner) {
  if (typingOwner_ != owner) return;
  typingOwner_ = nullptr;
  commitTyping_ = nullptr;
}

async::Future<void> TemplateFormatBloc::storeOpenTyping() {
  if (isClosed()) co_return;
  if (commitTyping_ && !committingTyping_ && !readOnly_) {
    committingTyping_ = true;
    try {
      commitTyping_();
    } catch (const std::exception& e) {
      logger_.warning("Could not store the open typing on close", e.what());
    }
    committingTyping_ = false;
  }
  // The typing's edit, like every edit before it, holds the editor's lock until it is stored.
  auto lock = lock_;
  co_await lock->synchronized([] { return async::Future<void>::value(); });
}

async::Future<void> TemplateFormatBloc::close() {
  if (isClosed()) return async::Future<void>::value();
  // No document shown: not loaded yet, or an error screen in its place.
  if (!state().isEditing()) logger_.info("Bloc closed before initialization completed");
  for (auto& s : subscriptions_) {
    try {
      s.cancel().ignore();
    } catch (const std::exception& e) {
      logger_.warning("Could not cancel a subscription on close", e.what());
    }
  }
  subscriptions_.clear();
  *watchingRights_ = false;
  if (stopWatchingRights_) std::exchange(stopWatchingRights_, {})();
  if (stopKeepingOnClose_) std::exchange(stopKeepingOnClose_, {})();
  stopFollowing();
  try {
    changeStack().dropEntriesOf(key_);
  } catch (const std::exception& e) {
    logger_.warning("Could not drop the history on close", e.what());
  }
  if (state().isEditing()) {
    closeShownDataViews("");
    releaseClosedDocument(context_.service, context_.formulaService, state().sharedModel()).ignore();
  }
  return Bloc::close();
}

void TemplateFormatBloc::emitBasedOnDocManagerException(std::exception_ptr error, const TemplateFormatEmitter& emit) {
  try {
    std::rethrow_exception(error);
  } catch (const DMSnackBarException& e) {
    emit(stateWithSnackbarMessage(state(), e.snackBarMessage(locale()), locale()));
  } catch (const DMErrorScreenException& e) {
    // The exception object lives as long as its pointer does.
    auto holder = std::make_shared<std::exception_ptr>(error);
    emit(TemplateFormatState::error(std::shared_ptr<const DMErrorScreenException>(holder, &e)));
  } catch (...) {
  }
}

void TemplateFormatBloc::emitSaveError(std::exception_ptr error, const TemplateFormatEmitter& emit) {
  try {
    std::rethrow_exception(error);
  } catch (const DocumentManagerException&) {
    emitBasedOnDocManagerException(error, emit);
  } catch (...) {
    emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  }
}

void TemplateFormatBloc::reportReplayFailure(const char* event, std::exception_ptr error,
                                             const TemplateFormatEmitter& emit) {
  persistenceLogger_.severe(std::string("Error in ") + event, platform::logging::errorText(error));
  try {
    std::rethrow_exception(error);
  } catch (const ReplayNotSaved& e) {
    if (e.cause()) error = e.cause();
  } catch (...) {
  }
  if (!emit.isDone()) emitSaveError(error, emit);
}

async::Future<void> TemplateFormatBloc::onUndo(TemplateFormatEmitter emit) {
  return whileOpen(lock_, [this, emit] { return undoLocked(emit); });
}

async::Future<void> TemplateFormatBloc::undoLocked(TemplateFormatEmitter emit) {
  persistenceLogger_.info("init: Undo");
  const bool had = changeStack().canUndo(key_);
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    co_await changeStack().undo(key_, emit);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // The change stack has already settled the entry; an editor closed meanwhile has nothing left to show.
  if (alive.expired()) co_return;
  if (failure) reportReplayFailure("Undo", failure, emit);
  if (had) evaluator_->onExternalDataChanged();
}

async::Future<void> TemplateFormatBloc::onRedo(TemplateFormatEmitter emit) {
  persistenceLogger_.info("init: Redo");
  if (redoAsking_) {
    persistenceLogger_.info("Dropped a Redo: the previous one is still asking");
    co_return;
  }
  // The next entry is known only under the lock: an undo queued before this redo may put a removal there.
  auto asking = std::make_shared<std::shared_ptr<CheckedRemoval>>();
  const std::weak_ptr<const bool> alive = alive_;
  auto locked = whileOpen(lock_, [this, emit, asking] { return redoLocked(emit, asking); });
  co_await locked;
  if (alive.expired() || !*asking) co_return;
  auto checked = redoCheckedRemoval(*asking, emit);
  co_await checked;
}

async::Future<void> TemplateFormatBloc::redoLocked(TemplateFormatEmitter emit,
                                                   std::shared_ptr<std::shared_ptr<CheckedRemoval>> asking) {
  // Another redo may have begun asking while this one waited.
  if (redoAsking_) {
    persistenceLogger_.info("Dropped a Redo: the previous one is still asking");
    co_return;
  }
  if (asking) {
    if (auto removal = std::dynamic_pointer_cast<CheckedRemoval>(changeStack().nextRedo(key_))) {
      redoAsking_ = true;
      *asking = std::move(removal);
      co_return;
    }
  }
  const bool ran = changeStack().canRedo(key_);
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    co_await changeStack().redo(key_, emit);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (alive.expired()) co_return;
  if (failure) reportReplayFailure("Redo", failure, emit);
  if (ran) evaluator_->onExternalDataChanged();
}

}  // namespace veltra::document_manager
