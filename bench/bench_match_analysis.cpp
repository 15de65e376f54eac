// The match-analysis service beside bare reads and writes of the same file in the same run:
// - the metadata of 1,000 project coordinates beside one SELECT of the same coordinates joined to their project rows
//   on a bare connection, and beside one list read of the projects by id through the module's access object
//   (ratio_dao); the floor, that SELECT on a plain worker thread the caller waits on (ratio_floor: the reference's
//   speed as a fraction of its own off the caller's thread, the most an engine that keeps statements off the
//   window's thread can reach);
// - loading a project of 2,000 cuts, 20,000 annotations and a 300-tag list beside the same reads of the module's
//   access object, each in the repository's read wrapper;
// - copying a 200-tag template list into a project beside the same copy written by hand on a bare connection: the
//   same checks, reads, rows (tag hierarchy, references, permission) and read-back, in one transaction whose change
//   logs are stamped before the commit.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "database_bench_support.h"
#include "veltra/assets_manager/testing/fixed_assets.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/tags_services.h"
#include "veltra/tags/tags_service.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/persistence/database/daos/tags/tags_dao.h"
#include "veltra/persistence/tables/authentication_controller__artifact_permissions.h"
#include "veltra/persistence/tables/match_analysis__ma_project_video_cut_tags.h"
#include "veltra/persistence/tables/match_analysis__ma_template_video_cut_tags.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
namespace ma = veltra::match_analysis;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::bench::wait;
using veltra::platform::tsid::Tsid;

constexpr std::int64_t kProjects = 1000;
constexpr std::int64_t kProjectBase = 1000000;
constexpr std::int64_t kCoordinateBase = 2000000;

struct Environment {
  BenchDatabase db;
  veltra::platform::locator::Locator locator;
  std::shared_ptr<ma::MatchAnalysisServicePrivate> service;

  explicit Environment(Medium medium) : db(medium, "match_analysis") {
    async::Loop::Scope scope(db.loop);
    auto c = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    const std::int64_t now = 1700000000000000;
    c->execute("BEGIN");
    for (std::int64_t i = 0; i < kProjects; ++i) {
      c->execute("INSERT INTO match_analysis__ma_projects (id, name, creation_date, observations, status, owner_id, "
                 "teams_placement) VALUES (?, ?, ?, '', 'ACTIVE', 1, 'homeAway')",
                 {kProjectBase + i, "Project " + std::to_string(i), now});
      c->execute("INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
                 "module_artifact_type, type, artifact_id) VALUES (?, ?, '/', 'match_analysis', 'project', 'MODULE', ?)",
                 {kCoordinateBase + i, now, kProjectBase + i});
    }
    c->execute("DELETE FROM persistence__change_logs");
    c->execute("COMMIT");
    c->close();

    auto references = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<veltra::artifacts_references::ReferencesRepository>(
            db.executor, veltra::core::makeEventBroker(), veltra::artifacts_references::localIdGenerator(),
            veltra::persistence::ArtifactOwnersLookup{}, &locator),
        &locator);
    ma::MatchAnalysisServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<ma::MatchAnalysisRepository>(db.executor, nullptr, &locator, nullptr);
    deps.tagsRepository = std::make_shared<ma::MatchAnalysisTagsRepository>(db.executor, nullptr, &locator, nullptr);
    deps.references = [references] { return references; };
    deps.currentUserId = [] { return Tsid(1); };
    deps.userBaseDir = [] { return async::Future<std::string>::value("/nonexistent"); };
    service = std::make_shared<ma::MatchAnalysisServicePrivate>(std::move(deps));
  }
};

void BM_ProjectsMetadata(benchmark::State& state) {
  Environment env(Medium::tmpfs);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  std::vector<Tsid> coordinates;
  std::string ids;
  for (std::int64_t i = 0; i < kProjects; ++i) {
    coordinates.push_back(Tsid(kCoordinateBase + i));
    if (i) ids += ',';
    ids += std::to_string(kCoordinateBase + i);
  }
  // Given coordinates, as the service is: each one's project found through it.
  const std::string bareSelect =
      "SELECT c.id, p.name, p.owner_id FROM references_manager__artifact_coordinates c "
      "JOIN match_analysis__ma_projects p ON p.id = c.artifact_id AND p.status = 'ACTIVE' "
      "WHERE c.module_artifact_type = 'project' AND c.id IN (" + ids + ")";
  std::vector<Tsid> projectIds;
  for (std::int64_t i = 0; i < kProjects; ++i) projectIds.push_back(Tsid(kProjectBase + i));
  auto offThread = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::BareWorker worker;
  std::vector<sql::Row> floorResult;
  veltra::bench::SideBySide timing;
  std::size_t found = 0, bareRows = 0, daoRows = 0, floorRows = 0;
  double daoSeconds = 0, engineSeconds = 0, floorSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    timing.engine(state, [&] {
      auto result = wait(env.db.loop, env.service->getArtifactMetadataByCoordinatesIds(coordinates));
      found = result.size();
      benchmark::DoNotOptimize(result);
    });
    auto t1 = std::chrono::steady_clock::now();
    timing.bare([&] {
      auto rows = bare->select(bareSelect, {});
      bareRows = rows.size();
      benchmark::DoNotOptimize(rows);
    });
    // The second reference: one list read of the same projects through the module's access object.
    auto t2 = std::chrono::steady_clock::now();
    auto listed = wait(env.db.loop, env.service->dependencies().repository->getMAProjectsMetadata(projectIds));
    daoRows = listed.size();
    auto t3 = std::chrono::steady_clock::now();
    // The floor: the reference's own SELECT on a plain thread the caller waits on, its rows handed back.
    worker.run([&] {
      auto rows = offThread->select(bareSelect, {});
      floorRows = rows.size();
      floorResult = std::move(rows);
    });
    floorResult.clear();
    auto t4 = std::chrono::steady_clock::now();
    engineSeconds += std::chrono::duration<double>(t1 - t0).count();
    daoSeconds += std::chrono::duration<double>(t3 - t2).count();
    floorSeconds += std::chrono::duration<double>(t4 - t3).count();
  }
  bare->close();
  offThread->close();
  if (found != static_cast<std::size_t>(kProjects) || bareRows != static_cast<std::size_t>(kProjects) ||
      daoRows != static_cast<std::size_t>(kProjects) || floorRows != static_cast<std::size_t>(kProjects)) {
    state.SkipWithError("not every project was described");
  }
  timing.report(state, static_cast<double>(found), "artifacts/s");
  state.counters["dao_us"] = daoSeconds / static_cast<double>(state.iterations()) * 1e6;
  state.counters["ratio_dao"] = engineSeconds > 0 ? daoSeconds / engineSeconds : 0;
  const double bareSeconds = state.counters["bare_us"] * static_cast<double>(state.iterations()) / 1e6;
  state.counters["floor_us"] = floorSeconds / static_cast<double>(state.iterations()) * 1e6;
  state.counters["ratio_floor"] = floorSeconds > 0 ? bareSeconds / floorSeconds : 0;
}

BENCHMARK(BM_ProjectsMetadata)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- a whole window: references, the tags module, owner permissions and the module's two repositories ----

class BenchIds final : public veltra::persistence::IdGenerator {
 public:
  async::Future<Tsid> getTsid(std::optional<veltra::persistence::IdentityValues>, bool) override {
    return async::Future<Tsid>::value(generator_.next());
  }

 private:
  veltra::platform::tsid::TsidGenerator generator_;
};


using namespace std::chrono_literals;
namespace p = veltra::persistence;

struct ModuleWindow {
  BenchDatabase db;
  veltra::platform::locator::Locator locator;
  std::shared_ptr<BenchIds> ids = std::make_shared<BenchIds>();
  std::shared_ptr<veltra::artifacts_references::ReferencesService> references;
  std::shared_ptr<veltra::tags::TagsServicePrivate> tags;
  std::shared_ptr<ma::MatchAnalysisRepository> repository;
  std::shared_ptr<ma::MatchAnalysisTagsRepository> tagsRepository;
  std::shared_ptr<ma::MatchAnalysisServicePrivate> service;
  const veltra::core::DateTime now{std::chrono::microseconds(1'700'000'000'000'000)};

  explicit ModuleWindow(const std::string& what) : db(Medium::tmpfs, what) {
    async::Loop::Scope scope(db.loop);
    locator.registerFactory<Tsid>([] { return std::make_shared<Tsid>(Tsid(1)); }, "currentUserId");
    auto refs = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<veltra::artifacts_references::ReferencesRepository>(
            db.executor, db.broker, veltra::artifacts_references::localIdGenerator(), p::ArtifactOwnersLookup{}, &locator),
        &locator);
    references = refs;
    locator.registerSingleton<veltra::artifacts_references::ReferencesService>(references);
    locator.registerFactoryParam<async::Future<veltra::core::ArtifactCoordinateDto>, veltra::core::ArtifactCoordinateDto, bool>(
        [refs](veltra::core::ArtifactCoordinateDto c, bool requiresIdentity) {
          return std::make_shared<async::Future<veltra::core::ArtifactCoordinateDto>>(
              refs->createArtifactCoordinate(c.artifactId, c.module, c.moduleArtifactType, c.path, requiresIdentity));
        },
        p::kCreateArtifactCoordinateName);
    veltra::tags::ensureOwnerPermissionsFactory(locator, db.executor);
    veltra::tags::TagsServicePrivate::Dependencies t;
    t.repository = std::make_shared<veltra::tags::TagsRepository>(db.executor, ids, &locator, db.broker);
    t.references = references;
    t.broker = db.broker;
    t.currentUserId = [] { return Tsid(1); };
    tags = std::make_shared<veltra::tags::TagsServicePrivate>(std::move(t));
    repository = std::make_shared<ma::MatchAnalysisRepository>(db.executor, ids, &locator, db.broker);
    tagsRepository = std::make_shared<ma::MatchAnalysisTagsRepository>(db.executor, ids, &locator, db.broker);
    ma::MatchAnalysisServicePrivate::Dependencies deps;
    deps.repository = repository;
    deps.tagsRepository = tagsRepository;
    deps.references = [refs] { return refs; };
    auto assets = veltra::assets_manager::testing::FixedAssets::video("match", 5'400'000'000);
    deps.assets = [assets] { return assets; };
    deps.tags = std::make_shared<veltra::tags::TagsServicePublic>(tags);
    deps.currentUserId = [] { return Tsid(1); };
    deps.userBaseDir = [] { return async::Future<std::string>::value("/nonexistent"); };
    service = std::make_shared<ma::MatchAnalysisServicePrivate>(std::move(deps));
  }

  template <class T>
  T run(async::Future<T> f) {
    return wait(db.loop, std::move(f));
  }

  // A template list of one tree: a root and `n - 1` tags below it.
  Tsid templateList(int n) {
    async::Loop::Scope scope(db.loop);
    auto templates = service->templateTags();
    auto list = run(templates->createMATemplateTagsHierarchy("Template"));
    auto tagOf = [&](int i) { return run(tags->getOrCreateByName("Tag " + std::to_string(i)))->artifactCoordinateId; };
    auto tree = run(templates->createVideoCutTagHierarchy(0xFF1E88E5, std::nullopt, list.id, list.id, 2s, 1s, tagOf(0)));
    const Tsid root = tree.videoCutTags.at(0).id;
    const Tsid treeCoordinate = tree.tagHierarchy.artifactCoordinateId;
    for (int i = 1; i < n; ++i) {
      run(templates->addVideoCutTag(std::nullopt, list.id, static_cast<std::size_t>(i - 1), root, 0s, 0s, tagOf(i),
                                    treeCoordinate, tree.id));
    }
    return list.id;
  }

  ma::MAProjectDto project(const std::string& name) {
    async::Loop::Scope scope(db.loop);
    return run(service->createProject(now, name));
  }
};

// The project's reads as the workspace makes them: the project, its files, its cuts, each cut's annotations and
// its tag list with every tag.
async::Future<std::size_t> loadProject(std::shared_ptr<ma::MatchAnalysisServicePrivate> service, Tsid projectId) {
  std::size_t items = 0;
  auto project = co_await service->getProject(projectId);
  items += project ? 1 : 0;
  items += (co_await service->getProjectVideoFiles(projectId)).size();
  auto cuts = co_await service->getProjectVideoCuts(projectId);
  items += cuts.size();
  for (const auto& cut : cuts) items += (co_await service->getVideoCutAnnotations(cut.id)).size();
  auto list = co_await service->getProjectHierarchy(projectId);
  if (list) items += list->numberOfTags();
  co_return items;
}

// The same rows through the access object, one read wrapper each, without the module's conversions and lookups.
async::Future<std::size_t> loadProjectRows(std::shared_ptr<ma::MatchAnalysisRepository> repository,
                                           std::shared_ptr<ma::MatchAnalysisTagsRepository> tagsRepository,
                                           Tsid projectId) {
  std::size_t items = 0;
  auto project = co_await repository->getMAProject(projectId);
  items += project ? 1 : 0;
  items += (co_await repository->getProjectVideoFiles(projectId)).size();
  auto cuts = co_await repository->getProjectVideoCuts(projectId);
  items += cuts.size();
  for (const auto& cut : cuts) items += (co_await repository->getVideoCutAnnotations(cut.id)).size();
  auto list = co_await tagsRepository->getMAProjectHierarchyByProjectId(projectId);
  if (list) {
    for (const auto& tree : co_await tagsRepository->getMAProjectVideoCutTagHierarchiesByMATagHierarchyId(list->id)) {
      items += (co_await tagsRepository->getMAProjectVideoCutTagsByVideoCutTagHierarchy(tree.id)).size();
    }
  }
  co_return items;
}

constexpr int kCuts = 2000;
constexpr int kAnnotationsPerCut = 10;
constexpr int kProjectTags = 300;

// The project's cuts and annotations, in the caller's transaction.
async::Future<void> fillProject(std::shared_ptr<ma::MatchAnalysisRepository> repository, veltra::core::DateTime now,
                                Tsid projectId, Tsid fileId) {
  for (int i = 0; i < kCuts; ++i) {
    auto cut = co_await repository->insertVideoCut(now, std::chrono::seconds(i + 5), "cut " + std::to_string(i),
                                                   std::nullopt, projectId, std::chrono::seconds(i), std::nullopt,
                                                   std::nullopt, fileId);
    for (int a = 0; a < kAnnotationsPerCut; ++a) {
      Tsid id = co_await repository->newId();
      nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
      metadata["x"] = a;
      metadata["y"] = i;
      co_await repository->insertAnnotation(std::chrono::milliseconds(900), id, p::JsonObject(std::move(metadata)),
                                            "a" + std::to_string(a), a, std::chrono::milliseconds(100),
                                            p::AnnotationType::arrow, cut.id);
    }
  }
}

void BM_ProjectLoad(benchmark::State& state) {
  ModuleWindow w("match_analysis_load");
  const Tsid list = w.templateList(kProjectTags);
  auto project = w.project("Load");
  async::Loop::Scope scope(w.db.loop);
  w.run(w.service->setProjectHierarchyFromTemplateHierarchy(project.id, list));
  auto projectCoordinate = w.run(w.service->getArtifactCoordinateByArtifactId(project.id, ma::kProjectType));
  auto assetCoordinate = w.run(w.references->createArtifactCoordinate(Tsid(77), "assets_manager", "asset", "/", false));
  auto reference = w.run(w.service->createArtifactReference(projectCoordinate->id, assetCoordinate.id));
  auto file = w.run(w.repository->insertVideoFile(reference.id, project.id, "match"));
  auto repository = w.repository;
  auto now = w.now;
  const Tsid projectId = project.id, fileId = file.id;
  w.run(repository->inTransaction<void>([=] { return fillProject(repository, now, projectId, fileId); }));

  veltra::bench::SideBySide timing;
  std::size_t engineItems = 0, bareItems = 0;
  auto tagsRepository = w.tagsRepository;
  for (auto _ : state) {
    timing.engine(state, [&] { engineItems = w.run(loadProject(w.service, project.id)); });
    timing.bare([&] { bareItems = w.run(loadProjectRows(repository, tagsRepository, project.id)); });
  }
  const std::size_t expected = 1 + 1 + kCuts + kCuts * kAnnotationsPerCut + kProjectTags;
  if (engineItems != expected || bareItems != expected) {
    state.SkipWithError(("loaded " + std::to_string(engineItems) + " and " + std::to_string(bareItems) + " of " +
                         std::to_string(expected)).c_str());
  }
  timing.report(state, static_cast<double>(expected), "rows/s");
}

BENCHMARK(BM_ProjectLoad)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kTemplateTags = 200;

// The copy written by hand on a bare connection: what any program must do to copy the template as the service does,
// in one transaction, without the module's layers. The owner's right and the lock (no cuts) checked; the template
// read (list, tree, the tree's hierarchy, tags with their references and tags); the project's list, a new tag
// hierarchy of the same shape (its row, coordinate, owner permission and node rows), the project's reference to it,
// the tree, a reference to each tag and the project's tags written; the copy read back as the service returns it;
// the change logs stamped, as every commit of the engine stamps its own.
struct BareCopy {
  std::shared_ptr<sql::Connection> c;
  std::shared_ptr<sql::QueryExecutor> executor;
  p::ColumnTypeMetadataService columnTypes;
  veltra::platform::tsid::TsidGenerator ids;
  std::size_t stamped = 0;

  struct Tree {
    p::Tree<std::int64_t> shape;
    p::IntTsidMap mapping;
  };
  struct TagOfTree {
    std::int64_t id, pre, post, color, position, tagCoordinate, tagId;
    std::string tagName;
  };

  // A tree row's hierarchy, found through its reference.
  Tree tree(std::int64_t treeReference) {
    auto rows = c->select(
        "SELECT r.creation_date, r.source_artifact_coordinate_id, k.id AS coordinate, h.name, h.owner_id, h.tree, "
        "h.tag_tree_ids_mapping FROM references_manager__artifact_references r "
        "JOIN references_manager__artifact_coordinates k ON k.id = r.destination_artifact_coordinate_id "
        "JOIN tags__tags_hierarchies h ON h.id = k.artifact_id AND h.status = 'ACTIVE' WHERE r.id = ?",
        {treeReference});
    if (rows.size() != 1) throw std::runtime_error("the tree's hierarchy was not found");
    return {p::TagsHierarchiesTable::convertertree().fromSql(rows[0].at("tree")),
            p::TagsHierarchiesTable::convertertagTreeIdsMapping().fromSql(rows[0].at("tag_tree_ids_mapping"))};
  }
  // A tree's tags with their references and tags, from the template's or the project's table.
  std::vector<TagOfTree> tags(const std::string& table, std::int64_t treeId) {
    std::vector<TagOfTree> out;
    for (const auto& row : c->select("SELECT v.id, v.pre_time, v.post_time, v.color_r_g_b, v.tag_metadata, "
                                     "r.creation_date AS referenced, r.source_artifact_coordinate_id AS source, r.type, "
                                     "r.destination_artifact_coordinate_id AS coordinate, g.id AS tag_id, g.display_name, "
                                     "g.normalized_name, g.color_r_g_b AS tag_color, g.creation_date, g.owner_id "
                                     "FROM " + table + " v "
                                     "JOIN references_manager__artifact_references r ON r.id = v.tag_artifact_reference_id "
                                     "JOIN references_manager__artifact_coordinates k ON k.id = r.destination_artifact_coordinate_id "
                                     "JOIN tags__tags g ON g.id = k.artifact_id AND g.status = 'ACTIVE' "
                                     "WHERE v.video_cut_tag_hierarchy_id = ?",
                                     {treeId})) {
      out.push_back({row.readInt("id"), row.readInt("pre_time"), row.readInt("post_time"), row.readInt("color_r_g_b"),
                     p::MATemplateVideoCutTagsTable::convertertagMetadata().fromSql(row.at("tag_metadata")).positionInHierarchy,
                     row.readInt("coordinate"), row.readInt("tag_id"), row.readString("display_name")});
    }
    return out;
  }
  // The list's trees as (tree id, hierarchy).
  std::vector<std::pair<std::int64_t, Tree>> trees(const std::string& table, std::int64_t listId) {
    std::vector<std::pair<std::int64_t, Tree>> out;
    for (const auto& row : c->select("SELECT id, tag_hierarchy_artifact_reference_id AS reference FROM " + table +
                                     " WHERE ma_tags_hierarchy_id = ?", {listId})) {
      out.emplace_back(row.readInt("id"), tree(row.readInt("reference")));
    }
    return out;
  }

  // The same shape numbered 1, 2, ... in pre-order, as the copy numbers it; `renumbered` maps old to new.
  static p::TreeNodePtr<std::int64_t> renumber(const p::TreeNodePtr<std::int64_t>& node, std::int64_t* next,
                                               std::map<std::int64_t, std::int64_t>* renumbered,
                                               std::optional<std::int64_t> parent,
                                               std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>>* order) {
    const std::int64_t mine = (*next)++;
    (*renumbered)[node->data] = mine;
    order->emplace_back(mine, parent);
    std::vector<p::TreeNodePtr<std::int64_t>> children;
    for (const auto& child : node->children) children.push_back(renumber(child, next, renumbered, mine, order));
    return std::make_shared<p::TreeNode<std::int64_t>>(mine, std::move(children));
  }

  std::size_t copy(Tsid projectId, Tsid templateListId, Tsid user, std::int64_t now) {
    c->execute("BEGIN IMMEDIATE");
    auto owner = c->select("SELECT owner_id FROM match_analysis__ma_projects WHERE id = ? AND status = 'ACTIVE'",
                           {projectId.toLong()});
    if (owner.size() != 1 || owner[0].readInt("owner_id") != user.toLong()) throw std::runtime_error("not the owner");
    auto held = c->select("SELECT id FROM match_analysis__ma_project_ma_tags_hierarchies WHERE ma_project_id = ?",
                          {projectId.toLong()});
    auto cuts = c->select("SELECT COUNT(*) AS n FROM match_analysis__video_cuts WHERE ma_project_id = ?",
                          {projectId.toLong()});
    if (!held.empty() || cuts.at(0).readInt("n") != 0) throw std::runtime_error("the bare target is not empty");

    auto source = c->select("SELECT name FROM match_analysis__ma_template_tags_hierarchies WHERE id = ? AND status = "
                            "'ACTIVE'", {templateListId.toLong()});
    if (source.size() != 1) throw std::runtime_error("the template was not found");
    const std::string name = source[0].readString("name");
    auto sourceTrees = trees("match_analysis__ma_template_video_cut_tag_hierarchies", templateListId.toLong());
    auto projectCoordinate = c->select(
        "SELECT id FROM references_manager__artifact_coordinates WHERE artifact_id = ? AND module_artifact_type = "
        "'project' AND module = 'match_analysis'", {projectId.toLong()});
    if (projectCoordinate.size() != 1) throw std::runtime_error("the project has no coordinate");
    const std::int64_t projectCoordinateId = projectCoordinate[0].readInt("id");

    const std::int64_t listId = ids.next().toLong();
    c->execute("INSERT INTO match_analysis__ma_project_ma_tags_hierarchies (id, name, ma_project_id) VALUES (?, ?, ?)",
               {listId, name, projectId.toLong()});
    std::vector<std::string> names;
    for (const auto& row : c->select("SELECT name FROM tags__tags_hierarchies WHERE name LIKE 'Tags hierarchy%' "
                                     "ESCAPE '\\' AND status = 'ACTIVE'")) {
      names.push_back(row.readString("name"));
    }
    for (const auto& [treeId, hierarchy] : sourceTrees) {
      auto sourceTags = tags("match_analysis__ma_template_video_cut_tags", treeId);
      std::int64_t next = 1;
      std::map<std::int64_t, std::int64_t> renumbered;
      std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> order;
      p::Tree<std::int64_t> shape(renumber(hierarchy.shape.root(), &next, &renumbered, std::nullopt, &order));
      std::map<std::int64_t, Tsid> coordinateAt;
      for (const auto& [position, coordinate] : hierarchy.mapping) coordinateAt.emplace(renumbered.at(position), coordinate);
      std::map<std::int64_t, std::int64_t> tagIdOf;
      for (const auto& t : sourceTags) tagIdOf.emplace(t.tagCoordinate, t.tagId);
      p::IntTsidMap mapping;
      for (const auto& [position, parent] : order) mapping.emplace_back(position, coordinateAt.at(position));

      const std::int64_t hierarchyId = ids.next().toLong(), coordinateId = ids.next().toLong();
      const std::string hierarchyName = p::TagsDao::nextHierarchyName("Tags hierarchy", names);
      names.push_back(hierarchyName);
      c->execute("INSERT INTO tags__tags_hierarchies (id, name, tree, tag_tree_ids_mapping, owner_id) VALUES (?, ?, ?, ?, ?)",
                 {hierarchyId, hierarchyName, p::TagsHierarchiesTable::convertertree().toSql(shape),
                  p::TagsHierarchiesTable::convertertagTreeIdsMapping().toSql(mapping), user.toLong()});
      c->execute("INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
                 "module_artifact_type, type, artifact_id) VALUES (?, ?, '/', 'tags', 'tag-hierarchy', 'MODULE', ?)",
                 {coordinateId, now, hierarchyId});
      c->execute("INSERT INTO authentication_controller__artifact_permissions (id, artifact_coordinate_id, target_type, "
                 "target_id, permissions) VALUES (?, ?, 'USER', ?, ?)",
                 {ids.next().toLong(), coordinateId, user.toLong(),
                  p::ArtifactPermissionsTable::converterpermissions().toSql(
                      {p::ArtifactPermissionType::view, p::ArtifactPermissionType::edit, p::ArtifactPermissionType::share})});
      for (const auto& [position, parent] : order) {
        sql::SqlValue parentValue;
        if (parent) parentValue = *parent;
        c->execute("INSERT INTO tags__tags_hierarchies_mapping (tag_id, hierarchy_id, internal_id, parent_internal_id) "
                   "VALUES (?, ?, ?, ?)",
                   {tagIdOf.at(coordinateAt.at(position).toLong()), hierarchyId, position, parentValue});
      }
      const std::int64_t treeReference = ids.next().toLong(), newTree = ids.next().toLong();
      const std::string insertReference =
          "INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
          "destination_artifact_coordinate_id, type) VALUES (?, ?, ?, ?, 'MODULE_INTERNAL_USAGE')";
      c->execute(insertReference, {treeReference, now, projectCoordinateId, coordinateId});
      c->execute("INSERT INTO match_analysis__ma_project_video_cut_tag_hierarchies (id, tag_hierarchy_artifact_reference_id, "
                 "ma_tags_hierarchy_id) VALUES (?, ?, ?)",
                 {newTree, treeReference, listId});
      for (const auto& t : sourceTags) {
        const std::int64_t reference = ids.next().toLong();
        c->execute(insertReference, {reference, now, projectCoordinateId, t.tagCoordinate});
        c->execute("INSERT INTO match_analysis__ma_project_video_cut_tags (id, pre_time, post_time, allow_cuts, "
                   "inverse_tag, tag_artifact_reference_id, video_cut_tag_hierarchy_id, tag_metadata, color_r_g_b) "
                   "VALUES (?, ?, ?, 0, NULL, ?, ?, ?, ?)",
                   {ids.next().toLong(), t.pre, t.post, reference, newTree,
                    p::MAProjectVideoCutTagsTable::convertertagMetadata().toSql(
                        p::MAVideoCutTagMetadata{renumbered.at(t.position)}),
                    t.color});
      }
    }
    // The copy as the service hands it back.
    std::size_t copied = 0;
    c->select("SELECT id, name, ma_project_id FROM match_analysis__ma_project_ma_tags_hierarchies WHERE id = ?", {listId});
    for (const auto& [treeId, hierarchy] : trees("match_analysis__ma_project_video_cut_tag_hierarchies", listId)) {
      auto copiedTags = tags("match_analysis__ma_project_video_cut_tags", treeId);
      if (copiedTags.size() != hierarchy.mapping.size()) throw std::runtime_error("a copied tag is missing");
      copied += copiedTags.size();
    }
    stamped = p::stampChangeLogs(*executor, columnTypes, ids.next());
    c->execute("COMMIT");
    return copied;
  }
};

void BM_TemplateCopy(benchmark::State& state) {
  ModuleWindow w("match_analysis_copy");
  const Tsid list = w.templateList(kTemplateTags);
  // The bare copy writes a file of its own holding the same template: a commit of another connection to the same
  // file empties every connection's page cache, which would charge each side for the other's writes.
  ModuleWindow other("match_analysis_copy_bare");
  const Tsid bareList = other.templateList(kTemplateTags);
  async::Loop::Scope scope(w.db.loop);
  BareCopy bare;
  bare.c = sql::Connection::open(other.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  bare.executor = sql::connectionExecutor(bare.c);
  // The relations kept as the application's writer keeps them.
  bare.c->execute("PRAGMA foreign_keys = ON");
  veltra::bench::SideBySide timing;
  std::size_t copied = 0, inserted = 0;
  int round = 0;
  for (auto _ : state) {
    // Each copy goes to a project of its own, made before the clock runs.
    state.PauseTiming();
    auto target = w.project("Copy " + std::to_string(round));
    auto bareTarget = other.project("Bare " + std::to_string(round++));
    state.ResumeTiming();
    timing.engine(state, [&] {
      copied = w.run(w.service->setProjectHierarchyFromTemplateHierarchy(target.id, list)).numberOfTags();
    });
    const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count();
    timing.bare([&] { inserted = bare.copy(bareTarget.id, bareList, Tsid(1), now); });
  }
  // Both files hold the same rows in every table the copy writes, so the reference wrote no more and no less.
  auto ours = sql::Connection::open(w.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  for (const char* table :
       {"match_analysis__ma_project_ma_tags_hierarchies", "match_analysis__ma_project_video_cut_tag_hierarchies",
        "match_analysis__ma_project_video_cut_tags", "tags__tags_hierarchies", "tags__tags_hierarchies_mapping",
        "references_manager__artifact_coordinates", "references_manager__artifact_references",
        "authentication_controller__artifact_permissions"}) {
    const std::string count = std::string("SELECT COUNT(*) AS n FROM ") + table;
    if (ours->select(count).at(0).readInt("n") != bare.c->select(count).at(0).readInt("n")) {
      state.SkipWithError((std::string("the two copies wrote different rows in ") + table).c_str());
    }
  }
  ours->close();
  bare.c->close();
  if (bare.stamped < static_cast<std::size_t>(3 * kTemplateTags)) state.SkipWithError("the bare change logs were not stamped");
  if (copied != static_cast<std::size_t>(kTemplateTags) || inserted != static_cast<std::size_t>(kTemplateTags)) {
    state.SkipWithError(("copied " + std::to_string(copied) + " and inserted " + std::to_string(inserted)).c_str());
  }
  timing.report(state, kTemplateTags, "tags/s");
}

BENCHMARK(BM_TemplateCopy)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
