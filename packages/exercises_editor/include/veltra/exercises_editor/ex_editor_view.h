#pragma once
// The editor screen: a row of tools above the pitch; a tap places the chosen object, the pitch shows the open
// project's objects, shapes and exercises as the state container holds them.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>

#include "veltra/exercises_editor/ex_editor_bloc.h"
#include "veltra/pitch/soccer_field.h"
#include "veltra/platform/async/stream.h"

namespace veltra::exercises_editor {

class ExEditorView : public Gtk::Box {
 public:
  // New identifiers for placed objects come from the service. With `onDossier`, a "Dossier" tile opens the
  // screen's list of projects (true opens, false closes, none toggles).
  explicit ExEditorView(std::shared_ptr<ExEditorBloc> bloc,
                        std::function<void(std::optional<bool>)> onDossier = {});
  ~ExEditorView() override;

  Gtk::DrawingArea& canvas() { return canvas_; }
  Gtk::ToggleButton* toolButton(Tool tool);
  // None without `onDossier`.
  Gtk::Button* dossierButton() { return dossier_.get(); }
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
  Gtk::Box tools_{Gtk::ORIENTATION_HORIZONTAL, 4};
  std::map<Tool, std::unique_ptr<Gtk::ToggleButton>> toolButtons_;
  std::unique_ptr<Gtk::Button> dossier_;
  pitch::SoccerField field_;
  Gtk::DrawingArea canvas_;
  Gtk::Label message_;
  platform::async::StreamSubscription subscription_;
  bool updatingTools_ = false;
  int paints_ = 0;
  Rect sentField_;
};

}  // namespace veltra::exercises_editor
