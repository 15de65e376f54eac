#pragma once
// What the client accepts of an answer: the size of a buffered body, and how deeply its JSON may nest.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace veltra::platform::http {

// The most bytes a buffered answer (json, plain, bytes) may hold once unpacked; a larger one fails the request.
// Streamed answers are not held in memory and are bounded by whoever reads them.
inline constexpr std::size_t kMaxBufferedBodyBytes = 64 * 1024 * 1024;

// The JSON of an answer's text: the JSON library's own error for text that is not JSON, std::invalid_argument for
// text that nests deeper than platform::json::kMaxNesting levels. Transformer::decodeJson decodes with it.
nlohmann::json parseJsonAnswer(const std::string& text);

}  // namespace veltra::platform::http
