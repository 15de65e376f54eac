// The ordered map of the rows of user-defined tables behaves as std::map does for every operation the rows use.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "veltra/persistence/database/dynamic_database_manager/flat_map.h"

namespace veltra::persistence {
namespace {

using FlatMapOfStrings = FlatMap<int, std::string>;
using StdMapOfStrings = std::map<int, std::string>;

template <class M>
std::string dump(const M& m) {
  std::string out;
  for (const auto& [k, v] : m) out += std::to_string(k) + "=" + v + ";";
  return out;
}

TEST(FlatMapTest, EveryOperationLeavesTheSameEntriesInTheSameOrderAsStdMap) {
  // Unordered keys, a repeated key (the first stays, as in std::map), then each kind of change.
  FlatMapOfStrings flat{{5, "e"}, {1, "a"}, {3, "c"}, {1, "again"}};
  StdMapOfStrings tree{{5, "e"}, {1, "a"}, {3, "c"}, {1, "again"}};
  EXPECT_EQ(dump(flat), dump(tree));

  flat[4] = "d";
  tree[4] = "d";
  flat[1] = "A";
  tree[1] = "A";
  flat.emplace(2, "b");
  tree.emplace(2, "b");
  EXPECT_FALSE(flat.emplace(2, "not taken").second);
  // A hint in the wrong place still puts the entry where it belongs.
  flat.emplace_hint(flat.begin(), 9, "i");
  tree.emplace_hint(tree.begin(), 9, "i");
  flat.emplace_hint(flat.end(), 7, "g");
  tree.emplace_hint(tree.end(), 7, "g");
  // The same with a hinted try_emplace: right, wrong, and a key already taken (left as it was).
  flat.try_emplace(flat.end(), 8, "h");
  tree.try_emplace(tree.end(), 8, "h");
  flat.try_emplace(flat.end(), 0, "z");
  tree.try_emplace(tree.end(), 0, "z");
  EXPECT_EQ(flat.try_emplace(flat.begin(), 8, "not taken")->second, "h");
  tree.try_emplace(tree.begin(), 8, "not taken");
  flat.insert_or_assign(3, "C");
  tree.insert_or_assign(3, "C");
  EXPECT_EQ(flat.erase(5), 1u);
  EXPECT_EQ(tree.erase(5), 1u);
  EXPECT_EQ(flat.erase(6), 0u);
  EXPECT_EQ(dump(flat), dump(tree));
  EXPECT_EQ(flat.size(), tree.size());

  EXPECT_EQ(flat.at(4), "d");
  EXPECT_THROW(flat.at(6), std::out_of_range);
  EXPECT_EQ(flat.find(6), flat.end());
  EXPECT_EQ(flat.count(9), 1u);
  EXPECT_EQ(flat.lower_bound(5)->first, tree.lower_bound(5)->first);
  EXPECT_EQ(flat.upper_bound(7)->first, tree.upper_bound(7)->first);
  EXPECT_EQ(flat.rbegin()->first, tree.rbegin()->first);
}

TEST(FlatMapTest, MapsWithTheSameEntriesAreEqualWhateverTheOrderTheyWereFilledIn) {
  FlatMapOfStrings a{{2, "b"}, {1, "a"}};
  FlatMapOfStrings b;
  b[1] = "a";
  b[2] = "b";
  EXPECT_EQ(a, b);
  b[2] = "x";
  EXPECT_FALSE(a == b);
  FlatMap<int, FlatMapOfStrings> nested{{1, a}};
  FlatMap<int, FlatMapOfStrings> same;
  same[1][2] = "b";
  same[1][1] = "a";
  EXPECT_EQ(nested, same);
}

}  // namespace
}  // namespace veltra::persistence
