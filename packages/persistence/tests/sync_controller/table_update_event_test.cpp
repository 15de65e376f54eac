#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "veltra/persistence/sync_controller/table_update_event.h"

using namespace veltra::persistence;

namespace {

TEST(SchemaEntityTest, TableNamesMapToEntities) {
  struct Case {
    const char* table;
    SchemaEntity entity;
  };
  for (auto c : std::vector<Case>{
           {"dynamic_database__dynamic_tables", SchemaEntity::dynamicTables},
           {"dynamic_database__dynamic_7421", SchemaEntity::dynamicTableGenerated},
           {"persistence__derived_data_views", SchemaEntity::dataViews},
           {"dynamic_database__schema_data_views", SchemaEntity::dataViews},
           {"document_manager__free_doc_data_sources", SchemaEntity::documentManagerDocDataSources},
           {"flows__formula_references", SchemaEntity::flowsFormulaReferences},
           {"screens__elements", SchemaEntity::screensElements},
           {"navigation_bar__navigation_entries", SchemaEntity::navigationBarNavigationEntries},
       }) {
    EXPECT_EQ(schemaEntityFromString(c.table), c.entity) << c.table;
  }
  // The listed tables, the screens' three and the navigation bars' two.
  EXPECT_EQ(tablesByTableName().size(), 84u);
  for (const char* unknown : {"persistence__change_logs", "last_user_sync_events", "dynamic_database__dynamic_x",
                              "dynamic_database__dynamic_12_new", "x_dynamic_database__dynamic_12",
                              "dynamic_database__dynamic_"}) {
    try {
      schemaEntityFromString(unknown);
      ADD_FAILURE() << unknown;
    } catch (const SchemaEntityError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("SchemaEntity::Unknown table name: ") + unknown);
    }
  }
  EXPECT_EQ(toString(SchemaEntity::maVideoCuts), "SchemaEntity.maVideoCuts");
  EXPECT_EQ(schemaEntityFromName("lastUserSyncEvents"), SchemaEntity::lastUserSyncEvents);
}

TEST(TableUpdateEventDataTest, JsonRoundTripKeepsOrderAndLongIdentifiers) {
  auto data = TableUpdateEventData::forTable("match_analysis__video_cuts", TableUpdateAction::delete_,
                                             {{"id", Tsid(9223372036854775807LL)}}, std::vector<Tsid>{Tsid(-5)});
  EXPECT_EQ(data.moduleName, "match_analysis");
  auto json = data.toJson();
  EXPECT_EQ(json.dump(),
            R"({"tableName":"match_analysis__video_cuts","moduleName":"match_analysis","schemaEntity":"maVideoCuts",)"
            R"("action":"delete","primaryKey":{"id":"9223372036854775807"},"artifactCoordinateIds":["-5"]})");
  EXPECT_EQ(TableUpdateEventData::fromJson(nlohmann::json::parse(json.dump())), data);

  auto bare = TableUpdateEventData::forTable("tags__tags", TableUpdateAction::insert, {{"id", Tsid(1)}});
  EXPECT_TRUE(bare.toJson().at("artifactCoordinateIds").is_null());
  EXPECT_FALSE(TableUpdateEventData::fromJson(nlohmann::json::parse(bare.toJson().dump())).artifactCoordinateIds);
  EXPECT_EQ(bare.toString(),
            "{tableName: tags__tags, moduleName: tags, schemaEntity: tags, action: insert, primaryKey: {id: 1}, "
            "artifactCoordinateIds: null}");
  // Keys in their order, several ids, none at all.
  auto many = TableUpdateEventData::forTable("match_analysis__video_cuts", TableUpdateAction::update,
                                             {{"b", Tsid(-2)}, {"a", Tsid(9223372036854775807LL)}},
                                             std::vector<Tsid>{Tsid(7), Tsid(-8)});
  EXPECT_EQ(many.toString(),
            "{tableName: match_analysis__video_cuts, moduleName: match_analysis, schemaEntity: maVideoCuts, "
            "action: update, primaryKey: {a: 9223372036854775807, b: -2}, artifactCoordinateIds: [7, -8]}");
  auto empty = TableUpdateEventData::forTable("tags__tags", TableUpdateAction::delete_, {}, std::vector<Tsid>{});
  EXPECT_EQ(empty.toString(),
            "{tableName: tags__tags, moduleName: tags, schemaEntity: tags, action: delete, primaryKey: {}, "
            "artifactCoordinateIds: []}");
}

TEST(TableUpdateEventDataTest, StrictReaderNamesClassAndKey) {
  auto good = TableUpdateEventData::forTable("tags__tags", TableUpdateAction::update, {{"id", Tsid(1)}}).toJson();
  struct Case {
    const char* key;
    nlohmann::json value;
  };
  for (auto& c : std::vector<Case>{{"primaryKey", {{"id", 1}}},
                                   {"action", "upsert"},
                                   {"schemaEntity", "nope"},
                                   {"tableName", 3},
                                   {"artifactCoordinateIds", {1}}}) {
    nlohmann::json bad = nlohmann::json::parse(good.dump());
    bad[c.key] = c.value;
    try {
      TableUpdateEventData::fromJson(bad);
      ADD_FAILURE() << c.key;
    } catch (const TableUpdateEventDataError& e) {
      std::string what = e.what();
      EXPECT_NE(what.find("TableUpdateEventData"), std::string::npos);
      EXPECT_NE(what.find(c.key), std::string::npos) << what;
    }
  }
}

TEST(TableUpdateEventTest, RelaysFromHostOnlyWithData) {
  EXPECT_FALSE(TableUpdateEvent().shouldRelayFromHost());
  EXPECT_TRUE(TableUpdateEvent(TableUpdateEventData::forTable("tags__tags", TableUpdateAction::insert, {}))
                  .shouldRelayFromHost());
}

}  // namespace
