// Axis lines without a display: what their labels read, where a drag lands them, how many cones a line takes,
// where the add-line handles stand, which line a press takes, and that cones and goals are drawn where they
// belong.

#include <cairo.h>
#include <gtest/gtest.h>

#include <limits>

#include "veltra/exercises_editor/axis_lines.h"
#include "veltra/exercises_editor/painters.h"

namespace veltra::exercises_editor {
namespace {

AxisObject line(double p, LinePosition from = LinePosition::start, LineObjectType type = LineObjectType::none,
                std::optional<std::int64_t> objects = std::nullopt, std::optional<std::uint32_t> colour = std::nullopt) {
  AxisObject l;
  l.id = Tsid(4100001);
  l.startPoint = from;
  l.axisPositionInPercentage = p;
  l.numberOfObjects = objects;
  l.colorHex = colour;
  l.lineObjectType = type;
  return l;
}

TEST(AxisLineMeasures, LabelsReadTheDistanceFromTheLinesStartPoint) {
  const struct {
    const char* what;
    AxisObject line;
    bool vertical;
    std::optional<Size> exercise;
    double metres;
  } cases[] = {
      {"field, a quarter in from the left", line(0.25), true, std::nullopt, 30},
      {"field, a quarter in, from the right", line(0.25, LinePosition::end), true, std::nullopt, 90},
      {"field, a quarter in, from the middle", line(0.25, LinePosition::middle), true, std::nullopt, 30},
      {"field, horizontal, from the bottom", line(0.2, LinePosition::end), false, std::nullopt, 72},
      {"exercise 60 x 40, horizontal half way, less the margin", line(0.5), false, Size{60, 40}, 16},
      {"exercise 40 wide, vertical half way", line(0.5), true, Size{40, 30}, 16},
      {"exercise, the middle line itself", line(0.5, LinePosition::middle), true, Size{40, 30}, 0},
      {"exercise 40 wide, from the right", line(0.75, LinePosition::end), true, Size{40, 30}, 6},
  };
  for (const auto& c : cases) EXPECT_NEAR(lineDistance(c.line, c.vertical, c.exercise), c.metres, 1e-9) << c.what;

  // Dragging on the field: a line 3/4 across, measured from the right, is 30 m in.
  EXPECT_NEAR(previewDistance(LinePosition::end, 120, 1200, 900), 30, 1e-9);
  EXPECT_NEAR(previewDistance(LinePosition::start, 90, 900, 300), 30, 1e-9);
  EXPECT_NEAR(previewDistance(LinePosition::middle, 120, 1200, 300), 30, 1e-9);
  EXPECT_EQ(previewDistance(LinePosition::start, 120, 0, 10), 0);
}

TEST(AxisLineMeasures, ADraggedLineStaysOnTheFieldOrFourMetresInsideItsExercise) {
  const struct {
    const char* what;
    double p, offset, length, margin, expected;
  } cases[] = {
      {"moved a tenth", 0.5, 120, 1200, 0, 0.6},
      {"past the field's right edge", 0.9, 500, 1200, 0, 1},
      {"past the field's left edge", 0.1, -500, 1200, 0, 0},
      {"past the exercise's edge", 0.5, 400, 400, 0.1, 0.9},
      {"before the exercise's start", 0.5, -400, 400, 0.1, 0.1},
      {"margins that overlap keep the middle", 0.2, 10, 50, 0.7, 0.5},
      {"an area without size keeps the line", 0.3, 10, 0, 0, 0.3},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(movedLinePosition(c.p, c.offset, c.length, c.margin), c.expected, 1e-9) << c.what;
}

TEST(AxisLineMeasures, ConeCountsAreDigitsAndLinesHoldOneConePerTenPixelsLessOne) {
  const struct {
    double length;
    std::int64_t wanted, cones;
  } fits[] = {{200, 50, 19}, {200, 5, 5}, {195, 100, 19}, {200, 0, 0}, {5, 3, 0},
              {1000, std::numeric_limits<std::int64_t>::max(), 99}};
  for (const auto& c : fits) EXPECT_EQ(conesOnLine(c.length, c.wanted), c.cones) << c.length << " " << c.wanted;

  EXPECT_EQ(parseConeCount("12"), 12);
  EXPECT_EQ(parseConeCount("007"), 7);
  EXPECT_EQ(parseConeCount("0"), 0);
  EXPECT_EQ(parseConeCount("99999999999999999999999"), std::numeric_limits<std::int64_t>::max());
  for (const char* bad : {"", "12a", "-3", " 4", "1.5"}) EXPECT_EQ(parseConeCount(bad), std::nullopt) << bad;
}

TEST(AxisLineHandles, FieldHandlesStandOnItsEdgesAndExerciseHandlesFourMetresIn) {
  const Rect field{0, 0, 1200, 900};
  const auto handles = fieldAddLineHandles(field);
  ASSERT_EQ(handles.size(), 12u);
  auto named = [&](const std::string& key) {
    for (const auto& h : handles)
      if (h.key == key) return h;
    ADD_FAILURE() << key;
    return AddLineHandle{};
  };
  const AddLineHandle middle = named("ex_field_handle:top_middle");
  EXPECT_TRUE(middle.vertical);
  EXPECT_EQ(middle.startPoint, LinePosition::middle);
  EXPECT_DOUBLE_EQ(middle.distance / field.width(), 0.5);
  EXPECT_EQ(middle.centre, (Offset{600, 0}));
  const AddLineHandle bottom = named("ex_field_handle:left_bottom");
  EXPECT_FALSE(bottom.vertical);
  EXPECT_EQ(bottom.startPoint, LinePosition::end);
  EXPECT_DOUBLE_EQ(bottom.distance, 880);
  EXPECT_EQ(bottom.centre, (Offset{0, 880}));
  EXPECT_EQ(named("ex_field_handle:right_top").centre, (Offset{1200, 20}));
  EXPECT_EQ(named("ex_field_handle:bottom_right").centre, (Offset{1180, 900}));

  // An exercise of 30 x 22.5 m (a quarter of the field each way) at (300, 225) of the 1200 x 900 field: 4 m are
  // 40 px across and 40 px down.
  const Rect area{300, 225, 600, 450};
  const auto inside = exerciseAddLineHandles(area, Rect{0.25, 0.25, 0.5, 0.5});
  ASSERT_EQ(inside.size(), 12u);
  EXPECT_EQ(inside[0].centre, (Offset{340, 225}));
  EXPECT_DOUBLE_EQ(inside[0].distance, 40);
  // The end handles 20 px inside the far edge; their line 4 m inside it.
  EXPECT_EQ(inside[3].centre, (Offset{580, 225}));
  EXPECT_EQ(inside[3].startPoint, LinePosition::end);
  EXPECT_DOUBLE_EQ(inside[3].distance / area.width(), 1 - 40.0 / 300);
  EXPECT_EQ(inside[11].centre, (Offset{300, 430}));
  EXPECT_FALSE(inside[11].vertical);
  EXPECT_DOUBLE_EQ(inside[11].distance, 225 - 40);
  EXPECT_EQ(inside[9].centre, (Offset{300, 337.5}));
}

TEST(AxisLineHandles, APressTakesTheLineUnderItExercisesFirstAndAnimatedOnesOnlyWhileEdited) {
  ExEditorBlocModel m;
  m.fieldMeasures = Rect{0, 0, 1200, 900};
  m.exEditor.verticalLines.set(Tsid(11), [] {
    AxisObject l = line(0.5);
    l.id = Tsid(11);
    return l;
  }());
  Exercise x;
  x.id = Tsid(20);
  x.isStatic = true;
  x.shape.pos = Rect{0.25, 0.25, 0.75, 0.75};  // 300..900 x 225..675
  AxisObject cones = line(0.5, LinePosition::start, LineObjectType::cone, 5);
  cones.id = Tsid(21);
  x.verticalLines.set(cones.id, cones);
  AxisObject across = line(0.25);
  across.id = Tsid(22);
  x.horizontalLines.set(across.id, across);
  m.exercises = {x};

  const struct {
    const char* what;
    Offset at;
    std::optional<std::int64_t> line;
    std::optional<std::int64_t> exercise;
  } cases[] = {
      {"the exercise's cone line over the field's line", {603, 400}, 21, 20},
      {"beside the cone line, still on the field's wider grip", {612, 400}, 11, std::nullopt},
      {"the field's line outside the exercise", {615, 100}, 11, std::nullopt},
      {"the exercise's horizontal line", {400, 340}, 22, 20},
      {"inside the exercise's margin, off its lines", {310, 340}, std::nullopt, std::nullopt},
      {"empty grass", {100, 100}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto hit = lineAt(m, c.at);
    ASSERT_EQ(hit.has_value(), c.line.has_value()) << c.what;
    if (!hit) continue;
    EXPECT_EQ(hit->line.id, Tsid(*c.line)) << c.what;
    EXPECT_EQ(hit->exerciseId.has_value(), c.exercise.has_value()) << c.what;
  }
  // An animated exercise takes presses only while it is edited.
  m.exercises[0].isStatic = false;
  m.exercises[0].editionMode = false;
  EXPECT_EQ(lineAt(m, {603, 400})->line.id, Tsid(11));
  m.exercises[0].editionMode = true;
  EXPECT_EQ(lineAt(m, {603, 400})->line.id, Tsid(21));
}

struct AxisCanvas {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300);
  cairo_t* cr = cairo_create(surface);
  ~AxisCanvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  std::uint32_t at(double x, double y) {
    cairo_surface_flush(surface);
    const auto* row = cairo_image_surface_get_data(surface) + static_cast<int>(y) * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(x)];
  }
  int painted() {
    cairo_surface_flush(surface);
    int n = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) n += at(x, y) != 0;
    return n;
  }
};

TEST(AxisLinePainting, ConesAreSpreadAlongTheLineInRedWithoutAColourAndGoalsFaceEachOther) {
  // An exercise of 40 x 30 m drawn 400 x 300: 4 m are 40 px each way, the cone line runs 220 px down.
  const Rect area{0, 0, 400, 300};
  const Size metres{40, 30};
  {
    AxisCanvas img;
    paintAxisLine(img.cr, line(0.5, LinePosition::start, LineObjectType::cone, 2), true, area, metres);
    // Two cones with equal space around each: centres at 40 + 55 and 40 + 165.
    EXPECT_EQ(img.at(200, 95 + 2), kConeLineRed);
    EXPECT_EQ(img.at(200, 205 + 2), kConeLineRed);
    EXPECT_EQ(img.at(200, 150), 0u) << "between the cones";
  }
  {
    AxisCanvas img;
    paintAxisLine(img.cr, line(0.5, LinePosition::start, LineObjectType::cone, 4, 0xFF0000FF), false, area, metres);
    // Across: 320 px, cones at 40 + 40, 120, 200, 280.
    for (double x : {80.0, 160.0, 240.0, 320.0}) EXPECT_EQ(img.at(x, 152), 0xFF0000FFu) << x;
  }
  {
    AxisCanvas img;
    paintAxisLine(img.cr, line(0.5, LinePosition::start, LineObjectType::cone, 0), true, area, metres);
    EXPECT_EQ(img.painted(), 0) << "a line of no cones draws nothing";
  }
  {
    // A damaged count is drawn as far as the line has room, and returns.
    AxisCanvas img;
    paintAxisLine(img.cr, line(0.5, LinePosition::start, LineObjectType::cone, std::numeric_limits<std::int64_t>::max()),
                  true, area, metres);
    EXPECT_GT(img.painted(), 0);
  }
  for (auto objects : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{7}}) {
    // Both goals whatever the count: their bars at the very ends of the line.
    AxisCanvas img;
    paintAxisLine(img.cr, line(0.5, LinePosition::start, LineObjectType::goal, objects), true, area, metres);
    EXPECT_EQ(img.at(200, 0), 0xFFFFFFFFu);
    EXPECT_EQ(img.at(200, 299), 0xFFFFFFFFu);
    EXPECT_EQ(img.at(200, 150), 0u);
  }
  {
    AxisCanvas img;
    paintAxisLine(img.cr, line(0.5, LinePosition::start, LineObjectType::goal), false, area, metres);
    EXPECT_EQ(img.at(0, 150), 0xFFFFFFFFu);
    EXPECT_EQ(img.at(399, 150), 0xFFFFFFFFu);
  }
}

TEST(AxisLinePainting, APlainLineIsDashedInsideTheMarginWithItsLabel) {
  const Rect area{0, 0, 400, 300};
  AxisCanvas img;
  paintAxisLine(img.cr, line(0.5), true, area, Size{40, 30});
  // Nothing in the 4 m margins; dashes of 8 with gaps of 5 from the margin down.
  EXPECT_EQ(img.at(200, 20), 0u);
  EXPECT_EQ(img.at(200, 290), 0u);
  int on = 0, off = 0;
  for (int y = 120; y < 250; ++y) (img.at(200.5, y) != 0 ? on : off)++;
  EXPECT_GT(on, 70);
  EXPECT_GT(off, 40);
  // The label beside the line's upper end.
  int label = 0;
  for (int y = 50; y < 100; ++y)
    for (int x = 203; x < 215; ++x) label += img.at(x, y) != 0;
  EXPECT_GT(label, 20);
}

// While a line is dragged its image is drawn faint where it goes, as long as the line: the whole field, or
// between the 4 m margins of its exercise.
TEST(AxisLinePainting, ADraggedLinesImageIsFaintMovedAndAsLongAsTheLine) {
  const Rect area{0, 0, 400, 300};
  struct Case {
    const char* what;
    std::optional<Size> metres;
    bool inkInTheTopFourMetres;
  } cases[] = {{"on the field", std::nullopt, true}, {"in a 40 x 30 m exercise", Size{40, 30}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AxisCanvas img;
    paintLineDragImage(img.cr, line(0.5), true, area, c.metres, 30);
    int inMargin = 0, inside = 0, atOldPlace = 0;
    for (int y = 0; y < 36; ++y) inMargin += img.at(230.5, y) != 0;
    for (int y = 100; y < 200; ++y) {
      inside += img.at(230.5, y) != 0;
      atOldPlace += img.at(200.5, y) != 0;
    }
    EXPECT_EQ(inMargin > 0, c.inkInTheTopFourMetres);
    EXPECT_GT(inside, 40) << "dashes of 8 with gaps of 5";
    EXPECT_EQ(atOldPlace, 0);
    std::uint32_t alpha = 0;
    for (int y = 100; y < 200; ++y) alpha = std::max(alpha, img.at(230.5, y) >> 24);
    EXPECT_NEAR(static_cast<double>(alpha), 0x80, 2) << "at half opacity";
  }
}

}  // namespace
}  // namespace veltra::exercises_editor
