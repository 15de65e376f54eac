// The removal check of a template's data source over a real encrypted file: the stored template, its data source
// and data view, formulas reading the view, and the documents holding them ("Alpha" readable, "Bravo" not).
#include "veltra/document_manager/document_setup/data_source_removal_check.h"

#include <gtest/gtest.h>

#include "data_source_removal_fixture.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;
using namespace dsr_testing;

struct DsrCall {
  std::set<Tsid> dependents;
  std::vector<std::pair<std::string, std::set<Tsid>>> documents;
  std::set<Tsid> hidden;
};

class DataSourceRemovalCheckTest : public dsr_testing::StoredDataSourceFixture {
 protected:
  DependentsWarning recorder(std::vector<bool> answers) {
    return [this, answers](std::vector<DependentFormula> dependents, std::vector<DependentFormulaDocument> documents,
                           std::set<Tsid> hiddenIds) -> Future<bool> {
      DsrCall call;
      for (const auto& d : dependents) call.dependents.insert(d.id);
      for (const auto& d : documents) {
        std::set<Tsid> owned;
        for (const auto& [formula, owner] : d.owners) owned.insert(formula);
        call.documents.emplace_back(d.name, owned);
      }
      call.hidden = hiddenIds;
      calls.push_back(call);
      const bool answer = calls.size() <= answers.size() ? answers[calls.size() - 1] : false;
      if (calls.size() == 1 && lateFormula) return confirmAfterCreating(service, *lateFormula, answer);
      return Future<bool>::value(answer);
    };
  }
  bool check(DependentsWarning warn, std::optional<std::vector<Tsid>> tablesAfterEdit = std::nullopt,
             std::int64_t templateId = kDsrTemplate, StillOnScreen alive = [] { return true; }) {
    return run([&] {
      return checkDataSourceRemoval(warn, Tsid(kDsrSource), Tsid(templateId), alive, services, tablesAfterEdit);
    });
  }

  std::vector<DsrCall> calls;
  // A formula made while the first warning is open, before the user answers.
  std::optional<std::string> lateFormula;
  static Future<bool> confirmAfterCreating(std::shared_ptr<flows::FormulaServicePrivate> formulas, std::string text,
                                           bool answer) {
    auto creating = formulas->createFormula({}, std::move(text));
    co_await creating;
    co_return answer;
  }
};

TEST_F(DataSourceRemovalCheckTest, DependentsAreListedByReadableDocumentAndAskedAgainWhenMoreCameMeanwhile) {
  // A formula starts reading the view while the first warning is open.
  lateFormula = text({101});
  EXPECT_TRUE(check(recorder({true, true})));
  ASSERT_EQ(calls.size(), 2u) << "asked again for the formula that came meanwhile";
  EXPECT_EQ(calls[0].dependents, (std::set<Tsid>{reading->id, hidden->id}));
  ASSERT_EQ(calls[0].documents.size(), 1u) << "a document the user may not read is not named";
  EXPECT_EQ(calls[0].documents[0].first, "Alpha");
  EXPECT_EQ(calls[0].documents[0].second, (std::set<Tsid>{reading->id}));
  EXPECT_EQ(calls[0].hidden, (std::set<Tsid>{hidden->id}));
  EXPECT_EQ(calls[1].dependents.size(), 3u);
  EXPECT_TRUE(calls[1].dependents.count(reading->id) && calls[1].dependents.count(hidden->id));
}

TEST_F(DataSourceRemovalCheckTest, CancelAGoneScreenAnotherOwnerAndKeptTablesDecideWithoutDeleting) {
  struct Case {
    const char* what;
    std::vector<bool> answers;
    std::optional<std::vector<Tsid>> tablesAfterEdit;
    std::int64_t templateId;
    bool onScreen;
    bool expected;
    std::size_t warnings;
  };
  const std::vector<Case> cases{
      {"cancelled", {false}, std::nullopt, kDsrTemplate, true, false, 1},
      {"confirmed", {true}, std::nullopt, kDsrTemplate, true, true, 1},
      {"another template's data source", {true}, std::nullopt, kDsrAlpha, true, false, 0},
      {"the screen went", {true}, std::nullopt, kDsrTemplate, false, false, 0},
      {"an edit keeping the view's table", {}, std::vector<Tsid>{Tsid(10)}, kDsrTemplate, true, true, 0},
      {"an edit dropping the view's table", {true}, std::vector<Tsid>{Tsid(20)}, kDsrTemplate, true, true, 1},
  };
  for (const auto& c : cases) {
    calls.clear();
    const bool onScreen = c.onScreen;
    EXPECT_EQ(check(recorder(c.answers), c.tablesAfterEdit, c.templateId, [onScreen] { return onScreen; }), c.expected)
        << c.what;
    EXPECT_EQ(calls.size(), c.warnings) << c.what;
  }
  // Nothing was deleted by the check itself.
  EXPECT_TRUE(run([&] { return documentsService->getDMDataSourceById(Tsid(kDsrSource)); }).has_value());
}

TEST_F(DataSourceRemovalCheckTest, TheWarningGroupsByDocumentNameThenIdAndCountsWhatItMayNotShow) {
  const auto texts = *lookupDocumentManagerLocalizations(core::Locale("en"));
  auto cellOwner = [](std::int64_t id) {
    DependentFormulaOwner owner;
    owner.cell = std::make_shared<const CellElement>(CellElement::init({.id = Tsid(id)}));
    return owner;
  };
  const std::vector<DependentFormula> dependents{
      {"=a", Tsid(1), "Total"}, {"=b", Tsid(2), ""}, {"=c", Tsid(3), "  "}, {"=d", Tsid(4), "Kept"}};
  std::vector<DependentFormulaDocument> documents{{Tsid(30), "Same", {{Tsid(2), cellOwner(70)}}},
                                                  {Tsid(4), "Same", {{Tsid(1), cellOwner(71)}}},
                                                  {Tsid(9), "Another", {}}};
  const auto warning = dataSourceRemovalWarning(dependents, documents, {Tsid(4)}, false, texts);
  EXPECT_EQ(warning.title, "Delete data source");
  ASSERT_EQ(warning.sections.size(), 5u);
  EXPECT_EQ(warning.sections[0].heading, "Another");
  EXPECT_EQ(warning.sections[1].heading, "Same");
  ASSERT_EQ(warning.sections[1].labels.size(), 1u);
  EXPECT_EQ(warning.sections[1].labels[0].rfind("Total — ", 0), 0u) << "id 4 before id 30, its formula named";
  EXPECT_EQ(warning.sections[3].heading, std::nullopt);
  EXPECT_EQ(warning.sections[3].labels, std::vector<std::string>{"Expression: =c"}) << "a blank name is no name";
  EXPECT_EQ(warning.sections[4].labels, std::vector<std::string>{"1 more formula in a document you cannot open"});
  EXPECT_EQ(dataSourceRemovalWarning(dependents, {}, {}, true, texts).title, "Update data source");

  documents.push_back({Tsid(5), "Odd", {{Tsid(99), cellOwner(72)}}});
  EXPECT_THROW(dataSourceRemovalWarning(dependents, documents, {}, false, texts), std::logic_error);
}

}  // namespace
}  // namespace veltra::document_manager
