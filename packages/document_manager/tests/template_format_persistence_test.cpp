// Single-element edits of the editor on a real encrypted file: the rows an edit writes, and the same rows back
// after its undo and again after its redo; a failed save shows its message and records nothing.

#include <gtest/gtest.h>
#include "local_references.h"
#include "free_document_test_service.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "template_format_outcome_wait.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;

const Tsid kEdUser(78);
constexpr std::int64_t kEdDoc = 1, kEdRoot = 10;

// An edit of one element, handled under the editor's lock as the editors' edits are.
struct EditElement final : TemplateFormatEvent, LayoutChange {
  EditElement(TemplateElementPtr b, TemplateElementPtr a) : before(std::move(b)), after(std::move(a)) {}
  TemplateElementPtr before, after;
  std::string name() const override { return "EditElement"; }
};

struct ShowModel final : TemplateFormatEvent {
  explicit ShowModel(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "ShowModel"; }
};

class RecordingEditor : public TemplateFormatBloc {
 public:
  RecordingEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service)
      : TemplateFormatBloc({}, {}, Tsid(kEdDoc), {.documentService = std::move(window), .service = std::move(service)}) {
    onSync<ShowModel>([](const ShowModel& e, TemplateFormatEmitter& emit) {
      emit(TemplateFormatState::formatting(e.model));
    });
    on<EditElement>([this](const EditElement& e, TemplateFormatEmitter& emit) {
      auto before = e.before, after = e.after;
      return lock().synchronized([this, before, after, emit] {
        return changeTemplateElement(emit, before, false, {.newTemplateElement = after}).then([this](bool) {
          ++handled;
        });
      });
    });
  }
  int handled = 0;
};

CellElement edCell(std::int64_t id, Rect rect, std::int64_t page) {
  return CellElement::init({.containerId = Tsid(kEdRoot), .id = Tsid(id), .rect = rect, .pageIndex = page});
}

class TemplateFormatPersistenceTest : public DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  TemplateFormatPersistenceTest() {
    references = testing::localReferences(host, locator, kEdUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });

    FreeDocument d = testing::a4TestTemplate(Tsid(kEdDoc), kEdUser, Tsid(kEdRoot), {true, false});
    ElementContainer root;
    root.id = Tsid(kEdRoot);
    EXPECT_EQ(run([&] { return service->createTemplate(root, d); }), Tsid(kEdDoc));
    TopLevelElements top;
    std::vector<Tsid> order;
    for (const auto& c : {edCell(101, Rect::fromLTWH(10, 20, 100, 30), 0),
                          edCell(102, Rect::fromLTWH(10, 20, 100, 30), 1)}) {
      EXPECT_TRUE(run([&] { return service->createCellElement(c, true); }).has_value());
      top.put(c.id, Shared<TemplateElement>(std::make_shared<const CellElement>(c)));
      order.push_back(c.id);
    }
    OrderedMap<ElementContainer> containers;
    containers.put(root.id, root);
    auto stored = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kEdDoc)); });
    EXPECT_TRUE(stored.has_value());
    model = std::make_shared<const FormatBlocModel>(FormatBlocModel::withMigration(
        {}, containers, {}, order, root.id, stored ? *stored : d, std::move(top)));
    async::Loop::Scope scope(host.loop);
    editor = std::make_unique<RecordingEditor>(window, service);
    editor->add<ShowModel>(model);
  }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      editor.reset();
    }
    DaoTest::TearDown();
  }

  // What the edits and replays write: the element rows and the document's pages.
  std::vector<std::string> storedRows() {
    std::vector<std::string> out;
    for (const auto& row : sql("SELECT id, rect, config, metadata FROM document_manager__free_doc_elements ORDER BY id").rows)
      for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    for (const auto& row : sql("SELECT pages FROM document_manager__free_documents WHERE id = 1").rows)
      for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    return out;
  }
  // Blobs by their bytes, so that a changed rectangle shows.
  void send(std::function<void()> act) {
    async::Loop::Scope scope(host.loop);
    act();
  }
  TemplateElementPtr shown(std::int64_t id) {
    const auto* e = editor->state().model().topLevelElements.find(Tsid(id));
    return e ? e->ptr : nullptr;
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  std::shared_ptr<const FormatBlocModel> model;
  std::unique_ptr<RecordingEditor> editor;
  std::int64_t lastId = 5000;
};

TEST_F(TemplateFormatPersistenceTest, UndoStoresTheRowsOfBeforeTheEditAndRedoThoseOfAfter) {
  struct Case {
    const char* what;
    std::int64_t id;
    Rect rect;
    std::int64_t page;
    std::size_t pagesAfter;
  };
  const Case cases[] = {
      {"moved on its page", 101, Rect::fromLTWH(50, 60, 100, 30), 0, 2},
      {"the last page's only element moved up: the page goes", 102, Rect::fromLTWH(5, 300, 100, 30), 0, 1},
  };
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rowsBefore = storedRows();
    const auto before = shown(c.id);
    ASSERT_TRUE(before);
    const auto after = before->updateRectOf(c.rect)->updatePageIndexOf(c.page);
    const int handled = editor->handled;
    send([&] { editor->add<EditElement>(before, after); });
    ASSERT_TRUE(pumpUntil([&] { return editor->handled == handled + 1; }));
    const auto rowsAfter = storedRows();
    EXPECT_NE(rowsAfter, rowsBefore);
    EXPECT_EQ(*shown(c.id), *after);
    EXPECT_EQ(editor->state().model().templateDocument.pagesPortrait.size(), c.pagesAfter);
    EXPECT_EQ(editor->state().model().pages.size(), c.pagesAfter);
    ASSERT_TRUE(window->changeStack().canUndo(editor->editorKey()));

    send([&] { window->requestUndo(); });
    ASSERT_TRUE(
        pumpUntil([&] { return *shown(c.id) == *before && testing::editorIdle(editor); }, testing::kOutcomeWait));
    settle();
    EXPECT_EQ(storedRows(), rowsBefore);
    EXPECT_EQ(editor->state().model().templateDocument.pagesPortrait, (std::vector<bool>{true, false}));

    send([&] { window->requestRedo(); });
    ASSERT_TRUE(
        pumpUntil([&] { return *shown(c.id) == *after && testing::editorIdle(editor); }, testing::kOutcomeWait));
    settle();
    EXPECT_EQ(storedRows(), rowsAfter);
    send([&] { window->requestUndo(); });
    ASSERT_TRUE(
        pumpUntil([&] { return *shown(c.id) == *before && testing::editorIdle(editor); }, testing::kOutcomeWait));
    settle();
  }
}

TEST_F(TemplateFormatPersistenceTest, AFailedSaveShowsTheMessageAndRecordsNothing) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto rowsBefore = storedRows();
  // An element the file does not hold: its update stores nothing.
  auto ghost = std::make_shared<const CellElement>(edCell(999, Rect::fromLTWH(0, 0, 5, 5), 0));
  send([&] { editor->add<EditElement>(ghost, ghost->updateRectOf(Rect::fromLTWH(1, 1, 5, 5))); });
  ASSERT_TRUE(pumpUntil([&] { return editor->handled == 1; }));
  ASSERT_TRUE(editor->state().snackbarMessage());
  EXPECT_EQ(editor->state().snackbarMessage()->text, "An error occurred in the intended operation.");
  EXPECT_FALSE(window->changeStack().canUndo());
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_EQ(shown(999), nullptr);
}

TEST_F(TemplateFormatPersistenceTest, SelectingChangesNoRowAndRecordsNothing) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  // A table shown beside the stored boxes: its selected row and column live in the editor only.
  TableElement table;
  table.id = Tsid(103);
  table.containerId = Tsid(kEdRoot);
  table.configs = GeneralConfigs::table(false);
  table.rect = Rect::fromLTWH(10, 200, 200, 60);
  auto top = model->topLevelElements;
  top.put(table.id, Shared<TemplateElement>(std::make_shared<const TableElement>(table)));
  send([&] { editor->add<ShowModel>(std::make_shared<const FormatBlocModel>(model->replaceAllTemplateElements(top))); });
  settle();
  const auto rowsBefore = storedRows();
  auto column = [&]() -> std::optional<std::int64_t> {
    return static_cast<const TableElement&>(*shown(103)).selectedColumnIndex;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<Tsid> selected;
    std::optional<std::int64_t> column;
  };
  const Step steps[] = {
      {"the table", [&] { editor->add<selection::ChangeSelectedElement>(Tsid(103)); }, {Tsid(103)}, {}},
      {"one of its cells", [&] { editor->add<selection::ChangeSelectedCellElement>(Tsid(601), 1, 2); }, {Tsid(103)}, 2},
      {"its text", [&] { editor->add<selection::ChangeFormatElementId>(Tsid(601), 0); }, {Tsid(103)}, 0},
      {"a box, twice", [&] { editor->add<selection::ChangeSelectedElement>(Tsid(101)); editor->add<selection::ChangeSelectedElement>(Tsid(101)); },
       {Tsid(101)}, {}},
      {"another added", [&] { editor->add<selection::AddToSelection>(Tsid(102)); }, {Tsid(101), Tsid(102)}, {}},
      {"all", [&] { editor->add<selection::SelectAllElements>(); }, {Tsid(101), Tsid(102), Tsid(103)}, {}},
      {"none", [&] { editor->add<selection::ClearSelection>(); }, {}, {}},
  };
  for (const auto& s : steps) {
    send(s.act);
    settle();
    ASSERT_TRUE(editor->state().isFormatting()) << s.what;
    EXPECT_EQ(editor->state().selectedElementIds(), s.selected) << s.what;
    EXPECT_EQ(column(), s.column) << s.what;
    EXPECT_EQ(storedRows(), rowsBefore) << s.what;
    EXPECT_FALSE(window->changeStack().canUndo()) << s.what;
    EXPECT_FALSE(editor->state().snackbarMessage()) << s.what;
  }
}

}  // namespace
}  // namespace veltra::document_manager
