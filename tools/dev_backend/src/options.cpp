#include "options.h"

#include <functional>
#include <map>
#include <vector>

namespace veltra::dev_backend {

namespace {

int toInt(const std::string& flag, const std::string& value, int min, int max) {
  try {
    std::size_t used = 0;
    long v = std::stol(value, &used);
    if (used != value.size() || v < min || v > max) throw std::out_of_range("range");
    return static_cast<int>(v);
  } catch (const std::exception&) {
    throw UsageError("--" + flag + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  }
}

// "VALUE" or "VALUE@PATH": a fault limited to paths that start with PATH.
std::pair<std::string, std::string> withPath(const std::string& value) {
  auto at = value.find('@');
  if (at == std::string::npos) return {value, ""};
  return {value.substr(0, at), value.substr(at + 1)};
}

}  // namespace

std::string usageText() {
  return "usage: dev_backend --data DIR [--port N] [options]\n"
         "  --data DIR                 state folder (kept across restarts)\n"
         "  --port N                   port on 127.0.0.1; 0 (default) takes any free port\n"
         "  --client-id ID             the identity provider's client (default veltra-desktop-dev)\n"
         "  --redirect-uri URI         the client's registered redirect (default http://127.0.0.1:43823/callback;\n"
         "                             on a loopback address any port is accepted). /r/v1/config hands it to the\n"
         "                             program, which signs in with it over its own configuration\n"
         "  --auto-approve             sign the development user in without showing the sign-in page\n"
         "  --access-token-ttl S       access token lifetime in seconds (default 300)\n"
         "  --id-token-ttl S           id token lifetime in seconds (default 300)\n"
         "  --refresh-token-ttl S      refresh token lifetime in seconds (default 30 days)\n"
         "  --session-token-ttl S      backend session lifetime in seconds (default 3600)\n"
         "  --ping-interval-ms N       ping events on the event stream (default 5000)\n"
         "  --max-transaction-bytes N  the most bytes of one transaction and of its event (default " +
         std::to_string(persistence::kMaxTransactionBytes) + ",\n"
         "                             what every device reads); a larger one is refused with code " +
         std::to_string(persistence::kTransactionTooLargeCode) + "\n"
         "  --quiet                    no request log on standard error\n"
         "  --exit-with-parent         stop when the program that started this one is gone\n"
         "  --close-idle-at-stop       at a stop, end the connections that clients keep open between requests at\n"
         "                             once, instead of after their keep-alive time\n"
         "  --signing-key FILE         PEM key the identity provider signs with, when the data folder has none\n"
         "fault switches (also at runtime through /control, from this machine only):\n"
         "  --fail-status CODE[@PATH]  answer every request (under PATH) with CODE\n"
         "  --drop-connection [PATH]   cut every answer (under PATH) after half of its body\n"
         "  --delay-ms N[@PATH]        answer every request (under PATH) N ms late\n"
         "  --maintenance              start in maintenance\n"
         "  --already-accepted N       refuse the next N transactions as already accepted (-1: all)\n"
         "  --version-hash-mismatch N  answer the next N transactions with a version-hash mismatch (-1: all)\n"
         "  --mismatch-ignorable       those mismatches are ignorable\n"
         "  --snapshot-delay-ms N      a new snapshot is ready only N ms after it was first asked for\n";
}

ServerOptions parseArguments(int argc, char** argv) {
  ServerOptions o;
  std::map<std::string, std::function<void(const std::string&)>> withValue = {
      {"data", [&](const std::string& v) { o.dataDir = v; }},
      {"signing-key", [&](const std::string& v) { o.signingKeyFile = v; }},
      {"port", [&](const std::string& v) { o.port = toInt("port", v, 0, 65535); }},
      {"client-id", [&](const std::string& v) { o.clientId = v; }},
      {"redirect-uri", [&](const std::string& v) { o.redirectUri = v; }},
      {"access-token-ttl", [&](const std::string& v) { o.accessTokenSeconds = toInt("access-token-ttl", v, 1, 1 << 30); }},
      {"id-token-ttl", [&](const std::string& v) { o.idTokenSeconds = toInt("id-token-ttl", v, 1, 1 << 30); }},
      {"refresh-token-ttl", [&](const std::string& v) { o.refreshTokenSeconds = toInt("refresh-token-ttl", v, 1, 1 << 30); }},
      {"session-token-ttl", [&](const std::string& v) { o.sessionTokenSeconds = toInt("session-token-ttl", v, 1, 1 << 30); }},
      {"ping-interval-ms", [&](const std::string& v) { o.pingIntervalMs = toInt("ping-interval-ms", v, 10, 1 << 30); }},
      {"max-transaction-bytes",
       [&](const std::string& v) {
         // Past the bound the devices read, an event would be one no device can take.
         o.maxTransactionBytes = static_cast<std::size_t>(
             toInt("max-transaction-bytes", v, 1024, static_cast<int>(persistence::kMaxTransactionBytes)));
       }},
      {"fail-status",
       [&](const std::string& v) {
         auto [code, path] = withPath(v);
         FaultRule r;
         r.kind = FaultRule::Kind::status;
         r.status = toInt("fail-status", code, 400, 599);
         r.path = path;
         o.faults.rules.push_back(r);
       }},
      {"delay-ms",
       [&](const std::string& v) {
         auto [ms, path] = withPath(v);
         FaultRule r;
         r.kind = FaultRule::Kind::delay;
         r.delayMs = toInt("delay-ms", ms, 0, 600000);
         r.path = path;
         o.faults.rules.push_back(r);
       }},
      {"already-accepted", [&](const std::string& v) { o.faults.alreadyAccepted = toInt("already-accepted", v, -1, 1 << 30); }},
      {"version-hash-mismatch",
       [&](const std::string& v) { o.faults.versionHashMismatch = toInt("version-hash-mismatch", v, -1, 1 << 30); }},
      {"snapshot-delay-ms", [&](const std::string& v) { o.faults.snapshotDelayMs = toInt("snapshot-delay-ms", v, 0, 1 << 30); }},
  };
  std::map<std::string, std::function<void()>> switches = {
      {"auto-approve", [&] { o.autoApprove = true; }},
      {"maintenance", [&] { o.maintenance = true; }},
      {"quiet", [&] { o.quiet = true; }},
      {"exit-with-parent", [&] { o.exitWithParent = true; }},
      {"close-idle-at-stop", [&] { o.closeIdleAtStop = true; }},
      {"mismatch-ignorable", [&] { o.faults.mismatchIgnorable = true; }},
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") return ServerOptions{};
    if (arg.rfind("--", 0) != 0) throw UsageError("unexpected argument " + arg);
    std::string name = arg.substr(2);
    std::optional<std::string> value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "drop-connection") {
      // Its path is optional: only a following argument that is not a flag is taken as one.
      if (!value && i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) value = argv[++i];
      FaultRule r;
      r.kind = FaultRule::Kind::drop;
      r.path = value.value_or("");
      o.faults.rules.push_back(r);
    } else if (auto s = switches.find(name); s != switches.end()) {
      if (value) throw UsageError("--" + name + " takes no value");
      s->second();
    } else if (auto w = withValue.find(name); w != withValue.end()) {
      if (!value) {
        if (i + 1 >= argc) throw UsageError("--" + name + " needs a value");
        value = argv[++i];
      }
      w->second(*value);
    } else {
      throw UsageError("unknown option --" + name);
    }
  }
  return o;
}

}  // namespace veltra::dev_backend
