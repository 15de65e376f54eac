#pragma once
// The editing body: the objects menu at the left, the pitch in the middle with the save menu above it and the
// strip of goals and cones at its lower left, and the right column with the exercise tool and colours. A tap on
// the pitch places the chosen object; the pitch shows the open project's objects, shapes and exercises as the
// state container holds them.

#include <functional>
#include <map>
#include <string>
#include <vector>
#include <memory>
#include <optional>
#include <set>

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/textview.h>

#include "veltra/exercises_editor/axis_lines.h"
#include "veltra/exercises_editor/ex_editor_bloc.h"
#include "veltra/exercises_editor/ex_editor_menus.h"
#include "veltra/pitch/soccer_field.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/async/stream.h"

namespace veltra::exercises_editor {

enum class FrameCorner { topLeft, topRight, bottomLeft, bottomRight };
enum class TextEdge { top, bottom, left, right };

class ExEditorView : public Gtk::Box {
 public:
  // New identifiers for placed objects come from the service. With `onDossier`, a "Dossier" tile opens the
  // screen's list of projects (true opens, false closes, none toggles).
  explicit ExEditorView(std::shared_ptr<ExEditorBloc> bloc,
                        std::function<void(std::optional<bool>)> onDossier = {},
                        std::shared_ptr<const ExercisesEditorLocalizations> texts = nullptr,
                        std::shared_ptr<platform::ui::FrameClock> clock = nullptr);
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
  int paints() const { return paints_; }
  // The confirm button of a selected area to save; shown only while one is selected.
  Gtk::Button& saveAreaButton() { return saveArea_; }
  // The question before deleting: true deletes. Given a point of the canvas where the popup points.
  using DeleteQuestion = std::function<Future<bool>(Gtk::Widget& canvas, Offset at)>;
  void setDeleteQuestion(DeleteQuestion question) { askDelete_ = std::move(question); }
  // A control of a shape's or an exercise's bars by its key ("ex_shape_static:<id>", "ex_exercise_play:<id>",
  // "ex_frame:<id>:<n>" and the like); none when not shown.
  Gtk::Button* barButton(const std::string& key) const;
  // The box of a text on the field; none when the project has no such text.
  Gtk::TextView* textBox(Tsid textId) const;
  // Whether the exercise is being played back, and the step and fraction it shows.
  bool playing(Tsid exerciseId) const { return playing_.count(exerciseId) > 0; }
  std::pair<int, double> playbackOf(Tsid exerciseId) const;
  // Whether the goal shows its rotate control.
  bool showsRotateControl(Tsid goalId) const { return rotatingGoals_.count(goalId) > 0; }

 private:
  void onState(const ExEditorState& state);
  bool onDraw(const Cairo::RefPtr<Cairo::Context>& cr);
  bool onPress(GdkEventButton* event);
  bool onMotion(GdkEventMotion* event);
  void showLineCursor(Offset point);
  bool onRelease(GdkEventButton* event);
  void onTap(Offset point);
  void placeConfirm();
  void rebuildBars();
  void syncTexts(const ExEditorBlocModel& model);
  // Stores the text being edited as typed; `end` leaves editing.
  void commitText(const ExEditorBlocModel& model, bool end);
  void play(Tsid exerciseId);
  bool tapInExercise(const ExEditorBlocModel& model, Offset point);
  std::optional<std::pair<Tsid, Tsid>> framePlayerAt(const ExEditorBlocModel& model, Offset point) const;
  bool onKey(GdkEventKey* event);
  void placeAt(Offset normalised);
  void sendMeasures();
  // The add-line handles of the field and of each exercise, made with the bars.
  void addLineHandles(const ExEditorBlocModel& model);
  void onLineHandle(AddLineHandle handle, std::optional<Tsid> exerciseId);
  // The line a press took ends its drag or its tap.
  void releaseLine(const ExEditorBlocModel& model, LineHit line, Offset start, Offset end, bool moved);

  std::shared_ptr<ExEditorBloc> bloc_;
  ObjectsMenuWidget* objects_ = nullptr;
  MoreObjectsMenu* strip_ = nullptr;
  RightSideMenu* right_ = nullptr;
  TopMenu* top_ = nullptr;
  pitch::SoccerField field_;
  Gtk::DrawingArea canvas_;
  // The last message shown as a snack bar.
  std::optional<Message> shownMessage_;
  platform::async::StreamSubscription subscription_;
  int paints_ = 0;
  Rect sentField_;
  Gtk::Overlay* pitch_ = nullptr;
  Gtk::Button saveArea_;
  DeleteQuestion askDelete_;
  // The press under way: where it began, the object it took, whether it moved, and a selection drag.
  std::optional<Offset> pressAt_;
  std::optional<Tsid> dragged_;
  Offset dragTo_{};
  bool moved_ = false;
  bool selecting_ = false;
  Rect area_{};
  std::shared_ptr<const ExercisesEditorLocalizations> texts_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  std::map<std::string, Gtk::Button*> barButtons_;
  struct TextBox {
    Gtk::EventBox* box = nullptr;
    Gtk::TextView* view = nullptr;
    std::string taken;  // the text last taken from the model
    std::optional<Tsid> exerciseId;  // the exercise whose list holds it
    Glib::RefPtr<Gtk::CssProvider> fillCss;  // the field's background
    std::optional<std::uint32_t> fill;  // the background last given to the field
  };
  // The edited text's box being resized by one of its handles, as it stands.
  struct TextResizing {
    Tsid id;
    TextEdge edge = TextEdge::right;
    Rect box{};
    Offset last{};
  };
  std::optional<TextResizing> textResizing_;
  // A press on a text box not being edited: a tap edits or deletes it, a drag moves it.
  struct TextPress {
    Tsid id;
    Offset at{};  // where the press was, on the screen
    Offset by{};  // how far the pointer went since
    bool moved = false;
  };
  std::optional<TextPress> textPress_;
  std::map<Tsid, TextBox> textBoxes_;
  std::vector<Gtk::Widget*> bars_;
  bool barsQueued_ = false;
  // The bars are made again once no button of theirs is held; until then it is looked at every few milliseconds.
  bool barsAfterRelease_ = false;
  static constexpr unsigned kHeldButtonPoll = 20;
  bool barButtonHeld() const;
  // Exercises being played back, with the time their playback began.
  std::map<Tsid, std::int64_t> playing_;
  // Edition mode asked of an exercise and not yet in the container's state: a press meanwhile already goes where the
  // asked mode sends it (a player's move, not the whole exercise).
  std::map<Tsid, bool> editionAsked_;
  // Of those, the ones whose playback has reached the shown frame: their bar offers play again beside pause.
  std::set<Tsid> playedThrough_;
  bool playbackEnded(Tsid exerciseId) const;
  std::uint64_t tick_ = 0;
  // A player of an animated exercise being moved in its frame, and the pointer's path.
  std::optional<std::pair<Tsid, Tsid>> framePlayer_;
  Path framePath_;
  // A player already moved in the shown frame, or in a frame before the last: picked up and dropped back unchanged.
  bool frameObjectInert(const ExEditorBlocModel& model, Tsid exerciseId, Tsid entityId) const;
  // A corner of a shape's or a static exercise's frame being dragged, and the frame as it stands.
  struct Resizing {
    Tsid id;
    bool exercise = false;
    FrameCorner corner = FrameCorner::bottomRight;
    Rect frame{};
    Offset last{};
  };
  std::optional<Resizing> resizing_;
  // A shape, or an exercise out of edition mode, being dragged by its body: its id and whether it is an exercise.
  std::optional<std::pair<Tsid, bool>> movingFrame_;
  // The picked player, whose handle turns him: where he is drawn and faces, and the exercise that holds him (none
  // on the field), in its shown frame when it is animated.
  struct PickedPlayer {
    Tsid id;
    Offset centre;
    double angle = 0;
    std::uint32_t colour = 0;
    std::optional<Tsid> exerciseId;
    bool inFrame = false;
  };
  std::optional<PickedPlayer> pickedPlayer(const ExEditorBlocModel& model) const;
  // A picked player being turned by his handle, and the angle the pointer gives.
  std::optional<PickedPlayer> turning_;
  double turnAngle_ = 0;
  // Goals showing their rotate control, toggled by a tap on them or on the control.
  std::set<Tsid> rotatingGoals_;
  // A goal on the canvas: the stored goal, the exercise that holds it (none for the project's) and its centre.
  struct GoalOnCanvas {
    Goal goal;
    std::optional<Tsid> exerciseId;
    Offset centre;
  };
  std::optional<GoalOnCanvas> goalOnCanvas(const ExEditorBlocModel& model, Tsid id) const;
  void toggleRotation(Tsid goalId);
  void togglePlayerHandle(const ExEditorBlocModel& model, Tsid playerId);
  // A goal being turned by its rotate control, and the angle the pointer gives.
  std::optional<GoalOnCanvas> turningGoal_;
  double goalTurn_ = 0;
  // A line taken by the press.
  std::optional<LineHit> lineTaken_;
  bool grabCursor_ = false;
  // An object of an exercise taken by the press (any object of a static one, a cone or a goal of an animated one):
  // the exercise and the object.
  std::optional<std::pair<Tsid, FieldObject>> inExercise_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Playback of an exercise shown at `currentFrame`: from frame 1, 2 seconds a step; the frame whose step is shown
// and how far into it after `seconds`, or the current frame and 0 once every step was played.
std::pair<int, double> playbackAt(int currentFrame, double seconds);
// A frame resized by moving one corner by (dx, dy): each axis moves only while the frame stays at least
// 150 x 100 pixels.
Rect resizeFrame(Rect frame, FrameCorner corner, double dx, double dy);
// The corner handle of a frame under `p`, if any. Each handle reaches beside its corner, away from the frame's
// top bar and outwards: 12 x 20 at the top-right and bottom-left corners, 20 x 12 at the other two.
std::optional<FrameCorner> frameCornerAt(Rect frame, Offset p);
// The frame's side in metres as its label shows it: the field of `fieldPixels` is `fieldMetres` long, less 8.
std::string frameMeasure(double pixels, double fieldPixels, double fieldMetres);

// A text's box in canvas pixels: its left and top normalised to the field (texts of the field and of shapes) or
// to its exercise's area, its width and height in pixels.
Rect textBoxOnCanvas(const ExEditorBlocModel& model, const ExText& text, std::optional<Tsid> exerciseId);
// The stored corner of a text whose box was dropped with its top-left at `corner` (canvas pixels): normalised to
// the field, or to its exercise's area.
Offset textCornerOf(const ExEditorBlocModel& model, std::optional<Tsid> exerciseId, Offset corner);
// The rectangle a resized box (canvas pixels) is sent as: for the project's texts left and top normalised to the
// field and taken from their shape's corner (the field's when none); for an exercise's, pixels of its area.
Rect textContainerRect(const ExEditorBlocModel& model, const ExText& text, std::optional<Tsid> exerciseId, Rect box);
// The resize handle of a text box under a point: the middles of its edges.
std::optional<TextEdge> textHandleAt(Rect box, Offset point);
// The box after its edge moved by (dx, dy): an edge moves only while the box stays 20 pixels at least.
Rect resizeTextBox(Rect box, TextEdge edge, double dx, double dy);

// The side of the area a ball released at that point leaves it by, as flags (left, top, right, bottom); all 0
// inside. Of two sides the later of left, right, top, bottom wins.
Rect exitSide(Rect area, Offset ball);
// An exercise area in canvas pixels: the shape's field-normalised rectangle over the field.
Rect areaOnCanvas(const ExEditorBlocModel& model, Rect normalised);

// What a new line of an exercise carries: a plain line, cones or goals, from a pop-up at the point; none when it
// is closed without a choice.
Future<std::optional<LineObjectType>> showConeLineGoalDialog(Gtk::Widget& canvas, Offset at, bool vertical);
// The choice pop-up open over the canvas, if any.
Gtk::Widget* openLineChoice(Gtk::Widget& canvas);
// The number of cones for a new line, digits only: the text as submitted (maybe empty), none when dismissed.
Future<std::optional<std::string>> askNumberOfCones(Gtk::Widget& context, const ExercisesEditorLocalizations& texts);

// The rotate control of a goal turned by `angle` about `centre`: the middle of its 24-pixel icon, at the bottom
// centre of the goal's 50 x 30 box.
Offset goalRotateControlAt(Offset centre, double angle);
// The goal's angle for a pointer at `pointer` while its control is dragged: the control follows the pointer round
// the goal's centre.
double goalAngleTowards(Offset centre, Offset pointer);

// The delete popup: a bin button beside the point; true once it is pressed, false when closed otherwise.
Future<bool> showDeleteDialog(Gtk::Widget& canvas, Offset at);
// The delete popup open over the canvas, if any.
Gtk::Widget* openDeletePopup(Gtk::Widget& canvas);

}  // namespace veltra::exercises_editor
