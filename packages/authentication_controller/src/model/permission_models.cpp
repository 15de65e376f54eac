#include "veltra/authentication_controller/permission_models.h"

#include <algorithm>
#include <functional>

#include "veltra/persistence/persistence_constants.h"

namespace veltra::authentication_controller {

namespace permission_model {

using Type = ArtifactPermissionType;
using Target = PermissionTargetType;

ArtifactNode rebuildNode(const ArtifactNode& node, const std::function<ArtifactPermissionsModel(const ArtifactPermissionsModel&)>& change) {
  std::vector<ArtifactNode> children;
  children.reserve(node->children.size());
  for (const auto& child : node->children) children.push_back(rebuildNode(child, change));
  return std::make_shared<persistence::TreeNode<ArtifactPermissionsModel>>(change(node->data), std::move(children));
}

// The same tree walked beside its loaded twin, node by node.
ArtifactNode rebuildBeside(const ArtifactNode& node, const ArtifactNode& initial,
                           const std::function<ArtifactPermissionsModel(const ArtifactPermissionsModel&,
                                                                        const ArtifactPermissionsModel&)>& change) {
  std::vector<ArtifactNode> children;
  children.reserve(node->children.size());
  for (std::size_t i = 0; i < node->children.size(); ++i) {
    const auto& twin = initial && i < initial->children.size() ? initial->children[i] : node->children[i];
    children.push_back(rebuildBeside(node->children[i], twin, change));
  }
  return std::make_shared<persistence::TreeNode<ArtifactPermissionsModel>>(change(node->data, initial ? initial->data : node->data),
                                                                          std::move(children));
}

// Every node given an entry for each id; a node that holds them all, as everything below it does, is kept as it
// is (nodes are never changed in place, so models share them).
ArtifactNode withEntriesFor(const ArtifactNode& node, const std::vector<ReceiverId>& ids) {
  std::vector<ArtifactNode> children;
  bool same = true;
  if (!node->children.empty()) {
    children.reserve(node->children.size());
    for (const auto& child : node->children) {
      children.push_back(withEntriesFor(child, ids));
      same = same && children.back() == child;
    }
  }
  const auto& stored = node->data.storedPermissions();
  bool complete = std::all_of(ids.begin(), ids.end(), [&](const ReceiverId& id) { return stored.contains(id); });
  if (same && complete) return node;
  return std::make_shared<persistence::TreeNode<ArtifactPermissionsModel>>(
      complete ? node->data : node->data.addPermissionReceivers(ids), std::move(children));
}

void preOrder(const ArtifactNode& node, std::vector<const ArtifactPermissionsModel*>& out) {
  out.push_back(&node->data);
  for (const auto& child : node->children) preOrder(child, out);
}

bool ownerSide(const ReceiverNode& node, Tsid artifact) {
  if (node->data.isOwnerOf(artifact)) return true;
  return std::any_of(node->children.begin(), node->children.end(), [&](const auto& c) { return ownerSide(c, artifact); });
}

}  // namespace permission_model

using namespace permission_model;

PermissionSet childPermissions(ArtifactPermissionType type) {
  if (type == Type::view) return {Type::edit, Type::share};
  return {};
}
PermissionSet withChildPermissions(ArtifactPermissionType type) {
  auto set = childPermissions(type);
  set.insert(type);
  return set;
}
PermissionSet parentPermissions(ArtifactPermissionType type) {
  if (type == Type::view) return {};
  return {Type::view};
}
PermissionSet withParentPermissions(ArtifactPermissionType type) {
  auto set = parentPermissions(type);
  set.insert(type);
  return set;
}
PermissionSet permissionSetOf(const std::vector<ArtifactPermissionType>& list) { return {list.begin(), list.end()}; }
std::vector<ArtifactPermissionType> permissionListOf(const PermissionSet& set) { return {set.begin(), set.end()}; }

PermissionReceiverModel PermissionReceiverModel::make(ReceiverId id, std::string name, PermissionTargetType type,
                                                      SharedIdSet owned, std::optional<std::string> extra,
                                                      std::optional<Tsid> roleId, std::optional<Tsid> groupId) {
  PermissionReceiverModel r;
  r.id = id;
  r.name = std::move(name);
  r.targetType = type;
  r.ownedArtifactIds = std::move(owned);
  r.extraInformation = std::move(extra);
  r.roleId = roleId;
  r.groupId = groupId;
  r.withAvatar = type == Target::user || type == Target::userInRole;
  return r;
}

// ---- one artifact ----------------------------------------------------------------------------------------------

ArtifactPermissionsModel ArtifactPermissionsModel::init(core::ArtifactMetadata metadata, PermissionsByReceiver stored,
                                                        std::set<ReceiverId> derived) {
  return ArtifactPermissionsModel(std::move(metadata), std::move(stored), {}, std::move(derived));
}

PermissionsByReceiver ArtifactPermissionsModel::permissionsForReceivers() const {
  if (forAll_.empty()) return stored_;
  PermissionsByReceiver out;
  for (const auto& [id, set] : stored_) {
    auto joined = set;
    joined.insert(forAll_.begin(), forAll_.end());
    out.set(id, std::move(joined));
  }
  return out;
}

PermissionSet ArtifactPermissionsModel::permissionsOf(const ReceiverId& id) const {
  const PermissionSet* own = stored_.find(id);
  if (!own) return {};
  auto joined = *own;
  joined.insert(forAll_.begin(), forAll_.end());
  return joined;
}

bool ArtifactPermissionsModel::isPublic() const { return stored_.contains(std::nullopt) && !permissionsOf(std::nullopt).empty(); }

ArtifactPermissionsModel ArtifactPermissionsModel::copyWith(std::optional<PermissionsByReceiver> stored,
                                                            std::optional<PermissionSet> forAll) const {
  return ArtifactPermissionsModel(metadata_, stored ? std::move(*stored) : stored_, forAll ? std::move(*forAll) : forAll_,
                                  derived_);
}

ArtifactPermissionsModel ArtifactPermissionsModel::addPermissionReceivers(const std::vector<ReceiverId>& ids) const {
  auto stored = stored_;
  for (const auto& id : ids) stored.ensure(id);
  return copyWith(std::move(stored));
}

ArtifactPermissionsModel ArtifactPermissionsModel::updatePermissions(const std::vector<ReceiverId>& ids,
                                                                     ArtifactPermissionType type, bool adding,
                                                                     bool removing) const {
  auto stored = stored_;
  for (const auto& id : ids) {
    PermissionSet& set = stored.ensure(id);
    // A new entry gets what the permission needs too, as an existing one does.
    if (adding) {
      auto add = withParentPermissions(type);
      set.insert(add.begin(), add.end());
    } else if (removing) {
      for (auto t : withChildPermissions(type)) set.erase(t);
    }
  }
  return copyWith(std::move(stored));
}

ArtifactPermissionsModel ArtifactPermissionsModel::updatePermissionForAllReceivers(ArtifactPermissionType type,
                                                                                   bool adding, bool removing) const {
  auto all = forAll_;
  if (adding) {
    auto add = withParentPermissions(type);
    all.insert(add.begin(), add.end());
  } else if (removing) {
    for (auto t : withChildPermissions(type)) all.erase(t);
  }
  return copyWith(std::nullopt, std::move(all));
}

ArtifactPermissionsModel ArtifactPermissionsModel::restorePermissionReceiverFromInitial(
    const ReceiverId& id, const ArtifactPermissionsModel& initial) const {
  auto stored = stored_;
  if (const PermissionSet* was = initial.stored_.find(id)) {
    stored.set(id, *was);
  } else {
    stored.erase(id);
  }
  return copyWith(std::move(stored));
}

ArtifactPermissionsModel ArtifactPermissionsModel::withoutEntries(const std::set<ReceiverId>& ids) const {
  auto stored = stored_;
  auto derived = derived_;
  for (const auto& id : ids) {
    stored.erase(id);
    derived.erase(id);
  }
  return ArtifactPermissionsModel(metadata_, std::move(stored), forAll_, std::move(derived));
}

// ---- receivers ---------------------------------------------------------------------------------------------------

ReceiverTrees buildPermissionReceiversTree(const std::vector<PermissionReceiverModel>& receivers) {
  ReceiverTrees out;
  auto single = [](const PermissionReceiverModel& r) { return ReceiverTree(persistence::TreeNode<PermissionReceiverModel>::init(r)); };
  auto& users = out[Target::user];
  for (const auto& r : receivers) {
    if (r.targetType == Target::user) users.push_back(single(r));
  }
  std::map<Tsid, std::vector<const PermissionReceiverModel*>> groupsOfRole, usersOfRole;
  for (const auto& r : receivers) {
    if (!r.roleId) continue;
    if (r.targetType == Target::roleInGroup) groupsOfRole[*r.roleId].push_back(&r);
    if (r.targetType == Target::userInRole) usersOfRole[*r.roleId].push_back(&r);
  }
  for (const auto& role : receivers) {
    if (role.targetType != Target::role || !role.id) continue;
    std::vector<ReceiverNode> children;
    for (auto* index : {&groupsOfRole, &usersOfRole}) {
      auto it = index->find(*role.id);
      if (it == index->end()) continue;
      for (const auto* child : it->second) {
        children.push_back(persistence::TreeNode<PermissionReceiverModel>::init(child->copyWithExtraInformation(role.name)));
      }
    }
    out[Target::role].push_back(
        ReceiverTree(std::make_shared<persistence::TreeNode<PermissionReceiverModel>>(role, std::move(children))));
  }
  auto& groups = out[Target::group];
  for (const auto& r : receivers) {
    if (r.targetType == Target::group) groups.push_back(single(r));
  }
  auto& all = out[Target::all];
  for (const auto& r : receivers) {
    if (r.targetType == Target::all) all.push_back(single(r));
  }
  return out;
}

std::vector<ReceiverNode> sortPermissionReceivers(const std::vector<ReceiverNode>& nodes, Tsid artifact) {
  std::vector<ReceiverNode> sorted;
  sorted.reserve(nodes.size());
  for (const auto& node : nodes) {
    auto children = sortPermissionReceivers(node->children, artifact);
    sorted.push_back(std::make_shared<persistence::TreeNode<PermissionReceiverModel>>(node->data, std::move(children)));
  }
  std::stable_sort(sorted.begin(), sorted.end(), [artifact](const ReceiverNode& a, const ReceiverNode& b) {
    bool aAll = a->data.targetType == Target::all, bAll = b->data.targetType == Target::all;
    if (aAll != bAll) return aAll;
    bool aGroup = a->data.targetType == Target::group, bGroup = b->data.targetType == Target::group;
    if (aGroup != bGroup) return aGroup;
    bool aOwner = ownerSide(a, artifact), bOwner = ownerSide(b, artifact);
    if (aOwner != bOwner) return aOwner;
    return a->data.name < b->data.name;
  });
  return sorted;
}

std::vector<const ArtifactPermissionsModel*> artifactsInPreOrder(const std::vector<ArtifactTree>& trees) {
  std::vector<const ArtifactPermissionsModel*> out;
  for (const auto& tree : trees) preOrder(tree.root(), out);
  return out;
}

// ---- the managed artifacts ----------------------------------------------------------------------------------------

ManageArtifactPermissionsModel::ManageArtifactPermissionsModel(ArtifactPermissionsModel mainArtifact,
                                                               std::vector<ArtifactTree> associatedArtifacts,
                                                               std::vector<PermissionReceiverModel> receivers)
    : main_(std::move(mainArtifact)) {
  tree_ = buildPermissionReceiversTree(receivers);
  for (auto& r : receivers) byId_.set(r.id, std::move(r));
  auto ids = byId_.keys();
  main_ = main_.addPermissionReceivers(ids);
  associated_.reserve(associatedArtifacts.size());
  for (const auto& tree : associatedArtifacts) {
    associated_.emplace_back(withEntriesFor(tree.root(), ids));
  }
}

std::vector<PermissionReceiverModel> ManageArtifactPermissionsModel::receivers() const {
  std::vector<PermissionReceiverModel> out;
  out.reserve(byId_.size());
  for (const auto& [id, r] : byId_) out.push_back(r);
  return out;
}

ManageArtifactPermissionsModel ManageArtifactPermissionsModel::copyWith(
    std::optional<std::vector<ArtifactTree>> associated, std::optional<ArtifactPermissionsModel> main,
    std::optional<std::vector<PermissionReceiverModel>> receivers) const {
  return ManageArtifactPermissionsModel(main ? std::move(*main) : main_, associated ? std::move(*associated) : associated_,
                                        receivers ? std::move(*receivers) : this->receivers());
}

const ArtifactPermissionsModel* ManageArtifactPermissionsModel::findArtifact(Tsid artifact) const {
  if (isMainArtifact(artifact)) return &main_;
  for (const auto* m : artifactsInPreOrder(associated_)) {
    if (m->coordinateId() == artifact) return m;
  }
  return nullptr;
}

bool ManageArtifactPermissionsModel::shouldAddPermissionToGroupForArtifact(Tsid artifact, const ReceiverId& receiver,
                                                                           Tsid group, ArtifactPermissionType type) const {
  std::vector<ReceiverId> roles;
  for (const auto& [id, r] : byId_) {
    if (r.targetType == Target::roleInGroup && r.groupId == std::optional<Tsid>(group)) roles.push_back(id);
  }
  if (roles.empty()) return false;
  const ArtifactPermissionsModel* model = findArtifact(artifact);
  if (!model) return false;
  return std::all_of(roles.begin(), roles.end(), [&](const ReceiverId& id) {
    return id == receiver || model->permissionsOf(id).count(type) > 0;
  });
}

std::vector<ReceiverId> ManageArtifactPermissionsModel::targetIdsForUpdate(const ReceiverId& receiver,
                                                                           ArtifactPermissionType type, Tsid artifact,
                                                                           bool adding, bool removing,
                                                                           bool allReceivers) const {
  std::vector<ReceiverId> ids{receiver};
  if (allReceivers) return ids;
  const PermissionReceiverModel* r = byId_.find(receiver);
  if (!r) return ids;
  if (r->targetType == Target::group) {
    for (const auto& [id, other] : byId_) {
      if (other.targetType == Target::roleInGroup && other.groupId == r->groupId) ids.push_back(id);
    }
  } else if (r->targetType == Target::roleInGroup && r->groupId) {
    if (removing || (adding && shouldAddPermissionToGroupForArtifact(artifact, receiver, *r->groupId, type))) {
      ids.push_back(*r->groupId);
    }
  }
  return ids;
}

ManageArtifactPermissionsModel ManageArtifactPermissionsModel::updateMainArtifactPermission(
    const ReceiverId& receiver, ArtifactPermissionType type, bool adding, bool removing, bool allReceivers) const {
  auto ids = targetIdsForUpdate(receiver, type, main_.coordinateId(), adding, removing, allReceivers);
  auto main = allReceivers ? main_.updatePermissionForAllReceivers(type, adding, removing)
                           : main_.updatePermissions(ids, type, adding, removing);
  return copyWith(std::nullopt, std::move(main));
}

ManageArtifactPermissionsModel ManageArtifactPermissionsModel::updateAssociatedArtifactsPermission(
    Tsid artifact, const ReceiverId& receiver, ArtifactPermissionType type, bool adding, bool removing,
    bool allReceivers) const {
  auto ids = targetIdsForUpdate(receiver, type, artifact, adding, removing, allReceivers);
  std::vector<ArtifactTree> trees;
  trees.reserve(associated_.size());
  for (const auto& tree : associated_) {
    trees.emplace_back(rebuildNode(tree.root(), [&](const ArtifactPermissionsModel& m) {
      if (m.coordinateId() != artifact) return m;
      return allReceivers ? m.updatePermissionForAllReceivers(type, adding, removing)
                          : m.updatePermissions(ids, type, adding, removing);
    }));
  }
  return copyWith(std::move(trees));
}

ManageArtifactPermissionsModel ManageArtifactPermissionsModel::updatePermissionReceivers(
    const std::vector<PermissionReceiverModel>& added, const std::set<ReceiverId>& ignore) const {
  auto all = receivers();
  std::vector<ReceiverId> granted;
  for (const auto& r : added) {
    all.push_back(r);
    if (!ignore.count(r.id)) granted.push_back(r.id);
  }
  auto main = main_.updatePermissions(granted, ArtifactPermissionType::view, true, false);
  return copyWith(std::nullopt, std::move(main), std::move(all));
}

ManageArtifactPermissionsModel ManageArtifactPermissionsModel::removePermissionReceiver(
    const ReceiverId& id, const ManageArtifactPermissionsModel& initial) const {
  const PermissionReceiverModel* receiver = byId_.find(id);
  if (!receiver) return *this;
  PermissionReceiverRemovalHelper helper(byId_);
  auto removed = helper.getReceiversToRemove(*receiver);
  auto roles = helper.getRolesThatNeedDefaultPermission(removed);
  std::set<ReceiverId> gone(removed.begin(), removed.end());
  std::vector<PermissionReceiverModel> remaining;
  for (const auto& [rid, r] : byId_) {
    if (!gone.count(rid)) remaining.push_back(r);
  }
  auto main = main_.withoutEntries(gone);
  std::vector<ReceiverId> roleIds(roles.begin(), roles.end());
  main = main.updatePermissions(roleIds, ArtifactPermissionType::view, true, false);
  std::vector<ArtifactTree> trees;
  trees.reserve(associated_.size());
  for (std::size_t i = 0; i < associated_.size(); ++i) {
    ArtifactNode twin = i < initial.associated_.size() ? initial.associated_[i].root() : nullptr;
    trees.emplace_back(rebuildBeside(associated_[i].root(), twin,
                                     [&](const ArtifactPermissionsModel& m, const ArtifactPermissionsModel& loaded) {
                                       auto out = m;
                                       for (const auto& rid : removed) out = out.restorePermissionReceiverFromInitial(rid, loaded);
                                       return out;
                                     }));
  }
  return copyWith(std::move(trees), std::move(main), std::move(remaining));
}

// ---- the signed-in user ----------------------------------------------------------------------------------------

bool CurrentUserPermissionsModel::isAdmin() const {
  auto it = permissionSources.find(Target::role);
  if (it == permissionSources.end()) return false;
  return std::find(it->second.begin(), it->second.end(), persistence::adminRoleTsid()) != it->second.end();
}

bool ArtifactPermissionsCheckerHelper::isCurrentUser() const {
  return receiver_.targetType == Target::user && receiver_.id == std::optional<Tsid>(current_.userId);
}

bool ArtifactPermissionsCheckerHelper::currentUserHasAllTargetPermissions() const {
  const PermissionSet own = mine();
  const PermissionSet held = artifact_.permissionsOf(receiver_.id);
  return std::includes(own.begin(), own.end(), held.begin(), held.end());
}

bool ArtifactPermissionsCheckerHelper::shouldDisableGeneralActions() const {
  if (isAdminOrOwner()) return false;
  if (!isArtifactPublic() && currentUserHasSharePermission()) return false;
  return !isCurrentUser() && receiver_.targetType != Target::all;
}

bool ArtifactPermissionsCheckerHelper::shouldDisablePermissionCheckbox(ArtifactPermissionType type) const {
  if (isAdminOrOwner()) return false;
  if (shouldDisableGeneralActions()) return true;
  if (artifact_.permissionsForAllReceivers().count(type)) return true;
  return mine().count(type) == 0;
}

bool ArtifactPermissionsCheckerHelper::shouldDisableDeleteAction() const {
  if (isAdminOrOwner()) return false;
  if (shouldDisableGeneralActions()) return true;
  if (currentUserHasSharePermission() && currentUserHasAllTargetPermissions()) return false;
  return !isCurrentUser();
}

bool mayRemovePermissionReceiver(const PermissionReceiverModel& receiver, const ArtifactPermissionsModel& artifact,
                                 const CurrentUserPermissionsModel& current) {
  return !ArtifactPermissionsCheckerHelper(receiver, artifact, current).shouldDisableDeleteAction();
}

std::set<Tsid> CurrentUserPermissionsModel::sourceIds() const {
  std::set<Tsid> out;
  for (const auto& [type, ids] : permissionSources) out.insert(ids.begin(), ids.end());
  return out;
}

std::map<Tsid, PermissionSet> calculateCurrentUserPermissionsByArtifact(const ManageArtifactPermissionsModel& model,
                                                                         const PermissionSources& sources) {
  std::set<Tsid> ids;
  for (const auto& [type, list] : sources) ids.insert(list.begin(), list.end());
  auto effective = [&](const ArtifactPermissionsModel& artifact) {
    // The grant to everyone reaches the signed-in user as well; what is granted to all receivers goes with any entry.
    PermissionSet out;
    bool any = false;
    for (const auto& [id, set] : artifact.storedPermissions()) {
      if (id && !ids.count(*id)) continue;
      out.insert(set.begin(), set.end());
      any = true;
    }
    if (any) out.insert(artifact.permissionsForAllReceivers().begin(), artifact.permissionsForAllReceivers().end());
    return out;
  };
  std::map<Tsid, PermissionSet> out;
  out[model.mainArtifact().coordinateId()] = effective(model.mainArtifact());
  for (const auto* artifact : artifactsInPreOrder(model.associatedArtifacts())) {
    out[artifact->coordinateId()] = effective(*artifact);
  }
  return out;
}

// ---- changes -----------------------------------------------------------------------------------------------------

namespace {

void compareArtifact(const ReceiversById& candidates, const ArtifactPermissionsModel& initial,
                     const ArtifactPermissionsModel& selected, std::vector<PermissionChangeModel>& out) {
  Tsid artifact = initial.coordinateId();
  auto before = initial.permissionsForReceivers();
  auto after = selected.permissionsForReceivers();
  for (const auto& [id, receiver] : candidates) {
    // A group shown only through its roles in groups is stored through them.
    if (receiver.targetType == Target::group && (initial.derivedEntries().count(id) || selected.derivedEntries().count(id))) continue;
    const PermissionSet* b = before.find(id);
    const PermissionSet* a = after.find(id);
    PermissionSet was = b ? *b : PermissionSet{};
    PermissionSet now = a ? *a : PermissionSet{};
    PermissionChangeModel change{artifact, id, receiver.targetType, {}, {}};
    std::set_difference(now.begin(), now.end(), was.begin(), was.end(),
                        std::inserter(change.permissionsToAdd, change.permissionsToAdd.end()));
    std::set_difference(was.begin(), was.end(), now.begin(), now.end(),
                        std::inserter(change.permissionsToRemove, change.permissionsToRemove.end()));
    if (change.permissionsToAdd.empty() && change.permissionsToRemove.empty()) continue;
    out.push_back(std::move(change));
  }
}

void compareTrees(const ReceiversById& candidates, const ArtifactNode& initial, const ArtifactNode& selected,
                  std::vector<PermissionChangeModel>& out) {
  compareArtifact(candidates, initial->data, selected->data, out);
  for (std::size_t i = 0; i < initial->children.size() && i < selected->children.size(); ++i) {
    compareTrees(candidates, initial->children[i], selected->children[i], out);
  }
}

}  // namespace

PermissionChangesModel PermissionChangesModel::fromComparison(const ReceiversById& receivers,
                                                              const CurrentUserPermissionsModel& current,
                                                              const ManageArtifactPermissionsModel& initial,
                                                              const ManageArtifactPermissionsModel& selected) {
  // Users in roles and receivers removed or added in the manager count as well as the tenant's receivers.
  ReceiversById candidates = receivers;
  for (const auto* model : {&initial, &selected}) {
    for (const auto& [id, r] : model->permissionReceiversById()) {
      if (!candidates.contains(id)) candidates.set(id, r);
    }
  }
  std::vector<PermissionChangeModel> all;
  compareArtifact(candidates, initial.mainArtifact(), selected.mainArtifact(), all);
  for (std::size_t i = 0; i < initial.associatedArtifacts().size() && i < selected.associatedArtifacts().size(); ++i) {
    compareTrees(candidates, initial.associatedArtifacts()[i].root(), selected.associatedArtifacts()[i].root(), all);
  }
  auto mine = current.sourceIds();
  std::vector<PermissionChangeModel> first, middle, last;
  for (auto& change : all) {
    if (!change.targetId || !mine.count(*change.targetId)) {
      middle.push_back(std::move(change));
      continue;
    }
    if (!change.permissionsToAdd.empty()) first.push_back({change.artifactCoordinateId, change.targetId, change.targetType, change.permissionsToAdd, {}});
    if (!change.permissionsToRemove.empty()) last.push_back({change.artifactCoordinateId, change.targetId, change.targetType, {}, change.permissionsToRemove});
  }
  PermissionChangesModel out;
  out.changes = std::move(first);
  out.changes.insert(out.changes.end(), middle.begin(), middle.end());
  out.changes.insert(out.changes.end(), last.begin(), last.end());
  return out;
}

// ---- removals ----------------------------------------------------------------------------------------------------

std::vector<PermissionTargetType> targetTypesThatNeedCascadingRemoval(PermissionTargetType type) {
  switch (type) {
    case Target::role: return {Target::userInRole, Target::roleInGroup};
    case Target::group: return {Target::roleInGroup};
    case Target::roleInGroup: return {Target::group};
    default: return {};
  }
}

std::vector<ReceiverId> PermissionReceiverRemovalHelper::getReceiversToRemove(const PermissionReceiverModel& receiver) const {
  std::set<ReceiverId> visited;
  std::vector<ReceiverId> out;
  collect(receiver, visited, out);
  return out;
}

void PermissionReceiverRemovalHelper::collect(const PermissionReceiverModel& receiver, std::set<ReceiverId>& visited,
                                              std::vector<ReceiverId>& out) const {
  if (visited.count(receiver.id)) return;
  visited.insert(receiver.id);
  out.push_back(receiver.id);
  switch (receiver.targetType) {
    case Target::role:
      for (const auto& [id, r] : receivers_) {
        if ((r.targetType == Target::userInRole || r.targetType == Target::roleInGroup) && r.roleId == receiver.id) {
          collect(r, visited, out);
        }
      }
      break;
    case Target::group:
      for (const auto& [id, r] : receivers_) {
        if (r.targetType == Target::roleInGroup && r.groupId == receiver.id) collect(r, visited, out);
      }
      break;
    case Target::roleInGroup: {
      if (!receiver.groupId) break;
      bool another = false;
      for (const auto& [id, r] : receivers_) {
        if (r.targetType == Target::roleInGroup && r.groupId == receiver.groupId && !visited.count(id)) another = true;
      }
      if (another) break;
      if (const auto* group = receivers_.find(receiver.groupId)) {
        if (group->targetType == Target::group) collect(*group, visited, out);
      }
      break;
    }
    default: break;
  }
}

std::set<Tsid> PermissionReceiverRemovalHelper::getRolesThatNeedDefaultPermission(const std::vector<ReceiverId>& removed) const {
  std::set<ReceiverId> gone(removed.begin(), removed.end());
  std::set<Tsid> roles;
  for (const auto& id : removed) {
    const auto* r = receivers_.find(id);
    if (r && (r->targetType == Target::userInRole || r->targetType == Target::roleInGroup) && r->roleId) roles.insert(*r->roleId);
  }
  std::set<Tsid> out;
  for (Tsid role : roles) {
    if (gone.count(role)) continue;
    bool stays = false;
    for (const auto& [id, r] : receivers_) {
      if ((r.targetType == Target::userInRole || r.targetType == Target::roleInGroup) && r.roleId == std::optional<Tsid>(role) &&
          !gone.count(id)) {
        stays = true;
      }
    }
    if (!stays) out.insert(role);
  }
  return out;
}

}  // namespace veltra::authentication_controller
