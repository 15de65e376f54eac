#include "asset_storage.h"

#include <httplib.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "crypto.h"

namespace veltra::dev_backend {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kAddressSeconds = 15 * 60;

std::int64_t millisNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void refuse(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content("{\"message\": \"" + message + "\"}", "application/json");
}

// Compresses a file as it is read, chunk by chunk.
struct GzipReader {
  std::ifstream in;
  z_stream z{};
  bool finished = false;
  explicit GzipReader(const std::string& path) : in(path, std::ios::binary) {
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  }
  ~GzipReader() { deflateEnd(&z); }
  // The next compressed piece; empty when all is out.
  std::string next() {
    std::string out;
    std::vector<char> input(256 * 1024);
    while (out.empty() && !finished) {
      in.read(input.data(), static_cast<std::streamsize>(input.size()));
      auto got = in.gcount();
      z.next_in = reinterpret_cast<Bytef*>(input.data());
      z.avail_in = static_cast<uInt>(got);
      int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
      std::vector<char> buffer(512 * 1024);
      do {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        int rc = deflate(&z, flush);
        out.append(buffer.data(), buffer.size() - z.avail_out);
        if (rc == Z_STREAM_END) finished = true;
      } while (z.avail_out == 0 || (flush == Z_FINISH && !finished));
    }
    return out;
  }
};

}  // namespace

AssetStorage::AssetStorage(std::string dataDir, std::string secret)
    : dir_(std::move(dataDir) + "/assets"), secret_(std::move(secret)) {}

bool AssetStorage::isDigest(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string AssetStorage::fileOf(std::int64_t tenant, const std::string& digest) const {
  return dir_ + "/" + std::to_string(tenant) + "/" + digest;
}

std::string AssetStorage::presign(std::int64_t tenant, const std::string& digest, const std::string& method) {
  std::int64_t expires;
  {
    std::lock_guard lock(mutex_);
    expires = expired_ ? millisNow() - 1000 : millisNow() + kAddressSeconds * 1000;
    lastExpiry_ = expires;
  }
  auto path = "/storage/assets/" + std::to_string(tenant) + "/" + digest;
  auto signature = toHex(hmacSha256(secret_, method + " " + path + "?" + std::to_string(expires)));
  return path + "?method=" + method + "&expires=" + std::to_string(expires) + "&signature=" + signature;
}

bool AssetStorage::signatureHolds(const httplib::Request& req, const std::string& method, httplib::Response& res) const {
  auto expires = req.has_param("expires") ? req.get_param_value("expires") : std::string();
  auto signature = req.has_param("signature") ? req.get_param_value("signature") : std::string();
  auto wanted = toHex(hmacSha256(secret_, method + " " + req.path + "?" + expires));
  if (expires.empty() || req.get_param_value("method") != method || !constantTimeEquals(wanted, signature)) {
    refuse(res, 403, "bad signature");
    return false;
  }
  std::int64_t at = 0;
  try {
    at = std::stoll(expires);
  } catch (const std::exception&) {
    refuse(res, 403, "bad signature");
    return false;
  }
  if (at < millisNow()) {
    refuse(res, 403, "the address has expired");
    return false;
  }
  return true;
}

bool AssetStorage::has(std::int64_t tenant, const std::string& digest) const {
  return fs::exists(fileOf(tenant, digest));
}

void AssetStorage::confirm(std::int64_t, const std::string&) {}

void AssetStorage::put(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& body,
                       std::int64_t tenant, const std::string& digest) {
  if (!signatureHolds(req, "PUT", res)) return;
  auto path = fileOf(tenant, digest);
  fs::create_directories(fs::path(path).parent_path());
  std::string pattern = path + ".upload_XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return refuse(res, 500, "no room for the upload");
  std::FILE* out = ::fdopen(fd, "wb");
  bool ok = body([out](const char* data, std::size_t n) { return std::fwrite(data, 1, n, out) == n; });
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) {
    ::unlink(name.data());
    return refuse(res, 400, "the upload was cut short");
  }
  std::rename(name.data(), path.c_str());
  res.status = 200;
}

void AssetStorage::get(const httplib::Request& req, httplib::Response& res, std::int64_t tenant,
                       const std::string& digest) {
  if (!signatureHolds(req, "GET", res)) return;
  auto path = fileOf(tenant, digest);
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return refuse(res, 404, "no such asset");
  auto accept = req.get_header_value("Accept-Encoding");
  res.status = 200;
  if (accept.find("gzip") != std::string::npos) {
    res.set_header("Content-Encoding", "gzip");
    auto reader = std::make_shared<GzipReader>(path);
    res.set_chunked_content_provider("application/octet-stream", [reader](std::size_t, httplib::DataSink& sink) {
      auto piece = reader->next();
      if (piece.empty()) {
        sink.done();
        return true;
      }
      return sink.write(piece.data(), piece.size());
    });
    return;
  }
  auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
  res.set_content_provider(size, "application/octet-stream",
                           [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             std::vector<char> buffer(std::min<std::size_t>(length, 512 * 1024));
                             in->seekg(static_cast<std::streamoff>(offset));
                             in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                             return sink.write(buffer.data(), static_cast<std::size_t>(in->gcount()));
                           });
}

void AssetStorage::plant(std::int64_t tenant, const std::string& digest, const std::string& bytes) {
  auto path = fileOf(tenant, digest);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void AssetStorage::setExpiredAddresses(bool on) {
  std::lock_guard lock(mutex_);
  expired_ = on;
}

void AssetStorage::clear() {
  std::lock_guard lock(mutex_);
  expired_ = false;
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

}  // namespace veltra::dev_backend
