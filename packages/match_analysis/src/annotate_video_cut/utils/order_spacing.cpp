#include "annotate_video_cut/utils/order_spacing.h"

namespace veltra::match_analysis::annotate {

std::optional<std::vector<std::int64_t>> TimelineOrderSpacing::placeRun(std::optional<std::int64_t> lower,
                                                                         std::optional<std::int64_t> upper,
                                                                         std::size_t count) {
  std::vector<std::int64_t> orders;
  orders.reserve(count);
  auto c = static_cast<std::int64_t>(count);
  if (!lower && !upper) {
    for (std::int64_t i = 0; i < c; ++i) orders.push_back(i * kStep);
  } else if (!lower) {
    for (std::int64_t i = c; i >= 1; --i) orders.push_back(*upper - i * kStep);
  } else if (!upper) {
    for (std::int64_t i = 1; i <= c; ++i) orders.push_back(*lower + i * kStep);
  } else {
    // Wide arithmetic: the bounds may lie far apart.
    __int128 gap = static_cast<__int128>(*upper) - *lower;
    if (gap <= c) return std::nullopt;
    for (std::int64_t i = 1; i <= c; ++i) {
      orders.push_back(static_cast<std::int64_t>(*lower + gap * i / (c + 1)));
    }
  }
  return orders;
}

}  // namespace veltra::match_analysis::annotate
