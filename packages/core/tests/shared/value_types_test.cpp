#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/error_message.h"
#include "veltra/core/shared/models/view_enums.h"
#include "veltra/core/shared/models/wrapped.h"
#include "veltra/core/shared/range_error.h"
#include "veltra/core/shared/utils/extensions/list_widget_extensions.h"
#include "veltra/core/shared/utils/extensions/rect_copy_with.h"
#include "veltra/core/shared/utils/timestamp_converter.h"

namespace veltra::core {
namespace {

using namespace std::chrono;

// A state with nullable fields, copied the way state containers copy theirs.
struct FolderState {
  std::optional<std::string> selected;
  std::optional<int> count;

  FolderState copyWith(std::optional<Wrapped<std::string>> newSelected = std::nullopt,
                       std::optional<Wrapped<int>> newCount = std::nullopt) const {
    return FolderState{applyWrapped(newSelected, selected), applyWrapped(newCount, count)};
  }
};

TEST(Wrapped, TellsAnAbsentArgumentFromAnExplicitNull) {
  FolderState state{"Scouting", 4};
  auto kept = state.copyWith();
  EXPECT_EQ(kept.selected, "Scouting");
  EXPECT_EQ(kept.count, 4);
  auto cleared = state.copyWith(Wrapped<std::string>());
  EXPECT_EQ(cleared.selected, std::nullopt);
  EXPECT_EQ(cleared.count, 4);
  auto set = state.copyWith(Wrapped<std::string>("Training"), Wrapped<int>(std::optional<int>()));
  EXPECT_EQ(set.selected, "Training");
  EXPECT_EQ(set.count, std::nullopt);
  EXPECT_EQ(FolderState{}.copyWith(std::nullopt, Wrapped<int>(0)).count, 0);
}

TEST(ErrorMessage, CarriesTheTimeItWasMade) {
  auto before = currentDateTime();
  ErrorMessage error("Divider deleted", true);
  auto after = currentDateTime();
  EXPECT_GE(error.time, before);
  EXPECT_LE(error.time, after);
  EXPECT_TRUE(error.shouldClose);
  EXPECT_FALSE(ErrorMessage("x").shouldClose);
  DateTime t(123456us);
  EXPECT_EQ(ErrorMessage("x", false, t), ErrorMessage("x", false, t));
  EXPECT_NE(ErrorMessage("x", false, t), ErrorMessage("x", false, t + 1us));
}

TEST(TimestampConverter, WritesMillisecondsRoundedDown) {
  TimestampConverter c;
  EXPECT_EQ(c.toJson(DateTime(-1us)), -1);
  EXPECT_EQ(c.toJson(DateTime(-1000us)), -1);
  EXPECT_EQ(c.toJson(DateTime(-1001us)), -2);
  EXPECT_EQ(c.toJson(DateTime(1999us)), 1);
  EXPECT_EQ(c.toJson(DateTime(sys_days(2024y / March / 5))), 1709596800000);
}

TEST(TimestampConverter, ReadsMillisecondsWithinTheDateTimeRange) {
  TimestampConverter c;
  EXPECT_EQ(c.fromJson(1709596800000), DateTime(sys_days(2024y / March / 5)));
  EXPECT_EQ(c.fromJson(-1), DateTime(-1000us));
  EXPECT_EQ(c.toJson(c.fromJson(TimestampConverter::kMaxMillis)), TimestampConverter::kMaxMillis);
  EXPECT_EQ(c.toJson(c.fromJson(-TimestampConverter::kMaxMillis)), -TimestampConverter::kMaxMillis);
  EXPECT_THROW(c.fromJson(TimestampConverter::kMaxMillis + 1), RangeError);
  EXPECT_THROW(c.fromJson(-TimestampConverter::kMaxMillis - 1), RangeError);
  EXPECT_THROW(c.fromJson(std::numeric_limits<std::int64_t>::max()), RangeError);
}

TEST(ToWidgetsWithSeparators, PutsASeparatorBetweenItems) {
  std::vector<std::string> items{"GK", "DF", "FW"};
  auto views = toWidgetsWithSeparators(
      items, [](const std::string& item, std::size_t i) { return item + "@" + std::to_string(i); },
      [](std::size_t i) { return "|" + std::to_string(i); });
  EXPECT_EQ(views, (std::vector<std::string>{"GK@0", "|0", "DF@1", "|1", "FW@2"}));

  auto one = toWidgetsWithSeparators(std::vector<int>{7}, [](int v, std::size_t) { return v; },
                                     [](std::size_t) { return -1; });
  EXPECT_EQ(one, std::vector<int>{7});
  int separators = 0;
  auto none = toWidgetsWithSeparators(std::vector<int>{}, [](int v, std::size_t) { return v; },
                                      [&](std::size_t) { return ++separators; });
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(separators, 0);
}

TEST(RectCopyWith, TakesMissingValuesFromTheRectangle) {
  const Rect r = Rect::fromLTWH(10, 20, 30, 40);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 60);
  struct Case {
    Rect copy;
    Rect expected;
  };
  const Case cases[] = {
      {r.copyWith(), r},
      {r.copyWith(5), Rect::fromLTWH(5, 20, 30, 40)},  // moving keeps the extent
      {r.copyWith(std::nullopt, std::nullopt, 100), Rect::fromLTWH(10, 20, 100, 40)},
      {r.copyWith(std::nullopt, 0, std::nullopt, 1), Rect::fromLTWH(10, 0, 30, 1)},
      {r.copyWith(1, 2, 3, 4), Rect{1, 2, 4, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.copy, c.expected);
}

TEST(InfinityString, IsTheInfinitySignInUtf8) { EXPECT_EQ(infinityString, "\xE2\x88\x9E"); }

}  // namespace
}  // namespace veltra::core
