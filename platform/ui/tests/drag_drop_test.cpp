#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/platform/ui/drag_drop.h"

namespace veltra::platform::ui {
namespace {

using Strings = std::vector<std::string>;

TEST(UriListTest, LinesCommentsAndLocalPaths) {
  EXPECT_EQ(parseUriList("file:///a/b.mp4\r\n# a comment\r\n\r\nfile:///c%20d.png\r\nhttps://x.test/e\n"),
            (Strings{"file:///a/b.mp4", "file:///c%20d.png", "https://x.test/e"}));
  EXPECT_EQ(parseUriList("file:///only"), Strings{"file:///only"});
  EXPECT_TRUE(parseUriList("").empty());
  EXPECT_EQ(localPaths({"file:///a/b.mp4", "file:///c%20d.png", "https://x.test/e", "not a uri"}),
            (Strings{"/a/b.mp4", "/c d.png"}));
  EXPECT_EQ(fileUri("/c d.png"), "file:///c%20d.png");
  EXPECT_EQ(fileUri("relative"), "");
  EXPECT_EQ(parseUriList(formatUriList({"file:///x", "file:///y"})), (Strings{"file:///x", "file:///y"}));
}

TEST(ReorderTest, DropPositionsBecomeIndicesOfTheNewOrder) {
  struct Case {
    int from, before, expected;
  };
  for (Case c : {Case{0, 0, 0}, Case{0, 1, 0}, Case{0, 2, 1}, Case{0, 4, 3}, Case{3, 0, 0}, Case{3, 3, 3},
                 Case{3, 4, 3}, Case{2, 1, 1}}) {
    EXPECT_EQ(reorderedIndex(c.from, c.before), c.expected) << c.from << " before " << c.before;
  }
  std::vector<std::pair<double, double>> rows{{0, 40}, {40, 40}, {80, 20}};
  EXPECT_EQ(insertionIndex(rows, -5), 0);
  EXPECT_EQ(insertionIndex(rows, 19), 0);
  EXPECT_EQ(insertionIndex(rows, 21), 1);
  EXPECT_EQ(insertionIndex(rows, 85), 2);
  EXPECT_EQ(insertionIndex(rows, 95), 3);

  std::vector<char> items{'a', 'b', 'c', 'd'};
  EXPECT_TRUE(moveItem(items, 0, reorderedIndex(0, 3)));
  EXPECT_EQ(items, (std::vector<char>{'b', 'c', 'a', 'd'}));
  EXPECT_TRUE(moveItem(items, 3, 0));
  EXPECT_EQ(items, (std::vector<char>{'d', 'b', 'c', 'a'}));
  EXPECT_FALSE(moveItem(items, 4, 0));
  EXPECT_FALSE(moveItem(items, 0, -1));
  EXPECT_EQ(items, (std::vector<char>{'d', 'b', 'c', 'a'}));
}

}  // namespace
}  // namespace veltra::platform::ui
