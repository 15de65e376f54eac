// New coordinates with their references in one call, on a file with the whole schema and its change-log triggers:
// what it stores, logs, announces and answers is what the same creations one by one leave, and a refused item
// leaves nothing.

#include <gtest/gtest.h>

#include "veltra/artifacts_references/references.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::artifacts_references {
namespace {

using namespace persistence::testing;

// What one run left: every column of the new rows, the change logs it wrote (their commit's stamp and time left
// out), the notices and the answer.
struct Written {
  std::vector<std::vector<std::string>> coordinates, references, changeLogs;
  std::vector<std::pair<int, Tsid>> notices;
  std::vector<CreatedCoordinateWithReference> answer;
};

std::vector<std::vector<std::string>> texts(const persistence::SqlRows& rows) {
  std::vector<std::vector<std::string>> out;
  for (const auto& r : rows.rows) {
    std::vector<std::string> row;
    for (const auto& v : r.values) row.push_back(std::holds_alternative<std::nullptr_t>(v) ? "NULL" : persistence::sqlValueText(v));
    out.push_back(std::move(row));
  }
  return out;
}

class CoordinatesWithReferencesTest : public DaoTest {
 protected:
  static constexpr std::int64_t kFirstNewId = 1'000'000;

  CoordinatesWithReferencesTest() : savedClock(persistence::ArtifactCoordinateDto::clock()) {
    persistence::ArtifactCoordinateDto::clock() = [] { return core::DateTime(std::chrono::microseconds(1'700'000'000'000'000)); };
    platform::async::Loop::Scope scope(host.loop);
    subscription = host.broker->subscribe("test", "coordinates", core::eventTypes<persistence::TableUpdateEvent>(), false)
                       .listen([this](core::EventPtr e) {
                         const auto& data = *dynamic_cast<const persistence::TableUpdateEvent*>(e.get())->payload;
                         notices.emplace_back(static_cast<int>(data.action), data.primaryKey.at("id"));
                       });
  }
  ~CoordinatesWithReferencesTest() override { persistence::ArtifactCoordinateDto::clock() = savedClock; }

  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }
  ArtifactCoordinateDto destination(std::int64_t artifact) {
    return run([&] { return service->createArtifactCoordinate(Tsid(artifact), "screens", "screen", "/", false); });
  }
  std::int64_t lastChangeLog() {
    auto rows = sql("SELECT COALESCE(MAX(id), 0) AS n FROM persistence__change_logs");
    return *rows.rows.at(0).integer("n");
  }
  Written written(std::int64_t logsAfter) {
    Written w;
    const std::string newRows = " WHERE id >= " + std::to_string(kFirstNewId) + " ORDER BY id";
    w.coordinates = texts(sql("SELECT * FROM references_manager__artifact_coordinates" + newRows));
    w.references = texts(sql("SELECT * FROM references_manager__artifact_references" + newRows));
    w.changeLogs = texts(sql(
        "SELECT kind, \"table\", object_primary_key, changes, version_hash IS NOT NULL, schema_version FROM "
        "persistence__change_logs WHERE id > ? ORDER BY id",
        persistence::sqlArgs(logsAfter)));
    w.notices = std::move(notices);
    notices.clear();
    return w;
  }
  // Takes the new rows and their change logs away again, leaving no trace of the removal either.
  void forget(std::int64_t logsAfter) {
    const std::string newRows = " WHERE id >= " + std::to_string(kFirstNewId);
    sql("DELETE FROM references_manager__artifact_references" + newRows);
    sql("DELETE FROM references_manager__artifact_coordinates" + newRows);
    sql("DELETE FROM persistence__change_logs WHERE id > ?", persistence::sqlArgs(logsAfter));
    notices.clear();
    nextId = kFirstNewId;
  }

  std::function<core::DateTime()> savedClock;
  std::int64_t nextId = 1;
  IdGenerator ids = [this](IdentityValues, bool) { return Future<Tsid>::value(Tsid(nextId++)); };
  std::shared_ptr<ReferencesRepository> repository =
      std::make_shared<ReferencesRepository>(host.logged, host.broker, ids);
  std::shared_ptr<ReferencesService> service = std::make_shared<ReferencesServiceImplementation>(repository, nullptr);
  std::vector<std::pair<int, Tsid>> notices;
  platform::async::StreamSubscription subscription;
};

TEST_F(CoordinatesWithReferencesTest, OneCallLeavesWhatOneByOneLeavesInATransactionOrOnItsOwn) {
  auto screen = destination(1), other = destination(2);
  auto entry = [](std::int64_t artifact, std::optional<Tsid> to, std::optional<ArtifactReferenceType> type = std::nullopt) {
    return NewCoordinateWithReference{Tsid(artifact), "NavigationBar", "navigation-entry", "/", to, type};
  };
  // With and without a reference, a destination shared by two sources, both types of reference.
  const std::vector<NewCoordinateWithReference> items{
      entry(10, screen.id), entry(11, std::nullopt), entry(12, screen.id),
      entry(13, other.id, ArtifactReferenceType::association), entry(14, other.id)};

  for (bool inTransaction : {true, false}) {
    std::vector<Written> runs;
    for (bool oneByOne : {true, false}) {
      forget(lastChangeLog());
      const auto before = lastChangeLog();
      auto call = [&] {
        return oneByOne ? service->ReferencesService::createArtifactCoordinatesWithReferences(items, true)
                        : service->createArtifactCoordinatesWithReferences(items, true);
      };
      std::vector<CreatedCoordinateWithReference> answer;
      if (inTransaction) {
        answer = run([&] {
          return repository->transaction<std::vector<CreatedCoordinateWithReference>>(
              [call] { return call(); });
        });
      } else {
        answer = run(call);
      }
      runs.push_back(written(before));
      runs.back().answer = std::move(answer);
    }
    const auto& one = runs[0];
    const auto& batched = runs[1];
    SCOPED_TRACE(inTransaction ? "in a transaction" : "on its own");
    ASSERT_EQ(one.coordinates.size(), items.size());
    ASSERT_EQ(one.references.size(), 4u);
    ASSERT_EQ(one.changeLogs.size(), items.size() + 4);
    EXPECT_EQ(batched.coordinates, one.coordinates);
    EXPECT_EQ(batched.references, one.references);
    EXPECT_EQ(batched.changeLogs, one.changeLogs);
    EXPECT_EQ(batched.notices, one.notices);
    ASSERT_EQ(batched.answer.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(batched.answer[i].coordinate, one.answer[i].coordinate) << i;
      EXPECT_EQ(batched.answer[i].coordinate.artifactId, items[i].artifactId) << i;
      EXPECT_EQ(batched.answer[i].reference, one.answer[i].reference) << i;
      ASSERT_EQ(batched.answer[i].reference.has_value(), items[i].destination.has_value()) << i;
      if (!items[i].destination) continue;
      EXPECT_EQ(batched.answer[i].reference->sourceArtifactCoordinateId, batched.answer[i].coordinate.id) << i;
      EXPECT_EQ(batched.answer[i].reference->destinationArtifactCoordinateId, *items[i].destination) << i;
    }
    // Each coordinate is logged before its reference, as one by one writes them.
    for (std::size_t i = 0; i + 1 < batched.changeLogs.size(); ++i) {
      if (batched.changeLogs[i + 1][1] == "references_manager__artifact_references") {
        EXPECT_EQ(batched.changeLogs[i][1], "references_manager__artifact_coordinates") << i;
      }
    }
  }
  EXPECT_TRUE(run([&] { return service->createArtifactCoordinatesWithReferences({}, true); }).empty());
}

TEST_F(CoordinatesWithReferencesTest, ARefusedItemLeavesNothingOfTheCall) {
  auto screen = destination(1);
  struct Case {
    const char* what;
    NewCoordinateWithReference refused;
  };
  const std::vector<Case> cases{
      // The artifact already has a coordinate of that module and type.
      {"a coordinate stored already", {Tsid(1), "screens", "screen", "/", std::nullopt, std::nullopt}},
      // The foreign key refuses a reference to a coordinate that does not exist.
      {"a missing destination", {Tsid(22), "NavigationBar", "navigation-entry", "/", Tsid(424242), std::nullopt}},
  };
  for (const auto& c : cases) {
    for (bool inTransaction : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (inTransaction ? ", in a transaction" : ", on its own"));
      forget(lastChangeLog());
      const auto before = lastChangeLog();
      std::vector<NewCoordinateWithReference> items{
          {Tsid(20), "NavigationBar", "navigation-entry", "/", screen.id, std::nullopt}, c.refused,
          {Tsid(21), "NavigationBar", "navigation-entry", "/", screen.id, std::nullopt}};
      auto call = [&] { return service->createArtifactCoordinatesWithReferences(items, true); };
      if (inTransaction) {
        EXPECT_THROW(run([&] {
                       return repository->transaction<std::vector<CreatedCoordinateWithReference>>(
                           [call] { return call(); });
                     }),
                     persistence::SqlError);
      } else {
        EXPECT_THROW(run(call), persistence::SqlError);
      }
      auto w = written(before);
      EXPECT_TRUE(w.coordinates.empty());
      EXPECT_TRUE(w.references.empty());
      EXPECT_TRUE(w.changeLogs.empty());
      EXPECT_TRUE(w.notices.empty());
    }
  }
}

}  // namespace
}  // namespace veltra::artifacts_references
