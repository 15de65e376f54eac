#pragma once
// The job's cancellation: one flag, raised once from any thread and read by the job between its steps. A raise
// also runs the hooks that stop work under way (a model run, a child program), since its outcome is thrown away.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

namespace veltra::aiml {

class TrackingProcessCancelledExecption : public std::runtime_error {
 public:
  TrackingProcessCancelledExecption() : std::runtime_error("Tracking process was cancelled") {}
};

class CancellableProcessHandler {
 public:
  virtual ~CancellableProcessHandler() = default;
  virtual bool isCancelled() const = 0;
  // Throws TrackingProcessCancelledExecption once the flag is raised.
  virtual void checkCancelled() const = 0;
  virtual void cancel() = 0;
  // A hook runs once, on the thread that cancels and under the handler's lock (or at once when already
  // cancelled); it must be quick and must not call the handler. Returns its id.
  virtual int addCancelHook(std::function<void()> hook) = 0;
  virtual void removeCancelHook(int id) = 0;
};

class TrackingProcessCancellationHandler final : public CancellableProcessHandler {
 public:
  bool isCancelled() const override { return cancelled_.load(std::memory_order_acquire); }
  void checkCancelled() const override;
  void cancel() override;
  int addCancelHook(std::function<void()> hook) override;
  void removeCancelHook(int id) override;

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::map<int, std::function<void()>> hooks_;
  int nextHook_ = 1;
};

// Keeps a hook for as long as a step runs.
class CancelHookScope {
 public:
  CancelHookScope(CancellableProcessHandler& handler, std::function<void()> hook)
      : handler_(handler), id_(handler.addCancelHook(std::move(hook))) {}
  ~CancelHookScope() { handler_.removeCancelHook(id_); }
  CancelHookScope(const CancelHookScope&) = delete;
  CancelHookScope& operator=(const CancelHookScope&) = delete;

 private:
  CancellableProcessHandler& handler_;
  int id_;
};

}  // namespace veltra::aiml
