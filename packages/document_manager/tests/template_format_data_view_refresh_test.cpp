// Elements kept in step with their live views on a real encrypted file with user-defined tables, the views
// followed as the editor's view follows them: records inserted, changed and deleted elsewhere reach a presented
// table (a row before the new-entry row, the new value shown, the row gone) and a data row (to the new-entry row
// and back when the record comes again), none of it recorded; a new name leaves a table alone, other columns
// rebuild it; an invalid view says so; a refresh that arrives while an edit waits for the editor is kept by it.

#include <gtest/gtest.h>

#include "template_format_live_view_fixture.h"

#include "veltra/document_manager/free_document/bloc/data_view_refresh_follower.h"
#include "veltra/document_manager/free_document/utils/reconstruct_table.h"
#include "veltra/document_manager/utils/cell_values.h"

namespace veltra::document_manager {
namespace {

using namespace live_testing;

const Tsid kDrView(31), kDrTable(901);

class TemplateFormatDataViewRefreshTest : public LiveViewEditorTest {
 protected:
  TemplateFormatDataViewRefreshTest() {
    async::Loop::Scope scope(host.loop);
    source->watch();
    follower = std::make_unique<DataViewRefreshFollower>(*editor);
  }
  ~TemplateFormatDataViewRefreshTest() override {
    async::Loop::Scope scope(host.loop);
    follower.reset();
  }
  // The players' view shown by a presented table of its records, stored; the history empty.
  void presentViewTable() {
    live = showStoredView(kDrView, players, {playerName, goalsColumn});
    TableElement empty;
    empty.id = kDrTable;
    empty.containerId = kLvRoot;
    empty.configs = GeneralConfigs::table(false);
    empty.dmDataViewIdField = kDrView;
    empty.maxNumberOfVisibleRows = 5;
    empty.rect = Rect::fromLTWH(20, 30, 400, 30);
    addRecordsTable(live, kDrView, players, empty, FreeDocumentArtifactType::instance);
    send([&] { editor->add<LvPresent>(asInstance()); });
    settle();
    window->changeStack().clear();
    ASSERT_EQ(follower->followed(), 1u);
  }
  const TableElement* table() {
    const auto* e = editor->state().isEditing() ? model().topLevelElements.find(kDrTable) : nullptr;
    return e && e->ptr ? static_cast<const TableElement*>(e->ptr.get()) : nullptr;
  }
  // Each row as the texts its cells show, "-" for the new-entry row.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const auto& r : table()->rows) {
      if (!r.dataViewRow || r.dataViewRow->transient()) {
        out.push_back("-");
        continue;
      }
      std::string shown;
      for (const auto& cell : r.cells)
        if (const auto* element = model().nestedOrHiddenElements.find(cell.id))
          shown += (shown.empty() ? "" : "|") + plainText(**element).value_or("?");
      out.push_back(shown);
    }
    return out;
  }
  static std::string recordIdOf(const std::string& rowId) {
    const auto id = lvds::DynamicDataViewRowId::fromJsonString(rowId);
    return id.idByColumn.empty() ? rowId : id.idByColumn.begin()->second.get<std::string>();
  }
  persistence::DynamicTableRow playerRow(Tsid id, std::optional<std::string> name, std::optional<std::int64_t> goals) {
    persistence::DynamicColumnValues values{{idColumnOf(players), DynamicValue(id)}};
    if (name) values[playerName] = DynamicValue(*name);
    if (goals) values[goalsColumn] = DynamicValue(*goals);
    persistence::DynamicTableValues t;
    t[players] = std::move(values);
    return persistence::DynamicTableRow(t);
  }
  // Another window's writes, announced through the broker once stored.
  void insertElsewhere(Tsid id, const std::string& name, std::int64_t goals) {
    run([&] { return rowOperations->insertRow(playerRow(id, name, goals), persistence::JoinMetadata{{}, {players}}); });
  }
  void updateElsewhere(Tsid id, const std::string& name, std::int64_t goals) {
    run([&] { return rowOperations->updateRow(playerRow(id, name, goals), persistence::JoinMetadata{{}, {players}}); });
  }
  void deleteElsewhere(Tsid id) {
    run([&] {
      return rowOperations->deleteRow(playerRow(id, std::nullopt, std::nullopt), persistence::JoinMetadata{{}, {players}});
    });
  }
  std::size_t records() { return run([&] { return view({playerName}, false)->getTabularRows(); }).size(); }
  // The id of the player's record, as the file holds it.
  Tsid idOf(const std::string& name) {
    auto fresh = view({playerName}, false);
    auto rows = run([&] { return fresh->getTabularRows(); });
    const auto names = column(rows, players, playerName);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (names[i] == name) return Tsid(std::stoll(recordIdOf(rows[i]->rowId())));
    ADD_FAILURE() << "no player " << name;
    return Tsid(0);
  }

  std::unique_ptr<DataViewRefreshFollower> follower;
  lvds::DataViewPtr live;
};

// The editor loading again (another document opening in it) leaves the subscriptions as they are; the next shown
// document's views decide.
TEST_F(TemplateFormatDataViewRefreshTest, ALoadingEditorKeepsItsSubscriptions) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  presentViewTable();
  const auto presented = asInstance();
  send([&] { editor->add<LvLoading>(); });
  ASSERT_FALSE(editor->state().isEditing());
  EXPECT_EQ(follower->followed(), 1u);
  send([&] { editor->add<LvPresent>(presented); });
  EXPECT_EQ(follower->followed(), 1u);
}

TEST_F(TemplateFormatDataViewRefreshTest, RecordsChangedElsewhereReachAPresentedTable) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  presentViewTable();
  ASSERT_EQ(rows(), (std::vector<std::string>{"Ana|3", "Bia|5", "-"}));
  const Tsid ana = idOf("Ana"), bia = idOf("Bia");
  struct Case {
    const char* what;
    std::function<void()> write;
    std::vector<std::string> shown;
    std::size_t records;
  };
  const Case cases[] = {
      {"a record inserted: a row before the new-entry row", [&] { insertElsewhere(Tsid(6001), "Rui", 7); },
       {"Ana|3", "Bia|5", "Rui|7", "-"}, 3},
      {"a record changed: its new values shown", [&] { updateElsewhere(bia, "Bia Luz", 9); },
       {"Ana|3", "Bia Luz|9", "Rui|7", "-"}, 3},
      {"a record deleted: its row gone, nothing deleted again", [&] { deleteElsewhere(ana); },
       {"Bia Luz|9", "Rui|7", "-"}, 2},
  };
  for (const auto& c : cases) {
    c.write();
    ASSERT_TRUE(pumpUntil([&] { return rows() == c.shown; })) << c.what << ": " << ::testing::PrintToString(rows());
    settle();
    EXPECT_EQ(rows(), c.shown) << c.what;
    EXPECT_EQ(records(), c.records) << c.what;
    EXPECT_EQ(message(), "") << c.what;
    EXPECT_FALSE(window->changeStack().canUndo()) << c.what << ": nothing is recorded";
    for (const auto& r : table()->rows)
      for (Tsid cell : r.idCellsAndValues()) EXPECT_TRUE(model().nestedOrHiddenElements.contains(cell)) << c.what;
  }
}

TEST_F(TemplateFormatDataViewRefreshTest, ARenameLeavesTheTableAndOtherColumnsRebuildIt) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  presentViewTable();
  const TableElement before = *table();
  run([&] { return live->setName("Squad list"); });
  settle();
  EXPECT_EQ(table()->columns, before.columns);
  EXPECT_TRUE(table()->isDataEqual(before));

  // The goals leave the view: the same table, with the name column alone, its rows kept.
  run([&] { return live->setColumns({playerName}); });
  ASSERT_TRUE(pumpUntil([&] { return table()->columns.size() == 1; }));
  settle();
  EXPECT_EQ(table()->id, before.id);
  EXPECT_EQ(table()->columns[0], before.columns[0]);
  EXPECT_EQ(rows(), (std::vector<std::string>{"Ana", "Bia", "-"}));
  EXPECT_FALSE(window->changeStack().canUndo());
}

// The view's columns change; the rebuild reads the table's stored looks while the file is held, and the editor is
// closed meanwhile. Nothing of it is touched once the read ends, and the file keeps the table as stored.
TEST_F(TemplateFormatDataViewRefreshTest, ARebuildWhoseEditorIsClosedWhileItReadsTheFileLeavesItAlone) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  presentViewTable();
  const auto before = storedRows();
  // The module busy: the refresh for the new columns waits for it, then for the file.
  async::Completer<void> busy;
  send([&] { moduleLock->synchronized([f = busy.future()] { return f; }).ignore(); });
  run([&] { return live->setColumns({playerName}); });
  settle();
  const auto gate = holdTransactions();
  send([&] { busy.complete(); });
  settle();
  send([&] {
    follower.reset();
    editor->close().ignore();
    editor.reset();
  });
  send([&] { gate->complete(true); });
  awaitEarlierWrites();
  settle();
  EXPECT_EQ(liveColumns(live), std::vector<Tsid>{playerName});
  EXPECT_EQ(storedRows(), before) << "a rebuild is shown, never stored";
  EXPECT_FALSE(window->changeStack().canUndo());
}

TEST_F(TemplateFormatDataViewRefreshTest, AnInvalidViewSaysSoAndLeavesItsTable) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  presentViewTable();
  const auto before = rows();
  send([&] {
    editor->add<UpdateElementsFromDataViewEvent>(live, std::make_shared<lvds::InvalidDataViewStateEvent>(), kDrView);
  });
  ASSERT_TRUE(pumpUntil([&] { return !message().empty(); }));
  EXPECT_EQ(message(), "Invalid data view: " + live->name);
  EXPECT_EQ(rows(), before);
}

TEST_F(TemplateFormatDataViewRefreshTest, ARefreshArrivingWhileAnEditWaitsIsKeptByIt) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  presentViewTable();
  // The editor busy: a column width waits for it while a record comes in elsewhere.
  async::Completer<void> held;
  const Tsid nameColumn = table()->columns[0];
  send([&] {
    editor->lock().synchronized([f = held.future()] { return f; }).ignore();
    editor->add<ResizeColumns>(kDrTable, WidthMap{{nameColumn, 150}});
  });
  insertElsewhere(Tsid(6002), "Leo", 2);
  ASSERT_TRUE(pumpUntil([&] { return rows().size() == 4; })) << "the refresh does not wait for the editor";
  send([&] { held.complete(); });
  ASSERT_TRUE(pumpUntil([&] { return window->changeStack().canUndo(); }));
  settle();
  EXPECT_EQ(widthOf(table()->headersWidths, nameColumn), std::optional<double>(150));
  EXPECT_EQ(rows(), (std::vector<std::string>{"Ana|3", "Bia|5", "Leo|2", "-"}));

  // A row removed here: the record's deletion comes back as an event, and the undo's insertion too; neither
  // doubles nor drops the row.
  const auto shown = rows();
  send([&] { editor->add<table_rows::RemoveRowFromTable>(kDrTable, 0); });
  ASSERT_TRUE(pumpUntil([&] { return rows().size() == 3; }));
  settle(std::chrono::milliseconds(400));
  EXPECT_EQ(rows(), (std::vector<std::string>{"Bia|5", "Leo|2", "-"}));
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntilOutcome([&] { return rows().size() == 4 && testing::editorIdle(editor); }));
  settle(std::chrono::milliseconds(400));
  EXPECT_EQ(rows(), shown);
  EXPECT_EQ(records(), 3u);
}

class TemplateFormatDataRowRefreshTest : public TemplateFormatDataViewRefreshTest {
 protected:
  // An entry view of the players' names and goals, its data row bound to Bia.
  Tsid bindRowToBia() {
    auto e = std::make_shared<CreateDMDataView>();
    e->dataSource = dataSource;
    e->displayType = DataViewDisplayType::entry;
    e->position = {40, 60};
    e->selectedColumns.emplace_back(tableNamed(players),
                                    std::vector<lvds::DataSourceColumnPtr>{columnOf(players, playerName),
                                                                           columnOf(players, goalsColumn)});
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
    EXPECT_TRUE(pumpUntil([&] { return model().templateDocument.dmDataViews.size() == 1 && values().size() == 2; }));
    settle();
    const Tsid view = model().templateDocument.dmDataViews.keys()[0];
    bia = idOf("Bia");
    send([&] { editor->add<UpdateDataRowWithRecord>(biaRowId(), view); });
    EXPECT_TRUE(pumpUntil([&] { return recordShown() == bia.toDecimal(); }));
    settle();
    window->changeStack().clear();
    return view;
  }
  std::string biaRowId() {
    return "{\"idByColumn\":{\"" + idColumnOf(players).toDecimal() + "\":\"" + bia.toDecimal() + "\"}}";
  }
  Tsid bia;
  std::vector<const CellElement*> values() {
    std::vector<const CellElement*> out;
    for (const auto& e : model().topLevelElements.values()) {
      if (!e.ptr || e->kind() != ElementKind::cell) continue;
      const auto* c = static_cast<const CellElement*>(e.ptr.get());
      if (c->dataViewDetails && !c->dataViewDetails->isHeader) out.push_back(c);
    }
    return out;
  }
  // The record the data row shows, "-" for the new-entry row, "?" when its cells disagree.
  std::string recordShown() {
    std::set<std::string> ids;
    for (const auto* c : values()) {
      const auto& d = *c->dataViewDetails;
      if (!d.dataViewCell) return "?";
      const auto row = d.dataViewCell->row();
      ids.insert(!row || row->transient() ? "-" : recordIdOf(row->rowId()));
    }
    return ids.size() == 1 ? *ids.begin() : "?";
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto* c : values()) out.push_back(plainText(*c).value_or("?"));
    return out;
  }
};

TEST_F(TemplateFormatDataRowRefreshTest, ADataRowFollowsItsRecordAwayAndBack) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const Tsid view = bindRowToBia();
  auto shownLive = model().getDataViewByDMDataViewId(view);
  ASSERT_TRUE(shownLive);
  ASSERT_EQ(follower->followed(), 1u);

  updateElsewhere(bia, "Bia Luz", 9);
  ASSERT_TRUE(pumpUntil([&] { return texts() == std::vector<std::string>{"Bia Luz", "9"}; }))
      << ::testing::PrintToString(texts());

  // Deleted elsewhere: the row shows the new-entry row, the view its rows unfiltered, the record remembered. The
  // cells lose their row as soon as the view lets it go, before the editor moves them: the wait is for the editor,
  // which moves the cells and remembers the record at once.
  deleteElsewhere(bia);
  const auto remembered = [&] { return model().rowIndexByDMDataViewIdByDeletedRowId->count(biaRowId()) == 1; };
  ASSERT_TRUE(pumpUntil([&] { return recordShown() == "-" && remembered(); })) << recordShown();
  settle();
  EXPECT_EQ(shownLive->filter, nullptr);
  ASSERT_EQ(model().rowIndexByDMDataViewIdByDeletedRowId->count(biaRowId()), 1u);
  EXPECT_EQ(model().rowIndexByDMDataViewIdByDeletedRowId->at(biaRowId()).count(view), 1u);

  // Another record coming changes nothing; the record itself coming back takes the row back, filtered again.
  insertElsewhere(Tsid(6003), "Eva", 1);
  settle(std::chrono::milliseconds(300));
  EXPECT_EQ(recordShown(), "-");
  insertElsewhere(bia, "Bia", 5);
  ASSERT_TRUE(pumpUntil([&] { return recordShown() == bia.toDecimal(); })) << recordShown();
  settle();
  EXPECT_NE(shownLive->filter, nullptr);
  EXPECT_EQ(run([&] { return shownLive->getTabularRows(); }).size(), 1u);
  EXPECT_EQ(model().rowIndexByDMDataViewIdByDeletedRowId->count(biaRowId()), 0u);
  EXPECT_FALSE(window->changeStack().canUndo()) << "nothing is recorded";
}

}  // namespace
}  // namespace veltra::document_manager
