#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

namespace veltra::core {

// Each item's view, with the separator for index i after item i, except after the last.
template <class Item, class ItemBuilder, class SeparatorBuilder>
auto toWidgetsWithSeparators(const std::vector<Item>& items, ItemBuilder&& itemBuilder,
                             SeparatorBuilder&& separatorBuilder) {
  using View = std::common_type_t<std::invoke_result_t<ItemBuilder&, const Item&, std::size_t>,
                                  std::invoke_result_t<SeparatorBuilder&, std::size_t>>;
  std::vector<View> views;
  if (items.empty()) return views;
  views.reserve(items.size() * 2 - 1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    views.push_back(itemBuilder(items[i], i));
    if (i + 1 < items.size()) views.push_back(separatorBuilder(i));
  }
  return views;
}

}  // namespace veltra::core
