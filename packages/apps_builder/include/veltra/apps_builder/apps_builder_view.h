#pragma once
// The page of "/apps-builder".

#include <gtkmm/box.h>

#include <functional>
#include <string>

#include "veltra/apps_builder/apps_builder_localizations.h"

namespace veltra::apps_builder {

// The heading and a way into each of the module's two editors; `open` is given the route name of the editor
// chosen.
class AppsBuilderView : public Gtk::Box {
 public:
  explicit AppsBuilderView(const AppsBuilderLocalizations& texts, std::function<void(const std::string&)> open = {});
};

}  // namespace veltra::apps_builder
