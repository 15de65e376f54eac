// Saved views and their virtual columns, over the user-defined tables and derived from other views, on a real
// encrypted file: both kinds are read, exported, soft-deleted and updated by one set of cases.

#include "veltra/persistence/database/daos/dynamic_database/data_views_dao.h"
#include "veltra/persistence/database/daos/persistence/derived_data_view_dao.h"
#include "veltra/persistence/database/daos/references_manager/references_manager_dao.h"
#include "veltra/persistence/data_sources/derived/derived_data_view.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::persistence::testing {
namespace {

class DataViewsDaoTest : public DaoTest {
 protected:
  static DynamicDataViewValues dynamicView(std::string name, bool exported = false) {
    DynamicDataViewValues v;
    v.name = std::move(name);
    v.ownerId = Tsid(7);
    v.createdByArtifactCoordinateId = Tsid(70);
    v.isExported = exported;
    v.columns = {Tsid(1), Tsid(2)};
    v.relationIds = {Tsid(3)};
    return v;
  }
  static DerivedDataViewValues derivedView(std::string name, bool exported = false) {
    DerivedDataViewValues v;
    v.name = std::move(name);
    v.ownerId = Tsid(7);
    v.createdByArtifactCoordinateId = Tsid(80);
    v.baseDataViewArtifactCoordinateId = Tsid(90);
    v.isExported = exported;
    v.columns = {Tsid(4)};
    return v;
  }
};

TEST_F(DataViewsDaoTest, BothKindsOfViewsAreListedExportedAndSoftDeletedAlike) {
  auto filter = FilterExpression::conditional(Tsid(1), ConditionalFilterExpressionOperator::equals, Json("x"));
  auto withFilter = dynamicView("filtered");
  withFilter.filterExpression = filter;
  auto stored = transaction<DataViewsDao>([withFilter](auto dao) -> Future<DynamicTableDataView> {
    co_await dao->createDynamicTableDataView(Tsid(2), dynamicView("second", true));
    co_return co_await dao->createDynamicTableDataView(Tsid(1), withFilter);
  });
  EXPECT_EQ(stored.status, std::optional<std::string>("ACTIVE"));
  EXPECT_EQ(stored.filterExpression, std::optional<FilterExpression>(filter));
  EXPECT_FALSE(stored.cloneMetadata.has_value());
  transaction<DerivedDataViewDao>([](auto dao) -> Future<void> {
    co_await dao->createDerivedDataView(Tsid(1), derivedView("derived one"));
    co_await dao->createDerivedDataView(Tsid(2), derivedView("derived two", true));
  });

  // Soft-delete view 2 of each kind, export view 1; an unknown identifier changes nothing.
  transaction<DataViewsDao>([](auto dao) -> Future<void> {
    co_await dao->softDeleteDynamicTableDataView(Tsid(2));
    co_await dao->exportDynamicDataView(Tsid(1));
    co_await dao->exportDynamicDataView(Tsid(99));
  });
  struct Counts {
    std::int64_t deleted, exported, unknown;
  };
  auto derivedCounts = transaction<DerivedDataViewDao>([](auto dao) -> Future<Counts> {
    auto d = co_await dao->softDeleteDataView(Tsid(2));
    auto e = co_await dao->exportDataViewById(Tsid(1));
    auto u = co_await dao->softDeleteDataView(Tsid(99));
    co_return Counts{d, e, u};
  });
  EXPECT_EQ(derivedCounts.deleted, 1);
  EXPECT_EQ(derivedCounts.exported, 1);
  EXPECT_EQ(derivedCounts.unknown, 0);

  struct Seen {
    std::vector<std::string> exported;
    std::vector<std::string> names;
    std::optional<std::string> deletedStatus;
    std::optional<std::string> exportingModule;
  };
  auto dynamic = read<DataViewsDao>([](auto dao) -> Future<Seen> {
    Seen s;
    for (const auto& v : co_await dao->getExportedDataViews()) s.exported.push_back(v.name);
    for (const auto& n : co_await dao->getDynamicTableDataViewNamesAndCreatedByArtifactCoordinateId()) {
      s.names.push_back(n.name);
      EXPECT_EQ(n.createdByArtifactCoordinateId, Tsid(70));
    }
    s.deletedStatus = (co_await dao->getDynamicTableDataView(Tsid(2)))->status;
    s.exportingModule = (co_await dao->getDynamicTableDataView(Tsid(1)))->isExportedByModule;
    co_return s;
  });
  auto derived = read<DerivedDataViewDao>([](auto dao) -> Future<Seen> {
    Seen s;
    for (const auto& v : co_await dao->getExportedDataViews()) s.exported.push_back(v.name);
    for (const auto& n : co_await dao->getDerivedDataViewNamesAndCreatedByArtifactCoordinateId()) {
      s.names.push_back(n.name);
      EXPECT_EQ(n.createdByArtifactCoordinateId, Tsid(80));
    }
    s.deletedStatus = (co_await dao->getDerivedDataView(Tsid(2)))->status;
    s.exportingModule = (co_await dao->getDerivedDataView(Tsid(1)))->isExportedByModule;
    co_return s;
  });
  struct Case {
    const char* name;
    Seen seen;
    std::vector<std::string> exported, names;
  };
  for (auto& c : std::vector<Case>{{"user-defined", dynamic, {"filtered", "second"}, {"filtered"}},
                                   {"derived", derived, {"derived one", "derived two"}, {"derived one"}}}) {
    SCOPED_TRACE(c.name);
    std::sort(c.seen.exported.begin(), c.seen.exported.end());
    EXPECT_EQ(c.seen.exported, c.exported) << "a deleted exported view stays exported";
    EXPECT_EQ(c.seen.names, c.names) << "deleted views are not named";
    EXPECT_EQ(c.seen.deletedStatus, std::optional<std::string>("DELETED"));
    EXPECT_EQ(c.seen.exportingModule, std::optional<std::string>("document_manager"));
  }
}

TEST_F(DataViewsDaoTest, UpdatesWriteEveryColumnButStatusAndClearNulls) {
  auto first = dynamicView("first");
  first.filterExpression = FilterExpression::andOf({});
  first.isExportedByModule = "document_manager";
  transaction<DataViewsDao>([first](auto dao) -> Future<void> {
    co_await dao->createDynamicTableDataView(Tsid(1), first);
    co_await dao->softDeleteDynamicTableDataView(Tsid(1));
  });
  auto changed = transaction<DataViewsDao>([](auto dao) { return dao->updateDynamicDataView(Tsid(1), dynamicView("renamed")); });
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(transaction<DataViewsDao>([](auto dao) { return dao->updateDynamicDataView(Tsid(5), dynamicView("x")); }), 0);
  auto view = *read<DataViewsDao>([](auto dao) { return dao->getDynamicTableDataView(Tsid(1)); });
  EXPECT_EQ(view.name, "renamed");
  EXPECT_FALSE(view.filterExpression.has_value());
  EXPECT_FALSE(view.isExportedByModule.has_value());
  EXPECT_EQ(view.status, std::optional<std::string>("DELETED"));
  EXPECT_EQ(view.relationIds.ids, std::vector<Tsid>{Tsid(3)});
  auto logs = changeLogs("dynamic_database__dynamic_table_data_views");
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[2].changes["name"]["newValue"], "renamed");
}

TEST_F(DataViewsDaoTest, VirtualColumnsKeepOrClearTheirReferenceAsEachKindAllows) {
  // Views 10 and 11 of both kinds and the reference 5 the columns' formulas use.
  transaction<ReferencesManagerDao>([](auto dao) -> Future<void> {
    co_await dao->insertArtifactCoordinate(Tsid(1), Tsid(100), "flows", "formula", "/");
    co_await dao->insertReference(Tsid(5), Tsid(1), Tsid(1), core::ArtifactReferenceType::moduleInternalUsage);
  });
  transaction<DataViewsDao>([](auto dao) -> Future<void> {
    co_await dao->createDynamicTableDataView(Tsid(10), dynamicView("ten"));
    co_await dao->createDynamicTableDataView(Tsid(11), dynamicView("eleven"));
  });
  transaction<DerivedDataViewDao>([](auto dao) { return dao->createDerivedDataView(Tsid(10), derivedView("ten")); });
  transaction<DataViewsVirtualColumnsDao>([](auto dao) -> Future<void> {
    co_await dao->createVirtualColumn(Tsid(1), Tsid(10), Tsid(20), "a", Tsid(5));
    co_await dao->createVirtualColumn(Tsid(2), Tsid(10), Tsid(20), "b", Tsid(5));
    co_await dao->createVirtualColumn(Tsid(3), Tsid(11), Tsid(20), "c");
  });
  auto derivedStored = transaction<DerivedDataViewVirtualColumnsDao>(
      [](auto dao) { return dao->createVirtualColumn(Tsid(1), Tsid(10), Tsid(20), "d", Tsid(5)); });
  EXPECT_EQ(derivedStored.columnType, ColumnType::dynamic);
  EXPECT_EQ(derivedStored.resolverName, "FormulaVirtualColumnResolver");

  transaction<DataViewsVirtualColumnsDao>([](auto dao) -> Future<void> {
    co_await dao->updateVirtualColumn(Tsid(1), platform::sql::Value<std::optional<Tsid>>(), "a2");
    co_await dao->updateVirtualColumn(Tsid(2), platform::sql::Value<std::optional<Tsid>>(std::optional<Tsid>()), "b2");
  });
  auto createdAt = derivedStored.createdAt;
  transaction<DerivedDataViewVirtualColumnsDao>([](auto dao) { return dao->updateVirtualColumn(Tsid(1), std::nullopt, "d2"); });

  auto columns = read<DataViewsVirtualColumnsDao>([](auto dao) { return dao->getVirtualColumnsByDataViewId(Tsid(10)); });
  ASSERT_EQ(columns.size(), 2u);
  std::sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  EXPECT_EQ(columns[0].name, "a2");
  EXPECT_EQ(columns[0].artifactReferenceId, std::optional<Tsid>(Tsid(5))) << "absent keeps";
  EXPECT_EQ(columns[1].artifactReferenceId, std::nullopt) << "present null clears";
  auto derived = read<DerivedDataViewVirtualColumnsDao>([](auto dao) { return dao->getVirtualColumnsByDataViewId(Tsid(10)); });
  ASSERT_EQ(derived.size(), 1u);
  EXPECT_EQ(derived[0].name, "d2");
  EXPECT_EQ(derived[0].artifactReferenceId, std::optional<Tsid>(Tsid(5)));
  EXPECT_EQ(derived[0].createdAt, createdAt);

  EXPECT_EQ(transaction<DataViewsVirtualColumnsDao>([](auto dao) { return dao->deleteVirtualColumn(Tsid(3)); }), 1);
  EXPECT_EQ(transaction<DataViewsVirtualColumnsDao>([](auto dao) { return dao->deleteVirtualColumn(Tsid(3)); }), 0);
}

// The database repository of derived views stores a new one's row with its coordinate, made by the references
// service (no identity required), and its creator's owner permission, in one go.
TEST_F(DataViewsDaoTest, ADerivedViewIsStoredWithItsCoordinateAndItsOwnersPermission) {
  platform::locator::Locator locator;
  std::vector<std::pair<Tsid, Tsid>> permissions;
  std::vector<bool> identities;
  locator.registerFactory<Tsid>([] { return std::make_shared<Tsid>(Tsid(77)); }, "currentUserId");
  locator.registerFactoryParam<Future<void>, Tsid, Tsid>(
      [&](Tsid coordinate, Tsid user) {
        permissions.emplace_back(coordinate, user);
        return std::make_shared<Future<void>>(Future<void>::value());
      },
      kCreatePermissionsName);
  auto executor = host.logged;
  locator.registerFactoryParam<Future<ArtifactCoordinateDto>, ArtifactCoordinateDto, bool>(
      [&identities, executor](ArtifactCoordinateDto c, bool requiresIdentity) {
        identities.push_back(requiresIdentity);
        std::function<Future<ArtifactCoordinate>(std::shared_ptr<DatabaseHandle>)> store = [c](auto db) {
          return db->template accessObject<ReferencesManagerDao>()->insertArtifactCoordinate(
              Tsid(60), c.artifactId, c.module, c.moduleArtifactType, c.path);
        };
        return std::make_shared<Future<ArtifactCoordinateDto>>(
            executor->transaction<ArtifactCoordinate>(std::move(store)).then([](ArtifactCoordinate row) {
              return ArtifactCoordinateDto::from(row);
            }));
      },
      kCreateArtifactCoordinateName);
  auto repository = data_sources::makeDerivedDataViewRepository(host.logged, host.broker, &locator);
  data_sources::DerivedDataViewRecord record;
  record.id = Tsid(12);
  record.name = "kept";
  record.ownerId = Tsid(77);
  record.createdByArtifactCoordinateId = Tsid(80);
  record.baseDataViewArtifactCoordinateId = Tsid(90);
  record.columnIds = {Tsid(4)};
  inWindow(host, all(), [&] { return repository->create(record); });

  EXPECT_EQ(permissions, (std::vector<std::pair<Tsid, Tsid>>{{Tsid(60), Tsid(77)}}));
  EXPECT_EQ(identities, std::vector<bool>{false});
  EXPECT_EQ(inWindow(host, all(), [&] { return repository->getArtifactCoordinateIdByDataViewId(Tsid(12)); }),
            std::optional<Tsid>(Tsid(60)));
  auto coordinates =
      inWindow(host, all(), [&] { return repository->getArtifactCoordinatesByIds({Tsid(60), Tsid(61)}); });
  ASSERT_EQ(coordinates.size(), 1u);
  EXPECT_EQ(coordinates[0].artifactId, Tsid(12));
  EXPECT_EQ(coordinates[0].module, "persistence");
  EXPECT_EQ(coordinates[0].moduleArtifactType, "derived_data_view");
  EXPECT_EQ(coordinates[0].path, "/");
  EXPECT_EQ(read<DerivedDataViewDao>([](auto dao) { return dao->getDerivedDataView(Tsid(12)); })->name, "kept");
}

}  // namespace
}  // namespace veltra::persistence::testing
