// The permissions part of the management service: reading an artifact's permission model with its associated
// artifacts, every receiver that could be given a permission, the signed-in user's sources and effective
// permissions, the checked save, and the access check other modules call.

#include <algorithm>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/persistence/database/converters/enum_converters.h"
#include "veltra/persistence/database/converters/stored_member_lists.h"
#include "veltra/persistence/database/converters/value_converters.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/persistence_constants.h"
#include "veltra/platform/sql/cell_value.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::authentication_controller {

using platform::async::Future;
using persistence::ArtifactPermission;
using persistence::AuthenticationControllerDao;
using persistence::PermissionsDao;
using Target = PermissionTargetType;
using PDb = std::shared_ptr<persistence::DatabaseHandle>;

namespace management_permissions {

template <class R>
Future<R> readingDao(const std::shared_ptr<persistence::DatabaseExecutor>& executor,
                     std::function<Future<R>(std::shared_ptr<AuthenticationControllerDao>)> body) {
  return executor->select<R>([body](PDb db) { return body(db->accessObject<AuthenticationControllerDao>()); });
}

using platform::sql::Connection;
using platform::sql::SqlValue;

SqlValue requiredCell(const Connection::Cells& cells, std::size_t i, const char* table, const char* column) {
  SqlValue v = platform::sql::cellValue(cells, i);
  if (platform::sql::isNull(v)) persistence::throwNullInRequiredColumn(table, column);
  return v;
}

std::string textOf(SqlValue&& v, const char* column) {
  if (auto* text = std::get_if<std::string>(&v)) return std::move(*text);
  return platform::sql::asString(v, column);
}

constexpr const char* kPermissionsTable = "authentication_controller__artifact_permissions";
constexpr const char* kUsersTable = "authentication_controller__users";

using CellType = Connection::Cells::Type;

// An identifier straight from an integer cell (what the identifiers' converter makes of one); a cell of any other
// type through the column's converter, which converts it or fails on it as the table's mapping does.
using IdConverter = persistence::TsidTypeConverter;
Tsid idCell(const Connection::Cells& cells, std::size_t i, const IdConverter& converter, const char* table,
            const char* column) {
  if (cells.type(i) == CellType::integer) return Tsid(cells.integer(i));
  return converter.fromSql(requiredCell(cells, i, table, column));
}
std::optional<Tsid> optionalIdCell(const Connection::Cells& cells, std::size_t i, const IdConverter& converter) {
  switch (cells.type(i)) {
    case CellType::null: return std::nullopt;
    case CellType::integer: return Tsid(cells.integer(i));
    default: return converter.fromSql(platform::sql::cellValue(cells, i));
  }
}

// A required text column as a view of the cell where it holds text; `spare` keeps what another type converts to.
std::string_view textCell(const Connection::Cells& cells, std::size_t i, const char* table, const char* column,
                          std::string& spare) {
  if (cells.type(i) == CellType::text) return cells.text(i);
  spare = textOf(requiredCell(cells, i, table, column), column);
  return spare;
}
std::optional<std::string> optionalTextCell(const Connection::Cells& cells, std::size_t i, const char* column) {
  switch (cells.type(i)) {
    case CellType::null: return std::nullopt;
    case CellType::text: return std::string(cells.text(i));
    default: return textOf(platform::sql::cellValue(cells, i), column);
  }
}

// A stored permission row as the table's mapping reads it, through its converters; the list of permissions is what
// the column's converter gives, read from the cell's bytes without a JSON tree where they hold plain names.
ArtifactPermission permissionRowOf(const Connection::Cells& cells) {
  using Table = persistence::ArtifactPermissionsTable;
  ArtifactPermission r;
  r.id = idCell(cells, 0, Table::converterid(), kPermissionsTable, "id");
  r.artifactCoordinateId =
      idCell(cells, 1, Table::converterartifactCoordinateId(), kPermissionsTable, "artifact_coordinate_id");
  r.targetType = Table::convertertargetType().fromSql(requiredCell(cells, 2, kPermissionsTable, "target_type"));
  r.targetId = optionalIdCell(cells, 3, Table::convertertargetId());
  std::optional<std::vector<ArtifactPermissionType>> members;
  if (cells.type(4) == CellType::blob) {
    members = persistence::plainEnumNameSetOfStoredJsonb<ArtifactPermissionType>(cells.blob(4));
  }
  r.permissions = members ? std::move(*members)
                          : persistence::enumNameSetFromStoredJson<ArtifactPermissionType>(
                                requiredCell(cells, 4, kPermissionsTable, "permissions"));
  r.updatedByUserId = optionalIdCell(cells, 5, Table::converterupdatedByUserId());
  return r;
}

// A user's row as a receiver named "first last", checked as the table's mapping checks it (the same columns in the
// same order, so a damaged row fails as it fails there); the e-mail is none where the row has none.
PermissionReceiverModel userReceiverOf(const Connection::Cells& cells) {
  Tsid id = idCell(cells, 0, persistence::UsersTable::converterid(), kUsersTable, "id");
  std::optional<std::string> email = optionalTextCell(cells, 1, "email");
  std::string firstSpare, lastSpare;
  std::string_view first = textCell(cells, 2, kUsersTable, "first_name", firstSpare);
  std::string_view last = textCell(cells, 3, kUsersTable, "last_name", lastSpare);
  if (cells.type(4) != CellType::null && cells.type(4) != CellType::text) {
    (void)textOf(platform::sql::cellValue(cells, 4), "external_id");
  }
  std::string name;
  name.reserve(first.size() + 1 + last.size());
  name.append(first).append(" ").append(last);
  return PermissionReceiverModel::make(id, std::move(name), Target::user, {}, std::move(email));
}

// The two big reads of a load (the rows of every artifact in the tree, and every user for the directory), each row
// mapped on the worker as the engine steps it: no result rows in between, and the users come as the receivers the
// picker lists.
class SteppedPermissionReads final : public persistence::DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  Future<std::vector<ArtifactPermission>> permissionsOfArtifacts(std::vector<Tsid> ids) const {
    auto in = persistence::isIn("artifact_coordinate_id", ids);
    return stepped<ArtifactPermission>(
        "SELECT id, artifact_coordinate_id, target_type, target_id, permissions, updated_by_user_id FROM " +
            tables().artifactPermissions()->fromClause() + " WHERE " + in.sql,
        std::move(in.args), permissionRowOf);
  }
  Future<std::vector<PermissionReceiverModel>> allUsers() const {
    return stepped<PermissionReceiverModel>(
        "SELECT id, email, first_name, last_name, external_id FROM " + tables().users()->fromClause(), {},
        userReceiverOf);
  }

  // The small reads of a load, each kind in one job of statements one after another rather than a trip to the
  // database for each: they are the access object's reads, in the order their results are needed.
  struct TenantRows {
    std::vector<FunctionalRole> roles;  // the administrator role left out
    std::vector<FunctionalGroupToFunctionalRole> links;  // those of the roles read
    std::vector<FunctionalGroup> groups;
  };
  Future<TenantRows> rolesLinksAndGroups() const {
    return read<TenantRows>([](Executor& q) {
      const auto& t = tables();
      TenantRows out;
      out.roles = runList(q, selectWhere(t.functionalRoles(), !persistence::where("id = ?", persistence::adminRoleTsid())));
      std::vector<Tsid> roleIds;
      roleIds.reserve(out.roles.size());
      for (const auto& r : out.roles) roleIds.push_back(r.id);
      out.links = runList(q, selectWhere(t.functionalGroupToFunctionalRoles(), persistence::isIn("functional_role_id", roleIds)));
      out.groups = runList(q, selectFrom(t.functionalGroups()));
      return out;
    });
  }
  // What the user's permissions come from: their roles, their links to roles, the groups of those links and the
  // links of those groups to roles.
  struct SourceRows {
    std::vector<FunctionalRole> roles;
    std::vector<UserToFunctionalRole> links;
    std::vector<UserToFunctionalRoleToFunctionalGroup> memberships;
    std::vector<FunctionalGroupToFunctionalRole> groupRoles;
  };
  Future<SourceRows> sourceRowsOf(Tsid user) const {
    return read<SourceRows>([user](Executor& q) {
      const auto& t = tables();
      SourceRows out;
      auto roles = t.functionalRoles();
      out.roles = runList(q, query<FunctionalRole>("SELECT r.* FROM " + t.userToFunctionalRoles()->actualTableName() +
                                                       " AS l INNER JOIN " + roles->actualTableName() +
                                                       " AS r ON r.id = l.functional_role_id WHERE l.user_id = ?",
                                                   persistence::bound(user), {},
                                                   [roles](persistence::SqlRowRef r) { return roles->map(r); }));
      out.links = runList(q, selectWhere(t.userToFunctionalRoles(), persistence::where("user_id = ?", user)));
      if (out.links.empty()) return out;
      std::vector<Tsid> linkIds;
      for (const auto& l : out.links) linkIds.push_back(l.id);
      out.memberships = runList(q, selectWhere(t.userToFunctionalRoleToFunctionalGroups(),
                                               persistence::isIn("user_to_functional_role_id", linkIds)));
      if (out.memberships.empty()) return out;
      std::vector<Tsid> groupIds;
      for (const auto& m : out.memberships) groupIds.push_back(m.functionalGroupId);
      out.groupRoles = runList(q, selectWhere(t.functionalGroupToFunctionalRoles(),
                                              persistence::isIn("functional_group_id", groupIds)));
      return out;
    });
  }

 private:
  template <class T>
  Future<std::vector<T>> stepped(std::string sql, platform::sql::Args args, T (*rowOf)(const Connection::Cells&)) const {
    return read<std::vector<T>>([sql = std::move(sql), args = std::move(args), rowOf](Executor& q) {
      std::vector<T> out;
      q.connection()->each(sql, args, [&out, rowOf](const Connection::Cells& cells) { out.push_back(rowOf(cells)); });
      return out;
    });
  }
};

template <class R>
Future<R> readingStepped(const std::shared_ptr<persistence::DatabaseExecutor>& executor,
                         std::function<Future<R>(std::shared_ptr<SteppedPermissionReads>)> body) {
  return executor->select<R>([body](PDb db) { return body(db->accessObject<SteppedPermissionReads>()); });
}

template <class R>
Future<R> readingPermissions(const std::shared_ptr<persistence::DatabaseExecutor>& executor,
                             std::function<Future<R>(std::shared_ptr<PermissionsDao>)> body) {
  return executor->select<R>([body](PDb db) { return body(db->accessObject<PermissionsDao>()); });
}

// Both outcomes, each awaited before the first failure (in this order) is thrown again: reads started together
// are all over before their caller goes on, whatever happens to one of them.
template <class A, class B>
Future<std::pair<A, B>> bothOf(Future<A> a, Future<B> b) {
  std::optional<A> first;
  std::optional<B> second;
  std::exception_ptr failure;
  try {
    first.emplace(co_await std::move(a));
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    second.emplace(co_await std::move(b));
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  co_return std::pair<A, B>{std::move(*first), std::move(*second)};
}

std::string everyoneName(const core::Locale& locale) {
  return core::canonicalLanguageCode(locale.languageCode) == "pt" ? "Todos" : "All";
}

// The artifacts each user owns among these, each user's set made once and shared by their receivers.
using OwnedArtifacts = std::map<Tsid, SharedIdSet>;
OwnedArtifacts ownedArtifacts(const std::vector<const core::ArtifactMetadata*>& metadata) {
  std::map<Tsid, std::set<Tsid>> sets;
  for (const auto* m : metadata)
    if (m->ownerId()) sets[*m->ownerId()].insert(m->artifactCoordinateId());
  OwnedArtifacts owned;
  for (auto& [user, ids] : sets) owned.emplace(user, SharedIdSet(std::move(ids)));
  return owned;
}

SharedIdSet ownedBy(const ReceiverId& id, PermissionTargetType type, const OwnedArtifacts& owned) {
  if (!id || type != Target::user) return {};
  auto it = owned.find(*id);
  return it != owned.end() ? it->second : SharedIdSet{};
}

PermissionReceiverModel receiverOf(const TargetRelatedToFunctionalRoleModel& info, const OwnedArtifacts& owned) {
  return PermissionReceiverModel::make(info.id, info.name, info.targetType, ownedBy(info.id, info.targetType, owned),
                                       info.extraInformation, info.roleId, info.groupId);
}

PermissionReceiverModel roleReceiver(const FunctionalRole& role) {
  return PermissionReceiverModel::make(role.id, role.name, Target::role, {}, std::nullopt, role.id);
}

PermissionReceiverModel groupReceiver(const FunctionalGroup& group) {
  return PermissionReceiverModel::make(group.id, group.name, Target::group, {}, std::nullopt, std::nullopt, group.id);
}

void addUnique(std::vector<Tsid>& list, Tsid id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

// Whether a stored row reaches the user through the sources (or is the grant to everyone).
bool reaches(const ArtifactPermission& row, const PermissionSources& sources) {
  if (row.targetType == Target::all) return true;
  if (!row.targetId) return false;
  auto it = sources.find(row.targetType);
  return it != sources.end() && std::find(it->second.begin(), it->second.end(), *row.targetId) != it->second.end();
}

PermissionSet fullSet() { return {ArtifactPermissionType::view, ArtifactPermissionType::edit, ArtifactPermissionType::share}; }

struct SaveGroup {
  Tsid artifact;
  std::vector<PermissionChangeModel> changes;
};

Future<std::int64_t> applyChanges(PDb db, std::vector<SaveGroup> groups, std::optional<Tsid> updatedBy,
                                  std::function<Future<Tsid>()> newId) {
  auto dao = db->accessObject<PermissionsDao>();
  std::int64_t written = 0;
  for (const auto& group : groups) {
    auto rows = co_await dao->getArtifactPermissionsByArtifactCoordinateId(group.artifact);
    for (const auto& change : group.changes) {
      auto row = std::find_if(rows.begin(), rows.end(), [&](const ArtifactPermission& r) {
        return r.targetId == change.targetId && r.targetType == change.targetType;
      });
      if (row == rows.end()) {
        if (change.permissionsToAdd.empty()) continue;
        ArtifactPermission made;
        made.id = co_await newId();
        made.artifactCoordinateId = group.artifact;
        made.targetType = change.targetType;
        made.targetId = change.targetId;
        made.permissions = permissionListOf(change.permissionsToAdd);
        made.updatedByUserId = updatedBy;
        co_await dao->createArtifactPermission(made);
        rows.push_back(made);
        ++written;
        continue;
      }
      auto set = permissionSetOf(row->permissions);
      set.insert(change.permissionsToAdd.begin(), change.permissionsToAdd.end());
      for (auto t : change.permissionsToRemove) set.erase(t);
      if (set.empty()) {
        co_await dao->deleteArtifactPermission(row->id);
        rows.erase(row);
      } else {
        row->permissions = permissionListOf(set);
        row->updatedByUserId = updatedBy;
        co_await dao->updateArtifactPermission(*row);
      }
      ++written;
    }
  }
  co_return written;
}

}  // namespace management_permissions

using namespace management_permissions;

Future<MetadataById> AuthenticationManagementServicePrivate::getArtifactMetadataByArtifactCoordinateIds(std::vector<Tsid> ids) {
  if (!deps_.artifactMetadata || ids.empty()) return Future<MetadataById>::value({});
  return deps_.artifactMetadata(std::move(ids));
}

Future<std::optional<core::ArtifactMetadata>> AuthenticationManagementServicePrivate::getArtifactMetadataByArtifactCoordinateId(
    Tsid id) {
  auto self = shared_from_this();
  // Braced lists are named before they are awaited: this compiler fails on them inside the await.
  std::vector<Tsid> one{id};
  auto found = co_await getArtifactMetadataByArtifactCoordinateIds(one);
  if (found.empty()) co_return std::nullopt;
  auto it = found.find(id);
  co_return it != found.end() ? it->second : found.begin()->second;
}

Future<std::vector<ArtifactPermission>> AuthenticationManagementServicePrivate::getArtifactPermissionsByArtifactCoordinateId(
    Tsid id) {
  return readingPermissions<std::vector<ArtifactPermission>>(
      deps_.executor, [id](auto dao) { return dao->getArtifactPermissionsByArtifactCoordinateId(id); });
}

Future<std::map<ReceiverId, TargetRelatedToFunctionalRoleModel>> AuthenticationManagementServicePrivate::getTargetsInformation(
    PermissionTargetType type, std::vector<ReceiverId> given) {
  auto self = shared_from_this();
  std::map<ReceiverId, TargetRelatedToFunctionalRoleModel> out;
  if (type == Target::all) {
    for (const auto& id : given) out[id] = TargetRelatedToFunctionalRoleModel{std::nullopt, Target::all, everyoneName(locale()), std::nullopt, std::nullopt, std::nullopt};
    co_return out;
  }
  std::vector<Tsid> ids;
  for (const auto& id : given) {
    if (id) ids.push_back(*id);
  }
  if (ids.empty()) co_return out;
  switch (type) {
    case Target::user: {
      std::function<Future<std::vector<persistence::User>>(std::shared_ptr<AuthenticationControllerDao>)> read =
          [ids](auto dao) { return dao->getUsersByIds(ids); };
      for (const auto& u : co_await readingDao(deps_.executor, std::move(read))) {
        out[u.id] = {u.id, Target::user, u.firstName + " " + u.lastName, u.email, std::nullopt, std::nullopt};
      }
      break;
    }
    case Target::role: {
      std::function<Future<std::vector<FunctionalRole>>(std::shared_ptr<AuthenticationControllerDao>)> read =
          [ids](auto dao) { return dao->getFunctionalRolesByIds(ids); };
      for (const auto& r : co_await readingDao(deps_.executor, std::move(read))) {
        out[r.id] = {r.id, Target::role, r.name, std::nullopt, r.id, std::nullopt};
      }
      break;
    }
    case Target::userInRole: {
      std::function<Future<std::map<Tsid, persistence::RoleOfUser>>(std::shared_ptr<AuthenticationControllerDao>)> read =
          [ids](auto dao) { return dao->getUsersForUserToFunctionalRolesIds(ids); };
      for (const auto& [link, of] : co_await readingDao(deps_.executor, std::move(read))) {
        out[link] = {link, Target::userInRole, of.user.firstName + " " + of.user.lastName, std::nullopt, of.roleId, std::nullopt};
      }
      break;
    }
    case Target::group: {
      std::function<Future<std::vector<FunctionalGroup>>(std::shared_ptr<AuthenticationControllerDao>)> read =
          [ids](auto dao) { return dao->getFunctionalGroupsByIds(ids); };
      for (const auto& g : co_await readingDao(deps_.executor, std::move(read))) {
        out[g.id] = {g.id, Target::group, g.name, std::nullopt, std::nullopt, g.id};
      }
      break;
    }
    case Target::roleInGroup: {
      std::function<Future<std::map<Tsid, persistence::GroupOfRole>>(std::shared_ptr<AuthenticationControllerDao>)> read =
          [ids](auto dao) { return dao->getGroupsForFunctionalGroupToFunctionalRolesIds(ids); };
      for (const auto& [link, of] : co_await readingDao(deps_.executor, std::move(read))) {
        out[link] = {link, Target::roleInGroup, of.group.name, std::nullopt, of.roleId, of.group.id};
      }
      break;
    }
    case Target::all: break;
  }
  co_return out;
}

struct PermissionReceiverDirectory {
  // The users as receivers (owning nothing yet, their e-mail none where the row has none), made as their rows were
  // read; the receiver models of the load take them over. The roles and groups are the stored rows.
  std::vector<PermissionReceiverModel> users;
  std::vector<FunctionalRole> roles;
  std::vector<FunctionalGroup> groups;
  // The roles' links to groups, role after role.
  std::vector<ReceiverId> linkIds;
  std::map<ReceiverId, TargetRelatedToFunctionalRoleModel> inGroups;
};

// What the model of an artifact and of everything it uses reads, fetched once for the whole tree: artifact after
// artifact, the reads of a divider with hundreds of documents were thousands of trips to the database.
struct PermissionsReadAhead {
  MetadataById metadata;
  // The artifacts each one uses, for those whose model is built.
  std::map<Tsid, std::vector<Tsid>> uses;
  std::map<Tsid, std::vector<ArtifactPermission>> rows;
  std::map<PermissionTargetType, std::map<ReceiverId, TargetRelatedToFunctionalRoleModel>> targets;
  std::map<Tsid, FunctionalRole> roles;
  std::map<Tsid, FunctionalGroup> groups;
  // The users that are targets only below the opened artifact and exist, by id (sorted); they are no models.
  std::vector<Tsid> knownUsers;
};

namespace management_permissions {

using TargetsById = std::map<ReceiverId, TargetRelatedToFunctionalRoleModel>;

// The targets of one type among the directory's rows, as getTargetsInformation reads them; `ids` sorted. Users in
// `named` get their names and e-mails, the others are only known ids in `ahead` (a receiver below the opened
// artifact counts by its id). Roles in groups the directory lacks (a link to the administrator role, or one gone)
// are left in `unread`, as are users in roles, which it does not hold.
TargetsById targetsInDirectory(const PermissionReceiverDirectory& directory, PermissionTargetType type,
                               const std::vector<ReceiverId>& ids, const std::set<ReceiverId>& named,
                               const std::string& everyone, PermissionsReadAhead& ahead,
                               std::vector<ReceiverId>& unread) {
  TargetsById out;
  auto wanted = [&ids](Tsid id) { return std::binary_search(ids.begin(), ids.end(), ReceiverId(id)); };
  switch (type) {
    case Target::user:
      for (const auto& u : directory.users) {
        if (!wanted(*u.id)) continue;
        if (!named.count(u.id)) {
          ahead.knownUsers.push_back(*u.id);
          continue;
        }
        out.insert_or_assign(u.id, TargetRelatedToFunctionalRoleModel{u.id, Target::user, u.name, u.extraInformation,
                                                                      std::nullopt, std::nullopt});
      }
      std::sort(ahead.knownUsers.begin(), ahead.knownUsers.end());
      break;
    case Target::role:
      for (const auto& r : directory.roles)
        if (wanted(r.id)) out[r.id] = {r.id, Target::role, r.name, std::nullopt, r.id, std::nullopt};
      break;
    case Target::group:
      for (const auto& g : directory.groups)
        if (wanted(g.id)) out[g.id] = {g.id, Target::group, g.name, std::nullopt, std::nullopt, g.id};
      break;
    case Target::roleInGroup:
      for (const auto& id : ids) {
        if (!id) continue;
        if (auto it = directory.inGroups.find(id); it != directory.inGroups.end()) out.emplace(id, it->second);
        else unread.push_back(id);
      }
      break;
    case Target::userInRole: unread = ids; break;
    case Target::all:
      for (const auto& id : ids)
        out[id] = {std::nullopt, Target::all, everyone, std::nullopt, std::nullopt, std::nullopt};
      break;
  }
  return out;
}

}  // namespace management_permissions

Future<std::shared_ptr<const PermissionsReadAhead>>
AuthenticationManagementServicePrivate::readAhead(Tsid id, core::ArtifactMetadata metadata, bool fromLoader,
                                                  AssociatedArtifactsLoader loader, DirectoryRead directory) {
  auto self = shared_from_this();
  auto ahead = std::make_shared<PermissionsReadAhead>();
  ahead->metadata.emplace(id, std::move(metadata));
  // Level by level: the artifacts of a level are asked for what they use at once, and what is new of those for its
  // metadata at once. An artifact reached twice is read once.
  std::vector<Tsid> level{id};
  std::set<Tsid> seen{id};
  bool first = true;
  while (!level.empty()) {
    if (first && fromLoader) {
      std::vector<Tsid> children;
      for (const auto& m : co_await loader(id)) children.push_back(m.artifactCoordinateId());
      ahead->uses[id] = std::move(children);
    } else if (deps_.internalUsages) {
      auto used = co_await deps_.internalUsages(level);
      for (Tsid parent : level) {
        auto it = used.find(parent);
        ahead->uses[parent] = it != used.end() ? it->second : std::vector<Tsid>{};
      }
    } else {
      for (Tsid parent : level) ahead->uses[parent];
    }
    first = false;
    std::vector<Tsid> fresh;
    for (Tsid parent : level)
      for (Tsid child : ahead->uses[parent])
        if (seen.insert(child).second) fresh.push_back(child);
    auto found = co_await getArtifactMetadataByArtifactCoordinateIds(fresh);
    level.clear();
    // An artifact that no module knows is left out, with what it uses.
    for (Tsid child : fresh) {
      auto it = found.find(child);
      if (it == found.end()) continue;
      ahead->metadata.emplace(child, std::move(it->second));
      level.push_back(child);
    }
  }

  std::vector<Tsid> artifacts;
  for (const auto& [artifact, m] : ahead->metadata) artifacts.push_back(artifact);
  std::function<Future<std::vector<ArtifactPermission>>(std::shared_ptr<SteppedPermissionReads>)> byIds =
      [artifacts](auto reads) { return reads->permissionsOfArtifacts(artifacts); };
  auto rowsRead = readingStepped(deps_.executor, std::move(byIds));
  // The receivers come from the directory the load reads anyway, rather than from reads of their own by id.
  auto directoryRead = directory ? directory() : readPermissionReceiverDirectory();
  auto read = co_await bothOf(std::move(rowsRead), std::move(directoryRead));
  for (auto& row : read.first) ahead->rows[row.artifactCoordinateId].push_back(std::move(row));
  const auto& tenant = *read.second;

  std::map<PermissionTargetType, std::vector<ReceiverId>> targeted;
  for (const auto& [artifact, rows] : ahead->rows)
    for (const auto& row : rows) targeted[row.targetType].push_back(row.targetId);
  // Models are made for the opened artifact's receivers only: only its users need their names.
  std::set<ReceiverId> named;
  if (auto own = ahead->rows.find(id); own != ahead->rows.end()) {
    for (const auto& row : own->second)
      if (row.targetType == Target::user) named.insert(row.targetId);
  }
  const std::string everyone = everyoneName(locale());
  // What the directory does not hold is read by id, every kind's read on its way before the first is awaited.
  std::vector<PermissionTargetType> unreadTypes;
  std::vector<Future<TargetsById>> reads;
  for (auto& [type, ids] : targeted) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<ReceiverId> unread;
    ahead->targets[type] = targetsInDirectory(tenant, type, ids, named, everyone, *ahead, unread);
    if (unread.empty()) continue;
    unreadTypes.push_back(type);
    reads.push_back(getTargetsInformation(type, std::move(unread)));
  }
  if (!reads.empty()) {
    auto answers = co_await platform::async::whenAll(std::move(reads));
    for (std::size_t i = 0; i < answers.size(); ++i) ahead->targets[unreadTypes[i]].merge(answers[i]);
  }
  // The roles and groups of the roles in groups, for those shown without a row of their own (as a read by id gives
  // them: the administrator role is not in the directory).
  std::set<Tsid> roleIds, groupIds;
  if (auto it = ahead->targets.find(Target::roleInGroup); it != ahead->targets.end()) {
    for (const auto& [link, info] : it->second) {
      if (info.roleId) roleIds.insert(*info.roleId);
      if (info.groupId) groupIds.insert(*info.groupId);
    }
  }
  for (const auto& role : tenant.roles)
    if (roleIds.count(role.id)) ahead->roles.emplace(role.id, role);
  for (const auto& group : tenant.groups)
    if (groupIds.count(group.id)) ahead->groups.emplace(group.id, group);
  co_return ahead;
}

namespace management_permissions {

// A receiver of an artifact among what was read ahead: a target's information, or the role or the group shown
// for a role in a group that has no row of its own. Models are made only for the artifact opened; for the artifacts
// below it only the ids count.
struct FoundReceiver {
  const TargetRelatedToFunctionalRoleModel* target = nullptr;
  const FunctionalRole* role = nullptr;
  const FunctionalGroup* group = nullptr;
  // A user known by id only (below the opened artifact).
  std::optional<Tsid> user;

  ReceiverId id() const {
    return target ? target->id : role ? ReceiverId(role->id) : group ? ReceiverId(group->id) : ReceiverId(user);
  }
  PermissionTargetType type() const {
    return target ? target->targetType : role ? Target::role : group ? Target::group : Target::user;
  }
  std::optional<Tsid> groupId() const { return target ? target->groupId : group ? std::optional<Tsid>(group->id) : std::nullopt; }
};

// What an artifact's own rows give: its entries (with the derived ones) and its receivers, by target type in the
// order the types first appear among the rows.
struct RowsReceivers {
  PermissionsByReceiver stored;
  std::set<ReceiverId> derived;
  std::vector<FoundReceiver> receivers;
};

// `room`: the entries the caller adds after (reserved with those of the rows).
RowsReceivers receiversOfRows(const PermissionsReadAhead& ahead, const std::vector<ArtifactPermission>& rows,
                              std::size_t room = 0) {
  // The target types in the order they first appear among the rows (an artifact has a few rows: no maps, and the
  // rows are looked along rather than sorted).
  std::vector<PermissionTargetType> types;
  for (const auto& row : rows) {
    if (std::find(types.begin(), types.end(), row.targetType) == types.end()) types.push_back(row.targetType);
  }
  auto isTargeted = [&rows](const ReceiverId& id) {
    return std::any_of(rows.begin(), rows.end(), [&id](const ArtifactPermission& row) { return row.targetId == id; });
  };
  static const std::map<ReceiverId, TargetRelatedToFunctionalRoleModel> noTargets;
  RowsReceivers out;
  out.receivers.reserve(rows.size());
  // Where the roles in groups start among the receivers, if they have a type of their own.
  std::optional<std::pair<std::size_t, std::size_t>> inGroups;
  for (auto type : types) {
    auto known = ahead.targets.find(type);
    const auto& info = known != ahead.targets.end() ? known->second : noTargets;
    std::size_t first = out.receivers.size();
    for (const auto& r : rows) {
      if (r.targetType != type) continue;
      const auto* row = &r;
      auto it = info.find(type == Target::all ? ReceiverId{} : row->targetId);
      // A row whose target is gone (or a damaged one) gives no receiver; its entry stays in the map.
      if (type != Target::all && !row->targetId) continue;
      if (it == info.end()) {
        if (type == Target::user && std::binary_search(ahead.knownUsers.begin(), ahead.knownUsers.end(), *row->targetId)) {
          out.receivers.push_back({nullptr, nullptr, nullptr, *row->targetId});
        }
        continue;
      }
      FoundReceiver receiver{&it->second, nullptr, nullptr, std::nullopt};
      if (type == Target::roleInGroup) {
        // A role in a group whose role cannot be shown (the administrator role, or a missing one) stays out.
        const auto& roleId = it->second.roleId;
        const FunctionalRole* role = nullptr;
        bool roleShown = roleId && isTargeted(roleId);
        if (roleId && !roleShown) {
          if (auto found = ahead.roles.find(*roleId); found != ahead.roles.end()) role = &found->second;
          roleShown = role != nullptr;
        }
        if (!roleShown) continue;
        const auto& groupId = it->second.groupId;
        if (groupId && !isTargeted(groupId)) {
          if (auto g = ahead.groups.find(*groupId); g != ahead.groups.end()) out.receivers.push_back({nullptr, nullptr, &g->second, std::nullopt});
        }
        if (role) out.receivers.push_back({nullptr, role, nullptr, std::nullopt});
      }
      out.receivers.push_back(receiver);
    }
    if (type == Target::roleInGroup) inGroups.emplace(first, out.receivers.size());
  }

  // A group present only through its roles in groups shows what all of them share.
  // Each row's entry, a derived group's, and the caller's.
  out.stored.reserve(2 * rows.size() + room);
  for (const auto& row : rows) out.stored.set(row.targetId, permissionSetOf(row.permissions));
  if (inGroups) {
    for (std::size_t g = inGroups->first; g < inGroups->second; ++g) {
      const auto& group = out.receivers[g];
      if (group.type() != Target::group) continue;
      PermissionSet shared = fullSet();
      for (std::size_t i = inGroups->first; i < inGroups->second; ++i) {
        const auto& r = out.receivers[i];
        if (r.type() != Target::roleInGroup || r.groupId() != group.groupId()) continue;
        PermissionSet held;
        if (const auto* set = out.stored.find(r.id())) held = *set;
        PermissionSet both;
        std::set_intersection(shared.begin(), shared.end(), held.begin(), held.end(), std::inserter(both, both.end()));
        shared = std::move(both);
      }
      out.stored.set(group.id(), shared);
      out.derived.insert(group.id());
    }
  }
  return out;
}

// Each receiver's id once, in their order (an artifact has a few).
std::vector<ReceiverId> idsOf(const std::vector<FoundReceiver>& receivers) {
  std::vector<ReceiverId> ids;
  ids.reserve(receivers.size());
  for (const auto& r : receivers) {
    auto id = r.id();
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// One artifact of a load: its permissions, the trees of what it uses, and the receivers holding its rows.
struct LoadedArtifact {
  ArtifactPermissionsModel main;
  std::vector<ArtifactTree> associated;
  std::vector<FoundReceiver> receivers;
};

// `ownEntries`: the artifact gets an entry for each of its own receivers, as its own model would give it, and then
// one for each receiver in `inherited`: those of the artifacts above it, nearest first, down to the one opened,
// whose model gives every artifact an entry for each of its receivers.
// `path` holds the artifacts above it, and is left as it was given.
std::optional<LoadedArtifact> loadedArtifact(const PermissionsReadAhead& ahead, Tsid id, std::vector<Tsid>& path,
                                             bool ownEntries, const std::vector<ReceiverId>& inherited) {
  auto metadata = ahead.metadata.find(id);
  if (metadata == ahead.metadata.end()) return std::nullopt;
  static const std::vector<ArtifactPermission> none;
  auto found = ahead.rows.find(id);
  const auto& rows = found != ahead.rows.end() ? found->second : none;
  auto own = receiversOfRows(ahead, rows, ownEntries ? rows.size() + inherited.size() : 0);
  auto ids = idsOf(own.receivers);
  if (ownEntries) {
    for (const auto& r : ids) own.stored.ensure(r);
    for (const auto& r : inherited) own.stored.ensure(r);
  }
  std::vector<ArtifactTree> associated;
  if (auto uses = ahead.uses.find(id); uses != ahead.uses.end() && !uses->second.empty()) {
    std::vector<ReceiverId> below = ids;
    if (ownEntries) below.insert(below.end(), inherited.begin(), inherited.end());
    path.push_back(id);
    associated.reserve(uses->second.size());
    for (Tsid child : uses->second) {
      // What is on the path already would make a cycle.
      if (std::find(path.begin(), path.end(), child) != path.end()) continue;
      auto loaded = loadedArtifact(ahead, child, path, true, below);
      if (!loaded) continue;
      std::vector<ArtifactNode> children;
      children.reserve(loaded->associated.size());
      for (const auto& tree : loaded->associated) children.push_back(tree.root());
      associated.emplace_back(
          std::make_shared<persistence::TreeNode<ArtifactPermissionsModel>>(std::move(loaded->main), std::move(children)));
    }
    path.pop_back();
  }
  return LoadedArtifact{ArtifactPermissionsModel::init(metadata->second, std::move(own.stored), std::move(own.derived)),
                        std::move(associated), std::move(own.receivers)};
}

}  // namespace management_permissions

std::optional<ManageArtifactPermissionsModel> AuthenticationManagementServicePrivate::receiversFrom(
    const PermissionsReadAhead& ahead, Tsid id, std::vector<Tsid> path) const {
  auto loaded = loadedArtifact(ahead, id, path, false, {});
  if (!loaded) return std::nullopt;
  // What each user owns, from one pass over the artifacts rather than one per user.
  std::vector<const core::ArtifactMetadata*> all{&loaded->main.artifactMetadata()};
  for (const auto* m : artifactsInPreOrder(loaded->associated)) all.push_back(&m->artifactMetadata());
  auto owned = ownedArtifacts(all);
  std::vector<PermissionReceiverModel> receivers;
  receivers.reserve(loaded->receivers.size());
  for (const auto& r : loaded->receivers) {
    // The opened artifact's users are all named: one known by id only is never among its receivers.
    if (r.target) receivers.push_back(receiverOf(*r.target, owned));
    else if (r.role) receivers.push_back(roleReceiver(*r.role));
    else if (r.group) receivers.push_back(groupReceiver(*r.group));
  }
  return ManageArtifactPermissionsModel(std::move(loaded->main), std::move(loaded->associated), std::move(receivers));
}

Future<std::optional<ManageArtifactPermissionsModel>>
AuthenticationManagementServicePrivate::getArtifactPermissionReceiversByArtifactCoordinateId(Tsid id, std::vector<Tsid> path,
                                                                                            AssociatedArtifactsLoader loader,
                                                                                            DirectoryRead directory) {
  auto self = shared_from_this();
  auto metadata = co_await getArtifactMetadataByArtifactCoordinateId(id);
  if (!metadata) co_return std::nullopt;
  // The loader gives what the artifact uses when it is the first of its path.
  auto ahead = co_await readAhead(id, *metadata, loader && path.empty(), loader, std::move(directory));
  co_return receiversFrom(*ahead, id, std::move(path));
}

Future<std::shared_ptr<PermissionReceiverDirectory>>
AuthenticationManagementServicePrivate::readPermissionReceiverDirectory() {
  auto self = shared_from_this();
  auto directory = std::make_shared<PermissionReceiverDirectory>();
  // Both reads are on their way before the first answer is awaited.
  std::function<Future<SteppedPermissionReads::TenantRows>(std::shared_ptr<SteppedPermissionReads>)> tenantRows =
      [](auto reads) { return reads->rolesLinksAndGroups(); };
  std::function<Future<std::vector<PermissionReceiverModel>>(std::shared_ptr<SteppedPermissionReads>)> allUsers =
      [](auto reads) { return reads->allUsers(); };
  auto read = co_await bothOf(readingStepped(deps_.executor, std::move(tenantRows)),
                              readingStepped(deps_.executor, std::move(allUsers)));
  auto& tenant = read.first;
  directory->roles = std::move(tenant.roles);
  directory->users = std::move(read.second);
  directory->groups = std::move(tenant.groups);
  // Each role's links in the order they were read.
  std::map<Tsid, std::vector<const FunctionalGroupToFunctionalRole*>> links;
  for (const auto& link : tenant.links) links[link.functionalRoleId].push_back(&link);
  // Each link as a role in its group, from the groups just read rather than a read of its own: a link whose group
  // is gone has none, as the join by id gives it.
  std::map<Tsid, const FunctionalGroup*> groupsById;
  for (const auto& g : directory->groups) groupsById.emplace(g.id, &g);
  for (const auto& r : directory->roles) {
    auto it = links.find(r.id);
    if (it == links.end()) continue;
    for (const auto* link : it->second) {
      directory->linkIds.push_back(link->id);
      auto group = groupsById.find(link->functionalGroupId);
      if (group == groupsById.end()) continue;
      const auto& g = *group->second;
      directory->inGroups[link->id] = {link->id, Target::roleInGroup, g.name, std::nullopt, link->functionalRoleId, g.id};
    }
  }
  co_return directory;
}

Future<ReceiversByType> AuthenticationManagementServicePrivate::getAllPermissionReceiverModels(
    std::vector<core::ArtifactMetadata> metadata) {
  auto self = shared_from_this();
  auto directory = co_await readPermissionReceiverDirectory();
  co_return permissionReceiverModelsOf(*directory, metadata);
}

ReceiversByType AuthenticationManagementServicePrivate::permissionReceiverModelsOf(
    PermissionReceiverDirectory& directory, const std::vector<core::ArtifactMetadata>& metadata) const {
  std::vector<const core::ArtifactMetadata*> all;
  all.reserve(metadata.size());
  for (const auto& m : metadata) all.push_back(&m);
  return permissionReceiverModelsOf(directory, all);
}

ReceiversByType AuthenticationManagementServicePrivate::permissionReceiverModelsOf(
    PermissionReceiverDirectory& directory, const ManageArtifactPermissionsModel& model) const {
  std::vector<const core::ArtifactMetadata*> all{&model.mainArtifact().artifactMetadata()};
  for (const auto* m : artifactsInPreOrder(model.associatedArtifacts())) all.push_back(&m->artifactMetadata());
  return permissionReceiverModelsOf(directory, all);
}

ReceiversByType AuthenticationManagementServicePrivate::permissionReceiverModelsOf(
    PermissionReceiverDirectory& directory, const std::vector<const core::ArtifactMetadata*>& metadata) const {
  const auto& roles = directory.roles;
  const auto& groups = directory.groups;
  const auto& linkIds = directory.linkIds;
  const auto& inGroups = directory.inGroups;
  ReceiversByType out;
  out.push_back({Target::all, {PermissionReceiverModel::make(std::nullopt, everyoneName(locale()), Target::all)}});
  // What each user owns, from one pass over the artifacts rather than one per user.
  auto owned = ownedArtifacts(metadata);
  // The directory's users are taken over rather than copied.
  std::vector<PermissionReceiverModel> list = std::move(directory.users);
  directory.users.clear();
  for (auto& u : list) {
    if (!u.extraInformation) u.extraInformation.emplace();
    if (owned.empty()) continue;
    if (auto mine = owned.find(*u.id); mine != owned.end()) u.ownedArtifactIds = mine->second;
  }
  out.push_back({Target::user, std::move(list)});
  list = {};
  for (const auto& r : roles) list.push_back(roleReceiver(r));
  out.push_back({Target::role, std::move(list)});
  list.clear();
  for (const auto& id : linkIds) {
    auto it = inGroups.find(id);
    if (it != inGroups.end()) list.push_back(receiverOf(it->second, owned));
  }
  out.push_back({Target::roleInGroup, std::move(list)});
  list.clear();
  for (const auto& g : groups) list.push_back(groupReceiver(g));
  out.push_back({Target::group, std::move(list)});
  return out;
}

namespace management_permissions {

// Where the user's permissions come from: the user, their roles, their links to roles, their groups and the
// roles in groups they hold.
PermissionSources sourcesFrom(Tsid user, const SteppedPermissionReads::SourceRows& rows) {
  PermissionSources sources;
  sources[Target::user] = {user};
  auto& roleIds = sources[Target::role];
  for (const auto& r : rows.roles) addUnique(roleIds, r.id);
  std::vector<Tsid> linkIds;
  std::map<Tsid, Tsid> roleOfLink;
  for (const auto& l : rows.links) {
    linkIds.push_back(l.id);
    roleOfLink[l.id] = l.functionalRoleId;
  }
  sources[Target::userInRole] = linkIds;
  auto& groupIds = sources[Target::group];
  // The pairs (group, role) the user holds: a group's role counts only where the user holds it in that group.
  std::set<std::pair<Tsid, Tsid>> pairs;
  for (const auto& m : rows.memberships) {
    groupIds.push_back(m.functionalGroupId);
    pairs.insert({m.functionalGroupId, roleOfLink[m.userToFunctionalRoleId]});
  }
  if (rows.memberships.empty()) return sources;
  auto& inGroups = sources[Target::roleInGroup];
  for (const auto& link : rows.groupRoles) {
    if (pairs.count({link.functionalGroupId, link.functionalRoleId})) addUnique(inGroups, link.id);
  }
  return sources;
}

Future<PermissionSources> sourcesOfUser(std::shared_ptr<persistence::DatabaseExecutor> executor, Tsid user) {
  std::function<Future<SteppedPermissionReads::SourceRows>(std::shared_ptr<SteppedPermissionReads>)> read =
      [user](auto reads) { return reads->sourceRowsOf(user); };
  auto rows = co_await readingStepped(executor, std::move(read));
  co_return sourcesFrom(user, rows);
}

}  // namespace management_permissions

Future<PermissionSources> AuthenticationManagementServicePrivate::getCurrentUserPermissionSources() {
  auto self = shared_from_this();
  auto current = co_await getCurrentUser();
  if (!current) co_return PermissionSources{};
  co_return co_await sourcesOfUser(deps_.executor, current->id);
}

Future<std::optional<CurrentUserPermissionsModel>> AuthenticationManagementServicePrivate::getCurrentUserStanding() {
  auto self = shared_from_this();
  auto current = co_await getCurrentUser();
  if (!current) co_return std::nullopt;
  auto sources = co_await sourcesOfUser(deps_.executor, current->id);
  if (mayManage()) addUnique(sources[Target::role], persistence::adminRoleTsid());
  co_return CurrentUserPermissionsModel{current->id, std::move(sources), {}};
}

Future<std::optional<CurrentUserPermissionsModel>> AuthenticationManagementServicePrivate::getCurrentUserPermissions(
    ManageArtifactPermissionsModel model) {
  auto self = shared_from_this();
  auto standing = co_await getCurrentUserStanding();
  if (!standing) co_return std::nullopt;
  standing->permissionsByArtifact = std::make_shared<const PermissionsByArtifact>(
      calculateCurrentUserPermissionsByArtifact(model, standing->permissionSources));
  co_return standing;
}

Future<std::map<Tsid, PermissionSet>> AuthenticationManagementServicePrivate::getEffectivePermissionsForArtifacts(
    std::vector<Tsid> ids) {
  auto self = shared_from_this();
  std::map<Tsid, PermissionSet> out;
  for (Tsid id : ids) out[id];
  if (ids.empty()) co_return out;
  auto current = co_await getCurrentUser();
  if (!current) co_return out;
  bool admin = co_await isCurrentUserAdmin();
  if (admin) {
    for (auto& [id, set] : out) set = fullSet();
    co_return out;
  }
  auto sources = co_await getCurrentUserPermissionSources();
  std::vector<ArtifactPermission> rows;
  bool read = false;
  try {
    std::function<Future<std::vector<ArtifactPermission>>(std::shared_ptr<PermissionsDao>)> byIds =
        [ids, sources](auto dao) { return dao->getArtifactPermissionsReaching(ids, sources); };
    rows = co_await readingPermissions(deps_.executor, std::move(byIds));
    read = true;
  } catch (const std::exception& e) {
    logger_.severe(std::string("The stored permissions of the artifacts cannot be read: ") + e.what());
  }
  if (!read) throw AuthenticationManagementException("The stored permissions of the artifact cannot be read.");
  for (const auto& row : rows) {
    if (!reaches(row, sources)) continue;
    auto& set = out[row.artifactCoordinateId];
    set.insert(row.permissions.begin(), row.permissions.end());
  }
  co_return out;
}

Future<PermissionSet> AuthenticationManagementServicePrivate::getEffectivePermissions(Tsid id, std::optional<Tsid> ownerId) {
  auto self = shared_from_this();
  if (ownerId) {
    auto current = co_await getCurrentUser();
    if (current && current->id == *ownerId) co_return fullSet();
  }
  std::vector<Tsid> one{id};
  auto all = co_await getEffectivePermissionsForArtifacts(one);
  co_return all[id];
}

Future<void> AuthenticationManagementServicePrivate::saveArtifactPermissionChanges(std::vector<PermissionChangeModel> changes) {
  auto self = shared_from_this();
  auto current = co_await getCurrentUser();
  if (!current) {
    logger_.severe("Saving permission changes refused: nobody is signed in");
    throw ManagementAccessDeniedException(ManagementAccessDeniedException::kNoUser);
  }
  std::vector<SaveGroup> groups;
  for (const auto& change : changes) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const SaveGroup& g) { return g.artifact == change.artifactCoordinateId; });
    if (it == groups.end()) {
      groups.push_back({change.artifactCoordinateId, {}});
      it = groups.end() - 1;
    }
    it->changes.push_back(change);
  }
  bool admin = co_await isCurrentUserAdmin();
  if (!admin && !groups.empty()) {
    std::vector<Tsid> ids;
    for (const auto& g : groups) ids.push_back(g.artifact);
    auto metadata = co_await getArtifactMetadataByArtifactCoordinateIds(ids);
    auto held = co_await getEffectivePermissionsForArtifacts(ids);
    for (const auto& g : groups) {
      auto m = metadata.find(g.artifact);
      if (m != metadata.end() && m->second.ownerId() == current->id) continue;
      const PermissionSet& mine = held[g.artifact];
      for (const auto& change : g.changes) {
        bool own = change.targetType == Target::user && change.targetId == current->id;
        const char* refusal = nullptr;
        if (!own && !hasSharePermission(mine)) {
          refusal = change.targetType == Target::all ? ManagementAccessDeniedException::kEveryone
                                                     : ManagementAccessDeniedException::kNoShare;
        }
        for (const auto* set : {&change.permissionsToAdd, &change.permissionsToRemove}) {
          for (auto t : *set) {
            if (!refusal && !mine.count(t)) refusal = ManagementAccessDeniedException::kNotHeld;
          }
        }
        if (refusal) {
          logger_.severe("Saving permission changes refused on artifact " + g.artifact.toString() + ": " + refusal);
          throw ManagementAccessDeniedException(refusal);
        }
      }
    }
  }
  std::optional<Tsid> updatedBy = current->id;
  auto newId = deps_.newId;
  std::function<Future<std::int64_t>(PDb)> apply = [groups, updatedBy, newId](PDb db) {
    return applyChanges(db, groups, updatedBy, newId);
  };
  co_await deps_.executor->transaction<std::int64_t>(std::move(apply));
}

}  // namespace veltra::authentication_controller
