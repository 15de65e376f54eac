// Divider choices stored after the artifact exists, all or none; and the window's memory of whether the signed-in
// user is an administrator.

#include <gtest/gtest.h>

#include <algorithm>

#include "veltra/dossier/dossier_pending.h"
#include "veltra/dossier/testing/dossier_test_window.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::dossier {
namespace {

using testing::DossierTestWindow;

class PendingSelections : public DossierTestWindow {};

TEST_F(PendingSelections, AllChosenDividersAreStoredOrNoneWhenOneFails) {
  auto first = divider("First");
  auto second = divider("Second");
  auto third = divider("Third");
  Tsid doc = document(71, "Report");
  auto references = count("references_manager__artifact_references");

  // The second choice names a divider that no longer exists: nothing of the first stays.
  run([&] { return dossier->deleteDivider(second.id); });
  EXPECT_THROW(run([&] {
                 return submitPendingDividerSelections(dossier, "open", std::vector<Tsid>{first.id, second.id, third.id},
                                                       doc);
               }),
               std::runtime_error);
  EXPECT_EQ(count("dossier__divider_to_actions"), 0);
  EXPECT_EQ(count("references_manager__artifact_references"), references);

  auto stored = run([&] {
    return submitPendingDividerSelections(dossier, "open", std::vector<Tsid>{third.id, first.id}, doc);
  });
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].dividerId, third.id);
  EXPECT_EQ(stored[1].dividerId, first.id);
  EXPECT_EQ(count("dossier__divider_to_actions"), 2);
  EXPECT_TRUE(run([&] { return submitPendingDividerSelections(dossier, "open", {}, doc); }).empty());
}

class UserRoles : public DossierTestWindow {
 protected:
  int asked = 0;
  bool answer = true;
  bool failing = false;
  bool signedOut = false;
  DossierUserRoleCache cache{[this] {
                               if (signedOut) throw std::runtime_error("nobody is signed in");
                               return user;
                             },
                             [this] {
                               ++asked;
                               if (failing) return Future<bool>::error(std::make_exception_ptr(std::runtime_error("no session")));
                               return Future<bool>::value(answer);
                             }};
};

TEST_F(UserRoles, TheAnswerIsKeptForTheUserReadAgainForAnotherAndForgottenOnFailure) {
  EXPECT_FALSE(cache.cachedIsAdmin().has_value());
  run([&] { return cache.initialize(); });
  EXPECT_EQ(cache.cachedIsAdmin(), std::optional<bool>(true));
  EXPECT_EQ(cache.cachedUserId(), std::optional<Tsid>(user));
  run([&] { return cache.initialize(); });
  EXPECT_EQ(asked, 1) << "known for this user";

  // A change for someone else is ignored; one for the user is read again.
  answer = false;
  run([&] { return cache.update(Tsid(999)); });
  EXPECT_EQ(cache.cachedIsAdmin(), std::optional<bool>(true));
  run([&] { return cache.update(user); });
  EXPECT_EQ(cache.cachedIsAdmin(), std::optional<bool>(false));

  // Another user signs in.
  user = Tsid(777);
  answer = true;
  run([&] { return cache.initialize(); });
  EXPECT_EQ(cache.cachedUserId(), std::optional<Tsid>(Tsid(777)));
  EXPECT_EQ(cache.cachedIsAdmin(), std::optional<bool>(true));
  EXPECT_EQ(asked, 3);

  failing = true;
  run([&] { return cache.update(user); });
  EXPECT_FALSE(cache.cachedIsAdmin().has_value());
  EXPECT_FALSE(cache.cachedUserId().has_value());
}

TEST_F(UserRoles, ARefreshAfterARoleChangeIsLoggedAsAnUpdateOfThatUser) {
  std::vector<std::string> lines;
  auto listener = platform::logging::LogHub::instance().addListener([&lines](const platform::logging::LogRecord& r) {
    if (r.loggerName == "[Dossier] Private Service") lines.push_back(r.message);
  });
  run([&] { return cache.initialize(); });
  answer = false;
  run([&] { return cache.update(user); });
  failing = true;
  run([&] { return cache.update(user); });
  // Who is signed in cannot be read: the kept answer may be another user's, so it goes.
  failing = false;
  run([&] { return cache.initialize(); });
  ASSERT_TRUE(cache.cachedIsAdmin().has_value());
  signedOut = true;
  run([&] { return cache.update(Tsid(4242)); });
  EXPECT_FALSE(cache.cachedIsAdmin().has_value());
  EXPECT_FALSE(cache.cachedUserId().has_value());
  platform::logging::LogHub::instance().removeListener(listener);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Failed to update user role cache for user 4242"), lines.end());
  const std::string id = user.toDecimal();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "User role cache initialized for user " + id + " with admin status: true"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "User role cache updated for user " + id + " with admin status: false"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Failed to update user role cache for user " + id), lines.end());
}

}  // namespace
}  // namespace veltra::dossier
