#pragma once
// The JSON library's parser, lexer and serializer, for both value kinds and the two ways text reaches the parser
// (a string's characters, a character pointer), are compiled once, in veltra_json_instances, instead of again in
// every translation unit that parses or prints a value. The precompiled header includes this file right after the
// library, and every target that shares the header links the instances (veltra_common does both).

#include <string>

#include <nlohmann/json.hpp>

#define VELTRA_JSON_INSTANCES(kind)                                                                        \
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
