#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "veltra/assets_manager/assets_service.h"
#include "veltra/assets_manager/file_helpers.h"
#include "veltra/platform/http/http.h"

namespace veltra::assets_manager {

namespace http = platform::http;

namespace {

const char* kAssetsPath = "/r/v1/assets/";

std::optional<PresignedUrl> presignedFrom(const http::Response& response) {
  if (response.statusCode != 200 || !response.data.is_object()) return std::nullopt;
  const auto& data = response.data;
  auto url = data.find("presignedUrl");
  auto expires = data.find("expiresAt");
  if (url == data.end() || !url->is_string() || expires == data.end() || !expires->is_number_integer()) {
    return std::nullopt;
  }
  PresignedUrl out;
  out.presignedUrl = url->get<std::string>();
  out.expiresAt = core::DateTime(std::chrono::milliseconds(expires->get<std::int64_t>()));
  return out;
}

// Status and message only: the answer of a storage request may carry its signed address.
std::string describe(const std::exception& e) {
  if (const auto* h = dynamic_cast<const http::HttpException*>(&e)) {
    std::string status = h->response() && h->response()->statusCode ? std::to_string(*h->response()->statusCode) : "none";
    return std::string(http::errorKindName(h->kind())) + " (status " + status + ")";
  }
  return e.what();
}

Future<std::optional<PresignedUrl>> askAddress(ServerRequests::ClientSource backend, std::string method,
                                               std::string digest, const char* failure) {
  platform::logging::Logger log("Assets Manager Veltra API Requests");
  try {
    auto client = backend();
    if (!client) throw std::runtime_error("no backend client");
    auto pending = client->request(method, kAssetsPath + digest);
    auto response = co_await pending;
    if (auto address = presignedFrom(response)) co_return address;
    log.warning(std::string(failure) + " " + std::to_string(response.statusCode.value_or(0)) + " " +
                response.statusMessage);
  } catch (const std::exception& e) {
    log.warning(std::string(failure) + " " + describe(e));
  }
  co_return std::nullopt;
}

Future<bool> confirm(ServerRequests::ClientSource backend, std::string digest) {
  platform::logging::Logger log("Assets Manager Veltra API Requests");
  try {
    auto client = backend();
    if (!client) throw std::runtime_error("no backend client");
    nlohmann::json body{{"status", "ACTIVE"}};
    auto pending = client->post(kAssetsPath + digest + "/status", http::JsonBody{body});
    auto response = co_await pending;
    if (response.statusCode == 200) co_return true;
    log.warning("Error in asset's status: " + std::to_string(response.statusCode.value_or(0)) + " " +
                response.statusMessage + ".");
  } catch (const std::exception& e) {
    log.warning("Error in asset's status: " + describe(e) + ".");
  }
  co_return false;
}

bool usable(const std::optional<PresignedUrl>& address, const char* expiredText) {
  if (!address) return false;
  if (address->expiresAt < core::currentDateTime()) {
    platform::logging::Logger("Assets Manager Server Requests").warning(expiredText);
    return false;
  }
  return true;
}

Future<bool> sendFile(std::shared_ptr<ServerRequests> self, std::string digest, Tsid id, std::string contentType,
                      std::string path, std::int64_t size) {
  platform::logging::Logger log("Assets Manager Storage API Requests");
  try {
    auto address = co_await self->postUploadPresignedUrl(digest);
    if (!usable(address, "Failed to upload asset: the presigned url expired.")) {
      self->reportError(AssetsManagerErrorType::assetNotUploaded, id);
      co_return false;
    }
    auto client = self->storage()();
    if (!client) throw std::runtime_error("no storage client");
    std::error_code missing;
    if (!std::filesystem::is_regular_file(path, missing)) {
      log.warning("File not found: " + path);
      self->reportError(AssetsManagerErrorType::assetNotUploaded, id);
      co_return false;
    }
    auto report = self->throttled(id);
    auto url = address->presignedUrl;
    std::function<void(http::RequestOptions&)> configure = [contentType, report, size](http::RequestOptions& o) {
      o.headers.set("Content-Type", contentType);
      o.responseType = http::ResponseType::plain;
      o.validateStatus = [](std::optional<int> s) { return s.has_value(); };
      o.onSendProgress = [report, size](std::int64_t done, std::int64_t total) {
        std::int64_t whole = total > 0 ? total : size;
        report(whole > 0 ? static_cast<double>(done) / static_cast<double>(whole) : std::nan(""));
      };
    };
    auto pending = client->put(url, http::FileBody{path}, configure);
    auto response = co_await pending;
    if (response.statusCode == 200) co_return true;
    log.warning("Error uploading asset status " + std::to_string(response.statusCode.value_or(0)));
  } catch (const std::exception& e) {
    log.warning("Error uploading asset " + describe(e));
  }
  self->reportError(AssetsManagerErrorType::assetNotUploaded, id);
  co_return false;
}

Future<bool> fetchFile(std::shared_ptr<ServerRequests> self, std::string digest, Tsid id, std::string contentType,
                       std::string destination, std::int64_t expected, std::function<void(double)> also) {
  platform::logging::Logger log("Assets Manager Storage API Requests");
  try {
    auto address = co_await self->getDownloadPresignedUrl(digest);
    if (!usable(address, "Failed to download asset: the presigned url expired.")) {
      self->reportError(AssetsManagerErrorType::assetNotDownloaded, id);
      co_return false;
    }
    auto client = self->storage()();
    if (!client) throw std::runtime_error("no storage client");
    auto report = self->throttled(id, also);
    auto url = address->presignedUrl;
    std::function<void(http::RequestOptions&)> configure = [contentType, report, destination,
                                                            expected](http::RequestOptions& o) {
      o.headers.set("Accept-Encoding", "gzip");
      o.headers.set("Content-Type", contentType);
      o.responseType = http::ResponseType::bytes;
      o.downloadTo = destination;
      o.validateStatus = [](std::optional<int> s) { return s.has_value(); };
      o.onReceiveProgress = [report, destination, expected](std::int64_t done, std::int64_t total) {
        if (total > 0) return report(static_cast<double>(done) / static_cast<double>(total));
        // A packed answer of unknown length: what is on disk against the asset's size.
        struct stat st {};
        double written = ::stat(destination.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
        report(expected > 0 ? std::min(1.0, written / static_cast<double>(expected)) : std::nan(""));
      };
    };
    auto pending = client->get(url, configure);
    auto response = co_await pending;
    if (response.statusCode == 200) {
      // A packed answer's last piece may be unpacked after the last progress call.
      report(1.0);
      co_return true;
    }
    log.warning("Error downloading asset status " + std::to_string(response.statusCode.value_or(0)) + " " +
                response.statusMessage);
  } catch (const std::exception& e) {
    log.warning("Error downloading asset " + describe(e));
  }
  self->reportError(AssetsManagerErrorType::assetNotDownloaded, id);
  co_return false;
}

}  // namespace

ServerRequests::ServerRequests(ClientSource backend, ClientSource storage)
    : backend_(std::move(backend)), storage_(std::move(storage)) {}

Future<std::optional<PresignedUrl>> ServerRequests::postUploadPresignedUrl(std::string digest) {
  return askAddress(backend_, "POST", std::move(digest), "Error getting upload presigned url");
}

Future<std::optional<PresignedUrl>> ServerRequests::getDownloadPresignedUrl(std::string digest) {
  return askAddress(backend_, "GET", std::move(digest), "Error getting download presignedUrl");
}

Future<bool> ServerRequests::confirmAssetActive(std::string digest) { return confirm(backend_, std::move(digest)); }

Future<bool> ServerRequests::assetAlreadyExists(std::string digest) {
  return getDownloadPresignedUrl(std::move(digest)).then([](std::optional<PresignedUrl> a) { return a.has_value(); });
}

Future<bool> ServerRequests::uploadFileApp(std::string digest, Tsid id, std::string contentType,
                                           std::string absolutePath, std::int64_t size) {
  return sendFile(shared_from_this(), std::move(digest), id, std::move(contentType), std::move(absolutePath), size);
}

Future<bool> ServerRequests::downloadFileApp(std::string digest, Tsid id, std::string contentType,
                                             std::string destination, std::int64_t expectedSize,
                                             std::function<void(double)> onProgress) {
  return fetchFile(shared_from_this(), std::move(digest), id, std::move(contentType), std::move(destination),
                   expectedSize, std::move(onProgress));
}

std::function<void(double)> ServerRequests::throttled(Tsid id, std::function<void(double)> also) {
  auto last = std::make_shared<std::optional<std::int64_t>>();
  auto progress = progress_;
  return [last, progress, id, also](double value) {
    if (std::isfinite(value)) {
      auto percent = static_cast<std::int64_t>(std::floor(value * 100));
      if (*last == percent) return;
      *last = percent;
    }
    progress.add(TransferProgress{std::nullopt, id, value});
    if (also) also(value);
  };
}

std::string assetContentType(const Asset& asset) {
  return getFileFormatForExtension(asset.extension).value_or("application/octet-stream");
}

}  // namespace veltra::assets_manager
