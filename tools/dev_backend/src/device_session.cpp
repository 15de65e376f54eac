#include "veltra/dev_backend/device_session.h"

#include <httplib.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "crypto.h"

namespace veltra::dev_backend::testing {

namespace {

using nlohmann::json;

const std::string kRedirect = "http://127.0.0.1:49152/callback";

std::string queryParameter(const std::string& url, const std::string& name) {
  auto q = url.find('?');
  if (q == std::string::npos) return {};
  httplib::Params params;
  httplib::detail::parse_query_text(url.substr(q + 1), params);
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

void expect(bool ok, const std::string& step, const httplib::Result& r) {
  if (ok) return;
  throw std::runtime_error("Signing the device in failed at " + step + ": " +
                           (r ? std::to_string(r->status) + " " + r->body : std::string("no answer")));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> DeviceSession::headers() const {
  return {{"Authorization", "Bearer " + accessToken}, {"X-Device-Id", deviceId}, {"X-Session-Token", sessionToken}};
}

DeviceSession openDeviceSession(const DevBackendProcess& backend, const std::string& deviceId, const std::string& login) {
  httplib::Client c("127.0.0.1", backend.port());
  c.set_read_timeout(15, 0);
  c.set_connection_timeout(5, 0);
  auto encode = [](const std::string& s) { return httplib::detail::encode_query_param(s); };

  auto verifier = randomToken(32);
  auto challenge = base64UrlEncode(sha256(verifier));
  auto authorize = c.Get("/idp/authorize?response_type=code&client_id=veltra-desktop-dev&redirect_uri=" +
                         encode(kRedirect) + "&scope=" + encode("openid profile email offline_access") +
                         "&prompt=consent&state=s&nonce=n&code_challenge=" + challenge + "&code_challenge_method=S256&login_hint=" +
                         encode(login));
  expect(authorize && authorize->status == 302, "authorize", authorize);
  auto code = queryParameter(authorize->get_header_value("Location"), "code");

  httplib::Params form = {{"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", kRedirect},
                          {"client_id", "veltra-desktop-dev"}, {"code_verifier", verifier}};
  auto token = c.Post("/idp/token", form);
  expect(token && token->status == 200, "token", token);

  DeviceSession d;
  d.deviceId = deviceId;
  d.accessToken = json::parse(token->body).value("access_token", "");
  httplib::Headers identity = {{"Authorization", "Bearer " + d.accessToken}, {"X-Device-Id", deviceId}};
  auto me = c.Get("/r/v1/auth/login", identity);
  expect(me && me->status == 200, "login", me);
  auto body = json::parse(me->body);
  d.userId = body["user"]["id"].get<std::int64_t>();
  d.node = body["user"]["tsidsGeneratorNodeId"].get<std::int64_t>();
  d.tenantId = body["tenants"][0]["id"].get<std::int64_t>();

  auto session = c.Post("/r/v1/me/sessions", identity, json{{"tenantId", std::to_string(d.tenantId)}}.dump(),
                        "application/json");
  expect(session && session->status == 201, "session", session);
  d.sessionToken = json::parse(session->body).value("sessionToken", "");
  return d;
}

}  // namespace veltra::dev_backend::testing
