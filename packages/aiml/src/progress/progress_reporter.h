#pragma once
// Progress of one job as named stages of substages; every change emits a snapshot. Lives on the job's thread.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "veltra/aiml/tracking_records.h"

namespace veltra::aiml {

class ProgressStage {
 public:
  virtual ~ProgressStage() = default;
  virtual void setSubstages(int n) = 0;
  virtual void advance() = 0;
};

class ProgressStageImpl final : public ProgressStage {
 public:
  explicit ProgressStageImpl(std::function<void()> emit) : emit_(std::move(emit)) {}
  void setSubstages(int n) override;
  void advance() override;
  int total() const { return total_; }
  int completed() const { return completed_; }

 private:
  int total_ = 0;
  int completed_ = 0;
  std::function<void()> emit_;
};

class ProgressReporter {
 public:
  using Listener = std::function<void(const ProgressSnapshot&)>;
  virtual ~ProgressReporter() = default;
  virtual std::shared_ptr<ProgressStage> registerStage(ProgressStageType type) = 0;
  virtual ProgressSnapshot getSnapshot() const = 0;
};

class ProgressReporterImpl final : public ProgressReporter {
 public:
  // A second registration of a type replaces the first, keeping its place.
  std::shared_ptr<ProgressStage> registerStage(ProgressStageType type) override;
  ProgressSnapshot getSnapshot() const override;
  // Listeners see the snapshots emitted after they subscribed; none after close().
  int onProgress(Listener listener);
  void cancelListener(int id);
  void close();
  bool isClosed() const { return closed_; }

 private:
  void emit();

  std::vector<std::pair<ProgressStageType, std::shared_ptr<ProgressStageImpl>>> stages_;
  std::map<int, Listener> listeners_;
  int nextListener_ = 1;
  bool closed_ = false;
};

}  // namespace veltra::aiml
