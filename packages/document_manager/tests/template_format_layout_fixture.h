#pragma once
// An editor over a real encrypted file for the layout handlers' tests: a two-page A4 template with three boxes,
// shown as it was loaded, and the stored rows the layout handlers write.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
// After the headers it relies on.
#include "local_references.h"
#include "free_document_test_service.h"
#include "template_format_outcome_wait.h"

namespace veltra::document_manager::layout_testing {

using namespace persistence::testing;

inline const Tsid kLayoutUser(79);
inline constexpr std::int64_t kLayoutDoc = 1, kLayoutRoot = 10;

struct LayoutShow final : TemplateFormatEvent {
  explicit LayoutShow(TemplateFormatState s) : state(std::move(s)) {}
  TemplateFormatState state;
  std::string name() const override { return "LayoutShow"; }
};

class LayoutEditor : public TemplateFormatBloc {
 public:
  LayoutEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service)
      : TemplateFormatBloc({}, {}, Tsid(kLayoutDoc),
                           {.documentService = std::move(window), .service = std::move(service)}) {
    onSync<LayoutShow>([](const LayoutShow& e, TemplateFormatEmitter& emit) { emit(e.state); });
  }
  using TemplateFormatBloc::ensurePageExistsOnModel;
};

inline CellElement layoutCell(std::int64_t id, Rect rect, std::int64_t page) {
  return CellElement::init({.containerId = Tsid(kLayoutRoot), .id = Tsid(id), .rect = rect, .pageIndex = page});
}

class LayoutEditorTest : public DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  // 101 and 103 on the first page, 102 on the second; 102 and 103 lie low, so that a landscape page cuts them.
  LayoutEditorTest() {
    references = testing::localReferences(host, locator, kLayoutUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });

    FreeDocument d = testing::a4TestTemplate(Tsid(kLayoutDoc), kLayoutUser, Tsid(kLayoutRoot), {true, true});
    ElementContainer root;
    root.id = Tsid(kLayoutRoot);
    EXPECT_EQ(run([&] { return service->createTemplate(root, d); }), Tsid(kLayoutDoc));
    TopLevelElements top;
    std::vector<Tsid> order;
    for (const auto& c : {layoutCell(101, Rect::fromLTWH(10, 20, 100, 30), 0),
                          layoutCell(102, Rect::fromLTWH(10, 900, 100, 30), 1),
                          layoutCell(103, Rect::fromLTWH(300, 900, 200, 100), 0)}) {
      EXPECT_TRUE(run([&] { return service->createCellElement(c, true); }).has_value());
      top.put(c.id, Shared<TemplateElement>(std::make_shared<const CellElement>(c)));
      order.push_back(c.id);
    }
    OrderedMap<ElementContainer> containers;
    containers.put(root.id, root);
    auto stored = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kLayoutDoc)); });
    EXPECT_TRUE(stored.has_value());
    model = std::make_shared<const FormatBlocModel>(FormatBlocModel::withMigration(
        {}, containers, {}, order, root.id, stored ? *stored : d, std::move(top)));
    async::Loop::Scope scope(host.loop);
    editor = std::make_unique<LayoutEditor>(window, service);
    editor->add<LayoutShow>(TemplateFormatState::formatting(model));
  }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      editor.reset();
    }
    DaoTest::TearDown();
  }

  // What the layout handlers write: the element rows, the document's pages and lock, the root's order.
  std::vector<std::string> storedRows() {
    std::vector<std::string> out;
    auto add = [&](const char* statement) {
      for (const auto& row : sql(statement).rows)
        for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    };
    add("SELECT id, rect, config, metadata FROM document_manager__free_doc_elements ORDER BY id");
    add("SELECT pages FROM document_manager__free_documents WHERE id = 1");
    add("SELECT ordered_ids FROM document_manager__free_containers WHERE id = 10");
    return out;
  }
  void send(std::function<void()> act) {
    async::Loop::Scope scope(host.loop);
    act();
  }
  // Sends, waits for the handlers to be done, and answers the rows then stored.
  std::vector<std::string> sendAndSettle(std::function<void()> act) {
    send(std::move(act));
    settle();
    return storedRows();
  }
  void show(std::shared_ptr<const FormatBlocModel> m, std::vector<Tsid> selected = {}) {
    send([&] {
      editor->add<LayoutShow>(TemplateFormatState::formatting(std::move(m), {.selectedElementIds = std::move(selected)}));
    });
    settle();
  }
  const TemplateElement* shown(std::int64_t id) {
    const auto* e = editor->state().model().topLevelElements.find(Tsid(id));
    return e ? e->ptr.get() : nullptr;
  }
  const FreeDocument& shownDocument() { return editor->state().model().templateDocument; }
  bool undoable() { return window->changeStack().canUndo(editor->editorKey()); }
  std::size_t entries() { return window->changeStack().undoQueue().size(); }
  // The entry moves before the replay writes; the replay holds the editor's lock until it has shown its result.
  void undo() {
    const auto queued = entries();
    send([&] { window->requestUndo(); });
    ASSERT_TRUE(
        pumpUntil([&] { return entries() + 1 == queued && testing::editorIdle(editor); }, testing::kOutcomeWait));
    settle();
  }
  void redo() {
    const auto queued = entries();
    send([&] { window->requestRedo(); });
    ASSERT_TRUE(
        pumpUntil([&] { return entries() == queued + 1 && testing::editorIdle(editor); }, testing::kOutcomeWait));
    settle();
  }
  // An undo that fails keeps its entry: the message it shows ends it.
  void failingUndo() {
    send([&] { window->requestUndo(); });
    ASSERT_TRUE(pumpUntil([&] { return !snackText().empty() && testing::editorIdle(editor); }, testing::kOutcomeWait));
    settle();
  }
  // Undo, then redo: the rows after each equal `before` and `after`.
  void expectUndoRedo(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    ASSERT_TRUE(undoable());
    undo();
    EXPECT_EQ(storedRows(), before) << "after undo";
    redo();
    EXPECT_EQ(storedRows(), after) << "after redo";
  }
  std::string snackText() {
    const auto& m = editor->state().snackbarMessage();
    return m ? m->text : std::string();
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  std::shared_ptr<const FormatBlocModel> model;
  std::unique_ptr<LayoutEditor> editor;
  std::int64_t lastId = 6000;
};

inline constexpr const char* kLayoutGeneric = "An error occurred in the intended operation.";

}  // namespace veltra::document_manager::layout_testing
