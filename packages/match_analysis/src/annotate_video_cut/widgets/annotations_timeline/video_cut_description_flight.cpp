#include "annotate_video_cut/widgets/annotations_timeline/video_cut_description_flight.h"

#include "annotate_video_cut/widgets/annotations_timeline/video_cut_description_view.h"

#include <glibmm/main.h>
#include <gtkmm/drawingarea.h>
#include <pangomm/layout.h>

#include <algorithm>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/ui/animation.h"

namespace veltra::match_analysis::annotate {

namespace ui = platform::ui;

DescriptionFlightFrame descriptionFlightFrame(const ui::Rect& from, const ui::Rect& to, double t) {
  t = std::clamp(std::isfinite(t) ? t : 1.0, 0.0, 1.0);
  double flight = ui::curves::easeInOutCubic.transform(t);
  double fade = ui::curves::easeIn.transform(t);
  DescriptionFlightFrame f;
  f.centreX = ui::lerp(from.x + from.width / 2, to.x + to.width / 2, flight);
  f.centreY = ui::lerp(from.y + from.height / 2, to.y + to.height / 2, flight);
  f.width = from.width;
  f.height = from.height;
  double longer = std::max(from.width, from.height);
  double endScale = longer > 0 ? std::min(to.width, to.height) / longer : 0;
  f.scale = ui::lerp(1, endScale, flight);
  f.opacity = 1 - fade;
  return f;
}

std::optional<ui::Rect> boxInHost(Gtk::Widget& widget, ui::OverlayHost& host) {
  if (!widget.get_mapped() || widget.get_allocated_width() <= 1) return std::nullopt;
  int x = 0, y = 0;
  if (!widget.translate_coordinates(host, 0, 0, x, y)) return std::nullopt;
  return ui::Rect{double(x), double(y), double(widget.get_allocated_width()), double(widget.get_allocated_height())};
}

namespace {

class Ghost : public Gtk::DrawingArea {
 public:
  Ghost(std::string text, double width, double height) : text_(std::move(text)), width_(width), height_(height) {
    set_can_focus(false);
  }
  double scale = 1;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double w = get_allocated_width(), h = get_allocated_height();
    cr->save();
    cr->rectangle(0, 0, w, h);
    cr->clip();
    // Laid out at the panel's size, scaled into the box it flies in.
    cr->scale(width_ > 0 ? w / width_ : 1, height_ > 0 ? h / height_ : 1);
    cr->set_source_rgb(0xE6 / 255.0, 0xE0 / 255.0, 0xE9 / 255.0);
    cr->rectangle(0, 0, width_, height_);
    cr->fill();
    auto layout = create_pango_layout(text_);
    Pango::FontDescription font;
    font.set_size(16 * PANGO_SCALE);
    layout->set_font_description(font);
    layout->set_width(static_cast<int>(std::max(0.0, width_ - 32) * PANGO_SCALE));
    layout->set_wrap(Pango::WRAP_WORD_CHAR);
    cr->set_source_rgb(0x1D / 255.0, 0x1B / 255.0, 0x20 / 255.0);
    cr->move_to(16, 8);
    layout->show_in_cairo_context(cr);
    cr->restore();
    return true;
  }

 private:
  std::string text_;
  double width_, height_;
};

ui::Rect boxOf(const DescriptionFlightFrame& f) {
  double w = f.width * f.scale, h = f.height * f.scale;
  return {f.centreX - w / 2, f.centreY - h / 2, std::max(1.0, w), std::max(1.0, h)};
}

}  // namespace

namespace {

class GhostFlight final : public DescriptionGhostFlight, public std::enable_shared_from_this<GhostFlight> {
 public:
  GhostFlight(ui::OverlayHost& host, ui::Rect from, ui::Rect to, std::function<void()> onDone)
      : host_(&host), from_(from), to_(to), onDone_(std::move(onDone)) {}

  void start(std::string description) {
    auto* ghost = Gtk::make_managed<Ghost>(std::move(description), from_.width, from_.height);
    ghost->set_name("video_cut_description_ghost");
    ghost_ = ghost;
    // The host owns the ghost: once it is gone (the host with it), nothing of the host is touched again.
    std::weak_ptr<GhostFlight> weak = shared_from_this();
    ghost_->add_destroy_notify_callback(new std::weak_ptr<GhostFlight>(weak), [](void* data) -> void* {
      auto* w = static_cast<std::weak_ptr<GhostFlight>*>(data);
      if (auto self = w->lock()) self->ghostGone();
      delete w;
      return nullptr;
    });
    ghost->show();
    id_ = host_->showPanel(ghost, from_);
    animation_ = ui::AnimationController::create(host_->sharedClock(), kDescriptionFlightMs);
    animation_->addListener([weak](double t) {
      if (auto self = weak.lock()) self->frame(t);
    });
    animation_->addStatusListener([weak](ui::AnimationStatus status) {
      if (status != ui::AnimationStatus::completed) return;
      if (auto self = weak.lock()) self->land();
    });
    keep_ = shared_from_this();
    animation_->forward();
  }

  void cancel() override {
    if (landed_) return;
    removeGhost();
    finish();
  }
  bool landed() const override { return landed_; }

 private:
  void frame(double t) {
    if (!ghost_) return;
    auto f = descriptionFlightFrame(from_, to_, t);
    host_->movePanel(id_, boxOf(f));
    ghost_->set_opacity(f.opacity);
    ghost_->queue_draw();
  }
  void land() {
    if (landed_) return;
    auto onDone = onDone_;
    removeGhost();
    finish();
    if (onDone) onDone();
  }
  void removeGhost() {
    if (!ghost_) return;
    ghost_ = nullptr;
    host_->removePanel(id_);
  }
  void ghostGone() {
    ghost_ = nullptr;
    finish();
  }
  void finish() {
    landed_ = true;
    onDone_ = nullptr;
    if (animation_) animation_->stop();
    // Released after the call that ended the flight returns, not inside the controller's own notification.
    if (keep_) onIdleOnce([keep = std::move(keep_)] {});
  }

  ui::OverlayHost* host_;
  ui::Rect from_, to_;
  std::function<void()> onDone_;
  Gtk::Widget* ghost_ = nullptr;
  ui::PanelId id_ = 0;
  std::shared_ptr<ui::AnimationController> animation_;
  std::shared_ptr<GhostFlight> keep_;
  bool landed_ = false;
};

}  // namespace

std::weak_ptr<DescriptionGhostFlight> flyDescriptionGhost(ui::OverlayHost& host, ui::Rect from, ui::Rect to,
                                                          std::string description, bool portuguese,
                                                          std::function<void()> onDone) {
  if (description.empty()) description = portuguese ? "Descrição" : "Description";
  // Only the first 10,000 bytes: a huge description would cost a long layout on every frame of the flight.
  if (description.size() > 10000) description.resize(10000);
  description = displayableDescription(description);
  auto flight = std::make_shared<GhostFlight>(host, from, to, std::move(onDone));
  flight->start(std::move(description));
  return flight;
}

ToggleVideoCutDescriptionButton::ToggleVideoCutDescriptionButton(bool portuguese, std::function<void(bool)> onToggle)
    : portuguese_(portuguese), onToggle_(std::move(onToggle)) {
  set_name("toggle_video_cut_description");
  get_style_context()->add_class("icon-button");
  add(*Gtk::make_managed<core::IconLabel>(0xE88E, 24));
  connectHandler(signal_clicked(), [this] {
    if (onToggle_) onToggle_(!shown_);
  });
  setShown(false);
  show_all_children();
}

void ToggleVideoCutDescriptionButton::setShown(bool shown) {
  shown_ = shown;
  set_tooltip_text(shown ? (portuguese_ ? "Ocultar descrição" : "Hide description")
                         : (portuguese_ ? "Mostrar descrição" : "Show description"));
  if (shown) {
    get_style_context()->add_class("primary-button");
  } else {
    get_style_context()->remove_class("primary-button");
  }
}

}  // namespace veltra::match_analysis::annotate
