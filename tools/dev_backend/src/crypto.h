#pragma once
// The few cryptographic pieces the stand-in needs, over OpenSSL: random secrets, digests, base64url, and the
// RS256 / HS256 signatures of its tokens.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace veltra::dev_backend {

std::string randomBytes(std::size_t n);
// n random bytes as lower-case hexadecimal.
std::string randomHex(std::size_t n);
// n random bytes, base64url without padding (tokens, codes).
std::string randomToken(std::size_t n = 32);

std::string sha256(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
std::string toHex(std::string_view bytes);
std::string base64UrlEncode(std::string_view bytes);
// Accepts the URL-safe and the standard alphabet, with or without padding; throws on anything else.
std::string base64UrlDecode(std::string_view text);
// Comparison that takes the same time whatever the contents.
bool constantTimeEquals(std::string_view a, std::string_view b);

// An RSA key pair for RS256, kept as PEM.
class RsaKey {
 public:
  static RsaKey generate();
  static RsaKey fromPem(const std::string& privatePem);
  RsaKey(RsaKey&&) noexcept;
  RsaKey& operator=(RsaKey&&) noexcept;
  ~RsaKey();

  std::string privatePem() const;
  std::string sign(std::string_view data) const;
  bool verify(std::string_view data, std::string_view signature) const;
  // The public key as a JSON Web Key (kty, n, e).
  nlohmann::json publicJwk() const;

 private:
  struct Impl;
  explicit RsaKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class JwtError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Compact JWS with RS256.
std::string signJwtRs256(const nlohmann::json& claims, const RsaKey& key, const std::string& keyId);
// Compact JWS with HS256.
std::string signJwtHs256(const nlohmann::json& claims, std::string_view secret);
// The claims of a token whose signature checks out with the algorithm given; throws JwtError otherwise. The
// expiry is the caller's to check.
nlohmann::json verifyJwtRs256(std::string_view token, const RsaKey& key);
nlohmann::json verifyJwtHs256(std::string_view token, std::string_view secret);

}  // namespace veltra::dev_backend
