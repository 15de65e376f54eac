#include <gtest/gtest.h>

#include "veltra/platform/oidc/jose.h"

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

}  // namespace
}  // namespace veltra::platform::oidc
