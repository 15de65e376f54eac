#pragma once

namespace veltra::platform::embedding {
class PluginRegistrar;
}

// Opens the channel "storage_meter" on the registrar's messenger.
extern "C" void storage_meter_plugin_register_with_registrar(veltra::platform::embedding::PluginRegistrar* registrar);
