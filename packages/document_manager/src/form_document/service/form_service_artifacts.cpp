#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/form_document/service/form_service.h"

namespace veltra::document_manager {

using persistence::ArtifactCoordinateDto;

namespace {

constexpr std::uint32_t kFormArtifactIcon = 0xE0EE;

}  // namespace

struct FormArtifactSteps {
  using Self = std::shared_ptr<FormServiceImp>;

  static Future<core::ArtifactMetadataById> metadataOf(Self self, std::vector<ArtifactCoordinateDto> coordinates) {
    core::ArtifactMetadataById out;
    if (coordinates.empty()) co_return out;
    std::vector<Tsid> ids;
    for (const auto& c : coordinates) ids.push_back(c.artifactId);
    const auto properties = co_await self->deps_.repository->getFormDocumentsMetadata(ids);
    for (const auto& c : coordinates) {
      // Only documents: a template and a document never share an id, and only documents are read.
      if (c.moduleArtifactType != kFormInstanceArtifactType) continue;
      for (const auto& p : properties) {
        if (p.id != c.artifactId) continue;
        out.emplace(c.id, core::ArtifactMetadata(c.id, p.name, kFormModule, core::outlinedIcon(kFormArtifactIcon),
                                                 p.ownerId));
        break;
      }
    }
    co_return out;
  }

  static Future<std::optional<core::ArtifactMetadata>> metadataOfOne(Self self, ArtifactCoordinateDto c) {
    const Tsid id = c.id;
    std::vector<ArtifactCoordinateDto> one{std::move(c)};
    auto all = co_await metadataOf(self, one);
    auto found = all.find(id);
    std::optional<core::ArtifactMetadata> out;
    if (found != all.end()) out = found->second;
    co_return out;
  }

  static Future<core::ArtifactMetadataById> metadataOfIds(Self self, std::vector<Tsid> ids) {
    auto coordinates = co_await self->deps_.references->getArtifactsCoordinatesByIds(ids);
    co_return co_await metadataOf(self, coordinates);
  }

  static Future<core::ArtifactMetadataById> available(Self self) {
    std::string type = kFormInstanceArtifactType;
    std::string module = kFormModule;
    auto coordinates = co_await self->deps_.references->getArtifactCoordinatesByModuleAndType(type, module);
    core::ArtifactMetadataById out;
    if (coordinates.empty()) co_return out;
    std::vector<Tsid> ids;
    for (const auto& c : coordinates) ids.push_back(c.id);
    co_return co_await self->deps_.references->getArtifactMetadataByArtifactCoordinateIds(ids);
  }

  static core::ActionsByType onlyAction(const core::ActionsByType& all, const std::string& id) {
    core::ActionsByType out;
    for (const auto& [type, list] : all) {
      for (const auto& a : list) {
        if (a.actionIdentifier == id) out[type].push_back(a);
      }
    }
    return out;
  }

  static Future<core::ArtifactsActions> actionsOf(Self self, std::optional<std::string> actionId,
                                                  std::vector<Tsid> coordinateIds) {
    core::ArtifactsActions out;
    if (!self->deps_.actions || coordinateIds.empty()) co_return out;
    auto coordinates = co_await self->deps_.references->getArtifactsCoordinatesByIds(coordinateIds);
    auto& repository = *self->deps_.repository;
    for (const auto& c : coordinates) {
      if (c.module != kFormModule) continue;
      if (c.moduleArtifactType == kFormTemplateArtifactType) {
        const Tsid templateId = c.artifactId;
        const auto name = co_await repository.getTemplateNameById(templateId);
        if (!name) continue;
        core::ActionsByType actions;
        if (!actionId || *actionId == FormDocumentInstantiateOrOpenAction::identifier) {
          actions[core::ArtifactActionType::global].push_back(
              FormDocumentInstantiateOrOpenAction(self->deps_.actions, c.id, name));
        }
        out[c.id] = std::move(actions);
      } else if (c.moduleArtifactType == kFormInstanceArtifactType) {
        // Delete comes only with the right to edit the form.
        const Tsid coordinateId = c.id;
        auto permitted = co_await permittedFormDocumentActions(self->deps_.actions, coordinateId);
        if (actionId) {
          out[c.id] = onlyAction(permitted, *actionId);
          continue;
        }
        const Tsid documentId = c.artifactId;
        const auto templateId = co_await repository.getTemplateIdFromInstanceId(documentId);
        if (templateId) {
          const Tsid ofTemplate = *templateId;
          std::string type = kFormTemplateArtifactType;
          auto templateCoordinate = co_await self->getCoordinateIdByArtifactId(ofTemplate, type);
          if (templateCoordinate) {
            const auto name = co_await repository.getTemplateNameById(ofTemplate);
            permitted[core::ArtifactActionType::global].push_back(
                FormDocumentInstantiateOrOpenAction(self->deps_.actions, *templateCoordinate, name));
          }
        }
        out[c.id] = std::move(permitted);
      }
    }
    co_return out;
  }

  static Future<std::vector<core::ActionModel>> moduleActions(Self self) {
    std::vector<core::ActionModel> out;
    if (!self->deps_.actions) co_return out;
    const auto templates = co_await self->deps_.repository->getActiveTemplatesMetadata();
    if (templates.empty()) co_return out;
    std::vector<persistence::ArtifactCoordinateIdentity> identities;
    for (const auto& [id, creation] : templates) {
      identities.push_back(persistence::ArtifactCoordinateIdentity{id, kFormTemplateArtifactType, kFormModule});
    }
    const auto coordinates = co_await self->deps_.references->getArtifactCoordinates(identities);
    for (const auto& [id, creation] : templates) {
      for (const auto& c : coordinates) {
        if (c.artifactId != id || c.moduleArtifactType != kFormTemplateArtifactType) continue;
        FormDocumentInstantiateOrOpenAction action(self->deps_.actions, c.id, creation.name);
        if (action.actionType == core::ArtifactActionType::global) out.push_back(action);
        break;
      }
    }
    co_return out;
  }
};

std::string FormServiceImp::getModuleShortName(const core::Locale& locale) const {
  return lookupDocumentManagerLocalizations(locale)->localeName == "pt" ? "Modelo de documentos" : "Document template";
}

Future<core::ArtifactMetadataById> FormServiceImp::getArtifactMetadataByCoordinates(
    std::vector<ArtifactCoordinateDto> coordinates) {
  return FormArtifactSteps::metadataOf(shared_from_this(), std::move(coordinates));
}

Future<std::optional<core::ArtifactMetadata>> FormServiceImp::getArtifactMetadataByCoordinate(ArtifactCoordinateDto c) {
  return FormArtifactSteps::metadataOfOne(shared_from_this(), std::move(c));
}

Future<core::ArtifactMetadataById> FormServiceImp::getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) {
  return FormArtifactSteps::metadataOfIds(shared_from_this(), std::move(ids));
}

Future<core::ArtifactMetadataById> FormServiceImp::getAvailableArtifactsForExternalModules() {
  return FormArtifactSteps::available(shared_from_this());
}

Future<core::ArtifactsActions> FormServiceImp::getArtifactsActions(std::optional<std::string> actionId,
                                                                   std::vector<Tsid> coordinateIds) {
  return FormArtifactSteps::actionsOf(shared_from_this(), std::move(actionId), std::move(coordinateIds));
}

Future<std::vector<core::ActionModel>> FormServiceImp::getModuleActions() {
  return FormArtifactSteps::moduleActions(shared_from_this());
}

}  // namespace veltra::document_manager
