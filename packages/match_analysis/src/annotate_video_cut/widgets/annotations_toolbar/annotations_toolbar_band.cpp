#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_band.h"

#include "annotate_video_cut/widgets/annotations_toolbar/toolbar_buttons.h"

namespace veltra::match_analysis::annotate {

AnnotationsToolbarBand::AnnotationsToolbarBand(std::shared_ptr<AnnotationsToolbarViewController> controller,
                                               Gtk::Widget& timeline,
                                               const std::shared_ptr<game::AnalysisGame>& game,
                                               const core::ColorScheme& scheme, const ToolbarTexts& texts,
                                               std::shared_ptr<const MatchAnalysisLocalizations> localizations)
    : controller_(std::move(controller)), configurations_(game, scheme, texts, std::move(localizations)) {
  set_name("annotations_toolbar_band");
  setToolbarCss(*this, "stack#annotations_toolbar_band { background-color: " + toolbarCssColour(scheme.surface) +
                           "; }");
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(kFadeMs);
  set_homogeneous(false);
  set_vhomogeneous(false);
  add(timeline, "timeline");
  add(configurations_, "editor");
  configurations_.set_valign(Gtk::ALIGN_START);
  show_all_children();
  follow();
  listener_ = controller_->addListener([this] { follow(); });
}

AnnotationsToolbarBand::~AnnotationsToolbarBand() { controller_->removeListener(listener_); }

void AnnotationsToolbarBand::follow() {
  bool editor = controller_->value() == AnnotationToolbarViewType::editor;
  // Shown again, the toolbar reads the selection anew.
  if (editor) configurations_.initialise();
  set_visible_child(editor ? "editor" : "timeline");
}

}  // namespace veltra::match_analysis::annotate
