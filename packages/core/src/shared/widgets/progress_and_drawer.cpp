#include "veltra/core/shared/widgets/progress_and_drawer.h"

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <numbers>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widget_parts.h"

namespace veltra::core {

using platform::ui::connectHandler;

CircularProgressIndicatorWidget::CircularProgressIndicatorWidget(int current, int total,
                                                                 std::shared_ptr<platform::ui::FrameClock> clock)
    : current_(current), total_(std::max(1, total)), clock_(std::move(clock)) {
  widget_parts::addClass(*this, "step-progress-ring");
  set_size_request(kSize, kSize);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  if (!clock_) clock_ = platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  motion_ = platform::ui::AnimationController::create(clock_, kDurationMs, platform::ui::curves::linear);
  motion_->addListener([this](double) { queue_draw(); });
  animateTo(static_cast<double>(current_) / total_);
}

void CircularProgressIndicatorWidget::animateTo(double target) {
  from_ = value();
  to_ = target;
  motion_->setProgress(0);
  motion_->forward();
}

void CircularProgressIndicatorWidget::setSteps(int current, int total) {
  total = std::max(1, total);
  const bool moved = current != current_;
  current_ = current;
  total_ = total;
  if (moved) animateTo(static_cast<double>(current_) / total_);
  queue_draw();
}

double CircularProgressIndicatorWidget::value() const {
  return platform::ui::lerp(from_, to_, motion_ ? motion_->value() : 0);
}

std::string CircularProgressIndicatorWidget::text() const {
  return std::to_string(current_) + "/" + std::to_string(total_);
}

bool CircularProgressIndicatorWidget::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const ColorScheme& scheme = mainTheme().colorScheme;
  const double w = get_allocated_width(), h = get_allocated_height();
  const double cx = w / 2, cy = h / 2;
  // The ring's bounds are the box less its margin; the stroke lies outside them.
  const double radius = (std::min(w, h) - 2 * kMargin) / 2 + kStroke / 2;
  auto source = [&](Color c) { cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0); };
  cr->set_line_width(kStroke);
  source(scheme.outlineVariant);
  cr->arc(cx, cy, radius, 0, 2 * std::numbers::pi);
  cr->stroke();
  const double v = std::clamp(value(), 0.0, 1.0);
  if (v > 0) {
    source(kProgressColor);
    cr->arc(cx, cy, radius, -std::numbers::pi / 2, -std::numbers::pi / 2 + v * 2 * std::numbers::pi);
    cr->stroke();
  }
  const TextStyle& style = mainTheme().textTheme.headlineSmall;
  PangoLayout* layout = pango_cairo_create_layout(cr->cobj());
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, style.fontFamily.c_str());
  pango_font_description_set_absolute_size(desc, style.fontSize * PANGO_SCALE);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(style.fontWeight));
  pango_layout_set_font_description(layout, desc);
  const std::string label = text();
  pango_layout_set_text(layout, label.c_str(), -1);
  int lw = 0, lh = 0;
  pango_layout_get_pixel_size(layout, &lw, &lh);
  source(scheme.onSurface);
  cr->move_to(cx - lw / 2.0, cy - lh / 2.0);
  pango_cairo_show_layout(cr->cobj(), layout);
  pango_font_description_free(desc);
  g_object_unref(layout);
  return true;
}

StackWithDrawer::StackWithDrawer(Gtk::Widget* content, std::function<Gtk::Widget*()> drawerBuilder, bool show,
                                 Options options)
    : drawerBuilder_(std::move(drawerBuilder)), options_(std::move(options)), input_(show), show_(show) {
  widget_parts::addClass(*this, "stack-with-drawer");
  if (content) add(*content);
  scrim_ = Gtk::manage(new Gtk::EventBox());
  scrim_->set_visible_window(true);
  platform::ui::setBackgroundColor(*scrim_, 0x33000000);
  scrim_->add_events(Gdk::BUTTON_PRESS_MASK);
  scrim_->set_no_show_all(true);
  // The scrim keeps every press from the content below; only some close the drawer.
  connectHandler(scrim_->signal_button_press_event(), [this](GdkEventButton*) {
    if (show_ && options_.isDismissible && options_.isDismissible(*this)) {
      show_ = false;
      refresh();
      if (options_.onShowChanged) options_.onShowChanged(false);
    }
    return true;
  });
  add_overlay(*scrim_);
  drawer_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  widget_parts::addClass(*drawer_, "drawer");
  drawer_->set_halign(Gtk::ALIGN_START);
  drawer_->set_valign(Gtk::ALIGN_FILL);
  drawer_->set_size_request(options_.drawerWidth, -1);
  platform::ui::setBackgroundColor(*drawer_, options_.drawerColor.value);
  drawer_->set_no_show_all(true);
  add_overlay(*drawer_);
  refresh();
}

void StackWithDrawer::setShow(bool show) {
  if (show == input_) return;
  input_ = show;
  show_ = show;
  refresh();
}

Gtk::Widget* StackWithDrawer::drawer() const { return show_ ? drawer_ : nullptr; }

void StackWithDrawer::refresh() {
  for (Gtk::Widget* child : drawer_->get_children()) drawer_->remove(*child);
  if (show_ && drawerBuilder_) {
    if (Gtk::Widget* content = drawerBuilder_()) {
      drawer_->pack_start(*content, true, true);
      content->show_all();
    }
  }
  scrim_->set_visible(show_);
  drawer_->set_visible(show_);
}

}  // namespace veltra::core
