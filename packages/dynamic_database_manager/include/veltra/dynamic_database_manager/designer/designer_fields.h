#pragma once
// The small controls of a table's details: the name field that checks a name and hands it on when the user leaves
// it, the selector of the most values a cell may hold ("∞" for no limit) and the help button of a heading.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "veltra/dynamic_database_manager/designer/designer_rules.h"

namespace veltra::dynamic_database_manager {

// The name field of a row: checks each edit and shows the message under the text; leaving it (or Enter) hands on
// the trimmed text when it is valid and changed, and puts the last committed text back otherwise; Escape puts it
// back too.
struct NameFieldOptions {
  std::string initial;
  std::string key;
  std::string hint;
  // Column names: at most 30 characters, beginning with a letter or "_".
  bool columnInput = false;
  // The message for an empty name.
  std::string emptyMessage;
  // Further checks of a trimmed, non-empty text.
  std::function<std::optional<std::string>(const std::string&)> validator;
  std::function<void(std::string)> onCommit;
};
class NameField : public Gtk::Box {
 public:
  explicit NameField(NameFieldOptions options);
  Gtk::Entry& entry() { return entry_; }
  // The message shown, empty when none.
  std::string message() const;
  // Checks the text now and shows the answer; whether it is valid.
  bool validate();
  void resetToInitial();
  // Taken off the screen with its row: leaving it hands nothing on any more (the rebuilt row's field carries on
  // with what was typed).
  void release() { released_ = true; }

 private:
  void leave();

  NameFieldOptions options_;
  Gtk::Entry entry_;
  Gtk::Label message_;
  bool filtering_ = false;
  bool released_ = false;
};

// The most values a cell may hold: minus, the number ("∞" for no limit), plus. Without a callback it is disabled.
class NumberSelector : public Gtk::Box {
 public:
  NumberSelector(std::int64_t value, std::function<void(std::int64_t)> onChanged, std::string key,
                 std::int64_t lower = 0, std::int64_t upper = std::numeric_limits<std::int64_t>::max());
  std::int64_t value() const { return value_; }
  Gtk::Entry& entry() { return entry_; }
  Gtk::Button& minus() { return minus_; }
  Gtk::Button& plus() { return plus_; }

 private:
  void set(std::int64_t value, bool report);
  void commitText();

  std::int64_t value_;
  std::function<void(std::int64_t)> onChanged_;
  std::int64_t lower_, upper_;
  Gtk::Button minus_, plus_;
  Gtk::Entry entry_;
};

// The help button after a heading: a tap opens its panel (the title and the message) beside it; another tap, or
// a tap elsewhere, closes it.
class ColumnsTooltipButton : public Gtk::Button {
 public:
  ColumnsTooltipButton(std::string title, std::string message, std::string key);
  // The panel's content while it is open.
  Gtk::Widget* panel() const { return panel_; }

 private:
  void showPanel();

  std::string title_, message_;
  Gtk::Widget* panel_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A Material Symbols glyph as a label, at the size in pixels and in the colour (0xAARRGGBB; 0: the theme's).
Gtk::Label* symbolLabel(const char* utf8, int size, std::uint32_t argb = 0, bool rounded = false);

}  // namespace veltra::dynamic_database_manager
