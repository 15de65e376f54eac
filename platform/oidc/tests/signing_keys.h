#pragma once
// Keys that sign tokens as a provider would, for the tests of the token checks: RSA (RS256) and P-256 (ES256),
// with their public halves as JSON Web Keys.

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "veltra/platform/oidc/jose.h"

namespace veltra::platform::oidc::testing {

class SigningKey {
 public:
  static SigningKey rsa(std::string kid, int bits = 2048) {
    return SigningKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)), std::move(kid), "RS256");
  }
  static SigningKey p256(std::string kid) {
    return SigningKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), std::move(kid), "ES256");
  }

  const std::string& alg() const { return alg_; }
  const std::string& kid() const { return kid_; }

  nlohmann::json jwk() const {
    nlohmann::json k;
    k["kid"] = kid_;
    k["use"] = "sig";
    k["alg"] = alg_;
    if (alg_ == "RS256") {
      k["kty"] = "RSA";
      k["n"] = base64UrlEncode(bigNumber(OSSL_PKEY_PARAM_RSA_N, 0));
      k["e"] = base64UrlEncode(bigNumber(OSSL_PKEY_PARAM_RSA_E, 0));
    } else {
      k["kty"] = "EC";
      k["crv"] = "P-256";
      k["x"] = base64UrlEncode(bigNumber(OSSL_PKEY_PARAM_EC_PUB_X, 32));
      k["y"] = base64UrlEncode(bigNumber(OSSL_PKEY_PARAM_EC_PUB_Y, 32));
    }
    return k;
  }

  // A compact JWS of the claims; `header` entries replace the default ones ("alg", "kid", "typ").
  std::string sign(const nlohmann::json& claims, const nlohmann::json& header = nlohmann::json::object()) const {
    nlohmann::json h = {{"alg", alg_}, {"kid", kid_}, {"typ", "JWT"}};
    for (auto it = header.begin(); it != header.end(); ++it) h[it.key()] = it.value();
    std::string input = base64UrlEncode(h.dump()) + "." + base64UrlEncode(claims.dump());
    return input + "." + base64UrlEncode(signature(input));
  }

 private:
  SigningKey(EVP_PKEY* key, std::string kid, std::string alg)
      : key_(key, EVP_PKEY_free), kid_(std::move(kid)), alg_(std::move(alg)) {
    if (!key) throw std::runtime_error("no test key could be made");
  }

  std::string bigNumber(const char* name, int width) const {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key_.get(), name, &bn) != 1) throw std::runtime_error("no key parameter");
    int size = width > 0 ? width : BN_num_bytes(bn);
    std::string out(static_cast<std::size_t>(size), '\0');
    BN_bn2binpad(bn, reinterpret_cast<unsigned char*>(out.data()), size);
    BN_free(bn);
    return out;
  }

  std::string signature(const std::string& input) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t length = 0;
    if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
      throw std::runtime_error("the test key cannot sign");
    }
    std::string sig(length, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &length,
                       reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
      throw std::runtime_error("the test key cannot sign");
    }
    sig.resize(length);
    if (alg_ != "ES256") return sig;
    // DER to the r and s of 32 bytes each that JWS carries.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(sig.data());
    ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(sig.size()));
    std::string raw(64, '\0');
    BN_bn2binpad(ECDSA_SIG_get0_r(parsed), reinterpret_cast<unsigned char*>(raw.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(parsed), reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
    ECDSA_SIG_free(parsed);
    return raw;
  }

  std::shared_ptr<EVP_PKEY> key_;
  std::string kid_;
  std::string alg_;
};

}  // namespace veltra::platform::oidc::testing
