#pragma once
// The tag editor behind an artifact's "Tags" menu entry: every tag with the artifact's own ticked, toggles stored
// together by the apply button, a tag made from the search text, and the changes made elsewhere followed live.

#include <gdkmm/rectangle.h>
#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/dossier/manage_artifacts_bloc.h"

namespace Gtk {
class Popover;
}

namespace veltra::dossier::manage_artifacts {

inline constexpr int kArtifactTagsPanelWidth = 433;

// The editor's identity: the artifact and the number of tags it has. When the count changes (after an application,
// or a change elsewhere) the editor starts afresh, search text included.
std::string artifactTagsEditorKey(const ManageArtifactsState& state);

class ArtifactTagsMenuOption : public Gtk::Box {
 public:
  // Makes its own container, loads the artifact's tags and follows their changes; `onApplied` runs after the
  // toggles were stored. The container is closed with the view.
  ArtifactTagsMenuOption(std::shared_ptr<DossierServicePrivate> service, Tsid artifactCoordinateId,
                         std::set<Tsid> tagCoordinateIds, std::shared_ptr<const core::LoadedLocalizations> texts,
                         std::function<void()> onApplied);
  ~ArtifactTagsMenuOption() override;

  const ManageArtifactsState& state() const { return state_; }
  const std::shared_ptr<ManageArtifactsBloc>& bloc() const { return bloc_; }
  // The editor once the tags are loaded; null before.
  core::ManageAssociatedItemsWidget* editor() const { return editor_; }

 private:
  void show(const ManageArtifactsState& next);
  core::ManageAssociatedItemsOptions options(const ManageArtifactsState& state) const;

  std::shared_ptr<DossierServicePrivate> service_;
  std::shared_ptr<ManageArtifactsBloc> bloc_;
  std::shared_ptr<const core::LoadedLocalizations> texts_;
  std::function<void()> onApplied_;
  platform::async::StreamSubscription states_;
  ManageArtifactsState state_;
  std::optional<std::string> editorKey_;
  core::ManageAssociatedItemsWidget* editor_ = nullptr;
  Gtk::Widget* progress_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Opens the editor in a popover over `relativeTo`, pointing at `pointingTo` (in its coordinates). The caller owns
// the popover and deletes it once closed; `relativeTo` should outlive redraws of what it points at.
std::unique_ptr<Gtk::Popover> openArtifactTagsPopover(Gtk::Widget& relativeTo, const Gdk::Rectangle& pointingTo,
                                                      std::shared_ptr<DossierServicePrivate> service,
                                                      Tsid artifactCoordinateId, std::set<Tsid> tagCoordinateIds,
                                                      std::shared_ptr<const core::LoadedLocalizations> texts,
                                                      std::function<void()> onApplied);

}  // namespace veltra::dossier::manage_artifacts
