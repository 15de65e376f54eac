// Dividers on a real encrypted file: the name rules in both languages, who sees and who may change which divider,
// module dividers named from their module's shared settings, and a module whose settings cannot be read.

#include <gtest/gtest.h>

#include "veltra/dossier/testing/dossier_test_window.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"

namespace veltra::dossier {
namespace {

using testing::DossierTestWindow;

class Dividers : public DossierTestWindow {
 protected:
  std::int64_t dividers() { return count("dossier__divider"); }
  void storeSetting(const std::string& module, nlohmann::json value) {
    run([&] { return settings->createModuleSetting(kModuleName, DossierServicePrivate::moduleDividerKey(module), value); });
  }
  void grant(Tsid id, Tsid coordinate, persistence::PermissionTargetType type, std::optional<Tsid> target,
             std::vector<persistence::ArtifactPermissionType> permissions) {
    persistence::ArtifactPermission row;
    row.id = id;
    row.artifactCoordinateId = coordinate;
    row.targetType = type;
    row.targetId = target;
    row.permissions = std::move(permissions);
    transaction<persistence::PermissionsDao>([row](auto dao) { return dao->createArtifactPermission(row); });
  }
  // What the dossier keeps of folders and filed artifacts, in a stable order, to tell whether a refused write left
  // anything behind.
  std::string dossierRows() {
    std::string out;
    for (const char* query :
         {"SELECT group_concat(row, ';') AS s FROM (SELECT id || ':' || divider_id || ':' || name || ':' || "
          "ifnull(parent_id, '-') || ':' || position_in_level AS row FROM dossier__folder ORDER BY id)",
          "SELECT group_concat(row, ';') AS s FROM (SELECT id || ':' || divider_id || ':' || artifact_reference_id "
          "AS row FROM dossier__divider_to_artifacts ORDER BY id)",
          "SELECT group_concat(row, ';') AS s FROM (SELECT id || ':' || folder_id || ':' || divider_to_artifact_id "
          "AS row FROM dossier__folder_to_artifacts ORDER BY id)",
          "SELECT group_concat(row, ';') AS s FROM (SELECT id || ':' || source_artifact_coordinate_id || ':' || "
          "destination_artifact_coordinate_id AS row FROM references_manager__artifact_references ORDER BY id)"}) {
      out += sql(query).rows.at(0).text("s").value_or("") + "\n";
    }
    return out;
  }
  std::optional<DividerSettings> storedSettings(const std::string& module) {
    return run([&] { return dossier->getDividerSettings(module); });
  }
};

TEST_F(Dividers, BlankAndSpacesOnlyNamesAreRefusedInTheUsersLanguageAndNothingIsStored) {
  struct Case {
    std::string name;
    std::string language;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"", "en", "Divider name cannot be left blank."},
           {"   ", "en", "Divider name cannot consist only of spaces."},
           {"", "pt", "O nome do separador não pode ser deixado em branco."},
           {" \t ", "pt", "O nome do separador não pode ser composto apenas por espaços."},
           // No-break, ideographic and other Unicode spaces show as blank as well.
           {"\u00A0\u3000", "en", "Divider name cannot consist only of spaces."},
           {"\uFEFF\u2003\u202F", "pt", "O nome do separador não pode ser composto apenas por espaços."},
       }) {
    configuredLocale = core::Locale(c.language);
    try {
      divider(c.name);
      ADD_FAILURE() << "accepted '" << c.name << "'";
    } catch (const DividerNamingException& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.language;
    }
  }
  EXPECT_EQ(dividers(), 0);
  EXPECT_EQ(count("references_manager__artifact_coordinates", "module = 'dossier'"), 0);
  // Spaces around a letter are kept as typed.
  auto made = divider(" a ");
  EXPECT_EQ(made.displayName(), " a ");
  EXPECT_EQ(reread(made.id).storedName, std::optional<std::string>(" a "));
}

TEST_F(Dividers, ANewDividerHasItsCoordinateAndItsOwnerAndShowsWithTheOthersThatAreVisible) {
  auto mine = divider("Season");
  EXPECT_FALSE(mine.isModuleDivider());
  EXPECT_EQ(mine.ownerId, user);
  EXPECT_EQ(count("references_manager__artifact_coordinates",
                  "module = 'dossier' AND module_artifact_type = 'divider' AND artifact_id = " + mine.id.toDecimal()),
            1);
  EXPECT_EQ(mine.artifactCoordinateId,
            run([&] { return dossier->getDividerCoordinateId(mine.id); }).value_or(Tsid(0)));
  moduleDivider(501, "documents", user);
  moduleDivider(502, "documents", Tsid(777));  // another user's own module divider
  auto gone = divider("Old");
  run([&] { return dossier->deleteDivider(gone.id); });

  std::vector<Tsid> seen;
  for (const auto& d : run([&] { return dossier->getAllDividers(); })) seen.push_back(d.id);
  std::sort(seen.begin(), seen.end());
  std::vector<Tsid> expected{mine.id, Tsid(501)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(run([&] { return dossier->getDivider(Tsid(502)); }).has_value());
  EXPECT_FALSE(run([&] { return dossier->getDivider(gone.id); }).has_value());
  // Another user sees the ad-hoc divider only once it is shared with them, and their own module divider always.
  user = Tsid(777);
  EXPECT_FALSE(run([&] { return dossier->getDivider(mine.id); }).has_value());
  EXPECT_TRUE(run([&] { return dossier->getDivider(Tsid(502)); }).has_value());
  grant(Tsid(32), mine.artifactCoordinateId, persistence::PermissionTargetType::user, Tsid(777),
        {persistence::ArtifactPermissionType::view});
  EXPECT_TRUE(run([&] { return dossier->getDivider(mine.id); }).has_value());
  seen.clear();
  for (const auto& d : run([&] { return dossier->getAllDividers(); })) seen.push_back(d.id);
  std::sort(seen.begin(), seen.end());
  expected = {mine.id, Tsid(502)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
}

TEST_F(Dividers, WhoSeesAndWhoChangesAnotherUsersDividerFollowsTheUsersModulesAccessCheck) {
  // The owner's divider with a folder holding a subfolder and a plan; user 777 holds the role Coach (20), in the
  // group Seniors (30), which also has Scout (21), and has a divider of his own to copy folders into.
  auto shared = divider("Shared");
  auto tactics = folder(shared.id, "Tactics");
  folder(shared.id, "Corners", tactics.id);
  run([&] { return dossier->addArtifactToDivider(document(71, "Plan"), shared.id, tactics.id); });
  Tsid owner = shared.ownerId;
  sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name, external_id) VALUES "
      "(777, 'eva@club.test', 'Eva', 'Lima', 'subject-777')");
  user = Tsid(777);
  auto mine = divider("Mine");
  user = owner;
  sql("INSERT INTO authentication_controller__functional_roles (id, name) VALUES (20, 'Coach'), (21, 'Scout')");
  sql("INSERT INTO authentication_controller__functional_groups (id, name) VALUES (30, 'Seniors')");
  sql("INSERT INTO authentication_controller__user_to_functional_roles (id, user_id, functional_role_id) VALUES "
      "(40, 777, 20)");
  sql("INSERT INTO authentication_controller__user_to_functional_role_to_functional_groups "
      "(id, user_to_functional_role_id, functional_group_id) VALUES (50, 40, 30)");
  sql("INSERT INTO authentication_controller__functional_group_to_functional_roles (id, functional_group_id, "
      "functional_role_id) VALUES (60, 30, 20), (61, 30, 21)");
  using T = persistence::ArtifactPermissionType;
  using K = persistence::PermissionTargetType;
  struct Case {
    std::string what;
    K type;
    std::optional<Tsid> target;
    std::vector<T> permissions;
    bool administrator;
    bool sees;
    bool changes;
  };
  std::int64_t nextId = 900;
  for (const Case& c : std::vector<Case>{
           {"nothing shared", K::user, Tsid(778), {T::view, T::edit}, false, false, false},
           {"a role the user lacks", K::role, Tsid(21), {T::view, T::edit}, false, false, false},
           {"a role of the group the user lacks there", K::roleInGroup, Tsid(61), {T::view, T::edit}, false, false,
            false},
           {"viewing through the held role", K::role, Tsid(20), {T::view}, false, true, false},
           {"editing alone, which counts as viewing", K::user, Tsid(777), {T::edit}, false, true, true},
           {"editing through the group", K::group, Tsid(30), {T::view, T::edit}, false, true, true},
           {"editing through the role in the group", K::roleInGroup, Tsid(60), {T::view, T::edit}, false, true, true},
           {"the grant to everyone", K::all, std::nullopt, {T::view, T::edit}, false, true, true},
           {"the tenant's administrator", K::user, Tsid(778), {T::view}, true, true, true},
       }) {
    sql("DELETE FROM authentication_controller__artifact_permissions");
    grant(Tsid(nextId++), shared.artifactCoordinateId, c.type, c.target, c.permissions);
    user = Tsid(777);
    admin = c.administrator;
    EXPECT_EQ(run([&] { return dossier->getDivider(shared.id); }).has_value(), c.sees) << c.what;
    auto all = run([&] { return dossier->getDividerShells(); });
    EXPECT_EQ(all.size(), c.sees ? 2u : 1u) << c.what;
    // The folder's content is read only by those who see the divider; a copy of it reads it too.
    auto opened = run([&] { return dossier->getFolder(tactics.id); });
    EXPECT_EQ(opened.has_value(), c.sees) << c.what;
    if (opened) {
      EXPECT_EQ(opened->artifacts.size(), 1u) << c.what;
    }
    EXPECT_EQ(run([&] { return dossier->getFolderAndSubfolders(tactics.id); }).size(), c.sees ? 2u : 0u) << c.what;
    auto foldersBefore = count("dossier__folder");
    bool copied = true;
    try {
      run([&] { return dossier->copyFolder(mine.id, tactics.id, std::nullopt, std::nullopt); });
    } catch (const DividerChangeNotAllowedException&) {
      copied = false;
    }
    EXPECT_EQ(copied, c.sees) << c.what;
    EXPECT_EQ(count("dossier__folder"), foldersBefore + (c.sees ? 2 : 0)) << c.what;
    bool changed = true;
    try {
      run([&] { return dossier->changeDividerName(shared.id, "By 777"); });
    } catch (const DividerChangeNotAllowedException&) {
      changed = false;
    }
    EXPECT_EQ(changed, c.changes) << c.what;
    user = shared.ownerId;
    admin = std::nullopt;
    EXPECT_EQ(reread(shared.id).displayName(), c.changes ? "By 777" : "Shared") << c.what;
    run([&] { return dossier->changeDividerName(shared.id, "Shared"); });
  }
}

TEST_F(Dividers, AnotherUserRenamesOrDeletesAnAdHocDividerOnlyWithAnEditPermission) {
  auto shared = divider("Shared");
  user = Tsid(777);
  EXPECT_THROW(run([&] { return dossier->changeDividerName(shared.id, "Taken"); }), DividerChangeNotAllowedException);
  EXPECT_THROW(run([&] { return dossier->deleteDivider(shared.id); }), DividerChangeNotAllowedException);
  EXPECT_THROW(run([&] { return dossier->createFolder(shared.id, "Taken folder", std::nullopt); }), DividerChangeNotAllowedException);
  Tsid plan = document(71, "Plan");
  EXPECT_THROW(run([&] { return dossier->addArtifactToDivider(plan, shared.id, std::nullopt); }), DividerChangeNotAllowedException);
  EXPECT_EQ(count("dossier__folder"), 0);
  EXPECT_EQ(count("dossier__divider_to_artifacts"), 0);
  EXPECT_FALSE(run([&] { return dossier->getDivider(shared.id); }).has_value()) << "not shared with 777";
  user = shared.ownerId;
  EXPECT_EQ(reread(shared.id).displayName(), "Shared");
  user = Tsid(777);
  EXPECT_EQ(count("dossier__divider", "status = 'ACTIVE'"), 1);

  grant(Tsid(31), shared.artifactCoordinateId, persistence::PermissionTargetType::all, std::nullopt,
        {persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit});
  EXPECT_EQ(folder(shared.id, "By 777").name, "By 777");
  run([&] { return dossier->addArtifactToDivider(plan, shared.id, std::nullopt); });
  EXPECT_EQ(count("dossier__divider_to_artifacts"), 1);
  auto renamed = run([&] { return dossier->changeDividerName(shared.id, "Renamed"); });
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(renamed->displayName(), "Renamed");
  EXPECT_TRUE(run([&] { return dossier->deleteDivider(shared.id); }).has_value());
  EXPECT_EQ(count("dossier__divider", "status = 'DELETED'"), 1);
  // An unknown divider is neither renamed nor deleted.
  EXPECT_FALSE(run([&] { return dossier->changeDividerName(Tsid(1), "x"); }).has_value());
  EXPECT_FALSE(run([&] { return dossier->deleteDivider(Tsid(1)); }).has_value());
}

// Share is the owner's to offer, and offered to another user only while he holds the share right on the divider:
// viewing or editing it is not enough.
TEST_F(Dividers, AnotherUsersDividerIsOfferedForSharingOnlyWithTheShareRight) {
  auto shared = divider("Shared");
  EXPECT_TRUE(dossier->maySharedDivider(reread(shared.id))) << "the owner's own";
  const Tsid owner = shared.ownerId;
  user = Tsid(777);
  struct Case {
    const char* what;
    std::vector<persistence::ArtifactPermissionType> rights;
    bool mayShare;
  };
  using P = persistence::ArtifactPermissionType;
  const std::vector<Case> cases{{"view", {P::view}, false},
                                {"view and edit", {P::view, P::edit}, false},
                                {"view and share", {P::view, P::share}, true},
                                {"taken away again", {P::view}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sql("DELETE FROM authentication_controller__artifact_permissions WHERE id = 41");
    grant(Tsid(41), shared.artifactCoordinateId, persistence::PermissionTargetType::all, std::nullopt, c.rights);
    auto listed = run([&] { return dossier->getAllDividers(); });
    auto it = std::find_if(listed.begin(), listed.end(), [&](const DividerDto& d) { return d.id == shared.id; });
    ASSERT_NE(it, listed.end()) << "listed to who may view it";
    EXPECT_EQ(dossier->maySharedDivider(*it), c.mayShare);
  }
  user = owner;
}

TEST_F(Dividers, FolderAndFiledArtifactWritesOnAnotherUsersDividerNeedEditAndARefusalLeavesEverythingAsItWas) {
  // The owner's divider with folders A (holding A1 and the plan) and B; user 777's own divider to move things to.
  auto shared = divider("Shared");
  auto a = folder(shared.id, "A");
  auto a1 = folder(shared.id, "A1", a.id);
  auto b = folder(shared.id, "B");
  Tsid plan = document(71, "Plan");
  Tsid notes = document(72, "Notes");
  run([&] { return dossier->addArtifactToDivider(plan, shared.id, a.id); });
  run([&] { return dossier->addArtifactToDivider(notes, shared.id, std::nullopt); });
  Tsid owner = shared.ownerId;
  sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name, external_id) VALUES "
      "(777, 'eva@club.test', 'Eva', 'Lima', 'subject-777')");
  user = Tsid(777);
  auto mine = divider("Mine");
  auto mineFolder = folder(mine.id, "Mine folder");
  Tsid other = document(73, "Other");
  run([&] { return dossier->addArtifactToDivider(other, mine.id, mineFolder.id); });

  using Move = ReorderItemsInHierarchyActions;
  struct Case {
    const char* what;
    std::function<Future<void>()> write;
  };
  auto done = [](auto f) { return f.then([](auto) {}); };
  std::vector<Case> cases{
      {"rename a folder", [&] { return done(dossier->renameFolder(a.id, "Renamed")); }},
      {"move a folder within the divider", [&] { return done(dossier->moveFolder(a1.id, b.id, 0)); }},
      {"move a folder out to one's own divider", [&] { return done(dossier->moveFolder(a1.id, mineFolder.id, 0)); }},
      {"move one's own folder into the divider", [&] { return done(dossier->moveFolder(mineFolder.id, b.id, 0)); }},
      {"copy a folder into the divider", [&] { return done(dossier->copyFolder(shared.id, mineFolder.id, b.id, 0)); }},
      {"copy one's own folder under a folder of the divider",
       [&] { return done(dossier->copyFolder(mine.id, mineFolder.id, a.id, std::nullopt)); }},
      {"reorder the divider's folders", [&] { return dossier->reorderFoldersWithinSameParent({b.id, a.id}, std::nullopt); }},
      {"reorder a folder by dragging",
       [&] { return done(dossier->reorderFolder(shared.id, b.id, std::nullopt, Move::move, {b.id, a.id})); }},
      {"drag a folder out to one's own divider",
       [&] { return done(dossier->reorderFolder(mine.id, b.id, std::nullopt, Move::move, {b.id, mineFolder.id})); }},
      {"remove a folder", [&] { return done(dossier->removeFolder(a.id)); }},
      {"remove an artifact from a folder", [&] { return dossier->removeArtifactFromDivider(plan, shared.id, a.id, false); }},
      {"remove an artifact from the divider",
       [&] { return dossier->removeArtifactFromDivider(notes, shared.id, std::nullopt, false); }},
      {"move an artifact between folders", [&] { return dossier->moveArtifact(plan, shared.id, b.id, shared.id, a.id); }},
      {"move an artifact out to one's own divider",
       [&] { return dossier->moveArtifact(plan, mine.id, std::nullopt, shared.id, a.id); }},
      {"move one's own artifact into the divider",
       [&] { return dossier->moveArtifact(other, shared.id, a.id, mine.id, mineFolder.id); }},
      {"drag an artifact to another folder",
       [&] { return dossier->reorderArtifact(Move::move, plan, shared.id, b.id, shared.id, a.id); }},
      {"copy an artifact into the divider",
       [&] { return dossier->reorderArtifact(Move::copy, other, shared.id, b.id, mine.id, mineFolder.id); }},
  };
  // Not shared, then shared for viewing only: every write is refused and nothing changes.
  for (bool viewing : {false, true}) {
    if (viewing) {
      grant(Tsid(33), shared.artifactCoordinateId, persistence::PermissionTargetType::user, Tsid(777),
            {persistence::ArtifactPermissionType::view});
    }
    for (const Case& c : cases) {
      auto before = dossierRows();
      EXPECT_THROW(run(c.write), DividerChangeNotAllowedException) << c.what << (viewing ? ", viewing" : ", not shared");
      EXPECT_EQ(dossierRows(), before) << c.what << (viewing ? ", viewing" : ", not shared");
    }
  }
  // The owner still may; with edit shared, 777 may too.
  user = owner;
  run([&] { return dossier->renameFolder(a.id, "A by owner"); });
  user = Tsid(777);
  sql("DELETE FROM authentication_controller__artifact_permissions WHERE id = 33");
  grant(Tsid(34), shared.artifactCoordinateId, persistence::PermissionTargetType::user, Tsid(777),
        {persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit});
  auto renamed = run([&] { return dossier->renameFolder(b.id, "B by 777"); });
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(renamed->name, "B by 777");
  run([&] { return dossier->moveArtifact(plan, shared.id, b.id, shared.id, a.id); });
  EXPECT_EQ(count("dossier__folder_to_artifacts", "folder_id = " + b.id.toDecimal()), 1);
  run([&] { return dossier->moveFolder(a1.id, mineFolder.id, 0); });
  EXPECT_EQ(count("dossier__folder", "id = " + a1.id.toDecimal() + " AND parent_id = " + mineFolder.id.toDecimal()), 1);
  run([&] { return dossier->removeFolder(a.id).then([](auto) {}); });
  EXPECT_EQ(count("dossier__folder", "id = " + a.id.toDecimal()), 0);
}

TEST_F(Dividers, TheRepositoryTellsWhetherTheSignedInUserIsTheAdministrator) {
  struct Case {
    std::optional<bool> administrator;
    bool answer;
  };
  for (const Case& c : std::vector<Case>{{true, true}, {false, false}, {std::nullopt, false}}) {
    admin = c.administrator;
    EXPECT_EQ(run([&] { return dossierRepository->isCurrentUserAdmin(); }), c.answer);
  }
  // Without an authentication service to ask, nobody is the administrator.
  admin = true;
  auto bare = std::make_shared<DossierRepository>(host.logged, ids, &locator, [this] { return user; });
  EXPECT_FALSE(run([&] { return bare->isCurrentUserAdmin(); }));
  admin = std::nullopt;
}

TEST_F(Dividers, AnAdministratorsForcedRenameSetsTheModulesSharedNameAndOthersOnlyTheirOwn) {
  moduleDivider(501, "documents", user);
  storeSetting("documents", DividerSettings{"Documents", false}.toJson());
  EXPECT_EQ(reread(Tsid(501)).displayName(), "own name");

  struct Case {
    std::optional<bool> admin;
    std::optional<bool> force;
    std::string name;
    DividerSettings expected;
    std::string shown;
  };
  for (const Case& c : std::vector<Case>{
           {false, true, "Mine", {"Documents", false}, "Mine"},              // not an administrator
           {std::nullopt, true, "Mine 2", {"Documents", false}, "Mine 2"},   // not known yet
           {true, std::nullopt, "Mine 3", {"Documents", false}, "Mine 3"},   // no force flag
           {true, true, "Files", {"Files", true}, "Files"},                  // forced for everyone
           {true, false, "Papers", {"Files", false}, "Papers"},              // the shared name stays
       }) {
    admin = c.admin;
    auto renamed = run([&] { return dossier->changeDividerName(Tsid(501), c.name, c.force); });
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->displayName(), c.shown) << c.name;
    EXPECT_EQ(storedSettings("documents"), std::optional<DividerSettings>(c.expected)) << c.name;
  }
  // A forced name shows over each user's own.
  admin = true;
  run([&] { return dossier->changeDividerName(Tsid(501), "Forced", true); });
  admin = false;
  auto own = run([&] { return dossier->changeDividerName(Tsid(501), "My own"); });
  EXPECT_EQ(own->storedName, std::optional<std::string>("My own"));
  EXPECT_EQ(own->displayName(), "Forced");
}

TEST_F(Dividers, AModuleWhoseSettingsCannotBeReadStillLeavesTheDossierReadable) {
  moduleDivider(501, "documents", user);
  moduleDivider(502, "exercises", user);
  storeSetting("documents", nlohmann::json{{"name", 5}});  // unreadable
  storeSetting("exercises", DividerSettings{"Exercises", true}.toJson());
  auto mine = divider("Mine");
  EXPECT_FALSE(storedSettings("documents").has_value());

  std::map<Tsid, std::string> names;
  for (const auto& d : run([&] { return dossier->getAllDividers(); })) names[d.id] = d.displayName();
  EXPECT_EQ(names, (std::map<Tsid, std::string>{{Tsid(501), "own name"}, {Tsid(502), "Exercises"}, {mine.id, "Mine"}}));
}

}  // namespace
}  // namespace veltra::dossier

namespace veltra::dossier {
namespace {

class DividerActions : public DossierTestWindow {
 protected:
  std::vector<std::string> actionNames(const DividerDto& d) {
    std::vector<std::string> out;
    for (const auto& a : d.dividerActions) out.push_back(a.nameResolver(core::Locale("en")));
    return out;
  }
};

TEST_F(DividerActions, AnAdHocDividerOffersTheGlobalActionsOfItsLinkedArtifactsUntilTheLinksGo) {
  auto d = divider("Season");
  auto other = divider("Other");
  EXPECT_TRUE(reread(d.id).dividerActions.empty());
  Tsid plan = document(71, "Plan"), notes = document(72, "Notes");
  auto first = run([&] { return dossier->insertDividerAction("open", d.id, plan); });
  run([&] { return dossier->insertDividerAction("open", d.id, notes); });
  run([&] { return dossier->insertDividerAction("open", other.id, notes); });
  auto names = actionNames(reread(d.id));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Open Notes", "Open Plan"}));
  EXPECT_EQ(actionNames(reread(other.id)), std::vector<std::string>{"Open Notes"});

  // Only the rows whose reference points at the artifact are found.
  auto forNotes = run([&] { return dossier->getDividerActionsByExtModuleArtifactCoordIdAndActionIdentifier(notes, "open"); });
  std::set<Tsid> dividers;
  for (const auto& a : forNotes) dividers.insert(a.dividerId);
  EXPECT_EQ(dividers, (std::set<Tsid>{d.id, other.id}));
  EXPECT_TRUE(run([&] { return dossier->getDividerActionsByExtModuleArtifactCoordIdAndActionIdentifier(notes, "edit"); })
                  .empty());

  auto removed = run([&] { return dossier->deleteDividerActionById(first.id); });
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->artifactReferenceId, first.artifactReferenceId);
  EXPECT_EQ(actionNames(reread(d.id)), std::vector<std::string>{"Open Notes"});
  EXPECT_FALSE(run([&] { return dossier->deleteDividerActionById(first.id); }).has_value());
  run([&] { return dossier->deleteAllDividerActionsByExtModuleArtifactCoordIdAndActionIdentifier(notes, "open"); });
  EXPECT_TRUE(reread(d.id).dividerActions.empty());
  EXPECT_TRUE(reread(other.id).dividerActions.empty());
  EXPECT_EQ(count("dossier__divider_to_actions"), 0);
}

TEST_F(DividerActions, AnotherUserAttachesOrDetachesActionsOnlyWithTheRightToEditTheDivider) {
  auto d = divider("Season");
  Tsid plan = document(71, "Plan");
  auto kept = run([&] { return dossier->insertDividerAction("open", d.id, plan); });
  auto references = count("references_manager__artifact_references");
  user = Tsid(777);
  EXPECT_THROW(run([&] { return dossier->insertDividerAction("open", d.id, document(72, "Notes")); }),
               DividerChangeNotAllowedException);
  EXPECT_THROW(run([&] { return dossier->deleteDividerActionById(kept.id); }), DividerChangeNotAllowedException);
  EXPECT_EQ(count("dossier__divider_to_actions"), 1);
  EXPECT_EQ(count("references_manager__artifact_references"), references);
  // A divider nobody can see gets no action, with the reference error's text.
  try {
    run([&] { return dossier->insertDividerAction("open", Tsid(4), plan); });
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Error creating reference between divider with id 4 and artifact with coordinate id " +
                                         plan.toDecimal());
  }
}

}  // namespace
}  // namespace veltra::dossier

namespace veltra::dossier {
namespace {

class PublicService : public DossierTestWindow {};

TEST_F(PublicService, DescribesOnlyVisibleDividersUnderTheirShownNames) {
  DossierServicePublic exposed(dossier);
  auto mine = divider("Season");
  auto gone = divider("Gone");
  moduleDivider(501, "documents", user);
  moduleDivider(502, "exercises", Tsid(777));
  run([&] {
    return settings->createModuleSetting(kModuleName, DossierServicePrivate::moduleDividerKey("documents"),
                                         DividerSettings{"Documents", true}.toJson());
  });
  run([&] { return dossier->deleteDivider(gone.id); });
  Tsid doc = document(71, "Report");
  auto moduleCoordinate = run([&] { return dossier->getDividerCoordinateId(Tsid(501)); }).value();
  auto hiddenCoordinate = run([&] { return dossier->getDividerCoordinateId(Tsid(502)); }).value();

  auto all = run([&] {
    return exposed.getArtifactMetadataByCoordinatesIds(
        std::vector<Tsid>{mine.artifactCoordinateId, gone.artifactCoordinateId, moduleCoordinate, hiddenCoordinate, doc});
  });
  std::map<Tsid, std::string> names;
  for (const auto& [id, m] : all) {
    names[id] = m.name();
    EXPECT_EQ(m.module(), "dossier");
  }
  EXPECT_EQ(names, (std::map<Tsid, std::string>{{mine.artifactCoordinateId, "Season"}, {moduleCoordinate, "Documents"}}));
  EXPECT_EQ(all.at(mine.artifactCoordinateId).ownerId(), std::optional<Tsid>(user));
  auto deleted = run([&] { return references->getArtifactCoordinateById(gone.artifactCoordinateId); });
  ASSERT_TRUE(deleted.has_value());
  EXPECT_FALSE(run([&] { return exposed.getArtifactMetadataByCoordinate(*deleted); }).has_value());
  EXPECT_TRUE(run([&] { return exposed.getArtifactMetadataByCoordinatesIds({}); }).empty());
  EXPECT_EQ(exposed.getModuleShortName(core::Locale("pt")), "Dossier");
  EXPECT_THROW(exposed.getModuleShortName(core::Locale("fr")), core::UnsupportedLocaleError);
}

}  // namespace
}  // namespace veltra::dossier
