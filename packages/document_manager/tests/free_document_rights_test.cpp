// Rights held by the free-document service itself, whoever calls it: each operation on a real encrypted file, for a
// signed-in user with no right, view, edit, on another user's template and on an instance. A refused call is the
// module's not-permitted error and leaves every row as it was; copies read the source they name, never containers
// handed in; listings show only what may be viewed.

#include <gtest/gtest.h>

#include "free_document_test_service.h"
#include "local_references.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
using persistence::ArtifactPermissionType;

const Tsid kRightsSignedIn(78);
const Tsid kRightsOtherUser(79);

enum class RightsHolder { none, view, edit, otherUsers, instance };

const char* rightsHolderName(RightsHolder h) {
  switch (h) {
    case RightsHolder::none: return "no right";
    case RightsHolder::view: return "view";
    case RightsHolder::edit: return "edit";
    case RightsHolder::otherUsers: return "another user's";
    case RightsHolder::instance: return "an instance (edit)";
  }
  return "?";
}

class FreeDocumentRightsTest : public DaoTest {
 public:
  FreeDocumentRightsTest() {
    references = testing::localReferences(host, locator, kRightsSignedIn, false);
    // What a user makes is theirs: the owner's rights on each new coordinate, as the store grants them.
    locator.registerFactoryParam<Future<void>, Tsid, Tsid>(
        [this](Tsid coordinate, Tsid user) {
          granted[user][coordinate] = {ArtifactPermissionType::view, ArtifactPermissionType::edit,
                                       ArtifactPermissionType::share};
          return std::make_shared<Future<void>>(Future<void>::value());
        },
        persistence::kCreatePermissionsName);
    repository = std::make_shared<FreeDocumentRepository>(
        FreeDocumentRepository::Dependencies{host.logged, &locator, references, nullptr, host.broker, std::nullopt});
    FreeDocumentServicePrivate::Dependencies deps;
    deps.repository = repository;
    deps.references = references;
    deps.broker = host.broker;
    deps.newId = [this] { return Future<Tsid>::value(Tsid(++lastId)); };
    // Only the signed-in user's rights are ever answered: another user's grants stay theirs.
    deps.permissions = [this](std::vector<Tsid> ids) {
      PermissionsByCoordinate out;
      for (Tsid id : ids) {
        if (auto found = granted[kRightsSignedIn].find(id); found != granted[kRightsSignedIn].end()) out[id] = found->second;
      }
      return Future<PermissionsByCoordinate>::value(out);
    };
    deps.actions = std::make_shared<FreeDocumentActionsDependencies>();
    service = std::make_shared<FreeDocumentServicePrivate>(std::move(deps));
  }

  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  static Tsid rootOf(std::int64_t document) { return Tsid(document * 10); }
  static ElementContainer rootContainerOf(std::int64_t document) {
    ElementContainer root;
    root.id = rootOf(document);
    return root;
  }
  static Tsid boxOf(std::int64_t document) { return Tsid(document * 100 + 1); }
  static std::string secretOf(std::int64_t document) { return "secret " + std::to_string(document); }

  static CellElement box(std::int64_t document, const std::string& text) {
    GeneralConfigs configs = GeneralConfigs::init();
    configs.quillController = quillInitialConfigs(text);
    return CellElement::init({.containerId = rootOf(document), .id = boxOf(document),
                              .rect = Rect::fromLTWH(10, 20, 100, 30), .configs = configs});
  }

  // A document with one text box holding its secret, stored by the repository (no right asked), its coordinate
  // granted as `holder` says.
  void store(std::int64_t id, RightsHolder holder) {
    const bool instance = holder == RightsHolder::instance;
    FreeDocument d = testing::a4TestTemplate(Tsid(id), holder == RightsHolder::otherUsers ? kRightsOtherUser : kRightsSignedIn,
                                             rootOf(id), {true});
    d.name = "Plan " + secretOf(id);
    d.artifactType = instance ? FreeDocumentArtifactType::instance : FreeDocumentArtifactType::template_;
    ElementContainer root;
    root.id = rootOf(id);
    ASSERT_EQ(run([&] { return repository->createTemplate(d, root); }), Tsid(id));
    ASSERT_EQ(run([&] { return repository->createCellElement(box(id, secretOf(id)), true); }), boxOf(id));
    const Tsid coordinate = coordinateOf(id, instance);
    // Stored here as if another had granted (or withheld) them, not as made by the signed-in user.
    granted[kRightsSignedIn].erase(coordinate);
    switch (holder) {
      case RightsHolder::none: break;
      case RightsHolder::view: granted[kRightsSignedIn][coordinate] = {ArtifactPermissionType::view}; break;
      case RightsHolder::edit:
      case RightsHolder::instance: granted[kRightsSignedIn][coordinate] = {ArtifactPermissionType::edit}; break;
      case RightsHolder::otherUsers:
        granted[kRightsOtherUser][coordinate] = {ArtifactPermissionType::view, ArtifactPermissionType::edit,
                                           ArtifactPermissionType::share};
        break;
    }
  }

  Tsid coordinateOf(std::int64_t id, bool instance = false) {
    auto c = run([&] {
      return references->getArtifactCoordinate(persistence::ArtifactCoordinateIdentity{
          Tsid(id), instance ? kFreeInstanceArtifactType : kFreeTemplateArtifactType, "document_manager"});
    });
    EXPECT_TRUE(c) << "no coordinate for document " << id;
    return c ? c->id : Tsid();
  }

  FreeDocument storedDocument(std::int64_t id) {
    return *run([&] { return repository->getActiveFreeDocumentForSetupById(Tsid(id)); });
  }
  OrderedMap<ElementContainer> storedContainers(std::int64_t id) {
    OrderedMap<ElementContainer> out;
    for (auto& c : run([&] { return repository->getContainersByDocumentId(Tsid(id)); })) out.put(c.id, c);
    return out;
  }

  // Every row of the documents' tables, their coordinates and references, and the change logs.
  std::vector<std::string> fileRows() {
    std::vector<std::string> out;
    for (const char* table :
         {"document_manager__free_documents", "document_manager__free_containers", "document_manager__free_doc_elements",
          "document_manager__free_doc_data_sources", "document_manager__free_doc_data_views",
          "references_manager__artifact_coordinates", "references_manager__artifact_references",
          "persistence__change_logs"}) {
      for (const auto& row : sql(std::string("SELECT * FROM ") + table + " ORDER BY rowid").rows) {
        std::string line = table;
        for (const auto& v : row.values) line += " | " + testing::storedValueText(v);
        out.push_back(std::move(line));
      }
    }
    return out;
  }

  // "done" when the call ran (a read only when it gave the document's secret), "refused" for the not-permitted
  // error, else the other error's text.
  template <class F>
  std::string outcome(F call) {
    try {
      return call();
    } catch (const DocumentAccessDeniedException&) {
      return "refused";
    } catch (const std::exception& e) {
      return std::string("failed: ") + e.what();
    }
  }
  static std::string readGave(bool gave) { return gave ? "done" : "read nothing"; }

  // The text of every cell the loaded document holds.
  static std::string loadedText(const FreeDocumentTemplate& loaded) {
    std::string all;
    for (const auto& element : loaded.templateElements.values()) {
      if (auto cell = std::dynamic_pointer_cast<const CellElement>(element.ptr)) all += plainText(*cell).value_or("");
    }
    for (const auto& cell : loaded.cellElements.values()) all += plainText(*cell).value_or("");
    return all;
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentRepository> repository;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::map<Tsid, std::map<Tsid, std::set<ArtifactPermissionType>>> granted;  // user -> coordinate -> rights
  std::int64_t lastId = 900000;
};

TEST_F(FreeDocumentRightsTest, EachOperationRunsExactlyWhenTheUserHoldsWhatItNeeds) {
  struct Operation {
    const char* name;
    ArtifactPermissionType needed;
    bool templatesOnly;  // an instance is refused by its kind, whatever the rights
    std::function<std::string(std::int64_t)> call;
  };
  FreeDocumentRightsTest* self = this;
  const std::vector<Operation> operations{
      {"getTemplateById", ArtifactPermissionType::view, false,
       [self](std::int64_t id) {
         auto loaded = self->run([&] { return self->service->getTemplateById(Tsid(id)); });
         for (auto& [dv, view] : loaded.dataViewsByDMDataViewId) view->close();
         return readGave(loadedText(loaded).find(secretOf(id)) != std::string::npos);
       }},
      {"getActiveFreeDocumentForSetupById", ArtifactPermissionType::view, false,
       [self](std::int64_t id) {
         auto d = self->run([&] { return self->service->getActiveFreeDocumentForSetupById(Tsid(id)); });
         return readGave(d && d->name.value_or("").find(secretOf(id)) != std::string::npos);
       }},
      {"getDocElementById", ArtifactPermissionType::view, false,
       [self](std::int64_t id) {
         auto row = self->run([&] { return self->service->getDocElementById(boxOf(id)); });
         return readGave(row && row->config.value.dump().find(secretOf(id)) != std::string::npos);
       }},
      {"getCellElementsByContainerId", ArtifactPermissionType::view, false,
       [self](std::int64_t id) {
         auto rows = self->run([&] { return self->service->getCellElementsByContainerId(rootOf(id)); });
         return readGave(rows.size() == 1);
       }},
      {"updateTemplateInfo", ArtifactPermissionType::edit, false,
       [self](std::int64_t id) {
         self->run([&] { return self->service->updateTemplateInfo(Tsid(id), "Renamed"); });
         return std::string("done");
       }},
      {"updateTemplate", ArtifactPermissionType::edit, false,
       [self](std::int64_t id) {
         FreeDocument d = self->storedDocument(id);
         d.pagesPortrait = {true, false};
         d.pagesStructure = {persistence::StructureValue::fixed, persistence::StructureValue::fixed};
         self->run([&] { return self->service->updateTemplate(d); });
         return std::string("done");
       }},
      {"updateTextBoxes", ArtifactPermissionType::edit, false,
       [self](std::int64_t id) {
         std::vector<std::pair<Tsid, CellElement>> cells{{boxOf(id), box(id, "overwritten")}};
         self->run([&] { return self->service->updateTextBoxes(cells); });
         return std::string("done");
       }},
      {"updateTemplateElement", ArtifactPermissionType::edit, false,
       [self](std::int64_t id) {
         TemplateElementPtr element = std::make_shared<const CellElement>(box(id, "overwritten"));
         self->run([&] { return self->service->updateTemplateElement(element); });
         return std::string("done");
       }},
      {"createCellElement", ArtifactPermissionType::edit, false,
       [self](std::int64_t id) {
         CellElement added = CellElement::init({.containerId = rootOf(id), .id = Tsid(id * 100 + 2)});
         self->run([&] { return self->service->createCellElement(added, true); });
         return std::string("done");
       }},
      {"deleteCellElement", ArtifactPermissionType::edit, false,
       [self](std::int64_t id) {
         self->run([&] { return self->service->deleteCellElement(box(id, ""), true); });
         return std::string("done");
       }},
      {"updateOrderedList", ArtifactPermissionType::edit, false,
       [self](std::int64_t id) {
         std::vector<Tsid> none;
         self->run([&] { return self->service->updateOrderedList(rootOf(id), none); });
         return std::string("done");
       }},
      {"updateMetadata", ArtifactPermissionType::edit, false,
       [self](std::int64_t id) {
         persistence::ElementMetadata metadata(JsonObject(nlohmann::json{{"note", "written"}}));
         self->run([&] { return self->service->updateMetadata(boxOf(id), metadata); });
         return std::string("done");
       }},
      {"createDMDataSource", ArtifactPermissionType::edit, false,
       [self](std::int64_t id) {
         DMDataSource source;
         source.id = Tsid(id * 100 + 3);
         source.name = "Squad";
         source.sourceName = "dynamic";
         self->run([&] { return self->service->createDMDataSource(source, Tsid(id)); });
         return std::string("done");
       }},
      {"deleteTemplate", ArtifactPermissionType::edit, false,
       [self](std::int64_t id) {
         self->run([&] { return self->service->deleteTemplate(Tsid(id)); });
         return std::string("done");
       }},
      {"cloneTemplate", ArtifactPermissionType::view, true,
       [self](std::int64_t id) {
         FreeDocument d = self->storedDocument(id);
         auto containers = self->storedContainers(id);
         self->run([&] { return self->service->cloneTemplate(containers, rootContainerOf(id), d); });
         return std::string("done");
       }},
      {"instantiateTemplate", ArtifactPermissionType::view, true,
       [self](std::int64_t id) {
         FreeDocument d = self->storedDocument(id);
         auto containers = self->storedContainers(id);
         auto made = self->run([&] {
           return self->service->instantiateTemplate(containers, rootContainerOf(id), d);
         });
         for (auto& [dv, view] : made.dataViewsByDMDataViewId) view->close();
         return readGave(loadedText(made).find(secretOf(id)) != std::string::npos);
       }},
  };
  const std::vector<RightsHolder> holders{RightsHolder::none, RightsHolder::view, RightsHolder::edit, RightsHolder::otherUsers, RightsHolder::instance};

  std::int64_t next = 100;
  for (const auto& op : operations) {
    for (RightsHolder holder : holders) {
      SCOPED_TRACE(std::string(op.name) + " with " + rightsHolderName(holder));
      const std::int64_t id = ++next;
      store(id, holder);
      if (HasFatalFailure()) return;
      std::set<ArtifactPermissionType> held;
      if (auto g = granted[kRightsSignedIn].find(coordinateOf(id, holder == RightsHolder::instance)); g != granted[kRightsSignedIn].end())
        held = g->second;
      const bool permitted = allows(held, op.needed);
      const auto before = fileRows();
      const std::string got = outcome([&] { return op.call(id); });
      settle();
      if (!permitted) {
        EXPECT_EQ(got, "refused");
        EXPECT_EQ(fileRows(), before) << "a refused call changed the file";
      } else if (op.templatesOnly && holder == RightsHolder::instance) {
        EXPECT_NE(got, "done") << "an instance was copied";
        EXPECT_NE(got, "refused") << "an instance is refused for its kind, not for a right";
        EXPECT_EQ(fileRows(), before);
      } else {
        EXPECT_EQ(got, "done");
      }
    }
  }
}

// An editor saves one element again and again: the rights asked are those of each save's moment, and an element of
// a document the user may not edit stays refused between saves of one he may. The document is opened and a cell
// added to it through the service first, as an editor does.
TEST_F(FreeDocumentRightsTest, RepeatedSavesFollowTheRightsHeldAtEachSave) {
  store(1, RightsHolder::edit);
  store(2, RightsHolder::otherUsers);
  if (HasFatalFailure()) return;
  const Tsid coordinate = coordinateOf(1);
  auto opened = run([&] { return service->getTemplateById(Tsid(1)); });
  for (auto& [dv, view] : opened.dataViewsByDMDataViewId) view->close();
  const Tsid added(102);
  CellElement made = CellElement::init({.containerId = rootOf(1), .id = added, .rect = Rect::fromLTWH(10, 60, 100, 30)});
  ASSERT_EQ(run([&] { return service->createCellElement(made, true); }), added);
  const std::set<ArtifactPermissionType> edit{ArtifactPermissionType::edit}, view{ArtifactPermissionType::view};
  struct Save {
    const char* name;
    std::int64_t document;
    bool addedCell;  // the cell added through the service, else the stored box
    std::optional<std::set<ArtifactPermissionType>> held;  // on document 1; none: no right at all
    bool saved;
  };
  const std::vector<Save> saves{
      {"first save with edit", 1, false, edit, true},
      {"the added cell with edit", 1, true, edit, true},
      {"second save with edit", 1, false, edit, true},
      {"the other user's document between them", 2, false, edit, false},
      {"edit taken back to view", 1, false, view, false},
      {"the added cell with view", 1, true, view, false},
      {"every right taken back", 1, false, std::nullopt, false},
      {"the added cell with no right", 1, true, std::nullopt, false},
      {"edit given back", 1, false, edit, true},
      {"the other user's document again", 2, false, edit, false},
  };
  int n = 0;
  for (const auto& save : saves) {
    SCOPED_TRACE(save.name);
    if (save.held) granted[kRightsSignedIn][coordinate] = *save.held;
    else granted[kRightsSignedIn].erase(coordinate);
    const auto before = fileRows();
    CellElement cell = box(save.document, "save " + std::to_string(++n));
    if (save.addedCell) cell.id = added;
    TemplateElementPtr element = std::make_shared<const CellElement>(cell);
    const std::string got = outcome([&] {
      run([&] { return service->updateTemplateElement(element); });
      return std::string("done");
    });
    settle();
    if (save.saved) {
      EXPECT_EQ(got, "done");
      EXPECT_NE(fileRows(), before) << "an allowed save wrote nothing";
    } else {
      EXPECT_EQ(got, "refused");
      EXPECT_EQ(fileRows(), before) << "a refused save changed the file";
    }
  }
}

TEST_F(FreeDocumentRightsTest, CopiesReadTheSourceTheyNameNeverContainersHandedIn) {
  store(1, RightsHolder::view);   // the user's own, viewable
  store(2, RightsHolder::otherUsers);  // hidden from the user
  if (HasFatalFailure()) return;
  const FreeDocument open = storedDocument(1), hidden = storedDocument(2);

  struct Case {
    const char* name;
    FreeDocument source;
    std::int64_t containersOf;
    std::string expected;  // "refused", or the text the copy must hold
  };
  const std::vector<Case> cases{
      {"the viewable template with the hidden one's containers", open, 2, secretOf(1)},
      {"the hidden template with the viewable one's containers", hidden, 1, "refused"},
      {"the hidden template with its own containers", hidden, 2, "refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto containers = storedContainers(c.containersOf);
    const ElementContainer root = rootContainerOf(c.containersOf);
    // Instantiating.
    const auto before = fileRows();
    std::string instanceText;
    const std::string instantiated = outcome([&] {
      auto made = run([&] { return service->instantiateTemplate(containers, root, c.source); });
      for (auto& [dv, view] : made.dataViewsByDMDataViewId) view->close();
      instanceText = loadedText(made);
      return std::string("done");
    });
    // Cloning.
    std::string cloneText;
    const std::string cloned = outcome([&] {
      Tsid copy = run([&] { return service->cloneTemplate(containers, root, c.source); });
      granted[kRightsSignedIn][coordinateOf(copy.toLong())] = {ArtifactPermissionType::edit};
      auto loaded = run([&] { return service->getTemplateById(copy); });
      cloneText = loadedText(loaded);
      return std::string("done");
    });
    settle();
    if (c.expected == "refused") {
      EXPECT_EQ(instantiated, "refused");
      EXPECT_EQ(cloned, "refused");
      EXPECT_EQ(fileRows(), before);
    } else {
      EXPECT_EQ(instantiated, "done");
      EXPECT_EQ(cloned, "done");
      EXPECT_EQ(instanceText, c.expected);
      EXPECT_EQ(cloneText, c.expected);
      EXPECT_EQ(instanceText.find(secretOf(2)), std::string::npos) << "the hidden template's text was copied";
    }
  }
}

TEST_F(FreeDocumentRightsTest, ListingsShowOnlyWhatTheUserMayView) {
  const std::vector<std::pair<std::int64_t, RightsHolder>> stored{
      {1, RightsHolder::none}, {2, RightsHolder::view}, {3, RightsHolder::edit}, {4, RightsHolder::otherUsers}, {5, RightsHolder::instance}};
  for (const auto& [id, holder] : stored) store(id, holder);
  if (HasFatalFailure()) return;
  std::set<Tsid> listed;
  for (const auto& [id, creation] : run([&] { return service->getAllTemplatesMetadata(); })) listed.insert(id);
  // Templates only, and only those viewable.
  EXPECT_EQ(listed, (std::set<Tsid>{Tsid(2), Tsid(3)}));

  // A right granted later shows the template; one taken away hides it.
  granted[kRightsSignedIn][coordinateOf(1)] = {ArtifactPermissionType::view};
  granted[kRightsSignedIn].erase(coordinateOf(3));
  listed.clear();
  for (const auto& [id, creation] : run([&] { return service->getAllTemplatesMetadata(); })) listed.insert(id);
  EXPECT_EQ(listed, (std::set<Tsid>{Tsid(1), Tsid(2)}));
}

}  // namespace
}  // namespace veltra::document_manager
