// The form services on a real encrypted file: a template over Players with Clubs and Contracts related and a
// formula column, its fields replaced in one step that keeps the formula, and forms deleted only with the right
// to edit them; the form actions other modules offer, deleting only with that right; a document made from another
// module's artifact told to that artifact's place only where the user may edit it.

#include "veltra/document_manager/form_document/service/form_service.h"

#include <any>
#include <functional>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <veltra/persistence/tables/document_manager__form_document_data_view_references.h>
#include <veltra/persistence/tables/document_manager__form_documents.h>
#include <veltra/persistence/tables/document_manager__form_template_data_view_references.h>
#include <veltra/persistence/tables/document_manager__form_templates.h>

#include "formula_view_fixture.h"
#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/document_manager/form_document/form_registration.h"
#include "veltra/document_manager/form_document/models/form_path_graph.h"
#include "veltra/document_manager/form_document/service/form_document_actions.h"
#include "veltra/document_manager/form_document/table/table_bloc.h"
#include "veltra/document_manager/form_document/table/table_bloc_keeper.h"
#include "veltra/document_manager/form_document/working_area/ui_configs_bloc.h"
#include "veltra/document_manager/import_data/import_json_data_service.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/persistence_registration.h"

namespace veltra::document_manager {
namespace {

namespace fixture = dynamic_database_manager::test_support;
namespace fsds = persistence::data_sources;
using persistence::ArtifactPermissionType;

class FormSourcesStandIn : public fsds::DataSourceService {
 public:
  explicit FormSourcesStandIn(fsds::DataSourcePtr source) : source_(std::move(source)) {}
  fsds::DataSourcePtr getDataSource(const std::string& name) override {
    if (name != fsds::kDynamicTablesDataSourceName) throw std::runtime_error("no data source " + name);
    return source_;
  }
  std::vector<std::pair<std::string, std::vector<fsds::DataSourcePtr>>> getAllDataSources() override {
    return {{"dynamic_database", {source_}}};
  }
  std::vector<fsds::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {source_}; }

 private:
  fsds::DataSourcePtr source_;
};

const Tsid kTemplate(4100), kDocument(4101);
std::set<ArtifactPermissionType> kEditingRights() { return {ArtifactPermissionType::view, ArtifactPermissionType::edit}; }

class FormServiceTest : public fixture::FormulaViewTest {
 protected:
  FormServiceTest() {
    for (const auto& statement :
         {persistence::FormTemplatesTable().createStatement(), persistence::FormDocumentsTable().createStatement(),
          persistence::FormTemplateDataViewReferencesTable().createStatement(),
          persistence::FormDocumentDataViewReferencesTable().createStatement()}) {
      execute(statement);
    }
    sources = std::make_shared<FormSourcesStandIn>(source);
    repository = std::make_shared<FormRepositoryImp>(
        FormRepositoryImp::Dependencies{host.logged, &locator, references, sources});
    FormServiceImp::Dependencies d;
    d.repository = repository;
    d.references = references;
    d.dataSources = sources;
    d.permissions = [this](std::vector<Tsid> ids) {
      FormPermissionsByCoordinate out;
      for (auto id : ids) out[id] = granted;
      return Future<FormPermissionsByCoordinate>::value(out);
    };
    auto resolver = formulas;
    d.resolvers = [resolver](const std::string& name) -> std::shared_ptr<fsds::VirtualColumnResolver> {
      return name == fsds::kFormulaVirtualColumnResolverName ? resolver : nullptr;
    };
    d.newId = [this] { return Future<Tsid>::value(Tsid(nextId++)); };
    d.grantOwner = [this](Tsid coordinate) {
      owned.push_back(coordinate);
      return Future<void>::value();
    };
    d.createVirtualColumn = [this](std::string name, std::string sourceName, Tsid viewCoordinate, std::string text,
                                   Tsid table) { return makeFormulaColumn(name, sourceName, viewCoordinate, text, table); };
    d.relatedArtifactCreated = [this](std::string location, std::optional<core::MetadataMap>, std::string action,
                                      Tsid document, Tsid trigger) {
      told.push_back(location + " " + action + " " + document.toDecimal() + " " + trigger.toDecimal());
      if (refusal) return Future<void>::failWith(core::ActionException(*refusal));
      return Future<void>::value();
    };
    auto actions = std::make_shared<FormActionsDependencies>();
    auto refs = references;
    actions->coordinateById = [refs](Tsid id) { return refs->getArtifactCoordinateById(id); };
    actions->mayEdit = [this](Tsid id) { return service->mayEdit(id); };
    d.actions = actions;
    deps = d;
    service = FormServiceImp::create(std::move(d));

    fc = club("FC");
    contract(player("Ana", fc, 3), "2025");
    player("Rui", fc, 7);
  }
  ~FormServiceTest() override { settle(std::chrono::milliseconds(200)); }

  FormDocument value(Tsid id) {
    FormDocument d;
    d.id = id;
    d.name = "Squad";
    d.format = persistence::FormatType::a4;
    d.dmDataSource.id = id;
    d.dmDataSource.name = "Squad";
    d.dmDataSource.sourceName = fsds::kDynamicTablesDataSourceName;
    d.dmDataSource.mainTable = players;
    d.dmDataSource.tables = {players, clubs, contracts};
    d.dmDataSource.numberOfTables = 3;
    return d;
  }
  Tsid coordinateOf(Tsid id, const char* type) {
    return run([&] { return references->createArtifactCoordinate(id, kFormModule, type, "/", false); }).id;
  }
  fsds::DataSourceColumnPtr columnOf(const fsds::DataViewPtr& v, Tsid id) {
    for (const auto& c : v->allColumns)
      if (c->id == id) return c;
    ADD_FAILURE() << "no column " << id.toDecimal();
    return nullptr;
  }
  FormColumnsByTable selectionOf(const fsds::DataViewPtr& v, std::vector<std::pair<Tsid, std::vector<Tsid>>> chosen) {
    auto tables = schemaTables();
    FormColumnsByTable out;
    for (const auto& [table, columns] : chosen) {
      auto t = std::find_if(tables.begin(), tables.end(), [&](const auto& x) { return x->id() == table; });
      EXPECT_NE(t, tables.end());
      std::vector<fsds::DataSourceColumnPtr> cs;
      for (auto c : columns) cs.push_back(columnOf(v, c));
      out.emplace_back(*t, cs);
    }
    return out;
  }
  // The template over Players, Clubs and Contracts with "double" (goals times two) on Players, tied to its view
  // as the services tie them.
  void makeTemplate() {
    ASSERT_EQ(run([&] { return repository->createFormTemplate(value(kTemplate)); }), kTemplate);
    templateCoordinate = coordinateOf(kTemplate, kFormTemplateArtifactType);
    formView = storedView({playerName, goalsColumn, clubName, termColumn}, templateCoordinate);
    subject = formView;
    formula = goalsTimes(2);
    doubled = addColumn(formView, "double", formula)->id;
    viewCoordinate = *run([&] { return formView->getArtifactCoordinateId(); });
    oldReference = run([&] { return references->createReference(viewCoordinate, templateCoordinate); }).id;
    run([&] { return repository->createFormTemplateDataViewReference(Tsid(4200), oldReference, kTemplate); });
    auto selection = selectionOf(formView, {{players, {playerName, goalsColumn, doubled}},
                                            {clubs, {clubName}},
                                            {contracts, {termColumn}}});
    auto schema = run([&] { return formView->schemaGraph(); });
    auto graph = toFormPathGraph(*schema, players);
    run([&] {
      return repository->updateFormTemplateUiConfigs(
          kTemplate, FormUiConfigs::defaultValue(toFormPathColumns(selection, graph), persistence::Size{793, 1122}));
    });
  }
  std::string viewStatus(Tsid id) {
    return count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_views WHERE status = 'ACTIVE' AND id = " +
                 id.toDecimal()) == 1
               ? "active"
               : "gone";
  }

  // As the formula module makes a formula column: a formula over the view's selection, then the column.
  Future<void> makeFormulaColumn(std::string name, std::string sourceName, Tsid viewCoordinate, std::string text,
                                 Tsid table) {
    formulaTexts.push_back(name + "=" + text);
    if (failFormula) throw std::runtime_error("the formula does not parse");
    if (sourceName != fsds::kDynamicTablesDataSourceName) throw std::runtime_error("wrong source " + sourceName);
    auto view = co_await source->getDataViewByCoordinateId(viewCoordinate, false);
    if (!view) throw std::runtime_error("no view");
    fsds::VirtualColumnDefinition definition;
    definition.name = name;
    definition.tableId = table;
    definition.formulaArtifactCoordinateId = goalsTimes(2);
    // A document's copy of the view copies the formula too.
    formulas->cloneTargets[definition.formulaArtifactCoordinateId] = goalsTimes(2);
    definition.resolver = formulas;
    co_await view->createVirtualColumn(definition);
    view->close();
  }

  std::int64_t nextId = 7000;
  std::vector<Tsid> owned;
  std::vector<std::string> formulaTexts, told;
  bool failFormula = false;
  std::optional<std::string> refusal;
  std::shared_ptr<FormSourcesStandIn> sources;
  std::shared_ptr<FormRepositoryImp> repository;
  FormServiceImp::Dependencies deps;  // what the service was made with, for another made alike
  std::shared_ptr<FormServiceImp> service;
  std::set<ArtifactPermissionType> granted{ArtifactPermissionType::view, ArtifactPermissionType::edit};
  Tsid fc, templateCoordinate, viewCoordinate, oldReference, formula, doubled;
  dynamic_database_manager::DynamicTableDataViewPtr formView;
};

TEST_F(FormServiceTest, ReplacingTheFieldsMovesTheFormToANewViewThatKeepsTheFormulaColumn) {
  makeTemplate();
  const Tsid copied = formulaCoordinate();
  formulas->cloneTargets[formula] = copied;
  auto updates = watch<FormDataViewUpdate>([&] { return service->dataViewUpdates(); });
  // An id that names no template has nothing replaced and is answered with none.
  EXPECT_FALSE(run([&] {
                 return service->updateFormTemplateDataView(formView, Tsid(4199), players,
                                                            selectionOf(formView, {{players, {playerName}}}));
               }).has_value());
  // Contracts and the goals are dropped; the formula on Players stays.
  const auto answered = run([&] {
    return service->updateFormTemplateDataView(formView, kTemplate, players,
                                               selectionOf(formView, {{players, {playerName}}, {clubs, {clubName}}}));
  });
  settle();
  ASSERT_EQ(updates.values->size(), 1u);
  const auto& update = updates.values->front();
  EXPECT_EQ(update.formId, kTemplate);
  ASSERT_TRUE(update.dataView);
  EXPECT_NE(update.dataView->id, formView->id);
  // The caller is answered with the view the editor is told of.
  ASSERT_TRUE(answered && *answered);
  EXPECT_EQ((*answered)->id, update.dataView->id);
  fsds::DataSourceColumnPtr kept;
  for (const auto& c : update.dataView->allColumns)
    if (c->isVirtual && c->name == "double") kept = c;
  ASSERT_TRUE(kept) << "the formula column was dropped";
  EXPECT_EQ(kept->tableId, players);
  auto keptFormula = std::dynamic_pointer_cast<const fsds::VirtualDataSourceColumn>(kept);
  ASSERT_TRUE(keptFormula);
  EXPECT_EQ(keptFormula->formulaArtifactCoordinateId, copied);
  // The published graph has the chosen tables only.
  std::vector<Tsid> graphTables;
  for (const auto& p : update.graph->vertices()) graphTables.push_back(p.tableId());
  EXPECT_EQ(std::count(graphTables.begin(), graphTables.end(), contracts), 0);
  EXPECT_EQ(std::count(graphTables.begin(), graphTables.end(), clubs), 1);

  // The template's reference: from the form to the new view; the old one and the old view are gone.
  const Tsid reference = run([&] { return repository->getFormTemplateDataViewReferenceId(kTemplate); });
  EXPECT_NE(reference, oldReference);
  auto stored = run([&] { return references->getArtifactReferenceById(reference); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->sourceArtifactCoordinateId, templateCoordinate);
  EXPECT_EQ(stored->destinationArtifactCoordinateId, run([&] { return update.dataView->getArtifactCoordinateId(); }));
  EXPECT_FALSE(run([&] { return references->getArtifactReferenceById(oldReference); }));
  EXPECT_EQ(viewStatus(formView->id), "gone");
  EXPECT_EQ(viewStatus(update.dataView->id), "active");

  // The layout places the kept formula column in Players.
  auto layout = run([&] { return repository->getFormTemplateUiConfigs(kTemplate); });
  ASSERT_TRUE(layout);
  ASSERT_TRUE(layout->columnsIndexes.contains(players));
  EXPECT_TRUE(layout->columnsIndexes.at(players).contains(kept->id));
  EXPECT_TRUE(layout->columnsIndexes.at(players).contains(playerName));
}

TEST_F(FormServiceTest, AReplacementThatFailsOnTheWayLeavesTheFormAsItWas) {
  makeTemplate();
  const auto viewsBefore = count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_views");
  const auto layoutBefore = run([&] { return repository->getFormTemplateUiConfigs(kTemplate); });
  auto updates = watch<FormDataViewUpdate>([&] { return service->dataViewUpdates(); });
  // The formula cannot be copied: nothing of the replacement may stay.
  EXPECT_ANY_THROW(run([&] {
    return service->updateFormTemplateDataView(formView, kTemplate, players,
                                               selectionOf(formView, {{players, {playerName}}}));
  }));
  settle();
  EXPECT_TRUE(updates.values->empty());
  EXPECT_EQ(run([&] { return repository->getFormTemplateDataViewReferenceId(kTemplate); }), oldReference);
  EXPECT_TRUE(run([&] { return references->getArtifactReferenceById(oldReference); }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_views"), viewsBefore);
  EXPECT_EQ(viewStatus(formView->id), "active");
  EXPECT_EQ(run([&] { return repository->getFormTemplateUiConfigs(kTemplate); }), layoutBefore);
}

TEST_F(FormServiceTest, AFormIsDeletedWholeOnlyWithTheRightToEditIt) {
  struct Case {
    const char* name;
    std::set<ArtifactPermissionType> granted;
    Tsid asked;
    bool deleted;
  };
  const std::vector<Case> cases{
      {"view only, the template", {ArtifactPermissionType::view}, kTemplate, false},
      {"nothing, the document", {}, kDocument, false},
      {"edit, the document", {ArtifactPermissionType::view, ArtifactPermissionType::edit}, kDocument, true},
  };
  makeTemplate();
  FormDocument filled = value(kDocument);
  filled.uiConfigs = *run([&] { return repository->getFormTemplateUiConfigs(kTemplate); });
  ASSERT_EQ(run([&] { return repository->createFormDocument(filled, kTemplate); }), kDocument);
  coordinateOf(kDocument, kFormInstanceArtifactType);
  for (const auto& c : cases) {
    granted = c.granted;
    EXPECT_EQ(run([&] { return service->mayEdit(c.asked); }), c.deleted) << c.name;
    EXPECT_EQ(run([&] { return service->deleteForm(c.asked); }), c.deleted) << c.name;
    const bool templateLive = run([&] { return repository->getTemplateNameById(kTemplate); }).has_value();
    const bool documentLive = run([&] { return repository->getTemplateIdFromInstanceId(kDocument); }).has_value();
    EXPECT_EQ(templateLive, !c.deleted) << c.name;
    EXPECT_EQ(documentLive, !c.deleted) << c.name;
    EXPECT_EQ(viewStatus(formView->id), c.deleted ? "gone" : "active") << c.name;
  }
}

TEST_F(FormServiceTest, AQuestionOrADeletionWaitingWhenItsServiceIsLetGoEndsAsOnAKeptService) {
  makeTemplate();
  granted = {ArtifactPermissionType::view, ArtifactPermissionType::edit};
  // A service of its own, let go at once (its window closing) while what it started waits on the file.
  auto withServiceLetGo = [&](auto start) {
    return run([&] {
      auto own = FormServiceImp::create(deps);
      auto running = start(own);
      own.reset();
      return running;
    });
  };
  const bool kept = run([&] { return service->mayEdit(kTemplate); });
  EXPECT_TRUE(kept);
  EXPECT_EQ(withServiceLetGo([](auto s) { return s->mayEdit(kTemplate); }), kept);
  EXPECT_TRUE(withServiceLetGo([](auto s) { return s->deleteFormTemplate(kTemplate); }));
  EXPECT_FALSE(run([&] { return repository->getTemplateNameById(kTemplate); }).has_value());
  EXPECT_EQ(viewStatus(formView->id), "gone");
}

TEST_F(FormServiceTest, TheModuleLocatorHoldsOneFormServiceThatDeletesNothingWithoutASignedInUser) {
  makeTemplate();
  locator.registerSingleton<artifacts_references::ReferencesService>(references);
  locator.registerSingleton<core::EventBroker>(host.broker);
  locator.registerSingleton<fsds::DataSourceService>(std::make_shared<fsds::DataSourceServiceImp>(locator));
  platform::locator::Locator module;
  registerFormServices(locator, module);
  auto registered = std::dynamic_pointer_cast<FormServiceImp>(module.get<FormServicePrivate>());
  ASSERT_TRUE(registered);
  EXPECT_EQ(module.get<FormServicePrivate>().get(), registered.get());
  EXPECT_TRUE(std::dynamic_pointer_cast<FormRepositoryImp>(module.get<FormRepository>()));
  EXPECT_TRUE(module.isRegistered<ImportJsonDataService>());
  // No authentication in the window: no right is held, so the form stays.
  EXPECT_FALSE(run([&] { return registered->mayEdit(kTemplate); }));
  EXPECT_FALSE(run([&] { return registered->deleteForm(kTemplate); }));
  EXPECT_TRUE(run([&] { return repository->getTemplateNameById(kTemplate); }).has_value());
  module.reset();
}

// Before any widget is made.
struct ToolkitReady {
  ToolkitReady() {
    gtk_init_check(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
  }
};

// The actions over this fixture's service and references, answering the delete question with `answer`; the
// question may also take the right away while it is open.
struct FormActionsProbe {
  static platform::router::Route page(std::string path, std::string name) {
    platform::router::Route r;
    r.path = std::move(path);
    r.name = std::move(name);
    return r;
  }
  std::shared_ptr<FormActionsDependencies> deps = std::make_shared<FormActionsDependencies>();
  std::vector<core::ConfirmDialogOptions> asked;
  bool answer = true;
  std::function<void()> whileAsking;
  std::shared_ptr<platform::router::Router> router = platform::router::Router::create(
      {page("/", "document_manager-home"), page("/forms/:artifactCoordinateId", "document_manager-view-instance"),
       page("/templates/:artifactCoordinateId", "document_manager-instantiate-template")});
  std::optional<core::Locale> configured;
};

class FormActionsTest : public FormServiceTest {
 protected:
  FormActionsTest() {
    auto& d = *probe.deps;
    auto refs = references;
    d.coordinateById = [refs](Tsid id) { return refs->getArtifactCoordinateById(id); };
    d.mayEdit = [this](Tsid id) { return service->mayEdit(id); };
    d.deleteForm = [this](Tsid id) { return service->deleteForm(id); };
    d.router = [this] { return probe.router; };
    d.configuredLocale = [this] { return probe.configured; };
    d.viewIsPortuguese = [](Gtk::Widget&) { return false; };
    d.confirm = [this](Gtk::Widget&, core::ConfirmDialogOptions question) {
      probe.asked.push_back(std::move(question));
      if (probe.whileAsking) probe.whileAsking();
      return Future<bool>::value(probe.answer);
    };
    run([&] { return probe.router->go("/"); });
  }
  ~FormActionsTest() override { window.close(); }

  static std::vector<std::string> offered(const core::ActionsByType& actions) {
    std::vector<std::string> out;
    for (const auto& [type, list] : actions)
      for (const auto& a : list) out.push_back(a.actionIdentifier);
    return out;
  }
  // The error an action's run raised, or "done".
  std::string outcome(const core::ActionModel& action, Tsid coordinate, Gtk::Widget* context,
                      std::optional<std::string> name = std::nullopt) {
    try {
      run([&] { return action.callback(coordinate, name, context, std::nullopt, std::nullopt); });
      return "done";
    } catch (const core::ActionException& e) {
      return e.message;
    }
  }
  std::string shownLocation() { return probe.router->current()->state.uri; }
  void makeDocument() {
    makeTemplate();
    FormDocument filled = value(kDocument);
    filled.uiConfigs = *run([&] { return repository->getFormTemplateUiConfigs(kTemplate); });
    ASSERT_EQ(run([&] { return repository->createFormDocument(filled, kTemplate); }), kDocument);
    documentCoordinate = coordinateOf(kDocument, kFormInstanceArtifactType);
  }

  FormActionsProbe probe;
  ToolkitReady toolkit;
  Gtk::Window window;
  Tsid documentCoordinate;
};

const std::set<ArtifactPermissionType> kViewOnly{ArtifactPermissionType::view};
const std::set<ArtifactPermissionType> kEditing{ArtifactPermissionType::view, ArtifactPermissionType::edit};

TEST_F(FormActionsTest, DeleteIsOfferedAndRunsOnlyWithTheRightToEditTheForm) {
  struct Case {
    const char* name;
    std::set<ArtifactPermissionType> granted;
    bool answer;
    bool withdrawnWhileAsking;
    std::vector<std::string> offered;
    std::size_t questions;
    std::string outcome;
    bool deleted;
  };
  const std::string refused = "You do not have permission to delete this form.";
  // The last case deletes the form; the ones before must leave it.
  const std::vector<Case> cases{
      {"view only", kViewOnly, true, false, {"open"}, 0, refused, false},
      {"no right at all", {}, true, false, {"open"}, 0, refused, false},
      {"edit, cancelled", kEditing, false, false, {"open", "delete"}, 1, "done", false},
      {"edit, withdrawn while asked", kEditing, true, true, {"open", "delete"}, 1, refused, false},
      {"edit, confirmed", kEditing, true, false, {"open", "delete"}, 1, "done", true},
  };
  makeDocument();
  const FormDocumentDeleteAction action(probe.deps, documentCoordinate);
  for (const auto& c : cases) {
    granted = c.granted;
    probe.asked.clear();
    probe.answer = c.answer;
    probe.whileAsking = c.withdrawnWhileAsking ? std::function<void()>([this] { granted = kViewOnly; }) : nullptr;
    auto actions = run([&] { return permittedFormDocumentActions(probe.deps, documentCoordinate); });
    EXPECT_EQ(offered(actions), c.offered) << c.name;
    EXPECT_EQ(outcome(action, documentCoordinate, &window, "Squad"), c.outcome) << c.name;
    ASSERT_EQ(probe.asked.size(), c.questions) << c.name;
    if (c.questions) {
      EXPECT_EQ(probe.asked[0].message, "Are you sure you want to delete \"Squad\"?") << c.name;
    }
    const bool templateLive = run([&] { return repository->getTemplateNameById(kTemplate); }).has_value();
    const bool documentLive = run([&] { return repository->getTemplateIdFromInstanceId(kDocument); }).has_value();
    EXPECT_EQ(templateLive, !c.deleted) << c.name;
    EXPECT_EQ(documentLive, !c.deleted) << c.name;
    EXPECT_EQ(viewStatus(formView->id), c.deleted ? "gone" : "active") << c.name;
  }
}

TEST_F(FormActionsTest, DeletingWhatCannotBeReachedRaisesTheOpeningErrorInTheConfiguredLanguage) {
  makeDocument();
  Gtk::Label detached("not in a window");
  struct Case {
    const char* name;
    Tsid coordinate;
    Gtk::Widget* context;
    std::optional<core::Locale> configured;
    std::string message;
  };
  const std::vector<Case> cases{
      {"no such coordinate", Tsid(987654), &window, std::nullopt, "An error occurred opening the document."},
      {"no such coordinate, Portuguese", Tsid(987654), &window, core::Locale("pt", "PT"),
       "Ocorreu um erro a abrir o documento."},
      {"no view", documentCoordinate, nullptr, core::Locale("en"), "An error occurred opening the document."},
      {"view out of any window", documentCoordinate, &detached, std::nullopt, "An error occurred opening the document."},
  };
  for (const auto& c : cases) {
    probe.configured = c.configured;
    EXPECT_EQ(outcome(FormDocumentDeleteAction(probe.deps, c.coordinate), c.coordinate, c.context), c.message)
        << c.name;
  }
  EXPECT_TRUE(probe.asked.empty());
  EXPECT_TRUE(run([&] { return repository->getTemplateNameById(kTemplate); }).has_value());
  // A coordinate that does not exist offers nothing.
  EXPECT_TRUE(run([&] { return permittedFormDocumentActions(probe.deps, Tsid(987654)); }).empty());
}

TEST_F(FormActionsTest, TheFactoryMakesOpenThenDeleteAndRefusesOtherIdentifiers) {
  const Tsid coordinate(5150);
  FormDocumentInstanceActionsFactory factory(probe.deps);
  auto all = factory.createAllActions(coordinate);
  ASSERT_EQ(all.size(), 2u);
  ASSERT_EQ(all.at(core::ArtifactActionType::primaryAction).size(), 1u);
  ASSERT_EQ(all.at(core::ArtifactActionType::menuAnchor).size(), 1u);
  // The lists hold plain action values: compare with the same values.
  const auto plain = [](const core::ActionModel& a) { return a; };
  EXPECT_TRUE(all.at(core::ArtifactActionType::primaryAction)[0] ==
              plain(FormDocumentOpenInstanceAction(probe.deps, coordinate)));
  EXPECT_TRUE(all.at(core::ArtifactActionType::menuAnchor)[0] == plain(FormDocumentDeleteAction(probe.deps, coordinate)));
  EXPECT_FALSE(all.at(core::ArtifactActionType::menuAnchor)[0] ==
               plain(FormDocumentDeleteAction(probe.deps, Tsid(5151))));
  EXPECT_FALSE(all.at(core::ArtifactActionType::menuAnchor)[0] ==
               plain(FormDocumentOpenInstanceAction(probe.deps, coordinate)));
  for (const std::string id : {"open", "delete"}) EXPECT_TRUE(factory.hasAction(id)) << id;
  for (const std::string id : {"instantiateOrOpen", "Open", ""}) {
    EXPECT_FALSE(factory.hasAction(id)) << id;
    try {
      factory.createAction(id, coordinate);
      ADD_FAILURE() << "made " << id;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "Unknown action: " + id);
    }
  }

  struct Named {
    core::ActionModel action;
    const char* english;
    const char* portuguese;
  };
  const std::vector<Named> names{
      {FormDocumentOpenInstanceAction(probe.deps, coordinate), "Open document", "Abrir documento"},
      {FormDocumentDeleteAction(probe.deps, coordinate), "Delete", "Eliminar"},
      {FormDocumentInstantiateOrOpenAction(probe.deps, coordinate, "Squad"), "Squad", "Squad"},
      {FormDocumentInstantiateOrOpenAction(probe.deps, coordinate, std::nullopt), "Open form", "Abrir formulário"},
  };
  for (const auto& n : names) {
    EXPECT_EQ(n.action.getName(core::Locale("en", "GB")), n.english) << n.action.actionIdentifier;
    EXPECT_EQ(n.action.getName(core::Locale("pt", "PT")), n.portuguese) << n.action.actionIdentifier;
  }
  EXPECT_EQ(deleteFormQuestion(std::nullopt, false).message, "Are you sure you want to delete \"---\"?");
  EXPECT_EQ(deleteFormQuestion("Plano", true).message, "Tem a certeza de que deseja eliminar \"Plano\"?");
}

TEST_F(FormActionsTest, OpeningGoesToTheFormOnlyFromAViewInAWindow) {
  const Tsid document(5160), templ(5161), trigger(5162);
  Gtk::Label detached("not in a window");
  const FormDocumentOpenInstanceAction open(probe.deps, document);
  const FormDocumentInstantiateOrOpenAction instantiate(probe.deps, templ, "Squad");
  for (Gtk::Widget* gone : std::vector<Gtk::Widget*>{nullptr, &detached}) {
    EXPECT_EQ(outcome(open, document, gone), "done");
    EXPECT_EQ(outcome(instantiate, templ, gone), "done");
    EXPECT_EQ(shownLocation(), "/");
  }
  EXPECT_EQ(outcome(open, document, &window), "done");
  EXPECT_EQ(probe.router->current()->state.name, "document_manager-view-instance");
  EXPECT_EQ(probe.router->current()->state.pathParameters.at("artifactCoordinateId"), document.toString());

  core::MetadataMap metadata;
  metadata["from"] = "divider";
  run([&] { return instantiate.callback(templ, std::nullopt, &window, trigger, metadata); });
  const auto& state = probe.router->current()->state;
  EXPECT_EQ(state.name, "document_manager-instantiate-template");
  EXPECT_EQ(state.pathParameters.at("artifactCoordinateId"), templ.toString());
  EXPECT_EQ(state.queryParameters.at("sourceTriggerInstantiationArtifactCoordinateId"), trigger.toString());
  EXPECT_EQ(std::any_cast<std::optional<core::MetadataMap>>(state.extra), metadata);
}

// ---- templates made, their one document, setup reads, metadata and actions -----------------------------------------

class FormTemplatesTest : public FormServiceTest {
 protected:
  FormColumnsByTable chosen() {
    auto view = storedView({playerName, goalsColumn, clubName, termColumn});
    auto out = selectionOf(view, {{players, {playerName, goalsColumn}}, {clubs, {clubName}}});
    view->close();
    return out;
  }
  FormVirtualColumnsByTable formulaOnPlayers() {
    FormVirtualColumnsByTable out;
    for (const auto& t : schemaTables())
      if (t->id() == players) out.emplace_back(t, std::vector<FormulaVirtualColumn>{{"double", "goals * 2"}});
    return out;
  }
  Tsid create(Tsid id) { return create(id, chosen()); }
  Tsid create(Tsid id, FormColumnsByTable selection) {
    FormDocument form = value(id);
    form.dmDataSource.tables = {players, clubs};
    return run([&] { return service->createFormTemplate(form, selection, formulaOnPlayers()); });
  }
  std::int64_t rows(const char* table) { return count(std::string("SELECT COUNT(*) FROM ") + table); }
  std::optional<Tsid> formulaColumnOf(const fsds::DataViewPtr& view) {
    for (const auto& c : view->allColumns)
      if (c->isVirtual && c->name == "double") return c->id;
    return std::nullopt;
  }
};

// Each formula column is made in a transaction of its own inside the template's: two of them are both made.
TEST_F(FormTemplatesTest, ATemplateWithTwoFormulaColumnsGetsBothInItsLayout) {
  FormDocument form = value(kTemplate);
  form.dmDataSource.tables = {players, clubs};
  auto formulas = formulaOnPlayers();
  ASSERT_EQ(formulas.size(), 1u);
  formulas.front().second.push_back({"triple", "goals * 3"});
  ASSERT_EQ(run([&] { return service->createFormTemplate(form, chosen(), formulas); }), kTemplate);
  EXPECT_EQ(formulaTexts, (std::vector<std::string>{"double=goals * 2", "triple=goals * 3"}));
  auto init = run([&] { return repository->getFormBlocInitData(kTemplate); });
  std::vector<Tsid> made;
  for (const auto& c : init.dataView->allColumns)
    if (c->isVirtual) made.push_back(c->id);
  EXPECT_EQ(made.size(), 2u);
  auto layout = *run([&] { return repository->getFormTemplateUiConfigs(kTemplate); });
  ASSERT_TRUE(layout.columnsIndexes.contains(players));
  for (Tsid id : made) EXPECT_TRUE(layout.columnsIndexes.at(players).contains(id));
  init.dataView->close();
}

TEST_F(FormTemplatesTest, ATemplateGetsItsViewFormulaReferenceAndLayoutAndOneDocumentHoweverOftenAsked) {
  ASSERT_EQ(create(kTemplate), kTemplate);
  EXPECT_EQ(formulaTexts, std::vector<std::string>{"double=goals * 2"});
  const auto templateCoordinate = run([&] { return service->getCoordinateIdByArtifactId(kTemplate, "form_template"); });
  ASSERT_TRUE(templateCoordinate);
  EXPECT_EQ(owned, std::vector<Tsid>{*templateCoordinate});

  auto init = run([&] { return repository->getFormBlocInitData(kTemplate); });
  EXPECT_EQ(init.formId, kTemplate);
  EXPECT_EQ(init.rootTableId, players);
  EXPECT_EQ(init.dataSourceName, fsds::kDynamicTablesDataSourceName);
  EXPECT_EQ(init.tableIds, (std::vector<Tsid>{players, clubs}));
  const auto templateFormula = formulaColumnOf(init.dataView);
  ASSERT_TRUE(templateFormula) << "the formula column was not made";
  // The reference runs from the form to its view.
  const Tsid reference = run([&] { return repository->getFormTemplateDataViewReferenceId(kTemplate); });
  auto stored = run([&] { return references->getArtifactReferenceById(reference); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->sourceArtifactCoordinateId, *templateCoordinate);
  EXPECT_EQ(stored->destinationArtifactCoordinateId, *run([&] { return init.dataView->getArtifactCoordinateId(); }));
  // The layout: Players then Clubs, each table's columns numbered from 0, the formula column among Players'.
  auto layout = *run([&] { return repository->getFormTemplateUiConfigs(kTemplate); });
  const auto& indexes = layout.columnsIndexes;
  ASSERT_TRUE(indexes.contains(players) && indexes.contains(clubs));
  EXPECT_EQ(indexes.at(players).size(), 3u);
  EXPECT_TRUE(indexes.at(players).contains(*templateFormula));
  EXPECT_EQ(indexes.at(clubs).size(), 1u);
  EXPECT_EQ(layout.tableIndexes.size(), 2u);
  init.dataView->close();

  // Two asks at once, then a third: one document.
  auto first = service->getOrCreateFormInstance(kTemplate, std::nullopt, std::nullopt);
  auto second = service->getOrCreateFormInstance(kTemplate, std::nullopt, std::nullopt);
  const auto a = run([&] { return first; });
  const auto b = run([&] { return second; });
  const auto c = run([&] { return service->getOrCreateFormInstance(kTemplate, std::nullopt, std::nullopt); });
  ASSERT_TRUE(a.instanceId);
  EXPECT_FALSE(a.errorMessage);
  EXPECT_EQ(b.instanceId, a.instanceId);
  EXPECT_EQ(c.instanceId, a.instanceId);
  EXPECT_EQ(rows("document_manager__form_documents"), 1);
  const Tsid document = *a.instanceId;
  EXPECT_EQ(run([&] { return service->getOrCreateFormInstance(document, std::nullopt, std::nullopt); }).instanceId,
            document);

  // The document works on its own copy of the view; its layout names the copy's formula column.
  auto ofDocument = run([&] { return repository->getFormBlocInitData(document); });
  EXPECT_EQ(ofDocument.formId, document);
  EXPECT_NE(ofDocument.dataView->id, init.dataView->id);
  const auto copiedFormula = formulaColumnOf(ofDocument.dataView);
  ASSERT_TRUE(copiedFormula);
  EXPECT_NE(*copiedFormula, *templateFormula);
  auto documentLayout = run([&] { return repository->getActiveFormDocumentForSetupById(document); })->uiConfigs;
  EXPECT_TRUE(documentLayout.columnsIndexes.at(players).contains(*copiedFormula));
  EXPECT_FALSE(documentLayout.columnsIndexes.at(players).contains(*templateFormula));
  ofDocument.dataView->close();

  // Setup reads: without instantiating, each id gives its own kind; instantiating gives the one document.
  struct Case {
    const char* name;
    Tsid id;
    bool instantiate;
    std::optional<Tsid> shown;
    FormDocumentArtifactType type;
  };
  const std::vector<Case> cases{
      {"template", kTemplate, false, kTemplate, FormDocumentArtifactType::template_},
      {"document", document, false, document, FormDocumentArtifactType::instance},
      {"template, instantiated", kTemplate, true, document, FormDocumentArtifactType::instance},
      {"nothing", Tsid(999), false, std::nullopt, FormDocumentArtifactType::instance},
  };
  for (const auto& k : cases) {
    auto read = run([&] { return service->getActiveFormForSetupById(k.id, std::nullopt, k.instantiate, std::nullopt); });
    EXPECT_FALSE(read.errorMessage) << k.name;
    ASSERT_EQ(read.document.has_value(), k.shown.has_value()) << k.name;
    if (!k.shown) continue;
    EXPECT_EQ(read.document->id, *k.shown) << k.name;
    EXPECT_EQ(read.document->artifactType, k.type) << k.name;
  }
  EXPECT_EQ(rows("document_manager__form_documents"), 1);
}

TEST_F(FormTemplatesTest, ATemplateWhoseCreationFailsLeavesNothing) {
  const auto selection = chosen();
  const auto views = rows("dynamic_database__dynamic_table_data_views");
  const auto coordinates = rows("references_manager__artifact_coordinates");
  failFormula = true;
  EXPECT_ANY_THROW(create(kTemplate, selection));
  EXPECT_EQ(rows("document_manager__form_templates"), 0);
  EXPECT_EQ(rows("document_manager__form_template_data_view_references"), 0);
  EXPECT_EQ(rows("dynamic_database__dynamic_table_data_views"), views);
  EXPECT_EQ(rows("references_manager__artifact_coordinates"), coordinates);
}

TEST_F(FormTemplatesTest, TheInitialDataPrefersAnActiveDocumentAndRefusesAnIdOfNeither) {
  ASSERT_EQ(create(kTemplate), kTemplate);
  const Tsid document = *run([&] { return service->instantiateFormTemplate(kTemplate); });
  struct Case {
    const char* name;
    std::string prepare;
    Tsid asked;
    std::string outcome;  // "template", "document" or the error
  };
  const std::vector<Case> cases{
      {"the template", "", kTemplate, "template"},
      {"the document", "", document, "document"},
      {"a document deleted", "UPDATE document_manager__form_documents SET status = 'DELETED'", document,
       "Not a template nor a document?"},
      {"a template deleted", "UPDATE document_manager__form_templates SET status = 'DELETED'", kTemplate,
       "Not a template nor a document?"},
      {"no form at all", "", Tsid(31337), "Not a template nor a document?"},
  };
  const Tsid templateView = run([&] { return repository->getFormBlocInitData(kTemplate); }).dataView->id;
  for (const auto& c : cases) {
    if (!c.prepare.empty()) execute(c.prepare);
    std::string outcome;
    try {
      auto init = run([&] { return repository->getFormBlocInitData(c.asked); });
      EXPECT_EQ(init.formId, c.asked) << c.name;
      outcome = init.dataView->id == templateView ? "template" : "document";
      init.dataView->close();
    } catch (const platform::async::StateError& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.outcome) << c.name;
  }
}

TEST_F(FormTemplatesTest, OtherModulesSeeDocumentsOnlyAndDeleteOnlyWithTheRightToEdit) {
  ASSERT_EQ(create(kTemplate), kTemplate);
  const Tsid document = *run([&] { return service->getOrCreateFormInstance(kTemplate, std::nullopt, std::nullopt); })
                             .instanceId;
  const Tsid templ = *run([&] { return service->getCoordinateIdByArtifactId(kTemplate, "form_template"); });
  const Tsid doc = *run([&] { return service->getCoordinateIdByArtifactId(document, "form_instance"); });
  const Tsid elsewhere = run([&] { return references->createArtifactCoordinate(Tsid(77), "dossier", "divider", "/"); }).id;

  auto metadata = run([&] { return service->getArtifactMetadataByCoordinatesIds({templ, doc, elsewhere}); });
  ASSERT_EQ(metadata.size(), 1u);
  EXPECT_EQ(metadata.at(doc).name(), "Squad");
  EXPECT_EQ(metadata.at(doc).module(), "document_manager");
  EXPECT_TRUE(run([&] { return service->getArtifactMetadataByCoordinates({}); }).empty());

  const auto identifiers = [](const core::ActionsByType& actions) {
    std::vector<std::string> out;
    for (const auto& [type, list] : actions)
      for (const auto& a : list) out.push_back(a.actionIdentifier);
    std::sort(out.begin(), out.end());
    return out;
  };
  using Ids = std::vector<std::string>;
  struct Case {
    const char* name;
    std::set<ArtifactPermissionType> granted;
    std::optional<std::string> asked;
    Ids ofTemplate, ofDocument;
  };
  const std::vector<Case> cases{
      {"all, editing", kEditingRights(), std::nullopt, {"instantiateOrOpen"}, {"delete", "instantiateOrOpen", "open"}},
      {"all, viewing", {ArtifactPermissionType::view}, std::nullopt, {"instantiateOrOpen"}, {"instantiateOrOpen", "open"}},
      {"delete, editing", kEditingRights(), "delete", {}, {"delete"}},
      {"delete, viewing", {ArtifactPermissionType::view}, "delete", {}, {}},
      {"open", {ArtifactPermissionType::view}, "open", {}, {"open"}},
  };
  for (const auto& c : cases) {
    granted = c.granted;
    auto actions = run([&] { return service->getArtifactsActions(c.asked, {templ, doc, elsewhere}); });
    EXPECT_FALSE(actions.contains(elsewhere)) << c.name;
    ASSERT_TRUE(actions.contains(templ) && actions.contains(doc)) << c.name;
    EXPECT_EQ(identifiers(actions.at(templ)), c.ofTemplate) << c.name;
    EXPECT_EQ(identifiers(actions.at(doc)), c.ofDocument) << c.name;
  }
  auto moduleActions = run([&] { return service->getModuleActions(); });
  ASSERT_EQ(moduleActions.size(), 1u);
  EXPECT_EQ(moduleActions[0].artifactCoordinateId, templ);
  EXPECT_EQ(moduleActions[0].getName(core::Locale("en", "GB")), "Squad");
}

TEST_F(FormTemplatesTest, ADocumentMadeFromAnotherArtifactTellsThatArtifactsPlace) {
  ASSERT_EQ(create(kTemplate), kTemplate);
  const Tsid trigger = run([&] { return references->createArtifactCoordinate(Tsid(78), "dossier", "divider", "/"); }).id;
  struct Case {
    const char* name;
    Tsid trigger;
    std::optional<std::string> refusal;
    std::optional<std::string> error;
    bool told;
  };
  const std::vector<Case> cases{
      {"told", trigger, std::nullopt, std::nullopt, true},
      {"refused", trigger, "The divider is locked", "The divider is locked", true},
      {"no such artifact", Tsid(4242), std::nullopt, "An error occurred while creating the related artifact.", false},
  };
  for (const auto& c : cases) {
    told.clear();
    refusal = c.refusal;
    auto made = run([&] { return service->getOrCreateFormInstance(kTemplate, std::nullopt, c.trigger); });
    EXPECT_TRUE(made.instanceId) << c.name;
    EXPECT_EQ(made.errorMessage, c.error) << c.name;
    ASSERT_EQ(told.size(), c.told ? 1u : 0u) << c.name;
    if (c.told) {
      EXPECT_EQ(told[0].substr(0, 20), "dossier-divider open") << c.name;
    }
  }
  EXPECT_EQ(rows("document_manager__form_documents"), 1);
}

// The signed-in user's rights by coordinate, and nothing else.
class FormPlaceRights final : public authentication_controller::AuthenticationManagementService {
 public:
  std::map<Tsid, authentication_controller::PermissionSet> granted;
  Future<std::optional<authentication_controller::UserProfile>> getCurrentUserProfile() override {
    return Future<std::optional<authentication_controller::UserProfile>>::value(std::nullopt);
  }
  Future<std::optional<authentication_controller::User>> getCurrentUser() override {
    return Future<std::optional<authentication_controller::User>>::value(std::nullopt);
  }
  Future<std::optional<authentication_controller::User>> getUser(Tsid) override {
    return Future<std::optional<authentication_controller::User>>::value(std::nullopt);
  }
  Future<persistence::ArtifactPermission> createOwnerPermission(Tsid, Tsid) override {
    return Future<persistence::ArtifactPermission>::failWith(std::logic_error("not used"));
  }
  Future<bool> isCurrentUserAdmin() override { return Future<bool>::value(false); }
  std::string getModuleShortName(const core::Locale&) override { return "users"; }
  Future<authentication_controller::PermissionSet> getEffectivePermissions(Tsid id, std::optional<Tsid>) override {
    auto found = granted.find(id);
    return Future<authentication_controller::PermissionSet>::value(
        found == granted.end() ? authentication_controller::PermissionSet{} : found->second);
  }
  Future<std::map<Tsid, authentication_controller::PermissionSet>> getEffectivePermissionsForArtifacts(
      std::vector<Tsid> ids) override {
    std::map<Tsid, authentication_controller::PermissionSet> out;
    for (auto id : ids)
      if (granted.contains(id)) out[id] = granted.at(id);
    return Future<std::map<Tsid, authentication_controller::PermissionSet>>::value(out);
  }
};

// A place that records what it is told, or refuses.
class FormTriggerPlace final : public core::LocationThatSupportsActionsForRelatedArtifacts {
 public:
  std::string getLocatorInstanceName() const override { return core::kDossierRelatedArtifactsLocation; }
  Future<void> onCreateRelatedArtifact(std::optional<core::MetadataMap> metadata, std::string action, Tsid created,
                                       std::optional<Tsid> trigger) override {
    const std::string note = metadata && metadata->contains("note") ? metadata->at("note").get<std::string>() : "";
    calls.push_back(action + " " + created.toDecimal() + " " + (trigger ? trigger->toDecimal() : "-") + " " + note);
    if (refusal) return Future<void>::failWith(core::ActionException(*refusal));
    return Future<void>::value();
  }
  std::vector<std::string> calls;
  std::optional<std::string> refusal;
};

class FormCountingIds final : public persistence::IdGenerator {
 public:
  Future<Tsid> getTsid(std::optional<persistence::IdentityValues>, bool) override {
    return Future<Tsid>::value(Tsid(next++));
  }
  std::int64_t next = 9000;
};

TEST_F(FormTemplatesTest, TheRegisteredServiceTellsThePlaceOnlyWhereTheUserMayEditItAndStillMakesTheDocument) {
  ASSERT_EQ(create(kTemplate), kTemplate);
  auto rights = std::make_shared<FormPlaceRights>();
  auto place = std::make_shared<FormTriggerPlace>();
  locator.registerSingleton<artifacts_references::ReferencesService>(references);
  locator.registerSingleton<core::EventBroker>(host.broker);
  locator.registerSingleton<fsds::DataSourceService>(sources);
  locator.registerSingleton<fsds::VirtualColumnResolver>(formulas, fsds::kFormulaVirtualColumnResolverName);
  locator.registerSingleton<persistence::IdGenerator>(std::make_shared<FormCountingIds>());
  persistence::locatorPersistence(locator)->registerSingleton<persistence::DatabaseConnections>(host.connections);
  locator.registerSingleton<authentication_controller::AuthenticationManagementService>(
      rights, authentication_controller::AuthenticationManagementService::serviceName);
  locator.registerSingleton<core::LocationThatSupportsActionsForRelatedArtifacts>(
      place, core::kDossierRelatedArtifactsLocation);
  platform::locator::Locator module;
  registerFormServices(locator, module);
  auto registered = std::dynamic_pointer_cast<FormServiceImp>(module.get<FormServicePrivate>());
  ASSERT_TRUE(registered);

  const Tsid divider = run([&] { return references->createArtifactCoordinate(Tsid(78), "dossier", "divider", "/"); }).id;
  const Tsid calendar =
      run([&] { return references->createArtifactCoordinate(Tsid(79), "calendar", "system_calendar", "/"); }).id;
  const std::string failed = "An error occurred while creating the related artifact.";
  const authentication_controller::PermissionSet editing{ArtifactPermissionType::view, ArtifactPermissionType::edit};
  struct Case {
    const char* name;
    Tsid trigger;
    authentication_controller::PermissionSet rights;
    std::optional<std::string> refusal;
    std::optional<std::string> error;
    bool told;
  };
  const std::vector<Case> cases{
      {"may edit the divider", divider, editing, std::nullopt, std::nullopt, true},
      {"may only view the divider", divider, {ArtifactPermissionType::view}, std::nullopt, failed, false},
      {"holds nothing on the divider", divider, {}, std::nullopt, failed, false},
      {"the divider refuses", divider, editing, "The divider is locked", "The divider is locked", true},
      {"no place for calendars in this window", calendar, editing, std::nullopt, failed, false},
  };
  // The user may view the form itself in every case: the rights that differ are the trigger's.
  const auto formCoordinate = run([&] { return registered->getCoordinateIdByArtifactId(kTemplate, kFormTemplateArtifactType); });
  ASSERT_TRUE(formCoordinate);
  std::optional<Tsid> first;
  for (const auto& c : cases) {
    place->calls.clear();
    place->refusal = c.refusal;
    rights->granted.clear();
    rights->granted[*formCoordinate] = {ArtifactPermissionType::view};
    if (!c.rights.empty()) rights->granted[c.trigger] = c.rights;
    core::MetadataMap metadata{{"note", c.name}};
    auto made = run([&] { return registered->getOrCreateFormInstance(kTemplate, metadata, c.trigger); });
    ASSERT_TRUE(made.instanceId) << c.name;
    if (!first) first = made.instanceId;
    EXPECT_EQ(made.instanceId, first) << c.name;
    EXPECT_EQ(made.errorMessage, c.error) << c.name;
    ASSERT_EQ(place->calls.size(), c.told ? 1u : 0u) << c.name;
    if (c.told) {
      const auto documentCoordinate =
          run([&] { return registered->getCoordinateIdByArtifactId(*made.instanceId, kFormInstanceArtifactType); });
      ASSERT_TRUE(documentCoordinate) << c.name;
      EXPECT_EQ(place->calls[0], "open " + documentCoordinate->toDecimal() + " " + c.trigger.toDecimal() + " " + c.name);
    }
  }
  EXPECT_EQ(rows("document_manager__form_documents"), 1);
  module.reset();
}

TEST_F(FormTemplatesTest, ALayoutIsWatchedOnTheDocumentOrTheTemplateAndPreviewSwitchesAreBroadcast) {
  ASSERT_EQ(create(kTemplate), kTemplate);
  const Tsid document = *run([&] { return service->instantiateFormTemplate(kTemplate); });
  auto ofTemplate = watch<FormUiConfigs>([&] { return service->watchFormUiConfigs(kTemplate); });
  auto ofDocument = watch<FormUiConfigs>([&] { return service->watchFormUiConfigs(document); });
  auto modes = watch<FormVisualizationMode>([&] { return service->visualizationModeChanges(); });
  settle();
  ASSERT_FALSE(ofTemplate.values->empty());
  ASSERT_FALSE(ofDocument.values->empty());
  FormUiConfigs changed = ofTemplate.values->back();
  changed.maxRows.put(clubs, 9);
  run([&] { return service->updateFormTemplateUiConfigs(kTemplate, changed); });
  service->updateVisualizationMode(kTemplate, true);
  settle();
  EXPECT_EQ(ofTemplate.values->back().maxRows.at(clubs), 9);
  EXPECT_FALSE(ofDocument.values->back().maxRows.contains(clubs) &&
               ofDocument.values->back().maxRows.at(clubs) == 9);
  ASSERT_EQ(modes.values->size(), 1u);
  EXPECT_EQ(modes.values->front().formId, kTemplate);
  EXPECT_TRUE(modes.values->front().isPreview);
}

TEST_F(FormTemplatesTest, TheWindowReachesFormsUnderTheThreeFormServiceNames) {
  ASSERT_EQ(create(kTemplate), kTemplate);
  run([&] { return service->instantiateFormTemplate(kTemplate); });
  platform::locator::Locator main, module;
  main.setAllowMultipleUnnamed(true);
  module.registerSingleton<FormServicePrivate>(service);
  registerPublicFormServices(main, module);
  auto asBase = main.get<core::BaseServiceWithArtifacts>(kFormServiceName);
  auto exported = main.get<core::ServiceWithArtifactsAvailableForExternalModules>(kFormArtifactsServiceName);
  auto withActions = main.get<core::ServiceWithActionsAvailableForExternalModules>(kFormActionsServiceName);
  ASSERT_TRUE(asBase && exported && withActions);
  EXPECT_EQ(asBase->moduleName(), "document_manager");
  EXPECT_EQ(asBase->handledArtifactTypes(), (std::vector<std::string>{"form_template", "form_instance"}));
  EXPECT_EQ(std::dynamic_pointer_cast<FormServicePublic>(withActions)->service(), service);
  EXPECT_EQ(run([&] { return withActions->getModuleActions(); }).size(), 1u);
}

// ---- the layout settings container over the stored template ---------------------------------------------------

class FormUiConfigsBlocTest : public FormTemplatesTest {
 protected:
  void open() {
    ASSERT_EQ(create(kTemplate), kTemplate);
    auto form = *run([&] { return repository->getActiveFormTemplateForSetupById(kTemplate); });
    UiConfigsServices s = uiConfigsServicesOf(service);
    auto write = s.updateFormTemplateUiConfigs;
    s.updateFormTemplateUiConfigs = [this, write](Tsid id, FormUiConfigs configs) {
      ++writes;
      return write(id, std::move(configs));
    };
    platform::async::Loop::Scope scope(host.loop);
    bloc = std::make_shared<UiConfigsBloc>(form, s);
  }
  ~FormUiConfigsBlocTest() override {
    if (bloc) {
      platform::async::Loop::Scope scope(host.loop);
      bloc->close().ignore();
    }
  }
  template <class E>
  void send(E event) {
    platform::async::Loop::Scope scope(host.loop);
    platform::async::runZoned(
        {}, [&] { bloc->add(std::move(event)); }, [this](std::exception_ptr) { ++refused; });
  }
  FormUiConfigs stored() { return *run([&] { return repository->getFormTemplateUiConfigs(kTemplate); }); }

  std::shared_ptr<UiConfigsBloc> bloc;
  int writes = 0, refused = 0;
};

TEST_F(FormUiConfigsBlocTest, LabelsAreTrimmedAndAnUnchangedOneWritesNothing) {
  open();
  settle();
  struct Case {
    const char* name;
    std::string label;
    std::optional<std::string> shown;
    int writes;
  };
  // In order: each case starts from the one before.
  const std::vector<Case> cases{
      {"blanks, none before", "   ", std::nullopt, 0},
      {"its own name, none before", " player ", std::nullopt, 0},
      {"a label", "  Name  ", "Name", 1},
      {"the same label", "Name", "Name", 0},
      {"its own name removes it", "player", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    writes = 0;
    send(UpdateTableColumnLabel(players, playerName, c.label, "player"));
    settle();
    EXPECT_EQ(writes, c.writes) << c.name;
    EXPECT_EQ(bloc->state().getColumnLabel(players, playerName), c.shown) << c.name << ": the state follows the store";
    EXPECT_EQ(UiConfigsState::fromUiConfigs(stored()).getColumnLabel(players, playerName), c.shown) << c.name;
  }
}

TEST_F(FormUiConfigsBlocTest, AQuickSecondEditKeepsTheFirstAndAnAbsentFieldKeepsItsValue) {
  open();
  settle();
  // Two labels of one table before the store answers: the second write carries the first label too.
  send(UpdateTableColumnLabel(players, playerName, "Name", "player"));
  send(UpdateTableColumnLabel(players, goalsColumn, "Goals", "goals"));
  UpdateTableTitleConfig bold(clubs);
  bold.bold = true;
  send(bold);
  settle();
  const auto state = bloc->state();
  EXPECT_EQ(state.getColumnLabel(players, playerName), "Name");
  EXPECT_EQ(state.getColumnLabel(players, goalsColumn), "Goals");
  ElementContainerTitleConfig expected;
  expected.bold = true;
  EXPECT_EQ(state.getTitleConfig(clubs), expected) << "the defaults with the new bold";
  EXPECT_EQ(UiConfigsState::fromUiConfigs(stored()), state);
  // Defaults of what is not stored.
  EXPECT_EQ(state.getMaxRows(Tsid(1)), 5);
  EXPECT_EQ(state.getCellsConfig(Tsid(1)).linesHeight, 52);
  // A width for a table the form does not have is refused and writes nothing.
  writes = 0;
  send(UpdateTableColumnWidth(Tsid(1), playerName, 200));
  settle();
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(bloc->state(), state);
  // A transient form's settings never change.
  auto fixed = UiConfigsBloc::readOnly(stored());
  EXPECT_EQ(fixed->state(), state);
  EXPECT_EQ(fixed->formId(), Tsid(0));
}


// ---- a form table's column order over the stored template ------------------------------------------------------

TEST_F(FormTemplatesTest, AColumnOrderReplacesOnlyItsTablesStoredOrderAndADocumentIdWritesNothing) {
  ASSERT_EQ(create(kTemplate), kTemplate);
  const Tsid document = *run([&] { return service->instantiateFormTemplate(kTemplate); });
  auto stored = [&] { return *run([&] { return repository->getFormTemplateUiConfigs(kTemplate); }); };
  const FormUiConfigs before = stored();
  ASSERT_TRUE(before.columnsIndexes.contains(players) && before.columnsIndexes.contains(clubs));
  const auto& shown = before.columnsIndexes.at(players);
  ASSERT_GE(shown.size(), 2u);
  // The last column shown moves to the front.
  std::size_t last = 0;
  for (std::size_t i = 1; i < shown.size(); ++i)
    if (shown.values()[i] > shown.values()[last]) last = i;
  const Tsid moved = shown.keys()[last];
  const std::int64_t from = shown.values()[last];
  persistence::data_sources::DataSourceTablePtr playersTable;
  for (const auto& t : schemaTables())
    if (t->id() == players) playersTable = t;
  ASSERT_TRUE(playersTable);

  auto reorder = [&](Tsid formId) {
    TableBlocArgs a;
    a.isFormatting = true;
    a.formId = formId;
    a.path = FormPathWithUI{FormPath(0, std::nullopt, playersTable), 0};
    a.columnsIndexes = shown;
    // As the table provider hands the service's update to the containers it makes.
    a.updateFormTemplateUiConfigs = tableUiConfigsUpdateOf(service);
    std::shared_ptr<TableBloc> t;
    {
      platform::async::Loop::Scope scope(host.loop);
      t = TableBloc::create(std::move(a));
      t->add<table::ReorderColumn>(moved, from, 0, std::vector<Tsid>{});
    }
    settle();
    EXPECT_TRUE(t->errors().empty());
    auto indexes = t->state().columnsIndexes;
    {
      platform::async::Loop::Scope scope(host.loop);
      t->close().ignore();
    }
    settle();
    return indexes;
  };

  // A form document has no template: its template's order stays.
  const auto shownOnDocument = reorder(document);
  EXPECT_EQ(shownOnDocument.at(moved), 0);
  EXPECT_EQ(stored(), before);

  const auto now = reorder(kTemplate);
  const FormUiConfigs after = stored();
  EXPECT_EQ(after.columnsIndexes.at(players), now);
  EXPECT_EQ(after.columnsIndexes.at(players).at(moved), 0);
  FormUiConfigs rest = after;
  rest.columnsIndexes.put(players, shown);
  EXPECT_EQ(rest, before);  // every other table and setting as it was
}

}  // namespace
}  // namespace veltra::document_manager
