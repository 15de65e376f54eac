#pragma once
// Which annotations follow which tracked object: track id text to annotation ids, both in insertion order. Every
// change gives a new registry; no track is left with an empty set.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::match_analysis::annotate {

class TrackLinkedAnnotationsRegistry {
 public:
  using Ids = std::vector<platform::tsid::Tsid>;
  using Entries = std::vector<std::pair<std::string, Ids>>;

  TrackLinkedAnnotationsRegistry() = default;

  const Entries& entries() const { return entries_; }
  bool isEmpty() const { return entries_.empty(); }

  TrackLinkedAnnotationsRegistry link(platform::tsid::Tsid annotationId, const std::string& trackId) const {
    auto copy = *this;
    auto it = copy.find(trackId);
    if (it == copy.entries_.end()) it = copy.entries_.insert(copy.entries_.end(), {trackId, {}});
    if (std::find(it->second.begin(), it->second.end(), annotationId) == it->second.end()) {
      it->second.push_back(annotationId);
    }
    return copy;
  }

  TrackLinkedAnnotationsRegistry removeAnnotationFromTrack(platform::tsid::Tsid annotationId,
                                                           const std::string& trackId) const {
    auto copy = *this;
    auto it = copy.find(trackId);
    if (it == copy.entries_.end()) return copy;
    std::erase(it->second, annotationId);
    if (it->second.empty()) copy.entries_.erase(it);
    return copy;
  }

  TrackLinkedAnnotationsRegistry removeAnnotation(platform::tsid::Tsid annotationId) const {
    TrackLinkedAnnotationsRegistry result;
    for (const auto& [track, ids] : entries_) {
      Ids kept;
      for (auto id : ids) {
        if (id != annotationId) kept.push_back(id);
      }
      if (!kept.empty()) result.entries_.emplace_back(track, std::move(kept));
    }
    return result;
  }

  friend bool operator==(const TrackLinkedAnnotationsRegistry&, const TrackLinkedAnnotationsRegistry&) = default;

 private:
  Entries::iterator find(const std::string& trackId) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == trackId; });
  }

  Entries entries_;
};

}  // namespace veltra::match_analysis::annotate
