#pragma once
// The package's digest written in place: for callers that hash many short texts in a row.

#include <string_view>

namespace veltra::persistence {

// The lower-case hexadecimal SHA-1 of the bytes into `hex`, with nothing allocated.
void sha1HexInto(std::string_view bytes, char (&hex)[40]);

}  // namespace veltra::persistence
