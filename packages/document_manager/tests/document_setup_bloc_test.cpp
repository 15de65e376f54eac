// The document home's container and service on a real encrypted file, with the free-document and form services:
// templates listed oldest first (only those the user may view), free and form templates created, a template
// duplicated with its progress mark and copy name, deleted only with the right to, failures of the service told
// each time with nothing lost, changes made elsewhere followed, and a creation restored in a second window.

#include "veltra/document_manager/document_setup/document_setup_bloc.h"
#include "veltra/document_manager/document_setup/doc_manager_view.h"

#include <gtest/gtest.h>

#include <veltra/persistence/tables/document_manager__form_document_data_view_references.h>
#include <veltra/persistence/tables/document_manager__form_documents.h>
#include <veltra/persistence/tables/document_manager__form_template_data_view_references.h>
#include <veltra/persistence/tables/document_manager__form_templates.h>
#include <veltra/persistence/tables/document_manager__free_containers.h>
#include <veltra/persistence/tables/document_manager__free_doc_data_sources.h>
#include <veltra/persistence/tables/document_manager__free_doc_data_views.h>
#include <veltra/persistence/tables/document_manager__free_doc_elements.h>
#include <veltra/persistence/tables/document_manager__free_documents.h>

#include "formula_view_fixture.h"
#include "local_references.h"
#include "veltra/core/shared/multi_window/multi_window_hydrated_storage.h"
#include "veltra/persistence/data_sources/service.h"

namespace veltra::document_manager {
namespace {

namespace setupfx = dynamic_database_manager::test_support;
namespace sds = persistence::data_sources;
using persistence::ArtifactPermissionType;
using SetupKindOf = DocumentSetupStateKind;
using SyncUpdate = DocManagerSynchronizationUpdateEvent;

class SetupSourcesStandIn : public sds::DataSourceService {
 public:
  explicit SetupSourcesStandIn(sds::DataSourcePtr source) : source_(std::move(source)) {}
  sds::DataSourcePtr getDataSource(const std::string& name) override {
    if (name != sds::kDynamicTablesDataSourceName) throw std::runtime_error("no data source " + name);
    return source_;
  }
  std::vector<std::pair<std::string, std::vector<sds::DataSourcePtr>>> getAllDataSources() override {
    return {{"dynamic_database", {source_}}};
  }
  std::vector<sds::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {source_}; }

 private:
  sds::DataSourcePtr source_;
};

// The real setup service, with operations made to fail (or to answer false) on demand and, when asked, streams of
// updates the test writes instead of the free-document service's.
class SetupServiceStandIn final : public DocumentSetupService {
 public:
  explicit SetupServiceStandIn(std::shared_ptr<DocumentSetupService> real) : real_(std::move(real)) {}
  std::set<std::string> failing, answeringFalse;
  std::optional<platform::async::StreamController<SyncUpdate>> templates, dataSources;

  SyncStream templatetUIStream() override { return templates ? templates->stream() : real_->templatetUIStream(); }
  SyncStream dmDataSourceUIStream() override {
    return dataSources ? dataSources->stream() : real_->dmDataSourceUIStream();
  }
  void initSynchronizationEventListenersForFeature(DocManagerFeatures f) override {
    if (!templates) real_->initSynchronizationEventListenersForFeature(f);
  }
  void closeSynchronizationEventListenersForFeature(DocManagerFeatures f) override {
    if (!templates) real_->closeSynchronizationEventListenersForFeature(f);
  }
  Future<std::map<Tsid, TemplateMetadata>> getActiveTemplatesMetadata() override {
    return guard("list", [&] { return real_->getActiveTemplatesMetadata(); });
  }
  Future<std::int64_t> getNextTemplateNumber(std::string prefix) override {
    return guard("number", [&] { return real_->getNextTemplateNumber(prefix); });
  }
  Future<SetupDocumentResult> getActiveDocumentForSetupById(Tsid id, DocumentType type,
                                                            std::optional<core::MetadataMap> metadata, bool instantiate,
                                                            std::optional<Tsid> trigger) override {
    return guard("load", [&] { return real_->getActiveDocumentForSetupById(id, type, metadata, instantiate, trigger); });
  }
  Future<Tsid> getPersistenceId() override { return guard("id", [&] { return real_->getPersistenceId(); }); }
  Future<std::optional<Tsid>> createTemplate(SetupDocument d, std::optional<ElementContainer> c,
                                             std::optional<FormColumnsByTable> s,
                                             std::optional<FormVirtualColumnsByTable> v) override {
    if (answeringFalse.contains("create")) return Future<std::optional<Tsid>>::value(std::nullopt);
    return guard("create", [&] { return real_->createTemplate(d, c, s, v); });
  }
  Future<Tsid> cloneTemplate(Tsid id, DocumentType type) override {
    return guard("clone", [&] { return real_->cloneTemplate(id, type); });
  }
  Future<bool> deleteTemplate(DocumentType type, Tsid id) override {
    if (answeringFalse.contains("delete")) return Future<bool>::value(false);
    return guard("delete", [&] { return real_->deleteTemplate(type, id); });
  }
  Future<bool> createDMDataSource(DMDataSource d, Tsid id) override {
    return guard("createSource", [&] { return real_->createDMDataSource(d, id); });
  }
  Future<std::optional<Tsid>> updateDMDataSource(DMDataSource d, Tsid id) override {
    return guard("updateSource", [&] { return real_->updateDMDataSource(d, id); });
  }
  Future<std::optional<bool>> deleteDMDataSource(Tsid d, Tsid root) override {
    return guard("deleteSource", [&] { return real_->deleteDMDataSource(d, root); });
  }
  Future<std::optional<RemovedDataViews>> removeDMDataViewByDMDataSourceIdIfTablesMismatch(Tsid root,
                                                                                          DMDataSource d) override {
    return real_->removeDMDataViewByDMDataSourceIdIfTablesMismatch(root, d);
  }
  Future<std::optional<Tsid>> getCoordinateIdByArtifactId(Tsid id, std::string type) override {
    return real_->getCoordinateIdByArtifactId(id, type);
  }
  Future<bool> mayEdit(Tsid id, DocumentType type) override { return real_->mayEdit(id, type); }
  Future<bool> updateDocumentName(Tsid id, DocumentType type, std::string name) override {
    return guard("rename", [&] { return real_->updateDocumentName(id, type, name); });
  }

 private:
  template <class F>
  auto guard(const char* name, F call) -> decltype(call()) {
    using R = decltype(call());
    if (failing.contains(name)) return R::failWith(std::runtime_error(std::string("stand-in refused ") + name));
    return call();
  }
  std::shared_ptr<DocumentSetupService> real_;
};

const Tsid kSetupUser(77);

class DocumentSetupTest : public setupfx::FormulaViewTest {
 public:
  DocumentSetupTest() {
    for (const auto& statement :
         {persistence::FormTemplatesTable().createStatement(), persistence::FormDocumentsTable().createStatement(),
          persistence::FormTemplateDataViewReferencesTable().createStatement(),
          persistence::FormDocumentDataViewReferencesTable().createStatement(),
          persistence::FreeDocumentsTable().createStatement(), persistence::FreeDocContainersTable().createStatement(),
          persistence::FreeDocElementsTable().createStatement(),
          persistence::FreeDocDataSourcesTable().createStatement(),
          persistence::FreeDocDataViewsTable().createStatement()}) {
      execute(statement);
    }
    // Documents draw their coordinates from the references service, as the window's registration has them.
    testing::drawCoordinatesLocally(locator, references.get());
    sources = std::make_shared<SetupSourcesStandIn>(source);
    auto held = [this](std::vector<Tsid> ids) {
      std::map<Tsid, std::set<ArtifactPermissionType>> out;
      for (auto id : ids) out[id] = withheld.contains(id) ? std::set<ArtifactPermissionType>{} : granted;
      return Future<std::map<Tsid, std::set<ArtifactPermissionType>>>::value(out);
    };
    auto newId = [this] { return Future<Tsid>::value(Tsid(nextId++)); };

    auto freeRepository = std::make_shared<FreeDocumentRepository>(
        FreeDocumentRepository::Dependencies{host.logged, &locator, references, sources, host.broker, std::nullopt});
    FreeDocumentServicePrivate::Dependencies fd;
    fd.repository = freeRepository;
    fd.references = references;
    fd.dataSources = sources;
    fd.broker = host.broker;
    fd.newId = newId;
    fd.permissions = held;
    fd.actions = std::make_shared<FreeDocumentActionsDependencies>();
    free = std::make_shared<FreeDocumentServicePrivate>(std::move(fd));

    FormServiceImp::Dependencies d;
    d.repository = std::make_shared<FormRepositoryImp>(
        FormRepositoryImp::Dependencies{host.logged, &locator, references, sources});
    d.references = references;
    d.dataSources = sources;
    d.permissions = held;
    auto resolver = formulas;
    d.resolvers = [resolver](const std::string& name) -> std::shared_ptr<sds::VirtualColumnResolver> {
      return name == sds::kFormulaVirtualColumnResolverName ? resolver : nullptr;
    };
    d.newId = newId;
    d.grantOwner = [](Tsid) { return Future<void>::value(); };
    d.createVirtualColumn = [this](std::string name, std::string sourceName, Tsid viewCoordinate, std::string text,
                                   Tsid table) { return formulaColumn(name, sourceName, viewCoordinate, text, table); };
    d.relatedArtifactCreated = [](std::string, std::optional<core::MetadataMap>, std::string, Tsid, Tsid) {
      return Future<void>::value();
    };
    d.actions = std::make_shared<FormActionsDependencies>();
    form = FormServiceImp::create(std::move(d));

    real = DocumentSetupServiceImpl::fromServices(free, form);
    setup = std::make_shared<SetupServiceStandIn>(real);
    auto told = published;
    core::LocationActionsManualPersistenceBroker::instance().register_(
        "test-location", [told, this](const core::SubmitPendingSelectionsEvent& e, platform::async::Completer<void> done) {
          told->push_back(e);
          if (refuseSelections) {
            done.completeException(std::runtime_error("the location refused"));
          } else {
            done.complete();
          }
        });
    fc = club("FC");
    player("Ana", fc, 3);
  }
  ~DocumentSetupTest() override {
    core::LocationActionsManualPersistenceBroker::instance().unregister("test-location");
    for (auto& b : blocs) {
      platform::async::Loop::Scope scope(host.loop);
      if (!b->isClosed()) b->close().ignore();
    }
    settle(std::chrono::milliseconds(200));
  }

  Future<void> formulaColumn(std::string name, std::string /*sourceName*/, Tsid viewCoordinate, std::string text,
                             Tsid table) {
    formulaTexts.push_back(name + "=" + text);
    auto view = co_await source->getDataViewByCoordinateId(viewCoordinate, false);
    if (!view) throw std::runtime_error("no view");
    sds::VirtualColumnDefinition definition;
    definition.name = name;
    definition.tableId = table;
    definition.formulaArtifactCoordinateId = goalsTimes(2);
    definition.resolver = formulas;
    co_await view->createVirtualColumn(definition);
    view->close();
  }

  // A free template stored as the editor stores one, `age` steps older than the others.
  Tsid storeFree(const std::string& name, int age) {
    const Tsid id(nextId++), root(nextId++);
    FreeDocument d;
    d.id = id;
    d.name = name;
    d.format = persistence::FormatType::a4;
    d.width = 210;
    d.height = 297;
    d.units = persistence::Units::mm;
    d.rootContainerId = root;
    d.pagesPortrait = {true};
    d.pagesStructure = {persistence::StructureValue::fixed};
    ElementContainer container;
    container.id = root;
    EXPECT_EQ(run([&] { return free->createTemplate(container, d); }), id);
    makeOlder("document_manager__free_documents", id, age);
    return id;
  }
  void makeOlder(const std::string& table, Tsid id, int age) {
    execute("UPDATE " + table + " SET creation_date = creation_date - " + std::to_string(age * 1000000000LL) +
            " WHERE id = " + id.toDecimal());
  }
  DMDataSource squadSource(Tsid id) {
    DMDataSource s;
    s.id = id;
    s.name = "Squad";
    s.sourceName = sds::kDynamicTablesDataSourceName;
    s.mainTable = players;
    s.tables = {players, clubs};
    s.numberOfTables = 2;
    return s;
  }
  DraftDocument draftOf(DocumentType type, const std::string& name) {
    DraftDocument d = DraftDocument::init(Tsid(nextId++), name)
                          .updateFormatAndDimensions(persistence::FormatType::a4, core::Wrapped<std::int64_t>(210),
                                                     core::Wrapped<std::int64_t>(297),
                                                     core::Wrapped<persistence::Units>(persistence::Units::mm));
    d.type = type;
    if (type == DocumentType::form) d = d.addOrUpdateDMDataSource(squadSource(Tsid(nextId++)));
    return d;
  }
  FormColumnsByTable squadColumns() {
    auto view = storedView({playerName, goalsColumn, clubName});
    FormColumnsByTable out;
    for (const auto& t : schemaTables()) {
      std::vector<sds::DataSourceColumnPtr> chosen;
      for (const auto& c : view->allColumns) {
        if ((t->id() == players && (c->id == playerName || c->id == goalsColumn)) ||
            (t->id() == clubs && c->id == clubName)) {
          chosen.push_back(c);
        }
      }
      if (!chosen.empty()) out.emplace_back(t, chosen);
    }
    view->close();
    return out;
  }
  FormVirtualColumnsByTable doubledGoals() {
    FormVirtualColumnsByTable out;
    for (const auto& t : schemaTables())
      if (t->id() == players) out.emplace_back(t, std::vector<FormulaVirtualColumn>{{"double", "goals * 2"}});
    return out;
  }

  std::shared_ptr<DocumentSetupBloc> makeBloc(std::shared_ptr<platform::bloc::HydratedStorage> storage = nullptr,
                                              bool start = true) {
    platform::async::Loop::Scope scope(host.loop);
    auto b = std::make_shared<DocumentSetupBloc>(setup, core::Locale("en"), storage);
    blocs.push_back(b);
    auto seen = states;
    subscriptions.push_back(b->stream().listen([seen](DocumentSetupState s) { seen->push_back(std::move(s)); }));
    if (start) {
      b->add<DocumentSetupInitialize>();
      b->add<ActivateDocumentAutomaticUIUpdates>();
      b->add<ActivateDMDataSourcesAutomaticUIUpdates>();
      EXPECT_TRUE(pumpUntil([&] { return b->state().kind != SetupKindOf::initial; })) << "the list did not load";
    }
    return b;
  }
  template <class E, class... A>
  void send(DocumentSetupBloc& b, A&&... args) {
    platform::async::Loop::Scope scope(host.loop);
    b.add<E>(std::forward<A>(args)...);
  }
  // Runs the window until the state holds, then until it is quiet.
  bool until(DocumentSetupBloc& b, const std::function<bool(const DocumentSetupState&)>& holds) {
    const bool reached = pumpUntil([&] { return holds(b.state()); });
    settle(std::chrono::milliseconds(50));
    return reached;
  }
  std::vector<std::string> listedNames(const DocumentSetupState& s) {
    std::vector<std::string> out;
    for (const auto& e : s.model.metadataSortedByCreationDate()) out.push_back(e.name);
    return out;
  }
  std::string messageOf(const DocumentSetupState& s) { return s.snackbarMessage ? s.snackbarMessage->text : ""; }
  // The last message shown so far (a later state may already carry none).
  std::optional<SnackbarMessage> lastMessage() const {
    for (auto it = states->rbegin(); it != states->rend(); ++it)
      if (it->snackbarMessage) return it->snackbarMessage;
    return std::nullopt;
  }
  std::int64_t freeRows() { return count("SELECT COUNT(*) FROM document_manager__free_documents WHERE status = 'ACTIVE'"); }

  std::int64_t nextId = 70000;
  std::set<ArtifactPermissionType> granted{ArtifactPermissionType::view, ArtifactPermissionType::edit};
  std::set<Tsid> withheld;  // coordinates the user holds nothing on
  std::shared_ptr<SetupSourcesStandIn> sources;
  std::shared_ptr<FreeDocumentServicePrivate> free;
  std::shared_ptr<FormServiceImp> form;
  std::shared_ptr<DocumentSetupService> real;
  std::shared_ptr<SetupServiceStandIn> setup;
  std::shared_ptr<std::vector<core::SubmitPendingSelectionsEvent>> published =
      std::make_shared<std::vector<core::SubmitPendingSelectionsEvent>>();
  bool refuseSelections = false;
  std::vector<std::string> formulaTexts;
  std::shared_ptr<std::vector<DocumentSetupState>> states = std::make_shared<std::vector<DocumentSetupState>>();
  std::vector<platform::async::StreamSubscription> subscriptions;
  std::vector<std::shared_ptr<DocumentSetupBloc>> blocs;
  Tsid fc;
};

TEST_F(DocumentSetupTest, TheHomeListsViewableTemplatesOfBothKindsOldestFirstAndNumbersNewOnes) {
  const Tsid plan = storeFree("Plan", 1);
  storeFree("New template 4", 3);
  const Tsid hidden = storeFree("Hidden", 2);
  withheld.insert(*run([&] { return free->getCoordinateIdByArtifactId(hidden, "free_template"); }));
  // A form named with the prefix and a higher number, the oldest of all.
  DraftDocument sheet = draftOf(DocumentType::form, "New template 7");
  const Tsid formId = run([&] { return form->createFormTemplate(sheet.toFormDocument(), squadColumns(), doubledGoals()); });
  makeOlder("document_manager__form_templates", formId, 5);

  auto bloc = makeBloc();
  ASSERT_EQ(bloc->state().kind, SetupKindOf::noDocumentSelected);
  EXPECT_EQ(listedNames(bloc->state()), (std::vector<std::string>{"New template 7", "New template 4", "Plan"}));
  EXPECT_EQ(bloc->state().model.documentsMetadata.at(formId).type, DocumentType::form);
  EXPECT_EQ(bloc->state().model.documentsMetadata.at(plan).type, DocumentType::free);
  EXPECT_EQ(formulaTexts, std::vector<std::string>{"double=goals * 2"});

  // The next number is one past the highest of either kind.
  send<StartDocumentCreation>(*bloc);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.isCreation(); }));
  EXPECT_EQ(bloc->state().model.documentBeingCreated->name, "New template 8");
  EXPECT_TRUE(bloc->state().disableCreateButton);
  EXPECT_FALSE(bloc->state().model.selectedDocumentId);
}

// Each kind's templates are listed by that kind's rights: a withheld free template and a withheld form both stay
// out, whichever kind is read first, and the rest keep their order however many of each there are.
TEST_F(DocumentSetupTest, EachKindIsListedByItsOwnRights) {
  struct Stored {
    std::string name;
    DocumentType type;
    int age;
    bool withheld;
  };
  const std::vector<Stored> stored{{"Squad sheet", DocumentType::free, 9, false},
                                   {"Hidden plan", DocumentType::free, 8, true},
                                   {"Match form", DocumentType::form, 7, false},
                                   {"Hidden form", DocumentType::form, 6, true},
                                   {"Training plan", DocumentType::free, 5, false},
                                   {"Hidden report", DocumentType::free, 4, true},
                                   {"Scouting form", DocumentType::form, 3, false},
                                   {"Week plan", DocumentType::free, 2, false}};
  std::vector<std::string> expected;
  for (const auto& t : stored) {
    SCOPED_TRACE(t.name);
    Tsid id;
    if (t.type == DocumentType::free) {
      id = storeFree(t.name, t.age);
    } else {
      DraftDocument sheet = draftOf(DocumentType::form, t.name);
      id = run([&] { return form->createFormTemplate(sheet.toFormDocument(), squadColumns(), doubledGoals()); });
      makeOlder("document_manager__form_templates", id, t.age);
    }
    const std::string kind = t.type == DocumentType::free ? "free_template" : kFormTemplateArtifactType;
    const auto coordinate = run([&] { return free->getCoordinateIdByArtifactId(id, kind); });
    ASSERT_TRUE(coordinate);
    if (t.withheld) withheld.insert(*coordinate);
    else expected.push_back(t.name);
  }
  auto bloc = makeBloc();
  ASSERT_EQ(bloc->state().kind, SetupKindOf::noDocumentSelected);
  EXPECT_EQ(listedNames(bloc->state()), expected);
  for (const auto& [id, m] : bloc->state().model.documentsMetadata) {
    const auto found = std::find_if(stored.begin(), stored.end(), [&](const Stored& t) { return t.name == m.name; });
    ASSERT_NE(found, stored.end()) << m.name;
    EXPECT_EQ(m.type, found->type) << m.name;
  }
}

TEST_F(DocumentSetupTest, AFreeTemplateIsCreatedStoredAndItsLocationsToldAndAFormNeedsItsColumns) {
  auto bloc = makeBloc();
  send<StartDocumentCreation>(*bloc);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.isCreation(); }));

  // A form draft turned free loses its data source and gets a root container; turned form again it keeps it.
  send<UpdateDocumentBeingCreated>(*bloc, draftOf(DocumentType::form, "Sheet"));
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.model.documentBeingCreated->name == "Sheet"; }));
  EXPECT_FALSE(bloc->state().disableCreateButton);
  EXPECT_FALSE(bloc->state().model.containerBeingCreated);
  auto asFree = *bloc->state().model.documentBeingCreated;
  asFree.type = DocumentType::free;
  send<UpdateDocumentBeingCreated>(*bloc, asFree);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.model.documentBeingCreated->type == DocumentType::free; }));
  const auto& draft = *bloc->state().model.documentBeingCreated;
  EXPECT_TRUE(draft.dmDataSources.keys().empty());
  ASSERT_TRUE(bloc->state().model.containerBeingCreated);
  EXPECT_EQ(draft.rootContainerId, bloc->state().model.containerBeingCreated->id);

  send<CreateDocument>(*bloc);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.kind == SetupKindOf::freeDocumentCreated; }));
  const auto created = bloc->state();
  ASSERT_TRUE(created.model.selectedDocumentId);
  const Tsid id = *created.model.selectedDocumentId;
  EXPECT_FALSE(created.model.documentBeingCreated);
  EXPECT_EQ(listedNames(created), std::vector<std::string>{"Sheet"});
  // Saving was shown on the way.
  EXPECT_TRUE(std::any_of(states->begin(), states->end(), [](const auto& s) { return s.isCreation() && s.savingDocument; }));
  auto stored = run([&] { return free->getActiveFreeDocumentForSetupById(id); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Sheet");
  EXPECT_EQ(stored->rootContainerId, std::get<FreeDocument>(created.model.cachedDocuments.at(id)).rootContainerId);
  const auto coordinate = run([&] { return free->getCoordinateIdByArtifactId(id, "free_template"); });
  ASSERT_TRUE(coordinate);
  EXPECT_EQ(created.model.selectedDocumentArtifactCoordinateId, coordinate);
  ASSERT_EQ(published->size(), 1u);
  EXPECT_EQ(published->front(), (core::SubmitPendingSelectionsEvent{*coordinate, "instantiate"}));

  // A form: without columns the button comes back with a message and nothing is stored; with them it is stored.
  send<StartDocumentCreation>(*bloc);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.isCreation(); }));
  send<UpdateDocumentBeingCreated>(*bloc, draftOf(DocumentType::form, "Squad sheet"));
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.isCreation() && !s.disableCreateButton; }));
  send<CreateDocument>(*bloc);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.snackbarMessage.has_value(); }));
  EXPECT_TRUE(bloc->state().isCreation());
  EXPECT_FALSE(bloc->state().savingDocument);
  EXPECT_EQ(messageOf(bloc->state()), "It was not possible to create the template.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM document_manager__form_templates"), 0);

  refuseSelections = true;
  send<CreateDocument>(*bloc, squadColumns(), doubledGoals());
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.kind == SetupKindOf::documentEdition; }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM document_manager__form_templates"), 1);
  EXPECT_EQ(listedNames(bloc->state()), (std::vector<std::string>{"Sheet", "Squad sheet"}));
  EXPECT_EQ(published->back().actionId, "instantiateOrOpen");
  // The refused location is told to the user; the form is made all the same.
  EXPECT_EQ(messageOf(bloc->state()), "An error occurred while adding to some of the instantiation locations.");
}

TEST_F(DocumentSetupTest, ADuplicateShowsItsProgressRowAndIsNamedAsACopy) {
  const Tsid plan = storeFree("Plan", 1);
  auto bloc = makeBloc();
  send<CloneDocument>(*bloc, plan);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.isEdition() && !s.model.documentBeingDuplicatedId; }));
  // While it ran, the template being copied was marked.
  EXPECT_TRUE(std::any_of(states->begin(), states->end(),
                          [&](const auto& s) { return s.model.documentBeingDuplicatedId == plan; }));
  const auto& model = bloc->state().model;
  ASSERT_TRUE(model.selectedDocumentId);
  EXPECT_NE(*model.selectedDocumentId, plan);
  const auto copy = run([&] { return free->getActiveFreeDocumentForSetupById(*model.selectedDocumentId); });
  ASSERT_TRUE(copy && copy->name);
  EXPECT_EQ(copy->name->rfind("Plan (Copy", 0), 0u) << *copy->name;
  EXPECT_EQ(model.documentsMetadata.at(*model.selectedDocumentId).name, *copy->name);
  const auto success = std::find_if(states->begin(), states->end(), [](const auto& s) {
    return s.snackbarMessage && s.snackbarMessage->type == core::SnackBarType::success;
  });
  ASSERT_NE(success, states->end());
  EXPECT_EQ(success->snackbarMessage->text, "Success!\nPlan was successfully duplicated as \"" + *copy->name + "\".");
  EXPECT_EQ(freeRows(), 2);
}

TEST_F(DocumentSetupTest, DeletingNeedsTheRightToEditAndAFailedDeleteBringsTheTemplateBack) {
  const Tsid plan = storeFree("Plan", 2);
  const Tsid other = storeFree("Other", 1);
  const Tsid planCoordinate = *run([&] { return free->getCoordinateIdByArtifactId(plan, "free_template"); });
  struct Case {
    const char* name;
    std::set<ArtifactPermissionType> rights;
    std::string failure;  // "", "throw" or "false"
    bool deleted;
    std::string message;
  };
  const std::vector<Case> cases{
      {"view only", {ArtifactPermissionType::view}, "", false, "You do not have permission to change this template."},
      {"service fails", {ArtifactPermissionType::edit}, "throw", false, "It was not possible to delete the template."},
      {"service answers false", {ArtifactPermissionType::edit}, "false", false,
       "It was not possible to delete the template."},
      {"allowed", {ArtifactPermissionType::edit}, "", true, ""},
  };
  auto bloc = makeBloc();
  send<DocumentPreview>(*bloc, plan);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.isEdition(); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    granted = c.rights;
    setup->failing.clear();
    setup->answeringFalse.clear();
    if (c.failure == "throw") setup->failing.insert("delete");
    if (c.failure == "false") setup->answeringFalse.insert("delete");
    const auto before = states->size();
    send<DeleteDocument>(*bloc, plan);
    ASSERT_TRUE(until(*bloc, [&](const auto&) {
      return c.deleted ? !bloc->state().model.documentsMetadata.contains(plan) && freeRows() == 1
                       : states->size() > before && bloc->state().snackbarMessage.has_value();
    }));
    EXPECT_EQ(bloc->state().model.documentsMetadata.contains(plan), !c.deleted);
    EXPECT_EQ(messageOf(bloc->state()), c.message);
    EXPECT_EQ(freeRows(), c.deleted ? 1 : 2);
    EXPECT_TRUE(bloc->state().model.documentsMetadata.contains(other));
  }
  (void)planCoordinate;
}

TEST_F(DocumentSetupTest, EveryFailingOperationIsToldAndLeavesTheHomeUsable) {
  const Tsid plan = storeFree("Plan", 1);
  struct Case {
    const char* name;
    const char* failing;
    std::function<void(DocumentSetupTest&, DocumentSetupBloc&)> act;
    std::string message;
    SetupKindOf kind;
  };
  const std::vector<Case> cases{
      {"listing", "list", [](auto&, auto&) {}, "An error occurred in the intended operation.",
       SetupKindOf::noDocumentSelected},
      {"numbering", "number", [](auto& t, auto& b) { t.template send<StartDocumentCreation>(b); },
       "An error occurred in the intended operation.", SetupKindOf::noDocumentSelected},
      {"opening", "load", [plan](auto& t, auto& b) { t.template send<DocumentPreview>(b, plan); },
       "An error occurred in the intended operation.", SetupKindOf::noDocumentSelected},
      {"duplicating", "clone", [plan](auto& t, auto& b) { t.template send<CloneDocument>(b, plan); },
       "It was not possible to duplicate the template.", SetupKindOf::noDocumentSelected},
      {"storing", "create",
       [](auto& t, auto& b) {
         t.template send<StartDocumentCreation>(b);
         t.until(b, [](const auto& s) { return s.isCreation(); });
         t.template send<UpdateDocumentBeingCreated>(b, t.draftOf(DocumentType::free, "Sheet"));
         t.until(b, [](const auto& s) { return s.isCreation() && !s.disableCreateButton; });
         t.setup->failing.insert("create");
         t.template send<CreateDocument>(b);
       },
       "It was not possible to create the template.", SetupKindOf::documentCreation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setup->failing = {c.failing};
    if (std::string(c.failing) == "create") setup->failing.clear();
    states->clear();
    auto bloc = makeBloc();
    c.act(*this, *bloc);
    ASSERT_TRUE(until(*bloc, [&](const auto&) { return lastMessage().has_value(); }));
    EXPECT_EQ(lastMessage()->text, c.message);
    EXPECT_EQ(lastMessage()->type, core::SnackBarType::error);
    EXPECT_EQ(bloc->state().kind, c.kind);
    EXPECT_FALSE(bloc->state().savingDocument);
    EXPECT_FALSE(bloc->state().model.documentBeingDuplicatedId);
    EXPECT_EQ(freeRows(), 1);
    EXPECT_TRUE(bloc->uncaughtErrors().empty());
    platform::async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
  }
}

TEST_F(DocumentSetupTest, ChangesMadeElsewhereAreFollowedAndAnUnknownKindDoesNotStopThem) {
  const Tsid plan = storeFree("Plan", 2);
  setup->templates.emplace(platform::async::StreamController<SyncUpdate>::broadcast());
  setup->dataSources.emplace(platform::async::StreamController<SyncUpdate>::broadcast());
  auto bloc = makeBloc();
  auto elsewhere = [&](const std::string& name, Tsid id) {
    FreeDocument d = std::get<FreeDocument>(*run([&] { return real->getActiveDocumentForSetupById(plan, DocumentType::free); }).document);
    d.id = id;
    d.name = name;
    d.creationDate = core::currentDateTime();
    return d;
  };
  auto push = [&](SyncUpdate u) {
    platform::async::Loop::Scope scope(host.loop);
    setup->templates->add(std::move(u));
  };
  SyncUpdate unknown;
  unknown.updatedElementType = DocManagerUpdatedElement::docElements;
  unknown.templates.emplace(Tsid(5), elsewhere("Ignored", Tsid(5)));
  push(unknown);
  settle(std::chrono::milliseconds(50));
  EXPECT_EQ(listedNames(bloc->state()), std::vector<std::string>{"Plan"});

  SyncUpdate made;
  made.updatedElementType = DocManagerUpdatedElement::templates;
  made.templates.emplace(Tsid(6), elsewhere("From the tablet", Tsid(6)));
  push(made);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.model.documentsMetadata.size() == 2; }));
  EXPECT_EQ(listedNames(bloc->state()), (std::vector<std::string>{"Plan", "From the tablet"}));

  // The open template deleted elsewhere: back to the invitation, with the reason.
  send<DocumentPreview>(*bloc, plan);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.isEdition(); }));
  SyncUpdate gone;
  gone.updatedElementType = DocManagerUpdatedElement::templates;
  gone.removedTemplateIds = {plan};
  push(gone);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.snackbarMessage.has_value(); }));
  EXPECT_EQ(messageOf(bloc->state()), "The selected template was deleted.");
  EXPECT_EQ(bloc->state().snackbarMessage->type, core::SnackBarType::info);
  EXPECT_EQ(listedNames(bloc->state()), std::vector<std::string>{"From the tablet"});
  EXPECT_FALSE(bloc->state().model.currentDocument());
}

TEST_F(DocumentSetupTest, ACreationIsRestoredInASecondWindowAndBadSnapshotsRestoreNothing) {
  const Tsid plan = storeFree("Plan", 1);
  auto first = std::make_shared<core::MultiWindowHydratedStorage>();
  auto bloc = makeBloc(first);
  send<StartDocumentCreation>(*bloc);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.isCreation(); }));
  send<UpdateDocumentBeingCreated>(*bloc, draftOf(DocumentType::free, "Half done"));
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.model.containerBeingCreated.has_value(); }));
  const auto draft = *bloc->state().model.documentBeingCreated;

  auto second = std::make_shared<core::MultiWindowHydratedStorage>();
  second->load(first->dump());
  auto restored = makeBloc(second);
  ASSERT_TRUE(until(*restored, [](const auto& s) { return !s.model.documentsMetadata.empty(); }));
  ASSERT_TRUE(restored->state().isCreation());
  EXPECT_EQ(restored->state().model.documentBeingCreated, draft);
  EXPECT_EQ(restored->state().model.containerBeingCreated, bloc->state().model.containerBeingCreated);
  EXPECT_EQ(listedNames(restored->state()), std::vector<std::string>{"Plan"});

  // Cancelling leaves no snapshot for a later window.
  send<CancelDocumentCreation>(*bloc);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.kind == SetupKindOf::noDocumentSelected; }));
  EXPECT_FALSE(first->read("DocumentSetupBloc"));

  struct Case {
    const char* name;
    nlohmann::json snapshot;
    bool restores;
  };
  const std::vector<Case> cases{
      {"selection as a number", {{"selectedDocumentId", plan.toLong()}}, false},
      {"selection not decimal", {{"selectedDocumentId", "12a"}}, false},
      {"selection as TSID text", {{"selectedDocumentId", plan.toString()}}, false},
      {"draft that does not read", {{"documentBeingCreated", {{"id", "x"}}}}, false},
      {"not an object", nlohmann::json::array(), false},
      {"selection only", {{"selectedDocumentId", plan.toDecimal()}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto storage = std::make_shared<core::MultiWindowHydratedStorage>();
    storage->write("DocumentSetupBloc", c.snapshot);
    auto b = makeBloc(storage, false);
    EXPECT_EQ(b->state().kind, c.restores ? SetupKindOf::noDocumentSelected : SetupKindOf::initial);
    if (c.restores) {
      EXPECT_EQ(b->state().model.selectedDocumentId, plan);
      EXPECT_TRUE(b->state().model.cachedDocuments.empty());
      // Loading the list opens the restored selection here too.
      send<DocumentSetupInitialize>(*b);
      ASSERT_TRUE(until(*b, [](const auto& s) { return s.isEdition(); }));
      EXPECT_EQ(b->state().model.currentDocument()->name, "Plan");
    }
  }
}

TEST_F(DocumentSetupTest, RenamesAndDataSourceRemovalsNeedTheRightToEditAndStoreTextAsItIs) {
  const Tsid plan = storeFree("Plan", 1);
  DraftDocument sheet = draftOf(DocumentType::form, "Squad sheet");
  const Tsid formId = run([&] { return form->createFormTemplate(sheet.toFormDocument(), squadColumns(), doubledGoals()); });
  const std::string injected = "Plan'); DROP TABLE document_manager__free_documents;--";
  struct Case {
    const char* name;
    Tsid id;
    DocumentType type;
    std::set<ArtifactPermissionType> rights;
    std::string newName;
    bool stored;
  };
  const std::vector<Case> cases{
      {"free, view only", plan, DocumentType::free, {ArtifactPermissionType::view}, "Plan B", false},
      {"free, editable", plan, DocumentType::free, {ArtifactPermissionType::edit}, injected, true},
      {"form, view only", formId, DocumentType::form, {ArtifactPermissionType::view}, "Sheet B", false},
      {"form, editable", formId, DocumentType::form, {ArtifactPermissionType::edit}, "Sheet B", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    granted = c.rights;
    const auto before = *fieldsOf(*run([&] { return real->getActiveDocumentForSetupById(c.id, c.type); }).document).name;
    EXPECT_EQ(run([&] { return real->updateDocumentName(c.id, c.type, c.newName); }), c.stored);
    const auto after = *fieldsOf(*run([&] { return real->getActiveDocumentForSetupById(c.id, c.type); }).document).name;
    EXPECT_EQ(after, c.stored ? c.newName : before);
  }
  EXPECT_EQ(freeRows(), 1);

  // A data source of the open template is removed only with the right to edit it.
  DMDataSource squad = squadSource(Tsid(nextId++));
  ASSERT_TRUE(run([&] { return free->createDMDataSource(squad, plan); }));
  auto bloc = makeBloc();
  send<DocumentPreview>(*bloc, plan);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.isEdition(); }));
  ASSERT_TRUE(bloc->state().model.currentDocument()->dmDataSources.contains(squad.id));
  granted = {ArtifactPermissionType::view};
  send<DeleteSetupDMDataSource>(*bloc, squad.id);
  ASSERT_TRUE(until(*bloc, [](const auto& s) { return s.snackbarMessage.has_value(); }));
  EXPECT_EQ(messageOf(bloc->state()), "You do not have permission to change this template.");
  EXPECT_TRUE(run([&] { return free->getDMDataSourceByDocumentId(plan); })->contains(squad.id));
  granted = {ArtifactPermissionType::edit};
  send<DeleteSetupDMDataSource>(*bloc, squad.id);
  ASSERT_TRUE(until(*bloc, [&](const auto& s) { return !s.model.currentDocument()->dmDataSources.contains(squad.id); }));
  const auto left = run([&] { return free->getDMDataSourceByDocumentId(plan); });
  EXPECT_FALSE(left && left->contains(squad.id));
}

// The home lists the oldest first. Templates made in the same instant keep their id order, whether the ids
// already run in date order or not.
TEST(DocumentHomeList, TemplatesRunOldestFirstAndTheSameInstantKeepsTheIdOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, int>> idAndSecond;
    std::vector<std::int64_t> listed;
  };
  const std::vector<Case> cases{
      {"none", {}, {}},
      {"ids in date order", {{1, 10}, {2, 20}, {3, 30}}, {1, 2, 3}},
      {"a later id made earlier", {{1, 10}, {2, 5}, {3, 30}}, {2, 1, 3}},
      {"dates against the ids", {{1, 30}, {2, 20}, {3, 10}}, {3, 2, 1}},
      {"all in the same instant", {{3, 10}, {1, 10}, {2, 10}}, {1, 2, 3}},
      {"ties among dates out of order", {{1, 20}, {2, 10}, {3, 20}, {4, 10}}, {2, 4, 1, 3}},
      {"ties in date order", {{1, 10}, {2, 10}, {3, 20}, {4, 20}}, {1, 2, 3, 4}},
  };
  const core::DateTime start = core::currentDateTime();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DMBlocModel model;
    for (const auto& [id, second] : c.idAndSecond) {
      model.documentsMetadata[Tsid(id)] =
          TemplateMetadata{start + std::chrono::seconds(second), "T" + std::to_string(id),
                           id % 2 ? DocumentType::free : DocumentType::form};
    }
    const auto entries = model.metadataSortedByCreationDate();
    std::vector<std::int64_t> ids;
    for (const auto& e : entries) {
      ids.push_back(e.id.toLong());
      const auto& m = model.documentsMetadata.at(e.id);
      EXPECT_EQ(e.name, m.name);
      EXPECT_EQ(e.type, m.type);
      EXPECT_EQ(e.creationDate, m.creationDate);
    }
    EXPECT_EQ(ids, c.listed);
  }
}

TEST(DocumentHomeRebuilds, TheMainAreaIsBuiltAgainOnlyWhenWhatItShowsChanges) {
  DMBlocModel listed;
  listed.documentsMetadata[Tsid(1)] = TemplateMetadata{core::currentDateTime(), "Plan", DocumentType::free};
  DraftDocument draft = DraftDocument::init(Tsid(9), "New template 1");
  DMBlocModel creating = listed.changeDocumentBeingCreated(draft);
  DMBlocModel typed = listed.changeDocumentBeingCreated(draft.updateName("New template 12"));
  DMDataSource sourceFive;
  sourceFive.id = Tsid(5);
  DMBlocModel withSource = listed.changeDocumentBeingCreated(draft.addOrUpdateDMDataSource(sourceFive));
  DMBlocModel selected = listed.changeSelectedDocument(Tsid(1));
  DMBlocModel more = listed;
  more.documentsMetadata[Tsid(2)] = TemplateMetadata{core::currentDateTime(), "Other", DocumentType::free};
  using S = DocumentSetupState;
  struct Case {
    const char* name;
    S previous, next;
    bool rebuilt;
  };
  const std::vector<Case> cases{
      {"first list", S::initial(), S::noDocumentSelected(listed), true},
      {"a creation starts", S::noDocumentSelected(listed), S::documentCreation(creating, true, false), true},
      {"a name typed", S::documentCreation(creating, true, false), S::documentCreation(typed, false, false), false},
      {"a data source added", S::documentCreation(creating, true, false), S::documentCreation(withSource, true, false),
       true},
      {"a template opened", S::noDocumentSelected(listed), S::documentEdition(selected), true},
      {"the same template", S::documentEdition(selected), S::documentEdition(selected, std::nullopt), false},
      {"a template made elsewhere", S::documentEdition(selected), S::documentEdition(more.changeSelectedDocument(Tsid(1))),
       true},
      {"a message only", S::noDocumentSelected(listed),
       S::noDocumentSelected(listed, SnackbarMessage::now("x", core::SnackBarType::info)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shouldRebuildMainArea(c.previous, c.next), c.rebuilt);
  }
}

}  // namespace
}  // namespace veltra::document_manager
