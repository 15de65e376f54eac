#include "veltra/dossier/dossier_view.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/device.h>
#include <gdkmm/display.h>
#include <gdkmm/seat.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/popover.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/frame.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/dossier/artifact_tags_view.h"
#include "veltra/dossier/divider_actions_row.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/core/shared/widgets/value_filters.h"
#include "veltra/dossier/create_folder_sheet.h"
#include "veltra/dossier/dossier_widgets.h"
#include "veltra/dossier/folder_hierarchies_view.h"
#include "veltra/platform/ui/keys.h"
#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::dossier {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

constexpr int kPageMargin = 24;
constexpr int kIndent = 24;
constexpr int kLoadingHeight = 285;
constexpr double kDimmedOpacity = 0.38;
constexpr std::chrono::milliseconds kHoverExpandDelay{500};

Gtk::Label* text(const std::string& value, const char* cssClass = nullptr) { return core::styledText(value, cssClass); }

// One line, cut with an ellipsis, the whole text as a tooltip while it is cut.
Gtk::Label* name(const std::string& value, const char* cssClass) {
  auto* label = text(value, cssClass);
  label->set_line_wrap(false);
  tooltipWhileCut(*label);
  return label;
}

std::optional<std::vector<std::string>> tagNamesOf(const DossierBlocModel& model) {
  if (!model.filters) return std::nullopt;
  return model.filters->tagNames;
}

// A card or folder whose content is built when it opens and dropped when it closes.
struct Expandable {
  Gtk::Box* content = nullptr;
  core::IconLabel* arrow = nullptr;
  std::function<void(Gtk::Box&)> build;
  bool open = false;

  void set(bool value) {
    open = value;
    if (arrow) arrow->setIcon(core::IconData{open ? icons::kExpandMore : icons::kChevronRight, core::kOutlinedSymbolsFont, std::nullopt});
    for (auto* child : content->get_children()) content->remove(*child);
    if (open && build) {
      build(*content);
      // The box itself is outside show_all, so that a page drawn again leaves it as it is.
      for (auto* child : content->get_children()) child->show_all();
    }
    content->set_visible(open);
  }
};

Gdk::RGBA rgba(core::Color c) {
  Gdk::RGBA out;
  out.set_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
  return out;
}

// An artifact's tags on one line: the chips that fit, then one chip counting the others ("+3 tags").
class OverflowTagsList : public Gtk::Box {
 public:
  OverflowTagsList(const std::vector<tags::TagDto>& tags, std::shared_ptr<const DossierLocalizations> texts)
      : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kChipGap), texts_(std::move(texts)) {
    set_name("dossier_tag_chips");
    for (const auto& tag : tags) {
      auto* chip = Gtk::manage(new Gtk::Label(tag.displayName));
      chip->set_name("dossier_tag_chip:" + tag.displayName);
      chip->get_style_context()->add_class("label-large");
      chip->override_background_color(rgba(tag.color));
      chip->set_margin_top(2);
      chip->set_margin_bottom(2);
      chip->set_padding(kChipPadding, 2);
      chip->set_no_show_all(true);
      chip->show();
      chips_.push_back(chip);
      pack_start(*chip, false, false);
    }
    count_ = Gtk::manage(new Gtk::Label());
    count_->set_name("dossier_tag_count");
    count_->get_style_context()->add_class("label-large");
    count_->set_padding(kChipPadding, 2);
    count_->set_no_show_all(true);
    pack_start(*count_, false, false);
  }
  ~OverflowTagsList() override { *alive_ = false; }

 protected:
  // The colours come from the theme the line lies in, known once it is placed.
  void on_realize() override {
    Gtk::Box::on_realize();
    bool alt = false;
    for (Gtk::Widget* w = this; w && !alt; w = w->get_parent()) alt = w->get_style_context()->has_class(core::kAltThemeCssClass);
    const auto& scheme = (alt ? core::altTheme() : core::mainTheme()).colorScheme;
    for (auto* chip : chips_) chip->override_color(rgba(scheme.surface));
    if (!countCss_) {
      countCss_ = Gtk::CssProvider::create();
      count_->get_style_context()->add_provider(countCss_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    countCss_->load_from_data("label { background-color: " + core::cssColor(scheme.surface) +
                              "; color: " + core::cssColor(scheme.onSurface) + "; border: 1px solid " +
                              core::cssColor(scheme.outline) + "; }");
  }
  // The line shrinks to what fits: the chips it hides give way.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    minimum = 0;
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    Gtk::Box::on_size_allocate(allocation);
    // A hidden chip measures nothing: it keeps the width it had when last shown. The last tag's chip has no gap
    // after it, so a line that fits exactly keeps every chip.
    widths_.resize(chips_.size(), 0);
    for (std::size_t i = 0; i < chips_.size(); ++i) {
      if (!chips_[i]->get_visible()) continue;
      int minimum = 0, natural = 0;
      chips_[i]->get_preferred_width(minimum, natural);
      widths_[i] = natural + (i + 1 < chips_.size() ? kChipGap : 0);
    }
    const auto& widths = widths_;
    // Measured in the count chip's own type, the large label style.
    auto countWidth = [this](std::size_t hidden) {
      auto layout = count_->create_pango_layout(hiddenTagsLabel(hidden, *texts_));
      int w = 0, h = 0;
      layout->get_pixel_size(w, h);
      return w + 2 * kChipPadding + kChipGap + 1;
    };
    auto next = overflowTagsLayout(widths, allocation.get_width(), countWidth);
    if (next.shown == layout_.shown && next.hidden == layout_.hidden) return;
    layout_ = next;
    std::weak_ptr<bool> alive = alive_;
    // Not while the line is being allocated.
    onIdleOnce([this, alive] {
      if (!alive.lock()) return;
      for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->set_visible(i < layout_.shown);
      count_->set_text(layout_.hidden ? hiddenTagsLabel(layout_.hidden, *texts_) : "");
      count_->set_visible(layout_.hidden > 0);
    });
  }

 private:
  static constexpr int kChipGap = 4;
  static constexpr int kChipPadding = 8;
  std::shared_ptr<const DossierLocalizations> texts_;
  std::vector<Gtk::Label*> chips_;
  std::vector<int> widths_;
  Gtk::Label* count_ = nullptr;
  Glib::RefPtr<Gtk::CssProvider> countCss_;
  TagChipsLayout layout_{static_cast<std::size_t>(-1), 0};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

DossierSections dossierSections(const DossierBlocModel& model) {
  auto tags = tagNamesOf(model);
  return DossierSections{filterDividers(model.moduleDividers, model.searchText, tags),
                         filterDividers(model.adhocDividers, model.searchText, tags),
                         filterArtifactList(model.notAssociatedArtifacts, model.searchText, tags)};
}

std::vector<tags::TagDto> dossierTagOptions(const DossierBlocModel& model) {
  std::vector<tags::TagDto> options;
  auto add = [&](const DividerArtifactDto& a) {
    for (const auto& tag : a.tags) {
      bool known = std::any_of(options.begin(), options.end(),
                               [&](const tags::TagDto& t) { return t.displayName == tag.displayName; });
      if (!known) options.push_back(tag);
    }
  };
  for (const auto& a : model.notAssociatedArtifacts) add(a);
  for (const auto& d : model.allDividers()) {
    for (const auto& a : d.allArtifacts()) add(a);
  }
  return options;
}

// Every place artifacts can be dropped on, with what it shows while a drag is under way.
struct DropPlace {
  Gtk::Widget* widget;
  Gtk::Widget* inner;
  ArtifactDropTarget target;
};
static std::map<const DossierView*, std::vector<DropPlace>>& dropPlaces() {
  static std::map<const DossierView*, std::vector<DropPlace>> places;
  return places;
}

DossierView::DossierView(std::shared_ptr<DossierBloc> bloc, std::shared_ptr<const core::LoadedLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), bloc_(std::move(bloc)), texts_(std::move(texts)) {
  dossier_ = DossierLocalizations::of(*texts_);
  set_name("dossier");
  set_margin_start(kPageMargin);
  set_margin_end(kPageMargin);
  set_margin_top(kPageMargin);
  set_can_focus(true);
  add_events(Gdk::KEY_PRESS_MASK);
  // Ctrl+N also while the focus is elsewhere in the window (the rail) or nowhere yet.
  platform::ui::receiveWindowKeys(*this);

  state_ = bloc_->state();
  // A search text restored from a snapshot is in the field from the start.
  search_ = std::make_shared<core::TextController>(state_.isLoaded() ? state_.model.searchText : "");
  auto* searchBar = Gtk::manage(new core::SearchBarWidget(search_, *texts_, 500.0));
  searchBar->entry().set_name("dossier_search_field");
  searchBar_ = searchBar;
  std::weak_ptr<bool> alive = alive_;
  searchListener_ = search_->addListener([this, alive] {
    if (alive.lock() && !bloc_->isClosed()) bloc_->add<ChangeSearchText>(search_->text());
  });
  auto* create = Gtk::manage(new core::PrimaryButton(t().createDivider(), [this] { openCreateSheet(); }));
  create->set_name("dossier_create_divider_button");
  create->set_size_request(-1, 40);
  createButton_ = create;
  auto* header = Gtk::manage(new core::SharedTopBar(t().dossier(), searchBar, {create}));
  header->set_size_request(-1, 48);
  pack_start(*header, false, false);

  tagsRow_.set_name("dossier_tags_filter");
  tagsRow_.set_no_show_all(true);
  pack_start(tagsRow_, false, false);

  scroll_ = Gtk::manage(new Gtk::ScrolledWindow());
  scroll_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_->add(content_);
  pack_start(*scroll_, true, true);
  render();
  states_ = bloc_->stream().listen([this, alive](DossierState next) {
    if (alive.lock()) show(next);
  });
}

Gtk::Widget* overflowTagsList(const std::vector<tags::TagDto>& tags, std::shared_ptr<const DossierLocalizations> texts) {
  return Gtk::manage(new OverflowTagsList(tags, std::move(texts)));
}

DossierView::~DossierView() {
  *alive_ = false;
  hoverTimer_.cancel();
  autoScroll_.cancel();
  dropPlaces().erase(this);
  search_->removeListener(searchListener_);
  states_.cancel().ignore();
  bloc_->close().ignore();
  // Open folders are remembered only while the page lives.
  FolderExpandedState::instance().clear();
}

void DossierView::show(const DossierState& next) {
  bool newError = next.errorMessage && (!state_.errorMessage || state_.errorMessage->time != next.errorMessage->time ||
                                        state_.errorMessage->message != next.errorMessage->message);
  state_ = next;
  if (newError) showError(next.errorMessage->message);
  // A drag keeps its rows: the page is drawn again when it ends.
  if (dragged_) {
    renderQueued_ = true;
    return;
  }
  render();
}

void DossierView::reload() {
  if (!bloc_->isClosed()) bloc_->add<RefreshDividers>();
}

void DossierView::showError(const std::string& message) { core::showErrorSnackBar(*this, message); }

void DossierView::toggle(Tsid dividerId) {
  if (!expanded_.erase(dividerId)) expanded_.insert(dividerId);
  render();
}

void DossierView::setExpanded(const std::string& key, bool value) { FolderExpandedState::instance().setExpanded(key, value); }

Gtk::Widget* DossierView::loadingBox() {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  box->set_size_request(-1, kLoadingHeight);
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->set_size_request(32, 32);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->start();
  box->pack_start(*spinner, true, true);
  return box;
}

void DossierView::renderTagOptions() {
  auto options = state_.isLoaded() ? dossierTagOptions(state_.model) : std::vector<tags::TagDto>{};
  std::vector<std::string> names;
  for (const auto& tag : options) names.push_back(tag.displayName);
  std::vector<std::string> chosen;
  if (state_.isLoaded() && state_.model.filters) chosen = state_.model.filters->tagNames;
  bool visible = state_.isLoaded() &&
                 (!state_.model.allDividers().empty() || !state_.model.notAssociatedArtifacts.empty());
  if (!tagFilter_ || names != tagOptions_) {
    tagOptions_ = names;
    if (tagFilter_) tagsRow_.remove(*tagFilter_);
    core::MoreThanOneValueFilterView::Options look;
    look.showSearch = true;
    std::vector<core::Color> colours;
    for (const auto& tag : options) colours.push_back(tag.color);
    look.leadingBuilder = [colours](int position) -> Gtk::Widget* {
      return Gtk::manage(new core::IconLabel(icons::kLabel, 20, colours.at(static_cast<std::size_t>(position))));
    };
    std::weak_ptr<bool> alive = alive_;
    // While the dividers' contents load, the menu says so above its options.
    look.header = [this, alive]() -> Gtk::Widget* {
      if (!alive.lock() || !state_.isLoadingDividerContents) return nullptr;
      auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
      box->set_name("dossier_tags_filter_loading");
      box->set_size_request(-1, 80);
      auto* spinner = Gtk::manage(new Gtk::Spinner());
      spinner->set_size_request(32, 32);
      spinner->start();
      box->pack_start(*spinner, true, false);
      return box;
    };
    tagFilter_ = Gtk::manage(new core::MoreThanOneValueFilter<std::string>(
        t().tags(), names, names, chosen,
        [this, alive](const std::vector<std::string>& selected) {
          if (!alive.lock() || bloc_->isClosed()) return;
          std::optional<std::vector<std::string>> filter;
          // An empty selection is no filter.
          if (!selected.empty()) filter = selected;
          bloc_->add<ChangeFilter>(filter);
        },
        look, texts_));
    tagFilter_->set_name("dossier_tags_filter_chip");
    tagsRow_.pack_start(*tagFilter_, false, false);
  } else {
    tagFilter_->setSelectedValues(chosen);
  }
  if (visible) {
    tagFilter_->show_all();
    tagsRow_.show();
  } else {
    tagsRow_.hide();
  }
}

void DossierView::render() {
  renderQueued_ = false;
  dropPlaces()[this].clear();
  createButton_->set_sensitive(state_.isLoaded());
  // Inert until the dossier is loaded.
  searchBar_->set_sensitive(state_.isLoaded());
  renderTagOptions();
  // Managed children go with their removal.
  for (auto* child : content_.get_children()) content_.remove(*child);
  emptyPanel_ = nullptr;
  Gtk::Widget* shown = nullptr;
  const DossierBlocModel& model = state_.model;
  if (!state_.isLoaded()) {
    auto* spinner = Gtk::manage(new Gtk::Spinner());
    spinner->set_name("dossier_loading");
    spinner->set_size_request(48, 48);
    spinner->start();
    shown = spinner;
  } else if (model.allDividers().empty() && model.notAssociatedArtifacts.empty()) {
    shown = emptyStatePanel({icons::kFolder, 80, t().createDivider(), t().toAddADivider(), 8, 8, "display-small",
                             "title-large", "dossier_empty"});
    emptyPanel_ = shown;
  } else {
    auto sections = dossierSections(model);
    if (sections.moduleDividers.empty() && sections.userDividers.empty() && sections.withoutDivider.empty()) {
      shown = emptyStatePanel({icons::kSearch, 80, t().noResults(), t().noResultsDescription(), 8, 8,
                               "display-small", "title-large", "dossier_no_results"});
      emptyPanel_ = shown;
    } else {
      auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
      list->set_name("dossier_list");
      auto rule = [&](const char* key) {
        auto* line = Gtk::manage(new Gtk::Separator());
        line->set_name(key);
        line->set_margin_top(8);
        line->set_margin_bottom(8);
        list->pack_start(*line, false, false);
      };
      auto dividerSection = [&](const std::string& title, const std::vector<DividerDto>& dividers, const char* key) {
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
        box->set_name(key);
        box->pack_start(*text(title, "title-small"), false, false);
        for (const auto& d : dividers) box->pack_start(*dividerCard(d), false, false);
        list->pack_start(*box, false, false);
      };
      list->pack_start(*section(std::nullopt, false, sections.withoutDivider, true), false, false);
      if (!sections.moduleDividers.empty() || !sections.userDividers.empty()) rule("dossier_unorganized_rule");
      if (!sections.moduleDividers.empty()) {
        dividerSection(t().defaultDividers(), sections.moduleDividers, "dossier_default_dividers");
      }
      if (!sections.moduleDividers.empty() && !sections.userDividers.empty()) rule("dossier_section_rule");
      if (!sections.userDividers.empty()) {
        dividerSection(t().userDividers(), sections.userDividers, "dossier_user_dividers");
      }
      shown = list;
    }
  }
  content_.pack_start(*shown, false, false);
  content_.show_all();
  keepEmptyStateClear();
}

void DossierView::keepEmptyStateClear() {
  if (!emptyPanel_) return;
  int covered = 0;
  auto* host = platform::ui::OverlayHost::of(*this);
  if (sheetOpen_ && host && get_realized()) {
    // The sheet lies along the host's right edge; the page may end short of it.
    int right = 0, y = 0;
    translate_coordinates(*host, get_allocated_width(), 0, right, y);
    covered = std::max(0, sheetWidth_ - (host->get_allocated_width() - right));
    // A gap, so that the wrapped lines do not run up to the sheet's edge.
    if (covered > 0) covered += 24;
    // The rest of the page keeps room for the icon and a wrapped title.
    covered = std::min(covered, std::max(0, get_allocated_width() - 240));
  }
  emptyPanel_->set_margin_end(covered);
}

Gtk::Widget* DossierView::dropTarget(Gtk::Widget* content, Gtk::Widget* inner, ArtifactDropTarget target,
                                     bool expanded, std::function<void()> expand) {
  std::weak_ptr<bool> alive = alive_;
  core::acceptDragged<DraggableArtifactModel>(*content, [this, alive, target](const DraggableArtifactModel& dragged) {
    if (alive.lock()) dropArtifact(target, dragged);
  });
  auto open = std::make_shared<bool>(expanded);
  content->signal_drag_motion().connect(
      [this, alive, target, open, expand](const Glib::RefPtr<Gdk::DragContext>&, int, int, guint) {
        if (!alive.lock() || *open || !dragged_ || !expand || hoverTimer_.isActive()) return false;
        if (!canAcceptArtifact(state_, target, *dragged_)) return false;
        hoverTimer_ = platform::async::Timer::run(kHoverExpandDelay, [alive, open, expand] {
          if (!alive.lock() || *open) return;
          *open = true;
          expand();
        });
        return false;
      },
      false);
  content->signal_drag_leave().connect([this, alive](const Glib::RefPtr<Gdk::DragContext>&, guint) {
    if (alive.lock()) hoverTimer_.cancel();
  });
  dropPlaces()[this].push_back(DropPlace{content, inner, target});
  return content;
}

void DossierView::startDrag(const DraggableArtifactModel& dragged) {
  dragged_ = dragged;
  std::weak_ptr<bool> alive = alive_;
  autoScroll_.cancel();
  autoScroll_ = platform::async::Timer::periodic(std::chrono::milliseconds(5), [this, alive](platform::async::Timer&) {
    if (alive.lock()) autoScrollTick();
  });
  // Places that cannot take the artifact are dimmed, and what is inside them cannot be reached.
  for (auto& place : dropPlaces()[this]) {
    if (canAcceptArtifact(state_, place.target, dragged)) continue;
    place.widget->set_opacity(kDimmedOpacity);
    if (place.inner) place.inner->set_sensitive(false);
  }
}

void DossierView::autoScrollTick() {
  auto* toplevel = get_toplevel();
  auto window = toplevel ? toplevel->get_window() : Glib::RefPtr<Gdk::Window>();
  if (!dragged_ || !window || !scroll_) return;
  auto pointer = window->get_display()->get_default_seat()->get_pointer();
  int x = 0, y = 0;
  Gdk::ModifierType mask;
  window->get_device_position(pointer, x, y, mask);
  auto adjustment = scroll_->get_vadjustment();
  const double maximum = std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size());
  const double next = autoScrollOffset(adjustment->get_value(), adjustment->get_lower(), maximum, y,
                                       toplevel->get_allocated_height());
  if (next != adjustment->get_value()) adjustment->set_value(next);
}

void DossierView::endDrag() {
  dragged_.reset();
  hoverTimer_.cancel();
  autoScroll_.cancel();
  for (auto& place : dropPlaces()[this]) {
    place.widget->set_opacity(1.0);
    if (place.inner) place.inner->set_sensitive(true);
  }
  if (renderQueued_) {
    std::weak_ptr<bool> alive = alive_;
    // Not inside the drag's own signal: the row that ends it is still being used.
    onIdleOnce([this, alive] {
      if (alive.lock() && renderQueued_) render();
    });
  }
}

void DossierView::dropArtifact(const ArtifactDropTarget& target, const DraggableArtifactModel& dragged) {
  hoverTimer_.cancel();
  auto decision = decideArtifactDrop(state_, target, dragged, t());
  using Kind = DropDecision::Kind;
  if (decision.kind == Kind::refuse) {
    showError(decision.message);
    return;
  }
  if (decision.expand && target.folderId) setExpanded(FolderExpandedState::getFolderKey(target.dividerId, target.folderId), true);
  if (decision.kind == Kind::ignore || !target.dividerId) return;
  Tsid dividerId = *target.dividerId;
  auto send = [this, dividerId, target, dragged](ReorderItemsInHierarchyActions action) {
    if (!bloc_->isClosed()) bloc_->add<ReorderArtifact>(dividerId, target.folderId, dragged, action);
  };
  if (decision.kind == Kind::send) {
    send(decision.action);
  } else {
    askMoveOrCopy(send);
  }
}

void DossierView::askMoveOrCopy(std::function<void(ReorderItemsInHierarchyActions)> chosen) {
  auto* dialog = new Gtk::Dialog(t().folderHierarchy(), true);
  dialog->set_name("dossier_reorder_dialog");
  platform::ui::presentModalDialog(*dialog, this);
  auto* box = dialog->get_content_area();
  box->set_spacing(8);
  box->set_margin_start(24);
  box->set_margin_end(24);
  box->set_margin_top(24);
  box->set_margin_bottom(24);
  box->pack_start(*Gtk::manage(new core::IconLabel(icons::kFolder, 32)), false, false);
  box->pack_start(*text(t().folderHierarchy(), "headline-small"), false, false);
  auto* question = text(t().chooseBehavior(), "body-medium");
  question->set_size_request(422, -1);
  box->pack_start(*question, false, false);
  auto* copy = Gtk::manage(new core::SecondaryButton(t().copy(), [dialog] { dialog->response(1); }));
  copy->set_name("dossier_reorder_copy");
  auto* move = Gtk::manage(new core::PrimaryButton(t().move(), [dialog] { dialog->response(2); }));
  move->set_name("dossier_reorder_move");
  box->pack_start(*copy, false, false);
  box->pack_start(*move, false, false);
  platform::ui::setDialogDefault(*dialog, *move);
  std::weak_ptr<bool> alive = alive_;
  connectHandler(dialog->signal_response(), [dialog, chosen, alive](int response) {
    dialog->hide();
    if (alive.lock() && (response == 1 || response == 2)) {
      chosen(response == 1 ? ReorderItemsInHierarchyActions::copy : ReorderItemsInHierarchyActions::move);
    }
    onIdleOnce([dialog] { delete dialog; });
  });
  dialog->show_all();
}

Gtk::Widget* DossierView::dividerCard(const DividerDto& divider) {
  std::string id = divider.id.toDecimal();
  bool open = expanded_.count(divider.id) > 0;
  auto* frame = Gtk::manage(new Gtk::Frame());
  frame->set_name("dossier_divider:" + id);
  frame->set_shadow_type(open ? Gtk::SHADOW_IN : Gtk::SHADOW_NONE);
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  frame->add(*column);

  auto* row = Gtk::manage(new Gtk::Button());
  row->set_name("dossier_divider_row:" + id);
  row->set_relief(Gtk::RELIEF_NONE);
  auto* title = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  auto* arrow = Gtk::manage(new core::IconLabel(open ? icons::kExpandMore : icons::kChevronRight, 24));
  arrow->set_name("dossier_divider_expand:" + id);
  title->pack_start(*arrow, false, false);
  title->pack_start(*name(divider.displayName(), "body-large"), true, true);
  row->add(*title);
  Tsid dividerId = divider.id;
  connectHandler(row->signal_clicked(), [this, dividerId] { toggle(dividerId); });
  auto* titleRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  titleRow->pack_start(*row, true, true);
  DividerDto menuDivider = divider;
  titleRow->pack_end(*Gtk::manage(new DossierMenuButton("dossier_divider_menu:" + id, [this, menuDivider] {
    DividerMenuActions actions;
    actions.edit = [this](const DividerDto& d) { openEditSheet(d); };
    actions.manageFolders = [this](const DividerDto& d) { openManageFolders(d.id); };
    actions.remove = [this](const DividerDto& d) { confirmDelete(d.id); };
    if (onShare) actions.share = onShare;
    return dividerMenuEntries(menuDivider, bloc_->currentUserIsAdmin(), t(), actions,
                              bloc_->service()->maySharedDivider(menuDivider));
  })), false, false);
  column->pack_start(*titleRow, false, false);
  auto* bodyBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  bodyBox->set_margin_start(16);
  bodyBox->set_margin_end(16);
  bodyBox->set_margin_bottom(12);
  bodyBox->set_no_show_all(!open);
  column->pack_start(*bodyBox, false, false);
  DividerDto shown = divider;
  auto fill = [this, shown, bodyBox] {
    for (auto* child : bodyBox->get_children()) bodyBox->remove(*child);
    bodyBox->pack_start(*(state_.isLoadingDividerContents ? loadingBox() : dividerBody(shown)), false, false);
    bodyBox->set_no_show_all(false);
    bodyBox->show_all();
  };
  if (open) fill();
  std::weak_ptr<bool> alive = alive_;
  // Held over a closed card, the card opens without drawing the page again (the drag goes on).
  auto expand = [this, alive, dividerId, fill, frame, arrow] {
    if (!alive.lock()) return;
    expanded_.insert(dividerId);
    frame->set_shadow_type(Gtk::SHADOW_IN);
    arrow->setIcon(core::IconData{icons::kExpandMore, core::kOutlinedSymbolsFont, std::nullopt});
    fill();
  };
  return dropTarget(frame, bodyBox, ArtifactDropTarget{divider.id, std::nullopt, false}, open, expand);
}

Gtk::Widget* DossierView::dividerBody(const DividerDto& divider) {
  auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  body->set_name("dossier_divider_body:" + divider.id.toDecimal());
  // The actions of the divider as the container holds it, not as the search pruned it.
  if (const DividerDto* whole = state_.isLoaded() ? state_.model.find(divider.id) : nullptr) {
    std::weak_ptr<bool> alive = alive_;
    auto onFailed = [this, alive](const std::string& message) {
      if (alive.lock()) showError(message);
    };
    auto onDone = [this, alive] {
      if (alive.lock()) reload();
    };
    if (auto* actions = dividerActionsRow(*whole, core::Locale(t().localeName()), onFailed, onDone)) {
      body->pack_start(*actions, false, false);
    }
  }
  bool hasFolders = !divider.folders.empty();
  bool hasArtifacts = !divider.notAssociatedArtifacts.empty();
  for (const auto& [rootId, tree] : divider.folders) {
    if (!allArtifactsInFolders(tree).empty()) hasArtifacts = true;
  }
  if (!hasFolders && !hasArtifacts) {
    body->pack_start(*emptyStatePanel({icons::kNoArtifacts, 32, t().noArtifacts(), t().dividerHasNoArtifacts(), 8, 8,
                                       "headline-small", "body-large",
                                       "dossier_divider_empty:" + divider.id.toDecimal()}),
                     false, false);
    return body;
  }
  for (const auto& tree : sortedRoots(divider.folders)) body->pack_start(*folderRows(divider, tree.root(), 0), false, false);
  if (hasFolders) body->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  body->pack_start(*section(divider.id, divider.isModuleDivider(), divider.notAssociatedArtifacts, false), false, false);
  return body;
}

Gtk::Widget* DossierView::section(const std::optional<Tsid>& dividerId, bool inModuleDivider,
                                  const std::vector<DividerArtifactDto>& artifacts, bool outlined) {
  std::string key = FolderExpandedState::getFolderKey(dividerId, std::nullopt);
  auto* frame = Gtk::manage(new Gtk::Frame());
  frame->set_shadow_type(outlined ? Gtk::SHADOW_IN : Gtk::SHADOW_NONE);
  frame->set_name(dividerId ? "dossier_unorganized:" + dividerId->toDecimal() : std::string("dossier_unorganized"));
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  frame->add(*column);
  auto* row = Gtk::manage(new Gtk::Button());
  row->set_name(dividerId ? "dossier_unorganized_row:" + dividerId->toDecimal() : std::string("dossier_unorganized_row"));
  row->set_relief(Gtk::RELIEF_NONE);
  auto* heading = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto expandable = std::make_shared<Expandable>();
  bool loading = !dividerId && state_.isLoadingDividerContents;
  bool canExpand = loading || !artifacts.empty();
  if (canExpand) {
    expandable->arrow = Gtk::manage(new core::IconLabel(icons::kChevronRight, 24));
    heading->pack_start(*expandable->arrow, false, false);
  }
  if (dividerId) heading->pack_start(*Gtk::manage(new core::IconLabel(icons::kFolder, 20)), false, false);
  heading->pack_start(*name(t().unorganized(), "title-medium"), true, true);
  row->add(*heading);
  column->pack_start(*row, false, false);
  expandable->content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  expandable->content->set_no_show_all(true);
  column->pack_start(*expandable->content, false, false);
  expandable->build = [this, loading, artifacts, dividerId, inModuleDivider](Gtk::Box& box) {
    if (loading) {
      box.pack_start(*loadingBox(), false, false);
      return;
    }
    for (const auto& a : artifacts) box.pack_start(*artifactRow(a, dividerId, std::nullopt, inModuleDivider, 1), false, false);
  };
  std::weak_ptr<bool> alive = alive_;
  connectHandler(row->signal_clicked(), [this, alive, expandable, key] {
    if (!alive.lock()) return;
    setExpanded(key, !expandable->open);
    expandable->set(!expandable->open);
  });
  expandable->set(FolderExpandedState::instance().isExpanded(key));
  return dropTarget(frame, expandable->content, ArtifactDropTarget{dividerId, std::nullopt, true}, expandable->open, {});
}

Gtk::Widget* DossierView::folderRows(const DividerDto& divider, const persistence::TreeNodePtr<DividerFolderDto>& node,
                                     int depth) {
  const DividerFolderDto& folder = node->data;
  std::string id = folder.id.toDecimal();
  std::string key = FolderExpandedState::getFolderKey(divider.id, folder.id);
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  box->set_name("dossier_folder:" + id);
  auto* row = Gtk::manage(new Gtk::Button());
  row->set_name("dossier_folder_row:" + id);
  row->set_relief(Gtk::RELIEF_NONE);
  auto* heading = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  heading->set_margin_start(depth * kIndent);
  auto expandable = std::make_shared<Expandable>();
  bool canExpand = !node->children.empty() || !folder.artifacts.empty();
  if (canExpand) {
    expandable->arrow = Gtk::manage(new core::IconLabel(icons::kChevronRight, 24));
    expandable->arrow->set_name("dossier_folder_expand:" + id);
    heading->pack_start(*expandable->arrow, false, false);
  }
  heading->pack_start(*Gtk::manage(new core::IconLabel(icons::kFolder, 24)), false, false);
  heading->pack_start(*name(folder.name, "body-large"), true, true);
  row->add(*heading);
  auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  line->pack_start(*row, true, true);
  // Only while the folder's divider is in the loaded dossier.
  if (state_.isLoaded() && state_.model.find(divider.id)) {
    Tsid dividerId = divider.id;
    Tsid folderId = folder.id;
    line->pack_end(*Gtk::manage(new DossierMenuButton("dossier_folder_menu:" + id, [this, dividerId, folderId] {
      return folderMenuEntries(DossierEditorTexts::forLocale(core::Locale(t().localeName())), [this, dividerId, folderId] {
        if (!state_.isLoaded()) return;
        if (const auto* current = state_.model.find(dividerId)) openSubFolderSheet(*current, folderId);
      });
    })), false, false);
  }
  box->pack_start(*line, false, false);
  expandable->content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  expandable->content->set_no_show_all(true);
  box->pack_start(*expandable->content, false, false);
  std::vector<persistence::TreeNodePtr<DividerFolderDto>> children = node->children;
  std::stable_sort(children.begin(), children.end(),
                   [](const auto& a, const auto& b) { return a->data.positionInLevel < b->data.positionInLevel; });
  DividerDto owner = divider;
  expandable->build = [this, owner, folder, children, depth](Gtk::Box& content) {
    for (const auto& a : folder.artifacts) {
      content.pack_start(*artifactRow(a, owner.id, folder.id, owner.isModuleDivider(), depth + 1), false, false);
    }
    for (const auto& child : children) content.pack_start(*folderRows(owner, child, depth + 1), false, false);
  };
  std::weak_ptr<bool> alive = alive_;
  connectHandler(row->signal_clicked(), [this, alive, expandable, key] {
    if (!alive.lock()) return;
    setExpanded(key, !expandable->open);
    expandable->set(!expandable->open);
  });
  expandable->set(FolderExpandedState::instance().isExpanded(key));
  std::function<void()> expand;
  if (canExpand) {
    expand = [this, expandable, key] {
      setExpanded(key, true);
      expandable->set(true);
    };
  }
  return dropTarget(box, expandable->content, ArtifactDropTarget{divider.id, folder.id, false}, expandable->open, expand);
}

Gtk::Widget* DossierView::artifactRow(const DividerArtifactDto& artifact, std::optional<Tsid> dividerId,
                                      std::optional<Tsid> folderId, bool inModuleDivider, int depth) {
  std::string id = artifact.artifactCoordinateId.toDecimal();
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  row->set_name("dossier_artifact_row:" + id);
  row->set_margin_start(depth * kIndent);
  row->pack_start(*Gtk::manage(new core::IconLabel(icons::kDragIndicator, 24)), false, false);
  row->pack_start(*Gtk::manage(new core::IconLabel(icons::kArtifact, 24)), false, false);
  if (artifact.tags.empty()) {
    row->pack_start(*name(artifact.name, "body-medium"), true, true);
  } else {
    // The name takes two thirds of the width, the tags the last third.
    auto* split = Gtk::manage(new Gtk::Grid());
    split->set_column_homogeneous(true);
    split->set_column_spacing(8);
    split->set_hexpand(true);
    // In line with the row's icons, which are taller than the name.
    split->set_valign(Gtk::ALIGN_CENTER);
    auto* label = name(artifact.name, "body-medium");
    label->set_hexpand(true);
    label->set_valign(Gtk::ALIGN_CENTER);
    split->attach(*label, 0, 0, 2, 1);
    split->attach(*Gtk::manage(new OverflowTagsList(artifact.tags, dossier_)), 2, 0, 1, 1);
    row->pack_start(*split, true, true);
  }
  DividerArtifactDto menuArtifact = artifact;
  ArtifactRowPlace place{dividerId, folderId, inModuleDivider};
  std::weak_ptr<bool> menuAlive = alive_;
  auto* menuButton = Gtk::manage(new DossierMenuButton("dossier_artifact_menu:" + id, [this, menuAlive, menuArtifact, place] {
    return artifactMenuEntries(
        menuArtifact, place, t(), artifactExtraEntries(menuArtifact, place),
        [this, menuArtifact, place] { confirmRemove(menuArtifact, place.dividerId, place.folderId); },
        [this, menuAlive] {
          if (menuAlive.lock()) reload();
        });
  }));
  row->pack_end(*menuButton, false, false);
  // The image under the pointer: the handle and the name.
  auto* image = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8);
  image->pack_start(*Gtk::manage(new core::IconLabel(icons::kDragIndicator, 24)), false, false);
  image->pack_start(*text(artifact.name, "body-large"), false, false);
  DraggableArtifactModel model{dividerId, folderId, artifact, inModuleDivider};
  std::weak_ptr<bool> alive = alive_;
  auto* tapArea = tappableArtifactRow(*row, *menuButton, artifact);
  core::DraggableView::Callbacks callbacks;
  callbacks.onDragStarted = [this, alive, model] {
    if (alive.lock()) startDrag(model);
  };
  callbacks.onDragEnd = [this, alive] {
    if (alive.lock()) endDrag();
  };
  auto* draggable = Gtk::manage(new core::PlatformAwareDraggable<DraggableArtifactModel>(
      model, image, tapArea, Gtk::manage(new Gtk::Box()), std::move(callbacks)));
  draggable->set_name("dossier_artifact:" + id);
  return draggable;
}

Gtk::Widget* DossierView::tappableArtifactRow(Gtk::Box& row, Gtk::Widget& menuButton, const DividerArtifactDto& artifact) {
  auto* area = Gtk::manage(new Gtk::EventBox());
  area->set_visible_window(false);
  area->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  area->add(row);
  std::weak_ptr<bool> alive = alive_;
  auto tapped = artifactTapAction(artifact, [this, alive] {
    if (alive.lock()) reload();
  });
  if (!tapped) return area;
  struct Tap {
    bool pressed = false;
    double x = 0, y = 0;
    guint32 lastRun = 0;
    bool running = false;
  };
  auto tap = std::make_shared<Tap>();
  connectHandler(area->signal_button_press_event(), [tap](GdkEventButton* event) {
    if (event->button == 1 && event->type == GDK_BUTTON_PRESS) *tap = Tap{true, event->x_root, event->y_root, tap->lastRun, tap->running};
    return false;
  });
  connectHandler(area->signal_button_release_event(), [this, alive, area, &menuButton, tapped, tap](GdkEventButton* event) {
    constexpr guint32 kDoubleTap = 400;
    constexpr double kSlop = 8;
    const bool pressed = std::exchange(tap->pressed, false);
    // One open per tap: a press that moved (a drag), the second tap of a double click, or a tap while the last
    // one's action still runs opens nothing more.
    if (event->button != 1 || !pressed || tap->running) return false;
    const double dx = event->x_root - tap->x, dy = event->y_root - tap->y;
    if (dx * dx + dy * dy > kSlop * kSlop) return false;
    if (tap->lastRun && event->time - tap->lastRun < kDoubleTap) return false;
    // The menu button has its own click.
    int mx = 0, my = 0;
    if (area->translate_coordinates(menuButton, static_cast<int>(event->x), static_cast<int>(event->y), mx, my) &&
        mx >= 0 && my >= 0 && mx < menuButton.get_allocated_width() && my < menuButton.get_allocated_height())
      return false;
    tap->lastRun = event->time;
    tap->running = true;
    platform::async::Future<void> running;
    try {
      running = tapped(area);
    } catch (...) {
      running = platform::async::Future<void>::error(std::current_exception());
    }
    running.onComplete([this, alive, tap](const platform::async::Future<void>& done) {
      tap->running = false;
      tellActionFailure(*this, alive, done);
    });
    return false;
  });
  return area;
}

std::vector<DossierMenuOption> DossierView::artifactExtraEntries(const DividerArtifactDto& artifact,
                                                                const ArtifactRowPlace& /*place*/) {
  // The tag editor is held by the page rather than by the menu, so it stays open over the redraws its changes bring.
  DossierMenuOption tags;
  tags.key = "dossier_artifact_menu_tags";
  tags.label = t().tags();
  tags.icon = icons::kNewFolder;
  std::weak_ptr<bool> alive = alive_;
  tags.action = [this, alive, artifact](Gtk::Widget* context) {
    if (alive.lock() && context) openTagsEditor(*context, artifact);
    return platform::async::Future<void>::value();
  };
  return {tags};
}

void DossierView::openTagsEditor(Gtk::Widget& anchor, const DividerArtifactDto& artifact) {
  std::set<Tsid> tagIds;
  for (const auto& tag : artifact.tags) tagIds.insert(tag.artifactCoordinateId);
  std::weak_ptr<DossierBloc> weak = bloc_;
  // Stored tags show on every divider that holds the artifact: the page reads them all again.
  // Held by the page, which outlives the redraws that replace the menu button.
  int x = 0, y = 0;
  anchor.translate_coordinates(*this, 0, 0, x, y);
  Gdk::Rectangle pointingTo(x, y, anchor.get_allocated_width(), anchor.get_allocated_height());
  tagsPopover_ = manage_artifacts::openArtifactTagsPopover(
      *this, pointingTo, bloc_->service(), artifact.artifactCoordinateId, tagIds, texts_, [weak] {
        if (auto bloc = weak.lock(); bloc && !bloc->isClosed()) bloc->add<RefreshDividers>();
      });
  Gtk::Popover* shown = tagsPopover_.get();
  std::weak_ptr<bool> alive = alive_;
  connectHandler(shown->signal_closed(), [this, alive, shown] {
    onIdleOnce([this, alive, shown] {
      if (alive.lock() && tagsPopover_.get() == shown) tagsPopover_.reset();
    });
  });
}

manage_artifacts::ArtifactTagsMenuOption* DossierView::tagsEditor() const {
  if (!tagsPopover_ || !tagsPopover_->get_visible()) return nullptr;
  return dynamic_cast<manage_artifacts::ArtifactTagsMenuOption*>(tagsPopover_->get_child());
}

void DossierView::openEditSheet(const DividerDto& divider) {
  if (sheetOpen_ || !state_.isLoaded() || editingIsBlocked(divider, bloc_->currentUserIsAdmin())) return;
  auto force = std::make_shared<std::optional<bool>>();
  if (divider.settings) *force = divider.settings->forceName;
  // Only an administrator decides whether a module's divider keeps the module's name.
  bool offerForce = bloc_->currentUserIsAdmin() && divider.isModuleDivider();
  Tsid dividerId = divider.id;
  openDividerSheet(
      t().editDivider(), "dossier_edit_divider", divider.displayName(), t().save(),
      [this, force, offerForce](Gtk::Box& extra) {
        if (!offerForce) return;
        auto* check = Gtk::manage(new Gtk::CheckButton(t().forceName()));
        check->set_name("dossier_edit_divider_force_name");
        check->set_active(force->value_or(false));
        connectHandler(check->signal_toggled(), [check, force] { *force = check->get_active(); });
        extra.pack_start(*check, false, false);
      },
      [this, dividerId, force](const std::string& name) {
        if (!bloc_->isClosed()) bloc_->add<EditDivider>(dividerId, name, *force);
      });
}

void DossierView::openDividerSheet(const std::string& title, const std::string& keyPrefix, const std::string& name,
                                   const std::string& confirmLabel, std::function<void(Gtk::Box&)> extra,
                                   std::function<void(const std::string&)> submit) {
  sheetOpen_ = true;
  auto handle = std::make_shared<core::SideSheetHandle>();
  std::weak_ptr<bool> alive = alive_;
  auto submitted = std::make_shared<bool>(false);
  auto send = [alive, handle, submitted, submit](const std::string& trimmed) {
    if (!alive.lock() || *submitted) return;
    *submitted = true;
    handle->close();
    submit(trimmed);
  };
  auto form = dividerNameForm(t(), keyPrefix, name, confirmLabel, send);
  if (extra) extra(*form.extra);
  auto* cancel = Gtk::manage(new core::SecondaryButton(t().cancel(), [handle] { handle->close(); }));
  cancel->set_name(keyPrefix + "_cancel");
  auto* entry = form.entry;
  core::FormSideSheet sheet{title, form.body, cancel, form.confirm, keyPrefix + "_close",
                            [entry, send] {
                              std::string trimmed = core::trimmedName(entry->get_text());
                              if (!trimmed.empty()) send(trimmed);
                            },
                            [this, alive] {
                              if (!alive.lock()) return;
                              sheetOpen_ = false;
                              sheetWidth_ = 0;
                              keepEmptyStateClear();
                            }};
  sheetWidth_ = sheet.width;
  keepEmptyStateClear();
  *handle = core::showFormSideSheet(*this, std::move(sheet));
  entry->grab_focus();
}

void DossierView::openManageFolders(Tsid dividerId) {
  auto bloc = bloc_;
  hierarchies::openFolderHierarchiesSideSheet(*this, bloc_->service(), dividerId, [bloc, dividerId] {
    if (!bloc->isClosed()) bloc->add<RefreshDividers>(dividerId);
  });
}

void DossierView::openSubFolderSheet(const DividerDto& divider, Tsid folderId) {
  create_folder::CreateFolderSheetOptions options;
  options.dividerId = divider.id;
  options.parentFolderId = folderId;
  for (const auto& f : divider.allFolders) {
    if (f.parentId == folderId) options.foldersNamesInSameLevel.push_back(f.name);
  }
  auto bloc = bloc_;
  Tsid dividerId = divider.id;
  options.onSuccess = [bloc, dividerId] {
    if (!bloc->isClosed()) bloc->add<RefreshDividers>(dividerId);
  };
  create_folder::openCreateFolderModalSideSheet(*this, bloc_->service(), options).ignore();
}

void DossierView::confirmDelete(Tsid dividerId) {
  core::ConfirmDialogOptions options;
  options.title = t().deleteDivider();
  options.message = t().deleteDividerMessage();
  options.confirmLabel = t().deleteLabel();
  options.cancelLabel = t().cancel();
  options.isDanger = true;
  options.confirmButtonKey = "dossier_delete_divider_confirm";
  options.cancelButtonKey = "dossier_delete_divider_cancel";
  std::weak_ptr<bool> alive = alive_;
  core::showConfirmDialog(*this, options).onComplete([this, alive, dividerId](const Future<std::optional<bool>>& done) {
    if (!alive.lock() || done.hasError()) return;
    if (done.result() == std::optional<bool>(true) && !bloc_->isClosed()) bloc_->add<DeleteDivider>(dividerId);
  });
}

void DossierView::confirmRemove(const DividerArtifactDto& artifact, std::optional<Tsid> dividerId,
                                std::optional<Tsid> folderId) {
  core::ConfirmDialogOptions options;
  options.title = t().removeArtifact();
  options.message = folderId ? t().removeArtifactFromFolderMessage() : t().removeArtifactFromDividerMessage();
  options.confirmLabel = t().confirm();
  options.cancelLabel = t().cancel();
  options.confirmButtonKey = "dossier_remove_artifact_confirm";
  options.cancelButtonKey = "dossier_remove_artifact_cancel";
  std::weak_ptr<bool> alive = alive_;
  Tsid coordinateId = artifact.artifactCoordinateId;
  core::showConfirmDialog(*this, options)
      .onComplete([this, alive, coordinateId, dividerId, folderId](const Future<std::optional<bool>>& done) {
        if (!alive.lock() || done.hasError()) return;
        if (done.result() == std::optional<bool>(true) && !bloc_->isClosed()) {
          bloc_->add<RemoveArtifact>(coordinateId, dividerId, folderId);
        }
      });
}

bool DossierView::on_key_press_event(GdkEventKey* event) {
  if (!sheetOpen_ && platform::ui::ctrlShortcutOutsideEntry(*this, *event, GDK_KEY_n)) {
    openCreateSheet();
    return true;
  }
  return Gtk::Box::on_key_press_event(event);
}

void DossierView::openCreateSheet() {
  if (sheetOpen_ || !state_.isLoaded()) return;
  openDividerSheet(t().createDivider(), "dossier_create_divider", "", t().add(), {}, [this](const std::string& name) {
    if (!bloc_->isClosed()) bloc_->add<CreateDivider>(name);
  });
}

Gtk::Widget* buildDossierView(std::shared_ptr<DossierServicePrivate> service, const core::Locale& locale,
                              std::shared_ptr<platform::bloc::HydratedStorage> storage) {
  auto texts = std::make_shared<core::LoadedLocalizations>();
  texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale));
  texts->add<DossierLocalizations>(lookupDossierLocalizations(locale));
  auto bloc = DossierBloc::provide(std::move(service), std::move(storage), false);
  return Gtk::manage(new DossierView(std::move(bloc), texts));
}

}  // namespace veltra::dossier
