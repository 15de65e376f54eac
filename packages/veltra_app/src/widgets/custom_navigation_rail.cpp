#include "widgets/custom_navigation_rail.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/tooltip.h>
#include <gtkmm/viewport.h>

#include <algorithm>
#include <cmath>

#include "l10n/veltra_localizations.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/connectivity.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widgets/splash.h"
#include "veltra/platform/ui/modal_dialog.h"

namespace veltra::app {

using platform::ui::connectHandler;

using core::NavigationRailEntry;

std::string destinationKey(const std::string& moduleKey) {
  if (moduleKey == "applications") return "nav_rail_applications";
  if (moduleKey == "assetsManager") return "nav_rail_gallery";
  if (moduleKey == "tagsManager") return "nav_rail_tags";
  if (moduleKey == "authenticationController") return "nav_rail_user_management";
  if (moduleKey == "dynamicDatabaseManager") return "nav_rail_database";
  return {};
}

RailTooltipArea railTooltipArea(int destinationWidth, int destinationHeight, int textWidth, int textHeight) {
  constexpr int kGap = 12;      // between the rail's edge and the tooltip
  constexpr int kPadding = 16;  // the tooltip's own padding around its text, both sides together
  RailTooltipArea area;
  area.x = destinationWidth + kGap;
  area.width = std::max(1, textWidth + kPadding);
  area.y = 0;
  area.height = std::max(1, destinationHeight / 2 - (textHeight + kPadding) / 2);
  return area;
}

std::optional<std::size_t> selectedIndexForCurrentRoute(const RailSelectionInput& in) {
  for (std::size_t i = 0; i < in.menu.size(); ++i) {
    for (const auto& active : in.activeRouteNames) {
      if (active == in.menu[i].routeName) return i;
    }
  }
  std::optional<std::size_t> best;
  std::size_t bestLength = 0;
  for (std::size_t i = 0; i < in.menu.size(); ++i) {
    std::optional<std::string> path = in.pathOf ? in.pathOf(in.menu[i].routeName) : std::nullopt;
    if (!path) {
      platform::logging::Logger("KelvarNavigationRail")
          .warning("rail entry \"" + in.menu[i].routeName + "\" is not registered on this engine");
      continue;
    }
    bool matches = in.currentPath == *path ||
                   (in.currentPath.size() > path->size() && in.currentPath.compare(0, path->size(), *path) == 0 &&
                    (path->back() == '/' || in.currentPath[path->size()] == '/'));
    if (matches && (!best || path->size() > bestLength)) {
      best = i;
      bestLength = path->size();
    }
  }
  if (best) return best;
  // A module's route outside its entry's path (a table created from a top-level route) still belongs to the
  // module: route names begin with the module's name and "-".
  auto moduleOf = [](const std::string& name) {
    auto dash = name.find('-');
    return dash == std::string::npos || dash == 0 ? std::string() : name.substr(0, dash);
  };
  // A page pushed over a module's page (an artifact's permissions) is that module's moment, whatever module the
  // pushed page comes from.
  const auto& owning = in.baseRouteNames.empty() ? in.activeRouteNames : in.baseRouteNames;
  for (std::size_t i = 0; i < in.menu.size(); ++i) {
    const std::string module = moduleOf(in.menu[i].routeName);
    // The shell's own routes are no application's.
    if (module.empty() || in.menu[i].id == core::kApplicationsEntryId) continue;
    for (const auto& active : owning) {
      if (moduleOf(active) == module) return i;
    }
  }
  if (!in.menu.empty() && in.menu.front().id == core::kApplicationsEntryId) return 0;
  return std::nullopt;
}

namespace {

// Above the header and above the destinations.
constexpr int kRailGap = 25;
constexpr int kRailNarrowGap = 8;
// The extension between 80 and 330 wide.
constexpr int kExtensionMs = 200;

constexpr std::uint32_t kDoubleArrowLeft = 0xEAC3;
constexpr std::uint32_t kDoubleArrowRight = 0xEAC9;
constexpr std::uint32_t kLogout = 0xE9BA;

// The rail draws in the alternative theme, whatever the window's own.
std::string railCss() {
  const core::ColorScheme& c = core::altTheme().colorScheme;
  const std::string muted = core::cssColor(c.onSurfaceVariantOrOnSurface());
  const std::string onIndicator = core::cssColor(c.onSecondaryContainer);
  const std::string hover = core::cssColor(core::withOpacityExt(c.primary, 0.04));
  const std::string splash = core::cssColor(core::withOpacityExt(c.primary, 0.12));
  std::string css;
  css += "#veltra-rail { background-color: " + core::cssColor(c.scrim) + "; }";
  css += "#veltra-rail.collapsed { border-right: 1px solid " + core::cssColor(c.surfaceContainerHighest) + "; }";
  css += "#veltra-rail button.rail-destination, #veltra-rail button.rail-footer-button {"
         "  background-image: none; background-color: transparent; border: none; box-shadow: none;"
         "  border-radius: 6px; -gtk-outline-radius: 6px; padding: 0; min-height: 56px; color: " + muted + ";"
         // The indicator comes and goes over 200 ms; a rebuilt list's new destinations start lit.
         "  transition: background-color 200ms ease-in-out, color 200ms ease-in-out; }";
  css += "#veltra-rail button.rail-destination:hover, #veltra-rail button.rail-footer-button:hover {"
         "  background-color: " + hover + "; }";
  css += "#veltra-rail button.rail-destination:active, #veltra-rail button.rail-footer-button:active {"
         "  background-color: " + splash + "; }";
  css += "#veltra-rail button.rail-destination.selected { background-color: " + core::cssColor(c.secondaryContainer) +
         "; color: " + onIndicator + "; }";
  // Collapsed, the selection is the 48 px indicator behind the icon, not the whole row.
  css += "#veltra-rail.collapsed button.rail-destination { min-height: 48px; min-width: 48px; }";
  css += "#veltra-rail button#nav_rail_collapse_toggle { border-radius: 28px; -gtk-outline-radius: 28px; }";
  css += "#veltra-rail label.rail-label { font-size: 14px; font-weight: 500; color: " + muted + "; }";
  css += "#veltra-rail button.selected label.rail-label { color: " + onIndicator + "; }";
  css += "#veltra-rail label.rail-version { font-size: 11px; font-weight: 500; color: " + core::cssColor(c.outline) +
         "; }";
  css += "#veltra-rail separator { background-color: " + core::cssColor(c.outlineVariant) + "; min-height: 1px; }";
  return css;
}

void styleRail(Gtk::Widget& widget) {
  static Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data(railCss());
    return p;
  }();
  Gtk::StyleContext::add_provider_for_screen(widget.get_screen(), provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}


}  // namespace

CustomNavigationRail::CustomNavigationRail(RailContext context) : context_(std::move(context)) {
  set_name("veltra-rail");
  set_visible_window(true);
  set_vexpand(true);
  styleRail(*this);

  column_.set_margin_top(kRailGap);
  add(column_);
  // Measured after the allocation: a margin changed inside it would be laid out only on the next one.
  signal_size_allocate().connect([this](Gtk::Allocation& a) {
    const int height = a.get_height();
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([this, alive, height] {
      if (alive.lock()) fitGaps(height);
    });
  });

  // Header: the wordmark and the language selector, or the logo mark.
  header_.set_size_request(-1, 48);
  header_.set_margin_start(12);
  header_.set_margin_end(12);
  wordmark_ = Gtk::make_managed<SvgView>("assets/icons/veltra_wordmark.svg", 117, 39);
  wordmark_->set_valign(Gtk::ALIGN_CENTER);
  logoMark_ = Gtk::make_managed<SvgView>("assets/icons/veltra_logo_mark.svg", 48, 48);
  logoMark_->set_halign(Gtk::ALIGN_CENTER);
  header_.pack_start(*wordmark_, false, false);
  header_.pack_start(*logoMark_, true, true);
  if (context_.locator && context_.locator->isRegistered<core::AppConfigurations>()) {
    localeSelector_ = Gtk::make_managed<core::LocaleSelector>(*context_.locator);
    localeSelector_->set_valign(Gtk::ALIGN_CENTER);
    header_.pack_end(*localeSelector_, false, false);
  }
  column_.pack_start(header_, false, false);

  destinations_.set_margin_top(kRailGap);
  destinations_.set_spacing(4);
  destinations_.set_margin_start(12);
  destinations_.set_margin_end(12);
  // A short window scrolls the destinations rather than growing past the screen to fit them all.
  destinationsScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  destinationsScroll_.set_shadow_type(Gtk::SHADOW_NONE);
  destinationsScroll_.add(destinations_);
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(destinationsScroll_.get_child())) {
    viewport->set_shadow_type(Gtk::SHADOW_NONE);
  }
  column_.pack_start(destinationsScroll_, true, true);

  // Footer, pinned at the bottom.
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  footer_.pack_start(*divider, false, false);
  footer_.set_spacing(4);
  if (context_.locator && context_.locator->isRegistered<core::EventBroker>() &&
      context_.locator->isRegistered<core::ApplicationModes>()) {
    auto texts = std::make_shared<core::LoadedLocalizations>();
    core::Locale locale = context_.texts && context_.texts->languageCode() == "pt" ? core::Locale("pt", "PT") : core::Locale("en", "GB");
    texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale));
    auto* locator = context_.locator;
    auto* tile = Gtk::make_managed<core::ConnectivityTile>(
        true,
        [locator, texts, this] {
          connectivityDialog_ = std::make_unique<core::ConnectivityDialog>(*locator, texts);
          platform::ui::presentModalDialog(*connectivityDialog_, this);
          connectHandler(connectivityDialog_->signal_response(), [this](int) { connectivityDialog_->hide(); });
          connectivityDialog_->show_all();
        },
        *locator, texts);
    tile->set_margin_start(12);
    connectivity_ = tile;
    footer_.pack_start(*tile, false, false);
  }
  auto* endRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  endRow->pack_start(*Gtk::make_managed<core::IconLabel>(kLogout, 24), false, false);
  endSessionLabel_.set_text(context_.endSessionLabel);
  endSessionLabel_.get_style_context()->add_class("rail-label");
  endRow->pack_start(endSessionLabel_, false, false);
  endRow->set_margin_start(16);
  endSession_.add(*endRow);
  endSession_.set_name("nav_rail_end_session");
  endSession_.get_style_context()->add_class("rail-footer-button");
  endSession_.set_margin_start(12);
  endSession_.set_margin_end(12);
  connectHandler(endSession_.signal_clicked(), [this] {
    if (context_.onEndSession) context_.onEndSession();
  });
  footer_.pack_start(endSession_, false, false);

  toggleIcon_ = Gtk::make_managed<core::IconLabel>(kDoubleArrowLeft, 24);
  toggle_.add(*toggleIcon_);
  toggle_.set_name("nav_rail_collapse_toggle");
  toggle_.get_style_context()->add_class("rail-footer-button");
  toggle_.set_size_request(56, 56);
  toggle_.set_halign(Gtk::ALIGN_START);
  toggle_.set_margin_start(12);
  connectHandler(toggle_.signal_clicked(), [this] { changeExpandedState(); });
  footer_.pack_start(toggle_, false, false);

  version_.set_text(context_.version.empty() ? "" : "v" + context_.version);
  version_.get_style_context()->add_class("rail-version");
  version_.set_halign(Gtk::ALIGN_END);
  version_.set_ellipsize(Pango::ELLIPSIZE_END);
  version_.set_margin_end(12);
  version_.set_margin_bottom(8);
  if (!context_.version.empty()) footer_.pack_start(version_, false, false);
  column_.pack_end(footer_, false, false);

  // A click on the rail that no control takes toggles the expansion. Controls (destinations, the toggle, the
  // language selector, the tiles) let their release bubble up here, so only a press and release on the rail's
  // own surface counts; otherwise a click on the toggle would toggle twice and one on ENG would hide the menu's
  // anchor under its grab.
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  connectHandler(signal_button_press_event(), [this](GdkEventButton* e) {
    blankPress_ = e->button == GDK_BUTTON_PRIMARY && isBlankSurface(reinterpret_cast<GdkEvent*>(e));
    return false;
  });
  connectHandler(signal_button_release_event(), [this](GdkEventButton* e) {
    if (e->button != GDK_BUTTON_PRIMARY) return false;
    bool blank = blankPress_ && isBlankSurface(reinterpret_cast<GdkEvent*>(e));
    blankPress_ = false;
    if (!blank) return false;
    changeExpandedState();
    return true;
  });

  if (context_.locator && context_.locator->isRegistered<core::EventBroker>()) {
    auto broker = context_.locator->get<core::EventBroker>();
    std::weak_ptr<bool> alive = alive_;
    navBarSubscription_ = broker->subscribe("Veltra", "nav-bar-event-root-widget", core::eventTypes<core::NavBarEvent>())
                              .listen([this, alive](core::EventPtr e) {
                                if (alive.expired()) return;
                                auto* nav = dynamic_cast<const core::NavBarEvent*>(e.get());
                                if (nav && nav->payload) setHidden(*nav->payload == core::NavBarEventType::hide);
                              });
  }
  show_all();
  extension_ = platform::ui::AnimationController::create(
      context_.clock ? context_.clock : platform::ui::widgetFrameClock(GTK_WIDGET(gobj())), kExtensionMs,
      platform::ui::curves::easeInOut);
  extension_->setProgress(1.0);
  std::weak_ptr<bool> alive = alive_;
  extension_->addListener([this, alive](double t) {
    if (alive.lock()) applyExtension(t);
  });
  applyExpansion();
}

CustomNavigationRail::~CustomNavigationRail() {
  alive_.reset();
  stopListening();
}

void CustomNavigationRail::stopListening() {
  if (navBarSubscription_ && context_.locator && context_.locator->isRegistered<core::EventBroker>()) {
    context_.locator->get<core::EventBroker>()->unsubscribe("Veltra", "nav-bar-event-root-widget");
    navBarSubscription_->cancel().ignore();
  }
  navBarSubscription_.reset();
}

bool CustomNavigationRail::isBlankSurface(GdkEvent* event) const {
  GtkWidget* target = gtk_get_event_widget(event);
  if (target == GTK_WIDGET(const_cast<GtkEventBox*>(gobj()))) return true;
  // The destinations' viewport has a surface of its own: its space between the destinations is the rail's too.
  const Gtk::Widget* viewport = destinationsScroll_.get_child();
  return viewport && target == GTK_WIDGET(const_cast<GtkWidget*>(viewport->gobj()));
}

int CustomNavigationRail::railWidth() const {
  if (hidden_ || menu_.empty()) return 0;
  return expanded_ ? kRailExpandedWidth : kRailCollapsedWidth;
}

void CustomNavigationRail::setEntries(std::vector<NavigationRailEntry> menu) {
  menu_ = std::move(menu);
  rebuildDestinations();
  updateSelection();
  applyExpansion();
}

void CustomNavigationRail::rebuildDestinations() {
  for (auto* b : buttons_) destinations_.remove(*b);
  buttons_.clear();
  labels_.clear();
  icons_.clear();
  iconSlots_.clear();
  for (std::size_t i = 0; i < menu_.size(); ++i) {
    const auto& entry = menu_[i];
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    auto* iconSlot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    iconSlot->set_size_request(56, 56);
    core::IconLabel* glyph = entry.icon ? Gtk::make_managed<core::IconLabel>(*entry.icon, 24) : nullptr;
    Gtk::Widget* icon = glyph ? static_cast<Gtk::Widget*>(glyph) : Gtk::make_managed<Gtk::Label>("");
    icon->set_halign(Gtk::ALIGN_CENTER);
    icon->set_valign(Gtk::ALIGN_CENTER);
    iconSlot->set_center_widget(*icon);
    row->pack_start(*iconSlot, false, false);
    auto* label = Gtk::make_managed<Gtk::Label>(entry.label.value_or(""));
    label->get_style_context()->add_class("rail-label");
    label->set_halign(Gtk::ALIGN_START);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    row->pack_start(*label, true, true);
    button->add(*row);
    button->get_style_context()->add_class("rail-destination");
    button->set_has_tooltip(true);
    std::string text = entry.label.value_or("");
    button->signal_query_tooltip().connect(
        [this, button, text](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
          if (expanded_ || text.empty()) return false;
          tooltip->set_text(text);
          int textWidth = 0, textHeight = 0;
          button->create_pango_layout(text)->get_pixel_size(textWidth, textHeight);
          RailTooltipArea a =
              railTooltipArea(button->get_allocated_width(), button->get_allocated_height(), textWidth, textHeight);
          tooltip->set_tip_area(Gdk::Rectangle(a.x, a.y, a.width, a.height));
          return true;
        },
        false);
    std::string key = destinationKey(entry.id);
    if (!key.empty()) button->set_name(key);
    connectHandler(button->signal_clicked(), [this, i] { select(i); });
    destinations_.pack_start(*button, false, false);
    buttons_.push_back(button);
    labels_.push_back(label);
    icons_.push_back(glyph);
    iconSlots_.push_back(iconSlot);
  }
  destinations_.show_all();
}

void CustomNavigationRail::select(std::size_t index) {
  if (context_.onDestinationSelected) context_.onDestinationSelected(index);
  updateSelection();
}

void CustomNavigationRail::updateSelection() {
  std::optional<std::size_t> selected;
  if (context_.where) {
    RailSelectionInput in = context_.where();
    in.menu = menu_;
    selected = selectedIndexForCurrentRoute(in);
  } else if (!menu_.empty() && menu_.front().id == core::kApplicationsEntryId) {
    selected = 0;
  }
  selected_ = selected;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const bool isSelected = selected_ && *selected_ == i;
    auto style = buttons_[i]->get_style_context();
    if (isSelected) style->add_class("selected");
    else style->remove_class("selected");
    const auto& entry = menu_[i];
    if (icons_[i] && entry.icon) icons_[i]->setIcon(isSelected && entry.selectedIcon ? *entry.selectedIcon : *entry.icon);
  }
}

void CustomNavigationRail::fitGaps(int height) {
  int minimum = 0, header = 0, entries = 0, footer = 0;
  header_.get_preferred_height(minimum, header);
  destinations_.get_preferred_height(minimum, entries);
  footer_.get_preferred_height(minimum, footer);
  // What the rail needs with its full gaps (the destinations' own gap is in their height).
  const int full = kRailGap + header + entries - destinations_.get_margin_top() + kRailGap + footer;
  const bool narrow = height > 0 && height < full;
  if (narrow == narrowGaps_) return;
  narrowGaps_ = narrow;
  const int gap = narrow ? kRailNarrowGap : kRailGap;
  column_.set_margin_top(gap);
  destinations_.set_margin_top(gap);
}

void CustomNavigationRail::changeExpandedState(std::optional<bool> expanded) {
  const bool was = expanded_;
  expanded_ = expanded.value_or(!expanded_);
  if (extension_ && expanded_ != was) {
    // The widths follow the eased value frame by frame; the rest changes at once.
    if (expanded_) extension_->forward();
    else extension_->reverse();
  }
  applyExpansion();
}

void CustomNavigationRail::setHidden(bool hidden) {
  hidden_ = hidden;
  applyExpansion();
}

void CustomNavigationRail::applyExpansion() {
  auto style = get_style_context();
  if (expanded_) style->remove_class("collapsed");
  else style->add_class("collapsed");
  wordmark_->set_visible(expanded_);
  if (localeSelector_) localeSelector_->set_visible(expanded_);
  logoMark_->set_visible(!expanded_);
  endSessionLabel_.set_visible(expanded_);
  if (auto* tile = dynamic_cast<core::ConnectivityTile*>(connectivity_)) tile->setShowLabel(expanded_);
  // Collapsed, the version keeps its place but shows nothing.
  version_.set_opacity(expanded_ ? 1.0 : 0.0);
  if (auto* icon = dynamic_cast<core::IconLabel*>(toggleIcon_)) {
    icon->setIcon(core::outlinedIcon(expanded_ ? kDoubleArrowLeft : kDoubleArrowRight));
  }
  std::string label = context_.texts ? (expanded_ ? context_.texts->texts().collapseMenu : context_.texts->texts().expandMenu) : "";
  toggle_.set_tooltip_text(label);
  if (auto acc = toggle_.get_accessible()) acc->set_name(label);
  applyExtension(extension_ ? extension_->value() : (expanded_ ? 1.0 : 0.0));
}

void CustomNavigationRail::applyExtension(double t) {
  const bool shown = !hidden_ && !menu_.empty();
  const int width = shown ? static_cast<int>(std::lround(kRailCollapsedWidth + (kRailExpandedWidth - kRailCollapsedWidth) * t)) : 0;
  set_visible(width > 0);
  set_size_request(width, -1);
  // Extending, a destination is a 56 high row that widens with the rail; collapsed, a 48 x 48 indicator centred in
  // its 56 wide column, with 4 above and below so that the destinations keep their 60 px pitch.
  const bool rows = t > 0;
  for (auto* b : buttons_) {
    b->set_size_request(rows ? width - 24 : kRailCollapsedIndicator, rows ? 56 : kRailCollapsedIndicator);
    b->set_halign(rows ? Gtk::ALIGN_FILL : Gtk::ALIGN_CENTER);
    b->set_margin_top(rows ? 0 : 4);
    b->set_margin_bottom(rows ? 0 : 4);
  }
  for (auto* slot : iconSlots_) {
    slot->set_size_request(rows ? 56 : kRailCollapsedIndicator, rows ? 56 : kRailCollapsedIndicator);
  }
  // The labels fade in over the first quarter of the extension.
  for (auto* label : labels_) {
    label->set_visible(rows);
    label->set_opacity(std::min(1.0, t / 0.25));
  }
  // A rail of no width (hidden, or no entries yet) asks nothing of its header.
  header_.set_size_request(width > 24 ? width - 24 : -1, 48);
  queue_resize();
}

}  // namespace veltra::app
