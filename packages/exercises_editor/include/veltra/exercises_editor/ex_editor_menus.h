#pragma once
// The menus around the editor's pitch: the objects menu at the left (tools and the dossier), the strip of goals and
// cones at the bottom left, the right column with the exercise tool and the colour panels, and the save menu at
// the top. Each follows the container's state and sends it the user's choices.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include "veltra/exercises_editor/ex_editor_bloc.h"
#include "veltra/exercises_editor/exercises_editor_registration.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/async/timer.h"

namespace veltra::exercises_editor {

inline constexpr int kObjectsMenuWidth = 90;
inline constexpr int kRightMenuWidth = 167;
inline constexpr int kTopMenuHeight = 60;

// Width of the open strip of goals and cones for a screen of that width.
double objectsStripWidth(double screenWidth);
// "ex_attr_player_colour:" and the like followed by the colour's 8 lower-case ARGB digits.
std::string colourKey(const std::string& prefix, std::uint32_t argb);
const std::vector<std::uint32_t>& playerColours();
const std::vector<std::uint32_t>& coneColours();

// A small drawing used as a tile's icon.
class PainterIcon : public Gtk::DrawingArea {
 public:
  using Paint = std::function<void(cairo_t*, double width, double height)>;
  PainterIcon(int width, int height, Paint paint);
  void setPaint(Paint paint);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Paint paint_;
};

// A tool tile: the icon and an optional label, lightly highlighted while selected.
class ObjectWidget : public Gtk::Button {
 public:
  ObjectWidget(Gtk::Widget* icon, std::optional<std::string> label, std::function<void()> onTap);
  void setSelected(bool selected);
  bool selected() const { return selected_; }

 private:
  bool selected_ = false;
};

enum class ArrowDirection { left, right };

// The 22 x 22 button that folds and unfolds the strip.
class SmallExpandButton : public Gtk::Button {
 public:
  SmallExpandButton(ArrowDirection direction, std::function<void()> onPress);
};

// The dark column at the left: dossier, text, delete selection and cancel; then ball and player.
class ObjectsMenuWidget : public Gtk::Box {
 public:
  ObjectsMenuWidget(std::shared_ptr<ExEditorBloc> bloc, std::shared_ptr<const ExercisesEditorLocalizations> texts,
                    std::function<void(std::optional<bool>)> onDossier);
  ~ObjectsMenuWidget() override;
  // The tile of a tool; none for a tool of another menu.
  ObjectWidget* tile(Tool tool) const;
  ObjectWidget* dossierTile() const { return dossier_; }
  // The colour the player tile is drawn in.
  std::uint32_t playerTint() const { return tint_; }

 private:
  void onState(const ExEditorState& state);
  std::shared_ptr<ExEditorBloc> bloc_;
  Gtk::Box first_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box second_{Gtk::ORIENTATION_VERTICAL, 4};
  ObjectWidget* dossier_ = nullptr;
  std::map<Tool, ObjectWidget*> tiles_;
  PainterIcon* playerIcon_ = nullptr;
  std::uint32_t tint_ = 0;
  platform::async::StreamSubscription subscription_;
};

// The strip of goals and cones at the bottom left of the pitch, folded at first.
class MoreObjectsMenu : public Gtk::Box {
 public:
  explicit MoreObjectsMenu(std::shared_ptr<ExEditorBloc> bloc);
  ~MoreObjectsMenu() override;
  bool expanded() const { return expanded_; }
  Gtk::Button& toggle() { return *toggle_; }
  ObjectWidget* tile(Tool tool) const;

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void rebuild();
  void onState(const ExEditorState& state);
  std::shared_ptr<ExEditorBloc> bloc_;
  bool expanded_ = false;
  Gtk::Button* toggle_ = nullptr;
  Gtk::Box* box_ = nullptr;
  std::map<Tool, ObjectWidget*> tiles_;
  PainterIcon* coneIcon_ = nullptr;
  int stripWidth_ = 0;
  platform::async::StreamSubscription subscription_;
};

// The column at the right: the exercise tool and, for the player or cone tool or a selected exercise, the colours.
class RightSideMenu : public Gtk::Box {
 public:
  RightSideMenu(std::shared_ptr<ExEditorBloc> bloc, std::shared_ptr<const ExercisesEditorLocalizations> texts);
  ~RightSideMenu() override;
  ObjectWidget* exerciseTile() const { return exercise_; }
  // "none", "player", "cone" or "background".
  std::string panel() const { return panel_; }
  // The colour buttons shown, in their order.
  const std::vector<Gtk::Button*>& colourButtons() const { return colours_; }
  // A background colour chosen in the picker: sent 300 ms after the last of a burst.
  void backgroundColourChanged(std::uint32_t argb);

 private:
  void onState(const ExEditorState& state);
  void showPanel(const std::string& panel);
  std::shared_ptr<ExEditorBloc> bloc_;
  std::shared_ptr<const ExercisesEditorLocalizations> texts_;
  ObjectWidget* exercise_ = nullptr;
  Gtk::Box panelBox_{Gtk::ORIENTATION_VERTICAL, 6};
  std::string panel_ = "none";
  std::vector<Gtk::Button*> colours_;
  platform::async::Timer colourTimer_;
  platform::async::StreamSubscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The questions the save menu asks; the defaults are the module's dialogs.
struct SaveDialogs {
  // What to save; none when dismissed.
  std::function<Future<std::optional<TypeOfSave>>(Gtk::Widget& context)> choose;
  // A name, starting from `initial`; none when dismissed.
  std::function<Future<std::optional<std::string>>(Gtk::Widget& context, std::string initial)> name;
};

// The save menu over the pitch's top: one button that asks what to save and then names it.
class TopMenu : public Gtk::Box {
 public:
  TopMenu(std::shared_ptr<ExEditorBloc> bloc, std::shared_ptr<const ExercisesEditorLocalizations> texts,
          SaveDialogs dialogs = {});
  ~TopMenu() override;
  Gtk::Button& saveButton() { return save_; }
  // Other questions; a missing one stays the module's dialog.
  void setDialogs(SaveDialogs dialogs);
  const SaveDialogs& dialogs() const { return dialogs_; }
  // The flow the button starts; ends when its last question is answered. Only one runs at a time: the button
  // waits, insensitive, until it ends.
  Future<void> save();
  bool saving() const { return saving_; }

 private:
  void onState(const ExEditorState& state);
  std::shared_ptr<ExEditorBloc> bloc_;
  std::shared_ptr<const ExercisesEditorLocalizations> texts_;
  SaveDialogs dialogs_;
  Gtk::Button save_;
  bool saving_ = false;
  platform::async::StreamSubscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::exercises_editor
