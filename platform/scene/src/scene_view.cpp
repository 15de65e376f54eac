#include "veltra/platform/scene/scene_view.h"

#include <gdkmm/cursor.h>
#include <gdkmm/window.h>

namespace veltra::platform::scene {

SceneView::SceneView(std::shared_ptr<Game> game, std::shared_ptr<ui::FrameClock> clock)
    : Gtk::AspectFrame("", 0.5, 0.5, 16.0 / 9.0, false), game_(std::move(game)), clock_(std::move(clock)) {
  set_shadow_type(Gtk::SHADOW_NONE);
  if (!clock_) clock_ = ui::widgetFrameClock(GTK_WIDGET(canvas_.gobj()));
  canvas_.set_hexpand(true);
  canvas_.set_vexpand(true);
  canvas_.set_can_focus(true);
  canvas_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
                     Gdk::LEAVE_NOTIFY_MASK | Gdk::ENTER_NOTIFY_MASK);
  canvas_.signal_draw().connect(sigc::mem_fun(*this, &SceneView::draw), false);
  canvas_.signal_size_allocate().connect([this](Gtk::Allocation& a) {
    game_->setCanvasSize({static_cast<double>(a.get_width()), static_cast<double>(a.get_height())});
  });
  canvas_.signal_button_press_event().connect(
      [this](GdkEventButton* e) {
        if (e->button != 1 || e->type != GDK_BUTTON_PRESS) return false;
        canvas_.grab_focus();
        game_->pointerDown({e->x, e->y}, e->time);
        return true;
      },
      false);
  canvas_.signal_motion_notify_event().connect(
      [this](GdkEventMotion* e) {
        game_->pointerMove({e->x, e->y}, e->time);
        return true;
      },
      false);
  canvas_.signal_button_release_event().connect(
      [this](GdkEventButton* e) {
        if (e->button != 1) return false;
        game_->pointerUp({e->x, e->y}, e->time);
        return true;
      },
      false);
  canvas_.signal_leave_notify_event().connect(
      [this](GdkEventCrossing* e) {
        // A grab while a button is down also sends a leave; only a real leave ends the hover.
        if (e->mode == GDK_CROSSING_NORMAL) game_->pointerLeave();
        return false;
      },
      false);
  canvas_.signal_realize().connect([this] { applyCursor(); });
  overlay_.add(canvas_);
  add(overlay_);
  show_all_children();

  game_->setRepaintHandler([this] { canvas_.queue_draw(); });
  game_->setHostListener([this] { syncHost(); });
  game_->load();
  syncAspect();
  tick_ = clock_->addTick([this](std::int64_t now) {
    double dt = lastTickUs_ < 0 ? 0 : (now - lastTickUs_) / 1e6;
    lastTickUs_ = now;
    syncAspect();
    game_->tick(dt);
    return true;
  });
}

SceneView::~SceneView() {
  clock_->removeTick(tick_);
  game_->setRepaintHandler({});
  game_->setHostListener({});
  for (auto& [name, widget] : shown_) static_cast<Gtk::Container&>(overlay_).remove(*widget);
}

void SceneView::registerOverlay(const std::string& name, OverlayBuilder builder) {
  builders_[name] = std::move(builder);
  syncHost();
}

Gtk::Widget* SceneView::overlayWidget(const std::string& name) const {
  auto it = shown_.find(name);
  return it == shown_.end() ? nullptr : it->second.get();
}

bool SceneView::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  game_->setCanvasSize({static_cast<double>(canvas_.get_allocated_width()),
                        static_cast<double>(canvas_.get_allocated_height())});
  game_->render(cr->cobj());
  return true;
}

void SceneView::syncAspect() {
  Vec2 r = game_->camera().resolution();
  if (!(r.x > 0 && r.y > 0)) return;
  double ratio = r.x / r.y;
  if (ratio == ratio_) return;
  ratio_ = ratio;
  set(0.5, 0.5, static_cast<float>(ratio), false);
}

void SceneView::syncHost() {
  for (auto& [name, builder] : builders_) {
    bool active = game_->isOverlayActive(name);
    auto it = shown_.find(name);
    if (active && it == shown_.end()) {
      std::unique_ptr<Gtk::Widget> widget(builder(*game_));
      if (!widget) continue;
      overlay_.add_overlay(*widget);
      widget->show_all();
      shown_.emplace(name, std::move(widget));
    } else if (!active && it != shown_.end()) {
      static_cast<Gtk::Container&>(overlay_).remove(*it->second);
      shown_.erase(it);
    }
  }
  applyCursor();
}

const char* SceneView::cursorName(Cursor cursor) {
  switch (cursor) {
    case Cursor::basic: return "default";
    case Cursor::click: return "pointer";
    case Cursor::move: return "move";
    case Cursor::resizeUpLeftDownRight: return "nwse-resize";
    case Cursor::resizeUpRightDownLeft: return "nesw-resize";
    case Cursor::resizeLeftRight: return "ew-resize";
    case Cursor::resizeUpDown: return "ns-resize";
  }
  return "default";
}

void SceneView::applyCursor() {
  auto window = canvas_.get_window();
  if (!window) return;
  window->set_cursor(Gdk::Cursor::create(window->get_display(), cursorName(game_->cursor())));
}

}  // namespace veltra::platform::scene
