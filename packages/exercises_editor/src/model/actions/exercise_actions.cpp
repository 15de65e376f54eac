#include "veltra/exercises_editor/exercise_actions.h"

#include <gtkmm/widget.h>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/exercises_editor/exercises_editor_registration.h"
#include "veltra/persistence/database/repository/base_repository.h"

namespace veltra::exercises_editor {

namespace {

using Deps = std::shared_ptr<const ExerciseActionsDependencies>;
constexpr std::uint32_t kOpenIcon = 0xE2C8;
constexpr std::uint32_t kProjectIcon = 0xF564;
constexpr std::uint32_t kDeleteIcon = 0xE92E;
constexpr const char* kEditorKey = "veltra-exercises-editor";

core::IconData symbol(std::uint32_t codePoint) { return core::IconData{codePoint, core::kOutlinedSymbolsFont, std::nullopt}; }

bool appPortuguese(const Deps& d) { return d->portuguese && d->portuguese(); }
std::shared_ptr<const ExercisesEditorLocalizations> textsIn(bool portuguese) {
  return lookupExercisesEditorLocalizations(core::Locale(portuguese ? "pt" : "en"));
}

Future<void> openSteps(Deps d, Tsid coordinateId, std::optional<std::string> name, Gtk::Widget* context) {
  auto coordinate = co_await d->service->dependencies().references->getArtifactCoordinateById(coordinateId);
  if (!context || !coordinate)
    throw core::ActionException(textsIn(appPortuguese(d))->errorOpeningExercise());
  platform::router::Parameters path, query;
  path["pid"] = coordinate->artifactId.toDecimal();
  query["exercise-editor-id"] = coordinate->artifactId.toString();
  query["name"] = name.value_or("");
  query["navigation-bar"] = "true";
  co_await d->navigate("exercises_editor-project", std::move(path), std::move(query));
}

Future<void> deleteSteps(Deps d, Tsid coordinateId, std::optional<std::string> name, Gtk::Widget* context) {
  if (!context) co_return;
  auto bloc = editorOf(context);
  const bool pt = appPortuguese(d);
  const bool confirmed = co_await d->confirm(*context, deleteProjectQuestion(name, pt));
  if (!confirmed) co_return;
  if (bloc) {
    bloc->add<DeleteExEditor>(coordinateId);
    co_return;
  }
  bool referenced = false;
  try {
    co_await d->service->deleteProjectByCoordinateId(coordinateId);
  } catch (const persistence::ArtifactHasReferencesException&) {
    referenced = true;
  }
  if (referenced)
    throw core::ActionException(textsIn(appPortuguese(d))->theProjectCannotBeDeleted());
}

}  // namespace

core::GenericInputDialogOptions deleteProjectQuestion(const std::optional<std::string>& name, bool pt) {
  const auto texts = textsIn(pt);
  core::GenericInputDialogOptions o;
  o.title = texts->deleteProject();
  o.message = texts->deleteProjectQuestion(name && !name->empty() ? *name : "---");
  o.confirmLabel = texts->confirm();
  o.cancelLabel = texts->cancel();
  return o;
}

std::string DeleteExerciseGenericAction::name(const core::Locale& locale) const {
  return textsIn(deps_->isPortuguese && deps_->isPortuguese(locale))->deleteAction();
}

Future<void> DeleteExerciseGenericAction::callback(Tsid coordinateId, std::optional<std::string> name,
                                                   Gtk::Widget* context) const {
  return deleteSteps(deps_, coordinateId, std::move(name), context);
}

const std::vector<std::string>& ExerciseActionFactory::allActionIds() const {
  static const std::vector<std::string> ids{openId, deleteId};
  return ids;
}

core::ActionModel ExerciseActionFactory::makeAction(const std::string& actionId, Tsid coordinateId,
                                                    const std::optional<core::MetadataMap>&) const {
  Deps d = deps_;
  if (actionId == openId) {
    return core::ActionModel(
        symbol(kOpenIcon), symbol(kProjectIcon), core::ArtifactActionType::primaryAction, openId,
        [d](const core::Locale& l) { return textsIn(d->isPortuguese && d->isPortuguese(l))->openExercise(); },
        [d](Tsid id, std::optional<std::string> name, core::ViewContext* context, std::optional<Tsid>,
            std::optional<core::MetadataMap>) { return openSteps(d, id, std::move(name), context); },
        coordinateId);
  }
  auto generic = std::make_shared<DeleteExerciseGenericAction>(d);
  return core::ActionModel(
      symbol(kDeleteIcon), symbol(kDeleteIcon), core::ArtifactActionType::menuAnchor, deleteId,
      [generic](const core::Locale& l) { return generic->name(l); },
      [generic](Tsid id, std::optional<std::string> name, core::ViewContext* context, std::optional<Tsid>,
                std::optional<core::MetadataMap>) { return generic->callback(id, std::move(name), context); },
      coordinateId);
}

namespace {
Future<core::ArtifactsActions> actionsSteps(Deps d, std::optional<std::string> actionId, std::vector<Tsid> ids) {
  core::ArtifactsActions out;
  auto coordinates = co_await d->service->dependencies().references->getArtifactsCoordinatesByIds(ids);
  ExerciseActionFactory factory(d);
  for (const auto& c : coordinates) {
    auto [id, actions] =
        core::ServiceWithActionsAvailableForExternalModules::getActionsByArtifactCoordinateIdAndFactory(c.id, &factory,
                                                                                                        actionId);
    out[id] = std::move(actions);
  }
  co_return out;
}
}  // namespace

Future<core::ArtifactsActions> getArtifactsActions(Deps deps, std::optional<std::string> actionId,
                                                   std::vector<Tsid> coordinateIds) {
  return actionsSteps(std::move(deps), std::move(actionId), std::move(coordinateIds));
}

Future<core::ArtifactsActions> ExercisesEditorServicePublic::getArtifactsActions(std::optional<std::string> actionId,
                                                                                std::vector<Tsid> coordinateIds) {
  if (!actions_) return Future<core::ArtifactsActions>::value({});
  return exercises_editor::getArtifactsActions(actions_, std::move(actionId), std::move(coordinateIds));
}

void attachEditor(Gtk::Widget& screen, std::shared_ptr<ExEditorBloc> bloc) {
  auto* held = new std::weak_ptr<ExEditorBloc>(bloc);
  g_object_set_data_full(G_OBJECT(screen.gobj()), kEditorKey, held,
                         [](gpointer p) { delete static_cast<std::weak_ptr<ExEditorBloc>*>(p); });
}

std::shared_ptr<ExEditorBloc> editorOf(Gtk::Widget* view) {
  for (GtkWidget* w = view ? view->gobj() : nullptr; w; w = gtk_widget_get_parent(w))
    if (auto* held = static_cast<std::weak_ptr<ExEditorBloc>*>(g_object_get_data(G_OBJECT(w), kEditorKey)))
      return held->lock();
  return nullptr;
}

}  // namespace veltra::exercises_editor
