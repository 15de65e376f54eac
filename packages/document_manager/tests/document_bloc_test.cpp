// The open document's frame: what it shows after loading (and whom it refuses), the rename rules of its header,
// its undo and redo following only its own editor's history, and renames and deletions made elsewhere.

#include "veltra/document_manager/document/document_bloc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "free_document_test_service.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;
using persistence::ArtifactPermissionType;

FreeDocument frameFreeDocument(std::int64_t id, bool instance, std::string name = "Plan") {
  FreeDocument d = testing::a4TestTemplate(Tsid(id), Tsid(1), Tsid(id + 1000), {true});
  d.name = std::move(name);
  d.creationDate = core::DateTime{};
  if (instance) d.artifactType = FreeDocumentArtifactType::instance;
  return d;
}

FormDocument frameFormDocument(std::int64_t id, bool instance, std::string name = "Sheet") {
  FormDocument d;
  d.id = Tsid(id);
  d.name = std::move(name);
  if (instance) d.artifactType = persistence::FormDocumentArtifactType::instance;
  return d;
}

struct DocumentBlocTest : async::testing::LoopFixture {
  std::shared_ptr<DocumentService> documents = std::make_shared<DocumentService>(
      [this](Tsid id, DocumentType, std::string name) {
        storedNames.push_back(id.toDecimal() + " " + name);
        return async::Future<bool>::value(renameStores);
      });
  std::optional<LoadedDocument> answer;
  bool loadFails = false;
  // While set, a load waits for it.
  std::shared_ptr<async::Completer<LoadedDocument>> heldLoad;
  bool mayView = true, mayEdit = true, renameStores = true;
  std::vector<std::string> storedNames, overridden, nameRequests;
  std::vector<UndoRedoRequestFor> requests;
  async::StreamController<DocManagerSynchronizationUpdateEvent> templates =
      async::StreamController<DocManagerSynchronizationUpdateEvent>::broadcast();
  int following = 0;
  std::function<void()> rightsChanged;
  int rightsStopped = 0;
  async::StreamSubscription namesHeard = documents->documentNameUpdates().listen(
      [this](DocumentNameRequest r) { nameRequests.push_back(r.documentId.toDecimal() + " " + r.name); });
  async::StreamSubscription requestsHeard =
      documents->undoRedoRequests().listen([this](UndoRedoRequestFor r) { requests.push_back(r); });

  ~DocumentBlocTest() override {
    namesHeard.cancel().ignore();
    requestsHeard.cancel().ignore();
    loop.runUntilIdle();
  }

  DocumentBlocDependencies deps() {
    DocumentBlocDependencies d;
    d.documents = documents;
    d.load = [this](DocumentLoadRequest) -> async::Future<LoadedDocument> {
      if (loadFails) return async::Future<LoadedDocument>::error(std::make_exception_ptr(std::runtime_error("disk gone")));
      if (heldLoad) return heldLoad->future();
      return async::Future<LoadedDocument>::value(answer.value_or(LoadedDocument{}));
    };
    d.permitted = [this](Tsid, DocumentType, ArtifactPermissionType needed) {
      return async::Future<bool>::value(needed == ArtifactPermissionType::view ? mayView : mayEdit);
    };
    d.coordinateOf = [](Tsid id, std::string) { return async::Future<std::optional<Tsid>>::value(Tsid(id.toLong() + 5)); };
    d.overrideCurrentEntry = [this](std::string location) { overridden.push_back(location); };
    d.followTemplates = [this] {
      ++following;
      return templates.stream();
    };
    d.stopFollowingTemplates = [this] { --following; };
    d.watchRights = [this](std::function<void()> changed) -> std::function<void()> {
      rightsChanged = std::move(changed);
      return [this] { ++rightsStopped; };
    };
    return d;
  }

  std::unique_ptr<DocumentBloc> open(OpenDocument document, EditorKey editor = 0, bool instantiate = false) {
    answer = LoadedDocument{document, std::nullopt};
    auto bloc = std::make_unique<DocumentBloc>(idOf(document), typeOf(document), deps(), editor);
    bloc->add<DocumentInitialize>(instantiate);
    loop.runUntilIdle();
    return bloc;
  }
  void closeBloc(std::unique_ptr<DocumentBloc>& bloc) {
    await(bloc->close());
    bloc.reset();
  }
  std::string message(const DocumentState& s) { return s.errorMessage ? s.errorMessage->message : ""; }
  std::string page(const DocumentState& s) { return s.exception ? s.exception->mainMessage(std::nullopt) : ""; }
};

TEST_F(DocumentBlocTest, OpeningShowsTheDocumentInItsModeOrAnErrorPage) {
  struct Case {
    const char* name;
    std::optional<OpenDocument> document;
    std::optional<std::string> serviceMessage;
    bool view, fails;
    DocumentMode mode;
    std::string page, message;
    bool mayEdit;
  };
  const std::vector<Case> cases{
      {"a free template", frameFreeDocument(10, false), {}, true, false, DocumentMode::formatting, "", "", true},
      {"a free instance", frameFreeDocument(11, true), {}, true, false, DocumentMode::presentation, "", "", true},
      {"a form instance with the service's message", frameFormDocument(12, true), "Not linked", true, false,
       DocumentMode::presentation, "", "Not linked", true},
      {"nothing stored", std::nullopt, "dropped", true, false, DocumentMode::error,
       "An error occurred loading the file.", "", false},
      {"no view permission", frameFreeDocument(13, false), {}, false, false, DocumentMode::error,
       "You do not have permission to view this document.", "", false},
      {"storage failing", frameFreeDocument(14, false), {}, true, true, DocumentMode::error,
       "An error occurred loading the file. disk gone", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mayView = c.view;
    loadFails = c.fails;
    answer = LoadedDocument{c.document, c.serviceMessage};
    const Tsid id = c.document ? idOf(*c.document) : Tsid(99);
    auto bloc = std::make_unique<DocumentBloc>(id, DocumentType::free, deps());
    std::vector<DocumentState> seen;
    auto sub = bloc->stream().listen([&](DocumentState s) { seen.push_back(s); });
    bloc->add<DocumentInitialize>();
    loop.runUntilIdle();
    EXPECT_EQ(bloc->state().mode, c.mode);
    EXPECT_EQ(page(bloc->state()), c.page);
    EXPECT_EQ(bloc->state().document.has_value(), c.mode != DocumentMode::error);
    EXPECT_EQ(bloc->state().mayEdit, c.mayEdit);
    EXPECT_FALSE(bloc->state().canUndo || bloc->state().canRedo);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[1].mode, DocumentMode::loading);
    // The message shows with the document once, and the next change drops it.
    std::vector<std::string> messages;
    for (const auto& s : seen)
      if (s.errorMessage) messages.push_back(s.errorMessage->message);
    EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(message(bloc->state()), "");
    EXPECT_EQ(following, c.mode == DocumentMode::error ? 0 : 1) << "following the document's renames and deletions";
    sub.cancel().ignore();
    closeBloc(bloc);
    EXPECT_EQ(following, 0);
  }
  loadFails = false;
  mayView = true;
  // A form opened to instantiate a template names the instance in the window's history.
  auto form = open(frameFormDocument(20, true), 0, true);
  EXPECT_EQ(overridden, std::vector<std::string>{"/setup/view-instance/" + Tsid(25).toString()});
  closeBloc(form);
}

// A right given or taken while the document is shown reaches the header at once: the rename and the share follow
// what the user holds now, and the frame stops following the rights when it closes.
TEST_F(DocumentBlocTest, TheHeaderFollowsARightGivenOrTakenWhileTheDocumentIsShown) {
  mayEdit = false;
  const EditorKey editor = nextEditorKey();
  auto bloc = open(frameFreeDocument(10, false), editor);
  ASSERT_TRUE(rightsChanged);
  EXPECT_FALSE(bloc->state().mayEdit);
  EXPECT_FALSE(bloc->state().mayShare);
  // The editor's own edit in the window's history, made while the user could edit.
  documents->changeStack().add(std::make_shared<FunctionChange<int>>(
      editor, 0, [](const ChangeValue::Emit&) { return async::Future<void>::value(); },
      [](const int&, const ChangeValue::Emit&) { return async::Future<void>::value(); }));
  loop.runUntilIdle();
  EXPECT_FALSE(bloc->state().canUndo) << "a reader is offered no undo";
  for (bool given : {true, false}) {
    SCOPED_TRACE(given ? "given" : "taken");
    mayEdit = given;
    rightsChanged();
    loop.runUntilIdle();
    EXPECT_EQ(bloc->state().mayEdit, given);
    EXPECT_EQ(bloc->state().mayShare, given);
    EXPECT_EQ(bloc->state().mode, DocumentMode::formatting);
    EXPECT_EQ(bloc->state().canUndo, given) << "the undo follows the right";
    requests.clear();
    bloc->add<DocumentUndo>();
    loop.runUntilIdle();
    EXPECT_EQ(requests.size(), given ? 1u : 0u) << "a reader's key asks no undo";
  }
  documents->changeStack().dropEntriesOf(editor);
  closeBloc(bloc);
  EXPECT_EQ(rightsStopped, 1);
}

TEST_F(DocumentBlocTest, TheHeaderRenamesOnlyItsOwnInstanceWithANameOfThreeCharacters) {
  struct Case {
    const char* name;
    OpenDocument document;
    std::string typed;
    bool mayEdit, stores;
    std::string shown, message;
    std::vector<std::string> requested, stored;
  };
  const std::vector<Case> cases{
      {"two letters with blanks", frameFreeDocument(30, true), "  ab ", true, true, "Plan", "Minimum 3 characters", {}, {}},
      {"blanks only", frameFreeDocument(30, true), "    ", true, true, "Plan", "Minimum 3 characters", {}, {}},
      {"three letters with blanks", frameFreeDocument(30, true), "  abc ", true, true, "abc", "", {"30 abc"}, {}},
      {"a pasted line break", frameFreeDocument(30, true), "Match\nday", true, true, "Matchday", "", {"30 Matchday"}, {}},
      {"accented letters count once", frameFreeDocument(30, true), "Ção", true, true, "Ção", "", {"30 Ção"}, {}},
      {"without the edit permission", frameFreeDocument(30, true), "Match day", false, true, "Plan",
       "You do not have permission to rename this document.", {}, {}},
      {"a form is stored by its frame", frameFormDocument(31, true), "Week 3", true, true, "Week 3", "", {}, {"31 Week 3"}},
      {"a form whose name is not stored", frameFormDocument(31, true), "Week 4", true, false, "Sheet",
       "The name could not be saved.", {}, {"31 Week 4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mayEdit = c.mayEdit;
    renameStores = c.stores;
    nameRequests.clear();
    storedNames.clear();
    auto bloc = open(c.document);
    ASSERT_EQ(bloc->state().mode, DocumentMode::presentation);
    std::vector<std::string> messages;
    auto sub = bloc->stream().listen([&](DocumentState s) {
      if (s.errorMessage) messages.push_back(s.errorMessage->message);
    });
    bloc->add<frame::UpdateDocumentName>(c.typed);
    loop.runUntilIdle();
    EXPECT_EQ(nameOf(*bloc->state().document), c.shown);
    EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(nameRequests, c.requested);
    EXPECT_EQ(storedNames, c.stored);
    sub.cancel().ignore();
    closeBloc(bloc);
  }
  // The service refuses a short name itself, whoever asks.
  EXPECT_THROW(await(documents->updateDocumentName(Tsid(31), DocumentType::form, " x\n ")), std::invalid_argument);
}

TEST_F(DocumentBlocTest, UndoAndRedoFollowOnlyTheFramesOwnEditor) {
  const EditorKey mine = nextEditorKey(), other = nextEditorKey();
  auto frame = open(frameFreeDocument(40, false), mine);
  auto form = open(frameFormDocument(41, false));
  auto edit = [&](EditorKey editor) {
    documents->changeStack().add(std::make_shared<FunctionChange<int>>(
        editor, 0, [](const ChangeValue::Emit&) { return async::Future<void>::value(); },
        [](const int&, const ChangeValue::Emit&) { return async::Future<void>::value(); }));
  };
  platform::bloc::Cubit<TemplateFormatState> sink{TemplateFormatState::initial()};
  ChangeValue::Emit emit{std::make_shared<platform::bloc::detail::EmitSlot>(), &sink};
  struct Step {
    const char* name;
    std::function<void()> act;
    bool canUndo, canRedo;
    std::vector<std::pair<UndoRedoRequest, EditorKey>> requests;
  };
  const std::vector<Step> steps{
      {"another editor's edit", [&] { edit(other); }, false, false, {}},
      {"an undo asked with nothing of its own", [&] { frame->add<DocumentUndo>(); }, false, false, {}},
      {"its own edit", [&] { edit(mine); }, true, false, {}},
      {"another edit after it", [&] { edit(other); }, true, false, {}},
      {"its undo goes to its editor", [&] { frame->add<DocumentUndo>(); }, true, false, {{UndoRedoRequest::undo, mine}}},
      {"its editor undoes", [&] { await(documents->changeStack().undo(mine, emit)); }, false, true, {}},
      {"a redo asked", [&] { frame->add<DocumentRedo>(); }, false, true, {{UndoRedoRequest::redo, mine}}},
      {"its editor redoes", [&] { await(documents->changeStack().redo(mine, emit)); }, true, false, {}},
      {"its editor closes", [&] { documents->changeStack().dropEntriesOf(mine); }, false, false, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    requests.clear();
    s.act();
    loop.runUntilIdle();
    EXPECT_EQ(frame->state().canUndo, s.canUndo);
    EXPECT_EQ(frame->state().canRedo, s.canRedo);
    std::vector<std::pair<UndoRedoRequest, EditorKey>> sent;
    for (const auto& r : requests) sent.emplace_back(r.request, r.editor);
    EXPECT_EQ(sent, s.requests);
    // A form's frame has no editor: its buttons stay off, and its requests go nowhere.
    EXPECT_FALSE(form->state().canUndo || form->state().canRedo);
  }
  requests.clear();
  form->add<DocumentUndo>();
  loop.runUntilIdle();
  EXPECT_TRUE(requests.empty());
  closeBloc(frame);
  closeBloc(form);
}

// A change told while the document is still being read (written after that read) reaches it once it shows.
TEST_F(DocumentBlocTest, ARenameOrDeletionElsewhereToldWhileTheDocumentLoadsIsNotLost) {
  struct Case {
    const char* name;
    std::set<Tsid> removed;
    std::map<Tsid, FreeDocument> updated;
    DocumentMode mode;
    std::string shownName;
  };
  const std::vector<Case> cases{
      {"this one renamed", {}, {{Tsid(50), frameFreeDocument(50, false, "Renamed")}}, DocumentMode::formatting, "Renamed"},
      {"this one deleted", {Tsid(50)}, {}, DocumentMode::error, ""},
      {"another one renamed", {}, {{Tsid(60), frameFreeDocument(60, false, "Other")}}, DocumentMode::formatting, "Plan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    heldLoad = std::make_shared<async::Completer<LoadedDocument>>();
    auto frame = std::make_unique<DocumentBloc>(Tsid(50), DocumentType::free, deps(), nextEditorKey());
    frame->add<DocumentInitialize>(false);
    loop.runUntilIdle();
    ASSERT_EQ(frame->state().mode, DocumentMode::loading);
    DocManagerSynchronizationUpdateEvent e;
    e.removedTemplateIds = c.removed;
    e.templates = c.updated;
    templates.add(e);
    loop.runUntilIdle();
    heldLoad->complete(LoadedDocument{OpenDocument(frameFreeDocument(50, false)), std::nullopt});
    heldLoad.reset();
    loop.runUntilIdle();
    EXPECT_EQ(frame->state().mode, c.mode);
    EXPECT_EQ(frame->state().document ? nameOf(*frame->state().document).value_or("") : "", c.shownName);
    closeBloc(frame);
    EXPECT_EQ(following, 0);
  }
}

TEST_F(DocumentBlocTest, RenamesAndDeletionsElsewhereReachOnlyTheFrameOfThatDocument) {
  const EditorKey editor = nextEditorKey(), otherEditor = nextEditorKey();
  auto frame = open(frameFreeDocument(50, false), editor);
  auto other = open(frameFreeDocument(60, false, "Other"), otherEditor);
  auto sync = [](std::set<Tsid> removed, std::map<Tsid, FreeDocument> updated) {
    DocManagerSynchronizationUpdateEvent e;
    e.removedTemplateIds = std::move(removed);
    e.templates = std::move(updated);
    return e;
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    DocumentMode mode;
    std::string shownName, page;
  };
  const std::vector<Step> steps{
      {"another document renamed",
       [&] {
         templates.add(sync({}, {{Tsid(60), frameFreeDocument(60, false, "Moved")}}));
         loop.runUntilIdle();
         EXPECT_EQ(nameOf(*other->state().document), "Moved");
       },
       DocumentMode::formatting, "Plan", ""},
      {"another document deleted", [&] { templates.add(sync({Tsid(60)}, {})); }, DocumentMode::formatting, "Plan", ""},
      {"another editor switching documents", [&] { documents->requestDocumentUpdate(otherEditor, frameFreeDocument(61, true, "Else")); },
       DocumentMode::formatting, "Plan", ""},
      {"this one renamed on another device", [&] { templates.add(sync({}, {{Tsid(50), frameFreeDocument(50, false, "Renamed")}})); },
       DocumentMode::formatting, "Renamed", ""},
      {"its editor switching to an instance", [&] { documents->requestDocumentUpdate(editor, frameFreeDocument(51, true, "Plan - 1")); },
       DocumentMode::formatting, "Plan - 1", ""},
      {"the instance renamed elsewhere", [&] { templates.add(sync({}, {{Tsid(51), frameFreeDocument(51, true, "Day 1")}})); },
       DocumentMode::formatting, "Day 1", ""},
      {"the instance deleted elsewhere", [&] { templates.add(sync({Tsid(51)}, {})); }, DocumentMode::error, "",
       "This document was deleted by another user."},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    loop.runUntilIdle();
    EXPECT_EQ(frame->state().mode, s.mode);
    EXPECT_EQ(frame->state().document ? nameOf(*frame->state().document).value_or("") : "", s.shownName);
    EXPECT_EQ(page(frame->state()), s.page);
  }
  EXPECT_EQ(other->state().mode, DocumentMode::error) << "its own deletion came first";
  EXPECT_FALSE(other->state().document.has_value());
  // An error page has nothing to switch.
  frame->add<DocumentToggleMode>();
  loop.runUntilIdle();
  EXPECT_EQ(frame->state().mode, DocumentMode::error);
  closeBloc(frame);
  closeBloc(other);
}

}  // namespace
}  // namespace veltra::document_manager
