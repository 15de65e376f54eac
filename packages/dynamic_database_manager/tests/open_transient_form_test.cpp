// The designer's open-form action over a real encrypted file: the data view made for the form holds the user
// columns of every table reachable from the card's table and is never stored, the route gets the table's decimal
// id and the view; a table without user columns, a screen gone or no data source opens nothing.

#include <gtest/gtest.h>

#include "data_view_fixture.h"
#include "veltra/dynamic_database_manager/designer/open_transient_form.h"

namespace veltra::dynamic_database_manager {
namespace {

class OpenTransientFormTest : public test_support::DataViewTest {
 protected:
  struct Push {
    std::string name;
    platform::router::Parameters path;
    ds::DataViewPtr view;
  };
  OpenTransientFormDeps deps() {
    OpenTransientFormDeps d;
    d.source = [this]() -> ds::DataSourcePtr { return source; };
    d.newId = [] { return Tsid(777); };
    d.push = [this](std::string name, platform::router::Parameters path, std::any extra) {
      const auto* view = std::any_cast<ds::DataViewPtr>(&extra);
      pushes.push_back({std::move(name), std::move(path), view ? *view : nullptr});
      return platform::async::Future<std::any>::value(std::any());
    };
    d.shown = [this] { return shown; };
    d.showError = [this](const std::string& message) { errors.push_back(message); };
    return d;
  }
  std::vector<Push> pushes;
  std::vector<std::string> errors;
  bool shown = true;
};

TEST_F(OpenTransientFormTest, TheFormsViewHoldsTheReachableTablesUserColumnsAndIsNotStored) {
  run([&] { return openTransientForm(deps(), players); });
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(pushes[0].name, "document_manager-form-transient");
  EXPECT_EQ(pushes[0].path, (platform::router::Parameters{{"rootTableId", players.toDecimal()}}));
  ASSERT_NE(pushes[0].view, nullptr);
  EXPECT_TRUE(pushes[0].view->transient);
  EXPECT_EQ(pushes[0].view->createdByArtifactCoordinateId, Tsid(777));
  EXPECT_EQ(pushes[0].view->name.rfind("Transient Data View", 0), 0u) << pushes[0].view->name;
  // Every user column of the three joined tables, no system column.
  const auto& ids = pushes[0].view->columnIds;
  for (Tsid wanted : {playerName, goalsColumn, termColumn, clubName})
    EXPECT_NE(std::find(ids.begin(), ids.end(), wanted), ids.end()) << wanted.toDecimal();
  for (Tsid system : {idColumnOf(players), idColumnOf(clubs), idColumnOf(contracts)})
    EXPECT_EQ(std::find(ids.begin(), ids.end(), system), ids.end()) << system.toDecimal();
}

TEST_F(OpenTransientFormTest, NothingOpensWithoutColumnsWithoutASourceOrOnceTheScreenIsGone) {
  const Tsid lonely = newTable("Lonely");
  run([&] { return openTransientForm(deps(), lonely); });
  EXPECT_TRUE(pushes.empty());
  EXPECT_EQ(errors, std::vector<std::string>{"There are no columns available to open a form."});

  shown = false;
  run([&] { return openTransientForm(deps(), players); });
  EXPECT_TRUE(pushes.empty());
  EXPECT_EQ(errors.size(), 1u);

  shown = true;
  auto none = deps();
  none.source = [] { return ds::DataSourcePtr(); };
  run([&] { return openTransientForm(none, players); });
  EXPECT_TRUE(pushes.empty());
  EXPECT_EQ(errors.size(), 2u);
}

TEST(OpenTransientFormGlyph, ATapOpensTheFormOnTheFirstIconAndTheDetailsOnTheLast) {
  // A card 300 wide: its icons, 60 wide, end 16 before its right edge; the form glyph is their first 24, the
  // details glyph their last 24.
  struct Case {
    double x;
    bool form;
    bool details;
  };
  for (const auto& c : std::vector<Case>{{74, true, false},
                                         {98, true, false},
                                         {86, true, false},
                                         {73.5, false, false},
                                         {99, false, false},
                                         {-100, false, false},
                                         {110, false, true},
                                         {122, false, true},
                                         {134, false, true},
                                         {109.5, false, false},
                                         {134.5, false, false},
                                         {0, false, false}}) {
    EXPECT_EQ(onOpenFormGlyph(c.x, 300, 60, 24), c.form) << c.x;
    EXPECT_EQ(onOpenDetailsGlyph(c.x, 300, 24), c.details) << c.x;
  }
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
