#include "presentation/widgets/presentation_timeline_widget.h"

#include <glibmm/markup.h>
#include <gdkmm/window.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include "presentation/widgets/detached.h"
#include "presentation/widgets/presentation_colors.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/ui/overlay_host.h"

namespace veltra::match_analysis::presentation {

namespace {

constexpr std::uint32_t kCutIcon = 0xE14E;     // content_cut
constexpr std::uint32_t kEditIcon = 0xE3C9;    // edit
constexpr std::uint32_t kRemoveIcon = 0xE872;  // delete
constexpr int kTileMargin = 4;

std::string cssColour(core::Color c) {
  char text[32];
  std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", c.red(), c.green(), c.blue(), c.alpha() / 255.0);
  return text;
}

// Pango markup takes #RRGGBB.
std::string markupColour(core::Color c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", c.value & 0xFFFFFFu);
  return text;
}

std::optional<core::Color> colourOf(TileStateColor state) {
  const auto& scheme = presentationScheme();
  switch (state) {
    case TileStateColor::primary: return scheme.primary;
    case TileStateColor::outline: return scheme.outline;
    case TileStateColor::none: break;
  }
  return std::nullopt;
}

Gtk::Button* tileButton(std::uint32_t glyph, const std::string& tooltip, const std::string& name, bool enabled) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_focus_on_click(false);
  b->set_can_focus(false);
  b->set_name(name);
  b->set_tooltip_text(tooltip);
  b->add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(glyph), 20));
  b->set_sensitive(enabled);
  b->set_valign(Gtk::ALIGN_CENTER);
  return b;
}

}  // namespace

// ---- tile ---------------------------------------------------------------------------------------------------

PresentationTimelineVideoCutWidget::PresentationTimelineVideoCutWidget(PlayableAnnotatedPtr playable, double width,
                                                                       int index, const PresentationTexts& texts,
                                                                       std::function<void()> onDelete,
                                                                       std::function<void()> onEdit)
    : playable_(std::move(playable)), overflowed_(PresentationTimelineGeometry{}.isOverflowed(width)) {
  set_name("presentation_tile_" + std::to_string(index));
  set_visible_window(false);
  const int w = std::max(1, static_cast<int>(width));
  set_size_request(w, PresentationTimelineWidget::kTilesHeight);
  card_.set_margin_start(kTileMargin);
  card_.set_margin_end(kTileMargin);
  card_.set_margin_top(kTileMargin);
  card_.set_margin_bottom(kTileMargin);
  card_.set_size_request(std::max(1, w - 2 * kTileMargin), -1);
  css_ = Gtk::CssProvider::create();
  card_.get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  card_.get_style_context()->add_class("presentation-tile");

  auto* handle = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(core::icons::dragIndicator), 22);
  handle->set_name("presentation_tile_handle");
  handle->set_margin_start(4);
  card_.pack_start(*handle, false, false);
  auto* icon = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kCutIcon), 22);
  coloured_.push_back(icon);
  card_.pack_start(*icon, false, false);

  const bool local = isLocal();
  edit_ = tileButton(kEditIcon, texts.editAnnotations, "presentation_tile_edit", local);
  remove_ = tileButton(kRemoveIcon, texts.removeCut, "presentation_tile_remove", true);
  connectHandler(edit_->signal_clicked(), [onEdit] {
    if (onEdit) onEdit();
  });
  connectHandler(remove_->signal_clicked(), [onDelete] {
    if (onDelete) onDelete();
  });
  name_ = Gtk::make_managed<Gtk::Label>(playable_->name());
  name_->set_name("presentation_tile_name");
  name_->set_ellipsize(Pango::ELLIPSIZE_END);
  name_->set_xalign(0);
  if (!overflowed_) {
    coloured_.push_back(name_);
    card_.pack_start(*name_, true, true);
    card_.pack_start(*edit_, false, false);
    card_.pack_start(*remove_, false, false);
  } else {
    // Narrow: the name and buttons move to a pop-up under the tile, made on the first click.
    name_->set_markup("<span foreground='" + markupColour(presentationScheme().primary) + "'>" +
                      Glib::Markup::escape_text(playable_->name()) + "</span>");
    popoverRow_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    popoverRow_->set_size_request(-1, 48);
    popoverRow_->set_margin_start(8);
    popoverRow_->set_margin_end(4);
    popoverRow_->pack_start(*name_, true, true);
    popoverRow_->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL), false, false);
    popoverRow_->pack_start(*edit_, false, false);
    popoverRow_->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL), false, false);
    popoverRow_->pack_start(*remove_, false, false);
  }
  add(card_);
  show_all_children();
  // No editing to offer: the project may only be viewed.
  if (!onEdit) {
    edit_->set_no_show_all(true);
    edit_->hide();
  }
  restyle();
}

PresentationTimelineVideoCutWidget::~PresentationTimelineVideoCutWidget() {
  // The pop-up goes first and lets go of the row it shows.
  popover_.reset();
  popoverRow_.reset();
}

void PresentationTimelineVideoCutWidget::openPopover() {
  if (!popoverRow_) return;
  if (!popover_) {
    // Made bare and then pointed at the card: made pointing at it, the card's hold took the reference we release.
    popover_ = std::make_unique<Gtk::Popover>();
    popover_->set_relative_to(card_);
    popover_->set_position(Gtk::POS_BOTTOM);
    popover_->set_name("presentation_tile_popover");
    // Not a list menu: the pop-up is the tile's card itself, its pointer in the card's colour.
    const std::string card = cssColour(presentationScheme().surfaceContainerHighest);
    core::addWidgetCss(*popover_, "popover { background-color: " + card + "; border-color: " + card +
                                      "; padding: 0; border-radius: 8px; }");
    // Flat buttons take the toolkit's dark text, lost on the dark card.
    const std::string ink = cssColour(presentationScheme().onSurface);
    for (auto* button : {edit_, remove_}) {
      core::addWidgetCss(*button, "button { color: " + ink + "; } button:disabled { color: alpha(" + ink + ", 0.38); }");
    }
    popover_->add(*popoverRow_);
    popoverRow_->show_all();
  }
  popover_->popup();
}

void PresentationTimelineVideoCutWidget::setCurrent(const PlayableAnnotatedPtr& current) {
  auto state = PresentationTimelineGeometry::stateColor(*playable_, current);
  bool isCurrent = PresentationTimelineGeometry::isCurrent(*playable_, current);
  if (styledCurrent_ && *styledCurrent_ == isCurrent && state == state_) return;
  state_ = state;
  styledCurrent_ = isCurrent;
  restyle();
}

void PresentationTimelineVideoCutWidget::restyle() {
  const auto& scheme = presentationScheme();
  auto fill = isLocal() ? scheme.surfaceContainerHighest : scheme.surfaceContainerLowOrSurface();
  auto colour = colourOf(state_);
  std::string border = styledCurrent_.value_or(false) && colour ? cssColour(*colour) : "transparent";
  css_->load_from_data(".presentation-tile { background-color: " + cssColour(fill) +
                       "; border-radius: 8px; border: 2px solid " + border + "; }");
  for (auto* w : coloured_) {
    if (auto* icon = dynamic_cast<core::IconLabel*>(w)) {
      icon->setColor(colour);
    } else if (auto* label = dynamic_cast<Gtk::Label*>(w)) {
      auto text = Glib::Markup::escape_text(playable_->name());
      label->set_markup(colour ? "<span foreground='" + markupColour(*colour) + "'>" + text + "</span>" : text);
    }
  }
}

// ---- band -----------------------------------------------------------------------------------------------------

PresentationTimelineWidget::PresentationTimelineWidget(std::shared_ptr<MultiplePlayableAnnotatedController> controller,
                                                       std::shared_ptr<PresentationBloc> bloc,
                                                       const PresentationTexts& texts,
                                                       std::function<void(Tsid videoCutId)> onEdit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      controller_(std::move(controller)),
      bloc_(std::move(bloc)),
      texts_(texts),
      onEdit_(std::move(onEdit)) {
  set_name("presentation_timeline");
  set_size_request(-1, kHeight);
  std::weak_ptr<bool> alive = alive_;

  // Ruler, tiles and playhead scroll together; the scrollbar lives in the strip below.
  main_.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
  main_.set_size_request(-1, kRulerHeight + kTilesHeight);
  stack_.set_margin_start(kSideMargin);
  stack_.set_margin_end(kSideMargin);
  ruler_.set_name("presentation_ruler");
  ruler_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
  connectHandler(ruler_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) { return drawRuler(cr); });
  rulerDrag_ = Gtk::GestureDrag::create(ruler_);
  rulerDrag_->set_button(GDK_BUTTON_PRIMARY);
  rulerDrag_->signal_drag_begin().connect([this, alive](double x, double) {
    if (!alive.lock()) return;
    if (auto target = geometry_.targetAt(x, controller_->duration())) detached(controller_->seekTo(*target));
  });
  rulerDrag_->signal_drag_update().connect([this, alive](double dx, double) {
    if (!alive.lock() || dx == 0) return;
    double x0 = 0, y0 = 0;
    if (!rulerDrag_->get_start_point(x0, y0)) return;
    if (auto target = geometry_.targetAt(x0 + dx, controller_->duration())) controller_->scrub(*target);
  });
  stack_.put(ruler_, 0, 0);

  tilesBox_.set_name("presentation_tiles");
  platform::ui::setBackgroundColor(tilesBox_, presentationScheme().surfaceContainer.value);
  tiles_ = Gtk::manage(new core::CachedReorderableListView<PlayableAnnotatedPtr>(
      std::make_shared<std::vector<PlayableAnnotatedPtr>>(),
      [this, alive](const PlayableAnnotatedPtr* cut, int index) -> Gtk::Widget* {
        if (index == 0) tileViews_.clear();
        if (!cut) {
          auto* empty = Gtk::make_managed<Gtk::Box>();
          empty->set_name("empty-video-cut-" + std::to_string(index));
          return empty;
        }
        auto playable = *cut;
        auto* view = Gtk::make_managed<PresentationTimelineVideoCutWidget>(
            playable, geometry_.tileWidth(playable->duration()), index, texts_,
            [this, alive, playable] {
              if (alive.lock()) askToRemove(playable);
            },
            onEdit_ ? std::function<void()>([this, alive, playable] {
              if (alive.lock() && onEdit_) onEdit_(playable->videoCutId());
            })
                    : std::function<void()>());
        view->setCurrent(controller_->value().currentPlayable);
        tileViews_.resize(static_cast<std::size_t>(index) + 1, nullptr);
        tileViews_[static_cast<std::size_t>(index)] = view;
        return view;
      },
      [this, alive](int oldIndex, int newIndex) {
        if (!alive.lock() || bloc_->isClosed()) return;
        ReorderPresentationVideoCuts e;
        e.oldIndex = oldIndex;
        e.newIndex = newIndex;
        e.controller = controller_;
        bloc_->send(std::move(e));
      },
      0, Gtk::ORIENTATION_HORIZONTAL));
  // A click (not a drag: the list claims those) on a narrow tile opens its pop-up. Taken on the list, which gets
  // the click whichever of the stacked input windows the pointer hits.
  connectHandler(tiles_->signal_button_release_event(),
      [this, alive](GdkEventButton* e) {
        if (!alive.lock() || e->button != 1) return false;
        for (auto* t : tileViews_) {
          if (!t || !t->overflowed() || !t->get_window()) continue;
          int ox = 0, oy = 0;
          t->get_window()->get_origin(ox, oy);
          auto a = t->get_allocation();
          double x = e->x_root - ox - a.get_x(), y = e->y_root - oy - a.get_y();
          if (x >= 0 && x < a.get_width() && y >= 0 && y < a.get_height()) {
            t->openPopover();
            return true;
          }
        }
        return false;
      },
      false);
  tilesBox_.add(*tiles_);
  stack_.put(tilesBox_, 0, kRulerHeight);
  playhead_.set_name("presentation_playhead");
  playhead_.onDrag = [this, alive](double dx) {
    if (alive.lock()) controller_->scrub(geometry_.playheadDragTarget(controller_->currentPosition(), dx));
  };
  playhead_.set_size_request(static_cast<int>(TimelineProgressIndicatorShape::width()),
                             kRulerHeight + kTilesHeight - 20 - 4);
  stack_.put(playhead_, 0, 20);
  main_.add(stack_);
  pack_start(main_, false, false);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);

  strip_.set_name("presentation_scrollbar_strip");
  strip_.set_policy(Gtk::POLICY_ALWAYS, Gtk::POLICY_NEVER);
  strip_.set_overlay_scrolling(false);
  strip_.set_size_request(-1, kStripHeight);
  strip_.add(stripContent_);
  if (auto* bar = strip_.get_hscrollbar()) {
    // The toolkit's light trough would be a pale line across the dark page.
    const auto& scheme = presentationScheme();
    auto css = Gtk::CssProvider::create();
    css->load_from_data("scrollbar, scrollbar trough { background-color: " + cssColour(scheme.surface) +
                        "; border-color: transparent; } scrollbar slider { background-color: " +
                        cssColour(scheme.outlineVariant) + "; border-color: transparent; } scrollbar slider:hover { "
                        "background-color: " + cssColour(scheme.outline) + "; }");
    bar->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  pack_start(strip_, false, false);
  connectHandler(main_.get_hadjustment()->signal_value_changed(), [this, alive] {
    if (alive.lock()) syncScroll(main_, strip_);
  });
  connectHandler(strip_.get_hadjustment()->signal_value_changed(), [this, alive] {
    if (alive.lock()) syncScroll(strip_, main_);
  });
  show_all_children();

  listener_ = controller_->addListener([this, alive] {
    if (alive.lock()) refresh();
  });
  states_ = bloc_->stream().listen([this, alive](PresentationState state) {
    if (!alive.lock() || !state.model) return;
    setCuts(state.model->presentatitonVideoCuts());
  });
  refresh();
}

PresentationTimelineWidget::~PresentationTimelineWidget() {
  *alive_ = false;
  if (listener_) controller_->removeListener(listener_);
  if (states_) detached(states_->cancel());
}

PresentationTimelineVideoCutWidget* PresentationTimelineWidget::tile(int index) const {
  return index >= 0 && index < static_cast<int>(tileViews_.size()) ? tileViews_[static_cast<std::size_t>(index)]
                                                                     : nullptr;
}

void PresentationTimelineWidget::setCuts(const std::vector<PlayableAnnotatedPtr>& cuts) {
  // States that leave the list as it was (a stored position, a save) keep the tiles, and an open pop-up.
  if (shownCuts_ && *shownCuts_ == cuts) return;
  shownCuts_ = cuts;
  // A fresh copy replaces the list view's own (a reorder it showed at once is confirmed or undone here).
  tiles_->setItems(std::make_shared<std::vector<PlayableAnnotatedPtr>>(cuts));
}

void PresentationTimelineWidget::askToRemove(PlayableAnnotatedPtr cut) {
  core::ConfirmDialogOptions o;
  o.title = texts_.removeCutTitle;
  o.message = texts_.removeCutQuestion(cut->name());
  o.cancelLabel = texts_.cancel;
  o.confirmLabel = texts_.confirm;
  o.isDanger = true;
  o.cancelButtonKey = "presentation_remove_cancel";
  o.confirmButtonKey = "presentation_remove_confirm";
  std::weak_ptr<bool> alive = alive_;
  auto bloc = bloc_;
  auto controller = controller_;
  auto entry = cut->id();
  core::showConfirmDialog(*this, std::move(o))
      .onComplete([bloc, controller, entry](const Future<std::optional<bool>>& answer) {
        if (answer.hasError() || answer.result() != std::optional<bool>(true) || bloc->isClosed()) return;
        RemoveVideoCutToPresentation e;
        e.presentationVideoCutId = entry;
        e.controller = controller;
        bloc->send(std::move(e));
      });
}

void PresentationTimelineWidget::refresh() {
  auto total = controller_->duration();
  if (total != shownTotal_) {
    shownTotal_ = total;
    int width = static_cast<int>(geometry_.contentWidth(total));
    ruler_.set_size_request(width, kRulerHeight);
    tilesBox_.set_size_request(static_cast<int>(geometry_.timelineWidth(total)), kTilesHeight);
    stack_.set_size_request(width, kRulerHeight + kTilesHeight);
    stripContent_.set_size_request(width + 12 + 2 * kSideMargin, 1);
    ruler_.queue_draw();
  }
  stack_.move(playhead_, static_cast<int>(geometry_.progressIndicatorLeft(controller_->currentPosition())), 20);
  for (auto* t : tileViews_) {
    if (t) t->setCurrent(controller_->value().currentPlayable);
  }
}

bool PresentationTimelineWidget::drawRuler(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto labels = geometry_.rulerLabels(controller_->duration());
  auto c = presentationScheme().outlineVariant;
  cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, 1);
  auto layout = ruler_.create_pango_layout("");
  Pango::FontDescription font;
  font.set_size(8 * PANGO_SCALE);
  layout->set_font_description(font);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    layout->set_text(labels[i]);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    cr->move_to(double(i) * geometry_.configurations.pixelsPerSecond, (kRulerHeight - h) / 2.0);
    layout->show_in_cairo_context(cr);
  }
  return true;
}

void PresentationTimelineWidget::syncScroll(Gtk::ScrolledWindow& from, Gtk::ScrolledWindow& to) {
  if (syncing_) return;
  syncing_ = true;
  if (to.get_mapped()) to.get_hadjustment()->set_value(from.get_hadjustment()->get_value());
  syncing_ = false;
}

}  // namespace veltra::match_analysis::presentation
