// Rows of free documents changed underneath an open screen (by the backend or another window) turned into update
// events on the four feature streams. Every problem with one notice is logged and ends its handling.

#include <algorithm>
#include <set>

#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/utils/conversion_from_persistence.h"
#include "veltra/document_manager/utils/json_reading.h"

namespace veltra::document_manager {

using Event = DocManagerSynchronizationUpdateEvent;
using Ids = FreeDocumentServicePrivate::ArtifactCoordinateIds;
using SyncSelf = std::shared_ptr<FreeDocumentServicePrivate>;

constexpr const char* kFreeDocumentsTableName = "document_manager__free_documents";

struct SyncSteps {
  static void emit(const SyncSelf& self, DocManagerFeatures feature, Event event) {
    self->getFeatureController(feature).add(std::move(event));
  }

  static std::vector<Tsid> idsOf(const std::optional<Ids>& ids, DocManagerUpdatedElement wanted) {
    std::vector<Tsid> out;
    if (!ids) return out;
    for (const auto& [type, set] : *ids) {
      if (type != wanted && type != DocManagerUpdatedElement::all) continue;
      out.insert(out.end(), set.begin(), set.end());
    }
    return out;
  }

  static Future<void> templates(SyncSelf self, DocManagerUpdatedElement type, std::optional<Ids> ids,
                                std::optional<persistence::TableUpdateEventData> data) {
    Event event;
    event.updatedElementType = type;
    if (!ids) {
      // A row written through the backend names no coordinate: a listener for every template (the home) reads the
      // document of the row, and lets an instance pass.
      if (!data || data->tableName != kFreeDocumentsTableName) co_return;
      const auto id = primaryId(*data);
      if (!id) co_return;
      auto document = co_await self->getActiveFreeDocumentForSetupById(*id);
      if (!document) event.removedTemplateIds.insert(*id);
      else if (document->artifactType == persistence::FreeDocumentArtifactType::template_)
        event.templates.insert_or_assign(*id, std::move(*document));
      else co_return;
      emit(self, DocManagerFeatures::templates, std::move(event));
      co_return;
    }
    for (Tsid coordinateId : idsOf(ids, DocManagerUpdatedElement::templates)) {
      auto coordinate = co_await self->deps_.references->getArtifactCoordinateById(coordinateId);
      if (!coordinate) {
        self->logger_.severe("Coordinate not found");
        continue;
      }
      auto document = co_await self->getActiveFreeDocumentForSetupById(coordinate->artifactId);
      if (!document) event.removedTemplateIds.insert(coordinate->artifactId);
      else event.templates.insert_or_assign(coordinate->artifactId, std::move(*document));
    }
    emit(self, DocManagerFeatures::templates, std::move(event));
  }

  static Future<void> dataSources(SyncSelf self, std::optional<Ids> ids) {
    if (!ids) co_return;
    Event event;
    event.updatedElementType = DocManagerUpdatedElement::dmDataSources;
    for (Tsid coordinateId : idsOf(ids, DocManagerUpdatedElement::dmDataSources)) {
      auto coordinate = co_await self->deps_.references->getArtifactCoordinateById(coordinateId);
      if (!coordinate) {
        self->logger_.severe("Coordinate not found");
        continue;
      }
      auto sources = co_await self->getDMDataSourceByDocumentId(coordinate->artifactId);
      if (!sources) {
        self->logger_.warning("Could not get dm data source");
        continue;
      }
      event.dmDataSourcesByDocumentId.insert_or_assign(coordinate->artifactId, std::move(*sources));
    }
    emit(self, DocManagerFeatures::dmDataSources, std::move(event));
  }

  static std::optional<Tsid> primaryId(const persistence::TableUpdateEventData& data) {
    auto it = data.primaryKey.find("id");
    if (it == data.primaryKey.end()) return std::nullopt;
    return it->second;
  }

  // The stored element of `id` joins the event: changed, or removed when no row is left.
  static Future<void> readElement(SyncSelf self, Tsid id, Event& event) {
    auto row = co_await self->getDocElementById(id);
    if (!row) {
      event.removedElementIds.push_back(id);
      co_return;
    }
    if (row->dmDataViewId) {
      self->logger_.fine("Skipping element sync for element " + id.toDecimal() + " - bound to data view");
      co_return;
    }
    TemplateElementPtr element;
    if (row->type == persistence::ElementType::cell) {
      auto cell = convertStaticCellElementFromPersistence(*row, false, false);
      if (row->artifactReferenceId) {
        auto reference = co_await self->deps_.references->getArtifactReferenceById(*row->artifactReferenceId);
        if (!reference) self->logger_.warning("Reference not found for cell " + cell.id.toDecimal());
        else cell = updateReference(cell, *reference);
      }
      element = std::make_shared<const CellElement>(std::move(cell));
    } else if (row->type == persistence::ElementType::table) {
      auto cells = co_await self->getCellElementsByContainerId(row->containerId);
      std::map<Tsid, persistence::FreeDocElement> byId;
      for (auto& c : cells) byId.emplace(c.id, std::move(c));
      try {
        element = std::make_shared<const TableElement>(convertStaticTableElementFromPersistence(byId, self->logger_, *row));
      } catch (const DocumentJsonError& e) {
        // Past the bounds or unreadable: the screen keeps what it shows; opened again, the table is set aside.
        self->logger_.warning("The stored table " + id.toDecimal() + " is not shown again: " + e.what());
        co_return;
      }
    }
    if (!element) {
      self->logger_.warning("Failed to convert element " + id.toDecimal());
      co_return;
    }
    event.elements.push_back(std::move(element));
  }

  // The containers of the documents the listener follows, as stored now.
  static Future<std::vector<ElementContainer>> followedContainers(SyncSelf self, const std::optional<Ids>& ids) {
    std::vector<ElementContainer> out;
    if (!ids) co_return out;
    std::set<Tsid> coordinates;
    for (const auto& [type, set] : *ids) coordinates.insert(set.begin(), set.end());
    for (Tsid coordinateId : coordinates) {
      auto coordinate = co_await self->deps_.references->getArtifactCoordinateById(coordinateId);
      if (!coordinate) continue;
      auto containers = co_await self->deps_.repository->getContainersByDocumentId(coordinate->artifactId);
      out.insert(out.end(), containers.begin(), containers.end());
    }
    co_return out;
  }

  static Future<void> elements(SyncSelf self, std::optional<Ids> ids,
                               std::optional<persistence::TableUpdateEventData> data) {
    Event event;
    event.updatedElementType = DocManagerUpdatedElement::docElements;
    if (!data) {
      // The whole database was replaced (the end of an initial sync): no row is named, so every element of the open
      // documents is read again; the editor passes over those it already shows as stored.
      if (!ids) {
        self->logger_.warning("No table update event data provided for element sync");
        co_return;
      }
      auto containers = co_await followedContainers(self, ids);
      std::vector<Tsid> seen;
      auto once = [&seen](Tsid id) {
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) return false;
        seen.push_back(id);
        return true;
      };
      for (const auto& container : containers) {
        for (Tsid id : container.childObjects)
          if (once(id)) co_await readElement(self, id, event);
        // Cells grouped or in a table are in no ordered list of their own.
        auto cells = co_await self->getCellElementsByContainerId(container.id);
        for (const auto& cell : cells)
          if (once(cell.id)) co_await readElement(self, cell.id, event);
      }
      if (event.elements.empty() && event.removedElementIds.empty()) co_return;
      emit(self, DocManagerFeatures::docElements, std::move(event));
      co_return;
    }
    auto id = primaryId(*data);
    if (!id) {
      self->logger_.severe("Element ID not found in primaryKey");
      co_return;
    }
    co_await readElement(self, *id, event);
    if (event.elements.empty() && event.removedElementIds.empty()) co_return;
    emit(self, DocManagerFeatures::docElements, std::move(event));
  }

  static Future<void> containers(SyncSelf self, std::optional<Ids> ids,
                                 std::optional<persistence::TableUpdateEventData> data) {
    if (!data) {
      // The whole database was replaced: each container of the open documents is told as stored now.
      if (!ids) {
        self->logger_.warning("No table update event data provided for container sync");
        co_return;
      }
      auto containers = co_await followedContainers(self, ids);
      for (auto& container : containers) {
        Event event;
        event.updatedElementType = DocManagerUpdatedElement::containers;
        event.container = std::move(container);
        emit(self, DocManagerFeatures::containers, std::move(event));
      }
      co_return;
    }
    auto id = primaryId(*data);
    if (!id) {
      self->logger_.severe("Container ID not found in primaryKey");
      co_return;
    }
    auto container = co_await self->getContainerById(*id);
    if (!container) {
      self->logger_.warning("Container not found: " + id->toDecimal());
      co_return;
    }
    Event event;
    event.updatedElementType = DocManagerUpdatedElement::containers;
    event.container = std::move(*container);
    emit(self, DocManagerFeatures::containers, std::move(event));
  }
};

Future<void> FreeDocumentServicePrivate::handleFeatureUpdate(DocManagerFeatures feature, DocManagerUpdatedElement type,
                                                             std::optional<ArtifactCoordinateIds> ids,
                                                             std::optional<persistence::TableUpdateEventData> data) {
  auto self = shared_from_this();
  switch (feature) {
    case DocManagerFeatures::templates: return SyncSteps::templates(self, type, std::move(ids), std::move(data));
    case DocManagerFeatures::dmDataSources: return SyncSteps::dataSources(self, std::move(ids));
    case DocManagerFeatures::docElements: return SyncSteps::elements(self, std::move(ids), std::move(data));
    case DocManagerFeatures::containers: return SyncSteps::containers(self, std::move(ids), std::move(data));
  }
  return Future<void>::value();
}

}  // namespace veltra::document_manager
