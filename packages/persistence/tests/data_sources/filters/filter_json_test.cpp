#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "veltra/persistence/data_sources/filters/filter_errors.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "local_zone.h"

namespace veltra::persistence::data_sources {
namespace {

using platform::tsid::Tsid;
using Op = ConditionalFilterExpressionOperator;
using test_support::LocalZone;

Json parse(const std::string& text) { return Json::parse(text); }

std::int64_t utcMicros(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
  using namespace std::chrono;
  auto t = sys_days(year_month_day{year(y), month(m), day(d)}) + hours(h) + minutes(min);
  return duration_cast<microseconds>(t.time_since_epoch()).count();
}

std::string cond(const std::string& op, const std::string& value, const std::string& extra = "") {
  return R"({"type":"conditional",)" + extra + R"("columnId":"4711","operator":")" + op + R"(","value":)" + value +
         "}";
}
std::string written(const std::string& op, const std::string& value, bool isSystem = false) {
  return std::string(R"({"type":"conditional","isSystem":)") + (isSystem ? "true" : "false") +
         R"(,"columnId":"4711","operator":")" + op + R"(","value":)" + value + "}";
}

struct FormCase {
  const char* name;
  std::string stored;
  std::string written;
};

// Every form a stored filter may have, and what is written back.
TEST(FilterJson, EveryStoredFormReadsAndIsWrittenInTheCurrentForm) {
  const std::string d1 = std::to_string(utcMicros(2024, 2, 1));
  const std::string d5 = std::to_string(utcMicros(2024, 2, 5));
  const std::string t10 = std::to_string(utcMicros(2024, 2, 1, 10, 0));
  const std::vector<FormCase> cases = {
      {"number literal, no isSystem", cond("greaterThan", R"({"kind":"LITERAL","type":"number","value":5})"),
       written("greaterThan", R"({"kind":"LITERAL","type":"number","value":5})")},
      {"isSystem null", cond("equals", R"({"kind":"LITERAL","type":"boolean","value":true})", R"("isSystem":null,)"),
       written("equals", R"({"kind":"LITERAL","type":"boolean","value":true})")},
      {"system condition with a real",
       cond("lessThan", R"({"kind":"LITERAL","type":"decimalNumber","value":2.5})", R"("isSystem":true,)"),
       written("lessThan", R"({"kind":"LITERAL","type":"decimalNumber","value":2.5})", true)},
      {"option ids",
       cond("isIn",
            R"({"kind":"LITERAL","type":"list","value":[{"type":"tsid","value":"11"},{"type":"tsid","value":"-12"}]})"),
       written("isIn",
               R"({"kind":"LITERAL","type":"list","value":[{"type":"tsid","value":"11"},{"type":"tsid","value":"-12"}]})")},
      {"mixed list", cond("isIn", R"({"kind":"LITERAL","type":"list","value":[{"type":"number","value":3},{"type":"text","value":"a"}]})"),
       written("isIn", R"({"kind":"LITERAL","type":"list","value":[{"type":"number","value":3},{"type":"text","value":"a"}]})")},
      {"list kept as JSON text",
       cond("isNotIn", R"({"kind":"LITERAL","type":"list","value":"[{\"type\":\"number\",\"value\":3}]"})"),
       written("isNotIn", R"({"kind":"LITERAL","type":"list","value":[{"type":"number","value":3}]})")},
      {"date range", cond("between", R"({"kind":"RANGE","start":{"kind":"LITERAL","type":"date","value":)" + d1 +
                                         R"(},"end":{"kind":"LITERAL","type":"date","value":)" + d5 + "}}"),
       written("between", R"({"kind":"RANGE","start":{"kind":"LITERAL","type":"date","value":)" + d1 +
                              R"(},"end":{"kind":"LITERAL","type":"date","value":)" + d5 + "}}")},
      {"range with a resolved start",
       cond("between", R"({"kind":"RANGE","start":{"kind":"RESOLVED","resolverName":"formula_filter_resolver","artifactReferenceId":"77","type":"number"},"end":{"kind":"LITERAL","type":"number","value":9}})"),
       written("between", R"({"kind":"RANGE","start":{"kind":"RESOLVED","resolverName":"formula_filter_resolver","artifactReferenceId":"77","type":"number"},"end":{"kind":"LITERAL","type":"number","value":9}})")},
      {"range bounds without kind",
       cond("between", R"({"kind":"RANGE","start":{"type":"number","value":1},"end":{"type":"number","value":2}})"),
       written("between", R"({"kind":"RANGE","start":{"kind":"LITERAL","type":"number","value":1},"end":{"kind":"LITERAL","type":"number","value":2}})")},
      {"resolved value",
       cond("equals", R"({"kind":"RESOLVED","resolverName":"formula_filter_resolver","artifactReferenceId":"-5","type":"dateTime"})"),
       written("equals", R"({"kind":"RESOLVED","resolverName":"formula_filter_resolver","artifactReferenceId":"-5","type":"dateTime"})")},
      {"older literal without kind", cond("like", R"({"type":"text","value":"abc"})"),
       written("like", R"({"kind":"LITERAL","type":"text","value":"abc"})")},
      {"older between of bare numbers", cond("between", R"({"type":"number","value":[1,10.5]})"),
       written("between", R"({"kind":"RANGE","start":{"kind":"LITERAL","type":"number","value":1},"end":{"kind":"LITERAL","type":"number","value":10.5}})")},
      {"older between of typed dates",
       cond("between", R"({"value":[{"type":"date","value":)" + d1 + R"(},{"type":"date","value":)" + d5 + "}]}"),
       written("between", R"({"kind":"RANGE","start":{"kind":"LITERAL","type":"date","value":)" + d1 +
                              R"(},"end":{"kind":"LITERAL","type":"date","value":)" + d5 + "}}")},
      {"older between of bare texts", cond("between", R"({"type":"text","value":["a","b"]})"),
       written("between", R"({"kind":"RANGE","start":{"kind":"LITERAL","type":"text","value":"a"},"end":{"kind":"LITERAL","type":"text","value":"b"}})")},
      {"older names keep their own identifiers",
       cond("between", R"({"kind":"RANGE","start":{"kind":"LITERAL","type":"datetime","value":)" + t10 +
                           R"(},"end":{"kind":"LITERAL","type":"string","value":"x"}})"),
       written("between", R"({"kind":"RANGE","start":{"kind":"LITERAL","type":"datetime","value":)" + t10 +
                              R"(},"end":{"kind":"LITERAL","type":"string","value":"x"}})")},
      {"instant as ISO text with zone", cond("equals", R"({"kind":"LITERAL","type":"dateTime","value":"2024-02-01T10:00:00Z"})"),
       written("equals", R"({"kind":"LITERAL","type":"dateTime","value":)" + t10 + "}")},
      {"instant with an offset and fraction",
       cond("equals", R"({"kind":"LITERAL","type":"dateTime","value":"2024-02-01T11:30:00.000+01:30"})"),
       written("equals", R"({"kind":"LITERAL","type":"dateTime","value":)" + t10 + "}")},
      {"tsid given as a number", cond("equals", R"({"kind":"LITERAL","type":"tsid","value":123})"),
       written("equals", R"({"kind":"LITERAL","type":"tsid","value":"123"})")},
      {"number under a text type becomes its text", cond("like", R"({"kind":"LITERAL","type":"text","value":5})"),
       written("like", R"({"kind":"LITERAL","type":"text","value":"5"})")},
      {"empty AND", R"({"type":"and","expressions":[]})", R"({"type":"and","isSystem":false,"expressions":[]})"},
      {"nested groups",
       R"({"type":"or","isSystem":true,"expressions":[{"type":"and","expressions":[)" +
           cond("equals", R"({"kind":"LITERAL","type":"boolean","value":false})") + "]}]}",
       R"({"type":"or","isSystem":true,"expressions":[{"type":"and","isSystem":false,"expressions":[)" +
           written("equals", R"({"kind":"LITERAL","type":"boolean","value":false})") + "]}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilterExpressionPtr read;
    ASSERT_NO_THROW(read = FilterExpression::fromJson(parse(c.stored)));
    EXPECT_EQ(read->toJson().dump(), parse(c.written).dump());
    // The written form reads back to the same form.
    EXPECT_EQ(FilterExpression::fromJson(read->toJson())->toJson().dump(), parse(c.written).dump());
  }
}

TEST(FilterJson, OlderFormsReadIntoTheModelTheyStandFor) {
  auto between = std::static_pointer_cast<const ConditionalFilterExpression>(
      FilterExpression::fromJson(parse(cond("between", R"({"type":"number","value":[1,10]})"))));
  auto range = std::dynamic_pointer_cast<RangeFilterValue>(between->value());
  ASSERT_TRUE(range);
  EXPECT_EQ(range->type(), ValueType::number);
  EXPECT_EQ(static_cast<const LiteralFilterValue&>(*range->start()).value(), FilterRawValue(1));
  EXPECT_EQ(static_cast<const LiteralFilterValue&>(*range->end()).value(), FilterRawValue(10));

  auto mixed = std::static_pointer_cast<const ConditionalFilterExpression>(FilterExpression::fromJson(parse(
      cond("isIn", R"({"kind":"LITERAL","type":"list","value":[{"type":"number","value":3},{"type":"text","value":"a"}]})"))));
  FilterRawValue::List expected{FilterRawValue(3), FilterRawValue("a")};
  EXPECT_EQ(static_cast<const LiteralFilterValue&>(*mixed->value()).value(), FilterRawValue(expected));

  auto resolvedStart = std::static_pointer_cast<const ConditionalFilterExpression>(FilterExpression::fromJson(parse(cond(
      "between",
      R"({"kind":"RANGE","start":{"kind":"RESOLVED","resolverName":"r","artifactReferenceId":"7","type":"date"},"end":{"kind":"LITERAL","type":"number","value":1}})"))));
  auto r = std::static_pointer_cast<RangeFilterValue>(resolvedStart->value());
  EXPECT_EQ(r->start()->kind(), FilterValueKind::resolved);
  EXPECT_EQ(r->end()->kind(), FilterValueKind::literal);
  EXPECT_EQ(r->type(), ValueType::date) << "a range takes the start's type";
  auto start = std::static_pointer_cast<ResolvedFilterValue>(r->start());
  EXPECT_EQ(start->artifactReferenceId(), Tsid(7));
  EXPECT_FALSE(start->artifactCoordinateId());
}

TEST(FilterJson, InstantsAndDatesDoNotDependOnTheLocalZone) {
  const std::int64_t noonUtc = utcMicros(2024, 2, 1, 12, 0);
  for (const char* zone : {"UTC0", "BRT3", "JST-9"}) {
    SCOPED_TRACE(zone);
    LocalZone tz(zone);
    // The same instant stored as an integer and as ISO text with a zone is written back as one integer.
    auto fromInt = deserializeTypedValue(ValueType::dateTime, Json(noonUtc));
    auto fromText = deserializeTypedValue(ValueType::dateTime, Json("2024-02-01T12:00:00Z"));
    EXPECT_EQ(fromInt, fromText);
    EXPECT_EQ(serializeTypedValue(ValueType::dateTime, fromText), Json(noonUtc));
    // A date is the microseconds of 00:00 UTC of its day, and reads back as that day in any zone.
    auto date = deserializeTypedValue(ValueType::date, Json(utcMicros(2024, 2, 1)));
    EXPECT_EQ(date, FilterRawValue(core::Date(2024, 2, 1)));
    EXPECT_EQ(serializeTypedValue(ValueType::date, date), Json(utcMicros(2024, 2, 1)));
    // An ISO date without zone is a local calendar day; a local wall-clock time is the local instant.
    EXPECT_EQ(deserializeTypedValue(ValueType::date, Json("2024-02-01")), FilterRawValue(core::Date(2024, 2, 1)));
    std::tm local{};
    std::time_t t = static_cast<std::time_t>(noonUtc / 1000000);
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    EXPECT_EQ(deserializeTypedValue(ValueType::dateTime, Json(text)), fromInt) << text;
  }
}

TEST(FilterJson, WritingRefusesValuesThatCannotBeStored) {
  auto unreferenced = ResolvedFilterValue::create("formula_filter_resolver", ValueType::date, std::nullopt, Tsid(3));
  try {
    unreferenced->toJson();
    FAIL() << "a resolved value without reference was written";
  } catch (const FilterStateError& e) {
    EXPECT_STREQ(e.what(), ResolvedFilterValue::kMissingReferenceMessage);
  }
  auto condition = ConditionalFilterExpression::create(Tsid(1), Op::equals, unreferenced);
  EXPECT_THROW(AndFilterExpression::create({condition})->toJson(), FilterStateError);

  struct Misfit {
    ValueType type;
    FilterRawValue value;
  };
  const std::vector<Misfit> misfits = {
      {ValueType::text, FilterRawValue(5)},
      {ValueType::number, FilterRawValue("5")},
      {ValueType::boolean, FilterRawValue(1)},
      {ValueType::date, FilterRawValue(core::DateTime{})},
      {ValueType::tsid, FilterRawValue(7)},
      {ValueType::list, FilterRawValue("a")},
      {ValueType::decimalNumber, FilterRawValue(std::nan(""))},
  };
  for (const auto& m : misfits) {
    SCOPED_TRACE(std::string(valueTypeName(m.type)) + " " + m.value.toString());
    EXPECT_THROW(LiteralFilterValue::create(m.type, m.value)->toJson(), FilterTypeError);
  }
  // An option entry inside a list has no value type of its own.
  FilterRawValue::List options{FilterRawValue(MultipleOptionEntry{Tsid(1), "Red"})};
  EXPECT_THROW(LiteralFilterValue::create(ValueType::list, options)->toJson(), FilterUnsupportedError);
}

struct ErrorCase {
  const char* name;
  std::string json;
  std::string message;  // the start of what(); empty where no text is promised
};

template <class E>
void expectErrors(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      FilterExpression::fromJson(parse(c.json));
      ADD_FAILURE() << "read without error";
    } catch (const E& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "wrong error: " << typeid(e).name() << ": " << e.what();
    }
  }
}

TEST(FilterJson, ReadingFailsAtTheFirstBadKeyWithItsError) {
  const std::string lit5 = R"({"kind":"LITERAL","type":"number","value":5})";
  expectErrors<FilterFormatError>({
      {"operator not text (before a bad value)", R"({"type":"conditional","columnId":"1","operator":5,"value":3})",
       "Operator must be a string: 5"},
      {"operator missing", R"({"type":"conditional","columnId":"1","value":{}})", "Operator must be a string: null"},
      {"value not an object (before a bad column)", R"({"type":"conditional","columnId":5,"operator":"equals","value":3})",
       "Unexpected value format: 3"},
      {"column not decimal", R"({"type":"conditional","columnId":"x5","operator":"equals","value":{"type":"number","value":1}})",
       "Invalid columnId"},
      {"literal without value", cond("equals", R"({"kind":"LITERAL","type":"number"})"),
       "Invalid LiteralFilterValue payload: "},
      {"list neither list nor text", cond("isIn", R"({"kind":"LITERAL","type":"list","value":5})"),
       "List value must be a List or String: 5"},
      {"list text not a list", cond("isIn", R"({"kind":"LITERAL","type":"list","value":"{}"})"),
       "List value must be a List or String: "},
      {"bare list item", cond("isIn", R"({"kind":"LITERAL","type":"list","value":[5]})"), "Invalid list item shape: 5"},
      {"older between of three", cond("between", R"({"type":"number","value":[1,2,3]})"),
       "Between operator requires exactly 2 values"},
      {"date-time text not ISO", cond("equals", R"({"kind":"LITERAL","type":"dateTime","value":"01/02/2024"})"),
       "Invalid date-time"},
      {"tsid text not decimal", cond("equals", R"({"kind":"LITERAL","type":"tsid","value":"abc"})"), "Invalid tsid"},
      {"tsid beyond 64 bits", cond("equals", R"({"kind":"LITERAL","type":"tsid","value":18446744073709551615})"),
       "Invalid tsid"},
  });
  expectErrors<FilterArgumentError>({
      {"unknown expression type", R"({"type":"xor","expressions":[]})", "Invalid FilterExpression Value xor"},
      {"unknown operator", cond("contains", lit5), "Invalid operator: contains"},
      {"unknown value type", cond("equals", R"({"kind":"LITERAL","type":"float","value":1})"), "Invalid ValueType: float"},
      {"null value", cond("equals", R"({"kind":"LITERAL","type":"number","value":null})"), "Value cannot be null"},
      {"null inside a list", cond("isIn", R"({"kind":"LITERAL","type":"list","value":[{"type":"number","value":null}]})"),
       "Value cannot be null"},
      {"older between object without value", cond("between", R"({"value":[{"type":"date"},{"type":"date","value":0}]})"),
       "Value cannot be null"},
      {"kind naming nothing", cond("equals", R"({"kind":"FOO","type":"number","value":1})"), "Invalid FilterValueKind"},
  });
  expectErrors<FilterTypeError>({
      {"type not text", R"({"type":5})", ""},
      {"column missing", R"({"type":"conditional","operator":"equals","value":{"type":"number","value":1}})", ""},
      {"older between without list", cond("between", R"({"type":"number","value":5})"), ""},
      {"older between object without type", cond("between", R"({"value":[{"value":1},{"value":2}]})"), ""},
      {"older between bare null", cond("between", R"({"value":[null,1]})"), ""},
      {"range start not an object", cond("between", R"({"kind":"RANGE","start":1,"end":{"type":"number","value":1}})"), ""},
      {"resolved without reference", cond("equals", R"({"kind":"RESOLVED","resolverName":"r","type":"number"})"), ""},
      {"boolean under a text type", cond("like", R"({"kind":"LITERAL","type":"text","value":true})"), ""},
      {"text under a number type", cond("equals", R"({"kind":"LITERAL","type":"number","value":"5"})"), ""},
      {"object under a boolean type", cond("equals", R"({"kind":"LITERAL","type":"boolean","value":{}})"), ""},
      {"isSystem not a boolean", cond("equals", lit5, R"("isSystem":"yes",)"), ""},
  });
  // The stored-name rule of kinds: lower case is not CONSTANT_CASE.
  EXPECT_THROW(FilterExpression::fromJson(parse(cond("equals", R"({"kind":"literal","type":"number","value":1})"))),
               JsonFormatError);
}

TEST(FilterJson, AFailureInsideAGroupNamesTheGroupAndKey) {
  const std::string bad = cond("contains", R"({"kind":"LITERAL","type":"number","value":5})");
  try {
    FilterExpression::fromJson(parse(R"({"type":"or","expressions":[{"type":"and","expressions":[)" + bad + "]}]}"));
    FAIL();
  } catch (const FilterJsonConversionError& e) {
    EXPECT_EQ(e.className(), "AndFilterExpression");
    EXPECT_EQ(e.key(), "expressions");
    EXPECT_THROW(std::rethrow_exception(e.inner()), FilterArgumentError);
  }
  try {
    FilterExpression::fromJson(parse(R"({"type":"or","expressions":[],"isSystem":1})"));
    FAIL();
  } catch (const FilterJsonConversionError& e) {
    EXPECT_EQ(e.className(), "OrFilterExpression");
    EXPECT_EQ(e.key(), "isSystem");
  }
}

TEST(FilterJson, NestingIsBoundedOnReading) {
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += R"({"type":"and","expressions":[)";
      close += "]}";
    }
    return open + close;
  };
  EXPECT_NO_THROW(FilterExpression::fromJson(parse(nested(150))));
  EXPECT_ANY_THROW(FilterExpression::fromJson(parse(nested(5000))));
  // Lists inside lists are bounded too.
  std::string list = R"({"type":"number","value":1})";
  for (int i = 0; i < 3000; ++i) list = R"({"type":"list","value":[)" + list + "]}";
  EXPECT_THROW(FilterExpression::fromJson(parse(cond("isIn", R"({"kind":"LITERAL","type":"list","value":[)" + list + "]}"))),
               FilterFormatError);
}

TEST(ValueTypes, AcceptCastAndInfer) {
  EXPECT_TRUE(acceptCast(ValueType::text, FilterRawValue(7)));
  EXPECT_FALSE(acceptCast(ValueType::text, FilterRawValue("7")));
  EXPECT_TRUE(acceptCast(ValueType::date, FilterRawValue(core::Date(2024, 1, 1))));
  EXPECT_FALSE(accepts(ValueType::string, FilterRawValue(7)));
  EXPECT_TRUE(accepts(ValueType::decimalNumber, FilterRawValue(7)));
  EXPECT_EQ(cast(ValueType::text, FilterRawValue(7)), FilterRawValue("7"));
  EXPECT_EQ(cast(ValueType::string, FilterRawValue(7.5)), FilterRawValue("7.5"));
  EXPECT_EQ(cast(ValueType::text, FilterRawValue(5.0)), FilterRawValue("5.0"));
  EXPECT_EQ(cast(ValueType::number, FilterRawValue(7)), FilterRawValue(7));

  EXPECT_EQ(inferValueType(FilterRawValue(2.5)), ValueType::number);
  EXPECT_EQ(inferValueType(FilterRawValue(FilterRawValue::List{})), ValueType::list);
  EXPECT_EQ(inferValueType(FilterRawValue(core::currentDateTime())), ValueType::dateTime);
  try {
    inferValueType(FilterRawValue(MultipleOptionEntry{Tsid(1), "a"}));
    FAIL();
  } catch (const FilterUnsupportedError& e) {
    EXPECT_STREQ(e.what(), "Unsupported value type: MultipleOptionEntry");
  }
  EXPECT_EQ(valueTypeFromString("datetime"), ValueType::datetime);
  EXPECT_THROW(valueTypeFromString("DateTime"), FilterArgumentError);
  EXPECT_THROW(filterExpressionTypeFromString("AND"), FilterArgumentError);
}

TEST(FilterValues, CompareByValueExpressionsByIdentity) {
  auto a = LiteralFilterValue::create(ValueType::number, 5);
  auto b = LiteralFilterValue::create(ValueType::number, 5.0);
  auto text = LiteralFilterValue::create(ValueType::number, 5, DeclaredRawType::text);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(*a == *text) << "the declared raw-value type takes part";
  EXPECT_FALSE(*a == *LiteralFilterValue::create(ValueType::decimalNumber, 5));
  auto r1 = ResolvedFilterValue::create("f", ValueType::date, Tsid(1), Tsid(2));
  auto r2 = ResolvedFilterValue::create("f", ValueType::date, Tsid(1), Tsid(2));
  r2->setLastResult(DynamicFilterResolverValue{FilterRawValue(1)});
  EXPECT_EQ(*r1, *r2) << "the last result takes no part";
  EXPECT_FALSE(*r1 == *ResolvedFilterValue::create("f", ValueType::date, Tsid(1), std::nullopt));
  EXPECT_EQ(*RangeFilterValue::create(a, r1), *RangeFilterValue::create(b, r2));
  EXPECT_FALSE(*RangeFilterValue::create(a, r1) == *RangeFilterValue::create(r1, a));

  auto c1 = ConditionalFilterExpression::create(Tsid(1), Op::equals, a);
  auto c2 = ConditionalFilterExpression::create(Tsid(1), Op::equals, a);
  EXPECT_NE(FilterExpressionPtr(c1), FilterExpressionPtr(c2));
}

}  // namespace
}  // namespace veltra::persistence::data_sources
