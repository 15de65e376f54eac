#pragma once
// The style rules of the shared view components, from the theme's colour roles.

#include <string>
#include <string_view>

namespace veltra::core {

struct ThemeData;

// With a scope class, every rule applies only inside widgets carrying that class.
std::string sharedWidgetsCss(const ThemeData& theme, std::string_view scopeClass = {});

}  // namespace veltra::core
