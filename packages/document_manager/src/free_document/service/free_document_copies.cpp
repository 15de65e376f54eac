// Duplicating a template and instantiating one: new container ids taken here, the copy itself written by the
// repository in one transaction.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "veltra/core/shared/models/date_time.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/models/document_errors.h"

namespace veltra::document_manager {

using CopySelf = std::shared_ptr<FreeDocumentServicePrivate>;

struct CopySteps {
  // New container -> its new value, and new container id -> the container it copies.
  struct NewContainers {
    OrderedMap<ElementContainer> containers;
    OrderedMap<Tsid> sources;
    Tsid rootId;
  };

  static Future<NewContainers> renumber(CopySelf self, OrderedMap<ElementContainer> containers,
                                        ElementContainer root) {
    std::map<Tsid, Tsid> newIds;
    for (Tsid old : containers.keys()) {
      if (old == root.id) continue;
      newIds[old] = co_await self->deps_.newId();
    }
    NewContainers out;
    out.rootId = co_await self->deps_.newId();
    for (Tsid old : containers.keys()) {
      if (old == root.id) continue;
      const ElementContainer& source = containers.at(old);
      ElementContainer copy;
      copy.id = newIds.at(old);
      copy.type = source.type;
      if (source.parentContainer) {
        if (auto parent = newIds.find(*source.parentContainer); parent != newIds.end()) {
          copy.parentContainer = parent->second;
        }
      }
      copy.childObjects = source.childObjects;
      copy.rect = source.rect;
      out.containers.put(copy.id, copy);
      out.sources.put(copy.id, old);
    }
    ElementContainer newRoot;
    newRoot.id = out.rootId;
    newRoot.type = ContainerType::stack;
    for (Tsid child : root.childObjects) {
      if (auto mapped = newIds.find(child); mapped != newIds.end()) newRoot.childObjects.push_back(mapped->second);
    }
    out.containers.put(newRoot.id, newRoot);
    out.sources.put(newRoot.id, root.id);
    co_return out;
  }

  // The source as stored, with its own containers: never those a caller hands in, which may be another
  // document's. None for a document that is gone or has no root.
  struct StoredSource {
    FreeDocument document;
    OrderedMap<ElementContainer> containers;
    ElementContainer root;
  };

  static Future<std::optional<StoredSource>> storedSource(CopySelf self, Tsid documentId) {
    FreeDocumentServicePrivate::AccessTargets targets;
    targets.documents.push_back(documentId);
    auto checking = self->requireOn(std::move(targets), persistence::ArtifactPermissionType::view);
    co_await checking;
    std::optional<StoredSource> out;
    std::optional<FreeDocument> document;
    try {
      document = co_await self->deps_.repository->getActiveFreeDocumentForSetupById(documentId);
    } catch (const ErrorLoadingFile&) {
      document.reset();
    }
    if (!document) co_return out;
    auto rows = co_await self->deps_.repository->getContainersByDocumentId(documentId);
    StoredSource source;
    source.document = std::move(*document);
    bool rootFound = false;
    for (auto& c : rows) {
      if (c.id == source.document.rootContainerId) {
        source.root = c;
        rootFound = true;
      }
      source.containers.put(c.id, std::move(c));
    }
    if (rootFound) out = std::move(source);
    co_return out;
  }

  static Future<Tsid> clone(CopySelf self, Tsid sourceId) {
    auto stored = co_await storedSource(self, sourceId);
    if (!stored || stored->document.artifactType != FreeDocumentArtifactType::template_) throw ErrorCloningTemplate();
    const FreeDocument source = stored->document;
    auto renumbered = co_await renumber(self, std::move(stored->containers), std::move(stored->root));
    std::string prefix = source.name.value_or("") + (self->portuguese() ? " (Cópia" : " (Copy");
    std::int64_t number = co_await self->deps_.repository->getNextTemplateNumber(prefix, std::string(")"));
    Tsid documentId = co_await self->deps_.newId();
    auto locale = self->deps_.configuredLocale ? self->deps_.configuredLocale() : std::nullopt;
    FreeDocument copy = source.duplicate(number, documentId, renumbered.rootId, locale);
    bool cloned = co_await self->deps_.repository->cloneTemplate(renumbered.containers, copy, renumbered.sources,
                                                                  source.id);
    if (!cloned) throw ErrorCloningTemplate();
    co_return documentId;
  }

  static Future<FreeDocumentTemplate> instantiate(CopySelf self, Tsid sourceId) {
    auto stored = co_await storedSource(self, sourceId);
    if (!stored) throw ErrorCreatingInstance("Could not instantiate template");
    if (stored->document.artifactType != FreeDocumentArtifactType::template_) {
      throw ErrorCreatingInstance("Cannot instantiate from an instance. Only templates can be instantiated.");
    }
    const FreeDocument source = stored->document;
    auto instances = co_await self->getInstancesMetadata(source);
    auto renumbered = co_await renumber(self, std::move(stored->containers), std::move(stored->root));
    Tsid documentId = co_await self->deps_.newId();
    FreeDocument instance = source.instantiate(documentId, core::currentDateTime(), renumbered.rootId,
                                               static_cast<std::int64_t>(instances.size()));
    bool made = co_await self->deps_.repository->instantiateTemplate(renumbered.sources, instance,
                                                                      renumbered.containers, source.id);
    if (!made) throw ErrorCreatingInstance("Could not instantiate template");
    co_return co_await self->getTemplateById(documentId);
  }
};

Future<Tsid> FreeDocumentServicePrivate::cloneTemplate(OrderedMap<ElementContainer> containers,
                                                       ElementContainer rootContainer, FreeDocument templateDocument) {
  // Only the source's id (and that it is meant as a template) is taken; what is copied is read from the file.
  (void)containers;
  (void)rootContainer;
  if (templateDocument.artifactType != FreeDocumentArtifactType::template_) {
    return Future<Tsid>::failWith(ErrorCloningTemplate());
  }
  return CopySteps::clone(shared_from_this(), templateDocument.id);
}

Future<FreeDocumentTemplate> FreeDocumentServicePrivate::instantiateTemplate(OrderedMap<ElementContainer> containers,
                                                                             ElementContainer rootContainer,
                                                                             FreeDocument templateDocument) {
  (void)containers;
  (void)rootContainer;
  if (templateDocument.artifactType != FreeDocumentArtifactType::template_) {
    return Future<FreeDocumentTemplate>::failWith(
        ErrorCreatingInstance("Cannot instantiate from an instance. Only templates can be instantiated."));
  }
  return CopySteps::instantiate(shared_from_this(), templateDocument.id);
}

}  // namespace veltra::document_manager
