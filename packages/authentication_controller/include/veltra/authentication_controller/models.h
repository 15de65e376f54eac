#pragma once
// The records of the backend's sign-in answers, as they travel and as the secret store keeps them.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/core/shared/configs/app_flavor.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::authentication_controller {

using platform::tsid::Tsid;

// The root of this package's failures.
class AuthenticationException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stored or received record that does not read.
class AuthFormatException : public AuthenticationException {
 public:
  using AuthenticationException::AuthenticationException;
};

// A JSON text kept or received from outside; AuthFormatException, naming `what`, when it is not JSON or nests
// too deeply to be walked safely.
nlohmann::json readJsonText(std::string_view text, const char* what);

// The backend does not know the identity provider's user.
class UnknownIdentityException : public AuthenticationException {
 public:
  UnknownIdentityException() : AuthenticationException("UnknownIdentityException") {}
};

class NoTenantsException : public AuthenticationException {
 public:
  explicit NoTenantsException(std::string message)
      : AuthenticationException("NoTenantsException: " + message), message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

struct UserProfile {
  Tsid id;
  std::string firstName;
  std::string lastName;
  std::string email;
  // A run-time secret: never logged or shown.
  std::optional<std::string> pinCodeHash;
  std::optional<std::int64_t> tsidsGeneratorNodeId;

  nlohmann::json toJson() const;
  // Throws AuthFormatException naming "UserProfile" and the field.
  static UserProfile fromJson(const nlohmann::json& json);
  friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

enum class TenantStatus { active, inactive, unknown };

struct Tenant {
  Tsid id;
  std::string name;
  std::vector<std::string> authorizationRoles;
  TenantStatus status = TenantStatus::unknown;
  bool canOpen = true;

  nlohmann::json toJson() const;
  static Tenant fromJson(const nlohmann::json& json);
  friend bool operator==(const Tenant&, const Tenant&) = default;
};

struct ClientSettings {
  std::optional<core::ClientLogLevel> logLevel;

  nlohmann::json toJson() const;
  static ClientSettings fromJson(const nlohmann::json& json);
  friend bool operator==(const ClientSettings&, const ClientSettings&) = default;
};

struct LoginResponse {
  UserProfile user;
  std::vector<Tenant> tenants;
  std::optional<ClientSettings> clientSettings;

  nlohmann::json toJson() const;
  static LoginResponse fromJson(const nlohmann::json& json);
  friend bool operator==(const LoginResponse&, const LoginResponse&) = default;
};

enum class SupportContactType { email, phone, whatsapp, link };

struct SupportContact {
  SupportContactType type = SupportContactType::email;
  std::string value;

  nlohmann::json toJson() const;
  // Throws AuthFormatException.
  static SupportContact fromJson(const nlohmann::json& json);
  // Nothing (and a warning) for an entry that does not read or whose value is blank.
  static std::optional<SupportContact> tryFromJson(const nlohmann::json& json);
  // A list of entries read tolerantly: anything but a list gives none, unreadable entries are skipped.
  static std::vector<SupportContact> listFromJson(const nlohmann::json& json);
  friend bool operator==(const SupportContact&, const SupportContact&) = default;
};

struct SessionResponse {
  // Secrets: never logged.
  std::string sessionToken;
  std::string dbEncryptionKey;
  std::vector<std::string> functionalRoles;
  std::vector<SupportContact> contacts;

  nlohmann::json toJson() const;
  static SessionResponse fromJson(const nlohmann::json& json);
  friend bool operator==(const SessionResponse&, const SessionResponse&) = default;
};

}  // namespace veltra::authentication_controller
