#pragma once
// Who may view, edit or share an artifact and the artifacts associated with it, as immutable values: the
// receivers (users, roles, users in roles, groups, roles in groups, everyone), each artifact's permissions per
// receiver, the managed set of artifacts with the edits the manager makes, the signed-in user's own standing, and
// the comparison of an edited model with the loaded one. Everything here is pure; every operation returns a new
// value.

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/persistence/models/permissions/permission_types.h"
#include "veltra/persistence/models/tree/tree.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::authentication_controller {

using platform::tsid::Tsid;
using persistence::ArtifactPermissionType;
using persistence::PermissionTargetType;

// A receiver's id; none stands for everyone.
using ReceiverId = std::optional<Tsid>;
using PermissionSet = std::set<ArtifactPermissionType>;

// Granting a permission grants what it needs; withdrawing one withdraws what needs it.
PermissionSet childPermissions(ArtifactPermissionType type);
PermissionSet withChildPermissions(ArtifactPermissionType type);
PermissionSet parentPermissions(ArtifactPermissionType type);
PermissionSet withParentPermissions(ArtifactPermissionType type);
inline bool hasSharePermission(const PermissionSet& set) { return set.count(ArtifactPermissionType::share) > 0; }
PermissionSet permissionSetOf(const std::vector<ArtifactPermissionType>& list);
std::vector<ArtifactPermissionType> permissionListOf(const PermissionSet& set);

// A map that remembers the order in which keys were first added; replacing a value keeps its place. Two maps are
// equal when they hold the same keys with equal values, whatever the order. Most hold a handful of entries (an
// artifact's receivers), which are found by a look along them; an index is kept only for larger ones.
template <class K, class V>
class InsertionMap {
 public:
  using Entry = std::pair<K, V>;
  // From this size on, keys are found through the index.
  static constexpr std::size_t kIndexedFrom = 16;

  bool contains(const K& key) const { return position(key) != kMissing; }
  const V* find(const K& key) const {
    std::size_t at = position(key);
    return at == kMissing ? nullptr : &entries_[at].second;
  }
  V* find(const K& key) {
    std::size_t at = position(key);
    return at == kMissing ? nullptr : &entries_[at].second;
  }
  const V& at(const K& key) const {
    const V* v = find(key);
    if (!v) throw std::out_of_range("No entry for the key");
    return *v;
  }
  void set(const K& key, V value) {
    if (V* v = find(key)) {
      *v = std::move(value);
      return;
    }
    entries_.emplace_back(key, std::move(value));
    if (!index_.empty()) {
      index_.emplace(key, entries_.size() - 1);
    } else if (entries_.size() >= kIndexedFrom) {
      reindex();
    }
  }
  // Adds the key only when it is missing; answers the stored value.
  V& ensure(const K& key, V value = V{}) {
    if (V* v = find(key)) return *v;
    set(key, std::move(value));
    return entries_.back().second;
  }
  void erase(const K& key) {
    std::size_t at = position(key);
    if (at == kMissing) return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    index_.clear();
    if (entries_.size() >= kIndexedFrom) reindex();
  }
  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  friend bool operator==(const InsertionMap& a, const InsertionMap& b) {
    if (a.entries_.size() != b.entries_.size()) return false;
    for (const auto& [k, v] : a.entries_) {
      const V* other = b.find(k);
      if (!other || !(*other == v)) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kMissing = static_cast<std::size_t>(-1);

  std::size_t position(const K& key) const {
    if (index_.empty()) {
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) return i;
      }
      return kMissing;
    }
    auto it = index_.find(key);
    return it == index_.end() ? kMissing : it->second;
  }
  void reindex() {
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
  }

  std::vector<Entry> entries_;
  // Empty below kIndexedFrom entries.
  std::map<K, std::size_t> index_;
};

using PermissionsByReceiver = InsertionMap<ReceiverId, PermissionSet>;

// A set of ids that a model and all its copies share, never changed once made: a user may own hundreds of the
// managed artifacts, and the receivers are copied with every state of the manager.
class SharedIdSet {
 public:
  using value_type = Tsid;
  using const_iterator = std::set<Tsid>::const_iterator;
  using iterator = const_iterator;

  SharedIdSet() = default;
  SharedIdSet(std::set<Tsid> ids)
      : ids_(ids.empty() ? nullptr : std::make_shared<const std::set<Tsid>>(std::move(ids))) {}
  SharedIdSet(std::initializer_list<Tsid> ids) : SharedIdSet(std::set<Tsid>(ids)) {}

  const std::set<Tsid>& ids() const {
    static const std::set<Tsid> none;
    return ids_ ? *ids_ : none;
  }
  std::size_t count(Tsid id) const { return ids_ ? ids_->count(id) : 0; }
  std::size_t size() const { return ids_ ? ids_->size() : 0; }
  bool empty() const { return !ids_; }
  const_iterator begin() const { return ids().begin(); }
  const_iterator end() const { return ids().end(); }

  friend bool operator==(const SharedIdSet& a, const SharedIdSet& b) { return a.ids_ == b.ids_ || a.ids() == b.ids(); }
  friend bool operator==(const SharedIdSet& a, const std::set<Tsid>& b) { return a.ids() == b; }

 private:
  std::shared_ptr<const std::set<Tsid>> ids_;
};

struct PermissionReceiverModel {
  ReceiverId id;
  std::string name;
  PermissionTargetType targetType = PermissionTargetType::user;
  SharedIdSet ownedArtifactIds;
  std::optional<std::string> extraInformation;
  std::optional<Tsid> roleId;
  std::optional<Tsid> groupId;
  bool withAvatar = false;

  // withAvatar follows the kind: users and users in roles are shown with an avatar.
  static PermissionReceiverModel make(ReceiverId id, std::string name, PermissionTargetType type,
                                      SharedIdSet owned = {}, std::optional<std::string> extra = std::nullopt,
                                      std::optional<Tsid> roleId = std::nullopt,
                                      std::optional<Tsid> groupId = std::nullopt);
  bool isOwnerOf(Tsid artifactCoordinateId) const { return ownedArtifactIds.count(artifactCoordinateId) > 0; }
  PermissionReceiverModel copyWithExtraInformation(std::optional<std::string> extra) const {
    auto copy = *this;
    copy.extraInformation = std::move(extra);
    return copy;
  }
  friend bool operator==(const PermissionReceiverModel&, const PermissionReceiverModel&) = default;
};

// The permissions of one artifact.
class ArtifactPermissionsModel {
 public:
  // Built from storage: nothing is granted to all receivers yet. Derived entries are those the loading computed
  // (a group present only through its roles in groups) rather than read from a stored row.
  static ArtifactPermissionsModel init(core::ArtifactMetadata metadata, PermissionsByReceiver stored = {},
                                       std::set<ReceiverId> derived = {});

  const core::ArtifactMetadata& artifactMetadata() const { return metadata_; }
  Tsid coordinateId() const { return metadata_.artifactCoordinateId(); }
  // What each receiver holds in its own entry.
  const PermissionsByReceiver& storedPermissions() const { return stored_; }
  const PermissionSet& permissionsForAllReceivers() const { return forAll_; }
  const std::set<ReceiverId>& derivedEntries() const { return derived_; }
  // Each receiver's entry with what is granted to all receivers added.
  PermissionsByReceiver permissionsForReceivers() const;
  PermissionSet permissionsOf(const ReceiverId& id) const;
  bool isPublic() const;

  ArtifactPermissionsModel copyWith(std::optional<PermissionsByReceiver> stored,
                                    std::optional<PermissionSet> forAll = std::nullopt) const;
  ArtifactPermissionsModel addPermissionReceivers(const std::vector<ReceiverId>& ids) const;
  ArtifactPermissionsModel updatePermissions(const std::vector<ReceiverId>& ids, ArtifactPermissionType type,
                                             bool adding, bool removing) const;
  ArtifactPermissionsModel updatePermissionForAllReceivers(ArtifactPermissionType type, bool adding, bool removing) const;
  ArtifactPermissionsModel restorePermissionReceiverFromInitial(const ReceiverId& id,
                                                                const ArtifactPermissionsModel& initial) const;
  ArtifactPermissionsModel withoutEntries(const std::set<ReceiverId>& ids) const;

  friend bool operator==(const ArtifactPermissionsModel& a, const ArtifactPermissionsModel& b) {
    return a.metadata_ == b.metadata_ && a.stored_ == b.stored_ && a.forAll_ == b.forAll_;
  }

 private:
  ArtifactPermissionsModel(core::ArtifactMetadata metadata, PermissionsByReceiver stored, PermissionSet forAll,
                           std::set<ReceiverId> derived)
      : metadata_(std::move(metadata)), stored_(std::move(stored)), forAll_(std::move(forAll)), derived_(std::move(derived)) {}

  core::ArtifactMetadata metadata_;
  PermissionsByReceiver stored_;
  PermissionSet forAll_;
  std::set<ReceiverId> derived_;
};

using ArtifactTree = persistence::Tree<ArtifactPermissionsModel>;
using ArtifactNode = persistence::TreeNodePtr<ArtifactPermissionsModel>;
using ReceiverTree = persistence::Tree<PermissionReceiverModel>;
using ReceiverNode = persistence::TreeNodePtr<PermissionReceiverModel>;
using ReceiverTrees = std::map<PermissionTargetType, std::vector<ReceiverTree>>;
using ReceiversById = InsertionMap<ReceiverId, PermissionReceiverModel>;

// Users, roles (with their roles in groups and then their users in the role as children, named after the role in
// their second line), groups and everyone. Users in roles and roles in groups whose role is no receiver are in no
// tree.
ReceiverTrees buildPermissionReceiversTree(const std::vector<PermissionReceiverModel>& receivers);

// Everyone first, then groups, then whoever owns the artifact (or a role holding its owner), then by name; the
// children of every node in the same order.
std::vector<ReceiverNode> sortPermissionReceivers(const std::vector<ReceiverNode>& nodes, Tsid artifactCoordinateId);

// Every artifact in pre-order, tree after tree.
std::vector<const ArtifactPermissionsModel*> artifactsInPreOrder(const std::vector<ArtifactTree>& trees);

class ManageArtifactPermissionsModel {
 public:
  // Gives every artifact an (empty) entry for each receiver it lacks.
  ManageArtifactPermissionsModel(ArtifactPermissionsModel mainArtifact, std::vector<ArtifactTree> associatedArtifacts,
                                 std::vector<PermissionReceiverModel> receivers);

  const ArtifactPermissionsModel& mainArtifact() const { return main_; }
  const std::vector<ArtifactTree>& associatedArtifacts() const { return associated_; }
  const ReceiverTrees& permissionReceiversTree() const { return tree_; }
  const ReceiversById& permissionReceiversById() const { return byId_; }
  std::vector<PermissionReceiverModel> receivers() const;

  ManageArtifactPermissionsModel copyWith(std::optional<std::vector<ArtifactTree>> associated,
                                          std::optional<ArtifactPermissionsModel> main = std::nullopt,
                                          std::optional<std::vector<PermissionReceiverModel>> receivers = std::nullopt) const;
  bool isMainArtifact(Tsid artifactCoordinateId) const { return main_.coordinateId() == artifactCoordinateId; }
  // The artifact of that coordinate, main or associated; null when it is not managed here.
  const ArtifactPermissionsModel* findArtifact(Tsid artifactCoordinateId) const;

  ManageArtifactPermissionsModel updateMainArtifactPermission(const ReceiverId& receiver, ArtifactPermissionType type,
                                                              bool adding, bool removing, bool allReceivers) const;
  ManageArtifactPermissionsModel updateAssociatedArtifactsPermission(Tsid artifactCoordinateId, const ReceiverId& receiver,
                                                                     ArtifactPermissionType type, bool adding,
                                                                     bool removing, bool allReceivers) const;
  // New receivers start with view on the main artifact (but the ignored ones) and nothing elsewhere.
  ManageArtifactPermissionsModel updatePermissionReceivers(const std::vector<PermissionReceiverModel>& added,
                                                           const std::set<ReceiverId>& ignore) const;
  // Also removes the receivers that cannot stay without it, gives roles left without sub-receivers view back and
  // puts the associated artifacts back to their loaded state for the removed receivers.
  ManageArtifactPermissionsModel removePermissionReceiver(const ReceiverId& id,
                                                          const ManageArtifactPermissionsModel& initial) const;

  friend bool operator==(const ManageArtifactPermissionsModel& a, const ManageArtifactPermissionsModel& b) {
    return a.main_ == b.main_ && a.associated_ == b.associated_ && a.byId_ == b.byId_;
  }

 private:
  std::vector<ReceiverId> targetIdsForUpdate(const ReceiverId& receiver, ArtifactPermissionType type, Tsid artifact,
                                             bool adding, bool removing, bool allReceivers) const;
  bool shouldAddPermissionToGroupForArtifact(Tsid artifact, const ReceiverId& receiver, Tsid group,
                                             ArtifactPermissionType type) const;

  ArtifactPermissionsModel main_;
  std::vector<ArtifactTree> associated_;
  ReceiverTrees tree_;
  ReceiversById byId_;
};

using PermissionSources = std::map<PermissionTargetType, std::vector<Tsid>>;

using PermissionsByArtifact = std::map<Tsid, PermissionSet>;

struct CurrentUserPermissionsModel {
  Tsid userId;
  PermissionSources permissionSources;
  // Shared by the copies of the model, never changed once made (one entry per managed artifact).
  std::shared_ptr<const PermissionsByArtifact> permissionsByArtifact;

  PermissionSet getPermissionsForArtifact(Tsid artifactCoordinateId) const {
    if (!permissionsByArtifact) return {};
    auto it = permissionsByArtifact->find(artifactCoordinateId);
    return it == permissionsByArtifact->end() ? PermissionSet{} : it->second;
  }
  bool isAdmin() const;
  std::set<Tsid> sourceIds() const;
  CurrentUserPermissionsModel copyWith(PermissionsByArtifact byArtifact) const {
    return CurrentUserPermissionsModel{userId, permissionSources,
                                       std::make_shared<const PermissionsByArtifact>(std::move(byArtifact))};
  }
  friend bool operator==(const CurrentUserPermissionsModel& a, const CurrentUserPermissionsModel& b) {
    static const PermissionsByArtifact none;
    if (a.userId != b.userId || a.permissionSources != b.permissionSources) return false;
    if (a.permissionsByArtifact == b.permissionsByArtifact) return true;
    return (a.permissionsByArtifact ? *a.permissionsByArtifact : none) ==
           (b.permissionsByArtifact ? *b.permissionsByArtifact : none);
  }
};

// Whether the signed-in user may take `receiver` away from the main artifact's receivers: always an administrator,
// or the artifact's owner on their own row; otherwise one who may share and holds all the receiver holds, the
// receiver being themselves or everyone unless the artifact is restricted and they may share; else their own row.
bool mayRemovePermissionReceiver(const PermissionReceiverModel& receiver, const ArtifactPermissionsModel& artifact,
                                 const CurrentUserPermissionsModel& current);

// What the signed-in user may change of one receiver's row on one artifact. Each rule is taken top down and the first
// that applies decides; the references must outlive the helper.
class ArtifactPermissionsCheckerHelper {
 public:
  ArtifactPermissionsCheckerHelper(const PermissionReceiverModel& receiver, const ArtifactPermissionsModel& artifact,
                                   const CurrentUserPermissionsModel& current)
      : receiver_(receiver), artifact_(artifact), current_(current) {}
  bool isCurrentUser() const;
  bool isCurrentUserAdmin() const { return current_.isAdmin(); }
  bool isOwnerOfArtifact() const { return receiver_.isOwnerOf(artifact_.coordinateId()); }
  bool isAdminOrOwner() const { return isCurrentUserAdmin() || (isOwnerOfArtifact() && isCurrentUser()); }
  bool currentUserHasSharePermission() const { return hasSharePermission(mine()); }
  bool currentUserHasAllTargetPermissions() const;
  bool isArtifactPublic() const { return artifact_.isPublic(); }
  // The row's name and boxes are dimmed.
  bool shouldDisableGeneralActions() const;
  bool shouldDisableDeleteAction() const;
  bool shouldDisablePermissionCheckbox(ArtifactPermissionType type) const;

 private:
  PermissionSet mine() const { return current_.getPermissionsForArtifact(artifact_.coordinateId()); }
  const PermissionReceiverModel& receiver_;
  const ArtifactPermissionsModel& artifact_;
  const CurrentUserPermissionsModel& current_;
};

// The union, for every managed artifact, of what the sources and everyone hold there.
std::map<Tsid, PermissionSet> calculateCurrentUserPermissionsByArtifact(const ManageArtifactPermissionsModel& model,
                                                                         const PermissionSources& sources);

struct PermissionReceiverToAddAdapterModel {
  ReceiverId id;
  PermissionTargetType targetType = PermissionTargetType::user;
  std::string name;
  std::optional<std::string> extraInformation;

  static PermissionReceiverToAddAdapterModel of(const PermissionReceiverModel& r) {
    return {r.id, r.targetType, r.name, r.extraInformation};
  }
  friend bool operator==(const PermissionReceiverToAddAdapterModel&, const PermissionReceiverToAddAdapterModel&) = default;
};

struct PermissionChangeModel {
  Tsid artifactCoordinateId;
  ReceiverId targetId;
  PermissionTargetType targetType = PermissionTargetType::user;
  PermissionSet permissionsToAdd;
  PermissionSet permissionsToRemove;
  friend bool operator==(const PermissionChangeModel&, const PermissionChangeModel&) = default;
};

struct PermissionChangesModel {
  std::vector<PermissionChangeModel> changes;
  bool hasChanges() const { return !changes.empty(); }

  // Every receiver of the tenant and of both models is compared, on every managed artifact; a group whose entry
  // was derived from its roles in groups is written through them. The signed-in user's gains come first and
  // losses last, so a save never locks its author out half way.
  static PermissionChangesModel fromComparison(const ReceiversById& receivers, const CurrentUserPermissionsModel& current,
                                               const ManageArtifactPermissionsModel& initial,
                                               const ManageArtifactPermissionsModel& selected);
};

class PermissionReceiverRemovalHelper {
 public:
  explicit PermissionReceiverRemovalHelper(const ReceiversById& receivers) : receivers_(receivers) {}
  // The receiver's own id first.
  std::vector<ReceiverId> getReceiversToRemove(const PermissionReceiverModel& receiver) const;
  std::set<Tsid> getRolesThatNeedDefaultPermission(const std::vector<ReceiverId>& removed) const;

 private:
  void collect(const PermissionReceiverModel& receiver, std::set<ReceiverId>& visited, std::vector<ReceiverId>& out) const;
  const ReceiversById& receivers_;
};

// Which kinds go with a removed receiver of this kind.
std::vector<PermissionTargetType> targetTypesThatNeedCascadingRemoval(PermissionTargetType type);

}  // namespace veltra::authentication_controller
