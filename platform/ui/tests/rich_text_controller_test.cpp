#include "veltra/platform/ui/rich_text_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra::platform::ui::rich_text {
namespace {

using Json = nlohmann::ordered_json;
using Kind = ControllerChange::Kind;

Delta stored(const char* json) { return Delta::parse(json); }

TEST(RichTextController, ReplacementsKeepTheFinalLineBreakAndTakeTheStyleBeforeThem) {
  RichTextController controller(stored(R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\ncd\n"}])"));
  struct Case {
    std::size_t index, length;
    InsertData data;
    const char* expected;
  };
  const std::vector<Case> cases = {
      // After bold text the insertion is bold; after a line break or at the start it is plain.
      {2, 0, std::string("x"), R"([{"insert":"abx","attributes":{"bold":true}},{"insert":"\ncd\n"}])"},
      {3, 0, std::string("y"), R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\nycd\n"}])"},
      {0, 0, std::string("z"), R"([{"insert":"z"},{"insert":"ab","attributes":{"bold":true}},{"insert":"\ncd\n"}])"},
      // Past the end goes before the final line break; a removal never takes it.
      {99, 0, std::string("!"), R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\ncd!\n"}])"},
      {1, 99, std::string(), R"([{"insert":"a","attributes":{"bold":true}},{"insert":"\n"}])"},
      // Rich content keeps its own attributes; an embed counts one.
      {0, 2, stored(R"([{"insert":"N","attributes":{"italic":true}},{"retain":3}])"),
       R"([{"insert":"N","attributes":{"italic":true}},{"insert":"\ncd\n"}])"},
      {5, 0, Json{{"image", "p.png"}}, R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\ncd"},)"
                                       R"({"insert":{"image":"p.png"}},{"insert":"\n"}])"},
  };
  const Delta original = controller.document();
  for (const auto& c : cases) {
    controller.setDocument(original);
    controller.replaceText(c.index, c.length, c.data);
    EXPECT_EQ(controller.document().toJsonText(), c.expected) << c.index << "+" << c.length;
  }
}

TEST(RichTextController, SelectionFollowsTheTextUnlessOneIsGiven) {
  RichTextController controller(Delta().insert("hello world\n"));
  controller.updateSelection({6, 11});
  controller.replaceText(0, 0, std::string("> "));
  EXPECT_EQ(controller.selection(), (TextSelection{8, 13}));
  controller.replaceText(0, 4, std::string());  // removes "> he", the selection's start is untouched text
  EXPECT_EQ(controller.selection(), (TextSelection{4, 9}));
  controller.replaceText(5, 0, std::string("big "), TextSelection::caret(99));
  EXPECT_EQ(controller.selection(), TextSelection::caret(controller.length() - 1)) << "clamped before the final break";
  controller.setDocument(Delta().insert("new"));
  EXPECT_EQ(controller.document().toJsonText(), R"([{"insert":"new\n"}])");
  EXPECT_EQ(controller.selection(), TextSelection{});
  EXPECT_THROW(controller.setDocument(Delta().retain(2)), DeltaFormatError);
  EXPECT_EQ(controller.document().toJsonText(), R"([{"insert":"new\n"}])");
}

TEST(RichTextController, FormatsAndTellsListenersWhatChanged) {
  RichTextController controller(Delta().insert("plan\npress\n"));
  std::vector<ControllerChange> seen;
  const auto id = controller.addListener([&](const ControllerChange& change) { seen.push_back(change); });
  controller.formatText(0, 4, "bold", true);
  controller.formatText(4, 1, "align", "center");
  controller.formatText(2, 2, "bold", nullptr);
  EXPECT_EQ(controller.document().toJsonText(),
            R"([{"insert":"pl","attributes":{"bold":true}},{"insert":"an"},)"
            R"({"insert":"\n","attributes":{"align":"center"}},{"insert":"press\n"}])");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, Kind::edit);
  EXPECT_EQ(seen[0].delta.toJsonText(), R"([{"retain":4,"attributes":{"bold":true}}])");

  controller.replaceText(0, 0, Json(nullptr));  // inserts nothing: listeners hear that nothing changed
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.back().kind, Kind::none);
  controller.setReadOnly(true);
  controller.setReadOnly(true);
  EXPECT_EQ(seen.back().kind, Kind::readOnly);
  EXPECT_EQ(seen.size(), 5u) << "an unchanged flag is not announced";

  // A listener that removes another while being told: the removed one hears nothing more.
  std::size_t second = 0;
  int secondHeard = 0;
  const auto first = controller.addListener([&](const ControllerChange&) { controller.removeListener(second); });
  second = controller.addListener([&](const ControllerChange&) { ++secondHeard; });
  controller.updateSelection(TextSelection::caret(2));
  EXPECT_EQ(secondHeard, 0);
  controller.removeListener(first);
  controller.removeListener(id);
  controller.updateSelection(TextSelection::caret(3));
  EXPECT_EQ(seen.size(), 6u);
}

TEST(RichTextController, StyleAtIsTheCharacterBeforeUnlessItIsALineBreak) {
  RichTextController controller(
      stored(R"([{"insert":"é","attributes":{"bold":true}},{"insert":"\n"},{"insert":"x","attributes":{"size":"9"}},)"
             R"({"insert":"\n"}])"));
  EXPECT_EQ(controller.styleAt(0), Json(nullptr));
  EXPECT_EQ(controller.styleAt(1), (Json{{"bold", true}}));
  EXPECT_EQ(controller.styleAt(2), Json(nullptr));
  EXPECT_EQ(controller.styleAt(3), (Json{{"size", "9"}}));
  EXPECT_EQ(insertedText(stored(R"([{"insert":"1"},{"insert":{"image":"a"}},{"insert":"2"}])")), "12");
}

}  // namespace
}  // namespace veltra::platform::ui::rich_text
