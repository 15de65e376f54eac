#pragma once
// Joins the editor's state container and its timeline band: each state of the container becomes what the band
// shows, and each action of the band becomes the container's event (or a call on the cut's playback controller,
// for seeks and trim frames). The band itself knows nothing of the container.

#include <memory>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/widgets/annotations_timeline/annotations_timeline_panel.h"

namespace veltra::match_analysis::annotate {

// What the band shows of one state of the editor.
TimelinePanelState timelinePanelStateOf(const AnnotateVideoCutState& state);

// The band's states, following the container's (the current one first).
platform::async::Stream<TimelinePanelState> timelinePanelStates(const AnnotateVideoCutBloc& bloc);

// The band's actions as events of the container. `game` and `playback` are those of the open editor; they are held
// only as long as the band's callbacks are. Events after the container closed are dropped.
TimelinePanelEvents timelinePanelEvents(std::weak_ptr<AnnotateVideoCutBloc> bloc, AnalysisGamePtr game,
                                        PlaybackControllerPtr playback);

// Milliseconds of the band as the container's durations.
inline Duration durationOfMs(long long ms) { return std::chrono::milliseconds(ms); }

}  // namespace veltra::match_analysis::annotate
