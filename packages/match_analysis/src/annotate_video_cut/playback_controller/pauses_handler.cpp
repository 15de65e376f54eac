#include "annotate_video_cut/playback_controller/pauses_handler.h"

#include <algorithm>

#include "annotate_video_cut/models/cut_timeline.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/persistence/models/match_analysis/annotations_list.h"

namespace veltra::match_analysis::annotate {

std::vector<Pause> normalizedOverlappedPauses(std::vector<Pause> pauses) {
  std::stable_sort(pauses.begin(), pauses.end(), [](const Pause& a, const Pause& b) { return a.start < b.start; });
  std::vector<Pause> result;
  result.reserve(pauses.size());
  for (const auto& p : pauses) {
    if (result.empty() || result.back().end < p.start) {
      result.push_back(p);
    } else {
      result.back().end = std::max(result.back().end, p.end);
    }
  }
  return result;
}

AnnotationPausesHandler::AnnotationPausesHandler(std::vector<Pause> pauses)
    : normalizedPauses_(normalizedOverlappedPauses(std::move(pauses))) {}

void AnnotationPausesHandler::setPauses(std::vector<Pause> pauses) {
  normalizedPauses_ = normalizedOverlappedPauses(std::move(pauses));
}

bool AnnotationPausesHandler::isPositionInsidePause(Microseconds position) const {
  return std::any_of(normalizedPauses_.begin(), normalizedPauses_.end(),
                     [position](const Pause& p) { return p.start <= position && position <= p.end; });
}

std::shared_ptr<TaskScheduler> AnnotationPausesHandler::scheduledTasks(
    const std::function<ScheduledTask(const Pause&)>& factory, const SkippableStopWatch& clock) const {
  std::vector<ScheduledTask> tasks;
  tasks.reserve(normalizedPauses_.size());
  for (const auto& p : normalizedPauses_) tasks.push_back(factory(p));
  return TaskScheduler::create(clock, std::move(tasks));
}

TaskScheduler::TaskScheduler(const SkippableStopWatch& clock, std::vector<ScheduledTask> tasks)
    : clock_(clock), tasks_(std::move(tasks)) {
  std::stable_sort(tasks_.begin(), tasks_.end(),
                   [](const ScheduledTask& a, const ScheduledTask& b) { return a.start < b.start; });
}

std::shared_ptr<TaskScheduler> TaskScheduler::create(const SkippableStopWatch& clock,
                                                     std::vector<ScheduledTask> tasks) {
  std::shared_ptr<TaskScheduler> scheduler(new TaskScheduler(clock, std::move(tasks)));
  auto position = clock.elapsed();
  for (auto& task : scheduler->tasks_) {
    if (task.end < position) {
      task.started = task.ended = true;
    } else if (position >= task.start) {
      task.started = true;
      if (task.startAction) task.startAction();
    }
  }
  return scheduler;
}

TaskScheduler::~TaskScheduler() { timer_.cancel(); }

void TaskScheduler::start() {
  if (clock_.isRunning()) return;
  timer_.cancel();
  std::weak_ptr<TaskScheduler> weak = weak_from_this();
  timer_ = platform::async::Timer::periodic(kTick, [weak](platform::async::Timer& timer) {
    auto self = weak.lock();
    if (!self) {
      timer.cancel();
      return;
    }
    self->onTick();
  });
}

void TaskScheduler::pause() {
  if (!clock_.isRunning()) return;
  timer_.cancel();
  timer_ = {};
}

void TaskScheduler::cancel() {
  pause();
  for (auto& task : tasks_) task.started = task.ended = false;
}

void TaskScheduler::onTick() {
  auto position = clock_.elapsed();
  for (auto& task : tasks_) {
    if (!task.started && position >= task.start) {
      task.started = true;
      if (task.startAction) task.startAction();
    }
    if (!task.ended && position >= task.end) {
      task.ended = true;
      if (task.endAction) task.endAction();
    }
  }
}

Microseconds VideoCutDurationEvaluator::animationDuration() const {
  std::vector<Pause> pauses;
  for (const auto& a : persistence::pauseAnnotations(annotations)) pauses.push_back(AnnotationPauseAdapter(a));
  auto timeline = CutTimeline::ofCut(start, end, pauses);
  return durationBySecondsWithMillisecondsPrecision(timeline.outPoint() - timeline.inPoint() +
                                                    timeline.cutFrozenLengthInSeconds());
}

}  // namespace veltra::match_analysis::annotate
