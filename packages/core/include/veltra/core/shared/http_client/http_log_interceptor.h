#pragma once
// The traffic log: one record per request, response and failure, with secrets replaced by "***". It never
// changes or delays what passes through it, and builds its texts only when the logger's level lets them out.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "veltra/platform/http/http.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::core {

class HttpLogInterceptor : public platform::http::Interceptor {
 public:
  static constexpr const char* kStartKey = "_http_log_start_";
  static constexpr const char* kMask = "***";
  static constexpr std::size_t kMaxBodyChars = 8000;

  struct Options {
    // The backend's base URL when known: query strings of other hosts (presigned URLs) are masked.
    std::function<std::optional<std::string>()> backendBaseUrl;
    // Milliseconds since the epoch.
    std::function<std::int64_t()> nowMs;
  };

  HttpLogInterceptor(platform::logging::Logger logger, Options options = {});

  void onRequest(platform::http::RequestOptions options, platform::http::RequestHandler handler) override;
  void onResponse(platform::http::Response response, platform::http::ResponseHandler handler) override;
  void onError(platform::http::HttpException error, platform::http::ErrorHandler handler) override;

  // The record texts, without logging them.
  std::string requestRecord(const platform::http::RequestOptions& options) const;
  std::string responseRecord(const platform::http::Response& response) const;
  std::string errorRecord(const platform::http::HttpException& error) const;

  // The value with every value under a secret key (at any depth) replaced by the mask.
  static nlohmann::json maskValue(const nlohmann::json& value);
  static bool isSecretKey(std::string_view key);
  // A form-encoded text (name=value&...) with the values of secret names masked; nothing for other texts.
  static std::optional<std::string> maskedForm(std::string_view text);
  static bool isSecretHeader(std::string_view name);
  static bool isRedactedPath(std::string_view path);
  // Runs of blanks around line breaks become one blank; the ends are trimmed.
  static std::string oneLine(std::string_view text);
  // At most kMaxBodyChars characters, then "… (+N chars)".
  static std::string capped(std::string_view text);

  const platform::logging::Logger& logger() const { return logger_; }

 private:
  std::string url(const platform::http::RequestOptions& options) const;
  std::string duration(const platform::http::RequestOptions* options) const;
  std::optional<std::string> requestBody(const platform::http::RequestOptions& options) const;
  std::optional<std::string> responseBody(const platform::http::Response& response) const;

  platform::logging::Logger logger_;
  Options options_;
};

}  // namespace veltra::core
