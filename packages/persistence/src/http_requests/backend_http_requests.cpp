#include "veltra/persistence/http_requests/backend_http_requests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <veltra/persistence/tables/persistence__change_logs.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "veltra/platform/json/nesting.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/persistence/http_requests/transaction_bounds.h"
#include "veltra/persistence/models/persistence/change_log_operations.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence {

namespace http = platform::http;
using platform::async::Completer;
using platform::async::Future;

namespace {

std::string path(const char* suffix) { return std::string(kDatabaseApiPrefix) + suffix; }

std::optional<std::int64_t> decimal(std::string_view text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string joined(const std::vector<std::string>& values, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += separator;
    out += values[i];
  }
  return out;
}

std::string headersText(const http::Headers& headers) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, values] : headers.entries()) {
    if (!first) out += ", ";
    first = false;
    out += name + ": " + joined(values, ", ");
  }
  return out + "}";
}

// True when the first value of the error header is one JSON object whose "code" is the text "20150".
bool isNoEventsReply(const http::Response& reply) {
  if (reply.statusCode != 400) return false;
  auto first = reply.headers.value(kErrorResponseHeader);
  if (!first) return false;
  if (platform::json::textTooDeep(*first)) return false;
  auto json = nlohmann::json::parse(*first, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return false;
  auto code = json.find("code");
  return code != json.end() && code->is_string() && code->get<std::string>() == std::to_string(kNoEventsInRangeCode);
}

std::string changeLogsText(const std::vector<ChangeLog>& logs) {
  std::string out = "[";
  for (std::size_t i = 0; i < logs.size(); ++i) {
    if (i) out += ", ";
    out += "ChangeLog(id: " + std::to_string(logs[i].id) + ", table: " + logs[i].table + ", transactionId: " +
           (logs[i].transactionId ? logs[i].transactionId->toDecimal() : std::string("null")) + ")";
  }
  return out + "]";
}

Tsid requireTransaction(const ChangeLog& log) {
  if (!log.transactionId) {
    throw ChangeLogsArgumentError("changeLogs", "Change log " + std::to_string(log.id) + " has no transaction.",
                                  changeLogsText({log}));
  }
  return *log.transactionId;
}

// The ordered body as text; the client's JSON encoder would lose the member order.
http::RequestBody jsonText(const Json& body) { return http::TextBody{body.dump()}; }

std::function<void(http::RequestOptions&)> jsonRequest(std::optional<http::CancelToken> token = {}) {
  return [token = std::move(token)](http::RequestOptions& o) {
    o.headers.set("Content-Type", "application/json");
    o.responseType = http::ResponseType::plain;
    if (token) o.cancelToken = *token;
  };
}

Json sqlValueJson(const SqlValue& value) {
  if (std::holds_alternative<std::nullptr_t>(value)) return nullptr;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  throw std::invalid_argument("An identity value cannot be a blob");
}

// Owner-only folders up to the file.
void makePrivateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  if (std::filesystem::exists(folder, ec)) return;
  makePrivateFolders(folder.parent_path());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::system_error(errno, std::generic_category(), "Cannot create " + folder.string());
  }
}

void removeFile(const std::string& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

// Creates a new owner-only file named like `file` with a part of its own ("snapshot-Ab3xYz.sqlite"), opened for
// writing, and names it in `file`.
int createUniqueBeside(std::string& file) {
  const std::filesystem::path like(file);
  const std::string extension = like.extension().string();
  std::string name = (like.parent_path() / (like.stem().string() + "-XXXXXX" + extension)).string();
  const int fd = ::mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot create a file like " + file);
  file = std::move(name);
  return fd;
}

// Writes the chunks of a streamed body into an open file descriptor.
struct FileSink {
  int fd = -1;
  Completer<void> done;
  platform::async::StreamSubscription subscription;
  // What the file may still take; the stream arrives unpacked, so a small download can grow without end.
  std::uint64_t room = 0;

  void fail(std::exception_ptr e) {
    if (done.isCompleted()) return;
    closeFile();
    subscription.cancel().ignore();
    done.completeError(std::move(e));
  }
  void closeFile() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void write(const http::Bytes& bytes) {
    if (done.isCompleted()) return;
    if (bytes.size() > room) {
      fail(std::make_exception_ptr(SnapshotTooLargeException(
          "The snapshot is larger than the space it may take on disk; the download is refused")));
      return;
    }
    room -= bytes.size();
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        fail(std::make_exception_ptr(std::system_error(errno, std::generic_category(), "Cannot write the snapshot")));
        return;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  void finish() {
    if (done.isCompleted()) return;
    int rc = fd >= 0 ? ::fsync(fd) : 0;
    int err = errno;
    closeFile();
    if (rc != 0) {
      done.completeError(std::make_exception_ptr(std::system_error(err, std::generic_category(), "Cannot write the snapshot")));
    } else {
      done.complete();
    }
  }
};

}  // namespace

std::vector<std::int64_t> errorResponseCodes(const http::Response& reply) {
  auto values = reply.headers.values(kErrorResponseHeader);
  if (values.empty()) return {};
  if (platform::json::textTooDeep(values.front())) return {};
  auto json = nlohmann::json::parse(values.front(), nullptr, false);
  if (json.is_discarded() || !json.is_array()) return {};
  std::vector<std::int64_t> codes;
  for (const auto& element : json) {
    if (!element.is_object()) continue;
    auto code = element.find("code");
    if (code == element.end()) continue;
    std::string text = code->is_string() ? code->get<std::string>() : code->dump();
    if (auto value = decimal(text)) codes.push_back(*value);
  }
  return codes;
}

UnexpectedStatusCodeException unexpectedStatusError(const http::Response& reply) {
  const std::string status = reply.statusCode ? std::to_string(*reply.statusCode) : std::string("null");
  std::string message = "Unexpected status code " + status;
  if (reply.headers.contains(kErrorResponseHeader)) {
    message += ": " + joined(reply.headers.values(kErrorResponseHeader), ", ");
  }
  return UnexpectedStatusCodeException(reply.statusCode, std::move(message),
                                       "status code:" + status + "\nheaders: " + headersText(reply.headers));
}

std::optional<Json> operationOf(const ChangeLog& log) {
  ChangeLog cleaned = log;
  removeRedundantChanges(cleaned);
  removeTransientValues(cleaned);
  if (!cleaned.changes.is_object() || cleaned.changes.empty()) return std::nullopt;
  convertIdsToBigInt(cleaned);
  return changeLogToJson(cleaned);
}

BackendHttpRequests::BackendHttpRequests(ClientSource authenticated,
                                         std::shared_ptr<http::HttpClient> unauthenticated, Options options,
                                         platform::logging::LogHub& logHub)
    : authenticated_(std::move(authenticated)),
      unauthenticated_(std::move(unauthenticated)),
      options_(std::move(options)),
      logger_("BackendHttpRequests", logHub) {}

std::shared_ptr<BackendHttpRequests> BackendHttpRequests::fromLocator(platform::locator::Locator& locator) {
  auto manager = locator.get<core::AuthenticatedHttpClientManager>(core::kAuthenticatedHttpClientName);
  auto unauthenticated = locator.get<http::HttpClient>(core::kUnauthenticatedHttpClientName);
  std::weak_ptr<core::AuthenticatedHttpClientManager> weak = manager;
  ClientSource source = [weak]() -> std::shared_ptr<http::HttpClient> {
    auto m = weak.lock();
    if (!m) throw std::runtime_error("The authenticated HTTP client is gone");
    return m->httpClient();
  };
  Options options;
  auto* l = &locator;
  options.defaultSnapshotPath = [l] {
    auto folder = std::filesystem::temp_directory_path() / core::currentUserIdFrom(*l).toDecimal() /
                  core::currentTenantIdFrom(*l).toDecimal();
    return (folder / "snapshot.sqlite").string();
  };
  return std::make_shared<BackendHttpRequests>(std::move(source), std::move(unauthenticated), std::move(options));
}

std::shared_ptr<http::HttpClient> BackendHttpRequests::authenticated() const {
  auto client = authenticated_ ? authenticated_() : nullptr;
  if (!client) throw std::runtime_error("No authenticated HTTP client");
  return client;
}

namespace {
// The backend's refusal of a transaction for its size: the event it would make is more than a device reads.
bool isTooLarge(const http::Response& reply) {
  auto codes = errorResponseCodes(reply);
  return std::find(codes.begin(), codes.end(), kTransactionTooLargeCode) != codes.end();
}
}  // namespace

bool BackendHttpRequests::isAlreadyAccepted(const http::Response& reply) const {
  for (auto code : errorResponseCodes(reply)) {
    if (code == kTransactionAlreadyAcceptedCode) return true;
  }
  return false;
}

Future<void> BackendHttpRequests::sendOnlineChanges(std::vector<ChangeLog> changeLogs,
                                                    std::optional<http::CancelToken> cancelToken) {
  if (changeLogs.empty()) co_return;
  const Tsid transaction = requireTransaction(changeLogs.front());
  for (const auto& log : changeLogs) {
    if (log.transactionId != transaction) {
      throw ChangeLogsArgumentError("changeLogs", "Expecting only one transaction.", changeLogsText(changeLogs));
    }
  }
  Json operations = Json::array();
  for (const auto& log : changeLogs) {
    if (auto op = operationOf(log)) operations.push_back(std::move(*op));
  }
  if (operations.empty()) co_return;
  Json body = Json::object();
  body["id"] = transaction.toDecimal();
  body["operations"] = std::move(operations);

  auto text = body.dump();
  const std::string tooLarge = "Transaction " + transaction.toDecimal() + " is too large to send";
  if (text.size() > kMaxTransactionBytes) {
    throw TransactionTooLargeException(tooLarge + ": " + std::to_string(text.size()) + " bytes, at most " +
                                           std::to_string(kMaxTransactionBytes),
                                       transaction);
  }
  auto client = authenticated();
  auto configure = jsonRequest(std::move(cancelToken));
  auto request = client->post(path("/transactions/online"), http::TextBody{std::move(text)}, configure);
  std::optional<http::Response> reply;
  try {
    reply = co_await request;
  } catch (const http::HttpException& e) {
    if (e.response() && isAlreadyAccepted(*e.response())) throw TransactionAlreadyAcceptedException();
    if (e.response() && isTooLarge(*e.response())) throw TransactionTooLargeException(tooLarge + ": refused by the backend");
    throw;
  }
  if (reply->statusCode == 200) co_return;
  if (isAlreadyAccepted(*reply)) throw TransactionAlreadyAcceptedException();
  if (isTooLarge(*reply)) throw TransactionTooLargeException(tooLarge + ": refused by the backend");
  throw unexpectedStatusError(*reply);
}

Future<std::vector<Tsid>> BackendHttpRequests::sendOfflineChanges(std::vector<ChangeLog> changeLogs,
                                                                  std::int64_t currentPart, std::int64_t totalParts) {
  if (changeLogs.empty()) co_return std::vector<Tsid>{};
  std::vector<Tsid> order;
  std::vector<Json> operations;
  for (const auto& log : changeLogs) {
    const Tsid transaction = requireTransaction(log);
    std::size_t index = 0;
    while (index < order.size() && order[index] != transaction) ++index;
    if (index == order.size()) {
      order.push_back(transaction);
      operations.push_back(Json::array());
    }
    if (auto op = operationOf(log)) {
      operations[index].push_back(std::move(*op));
    } else {
      // Ids and the table only: the changes are the user's data.
      logger_.warning("Dropping operation of transaction " + transaction.toDecimal() +
                      ": nothing left to send after cleanup. Change log " + std::to_string(log.id) + " of table " +
                      log.table);
    }
  }
  std::vector<Tsid> sent;
  Json transactions = Json::array();
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (operations[i].empty()) continue;
    Json t = Json::object();
    t["id"] = order[i].toDecimal();
    t["operations"] = std::move(operations[i]);
    // The backend would refuse the whole page for it.
    if (auto bytes = t.dump().size(); bytes > kMaxTransactionBytes) {
      throw TransactionTooLargeException("Transaction " + order[i].toDecimal() + " is too large to send: " +
                                             std::to_string(bytes) + " bytes, at most " +
                                             std::to_string(kMaxTransactionBytes),
                                         order[i]);
    }
    transactions.push_back(std::move(t));
    sent.push_back(order[i]);
  }
  if (sent.empty()) co_return sent;
  Json body = Json::object();
  body["currentPart"] = currentPart;
  body["totalParts"] = totalParts;
  body["transactionOperations"] = std::move(transactions);

  auto client = authenticated();
  auto configure = jsonRequest();
  const std::string refused = "A page of " + std::to_string(sent.size()) +
                              " transactions is too large to send: refused by the backend";
  std::optional<http::Response> reply;
  try {
    reply = co_await client->post(path("/transactions/offline"), jsonText(body), configure);
  } catch (const http::HttpException& e) {
    if (e.response() && isTooLarge(*e.response())) throw TransactionTooLargeException(refused);
    throw;
  }
  if (reply->statusCode == 200) co_return sent;
  if (isTooLarge(*reply)) throw TransactionTooLargeException(refused);
  throw unexpectedStatusError(*reply);
}

Future<std::vector<DatabaseUserEventPtr>> BackendHttpRequests::getMissingEvents(std::int64_t startId,
                                                                                std::int64_t endId) {
  auto client = authenticated();
  // Both ends are sent as they are meant: the backend returns the range with both ends included, so the last
  // missing event is never left out.
  std::function<void(http::RequestOptions&)> configure = [startId, endId](http::RequestOptions& o) {
    o.queryParameters.emplace_back("startId", std::to_string(startId));
    o.queryParameters.emplace_back("endId", std::to_string(endId));
    o.responseType = http::ResponseType::plain;
  };
  auto request = client->get(path("/events"), configure);
  std::optional<http::Response> reply;
  try {
    reply = co_await request;
  } catch (const http::HttpException& e) {
    if (e.response() && isNoEventsReply(*e.response())) co_return std::vector<DatabaseUserEventPtr>{};
    throw;
  }
  if (isNoEventsReply(*reply)) co_return std::vector<DatabaseUserEventPtr>{};
  // Any success reply carries the list; a redirect or a refusal handed back as a reply stays a failure even when
  // its body is a list (an error list is no list of events).
  if (reply->statusCode < 200 || reply->statusCode > 299) throw unexpectedStatusError(*reply);
  // An element that cannot be read is set aside by the controller in its place. One whose identifier cannot be
  // read takes the one its place in the asked range leaves free: left out, it would be asked for again and again.
  // Only where its place does not tell is it left out here.
  auto list = DatabaseUserEvent::listFromJsonKeepingUnreadable(parseExactJson(reply->body),
                                                              std::make_pair(startId, endId));
  for (const auto& reason : list.unreadable) {
    logger_.severe("An element of the missing events without a readable userEventId was skipped: " + reason);
  }
  co_return std::move(list.events);
}

Future<SnapshotDownloadDto> BackendHttpRequests::getSnapshotDownloadData(std::int64_t lastUserEventId) {
  auto client = authenticated();
  std::function<void(http::RequestOptions&)> configure = [lastUserEventId](http::RequestOptions& o) {
    o.queryParameters.emplace_back("lastUserEventId", std::to_string(lastUserEventId));
    o.responseType = http::ResponseType::json;
  };
  http::Response reply = co_await client->get(path("/snapshots"), configure);
  if (reply.statusCode != 200) throw unexpectedStatusError(reply);
  co_return SnapshotDownloadDto::fromJson(reply.data);
}

Future<Snapshot> BackendHttpRequests::getSnapshot(PresignUrlDto presignUrl, std::optional<std::string> path) {
  std::string file;
  // Without a path the download takes a file of its own beside the default place: processes of one user (its
  // windows, two runs side by side) share that folder, and none may remove or read another's download.
  bool ownName = false;
  if (path) {
    file = *path;
  } else if (options_.defaultSnapshotPath) {
    file = options_.defaultSnapshotPath();
    ownName = true;
  } else {
    throw std::invalid_argument("No path for the snapshot");
  }
  if (!unauthenticated_) throw std::runtime_error("No HTTP client for the snapshot download");
  // The unauthenticated client puts session headers only on the backend's status probe, so the storage host
  // behind the presigned address sees none of them.
  std::function<void(http::RequestOptions&)> configure = [](http::RequestOptions& o) {
    o.headers.set("Accept-Encoding", "gzip");
    o.responseType = http::ResponseType::stream;
  };
  auto request = unauthenticated_->get(presignUrl.url, configure);
  std::exception_ptr failure;
  // Whether `file` is this download's to remove on failure: a named path always is, a default one once made.
  bool ours = !ownName;
  try {
    http::Response reply = co_await request;
    if (reply.statusCode != 200 || !reply.stream) {
      if (reply.stream) reply.stream->listen(platform::async::StreamHandlers<http::Bytes>()).cancel().ignore();
      throw unexpectedStatusError(reply);
    }
    makePrivateFolders(std::filesystem::path(file).parent_path());
    if (!ownName) removeFile(file);
    auto sink = std::make_shared<FileSink>();
    sink->room = options_.maxSnapshotBytes.value_or(std::uint64_t{4} << 30);
    const std::uint64_t spare = options_.snapshotSpareBytes.value_or(std::uint64_t{256} << 20);
    std::error_code spaceError;
    auto space = std::filesystem::space(std::filesystem::path(file).parent_path(), spaceError);
    if (!spaceError) {
      const std::uint64_t usable =
          space.available > spare ? space.available - spare : 0;
      sink->room = std::min<std::uint64_t>(sink->room, usable);
    }
    if (sink->room == 0) {
      reply.stream->listen(platform::async::StreamHandlers<http::Bytes>()).cancel().ignore();
      throw SnapshotTooLargeException("There is no free space for the snapshot");
    }
    if (ownName) {
      sink->fd = createUniqueBeside(file);
      ours = true;
    } else {
      sink->fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (sink->fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot create " + file);
    std::weak_ptr<FileSink> weak = sink;
    platform::async::StreamHandlers<http::Bytes> handlers;
    handlers.onData = [weak](http::Bytes bytes) {
      if (auto s = weak.lock()) s->write(bytes);
    };
    handlers.onError = [weak](std::exception_ptr e) {
      if (auto s = weak.lock()) s->fail(std::move(e));
    };
    handlers.onDone = [weak] {
      if (auto s = weak.lock()) s->finish();
    };
    sink->subscription = reply.stream->listen(std::move(handlers));
    auto done = sink->done.future();
    co_await done;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (ours) removeFile(file);
    std::rethrow_exception(failure);
  }
  co_return Snapshot{file};
}

Future<Tsid> BackendHttpRequests::getTsid(IdentityValues identityValues) {
  Json body;
  if (!identityValues.empty()) {
    body = Json::object();
    body["table"] = identityValues.table;
    Json columns = Json::array();
    for (const auto& [column, value] : identityValues.columns) {
      Json entry = Json::object();
      entry["column"] = column;
      entry["value"] = sqlValueJson(value);
      columns.push_back(std::move(entry));
    }
    body["identityColumns"] = std::move(columns);
  }
  auto client = authenticated();
  auto configure = jsonRequest();
  http::Response reply = co_await client->post(path("/identifier"), jsonText(body), configure);
  if (reply.statusCode != 200) throw unexpectedStatusError(reply);
  std::string text = reply.body;
  // A JSON text of the digits is read like the bare digits.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  co_return Tsid::fromDecimal(text);
}

}  // namespace veltra::persistence
