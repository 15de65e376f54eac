// The option-set operations of the repository and of the service.

#include <veltra/persistence/database/daos/dynamic_database/dynamic_database_dao.h>
#include <veltra/persistence/models/references_manager/artifact_coordinate_dto.h>

#include "veltra/dynamic_database_manager/dynamic_tables_repository.h"
#include "veltra/dynamic_database_manager/dynamic_tables_service.h"
#include "repository_calls.h"
#include "veltra/dynamic_database_manager/option_sets.h"

namespace veltra::dynamic_database_manager {

using persistence::DatabaseHandle;
using persistence::DynamicColumnMultipleOption;
using persistence::DynamicMultipleOption;
using persistence::DynamicMultipleOptionsMappingData;
using persistence::Errors;

namespace {

template <class R>
using HandleAction = std::function<Future<R>(std::shared_ptr<DatabaseHandle>)>;
template <class R>
using Body = std::function<Future<R>()>;

template <class R>
HandleAction<R> onSets(std::function<Future<R>(const OptionSetsDao&)> read) {
  return [read](std::shared_ptr<DatabaseHandle> db) { return read(OptionSetsDao(db)); };
}

}  // namespace

// ---- repository -----------------------------------------------------------------------------------------------

Future<DynamicMultipleOption> DynamicTablesRepository::createMultipleOption(DynamicMultipleOption set) {
  return detail::lockedCall<DynamicMultipleOption>(lock_, [this, set] {
    std::vector<persistence::ArtifactCoordinateDto> coordinates{
        persistence::ArtifactCoordinateDto(set.id, kDynamicDatabaseModule, kMultipleOptionsArtifactType, "")};
    HandleAction<DynamicMultipleOption> row = onSets<DynamicMultipleOption>(
        [set](const OptionSetsDao& dao) { return dao.insert(set); });
    return insertWithArtifact<persistence::ArtifactCoordinateDto, DynamicMultipleOption>(std::move(coordinates),
                                                                                        std::move(row));
  });
}

Future<std::vector<DynamicMultipleOption>> DynamicTablesRepository::updateMultipleOption(DynamicMultipleOption set) {
  auto database = executor;
  return detail::lockedCall<std::vector<DynamicMultipleOption>>(lock_, [database, set] {
    return database->transaction<std::vector<DynamicMultipleOption>>(
        onSets<std::vector<DynamicMultipleOption>>([set](const OptionSetsDao& dao) { return dao.update(set); }));
  });
}

Future<std::optional<DynamicMultipleOption>> DynamicTablesRepository::getMultipleOptionById(Tsid id) {
  auto database = executor;
  return detail::lockedCall<std::optional<DynamicMultipleOption>>(lock_, [database, id] {
    return database->select<std::optional<DynamicMultipleOption>>(
        onSets<std::optional<DynamicMultipleOption>>([id](const OptionSetsDao& dao) { return dao.activeById(id); }));
  });
}

Future<std::vector<DynamicMultipleOption>> DynamicTablesRepository::getMultipleOptions() {
  auto database = executor;
  return detail::lockedCall<std::vector<DynamicMultipleOption>>(lock_, [database] {
    return database->select<std::vector<DynamicMultipleOption>>(
        onSets<std::vector<DynamicMultipleOption>>([](const OptionSetsDao& dao) { return dao.allActive(); }));
  });
}

Future<std::map<Tsid, std::map<Tsid, Tsid>>> DynamicTablesRepository::getMultipleOptionsMappingByTableIds(
    std::vector<Tsid> tableIds) {
  auto database = executor;
  return detail::lockedCall<std::map<Tsid, std::map<Tsid, Tsid>>>(lock_, [database, tableIds] {
    HandleAction<std::vector<DynamicColumnMultipleOption>> read = [tableIds](std::shared_ptr<DatabaseHandle> db) {
      return persistence::DynamicDatabaseDao(db).getMultipleOptionsByTableIds(tableIds);
    };
    return database->select<std::vector<DynamicColumnMultipleOption>>(std::move(read))
        .then([](std::vector<DynamicColumnMultipleOption> rows) {
          std::map<Tsid, std::map<Tsid, Tsid>> out;
          for (const auto& r : rows) {
            if (r.sourceTableId && r.sourceColumnId) out[*r.sourceTableId][*r.sourceColumnId] = r.optionsId;
          }
          return out;
        });
  });
}

Future<std::optional<DynamicColumnMultipleOption>> DynamicTablesRepository::getMultipleOptionsByColumnId(
    Tsid columnId) {
  return executor->select<std::optional<DynamicColumnMultipleOption>>(onSets<std::optional<DynamicColumnMultipleOption>>(
      [columnId](const OptionSetsDao& dao) { return dao.viewRowOfColumn(columnId); }));
}

Future<std::optional<DynamicColumnMultipleOption>>
DynamicTablesRepository::getDynamicColumnMultipleOptionBySourceColumnId(Tsid columnId) {
  return getMultipleOptionsByColumnId(columnId);
}

Future<std::vector<DynamicColumnMultipleOption>> DynamicTablesRepository::getMultipleOptionsByTableIds(
    std::vector<Tsid> tableIds) {
  HandleAction<std::vector<DynamicColumnMultipleOption>> read = [tableIds](std::shared_ptr<DatabaseHandle> db) {
    return persistence::DynamicDatabaseDao(db).getMultipleOptionsByTableIds(tableIds);
  };
  return executor->select<std::vector<DynamicColumnMultipleOption>>(std::move(read));
}

Future<std::vector<DynamicMultipleOptionsMappingData>>
DynamicTablesRepository::getMultipleOptionMappingsByMultipleOptionId(Tsid id) {
  return executor->select<std::vector<DynamicMultipleOptionsMappingData>>(
      onSets<std::vector<DynamicMultipleOptionsMappingData>>(
          [id](const OptionSetsDao& dao) { return dao.mappingsOfSet(id); }));
}

namespace {
Future<std::optional<DynamicColumnMultipleOption>> linkIn(std::shared_ptr<DatabaseHandle> db, Tsid columnId,
                                                          Tsid referenceId) {
  OptionSetsDao dao(db);
  auto reading = dao.viewRowOfColumn(columnId);
  auto current = co_await reading;
  if (!current) {
    auto inserting = dao.insertMapping(columnId, referenceId);
    co_await inserting;
  } else {
    auto redirecting = dao.redirectMapping(columnId, referenceId);
    co_await redirecting;
  }
  auto again = dao.viewRowOfColumn(columnId);
  co_return co_await again;
}
}  // namespace

Future<std::optional<DynamicColumnMultipleOption>> DynamicTablesRepository::linkColumnWithMultipleOption(
    Tsid columnId, Tsid referenceId) {
  auto database = executor;
  return detail::lockedCall<std::optional<DynamicColumnMultipleOption>>(lock_, [database, columnId, referenceId] {
    HandleAction<std::optional<DynamicColumnMultipleOption>> body =
        [columnId, referenceId](std::shared_ptr<DatabaseHandle> db) { return linkIn(db, columnId, referenceId); };
    return database->transaction<std::optional<DynamicColumnMultipleOption>>(std::move(body));
  });
}

Future<bool> DynamicTablesRepository::stillReferenceUsedInMultipleOptionMapping(Tsid referenceId) {
  return executor->select<bool>(
      onSets<bool>([referenceId](const OptionSetsDao& dao) { return dao.mappingUsesReference(referenceId); }));
}

Future<bool> DynamicTablesRepository::stillReferenceUsedInMultipleOptionTargetTable(Tsid referenceId) {
  return executor->select<bool>(
      onSets<bool>([referenceId](const OptionSetsDao& dao) { return dao.setUsesTargetTableReference(referenceId); }));
}

Future<Errors> DynamicTablesRepository::deleteMultipleOptionLocked(Tsid id) {
  auto reading = getMultipleOptionMappingsByMultipleOptionId(id);
  auto mappings = co_await reading;
  if (!mappings.empty()) co_return Errors::multiOptionsLinkExist;
  HandleAction<std::int64_t> write =
      onSets<std::int64_t>([id](const OptionSetsDao& dao) { return dao.softDelete(id); });
  auto deleting = remove<std::int64_t>(std::move(write), id);
  co_await deleting;
  co_return Errors::none;
}

Future<Errors> DynamicTablesRepository::deleteMultipleOption(Tsid id) {
  return detail::lockedCall<Errors>(lock_, [this, id] { return deleteMultipleOptionLocked(id); });
}

// ---- service --------------------------------------------------------------------------------------------------

namespace {

using References = std::shared_ptr<artifacts_references::ReferencesService>;
using Repository = std::shared_ptr<DynamicTablesRepository>;

References need(const References& references) {
  if (!references) throw platform::locator::LocatorStateError("No references service for option sets");
  return references;
}

// The reference from the set's coordinate to the coordinate of the table holding its target column.
Future<Tsid> targetTableReference(Repository repository, References references, DynamicMultipleOption set) {
  auto columnReading = repository->getColumn(*set.targetColumnId);
  const auto column = co_await columnReading;
  auto setLookup = references->getArtifactCoordinate(
      persistence::ArtifactCoordinateIdentity{set.id, kMultipleOptionsArtifactType, kDynamicDatabaseModule});
  auto setCoordinate = co_await setLookup;
  if (!setCoordinate) {
    throw CreateMultipleOptionException("Artifact coordinate not found for multiple option " + set.id.toDecimal());
  }
  auto tableLookup = references->getArtifactCoordinate(
      persistence::ArtifactCoordinateIdentity{column.tableId, kDynamicTableArtifactType, kDynamicDatabaseModule});
  auto tableCoordinate = co_await tableLookup;
  if (!tableCoordinate) {
    throw CreateMultipleOptionException("Artifact coordinate not found for target table " +
                                        column.tableId.toDecimal());
  }
  auto creating = references->createReference(tableCoordinate->id, setCoordinate->id);
  auto reference = co_await creating;
  co_return reference.id;
}

// Deletes the reference through the references service unless `stillUsed` says it is still needed.
Future<void> deleteReferenceIfUnused(References references, Future<bool> stillUsed, Tsid referenceId) {
  const bool used = co_await stillUsed;
  if (used) co_return;
  auto deleting = references->deleteReferenceById(referenceId);
  co_await deleting;
}

Future<DynamicMultipleOption> createWithReference(Repository repository, References references,
                                                  DynamicMultipleOption set) {
  auto inserting = repository->createMultipleOption(set);
  const auto inserted = co_await inserting;
  if (!inserted.targetColumnId) co_return inserted;
  auto referencing = targetTableReference(repository, references, inserted);
  const Tsid reference = co_await referencing;
  auto writing = repository->updateMultipleOption(
      inserted.copyWith(std::nullopt, std::nullopt, std::nullopt, core::Wrapped<Tsid>(reference)));
  const auto written = co_await writing;
  if (written.size() != 1) {
    throw CreateMultipleOptionException("Failed to update multiple option table reference " + set.id.toDecimal() +
                                        ". Updated " + std::to_string(written.size()) + " options list.");
  }
  co_return written.front();
}

Future<DynamicMultipleOption> updateWithReference(Repository repository, References references,
                                                  DynamicMultipleOption wanted, DynamicMultipleOption old) {
  if (wanted.targetColumnId == old.targetColumnId) {
    // The same target keeps the stored reference: a record without it would leave the reference with no set
    // pointing to it, never cleaned up by a later change of target.
    auto writing = repository->updateMultipleOption(
        wanted.copyWith(std::nullopt, std::nullopt, std::nullopt, core::Wrapped<Tsid>(old.targetTableReferenceId)));
    const auto written = co_await writing;
    co_return written.at(0);
  }
  std::optional<Tsid> reference;
  if (wanted.targetColumnId) {
    auto referencing = targetTableReference(repository, references, wanted);
    reference = co_await referencing;
  }
  auto writing = repository->updateMultipleOption(
      wanted.copyWith(std::nullopt, std::nullopt, std::nullopt, core::Wrapped<Tsid>(reference)));
  const auto written = co_await writing;
  if (written.size() != 1) {
    throw UpdateMultipleOptionException("Failed to update multiple option " + old.id.toDecimal() + ". Updated " +
                                        std::to_string(written.size()) + " options list.");
  }
  if (old.targetTableReferenceId) {
    const Tsid stale = *old.targetTableReferenceId;
    auto cleaning =
        deleteReferenceIfUnused(references, repository->stillReferenceUsedInMultipleOptionTargetTable(stale), stale);
    co_await cleaning;
  }
  co_return written.front();
}

Future<DynamicMultipleOption> createOrUpdateOf(Repository repository, References references,
                                               DynamicMultipleOption set) {
  auto reading = repository->getMultipleOptionById(set.id);
  const auto stored = co_await reading;
  Body<DynamicMultipleOption> body = [repository, references, set, stored]() {
    if (!stored) return createWithReference(repository, references, set);
    return updateWithReference(repository, references, set, *stored);
  };
  auto running = repository->executor->transaction<DynamicMultipleOption>(std::move(body));
  co_return co_await running;
}

Future<DynamicColumnMultipleOption> linkOf(Repository repository, References references, Tsid columnId, Tsid setId) {
  auto columnReading = repository->getColumn(columnId);
  const auto column = co_await columnReading;
  auto tableLookup = references->getArtifactCoordinate(
      persistence::ArtifactCoordinateIdentity{column.tableId, kDynamicTableArtifactType, kDynamicDatabaseModule});
  const auto tableCoordinate = co_await tableLookup;
  if (!tableCoordinate) throw LinkColumnToMultipleOptionException();
  auto setLookup = references->getArtifactCoordinate(
      persistence::ArtifactCoordinateIdentity{setId, kMultipleOptionsArtifactType, kDynamicDatabaseModule});
  const auto setCoordinate = co_await setLookup;
  if (!setCoordinate) throw LinkColumnToMultipleOptionException();
  auto previousReading = repository->getDynamicColumnMultipleOptionBySourceColumnId(columnId);
  const auto previous = co_await previousReading;

  const Tsid tableCoordinateId = tableCoordinate->id;
  const Tsid setCoordinateId = setCoordinate->id;
  Body<DynamicColumnMultipleOption> body = [repository, references, columnId, tableCoordinateId,
                                            setCoordinateId]() -> Future<DynamicColumnMultipleOption> {
    auto creating = references->createReference(setCoordinateId, tableCoordinateId);
    const auto reference = co_await creating;
    auto linking = repository->linkColumnWithMultipleOption(columnId, reference.id);
    auto linked = co_await linking;
    if (!linked) throw LinkColumnToMultipleOptionException();
    co_return *linked;
  };
  auto running = repository->executor->transaction<DynamicColumnMultipleOption>(std::move(body));
  const auto linked = co_await running;
  if (previous && previous->sourceMultipleOptionsReferenceId) {
    const Tsid stale = *previous->sourceMultipleOptionsReferenceId;
    auto cleaning =
        deleteReferenceIfUnused(references, repository->stillReferenceUsedInMultipleOptionMapping(stale), stale);
    co_await cleaning;
  }
  co_return linked;
}

}  // namespace

Future<DynamicMultipleOption> DynamicTablesService::createOrUpdateMultipleOption(DynamicMultipleOption set) {
  return createOrUpdateOf(repository_, need(references_), std::move(set));
}

Future<DynamicColumnMultipleOption> DynamicTablesService::linkColumnWithMultipleOption(Tsid columnId, Tsid setId) {
  return linkOf(repository_, need(references_), columnId, setId);
}

Future<Errors> DynamicTablesService::deleteMultipleOption(Tsid setId) { return repository_->deleteMultipleOption(setId); }

Future<std::vector<DynamicMultipleOption>> DynamicTablesService::getMultipleOptions() {
  return repository_->getMultipleOptions();
}

Future<std::map<Tsid, std::map<Tsid, Tsid>>> DynamicTablesService::getMultipleOptionsMappingByTableIds(
    std::vector<Tsid> tableIds) {
  return repository_->getMultipleOptionsMappingByTableIds(std::move(tableIds));
}

}  // namespace veltra::dynamic_database_manager
