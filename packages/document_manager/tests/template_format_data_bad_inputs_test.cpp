// Bad inputs to a template's document data, on a real encrypted file: each is refused with a message that names
// what is wrong, and nothing of the document, its views or the user's records is stored, changed or lost.

#include <gtest/gtest.h>

#include "template_format_live_view_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_sources_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_views_events.h"
#include "veltra/flows/formulas/formula_errors.h"
#include "veltra/persistence/database/converters/json.h"
#include "veltra/flows/formulas/formula_text.h"

namespace veltra::document_manager {
namespace {

using live_testing::kLvDoc;
using live_testing::LiveViewEditorTest;
using live_testing::LvShow;

class DataBadInputsTest : public LiveViewEditorTest {
 protected:
  DataBadInputsTest() {
    // The formula module refuses a text its parser rejects before anything is made, as it does in the window.
    auto make = formulaService->onCreateVirtualColumn;
    formulaService->onCreateVirtualColumn = [make](std::string name, std::string source, Tsid view, std::string formula,
                                                   Tsid table) -> Future<flows::VirtualColumnWithFormula> {
      if (!flows::parsesWithoutErrors(formula))
        return Future<flows::VirtualColumnWithFormula>::failWith(
            flows::FormulaArgumentError("formula", "Formula does not parse: " + formula));
      return make(std::move(name), std::move(source), view, std::move(formula), table);
    };
  }
  std::shared_ptr<CreateDMDataView> entryWith(std::vector<FormulaVirtualColumn> formulas) {
    auto e = std::make_shared<CreateDMDataView>();
    e->dataSource = dataSource;
    e->displayType = DataViewDisplayType::entry;
    e->position = {40, 60};
    e->selectedColumns.emplace_back(tableNamed(players), 
                                    std::vector<persistence::data_sources::DataSourceColumnPtr>{columnOf(players, playerName)});
    e->virtualColumns.emplace_back(tableNamed(players), std::move(formulas));
    return e;
  }
  // What the user's records and the views hold: every player and club row, every stored view.
  std::vector<std::string> records() {
    std::vector<std::string> out;
    for (const auto& table : {persistence::dynamicTableName(players), persistence::dynamicTableName(clubs),
                              std::string("dynamic_database__dynamic_table_data_views")})
      for (const auto& row : sql("SELECT * FROM " + table + " ORDER BY rowid").rows)
        for (const auto& v : row.values) out.push_back(persistence::sqlValueText(v));
    return out;
  }
  std::int64_t activeViews() {
    return count("SELECT id FROM dynamic_database__dynamic_table_data_views WHERE status = 'ACTIVE'");
  }
};

TEST_F(DataBadInputsTest, EachIsRefusedWithItsMessageAndNothingIsStored) {
  ASSERT_TRUE(pumpUntilOutcome([&] { return editor->state().isFormatting(); }));
  struct Case {
    const char* what;
    std::function<std::string()> act;  // the message the user is given
    std::string message;
    std::function<void()> prepare = [] {};
  };
  const auto create = [this](std::vector<FormulaVirtualColumn> formulas) {
    return [this, formulas] {
      send([&] { editor->add<LvShow>(editor->state().sharedModel()); });
      auto e = entryWith(formulas);
      send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
      EXPECT_TRUE(pumpUntilOutcome([&] { return !message().empty(); }));
      settle();
      return message();
    };
  };
  // A stored view of the document whose selection, as stored, is no longer JSON: reading the document's views
  // fails and says so; the row stays for the document's owner to mend.
  const auto damageStoredView = [this] {
    showStoredView(Tsid(31), players, {playerName});
    ASSERT_TRUE(pumpUntilOutcome([&] { return model().templateDocument.dmDataViews.size() == 1; }));
    execute("UPDATE document_manager__free_doc_data_views SET selected_columns_ids = CAST('{\"tablesList\": [' AS BLOB)");
  };
  const auto readViews = [this]() -> std::string {
    try {
      run([&] { return documents->getDMDataViewsByDocumentId(kLvDoc); });
    } catch (const persistence::JsonFormatError& e) {
      return e.what();
    }
    return "";
  };
  // A data source whose main table is missing is left unmade: the dialog cannot send one, so nothing is said.
  const auto sourceWithoutMainTable = [this]() -> std::string {
    auto e = std::make_shared<CreateOrUpdateDMDataSource>();
    e->dsName = "Orphans";
    e->tableList = {players, clubs};
    e->moduleDSName = source->dataSourceName();
    send([&] { editor->add<LvShow>(editor->state().sharedModel()); });
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
    settle();
    return message();
  };
  const Case cases[] = {
      {"a virtual column's formula that does not parse", create({{"Double", "goals * 2"}, {"Broken", "(("}}),
       "The formula of the column “Broken” does not parse; no data view was created."},
      {"a virtual column's formula holding SQL", create({{"Hostile", "'); DROP TABLE t; --"}}),
       "The formula of the column “Hostile” does not parse; no data view was created."},
      {"a data source without its main table", sourceWithoutMainTable, ""},
      {"a stored view's damaged selection", readViews, "Malformed JSONB: a literal with a payload", damageStoredView},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    if (HasFatalFailure()) return;
    const auto shown = model().templateDocument.dmDataViews.size();
    const auto sources = model().templateDocument.dmDataSources.size();
    const auto storedSources = count("SELECT * FROM document_manager__free_doc_data_sources");
    const auto rows = storedRows();
    const auto held = records();
    const auto views = activeViews();
    EXPECT_EQ(c.act(), c.message);
    EXPECT_EQ(model().templateDocument.dmDataViews.size(), shown);
    EXPECT_EQ(model().dataViewsByDMDataViewId.size(), shown);
    EXPECT_EQ(model().templateDocument.dmDataSources.size(), sources);
    EXPECT_EQ(count("SELECT * FROM document_manager__free_doc_data_sources"), storedSources);
    EXPECT_EQ(storedRows(), rows);
    EXPECT_EQ(activeViews(), views);
    EXPECT_EQ(records(), held) << "the user's records and views are as they were";
    EXPECT_FALSE(window->changeStack().canUndo());
  }
}

}  // namespace
}  // namespace veltra::document_manager
