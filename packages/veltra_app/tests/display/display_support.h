#pragma once
// What the shell's display tests read off a widget tree: the texts shown and the widgets of a kind.

#include <gtkmm/container.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <string>
#include <vector>

namespace veltra::app::screens {

// Every text of the visible labels below a widget, in tree order.
inline void collectTexts(Gtk::Widget& widget, std::vector<std::string>& out) {
  if (!widget.get_visible()) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (auto* child : container->get_children()) collectTexts(*child, out);
  }
}

inline bool shows(Gtk::Widget& widget, const std::string& text) {
  std::vector<std::string> texts;
  collectTexts(widget, texts);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

template <class T>
T* findWidget(Gtk::Widget& widget) {
  if (auto* found = dynamic_cast<T*>(&widget)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (auto* child : container->get_children()) {
      if (auto* found = findWidget<T>(*child)) return found;
    }
  }
  return nullptr;
}

}  // namespace veltra::app::screens
