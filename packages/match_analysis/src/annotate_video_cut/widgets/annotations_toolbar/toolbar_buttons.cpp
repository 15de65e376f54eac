#include "annotate_video_cut/widgets/annotations_toolbar/toolbar_buttons.h"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <cmath>
#include <cstdio>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/svg.h"

namespace veltra::match_analysis::annotate {

namespace {

constexpr std::uint32_t kToolbarCloseGlyph = 0xE5CD;
constexpr const char* kProviderKey = "veltra-toolbar-css";

platform::logging::Logger& log() {
  static platform::logging::Logger logger("AnnotationsToolbar");
  return logger;
}

}  // namespace

void retireToolbarWidgets(std::vector<Gtk::Widget*> widgets) {
  if (widgets.empty()) return;
  onIdleOnce([widgets = std::move(widgets)] {
    for (auto* w : widgets) delete w;
  });
}

void setToolbarCss(Gtk::Widget& widget, const std::string& css) {
  auto context = widget.get_style_context();
  auto* old = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget.gobj()), kProviderKey));
  if (old) gtk_style_context_remove_provider(context->gobj(), GTK_STYLE_PROVIDER(old));
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  context->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The widget keeps the provider, so the next call can take it away again.
  g_object_set_data_full(G_OBJECT(widget.gobj()), kProviderKey, g_object_ref(provider->gobj()), g_object_unref);
}

std::string toolbarCssColour(core::Color c) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%.3f)", c.red(), c.green(), c.blue(), c.alpha() / 255.0);
  return buffer;
}

std::shared_ptr<platform::ui::SvgPicture> toolbarSvg(const std::string& packagePath) {
  std::string path = core::assetFile("assets/packages/" + std::string(kToolbarSvgPackage) + "/" + packagePath);
  try {
    return std::make_shared<platform::ui::SvgPicture>(platform::ui::SvgPicture::fromFile(path));
  } catch (const std::exception& e) {
    log().warning("Unable to read the icon " + path + ": " + e.what());
    return nullptr;
  }
}

ToolbarIconView::ToolbarIconView(ToolbarIcon icon, double size)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), icon_(std::move(icon)), size_(size) {
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  if (icon_.glyph) {
    glyph_ = std::make_unique<core::IconLabel>(core::IconData{icon_.glyph, icon_.fontFamily, std::nullopt}, size_);
  } else {
    svg_ = toolbarSvg(icon_.svgPath);
  }
  closeGlyph_ = std::make_unique<core::IconLabel>(kToolbarCloseGlyph, size_);
  int side = static_cast<int>(std::lround(size_));
  svgArea_.set_size_request(side, side);
  svgArea_.signal_draw().connect(sigc::mem_fun(*this, &ToolbarIconView::drawSvg));
  arrange();
}

void ToolbarIconView::arrange() {
  for (auto* child : get_children()) remove(*child);
  Gtk::Widget* shown;
  if (close_) {
    shown = closeGlyph_.get();
    glyphShown_ = false;
  } else if (glyph_ && !progressShown_) {
    shown = glyph_.get();
    glyphShown_ = true;
  } else {
    shown = &svgArea_;
    glyphShown_ = false;
  }
  pack_start(*shown, false, false);
  shown->show();
  svgArea_.queue_draw();
}

ToolbarIconView::~ToolbarIconView() {
  // The labels go before the box: out of it first.
  for (auto* child : get_children()) remove(*child);
}

void ToolbarIconView::setColour(core::Color colour) {
  colour_ = colour;
  if (glyph_) glyph_->setColor(colour);
  closeGlyph_->setColor(colour);
  svgArea_.queue_draw();
}

void ToolbarIconView::setProgress(bool shown, std::optional<double> value) {
  bool changed = shown != progressShown_;
  progressShown_ = shown;
  progress_ = shown ? value : std::nullopt;
  bool spinning = progressShown_ && !progress_;
  if (spinning && !spinTick_) {
    spinTick_ = svgArea_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      // One turn in 1.4 s.
      spinTurn_ = std::fmod(static_cast<double>(clock->get_frame_time()) / 1.4e6, 1.0);
      svgArea_.queue_draw();
      return true;
    });
  } else if (!spinning && spinTick_) {
    svgArea_.remove_tick_callback(spinTick_);
    spinTick_ = 0;
  }
  if (changed) arrange();
  svgArea_.queue_draw();
}

void ToolbarIconView::setRingColour(core::Color colour) {
  ringColour_ = colour;
  svgArea_.queue_draw();
}

void ToolbarIconView::setClose(bool close) {
  if (close == close_) return;
  close_ = close;
  arrange();
}

bool ToolbarIconView::drawSvg(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  double w = svgArea_.get_allocated_width(), h = svgArea_.get_allocated_height();
  double side = std::min(w, h);
  double x = (w - side) / 2, y = (h - side) / 2;
  auto argb = colour_.value;
  if (!progressShown_) {
    if (svg_) svg_->draw(cr, x, y, side, side, argb);
    return true;
  }
  double inner = side * 0.55;
  if (svg_) svg_->draw(cr, x + (side - inner) / 2, y + (side - inner) / 2, inner, inner, argb);
  const core::Color ring = ringColour();
  cairo_set_source_rgba(cr, ring.red() / 255.0, ring.green() / 255.0, ring.blue() / 255.0, ring.alpha() / 255.0);
  cairo_set_line_width(cr, 2);
  double r = (side - 2) / 2;
  double start = -M_PI / 2;
  double sweep;
  if (progress_) {
    sweep = 2 * M_PI * std::clamp(*progress_, 0.0, 1.0);
  } else {
    start += 2 * M_PI * spinTurn_;
    sweep = M_PI / 2;
  }
  if (sweep > 0) {
    cairo_new_path(cr);
    cairo_arc(cr, x + side / 2, y + side / 2, r, start, start + sweep);
    cairo_stroke(cr);
  }
  return true;
}

ToolBarButton::ToolBarButton(ToolbarIcon icon, const std::string& tooltip, const core::ColorScheme& scheme,
                             std::function<void()> onPress)
    : icon_(std::move(icon), 24), scheme_(scheme), onPress_(std::move(onPress)) {
  set_tooltip_text(tooltip);
  set_relief(Gtk::RELIEF_NONE);
  set_focus_on_click(false);
  add(icon_);
  connectHandler(signal_clicked(), [this] {
    if (!selected_ && onPress_) onPress_();
  });
  restyle(false, false);
}

void ToolBarButton::setSelected(bool selected) {
  selected_ = selected;
  // A selected tool is the active one: it cannot be pressed again.
  set_sensitive(!selected);
  restyle(selected, selected);
}

void ToolBarButton::restyle(bool selected, bool disabled) {
  colours_ = toolButtonColours(selected, disabled, scheme_);
  icon_.setColour(colours_.icon);
  std::string bg = toolbarCssColour(colours_.background);
  setToolbarCss(*this, "button, button:disabled, button:hover, button:active { background-image: none; "
                       "background-color: " + bg + "; border: none; box-shadow: none; border-radius: 20px; "
                       "min-width: 40px; min-height: 40px; padding: 0; outline-offset: -2px; }"
                       "button:hover:not(:disabled) { background-color: " +
                           toolbarCssColour(selected ? colours_.background : scheme_.onSurface.withAlpha(0x14)) +
                           "; }");
}

ToolBarButtonWithProgress::ToolBarButtonWithProgress(const std::string& tooltip, const core::ColorScheme& scheme,
                                                     std::function<void(ToolPress)> onPress)
    : ToolBarButton(toolIcon(ToolbarTool::autoTracking), tooltip, scheme, {}), onToolPress_(std::move(onPress)) {
  icon_.setRingColour(scheme.onSurfaceVariantOrOnSurface());
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  connectHandler(signal_enter_notify_event(), [this](GdkEventCrossing*) {
    hovered_ = true;
    refresh();
    return false;
  }, false);
  connectHandler(signal_leave_notify_event(), [this](GdkEventCrossing* e) {
    // Leaving into a child of the button is still over it.
    if (e->detail == GDK_NOTIFY_INFERIOR) return false;
    hovered_ = false;
    refresh();
    return false;
  }, false);
  connectHandler(signal_clicked(), [this] {
    auto press = form().press;
    if (press != ToolPress::none && onToolPress_) onToolPress_(press);
  });
  refresh();
}

void ToolBarButtonWithProgress::setState(const ToolsBandState& state) {
  state_ = state;
  refresh();
}

void ToolBarButtonWithProgress::refresh() {
  auto f = form();
  selected_ = toolSelected(ToolbarTool::autoTracking, state_);
  bool disabled = f.press == ToolPress::none;
  // Insensitive buttons get no crossing events: a running job keeps the button sensitive and ignores presses,
  // so that hovering it can still show the cancel form.
  restyle(selected_, disabled);
  // Inert, it takes no keyboard focus either.
  set_can_focus(!disabled);
  icon_.setClose(f.icon == ProgressButtonForm::Icon::close);
  icon_.setProgress(f.icon == ProgressButtonForm::Icon::progress, state_.trackingProgress);
}

void anchorToolbarMenu(Gtk::Popover& menu, Gtk::Widget& anchor, int left, int down) {
  menu.set_relative_to(anchor);
  menu.set_position(Gtk::POS_BOTTOM);
  // The pop-over centres itself on the rectangle it points to.
  auto place = [&menu, &anchor, left, down] {
    int minimum = 0, natural = 0;
    menu.get_preferred_width(minimum, natural);
    Gdk::Rectangle rect(natural / 2 - left, down, 1, std::max(1, anchor.get_allocated_height()));
    menu.set_pointing_to(rect);
  };
  place();
  connectHandler(anchor.signal_size_allocate(), [place](Gtk::Allocation&) { place(); });
  menu.signal_show().connect(place, false);
}

Gtk::Widget* toolbarVerticalDivider(const core::ColorScheme& scheme, int margin, int indent) {
  auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
  line->set_margin_start(margin);
  line->set_margin_end(margin);
  line->set_margin_top(indent);
  line->set_margin_bottom(indent);
  setToolbarCss(*line, "separator { background-color: " + toolbarCssColour(scheme.outlineVariant) +
                           "; min-width: 1px; min-height: 1px; margin: 0; }");
  return line;
}

}  // namespace veltra::match_analysis::annotate
