// The user directory on a real encrypted file: the administrator role hidden from the lists, memberships
// resolved to their users and groups, and the cascades when roles, groups or assignments go.

#include "veltra/persistence/database/daos/authentication_controller/authentication_controller_dao.h"

#include "module_fixture.h"
#include "veltra/persistence/persistence_constants.h"

namespace veltra::persistence::testing {
namespace {


// Users 10 and 11; roles admin, 20 and 21; groups 30 and 31; user 10 holds admin (link 40) and 20 (link 41),
// user 11 holds 21 (link 42); link 41 is in group 30 (membership 50); group 30 contains role 20 (link 60).
Future<void> addDirectory(std::shared_ptr<AuthenticationControllerDao> dao) {
  FunctionalRole admin{adminRoleTsid(), std::string("Administrator")};
  FunctionalRole coach{Tsid(20), std::string("Coach")};
  FunctionalRole analyst{Tsid(21), std::string("Analyst")};
  FunctionalGroup firstTeam{Tsid(30), std::string("First team")};
  FunctionalGroup youth{Tsid(31), std::string("Youth")};
  co_await dao->createFunctionalRole(admin);
  co_await dao->createFunctionalRole(coach);
  co_await dao->createFunctionalRole(analyst);
  co_await dao->createFunctionalGroup(firstTeam);
  co_await dao->createFunctionalGroup(youth);
  co_await dao->assignFunctionalRoleToUser(UserToFunctionalRole{Tsid(40), Tsid(10), adminRoleTsid()});
  co_await dao->assignFunctionalRoleToUser(UserToFunctionalRole{Tsid(41), Tsid(10), Tsid(20)});
  co_await dao->assignFunctionalRoleToUser(UserToFunctionalRole{Tsid(42), Tsid(11), Tsid(21)});
  co_await dao->assignFunctionalRoleInFunctionalGroupToUser(UserToFunctionalRoleToFunctionalGroup{Tsid(50), Tsid(41), Tsid(30)});
}

class AuthenticationControllerDaoTest : public ModuleDaoTest {
 protected:
  AuthenticationControllerDaoTest() {
    sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name) VALUES (10, 'a@x', 'Ann', 'A'), "
        "(11, NULL, 'Bo', 'B')");
    transaction<AuthenticationControllerDao>(addDirectory);
    sql("INSERT INTO authentication_controller__functional_group_to_functional_roles (id, functional_group_id, "
        "functional_role_id) VALUES (60, 30, 20)");
  }
};

TEST_F(AuthenticationControllerDaoTest, TheAdministratorRoleIsHiddenFromTheListsButNotFromAUsersOwnRoles) {
  auto admin = adminRoleTsid().toLong();
  struct Case {
    const char* name;
    std::function<std::vector<std::int64_t>()> read;
    std::vector<std::int64_t> expected;
  };
  std::vector<Case> cases{
      {"all roles", [&] { return sortedIds(read<AuthenticationControllerDao>([](auto dao) { return dao->getAllFunctionalRoles(); })); }, {20, 21}},
      {"roles by ids", [&] {
         return sortedIds(read<AuthenticationControllerDao>([](auto dao) { return dao->getFunctionalRolesByIds({adminRoleTsid(), Tsid(21)}); }));
       }, {21}},
      {"only the administrator by id",
       [&] { return sortedIds(read<AuthenticationControllerDao>([](auto dao) { return dao->getFunctionalRolesByIds({adminRoleTsid()}); })); }, {}},
      {"a user's roles", [&] { return sortedIds(read<AuthenticationControllerDao>([](auto dao) { return dao->getFunctionalRolesByUserId(Tsid(10)); })); },
       {admin, 20}},
      {"all assignments", [&] { return sortedIds(read<AuthenticationControllerDao>([](auto dao) { return dao->getAllUserToFunctionalRoles(); })); },
       {41, 42}},
      {"a user's assignments",
       [&] { return sortedIds(read<AuthenticationControllerDao>([](auto dao) { return dao->getUserToFunctionalRolesByUserId(Tsid(10)); })); }, {40, 41}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(c.read(), expected);
  }
  EXPECT_EQ(sortedIds(read<AuthenticationControllerDao>([](auto dao) { return dao->getUsersByIds({Tsid(11), Tsid(99)}); })), std::vector<std::int64_t>{11});
  EXPECT_EQ(read<AuthenticationControllerDao>([](auto dao) { return dao->getUserById(Tsid(11)); })->email, std::nullopt);
  EXPECT_EQ(read<AuthenticationControllerDao>([](auto dao) { return dao->getUserToFunctionalRole(Tsid(11), Tsid(21)); })->id, Tsid(42));
}

TEST_F(AuthenticationControllerDaoTest, MembershipIdentifiersResolveToTheirUsersAndGroups) {
  EXPECT_TRUE(read<AuthenticationControllerDao>([](auto dao) { return dao->getUsersForUserToFunctionalRolesIds({}); }).empty());
  auto users = read<AuthenticationControllerDao>([](auto dao) { return dao->getUsersForUserToFunctionalRolesIds({Tsid(41), Tsid(42), Tsid(99)}); });
  ASSERT_EQ(users.size(), 2u) << "an unknown link has no entry";
  EXPECT_EQ(users.at(Tsid(41)).roleId, Tsid(20));
  EXPECT_EQ(users.at(Tsid(41)).user.firstName, "Ann");
  EXPECT_EQ(users.at(Tsid(42)).user.id, Tsid(11));
  auto groups = read<AuthenticationControllerDao>([](auto dao) { return dao->getGroupsForFunctionalGroupToFunctionalRolesIds({Tsid(60), Tsid(61)}); });
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups.at(Tsid(60)).group.name, "First team");
  EXPECT_EQ(groups.at(Tsid(60)).roleId, Tsid(20));
  EXPECT_EQ(read<AuthenticationControllerDao>([](auto dao) { return dao->getFunctionalGroupToFunctionalRolesByRolesIds({Tsid(20)}); }).size(), 1u);
  EXPECT_EQ(read<AuthenticationControllerDao>([](auto dao) { return dao->getFunctionalGroupToFunctionalRolesByGroupsIds({Tsid(31)}); }).size(), 0u);
  EXPECT_EQ(read<AuthenticationControllerDao>([](auto dao) { return dao->getUserToFunctionalRoleToFunctionalGroup(Tsid(41), Tsid(30)); })->id, Tsid(50));
}

TEST_F(AuthenticationControllerDaoTest, UpdatesAreSingleRowAndRemovalsCascadeThroughTheMemberships) {
  EXPECT_EQ(transaction<AuthenticationControllerDao>([](auto dao) { return dao->updateFunctionalRole({Tsid(21), "Scout"}); }).name, "Scout");
  EXPECT_EQ(transaction<AuthenticationControllerDao>([](auto dao) { return dao->updateFunctionalGroup({Tsid(31), "Academy"}); }).name, "Academy");
  struct Case {
    const char* name;
    std::function<Future<void>(std::shared_ptr<AuthenticationControllerDao>)> op;
    std::string message;
  };
  auto ignore = [](auto f) { return f.then([](auto) {}); };
  for (const auto& c : std::vector<Case>{
           {"missing role", [=](auto dao) { return ignore(dao->updateFunctionalRole({Tsid(99), "x"})); },
            "Expected to only update one role."},
           {"missing group", [=](auto dao) { return ignore(dao->updateFunctionalGroup({Tsid(99), "x"})); },
            "Expected to only update one group."},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] { transaction<AuthenticationControllerDao>([op = c.op](auto dao) { return op(dao); }); }), c.message);
  }
  EXPECT_THROW(transaction<AuthenticationControllerDao>([](auto dao) { return dao->updateFunctionalRole({Tsid(21), "Coach"}); }), SqlError)
      << "names are unique";
  EXPECT_THROW(transaction<AuthenticationControllerDao>([](auto dao) { return dao->assignFunctionalRoleToUser({Tsid(43), Tsid(99), Tsid(20)}); }),
               SqlError);

  // The membership goes with the assignment it is held through; the stored id of the given row plays no part.
  transaction<AuthenticationControllerDao>([](auto dao) { return dao->assignFunctionalRoleInFunctionalGroupToUser({Tsid(51), Tsid(42), Tsid(31)}); });
  EXPECT_EQ(transaction<AuthenticationControllerDao>([](auto dao) {
              return dao->removeFunctionalRoleInFunctionalGroupFromUser({Tsid(777), Tsid(42), Tsid(31)});
            }),
            1);
  EXPECT_EQ(transaction<AuthenticationControllerDao>([](auto dao) { return dao->removeFunctionalRoleFromUser(Tsid(10), Tsid(20)); }), 1);
  EXPECT_EQ(count("authentication_controller__user_to_functional_role_to_functional_groups"), 0);
  EXPECT_EQ(transaction<AuthenticationControllerDao>([](auto dao) { return dao->deleteFunctionalRole(Tsid(20)); }), 1);
  EXPECT_EQ(count("authentication_controller__functional_group_to_functional_roles"), 0);
  EXPECT_EQ(transaction<AuthenticationControllerDao>([](auto dao) { return dao->deleteFunctionalGroup(Tsid(99)); }), 0);
  EXPECT_EQ(transaction<AuthenticationControllerDao>([](auto dao) { return dao->deleteFunctionalGroup(Tsid(30)); }), 1);
  EXPECT_EQ(kinds("authentication_controller__functional_roles"),
            (std::vector<std::string>{"INSERT", "INSERT", "INSERT", "UPDATE", "DELETE"}));
}

}  // namespace
}  // namespace veltra::persistence::testing
