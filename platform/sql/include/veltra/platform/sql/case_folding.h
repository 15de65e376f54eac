#pragma once
// Case-insensitive text matching that knows every script. The engine's own lower() folds only the ASCII letters,
// so "Álvaro" never matched a search for "álvaro"; this folding is registered on every connection under its own
// name (lower() keeps its meaning for any index or trigger that uses it).

#include <string>
#include <string_view>

namespace veltra::platform::sql {

// The SQL function's name: one text argument, null for null, deterministic.
inline constexpr const char* kCaseFoldFunction = "veltra_casefold";

// Unicode full case folding of UTF-8 text ("ÉVORA" and "évora" give the same, "STRASSE" and "Straße" too).
// Bytes that are not well-formed UTF-8 stay as they are.
std::string foldCase(std::string_view text);

// `expression` folded in SQL: "veltra_casefold(" expression ")".
std::string foldedSql(const std::string& expression);

}  // namespace veltra::platform::sql
