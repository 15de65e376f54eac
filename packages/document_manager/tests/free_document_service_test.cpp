// The free-document service on a real encrypted file: what other modules are offered (metadata, artifacts and
// actions, as the signed-in user's permissions allow), its writes and their failures, the feature streams fed by
// table updates, and the cell helpers.

#include "veltra/document_manager/free_document/service/free_document_service.h"

#include <gtest/gtest.h>

#include "veltra/document_manager/document_service/document_service.h"
#include "local_references.h"
#include "logged_lines.h"

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/document_manager/document_manager_registration.h"
#include "veltra/flows/formulas/data_reference_path_resolver.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_window.h"
#include "veltra/document_manager/free_document/utils/update_object_list_by_cell_type.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
using persistence::ArtifactPermissionType;
using artifacts_references::ArtifactReferenceDto;

const Tsid kServiceUser(78);

FreeDocument serviceDocument(std::int64_t id, std::string name,
                             FreeDocumentArtifactType type = FreeDocumentArtifactType::template_) {
  FreeDocument d;
  d.id = Tsid(id);
  d.ownerId = kServiceUser;
  d.name = std::move(name);
  d.format = persistence::FormatType::a4;
  d.width = 210;
  d.height = 297;
  d.units = persistence::Units::mm;
  d.rootContainerId = Tsid(id * 10);
  d.pagesPortrait = {true};
  d.pagesStructure = {persistence::StructureValue::fixed};
  d.artifactType = type;
  return d;
}

ElementContainer serviceRoot(std::int64_t documentId) {
  ElementContainer root;
  root.id = Tsid(documentId * 10);
  return root;
}

CellElement serviceCell(std::int64_t id, std::int64_t container) {
  CellElement::InitArgs args;
  args.id = Tsid(id);
  args.containerId = Tsid(container);
  args.rect = Rect::fromLTWH(10, 20, 100, 30);
  return CellElement::init(args);
}

class FreeDocumentServiceTest : public DaoTest {
 protected:
  FreeDocumentServiceTest() {
    references = testing::localReferences(host, locator, kServiceUser, false);
    // What the service makes (copies, instances) is its maker's, as the store grants it; the documents a test
    // stores start with what the test grants.
    locator.registerFactoryParam<Future<void>, Tsid, Tsid>(
        [this](Tsid coordinate, Tsid) {
          if (!storing) {
            granted[coordinate] = {ArtifactPermissionType::view, ArtifactPermissionType::edit,
                                   ArtifactPermissionType::share};
          }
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
    deps.permissions = [this](std::vector<Tsid> ids) {
      ++permissionQueries;
      PermissionsByCoordinate out;
      for (Tsid id : ids) {
        if (auto found = granted.find(id); found != granted.end()) out[id] = found->second;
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
  void create(std::int64_t id, std::string name, FreeDocumentArtifactType type = FreeDocumentArtifactType::template_) {
    storing = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{storing};
    ASSERT_EQ(run([&] { return service->createTemplate(serviceRoot(id), serviceDocument(id, name, type)); }), Tsid(id));
  }
  persistence::ArtifactCoordinateDto coordinateOf(std::int64_t id, const char* type = kFreeTemplateArtifactType) {
    return *run([&] {
      return references->getArtifactCoordinate(
          persistence::ArtifactCoordinateIdentity{Tsid(id), type, "document_manager"});
    });
  }
  void grant(Tsid coordinate, std::set<ArtifactPermissionType> permissions) { granted[coordinate] = permissions; }
  // An instance made from a template: its origin reference points at the template's coordinate.
  void instanceOf(std::int64_t instance, std::int64_t from) {
    create(instance, "Plan - 0", FreeDocumentArtifactType::instance);
    auto reference = run([&] {
      return references->createReference(coordinateOf(from).id,
                                         coordinateOf(instance, kFreeInstanceArtifactType).id, std::nullopt, false);
    });
    ASSERT_TRUE(run([&] { return repository->updateOriginReferenceId(Tsid(instance), reference.id); }));
  }
  static std::vector<std::string> actionIds(const core::ActionsByType& actions) {
    std::vector<std::string> out;
    for (const auto& [type, list] : actions) {
      for (const auto& a : list) out.push_back(a.actionIdentifier);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentRepository> repository;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::map<Tsid, std::set<ArtifactPermissionType>> granted;
  int permissionQueries = 0;
  bool storing = false;
  std::int64_t lastId = 5000;
};

TEST_F(FreeDocumentServiceTest, MetadataNamesActiveDocumentsOnlyAndRefusesForeignTypes) {
  create(1, "Plan");
  create(2, "Plan - 0", FreeDocumentArtifactType::instance);
  create(3, "Gone");
  ASSERT_TRUE(run([&] { return repository->deleteTemplate(Tsid(3), {}); }));
  auto plan = coordinateOf(1), instance = coordinateOf(2, kFreeInstanceArtifactType), gone = coordinateOf(3);

  auto metadata = run([&] { return service->getArtifactMetadataByCoordinatesIds({gone.id, instance.id, plan.id}); });
  ASSERT_EQ(metadata.size(), 2u) << "a soft-deleted document is left out";
  EXPECT_EQ(metadata.at(plan.id).name(), "Plan");
  EXPECT_EQ(metadata.at(plan.id).icon().codePoint, kTemplateIconCodePoint);
  EXPECT_EQ(metadata.at(instance.id).icon().codePoint, kInstanceIconCodePoint);
  EXPECT_EQ(metadata.at(instance.id).ownerId(), kServiceUser);
  EXPECT_EQ(metadata.at(instance.id).module(), "document_manager");

  EXPECT_TRUE(run([&] { return service->getArtifactMetadataByCoordinatesIds({}); }).empty());
  EXPECT_TRUE(run([&] { return service->getArtifactMetadataByCoordinatesIds({Tsid(424242)}); }).empty());
  EXPECT_FALSE(run([&] { return service->getArtifactMetadataByCoordinate(gone); }).has_value());
  EXPECT_EQ(run([&] { return service->getArtifactMetadataByCoordinate(plan); })->name(), "Plan");

  auto foreign = plan;
  foreign.moduleArtifactType = "form_template";
  try {
    run([&] { return service->getArtifactMetadataByCoordinates({plan, foreign}); });
    ADD_FAILURE() << "a foreign type was described";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Unknown type: form_template");
  }

  // Metadata by coordinate is the caller's to check; the module's offers are the user's to see.
  EXPECT_EQ(permissionQueries, 0);
  EXPECT_EQ(service->getModuleShortName(core::Locale("pt", "PT")), "Modelo de documentos");
  EXPECT_EQ(service->getModuleShortName(core::Locale("en", "GB")), "Document template");
}

TEST_F(FreeDocumentServiceTest, OtherModulesAreOfferedOnlyTheInstancesAndTemplatesTheUserMayView) {
  create(1, "Plan");
  create(2, "Week plan");
  instanceOf(3, 1);
  instanceOf(4, 1);
  auto plan = coordinateOf(1), week = coordinateOf(2);
  auto seen = coordinateOf(3, kFreeInstanceArtifactType), hidden = coordinateOf(4, kFreeInstanceArtifactType);
  grant(plan.id, {ArtifactPermissionType::view});
  grant(seen.id, {ArtifactPermissionType::edit});
  grant(hidden.id, {ArtifactPermissionType::share});

  auto available = run([&] { return service->getAvailableArtifactsForExternalModules(); });
  ASSERT_EQ(available.size(), 1u) << "never a template, never an instance the user may not view";
  EXPECT_TRUE(available.count(seen.id));

  auto modules = run([&] { return service->getModuleActions(); });
  ASSERT_EQ(modules.size(), 1u) << "the week plan is not the user's to see";
  EXPECT_EQ(modules[0].artifactCoordinateId, plan.id);
  EXPECT_EQ(modules[0].templateNameKey, std::optional<std::string>("Plan"));
  EXPECT_EQ(modules[0].actionIdentifier, "instantiate");
  (void)week;
}

TEST_F(FreeDocumentServiceTest, ArtifactActionsFollowTheTypeTheActionAskedForAndThePermissions) {
  create(1, "Plan");
  instanceOf(2, 1);
  instanceOf(3, 1);
  create(4, "Locked plan");
  auto plan = coordinateOf(1), locked = coordinateOf(4);
  auto editable = coordinateOf(2, kFreeInstanceArtifactType), readable = coordinateOf(3, kFreeInstanceArtifactType);
  grant(plan.id, {ArtifactPermissionType::view});
  grant(editable.id, {ArtifactPermissionType::view, ArtifactPermissionType::edit});
  grant(readable.id, {ArtifactPermissionType::view});

  struct Case {
    const char* label;
    std::optional<std::string> actionId;
    Tsid coordinate;
    std::vector<std::string> expected;
  } cases[] = {
      {"a template the user may view", std::nullopt, plan.id, {"instantiate"}},
      {"a template the user may not view", std::nullopt, locked.id, {}},
      {"an editable instance with its template", std::nullopt, editable.id, {"delete", "instantiate", "open"}},
      {"a readable instance: no deletion", std::nullopt, readable.id, {"instantiate", "open"}},
      {"only the deletion of an editable instance", "delete", editable.id, {"delete"}},
      {"the deletion of a readable instance", "delete", readable.id, {}},
      {"instantiating an instance", "instantiate", editable.id, {}},
      {"opening a template", "open", plan.id, {}},
      {"a coordinate that does not exist", std::nullopt, Tsid(424242), {}},
  };
  for (const auto& c : cases) {
    auto actions = run([&] { return service->getArtifactsActions(c.actionId, {c.coordinate}); });
    ASSERT_EQ(actions.size(), 1u) << c.label << ": every asked coordinate has an entry";
    EXPECT_EQ(actionIds(actions.at(c.coordinate)), c.expected) << c.label;
  }

  // The instantiate action of an instance is the template's, named after it.
  auto actions = run([&] { return service->getArtifactsActions(std::nullopt, {editable.id}); });
  const auto& global = actions.at(editable.id).at(core::ArtifactActionType::global);
  ASSERT_EQ(global.size(), 1u);
  EXPECT_EQ(global[0].artifactCoordinateId, plan.id);
  EXPECT_EQ(global[0].templateNameKey, std::optional<std::string>("Plan"));

  // Once the user may no longer view the template, the instance keeps only its own actions.
  grant(plan.id, {});
  actions = run([&] { return service->getArtifactsActions(std::nullopt, {editable.id}); });
  EXPECT_EQ(actionIds(actions.at(editable.id)), (std::vector<std::string>{"delete", "open"}));
}

TEST_F(FreeDocumentServiceTest, DeletingATemplateNeedsTheEditPermission) {
  create(1, "Plan");
  auto plan = coordinateOf(1);
  grant(plan.id, {ArtifactPermissionType::view});
  EXPECT_THROW(run([&] { return service->deleteTemplate(Tsid(1)); }), DocumentAccessDeniedException);
  EXPECT_EQ(run([&] { return service->getTemplateNameById(Tsid(1)); }), std::optional<std::string>("Plan"));

  grant(plan.id, {ArtifactPermissionType::edit});
  EXPECT_TRUE(run([&] { return service->deleteTemplate(Tsid(1)); }));
  EXPECT_EQ(run([&] { return service->getTemplateNameById(Tsid(1)); }), std::nullopt);
  EXPECT_FALSE(run([&] { return service->deleteTemplate(Tsid(99)); })) << "no document, nothing to ask";
}

TEST_F(FreeDocumentServiceTest, ACloneIsANewTemplateOfTheSameCellsAndAnInstanceIsRefused) {
  create(1, "Plan");
  grant(coordinateOf(1).id, {ArtifactPermissionType::edit});
  ASSERT_EQ(run([&] { return service->createCellElement(serviceCell(100, 10), true); }), Tsid(100));
  auto plan = *run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(1)); });
  auto root = *run([&] { return service->getContainerById(Tsid(10)); });
  OrderedMap<ElementContainer> containers;
  containers.put(root.id, root);
  std::set<std::string> names;
  for (int copy = 0; copy < 2; ++copy) {
    Tsid id = run([&] { return service->cloneTemplate(containers, root, plan); });
    EXPECT_NE(id, Tsid(1));
    EXPECT_EQ(run([&] { return service->getDocumentArtifactTypeById(id); }), FreeDocumentArtifactType::template_);
    auto name = run([&] { return service->getTemplateNameById(id); });
    ASSERT_TRUE(name);
    EXPECT_EQ(name->rfind("Plan (Copy", 0), 0u) << *name;
    names.insert(*name);
    auto loaded = run([&] { return service->getTemplateById(id); });
    ASSERT_EQ(loaded.rootContainer.childObjects.size(), 1u);
    EXPECT_NE(loaded.rootContainer.childObjects.front(), Tsid(100)) << "the copy's cell has its own id";
  }
  EXPECT_EQ(names.size(), 2u) << "each copy is numbered apart";
  EXPECT_EQ(count("document_manager__free_documents"), 3);

  FreeDocument instance = plan;
  instance.artifactType = FreeDocumentArtifactType::instance;
  EXPECT_THROW(run([&] { return service->cloneTemplate(containers, root, instance); }), ErrorCloningTemplate);
  EXPECT_EQ(count("document_manager__free_documents"), 3);
}

TEST_F(FreeDocumentServiceTest, InstantiatingNeedsTheViewPermissionAndNumbersTheInstances) {
  create(1, "Plan");
  grant(coordinateOf(1).id, {ArtifactPermissionType::view});
  auto plan = *run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(1)); });
  auto root = *run([&] { return service->getContainerById(Tsid(10)); });
  OrderedMap<ElementContainer> containers;
  containers.put(root.id, root);
  struct Case {
    const char* name;
    std::set<ArtifactPermissionType> held;
    std::optional<std::string> instanceName;  // none: refused
  };
  for (const Case& c : {Case{"no permission", {}, std::nullopt},
                        Case{"view", {ArtifactPermissionType::view}, "Plan - 0"},
                        Case{"edit", {ArtifactPermissionType::edit}, "Plan - 1"}}) {
    SCOPED_TRACE(c.name);
    grant(coordinateOf(1).id, c.held);
    const auto before = count("document_manager__free_documents");
    if (!c.instanceName) {
      EXPECT_THROW(run([&] { return service->instantiateTemplate(containers, root, plan); }),
                   DocumentAccessDeniedException);
      EXPECT_EQ(count("document_manager__free_documents"), before);
      continue;
    }
    auto made = run([&] { return service->instantiateTemplate(containers, root, plan); });
    EXPECT_EQ(made.templateDocument.name, c.instanceName);
    EXPECT_EQ(made.templateDocument.artifactType, FreeDocumentArtifactType::instance);
    EXPECT_NE(made.rootContainer.id, root.id);
    EXPECT_EQ(count("document_manager__free_documents"), before + 1);
  }

  FreeDocument instance = plan;
  instance.artifactType = FreeDocumentArtifactType::instance;
  try {
    run([&] { return service->instantiateTemplate(containers, root, instance); });
    ADD_FAILURE() << "an instance was instantiated";
  } catch (const ErrorCreatingInstance& e) {
    EXPECT_EQ(e.detail, std::optional<std::string>("Cannot instantiate from an instance. Only templates can be instantiated."));
  }
}

TEST_F(FreeDocumentServiceTest, ACellGoesBeforeItsReferenceSoNoReferenceOutlivesIt) {
  create(1, "Plan");
  grant(coordinateOf(1).id, {ArtifactPermissionType::edit});
  auto linked = run([&] { return references->createArtifactCoordinate(Tsid(700), "flows", "formula", "/", false); });
  auto reference = run([&] { return service->createReference(linked.id, coordinateOf(1).id); });
  ASSERT_TRUE(reference.has_value());
  auto cell = serviceCell(100, 10).copyWith({.reference = Wrapped<ArtifactReferenceDto>(*reference)});
  ASSERT_EQ(run([&] { return service->createCellElement(cell, true); }), Tsid(100));
  auto plain = serviceCell(101, 10);
  ASSERT_EQ(run([&] { return service->createCellElement(plain, true); }), Tsid(101));

  EXPECT_TRUE(run([&] { return service->deleteCellElement(cell, true); }));
  EXPECT_EQ(run([&] { return service->getDocElementById(Tsid(100)); }), std::nullopt);
  EXPECT_EQ(run([&] { return references->getArtifactReferenceById(reference->id); }), std::nullopt)
      << "the document holds no reference to what its deleted cell linked";
  EXPECT_EQ(run([&] { return service->getContainerOrderedList(Tsid(10)); }), std::vector<Tsid>{Tsid(101)});

  // A cell not in its container's list is not deleted, and its reference stays with it.
  auto other = run([&] { return service->createReference(linked.id, coordinateOf(1).id); });
  auto unlisted = serviceCell(102, 10).copyWith({.reference = Wrapped<ArtifactReferenceDto>(*other)});
  ASSERT_EQ(run([&] { return service->createCellElement(unlisted, false); }), Tsid(102));
  EXPECT_FALSE(run([&] { return service->deleteCellElement(unlisted, true); }));
  EXPECT_TRUE(run([&] { return service->getDocElementById(Tsid(102)); }).has_value());
  EXPECT_TRUE(run([&] { return references->getArtifactReferenceById(other->id); }).has_value());
}

TEST_F(FreeDocumentServiceTest, SetupLoadsPassTheModulesOwnErrorsAndTheRestBecomeALoadingError) {
  create(1, "Plan");
  grant(coordinateOf(1).id, {ArtifactPermissionType::edit});
  EXPECT_EQ(run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(1)); })->name, "Plan");
  try {
    run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(42)); });
    ADD_FAILURE() << "a missing document loaded";
  } catch (const ErrorLoadingFile& e) {
    EXPECT_EQ(e.detail, "The template was not found.") << "the repository's own error, unchanged";
  }
  ASSERT_TRUE(run([&] { return service->updateTemplateInfo(Tsid(1), "Renamed"); }));
  EXPECT_EQ(run([&] { return service->getTemplateNameById(Tsid(1)); }), std::optional<std::string>("Renamed"));
  EXPECT_EQ(run([&] { return service->getDocumentArtifactTypeById(Tsid(1)); }), FreeDocumentArtifactType::template_);
  EXPECT_EQ(run([&] { return service->getPersistenceId(); }), Tsid(5001));
}

TEST_F(FreeDocumentServiceTest, ALoadedDocumentHasItsCellsReferencesAttachedAndItsFailuresTyped) {
  create(1, "Plan");
  grant(coordinateOf(1).id, {ArtifactPermissionType::edit});
  auto linked = run([&] { return references->createArtifactCoordinate(Tsid(700), "flows", "formula", "/", false); });
  auto reference = run([&] { return service->createReference(linked.id, coordinateOf(1).id); });
  auto referencing = updateReference(serviceCell(100, 10), *reference);
  ASSERT_EQ(run([&] { return service->createCellElement(referencing, true); }), Tsid(100));
  ASSERT_EQ(run([&] { return service->createCellElement(serviceCell(101, 10), true); }), Tsid(101));
  TableElement input;
  input.id = Tsid(200);
  input.containerId = Tsid(10);
  input.rect = Rect::fromLTWH(0, 100, 300, 90);
  input.columns = {Tsid(201)};
  input.cellMap.put(Tsid(202), Shared<CellElement>(serviceCell(202, 10)));
  input.rows = {TableElementRow{{TableElementCell{Tsid(202), Tsid(201), std::nullopt, std::nullopt}}, nullptr, std::nullopt}};
  ASSERT_EQ(run([&] { return service->createTable(input); }), Tsid(200));

  auto loaded = run([&] { return service->getTemplateById(Tsid(1)); });
  EXPECT_EQ(loaded.templateDocument.name, std::optional<std::string>("Plan"));
  EXPECT_EQ(loaded.rootContainer.childObjects, (std::vector<Tsid>{Tsid(100), Tsid(101), Tsid(200)}));
  const auto* cell = loaded.templateElements.find(Tsid(100));
  ASSERT_TRUE(cell);
  auto asCell = std::dynamic_pointer_cast<const CellElement>(cell->ptr);
  ASSERT_TRUE(asCell);
  EXPECT_EQ(asCell->reference, reference) << "the stored reference attached";
  EXPECT_EQ(asCell->type, CellType::artifactReference);
  auto table = std::dynamic_pointer_cast<const TableElement>(loaded.templateElements.at(Tsid(200)).ptr);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->cellMap.keys(), std::vector<Tsid>{Tsid(202)});
  EXPECT_TRUE(loaded.cellElements.find(Tsid(202)));

  try {
    run([&] { return service->getTemplateById(Tsid(42)); });
    ADD_FAILURE() << "a missing document loaded";
  } catch (const ErrorLoadingFile&) {
  }
}

TEST_F(FreeDocumentServiceTest, TheModuleRegistersOnePrivateServiceBehindThePublicNamesOfItsWindow) {
  locator.registerSingleton<artifacts_references::ReferencesService>(references);
  locator.registerSingleton<core::EventBroker>(host.broker);
  locator.registerSingleton<persistence::data_sources::DataSourceService>(
      std::make_shared<persistence::data_sources::DataSourceServiceImp>(locator));
  {
    platform::async::Loop::Scope scope(host.loop);
    registerPackage(locator);
  }
  auto base = locator.get<core::BaseServiceWithArtifacts>("service-document_manager");
  auto exported = locator.get<core::ServiceWithArtifactsAvailableForExternalModules>(
      "service_with_exported_artifacts-document_manager");
  auto actions = locator.get<core::ServiceWithActionsAvailableForExternalModules>("service_with_actions-document_manager");
  auto facade = std::dynamic_pointer_cast<FreeDocumentServicePublic>(base);
  ASSERT_TRUE(facade);
  EXPECT_EQ(dynamic_cast<FreeDocumentServicePublic*>(exported.get()), facade.get());
  EXPECT_EQ(dynamic_cast<FreeDocumentServicePublic*>(actions.get()), facade.get());
  EXPECT_EQ(locator.get<core::BaseService>("service-document_manager").get(), static_cast<core::BaseService*>(facade.get()));
  EXPECT_EQ(base->moduleName(), "document_manager");
  EXPECT_EQ(base->handledArtifactTypes(), (std::vector<std::string>{"free_template", "free_instance"}));

  // The window's own module locator holds the one private service the facade forwards to.
  auto& module = dmLocator(locator);
  EXPECT_EQ(&module, &dmLocator(locator));
  EXPECT_EQ(facade->service(), module.get<FreeDocumentServicePrivate>());
  ASSERT_TRUE(module.isRegistered<ExportPdfService>());
  EXPECT_EQ(module.get<ExportPdfService>().get(), &module.get<ExportPdfWindowService>()->service())
      << "the page views and the toolbar share one export";
  EXPECT_TRUE(module.isRegistered<FreeDocumentAccess>());
  ASSERT_TRUE(module.isRegistered<DocumentService>());
  EXPECT_EQ(module.get<DocumentService>(), module.get<DocumentService>()) << "one history for the window's documents";
  EXPECT_EQ(locator.get<core::Localization>("DocumentManagerLocalizations")->name, "DocumentManagerLocalizations");
  EXPECT_TRUE(locator.isRegistered<persistence::data_sources::DataSource>(persistence::data_sources::kDerivedDataSourceName));
  EXPECT_EQ(facade->service()->dependencies().repository, module.get<FreeDocumentRepository>());
  // The formulas find both path resolvers among the window's factories.
  EXPECT_TRUE(locator.isRegistered<flows::DataReferencePathResolverFactory>("document_manager-documents"));
  EXPECT_TRUE(locator.isRegistered<flows::DataReferencePathResolverFactory>("document_manager-text_boxes"));

  // A second window's registration makes its own.
  platform::locator::Locator other;
  other.registerSingleton<artifacts_references::ReferencesService>(references);
  other.registerSingleton<core::EventBroker>(host.broker);
  other.registerSingleton<persistence::data_sources::DataSourceService>(
      std::make_shared<persistence::data_sources::DataSourceServiceImp>(other));
  {
    platform::async::Loop::Scope scope(host.loop);
    registerPackage(other);
  }
  EXPECT_NE(dmLocator(other).get<FreeDocumentServicePrivate>(), module.get<FreeDocumentServicePrivate>());
  EXPECT_NE(dmLocator(other).get<DocumentService>(), module.get<DocumentService>());
  other.reset();
}

TEST_F(FreeDocumentServiceTest, DataViewsOfADocumentAreNamedAndDeletedWithTheirReferences) {
  locator.registerSingleton<persistence::data_sources::DataSourceService>(
      std::make_shared<persistence::data_sources::DataSourceServiceImp>(locator));
  {
    auto deps = service->dependencies();
    deps.dataSources = locator.get<persistence::data_sources::DataSourceService>();
    service = std::make_shared<FreeDocumentServicePrivate>(deps);
  }
  create(1, "Plan");
  const Tsid plan = coordinateOf(1).id;
  grant(coordinateOf(1).id, {ArtifactPermissionType::edit});
  DMDataSource source;
  source.id = Tsid(20);
  source.name = "Squad";
  source.sourceName = "no_such_source";  // not registered in this window
  source.mainTable = Tsid(3);
  source.tables = {Tsid(3)};
  source.numberOfTables = 1;
  ASSERT_TRUE(run([&] { return service->createDMDataSource(source, Tsid(1)); }));
  auto view = [&](std::int64_t id, std::int64_t artifact) {
    auto coordinate = run([&] { return references->createArtifactCoordinate(Tsid(artifact), "dynamic_database", "data_view", "/", false); });
    DMDataView v;
    v.id = Tsid(id);
    v.artifactReferenceId = run([&] { return service->createReference(coordinate.id, plan); })->id;
    v.dmDataSourceId = Tsid(20);
    v.selectedColumns.put(Tsid(3), std::vector<Tsid>{Tsid(4)});
    EXPECT_TRUE(run([&] { return service->createOrUpdateDV(v, Tsid(20), Tsid(1)); }));
    return v;
  };
  auto first = view(30, 700), second = view(31, 701);

  // A view whose data source this window cannot open is named after the document's data source.
  auto items = run([&] { return service->loadDataViewSelectorItems(Tsid(1)); });
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].dmDataView.id, Tsid(30));
  EXPECT_EQ(items[0].name, "Squad");
  EXPECT_TRUE(run([&] { return service->loadDataViewSelectorItems(Tsid(99)); }).empty());
  EXPECT_EQ(run([&] { return service->getDataViewByDMDataViewId(Tsid(99)); }), nullptr);

  // Deleting a document data view without a live view takes its row and its reference, and gives no cache.
  auto cache = run([&] {
    return service->deleteDMDataViewAndSoftDeleteDataView({}, {{source.id, source}}, first);
  });
  EXPECT_FALSE(cache.has_value());
  EXPECT_EQ(run([&] { return repository->getFreeDocDataViewById(Tsid(30)); }), std::nullopt);
  EXPECT_EQ(run([&] { return references->getArtifactReferenceById(first.artifactReferenceId); }), std::nullopt);
  EXPECT_TRUE(run([&] { return repository->getFreeDocDataViewById(Tsid(31)); }).has_value());

  // The data source goes with its remaining view and that view's reference.
  EXPECT_TRUE(run([&] { return service->deleteDMDataSource(source.id, Tsid(10)); }));
  EXPECT_EQ(run([&] { return references->getArtifactReferenceById(second.artifactReferenceId); }), std::nullopt);
  EXPECT_EQ(run([&] { return service->getDMDataSourceById(source.id); }), std::nullopt);
}

// A live data-view cell that keeps what is written into it, or refuses every write.
struct RecordingDataViewCell final : persistence::data_sources::DataViewCell {
  std::shared_ptr<persistence::data_sources::DataViewRow> row() const override { return nullptr; }
  Tsid columnId() const override { return Tsid(4); }
  persistence::data_sources::CellValue value() const override { return persistence::DynamicValue(); }
  Future<std::string> key() const override { return Future<std::string>::value("k"); }
  Future<persistence::data_sources::DataSourceColumnPtr> columnMetadata() const override {
    return Future<persistence::data_sources::DataSourceColumnPtr>::value(nullptr);
  }
  Future<void> updateValue(persistence::DynamicValue v) override {
    if (refuse) return Future<void>::error(std::make_exception_ptr(std::runtime_error("the row is locked")));
    written.push_back(std::move(v));
    return Future<void>::value();
  }
  std::vector<persistence::DynamicValue> written;
  bool refuse = false;
};

TEST_F(FreeDocumentServiceTest, AValueTypedIntoABoundCellIsWrittenIntoItsDataViewCellOrFailsAsOneError) {
  auto live = std::make_shared<RecordingDataViewCell>();
  DataViewDetails binding;
  binding.dmDataViewId = Tsid(30);
  binding.dataViewCell = live;
  auto bound = serviceCell(100, 10).copyWith({.dataViewDetails = binding});
  bound = bound.copyWith({.type = CellType::number});
  run([&] { return service->updateValueInDataView(bound, nullptr, persistence::DynamicValue(std::int64_t(7))); });
  EXPECT_EQ(live->written, std::vector<persistence::DynamicValue>{persistence::DynamicValue(std::int64_t(7))});

  // A member of a group without siblings on the pages writes a list of its one value.
  auto member = bound.copyWith({.dataViewDetails = binding.copyWith({}, {}, {}, {}, {}, {}, std::int64_t(0))});
  live->written.clear();
  run([&] { return service->updateValueInDataView(member, nullptr, persistence::DynamicValue(std::int64_t(3))); });
  ASSERT_EQ(live->written.size(), 1u);
  EXPECT_EQ(live->written[0], objectListByCellType(CellType::number, {persistence::DynamicValue(std::int64_t(3))}));

  struct Case {
    const char* label;
    CellElement cell;
    bool refuse;
  } failures[] = {
      {"a cell bound to nothing", serviceCell(101, 10), false},
      {"a write the data view refuses", bound, true},
  };
  for (const auto& c : failures) {
    live->refuse = c.refuse;
    live->written.clear();
    EXPECT_THROW(run([&] { return service->updateValueInDataView(c.cell, nullptr, persistence::DynamicValue(std::int64_t(1))); }),
                 ErrorUpdatingValue)
        << c.label;
    EXPECT_TRUE(live->written.empty()) << c.label;
  }
}

TEST(FreeDocumentCellHelpers, ReferencesAndDeclaredContentTypesChangeTheCellsType) {
  ArtifactReferenceDto reference{Tsid(9), Tsid(1), Tsid(2)};
  auto plain = serviceCell(1, 10);
  auto referencing = updateReference(plain, reference);
  EXPECT_EQ(referencing.type, CellType::artifactReference);
  EXPECT_EQ(referencing.reference, reference);

  struct Case {
    const char* label;
    std::optional<CellType> revertTo;
    CellType expected;
  } reverts[] = {{"back to the given type", CellType::number, CellType::number}, {"back to text", std::nullopt, CellType::text}};
  for (const auto& c : reverts) {
    auto reverted = updateReference(referencing, std::nullopt, c.revertTo);
    EXPECT_EQ(reverted.type, c.expected) << c.label;
    EXPECT_FALSE(reverted.reference.has_value()) << c.label;
  }

  auto declaring = [](const char* type) {
    JsonObject m;
    m.value = persistence::Json::object({{"declared_content_type", type}});
    return std::optional<JsonObject>(m);
  };
  auto formula = declaring("number");
  formula->value["isFormula"] = true;
  DataViewDetails binding;
  binding.dmDataViewId = Tsid(30);
  auto bound = plain.copyWith({.dataViewDetails = binding});
  struct Declaration {
    const char* label;
    CellElement cell;
    std::optional<JsonObject> metadata;
    CellType expected;
  } declarations[] = {
      {"a text box declared a number", plain, declaring("number"), CellType::number},
      {"a declaration not known counts as none", plain, declaring("banana"), CellType::text},
      {"a bound cell keeps its type", bound, declaring("number"), CellType::text},
      {"a formula cell keeps its type", plain, formula, CellType::text},
      {"a reference cell keeps its type", referencing, declaring("date"), CellType::artifactReference},
  };
  for (const auto& d : declarations) {
    auto updated = updateMetadata(d.cell, d.metadata);
    EXPECT_EQ(updated.type, d.expected) << d.label;
    EXPECT_EQ(updated.metadata, d.metadata) << d.label;
  }
  auto number = updateMetadata(plain, declaring("number"));
  EXPECT_FALSE(redeclaredBy(number, declaring("number"))) << "the same declaration again";
  EXPECT_TRUE(redeclaredBy(number, std::nullopt)) << "a declaration taken away";
  EXPECT_EQ(updateMetadata(number, std::nullopt).type, CellType::text);

  auto bindingKept = updateReference(bound, reference);
  ASSERT_TRUE(bindingKept.dataViewDetails);
  EXPECT_TRUE(bindingKept.dataViewDetails->keyPersisted());
}

}  // namespace
}  // namespace veltra::document_manager

namespace veltra::document_manager {
namespace {

// The four feature streams of one window, fed by the table updates of its own writes.
class FreeDocumentServiceStreamsTest : public FreeDocumentServiceTest {
 protected:
  void TearDown() override {
    {
      platform::async::Loop::Scope scope(host.loop);
      for (auto& s : subscriptions) s.cancel().ignore();
      for (auto f : opened) service->closeSynchronizationEventListenersForFeature(f);
    }
    FreeDocumentServiceTest::TearDown();
  }
  void open(DocManagerFeatures feature, std::optional<FreeDocumentServicePrivate::ArtifactCoordinateIds> ids = {}) {
    platform::async::Loop::Scope scope(host.loop);
    service->initSynchronizationEventListenersForFeature(feature, ids);
    opened.push_back(feature);
    subscriptions.push_back(service->getFeatureStream(feature).listen(
        [this, feature](DocManagerSynchronizationUpdateEvent e) { events[feature].push_back(std::move(e)); }));
  }
  std::vector<DocManagerSynchronizationUpdateEvent>& of(DocManagerFeatures f) { return events[f]; }

  std::vector<DocManagerFeatures> opened;
  std::vector<platform::async::StreamSubscription> subscriptions;
  std::map<DocManagerFeatures, std::vector<DocManagerSynchronizationUpdateEvent>> events;
};

TEST_F(FreeDocumentServiceStreamsTest, ChangedRowsReachTheirStreamsAndProblemsEmitNothing) {
  create(1, "Plan");
  create(2, "Gone");
  const Tsid plan = coordinateOf(1).id, gone = coordinateOf(2).id;
  ASSERT_TRUE(run([&] { return repository->deleteTemplate(Tsid(2), {}); }));
  grant(plan, {ArtifactPermissionType::edit});
  FreeDocumentServicePrivate::ArtifactCoordinateIds ids{{DocManagerUpdatedElement::all, {plan}}};
  for (auto f : {DocManagerFeatures::templates, DocManagerFeatures::dmDataSources}) open(f);
  for (auto f : {DocManagerFeatures::docElements, DocManagerFeatures::containers}) open(f, ids);

  DMDataSource source;
  source.id = Tsid(20);
  source.name = "Squad";
  source.sourceName = "dynamic_database";
  source.mainTable = Tsid(3);
  source.tables = {Tsid(3)};
  source.numberOfTables = 1;
  ASSERT_TRUE(run([&] { return service->createDMDataSource(source, Tsid(1)); }));
  auto viewCoordinate = run([&] { return references->createArtifactCoordinate(Tsid(700), "dynamic_database", "data_view", "/", false); });
  DMDataView view;
  view.id = Tsid(30);
  view.artifactReferenceId = run([&] { return service->createReference(viewCoordinate.id, plan); })->id;
  view.dmDataSourceId = Tsid(20);
  view.selectedColumns.put(Tsid(3), std::vector<Tsid>{Tsid(4)});
  ASSERT_TRUE(run([&] { return service->createOrUpdateDV(view, Tsid(20), Tsid(1)); }));
  ASSERT_TRUE(run([&] { return service->updateTemplateInfo(Tsid(1), "Renamed"); }));
  ASSERT_EQ(run([&] { return service->createCellElement(serviceCell(100, 10), true); }), Tsid(100));
  ASSERT_EQ(run([&] { return service->createCellElement(serviceCell(101, 10), true); }), Tsid(101));
  auto bound = serviceCell(102, 10);
  DataViewDetails binding;
  binding.dmDataViewId = Tsid(30);
  bound = bound.copyWith({.dataViewDetails = binding});
  ASSERT_EQ(run([&] { return service->createCellElement(bound, false); }), Tsid(102));
  ASSERT_TRUE(run([&] { return service->updateOrderedList(Tsid(10), {Tsid(101), Tsid(100)}); }));
  ASSERT_TRUE(run([&] { return service->deleteCellElement(serviceCell(100, 10), true); }));

  // The notices the synchronisation raises for those rows (the documents' coordinates with them).
  using persistence::TableUpdateAction;
  auto notice = [&](const char* table, TableUpdateAction action, std::map<std::string, Tsid> key,
                    std::optional<std::vector<Tsid>> coordinates) {
    platform::async::Loop::Scope scope(host.loop);
    host.broker->notify(std::make_shared<persistence::TableUpdateEvent>(
        persistence::TableUpdateEventData::forTable(table, action, std::move(key), std::move(coordinates))));
  };
  notice("document_manager__free_documents", TableUpdateAction::update, {{"id", Tsid(1)}}, std::vector<Tsid>{plan, gone});
  notice("document_manager__free_documents", TableUpdateAction::update, {{"id", Tsid(1)}}, std::nullopt);
  notice("document_manager__free_doc_data_sources", TableUpdateAction::insert, {{"id", Tsid(20)}}, std::vector<Tsid>{plan});
  notice("document_manager__free_doc_elements", TableUpdateAction::insert, {{"id", Tsid(101)}}, std::vector<Tsid>{plan});
  notice("document_manager__free_doc_elements", TableUpdateAction::insert, {{"id", Tsid(102)}}, std::vector<Tsid>{plan});
  notice("document_manager__free_doc_elements", TableUpdateAction::delete_, {{"id", Tsid(100)}}, std::vector<Tsid>{plan});
  notice("document_manager__free_doc_elements", TableUpdateAction::insert, {}, std::vector<Tsid>{plan});
  notice("document_manager__free_containers", TableUpdateAction::update, {{"id", Tsid(10)}}, std::vector<Tsid>{plan});
  notice("document_manager__free_containers", TableUpdateAction::delete_, {{"id", Tsid(77)}}, std::vector<Tsid>{plan});
  notice("document_manager__free_containers", TableUpdateAction::update, {{"id", Tsid(10)}}, std::vector<Tsid>{Tsid(9999)});
  settle();

  // A template's row written through the backend names no coordinate: the row's own document is read for it.
  ASSERT_EQ(of(DocManagerFeatures::templates).size(), 2u);
  const bool coordinatesFirst = !of(DocManagerFeatures::templates)[0].removedTemplateIds.empty();
  const auto& templates = of(DocManagerFeatures::templates)[coordinatesFirst ? 0 : 1];
  const auto& fromRow = of(DocManagerFeatures::templates)[coordinatesFirst ? 1 : 0];
  ASSERT_EQ(fromRow.templates.size(), 1u);
  EXPECT_EQ(fromRow.templates.begin()->second.name, "Renamed");
  EXPECT_TRUE(fromRow.removedTemplateIds.empty());
  ASSERT_TRUE(templates.templates.count(Tsid(1)));
  EXPECT_EQ(templates.templates.at(Tsid(1)).name, "Renamed");
  EXPECT_EQ(templates.removedTemplateIds, std::set<Tsid>{Tsid(2)}) << "a soft-deleted template is removed";

  ASSERT_EQ(of(DocManagerFeatures::dmDataSources).size(), 1u);
  ASSERT_TRUE(of(DocManagerFeatures::dmDataSources)[0].dmDataSourcesByDocumentId.count(Tsid(1)));
  EXPECT_EQ(of(DocManagerFeatures::dmDataSources)[0].dmDataSourcesByDocumentId.at(Tsid(1)).keys(), std::vector<Tsid>{Tsid(20)});

  std::vector<Tsid> changed, removed;
  for (const auto& e : of(DocManagerFeatures::docElements)) {
    for (const auto& element : e.elements) changed.push_back(element->id);
    removed.insert(removed.end(), e.removedElementIds.begin(), e.removedElementIds.end());
  }
  EXPECT_EQ(changed, std::vector<Tsid>{Tsid(101)}) << "a data-bound element is refreshed from its view instead";
  EXPECT_EQ(removed, std::vector<Tsid>{Tsid(100)});

  ASSERT_EQ(of(DocManagerFeatures::containers).size(), 1u) << "a missing container, or another document's, is not told";
  ASSERT_TRUE(of(DocManagerFeatures::containers)[0].container);
  EXPECT_EQ(of(DocManagerFeatures::containers)[0].container->childObjects, (std::vector<Tsid>{Tsid(101)}));

  // Two openings and one closing leave the stream working; the second closing ends it.
  {
    platform::async::Loop::Scope scope(host.loop);
    service->initSynchronizationEventListenersForFeature(DocManagerFeatures::containers, ids);
    service->closeSynchronizationEventListenersForFeature(DocManagerFeatures::containers);
  }
  EXPECT_NO_THROW(service->containersUIStream());
  {
    platform::async::Loop::Scope scope(host.loop);
    service->closeSynchronizationEventListenersForFeature(DocManagerFeatures::containers);
  }
  opened.erase(std::remove(opened.begin(), opened.end(), DocManagerFeatures::containers), opened.end());
  EXPECT_THROW(service->containersUIStream(), persistence::FeatureNotInitializedException);
}

// The offline file replaced at the end of an initial sync names no row: the open document's elements and containers
// are read again as stored, a cell moved meanwhile with its new place, and another document's stay unsaid.
TEST_F(FreeDocumentServiceStreamsTest, AReplacedDatabaseTellsTheOpenDocumentEachOfItsElementsAsStored) {
  create(1, "Plan");
  create(2, "Other");
  const Tsid plan = coordinateOf(1).id, other = coordinateOf(2).id;
  grant(plan, {ArtifactPermissionType::edit});
  grant(other, {ArtifactPermissionType::edit});
  ASSERT_EQ(run([&] { return service->createCellElement(serviceCell(100, 10), true); }), Tsid(100));
  ASSERT_EQ(run([&] { return service->createCellElement(serviceCell(101, 10), true); }), Tsid(101));
  ASSERT_EQ(run([&] { return service->createCellElement(serviceCell(200, 20), true); }), Tsid(200));
  // What the swap brought: the cell's place another device decided.
  auto moved = serviceCell(101, 10);
  moved.rect = Rect::fromLTWH(300, 400, 100, 30);
  ASSERT_TRUE(run([&] { return service->updateTextBoxes({{Tsid(101), moved}}); }));
  FreeDocumentServicePrivate::ArtifactCoordinateIds elementIds{{DocManagerUpdatedElement::docElements, {plan}}};
  FreeDocumentServicePrivate::ArtifactCoordinateIds containerIds{{DocManagerUpdatedElement::containers, {plan}}};
  open(DocManagerFeatures::docElements, elementIds);
  open(DocManagerFeatures::containers, containerIds);
  {
    platform::async::Loop::Scope scope(host.loop);
    host.broker->notify(std::make_shared<core::DatabaseUpdateEvent>());
  }
  settle();

  std::map<Tsid, Rect> told;
  for (const auto& e : of(DocManagerFeatures::docElements)) {
    EXPECT_TRUE(e.removedElementIds.empty());
    for (const auto& element : e.elements) told[element->id] = element->rect;
  }
  ASSERT_EQ(told.size(), 2u) << "the open document's two cells, not the other document's";
  EXPECT_TRUE(told.count(Tsid(100)));
  ASSERT_TRUE(told.count(Tsid(101)));
  EXPECT_EQ(told.at(Tsid(101)), Rect::fromLTWH(300, 400, 100, 30)) << "as stored now";
  ASSERT_EQ(of(DocManagerFeatures::containers).size(), 1u);
  ASSERT_TRUE(of(DocManagerFeatures::containers)[0].container);
  EXPECT_EQ(of(DocManagerFeatures::containers)[0].container->id, Tsid(10));
  EXPECT_EQ(of(DocManagerFeatures::containers)[0].container->childObjects, (std::vector<Tsid>{Tsid(100), Tsid(101)}));
}

// Followed without documents, a replaced database names nothing to read again: each handler says so and tells none.
TEST_F(FreeDocumentServiceStreamsTest, AReplacedDatabaseWithNoDocumentFollowedIsLoggedAndTellsNothing) {
  create(1, "Plan");
  grant(coordinateOf(1).id, {ArtifactPermissionType::edit});
  ASSERT_EQ(run([&] { return service->createCellElement(serviceCell(100, 10), true); }), Tsid(100));
  auto said = testing::LoggedLines::of(kFreeDocumentServiceLoggerName);
  open(DocManagerFeatures::docElements);
  open(DocManagerFeatures::containers);
  {
    platform::async::Loop::Scope scope(host.loop);
    host.broker->notify(std::make_shared<core::DatabaseUpdateEvent>());
  }
  settle();
  EXPECT_TRUE(of(DocManagerFeatures::docElements).empty());
  EXPECT_TRUE(of(DocManagerFeatures::containers).empty());
  auto lines = said.lines();
  for (const char* expected : {"No table update event data provided for element sync",
                               "No table update event data provided for container sync"}) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(expected)), 1) << expected;
  }
}

}  // namespace
}  // namespace veltra::document_manager
