#pragma once
// A window's sign-in against the backend stand-in: its identity provider followed by a test browser, the secret
// store (a private keyring, or memory when a test breaks the store), the event broker, the authenticated client
// with the session's interceptor, the service and the state machine.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "veltra/authentication_controller/auth_controller.h"
#include "veltra/authentication_controller/auth_controller_bloc.h"
#include "veltra/authentication_controller/authentication_service.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/http_client/auth_interceptors.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/dev_backend/dev_backend_process.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/oidc/testing/following_browser.h"
#include "veltra/platform/secrets/secret_store.h"
#include "veltra/platform/secrets/testing/private_keyring.h"

namespace veltra::authentication_controller::test {

namespace dev = dev_backend::testing;
using platform::async::Future;

inline core::AssetReader sourceAssets() {
  return [](const std::string& path) {
    std::ifstream in(std::string(VELTRA_SOURCE_DIR) + "/" + path, std::ios::binary);
    if (!in) throw std::runtime_error("no asset " + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
}

// One window's objects.
struct Window {
  std::shared_ptr<core::EventBroker> broker = core::makeEventBroker();
  std::shared_ptr<AuthController> controller;
  std::shared_ptr<core::AuthenticatedHttpClientManager> manager;
  std::shared_ptr<AuthenticationService> service;
  std::shared_ptr<AuthControllerBloc> bloc;
  std::vector<AuthControllerState> states;
  std::vector<std::string> announced;
  std::optional<platform::async::StreamSubscription> stateSub;
  std::optional<platform::async::StreamSubscription> brokerSub;

  ~Window() {
    if (stateSub) stateSub->cancel().ignore();
    if (brokerSub) brokerSub->cancel().ignore();
    if (bloc) bloc->close().ignore();
  }
  std::vector<AuthStateKind> kinds() const {
    std::vector<AuthStateKind> out;
    for (const auto& s : states) out.push_back(s.kind);
    return out;
  }
};

// A stand-in's data folder as it is once the stand-in has seeded it (started once, then stopped), for the whole
// program; removed when the program ends.
inline const std::string& seededFolder(const std::vector<std::string>& arguments) {
  struct Seeded {
    std::map<std::vector<std::string>, std::string> folders;
    ~Seeded() {
      std::error_code ec;
      for (const auto& [args, folder] : folders) std::filesystem::remove_all(folder, ec);
    }
  };
  static Seeded seeded;
  auto it = seeded.folders.find(arguments);
  if (it != seeded.folders.end()) return it->second;
  auto folder = dev::freshDataDir("auth-seed");
  dev::DevBackendProcess seeding(folder, arguments);
  seeding.start();
  // The seed is written before the program listens; a slow stop (killed at last) loses nothing of it.
  seeding.stop();
  return seeded.folders.emplace(arguments, folder).first->second;
}

class SignInTest : public platform::async::testing::LoopFixture {
 protected:
  void SetUp() override {
    dir_ = dev::freshDataDir("auth");
    backend_ = std::make_unique<dev::DevBackendProcess>(dir_, arguments());
    prepareBackend();
    backend_->start();
    start_ = std::chrono::system_clock::now();
    fakeStart_ = clock->now();
    if (useKeyring()) {
      ASSERT_TRUE(platform::secrets::testing::ensurePrivateKeyring());
      store_ = platform::secrets::makeLibsecretStore(platform::secrets::testing::uniqueApplication("auth"));
    } else {
      store_ = memory_;
    }
  }
  void TearDown() override {
    windows_.clear();
    loop.runUntilIdle();
    backend_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Each case stops its stand-in while the window's client still keeps a connection open.
  virtual std::vector<std::string> arguments() const { return {"--quiet", "--close-idle-at-stop"}; }
  virtual bool useKeyring() const { return true; }
  // Runs before the stand-in starts (its data folder may be changed here).
  virtual void prepareBackend() {}

  // Changes the stand-in's seeded data: runs SQL on its file while it is down. The seeded folder is made once per
  // program and set of arguments (a start of the sanitized stand-in costs more than copying its files).
  void editBackend(const std::string& sql) {
    std::filesystem::copy(seededFolder(arguments()), dir_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    std::string command = "sqlcipher '" + dir_ + "/backend.sqlite' \"" + sql + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  platform::oidc::WallClock wallClock() {
    return [this] { return start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(clock->now() - fakeStart_); };
  }

  // A window whose service has started (not the state machine).
  // offlineAccess: whether a refresh token is asked for.
  Window& openWindow(platform::oidc::testing::FollowingBrowser& browser, std::string deviceId = "device-1",
                     bool offlineAccess = true) {
    auto w = std::make_unique<Window>();
    AuthControllerEnvironment env;
    env.opener = browser.opener();
    env.locale = [this] { return locale_; };
    env.assets = sourceAssets();
    env.store = secretTokenStore(store_);
    env.now = wallClock();
    w->controller = AuthController::create(env);
    AuthControllerOptions options;
    options.discoveryUrl = backend_->baseUrl() + "/idp/.well-known/openid-configuration";
    options.clientId = "veltra-desktop-dev";
    options.scopes = {"openid", "profile", "email"};
    if (offlineAccess) options.scopes.push_back("offline_access");
    options.redirectUrl = "http://127.0.0.1:0/callback";
    await(w->controller->initializeWithOptions(options), std::chrono::seconds(20));

    std::string base = backend_->baseUrl();
    core::HttpClientSources sources;
    sources.baseApiUrl = [base] { return base; };
    sources.appVersion = [] { return std::string("0.1.0"); };
    sources.sessionHeaders = [] { return core::SessionHeaders{}; };
    auto clients = std::make_shared<core::HttpClients>(sources);
    w->manager = core::AuthenticatedHttpClientManager::create(clients, w->broker);
    auto manager = w->manager;
    AuthenticationServiceDependencies deps;
    deps.backend = std::make_shared<Backend>([manager] { return manager->httpClient(); });
    deps.authController = w->controller;
    deps.secretStore = store_;
    deps.hasBackendConnectivity = [this] { return Future<bool>::value(online_); };
    deps.broker = w->broker;
    deps.now = wallClock();
    w->service = AuthenticationService::create(deps);
    w->manager->addInterceptor(std::make_shared<core::AuthInterceptor>(
        w->service->tokenSource(deviceId), manager, [base]() -> std::optional<std::string> { return base; }));
    await(w->service->init());
    auto& ref = *w;
    w->brokerSub = w->broker->subscribe("test", "announcements").listen([&ref](core::EventPtr e) {
      const auto& event = *e;
      ref.announced.push_back(typeid(event).name());
    });
    windows_.push_back(std::move(w));
    return ref;
  }

  // The window's state machine, its states recorded (the first is the start state).
  AuthControllerBloc& startBloc(Window& w) {
    w.bloc = std::make_shared<AuthControllerBloc>(currentUserSourceOf(w.service), w.service, w.broker);
    w.stateSub = w.bloc->stream().listen([&w](AuthStateRef s) { w.states.push_back(*s); });
    return *w.bloc;
  }
  void settleUntil(Window& w, AuthStateKind kind, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    loop.runUntil([&] { return w.bloc->current().kind == kind; }, timeout);
    loop.runUntilIdle();
  }
  static std::string name(const std::type_info& t) { return t.name(); }
  static long count(const Window& w, const std::type_info& t) {
    return std::count(w.announced.begin(), w.announced.end(), name(t));
  }

  std::string dir_;
  std::unique_ptr<dev::DevBackendProcess> backend_;
  std::shared_ptr<platform::secrets::MemorySecretStore> memory_ = std::make_shared<platform::secrets::MemorySecretStore>();
  std::shared_ptr<platform::secrets::SecretStore> store_;
  std::vector<std::unique_ptr<Window>> windows_;
  core::Locale locale_{"en", "GB"};
  bool online_ = true;
  std::chrono::system_clock::time_point start_;
  platform::async::TimePoint fakeStart_;
};

}  // namespace veltra::authentication_controller::test
