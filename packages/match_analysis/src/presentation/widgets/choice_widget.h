#pragma once
// A grid of choices in rows of `columns`: outlined cards with an optional icon, a title and a description; the
// selected one has a 2-unit border in the primary colour and a fill, disabled ones are greyed and ignore clicks.
// The grid keeps no selection: the owner stores the choice and calls setSelected (or builds it again).
//
//   ChoiceWidget<SaveKind> grid({{SaveKind::one, "Single video", "All cuts in one"}, ...}, SaveKind::one,
//                               [&](SaveKind k) { kind = k; grid.setSelected(k); });

#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/grid.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/models/icon_data.h"

namespace veltra::match_analysis::presentation {

template <class T>
struct ChoiceGridValue {
  T value;
  std::string title;
  std::string description;
  bool enabled = true;
  std::optional<core::IconData> icon;
};

// One card.
class ChoiceItemWidget : public Gtk::EventBox {
 public:
  ChoiceItemWidget(const std::string& title, const std::string& description, bool enabled,
                   const std::optional<core::IconData>& icon, std::function<void()> onTap);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  bool enabled() const { return enabled_; }

 private:
  void restyle();
  bool enabled_;
  bool selected_ = false;
  Glib::RefPtr<Gtk::CssProvider> css_;
};

// The grid without its value type: cards by index.
class ChoiceGrid : public Gtk::Grid {
 public:
  struct Card {
    std::string title, description;
    bool enabled = true;
    std::optional<core::IconData> icon;
  };
  ChoiceGrid(std::vector<Card> cards, int columns, std::function<void(int)> onTap);
  void setSelectedIndex(int index);
  ChoiceItemWidget& card(int index) { return *cards_.at(static_cast<std::size_t>(index)); }
  int count() const { return static_cast<int>(cards_.size()); }

 private:
  std::vector<ChoiceItemWidget*> cards_;
};

template <class T>
class ChoiceWidget : public ChoiceGrid {
 public:
  ChoiceWidget(std::vector<ChoiceGridValue<T>> values, T selected, std::function<void(T)> onChanged = {},
               int columns = 2)
      : ChoiceGrid(cardsOf(values), columns, [this](int i) { tapped(i); }), values_(std::move(values)),
        onChanged_(std::move(onChanged)) {
    setSelected(selected);
  }
  void setSelected(const T& selected) {
    int index = -1;
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (values_[i].value == selected) index = static_cast<int>(i);
    }
    setSelectedIndex(index);
  }
  const std::vector<ChoiceGridValue<T>>& values() const { return values_; }

 private:
  static std::vector<Card> cardsOf(const std::vector<ChoiceGridValue<T>>& values) {
    std::vector<Card> cards;
    for (const auto& v : values) cards.push_back({v.title, v.description, v.enabled, v.icon});
    return cards;
  }
  void tapped(int index) {
    const auto& v = values_.at(static_cast<std::size_t>(index));
    if (v.enabled && onChanged_) onChanged_(v.value);
  }
  std::vector<ChoiceGridValue<T>> values_;
  std::function<void(T)> onChanged_;
};

}  // namespace veltra::match_analysis::presentation
