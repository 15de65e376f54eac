#pragma once
// The caller's handle on a job's background worker. The job body is synchronous on the worker's thread; its
// snapshots and its outcome reach the caller's loop as copied values. A cancel raises the job's flag at once,
// whether or not the job has started yet, so it is seen at the job's first check.

#include <functional>
#include <memory>

#include "progress/cancellation.h"
#include "veltra/aiml/aiml_service.h"
#include "veltra/platform/async/worker.h"

namespace veltra::aiml::detail {

class CancelableBackgroundWorker : public std::enable_shared_from_this<CancelableBackgroundWorker> {
 public:
  using Job = std::function<TrackingResultDto(CancellableProcessHandler&,
                                              const std::function<void(const ProgressSnapshot&)>& onProgress)>;

  CancelableBackgroundWorker();
  // Starts the job; `done` completes once on the calling loop, snapshots are added to `channel` while it is open.
  void executeAsync(platform::async::Completer<TrackingResultDto> done,
                    platform::async::StreamController<ProgressSnapshot> channel, Job job);
  void cancel();
  bool isCancelled() const { return handler_->isCancelled(); }

 private:
  std::shared_ptr<TrackingProcessCancellationHandler> handler_;
};

}  // namespace veltra::aiml::detail
