// A data-bound cell made under a table's look over live cells of a real encrypted file: its configs are those of
// the look laid over a new table cell (its text kept) with the value's text put in, whatever the text holds.
#include <gtest/gtest.h>

#include <set>

#include "data_view_fixture.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/utils/cell_values.h"

namespace veltra::document_manager {
namespace {

namespace lookFixture = dynamic_database_manager::test_support;

class CellValuesLookTest : public lookFixture::DataViewTest {
 protected:
  // A live cell of the view made into an element under `look`.
  template <typename Live>
  CellFromValueArgs argsUnder(const Live& live, const GeneralConfigs& look, Tsid id) const {
    CellFromValueArgs a;
    a.dataViewCell = live;
    a.dataViewColumnId = live->columnId();
    a.containerId = Tsid(1);
    a.dmDataViewId = Tsid(30);
    a.id = id;
    a.columnType = live->columnId() == goalsColumn ? ColumnType::number : ColumnType::text;
    a.configsToOverride = look;
    return a;
  }
};

TEST_F(CellValuesLookTest, ACellUnderALookShowsItsValueAsTheLookRewrittenWithItsText) {
  const std::vector<std::string> names{"Ana",
                                       "",
                                       "Zé \"Maestro\" \\ Ñ",
                                       "two\nlines",
                                       std::string("\x01\x02") + "marker" + "\x02\x01",
                                       "{\"insert\":\"x\"}"};
  Tsid fc = club("FC");
  for (std::size_t i = 0; i < names.size(); ++i) player(names[i], fc, static_cast<std::int64_t>(i));
  auto v = view({playerName, goalsColumn});
  auto rows = run([&] { return v->getTabularRows(); });
  ASSERT_EQ(rows.size(), names.size());

  // Two looks: a bold one with its own closing line, and one whose delta names the marker's text itself.
  GeneralConfigs bold = GeneralConfigs::table(false);
  bold.quillController =
      R"([{"insert":"Tabela","attributes":{"bold":true,"size":14}},{"insert":"\n","attributes":{"align":"right"}}])";
  bold.textStyle.reset();
  GeneralConfigs marked = GeneralConfigs::table(false);
  marked.quillController = updateTextInController(*marked.quillController, names[4]);
  std::int64_t nextId = 500;
  for (const auto& look : {bold, marked}) {
    for (const auto& readOnly : {false, true}) {
      std::set<std::string> shown;
      for (const auto& row : rows) {
        for (const auto& live : row->cells()) {
          CellFromValueArgs a = argsUnder(live, look, Tsid(nextId++));
          a.readOnly = readOnly;
          CellElement cell = run([a] { return createCellElementFromValue(a); });

          GeneralConfigs laid = look;
          laid.readOnly = readOnly;
          CellElement fresh = CellElement::init({.configs = GeneralConfigs::tableCells(readOnly)});
          GeneralConfigs expected = fresh.updateAllConfigs(laid, true).configs;
          const auto column = run([live] { return live->columnMetadata(); });
          const std::string text = stringFromSingleValue(
              convertColumnTypeFromPersistence(column->type.columnType, live->value()), singleValueOf(live->value()));
          expected = expected.replaceAllTextInController(text);
          EXPECT_EQ(cell.configs, expected) << "text " << text;
          EXPECT_EQ(cell.dataViewDetails->cellKey, run([live] { return live->key(); }));
          shown.insert(text);
        }
      }
      for (const auto& name : names) EXPECT_TRUE(shown.count(name) || (name.empty() && shown.count(" "))) << name;
    }
  }
}

// The look's text is written only once the value is known; a look that does not read still fails the cell, whatever
// the value, rather than giving a cell without its text.
TEST_F(CellValuesLookTest, ALookThatDoesNotReadFailsTheCellWhateverItsValue) {
  Tsid fc = club("FC");
  player("Ana", fc, 3);
  player("", fc, 0);
  auto v = view({playerName, goalsColumn});
  auto rows = run([&] { return v->getTabularRows(); });
  ASSERT_EQ(rows.size(), 2u);
  GeneralConfigs broken = GeneralConfigs::table(false);
  broken.quillController = "[{\"insert\":";
  std::size_t made = 0;
  for (const auto& row : rows) {
    for (const auto& live : row->cells()) {
      const CellFromValueArgs a = argsUnder(live, broken, Tsid(700 + static_cast<std::int64_t>(made++)));
      EXPECT_ANY_THROW(run([a] { return createCellElementFromValue(a); })) << "cell " << made;
    }
  }
  EXPECT_EQ(made, 4u);
}

}  // namespace
}  // namespace veltra::document_manager
