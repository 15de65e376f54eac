// Ending the session from the rail while the browser is waited for: the window says so, and when no browser
// opened it shows the end-session page's address, which another program opens to finish.

#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "signed_in_shell.h"

namespace veltra::app {
namespace {

namespace ui = platform::ui::testing;
namespace auth = authentication_controller;
using screens::findWidget;

const std::string kEndSessionUserData = screens::freshUserData("app-end-session");

class EndSessionTest : public SignedInShellTest {};

TEST_F(EndSessionTest, TheWaitForTheBrowserShowsAndItsAddressEndsTheSession) {
  auto shell = start();
  signInToRoot(*shell);
  ASSERT_FALSE(HasFatalFailure());
  auto& app = *shell->app();
  browser_.opens = false;
  ui::click(app.rootWidget()->rail().endSessionTile());
  ASSERT_TRUE(until([&] { return app.endSessionWait() != nullptr && app.endSessionWait()->address() != nullptr; }));
  auto* wait = app.endSessionWait();
  EXPECT_TRUE(wait->get_visible());
  EXPECT_TRUE(wait->get_modal());
  ASSERT_FALSE(browser_.opened().empty());
  EXPECT_EQ(wait->address()->get_text(), browser_.opened().back());
  ui::iterateUntil([] { return false; }, 150);
  ui::snapshot(*wait, std::string(VELTRA_SOURCE_DIR) + "/build/test/app-screens/end-session-wait.png");
  // Escape stops ending the session: the wait goes and the user stays signed in.
  ui::pressKey(*wait, GDK_KEY_Escape);
  ASSERT_TRUE(until([&] { return app.endSessionWait() == nullptr; }));
  ui::iterateUntil([] { return false; }, 150);
  EXPECT_EQ(findWidget<auth::LoginScreen>(app), nullptr);

  // Asked again, the wait comes back, and its address ends the session.
  ui::click(app.rootWidget()->rail().endSessionTile());
  ASSERT_TRUE(until([&] { return app.endSessionWait() != nullptr && app.endSessionWait()->address() != nullptr; }));
  wait = app.endSessionWait();
  EXPECT_EQ(wait->address()->get_text(), browser_.opened().back());

  ui::click(*wait->copyAddressButton());
  std::string copied = Gtk::Clipboard::get()->wait_for_text();
  ASSERT_EQ(copied, browser_.opened().back());
  std::atomic<int> curl{-1};
  std::thread other([&] {
    std::string command = "curl -sS -o /dev/null -L --max-time 30 '" + copied + "'";
    curl = std::system(command.c_str());
  });
  bool ended = until([&] { return findWidget<auth::LoginScreen>(app) != nullptr; }, 40000);
  other.join();
  EXPECT_EQ(curl.load(), 0);
  ASSERT_TRUE(ended);
  EXPECT_EQ(app.endSessionWait(), nullptr);
  shot("end-session-done");
}

}  // namespace
}  // namespace veltra::app
