// The record selection dialog's rules without a display: what each kind of cell shows, how choices, select-all and
// filter conditions change the selection, and how the rows are fetched on the loop's clock (the 10 s limit of the
// first answer, fetches again on row notices only, superseded answers dropped).

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "chart_test_support.h"
#include "veltra/document_manager/document/record_selection_dialog.h"
#include "veltra/persistence/data_sources/events.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::document_manager {
namespace {

using namespace chart_testing;
using persistence::ColumnType;
using persistence::DynamicValue;
using platform::async::Completer;

RecordCellDisplay recordText(std::string t) { return {std::move(t), false, std::nullopt}; }
RecordCellDisplay recordBox(std::optional<bool> v) { return {"", true, v}; }

class PickRow final : public cds::DataViewRow {
 public:
  PickRow(std::string id, std::vector<cds::DataViewCellPtr> cells = {}) : id_(std::move(id)), cells_(std::move(cells)) {}
  std::shared_ptr<cds::DataView> dataView() const override { return nullptr; }
  bool transient() const override { return false; }
  bool autoSave() const override { return false; }
  std::vector<cds::DataViewCellPtr> cells() override { return cells_; }
  std::string rowId() const override { return id_; }
  cds::DynamicDataViewRowId internalRowId() const override { return {}; }
  Future<void> save() override { return chartNotOffered<void>(); }
  Future<void> remove() override { return chartNotOffered<void>(); }

 private:
  std::string id_;
  std::vector<cds::DataViewCellPtr> cells_;
};

rsd::RowPtr pick(std::string id) { return std::make_shared<PickRow>(std::move(id)); }

std::vector<std::string> ids(const rsd::Rows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r->rowId());
  return out;
}

TEST(RecordSelectionCellTest, EachColumnTypeShowsItsText) {
  setenv("TZ", "UTC", 1);
  tzset();
  auto virtualValue = [](DynamicValue v) {
    return std::make_shared<const cds::VirtualColumnResult>(
        cds::VirtualColumnResult{cds::VirtualColumnValue{ColumnType::number, std::move(v)}});
  };
  const auto formulaError =
      std::make_shared<const cds::VirtualColumnResult>(cds::VirtualColumnResult{cds::VirtualColumnError{"bad"}});
  const std::vector<cds::MultipleOptionEntry> options{{Tsid(1), "Red"}, {Tsid(2), "Blue"}};
  const auto march5 = core::Date(2024, 3, 5);
  const auto march5At1407 = march5.toDateTime() + std::chrono::hours(14) + std::chrono::minutes(7);
  struct Case {
    const char* what;
    ColumnType type;
    std::optional<cds::CellValue> value;  // none: the row has no cell of the column
    const char* locale;
    RecordCellDisplay shown;
  };
  const std::vector<Case> cases{
      {"text", ColumnType::text, cds::CellValue(DynamicValue("Ana")), "en", recordText("Ana")},
      {"whole number", ColumnType::number, cds::CellValue(DynamicValue(std::int64_t(9007199254740993))), "en",
       recordText("9007199254740993")},
      {"decimal without fraction", ColumnType::decimalNumber, cds::CellValue(DynamicValue(3.0)), "en", recordText("3.0")},
      {"decimal", ColumnType::decimalNumber, cds::CellValue(DynamicValue(-0.25)), "en", recordText("-0.25")},
      {"single option", ColumnType::singleSelect, cds::CellValue(std::vector{options[1]}), "en", recordText("Blue")},
      {"options joined", ColumnType::multiSelect, cds::CellValue(options), "en", recordText("Red, Blue")},
      {"no options", ColumnType::multiSelect, cds::CellValue(std::vector<cds::MultipleOptionEntry>{}), "en", recordText("")},
      {"reference", ColumnType::artifactCoordinateId, cds::CellValue(DynamicValue(Tsid(77))), "en", recordText("Reference")},
      {"reference in Portuguese", ColumnType::artifactCoordinateId, cds::CellValue(DynamicValue(Tsid(77))), "pt",
       recordText("Referência")},
      {"empty reference", ColumnType::artifactCoordinateId, cds::CellValue(DynamicValue()), "en", recordText("")},
      {"date", ColumnType::date, cds::CellValue(DynamicValue(march5)), "en", recordText("05 March 2024")},
      {"date in Portuguese", ColumnType::date, cds::CellValue(DynamicValue(march5)), "pt", recordText("05 março 2024")},
      {"empty date", ColumnType::date, cds::CellValue(DynamicValue()), "en", recordText("")},
      {"date and time", ColumnType::dateTime, cds::CellValue(DynamicValue(march5At1407)), "en",
       recordText("05 March 2024 - 14:07")},
      {"true", ColumnType::boolean, cds::CellValue(DynamicValue(true)), "en", recordBox(true)},
      {"false", ColumnType::boolean, cds::CellValue(DynamicValue(false)), "en", recordBox(false)},
      {"undecided", ColumnType::boolean, cds::CellValue(DynamicValue()), "en", recordBox(std::nullopt)},
      {"boolean without a cell", ColumnType::boolean, std::nullopt, "en", recordBox(std::nullopt)},
      {"formula value", ColumnType::number, cds::CellValue(virtualValue(DynamicValue(std::int64_t(12)))), "en",
       recordText("12")},
      {"formula error", ColumnType::number, cds::CellValue(formulaError), "en", recordText("")},
      {"no cell", ColumnType::text, std::nullopt, "en", recordText("")},
      {"identifier column", ColumnType::tsid, cds::CellValue(DynamicValue(Tsid(5))), "en", recordText("")},
      {"exclusive select", ColumnType::exclusiveSelect, cds::CellValue(std::vector{options[0]}), "en", recordText("")},
  };
  for (const auto& c : cases) {
    auto column = chartColumn(4, "Column", c.type);
    cds::DataViewCellPtr cell = c.value ? std::make_shared<FakeChartCell>(column, *c.value) : nullptr;
    EXPECT_EQ(recordCellDisplay(*column, cell, core::Locale(c.locale)), c.shown) << c.what;
  }
}

TEST(RecordSelectionCellTest, OnlyUserColumnsAreShownAndTheTableHasAMinimumWidth) {
  auto shown = shownRecordColumns({chartColumn(1, "Name", ColumnType::text), chartColumn(2, "id", ColumnType::number, true),
                                   chartColumn(3, "Goals", ColumnType::number)});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->name, "Name");
  EXPECT_EQ(shown[1]->name, "Goals");
  for (std::size_t n : {0u, 1u, 5u}) EXPECT_EQ(minimumRecordTableWidth(n), 48 + 200 * static_cast<int>(n));
}

TEST(RecordSelectionRulesTest, ChoicesFollowTheModeAndRowsAreTheSameByTheirId) {
  const rsd::Rows loaded{pick("a"), pick("b"), pick("c"), pick("d")};
  struct Step {
    enum Kind { choose, drop, all, none } kind;
    std::string row;
  };
  struct Case {
    const char* what;
    bool single;
    std::vector<std::string> initial;
    std::vector<Step> steps;
    std::vector<std::string> selected;
    bool allSelected;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases{
      {"initial rows come first", false, {"c"}, {}, {"c"}, false, {"c", "a", "b", "d"}},
      {"duplicates of the initial set are one", false, {"c", "c", "a"}, {}, {"c", "a"}, false, {"a", "c", "b", "d"}},
      {"a second choice replaces the first", true, {"a"}, {{Step::choose, "b"}}, {"b"}, false, {"b", "a", "c", "d"}},
      {"choosing twice keeps one", false, {}, {{Step::choose, "b"}, {Step::choose, "b"}}, {"b"}, false,
       {"b", "a", "c", "d"}},
      {"dropping a row", false, {"a", "b"}, {{Step::drop, "a"}}, {"b"}, false, {"b", "a", "c", "d"}},
      {"select all takes exactly the loaded rows", false, {"x"}, {{Step::all, ""}}, {"a", "b", "c", "d"}, true,
       {"a", "b", "c", "d"}},
      {"select all off empties", false, {"a", "b"}, {{Step::none, ""}}, {}, false, {"a", "b", "c", "d"}},
      {"one initial row in single mode", true, {"b", "c"}, {}, {"b"}, false, {"b", "a", "c", "d"}},
  };
  for (const auto& c : cases) {
    rsd::Rows initial;
    for (const auto& id : c.initial) initial.push_back(pick(id));
    RecordSelection selection(c.single, initial);
    for (const auto& step : c.steps) {
      // A fetched row is a new object with the same id.
      switch (step.kind) {
        case Step::choose: selection.rowSelected(true, pick(step.row)); break;
        case Step::drop: selection.rowSelected(false, pick(step.row)); break;
        case Step::all: selection.selectAll(true, loaded); break;
        case Step::none: selection.selectAll(false, loaded); break;
      }
    }
    EXPECT_EQ(ids(selection.selected()), c.selected) << c.what;
    EXPECT_EQ(selection.allSelected(loaded), c.allSelected) << c.what;
    EXPECT_EQ(ids(selection.sortedForDisplay(loaded)), c.shown) << c.what;
    for (const auto& row : loaded) {
      const bool chosen = std::find(c.selected.begin(), c.selected.end(), row->rowId()) != c.selected.end();
      EXPECT_EQ(selection.isSelected(*pick(row->rowId())), chosen) << c.what << " " << row->rowId();
    }
  }
}

TEST(RecordSelectionRulesTest, HeaderTogglesStartOrRemoveConditionsAndTheFilterIsTheirAnd) {
  cds::BaseFilterExpressionBuilder builder;
  auto goalsAbove = builder.greaterThan(Tsid(2), cds::LiteralFilterValue::fromObject(cds::FilterRawValue(4.0)));
  auto named = builder.like(Tsid(1), cds::LiteralFilterValue::fromObject(cds::FilterRawValue("an")));
  RecordSelection selection(false, {});
  EXPECT_EQ(selection.filterExpression(builder), nullptr);

  selection.toggleFilter(Tsid(2));
  EXPECT_EQ(selection.pendingColumn(), Tsid(2));
  EXPECT_TRUE(selection.conditions().empty());

  selection.setConditions({goalsAbove, named});
  EXPECT_FALSE(selection.pendingColumn().has_value());
  EXPECT_TRUE(selection.hasCondition(Tsid(2)));
  auto both = std::dynamic_pointer_cast<const cds::AndFilterExpression>(selection.filterExpression(builder));
  ASSERT_TRUE(both);
  ASSERT_EQ(both->expressions().size(), 2u);
  EXPECT_EQ(both->expressions()[0], goalsAbove);
  EXPECT_EQ(both->expressions()[1], named);

  // Toggling a column that has a condition removes it, and nothing is left pending.
  selection.choosePendingColumn(Tsid(3));
  selection.toggleFilter(Tsid(2));
  EXPECT_FALSE(selection.hasCondition(Tsid(2)));
  EXPECT_FALSE(selection.pendingColumn().has_value());
  auto one = std::dynamic_pointer_cast<const cds::AndFilterExpression>(selection.filterExpression(builder));
  ASSERT_TRUE(one);
  ASSERT_EQ(one->expressions().size(), 1u);
  EXPECT_EQ(one->expressions()[0], named);
}

class RecordRowsFeedTest : public platform::async::testing::LoopFixture {
 protected:
  struct Call {
    cds::FilterExpressionPtr filter;
    std::shared_ptr<Completer<rsd::Rows>> answer;
  };
  std::vector<Call> calls;
  std::vector<RecordRowsState> states;
  StreamController<cds::DataViewEventPtr> events = StreamController<cds::DataViewEventPtr>::broadcast();

  std::shared_ptr<RecordRowsFeed> feed() {
    return RecordRowsFeed::create(
        [this](cds::FilterExpressionPtr filter) {
          auto answer = std::make_shared<Completer<rsd::Rows>>();
          calls.push_back({std::move(filter), answer});
          return answer->future();
        },
        events.stream(), [this](const RecordRowsState& s) { states.push_back(s); });
  }
  void answer(std::size_t call, std::vector<std::string> rowIds) {
    rsd::Rows rows;
    for (auto& id : rowIds) rows.push_back(pick(id));
    calls.at(call).answer->complete(std::move(rows));
    loop.runUntilIdle();
  }
  void notice(cds::DataViewEventPtr event) {
    events.add(std::move(event));
    loop.runUntilIdle();
  }
};

TEST_F(RecordRowsFeedTest, TheFirstAnswerMustComeWithinTenSecondsOnTheLoopsClock) {
  auto f = feed();
  f->start(nullptr);
  loop.runUntilIdle();
  ASSERT_EQ(calls.size(), 1u);
  loop.advance(std::chrono::milliseconds(9999));
  EXPECT_EQ(f->state().kind, RecordRowsState::Kind::loading);
  loop.advance(std::chrono::milliseconds(1));
  ASSERT_EQ(f->state().kind, RecordRowsState::Kind::failed);
  EXPECT_FALSE(f->state().error.empty());
  // The late answer changes nothing, and notices no longer fetch: a new condition starts over.
  answer(0, {"a"});
  EXPECT_EQ(f->state().kind, RecordRowsState::Kind::failed);
  notice(std::make_shared<cds::RowsUpdatedDataViewEvent>(cds::DataViewOperationType::insert, std::nullopt));
  EXPECT_EQ(calls.size(), 1u);
  f->start(nullptr);
  loop.runUntilIdle();
  answer(1, {"a"});
  EXPECT_EQ(f->state().kind, RecordRowsState::Kind::loaded);
  f->close();
}

TEST_F(RecordRowsFeedTest, RowNoticesFetchAgainOneAfterTheOtherAndOtherNoticesDoNot) {
  auto f = feed();
  auto filter = cds::BaseFilterExpressionBuilder().equals(Tsid(1), cds::LiteralFilterValue::fromObject(cds::FilterRawValue("x")));
  f->start(filter);
  loop.runUntilIdle();
  answer(0, {"a"});
  ASSERT_EQ(ids(f->state().rows), std::vector<std::string>{"a"});
  // A slow answer after 10 s is fine once the first one came.
  const std::vector<std::pair<const char*, cds::DataViewEventPtr>> quiet{
      {"name", std::make_shared<cds::TableNameUpdatedDataViewEvent>(Tsid(3), "Players")},
      {"definition", std::make_shared<cds::DataViewUpdatedDataViewEvent>(std::set<cds::DataViewField>{cds::NameField()})},
      {"invalid", std::make_shared<cds::InvalidDataViewStateEvent>()},
  };
  for (const auto& [what, event] : quiet) {
    notice(event);
    EXPECT_EQ(calls.size(), 1u) << what;
  }
  const std::vector<cds::DataViewEventPtr> rowNotices{
      std::make_shared<cds::RowsUpdatedDataViewEvent>(cds::DataViewOperationType::update, std::nullopt),
      std::make_shared<cds::TableDataRowUpdatedDataViewEvent>(cds::DataViewOperationType::insert, std::nullopt),
      std::make_shared<cds::GraphRowUpdatedDataViewEvent>(cds::DataViewOperationType::delete_, std::nullopt, Tsid(3),
                                                          std::nullopt),
  };
  notice(rowNotices[0]);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].filter, filter);
  // Notices during a fetch wait for it, then are served by one more fetch.
  notice(rowNotices[1]);
  notice(rowNotices[2]);
  EXPECT_EQ(calls.size(), 2u);
  loop.advance(std::chrono::seconds(30));
  answer(1, {"a", "b"});
  EXPECT_EQ(ids(f->state().rows), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(calls.size(), 3u);
  answer(2, {"b"});
  EXPECT_EQ(ids(f->state().rows), std::vector<std::string>{"b"});
  EXPECT_EQ(calls.size(), 3u);
  f->close();
  notice(rowNotices[0]);
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(RecordRowsFeedTest, ANewFilterDropsTheAnswersOfTheOldOne) {
  auto f = feed();
  f->start(nullptr);
  loop.runUntilIdle();
  auto builder = cds::BaseFilterExpressionBuilder();
  auto narrow = builder.equals(Tsid(1), cds::LiteralFilterValue::fromObject(cds::FilterRawValue("b")));
  f->start(narrow);
  loop.runUntilIdle();
  ASSERT_EQ(calls.size(), 2u);
  answer(1, {"b"});
  answer(0, {"a", "b", "c"});
  EXPECT_EQ(ids(f->state().rows), std::vector<std::string>{"b"});
  // Loading, loading again, then only the newer answer.
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].kind, RecordRowsState::Kind::loading);
  EXPECT_EQ(states[1].kind, RecordRowsState::Kind::loading);
  EXPECT_EQ(states[2].kind, RecordRowsState::Kind::loaded);
  // A failing fetch shows its error.
  f->start(nullptr);
  loop.runUntilIdle();
  calls.back().answer->completeException(std::runtime_error("disk gone"));
  loop.runUntilIdle();
  EXPECT_EQ(f->state().kind, RecordRowsState::Kind::failed);
  EXPECT_EQ(f->state().error, "disk gone");
  f->close();
}

}  // namespace
}  // namespace veltra::document_manager
