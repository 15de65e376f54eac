#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "veltra/core/shared/multi_window/cross_window_change.h"
#include "veltra/core/shared/multi_window/multi_window_hydrated_storage.h"

namespace veltra::core {
namespace {

using nlohmann::json;

TEST(MultiWindowHydratedStorage, StatesTravelToANewWindowAndSurviveALock) {
  MultiWindowHydratedStorage main;
  main.write("ProjectsBloc", json{{"page", 2}});
  main.write("FiltersCubit", json::array({"a"}));
  MultiWindowHydratedStorage secondary;
  secondary.write("stale", 1);
  secondary.load(json::parse(main.dump().dump()));  // through the window's start payload
  EXPECT_EQ(secondary.read("ProjectsBloc"), std::optional<json>(json{{"page", 2}}));
  EXPECT_EQ(secondary.read("stale"), std::nullopt);

  main.setHoldDeletes(true);
  main.remove("ProjectsBloc");
  main.clear();
  EXPECT_TRUE(main.read("ProjectsBloc").has_value());
  main.setHoldDeletes(false);
  main.remove("ProjectsBloc");
  EXPECT_FALSE(main.read("ProjectsBloc").has_value());

  // The dump is a copy: changing the storage later leaves it as it was.
  json dumped = main.dump();
  main.write("FiltersCubit", json::array());
  EXPECT_EQ(dumped["FiltersCubit"], json::array({"a"}));

  main.load(json::object());
  EXPECT_EQ(main.dump(), json::object());
  EXPECT_THROW(main.load(json::array()), std::invalid_argument);
}

TEST(CrossWindowChange, WritesOnlyTheValuesItHas) {
  CrossWindowChange locale{"app_configurations-locale", std::nullopt, "pt-PT"};
  EXPECT_EQ(locale.toJson(), (json{{"key", "app_configurations-locale"}, {"string_value", "pt-PT"}}));
  EXPECT_EQ(CrossWindowChange::fromJson(locale.toJson()), locale);
  CrossWindowChange flag{"menu_bar_always_visible", true, std::nullopt};
  EXPECT_EQ(CrossWindowChange::fromJson(flag.toJson()), flag);
  const std::vector<json> bad = {json{{"bool_value", true}}, json{{"key", 3}},
                                 json{{"key", "k"}, {"bool_value", "yes"}}, json{{"key", "k"}, {"string_value", 1}}};
  for (const auto& j : bad) EXPECT_THROW(CrossWindowChange::fromJson(j), std::invalid_argument) << j.dump();
}

}  // namespace
}  // namespace veltra::core
