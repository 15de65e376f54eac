// The editor container on a fake loop: window-wide undo and redo between two editors, the locked-layout refusal,
// replay failures shown from their cause, and close.

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "logged_lines.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

const Tsid kBlRoot(1);

std::shared_ptr<const FormatBlocModel> blModel(bool locked, FreeDocumentArtifactType type) {
  DraftDocument d = DraftDocument::init(Tsid(5), "Report");
  d = d.copyWith({}, {}, FormatType::a4, {}, {}, Wrapped<std::int64_t>(297), Wrapped<std::int64_t>(210),
                 Wrapped<Units>(Units::mm), DocumentType::free, {}, {}, kBlRoot);
  d.pagesPortrait = {true};
  FreeDocument doc = d.updateLogicalPixelsSize().toFreeDocument();
  doc.locked = locked;
  doc.artifactType = type;
  OrderedMap<ElementContainer> containers;
  containers.put(kBlRoot, ElementContainer{kBlRoot, ContainerType::stack, {}, {}, {}});
  return std::make_shared<const FormatBlocModel>(
      FormatBlocModel::withMigration({}, containers, {}, {}, kBlRoot, std::move(doc), {}));
}

// A stored value of one document, and what its replays should do.
struct BlStore {
  int value = 0;
  std::exception_ptr failNextReplay;
};

// An edit that sets the stored value; the state shows it as the selected page.
struct SetValue final : TemplateFormatEvent, LayoutChange {
  explicit SetValue(int v) : value(v) {}
  int value;
  std::string name() const override { return "SetValue"; }
};

struct Show final : TemplateFormatEvent {
  explicit Show(TemplateFormatState s) : state(std::move(s)) {}
  TemplateFormatState state;
  std::string name() const override { return "Show"; }
};

class TestEditor : public TemplateFormatBloc {
 public:
  int changes = 0;
  TestEditor(std::shared_ptr<DocumentService> service, BlStore& store)
      : TemplateFormatBloc({}, {}, Tsid(5), {.documentService = std::move(service)}), store_(store) {
    onSync<Show>([](const Show& e, TemplateFormatEmitter& emit) { emit(e.state); });
    on<SetValue>([this](const SetValue& e, TemplateFormatEmitter& emit) {
      const int v = e.value;
      return lock().synchronized([this, v, emit] {
        const int before = store_.value;
        store_.value = v;
        emit(shown(v));
        changeStack().add(std::make_shared<FunctionChange<int>>(
            editorKey(), before, [this, v](const TemplateFormatEmitter& em) { return replay(v, em); },
            [this](const int& old, const TemplateFormatEmitter& em) { return replay(old, em); }));
      });
    });
  }

 protected:
  void onChange(const TemplateFormatState&, const TemplateFormatState&) override { ++changes; }

 private:
  TemplateFormatState shown(int v) const { return state().copyWith({.selectedPageIndex = Wrapped<int>(v)}); }
  async::Future<void> replay(int v, const TemplateFormatEmitter& emit) {
    if (auto failure = std::exchange(store_.failNextReplay, nullptr))
      return async::Future<void>::failWith(ReplayNotSaved(failure));
    store_.value = v;
    emit(shown(v));
    return async::Future<void>::value();
  }
  BlStore& store_;
};

struct TemplateFormatBlocTest : async::testing::LoopFixture {
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  BlStore storeA, storeB;
  std::unique_ptr<TestEditor> a = std::make_unique<TestEditor>(window, storeA);
  std::unique_ptr<TestEditor> b = std::make_unique<TestEditor>(window, storeB);

  TemplateFormatBlocTest() {
    for (auto* e : {a.get(), b.get()}) e->add<Show>(TemplateFormatState::formatting(blModel(false, {})));
    settle();
  }
  void settle() { loop.runUntilIdle(); }
  int shownA() const { return a->state().selectedPageIndex().value_or(-1); }
  int shownB() const { return b->state().selectedPageIndex().value_or(-1); }
};

TEST_F(TemplateFormatBlocTest, EachRequestReplaysOneEntryAndOnlyOnTheEditorThatRecordedIt) {
  a->add<SetValue>(1);
  settle();
  b->add<SetValue>(2);
  settle();
  a->add<SetValue>(3);
  settle();
  ASSERT_EQ(window->changeStack().undoQueue().size(), 3u);

  struct Step {
    const char* what;
    std::function<void()> act;
    int a, b;
    std::size_t undo, redo;
  };
  const Step steps[] = {
      {"header undo: a's newest", [&] { window->requestUndo(); }, 1, 2, 2, 1},
      {"header undo: b's", [&] { window->requestUndo(); }, 1, 0, 1, 2},
      {"b's own undo with nothing left of b", [&] { b->add<Undo>(); }, 1, 0, 1, 2},
      {"header redo: b's", [&] { window->requestRedo(); }, 1, 2, 2, 1},
      {"a's own undo", [&] { a->add<Undo>(); }, 0, 2, 1, 2},
      {"b's own undo while a's redo is next", [&] { b->add<Undo>(); }, 0, 0, 0, 3},
      {"a's own redo", [&] { a->add<Redo>(); }, 1, 0, 1, 2},
  };
  for (const auto& s : steps) {
    s.act();
    settle();
    EXPECT_EQ(storeA.value, s.a) << s.what;
    EXPECT_EQ(storeB.value, s.b) << s.what;
    EXPECT_EQ(shownA(), s.a) << s.what;
    EXPECT_EQ(shownB(), s.b) << s.what;
    EXPECT_EQ(window->changeStack().undoQueue().size(), s.undo) << s.what;
    EXPECT_EQ(window->changeStack().redoQueue().size(), s.redo) << s.what;
  }
}

TEST_F(TemplateFormatBlocTest, ALockedInstanceRefusesLayoutChangesButNotUndo) {
  a->add<SetValue>(4);
  settle();
  struct Case {
    const char* what;
    bool presentation;
    bool locked;
    FreeDocumentArtifactType type;
    bool edits;
  };
  const Case cases[] = {
      {"locked instance", true, true, FreeDocumentArtifactType::instance, false},
      {"unlocked instance", true, false, FreeDocumentArtifactType::instance, true},
      {"locked template shown", true, true, FreeDocumentArtifactType::template_, true},
      {"locked template edited", false, true, FreeDocumentArtifactType::template_, true},
  };
  for (const auto& c : cases) {
    auto model = blModel(c.locked, c.type);
    a->add<Show>(c.presentation ? TemplateFormatState::presentation(model, {}, std::nullopt,
                                                                    {.selectedPageIndex = storeA.value})
                                : TemplateFormatState::formatting(model, {.selectedPageIndex = storeA.value}));
    settle();
    const int before = storeA.value;
    a->add<SetValue>(before + 10);
    settle();
    EXPECT_EQ(storeA.value, c.edits ? before + 10 : before) << c.what;
  }
  // Undo and redo pass the lock of a locked instance.
  a->add<Show>(TemplateFormatState::presentation(blModel(true, FreeDocumentArtifactType::instance), {}, std::nullopt));
  settle();
  const int before = storeA.value;
  a->add<Undo>();
  settle();
  EXPECT_NE(storeA.value, before);
  a->add<Redo>();
  settle();
  EXPECT_EQ(storeA.value, before);

  // Of the editor's own events, a cell's reference name is part of the layout; the reference it points at is not.
  auto said = testing::LoggedLines::of("Template Format Bloc");
  a->add<UpdateCellReferenceName>(Tsid(9), "Total");
  UpdateCellReference reference;
  reference.cellId = Tsid(9);
  reference.artifactCoordinateId = Tsid(3);
  a->add<UpdateCellReference>(reference);
  settle();
  const auto lines = said.lines();
  auto logged = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(logged("Refused UpdateCellReferenceName: the document is locked"));
  EXPECT_FALSE(logged("Refused UpdateCellReference: the document is locked"));
}

TEST_F(TemplateFormatBlocTest, AReplayThatIsNotSavedKeepsItsEntryAndShowsItsCause) {
  struct Case {
    const char* what;
    std::exception_ptr cause;
    bool errorScreen;
  };
  const Case cases[] = {
      {"disk failure", std::make_exception_ptr(std::runtime_error("disk I/O error")), false},
      {"document deleted", std::make_exception_ptr(DocumentDeletedException()), true},
  };
  for (const auto& c : cases) {
    a->add<Show>(TemplateFormatState::formatting(blModel(false, {})));
    a->add<SetValue>(7);
    settle();
    const auto entries = window->changeStack().undoQueue();
    storeA.failNextReplay = c.cause;
    a->add<Undo>();
    settle();
    EXPECT_EQ(storeA.value, 7) << c.what;
    EXPECT_EQ(window->changeStack().undoQueue(), entries) << c.what << ": the entry is where it was";
    EXPECT_FALSE(window->changeStack().canRedo()) << c.what;
    if (c.errorScreen) {
      ASSERT_TRUE(a->state().isError()) << c.what;
      EXPECT_NE(dynamic_cast<const DocumentDeletedException*>(a->state().exception().get()), nullptr);
    } else {
      ASSERT_TRUE(a->state().snackbarMessage()) << c.what;
      EXPECT_EQ(a->state().snackbarMessage()->text, "An error occurred in the intended operation.");
    }
  }
}

TEST_F(TemplateFormatBlocTest, FormattingRulesAreEvaluatedAgainOnlyAfterAReplayRan) {
  auto revision = [&] { return a->conditionalFormattingEvaluator().dataRevision(); };
  struct Step {
    const char* what;
    std::function<void()> act;
    bool told;
  };
  const Step steps[] = {
      {"undo with an empty history", [&] { a->add<Undo>(); }, false},
      {"redo with nothing to redo", [&] { a->add<Redo>(); }, false},
      {"an edit", [&] { a->add<SetValue>(3); }, false},
      {"its undo", [&] { a->add<Undo>(); }, true},
      {"its redo", [&] { a->add<Redo>(); }, true},
      {"another editor's edit", [&] { b->add<SetValue>(1); }, false},
  };
  for (const auto& s : steps) {
    const auto before = revision();
    s.act();
    settle();
    EXPECT_EQ(revision() != before, s.told) << s.what;
  }
}

TEST_F(TemplateFormatBlocTest, ClosingAnEditorTakesOnlyItsEntriesAndStopsItsRequests) {
  a->add<SetValue>(1);
  b->add<SetValue>(2);
  a->add<SetValue>(3);
  settle();
  auto closing = a->close();
  settle();
  ASSERT_TRUE(closing.isCompleted());
  ASSERT_EQ(window->changeStack().undoQueue().size(), 1u);
  EXPECT_EQ(window->changeStack().undoOwner(), b->editorKey());
  window->requestUndo();
  settle();
  EXPECT_EQ(storeB.value, 0);
  EXPECT_EQ(storeA.value, 3);
  a.reset();
  window->requestRedo();
  settle();
  EXPECT_EQ(storeB.value, 2);
}


TEST_F(TemplateFormatBlocTest, ClosingWithoutADocumentShownSaysSo) {
  struct Case {
    const char* what;
    std::optional<TemplateFormatState> shown;  // none: never shown anything
    bool said;
  };
  const Case cases[] = {
      {"never loaded", std::nullopt, true},
      {"still loading", TemplateFormatState::loading(), true},
      {"an error screen", TemplateFormatState::error(std::make_shared<const ErrorLoadingFile>()), true},
      {"a template shown", TemplateFormatState::formatting(blModel(false, {})), false},
  };
  for (const auto& c : cases) {
    BlStore store;
    auto editor = std::make_unique<TestEditor>(window, store);
    if (c.shown) editor->add<Show>(*c.shown);
    settle();
    auto said = testing::LoggedLines::of("Template Format Bloc");
    editor->close().ignore();
    settle();
    const auto lines = said.lines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Bloc closed before initialization completed") != lines.end(), c.said)
        << c.what;
  }
}

// Two text boxes, an input table and a table bound to a data view, all on the first page.
const Tsid kSelBoxA(11), kSelBoxB(12), kSelInput(20), kSelBound(30);

std::shared_ptr<const FormatBlocModel> selModel(bool locked, FreeDocumentArtifactType type) {
  const auto base = blModel(locked, type);
  TopLevelElements top;
  for (Tsid id : {kSelBoxA, kSelBoxB})
    top.put(id, Shared<TemplateElement>(std::make_shared<const CellElement>(CellElement::init(
                    {.containerId = kBlRoot, .id = id, .rect = Rect::fromLTWH(10, 10 + 3.0 * static_cast<double>(id.toLong()), 80, 30)}))));
  for (Tsid id : {kSelInput, kSelBound}) {
    TableElement t;
    t.id = id;
    t.containerId = kBlRoot;
    t.configs = GeneralConfigs::table(false);
    t.rect = Rect::fromLTWH(10, 10 + 3.0 * static_cast<double>(id.toLong()), 200, 60);
    if (id == kSelBound) t.dmDataViewIdField = Tsid(99);
    top.put(id, Shared<TemplateElement>(std::make_shared<const TableElement>(std::move(t))));
  }
  OrderedMap<ElementContainer> containers;
  containers.put(kBlRoot, ElementContainer{kBlRoot, ContainerType::stack, {}, {}, {}});
  return std::make_shared<const FormatBlocModel>(FormatBlocModel::withMigration(
      {}, containers, {}, {kSelBoxA, kSelBoxB, kSelInput, kSelBound}, kBlRoot, base->templateDocument, std::move(top)));
}

using SelOptId = std::optional<Tsid>;
using SelOptIndex = std::optional<std::int64_t>;

struct SelectionStep {
  const char* what;
  std::function<void(TestEditor&)> send;
  std::vector<Tsid> selected;
  SelOptId cell, doubleTapped, format;
  SelOptIndex inputRow, inputColumn, boundRow, boundColumn;
  bool highlighted;
  bool changes;
};

const TableElement& selTable(const TemplateFormatState& s, Tsid id) {
  return static_cast<const TableElement&>(*s.model().topLevelElements.at(id).ptr);
}

TEST_F(TemplateFormatBlocTest, SelectionEventsGiveTheSelectionOnTemplatesAndLockedInstances) {
  const Tsid in1(201), in2(202), bound1(301);
  const Rect column = Rect::fromLTWH(10, 810, 50, 60);
  const SelectionStep steps[] = {
      {"tap a box", [](auto& e) { e.template add<selection::ChangeSelectedElement>(kSelBoxA); }, {kSelBoxA}, {}, {}, {}, {}, {}, {}, {}, false, true},
      {"tap it again: edited in place", [](auto& e) { e.template add<selection::ChangeSelectedElement>(kSelBoxA); },
       {kSelBoxA}, {}, kSelBoxA, kSelBoxA, {}, {}, {}, {}, false, true},
      {"a third tap", [](auto& e) { e.template add<selection::ChangeSelectedElement>(kSelBoxA); },
       {kSelBoxA}, {}, kSelBoxA, kSelBoxA, {}, {}, {}, {}, false, false},
      {"shift-tap another", [](auto& e) { e.template add<selection::AddToSelection>(kSelBoxB); },
       {kSelBoxA, kSelBoxB}, {}, {}, {}, {}, {}, {}, {}, false, true},
      {"shift-tap one already selected", [](auto& e) { e.template add<selection::AddToSelection>(kSelBoxA); },
       {kSelBoxA, kSelBoxB}, {}, {}, {}, {}, {}, {}, {}, false, false},
      {"double tap", [](auto& e) { e.template add<selection::ChangeDoubleTappedElement>(kSelBoxB); },
       {kSelBoxB}, {}, kSelBoxB, kSelBoxB, {}, {}, {}, {}, false, true},
      {"rubber band keeps the double tap", [](auto& e) { e.template add<selection::SelectMultipleElements>(std::vector<Tsid>{kSelBoxB, kSelBoxA}); },
       {kSelBoxB, kSelBoxA}, {}, kSelBoxB, {}, {}, {}, {}, {}, false, true},
      {"tapping the double-tapped one keeps it", [](auto& e) { e.template add<selection::ChangeSelectedElement>(kSelBoxB); },
       {kSelBoxB}, {}, kSelBoxB, {}, {}, {}, {}, {}, false, true},
      {"tapping another ends editing", [](auto& e) { e.template add<selection::ChangeSelectedElement>(kSelInput); },
       {kSelInput}, {}, {}, {}, {}, {}, {}, {}, false, true},
      {"a cell of the selected table", [&](auto& e) { e.template add<selection::ChangeSelectedCellElement>(in1, 1, 2); },
       {kSelInput}, in1, {}, {}, 1, 2, {}, {}, false, true},
      {"the same cell at other indexes", [&](auto& e) { e.template add<selection::ChangeSelectedCellElement>(in1, 0, 0); },
       {kSelInput}, in1, {}, {}, 1, 2, {}, {}, false, false},
      {"another cell on the same row and column", [&](auto& e) { e.template add<selection::ChangeSelectedCellElement>(in2, 1, 2); },
       {kSelInput}, in2, {}, {}, 1, 2, {}, {}, false, true},
      {"its text to format", [&](auto& e) { e.template add<selection::ChangeFormatElementId>(in2, 0); },
       {kSelInput}, in2, in2, in2, 1, 0, {}, {}, false, true},
      {"the same text again", [&](auto& e) { e.template add<selection::ChangeFormatElementId>(in2, 1); },
       {kSelInput}, in2, in2, in2, 1, 0, {}, {}, false, false},
      {"leaving the table clears its row and column", [](auto& e) { e.template add<selection::ChangeSelectedElement>(kSelBoxA); },
       {kSelBoxA}, {}, {}, {}, {}, {}, {}, {}, false, true},
      {"a bound table's cell keeps its row", [&](auto& e) { e.template add<selection::ChangeSelectedCellElement>(bound1, 3, 1, kSelBound); },
       {kSelBound}, bound1, {}, {}, {}, {}, {}, 1, false, true},
      {"a cell with no column clears the column", [&](auto& e) { e.template add<selection::ChangeSelectedCellElement>(Tsid(302)); },
       {kSelBound}, Tsid(302), {}, {}, {}, {}, {}, {}, false, true},
      {"highlight a column", [&](auto& e) { e.template add<selection::ShowHighlightedRect>(column); },
       {kSelBound}, {}, {}, {}, {}, {}, {}, {}, true, true},
      {"any later emission drops the highlight", [](auto& e) { e.template add<selection::AddToSelection>(kSelBoxB); },
       {kSelBound, kSelBoxB}, {}, {}, {}, {}, {}, {}, {}, false, true},
      {"clear", [](auto& e) { e.template add<selection::ClearSelection>(); }, {}, {}, {}, {}, {}, {}, {}, {}, false, true},
      {"a cell with no table and nothing selected", [](auto& e) { e.template add<selection::ChangeSelectedCellElement>(Tsid(201), 0, 0); },
       {}, {}, {}, {}, {}, {}, {}, {}, false, false},
      {"select all", [](auto& e) { e.template add<selection::SelectAllElements>(); },
       {kSelBoxA, kSelBoxB, kSelInput, kSelBound}, {}, {}, {}, {}, {}, {}, {}, false, true},
      {"highlight, then none", [&](auto& e) { e.template add<selection::ShowHighlightedRect>(column); e.template add<selection::ShowHighlightedRect>(); },
       {kSelBoxA, kSelBoxB, kSelInput, kSelBound}, {}, {}, {}, {}, {}, {}, {}, false, true},
      {"deselect is not acted on", [](auto& e) { e.template add<selection::DeselectElement>(); },
       {kSelBoxA, kSelBoxB, kSelInput, kSelBound}, {}, {}, {}, {}, {}, {}, {}, false, false},
  };
  struct Start {
    const char* what;
    TemplateFormatState state;
  };
  const Start starts[] = {
      {"template", TemplateFormatState::formatting(selModel(false, {}), {.selectedPageIndex = 0})},
      {"locked instance",
       TemplateFormatState::presentation(selModel(true, FreeDocumentArtifactType::instance), {}, std::nullopt,
                                         {.selectedPageIndex = 0})},
  };
  for (const auto& start : starts) {
    a->add<Show>(start.state);
    settle();
    ASSERT_TRUE(a->state().layoutLocked() == (std::string(start.what) == "locked instance")) << start.what;
    for (const auto& s : steps) {
      const int before = a->changes;
      s.send(*a);
      settle();
      const auto& st = a->state();
      const std::string at = std::string(start.what) + ": " + s.what;
      ASSERT_TRUE(st.isEditing()) << at;
      EXPECT_EQ(st.selectedElementIds(), s.selected) << at;
      EXPECT_EQ(st.selectedCellElementId(), s.cell) << at;
      EXPECT_EQ(st.doubleTappedElementId(), s.doubleTapped) << at;
      EXPECT_EQ(st.formatElementId(), s.format) << at;
      EXPECT_EQ(selTable(st, kSelInput).selectedRowIndex, s.inputRow) << at;
      EXPECT_EQ(selTable(st, kSelInput).selectedColumnIndex, s.inputColumn) << at;
      EXPECT_EQ(selTable(st, kSelBound).selectedRowIndex, s.boundRow) << at;
      EXPECT_EQ(selTable(st, kSelBound).selectedColumnIndex, s.boundColumn) << at;
      EXPECT_EQ(st.highlightedRect().has_value(), s.highlighted) << at;
      EXPECT_EQ(a->changes != before, s.changes) << at;
    }
    EXPECT_FALSE(a->state().selectedPageIndex()) << start.what << ": clearing the selection clears the page";
    EXPECT_TRUE(window->changeStack().undoQueue().empty()) << start.what << ": selecting records nothing";
  }
}

TEST_F(TemplateFormatBlocTest, SelectionEventsLeaveStatesWithoutADocumentAlone) {
  const std::function<void(TestEditor&)> events[] = {
      [](auto& e) { e.template add<selection::ChangeSelectedElement>(kSelBoxA); },
      [](auto& e) { e.template add<selection::ChangeSelectedCellElement>(Tsid(201), 0, 0, kSelInput); },
      [](auto& e) { e.template add<selection::ChangeDoubleTappedElement>(kSelBoxA); },
      [](auto& e) { e.template add<selection::ChangeFormatElementId>(kSelBoxA); },
      [](auto& e) { e.template add<selection::SelectMultipleElements>(std::vector<Tsid>{kSelBoxA, kSelBoxB}); },
      [](auto& e) { e.template add<selection::SelectAllElements>(); },
      [](auto& e) { e.template add<selection::ClearSelection>(); },
      [](auto& e) { e.template add<selection::DeselectElement>(); },
      [](auto& e) { e.template add<selection::AddToSelection>(kSelBoxA); },
      [](auto& e) { e.template add<selection::ShowHighlightedRect>(Rect::fromLTWH(0, 0, 5, 5)); },
  };
  BlStore store;
  struct Case {
    const char* what;
    std::optional<TemplateFormatState> shown;
    TemplateFormatKind kind;
  };
  const Case cases[] = {
      {"initial", std::nullopt, TemplateFormatKind::initial},
      {"loading", TemplateFormatState::loading(), TemplateFormatKind::loading},
      {"error screen", TemplateFormatState::error(std::make_shared<const DocumentDeletedException>()),
       TemplateFormatKind::error},
  };
  for (const auto& c : cases) {
    TestEditor editor(window, store);
    if (c.shown) editor.add<Show>(*c.shown);
    settle();
    const int before = editor.changes;
    std::size_t i = 0;
    for (const auto& send : events) {
      send(editor);
      settle();
      EXPECT_EQ(editor.state().kind(), c.kind) << c.what << ", event " << i;
      ++i;
    }
    EXPECT_EQ(editor.changes, before) << c.what;
    editor.close().ignore();
    settle();
  }
}

}  // namespace
}  // namespace veltra::document_manager
