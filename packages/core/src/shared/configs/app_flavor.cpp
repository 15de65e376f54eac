#include "veltra/core/shared/configs/app_flavor.h"

#include <array>
#include <atomic>
#include <cctype>
#include <nlohmann/json.hpp>

#include "veltra/core/shared/utils/extensions/string_extension.h"

#ifndef VELTRA_FLAVOUR_NAME
#define VELTRA_FLAVOUR_NAME "prod"
#endif

namespace veltra::core {

using platform::logging::Level;

namespace {

// The user's level for the whole process, as its value; INT_MIN when none is set.
constexpr int kNoUserLevel = std::numeric_limits<int>::min();
std::atomic<int> userLevelValue{kNoUserLevel};

Level levelOfValue(int value) {
  for (Level l : {Level::ALL, Level::FINE, Level::CONFIG, Level::INFO, Level::WARNING, Level::SEVERE, Level::OFF}) {
    if (l.value == value) return l;
  }
  return Level::ALL;
}

constexpr std::array<ClientLogLevel, 6> kClientLevels = {ClientLogLevel::off,  ClientLogLevel::severe,
                                                         ClientLogLevel::warning, ClientLogLevel::info,
                                                         ClientLogLevel::fine, ClientLogLevel::all};

}  // namespace

namespace app_flavor {

std::string_view buildFlavourName() { return VELTRA_FLAVOUR_NAME; }

std::string_view name(AppFlavor flavor) {
  switch (flavor) {
    case AppFlavor::dev: return "dev";
    case AppFlavor::qa: return "qa";
    case AppFlavor::prod: return "prod";
  }
  return "dev";
}

AppFlavor from(std::string_view buildName) {
  std::string wanted = asciiLower(buildName);
  for (AppFlavor f : {AppFlavor::dev, AppFlavor::qa, AppFlavor::prod}) {
    if (name(f) == wanted) return f;
  }
  return AppFlavor::dev;
}

Level defaultLogLevel(AppFlavor flavor) {
  switch (flavor) {
    case AppFlavor::prod: return Level::SEVERE;
    case AppFlavor::qa: return Level::WARNING;
    case AppFlavor::dev: return Level::ALL;
  }
  return Level::ALL;
}

Level minLogLevel() {
  int user = userLevelValue.load();
  if (user != kNoUserLevel) return levelOfValue(user);
  return defaultLogLevel(from());
}

bool hasUserLogLevel() { return userLevelValue.load() != kNoUserLevel; }

void setUserLogLevel(std::optional<Level> level, platform::logging::LogHub& hub) {
  userLevelValue.store(level ? level->value : kNoUserLevel);
  hub.setLevel(minLogLevel());
}

}  // namespace app_flavor

namespace client_log_level {

Level logLevel(ClientLogLevel level) {
  switch (level) {
    case ClientLogLevel::off: return Level::OFF;
    case ClientLogLevel::severe: return Level::SEVERE;
    case ClientLogLevel::warning: return Level::WARNING;
    case ClientLogLevel::info: return Level::INFO;
    case ClientLogLevel::fine: return Level::FINE;
    case ClientLogLevel::all: return Level::ALL;
  }
  return Level::ALL;
}

std::string_view wireName(ClientLogLevel level) { return logLevel(level).name; }

std::optional<ClientLogLevel> tryParse(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  for (ClientLogLevel l : kClientLevels) {
    if (wireName(l) == text) return l;
  }
  return std::nullopt;
}

}  // namespace client_log_level

}  // namespace veltra::core
