#include "crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "veltra/platform/json/nesting.h"

namespace veltra::dev_backend {

namespace {

[[noreturn]] void cryptoFailure(const char* what) { throw std::runtime_error(std::string("crypto: ") + what); }

struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

std::string bigNumParam(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) cryptoFailure("key parameter");
  std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

std::pair<std::string_view, std::string_view> splitSigned(std::string_view token, std::string& signature) {
  auto first = token.find('.');
  auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    throw JwtError("not a compact token");
  }
  try {
    signature = base64UrlDecode(token.substr(second + 1));
  } catch (const std::exception&) {
    throw JwtError("bad signature encoding");
  }
  return {token.substr(0, second), token.substr(0, first)};
}

nlohmann::json decodePart(std::string_view part) {
  try {
    auto text = base64UrlDecode(part);
    // A token's header and claims are flat: anything deep is no token of ours.
    if (veltra::platform::json::textTooDeep(text, 16)) throw JwtError("token part is nested too deep");
    auto json = nlohmann::json::parse(text);
    if (!json.is_object()) throw JwtError("token part is not an object");
    return json;
  } catch (const JwtError&) {
    throw;
  } catch (const std::exception&) {
    throw JwtError("token part is not JSON");
  }
}

// The signing input is "header.claims"; the header must name the algorithm that was checked.
nlohmann::json checkedClaims(std::string_view signingInput, std::string_view headerPart, const char* alg) {
  auto header = decodePart(headerPart);
  if (header.value("alg", "") != alg) throw JwtError("unexpected algorithm");
  return decodePart(signingInput.substr(headerPart.size() + 1));
}

std::string signingInputOf(const nlohmann::json& header, const nlohmann::json& claims) {
  return base64UrlEncode(header.dump()) + "." + base64UrlEncode(claims.dump());
}

}  // namespace

std::string randomBytes(std::size_t n) {
  std::string out(n, '\0');
  if (n && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) cryptoFailure("random");
  return out;
}

std::string randomHex(std::size_t n) { return toHex(randomBytes(n)); }
std::string randomToken(std::size_t n) { return base64UrlEncode(randomBytes(n)); }

std::string sha256(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr) != 1) cryptoFailure("digest");
  return std::string(reinterpret_cast<char*>(md), len);
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), md, &len)) {
    cryptoFailure("hmac");
  }
  return std::string(reinterpret_cast<char*>(md), len);
}

std::string toHex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string base64UrlEncode(std::string_view bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    unsigned v = at(i) << 16;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
  } else if (i + 2 == bytes.size()) {
    unsigned v = at(i) << 16 | at(i + 1) << 8;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
  }
  return out;
}

std::string base64UrlDecode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-' || c == '+') v = 62;
    else if (c == '_' || c == '/') v = 63;
    else throw std::invalid_argument("not base64");
    buffer = buffer << 6 | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(buffer >> bits & 0xff);
    }
  }
  if (bits >= 6) throw std::invalid_argument("not base64");
  return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

struct RsaKey::Impl {
  EVP_PKEY* key = nullptr;
  ~Impl() { EVP_PKEY_free(key); }
};

RsaKey::RsaKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RsaKey::RsaKey(RsaKey&&) noexcept = default;
RsaKey& RsaKey::operator=(RsaKey&&) noexcept = default;
RsaKey::~RsaKey() = default;

RsaKey RsaKey::generate() {
  auto impl = std::make_unique<Impl>();
  impl->key = EVP_RSA_gen(2048);
  if (!impl->key) cryptoFailure("key generation");
  return RsaKey(std::move(impl));
}

RsaKey RsaKey::fromPem(const std::string& privatePem) {
  Bio bio(BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size())));
  auto impl = std::make_unique<Impl>();
  impl->key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  if (!impl->key) cryptoFailure("key reading");
  return RsaKey(std::move(impl));
}

std::string RsaKey::privatePem() const {
  Bio bio(BIO_new(BIO_s_mem()));
  if (PEM_write_bio_PrivateKey(bio.get(), impl_->key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    cryptoFailure("key writing");
  }
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

std::string RsaKey::sign(std::string_view data) const {
  MdCtx ctx(EVP_MD_CTX_new());
  std::size_t len = 0;
  if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, impl_->key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    cryptoFailure("signing");
  }
  std::string out(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    cryptoFailure("signing");
  }
  out.resize(len);
  return out;
}

bool RsaKey::verify(std::string_view data, std::string_view signature) const {
  MdCtx ctx(EVP_MD_CTX_new());
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, impl_->key) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

nlohmann::json RsaKey::publicJwk() const {
  return {{"kty", "RSA"},
          {"n", base64UrlEncode(bigNumParam(impl_->key, OSSL_PKEY_PARAM_RSA_N))},
          {"e", base64UrlEncode(bigNumParam(impl_->key, OSSL_PKEY_PARAM_RSA_E))}};
}

std::string signJwtRs256(const nlohmann::json& claims, const RsaKey& key, const std::string& keyId) {
  auto input = signingInputOf({{"alg", "RS256"}, {"typ", "JWT"}, {"kid", keyId}}, claims);
  return input + "." + base64UrlEncode(key.sign(input));
}

std::string signJwtHs256(const nlohmann::json& claims, std::string_view secret) {
  auto input = signingInputOf({{"alg", "HS256"}, {"typ", "JWT"}}, claims);
  return input + "." + base64UrlEncode(hmacSha256(secret, input));
}

nlohmann::json verifyJwtRs256(std::string_view token, const RsaKey& key) {
  std::string signature;
  auto [input, header] = splitSigned(token, signature);
  if (!key.verify(input, signature)) throw JwtError("bad signature");
  return checkedClaims(input, header, "RS256");
}

nlohmann::json verifyJwtHs256(std::string_view token, std::string_view secret) {
  std::string signature;
  auto [input, header] = splitSigned(token, signature);
  if (!constantTimeEquals(hmacSha256(secret, input), signature)) throw JwtError("bad signature");
  return checkedClaims(input, header, "HS256");
}

}  // namespace veltra::dev_backend
