#pragma once
// The JSON library's two value kinds, with their parser, lexer and serializer for the two ways text reaches the
// parser (a string's characters, a character pointer), are compiled once, in veltra_json_instances, instead of
// again in every translation unit that uses a value. The compiler may still inline what it sees; what it does not
// inline is called there. The precompiled header includes this file right after the library, and every target that
// shares the header links the instances (veltra_common does both). A source compiled without the header makes its
// own copies from the same text and flags, which the linker folds with these.

#include <string>

#include <nlohmann/json.hpp>

#define VELTRA_JSON_INSTANCES(kind)                                                                        \
  kind class nlohmann::basic_json<>;                                                                        \
  kind class nlohmann::basic_json<nlohmann::ordered_map>;                                                   \
  kind class nlohmann::detail::serializer<nlohmann::json>;                                                  \
  kind class nlohmann::detail::serializer<nlohmann::ordered_json>;                                          \
  kind class nlohmann::detail::lexer<nlohmann::json,                                                        \
                                     nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>; \
  kind class nlohmann::detail::lexer<nlohmann::json, nlohmann::detail::iterator_input_adapter<const char*>>; \
  kind class nlohmann::detail::lexer<nlohmann::ordered_json,                                                \
                                     nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>; \
  kind class nlohmann::detail::lexer<nlohmann::ordered_json,                                                \
                                     nlohmann::detail::iterator_input_adapter<const char*>>;                 \
  kind class nlohmann::detail::parser<nlohmann::json,                                                       \
                                      nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>; \
  kind class nlohmann::detail::parser<nlohmann::json, nlohmann::detail::iterator_input_adapter<const char*>>; \
  kind class nlohmann::detail::parser<nlohmann::ordered_json,                                               \
                                      nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>; \
  kind class nlohmann::detail::parser<nlohmann::ordered_json,                                               \
                                      nlohmann::detail::iterator_input_adapter<const char*>>;

VELTRA_JSON_INSTANCES(extern template)
