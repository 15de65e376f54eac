#include "veltra/platform/sql/raw_key.h"

#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <array>
#include <cstring>
#include <fstream>

namespace veltra::platform::sql {

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kKeyBytes = 32;  // the engine's AES-256 key

// One text answer of a pragma on a connection of its own, unkeyed: the process's defaults.
std::optional<std::string> defaultSetting(const char* pragma) {
  sqlite3* db = nullptr;
  std::optional<std::string> out;
  if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      if (const auto* text = sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

std::string hex(const unsigned char* bytes, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0f];
  }
  return out;
}

}  // namespace

std::optional<std::string> derivedRawKey(const std::string& path, const std::string& passphrase) {
  if (passphrase.empty()) return std::nullopt;
  std::array<unsigned char, kSaltBytes> salt{};
  {
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(salt.data()), salt.size())) return std::nullopt;
  }
  // A plaintext database starts with the engine's own header text instead of a salt.
  if (std::memcmp(salt.data(), "SQLite format 3", 16) == 0) return std::nullopt;
  const auto algorithm = defaultSetting("PRAGMA cipher_default_kdf_algorithm;");
  const auto rounds = defaultSetting("PRAGMA cipher_default_kdf_iter;");
  if (!algorithm || !rounds) return std::nullopt;
  const EVP_MD* digest = nullptr;
  if (*algorithm == "PBKDF2_HMAC_SHA512") digest = EVP_sha512();
  else if (*algorithm == "PBKDF2_HMAC_SHA256") digest = EVP_sha256();
  else if (*algorithm == "PBKDF2_HMAC_SHA1") digest = EVP_sha1();
  else return std::nullopt;
  int iterations = 0;
  try {
    iterations = std::stoi(*rounds);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (iterations < 1) return std::nullopt;
  std::array<unsigned char, kKeyBytes> key{};
  if (PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, digest, static_cast<int>(key.size()),
                        key.data()) != 1) {
    return std::nullopt;
  }
  std::string out = "x'" + hex(key.data(), key.size()) + hex(salt.data(), salt.size()) + "'";
  OPENSSL_cleanse(key.data(), key.size());
  return out;
}

}  // namespace veltra::platform::sql
