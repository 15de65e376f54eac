#pragma once
// The editing body: the objects menu at the left, the pitch in the middle with the save menu above it and the
// strip of goals and cones at its lower left, and the right column with the exercise tool and colours. A tap on
// the pitch places the chosen object; the pitch shows the open project's objects, shapes and exercises as the
// state container holds them.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include "veltra/exercises_editor/ex_editor_bloc.h"
#include "veltra/exercises_editor/ex_editor_menus.h"
#include "veltra/pitch/soccer_field.h"
#include "veltra/platform/async/stream.h"

namespace veltra::exercises_editor {

class ExEditorView : public Gtk::Box {
 public:
  // New identifiers for placed objects come from the service. With `onDossier`, a "Dossier" tile opens the
  // screen's list of projects (true opens, false closes, none toggles).
  explicit ExEditorView(std::shared_ptr<ExEditorBloc> bloc,
                        std::function<void(std::optional<bool>)> onDossier = {},
                        std::shared_ptr<const ExercisesEditorLocalizations> texts = nullptr);
  ~ExEditorView() override;

  Gtk::DrawingArea& canvas() { return canvas_; }
  // The tile of a tool; the goals and the cone only while their strip is open.
  Gtk::Button* toolButton(Tool tool);
  // None without `onDossier`.
  Gtk::Button* dossierButton();
  ObjectsMenuWidget& objectsMenu() { return *objects_; }
  MoreObjectsMenu& objectsStrip() { return *strip_; }
  RightSideMenu& rightMenu() { return *right_; }
  TopMenu& topMenu() { return *top_; }
  const Gtk::Label& messageLabel() const { return message_; }
  int paints() const { return paints_; }

 private:
  void onState(const ExEditorState& state);
  bool onDraw(const Cairo::RefPtr<Cairo::Context>& cr);
  bool onPress(GdkEventButton* event);
  bool onKey(GdkEventKey* event);
  void placeAt(Offset normalised);
  void sendMeasures();

  std::shared_ptr<ExEditorBloc> bloc_;
  ObjectsMenuWidget* objects_ = nullptr;
  MoreObjectsMenu* strip_ = nullptr;
  RightSideMenu* right_ = nullptr;
  TopMenu* top_ = nullptr;
  pitch::SoccerField field_;
  Gtk::DrawingArea canvas_;
  Gtk::Label message_;
  platform::async::StreamSubscription subscription_;
  int paints_ = 0;
  Rect sentField_;
};

}  // namespace veltra::exercises_editor
