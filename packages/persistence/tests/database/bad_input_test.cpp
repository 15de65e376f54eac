// Readers of stored and outside JSON fed what a broken or hostile peer would write: malformed JSONB, nesting far
// past any sensible depth, integers past 64 bits, and thousands of generated inputs. Each must answer with its
// ordinary error, never crash, trip a sanitizer or let a raw library exception out.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/converters/value_converters.h"
#include "veltra/persistence/models/assets/devices_ids.h"
#include "veltra/persistence/models/calendar/event_metadata.h"
#include "veltra/persistence/models/calendar/system_calendar_action_metadata.h"
#include "veltra/persistence/models/documents/element_metadata.h"
#include "veltra/persistence/models/documents/pages.h"
#include "veltra/persistence/models/documents/tsids_list.h"
#include "veltra/persistence/models/documents/tsids_map.h"
#include "veltra/persistence/models/exercises/container_representation.h"
#include "veltra/persistence/models/exercises/frame_object_metadata.h"
#include "veltra/persistence/models/exercises/object_metadata.h"
#include "veltra/persistence/models/json_model_reading.h"
#include "veltra/persistence/models/match_analysis/data_view_metadata.h"
#include "veltra/persistence/models/match_analysis/ma_video_cut_tag_metadata.h"
#include "veltra/persistence/models/match_analysis/marking_models.h"
#include "veltra/persistence/models/match_analysis/presentation_save_metadata.h"
#include "veltra/persistence/models/match_analysis/team_data_view_column_mapping_metadata.h"
#include "veltra/persistence/models/match_analysis/video_cut_metadata.h"
#include "veltra/persistence/models/navigation_bar/navigation_models.h"
#include "veltra/persistence/models/persistence/filter_expression.h"
#include "veltra/persistence/models/screens/screen_models.h"
#include "veltra/persistence/models/tree/tree.h"
#include "veltra/persistence/database/converters/checked_values.h"
#include "veltra/platform/json/generated_inputs.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::persistence {
namespace {

namespace sql = platform::sql;
using platform::json::testing::GeneratedJson;

sql::Blob bytes(std::initializer_list<int> values) {
  sql::Blob out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// One element of the given type with the payload, in the smallest header.
sql::Blob element(int type, const std::string& payload) {
  sql::Blob out;
  if (payload.size() <= 11) {
    out.push_back(static_cast<std::uint8_t>((payload.size() << 4) | static_cast<std::size_t>(type)));
  } else {
    out.push_back(static_cast<std::uint8_t>(0xC0 | type));
    out.push_back(static_cast<std::uint8_t>(payload.size()));
  }
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// `levels` arrays, each in the one before and the last empty, built from the inside out without copying each level.
sql::Blob nestedArrays(std::size_t levels) {
  levels -= 1;  // the innermost one is written last
  std::vector<std::size_t> payload(levels);
  std::size_t inner = 1;  // the innermost empty array
  for (std::size_t k = levels; k-- > 0;) {
    payload[k] = inner;
    std::size_t header = inner <= 11 ? 1 : inner <= 0xFF ? 2 : inner <= 0xFFFF ? 3 : 5;
    inner += header;
  }
  sql::Blob out;
  out.reserve(inner);
  for (std::size_t k = 0; k < levels; ++k) {
    std::size_t s = payload[k];
    if (s <= 11) {
      out.push_back(static_cast<std::uint8_t>((s << 4) | 0x0B));
    } else if (s <= 0xFF) {
      out.insert(out.end(), {0xCB, static_cast<std::uint8_t>(s)});
    } else if (s <= 0xFFFF) {
      out.insert(out.end(), {0xDB, static_cast<std::uint8_t>(s >> 8), static_cast<std::uint8_t>(s)});
    } else {
      out.insert(out.end(), {0xEB, static_cast<std::uint8_t>(s >> 24), static_cast<std::uint8_t>(s >> 16),
                             static_cast<std::uint8_t>(s >> 8), static_cast<std::uint8_t>(s)});
    }
  }
  out.push_back(0x0B);
  return out;
}

Json nestedValue(std::size_t levels) { return Json::parse(std::string(levels, '[') + std::string(levels, ']')); }

TEST(JsonbDecoding, MalformedElementsAreRefusedAsTheEngineRefusesThem) {
  auto engine = sql::Connection::openInMemory();
  struct Case {
    const char* name;
    sql::Blob blob;
  };
  const std::vector<Case> malformed = {
      {"an integer holding a list", element(3, "[1,2]")},
      {"an integer with a leading zero", element(3, "012")},
      {"a sign alone", element(3, "-")},
      {"a real that is not a number", element(5, "abc")},
      {"a real without fraction or exponent", element(5, "12")},
      {"a JSON5 integer with a sign the engine refuses", element(4, "+0x1F")},
      {"a JSON5 integer with a bad digit", element(4, "0x1G")},
      {"a high surrogate before a plain escape", element(8, "\\ud800\\u0041")},
      {"a lone low surrogate", element(8, "\\udc00")},
      {"a raw 0xFF byte", element(7, "a\xff")},
      {"a surrogate in UTF-8", element(10, "\xed\xa0\x80")},
      {"an unknown JSON5 escape", element(9, "\\q")},
      {"a JSON escape that JSON lacks", element(8, "\\x41")},
      {"a null with a payload", element(0, "x")},
      {"a true in a long header", bytes({0xC1, 0x00})},
      {"a label that is a number", bytes({0x2C, 0x13, '1'})},
      {"a label without a value", bytes({0x2C, 0x17, 'k'})},
      {"a reserved type", bytes({0x0D})},
      {"trailing bytes", bytes({0x00, 0x00})},
      {"an empty blob", sql::Blob{}},
  };
  for (const auto& c : malformed) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(decodeJsonb(c.blob), JsonFormatError);
    // Wherever the engine has an opinion it agrees that the element is no JSON value.
    auto rows = engine->select("SELECT json_valid(?1, 8) AS ok, CASE WHEN json_valid(?1, 8) THEN json(?1) END AS j",
                               {c.blob});
    if (rows[0].readInt("ok")) {
      EXPECT_TRUE(Json::parse(rows[0].readString("j"), nullptr, false).is_discarded()) << rows[0].readString("j");
    }
  }
  // The engine's own JSON5 forms still read, INT64_MIN in hexadecimal without an overflow.
  EXPECT_EQ(decodeJsonb(element(4, "-0x8000000000000000")), Json(INT64_MIN));
  EXPECT_EQ(decodeJsonb(element(4, "0xFFFFFFFFFFFFFFFF")), Json(UINT64_MAX));
  // Past 64 bits the engine writes a real that no JSON reader takes.
  EXPECT_THROW(decodeJsonb(element(4, "0x10000000000000000")), JsonFormatError);
  EXPECT_THROW(decodeJsonb(element(5, "1e400")), JsonFormatError);
  EXPECT_EQ(decodeJsonb(element(6, "-.5")), Json(-0.5));
  EXPECT_EQ(decodeJsonb(element(6, "5.")), Json(5.0));
  EXPECT_EQ(decodeJsonb(element(9, "\\x41\\'\\v\\0")), Json(std::string("A'\v") + '\0'));
  EXPECT_EQ(decodeJsonb(element(8, "\\ud83d\\ude00")), Json("\xf0\x9f\x98\x80"));
}

// Reals are read straight from their text: to the very double the JSON reader gives, at the edges of the range too.
TEST(JsonbDecoding, RealsReadToTheSameDoubleAsTheJsonReader) {
  const std::vector<std::string> texts = {"0.1",   "-2.5e-300", "1.7976931348623157e308", "4.9e-324", "2.2250738585072011e-308",
                                          "1E+2",  "-0.0",      "123456.78901234567",     "9.999999999999999e22",
                                          "1e-400"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    Json read = decodeJsonb(element(5, text));
    Json expected = Json::parse(text);
    ASSERT_TRUE(read.is_number_float());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read.get<double>()), std::bit_cast<std::uint64_t>(expected.get<double>()));
  }
}

TEST(JsonbDecoding, NestingPastTheLimitIsRefusedByEveryWalker) {
  const std::size_t limit = platform::json::kMaxNesting;
  EXPECT_EQ(decodeJsonb(nestedArrays(limit)), nestedValue(limit));
  EXPECT_THROW(decodeJsonb(nestedArrays(limit + 1)), JsonFormatError);
  EXPECT_THROW(decodeJsonb(nestedArrays(20000)), JsonFormatError);

  const Json deep = nestedValue(20000);
  EXPECT_THROW(encodeJsonb(deep), JsonFormatError);
  EXPECT_THROW(JsonKeyAlphabeticalSorter::sort(deep), JsonFormatError);
  EXPECT_THROW(compactJsonText(deep), JsonFormatError);
  EXPECT_THROW(DigestedJsonb::toSqlJson(deep), JsonFormatError);
  EXPECT_THROW(DigestedJsonb::fromSqlJson(std::string(20000, '[') + std::string(20000, ']')), JsonFormatError);
  // What is written can be read back: the encoder's limit is the decoder's.
  const Json edge = nestedValue(limit);
  EXPECT_EQ(decodeJsonb(encodeJsonb(edge)), edge);
  EXPECT_EQ(compactJsonText(edge), edge.dump());
}

// Blobs the engine wrote from generated texts (JSON and JSON5), half of them damaged afterwards. Where the engine
// finds a blob malformed the decoder refuses it; where the engine's json() gives JSON the decoder gives the same
// value; where json() gives text that is not JSON the decoder refuses the blob.
TEST(JsonbDecoding, AgreesWithTheEngineOnGeneratedBlobs) {
  auto engine = sql::Connection::openInMemory();
  GeneratedJson inputs(1401);
  const std::vector<std::string> json5 = {"[.5, 5., -.25e3, 0x1F, -0x8000000000000000, 0xFFFFFFFFFFFFFFFFF]",
                                          R"({k: 'single \' quote', "esc": "\x41\u00e7\0", 'nl': "a\
b"})",
                                          "[Infinity, -Infinity, +1, 'tab\there']"};
  int refused = 0, agreed = 0;
  for (int i = 0; i < 10000; ++i) {
    std::string text = i % 10 == 0 ? json5[static_cast<std::size_t>(i / 10) % json5.size()] : inputs.validText(2);
    auto made = engine->select("SELECT CASE WHEN json_valid(?1, 2) THEN jsonb(?1) END AS b", {text});
    if (!std::holds_alternative<sql::Blob>(made[0].values()[0])) continue;
    sql::Blob blob = made[0].readBlob("b");
    if (i % 2 && !blob.empty()) {
      auto& rng = inputs.rng();
      const std::size_t at = rng() % blob.size();
      switch (rng() % 4) {
        case 0: blob[at] = static_cast<std::uint8_t>(rng()); break;
        case 1: blob[at] = static_cast<std::uint8_t>((blob[at] & 0xF0) | (rng() % 16)); break;
        case 2: blob.resize(at); break;
        default: blob.insert(blob.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
      }
    }
    SCOPED_TRACE(text);
    auto rows = engine->select("SELECT json_valid(?1, 8) AS ok, CASE WHEN json_valid(?1, 8) THEN json(?1) END AS j",
                               {blob});
    std::optional<Json> expected;
    if (rows[0].readInt("ok")) {
      Json parsed = Json::parse(rows[0].readString("j"), nullptr, false);
      if (!parsed.is_discarded()) expected = std::move(parsed);
    }
    if (expected) {
      Json decoded;
      ASSERT_NO_THROW(decoded = decodeJsonb(blob));
      ASSERT_EQ(decoded, *expected);
      // What was read is written again as the engine reads it.
      ASSERT_EQ(Json::parse(engine->select("SELECT json(?) AS j", {encodeJsonb(decoded)})[0].readString("j")),
                *expected);
      ++agreed;
    } else {
      ASSERT_THROW(decodeJsonb(blob), JsonFormatError);
      ++refused;
    }
  }
  EXPECT_GT(agreed, 3000);
  EXPECT_GT(refused, 1000);
}

TEST(TreeReading, NestingPastTheLimitIsTheReadersOrdinaryError) {
  using Reader = TreeNode<std::int64_t>::ElementReader;
  const Reader reader = [](const nlohmann::ordered_json& v) { return v.get<std::int64_t>(); };
  // 10,000 levels of nodes: {"data": 0, "children": [{...}]}.
  std::string text = "{\"_root\":";
  const int levels = 10000;
  for (int i = 0; i < levels; ++i) text += "{\"data\":" + std::to_string(i) + ",\"children\":[";
  for (int i = 0; i < levels; ++i) text += "]}";
  text += "}";
  const auto deep = nlohmann::ordered_json::parse(text);
  try {
    (void)Tree<std::int64_t>::fromJson(deep, reader);
    ADD_FAILURE() << "a tree 10,000 levels deep was read";
  } catch (const TreeJsonError& e) {
    EXPECT_EQ(e.typeName(), "Tree");
    EXPECT_NE(std::string(e.what()).find("1000"), std::string::npos) << e.what();
  }
  EXPECT_THROW(TreeNode<std::int64_t>::fromJson(deep["_root"], reader), TreeJsonError);
  // A tree within the limit reads and writes back.
  std::string shallow = "{\"_root\":";
  for (int i = 0; i < 400; ++i) shallow += "{\"data\":" + std::to_string(i) + ",\"children\":[";
  for (int i = 0; i < 400; ++i) shallow += "]}";
  shallow += "}";
  const auto ok = nlohmann::ordered_json::parse(shallow);
  auto tree = Tree<std::int64_t>::fromJson(ok, reader);
  EXPECT_EQ(tree.toJson([](const std::int64_t& v) { return nlohmann::ordered_json(v); }), ok);
}

TEST(TreeReading, GeneratedInputsGiveATreeOrTheReadersError) {
  using Reader = TreeNode<std::string>::ElementReader;
  const Reader reader = [](const nlohmann::ordered_json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
  GeneratedJson inputs(1402, {"_root", "data", "children"});
  int read = 0;
  for (int i = 0; i < 10000; ++i) {
    auto json = nlohmann::ordered_json::parse(inputs.text(), nullptr, false);
    if (json.is_discarded()) continue;
    try {
      auto tree = Tree<std::string>::fromJson(json, reader);
      (void)tree.toJson([](const std::string& v) { return nlohmann::ordered_json(v); }).dump();
      ++read;
    } catch (const TreeJsonError&) {
    }
  }
  EXPECT_GT(read, 0);
}

TEST(ModelReading, IntegersPastSixtyFourBitsAreRefusedNotWrapped) {
  const Json* none = nullptr;
  EXPECT_THROW(json_model::requireInteger(none), JsonTypeError);
  for (const char* text : {"18446744073709551615", "9223372036854775808"}) {
    SCOPED_TRACE(text);
    const Json big = Json::parse(text);
    EXPECT_THROW(json_model::requireInteger(&big), JsonTypeError);
    EXPECT_THROW(json_model::requireTruncatedInt(&big), JsonTypeError);
    EXPECT_THROW(readJsonInteger(big), JsonRangeError);
    EXPECT_THROW(MAVideoCutTagMetadata::fromJson(Json::parse(std::string(R"({"positionInHierarchy":)") + text + "}")),
                 JsonModelError);
  }
  const Json max = Json::parse("9223372036854775807"), min = Json::parse("-9223372036854775808");
  EXPECT_EQ(json_model::requireInteger(&max), INT64_MAX);
  EXPECT_EQ(json_model::requireInteger(&min), INT64_MIN);
  // Milliseconds that have no microsecond value in 64 bits.
  for (const char* ms : {"9223372036854775807", "-9223372036854776", "9223372036854776"}) {
    SCOPED_TRACE(ms);
    EXPECT_THROW(PresentationSaveMetadata::fromJson(Json::parse(std::string(R"({"duration":)") + ms + "}")),
                 JsonModelError);
    EXPECT_THROW(DurationJsonConverter{}.fromJson(Json::parse(ms)), JsonRangeError);
  }
  EXPECT_EQ(PresentationSaveMetadata::fromJson(Json::parse(R"({"duration":9223372036854775})")).duration.count(),
            9223372036854775000);
}

TEST(ModelReading, CalendarDatesWithLongYearsAreRefused) {
  for (const char* date : {"99999999999999999999-01-01T00:00:00Z", "+999999-01-01", "-100000-01-01T00:00:00Z",
                           "+040000-01-01T00:00:00Z", "12345-01-01"}) {
    SCOPED_TRACE(date);
    EXPECT_THROW(EventRepetitionMetadata::fromJson(Json{{"endDate", date}}), JsonModelError);
  }
  auto far = EventRepetitionMetadata::fromJson(Json{{"endDate", "+032767-12-31T00:00:00Z"}});
  ASSERT_TRUE(far.endDate);
  EXPECT_EQ(far.toJson()["endDate"], "+032767-12-31T00:00:00.000Z");
}

// Every model of the JSON columns, read from generated values and, when that works, written back.
TEST(ModelReading, GeneratedInputsGiveAModelOrTheReadersError) {
  using Read = std::function<Json(const Json&)>;
  auto model = [](auto tag) -> Read {
    using M = typename decltype(tag)::type;
    return [](const Json& j) { return Json(M::fromJson(j).toJson()); };
  };
  const std::vector<Read> readers = {
      model(std::type_identity<DevicesIds>{}), model(std::type_identity<EventRepetitionMetadata>{}),
      model(std::type_identity<EventLocationMetadata>{}), model(std::type_identity<SystemCalendarActionMetadata>{}),
      model(std::type_identity<ElementMetadata>{}), model(std::type_identity<Pages>{}),
      model(std::type_identity<TsidsList>{}), model(std::type_identity<TsidsMap>{}),
      model(std::type_identity<ContainerRepresentation>{}), model(std::type_identity<FrameObjectMetadata>{}),
      model(std::type_identity<ObjectMetadata>{}), model(std::type_identity<MAVideoCutTagMetadata>{}),
      model(std::type_identity<TeamDataViewColumnMappingMetadata>{}), model(std::type_identity<FlatColumnPath>{}),
      model(std::type_identity<PresentationSaveMetadata>{}), model(std::type_identity<PresentationAnnotation>{}),
      model(std::type_identity<PresentationSaveVideoCutMetadata>{}), model(std::type_identity<MATeamDataViewMetadata>{}),
      model(std::type_identity<MAPlayerDataViewMetadata>{}), model(std::type_identity<FilledIntervals>{}),
      model(std::type_identity<MarkingSidesNames>{}), model(std::type_identity<ChromaKeyConfigData>{}),
      model(std::type_identity<VideoCutMetadata>{}), model(std::type_identity<VideoCutTeamMetadata>{}),
      model(std::type_identity<NavigationBarConfigurations>{}), model(std::type_identity<Action>{}),
      model(std::type_identity<FilterExpression>{}), model(std::type_identity<ScreenMetadata>{}),
      model(std::type_identity<ScreenContainerRect>{}), model(std::type_identity<ArtifactConfiguration>{}),
  };
  GeneratedJson inputs(1403, {"id", "name", "type", "duration", "startDuration", "endDuration", "timelineOrder",
                              "description", "annotations", "metadata", "frequency", "daysOfWeek", "endDate",
                              "numberOfOccurrences", "latitude", "longitude", "address", "positionInHierarchy",
                              "chromaKeyConfig", "targetColor", "threshold", "smoothness", "intervals", "start",
                              "end", "sideA", "sideB", "elements", "columnId", "flatColumnPath", "teamNameRowId",
                              "x", "y", "width", "height", "color", "children", "value", "pages"});
  int read = 0, refused = 0;
  for (int i = 0; i < 10000; ++i) {
    // Values reach the models through the stored-text reader (or the JSONB decoder, which has the same limit).
    Json value;
    try {
      value = parseJsonText(inputs.text());
    } catch (const JsonFormatError&) {
      ++refused;
      continue;
    }
    const Read& readModel = readers[static_cast<std::size_t>(i) % readers.size()];
    try {
      (void)readModel(value).dump();
      ++read;
    } catch (const nlohmann::json::exception& e) {
      FAIL() << "raw library exception " << e.what() << " for " << value.dump();
    } catch (const std::invalid_argument&) {
      ++refused;
    } catch (const std::out_of_range&) {
      ++refused;
    }
  }
  EXPECT_GT(read, 100);
  EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace veltra::persistence
