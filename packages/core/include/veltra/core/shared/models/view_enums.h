#pragma once

#include <string_view>

namespace veltra::core {

enum class SnackBarType { info, success, error, none };

enum class SelectionMode { single, multiple };

enum class ScreenContainerType { row, column };

// Shown for unbounded values in number fields.
inline constexpr std::string_view infinityString = "\u221E";

}  // namespace veltra::core
