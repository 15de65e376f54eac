#include "veltra/apps_builder/screens/screens_bloc.h"

namespace veltra::apps_builder {

using core::SnackBarType;
using Kind = ScreensState::Kind;

namespace {

std::string screensBlocErrorText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

ScreensBlocModel modelFromLoad(LoadedScreens loaded) {
  ScreensBlocModel model;
  model.screens = ScreensServicePrivate::buildScreensMap(std::move(loaded.screens));
  model.saved = EditorContent::build(ScreensServicePrivate::buildElementByScreenContainerMap(std::move(loaded.elements)),
                                     ScreensServicePrivate::buildScreenContainersMap(std::move(loaded.containers)),
                                     model.screens);
  model.draft = model.saved;
  if (auto main = model.mainScreen()) model.selectedScreenId = main->id;
  return model;
}

ScreensBloc::ScreensBloc(std::shared_ptr<ScreensServicePrivate> service)
    : UnsavedChangesBloc(ScreensState{}), service_(std::move(service)) {
  on<ScreensInit>([this](const ScreensInit&, Emit& emit) { return onInit(shared_from_this(), emit); });
  on<CreateScreen>([this](const CreateScreen& e, Emit& emit) { return onCreate(shared_from_this(), e, emit); });
  on<CloneScreen>([this](const CloneScreen& e, Emit& emit) { return onClone(shared_from_this(), e, emit); });
  onSync<ChangeSelectedScreen>([this](const ChangeSelectedScreen& e, Emit& emit) {
    auto model = loadedModel("Received screen change event in initial state", "Received screen change event in loading state");
    if (!model) return;
    emit(ScreensState::loaded(model->discardChanges().updateSelectedScreen(e.screen)));
  });
  on<UpdateMainScreen>([this](const UpdateMainScreen& e, Emit& emit) { return onUpdateMain(shared_from_this(), e, emit); });
  on<UpdateScreen>([this](const UpdateScreen& e, Emit& emit) { return onUpdate(shared_from_this(), e, emit); });
  on<DeleteScreen>([this](const DeleteScreen& e, Emit& emit) { return onDelete(shared_from_this(), e, emit); });
  on<UpdateElementOnScreenContainer>([this](const UpdateElementOnScreenContainer& e, Emit& emit) {
    return onElement(shared_from_this(), e, emit);
  });
  onSync<UpdateScreenContainerRect>([this](const UpdateScreenContainerRect& e, Emit& emit) {
    auto model = loadedModel("Update screen container event in initial state", "Update screen container event in loading state");
    if (!model) return;
    const auto* first = model->draft.screenContainers.find(e.container1.id);
    const auto* second = model->draft.screenContainers.find(e.container2.id);
    if (!first || !second) {
      logger_.severe("Resized screen containers are not in the draft");
      return;
    }
    auto a = *first;
    auto b = *second;
    a.rect = e.container1Rect;
    b.rect = e.container2Rect;
    emit(ScreensState::loaded(model->updateScreenContainers({a, b})));
  });
  auto metaOfAll = [this](const Screen& screen, std::function<void(ScreenMetadata&)> change, Emit& emit) {
    auto model = loadedModel("Update screen container event in initial state", "Update screen container event in loading state");
    if (!model) return;
    auto containers = model->draft.containersOf(screen.id);
    for (auto& c : containers) change(c.meta);
    emit(ScreensState::loaded(model->updateScreenContainers(containers)));
  };
  onSync<UpdateScreenPadding>([metaOfAll](const UpdateScreenPadding& e, Emit& emit) {
    metaOfAll(e.screen, [p = e.padding](ScreenMetadata& m) { m.padding = p; }, emit);
  });
  onSync<UpdateScreenGap>([metaOfAll](const UpdateScreenGap& e, Emit& emit) {
    metaOfAll(e.screen, [g = e.gap](ScreenMetadata& m) { m.gap = g; }, emit);
  });
  onSync<RotateScreen>([this](const RotateScreen&, Emit& emit) {
    auto model = loadedModel("Rotate screen event in initial state", "Rotate screen event in loading state");
    if (!model) return;
    emit(ScreensState::loaded(model->copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, !model->verticalScreen)));
  });
  on<SaveScreen>([this](const SaveScreen& e, Emit& emit) { return onSave(shared_from_this(), e, emit); });
  onSync<DiscardScreenChanges>([this](const DiscardScreenChanges&, Emit& emit) {
    auto model = loadedModel("Discard screen changes event in initial state", "Discard screen changes event in loading state");
    if (!model) return;
    if (model->isSaving) {
      logger_.warning("Discard ignored while the screen is being saved");
      return;
    }
    emit(ScreensState::loaded(model->discardChanges()));
  });
}

std::optional<ScreensBlocModel> ScreensBloc::loadedModel(const char* inInitial, const char* inLoading) {
  switch (state().kind) {
    case Kind::initial:
      logger_.warning(inInitial);
      return std::nullopt;
    case Kind::loading:
    case Kind::loadFailed:
      logger_.warning(inLoading);
      return std::nullopt;
    case Kind::loaded:
      return state().model;
  }
  return std::nullopt;
}

SnackbarMessage ScreensBloc::message(std::string AppsBuilderLocalizations::*text, SnackBarType type) const {
  const auto& locale = service_->dependencies().configuredLocale;
  return snackbarMessage(locale ? locale() : std::nullopt, [text](const AppsBuilderLocalizations& t) { return t.*text; },
                         type);
}

Future<void> ScreensBloc::onInit(std::shared_ptr<ScreensBloc> self, Emit emit) {
  if (self->state().kind == Kind::loading) {
    self->logger_.warning("Received init event in loading state");
    co_return;
  }
  if (self->state().kind == Kind::loaded) {
    self->logger_.warning("Received init event in loaded state");
    co_return;
  }
  emit(ScreensState{Kind::loading, std::nullopt, std::nullopt});
  try {
    auto loading = self->service_->loadAll();
    auto loaded = co_await loading;
    emit(ScreensState::loaded(modelFromLoad(std::move(loaded))));
  } catch (...) {
    self->logger_.severe("Failed to load the screens", screensBlocErrorText(std::current_exception()));
    emit(ScreensState{Kind::loadFailed, std::nullopt,
                      self->message(&AppsBuilderLocalizations::screensNotLoaded, SnackBarType::error)});
  }
}

Future<void> ScreensBloc::onCreate(std::shared_ptr<ScreensBloc> self, CreateScreen event, Emit emit) {
  if (!self->loadedModel("Received create screen event in initial state", "Received create screen event in loading state")) {
    co_return;
  }
  try {
    auto creating = self->service_->createScreenWithLayout(event.name, event.isMain, event.layout);
    auto [screen, containers] = co_await creating;
    auto model = self->currentModel();
    if (!model) co_return;
    auto next = model->discardChanges().addScreen(screen).addScreenContainers(screen, containers);
    emit(ScreensState::loaded(next, self->message(&AppsBuilderLocalizations::screenCreated, SnackBarType::success)));
  } catch (...) {
    self->logger_.severe("Failed to create screen", screensBlocErrorText(std::current_exception()));
    if (auto model = self->currentModel()) {
      emit(ScreensState::loaded(*model, self->message(&AppsBuilderLocalizations::screenNotCreated, SnackBarType::error)));
    }
  }
}

Future<void> ScreensBloc::onClone(std::shared_ptr<ScreensBloc> self, CloneScreen event, Emit emit) {
  if (!self->loadedModel("Received clone screen event in initial state", "Received clone screen event in loading state")) {
    co_return;
  }
  auto cloning = self->service_->cloneScreen(event.screen.id);
  auto clone = co_await cloning;
  auto model = self->currentModel();
  if (!model) co_return;
  if (!clone) {
    emit(ScreensState::loaded(*model, self->message(&AppsBuilderLocalizations::screenNotCloned, SnackBarType::error)));
    co_return;
  }
  auto next = model->addScreen(clone->screen).addScreenContainers(clone->screen, clone->containers).addElements(clone->elements);
  emit(ScreensState::loaded(next, self->message(&AppsBuilderLocalizations::screenCloned, SnackBarType::success)));
}

Future<void> ScreensBloc::onUpdateMain(std::shared_ptr<ScreensBloc> self, UpdateMainScreen event, Emit emit) {
  auto model = self->loadedModel("Received update main screen event in initial state", "Received update main event in loading state");
  if (!model) co_return;
  auto main = model->mainScreen();
  try {
    auto updating = self->service_->updateMainScreen(event.screen.id, main ? main->id : event.screen.id);
    auto row = co_await updating;
    auto current = self->currentModel();
    if (!current) co_return;
    emit(ScreensState::loaded(current->setMainScreen(row.id)));
  } catch (...) {
    self->logger_.severe("Failed to update main screen", screensBlocErrorText(std::current_exception()));
    if (auto current = self->currentModel()) {
      emit(ScreensState::loaded(*current, self->message(&AppsBuilderLocalizations::mainScreenNotSet, SnackBarType::error)));
    }
  }
}

Future<void> ScreensBloc::onUpdate(std::shared_ptr<ScreensBloc> self, UpdateScreen event, Emit emit) {
  auto model = self->loadedModel("Received update screen event in initial state", "Received update screen event in loading state");
  if (!model) co_return;
  auto selected = model->selectedScreen();
  if (!selected) {
    self->logger_.severe("No screen selected to update");
    co_return;
  }
  if (event.name && *event.name != selected->name) {
    try {
      auto renaming = self->service_->updateScreenName(selected->id, *event.name);
      auto row = co_await renaming;
      auto current = self->currentModel();
      if (!current) co_return;
      emit(ScreensState::loaded(current->renameScreen(row),
                                self->message(&AppsBuilderLocalizations::screenEdited, SnackBarType::success)));
    } catch (...) {
      self->logger_.severe("Failed to update screen name", screensBlocErrorText(std::current_exception()));
      if (auto current = self->currentModel()) {
        emit(ScreensState::loaded(*current, self->message(&AppsBuilderLocalizations::screenNotEdited, SnackBarType::error)));
      }
      co_return;
    }
  }
  if (event.layout) {
    auto current = self->currentModel();
    if (!current) co_return;
    if (event.layout->id == current->predefinedLayoutIdOf(*selected)) co_return;
    auto root = current->rootContainerOf(*selected);
    ScreensBlocModel next = event.layout->id == current->savedPredefinedLayoutIdOf(*selected)
                                ? current->restoreSavedLayout(selected->id)
                                : current->replaceLayout(selected->id, buildLayoutContainers(*event.layout, selected->id));
    if (root) {
      auto containers = next.draft.containersOf(selected->id);
      for (auto& c : containers) {
        c.meta.padding = root->meta.padding;
        c.meta.gap = root->meta.gap;
      }
      next = next.updateScreenContainers(containers);
    }
    emit(ScreensState::loaded(next, self->state().snackbarMessage));
  }
}

Future<void> ScreensBloc::onDelete(std::shared_ptr<ScreensBloc> self, DeleteScreen event, Emit emit) {
  if (!self->loadedModel("Delete screen event in initial state", "Delete screen event in loading state")) co_return;
  try {
    auto deleting = self->service_->deleteScreen(event.screen.id);
    co_await deleting;
    auto current = self->currentModel();
    if (!current) co_return;
    emit(ScreensState::loaded(current->deleteScreen(event.screen),
                              self->message(&AppsBuilderLocalizations::screenDeleted, SnackBarType::success)));
  } catch (...) {
    self->logger_.severe("Failed to delete screen", screensBlocErrorText(std::current_exception()));
    if (auto current = self->currentModel()) {
      emit(ScreensState::loaded(*current, self->message(&AppsBuilderLocalizations::screenNotDeleted, SnackBarType::error)));
    }
  }
}

Future<CellElement> ScreensBloc::cellElementFor(std::shared_ptr<ScreensBloc> self, ScreensBlocModel model,
                                                ScreenContainer container, core::ScreenElement element) {
  bool artifact = element.id.has_value();
  if (const auto* stored = model.saved.elementByScreenContainer.find(container.id)) {
    if (!stored->artifactCoordinateId) {
      const auto& row = stored->element;
      if (!artifact && !row.artifactReferenceId && row.locatorInstanceName == element.locatorInstanceName) {
        co_return *stored;
      }
      if (artifact && row.artifactReferenceId) {
        auto resolving = self->service_->getReferencedArtifactCoordinateId(*row.artifactReferenceId);
        auto destination = co_await resolving;
        if (destination == element.id) co_return *stored;
      }
    }
  }
  Element row;
  row.id = newTsid();
  if (!artifact) row.locatorInstanceName = element.locatorInstanceName;
  row.screenContainerId = container.id;
  co_return CellElement{row, element.id};
}

Future<void> ScreensBloc::onElement(std::shared_ptr<ScreensBloc> self, UpdateElementOnScreenContainer event, Emit emit) {
  auto model = self->loadedModel("Update element event received in initial state", "Update element event received in loading state");
  if (!model) co_return;
  if (!event.element) {
    emit(ScreensState::loaded(model->removeElementFromScreenContainer(event.screenContainer)));
    co_return;
  }
  try {
    auto making = cellElementFor(self, *model, event.screenContainer, *event.element);
    auto cell = co_await making;
    auto current = self->currentModel();
    if (!current) co_return;
    emit(ScreensState::loaded(current->addElementToScreenContainer(cell, event.screenContainer)));
  } catch (...) {
    self->logger_.severe("Failed to place the element", screensBlocErrorText(std::current_exception()));
  }
}

Future<void> ScreensBloc::onSave(std::shared_ptr<ScreensBloc> self, SaveScreen event, Emit emit) {
  auto completer = event.completer;
  auto model = self->loadedModel("Save screen event in initial state", "Save screen event in loading state");
  if (!model || model->isSaving) {
    completer.complete(false);
    co_return;
  }
  auto selected = model->selectedScreen();
  if (!selected || !model->hasChanges()) {
    completer.complete(selected.has_value());
    co_return;
  }
  Tsid id = selected->id;
  emit(ScreensState::loaded(model->copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true)));
  try {
    auto saving = self->service_->saveScreen(id, model->draft.contentOf(id), model->saved.contentOf(id));
    auto result = co_await saving;
    auto current = self->currentModel();
    if (current) {
      auto next = current->markSaved(id, result).copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                          std::nullopt, false);
      emit(ScreensState::loaded(next, self->message(&AppsBuilderLocalizations::screenSaved, SnackBarType::success)));
    }
    completer.complete(true);
  } catch (...) {
    self->logger_.severe("Failed to save screen", screensBlocErrorText(std::current_exception()));
    if (auto current = self->currentModel()) {
      emit(ScreensState::loaded(current->copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false),
                                self->message(&AppsBuilderLocalizations::screenNotSaved, SnackBarType::error)));
    }
    completer.complete(false);
  }
}

}  // namespace veltra::apps_builder
