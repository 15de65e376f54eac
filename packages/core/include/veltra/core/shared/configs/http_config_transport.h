#pragma once
// Carries the remote configuration's GET over the platform's HTTP client (the unauthenticated one).

#include <memory>

#include "veltra/core/shared/configs/backend_http_requests.h"

namespace veltra::platform::http {
class HttpClient;
}

namespace veltra::core {

class HttpConfigTransport : public ConfigTransport {
 public:
  explicit HttpConfigTransport(std::shared_ptr<platform::http::HttpClient> client);
  platform::async::Future<ConfigResponse> get(std::string url) override;

 private:
  std::shared_ptr<platform::http::HttpClient> client_;
};

}  // namespace veltra::core
