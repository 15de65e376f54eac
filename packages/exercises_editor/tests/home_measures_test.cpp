// What the home and the container provider compute without a display: where the editor's area sits, whether a
// project name passes, and the row height of the cones summary.

#include <gtest/gtest.h>

#include "veltra/exercises_editor/ex_editor_home.h"

namespace veltra::exercises_editor {
namespace {

TEST(EditorPaddingOffset, IsTheRoomLeftAndAboveTheAreaPlusTheTopMenu) {
  struct Case {
    Size screen, constraints;
    double inset;
    Offset expected;
  } cases[] = {
      {{1280, 720}, {1280, 660}, 0, {0, 120}},
      {{1280, 720}, {1190, 600}, 0, {90, 180}},
      {{1920, 1080}, {1920, 1080}, 24, {0, 36}},
  };
  for (const auto& c : cases) {
    const Offset o = editorPaddingOffset(c.screen, c.constraints, c.inset);
    EXPECT_DOUBLE_EQ(o.dx, c.expected.dx);
    EXPECT_DOUBLE_EQ(o.dy, c.expected.dy);
  }
}

TEST(ProjectNameError, NeedsThreeCharactersOnceTrimmed) {
  auto texts = lookupExercisesEditorLocalizations(core::Locale("pt", "PT"));
  struct Case {
    const char* name;
    bool passes;
  } cases[] = {{"", false}, {"ab", false}, {"  ab  ", false}, {"abc", true}, {"  abc", true}, {"çãé", true},
               {"a b", true}};
  for (const auto& c : cases) {
    const auto error = projectNameError(c.name, *texts);
    EXPECT_EQ(!error.has_value(), c.passes) << '"' << c.name << '"';
    if (error) {
      EXPECT_EQ(*error, "Mínimo de 3 caracteres");
    }
  }
}

TEST(ConesRowHeight, SharesTheListAndNeverGoesUnder24) {
  EXPECT_NEAR(conesRowHeight(300, 3, 8), (300.0 - 48 - 16) / 3, 1e-9);
  EXPECT_DOUBLE_EQ(conesRowHeight(300, 20, 8), 24);
  EXPECT_DOUBLE_EQ(conesRowHeight(300, 0, 8), 24);
}

}  // namespace
}  // namespace veltra::exercises_editor
