#include "veltra/exercises_editor/ex_editor_view.h"
#include "veltra/exercises_editor/exercise_actions.h"

#include <gdk/gdkkeysyms.h>

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/painters.h"
#include "veltra/persistence/models/exercises/default_field.h"

namespace veltra::exercises_editor {

namespace {

std::shared_ptr<const pitch::FieldLayoutConfiguration> editorField() {
  auto c = std::make_shared<pitch::FieldLayoutConfiguration>();
  c->dimensions = pitch::FieldDimensions{kFieldWidthMetres, kFieldHeightMetres};
  return c;
}

struct ToolEntry {
  Tool tool;
  const char* label;
  const char* key;
};
constexpr ToolEntry kTools[] = {
    {Tool::player, "player", "ex_tool_player"}, {Tool::ball, "ball", "ex_tool_ball"},
    {Tool::cone, "cone", "ex_tool_cone"},       {Tool::goal1, "goal", "ex_tool_goal1"},
    {Tool::exercise, "exercise", "ex_tool_exercise"}, {Tool::cancel, "cancel", "ex_tool_cancel"},
};

}  // namespace

ExEditorView::ExEditorView(std::shared_ptr<ExEditorBloc> bloc, std::function<void(std::optional<bool>)> onDossier)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), bloc_(std::move(bloc)), field_(editorField(), true, 16) {
  set_name("ex_editor");
  // Actions started from inside the screen go through its state container.
  attachEditor(*this, bloc_);
  if (onDossier) {
    dossier_ = std::make_unique<Gtk::Button>("Dossier");
    dossier_->set_name("ex_tool_dossier");
    dossier_->signal_clicked().connect([onDossier] { onDossier(true); });
    tools_.pack_start(*dossier_, Gtk::PACK_SHRINK);
  }
  for (const auto& t : kTools) {
    auto button = std::make_unique<Gtk::ToggleButton>(t.label);
    button->set_name(t.key);
    const Tool tool = t.tool;
    button->signal_toggled().connect([this, tool] {
      if (updatingTools_) return;
      bloc_->add<ChangeSelectedTool>(tool, true);
    });
    tools_.pack_start(*button, Gtk::PACK_SHRINK);
    toolButtons_[t.tool] = std::move(button);
  }
  pack_start(tools_, Gtk::PACK_SHRINK);
  message_.set_name("ex_message");
  pack_start(message_, Gtk::PACK_SHRINK);
  field_.set_hexpand(true);
  field_.set_vexpand(true);
  canvas_.set_name("ex_field_canvas");
  canvas_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  canvas_.set_can_focus(true);
  canvas_.signal_draw().connect(sigc::mem_fun(*this, &ExEditorView::onDraw), false);
  canvas_.signal_button_press_event().connect(sigc::mem_fun(*this, &ExEditorView::onPress), false);
  canvas_.signal_size_allocate().connect([this](Gtk::Allocation&) { sendMeasures(); });
  signal_key_press_event().connect(sigc::mem_fun(*this, &ExEditorView::onKey), false);
  field_.addChild(canvas_);
  pack_start(field_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  subscription_ = bloc_->stream().listen([this](ExEditorState s) { onState(s); });
}

ExEditorView::~ExEditorView() { subscription_.cancel().ignore(); }

Gtk::ToggleButton* ExEditorView::toolButton(Tool tool) {
  auto it = toolButtons_.find(tool);
  return it == toolButtons_.end() ? nullptr : it->second.get();
}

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
    updatingTools_ = true;
    for (auto& [tool, button] : toolButtons_) button->set_active(tool == loaded->model.selectedTool);
    updatingTools_ = false;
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
  placeAt(CoordinateUtils::normalizeOffset(Offset{event->x, event->y} - topLeft(model->fieldMeasures), size));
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
