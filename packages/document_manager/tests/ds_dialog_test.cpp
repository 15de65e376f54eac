// The data-source dialog's choices and the requests it sends, without a display.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/widgets/create_dv_dialogs/ds_dialog.h"

namespace veltra::document_manager {
namespace {

using D = DataViewDisplayType;
using S = DataViewSourceType;
using A = DataViewActionType;

struct DsStep {
  enum Kind { display, source, action } kind;
  int value;
};

DsDialogChoices dsPlay(bool related, const std::vector<DsStep>& steps) {
  DsDialogChoices c(related);
  for (const auto& s : steps) {
    if (s.kind == DsStep::display) c.chooseDisplay(static_cast<D>(s.value));
    if (s.kind == DsStep::source) c.chooseSource(static_cast<S>(s.value));
    if (s.kind == DsStep::action) c.chooseAction(static_cast<A>(s.value));
  }
  return c;
}

DsStep dsShow(D d) { return {DsStep::display, static_cast<int>(d)}; }
DsStep dsFrom(S s) { return {DsStep::source, static_cast<int>(s)}; }
DsStep dsDo(A a) { return {DsStep::action, static_cast<int>(a)}; }

TEST(DsDialogChoices, TheAccessRulesFollowTheDisplayTheRowsAndRelatedTables) {
  struct Case {
    const char* what;
    bool related;
    std::vector<DsStep> steps;
    std::optional<S> source;
    std::optional<A> action;
    bool read, write, next;
  };
  const std::vector<Case> cases{
      {"nothing chosen", false, {}, std::nullopt, std::nullopt, true, true, false},
      {"entry then all reads", false, {dsShow(D::entry), dsFrom(S::all)}, S::all, A::readOnly, true, false, true},
      {"entry then single writes", false, {dsShow(D::entry), dsFrom(S::all), dsFrom(S::single)}, S::single,
       A::readAndWrite, false, true, true},
      {"list over related tables turns write and single", true,
       {dsDo(A::readAndWrite), dsFrom(S::single), dsShow(D::list)}, S::all, A::readOnly, true, false, true},
      {"single after the list keeps read", true, {dsShow(D::list), dsDo(A::readOnly), dsFrom(S::single)}, S::single,
       A::readOnly, true, false, true},
      {"list without related tables changes nothing", false,
       {dsDo(A::readAndWrite), dsFrom(S::single), dsShow(D::list)}, S::single, A::readAndWrite, true, true, true},
      {"order does not matter", false, {dsFrom(S::all), dsDo(A::readAndWrite), dsShow(D::list)}, S::all,
       A::readAndWrite, true, true, true},
      {"two of three", false, {dsShow(D::list), dsFrom(S::all)}, S::all, std::nullopt, true, true, false},
  };
  for (const auto& c : cases) {
    auto choices = dsPlay(c.related, c.steps);
    EXPECT_EQ(choices.source(), c.source) << c.what;
    EXPECT_EQ(choices.action(), c.action) << c.what;
    EXPECT_EQ(choices.readEnabled(), c.read) << c.what;
    EXPECT_EQ(choices.writeEnabled(), c.write) << c.what;
    EXPECT_EQ(choices.nextEnabled(), c.next) << c.what;
  }
  // A cleared choice is ignored.
  auto kept = dsPlay(false, {dsDo(A::readOnly)});
  kept.chooseAction(std::nullopt);
  EXPECT_EQ(kept.action(), A::readOnly);
}

TEST(DsDialogRequests, TitlesAccessAndTheOneEventOfEachKind) {
  EXPECT_EQ(dsDialogTitle(DsSteps::types, std::nullopt, false), "Data source");
  EXPECT_EQ(dsDialogTitle(DsSteps::types, D::entry, true), "Fonte de dados");
  EXPECT_EQ(dsDialogTitle(DsSteps::columns, D::entry, false), "Column");
  EXPECT_EQ(dsDialogTitle(DsSteps::columns, D::list, false), "List");
  EXPECT_EQ(dsDialogTitle(DsSteps::columns, std::nullopt, true), "Listagem");

  DMDataView readOnly;
  readOnly.dataViewMetadata.readOnly = true;
  DMDataView writing;
  EXPECT_EQ(dsColumnsAccess(std::nullopt, readOnly), A::readOnly);
  EXPECT_EQ(dsColumnsAccess(std::nullopt, writing), A::readAndWrite);
  EXPECT_EQ(dsColumnsAccess(std::nullopt, std::nullopt), A::readAndWrite);
  EXPECT_EQ(dsColumnsAccess(A::readOnly, writing), A::readOnly);

  DMDataSource source;
  source.id = Tsid(20);
  source.name = "Squad";
  EXPECT_EQ(dsCreateEvent(dsPlay(false, {dsShow(D::list), dsFrom(S::all)}), {}, {}, source, Point{1, 2}), nullptr);
  auto created = std::dynamic_pointer_cast<const CreateDMDataView>(
      dsCreateEvent(dsPlay(false, {dsShow(D::entry), dsFrom(S::single)}), {}, {}, source, Point{30, 40}));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->displayType, D::entry);
  EXPECT_EQ(created->sourceType, S::single);
  EXPECT_EQ(created->actionType, A::readAndWrite);
  EXPECT_EQ(created->dataSource, source);
  EXPECT_EQ(created->position, (Point{30, 40}));
  auto updated = std::dynamic_pointer_cast<const UpdateDMDataView>(dsUpdateEvent(Tsid(31), {}, {}));
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->dmDataViewId, Tsid(31));
  EXPECT_TRUE(updated->selectUpdatedElements);
  EXPECT_FALSE(updated->checkedScope.has_value());
}

}  // namespace
}  // namespace veltra::document_manager
