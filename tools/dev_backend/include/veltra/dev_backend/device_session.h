#pragma once
// Test helper: one device signed in to a running stand-in (the identity provider's code flow with PKCE, the
// backend's login and a session for the user's first tenant), with the headers its API requests carry.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "veltra/dev_backend/dev_backend_process.h"

namespace veltra::dev_backend::testing {

struct DeviceSession {
  std::string deviceId;
  std::string accessToken;
  std::string sessionToken;
  std::int64_t userId = 0;
  std::int64_t tenantId = 0;
  std::int64_t node = 0;

  // Authorization, X-Device-Id and X-Session-Token.
  std::vector<std::pair<std::string, std::string>> headers() const;
};

// Throws std::runtime_error naming the step that failed.
DeviceSession openDeviceSession(const DevBackendProcess& backend, const std::string& deviceId,
                                const std::string& login = "dev@veltra.test");

}  // namespace veltra::dev_backend::testing
