#include "annotate_video_cut/widgets/annotations_toolbar/cut_summary_view.h"

#include <cstdio>

#include "annotate_video_cut/widgets/annotations_toolbar/toolbar_buttons.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::annotate {

namespace {

constexpr std::uint32_t kBackGlyph = 0xE5C4;

std::string px(double size) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2fpx", size);
  return buffer;
}

}  // namespace

CutSummaryView::CutSummaryView(TimelineScene& scene, TimelineTheme theme, const ToolbarTexts& texts,
                               std::function<void()> exitGroup)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), scene_(scene), theme_(std::move(theme)), texts_(texts),
      exitGroup_(std::move(exitGroup)) {
  set_name("cut_summary");
  set_margin_end(4);
  // The back button: 22 by 22, a 14 px glyph.
  auto* arrow = Gtk::make_managed<core::IconLabel>(kBackGlyph, 14, core::Color(theme_.textPrimary));
  back_.add(*arrow);
  arrow->show();
  back_.set_tooltip_text(texts_.exitGroup);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.set_valign(Gtk::ALIGN_CENTER);
  back_.set_size_request(22, 22);
  back_.set_no_show_all(true);
  setToolbarCss(back_, "button, button:hover, button:active { background-image: none; background-color: "
                       "transparent; border: none; box-shadow: none; min-width: 22px; min-height: 22px; padding: 0; "
                       "border-radius: 11px; } button:hover { background-color: rgba(128,128,128,0.25); }");
  connectHandler(back_.signal_clicked(), [this] {
    if (exitGroup_) exitGroup_();
  });
  pack_start(back_, false, false);
  for (auto* l : {&title_, &detail_}) {
    l->set_xalign(0);
    l->set_ellipsize(Pango::ELLIPSIZE_END);
    l->set_lines(1);
    lines_.pack_start(*l, false, false);
  }
  lines_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(lines_, true, true);
  const auto& m = theme_.metrics;
  setToolbarCss(detail_, "label { color: " + toolbarCssColour(core::Color(theme_.textSecondary)) +
                             "; font-size: " + px(m.rulerFontSize - 0.5) + "; }");
  show_all_children();
  setShowingGroup(false);
  listener_ = scene_.addListener([this] { refresh(); });
}

CutSummaryView::~CutSummaryView() { scene_.removeListener(listener_); }

void CutSummaryView::setShowingGroup(bool showing) {
  showingGroup_ = showing;
  back_.set_visible(showing);
  set_margin_start(showing ? 0 : 8);
  refresh();
}

void CutSummaryView::refresh() {
  auto lines = cutSummaryLines(scene_.timeline(), texts_);
  title_.set_text(lines.title);
  detail_.set_text(lines.detail);
  bool trimming = scene_.trimDrag().has_value();
  Argb colour = trimming ? theme_.trimText : theme_.textPrimary;
  if (colour != titleColour_) {
    titleColour_ = colour;
    setToolbarCss(title_, "label { color: " + toolbarCssColour(core::Color(colour)) +
                              "; font-weight: 700; font-size: " + px(theme_.metrics.barLabelFontSize) + "; }");
  }
}

}  // namespace veltra::match_analysis::annotate
