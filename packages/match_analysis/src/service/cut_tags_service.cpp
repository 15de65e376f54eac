// Reading and editing cut-tag lists of both families; the tree of each hierarchy lives in the tags module.

#include "veltra/match_analysis/tags_services.h"

#include "utils/input_checks.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/persistence/database/daos/match_analysis/cut_tag_batch_dao.h"
#include "veltra/persistence/database/database_connection/joined_transaction.h"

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
  auto keep = shared_from_this();
  auto destiny = co_await service_.getDestinyArtifactCoordinateByReference(referenceId);
  if (!destiny) co_return std::nullopt;
  auto tag = co_await service_.getTagData(destiny->destinyCoordinate.id);
  if (!tag) co_return std::nullopt;
  co_return std::make_pair(*tag, destiny->artifactReference);
}

Future<std::optional<std::pair<tags::TagHierarchy, ArtifactReferenceDto>>> CutTagsService::resolveTree(Tsid referenceId) {
  auto keep = shared_from_this();
  auto destiny = co_await service_.getDestinyArtifactCoordinateByReference(referenceId);
  if (!destiny) co_return std::nullopt;
  auto hierarchy = co_await service_.getTagHierarchyData(destiny->destinyCoordinate.id);
  if (!hierarchy) co_return std::nullopt;
  co_return std::make_pair(*hierarchy, destiny->artifactReference);
}

Future<void> CutTagsService::requireListsEdit(std::vector<Tsid> ownerIds, std::vector<Tsid> listIds,
                                             std::vector<Tsid> treeIds, std::vector<Tsid> tagIds) {
  auto keep = shared_from_this();
  if (family_ == CutTagFamily::templates) co_return;
  auto& repo = *service_.dependencies().tagsRepository;
  for (Tsid id : tagIds) {
    if (auto tag = co_await CutTagRows::tag(repo, family_, id)) treeIds.push_back(tag->videoCutTagHierarchyId);
  }
  for (Tsid id : treeIds) {
    if (auto tree = co_await CutTagRows::tree(repo, family_, id)) listIds.push_back(tree->maTagsHierarchyId);
  }
  std::sort(listIds.begin(), listIds.end());
  listIds.erase(std::unique(listIds.begin(), listIds.end()), listIds.end());
  for (Tsid id : listIds) {
    if (auto list = co_await repo.getMAProjectTagsHierarchy(id)) ownerIds.push_back(list->maProjectId);
  }
  co_await service_.requireProjectsEdit(std::move(ownerIds));
}

Future<std::optional<VideoCutTagDto>> CutTagsService::getVideoCutTag(Tsid tagId) {
  auto keep = shared_from_this();
  auto row = co_await CutTagRows::tag(*service_.dependencies().tagsRepository, family_, tagId);
  if (!row) co_return std::nullopt;
  auto resolved = co_await resolveTag(row->tagArtifactReferenceId);
  if (!resolved) co_return std::nullopt;
  co_return tagDtoOf(*row, resolved->first, resolved->second, std::nullopt);
}

Future<std::vector<VideoCutTagDto>> CutTagsService::getVideoCutTagsByVideoCutTagHierarchy(Tsid hierarchyId) {
  auto keep = shared_from_this();
  auto rows = co_await CutTagRows::tagsOfTree(*service_.dependencies().tagsRepository, family_, hierarchyId);
  // The tree's references and their tags in one read each, however many tags the tree has.
  std::vector<Tsid> referenceIds;
  for (const auto& row : rows) referenceIds.push_back(row.tagArtifactReferenceId);
  std::map<Tsid, ArtifactReferenceDto> references;
  std::vector<Tsid> coordinateIds;
  if (!referenceIds.empty()) {
    for (auto& r : co_await service_.dependencies().references()->getReferences(referenceIds)) {
      coordinateIds.push_back(r.destinationArtifactCoordinateId);
      references.emplace(r.id, std::move(r));
    }
  }
  std::map<Tsid, tags::TagsArtifact> found;
  if (!coordinateIds.empty()) found = co_await service_.dependencies().tags->getArtifactsByCoordinatesIds(coordinateIds);
  std::vector<VideoCutTagDto> out;
  for (const auto& row : rows) {
    auto reference = references.find(row.tagArtifactReferenceId);
    auto artifact = reference == references.end() ? found.end() : found.find(reference->second.destinationArtifactCoordinateId);
    const tags::TagDto* tag = artifact == found.end() ? nullptr : std::get_if<tags::TagDto>(&artifact->second);
    if (!tag) {
      logger_.severe("Unable to load video cut tag data id: " + hierarchyId.toDecimal());
      continue;
    }
    std::optional<VideoCutTagDto> inverse;
    if (row.inverseTag) inverse = co_await getVideoCutTag(*row.inverseTag);
    out.push_back(tagDtoOf(row, *tag, reference->second, inverse));
  }
  co_return out;
}

Future<std::vector<VideoCutTagHierarchyDto>> CutTagsService::getVideoCutTagHierarchiesOfList(Tsid listId) {
  auto keep = shared_from_this();
  auto trees = co_await CutTagRows::treesOfList(*service_.dependencies().tagsRepository, family_, listId);
  std::vector<VideoCutTagHierarchyDto> out;
  for (const auto& tree : trees) {
    auto tagsOfTree = co_await getVideoCutTagsByVideoCutTagHierarchy(tree.id);
    auto resolved = co_await resolveTree(tree.tagHierarchyArtifactReferenceId);
    if (!resolved) {
      logger_.severe("Unable to load video cut tag hierarchy data id: " + tree.id.toDecimal());
      continue;
    }
    out.push_back(VideoCutTagHierarchyDto{tree.id, resolved->second, std::move(tagsOfTree), resolved->first});
  }
  co_return out;
}

Future<std::optional<VideoCutTagHierarchyDto>> CutTagsService::getVideoCutTagHierarchy(Tsid hierarchyId) {
  auto keep = shared_from_this();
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
  auto keep = shared_from_this();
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
  auto keep = shared_from_this();
  auto type = family_ == CutTagFamily::templates ? kTagHierarchyType : kProjectType;
  auto coordinate = co_await service_.getArtifactCoordinateByArtifactId(ownerId, type);
  if (!coordinate) throw MatchAnalysisStateError(std::string("Owner coordinate not found for ") + type + " " + ownerId.toDecimal());
  co_return *coordinate;
}


namespace {

// New project tags in one job of the worker, each announced as its own insert would be.
Future<void> insertProjectTags(MatchAnalysisTagsRepository& repo, std::vector<p::NewProjectCutTag> rows) {
  std::vector<Tsid> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows) ids.push_back(r.id);
  return repo.write<bool>(
      [rows = std::move(rows)](Dao d) {
        return d->attachedDatabase()
            ->accessObject<p::MatchAnalysisCutTagBatchDao>()
            ->insertMAProjectVideoCutTags(rows)
            .then([] { return true; });
      },
      [ids = std::move(ids)](const bool&) {
        std::vector<WriteNotice> notices;
        notices.reserve(ids.size());
        for (const auto& id : ids) {
          notices.push_back({"match_analysis__ma_project_video_cut_tags", p::TableUpdateAction::insert, id, {}, {}});
        }
        return notices;
      }).then([](bool) {});
}

}  // namespace

// Writes of the family, as the shared shape.
struct CutTagWrites {
  static Future<TagRow> insertTag(MatchAnalysisTagsRepository& repo, CutTagFamily f, bool allowCuts, std::int64_t color,
                                  std::optional<Tsid> inverse, Duration post, Duration pre, Tsid reference,
                                  p::MAVideoCutTagMetadata metadata, Tsid tree) {
    if (f == CutTagFamily::templates) {
      return repo.insertMATemplateVideoCutTag(color, inverse, post, pre, reference, metadata, tree)
          .then([](p::MATemplateVideoCutTag r) { return tagRowOf(r); });
    }
    return repo.insertMAProjectVideoCutTag(allowCuts, color, inverse, post, pre, reference, metadata, tree)
        .then([](p::MAProjectVideoCutTag r) { return tagRowOf(r); });
  }
  static Future<TagRow> updateTag(MatchAnalysisTagsRepository& repo, CutTagFamily f, Tsid id, p::CutTagChanges changes) {
    if (f == CutTagFamily::templates) {
      return repo.updateMATemplateVideoCutTag(id, changes).then([](p::MATemplateVideoCutTag r) { return tagRowOf(r); });
    }
    return repo.updateMAProjectVideoCutTag(id, changes).then([](p::MAProjectVideoCutTag r) { return tagRowOf(r); });
  }
  static Future<std::optional<TagRow>> deleteTag(MatchAnalysisTagsRepository& repo, CutTagFamily f, Tsid id) {
    if (f == CutTagFamily::templates) {
      return repo.deleteMATemplateVideoCutTag(id).then([](std::optional<p::MATemplateVideoCutTag> r) { return tagRowOf(r); });
    }
    return repo.deleteMAProjectVideoCutTag(id).then([](std::optional<p::MAProjectVideoCutTag> r) { return tagRowOf(r); });
  }
  static Future<TreeRow> insertTree(MatchAnalysisTagsRepository& repo, CutTagFamily f, Tsid list, Tsid reference,
                                    Tsid owner) {
    if (f == CutTagFamily::templates) {
      return repo.insertMATemplateVideoCutTagHierarchy(list, reference).then([](p::MATemplateVideoCutTagHierarchy r) {
        return TreeRow{r.id, r.tagHierarchyArtifactReferenceId, r.maTagsHierarchyId};
      });
    }
    return repo.insertMAProjectVideoCutTagHierarchy(list, reference, owner).then([](p::MAProjectVideoCutTagHierarchy r) {
      return TreeRow{r.id, r.tagHierarchyArtifactReferenceId, r.maTagsHierarchyId};
    });
  }
  static Future<std::optional<TreeRow>> deleteTree(MatchAnalysisTagsRepository& repo, CutTagFamily f, Tsid id) {
    if (f == CutTagFamily::templates) {
      return repo.deleteMATemplateVideoCutTagHierarchy(id).then(
          [](std::optional<p::MATemplateVideoCutTagHierarchy> r) { return treeRowOf(r); });
    }
    return repo.deleteMAProjectVideoCutTagHierarchy(id).then(
        [](std::optional<p::MAProjectVideoCutTagHierarchy> r) { return treeRowOf(r); });
  }
};

namespace {
template <class T>
T must(std::optional<T> value, const std::string& what) {
  if (!value) throw MatchAnalysisStateError(what);
  return std::move(*value);
}
std::optional<Tsid> coordinateAt(const tags::TagHierarchy& h, std::int64_t position) {
  for (const auto& [pos, coordinate] : h.tagTreeIdsMapping()) {
    if (pos == position) return coordinate;
  }
  return std::nullopt;
}
void preOrder(const p::TreeNodePtr<std::int64_t>& node, std::vector<std::int64_t>* out) {
  out->push_back(node->data);
  for (const auto& c : node->children) preOrder(c, out);
}
}  // namespace

p::TreeNodePtr<Tsid> CutTagsService::toCoordinateTree(const p::TreeNodePtr<std::int64_t>& node,
                                                      const std::vector<std::pair<std::int64_t, Tsid>>& mapping) {
  std::optional<Tsid> coordinate;
  for (const auto& [pos, c] : mapping) {
    if (pos == node->data) coordinate = c;
  }
  if (!coordinate) throw MatchAnalysisStateError("No tag at position " + std::to_string(node->data));
  std::vector<p::TreeNodePtr<Tsid>> children;
  for (const auto& c : node->children) children.push_back(toCoordinateTree(c, mapping));
  return std::make_shared<p::TreeNode<Tsid>>(*coordinate, std::move(children));
}

namespace {
std::vector<tags::TagSubtree> subtreesOf(const p::TreeNodePtr<Tsid>& node) {
  std::vector<tags::TagSubtree> out;
  for (const auto& c : node->children) out.push_back(tags::TagSubtree{c->data, subtreesOf(c)});
  return out;
}

// Pairs each node below `positions` with the position its copy got, both in pre-order.
void mapCopies(const p::TreeNodePtr<std::int64_t>& positions, const std::vector<std::int64_t>& copied, std::size_t* next,
               std::map<std::int64_t, std::int64_t>* mapping) {
  for (const auto& c : positions->children) {
    if (*next >= copied.size()) throw MatchAnalysisStateError("A template tag has no copied position");
    (*mapping)[c->data] = copied[(*next)++];
    mapCopies(c, copied, next, mapping);
  }
}
}  // namespace

Future<CutTagsService::RebuiltHierarchy> CutTagsService::createTagHierarchyFromTreeNode(
    p::TreeNodePtr<Tsid> coordinates, p::TreeNodePtr<std::int64_t> positions, std::optional<Tsid> existing) {
  auto keep = shared_from_this();
  auto tags = service_.dependencies().tags;
  std::optional<tags::TagHierarchy> target;
  if (existing) {
    target = must(co_await service_.getTagHierarchyData(*existing), "Tag hierarchy not found: " + existing->toString());
  } else {
    target = (co_await tags->createTagHierarchy(coordinates->data)).hierarchy;
  }
  std::map<std::int64_t, std::int64_t> mapping;
  std::int64_t root = target->hierarchy.root()->data;
  mapping[positions->data] = root;
  // The whole tree below the root in one write of the tags module.
  auto added = co_await tags->addTagTreesToHierarchy(target->artifactCoordinateId, root, subtreesOf(coordinates));
  std::size_t next = 0;
  mapCopies(positions, added.positionsInHierarchy, &next, &mapping);
  auto reread = must(co_await service_.getTagHierarchyData(target->artifactCoordinateId), "Tag hierarchy not found");
  co_return RebuiltHierarchy{reread, mapping};
}

Future<void> CutTagsService::validateRootNode(Tsid listId, Tsid tagCoordinateId) {
  auto keep = shared_from_this();
  auto trees = co_await getVideoCutTagHierarchiesOfList(listId);
  for (const auto& tree : trees) {
    auto root = must(coordinateAt(tree.tagHierarchy, tree.tagHierarchy.hierarchy.root()->data),
                     "The root of the tag hierarchy has no tag");
    if (root == tagCoordinateId) throw RootNodeAlreadyExistsException(service_.inPortuguese());
  }
}

Future<void> CutTagsService::validateInverse(Tsid inverseTagId, tags::TagDto tag) {
  auto keep = shared_from_this();
  auto row = must(co_await CutTagRows::tag(*service_.dependencies().tagsRepository, family_, inverseTagId),
                  "Video cut tag not found: " + inverseTagId.toString());
  auto resolved = must(co_await resolveTag(row.tagArtifactReferenceId), "Tag of video cut tag not found: " + inverseTagId.toString());
  if (resolved.first.id == tag.id) throw SameTagAsInverseNotAllowedException(service_.inPortuguese());
}

Future<VideoCutTagDto> CutTagsService::createVideoCutTag(bool allowCuts, std::int64_t color,
                                                         std::optional<Tsid> inverseTagId, Tsid ownerId, Duration postTime,
                                                         Duration preTime, Tsid tagCoordinateId,
                                                         p::MAVideoCutTagMetadata metadata, Tsid hierarchyId) {
  auto keep = shared_from_this();
  auto tag = must(co_await service_.getTagData(tagCoordinateId), "Tag not found: " + tagCoordinateId.toString());
  if (inverseTagId) co_await validateInverse(*inverseTagId, tag);
  auto owner = co_await ownerCoordinate(ownerId);
  co_return co_await createVideoCutTagOf(allowCuts, color, inverseTagId, owner, postTime, preTime, tag, metadata,
                                         hierarchyId);
}

Future<VideoCutTagDto> CutTagsService::createVideoCutTagOf(bool allowCuts, std::int64_t color,
                                                           std::optional<Tsid> inverseTagId, ArtifactCoordinateDto owner,
                                                           Duration postTime, Duration preTime, tags::TagDto tag,
                                                           p::MAVideoCutTagMetadata metadata, Tsid hierarchyId) {
  auto keep = shared_from_this();
  const Tsid tagCoordinateId = tag.artifactCoordinateId;
  auto reference = co_await service_.createArtifactReference(owner.id, tagCoordinateId);
  co_return co_await createVideoCutTagWith(allowCuts, color, inverseTagId, reference, postTime, preTime, std::move(tag),
                                           metadata, hierarchyId);
}

Future<VideoCutTagDto> CutTagsService::createVideoCutTagWith(bool allowCuts, std::int64_t color,
                                                             std::optional<Tsid> inverseTagId,
                                                             ArtifactReferenceDto reference, Duration postTime,
                                                             Duration preTime, tags::TagDto tag,
                                                             p::MAVideoCutTagMetadata metadata, Tsid hierarchyId) {
  auto keep = shared_from_this();
  auto row = co_await CutTagWrites::insertTag(*service_.dependencies().tagsRepository, family_,
                                              family_ == CutTagFamily::project && allowCuts, color, inverseTagId, postTime,
                                              preTime, reference.id, metadata, hierarchyId);
  std::optional<VideoCutTagDto> inverse;
  if (row.inverseTag) inverse = co_await getVideoCutTag(*row.inverseTag);
  co_return tagDtoOf(row, tag, reference, inverse);
}

Future<std::pair<Tsid, ArtifactReferenceDto>> CutTagsService::newTreeAround(Tsid ownerId, Tsid listId, Tsid rootTag,
                                                                            tags::CreatedHierarchy* created) {
  auto keep = shared_from_this();
  *created = co_await service_.dependencies().tags->createTagHierarchy(rootTag);
  auto owner = co_await ownerCoordinate(ownerId);
  auto reference = co_await service_.createArtifactReference(owner.id, created->hierarchy.artifactCoordinateId);
  auto row = co_await CutTagWrites::insertTree(*service_.dependencies().tagsRepository, family_, listId, reference.id,
                                               ownerId);
  co_return std::make_pair(row.id, reference);
}

Future<VideoCutTagHierarchyDto> CutTagsService::createVideoCutTagHierarchySteps(std::int64_t color,
                                                                               std::optional<Tsid> inverseTagId,
                                                                               Tsid ownerId, Tsid listId,
                                                                               Duration postTime, Duration preTime,
                                                                               Tsid tagCoordinateId) {
  auto keep = shared_from_this();
  must(co_await service_.getTagData(tagCoordinateId), "Tag not found: " + tagCoordinateId.toString());
  co_await validateRootNode(listId, tagCoordinateId);
  tags::CreatedHierarchy created{tags::TagHierarchy(Tsid(0), Tsid(0), {}, "", {}, Tsid(0)), 1};
  auto [treeId, reference] = co_await newTreeAround(ownerId, listId, tagCoordinateId, &created);
  auto root = co_await createVideoCutTag(false, color, inverseTagId, ownerId, postTime, preTime, tagCoordinateId,
                                         p::MAVideoCutTagMetadata{created.rootTagPositionInHierarchy}, treeId);
  co_return VideoCutTagHierarchyDto{treeId, reference, {root}, created.hierarchy};
}

Future<VideoCutTagHierarchyDto> CutTagsService::createVideoCutTagHierarchy(std::int64_t color,
                                                                          std::optional<Tsid> inverseTagId, Tsid ownerId,
                                                                          Tsid listId, Duration postTime,
                                                                          Duration preTime, Tsid tagCoordinateId) {
  auto keep = shared_from_this();
  return requireListsEdit({ownerId}, {listId}).then([=] {
    return keep->service_.dependencies().tagsRepository->inTransaction<VideoCutTagHierarchyDto>([=] {
      return keep->createVideoCutTagHierarchySteps(color, inverseTagId, ownerId, listId, postTime, preTime,
                                                   tagCoordinateId);
    });
  });
}

Future<VideoCutTagDto> CutTagsService::addVideoCutTag(std::optional<Tsid> inverseTagId, Tsid ownerId,
                                                      std::size_t childrenNow, Tsid parentTagId, Duration postTime,
                                                      Duration preTime, Tsid tagCoordinateId,
                                                      Tsid tagHierarchyCoordinateId, Tsid hierarchyId) {
  auto keep = shared_from_this();
  std::function<Future<VideoCutTagDto>()> body = [=] {
    return keep->addVideoCutTagSteps(inverseTagId, ownerId, childrenNow, parentTagId, postTime, preTime, tagCoordinateId,
                                     tagHierarchyCoordinateId, hierarchyId);
  };
  return requireListsEdit({ownerId}, {}, {hierarchyId}, {parentTagId}).then([keep, body] {
    return keep->service_.dependencies().tagsRepository->inTransaction<VideoCutTagDto>(body);
  });
}

Future<VideoCutTagDto> CutTagsService::addVideoCutTagSteps(std::optional<Tsid> inverse, Tsid owner, std::size_t children,
                                                           Tsid parentId, Duration post, Duration pre, Tsid tagCoordinate,
                                                           Tsid treeCoordinate, Tsid tree) {
  auto keep = shared_from_this();
  auto parent = must(co_await getVideoCutTag(parentId), "Parent video cut tag not found: " + parentId.toString());
  auto added = co_await service_.dependencies().tags->addTagToHierarchy(treeCoordinate, parent.tagMetadata.positionInHierarchy,
                                                                      tagCoordinate);
  auto color = static_cast<std::int64_t>(getNewVideoCutTagColorByParentColorAndChildrensLength(children, parent.color).toArgb());
  co_return co_await createVideoCutTag(false, color, inverse, owner, post, pre, tagCoordinate,
                                       p::MAVideoCutTagMetadata{added.positionInHierarchy}, tree);
}

Future<std::optional<VideoCutTagDto>> CutTagsService::updateVideoCutTag(Tsid tagId, std::optional<bool> allowCuts,
                                                                        std::function<std::optional<Tsid>()> inverseTag,
                                                                        std::optional<Duration> postTime,
                                                                        std::optional<Duration> preTime) {
  auto keep = shared_from_this();
  co_await requireListsEdit({}, {}, {}, std::vector<Tsid>(1, tagId));
  co_return co_await updateVideoCutTagSteps(tagId, allowCuts, std::move(inverseTag), postTime, preTime);
}

Future<std::optional<VideoCutTagDto>> CutTagsService::updateVideoCutTagSteps(
    Tsid tagId, std::optional<bool> allowCuts, std::function<std::optional<Tsid>()> inverseTag,
    std::optional<Duration> postTime, std::optional<Duration> preTime) {
  auto keep = shared_from_this();
  auto& repo = *service_.dependencies().tagsRepository;
  if (inverseTag) {
    if (auto inverse = inverseTag()) {
      auto row = must(co_await CutTagRows::tag(repo, family_, tagId), "Video cut tag not found: " + tagId.toString());
      auto resolved = must(co_await resolveTag(row.tagArtifactReferenceId), "Tag of video cut tag not found");
      co_await validateInverse(*inverse, resolved.first);
    }
  }
  p::CutTagChanges changes;
  if (family_ == CutTagFamily::project) changes.allowCuts = allowCuts;
  changes.inverseTag = inverseTag;
  changes.postTime = postTime;
  changes.preTime = preTime;
  auto row = co_await CutTagWrites::updateTag(repo, family_, tagId, changes);
  auto resolved = co_await resolveTag(row.tagArtifactReferenceId);
  if (!resolved) co_return std::nullopt;
  co_return tagDtoOf(row, resolved->first, resolved->second, std::nullopt);
}

Future<void> CutTagsService::deleteOneTag(Tsid tagId, Tsid referenceId) {
  auto keep = shared_from_this();
  co_await CutTagWrites::deleteTag(*service_.dependencies().tagsRepository, family_, tagId);
  co_await service_.deleteReferenceById(referenceId);
}

Future<void> CutTagsService::retagCuts(Tsid fromTagId, std::optional<Tsid> toTagId) {
  auto keep = shared_from_this();
  if (family_ != CutTagFamily::project) co_return;
  auto cuts = co_await service_.dependencies().tagsRepository->getVideoCutsByVideoCutTagId(fromTagId);
  for (const auto& cut : cuts) co_await service_.repository().updateVideoCutVideoCutTag(cut.id, toTagId);
}

Future<std::optional<VideoCutTagDto>> CutTagsService::getVideoCutTagParent(Tsid tagId) {
  auto keep = shared_from_this();
  auto row = co_await CutTagRows::tag(*service_.dependencies().tagsRepository, family_, tagId);
  if (!row) co_return std::nullopt;
  auto tree = must(co_await getVideoCutTagHierarchy(row->videoCutTagHierarchyId), "Video cut tag hierarchy not found");
  std::function<std::optional<VideoCutTagDto>(const p::TreeNodePtr<VideoCutTagDto>&)> find =
      [&](const p::TreeNodePtr<VideoCutTagDto>& node) -> std::optional<VideoCutTagDto> {
    for (const auto& child : node->children) {
      if (child->data.id == tagId) return node->data;
      if (auto found = find(child)) return found;
    }
    return std::nullopt;
  };
  co_return find(tree.tree().root());
}

Future<tags::TagHierarchy> CutTagsService::deleteVideoCutTagSteps(Tsid tagHierarchyCoordinateId, VideoCutTagDto tag) {
  auto keep = shared_from_this();
  auto& repo = *service_.dependencies().tagsRepository;
  if (family_ == CutTagFamily::project) {
    auto cuts = co_await repo.getVideoCutsByVideoCutTagId(tag.id);
    if (!cuts.empty()) {
      auto parent = co_await getVideoCutTagParent(tag.id);
      std::optional<Tsid> parentId;
      if (parent) parentId = parent->id;
      co_await retagCuts(tag.id, parentId);
    }
  }
  auto removed = co_await service_.dependencies().tags->removeTagFromHierarchyWithMergeInfo(
      tagHierarchyCoordinateId, tag.tagMetadata.positionInHierarchy);
  if (!removed.mergedTags.empty()) {
    std::map<std::int64_t, VideoCutTagDto> byPosition;
    if (auto row = co_await CutTagRows::tag(repo, family_, tag.id)) {
      auto current = co_await getVideoCutTagsByVideoCutTagHierarchy(row->videoCutTagHierarchyId);
      for (auto& t : current) byPosition.insert_or_assign(t.tagMetadata.positionInHierarchy, t);
    }
    for (const auto& [merged, absorbing] : removed.mergedTags) {
      auto mergedTag = byPosition.find(merged);
      if (family_ == CutTagFamily::templates) {
        if (mergedTag == byPosition.end()) throw MatchAnalysisStateError("No video cut tag at merged position " + std::to_string(merged));
      } else {
        auto absorbingTag = byPosition.find(absorbing);
        if (mergedTag == byPosition.end() || absorbingTag == byPosition.end()) continue;
        co_await retagCuts(mergedTag->second.id, absorbingTag->second.id);
      }
      co_await deleteOneTag(mergedTag->second.id, mergedTag->second.tagArtifactReference.id);
    }
  }
  co_await deleteOneTag(tag.id, tag.tagArtifactReference.id);
  co_return removed.hierarchy;
}

Future<tags::TagHierarchy> CutTagsService::deleteVideoCutTag(Tsid tagHierarchyCoordinateId, VideoCutTagDto tag) {
  auto keep = shared_from_this();
  return requireListsEdit({}, {}, {}, {tag.id}).then([=] {
    return keep->service_.dependencies().tagsRepository->inTransaction<tags::TagHierarchy>(
        [=] { return keep->deleteVideoCutTagSteps(tagHierarchyCoordinateId, tag); });
  });
}

Future<VideoCutTagHierarchyDto> CutTagsService::moveSubtreeToNewTree(Tsid ownerId, Tsid listId,
                                                                     p::TreeNodePtr<std::int64_t> subtree,
                                                                     std::vector<std::pair<std::int64_t, Tsid>> mapping,
                                                                     std::map<std::int64_t, VideoCutTagDto> byPosition,
                                                                     std::vector<VideoCutTagDto> picked) {
  auto keep = shared_from_this();
  auto& repo = *service_.dependencies().tagsRepository;
  auto coordinates = toCoordinateTree(subtree, mapping);
  auto rootTag = byPosition.find(subtree->data);
  if (rootTag == byPosition.end()) throw MatchAnalysisStateError("No video cut tag at position " + std::to_string(subtree->data));
  tags::CreatedHierarchy created{tags::TagHierarchy(Tsid(0), Tsid(0), {}, "", {}, Tsid(0)), 1};
  auto [treeId, reference] = co_await newTreeAround(ownerId, listId, rootTag->second.tag.artifactCoordinateId, &created);
  must(co_await getVideoCutTag(rootTag->second.id), "Video cut tag not found");
  std::vector<std::int64_t> positions;
  preOrder(subtree, &positions);
  for (auto position : positions) {
    auto tag = byPosition.find(position);
    if (tag == byPosition.end()) throw MatchAnalysisStateError("No video cut tag at position " + std::to_string(position));
    p::CutTagChanges changes;
    changes.videoCutTagHierarchyId = treeId;
    co_await CutTagWrites::updateTag(repo, family_, tag->second.id, changes);
  }
  auto rebuilt = co_await createTagHierarchyFromTreeNode(coordinates, subtree, created.hierarchy.artifactCoordinateId);
  for (const auto& tag : picked) {
    auto to = rebuilt.positionMapping.find(tag.tagMetadata.positionInHierarchy);
    if (to == rebuilt.positionMapping.end()) throw MatchAnalysisStateError("A moved tag has no new position");
    p::CutTagChanges changes;
    changes.tagMetadata = p::MAVideoCutTagMetadata{to->second};
    co_await CutTagWrites::updateTag(repo, family_, tag.id, changes);
  }
  co_return must(co_await getVideoCutTagHierarchy(treeId), "Video cut tag hierarchy not found");
}

Future<std::optional<std::vector<VideoCutTagHierarchyDto>>> CutTagsService::deleteTreeSteps(Tsid hierarchyId, Tsid listId) {
  auto keep = shared_from_this();
  auto& repo = *service_.dependencies().tagsRepository;
  auto tree = co_await getVideoCutTagHierarchy(hierarchyId);
  if (!tree) co_return std::nullopt;
  Tsid ownerId = listId;
  if (family_ == CutTagFamily::project) {
    ownerId = must(co_await repo.getMAProjectTagsHierarchy(listId), "Tags hierarchy not found: " + listId.toString()).maProjectId;
  }
  std::map<std::int64_t, VideoCutTagDto> byPosition;
  for (const auto& t : tree->videoCutTags) byPosition.insert_or_assign(t.tagMetadata.positionInHierarchy, t);
  auto root = tree->tagHierarchy.hierarchy.root();
  auto rootTag = byPosition.find(root->data);
  if (rootTag == byPosition.end()) throw MatchAnalysisStateError("The root of the tree has no video cut tag");
  co_await retagCuts(rootTag->second.id, std::nullopt);
  std::vector<Tsid> made;
  for (const auto& child : root->children) {
    std::vector<std::int64_t> positions;
    preOrder(child, &positions);
    std::vector<VideoCutTagDto> picked;
    for (const auto& t : tree->videoCutTags) {
      if (std::find(positions.begin(), positions.end(), t.tagMetadata.positionInHierarchy) != positions.end()) picked.push_back(t);
    }
    auto moved = co_await moveSubtreeToNewTree(ownerId, listId, child, tree->tagHierarchy.tagTreeIdsMapping(), byPosition, picked);
    made.push_back(moved.id);
  }
  co_await CutTagWrites::deleteTree(repo, family_, tree->id);
  co_await service_.deleteReferenceById(tree->tagHierarchyArtifactReference.id);
  co_await service_.dependencies().tags->deleteTagHierarchy(tree->tagHierarchy.id);
  co_await deleteOneTag(rootTag->second.id, rootTag->second.tagArtifactReference.id);
  std::vector<VideoCutTagHierarchyDto> out;
  for (Tsid id : made) out.push_back(must(co_await getVideoCutTagHierarchy(id), "Video cut tag hierarchy not found"));
  co_return out;
}

Future<std::optional<std::vector<VideoCutTagHierarchyDto>>> CutTagsService::deleteVideoCutTagHierarchy(Tsid hierarchyId,
                                                                                                   Tsid listId) {
  auto keep = shared_from_this();
  return requireListsEdit({}, {listId}, {hierarchyId}).then([=] {
    return keep->service_.dependencies().tagsRepository->inTransaction<std::optional<std::vector<VideoCutTagHierarchyDto>>>(
        [=] { return keep->deleteTreeSteps(hierarchyId, listId); });
  });
}

// ---- project lists ------------------------------------------------------------------------------------------------

Future<MATagsHierarchyDto> ProjectTagsService::createMATagsHierarchy(Tsid projectId, std::string name) {
  auto keep = shared_from_this();
  checkName(name, *service_.texts());
  auto row = co_await service_.dependencies().tagsRepository->insertMAProjectTagsHierarchy(projectId, name);
  co_return MATagsHierarchyDto{row.id, row.name, {}, row.maProjectId};
}

Future<std::optional<MATagsHierarchyDto>> ProjectTagsService::getMAProjectHierarchyByProjectId(Tsid projectId) {
  auto keep = shared_from_this();
  auto row = co_await service_.dependencies().tagsRepository->getMAProjectHierarchyByProjectId(projectId);
  if (!row) co_return std::nullopt;
  co_return co_await getTagsHierarchy(row->id);
}

Future<std::optional<VideoCutTagDto>> ProjectTagsService::getInverseVideoCutTag(Tsid tagId) {
  auto keep = shared_from_this();
  auto row = co_await CutTagRows::tag(*service_.dependencies().tagsRepository, family_, tagId);
  if (!row) {
    logger_.severe("Unable to load video cut tag with id: " + tagId.toDecimal());
    co_return std::nullopt;
  }
  if (!row->inverseTag) co_return std::nullopt;
  co_return co_await getVideoCutTag(*row->inverseTag);
}

Future<std::optional<p::MAProjectTagsHierarchy>> ProjectTagsService::deleteListSteps(Tsid listId) {
  auto keep = shared_from_this();
  auto& repo = *service_.dependencies().tagsRepository;
  auto row = co_await repo.getMAProjectTagsHierarchy(listId);
  std::int64_t cuts = row ? co_await repo.getProjectNumberOfCuts(row->maProjectId) : 0;
  if (cuts > 0) {
    logger_.info("Throwing ProjectHierarchyLockedException on hierarchy delete - numberOfCuts: " +
                           std::to_string(cuts));
    throw ProjectHierarchyLockedException(service_.inPortuguese());
  }
  auto trees = co_await CutTagRows::treesOfList(repo, family_, listId);
  for (const auto& tree : trees) {
    auto rows = co_await CutTagRows::tagsOfTree(repo, family_, tree.id);
    for (const auto& t : rows) co_await deleteOneTag(t.id, t.tagArtifactReferenceId);
    co_await CutTagWrites::deleteTree(repo, family_, tree.id);
    auto reference = must(co_await service_.deleteReferenceById(tree.tagHierarchyArtifactReferenceId),
                          "Tag hierarchy reference not found: " + tree.tagHierarchyArtifactReferenceId.toString());
    auto coordinate = must(co_await service_.getArtifactCoordinateById(reference.destinationArtifactCoordinateId),
                           "Tag hierarchy coordinate not found");
    co_await service_.dependencies().tags->deleteTagHierarchy(coordinate.artifactId);
  }
  co_await service_.deleteCoordinateByArtifactId(listId, kTagHierarchyType);
  co_return co_await repo.deleteMAProjectTagsHierarchy(listId);
}

Future<std::optional<p::MAProjectTagsHierarchy>> ProjectTagsService::deleteMAProjectTagsHierarchy(Tsid listId) {
  auto keep = std::static_pointer_cast<ProjectTagsService>(shared_from_this());
  return requireListsEdit({}, {listId}).then([keep, listId] {
    return keep->service_.dependencies().tagsRepository->inTransaction<std::optional<p::MAProjectTagsHierarchy>>(
        [=] { return keep->deleteListSteps(listId); });
  });
}

// ---- template lists ---------------------------------------------------------------------------------------------

Future<std::vector<MATagsHierarchyDto>> TemplateTagsService::getAllTemplateMATagsHierarchies() {
  auto keep = shared_from_this();
  auto rows = co_await service_.dependencies().tagsRepository->getAllTemplateMATagHierarchies();
  std::vector<MATagsHierarchyDto> out;
  for (const auto& r : rows) {
    auto trees = co_await getVideoCutTagHierarchiesOfList(r.id);
    out.push_back(MATagsHierarchyDto{r.id, r.name, std::move(trees), std::nullopt});
  }
  co_return out;
}


Future<MATagsHierarchyDto> TemplateTagsService::createMATemplateTagsHierarchy(std::string name) {
  auto keep = shared_from_this();
  checkName(name, *service_.texts());
  Tsid owner = service_.getCurrentUserId();
  auto row = co_await service_.dependencies().tagsRepository->insertMATemplateTagsHierarchy(name, owner);
  co_return MATagsHierarchyDto{row.id, row.name, {}, std::nullopt};
}

Future<p::MATemplateTagsHierarchy> TemplateTagsService::updateMATemplateTagsHierarchyName(Tsid listId, std::string name) {
  checkName(name, *service_.texts());
  return service_.dependencies().tagsRepository->updateMATemplateTagsHierarchyName(listId, std::move(name));
}

Future<p::MATemplateTagsHierarchy> TemplateTagsService::deleteMATemplateTagsHierarchy(Tsid listId) {
  return service_.dependencies().tagsRepository->deleteMATemplateTagsHierarchy(listId);
}

Future<std::map<Tsid, Tsid>> TemplateTagsService::copyTree(ArtifactCoordinateDto projectCoordinate, Tsid projectId,
                                                           Tsid projectListId, VideoCutTagHierarchyDto tree) {
  auto keep = shared_from_this();
  auto root = tree.tagHierarchy.hierarchy.root();
  auto coordinates = toCoordinateTree(root, tree.tagHierarchy.tagTreeIdsMapping());
  auto rebuilt = co_await createTagHierarchyFromTreeNode(coordinates, root, std::nullopt);
  auto reference = co_await service_.createArtifactReference(projectCoordinate.id, rebuilt.hierarchy.artifactCoordinateId);
  auto row = co_await service_.dependencies().tagsRepository->insertMAProjectVideoCutTagHierarchy(projectListId, reference.id,
                                                                                                projectId);
  std::map<Tsid, Tsid> copies;
  // The project's references to every tag of the tree in one read and one write.
  std::vector<Tsid> tagCoordinates;
  for (const auto& t : tree.videoCutTags) tagCoordinates.push_back(t.tag.artifactCoordinateId);
  auto tagReferences = co_await service_.createArtifactReferences(projectCoordinate.id, tagCoordinates);
  if (tagReferences.size() != tree.videoCutTags.size()) throw MatchAnalysisStateError("A tag reference was not made");
  std::vector<p::NewProjectCutTag> rows;
  rows.reserve(tree.videoCutTags.size());
  for (std::size_t i = 0; i < tree.videoCutTags.size(); ++i) {
    const auto& t = tree.videoCutTags[i];
    auto to = rebuilt.positionMapping.find(t.tagMetadata.positionInHierarchy);
    if (to == rebuilt.positionMapping.end()) throw MatchAnalysisStateError("A template tag has no copied position");
    // The template's own tag and the project's coordinate: nothing to look up again for each tag.
    p::NewProjectCutTag copy;
    copy.allowCuts = t.allowCuts;
    copy.colorRGB = static_cast<std::int64_t>(t.colorRGBValue());
    copy.preTime = t.preTime;
    copy.postTime = t.postTime;
    copy.tagArtifactReferenceId = tagReferences[i].id;
    copy.tagMetadata = p::MAVideoCutTagMetadata{to->second};
    copy.videoCutTagHierarchyId = row.id;
    rows.push_back(std::move(copy));
  }
  auto& repo = *service_.dependencies().tagsRepository;
  for (auto& r : rows) r.id = co_await repo.newId();
  for (std::size_t i = 0; i < rows.size(); ++i) copies.emplace(tree.videoCutTags[i].id, rows[i].id);
  auto inserting = insertProjectTags(repo, std::move(rows));
  co_await inserting;
  co_return copies;
}

Future<std::optional<MATagsHierarchyDto>> TemplateTagsService::copySteps(Tsid templateListId, Tsid projectId) {
  auto keep = shared_from_this();
  auto source = co_await getTagsHierarchy(templateListId);
  if (!source) co_return std::nullopt;
  auto project = service_.projectTags();
  auto list = co_await project->createMATagsHierarchy(projectId, source->name);
  auto coordinate = must(co_await service_.getArtifactCoordinateByArtifactId(projectId, kProjectType),
                         "Project coordinate not found");
  std::map<Tsid, Tsid> copies;
  for (const auto& tree : source->videoCutTagHierarchies) {
    auto copying = copyTree(coordinate, projectId, list.id, tree);
    auto ids = co_await copying;
    copies.insert(ids.begin(), ids.end());
  }
  for (const auto& tree : source->videoCutTagHierarchies) {
    for (const auto& t : tree.videoCutTags) {
      if (!t.inverseTag) continue;
      auto copy = copies.find(t.id);
      auto inverse = copies.find(t.inverseTag->id);
      if (copy == copies.end() || inverse == copies.end()) throw MatchAnalysisStateError("An inverse tag was not copied");
      Tsid inverseCopy = inverse->second;
      std::function<std::optional<Tsid>()> inverseOf = [inverseCopy] { return std::optional<Tsid>(inverseCopy); };
      auto updating = project->updateVideoCutTagSteps(copy->second, std::nullopt, inverseOf, std::nullopt, std::nullopt);
      co_await updating;
    }
  }
  co_return co_await project->getTagsHierarchy(list.id);
}

Future<std::optional<MATagsHierarchyDto>> TemplateTagsService::copyMATagsHierarchy(Tsid templateListId, Tsid projectId) {
  auto keep = std::static_pointer_cast<TemplateTagsService>(shared_from_this());
  auto repo = service_.dependencies().tagsRepository;
  // The copy and every write of it join the caller's transaction, whose rollback covers the copy (alone, the
  // copy's own): savepoints would hold every page the copy writes in the engine's statement journal.
  return persistence::joiningOpenTransaction([&] {
    return repo->inTransaction<std::optional<MATagsHierarchyDto>>(
        [=] { return keep->copySteps(templateListId, projectId); });
  });
}

}  // namespace veltra::match_analysis
