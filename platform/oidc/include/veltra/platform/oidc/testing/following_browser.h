#pragma once
// Test helper in place of the desktop's browser: it follows what the provider's pages ask, on a thread of its own
// (GET, redirects, and the sign-in form submitted with the chosen login), until it reaches the loopback page.

#include <httplib.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "veltra/platform/oidc/oidc.h"
#include "veltra/platform/regex/regex.h"

namespace veltra::platform::oidc::testing {

class FollowingBrowser {
 public:
  explicit FollowingBrowser(std::string login = "dev@veltra.test") : login_(std::move(login)) {}
  ~FollowingBrowser() { join(); }
  FollowingBrowser(const FollowingBrowser&) = delete;
  FollowingBrowser& operator=(const FollowingBrowser&) = delete;

  // Rewrites the URL before it is followed (a test may tamper with it); the default keeps it.
  std::function<std::string(std::string)> rewrite;
  // When false the opener fails (the browser cannot be opened) and nothing is followed.
  bool opens = true;
  // When false the page is opened but never acted on (a user who does not come back).
  bool follows = true;

  BrowserOpener opener() {
    return [this](std::string url) -> async::Future<void> {
      {
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
      }
      if (!opens) return async::Future<void>::failWith(OidcException("no browser here"));
      if (follows) threads_.emplace_back([this, url = rewrite ? rewrite(url) : url] { follow(url); });
      return async::Future<void>::value();
    };
  }

  // Follows the address on the calling thread, as a browser process of its own would.
  void visit(const std::string& url) { follow(url); }

  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  // Each page's status and body, in order.
  std::vector<std::pair<int, std::string>> pages() {
    std::lock_guard lock(mutex_);
    return pages_;
  }
  void join() {
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
    threads_.clear();
  }

  static std::string unescape(std::string s) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
      for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + 1)) s.replace(pos, std::strlen(from), to);
    }
    return s;
  }

 private:
  struct Target {
    std::string host;
    int port = 80;
    std::string pathAndQuery;
  };
  static Target parse(const std::string& url) {
    Target t;
    auto rest = url.substr(url.find("://") + 3);
    auto end = rest.find_first_of("/?#");
    auto hostPort = rest.substr(0, end);
    t.pathAndQuery = end == std::string::npos ? "/" : rest.substr(end);
    if (t.pathAndQuery[0] != '/') t.pathAndQuery = "/" + t.pathAndQuery;
    auto colon = hostPort.find(':');
    t.host = hostPort.substr(0, colon);
    if (colon != std::string::npos) t.port = std::stoi(hostPort.substr(colon + 1));
    return t;
  }
  void record(int status, std::string body) {
    std::lock_guard lock(mutex_);
    pages_.emplace_back(status, std::move(body));
  }

  void follow(std::string url) {
    for (int step = 0; step < 6; ++step) {
      auto target = parse(url);
      httplib::Client client(target.host, target.port);
      client.set_read_timeout(10, 0);
      auto r = client.Get(target.pathAndQuery);
      if (!r) return;
      record(r->status, r->body);
      if (r->status == 302 || r->status == 303) {
        url = r->get_header_value("Location");
        continue;
      }
      static const regex::Regex form("<form method=\"post\" action=\"([^\"]+)\">");
      if (r->status != 200) return;
      auto m = form.search(r->body);
      if (!m) return;
      std::string action = unescape(m->str(1));
      httplib::Params fields;
      static const regex::Regex hidden("<input type=\"hidden\" name=\"([^\"]+)\" value=\"([^\"]*)\">");
      for (const auto& field : hidden.searchAll(r->body)) fields.emplace(field.str(1), unescape(field.str(2)));
      fields.emplace("login", login_);
      auto post = parse(action);
      httplib::Client poster(post.host, post.port);
      auto answer = poster.Post(post.pathAndQuery, fields);
      if (!answer) return;
      record(answer->status, answer->body);
      if (answer->status != 302) return;
      url = answer->get_header_value("Location");
    }
  }

  std::string login_;
  std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::pair<int, std::string>> pages_;
  std::vector<std::thread> threads_;
};

}  // namespace veltra::platform::oidc::testing
