#include "veltra/authentication_controller/models.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "veltra/platform/json/integers.h"
#include "veltra/platform/json/nesting.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::authentication_controller {

using nlohmann::json;

namespace {

[[noreturn]] void fail(const char* record, const char* field, const std::string& why) {
  throw AuthFormatException(std::string(record) + ": the field \"" + field + "\" " + why);
}

const json& field(const json& j, const char* record, const char* name) {
  if (!j.is_object()) throw AuthFormatException(std::string(record) + ": not a JSON object");
  auto it = j.find(name);
  if (it == j.end()) fail(record, name, "is missing");
  return *it;
}

std::string text(const json& j, const char* record, const char* name) {
  const auto& v = field(j, record, name);
  if (!v.is_string()) fail(record, name, "is not a text");
  return v.get<std::string>();
}

Tsid tsid(const json& j, const char* record, const char* name) {
  const auto& v = field(j, record, name);
  if (v.is_number_integer()) {
    if (auto whole = platform::json::fittingInt64(v)) return Tsid(*whole);
    fail(record, name, "is past the range of 64-bit numbers");
  }
  if (v.is_string()) {
    try {
      return Tsid::fromDecimal(v.get<std::string>());
    } catch (const std::exception&) {
      fail(record, name, "is not a decimal number");
    }
  }
  fail(record, name, "is not a number");
}

std::vector<std::string> texts(const json& j, const char* record, const char* name) {
  const auto& v = field(j, record, name);
  if (!v.is_array()) fail(record, name, "is not a list");
  std::vector<std::string> out;
  for (const auto& e : v) {
    if (!e.is_string()) fail(record, name, "holds a value that is not a text");
    out.push_back(e.get<std::string>());
  }
  return out;
}

const char* statusText(TenantStatus s) {
  switch (s) {
    case TenantStatus::active: return "ACTIVE";
    case TenantStatus::inactive: return "INACTIVE";
    case TenantStatus::unknown: break;
  }
  return "UNKNOWN";
}

const char* contactTypeText(SupportContactType t) {
  switch (t) {
    case SupportContactType::email: return "EMAIL";
    case SupportContactType::phone: return "PHONE";
    case SupportContactType::whatsapp: return "WHATSAPP";
    case SupportContactType::link: break;
  }
  return "LINK";
}

}  // namespace

json readJsonText(std::string_view text, const char* what) {
  if (platform::json::textTooDeep(text)) throw AuthFormatException(std::string(what) + ": nests too deeply");
  auto j = json::parse(text, nullptr, false);
  if (j.is_discarded()) throw AuthFormatException(std::string(what) + ": not JSON");
  return j;
}

json UserProfile::toJson() const {
  json j = json::object();
  j["id"] = id.toLong();
  j["firstName"] = firstName;
  j["lastName"] = lastName;
  j["email"] = email;
  j["pinCodeHash"] = pinCodeHash ? json(*pinCodeHash) : json(nullptr);
  j["tsidsGeneratorNodeId"] = tsidsGeneratorNodeId ? json(*tsidsGeneratorNodeId) : json(nullptr);
  return j;
}

UserProfile UserProfile::fromJson(const json& j) {
  constexpr const char* r = "UserProfile";
  UserProfile p;
  p.id = tsid(j, r, "id");
  p.firstName = text(j, r, "firstName");
  p.lastName = text(j, r, "lastName");
  p.email = text(j, r, "email");
  if (auto it = j.find("pinCodeHash"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) fail(r, "pinCodeHash", "is not a text");
    p.pinCodeHash = it->get<std::string>();
  }
  if (auto it = j.find("tsidsGeneratorNodeId"); it != j.end() && !it->is_null()) {
    // 2^63 as a real: the first value past the range (the real of INT64_MAX rounds up to it).
    constexpr double kPastInt64 = 9223372036854775808.0;
    if (it->is_number_integer()) {
      auto whole = platform::json::fittingInt64(*it);
      if (!whole) fail(r, "tsidsGeneratorNodeId", "is past the range of 64-bit numbers");
      p.tsidsGeneratorNodeId = *whole;
    } else if (it->is_number_float()) {
      const double d = std::trunc(it->get<double>());
      if (!(d >= -kPastInt64 && d < kPastInt64)) fail(r, "tsidsGeneratorNodeId", "is past the range of 64-bit numbers");
      p.tsidsGeneratorNodeId = static_cast<std::int64_t>(d);
    } else {
      fail(r, "tsidsGeneratorNodeId", "is not a number");
    }
  }
  return p;
}

json Tenant::toJson() const {
  json j = json::object();
  j["id"] = id.toLong();
  j["name"] = name;
  j["authorizationRoles"] = authorizationRoles;
  j["status"] = statusText(status);
  j["canOpen"] = canOpen;
  return j;
}

Tenant Tenant::fromJson(const json& j) {
  constexpr const char* r = "Tenant";
  Tenant t;
  t.id = tsid(j, r, "id");
  t.name = text(j, r, "name");
  t.authorizationRoles = texts(j, r, "authorizationRoles");
  auto status = j.find("status");
  std::string s = status != j.end() && status->is_string() ? status->get<std::string>() : "";
  t.status = s == "ACTIVE" ? TenantStatus::active : s == "INACTIVE" ? TenantStatus::inactive : TenantStatus::unknown;
  if (auto it = j.find("canOpen"); it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) fail(r, "canOpen", "is not true or false");
    t.canOpen = it->get<bool>();
  }
  return t;
}

json ClientSettings::toJson() const {
  json j = json::object();
  j["logLevel"] = logLevel ? json(std::string(core::client_log_level::wireName(*logLevel))) : json(nullptr);
  return j;
}

ClientSettings ClientSettings::fromJson(const json& j) {
  ClientSettings c;
  if (!j.is_object()) return c;
  auto it = j.find("logLevel");
  if (it == j.end() || it->is_null()) return c;
  c.logLevel = core::client_log_level::tryParse(*it);
  if (!c.logLevel) {
    std::string shown = it->is_string() ? "\"" + it->get<std::string>() + "\"" : std::string(it->type_name());
    platform::logging::Logger("ClientSettings").warning("Client log level: unknown value " + shown + " from the backend, ignoring it");
  }
  return c;
}

json LoginResponse::toJson() const {
  json j = json::object();
  j["user"] = user.toJson();
  j["tenants"] = json::array();
  for (const auto& t : tenants) j["tenants"].push_back(t.toJson());
  j["clientSettings"] = clientSettings ? clientSettings->toJson() : json(nullptr);
  return j;
}

LoginResponse LoginResponse::fromJson(const json& j) {
  constexpr const char* r = "LoginResponse";
  LoginResponse l;
  l.user = UserProfile::fromJson(field(j, r, "user"));
  const auto& tenants = field(j, r, "tenants");
  if (!tenants.is_array()) fail(r, "tenants", "is not a list");
  for (const auto& t : tenants) l.tenants.push_back(Tenant::fromJson(t));
  if (auto it = j.find("clientSettings"); it != j.end() && it->is_object()) l.clientSettings = ClientSettings::fromJson(*it);
  return l;
}

json SupportContact::toJson() const {
  json j = json::object();
  j["type"] = contactTypeText(type);
  j["value"] = value;
  return j;
}

SupportContact SupportContact::fromJson(const json& j) {
  constexpr const char* r = "SupportContact";
  SupportContact c;
  std::string type = text(j, r, "type");
  if (type == "EMAIL") c.type = SupportContactType::email;
  else if (type == "PHONE") c.type = SupportContactType::phone;
  else if (type == "WHATSAPP") c.type = SupportContactType::whatsapp;
  else if (type == "LINK") c.type = SupportContactType::link;
  else fail(r, "type", "names no contact type: " + type);
  c.value = text(j, r, "value");
  return c;
}

std::optional<SupportContact> SupportContact::tryFromJson(const json& j) {
  platform::logging::Logger logger("SupportContact");
  try {
    auto c = fromJson(j);
    if (c.value.find_first_not_of(" \t\r\n") == std::string::npos) {
      logger.warning("Support contact has a blank value; ignoring it");
      return std::nullopt;
    }
    return c;
  } catch (const std::exception& e) {
    logger.warning(std::string("Could not read the support contact: ") + e.what());
    return std::nullopt;
  }
}

std::vector<SupportContact> SupportContact::listFromJson(const json& j) {
  std::vector<SupportContact> out;
  if (!j.is_array()) return out;
  for (const auto& e : j) {
    if (!e.is_object()) continue;
    if (auto c = tryFromJson(e)) out.push_back(std::move(*c));
  }
  return out;
}

json SessionResponse::toJson() const {
  json j = json::object();
  j["sessionToken"] = sessionToken;
  j["dbEncryptionKey"] = dbEncryptionKey;
  j["functionalRoles"] = functionalRoles;
  j["contacts"] = json::array();
  for (const auto& c : contacts) j["contacts"].push_back(c.toJson());
  return j;
}

SessionResponse SessionResponse::fromJson(const json& j) {
  constexpr const char* r = "SessionResponse";
  SessionResponse s;
  s.sessionToken = text(j, r, "sessionToken");
  s.dbEncryptionKey = text(j, r, "dbEncryptionKey");
  s.functionalRoles = texts(j, r, "functionalRoles");
  if (auto it = j.find("contacts"); it != j.end()) s.contacts = SupportContact::listFromJson(*it);
  return s;
}

}  // namespace veltra::authentication_controller
