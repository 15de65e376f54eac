#pragma once
// Style rules of the lists, filter chips and small shared views.

#include <functional>
#include <string>

#include "veltra/core/shared/theme/color_schemes.h"

namespace veltra::core {

void addCollectionWidgetsCss(const ColorScheme& scheme,
                             const std::function<void(const std::string& selector, const std::string& body)>& rule);

}  // namespace veltra::core
