#include "veltra/document_manager/free_document/working_area/delete_actions.h"

#include <algorithm>
#include <set>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/table_path_finder.h"
#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::document_manager::working_area {

namespace async = platform::async;
namespace ds = persistence::data_sources;

namespace {

const platform::logging::Logger& deleteLogger() {
  static const platform::logging::Logger logger("FreeDocumentDeleteActions");
  return logger;
}

// The editors running a deletion now: a second one on the same editor is dropped while the first still asks.
std::set<const void*>& deleting() {
  static std::set<const void*> editors;
  return editors;
}

bool portugueseOf(const TemplateFormatBloc& editor) {
  return editor.locale() && editor.locale()->languageCode == "pt";
}

std::string genericDeleteError(bool pt) {
  return pt ? "Ocorreu um erro na operação pretendida." : "An error occurred in the intended operation.";
}

// Runs `body` as the editor's one deletion; a failure is logged and shown over `context` when it is still shown.
async::Future<void> whileDeleting(TemplateFormatBloc& editor, Gtk::Widget* context,
                                  std::function<async::Future<void>()> body) {
  if (!deleting().insert(&editor).second) co_return;
  std::exception_ptr failure;
  try {
    auto run = body();
    co_await run;
  } catch (...) {
    failure = std::current_exception();
  }
  deleting().erase(&editor);
  if (!failure) co_return;
  deleteLogger().severe("Error deleting", platform::logging::errorText(failure));
  if (context && context->get_toplevel() && context->get_toplevel()->get_is_toplevel()) {
    try {
      core::FloatingSnackBar::showWithType(*context, genericDeleteError(portugueseOf(editor)), core::SnackBarType::error);
    } catch (const std::logic_error&) {
      core::FloatingSnackBar::showWithTypeGlobal(genericDeleteError(portugueseOf(editor)));
    }
  }
}

const CellElement* topLevelCell(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  if (!found || !found->ptr || found->ptr->kind() != ElementKind::cell) return nullptr;
  return static_cast<const CellElement*>(found->ptr.get());
}

}  // namespace

RelationsLoader relationsLoaderOf(const TemplateFormatBloc& editor) {
  std::weak_ptr<FreeDocumentServicePrivate> service = editor.freeDocumentService();
  return [service](const DMDataSource& source) -> async::Future<std::vector<ds::DataSourceRelation>> {
    auto held = service.lock();
    auto sources = held ? held->dependencies().dataSources : nullptr;
    if (!sources) return async::Future<std::vector<ds::DataSourceRelation>>::value({});
    ds::DataSourcePtr registered;
    try {
      registered = sources->getDataSource(source.sourceName);
    } catch (const std::exception&) {
      registered = nullptr;
    }
    if (!registered) return async::Future<std::vector<ds::DataSourceRelation>>::value({});
    return registered->schemaRelations();
  };
}

std::vector<TableElementPtr> orphanedDataViewTables(const FormatBlocModel& model, const DMDataSource& source,
                                                    const TableElement& table,
                                                    const std::vector<ds::DataSourceRelation>& relations) {
  if (source.tables.size() <= 1) return {};
  const Tsid removed = table.sourceTableId.value_or(source.mainTable);
  const auto orphans = TablePathFinder::findOrphanedTables(source.tables, source.mainTable, relations, removed);
  std::vector<TableElementPtr> out;
  if (orphans.empty()) return out;
  for (const auto& element : model.topLevelElements.values()) {
    if (!element.ptr || element.ptr->kind() != ElementKind::table || element.ptr->id == table.id) continue;
    auto other = std::static_pointer_cast<const TableElement>(element.ptr);
    if (other->sourceTableId && std::find(orphans.begin(), orphans.end(), *other->sourceTableId) != orphans.end())
      out.push_back(other);
  }
  return out;
}

core::ConfirmDialogOptions orphanedTablesQuestion(const std::vector<TableElementPtr>& tables, bool pt) {
  std::vector<std::string> names;
  for (const auto& t : tables)
    if (t->sourceTableName && std::find(names.begin(), names.end(), *t->sourceTableName) == names.end())
      names.push_back(*t->sourceTableName);
  std::string message = pt ? "Ao remover esta tabela, estará também a remover as seguintes tabelas:"
                           : "By removing this table, you are also removing the following tables:";
  message += "\n";
  for (const auto& name : names) message += "\n• " + name;
  core::ConfirmDialogOptions options;
  options.title = pt ? "Remover tabela" : "Remove table";
  options.message = message;
  options.cancelLabel = pt ? "Cancelar" : "Cancel";
  options.confirmLabel = pt ? "Confirmar" : "Confirm";
  options.isDanger = true;
  return options;
}

core::ConfirmDialogOptions deleteDataSourceQuestion(bool pt) {
  core::ConfirmDialogOptions options;
  options.title = pt ? "Eliminar fonte de dados" : "Delete data source";
  options.message = pt ? "Tem a certeza de que deseja eliminar a fonte de dados? Poderá perder dados e formatações no "
                         "modelo."
                       : "Are you sure you want to delete the data source? You may lose data and formatting in the "
                         "template.";
  options.cancelLabel = pt ? "Cancelar" : "Cancel";
  options.confirmLabel = pt ? "Confirmar" : "Confirm";
  options.isDanger = true;
  return options;
}

Confirm confirmByDialog() {
  return [](Gtk::Widget& context, core::ConfirmDialogOptions options) -> async::Future<bool> {
    auto answer = core::showConfirmDialog(context, std::move(options));
    auto chosen = co_await answer;
    co_return chosen.value_or(false);
  };
}

async::Future<void> confirmAndRemoveDataViewTable(TemplateFormatBloc& editor, Gtk::Widget& context,
                                                  DMDataSource dataSource, TableElementPtr table,
                                                  DeleteActionsContext how) {
  if (!table) co_return;
  auto* widget = &context;
  auto* target = &editor;
  auto body = [target, widget, dataSource, table, how]() -> async::Future<void> {
    std::vector<Tsid> orphans;
    if (dataSource.tables.size() > 1) {
      RelationsLoader load = how.relations ? how.relations : relationsLoaderOf(*target);
      auto loading = load(dataSource);
      const auto relations = co_await loading;
      if (target->isClosed() || !target->state().isEditing()) co_return;
      const auto tables = orphanedDataViewTables(target->state().model(), dataSource, *table, relations);
      if (!tables.empty()) {
        auto question = orphanedTablesQuestion(tables, portugueseOf(*target));
        auto asked = how.confirm(*widget, std::move(question));
        const bool yes = co_await asked;
        if (!yes || target->isClosed()) co_return;
        for (const auto& t : tables) orphans.push_back(t->id);
      }
    }
    std::vector<Tsid> ids{table->id};
    ids.insert(ids.end(), orphans.begin(), orphans.end());
    RemovalCheck::ScopeOf scopeOf = [ids](const TemplateFormatState& s) {
      if (!s.isEditing()) throw FormatException();
      return removalScopeWith(s.model(), ids, s.isFormatting());
    };
    auto check = target->confirmRemoval(std::move(scopeOf));
    auto scope = co_await check;
    if (scope && !target->isClosed()) target->add<RemoveTable>(table->id, orphans, std::move(*scope));
  };
  auto run = whileDeleting(editor, widget, std::move(body));
  co_await run;
}

async::Future<void> confirmAndRemoveSelectedElements(TemplateFormatBloc& editor) {
  // The editor's own delete: it checks what may go, asks about formulas and removes in one entry.
  return editor.deleteSelection();
}

void confirmAndRemoveIndividualCell(TemplateFormatBloc& editor, Tsid cellId) {
  const auto& state = editor.state();
  const CellElement* cell = state.isEditing() ? topLevelCell(state.model(), cellId) : nullptr;
  if (!cell || !cell->dataViewDetails)
    throw std::logic_error("confirmAndRemoveIndividualCell: " + cellId.toString() + " is not a data-row cell");
  // The editor asks about the formulas of a column that leaves the row; one of several values goes at once.
  editor.add<RemoveIndividualCell>(cellId);
}

async::Future<void> confirmAndRemoveSelection(TemplateFormatBloc& editor, Gtk::Widget& context) {
  auto* target = &editor;
  auto body = [target]() -> async::Future<void> {
    if (target->isClosed() || !target->state().isEditing()) co_return;
    const std::vector<Tsid> ids = target->state().selectedElementIds();
    if (ids.empty()) co_return;
    RemovalCheck::ScopeOf scopeOf = [ids](const TemplateFormatState& s) {
      if (!s.isEditing()) throw FormatException();
      return removalScopeWith(s.model(), ids, s.isFormatting());
    };
    auto check = target->confirmRemoval(std::move(scopeOf));
    auto scope = co_await check;
    if (scope && !target->isClosed()) target->add<RemoveSelectedElements>(ids, std::move(*scope));
  };
  auto run = whileDeleting(editor, &context, std::move(body));
  co_await run;
}

KeyboardDeleteRoute keyboardDeleteRouteOf(const TemplateFormatState& state) {
  using Route = KeyboardDeleteRoute;
  if (!state.isEditing()) return Route::nothing;
  if (state.layoutLocked()) return Route::nothing;
  const auto only = state.selectedElementId();
  const auto* found = only ? state.model().topLevelElements.find(*only) : nullptr;
  if (!found || !found->ptr) return Route::selectedElements;
  const auto& element = *found->ptr;
  if (element.kind() == ElementKind::table && element.dmDataViewId()) {
    const auto& document = state.model().templateDocument;
    const auto* view = document.dmDataViews.find(*element.dmDataViewId());
    if (!view || !document.dmDataSources.find(view->dmDataSourceId)) return Route::nothing;
    return Route::dataViewTable;
  }
  if (element.kind() != ElementKind::cell) return Route::selectedElements;
  const auto& cell = static_cast<const CellElement&>(element);
  if (!cell.dataViewDetails || cell.type == CellType::chart) return Route::selectedElements;
  const auto related = state.model().relatedCellElements(cell.id);
  const bool oneValue = !cell.dataViewDetails->multiValueIndex || (related && related->size() == 1);
  if (!oneValue) return Route::individualCell;
  if (state.isPresentation()) return Route::nothing;
  return cell.dataViewDetails->isHeader ? Route::individualCell : Route::selection;
}

async::Future<void> handleFreeDocumentKeyboardDelete(TemplateFormatBloc& editor, Gtk::Widget& context,
                                                     DeleteActionsContext how) {
  const auto& state = editor.state();
  switch (keyboardDeleteRouteOf(state)) {
    case KeyboardDeleteRoute::nothing: co_return;
    case KeyboardDeleteRoute::selectedElements: {
      auto removing = confirmAndRemoveSelectedElements(editor);
      co_await removing;
      co_return;
    }
    case KeyboardDeleteRoute::selection: {
      auto removing = confirmAndRemoveSelection(editor, context);
      co_await removing;
      co_return;
    }
    case KeyboardDeleteRoute::individualCell: {
      const Tsid id = *state.selectedElementId();
      try {
        confirmAndRemoveIndividualCell(editor, id);
      } catch (const std::logic_error& error) {
        deleteLogger().warning(error.what());
      }
      co_return;
    }
    case KeyboardDeleteRoute::dataViewTable: {
      const auto& model = state.model();
      const auto* found = model.topLevelElements.find(*state.selectedElementId());
      auto table = std::static_pointer_cast<const TableElement>(found->ptr);
      const auto* view = model.templateDocument.dmDataViews.find(*table->dmDataViewId());
      DMDataSource source = *model.templateDocument.dmDataSources.find(view->dmDataSourceId);
      auto removing = confirmAndRemoveDataViewTable(editor, context, std::move(source), std::move(table), std::move(how));
      co_await removing;
      co_return;
    }
  }
}

async::Future<void> confirmAndDeleteDMDataSource(TemplateFormatBloc& editor, Gtk::Widget& context, Tsid dmDataSourceId,
                                                 DeleteActionsContext how) {
  auto* widget = &context;
  auto* target = &editor;
  auto body = [target, widget, dmDataSourceId, how]() -> async::Future<void> {
    auto question = deleteDataSourceQuestion(portugueseOf(*target));
    auto asked = how.confirm(*widget, std::move(question));
    const bool yes = co_await asked;
    if (!yes || target->isClosed()) co_return;
    RemovalCheck::ScopeOf scopeOf = [dmDataSourceId](const TemplateFormatState& s) {
      if (!s.isEditing()) throw FormatException();
      return removalScopeForDMDataSourceDelete(s.model(), dmDataSourceId);
    };
    auto check = target->confirmRemoval(std::move(scopeOf));
    auto scope = co_await check;
    if (scope && !target->isClosed()) target->add<DeleteDMDataSource>(dmDataSourceId, std::move(*scope));
  };
  auto run = whileDeleting(editor, widget, std::move(body));
  co_await run;
}

}  // namespace veltra::document_manager::working_area
