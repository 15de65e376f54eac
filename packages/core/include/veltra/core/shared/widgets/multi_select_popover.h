#pragma once
// A searchable multi-select drop-down: a popover over a widget with a search entry and one check row per option.
// Typing keeps the options whose text or second line contain the typed text (both trimmed, without accents, in lower
// case); the choices survive the filtering. With nothing to show, a line says so. The confirming button reports the
// ticked options, in the order they were offered, and closes the popover.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace veltra::core {

struct MultiSelectOption {
  std::string text;
  std::optional<std::string> secondLine;
};

// Whether the option shows for the typed text.
bool multiSelectOptionMatches(const MultiSelectOption& option, const std::string& typed);

class MultiSelectPopover : public Gtk::Popover {
 public:
  MultiSelectPopover(Gtk::Widget& relativeTo, std::vector<MultiSelectOption> options, const std::string& searchHint,
                     const std::string& confirmLabel, std::function<void(std::vector<std::size_t>)> onConfirm);
  // The options ticked at start.
  void setChosen(const std::vector<std::size_t>& chosen);
  // The line shown when no option passes the search: `noResults` for a typed text, else `noOptions`.
  void setEmptyTexts(std::string noResults, std::string noOptions);
  Gtk::Label& emptyLine() { return empty_; }
  Gtk::SearchEntry& searchEntry() { return search_; }
  Gtk::Button& confirmButton() { return confirm_; }
  // The check rows as offered (hidden ones included) and the indexes of those shown for the typed text.
  Gtk::CheckButton& check(std::size_t index) { return *checks_.at(index); }
  std::vector<std::size_t> shownOptions() const;
  std::vector<std::size_t> chosenOptions() const;

 private:
  void filter();
  std::vector<MultiSelectOption> options_;
  std::function<void(std::vector<std::size_t>)> onConfirm_;
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::SearchEntry search_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Button confirm_;
  Gtk::Label empty_;
  std::string noResults_, noOptions_;
  std::vector<Gtk::CheckButton*> checks_;
};

}  // namespace veltra::core
