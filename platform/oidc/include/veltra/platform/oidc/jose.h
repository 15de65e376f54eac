#pragma once
// The small pieces of token handling that the sign-in needs: Base64 in both alphabets, random values made for
// secrets, SHA-256, and the reading (never the trusting) of a JSON Web Token's claims.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace veltra::platform::oidc {

// Base64 without line breaks; url-safe without "=" fill.
std::string base64Encode(std::string_view bytes);
std::string base64UrlEncode(std::string_view bytes);
// Either alphabet, with or without the fill; nothing for a text that is not Base64.
std::optional<std::string> base64Decode(std::string_view text);

// `count` bytes from the system's secure random source; throws when it cannot give them.
std::string randomBytes(std::size_t count);
// A url-safe random text carrying `bytes` random bytes.
std::string randomToken(std::size_t bytes = 32);

std::string sha256(std::string_view bytes);

// The claims (second part) of a token of three dot-separated parts. Throws std::invalid_argument with the reason
// when the token has another shape or its claims are not a JSON object. The signature is not checked: callers use
// the claims only for timing and for matching values they sent themselves.
nlohmann::json readJwtClaims(std::string_view token);

// The claims of a compact JWS whose signature checks out with a key of the JSON Web Key Set `keySet` (its
// "keys"), signed with RS256 (RSA of 2048 bits or more) or ES256 (P-256). The key is the one the header's "kid"
// names, or without a "kid" any key of the algorithm's type. Throws std::invalid_argument with the reason for
// anything else: "none", HMAC and other algorithms, no matching key, a key of another type or algorithm, a
// signature that does not verify.
nlohmann::json verifyJwt(std::string_view token, const nlohmann::json& keySet);
// The "kid" of a token's header, empty when it has none (or the header cannot be read).
std::string jwtKeyId(std::string_view token);

// The percent-encoding of a form or query value (RFC 3986 unreserved characters kept).
std::string formEncode(std::string_view value);
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);
// The value of a query parameter of a URL, decoded; nothing when absent.
std::optional<std::string> queryParameter(std::string_view url, std::string_view name);

}  // namespace veltra::platform::oidc
