#include "veltra/persistence/database/daos/screens/screens_dao.h"

#include "veltra/platform/sql/connection.h"

namespace veltra::persistence {

namespace {

constexpr const char* kUpdateContainerMessage = "Expected to update one and only one screen container.";

// Reads the row by key and deletes it, in one job; a missing row fails with "<kind> with id <id> not found.".
template <class Table>
typename Table::RowType deleteExisting(platform::sql::QueryExecutor& q, const std::shared_ptr<const Table>& table,
                                       Tsid id, const char* kind) {
  auto rows = q.runSelect("DELETE FROM " + table->fromClause() + " WHERE id = ? RETURNING *", bound(id));
  if (rows.empty()) throw StateError(std::string(kind) + " with id " + id.toString() + " not found.");
  return table->map(rows.front());
}

// The rows of the query, each mapped as the engine steps it: no result rows are held, and the one row refilled in
// place costs no allocation once its buffers have grown (the editor reads every screen, container and element).
template <class T>
std::vector<T> runListInPlace(platform::sql::QueryExecutor& q, const Query<T>& query) {
  std::vector<T> out;
  q.connection()->eachRow(query.sql, query.args, [&out, &query](SqlRowRef r) { out.push_back(query.map(r)); });
  return out;
}

}  // namespace

// ---- screens -------------------------------------------------------------------------------------------------

Future<std::vector<Screen>> ScreensDao::getAllScreens() const {
  return read<std::vector<Screen>>([named = selectWhere(screens(), where("status = 'ACTIVE'"))](Executor& q) {
    return runListInPlace(q, named);
  });
}

Future<std::optional<Screen>> ScreensDao::getScreen(Tsid id) const {
  return singleOrNull(selectWhere(screens(), where("id = ? AND status = 'ACTIVE'", id)));
}

Future<std::vector<ArtifactMetadataProperties>> ScreensDao::getScreensMetadata(std::vector<Tsid> ids) const {
  return metadataOf(screens(), std::move(ids));
}

Future<std::optional<ArtifactMetadataProperties>> ScreensDao::getScreenMetadataById(Tsid id) const {
  return metadataById(screens(), id);
}

Future<std::int64_t> ScreensDao::insertScreen(Screen screen) const {
  return insert(screens(), screen.toCompanion(false));
}

Future<Screen> ScreensDao::updateScreenName(Tsid id, std::string name) const {
  ScreensCompanion row;
  row.name = std::move(name);
  row.modifiedDate = core::currentDateTime();
  return updateSingle(screens(), std::move(row), where("id = ? AND status = 'ACTIVE'", id),
                      "Expected to update one and only one screen.");
}

Future<Screen> ScreensDao::updateMainScreen(Tsid screenId, Tsid currentMainScreenId) const {
  auto table = screens();
  return write<Screen>([table, screenId, currentMainScreenId](Executor& q) {
    ScreensCompanion unset;
    unset.isMain = false;
    unset.modifiedDate = core::currentDateTime();
    runUpdateSingle(q, table, unset, where("id = ? AND status = 'ACTIVE'", currentMainScreenId),
                    fixedMessage("Expected to only unset one screen as main."));
    ScreensCompanion set;
    set.isMain = true;
    return runUpdateSingle(q, table, set, where("id = ? AND status = 'ACTIVE'", screenId),
                           fixedMessage("Expected to only set one screen as main."));
  });
}

Future<Screen> ScreensDao::deleteScreen(Tsid id) const {
  auto table = screens();
  return write<Screen>([table, id](Executor& q) {
    auto screen = runSingleOrNull(q, selectWhere(table, where("id = ? AND status = 'ACTIVE'", id)));
    if (!screen) throw StateError("Screen with id " + id.toString() + " not found.");
    if (screen->isMain) throw StateError("Main screen cannot be deleted.");
    ScreensCompanion row;
    row.status = std::string("DELETED");
    return runUpdateSingle(q, table, row, where("id = ?", id), fixedMessage("Expected to delete one and only one screen."));
  });
}

// ---- containers ----------------------------------------------------------------------------------------------

Future<std::vector<ScreenContainer>> ScreensDao::getAllScreenContainers() const {
  auto sql = "SELECT c.* FROM " + screenContainers()->actualTableName() + " AS c INNER JOIN " +
             screens()->actualTableName() + " AS s ON s.id = c.screen_id WHERE s.status = 'ACTIVE'";
  auto table = screenContainers();
  return read<std::vector<ScreenContainer>>(
      [named = query<ScreenContainer>(std::move(sql), {}, {table->actualTableName(), screens()->actualTableName()},
                                      [table](SqlRowRef r) { return table->map(r); })](Executor& q) {
        return runListInPlace(q, named);
      });
}

Future<std::optional<ScreenContainer>> ScreensDao::getScreenContainer(Tsid id) const {
  return singleOrNull(selectWhere(screenContainers(), where("id = ?", id)));
}

Future<std::int64_t> ScreensDao::insertScreenContainer(ScreenContainer container) const {
  return insert(screenContainers(), container.toCompanion(false));
}

Future<ScreenContainer> ScreensDao::updateScreenContainerMeta(Tsid id, ScreenMetadata meta) const {
  ScreenContainersCompanion row;
  row.meta = std::move(meta);
  return updateSingle(screenContainers(), std::move(row), where("id = ?", id), kUpdateContainerMessage);
}

Future<ScreenContainer> ScreensDao::updateScreenContainerRect(Tsid id, ScreenContainerRect rect) const {
  ScreenContainersCompanion row;
  row.rect = std::move(rect);
  return updateSingle(screenContainers(), std::move(row), where("id = ?", id), kUpdateContainerMessage);
}

Future<ScreenContainer> ScreensDao::deleteScreenContainer(Tsid id) const {
  auto table = screenContainers();
  return write<ScreenContainer>([table, id](Executor& q) { return deleteExisting(q, table, id, "ScreenContainer"); });
}

// ---- elements ------------------------------------------------------------------------------------------------

Future<std::vector<Element>> ScreensDao::getAllElements() const {
  auto table = elements();
  auto sql = "SELECT e.* FROM " + table->actualTableName() + " AS e INNER JOIN " +
             screenContainers()->actualTableName() + " AS c ON c.id = e.screen_container_id INNER JOIN " +
             screens()->actualTableName() + " AS s ON s.id = c.screen_id WHERE s.status = 'ACTIVE'";
  return read<std::vector<Element>>(
      [named = query<Element>(std::move(sql), {},
                              {table->actualTableName(), screenContainers()->actualTableName(),
                               screens()->actualTableName()},
                              [table](SqlRowRef r) { return table->map(r); })](Executor& q) {
        return runListInPlace(q, named);
      });
}

Future<std::vector<Element>> ScreensDao::getElementsByScreenContainer(Tsid screenContainerId) const {
  return list(selectWhere(elements(), where("screen_container_id = ?", screenContainerId), "ORDER BY id"));
}

Future<std::optional<Element>> ScreensDao::getElement(Tsid id) const {
  return singleOrNull(selectWhere(elements(), where("id = ?", id)));
}

Future<std::int64_t> ScreensDao::insertElement(Element element) const {
  return insert(elements(), element.toCompanion(false));
}

Future<Element> ScreensDao::deleteElement(Tsid id) const {
  auto table = elements();
  return write<Element>([table, id](Executor& q) { return deleteExisting(q, table, id, "Element"); });
}

}  // namespace veltra::persistence
