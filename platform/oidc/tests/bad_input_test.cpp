// Outside texts the sign-in reads: a stored user, token lifetimes and token claims, as a broken or hostile peer
// (or a damaged store) would give them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "veltra/platform/json/generated_inputs.h"
#include "veltra/platform/oidc/jose.h"
#include "veltra/platform/oidc/oidc.h"

namespace veltra::platform::oidc {
namespace {

using nlohmann::json;
using platform::json::testing::GeneratedJson;
using Clock = std::chrono::system_clock;

TEST(TokenExpiry, LifetimesInRangeCountFromNowAndOthersAreRefused) {
  const auto now = Clock::time_point(std::chrono::seconds(1'700'000'000));
  EXPECT_EQ(tokenExpiry(json(3600), now), now + std::chrono::seconds(3600));
  EXPECT_EQ(tokenExpiry(json(0), now), now);
  EXPECT_EQ(tokenExpiry(json(299.9), now), now + std::chrono::seconds(299));
  EXPECT_EQ(tokenExpiry(json(kMaxTokenLifetime.count()), now), now + kMaxTokenLifetime);
  for (const char* text : {"-1", "-9223372036854775808", "9223372036854775807", "18446744073709551615", "1e300",
                           "-0.5e3", "\"3600\"", "true", "[]", "{}"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(tokenExpiry(json::parse(text), now), OidcException);
  }
  EXPECT_THROW(tokenExpiry(json(kMaxTokenLifetime.count() + 1), now), OidcException);
}

TEST(TokenExpiry, GeneratedLifetimesGiveATimeInRangeOrTheClientsError) {
  const auto now = Clock::now();
  GeneratedJson inputs(1451);
  int accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    const auto text = i % 2 ? inputs.edgeNumber() : inputs.validText();
    const auto value = json::parse(text, nullptr, false);
    if (value.is_discarded()) continue;
    try {
      const auto at = tokenExpiry(value, now);
      EXPECT_GE(at, now) << text;
      EXPECT_LE(at, now + kMaxTokenLifetime) << text;
      ++accepted;
    } catch (const OidcException&) {
    }
  }
  EXPECT_GT(accepted, 0);
}

TEST(StoredUser, DeepDamagedOrOutOfRangeTextsAreTheClientsError) {
  for (const std::string& text : {std::string("{\"access_token\":\"a\",\"user_info\":") + std::string(5000, '[') +
                                     std::string(5000, ']') + "}",
                                 std::string("{\"access_token\":\"a\""), std::string("{\"access_token\":\"a\",\"expires_at\":18446744073709551615}"),
                                 std::string("{\"access_token\":\"a\",\"expires_at\":9223372036854775807}"),
                                 std::string("{\"access_token\":\"a\",\"expires_at\":-9223372036854775807}")}) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_THROW(OidcUser::fromText(text), OidcException);
  }
  OidcUser user;
  user.accessToken = "a";
  user.expiresAt = Clock::time_point(std::chrono::milliseconds(1'700'000'000'123));
  EXPECT_EQ(OidcUser::fromText(user.toJson().dump()), user);
}

TEST(StoredUser, GeneratedTextsGiveAUserOrTheClientsError) {
  GeneratedJson inputs(1452, {"access_token", "token_type", "refresh_token", "id_token", "expires_at", "scope",
                              "id_token_claims", "user_info", "sub"});
  int read = 0;
  for (int i = 0; i < 4000; ++i) {
    // Half of them are objects, so that the reader gets past its first check.
    auto text = inputs.text();
    if (i % 2) text = "{\"access_token\":\"t\",\"expires_at\":" + inputs.edgeNumber() + ",\"user_info\":" + text + "}";
    try {
      // What is kept reads back as it was kept (reals past the range are kept as null, hence the texts).
      const auto kept = OidcUser::fromText(text).toJson().dump();
      EXPECT_EQ(OidcUser::fromText(kept).toJson().dump(), kept);
      ++read;
    } catch (const OidcException&) {
    }
  }
  EXPECT_GT(read, 0);
}

TEST(JwtClaims, GeneratedClaimsReadAsAnObjectOrTheReadersError) {
  GeneratedJson inputs(1453, {"iss", "aud", "sub", "exp", "nonce", "iat"});
  int read = 0;
  for (int i = 0; i < 4000; ++i) {
    const auto token = "e30." + base64UrlEncode(inputs.text()) + ".c2ln";
    try {
      const auto claims = readJwtClaims(token);
      EXPECT_TRUE(claims.is_object());
      (void)claims.dump(-1, ' ', false, json::error_handler_t::replace);
      ++read;
    } catch (const std::invalid_argument&) {
    }
  }
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace veltra::platform::oidc
