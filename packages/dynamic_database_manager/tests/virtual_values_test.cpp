// A row's formula results by column: one result kept in place, more in a sorted vector. Every step of a sequence
// of inserts, overwrites and erasures must leave what an ordered map leaves, through the switches between one
// result and several, and copies and moves must carry all of it.

#include <gtest/gtest.h>

#include <map>

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::dynamic_database_manager {
namespace {

namespace ds = persistence::data_sources;
using Result = VirtualValues::Result;
using Model = std::map<Tsid, Result>;

Result result(std::int64_t n) {
  return std::make_shared<const ds::VirtualColumnResult>(
      ds::VirtualColumnResult{ds::VirtualColumnValue{persistence::ColumnType::number, persistence::DynamicValue(n)}});
}

// The entries in their order, as pairs, and every key found where it is (and no other).
void expectSame(const VirtualValues& values, const Model& model, const std::string& step) {
  SCOPED_TRACE(step);
  ASSERT_EQ(values.size(), model.size());
  EXPECT_EQ(values.empty(), model.empty());
  EXPECT_EQ(std::vector<VirtualValues::value_type>(values.begin(), values.end()),
            std::vector<VirtualValues::value_type>(model.begin(), model.end()));
  for (std::int64_t k = 0; k <= 9; ++k) {
    auto found = values.find(Tsid(k));
    auto expected = model.find(Tsid(k));
    if (expected == model.end()) {
      EXPECT_EQ(found, values.end()) << k;
    } else {
      ASSERT_NE(found, values.end()) << k;
      EXPECT_EQ(found->second, expected->second) << k;
    }
  }
}

TEST(VirtualValuesTest, EveryStepLeavesWhatAnOrderedMapLeaves) {
  enum class Op { emplace, assign, erase, copy, move };
  struct Step {
    Op op;
    std::int64_t key;
    std::int64_t value;
  };
  // Through none, one and several results, in and out of order, existing and absent keys, a null result.
  const std::vector<Step> steps{
      {Op::erase, 5, 0},   {Op::emplace, 5, 50}, {Op::emplace, 5, 51}, {Op::copy, 0, 0},    {Op::assign, 5, 52},
      {Op::erase, 4, 0},   {Op::erase, 5, 0},    {Op::assign, 7, 0},   {Op::assign, 7, 70}, {Op::emplace, 3, 30},
      {Op::move, 0, 0},    {Op::emplace, 9, 90}, {Op::emplace, 1, 10}, {Op::emplace, 5, 50}, {Op::copy, 0, 0},
      {Op::assign, 3, 31}, {Op::erase, 1, 0},    {Op::erase, 9, 0},    {Op::erase, 3, 0},   {Op::erase, 5, 0},
      {Op::move, 0, 0},    {Op::emplace, 2, 20}, {Op::erase, 7, 0},    {Op::erase, 2, 0},   {Op::emplace, 8, 80},
  };
  VirtualValues values;
  Model model;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    const Tsid key(s.key);
    const Result r = s.value ? result(s.value) : nullptr;
    switch (s.op) {
      case Op::emplace: {
        auto [at, added] = values.emplace(key, r);
        auto [expectedAt, expectedAdded] = model.emplace(key, r);
        EXPECT_EQ(added, expectedAdded) << i;
        EXPECT_EQ(at->second, expectedAt->second) << i;
        break;
      }
      case Op::assign:
        values[key] = r;
        model[key] = r;
        break;
      case Op::erase:
        EXPECT_EQ(values.erase(key), model.erase(key)) << i;
        break;
      case Op::copy: {
        VirtualValues copy(values);
        VirtualValues assigned;
        assigned[Tsid(6)] = result(60);
        assigned = values;
        expectSame(copy, model, "copy of step " + std::to_string(i));
        expectSame(assigned, model, "copy assigned at step " + std::to_string(i));
        // The copy is its own: changing it leaves the original as it was.
        copy[Tsid(0)] = result(1);
        copy.erase(Tsid(5));
        break;
      }
      case Op::move: {
        VirtualValues moved(std::move(values));
        expectSame(moved, model, "moved at step " + std::to_string(i));
        EXPECT_TRUE(values.empty());
        VirtualValues back;
        back[Tsid(6)] = result(60);
        back = std::move(moved);
        EXPECT_TRUE(moved.empty());
        values = std::move(back);
        break;
      }
    }
    expectSame(values, model, "step " + std::to_string(i));
  }
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
