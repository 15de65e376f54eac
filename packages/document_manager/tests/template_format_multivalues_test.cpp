// Value cells of multi-value columns on a real encrypted file, over a data-view cell that holds the column's list:
// cells added (one, one per column, the column's limit), removed with the list following and undo putting the
// values back into the list as it is then, grouped and laid out again with their undo, all of one index selected,
// and lists that cannot be written refused with nothing stored.

#include <gtest/gtest.h>

#include <algorithm>
#include "template_format_data_view_fixture.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_removal_events.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "template_format_outcome_wait.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
using namespace dv_testing;
namespace lds = persistence::data_sources;
using persistence::DynamicList;
using persistence::DynamicValue;

// The list behind a data row's multi-value column; every write is counted.
class MvListCell final : public lds::DataViewCell {
 public:
  MvListCell(DataSourceColumnPtr column, DynamicValue value) : column_(std::move(column)), value_(std::move(value)) {}
  std::shared_ptr<lds::DataViewRow> row() const override { return nullptr; }
  Tsid columnId() const override { return column_->id; }
  lds::CellValue value() const override { return value_; }
  Future<std::string> key() const override { return Future<std::string>::value("row-1:" + column_->id.toString()); }
  Future<DataSourceColumnPtr> columnMetadata() const override { return Future<DataSourceColumnPtr>::value(column_); }
  Future<void> updateValue(DynamicValue v) override {
    ++writes;
    value_ = std::move(v);
    return Future<void>::value();
  }
  void set(DynamicValue v) { value_ = std::move(v); }
  int writes = 0;

 private:
  DataSourceColumnPtr column_;
  DynamicValue value_;
};

DataSourceColumnPtr mvColumn(std::int64_t id, std::string name, std::int64_t limit) {
  lds::DataSourceColumnType type;
  type.columnType = ColumnType::text;
  return std::make_shared<lds::DataSourceColumn>(Tsid(id), Tsid(40), type, std::move(name), true, limit);
}

DynamicValue texts(std::vector<std::string> values) {
  DynamicList list;
  for (auto& v : values) list.emplace_back(std::move(v));
  return DynamicValue(std::move(list));
}

std::vector<std::string> textsOf(const lds::CellValue& value) {
  std::vector<std::string> out;
  const auto* plain = std::get_if<DynamicValue>(&value);
  if (!plain || !plain->is<DynamicList>()) return out;
  for (const auto& v : plain->get<DynamicList>()) out.push_back(v.isNull() ? "<none>" : v.get<std::string>());
  return out;
}

// The removal entry point other removals call, sent as an event so that it runs under the lock.
struct MvRemove final : TemplateFormatEvent, LayoutChange {
  explicit MvRemove(std::vector<Tsid> ids) : ids(std::move(ids)) {}
  std::vector<Tsid> ids;
  std::string name() const override { return "MvRemove"; }
};

// Shows the model as a presented instance is shown.
struct MvPresent final : TemplateFormatEvent {
  explicit MvPresent(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "MvPresent"; }
};

class MvEditor : public DvEditor {
 public:
  MvEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service,
           std::shared_ptr<flows::FormulaService> formulas, DvAnswers& answers)
      : DvEditor(std::move(window), std::move(service), std::move(formulas), answers) {
    onSync<MvPresent>([](const MvPresent& e, TemplateFormatEmitter& emit) {
      emit(TemplateFormatState::presentation(e.model, {}, std::nullopt));
    });
    on<MvRemove>([this](const MvRemove& e, TemplateFormatEmitter& emit) {
      auto ids = e.ids;
      return lock().synchronized([this, ids, emit] { return remove(ids, emit); });
    });
  }

 private:
  // As a caller of the removal does: its failures reported.
  Future<void> remove(std::vector<Tsid> ids, TemplateFormatEmitter emit) {
    std::exception_ptr failure;
    try {
      auto removed = removeMultivalueCells(emit, ids);
      co_await removed;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) reportLayoutFailure(logger_, "MvRemove", failure, emit);
  }
};



class TemplateFormatMultivaluesTest : public DataViewEditorTest {
 protected:
  // The fixture's model shown by an editor that also takes the removal event.
  TemplateFormatMultivaluesTest() {
    EXPECT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    auto shown = editor->state().sharedModel();
    async::Loop::Scope scope(host.loop);
    editor = std::make_unique<MvEditor>(window, service, formulas, answers);
    editor->add<DvShow>(shown);
  }

  struct Column {
    DataSourceColumnPtr column;
    std::shared_ptr<MvListCell> list;
  };

  Column column(std::int64_t id, std::string name, std::int64_t limit, std::vector<std::string> values) {
    auto c = mvColumn(id, std::move(name), limit);
    return {c, std::make_shared<MvListCell>(c, texts(std::move(values)))};
  }

  // A value cell of `column` at `index` with its label (id + 100) above it.
  std::pair<CellElementPtr, CellElementPtr> pair(std::int64_t id, const Column& col, std::int64_t index, double left,
                                                 double top) {
    CellElement label = CellElement::init({.containerId = Tsid(kDvRoot), .id = Tsid(id + 100),
                                           .rect = Rect::fromLTWH(left, top, 100, 30)});
    label.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(30), .dataViewColumnId = col.column->id,
                                            .isHeader = true, .columnMetadata = col.column};
    CellElement value = CellElement::init({.containerId = Tsid(kDvRoot), .id = Tsid(id),
                                           .rect = Rect::fromLTWH(left, top + 35, 200, 40)});
    value.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(30), .dataViewColumnId = col.column->id,
                                            .cellKey = "row-1", .dataViewCell = col.list,
                                            .columnMetadata = col.column, .multiValueIndex = index};
    value.headerId = label.id;
    return {std::make_shared<const CellElement>(std::move(value)), std::make_shared<const CellElement>(std::move(label))};
  }

  // Stores the cells and shows them, the DM data view selecting `columns`.
  void show(const std::vector<CellElementPtr>& onPages, const std::vector<CellElementPtr>& hidden,
            std::vector<Tsid> columns) {
    ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    for (const auto& c : onPages) ASSERT_TRUE(run([&] { return service->createCellElement(*c, true); }).has_value());
    for (const auto& c : hidden) ASSERT_TRUE(run([&] { return service->createCellElement(*c, false); }).has_value());
    FormatBlocModel model = editor->state().model();
    DMDataView view = *model.templateDocument.dmDataViews.find(Tsid(30));
    view.selectedColumns.put(Tsid(40), std::move(columns));
    std::vector<TemplateElementPtr> top(onPages.begin(), onPages.end());
    model = model.replaceTemplate(model.templateDocument.addOrUpdateDMDataView(view)).addTemplateElements(top);
    auto nested = model.nestedOrHiddenElements;
    for (const auto& c : hidden) nested.put(c->id, Shared<CellElement>(c));
    model = model.replaceAllCellElements(std::move(nested)).rebuildPages();
    auto shared = std::make_shared<const FormatBlocModel>(std::move(model));
    send([&] { editor->add<DvShow>(shared); });
  }

  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const char* query : {"SELECT id, rect, type, metadata, parent_element FROM document_manager__free_doc_elements "
                              "ORDER BY id",
                              "SELECT ordered_ids FROM document_manager__free_containers ORDER BY id"})
      for (const auto& row : sql(query).rows)
        for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    return out;
  }
  const FormatBlocModel& model() { return editor->state().model(); }
  const CellElement* onPage(std::int64_t id) {
    const auto* e = model().topLevelElements.find(Tsid(id));
    return e && e->ptr->kind() == ElementKind::cell ? static_cast<const CellElement*>(e->ptr.get()) : nullptr;
  }
  // The ids of the value cells of a column on the pages, by index.
  std::vector<Tsid> valuesOf(Tsid columnId) {
    std::vector<std::pair<std::int64_t, Tsid>> found;
    for (const auto& e : model().topLevelElements.values()) {
      if (e->kind() != ElementKind::cell) continue;
      const auto& c = static_cast<const CellElement&>(*e);
      if (c.dataViewDetails && !c.dataViewDetails->isHeader && c.dataViewDetails->dataViewColumnId == columnId &&
          c.dataViewDetails->multiValueIndex && !c.groupedCellsIds)
        found.emplace_back(*c.dataViewDetails->multiValueIndex, c.id);
    }
    std::sort(found.begin(), found.end());
    std::vector<Tsid> out;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].first, static_cast<std::int64_t>(i)) << "indexes run 0, 1, 2, ...";
      out.push_back(found[i].second);
    }
    return out;
  }
  std::size_t entries() { return window->changeStack().undoQueue().size(); }
  // An undo's entry moves before its replay writes: the wait is for the replay to end too.
  void waitEntries(std::size_t n) {
    ASSERT_TRUE(pumpUntil([&] { return entries() == n && testing::editorIdle(editor); }, testing::kOutcomeWait));
    settle();
  }
  void undo() {
    const auto n = entries();
    send([&] { window->requestUndo(); });
    waitEntries(n - 1);
  }
  void redo() {
    const auto n = entries();
    send([&] { window->requestRedo(); });
    waitEntries(n + 1);
  }
};

TEST_F(TemplateFormatMultivaluesTest, AddingAValueCellFollowsTheChosenCellAndTheColumnsLimit) {
  auto nick = column(110, "Nicknames", 3, {"Ze", "Tino"});
  auto [v0, l0] = pair(201, nick, 0, 40, 40);
  auto [v1, l1] = pair(202, nick, 1, 40, 140);
  show({l0, v0, l1, v1}, {}, {Tsid(110)});
  const auto before = rows();

  send([&] { editor->add<AddIndividualMultivalueCell>(Tsid(202)); });
  waitEntries(1);
  const auto ids = valuesOf(Tsid(110));
  ASSERT_EQ(ids.size(), 3u);
  const CellElement* added = onPage(ids[2].toLong());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->rect, Rect::fromLTWH(50, 185, 200, 40)) << "10 px right of and below the chosen cell, its size";
  ASSERT_TRUE(added->headerId.has_value());
  const CellElement* label = onPage(added->headerId->toLong());
  ASSERT_NE(label, nullptr) << "the chosen cell's label is visible, so is the new one";
  EXPECT_EQ(label->rect, Rect::fromLTWH(50, 150, 100, 30));
  EXPECT_EQ(editor->state().selectedElementIds(), (std::vector<Tsid>{added->id, label->id}));
  EXPECT_EQ(textsOf(nick.list->value()), (std::vector<std::string>{"Ze", "Tino"})) << "nothing written for an empty cell";
  const auto after = rows();
  EXPECT_NE(after, before);

  undo();
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(valuesOf(Tsid(110)), (std::vector<Tsid>{Tsid(201), Tsid(202)}));
  EXPECT_EQ(textsOf(nick.list->value()), (std::vector<std::string>{"Ze", "Tino"}));
  // The redo brings back a cell that showed no value: it says so and leaves the list alone.
  std::vector<std::string> severe;
  auto& hub = platform::logging::LogHub::instance();
  const auto listening = hub.addListener([&severe](const platform::logging::LogRecord& r) {
    if (r.loggerName == "TemplateFormatMultivaluesMixin" && r.level == platform::logging::Level::SEVERE) {
      severe.push_back(r.message);
    }
  });
  redo();
  hub.removeListener(listening);
  EXPECT_EQ(rows(), after);
  EXPECT_EQ(valuesOf(Tsid(110)).size(), 3u);
  EXPECT_EQ(nick.list->writes, 0);
  EXPECT_EQ(severe, std::vector<std::string>{"No object was passed to undo"});

  // The third value is the column's last: a fourth is refused with a message, nothing stored or recorded.
  send([&] { editor->add<AddIndividualMultivalueCell>(Tsid(201)); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value(); }));
  EXPECT_EQ(editor->state().snackbarMessage()->text, "This column takes at most 3 values.");
  EXPECT_EQ(rows(), after);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(TemplateFormatMultivaluesTest, OneValueForEachColumnSkipsFullColumnsAndGroups) {
  auto nick = column(110, "Nicknames", 3, {"a", "b", "c"});
  auto role = column(111, "Roles", 0, {"GK"});
  auto team = column(112, "Teams", 0, {});
  auto [n0, nl0] = pair(201, nick, 0, 40, 40);
  auto [n1, nl1] = pair(202, nick, 1, 40, 140);
  auto [n2, nl2] = pair(203, nick, 2, 40, 240);
  auto [r0, rl0] = pair(211, role, 0, 300, 40);
  auto [t0, tl0] = pair(221, team, 0, 300, 300);
  // Teams shows its values grouped: the grouped cell is skipped.
  auto grouped = std::make_shared<const CellElement>(t0->copyWith({.groupedCellsIds = std::vector<Tsid>{Tsid(229)}}));
  show({nl0, n0, nl1, n1, nl2, n2, rl0, r0, tl0, grouped}, {}, {Tsid(110), Tsid(111), Tsid(112), Tsid(113)});
  const auto before = rows();

  DMDataView view = *model().templateDocument.dmDataViews.find(Tsid(30));
  send([&] { editor->add<AddOneMultivalueForEachColumn>(view, 0); });
  waitEntries(1);
  EXPECT_EQ(valuesOf(Tsid(110)).size(), 3u) << "the full column is skipped";
  const auto roles = valuesOf(Tsid(111));
  ASSERT_EQ(roles.size(), 2u);
  EXPECT_EQ(onPage(roles[1].toLong())->rect, Rect::fromLTWH(310, 85, 200, 40));
  EXPECT_EQ(editor->state().selectedElementIds().size(), 2u) << "the new cell and its label";
  undo();
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(valuesOf(Tsid(111)), (std::vector<Tsid>{Tsid(211)}));

  // An index no column shows adds nothing and records nothing.
  send([&] { editor->add<AddOneMultivalueForEachColumn>(view, 7); });
  settle();
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(entries(), 0u);
}

TEST_F(TemplateFormatMultivaluesTest, RemovedValuesLeaveTheListAndUndoPutsThemBackIntoTheListAsItIsThen) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> removed;
    std::vector<std::string> left;
    std::vector<Tsid> cellsLeft;
    // The list changed elsewhere after the removal, and what the undo then gives.
    std::vector<std::string> meanwhile, undone;
  };
  const Case cases[] = {
      {"the middle value", {202}, {"a", "c"}, {Tsid(201), Tsid(203)}, {"a", "z"}, {"a", "b", "z"}},
      {"the first two values", {201, 202}, {"c"}, {Tsid(203)}, {"y"}, {"a", "b", "y"}},
      {"the last value", {203}, {"a", "b"}, {Tsid(201), Tsid(202)}, {"a", "b", "d"}, {"a", "b", "c", "d"}},
  };
  auto nick = column(110, "Nicknames", 0, {"a", "b", "c"});
  auto [v0, l0] = pair(201, nick, 0, 40, 40);
  auto [v1, l1] = pair(202, nick, 1, 40, 140);
  auto [v2, l2] = pair(203, nick, 2, 40, 240);
  // The second value's label is hidden: it leaves the hidden elements, the root order untouched by it.
  show({l0, v0, v1, l2, v2}, {l1}, {Tsid(110)});
  const auto before = rows();
  const auto order = model().orderedIds();
  for (const auto& c : cases) {
    std::vector<Tsid> ids;
    for (auto id : c.removed) ids.push_back(Tsid(id));
    send([&] { editor->add<MvRemove>(ids); });
    waitEntries(1);
    EXPECT_EQ(textsOf(nick.list->value()), c.left) << c.what;
    EXPECT_EQ(valuesOf(Tsid(110)), c.cellsLeft) << c.what;
    EXPECT_TRUE(editor->state().selectedElementIds().empty()) << c.what;
    const bool secondGone = std::find(ids.begin(), ids.end(), Tsid(202)) != ids.end();
    EXPECT_EQ(model().nestedOrHiddenElements.contains(Tsid(302)), !secondGone) << c.what;
    for (Tsid id : ids) EXPECT_FALSE(model().topLevelElements.contains(Tsid(id.toLong() + 100))) << c.what;
    const auto after = rows();

    nick.list->set(texts(c.meanwhile));
    undo();
    EXPECT_EQ(textsOf(nick.list->value()), c.undone) << c.what;
    EXPECT_EQ(valuesOf(Tsid(110)), (std::vector<Tsid>{Tsid(201), Tsid(202), Tsid(203)})) << c.what;
    EXPECT_TRUE(model().nestedOrHiddenElements.contains(Tsid(302))) << c.what;
    EXPECT_EQ(rows(), before) << c.what;
    redo();
    EXPECT_EQ(rows(), after) << c.what;
    EXPECT_EQ(valuesOf(Tsid(110)), c.cellsLeft) << c.what;
    undo();
    EXPECT_EQ(textsOf(nick.list->value()), c.undone) << c.what;
    EXPECT_EQ(rows(), before) << c.what;
    EXPECT_EQ(model().orderedIds().size(), order.size()) << c.what;
    window->changeStack().clear();
    nick.list->set(texts({"a", "b", "c"}));
  }
}

TEST_F(TemplateFormatMultivaluesTest, ListsThatCannotBeWrittenAreRefusedWithNothingStored) {
  struct Case {
    const char* what;
    DynamicValue list;
  };
  const Case cases[] = {
      {"a value that is no list", DynamicValue(std::string("a, b"))},
      {"a number in a text column's list", DynamicValue(DynamicList{DynamicValue(std::string("a")),
                                                                    DynamicValue(std::int64_t(7)),
                                                                    DynamicValue(std::string("c"))})},
  };
  auto nick = column(110, "Nicknames", 0, {"a", "b", "c"});
  auto [v0, l0] = pair(201, nick, 0, 40, 40);
  auto [v1, l1] = pair(202, nick, 1, 40, 140);
  show({l0, v0, l1, v1}, {}, {Tsid(110)});
  const auto before = rows();
  for (const auto& c : cases) {
    nick.list->set(c.list);
    send([&] { editor->add<ClearSnackbarMessage>(); });
    send([&] { editor->add<MvRemove>(std::vector<Tsid>{Tsid(201)}); });
    ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value(); })) << c.what;
    EXPECT_EQ(editor->state().snackbarMessage()->text, "An error occurred in the intended operation.") << c.what;
    EXPECT_EQ(rows(), before) << c.what;
    EXPECT_EQ(entries(), 0u) << c.what;
    EXPECT_EQ(nick.list->writes, 0) << c.what;
    EXPECT_TRUE(model().topLevelElements.contains(Tsid(201))) << c.what;
  }
}

TEST_F(TemplateFormatMultivaluesTest, GroupingHidesTheValuesUnderOneCellAndUngroupingLaysThemOut) {
  auto nick = column(110, "Nicknames", 0, {"a", "b", "c"});
  auto [v0, l0] = pair(201, nick, 0, 40, 100);
  auto [v1, l1] = pair(202, nick, 1, 40, 200);
  auto [v2, l2] = pair(203, nick, 2, 40, 300);
  show({l0, v0, l1, v1, l2, v2}, {}, {Tsid(110)});
  send([&] { editor->add<selection::ChangeSelectedElement>(Tsid(202)); });
  settle();
  const auto before = rows();
  const std::vector<Tsid> six{Tsid(301), Tsid(201), Tsid(302), Tsid(202), Tsid(303), Tsid(203)};

  send([&] { editor->add<GroupMultivalues>(Tsid(201)); });
  waitEntries(1);
  const auto& selection = editor->state().selectedElementIds();
  ASSERT_EQ(selection.size(), 2u);
  const CellElement* header = onPage(selection[0].toLong());
  const CellElement* grouped = onPage(selection[1].toLong());
  ASSERT_TRUE(header && grouped);
  EXPECT_EQ(grouped->rect.left, 40);
  EXPECT_EQ(grouped->rect.top, 135) << "at the chosen cell";
  EXPECT_EQ(header->rect, Rect::fromLTWH(40, 100, 100, 30)) << "35 px above it";
  ASSERT_TRUE(grouped->groupedCellsIds.has_value());
  EXPECT_EQ(*grouped->groupedCellsIds, (std::vector<Tsid>{Tsid(201), Tsid(202), Tsid(203)}));
  for (Tsid id : six) {
    EXPECT_FALSE(model().topLevelElements.contains(id));
    ASSERT_TRUE(model().nestedOrHiddenElements.contains(id));
  }
  for (Tsid id : {Tsid(201), Tsid(202), Tsid(203)})
    EXPECT_EQ(model().nestedOrHiddenElements.find(id)->get()->parentCellId, grouped->id);
  const Tsid groupedId = grouped->id;
  const auto groupedRows = rows();
  EXPECT_NE(groupedRows, before);

  undo();
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(editor->state().selectedElementIds(), (std::vector<Tsid>{Tsid(202)})) << "the selection before";
  EXPECT_EQ(onPage(202)->rect, v1->rect);
  redo();
  EXPECT_EQ(rows(), groupedRows);

  send([&] { editor->add<UngroupMultivalues>(groupedId); });
  waitEntries(2);
  EXPECT_FALSE(model().topLevelElements.contains(groupedId));
  EXPECT_EQ(editor->state().selectedElementIds(), six);
  // From 40 px above the grouped cell: label, 5 px, value, 10 px, next label, ...
  const double tops[] = {95, 130, 180, 215, 265, 300};
  for (std::size_t i = 0; i < six.size(); ++i) {
    const CellElement* c = onPage(six[i].toLong());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->rect.top, tops[i]) << i;
    EXPECT_EQ(c->rect.left, 40) << i;
    EXPECT_FALSE(c->parentCellId.has_value()) << i;
  }
  EXPECT_EQ(valuesOf(Tsid(110)), (std::vector<Tsid>{Tsid(201), Tsid(202), Tsid(203)}));
  const auto ungroupedRows = rows();
  undo();
  EXPECT_EQ(rows(), groupedRows);
  EXPECT_TRUE(model().topLevelElements.contains(groupedId));
  redo();
  EXPECT_EQ(rows(), ungroupedRows);
  EXPECT_EQ(nick.list->writes, 0) << "grouping changes no value";
}

TEST_F(TemplateFormatMultivaluesTest, SelectingByIndexTakesEveryColumnsCellOfThatIndexWithVisibleLabels) {
  auto nick = column(110, "Nicknames", 0, {"a", "b"});
  auto role = column(111, "Roles", 0, {"GK", "DF"});
  auto [n0, nl0] = pair(201, nick, 0, 40, 40);
  auto [n1, nl1] = pair(202, nick, 1, 40, 140);
  auto [r0, rl0] = pair(211, role, 0, 300, 40);
  auto [r1, rl1] = pair(212, role, 1, 300, 140);
  auto [h1, hl1] = pair(213, role, 1, 500, 140);
  // Role 212's label is hidden; 213 is a value hidden inside a group.
  show({nl0, n0, nl1, n1, rl0, r0, r1}, {rl1, h1, hl1}, {Tsid(110), Tsid(111)});
  send([&] { editor->add<selection::ChangeSelectedElement>(Tsid(212)); });
  settle();
  send([&] { editor->add<SelectAllMultivaluesByIndex>(); });
  settle();
  EXPECT_EQ(editor->state().selectedElementIds(), (std::vector<Tsid>{Tsid(202), Tsid(302), Tsid(212)}));
  EXPECT_EQ(entries(), 0u);
}

TEST_F(TemplateFormatMultivaluesTest, APresentedValueWhoseLabelIsGoneStaysWhenTheSelectionIsRemoved) {
  auto nick = column(110, "Nicknames", 0, {"a", "b", "c"});
  auto [v0, l0] = pair(201, nick, 0, 40, 40);
  auto [v1, l1] = pair(202, nick, 1, 40, 140);
  auto [v2, l2] = pair(203, nick, 2, 40, 240);
  // The second value's label is stored nowhere.
  show({l0, v0, v1, l2, v2}, {}, {Tsid(110)});
  ASSERT_TRUE(pumpUntil([&] { return onPage(203) != nullptr; }));
  auto shown = editor->state().sharedModel();
  send([&] { editor->add<MvPresent>(shown); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isPresentation(); }));
  std::vector<std::string> warnings;
  const auto listener = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == "TemplateFormatSelectionMixin" && r.level.name == std::string("WARNING")) warnings.push_back(r.message);
  });
  const auto before = rows();
  send([&] { editor->add<RemoveSelectedElements>(std::vector<Tsid>{Tsid(202)}); });
  settle();
  EXPECT_EQ(textsOf(nick.list->value()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(entries(), 0u);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Header not found for multivalue cell " + Tsid(202).toString()),
            warnings.end());
  // A value whose label is there goes, its label with it.
  send([&] { editor->add<RemoveSelectedElements>(std::vector<Tsid>{Tsid(201)}); });
  waitEntries(1);
  platform::logging::LogHub::instance().removeListener(listener);
  EXPECT_EQ(textsOf(nick.list->value()), (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(model().topLevelElements.contains(Tsid(301)));
}

// A removal whose page list is refused after its value cells were stored leaves the file, the list and the shown
// cells as they were: the list is written only once nothing of the removal can be refused any more.
TEST_F(TemplateFormatMultivaluesTest, ARemovalRefusedAfterItsValuesLeavesTheListAsItWas) {
  auto nick = column(110, "Nicknames", 0, {"a", "b", "c"});
  auto [v0, l0] = pair(201, nick, 0, 40, 40);
  auto [v1, l1] = pair(202, nick, 1, 40, 140);
  auto [v2, l2] = pair(203, nick, 2, 40, 40);
  // The third value and its label alone on a second page.
  auto onSecond = [](CellElementPtr cell) {
    CellElement moved = *cell;
    moved.pageIndex = 1;
    return std::make_shared<const CellElement>(std::move(moved));
  };
  v2 = onSecond(v2);
  l2 = onSecond(l2);
  show({l0, v0, l1, v1, l2, v2}, {}, {Tsid(110)});
  ASSERT_TRUE(pumpUntil([&] { return onPage(203) != nullptr; }));
  {
    FreeDocument twoPages = model().templateDocument;
    twoPages.pagesPortrait = {true, true};
    if (!twoPages.pagesStructure.empty()) twoPages.pagesStructure.resize(2, twoPages.pagesStructure.front());
    ASSERT_TRUE(run([&] { return service->updateTemplate(twoPages); }));
    auto laid = std::make_shared<const FormatBlocModel>(model().replaceTemplate(twoPages).rebuildPages());
    send([&] { editor->add<DvShow>(laid); });
  }
  ASSERT_TRUE(pumpUntil([&] { return model().templateDocument.pagesPortrait.size() == 2u; }));
  auto shown = editor->state().sharedModel();
  send([&] { editor->add<MvPresent>(shown); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isPresentation(); }));
  sql("CREATE TRIGGER refuse_pages BEFORE UPDATE ON document_manager__free_documents BEGIN "
      "SELECT RAISE(ABORT, 'pages refused'); END");
  const auto before = rows();
  send([&] { editor->add<RemoveSelectedElements>(std::vector<Tsid>{Tsid(203)}); });
  settle();
  EXPECT_EQ(textsOf(nick.list->value()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(entries(), 0u);
  EXPECT_NE(onPage(203), nullptr) << "shown as before";
  // Once the pages may be written, the same removal takes the value out of the list.
  sql("DROP TRIGGER refuse_pages");
  send([&] { editor->add<RemoveSelectedElements>(std::vector<Tsid>{Tsid(203)}); });
  waitEntries(1);
  EXPECT_EQ(textsOf(nick.list->value()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(model().templateDocument.pagesPortrait.size(), 1u);
}

TEST_F(TemplateFormatMultivaluesTest, RemovingOneCellTakesOneValueUntilOnlyOneIsLeft) {
  auto nick = column(110, "Nicknames", 0, {"a", "b"});
  auto [v0, l0] = pair(201, nick, 0, 40, 40);
  auto [v1, l1] = pair(202, nick, 1, 40, 140);
  show({l0, v0, l1, v1}, {}, {Tsid(110)});
  send([&] { editor->add<RemoveIndividualCell>(Tsid(201)); });
  waitEntries(1);
  EXPECT_EQ(textsOf(nick.list->value()), std::vector<std::string>{"b"});
  EXPECT_EQ(valuesOf(Tsid(110)), std::vector<Tsid>{Tsid(202)});
  // The last value is no longer one of several: its removal is a column drop, and this template has no data
  // source for it, so nothing changes.
  const auto before = rows();
  send([&] { editor->add<RemoveIndividualCell>(Tsid(202)); });
  settle();
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(valuesOf(Tsid(110)), std::vector<Tsid>{Tsid(202)});
  EXPECT_EQ(textsOf(nick.list->value()), std::vector<std::string>{"b"});
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace veltra::document_manager
