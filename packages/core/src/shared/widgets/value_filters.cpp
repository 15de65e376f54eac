#include "veltra/core/shared/widgets/value_filters.h"

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include <algorithm>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/tooltips.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widget_parts.h"

namespace veltra::core {

using platform::ui::connectHandler;

using widget_parts::addClass;
using widget_parts::styledLabel;

namespace {
constexpr std::uint32_t kArrowDropDown = 0xE5C5;

}  // namespace

FilterChipLook oneValueChipLook(const std::string& label, const std::optional<std::string>& chosen, bool clearable) {
  FilterChipLook look;
  look.text = chosen.value_or(label);
  const bool cleared = clearable && chosen.has_value();
  look.showArrow = !cleared;
  look.selected = cleared;
  look.showCheckmark = cleared;
  look.removable = cleared;
  return look;
}

FilterChipLook moreThanOneValueChipLook(const std::string& label, const std::vector<std::string>& chosen,
                                        bool showCheckmark, bool alwaysShowArrow) {
  FilterChipLook look;
  if (chosen.empty()) {
    look.text = label;
  } else {
    look.text = chosen.front();
    if (chosen.size() > 1) look.more = ", +" + std::to_string(chosen.size() - 1);
  }
  look.showArrow = chosen.empty() || alwaysShowArrow;
  look.selected = !chosen.empty();
  look.showCheckmark = look.selected && showCheckmark;
  look.removable = !chosen.empty();
  return look;
}

std::vector<int> filterEntriesForSearch(const std::vector<std::string>& labels, const std::optional<std::string>& search) {
  std::vector<int> shown;
  const std::string needle = search ? normalize(*search) : std::string();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (needle.empty() || normalize(labels[i]).find(needle) != std::string::npos) shown.push_back(static_cast<int>(i));
  }
  return shown;
}

std::vector<int> updatedChoice(std::vector<int> chosen, int p, bool ticked) {
  if (ticked) {
    chosen.push_back(p);
  } else if (auto it = std::find(chosen.begin(), chosen.end(), p); it != chosen.end()) {
    chosen.erase(it);
  }
  return chosen;
}

FilterChip::FilterChip(Style style, std::function<Gtk::Widget*()> buildMenu, std::function<void()> onRemove,
                       std::function<void()> onMenuClosed)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      style_(std::move(style)),
      buildMenu_(std::move(buildMenu)),
      onRemove_(std::move(onRemove)),
      onMenuClosed_(std::move(onMenuClosed)) {
  addClass(*this, "filter-chip");
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_START);
  const ColorScheme& scheme = mainTheme().colorScheme;
  const Color border = style_.side.value_or(scheme.outline);
  std::string declarations = "border-color: " + cssColor(border) + ";";
  if (style_.color) declarations += " background-color: " + cssColor(*style_.color) + ";";
  widget_parts::styleWidget(*this, declarations);

  body_ = Gtk::manage(new Gtk::Button());
  addClass(*body_, "filter-chip-body");
  body_->set_relief(Gtk::RELIEF_NONE);
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  check_ = Gtk::manage(new IconLabel(icons::check, 18));
  check_->set_margin_end(8);
  check_->set_no_show_all(true);
  content->pack_start(*check_, false, false);
  if (style_.icon) {
    auto* icon = Gtk::manage(new IconLabel(*style_.icon, 18, border));
    icon->set_margin_end(8);
    content->pack_start(*icon, false, false);
  }
  text_ = styledLabel("", "label-large");
  text_->set_ellipsize(Pango::ELLIPSIZE_END);
  text_->set_lines(1);
  content->pack_start(*text_, false, true);
  more_ = styledLabel("", "label-large");
  addClass(*more_, "muted");
  more_->set_no_show_all(true);
  content->pack_start(*more_, false, false);
  arrow_ = Gtk::manage(new IconLabel(kArrowDropDown, 18));
  arrow_->set_margin_start(8);
  arrow_->set_no_show_all(true);
  content->pack_start(*arrow_, false, false);
  body_->add(*content);
  connectHandler(body_->signal_clicked(), [this] { toggleMenu(); });
  pack_start(*body_, false, false);

  remove_ = Gtk::manage(new Gtk::Button());
  addClass(*remove_, "filter-chip-remove");
  remove_->set_relief(Gtk::RELIEF_NONE);
  auto* cross = Gtk::manage(new IconLabel(icons::close, 18));
  // Shown now: the button itself is left out of show_all, so its icon would stay hidden with it.
  cross->show();
  remove_->add(*cross);
  remove_->set_no_show_all(true);
  connectHandler(remove_->signal_clicked(), [this] {
    if (onRemove_) onRemove_();
    closeMenu();
  });
  pack_start(*remove_, false, false);
}

FilterChip::~FilterChip() {
  *alive_ = false;
  if (menu_) menu_->popdown();
}

void FilterChip::setLook(const FilterChipLook& look) {
  look_ = look;
  text_->set_text(look.text);
  more_->set_text(look.more);
  more_->set_visible(!look.more.empty());
  arrow_->set_visible(look.showArrow);
  check_->set_visible(look.showCheckmark);
  remove_->set_visible(look.removable);
  if (look.selected) {
    addClass(*this, "selected");
  } else {
    get_style_context()->remove_class("selected");
  }
  text_->show();
  body_->show_all_children();
}

void FilterChip::openMenu() {
  if (menu_) return;
  menuBox_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  addClass(*menuBox_, "filter-menu");
  if (Gtk::Widget* content = buildMenu_()) menuBox_->pack_start(*content, false, false);
  std::weak_ptr<bool> alive = alive_;
  auto closed = [this, alive] {
    if (!alive.lock()) return;
    menu_ = nullptr;
    menuBox_ = nullptr;
    if (onMenuClosed_) onMenuClosed_();
  };
  if (auto* host = platform::ui::OverlayHost::of(*this)) {
    menu_ = host->showPopup(*this, menuBox_, std::nullopt, Gtk::POS_BOTTOM);
    menu_->signal_closed().connect(closed);
  } else {
    // Outside any window host the chip keeps its own pop-up.
    ownMenu_ = std::make_unique<Gtk::Popover>(*this);
    ownMenu_->add(*menuBox_);
    ownMenu_->signal_closed().connect(closed);
    menuBox_->show_all();
    menu_ = ownMenu_.get();
    menu_->popup();
  }
  addClass(*menu_, "menu");
}

void FilterChip::closeMenu() {
  if (menu_) menu_->popdown();
}

void FilterChip::toggleMenu() {
  if (menu_) {
    closeMenu();
  } else {
    openMenu();
  }
}

OneValueFilterView::OneValueFilterView(std::string label, std::vector<std::string> valueLabels,
                                       std::optional<IconData> icon, std::vector<IconData> valueIcons,
                                       std::optional<int> selected, bool clearable,
                                       std::function<void(std::optional<int>)> onSelected,
                                       std::optional<Color> chipColor, std::optional<Color> chipSide)
    : FilterChip(
          Style{std::move(icon), chipColor, chipSide}, [this] { return buildMenu(); },
          [this] {
            selected_.reset();
            refresh();
            if (onSelected_) onSelected_(std::nullopt);
          },
          [this] { entries_.clear(); }),
      label_(std::move(label)),
      valueLabels_(std::move(valueLabels)),
      valueIcons_(std::move(valueIcons)),
      clearable_(clearable),
      onSelected_(std::move(onSelected)),
      input_(selected),
      selected_(selected) {
  refresh();
}

void OneValueFilterView::setSelected(std::optional<int> selected) {
  if (selected == input_) return;
  input_ = selected;
  selected_ = selected;
  refresh();
}

void OneValueFilterView::refresh() {
  std::optional<std::string> chosen;
  if (selected_ && *selected_ >= 0 && *selected_ < static_cast<int>(valueLabels_.size())) {
    chosen = valueLabels_[static_cast<std::size_t>(*selected_)];
  }
  setLook(oneValueChipLook(label_, chosen, clearable_));
}

Gtk::Widget* OneValueFilterView::buildMenu() {
  entries_.clear();
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  for (std::size_t i = 0; i < valueLabels_.size(); ++i) {
    auto* entry = Gtk::manage(new Gtk::Button());
    addClass(*entry, "menu-entry");
    entry->set_relief(Gtk::RELIEF_NONE);
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    if (!valueIcons_.empty() && i < valueIcons_.size()) {
      line->pack_start(*Gtk::manage(new IconLabel(valueIcons_[i], 24)), false, false);
    }
    line->pack_start(*styledLabel(valueLabels_[i], "body-large"), true, true);
    entry->add(*line);
    connectHandler(entry->signal_clicked(), [this, i] { choose(static_cast<int>(i)); });
    column->pack_start(*entry, false, false);
    entries_.push_back(entry);
  }
  return column;
}

void OneValueFilterView::choose(int i) {
  selected_ = i;
  refresh();
  closeMenu();
  if (onSelected_) onSelected_(i);
}

Gtk::Button* OneValueFilterView::menuEntry(int i) const {
  return i >= 0 && i < static_cast<int>(entries_.size()) ? entries_[static_cast<std::size_t>(i)] : nullptr;
}

MoreThanOneValueFilterView::MoreThanOneValueFilterView(std::string label, std::vector<std::string> valueLabels,
                                                       std::vector<int> selected,
                                                       std::function<void(const std::vector<int>&)> onChanged,
                                                       Options options, std::shared_ptr<const LoadedLocalizations> texts)
    : FilterChip(
          Style{}, [this] { return buildMenu(); },
          [this] {
            selected_.clear();
            refresh();
            if (onChanged_) onChanged_(selected_);
          },
          [this] {
            // The next opening shows every entry again.
            searchText_.reset();
            search_ = nullptr;
            entriesBox_ = nullptr;
            entries_.clear();
            checks_.clear();
          }),
      label_(std::move(label)),
      valueLabels_(std::move(valueLabels)),
      onChanged_(std::move(onChanged)),
      options_(std::move(options)),
      texts_(std::move(texts)),
      input_(selected),
      selected_(std::move(selected)) {
  refresh();
}

void MoreThanOneValueFilterView::setSelected(std::vector<int> selected) {
  if (selected == input_) return;
  input_ = selected;
  selected_ = std::move(selected);
  refresh();
  syncTicks();
}

void MoreThanOneValueFilterView::syncTicks() {
  // The entries stay (one of them may hold the focus); only their ticks follow the choice.
  syncingTicks_ = true;
  for (const auto& [p, check] : checks_) {
    bool ticked = std::find(selected_.begin(), selected_.end(), p) != selected_.end();
    if (check->get_active() != ticked) check->set_active(ticked);
  }
  syncingTicks_ = false;
}

void MoreThanOneValueFilterView::refresh() {
  std::vector<std::string> chosen;
  for (int p : selected_) {
    if (p >= 0 && p < static_cast<int>(valueLabels_.size())) chosen.push_back(valueLabels_[static_cast<std::size_t>(p)]);
  }
  setLook(moreThanOneValueChipLook(label_, chosen, options_.showCheckmark, options_.alwaysShowArrow));
}

void MoreThanOneValueFilterView::updateSelection(int position, std::optional<bool> ticked) {
  if (!ticked || position < 0 || position >= static_cast<int>(valueLabels_.size())) return;
  selected_ = updatedChoice(std::move(selected_), position, *ticked);
  refresh();
  syncTicks();
  if (onChanged_) onChanged_(selected_);
}

Gtk::Widget* MoreThanOneValueFilterView::buildMenu() {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  search_ = nullptr;
  if (options_.showSearch) {
    search_ = Gtk::manage(new SearchWidget(
        SearchWidgetStyle::outlined,
        [this](const std::string& text) {
          searchText_ = text;
          buildEntries();
        },
        false, *texts_));
    search_->set_size_request(kSearchWidth, -1);
    search_->set_margin_start(8);
    search_->set_margin_end(8);
    search_->set_margin_bottom(8);
    column->pack_start(*search_, false, false);
  }
  if (options_.header) {
    if (Gtk::Widget* header = options_.header()) column->pack_start(*header, false, false);
  }
  entriesBox_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  column->pack_start(*entriesBox_, false, false);
  buildEntries();
  return column;
}

void MoreThanOneValueFilterView::buildEntries() {
  if (!entriesBox_) return;
  for (Gtk::Widget* child : entriesBox_->get_children()) entriesBox_->remove(*child);
  entries_.clear();
  checks_.clear();
  const TextStyle& body = mainTheme().textTheme.bodyLarge;
  const platform::ui::FontSpec style{body.fontFamily, body.fontSize, body.fontWeight, body.letterSpacing};
  for (int p : filterEntriesForSearch(valueLabels_, searchText_)) {
    const bool ticked = std::find(selected_.begin(), selected_.end(), p) != selected_.end();
    auto isTicked = [this, p] { return std::find(selected_.begin(), selected_.end(), p) != selected_.end(); };
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    auto* entry = Gtk::manage(new Gtk::Button());
    addClass(*entry, "menu-entry");
    entry->set_relief(Gtk::RELIEF_NONE);
    auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    inner->set_halign(Gtk::ALIGN_START);
    if (options_.leadingBuilder) {
      if (Gtk::Widget* leading = options_.leadingBuilder(p)) inner->pack_start(*leading, false, false);
    }
    auto* text = Gtk::manage(new OverflowTextTooltip(valueLabels_[static_cast<std::size_t>(p)], style));
    // Drawn in the style it is measured in.
    addClass(text->label(), "body-large");
    auto* slot = Gtk::manage(new widget_parts::FixedWidthBox(kEntryTextWidth));
    slot->pack_start(*text, true, true);
    inner->pack_start(*slot, false, false);
    entry->add(*inner);
    connectHandler(entry->signal_clicked(), [this, p, isTicked] {
      bool now = isTicked();
      closeMenu();
      updateSelection(p, !now);
    });
    auto* check = Gtk::manage(new Gtk::CheckButton());
    check->set_active(ticked);
    connectHandler(check->signal_toggled(), [this, p, check] {
      if (!syncingTicks_) updateSelection(p, check->get_active());
    });
    check->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*entry, true, true);
    line->pack_start(*check, false, false);
    entriesBox_->pack_start(*line, false, false);
    entries_.emplace_back(p, entry);
    checks_.emplace_back(p, check);
  }
  entriesBox_->show_all();
  // An open menu takes the new size of its entries at once.
  if (Gtk::Popover* open = menu()) {
    open->queue_resize();
    if (Gtk::Widget* top = get_toplevel()) top->queue_resize();
  }
}

Gtk::Button* MoreThanOneValueFilterView::menuEntry(int position) const {
  for (const auto& [p, e] : entries_) {
    if (p == position) return e;
  }
  return nullptr;
}

Gtk::CheckButton* MoreThanOneValueFilterView::menuCheckbox(int position) const {
  for (const auto& [p, c] : checks_) {
    if (p == position) return c;
  }
  return nullptr;
}

}  // namespace veltra::core
