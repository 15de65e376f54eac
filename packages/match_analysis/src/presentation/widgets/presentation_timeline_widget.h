#pragma once
// The band under the presentation's player: a ruler of seconds (a press seeks, a drag scrubs), one tile per cut as
// wide as its playing time at 50 units a second (dragged to reorder; a narrow tile opens a pop-up with its
// buttons), the playhead, and a separate scrollbar strip that scrolls with the ruler. Tiles follow the container's
// list; ruler, playhead and the current tile follow the controller.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "presentation/bloc/presentation_bloc.h"
#include "presentation/widgets/presentation_texts.h"
#include "presentation/widgets/timeline_geometry.h"
#include "presentation/widgets/timeline_progress_indicator.h"
#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/platform/async/stream.h"

namespace veltra::match_analysis::presentation {

// One cut's tile.
class PresentationTimelineVideoCutWidget : public Gtk::EventBox {
 public:
  PresentationTimelineVideoCutWidget(PlayableAnnotatedPtr playable, double width, int index, const PresentationTexts& texts,
                                     std::function<void()> onDelete, std::function<void()> onEdit);
  ~PresentationTimelineVideoCutWidget() override;
  // Border and colours of the current cut.
  void setCurrent(const PlayableAnnotatedPtr& current);
  bool overflowed() const { return overflowed_; }
  bool isLocal() const { return playable_->assetLocation().has_value(); }
  TileStateColor stateColor() const { return state_; }
  const PlayableAnnotatedPtr& playable() const { return playable_; }
  // The wide tile's buttons, or those of the narrow tile's pop-up.
  Gtk::Button& editButton() { return *edit_; }
  Gtk::Button& removeButton() { return *remove_; }
  Gtk::Popover* popover() { return popover_.get(); }
  void openPopover();

 private:
  void restyle();

  PlayableAnnotatedPtr playable_;
  bool overflowed_;
  TileStateColor state_ = TileStateColor::none;
  std::optional<bool> styledCurrent_;
  Gtk::Box card_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label* name_ = nullptr;
  std::vector<Gtk::Widget*> coloured_;
  Gtk::Button* edit_ = nullptr;
  Gtk::Button* remove_ = nullptr;
  std::unique_ptr<Gtk::Box> popoverRow_;
  std::unique_ptr<Gtk::Popover> popover_;
  Glib::RefPtr<Gtk::CssProvider> css_;
};

class PresentationTimelineWidget : public Gtk::Box {
 public:
  static constexpr int kHeight = 104;
  static constexpr int kRulerHeight = 16;
  static constexpr int kTilesHeight = 74;
  static constexpr int kStripHeight = 13;
  static constexpr int kSideMargin = 6;

  // `onEdit` opens a cut (by its video cut) in the annotation editor.
  PresentationTimelineWidget(std::shared_ptr<MultiplePlayableAnnotatedController> controller,
                             std::shared_ptr<PresentationBloc> bloc, const PresentationTexts& texts,
                             std::function<void(Tsid videoCutId)> onEdit);
  ~PresentationTimelineWidget() override;

  Gtk::ScrolledWindow& mainScroll() { return main_; }
  Gtk::ScrolledWindow& scrollbarStrip() { return strip_; }
  Gtk::DrawingArea& ruler() { return ruler_; }
  TimelineProgressIndicator& playhead() { return playhead_; }
  core::CachedReorderableListView<PlayableAnnotatedPtr>& tiles() { return *tiles_; }
  PresentationTimelineVideoCutWidget* tile(int index) const;
  const PresentationTimelineGeometry& geometry() const { return geometry_; }
  // Asks, then removes the entry from the presentation.
  void askToRemove(PlayableAnnotatedPtr cut);

 private:
  void refresh();
  void setCuts(const std::vector<PlayableAnnotatedPtr>& cuts);
  bool drawRuler(const Cairo::RefPtr<Cairo::Context>& cr);
  void syncScroll(Gtk::ScrolledWindow& from, Gtk::ScrolledWindow& to);

  std::shared_ptr<MultiplePlayableAnnotatedController> controller_;
  std::shared_ptr<PresentationBloc> bloc_;
  const PresentationTexts& texts_;
  std::function<void(Tsid)> onEdit_;
  PresentationTimelineGeometry geometry_;
  Gtk::ScrolledWindow main_;
  Gtk::Fixed stack_;
  Gtk::DrawingArea ruler_;
  Glib::RefPtr<Gtk::GestureDrag> rulerDrag_;
  Gtk::EventBox tilesBox_;
  core::CachedReorderableListView<PlayableAnnotatedPtr>* tiles_ = nullptr;
  std::vector<PresentationTimelineVideoCutWidget*> tileViews_;
  std::optional<std::vector<PlayableAnnotatedPtr>> shownCuts_;
  TimelineProgressIndicator playhead_;
  Gtk::ScrolledWindow strip_;
  Gtk::Box stripContent_;
  bool syncing_ = false;
  std::uint64_t listener_ = 0;
  std::optional<platform::async::StreamSubscription> states_;
  Microseconds shownTotal_{-1};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis::presentation
