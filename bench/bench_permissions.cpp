// A tenant of 2,000 users, 200 roles and 100 groups whose divider uses 500 artifacts: opening the divider's
// permissions as the manager does (the artifact, its associated artifacts, every receiver, the signed-in user's
// rights), and the access check that other modules ask of 1,000 artifacts; each beside bare SELECTs of the same
// rows on a bare connection to the same file in the same run.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "database_bench_support.h"
#include "veltra/authentication_controller/manage_artifact_permissions_bloc.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
namespace core = veltra::core;
namespace persistence = veltra::persistence;
using namespace veltra::authentication_controller;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::bench::wait;

constexpr std::int64_t kUsers = 2000, kRoles = 200, kGroups = 100, kAssociated = 500, kChecked = 1000;
constexpr std::int64_t kUserBase = 10000, kRoleBase = 20000, kGroupBase = 30000, kLinkBase = 40000,
                       kMembershipBase = 50000, kGroupRoleBase = 60000, kCoordinateBase = 100000;
const Tsid kDivider(kCoordinateBase);
const Tsid kSignedIn(kUserBase);

Tsid coordinate(std::int64_t k) { return Tsid(kCoordinateBase + k); }

// Each artifact: its owner's row, a role's row, a role in a group's row every third one and the grant to everyone
// every tenth one.
std::vector<persistence::ArtifactPermission> permissionRows() {
  using T = ArtifactPermissionType;
  using K = PermissionTargetType;
  std::vector<persistence::ArtifactPermission> rows;
  std::int64_t id = 1000000;
  auto add = [&](Tsid artifact, K type, std::optional<Tsid> target, std::vector<T> permissions) {
    persistence::ArtifactPermission row;
    row.id = Tsid(id++);
    row.artifactCoordinateId = artifact;
    row.targetType = type;
    row.targetId = target;
    row.permissions = std::move(permissions);
    rows.push_back(std::move(row));
  };
  for (std::int64_t k = 0; k <= kChecked; ++k) {
    add(coordinate(k), K::user, Tsid(kUserBase + k % kUsers), {T::view, T::edit, T::share});
    add(coordinate(k), K::role, Tsid(kRoleBase + k % kRoles), {T::view});
    if (k % 3 == 0) add(coordinate(k), K::roleInGroup, Tsid(kGroupRoleBase + k % (2 * kGroups)), {T::view, T::edit});
    if (k % 10 == 0) add(coordinate(k), K::all, std::nullopt, {T::view});
  }
  return rows;
}

// A coroutine of its own: its arguments live as long as it runs, which a lambda's captures do not.
async::Future<void> storeEach(std::shared_ptr<persistence::DatabaseHandle> db,
                              std::vector<persistence::ArtifactPermission> rows) {
  auto dao = db->accessObject<persistence::PermissionsDao>();
  for (const auto& row : rows) co_await dao->createArtifactPermission(row);
}

async::Future<void> storePermissions(std::shared_ptr<persistence::DatabaseExecutor> executor,
                                     std::vector<persistence::ArtifactPermission> rows) {
  return executor->transaction<void>(
      [rows](std::shared_ptr<persistence::DatabaseHandle> db) { return storeEach(std::move(db), rows); });
}

struct Environment {
  BenchDatabase db;
  std::shared_ptr<AuthenticationManagementServicePrivate> service;
  veltra::platform::tsid::TsidGenerator ids;
  bool administrator = false;

  explicit Environment(Medium medium) : db(medium, "permissions") {
    async::Loop::Scope scope(db.loop);
    auto c = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    const std::int64_t now = 1700000000000000;
    c->execute("BEGIN");
    for (std::int64_t u = 0; u < kUsers; ++u) {
      c->execute("INSERT INTO authentication_controller__users (id, email, first_name, last_name, external_id) "
                 "VALUES (?, ?, ?, ?, ?)",
                 {kUserBase + u, "user" + std::to_string(u) + "@club.test", "First" + std::to_string(u),
                  "Last" + std::to_string(u), "subject-" + std::to_string(u)});
    }
    for (std::int64_t r = 0; r < kRoles; ++r) {
      c->execute("INSERT INTO authentication_controller__functional_roles (id, name) VALUES (?, ?)",
                 {kRoleBase + r, "Role " + std::to_string(r)});
    }
    for (std::int64_t g = 0; g < kGroups; ++g) {
      c->execute("INSERT INTO authentication_controller__functional_groups (id, name) VALUES (?, ?)",
                 {kGroupBase + g, "Group " + std::to_string(g)});
      // Two roles in each group.
      for (std::int64_t i = 0; i < 2; ++i) {
        c->execute("INSERT INTO authentication_controller__functional_group_to_functional_roles (id, "
                   "functional_group_id, functional_role_id) VALUES (?, ?, ?)",
                   {kGroupRoleBase + 2 * g + i, kGroupBase + g, kRoleBase + (2 * g + i) % kRoles});
      }
    }
    // Every user holds one role, and holds it in one group.
    for (std::int64_t u = 0; u < kUsers; ++u) {
      std::int64_t group = u % kGroups;
      std::int64_t role = (2 * group) % kRoles;
      c->execute("INSERT INTO authentication_controller__user_to_functional_roles (id, user_id, functional_role_id) "
                 "VALUES (?, ?, ?)",
                 {kLinkBase + u, kUserBase + u, kRoleBase + role});
      c->execute("INSERT INTO authentication_controller__user_to_functional_role_to_functional_groups (id, "
                 "user_to_functional_role_id, functional_group_id) VALUES (?, ?, ?)",
                 {kMembershipBase + u, kLinkBase + u, kGroupBase + group});
    }
    for (std::int64_t k = 0; k <= kChecked; ++k) {
      c->execute("INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
                 "module_artifact_type, type, artifact_id) VALUES (?, ?, '/', ?, ?, 'MODULE', ?)",
                 {coordinate(k).toLong(), now, std::string(k == 0 ? "dossier" : "documents"),
                  std::string(k == 0 ? "divider" : "document"), 5000000 + k});
    }
    c->execute("COMMIT");
    c->close();
    wait(db.loop, storePermissions(db.executor, permissionRows()));

    AuthenticationManagementServicePrivate::Dependencies deps;
    deps.executor = db.executor;
    deps.newId = [this] { return async::Future<Tsid>::value(ids.next()); };
    deps.userProfile = [] {
      return async::Future<std::optional<UserProfile>>::value(
          UserProfile{kSignedIn, "First0", "Last0", "user0@club.test", std::nullopt, std::nullopt});
    };
    deps.identitySubject = [] { return std::optional<std::string>("subject-0"); };
    deps.isAdministrator = [this] { return administrator; };
    deps.artifactMetadata = [](std::vector<Tsid> wanted) {
      MetadataById out;
      for (Tsid id : wanted) {
        out.emplace(id, core::ArtifactMetadata(id, "Artifact " + id.toDecimal(), id == kDivider ? "dossier" : "documents",
                                               core::IconData{}, kSignedIn));
      }
      return async::Future<MetadataById>::value(out);
    };
    // The divider uses the first 500 documents; they use nothing.
    deps.internalUsages = [](std::vector<Tsid> wanted) {
      std::map<Tsid, std::vector<Tsid>> out;
      for (Tsid id : wanted) {
        if (id != kDivider) continue;
        for (std::int64_t k = 1; k <= kAssociated; ++k) out[id].push_back(coordinate(k));
      }
      return async::Future<std::map<Tsid, std::vector<Tsid>>>::value(out);
    };
    service = std::make_shared<AuthenticationManagementServicePrivate>(std::move(deps));
  }
};

std::string idList(std::int64_t from, std::int64_t to) {
  std::string out;
  for (std::int64_t k = from; k <= to; ++k) {
    if (k != from) out += ',';
    out += std::to_string(coordinate(k).toLong());
  }
  return out;
}

// The manager's load of the divider (an owner's view: every control it offers) against the rows it reads, by plain
// SELECTs: the 501 artifacts' permission rows and the whole directory.
void BM_OpenDividerPermissions(benchmark::State& state) {
  Environment env(Medium::tmpfs);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  const std::string artifacts = idList(0, kAssociated);
  const std::vector<std::string> selects{
      "SELECT * FROM authentication_controller__artifact_permissions WHERE artifact_coordinate_id IN (" + artifacts + ")",
      "SELECT * FROM authentication_controller__users",
      "SELECT * FROM authentication_controller__functional_roles",
      "SELECT * FROM authentication_controller__functional_groups",
      "SELECT * FROM authentication_controller__functional_group_to_functional_roles",
      "SELECT * FROM authentication_controller__user_to_functional_roles",
      "SELECT * FROM authentication_controller__user_to_functional_role_to_functional_groups",
      "SELECT * FROM references_manager__artifact_coordinates WHERE id IN (" + artifacts + ")"};
  veltra::bench::SideBySide timing;
  std::size_t associated = 0, bareRows = 0;
  bool loaded = true;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto bloc = std::make_shared<AuthControllerManageArtifactPermissionsBloc>(env.service);
      bloc->add<AuthControllerManageArtifactPermissionsInitializerEvent>(kDivider);
      env.db.loop.runUntil([&] { return bloc->state().kind != ManageArtifactPermissionsStateKind::initial &&
                                        bloc->state().kind != ManageArtifactPermissionsStateKind::loading; },
                           std::chrono::minutes(5));
      loaded = loaded && bloc->state().isLoaded();
      if (bloc->state().isLoaded()) {
        associated = artifactsInPreOrder(bloc->state().model->selectedPermissions.associatedArtifacts()).size();
      }
      wait(env.db.loop, bloc->close());
    });
    timing.bare([&] {
      bareRows = 0;
      for (const auto& q : selects) bareRows += bare->select(q).size();
      benchmark::DoNotOptimize(bareRows);
    });
  }
  bare->close();
  if (!loaded || associated != static_cast<std::size_t>(kAssociated)) state.SkipWithError("the divider's permissions did not load");
  timing.report(state, 1, "opens/s");
}

// What a user who is no administrator may do on 1,000 artifacts, against the rows the check reads by plain SELECTs.
void BM_AccessCheckOfArtifacts(benchmark::State& state) {
  Environment env(Medium::tmpfs);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  const std::string artifacts = idList(1, kChecked);
  const std::string user = std::to_string(kSignedIn.toLong());
  const std::vector<std::string> selects{
      "SELECT * FROM authentication_controller__users WHERE id = " + user,
      "SELECT * FROM authentication_controller__user_to_functional_roles WHERE user_id = " + user,
      "SELECT m.* FROM authentication_controller__user_to_functional_role_to_functional_groups m JOIN "
      "authentication_controller__user_to_functional_roles l ON l.id = m.user_to_functional_role_id WHERE l.user_id = " +
          user,
      "SELECT * FROM authentication_controller__artifact_permissions WHERE artifact_coordinate_id IN (" + artifacts + ")"};
  std::vector<Tsid> asked;
  for (std::int64_t k = 1; k <= kChecked; ++k) asked.push_back(coordinate(k));
  veltra::bench::SideBySide timing;
  std::size_t answered = 0, granted = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto result = wait(env.db.loop, env.service->getEffectivePermissionsForArtifacts(asked));
      answered = result.size();
      granted = 0;
      for (const auto& [id, set] : result) granted += set.empty() ? 0 : 1;
      benchmark::DoNotOptimize(result);
    });
    timing.bare([&] {
      std::size_t rows = 0;
      for (const auto& q : selects) rows += bare->select(q).size();
      benchmark::DoNotOptimize(rows);
    });
  }
  bare->close();
  // The signed-in user owns every 2,000th artifact, holds one role and sees what everyone may.
  if (answered != static_cast<std::size_t>(kChecked) || granted == 0) state.SkipWithError("the check answered wrongly");
  timing.report(state, static_cast<double>(kChecked), "artifacts/s");
}

BENCHMARK(BM_OpenDividerPermissions)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccessCheckOfArtifacts)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
