#pragma once
// Picking a colour from what an area shows: a switch shared by the button that starts sampling and the area, the
// source that turns the area into pixels, and the region that lays a sampling overlay (crosshair, outline of the
// sampled block, loupe) over its content while sampling is on.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "veltra/core/shared/models/color.h"
#include "veltra/core/shared/widgets/eyedropper_frame.h"
#include "veltra/platform/async/future.h"

namespace veltra::core {

// The pixels around the pointer magnified, with the colour's hexadecimal value; a progress indicator while the
// frame is loading. It never takes the pointer.
class EyedropperLoupe : public Gtk::Box {
 public:
  EyedropperLoupe();
  // All three present: the pixels and the footer; otherwise loading.
  void set(EyedropperFramePtr frame, std::optional<EyedropperPixel> pixel, std::optional<Color> color, int sampleRadius);
  bool isLoading() const { return !frame_ || !pixel_ || !color_; }
  const Gtk::Label& hexLabel() const { return hex_; }

 private:
  EyedropperFramePtr frame_;
  std::optional<EyedropperPixel> pixel_;
  std::optional<Color> color_;
  int sampleRadius_ = kEyedropperSampleRadius;
  Gtk::Stack top_;
  Gtk::DrawingArea pixels_;
  Gtk::Spinner spinner_;
  Gtk::Box footer_;
  Gtk::DrawingArea swatch_;
  Gtk::Label hex_;
};

class EyedropperController {
 public:
  bool isActive() const { return active_; }
  void activate();
  void cancel();
  void toggle();
  std::uint64_t addListener(std::function<void()> listener);
  void removeListener(std::uint64_t id);

 private:
  void notify();
  bool active_ = false;
  std::uint64_t next_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
};

struct EyedropperCaptureContext {
  EyedropperSize logicalSize;
  double devicePixelRatio = 1.0;
};

// Delivers the pixels of the area, stretched over it, or nothing when there are none; may fail.
class EyedropperFrameSource {
 public:
  virtual ~EyedropperFrameSource() = default;
  virtual platform::async::Future<EyedropperFramePtr> capture(EyedropperCaptureContext context) = 0;
};

// Changes whenever the content shows something else (a video passes its position).
using EyedropperFrameKey = std::variant<std::monostate, std::int64_t, std::string>;

// What a frame was captured for; sources compare by identity.
struct EyedropperCaptureSignature {
  EyedropperFrameKey frameKey;
  EyedropperSize logicalSize;
  double devicePixelRatio = 1.0;
  const EyedropperFrameSource* frameSource = nullptr;
  friend bool operator==(const EyedropperCaptureSignature&, const EyedropperCaptureSignature&) = default;
};

// The region's logic without the toolkit: when to capture, which results to keep, what is under the pointer and
// what a press does. At most one capture runs; results for an outdated state are dropped.
class EyedropperSampler : public std::enable_shared_from_this<EyedropperSampler> {
 public:
  struct Hooks {
    // Runs the work once the current frame has been drawn.
    std::function<void(std::function<void()>)> afterFrame;
    std::function<void()> redraw;
    // Sampling began (remember the focus and take it after a frame) or ended (give it back).
    std::function<void()> onActivated;
    std::function<void()> onDeactivated;
  };

  static std::shared_ptr<EyedropperSampler> create(std::shared_ptr<EyedropperController> controller,
                                                   std::shared_ptr<EyedropperFrameSource> source,
                                                   EyedropperFrameKey frameKey, int sampleRadius, Hooks hooks);
  ~EyedropperSampler();
  EyedropperSampler(const EyedropperSampler&) = delete;
  EyedropperSampler& operator=(const EyedropperSampler&) = delete;

  // New configuration: another controller synchronises the activation; another key or source schedules a capture.
  void setController(std::shared_ptr<EyedropperController> controller);
  void setFrameKey(EyedropperFrameKey key);
  void setFrameSource(std::shared_ptr<EyedropperFrameSource> source);
  void onRegionSized(EyedropperSize size);
  void onDevicePixelRatio(double ratio);
  // The region left the screen: nothing is applied any more.
  void dispose();

  void setHover(std::optional<EyedropperPoint> position);
  std::optional<EyedropperPoint> hover() const { return hover_; }
  // A press on the overlay: the secondary button cancels (also with the primary one), the primary picks.
  void onPointerDown(bool primary, bool secondary, EyedropperPoint position);
  // Escape cancels; answers whether the key was handled.
  bool onKeyDown(bool isEscape);

  bool isActive() const { return controller_ && controller_->isActive(); }
  bool isLoading() const;
  bool isCapturing() const { return capturing_; }
  EyedropperFramePtr validFrame() const;
  std::optional<EyedropperPixel> pixelAt(EyedropperPoint position) const;
  std::optional<Color> colorAt(EyedropperPoint position) const;
  EyedropperCaptureSignature currentSignature() const;
  EyedropperSize size() const { return size_; }
  int sampleRadius() const { return sampleRadius_; }

  std::function<void(Color)> onColorPicked;

 private:
  EyedropperSampler(std::shared_ptr<EyedropperController> controller, std::shared_ptr<EyedropperFrameSource> source,
                    EyedropperFrameKey frameKey, int sampleRadius, Hooks hooks);
  void listen();
  void syncActivation();
  void scheduleCapture();
  void requestCapture();
  void capture(EyedropperCaptureSignature signature);

  std::shared_ptr<EyedropperController> controller_;
  std::uint64_t listener_ = 0;
  std::shared_ptr<EyedropperFrameSource> source_;
  EyedropperFrameKey frameKey_;
  int sampleRadius_;
  Hooks hooks_;
  EyedropperSize size_;
  double ratio_ = 1.0;
  EyedropperFramePtr held_;
  std::optional<EyedropperCaptureSignature> heldSignature_;
  bool capturing_ = false;
  bool scheduled_ = false;
  bool wasActive_ = false;
  bool disposed_ = false;
  std::optional<EyedropperPoint> hover_;
};

class EyedropperRegion : public Gtk::Overlay {
 public:
  EyedropperRegion(std::shared_ptr<EyedropperController> controller, Gtk::Widget& child,
                   std::function<void(Color)> onColorPicked, std::shared_ptr<EyedropperFrameSource> frameSource,
                   EyedropperFrameKey frameKey = {}, int sampleRadius = kEyedropperSampleRadius,
                   double minPreviewSize = kEyedropperMinPreviewSize);
  ~EyedropperRegion() override;

  void setController(std::shared_ptr<EyedropperController> controller) { sampler_->setController(std::move(controller)); }
  void setFrameKey(EyedropperFrameKey key) { sampler_->setFrameKey(std::move(key)); }
  void setFrameSource(std::shared_ptr<EyedropperFrameSource> source) { sampler_->setFrameSource(std::move(source)); }

  EyedropperSampler& sampler() { return *sampler_; }
  // The sampling overlay (takes the pointer and the keyboard while sampling) and the loupe.
  Gtk::DrawingArea& overlayArea() { return area_; }
  EyedropperLoupe& loupe() { return *loupe_; }

 protected:
  bool on_get_child_position(Gtk::Widget* widget, Gdk::Rectangle& allocation) override;

 private:
  void refresh();
  bool onDraw(const Cairo::RefPtr<Cairo::Context>& cr);

  std::shared_ptr<EyedropperSampler> sampler_;
  double minPreviewSize_;
  Gtk::DrawingArea area_;
  EyedropperLoupe* loupe_;
  Gtk::Widget* focusBefore_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::core
