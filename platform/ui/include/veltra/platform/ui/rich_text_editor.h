#pragma once

// A rich-text editor on Gtk::TextView: a toolbar of inline and line styles above the text, its own undo
// history, a read-only mode without the toolbar and an optional limit on the document's length. The document
// lives in a RichTextController: every change of the buffer (typing, pasting, dropping, deleting, styling) is
// sent to it as a replacement or a format, and the buffer shows what the controller then holds. Attributes the
// toolbar does not know are carried through.

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "veltra/platform/ui/rich_text_controller.h"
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

// How a "size" attribute is read: the observations editor stores points, documents logical pixels.
enum class FontSizeUnit { points, logicalPixels };

class RichTextEditor : public Gtk::Box {
 public:
  // maxLength 0: no limit. Lengths count as the delta document does (its final line break included).
  explicit RichTextEditor(std::size_t maxLength = 0, RichTextEditorTexts texts = {});
  // An editor of the given controller's document; the controller may be shared with the editor's owner.
  explicit RichTextEditor(std::shared_ptr<rich_text::RichTextController> controller, std::size_t maxLength = 0,
                          RichTextEditorTexts texts = {}, FontSizeUnit sizeUnit = FontSizeUnit::points);
  ~RichTextEditor() override;

  rich_text::RichTextController& controller() { return *controller_; }

  // Replaces the text and forgets the history.
  void setDocument(const rich_text::Delta& document);
  rich_text::Delta document() const;
  std::size_t length() const;

  void setReadOnly(bool readOnly);
  bool readOnly() const { return controller_->readOnly(); }
  // An editor drawn inside another view's box: no toolbar, no inner spacing, no scroll bar; the text grows.
  void setBare(bool bare);
  // A bare editor that keeps to the height it is given: the text scrolls to the caret, with no scroll bar shown.
  void setScrollsWithin(bool within);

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
  void connectBuffer();
  void load(const rich_text::Delta& document);
  void onControllerChange(const rich_text::ControllerChange& change);
  void applyChange(const rich_text::Delta& change);
  void showSelection();
  void showReadOnly();
  void refreshLineViews();
  nlohmann::ordered_json lastLineAttributes() const;
  void beginEdit();
  void endEdit();
  // Replaces the selection with the clipboard's text as one edit, so an edit the controller refuses leaves both
  // the text and the selection as they were.
  void pasteClipboard();

  std::shared_ptr<rich_text::RichTextController> controller_;
  std::size_t maxLength_;
  RichTextEditorTexts texts_;
  FontSizeUnit sizeUnit_;
  std::size_t listener_ = 0;
  bool loading_ = false;     // the buffer is being filled from the controller
  bool refreshing_ = false;  // line views are being redrawn
  bool restoring_ = false;   // undo or redo replaces the document
  bool bare_ = false;
  bool within_ = false;
  int maxContentHeight_ = -1;
  int editDepth_ = 0;
  rich_text::Delta before_;
  std::vector<rich_text::Delta> undo_;
  std::vector<rich_text::Delta> redo_;
  Gtk::ScrolledWindow toolbarScroll_;
  Gtk::Box toolbarRow_{Gtk::ORIENTATION_HORIZONTAL, 2};
  Gtk::ScrolledWindow textScroll_;
  Gtk::TextView view_;
  std::map<std::string, Gtk::Widget*> buttons_;
  std::vector<Gtk::Widget*> owned_;
  std::vector<gulong> bufferHandlers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for answers that come after the editor went
};

}  // namespace veltra::platform::ui
