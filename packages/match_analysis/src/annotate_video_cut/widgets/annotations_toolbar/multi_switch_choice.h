#pragma once
// A rounded switch of a few labelled choices, one button each. The choice starts from the initial value and
// after that only presses change it; pressing the chosen one does nothing.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_model.h"
#include "annotate_video_cut/widgets/annotations_toolbar/toolbar_buttons.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::annotate {

template <class T>
struct ButtonMultiSwitchChoice {
  T value;
  std::string label;
};

template <class T>
class MultiSwitchChoice : public Gtk::Box {
 public:
  static constexpr int kMinButtonWidth = 98;
  static constexpr int kButtonHeight = 40;

  MultiSwitchChoice(std::vector<ButtonMultiSwitchChoice<T>> choices, T initial, const core::ColorScheme& scheme,
                    std::function<void(T)> onChanged = {})
      : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), scheme_(scheme), selection_(initial), onChanged_(std::move(onChanged)) {
    set_name("multi_switch_choice");
    set_valign(Gtk::ALIGN_CENTER);
    setToolbarCss(*this, "box#multi_switch_choice { background-color: " +
                             toolbarCssColour(scheme.surfaceContainerHighest) +
                             "; border-radius: 200px; padding: 4px; }");
    for (auto& choice : choices) {
      auto* button = Gtk::make_managed<Gtk::Button>();
      auto* label = Gtk::make_managed<Gtk::Label>(choice.label);
      button->add(*label);
      // A filled button's 40: the switch stands as high as the tools bar beside it.
      button->set_size_request(kMinButtonWidth, kButtonHeight);
      button->set_focus_on_click(false);
      T value = choice.value;
      connectHandler(button->signal_clicked(), [this, value] { press(value); });
      pack_start(*button, false, false);
      entries_.push_back({std::move(choice), button, label});
    }
    restyle();
    show_all_children();
  }

  const T& selected() const { return selection_.selected(); }
  Gtk::Button& buttonOf(const T& value) {
    for (auto& e : entries_) {
      if (e.choice.value == value) return *e.button;
    }
    return *entries_.front().button;
  }
  // The text colour a choice's label shows now.
  core::Color labelColour(const T& value) const {
    return value == selection_.selected() ? scheme_.onInverseSurface : scheme_.onSurface;
  }

 private:
  struct Entry {
    ButtonMultiSwitchChoice<T> choice;
    Gtk::Button* button;
    Gtk::Label* label;
  };

  void press(const T& value) {
    if (!selection_.press(value)) return;
    if (onChanged_) onChanged_(value);
    restyle();
  }

  void restyle() {
    for (auto& e : entries_) {
      bool chosen = e.choice.value == selection_.selected();
      core::Color bg = chosen ? scheme_.onSurface : core::Color(0);
      // Elevation 1 on the chosen one.
      std::string shadow = chosen ? "0 1px 2px rgba(0,0,0,0.3)" : "none";
      setToolbarCss(*e.button, "button { background-image: none; background-color: " + toolbarCssColour(bg) +
                                   "; border: none; border-radius: 200px; box-shadow: " + shadow +
                                   "; min-height: 0; padding: 0 16px; }");
      setToolbarCss(*e.label, "label { color: " + toolbarCssColour(labelColour(e.choice.value)) +
                                  "; font-weight: 500; font-size: 14px; }");
    }
  }

  core::ColorScheme scheme_;
  MultiSwitchSelection<T> selection_;
  std::function<void(T)> onChanged_;
  std::vector<Entry> entries_;
};

}  // namespace veltra::match_analysis::annotate
