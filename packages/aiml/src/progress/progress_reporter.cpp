#include "progress/progress_reporter.h"

namespace veltra::aiml {

void ProgressStageImpl::setSubstages(int n) {
  total_ = n;
  completed_ = 0;
  emit_();
}

void ProgressStageImpl::advance() {
  if (total_ <= 0 || completed_ >= total_) return;
  ++completed_;
  emit_();
}

std::shared_ptr<ProgressStage> ProgressReporterImpl::registerStage(ProgressStageType type) {
  auto stage = std::make_shared<ProgressStageImpl>([this] { emit(); });
  for (auto& [t, s] : stages_) {
    if (t == type) {
      s = stage;
      return stage;
    }
  }
  stages_.emplace_back(type, stage);
  return stage;
}

ProgressSnapshot ProgressReporterImpl::getSnapshot() const {
  ProgressSnapshot snapshot;
  double sum = 0;
  for (const auto& [type, stage] : stages_) {
    double percent = stage->total() != 0 ? double(stage->completed()) / stage->total() * 100 : 0;
    snapshot.stages.emplace_back(type, percent);
    sum += percent;
  }
  snapshot.globalProgress = stages_.empty() ? 0 : sum / double(stages_.size());
  return snapshot;
}

int ProgressReporterImpl::onProgress(Listener listener) {
  int id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void ProgressReporterImpl::cancelListener(int id) { listeners_.erase(id); }

void ProgressReporterImpl::close() {
  closed_ = true;
  listeners_.clear();
}

void ProgressReporterImpl::emit() {
  if (closed_ || listeners_.empty()) return;
  ProgressSnapshot snapshot = getSnapshot();
  auto listeners = listeners_;
  for (auto& [id, l] : listeners) l(snapshot);
}

}  // namespace veltra::aiml
