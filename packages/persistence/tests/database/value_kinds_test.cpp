// Each value kind of the generated tables in the storage form its column is given: identifiers as integers,
// converted date-times as microseconds, date-times without a converter as whole seconds rounded down, enums by
// their stored names, booleans as 0/1, JSON columns as digested JSONB, durations as milliseconds.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "veltra/persistence/tables/assets_manager__assets.h"
#include "veltra/persistence/tables/match_analysis__presentation_saves.h"
#include "veltra/persistence/tables/match_analysis__project_fields.h"
#include "veltra/persistence/tables/match_analysis__video_cuts.h"
#include "veltra/persistence/tables/schema.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

namespace veltra::persistence {
namespace {

namespace sql = platform::sql;
using core::DateTime;

DateTime atMicros(std::int64_t us) { return DateTime(std::chrono::microseconds(us)); }

struct ValueKinds : ::testing::Test {
  std::shared_ptr<sql::Connection> c = sql::Connection::openInMemory();
  std::shared_ptr<sql::QueryExecutor> e = sql::connectionExecutor(c);
  GeneratedTables tables;

  ValueKinds() {
    for (const auto& d : generatedSchemaEntities()) e->runCustom(d.make()->createStatement());
  }
  sql::SqlValue stored(const std::string& table, const std::string& expression) {
    return e->runSelect("SELECT " + expression + " AS v FROM " + table).at(0)[0];
  }
  PresentationSave save(DateTime created) {
    return PresentationSave{.id = Tsid(9007199254740993),
                            .name = "save",
                            .maProjectId = Tsid(2),
                            .projectArtifactReferenceId = std::nullopt,
                            .type = PresentationSaveType::aggregated,
                            .containsDescription = true,
                            .status = "ACTIVE",
                            .ownerId = Tsid(3),
                            .metadata = PresentationSaveMetadata{std::chrono::milliseconds(1500)},
                            .creationDate = created};
  }
};

TEST_F(ValueKinds, DateTimesWithoutAConverterKeepWholeSecondsRoundedDown) {
  struct Case {
    const char* name;
    std::int64_t micros;
    std::int64_t seconds;
  };
  for (const auto& k : std::vector<Case>{{"whole", 1'700'000'000'000'000, 1'700'000'000},
                                         {"fraction dropped", 1'700'000'000'999'999, 1'700'000'000},
                                         {"before the epoch", -1'500'000, -2},
                                         {"the epoch", 0, 0}}) {
    SCOPED_TRACE(k.name);
    e->runCustom("DELETE FROM match_analysis__presentation_saves");
    tables.presentationSaves()->insertRow(*e, save(atMicros(k.micros)));
    EXPECT_EQ(stored("match_analysis__presentation_saves", "creation_date"), sql::SqlValue(k.seconds));
    auto read = tables.presentationSaves()->selectAll(*e).at(0);
    EXPECT_EQ(read.creationDate, DateTime(std::chrono::seconds(k.seconds))) << "read back as whole seconds";
  }
}

TEST_F(ValueKinds, EveryKindIsStoredInItsColumnsForm) {
  tables.presentationSaves()->insertRow(*e, save(atMicros(0)));
  auto asset = Asset{.id = Tsid(5),
                     .name = "clip",
                     .ownerId = Tsid(3),
                     .contentHash = "h",
                     .importationDate = atMicros(1'700'000'000'123'456),
                     .fileSize = 4'000'000'000,
                     .duration = std::nullopt,
                     .type = AssetType::video,
                     .encoding = "h264",
                     .path = "/p",
                     .uploadedToCloud = false,
                     .thumbnailPath = "/t",
                     .status = "ACTIVE",
                     .deviceIds = DevicesIds{},
                     .lastImportationDate = atMicros(-1)};
  tables.assets()->insertRow(*e, asset);
  auto field = tables.projectFields()->map(sql::Row(
      std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"id", "name", "ma_project_id", "depth", "width"}),
      {std::int64_t(1), std::string("pitch"), std::int64_t(2), 105.5, 68.25}));
  tables.projectFields()->insertRow(*e, field);
  auto cut = VideoCutsCompanion::insert("cut", std::chrono::milliseconds(2500), std::chrono::microseconds(3'000'999),
                                        Tsid(1), atMicros(7), Tsid(2), VideoCutTeamMetadata{}, "");
  cut.id = Tsid(4);
  tables.videoCuts()->insert(*e, cut);

  struct Case {
    const char* kind;
    const char* table;
    const char* expression;
    sql::SqlValue expected;
  };
  std::vector<Case> cases{
      {"identifier", "match_analysis__presentation_saves", "id", std::int64_t{9007199254740993}},
      {"text", "match_analysis__presentation_saves", "name", std::string("save")},
      {"enum by its stored name", "match_analysis__presentation_saves", "type", std::string("AGGREGATED")},
      {"boolean", "match_analysis__presentation_saves", "contains_description", std::int64_t{1}},
      {"boolean false", "assets_manager__assets", "uploaded_to_cloud", std::int64_t{0}},
      {"JSON as JSONB", "match_analysis__presentation_saves", "typeof(metadata)", std::string("blob")},
      {"JSON wrapped with its digest", "match_analysis__presentation_saves",
       "json_type(metadata, '$.digest') || ',' || json_extract(metadata, '$.value.duration')", std::string("text,1500")},
      {"converted date-time in microseconds", "assets_manager__assets", "importation_date",
       std::int64_t{1'700'000'000'123'456}},
      {"converted date-time before the epoch", "assets_manager__assets", "last_importation_date", std::int64_t{-1}},
      {"integer", "assets_manager__assets", "file_size", std::int64_t{4'000'000'000}},
      {"real", "match_analysis__project_fields", "width", 68.25},
      {"duration in milliseconds", "match_analysis__video_cuts", "start_duration", std::int64_t{2500}},
      {"duration truncated to milliseconds", "match_analysis__video_cuts", "end_duration", std::int64_t{3000}},
      {"null", "assets_manager__assets", "duration", std::monostate{}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    EXPECT_EQ(stored(k.table, k.expression), k.expected);
  }
}

}  // namespace
}  // namespace veltra::persistence
