#include <gtest/gtest.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_data_view_virtual_columns.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_data_views.h>
#include <veltra/persistence/tables/persistence__derived_data_view_virtual_columns.h>
#include <veltra/persistence/tables/persistence__derived_data_views.h>

#include "schema3/schema3_fixture.h"

namespace veltra::persistence::testing {
namespace {

using Op = ConditionalFilterExpressionOperator;

class DataViewsTest : public Schema3Database {
 protected:
  void SetUp() override {
    Schema3Database::SetUp();
    create<DynamicTableDataViewsTable>();
    create<DynamicTableDataViewVirtualColumnsTable>();
    create<DerivedDataViewsTable>();
    create<DerivedDataViewVirtualColumnsTable>();
    coordinate(1, 100);
    coordinate(2, 200, "flows", "formula");
    reference(3, Tsid(1), Tsid(2));
  }
};

TEST_F(DataViewsTest, ViewsAndTheirVirtualColumnsRoundTrip) {
  auto filter = FilterExpression::andOf({FilterExpression::conditional(Tsid(5), Op::like, Json("a%"))});
  CloneMetadata clone{{ColumnMapping{Tsid(1), Tsid(2), "Name", false}}};
  DynamicTableDataView view{Tsid(10),
                            filter,
                            true,
                            TsidsList{{Tsid(3), Tsid(1)}},
                            TsidsList{{}},
                            false,
                            clone,
                            Tsid(1),
                            true,
                            std::string("document_manager"),
                            "View",
                            Tsid(7),
                            std::string("ACTIVE")};
  DynamicTableDataViewsTable().insertRow(*db, view);
  EXPECT_EQ(DynamicTableDataViewsTable().selectAll(*db).at(0), view);

  DerivedDataView derived{Tsid(20),     std::nullopt, false,   TsidsList{{Tsid(9)}},  true, Tsid(1), Tsid(1), false,
                          std::nullopt, "Derived",    Tsid(7), std::string("DELETED")};
  DerivedDataViewsTable().insertRow(*db, derived);
  EXPECT_EQ(DerivedDataViewsTable().selectAll(*db).at(0), derived);

  DynamicTableDataViewVirtualColumn column{
      Tsid(30), Tsid(10), Tsid(4), "Total", ColumnType::decimalNumber, "FormulaVirtualColumnResolver", Tsid(3)};
  DynamicTableDataViewVirtualColumnsTable().insertRow(*db, column);
  EXPECT_EQ(DynamicTableDataViewVirtualColumnsTable().selectAll(*db).at(0), column);
  auto stored = db->runSelect("SELECT column_type FROM dynamic_database__dynamic_table_data_view_virtual_columns");
  EXPECT_EQ(stored.at(0).readString("column_type"), "DECIMAL_NUMBER");

  // Inserted without a creation time, a derived virtual column gets the current one.
  const auto before = core::currentDateTime();
  DerivedDataViewVirtualColumnsTable().insert(
      *db, DerivedDataViewVirtualColumnsCompanion::insert(Tsid(20), Tsid(4), "Sum", ColumnType::dynamic,
                                                          "FormulaVirtualColumnResolver"));
  auto derivedColumn = DerivedDataViewVirtualColumnsTable().selectAll(*db).at(0);
  EXPECT_GE(derivedColumn.createdAt, before - std::chrono::seconds(1));
  EXPECT_FALSE(derivedColumn.artifactReferenceId.has_value());
}

TEST_F(DataViewsTest, DefaultsDigestsAndWhatGoesWithAView) {
  DynamicTableDataViewsTable().insert(
      *db, DynamicTableDataViewsCompanion::insert(false, TsidsList{{Tsid(2), Tsid(1)}}, TsidsList{{}}, false, Tsid(1),
                                                  false, "V", Tsid(7)));
  auto raw = db->runSelect(
      "SELECT status, filter_expression IS NULL AS nofilter, clone_metadata IS NULL AS noclone, "
      "is_exported_by_module IS NULL AS nomodule, json(columns) AS cols "
      "FROM dynamic_database__dynamic_table_data_views")[0];
  EXPECT_EQ(raw.readString("status"), "ACTIVE");
  EXPECT_TRUE(raw.readBool("nofilter") && raw.readBool("noclone") && raw.readBool("nomodule"));
  Json cols = Json::parse(raw.readString("cols"));
  EXPECT_EQ(cols["value"].dump(), R"({"ids":["2","1"]})");
  EXPECT_EQ(cols["digest"], HashUtils::calculateJsonDigest(cols["value"]));

  // A columns blob holding the bare value, without the wrapper, still reads.
  db->runUpdate("UPDATE dynamic_database__dynamic_table_data_views SET columns = jsonb('{\"ids\":[\"5\"]}')", {});
  EXPECT_EQ(DynamicTableDataViewsTable().selectAll(*db).at(0).columns, (TsidsList{{Tsid(5)}}));

  auto id = DynamicTableDataViewsTable().selectAll(*db).at(0).id;
  DynamicTableDataViewVirtualColumnsTable().insertRow(
      *db, {Tsid(30), id, Tsid(4), "A", ColumnType::dynamic, "FormulaVirtualColumnResolver", Tsid(3)});
  DynamicTableDataViewVirtualColumnsTable().insertRow(
      *db, {Tsid(31), id, Tsid(4), "B", ColumnType::dynamic, "FormulaVirtualColumnResolver", std::nullopt});

  // Losing its artifact reference leaves the column in place without one.
  db->runDelete("DELETE FROM references_manager__artifact_references WHERE id = 3", {});
  EXPECT_FALSE(DynamicTableDataViewVirtualColumnsTable().selectAll(*db).at(0).artifactReferenceId.has_value());
  // Soft deletion keeps the columns; deleting the row takes them along.
  db->runUpdate("UPDATE dynamic_database__dynamic_table_data_views SET status = 'DELETED'", {});
  EXPECT_EQ(count("dynamic_database__dynamic_table_data_view_virtual_columns"), 2);
  db->runDelete("DELETE FROM dynamic_database__dynamic_table_data_views", {});
  EXPECT_EQ(count("dynamic_database__dynamic_table_data_view_virtual_columns"), 0);

  EXPECT_NE(refusal([&] {
              db->runUpdate(
                  "INSERT INTO persistence__derived_data_views (id, filter_by_created_by_artifact_coordinate_id, "
                  "columns, read_only, created_by_artifact_coordinate_id, "
                  "base_data_view_artifact_coordinate_id, is_exported, name, owner_id) "
                  "VALUES (1, 0, x'', 2, 1, 1, 0, 'D', 7)",
                  {});
            }).find("CHECK"),
            std::string::npos);
}

}  // namespace
}  // namespace veltra::persistence::testing
