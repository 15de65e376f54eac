#pragma once
// What a plug-in is given when it is registered for one window's view: that window's messenger and view.
// These are interfaces only, so that plug-ins in their own shared libraries call them through virtual tables.

#include <memory>
#include <string_view>

namespace veltra::platform::messaging {
class BinaryMessenger;
}

namespace veltra::platform::embedding {

class View;

class PluginRegistrar {
 public:
  virtual ~PluginRegistrar() = default;
  virtual std::shared_ptr<messaging::BinaryMessenger> messenger() = 0;
  // Null once the view is gone.
  virtual View* view() = 0;
};

class PluginRegistry {
 public:
  virtual ~PluginRegistry() = default;
  virtual std::shared_ptr<PluginRegistrar> registrarForPlugin(std::string_view pluginName) = 0;
};

}  // namespace veltra::platform::embedding
