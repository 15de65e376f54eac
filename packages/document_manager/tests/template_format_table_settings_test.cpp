// How a table is shown, on a real encrypted file: column widths and order stored, undone and redone from what
// storage holds; bad widths refused with a message and nothing stored; metadata replaced whole and stored without
// an undo entry; a rule set (of a table or a box) one undoable edit replayed onto the metadata of then; the selected
// row shown only, never stored nor recorded.

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

#include "cf_scripted_formula_service.h"
#include "local_references.h"
#include "free_document_test_service.h"
#include "table_fixtures.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_insert_events.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "template_format_outcome_wait.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
using test_tables::queryResults;
using test_tables::queryTitles;

const Tsid kTsUser(79);
constexpr std::int64_t kTsDoc = 1, kTsRoot = 10;

struct TsShow final : TemplateFormatEvent {
  explicit TsShow(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "TsShow"; }
};

class TsEditor : public TemplateFormatBloc {
 public:
  TsEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service,
           std::shared_ptr<flows::FormulaService> formulas)
      : TemplateFormatBloc({}, {}, Tsid(kTsDoc),
                           {.documentService = std::move(window), .service = std::move(service),
                            .formulaService = std::move(formulas)}) {
    onSync<TsShow>([](const TsShow& e, TemplateFormatEmitter& emit) { emit(TemplateFormatState::formatting(e.model)); });
  }
};

class TemplateFormatTableSettingsTest : public DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  TemplateFormatTableSettingsTest() {
    references = testing::localReferences(host, locator, kTsUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });
    FreeDocument d = testing::a4TestTemplate(Tsid(kTsDoc), kTsUser, Tsid(kTsRoot), {true});
    d.logicalPixelsSize = d.computedLogicalPixelsSize();
    ElementContainer root;
    root.id = Tsid(kTsRoot);
    EXPECT_EQ(run([&] { return service->createTemplate(root, d); }), Tsid(kTsDoc));
    OrderedMap<ElementContainer> containers;
    containers.put(root.id, root);
    auto stored = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kTsDoc)); });
    EXPECT_TRUE(stored.has_value());
    auto model = std::make_shared<const FormatBlocModel>(
        FormatBlocModel::withMigration({}, containers, {}, {}, root.id, stored ? *stored : d, {}));
    async::Loop::Scope scope(host.loop);
    editor = std::make_unique<TsEditor>(window, service, formulas);
    editor->add<TsShow>(model);
  }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      editor.reset();
    }
    DaoTest::TearDown();
  }

  void send(std::function<void()> act) {
    async::Loop::Scope scope(host.loop);
    act();
    settle();
  }
  // A table of `columns` columns and three rows placed and selected, the change stack then cleared.
  Tsid placeTable(std::size_t columns) {
    EXPECT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    send([&] {
      editor->add<AddLLMQueryTable>(Point{300, 300}, queryTitles(columns, "Col "), queryResults(3, columns));
    });
    EXPECT_TRUE(pumpUntil([&] { return shown() != nullptr; }));
    window->changeStack().clear();
    return shown() ? shown()->id : Tsid(0);
  }
  const TableElement* shown() {
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::table) return static_cast<const TableElement*>(e.ptr.get());
    return nullptr;
  }
  persistence::ElementMetadata stored(Tsid id) {
    auto m = run([&] { return service->getMetadataByElementId(id); });
    EXPECT_TRUE(m.has_value());
    return m ? *m : persistence::ElementMetadata{};
  }
  std::vector<std::string> storedRows() {
    std::vector<std::string> out;
    for (const auto& row : sql("SELECT id, rect, metadata FROM document_manager__free_doc_elements ORDER BY id").rows)
      for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    return out;
  }
  // What the table's layout is in storage: its rectangle, columns, widths and cells by row.
  struct TsLayout {
    std::string rect;
    std::optional<std::vector<Tsid>> columns;
    std::optional<persistence::ElementMetadata::IdWidths> widths;
    std::optional<std::vector<std::vector<Tsid>>> cells;
    bool operator==(const TsLayout&) const = default;
  };
  TsLayout storedLayout(Tsid id) {
    TsLayout out;
    for (const auto& row : sql("SELECT rect FROM document_manager__free_doc_elements WHERE id = " + id.toDecimal()).rows)
      out.rect = testing::storedValueText(row.values.at(0));
    const auto m = stored(id);
    out.columns = m.columnIds;
    out.widths = m.headersWidths;
    out.cells = m.matrixIds;
    return out;
  }
  std::string message() {
    const auto& m = editor->state().snackbarMessage();
    return m ? m->text : "";
  }
  // The ids of each row's cells, in column order.
  static std::vector<std::vector<Tsid>> cellIds(const TableElement& t) {
    std::vector<std::vector<Tsid>> out;
    for (const auto& row : t.rows) {
      out.emplace_back();
      for (const auto& cell : row.cells) out.back().push_back(cell.id);
    }
    return out;
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  std::unique_ptr<TsEditor> editor;
  std::int64_t lastId = 7000;
};

TEST_F(TemplateFormatTableSettingsTest, ColumnWidthsAreStoredUndoneAndRedone) {
  const Tsid id = placeTable(3);
  ASSERT_NE(shown(), nullptr);
  const std::vector<Tsid> columns = shown()->columns;
  const double oldWidth = shown()->rect.width();
  const auto before = storedLayout(id);

  // Two columns given: the third keeps its width, the table is the sum.
  const double third = *widthOf(shown()->headersWidths, columns[2]);
  send([&] { editor->add<ResizeColumns>(id, WidthMap{{columns[0], 100}, {columns[1], 150}}); });
  ASSERT_TRUE(pumpUntil([&] { return shown()->rect.width() != oldWidth; }));
  EXPECT_DOUBLE_EQ(shown()->rect.width(), 250 + third);
  const WidthMap expected{{columns[0], 100}, {columns[1], 150}, {columns[2], third}};
  EXPECT_EQ(shown()->headersWidths, expected);
  EXPECT_EQ(stored(id).headersWidths, expected);
  const auto after = storedLayout(id);
  EXPECT_NE(after.rect, before.rect);

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil([&] { return shown()->rect.width() == oldWidth && testing::editorIdle(editor); },
                        testing::kOutcomeWait));
  EXPECT_EQ(storedLayout(id), before);
  send([&] { window->requestRedo(); });
  ASSERT_TRUE(pumpUntil([&] { return shown()->rect.width() != oldWidth && testing::editorIdle(editor); },
                        testing::kOutcomeWait));
  EXPECT_EQ(storedLayout(id), after);
}

TEST_F(TemplateFormatTableSettingsTest, BadWidthsAreRefusedWithAMessageAndNothingStored) {
  const Tsid id = placeTable(2);
  ASSERT_NE(shown(), nullptr);
  const std::vector<Tsid> columns = shown()->columns;
  const auto before = storedRows();
  const WidthMap widthsBefore = shown()->headersWidths;
  struct Case {
    const char* what;
    WidthMap widths;
  };
  const Case cases[] = {
      {"negative", {{columns[0], -10}}},
      {"zero", {{columns[0], 0}, {columns[1], 80}}},
      {"not a number", {{columns[1], std::numeric_limits<double>::quiet_NaN()}}},
      {"infinite", {{columns[1], std::numeric_limits<double>::infinity()}}},
      {"a column the table lacks", {{columns[0], 90}, {Tsid(424242), 90}}},
  };
  for (const auto& c : cases) {
    send([&] { editor->add<TsShow>(editor->state().sharedModel()); });
    send([&] { editor->add<ResizeColumns>(id, c.widths); });
    EXPECT_TRUE(pumpUntil([&] { return !message().empty(); })) << c.what;
    EXPECT_EQ(message(), "Column widths must be positive numbers for columns of the table.") << c.what;
    EXPECT_EQ(shown()->headersWidths, widthsBefore) << c.what;
    EXPECT_EQ(storedRows(), before) << c.what;
    EXPECT_FALSE(window->changeStack().canUndo()) << c.what;
  }
}

TEST_F(TemplateFormatTableSettingsTest, AColumnMovedSwapsPlacesInEveryRowAndComesBack) {
  const Tsid id = placeTable(3);
  ASSERT_NE(shown(), nullptr);
  const std::vector<Tsid> columns = shown()->columns;
  const auto cellsBefore = cellIds(*shown());
  const auto before = storedLayout(id);

  // Moving the first column to the last place is a swap: the middle one stays.
  send([&] { editor->add<ReorderColumn>(columns[0], 2); });
  ASSERT_TRUE(pumpUntil([&] { return shown()->columns != columns; }));
  EXPECT_EQ(shown()->columns, (std::vector<Tsid>{columns[2], columns[1], columns[0]}));
  const auto cellsAfter = cellIds(*shown());
  ASSERT_EQ(cellsAfter.size(), cellsBefore.size());
  for (std::size_t r = 0; r < cellsBefore.size(); ++r)
    EXPECT_EQ(cellsAfter[r], (std::vector<Tsid>{cellsBefore[r][2], cellsBefore[r][1], cellsBefore[r][0]})) << r;
  EXPECT_EQ(stored(id).columnIds, shown()->columns);
  EXPECT_EQ(shown()->headersWidths.front().first, columns[2]);

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(
      pumpUntil([&] { return shown()->columns == columns && testing::editorIdle(editor); }, testing::kOutcomeWait));
  EXPECT_EQ(cellIds(*shown()), cellsBefore);
  EXPECT_EQ(storedLayout(id), before);

  // Places past the table, and columns it lacks, change nothing.
  window->changeStack().clear();
  const auto rowsBefore = storedRows();
  const std::pair<Tsid, std::int64_t> ignored[] = {{columns[0], 3}, {columns[0], -1}, {Tsid(424242), 1}};
  for (const auto& [column, index] : ignored) {
    send([&] { editor->add<ReorderColumn>(column, index); });
    EXPECT_EQ(shown()->columns, columns) << index;
  }
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_FALSE(window->changeStack().canUndo());
}

TEST_F(TemplateFormatTableSettingsTest, MetadataIsReplacedWholeAndStoredWithoutAnUndoEntry) {
  const Tsid id = placeTable(2);
  ASSERT_NE(shown(), nullptr);
  const auto withFirst = JsonObject(nlohmann::ordered_json{{"caption", "Jogadores"}, {"pinned", true}});
  const auto withSecond = JsonObject(nlohmann::ordered_json{{"note", "only this"}});
  for (const auto& metadata : {withFirst, withSecond}) {
    send([&] { editor->add<UpdateTableMetadata>(id, metadata); });
    ASSERT_TRUE(pumpUntil([&] { return shown()->metadata && shown()->metadata->value == metadata.value; }));
    const auto kept = stored(id).metadata;
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->value, metadata.value);
  }
  EXPECT_FALSE(shown()->metadata->value.contains("caption"));
  EXPECT_FALSE(window->changeStack().canUndo());

  // Ids that name no table (a nested cell, the root container) store nothing.
  const auto before = storedRows();
  send([&] { editor->add<UpdateTableMetadata>(shown()->rows[0].cells[0].id, withFirst); });
  send([&] { editor->add<UpdateTableMetadata>(Tsid(kTsRoot), withFirst); });
  EXPECT_EQ(storedRows(), before);
  EXPECT_EQ(shown()->metadata->value, withSecond.value);
}

TEST_F(TemplateFormatTableSettingsTest, TheSelectedRowIsShownOnlyAndASecondTapClearsTheCell) {
  const Tsid id = placeTable(2);
  ASSERT_NE(shown(), nullptr);
  const auto before = storedRows();
  const Tsid cell = shown()->rows[1].cells[1].id;
  send([&] { editor->add<selection::ChangeSelectedCellElement>(cell, 1, 1, id); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().selectedCellElementId() == cell; }));
  ASSERT_EQ(shown()->selectedColumnIndex, 1);

  // Another row: selected, the column and the cell cleared.
  send([&] { editor->add<UpdateSelectedRowIndex>(2, id); });
  ASSERT_TRUE(pumpUntil([&] { return shown()->selectedRowIndex == 2; }));
  EXPECT_EQ(shown()->selectedColumnIndex, std::nullopt);
  EXPECT_EQ(editor->state().selectedCellElementId(), std::nullopt);

  // The same row again with a cell selected: only the cell selection goes.
  send([&] { editor->add<selection::ChangeSelectedCellElement>(cell, 2, 0, id); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().selectedCellElementId() == cell; }));
  send([&] { editor->add<UpdateSelectedRowIndex>(2, id); });
  ASSERT_TRUE(pumpUntil([&] { return !editor->state().selectedCellElementId(); }));
  EXPECT_EQ(shown()->selectedRowIndex, 2);

  // Rows the table lacks and tables that are gone change nothing; none clears the row.
  send([&] { editor->add<UpdateSelectedRowIndex>(9, id); });
  send([&] { editor->add<UpdateSelectedRowIndex>(-1, id); });
  send([&] { editor->add<UpdateSelectedRowIndex>(1, Tsid(424242)); });
  EXPECT_EQ(shown()->selectedRowIndex, 2);
  send([&] { editor->add<UpdateSelectedRowIndex>(std::nullopt, id); });
  ASSERT_TRUE(pumpUntil([&] { return !shown()->selectedRowIndex; }));

  EXPECT_EQ(storedRows(), before);
  EXPECT_FALSE(window->changeStack().canUndo());
}

// The rules written in a table's or a box's manager are one recorded edit. Its undo and redo write only the rule
// set, onto the metadata stored and shown when they run: a change that arrived in between (here a note, as another
// device sends it) stays, and a set stored meanwhile that this version cannot write over is left alone with the
// entry kept.
TEST_F(TemplateFormatTableSettingsTest, ARuleSetIsOneEditUndoneAndRedoneOntoTheMetadataOfThen) {
  const Tsid tableId = placeTable(2);
  ASSERT_NE(shown(), nullptr);
  const std::string column = shown()->columns[0].toString();
  std::optional<Tsid> boxId;
  send([&] { editor->add<AddTextBox>(Point{300, 700}); });
  ASSERT_TRUE(pumpUntil([&] {
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::cell) boxId = e->id;
    return boxId.has_value() && testing::editorIdle(editor);
  }));

  for (const bool box : {false, true}) {
    SCOPED_TRACE(box ? "a box" : "a table");
    window->changeStack().clear();
    const Tsid id = box ? *boxId : tableId;
    auto ruleSet = [&](const std::string& op) {
      const std::string scope = box ? R"("scope":"self")" : R"("scope":"column","columnId":")" + column + "\"";
      return ConditionalFormattingRuleSet::fromJson(Json::parse(
          R"({"schemaVersion":1,"rules":[{"id":"R1",)" + scope + R"(,"condition":{"operator":")" + op +
          R"(","values":["10"],"valueType":"number"},"format":{"bold":true}},{"id":"R2","scope":"diagonal"}]})"));
    };
    // What the manager sends, and what an unrecorded write of the whole metadata sends.
    auto sendRules = [&](const ConditionalFormattingRuleSet& rules) {
      send([&] {
        if (!box) return editor->add<UpdateTableMetadata>(id, rules);
        UpdateCellMetadata e;
        e.cellId = id;
        e.conditionalFormatting = rules;
        editor->add<UpdateCellMetadata>(e);
      });
    };
    auto sendMetadata = [&](const JsonObject& metadata) {
      send([&] {
        if (!box) return editor->add<UpdateTableMetadata>(id, metadata);
        UpdateCellMetadata e;
        e.cellId = id;
        e.metadata = metadata;
        editor->add<UpdateCellMetadata>(e);
      });
    };
    auto shownMetadata = [&]() -> std::optional<JsonObject> {
      const auto* found = editor->state().model().topLevelElements.find(id);
      if (!found || !found->ptr) return std::nullopt;
      if (box) return static_cast<const CellElement&>(*found->ptr).metadata;
      return static_cast<const TableElement&>(*found->ptr).metadata;
    };
    // Compared as maps: storage keeps keys in an order of its own.
    using Unordered = std::optional<nlohmann::json>;
    auto cfIn = [](const std::optional<JsonObject>& m) -> Unordered {
      if (!m || !m->value.is_object() || !m->value.contains("cf")) return std::nullopt;
      return nlohmann::json(m->value.at("cf"));
    };
    auto storedCf = [&] { return cfIn(stored(id).metadata); };
    auto shownCf = [&] { return cfIn(shownMetadata()); };
    auto set = [](const ConditionalFormattingRuleSet& rules) { return Unordered(nlohmann::json(rules.toJson())); };
    auto noteIn = [](const std::optional<JsonObject>& m) {
      return m && m->value.is_object() ? m->value.value("note", "") : std::string();
    };
    auto idle = [&](std::function<bool()> seen) {
      return pumpUntil([&] { return seen() && testing::editorIdle(editor); }, testing::kOutcomeWait);
    };
    const auto rowsBefore = storedRows();
    const auto greater = ruleSet("greaterThan");
    const auto less = ruleSet("lessThan");

    // The same set twice is one edit; the entry the reader could not read is written back where it stood.
    for (int i = 0; i < 2; ++i) sendRules(greater);
    ASSERT_TRUE(idle([&] { return storedCf() == set(greater); }));
    EXPECT_EQ(storedCf()->at("rules")[1].at("scope"), "diagonal");
    EXPECT_EQ(shownCf(), set(greater));
    EXPECT_EQ(window->changeStack().undoQueue().size(), 1u);

    // Undone with nothing else changed: the stored rows are those before the edit, byte for byte.
    send([&] { window->requestUndo(); });
    ASSERT_TRUE(idle([&] { return !storedCf().has_value(); }));
    EXPECT_EQ(storedRows(), rowsBefore);
    EXPECT_FALSE(shownCf().has_value());
    send([&] { window->requestRedo(); });
    ASSERT_TRUE(idle([&] { return storedCf() == set(greater); }));
    EXPECT_EQ(shownCf(), set(greater));

    // A second set over the first, then the metadata changed by an unrecorded write that keeps the rules.
    sendRules(less);
    ASSERT_TRUE(idle([&] { return storedCf() == set(less); }));
    sendMetadata(JsonObject(nlohmann::ordered_json{{"note", "later"}, {"cf", less.toJson()}}));
    ASSERT_TRUE(idle([&] { return noteIn(stored(id).metadata) == "later"; }));

    struct Step {
      const char* what;
      bool undo;
      Unordered rules;
    };
    const Step steps[] = {
        {"undo of the second set", true, set(greater)},
        {"undo of the first set", true, std::nullopt},
        {"redo of the first set", false, set(greater)},
        {"redo of the second set", false, set(less)},
    };
    for (const auto& step : steps) {
      send([&] { step.undo ? window->requestUndo() : window->requestRedo(); });
      ASSERT_TRUE(idle([&] { return storedCf() == step.rules; })) << step.what;
      EXPECT_EQ(shownCf(), step.rules) << step.what;
      EXPECT_EQ(noteIn(stored(id).metadata), "later") << step.what << ": what arrived in between stays";
      EXPECT_EQ(noteIn(shownMetadata()), "later") << step.what;
    }
    if (!box) {
      EXPECT_EQ(stored(id).columnIds, shown()->columns);
    }

    // A set of a newer schema stored meanwhile: the undo writes nothing over it, says so, and keeps its entry.
    const nlohmann::json newer = nlohmann::json::parse(R"({"schemaVersion":4,"rules":[{"id":"N","kind":"future"}]})");
    sendMetadata(JsonObject(nlohmann::ordered_json{{"cf", nlohmann::ordered_json(newer)}}));
    ASSERT_TRUE(idle([&] { return storedCf() == newer; }));
    send([&] { editor->add<ClearSnackbarMessage>(); });
    const auto entries = window->changeStack().undoQueue().size();
    send([&] { window->requestUndo(); });
    ASSERT_TRUE(idle([&] { return !message().empty(); }));
    EXPECT_EQ(storedCf(), newer);
    EXPECT_EQ(shownCf(), newer);
    EXPECT_EQ(window->changeStack().undoQueue().size(), entries) << "the entry that could not be replayed stays";
    // Nor does a new set from the manager.
    sendRules(greater);
    ASSERT_TRUE(idle([] { return true; }));
    EXPECT_EQ(storedCf(), newer);
    EXPECT_EQ(window->changeStack().undoQueue().size(), entries);
  }
}

}  // namespace
}  // namespace veltra::document_manager
