#pragma once
// The chips of filter bars: one value out of a list (or none), or any number of values with check boxes, an
// optional search field and header in the menu. A choice is a value: two values with the same text stay apart.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/models/color.h"
#include "veltra/core/shared/models/icon_data.h"

namespace Gtk {
class Button;
class CheckButton;
class Label;
class Popover;
}  // namespace Gtk

namespace veltra::core {

class IconLabel;
class SearchWidget;

// What the chip shows.
struct FilterChipLook {
  std::string text;
  // Drawn after the text in the secondary style (", +2"); empty for none.
  std::string more;
  bool showArrow = true;
  bool selected = false;
  bool showCheckmark = false;
  bool removable = false;
  friend bool operator==(const FilterChipLook&, const FilterChipLook&) = default;
};

// One value: the chosen text (or the label), the arrow unless a clearable choice is made.
FilterChipLook oneValueChipLook(const std::string& label, const std::optional<std::string>& chosen, bool clearable);
// Several values, by their texts in the order they were chosen: none shows the label, one its text, more the
// first followed by ", +" and the count of the others.
FilterChipLook moreThanOneValueChipLook(const std::string& label, const std::vector<std::string>& chosen,
                                        bool showCheckmark, bool alwaysShowArrow);
// The positions of the texts shown for a search: all while it is empty, else those whose normalised text
// (trimmed, without accents, lower case) contains the normalised search text.
std::vector<int> filterEntriesForSearch(const std::vector<std::string>& labels, const std::optional<std::string>& search);
// The chosen positions after ticking (appended) or unticking (first occurrence removed) position p.
std::vector<int> updatedChoice(std::vector<int> chosen, int p, bool ticked);

// The chip with its drop-down menu: a button that opens and closes the menu, and the remove button.
class FilterChip : public Gtk::Box {
 public:
  struct Style {
    std::optional<IconData> icon;
    std::optional<Color> color;
    // Border colour; none: the colour scheme's outline.
    std::optional<Color> side;
  };
  FilterChip(Style style, std::function<Gtk::Widget*()> buildMenu, std::function<void()> onRemove,
             std::function<void()> onMenuClosed = {});
  ~FilterChip() override;
  void setLook(const FilterChipLook& look);
  const FilterChipLook& look() const { return look_; }
  Gtk::Button& body() { return *body_; }
  Gtk::Button& removeButton() { return *remove_; }
  bool menuOpen() const { return menu_ != nullptr; }
  void openMenu();
  void closeMenu();
  void toggleMenu();
  Gtk::Popover* menu() const { return menu_; }

 private:
  Style style_;
  std::function<Gtk::Widget*()> buildMenu_;
  std::function<void()> onRemove_;
  std::function<void()> onMenuClosed_;
  FilterChipLook look_;
  Gtk::Button* body_;
  Gtk::Button* remove_;
  IconLabel* check_;
  Gtk::Label* text_;
  Gtk::Label* more_;
  IconLabel* arrow_;
  Gtk::Box* menuBox_ = nullptr;
  Gtk::Popover* menu_ = nullptr;
  std::unique_ptr<Gtk::Popover> ownMenu_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One value, over positions; OneValueFilter keeps the values.
class OneValueFilterView : public FilterChip {
 public:
  OneValueFilterView(std::string label, std::vector<std::string> valueLabels, std::optional<IconData> icon,
                     std::vector<IconData> valueIcons, std::optional<int> selected, bool clearable,
                     std::function<void(std::optional<int>)> onSelected, std::optional<Color> chipColor = std::nullopt,
                     std::optional<Color> chipSide = std::nullopt);
  // The screen's rebuild: a choice other than the one it passed before replaces the filter's own.
  void setSelected(std::optional<int> selected);
  std::optional<int> selected() const { return selected_; }
  // Menu entry i, while the menu is open.
  Gtk::Button* menuEntry(int i) const;

 private:
  Gtk::Widget* buildMenu();
  void choose(int i);
  void refresh();
  std::string label_;
  std::vector<std::string> valueLabels_;
  std::vector<IconData> valueIcons_;
  bool clearable_;
  std::function<void(std::optional<int>)> onSelected_;
  std::optional<int> input_;
  std::optional<int> selected_;
  std::vector<Gtk::Button*> entries_;
};

template <class T>
class OneValueFilter : public OneValueFilterView {
 public:
  OneValueFilter(std::string label, std::vector<T> values, std::vector<std::string> valueLabels,
                 std::optional<T> selectedValue, bool clearable, std::function<void(std::optional<T>)> onSelected,
                 std::optional<IconData> icon = std::nullopt, std::vector<IconData> valueIcons = {},
                 std::optional<Color> chipColor = std::nullopt, std::optional<Color> chipSide = std::nullopt)
      : OneValueFilterView(std::move(label), std::move(valueLabels), std::move(icon), std::move(valueIcons),
                           indexOf(values, selectedValue), clearable,
                           [this](std::optional<int> i) {
                             if (!onSelected_) return;
                             if (i) {
                               onSelected_(values_.at(static_cast<std::size_t>(*i)));
                             } else {
                               onSelected_(std::nullopt);
                             }
                           },
                           chipColor, chipSide),
        values_(std::move(values)),
        onSelected_(std::move(onSelected)) {}

  void setSelectedValue(const std::optional<T>& value) { setSelected(indexOf(values_, value)); }
  std::optional<T> selectedValue() const {
    auto i = selected();
    if (!i) return std::nullopt;
    return values_.at(static_cast<std::size_t>(*i));
  }

 private:
  static std::optional<int> indexOf(const std::vector<T>& values, const std::optional<T>& value) {
    if (!value) return std::nullopt;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i] == *value) return static_cast<int>(i);
    }
    return std::nullopt;
  }
  std::vector<T> values_;
  std::function<void(std::optional<T>)> onSelected_;
};

// Several values, over positions; MoreThanOneValueFilter keeps the values.
class MoreThanOneValueFilterView : public FilterChip {
 public:
  struct Options {
    // The view shown before each entry's text in the menu (made again whenever the menu is).
    std::function<Gtk::Widget*(int position)> leadingBuilder;
    bool showSearch = false;
    bool showCheckmark = false;
    bool alwaysShowArrow = false;
    // Placed above the entries (made again whenever the menu is).
    std::function<Gtk::Widget*()> header;
  };
  static constexpr int kSearchWidth = 300;
  static constexpr int kEntryTextWidth = 150;

  MoreThanOneValueFilterView(std::string label, std::vector<std::string> valueLabels, std::vector<int> selected,
                             std::function<void(const std::vector<int>&)> onChanged, Options options,
                             std::shared_ptr<const LoadedLocalizations> texts);
  // The screen's rebuild: a choice other than the one it passed before replaces the filter's own.
  void setSelected(std::vector<int> selected);
  const std::vector<int>& selected() const { return selected_; }
  // The one place where an entry's choice changes; none changes nothing.
  void updateSelection(int position, std::optional<bool> ticked);
  const std::optional<std::string>& searchText() const { return searchText_; }
  // While the menu is open: the entry of the position, its check box, the search field (when shown).
  Gtk::Button* menuEntry(int position) const;
  Gtk::CheckButton* menuCheckbox(int position) const;
  SearchWidget* searchField() const { return search_; }

 private:
  Gtk::Widget* buildMenu();
  void buildEntries();
  void syncTicks();
  void refresh();
  std::string label_;
  std::vector<std::string> valueLabels_;
  std::function<void(const std::vector<int>&)> onChanged_;
  bool syncingTicks_ = false;
  Options options_;
  std::shared_ptr<const LoadedLocalizations> texts_;
  std::vector<int> input_;
  std::vector<int> selected_;
  std::optional<std::string> searchText_;
  SearchWidget* search_ = nullptr;
  Gtk::Box* entriesBox_ = nullptr;
  std::vector<std::pair<int, Gtk::Button*>> entries_;
  std::vector<std::pair<int, Gtk::CheckButton*>> checks_;
};

template <class T>
class MoreThanOneValueFilter : public MoreThanOneValueFilterView {
 public:
  MoreThanOneValueFilter(std::string label, std::vector<T> values, std::vector<std::string> valueLabels,
                         const std::vector<T>& selectedValues, std::function<void(const std::vector<T>&)> onChanged,
                         Options options, std::shared_ptr<const LoadedLocalizations> texts)
      : MoreThanOneValueFilterView(std::move(label), std::move(valueLabels), positionsOf(values, selectedValues),
                                   [this](const std::vector<int>& chosen) {
                                     if (onChanged_) onChanged_(valuesAt(chosen));
                                   },
                                   std::move(options), std::move(texts)),
        values_(std::move(values)),
        onChanged_(std::move(onChanged)) {}

  void setSelectedValues(const std::vector<T>& chosen) { setSelected(positionsOf(values_, chosen)); }
  std::vector<T> selectedValues() const { return valuesAt(selected()); }

 private:
  static std::vector<int> positionsOf(const std::vector<T>& values, const std::vector<T>& chosen) {
    std::vector<int> out;
    for (const auto& c : chosen) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == c) {
          out.push_back(static_cast<int>(i));
          break;
        }
      }
    }
    return out;
  }
  std::vector<T> valuesAt(const std::vector<int>& positions) const {
    std::vector<T> out;
    for (int p : positions) out.push_back(values_.at(static_cast<std::size_t>(p)));
    return out;
  }
  std::vector<T> values_;
  std::function<void(const std::vector<T>&)> onChanged_;
};

}  // namespace veltra::core
