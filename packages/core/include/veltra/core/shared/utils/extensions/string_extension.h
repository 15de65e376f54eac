#pragma once
// Texts are UTF-8.

#include <string>
#include <string_view>

namespace veltra::core {

// freeDocuments -> free_documents, JSONValue -> json_value.
std::string toSnakeCase(std::string_view text);

// Trimmed, with accented and decorated letters folded to plain Latin ones (Ação -> acao, Æ -> ae), lower case.
std::string normalize(std::string_view text);

// ASCII letters only change case; other bytes (so UTF-8 sequences) stay as they are.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

// Every letter in lower case as Unicode maps it, in no language's special way (ÁGUA -> água); ASCII stays quick.
std::string unicodeLower(std::string_view text);
// Without the white space of Unicode and the byte-order mark at either end: a text pasted from elsewhere often ends in
// a no-break space. Only well-formed sequences at the edges are taken off; the rest stays as it is.
std::string unicodeTrimmed(std::string_view text);
// The order of two texts by their UTF-16 code units: negative, 0 or positive.
int compareByCodeUnits(std::string_view a, std::string_view b);

// Lower case, with a capital at the start and after ".", "!" or "?" and white space.
std::string toSentenceCase(std::string_view text);

}  // namespace veltra::core
