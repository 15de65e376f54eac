#include "veltra/apps_builder/navigation_bar/navigation_bar_service.h"

#include <map>
#include <set>
#include <unordered_set>

#include "veltra/core/shared/models/enum_members.h"
#include "veltra/persistence/database/daos/navigation_bar/navigation_bar_dao.h"

namespace veltra::apps_builder {

using artifacts_references::ArtifactCoordinateIdentity;
using persistence::ArtifactCoordinateDto;
using persistence::DatabaseHandle;
using persistence::NavigationBarDao;
using platform::async::StateError;

namespace {

using NavDb = std::shared_ptr<DatabaseHandle>;

template <class R, class F>
std::function<Future<R>(NavDb)> withNavigationDao(F f) {
  return [f](NavDb db) -> Future<R> { return f(db->accessObject<NavigationBarDao>()); };
}

Future<std::int64_t> insertBarOrMinusOne(std::shared_ptr<NavigationBarDao> dao, NavigationBar bar) {
  try {
    co_return co_await dao->insertNavigationBar(bar);
  } catch (...) {
    co_return -1;
  }
}

Future<std::int64_t> insertEntryOrThrow(std::shared_ptr<NavigationBarDao> dao, NavigationEntry entry) {
  try {
    co_return co_await dao->insertNavigationEntry(entry);
  } catch (...) {
    throw std::runtime_error("Error creating navigation entry.");
  }
}

// The form the landed access object lacks: a run of new entries in one job, in the order given.
class NavigationEntriesBatchDao final : public NavigationBarDao {
 public:
  using NavigationBarDao::NavigationBarDao;
  Future<std::vector<std::int64_t>> insertNavigationEntries(std::vector<NavigationEntry> rows) const {
    return write<std::vector<std::int64_t>>([table = navigationEntries(), rows = std::move(rows)](Executor& q) {
      std::vector<std::int64_t> ids;
      ids.reserve(rows.size());
      for (const auto& row : rows) ids.push_back(table->insertRow(q, row));
      return ids;
    });
  }
};

Future<std::vector<std::int64_t>> insertEntriesOrThrow(std::shared_ptr<NavigationEntriesBatchDao> dao,
                                                       std::vector<NavigationEntry> entries) {
  try {
    co_return co_await dao->insertNavigationEntries(std::move(entries));
  } catch (...) {
    throw std::runtime_error("Error creating navigation entry.");
  }
}

Future<NavigationEntry> updateEntryOrThrow(std::shared_ptr<NavigationBarDao> dao, NavigationEntry entry) {
  auto replaced = co_await dao->updateNavigationEntry(entry.toCompanion(false));
  if (!replaced) throw std::runtime_error("Error updating navigation entry.");
  co_return entry;
}

Future<std::int64_t> deleteEntryOrThrow(std::shared_ptr<NavigationBarDao> dao, Tsid id) {
  auto count = co_await dao->deleteNavigationEntry(id);
  if (count != 1) throw std::runtime_error("This method must delete one and only one entry.");
  co_return 1;
}

std::string actionTypeText(ActionType type) {
  return "ActionType." + std::string(core::enumMemberName(type));
}

// The steps of creates and saves, inside the caller's transaction.
class NavigationWriter {
 public:
  NavigationWriter(std::shared_ptr<NavigationBarServicePrivate> service)
      : service_(std::move(service)),
        repository_(service_->dependencies().repository),
        references_(service_->dependencies().references) {}

  Future<ArtifactCoordinateDto> coordinateOf(Tsid artifactId, std::string type = kNavigationEntryArtifactType) {
    auto finding = references_->getArtifactCoordinate(ArtifactCoordinateIdentity{artifactId, type, kNavigationBarModule});
    auto found = co_await finding;
    if (!found) throw StateError("The coordinate of " + type + " " + artifactId.toString() + " was not found");
    co_return *found;
  }

  Future<std::optional<ArtifactCoordinateDto>> targetOf(Action action) {
    if (!action.artifactId) co_return std::nullopt;
    // Entries of a bar share few targets: each is looked up once per save (the save's transaction keeps it).
    const std::pair<int, Tsid> key{action.type ? static_cast<int>(*action.type) : -1, *action.artifactId};
    if (auto known = targets_.find(key); known != targets_.end()) co_return known->second;
    std::vector<ArtifactCoordinateIdentity> tries;
    if (action.type == ActionType::screen) {
      tries.push_back({*action.artifactId, "screen", "screens"});
    } else if (action.type == ActionType::template_) {
      tries.push_back({*action.artifactId, "free_instance", "document_manager"});
      tries.push_back({*action.artifactId, "form_instance", "document_manager"});
    }
    for (const auto& identity : tries) {
      auto finding = references_->getArtifactCoordinate(identity);
      auto found = co_await finding;
      if (found) {
        targets_.emplace(key, *found);
        co_return found;
      }
    }
    co_return std::nullopt;
  }

  Future<ArtifactCoordinateDto> requireTarget(Action action) {
    if (!action.artifactId) throw StateError("The action has no target");
    auto finding = targetOf(action);
    auto found = co_await finding;
    if (!found) {
      throw StateError("The coordinate of " + (action.type ? actionTypeText(*action.type) : std::string("ActionType.null")) +
                       " " + action.artifactId->toString() + " was not found");
    }
    co_return *found;
  }

  Future<void> updateIconReferences(ArtifactCoordinateDto owner, std::optional<Tsid> newIcon, std::optional<Tsid> oldIcon) {
    if (newIcon == oldIcon) co_return;
    if (oldIcon) {
      auto deleting = references_->deleteReferenceByArtifactCoordinateIds(owner.id, *oldIcon);
      auto deleted = co_await deleting;
      if (!deleted) {
        service_->logger().warning("Moving the icon of " + owner.artifactId.toString() + " without its old reference to " +
                                   oldIcon->toString() + ": the reference was already gone");
      }
    }
    if (newIcon) {
      auto creating = references_->createReference(owner.id, *newIcon);
      co_await creating;
    }
  }

  Future<void> deleteActionReference(Action action, Tsid entryId) {
    auto finding = targetOf(action);
    auto target = co_await finding;
    if (!target) {
      service_->logger().warning("Entry " + entryId.toString() +
                                 " has no action reference to delete: the action coordinate was not found");
      co_return;
    }
    auto owner = co_await coordinateOf(entryId);
    auto deleting = references_->deleteReferenceByArtifactCoordinateIds(target->id, owner.id);
    auto deleted = co_await deleting;
    if (!deleted) {
      service_->logger().warning("Entry " + entryId.toString() +
                                 " has no action reference to delete: the reference was already gone");
    }
  }

  // A new entry waits for the next flush, which writes it with the new entries around it.
  void insertEntry(NavigationEntry entry) { newRows_.push_back(std::move(entry)); }

  // The new entries met so far, in the draft's top-down order: their coordinates and action references in one
  // call (each entry's coordinate, then its reference, as one by one), then their rows in one job. A new entry's
  // icon reference is made with the others of the same icon once every entry is in.
  Future<void> storeNewRows() {
    if (newRows_.empty()) co_return;
    auto rows = std::move(newRows_);
    newRows_.clear();
    std::vector<artifacts_references::NewCoordinateWithReference> items;
    items.reserve(rows.size());
    for (const auto& entry : rows) {
      artifacts_references::NewCoordinateWithReference item{entry.id, kNavigationBarModule, kNavigationEntryArtifactType,
                                                            "/", std::nullopt, std::nullopt};
      if (entry.action) {
        auto target = co_await requireTarget(*entry.action);
        item.destination = target.id;
      }
      items.push_back(std::move(item));
    }
    auto creating = references_->createArtifactCoordinatesWithReferences(std::move(items), true);
    auto created = co_await creating;
    if (created.size() != rows.size()) throw StateError("Error creating the coordinates of the navigation entries");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].icon) newEntriesOfIcon_[*rows[i].icon].push_back(created[i].coordinate.id);
    }
    std::function<Future<std::vector<std::int64_t>>(NavDb)> insert = [rows](NavDb db) {
      return insertEntriesOrThrow(db->accessObject<NavigationEntriesBatchDao>(), rows);
    };
    auto inserting = repository_->insert<std::vector<std::int64_t>>(std::move(insert));
    auto rowIds = co_await inserting;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i >= rowIds.size() || rowIds[i] <= 0) throw StateError("Error creating navigation entry " + rows[i].id.toString());
    }
  }

  // The icon references of the new entries: one read and one write per icon.
  Future<void> referenceNewEntriesIcons() {
    auto pending = std::move(newEntriesOfIcon_);
    newEntriesOfIcon_.clear();
    for (auto& [icon, owners] : pending) {
      auto creating = references_->createReferences(owners, icon, std::nullopt, true);
      co_await creating;
    }
  }

  Future<void> updateEntry(NavigationEntry draft, NavigationEntry saved) {
    if (!(draft.action == saved.action)) {
      if (saved.action) co_await deleteActionReference(*saved.action, saved.id);
      if (draft.action) {
        auto target = co_await requireTarget(*draft.action);
        auto owner = co_await coordinateOf(draft.id);
        auto referencing = references_->createReference(target.id, owner.id);
        co_await referencing;
      }
    }
    if (draft.icon != saved.icon) {
      auto owner = co_await coordinateOf(draft.id);
      co_await updateIconReferences(owner, draft.icon, saved.icon);
    }
    auto replacing = repository_->updateNavigationEntry(draft);
    co_await replacing;
  }

  Future<void> deleteEntry(NavigationEntry entry) {
    if (entry.action) co_await deleteActionReference(*entry.action, entry.id);
    if (entry.icon) {
      auto owner = co_await coordinateOf(entry.id);
      co_await updateIconReferences(owner, std::nullopt, entry.icon);
    }
    auto deleting = repository_->deleteNavigationEntry(entry.id);
    co_await deleting;
  }

 private:
  std::shared_ptr<NavigationBarServicePrivate> service_;
  std::shared_ptr<NavigationBarRepository> repository_;
  std::shared_ptr<artifacts_references::ReferencesService> references_;
  std::map<std::pair<int, Tsid>, ArtifactCoordinateDto> targets_;
  std::map<Tsid, std::vector<Tsid>> newEntriesOfIcon_;
  std::vector<NavigationEntry> newRows_;
};

Future<NavigationContent> saveNavigationSteps(std::shared_ptr<NavigationBarServicePrivate> self, NavigationContent draft,
                                              NavigationContent saved) {
  auto writer = std::make_shared<NavigationWriter>(self);
  auto repository = self->dependencies().repository;
  if (!(draft.bar() == saved.bar())) {
    auto replacing = repository->updateNavigationBar(draft.bar());
    if (!co_await replacing) throw StateError("Error updating navigation bar");
    if (draft.bar().icon != saved.bar().icon) {
      auto owner = co_await writer->coordinateOf(draft.bar().id, kNavigationBarArtifactType);
      co_await writer->updateIconReferences(owner, draft.bar().icon, saved.bar().icon);
    }
  }
  auto before = saved.entriesTopDown();
  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    if (!draft.contains(it->id)) co_await writer->deleteEntry(*it);
  }
  if (self->afterDeletionsForTesting) self->afterDeletionsForTesting();
  for (const auto& e : draft.entriesTopDown()) {
    const auto* old = saved.entry(e.id);
    if (!old) {
      writer->insertEntry(e);
    } else if (!(*old == e)) {
      // The writes keep the draft's top-down order (and the change log with them): the new rows go first.
      co_await writer->storeNewRows();
      co_await writer->updateEntry(e, *old);
    }
  }
  co_await writer->storeNewRows();
  co_await writer->referenceNewEntriesIcons();
  co_return draft;
}

Future<std::optional<NavigationBar>> createBarSteps(std::shared_ptr<NavigationBarServicePrivate> self,
                                                    std::optional<ArtifactCoordinateDto> icon,
                                                    NavigationBarConfigurations configurations) {
  auto bar = newNavigationBar(configurations, icon ? std::optional<Tsid>(icon->id) : std::nullopt);
  auto inserting = self->dependencies().repository->createNavigationBar(bar);
  auto rowId = co_await inserting;
  // A refused row undoes the coordinate and permissions made with it.
  if (rowId < 1) throw StateError("Navigation bar " + bar.id.toString() + " not inserted");
  if (icon) {
    NavigationWriter writer(self);
    auto owner = co_await writer.coordinateOf(bar.id, kNavigationBarArtifactType);
    co_await writer.updateIconReferences(owner, icon->id, std::nullopt);
  }
  co_return bar;
}

Future<std::optional<NavigationBar>> createBarOrNone(std::shared_ptr<NavigationBarServicePrivate> self,
                                                     std::optional<ArtifactCoordinateDto> icon,
                                                     NavigationBarConfigurations configurations) {
  try {
    std::function<Future<std::optional<NavigationBar>>()> body = [self, icon, configurations] {
      return createBarSteps(self, icon, configurations);
    };
    auto running = self->dependencies().repository->inTransaction<std::optional<NavigationBar>>(body);
    co_return co_await running;
  } catch (const StateError& e) {
    self->logger().severe("Failed to create navigation bar", std::string(e.what()));
    co_return std::nullopt;
  }
}

Future<IconMap> iconMapSteps(std::shared_ptr<NavigationBarServicePrivate> self, std::vector<NavigationEntry> entries,
                             NavigationBar bar) {
  std::vector<Tsid> ids;
  std::set<Tsid> seen;
  if (bar.icon && seen.insert(*bar.icon).second) ids.push_back(*bar.icon);
  for (const auto& e : entries) {
    if (e.icon && seen.insert(*e.icon).second) ids.push_back(*e.icon);
  }
  IconMap out;
  for (Tsid id : ids) {
    std::optional<EntryIconData> data;
    if (self->dependencies().loadIcon) {
      try {
        auto loading = self->dependencies().loadIcon(id);
        data = co_await loading;
      } catch (...) {
        data.reset();
      }
    }
    if (!data) {
      self->logger().severe("Failed to get icon " + id.toString() + ".");
      continue;
    }
    out.insert_or_assign(id, *data);
  }
  co_return out;
}

}  // namespace

// ---- repository ------------------------------------------------------------------------------------------------

NavigationBarRepository::NavigationBarRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                                                 platform::locator::Locator* mainLocator)
    : BaseRepository(std::move(executor), {}, mainLocator) {}

Future<std::int64_t> NavigationBarRepository::createNavigationBar(NavigationBar bar) {
  std::vector<ArtifactCoordinateDto> coordinates;
  coordinates.emplace_back(bar.id, kNavigationBarModule, kNavigationBarArtifactType, "/");
  auto insertRow = withNavigationDao<std::int64_t>([bar](auto dao) { return insertBarOrMinusOne(dao, bar); });
  return insertWithArtifact<ArtifactCoordinateDto, std::int64_t>(coordinates, insertRow);
}

Future<bool> NavigationBarRepository::updateNavigationBar(NavigationBar bar) {
  return update<bool>(withNavigationDao<bool>([bar](auto dao) { return dao->updateNavigationBar(bar.toCompanion(false)); }));
}

Future<std::int64_t> NavigationBarRepository::createNavigationEntry(NavigationEntry entry) {
  return insert<std::int64_t>(withNavigationDao<std::int64_t>([entry](auto dao) { return insertEntryOrThrow(dao, entry); }));
}

Future<NavigationEntry> NavigationBarRepository::updateNavigationEntry(NavigationEntry entry) {
  return update<NavigationEntry>(
      withNavigationDao<NavigationEntry>([entry](auto dao) { return updateEntryOrThrow(dao, entry); }));
}

Future<std::int64_t> NavigationBarRepository::deleteNavigationEntry(Tsid id) {
  return remove<std::int64_t>(withNavigationDao<std::int64_t>([id](auto dao) { return deleteEntryOrThrow(dao, id); }), id);
}

Future<std::vector<NavigationBar>> NavigationBarRepository::getNavigationBars() {
  return select<std::vector<NavigationBar>>(
      withNavigationDao<std::vector<NavigationBar>>([](auto dao) { return dao->getAllNavigationBars(); }));
}

Future<std::vector<NavigationEntry>> NavigationBarRepository::getAllNavigationEntries() {
  return select<std::vector<NavigationEntry>>(
      withNavigationDao<std::vector<NavigationEntry>>([](auto dao) { return dao->getAllNavigationEntries(); }));
}

// ---- service ---------------------------------------------------------------------------------------------------

NavigationBarServicePrivate::NavigationBarServicePrivate(Dependencies dependencies) : deps_(std::move(dependencies)) {}

Future<std::optional<NavigationBar>> NavigationBarServicePrivate::createNavigationBar(
    std::optional<ArtifactCoordinateDto> icon, NavigationBarConfigurations configurations) {
  return createBarOrNone(shared_from_this(), std::move(icon), std::move(configurations));
}

Future<NavigationContent> NavigationBarServicePrivate::saveNavigationBar(NavigationContent draft, NavigationContent saved) {
  auto self = shared_from_this();
  if (draft == saved) return Future<NavigationContent>::value(draft);
  return deps_.repository->inTransaction<NavigationContent>(
      [self, draft, saved] { return saveNavigationSteps(self, draft, saved); });
}

Future<IconMap> NavigationBarServicePrivate::buildIconMap(std::vector<NavigationEntry> entries, NavigationBar bar) {
  return iconMapSteps(shared_from_this(), std::move(entries), std::move(bar));
}

}  // namespace veltra::apps_builder
