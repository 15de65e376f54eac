// A template's data sources on a real encrypted file: created without a question, edited keeping or dropping the
// tables its view shows, deleted with the elements it feeds once the confirmed scope covers them; a scope short of
// what the delete takes changes nothing.

#include <gtest/gtest.h>
#include "cf_scripted_formula_service.h"
#include "template_format_data_view_fixture.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
using namespace dv_testing;

class TemplateFormatDataSourcesTest : public DataViewEditorTest {
 protected:
  TemplateFormatDataSourcesTest() : DataViewEditorTest(true) {}
};

CellElementPtr dsCell(std::int64_t id, double top) {
  CellElement c = CellElement::init({.containerId = Tsid(kDvRoot), .id = Tsid(id), .rect = Rect::fromLTWH(10, top, 100, 30)});
  c.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(30), .dataViewColumnId = Tsid(110)};
  return std::make_shared<const CellElement>(std::move(c));
}

std::shared_ptr<CreateOrUpdateDMDataSource> dsEvent(std::optional<std::int64_t> id, std::string name,
                                                    std::vector<Tsid> tables) {
  auto e = std::make_shared<CreateOrUpdateDMDataSource>();
  e->dsName = std::move(name);
  e->tableList = std::move(tables);
  e->moduleDSName = "dynamicTablesDataSource";
  e->rootTableId = e->tableList.empty() ? std::nullopt : std::optional<Tsid>(e->tableList.front());
  if (id) e->dsId = Tsid(*id);
  return e;
}

class TemplateFormatDataSourcesFlow : public TemplateFormatDataSourcesTest {
 protected:
  const FormatBlocModel& model() { return editor->state().model(); }
  std::int64_t count(const std::string& table) {
    return std::stoll(persistence::sqlValueText(sql("SELECT COUNT(*) FROM " + table).rows.at(0).values.at(0)));
  }
  void showGroup() {
    send([&] { editor->add<DvAddGroup>(std::vector<CellElementPtr>{dsCell(201, 10), dsCell(202, 50)},
                                       std::vector<CellElementPtr>{}); });
    ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
    settle();
  }
  void sendEvent(std::shared_ptr<CreateOrUpdateDMDataSource> e) {
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
  }
};

TEST_F(TemplateFormatDataSourcesFlow, ADataSourceIsCreatedAndEditedWithoutQuestionsWhenNothingGoes) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  showGroup();
  ASSERT_TRUE(window->changeStack().canUndo());
  sendEvent(dsEvent(std::nullopt, "Clubs", {Tsid(50), Tsid(51)}));
  ASSERT_TRUE(pumpUntil([&] { return model().templateDocument.dmDataSources.size() == 2; }));
  settle();
  EXPECT_EQ(count("document_manager__free_doc_data_sources"), 2);
  const DMDataSource& created = model().templateDocument.dmDataSources.values()[1];
  EXPECT_EQ(created.name, "Clubs");
  EXPECT_EQ(created.mainTable, Tsid(50));
  EXPECT_EQ(created.numberOfTables, 2);

  // The view keeps its table: nothing removed, nothing asked, the history kept.
  sendEvent(dsEvent(20, "Squad 2", {Tsid(40), Tsid(41)}));
  ASSERT_TRUE(pumpUntil([&] { return model().templateDocument.dmDataSources.find(Tsid(20))->name == "Squad 2"; }));
  settle();
  EXPECT_EQ(answers.asked, 0u);
  EXPECT_TRUE(model().topLevelElements.contains(Tsid(201)));
  EXPECT_TRUE(window->changeStack().canUndo());
  EXPECT_EQ(count("document_manager__free_doc_data_views"), 1);
}

TEST_F(TemplateFormatDataSourcesFlow, AnEditDroppingTheViewsTableRemovesWhatShowsIt) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  showGroup();
  // A formula reads a cell the edit would take: declined, nothing changes.
  formulas->stored[Tsid(9001)] = "id:201 * 2";
  answers.answers = {false, true};
  const auto rowsBefore = storedRows();
  sendEvent(dsEvent(20, "Squad", {Tsid(41)}));
  ASSERT_TRUE(pumpUntil([&] { return answers.asked == 1; }));
  settle();
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_TRUE(model().topLevelElements.contains(Tsid(201)));

  sendEvent(dsEvent(20, "Squad", {Tsid(41)}));
  ASSERT_TRUE(pumpUntil([&] { return !model().topLevelElements.contains(Tsid(201)); }));
  settle();
  EXPECT_FALSE(model().topLevelElements.contains(Tsid(202)));
  EXPECT_FALSE(model().templateDocument.dmDataViews.contains(Tsid(30)));
  EXPECT_EQ(count("document_manager__free_doc_data_views"), 0);
  EXPECT_EQ(count("document_manager__free_doc_elements"), 0);
  EXPECT_FALSE(window->changeStack().canUndo());
}

TEST_F(TemplateFormatDataSourcesFlow, ADeleteTakesTheElementsOnlyWithinTheConfirmedScope) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  showGroup();
  const auto rowsBefore = storedRows();
  send([&] { editor->add<DeleteDMDataSource>(Tsid(20), RemovalScope{}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value(); }));
  EXPECT_EQ(editor->state().snackbarMessage()->text, "An error occurred in the intended operation.");
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_TRUE(model().topLevelElements.contains(Tsid(201)));
  EXPECT_TRUE(window->changeStack().canUndo());

  const RemovalScope confirmed = removalScopeForDMDataSourceDelete(model(), Tsid(20));
  send([&] { editor->add<DeleteDMDataSource>(Tsid(20), confirmed); });
  ASSERT_TRUE(pumpUntil([&] { return model().templateDocument.dmDataSources.empty(); }));
  settle();
  EXPECT_FALSE(model().topLevelElements.contains(Tsid(201)));
  EXPECT_TRUE(editor->state().selectedElementIds().empty());
  EXPECT_EQ(count("document_manager__free_doc_data_sources"), 0);
  EXPECT_EQ(count("document_manager__free_doc_data_views"), 0);
  EXPECT_EQ(count("document_manager__free_doc_elements"), 0);
  EXPECT_FALSE(window->changeStack().canUndo());
}

}  // namespace
}  // namespace veltra::document_manager
