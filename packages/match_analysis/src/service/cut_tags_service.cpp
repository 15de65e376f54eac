// Reading and editing cut-tag lists of both families; the tree of each hierarchy lives in the tags module.

#include "veltra/match_analysis/tags_services.h"

#include "utils/input_checks.h"
#include "veltra/match_analysis/match_analysis_service.h"

namespace veltra::match_analysis {

namespace p = persistence;

namespace {

// The two row families as one shape.
struct TagRow {
  Tsid id;
  Duration preTime{0};
  Duration postTime{0};
  bool allowCuts = false;
  std::optional<Tsid> inverseTag;
  Tsid tagArtifactReferenceId;
  Tsid videoCutTagHierarchyId;
  p::MAVideoCutTagMetadata tagMetadata;
  std::int64_t colorRGB = 0;
};
template <class Row>
TagRow tagRowOf(const Row& r) {
  return {r.id, r.preTime, r.postTime, r.allowCuts, r.inverseTag, r.tagArtifactReferenceId, r.videoCutTagHierarchyId,
          r.tagMetadata, r.colorRGB};
}
template <class Row>
std::optional<TagRow> tagRowOf(const std::optional<Row>& r) {
  if (!r) return std::nullopt;
  return tagRowOf(*r);
}
struct TreeRow {
  Tsid id;
  Tsid tagHierarchyArtifactReferenceId;
  Tsid maTagsHierarchyId;
};
template <class Row>
std::optional<TreeRow> treeRowOf(const std::optional<Row>& r) {
  if (!r) return std::nullopt;
  return TreeRow{r->id, r->tagHierarchyArtifactReferenceId, r->maTagsHierarchyId};
}
template <class Row>
std::vector<TreeRow> treeRowsOf(const std::vector<Row>& rows) {
  std::vector<TreeRow> out;
  for (const auto& r : rows) out.push_back({r.id, r.tagHierarchyArtifactReferenceId, r.maTagsHierarchyId});
  return out;
}

VideoCutTagDto tagDtoOf(const TagRow& row, tags::TagDto tag, ArtifactReferenceDto reference,
                        std::optional<VideoCutTagDto> inverse) {
  VideoCutTagDto dto;
  dto.id = row.id;
  dto.preTime = row.preTime;
  dto.postTime = row.postTime;
  dto.allowCuts = row.allowCuts;
  if (inverse) dto.inverseTag = std::make_shared<const VideoCutTagDto>(std::move(*inverse));
  dto.tag = std::move(tag);
  dto.tagArtifactReference = std::move(reference);
  dto.color = p::Color::fromArgb(static_cast<std::uint32_t>(row.colorRGB));
  dto.tagMetadata = p::MAVideoCutTagMetadataDto::fromPersistence(row.tagMetadata);
  return dto;
}

}  // namespace

// Rows of the family, as the shared shape.
struct CutTagRows {
  static Future<std::optional<TagRow>> tag(MatchAnalysisTagsRepository& repo, CutTagFamily f, Tsid id) {
    if (f == CutTagFamily::templates) {
      return repo.getMATemplateVideoCutTag(id).then([](std::optional<p::MATemplateVideoCutTag> r) { return tagRowOf(r); });
    }
    return repo.getMAProjectVideoCutTag(id).then([](std::optional<p::MAProjectVideoCutTag> r) { return tagRowOf(r); });
  }
  static Future<std::vector<TagRow>> tagsOfTree(MatchAnalysisTagsRepository& repo, CutTagFamily f, Tsid tree) {
    auto convert = [](const auto& rows) {
      std::vector<TagRow> out;
      for (const auto& r : rows) out.push_back(tagRowOf(r));
      return out;
    };
    if (f == CutTagFamily::templates) {
      return repo.getVideoCutTagsByVideoCutTagHierarchy(tree).then(
          [convert](std::vector<p::MATemplateVideoCutTag> rows) { return convert(rows); });
    }
    return repo.getMAProjectVideoCutTagsByVideoCutTagHierarchy(tree).then(
        [convert](std::vector<p::MAProjectVideoCutTag> rows) { return convert(rows); });
  }
  static Future<std::optional<TreeRow>> tree(MatchAnalysisTagsRepository& repo, CutTagFamily f, Tsid id) {
    if (f == CutTagFamily::templates) {
      return repo.getMATemplateVideoCutTagHierarchy(id).then(
          [](std::optional<p::MATemplateVideoCutTagHierarchy> r) { return treeRowOf(r); });
    }
    return repo.getMAProjectVideoCutTagHierarchy(id).then(
        [](std::optional<p::MAProjectVideoCutTagHierarchy> r) { return treeRowOf(r); });
  }
  static Future<std::vector<TreeRow>> treesOfList(MatchAnalysisTagsRepository& repo, CutTagFamily f, Tsid list) {
    if (f == CutTagFamily::templates) {
      return repo.getMATemplateVideoCutTagHierarchiesByMATagHierarchyId(list).then(
          [](std::vector<p::MATemplateVideoCutTagHierarchy> r) { return treeRowsOf(r); });
    }
    return repo.getMAProjectVideoCutTagHierarchiesByMATagHierarchyId(list).then(
        [](std::vector<p::MAProjectVideoCutTagHierarchy> r) { return treeRowsOf(r); });
  }
};

Future<std::optional<std::pair<tags::TagDto, ArtifactReferenceDto>>> CutTagsService::resolveTag(Tsid referenceId) {
  auto destiny = co_await service_.getDestinyArtifactCoordinateByReference(referenceId);
  if (!destiny) co_return std::nullopt;
  auto tag = co_await service_.getTagData(destiny->destinyCoordinate.id);
  if (!tag) co_return std::nullopt;
  co_return std::make_pair(*tag, destiny->artifactReference);
}

Future<std::optional<std::pair<tags::TagHierarchy, ArtifactReferenceDto>>> CutTagsService::resolveTree(Tsid referenceId) {
  auto destiny = co_await service_.getDestinyArtifactCoordinateByReference(referenceId);
  if (!destiny) co_return std::nullopt;
  auto hierarchy = co_await service_.getTagHierarchyData(destiny->destinyCoordinate.id);
  if (!hierarchy) co_return std::nullopt;
  co_return std::make_pair(*hierarchy, destiny->artifactReference);
}

Future<std::optional<VideoCutTagDto>> CutTagsService::getVideoCutTag(Tsid tagId) {
  auto row = co_await CutTagRows::tag(*service_.dependencies().tagsRepository, family_, tagId);
  if (!row) co_return std::nullopt;
  auto resolved = co_await resolveTag(row->tagArtifactReferenceId);
  if (!resolved) co_return std::nullopt;
  co_return tagDtoOf(*row, resolved->first, resolved->second, std::nullopt);
}

Future<std::vector<VideoCutTagDto>> CutTagsService::getVideoCutTagsByVideoCutTagHierarchy(Tsid hierarchyId) {
  auto rows = co_await CutTagRows::tagsOfTree(*service_.dependencies().tagsRepository, family_, hierarchyId);
  std::vector<VideoCutTagDto> out;
  for (const auto& row : rows) {
    auto resolved = co_await resolveTag(row.tagArtifactReferenceId);
    if (!resolved) {
      service_.logger().severe("Unable to load video cut tag data id: " + hierarchyId.toDecimal());
      continue;
    }
    std::optional<VideoCutTagDto> inverse;
    if (row.inverseTag) inverse = co_await getVideoCutTag(*row.inverseTag);
    out.push_back(tagDtoOf(row, resolved->first, resolved->second, inverse));
  }
  co_return out;
}

Future<std::vector<VideoCutTagHierarchyDto>> CutTagsService::getVideoCutTagHierarchiesOfList(Tsid listId) {
  auto trees = co_await CutTagRows::treesOfList(*service_.dependencies().tagsRepository, family_, listId);
  std::vector<VideoCutTagHierarchyDto> out;
  for (const auto& tree : trees) {
    auto tagsOfTree = co_await getVideoCutTagsByVideoCutTagHierarchy(tree.id);
    auto resolved = co_await resolveTree(tree.tagHierarchyArtifactReferenceId);
    if (!resolved) {
      service_.logger().severe("Unable to load video cut tag hierarchy data id: " + tree.id.toDecimal());
      continue;
    }
    out.push_back(VideoCutTagHierarchyDto{tree.id, resolved->second, std::move(tagsOfTree), resolved->first});
  }
  co_return out;
}

Future<std::optional<VideoCutTagHierarchyDto>> CutTagsService::getVideoCutTagHierarchy(Tsid hierarchyId) {
  auto tree = co_await CutTagRows::tree(*service_.dependencies().tagsRepository, family_, hierarchyId);
  if (!tree) co_return std::nullopt;
  auto destiny = co_await service_.getDestinyArtifactCoordinateByReference(tree->tagHierarchyArtifactReferenceId);
  if (!destiny) co_return std::nullopt;
  auto tagsOfTree = co_await getVideoCutTagsByVideoCutTagHierarchy(tree->id);
  auto hierarchy = co_await service_.getTagHierarchyData(destiny->destinyCoordinate.id);
  if (!hierarchy) throw MatchAnalysisStateError("Tag hierarchy not found for video cut tag hierarchy " + tree->id.toDecimal());
  co_return VideoCutTagHierarchyDto{tree->id, destiny->artifactReference, std::move(tagsOfTree), *hierarchy};
}

Future<std::optional<MATagsHierarchyDto>> CutTagsService::getTagsHierarchy(Tsid listId) {
  auto& repo = *service_.dependencies().tagsRepository;
  MATagsHierarchyDto dto;
  if (family_ == CutTagFamily::templates) {
    auto row = co_await repo.getMATagHierarchy(listId);
    if (!row) co_return std::nullopt;
    dto.id = row->id;
    dto.name = row->name;
  } else {
    auto row = co_await repo.getMAProjectTagsHierarchy(listId);
    if (!row) co_return std::nullopt;
    dto.id = row->id;
    dto.name = row->name;
    dto.maProjectId = row->maProjectId;
  }
  dto.videoCutTagHierarchies = co_await getVideoCutTagHierarchiesOfList(listId);
  co_return dto;
}

Future<ArtifactCoordinateDto> CutTagsService::ownerCoordinate(Tsid ownerId) {
  auto type = family_ == CutTagFamily::templates ? kTagHierarchyType : kProjectType;
  auto coordinate = co_await service_.getArtifactCoordinateByArtifactId(ownerId, type);
  if (!coordinate) throw MatchAnalysisStateError(std::string("Owner coordinate not found for ") + type + " " + ownerId.toDecimal());
  co_return *coordinate;
}

// ---- template lists ---------------------------------------------------------------------------------------------

Future<std::vector<MATagsHierarchyDto>> TemplateTagsService::getAllTemplateMATagsHierarchies() {
  auto rows = co_await service_.dependencies().tagsRepository->getAllTemplateMATagHierarchies();
  std::vector<MATagsHierarchyDto> out;
  for (const auto& r : rows) {
    auto trees = co_await getVideoCutTagHierarchiesOfList(r.id);
    out.push_back(MATagsHierarchyDto{r.id, r.name, std::move(trees), std::nullopt});
  }
  co_return out;
}

}  // namespace veltra::match_analysis
