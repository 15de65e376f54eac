// A calendar of 20,000 events over one year, 5,000 of them linked to documents of a stand-in module: loading the
// week with the most events (3,000) through the calendar's service, with the linked events given their documents'
// actions and names, beside the same events, coordinates and links read by bare SELECTs and joins on a connection
// of its own to the same file in the same run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "database_bench_support.h"
#include "stand_in_documents.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/calendar/calendar_service.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/connection.h"

namespace {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
namespace core = veltra::core;
using namespace veltra::calendar;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::bench::wait;
using veltra::persistence::ArtifactCoordinateDto;

constexpr std::int64_t kEvents = 20000;
constexpr std::int64_t kBusyWeekEvents = 3000;
constexpr std::int64_t kLinked = 5000;
constexpr std::int64_t kEventBase = 1000000;
constexpr std::int64_t kEventCoordinateBase = 2000000;
constexpr std::int64_t kDocumentCoordinateBase = 3000000;
constexpr std::int64_t kReferenceBase = 4000000;
constexpr std::int64_t kLinkBase = 5000000;

// Documents with a name, an icon and a primary "open" action each.
class Documents final : public veltra::bench::NamedDocuments, public core::ServiceWithActionsAvailableForExternalModules {
 public:
  std::vector<std::string> handledArtifactTypes() const override { return NamedDocuments::handledArtifactTypes(); }
  Future<core::ArtifactsActions> getArtifactsActions(std::optional<std::string>, std::vector<Tsid> ids) override {
    core::ArtifactsActions out;
    for (Tsid id : ids) {
      core::ActionModel open(icon(), icon(), core::ArtifactActionType::primaryAction, "open",
                             [](const core::Locale&) { return std::string("Open"); }, {}, id);
      out[id][core::ArtifactActionType::primaryAction].push_back(open);
    }
    return Future<core::ArtifactsActions>::value(std::move(out));
  }
  Future<std::vector<core::ActionModel>> getModuleActions() override {
    return Future<std::vector<core::ActionModel>>::value({});
  }
};

std::int64_t micros(DateTime t) { return t.time_since_epoch().count(); }

struct Environment {
  BenchDatabase db;
  veltra::platform::locator::Locator locator;
  std::shared_ptr<CalendarServicePrivate> service;
  DateTime busyWeek = localDateTime(2025, 3, 12, 12);
  CalendarDateRange range = getDateRange(CalendarViewType::weekly, busyWeek);

  explicit Environment(Medium medium) : db(medium, "calendar") {
    async::Loop::Scope scope(db.loop);
    auto c = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    const std::int64_t now = 1700000000000000;
    c->execute("BEGIN");
    std::string event =
        "INSERT INTO calendar__calendar_events (id, name, color_rgb, start_time, end_time, description, status, "
        "creation_date, owner_id) VALUES (?, ?, 4282549748, ?, ?, NULL, 'ACTIVE', ?, 1)";
    std::string coordinate =
        "INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, module_artifact_type, "
        "type, artifact_id) VALUES (?, ?, '/', ?, ?, 'MODULE', ?)";
    std::string reference =
        "INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
        "destination_artifact_coordinate_id, type) VALUES (?, ?, ?, ?, 'MODULE_INTERNAL_USAGE')";
    std::string link =
        "INSERT INTO calendar__calendar_event_to_actions (id, calendar_event_id, action_identifier, "
        "artifact_reference_id, creation_date) VALUES (?, ?, 'open', ?, ?)";
    for (std::int64_t i = 0; i < kEvents; ++i) {
      // The busy week holds the first 3,000; the others spread over the rest of the year.
      DateTime start = i < kBusyWeekEvents
                           ? range.start + std::chrono::minutes(i * 3)
                           : localDateTime(2025, 1, 1, 8) + std::chrono::hours(24 * (7 + i % 340)) + std::chrono::minutes(i % 600);
      if (i >= kBusyWeekEvents && start >= range.start - std::chrono::hours(2) && start <= range.end) {
        start += std::chrono::hours(24 * 8);
      }
      c->execute(event, {kEventBase + i, "Event " + std::to_string(i), micros(start), micros(start + std::chrono::hours(1)),
                         now});
      c->execute(coordinate, {kEventCoordinateBase + i, now, std::string("calendar"), std::string("event"), kEventBase + i});
      // Every fourth event links a document; the busy week's links come first.
      if (i % 4 == 0 && i / 4 < kLinked) {
        std::int64_t k = i / 4;
        c->execute(coordinate, {kDocumentCoordinateBase + k, now, std::string("documents"), std::string("document"), 9000000 + k});
        c->execute(reference, {kReferenceBase + k, now, kEventCoordinateBase + i, kDocumentCoordinateBase + k});
        c->execute(link, {kLinkBase + k, kEventBase + i, kReferenceBase + k, now});
      }
    }
    c->execute("DELETE FROM persistence__change_logs");
    c->execute("COMMIT");
    c->close();

    auto documents = std::make_shared<Documents>();
    locator.registerSingleton<core::BaseServiceWithArtifacts>(documents, "service-documents");
    locator.registerSingleton<core::ServiceWithActionsAvailableForExternalModules>(
        documents, core::ServiceWithActionsAvailableForExternalModules::getInstanceNameForModuleName("documents"));
    auto references = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<veltra::artifacts_references::ReferencesRepository>(
            db.executor, core::makeEventBroker(), veltra::artifacts_references::localIdGenerator(),
            veltra::persistence::ArtifactOwnersLookup{}, &locator),
        &locator);
    CalendarServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<CalendarRepository>(db.executor, nullptr, &locator, [] { return Tsid(1); });
    deps.references = references;
    deps.currentUserId = [] { return Tsid(1); };
    service = std::make_shared<CalendarServicePrivate>(std::move(deps));
  }
};

// The bare reference reads what the service reads, in the statements a hand-written loader would use: the events
// of the range, their coordinates, and their links joined to the linked documents' coordinates.
const char* const kBareEvents =
    "SELECT id, name, color_rgb, start_time, end_time, description, status, creation_date, owner_id "
    "FROM calendar__calendar_events WHERE status = 'ACTIVE' AND ((start_time BETWEEN ? AND ?) OR "
    "(end_time BETWEEN ? AND ?) OR (start_time < ? AND end_time > ?)) ORDER BY start_time";

std::string idList(const std::vector<sql::Row>& rows) {
  std::string out;
  for (const auto& r : rows) {
    if (!out.empty()) out += ',';
    out += std::to_string(r.readInt("id"));
  }
  return out;
}

void BM_LoadBusiestWeek(benchmark::State& state) {
  setenv("TZ", "Europe/Lisbon", 1);
  tzset();
  Environment env(Medium::tmpfs);
  async::Loop::Scope scope(env.db.loop);
  auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  veltra::bench::SideBySide timing;
  std::size_t events = 0, linked = 0, bareRows = 0;
  std::int64_t s = micros(env.range.start), e = micros(env.range.end);
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto got = std::make_shared<std::vector<CalendarEventDto>>();
      EventsCallback first = [](std::vector<CalendarEventDto>) { return Future<void>::value(); };
      EventsCallback enriched = [got](std::vector<CalendarEventDto> list) {
        *got = std::move(list);
        return Future<void>::value();
      };
      wait(env.db.loop, env.service->getEventsForView(env.busyWeek, first, enriched, CalendarViewType::weekly));
      events = got->size();
      linked = 0;
      for (const auto& ev : *got) linked += ev.action.has_value();
      benchmark::DoNotOptimize(got);
    });
    timing.bare([&] {
      auto rows = bare->select(kBareEvents, {s, e, s, e, s, e});
      std::string ids = idList(rows);
      std::string coordinatesSql =
          "SELECT id, artifact_id FROM references_manager__artifact_coordinates WHERE module = 'calendar' AND "
          "module_artifact_type = 'event' AND artifact_id IN (";
      coordinatesSql += ids;
      coordinatesSql += ')';
      auto coordinates = bare->select(coordinatesSql);
      std::string linksSql =
          "SELECT a.id, a.calendar_event_id, a.action_identifier, r.id, d.id, d.module, d.module_artifact_type "
          "FROM calendar__calendar_event_to_actions a "
          "JOIN references_manager__artifact_references r ON r.id = a.artifact_reference_id "
          "JOIN references_manager__artifact_coordinates d ON d.id = r.destination_artifact_coordinate_id "
          "WHERE a.calendar_event_id IN (";
      linksSql += ids;
      linksSql += ')';
      auto links = bare->select(linksSql);
      bareRows = coordinates.size();
      benchmark::DoNotOptimize(rows);
      benchmark::DoNotOptimize(links);
    });
  }
  bare->close();
  if (events != static_cast<std::size_t>(kBusyWeekEvents) || linked != static_cast<std::size_t>(kBusyWeekEvents / 4) ||
      bareRows != static_cast<std::size_t>(kBusyWeekEvents)) {
    state.SkipWithError(("the week's events were not all read: " + std::to_string(events) + " events, " +
                         std::to_string(linked) + " linked, " + std::to_string(bareRows) + " bare rows")
                            .c_str());
  }
  timing.report(state, static_cast<double>(events), "events/s");
}

BENCHMARK(BM_LoadBusiestWeek)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
