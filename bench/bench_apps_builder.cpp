// The apps builder on a file of 500 screens with 2,500 containers and 2,000 placed elements: the screens editor's
// load (the service's three reads and the model's content with every screen's container tree) beside the same rows
// read by three bare SELECTs; and a navigation bar's save of 1,000 new entries with targets and icons (coordinates
// and references made through the references service) beside bare inserts of the same rows in one transaction.

#include <benchmark/benchmark.h>

#include <memory>

#include "database_bench_support.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_service.h"
#include "veltra/apps_builder/screens/screens_bloc.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/persistence/database/daos/navigation_bar/navigation_bar_dao.h"
#include "veltra/persistence/database/daos/screens/screens_dao.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/connection.h"

namespace {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
namespace core = veltra::core;
namespace persistence = veltra::persistence;
using namespace veltra::apps_builder;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::bench::wait;

constexpr std::int64_t kScreens = 500;
constexpr std::int64_t kElementsPerScreen = 4;
constexpr std::int64_t kEntries = 1000;
constexpr std::int64_t kTargets = 10;

Future<void> seedScreens(std::shared_ptr<persistence::DatabaseHandle> db) {
  auto dao = db->accessObject<persistence::ScreensDao>();
  for (std::int64_t s = 0; s < kScreens; ++s) {
    Screen screen;
    screen.id = Tsid(1000000 + s);
    screen.name = "Screen " + std::to_string(s);
    screen.isMain = s == 0;
    screen.status = "ACTIVE";
    screen.ownerId = Tsid(1);
    co_await dao->insertScreen(screen);
    auto containers = buildLayoutContainers(*predefinedLayout(3), screen.id);
    for (const auto& c : containers) co_await dao->insertScreenContainer(c);
    for (std::int64_t e = 0; e < kElementsPerScreen; ++e) {
      Element element;
      element.id = newTsid();
      element.locatorInstanceName = "module_element_" + std::to_string(e);
      element.screenContainerId = containers[static_cast<std::size_t>(e + 1)].id;
      co_await dao->insertElement(element);
    }
  }
}

struct Environment {
  BenchDatabase db;
  veltra::platform::locator::Locator locator;
  std::shared_ptr<veltra::artifacts_references::ReferencesService> references;
  std::shared_ptr<ScreensServicePrivate> screens;
  std::shared_ptr<NavigationBarServicePrivate> navigation;
  std::vector<Tsid> targetScreens;
  std::vector<Tsid> icons;

  explicit Environment(Medium medium) : db(medium, "apps-builder") {
    async::Loop::Scope scope(db.loop);
    std::function<Future<void>(std::shared_ptr<persistence::DatabaseHandle>)> seed = seedScreens;
    wait(db.loop, db.executor->transaction<void>(seed));
    references = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<veltra::artifacts_references::ReferencesRepository>(
            db.executor, core::makeEventBroker(), veltra::artifacts_references::localIdGenerator(),
            persistence::ArtifactOwnersLookup{}, &locator),
        &locator);
    for (std::int64_t i = 0; i < kTargets; ++i) {
      wait(db.loop, references->createArtifactCoordinate(Tsid(1000000 + i), "screens", "screen", "/", false));
      targetScreens.push_back(Tsid(1000000 + i));
      icons.push_back(wait(db.loop, references->createArtifactCoordinate(Tsid(7000000 + i), "assets_manager", "asset", "/", false)).id);
    }
    ScreensServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<ScreensRepository>(db.executor, &locator);
    deps.references = references;
    deps.currentUserId = [] { return Tsid(1); };
    screens = std::make_shared<ScreensServicePrivate>(std::move(deps));
    NavigationBarServicePrivate::Dependencies bar;
    bar.repository = std::make_shared<NavigationBarRepository>(db.executor, &locator);
    bar.references = references;
    navigation = std::make_shared<NavigationBarServicePrivate>(std::move(bar));
  }

  // A stored bar without entries, with its coordinate.
  NavigationContent emptyBar() {
    auto row = newNavigationBar(NavigationBarConfigurations{}, std::nullopt);
    std::function<Future<std::int64_t>(std::shared_ptr<persistence::DatabaseHandle>)> insert =
        [row](std::shared_ptr<persistence::DatabaseHandle> h) {
          return h->accessObject<persistence::NavigationBarDao>()->insertNavigationBar(row);
        };
    wait(db.loop, db.executor->transaction<std::int64_t>(insert));
    wait(db.loop, references->createArtifactCoordinate(row.id, kNavigationBarModule, kNavigationBarArtifactType, "/", false));
    return NavigationContent(row);
  }
  NavigationContent withEntries(const NavigationContent& bar) const {
    std::vector<NavigationEntry> entries;
    for (std::int64_t i = 0; i < kEntries; ++i) {
      NavigationEntry e;
      e.id = newTsid();
      e.title = "Entry " + std::to_string(i);
      e.icon = icons[static_cast<std::size_t>(i % kTargets)];
      e.action = Action{ActionType::screen, targetScreens[static_cast<std::size_t>(i % kTargets)], std::nullopt};
      e.type = NavigationEntryType::entry;
      entries.push_back(e);
    }
    return NavigationContent(bar.bar(), entries);
  }
};

void BM_EditorLoad(benchmark::State& state) {
  Environment env(Medium::tmpfs);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::SideBySide timing;
  std::size_t containers = 0, elements = 0, bareRows = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto model = modelFromLoad(wait(env.db.loop, env.screens->loadAll()));
      containers = model.saved.screenContainers.size();
      elements = model.saved.elementByScreenContainer.size();
      benchmark::DoNotOptimize(model);
    });
    timing.bare([&] {
      auto s = bare->select("SELECT * FROM screens__screens WHERE status = 'ACTIVE'");
      auto c = bare->select(
          "SELECT c.* FROM screens__screen_containers c JOIN screens__screens s ON s.id = c.screen_id "
          "WHERE s.status = 'ACTIVE'");
      auto e = bare->select(
          "SELECT e.* FROM screens__elements e JOIN screens__screen_containers c ON c.id = e.screen_container_id "
          "JOIN screens__screens s ON s.id = c.screen_id WHERE s.status = 'ACTIVE'");
      bareRows = s.size() + c.size() + e.size();
      benchmark::DoNotOptimize(e);
    });
  }
  bare->close();
  if (containers != static_cast<std::size_t>(kScreens * 5) ||
      elements != static_cast<std::size_t>(kScreens * kElementsPerScreen) ||
      bareRows != static_cast<std::size_t>(kScreens * (1 + 5 + kElementsPerScreen))) {
    state.SkipWithError("not every row was read");
  }
  timing.report(state, static_cast<double>(containers), "containers/s");
}

void BM_BarSave(benchmark::State& state) {
  Environment env(Medium::tmpfs);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::SideBySide timing;
  std::int64_t next = 50000000;
  for (auto _ : state) {
    auto saved = env.emptyBar();
    auto draft = env.withEntries(saved);
    timing.engine(state, [&] { benchmark::DoNotOptimize(wait(env.db.loop, env.navigation->saveNavigationBar(draft, saved))); });
    timing.bare([&] {
      bare->execute("BEGIN");
      for (const auto& e : draft.entries()) {
        std::int64_t coordinate = next++;
        bare->execute(
            "INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
            "module_artifact_type, type, artifact_id) VALUES (?, 0, '/', 'NavigationBar', 'navigation-entry', 'MODULE', ?)",
            {coordinate, next++});
        bare->execute(
            "INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
            "destination_artifact_coordinate_id, type) VALUES (?, 0, ?, ?, 'MODULE_INTERNAL_USAGE')",
            {next++, coordinate, coordinate});
        bare->execute(
            "INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
            "destination_artifact_coordinate_id, type) VALUES (?, 0, ?, ?, 'MODULE_INTERNAL_USAGE')",
            {next++, e.icon->toLong(), coordinate});
        bare->execute(
            "INSERT INTO navigation_bar__navigation_entries (id, title, icon, confs, associated_parent_entry_id, action, "
            "type) VALUES (?, ?, ?, NULL, NULL, ?, 'entry')",
            {next++, e.title, e.icon->toLong(), persistence::ActionTypeConverter::text(*e.action)});
      }
      bare->execute("COMMIT");
    });
  }
  bare->close();
  timing.report(state, static_cast<double>(kEntries), "entries/s");
}

BENCHMARK(BM_EditorLoad)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarSave)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
