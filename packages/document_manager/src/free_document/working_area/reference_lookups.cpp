#include "veltra/document_manager/free_document/working_area/reference_lookups.h"

#include "veltra/artifacts_references/references.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/widgets/cell_reference_selection_dialog.h"
#include "veltra/document_manager/free_document/working_area/float_menu_bar.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/persistence/data_sources/virtual_columns.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager::working_area {

namespace {

namespace async = platform::async;
using LookedUpCoordinate = std::optional<std::pair<std::string, std::string>>;

std::shared_ptr<artifacts_references::ReferencesService> lookupReferencesOf(TemplateFormatBloc& editor) {
  if (const auto& service = editor.freeDocumentService(); service && service->dependencies().references)
    return service->dependencies().references;
  auto* main = editor.locator();
  if (main && main->isRegistered<artifacts_references::ReferencesService>())
    return main->get<artifacts_references::ReferencesService>();
  return nullptr;
}

}  // namespace

CellReferenceServices referenceServicesOf(TemplateFormatBloc& editor) {
  // The locator outlives the editor's window, which holds the editor.
  const bool portuguese = editor.locale() && core::canonicalLanguageCode(editor.locale()->languageCode) == "pt";
  return referenceServicesOf(lookupReferencesOf(editor), editor.locator(), portuguese);
}

CellReferenceServices referenceServicesOf(std::shared_ptr<artifacts_references::ReferencesService> references,
                                          platform::locator::Locator* main, bool portuguese) {
  CellReferenceServices services;
  if (references) {
    services.coordinate = [references](Tsid id) -> async::Future<LookedUpCoordinate> {
      return references->getArtifactCoordinateById(id).then([](std::optional<persistence::ArtifactCoordinateDto> found) -> LookedUpCoordinate {
        if (!found) return std::nullopt;
        return std::make_pair(found->module, found->moduleArtifactType);
      });
    };
  }
  if (main) {
    services.subtype = [main](std::string module, Tsid id) -> async::Future<std::optional<std::string>> {
      const std::string name = core::ArtifactSubtypeResolver::getInstanceName(module);
      if (!main->isRegistered<core::ArtifactSubtypeResolver>(name))
        return async::Future<std::optional<std::string>>::value(std::nullopt);
      return main->get<core::ArtifactSubtypeResolver>(name)->getArtifactSubtypeByArtifactCoordinateId(id);
    };
    services.columnType = [main](const std::string& name) -> std::shared_ptr<core::DynamicArtifactForReferenceColumnType> {
      if (!main->isRegistered<core::DynamicArtifactForReferenceColumnType>(name)) return nullptr;
      return main->get<core::DynamicArtifactForReferenceColumnType>(name);
    };
  }
  services.selectionDialog = [portuguese](Gtk::Widget& context,
                                          std::shared_ptr<core::DynamicArtifactForReferenceColumnType> type,
                                          std::vector<Tsid> current, std::optional<nlohmann::json> metadata) {
    return showCellReferenceSelectionDialogForCell(context, std::move(type), std::move(current), std::move(metadata),
                                                   portuguese);
  };
  return services;
}

std::optional<Tsid> referencedArtifactOf(const CellElement& cell) {
  if (cell.dataViewDetails && cell.dataViewDetails->dataViewCell) {
    const auto value = effectiveValue(*cell.dataViewDetails);
    const persistence::DynamicValue* plain = std::get_if<persistence::DynamicValue>(&value);
    if (const auto* formula = std::get_if<std::shared_ptr<const persistence::data_sources::VirtualColumnResult>>(&value);
        formula && *formula) {
      if (const auto* result = std::get_if<persistence::data_sources::VirtualColumnValue>(&(*formula)->result))
        plain = &result->value;
    }
    if (plain && plain->is<Tsid>()) return plain->get<Tsid>();
    return std::nullopt;
  }
  if (cell.reference) return cell.reference->destinationArtifactCoordinateId;
  return std::nullopt;
}

async::Future<std::optional<ReferenceChoice>> showEditReferenceDialog(Gtk::Widget& context,
                                                                      CellReferenceServices services,
                                                                      CellElementPtr cell,
                                                                      std::function<bool()> stillShown) {
  static const platform::logging::Logger logger("WorkingArea._handleEditReference");
  auto shown = [&stillShown] { return !stillShown || stillShown(); };
  std::optional<ReferenceChoice> answer;
  std::exception_ptr failure;
  try {
    const std::optional<Tsid> old = cell ? referencedArtifactOf(*cell) : std::nullopt;
    if (!old) co_return std::nullopt;
    if (!services.coordinate || !services.columnType || !services.selectionDialog)
      throw std::runtime_error("the window has no reference lookups");
    auto lookingUp = services.coordinate(*old);
    const LookedUpCoordinate coordinate = co_await lookingUp;
    if (!coordinate || !shown()) co_return std::nullopt;
    const auto& [module, artifactType] = *coordinate;
    std::optional<std::string> subtype;
    if (services.subtype) {
      auto resolving = services.subtype(module, *old);
      subtype = co_await resolving;
    }
    if (!subtype) {
      logger.warning("ArtifactSubtypeResolver returned null for coordinate " + old->toDecimal() + " in module " +
                     module + " \u2014 expected a supported subtype.");
      co_return std::nullopt;
    }
    const std::string name =
        core::DynamicArtifactForReferenceColumnType::getLocatorInstanceName(module, artifactType, *subtype);
    auto type = services.columnType(name);
    if (!shown()) co_return std::nullopt;
    if (!type) throw std::runtime_error("no reference column type is registered as " + name);
    std::optional<nlohmann::json> metadata;
    if (cell->metadata) metadata = nlohmann::json::parse(cell->metadata->value.dump());
    std::vector<Tsid> current{*old};
    auto dialog = services.selectionDialog(context, type, std::move(current), metadata);
    auto result = co_await dialog;
    if (!result || result->first.empty() || !shown()) co_return std::nullopt;
    std::optional<JsonObject> chosenMetadata;
    if (result->second && result->second->is_object())
      chosenMetadata = JsonObject(nlohmann::ordered_json::parse(result->second->dump()));
    // The same artifact with the same metadata changes nothing.
    if (result->first.front() == *old && chosenMetadata == cell->metadata) co_return std::nullopt;
    answer = ReferenceChoice{result->first.front(), std::move(chosenMetadata)};
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logger.warning("Error editing reference", platform::logging::errorText(failure));
    co_return std::nullopt;
  }
  co_return answer;
}

}  // namespace veltra::document_manager::working_area
