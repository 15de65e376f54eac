#include "veltra/exercises_editor/ex_editor_view.h"
#include "veltra/exercises_editor/exercise_actions.h"

#include <gdk/gdkkeysyms.h>

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/painters.h"
#include "veltra/persistence/models/exercises/default_field.h"
#include "veltra/platform/ui/overlay_host.h"

#include <gtkmm/overlay.h>

namespace veltra::exercises_editor {

namespace {

std::shared_ptr<const pitch::FieldLayoutConfiguration> editorField() {
  auto c = std::make_shared<pitch::FieldLayoutConfiguration>();
  c->dimensions = pitch::FieldDimensions{kFieldWidthMetres, kFieldHeightMetres};
  return c;
}

constexpr std::uint32_t kBodyGreen = 0xFF6D8E1B;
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
  area->set_hexpand(true);
  area->set_vexpand(true);
  field_.set_hexpand(true);
  field_.set_vexpand(true);
  field_.set_margin_top(kTopMenuHeight);
  field_.set_margin_bottom(kPitchBottomInset);
  canvas_.set_name("ex_field_canvas");
  canvas_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  canvas_.set_can_focus(true);
  canvas_.signal_draw().connect(sigc::mem_fun(*this, &ExEditorView::onDraw), false);
  canvas_.signal_button_press_event().connect(sigc::mem_fun(*this, &ExEditorView::onPress), false);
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

ExEditorView::~ExEditorView() { subscription_.cancel().ignore(); }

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
  canvas_.queue_draw();
}

bool ExEditorView::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
  ++paints_;
  if (const auto* model = modelOf(bloc_->state())) paintProject(cr->cobj(), *model);
  return true;
}

bool ExEditorView::onPress(GdkEventButton* event) {
  canvas_.grab_focus();
  const auto* model = modelOf(bloc_->state());
  if (!model || event->button != 1) return false;
  const Size size = sizeOf(model->fieldMeasures);
  if (size.width <= 0 || size.height <= 0) return false;
  const Offset onField = Offset{event->x, event->y} - topLeft(model->fieldMeasures);
  if (model->selectedTool == Tool::cancel) {
    // Without a tool a tap picks the object under it, for Delete.
    if (auto id = objectAt(*model, onField)) bloc_->add<EnableModes>(std::nullopt, std::nullopt, *id);
    return true;
  }
  placeAt(CoordinateUtils::normalizeOffset(onField, size));
  return true;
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

}  // namespace veltra::exercises_editor
