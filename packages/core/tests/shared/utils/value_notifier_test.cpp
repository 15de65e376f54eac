// An observed value: listeners are told each change once, an equal value tells nobody, and listeners removed or
// added while others are told are left out of that round.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/core/shared/utils/value_notifier.h"

namespace veltra::core {
namespace {

struct ObservedCount : ValueNotifier<int> {
  using ValueNotifier::removeAllListeners;
  using ValueNotifier::setValue;
};

TEST(ValueNotifier, TellsEachChangeOnceAndLeavesOutListenersRemovedOrAddedMeanwhile) {
  ObservedCount counter;
  std::vector<std::string> told;
  std::uint64_t second = 0;
  counter.addListener([&] {
    told.push_back("first " + std::to_string(counter.value()));
    // The second listener goes, a third comes, while this round is under way.
    if (counter.value() == 2) {
      counter.removeListener(second);
      counter.addListener([&] { told.push_back("third " + std::to_string(counter.value())); });
    }
  });
  second = counter.addListener([&] { told.push_back("second " + std::to_string(counter.value())); });

  struct Step {
    int set;
    std::vector<std::string> told;
  };
  const std::vector<Step> steps{
      {1, {"first 1", "second 1"}},
      {1, {}},  // no change
      {2, {"first 2"}},
      {3, {"first 3", "third 3"}},
  };
  for (const auto& step : steps) {
    told.clear();
    counter.setValue(step.set);
    EXPECT_EQ(counter.value(), step.set);
    EXPECT_EQ(told, step.told) << "setting " << step.set;
  }
  counter.removeAllListeners();
  told.clear();
  counter.setValue(4);
  EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace veltra::core
