// The value cells of multi-value columns: added one at a time or one per column, removed, grouped into one cell
// and laid out again. Every change is a plan of elements created, deleted and placed, and of edits to the value
// list behind the cells; a replay applies its plan by id to the model current when it runs, and the list edits
// read the list as it is then, so values entered meanwhile stay.

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "veltra/document_manager/models/document_errors.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/objects_based_on_data_views.h"
#include "veltra/document_manager/free_document/utils/update_object_list_by_cell_type.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"

namespace veltra::document_manager {

namespace async = platform::async;
using persistence::DynamicList;
using persistence::DynamicValue;

// One edit of a column's value list. A removal takes the value out and keeps it in the slot it shares with its
// undo, which puts it back; an addition puts back what its slot holds and its undo takes out only that.
struct MultivalueListEdit {
  enum class Kind { erase, insert, eraseInserted };
  DataViewCellPtr cell;
  CellType type = CellType::text;
  std::int64_t index = 0;
  Kind kind = Kind::erase;
  std::shared_ptr<std::optional<DynamicValue>> slot = std::make_shared<std::optional<DynamicValue>>();
};

struct MultivalueChange {
  std::vector<std::pair<CellElementPtr, bool>> created;  // (cell, on the pages)
  std::vector<CellElementPtr> deleted;
  std::vector<std::pair<CellElementPtr, bool>> placed;  // stored again as given
  std::vector<MultivalueListEdit> edits;
  std::optional<std::vector<Tsid>> selection;  // none keeps the selection shown
  // The root order the cells coming back had: each goes back after the nearest element that stood before it.
  std::optional<std::vector<Tsid>> orderBefore;
};

namespace {

class MultivalueEntry final : public ChangeValue {
 public:
  using Replay = std::function<async::Future<void>(const Emit&)>;
  MultivalueEntry(EditorKey key, Replay redo, Replay undo)
      : ChangeValue(key), redo_(std::move(redo)), undo_(std::move(undo)) {}
  async::Future<void> execute(const Emit& emit) override { return redo_(emit); }
  async::Future<void> undo(const Emit& emit) override { return undo_(emit); }

 private:
  Replay redo_, undo_;
};

// A failure of the documents' own kind: its log line keeps the trailing space the other kind's has not.
bool mvIsDocumentFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const DocumentManagerException&) {
    return true;
  } catch (...) {
    return false;
  }
}

const CellElement* mvAsCell(const TemplateElementPtr& e) {
  return e && e->kind() == ElementKind::cell ? static_cast<const CellElement*>(e.get()) : nullptr;
}

CellElementPtr mvTopLevelCell(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  if (!found || !mvAsCell(found->ptr)) return nullptr;
  return std::static_pointer_cast<const CellElement>(found->ptr);
}

Shared<TemplateElement> mvAsElement(const CellElementPtr& cell) {
  return Shared<TemplateElement>(std::static_pointer_cast<const TemplateElement>(cell));
}

// A value cell of a multi-value column that shows one value: bound, no label, an index, grouping nothing.
bool mvIsValueCell(const CellElement& c) {
  return c.dataViewDetails && !c.dataViewDetails->isHeader && c.dataViewDetails->multiValueIndex &&
         !(c.groupedCellsIds && !c.groupedCellsIds->empty());
}

bool mvSameColumn(const CellElement& a, const CellElement& b) {
  return a.dataViewDetails && b.dataViewDetails && a.dataViewDetails->dmDataViewId == b.dataViewDetails->dmDataViewId &&
         a.dataViewDetails->dataViewColumnId == b.dataViewDetails->dataViewColumnId;
}

// The value cells on the pages showing the same column as `cell`, by index, itself included.
std::vector<CellElementPtr> mvValueSiblings(const FormatBlocModel& model, const CellElement& cell) {
  auto related = model.relatedCellElements(cell.id);
  std::vector<CellElementPtr> out;
  if (!related) return out;
  for (const auto& c : *related)
    if (mvIsValueCell(*c)) out.push_back(c);
  return out;
}

// The header of a cell: on the pages (visible) or hidden; none when neither holds it.
std::optional<std::pair<CellElementPtr, bool>> mvHeaderOf(const FormatBlocModel& model, const CellElement& cell) {
  if (!cell.headerId) return std::nullopt;
  if (auto top = mvTopLevelCell(model, *cell.headerId)) return std::pair{top, true};
  if (const auto* hidden = model.nestedOrHiddenElements.find(*cell.headerId)) return std::pair{hidden->get(), false};
  return std::nullopt;
}

CellElementPtr mvWithIndex(const CellElement& c, std::int64_t index) {
  return std::make_shared<const CellElement>(
      c.copyWith({.dataViewDetails = c.dataViewDetails->copyWith({}, {}, {}, {}, {}, {}, index)}));
}

// The list a data-view cell holds; an empty list for none. Anything else is no list of values.
DynamicList mvCurrentList(const DataViewCellPtr& cell) {
  if (!cell) return {};
  const auto value = cell->value();
  const auto* plain = std::get_if<DynamicValue>(&value);
  if (!plain) throw std::invalid_argument("The values of this column are not a list");
  if (plain->isNull()) return {};
  if (!plain->is<DynamicList>()) throw std::invalid_argument("The values of this column are not a list");
  return plain->get<DynamicList>();
}

struct mvPlannedModel {
  FormatBlocModel model;
  std::vector<CellElementPtr> renumbered;  // siblings whose index changed, to store
  std::vector<Tsid> order;
};

// The change applied by id to `model`: created value cells go in at their index, pushing the siblings at and after
// it one down, and the columns touched are numbered 0, 1, 2, ... again.
mvPlannedModel mvPlanOn(const FormatBlocModel& model, const MultivalueChange& change) {
  auto top = model.topLevelElements;
  auto hidden = model.nestedOrHiddenElements;
  std::vector<Tsid> order = model.orderedIds();
  auto appendId = [&](Tsid id) {
    if (std::find(order.begin(), order.end(), id) != order.end()) return;
    const auto* hint = change.orderBefore ? &*change.orderBefore : nullptr;
    auto at = hint ? std::find(hint->begin(), hint->end(), id) : std::vector<Tsid>::const_iterator{};
    if (!hint || at == hint->end()) {
      order.push_back(id);
      return;
    }
    auto where = order.begin();
    for (auto before = at; before != hint->begin();) {
      --before;
      auto found = std::find(order.begin(), order.end(), *before);
      if (found != order.end()) {
        where = found + 1;
        break;
      }
    }
    order.insert(where, id);
  };
  auto eraseId = [&](Tsid id) {
    top.erase(id);
    hidden.erase(id);
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
  };
  std::vector<CellElementPtr> touched;  // one value cell of each column changed
  auto touch = [&](const CellElementPtr& c) {
    if (!mvIsValueCell(*c)) return;
    for (const auto& t : touched)
      if (mvSameColumn(*t, *c)) return;
    touched.push_back(c);
  };
  for (const auto& c : change.deleted) {
    eraseId(c->id);
    touch(c);
  }
  auto cellsOnPages = [&] {
    std::vector<CellElementPtr> out;
    for (const auto& e : top.values())
      if (mvAsCell(e.ptr)) out.push_back(std::static_pointer_cast<const CellElement>(e.ptr));
    return out;
  };
  std::vector<std::pair<CellElementPtr, bool>> values, others;
  for (const auto& entry : change.created) {
    if (entry.second && mvIsValueCell(*entry.first)) values.push_back(entry);
    else others.push_back(entry);
  }
  std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
    return *a.first->dataViewDetails->multiValueIndex < *b.first->dataViewDetails->multiValueIndex;
  });
  std::map<Tsid, CellElementPtr> moved;
  for (const auto& [cell, onPages] : values) {
    const std::int64_t at = *cell->dataViewDetails->multiValueIndex;
    for (const auto& sibling : cellsOnPages()) {
      if (sibling->id == cell->id || !mvIsValueCell(*sibling) || !mvSameColumn(*sibling, *cell)) continue;
      const std::int64_t index = *sibling->dataViewDetails->multiValueIndex;
      if (index < at) continue;
      auto shifted = mvWithIndex(*sibling, index + 1);
      top.put(shifted->id, mvAsElement(shifted));
      moved[shifted->id] = shifted;
    }
    eraseId(cell->id);
    top.put(cell->id, mvAsElement(cell));
    appendId(cell->id);
    touch(cell);
  }
  auto place = [&](const CellElementPtr& cell, bool onPages) {
    if (onPages) {
      hidden.erase(cell->id);
      top.put(cell->id, mvAsElement(cell));
      appendId(cell->id);
    } else {
      eraseId(cell->id);
      hidden.put(cell->id, Shared<CellElement>(cell));
    }
  };
  for (const auto& [cell, onPages] : others) place(cell, onPages);
  for (const auto& [cell, onPages] : change.placed) place(cell, onPages);
  for (const auto& column : touched) {
    std::vector<CellElementPtr> siblings;
    for (const auto& c : cellsOnPages())
      if (mvIsValueCell(*c) && mvSameColumn(*c, *column)) siblings.push_back(c);
    std::stable_sort(siblings.begin(), siblings.end(), [](const CellElementPtr& a, const CellElementPtr& b) {
      return *a->dataViewDetails->multiValueIndex < *b->dataViewDetails->multiValueIndex;
    });
    for (std::size_t i = 0; i < siblings.size(); ++i) {
      if (*siblings[i]->dataViewDetails->multiValueIndex == static_cast<std::int64_t>(i)) continue;
      auto renumbered = mvWithIndex(*siblings[i], static_cast<std::int64_t>(i));
      top.put(renumbered->id, mvAsElement(renumbered));
      moved[renumbered->id] = renumbered;
    }
  }
  mvPlannedModel out;
  std::set<Tsid> createdIds;
  for (const auto& [cell, onPages] : change.created) createdIds.insert(cell->id);
  for (const auto& [id, cell] : moved) {
    // A cell created by this change is stored as created, with its final index.
    if (createdIds.count(id)) continue;
    const auto* now = top.find(id);
    if (now) out.renumbered.push_back(std::static_pointer_cast<const CellElement>(now->ptr));
  }
  auto toDelete = model.dmDataViewsToDelete;
  for (const auto& [cell, onPages] : change.created)
    if (cell->dataViewDetails) toDelete.erase(cell->dataViewDetails->dmDataViewId);
  out.order = order;
  out.model = model.replaceAllTemplateElements(std::move(top))
                  .replaceAllCellElements(std::move(hidden))
                  .replaceAllDMDataViewsToDelete(std::move(toDelete))
                  .updateOrderedList(std::move(order));
  return out;
}

// The created cells as the plan numbered them.
CellElementPtr mvAsPlanned(const mvPlannedModel& planned, const CellElementPtr& cell, bool onPages) {
  if (!onPages) return cell;
  const auto* now = planned.model.topLevelElements.find(cell->id);
  return now ? std::static_pointer_cast<const CellElement>(now->ptr) : cell;
}

// The new lists of the edits, each data-view cell's edits in turn on what the previous left; the slots of the
// removals take what they took out. Nothing is written.
std::vector<std::pair<MultivalueListEdit, DynamicValue>> mvPlanLists(const std::vector<MultivalueListEdit>& edits) {
  std::vector<std::pair<DataViewCellPtr, DynamicList>> lists;
  std::vector<CellType> types;
  for (const auto& edit : edits) {
    if (!edit.cell) continue;
    // An addition that puts nothing back, and its undo, leave the list alone.
    if (edit.kind != MultivalueListEdit::Kind::erase && !*edit.slot) continue;
    auto at = std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return l.first == edit.cell; });
    if (at == lists.end()) {
      lists.emplace_back(edit.cell, mvCurrentList(edit.cell));
      types.push_back(edit.type);
      at = lists.end() - 1;
    }
    auto& list = at->second;
    const auto index = static_cast<std::size_t>(std::max<std::int64_t>(edit.index, 0));
    switch (edit.kind) {
      case MultivalueListEdit::Kind::erase:
        if (index < list.size()) {
          *edit.slot = list[index];
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
        } else {
          edit.slot->reset();
        }
        break;
      case MultivalueListEdit::Kind::insert:
        if (*edit.slot) list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), **edit.slot);
        break;
      case MultivalueListEdit::Kind::eraseInserted:
        if (*edit.slot && index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
        break;
    }
  }
  std::vector<std::pair<MultivalueListEdit, DynamicValue>> out;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    MultivalueListEdit edit;
    edit.cell = lists[i].first;
    edit.type = types[i];
    // Checked here, before anything is stored: a value of another type than the cell's refuses the change.
    out.emplace_back(edit, objectListByCellType(types[i], lists[i].second));
  }
  return out;
}

// The inverse of a change: what it created is deleted and the other way round, its placed cells go back as
// `before` held them, and its list edits run backwards sharing their slots.
MultivalueChange mvInverseOf(const MultivalueChange& change, std::vector<std::pair<CellElementPtr, bool>> before,
                           std::optional<std::vector<Tsid>> selection) {
  MultivalueChange back;
  for (const auto& [cell, onPages] : change.created) back.deleted.push_back(cell);
  back.placed = std::move(before);
  for (auto it = change.edits.rbegin(); it != change.edits.rend(); ++it) {
    MultivalueListEdit edit = *it;
    edit.kind = it->kind == MultivalueListEdit::Kind::erase ? MultivalueListEdit::Kind::insert
                                                            : MultivalueListEdit::Kind::eraseInserted;
    if (it->kind == MultivalueListEdit::Kind::eraseInserted) edit.kind = MultivalueListEdit::Kind::insert;
    back.edits.push_back(std::move(edit));
  }
  back.selection = std::move(selection);
  return back;
}

TemplateFormatState multivaluesShown(const TemplateFormatState& state, FormatBlocModel model,
                                     std::optional<std::vector<Tsid>> selection) {
  auto shared = std::make_shared<const FormatBlocModel>(std::move(model));
  if (state.isFormatting())
    return createFormattingState(shared, state, {.selectedElementIds = std::move(selection)});
  return state.copyWith({.model = std::move(shared), .selectedElementIds = std::move(selection)});
}

std::string mvLimitMessage(bool portuguese, std::int64_t limit) {
  return portuguese ? "Esta coluna aceita no máximo " + std::to_string(limit) + " valores."
                    : "This column takes at most " + std::to_string(limit) + " values.";
}

}  // namespace

// A document's own failure names the event with a trailing blank (and, for the per-column addition, only warns);
// anything else is severe. Either way the state is chosen from the failure.
void TemplateFormatBloc::reportAdditionFailure(const std::string& event, std::exception_ptr failure,
                                               const TemplateFormatEmitter& emit, bool warnOnDocumentFailure) {
  bool documentFailure = false;
  try {
    std::rethrow_exception(failure);
  } catch (const DocumentManagerException&) {
    documentFailure = true;
  } catch (...) {
  }
  const std::string error = platform::logging::errorText(failure);
  if (documentFailure && warnOnDocumentFailure) {
    multivaluesLogger_.warning("Error in " + event, error);
  } else {
    multivaluesLogger_.severe("Error in " + event + (documentFailure && !warnOnDocumentFailure ? " " : ""), error);
  }
  if (!emit.isDone()) emitSaveError(failure, emit);
}

void TemplateFormatBloc::registerMultivaluesHandlers() {
  on<AddIndividualMultivalueCell>([this](const AddIndividualMultivalueCell& e, TemplateFormatEmitter& emit) {
    const Tsid id = e.cellId;
    return whileOpen(lock_, [this, id, emit] { return onAddIndividualMultivalueCell(id, emit); });
  });
  on<AddOneMultivalueForEachColumn>([this](const AddOneMultivalueForEachColumn& e, TemplateFormatEmitter& emit) {
    DMDataView view = e.dmDataView;
    const std::int64_t index = e.multivalueIndex;
    return whileOpen(lock_, [this, view, index, emit] { return onAddOneMultivalueForEachColumn(view, index, emit); });
  });
  on<GroupMultivalues>([this](const GroupMultivalues& e, TemplateFormatEmitter& emit) {
    const Tsid id = e.cellId;
    return whileOpen(lock_, [this, id, emit] { return onGroupMultivalues(id, emit); });
  });
  onSync<SelectAllMultivaluesByIndex>(
      [this](const SelectAllMultivaluesByIndex&, TemplateFormatEmitter& emit) { onSelectAllMultivaluesByIndex(emit); });
  on<UngroupMultivalues>([this](const UngroupMultivalues& e, TemplateFormatEmitter& emit) {
    const Tsid id = e.cellId;
    return whileOpen(lock_, [this, id, emit] { return onUngroupMultivalues(id, emit); });
  });
}

struct MultivalueListWrites {
  std::vector<std::pair<MultivalueListEdit, DynamicValue>> lists;
};

std::shared_ptr<MultivalueListWrites> TemplateFormatBloc::newMultivalueListWrites() {
  return std::make_shared<MultivalueListWrites>();
}

FormatBlocModel TemplateFormatBloc::modelAfterMultivalueChange(const FormatBlocModel& model,
                                                               const MultivalueChange& change) {
  return mvPlanOn(model, change).model.rebuildPages();
}

async::Future<bool> TemplateFormatBloc::writeMultivalueChange(std::shared_ptr<FreeDocumentServicePrivate> held,
                                                             std::shared_ptr<const FormatBlocModel> model,
                                                             std::shared_ptr<MultivalueChange> change,
                                                             std::shared_ptr<MultivalueListWrites> lists) {
  mvPlannedModel planned = mvPlanOn(*model, *change);
  // Checked before anything is stored.
  auto edits = mvPlanLists(change->edits);
  const Tsid root = model->rootContainerId;
  std::vector<CellElementPtr> created;
  for (const auto& [cell, onPages] : change->created) created.push_back(mvAsPlanned(planned, cell, onPages));
  std::vector<CellElementPtr> updated = planned.renumbered;
  for (const auto& [cell, onPages] : change->placed) updated.push_back(cell);
  for (const auto& cell : change->deleted) {
    auto gone = held->deleteCellElement(*cell, false);
    if (!co_await gone) throw GenericError();
  }
  for (const auto& cell : created) {
    auto made = held->createCellElement(*cell, false);
    if (!co_await made) throw GenericError();
  }
  for (const auto& cell : updated) {
    auto saved = held->updateTemplateElement(cell);
    if (!co_await saved) throw GenericError();
  }
  auto ordered = held->updateOrderedList(root, planned.order);
  if (!co_await ordered) throw GenericError();
  for (auto& edit : edits) lists->lists.push_back(std::move(edit));
  co_return true;
}

async::Future<void> TemplateFormatBloc::writeMultivalueLists(std::shared_ptr<MultivalueListWrites> lists) {
  for (auto& [edit, value] : lists->lists) {
    auto written = edit.cell->updateValue(value);
    co_await written;
  }
  lists->lists.clear();
}

async::Future<void> TemplateFormatBloc::applyMultivalueChange(TemplateFormatEmitter emit,
                                                              std::shared_ptr<MultivalueChange> change,
                                                              std::shared_ptr<MultivalueChange> inverse, bool record,
                                                              bool replay,
                                                              std::shared_ptr<MultivalueListWrites> heldLists) {
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    if (!state().isEditing()) throw FormatException();
    // A value cell brought back without the value it showed leaves its list alone.
    if (replay) {
      for (const auto& edit : change->edits) {
        if (edit.cell && edit.kind == MultivalueListEdit::Kind::insert && !*edit.slot) {
          multivaluesLogger_.severe("No object was passed to undo");
          break;
        }
      }
    }
    auto lists = heldLists ? heldLists : newMultivalueListWrites();
    std::function<async::Future<bool>()> store = [held = heldService(), model = state().sharedModel(), change,
                                                  lists]() {
      return writeMultivalueChange(held, model, change, lists);
    };
    auto stored = service().transaction<bool>(std::move(store));
    co_await stored;
    if (!heldLists) {
      auto written = writeMultivalueLists(lists);
      co_await written;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (replay) throw ReplayNotSaved(failure);
    std::rethrow_exception(failure);
  }
  // Stored after the editor went: nothing of it is left to record in or show.
  if (alive.expired()) co_return;
  if (record) {
    changeStack().add(std::make_shared<MultivalueEntry>(
        key_,
        [this, change, inverse](const TemplateFormatEmitter& em) {
          return applyMultivalueChange(em, change, inverse, false, true);
        },
        [this, change, inverse](const TemplateFormatEmitter& em) {
          return applyMultivalueChange(em, inverse, change, false, true);
        }));
  }
  if (emit.isDone() || !state().isEditing()) co_return;
  // Shown on the model current now, by id.
  mvPlannedModel shown = mvPlanOn(state().model(), *change);
  emit(multivaluesShown(state(), clearLastEmptyPages(shown.model.rebuildPages()), change->selection));
}

async::Future<void> TemplateFormatBloc::addMultivalueCells(TemplateFormatEmitter emit,
                                                           std::vector<MultivalueCell> cells) {
  auto change = std::make_shared<MultivalueChange>();
  std::vector<Tsid> selection;
  for (const auto& c : cells) {
    if (c.header) change->created.emplace_back(c.header, c.headerVisible);
    change->created.emplace_back(c.cell, true);
    MultivalueListEdit edit;
    edit.cell = c.cell->dataViewDetails ? c.cell->dataViewDetails->dataViewCell : nullptr;
    edit.type = c.cell->type;
    edit.index = c.cell->dataViewDetails ? c.cell->dataViewDetails->multiValueIndex.value_or(0) : 0;
    edit.kind = MultivalueListEdit::Kind::insert;
    if (c.value) *edit.slot = *c.value;
    change->edits.push_back(std::move(edit));
    selection.push_back(c.cell->id);
    if (c.header && c.headerVisible) selection.push_back(c.header->id);
  }
  change->selection = selection;
  auto inverse = std::make_shared<MultivalueChange>(mvInverseOf(*change, {}, std::vector<Tsid>{}));
  auto applied = applyMultivalueChange(emit, change, inverse, true, false);
  co_await applied;
}

std::vector<MultivalueCell> TemplateFormatBloc::multivalueRemovals(const FormatBlocModel& model,
                                                                   const std::vector<Tsid>& cellIds) const {
  std::vector<MultivalueCell> out;
  for (Tsid id : cellIds) {
    auto cell = mvTopLevelCell(model, id);
    if (!cell || !mvIsValueCell(*cell)) continue;
    MultivalueCell removal;
    removal.cell = cell;
    if (auto header = mvHeaderOf(model, *cell)) {
      removal.header = header->first;
      removal.headerVisible = header->second;
    }
    out.push_back(std::move(removal));
  }
  return out;
}

std::optional<MultivalueRemoval> TemplateFormatBloc::planMultivalueRemoval(const FormatBlocModel& model,
                                                                           const std::vector<Tsid>& cellIds) const {
  auto removals = multivalueRemovals(model, cellIds);
  if (removals.empty()) return std::nullopt;
  auto change = std::make_shared<MultivalueChange>();
  // Taken out from the last value backwards, so each index still names its value.
  std::stable_sort(removals.begin(), removals.end(), [](const MultivalueCell& a, const MultivalueCell& b) {
    return *a.cell->dataViewDetails->multiValueIndex > *b.cell->dataViewDetails->multiValueIndex;
  });
  std::vector<Tsid> restored;
  for (const auto& r : removals) {
    change->deleted.push_back(r.cell);
    if (r.header) change->deleted.push_back(r.header);
    MultivalueListEdit edit;
    edit.cell = r.cell->dataViewDetails->dataViewCell;
    edit.type = r.cell->type;
    edit.index = *r.cell->dataViewDetails->multiValueIndex;
    edit.kind = MultivalueListEdit::Kind::erase;
    change->edits.push_back(std::move(edit));
    restored.push_back(r.cell->id);
    if (r.header && r.headerVisible) restored.push_back(r.header->id);
  }
  change->selection = std::vector<Tsid>{};
  // The undo brings the cells and their headers back where they were, with the values taken out.
  auto inverse = std::make_shared<MultivalueChange>(mvInverseOf(*change, {}, restored));
  inverse->orderBefore = model.orderedIds();
  for (const auto& r : removals) {
    if (r.header) inverse->created.emplace_back(r.header, r.headerVisible);
    inverse->created.emplace_back(r.cell, true);
  }
  inverse->deleted.clear();
  return MultivalueRemoval{change, inverse};
}

async::Future<void> TemplateFormatBloc::removeMultivalueCells(TemplateFormatEmitter emit, std::vector<Tsid> cellIds,
                                                              bool recordUndo) {
  if (!state().isEditing()) co_return;
  auto plan = planMultivalueRemoval(state().model(), cellIds);
  if (!plan) {
    multivaluesLogger_.warning("No multivalue cells to remove");
    co_return;
  }
  auto applied = applyMultivalueChange(emit, plan->change, plan->inverse, recordUndo, false);
  co_await applied;
}

async::Future<void> TemplateFormatBloc::onAddIndividualMultivalueCell(Tsid cellId, TemplateFormatEmitter emit) {
  multivaluesLogger_.info("init: Add Individual Multivalue Cell");
  if (!state().isEditing()) {
    multivaluesLogger_.warning(
        "Add Individual Multivalue Cell called in a state different from formatting or presentation");
    co_return;
  }
  std::exception_ptr failure;
  try {
    const FormatBlocModel& model = state().model();
    auto source = mvTopLevelCell(model, cellId);
    if (!source || !source->dataViewDetails) {
      multivaluesLogger_.severe("Add Value To Cell - no current cell element found");
      co_return;
    }
    const auto* dmView = model.templateDocument.dmDataViews.find(source->dataViewDetails->dmDataViewId);
    if (!dmView) throw std::logic_error("Add Value To Cell - the cell's DM data view is not in the template");
    auto header = mvHeaderOf(model, *source);
    if (!header) {
      multivaluesLogger_.severe("Found no header with id " + (source->headerId ? source->headerId->toString() : ""));
      co_return;
    }
    const auto column = header->first->dataViewDetails ? header->first->dataViewDetails->columnMetadata : nullptr;
    if (!column) {
      multivaluesLogger_.severe("Found no column related to header");
      co_return;
    }
    if (!mvIsValueCell(*source)) {
      multivaluesLogger_.severe("multivalue index is null");
      co_return;
    }
    const auto related = mvValueSiblings(model, *source);
    // The column's own limit holds here too: a cell past it could never be stored in the record.
    const std::int64_t limit = column->multipleValues.value_or(0);
    if (limit > 0 && static_cast<std::int64_t>(related.size()) >= limit) {
      multivaluesLogger_.info("Cannot add more multivalues to column " + column->id.toString() + ": maximum of " +
                              std::to_string(limit) + " reached");
      if (!emit.isDone()) emit(stateWithSnackbarMessage(state(), mvLimitMessage(locale() && locale()->languageCode == "pt", limit), locale()));
      co_return;
    }
    const bool presentation = state().isPresentation();
    CellFromColumnOptions options;
    options.multivalueIndex = static_cast<std::int64_t>(related.size());
    options.pageIndex = source->pageIndex;
    options.cell = source->dataViewDetails->dataViewCell;
    options.size = CellSize{source->rect.width(), source->rect.height()};
    options.configsToOverride = source->configs;
    options.headerConfigsToOverride = header->first->configs;
    options.isPresentation = presentation;
    options.headerSizeToOverride = CellSize{header->first->rect.width(), header->first->rect.height()};
    if (header->first->overridden) options.headerOverriddenQuillController = header->first->configs.quillController;
    if (header->second) {
      options.headerPosition = CellOffset{header->first->rect.left + 10, header->first->rect.top + 10};
      options.headerPageIndex = header->first->pageIndex;
    }
    const CellType type = presentation ? source->type : CellType::text;
    auto build = createCellElementFromColumn(column, source->containerId, dmView->id, service().dependencies().newId,
                                             type, source->rect.top + 10, source->rect.left + 10, options);
    CellFromColumn pair = co_await build;
    MultivalueCell added;
    added.cell = std::make_shared<const CellElement>(pair.cellElement);
    added.header = std::make_shared<const CellElement>(pair.headerElement);
    added.headerVisible = header->second;
    std::vector<MultivalueCell> additions{added};
    auto stored = addMultivalueCells(emit, std::move(additions));
    co_await stored;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportAdditionFailure("AddValueToCell", failure, emit, false);
}

async::Future<void> TemplateFormatBloc::onAddOneMultivalueForEachColumn(DMDataView dmDataView,
                                                                        std::int64_t multivalueIndex,
                                                                        TemplateFormatEmitter emit) {
  multivaluesLogger_.info("init: AddOneMultivalueForEachColumn");
  if (!state().isEditing()) {
    multivaluesLogger_.warning(
        "AddOneMultivalueForEachColumn called in a state different from formatting or presentation");
    co_return;
  }
  std::exception_ptr failure;
  try {
    const auto model = state().sharedModel();
    const bool presentation = state().isPresentation();
    std::vector<MultivalueCell> additions;
    for (const auto& columns : dmDataView.selectedColumns.values()) {
      for (Tsid columnId : columns) {
        CellElementPtr source;
        for (const auto& e : model->topLevelElements.values()) {
          const auto* c = mvAsCell(e.ptr);
          if (c && c->dataViewDetails && !c->dataViewDetails->isHeader &&
              c->dataViewDetails->dmDataViewId == dmDataView.id && c->dataViewDetails->dataViewColumnId == columnId &&
              c->dataViewDetails->multiValueIndex == multivalueIndex) {
            source = std::static_pointer_cast<const CellElement>(e.ptr);
            break;
          }
        }
        if (!source) {
          multivaluesLogger_.warning("No cell element found for column " + columnId.toString() + " in data view " +
                                     dmDataView.id.toString());
          continue;
        }
        if (source->groupedCellsIds && !source->groupedCellsIds->empty()) {
          multivaluesLogger_.info("Cannot add multivalue for column " + columnId.toString() + ": cell groups other cells");
          continue;
        }
        auto header = mvHeaderOf(*model, *source);
        if (!header) {
          multivaluesLogger_.severe("Found no header with id " + (source->headerId ? source->headerId->toString() : ""));
          continue;
        }
        const auto column = header->first->dataViewDetails ? header->first->dataViewDetails->columnMetadata : nullptr;
        if (!column) {
          multivaluesLogger_.severe("Found no column metadata for header");
          continue;
        }
        const auto related = mvValueSiblings(*model, *source);
        if (related.empty()) continue;
        const std::int64_t limit = column->multipleValues.value_or(0);
        if (limit > 0 && static_cast<std::int64_t>(related.size()) >= limit) {
          multivaluesLogger_.info("Cannot add more multivalues to column " + columnId.toString() + ": maximum of " +
                                  std::to_string(limit) + " reached");
          continue;
        }
        CellFromColumnOptions options;
        options.multivalueIndex = static_cast<std::int64_t>(related.size());
        options.pageIndex = source->pageIndex;
        options.cell = source->dataViewDetails->dataViewCell;
        options.size = CellSize{source->rect.width(), source->rect.height()};
        options.configsToOverride = source->configs;
        options.headerConfigsToOverride = header->first->configs;
        options.isPresentation = presentation;
        options.headerSizeToOverride = CellSize{header->first->rect.width(), header->first->rect.height()};
        if (header->first->overridden) options.headerOverriddenQuillController = header->first->configs.quillController;
        if (header->second) {
          options.headerPosition = CellOffset{header->first->rect.left + 10, header->first->rect.top + 10};
          options.headerPageIndex = header->first->pageIndex;
        }
        const CellType type = presentation ? source->type : CellType::text;
        auto build = createCellElementFromColumn(column, source->containerId, dmDataView.id,
                                                 service().dependencies().newId, type, source->rect.top + 10,
                                                 source->rect.left + 10, options);
        CellFromColumn pair = co_await build;
        MultivalueCell added;
        added.cell = std::make_shared<const CellElement>(pair.cellElement);
        added.header = std::make_shared<const CellElement>(pair.headerElement);
        added.headerVisible = header->second;
        additions.push_back(std::move(added));
      }
    }
    if (additions.empty()) {
      multivaluesLogger_.info("No cells to add");
      co_return;
    }
    auto stored = addMultivalueCells(emit, std::move(additions));
    co_await stored;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportAdditionFailure("AddOneMultivalueForEachColumn", failure, emit, true);
}

async::Future<void> TemplateFormatBloc::onGroupMultivalues(Tsid cellId, TemplateFormatEmitter emit) {
  multivaluesLogger_.info("init: GroupMultivales");
  if (!state().isEditing()) {
    multivaluesLogger_.warning("Group Multivales called in a state different from formatting or presentation");
    co_return;
  }
  std::exception_ptr failure;
  try {
    const auto model = state().sharedModel();
    auto chosen = mvTopLevelCell(*model, cellId);
    if (!chosen || !chosen->dataViewDetails) {
      multivaluesLogger_.severe("Group Multivales- no current cell element found");
      co_return;
    }
    const auto* dmView = model->templateDocument.dmDataViews.find(chosen->dataViewDetails->dmDataViewId);
    if (!dmView) throw std::logic_error("Group Multivales - the cell's DM data view is not in the template");
    if (!mvIsValueCell(*chosen)) throw std::logic_error("Group Multivales - the cell shows no value of a list");
    const auto related = mvValueSiblings(*model, *chosen);
    auto header = mvHeaderOf(*model, *chosen);
    if (!header) {
      multivaluesLogger_.severe("Found no header with id " + (chosen->headerId ? chosen->headerId->toString() : ""));
      co_return;
    }
    const auto column = header->first->dataViewDetails ? header->first->dataViewDetails->columnMetadata : nullptr;
    if (!column) {
      multivaluesLogger_.severe("Found no column related to header");
      co_return;
    }
    std::vector<Tsid> groupedIds;
    for (const auto& c : related) groupedIds.push_back(c->id);
    CellFromColumnOptions options;
    options.multivalueIndex = static_cast<std::int64_t>(related.size());
    // The chosen cell's own page: its rectangle is relative to that page.
    options.pageIndex = chosen->pageIndex;
    options.cell = chosen->dataViewDetails->dataViewCell;
    options.groupedCellIds = groupedIds;
    options.headerPosition = CellOffset{chosen->rect.left, chosen->rect.top - 35};
    options.headerPageIndex = chosen->pageIndex;
    const bool presentation = state().isPresentation();
    options.isPresentation = presentation;
    const CellType type = presentation ? chosen->type : CellType::text;
    auto build = createCellElementFromColumn(column, chosen->containerId, dmView->id, service().dependencies().newId,
                                             type, chosen->rect.top, chosen->rect.left, options);
    CellFromColumn pair = co_await build;
    auto grouped = std::make_shared<const CellElement>(pair.cellElement);
    auto groupHeader = std::make_shared<const CellElement>(pair.headerElement);

    auto change = std::make_shared<MultivalueChange>();
    change->created = {{groupHeader, header->second}, {grouped, true}};
    std::vector<std::pair<CellElementPtr, bool>> before;
    for (const auto& c : related) {
      change->placed.emplace_back(std::make_shared<const CellElement>(c->copyWith({.parentCellId = Wrapped<Tsid>(grouped->id)})),
                                  false);
      before.emplace_back(c, true);
    }
    for (const auto& c : related) {
      auto h = mvHeaderOf(*model, *c);
      if (h && h->second) {
        change->placed.emplace_back(h->first, false);
        before.emplace_back(h->first, true);
      }
    }
    std::vector<Tsid> selection;
    if (header->second) selection.push_back(groupHeader->id);
    selection.push_back(grouped->id);
    change->selection = selection;
    auto inverse = std::make_shared<MultivalueChange>(mvInverseOf(*change, std::move(before), state().selectedElementIds()));
    inverse->orderBefore = model->orderedIds();
    auto applied = applyMultivalueChange(emit, change, inverse, true, false);
    co_await applied;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    reportLayoutFailure(multivaluesLogger_, mvIsDocumentFailure(failure) ? "Group multiple values " : "Group multiple values",
                        failure, emit);
  }
}

async::Future<void> TemplateFormatBloc::onUngroupMultivalues(Tsid cellId, TemplateFormatEmitter emit) {
  multivaluesLogger_.info("init: UngroupMultivales");
  if (!state().isEditing()) {
    multivaluesLogger_.warning("Ungroup Multivales called in a state different from formatting or presentation");
    co_return;
  }
  std::exception_ptr failure;
  try {
    const auto model = state().sharedModel();
    auto grouped = mvTopLevelCell(*model, cellId);
    if (!grouped) {
      multivaluesLogger_.severe("Ungroup Multivales- no current cell element found");
      co_return;
    }
    auto header = mvHeaderOf(*model, *grouped);
    if (!header) {
      multivaluesLogger_.severe("Found no header with id " + (grouped->headerId ? grouped->headerId->toString() : ""));
      co_return;
    }
    if (!grouped->groupedCellsIds || grouped->groupedCellsIds->empty())
      throw std::logic_error("Ungroup Multivales - the cell groups no values");
    if (!header->first->dataViewDetails || !header->first->dataViewDetails->columnMetadata) {
      multivaluesLogger_.severe("Found no column related to header");
      co_return;
    }
    auto change = std::make_shared<MultivalueChange>();
    change->deleted = {grouped, header->first};
    std::vector<std::pair<CellElementPtr, bool>> before;
    std::vector<Tsid> shown;
    const double x = grouped->rect.left;
    double y = grouped->rect.top - 40;
    for (Tsid id : *grouped->groupedCellsIds) {
      const auto* value = model->nestedOrHiddenElements.find(id);
      if (!value) throw std::logic_error("Ungroup Multivales - grouped cell " + id.toString() + " not found");
      if (value->get()->headerId) {
        if (const auto* h = model->nestedOrHiddenElements.find(*value->get()->headerId)) {
          before.emplace_back(h->get(), false);
          auto moved = std::make_shared<const CellElement>(
              h->get()->updateRect(h->get()->rect.copyWith(x, y)).copyWith({.pageIndex = grouped->pageIndex}));
          change->placed.emplace_back(moved, true);
          shown.push_back(moved->id);
          y += h->get()->rect.height() + 5;
        }
      }
      before.emplace_back(value->get(), false);
      auto moved = std::make_shared<const CellElement>(value->get()->copyWith(
          {.pageIndex = grouped->pageIndex, .parentCellId = Wrapped<Tsid>(), .rect = value->get()->rect.copyWith(x, y)}));
      change->placed.emplace_back(moved, true);
      shown.push_back(moved->id);
      y += value->get()->rect.height() + 10;
    }
    change->selection = shown;
    auto inverse = std::make_shared<MultivalueChange>(mvInverseOf(*change, std::move(before), state().selectedElementIds()));
    inverse->created = {{header->first, header->second}, {grouped, true}};
    inverse->orderBefore = model->orderedIds();
    auto applied = applyMultivalueChange(emit, change, inverse, true, false);
    co_await applied;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    reportLayoutFailure(multivaluesLogger_, mvIsDocumentFailure(failure) ? "UngroupMultivalues " : "UngroupMultivalues",
                        failure, emit);
  }
}

void TemplateFormatBloc::onSelectAllMultivaluesByIndex(TemplateFormatEmitter& emit) {
  multivaluesLogger_.info("init: SelectAllMultivaluesByIndex");
  if (state().kind() == TemplateFormatKind::initial) {
    multivaluesLogger_.warning("SelectAllMultivaluesByIndex called in initial state");
    return;
  }
  try {
    if (!state().isEditing()) throw FormatException();
    const FormatBlocModel& model = state().model();
    const auto selected = state().selectedElementId();
    const CellElementPtr cell = selected ? mvTopLevelCell(model, *selected) : nullptr;
    if (!cell) {
      multivaluesLogger_.severe("current template element is not a cell element");
      throw std::logic_error("SelectAllMultivaluesByIndex: no cell element selected");
    }
    const auto view = cell->dataViewDetails ? std::optional<Tsid>(cell->dataViewDetails->dmDataViewId) : std::nullopt;
    const auto index = cell->dataViewDetails ? cell->dataViewDetails->multiValueIndex : std::nullopt;
    std::vector<Tsid> selection;
    auto add = [&](Tsid id) {
      if (std::find(selection.begin(), selection.end(), id) == selection.end()) selection.push_back(id);
    };
    for (const auto& e : model.topLevelElements.values()) {
      const auto* c = mvAsCell(e.ptr);
      if (!c || (c->dataViewDetails && c->dataViewDetails->isHeader)) continue;
      const auto cView = c->dataViewDetails ? std::optional<Tsid>(c->dataViewDetails->dmDataViewId) : std::nullopt;
      const auto cIndex = c->dataViewDetails ? c->dataViewDetails->multiValueIndex : std::nullopt;
      if (cView != view || cIndex != index) continue;
      add(c->id);
      if (c->headerId && mvTopLevelCell(model, *c->headerId)) add(*c->headerId);
    }
    emit(multivaluesShown(state(), model, std::move(selection)));
  } catch (...) {
    multivaluesLogger_.severe("Error in SelectAllMultivaluesByIndex", platform::logging::errorText(std::current_exception()));
    emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  }
}

}  // namespace veltra::document_manager
