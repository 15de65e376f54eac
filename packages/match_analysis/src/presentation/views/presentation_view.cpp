#include "presentation/views/presentation_view.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbufloader.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/spinner.h>

#include <cmath>

#include "presentation/widgets/presentation_colors.h"
#include "presentation/widgets/presentation_save_dialog.h"
#include "presentation/widgets/presentation_timeline_widget.h"
#include "presentation/widgets/presentation_video_player_widget.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/covering_picture.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/presentation_video_cuts_list.h"
#include "veltra/match_analysis/project_management/video_progress_bars.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/shortcuts/ma_intents.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/rounded_rect.h"

namespace veltra::match_analysis::presentation {

namespace {

constexpr std::uint32_t kPlayIcon = 0xE037;
constexpr std::uint32_t kPauseIcon = 0xE034;
constexpr std::uint32_t kListIcon = 0xE896;
constexpr std::uint32_t kLibraryIcon = 0xE04A;  // video_library
constexpr std::uint32_t kSaveIcon = 0xE161;
constexpr std::uint32_t kSmartDisplayIcon = 0xF06A;
constexpr std::uint32_t kSlideshowIcon = 0xE41B;
constexpr std::uint32_t kDeleteIcon = 0xE872;


std::string hex(core::Color c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", c.value & 0xFFFFFFu);
  return text;
}

Gtk::Label* styledLabel(const std::string& text, const std::string& size, core::Color colour, const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup("<span size='" + size + "' foreground='" + hex(colour) + "'>" + Glib::Markup::escape_text(text) +
                    "</span>");
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_line_wrap(true);
  label->set_name(name);
  return label;
}

void iconButton(Gtk::Button& button, std::uint32_t glyph, const std::string& tooltip, const std::string& name,
                std::optional<core::Color> colour = std::nullopt) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_focus_on_click(false);
  button.set_can_focus(false);
  button.set_name(name);
  // Hovered or pressed, a light symbol keeps its dark ground: a faint layer of the symbol's colour, not white.
  static const auto flat = [] {
    auto css = Gtk::CssProvider::create();
    const auto on = presentationScheme().onSurface;
    char layer[96];
    std::snprintf(layer, sizeof layer, "rgba(%d,%d,%d,0.12)", on.red(), on.green(), on.blue());
    css->load_from_data(std::string(".presentation-flat-button:hover, .presentation-flat-button:active { "
                                    "background-image: none; box-shadow: none; border-color: transparent; "
                                    "background-color: ") +
                        layer + "; }");
    return css;
  }();
  if (!button.get_style_context()->has_class("presentation-flat-button")) {
    button.get_style_context()->add_provider(flat, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    button.get_style_context()->add_class("presentation-flat-button");
  }
  button.set_tooltip_text(tooltip);
  if (button.get_child()) button.remove();
  button.add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(glyph), 24, colour));
  button.show_all_children();
}

// Filled tonal: the secondary container under its own text colour, as the dark page's other tonal buttons.
void tonalButton(Gtk::Button& button) {
  const auto& scheme = presentationScheme();
  auto css = Gtk::CssProvider::create();
  css->load_from_data("button { background-image: none; box-shadow: none; text-shadow: none; border-color: transparent; "
                      "border-radius: 20px; background-color: " + hex(scheme.secondaryContainer) + "; color: " +
                      hex(scheme.onSecondaryContainer) + "; }");
  button.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  button.get_style_context()->add_class("tonal");
  // The label takes its colour from its own rules, not from the button's.
  if (auto* text = button.get_child()) {
    auto ink = Gtk::CssProvider::create();
    ink->load_from_data("label { color: " + hex(scheme.onSecondaryContainer) + "; }");
    text->get_style_context()->add_provider(ink, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
}

void roundedSquare(const Cairo::RefPtr<Cairo::Context>& cr, double size, double radius) {
  platform::ui::roundedRectPath(cr->cobj(), 0, 0, size, size, radius);
}

}  // namespace

// ---- the cut list's pictures ----------------------------------------------------------------------------------

PresentationCutThumbnail::PresentationCutThumbnail(std::optional<Tsid> assetCoordinateId,
                                                   const ThumbnailData& thumbnails) {
  set_name("presentation_cut_list_item_thumbnail");
  set_size_request(kSize, kSize);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  if (!assetCoordinateId || !thumbnails) {
    state_ = State::none;
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  auto logger = platform::logging::Logger("PresentationVideoCutsList");
  auto asset = *assetCoordinateId;
  Future<std::optional<std::vector<std::uint8_t>>> pending;
  try {
    pending = thumbnails(asset);
  } catch (const std::exception& e) {
    logger.warning("No thumbnail for asset " + asset.toDecimal() + ": " + e.what());
    state_ = State::none;
    return;
  }
  pending.onComplete([this, alive, logger, asset](const Future<std::optional<std::vector<std::uint8_t>>>& done) {
    if (alive.expired()) return;
    // A picture that cannot be read is no failure of the list: the symbol stays.
    if (done.hasError()) {
      logger.warning("No thumbnail for asset " + asset.toDecimal());
    } else if (done.result()) {
      show(*done.result());
    }
    if (state_ == State::waiting) state_ = State::none;
  });
}

PresentationCutThumbnail::~PresentationCutThumbnail() { alive_.reset(); }

void PresentationCutThumbnail::show(const std::vector<std::uint8_t>& bytes) {
  // Covering the square: the longer side is cut evenly at both ends when drawn.
  auto covering = coveringPicture(bytes, kSize);
  if (!covering) return;
  covering_ = covering;
  state_ = State::picture;
  queue_draw();
}

bool PresentationCutThumbnail::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double width = get_allocated_width(), height = get_allocated_height();
  double left = (width - kSize) / 2, top = (height - kSize) / 2;
  if (covering_) {
    cr->set_antialias(Cairo::ANTIALIAS_DEFAULT);
    cr->translate(left, top);
    roundedSquare(cr, kSize, kRadius);
    cr->clip();
    Gdk::Cairo::set_source_pixbuf(cr, covering_, (kSize - covering_->get_width()) / 2.0,
                                  (kSize - covering_->get_height()) / 2.0);
    cr->paint();
    return true;
  }
  // The outlined slideshow symbol, 40 across, centred.
  char glyph[8] = {0};
  g_unichar_to_utf8(static_cast<gunichar>(kSlideshowIcon), glyph);
  auto layout = create_pango_layout(glyph);
  Pango::FontDescription font;
  font.set_family(core::kOutlinedSymbolsFont);
  font.set_absolute_size(kSize * PANGO_SCALE);
  pango_font_description_set_variations(font.gobj(), "FILL=0");
  layout->set_font_description(font);
  int textWidth = 0, textHeight = 0;
  layout->get_pixel_size(textWidth, textHeight);
  auto colour = core::lightColorScheme().primary;
  cr->set_source_rgba(colour.red() / 255.0, colour.green() / 255.0, colour.blue() / 255.0, colour.alpha() / 255.0);
  cr->move_to((width - textWidth) / 2, (height - textHeight) / 2);
  layout->show_in_cairo_context(cr);
  return true;
}

// ---- header -------------------------------------------------------------------------------------------------

PresentationProgressBarWidget::PresentationProgressBarWidget(
    std::shared_ptr<MultiplePlayableAnnotatedController> controller, PresentationContentWidget::Context context)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), controller_(std::move(controller)), context_(std::move(context)) {
  set_name("presentation_header");
  set_margin_start(8);
  set_margin_end(8);
  set_margin_top(4);
  set_margin_bottom(4);
  const auto& scheme = presentationScheme();
  const auto& texts = *context_.texts;
  std::weak_ptr<bool> alive = alive_;

  connectHandler(play_.signal_clicked(), [this, alive] {
    if (!alive.lock()) return;
    if (controller_->value().isPlaying) {
      detached(controller_->pause());
    } else {
      detached(controller_->play());
    }
  });
  pack_start(play_, false, false);

  VideoProgressColors colours;
  colours.played = scheme.primary.value;
  colours.buffered = 0x00000000;
  colours.background = scheme.onSurface.withAlpha(31).value;
  bar_ = Gtk::make_managed<PresentationVideoProgressBar>(
      std::make_shared<MultiPlayableVideoPlaybackController>(controller_), colours,
      [](Duration) { return AllowScrubResult{true, std::nullopt}; });
  bar_->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*bar_, true, true);

  position_.set_name("presentation_position");
  position_.set_ellipsize(Pango::ELLIPSIZE_END);
  pack_start(position_, false, false);

  // The cut list, in a pop-up under its button.
  cutList_.set_relief(Gtk::RELIEF_NONE);
  cutList_.set_focus_on_click(false);
  cutList_.set_can_focus(false);
  cutList_.set_name("presentation_cut_list_button");
  cutList_.set_tooltip_text(texts.cutsList);
  cutList_.add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kListIcon), 24, scheme.onSecondaryContainer));
  PresentationVideoCutsList::Events events;
  std::weak_ptr<PresentationBloc> weakBloc = context_.bloc;
  std::weak_ptr<MultiplePlayableAnnotatedController> weakController = controller_;
  events.reorder = [weakBloc, weakController](int oldIndex, int newIndex) {
    auto bloc = weakBloc.lock();
    if (!bloc) return;
    ReorderPresentationVideoCuts e;
    e.oldIndex = oldIndex;
    e.newIndex = newIndex;
    e.controller = weakController.lock();
    bloc->send(std::move(e));
  };
  events.remove = [weakBloc, weakController](Tsid entryId) {
    auto bloc = weakBloc.lock();
    if (!bloc) return;
    RemoveVideoCutToPresentation e;
    e.presentationVideoCutId = entryId;
    e.controller = weakController.lock();
    bloc->send(std::move(e));
  };
  // One row per cut: the handle, a 40-unit picture, the name over the playing time, and the delete button.
  auto itemBuilder = [weakController, thumbnails = context_.thumbnails](
                         const PresentationCutItem& cut, int index, bool notLast,
                         std::function<void()> onDelete) -> Gtk::Widget* {
    const auto& scheme = core::lightColorScheme();
    PlayableAnnotatedPtr playable;
    if (auto c = weakController.lock()) {
      for (const auto& p : c->playables()) {
        if (p->id() == cut.id) playable = p;
      }
    }
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_name("presentation_cut_list_item_" + std::to_string(index));
    row->set_margin_start(8);
    row->set_margin_end(8);
    row->set_margin_top(8);
    row->set_margin_bottom(8);
    row->pack_start(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(core::icons::dragIndicator), 24), false,
                    false);
    std::optional<Tsid> asset;
    if (playable && playable->asset()) asset = playable->asset()->coordinateId;
    row->pack_start(*Gtk::make_managed<PresentationCutThumbnail>(asset, thumbnails), false, false);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* name = Gtk::make_managed<Gtk::Label>();
    name->set_markup("<span size='large'>" + Glib::Markup::escape_text(cut.name) + "</span>");
    name->set_name("presentation_cut_list_item_name");
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    name->set_xalign(0);
    name->set_lines(1);
    texts->pack_start(*name, false, false);
    if (playable) {
      auto* length = Gtk::make_managed<Gtk::Label>();
      length->set_markup("<span size='small' foreground='" + hex(scheme.outline) + "'>" +
                         presentationMmss(playable->duration()) +
                         "</span>");
      length->set_xalign(0);
      length->set_name("presentation_cut_list_item_duration");
      texts->pack_start(*length, false, false);
    }
    texts->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*texts, true, true);
    auto* remove = Gtk::make_managed<Gtk::Button>();
    iconButton(*remove, kDeleteIcon, "", "presentation_cut_list_item_delete", scheme.error);
    remove->set_has_tooltip(false);
    connectHandler(remove->signal_clicked(), [onDelete] {
      if (onDelete) onDelete();
    });
    row->pack_start(*remove, false, false);
    column->pack_start(*row, false, false);
    if (notLast) column->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
    return column;
  };
  list_ = Gtk::make_managed<PresentationVideoCutsList>(context_.moduleTexts, std::move(events), itemBuilder);
  popover_.add(*list_);
  list_->show_all();
  cutList_.set_popover(popover_);
  pack_start(cutList_, false, false);

  iconButton(library_, kLibraryIcon, texts.cutsLibrary, "presentation_cuts_library_button",
             scheme.onSecondaryContainer);
  connectHandler(library_.signal_clicked(), [this, alive] {
    if (alive.lock() && context_.menus.toggleVideoCutsLibrary) context_.menus.toggleVideoCutsLibrary();
  });
  pack_start(library_, false, false);
  exportSlot_.set_name("presentation_export_slot");
  // Shown only while the presentation has cuts.
  exportSlot_.set_no_show_all(true);
  if (context_.exportButton) {
    std::weak_ptr<MultiplePlayableAnnotatedController> weakCuts = controller_;
    exportButton_ = context_.exportButton([weakCuts] {
      auto c = weakCuts.lock();
      return c ? c->playables() : std::vector<PlayableAnnotatedPtr>{};
    });
    if (exportButton_) {
      exportSlot_.pack_start(*exportButton_, false, false);
      exportButton_->show_all();
    }
  }
  pack_start(exportSlot_, false, false);

  iconButton(save_, kSaveIcon, texts.savePresentation, "presentation_save_button", scheme.onPrimary);
  save_.set_relief(Gtk::RELIEF_NORMAL);
  save_.get_style_context()->remove_class("presentation-flat-button");
  platform::ui::setBackgroundColor(save_, scheme.primary.value);
  connectHandler(save_.signal_clicked(), [this, alive] {
    if (alive.lock()) openSaveDialog();
  });
  pack_start(save_, false, false);
  // Saving stores a presentation in the project: not offered where the user may only view it.
  if (context_.workspace && context_.workspace->readOnly()) {
    save_.set_no_show_all(true);
    save_.hide();
  }

  listener_ = controller_->addListener([this, alive] {
    if (alive.lock()) refresh();
  });
  refresh();
}

PresentationProgressBarWidget::~PresentationProgressBarWidget() {
  *alive_ = false;
  saveDialog_.reset();
  // The button lets go of its pop-up before the pop-up (a member declared after it) goes.
  cutList_.unset_popover();
  if (listener_) controller_->removeListener(listener_);
}

void PresentationProgressBarWidget::refresh() {
  const auto& scheme = presentationScheme();
  const auto& texts = *context_.texts;
  bool playing = controller_->value().isPlaying;
  iconButton(play_, playing ? kPauseIcon : kPlayIcon, playing ? texts.pause : texts.play, "presentation_play_button",
             scheme.onSecondaryContainer);
  position_.set_markup("<span foreground='" + hex(scheme.onSecondaryContainer) + "'>" +
                       presentationPositionText(controller_->currentPosition(), controller_->duration()) + "</span>");
  refreshList();
}

void PresentationProgressBarWidget::refreshList() {
  std::vector<Tsid> ids;
  auto items = std::make_shared<std::vector<PresentationCutItem>>();
  for (const auto& p : controller_->playables()) {
    ids.push_back(p->id());
    items->push_back({p->id(), p->name()});
  }
  exportSlot_.set_visible(exportButton_ && !ids.empty());
  if (ids == listed_) return;
  listed_ = ids;
  list_->setCuts(items);
}

void PresentationProgressBarWidget::openSaveDialog() {
  if (saveDialog_ && saveDialog_->isOpen()) return;
  saveDialog_ = std::make_unique<PresentationSaveDialog>(*this, context_.bloc, *context_.texts);
}

// ---- content -------------------------------------------------------------------------------------------------

PresentationContentWidget::PresentationContentWidget(std::vector<PlayableAnnotatedPtr> cuts,
                                                     std::optional<Microseconds> firstPosition, Context context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(std::move(context)) {
  set_name("presentation_content");
  controller_ = MultiplePlayableAnnotatedController::create(std::move(cuts), context_.playerFactory);
  header_ = std::make_unique<PresentationProgressBarWidget>(controller_, context_);
  if (context_.header) {
    context_.header->pack_start(*header_, true, true);
  } else {
    pack_start(*header_, false, false);
  }
  auto menus = context_.menus;
  // Annotating a cut changes the project: not offered where the user may only view it.
  std::function<void(Tsid)> annotate;
  if (!context_.workspace || !context_.workspace->readOnly()) {
    annotate = [menus](Tsid videoCutId) {
      if (menus.annotateVideoCut) menus.annotateVideoCut(videoCutId);
    };
  }
  timeline_ = Gtk::make_managed<PresentationTimelineWidget>(controller_, context_.bloc, *context_.texts,
                                                            std::move(annotate));
  platform::ui::setBackgroundColor(*timeline_, presentationScheme().surface.value);
  pack_start(*timeline_, false, false);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  player_ = Gtk::make_managed<PresentationVideoPlayerWidget>(controller_, PresentationMode::intitializationRightAway,
                                                             *context_.texts);
  player_->set_halign(Gtk::ALIGN_FILL);
  player_->set_valign(Gtk::ALIGN_FILL);
  pack_start(*player_, true, true);
  show_all_children();
  if (context_.header) header_->show_all();

  detached(controller_->initialize(firstPosition));
  // Changes made elsewhere, cuts the workspace sends and cuts deleted from the project reach the controller
  // through the container.
  if (context_.broker) {
    changes_ = std::make_unique<PresentationEventListener>(context_.broker, context_.bloc, context_.projectCoordinateId,
                                                           controller_);
  }
  if (context_.workspace) {
    sent_ = std::make_unique<PresentationProjectManagementBlocListener>(context_.workspace, context_.bloc, controller_);
    removed_ = std::make_unique<PresentationVideoCutRemovalListener>(context_.workspace, context_.bloc, controller_);
  }
  // The playback keys work as soon as the stage shows (its buttons never take the focus).
  set_can_focus(true);
  connectHandler(signal_map(), [this] { grab_focus(); });
  std::weak_ptr<bool> alive = alive_;
  if (context_.broker) {
    keys_.listenToKeyboardEvents(context_.broker, *this, [this, alive](std::type_index intent) {
      if (alive.lock()) onIntent(intent);
    });
  }
}

PresentationContentWidget::~PresentationContentWidget() {
  *alive_ = false;
  leave();
  keys_.disposeKeyboardEvents();
  changes_.reset();
  sent_.reset();
  removed_.reset();
  // The views let go of the controller before it is disposed; the header row first, wherever it stands.
  if (auto* parent = header_->get_parent()) parent->remove(*header_);
  header_.reset();
  for (auto* child : get_children()) delete child;
  controller_->dispose();
}

void PresentationContentWidget::leave() {
  if (left_) return;
  left_ = true;
  if (!context_.bloc || context_.bloc->isClosed()) return;
  UpdatePresentationPosition e;
  e.position = controller_->currentPosition();
  context_.bloc->send(std::move(e));
}

void PresentationContentWidget::onIntent(std::type_index intent) {
  auto seekBy = [this](Microseconds by) {
    detached(controller_->seekTo(presentationSeekTarget(controller_->currentPosition(), by)));
  };
  if (intent == typeid(SeekForwardLargeIntent)) {
    seekBy(std::chrono::seconds(5));
  } else if (intent == typeid(SeekBackwardLargeIntent)) {
    seekBy(-std::chrono::seconds(5));
  } else if (intent == typeid(SeekForwardIntent)) {
    seekBy(std::chrono::seconds(1));
  } else if (intent == typeid(SeekBackwardIntent)) {
    seekBy(-std::chrono::seconds(1));
  } else if (intent == typeid(ToggleVideoPlayIntent)) {
    if (controller_->value().isPlaying) {
      detached(controller_->pause());
    } else {
      detached(controller_->play());
    }
  }
}

// ---- the stage -----------------------------------------------------------------------------------------------

PresentationView::PresentationView(Tsid projectId, Tsid projectCoordinateId,
                                   std::optional<std::vector<PlayableVideoCutPtr>> videoCuts, Dependencies dependencies)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      projectId_(projectId),
      projectCoordinateId_(projectCoordinateId),
      deps_(std::move(dependencies)),
      texts_(PresentationTexts::of(*deps_.service->texts())) {
  set_name("presentation_view");
  set_hexpand(true);
  set_vexpand(true);
  bloc_ = PresentationBloc::create(deps_.service, std::nullopt, deps_.locate);
  LoadPresentation load;
  load.projectId = projectId_;
  load.videoCuts = std::move(videoCuts);
  bloc_->send(std::move(load));
  std::weak_ptr<bool> alive = alive_;
  states_ = bloc_->stream().listen([this, alive](PresentationState state) {
    if (alive.lock()) onState(state);
  });
}

PresentationView::~PresentationView() {
  *alive_ = false;
  emptyChanges_.reset();
  emptySent_.reset();
  if (states_) detached(states_->cancel());
  // The content stores the position through the container before the container closes.
  if (shownWidget_) delete shownWidget_;
  shownWidget_ = nullptr;
  content_ = nullptr;
  detached(bloc_->close());
}

void PresentationView::replace(Gtk::Widget* widget, Shown shown) {
  emptyChanges_.reset();
  emptySent_.reset();
  if (shown == Shown::empty) {
    if (deps_.broker) {
      emptyChanges_ = std::make_unique<PresentationEventListener>(deps_.broker, bloc_, projectCoordinateId_);
    }
    if (deps_.workspace) emptySent_ = std::make_unique<PresentationProjectManagementBlocListener>(deps_.workspace, bloc_);
  }
  if (shownWidget_) delete shownWidget_;
  content_ = nullptr;
  shownWidget_ = widget;
  shown_ = shown;
  // A view destroyed by the toolkit (its page going) loses its children before its own destructor runs.
  g_signal_connect(widget->gobj(), "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer data) {
                     auto* self = static_cast<PresentationView*>(data);
                     if (!*self->alive_ || !self->shownWidget_ || self->shownWidget_->gobj() != gone) return;
                     self->shownWidget_ = nullptr;
                     self->content_ = nullptr;
                   }),
                   this);
  pack_start(*widget, true, true);
  widget->show_all();
}

Gtk::Widget* PresentationView::makeEmptyState() {
  const auto& scheme = presentationScheme();
  auto* stage = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  stage->set_name("presentation_empty");
  platform::ui::setBackgroundColor(*stage, scheme.surfaceContainerHigh.value);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->pack_start(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kSmartDisplayIcon), 48, scheme.onSurface),
                     false, false);
  column->pack_start(*styledLabel(texts_.emptyTitle, "x-large", scheme.onSurface, "presentation_empty_title"), false,
                     false);
  column->pack_start(*styledLabel(texts_.emptyMessage, "large", scheme.onSurface, "presentation_empty_text"), false,
                     false);
  auto* library = Gtk::make_managed<Gtk::Button>(texts_.library);
  library->set_name("presentation_empty_library");
  library->set_halign(Gtk::ALIGN_CENTER);
  tonalButton(*library);
  std::weak_ptr<bool> alive = alive_;
  connectHandler(library->signal_clicked(), [this, alive] {
    if (alive.lock() && deps_.menus.showVideoCutsLibrary) deps_.menus.showVideoCutsLibrary();
  });
  column->pack_start(*library, false, false);
  stage->pack_start(*column, true, true);
  return stage;
}

void PresentationView::onState(const PresentationState& state) {
  switch (state.stage) {
    case PresentationStage::loaded:
    case PresentationStage::savingPresentation:
    case PresentationStage::presentationSavedError:
    case PresentationStage::presentationSavedSuccessfully:
    case PresentationStage::confirmSaveOverwrite: {
      // Built once: later list changes reach its controller through the container.
      if (shown_ == Shown::content || !state.model) return;
      std::optional<Microseconds> position;
      if (state.model->presentation()) position = state.model->presentation()->position;
      PresentationContentWidget::Context context;
      context.bloc = bloc_;
      context.broker = deps_.broker;
      context.menus = deps_.menus;
      context.projectCoordinateId = projectCoordinateId_;
      context.texts = &texts_;
      context.moduleTexts = deps_.service->texts();
      context.playerFactory = deps_.playerFactory;
      context.workspace = deps_.workspace;
      context.thumbnails = deps_.thumbnails;
      context.exportButton = deps_.exportButton;
      context.header = deps_.header;
      auto* content = Gtk::make_managed<PresentationContentWidget>(state.model->presentatitonVideoCuts(), position,
                                                                   std::move(context));
      replace(content, Shown::content);
      content_ = content;
      return;
    }
    case PresentationStage::noVideoCutsSelected:
      if (shown_ != Shown::empty) replace(makeEmptyState(), Shown::empty);
      return;
    case PresentationStage::loadFailed: {
      std::weak_ptr<bool> alive = alive_;
      auto retryProject = state.projectId.value_or(projectId_);
      auto* error = Gtk::make_managed<MALoadError>(
          texts_.loadFailed,
          [this, alive, retryProject] {
            if (!alive.lock()) return;
            LoadPresentation load;
            load.projectId = retryProject;
            bloc_->send(std::move(load));
          },
          *deps_.service->texts());
      error->set_name("presentation_load_error");
      replace(error, Shown::error);
      return;
    }
    default:
      if (shown_ != Shown::loading || !shownWidget_) replace(makeLoadingStage("presentation_loading_stage"), Shown::loading);
      return;
  }
}

}  // namespace veltra::match_analysis::presentation
