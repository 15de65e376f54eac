#pragma once
// A registrar for exercising plug-ins without a window: the plug-in gets one end of a connected messenger, the
// test calls it from the other end.

#include "veltra/platform/embedding/plugin_registry.h"
#include "veltra/platform/messaging/messenger.h"

namespace veltra::platform::embedding {

class TestRegistrar final : public PluginRegistrar {
 public:
  explicit TestRegistrar(messaging::Dispatcher dispatcher) : pair_(messaging::connectMessengers(std::move(dispatcher))) {}
  ~TestRegistrar() override { pair_.first->disconnect(); }
  std::shared_ptr<messaging::BinaryMessenger> messenger() override { return pair_.first; }
  View* view() override { return nullptr; }
  // The caller's end.
  std::shared_ptr<messaging::BinaryMessenger> peer() const { return pair_.second; }

 private:
  messaging::MessengerPair pair_;
};

}  // namespace veltra::platform::embedding
