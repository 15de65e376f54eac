#include "veltra/exercises_editor/ex_editor_view.h"
#include "veltra/exercises_editor/exercise_actions.h"

#include <gdk/gdkkeysyms.h>

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/painters.h"
#include "veltra/persistence/models/exercises/default_field.h"
#include "veltra/platform/ui/overlay_host.h"

#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>

#include "veltra/core/shared/widgets/icons.h"

namespace veltra::exercises_editor {

namespace {

std::shared_ptr<const pitch::FieldLayoutConfiguration> editorField() {
  auto c = std::make_shared<pitch::FieldLayoutConfiguration>();
  c->dimensions = pitch::FieldDimensions{kFieldWidthMetres, kFieldHeightMetres};
  return c;
}

constexpr std::uint32_t kBodyGreen = 0xFF6D8E1B;
constexpr double kDragSlop = 4;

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

Rect spanned(Offset a, Offset b) {
  return Rect{std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::max(a.dx, b.dx), std::max(a.dy, b.dy)};
}

bool selectingMode(const ExEditorBlocModel& m) { return m.selectedTool == Tool::selectToDelete || m.saveArea; }
constexpr int kPitchBottomInset = 30;

}  // namespace

ExEditorView::ExEditorView(std::shared_ptr<ExEditorBloc> bloc, std::function<void(std::optional<bool>)> onDossier,
                           std::shared_ptr<const ExercisesEditorLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), bloc_(std::move(bloc)), field_(editorField(), true, 16) {
  set_name("ex_editor");
  if (!texts) texts = lookupExercisesEditorLocalizations(core::Locale("en", "GB"));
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
                     Gdk::KEY_PRESS_MASK);
  canvas_.set_can_focus(true);
  canvas_.signal_draw().connect(sigc::mem_fun(*this, &ExEditorView::onDraw), false);
  canvas_.signal_button_press_event().connect(sigc::mem_fun(*this, &ExEditorView::onPress), false);
  canvas_.signal_motion_notify_event().connect(sigc::mem_fun(*this, &ExEditorView::onMotion), false);
  canvas_.signal_button_release_event().connect(sigc::mem_fun(*this, &ExEditorView::onRelease), false);
  canvas_.signal_size_allocate().connect([this](Gtk::Allocation&) { sendMeasures(); });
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
  saveArea_.signal_clicked().connect([this] {
    std::weak_ptr<bool> alive = alive_;
    auto bloc = bloc_;
    top_->dialogs().name(*this, "").then([alive, bloc](std::optional<std::string> name) {
      if (alive.expired() || !name || bloc->isClosed()) return;
      bloc->add<SaveSelectedArea>(std::nullopt, *name);
    }).ignore();
  });
  area->add_overlay(saveArea_);
  message_.set_name("ex_message");
  message_.set_halign(Gtk::ALIGN_END);
  message_.set_valign(Gtk::ALIGN_END);
  area->add_overlay(message_);
  pack_start(*area, Gtk::PACK_EXPAND_WIDGET);

  right_ = Gtk::make_managed<RightSideMenu>(bloc_, texts);
  pack_start(*right_, Gtk::PACK_SHRINK);
  show_all();
  subscription_ = bloc_->stream().listen([this](ExEditorState s) { onState(s); });
}

ExEditorView::~ExEditorView() {
  alive_.reset();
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
    message_.set_text(loaded->message ? loaded->message->text : "");
    if (!(loaded->model.fieldMeasures == sentField_)) {
      sentField_ = Rect{};
      sendMeasures();
    }
  }
  placeConfirm();
  canvas_.queue_draw();
}

bool ExEditorView::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
  ++paints_;
  const auto* model = modelOf(bloc_->state());
  if (!model) return true;
  if (dragged_ && moved_ && pressAt_ && !selecting_) {
    const Size size = sizeOf(model->fieldMeasures);
    if (auto object = freeObject(*model, *dragged_)) {
      const Offset centre = posOf(*object);
      const Offset moved{centre.dx + (dragTo_.dx - pressAt_->dx) / size.width,
                         centre.dy + (dragTo_.dy - pressAt_->dy) / size.height};
      paintProject(cr->cobj(), withObjectAt(*model, *dragged_, moved));
    }
  } else {
    paintProject(cr->cobj(), *model);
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
  const Size size = sizeOf(model->fieldMeasures);
  if (size.width <= 0 || size.height <= 0) return false;
  const Offset p{event->x, event->y};
  pressAt_ = p;
  dragTo_ = p;
  moved_ = false;
  selecting_ = selectingMode(*model);
  dragged_.reset();
  area_ = Rect{};
  dragged_ = objectAt(*model, p - topLeft(model->fieldMeasures));
  return true;
}

bool ExEditorView::onMotion(GdkEventMotion* event) {
  if (!pressAt_) return false;
  const Offset p{event->x, event->y};
  dragTo_ = p;
  if (std::abs(p.dx - pressAt_->dx) > kDragSlop || std::abs(p.dy - pressAt_->dy) > kDragSlop) moved_ = true;
  if (selecting_ && moved_) {
    area_ = spanned(*pressAt_, p);
    bloc_->add<ChangeSelectedArea>(area_);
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
  // In a selecting mode a drag, or a tap on the grass, chooses an area; a tap on an object is the object's.
  if (std::exchange(selecting_, false) && (moved_ || !dragged_)) {
    dragged_.reset();
    if (moved_) area_ = spanned(start, end);
    moved_ = false;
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
    auto ask = askDelete_ ? askDelete_ : DeleteQuestion(showDeleteDialog);
    ask(canvas_, end).then([alive, bloc, o = *object](bool yes) {
      if (alive.expired() || bloc->isClosed() || !yes) return;
      bloc->add<DeleteFieldObject>(o);
    }).ignore();
    return true;
  }
  if (dragged && model->selectedTool == Tool::cancel) {
    // Without a tool a tap picks the object under it, for Delete.
    bloc_->add<EnableModes>(std::nullopt, std::nullopt, *dragged);
    return true;
  }
  onTap(end);
  return true;
}

void ExEditorView::onTap(Offset point) {
  const auto* model = modelOf(bloc_->state());
  if (!model || model->selectedTool == Tool::cancel) return;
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
  if (tool != Tool::player && tool != Tool::ball && tool != Tool::cone && tool != Tool::goal1) return;
  // A new object needs its identifier first; the edit goes in as soon as it is there.
  service->newId()
      .then([bloc, tool, p](Tsid id) {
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
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name("ex_delete_confirm");
  button->set_relief(Gtk::RELIEF_NONE);
  button->add(*Gtk::make_managed<core::IconLabel>(0xE872, 16));
  button->signal_clicked().connect([done, popover] {
    if (!done->isCompleted()) done->complete(true);
    popover->popdown();
  });
  popover->add(*button);
  constexpr const char* kOpenPopup = "veltra-exercises-delete-popup";
  g_object_set_data(G_OBJECT(canvas.gobj()), kOpenPopup, popover);
  GtkWidget* owner = canvas.gobj();
  popover->signal_closed().connect([done, popover, owner] {
    if (!done->isCompleted()) done->complete(false);
    if (g_object_get_data(G_OBJECT(owner), kOpenPopup) == popover) g_object_set_data(G_OBJECT(owner), kOpenPopup, nullptr);
    Glib::signal_idle().connect_once([popover] { delete popover; });
  });
  button->show_all();
  popover->popup();
  return done->future();
}

Gtk::Widget* openDeletePopup(Gtk::Widget& canvas) {
  return static_cast<Gtk::Popover*>(g_object_get_data(G_OBJECT(canvas.gobj()), "veltra-exercises-delete-popup"));
}

}  // namespace veltra::exercises_editor
