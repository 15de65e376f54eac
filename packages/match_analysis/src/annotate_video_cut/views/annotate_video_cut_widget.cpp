#include "annotate_video_cut/views/annotate_video_cut_widget.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/markup.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <algorithm>

#include "annotate_video_cut/bloc/annotate_video_cut_sync_listener.h"
#include "annotate_video_cut/bloc/editor_rules.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/mixins/overlay_annotation_menu_view.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "annotate_video_cut/playback_controller/pauses_handler.h"
#include "annotate_video_cut/playback_controller/platform_cut_video_player.h"
#include "annotate_video_cut/playback_controller/scene_annotations_playback.h"
#include "annotate_video_cut/views/timeline_panel_binding.h"
#include "annotate_video_cut/widgets/annotations_timeline/annotations_timeline_panel.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_split_view.h"
#include "annotate_video_cut/widgets/annotations_timeline/video_cut_description_flight.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_controls_row.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_selection_mode_widget.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_band.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_view_controller.h"
#include "annotate_video_cut/widgets/annotations_toolbar/editor_toolbars_binding.h"
#include "annotate_video_cut/widgets/ui/annotated_video_frame.h"
#include "annotate_video_cut/widgets/ui/chroma_key_panel.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/eyedropper.h"
#include "annotate_video_cut/widgets/ui/player_eyedropper_frame_source.h"
#include "veltra/core/shared/widgets/keyboard_event_subscriber.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/shortcuts/ma_intents.h"

namespace veltra::match_analysis::annotate {

using K = AnnotateVideoCutStateKind;
using persistence::AnnotationType;
using platform::async::Future;

namespace {

std::vector<Pause> pausesOf(const std::vector<Annotation>& annotations) {
  std::vector<Pause> out;
  for (const auto& a : annotations) {
    if (a.type == AnnotationType::pause) out.push_back(AnnotationPauseAdapter(a));
  }
  return out;
}

// The pause rows of a model, in an order of their own, so that two models with the same pauses compare equal.
std::vector<Annotation> sortedPauses(const AnnotateVideoCutBlocModel& model) {
  auto pauses = model.annotationsByType(AnnotationType::pause);
  std::sort(pauses.begin(), pauses.end(), [](const Annotation& a, const Annotation& b) { return a.id < b.id; });
  return pauses;
}

std::shared_ptr<const MatchAnalysisLocalizations> textsOf(const AnnotateVideoCutBloc& bloc) {
  return lookupMatchAnalysisLocalizations(core::Locale(bloc.texts().portuguese ? "pt" : "en"));
}

Gtk::Widget* loadingStage() { return makeLoadingStage("annotate_video_cut_loading_stage"); }

Gtk::Widget* videoErrorStage(const MatchAnalysisLocalizations& texts) {
  return makeVideoErrorStage(texts, "annotate_video_cut_error_stage", "annotate_video_cut_error_text", false);
}

std::string countText(int n, const char* one, const char* many) {
  return n == 1 ? std::string(one) : std::to_string(n) + many;
}

}  // namespace

core::ConfirmDialogOptions confirmationOf(AnnotateVideoCutStateKind kind, int count, bool pt) {
  core::ConfirmDialogOptions o;
  o.isDanger = true;
  o.cancelLabel = pt ? "Cancelar" : "Cancel";
  o.confirmLabel = pt ? "Eliminar" : "Delete";
  o.cancelButtonKey = "annotate_video_cut_confirm_cancel";
  o.confirmButtonKey = "annotate_video_cut_confirm_delete";
  switch (kind) {
    case K::ConfirmRemovingOutsideAnnotations:
      o.title = pt ? "Remover o que está fora do corte?" : "Remove what's outside the cut?";
      o.message = pt ? countText(count, "1 anotação fora do corte será apagada.",
                                 " anotações fora do corte serão apagadas.")
                     : countText(count, "1 annotation outside the cut will be deleted.",
                                 " annotations outside the cut will be deleted.");
      break;
    case K::ConfirmRemovingPauseAnnotations:
      o.title = pt ? "Apagar também as anotações da pausa?" : "Delete the pause's annotations too?";
      o.message = pt ? countText(count, "1 anotação foi desenhada durante a pausa e também será apagada.",
                                 " anotações foram desenhadas durante a pausa e também serão apagadas.")
                     : countText(count, "1 annotation was drawn during the pause and will be deleted too.",
                                 " annotations were drawn during the pause and will be deleted too.");
      break;
    default:
      o.title = pt ? "Apagar as anotações da parte cortada?" : "Delete the annotations in the cut part?";
      o.message =
          pt ? countText(count, "1 anotação foi desenhada só na parte da pausa que vai ser cortada e será apagada.",
                         " anotações foram desenhadas só na parte da pausa que vai ser cortada e serão apagadas.")
             : countText(count, "1 annotation was drawn only in the part of the pause being cut and will be deleted.",
                         " annotations were drawn only in the part of the pause being cut and will be deleted.");
      break;
  }
  return o;
}

AnnotateVideoCutWidgetWidget::AnnotateVideoCutWidgetWidget(std::shared_ptr<AnnotateVideoCutBloc> bloc, Config config,
                                                           std::shared_ptr<core::EventBroker> broker,
                                                           platform::video::VideoPlayerOptions playerOptions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      bloc_(std::move(bloc)),
      config_(std::move(config)),
      broker_(std::move(broker)),
      playerOptions_(playerOptions) {
  set_name("annotate_video_cut_widget");
  controlsRow_.set_name("annotate_video_cut_controls_row");
  toolsBand_.set_name("annotate_video_cut_tools_band");
  selectionBar_.set_name("annotate_video_cut_selection_bar");
  showStage(loadingStage(), Shows::loading);
  // Delete and duplicate pressed where no scope of the editor holds the focus come through the broker.
  if (broker_) {
    intents_ = std::make_unique<core::KeyboardEventSubscriber>("MatchAnalysis", "AnnotateVideoCutWidgetWidget");
    std::weak_ptr<bool> alive = alive_;
    intents_->listenToKeyboardEvents(broker_, *this, [this, alive](std::type_index intent) {
      if (alive.lock()) onIntent(intent);
    });
  }
  initialization_ = initialize(alive_, this);
}

AnnotateVideoCutWidgetWidget::~AnnotateVideoCutWidgetWidget() {
  *alive_ = false;
  if (intents_) intents_->disposeKeyboardEvents();
  states_.cancel().ignore();
  listener_.reset();
  if (playback_) {
    if (playbackListener_) playback_->removeListener(playbackListener_);
    playback_->dispose();
  }
  // The views over the player and the scene go before them.
  if (shown_ && shown_ == scope_.get()) remove(*shown_);
  if (toolbarController_) {
    if (pickingListener_) toolbarController_->eyedropper()->removeListener(pickingListener_);
    if (toolbarListener_) toolbarController_->removeListener(toolbarListener_);
  }
  if (feed_) feed_->dispose();
  // The row leaves the workspace's header, which outlives the editor.
  if (headerScope_) {
    if (auto* parent = headerScope_->get_parent()) parent->remove(*headerScope_);
    headerScope_->remove();
    headerScope_.reset();
  }
  split_.reset();
  controls_.reset();
  selectionView_.reset();
  chromaPanel_.reset();
  descriptionToggle_.reset();
  toolsBandView_.reset();
  eyedropperRegion_.reset();
  if (toolbarController_) toolbarController_->dispose();
  panel_.reset();
  frame_.reset();
  scope_.reset();
  if (player_) player_->dispose();
}

void AnnotateVideoCutWidgetWidget::showStage(Gtk::Widget* stage, Shows shows) {
  if (shown_ == scope_.get() && shown_) {
    remove(*shown_);
  } else {
    delete shown_;  // a managed stage of its own
  }
  shown_ = stage;
  shows_ = shows;
  pack_start(*stage, true, true);
  stage->show_all();
}

Future<void> AnnotateVideoCutWidgetWidget::initialize(std::weak_ptr<bool> alive, AnnotateVideoCutWidgetWidget* self) {
  try {
    const auto& cut = self->config_.playableVideoCut;
    if (!cut || !cut->assetLocation) throw std::runtime_error("the cut's video is not available here");
    // The player: muted, on the cut's first frame.
    self->player_ = platform::video::VideoPlayer::create(cut->assetLocation->path, self->playerOptions_);
    auto player = self->player_;
    co_await player->initialize();
    if (!alive.lock()) co_return;
    if (player->value().width <= 0 || player->value().height <= 0) throw std::runtime_error("the video has no picture");
    // Muted by its volume, which the mute toggle gives back.
    player->setVolume(0);
    self->eyedropper_ = std::make_shared<PlayerEyedropperFrameSource>(player);
    co_await player->seekTo(cut->videoCut.start);
    if (!alive.lock()) co_return;
    // The scene at the video's size, the cut's pauses and its playback.
    self->makeGame();
    self->gamePlayback_ = std::make_shared<game::GamePlayback>(*self->game_);
    self->pauses_ = std::make_shared<AnnotationPausesHandler>(pausesOf(self->config_.annotations));
    self->playback_ = AnalysisPlaybackController::create(
        std::make_shared<PlatformCutVideoPlayer>(player), std::make_shared<SceneAnnotationsPlayback>(self->game_),
        CutBounds{cut->videoCut.start, cut->videoCut.end}, self->pauses_);
    self->buildEditor();
    self->afterSceneLoaded();
    self->ready_ = true;
    // The picture and the scene at the clock's reading, and the clock followed from now on: a seek to where the
    // player already stands may take until the player's time limit, and the end of the cut must not wait for it.
    auto playback = self->playback_;
    self->playbackListener_ = playback->addListener([alive, self] {
      if (alive.lock()) self->onPlaybackChange();
    });
    playback->seekToCurrentPosition().ignore();
  } catch (const std::exception& e) {
    if (!alive.lock()) co_return;
    self->logger_.severe("Error initializing video", e.what());
    self->videoFailed_ = true;
    self->ready_ = false;
    self->states_.cancel().ignore();
    self->listener_.reset();
    self->showStage(videoErrorStage(*textsOf(*self->bloc_)), Shows::error);
    if (self->player_) self->player_->dispose();
  }
}

void AnnotateVideoCutWidgetWidget::makeGame() {
  const auto& v = player_->value();
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<AnnotateVideoCutBloc> weakBloc = bloc_;
  game::AnalysisGameCallbacks c;
  c.getPosition = [this, alive] { return alive.lock() && playback_ ? playback_->anchorPosition() : Duration(0); };
  c.onAnnotationAdded = [this, alive, weakBloc](std::shared_ptr<game::GameAnnotation> annotation) {
    auto bloc = weakBloc.lock();
    if (!alive.lock() || !bloc || !annotation) return;
    AddAnnotation add;
    add.game = game_;
    add.annotation = annotation;
    add.playbackController = playback_;
    add.trackId = std::exchange(game_->pendingTrackId, std::nullopt);
    add.elementTrackIds = std::exchange(game_->pendingElementTrackIds, {});
    bloc->send(std::move(add));
    // The same tool stays armed for the next one.
    StartAnnotationCreation again;
    again.game = game_;
    again.type = annotation->type();
    again.playbackController = playback_;
    bloc->send(std::move(again));
  };
  c.onMetadataChange = [this, alive, weakBloc](Tsid id, const game::Json& metadata) {
    auto bloc = weakBloc.lock();
    if (!alive.lock() || !bloc) return;
    UpdateAnnotation u;
    u.game = game_;
    u.id = id;
    u.metadata = persistence::JsonObject(metadata);
    bloc->send(std::move(u));
  };
  c.onTrackAssociationChanged = [this, alive, weakBloc](Tsid id, std::optional<std::string> trackId,
                                                        std::optional<int> elementIndex) {
    auto bloc = weakBloc.lock();
    if (!alive.lock() || !bloc) return;
    if (!trackId) {
      UnlinkManualAnnotationFromTrack u;
      u.game = game_;
      u.annotationId = id;
      u.elementIndex = elementIndex;
      bloc->send(std::move(u));
      return;
    }
    AssociateManualAnnotationToTrackIds a;
    a.game = game_;
    a.annotationId = id;
    a.trackId = *trackId;
    a.elementIndex = elementIndex;
    bloc->send(std::move(a));
  };
  c.onDelete = [this, alive, weakBloc](std::shared_ptr<game::GameAnnotation> annotation) {
    auto bloc = weakBloc.lock();
    if (!alive.lock() || !bloc || !annotation) return;
    RemoveAnnotation r;
    r.game = game_;
    r.id = annotation->id();
    bloc->send(std::move(r));
  };
  c.onDuplicate = [this, alive, weakBloc](std::shared_ptr<game::GameAnnotation> annotation) {
    auto bloc = weakBloc.lock();
    if (!alive.lock() || !bloc || !annotation) return;
    DuplicateAnnotation d;
    d.game = game_;
    d.id = annotation->id();
    d.playbackController = playback_;
    bloc->send(std::move(d));
  };
  c.onSelect = [](Tsid) {};
  c.onDeselect = [](Tsid) {};
  game_ = std::make_shared<game::AnalysisGame>(
      game::Vec2{static_cast<double>(v.width), static_cast<double>(v.height)}, std::move(c));
  // Loaded now rather than when its view first draws; the stored rows come in with the first full reload, which
  // replaces whatever the scene holds (adding them here as well put each in twice).
  game_->load();
}

void AnnotateVideoCutWidgetWidget::buildEditor() {
  auto texts = textsOf(*bloc_);
  // The workspace carries the dark timeline colours; the text is in the editor's own font, the metrics are the
  // desktop's.
  const auto& editorTheme = core::altTheme();
  auto theme = TimelineTheme::of(TimelineTheme::dark(), 0, false,
                                 editorTheme.textTheme.bodyMedium.fontFamily.empty()
                                     ? editorTheme.fontFamily
                                     : editorTheme.textTheme.bodyMedium.fontFamily);
  std::optional<double> frameRate;
  if (const auto& info = bloc_->model().videoInfo(); info && info->exactFrameRate > 0) frameRate = info->exactFrameRate;
  panel_ = std::make_unique<AnnotationsTimelinePanel>(timelinePanelStates(*bloc_), timelinePanelStateOf(bloc_->state()),
                                                      theme, TimelineStrings::of(texts),
                                                      timelinePanelEvents(bloc_, game_, playback_), frameRate);
  // The editor sits on the module's dark page: its bands, toolbars and controls take the dark scheme.
  const auto& scheme = core::altTheme().colorScheme;
  const auto& toolbarTexts = texts->annotationToolbars();
  toolbarController_ = std::make_shared<AnnotationsToolbarViewController>();
  feed_ = EditorToolbarsFeed::create(bloc_, game_, playback_);
  auto toolbarEvents = editorToolbarsEvents(bloc_, game_, playback_, config_.onCutsLibrary);
  toolsBandView_ = std::make_unique<AnnotationsToolbarBand>(toolbarController_, *panel_, game_, scheme, toolbarTexts, texts);
  toolsBand_.pack_start(*toolsBandView_, true, true);
  band_.pack_start(toolsBand_, true, true);

  frame_ = std::make_unique<AnnotatedVideoFrame>(player_, game_);
  frame_->set_hexpand(true);
  frame_->set_vexpand(true);
  // The text tool's field and a shape's edit menu, shown over the picture when the scene asks for them.
  game::attachAnnotationOverlays(frame_->sceneView(), *game_);
  // Colours are picked over the video's own pixels.
  std::weak_ptr<bool> alivePick = alive_;
  eyedropperRegion_ = std::make_unique<core::EyedropperRegion>(
      toolbarController_->eyedropper(), *frame_,
      [this, alivePick](core::Color c) {
        if (alivePick.lock()) onChromaColorPicked(persistence::Color::fromArgb(c.value), ChromaColorSource::videoPixel);
      },
      eyedropper_);
  stage_.add(*eyedropperRegion_);
  selectionView_ = std::make_unique<AnnotationsSelectionModeWidget>(feed_->states(), feed_->current(), scheme,
                                                                    toolbarTexts, toolbarEvents);
  selectionBar_.pack_start(*selectionView_, false, false);
  selectionBar_.set_halign(Gtk::ALIGN_CENTER);
  selectionBar_.set_valign(Gtk::ALIGN_START);
  stage_.add_overlay(selectionBar_);
  if (config_.isChromaKeySupported) frame_->setChromaKey(bloc_->model().chromaKeyConfig());

  std::weak_ptr<AnnotateVideoCutBloc> weakBloc = bloc_;
  split_ = std::make_unique<TimelineResizeSplitView>(
      band_, stage_, theme, texts->localeName(),
      [weakBloc](double rows) {
        auto bloc = weakBloc.lock();
        if (!bloc) return;
        UpdateTimelineConfigurations u;
        u.visibleRows = rows;
        bloc->send(std::move(u));
      },
      [this](double rows) {
        if (panel_) panel_->timeline().setVisibleRows(rows);
      });
  split_->setVisibleRows(bloc_->model().timelineConfigurations().visibleRows);
  // The description's toggle, at the row's end until the controls row takes it.
  descriptionToggle_ = std::make_unique<ToggleVideoCutDescriptionButton>(bloc_->texts().portuguese, [weakBloc](bool show) {
    auto bloc = weakBloc.lock();
    if (!bloc) return;
    UpdateTimelineConfigurations u;
    u.showDescription = show;
    bloc->send(std::move(u));
  });
  descriptionToggle_->setShown(bloc_->model().timelineConfigurations().showDescription);
  toolbarController_->setDescriptionButton(descriptionToggle_.get());
  panel_->setDescriptionFlightTarget(descriptionToggle_.get());
  if (config_.isChromaKeySupported) {
    ChromaKeyPanel::Callbacks chroma;
    chroma.color = [this, alivePick](core::Color c) {
      if (alivePick.lock()) onChromaColorPicked(persistence::Color::fromArgb(c.value), ChromaColorSource::wheel);
    };
    auto update = [weakBloc](std::optional<double> threshold, std::optional<double> smoothness,
                             std::optional<bool> preview) {
      auto bloc = weakBloc.lock();
      if (!bloc) return;
      UpdateChromaKeyConfig u;
      u.threshold = threshold;
      u.smoothness = smoothness;
      u.showPreview = preview;
      bloc->send(std::move(u));
    };
    chroma.threshold = [update](double v) { update(v, std::nullopt, std::nullopt); };
    chroma.smoothness = [update](double v) { update(std::nullopt, v, std::nullopt); };
    chroma.preview = [update](bool v) { update(std::nullopt, std::nullopt, v); };
    chromaPanel_ = std::make_unique<ChromaKeyPanel>(
        toolbarController_->eyedropper(),
        core::lookupCoreLocalizations(core::Locale(bloc_->texts().portuguese ? "pt" : "en")),
        bloc_->texts().portuguese, std::move(chroma));
    chromaPanel_->setConfig(bloc_->model().chromaKeyConfig());
  }
  controls_ = std::make_unique<AnnotationsControlsRow>(feed_->states(), feed_->current(), toolbarController_, scheme,
                                                       toolbarTexts, toolbarEvents, descriptionToggle_.get(),
                                                       chromaPanel_.get());
  controlsRow_.pack_start(*controls_, true, true);
  // The split's handle and height follow the band: only the timeline is resized.
  toolbarListener_ = toolbarController_->addListener([this, alivePick] {
    if (alivePick.lock() && split_) split_->setShowsTimeline(toolbarController_->value() == AnnotationToolbarViewType::timeline);
  });
  // Picking a colour pauses the playback.
  pickingListener_ = toolbarController_->eyedropper()->addListener([this, alivePick] {
    if (!alivePick.lock() || !playback_) return;
    if (toolbarController_->eyedropper()->isActive() && playback_->isPlaying()) playback_->pause().ignore();
  });
  column_.pack_start(*split_, true, true);

  // Delete and Backspace remove the selection, except while a name or the description is being typed.
  using core::KeyboardShortcutsScope;
  using core::SingleActivator;
  core::ShortcutList keys{
      {std::make_shared<SingleActivator>(GDK_KEY_Delete, core::KeyModifiers{}, true),
       core::intent<core::DeleteSelectionIntent>()},
      {std::make_shared<SingleActivator>(GDK_KEY_BackSpace, core::KeyModifiers{}, true),
       core::intent<core::DeleteSelectionIntent>()},
  };
  std::weak_ptr<bool> alive = alive_;
  core::IntentActions actions{
      {typeid(core::DeleteSelectionIntent), [this, alive] { if (alive.lock()) deleteSelection(); }},
      {typeid(core::DuplicateIntent), [this, alive] { if (alive.lock()) duplicateSelection(); }},
  };
  // Also the nearest actions for the focus inside, so a key handled here does not reach the broker as well.
  core::setIntentActions(column_, actions);
  if (config_.header) {
    // In the workspace's header the row takes the editor's keys along, so they act while one of its controls holds
    // the focus as they do inside the editor.
    core::setIntentActions(controlsRow_, actions);
    headerScope_ = std::make_unique<KeyboardShortcutsScope>(keys, actions);
    headerScope_->add(controlsRow_);
    config_.header->pack_start(*headerScope_, true, true);
    headerScope_->show_all();
  } else {
    column_.pack_start(controlsRow_, false, false);
    column_.reorder_child(controlsRow_, 0);
  }
  scope_ = std::make_unique<KeyboardShortcutsScope>(std::move(keys), std::move(actions));
  scope_->add(column_);
  showStage(scope_.get(), Shows::editor);

  states_ = bloc_->stream().listen([this, alive](AnnotateVideoCutState next) {
    if (!alive.lock()) return;
    auto previous = last_;
    last_ = next;
    if (previous) onState(*previous, next);
  });
}

void AnnotateVideoCutWidgetWidget::afterSceneLoaded() {
  listener_ = std::make_unique<AnnotateVideoCutSyncListener>(broker_, bloc_, playback_, gamePlayback_, game_,
                                                             config_.projectCoordinateId);
  listener_->forceUpdate();
}

void AnnotateVideoCutWidgetWidget::onState(const AnnotateVideoCutState& previous, const AnnotateVideoCutState& next) {
  if (next.is(K::ConfirmRemovingOutsideAnnotations) || next.is(K::ConfirmRemovingPauseAnnotations) ||
      next.is(K::ConfirmShrinkingPause)) {
    confirm(next);
  }
  const auto& before = previous.model.videoCut();
  const auto& now = next.model.videoCut();
  if (playback_ && (before.start != now.start || before.end != now.end)) {
    playback_->updatePlayable(CutBounds{now.start, now.end});
  }
  if (playback_ && sortedPauses(previous.model) != sortedPauses(next.model)) {
    auto pauses = next.model.annotationsByType(AnnotationType::pause);
    playback_->setPauses(pausesOf(pauses)).ignore();
    RebuildTrackDataForPauses rebuild;
    rebuild.game = game_;
    bloc_->send(std::move(rebuild));
  }
  // The scene stacks its annotations in the timeline's order: a row moved there restacks them over the video.
  // Before the listener exists the first full reload gives the scene its ranks.
  if (game_ && listener_ && previous.model.drawRanks() != next.model.drawRanks()) {
    game_->applyDrawRanks(toSceneRanks(next.model.drawRanks()));
  }
  if (descriptionToggle_) descriptionToggle_->setShown(next.model.timelineConfigurations().showDescription);
  if (chromaPanel_ && previous.model.chromaKeyConfig() != next.model.chromaKeyConfig()) {
    chromaPanel_->setConfig(next.model.chromaKeyConfig());
  }
  if (frame_ && config_.isChromaKeySupported && previous.model.chromaKeyConfig() != next.model.chromaKeyConfig()) {
    frame_->setChromaKey(next.model.chromaKeyConfig());
  }
}

void AnnotateVideoCutWidgetWidget::confirm(const AnnotateVideoCutState& state) {
  if (state.count < 1) return;
  auto options = confirmationOf(state.kind, state.count, bloc_->texts().portuguese);
  std::weak_ptr<AnnotateVideoCutBloc> weakBloc = bloc_;
  auto game = game_;
  auto kind = state.kind;
  auto pending = state.pendingUpdate;
  core::showConfirmDialog(*this, std::move(options))
      .onComplete([weakBloc, game, kind, pending](const Future<std::optional<bool>>& answer) {
        auto bloc = weakBloc.lock();
        if (!bloc || answer.hasError() || answer.result() != std::optional<bool>(true)) return;
        if (kind == K::ConfirmRemovingOutsideAnnotations) {
          RemoveAnnotationsOutsideCut r;
          r.game = game;
          r.confirmed = true;
          bloc->send(std::move(r));
        } else if (kind == K::ConfirmRemovingPauseAnnotations) {
          RemoveSelectedTimelineItems r;
          r.game = game;
          r.pauseRemovalConfirmed = true;
          bloc->send(std::move(r));
        } else if (pending) {
          bloc->send(std::static_pointer_cast<const AnnotateVideoCutEvent>(pending));
        }
      });
}

void AnnotateVideoCutWidgetWidget::onPlaybackChange() {
  if (!playback_) return;
  if (panel_) panel_->timeline().setPlayhead(playback_->anchorPosition(), playback_->isPlaying());
  // The picture under the eyedropper is the one at the player's position: a seek while picking takes a new one.
  if (eyedropperRegion_ && player_ && !player_->isDisposed())
    eyedropperRegion_->setFrameKey(static_cast<std::int64_t>(player_->value().position.count()));
  // The cut's clock reached its end (pauses included): stop there.
  if (playback_->isPlaying() && playback_->position() >= playback_->animationDuration()) playback_->pause().ignore();
}

bool AnnotateVideoCutWidgetWidget::isVideoInitialized() const { return player_ && player_->value().isInitialized; }

double AnnotateVideoCutWidgetWidget::videoAspectRatio() const { return player_ ? player_->value().aspectRatio() : 0; }

void AnnotateVideoCutWidgetWidget::deleteSelection() {
  if (!ready_ || !game_) return;
  auto selected = game_->selectedAnnotations();
  if (!selected.empty()) {
    const auto& onDelete = game_->callbacks().onDelete;
    for (auto* a : selected) {
      if (!onDelete) break;
      if (auto* found = game_->getAnnotationById(a->id())) {
        auto shared = std::dynamic_pointer_cast<game::GameAnnotation>(found->shared_from_this());
        onDelete(shared);
      }
    }
    return;
  }
  RemoveSelectedTimelineItems r;
  r.game = game_;
  bloc_->send(std::move(r));
}

void AnnotateVideoCutWidgetWidget::onIntent(std::type_index intent) {
  if (intent == std::type_index(typeid(core::DeleteSelectionIntent))) {
    deleteSelection();
  } else if (intent == std::type_index(typeid(core::DuplicateIntent))) {
    duplicateSelection();
  } else if (intent == std::type_index(typeid(ToggleVideoPlayIntent))) {
    togglePlay();
  } else if (intent == std::type_index(typeid(MuteIntent))) {
    toggleMute();
  } else if (intent == std::type_index(typeid(SeekForwardIntent))) {
    seekBy(std::chrono::seconds(1));
  } else if (intent == std::type_index(typeid(SeekBackwardIntent))) {
    seekBy(-std::chrono::seconds(1));
  } else if (intent == std::type_index(typeid(SeekForwardLargeIntent))) {
    seekBy(std::chrono::seconds(5));
  } else if (intent == std::type_index(typeid(SeekBackwardLargeIntent))) {
    seekBy(-std::chrono::seconds(5));
  }
}

void AnnotateVideoCutWidgetWidget::duplicateSelection() {
  if (!ready_ || !game_) return;
  auto selected = game_->selectedAnnotations();
  if (selected.empty()) return;
  DuplicateAnnotation d;
  d.game = game_;
  d.id = selected.front()->id();
  d.playbackController = playback_;
  bloc_->send(std::move(d));
}

void AnnotateVideoCutWidgetWidget::seekBy(Duration delta) {
  if (!ready_ || !playback_) return;
  auto target = std::max(Duration(0), playback_->position() + delta);
  playback_->seekTo(target).ignore();
}

void AnnotateVideoCutWidgetWidget::toggleMute() {
  if (!ready_ || !player_) return;
  double volume = player_->value().volume;
  if (volume != 0) {
    volumeBeforeMute_ = volume;
    player_->setVolume(0);
  } else {
    player_->setVolume(volumeBeforeMute_ > 0 ? volumeBeforeMute_ : 1.0);
  }
}

void AnnotateVideoCutWidgetWidget::togglePlay() {
  if (!ready_ || !playback_) return;
  if (playback_->isPlaying()) {
    playback_->pause().ignore();
  } else {
    playback_->play().ignore();
  }
}

void AnnotateVideoCutWidgetWidget::onChromaColorPicked(persistence::Color colour, ChromaColorSource source) {
  UpdateChromaKeyConfig u;
  u.targetColor = chromaKeyColorToStore(colour, source);
  bloc_->send(std::move(u));
}

}  // namespace veltra::match_analysis::annotate
