#include "veltra/platform/tsid/tsid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

namespace veltra::platform::tsid {
namespace {

struct TextCase {
  std::int64_t value;
  const char* text;
  const char* decimal;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.decimal; }

class TsidTextForms : public testing::TestWithParam<TextCase> {};

TEST_P(TsidTextForms, WritesAndReadsBothForms) {
  const auto& c = GetParam();
  Tsid id(c.value);
  EXPECT_EQ(id.toString(), c.text);
  EXPECT_EQ(id.toDecimal(), c.decimal);
  EXPECT_EQ(Tsid::fromString(c.text), id);
  EXPECT_EQ(Tsid::fromDecimal(c.decimal), id);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TsidTextForms,
    testing::Values(TextCase{0, "0000000000000", "0"}, TextCase{1, "0000000000001", "1"},
                    TextCase{31, "000000000000Z", "31"}, TextCase{32, "0000000000010", "32"},
                    TextCase{-1, "FZZZZZZZZZZZZ", "-1"},
                    TextCase{std::numeric_limits<std::int64_t>::max(), "7ZZZZZZZZZZZZ", "9223372036854775807"},
                    TextCase{std::numeric_limits<std::int64_t>::min(), "8000000000000", "-9223372036854775808"},
                    TextCase{0x0123456789ABCDEF, "028T5CY4TQKFF", "81985529216486895"}));

TEST(Tsid, ReadsTheTextInEitherCase) {
  EXPECT_EQ(Tsid::fromString("028t5cy4tqkff"), Tsid(0x0123456789ABCDEF));
  EXPECT_EQ(Tsid::fromString("fzzzzzzzzzzzz"), Tsid(-1));
}

TEST(Tsid, RefusesMalformedText) {
  for (const char* text : {"", "000000000000", "00000000000000", "G000000000000", "Z000000000000",
                           "000000000000U", "00000000000I0", "0000L00000000", "O000000000000", "000000-000000",
                           " 000000000000"}) {
    EXPECT_THROW(Tsid::fromString(text), TsidFormatError) << '"' << text << '"';
  }
}

TEST(Tsid, ReadsDecimalWithSignAndSurroundingBlanks) {
  EXPECT_EQ(Tsid::fromDecimal(" 123\t"), Tsid(123));
  EXPECT_EQ(Tsid::fromDecimal("+7"), Tsid(7));
  EXPECT_EQ(Tsid::fromDecimal("-42"), Tsid(-42));
  EXPECT_EQ(Tsid::fromDecimal("007"), Tsid(7));
  EXPECT_EQ(Tsid::fromDecimal("-0"), Tsid(0));
}

TEST(Tsid, RefusesDecimalThatIsNotAnInteger) {
  for (const char* text : {"", "   ", "-", "+", "abc", "12a", "1 2", "1.5", "0x10", "--1", "+-1", "1e3"}) {
    EXPECT_THROW(Tsid::fromDecimal(text), TsidFormatError) << '"' << text << '"';
  }
}

// Out-of-range text must never turn into a different identifier.
TEST(Tsid, RefusesDecimalOutsideTheSigned64BitRange) {
  for (const char* text : {"9223372036854775808", "-9223372036854775809", "18446744073709551616",
                           "99999999999999999999999999", "-99999999999999999999999999"}) {
    EXPECT_THROW(Tsid::fromDecimal(text), TsidRangeError) << text;
  }
}

TEST(Tsid, ComparesAndHashesByValue) {
  EXPECT_LT(Tsid(-5), Tsid(3));
  EXPECT_EQ(Tsid::fromNumber(9), Tsid(9));
  EXPECT_NE(Tsid(9), Tsid(10));
  std::unordered_set<Tsid> set{Tsid(1), Tsid(2), Tsid::fromDecimal("1")};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(Tsid().toLong(), 0);
}

// Keys built from the text form sort like the identifiers they hold.
TEST(Tsid, TextOfNonNegativeValuesSortsLikeTheNumbers) {
  std::vector<std::int64_t> values{0, 1, 31, 32, 1023, 1024, 5175791616, 81985529216486895,
                                   std::numeric_limits<std::int64_t>::max()};
  for (std::size_t i = 1; i < values.size(); ++i) {
    EXPECT_LT(Tsid(values[i - 1]).toString(), Tsid(values[i]).toString()) << values[i];
  }
}

}  // namespace
}  // namespace veltra::platform::tsid
