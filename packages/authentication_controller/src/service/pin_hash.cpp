#include "veltra/authentication_controller/pin_hash.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include <openssl/crypto.h>

#include "veltra/platform/oidc/jose.h"

namespace veltra::authentication_controller {

namespace {

// crypt_data is large (about 32 KiB): it lives on the heap, and is wiped after use since it held the PIN.
struct CryptScratch {
  crypt_data data{};
  ~CryptScratch() { OPENSSL_cleanse(&data, sizeof data); }
};

std::string runCrypt(std::string_view pin, const char* setting) {
  auto scratch = std::make_unique<CryptScratch>();
  std::string key(pin);
  const char* out = crypt_r(key.c_str(), setting, &scratch->data);
  OPENSSL_cleanse(key.data(), key.size());
  if (!out || out[0] == '*') return {};
  return out;
}

}  // namespace

std::string hashPinCode(std::string_view pin) {
  std::string salt = platform::oidc::randomBytes(16);
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$2a$", 10, salt.data(), static_cast<int>(salt.size()), setting, sizeof setting)) {
    throw std::runtime_error("The PIN hash could not be prepared");
  }
  auto hash = runCrypt(pin, setting);
  if (hash.size() != 60) throw std::runtime_error("The PIN could not be hashed");
  return hash;
}

bool verifyPinCode(std::string_view pin, const std::string& hash) {
  if (hash.size() != 60 || hash.rfind("$2", 0) != 0) return false;
  auto again = runCrypt(pin, hash.c_str());
  return again.size() == hash.size() && CRYPTO_memcmp(again.data(), hash.data(), hash.size()) == 0;
}

}  // namespace veltra::authentication_controller
