#include "veltra/core/shared/widgets/buttons.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/rounded_rect.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widget_parts.h"

namespace veltra::core {

using platform::ui::connectHandler;

namespace {

// The icon is 18 at the normal text size and follows the user's text scale, as the label does.
Gtk::Box* iconAndLabel(const IconData& icon, const std::string& text, Gtk::Label** labelOut = nullptr) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  box->set_halign(Gtk::ALIGN_CENTER);
  box->pack_start(*Gtk::manage(new IconLabel(icon, 18 * widget_parts::textScale(*box))), false, false);
  auto* label = Gtk::manage(new Gtk::Label(text));
  box->pack_start(*label, false, false);
  if (labelOut) *labelOut = label;
  return box;
}

void connectPress(Gtk::Button& button, const PressedCallback& onPressed) {
  button.set_sensitive(static_cast<bool>(onPressed));
  if (onPressed) button.signal_clicked().connect(onPressed);
}

}  // namespace

PrimaryButton::PrimaryButton(const std::string& label, PressedCallback onPressed, bool isLoading)
    : onPressed_(std::move(onPressed)), loading_(isLoading) {
  get_style_context()->add_class("primary-button");
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  box->set_halign(Gtk::ALIGN_CENTER);
  label_ = Gtk::manage(new Gtk::Label(label));
  spinner_ = Gtk::manage(new Gtk::Spinner());
  spinner_->set_size_request(20, 20);
  spinner_->set_no_show_all(true);
  label_->set_no_show_all(true);
  box->pack_start(*label_, false, false);
  box->pack_start(*spinner_, false, false);
  add(*box);
  connectHandler(signal_clicked(), [this] {
    if (onPressed_ && !loading_) onPressed_();
  });
  refresh();
}

void PrimaryButton::setOnPressed(PressedCallback onPressed) {
  onPressed_ = std::move(onPressed);
  refresh();
}

void PrimaryButton::setLoading(bool loading) {
  loading_ = loading;
  refresh();
}

void PrimaryButton::refresh() {
  set_sensitive(!loading_ && static_cast<bool>(onPressed_));
  label_->set_visible(!loading_);
  spinner_->set_visible(loading_);
  if (loading_) {
    spinner_->start();
  } else {
    spinner_->stop();
  }
}

PrimaryIconButton::PrimaryIconButton(const std::string& label, const IconData& icon, PressedCallback onPressed) {
  get_style_context()->add_class("primary-button");
  add(*iconAndLabel(icon, label));
  connectPress(*this, onPressed);
}

SecondaryButton::SecondaryButton(const std::string& label, PressedCallback onPressed) : Gtk::Button(label) {
  get_style_context()->add_class("secondary-button");
  connectPress(*this, onPressed);
}

SecondaryIconButton::SecondaryIconButton(const std::string& label, PressedCallback onPressed, const IconData& icon) {
  get_style_context()->add_class("secondary-button");
  get_style_context()->add_class("with-icon");
  Gtk::Label* text = nullptr;
  auto* box = iconAndLabel(icon, label, &text);
  auto* glyph = dynamic_cast<IconLabel*>(box->get_children().front());
  if (glyph) glyph->setColor(mainTheme().colorScheme.primary);
  add(*box);
  connectPress(*this, onPressed);
}

SegmentedButtonView::SegmentedButtonView(std::vector<std::string> labels, std::vector<std::string> keys, int selected,
                                         std::function<void(int)> onSelected,
                                         std::shared_ptr<platform::ui::FrameClock> clock)
    : onSelected_(std::move(onSelected)), selected_(selected), clock_(std::move(clock)) {
  if (!clock_) clock_ = platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  get_style_context()->add_class("segmented-track");
  set_halign(Gtk::ALIGN_START);
  add(pill_);
  row_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  // The track's inner margin: the row lies inside it, the pill runs from its top to its bottom.
  row_->property_margin() = kTrackMargin;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto* b = Gtk::manage(new Gtk::Button(labels[i]));
    b->get_style_context()->add_class("segment");
    // Outside the tap area, which the pill covers exactly (a style margin would lie inside the allocation).
    b->set_margin_start(2);
    b->set_margin_end(2);
    if (i < keys.size()) b->set_name(keys[i]);
    int index = static_cast<int>(i);
    connectHandler(b->signal_clicked(), [this, index] {
      if (onSelected_) onSelected_(index);
    });
    buttons_.push_back(b);
    row_->pack_start(*b, false, false);
  }
  add_overlay(*row_);
  set_overlay_pass_through(*row_, false);
  motion_ = platform::ui::AnimationController::create(clock_, 250, platform::ui::curves::easeInOut);
  motion_->addListener([this](double) { pill_.queue_draw(); });
  // The track is drawn here with the pill: an overlay paints no background of its own.
  connectHandler(pill_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) {
    const double trackWidth = pill_.get_allocated_width();
    const double trackHeight = pill_.get_allocated_height();
    if (trackWidth <= 0 || trackHeight <= 0) return true;
    auto fill = [&](Color c) {
      cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
      cr->fill();
    };
    const ColorScheme& scheme = mainTheme().colorScheme;
    platform::ui::roundedRectPath(cr->cobj(), 0, 0, trackWidth, trackHeight, std::min(40.0, trackHeight / 2));
    fill(scheme.surfaceContainerLowest);
    double w = pillWidth();
    double h = trackHeight - 2 * kTrackMargin;
    if (w <= 0 || h <= 0) return true;
    platform::ui::roundedRectPath(cr->cobj(), pillLeft(), kTrackMargin, w, h, std::min(40.0, h / 2));
    fill(scheme.secondaryContainer);
    return true;
  });
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (static_cast<int>(i) == selected_) buttons_[i]->get_style_context()->add_class("selected");
  }
  // Placed after the first frame in which it shows, and after every frame that follows a new layout.
  connectHandler(signal_map(), [this] { schedulePosition(); }, true);
  connectHandler(row_->signal_size_allocate(), [this](Gtk::Allocation&) { schedulePosition(); }, true);
}

void SegmentedButtonView::get_preferred_width_vfunc(int& minimum, int& natural) const {
  row_->get_preferred_width(minimum, natural);
}

void SegmentedButtonView::get_preferred_height_vfunc(int& minimum, int& natural) const {
  row_->get_preferred_height(minimum, natural);
}

double SegmentedButtonView::pillLeft() const { return platform::ui::lerp(fromLeft_, toLeft_, motion_->value()); }
double SegmentedButtonView::pillWidth() const { return platform::ui::lerp(fromWidth_, toWidth_, motion_->value()); }

void SegmentedButtonView::setSelected(int index) {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    auto style = buttons_[i]->get_style_context();
    if (static_cast<int>(i) == index) {
      style->add_class("selected");
    } else {
      style->remove_class("selected");
    }
  }
  selected_ = index;
  schedulePosition();
}

void SegmentedButtonView::setLabels(const std::vector<std::string>& labels) {
  for (std::size_t i = 0; i < labels.size() && i < buttons_.size(); ++i) buttons_[i]->set_label(labels[i]);
  schedulePosition();
}

void SegmentedButtonView::schedulePosition() {
  std::weak_ptr<bool> alive = alive_;
  clock_->addPostFrameCallback([this, alive] {
    if (alive.lock()) updatePosition();
  });
}

void SegmentedButtonView::updatePosition() {
  if (!get_mapped() || selected_ < 0 || selected_ >= static_cast<int>(buttons_.size())) return;
  Gtk::Button* target = buttons_[static_cast<std::size_t>(selected_)];
  int w = target->get_allocated_width();
  if (w <= 1) return;
  int x = 0, y = 0;
  if (!target->translate_coordinates(pill_, 0, 0, x, y)) return;
  if (x == toLeft_ && w == toWidth_) return;
  fromLeft_ = pillLeft();
  fromWidth_ = pillWidth();
  toLeft_ = x;
  toWidth_ = w;
  motion_->setProgress(0);
  motion_->forward();
}

}  // namespace veltra::core
