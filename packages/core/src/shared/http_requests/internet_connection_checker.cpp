#include "veltra/core/shared/http_requests/internet_connection_checker.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "veltra/platform/http/http.h"

namespace veltra::core {

namespace http = platform::http;
using platform::async::Future;
using platform::async::StreamController;
using platform::async::Timer;

std::string durationText(platform::async::Duration d) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  std::string sign;
  if (us < 0) {
    sign = "-";
    us = -us;
  }
  long long hours = us / 3600000000LL;
  long long minutes = (us / 60000000LL) % 60;
  long long seconds = (us / 1000000LL) % 60;
  long long micros = us % 1000000LL;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%06lld", hours, minutes, seconds, micros);
  return sign + buf;
}

BackendStatus BackendStatus::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("Status: the body is not an object");
  auto it = json.find("status");
  if (it == json.end() || !it->is_string()) throw std::invalid_argument("Status: \"status\" is missing or not a text");
  return BackendStatus{it->get<std::string>()};
}

ConnectionStatus BackendStatus::toConnectionStatus() const {
  if (status == "RUNNING") return ConnectionStatus::available;
  if (status == "IN_MAINTENANCE") return ConnectionStatus::maintenance;
  return ConnectionStatus::offline;
}

Future<ConnectionStatus> InternetConnectionCheckerImp::requestStatus(std::shared_ptr<http::HttpClient> client,
                                                                     std::string baseUrl,
                                                                     platform::async::Duration timeout) {
  http::CancelToken token;
  auto timer = Timer::run(timeout, [token, timeout]() mutable {
    token.cancel("No /status response in " + durationText(timeout));
  });
  ConnectionStatus status = ConnectionStatus::offline;
  try {
    http::Response r = co_await client->get(baseUrl + kStatusPath, [&](http::RequestOptions& o) { o.cancelToken = token; });
    if (r.statusCode == 200) status = BackendStatus::fromJson(r.data).toConnectionStatus();
  } catch (const std::exception&) {
    status = ConnectionStatus::offline;
  }
  timer.cancel();
  co_return status;
}

namespace {

std::string baseUrlOf(const InternetConnectionCheckerImp::BackendConfig& backend) {
  return backend().at("baseAPIUrl").get<std::string>();
}

}  // namespace

Future<ConnectionStatus> InternetConnectionCheckerImp::init(std::shared_ptr<http::HttpClient> client,
                                                            BackendConfig backend) {
  std::string base;
  try {
    base = baseUrlOf(backend);
  } catch (const std::exception&) {
    co_return ConnectionStatus::offline;
  }
  co_return co_await requestStatus(std::move(client), std::move(base), kStartupTimeout);
}

InternetConnectionCheckerImp::InternetConnectionCheckerImp(std::shared_ptr<http::HttpClient> client,
                                                           BackendConfig backend, bool polls,
                                                           std::optional<ConnectionStatus> startupStatus)
    : client_(std::move(client)), backend_(std::move(backend)), polls_(polls), last_(polls ? startupStatus : std::nullopt) {}

std::shared_ptr<InternetConnectionCheckerImp> InternetConnectionCheckerImp::create(
    std::shared_ptr<http::HttpClient> client, BackendConfig backend, bool polls,
    std::optional<ConnectionStatus> startupStatus) {
  return std::shared_ptr<InternetConnectionCheckerImp>(
      new InternetConnectionCheckerImp(std::move(client), std::move(backend), polls, startupStatus));
}

InternetConnectionCheckerImp::~InternetConnectionCheckerImp() {
  timer_.cancel();
  recheck_.cancel();
  if (statuses_ && !statuses_->isClosed()) statuses_->close().ignore();
}

platform::async::Stream<ConnectionStatus> InternetConnectionCheckerImp::connectivityStream() {
  std::weak_ptr<InternetConnectionCheckerImp> weakSelf = weak_from_this();
  if (!statuses_) {
    statuses_ = StreamController<ConnectionStatus>::broadcast();
    statuses_->setOnListen([weakSelf] {
      if (auto s = weakSelf.lock()) s->startPolling();
    });
    statuses_->setOnCancel([weakSelf] {
      if (auto s = weakSelf.lock()) s->stopPolling();
    });
  }
  StreamController<ConnectionStatus> single;
  auto weakSingle = single.weak();
  auto shared = std::make_shared<platform::async::StreamSubscription>();
  single.setOnListen([weakSelf, weakSingle, shared] {
    auto s = weakSelf.lock();
    auto c = StreamController<ConnectionStatus>::lock(weakSingle);
    if (!s || !c || !s->statuses_) return;
    if (s->last_) c->add(*s->last_);
    *shared = s->statuses_->stream().listen(
        [weakSingle](ConnectionStatus status) {
          if (auto c = StreamController<ConnectionStatus>::lock(weakSingle)) c->add(status);
        },
        [weakSingle](std::exception_ptr e) {
          if (auto c = StreamController<ConnectionStatus>::lock(weakSingle)) c->addError(e);
        },
        [weakSingle] {
          if (auto c = StreamController<ConnectionStatus>::lock(weakSingle)) c->close().ignore();
        });
  });
  single.setOnCancel([shared] { shared->cancel().ignore(); });
  return single.stream();
}

void InternetConnectionCheckerImp::startPolling() {
  if (!polls_) return;
  std::optional<std::int64_t> seconds;
  try {
    auto v = backend_().at("connectivityCheckInterval");
    if (v.is_number()) seconds = v.get<std::int64_t>();
  } catch (const std::exception&) {
  }
  platform::async::unawaited(check());
  // Without a usable interval only the first check runs.
  if (!seconds || *seconds <= 0) return;
  std::weak_ptr<InternetConnectionCheckerImp> weak = weak_from_this();
  timer_ = Timer::periodic(std::chrono::seconds(*seconds), [weak](Timer&) {
    if (auto s = weak.lock()) platform::async::unawaited(s->check());
  });
}

void InternetConnectionCheckerImp::stopPolling() {
  timer_.cancel();
  recheck_.cancel();
}

namespace {
// A poll's check: its answer is published, not awaited.
Future<void> statusIgnored(Future<std::optional<ConnectionStatus>> check) { co_await check; }
}  // namespace

Future<void> InternetConnectionCheckerImp::check() { return statusIgnored(runCheck(weak_from_this())); }

Future<std::optional<ConnectionStatus>> InternetConnectionCheckerImp::checkNow() {
  if (!polls_) return Future<std::optional<ConnectionStatus>>::value(std::nullopt);
  return checkAsked(weak_from_this());
}

Future<std::optional<ConnectionStatus>> InternetConnectionCheckerImp::checkAsked(
    std::weak_ptr<InternetConnectionCheckerImp> weak) {
  auto found = co_await runCheck(weak);
  auto self = weak.lock();
  if (!self || found != ConnectionStatus::offline || self->recheck_.isActive()) co_return found;
  if (!self->statuses_ || self->statuses_->isClosed() || !self->timer_.isActive()) co_return found;
  self->recheck_ = Timer::periodic(kRecheckDelay, [weak](Timer&) {
    if (auto s = weak.lock()) platform::async::unawaited(s->check());
  });
  co_return found;
}

Future<std::optional<ConnectionStatus>> InternetConnectionCheckerImp::runCheck(
    std::weak_ptr<InternetConnectionCheckerImp> weak) {
  auto self = weak.lock();
  if (!self || !self->statuses_ || self->statuses_->isClosed()) co_return std::nullopt;
  auto number = ++self->issued_;
  auto client = self->client_;
  std::optional<std::string> base;
  try {
    base = baseUrlOf(self->backend_);
  } catch (const std::exception&) {
  }
  self.reset();
  ConnectionStatus status = ConnectionStatus::offline;
  if (base) status = co_await requestStatus(client, *base, kRequestTimeout);
  self = weak.lock();
  if (!self) co_return status;
  // A later request has answered already.
  if (number < self->applied_) co_return status;
  self->applied_ = number;
  if (status != ConnectionStatus::offline) self->recheck_.cancel();
  if (self->last_ == status) co_return status;
  self->last_ = status;
  if (self->statuses_ && !self->statuses_->isClosed()) self->statuses_->add(status);
  co_return status;
}

}  // namespace veltra::core
