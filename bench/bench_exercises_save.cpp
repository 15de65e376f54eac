// Saving an animated exercise through the exercises repository (40 steps of 22 players, a ball and 12 cones, six
// of the players running drawn paths) beside bare inserts of the same rows in one transaction on a connection of
// its own, on a file with the application's schema and triggers. Each save is of a new exercise, so both sides
// insert; the ratio is the repository's speed as a fraction of the bare inserts'. The bare inserts go to a file
// of their own with the same schema, project and triggers: on the repository's file the change logs they leave
// would be stamped by the repository's next commit as its own.

#include <benchmark/benchmark.h>

#include "converters/converters.h"
#include "database_bench_support.h"
#include "repository/ex_editor_repository.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace {

using namespace veltra::exercises_editor;
using veltra::bench::Medium;
using veltra::platform::async::Future;
namespace sql = veltra::platform::sql;
namespace async = veltra::platform::async;

constexpr int kSteps = 40, kPlayers = 22, kCones = 12, kPaths = 6;
constexpr std::int64_t kOwner = 1;
const Tsid kProject(500);

class Ids final : public veltra::persistence::IdGenerator {
 public:
  Future<Tsid> getTsid(std::optional<veltra::persistence::IdentityValues>, bool) override {
    return Future<Tsid>::value(generator.next());
  }
  veltra::platform::tsid::TsidGenerator generator{7};
};

// Every identifier of the exercise is base + a small number, so each save is of a new exercise.
Exercise exercise(std::int64_t base) {
  Exercise x;
  x.id = Tsid(base + 1);
  x.name = "Build-up " + std::to_string(base);
  x.isStatic = false;
  x.exEditorId = kProject;
  x.ownerId = Tsid(kOwner);
  x.animationId = Tsid(base + 2);
  x.shape = Shape::init(x.id, Rect{0.1, 0.1, 0.9, 0.9});
  for (int i = 0; i < kPlayers; ++i) {
    Player p = Player::init(Tsid(base + 100 + i), {0.05 + 0.04 * i, 0.2 + 0.025 * i}, x.id);
    p.colorHex = i < 11 ? 0xFF2196F3 : 0xFFB60000;
    x.players.push_back(p);
  }
  x.balls.push_back(Ball::init(Tsid(base + 200), {0.5, 0.5}, x.id));
  for (int i = 0; i < kCones; ++i) {
    Cone c;
    c.id = Tsid(base + 300 + i);
    c.pos = {0.08 * i + 0.04, 0.95};
    c.exerciseId = x.id;
    x.cones.push_back(c);
  }
  for (int step = 1; step <= kSteps + 1; ++step) {
    Frame f;
    f.id = Tsid(base + 1000 + step);
    for (int i = 0; i < kPlayers; ++i) {
      Entity e = x.players[static_cast<std::size_t>(i)].createEntity();
      e.position = {0.05 + 0.04 * i, 0.2 + 0.015 * step};
      if (i < kPaths)
        e.offsets = {e.position, {e.position.dx + 0.05, e.position.dy + 0.02}, {e.position.dx + 0.1, e.position.dy}};
      f.entities.push_back(e);
    }
    Entity ball = x.balls[0].createEntity();
    ball.position = {0.5, 0.2 + 0.015 * step};
    f.entities.push_back(ball);
    x.mapping[step] = f;
  }
  x.numFrames = kSteps;
  return x;
}

struct Insert {
  std::string sql;
  sql::Args args;
};

Insert insertOf(const std::string& table, const sql::ColumnValues& columns) {
  Insert out;
  std::string names, marks;
  for (const auto& [name, value] : columns) {
    names += (names.empty() ? "" : ", ") + name;
    marks += marks.empty() ? "?" : ", ?";
    out.args.push_back(value);
  }
  out.sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
  return out;
}

// The rows the repository writes for a new exercise, as a hand-written loader would insert them.
std::vector<Insert> rowsOf(const Exercise& x, std::int64_t base, Tsid projectCoordinate) {
  const std::int64_t now = 1700000000000000;
  const std::int64_t coordinate = base + 5, reference = base + 6, relation = base + 7;
  std::vector<Insert> out;
  db::ExerciseContainer container = exerciseToContainer(x, x.ownerId, false);
  container.status = "ACTIVE";
  out.push_back(insertOf("exercises_editor__exercise_containers", container.toColumns()));
  out.push_back({"INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
                 "module_artifact_type, type, artifact_id) VALUES (?, ?, '/', 'exercises_editor', 'container', "
                 "'MODULE', ?)",
                 {coordinate, now, x.id.toLong()}});
  out.push_back({"INSERT INTO references_manager__artifact_references (id, creation_date, "
                 "source_artifact_coordinate_id, destination_artifact_coordinate_id, type) VALUES (?, ?, ?, ?, "
                 "'MODULE_INTERNAL_USAGE')",
                 {reference, now, projectCoordinate.toLong(), coordinate}});
  out.push_back({"INSERT INTO exercises_editor__exercises_to_projects (id, exercise_id, project_artifact_reference_id) "
                 "VALUES (?, ?, ?)",
                 {relation, x.id.toLong(), reference}});
  out.push_back({"INSERT INTO exercises_editor__animations (id, exercise_id) VALUES (?, ?)",
                 {x.animationId->toLong(), x.id.toLong()}});
  for (const auto& [number, frame] : x.mapping)
    out.push_back(insertOf("exercises_editor__frames", db::Frame{frame.id, number, *x.animationId}.toColumns()));
  std::vector<FieldObject> objects;
  for (const auto& b : x.balls) objects.push_back(b);
  for (const auto& c : x.cones) objects.push_back(c);
  for (const auto& p : x.players) objects.push_back(p);
  for (const auto& o : objects)
    if (auto row = objectToContainerObject(o, x.id))
      out.push_back(insertOf("exercises_editor__container_objects", row->toColumns()));
  for (const auto& o : objects)
    for (const auto& f : entityToFrameObject(x.mapping, idOf(o)))
      out.push_back(insertOf("exercises_editor__frame_objects", f.toColumns()));
  return out;
}

struct Environment {
  veltra::bench::BenchDatabase db;
  veltra::platform::locator::Locator locator;
  std::shared_ptr<veltra::artifacts_references::ReferencesService> references;
  std::shared_ptr<ExEditorRepository> repository;
  Tsid projectCoordinate;

  Environment(Medium medium, const std::string& what) : db(medium, what) {
    async::Loop::Scope scope(db.loop);
    locator.registerFactory<Tsid>([] { return std::make_shared<Tsid>(kOwner); }, "currentUserId");
    references = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<veltra::artifacts_references::ReferencesRepository>(
            db.executor, db.broker, veltra::artifacts_references::localIdGenerator(),
            veltra::persistence::ArtifactOwnersLookup{}, &locator),
        &locator);
    auto refs = references;
    locator.registerFactoryParam<Future<db::ArtifactCoordinateDto>, db::ArtifactCoordinateDto, bool>(
        [refs](db::ArtifactCoordinateDto c, bool requiresIdentity) {
          return std::make_shared<Future<db::ArtifactCoordinateDto>>(
              refs->createArtifactCoordinate(c.artifactId, c.module, c.moduleArtifactType, c.path, requiresIdentity));
        },
        veltra::persistence::kCreateArtifactCoordinateName);
    locator.registerFactoryParam<Future<void>, Tsid, Tsid>(
        [](Tsid, Tsid) { return std::make_shared<Future<void>>(Future<void>::value()); },
        veltra::persistence::kCreatePermissionsName);
    repository = std::make_shared<ExEditorRepository>(db.executor, references, std::make_shared<Ids>(), &locator,
                                                      db.broker);
    veltra::bench::wait(db.loop, repository->createOrUpdateExEditor(
                                     ExEditor::init(kProject, "Bench", Tsid(kOwner), Tsid(501), Tsid(502))));
    auto coordinate = veltra::bench::wait(
        db.loop, references->getArtifactCoordinate(db::ArtifactCoordinateIdentity{kProject, kProjectType, kModuleName}));
    projectCoordinate = coordinate ? coordinate->id : Tsid(0);
  }
};

void BM_SaveAnimatedExercise(benchmark::State& state) {
  Environment reference(Medium::tmpfs, "exercises-save-bare");
  Environment env(Medium::tmpfs, "exercises-save");
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(reference.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::SideBySide timing;
  std::int64_t round = 0;
  std::size_t rows = 0;
  bool saved = true;
  for (auto _ : state) {
    ++round;
    const Exercise x = exercise(round * 1000000000);
    timing.engine(state, [&] { saved = saved && veltra::bench::wait(env.db.loop, env.repository->createOrUpdateExercise(x, false)); });
    const auto inserts = rowsOf(exercise(round * 1000000000 + 500000000), round * 1000000000 + 500000000,
                                reference.projectCoordinate);
    rows = inserts.size();
    timing.bare([&] {
      bare->execute("BEGIN");
      for (const auto& i : inserts) bare->execute(i.sql, i.args);
      bare->execute("COMMIT");
    });
  }
  // Both sides wrote the same number of rows of each kind.
  auto engine = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  bool same = true;
  for (sql::Connection* side : {bare.get(), engine.get()}) {
    const auto count = [&](const char* table) {
      return side->select(std::string("SELECT COUNT(*) AS n FROM ") + table)[0].readInt("n");
    };
    same = same && count("exercises_editor__frame_objects") == round * (kSteps + 1) * (kPlayers + 1) &&
           count("exercises_editor__container_objects") == round * (kPlayers + 1 + kCones) &&
           count("exercises_editor__frames") == round * (kSteps + 1);
  }
  bare->close();
  engine->close();
  if (!saved || !same || env.projectCoordinate == Tsid(0) || reference.projectCoordinate == Tsid(0))
    state.SkipWithError("the two sides did not write the same rows");
  timing.report(state, static_cast<double>(rows), "rows/s");
}

BENCHMARK(BM_SaveAnimatedExercise)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
