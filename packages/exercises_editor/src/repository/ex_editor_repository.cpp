#include "repository/ex_editor_repository.h"

#include "converters/converters.h"
#include "veltra/persistence/models/exercises/default_field.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::exercises_editor {

namespace {

using Db = std::shared_ptr<db::DatabaseHandle>;
using Self = std::shared_ptr<ExEditorRepository>;
using db::ArtifactCoordinateDto;
using db::ArtifactCoordinateIdentity;
using db::ExercisesEditorDao;

std::shared_ptr<ExercisesEditorDao> dao(const Db& handle) { return handle->accessObject<ExercisesEditorDao>(); }

ArtifactCoordinateIdentity identityOf(Tsid artifactId, const char* type) {
  return ArtifactCoordinateIdentity{artifactId, type, kModuleName};
}

void check(bool ok, const std::string& message, ExEditorRepository& self) {
  if (ok) return;
  self.logger().severe(message);
  throw ExercisesEditorError(message);
}

void hook(ExEditorRepository& self, const char* table) {
  if (self.beforeWrite) self.beforeWrite(table);
}

// ---- reads ---------------------------------------------------------------------------------------------------

Future<std::optional<db::PlayField>> playfieldByProject(Self self, Tsid projectId, bool log) {
  std::function<Future<std::optional<db::PlayField>>(Db)> read = [projectId](Db h) {
    return dao(h)->getPlayFieldByProjectId(projectId);
  };
  auto field = co_await self->select<std::optional<db::PlayField>>(read);
  if (!field && log) self->logger().severe("No playfield found");
  co_return field;
}

Future<std::optional<db::PlayField>> playfieldFromContainer(Self self, Tsid containerId) {
  auto refs = self->references();
  auto coordinate = co_await refs->getArtifactCoordinate(identityOf(containerId, kContainerType));
  if (!coordinate) {
    self->logger().severe("Coordinate not found for container " + containerId.toDecimal());
    co_return std::nullopt;
  }
  auto all = co_await refs->getReferencesByArtifactCoordinateId(coordinate->id);
  std::vector<artifacts_references::ArtifactReferenceDto> asSource;
  for (const auto& r : all)
    if (r.sourceArtifactCoordinateId == coordinate->id) asSource.push_back(r);
  if (asSource.size() != 1) {
    self->logger().severe("Invalid number of references for container " + containerId.toDecimal());
    co_return std::nullopt;
  }
  auto project = co_await refs->getArtifactCoordinateById(asSource[0].destinationArtifactCoordinateId);
  if (!project) {
    self->logger().severe("Project not found for container " + containerId.toDecimal());
    co_return std::nullopt;
  }
  co_return co_await playfieldByProject(self, project->artifactId, true);
}

struct StoredExercise {
  std::optional<db::ExerciseContainer> container;
  std::vector<db::ContainerObject> objects;
  std::optional<db::Animation> animation;
  std::optional<std::vector<db::Frame>> frames;
  std::optional<std::vector<db::FrameObject>> frameObjects;
};

Future<StoredExercise> readStored(Db h, Tsid id, bool activeOnly, bool withFrames) {
  auto d = dao(h);
  StoredExercise out;
  out.container = co_await d->getContainerById(id, activeOnly);
  if (!out.container) co_return out;
  out.objects = co_await d->getContainerObjectsByContainerId(id);
  out.animation = co_await d->getAnimationByExerciseId(id);
  if (withFrames && out.animation) {
    auto frames = co_await d->getFrameByAnimationId(out.animation->id);
    std::vector<Tsid> frameIds;
    for (const auto& f : frames) frameIds.push_back(f.id);
    out.frameObjects = co_await d->getFrameObjectsByFrameIds(frameIds);
    // Stored order is not promised; the walk over the frames needs them by number.
    std::sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    out.frames = std::move(frames);
  }
  co_return out;
}

Future<std::optional<Exercise>> readExerciseSteps(Self self, bool forProject, Tsid id, bool activeOnly,
                                                  std::optional<Tsid> playFieldId, std::optional<bool> isStatic) {
  const bool withFrames = !isStatic.value_or(false);
  std::function<Future<StoredExercise>(Db)> read = [id, activeOnly, withFrames](Db h) {
    return readStored(h, id, activeOnly, withFrames);
  };
  StoredExercise stored;
  std::optional<std::string> damage;
  try {
    stored = co_await self->select<StoredExercise>(read);
  } catch (const std::exception& e) {
    damage = e.what();
  }
  if (damage) {
    self->logger().severe("Exercise " + id.toDecimal() + " cannot be read", *damage);
    throw ExercisesEditorError("The stored exercise " + id.toDecimal() + " is damaged: " + *damage);
  }
  if (!stored.container) co_return std::nullopt;
  std::optional<db::PlayField> field;
  if (playFieldId) {
    std::function<Future<std::optional<db::PlayField>>(Db)> byId = [pid = *playFieldId](Db h) {
      return dao(h)->getPlayFieldById(pid);
    };
    field = co_await self->select<std::optional<db::PlayField>>(byId);
  } else {
    field = co_await playfieldFromContainer(self, id);
  }
  if (!field) {
    self->logger().severe("Playfield not found for container " + id.toDecimal());
    co_return std::nullopt;
  }
  co_return exerciseFromContainer(stored.animation, *stored.container, stored.objects, field->projectId, forProject,
                                  stored.frameObjects, stored.frames, field->id);
}

Future<std::optional<ProjectMembership>> membershipSteps(Self self, Tsid projectId) {
  auto refs = self->references();
  auto coordinate = co_await refs->getArtifactCoordinate(identityOf(projectId, kProjectType));
  if (!coordinate) {
    self->logger().severe("Project coordinate not found for project " + projectId.toDecimal());
    co_return std::nullopt;
  }
  auto all = co_await refs->getReferencesByArtifactCoordinateId(coordinate->id);
  ProjectMembership m;
  for (const auto& r : all)
    if (r.destinationArtifactCoordinateId == coordinate->id) m.referencesIds.push_back(r.id);
  std::function<Future<db::ProjectContainers>(Db)> read = [ids = m.referencesIds](Db h) {
    return dao(h)->getContainersByArtifactReferenceIds(ids);
  };
  auto containers = co_await self->select<db::ProjectContainers>(read);
  m.externalExerciseId = containers.rootId;
  m.exercisesIds = std::move(containers.namedIds);
  m.exercises = std::move(containers.shapes);
  co_return m;
}

Future<std::vector<db::ContainerObject>> objectsOf(Self self, Tsid containerId) {
  std::function<Future<std::vector<db::ContainerObject>>(Db)> read = [containerId](Db h) {
    return dao(h)->getContainerObjectsByContainerId(containerId);
  };
  return self->select<std::vector<db::ContainerObject>>(read);
}

Future<std::optional<ExEditor>> readExEditorSteps(Self self, Tsid projectId, bool activeOnly) {
  std::function<Future<std::optional<db::Project>>(Db)> readProject = [projectId](Db h) {
    return dao(h)->getProject(projectId);
  };
  auto project = co_await self->select<std::optional<db::Project>>(readProject);
  if (!project) co_return std::nullopt;
  // A project marked deleted stays deleted for active reads even where containers of it are still active (a delete
  // that stops at a failed step may still mark the project): reading them would bring it back.
  if (activeOnly && project->status && *project->status == "DELETED") co_return std::nullopt;
  auto field = co_await playfieldByProject(self, projectId, false);
  if (!field) co_return std::nullopt;
  auto membership = co_await membershipSteps(self, projectId);
  if (!membership) {
    self->logger().severe("Coordinate not found for project " + projectId.toDecimal());
    co_return std::nullopt;
  }
  std::optional<Exercise> root;
  if (membership->externalExerciseId)
    root = co_await readExerciseSteps(self, true, *membership->externalExerciseId, activeOnly, field->id, true);
  if (!root) {
    self->logger().severe("External exercise not found for project " + projectId.toDecimal());
    co_return std::nullopt;
  }
  std::erase(membership->exercisesIds, root->id);
  ProjectParts parts;
  for (const auto& shapeRow : membership->exercises) {
    auto objects = co_await objectsOf(self, shapeRow.id);
    ObjectsLists lists = getObjectsLists(objects, shapeRow, false);
    parts.shapes.push_back(shapeFromRepresentation(shapeRow.representation, shapeRow.id));
    parts.players.insert(parts.players.end(), lists.players.begin(), lists.players.end());
    parts.balls.insert(parts.balls.end(), lists.balls.begin(), lists.balls.end());
    parts.goals.insert(parts.goals.end(), lists.goals.begin(), lists.goals.end());
    parts.cones.insert(parts.cones.end(), lists.cones.begin(), lists.cones.end());
    for (const auto& [id, t] : lists.texts) parts.texts.set(id, t);
  }
  std::function<Future<std::optional<db::ExerciseContainer>>(Db)> readRoot = [rid = root->id](Db h) {
    return dao(h)->getContainerById(rid, false);
  };
  auto rootRow = co_await self->select<std::optional<db::ExerciseContainer>>(readRoot);
  if (rootRow) {
    if (rootRow->representation.playerColor) parts.playerColorHex = rootRow->representation.playerColor->toArgb();
    if (rootRow->representation.coneColor) parts.coneColorHex = rootRow->representation.coneColor->toArgb();
  }
  parts.exerciseIds = membership->exercisesIds;
  parts.rootExercise = *root;
  parts.playField = *field;
  parts.project = *project;
  parts.rootContainerId = root->id;
  co_return exEditorFromProject(std::move(parts));
}

Future<std::vector<std::pair<Tsid, Exercise>>> readByIdsSteps(Self self, std::vector<Tsid> ids, bool activeOnly,
                                                              Tsid playFieldId) {
  std::vector<std::pair<Tsid, Exercise>> out;
  for (Tsid id : ids) {
    auto e = co_await readExerciseSteps(self, false, id, activeOnly, playFieldId, std::nullopt);
    if (!e) {
      std::function<Future<std::optional<db::ExerciseContainer>>(Db)> read = [id, activeOnly](Db h) {
        return dao(h)->getContainerById(id, activeOnly);
      };
      if (co_await self->select<std::optional<db::ExerciseContainer>>(read))
        throw ExercisesEditorError("Exercise " + id.toDecimal() + " cannot be read");
      continue;
    }
    out.emplace_back(id, std::move(*e));
  }
  co_return out;
}

Future<std::vector<std::pair<Tsid, Exercise>>> readAllSteps(Self self) {
  std::function<Future<std::vector<db::ExerciseContainer>>(Db)> read = [](Db h) {
    return dao(h)->getAllNamedContainers();
  };
  auto containers = co_await self->select<std::vector<db::ExerciseContainer>>(read);
  std::vector<std::pair<Tsid, Exercise>> out;
  for (const auto& c : containers) {
    auto e = co_await readExerciseSteps(self, false, c.id, true, std::nullopt, std::nullopt);
    if (!e) throw ExercisesEditorError("Exercise " + c.id.toDecimal() + " cannot be read");
    out.emplace_back(c.id, std::move(*e));
  }
  co_return out;
}

Future<std::vector<Tsid>> exerciseIdsSteps(Self self, Tsid projectId, std::optional<db::Project> input) {
  std::optional<db::Project> project = input;
  if (!project) project = co_await self->getProject(projectId);
  if (!project) co_return std::vector<Tsid>{};
  if (!co_await playfieldByProject(self, project->id, true)) co_return std::vector<Tsid>{};
  auto membership = co_await membershipSteps(self, project->id);
  if (!membership) co_return std::vector<Tsid>{};
  if (membership->externalExerciseId) {
    std::function<Future<std::optional<db::ExerciseContainer>>(Db)> read = [rid = *membership->externalExerciseId](
                                                                                Db h) {
      return dao(h)->getContainerById(rid, true);
    };
    if (co_await self->select<std::optional<db::ExerciseContainer>>(read))
      std::erase(membership->exercisesIds, *membership->externalExerciseId);
  }
  co_return membership->exercisesIds;
}

Future<std::vector<std::pair<Tsid, std::string>>> namesSteps(Self self) {
  std::function<Future<std::vector<db::Project>>(Db)> read = [](Db h) { return dao(h)->getAllProjects(); };
  auto projects = co_await self->select<std::vector<db::Project>>(read);
  std::vector<std::pair<Tsid, std::string>> out;
  for (const auto& p : projects) {
    auto ids = co_await exerciseIdsSteps(self, p.id, p);
    if (!ids.empty()) out.emplace_back(p.id, p.name);
  }
  co_return out;
}

// ---- writes --------------------------------------------------------------------------------------------------

Future<bool> upsertObjects(Self self, Db h, std::vector<std::pair<FieldObject, std::optional<bool>>> objects,
                           FrameMap mapping, Tsid containerId) {
  auto d = dao(h);
  // Each kind of row goes in one write: a write per row costs a trip to the database's worker.
  std::vector<db::ContainerObject> rows;
  for (const auto& [object, vertical] : objects) {
    auto row = objectToContainerObject(object, containerId, vertical);
    if (!row) continue;
    hook(*self, "exercises_editor__container_objects");
    rows.push_back(std::move(*row));
  }
  if (!rows.empty()) co_await d->upsertContainerObjects(std::move(rows));
  std::vector<db::FrameObject> frameRows;
  for (const auto& [object, vertical] : objects) {
    for (auto& f : entityToFrameObject(mapping, idOf(object))) {
      hook(*self, "exercises_editor__frame_objects");
      frameRows.push_back(std::move(f));
    }
  }
  if (!frameRows.empty()) co_await d->upsertFrameObjects(std::move(frameRows));
  co_return true;
}

Future<bool> createFrames(Self self, Db h, Exercise exercise) {
  if (exercise.mapping.empty()) co_return true;
  check(exercise.animationId.has_value(), "An animated exercise needs its animation id", *self);
  auto d = dao(h);
  hook(*self, "exercises_editor__animations");
  co_await d->upsertAnimation(*exercise.animationId, exercise.id);
  std::vector<db::Frame> frames;
  for (const auto& [number, frame] : exercise.mapping) {
    hook(*self, "exercises_editor__frames");
    frames.push_back(db::Frame{frame.id, number, *exercise.animationId});
  }
  co_await d->upsertFrames(std::move(frames));
  co_return true;
}

Future<bool> createContainer(Self self, Db h, db::ExerciseContainer container, Tsid projectId) {
  auto refs = self->references();
  std::vector<ArtifactCoordinateDto> coordinates;
  coordinates.push_back(ArtifactCoordinateDto(container.id, kModuleName, kContainerType, "/"));
  container.status = "ACTIVE";
  std::function<Future<std::optional<db::ExerciseContainer>>(Db)> insertRow = [container](Db inner) {
    return dao(inner)->insertExercise(container);
  };
  hook(*self, "exercises_editor__exercise_containers");
  auto inserted =
      co_await self->insertWithArtifact<ArtifactCoordinateDto, std::optional<db::ExerciseContainer>>(coordinates,
                                                                                                     insertRow);
  check(inserted.has_value(), "Exercise Container not inserted", *self);
  auto own = co_await refs->getArtifactCoordinate(identityOf(container.id, kContainerType));
  check(own.has_value(), "Container artifact coordinate not found", *self);
  auto project = co_await refs->getArtifactCoordinate(identityOf(projectId, kProjectType));
  check(project.has_value(), "Project artifact coordinate not found", *self);
  auto reference = co_await refs->createReference(project->id, own->id);
  auto ids = self->ids();
  check(ids != nullptr, "No identifier source", *self);
  Tsid relationId = co_await ids->getTsid(std::nullopt, false);
  hook(*self, "exercises_editor__exercises_to_projects");
  co_await dao(h)->insertExercisesToProjectsRelation(container.id, relationId, reference.id);
  co_return true;
}

Future<bool> saveContainer(Self self, Db h, db::ExerciseContainer container, Tsid projectId) {
  auto existing = co_await dao(h)->getContainerById(container.id, true);
  if (existing) {
    hook(*self, "exercises_editor__exercise_containers");
    co_await dao(h)->updateExercise(container);
    co_return true;
  }
  co_return co_await createContainer(self, h, std::move(container), projectId);
}

std::vector<std::pair<FieldObject, std::optional<bool>>> objectsOfExercise(const Exercise& e) {
  std::vector<std::pair<FieldObject, std::optional<bool>>> out;
  for (const auto& b : e.balls) out.emplace_back(b, std::nullopt);
  for (const auto& c : e.cones) out.emplace_back(c, std::nullopt);
  for (const auto& p : e.players) out.emplace_back(p, std::nullopt);
  for (const auto& g : e.goals) out.emplace_back(g, std::nullopt);
  for (const auto& [id, t] : e.textList) out.emplace_back(t, std::nullopt);
  for (const auto& [id, l] : e.verticalLines) out.emplace_back(l, true);
  for (const auto& [id, l] : e.horizontalLines) out.emplace_back(l, false);
  return out;
}

Future<bool> saveExercise(Self self, Db h, Exercise exercise, bool isRoot,
                          std::optional<db::ExerciseContainer> rootRow) {
  db::ExerciseContainer container =
      rootRow ? *rootRow : exerciseToContainer(exercise, exercise.ownerId, isRoot);
  co_await saveContainer(self, h, container, exercise.exEditorId);
  co_await createFrames(self, h, exercise);
  co_await upsertObjects(self, h, objectsOfExercise(exercise), exercise.mapping, exercise.id);
  co_return true;
}

Future<bool> saveShape(Self self, Db h, Shape shape, Tsid projectId, Tsid ownerId, std::vector<FieldObject> objects) {
  co_await saveContainer(self, h, shapeToContainer(shape, ownerId), projectId);
  std::vector<std::pair<FieldObject, std::optional<bool>>> list;
  for (auto& o : objects) list.emplace_back(std::move(o), std::nullopt);
  co_await upsertObjects(self, h, std::move(list), FrameMap{}, shape.id);
  co_return true;
}

Future<bool> saveExEditor(Self self, Db h, ExEditor editor) {
  auto d = dao(h);
  const db::Project row = exEditorToProject(editor, editor.ownerId);
  if (!co_await d->getField()) {
    hook(*self, "exercises_editor__fields");
    co_await d->insertField(db::hardCodedField());
  }
  auto existing = co_await d->getProject(editor.id);
  if (existing) {
    hook(*self, "exercises_editor__projects");
    co_await d->updateProject(row);
  } else {
    std::vector<ArtifactCoordinateDto> coordinates;
    coordinates.push_back(ArtifactCoordinateDto(editor.id, kModuleName, kProjectType, "/"));
    db::Project active = row;
    active.status = "ACTIVE";
    std::function<Future<std::optional<db::Project>>(Db)> insertRow = [active](Db inner) {
      return dao(inner)->insertProject(active);
    };
    hook(*self, "exercises_editor__projects");
    auto inserted =
        co_await self->insertWithArtifact<ArtifactCoordinateDto, std::optional<db::Project>>(coordinates, insertRow);
    check(inserted.has_value(), "Project not inserted", *self);
  }
  hook(*self, "exercises_editor__play_fields");
  co_await d->upsertPlayfield(db::PlayField{editor.playfieldId, db::defaultFieldId(), editor.id});

  std::vector<FieldObject> all;
  for (const auto& p : editor.players) all.emplace_back(p);
  for (const auto& b : editor.balls) all.emplace_back(b);
  for (const auto& c : editor.cones) all.emplace_back(c);
  for (const auto& g : editor.goals) all.emplace_back(g);
  ObjectsByShape split = objectsByShape(all);

  Exercise root;
  root.id = editor.rootContainerId;
  root.name = editor.name + " - exercise";
  root.shape = Shape::init(editor.id, Rect{});
  for (const auto& o : split.free) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Player>) root.players.push_back(v);
          else if constexpr (std::is_same_v<T, Ball>) root.balls.push_back(v);
          else if constexpr (std::is_same_v<T, Cone>) root.cones.push_back(v);
          else if constexpr (std::is_same_v<T, Goal>) root.goals.push_back(v);
        },
        o);
  }
  // Texts of a shape are stored with it.
  for (const auto& [id, t] : editor.textList)
    if (!t.shapeId) root.textList.set(id, t);
  root.verticalLines = editor.verticalLines;
  root.horizontalLines = editor.horizontalLines;
  root.ownerId = editor.ownerId;
  root.playfieldId = editor.playfieldId;
  root.exEditorId = editor.id;
  co_await saveExercise(self, h, root, true, rootContainerOf(editor, editor.ownerId));

  for (const auto& shape : editor.shapes) {
    std::vector<FieldObject> objects;
    if (const auto* list = split.byShape.find(shape.id)) objects = *list;
    for (const auto& [id, t] : editor.textList)
      if (t.shapeId == shape.id) objects.emplace_back(t);
    co_await saveShape(self, h, shape, editor.id, editor.ownerId, std::move(objects));
  }
  co_return true;
}

Future<bool> deleteContainerSteps(Self self, Tsid containerId) {
  std::function<Future<bool>(Db)> body = [containerId, self](Db h) -> Future<bool> {
    hook(*self, "exercises_editor__exercise_containers");
    return dao(h)->deleteContainer(containerId).then([](db::ExerciseContainer) { return true; });
  };
  return self->remove<bool>(body, containerId);
}

Future<bool> deleteProjectSteps(Self self, Tsid projectId) {
  auto membership = co_await membershipSteps(self, projectId);
  auto refs = self->references();
  if (membership) {
    for (Tsid r : membership->referencesIds) {
      auto gone = co_await refs->deleteReferenceById(r);
      check(gone.has_value(), "Reference " + r.toDecimal() + " of project " + projectId.toDecimal() + " not deleted",
            *self);
    }
    std::vector<Tsid> containers;
    if (membership->externalExerciseId) containers.push_back(*membership->externalExerciseId);
    for (Tsid id : membership->exercisesIds)
      if (std::find(containers.begin(), containers.end(), id) == containers.end()) containers.push_back(id);
    for (const auto& shape : membership->exercises) containers.push_back(shape.id);
    for (Tsid id : containers) co_await deleteContainerSteps(self, id);
  }
  std::function<Future<bool>(Db)> body = [projectId, self](Db h) -> Future<bool> {
    hook(*self, "exercises_editor__projects");
    return dao(h)->deleteProject(projectId).then([](db::Project) { return true; });
  };
  co_return co_await self->remove<bool>(body, projectId);
}

// One transaction for the whole write: a raised step rolls back everything before it.
template <class F>
Future<bool> inTransaction(Self self, F body) {
  std::function<Future<bool>(Db)> action = [self, body](Db h) { return body(self, h); };
  return self->transaction<bool>(std::function<Future<bool>()>([self, action]() {
    return self->executor->transaction<bool>(action);
  }));
}

}  // namespace

ExEditorRepository::ExEditorRepository(std::shared_ptr<db::DatabaseExecutor> executor,
                                       std::shared_ptr<artifacts_references::ReferencesService> references,
                                       std::shared_ptr<db::IdGenerator> ids, platform::locator::Locator* mainLocator,
                                       std::shared_ptr<core::EventBroker> broker)
    : BaseRepository(std::move(executor), {}, mainLocator),
      references_(std::move(references)),
      ids_(std::move(ids)),
      broker_(std::move(broker)) {}

std::shared_ptr<ExEditorRepository> ExEditorRepository::instance(platform::locator::Locator& mainLocator) {
  const char* name = "exercises_editor-repository";
  if (!mainLocator.isRegistered<ExEditorRepository>(name)) {
    auto executor = std::make_shared<db::DatabaseExecutor>(true, db::locatorPersistence(mainLocator));
    std::shared_ptr<db::IdGenerator> ids;
    if (mainLocator.isRegistered<db::IdGenerator>()) ids = mainLocator.get<db::IdGenerator>();
    auto refs = mainLocator.get<artifacts_references::ReferencesService>();
    mainLocator.registerSingleton<ExEditorRepository>(
        std::make_shared<ExEditorRepository>(executor, refs, ids, &mainLocator, mainLocator.get<core::EventBroker>()),
        name);
  }
  return mainLocator.get<ExEditorRepository>(name);
}

void ExEditorRepository::announce(const char* table, Tsid id) {
  if (!broker_) return;
  broker_->notify(std::make_shared<db::TableUpdateEvent>(
      db::TableUpdateEventData::forTable(table, db::TableUpdateAction::update, {{"id", id}})));
}

Future<std::optional<Exercise>> ExEditorRepository::readExercise(bool forProject, Tsid id, bool activeOnly,
                                                                 std::optional<Tsid> playFieldId,
                                                                 std::optional<bool> isStatic) {
  return readExerciseSteps(shared_from_this(), forProject, id, activeOnly, playFieldId, isStatic);
}
Future<std::optional<db::PlayField>> ExEditorRepository::getPlayfieldFromContainerId(Tsid containerId) {
  return playfieldFromContainer(shared_from_this(), containerId);
}
Future<std::optional<db::PlayField>> ExEditorRepository::getPlayfieldByProjectId(Tsid projectId) {
  return playfieldByProject(shared_from_this(), projectId, true);
}
Future<std::vector<std::pair<Tsid, Exercise>>> ExEditorRepository::readByIds(std::vector<Tsid> ids, bool activeOnly,
                                                                             Tsid playFieldId) {
  return readByIdsSteps(shared_from_this(), std::move(ids), activeOnly, playFieldId);
}
Future<std::optional<ExEditor>> ExEditorRepository::readExEditor(Tsid projectId, bool activeOnly) {
  return readExEditorSteps(shared_from_this(), projectId, activeOnly);
}
Future<std::optional<ProjectMembership>> ExEditorRepository::allExercisesByProjectId(Tsid projectId) {
  return membershipSteps(shared_from_this(), projectId);
}
Future<std::vector<std::pair<Tsid, Exercise>>> ExEditorRepository::readAll() { return readAllSteps(shared_from_this()); }
Future<std::optional<db::Project>> ExEditorRepository::getProject(Tsid projectId, bool quiet) {
  auto self = shared_from_this();
  std::function<Future<std::optional<db::Project>>(Db)> read = [projectId](Db h) {
    return dao(h)->getProject(projectId);
  };
  return select<std::optional<db::Project>>(read).then([self, quiet](std::optional<db::Project> p) {
    if (!p && !quiet) self->logger().severe("No project found");
    return p;
  });
}
Future<std::vector<Tsid>> ExEditorRepository::getExercisesIdsByProjectId(Tsid projectId,
                                                                         std::optional<db::Project> inputProject) {
  return exerciseIdsSteps(shared_from_this(), projectId, std::move(inputProject));
}
Future<std::vector<std::pair<Tsid, std::string>>> ExEditorRepository::projectsNamesThatHaveExercises() {
  return namesSteps(shared_from_this());
}

Future<std::vector<db::ArtifactMetadataProperties>> ExEditorRepository::getProjectsMetadata(std::vector<Tsid> ids) {
  using R = std::vector<db::ArtifactMetadataProperties>;
  if (ids.empty()) return Future<R>::value({});
  if (ids.size() == 1) {
    std::function<Future<R>(Db)> one = [id = ids[0]](Db h) {
      return dao(h)->getProjectMetadataById(id).then([](std::optional<db::ArtifactMetadataProperties> p) {
        return p ? R{*p} : R{};
      });
    };
    return select<R>(one);
  }
  std::function<Future<R>(Db)> many = [ids](Db h) { return dao(h)->getProjectsMetadata(ids); };
  return select<R>(many);
}

Future<std::vector<db::ArtifactMetadataProperties>> ExEditorRepository::getExerciseContainersMetadata(
    std::vector<Tsid> ids) {
  using R = std::vector<db::ArtifactMetadataProperties>;
  if (ids.empty()) return Future<R>::value({});
  if (ids.size() == 1) {
    std::function<Future<R>(Db)> one = [id = ids[0]](Db h) {
      return dao(h)->getExerciseContainerMetadataById(id).then([](std::optional<db::ArtifactMetadataProperties> p) {
        return p ? R{*p} : R{};
      });
    };
    return select<R>(one);
  }
  std::function<Future<R>(Db)> many = [ids](Db h) { return dao(h)->getExerciseContainersMetadata(ids); };
  return select<R>(many);
}

Future<std::optional<std::vector<Cone>>> ExEditorRepository::getConesByExerciseId(Tsid containerId) {
  using R = std::optional<std::vector<Cone>>;
  std::function<Future<R>(Db)> read = [containerId](Db h) -> Future<R> {
    auto d = dao(h);
    return d->getContainerById(containerId, false).then([d, containerId](std::optional<db::ExerciseContainer> c) {
      if (!c) return Future<R>::value(std::nullopt);
      return d->getContainerObjectsByContainerId(containerId).then([c](std::vector<db::ContainerObject> objects) {
        return R(getObjectsLists(objects, *c, false).cones);
      });
    });
  };
  return select<R>(read);
}

Future<std::optional<db::ExerciseContainer>> ExEditorRepository::containerOfObject(Tsid objectId) {
  using R = std::optional<db::ExerciseContainer>;
  std::function<Future<R>(Db)> read = [objectId](Db h) -> Future<R> {
    auto d = dao(h);
    auto object = co_await d->getContainerObjectById(objectId);
    if (!object) co_return std::nullopt;
    co_return co_await d->getContainerById(object->containerId, false);
  };
  return select<R>(read);
}

Future<std::optional<db::ExerciseContainer>> ExEditorRepository::containerOfFrame(Tsid frameId) {
  using R = std::optional<db::ExerciseContainer>;
  std::function<Future<R>(Db)> read = [frameId](Db h) -> Future<R> {
    auto d = dao(h);
    auto frame = co_await d->getFrameById(frameId);
    if (!frame) co_return std::nullopt;
    auto animation = co_await d->getAnimationById(frame->animationId);
    if (!animation) co_return std::nullopt;
    co_return co_await d->getContainerById(animation->exerciseId, false);
  };
  return select<R>(read);
}

Future<std::optional<db::ExerciseContainer>> ExEditorRepository::getContainer(Tsid containerId) {
  using R = std::optional<db::ExerciseContainer>;
  std::function<Future<R>(Db)> read = [containerId](Db h) { return dao(h)->getContainerById(containerId, false); };
  return select<R>(read);
}

Future<bool> ExEditorRepository::createOrUpdateExEditor(ExEditor editor) {
  auto self = shared_from_this();
  auto done = inTransaction(self, [editor](Self s, Db h) { return saveExEditor(s, h, editor); });
  return done.then([self, id = editor.id](bool ok) {
    self->announce("exercises_editor__projects", id);
    return ok;
  });
}

Future<bool> ExEditorRepository::createOrUpdateExercise(Exercise exercise, bool isRoot) {
  auto self = shared_from_this();
  auto done = inTransaction(
      self, [exercise, isRoot](Self s, Db h) { return saveExercise(s, h, exercise, isRoot, std::nullopt); });
  return done.then([self, id = exercise.id](bool ok) {
    self->announce("exercises_editor__exercise_containers", id);
    return ok;
  });
}

Future<bool> ExEditorRepository::createOrUpdateExerciseContainer(Exercise exercise) {
  auto self = shared_from_this();
  return inTransaction(self, [exercise](Self s, Db h) {
    return saveContainer(s, h, exerciseToContainer(exercise, exercise.ownerId, false), exercise.exEditorId);
  });
}

Future<bool> ExEditorRepository::createOrUpdateShape(Shape shape, Tsid projectId, Tsid ownerId,
                                                     std::vector<FieldObject> objects) {
  return inTransaction(shared_from_this(), [=](Self s, Db h) { return saveShape(s, h, shape, projectId, ownerId, objects); });
}

Future<bool> ExEditorRepository::updateObject(FieldObject object, Tsid containerId) {
  auto row = objectToContainerObject(object, containerId);
  if (!row) return Future<bool>::value(false);
  auto self = shared_from_this();
  std::function<Future<bool>(Db)> body = [self, row = *row](Db h) {
    hook(*self, "exercises_editor__container_objects");
    return dao(h)->upsertContainerObject(row).then([](std::int64_t) { return true; });
  };
  return update<bool>(body);
}

Future<bool> ExEditorRepository::deleteProject(Tsid projectId) {
  auto self = shared_from_this();
  std::function<Future<bool>()> body = [self, projectId]() { return deleteProjectSteps(self, projectId); };
  return transaction<bool>(body).then([self, projectId](bool ok) {
    self->announce("exercises_editor__projects", projectId);
    return ok;
  });
}

Future<bool> ExEditorRepository::deleteExercise(Tsid containerId) {
  auto self = shared_from_this();
  std::function<Future<bool>()> body = [self, containerId]() { return deleteContainerSteps(self, containerId); };
  return transaction<bool>(body).then([self, containerId](bool ok) {
    self->announce("exercises_editor__exercise_containers", containerId);
    return ok;
  });
}

Future<bool> ExEditorRepository::deleteShape(Shape shape) { return deleteExercise(shape.id); }

Future<bool> ExEditorRepository::deleteObject(Tsid objectId) {
  std::function<Future<bool>(Db)> body = [objectId](Db h) {
    return dao(h)->deleteObject(objectId).then([](std::optional<db::ContainerObject> o) { return o.has_value(); });
  };
  return remove<bool>(body);
}

Future<bool> ExEditorRepository::deleteEntity(Entity entity, Tsid frameId) {
  std::function<Future<bool>(Db)> body = [id = entity.id, frameId](Db h) {
    return dao(h)->deleteFrameObject(frameId, id).then([](std::optional<db::FrameObject> o) { return o.has_value(); });
  };
  return remove<bool>(body);
}

Future<bool> ExEditorRepository::deleteFrame(Tsid frameId) {
  std::function<Future<bool>(Db)> body = [frameId](Db h) {
    return dao(h)->deleteFrame(frameId).then([](std::optional<db::Frame> o) { return o.has_value(); });
  };
  return remove<bool>(body);
}

}  // namespace veltra::exercises_editor
