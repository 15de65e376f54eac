// The frame of the service: what it holds, the references and user concerns, and the artifact interface that
// other modules see.

#include "veltra/match_analysis/match_analysis_service.h"

#include <algorithm>

#include <tuple>
#include <utility>

#include "veltra/match_analysis/presentation_save_thumbnail.h"
#include "veltra/match_analysis/tags_services.h"

namespace veltra::match_analysis {

using core::ArtifactMetadata;
using core::ArtifactMetadataById;
using persistence::ArtifactCoordinateIdentity;

using ServiceDependencies = MatchAnalysisServicePrivate::Dependencies;
ServiceDependencies::Dependencies() = default;
ServiceDependencies::Dependencies(const Dependencies&) = default;
ServiceDependencies::Dependencies(Dependencies&&) noexcept = default;
ServiceDependencies& ServiceDependencies::operator=(const Dependencies&) = default;
ServiceDependencies& ServiceDependencies::operator=(Dependencies&&) noexcept = default;
ServiceDependencies::~Dependencies() = default;

MatchAnalysisServicePrivate::MatchAnalysisServicePrivate(Dependencies dependencies) : deps_(std::move(dependencies)) {
  templateTags_ = std::make_shared<TemplateTagsService>(*this);
  auto storage = std::make_shared<MatchAnalysisStorage>(deps_.userBaseDir);
  saveThumbnails_ = std::make_unique<PresentationSaveThumbnailService>(storage, deps_.thumbnails);
  projectThumbnails_ = std::make_unique<PresentationSaveThumbnailService>(storage, deps_.thumbnails);
}

MatchAnalysisServicePrivate::~MatchAnalysisServicePrivate() = default;

std::shared_ptr<artifacts_references::ReferencesService> MatchAnalysisServicePrivate::references() const {
  auto refs = deps_.references ? deps_.references() : nullptr;
  if (!refs) throw MatchAnalysisStateError("No references service for match analysis");
  return refs;
}

std::shared_ptr<const MatchAnalysisLocalizations> MatchAnalysisServicePrivate::texts() const {
  auto locale = deps_.configuredLocale ? deps_.configuredLocale() : std::nullopt;
  return lookupMatchAnalysisLocalizations(locale.value_or(core::Locale("en", "GB")));
}

bool MatchAnalysisServicePrivate::inPortuguese() const { return texts()->localeName() == "pt"; }

std::string MatchAnalysisServicePrivate::getModuleShortName(const core::Locale& locale) const {
  return lookupMatchAnalysisLocalizations(locale)->moduleShortName();
}

std::shared_ptr<ProjectTagsService> MatchAnalysisServicePrivate::projectTags() {
  return std::make_shared<ProjectTagsService>(*this);
}

// ---- references ---------------------------------------------------------------------------------------------------

Future<std::optional<ArtifactCoordinateDto>> MatchAnalysisServicePrivate::getArtifactCoordinateById(Tsid coordinateId) {
  return references()->getArtifactCoordinateById(coordinateId);
}

Future<std::optional<ArtifactCoordinateDto>> MatchAnalysisServicePrivate::getArtifactCoordinateByArtifactId(
    Tsid artifactId, std::string type) {
  return references()->getArtifactCoordinate(ArtifactCoordinateIdentity{artifactId, std::move(type), kModuleName});
}

Future<std::optional<ArtifactCoordinateDto>> MatchAnalysisServicePrivate::deleteCoordinateByArtifactId(Tsid artifactId,
                                                                                                     std::string type) {
  return references()->deleteArtifactCoordinateByArtifactId(
      ArtifactCoordinateIdentity{artifactId, std::move(type), kModuleName});
}

Future<ArtifactReferenceDto> MatchAnalysisServicePrivate::createArtifactReference(Tsid sourceCoordinateId,
                                                                                 Tsid destinationCoordinateId) {
  return references()->createReference(destinationCoordinateId, sourceCoordinateId,
                                       core::ArtifactReferenceType::moduleInternalUsage, true);
}

Future<std::vector<ArtifactReferenceDto>> MatchAnalysisServicePrivate::createArtifactReferences(
    Tsid sourceCoordinateId, std::vector<Tsid> destinationCoordinateIds) {
  return references()->createReferences(std::move(destinationCoordinateIds), sourceCoordinateId,
                                        core::ArtifactReferenceType::moduleInternalUsage, true);
}

Future<std::optional<ArtifactReferenceDto>> MatchAnalysisServicePrivate::deleteReferenceById(Tsid referenceId) {
  return references()->deleteReferenceById(referenceId);
}

Future<std::optional<MatchAnalysisServicePrivate::DestinyCoordinate>>
MatchAnalysisServicePrivate::getDestinyArtifactCoordinateByReference(Tsid referenceId) {
  auto self = shared_from_this();
  auto reference = co_await references()->getArtifactReferenceById(referenceId);
  if (!reference) co_return std::nullopt;
  auto coordinate = co_await references()->getArtifactCoordinateById(reference->destinationArtifactCoordinateId);
  if (!coordinate) co_return std::nullopt;
  co_return DestinyCoordinate{*reference, *coordinate};
}

Future<std::optional<ArtifactCoordinateDto>> MatchAnalysisServicePrivate::getPresentationSaveCoordinateByArtifactId(
    Tsid saveId) {
  return getArtifactCoordinateByArtifactId(saveId, kPresentationSaveType);
}

Tsid MatchAnalysisServicePrivate::getCurrentUserId() const {
  if (!deps_.currentUserId) throw MatchAnalysisStateError("Nobody is signed in");
  return deps_.currentUserId();
}

Future<std::optional<assets_manager::AssetLocation>> MatchAnalysisServicePrivate::getAssetLocation(
    Tsid assetCoordinateId, std::function<void(double)> onProgress) {
  auto assets = deps_.assets ? deps_.assets() : nullptr;
  if (!assets) throw MatchAnalysisStateError("No asset library for match analysis");
  return assets->getAssetLocationByCoordinateId(assetCoordinateId, std::move(onProgress));
}

Future<std::string> MatchAnalysisServicePrivate::getMatchAnalysisDir() {
  return MatchAnalysisStorage(deps_.userBaseDir).getMatchAnalysisDir();
}

Future<std::string> MatchAnalysisServicePrivate::getPresentationSavesThumbnailsDir() {
  return MatchAnalysisStorage(deps_.userBaseDir).getPresentationSavesThumbnailsDir();
}

// ---- artifact interface ---------------------------------------------------------------------------------------------

namespace {
core::IconData outlined(std::uint32_t codePoint) { return core::IconData{codePoint, core::kOutlinedSymbolsFont, std::nullopt}; }

struct Kind {
  const char* type;
  std::uint32_t icon;
};
constexpr Kind kKinds[] = {{kProjectType, kProjectIcon},
                           {kTagHierarchyType, kTagHierarchyIcon},
                           {kPresentationSaveType, kPresentationSaveIcon}};
}  // namespace

Future<ArtifactMetadataById> MatchAnalysisServicePrivate::getArtifactMetadataByCoordinates(
    std::vector<ArtifactCoordinateDto> coordinates) {
  auto self = shared_from_this();
  ArtifactMetadataById out;
  if (coordinates.empty()) co_return out;
  for (const auto& kind : kKinds) {
    std::vector<ArtifactCoordinateDto> ofKind;
    for (const auto& c : coordinates) {
      if (c.moduleArtifactType == kind.type) ofKind.push_back(c);
    }
    if (ofKind.empty()) continue;
    std::vector<Tsid> ids;
    for (const auto& c : ofKind) ids.push_back(c.artifactId);
    std::vector<persistence::ArtifactMetadataProperties> found;
    if (kind.type == std::string(kProjectType)) {
      found = co_await deps_.repository->getMAProjectsMetadata(ids);
    } else if (kind.type == std::string(kTagHierarchyType)) {
      found = co_await deps_.tagsRepository->getMATagHierarchiesMetadata(ids);
    } else {
      found = co_await deps_.repository->getPresentationSavesMetadata(ids);
    }
    std::map<Tsid, persistence::ArtifactMetadataProperties> byId;
    for (auto& p : found) byId.emplace(p.id, p);
    for (const auto& c : ofKind) {
      auto it = byId.find(c.artifactId);
      if (it == byId.end()) continue;
      out.emplace(c.id, ArtifactMetadata(c.id, it->second.name, kModuleName, outlined(kind.icon), it->second.ownerId));
    }
  }
  co_return out;
}

Future<ArtifactMetadataById> MatchAnalysisServicePrivate::getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) {
  auto self = shared_from_this();
  if (ids.empty()) co_return ArtifactMetadataById{};
  // Coordinates and rows together, in one read of the file instead of one for the coordinates and one per kind;
  // each record is made on the database's thread as its row is read, and handed over whole.
  auto out = std::make_shared<ArtifactMetadataById>();
  using Row = persistence::MatchAnalysisDao::CoordinateMetadata;
  std::function<void(Row&&)> each = [out, module = std::string(kModuleName)](Row&& f) {
    for (const auto& kind : kKinds) {
      if (f.moduleArtifactType != kind.type) continue;
      // The rows come by coordinate id, the map's own order: each one goes in at its end.
      out->emplace_hint(out->end(), std::piecewise_construct, std::forward_as_tuple(f.coordinateId),
                        std::forward_as_tuple(f.coordinateId, std::move(f.properties.name), module,
                                              outlined(kind.icon), f.properties.ownerId));
      break;
    }
  };
  // Named: a lambda temporary inside a co_await expression is not kept reliably by the compiler.
  std::function<Future<void>(Dao)> readAll = [ids, each](Dao dao) {
    return dao->eachMetadataByCoordinateIds(ids, kProjectType, kTagHierarchyType, kPresentationSaveType, each);
  };
  auto reading = deps_.repository->read<void>(std::move(readAll));
  co_await std::move(reading);
  co_return std::move(*out);
}

Future<std::optional<ArtifactMetadata>> MatchAnalysisServicePrivate::getArtifactMetadataByCoordinate(
    ArtifactCoordinateDto coordinate) {
  auto self = shared_from_this();
  Tsid id = coordinate.id;
  std::vector<ArtifactCoordinateDto> one{std::move(coordinate)};
  auto all = co_await getArtifactMetadataByCoordinates(std::move(one));
  auto it = all.find(id);
  if (it == all.end()) co_return std::nullopt;
  co_return it->second;
}

Future<ArtifactMetadataById> MatchAnalysisServicePrivate::getAvailableArtifactsForExternalModules() {
  auto self = shared_from_this();
  auto coordinates = co_await references()->getArtifactCoordinatesByModuleAndType(kProjectType, kModuleName);
  if (coordinates.empty()) co_return ArtifactMetadataById{};
  co_return co_await getArtifactMetadataByCoordinates(std::move(coordinates));
}

Future<std::optional<MatchAnalysisArtifact>> MatchAnalysisServicePrivate::artifactOf(ArtifactCoordinateDto coordinate) {
  auto self = shared_from_this();
  auto type = artifactTypeByName(coordinate.moduleArtifactType);
  if (!type) throw MatchAnalysisStateError("Artifact type '" + coordinate.moduleArtifactType + "' not supported");
  switch (*type) {
    case MatchAnalysisArtifactType::project: {
      auto p = co_await getProject(coordinate.artifactId);
      if (!p) co_return std::nullopt;
      co_return MatchAnalysisArtifact(*p);
    }
    case MatchAnalysisArtifactType::templateTagHierarchy: {
      auto h = co_await templateTags_->getTagsHierarchy(coordinate.artifactId);
      if (!h) co_return std::nullopt;
      co_return MatchAnalysisArtifact(*h);
    }
    case MatchAnalysisArtifactType::presentationSave: {
      auto s = co_await getPresentationSave(coordinate.artifactId);
      if (!s) co_return std::nullopt;
      co_return MatchAnalysisArtifact(*s);
    }
    case MatchAnalysisArtifactType::templateField: {
      auto f = co_await getTemplateField(coordinate.artifactId);
      if (!f) co_return std::nullopt;
      co_return MatchAnalysisArtifact(*f);
    }
  }
  co_return std::nullopt;
}

Future<std::optional<MatchAnalysisArtifact>> MatchAnalysisServicePrivate::getArtifactByCoordinateId(Tsid coordinateId) {
  auto self = shared_from_this();
  auto coordinate = co_await getArtifactCoordinateById(coordinateId);
  if (!coordinate) co_return std::nullopt;
  co_return co_await artifactOf(*coordinate);
}

Future<std::map<Tsid, MatchAnalysisArtifact>> MatchAnalysisServicePrivate::getArtifactsByCoordinatesIds(
    std::vector<Tsid> coordinateIds) {
  auto self = shared_from_this();
  std::map<Tsid, MatchAnalysisArtifact> out;
  auto coordinates = co_await references()->getArtifactsCoordinatesByIds(coordinateIds);
  for (const auto& c : coordinates) {
    // One coordinate of another module's type must not cost the caller the others.
    if (!artifactTypeByName(c.moduleArtifactType)) {
      logger_.warning("Skipping coordinate " + c.id.toDecimal() + " of unsupported artifact type '" +
                      c.moduleArtifactType + "'");
      continue;
    }
    auto artifact = co_await artifactOf(c);
    if (artifact) out.emplace(c.id, std::move(*artifact));
  }
  co_return out;
}

Future<core::ArtifactsActions> MatchAnalysisServicePrivate::getArtifactsActions(std::optional<std::string> actionId,
                                                                              std::vector<Tsid> coordinateIds) {
  auto self = shared_from_this();
  core::ArtifactsActions out;
  auto coordinates = co_await references()->getArtifactsCoordinatesByIds(coordinateIds);
  MatchAnalysisProjectsActionFactory factory{weak_from_this()};
  for (const auto& c : coordinates) {
    const core::ActionFactory* chosen = c.moduleArtifactType == kProjectType ? &factory : nullptr;
    auto entry = getActionsByArtifactCoordinateIdAndFactory(c.id, chosen, actionId);
    out.insert_or_assign(entry.first, std::move(entry.second));
  }
  co_return out;
}

Future<std::vector<core::ActionModel>> MatchAnalysisServicePrivate::getModuleActions() {
  return Future<std::vector<core::ActionModel>>::value({});
}

Future<std::optional<std::string>> MatchAnalysisServicePrivate::getArtifactSubtypeByArtifactCoordinateId(
    Tsid coordinateId) {
  auto self = shared_from_this();
  auto coordinate = co_await getArtifactCoordinateById(coordinateId);
  if (coordinate && coordinate->moduleArtifactType == kPresentationSaveType) co_return std::string(kPresentationSaveType);
  co_return std::nullopt;
}

// ---- actions --------------------------------------------------------------------------------------------------------

const std::vector<std::string>& MatchAnalysisProjectsActionFactory::allActionIds() const {
  static const std::vector<std::string> ids{"open", "delete"};
  return ids;
}

core::ActionModel MatchAnalysisProjectsActionFactory::makeAction(const std::string& actionId, Tsid coordinateId,
                                                                 const std::optional<core::MetadataMap>&) const {
  auto service = service_;
  if (actionId == "open") {
    return core::ActionModel(
        outlined(kOpenProjectIcon), outlined(kProjectIcon), core::ArtifactActionType::primaryAction, "open",
        [](const core::Locale& l) { return lookupMatchAnalysisLocalizations(l)->openProject(); },
        [service](Tsid coordinate, std::optional<std::string>, core::ViewContext* context, std::optional<Tsid>,
                  std::optional<core::MetadataMap>) -> Future<void> {
          auto s = service.lock();
          if (!s) return Future<void>::failWith(core::ActionException("The match analysis service is gone"));
          return s->openProjectAction(coordinate, context);
        },
        coordinateId);
  }
  return core::ActionModel(
      outlined(kDeleteProjectIcon), core::IconData{}, core::ArtifactActionType::menuAnchor, "delete",
      [](const core::Locale& l) { return lookupMatchAnalysisLocalizations(l)->deleteProject(); },
      [service](Tsid coordinate, std::optional<std::string> name, core::ViewContext* context, std::optional<Tsid>,
                std::optional<core::MetadataMap>) -> Future<void> {
        auto s = service.lock();
        if (!s) return Future<void>::failWith(core::ActionException("The match analysis service is gone"));
        return s->deleteProjectAction(coordinate, std::move(name), context);
      },
      coordinateId);
}

Future<void> MatchAnalysisServicePrivate::openProjectAction(Tsid projectCoordinateId, core::ViewContext* context) {
  auto self = shared_from_this();
  auto coordinate = co_await getArtifactCoordinateById(projectCoordinateId);
  if (!coordinate) throw core::ActionException(texts()->openProjectFailed());
  // Told here, before the workspace's page is pushed; the workspace's load asks again.
  co_await requireProjectView(coordinate->artifactId, projectCoordinateId);
  if (!context || !deps_.openProject) throw core::ActionException(texts()->openProjectFailed());
  co_await deps_.openProject(context, coordinate->artifactId);
}

Future<void> MatchAnalysisServicePrivate::requireProjectView(Tsid projectId, Tsid projectCoordinateId) {
  auto self = shared_from_this();
  std::vector<Tsid> ids{projectId};
  auto projects = co_await repository().getMAProjectsMetadata(ids);
  if (!projects.empty() && projects.front().ownerId == getCurrentUserId()) co_return;
  if (deps_.mayView && co_await deps_.mayView(projectCoordinateId)) co_return;
  throw ProjectAccessDeniedException(inPortuguese());
}

Future<bool> MatchAnalysisServicePrivate::mayEditProject(Tsid projectId, Tsid projectCoordinateId) {
  auto self = shared_from_this();
  std::vector<Tsid> ids{projectId};
  auto projects = co_await repository().getMAProjectsMetadata(ids);
  if (!projects.empty() && projects.front().ownerId == getCurrentUserId()) co_return true;
  if (!deps_.mayEdit) co_return false;
  co_return co_await deps_.mayEdit(projectCoordinateId);
}

Future<void> MatchAnalysisServicePrivate::requireProjectsEdit(std::vector<Tsid> projectIds) {
  auto self = shared_from_this();
  std::sort(projectIds.begin(), projectIds.end());
  projectIds.erase(std::unique(projectIds.begin(), projectIds.end()), projectIds.end());
  if (projectIds.empty()) co_return;
  auto projects = co_await repository().getMAProjectsMetadata(projectIds);
  const Tsid user = getCurrentUserId();
  for (const auto& project : projects) {
    if (project.ownerId == user) continue;
    auto coordinate = co_await getArtifactCoordinateByArtifactId(project.id, kProjectType);
    if (coordinate && deps_.mayEdit && co_await deps_.mayEdit(coordinate->id)) continue;
    const bool views = coordinate && deps_.mayView && co_await deps_.mayView(coordinate->id);
    logger_.warning("Change of project " + project.id.toDecimal() + " refused to user " + user.toDecimal() +
                    (views ? ": may only view it" : ": no access"));
    if (views) throw ProjectReadOnlyException(inPortuguese());
    throw ProjectAccessDeniedException(inPortuguese());
  }
}

namespace {
// What the rows named point at (their project, their configuration), each row read once; rows not stored are passed
// over.
template <class Read, class Owner>
Future<std::vector<Tsid>> ownersOfRows(std::vector<Tsid> ids, Read read, Owner owner) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<Tsid> owners;
  for (Tsid id : ids) {
    if (auto row = co_await read(id)) owners.push_back(owner(*row));
  }
  co_return owners;
}
}  // namespace

Future<std::vector<Tsid>> MatchAnalysisServicePrivate::projectsOfConfigurations(std::vector<Tsid> configurationIds) {
  auto self = shared_from_this();
  auto projects = co_await ownersOfRows(
      std::move(configurationIds), [this](Tsid id) { return repository().getTeamConfigurationById(id); },
      [](const auto& configuration) { return configuration.maProjectId; });
  co_return projects;
}

Future<void> MatchAnalysisServicePrivate::requireCutsEdit(std::vector<Tsid> cutIds) {
  auto self = shared_from_this();
  auto projects = co_await ownersOfRows(
      std::move(cutIds), [this](Tsid id) { return repository().getVideoCut(id); },
      [](const auto& cut) { return cut.maProjectId; });
  co_await requireProjectsEdit(std::move(projects));
}

Future<void> MatchAnalysisServicePrivate::requireVideoFileEdit(Tsid videoFileId) {
  auto self = shared_from_this();
  std::vector<Tsid> projects;
  if (auto file = co_await repository().getVideoFile(videoFileId)) projects.push_back(file->maProjectId);
  co_await requireProjectsEdit(std::move(projects));
}

Future<void> MatchAnalysisServicePrivate::requireAnnotationsEdit(std::vector<Tsid> annotationIds,
                                                                 std::vector<Tsid> groupIds) {
  auto self = shared_from_this();
  std::vector<Tsid> cuts;
  for (Tsid id : annotationIds) {
    if (auto annotation = co_await repository().getAnnotation(id)) cuts.push_back(annotation->videoCutId);
  }
  for (Tsid id : groupIds) {
    if (auto group = co_await repository().getAnnotationGroup(id)) cuts.push_back(group->videoCutId);
  }
  co_await requireCutsEdit(std::move(cuts));
}

Future<void> MatchAnalysisServicePrivate::requireTeamConfigurationsEdit(std::vector<Tsid> configurationIds,
                                                                        std::vector<Tsid> fieldPlayerIds) {
  auto self = shared_from_this();
  for (Tsid id : fieldPlayerIds) {
    if (auto player = co_await repository().getFieldPlayerById(id)) configurationIds.push_back(player->maTeamConfigurationId);
  }
  auto projects = co_await projectsOfConfigurations(std::move(configurationIds));
  co_await requireProjectsEdit(std::move(projects));
}

Future<void> MatchAnalysisServicePrivate::requireTeamRowsEdit(TeamRows rows) {
  auto self = shared_from_this();
  for (Tsid id : rows.players) {
    if (auto player = co_await repository().getPlayerById(id)) rows.teams.push_back(player->teamId);
    if (auto onField = co_await repository().getFieldPlayerByPlayerId(id)) {
      rows.configurations.push_back(onField->maTeamConfigurationId);
    }
  }
  for (Tsid id : rows.teams) {
    if (auto team = co_await repository().getTeamById(id)) rows.configurations.push_back(team->maTeamConfigurationId);
  }
  const auto configured = co_await projectsOfConfigurations(std::move(rows.configurations));
  rows.projects.insert(rows.projects.end(), configured.begin(), configured.end());
  for (Tsid id : rows.projectCoordinates) {
    auto coordinate = co_await getArtifactCoordinateById(id);
    if (coordinate && coordinate->moduleArtifactType == kProjectType) rows.projects.push_back(coordinate->artifactId);
  }
  co_await requireProjectsEdit(std::move(rows.projects));
}

Future<void> MatchAnalysisServicePrivate::requireMarkingsEdit(std::vector<Tsid> markingIds) {
  auto self = shared_from_this();
  std::vector<Tsid> configurations;
  for (Tsid id : markingIds) {
    if (auto marking = co_await repository().getMarkingById(id)) configurations.push_back(marking->maTeamConfigurationId);
  }
  co_await requireTeamConfigurationsEdit(std::move(configurations));
}

Future<void> MatchAnalysisServicePrivate::requirePresentationsEdit(std::vector<Tsid> presentationIds,
                                                                   std::vector<Tsid> presentationCutIds) {
  auto self = shared_from_this();
  for (Tsid id : presentationCutIds) {
    if (auto entry = co_await repository().getPresentationVideoCutById(id)) presentationIds.push_back(entry->presentationId);
  }
  auto projects = co_await ownersOfRows(
      std::move(presentationIds), [this](Tsid id) { return repository().getPresentationById(id); },
      [](const auto& presentation) { return presentation.maProjectId; });
  co_await requireProjectsEdit(std::move(projects));
}

namespace {
// Owners may delete their projects; others need an edit permission on the coordinate.
Future<bool> ownerOrPermitted(MatchAnalysisServicePrivate* s, Tsid coordinateId, Tsid projectId) {
  if (s->dependencies().mayDelete) co_return co_await s->dependencies().mayDelete(coordinateId);
  std::vector<Tsid> ids{projectId};
  auto projects = co_await s->repository().getMAProjectsMetadata(ids);
  Tsid user = s->getCurrentUserId();
  co_return !projects.empty() && projects.front().ownerId == user;
}
}  // namespace

Future<void> MatchAnalysisServicePrivate::deleteProjectAction(Tsid projectCoordinateId, std::optional<std::string> name,
                                                              core::ViewContext* context) {
  auto self = shared_from_this();
  auto t = texts();
  if (deps_.confirm) {
    bool confirmed = co_await deps_.confirm(context, t->deleteProject(), t->deleteProjectConfirmation(name.value_or("---")));
    if (!confirmed) co_return;
  }
  auto coordinate = co_await getArtifactCoordinateById(projectCoordinateId);
  if (!coordinate) co_return;
  bool allowed = co_await ownerOrPermitted(this, projectCoordinateId, coordinate->artifactId);
  if (!allowed) throw core::ActionException(t->deleteNotAllowed());
  std::optional<std::string> refusal;
  try {
    co_await deleteProject(projectCoordinateId);
  } catch (const PresentationSaveInUseException& e) {
    refusal = e.message;
  } catch (const persistence::ArtifactHasReferencesException&) {
    refusal = t->projectUsedElsewhere();
  }
  if (refusal) throw core::ActionException(*refusal);
}

}  // namespace veltra::match_analysis
