#pragma once
// What one row of the tag table decides, without its widgets: the values a new-tag row submits, the edit of a
// tag's times and inverse tag (sent only when the form holds times and differs from the stored tag), the
// allow-cuts switch, the inverse tags a picker offers, and the delete question.

#include <optional>
#include <string>

#include "veltra/match_analysis/ma_tag_hierarchy/ma_tags_bloc.h"

namespace veltra::match_analysis {

enum class VideoCutTagItemMode { create, list, edit, addingSubTag };

inline constexpr std::int64_t kMaxTagSeconds = 600;

// What a new-tag row enters.
struct VideoCutTagFormResult {
  std::optional<VideoCutTagDto> inverseTag;
  Duration postTime{0};
  Duration preTime{0};
  std::string tagName;
};

// A duration in a time field: its whole seconds.
std::string secondsFieldText(Duration d);

// A new-tag row's values when the name and both times are there (the name as typed), none otherwise.
std::optional<VideoCutTagFormResult> newTagResult(const std::string& name, const std::string& preTime,
                                                  const std::string& postTime,
                                                  const std::optional<VideoCutTagDto>& inverseTag);

// The fields of a row being edited, filled from the stored tag when editing starts.
struct VideoCutTagEditForm {
  std::string preTime;
  std::string postTime;
  std::optional<VideoCutTagDto> inverseTag;

  static VideoCutTagEditForm of(const VideoCutTagDto& tag);
  // Both times present: the values as a result with an empty name.
  std::optional<VideoCutTagFormResult> valid() const;
  bool dirty(const VideoCutTagDto& tag) const;
  // The edit to send when the form is valid and dirty; the inverse only when it changed (none when cleared).
  std::optional<EditVideoCutTag> editOf(const VideoCutTagDto& tag, Tsid videoCutTagHierarchyId) const;
};

// The allow-cuts switch: only the flag, turned over.
EditVideoCutTag allowCutsSwitch(const VideoCutTagDto& tag, Tsid videoCutTagHierarchyId);
// The switch can be used on a tag with sub-tags only.
bool allowCutsEditable(std::size_t childCount);

// In an edit, the picker offers the tags of other catalogue tags than the edited one's.
bool inverseSelectable(const VideoCutTagDto& edited, const VideoCutTagDto& candidate);
// Whether two tags stand for the same inverse (by id; none equals none).
bool sameInverse(const std::optional<VideoCutTagDto>& a, const std::shared_ptr<const VideoCutTagDto>& b);

// The question before a tag is deleted: a sub-tag names the parent its cuts go to.
std::string deleteTagQuestion(const std::optional<VideoCutTagDto>& parent, bool portuguese);

}  // namespace veltra::match_analysis
