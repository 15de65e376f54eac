#pragma once
// The screens editor's state container: loads every screen once, applies edits to the draft, stores what is
// stored at once (create, clone, rename, main screen, delete), saves the selected screen's difference, and reports
// outcomes as snack-bar messages. Handlers are not queued; those that wait read the state again afterwards.

#include <memory>
#include <optional>
#include <string>

#include "veltra/apps_builder/screens/screens_service.h"
#include "veltra/apps_builder/shared/unsaved_changes.h"
#include "veltra/core/shared/models/screen_element.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::apps_builder {

struct ScreensState {
  enum class Kind { initial, loading, loaded, loadFailed };
  Kind kind = Kind::initial;
  std::optional<ScreensBlocModel> model;
  std::optional<SnackbarMessage> snackbarMessage;

  static ScreensState loaded(ScreensBlocModel model, std::optional<SnackbarMessage> message = std::nullopt) {
    return ScreensState{Kind::loaded, std::move(model), std::move(message)};
  }
  bool isLoaded() const { return kind == Kind::loaded; }
  friend bool operator==(const ScreensState&, const ScreensState&) = default;
};

// The model of a fresh load: saved and draft the same content, the main screen (or the first) selected.
ScreensBlocModel modelFromLoad(LoadedScreens loaded);

struct ScreensEvent {
  virtual ~ScreensEvent() = default;
};
// Also retries a load that failed.
struct ScreensInit : ScreensEvent {};
struct CreateScreen : ScreensEvent {
  CreateScreen(std::string name, ScreenLayout layout, bool isMain)
      : name(std::move(name)), layout(std::move(layout)), isMain(isMain) {}
  std::string name;
  ScreenLayout layout;
  bool isMain;
};
struct CloneScreen : ScreensEvent {
  explicit CloneScreen(Screen screen) : screen(std::move(screen)) {}
  Screen screen;
};
struct ChangeSelectedScreen : ScreensEvent {
  explicit ChangeSelectedScreen(Screen screen) : screen(std::move(screen)) {}
  Screen screen;
};
struct UpdateMainScreen : ScreensEvent {
  explicit UpdateMainScreen(Screen screen) : screen(std::move(screen)) {}
  Screen screen;
};
struct UpdateScreen : ScreensEvent {
  UpdateScreen(std::optional<std::string> name, std::optional<ScreenLayout> layout)
      : name(std::move(name)), layout(std::move(layout)) {}
  std::optional<std::string> name;
  std::optional<ScreenLayout> layout;
};
struct DeleteScreen : ScreensEvent {
  explicit DeleteScreen(Screen screen) : screen(std::move(screen)) {}
  Screen screen;
};
// No element removes the container's one.
struct UpdateElementOnScreenContainer : ScreensEvent {
  UpdateElementOnScreenContainer(ScreenContainer screenContainer, std::optional<core::ScreenElement> element)
      : screenContainer(std::move(screenContainer)), element(std::move(element)) {}
  ScreenContainer screenContainer;
  std::optional<core::ScreenElement> element;
};
struct UpdateScreenContainerRect : ScreensEvent {
  UpdateScreenContainerRect(ScreenContainer container1, ScreenContainer container2, ScreenContainerRect container1Rect,
                            ScreenContainerRect container2Rect)
      : container1(std::move(container1)),
        container2(std::move(container2)),
        container1Rect(container1Rect),
        container2Rect(container2Rect) {}
  ScreenContainer container1;
  ScreenContainer container2;
  ScreenContainerRect container1Rect;
  ScreenContainerRect container2Rect;
};
struct UpdateScreenPadding : ScreensEvent {
  UpdateScreenPadding(Screen screen, double padding) : screen(std::move(screen)), padding(padding) {}
  Screen screen;
  double padding;
};
struct UpdateScreenGap : ScreensEvent {
  UpdateScreenGap(Screen screen, double gap) : screen(std::move(screen)), gap(gap) {}
  Screen screen;
  double gap;
};
struct RotateScreen : ScreensEvent {};
struct SaveScreen : ScreensEvent {
  explicit SaveScreen(platform::async::Completer<bool> completer) : completer(std::move(completer)) {}
  platform::async::Completer<bool> completer;
};
struct DiscardScreenChanges : ScreensEvent {};

class ScreensBloc final : public UnsavedChangesBloc<ScreensEvent, ScreensState, ScreensBlocModel>,
                          public std::enable_shared_from_this<ScreensBloc> {
 public:
  explicit ScreensBloc(std::shared_ptr<ScreensServicePrivate> service);

  const ScreensBlocModel* currentModel() const override {
    return state().isLoaded() && state().model ? &*state().model : nullptr;
  }
  std::shared_ptr<const ScreensEvent> saveEvent(platform::async::Completer<bool> completer) const override {
    return std::make_shared<const SaveScreen>(std::move(completer));
  }
  std::shared_ptr<const ScreensEvent> discardEvent() const override {
    return std::make_shared<const DiscardScreenChanges>();
  }
  const std::shared_ptr<ScreensServicePrivate>& service() const { return service_; }

 private:
  using Emit = platform::bloc::Emitter<ScreensState>;
  // The loaded model, or a warning naming the event and none.
  std::optional<ScreensBlocModel> loadedModel(const char* inInitial, const char* inLoading);
  SnackbarMessage message(std::string AppsBuilderLocalizations::*text, core::SnackBarType type) const;

  static Future<void> onInit(std::shared_ptr<ScreensBloc> self, Emit emit);
  static Future<void> onCreate(std::shared_ptr<ScreensBloc> self, CreateScreen event, Emit emit);
  static Future<void> onClone(std::shared_ptr<ScreensBloc> self, CloneScreen event, Emit emit);
  static Future<void> onUpdateMain(std::shared_ptr<ScreensBloc> self, UpdateMainScreen event, Emit emit);
  static Future<void> onUpdate(std::shared_ptr<ScreensBloc> self, UpdateScreen event, Emit emit);
  static Future<void> onDelete(std::shared_ptr<ScreensBloc> self, DeleteScreen event, Emit emit);
  static Future<void> onElement(std::shared_ptr<ScreensBloc> self, UpdateElementOnScreenContainer event, Emit emit);
  static Future<void> onSave(std::shared_ptr<ScreensBloc> self, SaveScreen event, Emit emit);
  static Future<CellElement> cellElementFor(std::shared_ptr<ScreensBloc> self, ScreensBlocModel model,
                                            ScreenContainer container, core::ScreenElement element);

  std::shared_ptr<ScreensServicePrivate> service_;
  platform::logging::Logger logger_{"Screens Bloc"};
};

}  // namespace veltra::apps_builder
