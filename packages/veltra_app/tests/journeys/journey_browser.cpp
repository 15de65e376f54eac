// The desktop's browser during a journey: the application opens the identity provider's sign-in page with it, and
// it signs in as the development user would (the page's form submitted with that login, or with the one the
// journey names), ending at the application's loopback page.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "veltra/platform/oidc/testing/following_browser.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  // A journey that signs in another user names that user's login in the home folder's "journey-login".
  std::string login = "dev@veltra.test";
  if (const char* home = std::getenv("HOME")) {
    std::ifstream named(std::string(home) + "/journey-login");
    std::string line;
    if (std::getline(named, line) && !line.empty()) login = line;
  }
  // A journey that stops a sign-out before the browser answers names "journey-browser-stays": sign-out pages are then
  // left unvisited, as a user who has not looked at the browser yet leaves them.
  if (const char* home = std::getenv("HOME")) {
    std::ifstream stays(std::string(home) + "/journey-browser-stays");
    if (stays && std::string(argv[1]).find("/logout") != std::string::npos) return 0;
  }
  veltra::platform::oidc::testing::FollowingBrowser browser(login);
  browser.visit(argv[1]);
  auto pages = browser.pages();
  return !pages.empty() && pages.back().first == 200 ? 0 : 1;
}
