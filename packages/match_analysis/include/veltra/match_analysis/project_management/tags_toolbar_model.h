#pragma once
// The tags toolbar's logic, kept out of its widgets: the row of tags shown (the roots or an open tag's children),
// digit keys and presses turned into recording commands, and the notice of each cut a tag produced.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/project_management/video_cut_recording.h"
#include "veltra/match_analysis/project_management/workspace_model.h"

namespace veltra::match_analysis {

enum class TagTriggerSource { tap, shortcut, recording };
enum class TagTriggerPhase { press, confirm };
enum class TagRecordingEmphasis { none, recorded, dimmed };

using TagNode = persistence::TreeNodePtr<VideoCutTagDto>;

struct TagTrigger {
  Tsid videoCutTagId;
  TagTriggerSource source{};
  std::int64_t rowGeneration = 0;
  TagTriggerPhase phase{};
  friend bool operator==(const TagTrigger&, const TagTrigger&) = default;
};

// What the player shows for a cut a tag produced.
struct TagFiredNotice {
  std::string tagName;
  persistence::Color color;
  TagTriggerSource source{};
  std::optional<int> shortcutNumber;
  Duration position{0};
};

class CutDashboardTagsToolbarModel {
 public:
  struct Dependencies {
    std::shared_ptr<RecordingPlayer> controller;
    std::shared_ptr<VideoCutRecordingManager> manager;
    std::function<PlayablePtr()> playable;
    RecordingTarget target;
  };
  explicit CutDashboardTagsToolbarModel(Dependencies dependencies);
  ~CutDashboardTagsToolbarModel();
  CutDashboardTagsToolbarModel(const CutDashboardTagsToolbarModel&) = delete;
  CutDashboardTagsToolbarModel& operator=(const CutDashboardTagsToolbarModel&) = delete;

  // A list that differs from the one shown returns to the roots.
  void setHierarchy(const std::optional<MATagsHierarchyDto>& hierarchy);

  const std::vector<TagNode>& roots() const { return roots_; }
  const TagNode& currentNode() const { return currentNode_; }
  std::vector<TagNode> currentRowNodes() const;
  std::int64_t rowGeneration() const { return rowGeneration_; }
  bool navigatingForward() const { return navigatingForward_; }
  // 1..9 for the first nine buttons of the row shown.
  static std::optional<int> shortcutNumberOf(std::size_t index) {
    return index < 9 ? std::optional<int>(static_cast<int>(index) + 1) : std::nullopt;
  }
  static bool hasRecordSegment(const TagNode& node);
  TagRecordingEmphasis recordingEmphasisOf(const TagNode& node) const;
  bool isRecordingTag(const TagNode& node) const;

  // A main-row digit pressed while the toolbar has the focus; true when it did something.
  bool onDigit(int digit);
  void pressMain(const TagNode& node);
  void pressRecordSegment(const TagNode& node);
  void navigateToNode(const TagNode& node);
  void deselectCurrentNode();

  // The workspace's created-cut notice changed: the notice of a cut a tag of this toolbar fired, or none.
  std::optional<TagFiredNotice> onCutCreated(const VideoCutDto& cut);

  // Told of every press and confirmation, and of every change of what the toolbar shows.
  std::function<void(const TagTrigger&)> onTrigger;
  std::function<void()> onChanged;

 private:
  struct Pending {
    std::optional<Duration> position;
    std::optional<int> shortcutNumber;
    TagTriggerSource source{};
  };
  void fireTag(const TagNode& node, TagTriggerSource source);
  void createTaggedVideoCut(const TagNode& node);
  void startRecording(const TagNode& node);
  void stopRecording();
  void sendTrigger(Tsid tagId, TagTriggerSource source, TagTriggerPhase phase);
  void handleRecordingUpdates();
  void changed();
  std::optional<int> shortcutOfNode(const TagNode& node) const;
  TagNode nodeOf(Tsid tagId) const;
  TagNode rootOf(Tsid tagId) const;

  Dependencies deps_;
  bool hierarchySet_ = false;
  std::optional<MATagsHierarchyDto> hierarchy_;
  std::vector<TagNode> roots_;
  TagNode currentNode_;
  bool navigatingForward_ = false;
  std::int64_t rowGeneration_ = 0;
  std::map<Tsid, Pending> pending_;
  std::optional<Tsid> recordingTagId_;
  std::uint64_t listener_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
