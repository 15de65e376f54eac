#include "veltra/match_analysis/shared_views.h"

#include <gdkmm/pixbufloader.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/covering_picture.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/ui/animation.h"

namespace veltra::match_analysis {

namespace {

constexpr std::uint32_t kErrorOutlineIcon = 0xE000;
constexpr std::uint32_t kRefreshIcon = 0xE5D5;

void css(Gtk::Widget& widget, const std::string& rules) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { " + rules + " }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string px(double v) { return std::to_string(static_cast<int>(v)) + "px"; }

std::string textCss(const core::TextStyle& style, core::Color color) {
  std::string rules = "font-size: " + px(style.fontSize) + "; font-weight: " + std::to_string(style.fontWeight) +
                      "; color: " + core::cssColor(color) + ";";
  if (!style.fontFamily.empty()) rules += " font-family: \"" + style.fontFamily + "\";";
  return rules;
}

Gtk::Label* styledLabel(const std::string& text, const core::TextStyle& style, core::Color color) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_line_wrap(true);
  label->set_xalign(0);
  css(*label, textCss(style, color));
  return label;
}

}  // namespace

core::MenuStyle defaultMenuStyle(const core::ThemeContext& context) {
  core::MenuStyle style = core::menuStyle(context);
  style.background = core::color(context).surfaceContainerHigh;
  style.surfaceTint = false;
  return style;
}

core::MenuStyle darkerMenuStyle(const core::ThemeContext& context) {
  core::MenuStyle style = defaultMenuStyle(context);
  style.background = core::color(context).surfaceContainer;
  return style;
}

void showAsMenu(Gtk::Widget& popover, const core::MenuStyle& style) {
  popover.get_style_context()->add_class("menu");
  const std::string fill = core::cssColor(style.background);
  core::addWidgetCss(popover, "popover, .menu { background-color: " + fill + "; border-color: " + fill + "; }");
}

InputDecoration inlineInputDecoration(const core::ThemeContext& context, std::optional<std::string> hintText) {
  const auto& scheme = core::color(context);
  InputDecoration d;
  d.fill = scheme.surfaceContainerHighest;
  d.radius = core::radius.xxs;
  d.contentPadding = core::EdgeInsets{core::padding.m, core::padding.xxs, core::padding.m, core::padding.xxs};
  d.hintText = std::move(hintText);
  d.hintStyle = core::text(context).bodyLarge;
  d.hintColor = scheme.outlineVariant;
  return d;
}

void applyInputDecoration(Gtk::Entry& entry, const InputDecoration& d) {
  const auto& p = d.contentPadding;
  css(entry, "background-color: " + core::cssColor(d.fill) + "; border: none; box-shadow: none; border-radius: " +
                 px(d.radius) + "; padding: " + px(p.top) + " " + px(p.right) + " " + px(p.bottom) + " " + px(p.left) +
                 ";");
  entry.set_has_frame(d.borderLine);
  if (d.hintText) entry.set_placeholder_text(*d.hintText);
}

FadingEdgeScrollView::FadingEdgeScrollView(Gtk::Widget* child, int maxHeight) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  // As high as its content, never more than the maximum.
  set_valign(Gtk::ALIGN_START);
  scrolled_ = Gtk::manage(new Gtk::ScrolledWindow());
  scrolled_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scrolled_->set_propagate_natural_height(true);
  scrolled_->set_max_content_height(maxHeight);
  if (child) scrolled_->add(*child);
  mask_ = Gtk::manage(new core::FadingEdgeMask(edges_, kFadeExtent, scrolled_));
  pack_start(*mask_, true, true);
  // Only the vertical position counts; the horizontal one never changes the edges.
  auto adjustment = scrolled_->get_vadjustment();
  connectHandler(adjustment->signal_value_changed(), [this] { recompute(); });
  connectHandler(adjustment->signal_changed(), [this] { recompute(); });
  connectHandler(signal_map(), [this] { recompute(); });
}

core::FadingEdges FadingEdgeScrollView::edgesFor(double value, double pageSize, double lower, double upper) {
  const double before = value - lower;
  const double after = upper - (value + pageSize);
  return core::FadingEdges{after > 0.5, before > 0.5};
}

void FadingEdgeScrollView::recompute() {
  auto a = scrolled_->get_vadjustment();
  auto next = edgesFor(a->get_value(), a->get_page_size(), a->get_lower(), a->get_upper());
  if (next.bottom == edges_.bottom && next.top == edges_.top) return;
  edges_ = next;
  mask_->setEdges(next);
  if (onChanged_) onChanged_(next);
}

MALoadError::MALoadError(const std::string& message, std::function<void()> onRetry,
                         const MatchAnalysisLocalizations& texts, const core::ThemeContext& theme)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  const auto& scheme = core::color(theme);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::manage(new core::IconLabel(core::outlinedIcon(kErrorOutlineIcon), 48, scheme.error));
  pack_start(*icon, false, false);
  auto* text = styledLabel(message, core::text(theme).titleLarge, scheme.error);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  text->set_xalign(0.5);
  text->set_margin_top(static_cast<int>(core::gap.xs));
  pack_start(*text, false, false);
  retry_ = Gtk::manage(new core::PrimaryIconButton(texts.retry(), core::outlinedIcon(kRefreshIcon),
                                                   [onRetry] { if (onRetry) onRetry(); }));
  retry_->set_name(kRetryKey);
  retry_->set_halign(Gtk::ALIGN_CENTER);
  retry_->set_margin_top(static_cast<int>(core::gap.l));
  pack_start(*retry_, false, false);
}

VerticalDissmissableMessageBox::VerticalDissmissableMessageBox(Options o, const core::ThemeContext& theme)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, static_cast<int>(core::gap.s)) {
  const auto& scheme = core::color(theme);
  const auto& texts = core::text(theme);
  get_style_context()->add_class("ma-message-box");
  css(*this, "background-color: " + core::cssColor(o.backgroundColor.value_or(scheme.surfaceContainer)) +
                 "; border-radius: 8px; padding: 16px;");
  auto* icon = Gtk::manage(new core::IconLabel(o.icon, 24, o.iconColor.value_or(scheme.outline)));
  icon->set_valign(Gtk::ALIGN_START);
  pack_start(*icon, false, false);
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, static_cast<int>(core::gap.xxs)));
  pack_start(*column, true, true);
  if (o.title || o.onDismiss) {
    header_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, static_cast<int>(core::gap.s)));
    if (o.title) header_->pack_start(*styledLabel(*o.title, texts.titleSmall, scheme.onSurface), true, true);
    if (o.onDismiss) {
      close_ = Gtk::manage(new Gtk::Button());
      close_->set_relief(Gtk::RELIEF_NONE);
      close_->set_size_request(24, 24);
      close_->set_halign(Gtk::ALIGN_END);
      close_->set_valign(Gtk::ALIGN_START);
      css(*close_, "padding: 0; min-width: 24px; min-height: 24px;");
      close_->add(*Gtk::manage(new core::IconLabel(core::outlinedIcon(core::icons::close), 20)));
      connectHandler(close_->signal_clicked(), [dismiss = o.onDismiss] { dismiss(); });
      header_->pack_end(*close_, false, false);
    }
    column->pack_start(*header_, false, false);
  }
  if (o.content) column->pack_start(*o.content, false, false);
  if (o.description) column->pack_start(*styledLabel(*o.description, texts.bodySmall, scheme.outline), false, false);
}

AltThemeProvider::AltThemeProvider(Gtk::Widget* child) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  get_style_context()->add_class(core::kAltThemeCssClass);
  core::applyAltTheme(GTK_WIDGET(gobj()));
  if (child) pack_start(*child, true, true);
}

void discardChild(Gtk::Widget& child) {
  GtkWidget* raw = GTK_WIDGET(g_object_ref(child.gobj()));
  if (auto* parent = child.get_parent()) parent->remove(child);
  onIdleOnce([raw] {
    // Without a parent the wrapper owns the widget: deleting it destroys both.
    delete Glib::wrap(raw, false);
    g_object_unref(raw);
  });
}

Gtk::Widget* makeLoadingStage(const std::string& name) {
  auto* stage = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  stage->set_name(name);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(48, 48);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  stage->pack_start(*spinner, true, true);
  return stage;
}

Gtk::Box* makeWorkspacePanelHeader(const std::string& title, const std::string& name, std::vector<Gtk::Widget*> actions) {
  const core::ThemeData& theme = core::altTheme();
  auto* band = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  band->set_name(name);
  band->set_size_request(-1, 84);
  band->set_margin_start(16);
  band->set_margin_end(8);
  auto* text = Gtk::make_managed<Gtk::Label>(title);
  text->set_name(name + "_title");
  text->set_xalign(0);
  text->set_valign(Gtk::ALIGN_CENTER);
  text->set_ellipsize(Pango::ELLIPSIZE_END);
  css(*text, textCss(theme.textTheme.titleLarge, theme.colorScheme.onSurface));
  band->pack_start(*text, true, true);
  for (auto* action : actions) {
    action->set_valign(Gtk::ALIGN_CENTER);
    band->pack_start(*action, false, false);
  }
  return band;
}

Gtk::Widget* makeVideoErrorStage(const MatchAnalysisLocalizations& texts, const std::string& stageName,
                                 const std::string& textName, bool withIcon) {
  // The workspace is drawn in the dark alternative theme: its error colour on its high surface container.
  const core::ThemeData& theme = core::altTheme();
  const core::ColorScheme& scheme = theme.colorScheme;
  auto* stage = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  stage->set_name(stageName);
  css(*stage, "background-color: " + core::cssColor(scheme.surfaceContainerHigh) + ";");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_valign(Gtk::ALIGN_CENTER);
  stage->pack_start(*column, true, true);
  if (withIcon) column->pack_start(*Gtk::make_managed<core::IconLabel>(kErrorOutlineIcon, 48, scheme.error), false, false);
  auto* text = Gtk::make_managed<Gtk::Label>(texts.unableToLoadProjectVideo());
  text->set_name(textName);
  text->set_line_wrap(true);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  css(*text, textCss(theme.textTheme.titleLarge, scheme.error));
  column->pack_start(*text, false, false);
  return stage;
}

Glib::RefPtr<Gdk::Pixbuf> coveringPicture(const std::vector<std::uint8_t>& bytes, int size) {
  Glib::RefPtr<Gdk::Pixbuf> decoded;
  try {
    auto loader = Gdk::PixbufLoader::create();
    loader->write(bytes.data(), bytes.size());
    loader->close();
    decoded = loader->get_pixbuf();
  } catch (const Glib::Error&) {
    return {};
  }
  if (!decoded || decoded->get_width() <= 0 || decoded->get_height() <= 0) return {};
  const double scale =
      std::max(static_cast<double>(size) / decoded->get_width(), static_cast<double>(size) / decoded->get_height());
  return decoded->scale_simple(std::max(size, static_cast<int>(std::ceil(decoded->get_width() * scale))),
                               std::max(size, static_cast<int>(std::ceil(decoded->get_height() * scale))),
                               Gdk::INTERP_BILINEAR);
}

// ---- presses outside a widget -------------------------------------------------------------------------------------

namespace {

struct OutsidePress {
  Gtk::Widget* inside;
  std::shared_ptr<bool> pending;
  std::weak_ptr<bool> alive;
};

void onOutsidePress(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble y, gpointer data) {
  auto* press = static_cast<OutsidePress*>(data);
  if (press->alive.expired()) return;
  GtkWidget* top = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  int ix = 0, iy = 0;
  if (press->inside->get_mapped() &&
      gtk_widget_translate_coordinates(top, GTK_WIDGET(press->inside->gobj()), static_cast<int>(x), static_cast<int>(y),
                                       &ix, &iy)) {
    const auto a = press->inside->get_allocation();
    if (ix >= 0 && iy >= 0 && ix < a.get_width() && iy < a.get_height()) return;
  }
  *press->pending = true;
}

}  // namespace

OutsidePresses::OutsidePresses(Gtk::Widget& inside, std::function<void()> outside)
    : inside_(inside), outside_(std::move(outside)) {}

OutsidePresses::~OutsidePresses() {
  alive_.reset();
  watch(false);
}

void OutsidePresses::watch(bool on) {
  wanted_ = on;
  if (on) {
    install();
    return;
  }
  *pending_ = false;
  released_.disconnect();
  if (!gesture_) return;
  // Possibly from within the gesture's own press: it goes once that has returned.
  auto* gesture = gesture_;
  gesture_ = nullptr;
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
  g_idle_add(
      [](gpointer g) {
        g_object_unref(g);
        return G_SOURCE_REMOVE;
      },
      gesture);
}

void OutsidePresses::install() {
  if (gesture_ || !wanted_) return;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(inside_.gobj()));
  if (!top || !gtk_widget_is_toplevel(top)) {
    // Not in a window yet: once the current event is handled.
    std::weak_ptr<bool> alive = alive_;
    onIdleOnce([this, alive] {
      if (!alive.expired()) install();
    });
    return;
  }
  auto* gesture = gtk_gesture_multi_press_new(top);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture), GTK_PHASE_CAPTURE);
  auto* press = new OutsidePress{&inside_, pending_, alive_};
  g_signal_connect_data(gesture, "pressed", G_CALLBACK(onOutsidePress), press,
                        [](gpointer data, GClosure*) { delete static_cast<OutsidePress*>(data); }, GConnectFlags(0));
  gesture_ = gesture;
  // After the release has reached the widget clicked.
  auto* window = Glib::wrap(top);
  std::weak_ptr<bool> alive = alive_;
  released_ = window->signal_event_after().connect([this, alive](GdkEvent* e) {
    if (alive.expired() || e->type != GDK_BUTTON_RELEASE || !*pending_) return;
    *pending_ = false;
    if (outside_) outside_();
  });
}

void drawTurnedGlyph(Gtk::Widget& area, const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text,
                     const Pango::FontDescription& font, double angle) {
  auto layout = area.create_pango_layout(text);
  layout->set_font_description(font);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  const auto colour = area.get_style_context()->get_color();
  cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());
  cr->translate(area.get_allocated_width() / 2.0, area.get_allocated_height() / 2.0);
  cr->rotate(angle);
  cr->move_to(-w / 2.0, -h / 2.0);
  layout->show_in_cairo_context(cr);
}

void drawTurnedSymbol(Gtk::Widget& area, const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t codePoint, int pixels,
                      double angle) {
  gchar text[8] = {0};
  g_unichar_to_utf8(static_cast<gunichar>(codePoint), text);
  Pango::FontDescription font(core::kOutlinedSymbolsFont);
  font.set_absolute_size(pixels * PANGO_SCALE);
  drawTurnedGlyph(area, cr, text, font, angle);
}

std::shared_ptr<platform::ui::AnimationController> fadeAndHide(std::shared_ptr<platform::ui::FrameClock> clock,
                                                               int durationMs, Gtk::Widget& box,
                                                               std::weak_ptr<bool> alive, bool shown) {
  auto fade = platform::ui::AnimationController::create(std::move(clock), durationMs);
  fade->setProgress(shown ? 1 : 0);
  fade->addListener([&box, alive](double value) {
    if (!alive.expired()) box.set_opacity(value);
  });
  fade->addStatusListener([&box, alive](platform::ui::AnimationStatus status) {
    if (!alive.expired() && status == platform::ui::AnimationStatus::dismissed) box.hide();
  });
  return fade;
}

}  // namespace veltra::match_analysis
