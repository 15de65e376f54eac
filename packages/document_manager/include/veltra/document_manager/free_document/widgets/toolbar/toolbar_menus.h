#pragma once
// The toolbar's drop-downs: a button whose arrow points up while its pop-over menu, pointing at the button, is
// open. The font family, the horizontal and the vertical alignment.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_widget.h"

namespace veltra::document_manager {

struct FontFamilyEntry {
  const char* displayName;
  const char* identifier;   // stored in the rich text and the text style
  const char* pangoFamily;  // the family the application carries the font under
};
// The thirteen families in menu order.
const std::array<FontFamilyEntry, 13>& fontFamilies();
const FontFamilyEntry* fontFamilyById(const std::string& identifier);
// The family a text control shows: none without an element, an empty box's style, else the selection's; "inter"
// when none is named.
std::string currentFontFamily(const FilteredQuillController& controller, const TemplateElement* element,
                              const std::optional<GeneralConfigs>& configs);

class ToolbarMenuButton : public Gtk::Box {
 public:
  explicit ToolbarMenuButton(const std::string& key);
  Gtk::Button& button() { return button_; }
  Gtk::Popover& popover() { return popover_; }
  Gtk::Box& face() { return face_; }
  Gtk::Box& menu() { return menu_; }
  bool open() const { return popover_.get_visible(); }
  void toggle();
  void close();

 private:
  Gtk::Button button_;
  Gtk::Box face_{Gtk::ORIENTATION_HORIZONTAL, 2};
  core::IconLabel arrow_;
  Gtk::Popover popover_;
  Gtk::Box menu_{Gtk::ORIENTATION_HORIZONTAL, 2};
};

class FontTypeWidget : public ToolbarMenuButton {
 public:
  explicit FontTypeWidget(SendToEditor send);
  void update(const TextControlInputs& inputs);
  std::string shownName() const { return name_.get_text(); }
  // The menu's entry of a family, by its identifier.
  Gtk::Button* entry(const std::string& identifier);
  void choose(const std::string& identifier);

 private:
  SendToEditor send_;
  TextControlInputs inputs_;
  Gtk::Label name_;
  std::vector<std::pair<std::string, Gtk::Button*>> entries_;
};

class AlignmentButton : public ToolbarMenuButton {
 public:
  explicit AlignmentButton(SendToEditor send);
  void update(const TextControlInputs& inputs);
  std::string currentAlignment() const;
  Gtk::Button* entry(const std::string& align);
  void choose(const std::string& align);

 private:
  void refresh();
  SendToEditor send_;
  TextControlInputs inputs_;
  core::IconLabel icon_;
  std::vector<std::pair<std::string, Gtk::Button*>> entries_;
};

class VerticalAlignmentButton : public ToolbarMenuButton {
 public:
  explicit VerticalAlignmentButton(SendToEditor send);
  void update(std::optional<VerticalAlignment> alignment, std::optional<std::vector<Tsid>> selectedIds, bool portuguese);
  Gtk::Button* entry(VerticalAlignment alignment);
  void choose(VerticalAlignment alignment);

 private:
  SendToEditor send_;
  std::optional<VerticalAlignment> alignment_;
  std::optional<std::vector<Tsid>> ids_;
  core::IconLabel icon_;
  std::vector<std::pair<VerticalAlignment, Gtk::Button*>> entries_;
};

}  // namespace veltra::document_manager
