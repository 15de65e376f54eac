#pragma once
// The band above the video stage: the timeline, or the configurations toolbar in the editor view, cross-faded
// when the view controller's value changes.

#include <gtkmm/stack.h>

#include <memory>

#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_view_controller.h"
#include "annotate_video_cut/widgets/annotations_toolbar/configurations_toolbar.h"

namespace veltra::match_analysis::annotate {

class AnnotationsToolbarBand : public Gtk::Stack {
 public:
  static constexpr int kFadeMs = 150;

  // `timeline` is the owner's timeline view (its panel), shown in the timeline view.
  AnnotationsToolbarBand(std::shared_ptr<AnnotationsToolbarViewController> controller, Gtk::Widget& timeline,
                         const std::shared_ptr<game::AnalysisGame>& game, const core::ColorScheme& scheme,
                         const ToolbarTexts& texts,
                         std::shared_ptr<const MatchAnalysisLocalizations> localizations);
  ~AnnotationsToolbarBand() override;

  ConfigurationsToolbar& configurations() { return configurations_; }
  bool showsTimeline() const { return get_visible_child_name() == "timeline"; }

 private:
  void follow();

  std::shared_ptr<AnnotationsToolbarViewController> controller_;
  AnnotationsToolbarViewController::ListenerId listener_ = 0;
  ConfigurationsToolbar configurations_;
};

}  // namespace veltra::match_analysis::annotate
