#pragma once
// The identifier of this installation: a random UUID made on the first start and kept in the preferences
// ("Core-device-id"), shared by every user and every window. Each window holds its own DeviceId.

#include <memory>
#include <optional>
#include <string>

#include "veltra/platform/async/future.h"

namespace veltra::core {

class UserPreferences;

class DeviceId : public std::enable_shared_from_this<DeviceId> {
 public:
  static constexpr const char* kKey = "device-id";

  static std::shared_ptr<DeviceId> create(std::shared_ptr<UserPreferences> preferences = nullptr);

  // Makes and stores the identifier when there is none, then reads it; a second call fails with AlreadySetError.
  platform::async::Future<void> loadDeviceId();
  // The identifier; throws std::logic_error before loadDeviceId completed.
  const std::string& id() const;
  bool isLoaded() const { return id_.has_value(); }

  // A random (version 4) UUID in its text form.
  static std::string newUuid();

 private:
  explicit DeviceId(std::shared_ptr<UserPreferences> preferences);
  std::shared_ptr<UserPreferences> preferences_;
  std::optional<std::string> id_;
  bool loading_ = false;
};

}  // namespace veltra::core
