// Removals checked against the formulas that read them: the check loop on a fake loop (asks only about formulas not
// yet acknowledged, returns once two passes agree, gives nothing when declined or no longer possible), the redo of
// a removal asked about again, and the warning's lines.

#include "veltra/document_manager/free_document/bloc/template_format_removal_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/free_document/utils/dependent_formula_warning.h"
#include "logged_lines.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/platform/async/test_support.h"
#include "local_references.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

const Tsid kRcRoot(1);

std::shared_ptr<const FormatBlocModel> rcModel() {
  DraftDocument d = DraftDocument::init(Tsid(5), "Report");
  d = d.copyWith({}, {}, FormatType::a4, {}, {}, Wrapped<std::int64_t>(297), Wrapped<std::int64_t>(210),
                 Wrapped<Units>(Units::mm), DocumentType::free, {}, {}, kRcRoot);
  d.pagesPortrait = {true};
  OrderedMap<ElementContainer> containers;
  containers.put(kRcRoot, ElementContainer{kRcRoot, ContainerType::stack, {}, {}, {}});
  return std::make_shared<const FormatBlocModel>(FormatBlocModel::withMigration(
      {}, containers, {}, {}, kRcRoot, d.updateLogicalPixelsSize().toFreeDocument(), {}));
}

RemovalScope rcScope(std::set<std::int64_t> ids) {
  RemovalScope s;
  for (auto id : ids) s.elementIds.insert(Tsid(id));
  return s;
}

// Which formulas read which element, as the dependents search would find them.
std::vector<DependentFormula> rcReaders(const RemovalScope& scope, const std::map<std::int64_t, std::vector<int>>& readers) {
  std::set<int> found;
  for (Tsid id : scope.elementIds)
    if (auto r = readers.find(id.toLong()); r != readers.end()) found.insert(r->second.begin(), r->second.end());
  std::vector<DependentFormula> out;
  for (int f : found) out.push_back({"id:" + std::to_string(f), Tsid(1000 + f), ""});
  return out;
}

struct RemovalCheckTest : async::testing::LoopFixture {};

TEST_F(RemovalCheckTest, AsksOnlyAboutFormulasNotYetAcknowledgedAndReturnsOnceTwoPassesAgree) {
  struct Case {
    const char* what;
    std::set<std::int64_t> scope;
    std::map<std::int64_t, std::vector<int>> readers;
    std::vector<bool> answers;
    // Run while the first dialog is open.
    std::function<void(RemovalScope&, TemplateFormatState&, bool&)> meanwhile;
    std::size_t asks;
    std::optional<std::set<std::int64_t>> result;
  };
  const auto state = TemplateFormatState::formatting(rcModel());
  const Case cases[] = {
      {"nothing reads it: no dialog", {7}, {}, {}, {}, 0, std::set<std::int64_t>{7}},
      {"a formula reads it, confirmed", {7}, {{7, {1}}}, {true}, {}, 1, std::set<std::int64_t>{7}},
      {"declined", {7}, {{7, {1}}}, {false}, {}, 1, std::nullopt},
      {"the scope grows, no new formula: the larger scope, asked once",
       {7}, {{7, {1}}, {8, {1}}}, {true},
       [](RemovalScope& s, TemplateFormatState&, bool&) { s.elementIds.insert(Tsid(8)); }, 1,
       std::set<std::int64_t>{7, 8}},
      {"the scope grows with a new formula: asked again",
       {7}, {{7, {1}}, {9, {2}}}, {true, true},
       [](RemovalScope& s, TemplateFormatState&, bool&) { s.elementIds.insert(Tsid(9)); }, 2,
       std::set<std::int64_t>{7, 9}},
      {"the scope grows with a new formula, then declined",
       {7}, {{7, {1}}, {9, {2}}}, {true, false},
       [](RemovalScope& s, TemplateFormatState&, bool&) { s.elementIds.insert(Tsid(9)); }, 2, std::nullopt},
      {"the editor turns to loading", {7}, {{7, {1}}}, {true},
       [](RemovalScope&, TemplateFormatState& st, bool&) { st = TemplateFormatState::loading(); }, 1, std::nullopt},
      {"no longer wanted", {7}, {{7, {1}}}, {true},
       [](RemovalScope&, TemplateFormatState&, bool& wanted) { wanted = false; }, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    RemovalScope current = rcScope(c.scope);
    TemplateFormatState shown = state;
    bool wanted = true;
    std::size_t asks = 0;
    std::vector<std::set<Tsid>> asked;
    RemovalCheck::Ask ask = [&](const std::vector<DependentFormula>& dependents, const FormatBlocModel&) {
      std::set<Tsid> ids;
      for (const auto& d : dependents) ids.insert(d.id);
      asked.push_back(ids);
      const bool answer = asks < c.answers.size() ? c.answers[asks] : false;
      if (asks++ == 0 && c.meanwhile) c.meanwhile(current, shown, wanted);
      return async::delay(std::chrono::milliseconds(5)).then([answer] { return answer; });
    };
    auto check = checkRemoval(
        ask, [&](const TemplateFormatState&) { return current; }, [&] { return shown; },
        [&](RemovalScope s, std::shared_ptr<const FormatBlocModel>) {
          return async::Future<std::vector<DependentFormula>>::value(rcReaders(s, c.readers));
        },
        [&] { return wanted; });
    for (int i = 0; i < 100 && !check.isCompleted(); ++i) loop.advance(std::chrono::milliseconds(5));
    ASSERT_TRUE(check.isCompleted()) << c.what;
    auto result = check.result();
    EXPECT_EQ(asks, c.asks) << c.what;
    ASSERT_EQ(result.has_value(), c.result.has_value()) << c.what;
    if (result) {
      EXPECT_EQ(result->elementIds, rcScope(*c.result).elementIds) << c.what;
    }
    // A second dialog names the new formula besides those already seen.
    if (asked.size() == 2) {
      EXPECT_EQ(asked[1], (std::set<Tsid>{Tsid(1001), Tsid(1002)})) << c.what;
    }
  }
}

TEST_F(RemovalCheckTest, AFailingDependentsSearchReachesTheCaller) {
  auto result = checkRemoval(
      [](const std::vector<DependentFormula>&, const FormatBlocModel&) { return async::Future<bool>::value(true); },
      [](const TemplateFormatState&) { return rcScope({7}); },
      [] { return TemplateFormatState::formatting(rcModel()); },
      [](RemovalScope, std::shared_ptr<const FormatBlocModel>) {
        return async::Future<std::vector<DependentFormula>>::failWith(std::runtime_error("formulas unreadable"));
      });
  loop.runUntilIdle();
  ASSERT_TRUE(result.isCompleted());
  EXPECT_THROW(result.result(), std::runtime_error);
}

// A removal on the editor: its redo removes `ids` again; what it would take is what `takes` holds by then.
struct RcStore {
  std::set<std::int64_t> present{7, 8};
  std::set<std::int64_t> takes{7};
  std::map<std::int64_t, std::vector<int>> readers{{7, {1}}, {8, {2}}};
  std::vector<bool> answers;
  std::size_t asks = 0;
  // When set, the next question stays open until the test answers it.
  std::shared_ptr<async::Completer<bool>> open;
  // Completed by the test: an edit holding the editor's lock until then.
  std::shared_ptr<async::Completer<void>> hold;
};

struct RcRemove final : TemplateFormatEvent, LayoutChange {
  std::string name() const override { return "RcRemove"; }
};
struct RcShow final : TemplateFormatEvent {
  std::string name() const override { return "RcShow"; }
};
struct RcHold final : TemplateFormatEvent {
  std::string name() const override { return "RcHold"; }
};

class RcEditor;

class RcRemoval final : public CheckedRemoval {
 public:
  RcRemoval(EditorKey key, RcStore& store, std::set<std::int64_t> removed)
      : CheckedRemoval(key), store_(store), removed_(std::move(removed)) {}
  RemovalScope scopeIn(const TemplateFormatState&) const override { return rcScope(store_.takes); }
  async::Future<void> execute(const Emit&) override {
    // The redo takes no more than the user confirmed.
    for (auto id : store_.takes)
      if (checkedScope && checkedScope->elementIds.count(Tsid(id))) store_.present.erase(id);
    return async::Future<void>::value();
  }
  async::Future<void> undo(const Emit&) override {
    store_.present.insert(removed_.begin(), removed_.end());
    return async::Future<void>::value();
  }

 private:
  RcStore& store_;
  std::set<std::int64_t> removed_;
};

class RcEditor : public TemplateFormatBloc {
 public:
  RcEditor(std::shared_ptr<DocumentService> window, RcStore& store)
      : TemplateFormatBloc({},
                           [&store](const std::vector<DependentFormula>&, const FormatBlocModel&) {
                             if (auto open = std::exchange(store.open, nullptr)) {
                               ++store.asks;
                               return open->future();
                             }
                             const bool answer = store.asks < store.answers.size() && store.answers[store.asks];
                             ++store.asks;
                             return async::Future<bool>::value(answer);
                           },
                           Tsid(5), {.documentService = std::move(window)}),
        store_(store) {
    onSync<RcShow>([](const RcShow&, TemplateFormatEmitter& emit) { emit(TemplateFormatState::formatting(rcModel())); });
    on<RcRemove>([this](const RcRemove&, TemplateFormatEmitter& emit) { return remove(emit); });
    on<RcHold>([this](const RcHold&, TemplateFormatEmitter&) {
      return lock().synchronized([hold = store_.hold] { return hold->future(); });
    });
  }

 protected:
  async::Future<std::vector<DependentFormula>> removalDependents(RemovalScope scope,
                                                                 std::shared_ptr<const FormatBlocModel>) override {
    return async::Future<std::vector<DependentFormula>>::value(rcReaders(scope, store_.readers));
  }

 private:
  async::Future<void> remove(TemplateFormatEmitter emit) {
    RemovalCheck::ScopeOf scopeOf = [this](const TemplateFormatState&) { return rcScope(store_.takes); };
    auto check = checkRemoval(std::move(scopeOf));
    auto scope = co_await check;
    if (!scope) co_return;
    std::set<std::int64_t> removed;
    for (Tsid id : scope->elementIds) removed.insert(id.toLong());
    for (auto id : removed) store_.present.erase(id);
    auto entry = std::make_shared<RcRemoval>(editorKey(), store_, removed);
    entry->checkedScope = *scope;
    changeStack().add(entry);
    emit(state().copyWith({}));
  }
  RcStore& store_;
};

struct RemovalRedoTest : async::testing::LoopFixture {
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  RcStore store;
  std::unique_ptr<RcEditor> editor = std::make_unique<RcEditor>(window, store);
  RemovalRedoTest() {
    editor->add<RcShow>();
    settle();
  }
  void settle() {
    for (int i = 0; i < 20; ++i) loop.advance(std::chrono::milliseconds(1));
  }
};

TEST_F(RemovalRedoTest, ARedoOfARemovalIsAskedAboutAgainAndTakesNoMoreThanConfirmed) {
  store.answers = {true};
  editor->add<RcRemove>();
  settle();
  ASSERT_EQ(store.present, (std::set<std::int64_t>{8}));
  editor->add<Undo>();
  settle();
  ASSERT_EQ(store.present, (std::set<std::int64_t>{7, 8}));

  // Declined: nothing removed, the entry is still the next redo.
  store.answers = {true, false};
  auto lines = testing::LoggedLines::of("TemplateFormatGeneralPersistenceMixin");
  editor->add<Redo>();
  settle();
  const auto said = lines.lines();
  EXPECT_NE(std::find(said.begin(), said.end(), "Redo of a delete not run: declined or closed"), said.end());
  EXPECT_EQ(store.asks, 2u);
  EXPECT_EQ(store.present, (std::set<std::int64_t>{7, 8}));
  EXPECT_TRUE(window->changeStack().canRedo(editor->editorKey()));

  // Meanwhile the removal would take element 8 too, read by another formula: the redo asks about both and keeps
  // the larger scope it confirmed.
  store.takes = {7, 8};
  store.answers = {true, false, true};
  editor->add<Redo>();
  settle();
  EXPECT_EQ(store.asks, 3u);
  EXPECT_TRUE(store.present.empty());
  auto entry = std::dynamic_pointer_cast<CheckedRemoval>(window->changeStack().undoQueue().back());
  ASSERT_TRUE(entry && entry->checkedScope);
  EXPECT_EQ(entry->checkedScope->elementIds, rcScope({7, 8}).elementIds);
}

// Undo and redo pressed quickly while an edit still holds the editor: the redo finds the removal the undo put
// next only once it holds the lock, and asks about it as any redo of a removal does.
TEST_F(RemovalRedoTest, ARedoQueuedBehindTheUndoOfARemovalStillAsks) {
  store.answers = {true};
  editor->add<RcRemove>();
  settle();
  ASSERT_EQ(store.present, (std::set<std::int64_t>{8}));
  ASSERT_FALSE(window->changeStack().canRedo());

  store.hold = std::make_shared<async::Completer<void>>();
  editor->add<RcHold>();
  editor->add<Undo>();
  editor->add<Redo>();
  settle();
  ASSERT_EQ(store.asks, 1u) << "nothing runs while the edit holds the editor";
  store.answers = {true, false};
  store.hold->complete();
  settle();
  EXPECT_EQ(store.asks, 2u) << "the redo asks again";
  EXPECT_EQ(store.present, (std::set<std::int64_t>{7, 8})) << "declined: the undone removal stays undone";
  EXPECT_TRUE(window->changeStack().canRedo(editor->editorKey()));
}

// The editor closed while its redo's question is open: the answer, when it comes, finds nothing of the editor to
// touch and removes nothing.
TEST_F(RemovalRedoTest, AnEditorClosedWhileItsRedoAsksRemovesNothing) {
  for (const bool confirmed : {true, false}) {
    SCOPED_TRACE(confirmed ? "confirmed" : "declined");
    if (!editor) {
      editor = std::make_unique<RcEditor>(window, store);
      editor->add<RcShow>();
      settle();
    }
    store.asks = 0;
    store.answers = {true};
    editor->add<RcRemove>();
    settle();
    editor->add<Undo>();
    settle();
    ASSERT_EQ(store.present, (std::set<std::int64_t>{7, 8}));
    ASSERT_TRUE(window->changeStack().canRedo());

    store.open = std::make_shared<async::Completer<bool>>();
    auto question = store.open;
    editor->add<Redo>();
    settle();
    ASSERT_EQ(store.asks, 2u) << "the redo asks";
    editor->close().ignore();
    editor.reset();
    question->complete(confirmed);
    settle();
    EXPECT_EQ(store.present, (std::set<std::int64_t>{7, 8}));
    EXPECT_EQ(store.asks, 2u) << "nothing is asked again";
    EXPECT_FALSE(window->changeStack().canRedo()) << "the entry went with its editor";
  }
}

TEST(DependentFormulasWarningTest, LabelsSayWhereEachFormulaIsAndCountTheUnreadable) {
  DocumentManagerLocalizations en, pt;
  en.localeName = "en";
  pt.localeName = "pt";
  auto cell = std::make_shared<const CellElement>(
      CellElement::init({.containerId = kRcRoot, .id = Tsid(30), .rect = {0, 0, 10, 10}, .pageIndex = 1}));
  std::map<Tsid, DependentFormulaOwner> owners{{Tsid(2), DependentFormulaOwner{cell, nullptr, false}}};
  const std::vector<DependentFormula> dependents{
      {"ac_id:5.t.c", Tsid(1), ""}, {"id:30", Tsid(2), "  Total  "}, {"id:31", Tsid(3), ""}, {"id:32", Tsid(4), ""}};
  struct Case {
    const char* what;
    const DocumentManagerLocalizations* texts;
    std::set<Tsid> hidden;
    std::string body;
  };
  const Case cases[] = {
      {"all readable, sorted", &en, {},
       "By removing this, the following formulas will no longer be able to read it:\n\n"
       "• Expression: ac_id:5.t.c\n• Expression: id:31\n• Expression: id:32\n• Total — Cell on page 2"},
      {"one unreadable", &en, {Tsid(3)},
       "By removing this, the following formulas will no longer be able to read it:\n\n"
       "• Expression: ac_id:5.t.c\n• Expression: id:32\n• Total — Cell on page 2\n\n"
       "• 1 more formula in a document you cannot open"},
      {"two unreadable, in Portuguese", &pt, {Tsid(3), Tsid(4)},
       "Ao remover, as seguintes fórmulas deixam de conseguir ler o que está a ser removido:\n\n"
       "• Expressão: ac_id:5.t.c\n• Total — Célula na página 2\n\n"
       "• Mais 2 fórmulas em documentos que não pode abrir"},
  };
  for (const auto& c : cases) {
    auto warning = dependentFormulasWarning(dependents, owners, c.hidden, *c.texts);
    EXPECT_EQ(dependentFormulaLabelsBody(warning.message, warning.sections), c.body) << c.what;
  }
  EXPECT_EQ(dependentFormulasWarning(dependents, owners, {}, pt).title, "Remover elementos");
  EXPECT_EQ(dependentFormulaLabelsBody("M", {{std::string("Heading"), {"b", "a"}}}), "M\n\nHeading\n• a\n• b");
}

// Which dependents the warning may name, on a real encrypted file: formulas of documents the user may view, or held
// by none and viewable themselves, are named; the others only counted.
class UnreadableDependentsTest : public persistence::testing::DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return persistence::testing::inWindow(host, all(), f);
  }
  platform::locator::Locator locator;
};

TEST_F(UnreadableDependentsTest, OnlyFormulasTheUserMayReadAreNamed) {
  using persistence::ArtifactPermissionType;
  auto references = testing::localReferences(host, locator, Tsid(78));
  auto coordinate = [&](std::int64_t artifact, const char* module, const char* type) {
    return run([&] { return references->createArtifactCoordinate(Tsid(artifact), module, type, "", true); }).id;
  };
  const Tsid readableDoc = coordinate(1, "document_manager", kFreeTemplateArtifactType);
  const Tsid hiddenDoc = coordinate(2, "document_manager", kFreeTemplateArtifactType);
  // 11 in a readable document and 12 in a hidden one; 13 and 14 in no document, 13 readable itself; 15 has no
  // coordinate; 16 is held in the open document; 17 sits in both documents.
  std::map<std::int64_t, Tsid> formulas;
  for (std::int64_t id : {11, 12, 13, 14, 16, 17}) formulas[id] = coordinate(id, flows::kFlowsModule, flows::kFormulaArtifactType);
  for (auto [formula, holder] : std::vector<std::pair<std::int64_t, Tsid>>{
           {11, readableDoc}, {12, hiddenDoc}, {17, hiddenDoc}, {17, readableDoc}})
    run([&] { return references->createReference(formulas[formula], holder); });
  std::vector<std::vector<Tsid>> asked;
  FreeDocumentAccess::EffectivePermissions permissions = [&](std::vector<Tsid> ids) {
    asked.push_back(ids);
    std::map<Tsid, std::set<ArtifactPermissionType>> held{{readableDoc, {ArtifactPermissionType::edit}},
                                                          {hiddenDoc, {ArtifactPermissionType::share}},
                                                          {formulas[13], {ArtifactPermissionType::view}}};
    return Future<std::map<Tsid, std::set<ArtifactPermissionType>>>::value(held);
  };
  std::vector<DependentFormula> dependents;
  for (std::int64_t id : {11, 12, 13, 14, 15, 16, 17}) dependents.push_back({"id:1", Tsid(id), ""});
  auto hidden = run([&] { return unreadableDependentFormulas(dependents, {Tsid(16)}, references, permissions); });
  EXPECT_EQ(hidden, (std::set<Tsid>{Tsid(12), Tsid(14), Tsid(15)}));
  ASSERT_EQ(asked.size(), 1u);

  // Without a way to ask, nothing outside the open document is named.
  auto unasked = run([&] { return unreadableDependentFormulas(dependents, {Tsid(16)}, references, nullptr); });
  EXPECT_EQ(unasked.size(), 6u);
  EXPECT_FALSE(unasked.count(Tsid(16)));
}

}  // namespace
}  // namespace veltra::document_manager
