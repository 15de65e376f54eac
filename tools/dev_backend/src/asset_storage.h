#pragma once
// The stand-in's object storage of asset files: content under its digest per tenant, presigned addresses bound to
// one method, file and expiry, bodies streamed to and from disk (gzip when asked), and the control switches that
// plant content or hand out expired addresses.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace veltra::dev_backend {

class AssetStorage {
 public:
  AssetStorage(std::string dataDir, std::string secret);

  static bool isDigest(const std::string& text);
  // "/storage/assets/<tenant>/<digest>?method=..&expires=..&signature=..", relative to the server's base.
  std::string presign(std::int64_t tenant, const std::string& digest, const std::string& method);
  std::int64_t lastExpiry() const { return lastExpiry_; }
  bool has(std::int64_t tenant, const std::string& digest) const;
  // The asset was confirmed active by a device.
  void confirm(std::int64_t tenant, const std::string& digest);

  // The storage's own answers; a refused signature or expiry is 403.
  void put(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& body, std::int64_t tenant,
           const std::string& digest);
  void get(const httplib::Request& req, httplib::Response& res, std::int64_t tenant, const std::string& digest);

  // Control: bytes stored under a digest whatever they are; addresses that have expired when handed out.
  void plant(std::int64_t tenant, const std::string& digest, const std::string& bytes);
  void setExpiredAddresses(bool on);
  void clear();

 private:
  std::string fileOf(std::int64_t tenant, const std::string& digest) const;
  bool signatureHolds(const httplib::Request& req, const std::string& method, httplib::Response& res) const;
  std::string dir_;
  std::string secret_;
  mutable std::mutex mutex_;
  bool expired_ = false;
  std::int64_t lastExpiry_ = 0;
};

}  // namespace veltra::dev_backend
