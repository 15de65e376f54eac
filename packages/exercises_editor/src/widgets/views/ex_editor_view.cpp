#include "veltra/exercises_editor/ex_editor_view.h"
#include "veltra/exercises_editor/exercise_actions.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/painters.h"
#include "veltra/persistence/models/exercises/default_field.h"
#include "veltra/platform/ui/overlay_host.h"

#include <gdkmm/cursor.h>
#include <gtkmm/cssprovider.h>
#include <pangomm/fontdescription.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <sigc++/adaptors/track_obj.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/models/icon_data.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::exercises_editor {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

std::shared_ptr<const pitch::FieldLayoutConfiguration> editorField() {
  auto c = std::make_shared<pitch::FieldLayoutConfiguration>();
  c->dimensions = pitch::FieldDimensions{kFieldWidthMetres, kFieldHeightMetres};
  return c;
}

constexpr std::uint32_t kBodyGreen = 0xFF6D8E1B;
// The theme's ink of a control that does nothing now: black at 38 %.
constexpr std::uint32_t kDisabledInk = 0x61000000;
constexpr double kDragSlop = 4;
constexpr double kRotationHandle = 24;
constexpr double kMinFrameWidth = 150, kMinFrameHeight = 100;

// One of the project's own objects (outside shapes and exercises), by id.
std::optional<FieldObject> freeObject(const ExEditorBlocModel& m, Tsid id) {
  for (const auto& o : m.exEditor.players) if (o.id == id) return o;
  for (const auto& o : m.exEditor.balls) if (o.id == id) return o;
  for (const auto& o : m.exEditor.cones) if (o.id == id) return o;
  for (const auto& o : m.exEditor.goals) if (o.id == id) return o;
  return std::nullopt;
}

FieldObject movedTo(FieldObject object, Offset pos) {
  std::visit([&](auto& o) {
    if constexpr (requires { o.pos = pos; }) o.pos = pos;
  }, object);
  return object;
}

// The model as drawn while an object is being dragged: that object at the pointer.
ExEditorBlocModel withObjectAt(ExEditorBlocModel m, Tsid id, Offset pos) {
  auto move = [&](auto& list) {
    for (auto& o : list) if (o.id == id) o.pos = pos;
  };
  move(m.exEditor.players);
  move(m.exEditor.balls);
  move(m.exEditor.cones);
  move(m.exEditor.goals);
  return m;
}

// The object of an exercise drawn under a canvas point, the topmost first: any of a static exercise; of an animated
// one its cones and goals only, which never take part in its frames. A shape's corner cones are never taken.
std::optional<std::pair<Tsid, FieldObject>> exerciseObjectAt(const ExEditorBlocModel& m, Offset p,
                                                             const std::map<Tsid, std::int64_t>& playing) {
  for (auto it = m.exercises.rbegin(); it != m.exercises.rend(); ++it) {
    const Exercise& x = *it;
    if (playing.count(x.id)) continue;
    const Rect a = areaOnCanvas(m, x.shape.pos);
    auto near = [&](Offset pos, double half) {
      return std::abs(p.dx - (a.left + pos.dx * a.width())) <= half && std::abs(p.dy - (a.top + pos.dy * a.height())) <= half;
    };
    if (x.isStatic) {
      // Its cones lie over its balls, its balls over its players.
      for (auto o = x.cones.rbegin(); o != x.cones.rend(); ++o)
        if (!o->isCorner() && near(o->pos, kConeSize / 2)) return std::make_pair(x.id, FieldObject(*o));
      for (auto o = x.balls.rbegin(); o != x.balls.rend(); ++o) {
        // A held ball is taken where it is drawn, at its holder's feet.
        Offset at = o->pos;
        if (const Player* holder = o->playerHolding ? x.player(*o->playerHolding) : nullptr) {
          const Offset carry = carryOffset(holder->angle);
          at = holder->pos + Offset{carry.dx / a.width(), carry.dy / a.height()};
        }
        if (near(at, kBallSize / 2)) return std::make_pair(x.id, FieldObject(*o));
      }
      for (auto o = x.players.rbegin(); o != x.players.rend(); ++o)
        if (near(o->pos, kPlayerSize / 2)) return std::make_pair(x.id, FieldObject(*o));
    } else {
      for (auto o = x.cones.rbegin(); o != x.cones.rend(); ++o)
        if (!o->isCorner() && near(o->pos, kConeSize / 2)) return std::make_pair(x.id, FieldObject(*o));
    }
    for (auto o = x.goals.rbegin(); o != x.goals.rend(); ++o)
      if (near(o->pos, kGoalHeight / 2)) return std::make_pair(x.id, FieldObject(*o));
  }
  return std::nullopt;
}

// Whether a canvas point lies on a corner cone of a shape or of an exercise: those stay with their frame.
bool onCornerCone(const ExEditorBlocModel& m, Offset p) {
  auto near = [&](Rect a, Offset pos) {
    return std::abs(p.dx - (a.left + pos.dx * a.width())) <= kConeSize / 2 &&
           std::abs(p.dy - (a.top + pos.dy * a.height())) <= kConeSize / 2;
  };
  const Rect field = areaOnCanvas(m, Rect{0, 0, 1, 1});
  for (const auto& c : m.exEditor.cones)
    if (c.isCorner() && near(field, c.pos)) return true;
  for (const auto& x : m.exercises)
    for (const auto& c : x.cones)
      if (c.isCorner() && near(areaOnCanvas(m, x.shape.pos), c.pos)) return true;
  return false;
}

// Where an exercise's object is drawn on the canvas: a held ball at its holder's feet.
Offset exerciseObjectCentre(const Exercise& x, Rect a, const FieldObject& object) {
  Offset pos = posOf(object);
  if (const auto* ball = std::get_if<Ball>(&object))
    if (const Player* holder = ball->playerHolding ? x.player(*ball->playerHolding) : nullptr) {
      const Offset carry = carryOffset(holder->angle);
      return Offset{a.left + holder->pos.dx * a.width(), a.top + holder->pos.dy * a.height()} + carry;
    }
  return Offset{a.left + pos.dx * a.width(), a.top + pos.dy * a.height()};
}

// Where a player of the shown frame stands and faces on the canvas: one who already moved in this step stands,
// as he is drawn, where his move ends.
std::pair<Offset, std::optional<double>> shownInFrame(const Exercise& x, const Entity& e, Rect a) {
  const Entity* at = &e;
  if (e.isReady)
    if (const Frame* next = x.frame(x.currentFrame + 1))
      if (const Entity* end = next->entity(e.id)) at = end;
  return {Offset{a.left + at->position.dx * a.width(), a.top + at->position.dy * a.height()},
          at->angle ? at->angle : e.angle};
}

// The picture of an object, as it lies on the pitch, centred at a point.
void paintObjectAt(cairo_t* cr, const FieldObject& object, Offset centre) {
  std::visit([&](const auto& o) {
    using T = std::decay_t<decltype(o)>;
    if constexpr (std::is_same_v<T, Player>) {
      paintPlayerShadow(cr, centre);
      paintPlayer(cr, centre, o.colorHex, o.angle);
    } else if constexpr (std::is_same_v<T, Ball>) paintBall(cr, centre);
    else if constexpr (std::is_same_v<T, Cone>) paintCone(cr, centre, o.colorHex);
    else if constexpr (std::is_same_v<T, Goal>) paintGoal(cr, centre, o.angle, o.goalType);
  }, object);
}

// The model as drawn while a goal is being turned: that goal at the angle its control gives.
ExEditorBlocModel withGoalAngle(ExEditorBlocModel m, Tsid id, double angle) {
  auto turn = [&](std::vector<Goal>& goals) {
    for (auto& g : goals) if (g.id == id) g.angle = angle;
  };
  turn(m.exEditor.goals);
  for (auto& x : m.exercises) turn(x.goals);
  return m;
}

constexpr double kRotateControl = 24;
constexpr std::uint32_t kAutorenewGlyph = 0xE863;
constexpr std::uint32_t kRotationHandleGlyph = 0xF854;
constexpr int kDeleteCardWidth = 36, kDeleteCardHeight = 42;
constexpr std::uint32_t kDeleteCardColour = 0xFF252525;

Rect spanned(Offset a, Offset b) {
  return Rect{std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::max(a.dx, b.dx), std::max(a.dy, b.dy)};
}

// A text by id with the exercise that holds it (none for the project's).
std::pair<const ExText*, std::optional<Tsid>> findText(const ExEditorBlocModel& m, Tsid id) {
  if (const ExText* t = m.exEditor.textList.find(id)) return {t, std::nullopt};
  for (const auto& x : m.exercises)
    if (const ExText* t = x.textList.find(id)) return {t, x.id};
  return {nullptr, std::nullopt};
}

constexpr double kTextMinimum = 20;

bool selectingMode(const ExEditorBlocModel& m) { return m.selectedTool == Tool::selectToDelete || m.saveArea; }
constexpr int kPitchBottomInset = 30;

}  // namespace

ExEditorView::ExEditorView(std::shared_ptr<ExEditorBloc> bloc, std::function<void(std::optional<bool>)> onDossier,
                           std::shared_ptr<const ExercisesEditorLocalizations> texts,
                           std::shared_ptr<platform::ui::FrameClock> clock)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), bloc_(std::move(bloc)), field_(editorField(), true, 16) {
  set_name("ex_editor");
  if (!texts) texts = lookupExercisesEditorLocalizations(core::Locale("en", "GB"));
  texts_ = texts;
  clock_ = clock ? std::move(clock) : platform::ui::widgetFrameClock(GTK_WIDGET(canvas_.gobj()));
  platform::ui::setBackgroundColor(*this, kBodyGreen);
  // Actions started from inside the screen go through its state container.
  attachEditor(*this, bloc_);
  objects_ = Gtk::make_managed<ObjectsMenuWidget>(bloc_, texts, std::move(onDossier));
  objects_->set_valign(Gtk::ALIGN_FILL);
  pack_start(*objects_, Gtk::PACK_SHRINK);

  auto* area = Gtk::make_managed<Gtk::Overlay>();
  pitch_ = area;
  area->set_hexpand(true);
  area->set_vexpand(true);
  field_.set_hexpand(true);
  field_.set_vexpand(true);
  field_.set_margin_top(kTopMenuHeight);
  field_.set_margin_bottom(kPitchBottomInset);
  canvas_.set_name("ex_field_canvas");
  canvas_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK |
                     Gdk::POINTER_MOTION_MASK | Gdk::KEY_PRESS_MASK);
  canvas_.set_can_focus(true);
  canvas_.signal_draw().connect(sigc::mem_fun(*this, &ExEditorView::onDraw), false);
  canvas_.signal_button_press_event().connect(sigc::mem_fun(*this, &ExEditorView::onPress), false);
  canvas_.signal_motion_notify_event().connect(sigc::mem_fun(*this, &ExEditorView::onMotion), false);
  canvas_.signal_button_release_event().connect(sigc::mem_fun(*this, &ExEditorView::onRelease), false);
  connectHandler(canvas_.signal_size_allocate(), [this](Gtk::Allocation&) { sendMeasures(); });
  signal_key_press_event().connect(sigc::mem_fun(*this, &ExEditorView::onKey), false);
  field_.addChild(canvas_);
  area->add(field_);
  top_ = Gtk::make_managed<TopMenu>(bloc_, texts);
  top_->set_halign(Gtk::ALIGN_CENTER);
  top_->set_valign(Gtk::ALIGN_START);
  area->add_overlay(*top_);
  strip_ = Gtk::make_managed<MoreObjectsMenu>(bloc_);
  area->add_overlay(*strip_);
  // The check button at the lower right corner of an area chosen to save; it asks the new project's name.
  saveArea_.set_name("ex_save_area_confirm");
  saveArea_.add(*Gtk::make_managed<Gtk::Label>("\u2713"));
  saveArea_.set_halign(Gtk::ALIGN_START);
  saveArea_.set_valign(Gtk::ALIGN_START);
  saveArea_.set_size_request(20, 20);
  saveArea_.set_no_show_all(true);
  connectHandler(saveArea_.signal_clicked(), [this] {
    std::weak_ptr<bool> alive = alive_;
    auto bloc = bloc_;
    top_->dialogs().name(*this, "").then([alive, bloc](std::optional<std::string> name) {
      if (alive.expired() || !name || bloc->isClosed()) return;
      bloc->add<SaveSelectedArea>(std::nullopt, *name);
    }).ignore();
  });
  area->add_overlay(saveArea_);
  pack_start(*area, Gtk::PACK_EXPAND_WIDGET);

  right_ = Gtk::make_managed<RightSideMenu>(bloc_, texts);
  pack_start(*right_, Gtk::PACK_SHRINK);
  show_all();
  subscription_ = bloc_->stream().listen([this](ExEditorState s) { onState(s); });
}

ExEditorView::~ExEditorView() {
  alive_.reset();
  if (tick_) clock_->removeTick(tick_);
  subscription_.cancel().ignore();
}

Gtk::Button* ExEditorView::toolButton(Tool tool) {
  if (tool == Tool::exercise) return right_->exerciseTile();
  if (auto* tile = objects_->tile(tool)) return tile;
  return strip_->tile(tool);
}

Gtk::Button* ExEditorView::dossierButton() { return objects_->dossierTile(); }

void ExEditorView::sendMeasures() {
  const pitch::FieldLayout l = field_.layout();
  const Rect fieldRect{0, 0, l.fieldWidth, l.fieldHeight};
  if (l.fieldWidth <= 0 || fieldRect == sentField_) return;
  if (!std::holds_alternative<ExEditorLoaded>(bloc_->state())) return;
  sentField_ = fieldRect;
  bloc_->add<UpdateMeasures>(fieldRect, Rect{-l.goalDepth, 0, l.fieldWidth + l.goalDepth, l.fieldHeight},
                             Offset{l.pitchLeft(), l.pitchTop()});
}

void ExEditorView::onState(const ExEditorState& state) {
  if (const auto* loaded = std::get_if<ExEditorLoaded>(&state)) {
    std::erase_if(editionAsked_, [&](const auto& asked) {
      for (const auto& x : loaded->model.exercises)
        if (x.id == asked.first) return x.editionMode == asked.second;
      return true;
    });
    // Each message once, in its own kind: a state repeated with the same message shows nothing new.
    if (loaded->message && !(shownMessage_ && *shownMessage_ == *loaded->message)) {
      shownMessage_ = loaded->message;
      try {
        core::FloatingSnackBar::showWithType(*this, loaded->message->text, loaded->message->type);
      } catch (const std::logic_error&) {
        core::FloatingSnackBar::showWithTypeGlobal(loaded->message->text);
      }
    }
    if (!(loaded->model.fieldMeasures == sentField_)) {
      sentField_ = Rect{};
      sendMeasures();
    }
  }
  placeConfirm();
  // The bars are made again once the handler that caused the state is over, as their buttons go with them.
  if (!barsQueued_) {
    barsQueued_ = true;
    std::weak_ptr<bool> alive = alive_;
    onIdleOnce([this, alive] {
      if (alive.expired()) return;
      barsQueued_ = false;
      rebuildBars();
    });
  }
  canvas_.queue_draw();
}

bool ExEditorView::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
  ++paints_;
  const auto* model = modelOf(bloc_->state());
  if (!model) return true;
  if (turningGoal_) {
    paintProject(cr->cobj(), withGoalAngle(*model, turningGoal_->goal.id, goalTurn_));
  } else if (dragged_ && moved_ && pressAt_ && !selecting_) {
    const Size size = sizeOf(model->fieldMeasures);
    if (auto object = freeObject(*model, *dragged_)) {
      const Offset centre = posOf(*object);
      const Offset moved{centre.dx + (dragTo_.dx - pressAt_->dx) / size.width,
                         centre.dy + (dragTo_.dy - pressAt_->dy) / size.height};
      paintProject(cr->cobj(), withObjectAt(*model, *dragged_, moved));
    }
  } else if (!playing_.empty()) {
    // Exercises being played back are drawn at their step, the rest as they stand.
    paintProject(cr->cobj(), *model, 0, [this](cairo_t* c, const Exercise& x, Rect area) {
      if (!playing_.count(x.id)) {
        paintExercise(c, x, area, 0);
        return;
      }
      Exercise shown = x;
      const auto [frame, t] = playbackOf(x.id);
      shown.currentFrame = frame;
      paintExercise(c, shown, area, t);
    });
  } else {
    paintProject(cr->cobj(), *model);
  }
  if (auto picked = pickedPlayer(*model)) {
    const Offset c = picked->centre;
    if (turning_) paintPlayer(cr->cobj(), c, picked->colour, turnAngle_);
    // The handle: the thin rotate glyph over the player, in his foreground colour at half strength.
    auto layout = canvas_.create_pango_layout(Glib::ustring(1, static_cast<gunichar>(kRotationHandleGlyph)));
    Pango::FontDescription font;
    font.set_family(core::kOutlinedSymbolsFont);
    font.set_weight(Pango::WEIGHT_THIN);
    font.set_absolute_size(kRotationHandle * PANGO_SCALE);
    layout->set_font_description(font);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    const std::uint32_t ink = foregroundColor(picked->colour);
    cr->save();
    cr->set_source_rgba(((ink >> 16) & 0xFF) / 255.0, ((ink >> 8) & 0xFF) / 255.0, (ink & 0xFF) / 255.0, 0.5);
    cr->move_to(c.dx - w / 2.0, c.dy - h / 2.0);
    layout->show_in_cairo_context(cr);
    cr->restore();
  }
  // The rotate control of each goal that shows it: two circling arrows at the bottom of the goal, turned with it.
  for (Tsid id : rotatingGoals_) {
    auto g = goalOnCanvas(*model, id);
    if (!g) continue;
    const double angle = turningGoal_ && turningGoal_->goal.id == id ? goalTurn_ : g->goal.angle;
    const Offset at = goalRotateControlAt(g->centre, angle);
    auto layout = canvas_.create_pango_layout(Glib::ustring(1, static_cast<gunichar>(kAutorenewGlyph)));
    Pango::FontDescription font;
    font.set_family(core::kOutlinedSymbolsFont);
    font.set_absolute_size(kRotateControl * PANGO_SCALE);
    layout->set_font_description(font);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    cr->save();
    cr->set_source_rgba(1, 1, 1, 0.8);
    cr->arc(at.dx, at.dy, kRotateControl / 2, 0, 2 * M_PI);
    cr->fill();
    cr->translate(at.dx, at.dy);
    cr->rotate(angle);
    cr->set_source_rgb(0, 0, 0);
    cr->move_to(-w / 2.0, -h / 2.0);
    layout->show_in_cairo_context(cr);
    cr->restore();
  }
  if (movingFrame_ && moved_ && pressAt_) {
    // The frame follows the pointer until it is dropped: an exercise as a faint dark box, a shape as a light one.
    auto box = [&](Rect n, bool exercise) {
      const Rect r = areaOnCanvas(*model, n);
      if (exercise)
        cr->set_source_rgba(0, 0, 0, 0.1);
      else
        cr->set_source_rgba(1, 1, 1, 0.3);
      cr->rectangle(r.left + dragTo_.dx - pressAt_->dx, r.top + dragTo_.dy - pressAt_->dy, r.width(), r.height());
      cr->fill();
    };
    for (const auto& x : model->exercises)
      if (x.id == movingFrame_->first) box(x.shape.pos, true);
    for (const auto& shape : model->exEditor.shapes)
      if (shape.id == movingFrame_->first) box(shape.pos, false);
  }
  if (lineTaken_ && moved_ && pressAt_ && !selecting_) {
    // Where the line goes: its path, faint, moved across its axis; on the field with its distance.
    const LineHit& l = *lineTaken_;
    Rect area = model->fieldMeasures;
    std::optional<Size> metres;
    for (const auto& x : model->exercises)
      if (l.exerciseId && x.id == *l.exerciseId) {
        area = areaOnCanvas(*model, x.shape.pos);
        metres = exerciseMetres(x.shape.pos);
      }
    const double along = l.vertical ? area.width() : area.height();
    const double moved = l.vertical ? dragTo_.dx - pressAt_->dx : dragTo_.dy - pressAt_->dy;
    const double at = l.line.axisPositionInPercentage * along + moved;
    paintLineDragImage(cr->cobj(), l.line, l.vertical, area, metres, moved);
    if (!l.exerciseId) {
      const double metres = l.vertical ? kFieldWidthMetres : kFieldHeightMetres;
      const std::string text = formatMeasurement(previewDistance(l.line.startPoint, metres, along, at)) + "m";
      cr->select_font_face("sans", Cairo::FONT_SLANT_NORMAL, Cairo::FONT_WEIGHT_BOLD);
      cr->set_font_size(13);
      if (l.vertical) cr->move_to(area.left + at + 5, area.top + 13);
      else cr->move_to(area.left, area.top + at + 13);
      cr->show_text(text);
    }
  }
  // An object of an exercise being dragged: its own picture under the pointer, held where it was grabbed, while it
  // stays in its place until it is dropped.
  const Offset dragBy = pressAt_ ? dragTo_ - *pressAt_ : Offset{};
  if (inExercise_ && moved_ && pressAt_) {
    for (const auto& x : model->exercises)
      if (x.id == inExercise_->first) {
        const Offset c = exerciseObjectCentre(x, areaOnCanvas(*model, x.shape.pos), inExercise_->second);
        paintObjectAt(cr->cobj(), inExercise_->second, c + dragBy);
      }
  }
  if (framePlayer_ && moved_ && pressAt_) {
    for (const auto& x : model->exercises) {
      if (x.id != framePlayer_->first) continue;
      const Rect a = areaOnCanvas(*model, x.shape.pos);
      const Frame* f = x.frame(x.currentFrame);
      const Entity* e = f ? f->entity(framePlayer_->second) : nullptr;
      if (!e) continue;
      if (e->kind == Entity::ball) {
        if (auto c = ballInShownFrame(x, e->id, a)) paintBall(cr->cobj(), *c + dragBy);
      } else if (const Player* pl = x.player(e->id)) {
        const auto [c, angle] = shownInFrame(x, *e, a);
        paintPlayerShadow(cr->cobj(), c + dragBy);
        paintPlayer(cr->cobj(), c + dragBy, pl->colorHex, angle.value_or(pl->angle));
      }
    }
  }
  // Corner handles and measures of the frames; a frame being resized as it stands.
  auto frame = [&](Tsid id, Rect n, bool handles, bool animated) {
    Rect r = areaOnCanvas(*model, n);
    if (resizing_ && resizing_->id == id) {
      r = resizing_->frame;
      cr->set_source_rgba(1, 1, 1, 0.3);
      cr->rectangle(r.left, r.top, r.width(), r.height());
      cr->fill();
    }
    if (handles) {
      cr->set_source_rgb(0xB1 / 255.0, 0xB1 / 255.0, 0xB1 / 255.0);
      for (Offset c : {Offset{r.left, r.top}, Offset{r.right, r.top}, Offset{r.left, r.bottom}, Offset{r.right, r.bottom}}) {
        cr->arc(c.dx, c.dy, 5, 0, 2 * M_PI);
        cr->fill();
      }
    }
    const Size size = sizeOf(model->fieldMeasures);
    cr->set_source_rgb(1, 1, 1);
    cr->select_font_face("sans", Cairo::FONT_SLANT_NORMAL, Cairo::FONT_WEIGHT_NORMAL);
    cr->set_font_size(10);
    Cairo::FontExtents font;
    cr->get_font_extents(font);
    // The width below the frame, its box's top 10 (30 under a frame bar) below it.
    cr->move_to((r.left + r.right) / 2 - 20, r.bottom + (animated ? 30 : 10) + font.ascent);
    cr->show_text(frameMeasure(r.width(), size.width, 120) + "m");
    // The height read upwards: its box, laid with its right edge 5 right of the frame's left edge and its top 10
    // above the middle, is turned a quarter about its own centre.
    const std::string height = frameMeasure(r.height(), size.height, 90) + "m";
    Cairo::TextExtents text;
    cr->get_text_extents(height, text);
    const double boxHeight = font.ascent + font.descent;
    cr->save();
    cr->translate(r.left + 5 - text.x_advance / 2, (r.top + r.bottom) / 2 - 10 + boxHeight / 2);
    cr->rotate(-M_PI / 2);
    cr->move_to(-text.x_advance / 2, -boxHeight / 2 + font.ascent);
    cr->show_text(height);
    cr->restore();
  };
  for (const auto& shape : model->exEditor.shapes) frame(shape.id, shape.pos, true, false);
  for (const auto& x : model->exercises) frame(x.id, x.shape.pos, x.isStatic, !x.isStatic);
  // The resize handles of the text being edited: grey dots on the middles of its edges.
  if (model->enabledTextField) {
    const auto [text, inExercise] = findText(*model, *model->enabledTextField);
    if (text) {
      const Rect b = textResizing_ && textResizing_->id == text->id ? textResizing_->box
                                                                    : textBoxOnCanvas(*model, *text, inExercise);
      const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
      cr->set_source_rgb(0xB1 / 255.0, 0xB1 / 255.0, 0xB1 / 255.0);
      for (Offset c : {Offset{cx, b.top}, Offset{cx, b.bottom}, Offset{b.left, cy}, Offset{b.right, cy}}) {
        cr->arc(c.dx, c.dy, 5, 0, 2 * M_PI);
        cr->fill();
      }
    }
  }
  // The selection frame over the area being chosen.
  const Rect a = model->selectedArea;
  if (selectingMode(*model) && a.width() > 0 && a.height() > 0) {
    cr->set_source_rgb(0, 0, 0);
    cr->set_line_width(2);
    cr->rectangle(a.left, a.top, a.width(), a.height());
    cr->stroke();
  }
  return true;
}

void ExEditorView::placeConfirm() {
  const auto* loaded = std::get_if<ExEditorLoaded>(&bloc_->state());
  const Rect a = loaded ? loaded->model.selectedArea : Rect{};
  int x = 0, y = 0;
  const bool shown = loaded && loaded->model.saveArea && a.width() > 0 && a.height() > 0 &&
                     canvas_.translate_coordinates(*pitch_, static_cast<int>(a.right - 25), static_cast<int>(a.bottom - 25), x, y);
  if (!shown) {
    saveArea_.hide();
    return;
  }
  saveArea_.set_margin_start(x);
  saveArea_.set_margin_top(y);
  // Kept out of the screen's show_all: shown here with its mark.
  if (auto* mark = saveArea_.get_child()) mark->show();
  saveArea_.show();
}

bool ExEditorView::onPress(GdkEventButton* event) {
  canvas_.grab_focus();
  const auto* model = modelOf(bloc_->state());
  if (!model || event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
  std::optional<ExEditorBlocModel> asked;
  if (!editionAsked_.empty()) {
    asked = *model;
    for (auto& x : asked->exercises) {
      auto it = editionAsked_.find(x.id);
      if (it == editionAsked_.end() || x.editionMode == it->second) continue;
      x.editionMode = it->second;
      asked->selectedTool = Tool::cancel;
    }
    model = &*asked;
  }
  const Size size = sizeOf(model->fieldMeasures);
  if (size.width <= 0 || size.height <= 0) return false;
  const Offset p{event->x, event->y};
  if (model->enabledTextField) {
    const auto [text, inExercise] = findText(*model, *model->enabledTextField);
    if (text) {
      const Rect box = textBoxOnCanvas(*model, *text, inExercise);
      if (auto edge = textHandleAt(box, p)) {
        // A press on a handle of the box stores what was typed and keeps editing.
        commitText(*model, false);
        textResizing_ = TextResizing{text->id, *edge, box, p};
        pressAt_ = p;
        return true;
      }
    }
    // A press away from the text being edited stores it; with the text tool editing goes on.
    commitText(*model, model->selectedTool != Tool::text);
    return true;
  }
  pressAt_ = p;
  dragTo_ = p;
  moved_ = false;
  selecting_ = selectingMode(*model);
  dragged_.reset();
  area_ = Rect{};
  resizing_.reset();
  turning_.reset();
  turningGoal_.reset();
  lineTaken_.reset();
  // The rotate control of a goal turns it, whatever the tool.
  for (Tsid id : rotatingGoals_) {
    auto g = goalOnCanvas(*model, id);
    if (!g) continue;
    const Offset c = goalRotateControlAt(g->centre, g->goal.angle);
    if (std::hypot(p.dx - c.dx, p.dy - c.dy) > kRotateControl / 2) continue;
    turningGoal_ = *g;
    goalTurn_ = g->goal.angle;
    selecting_ = false;
    inExercise_.reset();
    framePlayer_.reset();
    movingFrame_.reset();
    return true;
  }
  // The handle over a picked player turns him.
  if (auto picked = pickedPlayer(*model)) {
    const Offset c = picked->centre;
    if (std::abs(p.dx - c.dx) <= kRotationHandle / 2 && std::abs(p.dy - c.dy) <= kRotationHandle / 2) {
      turning_ = picked;
      turnAngle_ = picked->angle;
      inExercise_.reset();
      framePlayer_.reset();
      movingFrame_.reset();
      return true;
    }
  }
  if (!selecting_ && !turning_) {
    // The corner handles of shapes and static exercises.
    auto corners = [&](Tsid id, bool exercise, Rect n) {
      const Rect r = areaOnCanvas(*model, n);
      if (auto corner = frameCornerAt(r, p)) resizing_ = Resizing{id, exercise, *corner, r, p};
    };
    for (const auto& shape : model->exEditor.shapes) corners(shape.id, false, shape.pos);
    for (const auto& x : model->exercises)
      if (x.isStatic) corners(x.id, true, x.shape.pos);
    if (resizing_) return true;
  }
  inExercise_ = selecting_ && model->selectedTool != Tool::selectToDelete ? std::nullopt
                                                                         : exerciseObjectAt(*model, p, playing_);
  dragged_ = inExercise_ ? std::nullopt : objectAt(*model, p - topLeft(model->fieldMeasures));
  framePlayer_ = selecting_ ? std::nullopt : framePlayerAt(*model, p);
  // With the delete tool a tap on a player or a ball in an animated exercise's frame asks to delete it too.
  if (!inExercise_ && !dragged_ && model->selectedTool == Tool::selectToDelete)
    if (auto hit = framePlayerAt(*model, p))
      for (const auto& x : model->exercises) {
        if (x.id != hit->first) continue;
        if (const Player* pl = x.player(hit->second)) inExercise_ = std::make_pair(x.id, FieldObject(*pl));
        else if (const Ball* b = x.ball(hit->second)) inExercise_ = std::make_pair(x.id, FieldObject(*b));
      }
  framePath_.clear();
  if (framePlayer_) dragged_.reset();
  // A player or a ball in its frame lies over the exercise's cones and goals.
  if (framePlayer_ && inExercise_ && inExercise_->first == framePlayer_->first) inExercise_.reset();
  movingFrame_.reset();
  // Lines lie under the objects: a press that took none may take a line.
  if (!dragged_ && !inExercise_ && !framePlayer_) lineTaken_ = lineAt(*model, p);
  const bool exerciseLine = lineTaken_ && lineTaken_->exerciseId;
  if (!dragged_ && !inExercise_ && !framePlayer_ && !exerciseLine && !selecting_ && model->selectedTool == Tool::cancel) {
    // Without a tool, a press on the body of a shape or of an exercise not being edited moves it.
    auto inside = [&](Rect n) {
      const Rect r = areaOnCanvas(*model, n);
      return p.dx >= r.left && p.dx <= r.right && p.dy >= r.top && p.dy <= r.bottom;
    };
    for (const auto& x : model->exercises)
      if (!x.editionMode && inside(x.shape.pos)) movingFrame_ = std::make_pair(x.id, true);
    for (const auto& shape : model->exEditor.shapes)
      if (inside(shape.pos)) movingFrame_ = std::make_pair(shape.id, false);
    // Shapes and exercises lie over the field's lines.
    if (movingFrame_) lineTaken_.reset();
  }
  return true;
}

void ExEditorView::showLineCursor(Offset p) {
  auto window = canvas_.get_window();
  if (!window) return;
  const auto* model = modelOf(bloc_->state());
  const bool overLine = model && lineAt(*model, p).has_value();
  if (overLine == grabCursor_) return;
  grabCursor_ = overLine;
  // A line is taken by a drag across it: the hand says so.
  window->set_cursor(overLine ? Gdk::Cursor::create(canvas_.get_display(), "grab") : Glib::RefPtr<Gdk::Cursor>());
}

bool ExEditorView::onMotion(GdkEventMotion* event) {
  if (!pressAt_) {
    showLineCursor(Offset{event->x, event->y});
    return false;
  }
  const Offset p{event->x, event->y};
  dragTo_ = p;
  if (std::abs(p.dx - pressAt_->dx) > kDragSlop || std::abs(p.dy - pressAt_->dy) > kDragSlop) moved_ = true;
  if (textResizing_) {
    textResizing_->box = resizeTextBox(textResizing_->box, textResizing_->edge, p.dx - textResizing_->last.dx,
                                       p.dy - textResizing_->last.dy);
    textResizing_->last = p;
    if (const auto* model = modelOf(bloc_->state())) syncTexts(*model);
    canvas_.queue_draw();
    return true;
  }
  if (turningGoal_) {
    if (moved_) goalTurn_ = goalAngleTowards(turningGoal_->centre, p);
    canvas_.queue_draw();
    return true;
  }
  if (turning_) {
    // 0 points right; with y growing down, positive angles turn clockwise.
    turnAngle_ = std::atan2(p.dy - turning_->centre.dy, p.dx - turning_->centre.dx);
    canvas_.queue_draw();
    return true;
  }
  if (resizing_) {
    resizing_->frame = resizeFrame(resizing_->frame, resizing_->corner, p.dx - resizing_->last.dx, p.dy - resizing_->last.dy);
    resizing_->last = p;
    canvas_.queue_draw();
    return true;
  }
  if (lineTaken_ && !selecting_) {
    canvas_.queue_draw();
    return true;
  }
  if (selecting_ && moved_) {
    area_ = spanned(*pressAt_, p);
    bloc_->add<ChangeSelectedArea>(area_);
  } else if (framePlayer_ && moved_) {
    framePath_.push_back(p);
    canvas_.queue_draw();
  } else if ((inExercise_ || movingFrame_) && moved_) {
    canvas_.queue_draw();
  } else if (dragged_ && moved_) {
    canvas_.queue_draw();
  }
  return true;
}

bool ExEditorView::onRelease(GdkEventButton* event) {
  if (!pressAt_ || event->button != 1) return false;
  const Offset start = *pressAt_, end{event->x, event->y};
  pressAt_.reset();
  const auto* model = modelOf(bloc_->state());
  if (!model) return true;
  const Size size = sizeOf(model->fieldMeasures);
  std::weak_ptr<bool> alive = alive_;
  auto bloc = bloc_;
  if (auto resized = std::exchange(textResizing_, std::nullopt)) {
    moved_ = false;
    const auto [text, inExercise] = findText(*model, resized->id);
    if (text)
      bloc_->add<ChangeTextContainerSize>(resized->id, textContainerRect(*model, *text, inExercise, resized->box),
                                          inExercise);
    canvas_.queue_draw();
    return true;
  }
  if (auto turned = std::exchange(turningGoal_, std::nullopt)) {
    if (!std::exchange(moved_, false)) {
      // A tap on the control puts it away.
      rotatingGoals_.erase(turned->goal.id);
    } else if (auto stored = goalOnCanvas(*model, turned->goal.id)) {
      // The goal's own angle, the same in every frame of an animated exercise.
      Goal copy = stored->goal;
      copy.angle = goalTurn_;
      bloc_->add<ChangeFieldObject>(copy, stored->exerciseId);
    }
    canvas_.queue_draw();
    return true;
  }
  // In a selecting mode a drag, or a tap on the grass, chooses an area; a tap on an object is the object's.
  if (std::exchange(selecting_, false) && (moved_ || (!dragged_ && !inExercise_ && !lineTaken_))) {
    dragged_.reset();
    inExercise_.reset();
    lineTaken_.reset();
    const bool wasMoved = std::exchange(moved_, false);
    if (wasMoved) area_ = spanned(start, end);
    if (!wasMoved && model->selectedTool == Tool::selectToDelete) {
      // A tap is no area to delete: on a corner cone it does nothing, elsewhere it is the tap rule's.
      if (!onCornerCone(*model, end)) onTap(end);
      return true;
    }
    if (model->selectedTool == Tool::selectToDelete) {
      const Rect area = area_;
      auto ask = askDelete_ ? askDelete_ : DeleteQuestion(showDeleteDialog);
      ask(canvas_, end).then([alive, bloc, area](bool yes) {
        if (alive.expired() || bloc->isClosed()) return;
        if (yes) bloc->add<DeleteElementsInsideArea>(area);
        bloc->add<ChangeSelectedTool>(Tool::cancel, true);
      }).ignore();
    } else if (model->saveArea) {
      bloc_->add<ChangeSelectedArea>(area_);
    }
    return true;
  }
  if (auto turned = std::exchange(turning_, std::nullopt)) {
    const bool wasMoved = std::exchange(moved_, false);
    dragged_.reset();
    if (!wasMoved) {
      // A tap on the handle hides it.
      bloc_->add<EnableModes>(std::nullopt, std::nullopt, std::nullopt);
    } else if (turned->inFrame) {
      // In an animated exercise the turn belongs to the shown frame.
      bloc_->add<RotatePlayerInFrame>(*turned->exerciseId, turned->id, turnAngle_);
    } else if (turned->exerciseId) {
      for (const auto& x : model->exercises)
        if (x.id == *turned->exerciseId)
          if (const Player* pl = x.player(turned->id)) {
            Player copy = *pl;
            copy.angle = turnAngle_;
            bloc_->add<ChangeFieldObject>(copy, x.id);
          }
    } else {
      for (const auto& pl : model->exEditor.players) {
        if (pl.id != turned->id) continue;
        Player copy = pl;
        copy.angle = turnAngle_;
        bloc_->add<ChangeFieldObject>(copy);
      }
    }
    canvas_.queue_draw();
    return true;
  }
  if (auto resized = std::exchange(resizing_, std::nullopt)) {
    moved_ = false;
    const Rect f = model->fieldMeasures, r = resized->frame;
    const Rect normalised{(r.left - f.left) / size.width, (r.top - f.top) / size.height, (r.right - f.left) / size.width,
                          (r.bottom - f.top) / size.height};
    if (resized->exercise)
      bloc_->add<ResizeExercise>(resized->id, normalised);
    else
      bloc_->add<ResizeShape>(resized->id, normalised);
    canvas_.queue_draw();
    return true;
  }
  if (auto line = std::exchange(lineTaken_, std::nullopt)) {
    releaseLine(*model, *line, start, end, std::exchange(moved_, false));
    movingFrame_.reset();
    canvas_.queue_draw();
    return true;
  }
  if (auto frame = std::exchange(movingFrame_, std::nullopt); frame && moved_) {
    moved_ = false;
    // The new top-left corner, normalised to the field, as far from the old one as the pointer went.
    const Offset by{(end.dx - start.dx) / size.width, (end.dy - start.dy) / size.height};
    if (frame->second) {
      for (const auto& x : model->exercises)
        if (x.id == frame->first)
          bloc_->add<ChangeExercisePosition>(x.id, Offset{x.shape.pos.left + by.dx, x.shape.pos.top + by.dy});
    } else {
      for (const auto& shape : model->exEditor.shapes)
        if (shape.id == frame->first)
          bloc_->add<ChangeShapePosition>(shape, Offset{shape.pos.left + by.dx, shape.pos.top + by.dy});
    }
    canvas_.queue_draw();
    return true;
  }
  if (auto taken = std::exchange(inExercise_, std::nullopt)) {
    selecting_ = false;
    const bool wasMoved = std::exchange(moved_, false);
    for (const auto& x : model->exercises) {
      if (x.id != taken->first) continue;
      const Rect a = areaOnCanvas(*model, x.shape.pos);
      const bool coneOrGoal =
          std::holds_alternative<Cone>(taken->second) || std::holds_alternative<Goal>(taken->second);
      if (wasMoved) {
        // A player or a ball is kept inside the exercise's box; a cone or a goal is dropped where it was let go,
        // which the exercise refuses beyond its box.
        const Offset from = posOf(taken->second);
        Offset pos{from.dx + (end.dx - start.dx) / a.width(), from.dy + (end.dy - start.dy) / a.height()};
        if (!coneOrGoal) pos = {std::clamp(pos.dx, 0.0, 1.0), std::clamp(pos.dy, 0.0, 1.0)};
        bloc_->add<ChangeFieldObject>(movedTo(taken->second, pos), x.id);
      } else if (model->selectedTool == Tool::selectToDelete) {
        // The popup points at the object's centre, where the shown frame has it in an animated exercise.
        Offset centre{a.left + posOf(taken->second).dx * a.width(), a.top + posOf(taken->second).dy * a.height()};
        const Frame* shownFrame = x.isStatic ? nullptr : x.frame(x.currentFrame);
        if (const Entity* e = shownFrame ? shownFrame->entity(idOf(taken->second)) : nullptr) {
          if (e->kind == Entity::ball) {
            if (auto b = ballInShownFrame(x, e->id, a)) centre = *b;
          } else {
            centre = shownInFrame(x, *e, a).first;
          }
        }
        auto ask = askDelete_ ? askDelete_ : DeleteQuestion(showDeleteDialog);
        ask(canvas_, centre).then([alive, bloc, o = taken->second, xid = x.id](bool yes) {
          if (!alive.expired() && yes && !bloc->isClosed()) bloc->add<DeleteFieldObject>(o, xid);
        }).ignore();
        if (std::holds_alternative<Player>(taken->second)) togglePlayerHandle(*model, idOf(taken->second));
      } else if (std::holds_alternative<Goal>(taken->second)) {
        toggleRotation(idOf(taken->second));
        if (model->selectedTool == Tool::cancel) bloc_->add<EnableModes>(std::nullopt, std::nullopt, idOf(taken->second));
      } else if (model->selectedTool == Tool::cancel) {
        // Picked for Delete, as on the field.
        bloc_->add<EnableModes>(std::nullopt, std::nullopt, idOf(taken->second));
      } else if (model->selectedTool == Tool::player && std::holds_alternative<Player>(taken->second)) {
        togglePlayerHandle(*model, idOf(taken->second));
      } else if (!coneOrGoal) {
        onTap(end);
      }
    }
    canvas_.queue_draw();
    return true;
  }
  auto moving = std::exchange(framePlayer_, std::nullopt);
  if (moving && !moved_ && model->selectedTool == Tool::cancel) {
    // Without a tool a tap picks the player in the frame, to turn him or delete him.
    bloc_->add<EnableModes>(std::nullopt, std::nullopt, moving->second);
    canvas_.queue_draw();
    return true;
  }
  if (moving && !moved_ && model->selectedTool == Tool::player) {
    togglePlayerHandle(*model, moving->second);
    return true;
  }
  if (moving && moved_ && frameObjectInert(*model, moving->first, moving->second)) {
    // Dropped back where it stands.
    moved_ = false;
    framePath_.clear();
    canvas_.queue_draw();
    return true;
  }
  if (moving && moved_) {
    moved_ = false;
    // A player's move in the frame: the path and the end in the exercise's area; the end must lie inside it.
    for (const auto& x : model->exercises) {
      if (x.id != moving->first) continue;
      const Rect a = areaOnCanvas(*model, x.shape.pos);
      auto inArea = [&](Offset q) { return Offset{(q.dx - a.left) / a.width(), (q.dy - a.top) / a.height()}; };
      const Frame* f = x.frame(x.currentFrame);
      const Entity* e = f ? f->entity(moving->second) : nullptr;
      if (e && e->kind == Entity::ball) {
        // A pass or a shot: the side it leaves the area by tells a shot. The ball lands where its centre was
        // carried, wherever on it the pointer took it.
        Path path;
        for (const auto& q : framePath_) path.push_back(inArea(q));
        if (!path.empty()) path.pop_back();
        const auto shown = ballInShownFrame(x, moving->second, a);
        const Offset centre = shown ? *shown + (end - start) : end;
        bloc_->add<MoveBallInFrame>(x.id, std::move(path), moving->second, inArea(centre), false, exitSide(a, centre),
                                    sizeOf(model->fieldMeasures));
        break;
      }
      if (!(end.dx > a.left && end.dx < a.right && end.dy > a.top && end.dy < a.bottom)) break;
      Path path;
      for (const auto& q : framePath_) path.push_back(inArea(q));
      path.push_back(inArea(end));
      bloc_->add<MovePlayerInFrame>(x.id, std::move(path), moving->second, inArea(end));
    }
    framePath_.clear();
    return true;
  }
  const auto dragged = std::exchange(dragged_, std::nullopt);
  if (dragged && moved_) {
    // The object's centre moves as far as the pointer did; outside the field it keeps a place beyond 0..1.
    if (auto object = freeObject(*model, *dragged)) {
      const Offset centre = posOf(*object);
      const Offset pos{centre.dx + (end.dx - start.dx) / size.width, centre.dy + (end.dy - start.dy) / size.height};
      bloc_->add<ChangeFieldObject>(movedTo(*object, pos));
    }
    moved_ = false;
    canvas_.queue_draw();
    return true;
  }
  moved_ = false;
  if (dragged && model->selectedTool == Tool::selectToDelete) {
    auto object = freeObject(*model, *dragged);
    if (!object) return true;
    const Offset centre = topLeft(model->fieldMeasures) + Offset{posOf(*object).dx * size.width, posOf(*object).dy * size.height};
    auto ask = askDelete_ ? askDelete_ : DeleteQuestion(showDeleteDialog);
    ask(canvas_, centre).then([alive, bloc, o = *object](bool yes) {
      if (alive.expired() || bloc->isClosed() || !yes) return;
      bloc->add<DeleteFieldObject>(o);
    }).ignore();
    if (std::holds_alternative<Player>(*object)) togglePlayerHandle(*model, *dragged);
    return true;
  }
  const auto tapped = dragged ? freeObject(*model, *dragged) : std::nullopt;
  if (tapped && std::holds_alternative<Goal>(*tapped)) {
    // Any tool but the delete one shows or hides a goal's rotate control.
    toggleRotation(*dragged);
    if (model->selectedTool == Tool::cancel) bloc_->add<EnableModes>(std::nullopt, std::nullopt, *dragged);
    return true;
  }
  if (dragged && model->selectedTool == Tool::cancel) {
    // Without a tool a tap picks the object under it, for Delete.
    bloc_->add<EnableModes>(std::nullopt, std::nullopt, *dragged);
    return true;
  }
  if (tapped && model->selectedTool == Tool::player && std::holds_alternative<Player>(*tapped)) {
    togglePlayerHandle(*model, *dragged);
    return true;
  }
  // A cone takes a tap only to be picked or deleted; nothing is placed over it.
  if (tapped && std::holds_alternative<Cone>(*tapped)) return true;
  // The ball tool gives a player a ball; one who holds one already gets no second ball at his feet.
  if (tapped && model->selectedTool == Tool::ball)
    if (const auto* player = std::get_if<Player>(&*tapped); player && player->ballId) return true;
  onTap(end);
  return true;
}

void ExEditorView::onTap(Offset point) {
  const auto* model = modelOf(bloc_->state());
  if (!model) return;
  if (tapInExercise(*model, point)) return;
  if (model->selectedTool == Tool::cancel || model->selectedTool == Tool::selectToDelete) {
    // Without a tool a tap on the grass closes what a picked object opened (its colours); the delete tool is put away.
    bloc_->add<ChangeSelectedTool>(Tool::cancel, true);
    return;
  }
  if (model->selectedTool == Tool::text) {
    // A new box of 100 x 30 pixels centred on the tap; the tool is left after it.
    const Size size = sizeOf(model->fieldMeasures);
    const Offset corner = CoordinateUtils::normalizeOffset(point - Offset{50, 15} - topLeft(model->fieldMeasures), size);
    auto bloc = bloc_;
    bloc_->service()->newId().then([bloc, corner](Tsid id) {
      if (bloc->isClosed()) return;
      bloc->add<AddFieldObject>(ExText::init(id, corner), std::nullopt, std::nullopt, std::nullopt, true);
      // A new box takes what is typed next, or the first keys would go nowhere.
      bloc->add<EnableModes>(std::nullopt, id, std::nullopt);
    }).ignore();
    return;
  }
  const Size size = sizeOf(model->fieldMeasures);
  placeAt(CoordinateUtils::normalizeOffset(point - topLeft(model->fieldMeasures), size));
}

void ExEditorView::placeAt(Offset p) {
  const auto* model = modelOf(bloc_->state());
  if (!model || p.dx <= 0 || p.dy <= 0 || p.dx >= 1 || p.dy >= 1) return;
  const Tool tool = model->selectedTool;
  auto bloc = bloc_;
  auto service = bloc_->service();
  if (tool == Tool::exercise) {
    bloc->add<AddShape>(p);
    return;
  }
  const int goalType = tool == Tool::goal1 ? 1 : tool == Tool::goal2 ? 2 : tool == Tool::goal3 ? 3 : 0;
  if (tool != Tool::player && tool != Tool::ball && tool != Tool::cone && !goalType) return;
  // A new object needs its identifier first; the edit goes in as soon as it is there.
  service->newId()
      .then([bloc, tool, p, goalType](Tsid id) {
        if (bloc->isClosed()) return;
        switch (tool) {
          case Tool::player:
            bloc->add<AddFieldObject>(Player::init(id, p));
            break;
          case Tool::ball:
            bloc->add<AddFieldObject>(Ball::init(id, p));
            break;
          case Tool::cone: {
            Cone c;
            c.id = id;
            c.pos = p;
            bloc->add<AddFieldObject>(c);
            break;
          }
          default: {
            Goal g;
            g.id = id;
            g.pos = p;
            g.goalType = goalType;
            bloc->add<AddFieldObject>(g);
          }
        }
      })
      .ignore();
}

bool ExEditorView::onKey(GdkEventKey* event) {
  const auto* model = modelOf(bloc_->state());
  if (!model) return false;
  if ((event->keyval == GDK_KEY_Delete || event->keyval == GDK_KEY_KP_Delete) && model->selectedObject) {
    const Tsid wanted = *model->selectedObject;
    std::optional<FieldObject> found;
    std::optional<Tsid> inExercise;
    auto look = [&](const auto& players, const auto& balls, const auto& cones, const auto& goals) {
      for (const auto& o : players) if (o.id == wanted) found = o;
      for (const auto& o : balls) if (o.id == wanted) found = o;
      for (const auto& o : cones) if (o.id == wanted) found = o;
      for (const auto& o : goals) if (o.id == wanted) found = o;
    };
    look(model->exEditor.players, model->exEditor.balls, model->exEditor.cones, model->exEditor.goals);
    for (const auto& x : model->exercises) {
      if (found) break;
      look(x.players, x.balls, x.cones, x.goals);
      if (found) inExercise = x.id;
    }
    if (!found) return false;
    bloc_->add<DeleteFieldObject>(*found, inExercise);
    return true;
  }
  if (event->keyval == GDK_KEY_Escape && model->enabledTextField) {
    // Escape leaves the text being edited, keeping what was typed.
    commitText(*model, true);
    return true;
  }
  if (event->keyval == GDK_KEY_Escape) {
    bloc_->add<ChangeSelectedTool>(Tool::cancel, true);
    return true;
  }
  if (event->keyval == GDK_KEY_z && (event->state & GDK_CONTROL_MASK)) {
    // Undo applies to the animated exercise being edited.
    for (auto it = model->exercises.rbegin(); it != model->exercises.rend(); ++it)
      if (it->editionMode && !it->isStatic) {
        bloc_->add<UndoLastMovement>(it->id);
        return true;
      }
  }
  return false;
}

Future<bool> showDeleteDialog(Gtk::Widget& canvas, Offset at) {
  auto done = std::make_shared<platform::async::Completer<bool>>();
  auto* popover = new Gtk::Popover(canvas);
  popover->set_name("ex_delete_popup");
  Gdk::Rectangle point(static_cast<int>(at.dx), static_cast<int>(at.dy), 1, 1);
  popover->set_pointing_to(point);
  popover->set_position(Gtk::POS_RIGHT);
  // A dark card 36 x 42 holding a white bin, as the other pop-ups of the pitch.
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  card->set_name("ex_delete_card");
  card->set_size_request(kDeleteCardWidth, kDeleteCardHeight);
  platform::ui::setBackgroundColor(*card, kDeleteCardColour);
  auto cardCss = Gtk::CssProvider::create();
  cardCss->load_from_data("* { border-radius: 10px; }");
  card->get_style_context()->add_provider(cardCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name("ex_delete_confirm");
  button->set_relief(Gtk::RELIEF_NONE);
  auto buttonCss = Gtk::CssProvider::create();
  buttonCss->load_from_data("* { padding: 0 5px; min-height: 0; min-width: 0; border: none; box-shadow: none; "
                            "background: none; }");
  button->get_style_context()->add_provider(buttonCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->set_halign(Gtk::ALIGN_CENTER);
  button->add(*Gtk::make_managed<core::IconLabel>(0xE872, 16, core::Color(0xFFFFFFFF)));
  connectHandler(button->signal_clicked(), [done, popover] {
    if (!done->isCompleted()) done->complete(true);
    popover->popdown();
  });
  card->pack_start(*button, true, true);
  popover->add(*card);
  constexpr const char* kOpenPopup = "veltra-exercises-delete-popup";
  g_object_set_data(G_OBJECT(canvas.gobj()), kOpenPopup, popover);
  GtkWidget* owner = canvas.gobj();
  connectHandler(popover->signal_closed(), [done, popover, owner] {
    if (!done->isCompleted()) done->complete(false);
    if (g_object_get_data(G_OBJECT(owner), kOpenPopup) == popover) g_object_set_data(G_OBJECT(owner), kOpenPopup, nullptr);
    // Dropped if the pop-over went with its widget before the idle turn (its wrapper is then already freed).
    Glib::signal_idle().connect_once(sigc::track_obj([popover] { delete popover; }, *popover));
  });
  card->show_all();
  popover->popup();
  return done->future();
}

Gtk::Widget* openDeletePopup(Gtk::Widget& canvas) {
  return static_cast<Gtk::Popover*>(g_object_get_data(G_OBJECT(canvas.gobj()), "veltra-exercises-delete-popup"));
}

Rect areaOnCanvas(const ExEditorBlocModel& m, Rect n) {
  const Rect f = m.fieldMeasures;
  const double w = f.width(), h = f.height();
  return Rect{f.left + n.left * w, f.top + n.top * h, f.left + n.right * w, f.top + n.bottom * h};
}

std::pair<int, double> playbackAt(int currentFrame, double seconds) {
  constexpr double kStep = 2.0;
  const int steps = currentFrame - 1;
  if (steps < 1 || seconds < 0) return {std::max(currentFrame, 1), 0.0};
  const int step = static_cast<int>(seconds / kStep);
  if (step >= steps) return {currentFrame, 0.0};
  return {step + 1, (seconds - step * kStep) / kStep};
}

bool ExEditorView::playbackEnded(Tsid exerciseId) const {
  auto it = playing_.find(exerciseId);
  const auto* model = modelOf(bloc_->state());
  if (it == playing_.end() || !model) return false;
  for (const auto& x : model->exercises) {
    if (x.id != exerciseId) continue;
    const double seconds = (clock_->nowUs() - it->second) / 1e6;
    return seconds >= 2.0 * std::max(x.currentFrame - 1, 0);
  }
  return false;
}

std::pair<int, double> ExEditorView::playbackOf(Tsid exerciseId) const {
  auto it = playing_.find(exerciseId);
  const auto* model = modelOf(bloc_->state());
  if (it == playing_.end() || !model) return {0, 0.0};
  for (const auto& x : model->exercises)
    if (x.id == exerciseId) return playbackAt(x.currentFrame, (clock_->nowUs() - it->second) / 1e6);
  return {0, 0.0};
}

void ExEditorView::play(Tsid exerciseId) {
  const auto* model = modelOf(bloc_->state());
  if (!model) return;
  for (const auto& x : model->exercises) {
    if (x.id != exerciseId) continue;
    if (x.currentFrame <= 1) {
      try {
        core::FloatingSnackBar::showWithType(*this, texts_->firstFrameWithoutMovement(), core::SnackBarType::error);
      } catch (const std::logic_error&) {
        core::FloatingSnackBar::showWithTypeGlobal(texts_->firstFrameWithoutMovement());
      }
      return;
    }
    playing_[exerciseId] = clock_->nowUs();
    playedThrough_.erase(exerciseId);
  }
  if (!tick_ && !playing_.empty()) {
    std::weak_ptr<bool> alive = alive_;
    tick_ = clock_->addTick([this, alive](std::int64_t) {
      if (alive.expired()) return false;
      canvas_.queue_draw();
      bool ended = false;
      for (const auto& [id, began] : playing_) {
        if (!playedThrough_.count(id) && playbackEnded(id)) ended = playedThrough_.insert(id).second || ended;
      }
      if (ended) rebuildBars();
      if (playing_.empty()) tick_ = 0;
      return !playing_.empty();
    });
  }
  rebuildBars();
}

std::optional<ExEditorView::PickedPlayer> ExEditorView::pickedPlayer(const ExEditorBlocModel& m) const {
  if (!m.selectedObject || (m.selectedTool != Tool::cancel && m.selectedTool != Tool::player)) return std::nullopt;
  const Tsid wanted = *m.selectedObject;
  const Size size = sizeOf(m.fieldMeasures);
  for (const auto& pl : m.exEditor.players)
    if (pl.id == wanted)
      return PickedPlayer{pl.id, topLeft(m.fieldMeasures) + Offset{pl.pos.dx * size.width, pl.pos.dy * size.height},
                          pl.angle, pl.colorHex, std::nullopt, false};
  for (const auto& x : m.exercises) {
    const Player* pl = x.player(wanted);
    if (!pl || playing_.count(x.id)) continue;
    const Rect a = areaOnCanvas(m, x.shape.pos);
    auto at = [&](Offset q) { return Offset{a.left + q.dx * a.width(), a.top + q.dy * a.height()}; };
    if (x.isStatic) return PickedPlayer{pl->id, at(pl->pos), pl->angle, pl->colorHex, x.id, false};
    const Frame* f = x.frame(x.currentFrame);
    const Entity* e = f ? f->entity(wanted) : nullptr;
    if (!x.editionMode || !e || e->kind != Entity::player) continue;
    const auto [centre, angle] = shownInFrame(x, *e, a);
    return PickedPlayer{pl->id, centre, angle.value_or(pl->angle), pl->colorHex, x.id, true};
  }
  return std::nullopt;
}

std::optional<std::pair<Tsid, Tsid>> ExEditorView::framePlayerAt(const ExEditorBlocModel& m, Offset p) const {
  for (auto it = m.exercises.rbegin(); it != m.exercises.rend(); ++it) {
    const Exercise& x = *it;
    if (x.isStatic || !x.editionMode || playing_.count(x.id)) continue;
    const Frame* f = x.frame(x.currentFrame);
    if (!f) continue;
    const Rect a = areaOnCanvas(m, x.shape.pos);
    // A held ball first, as it is drawn at its holder's feet; then the players. A ball moves only in the last frame;
    // a player can be picked up in any frame, though only one not yet moved in the last frame goes anywhere.
    for (int kind : {Entity::ball, Entity::player}) {
      for (const auto& e : f->entities) {
        if (e.kind != kind) continue;
        if (kind == Entity::ball && (x.currentFrame != x.numFrames || !f->relations.hasValue(e.id))) continue;
        const double r = kind == Entity::ball ? kBallSize / 2 : kPlayerSize / 2;
        Offset at = shownInFrame(x, e, a).first;
        if (kind == Entity::ball) {
          const auto shown = ballInShownFrame(x, e.id, a);
          if (!shown) continue;
          at = *shown;
        }
        const double dx = p.dx - at.dx, dy = p.dy - at.dy;
        if (dx * dx + dy * dy <= r * r) return std::make_pair(x.id, e.id);
      }
    }
  }
  return std::nullopt;
}

bool ExEditorView::frameObjectInert(const ExEditorBlocModel& m, Tsid exerciseId, Tsid entityId) const {
  for (const auto& x : m.exercises) {
    if (x.id != exerciseId) continue;
    const Frame* f = x.frame(x.currentFrame);
    const Entity* e = f ? f->entity(entityId) : nullptr;
    return x.currentFrame != x.numFrames || !e || (e->kind == Entity::player && e->isReady);
  }
  return true;
}

bool ExEditorView::tapInExercise(const ExEditorBlocModel& m, Offset p) {
  for (auto it = m.exercises.rbegin(); it != m.exercises.rend(); ++it) {
    const Exercise& x = *it;
    const Rect a = areaOnCanvas(m, x.shape.pos);
    if (!(p.dx >= a.left && p.dx <= a.right && p.dy >= a.top && p.dy <= a.bottom)) continue;
    const Offset q{(p.dx - a.left) / a.width(), (p.dy - a.top) / a.height()};
    const Tool tool = m.selectedTool;
    // Players and balls only while the exercise has no movement yet.
    const bool firstFrameOnly = x.numFrames == 1 && x.currentFrame == 1;
    auto bloc = bloc_;
    const Tsid exerciseId = x.id;
    auto send = [bloc, exerciseId](FieldObject o) {
      if (!bloc->isClosed()) bloc->add<AddFieldObject>(std::move(o), exerciseId, std::nullopt, std::nullopt, false);
    };
    if (tool == Tool::text) {
      // A box of 100 x 30 pixels centred on the tap, its corner normalised to the exercise's area.
      const Offset corner{(p.dx - 50 - a.left) / a.width(), (p.dy - 15 - a.top) / a.height()};
      bloc_->service()->newId().then([bloc, corner, exerciseId](Tsid id) {
        if (bloc->isClosed()) return;
        bloc->add<AddFieldObject>(ExText::init(id, corner, exerciseId), exerciseId, std::nullopt, std::nullopt, true);
        bloc->add<EnableModes>(std::nullopt, id, std::nullopt);
      }).ignore();
      return true;
    }
    const bool player = tool == Tool::player && firstFrameOnly, ball = tool == Tool::ball && firstFrameOnly;
    const int goalType = tool == Tool::goal1 ? 1 : tool == Tool::goal2 ? 2 : tool == Tool::goal3 ? 3 : 0;
    if (player || ball || tool == Tool::cone || goalType) {
      bloc_->service()->newId().then([send, tool, q, goalType, exerciseId](Tsid id) {
        if (tool == Tool::player) {
          send(Player::init(id, q, exerciseId));
        } else if (tool == Tool::ball) {
          send(Ball::init(id, q, exerciseId));
        } else if (tool == Tool::cone) {
          Cone c;
          c.id = id;
          c.pos = q;
          c.exerciseId = exerciseId;
          send(c);
        } else {
          Goal g;
          g.id = id;
          g.pos = q;
          g.goalType = goalType;
          g.exerciseId = exerciseId;
          send(g);
        }
      }).ignore();
    }
    return true;
  }
  return false;
}

Gtk::Button* ExEditorView::barButton(const std::string& key) const {
  auto it = barButtons_.find(key);
  return it == barButtons_.end() ? nullptr : it->second;
}

bool ExEditorView::barButtonHeld() const {
  return std::any_of(barButtons_.begin(), barButtons_.end(), [](const auto& entry) {
    return (entry.second->get_state_flags() & Gtk::STATE_FLAG_ACTIVE) != Gtk::StateFlags(0);
  });
}

void ExEditorView::rebuildBars() {
  // A button held down goes with its bar, and its click with it: a state that comes between the press and the
  // release (storage answering an earlier edit, on a busy machine) would drop the click. The bars wait for it.
  if (barButtonHeld()) {
    if (!barsAfterRelease_) {
      barsAfterRelease_ = true;
      std::weak_ptr<bool> alive = alive_;
      Glib::signal_timeout().connect([this, alive] {
        if (alive.expired()) return false;
        if (barButtonHeld()) return true;
        barsAfterRelease_ = false;
        rebuildBars();
        return false;
      }, kHeldButtonPoll);
    }
    return;
  }
  for (auto* bar : bars_) pitch_->Gtk::Container::remove(*bar);
  bars_.clear();
  barButtons_.clear();
  const auto* loaded = std::get_if<ExEditorLoaded>(&bloc_->state());
  if (!loaded || loaded->model.fieldMeasures.width() <= 0 || !canvas_.get_realized()) return;
  const ExEditorBlocModel& m = loaded->model;
  auto bloc = bloc_;
  std::weak_ptr<bool> alive = alive_;
  auto makeBar = [&](Rect over, double top, int height) -> Gtk::Box* {
    int x = 0, y = 0;
    if (!canvas_.translate_coordinates(*pitch_, static_cast<int>(over.left), static_cast<int>(top), x, y)) return nullptr;
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    bar->set_halign(Gtk::ALIGN_START);
    bar->set_valign(Gtk::ALIGN_START);
    bar->set_margin_start(std::max(0, x));
    bar->set_margin_top(std::max(0, y));
    bar->set_size_request(static_cast<int>(over.width()), height);
    platform::ui::setBackgroundColor(*bar, 0xFFFFFFFF);
    pitch_->add_overlay(*bar);
    bars_.push_back(bar);
    return bar;
  };
  // A bar over a shape or a static exercise sits on its body like a tab, in the theme's surface colour.
  auto roundTop = [](Gtk::Box& bar) {
    platform::ui::setBackgroundColor(bar, core::mainTheme().colorScheme.surface.value);
    auto css = Gtk::CssProvider::create();
    css->load_from_data("* { border-radius: 10px 10px 0 0; }");
    bar.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
  };
  auto button = [&](Gtk::Box* bar, const std::string& key, Gtk::Widget* content, std::function<void()> action,
                    bool expand = false) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    b->set_name(key);
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_can_focus(false);
    // Flat enough for the 30-pixel bar; an icon alone sits in a fixed 30 x 30 button.
    const bool iconOnly = dynamic_cast<core::IconLabel*>(content) != nullptr;
    if (iconOnly) b->set_size_request(30, 30);
    auto css = Gtk::CssProvider::create();
    css->load_from_data(iconOnly ? "* { padding: 0; min-height: 0; min-width: 0; }"
                                 : "* { padding: 0 4px; min-height: 0; min-width: 0; }");
    b->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    b->add(*content);
    connectHandler(b->signal_clicked(), [alive, action = std::move(action)] {
      if (!alive.expired()) action();
    });
    bar->pack_start(*b, expand, expand);
    barButtons_[key] = b;
  };
  auto glyphOf = [](std::uint32_t code, int size = 20) {
    return Gtk::make_managed<core::IconLabel>(core::IconData{code, core::kFilledSymbolsFont, std::nullopt}, size);
  };
  // Capitals letter by letter, so "Animação" reads "ANIMAÇÃO"; small and cut short where the bar is narrow.
  auto upper = [](const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(Glib::ustring(text).uppercase());
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->get_style_context()->add_class("label-small");
    return label;
  };
  auto askName = [this, bloc, alive](Exercise exercise) {
    top_->dialogs().name(*this, "").then([this, bloc, alive, exercise](std::optional<std::string> name) {
      if (alive.expired() || !name || name->empty() || bloc->isClosed()) return;
      // "Saved" comes from the container once the copy is stored, so a failed store never says it.
      bloc->add<CloneExercise>(exercise, *name, texts_->localeName() == "pt");
    }).ignore();
  };
  for (const auto& shape : m.exEditor.shapes) {
    const Rect r = areaOnCanvas(m, shape.pos);
    Gtk::Box* bar = makeBar(r, r.top - kShapeBar, static_cast<int>(kShapeBar));
    if (!bar) continue;
    bar->set_spacing(0);
    roundTop(*bar);
    const std::string id = shape.id.toDecimal();
    // New exercises are named by the moment they were made.
    auto named = [this]() {
      GDateTime* now = g_date_time_new_now_local();
      gchar* when = g_date_time_format(now, "%Y-%m-%d %H:%M:%S.%f");
      std::string word = texts_->exerciseTool();
      if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      std::string name = word + " " + when;
      g_free(when);
      g_date_time_unref(now);
      return name;
    };
    // The frames picture beside the word, so the way to an animation reads even where the word is cut short.
    auto* animation = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    animation->set_halign(Gtk::ALIGN_CENTER);
    Gtk::Widget* framesPicture = nullptr;
    try {
      framesPicture = core::ColoredSvg::fromAsset("assets/packages/exercises_editor/assets/icons/collection-play-fill.svg",
                                                  core::Color(0xFF1C1B1F), 15, 15, std::string("exercises_editor"));
    } catch (const std::exception&) {
      // Without its picture (an incomplete install) the button keeps the play glyph.
      framesPicture = Gtk::make_managed<core::IconLabel>(0xE037, 15);
    }
    animation->pack_start(*framesPicture, false, false);
    animation->pack_start(*upper(texts_->animation()), false, true);
    button(bar, "ex_shape_animation:" + id, animation, [bloc, shape, named] {
      bloc->add<FromShapeToExercise>(shape, named(), false);
    });
    button(bar, "ex_shape_static:" + id, upper(texts_->staticEx()), [bloc, shape, named] {
      bloc->add<FromShapeToExercise>(shape, named(), true);
    });
    button(bar, "ex_shape_delete:" + id, glyphOf(0xE92E, 16), [bloc, sid = shape.id] { bloc->add<DeleteShape>(sid); });
    // Three sevenths of the bar for each way to an exercise, the last seventh for the delete.
    const int barWidth = static_cast<int>(r.width());
    const int wide = static_cast<int>(std::lround(barWidth * 3.0 / 7.0));
    for (const auto& [key, width] : {std::pair{"ex_shape_animation:" + id, wide}, std::pair{"ex_shape_static:" + id, wide},
                                     std::pair{"ex_shape_delete:" + id, std::max(1, barWidth - 2 * wide)}}) {
      barButtons_[key]->set_size_request(width, static_cast<int>(kShapeBar));
    }
  }
  for (const auto& x : m.exercises) {
    const Rect r = areaOnCanvas(m, x.shape.pos);
    // A static exercise's bar holds only its three buttons, each in a slot 42 wide (42 x 42 cut to the bar's 30),
    // at the right end above the body, its top corners rounded.
    const Rect over = x.isStatic ? Rect{r.right - 3 * kStaticBarSlot, r.top, r.right, r.bottom} : r;
    Gtk::Box* bar = makeBar(over, over.top - kShapeBar, static_cast<int>(kShapeBar));
    if (!bar) continue;
    if (x.isStatic) {
      bar->set_spacing(0);
      roundTop(*bar);
    }
    const std::string id = x.id.toDecimal();
    const Tsid xid = x.id, shapeId = x.shape.id;
    if (playing_.count(xid)) {
      // Played through to the shown frame: the end stays until pause, and play runs it again.
      if (playedThrough_.count(xid)) button(bar, "ex_exercise_play:" + id, glyphOf(0xE037), [this, xid] { play(xid); });
      button(bar, "ex_exercise_pause:" + id, glyphOf(0xE034), [this, xid] {
        playing_.erase(xid);
        playedThrough_.erase(xid);
        canvas_.queue_draw();
        rebuildBars();
      });
      continue;
    }
    if (!x.isStatic) {
      // The frames picture, greyed while the first frame shows: there is nothing to play yet.
      Gtk::Widget* playPicture = nullptr;
      try {
        playPicture = core::ColoredSvg::fromAsset(
            "assets/packages/exercises_editor/assets/icons/collection-play-fill.svg",
            core::Color(x.currentFrame <= 1 ? kDisabledInk : 0xFF1C1B1F), 18, 18, std::string("exercises_editor"));
      } catch (const std::exception&) {
        playPicture = glyphOf(0xE037);
      }
      button(bar, "ex_exercise_play:" + id, playPicture, [this, xid] { play(xid); });
      button(bar, "ex_exercise_edition:" + id, glyphOf(x.editionMode ? 0xF71E : 0xF097),
             [this, bloc, xid, wanted = !x.editionMode] {
               editionAsked_[xid] = wanted;
               bloc->add<ToggleEditionMode>(xid);
             });
      const Frame* first = x.frame(1);
      bool firstHasPath = false;
      if (first)
        for (const auto& e : first->entities) firstHasPath = firstHasPath || !e.offsets.empty();
      if (x.editionMode && x.currentFrame == x.numFrames && (x.numFrames >= 2 || firstHasPath))
        button(bar, "ex_exercise_undo:" + id, glyphOf(0xE166), [bloc, xid] { bloc->add<UndoLastMovement>(xid); });
    }
    const std::size_t firstOfThree = bar->get_children().size();
    button(bar, "ex_exercise_colour:" + id, glyphOf(0xE40A),
           [bloc, shapeId] { bloc->add<EnableModes>(std::nullopt, std::nullopt, shapeId); });
    button(bar, "ex_exercise_save:" + id, glyphOf(0xE161), [askName, x] { askName(x); });
    // An exercise deleted is gone for good (there is no undo for it), so the button asks first, as the other
    // deletions of the pitch do.
    button(bar, "ex_exercise_delete:" + id, glyphOf(0xE92E), [this, bloc, xid, alive, key = "ex_exercise_delete:" + id] {
      Offset at{0, 0};
      auto found = barButtons_.find(key);
      int bx = 0, by = 0;
      if (found != barButtons_.end() &&
          found->second->translate_coordinates(canvas_, found->second->get_allocated_width() / 2,
                                               found->second->get_allocated_height(), bx, by))
        at = Offset{static_cast<double>(bx), static_cast<double>(by)};
      auto ask = askDelete_ ? askDelete_ : DeleteQuestion(showDeleteDialog);
      ask(canvas_, at).then([alive, bloc, xid](bool yes) {
        if (yes && !alive.expired() && !bloc->isClosed()) bloc->add<DeleteExercise>(xid);
      }).ignore();
    });
    if (x.isStatic) {
      const auto three = bar->get_children();
      for (std::size_t i = firstOfThree; i < three.size(); ++i) {
        const int side = static_cast<int>((kStaticBarSlot - 30) / 2);
        three[i]->set_margin_start(side);
        three[i]->set_margin_end(side);
        three[i]->set_valign(Gtk::ALIGN_CENTER);
      }
      continue;
    }
    // The frame bar below the area: one button per frame, the shown one marked, and the last one removable.
    Gtk::Box* frames = makeBar(r, r.bottom, static_cast<int>(kShapeBar));
    if (!frames) continue;
    for (int n = 1; n <= x.numFrames; ++n) {
      auto* label = Gtk::make_managed<Gtk::Label>(std::to_string(n));
      button(frames, "ex_frame:" + id + ":" + std::to_string(n), label, [bloc, xid, n] { bloc->add<ChangeFrame>(xid, n); });
      if (n == x.currentFrame) platform::ui::setBackgroundColor(*barButtons_["ex_frame:" + id + ":" + std::to_string(n)], 0xFFD19424);
    }
    if (x.numFrames >= 2)
      button(frames, "ex_frame_remove:" + id, glyphOf(0xE15B), [bloc, xid] { bloc->add<DeleteLastFrame>(xid); });
  }
  addLineHandles(m);
  for (auto* bar : bars_) bar->show_all();
  syncTexts(m);
}

Gtk::TextView* ExEditorView::textBox(Tsid textId) const {
  auto it = textBoxes_.find(textId);
  return it == textBoxes_.end() ? nullptr : it->second.view;
}

Rect textBoxOnCanvas(const ExEditorBlocModel& m, const ExText& t, std::optional<Tsid> exerciseId) {
  Rect over = m.fieldMeasures;
  if (exerciseId)
    for (const auto& x : m.exercises)
      if (x.id == *exerciseId) over = areaOnCanvas(m, x.shape.pos);
  const double left = over.left + t.position.left * over.width(), top = over.top + t.position.top * over.height();
  return Rect::fromLTWH(left, top, t.position.width(), t.position.height());
}

Offset textCornerOf(const ExEditorBlocModel& m, std::optional<Tsid> exerciseId, Offset corner) {
  Rect over = m.fieldMeasures;
  if (exerciseId)
    for (const auto& x : m.exercises)
      if (x.id == *exerciseId) over = areaOnCanvas(m, x.shape.pos);
  if (over.width() <= 0 || over.height() <= 0) return {0, 0};
  return {(corner.dx - over.left) / over.width(), (corner.dy - over.top) / over.height()};
}

Rect textContainerRect(const ExEditorBlocModel& m, const ExText& t, std::optional<Tsid> exerciseId, Rect box) {
  if (exerciseId) {
    for (const auto& x : m.exercises)
      if (x.id == *exerciseId) {
        const Rect a = areaOnCanvas(m, x.shape.pos);
        return Rect::fromLTWH(box.left - a.left, box.top - a.top, box.width(), box.height());
      }
    return box;
  }
  const Rect f = m.fieldMeasures;
  Offset base{0, 0};
  if (t.shapeId)
    for (const auto& shape : m.exEditor.shapes)
      if (shape.id == *t.shapeId) base = topLeft(shape.pos);
  if (f.width() <= 0 || f.height() <= 0) return box;
  return Rect::fromLTWH((box.left - f.left) / f.width() - base.dx, (box.top - f.top) / f.height() - base.dy,
                        box.width(), box.height());
}

std::optional<TextEdge> textHandleAt(Rect b, Offset p) {
  const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
  // 12 x 20 pixels across the top and bottom edges, 20 x 12 across the sides.
  if (std::abs(p.dx - cx) <= 6 && std::abs(p.dy - b.top) <= 10) return TextEdge::top;
  if (std::abs(p.dx - cx) <= 6 && std::abs(p.dy - b.bottom) <= 10) return TextEdge::bottom;
  if (std::abs(p.dy - cy) <= 6 && std::abs(p.dx - b.left) <= 10) return TextEdge::left;
  if (std::abs(p.dy - cy) <= 6 && std::abs(p.dx - b.right) <= 10) return TextEdge::right;
  return std::nullopt;
}

Rect resizeTextBox(Rect b, TextEdge edge, double dx, double dy) {
  double left = b.left, top = b.top, width = b.width(), height = b.height();
  switch (edge) {
    case TextEdge::top:
      if (height - dy >= kTextMinimum) {
        top += dy;
        height -= dy;
      }
      break;
    case TextEdge::bottom:
      if (height + dy >= kTextMinimum) height += dy;
      break;
    case TextEdge::left:
      if (width - dx >= kTextMinimum) {
        left += dx;
        width -= dx;
      }
      break;
    case TextEdge::right:
      if (width + dx >= kTextMinimum) width += dx;
      break;
  }
  return Rect::fromLTWH(left, top, width, height);
}

void ExEditorView::commitText(const ExEditorBlocModel& m, bool end) {
  if (!m.enabledTextField) return;
  const auto [text, exerciseId] = findText(m, *m.enabledTextField);
  auto box = textBoxes_.find(*m.enabledTextField);
  if (!text || box == textBoxes_.end()) {
    if (end) bloc_->add<ChangeSelectedTool>(m.selectedTool, true);
    return;
  }
  ExText typed = *text;
  typed.text = box->second.view->get_buffer()->get_text();
  bloc_->add<ChangeFieldObject>(typed, exerciseId, std::nullopt, std::nullopt, end);
  if (end) canvas_.grab_focus();
}

void ExEditorView::syncTexts(const ExEditorBlocModel& m) {
  std::map<Tsid, TextBox> kept;
  // The field's and the shapes' texts, then each exercise's.
  std::vector<std::pair<const ExText*, std::optional<Tsid>>> texts;
  for (const auto& [id, text] : m.exEditor.textList) texts.emplace_back(&text, std::nullopt);
  for (const auto& x : m.exercises)
    for (const auto& [id, text] : x.textList) texts.emplace_back(&text, x.id);
  for (const auto& [textPtr, exerciseId] : texts) {
    const ExText& text = *textPtr;
    const Tsid id = text.id;
    TextBox box;
    if (auto it = textBoxes_.find(id); it != textBoxes_.end()) {
      box = it->second;
      textBoxes_.erase(it);
    } else {
      box.box = Gtk::make_managed<Gtk::EventBox>();
      box.box->set_name("ex_object:" + id.toDecimal());
      box.box->set_halign(Gtk::ALIGN_START);
      box.box->set_valign(Gtk::ALIGN_START);
      box.view = Gtk::make_managed<Gtk::TextView>();
      box.view->set_name("ex_text:" + id.toDecimal());
      box.view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
      // A little room under the last line, as in a dense text field.
      box.view->set_bottom_margin(5);
      box.box->add(*box.view);
      // While the field has the focus, a black line under it; drawn with the text, which covers the whole field.
      connectHandler(box.view->signal_draw(), [view = box.view](const Cairo::RefPtr<Cairo::Context>& cr) {
        auto text = view->get_window(Gtk::TEXT_WINDOW_TEXT);
        if (!view->has_focus() || !text || !gtk_cairo_should_draw_window(cr->cobj(), text->gobj())) return false;
        cr->set_source_rgb(0, 0, 0);
        cr->rectangle(0, view->get_allocated_height() - 1, view->get_allocated_width(), 1);
        cr->fill();
        return false;
      });
      connectHandler(box.view->signal_focus_in_event(), [view = box.view](GdkEventFocus*) {
        view->queue_draw();
        return false;
      });
      connectHandler(box.view->signal_focus_out_event(), [view = box.view](GdkEventFocus*) {
        view->queue_draw();
        return false;
      });
      const Tsid textId = id;
      // Taps on a box that is not being edited: edit it, or, with the delete tool, ask before deleting it.
      box.box->add_events(Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
      connectHandler(box.box->signal_button_press_event(), [this, textId](GdkEventButton* e) {
        const auto* model = modelOf(bloc_->state());
        if (!model || e->button != 1 || model->enabledTextField == textId) return false;
        if (model->enabledTextField) commitText(*model, true);
        if (!findText(*model, textId).first) return true;
        textPress_ = TextPress{textId, Offset{e->x_root, e->y_root}};
        return true;
      }, false);
      connectHandler(box.box->signal_motion_notify_event(), [this, textId](GdkEventMotion* e) {
        if (!textPress_ || textPress_->id != textId) return false;
        textPress_->by = Offset{e->x_root - textPress_->at.dx, e->y_root - textPress_->at.dy};
        if (std::abs(textPress_->by.dx) > kDragSlop || std::abs(textPress_->by.dy) > kDragSlop) textPress_->moved = true;
        // The box follows the pointer until it is dropped.
        if (const auto* model = modelOf(bloc_->state()); model && textPress_->moved) syncTexts(*model);
        return true;
      }, false);
      connectHandler(box.box->signal_button_release_event(), [this, textId](GdkEventButton* e) {
        if (!textPress_ || textPress_->id != textId || e->button != 1) return false;
        const TextPress pressed = *std::exchange(textPress_, std::nullopt);
        const auto* model = modelOf(bloc_->state());
        if (!model) return true;
        const auto [t, inExercise] = findText(*model, textId);
        if (!t) return true;
        if (pressed.moved) {
          const Rect b = textBoxOnCanvas(*model, *t, inExercise);
          const Offset corner = textCornerOf(*model, inExercise, Offset{b.left + pressed.by.dx, b.top + pressed.by.dy});
          ExText moved = *t;
          moved.position = Rect::fromLTWH(corner.dx, corner.dy, t->position.width(), t->position.height());
          bloc_->add<ChangeFieldObject>(moved, inExercise);
          return true;
        }
        if (model->selectedTool == Tool::selectToDelete) {
          std::weak_ptr<bool> alive = alive_;
          auto bloc = bloc_;
          auto ask = askDelete_ ? askDelete_ : DeleteQuestion(showDeleteDialog);
          int x = 0, y = 0;
          textBoxes_[textId].box->translate_coordinates(canvas_, 0, 0, x, y);
          ask(canvas_, Offset{static_cast<double>(x), static_cast<double>(y)})
              .then([alive, bloc, o = *t, inExercise](bool yes) {
                if (!alive.expired() && yes && !bloc->isClosed()) bloc->add<DeleteFieldObject>(o, inExercise);
              })
              .ignore();
          return true;
        }
        bloc_->add<EnableModes>(std::nullopt, textId, std::nullopt);
        return true;
      }, false);
      pitch_->add_overlay(*box.box);
      pitch_->set_overlay_pass_through(*box.box, false);
    }
    box.exerciseId = exerciseId;
    const bool editing = m.enabledTextField == id;
    if (text.text != box.taken) {
      box.view->get_buffer()->set_text(text.text);
      box.taken = text.text;
    }
    box.view->set_editable(editing);
    box.view->set_cursor_visible(editing);
    // Away from editing the box takes the presses itself; while editing they go to the text.
    box.box->set_above_child(!editing);
    // Held up by a drag it reads as lifted off the pitch; while edited or empty it shows where to type.
    const bool lifted = textPress_ && textPress_->id == id && textPress_->moved;
    const std::uint32_t fill = lifted ? 0xB3FFFFFF : editing || text.text.empty() ? 0x80FFFFFF : 0x00000000;
    if (box.fill != fill) {
      if (!box.fillCss) {
        box.fillCss = Gtk::CssProvider::create();
        box.view->get_style_context()->add_provider(box.fillCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
      }
      // On the text only: the view under it painted too would double the white.
      char css[160];
      std::snprintf(css, sizeof css,
                    "textview { background-color: transparent; background-image: none; } "
                    "text { background-color: rgba(%u, %u, %u, %.3f); }",
                    (fill >> 16) & 0xFFu, (fill >> 8) & 0xFFu, fill & 0xFFu, ((fill >> 24) & 0xFFu) / 255.0);
      box.fillCss->load_from_data(css);
      box.fill = fill;
    }
    Rect r = textResizing_ && textResizing_->id == id ? textResizing_->box : textBoxOnCanvas(m, text, exerciseId);
    if (textPress_ && textPress_->id == id && textPress_->moved)
      r = Rect::fromLTWH(r.left + textPress_->by.dx, r.top + textPress_->by.dy, r.width(), r.height());
    int x = 0, y = 0;
    canvas_.translate_coordinates(*pitch_, static_cast<int>(r.left), static_cast<int>(r.top), x, y);
    box.box->set_margin_start(std::max(0, x));
    box.box->set_margin_top(std::max(0, y));
    box.box->set_size_request(static_cast<int>(r.width()), static_cast<int>(r.height()));
    box.box->show_all();
    if (editing && !box.view->has_focus()) box.view->grab_focus();
    kept[id] = box;
  }
  for (auto& [id, gone] : textBoxes_) pitch_->Gtk::Container::remove(*gone.box);
  textBoxes_ = std::move(kept);
}

Rect resizeFrame(Rect r, FrameCorner corner, double dx, double dy) {
  double left = r.left, top = r.top, width = r.width(), height = r.height();
  auto fromLeft = [&] {
    if (width - dx >= kMinFrameWidth) {
      left += dx;
      width -= dx;
    }
  };
  auto fromRight = [&] {
    if (width + dx >= kMinFrameWidth) width += dx;
  };
  auto fromTop = [&] {
    if (height - dy >= kMinFrameHeight) {
      top += dy;
      height -= dy;
    }
  };
  auto fromBottom = [&] {
    if (height + dy >= kMinFrameHeight) height += dy;
  };
  switch (corner) {
    case FrameCorner::topLeft: fromLeft(); fromTop(); break;
    case FrameCorner::topRight: fromTop(); fromRight(); break;
    case FrameCorner::bottomLeft: fromBottom(); fromLeft(); break;
    case FrameCorner::bottomRight: fromRight(); fromBottom(); break;
  }
  return Rect{left, top, left + width, top + height};
}

std::optional<FrameCorner> frameCornerAt(Rect r, Offset p) {
  // Later handles lie over earlier ones, so they are asked first.
  const std::pair<FrameCorner, Rect> boxes[] = {
      {FrameCorner::bottomRight, Rect::fromLTWH(r.right - 5, r.bottom - 5, 20, 12)},
      {FrameCorner::topLeft, Rect::fromLTWH(r.left - 15, r.top - 5, 20, 12)},
      {FrameCorner::bottomLeft, Rect::fromLTWH(r.left - 7, r.bottom - 5, 12, 20)},
      {FrameCorner::topRight, Rect::fromLTWH(r.right - 7, r.top - 15, 12, 20)},
  };
  for (const auto& [corner, box] : boxes)
    if (p.dx >= box.left && p.dx < box.right && p.dy >= box.top && p.dy < box.bottom) return corner;
  return std::nullopt;
}

std::string frameMeasure(double pixels, double fieldPixels, double fieldMetres) {
  if (fieldPixels <= 0) return "";
  return formatMeasurement(pixels / fieldPixels * fieldMetres - 8);
}

void ExEditorView::togglePlayerHandle(const ExEditorBlocModel& m, Tsid playerId) {
  // A tap on a player with the player or the delete tool shows or hides his handle and places no player over him;
  // the tool stays. The handle shows only once the tool is none or the player one again.
  if (m.selectedObject == playerId) {
    bloc_->add<EnableModes>(std::nullopt, std::nullopt, std::nullopt);
    return;
  }
  bloc_->add<EnableModes>(std::nullopt, std::nullopt, playerId);
  bloc_->add<ChangeSelectedTool>(m.selectedTool);
}

void ExEditorView::toggleRotation(Tsid goalId) {
  if (!rotatingGoals_.erase(goalId)) rotatingGoals_.insert(goalId);
  canvas_.queue_draw();
}

std::optional<ExEditorView::GoalOnCanvas> ExEditorView::goalOnCanvas(const ExEditorBlocModel& m, Tsid id) const {
  const Size size = sizeOf(m.fieldMeasures);
  for (const auto& g : m.exEditor.goals)
    if (g.id == id)
      return GoalOnCanvas{g, std::nullopt,
                          topLeft(m.fieldMeasures) + Offset{g.pos.dx * size.width, g.pos.dy * size.height}};
  for (const auto& x : m.exercises) {
    if (playing_.count(x.id)) continue;
    const Rect a = areaOnCanvas(m, x.shape.pos);
    for (const auto& g : x.goals)
      if (g.id == id) return GoalOnCanvas{g, x.id, Offset{a.left + g.pos.dx * a.width(), a.top + g.pos.dy * a.height()}};
  }
  return std::nullopt;
}

Offset goalRotateControlAt(Offset centre, double angle) {
  // Straight below the centre in the goal's own frame: half the box's height less half the icon's.
  const double down = kGoalHeight / 2 - kRotateControl / 2;
  return {centre.dx - down * std::sin(angle), centre.dy + down * std::cos(angle)};
}

double goalAngleTowards(Offset centre, Offset pointer) {
  // The control lies a quarter turn on from the goal's angle (straight below at 0).
  return std::atan2(pointer.dy - centre.dy, pointer.dx - centre.dx) - M_PI / 2;
}

Rect exitSide(Rect area, Offset ball) {
  const double half = kBallSize / 2;
  Rect side{};
  if (ball.dx - half < area.left) side = Rect{1, 0, 0, 0};
  if (ball.dx + half > area.right) side = Rect{0, 0, 1, 0};
  if (ball.dy - half < area.top) side = Rect{0, 1, 0, 0};
  if (ball.dy + half > area.bottom) side = Rect{0, 0, 0, 1};
  return side;
}

}  // namespace veltra::exercises_editor

