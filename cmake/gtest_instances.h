#pragma once
// GoogleTest's comparison helpers and printers for the value types most tests compare, and the message streaming
// every assertion shares, are compiled once, in veltra_gtest_instances, instead of again in every test source: the
// test precompiled headers include this file after GoogleTest's header, and every target that shares one links the
// instances (cmake/Veltra.cmake).

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace veltra::gtest_instances {

// Names for the argument types below that a macro argument cannot spell: arrays, and types with commas.
template <std::size_t N>
using Literal = char[N];
using SteadyTime = std::chrono::steady_clock::time_point;
using SystemMicros = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

}  // namespace veltra::gtest_instances

#define VELTRA_GTEST_EQ_INSTANCES(kind, A, B)                                                                         \
  kind testing::AssertionResult testing::internal::CmpHelperEQFailure<A, B>(const char*, const char*, A const&,       \
                                                                            B const&);                                \
  kind testing::AssertionResult testing::internal::CmpHelperEQ<A, B>(const char*, const char*, A const&, B const&);

#define VELTRA_GTEST_OP_INSTANCES(kind, A, B)                                                                         \
  kind testing::AssertionResult testing::internal::CmpHelperOpFailure<A, B>(const char*, const char*, A const&,       \
                                                                            B const&, const char*);

#define VELTRA_GTEST_CMP_INSTANCES(kind, op, A, B)                                                                    \
  kind testing::AssertionResult testing::internal::CmpHelper##op<A, B>(const char*, const char*, A const&, B const&);

#define VELTRA_GTEST_PRINT_INSTANCES(kind, T) kind std::string testing::PrintToString<T>(T const&);

// A string compared with a literal: one instance per literal length.
#define VELTRA_GTEST_LITERAL(kind, n)                                                                                 \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::string, veltra::gtest_instances::Literal<n>)
#define VELTRA_GTEST_LITERALS(kind, tens)                                                                             \
  VELTRA_GTEST_LITERAL(kind, tens##0) VELTRA_GTEST_LITERAL(kind, tens##1) VELTRA_GTEST_LITERAL(kind, tens##2)         \
  VELTRA_GTEST_LITERAL(kind, tens##3) VELTRA_GTEST_LITERAL(kind, tens##4) VELTRA_GTEST_LITERAL(kind, tens##5)         \
  VELTRA_GTEST_LITERAL(kind, tens##6) VELTRA_GTEST_LITERAL(kind, tens##7) VELTRA_GTEST_LITERAL(kind, tens##8)         \
  VELTRA_GTEST_LITERAL(kind, tens##9)

#define VELTRA_GTEST_INSTANCES(kind)                                                                                  \
  VELTRA_GTEST_EQ_INSTANCES(kind, int, int)                                                                           \
  VELTRA_GTEST_EQ_INSTANCES(kind, long, int)                                                                          \
  VELTRA_GTEST_EQ_INSTANCES(kind, unsigned long, unsigned long)                                                       \
  VELTRA_GTEST_EQ_INSTANCES(kind, unsigned long, unsigned int)                                                        \
  VELTRA_GTEST_EQ_INSTANCES(kind, bool, bool)                                                                         \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::string, std::string)                                                           \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::vector<std::string>, std::vector<std::string>)                                 \
  VELTRA_GTEST_EQ_INSTANCES(kind, long, long)                                                                         \
  VELTRA_GTEST_EQ_INSTANCES(kind, unsigned int, unsigned int)                                                         \
  VELTRA_GTEST_EQ_INSTANCES(kind, unsigned char, int)                                                                 \
  VELTRA_GTEST_EQ_INSTANCES(kind, double, double)                                                                     \
  VELTRA_GTEST_EQ_INSTANCES(kind, double, int)                                                                        \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::string, const char*)                                                           \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::optional<std::string>, std::optional<std::string>)                             \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::optional<std::string>, std::string)                                            \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::optional<std::string>, std::nullopt_t)                                         \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::optional<long>, std::optional<long>)                                           \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::optional<long>, long)                                                          \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::optional<long>, int)                                                           \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::optional<long>, std::nullopt_t)                                                \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::optional<int>, int)                                                            \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::optional<bool>, std::optional<bool>)                                           \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::vector<int>, std::vector<int>)                                                 \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::vector<long>, std::vector<long>)                                               \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::vector<unsigned long>, std::vector<unsigned long>)                             \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::vector<bool>, std::vector<bool>)                                               \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::set<std::string>, std::set<std::string>)                                       \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::chrono::microseconds, std::chrono::microseconds)                               \
  VELTRA_GTEST_EQ_INSTANCES(kind, veltra::gtest_instances::SystemMicros, veltra::gtest_instances::SystemMicros)       \
  VELTRA_GTEST_EQ_INSTANCES(kind, nlohmann::json, nlohmann::json)                                                     \
  VELTRA_GTEST_EQ_INSTANCES(kind, nlohmann::ordered_json, nlohmann::ordered_json)                                     \
  VELTRA_GTEST_LITERAL(kind, 1) VELTRA_GTEST_LITERAL(kind, 2) VELTRA_GTEST_LITERAL(kind, 3)                           \
  VELTRA_GTEST_LITERAL(kind, 4) VELTRA_GTEST_LITERAL(kind, 5) VELTRA_GTEST_LITERAL(kind, 6)                           \
  VELTRA_GTEST_LITERAL(kind, 7) VELTRA_GTEST_LITERAL(kind, 8) VELTRA_GTEST_LITERAL(kind, 9)                           \
  VELTRA_GTEST_LITERALS(kind, 1) VELTRA_GTEST_LITERALS(kind, 2) VELTRA_GTEST_LITERALS(kind, 3)                        \
  VELTRA_GTEST_LITERALS(kind, 4) VELTRA_GTEST_LITERALS(kind, 5)                                                       \
  VELTRA_GTEST_OP_INSTANCES(kind, int, int)                                                                           \
  VELTRA_GTEST_OP_INSTANCES(kind, unsigned long, unsigned long)                                                       \
  VELTRA_GTEST_OP_INSTANCES(kind, unsigned long, unsigned int)                                                        \
  VELTRA_GTEST_OP_INSTANCES(kind, double, double)                                                                     \
  VELTRA_GTEST_OP_INSTANCES(kind, long, int)                                                                          \
  VELTRA_GTEST_OP_INSTANCES(kind, long, long)                                                                         \
  VELTRA_GTEST_OP_INSTANCES(kind, double, int)                                                                        \
  VELTRA_GTEST_OP_INSTANCES(kind, unsigned int, unsigned int)                                                         \
  VELTRA_GTEST_OP_INSTANCES(kind, std::string, std::string)                                                           \
  VELTRA_GTEST_OP_INSTANCES(kind, std::chrono::microseconds, std::chrono::microseconds)                               \
  VELTRA_GTEST_OP_INSTANCES(kind, veltra::gtest_instances::SteadyTime, veltra::gtest_instances::SteadyTime)           \
  VELTRA_GTEST_CMP_INSTANCES(kind, GT, int, int)                                                                      \
  VELTRA_GTEST_CMP_INSTANCES(kind, GT, double, double)                                                                \
  VELTRA_GTEST_CMP_INSTANCES(kind, GT, double, int)                                                                   \
  VELTRA_GTEST_CMP_INSTANCES(kind, GT, long, int)                                                                     \
  VELTRA_GTEST_CMP_INSTANCES(kind, GT, unsigned long, unsigned int)                                                   \
  VELTRA_GTEST_CMP_INSTANCES(kind, GE, int, int)                                                                      \
  VELTRA_GTEST_CMP_INSTANCES(kind, GE, unsigned long, unsigned int)                                                   \
  VELTRA_GTEST_CMP_INSTANCES(kind, LE, int, int)                                                                      \
  VELTRA_GTEST_CMP_INSTANCES(kind, LE, double, double)                                                                \
  VELTRA_GTEST_CMP_INSTANCES(kind, LE, long, int)                                                                     \
  VELTRA_GTEST_CMP_INSTANCES(kind, LT, int, int)                                                                      \
  VELTRA_GTEST_CMP_INSTANCES(kind, LT, double, double)                                                                \
  VELTRA_GTEST_CMP_INSTANCES(kind, LT, unsigned long, unsigned long)                                                  \
  VELTRA_GTEST_CMP_INSTANCES(kind, LT, veltra::gtest_instances::SteadyTime, veltra::gtest_instances::SteadyTime)      \
  VELTRA_GTEST_CMP_INSTANCES(kind, NE, unsigned long, unsigned long)                                                  \
  VELTRA_GTEST_CMP_INSTANCES(kind, NE, std::string, std::string)                                                      \
  kind testing::AssertionResult testing::internal::CmpHelperFloatingPointEQ<double>(const char*, const char*,         \
                                                                                    double, double);                  \
  VELTRA_GTEST_PRINT_INSTANCES(kind, int)                                                                             \
  VELTRA_GTEST_PRINT_INSTANCES(kind, unsigned int)                                                                    \
  VELTRA_GTEST_PRINT_INSTANCES(kind, long)                                                                            \
  VELTRA_GTEST_PRINT_INSTANCES(kind, unsigned long)                                                                   \
  VELTRA_GTEST_PRINT_INSTANCES(kind, bool)                                                                            \
  VELTRA_GTEST_PRINT_INSTANCES(kind, double)                                                                          \
  VELTRA_GTEST_PRINT_INSTANCES(kind, const char*)                                                                     \
  VELTRA_GTEST_PRINT_INSTANCES(kind, const void*)                                                                     \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::nullptr_t)                                                                  \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::string)                                                                     \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::optional<std::string>)                                                      \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::vector<std::string>)                                                        \
  VELTRA_GTEST_PRINT_INSTANCES(kind, unsigned char)                                                                   \
  VELTRA_GTEST_PRINT_INSTANCES(kind, long long)                                                                       \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::nullopt_t)                                                                  \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::optional<int>)                                                              \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::optional<long>)                                                             \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::optional<unsigned long>)                                                    \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::optional<bool>)                                                             \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::optional<double>)                                                           \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::vector<int>)                                                                \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::vector<long>)                                                               \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::vector<unsigned long>)                                                      \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::vector<bool>)                                                               \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::set<std::string>)                                                           \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::chrono::seconds)                                                            \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::chrono::milliseconds)                                                       \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::chrono::microseconds)                                                       \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::chrono::nanoseconds)                                                        \
  VELTRA_GTEST_PRINT_INSTANCES(kind, veltra::gtest_instances::SteadyTime)                                             \
  VELTRA_GTEST_PRINT_INSTANCES(kind, veltra::gtest_instances::SystemMicros)                                           \
  VELTRA_GTEST_PRINT_INSTANCES(kind, nlohmann::json)                                                                  \
  VELTRA_GTEST_PRINT_INSTANCES(kind, nlohmann::ordered_json)                                                          \
  kind testing::AssertionResult::AssertionResult(const bool&, void*);                                                 \
  kind testing::AssertionResult& testing::AssertionResult::operator<< <std::string>(const std::string&);              \
  kind testing::AssertionResult& testing::AssertionResult::operator<< <const char*>(const char* const&);              \
  kind testing::AssertionResult& testing::AssertionResult::operator<< <veltra::gtest_instances::Literal<3>>(          \
      const veltra::gtest_instances::Literal<3>&);                                                                    \
  kind testing::AssertionResult& testing::AssertionResult::operator<< <veltra::gtest_instances::Literal<5>>(          \
      const veltra::gtest_instances::Literal<5>&);                                                                    \
  kind testing::AssertionResult& testing::AssertionResult::operator<< <veltra::gtest_instances::Literal<12>>(         \
      const veltra::gtest_instances::Literal<12>&);                                                                   \
  kind testing::Message& testing::Message::operator<< <const char>(const char* const&);                               \
  kind testing::ScopedTrace::ScopedTrace(const char*, int, const int&);                                               \
  kind testing::ScopedTrace::ScopedTrace(const char*, int, const unsigned long&);                                     \
  kind struct testing::internal::SuiteApiResolver<testing::Test>;

VELTRA_GTEST_INSTANCES(extern template)
