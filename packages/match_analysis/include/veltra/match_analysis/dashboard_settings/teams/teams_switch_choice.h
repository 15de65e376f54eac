#pragma once
// A two-or-more-way switch: a rounded bar of equal buttons, one per choice, each showing its icon when it has one
// and its label otherwise; the selected one is filled. Pressing another button selects it at once and tells the
// change callback; pressing the selected one does nothing.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltra::match_analysis {

template <class T>
struct TeamsSwitchChoice {
  T value;
  std::string label;
  // Makes the icon's view (a managed widget); none: the label is shown. `iconKey` tells icons apart, so the same one is not rebuilt.
  std::function<Gtk::Widget*()> icon;
  std::string iconKey;
};

template <class T>
class TeamsSwitchChoiceWidget : public Gtk::Box {
 public:
  static constexpr int kHeight = 56;
  static constexpr const char* kCssClass = "ma-teams-switch";
  TeamsSwitchChoiceWidget() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
    set_homogeneous(true);
    set_size_request(-1, kHeight);
    get_style_context()->add_class(kCssClass);
  }
  // The buttons are rebuilt only when the choices' values, labels or icons changed; the shown selection follows
  // `selected` when it differs from the one given last time.
  void setChoices(std::vector<TeamsSwitchChoice<T>> choices, T selected, std::function<void(T)> onChange) {
    onChange_ = std::move(onChange);
    if (!sameChoices(choices)) {
      choices_ = std::move(choices);
      for (auto* child : get_children()) discardChild(*child);
      buttons_.clear();
      for (const auto& c : choices_) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        // Equal widths come from the homogeneous bar; an expanding button would widen the bar's own parents.
        button->set_relief(Gtk::RELIEF_NONE);
        button->set_tooltip_text(c.label);
        if (auto* icon = c.icon ? c.icon() : nullptr) {
          button->add(*icon);
        } else {
          auto* label = Gtk::make_managed<Gtk::Label>(c.label);
          label->set_ellipsize(Pango::ELLIPSIZE_END);
          label->set_lines(1);
          button->add(*label);
        }
        const T value = c.value;
        connectHandler(button->signal_clicked(), [this, value] { onSelectedChoiceChange(value); });
        pack_start(*button, true, true);
        buttons_.push_back(button);
      }
      show_all();
    }
    if (!given_ || !(*given_ == selected)) {
      given_ = selected;
      selected_ = selected;
    }
    restyle();
  }
  const T& selectedChoice() const { return selected_; }
  // The button of that value, if it is a choice.
  Gtk::Button* buttonOf(const T& value) const {
    for (std::size_t i = 0; i < choices_.size(); ++i)
      if (choices_[i].value == value) return buttons_[i];
    return nullptr;
  }
  // Shows its icon rather than its label.
  bool showsIcon(const T& value) const {
    for (const auto& c : choices_)
      if (c.value == value) return static_cast<bool>(c.icon);
    return false;
  }

 private:
  bool sameChoices(const std::vector<TeamsSwitchChoice<T>>& other) const {
    if (other.size() != choices_.size()) return false;
    for (std::size_t i = 0; i < other.size(); ++i) {
      const auto &a = other[i], &b = choices_[i];
      if (!(a.value == b.value) || a.label != b.label || static_cast<bool>(a.icon) != static_cast<bool>(b.icon) ||
          a.iconKey != b.iconKey)
        return false;
    }
    return true;
  }
  void onSelectedChoiceChange(T value) {
    if (value == selected_) return;
    selected_ = value;
    restyle();
    if (onChange_) onChange_(value);
  }
  void restyle() {
    for (std::size_t i = 0; i < choices_.size(); ++i) {
      auto style = buttons_[i]->get_style_context();
      if (choices_[i].value == selected_) {
        style->add_class("selected");
      } else {
        style->remove_class("selected");
      }
    }
  }

  std::vector<TeamsSwitchChoice<T>> choices_;
  std::vector<Gtk::Button*> buttons_;
  std::optional<T> given_;
  T selected_{};
  std::function<void(T)> onChange_;
};

}  // namespace veltra::match_analysis
