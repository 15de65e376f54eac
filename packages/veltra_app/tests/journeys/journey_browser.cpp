// The desktop's browser during a journey: the application opens the identity provider's sign-in page with it, and
// it signs in as the development user would (the page's form submitted with that login), ending at the
// application's loopback page.
#include <cstdio>

#include "veltra/platform/oidc/testing/following_browser.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  veltra::platform::oidc::testing::FollowingBrowser browser;
  browser.visit(argv[1]);
  auto pages = browser.pages();
  return !pages.empty() && pages.back().first == 200 ? 0 : 1;
}
