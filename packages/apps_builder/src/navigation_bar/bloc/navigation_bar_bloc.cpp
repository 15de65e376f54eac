#include "veltra/apps_builder/navigation_bar/navigation_bar_bloc.h"

#include <algorithm>

#include "veltra/apps_builder/screens/screens_models.h"

namespace veltra::apps_builder {

using core::SnackBarType;
using NavKind = NavigationBarState::Kind;

namespace {

std::string navigationBlocErrorText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

NavigationBarBloc::NavigationBarBloc(std::shared_ptr<NavigationBarServicePrivate> service,
                                     std::function<std::optional<core::Locale>()> configuredLocale)
    : UnsavedChangesBloc(NavigationBarState{}), service_(std::move(service)), configuredLocale_(std::move(configuredLocale)) {
  on<NavigationBarInit>([this](const NavigationBarInit&, Emit& emit) { return onInit(shared_from_this(), emit); });
  on<CreateNavigationBar>([this](const CreateNavigationBar& e, Emit& emit) { return onCreate(shared_from_this(), e, emit); });
  onSync<UpdateNavigationBar>([this](const UpdateNavigationBar& e, Emit& emit) {
    editDraft(
        [&e](const NavigationContent& draft) {
          auto bar = draft.bar();
          bar.confs = e.configurations;
          bar.icon = e.icon;
          return draft.withBar(bar);
        },
        emit);
  });
  onSync<RotatePreview>([this](const RotatePreview& e, Emit& emit) {
    auto model = loadedModel("rotate");
    if (!model) return;
    emit(NavigationBarState::loaded(model->copyWith(std::nullopt, std::nullopt, std::nullopt, e.isVertical)));
  });
  onSync<CreateChildNavigationEntry>([this](const CreateChildNavigationEntry& e, Emit& emit) {
    if (!e.action.action || !e.action.action->artifactId) {
      logger_.severe("A navigation entry needs an action with a target");
      return;
    }
    NavigationEntry entry;
    entry.id = newTsid();
    entry.title = e.title;
    entry.icon = e.icon;
    entry.associatedParentEntryId = e.parentId;
    entry.action = e.action.action;
    entry.type = NavigationEntryType::entry;
    editDraft([&entry](const NavigationContent& draft) { return draft.withEntry(entry); }, emit);
  });
  onSync<CreateParentNavigationEntry>([this](const CreateParentNavigationEntry& e, Emit& emit) {
    NavigationEntry entry;
    entry.id = newTsid();
    entry.title = e.title;
    entry.icon = e.icon;
    entry.confs = e.configurations;
    entry.associatedParentEntryId = e.parentId;
    entry.type = NavigationEntryType::submenu;
    editDraft([&entry](const NavigationContent& draft) { return draft.withEntry(entry); }, emit);
  });
  onSync<DeleteNavigationEntry>([this](const DeleteNavigationEntry& e, Emit& emit) {
    editDraft([&e](const NavigationContent& draft) { return draft.withoutEntry(e.entry.id); }, emit);
  });
  onSync<UpdateNavigationEntry>([this](const UpdateNavigationEntry& e, Emit& emit) {
    editDraft([&e](const NavigationContent& draft) { return draft.withEntry(e.entry); }, emit);
  });
  on<SaveNavigationBar>([this](const SaveNavigationBar& e, Emit& emit) { return onSave(shared_from_this(), e, emit); });
  onSync<DiscardNavigationBarChanges>([this](const DiscardNavigationBarChanges&, Emit& emit) {
    auto model = loadedModel("discard");
    if (!model) return;
    if (model->isSaving) {
      logger_.warning("Discard ignored while the navigation bar saves");
      return;
    }
    emit(NavigationBarState::loaded(model->discardChanges()));
  });
  onSync<ImportIconsFromAssetsManager>([this](const ImportIconsFromAssetsManager& e, Emit& emit) {
    auto model = loadedModel("import icons");
    if (!model) return;
    emit(NavigationBarState::loaded(model->copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, e.icons)));
  });
}

std::optional<NavigationBarBlocModel> NavigationBarBloc::loadedModel(const char* action) {
  if (const auto* m = currentModel()) return *m;
  logger_.warning(std::string("Received a ") + action + " event before the navigation bar loaded");
  return std::nullopt;
}

void NavigationBarBloc::editDraft(const std::function<NavigationContent(const NavigationContent&)>& change, Emit& emit) {
  auto model = loadedModel("edit");
  if (!model) return;
  if (!model->draft) {
    logger_.warning("Received an edit without a navigation bar");
    return;
  }
  emit(NavigationBarState::loaded(model->updateDraft(change)));
}

SnackbarMessage NavigationBarBloc::message(std::string AppsBuilderLocalizations::*text, SnackBarType type) const {
  return snackbarMessage(configuredLocale_ ? configuredLocale_() : std::nullopt,
                         [text](const AppsBuilderLocalizations& t) { return t.*text; }, type);
}

Future<void> NavigationBarBloc::onInit(std::shared_ptr<NavigationBarBloc> self, Emit emit) {
  auto kind = self->state().kind;
  if (kind == NavKind::loading) {
    self->logger_.warning("Received init event in loading state");
    co_return;
  }
  if (kind == NavKind::loaded) {
    self->logger_.warning("Received init event in loaded state");
    co_return;
  }
  emit(NavigationBarState{NavKind::loading, std::nullopt, std::nullopt});
  try {
    auto reading = self->service_->getNavigationBars();
    auto bars = co_await reading;
    if (bars.empty()) {
      emit(NavigationBarState::loaded(NavigationBarBlocModel::init()));
      co_return;
    }
    std::optional<SnackbarMessage> note;
    if (bars.size() > 1) {
      // Identifiers are time-sorted: the smallest is the bar made first.
      self->logger_.severe("More than one navigation bar found");
      note = self->message(&AppsBuilderLocalizations::twoBarsStored, SnackBarType::info);
    }
    auto bar = *std::min_element(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    auto readingEntries = self->service_->getAllNavigationEntries();
    auto entries = co_await readingEntries;
    auto loadingIcons = self->service_->buildIconMap(entries, bar);
    auto icons = co_await loadingIcons;
    auto model = NavigationBarBlocModel::init(NavigationContent(bar, entries));
    model.icons = std::move(icons);
    emit(NavigationBarState::loaded(std::move(model), note));
  } catch (...) {
    self->logger_.severe("Failed to load the navigation bar", navigationBlocErrorText(std::current_exception()));
    emit(NavigationBarState{NavKind::loadFailed, std::nullopt,
                            self->message(&AppsBuilderLocalizations::menusNotLoaded, SnackBarType::error)});
  }
}

Future<void> NavigationBarBloc::onCreate(std::shared_ptr<NavigationBarBloc> self, CreateNavigationBar event, Emit emit) {
  auto model = self->loadedModel("create");
  if (!model) co_return;
  if (self->creating_ || model->saved) {
    self->logger_.warning("A navigation bar exists or is being created");
    co_return;
  }
  std::optional<persistence::ArtifactCoordinateDto> icon;
  if (event.icon) {
    auto found = model->icons.find(*event.icon);
    if (found != model->icons.end()) icon = found->second.coordinate;
  }
  self->creating_ = true;
  std::optional<NavigationBar> bar;
  try {
    auto creating = self->service_->createNavigationBar(icon, event.configurations);
    bar = co_await creating;
  } catch (...) {
    self->logger_.severe("Failed to create navigation bar", navigationBlocErrorText(std::current_exception()));
  }
  self->creating_ = false;
  const auto* current = self->currentModel();
  if (!current) co_return;
  if (!bar) {
    self->logger_.severe("Failed to create navigation bar");
    emit(NavigationBarState::loaded(*current, self->message(&AppsBuilderLocalizations::menuNotCreated, SnackBarType::error)));
    co_return;
  }
  NavigationContent content(*bar);
  emit(NavigationBarState::loaded(current->copyWith(content, content)));
}

Future<void> NavigationBarBloc::onSave(std::shared_ptr<NavigationBarBloc> self, SaveNavigationBar event, Emit emit) {
  auto completer = event.completer;
  auto model = self->loadedModel("save");
  if (!model || model->isSaving) {
    completer.complete(false);
    co_return;
  }
  if (!model->saved || !model->draft || !model->hasChanges()) {
    completer.complete(true);
    co_return;
  }
  auto draft = *model->draft;
  auto saved = *model->saved;
  emit(NavigationBarState::loaded(model->copyWith(std::nullopt, std::nullopt, true)));
  try {
    auto saving = self->service_->saveNavigationBar(draft, saved);
    auto stored = co_await saving;
    if (const auto* current = self->currentModel()) {
      auto next = *current;
      if (next.draft == draft) next.draft = stored;
      next.saved = stored;
      next.isSaving = false;
      emit(NavigationBarState::loaded(next, self->message(&AppsBuilderLocalizations::menuSaved, SnackBarType::success)));
    }
    completer.complete(true);
  } catch (...) {
    self->logger_.severe("Failed to save navigation bar", navigationBlocErrorText(std::current_exception()));
    if (const auto* current = self->currentModel()) {
      emit(NavigationBarState::loaded(current->copyWith(std::nullopt, std::nullopt, false),
                                      self->message(&AppsBuilderLocalizations::menuNotSaved, SnackBarType::error)));
    }
    completer.complete(false);
  }
}

}  // namespace veltra::apps_builder
