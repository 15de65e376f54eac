#include "veltra/document_manager/free_document/utils/instance_actions.h"

#include <any>

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document_manager_localizations.h"

namespace veltra::document_manager {
namespace {

using authentication_controller::PermissionSet;
using persistence::ArtifactPermissionType;

constexpr std::uint32_t kAddIcon = 0xE145;
constexpr std::uint32_t kNoteAddIcon = 0xE89C;
constexpr std::uint32_t kFolderOpenIcon = 0xE2C8;
constexpr std::uint32_t kDescriptionIcon = 0xE873;
constexpr std::uint32_t kDeleteIcon = 0xE92E;

bool portugueseLocale(const core::Locale& locale) { return lookupDocumentManagerLocalizations(locale)->localeName == "pt"; }

bool configuredPortuguese(const FreeDocumentActionsDeps& d) {
  if (!d->configuredLocale) return false;
  const auto locale = d->configuredLocale();
  return locale && portugueseLocale(*locale);
}

std::string openError(const FreeDocumentActionsDeps& d) {
  return configuredPortuguese(d) ? "Ocorreu um erro a abrir o documento." : "An error occurred opening the document.";
}

// Still inside a window.
bool mounted(Gtk::Widget* context) {
  return context && gtk_widget_is_toplevel(gtk_widget_get_toplevel(context->gobj()));
}

bool mayView(const PermissionSet& granted) {
  return granted.count(ArtifactPermissionType::view) > 0 || granted.count(ArtifactPermissionType::edit) > 0;
}
bool mayEdit(const PermissionSet& granted) { return granted.count(ArtifactPermissionType::edit) > 0; }

Future<PermissionSet> permissionsOf(const FreeDocumentActionsDeps& d, Tsid coordinateId) {
  if (!d->access) return Future<PermissionSet>::value({});
  return d->access->getEffectivePermissions(coordinateId);
}

Future<void> openSteps(FreeDocumentActionsDeps d, Tsid coordinateId, Gtk::Widget* context) {
  auto coordinate = co_await d->coordinateById(coordinateId);
  if (!mounted(context) || !coordinate) throw core::ActionException(openError(d));
  const PermissionSet granted = co_await permissionsOf(d, coordinateId);
  if (!mayView(granted)) throw core::ActionException(openError(d));
  platform::router::Parameters path{{"artifactCoordinateId", coordinateId.toString()}};
  co_await d->router()->pushNamed(kViewInstanceRoute, std::move(path));
}

Future<void> deleteSteps(FreeDocumentActionsDeps d, Tsid coordinateId, std::optional<std::string> name,
                         Gtk::Widget* context) {
  auto coordinate = co_await d->coordinateById(coordinateId);
  if (!mounted(context) || !coordinate) throw core::ActionException(openError(d));
  if (!mayEdit(co_await permissionsOf(d, coordinateId))) throw core::ActionException(openError(d));
  const bool portuguese = d->viewIsPortuguese && d->viewIsPortuguese(*context);
  const bool confirmed = co_await d->confirm(*context, deleteInstanceQuestion(name, portuguese));
  if (!confirmed) co_return;
  // The permission may have been withdrawn while the question was open.
  if (!mayEdit(co_await permissionsOf(d, coordinateId))) throw core::ActionException(openError(d));
  co_await d->deleteFreeDocument(coordinate->artifactId);
}

Future<void> instantiateSteps(FreeDocumentActionsDeps d, Tsid templateCoordinateId, Gtk::Widget* context,
                              std::optional<Tsid> trigger, std::optional<core::MetadataMap> metadata) {
  if (!mounted(context)) co_return;
  platform::router::Parameters path{{"artifactCoordinateId", templateCoordinateId.toString()}};
  platform::router::Parameters query{
      {"sourceTriggerInstantiationArtifactCoordinateId", trigger ? trigger->toString() : std::string()}};
  // The route reads a metadata map, not an optional one.
  std::any extra;
  if (metadata) extra = std::move(*metadata);
  co_await d->router()->pushNamed(kInstantiateTemplateRoute, std::move(path), std::move(query), std::move(extra));
}

}  // namespace

core::ConfirmDialogOptions deleteInstanceQuestion(const std::optional<std::string>& name, bool portuguese) {
  core::ConfirmDialogOptions options;
  options.title = portuguese ? "Eliminar instância" : "Delete instance";
  options.message = std::string(portuguese ? "Tem a certeza de que deseja eliminar " : "Are you sure you want to delete ") +
                    "\"" + name.value_or("---") + "\"?";
  options.confirmLabel = portuguese ? "Eliminar" : "Delete";
  options.cancelLabel = portuguese ? "Cancelar" : "Cancel";
  options.isDanger = true;
  options.cancelButtonKey = "dm_delete_instance_cancel";
  options.confirmButtonKey = "dm_delete_instance_confirm";
  return options;
}

FreeDocumentInstantiateTemplateAction::FreeDocumentInstantiateTemplateAction(FreeDocumentActionsDeps deps,
                                                                             Tsid templateCoordinateId,
                                                                             std::optional<std::string> templateNameKey)
    : core::ActionModel(
          core::outlinedIcon(kAddIcon), core::outlinedIcon(kNoteAddIcon), core::ArtifactActionType::global, identifier,
          [templateNameKey](const core::Locale& locale) {
            if (templateNameKey) return *templateNameKey;
            return std::string(portugueseLocale(locale) ? "Instanciar Documento" : "Instantiate Document");
          },
          [deps](Tsid id, std::optional<std::string>, core::ViewContext* context, std::optional<Tsid> trigger,
                 std::optional<core::MetadataMap> metadata) {
            return instantiateSteps(deps, id, context, trigger, std::move(metadata));
          },
          templateCoordinateId, templateNameKey) {}

FreeDocumentOpenInstanceAction::FreeDocumentOpenInstanceAction(FreeDocumentActionsDeps deps, Tsid instanceCoordinateId)
    : core::ActionModel(
          core::outlinedIcon(kFolderOpenIcon), core::outlinedIcon(kDescriptionIcon),
          core::ArtifactActionType::primaryAction, identifier,
          [](const core::Locale& locale) {
            return std::string(portugueseLocale(locale) ? "Abrir documento" : "Open document");
          },
          [deps](Tsid id, std::optional<std::string>, core::ViewContext* context, std::optional<Tsid>,
                 std::optional<core::MetadataMap>) { return openSteps(deps, id, context); },
          instanceCoordinateId) {}

FreeDocumentDeleteInstanceAction::FreeDocumentDeleteInstanceAction(FreeDocumentActionsDeps deps,
                                                                   Tsid instanceCoordinateId)
    : core::ActionModel(
          core::outlinedIcon(kDeleteIcon), core::outlinedIcon(kDescriptionIcon), core::ArtifactActionType::menuAnchor,
          identifier,
          [](const core::Locale& locale) { return lookupDocumentManagerLocalizations(locale)->deleteLabel; },
          [deps](Tsid id, std::optional<std::string> name, core::ViewContext* context, std::optional<Tsid>,
                 std::optional<core::MetadataMap>) { return deleteSteps(deps, id, std::move(name), context); },
          instanceCoordinateId) {}

const std::vector<std::string>& FreeDocumentInstanceActionFactory::allActionIds() const {
  static const std::vector<std::string> ids{FreeDocumentOpenInstanceAction::identifier,
                                            FreeDocumentDeleteInstanceAction::identifier};
  return ids;
}

core::ActionModel FreeDocumentInstanceActionFactory::makeAction(const std::string& actionId, Tsid artifactCoordinateId,
                                                                const std::optional<core::MetadataMap>&) const {
  if (actionId == FreeDocumentOpenInstanceAction::identifier) {
    return FreeDocumentOpenInstanceAction(deps_, artifactCoordinateId);
  }
  return FreeDocumentDeleteInstanceAction(deps_, artifactCoordinateId);
}

namespace {
Future<std::vector<core::ActionModel>> permittedSteps(FreeDocumentActionsDeps deps, Tsid coordinateId) {
  const PermissionSet granted = co_await permissionsOf(deps, coordinateId);
  std::vector<core::ActionModel> actions;
  if (mayView(granted)) actions.push_back(FreeDocumentOpenInstanceAction(deps, coordinateId));
  if (mayEdit(granted)) actions.push_back(FreeDocumentDeleteInstanceAction(deps, coordinateId));
  co_return actions;
}
}  // namespace

Future<std::vector<core::ActionModel>> permittedInstanceActions(FreeDocumentActionsDeps deps, Tsid instanceCoordinateId) {
  return permittedSteps(std::move(deps), instanceCoordinateId);
}

}  // namespace veltra::document_manager
