#include "veltra/platform/oidc/jose.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <functional>
#include <memory>

#include <array>
#include <stdexcept>
#include <vector>

#include "veltra/platform/json/nesting.h"

namespace veltra::platform::oidc {

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::string_view bytes, const char* alphabet, bool fill) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
             std::uint8_t(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (rest == 2) out += alphabet[(n >> 6) & 63];
    if (fill) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

int digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string base64Encode(std::string_view bytes) { return encode(bytes, kStandard, true); }
std::string base64UrlEncode(std::string_view bytes) { return encode(bytes, kUrlSafe, false); }

std::optional<std::string> base64Decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int d = digit(c);
    if (d < 0) return std::nullopt;
    acc = (acc << 6) | std::uint32_t(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1) {
    throw std::runtime_error("The secure random source gave no bytes");
  }
  return out;
}

std::string randomToken(std::size_t bytes) { return base64UrlEncode(randomBytes(bytes)); }

std::string sha256(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return std::string(reinterpret_cast<const char*>(digest.data()), size);
}

nlohmann::json readJwtClaims(std::string_view token) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = token.find('.', start);
    parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) throw std::invalid_argument("Invalid JWT format for token");
  auto payload = base64Decode(parts[1]);
  if (!payload) throw std::invalid_argument("The claims are not Base64");
  if (platform::json::textTooDeep(*payload)) throw std::invalid_argument("The claims nest too deeply");
  auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (!claims.is_object()) throw std::invalid_argument("The claims are not a JSON object");
  return claims;
}

namespace {

std::vector<std::string_view> jwsParts(std::string_view token) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = token.find('.', start);
    parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) throw std::invalid_argument("Invalid JWT format for token");
  return parts;
}

nlohmann::json jwsHeader(std::string_view part) {
  auto text = base64Decode(part);
  if (!text) throw std::invalid_argument("The token's header is not Base64");
  if (platform::json::textTooDeep(*text)) throw std::invalid_argument("The token's header nests too deeply");
  auto header = nlohmann::json::parse(*text, nullptr, false);
  if (!header.is_object()) throw std::invalid_argument("The token's header is not a JSON object");
  return header;
}

std::string keyText(const nlohmann::json& key, const char* name) {
  auto it = key.find(name);
  if (it == key.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::string keyBytes(const nlohmann::json& key, const char* name) {
  auto value = base64Decode(keyText(key, name));
  if (!value || value->empty()) throw std::invalid_argument(std::string("The key's \"") + name + "\" is not Base64");
  return *value;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A public key from the parameters given, of the type named ("RSA", "EC").
Pkey publicKeyFrom(const char* type, const std::function<bool(OSSL_PARAM_BLD*)>& push) {
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!builder || !push(builder.get())) throw std::invalid_argument("The key cannot be built");
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(builder.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr),
                                                                    EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    throw std::invalid_argument("The key is not a valid public key");
  }
  return Pkey(key);
}

Pkey rsaPublicKey(const nlohmann::json& jwk) {
  auto n = keyBytes(jwk, "n");
  auto e = keyBytes(jwk, "e");
  std::size_t bits = n.size() * 8;
  for (unsigned char c = static_cast<unsigned char>(n[0]); bits > 0 && !(c & 0x80); c = static_cast<unsigned char>(c << 1)) --bits;
  if (bits < 2048) throw std::invalid_argument("The RSA key is shorter than 2048 bits");
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), int(n.size()), nullptr), BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> be(BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), int(e.size()), nullptr), BN_free);
  if (!bn || !be) throw std::invalid_argument("The RSA key cannot be read");
  return publicKeyFrom("RSA", [&](OSSL_PARAM_BLD* b) {
    return OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_N, bn.get()) == 1 &&
           OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_E, be.get()) == 1;
  });
}

Pkey p256PublicKey(const nlohmann::json& jwk) {
  if (keyText(jwk, "crv") != "P-256") throw std::invalid_argument("The EC key is not on P-256");
  auto x = keyBytes(jwk, "x");
  auto y = keyBytes(jwk, "y");
  if (x.size() != 32 || y.size() != 32) throw std::invalid_argument("The EC key's coordinates are not 32 bytes");
  std::string point = "\x04" + x + y;
  return publicKeyFrom("EC", [&](OSSL_PARAM_BLD* b) {
    static char group[] = "prime256v1";
    return OSSL_PARAM_BLD_push_utf8_string(b, OSSL_PKEY_PARAM_GROUP_NAME, group, 0) == 1 &&
           OSSL_PARAM_BLD_push_octet_string(b, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) == 1;
  });
}

// ES256 signatures are r and s side by side; the library wants them in DER.
std::string derOfRawEcdsa(const std::string& raw) {
  if (raw.size() != 64) throw std::invalid_argument("The ES256 signature is not 64 bytes");
  ECDSA_SIG* sig = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()), 32, nullptr);
  BIGNUM* s = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()) + 32, 32, nullptr);
  if (!sig || !r || !s || ECDSA_SIG_set0(sig, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    throw std::invalid_argument("The ES256 signature cannot be read");
  }
  unsigned char* der = nullptr;
  int length = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  if (length <= 0) throw std::invalid_argument("The ES256 signature cannot be read");
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return out;
}

bool verifySha256(EVP_PKEY* key, std::string_view data, const std::string& signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

}  // namespace

std::string jwtKeyId(std::string_view token) {
  try {
    return keyText(jwsHeader(jwsParts(token)[0]), "kid");
  } catch (const std::invalid_argument&) {
    return {};
  }
}

nlohmann::json verifyJwt(std::string_view token, const nlohmann::json& keySet) {
  auto parts = jwsParts(token);
  auto header = jwsHeader(parts[0]);
  const std::string alg = keyText(header, "alg");
  const char* kty = alg == "RS256" ? "RSA" : alg == "ES256" ? "EC" : nullptr;
  if (!kty) throw std::invalid_argument("The token is signed with \"" + alg + "\", not RS256 or ES256");
  if (!keySet.is_object() || !keySet.contains("keys") || !keySet["keys"].is_array()) {
    throw std::invalid_argument("The provider's key set has no \"keys\"");
  }
  const std::string kid = keyText(header, "kid");
  auto signature = base64Decode(parts[2]);
  if (!signature || signature->empty()) throw std::invalid_argument("The token's signature is not Base64");
  const std::string_view signedPart = token.substr(0, parts[0].size() + 1 + parts[1].size());
  bool candidate = false;
  for (const auto& jwk : keySet["keys"]) {
    if (!jwk.is_object()) continue;
    if (!kid.empty() && keyText(jwk, "kid") != kid) continue;
    if (keyText(jwk, "kty") != kty) continue;
    if (auto a = keyText(jwk, "alg"); !a.empty() && a != alg) continue;
    if (auto use = keyText(jwk, "use"); !use.empty() && use != "sig") continue;
    candidate = true;
    Pkey key = alg == "RS256" ? rsaPublicKey(jwk) : p256PublicKey(jwk);
    std::string sig = alg == "ES256" ? derOfRawEcdsa(*signature) : *signature;
    if (verifySha256(key.get(), signedPart, sig)) return readJwtClaims(token);
  }
  if (!candidate) throw std::invalid_argument("No key of the provider matches the token (kid \"" + kid + "\")");
  throw std::invalid_argument("The token's signature does not verify");
}

std::string formEncode(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += formEncode(name) + "=" + formEncode(value);
  }
  return out;
}

std::optional<std::string> queryParameter(std::string_view url, std::string_view name) {
  auto q = url.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  auto query = url.substr(q + 1);
  if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  std::size_t pos = 0;
  while (pos <= query.size()) {
    auto amp = query.find('&', pos);
    auto part = query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    auto eq = part.find('=');
    if (percentDecode(part.substr(0, eq)) == name) {
      return eq == std::string_view::npos ? std::string() : percentDecode(part.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return std::nullopt;
}

}  // namespace veltra::platform::oidc
