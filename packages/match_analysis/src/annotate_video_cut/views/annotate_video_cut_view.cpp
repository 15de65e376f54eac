#include "veltra/match_analysis/annotate_video_cut/annotate_video_cut_view.h"

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/views/annotate_video_cut_widget.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/match_analysis/shared_views.h"

namespace veltra::match_analysis {

using annotate::AnnotateVideoCutBloc;
using annotate::AnnotateVideoCutState;
using annotate::AnnotateVideoCutWidgetWidget;
using K = annotate::AnnotateVideoCutStateKind;

struct AnnotateVideoCutView::Listening {
  platform::async::StreamSubscription states;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

AnnotateVideoCutView::AnnotateVideoCutView(PlayableVideoCutPtr cut, std::function<void()> onCutsLibrary,
                                           Tsid projectCoordinateId, std::function<void(const VideoCutDto&)> onCutTimes,
                                           Dependencies dependencies)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      onCutsLibrary_(std::move(onCutsLibrary)),
      projectCoordinateId_(projectCoordinateId),
      onCutTimes_(std::move(onCutTimes)),
      dependencies_(std::move(dependencies)),
      listening_(std::make_unique<Listening>()) {
  set_name("annotate_video_cut_view");
  AnnotateVideoCutBloc::Options options;
  options.videoInfo = dependencies_.videoInfo;
  bloc_ = AnnotateVideoCutBloc::create(dependencies_.aiml, std::move(cut), dependencies_.service, options);
  bloc_->send(annotate::LoadVideoCutAnnotations{});

  // The workspace's loading stage: the page stands on the workspace's stage, under its header (which stays empty
  // until the editor's controls row comes), as every view of the workspace loads.
  loading_ = makeLoadingStage("annotate_video_cut_loading_stage");
  pack_start(*loading_, true, true);

  std::weak_ptr<bool> alive = listening_->alive;
  listening_->states = bloc_->stream().listen([this, alive](AnnotateVideoCutState state) {
    if (!alive.lock()) return;
    // Built once, from the first loaded model; it follows later states by itself.
    if (!editor_ && (state.is(K::VideoCutAnnotationsLoaded) || state.is(K::ExistOverllapedPauseAnnotations))) {
      AnnotateVideoCutWidgetWidget::Config config;
      config.playableVideoCut = state.model.playableVideoCut();
      config.onCutsLibrary = onCutsLibrary_;
      config.annotations = state.model.annotationsList();
      config.projectCoordinateId = projectCoordinateId_;
      config.isChromaKeySupported = dependencies_.isChromaKeySupported;
      config.header = dependencies_.header;
      if (loading_) {
        delete loading_;
        loading_ = nullptr;
      }
      editor_ = Gtk::make_managed<AnnotateVideoCutWidgetWidget>(bloc_, std::move(config), dependencies_.broker,
                                                                dependencies_.playerOptions);
      // A view destroyed with its parent container loses the editor to the container's teardown before its own
      // destructor runs: forget it then, so the destructor does not delete it a second time.
      editor_->add_destroy_notify_callback(this, [](void* view) -> void* {
        static_cast<AnnotateVideoCutView*>(view)->editor_ = nullptr;
        return nullptr;
      });
      pack_start(*editor_, true, true);
      editor_->show();
    }
    if (state.isMessage() && dependencies_.showMessage) {
      dependencies_.showMessage(state.message, state.type());
    } else if (state.isMessage()) {
      try {
        core::FloatingSnackBar::showWithType(*this, state.message, state.type());
      } catch (const std::logic_error&) {
        // Not inside a window with a message host (yet): the message has nowhere to go.
      }
    }
    if (state.is(K::VideoCutTimeUpdated) && onCutTimes_) onCutTimes_(state.model.videoCut());
  });
}

AnnotateVideoCutView::~AnnotateVideoCutView() {
  *listening_->alive = false;
  listening_->states.cancel().ignore();
  // The editor (its player, scene and database listener) goes before the container closes.
  if (editor_) {
    delete editor_;
    editor_ = nullptr;
  }
  auto bloc = bloc_;
  bloc->close().onComplete([bloc](const platform::async::Future<void>&) {});
}

}  // namespace veltra::match_analysis
