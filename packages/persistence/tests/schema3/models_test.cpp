#include <gtest/gtest.h>

#include <unordered_set>

#include "schema3/schema3_fixture.h"
#include "veltra/persistence/models/dynamic_database/dynamic_multiple_option.h"
#include "veltra/persistence/models/flows/formula_filter_metadata_json.h"
#include "veltra/persistence/models/persistence/change_log_operations.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"

namespace veltra::persistence::testing {
namespace {

ChangeLog logWith(Json key, Json changes) {
  return ChangeLog{7,
                   micros(0),
                   core::UpdateKind::update,
                   "flows__formulas",
                   std::nullopt,
                   std::move(key),
                   std::move(changes),
                   std::nullopt,
                   19,
                   std::nullopt};
}

TEST(ChangeLogTest, UtcTextHasMillisecondsAndMicrosecondsOnlyWhenNeeded) {
  // 2024-03-05T14:07:09Z is 1709647629 seconds after the epoch.
  const std::int64_t base = 1'709'647'629LL * 1'000'000;
  EXPECT_EQ(dateTimeToUtcString(micros(base + 120'000)), "2024-03-05T14:07:09.120Z");
  EXPECT_EQ(dateTimeToUtcString(micros(base + 120'456)), "2024-03-05T14:07:09.120456Z");
  EXPECT_EQ(dateTimeToUtcString(micros(-1)), "1969-12-31T23:59:59.999999Z");
  EXPECT_EQ(dateTimeToUtcStringNullable(std::nullopt), std::nullopt);
}

TEST(ChangeLogTest, BackendJsonWritesAllTenKeysWithExactIdentifiers) {
  Json key = Json::object();
  key["id"] = INT64_MAX;
  ChangeLog log{INT64_MAX,
                micros(1'709'647'629'120'000),
                core::UpdateKind::insert,
                "dynamic_database__dynamic_tables",
                Tsid(INT64_MAX),
                key,
                Json::object(),
                std::nullopt,
                19,
                std::nullopt};
  const std::string backendForm =
      "{\"id\":\"9223372036854775807\",\"creationDate\":\"2024-03-05T14:07:09.120Z\",\"kind\":\"INSERT\","
      "\"table\":\"dynamic_database__dynamic_tables\",\"transactionId\":9223372036854775807,"
      "\"primaryKey\":{\"id\":9223372036854775807},\"changes\":{},\"versionHash\":null,\"schemaVersion\":19,"
      "\"squashedAt\":null}";
  EXPECT_EQ(changeLogToJson(log).dump(), backendForm);
  // The row's own JSON is that form too, not one key per field with dates in milliseconds.
  EXPECT_EQ(log.toJson().dump(), backendForm);
  log.transactionId = std::nullopt;
  log.versionHash = "h";
  log.squashedAt = micros(1);
  log.kind = core::UpdateKind::delete_;
  auto j = changeLogToJson(log);
  EXPECT_TRUE(j["transactionId"].is_null());
  EXPECT_EQ(j["versionHash"], "h");
  EXPECT_EQ(j["squashedAt"], "1970-01-01T00:00:00.000001Z");
  EXPECT_EQ(j["kind"], "DELETE");
}

TEST(ChangeLogTest, CleaningDropsUnchangedAndTransientColumnsAndKeepsIntegersExact) {
  auto log = logWith(Json::parse(R"({"id": 9223372036854775807})"), Json::parse(R"({
      "name": {"oldValue": null, "newValue": null},
      "count": {"oldValue": 3, "newValue": 3.0},
      "flag": {"oldValue": true, "newValue": 1},
      "text": {"oldValue": "a", "newValue": "b"},
      "transient": {"oldValue": 0, "newValue": 1},
      "owner_id": {"oldValue": null, "newValue": 9223372036854775807, "extra": 1},
      "settings": {"oldValue": {"a": [1]}, "newValue": {"a": [1]}},
      "tags": {"oldValue": [], "newValue": []}
  })"));
  removeRedundantChanges(log);
  // Equal objects and lists still count as changes.
  EXPECT_TRUE(log.changes.contains("settings"));
  EXPECT_TRUE(log.changes.contains("tags"));
  EXPECT_FALSE(log.changes.contains("name"));
  EXPECT_FALSE(log.changes.contains("count"));
  EXPECT_TRUE(log.changes.contains("flag"));  // a boolean is not the number 1
  removeTransientValues(log);
  EXPECT_FALSE(log.changes.contains("transient"));
  convertIdsToBigInt(log);
  EXPECT_EQ(log.changes["owner_id"].dump(), R"({"oldValue":null,"newValue":9223372036854775807})");
  EXPECT_EQ(log.changes["text"].dump(), R"({"oldValue":"a","newValue":"b"})");
  EXPECT_EQ(log.objectPrimaryKey.dump(), R"({"id":9223372036854775807})");

  // An update that changed only the transient flag has nothing left to send.
  auto onlyTransient = logWith(Json::object(), Json::parse(R"({"transient": {"oldValue": 0, "newValue": 1},
                                                              "id": {"oldValue": 5, "newValue": 5}})"));
  removeRedundantChanges(onlyTransient);
  removeTransientValues(onlyTransient);
  EXPECT_TRUE(onlyTransient.changes.empty());
}

TEST(ChangeLogTest, CopyWithReplacesChangesAndKeepsTheHashWhenNoneIsGiven) {
  auto log = logWith(Json::object(), Json::object());
  log.versionHash = "old";
  auto merged = copyWith(log, Json::parse(R"({"a": {"oldValue": 1, "newValue": 2}})"));
  EXPECT_EQ(merged.versionHash, std::optional<std::string>("old"));
  EXPECT_EQ(merged.changes.size(), 1u);
  EXPECT_EQ(copyWith(log, Json::object(), std::string("new")).versionHash, std::optional<std::string>("new"));
  EXPECT_EQ(merged.id, log.id);
}

TEST(ArtifactCoordinateDtoTest, EqualityLeavesTheCreationDateOut) {
  auto saved = ArtifactCoordinateDto::clock();
  ArtifactCoordinateDto::clock() = [] { return micros(42); };
  ArtifactCoordinateDto fresh(Tsid(5), "flows", "formula", "/");
  ArtifactCoordinateDto::clock() = saved;
  EXPECT_EQ(fresh.id, Tsid(0));
  EXPECT_EQ(fresh.type, core::ArtifactCoordinateType::module);
  EXPECT_EQ(fresh.creationDate, micros(42));

  ArtifactCoordinateDto later(Tsid(5), "flows", "formula", "/", {.creationDate = micros(99)});
  EXPECT_EQ(fresh, later);
  EXPECT_EQ(std::hash<ArtifactCoordinateDto>{}(fresh), std::hash<ArtifactCoordinateDto>{}(later));
  EXPECT_NE(fresh, ArtifactCoordinateDto(Tsid(5), "flows", "formula", "/other"));
  EXPECT_NE(fresh,
            ArtifactCoordinateDto(Tsid(5), "flows", "formula", "/", {.type = core::ArtifactCoordinateType::system}));
  std::unordered_set<ArtifactCoordinateDto> set{fresh, later};
  EXPECT_EQ(set.size(), 1u);

  ArtifactCoordinate row{Tsid(3), micros(1), "/", "dossier", "divider", core::ArtifactCoordinateType::module, Tsid(4)};
  auto dto = ArtifactCoordinateDto::from(row);
  EXPECT_EQ(static_cast<const ArtifactCoordinate&>(dto), row);
}

TEST(DynamicMultipleOptionTest, StatusIsNeverAbsentAndCopiesKeepTheIdentity) {
  DynamicMultipleOptionsData stored{Tsid(1),      "Positions",  Tsid(7),     std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt};
  auto set = DynamicMultipleOption::fromRow(stored);
  EXPECT_EQ(set.status, "ACTIVE");
  EXPECT_EQ(DynamicMultipleOption(Tsid(1), "x", Tsid(7), std::nullopt, std::string("DELETED")).status, "DELETED");

  const std::vector<ManualListingOption> ab{{Tsid(1), 0, "a"}, {Tsid(2), 1, "b"}};
  const std::vector<ManualListingOption> ba{{Tsid(2), 1, "b"}, {Tsid(1), 0, "a"}};
  auto withList =
      set.copyWith("Renamed", core::Wrapped<std::vector<ManualListingOption>>(ab), core::Wrapped<Tsid>(Tsid(9)));
  EXPECT_EQ(withList.name, "Renamed");
  EXPECT_EQ(withList.targetColumnId, std::optional<Tsid>(Tsid(9)));
  EXPECT_EQ(withList.id, set.id);
  EXPECT_EQ(withList.status, set.status);
  auto cleared = withList.copyWith(std::nullopt, std::nullopt, core::Wrapped<Tsid>());
  EXPECT_EQ(cleared.name, "Renamed");
  EXPECT_EQ(cleared.listingOptions, withList.listingOptions);
  EXPECT_FALSE(cleared.targetColumnId.has_value());

  // Options compare in order.
  EXPECT_NE(set.copyWith(std::nullopt, core::Wrapped<std::vector<ManualListingOption>>(ab)),
            set.copyWith(std::nullopt, core::Wrapped<std::vector<ManualListingOption>>(ba)));
  EXPECT_EQ(withList.hash(),
            set.copyWith("Renamed", core::Wrapped<std::vector<ManualListingOption>>(ab), core::Wrapped<Tsid>(Tsid(9)))
                .hash());

  // The partial row writes every column, absent ones as NULL.
  auto columns = cleared.toCompanion().toColumns();
  ASSERT_EQ(columns.size(), 7u);
  EXPECT_EQ(columns[5].first, "target_column_id");
  EXPECT_TRUE(sql::isNull(columns[5].second));
}

TEST(DynamicMultipleOptionTest, LabelsMatchIgnoringCaseAcrossScripts) {
  struct Case {
    const char* label;
    const char* filter;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"xabcx", "ABC", true}, {"XABCX", "abc", true},  {"anything", "", true}, {"Ação", "AÇÃ", true},
      {"ΣΟΦΙΑ", "σοφ", true}, {"Acao", "ação", false}, {"abc", "abcd", false}, {" abc", "abc ", false},
      {"Straße", "STRASSE", true}, {"ΟΔΟΣ", "οδος", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(containsIgnoreCase(ManualListingOption{Tsid(1), 0, c.label}, c.filter), c.matches)
        << c.label << " / " << c.filter;
  }
}

TEST(FormulaFilterMetadataTest, ReadsTheFormulaAndTheOptionalCoordinate) {
  EXPECT_EQ(readFilterFormula(Json("=A1")), "=A1");
  EXPECT_THROW(readFilterFormula(Json(nullptr)), JsonTypeError);
  EXPECT_THROW(readFilterFormula(Json(3)), JsonTypeError);
  EXPECT_EQ(readFilterArtifactCoordinateId(Json(nullptr)), std::nullopt);
  EXPECT_EQ(readFilterArtifactCoordinateId(Json("-12")), std::optional<Tsid>(Tsid(-12)));
  EXPECT_THROW(readFilterArtifactCoordinateId(Json(12)), JsonTypeError);
}

}  // namespace
}  // namespace veltra::persistence::testing
