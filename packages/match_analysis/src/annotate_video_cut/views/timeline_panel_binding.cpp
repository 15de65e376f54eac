#include "annotate_video_cut/views/timeline_panel_binding.h"

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "annotate_video_cut/playback_controller/pauses_handler.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/platform/bloc/first_state.h"

namespace veltra::match_analysis::annotate {

using K = AnnotateVideoCutStateKind;
using persistence::AnnotationType;

namespace {

// At whole milliseconds, as the editor reads the same times when it classifies, trims and removes.
double secondsOf(Duration d) { return inSecondsWithMillisecondsPrecision(d); }

// The video's end: the duration recorded with the file's asset, else (a file recorded without one) the probed
// duration, else the cut's end; at whole milliseconds, as every other time of the timeline.
double videoEndOf(const AnnotateVideoCutBlocModel& model) {
  const auto& cut = model.videoCut();
  if (auto micros = cut.videoFile.assetData.durationMicros; micros && *micros > 0) return secondsOf(Duration(*micros));
  if (model.videoInfo() && model.videoInfo()->duration.count() > 0) return secondsOf(model.videoInfo()->duration);
  return secondsOf(cut.end);
}

CutTimeline timelineOf(const AnnotateVideoCutBlocModel& model) {
  std::vector<TimelinePauseRef> pauses;
  for (const auto& p : model.annotationsByType(AnnotationType::pause)) {
    double start = secondsOf(p.startDuration);
    pauses.push_back(std::make_shared<const TimelinePause>(p.id, start, secondsOf(p.endDuration) - start));
  }
  const auto& cut = model.videoCut();
  return CutTimeline(std::move(pauses), secondsOf(cut.start), secondsOf(cut.end), videoEndOf(model));
}

// A group's bar spans its annotations; a group without any has none.
std::optional<TimelineSpanValue> groupSpan(const AnnotateVideoCutBlocModel& model, Tsid groupId) {
  std::optional<TimelineSpanValue> span;
  for (const auto& item : model.groupTimelineRows(groupId)) {
    const Annotation* a = model.annotation(item.id());
    if (!a) continue;
    TimelineSpanValue s{secondsOf(a->startDuration), secondsOf(a->endDuration)};
    span = span ? TimelineSpanValue{std::min(span->start, s.start), std::max(span->end, s.end)} : s;
  }
  return span;
}

}  // namespace

TimelinePanelState timelinePanelStateOf(const AnnotateVideoCutState& state) {
  const auto& model = state.model;
  TimelinePanelState out;
  out.timeline = timelineOf(model);
  for (const auto& item : model.currentTimelineItems()) {
    bool group = item.type() == TimelineItemType::annotationGroup;
    out.visibleItems.push_back({item.id().toLong(), group});
    if (!group && item.annotationType() == AnnotationType::pause) continue;
    TimelineRowItem row;
    row.id = item.id().toLong();
    row.group = group;
    row.name = item.name();
    row.color = item.color();
    row.selected = model.isItemSelected(item.id(), item.type());
    if (group) {
      row.span = groupSpan(model, item.id());
    } else if (const Annotation* a = model.annotation(item.id())) {
      row.span = TimelineSpanValue{secondsOf(a->startDuration), secondsOf(a->endDuration)};
    }
    out.rows.push_back(std::move(row));
  }
  for (const auto& selected : model.selectedItems().items()) {
    if (selected.type != TimelineItemType::annotation) continue;
    const Annotation* a = model.annotation(selected.id);
    if (!a) continue;
    if (a->type == AnnotationType::pause) {
      out.selectedPauseIds.insert(selected.id);
    } else {
      out.hasAnnotationSelected = true;
    }
  }
  const auto& config = model.timelineConfigurations();
  out.zoom = config.zoom;
  out.visibleRows = config.visibleRows;
  out.viewMode = config.viewMode == TimelineViewMode::all ? TimelineViewModeChoice::all
                                                          : TimelineViewModeChoice::selectedAnnotations;
  out.showDescription = config.showDescription;
  out.description = model.videoCut().description;
  out.canGroup = model.canGroupAnnotations();
  out.hasSelection = !model.selectedItems().empty();
  if (state.is(K::EditingTimelineItemName) && state.editingItem) {
    out.renaming = TimelineItemKey{state.editingItem->id.toLong(),
                                   state.editingItem->type == TimelineItemType::annotationGroup};
  }
  // A shrinking pause waits for its confirmation: its chip shows the stored times meanwhile.
  out.updateRefused = state.is(K::UnableToUpdateAnnotation) || state.is(K::ConfirmShrinkingPause);
  if (const auto& info = model.videoInfo()) {
    out.hasVideoInfo = true;
    if (info->exactFrameRate > 0) out.frameRate = info->exactFrameRate;
  }
  return out;
}

platform::async::Stream<TimelinePanelState> timelinePanelStates(const AnnotateVideoCutBloc& bloc) {
  return bloc.stream().map([](AnnotateVideoCutState state) { return timelinePanelStateOf(state); });
}

TimelinePanelEvents timelinePanelEvents(std::weak_ptr<AnnotateVideoCutBloc> weak, AnalysisGamePtr game,
                                        PlaybackControllerPtr playback) {
  // Each callback finds the container again, so that a band outliving it sends nothing.
  auto withBloc = [weak](auto&& body) {
    if (auto bloc = weak.lock(); bloc && !bloc->isClosed()) body(*bloc);
  };
  TimelinePanelEvents e;
  e.zoom = [withBloc](double zoom) {
    // The band keeps its own zoom finite and in range; anything else never reaches the stored settings.
    if (!std::isfinite(zoom) || zoom <= 0) return;
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      UpdateTimelineConfigurations u;
      u.zoom = zoom;
      bloc.send(std::move(u));
    });
  };
  e.viewMode = [withBloc](TimelineViewModeChoice mode) {
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      UpdateTimelineConfigurations u;
      u.viewMode = mode == TimelineViewModeChoice::all ? TimelineViewMode::all : TimelineViewMode::selectedAnnotations;
      bloc.send(std::move(u));
    });
  };
  e.showDescription = [withBloc](bool show) {
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      UpdateTimelineConfigurations u;
      u.showDescription = show;
      bloc.send(std::move(u));
    });
  };
  e.description = [withBloc](const std::string& text) {
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      if (text == bloc.model().videoCut().description) return;
      UpdateVideoCutDescription u;
      u.description = text;
      bloc.send(std::move(u));
    });
  };
  e.trim = [withBloc, game, playback](TrimEdge edge, double videoTime) {
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      const auto& cut = bloc.model().videoCut();
      auto at = std::chrono::duration_cast<Duration>(std::chrono::round<std::chrono::milliseconds>(
          std::chrono::duration<double>(videoTime)));
      TrimVideoCut t;
      t.game = game;
      t.start = edge == TrimEdge::trimIn ? at : cut.start;
      t.end = edge == TrimEdge::trimOut ? at : cut.end;
      if (t.start == cut.start && t.end == cut.end) {
        // Nothing to store: the picture goes back to the playback position the trim frames left.
        if (playback) playback->seekToCurrentPosition().ignore();
        return;
      }
      // Once the editor took the new times the playhead parks on the moved edge; a refusal leaves it.
      double frame = 1.0 / 25;
      if (const auto& info = bloc.model().videoInfo(); info && info->exactFrameRate > 0) frame = 1.0 / info->exactFrameRate;
      platform::bloc::firstLaterState(bloc, [](const AnnotateVideoCutState& s) {
        return s.is(K::VideoCutTimeUpdated) || s.is(K::UnableToUpdateAnnotation);
      }).onComplete([playback, edge, frame](const platform::async::Future<AnnotateVideoCutState>& answer) {
        if (answer.hasError() || !playback) return;
        if (!answer.result().is(K::VideoCutTimeUpdated)) return;
        if (edge == TrimEdge::trimIn) {
          playback->seekTo(Duration(0)).ignore();
        } else {
          auto back = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(frame));
          playback->seekTo(std::max(Duration(0), playback->animationDuration() - back)).ignore();
        }
      });
      bloc.send(std::move(t));
    });
  };
  e.trimUnchanged = [withBloc, playback] {
    if (!playback) return;
    withBloc([&](AnnotateVideoCutBloc&) { playback->seekToCurrentPosition().ignore(); });
  };
  e.barPreview = [withBloc, game, playback](std::int64_t id, long long startMs, long long endMs) {
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      UpdateAnnotationTimeToPreview u;
      u.game = game;
      u.id = Tsid(id);
      u.start = durationOfMs(startMs);
      u.end = durationOfMs(endMs);
      u.playbackController = playback;
      bloc.send(std::move(u));
    });
  };
  auto update = [withBloc, game](std::int64_t id, long long startMs, long long endMs) {
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      UpdateAnnotation u;
      u.game = game;
      u.id = Tsid(id);
      u.start = durationOfMs(startMs);
      u.end = durationOfMs(endMs);
      bloc.send(std::move(u));
    });
  };
  e.barUpdate = update;
  e.pauseUpdate = [update](platform::tsid::Tsid id, long long startMs, long long endMs) {
    update(id.toLong(), startMs, endMs);
  };
  e.toggleSelection = [withBloc](std::int64_t id, bool group) {
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      if (group && bloc.model().selectionMode() == TimelineSelectionMode::single) {
        EnterAnnotationGroup enter;
        enter.groupId = Tsid(id);
        bloc.send(std::move(enter));
        return;
      }
      ToggleTimelineItemSelection t;
      t.id = Tsid(id);
      t.type = group ? TimelineItemType::annotationGroup : TimelineItemType::annotation;
      if (group) t.selectionMode = TimelineSelectionMode::multiple;
      bloc.send(std::move(t));
    });
  };
  e.toggleInMultipleSelection = [withBloc](std::int64_t id, bool group) {
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      ToggleTimelineItemSelection t;
      t.id = Tsid(id);
      t.type = group ? TimelineItemType::annotationGroup : TimelineItemType::annotation;
      t.selectionMode = TimelineSelectionMode::multiple;
      bloc.send(std::move(t));
    });
  };
  e.reorder = [withBloc](std::int64_t id, bool group, std::int64_t index) {
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      UpdateTimelineItemOrderEvent u;
      u.id = Tsid(id);
      u.newIndex = index;
      u.type = group ? TimelineItemType::annotationGroup : TimelineItemType::annotation;
      bloc.send(std::move(u));
    });
  };
  e.rename = [withBloc](std::int64_t, const std::string& name) {
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      EditTimelineItemName edit;
      edit.name = name;
      bloc.send(std::move(edit));
    });
  };
  e.stopRenaming = [withBloc] { withBloc([](AnnotateVideoCutBloc& bloc) { bloc.send(StopEditingTimelineName{}); }); };
  e.group = [withBloc] { withBloc([](AnnotateVideoCutBloc& bloc) { bloc.send(AddAnnotationGroup{}); }); };
  e.removeSelected = [withBloc, game] {
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      RemoveSelectedTimelineItems r;
      r.game = game;
      bloc.send(std::move(r));
    });
  };
  e.removeOutsideCut = [withBloc, game] {
    withBloc([&](AnnotateVideoCutBloc& bloc) {
      RemoveAnnotationsOutsideCut r;
      r.game = game;
      bloc.send(std::move(r));
    });
  };
  e.seek = [withBloc, playback](double anchorTime) {
    if (!playback || !std::isfinite(anchorTime)) return;
    withBloc([&](AnnotateVideoCutBloc&) {
      auto anchor = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(anchorTime));
      playback->seekTo(std::max(Duration(0), playback->toCutTime(anchor))).ignore();
    });
  };
  e.scrub = [withBloc, playback](double anchorTime) {
    if (!playback || !std::isfinite(anchorTime)) return;
    withBloc([&](AnnotateVideoCutBloc&) {
      auto anchor = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(anchorTime));
      // Before the cut the playhead stands at its start, after it at its end.
      playback->scrub(std::clamp(playback->toCutTime(anchor), Duration(0), playback->animationDuration()));
    });
  };
  e.edgeFrame = [withBloc, playback](double videoTime, double anchorTime) {
    if (!playback || !std::isfinite(videoTime) || !std::isfinite(anchorTime)) return;
    withBloc([&](AnnotateVideoCutBloc&) {
      playback->showVideoFrame(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(videoTime)),
                               std::chrono::duration_cast<Duration>(std::chrono::duration<double>(anchorTime)))
          .ignore();
    });
  };
  e.loadVideoInfo = [withBloc] { withBloc([](AnnotateVideoCutBloc& bloc) { bloc.send(LoadVideoInfo{}); }); };
  return e;
}

}  // namespace veltra::match_analysis::annotate
