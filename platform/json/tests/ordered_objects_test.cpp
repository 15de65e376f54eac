#include "veltra/platform/json/ordered_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra::platform::json {
namespace {

using Ordered = nlohmann::ordered_json;

// Members "k0".."k{n-1}", then the labels of `again` once more with the value -1.
std::string object(int n, const std::vector<int>& again) {
  std::string out = "{";
  for (int i = 0; i < n; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  for (int i : again) out += ",\"k" + std::to_string(i) + "\":-1";
  return out + "}";
}

// The builder gives what the library's own ordered parse gives, members in the same order, on both sides of the
// size where it starts indexing labels.
TEST(OrderedObjects, ParsesAsTheLibraryDoesRepeatedLabelsIncluded) {
  const std::vector<std::string> texts = {
      "1", "\"text\"", "null", "[]", "{}", "[1,[2,[3]],{\"a\":[{}]}]", R"({"b":1,"a":2,"b":{"c":[true,false]}})",
      object(31, {0, 30}), object(32, {0, 31}), object(33, {0, 32, 5}), object(500, {0, 499, 250, 250}),
      "[" + object(40, {1}) + "," + object(3, {2}) + ",{\"x\":" + object(100, {99}) + "}]",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    const Ordered expected = Ordered::parse(text);
    const Ordered built = parseOrdered<Ordered>(text);
    EXPECT_EQ(built, expected);
    EXPECT_EQ(built.dump(), expected.dump()) << "the members' order differs";
  }
  EXPECT_THROW(parseOrdered<Ordered>("{\"a\":"), nlohmann::json::parse_error);
  EXPECT_THROW(parseOrdered<Ordered>("[1,]"), nlohmann::json::parse_error);
}

// Filling an object by hand takes the same rule: a repeated label keeps its first place and takes the last value.
TEST(OrderedObjects, AFillKeepsARepeatedLabelInItsFirstPlace) {
  for (int n : {3, 40, 1000}) {
    SCOPED_TRACE(n);
    Ordered out = Ordered::object();
    OrderedObjectFill<Ordered> fill(out.get_ref<Ordered::object_t&>());
    for (int i = 0; i < n; ++i) fill.slot("k" + std::to_string(i)) = i;
    fill.slot("k0") = "first again";
    fill.slot("k" + std::to_string(n - 1)) = "last again";
    ASSERT_EQ(out.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(out.begin().key(), "k0");
    EXPECT_EQ(out.front(), "first again");
    EXPECT_EQ(out.back(), "last again");
    EXPECT_EQ(out.at("k1"), 1);
  }
}

}  // namespace
}  // namespace veltra::platform::json
