#include "veltra/exercises_editor/exercises_editor_service.h"

#include "repository/ex_editor_repository.h"
#include "veltra/core/shared/models/icon_data.h"
#include "veltra/exercises_editor/exercises_editor_registration.h"
#include "veltra/persistence/id_generator/id_generator.h"

namespace veltra::exercises_editor {

namespace {

using ServicePtr = std::shared_ptr<ExEditorServicePrivate>;
using db::ArtifactCoordinateDto;
using db::ArtifactCoordinateIdentity;
using persistence::ArtifactPermissionType;

constexpr std::uint32_t kModuleIcon = 0xF564;

core::ArtifactMetadata metadataOf(Tsid coordinateId, const db::ArtifactMetadataProperties& p) {
  return core::ArtifactMetadata(coordinateId, p.name, kModuleName,
                                core::IconData{kModuleIcon, core::kOutlinedSymbolsFont, std::nullopt}, p.ownerId);
}

const char* verb(ArtifactPermissionType type) {
  return type == ArtifactPermissionType::view ? "view" : type == ArtifactPermissionType::edit ? "change" : "share";
}

Future<void> requireOnCoordinate(ServicePtr self, Tsid coordinateId, std::optional<Tsid> ownerId,
                                 ArtifactPermissionType type, std::string what) {
  const auto& check = self->dependencies().permissions;
  if (!check) throw ExerciseAccessDeniedException("No access check for " + what);
  PermissionSet granted = co_await check(coordinateId, ownerId);
  if (!granted.count(type))
    throw ExerciseAccessDeniedException(std::string("You may not ") + verb(type) + " " + what + ".");
}

Future<void> requireOnProjectSteps(ServicePtr self, Tsid projectId, std::optional<Tsid> ownerId,
                                   ArtifactPermissionType type) {
  auto coordinate = co_await self->getProjectCoordinate(projectId);
  // A project not stored yet is the user's own new one.
  if (!coordinate) co_return;
  co_await requireOnCoordinate(self, coordinate->id, ownerId, type, "this project");
}

Future<void> requireOnContainer(ServicePtr self, Tsid containerId, std::optional<Tsid> ownerId,
                                ArtifactPermissionType type) {
  auto coordinate = co_await self->getExerciseCoordinateIdByArtifactId(containerId);
  if (!coordinate) co_return;
  co_await requireOnCoordinate(self, coordinate->id, ownerId, type, "this exercise");
}

// Edit rights on a stored container and on the project it belongs to, as a whole exercise save needs.
Future<void> requireEditOnStoredContainer(ServicePtr self, db::ExerciseContainer container) {
  auto coordinate = co_await self->getExerciseCoordinateIdByArtifactId(container.id);
  if (!coordinate) throw ExerciseAccessDeniedException("This exercise has no artifact coordinate.");
  co_await requireOnCoordinate(self, coordinate->id, container.ownerId, ArtifactPermissionType::edit, "this exercise");
  auto refs = self->dependencies().references;
  auto links = co_await refs->getReferencesByArtifactCoordinateId(coordinate->id);
  for (const auto& link : links) {
    if (link.sourceArtifactCoordinateId != coordinate->id) continue;
    auto target = co_await refs->getArtifactCoordinateById(link.destinationArtifactCoordinateId);
    if (!target || target->module != kModuleName || target->moduleArtifactType != kProjectType) continue;
    auto project = co_await self->repository()->getProject(target->artifactId);
    co_await requireOnCoordinate(self, target->id, project ? std::optional<Tsid>(project->ownerId) : std::nullopt,
                                 ArtifactPermissionType::edit, "this project");
  }
}

Future<bool> deleteObjectSteps(ServicePtr self, Tsid objectId) {
  auto container = co_await self->repository()->containerOfObject(objectId);
  if (!container) co_return false;
  co_await requireEditOnStoredContainer(self, *container);
  co_return co_await self->repository()->deleteObject(objectId);
}

Future<bool> deleteFrameSteps(ServicePtr self, Tsid frameId) {
  auto container = co_await self->repository()->containerOfFrame(frameId);
  if (!container) co_return false;
  co_await requireEditOnStoredContainer(self, *container);
  co_return co_await self->repository()->deleteFrame(frameId);
}

Future<bool> deleteEntitySteps(ServicePtr self, Entity entity, Tsid frameId) {
  auto container = co_await self->repository()->containerOfFrame(frameId);
  if (!container) co_return false;
  co_await requireEditOnStoredContainer(self, *container);
  co_return co_await self->repository()->deleteEntity(std::move(entity), frameId);
}

Future<bool> updateObjectSteps(ServicePtr self, FieldObject object, Tsid containerId) {
  auto container = co_await self->repository()->getContainer(containerId);
  // An object goes only into a stored container, which carries the rights.
  if (!container) throw ExercisesEditorError("No exercise " + containerId.toDecimal() + " to put the object in");
  co_await requireEditOnStoredContainer(self, *container);
  co_return co_await self->repository()->updateObject(std::move(object), containerId);
}

Future<core::ArtifactMetadataById> metadataSteps(ServicePtr self, std::vector<ArtifactCoordinateDto> coordinates) {
  core::ArtifactMetadataById out;
  std::vector<ArtifactCoordinateDto> containers, projects;
  for (const auto& c : coordinates) {
    if (c.moduleArtifactType == kContainerType) containers.push_back(c);
    else if (c.moduleArtifactType == kProjectType) projects.push_back(c);
  }
  auto repo = self->repository();
  auto fill = [&](const std::vector<ArtifactCoordinateDto>& list,
                  const std::vector<db::ArtifactMetadataProperties>& answer) {
    for (const auto& c : list)
      for (const auto& p : answer)
        if (p.id == c.artifactId) {
          out.emplace(c.id, metadataOf(c.id, p));
          break;
        }
  };
  if (!containers.empty()) {
    std::vector<Tsid> ids;
    for (const auto& c : containers) ids.push_back(c.artifactId);
    auto answer = co_await repo->getExerciseContainersMetadata(ids);
    fill(containers, answer);
  }
  if (!projects.empty()) {
    std::vector<Tsid> ids;
    for (const auto& c : projects) ids.push_back(c.artifactId);
    auto answer = co_await repo->getProjectsMetadata(ids);
    fill(projects, answer);
  }
  co_return out;
}

Future<std::optional<ExEditor>> readExEditorSteps(ServicePtr self, Tsid projectId, bool activeOnly) {
  auto editor = co_await self->repository()->readExEditor(projectId, activeOnly);
  if (!editor) co_return std::nullopt;
  co_await self->requireOnProject(projectId, editor->ownerId, ArtifactPermissionType::view);
  co_return editor;
}

Future<std::optional<ExEditor>> readByCoordinateSteps(ServicePtr self, Tsid coordinateId) {
  auto coordinate = co_await self->dependencies().references->getArtifactCoordinateById(coordinateId);
  if (!coordinate || coordinate->moduleArtifactType != kProjectType || coordinate->module != kModuleName)
    co_return std::nullopt;
  co_return co_await readExEditorSteps(self, coordinate->artifactId, true);
}

Future<std::optional<Exercise>> readExerciseSteps(ServicePtr self, Tsid containerId) {
  // Active rows only: a document that refers to a deleted exercise shows its placeholder, not what was removed.
  auto exercise = co_await self->repository()->readExercise(false, containerId, true);
  if (!exercise) co_return std::nullopt;
  co_await requireOnContainer(self, containerId, exercise->ownerId, ArtifactPermissionType::view);
  co_return exercise;
}

Future<std::vector<Exercise>> readByIdsSteps(ServicePtr self, std::vector<Tsid> ids, Tsid playFieldId, bool activeOnly) {
  auto read = co_await self->repository()->readByIds(ids, activeOnly, playFieldId);
  std::vector<Exercise> out;
  for (auto& [id, e] : read) {
    co_await requireOnContainer(self, id, e.ownerId, ArtifactPermissionType::view);
    out.push_back(std::move(e));
  }
  co_return out;
}

Future<std::vector<Exercise>> readByProjectCoordinateSteps(ServicePtr self, Tsid coordinateId) {
  auto projectId = co_await self->getProjectIdByProjectCoordinateId(coordinateId);
  auto repo = self->repository();
  if (!projectId) {
    repo->logger().severe("No project found for coordinate " + coordinateId.toDecimal());
    co_return std::vector<Exercise>{};
  }
  auto project = co_await repo->getProject(*projectId);
  if (!project || project->status == std::optional<std::string>("DELETED")) co_return std::vector<Exercise>{};
  co_await requireOnCoordinate(self, coordinateId, project->ownerId, ArtifactPermissionType::view, "this project");
  auto ids = co_await self->getExercisesIdsByProjectCoordinateId(coordinateId);
  auto field = co_await repo->getPlayfieldByProjectId(*projectId);
  if (!field) {
    repo->logger().severe("No playfield found for project " + projectId->toDecimal());
    co_return std::vector<Exercise>{};
  }
  auto read = co_await repo->readByIds(ids, true, field->id);
  std::vector<Exercise> out;
  for (auto& [id, e] : read) out.push_back(std::move(e));
  co_return out;
}

Future<bool> saveEditorSteps(ServicePtr self, ExEditor editor) {
  validateForStorage(editor);
  // A new project is not stored yet: finding none is the usual case here.
  auto stored = co_await self->repository()->getProject(editor.id, true);
  co_await self->requireOnProject(editor.id, stored ? std::optional<Tsid>(stored->ownerId) : std::nullopt,
                                  ArtifactPermissionType::edit);
  co_return co_await self->repository()->createOrUpdateExEditor(editor);
}

Future<void> requireEditOnExercise(ServicePtr self, const Exercise& exercise) {
  auto project = co_await self->repository()->getProject(exercise.exEditorId);
  co_await self->requireOnProject(exercise.exEditorId,
                                  project ? std::optional<Tsid>(project->ownerId) : std::nullopt,
                                  ArtifactPermissionType::edit);
  co_await requireOnContainer(self, exercise.id, exercise.ownerId, ArtifactPermissionType::edit);
}

Future<bool> saveExerciseSteps(ServicePtr self, Exercise exercise, bool containerOnly) {
  validateForStorage(exercise);
  co_await requireEditOnExercise(self, exercise);
  if (containerOnly) co_return co_await self->repository()->createOrUpdateExerciseContainer(exercise);
  co_return co_await self->repository()->createOrUpdateExercise(exercise, false);
}

Future<bool> deleteExerciseSteps(ServicePtr self, Exercise exercise) {
  co_await requireEditOnExercise(self, exercise);
  co_return co_await self->repository()->deleteExercise(exercise.id);
}

Future<bool> deleteShapeSteps(ServicePtr self, Shape shape, Tsid projectId) {
  auto project = co_await self->repository()->getProject(projectId);
  co_await self->requireOnProject(projectId, project ? std::optional<Tsid>(project->ownerId) : std::nullopt,
                                  ArtifactPermissionType::edit);
  co_return co_await self->repository()->deleteShape(shape);
}

Future<std::optional<Tsid>> deleteProjectSteps(ServicePtr self, Tsid coordinateId) {
  auto coordinate = co_await self->dependencies().references->getArtifactCoordinateById(coordinateId);
  if (!coordinate || coordinate->moduleArtifactType != kProjectType) co_return std::nullopt;
  auto project = co_await self->repository()->getProject(coordinate->artifactId);
  if (!project) co_return std::nullopt;
  co_await requireOnCoordinate(self, coordinateId, project->ownerId, ArtifactPermissionType::edit, "this project");
  const bool deleted = co_await self->repository()->deleteProject(coordinate->artifactId);
  if (!deleted) co_return std::nullopt;
  co_return coordinate->artifactId;
}

Future<Exercise> cloneSteps(ServicePtr self, Tsid projectId, Exercise source, std::string name, Tsid newExerciseId,
                            Tsid playFieldId) {
  co_await requireOnContainer(self, source.id, source.ownerId, ArtifactPermissionType::view);
  std::map<Tsid, Tsid> mapped;
  Exercise out;
  for (const auto& p : source.players) {
    Tsid fresh = co_await self->newId();
    out.players.push_back(p.clone(newExerciseId, fresh));
    mapped[p.id] = fresh;
  }
  for (const auto& b : source.balls) {
    std::optional<Tsid> holder;
    if (b.playerHolding)
      if (auto it = mapped.find(*b.playerHolding); it != mapped.end()) holder = it->second;
    Tsid fresh = co_await self->newId();
    out.balls.push_back(b.clone(newExerciseId, fresh, holder));
    mapped[b.id] = fresh;
  }
  for (auto& p : out.players)
    if (p.ballId)
      if (auto it = mapped.find(*p.ballId); it != mapped.end()) p.ballId = it->second;
  for (const auto& g : source.goals) {
    Tsid fresh = co_await self->newId();
    out.goals.push_back(g.clone(newExerciseId, fresh));
  }
  for (const auto& c : source.cones) {
    Tsid fresh = co_await self->newId();
    out.cones.push_back(c.clone(newExerciseId, fresh));
    mapped[c.id] = fresh;
  }
  for (const auto& [id, t] : source.textList) {
    Tsid fresh = co_await self->newId();
    out.textList.set(fresh, t.clone(fresh));
  }
  for (const auto& [id, l] : source.verticalLines) {
    Tsid fresh = co_await self->newId();
    out.verticalLines.set(fresh, l.clone(fresh));
  }
  for (const auto& [id, l] : source.horizontalLines) {
    Tsid fresh = co_await self->newId();
    out.horizontalLines.set(fresh, l.clone(fresh));
  }
  auto mappedId = [&](Tsid id) {
    auto it = mapped.find(id);
    if (it == mapped.end())
      throw ExercisesEditorError("A frame refers to object " + id.toDecimal() + " that the exercise does not hold");
    return it->second;
  };
  for (const auto& [number, frame] : source.mapping) {
    Frame copy;
    copy.id = co_await self->newId();
    for (const auto& e : frame.entities) copy.entities.push_back(e.clone(mappedId(e.id)));
    for (const auto& [holder, ball] : frame.relations.pairs()) copy.relations.add(mappedId(holder), mappedId(ball));
    out.mapping[number] = std::move(copy);
  }
  if (!out.mapping.empty() && source.animationId) out.animationId = co_await self->newId();
  Tsid shapeId = co_await self->newId();
  out.shape = source.shape.clone(shapeId);
  out.id = newExerciseId;
  out.name = std::move(name);
  out.numFrames = source.numFrames;
  out.currentFrame = 1;
  out.editionMode = false;
  out.isStatic = source.isStatic;
  out.passes = source.passes;
  out.shots = source.shots;
  out.movementWithBall = source.movementWithBall;
  out.movementWithoutBall = source.movementWithoutBall;
  out.ownerId = source.ownerId;
  out.exEditorId = projectId;
  out.playfieldId = playFieldId;
  co_return out;
}

Future<std::vector<std::pair<std::uint32_t, int>>> conesByColorSteps(ServicePtr self, std::vector<Tsid> ids) {
  std::vector<std::pair<std::uint32_t, int>> out;
  for (Tsid id : ids) {
    auto cones = co_await self->repository()->getConesByExerciseId(id);
    if (!cones) continue;
    Exercise holder;
    holder.cones = *cones;
    for (const auto& [colour, n] : getConeInfo(holder)) {
      auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == colour; });
      if (it == out.end()) out.emplace_back(colour, n);
      else it->second += n;
    }
  }
  co_return out;
}

Future<std::vector<std::pair<std::uint32_t, int>>> conesSteps(ServicePtr self, Tsid containerId) {
  auto exercise = co_await self->repository()->readExercise(false, containerId, true);
  if (!exercise) co_return std::vector<std::pair<std::uint32_t, int>>{};
  co_return getConeInfo(*exercise);
}

Future<std::vector<Tsid>> idsByCoordinateSteps(ServicePtr self, Tsid coordinateId) {
  auto coordinate = co_await self->dependencies().references->getArtifactCoordinateById(coordinateId);
  if (!coordinate) co_return std::vector<Tsid>{};
  co_return co_await self->repository()->getExercisesIdsByProjectId(coordinate->artifactId);
}

Future<std::vector<core::ArtifactsCategory>> categoriesSteps(ServicePtr self) {
  auto names = co_await self->repository()->projectsNamesThatHaveExercises();
  std::vector<ArtifactCoordinateIdentity> identities;
  for (const auto& [id, name] : names) identities.push_back(ArtifactCoordinateIdentity{id, kProjectType, kModuleName});
  std::vector<core::ArtifactsCategory> out;
  if (identities.empty()) co_return out;
  auto coordinates = co_await self->dependencies().references->getArtifactCoordinates(identities);
  for (const auto& c : coordinates)
    for (const auto& [id, name] : names)
      if (id == c.artifactId) out.push_back(core::ArtifactsCategory{name, c.id});
  co_return out;
}

Future<core::ArtifactMetadataById> availableSteps(ServicePtr self) {
  auto coordinates =
      co_await self->dependencies().references->getArtifactCoordinatesByModuleAndType(kProjectType, kModuleName);
  if (coordinates.empty()) co_return core::ArtifactMetadataById{};
  co_return co_await metadataSteps(self, coordinates);
}

}  // namespace

std::vector<std::pair<std::uint32_t, int>> getConeInfo(const Exercise& exercise) {
  std::vector<std::pair<std::uint32_t, int>> out;
  for (const auto& c : exercise.cones) {
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == c.colorHex; });
    if (it == out.end()) out.emplace_back(c.colorHex, 1);
    else ++it->second;
  }
  return out;
}

ExEditorServicePrivate::ExEditorServicePrivate(Dependencies dependencies) : deps_(std::move(dependencies)) {}

std::string ExEditorServicePrivate::getModuleShortName(const core::Locale& locale) const {
  return lookupExercisesEditorLocalizations(core::Locale(deps_.isPortuguese && deps_.isPortuguese(locale) ? "pt" : "en"))
      ->exerciseEditor();
}

Future<std::optional<core::ArtifactMetadata>> ExEditorServicePrivate::getArtifactMetadataByCoordinate(
    ArtifactCoordinateDto c) {
  std::vector<ArtifactCoordinateDto> one;
  one.push_back(c);
  return metadataSteps(shared_from_this(), one).then([id = c.id](core::ArtifactMetadataById all) {
    auto it = all.find(id);
    return it == all.end() ? std::optional<core::ArtifactMetadata>() : std::optional(it->second);
  });
}

Future<core::ArtifactMetadataById> ExEditorServicePrivate::getArtifactMetadataByCoordinates(
    std::vector<ArtifactCoordinateDto> coordinates) {
  if (coordinates.empty()) return Future<core::ArtifactMetadataById>::value({});
  return metadataSteps(shared_from_this(), std::move(coordinates));
}

Future<core::ArtifactMetadataById> ExEditorServicePrivate::getArtifactMetadataByCoordinatesIds(
    std::vector<Tsid> coordinateIds) {
  if (coordinateIds.empty()) return Future<core::ArtifactMetadataById>::value({});
  auto self = shared_from_this();
  return deps_.references->getArtifactsCoordinatesByIds(std::move(coordinateIds))
      .then([self](std::vector<ArtifactCoordinateDto> coordinates) {
        return self->getArtifactMetadataByCoordinates(std::move(coordinates));
      });
}

Future<std::optional<std::string>> ExEditorServicePrivate::getArtifactSubtypeByArtifactCoordinateId(Tsid id) {
  return deps_.references->getArtifactCoordinateById(id).then([](std::optional<ArtifactCoordinateDto> c) {
    if (c && c->moduleArtifactType == kContainerType) return std::optional<std::string>("container");
    return std::optional<std::string>();
  });
}

Future<core::ArtifactMetadataById> ExEditorServicePrivate::getAvailableArtifactsForExternalModules() {
  return availableSteps(shared_from_this());
}

Future<std::optional<ExEditor>> ExEditorServicePrivate::readExEditor(Tsid projectId, bool activeOnly) {
  return readExEditorSteps(shared_from_this(), projectId, activeOnly);
}
Future<std::optional<ExEditor>> ExEditorServicePrivate::readExEditorByCoordinateId(Tsid coordinateId) {
  return readByCoordinateSteps(shared_from_this(), coordinateId);
}
Future<std::optional<Exercise>> ExEditorServicePrivate::readExercise(Tsid containerId) {
  return readExerciseSteps(shared_from_this(), containerId);
}
Future<std::vector<Exercise>> ExEditorServicePrivate::readExercisesByIds(std::vector<Tsid> ids, Tsid playFieldId,
                                                                         bool activeOnly) {
  return readByIdsSteps(shared_from_this(), std::move(ids), playFieldId, activeOnly);
}
Future<std::vector<Exercise>> ExEditorServicePrivate::readExercisesByProjectCoordinateId(Tsid coordinateId) {
  return readByProjectCoordinateSteps(shared_from_this(), coordinateId);
}
Future<bool> ExEditorServicePrivate::createOrUpdateExerciseEditor(ExEditor editor) {
  return saveEditorSteps(shared_from_this(), std::move(editor));
}
Future<bool> ExEditorServicePrivate::createOrUpdateExercise(Exercise exercise) {
  return saveExerciseSteps(shared_from_this(), std::move(exercise), false);
}
Future<bool> ExEditorServicePrivate::createOrUpdateExerciseContainer(Exercise exercise) {
  return saveExerciseSteps(shared_from_this(), std::move(exercise), true);
}
Future<bool> ExEditorServicePrivate::deleteExercise(Exercise exercise) {
  return deleteExerciseSteps(shared_from_this(), std::move(exercise));
}
Future<bool> ExEditorServicePrivate::deleteShape(Shape shape, Tsid projectId) {
  return deleteShapeSteps(shared_from_this(), std::move(shape), projectId);
}
Future<bool> ExEditorServicePrivate::deleteObject(Tsid objectId) {
  return deleteObjectSteps(shared_from_this(), objectId);
}
Future<bool> ExEditorServicePrivate::deleteFrame(Tsid frameId) { return deleteFrameSteps(shared_from_this(), frameId); }
Future<bool> ExEditorServicePrivate::deleteEntity(Entity entity, Tsid frameId) {
  return deleteEntitySteps(shared_from_this(), std::move(entity), frameId);
}
Future<bool> ExEditorServicePrivate::updateObject(FieldObject object, Tsid containerId) {
  return updateObjectSteps(shared_from_this(), std::move(object), containerId);
}
Future<std::optional<Tsid>> ExEditorServicePrivate::deleteProjectByCoordinateId(Tsid coordinateId) {
  return deleteProjectSteps(shared_from_this(), coordinateId);
}
Future<Exercise> ExEditorServicePrivate::cloneExercise(Tsid projectId, Exercise source, std::string name,
                                                       Tsid newExerciseId, Tsid playFieldId) {
  return cloneSteps(shared_from_this(), projectId, std::move(source), std::move(name), newExerciseId, playFieldId);
}
Future<std::vector<std::pair<std::uint32_t, int>>> ExEditorServicePrivate::getExercisesConesByColor(
    std::vector<Tsid> ids) {
  return conesByColorSteps(shared_from_this(), std::move(ids));
}
Future<std::vector<std::pair<std::uint32_t, int>>> ExEditorServicePrivate::getExerciseCones(Tsid containerId) {
  return conesSteps(shared_from_this(), containerId);
}
Future<std::optional<ArtifactCoordinateDto>> ExEditorServicePrivate::getExerciseCoordinateIdByArtifactId(Tsid id) {
  return deps_.references->getArtifactCoordinate(ArtifactCoordinateIdentity{id, kContainerType, kModuleName});
}
Future<std::optional<ArtifactCoordinateDto>> ExEditorServicePrivate::getProjectCoordinate(Tsid projectId) {
  return deps_.references->getArtifactCoordinate(ArtifactCoordinateIdentity{projectId, kProjectType, kModuleName});
}
Future<std::vector<Tsid>> ExEditorServicePrivate::getExercisesIdsByProjectCoordinateId(Tsid coordinateId) {
  return idsByCoordinateSteps(shared_from_this(), coordinateId);
}
Future<std::optional<Tsid>> ExEditorServicePrivate::getProjectIdByProjectCoordinateId(Tsid coordinateId) {
  return deps_.references->getArtifactCoordinateById(coordinateId).then([](std::optional<ArtifactCoordinateDto> c) {
    return c ? std::optional<Tsid>(c->artifactId) : std::nullopt;
  });
}
Future<std::vector<core::ArtifactsCategory>> ExEditorServicePrivate::getAllArtifactsCategoryByArtifactsIds() {
  return categoriesSteps(shared_from_this());
}
Future<std::vector<std::pair<Tsid, std::string>>> ExEditorServicePrivate::projectsNamesThatHaveExercises() {
  return deps_.repository->projectsNamesThatHaveExercises();
}
Future<Tsid> ExEditorServicePrivate::newId() {
  // Placed objects are rows every device of the club holds: their ids carry this device's node, so two devices
  // placing objects in the same millisecond never make the same id.
  if (!deps_.ids) throw ExercisesEditorError("No identifier source");
  return deps_.ids->getTsid(std::nullopt, false);
}
Future<void> ExEditorServicePrivate::requireOnProject(Tsid projectId, std::optional<Tsid> ownerId,
                                                     ArtifactPermissionType type) {
  return requireOnProjectSteps(shared_from_this(), projectId, ownerId, type);
}

}  // namespace veltra::exercises_editor
