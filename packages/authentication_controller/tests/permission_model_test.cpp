// The artifact permission model without a database: implications between view, edit and share, propagation
// between groups and their roles in groups, grants to all receivers, the receivers' trees and order, removal
// cascades, and the ordered changes that a save writes.

#include <gtest/gtest.h>

#include <algorithm>

#include "veltra/authentication_controller/permission_models.h"
#include "veltra/persistence/persistence_constants.h"

namespace veltra::authentication_controller {
namespace {

using T = ArtifactPermissionType;
using K = PermissionTargetType;
constexpr T V = T::view, E = T::edit, S = T::share;

core::ArtifactMetadata meta(std::int64_t id, std::string name = "Doc", std::optional<Tsid> owner = std::nullopt) {
  return core::ArtifactMetadata(Tsid(id), std::move(name), "dossier", core::IconData{}, owner);
}

// Receivers of a small tenant: Ana and Rui; the role Coach (2) with Ana in it (20) and Coach in Seniors (30);
// Scout (3) in Seniors (31); the group Seniors (4); everyone.
PermissionReceiverModel ana() { return PermissionReceiverModel::make(Tsid(10), "Ana Silva", K::user, {Tsid(100)}, "ana@club.pt"); }
PermissionReceiverModel rui() { return PermissionReceiverModel::make(Tsid(11), "rui Costa", K::user, {}, "rui@club.pt"); }
PermissionReceiverModel coach() { return PermissionReceiverModel::make(Tsid(2), "Coach", K::role, {}, std::nullopt, Tsid(2)); }
PermissionReceiverModel scout() { return PermissionReceiverModel::make(Tsid(3), "Scout", K::role, {}, std::nullopt, Tsid(3)); }
PermissionReceiverModel anaAsCoach() {
  return PermissionReceiverModel::make(Tsid(20), "Ana Silva", K::userInRole, {}, std::nullopt, Tsid(2));
}
PermissionReceiverModel coachInSeniors() {
  return PermissionReceiverModel::make(Tsid(30), "Seniors", K::roleInGroup, {}, std::nullopt, Tsid(2), Tsid(4));
}
PermissionReceiverModel scoutInSeniors() {
  return PermissionReceiverModel::make(Tsid(31), "Seniors", K::roleInGroup, {}, std::nullopt, Tsid(3), Tsid(4));
}
PermissionReceiverModel seniors() {
  return PermissionReceiverModel::make(Tsid(4), "Seniors", K::group, {}, std::nullopt, std::nullopt, Tsid(4));
}
PermissionReceiverModel everyone() { return PermissionReceiverModel::make(std::nullopt, "All", K::all); }
// Ana as a receiver of an artifact she does not own.
PermissionReceiverModel anaOwningNothing() {
  return PermissionReceiverModel::make(Tsid(10), "Ana Silva", K::user, {}, "ana@club.pt");
}
// Ana signed in, holding `mine` on the divider 100.
CurrentUserPermissionsModel anaHolding(PermissionSet mine) {
  return CurrentUserPermissionsModel{Tsid(10), {{K::user, {Tsid(10)}}},
                                     std::make_shared<const PermissionsByArtifact>(
                                         PermissionsByArtifact{{Tsid(100), mine}})};
}
// An administrator signed in.
CurrentUserPermissionsModel anAdministrator() {
  return CurrentUserPermissionsModel{Tsid(12), {{K::role, {persistence::adminRoleTsid()}}}, {}};
}

std::vector<PermissionReceiverModel> tenant() {
  return {everyone(), ana(), rui(), coach(), scout(), anaAsCoach(), coachInSeniors(), scoutInSeniors(), seniors()};
}

PermissionsByReceiver entries(std::initializer_list<std::pair<ReceiverId, PermissionSet>> list) {
  PermissionsByReceiver out;
  for (const auto& [id, set] : list) out.set(id, set);
  return out;
}

// Main artifact 100 with one associated tree: 200 with the child 201.
ManageArtifactPermissionsModel model(PermissionsByReceiver main, std::vector<PermissionReceiverModel> receivers = tenant(),
                                     PermissionsByReceiver child = {}) {
  auto leaf = persistence::TreeNode<ArtifactPermissionsModel>::init(ArtifactPermissionsModel::init(meta(201, "Drill"), child));
  auto node = std::make_shared<persistence::TreeNode<ArtifactPermissionsModel>>(
      ArtifactPermissionsModel::init(meta(200, "Plan")), std::vector<ArtifactNode>{leaf});
  return ManageArtifactPermissionsModel(ArtifactPermissionsModel::init(meta(100, "Divider", Tsid(10)), std::move(main)),
                                        {ArtifactTree(node)}, std::move(receivers));
}

const ArtifactPermissionsModel& child(const ManageArtifactPermissionsModel& m) {
  return m.associatedArtifacts()[0].root()->children[0]->data;
}

// Against a plain list looked along: the same keys in the same order and the same values after every step, while
// the map grows past the size from which it keeps an index, shrinks below it and grows again.
TEST(PermissionModel, InsertionMapsKeepFirstArrivalOrderBelowAndAboveTheirIndexedSize) {
  auto key = [](int k) { return k == 0 ? ReceiverId{} : ReceiverId(Tsid(k)); };
  struct Step {
    char op;  // set, ensure, erase
    int key;
    int value;
  };
  std::vector<Step> steps;
  for (int i = 0; i < 40; ++i) steps.push_back({'s', (i * 7) % 23, i});  // keys come back: replaced in place
  for (int i = 0; i < 20; ++i) steps.push_back({'e', (i * 5) % 23, 0});
  steps.push_back({'e', 99, 0});                                         // not there
  for (int i = 0; i < 30; ++i) steps.push_back({'n', i % 29, 100 + i});  // only the missing ones are added
  for (int i = 0; i < 30; ++i) steps.push_back({'e', i, 0});

  InsertionMap<ReceiverId, int> map;
  std::vector<std::pair<ReceiverId, int>> list;
  auto inList = [&](const ReceiverId& k) {
    return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == k; });
  };
  for (std::size_t n = 0; n < steps.size(); ++n) {
    const auto& step = steps[n];
    ReceiverId k = key(step.key);
    auto it = inList(k);
    if (step.op == 's') {
      map.set(k, step.value);
      if (it != list.end()) {
        it->second = step.value;
      } else {
        list.emplace_back(k, step.value);
      }
    } else if (step.op == 'n') {
      EXPECT_EQ(map.ensure(k, step.value), it != list.end() ? it->second : step.value) << "step " << n;
      if (it == list.end()) list.emplace_back(k, step.value);
    } else {
      map.erase(k);
      if (it != list.end()) list.erase(it);
    }
    std::vector<ReceiverId> keys;
    for (const auto& e : list) keys.push_back(e.first);
    ASSERT_EQ(map.keys(), keys) << "step " << n;
    for (int probe = 0; probe < 31; ++probe) {
      auto found = inList(key(probe));
      const int* value = map.find(key(probe));
      ASSERT_EQ(value != nullptr, found != list.end()) << "step " << n << ", key " << probe;
      if (value) {
        ASSERT_EQ(*value, found->second) << "step " << n << ", key " << probe;
      }
    }
  }
  // Equal whatever the order, as the values are.
  InsertionMap<ReceiverId, int> reversed, copy = map;
  for (auto e = list.rbegin(); e != list.rend(); ++e) reversed.set(e->first, e->second);
  EXPECT_EQ(map, reversed);
  copy.set(key(1), -1);
  EXPECT_FALSE(map == copy);
}

TEST(PermissionModel, ImplicationsOfGrantingAndWithdrawing) {
  struct Case {
    std::optional<PermissionSet> before;  // none: no entry
    T type;
    bool adding;
    PermissionSet after;
  };
  const std::vector<Case> cases = {
      {PermissionSet{}, E, true, {V, E}},        {PermissionSet{}, V, true, {V}},
      {PermissionSet{}, S, true, {V, S}},        {PermissionSet{V, E, S}, V, false, {}},
      {PermissionSet{V, E, S}, E, false, {V, S}}, {PermissionSet{V, S}, S, false, {V}},
      {PermissionSet{V}, E, false, {V}},
      // An id without an entry gets what the permission needs as well.
      {std::nullopt, S, true, {V, S}},            {std::nullopt, E, false, {}},
  };
  for (const auto& c : cases) {
    PermissionsByReceiver stored;
    if (c.before) stored.set(Tsid(10), *c.before);
    auto m = ArtifactPermissionsModel::init(meta(1), stored).updatePermissions({Tsid(10)}, c.type, c.adding, !c.adding);
    EXPECT_EQ(m.storedPermissions().at(Tsid(10)), c.after) << static_cast<int>(c.type) << " adding " << c.adding;
    // The input is a value: it is never changed.
    if (c.before) {
      EXPECT_EQ(stored.at(Tsid(10)), *c.before);
    }
  }
}

TEST(PermissionModel, GroupsAndTheirRolesInGroupsFollowEachOther) {
  struct Step {
    ReceiverId receiver;
    T type;
    bool adding;
  };
  struct Case {
    const char* name;
    PermissionsByReceiver start;
    std::vector<Step> steps;
    PermissionsByReceiver expected;  // entries of 30, 31 and 4 only
  };
  const std::vector<Case> cases = {
      {"edit to the group reaches both roles in it",
       entries({{Tsid(30), {V}}, {Tsid(31), {V}}, {Tsid(4), {V}}}),
       {{Tsid(4), E, true}},
       entries({{Tsid(30), {V, E}}, {Tsid(31), {V, E}}, {Tsid(4), {V, E}}})},
      {"view withdrawn from the group empties the group and its roles",
       entries({{Tsid(30), {V, E}}, {Tsid(31), {V, S}}, {Tsid(4), {V}}}),
       {{Tsid(4), V, false}},
       entries({{Tsid(30), {}}, {Tsid(31), {}}, {Tsid(4), {}}})},
      {"one role in the group gaining share leaves the group alone",
       entries({{Tsid(30), {V}}, {Tsid(31), {V}}, {Tsid(4), {V}}}),
       {{Tsid(30), S, true}},
       entries({{Tsid(30), {V, S}}, {Tsid(31), {V}}, {Tsid(4), {V}}})},
      {"the last role in the group gaining share gives it to the group",
       entries({{Tsid(30), {V}}, {Tsid(31), {V}}, {Tsid(4), {V}}}),
       {{Tsid(30), S, true}, {Tsid(31), S, true}},
       entries({{Tsid(30), {V, S}}, {Tsid(31), {V, S}}, {Tsid(4), {V, S}}})},
      {"a role in the group losing edit takes it from the group",
       entries({{Tsid(30), {V, E}}, {Tsid(31), {V, E}}, {Tsid(4), {V, E}}}),
       {{Tsid(31), E, false}},
       entries({{Tsid(30), {V, E}}, {Tsid(31), {V}}, {Tsid(4), {V}}})},
  };
  for (const auto& c : cases) {
    auto m = model(c.start);
    auto onChild = model({}, tenant(), c.start);
    for (const auto& s : c.steps) {
      m = m.updateMainArtifactPermission(s.receiver, s.type, s.adding, !s.adding, false);
      onChild = onChild.updateAssociatedArtifactsPermission(Tsid(201), s.receiver, s.type, s.adding, !s.adding, false);
    }
    for (const auto& [id, set] : c.expected) {
      EXPECT_EQ(m.mainArtifact().storedPermissions().at(id), set) << c.name << " id " << id->toLong();
      // On an associated artifact the same rules hold, and only that artifact changes.
      EXPECT_EQ(child(onChild).storedPermissions().at(id), set) << c.name << " on the child, id " << id->toLong();
      EXPECT_EQ(onChild.associatedArtifacts()[0].root()->data.storedPermissions().at(id), PermissionSet{}) << c.name;
      EXPECT_EQ(onChild.mainArtifact().storedPermissions().at(id), PermissionSet{}) << c.name;
    }
  }
}

TEST(PermissionModel, AGrantToAllReceiversAddsToEveryEntryAndIsTakenBackExactly) {
  auto m = model(entries({{Tsid(10), {V, E}}, {Tsid(11), {}}}));
  auto before = m.mainArtifact().permissionsForReceivers();
  EXPECT_FALSE(m.mainArtifact().isPublic());
  auto granted = m.updateMainArtifactPermission(std::nullopt, V, true, false, true);
  for (const auto& [id, set] : granted.mainArtifact().permissionsForReceivers()) EXPECT_TRUE(set.count(V));
  // Everyone has an entry, so the grant makes the artifact public; the stored entries did not change.
  EXPECT_TRUE(granted.mainArtifact().isPublic());
  EXPECT_EQ(granted.mainArtifact().storedPermissions(), m.mainArtifact().storedPermissions());
  EXPECT_FALSE(granted == m);
  auto back = granted.updateMainArtifactPermission(std::nullopt, V, false, true, true);
  EXPECT_EQ(back.mainArtifact().permissionsForReceivers(), before);
  EXPECT_EQ(back, m);
}

TEST(PermissionModel, ReceiverTreesAndTheirOrder) {
  auto trees = buildPermissionReceiversTree(tenant());
  ASSERT_EQ(trees.at(K::role).size(), 2u);
  const auto& coachTree = trees.at(K::role)[0].root();
  // Roles in groups come before users in the role, each named after the role in its second line.
  ASSERT_EQ(coachTree->children.size(), 2u);
  EXPECT_EQ(coachTree->children[0]->data.id, ReceiverId(Tsid(30)));
  EXPECT_EQ(coachTree->children[1]->data.id, ReceiverId(Tsid(20)));
  EXPECT_EQ(coachTree->children[1]->data.extraInformation, std::optional<std::string>("Coach"));
  EXPECT_EQ(trees.at(K::user).size(), 2u);
  EXPECT_EQ(trees.at(K::group).size(), 1u);
  EXPECT_EQ(trees.at(K::all).size(), 1u);
  // Without roles there is no role key; a user in a role whose role is absent is in no tree.
  auto bare = buildPermissionReceiversTree({ana(), anaAsCoach()});
  EXPECT_FALSE(bare.count(K::role));
  EXPECT_TRUE(bare.count(K::group) && bare.at(K::group).empty());

  std::vector<ReceiverNode> nodes;
  for (auto type : {K::user, K::role, K::group, K::all}) {
    for (const auto& t : trees.at(type)) nodes.push_back(t.root());
  }
  auto anaLeads = sortPermissionReceivers(nodes, Tsid(100));
  std::vector<std::string> names;
  for (const auto& n : anaLeads) names.push_back(n->data.name);
  // Everyone, groups, the owner, then by character code: capitals before small letters.
  EXPECT_EQ(names, (std::vector<std::string>{"All", "Seniors", "Ana Silva", "Coach", "Scout", "rui Costa"}));
  // A role rises with the owner when its user in the role owns the artifact.
  auto owning = anaAsCoach();
  owning.ownedArtifactIds = {Tsid(300)};
  auto withOwner = buildPermissionReceiversTree({scout(), coach(), owning});
  std::vector<ReceiverNode> roles{withOwner.at(K::role)[0].root(), withOwner.at(K::role)[1].root()};
  EXPECT_EQ(sortPermissionReceivers(roles, Tsid(300))[0]->data.name, "Coach");
  EXPECT_EQ(sortPermissionReceivers(roles, Tsid(100))[0]->data.name, "Coach");  // by name then
  EXPECT_EQ(sortPermissionReceivers({withOwner.at(K::role)[1].root(), withOwner.at(K::role)[0].root()}, Tsid(999))[0]->data.name,
            "Coach");
}

TEST(PermissionModel, RemovingAReceiverTakesWhatCannotStayWithoutIt) {
  struct Case {
    const char* name;
    std::vector<PermissionReceiverModel> receivers;
    ReceiverId removed;
    std::vector<ReceiverId> gone;
    std::set<Tsid> roleGetsView;
  };
  auto scoutlessTenant = std::vector<PermissionReceiverModel>{ana(), coach(), anaAsCoach(), coachInSeniors(), seniors()};
  auto twoUsers = std::vector<PermissionReceiverModel>{coach(), anaAsCoach(),
                                                       PermissionReceiverModel::make(Tsid(21), "Rui", K::userInRole, {}, {}, Tsid(2)),
                                                       coachInSeniors(), seniors()};
  const std::vector<Case> cases = {
      {"a role with two users in it and its only role in a group takes the group too", twoUsers, Tsid(2),
       {Tsid(2), Tsid(20), Tsid(21), Tsid(30), Tsid(4)}, {}},
      // Scout is left without a sub-receiver; Coach keeps Ana in it.
      {"a group takes its roles in groups, not the roles", tenant(), Tsid(4), {Tsid(4), Tsid(30), Tsid(31)}, {Tsid(3)}},
      {"one of two roles in a group leaves the group", tenant(), Tsid(31), {Tsid(31)}, {Tsid(3)}},
      {"the group's only role in it takes the group", scoutlessTenant, Tsid(30), {Tsid(30), Tsid(4)}, {}},
      {"the last user in a role gives the role view back", {ana(), coach(), anaAsCoach()}, Tsid(20), {Tsid(20)}, {Tsid(2)}},
      {"a user in a role whose role keeps a role in a group", scoutlessTenant, Tsid(20), {Tsid(20)}, {}},
      {"a user takes nobody", tenant(), Tsid(10), {Tsid(10)}, {}},
      {"everyone takes nobody", tenant(), std::nullopt, {std::nullopt}, {}},
  };
  for (const auto& c : cases) {
    ReceiversById byId;
    for (const auto& r : c.receivers) byId.set(r.id, r);
    PermissionReceiverRemovalHelper helper(byId);
    auto gone = helper.getReceiversToRemove(byId.at(c.removed));
    EXPECT_EQ(gone, c.gone) << c.name;
    EXPECT_EQ(helper.getRolesThatNeedDefaultPermission(gone), c.roleGetsView) << c.name;
  }
  // Removing the last user in the role gives the role view on the main artifact, though it held nothing.
  auto loaded = model(entries({{Tsid(20), {V, E}}, {Tsid(2), {}}}), {ana(), coach(), anaAsCoach()});
  auto removed = loaded.removePermissionReceiver(Tsid(20), loaded);
  EXPECT_FALSE(removed.permissionReceiversById().contains(Tsid(20)));
  EXPECT_FALSE(removed.mainArtifact().storedPermissions().contains(Tsid(20)));
  EXPECT_EQ(removed.mainArtifact().storedPermissions().at(Tsid(2)), (PermissionSet{V}));
  // An id that is no receiver changes nothing.
  EXPECT_EQ(loaded.removePermissionReceiver(Tsid(999), loaded), loaded);
}

TEST(PermissionModel, RemovingAReceiverPutsTheAssociatedArtifactsBackAsLoaded) {
  // Rui had view on the child at load and an empty entry on its parent 200.
  auto loaded = model(entries({{Tsid(11), {V}}}), tenant(), entries({{Tsid(11), {V}}}));
  auto edited = loaded.updateAssociatedArtifactsPermission(Tsid(201), Tsid(11), S, true, false, false)
                    .updateAssociatedArtifactsPermission(Tsid(200), Tsid(11), E, true, false, false);
  ASSERT_EQ(child(edited).storedPermissions().at(Tsid(11)), (PermissionSet{V, S}));
  auto removed = edited.removePermissionReceiver(Tsid(11), loaded);
  EXPECT_EQ(child(removed).storedPermissions().at(Tsid(11)), (PermissionSet{V}));
  EXPECT_EQ(removed.associatedArtifacts()[0].root()->data.storedPermissions().at(Tsid(11)), PermissionSet{});
  EXPECT_FALSE(removed.mainArtifact().storedPermissions().contains(Tsid(11)));
  // A receiver added after the load had no entry there, and has none after its removal.
  auto newcomer = PermissionReceiverModel::make(Tsid(12), "Eva Lima", K::user);
  auto grown = loaded.updatePermissionReceivers({newcomer}, {});
  grown = grown.updateAssociatedArtifactsPermission(Tsid(201), Tsid(12), E, true, false, false);
  auto gone = grown.removePermissionReceiver(Tsid(12), loaded);
  EXPECT_FALSE(child(gone).storedPermissions().contains(Tsid(12)));
  EXPECT_EQ(gone, loaded);
}

TEST(PermissionModel, NewReceiversStartWithViewOnTheMainArtifactOnly) {
  auto m = model({}, {ana()});
  auto added = m.updatePermissionReceivers({rui(), coach()}, {Tsid(2)});
  EXPECT_EQ(added.mainArtifact().storedPermissions().at(Tsid(11)), (PermissionSet{V}));
  EXPECT_EQ(added.mainArtifact().storedPermissions().at(Tsid(2)), PermissionSet{});
  EXPECT_EQ(child(added).storedPermissions().at(Tsid(11)), PermissionSet{});
  EXPECT_EQ(child(added).storedPermissions().at(Tsid(2)), PermissionSet{});
}

TEST(PermissionModel, EffectivePermissionsJoinTheSourcesAndEveryone) {
  struct Case {
    const char* name;
    PermissionsByReceiver main;
    PermissionSources sources;
    PermissionSet expected;
  };
  const std::vector<Case> cases = {
      {"role and own row add up", entries({{Tsid(2), {V}}, {Tsid(10), {E}}}),
       {{K::user, {Tsid(10)}}, {K::role, {Tsid(2)}}}, {V, E}},
      {"a grant to everyone counts", entries({{std::nullopt, {V}}}), {{K::user, {Tsid(10)}}}, {V}},
      {"others' rows do not", entries({{Tsid(11), {V, E, S}}}), {{K::user, {Tsid(10)}}}, {}},
      {"a role in a group held by the user", entries({{Tsid(30), {V, S}}}), {{K::user, {Tsid(10)}}, {K::roleInGroup, {Tsid(30)}}}, {V, S}},
  };
  for (const auto& c : cases) {
    auto m = model(c.main);
    auto byArtifact = calculateCurrentUserPermissionsByArtifact(m, c.sources);
    EXPECT_EQ(byArtifact.at(Tsid(100)), c.expected) << c.name;
    EXPECT_EQ(byArtifact.at(Tsid(201)), PermissionSet{}) << c.name;
    EXPECT_EQ(byArtifact.size(), 3u);
  }
  CurrentUserPermissionsModel admin{Tsid(10), {{K::role, {Tsid(2), persistence::adminRoleTsid()}}}, {}};
  EXPECT_TRUE(admin.isAdmin());
  EXPECT_FALSE((CurrentUserPermissionsModel{Tsid(10), {{K::user, {Tsid(10)}}}, {}}).isAdmin());
  EXPECT_EQ(admin.getPermissionsForArtifact(Tsid(5)), PermissionSet{});
}

// Who may take a receiver off the main artifact: the rules top down, each case deciding by a different one.
TEST(PermissionModel, WhoMayRemoveAReceiver) {
  PermissionReceiverModel ownerAna = ana();
  PermissionReceiverModel notOwnerAna = anaOwningNothing();
  const auto restricted = model(entries({{Tsid(10), {V, S}}, {Tsid(11), {V}}, {Tsid(2), {V, E}}})).mainArtifact();
  const auto open = model(entries({{std::nullopt, {V}}, {Tsid(10), {V}}, {Tsid(11), {V}}})).mainArtifact();
  CurrentUserPermissionsModel admin = anAdministrator();
  struct Case {
    const char* name;
    PermissionReceiverModel receiver;
    const ArtifactPermissionsModel* artifact;
    CurrentUserPermissionsModel current;
    bool may;
  } cases[] = {
      {"an administrator, anyone", rui(), &restricted, admin, true},
      {"the owner, on her own row", ownerAna, &open, anaHolding({V}), true},
      {"share and all the receiver holds", rui(), &restricted, anaHolding({V, S}), true},
      {"share but not all the receiver holds", coach(), &restricted, anaHolding({V, S}), false},
      {"no share: another's row is dimmed", rui(), &restricted, anaHolding({V}), false},
      {"a public artifact dims another's row even with share", rui(), &open, anaHolding({V, S}), false},
      {"no share: her own row, not owning it", notOwnerAna, &open, anaHolding({V}), true},
      {"no share: everyone's row", everyone(), &open, anaHolding({V}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(mayRemovePermissionReceiver(c.receiver, *c.artifact, c.current), c.may) << c.name;
}

// Which of a row's controls the signed-in user may use: the rules top down, each case deciding by a different one.
TEST(PermissionModel, WhichControlsOfARowMayBeUsed) {
  PermissionReceiverModel notOwnerAna = anaOwningNothing();
  const auto restricted = model(entries({{Tsid(10), {V, E, S}}, {Tsid(11), {V}}})).mainArtifact();
  const auto viewForAll = restricted.updatePermissionForAllReceivers(V, true, false);
  ASSERT_TRUE(viewForAll.isPublic());
  CurrentUserPermissionsModel admin = anAdministrator();
  struct Case {
    const char* name;
    PermissionReceiverModel receiver;
    const ArtifactPermissionsModel* artifact;
    CurrentUserPermissionsModel current;
    bool dimmed;
    std::vector<bool> boxes;  // view, edit, share enabled
  } cases[] = {
      {"an administrator, a type given to all", rui(), &viewForAll, admin, false, {true, true, true}},
      {"the owner on her own row", ana(), &viewForAll, anaHolding({V}), false, {true, true, true}},
      {"share on a restricted artifact: the types she holds", rui(), &restricted, anaHolding({V, S}), false,
       {true, false, true}},
      {"a public artifact dims another's row", rui(), &viewForAll, anaHolding({V, E, S}), true, {false, false, false}},
      {"her own row: not what is given to all", notOwnerAna, &viewForAll, anaHolding({V, E}), false,
       {false, true, false}},
      {"everyone's row stays active", everyone(), &viewForAll, anaHolding({V, E}), false, {false, true, false}},
      {"no share: another's row", rui(), &restricted, anaHolding({V}), true, {false, false, false}},
  };
  const ArtifactPermissionType types[3] = {V, E, S};
  for (const auto& c : cases) {
    const ArtifactPermissionsCheckerHelper checker(c.receiver, *c.artifact, c.current);
    EXPECT_EQ(checker.shouldDisableGeneralActions(), c.dimmed) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(!checker.shouldDisablePermissionCheckbox(types[i]), c.boxes[i]) << c.name << " " << i;
  }
}

TEST(PermissionChanges, TheSignedInUsersGainsComeFirstAndLossesLast) {
  ReceiversById receivers;
  for (const auto& r : tenant()) receivers.set(r.id, r);
  CurrentUserPermissionsModel me{Tsid(10), {{K::user, {Tsid(10)}}, {K::role, {Tsid(2)}}}, {}};
  auto loaded = model(entries({{Tsid(10), {V, E}}, {Tsid(2), {V, E}}, {Tsid(11), {V}}, {std::nullopt, {}}}));
  auto edited = loaded.updateMainArtifactPermission(Tsid(10), E, false, true, false)
                    .updateMainArtifactPermission(Tsid(10), S, true, false, false)
                    .updateMainArtifactPermission(Tsid(11), E, true, false, false)
                    .updateMainArtifactPermission(std::nullopt, V, true, false, false)
                    .updateMainArtifactPermission(Tsid(2), S, true, false, false);
  auto changes = PermissionChangesModel::fromComparison(receivers, me, loaded, edited).changes;
  std::vector<PermissionChangeModel> expected = {
      {Tsid(100), Tsid(10), K::user, {S}, {}},
      {Tsid(100), Tsid(2), K::role, {S}, {}},
      {Tsid(100), std::nullopt, K::all, {V}, {}},
      {Tsid(100), Tsid(11), K::user, {E}, {}},
      {Tsid(100), Tsid(10), K::user, {}, {E}},
  };
  EXPECT_EQ(changes, expected);
  EXPECT_FALSE(PermissionChangesModel::fromComparison(receivers, me, loaded, loaded).hasChanges());
}

TEST(PermissionChanges, EveryReceiverIsComparedButAGroupShownThroughItsRoles) {
  ReceiversById tenantOnly;  // the tenant's receivers hold no users in roles
  for (const auto& r : tenant()) {
    if (r.targetType != K::userInRole) tenantOnly.set(r.id, r);
  }
  CurrentUserPermissionsModel me{Tsid(99), {{K::user, {Tsid(99)}}}, {}};
  // Seniors is shown through Coach and Scout in it (a derived entry); Ana as Coach has her own row.
  auto main = ArtifactPermissionsModel::init(meta(100), entries({{Tsid(30), {V}}, {Tsid(31), {V}}, {Tsid(4), {V}}, {Tsid(20), {V}}}),
                                             {ReceiverId(Tsid(4))});
  ManageArtifactPermissionsModel loaded(main, {}, tenant());
  auto edited = loaded.updateMainArtifactPermission(Tsid(4), E, true, false, false)
                    .updateMainArtifactPermission(Tsid(20), S, true, false, false);
  auto changes = PermissionChangesModel::fromComparison(tenantOnly, me, loaded, edited).changes;
  std::vector<PermissionChangeModel> expected = {
      {Tsid(100), Tsid(30), K::roleInGroup, {E}, {}},
      {Tsid(100), Tsid(31), K::roleInGroup, {E}, {}},
      {Tsid(100), Tsid(20), K::userInRole, {S}, {}},
  };
  EXPECT_EQ(changes, expected);
  // A group with a stored row of its own, or one added in the manager, is written itself.
  ManageArtifactPermissionsModel stored(ArtifactPermissionsModel::init(meta(100), entries({{Tsid(4), {V}}})), {}, {seniors()});
  auto grown = stored.updateMainArtifactPermission(Tsid(4), S, true, false, false);
  EXPECT_EQ(PermissionChangesModel::fromComparison(tenantOnly, me, stored, grown).changes,
            (std::vector<PermissionChangeModel>{{Tsid(100), Tsid(4), K::group, {S}, {}}}));
  // A receiver removed in the manager loses what it held.
  auto dropped = loaded.removePermissionReceiver(Tsid(20), loaded);
  auto removal = PermissionChangesModel::fromComparison(tenantOnly, me, loaded, dropped).changes;
  ASSERT_FALSE(removal.empty());
  EXPECT_EQ(removal[0], (PermissionChangeModel{Tsid(100), Tsid(20), K::userInRole, {}, {V}}));
}

}  // namespace
}  // namespace veltra::authentication_controller
