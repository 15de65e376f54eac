#include "veltra/core/shared/widgets/screens.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widget_parts.h"

namespace veltra::core {

using platform::ui::connectHandler;

using widget_parts::addClass;
using widget_parts::styledLabel;

namespace {
constexpr std::uint32_t kOpenInFull = 0xF1CE;
constexpr std::uint32_t kArrowDropDownIcon = 0xE5C5;

// At least `minimum` and at most `maximum` wide, centred in what it is given.
class BoundedWidth : public Gtk::Box {
 public:
  BoundedWidth(int minimum, int maximum) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), min_(minimum), max_(maximum) {
    set_homogeneous(true);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
  }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    minimum = std::max(minimum, min_);
    natural = std::max(minimum, max_);
  }

 private:
  int min_, max_;
};

// The theme of the subtree the widget lies in: a page shown inside a module under the alternative theme takes it.
const ThemeData& themeWhereItLies(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (w->get_style_context()->has_class(kAltThemeCssClass)) return altTheme();
  }
  return mainTheme();
}
}  // namespace

GenericMessageScreenOptions::GenericMessageScreenOptions() = default;
GenericMessageScreenOptions::GenericMessageScreenOptions(const GenericMessageScreenOptions&) = default;
GenericMessageScreenOptions::GenericMessageScreenOptions(GenericMessageScreenOptions&&) noexcept = default;
GenericMessageScreenOptions& GenericMessageScreenOptions::operator=(const GenericMessageScreenOptions&) = default;
GenericMessageScreenOptions& GenericMessageScreenOptions::operator=(GenericMessageScreenOptions&&) noexcept = default;
GenericMessageScreenOptions::~GenericMessageScreenOptions() = default;

MessageLines messageLines(const std::string& message) {
  MessageLines lines;
  std::size_t firstEnd = message.find('\n');
  lines.first = message.substr(0, firstEnd);
  if (firstEnd != std::string::npos) lines.last = message.substr(message.rfind('\n') + 1);
  return lines;
}

double sidePanelWidth(double pageWidth, bool hideSidePanel, std::optional<double> contentMinWidth) {
  if (hideSidePanel) return 0;
  return std::clamp(pageWidth - contentMinWidth.value_or(800), 252.0, 388.0);
}

UnsupportedScreen::UnsupportedScreen(const LoadedLocalizations& texts) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  // Its fill comes from the shared stylesheet, so that under the alternative theme it is that theme's.
  addClass(*this, "unsupported-screen");
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  // The scroller fills the screen and the column is centred inside it: a scroller sized to the column's natural
  // height takes the height of unwrapped lines, and the wrapped title then pushes the help line out of sight.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  column->set_border_width(24);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::manage(new IconLabel(kOpenInFull, 150));
  column->pack_start(*icon, false, false);
  const auto& t = l10n(texts);
  auto* title = styledLabel(t.maximizeWindowToContinue(), "headline-large");
  // Centred as a block too: wrapped, the label is wider than its longest line.
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_xalign(0.5f);
  title->set_halign(Gtk::ALIGN_CENTER);
  title->set_margin_top(32);
  title->set_line_wrap(true);
  column->pack_start(*title, false, false);
  auto* help = styledLabel(t.contactSupport(), "body-large");
  addClass(*help, "secondary-text");
  help->set_justify(Gtk::JUSTIFY_CENTER);
  help->set_xalign(0.5f);
  help->set_halign(Gtk::ALIGN_CENTER);
  help->set_margin_top(12);
  help->set_line_wrap(true);
  column->pack_start(*help, false, false);
  scroller->add(*column);
  scroller->set_vexpand(true);
  pack_start(*scroller, true, true);
}

AdaptiveScreenSupport::AdaptiveScreenSupport(double minWidth, Gtk::Widget* child, const LoadedLocalizations& texts)
    : minWidth_(minWidth), texts_(texts) {
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  set_hhomogeneous(false);
  set_vhomogeneous(false);
  child_ = child;
  if (child) {
    add(*child, "child");
    set_visible_child("child");
  } else {
    ensureUnsupported();
  }
}

void AdaptiveScreenSupport::ensureUnsupported() {
  if (unsupported_) return;
  unsupported_ = Gtk::manage(new UnsupportedScreen(texts_));
  add(*unsupported_, "unsupported");
  unsupported_->show_all();
}

void AdaptiveScreenSupport::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // Until the window has once been too narrow the unsupported screen is not built: it asks for no width.
  int um = 0, un = 0;
  if (unsupported_) unsupported_->get_preferred_width(um, un);
  minimum = um;
  natural = un;
  if (child_ && get_visible_child() == child_) {
    int cm = 0, cn = 0;
    child_->get_preferred_width(cm, cn);
    natural = std::max(um, cn);
  }
}

AdaptiveScreenSupport::~AdaptiveScreenSupport() { pending_.disconnect(); }

void AdaptiveScreenSupport::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Stack::on_size_allocate(allocation);
  // Switched after this layout pass, not inside it.
  if (!pending_.connected()) pending_ = Glib::signal_idle().connect([this] {
    check();
    return false;
  });
}

void AdaptiveScreenSupport::check() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  double width = window ? window->get_allocated_width() : get_allocated_width();
  const char* wanted = width >= minWidth_ ? "child" : "unsupported";
  if (wanted[0] == 'u') ensureUnsupported();
  if (get_visible_child_name() != wanted && get_child_by_name(wanted)) set_visible_child(wanted);
}

GenericMessageScreen::GenericMessageScreen(GenericMessageScreenOptions options, const LoadedLocalizations& texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), options_(std::move(options)) {
  addClass(*this, "generic-message-screen");
  const ColorScheme& scheme = mainTheme().colorScheme;
  auto* area = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  // The fill from the shared stylesheet and the picture recoloured once placed: both follow the theme of where
  // the screen lies.
  addClass(*area, "generic-message-area");
  area_ = area;
  area->set_border_width(24);
  auto* row = Gtk::manage(new BoundedWidth(800, 1200));
  auto* left = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  left->set_border_width(32);
  try {
    auto* art = ColoredSvg::fromAsset(kIllustration, scheme.primary, 300, 300);
    illustration_ = art;
    art->set_halign(Gtk::ALIGN_CENTER);
    art->set_valign(Gtk::ALIGN_CENTER);
    left->pack_start(*art, true, false);
  } catch (const std::exception&) {
    // Without the picture the statement still stands.
  }
  row->pack_start(*left, true, true);
  auto* right = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  right->set_border_width(32);
  right->set_valign(Gtk::ALIGN_CENTER);
  auto* title = styledLabel(options_.title, "display-large");
  addClass(*title, "bold");
  title->set_line_wrap(true);
  right->pack_start(*title, false, false);
  MessageLines lines = messageLines(options_.message);
  first_ = styledLabel(lines.first, "headline-small");
  addClass(*first_, "secondary-text");
  addClass(*first_, "light");
  first_->set_line_wrap(true);
  first_->set_margin_top(12);
  right->pack_start(*first_, false, false);
  if (lines.last) {
    hint_ = styledLabel("", "headline-small");
    addClass(*hint_, "secondary-text");
    hint_->set_markup("<span weight=\"500\" underline=\"single\">" + Glib::Markup::escape_text(*lines.last) + "</span>");
    hint_->set_line_wrap(true);
    // After a blank line.
    hint_->set_margin_top(static_cast<int>(std::lround(mainTheme().textTheme.headlineSmall.fontSize * 1.3)));
    right->pack_start(*hint_, false, false);
  }
  if (options_.isLoading) {
    auto* spinner = Gtk::manage(new Gtk::Spinner());
    spinner->set_size_request(48, 48);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_margin_top(32);
    spinner->start();
    busy_ = spinner;
    right->pack_start(*spinner, false, false);
  } else if (options_.actionLabel && options_.onAction) {
    action_ = Gtk::manage(new PrimaryButton(*options_.actionLabel, [this] {
      options_.onAction();
      if (options_.closeRoute) options_.closeRoute();
    }));
    action_->set_name(options_.actionKey);
    action_->set_halign(Gtk::ALIGN_START);
    action_->set_margin_top(32);
    right->pack_start(*action_, false, false);
  }
  row->pack_start(*right, true, true);
  area->pack_start(*row, true, true);
  guard_ = Gtk::manage(new AdaptiveScreenSupport(800, area, texts));
  pack_start(*guard_, true, true);
  if (illustration_) {
    auto recolour = [this] { illustration_->setColor(themeWhereItLies(*this).colorScheme.primary); };
    connectHandler(signal_hierarchy_changed(), [recolour](Gtk::Widget*) { recolour(); });
    connectHandler(signal_style_updated(), recolour);
  }
}

ModuleInitialPage::ModuleInitialPage(ModuleInitialPageOptions options, const LoadedLocalizations& texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), options_(std::move(options)) {
  // Its fills come from the shared stylesheet, so that under the alternative theme they are that theme's.
  addClass(*this, "module-initial-page");
  panel_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  addClass(*panel_, "module-side-panel");
  panel_->set_margin_start(0);
  auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  inner->set_margin_start(12);
  inner->set_margin_end(12);
  inner->set_margin_top(24);
  inner->set_margin_bottom(24);
  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  if (options_.leading) {
    auto* slot = Gtk::manage(new Gtk::Box());
    slot->set_size_request(48, 48);
    options_.leading->set_halign(Gtk::ALIGN_CENTER);
    options_.leading->set_valign(Gtk::ALIGN_CENTER);
    slot->pack_start(*options_.leading, true, true);
    header->pack_start(*slot, false, false);
  }
  auto* title = styledLabel(options_.title, "title-large");
  // The narrowest panel leaves a long module name too little room on one line: it goes on to a second before it
  // is cut.
  title->set_line_wrap(true);
  title->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  title->set_lines(2);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_xalign(0);
  title->set_valign(Gtk::ALIGN_CENTER);
  title->set_hexpand(true);
  title_ = title;
  header->pack_start(*title, true, true);
  if (options_.onCreate) {
    create_ = Gtk::manage(new Gtk::Button());
    addClass(*create_, "icon-button");
    addClass(*create_, "filled");
    create_->add(*Gtk::manage(new IconLabel(icons::add, 24)));
    create_->set_size_request(40, 40);
    create_->set_border_width(0);
    create_->set_margin_start(4);
    create_->set_margin_end(4);
    create_->set_valign(Gtk::ALIGN_CENTER);
    if (options_.createTooltip) create_->set_tooltip_text(*options_.createTooltip);
    create_->set_name(options_.createButtonKey);
    connectHandler(create_->signal_clicked(), [this] { platform::async::unawaited(options_.onCreate()); });
    header->pack_start(*create_, false, false);
  }
  inner->pack_start(*header, false, false);
  if (options_.searchController) {
    auto* search = Gtk::manage(new SearchBarWidget(options_.searchController, texts, 100000.0));
    search->set_name(options_.searchFieldKey);
    search->set_margin_top(32);
    inner->pack_start(*search, false, false);
  }
  if (options_.sidePanelContent) {
    // Right under the search field; without one, the header's gap of 32 is its own.
    if (!options_.searchController) options_.sidePanelContent->set_margin_top(32);
    inner->pack_start(*options_.sidePanelContent, true, true);
  }
  panel_->pack_start(*inner, true, true);
  pack_start(*panel_, false, false);
  main_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  if (options_.content) main_->pack_start(*options_.content, true, true);
  pack_start(*main_, true, true);
  panel_->set_visible(!options_.hideSidePanel);
  panel_->set_no_show_all(options_.hideSidePanel);
}

void ModuleInitialPage::setSidePanelHidden(bool hidden) {
  if (options_.hideSidePanel == hidden) return;
  options_.hideSidePanel = hidden;
  panel_->set_no_show_all(hidden);
  if (hidden) {
    panel_->hide();
  } else if (panel_->get_children().empty() || panel_->get_children().front()->get_visible()) {
    panel_->show();
  } else {
    // Made hidden: its content was never shown.
    panel_->show_all();
  }
  queue_resize();
}

void ModuleInitialPage::get_preferred_width_vfunc(int& minimum, int& natural) const {
  int pm = 0, pn = 0, mm = 0, mn = 0;
  if (panel_->get_visible()) panel_->get_preferred_width(pm, pn);
  main_->get_preferred_width(mm, mn);
  minimum = mm + (options_.hideSidePanel ? 0 : std::max(pm, 252));
  natural = std::max(minimum, mn + (options_.hideSidePanel ? 0 : 388));
}

void ModuleInitialPage::on_size_allocate(Gtk::Allocation& allocation) {
  // The box's own layout is not run: it would lay both children out at widths of its own first, which costs a
  // whole second layout of the module's content on every pass.
  set_allocation(allocation);
  // The panel's width follows the page's width; the main area takes exactly the rest.
  const int W = allocation.get_width();
  const int panelWidth = static_cast<int>(std::lround(sidePanelWidth(W, options_.hideSidePanel, options_.contentMinWidth)));
  GdkRectangle clip = *allocation.gobj();
  auto place = [&clip](Gtk::Widget& child, Gtk::Allocation area) {
    child.size_allocate(area);
    GdkRectangle drawn = *child.get_clip().gobj();
    gdk_rectangle_union(&clip, &drawn, &clip);
  };
  if (panel_->get_visible()) place(*panel_, Gtk::Allocation(allocation.get_x(), allocation.get_y(), panelWidth, allocation.get_height()));
  place(*main_, Gtk::Allocation(allocation.get_x() + panelWidth, allocation.get_y(), std::max(0, W - panelWidth),
                                allocation.get_height()));
  Gtk::Allocation drawn(clip.x, clip.y, clip.width, clip.height);
  set_clip(drawn);
}

bool ModuleInitialPage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The page's fill, drawn here since the box's own drawing follows the layout it no longer runs.
  auto style = get_style_context();
  const int width = get_allocated_width(), height = get_allocated_height();
  style->render_background(cr, 0, 0, width, height);
  style->render_frame(cr, 0, 0, width, height);
  if (panel_->get_visible()) propagate_draw(*panel_, cr);
  propagate_draw(*main_, cr);
  return false;
}

LocaleSelector::LocaleSelector(platform::locator::Locator& locator)
    : locator_(&locator), configurations_(locator.get<AppConfigurations>()) {
  set_name("nav_rail_language_selector");
  addClass(*this, "locale-selector");
  set_relief(Gtk::RELIEF_NONE);
  std::weak_ptr<bool> alive = alive_;
  listener_ = configurations_->addListener([this, alive] {
    auto living = alive.lock();
    if (living && *living) rebuild();
  });
  connectHandler(signal_clicked(), [this] {
    if (menu_) {
      menu_->popdown();
    } else {
      openMenu();
    }
  });
  rebuild();
}

LocaleSelector::~LocaleSelector() {
  *alive_ = false;
  configurations_->removeListener(listener_);
  if (menu_) menu_->popdown();
}

Locale LocaleSelector::currentLocale() const {
  return LocaleProvider::instance().resolve(configurations_->locale().value_or(Locale("en", "GB")));
}

void LocaleSelector::rebuild() {
  if (get_child()) remove();
  const Locale locale = currentLocale();
  const ColorScheme& scheme = mainTheme().colorScheme;
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  try {
    row->pack_start(*ColoredSvg::fromAsset(localeFlagAsset(locale), Color(0), 20, 20), false, false);
  } catch (const std::exception&) {
    // No flag: the short name still tells the language.
  }
  auto* name = styledLabel(localeShortName(locale), "label-large");
  addClass(*name, "muted");
  row->pack_start(*name, false, false);
  row->pack_start(*Gtk::manage(new IconLabel(kArrowDropDownIcon, 18, scheme.onSurfaceVariantOrOnSurface())), false,
                  false);
  add(*row);
  row->show_all();
}

void LocaleSelector::openMenu() {
  auto* host = platform::ui::OverlayHost::of(*this);
  if (!host) return;
  entries_.clear();
  const Locale current = currentLocale();
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  for (const Locale& locale : LocaleProvider::instance().supportedLocales()) {
    const std::string tag = convertToString(locale);
    auto* entry = Gtk::manage(new Gtk::Button());
    addClass(*entry, "menu-entry");
    entry->set_name("nav_rail_language_option:" + tag);
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    auto* slot = Gtk::manage(new Gtk::Box());
    slot->set_size_request(20, 20);
    if (locale == current) slot->pack_start(*Gtk::manage(new IconLabel(icons::check, 20, mainTheme().colorScheme.onSurface)), true, true);
    line->pack_start(*slot, false, false);
    line->pack_start(*styledLabel(localeName(locale), "body-medium"), false, false);
    entry->add(*line);
    connectHandler(entry->signal_clicked(), [this, locale] {
      if (menu_) menu_->popdown();
      LocaleProvider::instance().changeLocale(*locator_, locale);
    });
    column->pack_start(*entry, false, false);
    entries_.emplace_back(tag, entry);
  }
  std::weak_ptr<bool> alive = alive_;
  menu_ = host->showPopup(*this, column, std::nullopt, Gtk::POS_BOTTOM);
  addClass(*menu_, "menu");
  connectHandler(menu_->signal_closed(), [this, alive] {
    auto living = alive.lock();
    if (!living || !*living) return;
    menu_ = nullptr;
    entries_.clear();
  });
}

Gtk::Button* LocaleSelector::menuEntry(const std::string& tag) const {
  for (const auto& [t, entry] : entries_) {
    if (t == tag) return entry;
  }
  return nullptr;
}

}  // namespace veltra::core
