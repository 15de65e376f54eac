#include "veltra/core/shared/widgets/search_fields.h"

#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::core {

using platform::ui::connectHandler;

namespace {

constexpr std::uint32_t kCancelIcon = 0xE888;  // a cross in a circle

}  // namespace

double searchBarWidth(double offered, std::optional<double> maxWidth, std::optional<double> width) {
  double w = width ? *width : std::min(offered, maxWidth.value_or(kSearchBarMaxWidth));
  return std::clamp(w, 0.0, kSearchBarMaxWidth);
}

SearchBarWidget::SearchBarWidget(std::shared_ptr<TextController> controller, const LoadedLocalizations& texts,
                                 std::optional<double> maxWidth, std::optional<double> width)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), maxWidth_(maxWidth), width_(width), bar_(Gtk::ORIENTATION_HORIZONTAL, 8) {
  bar_.get_style_context()->add_class("search-bar");
  bar_.pack_start(*Gtk::manage(new IconLabel(icons::search, 24)), false, false);
  entry_.set_placeholder_text(l10n(texts).search());
  entry_.set_has_frame(false);
  entry_.set_hexpand(true);
  bar_.pack_start(entry_, true, true);
  clear_.get_style_context()->add_class("icon-button");
  clear_.add(*Gtk::manage(new IconLabel(icons::close, 20)));
  clear_.set_no_show_all(true);
  connectHandler(clear_.signal_clicked(), [this] { controller_->setText(""); });
  bar_.pack_start(clear_, false, false);
  // Placed at the right end by the widget's own allocation (an end alignment would shrink it to its natural width).
  bar_.set_halign(Gtk::ALIGN_FILL);
  pack_start(bar_, true, true);
  connectHandler(entry_.signal_changed(), [this] {
    if (!syncing_) controller_->setText(entry_.get_text());
  });
  controller_ = std::move(controller);
  attach();
}

SearchBarWidget::~SearchBarWidget() {
  if (controller_) controller_->removeListener(listener_);
}

void SearchBarWidget::setController(std::shared_ptr<TextController> controller) {
  if (controller == controller_) return;
  controller_->removeListener(listener_);
  controller_ = std::move(controller);
  attach();
}

void SearchBarWidget::attach() {
  auto sync = [this] {
    if (entry_.get_text() != controller_->text()) {
      syncing_ = true;
      entry_.set_text(controller_->text());
      syncing_ = false;
    }
    clear_.set_visible(!controller_->text().empty());
  };
  listener_ = controller_->addListener(sync);
  sync();
}

Gtk::SizeRequestMode SearchBarWidget::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_CONSTANT_SIZE; }

void SearchBarWidget::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = std::max(natural, static_cast<int>(searchBarWidth(kSearchBarMaxWidth, maxWidth_, width_)));
}

void SearchBarWidget::on_size_allocate(Gtk::Allocation& allocation) {
  // The bar gets its width in this same pass, at the right end of the box.
  Gtk::Box::on_size_allocate(allocation);
  int minimum = 0, natural = 0;
  bar_.get_preferred_width(minimum, natural);
  int w = static_cast<int>(std::lround(searchBarWidth(allocation.get_width(), maxWidth_, width_)));
  w = std::min(std::max(w, minimum), std::max(minimum, allocation.get_width()));
  Gtk::Allocation bar(allocation.get_x() + allocation.get_width() - w, allocation.get_y(), w, allocation.get_height());
  bar_.size_allocate(bar);
}

SearchWidget::SearchWidget(SearchWidgetStyle style, std::function<void(const std::string&)> onChanged,
                           bool showClearButton, const LoadedLocalizations& texts,
                           std::vector<InputFormatter> inputFormatters, std::shared_ptr<platform::ui::FrameClock> clock)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4),
      style_(style),
      onChanged_(std::move(onChanged)),
      showClearButton_(showClearButton),
      clock_(std::move(clock)) {
  if (!clock_) clock_ = platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  widen_ = platform::ui::AnimationController::create(clock_, 300, platform::ui::curves::fastOutSlowIn);
  widen_->addListener([this](double) { set_size_request(static_cast<int>(std::lround(collapsedWidth())), 35); });
  get_style_context()->add_class("search-field");
  icon_ = Gtk::manage(new IconLabel(icons::search, 20));
  pack_start(*icon_, false, false);
  // The hint is drawn here, not as the entry's placeholder: the toolkit paints that in a fixed grey, in the
  // entry's own font, and only while the entry has no focus.
  hint_ = l10n(texts).search();
  connectHandler(entry_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) { return drawHint(cr); }, true);
  entry_.set_has_frame(false);
  entry_.set_hexpand(true);
  pack_start(entry_, true, true);
  clear_.get_style_context()->add_class("icon-button");
  clear_.set_no_show_all(true);
  pack_start(clear_, false, false);
  connectHandler(clear_.signal_clicked(), [this] { clear(); });
  for (auto& formatter : inputFormatters) applyInputFormatter(entry_, formatter);
  connectHandler(entry_.signal_changed(), [this] {
    refresh();
    if (!clearing_ && onChanged_) onChanged_(entry_.get_text());
  });
  connectHandler(entry_.signal_button_press_event(),
      [this](GdkEventButton*) {
        if (style_ == SearchWidgetStyle::collapsed && !opened_) {
          opened_ = true;
          widen_->forward();
        }
        return false;
      },
      false);
  connectHandler(entry_.signal_focus_out_event(), [this](GdkEventFocus*) {
    if (entry_.get_text().empty() && opened_) {
      opened_ = false;
      widen_->reverse();
    }
    return false;
  });
  setStyle(style);
}

bool SearchWidget::drawHint(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!entry_.get_text().empty() || hint_.empty()) return false;
  GdkRectangle area{};
  gtk_entry_get_text_area(entry_.gobj(), &area);
  if (area.width <= 0 || area.height <= 0) return false;
  const TextStyle& style = mainTheme().textTheme.bodyLarge;
  auto layout = entry_.create_pango_layout(hint_);
  Pango::FontDescription font;
  font.set_family(style.fontFamily);
  font.set_absolute_size(style.fontSize * PANGO_SCALE);
  font.set_weight(static_cast<Pango::Weight>(style.fontWeight));
  layout->set_font_description(font);
  Pango::AttrList attributes;
  auto spacing = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(style.letterSpacing * PANGO_SCALE));
  attributes.insert(spacing);
  layout->set_attributes(attributes);
  int width = 0, height = 0;
  layout->get_pixel_size(width, height);
  // In the icon's colour: the on-surface-variant of the theme the field lies in.
  const Gdk::RGBA colour = icon_->get_style_context()->get_color(icon_->get_style_context()->get_state());
  cr->save();
  cr->rectangle(area.x, area.y, area.width, area.height);
  cr->clip();
  cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());
  cr->move_to(area.x, area.y + (area.height - height) / 2.0);
  layout->show_in_cairo_context(cr);
  cr->restore();
  return false;
}

double SearchWidget::collapsedWidth() const { return platform::ui::lerp(40, 200, widen_->value()); }

void SearchWidget::setStyle(SearchWidgetStyle style) {
  style_ = style;
  auto ctx = get_style_context();
  for (const char* c : {"collapsed", "outlined", "filled"}) ctx->remove_class(c);
  ctx->add_class(style == SearchWidgetStyle::collapsed ? "collapsed"
                 : style == SearchWidgetStyle::outlined ? "outlined"
                                                        : "filled");
  clear_.remove();
  clear_.add(*Gtk::manage(new IconLabel(style == SearchWidgetStyle::filled ? icons::close : kCancelIcon, 20)));
  if (style == SearchWidgetStyle::collapsed) {
    // Only as wide as its animation says: the entry asks for no width of its own (40 holds the icon and the
    // cursor), and the field does not stretch.
    entry_.set_width_chars(0);
    set_spacing(0);
    set_halign(Gtk::ALIGN_START);
    set_size_request(static_cast<int>(std::lround(collapsedWidth())), 35);
  } else {
    entry_.set_width_chars(-1);
    set_spacing(4);
    set_halign(Gtk::ALIGN_FILL);
    set_size_request(-1, -1);
  }
  refresh();
}

void SearchWidget::refresh() { clear_.set_visible(showClearButton_ && !entry_.get_text().empty()); }

void SearchWidget::clear() {
  clearing_ = true;
  entry_.set_text("");
  clearing_ = false;
  if (onChanged_) onChanged_("");
}

}  // namespace veltra::core
