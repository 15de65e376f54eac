#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "veltra/match_analysis/models.h"

#include "annotate_video_cut/playback_controller/pauses_handler.h"

namespace veltra::match_analysis {

namespace {
constexpr std::pair<MatchAnalysisArtifactType, const char*> kTypes[] = {
    {MatchAnalysisArtifactType::project, kProjectType},
    {MatchAnalysisArtifactType::templateTagHierarchy, kTagHierarchyType},
    {MatchAnalysisArtifactType::presentationSave, kPresentationSaveType},
    {MatchAnalysisArtifactType::templateField, kTemplateFieldType},
};
}  // namespace

const char* artifactTypeText(MatchAnalysisArtifactType type) {
  for (const auto& [t, text] : kTypes) {
    if (t == type) return text;
  }
  return "";
}

std::optional<MatchAnalysisArtifactType> artifactTypeByName(const std::string& text) {
  for (const auto& [t, name] : kTypes) {
    if (text == name) return t;
  }
  return std::nullopt;
}

std::string toString(MatchAnalysisArtifactType type) {
  switch (type) {
    case MatchAnalysisArtifactType::project: return "MatchAnalysisArtifactType.project";
    case MatchAnalysisArtifactType::templateTagHierarchy: return "MatchAnalysisArtifactType.templateTagHierarchy";
    case MatchAnalysisArtifactType::presentationSave: return "MatchAnalysisArtifactType.presentationSave";
    case MatchAnalysisArtifactType::templateField: return "MatchAnalysisArtifactType.templateField";
  }
  return "";
}

VideoCutDto VideoCutDto::fromVideoCut(std::optional<ArtifactReferenceDto> player, std::optional<ArtifactReferenceDto> team,
                                      VideoFileDto file, const persistence::VideoCut& row) {
  VideoCutDto dto;
  dto.id = row.id;
  dto.name = row.name;
  dto.start = row.startDuration;
  dto.end = row.endDuration;
  dto.creationDate = row.creationDate;
  dto.videoFile = std::move(file);
  dto.videoCutTagId = row.videoCutTagId;
  dto.favorite = row.favorite;
  dto.description = row.description;
  dto.teamTagReference = std::move(team);
  dto.playerTagReference = std::move(player);
  if (row.metadata && row.metadata->chromaKeyConfig) dto.chromaKeyConfig = ChromaKeyConfig::fromData(*row.metadata->chromaKeyConfig);
  return dto;
}

VideoCutDto VideoCutDto::copyWith(std::optional<std::string> description, std::optional<Duration> end,
                                  std::optional<bool> favorite, std::optional<Duration> start) const {
  VideoCutDto copy = *this;
  if (description) copy.description = *description;
  if (end) copy.end = *end;
  if (favorite) copy.favorite = *favorite;
  if (start) copy.start = *start;
  return copy;
}

std::vector<Annotation> backToFront(const std::vector<Annotation>& annotations, const std::vector<AnnotationGroup>& groups) {
  struct Row {
    std::int64_t order;
    Tsid id;
    std::vector<Annotation> members;
  };
  auto frontToBack = [](std::int64_t ao, Tsid aid, std::int64_t bo, Tsid bid) {
    if (ao != bo) return ao < bo;
    return aid > bid;
  };
  std::map<Tsid, std::size_t> rowOfGroup;
  std::vector<Row> rows;
  for (const auto& g : groups) {
    rowOfGroup[g.id] = rows.size();
    rows.push_back({g.timelineOrder, g.id, {}});
  }
  for (const auto& a : annotations) {
    if (a.annotationGroupId) {
      if (auto it = rowOfGroup.find(*a.annotationGroupId); it != rowOfGroup.end()) {
        rows[it->second].members.push_back(a);
        continue;
      }
    }
    rows.push_back({a.timelineOrder, a.id, {a}});
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Row& a, const Row& b) { return frontToBack(a.order, a.id, b.order, b.id); });
  std::vector<Annotation> out;
  for (auto& row : rows) {
    std::stable_sort(row.members.begin(), row.members.end(), [&](const Annotation& a, const Annotation& b) {
      return frontToBack(a.timelineOrder, a.id, b.timelineOrder, b.id);
    });
    for (auto& m : row.members) out.push_back(std::move(m));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

Duration animationDuration(Duration start, Duration end, const std::vector<Annotation>& annotations) {
  // Pause times are anchor times: only pauses whose held picture lies within the cut count, overlaps once.
  return annotate::VideoCutDurationEvaluator{start, end, annotations}.animationDuration();
}

nlohmann::ordered_json ChromaKeyConfig::toJson() const { return toData().toJson(); }

ChromaKeyConfig ChromaKeyConfig::fromJson(const nlohmann::ordered_json& json) {
  return fromData(persistence::ChromaKeyConfigData::fromJson(json));
}

persistence::MarkingSidesNames convertForTeamsPlacement(const persistence::MarkingSidesNames& names,
                                                        persistence::TeamsPlacement placement) {
  if (placement == persistence::TeamsPlacement::homeAway) return names;
  persistence::MarkingSidesNames swapped = names;
  std::swap(swapped.sideA, swapped.sideB);
  return swapped;
}

double presentationVideoCutsListHeight(std::size_t cuts, std::optional<double> screenHeight) {
  const double limit = screenHeight ? *screenHeight * 0.9 : 432.0;
  if (cuts == 0) return 100;
  const double natural = 73.0 * static_cast<double>(cuts);
  if (natural > limit) return limit;
  return std::max(natural, 100.0);
}

persistence::Color getNewVideoCutTagColorByParentColorAndChildrensLength(std::size_t childrenNow, persistence::Color parent) {
  const double opacity = std::min(1.0, std::max(0.0, 0.15 * static_cast<double>(childrenNow + 1)));
  const double a = std::round(opacity * 255.0) / 255.0;
  persistence::Color out;
  out.a = a + (1 - a) * parent.a;
  auto blend = [&](double channel) { return out.a == 0 ? 0.0 : (a * 1.0 + (1 - a) * parent.a * channel) / out.a; };
  out.r = blend(parent.r);
  out.g = blend(parent.g);
  out.b = blend(parent.b);
  return out;
}

bool operator==(const VideoCutTagDto& a, const VideoCutTagDto& b) {
  bool inverseEqual = (!a.inverseTag && !b.inverseTag) || (a.inverseTag && b.inverseTag && *a.inverseTag == *b.inverseTag);
  return a.id == b.id && a.preTime == b.preTime && a.postTime == b.postTime && a.allowCuts == b.allowCuts &&
         inverseEqual && a.tag == b.tag && a.tagArtifactReference == b.tagArtifactReference &&
         a.tagMetadata == b.tagMetadata;
}

persistence::Tree<VideoCutTagDto> VideoCutTagHierarchyDto::tree() const {
  std::map<std::int64_t, VideoCutTagDto> byPosition;
  for (const auto& t : videoCutTags) byPosition.insert_or_assign(t.tagMetadata.positionInHierarchy, t);
  std::function<persistence::TreeNodePtr<VideoCutTagDto>(const persistence::TreeNodePtr<std::int64_t>&)> build =
      [&](const persistence::TreeNodePtr<std::int64_t>& node) {
        auto found = byPosition.find(node->data);
        if (found == byPosition.end()) {
          throw MatchAnalysisStateError("No video cut tag at position " + std::to_string(node->data) +
                                        " of the tag hierarchy " + tagHierarchy.id.toString());
        }
        std::vector<persistence::TreeNodePtr<VideoCutTagDto>> children;
        for (const auto& c : node->children) children.push_back(build(c));
        return std::make_shared<persistence::TreeNode<VideoCutTagDto>>(found->second, std::move(children));
      };
  return persistence::Tree<VideoCutTagDto>(build(tagHierarchy.hierarchy.root()));
}

}  // namespace veltra::match_analysis
