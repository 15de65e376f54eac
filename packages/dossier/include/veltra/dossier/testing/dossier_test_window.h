#pragma once
// For tests of the dossier: the tags test window (one encrypted file with the whole schema, references, tags) with
// the module settings store, a stand-in "documents" module whose artifacts can be filed, and the dossier's private
// service of the host window.

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/tags/testing/tags_test_window.h"

namespace veltra::dossier::testing {

// A module with documents: it describes them to the references service, offers them all to other modules, and
// offers one global action ("open") on each.
class Documents final : public tags::testing::StandInDocuments,
                        public core::ServiceWithArtifactsAvailableForExternalModules {
 public:
  Documents() : StandInDocuments(core::IconData{0xe873, "MaterialIcons", std::nullopt}) {}
  bool failOffers = false;            // the list of offered artifacts fails
  bool holdOffers = false;            // each list waits for `releaseOffer`, as it was when asked for
  bool openFirst = false;             // "open" is offered as the artifacts' primary action too, as modules do
  std::vector<Tsid> opened;           // the artifacts whose "open" action ran
  std::vector<core::ViewContext*> openedFrom;   // the widget each ran from (actions open their screens from it)
  std::vector<std::optional<Tsid>> openedFor;   // the place each ran for
  std::vector<std::optional<std::string>> openedAs;  // the name each ran under
  std::function<void(Tsid)> whileOpening;       // what an "open" does besides, before it completes
  std::map<Tsid, std::string> openNames;        // what an artifact's "open" is called instead of "Open <name>"

  void releaseOffer(std::size_t index) {
    auto& [gate, offer] = heldOffers.at(index);
    gate.complete(offer);
  }
  std::size_t heldOfferCount() const { return heldOffers.size(); }

  Future<core::ArtifactsActions> getArtifactsActions(std::optional<std::string> actionId,
                                                     std::vector<Tsid> coordinateIds) override {
    core::ArtifactsActions out;
    for (Tsid id : coordinateIds) {
      if (!names.count(id) || (actionId && *actionId != "open")) continue;
      std::string name = names.at(id);
      std::string shown = openNames.count(id) ? openNames.at(id) : "Open " + name;
      core::ActionModel open(core::IconData{}, core::IconData{}, core::ArtifactActionType::global, "open",
                             [shown](const core::Locale&) { return shown; },
                             [this](Tsid coordinate, std::optional<std::string> as, core::ViewContext* from,
                                    std::optional<Tsid> place, std::optional<core::MetadataMap>) {
                               opened.push_back(coordinate);
                               openedFrom.push_back(from);
                               openedFor.push_back(place);
                               openedAs.push_back(as);
                               if (whileOpening) whileOpening(coordinate);
                               return Future<void>::value();
                             },
                             id);
      out[id][core::ArtifactActionType::global].push_back(open);
      if (openFirst) {
        core::ActionModel primary = open;
        primary.actionType = core::ArtifactActionType::primaryAction;
        out[id][core::ArtifactActionType::primaryAction].push_back(primary);
      }
    }
    return Future<core::ArtifactsActions>::value(out);
  }
  std::vector<std::string> handledArtifactTypes() const override { return {"document"}; }
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules() override {
    if (failOffers) return Future<core::ArtifactMetadataById>::failWith(std::runtime_error("offers unavailable"));
    core::ArtifactMetadataById out;
    for (const auto& [id, name] : names) out.emplace(id, metadata(id));
    if (holdOffers) {
      heldOffers.emplace_back(platform::async::Completer<core::ArtifactMetadataById>(), std::move(out));
      return heldOffers.back().first.future();
    }
    return Future<core::ArtifactMetadataById>::value(out);
  }

 private:
  std::vector<std::pair<platform::async::Completer<core::ArtifactMetadataById>, core::ArtifactMetadataById>> heldOffers;
};

class DossierTestWindow : public tags::testing::TagsTestWindow {
 protected:
  DossierTestWindow() {
    locator.registerSingleton<core::BaseServiceWithArtifacts>(documents, "service-documents");
    locator.registerSingleton<core::ServiceWithActionsAvailableForExternalModules>(
        documents, core::ServiceWithActionsAvailableForExternalModules::getInstanceNameForModuleName("documents"));
    locator.registerSingleton<core::ServiceWithArtifactsAvailableForExternalModules>(
        documents, core::ServiceWithArtifactsAvailableForExternalModules::getInstanceNameForModuleName("documents"));
    auto idSource = ids;
    settings = std::make_shared<settings_manager::SettingsManagerRepository>(
        host.logged, [idSource] { return idSource->getTsid(std::nullopt, false); });
    dossierRepository =
        std::make_shared<DossierRepository>(host.logged, ids, &locator, [this] { return user; }, host.broker,
                                            [this] { return Future<bool>::value(admin.value_or(false)); });
    DossierServicePrivate::Dependencies deps;
    deps.repository = dossierRepository;
    deps.references = references;
    deps.settings = settings;
    // By value: the closing window's last database answers still reach the service after this fixture's members go.
    deps.tags = [service = service]() -> std::shared_ptr<tags::TagsService> { return service; };
    deps.exportedArtifacts = [documents = documents](const std::string& module)
        -> std::shared_ptr<core::ServiceWithArtifactsAvailableForExternalModules> {
      if (module == "documents") return documents;
      return nullptr;
    };
    deps.allExportedArtifacts = [documents = documents] {
      return std::vector<std::shared_ptr<core::ServiceWithArtifactsAvailableForExternalModules>>{documents};
    };
    deps.broker = host.broker;
    deps.currentUserIsAdmin = [this] { return admin; };
    deps.configuredLocale = [this] { return configuredLocale; };
    // The users module's access check on the same file, for the signed-in user of this window.
    authentication_controller::AuthenticationManagementServicePrivate::Dependencies access;
    access.executor = host.logged;
    access.userProfile = [this] {
      return Future<std::optional<authentication_controller::UserProfile>>::value(
          authentication_controller::UserProfile{user, "First", "Last", "user@club.test", std::nullopt, std::nullopt});
    };
    access.identitySubject = [this] { return std::optional<std::string>("subject-" + user.toDecimal()); };
    access.isAdministrator = [this] { return admin.value_or(false); };
    management = std::make_shared<authentication_controller::AuthenticationManagementServicePrivate>(std::move(access));
    deps.effectivePermissions = [management = management](std::vector<Tsid> coordinates) {
      return management->getEffectivePermissionsForArtifacts(std::move(coordinates));
    };
    dossier = std::make_shared<DossierServicePrivate>(std::move(deps));
  }

  // A document of the stand-in module; returns its coordinate id.
  Tsid document(std::int64_t id, const std::string& name) {
    auto coordinate = run([&] { return references->createArtifactCoordinate(Tsid(id), "documents", "document", "/", false); });
    documents->names[coordinate.id] = name;
    return coordinate.id;
  }

  // A module divider as the modules store them: a row with the module's name and its coordinate.
  Tsid moduleDivider(std::int64_t id, const std::string& module, Tsid owner) {
    transaction<persistence::DossierDao>(
        [id, owner](auto dao) { return dao->insertDivider(Tsid(id), std::string("own name"), owner); });
    sql("UPDATE dossier__divider SET module_name = ? WHERE id = ?", persistence::sqlArgs(module, id));
    run([&] { return references->createArtifactCoordinate(Tsid(id), kModuleName, kDividerArtifactType, "/", false); });
    return Tsid(id);
  }

  DividerDto divider(const std::string& name) {
    return run([&] { return dossier->createDivider(name); });
  }
  DividerFolderDto folder(Tsid dividerId, const std::string& name, std::optional<Tsid> parent = std::nullopt) {
    return run([&] { return dossier->createFolder(dividerId, name, parent); });
  }
  DividerDto reread(Tsid dividerId) {
    auto found = run([&] { return dossier->getDivider(dividerId); });
    if (!found) throw std::runtime_error("divider not visible");
    return *found;
  }
  // The names of the tags the artifact carries in the divider, as stored.
  std::set<std::string> storedTags(Tsid dividerId, Tsid artifact) {
    std::set<std::string> out;
    for (const auto& a : reread(dividerId).allArtifacts()) {
      if (a.artifactCoordinateId != artifact) continue;
      for (const auto& t : a.tags) out.insert(t.displayName);
    }
    return out;
  }

  std::optional<bool> admin;
  std::shared_ptr<authentication_controller::AuthenticationManagementServicePrivate> management;
  std::shared_ptr<Documents> documents = std::make_shared<Documents>();
  std::shared_ptr<settings_manager::SettingsManagerService> settings;
  std::shared_ptr<DossierRepository> dossierRepository;
  std::shared_ptr<DossierServicePrivate> dossier;
};

}  // namespace veltra::dossier::testing
