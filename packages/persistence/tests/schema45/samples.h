#pragma once
// Sample values of the structured column types, for the round trips of the schema tests.

#include <chrono>
#include <map>
#include <string>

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
#include "veltra/persistence/models/json_object.h"
#include "veltra/persistence/models/match_analysis/data_view_metadata.h"
#include "veltra/persistence/models/match_analysis/ma_video_cut_tag_metadata.h"
#include "veltra/persistence/models/match_analysis/marking_models.h"
#include "veltra/persistence/models/match_analysis/presentation_save_metadata.h"
#include "veltra/persistence/models/match_analysis/team_data_view_column_mapping_metadata.h"
#include "veltra/persistence/models/match_analysis/video_cut_metadata.h"
#include "veltra/persistence/models/navigation_bar/navigation_models.h"
#include "veltra/persistence/models/screens/screen_models.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/platform/sql/value.h"

namespace veltra::persistence::samples {

using Overrides = std::map<std::string, platform::sql::SqlValue>;
using platform::tsid::Tsid;

inline platform::sql::SqlValue txt(std::string text) { return text; }
// The stored form of a JSON column: the digested wrapper as JSONB.
inline platform::sql::SqlValue blob(const Json& json) { return DigestedJsonb::toSqlJson(json); }
template <typename M>
platform::sql::SqlValue model(const M& value) {
  return blob(Json(value.toJson()));
}

inline JsonObject object() { return JsonObject(Json::parse(R"({"z": [1, 2.5, {"b": null, "a": "x"}], "a": true})")); }
inline TsidsList ids() { return TsidsList{{Tsid(5), Tsid(-12), Tsid(9'000'000'000'000'000'000)}}; }
inline Pages pages() { return Pages{{true, false}, {StructureValue::adjustable, StructureValue::fixed}, true}; }

inline TsidsMap tsidsMap() {
  TsidsMap m;
  m.tablesList = {Tsid(1), Tsid(2)};
  m.selectedColumns = {{0, {Tsid(3)}}, {1, {Tsid(4), Tsid(5)}}};
  return m;
}

inline ElementMetadata elementMetadata() {
  ElementMetadata m(JsonObject(Json::parse(R"({"cf": [{"rule": 1}]})")));
  m.dataViewColumnId = Tsid(77);
  m.multivalueIndex = 2;
  m.header = false;
  m.matrixIds = std::vector<std::vector<Tsid>>{{Tsid(1), Tsid(2)}, {}};
  m.rowsConfigs = std::vector<std::optional<std::string>>{std::nullopt, "{}"};
  m.rowConfigsByDataViewRowId = std::vector<std::pair<std::string, std::string>>{{"r1", "{}"}};
  m.headersWidths = ElementMetadata::IdWidths{{Tsid(456), 80.5}};
  m.rowHeight = 30;
  return m;
}

inline EventRepetitionMetadata repetition() {
  EventRepetitionMetadata r;
  r.frequency = RepetitionFrequency::everyWeekday;
  r.daysOfWeek = {1, 3};
  r.endDate = ZonedDateTime{core::DateTime(std::chrono::microseconds(1'700'000'000'123'456)), core::DateTimeZone::utc};
  r.numberOfOccurrences = 4;
  return r;
}

inline EventLocationMetadata location() { return EventLocationMetadata{41.15, -8.61, std::string("Porto")}; }

inline VideoCutMetadata cutMetadata() {
  return VideoCutMetadata{ChromaKeyConfigData{Color::fromArgb(0xFF00FF00), 0.25, 0.75}};
}

inline TeamDataViewColumnIdentifier columnIdentifier(std::int64_t column) {
  return TeamDataViewColumnIdentifier{
      Tsid(column), FlatColumnPath{{{Tsid(1), PathElementType::table, "Players"},
                                    {Tsid(2), PathElementType::relation, "team"},
                                    {Tsid(column), PathElementType::column, "Name"}}}};
}

inline TeamDataViewColumnMappingMetadata columnMapping() {
  return TeamDataViewColumnMappingMetadata{columnIdentifier(10), std::nullopt, columnIdentifier(11),
                                           columnIdentifier(12), std::nullopt, columnIdentifier(13)};
}

inline PresentationSaveVideoCutMetadata savedCut() {
  PresentationSaveVideoCutMetadata m;
  m.startDuration = std::chrono::milliseconds(1500);
  m.endDuration = std::chrono::milliseconds(4000);
  m.timelineOrder = 2;
  m.description = "counter";
  PresentationAnnotation a;
  a.id = Tsid(9);
  a.name = "arrow";
  a.startDuration = std::chrono::milliseconds(1);
  a.endDuration = std::chrono::milliseconds(2);
  a.metadata = JsonObject(Json::parse(R"({"k": [1]})"));
  a.type = AnnotationType::freeHand;
  m.annotations = {a};
  m.chromaKeyConfig = ChromaKeyConfigData{Color::fromArgb(0x80112233), 1, 0};
  return m;
}

inline ContainerRepresentation representation() {
  ContainerRepresentation r;
  r.pos = Rect{0, 0, 0.5, 0.5};
  r.lastpos = Rect{0.1, 0.1, 0.6, 0.6};
  r.passes = {{Offset{0.1, 0.2}, Offset{0.3, 0.4}}};
  r.backgroundColor = Color::fromArgb(0x7F000000);
  return r;
}

inline ObjectMetadata objectMetadata() {
  ObjectMetadata m;
  m.text = "note";
  m.color = Color::fromArgb(0xFFFFFFFF);
  m.angle = 1.5;
  m.goalType = 2;
  m.startPoint = LinePosition::middle;
  m.objectType = ObjectType::cone;
  m.playerHolding = Tsid(8);
  m.textSize = Size{20, 10};
  m.offsets = std::vector<Offset>{Offset{0.5, 0.25}};
  return m;
}

inline NavigationBarConfigurations barConfigurations() {
  NavigationBarConfigurations c;
  c.type = NavigationBarType::horizontalBottom;
  c.behavior = NavigationDisplayBehavior::expanded;
  c.textColor = Color::fromArgb(0xFF123456);
  c.navigationBarText = "Club\tApp";
  return c;
}

}  // namespace veltra::persistence::samples
