#pragma once
// GoogleTest's comparison helpers and printers for the value types most tests compare are compiled once, in
// veltra_gtest_instances, instead of again in every test source: the test precompiled headers include this file
// after GoogleTest's header, and every target that shares one links the instances (cmake/Veltra.cmake).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#define VELTRA_GTEST_EQ_INSTANCES(kind, A, B)                                                                      \
  kind testing::AssertionResult testing::internal::CmpHelperEQFailure<A, B>(const char*, const char*, const A&,    \
                                                                            const B&);                            \
  kind testing::AssertionResult testing::internal::CmpHelperEQ<A, B>(const char*, const char*, const A&, const B&);

#define VELTRA_GTEST_OP_INSTANCES(kind, A, B)                                                                      \
  kind testing::AssertionResult testing::internal::CmpHelperOpFailure<A, B>(const char*, const char*, const A&,    \
                                                                            const B&, const char*);

#define VELTRA_GTEST_PRINT_INSTANCES(kind, T) kind std::string testing::PrintToString<T>(T const&);

#define VELTRA_GTEST_INSTANCES(kind)                                                                               \
  VELTRA_GTEST_EQ_INSTANCES(kind, int, int)                                                                        \
  VELTRA_GTEST_EQ_INSTANCES(kind, long, int)                                                                       \
  VELTRA_GTEST_EQ_INSTANCES(kind, unsigned long, unsigned long)                                                    \
  VELTRA_GTEST_EQ_INSTANCES(kind, unsigned long, unsigned int)                                                     \
  VELTRA_GTEST_EQ_INSTANCES(kind, bool, bool)                                                                      \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::string, std::string)                                                        \
  VELTRA_GTEST_EQ_INSTANCES(kind, std::vector<std::string>, std::vector<std::string>)                              \
  VELTRA_GTEST_OP_INSTANCES(kind, int, int)                                                                        \
  VELTRA_GTEST_OP_INSTANCES(kind, unsigned long, unsigned long)                                                    \
  VELTRA_GTEST_OP_INSTANCES(kind, unsigned long, unsigned int)                                                     \
  VELTRA_GTEST_OP_INSTANCES(kind, double, double)                                                                  \
  kind testing::AssertionResult testing::internal::CmpHelperFloatingPointEQ<double>(const char*, const char*,      \
                                                                                    double, double);               \
  VELTRA_GTEST_PRINT_INSTANCES(kind, int)                                                                          \
  VELTRA_GTEST_PRINT_INSTANCES(kind, unsigned int)                                                                 \
  VELTRA_GTEST_PRINT_INSTANCES(kind, long)                                                                         \
  VELTRA_GTEST_PRINT_INSTANCES(kind, unsigned long)                                                                \
  VELTRA_GTEST_PRINT_INSTANCES(kind, bool)                                                                         \
  VELTRA_GTEST_PRINT_INSTANCES(kind, double)                                                                       \
  VELTRA_GTEST_PRINT_INSTANCES(kind, const char*)                                                                  \
  VELTRA_GTEST_PRINT_INSTANCES(kind, const void*)                                                                  \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::nullptr_t)                                                               \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::string)                                                                  \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::optional<std::string>)                                                   \
  VELTRA_GTEST_PRINT_INSTANCES(kind, std::vector<std::string>)

VELTRA_GTEST_INSTANCES(extern template)
