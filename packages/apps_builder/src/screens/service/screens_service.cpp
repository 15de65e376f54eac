#include "veltra/apps_builder/screens/screens_service.h"

#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "veltra/platform/intl/intl.h"

namespace veltra::apps_builder {

using artifacts_references::ArtifactCoordinateIdentity;
using persistence::ArtifactCoordinateDto;

namespace {

ArtifactCoordinateIdentity screenIdentity(Tsid screenId) {
  return ArtifactCoordinateIdentity{screenId, kScreenArtifactType, kScreensModule};
}

std::string screensErrorText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}

Future<ScreenContainer> storeContainer(std::shared_ptr<ScreensRepository> repository, ScreenContainer container) {
  auto inserting = repository->createScreenContainer(container);
  auto rowId = co_await inserting;
  if (rowId <= 0) {
    throw platform::async::StateError("Screen container with id " + container.id.toString() + " not created");
  }
  co_return container;
}

Future<std::vector<ScreenContainer>> storeLayout(std::shared_ptr<ScreensRepository> repository, ScreenLayout layout,
                                                 Tsid screenId) {
  // Only the predefined layouts can be shown again; any other tree would be stored and never drawn.
  if (!predefinedLayout(layout.id) || !(predefinedLayout(layout.id)->rootContainer.children.size() ==
                                        layout.rootContainer.children.size())) {
    throw ScreensException("Layout " + std::to_string(layout.id) + " is not one of the predefined layouts");
  }
  auto containers = buildLayoutContainers(layout, screenId);
  for (const auto& c : containers) {
    auto storing = storeContainer(repository, c);
    co_await storing;
  }
  co_return containers;
}

Future<std::optional<Screen>> storeScreen(std::shared_ptr<ScreensRepository> repository, Screen row) {
  auto inserting = repository->createScreen(row);
  auto rowId = co_await inserting;
  if (rowId < 1) co_return std::nullopt;
  co_return row;
}

Screen newScreenRow(std::string name, bool isMain, Tsid owner) {
  Screen row;
  row.id = newTsid();
  row.name = std::move(name);
  row.creationDate = core::currentDateTime();
  row.modifiedDate = row.creationDate;
  row.isMain = isMain;
  row.status = kScreenActive;
  row.ownerId = owner;
  return row;
}

// The save's steps, inside the caller's transaction.
Future<ScreenContent> saveSteps(std::shared_ptr<ScreensServicePrivate> self, Tsid screenId, ScreenContent current,
                                ScreenContent saved) {
  auto repository = self->dependencies().repository;
  auto references = self->dependencies().references;
  // A screen deleted meanwhile (by another window or device) takes no writes.
  auto reading = repository->getScreenById(screenId);
  auto stored = co_await reading;
  if (!stored) throw ScreensException("Screen " + screenId.toString() + " no longer exists");

  std::unordered_set<Tsid> currentContainerIds;
  for (const auto& c : current.containers) currentContainerIds.insert(c.id);
  std::vector<ScreenContainer> removed;
  for (const auto& c : saved.containers) {
    if (!currentContainerIds.count(c.id)) removed.push_back(c);
  }

  // Elements first: removed ones, then those of removed containers.
  std::vector<Tsid> candidates;
  std::unordered_set<Tsid> currentElementIds;
  for (const auto& cell : current.elements) currentElementIds.insert(cell.element.id);
  for (const auto& cell : saved.elements) {
    if (currentElementIds.count(cell.element.id)) continue;
    auto deleting = repository->deleteElement(cell.element.id);
    auto row = co_await deleting;
    if (row.artifactReferenceId) candidates.push_back(*row.artifactReferenceId);
  }
  std::unordered_set<Tsid> deletedElements;
  for (const auto& cell : saved.elements) {
    if (!currentElementIds.count(cell.element.id)) deletedElements.insert(cell.element.id);
  }
  for (const auto& c : removed) {
    auto listing = repository->getElementsByScreenContainer(c.id);
    auto rows = co_await listing;
    for (const auto& e : rows) {
      if (deletedElements.count(e.id)) continue;
      auto deleting = repository->deleteElement(e.id);
      auto row = co_await deleting;
      if (row.artifactReferenceId) candidates.push_back(*row.artifactReferenceId);
    }
  }

  // Containers: removed ones children first, then new and changed ones in tree order.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    auto deleting = repository->deleteScreenContainer(it->id);
    co_await deleting;
  }
  std::unordered_map<Tsid, const ScreenContainer*> savedContainers;
  for (const auto& c : saved.containers) savedContainers.emplace(c.id, &c);
  for (const auto& c : current.containers) {
    auto before = savedContainers.find(c.id);
    if (before == savedContainers.end()) {
      auto storing = storeContainer(repository, c);
      co_await storing;
      continue;
    }
    if (!(before->second->rect == c.rect)) {
      auto writing = repository->updateScreenContainerRect(c.id, c.rect);
      co_await writing;
    }
    if (!(before->second->meta == c.meta)) {
      auto writing = repository->updateScreenContainerMeta(c.id, c.meta);
      co_await writing;
    }
  }
  if (self->afterContainersWrittenForTesting) self->afterContainersWrittenForTesting();

  // New elements; artifacts get their reference from the screen's coordinate.
  std::unordered_set<Tsid> savedElementIds;
  for (const auto& cell : saved.elements) savedElementIds.insert(cell.element.id);
  std::optional<ArtifactCoordinateDto> screenCoordinate;
  std::vector<CellElement> placed;
  for (const auto& cell : current.elements) {
    if (savedElementIds.count(cell.element.id)) {
      placed.push_back(cell);
      continue;
    }
    Element row = cell.element;
    if (cell.artifactCoordinateId) {
      if (!screenCoordinate) {
        auto finding = references->getArtifactCoordinate(screenIdentity(screenId));
        screenCoordinate = co_await finding;
        if (!screenCoordinate) {
          throw platform::async::StateError("Screen " + screenId.toString() + " has no artifact coordinate");
        }
      }
      auto referencing = references->createReference(*cell.artifactCoordinateId, screenCoordinate->id);
      auto reference = co_await referencing;
      row.artifactReferenceId = reference.id;
    }
    auto inserting = repository->createElement(row);
    auto rowId = co_await inserting;
    if (rowId < 1) throw platform::async::StateError("Element with id " + row.id.toString() + " not created");
    placed.push_back(CellElement{row, std::nullopt});
  }

  // References no element of any screen uses any more.
  if (!candidates.empty()) {
    auto listing = repository->getAllElements();
    auto all = co_await listing;
    std::unordered_set<Tsid> used;
    for (const auto& e : all) {
      if (e.artifactReferenceId) used.insert(*e.artifactReferenceId);
    }
    std::unordered_set<Tsid> asked;
    for (Tsid candidate : candidates) {
      if (used.count(candidate) || !asked.insert(candidate).second) continue;
      auto deleting = references->deleteReferenceById(candidate);
      co_await deleting;
    }
  }
  co_return ScreenContent{current.containers, placed};
}

// Containers of the source in tree order: roots in read order, then breadth first.
std::vector<ScreenContainer> treeOrder(const std::vector<ScreenContainer>& all, Tsid screenId) {
  std::vector<ScreenContainer> mine;
  for (const auto& c : all) {
    if (c.screenId == screenId) mine.push_back(c);
  }
  std::vector<ScreenContainer> out;
  std::unordered_set<Tsid> listed;
  for (const auto& c : mine) {
    if (!c.associatedParentContainer) {
      out.push_back(c);
      listed.insert(c.id);
    }
  }
  std::unordered_map<Tsid, std::vector<const ScreenContainer*>> children;
  for (const auto& c : mine) {
    if (c.associatedParentContainer) children[*c.associatedParentContainer].push_back(&c);
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto kids = children.find(out[i].id);
    if (kids == children.end()) continue;
    for (const auto* kid : kids->second) {
      if (listed.insert(kid->id).second) out.push_back(*kid);
    }
  }
  return out;
}

// The first copy name no active screen has: " (Copy", the number by the locale's plural rule, ")".
Future<std::string> cloneName(std::shared_ptr<ScreensServicePrivate> self, std::string name) {
  auto t = self->texts();
  auto reading = self->getAllScreens();
  auto screens = co_await reading;
  std::unordered_set<std::string> taken;
  for (const auto& s : screens) taken.insert(s.name);
  for (std::int64_t n = 1;; ++n) {
    std::string number;
    if (platform::intl::pluralCategory(t->localeName, static_cast<double>(n)) != platform::intl::PluralCategory::one) {
      number = " " + std::to_string(n);
    }
    std::string candidate = name + t->copy + number + ")";
    if (!taken.count(candidate)) co_return candidate;
  }
}

Future<std::optional<ClonedScreen>> cloneSteps(std::shared_ptr<ScreensServicePrivate> self, Tsid screenId) {
  auto repository = self->dependencies().repository;
  auto references = self->dependencies().references;
  auto reading = repository->getScreenById(screenId);
  auto source = co_await reading;
  if (!source) co_return std::nullopt;
  // Named inside the transaction, so no screen made meanwhile takes the same copy name.
  auto naming = cloneName(self, source->name);
  std::string copyName = co_await naming;
  Screen row = newScreenRow(copyName, false, self->currentOwnerId());
  auto inserting = repository->createScreen(row);
  if (co_await inserting < 1) {
    throw platform::async::StateError("Failed to create the clone of screen " + screenId.toString());
  }
  auto listing = repository->getAllScreenContainers();
  auto all = co_await listing;
  auto sources = treeOrder(all, screenId);
  std::unordered_map<Tsid, Tsid> newIds;
  for (const auto& c : sources) newIds.emplace(c.id, newTsid());
  ClonedScreen out{{}, {}, row};
  for (const auto& c : sources) {
    ScreenContainer copy = c;
    copy.id = newIds.at(c.id);
    copy.associatedParentContainer =
        c.associatedParentContainer ? std::optional<Tsid>(newIds.at(*c.associatedParentContainer)) : std::nullopt;
    copy.screenId = row.id;
    auto storing = repository->createScreenContainer(copy);
    if (co_await storing < 1) {
      throw platform::async::StateError("Failed to copy screen container " + c.id.toString());
    }
    out.containers.push_back(copy);
  }
  auto finding = references->getArtifactCoordinate(screenIdentity(row.id));
  auto coordinate = co_await finding;
  if (!coordinate) throw platform::async::StateError("No coordinate found for the clone " + row.id.toString());
  for (const auto& c : sources) {
    auto elementsOf = repository->getElementsByScreenContainer(c.id);
    auto elements = co_await elementsOf;
    for (const auto& e : elements) {
      std::optional<Tsid> reference;
      if (e.artifactReferenceId) {
        auto readingReference = references->getArtifactReferenceById(*e.artifactReferenceId);
        auto old = co_await readingReference;
        if (!old) continue;
        auto readingDestination = references->getArtifactCoordinateById(old->destinationArtifactCoordinateId);
        auto destination = co_await readingDestination;
        if (!destination) continue;
        auto referencing = references->createReference(destination->id, coordinate->id);
        reference = (co_await referencing).id;
      }
      Element copy = e;
      copy.id = newTsid();
      copy.screenContainerId = newIds.at(c.id);
      copy.artifactReferenceId = reference;
      auto storing = repository->createElement(copy);
      if (co_await storing < 1) throw platform::async::StateError("Failed to copy element " + e.id.toString());
      out.elements.push_back(copy);
    }
  }
  co_return out;
}

Future<std::optional<ClonedScreen>> cloneAll(std::shared_ptr<ScreensServicePrivate> self, Tsid screenId,
                                             platform::logging::Logger logger) {
  try {
    std::function<Future<std::optional<ClonedScreen>>()> body = [self, screenId] { return cloneSteps(self, screenId); };
    auto running = self->dependencies().repository->inTransaction<std::optional<ClonedScreen>>(body);
    co_return co_await running;
  } catch (...) {
    logger.severe("Failed to clone screen " + screenId.toString(), screensErrorText(std::current_exception()));
    co_return std::nullopt;
  }
}

}  // namespace

ScreensServicePrivate::ScreensServicePrivate(Dependencies dependencies) : deps_(std::move(dependencies)) {}

std::shared_ptr<const AppsBuilderLocalizations> ScreensServicePrivate::texts() const {
  return appsBuilderTextsFor(deps_.configuredLocale ? deps_.configuredLocale() : std::nullopt);
}

Future<LoadedScreens> ScreensServicePrivate::loadAll() {
  auto self = shared_from_this();
  // Started together, the two large reads go to different readers (the small one after the first): the load
  // takes as long as the longer of them. Each is awaited, so a failure of one never goes unobserved.
  auto readingContainers = self->getAllScreenContainers();
  auto readingElements = self->getAllElements();
  auto readingScreens = self->getAllScreens();
  LoadedScreens out;
  std::exception_ptr failure;
  try {
    out.screens = co_await readingScreens;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    out.containers = co_await readingContainers;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  try {
    out.elements = co_await readingElements;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  co_return out;
}

OrderedMap<Screen> ScreensServicePrivate::buildScreensMap(std::vector<Screen> screens) {
  OrderedMap<Screen> out;
  for (auto& s : screens) {
    Tsid id = s.id;
    out.put(id, std::move(s));
  }
  return out;
}

OrderedMap<ScreenContainer> ScreensServicePrivate::buildScreenContainersMap(std::vector<ScreenContainer> containers) {
  OrderedMap<ScreenContainer> out;
  for (auto& c : containers) {
    Tsid id = c.id;
    out.put(id, std::move(c));
  }
  return out;
}

OrderedMap<Element> ScreensServicePrivate::buildElementByScreenContainerMap(std::vector<Element> elements) {
  OrderedMap<Element> out;
  for (auto& e : elements) {
    Tsid container = e.screenContainerId;
    out.put(container, std::move(e));
  }
  return out;
}

Future<std::optional<Screen>> ScreensServicePrivate::createScreen(std::string name, bool isMain) {
  Screen row = newScreenRow(std::move(name), isMain, currentOwnerId());
  auto repository = deps_.repository;
  return repository->inTransaction<std::optional<Screen>>([repository, row] { return storeScreen(repository, row); });
}

Future<std::vector<ScreenContainer>> ScreensServicePrivate::createScreenLayout(ScreenLayout layout, Tsid screenId) {
  auto repository = deps_.repository;
  return repository->inTransaction<std::vector<ScreenContainer>>(
      [repository, layout, screenId] { return storeLayout(repository, layout, screenId); });
}

namespace {
Future<std::pair<Screen, std::vector<ScreenContainer>>> createWithLayoutSteps(std::shared_ptr<ScreensRepository> repository,
                                                                              Screen row, ScreenLayout layout) {
  auto storing = storeScreen(repository, row);
  auto screen = co_await storing;
  if (!screen) throw ScreensException("Screen " + row.id.toString() + " not created");
  auto laying = storeLayout(repository, layout, screen->id);
  auto containers = co_await laying;
  co_return std::make_pair(*screen, containers);
}
}  // namespace

Future<std::pair<Screen, std::vector<ScreenContainer>>> ScreensServicePrivate::createScreenWithLayout(
    std::string name, bool isMain, ScreenLayout layout) {
  Screen row = newScreenRow(std::move(name), isMain, currentOwnerId());
  auto repository = deps_.repository;
  return repository->inTransaction<std::pair<Screen, std::vector<ScreenContainer>>>(
      [repository, row, layout] { return createWithLayoutSteps(repository, row, layout); });
}

Future<ScreenContent> ScreensServicePrivate::saveScreen(Tsid screenId, ScreenContent current, ScreenContent saved) {
  auto self = shared_from_this();
  return deps_.repository->inTransaction<ScreenContent>(
      [self, screenId, current, saved] { return saveSteps(self, screenId, current, saved); });
}

Future<std::optional<ClonedScreen>> ScreensServicePrivate::cloneScreen(Tsid screenId) {
  auto self = shared_from_this();
  co_return co_await cloneAll(self, screenId, self->logger_);
}

Future<std::optional<Tsid>> ScreensServicePrivate::getReferencedArtifactCoordinateId(Tsid referenceId) {
  auto reading = deps_.references->getArtifactReferenceById(referenceId);
  auto reference = co_await reading;
  if (!reference) co_return std::nullopt;
  co_return reference->destinationArtifactCoordinateId;
}

Future<bool> ScreensServicePrivate::mayView(Tsid coordinateId) {
  if (!deps_.effectivePermissions) co_return true;
  auto asking = deps_.effectivePermissions({coordinateId});
  auto granted = co_await asking;
  auto it = granted.find(coordinateId);
  co_return it != granted.end() && it->second.count(persistence::ArtifactPermissionType::view) != 0;
}

Future<core::ArtifactMetadataById> ScreensServicePrivate::getArtifactMetadataByCoordinates(
    std::vector<ArtifactCoordinateDto> coordinates) {
  core::ArtifactMetadataById out;
  if (coordinates.empty()) co_return out;
  std::vector<Tsid> ids;
  for (const auto& c : coordinates) ids.push_back(c.artifactId);
  auto reading = deps_.repository->getScreensMetadata(ids);
  auto rows = co_await reading;
  std::unordered_map<Tsid, persistence::ArtifactMetadataProperties> byId;
  for (const auto& r : rows) byId.emplace(r.id, r);
  for (const auto& c : coordinates) {
    auto found = byId.find(c.artifactId);
    if (found == byId.end()) continue;
    out.insert_or_assign(c.id, core::ArtifactMetadata(c.id, found->second.name, kScreensModule,
                                                      core::IconData{0xE873, core::kOutlinedSymbolsFont, std::nullopt},
                                                      found->second.ownerId));
  }
  co_return out;
}

Future<core::ArtifactMetadataById> ScreensServicePrivate::getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) {
  auto self = shared_from_this();
  if (ids.empty()) co_return core::ArtifactMetadataById{};
  auto reading = self->deps_.references->getArtifactsCoordinatesByIds(ids);
  auto coordinates = co_await reading;
  co_return co_await self->getArtifactMetadataByCoordinates(coordinates);
}

Future<std::vector<ScreenDto>> ScreensServicePrivate::getAvailableScreensDetails() {
  auto self = shared_from_this();
  auto screens = co_await self->getAllScreens();
  std::vector<ScreenDto> out;
  if (screens.empty()) co_return out;
  std::vector<ArtifactCoordinateIdentity> identities;
  for (const auto& s : screens) identities.push_back(screenIdentity(s.id));
  auto reading = self->deps_.references->getArtifactCoordinates(identities);
  auto coordinates = co_await reading;
  std::unordered_map<Tsid, const ArtifactCoordinateDto*> byArtifact;
  for (const auto& c : coordinates) {
    if (c.module == kScreensModule && c.moduleArtifactType == kScreenArtifactType) byArtifact.emplace(c.artifactId, &c);
  }
  for (const auto& s : screens) {
    auto found = byArtifact.find(s.id);
    if (found == byArtifact.end()) continue;
    out.push_back(ScreenDto{s.id, s.name, s.creationDate, s.modifiedDate, s.isMain, *found->second, s.ownerId});
  }
  co_return out;
}

Future<std::optional<core::ArtifactMetadata>> ScreensServicePublic::getArtifactMetadataByCoordinate(
    persistence::ArtifactCoordinateDto coordinate) {
  Tsid id = coordinate.id;
  auto reading = inner_->getArtifactMetadataByCoordinates({coordinate});
  auto found = co_await reading;
  auto it = found.find(id);
  if (it == found.end()) co_return std::nullopt;
  co_return it->second;
}

}  // namespace veltra::apps_builder
