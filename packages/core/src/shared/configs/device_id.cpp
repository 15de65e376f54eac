#include "veltra/core/shared/configs/device_id.h"

#include <glib.h>

#include <stdexcept>

#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/configs/user_preferences.h"

namespace veltra::core {

using platform::async::Future;

DeviceId::DeviceId(std::shared_ptr<UserPreferences> preferences) : preferences_(std::move(preferences)) {
  if (!preferences_) preferences_ = std::make_shared<UserPreferences>();
}

std::shared_ptr<DeviceId> DeviceId::create(std::shared_ptr<UserPreferences> preferences) {
  return std::shared_ptr<DeviceId>(new DeviceId(std::move(preferences)));
}

std::string DeviceId::newUuid() {
  gchar* text = g_uuid_string_random();
  std::string out(text);
  g_free(text);
  return out;
}

namespace {
Future<void> load(std::shared_ptr<DeviceId> /*keptAlive*/, std::shared_ptr<UserPreferences> prefs, std::optional<std::string>* id) {
  const char* module = ConfigurationsService::kCoreModule;
  if (!co_await prefs->containsKey(module, DeviceId::kKey)) {
    co_await prefs->setString(module, DeviceId::kKey, DeviceId::newUuid());
  }
  auto stored = co_await prefs->getString(module, DeviceId::kKey);
  if (!stored) throw std::runtime_error("The device identifier could not be read back");
  *id = std::move(stored);
}
}  // namespace

Future<void> DeviceId::loadDeviceId() {
  if (loading_ || id_) return Future<void>::failWith(AlreadySetError("Field 'id' has already been initialized."));
  loading_ = true;
  return load(shared_from_this(), preferences_, &id_);
}

const std::string& DeviceId::id() const {
  if (!id_) throw std::logic_error("Field 'id' has not been initialized.");
  return *id_;
}

}  // namespace veltra::core
