#include "veltra/core/shared/widgets/eyedropper.h"

#include <gdkmm/cursor.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/window.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widget_style.h"

namespace veltra::core {

using platform::ui::connectHandler;

namespace {
const platform::logging::Logger& regionLog() {
  static const platform::logging::Logger log("EyedropperRegion");
  return log;
}
}  // namespace

// --- controller -----------------------------------------------------------------------------------------------

void EyedropperController::activate() {
  if (active_) return;
  active_ = true;
  notify();
}

void EyedropperController::cancel() {
  if (!active_) return;
  active_ = false;
  notify();
}

void EyedropperController::toggle() { active_ ? cancel() : activate(); }

std::uint64_t EyedropperController::addListener(std::function<void()> listener) {
  listeners_.emplace_back(next_, std::move(listener));
  return next_++;
}

void EyedropperController::removeListener(std::uint64_t id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void EyedropperController::notify() {
  auto listeners = listeners_;  // a listener may remove itself or others
  for (auto& [id, listener] : listeners) listener();
}

// --- sampler --------------------------------------------------------------------------------------------------

std::shared_ptr<EyedropperSampler> EyedropperSampler::create(std::shared_ptr<EyedropperController> controller,
                                                             std::shared_ptr<EyedropperFrameSource> source,
                                                             EyedropperFrameKey frameKey, int sampleRadius,
                                                             Hooks hooks) {
  std::shared_ptr<EyedropperSampler> sampler(
      new EyedropperSampler(std::move(controller), std::move(source), std::move(frameKey), sampleRadius, std::move(hooks)));
  sampler->listen();
  return sampler;
}

EyedropperSampler::EyedropperSampler(std::shared_ptr<EyedropperController> controller,
                                     std::shared_ptr<EyedropperFrameSource> source, EyedropperFrameKey frameKey,
                                     int sampleRadius, Hooks hooks)
    : controller_(std::move(controller)),
      source_(std::move(source)),
      frameKey_(std::move(frameKey)),
      sampleRadius_(sampleRadius),
      hooks_(std::move(hooks)) {
  // A region made while sampling is already on neither remembers nor takes the focus.
  wasActive_ = isActive();
}

EyedropperSampler::~EyedropperSampler() { dispose(); }

void EyedropperSampler::listen() {
  if (!controller_) return;
  std::weak_ptr<EyedropperSampler> weak = weak_from_this();
  listener_ = controller_->addListener([weak] {
    if (auto self = weak.lock()) self->syncActivation();
  });
}

void EyedropperSampler::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (controller_ && listener_) controller_->removeListener(listener_);
  listener_ = 0;
}

void EyedropperSampler::setController(std::shared_ptr<EyedropperController> controller) {
  if (controller == controller_) return;
  if (controller_ && listener_) controller_->removeListener(listener_);
  controller_ = std::move(controller);
  listen();
  syncActivation();
}

void EyedropperSampler::setFrameKey(EyedropperFrameKey key) {
  if (key == frameKey_) return;
  frameKey_ = std::move(key);
  scheduleCapture();
}

void EyedropperSampler::setFrameSource(std::shared_ptr<EyedropperFrameSource> source) {
  if (source == source_) return;
  source_ = std::move(source);
  scheduleCapture();
}

void EyedropperSampler::onRegionSized(EyedropperSize size) {
  if (size == size_) return;
  size_ = size;
  scheduleCapture();
}

void EyedropperSampler::onDevicePixelRatio(double ratio) {
  if (ratio == ratio_) return;
  ratio_ = ratio;
  scheduleCapture();
}

void EyedropperSampler::syncActivation() {
  if (disposed_) return;
  bool active = isActive();
  if (active != wasActive_) {
    wasActive_ = active;
    if (active) {
      if (hooks_.onActivated) hooks_.onActivated();
    } else {
      // Each activation starts from a fresh capture.
      held_.reset();
      heldSignature_.reset();
      hover_.reset();
      if (hooks_.onDeactivated) hooks_.onDeactivated();
    }
  }
  scheduleCapture();
  if (hooks_.redraw) hooks_.redraw();
}

EyedropperCaptureSignature EyedropperSampler::currentSignature() const {
  return {frameKey_, size_, ratio_, source_.get()};
}

bool EyedropperSampler::isLoading() const { return !(heldSignature_ && *heldSignature_ == currentSignature()); }

EyedropperFramePtr EyedropperSampler::validFrame() const { return isLoading() ? nullptr : held_; }

void EyedropperSampler::scheduleCapture() {
  if (disposed_ || !isActive() || scheduled_) return;
  scheduled_ = true;
  std::weak_ptr<EyedropperSampler> weak = weak_from_this();
  hooks_.afterFrame([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->scheduled_ = false;
    if (!self->disposed_) self->requestCapture();
  });
}

void EyedropperSampler::requestCapture() {
  if (!isActive() || size_.width <= 0 || size_.height <= 0 || capturing_ || !source_) return;
  auto signature = currentSignature();
  if (heldSignature_ && *heldSignature_ == signature) return;
  capture(std::move(signature));
}

void EyedropperSampler::capture(EyedropperCaptureSignature signature) {
  capturing_ = true;
  platform::async::Future<EyedropperFramePtr> pending;
  try {
    pending = source_->capture({signature.logicalSize, signature.devicePixelRatio});
  } catch (...) {
    pending = platform::async::Future<EyedropperFramePtr>::error(std::current_exception());
  }
  std::weak_ptr<EyedropperSampler> weak = weak_from_this();
  pending.onComplete([weak, signature](const platform::async::Future<EyedropperFramePtr>& done) {
    auto self = weak.lock();
    if (!self) return;
    EyedropperFramePtr frame;
    try {
      frame = done.result();
    } catch (...) {
      regionLog().fine("Eyedropper frame capture failed", platform::logging::errorText(std::current_exception()),
                       std::string("(no stack)"));
    }
    self->capturing_ = false;
    if (self->disposed_ || !self->isActive()) return;
    if (!(signature == self->currentSignature())) {
      self->requestCapture();
      return;
    }
    self->held_ = std::move(frame);
    self->heldSignature_ = signature;
    if (self->hooks_.redraw) self->hooks_.redraw();
  });
}

void EyedropperSampler::setHover(std::optional<EyedropperPoint> position) {
  hover_ = position;
  if (hooks_.redraw) hooks_.redraw();
}

std::optional<EyedropperPixel> EyedropperSampler::pixelAt(EyedropperPoint position) const {
  auto frame = validFrame();
  if (!frame) return std::nullopt;
  return frame->pixelAt(position, size_);
}

std::optional<Color> EyedropperSampler::colorAt(EyedropperPoint position) const {
  auto frame = validFrame();
  if (!frame) return std::nullopt;
  auto pixel = frame->pixelAt(position, size_);
  if (!pixel) return std::nullopt;
  return frame->averageAround(pixel->x, pixel->y, sampleRadius_);
}

void EyedropperSampler::onPointerDown(bool primary, bool secondary, EyedropperPoint position) {
  if (!controller_) return;
  if (secondary) {
    controller_->cancel();
    return;
  }
  if (!primary) return;
  auto color = colorAt(position);
  if (!color) return;
  if (onColorPicked) onColorPicked(*color);
  controller_->cancel();
}

bool EyedropperSampler::onKeyDown(bool isEscape) {
  if (!isEscape || !controller_) return false;
  controller_->cancel();
  return true;
}

// --- loupe ----------------------------------------------------------------------------------------------------

EyedropperLoupe::EyedropperLoupe() : Gtk::Box(Gtk::ORIENTATION_VERTICAL), footer_(Gtk::ORIENTATION_HORIZONTAL, 8) {
  const ColorScheme& c = mainTheme().colorScheme;
  detail::styleWidget(*this, "background-color: " + cssColor(c.surfaceContainerHigh) +
                                 "; border-radius: 8px; padding: 8px; box-shadow: 0 2px 4px rgba(0, 0, 0, 0.3);");
  get_style_context()->add_class("eyedropper-loupe");
  set_size_request(static_cast<int>(kLoupeWidth), static_cast<int>(kLoupeHeight));
  pixels_.set_size_request(static_cast<int>(kLoupeGridSize), static_cast<int>(kLoupeGridSize));
  connectHandler(pixels_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) {
    if (!isLoading()) {
      const ColorScheme& c = mainTheme().colorScheme;
      paintLoupePixels(cr->cobj(), kLoupeGridSize, *frame_, *pixel_, sampleRadius_, c.surfaceContainerHighest,
                       c.outlineVariant);
    }
    return true;
  });
  spinner_.set_size_request(32, 32);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  top_.add(pixels_, "pixels");
  top_.add(spinner_, "loading");
  top_.set_size_request(static_cast<int>(kLoupeGridSize), static_cast<int>(kLoupeGridSize));
  pack_start(top_, false, false);
  swatch_.set_size_request(16, 16);
  swatch_.set_valign(Gtk::ALIGN_CENTER);
  connectHandler(swatch_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) {
    if (!color_) return true;
    cr->arc(8, 8, 7.5, 0, 2 * 3.14159265358979);
    setSourceColor(cr->cobj(), *color_);
    cr->fill_preserve();
    setSourceColor(cr->cobj(), mainTheme().colorScheme.outline);
    cr->set_line_width(1);
    cr->stroke();
    return true;
  });
  hex_.set_halign(Gtk::ALIGN_START);
  hex_.set_ellipsize(Pango::ELLIPSIZE_END);
  detail::styleWidget(hex_, "font-size: 12px; font-weight: 500;");
  footer_.pack_start(swatch_, false, false);
  footer_.pack_start(hex_, true, true);
  footer_.set_size_request(static_cast<int>(kLoupeGridSize), static_cast<int>(kLoupeFooterHeight));
  pack_start(footer_, false, false);
  show_all();
  set(nullptr, std::nullopt, std::nullopt, kEyedropperSampleRadius);
}

void EyedropperLoupe::set(EyedropperFramePtr frame, std::optional<EyedropperPixel> pixel, std::optional<Color> color,
                          int sampleRadius) {
  frame_ = std::move(frame);
  pixel_ = pixel;
  color_ = color;
  sampleRadius_ = sampleRadius;
  bool loading = isLoading();
  top_.set_visible_child(loading ? static_cast<Gtk::Widget&>(spinner_) : static_cast<Gtk::Widget&>(pixels_));
  if (loading) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
  hex_.set_text(loading ? "" : eyedropperHex(*color_));
  swatch_.set_visible(!loading);
  pixels_.queue_draw();
  swatch_.queue_draw();
}

// --- region ---------------------------------------------------------------------------------------------------

EyedropperRegion::EyedropperRegion(std::shared_ptr<EyedropperController> controller, Gtk::Widget& child,
                                   std::function<void(Color)> onColorPicked,
                                   std::shared_ptr<EyedropperFrameSource> frameSource, EyedropperFrameKey frameKey,
                                   int sampleRadius, double minPreviewSize)
    : minPreviewSize_(minPreviewSize), loupe_(Gtk::manage(new EyedropperLoupe())) {
  add(child);
  std::weak_ptr<bool> alive = alive_;
  EyedropperSampler::Hooks hooks;
  hooks.afterFrame = [this, alive](std::function<void()> work) {
    if (alive.expired()) return;
    platform::ui::widgetFrameClock(GTK_WIDGET(gobj()))->addPostFrameCallback([alive, work] {
      if (!alive.expired()) work();
    });
    queue_draw();
  };
  hooks.redraw = [this, alive] {
    if (!alive.expired()) refresh();
  };
  hooks.onActivated = [this, alive] {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    focusBefore_ = window ? window->get_focus() : nullptr;
    platform::ui::widgetFrameClock(GTK_WIDGET(gobj()))->addPostFrameCallback([this, alive] {
      if (!alive.expired() && sampler_->isActive()) area_.grab_focus();
    });
  };
  hooks.onDeactivated = [this] {
    Gtk::Widget* before = focusBefore_;
    focusBefore_ = nullptr;
    if (before && area_.has_focus() && before->get_toplevel() == get_toplevel() && before->get_mapped()) {
      before->grab_focus();
    }
  };
  sampler_ = EyedropperSampler::create(std::move(controller), std::move(frameSource), std::move(frameKey),
                                       sampleRadius, std::move(hooks));
  sampler_->onColorPicked = std::move(onColorPicked);

  area_.set_can_focus(true);
  area_.set_name("eyedropper_region");
  area_.add_events(Gdk::POINTER_MOTION_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::LEAVE_NOTIFY_MASK |
                   Gdk::ENTER_NOTIFY_MASK | Gdk::KEY_PRESS_MASK);
  connectHandler(area_.signal_realize(), [this] {
    area_.get_window()->set_cursor(Gdk::Cursor::create(area_.get_display(), Gdk::CROSSHAIR));
  });
  area_.signal_draw().connect(sigc::mem_fun(*this, &EyedropperRegion::onDraw));
  connectHandler(area_.signal_size_allocate(), [this](Gtk::Allocation& a) {
    sampler_->onRegionSized({static_cast<double>(a.get_width()), static_cast<double>(a.get_height())});
  });
  connectHandler(area_.signal_motion_notify_event(), [this](GdkEventMotion* e) {
    sampler_->setHover(EyedropperPoint{e->x, e->y});
    return true;
  });
  connectHandler(area_.signal_leave_notify_event(), [this](GdkEventCrossing*) {
    sampler_->setHover(std::nullopt);
    return true;
  });
  connectHandler(area_.signal_button_press_event(), [this](GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS) return true;  // double and triple presses add nothing
    bool secondary = e->button == 3 || (e->state & GDK_BUTTON3_MASK);
    bool primary = e->button == 1 || (e->state & GDK_BUTTON1_MASK);
    sampler_->onPointerDown(primary, secondary, {e->x, e->y});
    return true;
  });
  connectHandler(area_.signal_key_press_event(),
      [this](GdkEventKey* e) { return sampler_->onKeyDown(e->keyval == GDK_KEY_Escape); }, false);
  add_overlay(area_);
  add_overlay(*loupe_);
  set_overlay_pass_through(*loupe_, true);
  connectHandler(property_scale_factor().signal_changed(),
                 [this] { sampler_->onDevicePixelRatio(get_scale_factor()); });
  sampler_->onDevicePixelRatio(get_scale_factor());
  connectHandler(signal_map(), [this] { refresh(); });
  refresh();
}

EyedropperRegion::~EyedropperRegion() {
  alive_.reset();
  sampler_->dispose();
}

void EyedropperRegion::refresh() {
  bool active = sampler_->isActive();
  area_.set_visible(active);
  auto hover = sampler_->hover();
  auto frame = sampler_->validFrame();
  auto pixel = hover ? sampler_->pixelAt(*hover) : std::nullopt;
  bool showLoupe = active && hover && (pixel || sampler_->isLoading());
  loupe_->set_visible(showLoupe);
  if (showLoupe) {
    loupe_->set(frame, pixel, hover ? sampler_->colorAt(*hover) : std::nullopt, sampler_->sampleRadius());
    queue_resize();
  }
  area_.queue_draw();
}

bool EyedropperRegion::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (auto frame = sampler_->validFrame()) {
    paintSamplePreview(cr->cobj(), sampler_->size(), sampler_->hover(), *frame, sampler_->sampleRadius(),
                       minPreviewSize_, 4);
  }
  return true;
}

bool EyedropperRegion::on_get_child_position(Gtk::Widget* widget, Gdk::Rectangle& allocation) {
  if (widget != loupe_) return Gtk::Overlay::on_get_child_position(widget, allocation);
  auto hover = sampler_->hover().value_or(EyedropperPoint{});
  auto at = loupePosition(hover, sampler_->size());
  allocation = Gdk::Rectangle(static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(kLoupeWidth),
                              static_cast<int>(kLoupeHeight));
  return true;
}

}  // namespace veltra::core
