// Reading and writing of the structured values kept in JSON columns: defaults, number widening and truncation,
// strictness, and the model and key that a failed read names.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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
#include "veltra/persistence/models/json_object.h"
#include "veltra/persistence/models/match_analysis/data_view_metadata.h"
#include "veltra/persistence/models/match_analysis/ma_video_cut_tag_metadata.h"
#include "veltra/persistence/models/match_analysis/marking_models.h"
#include "veltra/persistence/models/match_analysis/presentation_save_metadata.h"
#include "veltra/persistence/models/match_analysis/team_data_view_column_mapping_metadata.h"
#include "veltra/persistence/models/match_analysis/video_cut_metadata.h"
#include "veltra/persistence/models/navigation_bar/navigation_models.h"
#include "veltra/persistence/models/screens/screen_models.h"

namespace veltra::persistence {
namespace {

using Json = nlohmann::ordered_json;
using RoundTrip = std::function<Json(const Json&)>;

template <typename M>
RoundTrip roundTrip() {
  return [](const Json& j) { return Json(M::fromJson(j).toJson()); };
}

struct ReadCase {
  const char* name;
  RoundTrip read;
  const char* input;
  const char* written;  // what the value read writes back; nullptr when the read must fail
  const char* failModel = nullptr;
  const char* failKey = nullptr;
};

void runCases(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.input);
    const Json input = Json::parse(c.input);
    if (c.written) {
      Json out;
      ASSERT_NO_THROW(out = c.read(input));
      const Json expected = Json::parse(c.written);
      EXPECT_TRUE(json_model::jsonDeepEquals(out, expected)) << out.dump() << " vs " << expected.dump();
      // Writing gives every key of the model, nulls included.
      EXPECT_EQ(out.size(), expected.size());
    } else {
      try {
        (void)c.read(input);
        ADD_FAILURE() << "read succeeded";
      } catch (const JsonRecordError& e) {
        EXPECT_EQ(e.className(), c.failModel);
        EXPECT_EQ(e.key(), c.failKey);
      }
    }
  }
}

TEST(DocumentModelsTest, ReadAndWriteBack) {
  const auto pages = roundTrip<Pages>();
  const auto ids = roundTrip<TsidsList>();
  const auto map = roundTrip<TsidsMap>();
  runCases({
      {"pages", pages, R"({"portrait":[true,false],"structure":["fixed","adjustable"]})",
       R"({"portrait":[true,false],"structure":["fixed","adjustable"],"locked":false})"},
      {"pages", pages, R"({"portrait":[],"structure":[],"locked":null})", R"({"portrait":[],"structure":[],"locked":false})"},
      {"pages", pages, R"({"portrait":[true],"structure":[],"locked":true})", R"({"portrait":[true],"structure":[],"locked":true})"},
      {"pages", pages, R"({"portrait":[true],"structure":["Fixed"]})", nullptr, "Pages", "structure"},
      {"pages", pages, R"({"portrait":[true],"structure":[null]})", nullptr, "Pages", "structure"},
      {"pages", pages, R"({"portrait":[1],"structure":[]})", nullptr, "Pages", "portrait"},
      {"pages", pages, R"({"structure":[]})", nullptr, "Pages", "portrait"},
      {"ids", ids, R"({"ids":[]})", R"({"ids":[]})"},
      {"ids", ids, R"({"ids":["5","-12"],"x":1})", R"({"ids":["5","-12"]})"},
      {"ids", ids, R"({"ids":null})", nullptr, "TsidsList", "ids"},
      {"ids", ids, R"({})", nullptr, "TsidsList", "ids"},
      {"ids", ids, R"({"ids":[123]})", nullptr, "TsidsList", "ids"},
      {"map", map, R"({"tablesList":["1","2"],"selectedColumns":{"0":["3"],"1":["4","5"]}})",
       R"({"tablesList":["1","2"],"selectedColumns":{"0":["3"],"1":["4","5"]}})"},
      {"map", map, R"({"tablesList":[],"selectedColumns":{}})", R"({"tablesList":[],"selectedColumns":{}})"},
      {"map", map, R"({"tablesList":[]})", nullptr, "TsidsMap", "selectedColumns"},
      {"map", map, R"({"tablesList":[],"selectedColumns":{"x":[]}})", nullptr, "TsidsMap", "selectedColumns"},
      {"map", map, R"({"tablesList":[7],"selectedColumns":{}})", nullptr, "TsidsMap", "tablesList"},
  });
}

TEST(DocumentModelsTest, TsidsMapPairsTablesWithTheirColumnsPastTenTables) {
  // As stored, the keys run "0", "1", "10", "2", ...; reading must still pair each table with its own columns.
  TsidsMap map;
  for (int i = 0; i < 12; ++i) {
    map.tablesList.push_back(platform::tsid::Tsid(100 + i));
    map.selectedColumns[i] = {platform::tsid::Tsid(1000 + i)};
  }
  Json sorted = Json::object();
  Json selected = Json::object();
  for (const char* k : {"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"}) {
    selected[k] = map.toJson()["selectedColumns"][k];
  }
  sorted["selectedColumns"] = selected;
  sorted["tablesList"] = map.toJson()["tablesList"];
  const TsidsMap back = TsidsMap::fromJson(sorted);
  EXPECT_EQ(back, map);
  EXPECT_EQ(back.selectedColumns.at(10), std::vector<platform::tsid::Tsid>{platform::tsid::Tsid(1010)});
}

TEST(DocumentModelsTest, ElementMetadataKeysAndConversions) {
  const ElementMetadata empty = ElementMetadata::fromJson(Json::object());
  EXPECT_EQ(empty, ElementMetadata{});
  const Json written = empty.toJson();
  ASSERT_EQ(written.size(), 28u);
  for (const auto& [key, value] : written.items()) EXPECT_TRUE(value.is_null()) << key;

  const ElementMetadata m = ElementMetadata::fromJson(Json::parse(R"({
      "multivalueIndex": 2.9, "rowHeight": 30, "headersWidths": {"123": null, "456": 80},
      "rowConfigsByDataViewRowId": [{"$1": "r1", "$2": "{}"}], "cellsConfigs": [[null, "{}"], []],
      "matrixIds": [["1", "2"], []], "metadata": {"cf": [1], "b": {"x": 1}}, "dataViewColumnId": "77"})"));
  EXPECT_EQ(m.multivalueIndex, 2);
  EXPECT_EQ(m.rowHeight, 30.0);
  ASSERT_TRUE(m.headersWidths);
  ASSERT_EQ(m.headersWidths->size(), 1u);
  EXPECT_EQ(m.headersWidths->front().first.toLong(), 456);
  const Json back = m.toJson();
  EXPECT_EQ(back["headersWidths"], Json::parse(R"({"456": 80.0})"));
  EXPECT_EQ(back["cellsConfigs"], Json::parse(R"([[null, "{}"], []])"));
  EXPECT_EQ(back["rowConfigsByDataViewRowId"], Json::parse(R"([{"$1": "r1", "$2": "{}"}])"));
  EXPECT_EQ(back["dataViewColumnId"], "77");
  EXPECT_EQ(ElementMetadata::fromJson(back), m);

  // Metadata objects compare by content, whatever their key order.
  ElementMetadata reordered = m;
  reordered.metadata = JsonObject(Json::parse(R"({"b": {"x": 1}, "cf": [1]})"));
  EXPECT_EQ(reordered, m);
  reordered.metadata = JsonObject(Json::parse(R"({"b": {"x": 1}, "cf": [2]})"));
  EXPECT_NE(reordered, m);

  const auto read = roundTrip<ElementMetadata>();
  runCases({
      {"pageIndex text", read, R"({"pageIndex":"1"})", nullptr, "ElementMetadata", "pageIndex"},
      {"pairs as lists", read, R"({"rowConfigsByDataViewRowId":[["r1","{}"]]})", nullptr, "ElementMetadata",
       "rowConfigsByDataViewRowId"},
      {"numeric id", read, R"({"headerId":5})", nullptr, "ElementMetadata", "headerId"},
      {"matrix of numbers", read, R"({"matrixIds":[[1]]})", nullptr, "ElementMetadata", "matrixIds"},
      {"cell metadata not object", read, R"({"metadataByCellKey":{"k":1}})", nullptr, "ElementMetadata",
       "metadataByCellKey"},
      {"width not a number", read, R"({"headersProportions":{"1":"x"}})", nullptr, "ElementMetadata",
       "headersProportions"},
  });
}

TEST(CalendarModelsTest, ReadAndWriteBack) {
  const auto repetition = roundTrip<EventRepetitionMetadata>();
  const auto location = roundTrip<EventLocationMetadata>();
  runCases({
      {"empty repetition", repetition, R"({})",
       R"({"frequency":"none","daysOfWeek":[],"endDate":null,"numberOfOccurrences":null})"},
      {"truncation", repetition, R"({"frequency":"weekly","daysOfWeek":[1,2.5],"numberOfOccurrences":3.9})",
       R"({"frequency":"weekly","daysOfWeek":[1,2],"endDate":null,"numberOfOccurrences":3})"},
      {"null days", repetition, R"({"daysOfWeek":null,"frequency":"everyWeekday"})",
       R"({"frequency":"everyWeekday","daysOfWeek":[],"endDate":null,"numberOfOccurrences":null})"},
      {"utc end", repetition, R"({"endDate":"2024-03-01T10:20:30.000Z"})",
       R"({"frequency":"none","daysOfWeek":[],"endDate":"2024-03-01T10:20:30.000Z","numberOfOccurrences":null})"},
      {"offset end", repetition, R"({"endDate":"2024-03-01T12:20:30.5+02:00"})",
       R"({"frequency":"none","daysOfWeek":[],"endDate":"2024-03-01T10:20:30.500Z","numberOfOccurrences":null})"},
      {"micro end", repetition, R"({"endDate":"2024-03-01T10:20:30.000004Z"})",
       R"({"frequency":"none","daysOfWeek":[],"endDate":"2024-03-01T10:20:30.000004Z","numberOfOccurrences":null})"},
      {"upper frequency", repetition, R"({"frequency":"WEEKLY"})", nullptr, "EventRepetitionMetadata", "frequency"},
      {"bad date", repetition, R"({"endDate":"yesterday"})", nullptr, "EventRepetitionMetadata", "endDate"},
      {"numeric date", repetition, R"({"endDate":5})", nullptr, "EventRepetitionMetadata", "endDate"},
      {"location", location, R"({"latitude":41,"longitude":-8.6})",
       R"({"latitude":41.0,"longitude":-8.6,"address":null})"},
      {"address number", location, R"({"address":5})", nullptr, "EventLocationMetadata", "address"},
  });
  // A text without a zone reads as local time and is written back without a zone.
  const auto local = EventRepetitionMetadata::fromJson(Json::parse(R"({"endDate":"2024-03-01T10:20:30.250"})"));
  ASSERT_TRUE(local.endDate);
  EXPECT_EQ(local.endDate->zone, core::DateTimeZone::local);
  EXPECT_EQ(local.toJson()["endDate"], "2024-03-01T10:20:30.250");
}

TEST(MatchAnalysisModelsTest, ReadAndWriteBack) {
  const auto cut = roundTrip<VideoCutMetadata>();
  const auto team = roundTrip<VideoCutTeamMetadata>();
  const auto tag = roundTrip<MAVideoCutTagMetadata>();
  const auto teamView = roundTrip<MATeamDataViewMetadata>();
  const auto playerView = roundTrip<MAPlayerDataViewMetadata>();
  const auto intervals = roundTrip<FilledIntervals>();
  const auto sides = roundTrip<MarkingSidesNames>();
  const auto save = roundTrip<PresentationSaveMetadata>();
  const auto savedCut = roundTrip<PresentationSaveVideoCutMetadata>();
  runCases({
      {"no chroma", cut, R"({"chromaKeyConfig":null})", R"({"chromaKeyConfig":null})"},
      {"chroma", cut, R"({"chromaKeyConfig":{"targetColor":4278190335.7,"threshold":1,"smoothness":0.5}})",
       R"({"chromaKeyConfig":{"targetColor":4278190335,"threshold":1.0,"smoothness":0.5}})"},
      {"chroma missing key", cut, R"({"chromaKeyConfig":{"targetColor":1,"threshold":1}})", nullptr,
       "ChromaKeyConfigData", "smoothness"},
      {"chroma not object", cut, R"({"chromaKeyConfig":[1]})", nullptr, "VideoCutMetadata", "chromaKeyConfig"},
      {"team extra key", team,
       R"({"homeTeamName":"a","awayTeamName":"b","homeTeamFormation":"c","awayTeamFormation":"d","x":1})",
       R"({"homeTeamName":"a","awayTeamName":"b","homeTeamFormation":"c","awayTeamFormation":"d"})"},
      {"team missing", team, R"({"homeTeamName":"a","awayTeamName":"b","homeTeamFormation":"c"})", nullptr,
       "VideoCutTeamMetadata", "awayTeamFormation"},
      {"tag real", tag, R"({"positionInHierarchy":3.0})", R"({"positionInHierarchy":3})"},
      {"tag negative real", tag, R"({"positionInHierarchy":-2.9})", R"({"positionInHierarchy":-2})"},
      {"tag text", tag, R"({"positionInHierarchy":"3"})", nullptr, "MAVideoCutTagMetadata", "positionInHierarchy"},
      {"tag missing", tag, R"({})", nullptr, "MAVideoCutTagMetadata", "positionInHierarchy"},
      {"team view", teamView, R"({"teamNameRowId":"r1"})", R"({"teamNameRowId":"r1","teamLogoRowId":null})"},
      {"team view logo only", teamView, R"({"teamLogoRowId":"r2"})", nullptr, "MATeamDataViewMetadata", "teamNameRowId"},
      {"team view number", teamView, R"({"teamNameRowId":5})", nullptr, "MATeamDataViewMetadata", "teamNameRowId"},
      {"player view", playerView, R"({"nameRowId":"a","jerseyNumberRowId":"b"})",
       R"({"nameRowId":"a","jerseyNumberRowId":"b","fieldPositionRowId":null,"photoRowId":null})"},
      {"intervals empty", intervals, R"({"intervals":[]})", R"({"intervals":[]})"},
      {"interval ints", intervals, R"({"intervals":[{"start":0,"end":1}]})", R"({"intervals":[{"start":0.0,"end":1.0}]})"},
      {"interval reversed", intervals, R"({"intervals":[{"start":0.9,"end":0.1}]})", R"({"intervals":[{"start":0.9,"end":0.1}]})"},
      {"intervals missing", intervals, R"({})", nullptr, "FilledIntervals", "intervals"},
      {"interval no end", intervals, R"({"intervals":[{"start":0.2}]})", nullptr, "DoubleInterval", "end"},
      {"sides empty", sides, R"({})", R"({"sideA":"","sideB":""})"},
      {"sides null", sides, R"({"sideA":null,"sideB":null})", R"({"sideA":"","sideB":""})"},
      {"side number", sides, R"({"sideA":5})", nullptr, "MarkingSidesNames", "sideA"},
      {"save duration", save, R"({"duration":1500.7})", R"({"duration":1500})"},
      {"saved cut", savedCut,
       R"({"startDuration":1500.7,"endDuration":3000,"timelineOrder":2.0,"description":"",
           "annotations":[{"id":"9","name":"n","startDuration":1,"endDuration":2,"metadata":{"k":1},"type":"boundingBoxWithId"}]})",
       R"({"startDuration":1500,"endDuration":3000,"timelineOrder":2,"description":"",
           "annotations":[{"id":"9","name":"n","startDuration":1,"endDuration":2,"metadata":{"k":1},"type":"boundingBoxWithId"}],
           "chromaKeyConfig":null})"},
      {"saved cut no description", savedCut, R"({"startDuration":1,"endDuration":2,"timelineOrder":0,"annotations":[]})",
       nullptr, "PresentationSaveVideoCutMetadata", "description"},
      {"annotation stored type", savedCut,
       R"({"startDuration":1,"endDuration":2,"timelineOrder":0,"description":"",
           "annotations":[{"id":"9","name":"n","startDuration":1,"endDuration":2,"metadata":{},"type":"BOUNDING_BOX_WITH_ID"}]})",
       nullptr, "PresentationAnnotation", "type"},
      {"annotation numeric id", savedCut,
       R"({"startDuration":1,"endDuration":2,"timelineOrder":0,"description":"",
           "annotations":[{"id":9,"name":"n","startDuration":1,"endDuration":2,"metadata":{},"type":"arrow"}]})",
       nullptr, "PresentationAnnotation", "id"},
  });
  // A real threshold is written back as a real, and a full-alpha colour as a non-negative integer.
  const Json chroma = ChromaKeyConfigData::fromJson(Json::parse(R"({"targetColor":4278190335,"threshold":1,"smoothness":0})")).toJson();
  EXPECT_TRUE(chroma["threshold"].is_number_float());
  EXPECT_EQ(chroma["targetColor"].get<std::int64_t>(), 4278190335);
}

TEST(MatchAnalysisModelsTest, ColumnMappingPathsAreStrict) {
  const char* element = R"({"columnId":"42","flatColumnPath":{"elements":[{"id":"1","type":"table","name":"T"},
                           {"id":"2","type":"column","name":"C"}]}})";
  const std::string full = std::string(R"({"teamNameColumn":)") + element + R"(,"playerNameColumn":)" + element +
                           R"(,"playerJerseyNumberColumn":)" + element + "}";
  const auto mapping = TeamDataViewColumnMappingMetadata::fromJson(Json::parse(full));
  EXPECT_FALSE(mapping.teamLogoColumn);
  EXPECT_EQ(mapping.playerNameColumn.columnId.toLong(), 42);
  EXPECT_EQ(mapping.playerNameColumn.flatColumnPath.elements.back().type, PathElementType::column);
  const Json written = mapping.toJson();
  EXPECT_TRUE(written["teamLogoColumn"].is_null());
  EXPECT_TRUE(written["playerPhotoColumn"].is_null());
  EXPECT_TRUE(written["playerFieldPositionColumn"].is_null());
  EXPECT_EQ(written["teamNameColumn"]["columnId"], "42");
  EXPECT_EQ(TeamDataViewColumnMappingMetadata::fromJson(written), mapping);

  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = full;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const auto read = roundTrip<TeamDataViewColumnMappingMetadata>();
  const std::string nullJersey = std::string(R"({"teamNameColumn":)") + element + R"(,"playerNameColumn":)" + element +
                                 R"(,"playerJerseyNumberColumn":null})";
  const std::string capital = replaced(R"("type":"column")", R"("type":"Column")");
  const std::string numeric = replaced(R"("columnId":"42")", R"("columnId":42)");
  runCases({
      {"jersey null", read, nullJersey.c_str(), nullptr, "TeamDataViewColumnMappingMetadata", "playerJerseyNumberColumn"},
      {"capital type", read, capital.c_str(), nullptr, "FlatColumnPathElement", "type"},
      {"numeric column id", read, numeric.c_str(), nullptr, "TeamDataViewColumnIdentifier", "columnId"},
  });
}

TEST(OtherModelsTest, ReadAndWriteBack) {
  const auto frame = roundTrip<FrameObjectMetadata>();
  const auto devices = roundTrip<DevicesIds>();
  const auto meta = roundTrip<ScreenMetadata>();
  const auto rect = roundTrip<ScreenContainerRect>();
  const auto config = roundTrip<ArtifactConfiguration>();
  const auto calendarAction = roundTrip<SystemCalendarActionMetadata>();
  runCases({
      {"frame", frame, R"({"isShot":null,"angle":1})", R"({"isShot":null,"angle":1.0})"},
      {"frame empty", frame, R"({})", R"({"isShot":null,"angle":null})"},
      {"frame text shot", frame, R"({"isShot":"true"})", nullptr, "FrameObjectMetadata", "isShot"},
      {"devices", devices, R"({"ids":["a","b"]})", R"({"ids":["a","b"]})"},
      {"devices text", devices, R"({"ids":"a"})", nullptr, "DevicesIds", "ids"},
      {"devices missing", devices, R"({})", nullptr, "DevicesIds", "ids"},
      {"screen meta", meta, R"({"padding":8,"gap":4})",
       R"({"index":null,"selectedPredefinedLayout":null,"padding":8.0,"gap":4.0})"},
      {"screen index", meta, R"({"index":2.7,"padding":0,"gap":0})",
       R"({"index":2,"selectedPredefinedLayout":null,"padding":0.0,"gap":0.0})"},
      {"screen no gap", meta, R"({"padding":0})", nullptr, "ScreenMetadata", "gap"},
      {"rect", rect, R"({"leftPercentage":1,"topPercentage":0})", R"({"leftPercentage":1.0,"topPercentage":0.0})"},
      {"rect text", rect, R"({"leftPercentage":"1","topPercentage":0})", nullptr, "ScreenContainerRect", "leftPercentage"},
      {"artifact config", config, R"({"anything":[1,2]})", R"({})"},
      {"calendar colour", calendarAction, R"({"color":4278190335.7})", R"({"color":4278190335})"},
      {"calendar no colour", calendarAction, R"({})", nullptr, "SystemCalendarActionMetadata", "color"},
      {"calendar null colour", calendarAction, R"({"color":null})", nullptr, "SystemCalendarActionMetadata", "color"},
  });
  EXPECT_EQ(SystemCalendarActionMetadata::fromJson(Json::parse(R"({"color":4278190335})")).color.toArgb(), 0xFF0000FFu);
}

TEST(ExerciseModelsTest, ReadAndWriteBack) {
  const auto object = roundTrip<ObjectMetadata>();
  const auto container = roundTrip<ContainerRepresentation>();
  const char* noValues = R"({"text":null,"color":null,"relativePosH":null,"relativePosV":null,"angle":null,
      "goalType":null,"startPoint":null,"linePositionInPercentage":null,"numberOfObjects":null,"objectType":null,
      "playerHolding":null,"ballId":null,"textSize":null,"offsets":null})";
  runCases({
      {"object empty", object, R"({})", noValues},
      {"object nulls", object, noValues, noValues},
      {"goal", object, R"({"goalType":2.0,"angle":1})",
       R"({"text":null,"color":null,"relativePosH":null,"relativePosV":null,"angle":1.0,"goalType":2,
           "startPoint":null,"linePositionInPercentage":null,"numberOfObjects":null,"objectType":null,
           "playerHolding":null,"ballId":null,"textSize":null,"offsets":null})"},
      {"line", object, R"({"startPoint":"middle","objectType":"vAxisObject","numberOfObjects":3.9,"linePositionInPercentage":1})",
       R"({"text":null,"color":null,"relativePosH":null,"relativePosV":null,"angle":null,"goalType":null,
           "startPoint":"middle","linePositionInPercentage":1.0,"numberOfObjects":3,"objectType":"vAxisObject",
           "playerHolding":null,"ballId":null,"textSize":null,"offsets":null})"},
      {"ball", object, R"({"playerHolding":"77","offsets":[[1,2],[0.5,0.25]]})",
       R"({"text":null,"color":null,"relativePosH":null,"relativePosV":null,"angle":null,"goalType":null,
           "startPoint":null,"linePositionInPercentage":null,"numberOfObjects":null,"objectType":null,
           "playerHolding":"77","ballId":null,"textSize":null,"offsets":[[1.0,2.0],[0.5,0.25]]})"},
      {"start point", object, R"({"startPoint":"top"})", nullptr, "ObjectMetadata", "startPoint"},
      {"object type text", object, R"({"objectType":"V_AXIS_OBJECT"})", nullptr, "ObjectMetadata", "objectType"},
      {"holder number", object, R"({"playerHolding":77})", nullptr, "ObjectMetadata", "playerHolding"},
      {"holder not decimal", object, R"({"ballId":"7x"})", nullptr, "ObjectMetadata", "ballId"},
      {"short size", object, R"({"textSize":[10]})", nullptr, "ObjectMetadata", "textSize"},
      {"angle text", object, R"({"angle":"1"})", nullptr, "ObjectMetadata", "angle"},
      {"container defaults", container, R"({"pos":[0,0,0.5,0.5],"lastpos":[0,0,0.5,0.5],"x":1})",
       R"({"pos":[0.0,0.0,0.5,0.5],"lastpos":[0.0,0.0,0.5,0.5],"passes":[],"shots":[],"movementWithBall":[],
           "movementWithoutBall":[],"backgroundColor":null})"},
      {"container lines", container,
       R"({"pos":[0,0,1,1],"lastpos":[0,0,1,1],"passes":[[[0,0],[1,1]]],"shots":null,"backgroundColor":4278190335})",
       R"({"pos":[0.0,0.0,1.0,1.0],"lastpos":[0.0,0.0,1.0,1.0],"passes":[[[0.0,0.0],[1.0,1.0]]],"shots":[],
           "movementWithBall":[],"movementWithoutBall":[],"backgroundColor":4278190335})"},
      {"container no pos", container, R"({"lastpos":[0,0,1,1]})", nullptr, "ContainerRepresentation", "pos"},
      {"container null lastpos", container, R"({"pos":[0,0,1,1],"lastpos":null})", nullptr, "ContainerRepresentation",
       "lastpos"},
      {"container short rect", container, R"({"pos":[0,0,1],"lastpos":[0,0,1,1]})", nullptr, "ContainerRepresentation",
       "pos"},
      {"container bad point", container, R"({"pos":[0,0,1,1],"lastpos":[0,0,1,1],"shots":[[[1]]]})", nullptr,
       "ContainerRepresentation", "shots"},
  });
  // An enumeration text that names no member says which texts are accepted.
  try {
    (void)ObjectMetadata::fromJson(Json::parse(R"({"startPoint":"top"})"));
    ADD_FAILURE() << "read succeeded";
  } catch (const JsonModelError& e) {
    for (const char* text : {"top", "start", "middle", "end"}) EXPECT_NE(e.cause().find(text), std::string::npos) << text;
  }
  EXPECT_EQ(ObjectMetadata::fromJson(Json::parse("{}")), ObjectMetadata::fromJson(Json::parse(noValues)));
  // Written in the order the keys are listed, which is not the order they are read in.
  EXPECT_EQ(ObjectMetadata{}.toJson().dump(), Json::parse(noValues).dump());
}

TEST(NavigationModelsTest, TextColumnsParseBackAndNameTheFailingKey) {
  NavigationBarConfigurations bar;
  bar.type = NavigationBarType::horizontalTop;
  bar.behavior = NavigationDisplayBehavior::expanded;
  EXPECT_EQ(NavigationBarConfigurationsTypeConverter::text(bar),
            R"({"type":"horizontalTop","behavior":"expanded","backgroundColor":null,"textColor":null,)"
            R"("hoverBackgroundColor":null,"hoverTextColor":null,"navigationBarText":null})");
  EXPECT_EQ(NavigationBarConfigurationsTypeConverter::parse(R"({"type":"horizontalTop","behavior":"expanded"})"), bar);

  // Every control character of a text survives a write and a read.
  std::string text = "bar";
  for (char c = 0; c < 0x20; ++c) text += c;
  text += "\"\\ é";
  bar.navigationBarText = text;
  const std::string stored = NavigationBarConfigurationsTypeConverter::text(bar);
  for (char c : stored) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control character in stored text";
  EXPECT_EQ(NavigationBarConfigurationsTypeConverter::parse(stored), bar);

  Action action;
  EXPECT_EQ(ActionTypeConverter::text(action), R"({"type":null,"artifactId":null,"metadata":null})");
  EXPECT_EQ(ActionTypeConverter::parse("{}"), action);
  action.type = ActionType::template_;
  action.artifactId = platform::tsid::Tsid(-5);
  EXPECT_EQ(ActionTypeConverter::text(action), R"({"type":"template","artifactId":"-5","metadata":null})");
  EXPECT_EQ(NavigationEntryConfigurationsTypeConverter::text({NavigationDisplayBehavior::collapsed}),
            R"({"submenuBehavior":"collapsed"})");

  struct Bad {
    std::function<void()> read;
    const char* model;
    const char* key;
  };
  const std::vector<Bad> bad = {
      {[] { NavigationBarConfigurationsTypeConverter::parse(R"({"type":"verticalLeft"})"); },
       "NavigationBarConfigurations", "behavior"},
      {[] { NavigationBarConfigurationsTypeConverter::parse(R"({"type":"left","behavior":"expanded"})"); },
       "NavigationBarConfigurations", "type"},
      {[] { NavigationBarConfigurationsTypeConverter::parse(R"({"type":"verticalLeft","behavior":"expanded","textColor":1.5})"); },
       "NavigationBarConfigurations", "textColor"},
      {[] { ActionTypeConverter::parse(R"({"artifactId":5})"); }, "Action", "artifactId"},
      {[] { ActionTypeConverter::parse(R"({"type":"document"})"); }, "Action", "type"},
      {[] { NavigationEntryConfigurationsTypeConverter::parse(R"({})"); }, "NavigationEntryConfigurations",
       "submenuBehavior"},
  };
  for (const auto& b : bad) {
    try {
      b.read();
      ADD_FAILURE() << b.model << " " << b.key << " accepted";
    } catch (const JsonRecordError& e) {
      EXPECT_EQ(e.className(), b.model);
      EXPECT_EQ(e.key(), b.key);
    }
  }
  EXPECT_THROW(ActionTypeConverter::parse("[1]"), std::exception);
  EXPECT_THROW(ActionTypeConverter::parse("not json"), std::exception);
}

}  // namespace
}  // namespace veltra::persistence
