#include "entry_dashboard.h"

#include <gtkmm.h>

#include "navigation_entry_form.h"
#include "veltra/apps_builder/navigation_bar/entry_tree.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/connectivity.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/router/router.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::apps_builder {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

using Alive = std::weak_ptr<bool>;

Gtk::Label* dashLabel(const std::string& text, const char* style = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_line_wrap(true);
  l->set_halign(Gtk::ALIGN_START);
  l->set_xalign(0);
  if (style) l->get_style_context()->add_class(style);
  return l;
}

Gtk::Button* symbolButton(std::uint32_t symbol, const std::string& key, const std::string& tooltip) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(key);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_tooltip_text(tooltip);
  b->add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(symbol), 20));
  return b;
}

Gtk::Button* menuItem(std::uint32_t symbol, const std::string& text, const std::string& key) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(key);
  b->set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->pack_start(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(symbol), 20), Gtk::PACK_SHRINK);
  row->pack_start(*dashLabel(text), Gtk::PACK_SHRINK);
  b->add(*row);
  return b;
}

platform::ui::Argb argbOf(core::Color c) { return c.value; }

Future<void> afterConfirm(Future<std::optional<bool>> answer, Alive alive, std::function<void()> then) {
  std::optional<bool> confirmed;
  try {
    confirmed = co_await answer;
  } catch (...) {
  }
  if (confirmed.value_or(false) && alive.lock()) then();
}

// The indentation of a tile: a base and one step per level below the root.
constexpr int kIndentBase = 12;
constexpr int kIndentStep = 24;

// Shows a widget kept out of its parents' "show all" with everything inside it.
void revealAll(Gtk::Widget& widget) {
  widget.set_no_show_all(false);
  widget.show_all();
  widget.set_no_show_all(true);
}

}  // namespace

// ---- preview -------------------------------------------------------------------------------------------------

DashboardPreviewSection::DashboardPreviewSection(std::shared_ptr<NavigationBarBloc> bloc,
                                                 const AppsBuilderLocalizations& t, platform::locator::Locator* locator)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), bloc_(std::move(bloc)), localeName_(t.localeName) {
  if (locator && locator->isRegistered<core::ApplicationModes>() && locator->isRegistered<core::EventBroker>()) {
    modes_ = locator->get<core::ApplicationModes>();
    broker_ = locator->get<core::EventBroker>();
    brokerName_ = "navigation-bar-preview-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    modeChanges_ = broker_->subscribe(kNavigationBarModule, brokerName_, core::eventTypes<core::ApplicationModeEvent>())
                       .listen([this, weak = Alive(alive_)](core::EventPtr) {
                         if (weak.lock()) preview_->queue_draw();
                       });
  }
  if (locator && locator->isRegistered<core::EventBroker>()) {
    // Other modules hide and show the bar; the name keeps several bars' subscriptions apart.
    if (!broker_) broker_ = locator->get<core::EventBroker>();
    barEventsName_ = "nav-bar-event-root-widget-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    barEvents_ = broker_->subscribe(kNavigationBarModule, barEventsName_, core::eventTypes<core::NavBarEvent>())
                     .listen([this, weak = Alive(alive_)](core::EventPtr e) {
                       if (!weak.lock()) return;
                       const auto* nav = dynamic_cast<const core::NavBarEvent*>(e.get());
                       if (!nav || !nav->payload) return;
                       barState_.hidden = *nav->payload == core::NavBarEventType::hide;
                       preview_->queue_draw();
                     });
  }
  // The window's router: what it shows makes an entry active, and a tapped entry goes to its route.
  if (locator && locator->isRegistered<platform::router::Router>()) router_ = locator->get<platform::router::Router>();
  set_name("dashboard_preview_section");
  set_border_width(16);
  labels_.goBackTo = t.goBackTo;
  labels_.navigationBar = t.navigationBar;
  labels_.connected = t.connectedAccess;
  labels_.disconnected = t.disconnectedAccess;
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = Gtk::make_managed<Gtk::Label>();
  char colour[8];
  auto outline = core::mainTheme().colorScheme.outline;
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", outline.red(), outline.green(), outline.blue());
  title->set_markup(std::string("<span foreground='") + colour + "'>" + Glib::Markup::escape_text(t.preview) +
                    "</span>");
  title->get_style_context()->add_class("body-large");
  title->set_halign(Gtk::ALIGN_START);
  header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  auto* segments = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  segments->get_style_context()->add_class("linked");
  upright_ = Gtk::make_managed<Gtk::ToggleButton>();
  upright_->set_name("preview_upright");
  upright_->add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(0xE3C5), 18));
  lying_ = Gtk::make_managed<Gtk::ToggleButton>();
  lying_->set_name("preview_lying");
  lying_->add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(0xE3C3), 18));
  segments->pack_start(*upright_, Gtk::PACK_SHRINK);
  segments->pack_start(*lying_, Gtk::PACK_SHRINK);
  header->pack_end(*segments, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);
  auto choose = [this](bool vertical) {
    if (updating_) return;
    // A segment stays chosen until the other one is.
    updating_ = true;
    upright_->set_active(vertical);
    lying_->set_active(!vertical);
    updating_ = false;
    if (!bloc_->isClosed()) bloc_->add<RotatePreview>(vertical);
  };
  connectHandler(upright_->signal_toggled(), [choose] { choose(true); });
  connectHandler(lying_->signal_toggled(), [choose] { choose(false); });
  updating_ = true;
  upright_->set_active(true);
  updating_ = false;

  hint_ = dashLabel(t.previewHint, "title-large");
  hint_->set_name("preview_hint");
  hint_->set_halign(Gtk::ALIGN_CENTER);
  hint_->set_justify(Gtk::JUSTIFY_CENTER);
  hint_->set_valign(Gtk::ALIGN_CENTER);
  hint_->set_no_show_all(true);
  pack_start(*hint_, Gtk::PACK_EXPAND_WIDGET);
  preview_ = Gtk::make_managed<Gtk::DrawingArea>();
  preview_->set_name("navigation_bar_preview");
  preview_->set_vexpand(true);
  preview_->set_hexpand(true);
  preview_->set_no_show_all(true);
  preview_->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::POINTER_MOTION_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::SCROLL_MASK |
                       Gdk::SMOOTH_SCROLL_MASK);
  connectHandler(preview_->signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) {
    if (!dto_) return false;
    if (modes_) labels_.online = modes_->isOnline();
    // The preview's entries open no route, so none is active.
    const auto router = router_.lock();
    const auto routeNames = ActiveEntryPath::routeNamesOf(router.get());
    // Submenus that newly lead to the active entry open.
    auto path = ActiveEntryPath::fromRouteNames(routeNames, entryRoutes(), dto_->entries);
    if (path != shownPath_) {
      shownPath_ = path;
      barState_ = openedOnPath(barState_, path);
    }
    paintDevicePreview(cr->cobj(), device(), *dto_, barState_, labels_, entryRoutes(), routeNames);
    return true;
  });
  connectHandler(preview_->signal_button_press_event(), [this](GdkEventButton* e) {
    if (!dto_) return false;
    auto d = device();
    // Pointer positions in the screen map back onto the page, which is drawn at 1/1.85.
    double px = (e->x - d.screen.x) * kPreviewPageScale, py = (e->y - d.screen.y) * kPreviewPageScale;
    auto page = layoutBarPage(withSchemeColors(*dto_), d.screen.width * kPreviewPageScale,
                              d.screen.height * kPreviewPageScale, barState_, labels_, entryRoutes(),
                              ActiveEntryPath::routeNamesOf(router_.lock().get()));
    if (const auto* tile = tileAt(page, px, py)) {
      if (tile->kind == BarTileKind::entry && tile->id && goToEntryRoute(router_.lock().get(), entryRoutes(), *tile->id)) {
        return true;
      }
      if (tile->kind == BarTileKind::connectivity && modes_) {
        // The connection's dialog, as the built app's bar opens it.
        auto texts = std::make_shared<core::LoadedLocalizations>();
        texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale(localeName_)));
        core::showConnectivityDialog(*this, broker_, modes_, texts);
        return true;
      }
      barState_ = tapped(barState_, *tile, *dto_);
      preview_->queue_draw();
    } else if (auto next = pressedBesideTheBar(barState_, page, *dto_, px, py); !(next == barState_)) {
      barState_ = next;
      preview_->queue_draw();
    }
    return true;
  });
  // The pointer over a tile lights it; the wheel over the entries scrolls them.
  connectHandler(preview_->signal_motion_notify_event(), [this](GdkEventMotion* e) {
    if (!dto_) return false;
    auto [px, py] = pagePoint(e->x, e->y);
    auto next = hoveredAt(barState_, pageFor(barState_), px, py);
    if (!(next == barState_)) {
      barState_ = next;
      preview_->queue_draw();
    }
    return false;
  });
  connectHandler(preview_->signal_leave_notify_event(), [this](GdkEventCrossing*) {
    if (!dto_ || !barState_.hoveredKind) return false;
    barState_.hoveredKind.reset();
    barState_.hoveredId.reset();
    preview_->queue_draw();
    return false;
  });
  connectHandler(preview_->signal_scroll_event(), [this](GdkEventScroll* e) {
    if (!dto_) return false;
    auto [px, py] = pagePoint(e->x, e->y);
    const auto page = pageFor(barState_);
    const auto& area = page.entriesArea;
    if (px < area.x || px >= area.x + area.width || py < area.y || py >= area.y + area.height) return false;
    double dy = 0;
    if (e->direction == GDK_SCROLL_UP) dy = -1;
    else if (e->direction == GDK_SCROLL_DOWN) dy = 1;
    else if (e->direction == GDK_SCROLL_SMOOTH) dy = e->delta_y;
    auto next = scrolledBy(barState_, page, dy * (kTileHeight + 4));
    // The tile under the pointer moved with the list.
    next = hoveredAt(next, pageFor(next), px, py);
    if (!(next == barState_)) {
      barState_ = next;
      preview_->queue_draw();
    }
    return true;
  });
  pack_start(*preview_, Gtk::PACK_EXPAND_WIDGET);
}

DashboardPreviewSection::~DashboardPreviewSection() {
  alive_.reset();
  modeChanges_.cancel().ignore();
  barEvents_.cancel().ignore();
  if (broker_) {
    if (!brokerName_.empty()) broker_->unsubscribe(kNavigationBarModule, brokerName_);
    if (!barEventsName_.empty()) broker_->unsubscribe(kNavigationBarModule, barEventsName_);
  }
}

std::pair<double, double> DashboardPreviewSection::pagePoint(double x, double y) const {
  // Pointer positions in the screen map back onto the page, which is drawn at 1/1.85.
  const auto d = device();
  return {(x - d.screen.x) * kPreviewPageScale, (y - d.screen.y) * kPreviewPageScale};
}

std::pair<double, double> DashboardPreviewSection::pageSize() const {
  const auto d = device();
  return {d.screen.width * kPreviewPageScale, d.screen.height * kPreviewPageScale};
}

BarPage DashboardPreviewSection::pageFor(const BarViewState& state) const {
  const auto [w, h] = pageSize();
  return layoutBarPage(withSchemeColors(*dto_), w, h, state, labels_, entryRoutes(),
                       ActiveEntryPath::routeNamesOf(router_.lock().get()));
}

DeviceGeometry DashboardPreviewSection::device() const {
  // Sized from the dashboard's width, centred in the section.
  double dashboard = get_parent() ? get_parent()->get_allocated_width() : get_allocated_width();
  return previewDeviceIn(dashboard, preview_->get_allocated_width(), vertical_);
}

void DashboardPreviewSection::refresh(const NavigationBarBlocModel& m) {
  if (!m.draft) return;
  const auto& bar = m.draft->bar();
  auto tree = m.draftTree();
  vertical_ = m.previewIsVertical;
  updating_ = true;
  upright_->set_active(vertical_);
  lying_->set_active(!vertical_);
  updating_ = false;
  auto shown = NavigationBarConverter::convertToDto(tree, m.icons, bar);
  if (dto_) barState_ = withBehaviourOf(barState_, *dto_, shown);
  dto_ = std::move(shown);
  auto roots = tree.count(bar.id) ? tree.at(bar.id).size() : 0;
  barState_.bottomIndex = clampedBottomIndex(barState_.bottomIndex, roots);
  hint_->set_visible(roots < 2);
  preview_->set_visible(roots >= 2);
  preview_->queue_draw();
}

// ---- dashboard -----------------------------------------------------------------------------------------------

EntryManagementDashboard::EntryManagementDashboard(std::shared_ptr<NavigationBarBloc> bloc,
                                                   platform::locator::Locator* locator,
                                                   const AppsBuilderLocalizations& t, AddIcons addIcons)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      bloc_(std::move(bloc)),
      locator_(locator),
      texts_(t),
      addIcons_(std::move(addIcons)) {
  set_name("entry_management_dashboard");
  const auto& scheme = core::mainTheme().colorScheme;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(".entry-dashboard { border: 1px solid " + core::cssColor(scheme.outlineVariant) +
                      "; border-radius: 12px; background-color: " +
                      core::cssColor(scheme.surfaceContainerLowOrSurface()) + "; }");
  get_style_context()->add_class("entry-dashboard");
  get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->set_size_request(-1, 60);
  header->set_margin_start(16);
  header->set_margin_end(16);
  title_ = dashLabel("", "title-medium");
  title_->set_name("entry_dashboard_title");
  title_->set_valign(Gtk::ALIGN_CENTER);
  header->pack_start(*title_, Gtk::PACK_EXPAND_WIDGET);
  auto* add = Gtk::make_managed<Gtk::Button>();
  add->set_name("add_navigation_entry");
  add->get_style_context()->add_class("primary-button");
  add->set_valign(Gtk::ALIGN_CENTER);
  add->set_tooltip_text(t.addEntry);
  add->add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(0xE145), 20, core::Color(0xFFFFFFFF)));
  connectHandler(add->signal_clicked(), [this] { openEntrySheet(std::nullopt, std::nullopt); });
  header->pack_end(*add, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), Gtk::PACK_SHRINK);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  auto* area = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  tree_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  tree_->set_name("entry_tree");
  scroller->add(*tree_);
  area->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  empty_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  empty_->set_name("entry_tree_empty");
  empty_->set_valign(Gtk::ALIGN_CENTER);
  empty_->set_halign(Gtk::ALIGN_CENTER);
  auto* emptyTitle = dashLabel(t.addEntries, "title-large");
  emptyTitle->set_halign(Gtk::ALIGN_CENTER);
  auto* emptyText = dashLabel(t.noEntriesYet, "body-medium");
  emptyText->set_halign(Gtk::ALIGN_CENTER);
  emptyText->set_justify(Gtk::JUSTIFY_CENTER);
  empty_->pack_start(*emptyTitle, Gtk::PACK_SHRINK);
  empty_->pack_start(*emptyText, Gtk::PACK_SHRINK);
  empty_->set_no_show_all(true);
  area->pack_start(*empty_, Gtk::PACK_EXPAND_WIDGET);
  row->pack_start(*area, Gtk::PACK_EXPAND_WIDGET);
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
  divider->set_no_show_all(true);
  previewDivider_ = divider;
  row->pack_start(*divider, Gtk::PACK_SHRINK);
  preview_ = Gtk::make_managed<DashboardPreviewSection>(bloc_, t, locator_);
  preview_->set_no_show_all(true);
  row->pack_start(*preview_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*row, Gtk::PACK_EXPAND_WIDGET);
  // Half the width each once the preview is there.
  area->set_size_request(360, -1);
  scroller->show_all();

  connectHandler(signal_size_allocate(), [this](Gtk::Allocation& a) {
    if (a.get_width() == width_) return;
    width_ = a.get_width();
    // Shown or hidden once the allocation is over.
    onIdleOnce([this, weak = Alive(alive_)] {
      if (weak.lock()) placePreview(width_);
    });
  });
}

EntryManagementDashboard::~EntryManagementDashboard() { alive_.reset(); }

void EntryManagementDashboard::placePreview(int width) {
  bool shown = width >= kDashboardPreviewMinWidth;
  if (preview_->get_visible() == shown) return;
  previewDivider_->set_visible(shown);
  if (shown) {
    revealAll(*preview_);
    if (model_) preview_->refresh(*model_);
  } else {
    preview_->hide();
  }
}

void EntryManagementDashboard::setSearch(std::string search) {
  if (search == search_) return;
  search_ = std::move(search);
  rebuildTree();
}

void EntryManagementDashboard::refresh(const NavigationBarBlocModel& m) {
  if (!m.draft) return;
  // The tiles are made again only when the tree changed, so an open menu stays with its tile.
  bool treeChanged = !model_ || !model_->draft || !(model_->draft->tree() == m.draft->tree());
  model_ = m;
  title_->set_text(dashboardTitle(m.draft->bar().confs.type, texts_));
  preview_->refresh(m);
  if (treeChanged) rebuildTree();
}

void EntryManagementDashboard::rebuildTree() {
  if (!model_ || !model_->draft) return;
  for (auto* child : tree_->get_children()) tree_->remove(*child);
  const auto& tree = model_->draft->tree();
  Tsid barId = model_->draft->bar().id;
  bool anyRoot = hasChildren(tree, barId);
  if (anyRoot) {
    empty_->hide();
  } else {
    revealAll(*empty_);
  }
  for (const auto& row : entryTreeRows(tree, shownRootEntries(tree, barId, search_), unfolded_)) {
    tree_->pack_start(*tile(row), Gtk::PACK_SHRINK);
    tree_->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), Gtk::PACK_SHRINK);
  }
  tree_->show_all();
}

Gtk::Widget* EntryManagementDashboard::tile(const EntryTreeRow& row) {
  const auto& t = texts_;
  const auto entry = row.entry;
  const std::string id = entry.id.toString();
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  box->set_name("entry_row_" + id);
  box->add_events(Gdk::BUTTON_PRESS_MASK);
  if (selected_ == entry.id) {
    platform::ui::setBackgroundColor(*box, argbOf(core::mainTheme().colorScheme.surfaceContainerHighest));
  }
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  line->set_margin_start(kIndentBase + kIndentStep * (row.depth - 1));
  line->set_margin_end(8);
  line->set_size_request(-1, 48);
  if (row.submenu) {
    auto* arrow = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(row.unfolded ? 0xE5CF : 0xE5CC), 20);
    arrow->set_name("entry_arrow_" + id);
    line->pack_start(*arrow, Gtk::PACK_SHRINK);
  } else {
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_size_request(kIndentStep, -1);
    line->pack_start(*space, Gtk::PACK_SHRINK);
  }
  auto* title = dashLabel(entry.title, "body-large");
  title->set_valign(Gtk::ALIGN_CENTER);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_line_wrap(false);
  line->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  auto weak = Alive(alive_);
  if (row.submenu) {
    auto* addSub = symbolButton(0xE145, "add_sub_entry_" + id, t.addSubEntry);
    addSub->set_valign(Gtk::ALIGN_CENTER);
    connectHandler(addSub->signal_clicked(), [this, entry] { openEntrySheet(std::nullopt, entry.id); });
    line->pack_start(*addSub, Gtk::PACK_SHRINK);
  }
  auto* more = Gtk::make_managed<Gtk::MenuButton>();
  more->set_name("entry_more_" + id);
  more->set_relief(Gtk::RELIEF_NONE);
  more->set_valign(Gtk::ALIGN_CENTER);
  more->add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(0xE5D4), 20));
  auto* items = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  items->set_border_width(6);
  auto* popover = Gtk::make_managed<Gtk::Popover>(*more);
  popover->get_style_context()->add_class("menu");
  auto* edit = menuItem(0xE3C9, t.edit, "edit_entry_" + id);
  connectHandler(edit->signal_clicked(), [this, popover, entry] {
    popover->popdown();
    openEntrySheet(entry, std::nullopt);
  });
  items->pack_start(*edit, Gtk::PACK_SHRINK);
  if (row.submenu) {
    auto* sub = menuItem(0xE145, t.addSubEntry, "add_sub_entry_item_" + id);
    connectHandler(sub->signal_clicked(), [this, popover, entry] {
      popover->popdown();
      openEntrySheet(std::nullopt, entry.id);
    });
    items->pack_start(*sub, Gtk::PACK_SHRINK);
  }
  auto* remove = menuItem(0xE872, t.deleteLabel, "delete_entry_" + id);
  connectHandler(remove->signal_clicked(), [this, popover, entry] {
    popover->popdown();
    deleteEntry(entry);
  });
  items->pack_start(*remove, Gtk::PACK_SHRINK);
  items->show_all();
  popover->add(*items);
  more->set_popover(*popover);
  line->pack_end(*more, Gtk::PACK_SHRINK);
  box->add(*line);
  bool submenu = row.submenu;
  connectHandler(box->signal_button_press_event(), [this, weak, entry, submenu](GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS || e->button != 1) return false;
    if (submenu && !unfolded_.erase(entry.id)) unfolded_.insert(entry.id);
    selected_ = entry.id;
    // The tile pressed is rebuilt: after the event is over.
    onIdleOnce([this, weak] {
      if (weak.lock()) rebuildTree();
    });
    return true;
  });
  return box;
}

void EntryManagementDashboard::openEntrySheet(std::optional<NavigationEntry> edited, std::optional<Tsid> parent) {
  if (!model_ || !model_->draft) return;
  const auto& t = texts_;
  auto name = Gtk::EntryBuffer::create();
  auto pending = std::make_shared<EntryForm>();
  std::shared_ptr<SheetForm<EntryForm>> sheetForm;
  if (edited) {
    *pending = EntryForm::fromEntry(*edited);
    name->set_text(edited->title);
    auto stored = *edited;
    sheetForm = std::make_shared<SheetForm<EntryForm>>(*pending, [stored](const EntryForm& f) -> std::optional<bool> {
      if (!f.name) return true;
      return !(f.applyTo(stored) == stored);
    });
  } else {
    pending->navigationDisplayBehavior = NavigationDisplayBehavior::expanded;
  }
  auto update = [pending, sheetForm](auto change) {
    change(*pending);
    if (sheetForm) sheetForm->setValue(*pending);
  };
  NavigationEntryFormInputs inputs;
  inputs.onKind = [update](std::optional<ActionType> kind) { update([&](EntryForm& f) { f.type = kind; }); };
  inputs.onName = [update](std::string text) { update([&](EntryForm& f) { f.name = text; }); };
  inputs.onAction = [update](ActionWithCoordinate action) { update([&](EntryForm& f) { f.action = action; }); };
  inputs.onIcon = [update](std::optional<Tsid> icon) { update([&](EntryForm& f) { f.icon = icon; }); };
  inputs.start = edited ? std::optional<EntryForm>(*pending) : std::nullopt;
  inputs.bloc = bloc_;
  inputs.kindsDisabled = edited && hasChildren(model_->draft->tree(), edited->id);
  inputs.name = name;
  inputs.locator = locator_;
  inputs.addIcons = addIcons_;
  auto* body = Gtk::make_managed<NavigationEntryForm>(std::move(inputs), t);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  // The form lines up with the sheet's title and buttons; on the right it leaves the scroll bar its room.
  body->set_margin_start(20);
  body->set_margin_end(14);
  scroller->add(*body);

  auto handle = std::make_shared<core::SideSheetHandle>();
  auto* cancel = Gtk::make_managed<Gtk::Button>(t.cancel);
  cancel->set_name("cancel_navigation_entry");
  connectHandler(cancel->signal_clicked(), [handle] { handle->close(); });
  auto bloc = bloc_;
  auto confirm = [bloc, pending, edited, parent, handle] {
    // An invalid form posts nothing; the sheet still closes.
    if (pending->isValid() && !bloc->isClosed()) {
      if (edited) {
        bloc->add<UpdateNavigationEntry>(pending->applyTo(*edited));
      } else if (!pending->type) {
        bloc->add<CreateParentNavigationEntry>(
            *pending->name, pending->icon, parent,
            NavigationEntryConfigurations{pending->navigationDisplayBehavior.value_or(NavigationDisplayBehavior::expanded)});
      } else if (pending->action) {
        bloc->add<CreateChildNavigationEntry>(*pending->name, pending->icon, parent, *pending->action);
      }
    }
    handle->close();
  };
  auto* apply = Gtk::make_managed<SheetConfirmButton>(name, t.apply, confirm, 1, kEntryTitleMaxLength, sheetForm);
  apply->set_name("apply_navigation_entry");
  core::SideSheetOptions options;
  options.header = dashLabel(edited ? t.editEntry : parent ? t.addSubEntry : t.addEntry, "title-large");
  options.body = scroller;
  options.cancelAction = cancel;
  options.confirmAction = apply;
  options.transitionDuration = 300;
  options.width = 420;
  options.onConfirm = [apply] {
    if (apply->active()) apply->clicked();
  };
  *handle = core::showModalSideSheet(*this, std::move(options));
}

void EntryManagementDashboard::deleteEntry(const NavigationEntry& entry) {
  if (!model_ || !model_->draft) return;
  auto bloc = bloc_;
  auto post = [bloc, entry] {
    if (!bloc->isClosed()) bloc->add<DeleteNavigationEntry>(entry);
  };
  if (!hasChildren(model_->draft->tree(), entry.id)) {
    post();
    return;
  }
  core::ConfirmDialogOptions options;
  options.title = texts_.deleteEntry;
  options.message = texts_.deleteEntryQuestion;
  options.cancelLabel = texts_.cancel;
  options.confirmLabel = texts_.deleteLabel;
  options.cancelButtonKey = "delete_entry_cancel";
  options.confirmButtonKey = "delete_entry_confirm";
  afterConfirm(core::showConfirmDialog(*this, std::move(options)), Alive(alive_), post).ignore();
}

}  // namespace veltra::apps_builder
