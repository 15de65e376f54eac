#include "background_worker/cancelable_background_worker.h"

#include "veltra/platform/logging/logging.h"

namespace veltra::aiml::detail {

using platform::async::Completer;
using platform::async::Loop;
using platform::async::StreamController;

CancelableBackgroundWorker::CancelableBackgroundWorker()
    : handler_(std::make_shared<TrackingProcessCancellationHandler>()) {}

void CancelableBackgroundWorker::cancel() {
  platform::logging::Logger("VideoProcessingWorker").info("Worker cancelled");
  handler_->cancel();
}

void CancelableBackgroundWorker::executeAsync(Completer<TrackingResultDto> done, StreamController<ProgressSnapshot> channel,
                                              Job job) {
  auto loop = Loop::current().ref();
  auto weakChannel = channel.weak();
  // The worker's thread is kept by its own job and ends with it, so that nobody waits for a job to finish.
  auto thread = std::make_shared<platform::async::Worker>("aiml-tracking");
  auto handler = handler_;
  thread->post([thread, handler, loop, weakChannel, done = std::move(done), job = std::move(job)]() mutable {
    auto onProgress = [loop, weakChannel](const ProgressSnapshot& snapshot) {
      loop.post([weakChannel, snapshot] {
        auto c = StreamController<ProgressSnapshot>::lock(weakChannel);
        if (c && !c->isClosed()) c->add(snapshot);
      });
    };
    // The completer moves into the completion, so that it is only ever touched on the caller's loop.
    std::function<void()> finish;
    try {
      TrackingResultDto result = job(*handler, onProgress);
      finish = [done = std::move(done), result = std::move(result)]() mutable {
        if (!done.isCompleted()) done.complete(std::move(result));
      };
    } catch (const std::logic_error& e) {
      // A programming error is no outcome of the job: the worker ends without one.
      std::string notice = e.what();
      finish = [done = std::move(done), notice]() mutable {
        if (!done.isCompleted()) done.completeException(BackgroundWorkerFailure(BackgroundWorkerFailure::kPrefix + notice));
      };
    } catch (const std::exception& e) {
      std::string text = std::string(e.what()) + "\n";
      finish = [done = std::move(done), text]() mutable {
        if (!done.isCompleted()) done.completeException(TrackingJobError(text));
      };
    } catch (...) {
      finish = [done = std::move(done)]() mutable {
        if (!done.isCompleted()) done.completeException(BackgroundWorkerFailure(std::string(BackgroundWorkerFailure::kPrefix) + "null"));
      };
    }
    loop.post(std::move(finish));
    // The last owner of the worker may be this job: the thread then ends by itself once the job returns.
    thread.reset();
  });
}

}  // namespace veltra::aiml::detail
