// Value equality of table elements: which fields count, maps compared deeply in any order, lists in order,
// absent unlike empty, and equal elements hash alike.

#include <gtest/gtest.h>

#include <functional>

#include "veltra/persistence/data_sources/table_element.h"

namespace veltra::persistence::data_sources {
namespace {

using Json = nlohmann::ordered_json;

TableElement sample() {
  TableElement e;
  e.id = Tsid(1);
  e.rows = {{Json{{"h", 20}}}, {Json{{"h", 30}}}};
  e.columns = {Json{{"id", "1"}}, Json{{"id", "2"}}};
  e.cellMap = Json{{"a", Json{{"x", 1}, {"y", Json::array({1, 2})}}}, {"b", 2}};
  e.headersWidths = Json{{"1", 120.0}};
  e.selectedRowIndex = 0;
  return e;
}

class DerivedElement : public TableElement {};

TEST(TableElementEqualityTest, ComparedFieldsDecideAndEqualElementsHashAlike) {
  struct Case {
    const char* name;
    std::function<void(TableElement&)> change;
    bool equal;
  };
  for (const auto& c : std::vector<Case>{
           {"read-only reason", [](TableElement& e) { e.readOnlyReason = "locked"; }, true},
           {"source table", [](TableElement& e) { e.sourceTableId = Tsid(9); e.sourceTableName = "T"; }, true},
           {"relation details", [](TableElement& e) { e.relationIndicatorColorIndex = 3; e.relationGroupId = Tsid(4); }, true},
           {"cell map in another order",
            [](TableElement& e) { e.cellMap = Json{{"b", 2}, {"a", Json{{"y", Json::array({1, 2})}, {"x", 1}}}}; }, true},
           {"list inside the cell map reordered",
            [](TableElement& e) { e.cellMap = Json{{"a", Json{{"x", 1}, {"y", Json::array({2, 1})}}}, {"b", 2}}; }, false},
           {"rows reordered", [](TableElement& e) { std::swap(e.rows[0], e.rows[1]); }, false},
           {"columns reordered", [](TableElement& e) { std::swap(e.columns[0], e.columns[1]); }, false},
           {"column mapping empty instead of absent", [](TableElement& e) { e.dmColumnIdByDataViewColumnId = Json::object(); }, false},
           {"selected row absent instead of 0", [](TableElement& e) { e.selectedRowIndex.reset(); }, false},
           {"header width", [](TableElement& e) { e.headersWidths = Json{{"1", 121.0}}; }, false},
           {"page", [](TableElement& e) { e.pageIndex = 1; }, false},
           {"rect", [](TableElement& e) { e.rect.right = 5; }, false},
           {"listing", [](TableElement& e) { e.listing = TableListing::manual; }, false},
           {"metadata present", [](TableElement& e) { e.metadata = Json::object(); }, false},
       }) {
    TableElement a = sample(), b = sample();
    c.change(b);
    EXPECT_EQ(a == b, c.equal) << c.name;
    EXPECT_EQ(b == a, c.equal) << c.name << " (symmetric)";
    if (c.equal) {
      EXPECT_EQ(a.hashCode(), b.hashCode()) << c.name;
    }
  }
  DerivedElement derived;
  static_cast<TableElement&>(derived) = sample();
  EXPECT_FALSE(sample() == derived);
  EXPECT_FALSE(derived == sample());
  EXPECT_FALSE(sample().equals(nullptr));
}

}  // namespace
}  // namespace veltra::persistence::data_sources
