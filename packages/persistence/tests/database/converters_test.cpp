#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/checked_values.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/converters/enum_converters.h"
#include "veltra/persistence/database/converters/record_converters.h"
#include "veltra/persistence/database/converters/stored_json.h"
#include "veltra/persistence/database/converters/stored_member_lists.h"
#include "veltra/persistence/database/converters/tsid_converters.h"
#include "veltra/persistence/database/converters/value_converters.h"
#include "veltra/persistence/fixtures/enums/fx_column_type.h"
#include "veltra/persistence/models/documents/element_metadata.h"
#include "veltra/persistence/models/screens/screen_models.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/platform/sql/connection.h"

using namespace veltra::persistence;
using veltra::persistence::fixtures::FxColumnType;
namespace sql = veltra::platform::sql;

TEST(TsidConverters, NumbersAndTextKeepAll64Bits) {
  struct Case {
    Json json;
    std::int64_t want;
  };
  const std::vector<Case> cases = {
      {Json(123), 123},
      {Json(std::uint64_t{123}), 123},
      {Json("123"), 123},
      {Json("  -42 "), -42},
      {Json(INT64_MIN), INT64_MIN},
      {Json("9223372036854775807"), INT64_MAX},
      {Json("9223372036854775808"), INT64_MAX},
      {Json("-9223372036854775809"), INT64_MIN},
      {Json(std::uint64_t{18446744073709551615ull}), INT64_MAX},
      {Json::parse("123456789012345678901234567890"), INT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(TsidJsonConverter{}.fromJson(c.json).toLong(), c.want) << c.json.dump();
  EXPECT_EQ(TsidJsonConverter{}.toJson(Tsid(INT64_MIN)).dump(), "-9223372036854775808");
  EXPECT_EQ(TsidStringJsonConverter{}.toJson(Tsid(0)), Json("0"));
  EXPECT_EQ(TsidStringJsonConverter{}.toJson(Tsid(-5)), Json("-5"));
  EXPECT_EQ(TsidStringJsonConverter{}.fromJson(Json("-5")), Tsid(-5));
  EXPECT_THROW(TsidStringJsonConverter{}.fromJson(Json(123)), JsonTypeError);
  EXPECT_THROW(TsidStringJsonConverter{}.fromJson(Json("12x")), JsonFormatError);
  EXPECT_THROW(TsidJsonConverter{}.fromJson(Json::array()), JsonTypeError);
}

TEST(TsidConverters, CollectionsAndMaps) {
  EXPECT_EQ(NullableTsidJsonConverter{}.fromJson(Json(nullptr)), std::nullopt);
  EXPECT_TRUE(NullableTsidJsonConverter{}.toJson(std::nullopt).is_null());
  EXPECT_EQ(NullableTsidListJsonConverter{}.toJson(std::vector<Tsid>{Tsid(1), Tsid(-2)}).dump(), "[\"1\",\"-2\"]");
  EXPECT_EQ(NullableTsidListJsonConverter{}.fromJson(Json::array()), std::vector<Tsid>{});
  EXPECT_THROW(NullableTsidListJsonConverter{}.fromJson(Json::array({1})), JsonTypeError);
  auto matrix = NullableTsidMatrixJsonConverter{}.fromJson(Json::parse(R"([["1","2"],[]])"));
  ASSERT_TRUE(matrix);
  EXPECT_EQ(*matrix, (std::vector<std::vector<Tsid>>{{Tsid(1), Tsid(2)}, {}}));
  EXPECT_EQ(NullableTsidMatrixJsonConverter{}.toJson(*matrix).dump(), R"([["1","2"],[]])");

  auto doubles = NullableTsidDoubleMapJsonConverter{}.fromJson(Json::parse(R"({"5": null, "6": 2})"));
  ASSERT_TRUE(doubles);
  EXPECT_EQ(*doubles, (TsidDoubleMap{{Tsid(6), 2.0}}));
  EXPECT_EQ(NullableTsidDoubleMapJsonConverter{}.toJson(TsidDoubleMap{}).dump(), "{}");
  EXPECT_TRUE(NullableTsidDoubleMapJsonConverter{}.toJson(std::nullopt).is_null());

  EXPECT_EQ(IntTsidMapJsonConverter{}.fromJson(Json::parse(R"({"7": "1"})")), (IntTsidMap{{7, Tsid(1)}}));
  EXPECT_THROW(IntTsidMapJsonConverter{}.fromJson(Json::parse(R"({"x": "1"})")), JsonFormatError);
  EXPECT_EQ(IntTsidMapJsonConverter{}.toJson({{3, Tsid(9)}}).dump(), R"({"3":"9"})");
}

TEST(TsidConverters, RecordsReadStrictly) {
  auto option = ManualListingOption::fromJson(Json::parse(R"({"id": "4", "position": 2.9, "option": "A"})"));
  EXPECT_EQ(option, (ManualListingOption{Tsid(4), 2, "A"}));
  EXPECT_EQ(option.toJson().dump(), R"({"id":"4","position":2,"option":"A"})");

  CloneMetadata clone{{{Tsid(1), Tsid(2), "n", true}}};
  EXPECT_EQ(clone.toJson().dump(),
            R"({"columnMappings":[{"oldColumnId":"1","newColumnId":"2","name":"n","system":true}]})");
  EXPECT_EQ(CloneMetadata::fromJson(clone.toJson()), clone);
  try {
    ColumnMapping::fromJson(Json::parse(R"({"oldColumnId": "1", "newColumnId": "2", "name": "n"})"));
    FAIL();
  } catch (const JsonRecordError& e) {
    EXPECT_EQ(e.className(), "ColumnMapping");
    EXPECT_EQ(e.key(), "system");
    EXPECT_NE(std::string(e.what()).find("ColumnMapping"), std::string::npos);
  }
  EXPECT_THROW(ManualOptionListJsonConverter{}.fromJson(Json::object()), JsonTypeError);
  EXPECT_THROW(ManualOptionListJsonConverter{}.fromJson(Json::array({1})), JsonTypeError);
}

TEST(EnumNames, CamelAndConstantCase) {
  const std::vector<std::pair<std::string, std::string>> good = {
      {"inProgress", "IN_PROGRESS"}, {"view", "VIEW"},     {"item2Name", "ITEM2_NAME"},
      {"aB", "A_B"},                 {"myURL", "MY_U_R_L"}, {"moduleInternalUsage", "MODULE_INTERNAL_USAGE"}};
  for (const auto& [camel, constant] : good) {
    EXPECT_EQ(toConstantCaseFromCamelCase(camel), constant);
    EXPECT_EQ(toCamelCaseFromConstantCase(constant), camel);
  }
  EXPECT_EQ(toCamelCaseFromConstantCase("A_1B"), "a1b");
  EXPECT_EQ(toCamelCaseFromConstantCase("1ABC"), "1abc");
  for (const char* bad : {"", "InProgress", "in_progress", "a-b"}) {
    try {
      toConstantCaseFromCamelCase(bad);
      FAIL() << bad;
    } catch (const JsonFormatError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Input must be in camelCase format (e.g., \"helloWorld\"). Got: \"") + bad + "\"");
    }
  }
  for (const char* bad : {"", "_A", "A_", "A__B", "In_progress", "Hello"}) {
    try {
      toCamelCaseFromConstantCase(bad);
      FAIL() << bad;
    } catch (const JsonFormatError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Input must be in CONSTANT_CASE format (e.g., \"HELLO_WORLD\"). Got: \"") + bad + "\"");
    }
  }
}

TEST(EnumNames, ConvertersAndSets) {
  EnumConverter<FxColumnType> c;
  EXPECT_EQ(c.toSql(FxColumnType::moduleInternalUsage), sql::SqlValue(std::string("MODULE_INTERNAL_USAGE")));
  EXPECT_EQ(c.fromSql(std::string("ITEM2_NAME")), FxColumnType::item2Name);
  EXPECT_EQ(c.fromSql(std::string("DELETE")), FxColumnType::delete_);
  EXPECT_THROW(c.fromSql(std::string("SHARE")), NoEnumValueError);
  EXPECT_THROW(c.fromSql(std::string("text")), JsonFormatError);
  EXPECT_THROW(c.fromSql(std::int64_t{1}), sql::SqlReadError);
  EXPECT_EQ(EnumJsonConverter<FxColumnType>{}.fromJson(Json("TEXT")), FxColumnType::text);
  EXPECT_THROW(EnumJsonConverter<FxColumnType>{}.fromJson(Json(1)), JsonTypeError);

  EXPECT_EQ(EnumNameSetJsonConverter<FxColumnType>{}.fromJson(Json::parse(R"(["TEXT","TEXT","DELETE"])")),
            (std::vector<FxColumnType>{FxColumnType::text, FxColumnType::delete_}));
  EXPECT_THROW(EnumNameSetJsonConverter<FxColumnType>{}.fromJson(Json::object()), JsonTypeError);

  EnumPositionSetConverter<FxColumnType> positions;
  EXPECT_EQ(positions.toSql({FxColumnType::moduleInternalUsage, FxColumnType::text}),
            sql::SqlValue(std::string("[1,0]")));
  EXPECT_EQ(positions.fromSql(std::string("[]")), std::vector<FxColumnType>{});
  EXPECT_EQ(positions.fromSql(std::string("[0,0]")), std::vector<FxColumnType>{FxColumnType::text});
  EXPECT_THROW(positions.fromSql(std::string("[4]")), JsonRangeError);
  EXPECT_THROW(positions.fromSql(std::string("{}")), JsonTypeError);
}

TEST(DigestedJson, SortedValueAndDigest) {
  Json a = Json::parse(R"({"c": {"k": null}, "b": [1.0, "x\n"], "a": 1})");
  Json b = Json::parse(R"({"a": 1, "b": [1.0, "x\n"], "c": {"k": null}})");
  auto wa = DigestedJsonb::wrapWithDigest(a);
  EXPECT_EQ(compactJsonText(wa["value"]), R"({"a":1,"b":[1.0,"x\n"],"c":{"k":null}})");
  // SHA-1 of the compact text above, computed independently.
  EXPECT_EQ(wa["digest"], "b1bfe86cb83027f1b8cf2addce5cd1d154cb26b0");
  EXPECT_EQ(wa, DigestedJsonb::wrapWithDigest(b));
  EXPECT_EQ(compactJsonText(wa).rfind("{\"digest\":", 0), 0u);
  EXPECT_NE(DigestedJsonb::wrapWithDigest(Json::parse("[2,1]"))["digest"],
            DigestedJsonb::wrapWithDigest(Json::parse("[1,2]"))["digest"]);
  EXPECT_EQ(DigestedJsonb::wrapWithDigest(Json("text"))["value"], Json("text"));

  // Keys order by UTF-16 code units: U+FF61 sorts after U+1F600 (a surrogate pair).
  Json keys = Json::object();
  keys["\xEF\xBD\xA1"] = 1;
  keys["\xF0\x9F\x98\x80"] = 2;
  keys["Z"] = 3;
  keys["a"] = 4;
  std::vector<std::string> order;
  Json sorted = JsonKeyAlphabeticalSorter::sort(keys);
  for (auto it = sorted.begin(); it != sorted.end(); ++it) order.push_back(it.key());
  EXPECT_EQ(order, (std::vector<std::string>{"Z", "a", "\xF0\x9F\x98\x80", "\xEF\xBD\xA1"}));

  // Only the escapes of the digest text; other control characters pass unchanged, keys are not escaped.
  EXPECT_EQ(compactJsonText(Json::parse(R"({"q\"k": "\"\\\b\f\n\r\t\u0001/"})")),
            "{\"q\"k\":\"\\\"\\\\\\b\\f\\n\\r\\t\x01/\"}");
}

TEST(DigestedJson, ExtractValueOrOriginal) {
  EXPECT_EQ(DigestedJsonb::extractValueOrOriginal(Json::parse(R"({"digest": "d", "value": [1]})")), Json::parse("[1]"));
  EXPECT_EQ(DigestedJsonb::extractValueOrOriginal(Json::parse(R"({"value": [1]})")), Json::parse(R"({"value": [1]})"));
  // A wrapper of null reads as null, not as the wrapper.
  EXPECT_TRUE(DigestedJsonb::extractValueOrOriginal(Json::parse(R"({"digest": "d", "value": null})")).is_null());
  EXPECT_THROW(DigestedValue::fromJson(Json::parse(R"({"digest": 1, "value": 2})")), JsonTypeError);
  EXPECT_FALSE(DigestedValue::fromJson(Json::array()).has_value());
}

TEST(DigestedJson, JsonbMatchesTheEngine) {
  auto c = sql::Connection::openInMemory();
  const std::vector<std::string> texts = {
      R"({"digest":"d","value":{"a":[1,-2,3.5,true,false,null],"b":"quote\" back\\ nl\n tab\t"}})",
      R"([])",
      R"({})",
      R"("plain")",
      R"([9223372036854775807,-9223372036854775808,1.0e-7,12345678901234567890])",
      "[\"" + std::string(300, 'x') + "\",\"\xc3\xa7\xf0\x9f\x98\x80\"]",
  };
  for (const auto& t : texts) {
    Json value = Json::parse(t);
    auto blob = encodeJsonb(value);
    auto rows = c->select("SELECT json(?) AS j, jsonb(?) AS b;", {blob, t});
    EXPECT_EQ(Json::parse(rows[0].readString("j")), value) << t;
    EXPECT_EQ(decodeJsonb(rows[0].readBlob("b")), value) << t;
  }
  // JSONB that the engine writes with JSON5 escapes and hexadecimal integers.
  auto rows = c->select("SELECT jsonb(?) AS b;", {std::string(R"({"k":"a\u00e7\x41\'", "h": 0x1F})")});
  EXPECT_EQ(decodeJsonb(rows[0].readBlob("b")), Json::parse(R"({"k": "a\u00e7A'", "h": 31})"));
  EXPECT_THROW(decodeJsonb(sql::Blob{0x0B, 0x01}), JsonFormatError);
  EXPECT_THROW(decodeJsonb(sql::Blob{0x13}), JsonFormatError);
}

// Reading a stored column straight into its model gives what the converter's two steps give, for wrappers and
// plain values, duplicate keys, and bytes that either step refuses (with the same kind of error).
TEST(DigestedJson, StoredValuesReadAsTheConverterReadsThem) {
  auto text = [](std::uint8_t type, const std::string& s) {
    sql::Blob out;
    out.push_back(static_cast<std::uint8_t>(0xC0 | type));
    out.push_back(static_cast<std::uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return out;
  };
  auto object = [](std::vector<sql::Blob> parts) {
    sql::Blob body;
    for (const auto& p : parts) body.insert(body.end(), p.begin(), p.end());
    sql::Blob out{static_cast<std::uint8_t>(0xC0 | 12), static_cast<std::uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  const sql::Blob one{0x13, '1'}, two{0x13, '2'}, five{0x13, '5'}, badInt{0x13, 'x'};
  const auto digest = text(7, "digest"), value = text(7, "value");
  struct Case {
    const char* what;
    sql::SqlValue stored;
  };
  std::vector<Case> cases = {
      {"a wrapper", encodeJsonb(DigestedJsonb::wrapWithDigest(Json::parse(R"({"b": [1, {"c": null}], "a": "x"})")))},
      {"a wrapper of null", encodeJsonb(Json::parse(R"({"digest": "d", "value": null})"))},
      {"a digest that is no text", encodeJsonb(Json::parse(R"({"digest": 5, "value": {}})"))},
      {"a digest alone", encodeJsonb(Json::parse(R"({"digest": "d"})"))},
      {"a value alone", encodeJsonb(Json::parse(R"({"value": 1})"))},
      {"more keys than a wrapper's", encodeJsonb(Json::parse(R"({"value": 1, "digest": "d", "other": [2]})"))},
      {"a list", encodeJsonb(Json::parse("[1, 2]"))},
      {"a text", encodeJsonb(Json("plain"))},
      {"the last value", object({digest, text(7, "d"), value, one, value, two})},
      {"a text digest after one that is not", object({digest, five, digest, text(7, "d"), value, one})},
      {"a digest that is not after a text one", object({digest, text(7, "d"), digest, five, value, one})},
      {"a raw text digest", object({digest, text(10, "a\"b"), value, one})},
      {"an escaped text digest", object({digest, text(8, "a\\nb"), value, one})},
      {"a bad escape in the digest", object({digest, text(8, "a\\qb"), value, one})},
      {"a quote in a plain digest", object({digest, text(7, "a\"b"), value, one})},
      {"a digest that is not UTF-8", object({digest, text(7, "a\xff"), value, one})},
      {"a bad element beside the value", object({digest, text(7, "d"), text(7, "x"), badInt, value, one})},
      {"a bad value", object({digest, text(7, "d"), value, badInt})},
      {"a label that is no text", object({one, one, digest, text(7, "d"), value, one})},
      {"a label without value", object({digest, text(7, "d"), value})},
      {"trailing bytes", [&] {
         auto b = object({digest, text(7, "d"), value, one});
         b.push_back(0x00);
         return b;
       }()},
      {"no bytes", sql::Blob{}},
      {"JSON text", std::string(R"({"digest": "d", "value": {"k": [1]}})")},
      {"a number", std::int64_t{3}},
  };
  for (const auto& c : cases) {
    std::optional<Json> want;
    std::string wantError;
    try {
      want = DigestedJsonb::extractValueOrOriginal(DigestedJsonb::fromSqlJson(c.stored));
    } catch (const JsonTypeError&) {
      wantError = "type";
    } catch (const JsonFormatError&) {
      wantError = "format";
    }
    std::optional<Json> got;
    std::string gotError;
    try {
      got = storedJsonValue(c.stored);
    } catch (const JsonTypeError&) {
      gotError = "type";
    } catch (const JsonFormatError&) {
      gotError = "format";
    }
    EXPECT_EQ(gotError, wantError) << c.what;
    EXPECT_EQ(got, want) << c.what;
    if (want && want->is_object()) {
      EXPECT_EQ(modelFromStoredJson<JsonObject>(c.stored), JsonObject(*want)) << c.what;
    }
  }
  // The cases that decide something: the wrapper's value, the last of repeated keys, the refusals.
  EXPECT_EQ(storedJsonValue(cases[0].stored), Json::parse(R"({"a": "x", "b": [1, {"c": null}]})"));
  EXPECT_EQ(storedJsonValue(cases[8].stored), Json(2));
  EXPECT_THROW(storedJsonValue(cases[10].stored), JsonTypeError);
  EXPECT_THROW(storedJsonValue(cases[15].stored), JsonFormatError);
  EXPECT_THROW(modelFromStoredJson<JsonObject>(cases[6].stored), JsonTypeError);
}

// Models read from flat members without a JSON tree give what their JSON reader gives: the same values, the same
// errors with the same messages, for the small objects that take the flat way and for those that do not.
TEST(DigestedJson, FlatReadsOfModelsMatchTheirJsonReads) {
  auto text = [](std::uint8_t type, const std::string& s) {
    sql::Blob out{static_cast<std::uint8_t>(0xC0 | type), static_cast<std::uint8_t>(s.size())};
    out.insert(out.end(), s.begin(), s.end());
    return out;
  };
  auto object = [](std::vector<sql::Blob> parts) {
    sql::Blob body;
    for (const auto& p : parts) body.insert(body.end(), p.begin(), p.end());
    sql::Blob out{static_cast<std::uint8_t>(0xC0 | 12), static_cast<std::uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  auto real = [&](const std::string& digits) { return text(5, digits); };
  const auto digest = text(7, "digest"), value = text(7, "value");
  const auto d = text(7, "0123456789abcdef0123456789abcdef01234567");
  const auto left = text(7, "leftPercentage"), top = text(7, "topPercentage");
  auto wrapped = [](const std::string& json) { return encodeJsonb(DigestedJsonb::wrapWithDigest(Json::parse(json))); };
  struct Case {
    const char* what;
    sql::SqlValue stored;
    bool flat;  // whether the bytes take the flat way
  };
  const std::vector<Case> cases = {
      {"a share", wrapped(R"({"leftPercentage": 0.25, "topPercentage": 0})"), true},
      {"layout settings", wrapped(R"({"index": 2, "selectedPredefinedLayout": 3, "padding": 8, "gap": 4.5})"), true},
      {"nulls and a missing index", wrapped(R"({"selectedPredefinedLayout": null, "padding": 1, "gap": 2})"), true},
      {"a real index truncated", wrapped(R"({"index": 2.9, "padding": 1, "gap": 2})"), true},
      {"an index beyond 64 bits", wrapped(R"({"index": 1e300, "padding": 1, "gap": 2})"), true},
      {"a missing share", wrapped(R"({"leftPercentage": 0.25})"), true},
      {"a share as text", wrapped(R"({"leftPercentage": "0.25", "topPercentage": 0})"), true},
      {"an empty object", wrapped("{}"), true},
      {"unknown keys", wrapped(R"({"x": true, "leftPercentage": 1, "topPercentage": 0, "y": "é"})"), true},
      {"a nested member", wrapped(R"({"leftPercentage": 1, "topPercentage": 0, "n": [1]})"), false},
      {"nine members", wrapped(R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"leftPercentage":1})"), false},
      {"a value that is no object", wrapped("[0.5, 0.5]"), false},
      {"a value of null", object({digest, d, value, sql::Blob{0x00}}), false},
      {"a repeated key", object({digest, d, value, object({left, real("0.5"), top, real("0.1"), left, real("0.7")})}),
       false},
      {"an escaped label",
       object({digest, d, value, object({text(8, "leftPercentage"), real("0.5"), top, real("0.1")})}), false},
      {"the value before the digest", object({value, object({left, real("0.5"), top, real("0.1")}), digest, d}), true},
      {"a repeated value", object({digest, d, value, object({}), value, object({left, real("0.5"), top, real("0.1")})}),
       false},
      {"a digest that is no text", object({digest, real("1.5"), value, object({left, real("0.5"), top, real("0.1")})}),
       false},
      {"no digest", object({value, object({left, real("0.5"), top, real("0.1")})}), false},
      {"a long digest with a quote", object({digest, text(7, "0123456789\"abc"), value, object({})}), false},
      {"a long digest with a control", object({digest, text(7, "01234567\x01" "89"), value, object({})}), false},
      {"a long digest in UTF-8", object({digest, text(7, "01234567\xc3\xa9" "89"), value, object({})}), true},
      {"a long digest not UTF-8", object({digest, text(7, "0123456789\xc3"), value, object({})}), false},
      {"a label not UTF-8", object({digest, d, value, object({text(7, "left\xff"), real("0.5")})}), false},
      {"a bad real", object({digest, d, value, object({left, real("0.5x"), top, real("0.1")})}), false},
      {"a label without value", object({digest, d, value, object({left, real("0.5"), top})}), false},
      {"a label that is no text", object({digest, d, value, object({real("1.0"), real("0.5")})}), false},
      {"a bad element beside the value", object({digest, d, text(7, "x"), sql::Blob{0x13, 'x'}, value, object({})}),
       false},
      {"trailing bytes", [&] {
         auto b = object({digest, d, value, object({left, real("0.5"), top, real("0.1")})});
         b.push_back(0x00);
         return b;
       }(),
       false},
      {"JSON text", std::string(R"({"digest": "d", "value": {"leftPercentage": 1, "topPercentage": 0}})"), false},
  };
  // What the model gives, or the error's kind and message.
  auto outcome = [](auto read) -> std::string {
    try {
      return "value " + read().toString();
    } catch (const JsonTypeError& e) {
      return std::string("type error: ") + e.what();
    } catch (const JsonFormatError& e) {
      return std::string("format error: ") + e.what();
    }
  };
  auto viaTree = [](const sql::SqlValue& v) {
    return DigestedJsonb::extractValueOrOriginal(DigestedJsonb::fromSqlJson(v));
  };
  for (const auto& c : cases) {
    auto* blob = std::get_if<sql::Blob>(&c.stored);
    FlatJsonObject flat;
    bool tookFlat = false;
    try {
      tookFlat = blob && flatStoredJsonbObject(*blob, flat);
    } catch (const JsonFormatError&) {
    }
    EXPECT_EQ(tookFlat, c.flat) << c.what;
    EXPECT_EQ(outcome([&] { return modelFromStoredJson<ScreenContainerRect>(c.stored); }),
              outcome([&] { return ScreenContainerRect::fromJson(viaTree(c.stored)); }))
        << c.what;
    EXPECT_EQ(outcome([&] { return modelFromStoredJson<ScreenMetadata>(c.stored); }),
              outcome([&] { return ScreenMetadata::fromJson(viaTree(c.stored)); }))
        << c.what;
    EXPECT_EQ(outcome([&] { return modelFromStoredJson<ArtifactConfiguration>(c.stored); }),
              outcome([&] { return ArtifactConfiguration::fromJson(viaTree(c.stored)); }))
        << c.what;
  }
  // The reads that decide something: values, the truncation, and a failure naming the model and the key.
  EXPECT_EQ(modelFromStoredJson<ScreenContainerRect>(cases[0].stored), (ScreenContainerRect{0.25, 0}));
  EXPECT_EQ(modelFromStoredJson<ScreenMetadata>(cases[3].stored).index, 2);
  EXPECT_EQ(modelFromStoredJson<ScreenContainerRect>(cases[15].stored), (ScreenContainerRect{0.5, 0.1}));
  EXPECT_THAT(outcome([&] { return modelFromStoredJson<ScreenContainerRect>(cases[5].stored); }),
              ::testing::AllOf(::testing::HasSubstr("ScreenContainerRect"),
                               ::testing::HasSubstr("topPercentage")));
}

// Stored lists of members read without a JSON tree give what the tree's reading gives: the same members in the same
// order, the same errors with the same messages, for the lists that take that way and for those that do not.
TEST(DigestedJson, StoredListsOfMembersReadWithoutATreeMatchTheirJsonReads) {
  using P = ArtifactPermissionType;
  auto element = [](std::uint8_t type, const std::string& s) {
    sql::Blob out{static_cast<std::uint8_t>(0xC0 | type), static_cast<std::uint8_t>(s.size())};
    out.insert(out.end(), s.begin(), s.end());
    return out;
  };
  auto container = [](std::uint8_t type, std::vector<sql::Blob> parts) {
    sql::Blob body;
    for (const auto& p : parts) body.insert(body.end(), p.begin(), p.end());
    sql::Blob out{static_cast<std::uint8_t>(0xC0 | type), static_cast<std::uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  auto text = [&](const std::string& s) { return element(7, s); };
  auto object = [&](std::vector<sql::Blob> parts) { return container(12, std::move(parts)); };
  auto array = [&](std::vector<sql::Blob> parts) { return container(11, std::move(parts)); };
  const auto digest = text("digest"), value = text("value"), d = text("0123456789abcdef0123456789abcdef01234567");
  auto wrapped = [](const std::string& json) { return encodeJsonb(DigestedJsonb::wrapWithDigest(Json::parse(json))); };
  struct Case {
    const char* what;
    sql::SqlValue stored;
    bool plain;  // whether the bytes are read without a tree
  };
  const std::vector<Case> cases = {
      {"three members", wrapped(R"(["VIEW", "EDIT", "SHARE"])"), true},
      {"members out of order, one repeated", wrapped(R"(["SHARE", "VIEW", "SHARE"])"), true},
      {"no member", wrapped("[]"), true},
      {"a member by its name", wrapped(R"(["view"])"), true},
      {"a member no type has", wrapped(R"(["VIEW", "FLY"])"), true},
      {"a member that is no text", wrapped(R"(["VIEW", 5])"), false},
      {"a nested list", wrapped(R"([["VIEW"]])"), false},
      {"a value that is no list", wrapped(R"({"VIEW": true})"), false},
      {"an escaped member", object({digest, d, value, array({element(8, "VIEW")})}), false},
      {"a member with a quote", object({digest, d, value, array({text("VI\"EW")})}), false},
      {"a member not UTF-8", object({digest, d, value, array({text("VIEW\xff")})}), false},
      {"the value before the digest", object({value, array({text("EDIT")}), digest, d}), true},
      {"a repeated value", object({digest, d, value, array({text("EDIT")}), value, array({text("VIEW")})}), false},
      {"a digest that is no text", object({digest, element(5, "1.5"), value, array({text("VIEW")})}), false},
      {"no digest", object({value, array({text("VIEW")})}), false},
      {"a bad element beside the value", object({digest, d, value, array({text("VIEW")}), text("x"), sql::Blob{0x13, 'x'}}),
       false},
      {"a truncated member", object({digest, d, value, sql::Blob{0xC0 | 11, 3, 0x57, 'V', 'I'}}), false},
      {"trailing bytes", [&] {
         auto b = wrapped(R"(["VIEW"])");
         b.push_back(0x00);
         return b;
       }(),
       false},
      {"JSON text", std::string(R"({"digest": "d", "value": ["VIEW", "EDIT"]})"), false},
      {"a number", std::int64_t{5}, false},
  };
  auto outcome = [](auto read) -> std::string {
    try {
      std::string out = "members";
      for (P p : read()) out += std::string(" ") + enumName(p);
      return out;
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
  };
  for (const auto& c : cases) {
    auto* blob = std::get_if<sql::Blob>(&c.stored);
    std::vector<std::string_view> names;
    bool plain = false;
    try {
      plain = blob && textArrayOfStoredJsonb(*blob, names);
    } catch (const JsonFormatError&) {
    }
    EXPECT_EQ(plain, c.plain) << c.what;
    EXPECT_EQ(outcome([&] { return enumNameSetFromStoredJson<P>(c.stored); }),
              outcome([&] { return EnumNameSetJsonConverter<P>{}.fromJson(storedJsonValue(c.stored)); }))
        << c.what;
  }
  // The reads that decide something: the members in their order without repeats, and the failures.
  EXPECT_EQ(enumNameSetFromStoredJson<P>(cases[1].stored), (std::vector<P>{P::share, P::view}));
  EXPECT_EQ(enumNameSetFromStoredJson<P>(cases[11].stored), (std::vector<P>{P::edit}));
  EXPECT_THROW(enumNameSetFromStoredJson<P>(cases[4].stored), NoEnumValueError);
  EXPECT_THROW(enumNameSetFromStoredJson<P>(cases[10].stored), JsonFormatError);
}

// A table's stored configuration past the row and column bounds is refused from the JSONB headers alone, with the
// fault the decoded value gives, whether the bytes are ours or the engine's, wrapped or bare; one within them reads
// as the tree reads it, and lists elsewhere in the value are not taken for the table's.
TEST(DigestedJson, StoredTableSizesAreRefusedFromTheHeadersAsTheDecodedValueRefusesThem) {
  auto ids = [](std::size_t rows, std::size_t columns, std::size_t lastColumns) {
    Json out = Json::array();
    for (std::size_t r = 0; r < rows; ++r) {
      Json row = Json::array();
      for (std::size_t c = 0; c < (r + 1 == rows ? lastColumns : columns); ++c) row.push_back(std::to_string(100 + c));
      out.push_back(std::move(row));
    }
    return out;
  };
  auto list = [](std::size_t n, const Json& item) { return Json(std::vector<Json>(n, item)); };
  auto widths = [](std::size_t n) {
    Json out = Json::object();
    for (std::size_t i = 0; i < n; ++i) out[std::to_string(1000 + i)] = 40.5;
    return out;
  };
  // `refused`: whether a table whose rows are stored is refused; the headers refuse what a table over a data view
  // is refused, which is the same unless `overViewFits`.
  struct Case {
    const char* what;
    Json value;
    bool refused;
    bool overViewFits = false;
  };
  const std::vector<Case> cases = {
      {"1,000 rows of one column", {{"matrixIds", ids(1000, 1, 1)}}, false},
      {"2 rows of 100 columns", {{"matrixIds", ids(2, 100, 100)}, {"columnIds", list(100, "7")}}, false},
      {"1,001 rows", {{"matrixIds", ids(1001, 1, 1)}}, true, true},
      {"1,500 rows of 3 columns", {{"matrixIds", ids(1500, 3, 3)}}, true, true},
      {"100,000 rows of one column", {{"matrixIds", ids(100000, 1, 1)}}, true, true},
      {"100,001 rows", {{"matrixIds", ids(100001, 1, 1)}}, true},
      {"10,001 rows, the last of 100 columns", {{"matrixIds", ids(10001, 1, 100)}}, true},
      {"10,000 rows, the last of 100 columns", {{"matrixIds", ids(10000, 1, 100)}}, true, true},
      {"one row of 101 columns", {{"matrixIds", ids(1, 101, 101)}}, true},
      {"the last of 3 rows of 101 columns", {{"matrixIds", ids(3, 2, 101)}}, true},
      {"101 column ids", {{"columnIds", list(101, "7")}}, true},
      {"101 column widths", {{"headersWidths", widths(101)}}, true},
      {"100 column proportions", {{"headersProportions", widths(100)}}, false},
      {"101 column proportions", {{"headersProportions", widths(101)}}, true},
      {"1,001 row settings", {{"rowsConfigs", list(1001, nullptr)}}, true},
      {"1,001 rows of cell settings", {{"cellsConfigs", list(1001, Json::array())}}, true},
      {"a row of 101 cell settings", {{"cellsConfigs", list(2, list(101, "{}"))}}, true},
      {"100,001 settings by view row", {{"rowConfigsByDataViewRowId", list(100001, {{"$1", "r"}, {"$2", "{}"}})}}, true},
      {"a long list inside the element's own metadata", {{"metadata", {{"matrixIds", list(2000, "1")}}}}, false},
      {"no lists", {{"matrixIds", nullptr}, {"pageIndex", 2}}, false},
  };
  auto c = sql::Connection::openInMemory();
  for (const auto& k : cases) {
    const auto stored = ElementMetadata::fromJson(k.value);
    EXPECT_EQ(stored.sizeFault().has_value(), k.refused) << k.what;
    const auto decodedFault = stored.sizeFault(true);
    EXPECT_EQ(decodedFault.has_value(), k.refused && !k.overViewFits) << k.what;
    const std::vector<std::pair<const char*, sql::Blob>> forms = {
        {"wrapped", encodeJsonb(DigestedJsonb::wrapWithDigest(k.value))},
        {"bare", encodeJsonb(k.value)},
        {"the engine's", c->select("SELECT jsonb(?) AS b;", {compactJsonText(DigestedJsonb::wrapWithDigest(k.value))})[0].readBlob("b")},
    };
    for (const auto& [form, bytes] : forms) {
      SCOPED_TRACE(std::string(k.what) + ", " + form);
      if (decodedFault) {
        try {
          (void)modelFromStoredJson<ElementMetadata>(sql::SqlValue(bytes));
          ADD_FAILURE() << "read past the bounds";
        } catch (const JsonRangeError& e) {
          EXPECT_THAT(e.what(), testing::HasSubstr(*decodedFault));
        }
      } else {
        EXPECT_EQ(modelFromStoredJson<ElementMetadata>(sql::SqlValue(bytes)), ElementMetadata::fromJson(k.value));
      }
    }
  }
  // The ids a refused table names are still found, in order, without its tree.
  const auto stored = encodeJsonb(DigestedJsonb::wrapWithDigest(Json{{"matrixIds", ids(2, 101, 1)}}));
  const auto named = storedJsonbMemberTexts(stored, "matrixIds");
  ASSERT_EQ(named.size(), 102u);
  EXPECT_EQ(named.front(), "100");
  EXPECT_EQ(named[100], "200");
  EXPECT_EQ(named.back(), "100");
  EXPECT_TRUE(storedJsonbMemberTexts(stored, "columnIds").empty());
}

// A row a peer can send holds one object of very many members (a table's column widths keyed by column): every
// reader and writer of stored or received JSON handles it in linear time, with the library's rule for a repeated
// label (its first place, its last value). Built one member at a time as the library does, 200,000 members took
// minutes and a million hours.
TEST(DigestedJson, AnObjectOfManyMembersIsReadWholeByEveryReader) {
  constexpr std::size_t kMembers = 200000;
  // "1000000": 0, "1000001": 1, ..., then "1000000" again, with -1; the text is made directly, not by the readers.
  std::string text = "{";
  for (std::size_t i = 0; i < kMembers; ++i) text += (i ? ",\"" : "\"") + std::to_string(1000000 + i) + "\":" + std::to_string(i);
  text += ",\"1000000\":-1}";
  auto check = [&](const Json& read, const char* reader) {
    SCOPED_TRACE(reader);
    ASSERT_TRUE(read.is_object());
    ASSERT_EQ(read.size(), kMembers);
    const auto& members = static_cast<const Json::object_t::Container&>(read.get_ref<const Json::object_t&>());
    EXPECT_EQ(members.front().first, "1000000");
    EXPECT_EQ(members.front().second, -1) << "the repeated label lost its last value";
    EXPECT_EQ(members[1].first, "1000001");
    EXPECT_EQ(members.back().first, std::to_string(1000000 + kMembers - 1));
    EXPECT_EQ(members.back().second, static_cast<std::int64_t>(kMembers - 1));
  };
  const Json exact = parseExactJson(text);
  check(exact, "a received change");
  check(parseJsonText(text), "a stored JSON text");
  const auto bytes = encodeJsonb(DigestedJsonb::wrapWithDigest(exact));
  check(storedJsonValue(sql::SqlValue(bytes)), "stored JSONB");
  // The engine writes the repeated label twice; the reader keeps one.
  auto c = sql::Connection::openInMemory();
  check(decodeJsonb(c->select("SELECT jsonb(?) AS b;", {text})[0].readBlob("b")), "the engine's JSONB");
}

TEST(DigestedJson, ConverterRoundTrip) {
  auto converter = DigestedJsonbConverter<std::vector<ManualListingOption>>::fromJsonConverter(
      ManualOptionListJsonConverter{});
  std::vector<ManualListingOption> options = {{Tsid(1), 0, "a"}, {Tsid(2), 1, "b"}};
  auto stored = converter.toSql(options);
  ASSERT_TRUE(std::holds_alternative<sql::Blob>(stored));
  EXPECT_EQ(converter.fromSql(stored), options);
  Json wrapper = converter.toJson(options);
  EXPECT_EQ(wrapper["value"][0].dump(), R"({"id":"1","option":"a","position":0})");
  EXPECT_EQ(converter.fromJson(wrapper), options);
  EXPECT_EQ(converter.fromJson(wrapper["value"]), options);
  // A stored plain value without the wrapper is read unchanged.
  EXPECT_EQ(converter.fromSql(encodeJsonb(ManualOptionListJsonConverter{}.toJson(options))), options);
}

TEST(ValueConverters, GeometryColourDuration) {
  EXPECT_EQ(RectConverter{}.toJson(Rect{10, 20, 110, 70}).dump(), "[10.0,20.0,100.0,50.0]");
  EXPECT_EQ(RectConverter{}.fromJson(Json::parse("[10.0,20.0,100.0,50.0]")), (Rect{10, 20, 110, 70}));
  EXPECT_EQ(OffsetConverter{}.fromJson(Json::parse("[3, 4]")), (Offset{3.0, 4.0}));
  EXPECT_THROW(OffsetTypeJsonConverter{}.fromJson(Json::parse("[3, 4]")), JsonTypeError);
  EXPECT_EQ(OffsetTypeJsonConverter{}.fromJson(Json::parse("[3.0, 4.0]")), (Offset{3.0, 4.0}));
  EXPECT_THROW(SizeConverter{}.fromJson(Json::parse("[1]")), JsonRangeError);
  EXPECT_THROW(SizeConverter{}.fromJson(Json::parse("[1, \"2\"]")), JsonTypeError);
  EXPECT_EQ(OffsetListJsonConverter{}.toJson({{1, 2}, {3, 4}}).dump(), "[[1.0,2.0],[3.0,4.0]]");

  EXPECT_EQ(ColorJsonConverter{}.toJson(Color{1, 1, 1, 1}), Json(4294967295LL));
  EXPECT_EQ(ColorJsonConverter{}.toJson(Color{0, 0, 0, 0}), Json(0));
  EXPECT_EQ(ColorJsonConverter{}.fromJson(Json(4279312947LL)), Color::fromArgb(0xFF112233u));
  EXPECT_THROW(ColorJsonConverter{}.fromJson(Json(-1)), JsonRangeError);
  EXPECT_THROW(ColorJsonConverter{}.fromJson(Json("1")), JsonTypeError);
  Color c = Color::fromArgb(0xFF112233u);
  EXPECT_EQ(ColorTypeConverter{}.toSql(c), sql::SqlValue(std::int64_t{4279312947}));
  EXPECT_DOUBLE_EQ(c.r, 17 / 255.0);
  EXPECT_EQ(ColorTypeConverter{}.fromSql(std::int64_t{4279312947}), c);

  EXPECT_EQ(DurationJsonConverter{}.toJson(Duration(1999)), Json(1));
  EXPECT_EQ(DurationJsonConverter{}.fromJson(Json(2)), Duration(2000));
  EXPECT_EQ(DurationTypeConverter{}.toSql(Duration(1500)), sql::SqlValue(std::int64_t{1}));
  EXPECT_EQ(DurationTypeConverter{}.toSql(Duration(-1500)), sql::SqlValue(std::int64_t{-1}));
  EXPECT_EQ(DurationTypeConverter{}.fromSql(std::int64_t{1}), Duration(1000));

  DateTime t{std::chrono::microseconds(1'700'000'000'123'456)};
  EXPECT_EQ(DateTimeConverter{}.fromSql(DateTimeConverter{}.toSql(t)), t);
  EXPECT_EQ(BuiltInTypeMapConverter{}.fromSql(std::string(R"({"a":[1]})")), Json::parse(R"({"a":[1]})"));
  EXPECT_THROW(BuiltInTypeMapConverter{}.fromSql(std::string("[1]")), JsonTypeError);
  EXPECT_EQ(parseDouble(Json(3)), 3.0);
  EXPECT_THROW(parseDouble(Json("3")), JsonTypeError);
}

TEST(RecordConverters, TreesAndPermissionSets) {
  auto tree = IntTreeJsonConverter{}.fromJson(
      Json::parse(R"({"_root": {"data": 1, "children": [{"data": 2, "children": []}]}})"));
  EXPECT_EQ(tree.root()->data, 1);
  ASSERT_EQ(tree.root()->children.size(), 1u);
  EXPECT_EQ(IntTreeJsonConverter{}.toJson(tree), Json::parse(R"({"_root": {"data": 1, "children": [{"data": 2, "children": []}]}})"));
  EXPECT_ANY_THROW(IntTreeJsonConverter{}.fromJson(Json::parse(R"({"_root": {"data": "x", "children": []}})")));

  ArtifactPermissionTypeSetJsonConverter names;
  EXPECT_EQ(names.fromJson(Json::parse(R"(["VIEW", "VIEW", "EDIT"])")),
            (std::vector<ArtifactPermissionType>{ArtifactPermissionType::view, ArtifactPermissionType::edit}));
  EXPECT_EQ(names.toJson({ArtifactPermissionType::share, ArtifactPermissionType::view}).dump(), R"(["SHARE","VIEW"])");
  EXPECT_EQ(EnumJsonConverter<ArtifactPermissionType>{}.fromJson(Json("SHARE")), ArtifactPermissionType::share);
  try {
    EnumJsonConverter<ArtifactPermissionType>{}.fromJson(Json("DELETE"));
    FAIL();
  } catch (const NoEnumValueError& e) {
    EXPECT_STREQ(e.what(), "No enum value with that name");
  }
  EXPECT_THROW(names.fromJson(Json::parse(R"(["view"])")), JsonFormatError);
  EXPECT_THROW(names.fromJson(Json::parse(R"([1])")), JsonTypeError);

  ModuleApplicationPermissionTypeSetConverter positions;
  EXPECT_EQ(positions.toSql({ModuleApplicationPermissionType::write, ModuleApplicationPermissionType::access}),
            sql::SqlValue(std::string("[1,0]")));
  EXPECT_EQ(positions.fromSql(std::string("[0,0]")),
            std::vector<ModuleApplicationPermissionType>{ModuleApplicationPermissionType::access});
  EXPECT_THROW(positions.fromSql(std::string("[2]")), JsonRangeError);
  EXPECT_EQ(enumText(ModuleApplicationPermissionType::write), "ModuleApplicationPermissionType.write");
}
