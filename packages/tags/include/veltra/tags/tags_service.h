#pragma once
// The tags module's store access (repository), its service to the other modules and to its own screen, its texts
// and its registration in a window.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/platform/async/lock.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/tags/models.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::tags {

using platform::async::Future;
using persistence::ArtifactCoordinateDto;

class TagsException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DuplicatedTagNameException : public TagsException {
 public:
  DuplicatedTagNameException() : TagsException("A Tag with the same normalized name already exists!") {}
};

// The signed-in user may neither rename, recolour nor delete the tag: it is neither theirs nor shared with them
// for editing.
class TagEditNotAllowedException : public TagsException {
 public:
  TagEditNotAllowedException() : TagsException("The current user is not allowed to change this tag") {}
};

struct RemovedFromHierarchy {
  persistence::TagsHierarchy hierarchy;
  std::map<std::int64_t, std::int64_t> mergedTags;
};

// The module's only access to its tables. Operations marked locked run one at a time under the repository lock;
// an operation that writes takes its transaction before that lock, as the service's transactions do.
class TagsRepository : public persistence::BaseRepository {
 public:
  // Writes are announced on the broker (when given) as table updates, as changes from the backend are.
  TagsRepository(std::shared_ptr<persistence::DatabaseExecutor> executor, std::shared_ptr<persistence::IdGenerator> ids,
                 platform::locator::Locator* mainLocator, std::shared_ptr<core::EventBroker> broker = nullptr);

  // The window's one repository, made on first use.
  static std::shared_ptr<TagsRepository> instance(platform::locator::Locator& mainLocator);

  Future<std::vector<persistence::ArtifactMetadataProperties>> getTagsMetadata(std::vector<Tsid> ids);  // locked
  Future<std::vector<persistence::ArtifactMetadataProperties>> getTagHierarchiesMetadata(std::vector<Tsid> ids);
  Future<Tag> createTag(Tag tag);  // locked
  // Refuses a display name whose normalised form another tag has, deleted ones included.
  Future<Tag> updateTag(Tsid id, std::optional<std::int64_t> colorRGB, std::optional<std::string> name);  // locked
  Future<std::optional<Tag>> deleteTag(Tsid id);                                                           // locked
  Future<Tag> restoreTag(Tsid id);                                                                         // locked
  Future<std::optional<Tag>> getTagByNormalizedName(std::string normalizedName, bool activeOnly = true);   // locked
  Future<std::vector<Tag>> getAllTags();                                                                   // locked
  Future<Tag> getTag(Tsid id);                                                                             // locked
  Future<std::vector<Tag>> getTagsByIds(std::vector<Tsid> ids);
  Future<std::vector<persistence::TagsHierarchy>> getTagHierarchies(std::vector<Tsid> ids);
  Future<std::optional<persistence::TagsHierarchy>> getTagHierarchy(Tsid id);
  Future<persistence::TagsHierarchy> createTagHierarchy(Tsid rootTagCoordinateId, Tsid rootTagId, Tsid ownerId,
                                                        std::string name);
  // Refused, with nothing changed, for an id without an active hierarchy or one still referenced.
  Future<std::optional<persistence::TagsHierarchy>> deleteTagHierarchy(Tsid id);
  // Fails, with nothing stored, when the parent is not a node of the tree.
  Future<persistence::TagsHierarchy> addTagToHierarchy(Tsid hierarchyId, std::int64_t parentInternalId,
                                                       Tsid tagCoordinateId, Tsid tagId);
  // Nodes added in one write, each below the node it names: one already in the tree or one given before it.
  struct NewNode {
    std::optional<std::size_t> parentIndex;  // none: below `parentInternalId`
    Tsid tagCoordinateId;
    Tsid tagId;
  };
  struct AddedNodes {
    persistence::TagsHierarchy hierarchy;
    std::vector<std::int64_t> internalIds;  // one per node given, in order
  };
  // As `addTagToHierarchy` for each node in turn; nothing is stored when any of them fails.
  Future<AddedNodes> addTagsToHierarchy(Tsid hierarchyId, std::int64_t parentInternalId, std::vector<NewNode> nodes);
  // Fails for the root, which has no parent to lift its children to.
  Future<RemovedFromHierarchy> removeTagFromHierarchy(Tsid hierarchyId, std::int64_t internalId);
  Future<std::string> getNextHierarchyName(std::string base);

  // Announces the tag written by a transaction that is over once the write completes (created, restored or deleted
  // inside the caller's transaction).
  Future<Tag> announceTag(Future<Tag> write);
  Future<std::optional<Tag>> announceTag(Future<std::optional<Tag>> write);

  // Whether the user owns the tag or holds an edit permission on its coordinate (given to them or to everyone).
  Future<bool> canEditTag(Tsid tagId, Tsid tagCoordinateId, Tsid userId);

  // Runs the body in one transaction of the repository's executor.
  template <class R>
  Future<R> inTransaction(std::function<Future<R>()> body) {
    return transaction<R>(std::move(body));
  }

 private:
  template <class R>
  Future<R> locked(std::function<Future<R>()> body) {
    return lock_.synchronized(std::move(body));
  }
  template <class R>
  Future<R> announced(Future<R> write, const char* table, std::function<Tsid(const R&)> idOf);
  std::shared_ptr<persistence::IdGenerator> ids_;
  std::shared_ptr<core::EventBroker> broker_;
  platform::async::FifoLock lock_;
};

// The texts of the module, in English and Portuguese.
class TagsLocalizations {
 public:
  virtual ~TagsLocalizations() = default;
  virtual std::string localeName() const = 0;
  virtual std::string tags() const = 0;
  virtual std::string tagNameCannotBeEmpty() const = 0;
  virtual std::string tagNameTooLong() const = 0;
  virtual std::string tagsHierarchy() const = 0;
  virtual std::string genericError() const = 0;
  virtual std::string manageTags() const = 0;
  virtual std::string createTag() const = 0;
  virtual std::string createTagAssistant() const = 0;
  virtual std::string noTagsCreatedYet() const = 0;
  virtual std::string noResults() const = 0;
  virtual std::string noResultsDescription() const = 0;
  virtual std::string name() const = 0;
  virtual std::string mandatoryField() const = 0;
  virtual std::string duplicatedTagName() const = 0;
  virtual std::string create() const = 0;
  virtual std::string cancel() const = 0;
  virtual std::string save() const = 0;
  virtual std::string editTag() const = 0;
  virtual std::string deleteLabel() const = 0;
  virtual std::string deleteTag() const = 0;
  virtual std::string deleteTagConfirmation() const = 0;
  virtual std::string selectColor() const = 0;
  virtual std::string search() const = 0;

  // The texts of a view subtree.
  static std::shared_ptr<const TagsLocalizations> of(const core::LoadedLocalizations& context) {
    return context.get<TagsLocalizations>();
  }
};

// English or Portuguese; any other language fails with core::UnsupportedLocaleError.
std::shared_ptr<const TagsLocalizations> lookupTagsLocalizations(const core::Locale& locale);

class TagsLocalizationsDelegate final : public core::LocalizationsDelegate<TagsLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override;
  Future<std::shared_ptr<const TagsLocalizations>> load(const core::Locale& locale) const override;
};

inline constexpr std::size_t kMaxTagNameLength = 30;
// UTF-16 code units of a UTF-8 text.
std::size_t utf16Length(const std::string& text);
// The text cut to the tag name's limit without splitting a character (the input rule of name fields).
std::string limitTagName(const std::string& text);

using TagsArtifact = std::variant<TagDto, TagHierarchy>;

struct CreatedHierarchy {
  TagHierarchy hierarchy;
  std::int64_t rootTagPositionInHierarchy = 1;
};
struct EditedHierarchy {
  TagHierarchy hierarchy;
  std::int64_t positionInHierarchy = 0;
};
// A tag to place in a hierarchy, with the tags to place below it.
struct TagSubtree {
  Tsid tagCoordinateId;
  std::vector<TagSubtree> children;
};
struct AddedSubtrees {
  TagHierarchy hierarchy;
  // The internal id each given tag got, in the pre-order of the subtrees given.
  std::vector<std::int64_t> positionsInHierarchy;
};
struct HierarchyWithMerges {
  TagHierarchy hierarchy;
  std::map<std::int64_t, std::int64_t> mergedTags;
};

struct TagsSynchronizationUpdateEvent {
  std::vector<TagDto> tags;
};

class TagsService : public core::BaseServiceWithArtifacts {
 public:
  static constexpr const char* serviceName = "service-tags";

  using NameValidator = std::function<std::optional<std::string>(std::optional<std::string>)>;

  virtual Future<std::optional<TagsArtifact>> getArtifactByCoordinateId(Tsid coordinateId) = 0;
  virtual Future<std::map<Tsid, TagsArtifact>> getArtifactsByCoordinatesIds(std::vector<Tsid> coordinateIds) = 0;
  virtual NameValidator validateTagName() = 0;
  virtual Future<std::vector<TagDto>> getAllTags() = 0;
  virtual Future<std::optional<TagDto>> getOrCreateByName(std::string name) = 0;
  virtual Future<CreatedHierarchy> createTagHierarchy(Tsid rootTagCoordinateId) = 0;
  virtual Future<TagHierarchy> deleteTagHierarchy(Tsid hierarchyId) = 0;
  virtual Future<EditedHierarchy> addTagToHierarchy(Tsid hierarchyCoordinateId, std::int64_t parentInternalId,
                                                    Tsid tagCoordinateId) = 0;
  virtual Future<HierarchyWithMerges> removeTagFromHierarchyWithMergeInfo(Tsid hierarchyCoordinateId,
                                                                          std::int64_t internalId) = 0;
  // Places whole subtrees below a node, as adding their tags one by one in pre-order would; this form adds them
  // one by one, the module's own service in one write.
  virtual Future<AddedSubtrees> addTagTreesToHierarchy(Tsid hierarchyCoordinateId, std::int64_t parentInternalId,
                                                       std::vector<TagSubtree> subtrees);
};

// A found artifact as the type the caller expects; another type is a type failure (std::bad_variant_access).
template <class T>
std::optional<T> artifactAs(const std::optional<TagsArtifact>& artifact) {
  if (!artifact) return std::nullopt;
  return std::get<T>(*artifact);
}

class TagsServicePrivate final : public TagsService, public std::enable_shared_from_this<TagsServicePrivate> {
 public:
  struct Dependencies {
    std::shared_ptr<TagsRepository> repository;
    std::shared_ptr<artifacts_references::ReferencesService> references;
    std::shared_ptr<core::EventBroker> broker;
    // The signed-in user's id; throws when nobody is signed in.
    std::function<Tsid()> currentUserId;
    // The application's configured locale, or none.
    std::function<std::optional<core::Locale>()> configuredLocale;
  };
  explicit TagsServicePrivate(Dependencies dependencies);
  // The window's one private service, made on first use from the main locator.
  static std::shared_ptr<TagsServicePrivate> instance(platform::locator::Locator& mainLocator);

  std::string moduleName() const override { return kModuleName; }
  std::string getModuleShortName(const core::Locale& locale) const override;
  std::vector<std::string> handledArtifactTypes() const override { return {kTagArtifactType, kTagHierarchyArtifactType}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto coordinate) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<ArtifactCoordinateDto> coordinates) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> coordinateIds) override;
  Future<std::optional<TagsArtifact>> getArtifactByCoordinateId(Tsid coordinateId) override;
  Future<std::map<Tsid, TagsArtifact>> getArtifactsByCoordinatesIds(std::vector<Tsid> coordinateIds) override;
  NameValidator validateTagName() override;
  Future<std::vector<TagDto>> getAllTags() override;
  Future<std::optional<TagDto>> getOrCreateByName(std::string name) override;
  Future<CreatedHierarchy> createTagHierarchy(Tsid rootTagCoordinateId) override;
  Future<TagHierarchy> deleteTagHierarchy(Tsid hierarchyId) override;
  Future<EditedHierarchy> addTagToHierarchy(Tsid hierarchyCoordinateId, std::int64_t parentInternalId,
                                            Tsid tagCoordinateId) override;
  Future<HierarchyWithMerges> removeTagFromHierarchyWithMergeInfo(Tsid hierarchyCoordinateId,
                                                                  std::int64_t internalId) override;
  Future<AddedSubtrees> addTagTreesToHierarchy(Tsid hierarchyCoordinateId, std::int64_t parentInternalId,
                                               std::vector<TagSubtree> subtrees) override;

  // The screen's side.
  Future<std::optional<TagDto>> getTagByName(std::string name);
  Future<TagDto> getTag(Tsid id);
  Future<TagDto> createTag(Tag tag);
  // Refused unless the signed-in user may edit the tag.
  Future<TagDto> updateTag(Tsid id, std::optional<std::int64_t> colorRGB, std::optional<std::string> name);
  Future<std::optional<TagDto>> deleteTag(Tsid id);
  Future<std::optional<TagHierarchy>> getTagHierarchy(Tsid id);
  // One listener set at a time.
  void initSynchronizationEventListeners();
  void closeSynchronizationEventListeners();
  bool hasSynchronizationEventListener() const { return !listeners_.empty(); }
  platform::async::Stream<TagsSynchronizationUpdateEvent> tagsUIStream() const { return updates_->stream(); }
  // Reads the whole catalogue and hands it to the listeners of tagsUIStream; a failed read sends nothing.
  Future<void> handleTagsUpdate();
  void publishUpdate(TagsSynchronizationUpdateEvent event);

  const Dependencies& dependencies() const { return deps_; }
  // The configured locale, British English when none is set.
  core::Locale locale() const;

 private:
  Dependencies deps_;
  std::vector<std::unique_ptr<persistence::data_sources::SynchronizationEventListener>> listeners_;
  std::shared_ptr<platform::async::StreamController<TagsSynchronizationUpdateEvent>> updates_;
  platform::logging::Logger logger_{"Tags Private Service"};
};

// What the locator hands out: forwards every public operation to the private service.
class TagsServicePublic final : public TagsService {
 public:
  explicit TagsServicePublic(std::shared_ptr<TagsServicePrivate> inner) : inner_(std::move(inner)) {}
  std::string moduleName() const override { return inner_->moduleName(); }
  std::string getModuleShortName(const core::Locale& l) const override { return inner_->getModuleShortName(l); }
  std::vector<std::string> handledArtifactTypes() const override { return inner_->handledArtifactTypes(); }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto c) override {
    return inner_->getArtifactMetadataByCoordinate(std::move(c));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<ArtifactCoordinateDto> c) override {
    return inner_->getArtifactMetadataByCoordinates(std::move(c));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) override {
    return inner_->getArtifactMetadataByCoordinatesIds(std::move(ids));
  }
  Future<std::optional<TagsArtifact>> getArtifactByCoordinateId(Tsid id) override {
    return inner_->getArtifactByCoordinateId(id);
  }
  Future<std::map<Tsid, TagsArtifact>> getArtifactsByCoordinatesIds(std::vector<Tsid> ids) override {
    return inner_->getArtifactsByCoordinatesIds(std::move(ids));
  }
  NameValidator validateTagName() override { return inner_->validateTagName(); }
  Future<std::vector<TagDto>> getAllTags() override { return inner_->getAllTags(); }
  Future<std::optional<TagDto>> getOrCreateByName(std::string name) override {
    return inner_->getOrCreateByName(std::move(name));
  }
  Future<CreatedHierarchy> createTagHierarchy(Tsid root) override { return inner_->createTagHierarchy(root); }
  Future<TagHierarchy> deleteTagHierarchy(Tsid id) override { return inner_->deleteTagHierarchy(id); }
  Future<EditedHierarchy> addTagToHierarchy(Tsid h, std::int64_t parent, Tsid tag) override {
    return inner_->addTagToHierarchy(h, parent, tag);
  }
  Future<HierarchyWithMerges> removeTagFromHierarchyWithMergeInfo(Tsid h, std::int64_t internalId) override {
    return inner_->removeTagFromHierarchyWithMergeInfo(h, internalId);
  }
  Future<AddedSubtrees> addTagTreesToHierarchy(Tsid h, std::int64_t parent, std::vector<TagSubtree> subtrees) override {
    return inner_->addTagTreesToHierarchy(h, parent, std::move(subtrees));
  }
  const std::shared_ptr<TagsServicePrivate>& privateService() const { return inner_; }

 private:
  std::shared_ptr<TagsServicePrivate> inner_;
};

inline constexpr const char* kTagsRoutePath = "/tags";
inline constexpr const char* kTagsRouteName = "tags-tags";
inline constexpr const char* kTagsRailEntryId = "tagsManager";
inline constexpr std::int64_t kTagsRailEntryOrder = 3;
inline constexpr const char* kTagsLocalizationsName = "TagsLocalizations";

core::NavigationRailEntry tagsRailEntry(const core::Locale& locale);

// Makes the owner's permissions of new artifacts (the base repository's "createPermissions") when nothing in the
// window does yet: a user permission to view, edit and share, written inside the caller's transaction.
// Without an executor, a change-logged one of the window's persistence is made at first use.
void ensureOwnerPermissionsFactory(platform::locator::Locator& mainLocator,
                                   std::shared_ptr<persistence::DatabaseExecutor> executor = nullptr);

// Routes, the service under "service-tags", the texts and the rail entry.
void registerPackage(platform::locator::Locator& mainLocator);

}  // namespace veltra::tags
