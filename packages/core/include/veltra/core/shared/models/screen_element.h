#pragma once
// Elements that modules offer to the screens builder.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "veltra/platform/tsid/tsid.h"

namespace Gtk {
class Widget;
}

namespace veltra::core {

// Builds the element's view; the toolkit's widget type stays opaque here.
using ScreenElementBuilder = std::function<Gtk::Widget*()>;

struct ScreenElement {
  std::optional<platform::tsid::Tsid> id;  // absent for module elements
  std::string name;
  ScreenElementBuilder builder;
  std::string locatorInstanceName;  // empty for artifact elements
};

struct ScreenElementGroup {
  std::string name;
  std::vector<ScreenElement> elements;
  std::string locatorInstanceName;

  const std::string& getLocatorInstanceName() const { return locatorInstanceName; }
};

}  // namespace veltra::core
