#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/match_analysis/project_management/tag_feedback_views.h"
#include "veltra/match_analysis/project_management/tag_shortcut_keycap.h"

#include <glibmm/markup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <cmath>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/project_management/tag_colors.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/platform/ui/rounded_rect.h"

namespace veltra::match_analysis {

namespace {

std::string toastCss(std::uint32_t argb) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "rgba(%u, %u, %u, %.3f)", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                ((argb >> 24) & 0xFF) / 255.0);
  return buffer;
}

Gtk::Label* toastText(const std::string& value, std::uint32_t colour, int size, int weight) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup("<span size='" + std::to_string(size * 1024) + "' weight='" + std::to_string(weight) +
                    "' foreground='" + core::cssHex(colour) + "'>" + Glib::Markup::escape_text(value) + "</span>");
  return label;
}

}  // namespace

TagFiredToast::TagFiredToast(std::shared_ptr<const MatchAnalysisLocalizations> texts,
                             std::shared_ptr<platform::ui::FrameClock> clock, platform::ui::MotionPreference motion)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      texts_(std::move(texts)),
      clock_(std::move(clock)),
      motion_(motion) {
  set_name("tag_fired_toast");
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  set_margin_start(16);
  set_margin_top(16);
  set_no_show_all(true);
  if (!clock_) clock_ = platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  timeline_ = platform::ui::AnimationController::create(clock_, kToastMs);
  listener_ = timeline_->addListener([this](double) { onFrame(); });
  statusListener_ = timeline_->addStatusListener([this](platform::ui::AnimationStatus status) {
    // Done: nothing shown, no space taken.
    if (status != platform::ui::AnimationStatus::completed) return;
    notice_.reset();
    hide();
  });
}

TagFiredToast::~TagFiredToast() {
  timeline_->removeListener(listener_);
  timeline_->removeListener(statusListener_);
  timeline_->stop();
}

void TagFiredToast::showNotice(const TagFiredNotice& notice) {
  const TagShortcutTheme theme;
  const auto& t = texts_->workspaceKeys();
  notice_ = notice;
  reduceMotion_ = platform::ui::reducesMotion(motion_);
  if (content_) delete content_;
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  content_->set_name("tag_fired_toast_content");
  core::addWidgetCss(*content_, "box { background-color: " + toastCss(theme.toastBackground) +
                                    "; border-radius: 8px; padding: 10px 16px 10px 10px; }");
  auto* bar = Gtk::make_managed<Gtk::DrawingArea>();
  bar->set_size_request(6, 22);
  bar->set_valign(Gtk::ALIGN_CENTER);
  std::uint32_t colour = notice.color.toArgb();
  connectHandler(bar->signal_draw(), [bar, colour](const Cairo::RefPtr<Cairo::Context>& cr) {
    double w = bar->get_allocated_width(), h = bar->get_allocated_height(), r = 3;
    cr->set_source_rgba(((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0, 1.0);
    platform::ui::roundedRectPath(cr->cobj(), 0, 0, w, h, r);
    cr->fill();
    return true;
  });
  content_->pack_start(*bar, false, false);
  content_->pack_start(*toastText(notice.tagName, theme.lightForeground, 15, 500), false, false);
  content_->pack_start(*toastText(t.recorded + toMmss(notice.position), theme.toastSecondary, 15, 500), false, false);
  // How it was fired: a keycap with the digit, the recording, or a tap.
  auto* source = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  source->set_name("tag_fired_toast_source");
  core::Color secondary(theme.toastSecondary);
  if (notice.source == TagTriggerSource::shortcut && notice.shortcutNumber) {
    source->pack_start(*Gtk::make_managed<core::IconLabel>(0xE312, 16, secondary), false, false);  // keyboard
    auto keycap = TagColors::from(withOpacity(theme.toastBackground, 1.0), theme).keycap;
    auto* cap = Gtk::make_managed<TagShortcutKeycap>(std::to_string(*notice.shortcutNumber), keycap);
    // Announced, not a tooltip: nothing pops up over the video.
    atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(cap->gobj())),
                        (t.shortcutLabel + std::to_string(*notice.shortcutNumber)).c_str());
    source->pack_start(*cap, false, false);
  } else if (notice.source == TagTriggerSource::recording) {
    source->pack_start(*Gtk::make_managed<core::IconLabel>(0xE061, 16, secondary), false, false);  // record dot
    source->pack_start(*toastText(t.recordingSource, theme.toastSecondary, 13, 400), false, false);
  } else {
    source->pack_start(*Gtk::make_managed<core::IconLabel>(0xE913, 16, secondary), false, false);  // touch
    source->pack_start(*toastText(t.tapSource, theme.toastSecondary, 13, 400), false, false);
  }
  content_->pack_start(*source, false, false);
  pack_start(*content_, false, false);
  content_->show_all();
  announce();
  show();
  timeline_->stop();
  timeline_->setProgress(0);
  onFrame();
  timeline_->forward();
}

void TagFiredToast::announce() {
  // Screen readers speak a notification as it comes into view: GTK 3's form of a live region. The toolkit tells
  // of a toast coming into view; one that replaces a notice still shown is told as coming into view again.
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(gobj()));
  if (!accessible) return;
  atk_object_set_role(accessible, ATK_ROLE_NOTIFICATION);
  atk_object_set_name(accessible, shownText().c_str());
  if (!get_mapped()) return;
  atk_object_notify_state_change(accessible, ATK_STATE_SHOWING, FALSE);
  atk_object_notify_state_change(accessible, ATK_STATE_SHOWING, TRUE);
}

void TagFiredToast::onFrame() {
  auto frame = toastAt(timeline_->progress() * kToastMs, reduceMotion_);
  set_opacity(frame.opacity);
  offset_ = frame.offset;
  set_margin_top(16 + static_cast<int>(std::lround(frame.offset)));
}

std::string TagFiredToast::shownText() const {
  if (!notice_) return "";
  const auto& t = texts_->workspaceKeys();
  std::string source;
  if (notice_->source == TagTriggerSource::shortcut && notice_->shortcutNumber) {
    source = t.shortcutLabel + std::to_string(*notice_->shortcutNumber);
  } else if (notice_->source == TagTriggerSource::recording) {
    source = t.recordingSource;
  } else {
    source = t.tapSource;
  }
  return notice_->tagName + " " + t.recorded + toMmss(notice_->position) + " " + source;
}

}  // namespace veltra::match_analysis
