#pragma once
// The player of a presentation save where another module embeds it: the save's thumbnail and a static progress row
// until the user starts it, then the save's cuts played as one sequence with a live progress row, and, when the host
// allows it and the save carries descriptions, the current cut's description behind a toggle whose every change is
// handed back to the host.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>

#include "presentation/controller/multiple_playable_annotated_controller.h"
#include "presentation/widgets/presentation_video_player_widget.h"
#include "presentation_save_player/presentation_save_player_bloc.h"

namespace veltra::core {
class IconLabel;
}

namespace veltra::match_analysis::presentation {

// The player's own texts, in the module's language.
struct PresentationSavePlayerTexts {
  std::string unableToLoad, showDescription, hideDescription, cutDescription, noDescription;
  static const PresentationSavePlayerTexts& of(bool portuguese);
};

// A bar 4 high with round ends: the track, and the played part up to `value` (0 to 1).
class SavePlayerSeekBar : public Gtk::DrawingArea {
 public:
  SavePlayerSeekBar();
  void setValue(double value);
  double value() const { return value_; }
  // Pointer input: where (x in this bar), and whether it is the drag's end.
  std::function<void(double x, bool ended)> onPointer;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  double value_ = 0;
  bool dragging_ = false;
};

class PresentationSavePlayerContentWidget : public Gtk::Box {
 public:
  static constexpr int kLeadingWidth = 132;
  static constexpr int kTrailingWidth = 16;
  static constexpr int kDescriptionSpacing = 16;
  static constexpr int kDescriptionGap = 8;

  PresentationSavePlayerContentWidget(std::shared_ptr<PresentationSavePlayerBloc> bloc,
                                      const PresentationSavePlayerBlocModel& model, bool showDescriptionButton,
                                      bool portuguese);
  ~PresentationSavePlayerContentWidget() override;

  const std::shared_ptr<MultiplePlayableAnnotatedController>& controller() const { return controller_; }
  PresentationVideoPlayerWidget* video() const { return video_; }
  Gtk::Button* playButton() const { return play_; }
  Gtk::Button* descriptionButton() const { return toggle_; }
  SavePlayerSeekBar* seekBar() const { return bar_; }
  const Gtk::Label* timeLabel() const { return time_; }
  // The description panel, shown only while the description is visible and the sequence runs.
  bool showsDescription() const;
  std::string descriptionText() const;
  Gtk::Label* descriptionLabel() const { return descriptionText_; }
  Gtk::Widget* descriptionPanel() const { return description_; }
  // The static row's chosen place, before the first start.
  Microseconds chosenPosition() const { return chosen_; }

  void setDescriptionVisible(bool visible);
  // A press on the row at x (in the row's coordinates) before the first start: choose the place and start there.
  void pressStaticRowAt(double rowX);

 private:
  void refresh();
  void start(std::optional<Microseconds> then);
  double rowWidth() const;

  std::shared_ptr<PresentationSavePlayerBloc> bloc_;
  std::shared_ptr<MultiplePlayableAnnotatedController> controller_;
  const PresentationSavePlayerTexts& texts_;
  const PresentationTexts& presentationTexts_;
  Microseconds savedDuration_;
  bool showDescriptionButton_;
  bool descriptionVisible_ = false;
  PresentationVideoPlayerWidget::StartOperation startRoutine_;
  std::optional<Microseconds> seekOnceStarted_;
  Microseconds chosen_{0};
  std::uint64_t listener_ = 0;

  Gtk::Box* row_ = nullptr;
  Gtk::Button* play_ = nullptr;
  core::IconLabel* playIcon_ = nullptr;
  Gtk::Label* time_ = nullptr;
  SavePlayerSeekBar* bar_ = nullptr;
  Gtk::Button* toggle_ = nullptr;
  PresentationVideoPlayerWidget* video_ = nullptr;
  Gtk::EventBox* description_ = nullptr;
  Gtk::Label* descriptionText_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class PresentationSavePlayer : public Gtk::Stack {
 public:
  PresentationSavePlayer(std::shared_ptr<MatchAnalysisServicePrivate> service, Tsid presentationSaveCoordinateId,
                         std::optional<PresentationDynamicColumnMetadata> metadata, bool allowDescriptionToggle,
                         std::function<void(PresentationDynamicColumnMetadata)> onMetadataChanged,
                         PresentationSavePlayerBloc::LocateAsset locate = {});
  ~PresentationSavePlayer() override;

  const std::shared_ptr<PresentationSavePlayerBloc>& bloc() const { return bloc_; }
  PresentationSavePlayerContentWidget* content() const { return content_; }
  bool showsUnableToLoad() const { return get_visible_child_name() == "unable"; }

 private:
  void onState(const PresentationSavePlayerState& state);

  std::shared_ptr<PresentationSavePlayerBloc> bloc_;
  bool allowDescriptionToggle_;
  bool portuguese_;
  std::function<void(PresentationDynamicColumnMetadata)> onMetadataChanged_;
  platform::async::StreamSubscription subscription_;
  PresentationSavePlayerContentWidget* content_ = nullptr;
};

// What the presentation column builds for a document element and a cell's preview.
PresentationSavePlayerBuilder presentationSavePlayerBuilder(std::function<std::shared_ptr<MatchAnalysisServicePrivate>()> service);

}  // namespace veltra::match_analysis::presentation
