#pragma once
// The free-document service's calls run their bodies in the order they came, each once the user's rights on what it
// names are checked: a check waits on the file, and a later write must never land before an earlier one for having
// waited less. Only the start is ordered; bodies then run as they always did.

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "veltra/document_manager/free_document/service/free_document_service.h"

namespace veltra::document_manager {
namespace service_order {

template <class R>
Future<R> afterCheck(Future<void> previous, std::function<Future<void>()> check,
                     std::shared_ptr<platform::async::Completer<void>> mine, std::function<Future<R>()> body) {
  try {
    co_await previous;
  } catch (...) {
  }
  std::exception_ptr refused;
  try {
    auto checking = check();
    co_await checking;
  } catch (...) {
    refused = std::current_exception();
  }
  if (refused) {
    mine->complete();
    std::rethrow_exception(refused);
  }
  auto started = body();
  mine->complete();
  if constexpr (std::is_void_v<R>) {
    co_await started;
  } else {
    co_return co_await started;
  }
}

}  // namespace service_order

template <class F>
auto FreeDocumentServicePrivate::ordered(AccessTargets targets, persistence::ArtifactPermissionType needed, F body) {
  using Result = decltype(body());
  using R = typename Result::value_type;
  auto previous = gate_;
  auto mine = std::make_shared<platform::async::Completer<void>>();
  gate_ = mine->future();
  auto self = shared_from_this();
  std::function<Future<void>()> check = [self, targets = std::move(targets), needed] {
    return self->requireOn(targets, needed);
  };
  std::function<Result()> run = std::move(body);
  return service_order::afterCheck<R>(std::move(previous), std::move(check), std::move(mine), std::move(run));
}

}  // namespace veltra::document_manager
