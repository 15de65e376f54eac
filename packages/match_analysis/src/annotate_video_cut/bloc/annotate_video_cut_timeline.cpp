// Groups, names and order of the timeline's rows.

#include <algorithm>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/bloc/editor_rules.h"
#include "annotate_video_cut/utils/order_spacing.h"
#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis::annotate {

namespace {
using K = AnnotateVideoCutStateKind;

bool isRow(const TimelineItem& item, const TimelineItemId& id) { return item.id() == id.id && item.type() == id.type; }

std::optional<std::size_t> positionOf(const std::vector<TimelineItem>& rows, const TimelineItemId& id) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (isRow(rows[i], id)) return i;
  }
  return std::nullopt;
}
}  // namespace

std::string AnnotateVideoCutBloc::annotationGroupAutomaticName() const {
  const std::string base = texts().pick("Annotation group", "Grupo de anotações");
  std::int64_t count = 0;
  for (const auto& [id, g] : model().annotationGroups()) {
    if (g.name.starts_with(base)) ++count;
  }
  return sequentialName(base, count);
}

Future<AnnotateVideoCutBlocModel> AnnotateVideoCutBloc::saveTimelineRows(AnnotateVideoCutBlocModel m,
                                                                         std::vector<TimelineItem> rows,
                                                                         std::function<bool(const TimelineItem&)> isMoved) {
  auto self = shared_from_this();
  auto changes = TimelineOrderSpacing::ordersToWrite<TimelineItem>(
      rows, isMoved, [](const TimelineItem& item) { return item.order(); });
  std::vector<std::pair<Tsid, std::int64_t>> groupOrders, annotationOrders;
  for (const auto& [item, order] : changes) {
    (item.type() == TimelineItemType::annotation ? annotationOrders : groupOrders).emplace_back(item.id(), order);
  }
  if (groupOrders.empty() && annotationOrders.empty()) co_return m;
  auto saved = co_await service_->updateTimelineOrders(groupOrders, annotationOrders);
  // The rows written are taken into the model that is current now.
  co_return model().updateAnnotations(saved.updatedAnnotations).updateAnnotationGroups(saved.annotationGroups);
}

Future<void> AnnotateVideoCutBloc::updateTimelineItemOrder(std::shared_ptr<const UpdateTimelineItemOrderEvent> e,
                                                           Emitter emit) {
  auto self = shared_from_this();
  const TimelineItemId itemId{e->id, e->type};
  auto scope = model().timelineScopeOf(itemId);
  auto at = positionOf(scope, itemId);
  if (!at) {
    logger_.warning("Unable to find the reordered row [" + e->id.toString() + "]");
    co_return;
  }
  TimelineItem moved = scope[*at];
  scope.erase(scope.begin() + static_cast<std::ptrdiff_t>(*at));
  auto shown = model().currentTimelineItems();
  std::erase_if(shown, [&](const TimelineItem& r) { return isRow(r, itemId); });
  if (shown.empty() || e->newIndex < 0) co_return;
  const auto index = static_cast<std::size_t>(e->newIndex);
  const TimelineItem& anchor = index < shown.size() ? shown[index] : shown.back();
  auto anchorAt = positionOf(scope, anchor.itemId());
  if (!anchorAt) co_return;
  std::size_t position = index < shown.size() ? *anchorAt : *anchorAt + 1;
  scope.insert(scope.begin() + static_cast<std::ptrdiff_t>(position), moved);
  try {
    auto m = co_await saveTimelineRows(model(), scope, [itemId](const TimelineItem& r) { return isRow(r, itemId); });
    emit(AnnotateVideoCutState::loaded(std::move(m)));
  } catch (const std::exception& ex) {
    logger_.severe("Unable to reorder the timeline rows", ex.what());
    emit(stateWith(K::UnableToUpdateAnnotation));
  }
}

Future<void> AnnotateVideoCutBloc::addAnnotationGroup(std::shared_ptr<const AddAnnotationGroup> e, Emitter emit) {
  auto self = shared_from_this();
  auto ids = model().getSelectedAnnotationIds();
  if (ids.empty()) {
    logger_.warning("No annotations selected on the model");
    emit(stateWith(K::NoAnnotationsToAssociateToGroup));
    co_return;
  }
  std::optional<std::int64_t> order;
  for (const auto& row : model().topLevelTimelineRows()) {
    if (row.type() == TimelineItemType::annotation && std::find(ids.begin(), ids.end(), row.id()) != ids.end()) {
      order = row.order();
      break;
    }
  }
  try {
    std::string name = e->name ? *e->name : annotationGroupAutomaticName();
    auto created =
        co_await service_->createAnnotationGroup(ids, name, order.value_or(newTopRowOrder()), model().videoCutId());
    auto m = model()
                 .addAnnotationGroup(created.createdAnnotationGroup)
                 .updateAnnotations(created.updatedAnnotations)
                 .deselectAllTimelineItems();
    emit(messageOf(K::AnnotationsGrouped, std::move(m)));
  } catch (const std::exception& ex) {
    logger_.severe("Exception while attenting to create an annotation group", ex.what());
    emit(stateWith(K::UnableToGroupAnnotations));
  }
}

Future<void> AnnotateVideoCutBloc::associateAnnotationsToAnnotationGroup(
    std::shared_ptr<const AssociateAnnotationsToAnnotationGroup> e, Emitter emit) {
  return updateAnnotationsGroup(e->groupId, emit);
}

Future<void> AnnotateVideoCutBloc::disassociateAnnotationsFromAnnotationGroup(
    std::shared_ptr<const DisassociateAnnotationsFromAnnotationGroup>, Emitter emit) {
  if (!model().selectedAnnotationGroup()) {
    logger_.warning("Not inside the group");
    return Future<void>::value();
  }
  return updateAnnotationsGroup(std::nullopt, emit);
}

Future<void> AnnotateVideoCutBloc::updateAnnotationsGroup(std::optional<Tsid> groupId, Emitter emit) {
  auto self = shared_from_this();
  const bool association = groupId.has_value();
  auto selected = model().getSelectedAnnotationIds();
  if (selected.empty()) {
    logger_.warning("No annotations selected on the model");
    emit(stateWith(K::NoAnnotationsToAssociateToGroup));
    co_return;
  }
  try {
    auto result = co_await service_->updateAnnotationsAnnotationGroup(groupId, selected);
    if (result.updatedAnnotations.size() != selected.size()) {
      logger_.severe("Not all annotations were updated. Updated: [" + std::to_string(result.updatedAnnotations.size()) +
                     "], Selected: [" + std::to_string(selected.size()) + "]");
    }
    const auto enteredBefore = model().selectedAnnotationGroup();
    Tsid target;
    if (association) {
      target = *groupId;
    } else {
      if (!enteredBefore) throw std::runtime_error("no group is entered");
      target = enteredBefore->id;
    }
    auto source = association ? model().topLevelTimelineRows() : model().groupTimelineRows(target);
    std::vector<Tsid> movedIds;
    for (const auto& row : source) {
      if (row.type() == TimelineItemType::annotation && model().isItemSelected(row.id(), row.type())) {
        movedIds.push_back(row.id());
      }
    }
    auto m = model().updateAnnotations(result.updatedAnnotations).deselectAllTimelineItems();
    auto m2 = co_await placeRegroupedAnnotations(target, association, m, movedIds);
    if (!association && !result.deletedAnnotationGroups.empty()) {
      bool wasInside = false;
      for (const auto& g : result.deletedAnnotationGroups) {
        m2 = m2.removeAnnotationGroup(g.id);
        if (enteredBefore && enteredBefore->id == g.id) wasInside = true;
      }
      emit(messageOf(wasInside ? K::AnnotationGroupDeletedDueToDisassociationWhileInside
                               : K::AnnotationGroupDeletedDueToDisassociation,
                     std::move(m2)));
      co_return;
    }
    const AnnotationGroup* group = model().annotationGroup(target);
    if (!group) throw std::runtime_error("the target group is not in the model");
    emit(messageOf(association ? K::AnnotationsAssociatedToTheGroup : K::AnnotationsDisassociatedFromTheGroup,
                   std::move(m2), group->name));
  } catch (const std::exception& ex) {
    logger_.warning(std::string("Unable to ") + (association ? "associate" : "disassociate") + " annotations " +
                        (association ? "to" : "from") + " annotations group",
                    ex.what());
    emit(stateWith(association ? K::UnableToAssociatedAnnotationsToGroup
                               : K::UnableToDisassociatedAnnotationsFromTheGroup));
  }
}

Future<AnnotateVideoCutBlocModel> AnnotateVideoCutBloc::placeRegroupedAnnotations(Tsid target, bool association,
                                                                                  AnnotateVideoCutBlocModel m,
                                                                                  std::vector<Tsid> movedIds) {
  auto self = shared_from_this();
  auto dest = association ? m.groupTimelineRows(target) : m.topLevelTimelineRows();
  auto isMovedId = [&movedIds](const TimelineItem& r) {
    return r.type() == TimelineItemType::annotation &&
           std::find(movedIds.begin(), movedIds.end(), r.id()) != movedIds.end();
  };
  std::vector<TimelineItem> rest, moved;
  for (const auto& r : dest) (isMovedId(r) ? moved : rest).push_back(r);
  std::sort(moved.begin(), moved.end(), [&](const TimelineItem& a, const TimelineItem& b) {
    return std::find(movedIds.begin(), movedIds.end(), a.id()) < std::find(movedIds.begin(), movedIds.end(), b.id());
  });
  std::size_t at = 0;
  if (!association) at = positionOf(rest, {target, TimelineItemType::annotationGroup}).value_or(0);
  rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(), moved.end());
  try {
    co_return co_await saveTimelineRows(m, rest, isMovedId);
  } catch (const std::exception& ex) {
    logger_.warning("Unable to place the regrouped rows", ex.what());
    co_return m;
  }
}

Future<void> AnnotateVideoCutBloc::startEditingTimelineItemName(std::shared_ptr<const StartEditingTimelineItemName>,
                                                                Emitter emit) {
  const auto& selection = model().selectedItems();
  if (selection.size() != 1) {
    logger_.warning("Should only be on item selected and are " + std::to_string(selection.size()) + " selected");
    return Future<void>::value();
  }
  auto item = selection.items().front();
  emit(AnnotateVideoCutState::editingName(model().copyWith({.selectionMode = TimelineSelectionMode::single}), item));
  return Future<void>::value();
}

Future<void> AnnotateVideoCutBloc::editTimelineItemName(std::shared_ptr<const EditTimelineItemName> e, Emitter emit) {
  auto self = shared_from_this();
  if (!state().is(K::EditingTimelineItemName) || !state().editingItem) {
    logger_.warning("Trying to edit name of a timeline item but not on the EditingTimelineItemName state");
    co_return;
  }
  const TimelineItemId item = *state().editingItem;
  const std::string where = "[" + item.id.toString() + ", " + toString(item.type) + "]";
  try {
    auto row = model().getTimelineItemById(item.id, item.type);
    if (!row) {
      logger_.warning("Unable to find the timeline item " + where);
      co_return;
    }
    if (e->name.empty() || e->name == row->name()) {
      logger_.warning("Timeline annotation name not valid " + where);
      emit(AnnotateVideoCutState::loaded(model()));
      co_return;
    }
    if (item.type == TimelineItemType::annotationGroup) {
      auto saved = co_await service_->updateAnnotationsGroup(item.id, e->name);
      emit(messageOf(K::ElementRenamed, model().addAnnotationGroup(saved)));
    } else {
      AnnotationChanges changes;
      changes.name = e->name;
      auto saved = co_await service_->updateAnnotation(item.id, changes);
      emit(messageOf(K::ElementRenamed, model().addAnnotation(saved)));
    }
  } catch (const std::exception& ex) {
    logger_.severe("Error while renaming timeline item", ex.what());
    emit(stateWith(K::UnableToRenameElement));
  }
}

Future<void> AnnotateVideoCutBloc::stopEditingTimelineItemName(std::shared_ptr<const StopEditingTimelineName>,
                                                               Emitter emit) {
  emit(AnnotateVideoCutState::loaded(model().deselectAllTimelineItems()));
  return Future<void>::value();
}

}  // namespace veltra::match_analysis::annotate
