// The presentation following changes it did not make: entries added, removed or reordered elsewhere, cuts given new
// names or bounds, files renamed, annotations edited, the record replaced, the whole database swapped. Each notice
// reads the stored presentation afresh and applies its result to the state current when it emits.

#include <map>
#include <set>

#include "presentation/bloc/presentation_bloc.h"

namespace veltra::match_analysis::presentation {

namespace p = persistence;

namespace {

std::string actionText(p::TableUpdateAction action) { return p::actionName(action); }

// Same identifiers, names, times and settings; kind, order, group and player do not count.
bool annotationsAreEqual(const std::vector<Annotation>& current, const std::vector<Annotation>& read) {
  if (current.size() != read.size()) return false;
  std::map<Tsid, const Annotation*> now;
  std::map<Tsid, const Annotation*> stored;
  for (const auto& a : current) now[a.id] = &a;
  for (const auto& a : read) stored[a.id] = &a;
  for (const auto& [id, a] : stored) {
    if (!now.count(id)) return false;
  }
  for (const auto& [id, a] : now) {
    auto it = stored.find(id);
    if (it == stored.end()) return false;
    const auto& b = *it->second;
    if (a->name != b.name || a->startDuration != b.startDuration || a->endDuration != b.endDuration ||
        !(a->metadata == b.metadata)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string PresentationSyncEvent::text() const {
  if (!tableUpdate) return "PresentationSyncEvent(database)";
  return "PresentationSyncEvent(" + tableUpdate->tableName + ", " + actionText(tableUpdate->action) + ")";
}

Future<std::vector<PlayableAnnotatedPtr>> PresentationBloc::rereadCuts(Tsid presentationId) {
  auto self = shared_from_this();
  auto entries = co_await service_->getPresentationVideoCutsByPresentationId(presentationId);
  co_return co_await getPlayablePresentationVideoCuts(std::move(entries));
}

Future<void> PresentationBloc::sync(PresentationSyncEvent event, Emitter emit) {
  auto self = shared_from_this();
  if (!event.tableUpdate) {
    co_await syncEverything(event.controller, emit);
    co_return;
  }
  switch (event.tableUpdate->schemaEntity) {
    case p::SchemaEntity::maVideoCuts:
    case p::SchemaEntity::maVideoFiles:
      co_await syncVideoCuts(event.tableUpdate->action, event.controller, emit);
      break;
    case p::SchemaEntity::maAnnotations:
      co_await syncAnnotations(event.controller, emit);
      break;
    case p::SchemaEntity::presentations:
      co_await syncRecord(emit);
      break;
    case p::SchemaEntity::presentationVideoCuts:
      co_await syncEntries(event.tableUpdate->action, event.controller, emit);
      break;
    default:
      break;
  }
}

Future<void> PresentationBloc::syncEntries(p::TableUpdateAction action, ControllerPtr controller, Emitter emit) {
  auto self = shared_from_this();
  if (!state().model || !state().model->presentation()) co_return;
  auto presentationId = state().model->presentation()->id;
  auto stored = co_await service_->getPresentationVideoCutsByPresentationId(presentationId);
  if (!state().model) co_return;
  const auto& cuts = state().model->presentatitonVideoCuts();
  std::map<Tsid, const PresentationVideoCutDto*> storedById;
  for (const auto& e : stored) storedById[e.id] = &e;
  std::set<Tsid> held;
  for (const auto& c : cuts) held.insert(c->id());

  std::optional<Tsid> changed;
  switch (action) {
    case p::TableUpdateAction::insert:
      for (const auto& e : stored) {
        if (!held.count(e.id)) {
          changed = e.id;
          break;
        }
      }
      break;
    case p::TableUpdateAction::update:
      for (const auto& c : cuts) {
        auto it = storedById.find(c->id());
        if (it != storedById.end() && it->second->timelineOrder != c->timelineOrder()) {
          changed = c->id();
          break;
        }
      }
      break;
    case p::TableUpdateAction::delete_:
      for (const auto& c : cuts) {
        if (!storedById.count(c->id())) {
          changed = c->id();
          break;
        }
      }
      break;
  }
  if (!changed) {
    logger_.warning("No presentation video cuts were found to be changed during sync. Action: " + actionText(action));
    co_return;
  }
  auto fresh = co_await getPlayablePresentationVideoCuts(std::move(stored));
  if (controller) {
    if (action == p::TableUpdateAction::delete_) {
      PlayableAnnotatedPtr gone;
      for (const auto& c : controller->playables()) {
        if (c->id() == *changed) gone = c;
      }
      if (gone) co_await controller->removePlayable(gone);
    } else {
      co_await controller->setPlayablesPreservingPosition(fresh);
    }
  }
  if (!state().model) co_return;
  emit(PresentationState::withModel(state().model->copyWith(std::nullopt, fresh)));
}

Future<void> PresentationBloc::syncVideoCuts(p::TableUpdateAction action, ControllerPtr controller, Emitter emit) {
  auto self = shared_from_this();
  // New and deleted cuts reach the presentation through the workspace.
  if (action != p::TableUpdateAction::update) co_return;
  if (!state().model) {
    logger_.info("Unable to process video cut sync event. No model found.");
    co_return;
  }
  auto cuts = state().model->presentatitonVideoCuts();
  if (cuts.empty()) co_return;
  std::vector<Tsid> ids;
  for (const auto& c : cuts) ids.push_back(c->videoCutId());
  auto read = co_await service_->getVideoCuts(ids);
  std::map<Tsid, const VideoCutDto*> byId;
  for (const auto& c : read) byId[c.id] = &c;
  bool changed = false;
  for (const auto& c : cuts) {
    auto it = byId.find(c->videoCutId());
    if (it == byId.end()) continue;
    if (it->second->name != c->name() || it->second->start != c->startPosition() ||
        it->second->end != c->endPosition() || it->second->videoFile.overridedFileName != c->videoName()) {
      changed = true;
      break;
    }
  }
  if (!changed) {
    logger_.warning("No video cuts were found to be changed during sync. Action: " + actionText(action));
    co_return;
  }
  if (!state().model || !state().model->presentation()) co_return;
  auto fresh = co_await rereadCuts(state().model->presentation()->id);
  if (controller) co_await controller->setPlayablesPreservingPosition(fresh);
  if (!state().model) co_return;
  emit(PresentationState::withModel(state().model->copyWith(std::nullopt, fresh)));
}

Future<void> PresentationBloc::syncAnnotations(ControllerPtr controller, Emitter emit) {
  auto self = shared_from_this();
  if (!state().model || state().model->presentatitonVideoCuts().empty()) co_return;
  auto cuts = state().model->presentatitonVideoCuts();
  // One cut after the other; the entries of one cut share what was read.
  std::map<Tsid, std::vector<Annotation>> byVideoCut;
  for (const auto& c : cuts) {
    if (byVideoCut.count(c->videoCutId())) continue;
    byVideoCut[c->videoCutId()] = co_await service_->getVideoCutAnnotationsInDrawOrder(c->videoCutId());
  }
  bool changed = false;
  for (const auto& c : cuts) {
    auto it = byVideoCut.find(c->videoCutId());
    static const std::vector<Annotation> none;
    if (!annotationsAreEqual(c->annotations(), it == byVideoCut.end() ? none : it->second)) {
      changed = true;
      break;
    }
  }
  if (!changed) co_return;
  if (controller) controller->updateAllPlayablesAnnotations(byVideoCut);
  if (!state().model) co_return;
  // Applied to the list current now: a reorder or removal that finished meanwhile stays.
  std::vector<PlayableAnnotatedPtr> updated;
  for (const auto& c : state().model->presentatitonVideoCuts()) {
    auto it = byVideoCut.find(c->videoCutId());
    updated.push_back(c->copyWithAnnotations(it == byVideoCut.end() ? std::vector<Annotation>{} : it->second));
  }
  emit(PresentationState::withModel(state().model->copyWith(std::nullopt, updated)));
}

Future<void> PresentationBloc::syncRecord(Emitter emit) {
  auto self = shared_from_this();
  if (!state().model || !state().model->presentation()) co_return;
  auto record = co_await service_->getPresentationByProjectId(state().model->projectId());
  if (!state().model) co_return;
  if (!record) {
    auto cleared = state().model->copyWith(std::optional<PresentationDto>());
    PresentationState next;
    next.stage = PresentationStage::noVideoCutsSelected;
    next.model = std::move(cleared);
    emit(next);
    co_return;
  }
  if (state().model->presentation() == record) co_return;
  emit(PresentationState::withModel(state().model->copyWith(record)));
}

Future<void> PresentationBloc::syncEverything(ControllerPtr controller, Emitter emit) {
  auto self = shared_from_this();
  if (!state().model) co_return;
  auto record = co_await service_->getPresentationByProjectId(state().model->projectId());
  if (!state().model) co_return;
  if (!record) {
    PresentationState next;
    next.stage = PresentationStage::noVideoCutsSelected;
    next.model = state().model->copyWith(std::optional<PresentationDto>());
    emit(next);
    co_return;
  }
  auto fresh = co_await rereadCuts(record->id);
  if (controller) co_await controller->setPlayablesPreservingPosition(fresh);
  if (!state().model) co_return;
  emit(PresentationState::withModel(state().model->copyWith(record, fresh)));
}

}  // namespace veltra::match_analysis::presentation
