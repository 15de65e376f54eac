#pragma once
// Drawing of the editor's pitch content with Cairo: players, balls, cones, goals, drawn paths and the boxes of
// shapes and exercises, from model values only, so it is the same on screen, in previews and in tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "veltra/exercises_editor/editor_state.h"
#include "veltra/exercises_editor/model.h"

typedef struct _cairo cairo_t;

namespace veltra::exercises_editor {

// Drawn sizes in pixels at scale 1.
inline constexpr double kBallSize = 14;
// The ball of a document's still picture is drawn a little larger than on the pitch.
inline constexpr double kStillPreviewBallSize = 15;
inline constexpr double kPlayerSize = 22;
inline constexpr double kPlayerMarkSize = 15;
inline constexpr double kConeSize = 10;
inline constexpr double kGoalWidth = 50;
inline constexpr double kGoalHeight = 30;
inline constexpr double kShapeBar = 30;
inline constexpr double kStaticBarSlot = 42;
inline constexpr std::uint32_t kLineRed = 0xFFB1241A;

enum class PathKind { pass, shot, movementWithBall, movementWithoutBall };

void paintPlayer(cairo_t* cr, Offset centre, std::uint32_t argb, double angle, double scale = 1, double opacity = 1);
// The grey shadow a player's token casts around him (blur 15, at his opacity); drawn before the balls, so a ball
// at his feet is not greyed by it.
inline constexpr double kPlayerShadowBlur = 15;
inline constexpr std::uint32_t kPlayerShadow = 0xFF616161;
void paintPlayerShadow(cairo_t* cr, Offset centre, double scale = 1, double opacity = 1);
void paintBall(cairo_t* cr, Offset centre, double scale = 1, double size = kBallSize);
void paintCone(cairo_t* cr, Offset centre, std::uint32_t argb, double scale = 1);
void paintGoal(cairo_t* cr, Offset centre, double angle, int goalType, double scale = 1);
// The lines of movement marks in pixels, each stroked in black with a pen of 2 x scale and round caps.
using Strokes = std::vector<Path>;
// The marks of the step that leads from frame currentFrame - 1 to currentFrame, in pixels of an area of `area`:
// each player's run (dashed without the ball, wavy with it) and each ball that left its holder (a plain pass, or a
// shot of two lines). None before frame 2.
Strokes stepMarks(const Exercise& exercise, Size area, double scale);
// Marks of ready-made polylines, each point drawn at point x scale; nothing is shortened at the ends.
Strokes movementMarks(const Paths& passes, const Paths& shots, const Paths& movementWithBall,
                      const Paths& movementWithoutBall, double scale);
void strokeMarks(cairo_t* cr, const Strokes& strokes, double scale);

// Where a held ball sits from its holder's centre: 8 pixels below him, turned by his angle (0 or none: straight
// below).
Offset carryOffset(std::optional<double> angle, double scale = 1);
// Where the ball of an animated exercise is drawn in its shown frame, in pixels of `area`: at its holder's feet when
// the frame pairs them (the next frame's holder once the holder moved in this one), else at its own place; none
// when that frame does not hold the ball.
std::optional<Offset> ballInShownFrame(const Exercise& exercise, Tsid ballId, Rect area, double scale = 1);
// Where a ball that moves in the current step stands at its fraction t (0 < t), in pixels of `area`: at the feet
// of a holder who keeps it into the next frame, flying three times its drawn way when shot, towards the feet of the
// player who receives it, or else along its drawn way.
Offset ballInStep(const Exercise& exercise, const Entity& ball, Rect area, double t, double scale = 1);

// One exercise in its box (the area in pixels), at the fraction t of its current step (0 at the start), its
// objects drawn at the given scale.
void paintExercise(cairo_t* cr, const Exercise& exercise, Rect area, double t = 0, double scale = 1);
// A player or ball of an animated exercise as the preview outside the editor draws it: centre in pixels of the
// area, and the angle a player is turned by.
struct PreviewObject {
  Tsid id{};
  int kind = Entity::player;
  Offset at{};
  double angle = 0;
};
// Frame `frame` at rest: a player whose step is recorded stands where the next frame has him; a held ball lies at
// its holder's feet in that frame. `area` is the area's size in pixels.
std::vector<PreviewObject> previewObjectsAtFrame(const Exercise& exercise, int frame, Size area, double scale);
// The step from frame step + 1 to step + 2 at the fraction t: players along their paths, a dribbled ball with its
// holder, a passed or shot ball in a straight line from the passer's feet.
std::vector<PreviewObject> previewObjectsInStep(const Exercise& exercise, int step, double t, Size area,
                                                double scale);
// The preview's picture of frame `frame` (its area at the origin): the marks of the step that ended there, none
// on frame 1.
void paintPreviewFrame(cairo_t* cr, const Exercise& exercise, int frame, Size area, double scale);
// The preview's picture during a step: the objects where they stand at t, no marks.
void paintPreviewStep(cairo_t* cr, const Exercise& exercise, int step, double t, Size area, double scale);

// The still picture of an exercise for documents (its area at the origin): lines, cones, its drawn movements,
// goals, players, balls at their holders' feet, then its texts; no frame around it.
void paintStillPreview(cairo_t* cr, const Exercise& exercise, Size area, double scale);

// Paints one exercise in its area, in pixels of the canvas.
using ExercisePainter = std::function<void(cairo_t*, const Exercise&, Rect area)>;
// The field's axis lines, the exercises (each by `exercise`; paintExercise at `t` without one), the shapes' boxes,
// then the project's own objects and the shapes' movements over them.
void paintProject(cairo_t* cr, const ExEditorBlocModel& model, double t = 0, const ExercisePainter& exercise = {});

// The project's object drawn under a point of the field (in pixels of the field rectangle): the topmost one, as
// drawn last; none on empty grass. A shape's corner cones are never taken.
std::optional<Tsid> objectAt(const ExEditorBlocModel& model, Offset point);

}  // namespace veltra::exercises_editor
