#include "veltra/document_manager/form_document/service/form_document_actions.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <cstdint>
#include <utility>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document_manager_localizations.h"

namespace veltra::document_manager {
namespace {
namespace form_actions {

constexpr std::uint32_t kFolderOpenIcon = 0xE2C8;
constexpr std::uint32_t kDeleteIcon = 0xE92E;
constexpr std::uint32_t kFormIcon = 0xE0EE;

bool portugueseLocale(const core::Locale& locale) {
  return lookupDocumentManagerLocalizations(locale)->localeName == "pt";
}

bool configuredPortuguese(const FormActionsDeps& d) {
  if (!d->configuredLocale) return false;
  const auto locale = d->configuredLocale();
  return locale && portugueseLocale(*locale);
}

std::string openError(const FormActionsDeps& d) {
  return configuredPortuguese(d) ? "Ocorreu um erro a abrir o documento." : "An error occurred opening the document.";
}
std::string refusedError(const FormActionsDeps& d) {
  return configuredPortuguese(d) ? "Não tem permissão para eliminar este formulário."
                                 : "You do not have permission to delete this form.";
}
std::string notDeletedError(const FormActionsDeps& d) {
  return configuredPortuguese(d) ? "Não foi possível eliminar o formulário." : "The form could not be deleted.";
}

// Still inside a window.
bool mounted(Gtk::Widget* context) {
  return context && gtk_widget_is_toplevel(gtk_widget_get_toplevel(context->gobj()));
}

Future<bool> mayEditForm(const FormActionsDeps& d, Tsid formId) {
  if (!d->mayEdit) return Future<bool>::value(false);
  return d->mayEdit(formId);
}

Future<void> openSteps(FormActionsDeps d, Tsid coordinateId, Gtk::Widget* context) {
  if (!mounted(context)) co_return;
  platform::router::Parameters path{{"artifactCoordinateId", coordinateId.toString()}};
  co_await d->router()->pushNamed("document_manager-view-instance", std::move(path));
}

Future<void> deleteSteps(FormActionsDeps d, Tsid coordinateId, std::optional<std::string> name, Gtk::Widget* context) {
  auto coordinate = co_await d->coordinateById(coordinateId);
  if (!mounted(context) || !coordinate) throw core::ActionException(openError(d));
  const bool allowed = co_await mayEditForm(d, coordinate->artifactId);
  if (!allowed) throw core::ActionException(refusedError(d));
  const bool portuguese = d->viewIsPortuguese && d->viewIsPortuguese(*context);
  const bool confirmed = co_await d->confirm(*context, deleteFormQuestion(name, portuguese));
  if (!confirmed) co_return;
  // The right may have been withdrawn while the question was open; the deletion asks again itself.
  const bool stillAllowed = co_await mayEditForm(d, coordinate->artifactId);
  if (!stillAllowed) throw core::ActionException(refusedError(d));
  const bool deleted = co_await d->deleteForm(coordinate->artifactId);
  if (!deleted) throw core::ActionException(notDeletedError(d));
}

Future<void> instantiateSteps(FormActionsDeps d, Tsid templateCoordinateId, Gtk::Widget* context,
                              std::optional<Tsid> trigger, std::optional<core::MetadataMap> metadata) {
  if (!mounted(context)) co_return;
  platform::router::Parameters path{{"artifactCoordinateId", templateCoordinateId.toString()}};
  platform::router::Parameters query;
  if (trigger) query["sourceTriggerInstantiationArtifactCoordinateId"] = trigger->toString();
  co_await d->router()->pushNamed("document_manager-instantiate-template", std::move(path), std::move(query),
                                  std::move(metadata));
}

Future<core::ActionsByType> permittedSteps(FormActionsDeps d, Tsid coordinateId) {
  auto coordinate = co_await d->coordinateById(coordinateId);
  bool editable = false;
  if (coordinate) editable = co_await mayEditForm(d, coordinate->artifactId);
  core::ActionsByType actions;
  if (coordinate) {
    actions[core::ArtifactActionType::primaryAction].push_back(FormDocumentOpenInstanceAction(d, coordinateId));
    if (editable) actions[core::ArtifactActionType::menuAnchor].push_back(FormDocumentDeleteAction(d, coordinateId));
  }
  co_return actions;
}

}  // namespace form_actions
}  // namespace

core::ConfirmDialogOptions deleteFormQuestion(const std::optional<std::string>& name, bool portuguese) {
  core::ConfirmDialogOptions options;
  options.title = portuguese ? "Eliminar formulário" : "Delete form";
  options.message = std::string(portuguese ? "Tem a certeza de que deseja eliminar " : "Are you sure you want to delete ") +
                    "\"" + name.value_or("---") + "\"?";
  options.confirmLabel = portuguese ? "Eliminar" : "Delete";
  options.cancelLabel = portuguese ? "Cancelar" : "Cancel";
  options.isDanger = true;
  options.cancelButtonKey = "dm_delete_form_cancel";
  options.confirmButtonKey = "dm_delete_form_confirm";
  return options;
}

FormDocumentOpenInstanceAction::FormDocumentOpenInstanceAction(FormActionsDeps deps, Tsid documentCoordinateId)
    : core::ActionModel(
          core::outlinedIcon(form_actions::kFolderOpenIcon), core::outlinedIcon(form_actions::kFormIcon),
          core::ArtifactActionType::primaryAction, identifier,
          [](const core::Locale& locale) {
            return std::string(form_actions::portugueseLocale(locale) ? "Abrir documento" : "Open document");
          },
          [deps](Tsid id, std::optional<std::string>, core::ViewContext* context, std::optional<Tsid>,
                 std::optional<core::MetadataMap>) { return form_actions::openSteps(deps, id, context); },
          documentCoordinateId) {}

FormDocumentDeleteAction::FormDocumentDeleteAction(FormActionsDeps deps, Tsid documentCoordinateId)
    : core::ActionModel(
          core::outlinedIcon(form_actions::kDeleteIcon), core::outlinedIcon(form_actions::kFormIcon),
          core::ArtifactActionType::menuAnchor, identifier,
          [](const core::Locale& locale) {
            return std::string(form_actions::portugueseLocale(locale) ? "Eliminar" : "Delete");
          },
          [deps](Tsid id, std::optional<std::string> name, core::ViewContext* context, std::optional<Tsid>,
                 std::optional<core::MetadataMap>) {
            return form_actions::deleteSteps(deps, id, std::move(name), context);
          },
          documentCoordinateId) {}

FormDocumentInstantiateOrOpenAction::FormDocumentInstantiateOrOpenAction(FormActionsDeps deps,
                                                                         Tsid templateCoordinateId,
                                                                         std::optional<std::string> templateName)
    : core::ActionModel(
          core::outlinedIcon(form_actions::kFolderOpenIcon), core::outlinedIcon(form_actions::kFormIcon),
          core::ArtifactActionType::global, identifier,
          [templateName](const core::Locale& locale) {
            if (templateName) return *templateName;
            return std::string(form_actions::portugueseLocale(locale) ? "Abrir formulário" : "Open form");
          },
          [deps](Tsid id, std::optional<std::string>, core::ViewContext* context, std::optional<Tsid> trigger,
                 std::optional<core::MetadataMap> metadata) {
            return form_actions::instantiateSteps(deps, id, context, trigger, std::move(metadata));
          },
          templateCoordinateId, templateName) {}

const std::vector<std::string>& FormDocumentInstanceActionsFactory::allActionIds() const {
  static const std::vector<std::string> ids{FormDocumentOpenInstanceAction::identifier,
                                            FormDocumentDeleteAction::identifier};
  return ids;
}

core::ActionModel FormDocumentInstanceActionsFactory::makeAction(const std::string& actionId, Tsid artifactCoordinateId,
                                                                 const std::optional<core::MetadataMap>&) const {
  if (actionId == FormDocumentOpenInstanceAction::identifier) {
    return FormDocumentOpenInstanceAction(deps_, artifactCoordinateId);
  }
  return FormDocumentDeleteAction(deps_, artifactCoordinateId);
}

Future<core::ActionsByType> permittedFormDocumentActions(FormActionsDeps deps, Tsid documentCoordinateId) {
  return form_actions::permittedSteps(std::move(deps), documentCoordinateId);
}

}  // namespace veltra::document_manager
