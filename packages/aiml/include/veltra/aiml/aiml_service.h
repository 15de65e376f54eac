#pragma once
// Object detection and tracking offered to other modules: a tracking job over an interval of a local video file,
// run in a background worker, with progress, a one-shot result and cancel.

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "veltra/aiml/tracking_records.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::aiml {

// The job ended with an exception: its text, a newline and its stack trace's text (none is kept in this build).
class TrackingJobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The background worker ended without a result or an error (a programming error in the job).
class BackgroundWorkerFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  static constexpr const char* kPrefix = "The object detection worker ended without a result: ";
};

class TrackingSession {
 public:
  virtual ~TrackingSession() = default;
  // Broadcast, without replay; done when the result completes or on cancel.
  virtual platform::async::Stream<ProgressSnapshot> progress() const = 0;
  // Completes once, on the caller's loop.
  virtual platform::async::Future<TrackingResultDto> result() const = 0;
  virtual void cancel() = 0;
  virtual bool isCancelled() const = 0;
};

namespace detail {
struct JobEnvironment;
class CancelableBackgroundWorker;
}  // namespace detail

class LocalTrackingSession final : public TrackingSession {
 public:
  LocalTrackingSession(platform::async::StreamController<ProgressSnapshot> channel,
                       platform::async::Future<TrackingResultDto> result,
                       std::shared_ptr<detail::CancelableBackgroundWorker> worker);
  platform::async::Stream<ProgressSnapshot> progress() const override { return channel_.stream(); }
  platform::async::Future<TrackingResultDto> result() const override { return result_; }
  // Stops the job at once (a model run and a child program under way included); the result then fails with
  // the cancellation error.
  void cancel() override;
  bool isCancelled() const override { return cancelled_; }

 private:
  platform::async::StreamController<ProgressSnapshot> channel_;
  platform::async::Future<TrackingResultDto> result_;
  bool cancelled_ = false;
  std::shared_ptr<detail::CancelableBackgroundWorker> worker_;
};

class AIMLService {
 public:
  virtual ~AIMLService() = default;
  // Returns at once; the work runs in a background worker of its own.
  virtual std::shared_ptr<LocalTrackingSession> createTrackingSession(DurationInterval interval,
                                                                      std::string videoPath) = 0;
};

class AIMLServicePrivate;

class AIMLServicePublic final : public AIMLService {
 public:
  explicit AIMLServicePublic(std::shared_ptr<AIMLServicePrivate> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<LocalTrackingSession> createTrackingSession(DurationInterval interval, std::string videoPath) override;

 private:
  std::shared_ptr<AIMLServicePrivate> inner_;
};

// Registers the lazy singletons DiskSpaceProvider and AIMLService.
void registerPackage(platform::locator::Locator& locator);

}  // namespace veltra::aiml
