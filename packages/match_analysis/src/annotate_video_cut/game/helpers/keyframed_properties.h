#pragma once
// Values keyed by moments of cut time (seconds). The earliest keyframe is the initial state; the scene's effects
// move the value from one keyframe to the next while the cut plays.

#include <array>
#include <functional>
#include <stdexcept>
#include <map>
#include <memory>
#include <vector>

#include "annotate_video_cut/game/helpers/json_converters.h"
#include "veltra/platform/scene/effects.h"

namespace veltra::match_analysis::game {

class AnnotationKeyframedProperty {
 public:
  enum class Kind { position, size };
  using Setter = std::function<void(Vec2)>;

  AnnotationKeyframedProperty(Kind kind, Vec2 initial, Setter setter, double moment);
  // A copy, or a property moved elsewhere, is a property of its own with a version of its own.
  AnnotationKeyframedProperty(const AnnotationKeyframedProperty& other);
  AnnotationKeyframedProperty(AnnotationKeyframedProperty&& other) noexcept;
  AnnotationKeyframedProperty& operator=(const AnnotationKeyframedProperty& other);
  AnnotationKeyframedProperty& operator=(AnnotationKeyframedProperty&& other) noexcept;
  // From a decoded map, which must not be empty.
  static AnnotationKeyframedProperty fromKeyframes(Kind kind, Keyframes keyframes, Setter setter);

  const Keyframes& keyframes() const { return keyframes_; }
  std::vector<double> sortedMoments() const;
  std::optional<Vec2> getKeyframe(double moment) const;
  Vec2 initialValue() const { return keyframes_.begin()->second; }
  double initialMoment() const { return keyframes_.begin()->first; }

  // Replaces the value stored at the same moment; a moment not after the initial one becomes the initial state.
  void addOrUpdateKeyframe(Vec2 value, double moment);
  // Every keyframe moves to f(moment); when two land on one moment the later one's value wins.
  void remapMoments(const std::function<double(double)>& f);
  // One keyframe at `moment` holding the initial value.
  void resetTo(double moment);
  void restoreInitialState() const { setter_(initialValue()); }
  void setSetter(Setter setter) { setter_ = std::move(setter); }

  // Changes with every change of the keyframes (and differs between properties), so built effects can be kept
  // while it stays the same.
  std::uint64_t version() const { return version_; }
  // Every version handed out so far, to any property: while it stays the same, no property changed.
  static std::uint64_t versionsIssued();

  // A gap until the first moment, then one move (or resize) per later keyframe, kept after it finishes; none
  // with fewer than two keyframes. Its owner restores the initial state whenever it rewinds them.
  std::vector<std::shared_ptr<platform::scene::Effect>> buildEffects() const;

 private:
  AnnotationKeyframedProperty(Kind kind, Keyframes keyframes, Setter setter);
  void touch();
  Kind kind_;
  Keyframes keyframes_;  // ordered by moment; never empty
  std::uint64_t version_ = 0;
  Setter setter_;
};

// The keyframed properties of an annotation: most have a few, held without allocating (they are walked on every
// seek); a polygon with many linked vertices has one per vertex track, and those go to the heap.
class KeyframedList {
 public:
  static constexpr std::size_t kCapacity = 8;
  KeyframedList() = default;
  KeyframedList(std::initializer_list<AnnotationKeyframedProperty*> items) {
    for (auto* p : items) push_back(p);
  }
  void push_back(AnnotationKeyframedProperty* p) {
    if (spill_.empty() && count_ < items_.size()) {
      items_[count_++] = p;
      return;
    }
    if (spill_.empty()) spill_.assign(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(count_));
    spill_.push_back(p);
    ++count_;
  }
  AnnotationKeyframedProperty** begin() { return data(); }
  AnnotationKeyframedProperty** end() { return data() + count_; }
  AnnotationKeyframedProperty* const* begin() const { return data(); }
  AnnotationKeyframedProperty* const* end() const { return data() + count_; }
  AnnotationKeyframedProperty* operator[](std::size_t i) const { return data()[i]; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  AnnotationKeyframedProperty** data() { return spill_.empty() ? items_.data() : spill_.data(); }
  AnnotationKeyframedProperty* const* data() const { return spill_.empty() ? items_.data() : spill_.data(); }
  std::array<AnnotationKeyframedProperty*, kCapacity> items_{};
  std::vector<AnnotationKeyframedProperty*> spill_;
  std::size_t count_ = 0;
};

// Seconds with millisecond precision, as durations are stored.
double toSeconds(std::chrono::microseconds d);
std::chrono::microseconds toDuration(double seconds);
double roundToMillisecond(double seconds);

}  // namespace veltra::match_analysis::game
