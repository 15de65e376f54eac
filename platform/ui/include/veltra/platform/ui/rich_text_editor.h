#pragma once

// A rich-text editor on Gtk::TextView: a toolbar of inline and line styles above the text, its own undo
// history, a read-only mode without the toolbar and an optional limit on the document's length. The text is
// loaded from and read back as a delta document; attributes the toolbar does not know are carried through.

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "veltra/platform/ui/rich_text_delta.h"

namespace veltra::platform::ui {

struct RichTextEditorTexts {
  std::string undo = "Undo";
  std::string redo = "Redo";
  std::string fontSize = "Font size";
  std::string small = "Small";
  std::string medium = "Medium";
  std::string large = "Large";
  std::string alignLeft = "Align left";
  std::string center = "Center";
  std::string alignRight = "Align right";
  std::string justify = "Justify";
  std::string bold = "Bold";
  std::string italic = "Italic";
  std::string underline = "Underlined";
  std::string bulletList = "Unordered list";
  std::string orderedList = "Ordered list";
  std::string checkList = "Action list";
  std::string copy = "Copy to clipboard";
};

class RichTextEditor : public Gtk::Box {
 public:
  // maxLength 0: no limit. Lengths count as the delta document does (its final line break included).
  explicit RichTextEditor(std::size_t maxLength = 0, RichTextEditorTexts texts = {});
  ~RichTextEditor() override;

  // Replaces the text and forgets the history.
  void setDocument(const rich_text::Delta& document);
  rich_text::Delta document() const;
  std::size_t length() const;

  void setReadOnly(bool readOnly);
  bool readOnly() const { return readOnly_; }

  // Inline styles over the selection: toggled on unless all of it has the style already.
  void toggleInline(const std::string& key);
  // Sets (or with null removes) an inline attribute over the selection.
  void setInline(const std::string& key, const nlohmann::ordered_json& value);
  // Line styles over the selected lines: set unless all of them have this value, then removed.
  void toggleBlock(const std::string& key, const nlohmann::ordered_json& value);

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  void undo();
  void redo();

  // Puts the document's plain text on the clipboard.
  void copyToClipboard();

  Gtk::TextView& textView() { return view_; }
  Gtk::Widget& toolbar() { return toolbarScroll_; }
  // The toolbar's button whose tooltip is the given text, or null.
  Gtk::Widget* toolButton(const std::string& tooltip);

 private:
  struct Impl;
  void buildToolbar();
  void load(const rich_text::Delta& document);
  void refreshLineViews();
  void beginEdit();
  void endEdit();

  std::size_t maxLength_;
  RichTextEditorTexts texts_;
  bool readOnly_ = false;
  bool loading_ = false;
  bool refreshing_ = false;
  int editDepth_ = 0;
  rich_text::Delta before_;
  std::vector<rich_text::Delta> undo_;
  std::vector<rich_text::Delta> redo_;
  nlohmann::ordered_json lastLine_;  // attributes of the final line break, which the buffer does not hold
  Gtk::ScrolledWindow toolbarScroll_;
  Gtk::Box toolbarRow_{Gtk::ORIENTATION_HORIZONTAL, 2};
  Gtk::ScrolledWindow textScroll_;
  Gtk::TextView view_;
  std::map<std::string, Gtk::Widget*> buttons_;
  std::vector<Gtk::Widget*> owned_;
  gulong insertHandler_ = 0;
};

}  // namespace veltra::platform::ui
