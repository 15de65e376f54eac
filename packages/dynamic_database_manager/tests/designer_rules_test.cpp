// The rules of a table's details without a display: which names a table, a column and a relation may take, what
// a column's name field keeps of typed text, what the number selector's text stands for, and the order of the
// rows.

#include <gtest/gtest.h>

#include "veltra/dynamic_database_manager/designer/designer_rules.h"

namespace veltra::dynamic_database_manager {
namespace {

using persistence::ColumnStatus;
using persistence::RelationType;

DynamicTable table(std::int64_t id, std::string name) {
  DynamicTable t;
  t.id = Tsid(id);
  t.name = std::move(name);
  t.status = std::string("ACTIVE");
  return t;
}
DynamicColumnProperty column(std::int64_t id, std::int64_t tableId, std::string name, int createdAt,
                             bool system = false) {
  return DynamicColumnProperty(ColumnStatus::active, DynamicColumnType::text,
                               core::DateTime{} + std::chrono::seconds(createdAt), Tsid(id), true, false,
                               std::move(name), system, Tsid(tableId), Tsid(id + 500));
}
DynamicRelationProperty relation(std::int64_t id, std::int64_t source, std::string sourceName, std::int64_t target,
                                 std::string targetName, int createdAt) {
  persistence::DynamicRelation row;
  row.id = Tsid(id);
  row.sourcePropertyId = Tsid(id + 1);
  row.targetPropertyId = Tsid(id + 2);
  row.relationType = RelationType::oneToMany;
  row.creationDate = core::DateTime{} + std::chrono::seconds(createdAt);
  return DynamicRelationProperty(row, std::move(sourceName), Tsid(source), std::move(targetName), Tsid(target), true,
                                 ColumnStatus::active);
}

// Clubs (1) with its key column, Founded (made at 30) and Venue (made at 10); Players (2); a relation Squad/Club
// between them made at 20, and one from Clubs to a table that is gone (3), made at 40.
DDMBlocModel clubs() {
  return DDMBlocModel::init({table(1, "Clubs"), table(2, "Players"), table(3, "Gone")}, {},
                            {table(1, "Clubs"), table(2, "Players")},
                            {column(10, 1, "id", 0, true), column(11, 1, "Founded", 30), column(12, 1, "Venue", 10),
                             column(20, 2, "id", 0, true), column(21, 2, "Number", 5)},
                            {}, {}, {},
                            {relation(100, 1, "Squad", 2, "Club", 20), relation(101, 1, "Former", 3, "Old", 40)}, {})
      .selectTable(Tsid(1));
}

TEST(DesignerRules, TableNamesAreRefusedWhenEmptyOrTakenByAnotherTable) {
  const auto model = clubs();
  struct Case {
    std::string text;
    std::optional<std::string> answer;
  };
  const std::vector<Case> cases = {
      {"", "short"},
      {"   ", "short"},
      {"Players", "taken"},
      {"  Players ", "taken"},
      {"players", std::nullopt},  // letter case counts
      {"Clubs", std::nullopt},    // its own name
      {" Clubs ", std::nullopt},
      {"Gone", std::nullopt},  // a deleted table's name is free
      {"Teams", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(validateTableName(model, c.text, "short", "taken"), c.answer);
  }
}

TEST(DesignerRules, ARowsNameIsTakenByTheOtherColumnsAndRelationsOfItsTable) {
  const auto model = clubs();
  struct Case {
    std::optional<Tsid> own;
    std::string text;
    bool taken;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "Venue", true},     // the new row excludes nothing
      {std::nullopt, "venue", false},    // letter case counts
      {Tsid(12), "Venue", false},        // its own name
      {Tsid(11), "Venue", true},         // another column's
      {std::nullopt, "Squad", true},     // the table's side of a relation
      {std::nullopt, "Club", false},     // the other table's side
      {Tsid(100), "Squad", false},       // the relation's own name
      {Tsid(100), "Former", true},       // another relation's
      {std::nullopt, "Number", false},   // a column of another table
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(validateEntityName(model, c.own, c.text, "taken").has_value(), c.taken);
  }
  EXPECT_FALSE(validateEntityName(model.selectTable(std::nullopt), std::nullopt, "Venue", "taken"))
      << "nothing to check without a table";
}

TEST(DesignerRules, AColumnNameBeginsWithALetterOrUnderscoreAndHoldsAtMost30Characters) {
  struct Case {
    std::string typed;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"Goals", "Goals"},
      {"_id", "_id"},
      {"zone", "zone"},
      {"Zone", "Zone"},
      {"", ""},
      {"1abc", ""},
      {"@x", ""},  // the characters next to the letters' ranges and to the underscore
      {"[x", ""},
      {"`x", ""},
      {"{x", ""},
      {"a\nb", "a\nb"},
      {" Goals", ""},
      {"\"quoted\"", ""},
      {";drop", ""},
      {"--x", ""},
      {"\xc3\x89pocas", ""},  // a letter, but not an ASCII one
      {"Goals; \"x\" -- y", "Goals; \"x\" -- y"},  // only the first character is checked: the store quotes names
      {"S\xc3\xa9rie", "S\xc3\xa9rie"},
      {std::string(31, 'a'), std::string(30, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(columnNameInput(c.typed), c.kept);
  }
  // Thirty accented letters are thirty characters, however many bytes.
  std::string accented = "a";
  for (int i = 0; i < 40; ++i) accented += "\xc3\xa9";
  const auto kept = columnNameInput(accented);
  EXPECT_EQ(kept, "a" + [] {
    std::string s;
    for (int i = 0; i < 29; ++i) s += "\xc3\xa9";
    return s;
  }());
}

TEST(DesignerRules, TheNumberSelectorReadsInfinityAndZeroAsNoLimit) {
  struct Case {
    std::string text;
    std::int64_t lower, upper;
    std::optional<std::int64_t> value;
  };
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const std::vector<Case> cases = {
      {kInfinityString, 0, kMax, 0},
      {"0", 0, kMax, 0},
      {"7", 0, kMax, 7},
      {" 12 ", 0, kMax, 12},
      {"1000000000", 0, kMax, 1000000000},
      {"", 0, kMax, std::nullopt},
      {"-1", 0, kMax, std::nullopt},
      {"1.5", 0, kMax, std::nullopt},
      {"12a", 0, kMax, std::nullopt},
      {"99999999999999999999", 0, kMax, std::nullopt},
      {"5", 1, 4, std::nullopt},
      {kInfinityString, 1, 4, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(numberSelectorValue(c.text, c.lower, c.upper), c.value);
  }
  EXPECT_EQ(numberSelectorText(0), kInfinityString);
  EXPECT_EQ(numberSelectorText(3), "3");
}

TEST(DesignerRules, RowsFollowTheirCreationDatesAndTheNewRowComesLast) {
  const auto model = clubs();
  std::vector<std::pair<Tsid, EntityType>> order;
  for (const auto& e : columnsListEntries(model)) order.emplace_back(e.id, e.type);
  const std::vector<std::pair<Tsid, EntityType>> expected = {
      {Tsid(12), EntityType::column},   {Tsid(100), EntityType::relation}, {Tsid(11), EntityType::column},
      {Tsid(101), EntityType::relation}, {FakeEntity::fakeId, EntityType::none}};
  EXPECT_EQ(order, expected) << "system columns are left out";
  EXPECT_TRUE(columnsListEntries(model.selectTable(std::nullopt)).empty());

  EXPECT_FALSE(relationTableMissing(model, model.relationsFromLoadedTable()->at(Tsid(100))));
  EXPECT_TRUE(relationTableMissing(model, model.relationsFromLoadedTable()->at(Tsid(101))))
      << "its other table is deleted";
  const auto self = relation(102, 1, "Parent", 1, "Child", 50);
  EXPECT_FALSE(relationTableMissing(model, self)) << "a relation of a table with itself";
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
