#include "veltra/match_analysis/project_management/tags_toolbar_model.h"

#include <functional>

namespace veltra::match_analysis {

namespace {

TagNode findIn(const TagNode& node, Tsid tagId) {
  if (node->data.id == tagId) return node;
  for (const auto& child : node->children) {
    if (auto found = findIn(child, tagId)) return found;
  }
  return nullptr;
}

bool sameList(const std::optional<MATagsHierarchyDto>& a, const std::optional<MATagsHierarchyDto>& b) {
  if (!a || !b) return !a && !b;
  if (a->id != b->id || a->videoCutTagHierarchies.size() != b->videoCutTagHierarchies.size()) return false;
  for (std::size_t i = 0; i < a->videoCutTagHierarchies.size(); ++i) {
    const auto& x = a->videoCutTagHierarchies[i];
    const auto& y = b->videoCutTagHierarchies[i];
    if (x.id != y.id || !(x.videoCutTags == y.videoCutTags) || !(x.tagHierarchy == y.tagHierarchy)) return false;
  }
  return true;
}

}  // namespace

CutDashboardTagsToolbarModel::CutDashboardTagsToolbarModel(Dependencies dependencies) : deps_(std::move(dependencies)) {
  recordingTagId_ = deps_.manager->recordingVideoCutTagId();
  std::weak_ptr<bool> alive = alive_;
  listener_ = deps_.manager->addListener([this, alive] {
    if (alive.lock()) handleRecordingUpdates();
  });
}

CutDashboardTagsToolbarModel::~CutDashboardTagsToolbarModel() { deps_.manager->removeListener(listener_); }

void CutDashboardTagsToolbarModel::setHierarchy(const std::optional<MATagsHierarchyDto>& hierarchy) {
  if (hierarchySet_ && sameList(hierarchy_, hierarchy)) return;
  hierarchySet_ = true;
  hierarchy_ = hierarchy;
  roots_.clear();
  if (hierarchy) {
    for (const auto& h : hierarchy->videoCutTagHierarchies) {
      try {
        roots_.push_back(h.tree().root());
      } catch (const std::exception&) {
        // A tree still missing some of its tags (a sync under way) shows once it is whole.
      }
    }
  }
  currentNode_ = nullptr;
  navigatingForward_ = false;
  ++rowGeneration_;
  changed();
}

std::vector<TagNode> CutDashboardTagsToolbarModel::currentRowNodes() const {
  return currentNode_ ? currentNode_->children : roots_;
}

bool CutDashboardTagsToolbarModel::hasRecordSegment(const TagNode& node) {
  if (node->hasChildren()) return node->data.allowCuts;
  return !node->data.hasPredefinedCutTime();
}

bool CutDashboardTagsToolbarModel::isRecordingTag(const TagNode& node) const {
  return recordingTagId_ && node->data.id == *recordingTagId_;
}

TagRecordingEmphasis CutDashboardTagsToolbarModel::recordingEmphasisOf(const TagNode& node) const {
  if (!recordingTagId_) return TagRecordingEmphasis::none;
  return findIn(node, *recordingTagId_) ? TagRecordingEmphasis::recorded : TagRecordingEmphasis::dimmed;
}

void CutDashboardTagsToolbarModel::navigateToNode(const TagNode& node) {
  currentNode_ = node;
  navigatingForward_ = true;
  ++rowGeneration_;
  changed();
}

void CutDashboardTagsToolbarModel::deselectCurrentNode() {
  if (!currentNode_) return;
  currentNode_ = nullptr;
  navigatingForward_ = false;
  ++rowGeneration_;
  changed();
}

bool CutDashboardTagsToolbarModel::onDigit(int digit) {
  if (digit < 0 || digit > 9) return false;
  if (digit == 0) {
    bool open = currentNode_ != nullptr;
    deselectCurrentNode();
    return open;
  }
  auto row = currentRowNodes();
  auto position = static_cast<std::size_t>(digit - 1);
  if (position >= row.size()) return false;
  TagNode node = row[position];
  if (node->hasChildren()) {
    navigateToNode(node);
  } else if (node->data.hasPredefinedCutTime()) {
    fireTag(node, TagTriggerSource::shortcut);
  } else {
    // A digit starts a recording but never stops one: the manager drops a start while one runs.
    startRecording(node);
  }
  return true;
}

void CutDashboardTagsToolbarModel::pressMain(const TagNode& node) {
  bool recording = deps_.manager->isRecording();
  if (!node->hasChildren() && !node->data.hasPredefinedCutTime()) {
    if (!isRecordingTag(node)) startRecording(node);
    return;
  }
  if (recording) return;
  if (node->hasChildren()) {
    navigateToNode(node);
  } else {
    fireTag(node, TagTriggerSource::tap);
  }
}

void CutDashboardTagsToolbarModel::pressRecordSegment(const TagNode& node) {
  if (node->data.hasPredefinedCutTime()) {
    createTaggedVideoCut(node);
  } else if (isRecordingTag(node)) {
    stopRecording();
  } else {
    startRecording(node);
  }
}

std::optional<int> CutDashboardTagsToolbarModel::shortcutOfNode(const TagNode& node) const {
  auto row = currentRowNodes();
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == node) return shortcutNumberOf(i);
  }
  return std::nullopt;
}

void CutDashboardTagsToolbarModel::fireTag(const TagNode& node, TagTriggerSource source) {
  if (deps_.manager->isRecording()) return;
  std::optional<Duration> position;
  if (deps_.controller) position = deps_.controller->value().position;
  pending_[node->data.id] = Pending{position, shortcutOfNode(node), source};
  sendTrigger(node->data.id, source, TagTriggerPhase::press);
  createTaggedVideoCut(node);
  deselectCurrentNode();
}

void CutDashboardTagsToolbarModel::createTaggedVideoCut(const TagNode& node) {
  auto playable = deps_.playable ? deps_.playable() : nullptr;
  auto command = std::make_shared<CreateVideoCutWithPredefinedTime>(
      deps_.controller, node->data.preTime, node->data.postTime, deps_.target, node->data.id,
      deps_.manager->selectedTeamId(), deps_.manager->selectedPlayerId(), deps_.manager,
      playable ? std::optional<Tsid>(playable->videoFileId()) : std::nullopt);
  std::weak_ptr<bool> alive = alive_;
  deps_.manager->executeCommand(command).onComplete([this, alive](const Future<void>& done) {
    if (done.hasError()) platform::async::Zone::current()->reportError(done.errorPtr());
    if (alive.lock()) deselectCurrentNode();
  });
}

void CutDashboardTagsToolbarModel::startRecording(const TagNode& node) {
  auto command = std::make_shared<StartVideoCutRecording>(node->data.id, deps_.playable ? deps_.playable() : nullptr,
                                                          deps_.controller, deps_.manager->selectedTeamId(),
                                                          deps_.manager->selectedPlayerId());
  deps_.manager->executeCommand(command).onComplete([](const Future<void>& done) {
    if (done.hasError()) platform::async::Zone::current()->reportError(done.errorPtr());
  });
}

void CutDashboardTagsToolbarModel::stopRecording() {
  auto recording = deps_.manager->recording();
  if (!recording) return;
  auto command = std::make_shared<StopVideoCutRecording>(recording, deps_.target, deps_.controller, deps_.manager);
  deps_.manager->executeCommand(command).onComplete([](const Future<void>& done) {
    if (done.hasError()) platform::async::Zone::current()->reportError(done.errorPtr());
  });
}

void CutDashboardTagsToolbarModel::sendTrigger(Tsid tagId, TagTriggerSource source, TagTriggerPhase phase) {
  if (onTrigger) onTrigger(TagTrigger{tagId, source, rowGeneration_, phase});
}

void CutDashboardTagsToolbarModel::handleRecordingUpdates() {
  auto now = deps_.manager->recordingVideoCutTagId();
  auto before = recordingTagId_;
  recordingTagId_ = now;
  changed();
  if (!before && now) pending_[*now] = Pending{std::nullopt, std::nullopt, TagTriggerSource::recording};
  if (before && !now) deselectCurrentNode();
}

TagNode CutDashboardTagsToolbarModel::nodeOf(Tsid tagId) const {
  for (const auto& root : roots_) {
    if (auto found = findIn(root, tagId)) return found;
  }
  return nullptr;
}

TagNode CutDashboardTagsToolbarModel::rootOf(Tsid tagId) const {
  for (const auto& root : roots_) {
    if (findIn(root, tagId)) return root;
  }
  return nullptr;
}

std::optional<TagFiredNotice> CutDashboardTagsToolbarModel::onCutCreated(const VideoCutDto& cut) {
  if (!cut.videoCutTagId) return std::nullopt;
  auto it = pending_.find(*cut.videoCutTagId);
  if (it == pending_.end()) return std::nullopt;
  Pending entry = it->second;
  pending_.erase(it);
  auto node = nodeOf(*cut.videoCutTagId);
  auto root = rootOf(*cut.videoCutTagId);
  if (!node || !root) return std::nullopt;
  TagFiredNotice notice{node->data.tag.displayName, node->data.color, entry.source, entry.shortcutNumber,
                        entry.position.value_or(cut.end)};
  sendTrigger(root->data.id, entry.source, TagTriggerPhase::confirm);
  return notice;
}

void CutDashboardTagsToolbarModel::changed() {
  if (onChanged) onChanged();
}

}  // namespace veltra::match_analysis
