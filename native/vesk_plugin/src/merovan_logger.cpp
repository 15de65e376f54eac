#include "merovan_logger.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <type_traits>

namespace orvix::merovan {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// libcurl, with the TLS, directory and authentication libraries it brings, is loaded at the first upload rather
// than with the program: at start-up their symbol lookups delayed the window's first frame.
struct Curl {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

// Null when the library or one of its functions is missing.
const Curl* curlLibrary() {
  static const Curl* loaded = []() -> const Curl* {
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static Curl curl;
    bool complete = true;
    auto bind = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
      complete = complete && function;
    };
    bind(curl.globalInit, "curl_global_init");
    bind(curl.easyInit, "curl_easy_init");
    bind(curl.easySetopt, "curl_easy_setopt");
    bind(curl.easyPerform, "curl_easy_perform");
    bind(curl.easyGetinfo, "curl_easy_getinfo");
    bind(curl.easyStrerror, "curl_easy_strerror");
    bind(curl.easyCleanup, "curl_easy_cleanup");
    bind(curl.slistAppend, "curl_slist_append");
    bind(curl.slistFreeAll, "curl_slist_free_all");
    if (!complete) return nullptr;
    curl.globalInit(CURL_GLOBAL_ALL);
    return &curl;
  }();
  return loaded;
}

bool isRetryable(long status) {
  if (status >= 200 && status <= 299) return false;
  if (status >= 400 && status <= 499) return status == 408 || status == 429;
  return true;  // 0 (transfer error), 1xx, 3xx, 5xx
}

}  // namespace

MerovanLogger::MerovanLogger(MerovanHooks hooks) : hooks_(std::move(hooks)) { initPlatformDetails(); }

MerovanLogger::~MerovanLogger() {
  {
    std::lock_guard lock(queueLock_);
    running_ = false;
  }
  queueSignal_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void MerovanLogger::say(const std::string& line) const {
  if (hooks_.diagnostic) {
    hooks_.diagnostic(line);
  } else {
    std::cerr << line << std::endl;
  }
}

void MerovanLogger::pause(std::chrono::milliseconds delay) const {
  if (hooks_.sleep) {
    hooks_.sleep(delay);
  } else {
    std::this_thread::sleep_for(delay);  // resumes after signal interruptions
  }
}

bool MerovanLogger::init(const StringMap& properties) {
  bool empty;
  {
    std::lock_guard lock(settingsLock_);
    if (auto it = properties.find("vesk.endpoint"); it != properties.end()) {
      if (it->second.empty() || isAcceptableEndpoint(it->second)) {
        endpoint_ = it->second;
      } else {
        endpoint_.clear();
        say("[MerovanLogger] Refusing endpoint " + it->second + " - only https or loopback http is allowed");
      }
    }
    if (auto it = properties.find("vesk.applicationId"); it != properties.end()) applicationId_ = it->second;
    if (auto it = properties.find("vesk.applicationVersion"); it != properties.end()) {
      applicationVersion_ = it->second;
    }
    empty = endpoint_.empty();
  }
  startWorker();
  return !empty;
}

void MerovanLogger::startWorker() {
  std::lock_guard lock(queueLock_);
  if (running_ || worker_.joinable()) return;
  running_ = true;
  worker_ = std::thread([this] { workerThreadFunc(); });
}

void MerovanLogger::log(LogLevel level, const std::string& tag, const std::string& message) {
  log(level, tag, message, std::string());
}

void MerovanLogger::log(LogLevel level, const std::string& tag, const std::string& message,
                        const std::string& stackTrace) {
  LogEntry entry;
  entry.level = level;
  entry.tag = tag;
  entry.message = message.empty() ? "{}" : message;
  entry.stackTrace = stackTrace;
  entry.timestamp = getCurrentTimestampMillis();
  entry.platform = "LINUX";
  {
    std::lock_guard lock(settingsLock_);
    entry.userId = userId_;
    entry.applicationId = applicationId_;
    entry.applicationVersion = applicationVersion_;
    entry.customData = customData_;
    entry.platformDetails = platformDetails_;
  }
  enqueue(std::move(entry));
}

void MerovanLogger::enqueue(LogEntry entry) {
  {
    std::lock_guard lock(queueLock_);
    while (queue_.size() >= kQueueCapacity) {
      queue_.pop_front();
      if (dropped_.fetch_add(1) == 0) {
        say("[MerovanLogger] Queue full at " + std::to_string(kQueueCapacity) + " entries - dropping the oldest logs");
      }
    }
    queue_.push_back(std::move(entry));
  }
  queueSignal_.notify_one();
}

void MerovanLogger::setCustomData(const std::string& key, const std::string& value) {
  std::lock_guard lock(settingsLock_);
  customData_[key] = value;
}

void MerovanLogger::setCustomData(const StringMap& data) {
  std::lock_guard lock(settingsLock_);
  customData_ = data;
}

void MerovanLogger::removeCustomData(const std::string& key) {
  std::lock_guard lock(settingsLock_);
  customData_.erase(key);
}

void MerovanLogger::setUserId(const std::string& userId) {
  std::lock_guard lock(settingsLock_);
  userId_ = userId;
}

void MerovanLogger::reset() {
  std::lock_guard lock(settingsLock_);
  userId_ = "Anonymous";
  customData_.clear();
}

void MerovanLogger::setApplicationInfo(const std::string& applicationId, const std::string& applicationVersion) {
  std::lock_guard lock(settingsLock_);
  applicationId_ = applicationId;
  applicationVersion_ = applicationVersion;
}

void MerovanLogger::setEndpoint(const std::string& url) {
  bool ok = url.empty() || isAcceptableEndpoint(url);
  if (!ok) say("[MerovanLogger] Refusing endpoint " + url + " - only https or loopback http is allowed");
  std::lock_guard lock(settingsLock_);
  endpoint_ = ok ? url : std::string();
}

std::string MerovanLogger::getEndpoint() const {
  std::lock_guard lock(settingsLock_);
  return endpoint_;
}

StringMap MerovanLogger::platformDetails() const {
  std::lock_guard lock(settingsLock_);
  return platformDetails_;
}

void MerovanLogger::setBatchEnabled(bool enabled) {
  batchEnabled_ = enabled;
  queueSignal_.notify_all();
}

void MerovanLogger::setBatchSize(std::uint64_t count) {
  batchSize_ = count < 1 ? 1 : count;
  queueSignal_.notify_all();
}

void MerovanLogger::setBatchTimeout(std::int32_t milliseconds) { batchTimeout_ = milliseconds; }

std::size_t MerovanLogger::queuedCount() const {
  std::lock_guard lock(queueLock_);
  return queue_.size();
}

void MerovanLogger::flush() {
  startWorker();
  std::unique_lock lock(queueLock_);
  flushRequested_ = true;
  queueSignal_.notify_all();
  drained_.wait_for(lock, kShutdownBudget, [&] { return queue_.empty() && inFlight_ == 0; });
  flushRequested_ = false;
}

std::int64_t MerovanLogger::getCurrentTimestampMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::chrono::milliseconds MerovanLogger::calculateBackoffDelay(int attempt) {
  static std::mutex mutex;
  static std::optional<std::mt19937> generator;
  std::lock_guard lock(mutex);
  if (!generator) generator.emplace(std::random_device{}());
  std::int64_t base = std::int64_t{1000} << attempt;
  std::uniform_int_distribution<std::int64_t> jitter(0, base / 4);
  return std::chrono::milliseconds(base + jitter(*generator));
}

void MerovanLogger::workerThreadFunc() {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> shutdownDeadline;
  for (;;) {
    std::vector<LogEntry> batch;
    {
      std::unique_lock lock(queueLock_);
      if (running_) {
        auto deadline = Clock::now() + std::chrono::milliseconds(batchTimeout_.load());
        auto ready = [&] {
          return !running_ || flushRequested_ || queue_.size() >= batchSize_.load() ||
                 (!batchEnabled_ && !queue_.empty());
        };
        while (!ready()) {
          if (queueSignal_.wait_until(lock, deadline) == std::cv_status::timeout) break;
        }
      }
      if (!running_) {
        if (!shutdownDeadline) shutdownDeadline = Clock::now() + kShutdownBudget;
        if (queue_.empty()) return;
        if (Clock::now() >= *shutdownDeadline) {
          say("[MerovanLogger] Shutdown budget spent - dropping " + std::to_string(queue_.size()) + " pending log(s)");
          return;
        }
      }
      std::size_t take = std::min<std::size_t>(queue_.size(), batchEnabled_ ? batchSize_.load() : 1);
      for (std::size_t k = 0; k < take; ++k) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
      inFlight_ = batch.size();
      if (batch.empty()) drained_.notify_all();
    }
    if (batch.empty()) continue;
    SendResult result = SendResult::Dropped;
    try {
      result = sendLogs(batch);
    } catch (const std::exception& e) {
      say("[MerovanLogger] Dropped " + std::to_string(batch.size()) + " logs: " + e.what());
    } catch (...) {
      say("[MerovanLogger] Dropped " + std::to_string(batch.size()) + " logs: unknown error");
    }
    bool requeued = false;
    {
      std::lock_guard lock(queueLock_);
      if (result == SendResult::RetryLater) {
        // Nothing is lost while the service is away: the batch goes back in front, oldest first, and the queue's
        // bound still applies (its oldest entries go first).
        queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
        while (queue_.size() > kQueueCapacity) {
          queue_.pop_front();
          if (dropped_.fetch_add(1) == 0) {
            say("[MerovanLogger] Queue full at " + std::to_string(kQueueCapacity) +
                " entries - dropping the oldest logs");
          }
        }
        requeued = true;
      }
      inFlight_ = 0;
      if (queue_.empty()) drained_.notify_all();
    }
    // Give the service a rest before the next round, unless the logger is being stopped or flushed.
    if (requeued && running_ && !flushRequested_) pause(calculateBackoffDelay(kMaxAttempts - 1));
    if (requeued && flushRequested_) drained_.notify_all();
  }
}

MerovanLogger::SendResult MerovanLogger::sendLogs(const std::vector<LogEntry>& entries) {
  if (entries.empty()) return SendResult::Sent;
  std::vector<LogEntry> copy = entries;
  std::string url;
  {
    std::lock_guard lock(settingsLock_);
    url = endpoint_;
    for (auto& e : copy) {
      if (e.applicationId.empty()) e.applicationId = applicationId_;
      if (e.applicationVersion.empty()) e.applicationVersion = applicationVersion_;
    }
  }
  if (url.empty()) return SendResult::Dropped;
  std::string body;
  try {
    body = serializeLogBatch(copy);
  } catch (const std::exception& e) {
    say("[MerovanLogger] Failed to serialize " + std::to_string(copy.size()) + " logs: " + e.what());
    return SendResult::Dropped;
  }
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    long status = 0;
    if (sendHttpPost(url, body, status)) {
      if (auto lost = dropped_.exchange(0); lost != 0) {
        say("[MerovanLogger] Recovered - " + std::to_string(lost) + " log(s) dropped while the endpoint was unreachable");
      }
      return SendResult::Sent;
    }
    if (!isRetryable(status)) {
      say("[MerovanLogger] Server rejected " + std::to_string(copy.size()) + " logs with HTTP " +
          std::to_string(status) + " - not retrying");
      return SendResult::Dropped;
    }
    if (attempt == kMaxAttempts - 1) {
      say("[MerovanLogger] Failed to send " + std::to_string(copy.size()) + " logs after " +
          std::to_string(kMaxAttempts) + " attempts");
      return SendResult::RetryLater;
    }
    pause(calculateBackoffDelay(attempt));
  }
  return SendResult::RetryLater;
}

bool MerovanLogger::sendHttpPost(const std::string& url, const std::string& body, long& status) {
  status = 0;
  const Curl* lib = curlLibrary();
  CURL* curl = lib ? lib->easyInit() : nullptr;
  if (!curl) {
    say("[MerovanLogger] Failed to initialize libcurl");
    return false;
  }
  std::string response;
  curl_slist* headers = nullptr;
  headers = lib->slistAppend(headers, "Content-Type: application/json; charset=utf-8");
  headers = lib->slistAppend(headers, "Accept: application/json");
  lib->easySetopt(curl, CURLOPT_URL, url.c_str());
  lib->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  lib->easySetopt(curl, CURLOPT_POSTFIELDS, body.data());
  lib->easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  lib->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
  lib->easySetopt(curl, CURLOPT_WRITEFUNCTION, WriteCallback);
  lib->easySetopt(curl, CURLOPT_WRITEDATA, &response);
  lib->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  lib->easySetopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
  lib->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  lib->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  bool ok = false;
  CURLcode code = lib->easyPerform(curl);
  if (code != CURLE_OK) {
    say(std::string("[MerovanLogger] HTTP POST failed: ") + lib->easyStrerror(code));
  } else {
    lib->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    ok = status >= 200 && status <= 299;
    if (!ok) say("[MerovanLogger] HTTP " + std::to_string(status) + ": " + response);
  }
  lib->slistFreeAll(headers);
  lib->easyCleanup(curl);
  return ok;
}

bool MerovanLogger::isAcceptableEndpoint(const std::string& url) {
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string u = lower(url);
  auto hostOf = [&](std::size_t from) -> std::optional<std::string> {
    auto end = u.find_first_of("/?#", from);
    std::string authority = u.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
    if (authority[0] == '[') {
      auto close = authority.find(']');
      if (close == std::string::npos) return std::nullopt;
      return authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
  };
  if (u.rfind("https://", 0) == 0) return hostOf(8).has_value();
  if (u.rfind("http://", 0) == 0) {
    auto host = hostOf(7);
    if (!host) return false;
    if (*host == "localhost" || *host == "[::1]") return true;
    // 127.0.0.0/8 written as a dotted quad.
    unsigned a, b, c, d;
    char tail;
    if (std::sscanf(host->c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4) {
      return a == 127 && b < 256 && c < 256 && d < 256;
    }
  }
  return false;
}

std::string MerovanLogger::levelToString(LogLevel level) {
  switch (level) {
    case LogLevel::DEBUG: return "DEBUG";
    case LogLevel::INFO: return "INFO";
    case LogLevel::WARNING: return "WARN";
    case LogLevel::ERROR: return "ERROR";
  }
  return "INFO";
}

std::string MerovanLogger::escapeJson(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = s[i];
    switch (c) {
      case '\b': out += "\\b"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      default: break;
    }
    if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t cp = 0, minimum = 0;
    if (c >= 0xC0 && c <= 0xDF) {
      length = 2, cp = c & 0x1F, minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, cp = c & 0x0F, minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF7) {
      length = 4, cp = c & 0x07, minimum = 0x10000;
    }
    bool valid = length != 0 && i + length <= n;
    for (std::size_t k = 1; valid && k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        valid = false;
      } else {
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
    }
    if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (valid) {
      out.append(text, i, length);
      i += length;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

namespace {

void writeMap(std::string& out, const char* name, const StringMap& map) {
  out += ",\"";
  out += name;
  out += "\":{";
  bool first = true;
  for (const auto& [k, v] : map) {
    if (!first) out += ',';
    first = false;
    out += '"' + MerovanLogger::escapeJson(k) + "\":\"" + MerovanLogger::escapeJson(v) + '"';
  }
  out += '}';
}

}  // namespace

std::string MerovanLogger::serializeLogEntry(const LogEntry& e) {
  std::string out = "{\"timestamp\":" + std::to_string(e.timestamp);
  out += ",\"level\":\"" + levelToString(e.level) + '"';
  out += ",\"sourceClassName\":\"" + escapeJson(e.tag) + '"';
  out += ",\"message\":\"" + escapeJson(e.message) + '"';
  out += ",\"userId\":\"" + escapeJson(e.userId) + '"';
  out += ",\"platform\":\"" + e.platform + '"';
  if (!e.applicationId.empty()) out += ",\"applicationId\":\"" + escapeJson(e.applicationId) + '"';
  if (!e.applicationVersion.empty()) out += ",\"applicationVersion\":\"" + escapeJson(e.applicationVersion) + '"';
  if (!e.stackTrace.empty()) out += ",\"stackTrace\":\"" + escapeJson(e.stackTrace) + '"';
  if (!e.platformDetails.empty()) writeMap(out, "platformDetails", e.platformDetails);
  if (!e.customData.empty()) writeMap(out, "customData", e.customData);
  out += '}';
  return out;
}

std::string MerovanLogger::serializeLogBatch(const std::vector<LogEntry>& entries) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    out += serializeLogEntry(entries[i]);
  }
  out += ']';
  return out;
}

void MerovanLogger::applyOsRelease(std::istream& in, StringMap& details) {
  std::string pretty, name, version, id, line;
  auto value = [](const std::string& l, std::size_t prefix) {
    std::string v = l.substr(prefix);
    if (!v.empty() && v.front() == '"') v.erase(0, 1);
    if (!v.empty() && v.back() == '"') v.pop_back();
    return v;
  };
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      pretty = value(line, 12);
    } else if (line.rfind("NAME=", 0) == 0 && line.find("PRETTY_NAME=") == std::string::npos) {
      name = value(line, 5);
    } else if (line.rfind("VERSION=", 0) == 0 && line.find("VERSION_ID=") == std::string::npos) {
      version = value(line, 8);
    } else if (line.rfind("ID=", 0) == 0) {
      id = value(line, 3);
    }
  }
  if (!pretty.empty()) {
    details["display"] = pretty;
  } else if (!name.empty()) {
    details["display"] = version.empty() ? name : name + " " + version;
  }
  if (!id.empty()) details["id"] = id;
  if (!name.empty()) {
    details["manufacturer"] = name;
    details["brand"] = name;
  }
}

void MerovanLogger::initPlatformDetails() {
  StringMap d;
  struct utsname u {};
  if (uname(&u) == 0) {
    d["os"] = u.sysname;
    d["release"] = u.release;
    d["version"] = u.version;
    d["hardware"] = u.machine;
    d["cpu_abi"] = u.machine;
    d["host"] = u.nodename;
    d["device"] = u.nodename;
    d["model"] = u.machine;
  }
  if (std::ifstream osRelease("/etc/os-release"); osRelease) applyOsRelease(osRelease, d);
  char login[256] = {0};
  if (getlogin_r(login, sizeof login) == 0) {
    d["user"] = login;
  } else {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found) d["user"] = pw.pw_name;
  }
  struct sysinfo info {};
  if (sysinfo(&info) == 0) d["uptime"] = std::to_string(info.uptime);
  d["product"] = "Linux";
  if (!d.count("manufacturer")) {
    d["manufacturer"] = "Linux";
    d["brand"] = "Linux PC";
  }
  std::lock_guard lock(settingsLock_);
  platformDetails_ = std::move(d);
}

}  // namespace orvix::merovan
