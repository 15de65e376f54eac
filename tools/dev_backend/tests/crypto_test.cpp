#include <gtest/gtest.h>

#include "crypto.h"

namespace veltra::dev_backend {
namespace {

TEST(CryptoTest, Base64UrlRoundTripsAndReadsBothAlphabets) {
  for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\xff\xfe\x00\x01", 4)}) {
    EXPECT_EQ(base64UrlDecode(base64UrlEncode(s)), s);
  }
  EXPECT_EQ(base64UrlEncode("\xfb\xff"), "-_8");
  EXPECT_EQ(base64UrlDecode("+/8="), "\xfb\xff");
  EXPECT_THROW(base64UrlDecode("a$b"), std::invalid_argument);
}

TEST(CryptoTest, PkceChallengeOfTheStandardExample) {
  EXPECT_EQ(base64UrlEncode(sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(CryptoTest, TokensVerifyOnlyUntouchedAndWithTheirKey) {
  auto key = RsaKey::generate();
  auto other = RsaKey::generate();
  nlohmann::json claims = {{"sub", "u"}, {"exp", 1}};
  auto token = signJwtRs256(claims, key, "k1");
  EXPECT_EQ(verifyJwtRs256(token, key)["sub"], "u");
  EXPECT_EQ(verifyJwtRs256(token, RsaKey::fromPem(key.privatePem()))["sub"], "u");
  EXPECT_THROW(verifyJwtRs256(token, other), JwtError);
  auto tampered = token;
  tampered[token.find('.') + 2] ^= 1;
  EXPECT_THROW(verifyJwtRs256(tampered, key), JwtError);

  auto hs = signJwtHs256(claims, "secret");
  EXPECT_EQ(verifyJwtHs256(hs, "secret")["exp"], 1);
  EXPECT_THROW(verifyJwtHs256(hs, "other"), JwtError);
  EXPECT_THROW(verifyJwtRs256(hs, key), JwtError) << "an HS256 token is no RS256 token";
  EXPECT_THROW(verifyJwtHs256("a.b", "secret"), JwtError);
}

}  // namespace
}  // namespace veltra::dev_backend
