// Opening a document in the editor on a real encrypted file, and the synchronisation updates applied to what the
// editor shows: each to the state current when it arrives, so an edit saved meanwhile stays.

#include <algorithm>
#include <iterator>

#include "template_format_documents.h"
#include "template_format_outcome_wait.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"

namespace veltra::document_manager {
namespace {

using namespace testing;
using Update = DocManagerSynchronizationUpdateEvent;

Update ldElements(std::vector<TemplateElementPtr> elements) {
  Update u;
  u.elements = std::move(elements);
  return u;
}
Update ldRemoved(std::vector<Tsid> ids) {
  Update u;
  u.removedElementIds = std::move(ids);
  return u;
}
Update ldContainer(ElementContainer c) {
  Update u;
  u.container = std::move(c);
  return u;
}
Update ldSources(Tsid document, OrderedMap<DMDataSource> sources) {
  Update u;
  u.dmDataSourcesByDocumentId[document] = std::move(sources);
  return u;
}
Update ldRenamed(FreeDocument document) {
  Update u;
  u.templates[document.id] = std::move(document);
  return u;
}
Update ldDeleted(Tsid id) {
  Update u;
  u.removedTemplateIds = {id};
  return u;
}

class TemplateFormatLoadingTest : public TemplateFormatDocumentsTest {
 protected:
  TemplateElementPtr shownIn(DocsEditor& editor, std::int64_t id) {
    const auto* e = editor.state().model().topLevelElements.find(Tsid(id));
    return e ? e->ptr : nullptr;
  }
  // An editor's context whose rights are what `held` holds when asked; its watch of the rights hands the editor's
  // callback to `changed` and ends with `stop`.
  TemplateFormatContext underRights(std::shared_ptr<const std::set<persistence::ArtifactPermissionType>> held,
                                    std::function<void()>& changed, std::function<void()> stop) {
    TemplateFormatContext context{.documentService = window, .service = service, .locator = &locator};
    context.permitted = [held](Tsid, persistence::ArtifactPermissionType needed) {
      return Future<bool>::value(allows(*held, needed));
    };
    context.watchRights = [&changed, stop](std::function<void()> told) -> std::function<void()> {
      changed = std::move(told);
      return stop;
    };
    return context;
  }
  std::string storedRect(std::int64_t id) {
    auto rows = sql("SELECT rect FROM document_manager__free_doc_elements WHERE id = " + std::to_string(id)).rows;
    if (rows.empty()) return "";
    const auto* blob = std::get_if<persistence::SqlBlob>(&rows[0].values[0]);
    return blob ? std::string(blob->begin(), blob->end()) : persistence::sqlValueText(rows[0].values[0]);
  }
};

TEST_F(TemplateFormatLoadingTest, EachDocumentOpensInItsOwnStateAndAMissingOneShowsTheErrorScreen) {
  const Tsid instance = makeInstance();
  struct Case {
    const char* what;
    Tsid pid;
    TemplateFormatKind kind;
    std::optional<Tsid> coordinate;
    InstanceNames instances;
    std::optional<Tsid> source;
  };
  const Case cases[] = {
      {"a template", Tsid(kDocsTemplate), TemplateFormatKind::formatting,
       coordinateOf(kDocsTemplate, kFreeTemplateArtifactType), {}, std::nullopt},
      {"an instance", instance, TemplateFormatKind::presentation, coordinateOf(instance.toLong(), kFreeInstanceArtifactType),
       {{instance, "Plan - 0"}}, Tsid(kDocsTemplate)},
      {"nothing of that id", Tsid(777), TemplateFormatKind::error, std::nullopt, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& editor = open(c.pid);
    ASSERT_TRUE(settled(editor));
    ASSERT_EQ(editor.state().kind(), c.kind);
    if (c.kind == TemplateFormatKind::error) {
      EXPECT_TRUE(dynamic_cast<const ErrorLoadingFile*>(editor.state().exception().get()));
      continue;
    }
    EXPECT_TRUE(c.coordinate.has_value());
    EXPECT_EQ(editor.state().model().documentArtifactCoordinateId, c.coordinate);
    EXPECT_EQ(editor.state().model().templateDocument.id, c.pid);
    EXPECT_EQ(editor.state().model().topLevelElements.size(), 2u);
    EXPECT_EQ(editor.state().model().pages.size(), 2u);
    EXPECT_TRUE(editor.state().selectedElementIds().empty());
    if (c.kind == TemplateFormatKind::presentation) {
      EXPECT_EQ(editor.state().instances(), c.instances);
      EXPECT_EQ(editor.state().sourceTemplateId(), c.source);
    }
  }
}

// The editor asks the user's rights as the document opens: with the edit permission it takes changes; with the
// view alone it shows the document and takes none (a move, a change of look, a double tap that would open a text,
// the delete key), so nothing stored changes; without the view it shows the error screen and loads nothing.
TEST_F(TemplateFormatLoadingTest, TheUsersRightsDecideWhetherTheDocumentOpensForEditingOnlyToReadOrNotAtAll) {
  using persistence::ArtifactPermissionType;
  struct Case {
    const char* what;
    std::set<ArtifactPermissionType> held;
    TemplateFormatKind kind;
    bool changes;
  };
  const Case cases[] = {
      {"the edit permission", {ArtifactPermissionType::view, ArtifactPermissionType::edit},
       TemplateFormatKind::formatting, true},
      {"the view alone", {ArtifactPermissionType::view}, TemplateFormatKind::formatting, false},
      {"no permission", {}, TemplateFormatKind::error, false},
  };
  const std::string storedSql = "SELECT id, hex(config), hex(rect) FROM document_manager__free_doc_elements ORDER BY id";
  auto stored = [&] {
    std::vector<std::string> out;
    for (const auto& row : sql(storedSql).rows) {
      std::string line;
      for (const auto& v : row.values) line += persistence::sqlValueText(v) + "|";
      out.push_back(line);
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ArtifactPermissionType> asked;
    DocsEditor* editor = nullptr;
    send([&] {
      TemplateFormatContext context{.documentService = window, .service = service, .locator = &locator};
      context.permitted = [&asked, held = c.held](Tsid document, ArtifactPermissionType needed) {
        EXPECT_EQ(document, Tsid(kDocsTemplate));
        asked.push_back(needed);
        return Future<bool>::value(allows(held, needed));
      };
      editors.push_back(std::make_unique<DocsEditor>(Tsid(kDocsTemplate), std::move(context)));
      editor = editors.back().get();
      editor->add<TemplateFormatInitialize>();
    });
    ASSERT_TRUE(settled(*editor));
    ASSERT_EQ(editor->state().kind(), c.kind);
    if (c.kind == TemplateFormatKind::error) {
      EXPECT_TRUE(dynamic_cast<const DocumentNotViewable*>(editor->state().exception().get()));
      EXPECT_EQ(asked, std::vector<ArtifactPermissionType>{ArtifactPermissionType::view});
      continue;
    }
    EXPECT_EQ(editor->readOnly(), !c.changes);
    const auto before = stored();
    const auto first = shownIn(*editor, kDocsFirst);
    const auto* cell = dynamic_cast<const CellElement*>(first.get());
    ASSERT_TRUE(cell);
    const auto moved = first->updateRectOf(Rect::fromLTWH(61, 62, 100, 30));
    const GeneralConfigs bottom = cell->configs.copyWith({}, {}, {}, {}, {}, {}, {}, VerticalAlignment::bottom);
    send([&] {
      editor->add<DocsEdit>(first, moved);
      editor->add<UpdateConfigs>(bottom, Tsid(kDocsFirst));
      editor->add<selection::ChangeDoubleTappedElement>(Tsid(kDocsSecond));
    });
    if (c.changes) {
      ASSERT_TRUE(pumpUntil([&] { return editor->edits == 1 && stored() != before; }));
      EXPECT_EQ(shownIn(*editor, kDocsFirst)->rect, moved->rect);
      ASSERT_TRUE(pumpUntil([&] { return editor->state().doubleTappedElementId() == Tsid(kDocsSecond); }));
      continue;
    }
    settle(std::chrono::milliseconds(200));
    send([&] { editor->add<selection::ChangeSelectedElement>(Tsid(kDocsSecond)); });
    ASSERT_TRUE(pumpUntil([&] { return editor->state().selectedElementIds() == std::vector<Tsid>{Tsid(kDocsSecond)}; }));
    // A second tap, which opens the text where the user may edit, leaves it closed.
    send([&] { editor->add<selection::ChangeSelectedElement>(Tsid(kDocsSecond)); });
    settle(std::chrono::milliseconds(100));
    // The selection, which changes nothing stored, is still taken; the delete key is not.
    EXPECT_EQ(editor->state().selectedElementIds(), std::vector<Tsid>{Tsid(kDocsSecond)});
    send([&] { editor->deleteSelection().ignore(); });
    settle(std::chrono::milliseconds(200));
    EXPECT_EQ(editor->edits, 0);
    EXPECT_EQ(shownIn(*editor, kDocsFirst)->rect, first->rect);
    EXPECT_FALSE(editor->state().doubleTappedElementId().has_value());
    ASSERT_TRUE(shownIn(*editor, kDocsSecond));
    EXPECT_EQ(stored(), before);
  }
}

// A right given or taken while the document is open applies at once: given the edit, the editor takes the move it
// refused and shows a new state for the views to offer their tools again; taken away, it refuses the next one. The
// editor stops following the rights when it goes.
TEST_F(TemplateFormatLoadingTest, ARightGivenOrTakenWhileTheDocumentIsOpenAppliesAtOnce) {
  using persistence::ArtifactPermissionType;
  auto held = std::make_shared<std::set<ArtifactPermissionType>>(std::set{ArtifactPermissionType::view});
  std::function<void()> rightsChanged;
  auto stopped = std::make_shared<bool>(false);
  DocsEditor* editor = nullptr;
  send([&] {
    TemplateFormatContext context = underRights(held, rightsChanged, [stopped] { *stopped = true; });
    editors.push_back(std::make_unique<DocsEditor>(Tsid(kDocsTemplate), std::move(context)));
    editor = editors.back().get();
    editor->add<TemplateFormatInitialize>();
  });
  ASSERT_TRUE(settled(*editor));
  ASSERT_TRUE(rightsChanged);
  ASSERT_TRUE(editor->readOnly());
  auto moveTo = [&](double left) {
    auto first = shownIn(*editor, kDocsFirst);
    send([&] { editor->add<DocsEdit>(first, first->updateRectOf(Rect::fromLTWH(left, 62, 100, 30))); });
  };
  struct Step {
    const char* what;
    std::set<ArtifactPermissionType> held;
    bool readOnly;
    int edits;
  };
  const Step steps[] = {
      {"the view alone: the move is refused", {ArtifactPermissionType::view}, true, 0},
      {"the edit given", {ArtifactPermissionType::view, ArtifactPermissionType::edit}, false, 1},
      {"the edit taken again", {ArtifactPermissionType::view}, true, 1},
  };
  int revision = editor->state().rightsRevision();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const bool changes = *held != step.held;
    *held = step.held;
    if (changes) {
      send([&] { rightsChanged(); });
      ASSERT_TRUE(pumpUntil([&] { return editor->readOnly() == step.readOnly; }));
      EXPECT_GT(editor->state().rightsRevision(), revision) << "a new state for the views";
      revision = editor->state().rightsRevision();
    }
    moveTo(70.0 + step.edits);
    settle(std::chrono::milliseconds(200));
    EXPECT_EQ(editor->edits, step.edits);
  }
  // Told again with nothing changed, the editor emits nothing new.
  send([&] { rightsChanged(); });
  settle(std::chrono::milliseconds(200));
  EXPECT_EQ(editor->state().rightsRevision(), revision);
  send([&] { editor->close().ignore(); });
  settle(std::chrono::milliseconds(100));
  EXPECT_TRUE(*stopped);
}

// The window closing while a box is typed into: the keeper the editor leaves with the window stores the typing and
// ends once it is on the file. With the edit right taken instead, the typing is not stored and the user is told.
TEST_F(TemplateFormatLoadingTest, TypingOpenAtTheWindowsCloseIsStoredAndTypingLeftByATakenRightIsSaid) {
  using persistence::ArtifactPermissionType;
  auto held = std::make_shared<std::set<ArtifactPermissionType>>(
      std::set{ArtifactPermissionType::view, ArtifactPermissionType::edit});
  std::function<void()> rightsChanged;
  std::vector<std::function<Future<void>()>> keepers;
  int released = 0;
  DocsEditor* editor = nullptr;
  send([&] {
    TemplateFormatContext context = underRights(held, rightsChanged, [] {});
    context.keepOnClose = [&](std::function<Future<void>()> keep) -> std::function<void()> {
      keepers.push_back(std::move(keep));
      return [&released] { ++released; };
    };
    editors.push_back(std::make_unique<DocsEditor>(Tsid(kDocsTemplate), std::move(context)));
    editor = editors.back().get();
    editor->add<TemplateFormatInitialize>();
  });
  ASSERT_TRUE(settled(*editor));
  ASSERT_EQ(keepers.size(), 1u);
  ASSERT_FALSE(editor->readOnly());
  // What a view's open box stores when asked: its text, as leaving the box would.
  const std::string typed = quillInitialConfigs("Team talk at 14:00");
  int asked = 0;
  send([&] {
    editor->setTypingCommitter(this, [&] {
      ++asked;
      editor->add<UpdateFormattingConfigs>(FormattingChange{.elementId = Tsid(kDocsFirst), .quillController = typed});
    });
  });
  auto storedText = [&] {
    auto rows = sql("SELECT config FROM document_manager__free_doc_elements WHERE id = " + std::to_string(kDocsFirst)).rows;
    if (rows.empty()) return std::string();
    const auto* blob = std::get_if<persistence::SqlBlob>(&rows[0].values[0]);
    return blob ? std::string(blob->begin(), blob->end()) : persistence::sqlValueText(rows[0].values[0]);
  };
  EXPECT_EQ(storedText().find("Team talk at 14:00"), std::string::npos);
  bool kept = false;
  send([&] { keepers[0]().then([&kept] { kept = true; }).ignore(); });
  ASSERT_TRUE(pumpUntil([&] { return kept; }));
  EXPECT_EQ(asked, 1);
  EXPECT_NE(storedText().find("Team talk at 14:00"), std::string::npos) << "stored by the time the keeper ends";

  // The edit taken: the view tells the editor of the typing it could not store, and the user reads why.
  *held = {ArtifactPermissionType::view};
  send([&] { rightsChanged(); });
  ASSERT_TRUE(pumpUntil([&] { return editor->readOnly(); }));
  kept = false;
  send([&] { keepers[0]().then([&kept] { kept = true; }).ignore(); });
  ASSERT_TRUE(pumpUntil([&] { return kept; }));
  EXPECT_EQ(asked, 1) << "a reader's typing is not stored on the way out";
  send([&] { editor->add<TellTypingRefused>(); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value(); }));
  EXPECT_EQ(editor->state().snackbarMessage()->text,
            "You may no longer edit this document: what you were typing was not saved.");
  send([&] {
    editor->clearTypingCommitter(this);
    editor->close().ignore();
  });
  settle(std::chrono::milliseconds(100));
  EXPECT_EQ(released, 1) << "the window no longer holds the closed editor's keeper";
}

TEST_F(TemplateFormatLoadingTest, ReopeningDropsTheEditorsOwnHistoryOnly) {
  auto& editor = open(Tsid(kDocsTemplate));
  auto& other = open(Tsid(kDocsTemplate));
  ASSERT_TRUE(settled(editor));
  ASSERT_TRUE(settled(other));
  for (auto* e : {&editor, &other}) {
    auto before = shownIn(*e, kDocsFirst);
    send([&] { e->add<DocsEdit>(before, before->updateRectOf(Rect::fromLTWH(30, 40, 100, 30))); });
    ASSERT_TRUE(pumpUntil([&] { return e->edits == 1; }));
  }
  ASSERT_TRUE(window->changeStack().canUndo(editor.editorKey()));
  send([&] { editor.add<TemplateFormatInitialize>(); });
  ASSERT_TRUE(pumpUntil([&] { return editor.state().isFormatting() && !window->changeStack().canUndo(editor.editorKey()); }));
  EXPECT_TRUE(window->changeStack().canUndo(other.editorKey()));
  EXPECT_EQ(shownIn(editor, kDocsFirst)->rect, Rect::fromLTWH(30, 40, 100, 30)) << "reloaded from the file";
}

TEST_F(TemplateFormatLoadingTest, SynchronisationUpdatesChangeWhatTheEditorShows) {
  auto& editor = open(Tsid(kDocsTemplate));
  ASSERT_TRUE(settled(editor));
  auto moved = shownIn(editor, kDocsFirst)->updateRectOf(Rect::fromLTWH(70, 80, 100, 30));
  auto foreign = std::make_shared<const CellElement>(docsCell(901, Rect::fromLTWH(0, 0, 5, 5), 0, Tsid(9999)));
  auto added = std::make_shared<const CellElement>(docsCell(103, Rect::fromLTWH(0, 0, 5, 5), 0));
  ElementContainer reordered = *editor.state().model().getContainerById(Tsid(kDocsRoot));
  reordered.childObjects = {Tsid(kDocsSecond), Tsid(kDocsFirst)};
  ElementContainer unknown;
  unknown.id = Tsid(9999);
  DMDataSource source;
  source.id = Tsid(920);
  source.name = "Squad";
  OrderedMap<DMDataSource> sources;
  sources.put(source.id, source);
  FreeDocument renamed = editor.state().model().templateDocument;
  renamed.name = "Renamed";

  using Check = std::function<bool(const FormatBlocModel&)>;
  struct Step {
    const char* what;
    std::function<void()> send;
    Check holds;
    bool sameModel;  // the update changes nothing shown
  };
  const Step steps[] = {
      {"an element moved", [&] { editor.add<ElementSync>(ldElements({moved})); },
       [&](const FormatBlocModel& m) { return m.topLevelElements.find(Tsid(kDocsFirst))->ptr->rect == moved->rect; }, false},
      {"the same element again", [&] { editor.add<ElementSync>(ldElements({moved})); }, {}, true},
      {"an element added", [&] { editor.add<ElementSync>(ldElements({added})); },
       [&](const FormatBlocModel& m) { return m.topLevelElements.contains(added->id); }, false},
      {"an element of another document", [&] { editor.add<ElementSync>(ldElements({foreign})); }, {}, true},
      {"an element deleted", [&] { editor.add<ElementSync>(ldRemoved({Tsid(kDocsSecond), Tsid(4242)})); },
       [&](const FormatBlocModel& m) {
         return !m.topLevelElements.contains(Tsid(kDocsSecond)) && m.pages[1].elementIds.empty();
       }, false},
      {"the order changed", [&] { editor.add<ContainerSync>(ldContainer(reordered)); },
       [&](const FormatBlocModel& m) { return m.getContainerById(Tsid(kDocsRoot))->childObjects == reordered.childObjects; },
       false},
      {"a container it does not hold", [&] { editor.add<ContainerSync>(ldContainer(unknown)); }, {}, true},
      {"another document's data sources", [&] { editor.add<DataSourceSync>(ldSources(Tsid(2), sources)); },
       {}, true},
      {"its data sources", [&] { editor.add<DataSourceSync>(ldSources(Tsid(kDocsTemplate), sources)); },
       [&](const FormatBlocModel& m) { return m.templateDocument.dmDataSources.contains(source.id); }, false},
      {"renamed", [&] { editor.add<TemplateMetadataSync>(ldRenamed(renamed)); },
       [&](const FormatBlocModel& m) { return m.templateDocument.name == std::optional<std::string>("Renamed"); }, false},
  };
  for (const auto& s : steps) {
    auto before = editor.state().sharedModel();
    send(s.send);
    settle(std::chrono::milliseconds(20));
    ASSERT_TRUE(editor.state().isFormatting()) << s.what;
    if (s.sameModel) {
      EXPECT_EQ(editor.state().model(), *before) << s.what;
    } else {
      EXPECT_TRUE(s.holds(editor.state().model())) << s.what;
    }
  }

  send([&] { editor.add<TemplateMetadataSync>(ldDeleted(Tsid(kDocsTemplate))); });
  ASSERT_TRUE(pumpUntil([&] { return editor.state().isError(); }));
  EXPECT_TRUE(dynamic_cast<const DocumentDeletedException*>(editor.state().exception().get()));
}

TEST_F(TemplateFormatLoadingTest, AnEditSavedWhileAnUpdateArrivesIsKeptAndSoIsTheUpdate) {
  auto& editor = open(Tsid(kDocsTemplate));
  ASSERT_TRUE(settled(editor));
  const auto before = shownIn(editor, kDocsFirst);
  const auto edited = before->updateRectOf(Rect::fromLTWH(33, 44, 100, 30));
  const auto synced = shownIn(editor, kDocsSecond)->updateRectOf(Rect::fromLTWH(55, 66, 100, 30));
  const auto storedBefore = storedRect(kDocsFirst);
  // The update arrives while the edit's save is running.
  send([&] {
    editor.add<DocsEdit>(before, edited);
    editor.add<ElementSync>(ldElements({synced}));
  });
  ASSERT_TRUE(pumpUntil([&] { return editor.edits == 1; }));
  settle(std::chrono::milliseconds(20));
  EXPECT_EQ(shownIn(editor, kDocsFirst)->rect, edited->rect);
  EXPECT_EQ(shownIn(editor, kDocsSecond)->rect, synced->rect);
  EXPECT_NE(storedRect(kDocsFirst), storedBefore);

  // And the other way round: an update after the edit keeps the edit.
  const auto synced2 = shownIn(editor, kDocsSecond)->updateRectOf(Rect::fromLTWH(5, 6, 100, 30));
  send([&] { editor.add<ElementSync>(ldElements({synced2})); });
  settle(std::chrono::milliseconds(20));
  EXPECT_EQ(shownIn(editor, kDocsFirst)->rect, edited->rect);
  EXPECT_EQ(shownIn(editor, kDocsSecond)->rect, synced2->rect);
  // Undo restores the edited element and leaves the synchronised one.
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(
      pumpUntil([&] { return shownIn(editor, kDocsFirst)->rect == before->rect && testing::editorIdle(editor); },
                testing::kOutcomeWait));
  settle(std::chrono::milliseconds(20));
  EXPECT_EQ(shownIn(editor, kDocsSecond)->rect, synced2->rect);
  EXPECT_EQ(storedRect(kDocsFirst), storedBefore);
}

TEST_F(TemplateFormatLoadingTest, ALoadThatFailsOtherwiseShowsTheErrorScreenToo) {
  async::Loop::Scope scope(host.loop);
  // No service to load through: the failure is not one of the module's own.
  editors.push_back(std::make_unique<DocsEditor>(Tsid(kDocsTemplate), TemplateFormatContext{.documentService = window}));
  auto& editor = *editors.back();
  editor.add<TemplateFormatInitialize>();
  ASSERT_TRUE(pumpUntil([&] { return editor.state().kind() != TemplateFormatKind::initial &&
                                     editor.state().kind() != TemplateFormatKind::loading; }));
  EXPECT_TRUE(dynamic_cast<const ErrorLoadingFile*>(editor.state().exception().get()));
}

TEST_F(TemplateFormatLoadingTest, ClosingReleasesTheListenersOfEveryFollowedFeature) {
  auto& editor = open(Tsid(kDocsTemplate));
  ASSERT_TRUE(settled(editor));
  const DocManagerFeatures features[] = {DocManagerFeatures::templates, DocManagerFeatures::containers,
                                         DocManagerFeatures::docElements, DocManagerFeatures::dmDataSources};
  auto open = [&](DocManagerFeatures f) {
    try {
      service->getFeatureStream(f);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  ASSERT_TRUE(pumpUntil([&] { return std::all_of(std::begin(features), std::end(features), open); }));
  send([&] { editor.close().ignore(); });
  settle(std::chrono::milliseconds(20));
  for (auto f : features) EXPECT_FALSE(open(f)) << static_cast<int>(f);
}

}  // namespace
}  // namespace veltra::document_manager
