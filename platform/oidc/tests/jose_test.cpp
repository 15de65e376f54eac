#include <gtest/gtest.h>

#include "veltra/platform/oidc/jose.h"

#include <openssl/hmac.h>

#include "signing_keys.h"

namespace veltra::platform::oidc {
namespace {

TEST(Jose, Base64RoundTripsInBothAlphabetsWithOrWithoutFill) {
  for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("\xfb\xff\xfe", 3)}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
    EXPECT_EQ(base64Decode(base64UrlEncode(bytes)), bytes);
  }
  EXPECT_EQ(base64Encode(std::string("\xfb\xff", 2)), "+/8=");
  EXPECT_EQ(base64UrlEncode("\xfb\xff"), "-_8");
  EXPECT_FALSE(base64Decode("a"));
  EXPECT_FALSE(base64Decode("ab$d"));
}

TEST(Jose, PkceChallengeOfTheKnownVerifier) {
  // The worked example of the PKCE standard.
  EXPECT_EQ(base64UrlEncode(sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  auto a = randomToken(32);
  EXPECT_EQ(a.size(), 43u);
  EXPECT_NE(a, randomToken(32));
}

TEST(Jose, ClaimsAreReadFromThreePartsOnly) {
  std::string claims = base64UrlEncode(R"({"exp":1700000000,"sub":"u"})");
  EXPECT_EQ(readJwtClaims("h." + claims + ".s")["exp"], 1700000000);
  EXPECT_THROW(readJwtClaims("h." + claims), std::invalid_argument);
  EXPECT_THROW(readJwtClaims("h." + claims + ".s.x"), std::invalid_argument);
  EXPECT_THROW(readJwtClaims("h.%%%.s"), std::invalid_argument);
  EXPECT_THROW(readJwtClaims("h." + base64UrlEncode("[1]") + ".s"), std::invalid_argument);
}

TEST(Jose, QueryParametersAreDecodedAndFormsEncoded) {
  EXPECT_EQ(queryParameter("http://127.0.0.1:5/?code=a%2Fb&state=x+y#f", "code"), "a/b");
  EXPECT_EQ(queryParameter("http://127.0.0.1:5/?code=a%2Fb&state=x+y#f", "state"), "x y");
  EXPECT_FALSE(queryParameter("http://127.0.0.1:5/?code=1", "state"));
  EXPECT_EQ(formBody({{"redirect_uri", "http://127.0.0.1:80/"}, {"a b", "~"}}),
            "redirect_uri=http%3A%2F%2F127.0.0.1%3A80%2F&a%20b=~");
}


// Only a token signed by one of the provider's keys, with an algorithm made for public keys, yields its claims.
TEST(Jose, SignaturesVerifyOnlyWithTheProvidersKeys) {
  auto rsa = testing::SigningKey::rsa("r1");
  auto ec = testing::SigningKey::p256("e1");
  auto stranger = testing::SigningKey::rsa("r1");
  const nlohmann::json keys = {{"keys", {rsa.jwk(), ec.jwk()}}};
  const nlohmann::json claims = {{"iss", "https://idp"}, {"sub", "u"}, {"exp", 2000000000}};

  EXPECT_EQ(verifyJwt(rsa.sign(claims), keys), claims);
  EXPECT_EQ(verifyJwt(ec.sign(claims), keys), claims);
  // Without a "kid" the key is found by its type.
  EXPECT_EQ(verifyJwt(ec.sign(claims, {{"kid", nullptr}}), keys), claims);
  EXPECT_EQ(jwtKeyId(rsa.sign(claims)), "r1");

  auto unsigned_ = base64UrlEncode(R"({"alg":"none"})") + "." + base64UrlEncode(claims.dump()) + ".";
  // HS256 keyed with the public modulus, as an attacker who read the key set would sign.
  auto hmacInput = base64UrlEncode(R"({"alg":"HS256","kid":"r1"})") + "." + base64UrlEncode(claims.dump());
  auto modulus = *base64Decode(rsa.jwk()["n"].get<std::string>());
  unsigned char mac[32];
  unsigned int macLength = 0;
  HMAC(EVP_sha256(), modulus.data(), static_cast<int>(modulus.size()),
       reinterpret_cast<const unsigned char*>(hmacInput.data()), hmacInput.size(), mac, &macLength);
  auto hmacToken = hmacInput + "." + base64UrlEncode(std::string(reinterpret_cast<char*>(mac), macLength));
  auto good = rsa.sign(claims);
  auto tampered = good.substr(0, good.find('.') + 1) + base64UrlEncode(R"({"iss":"https://idp","sub":"admin"})") +
                  good.substr(good.rfind('.'));
  auto ecGood = ec.sign(claims);

  const std::vector<std::pair<std::string, std::string>> refused = {
      {unsigned_, "alg none"},
      {base64UrlEncode(R"({"alg":"RS256","kid":"r1"})") + "." + base64UrlEncode(claims.dump()) + ".", "no signature"},
      {hmacToken, "HS256 with the public key"},
      {tampered, "claims changed after signing"},
      {stranger.sign(claims), "another key under the same kid"},
      {rsa.sign(claims, {{"kid", "r9"}}), "an unknown kid"},
      {rsa.sign(claims, {{"kid", "e1"}}), "the kid of a key of another type"},
      {rsa.sign(claims, {{"alg", "RS512"}}), "an algorithm outside RS256 and ES256"},
      {ecGood.substr(0, ecGood.rfind('.') + 1) + base64UrlEncode(std::string(63, 'a')), "an ES256 signature of 63 bytes"},
      {rsa.sign(claims).substr(1), "a damaged header"},
  };
  for (const auto& [token, why] : refused) {
    SCOPED_TRACE(why);
    EXPECT_THROW(verifyJwt(token, keys), std::invalid_argument);
  }
  // Keys that cannot serve: a short RSA key, a key set without keys, a key restricted to another algorithm.
  auto shortKey = testing::SigningKey::rsa("s1", 1024);
  EXPECT_THROW(verifyJwt(shortKey.sign(claims), {{"keys", {shortKey.jwk()}}}), std::invalid_argument);
  EXPECT_THROW(verifyJwt(good, nlohmann::json::object()), std::invalid_argument);
  auto restricted = rsa.jwk();
  restricted["alg"] = "PS256";
  EXPECT_THROW(verifyJwt(good, {{"keys", {restricted}}}), std::invalid_argument);
}

}  // namespace
}  // namespace veltra::platform::oidc
