#pragma once
// Small input controls of the document panels: a bounded whole-number size with its unit, and a drop-down of
// named values that either applies a choice at once or holds it as a preview for its owner.

#include <gtkmm/box.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/persistence/enums/units.h"

namespace veltra::document_manager {

// "px" or "mm".
std::string unitName(persistence::Units units);
// The bound message for `text`, none for an empty text, a text that is not a whole number or one inside the bounds.
// The bound is written compactly in `locale` ("en" or "pt"): 2000 reads 2K.
std::optional<std::string> sizeBoundMessage(const std::string& text, int minimum, int maximum,
                                            persistence::Units units, const std::string& locale = "en");
// The size a submit reports: the text's number clamped into the bounds, the current value when it is none.
int submittedSize(const std::string& text, int current, int minimum, int maximum);

// Reports only sizes inside the bounds; an out-of-bounds text keeps its message until a valid submit.
class SizeDefinition : public Gtk::Box {
 public:
  SizeDefinition(int value, persistence::Units units, std::function<void(int)> onChanged, int minimum, int maximum,
                 std::string key, std::string locale = "en");
  ~SizeDefinition() override;
  // The caller's new value replaces the text, typed text included.
  void setValue(int value);
  const std::string& key() const { return key_; }
  Gtk::Entry& entry() { return entry_; }
  // The message under the field, empty when none.
  std::string errorText() const { return error_.get_text(); }

 private:
  void submit();
  void showMessage(const std::optional<std::string>& message);

  int value_;
  persistence::Units units_;
  std::function<void(int)> onChanged_;
  int minimum_;
  int maximum_;
  std::string key_;
  std::string locale_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Entry entry_;
  Gtk::Label suffix_;
  Gtk::Label error_;
  // Cut before the parts go: a focused field loses its focus while it is torn down.
  sigc::connection focusOut_;
  sigc::connection changed_;
};

template <class T>
struct DropdownItem {
  std::string name;
  T value;
};

// A choice either calls `onChanged` (apply at once) or becomes the preview, shown and told to `onPreview`, until
// the owner resets it or passes a new value.
template <class T>
class TemplateDropdownMenu : public Gtk::Box {
 public:
  TemplateDropdownMenu(std::vector<DropdownItem<T>> items, int width, const std::string& label,
                       std::function<void(const T&)> onChanged, std::optional<T> value, bool disabled = false,
                       bool applyAtOnce = true, std::function<void(const T&)> onPreview = nullptr)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2),
        items_(std::move(items)),
        onChanged_(std::move(onChanged)),
        onPreview_(std::move(onPreview)),
        value_(std::move(value)),
        applyAtOnce_(applyAtOnce) {
    label_.set_text(label);
    label_.set_halign(Gtk::ALIGN_START);
    label_.set_ellipsize(Pango::ELLIPSIZE_END);
    label_.get_style_context()->add_class("dim-label");
    for (const auto& item : items_) combo_.append(item.name);
    // No width: as wide as its place, and no wider than its items need at least.
    if (width > 0) {
      combo_.set_size_request(width, -1);
      set_size_request(width, -1);
      set_halign(Gtk::ALIGN_START);
    } else {
      set_halign(Gtk::ALIGN_FILL);
      set_hexpand(true);
    }
    pack_start(label_, Gtk::PACK_SHRINK);
    pack_start(combo_, Gtk::PACK_SHRINK);
    setDisabled(disabled);
    show_selected();
    combo_.signal_changed().connect([this] { chosen(); });
    show_all_children();
  }

  void setDisabled(bool disabled) {
    combo_.set_sensitive(!disabled);
    label_.set_sensitive(!disabled);
  }
  // A value other than the previous one clears the preview.
  void setValue(std::optional<T> value) {
    if (value == value_) return;
    value_ = std::move(value);
    preview_.reset();
    show_selected();
  }
  void resetPreview() {
    preview_.reset();
    show_selected();
  }
  const std::optional<T>& previewValue() const { return preview_; }
  std::optional<T> effectiveValue() const { return preview_ ? preview_ : value_; }
  Gtk::ComboBoxText& combo() { return combo_; }

 private:
  void show_selected() {
    quiet_ = true;
    int index = -1;
    auto shown = effectiveValue();
    for (std::size_t i = 0; shown && i < items_.size(); ++i)
      if (items_[i].value == *shown) index = static_cast<int>(i);
    combo_.set_active(index);
    quiet_ = false;
  }
  void chosen() {
    if (quiet_) return;
    int index = combo_.get_active_row_number();
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    const T chosenValue = items_[static_cast<std::size_t>(index)].value;
    if (applyAtOnce_) {
      // The caller owns the value: the control shows it again until the caller passes the new one.
      show_selected();
      if (onChanged_) onChanged_(chosenValue);
      return;
    }
    preview_ = chosenValue;
    if (onPreview_) onPreview_(chosenValue);
  }

  std::vector<DropdownItem<T>> items_;
  std::function<void(const T&)> onChanged_;
  std::function<void(const T&)> onPreview_;
  std::optional<T> value_;
  std::optional<T> preview_;
  bool applyAtOnce_;
  bool quiet_ = false;
  Gtk::Label label_;
  Gtk::ComboBoxText combo_;
};

}  // namespace veltra::document_manager

namespace veltra::document_manager {

struct TemplateTextFieldOptions {
  std::optional<std::string> initialValue;
  std::string label;
  std::function<std::optional<std::string>(const std::string&)> validator;
  // Characters typed or pasted are kept only when this accepts them all.
  std::function<bool(const std::string&)> inputFilter;
  bool disabled = false;
  std::function<void()> onFocusLost;
  std::string helpLine;
  std::optional<int> height;
};

// A labelled field that validates as the user types and grows from 56 to 76 to show its error line. A new
// initial value that arrives while the user edits waits for the focus to leave, and is dropped once they type.
class TemplateTextField : public Gtk::Box {
 public:
  explicit TemplateTextField(TemplateTextFieldOptions options);
  ~TemplateTextField() override;
  // The caller's rebuild with new options.
  void update(TemplateTextFieldOptions options);
  Gtk::Entry& entry() { return entry_; }
  std::string text() const { return entry_.get_text(); }
  std::string errorText() const { return error_.get_visible() ? std::string(error_.get_text()) : std::string(); }
  int currentHeight() const { return height_; }

 private:
  void validate();
  void applyHeight();

  TemplateTextFieldOptions options_;
  int height_ = 56;
  bool pendingUpdate_ = false;
  bool settingText_ = false;
  Gtk::Label label_;
  Gtk::Entry entry_;
  Gtk::Label error_;
  Gtk::Label help_;
  sigc::connection focusOut_;
  sigc::connection changed_;
};

}  // namespace veltra::document_manager
