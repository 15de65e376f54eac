#include "annotate_video_cut/game/helpers/keyframed_properties.h"

#include <cmath>

#include "annotate_video_cut/game/effects/effects.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

namespace {
std::uint64_t versionCounter = 0;
// A new version is a new timeline for whoever built effects from the old one.
std::uint64_t nextVersion() {
  sc::TimeDriven::noteTimelineChange();
  return ++versionCounter;
}
}  // namespace

std::uint64_t AnnotationKeyframedProperty::versionsIssued() { return versionCounter; }

AnnotationKeyframedProperty::AnnotationKeyframedProperty(const AnnotationKeyframedProperty& other)
    : kind_(other.kind_), keyframes_(other.keyframes_), version_(nextVersion()), setter_(other.setter_) {}

AnnotationKeyframedProperty::AnnotationKeyframedProperty(AnnotationKeyframedProperty&& other) noexcept
    : kind_(other.kind_),
      keyframes_(std::move(other.keyframes_)),
      version_(nextVersion()),
      setter_(std::move(other.setter_)) {
  other.touch();
}

AnnotationKeyframedProperty& AnnotationKeyframedProperty::operator=(const AnnotationKeyframedProperty& other) {
  if (this == &other) return *this;
  kind_ = other.kind_;
  keyframes_ = other.keyframes_;
  setter_ = other.setter_;
  touch();
  return *this;
}

AnnotationKeyframedProperty& AnnotationKeyframedProperty::operator=(AnnotationKeyframedProperty&& other) noexcept {
  if (this == &other) return *this;
  kind_ = other.kind_;
  keyframes_ = std::move(other.keyframes_);
  setter_ = std::move(other.setter_);
  touch();
  other.touch();
  return *this;
}

AnnotationKeyframedProperty::AnnotationKeyframedProperty(Kind kind, Vec2 initial, Setter setter, double moment)
    : kind_(kind), keyframes_{{moment, initial}}, version_(nextVersion()), setter_(std::move(setter)) {}

AnnotationKeyframedProperty::AnnotationKeyframedProperty(Kind kind, Keyframes keyframes, Setter setter)
    : kind_(kind), keyframes_(std::move(keyframes)), version_(nextVersion()), setter_(std::move(setter)) {}

void AnnotationKeyframedProperty::touch() { version_ = nextVersion(); }

AnnotationKeyframedProperty AnnotationKeyframedProperty::fromKeyframes(Kind kind, Keyframes keyframes, Setter setter) {
  if (keyframes.empty()) throw std::invalid_argument("a keyframed property needs at least one keyframe");
  return AnnotationKeyframedProperty(kind, std::move(keyframes), std::move(setter));
}

std::vector<double> AnnotationKeyframedProperty::sortedMoments() const {
  std::vector<double> out;
  out.reserve(keyframes_.size());
  for (auto& [m, v] : keyframes_) out.push_back(m);
  return out;
}

std::optional<Vec2> AnnotationKeyframedProperty::getKeyframe(double moment) const {
  auto it = keyframes_.find(moment);
  if (it == keyframes_.end()) return std::nullopt;
  return it->second;
}

void AnnotationKeyframedProperty::addOrUpdateKeyframe(Vec2 value, double moment) {
  // The map keeps its earliest keyframe first, so the initial state follows by itself.
  keyframes_[moment] = value;
  touch();
}

void AnnotationKeyframedProperty::remapMoments(const std::function<double(double)>& f) {
  Keyframes out;
  for (auto& [m, v] : keyframes_) out[f(m)] = v;  // ascending old moments: the later value overwrites
  keyframes_ = std::move(out);
  touch();
}

void AnnotationKeyframedProperty::resetTo(double moment) {
  Vec2 v = initialValue();
  keyframes_ = {{moment, v}};
  touch();
}

std::vector<std::shared_ptr<sc::Effect>> AnnotationKeyframedProperty::buildEffects() const {
  if (keyframes_.size() < 2) return {};
  auto effect = std::make_shared<KeyframesEffect>(
      kind_ == Kind::position ? KeyframesEffect::Property::position : KeyframesEffect::Property::size,
      std::vector<std::pair<double, Vec2>>(keyframes_.begin(), keyframes_.end()), KeyframesEffect::Origin::firstKeyframe);
  effect->setRemoveOnFinish(false);
  return {effect};
}

double toSeconds(std::chrono::microseconds d) {
  // Whole milliseconds, truncated.
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) / 1000.0;
}

std::chrono::microseconds toDuration(double seconds) {
  if (!std::isfinite(seconds)) return std::chrono::microseconds(0);
  return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

double roundToMillisecond(double seconds) { return toSeconds(toDuration(seconds)); }

}  // namespace veltra::match_analysis::game
