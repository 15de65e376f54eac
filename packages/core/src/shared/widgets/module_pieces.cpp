#include "veltra/core/shared/widgets/module_pieces.h"

#include <glibmm/main.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stylecontext.h>

#include <numbers>

#include <algorithm>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/eyedropper_frame.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widget_style.h"

namespace veltra::core {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {
bool portuguese(const CoreLocalizations& texts) { return texts.localeName() == "pt"; }
}  // namespace

// --- table chooser --------------------------------------------------------------------------------------------

SelectTableDropdown::SelectTableDropdown(std::optional<Tsid> selectedId, std::vector<TableChoice> offered,
                                         std::vector<TableChoice> allTables, std::function<void(Tsid)> onChanged,
                                         bool tableMissing)
    : selectedId_(selectedId),
      offered_(std::move(offered)),
      all_(std::move(allTables)),
      onChanged_(std::move(onChanged)),
      missing_(tableMissing) {
  set_name("select_table_dropdown");
  set_valign(Gtk::ALIGN_CENTER);
  const ColorScheme& c = mainTheme().colorScheme;
  auto* arrow = Gtk::manage(new IconLabel(0xE5C5, 20));  // drop-down arrow, leading
  row_.pack_start(*arrow, false, false);
  row_.pack_start(name_, false, false);
  add(row_);
  // 40 high in all: 24 of content between the paddings.
  detail::styleWidget(*this, "background-image: none; border: none; border-radius: 200px; padding: 8px 8px 8px 16px; "
                             "min-height: 24px; box-shadow: none; "
                             "background-color: " + cssColor(c.secondaryContainer) + ";");
  detail::styleWidget(name_, "font-size: 14px; font-weight: 500;");
  if (missing_) {
    detail::styleWidget(*this, "background-color: #FEE2E2;");
    detail::styleWidget(name_, "color: #DC2626;");
    set_sensitive(false);
    set_opacity(0.38);
  } else {
    detail::styleWidget(name_, "color: " + cssColor(c.primary) + ";");
  }
  connectHandler(signal_clicked(), [this] { toggleMenu(); });
  refresh();
  show_all();
}

SelectTableDropdown::~SelectTableDropdown() { delete menu_; }

void SelectTableDropdown::setSelectedId(std::optional<Tsid> id) {
  if (id == selectedId_) return;
  selectedId_ = id;
  refresh();
}

void SelectTableDropdown::refresh() {
  auto found = std::find_if(all_.begin(), all_.end(), [&](const TableChoice& t) { return selectedId_ && t.id == *selectedId_; });
  name_.set_text(found == all_.end() ? std::string() : found->name);
}

void SelectTableDropdown::toggleMenu() {
  if (missing_) return;
  if (menuOpen()) {
    menu_->popdown();
    return;
  }
  delete menu_;
  // Made bare and then pointed at this widget: made pointing at it, the widget's hold took the reference
  // our delete releases.
  menu_ = new Gtk::Popover();
  menu_->set_relative_to(*this);
  menu_->get_style_context()->add_class("menu");
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  for (const TableChoice& table : offered_) {
    auto* item = Gtk::manage(new Gtk::Button(table.name));
    item->set_relief(Gtk::RELIEF_NONE);
    item->set_name("select_table_" + table.id.toString());
    Tsid id = table.id;
    connectHandler(item->signal_clicked(), [this, id] {
      menu_->popdown();
      selectedId_ = id;
      refresh();
      // Choosing the table already selected is still reported.
      if (onChanged_) onChanged_(id);
    });
    column->pack_start(*item, false, false);
  }
  menu_->add(*column);
  column->show_all();
  menu_->popup();
}

// --- action-type cards ----------------------------------------------------------------------------------------

std::string columnsStepTitle(DataSourceDisplayType displayType, const CoreLocalizations& texts) {
  bool pt = portuguese(texts);
  if (displayType == DataSourceDisplayType::single) return pt ? "Colunas" : "Columns";
  return pt ? "Listagem" : "List";
}

std::vector<ActionTypeCardTexts> actionTypeCardTexts(const CoreLocalizations& texts) {
  if (portuguese(texts)) {
    return {{"Modo de escrita",
             "Se escolheu um modelo de escrita, os campos obrigatórios serão automaticamente selecionados"},
            {"Modo de visualização", "Selecione os campos que pretende visualizar na fonte de dados, apenas irá "
                                     "visualizar a informação sobre os campos"}};
  }
  return {{"Write mode", "If you chose a write template, mandatory fields will be automatically selected"},
          {"View mode", "Select the fields you want to view in the data source, you will only view information about "
                        "the fields"}};
}

ActionTypeCards::ActionTypeCards(double headerWidth, const CoreLocalizations& texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 24) {
  const ColorScheme& c = mainTheme().colorScheme;
  const std::uint32_t iconsOf[] = {0xF097, 0xE8F4};  // write, view
  auto all = actionTypeCardTexts(texts);
  double width = actionTypeCardWidth(headerWidth);
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    card->set_name(i == 0 ? "action_type_card_write" : "action_type_card_view");
    card->set_size_request(static_cast<int>(width), -1);
    detail::styleWidget(*card, "border: 1px solid " + cssColor(c.outlineVariant) + "; border-radius: 12px; padding: 12px;");
    auto* icon = Gtk::manage(new IconLabel(iconsOf[i], 24));
    icon->set_valign(Gtk::ALIGN_START);
    card->pack_start(*icon, false, false);
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    column->set_size_request(std::max(0, static_cast<int>(width - 62)), -1);
    auto* title = Gtk::manage(new Gtk::Label(all[i].title));
    title->set_halign(Gtk::ALIGN_START);
    detail::styleWidget(*title, "font-size: 14px; font-weight: 500;");
    auto* description = Gtk::manage(new Gtk::Label(all[i].description));
    description->set_halign(Gtk::ALIGN_START);
    description->set_xalign(0);
    description->set_line_wrap(true);
    description->set_max_width_chars(1);
    description->set_size_request(std::max(0, static_cast<int>(width - 62)), -1);
    detail::styleWidget(*description, "font-size: 14px; color: " + cssColor(c.secondary) + ";");
    column->pack_start(*title, false, false);
    column->pack_start(*description, false, false);
    card->pack_start(*column, false, false);
    pack_start(*card, false, false);
    cards_.push_back(card);
  }
  show_all();
}

// --- resize edge ----------------------------------------------------------------------------------------------

HoverSashState::HoverSashState(std::shared_ptr<platform::ui::FrameClock> clock, std::function<void(bool)> onHighlight)
    : clock_(std::move(clock)), onHighlight_(std::move(onHighlight)) {}

HoverSashState::~HoverSashState() { dispose(); }

void HoverSashState::cancel() {
  if (pending_) clock_->removeTimeout(pending_);
  pending_ = 0;
}

void HoverSashState::onEnter() {
  if (disposed_) return;
  cancel();
  std::weak_ptr<bool> alive = alive_;
  pending_ = clock_->addTimeout(kDelayMs, [this, alive] {
    if (alive.expired() || disposed_) return;
    pending_ = 0;
    highlighted_ = true;
    if (onHighlight_) onHighlight_(true);
  });
}

void HoverSashState::onExit() {
  if (disposed_) return;
  cancel();
  if (highlighted_) {
    highlighted_ = false;
    if (onHighlight_) onHighlight_(false);
  }
}

void HoverSashState::dispose() {
  if (disposed_) return;
  cancel();
  disposed_ = true;
  alive_.reset();
}

// --- onboarding segments --------------------------------------------------------------------------------------

SegmentRounding segmentTrackRounding(std::size_t index, std::size_t count) {
  return {index == 0, count > 0 && index + 1 == count};
}

namespace {

class SegmentBar : public Gtk::DrawingArea {
 public:
  SegmentBar(SegmentRounding rounding, bool reached) : rounding_(rounding), reached_(reached) {
    set_size_request(-1, 8);
    set_hexpand(true);
    set_valign(Gtk::ALIGN_CENTER);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cairo_t* c = cr->cobj();
    const ColorScheme& scheme = mainTheme().colorScheme;
    double w = get_allocated_width(), h = 8, r = h / 2;  // the full radius is capped by the bar's height
    auto bar = [&](bool left, bool right) {
      cairo_new_path(c);
      if (left) {
        cairo_arc(c, r, r, r, std::numbers::pi / 2, 3 * std::numbers::pi / 2);
      } else {
        cairo_move_to(c, 0, h);
        cairo_line_to(c, 0, 0);
      }
      if (right) {
        cairo_arc(c, w - r, r, r, -std::numbers::pi / 2, std::numbers::pi / 2);
      } else {
        cairo_line_to(c, w, 0);
        cairo_line_to(c, w, h);
      }
      cairo_close_path(c);
      cairo_fill(c);
    };
    setSourceColor(c, scheme.outlineVariant);
    bar(rounding_.left, rounding_.right);
    if (reached_) {
      setSourceColor(c, scheme.primary);
      bar(true, true);
    }
    return true;
  }

 private:
  SegmentRounding rounding_;
  bool reached_;
};

}  // namespace

OnboardingStepperSegments::OnboardingStepperSegments(
    std::vector<OnboardingStepSegment> steps,
    std::function<Gtk::Widget*(const OnboardingStepSegment&, std::size_t)> nodeBuilder)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  set_homogeneous(true);
  const ColorScheme& scheme = mainTheme().colorScheme;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
    auto* stack = Gtk::manage(new Gtk::Overlay());
    stack->add(*Gtk::manage(new SegmentBar(segmentTrackRounding(i, steps.size()), steps[i].reached)));
    if (nodeBuilder) {
      if (Gtk::Widget* node = nodeBuilder(steps[i], i)) {
        node->set_halign(Gtk::ALIGN_CENTER);
        node->set_valign(Gtk::ALIGN_CENTER);
        stack->add_overlay(*node);
      }
    }
    column->pack_start(*stack, false, false);
    auto* label = Gtk::manage(new Gtk::Label(steps[i].label));
    detail::styleWidget(*label, "font-size: 14px; color: " +
                                    cssColor(steps[i].reached ? scheme.onSurfaceVariantOrOnSurface() : scheme.outline) +
                                    ";");
    column->pack_start(*label, false, false);
    labels_.push_back(label);
    pack_start(*column, true, true);
  }
  show_all();
}

// --- headers with a search bar -------------------------------------------------------------------------------

DossierHeader::DossierHeader(std::shared_ptr<TextController> search, std::shared_ptr<const LoadedLocalizations> texts,
                             Gtk::Widget* createDividerButton, bool loaded)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), loaded_(loaded) {
  search_ = Gtk::manage(new SearchBarWidget(std::move(search), *texts, 500.0));
  search_->set_name("dossier_search_field");
  search_->set_halign(Gtk::ALIGN_CENTER);
  // Over the bar while not loaded: it swallows the pointer.
  guard_ = Gtk::manage(new Gtk::EventBox());
  guard_->set_visible_window(false);
  guard_->add(*search_);
  connectHandler(guard_->signal_button_press_event(), [this](GdkEventButton*) { return !loaded_; });
  connectHandler(guard_->signal_button_release_event(), [this](GdkEventButton*) { return !loaded_; });
  std::vector<Gtk::Widget*> actions;
  if (createDividerButton) {
    createDividerButton->set_size_request(-1, 40);
    actions.push_back(createDividerButton);
  }
  pack_start(*Gtk::manage(new SharedTopBar("Dossier", guard_, actions)), false, false);
  setLoaded(loaded);
  show_all();
}

void DossierHeader::setLoaded(bool loaded) {
  loaded_ = loaded;
  guard_->set_above_child(!loaded);
}

NavigationBarViewHeader::NavigationBarViewHeader(bool hasNavigationBar, SearchBarWidget* searchBar,
                                                 std::vector<Gtk::Widget*> unsavedChangesActions,
                                                 std::function<void(bool)> onCompactChanged,
                                                 std::function<void()> onSettings, const CoreLocalizations& texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), onCompactChanged_(std::move(onCompactChanged)), hasBar_(hasNavigationBar) {
  std::string title = portuguese(texts) ? "Menus" : "Navigation Bar";
  if (!hasNavigationBar) {
    auto* label = Gtk::manage(new Gtk::Label(title));
    label->set_halign(Gtk::ALIGN_START);
    label->get_style_context()->add_class("headline-medium");
    pack_start(*label, false, false);
    show_all();
    return;
  }
  settings_ = Gtk::manage(new Gtk::Button());
  settings_->set_name("navigation_bar_settings");
  settings_->set_relief(Gtk::RELIEF_NONE);
  settings_->add(*Gtk::manage(new IconLabel(0xE8B8, 24)));  // settings
  settings_->set_margin_start(8);
  connectHandler(settings_->signal_clicked(), [onSettings = std::move(onSettings)] {
    if (onSettings) onSettings();
  });
  unsavedChangesActions.push_back(settings_);
  if (searchBar) searchBar->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*Gtk::manage(new SharedTopBar(title, searchBar, unsavedChangesActions)), false, false);
  show_all();
}

void NavigationBarViewHeader::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  bool compact = allocation.get_width() < kCompactBelow;
  if (compact == compact_ || !hasBar_) return;
  compact_ = compact;
  // Told after the layout pass, so that the editor may change its actions.
  std::weak_ptr<bool> alive = alive_;
  onIdleOnce([this, alive, compact] {
    if (!alive.expired() && onCompactChanged_) onCompactChanged_(compact);
  });
}

// --- controller holder ----------------------------------------------------------------------------------------

DisposeControllerOnUnmount::DisposeControllerOnUnmount(std::shared_ptr<TextController> controller, Gtk::Widget& child)
    : controller_(std::move(controller)) {
  pack_start(child, true, true);
}

DisposeControllerOnUnmount::~DisposeControllerOnUnmount() { controller_.reset(); }

}  // namespace veltra::core
