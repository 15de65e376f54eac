#pragma once
// Turns a cut's pauses into playback behaviour: the pause set (overlapping and touching pauses merged), and a
// scheduler that on a 20 ms tick runs each pause's start action (freeze the video on its frame) and end action
// (let it play again) as the playback clock passes them.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "annotate_video_cut/models/pause.h"
#include "annotate_video_cut/playback_controller/skippable_stop_watch.h"
#include "veltra/match_analysis/models.h"
#include "veltra/platform/async/timer.h"

namespace veltra::match_analysis::annotate {

struct ScheduledTask {
  Microseconds start{0};
  Microseconds end{0};
  std::function<void()> startAction;
  std::function<void()> endAction;
  bool started = false;
  bool ended = false;
};

// Reads the clock only. Built for one clock position: pauses behind it never fire, and one the clock stands in has
// its start action run at construction. A cancelled scheduler is not restarted; a seek builds a new one.
class TaskScheduler : public std::enable_shared_from_this<TaskScheduler> {
 public:
  static constexpr Microseconds kTick = std::chrono::milliseconds(20);

  static std::shared_ptr<TaskScheduler> create(const SkippableStopWatch& clock, std::vector<ScheduledTask> tasks);
  ~TaskScheduler();

  // Ticks only when the clock is not yet running (the controller starts the scheduler just before the clock).
  void start();
  void pause();
  void cancel();
  bool isRunning() const { return clock_.isRunning(); }
  bool isTicking() const { return timer_.isActive(); }
  const std::vector<ScheduledTask>& tasks() const { return tasks_; }

 private:
  TaskScheduler(const SkippableStopWatch& clock, std::vector<ScheduledTask> tasks);
  void onTick();

  const SkippableStopWatch& clock_;
  std::vector<ScheduledTask> tasks_;
  platform::async::Timer timer_;
};

class AnnotationPausesHandler {
 public:
  explicit AnnotationPausesHandler(std::vector<Pause> pauses = {});

  void setPauses(std::vector<Pause> pauses);
  const std::vector<Pause>& pauses() const { return normalizedPauses_; }
  // Both ends count as inside.
  bool isPositionInsidePause(Microseconds position) const;
  std::shared_ptr<TaskScheduler> scheduledTasks(const std::function<ScheduledTask(const Pause&)>& factory,
                                                const SkippableStopWatch& clock) const;

 private:
  std::vector<Pause> normalizedPauses_;
};

// A pause annotation seen as a pause: its start and end in anchor time. It adds nothing, so it is kept and compared
// as a plain pause.
struct AnnotationPauseAdapter : Pause {
  explicit AnnotationPauseAdapter(const Annotation& annotation)
      : Pause{annotation.startDuration, annotation.endDuration} {}
};

// The playing length of a cut where no playback controller is at hand: the cut's length plus the pauses whose
// frame lies within the cut, overlapping pauses counted once.
struct VideoCutDurationEvaluator {
  Microseconds start{0};
  Microseconds end{0};
  std::vector<Annotation> annotations;
  Microseconds animationDuration() const;
};

// Sorted by start; overlapping and touching pauses become one.
std::vector<Pause> normalizedOverlappedPauses(std::vector<Pause> pauses);

}  // namespace veltra::match_analysis::annotate
