#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "veltra/authentication_controller/backend.h"
#include "veltra/authentication_controller/idle_and_connectivity.h"
#include "veltra/authentication_controller/localizations.h"
#include "veltra/authentication_controller/models.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::authentication_controller {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class IdleTest : public platform::async::testing::LoopFixture {};

TEST_F(IdleTest, InputKeepsTheLockAwayAndActivityInAnotherWindowRestartsTheTimers) {
  int locks = 0, pings = 0;
  IdleTimer::setActivityPing([&] { ++pings; });
  IdleTimer page(5min, [&] { ++locks; });
  for (int i = 0; i < 3; ++i) {
    loop.advance(4min);
    page.handleUserInteraction();
  }
  EXPECT_EQ(locks, 0);
  EXPECT_EQ(pings, 3);
  // Another window's input arrives as a restart of every timer, and sends no ping back.
  loop.advance(4min);
  IdleTimer::resetActiveTimers();
  EXPECT_EQ(pings, 3);
  loop.advance(4min);
  EXPECT_EQ(locks, 0);
  loop.advance(1min);
  EXPECT_EQ(locks, 1);
  // After it fired it waits for the next input.
  loop.advance(30min);
  EXPECT_EQ(locks, 1);
  IdleTimer::setActivityPing({});
}

TEST_F(IdleTest, EachWindowHasItsOwnTimersAndItsOwnPing) {
  platform::async::Loop other(clock);
  int hereLocks = 0, otherLocks = 0, herePings = 0, otherPings = 0;
  IdleTimer::setActivityPing([&] { ++herePings; });
  IdleTimer here(5min, [&] { ++hereLocks; });
  std::optional<IdleTimer> there;
  {
    platform::async::Loop::Scope scope(other);
    IdleTimer::setActivityPing([&] { ++otherPings; });
    there.emplace(5min, [&] { ++otherLocks; });
  }
  clock->advance(4min);
  loop.runUntilIdle();
  other.runUntilIdle();
  // A restart in this window leaves the other window's timer alone.
  IdleTimer::resetActiveTimers();
  clock->advance(1min);
  loop.runUntilIdle();
  other.runUntilIdle();
  EXPECT_EQ(hereLocks, 0);
  EXPECT_EQ(otherLocks, 1);
  // Input in the other window calls that window's ping only.
  {
    platform::async::Loop::Scope scope(other);
    there->handleUserInteraction();
  }
  EXPECT_EQ(otherPings, 1);
  EXPECT_EQ(herePings, 0);
  {
    platform::async::Loop::Scope scope(other);
    there.reset();
    IdleTimer::setActivityPing({});
  }
  IdleTimer::setActivityPing({});
}

class StatusSource : public core::ConnectionStatusSource {
 public:
  platform::async::Stream<core::ConnectionStatus> connectivityStream() override { return controller.stream(); }
  platform::async::StreamController<core::ConnectionStatus> controller;
};

TEST_F(IdleTest, ConnectivityFollowsTheCheckerAndAFailingStreamMeansOffline) {
  auto source = std::make_shared<StatusSource>();
  ConnectivityBloc bloc(source);
  std::vector<core::ConnectionStatus> seen;
  auto sub = bloc.stream().listen([&](ConnectivityState s) { seen.push_back(s.status); });
  source->controller.add(core::ConnectionStatus::maintenance);
  source->controller.add(core::ConnectionStatus::maintenance);
  source->controller.addError(std::make_exception_ptr(std::runtime_error("gone")));
  loop.runUntilIdle();
  std::vector<core::ConnectionStatus> expected = {core::ConnectionStatus::offline, core::ConnectionStatus::maintenance,
                                                  core::ConnectionStatus::offline};
  EXPECT_EQ(seen, expected);
  sub.cancel().ignore();
  bloc.close().ignore();
}

TEST(Records, ProfilesTenantsAndContactsReadAsTheBackendSendsThem) {
  auto profile = UserProfile::fromJson(json::parse(
      R"({"id": "123", "firstName": "A", "lastName": "B", "email": "a@b", "pinCodeHash": null, "tsidsGeneratorNodeId": 7.9})"));
  EXPECT_EQ(profile.id, Tsid(123));
  EXPECT_EQ(profile.tsidsGeneratorNodeId, 7);
  EXPECT_EQ(UserProfile::fromJson(profile.toJson()), profile);
  try {
    UserProfile::fromJson(json::parse(R"({"id": 1, "firstName": "A", "lastName": "B"})"));
    FAIL();
  } catch (const AuthFormatException& e) {
    EXPECT_NE(std::string(e.what()).find("UserProfile"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("email"), std::string::npos);
  }

  auto tenant = Tenant::fromJson(json::parse(R"({"id": 5, "name": "T", "authorizationRoles": []})"));
  EXPECT_EQ(tenant.status, TenantStatus::unknown);
  EXPECT_TRUE(tenant.canOpen);
  EXPECT_EQ(Tenant::fromJson(tenant.toJson()), tenant);

  auto session = SessionResponse::fromJson(json::parse(R"({"sessionToken": "s", "dbEncryptionKey": "k",
      "functionalRoles": [], "contacts": [1, {"type": "FAX", "value": "x"}, {"type": "EMAIL", "value": "  "},
      {"type": "PHONE", "value": "+351"}]})"));
  ASSERT_EQ(session.contacts.size(), 1u);
  EXPECT_EQ(session.contacts[0].type, SupportContactType::phone);
  EXPECT_TRUE(SessionResponse::fromJson(json::parse(R"({"sessionToken": "s", "dbEncryptionKey": "k",
      "functionalRoles": [], "contacts": {"type": "EMAIL"}})")).contacts.empty());

  platform::http::Response r;
  r.headers.set("X-Error-Response", R"([{"code": "30200"}, {"code": 10100}, {"code": "x"}, 3])");
  EXPECT_EQ(errorResponseCodes(r), (std::vector<int>{30200, 10100}));
}

TEST(Texts, EveryTextExistsInBothLanguagesAndOtherLanguagesAreRefused) {
  auto en = lookupAuthenticationControllerLocalizations(core::Locale("en", "US"));
  auto pt = lookupAuthenticationControllerLocalizations(core::Locale("pt", "BR"));
  EXPECT_EQ(en->localeName(), "en");
  EXPECT_EQ(pt->localeName(), "pt");
  // The table of texts is a struct of pointers: every one is set, and the Portuguese differ where they must.
  constexpr std::size_t n = sizeof(AuthenticationControllerTexts) / sizeof(const char*);
  auto* e = reinterpret_cast<const char* const*>(&en->texts());
  auto* p = reinterpret_cast<const char* const*>(&pt->texts());
  int same = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_NE(e[i], nullptr) << i;
    ASSERT_NE(p[i], nullptr) << i;
    same += std::string(e[i]) == p[i];
  }
  EXPECT_LE(same, 2);  // "Oops!" and ", "
  EXPECT_EQ(pt->cannotOpenOrganizations(1), "Não pode abrir esta organização. Contacte o administrador para obter acesso.");
  EXPECT_EQ(en->cannotOpenOrganizations(3), "You can't open any of these organizations. Contact your administrator to get access.");
  try {
    lookupAuthenticationControllerLocalizations(core::Locale("es", "ES"));
    FAIL();
  } catch (const core::UnsupportedLocaleError& err) {
    EXPECT_NE(std::string(err.what()).find("\"es_ES\""), std::string::npos) << err.what();
  }
  EXPECT_FALSE(AuthenticationControllerLocalizationsDelegate().isSupported(core::Locale("es")));
}

}  // namespace
}  // namespace veltra::authentication_controller
