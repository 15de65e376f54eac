#pragma once

namespace veltra::platform::embedding {
class PluginRegistrar;
}

// Opens the channel "vesk" on the registrar's messenger and, once per process, sets up the logger.
extern "C" void vesk_plugin_register_with_registrar(veltra::platform::embedding::PluginRegistrar* registrar);
