#include "vesk.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace orvix::vesk {

namespace {

// Made on first use rather than as static members, so that loggers registered from other files' static set-up find
// the list already there; destroyed at exit, which releases the registry's references.
struct Registry {
  std::mutex s_loggersMutex;
  std::vector<std::shared_ptr<VeskLogger>> s_loggers;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::vector<std::shared_ptr<VeskLogger>> snapshotLoggers() {
  auto& r = registry();
  std::lock_guard lock(r.s_loggersMutex);
  return r.s_loggers;
}

}  // namespace

void Vesk::registerLogger(std::shared_ptr<VeskLogger> logger) {
  if (!logger) return;
  auto& r = registry();
  std::lock_guard lock(r.s_loggersMutex);
  r.s_loggers.push_back(std::move(logger));
}

std::vector<std::shared_ptr<VeskLogger>> Vesk::getLoggers() { return snapshotLoggers(); }

void Vesk::clearLoggers() {
  std::vector<std::shared_ptr<VeskLogger>> released;
  auto& r = registry();
  std::lock_guard lock(r.s_loggersMutex);
  released.swap(r.s_loggers);
}

void Vesk::log(LogLevel level, const std::string& tag, const std::string& message) {
  for (const auto& l : snapshotLoggers()) l->log(level, tag, message);
}

void Vesk::log(LogLevel level, const std::string& tag, const std::string& message, const std::string& stackTrace) {
  for (const auto& l : snapshotLoggers()) l->log(level, tag, message, stackTrace);
}

void Vesk::setCustomData(const std::string& key, const std::string& value) {
  for (const auto& l : snapshotLoggers()) l->setCustomData(key, value);
}

void Vesk::setCustomData(const StringMap& data) {
  for (const auto& l : snapshotLoggers()) l->setCustomData(data);
}

void Vesk::removeCustomData(const std::string& key) {
  for (const auto& l : snapshotLoggers()) l->removeCustomData(key);
}

void Vesk::setUserId(const std::string& userId) {
  for (const auto& l : snapshotLoggers()) l->setUserId(userId);
}

void Vesk::reset() {
  for (const auto& l : snapshotLoggers()) l->reset();
}

StringMap VeskConfig::loadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Failed to open configuration file: " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return parseProperties(content.str());
}

std::string VeskConfig::trim(const std::string& text) {
  static const char* kSpace = " \t\n\r\f\v";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

StringMap VeskConfig::parseProperties(const std::string& text) {
  StringMap out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#' || line[0] == '!') continue;
    auto separator = line.find('=');
    if (separator == std::string::npos) separator = line.find(':');
    if (separator == std::string::npos) continue;
    std::string key = trim(line.substr(0, separator));
    if (key.empty()) continue;
    out[key] = trim(line.substr(separator + 1));
  }
  return out;
}

std::string VeskConfig::getValue(const StringMap& map, const std::string& key, const std::string& defaultValue) {
  auto it = map.find(key);
  return it == map.end() ? defaultValue : it->second;
}

}  // namespace orvix::vesk
