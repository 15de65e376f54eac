#pragma once
// The navigation-bar editor's state container: loads the bar (the oldest when more than one is stored) with its
// entries and icons, applies every edit to the draft, creates the bar, saves the draft's difference and discards.
// Handlers are not queued; those that wait read the current model again afterwards.

#include <memory>
#include <optional>

#include "veltra/apps_builder/navigation_bar/navigation_bar_service.h"
#include "veltra/apps_builder/shared/unsaved_changes.h"

namespace veltra::apps_builder {

struct NavigationBarState {
  enum class Kind { initial, loading, loaded, loadFailed };
  Kind kind = Kind::initial;
  std::optional<NavigationBarBlocModel> model;
  std::optional<SnackbarMessage> message;

  static NavigationBarState loaded(NavigationBarBlocModel model, std::optional<SnackbarMessage> message = std::nullopt) {
    return NavigationBarState{Kind::loaded, std::move(model), std::move(message)};
  }
  friend bool operator==(const NavigationBarState&, const NavigationBarState&) = default;
};

struct NavigationBarEvent {
  virtual ~NavigationBarEvent() = default;
};
// Also retries a load that failed.
struct NavigationBarInit : NavigationBarEvent {};
struct CreateNavigationBar : NavigationBarEvent {
  CreateNavigationBar(NavigationBarConfigurations configurations, std::optional<Tsid> icon)
      : configurations(std::move(configurations)), icon(icon) {}
  NavigationBarConfigurations configurations;
  std::optional<Tsid> icon;
};
struct UpdateNavigationBar : NavigationBarEvent {
  UpdateNavigationBar(NavigationBarConfigurations configurations, std::optional<Tsid> icon)
      : configurations(std::move(configurations)), icon(icon) {}
  NavigationBarConfigurations configurations;
  std::optional<Tsid> icon;
};
struct RotatePreview : NavigationBarEvent {
  explicit RotatePreview(bool isVertical) : isVertical(isVertical) {}
  bool isVertical;
};
struct CreateChildNavigationEntry : NavigationBarEvent {
  CreateChildNavigationEntry(std::string title, std::optional<Tsid> icon, std::optional<Tsid> parentId,
                             ActionWithCoordinate action)
      : title(std::move(title)), icon(icon), parentId(parentId), action(std::move(action)) {}
  std::string title;
  std::optional<Tsid> icon;
  std::optional<Tsid> parentId;
  ActionWithCoordinate action;
};
struct CreateParentNavigationEntry : NavigationBarEvent {
  CreateParentNavigationEntry(std::string title, std::optional<Tsid> icon, std::optional<Tsid> parentId,
                              NavigationEntryConfigurations configurations)
      : title(std::move(title)), icon(icon), parentId(parentId), configurations(configurations) {}
  std::string title;
  std::optional<Tsid> icon;
  std::optional<Tsid> parentId;
  NavigationEntryConfigurations configurations;
};
struct DeleteNavigationEntry : NavigationBarEvent {
  explicit DeleteNavigationEntry(NavigationEntry entry) : entry(std::move(entry)) {}
  NavigationEntry entry;
};
struct UpdateNavigationEntry : NavigationBarEvent {
  explicit UpdateNavigationEntry(NavigationEntry entry) : entry(std::move(entry)) {}
  NavigationEntry entry;
};
struct SaveNavigationBar : NavigationBarEvent {
  explicit SaveNavigationBar(platform::async::Completer<bool> completer) : completer(std::move(completer)) {}
  platform::async::Completer<bool> completer;
};
struct DiscardNavigationBarChanges : NavigationBarEvent {};
struct ImportIconsFromAssetsManager : NavigationBarEvent {
  explicit ImportIconsFromAssetsManager(IconMap icons) : icons(std::move(icons)) {}
  IconMap icons;
};

class NavigationBarBloc final
    : public UnsavedChangesBloc<NavigationBarEvent, NavigationBarState, NavigationBarBlocModel>,
      public std::enable_shared_from_this<NavigationBarBloc> {
 public:
  // The configured locale picks the messages' language.
  NavigationBarBloc(std::shared_ptr<NavigationBarServicePrivate> service,
                    std::function<std::optional<core::Locale>()> configuredLocale = {});

  const NavigationBarBlocModel* currentModel() const override {
    return state().kind == NavigationBarState::Kind::loaded && state().model ? &*state().model : nullptr;
  }
  std::shared_ptr<const NavigationBarEvent> saveEvent(platform::async::Completer<bool> completer) const override {
    return std::make_shared<const SaveNavigationBar>(std::move(completer));
  }
  std::shared_ptr<const NavigationBarEvent> discardEvent() const override {
    return std::make_shared<const DiscardNavigationBarChanges>();
  }

 private:
  using Emit = platform::bloc::Emitter<NavigationBarState>;
  std::optional<NavigationBarBlocModel> loadedModel(const char* action);
  void editDraft(const std::function<NavigationContent(const NavigationContent&)>& change, Emit& emit);
  SnackbarMessage message(std::string AppsBuilderLocalizations::*text, core::SnackBarType type) const;

  static Future<void> onInit(std::shared_ptr<NavigationBarBloc> self, Emit emit);
  static Future<void> onCreate(std::shared_ptr<NavigationBarBloc> self, CreateNavigationBar event, Emit emit);
  static Future<void> onSave(std::shared_ptr<NavigationBarBloc> self, SaveNavigationBar event, Emit emit);

  std::shared_ptr<NavigationBarServicePrivate> service_;
  std::function<std::optional<core::Locale>()> configuredLocale_;
  platform::logging::Logger logger_{"Navigation Bar Bloc"};
  // A second creation while one runs would store a second bar.
  bool creating_ = false;
};

}  // namespace veltra::apps_builder
