#include "veltra/core/shared/widgets/tooltips.h"

#include <gtkmm/entry.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/regex/regex.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::core {

using platform::ui::connectHandler;

SmartPanelLayoutDelegate::Constraints SmartPanelLayoutDelegate::constraintsForChild() const {
  // An area smaller than twice the margin leaves no room: nothing below 0.
  return {std::max(0.0, std::min(maxWidth, areaWidth - 2 * margin)), std::max(0.0, areaHeight - 2 * margin)};
}

std::pair<double, double> SmartPanelLayoutDelegate::windowPosition(double cw, double ch) const {
  const double W = areaWidth, H = areaHeight, m = margin, g = gap;
  double x = anchorX;
  if (anchorX + cw > W - m) x = anchorX + anchorWidth - cw;
  if (x + cw > W - m) x = W - cw - m;
  if (x < m) x = m;

  double below = anchorY + anchorHeight + g;
  double above = anchorY - ch - g;
  bool fitsBelow = below + ch <= H - m;
  bool fitsAbove = above >= m;
  bool lowerHalf = anchorY > H / 2;
  double y;
  if (preferBelow) {
    y = fitsBelow ? below : fitsAbove ? above : lowerHalf ? above : below;
  } else {
    y = fitsAbove ? above : fitsBelow ? below : lowerHalf ? above : below;
  }
  if (y < m) y = m;
  if (y + ch > H - m) y = H - ch - m;
  return {x, y};
}

std::pair<double, double> SmartPanelLayoutDelegate::positionForChild(double cw, double ch) const {
  auto [x, y] = windowPosition(cw, ch);
  if (followAnchor) return {x - anchorX + areaWidth, y - anchorY + areaHeight};
  return {x, y};
}

OverflowTextTooltip::OverflowTextTooltip(const std::string& text, platform::ui::FontSpec style)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), text_(text), style_(std::move(style)) {
  clock_ = platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  // Drawn in the style it is measured in: otherwise the icon would tell of a cut the label does not show.
  PangoAttrList* attrs = pango_attr_list_new();
  if (!style_.family.empty()) pango_attr_list_insert(attrs, pango_attr_family_new(style_.family.c_str()));
  if (style_.sizePx > 0) {
    pango_attr_list_insert(attrs, pango_attr_size_new_absolute(static_cast<int>(style_.sizePx * PANGO_SCALE)));
  }
  pango_attr_list_insert(attrs, pango_attr_weight_new(static_cast<PangoWeight>(style_.weight)));
  if (style_.letterSpacingPx != 0) {
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(style_.letterSpacingPx * PANGO_SCALE)));
  }
  gtk_label_set_attributes(label_.gobj(), attrs);
  pango_attr_list_unref(attrs);
  label_.set_text(text_);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.set_lines(1);
  label_.set_xalign(0);
  label_.set_hexpand(true);
  pack_start(label_, true, true);
  auto* icon = Gtk::manage(new IconLabel(icons::info, style_.sizePx > 0 ? style_.sizePx : 24));
  icon->set_margin_start(8);
  icon->set_tooltip_text(text_);
  icon->set_no_show_all(true);
  icon_ = icon;
  pack_start(*icon_, false, false);
  // Measured after the frame that follows every new size.
  connectHandler(label_.signal_size_allocate(),
      [this](Gtk::Allocation&) {
        std::weak_ptr<bool> alive = alive_;
        clock_->addPostFrameCallback([this, alive] {
          if (alive.lock()) checkOverflow();
        });
      },
      true);
}

void OverflowTextTooltip::setText(const std::string& text) {
  text_ = text;
  label_.set_text(text);
  icon_->set_tooltip_text(text);
  queue_resize();
}

void OverflowTextTooltip::checkOverflow() {
  if (!label_.get_realized()) return;
  // The row's width is what the label got plus what the icon takes while shown.
  double rowWidth = label_.get_allocated_width();
  if (icon_->get_visible()) rowWidth += icon_->get_allocated_width() + 8;
  double textWidth = platform::ui::measureText(text_, style_).width;
  bool overflowing = textWidth > rowWidth;
  if (overflowing == overflowing_) return;
  overflowing_ = overflowing;
  icon_->set_visible(overflowing_);
}

TooltipPanel::TooltipPanel(std::string content, Gtk::Widget* icon, double maxWidth)
    : content_(std::move(content)), maxWidth_(maxWidth) {
  set_visible_window(false);
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  add(*icon);
  connectHandler(signal_enter_notify_event(), [this](GdkEventCrossing*) {
    cancelHide();
    showPanel();
    return false;
  });
  connectHandler(signal_leave_notify_event(), [this](GdkEventCrossing* e) {
    if (e->detail != GDK_NOTIFY_INFERIOR) scheduleHide();
    return false;
  });
  // A touch screen has no pointer resting on the icon: a long press stands for it.
  longPress_ = Gtk::GestureLongPress::create(*this);
  longPress_->set_touch_only(true);
  connectHandler(longPress_->signal_pressed(), [this](double, double) {
    cancelHide();
    showPanel();
  });
  longPress_->signal_end().connect([this](GdkEventSequence*) {
    if (isShown()) scheduleHide();
  });
}

TooltipPanel::~TooltipPanel() {
  *alive_ = false;
  if (host_ && hide_) host_->clock().removeTimeout(hide_);
  if (host_ && panel_) host_->removePanel(panel_);
}

void TooltipPanel::showPanel() {
  cancelHide();
  if (panel_) return;
  host_ = platform::ui::OverlayHost::of(*this);
  if (!host_) return;
  auto* box = Gtk::manage(new Gtk::EventBox());
  box->get_style_context()->add_class("tooltip-panel");
  box->add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  auto* text = Gtk::manage(new Gtk::Label());
  text->set_markup(content_);
  text->set_line_wrap(true);
  text->set_xalign(0);
  box->add(*text);
  connectHandler(box->signal_enter_notify_event(), [this](GdkEventCrossing*) {
    cancelHide();
    return false;
  });
  connectHandler(box->signal_leave_notify_event(), [this](GdkEventCrossing* e) {
    if (e->detail != GDK_NOTIFY_INFERIOR) scheduleHide();
    return false;
  });
  SmartPanelLayoutDelegate layout;
  int ax = 0, ay = 0;
  translate_coordinates(*host_, 0, 0, ax, ay);
  layout.anchorX = ax;
  layout.anchorY = ay;
  layout.anchorWidth = get_allocated_width();
  layout.anchorHeight = get_allocated_height();
  layout.areaWidth = host_->get_allocated_width();
  layout.areaHeight = host_->get_allocated_height();
  layout.gap = 4;
  layout.margin = 8;
  layout.maxWidth = maxWidth_;
  auto limits = layout.constraintsForChild();
  box->show_all();
  int minW = 0, natW = 0, minH = 0, natH = 0;
  box->get_preferred_width(minW, natW);
  double width = std::min<double>(natW, limits.maxWidth);
  box->get_preferred_height_for_width(static_cast<int>(width), minH, natH);
  double height = std::min<double>(natH, limits.maxHeight);
  box->set_size_request(static_cast<int>(width), -1);
  auto [x, y] = layout.windowPosition(width, height);
  panelWidget_ = box;
  panel_ = host_->showPanel(box, {x, y, width, height});
  // Panels let input through by default; this one reacts to the pointer itself.
  host_->set_overlay_pass_through(*box, false);
}

void TooltipPanel::scheduleHide() {
  cancelHide();
  if (!host_) return;
  std::weak_ptr<bool> alive = alive_;
  hide_ = host_->clock().addTimeout(kHideDelayMs, [this, alive] {
    if (!alive.lock()) return;
    hide_ = 0;
    hidePanel();
  });
}

void TooltipPanel::cancelHide() {
  if (host_ && hide_) host_->clock().removeTimeout(hide_);
  hide_ = 0;
}

void TooltipPanel::hidePanel() {
  if (host_ && panel_) host_->removePanel(panel_);
  panel_ = 0;
  panelWidget_ = nullptr;
}

ControllerValuesNotifier::ControllerValuesNotifier(std::vector<std::shared_ptr<TextController>> controllers)
    : controllers_(std::move(controllers)) {
  for (auto& c : controllers_) {
    ids_.push_back(c->addListener([this] {
      value_ = !value_;
      auto listeners = listeners_;
      for (auto& [id, listener] : listeners) listener();
    }));
  }
}

ControllerValuesNotifier::~ControllerValuesNotifier() {
  for (std::size_t i = 0; i < controllers_.size(); ++i) controllers_[i]->removeListener(ids_[i]);
}

std::uint64_t ControllerValuesNotifier::addListener(std::function<void()> listener) {
  listeners_.emplace_back(next_, std::move(listener));
  return next_++;
}

void ControllerValuesNotifier::removeListener(std::uint64_t id) {
  std::erase_if(listeners_, [&](auto& e) { return e.first == id; });
}

namespace FilteringTextInputFormatterExtension {
namespace {
InputFormatter patternFormatter(const char* pattern) {
  return [re = platform::regex::Regex(pattern)](const std::string& oldValue, const std::string& newValue) {
    if (newValue.empty() || re.matches(newValue)) return newValue;
    return oldValue;
  };
}
}  // namespace

const InputFormatter& digitsOnly() {
  static const InputFormatter formatter = patternFormatter("-?[0-9]*");
  return formatter;
}

const InputFormatter& decimalDigitsOnly() {
  static const InputFormatter formatter = patternFormatter("-?[0-9]*\\.?[0-9]*");
  return formatter;
}
}  // namespace FilteringTextInputFormatterExtension

void applyInputFormatter(Gtk::Entry& entry, InputFormatter formatter) {
  auto last = std::make_shared<std::string>(entry.get_text());
  auto guard = std::make_shared<bool>(false);
  Gtk::Entry* e = &entry;
  connectHandler(entry.signal_changed(), [e, last, guard, formatter] {
    if (*guard) return;
    std::string proposed = e->get_text();
    std::string accepted = formatter(*last, proposed);
    if (accepted != proposed) {
      int position = e->get_position();
      *guard = true;
      e->set_text(accepted);
      *guard = false;
      e->set_position(std::min<int>(position, static_cast<int>(accepted.size())));
    }
    *last = accepted;
  });
}

}  // namespace veltra::core
