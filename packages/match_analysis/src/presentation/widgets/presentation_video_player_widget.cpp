#include "presentation/widgets/presentation_video_player_widget.h"

#include <gdkmm/pixbufloader.h>
#include <glibmm/markup.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/widgets/ui/annotated_video_frame.h"
#include "presentation/controller/analysis_game_layer.h"
#include "presentation/widgets/detached.h"
#include "presentation/widgets/presentation_colors.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/ui/overlay_host.h"

namespace veltra::match_analysis::presentation {

namespace {

constexpr std::uint32_t kSmartDisplay = 0xF06A;

Gtk::Label* centredLabel(const std::string& markup, const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup(markup);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_line_wrap(true);
  label->set_name(name);
  return label;
}

std::string placeholderHex(core::Color c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", c.value & 0xFFFFFFu);
  return text;
}

}  // namespace

NoThumbnailPlaceholder::NoThumbnailPlaceholder() {
  const auto& scheme = presentationScheme();
  set_name("no_thumbnail_placeholder");
  platform::ui::setBackgroundColor(*this, scheme.surfaceContainerHighest.value);
  auto* icon = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kSmartDisplay), 50, scheme.outline);
  icon->set_halign(Gtk::ALIGN_CENTER);
  icon->set_valign(Gtk::ALIGN_CENTER);
  add(*icon);
  show_all_children();
}

PresentationVideoPlayerWidget::PresentationVideoPlayerWidget(
    std::shared_ptr<MultiplePlayableAnnotatedController> controller, PresentationMode mode,
    const PresentationTexts& texts, std::optional<std::vector<std::uint8_t>> thumbnail,
    std::function<void(StartOperation)> onStateCreated)
    : controller_(std::move(controller)), mode_(mode), texts_(texts) {
  set_name("presentation_video_player");
  set_hexpand(true);
  set_vexpand(true);
  const auto& scheme = presentationScheme();

  // The drawing layer: at the default resolution, its clock the controller's, every edit callback inert.
  game::AnalysisGameCallbacks callbacks;
  std::weak_ptr<MultiplePlayableAnnotatedController> weak = controller_;
  callbacks.getPosition = [weak]() -> Duration {
    auto c = weak.lock();
    return c ? std::chrono::duration_cast<Duration>(c->animationPosition()) : Duration(0);
  };
  callbacks.onAnnotationAdded = [](std::shared_ptr<game::GameAnnotation>) {};
  callbacks.onMetadataChange = [](Tsid, const auto&) {};
  callbacks.onTrackAssociationChanged = [](Tsid, std::optional<std::string>, std::optional<int>) {};
  callbacks.onDelete = [](std::shared_ptr<game::GameAnnotation>) {};
  callbacks.onDuplicate = [](std::shared_ptr<game::GameAnnotation>) {};
  callbacks.onSelect = [](Tsid) {};
  callbacks.onDeselect = [](Tsid) {};
  game_ = std::make_shared<game::AnalysisGame>(game::AnalysisGame::defaultCameraResolution, std::move(callbacks));
  game_->load();
  layer_ = std::make_shared<AnalysisGameLayer>(game_);
  controller_->setAnalysisGame(layer_);

  // Not on this device: the title over the video's name.
  notLocal_.set_name("presentation_asset_not_local");
  platform::ui::setBackgroundColor(notLocal_, scheme.surfaceContainerHigh.value);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_halign(Gtk::ALIGN_CENTER);
  auto* title = centredLabel(Glib::Markup::escape_text(texts_.notLocalTitle), "presentation_asset_not_local_title");
  title->get_style_context()->add_class("headline-small");
  column->pack_start(*title, false, false);
  notLocalText_ = centredLabel("", "presentation_asset_not_local_text");
  column->pack_start(*notLocalText_, false, false);
  notLocal_.pack_start(*column, true, true);

  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  spinner->set_size_request(48, 48);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  loading_.set_name("presentation_loading");
  loading_.pack_start(*spinner, true, true);

  video_.set_name("presentation_video");

  // The lazy mode's thumbnail: the image centred on black, or the shared placeholder.
  thumbnail_.set_name("presentation_thumbnail");
  platform::ui::setBackgroundColor(thumbnail_, 0xFF000000);
  Gtk::Widget* picture = nullptr;
  if (thumbnail && !thumbnail->empty()) {
    try {
      auto loader = Gdk::PixbufLoader::create();
      loader->write(thumbnail->data(), thumbnail->size());
      loader->close();
      picture = Gtk::make_managed<Gtk::Image>(loader->get_pixbuf());
    } catch (const Glib::Error&) {
      picture = nullptr;  // undecodable bytes: the placeholder
    }
  }
  if (!picture) picture = Gtk::make_managed<NoThumbnailPlaceholder>();
  thumbnail_.add(*picture);
  thumbnail_.add_events(Gdk::BUTTON_PRESS_MASK);
  std::weak_ptr<bool> alive = alive_;
  connectHandler(thumbnail_.signal_button_press_event(), [this, alive](GdkEventButton* e) {
    if (alive.lock() && e->button == 1) start();
    return true;
  });

  add(notLocal_, "not_local");
  add(loading_, "loading");
  add(video_, "video");
  add(thumbnail_, "thumbnail");
  show_all_children();

  listener_ = controller_->addListener([this, alive] {
    if (alive.lock()) refresh();
  });
  if (onStateCreated) onStateCreated([this, alive] {
    if (alive.lock()) start();
  });
  refresh();
}

PresentationVideoPlayerWidget::~PresentationVideoPlayerWidget() {
  *alive_ = false;
  followPlayer(nullptr);
  if (listener_) controller_->removeListener(listener_);
  frame_.reset();
  layer_.reset();
  game_.reset();
}

void PresentationVideoPlayerWidget::start() {
  if (started_) return;
  started_ = true;
  auto controller = controller_;
  auto layer = layer_;
  detached([](std::shared_ptr<MultiplePlayableAnnotatedController> c,
              std::shared_ptr<AnalysisGameLayer> l) -> Future<void> {
    co_await c->initialize();
    c->setAnalysisGame(l);
    co_await c->play();
  }(controller, layer));
  refresh();
}

bool PresentationVideoPlayerWidget::showsCompositor() const { return frame_ && frame_->compositor() != nullptr; }

void PresentationVideoPlayerWidget::show(Shown what) {
  shown_ = what;
  switch (what) {
    case Shown::notLocal: set_visible_child("not_local"); break;
    case Shown::loading: set_visible_child("loading"); break;
    case Shown::video: set_visible_child("video"); break;
    case Shown::thumbnail: set_visible_child("thumbnail"); break;
  }
}

void PresentationVideoPlayerWidget::followPlayer(const PresentationVideoPlayerPtr& player) {
  if (player == followed_) return;
  if (followed_ && playerListener_) followed_->removeListener(playerListener_);
  followed_ = player;
  playerListener_ = 0;
  if (!followed_) return;
  std::weak_ptr<bool> alive = alive_;
  playerListener_ = followed_->addListener([this, alive] {
    // Only the step from loading to ready matters here.
    if (alive.lock() && shown_ == Shown::loading) refresh();
  });
}

void PresentationVideoPlayerWidget::refresh() {
  const auto& value = controller_->value();
  if (value.currentPlayable && !value.currentPlayable->assetLocation()) {
    notLocalText_->set_markup("<span foreground='" + placeholderHex(presentationScheme().outline) + "'>" +
                              Glib::Markup::escape_text(texts_.notLocal(value.currentPlayable->videoName())) +
                              "</span>");
    followPlayer(nullptr);
    show(Shown::notLocal);
    return;
  }
  if (mode_ == PresentationMode::lazyLoadWithThumbnail && !controller_->isInitialized() && !started_) {
    show(Shown::thumbnail);
    return;
  }
  auto player = controller_->currentVideoController();
  followPlayer(player);
  auto platformPlayer = std::dynamic_pointer_cast<PlatformPresentationVideoPlayer>(player);
  if (!player || !player->isInitialized() || !platformPlayer) {
    show(Shown::loading);
    return;
  }
  if (player != framePlayer_) {
    // A new file: a new picture; cuts of the same file keep this one.
    for (auto* child : video_.get_children()) video_.remove(*child);
    frame_ = std::make_unique<annotate::AnnotatedVideoFrame>(platformPlayer->player(), game_);
    frame_->set_hexpand(true);
    frame_->set_vexpand(true);
    framePlayer_ = player;
    ++framesBuilt_;
    video_.pack_start(*frame_, true, true);
    frame_->show_all();
  }
  frame_->setChromaKey(value.currentChromaKeyConfig());
  show(Shown::video);
}

}  // namespace veltra::match_analysis::presentation
