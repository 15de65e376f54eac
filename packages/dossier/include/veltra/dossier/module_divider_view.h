#pragma once
// The side panel a module with artifacts of its own embeds on its home screen: its title and create button, a
// search field and its artifacts with their tags and a menu of the module's actions, beside the module's own view.
// The list is read again whenever the module's own state container changes.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/dossier/module_divider_bloc.h"
#include "veltra/platform/async/timer.h"

namespace veltra::dossier::module_divider {

inline constexpr std::chrono::milliseconds kDoubleTapWindow{300};

// Taps on the rows. With double taps wanted, a second tap on the row within 300 ms of the first is a double tap and
// selects nothing; every other tap selects and opens a new window for its row.
class ArtifactTaps {
 public:
  enum class Outcome { selected, doubleTapped };
  explicit ArtifactTaps(bool detectDoubleTaps) : detect_(detectDoubleTaps) {}
  ~ArtifactTaps() { closeWindow(); }
  ArtifactTaps(const ArtifactTaps&) = delete;
  ArtifactTaps& operator=(const ArtifactTaps&) = delete;
  Outcome tap(Tsid id);

 private:
  void closeWindow();
  bool detect_;
  platform::async::Timer timer_;
  std::optional<Tsid> windowFor_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The rows a search shows: those whose normalised name holds the normalised text, all of them for a blank text.
std::vector<DividerArtifactDto> artifactsMatching(const std::vector<DividerArtifactDto>& artifacts,
                                                  const std::string& searchText);

// Follows the module's own container and asks for a refresh on each of its states, whatever it is.
class ModuleDividerControllerInterface {
 public:
  using OnState = std::function<void()>;
  using OnError = std::function<void(std::exception_ptr)>;
  using Subscribe = std::function<platform::async::StreamSubscription(OnState, OnError)>;
  // `subscribe` starts following the module's states, calling the first function on each state and the second on an
  // error of the stream; it gives the subscription.
  ModuleDividerControllerInterface(std::string sourceName, Subscribe subscribe,
                                   std::shared_ptr<ModuleDividerBloc> moduleDividerBloc);
  virtual ~ModuleDividerControllerInterface();
  void startListening();
  void stopListening();
  void dispose();

 protected:
  std::string sourceName_;
  Subscribe subscribe_;
  std::shared_ptr<ModuleDividerBloc> moduleDividerBloc_;
  platform::logging::Logger logger_;
  std::optional<platform::async::StreamSubscription> subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The controller of a module whose container is a state container of type S.
template <class S>
class SourceBlocModuleDividerController : public ModuleDividerControllerInterface {
 public:
  SourceBlocModuleDividerController(std::string sourceName, std::shared_ptr<S> sourceBloc,
                                    std::shared_ptr<ModuleDividerBloc> moduleDividerBloc)
      : ModuleDividerControllerInterface(
            std::move(sourceName),
            [sourceBloc](OnState onState, OnError onError) {
              return sourceBloc->stream().listen([onState](auto) { onState(); }, std::move(onError));
            },
            std::move(moduleDividerBloc)) {}
};

struct ModuleDividerDossierEmptyStateData {
  std::string title;
  std::string message;
};

struct ModuleDividerDossierOptions {
  std::string moduleName;
  std::vector<std::string> artifactTypes;
  bool isCreatingArtifact = false;
  std::function<void(Tsid)> onArtifactSelected;
  std::function<void(Tsid)> onArtifactDoubleTapped;  // none: no double taps
  std::vector<core::ActionModel> artifactActions;
  std::function<platform::async::Future<void>()> onCreate;  // none: no create button
  std::optional<std::string> createButtonText;
  std::string createButtonKey;
  std::string searchFieldKey;
  // Builds the refresh controller over the view's container; none, or one that fails, leaves the list unrefreshed.
  std::function<std::unique_ptr<ModuleDividerControllerInterface>(std::shared_ptr<ModuleDividerBloc>)>
      controllerFactory;
  bool expandSidePanel = false;
  std::optional<std::string> moduleTitle;
  std::optional<std::string> artifactsTitle;
  std::optional<ModuleDividerDossierEmptyStateData> emptyStateData;
  Gtk::Widget* mainContent = nullptr;
};

class ModuleDividerDossierView : public Gtk::Box {
 public:
  ModuleDividerDossierView(std::shared_ptr<DossierServicePrivate> service, ModuleDividerDossierOptions options,
                           std::shared_ptr<const core::LoadedLocalizations> texts);
  ~ModuleDividerDossierView() override;

  const std::shared_ptr<ModuleDividerBloc>& bloc() const { return bloc_; }
  const std::optional<Tsid>& selectedArtifactId() const { return selected_; }
  const std::shared_ptr<core::TextController>& searchText() const { return search_; }
  // What a tap on the row does, as the row's own tap handler runs it.
  void tapArtifact(Tsid id);

 private:
  void show(const ModuleDividerState& next);
  void renderList();
  Gtk::Widget* row(const DividerArtifactDto& artifact);
  std::string rowKey(const DividerArtifactDto& artifact, const char* part) const;

  std::shared_ptr<DossierServicePrivate> service_;
  ModuleDividerDossierOptions options_;
  std::shared_ptr<const core::LoadedLocalizations> texts_;
  std::shared_ptr<ModuleDividerBloc> bloc_;
  std::unique_ptr<ModuleDividerControllerInterface> controller_;
  platform::async::StreamSubscription states_;
  ModuleDividerState state_;
  std::shared_ptr<core::TextController> search_ = std::make_shared<core::TextController>();
  std::uint64_t searchListener_ = 0;
  std::optional<Tsid> selected_;
  ArtifactTaps taps_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  platform::logging::Logger logger_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::dossier::module_divider
