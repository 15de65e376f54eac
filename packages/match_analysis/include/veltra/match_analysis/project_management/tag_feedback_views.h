#pragma once
// The feedback of a fired tag on screen: the toast over the video (the tag's colour, its name, the time and how
// it was fired), fading in and out over 1800 ms on the frame clock.

#include <gtkmm/box.h>

#include <memory>
#include <optional>

#include "veltra/match_analysis/project_management/tags_toolbar_model.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/motion.h"

namespace Gtk {
class Label;
}

namespace veltra::match_analysis {

class MatchAnalysisLocalizations;

class TagFiredToast : public Gtk::Box {
 public:
  // Without a clock, the widget's own frame clock.
  TagFiredToast(std::shared_ptr<const MatchAnalysisLocalizations> texts,
                std::shared_ptr<platform::ui::FrameClock> clock = nullptr,
                platform::ui::MotionPreference motion = platform::ui::MotionPreference::system);
  ~TagFiredToast() override;

  // A new notice replaces the one shown and starts the timeline again.
  void showNotice(const TagFiredNotice& notice);
  const std::optional<TagFiredNotice>& notice() const { return notice_; }
  // The texts shown, for tests and assistive technology: name, time, source.
  std::string shownText() const;
  // The vertical offset of the slide now (0 once in place).
  double offset() const { return offset_; }

 private:
  void onFrame();
  void announce();
  std::shared_ptr<const MatchAnalysisLocalizations> texts_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  platform::ui::MotionPreference motion_;
  // Taken from the preference when a notice comes.
  bool reduceMotion_ = false;
  std::shared_ptr<platform::ui::AnimationController> timeline_;
  std::optional<TagFiredNotice> notice_;
  Gtk::Box* content_ = nullptr;
  double offset_ = 0;
  std::uint64_t listener_ = 0, statusListener_ = 0;
};

}  // namespace veltra::match_analysis
