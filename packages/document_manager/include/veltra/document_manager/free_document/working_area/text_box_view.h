#pragma once
// Typing into a text box on the canvas: while one cell is double-tapped, a rich-text editor on the working area's
// shared controller sits over that cell's frame (there is never a second editor), drawn bare so that it looks like
// the idle text; leaving it stores what was typed through the editor container, once.

#include <gdk/gdk.h>
#include <gtkmm/box.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/widgets/date_time_picker.h"
#include "veltra/document_manager/free_document/bloc/template_format_state.h"
#include "veltra/platform/ui/rich_text_controller.h"

namespace veltra::platform::ui {
class RichTextEditor;
}

namespace veltra::document_manager::working_area {

// Whether a cell takes typing in its box: a static text or number cell whose text is not fixed.
bool acceptsTyping(const CellElement& cell);
// Whether a cell standing on a page takes typing: what `acceptsTyping` takes, and in a template the label of a column
// whose binding is intact (its text becomes the label the document shows; the bound value cells stay fixed).
bool takesTypingOnPage(const CellElement& cell, bool isTemplate);
// The element being typed into: the double-tapped element while it takes typing.
std::optional<Tsid> typedElementOf(const TemplateFormatState& state);
// What leaving the box stores: none when the typed document reads as the stored one (an unreadable stored text is
// replaced by what was typed). A box emptied of its text keeps the element's style on its empty line, so that
// typing there later starts in that style.
std::optional<std::string> textToStore(const std::optional<std::string>& stored, const std::string& typed,
                                       const ElementTextStyle& style = ElementTextStyle::defaultStyle());
// On entering: the caret at the start of an empty box, else all the text without the closing line break.
platform::ui::rich_text::TextSelection selectionOnEntry(std::size_t documentLength);

// Whether a double-tapped cell opens the calendar: a static date or date-time cell whose text may change.
bool opensDatePicker(const CellElement& cell);
// The double-tapped element while it opens the calendar.
std::optional<Tsid> pickedElementOf(const TemplateFormatState& state);
// The value the calendar opens on: the cell's trimmed text as "dd/MM/yyyy" (then " HH:mm" with the time); none for
// text of any other shape.
std::optional<core::PickedDateTime> pickedValueOf(const std::optional<std::string>& stored, bool withTime);
// A picked value as the cell's text: day and month of two digits, the year as it is, then the time when asked.
std::string pickedText(const core::PickedDateTime& picked, bool withTime);

enum class BoxKey {
  passOn,  // the editor (or whoever comes next) handles it
  ignore,  // handled, and nothing happens
  bold,
  italic,
  underline,
};
// What a key press in the box does: Backspace at the very start does nothing, Tab goes on to the grid or the
// canvas, Ctrl+B/I/U style the selection, and while the layout is locked every formatting shortcut (with Control or
// Meta) does nothing.
BoxKey boxKeyAction(guint keyval, GdkModifierType state, bool layoutLocked,
                    const platform::ui::rich_text::TextSelection& selection);

// The editor over one cell; the canvas places it and tells it when the cell, its look or the lock changes.
class TextBoxView : public Gtk::Box {
 public:
  // `store` receives the element and its typed text when leaving the box changed it.
  TextBoxView(std::shared_ptr<platform::ui::rich_text::RichTextController> controller, Tsid element,
              std::function<void(Tsid, std::string)> store);
  ~TextBoxView() override;

  Tsid element() const { return element_; }
  platform::ui::RichTextEditor& editor() { return *editor_; }
  // The cell's look (font, size, colour and alignment where the text says nothing; where the text sits vertically)
  // and what its type lets be typed.
  void showCell(const CellElement& cell, bool layoutLocked);
  // Stores the typed text when it differs from what the cell holds; does nothing the second time for the same text.
  void commit(const std::optional<std::string>& stored);
  // Whether commit() would store anything over `stored`: typing not yet stored.
  bool holdsUnstoredTyping(const std::optional<std::string>& stored) const;
  // The element is gone: nothing typed is stored from now on, whatever the box hears afterwards.
  void discard() { discarded_ = true; }
  bool discarded() const { return discarded_; }
  // A cell's box, whose controller already holds the cell's text: it takes the focus as soon as it is in a window,
  // so that no key typed meanwhile goes past it, and types first what reached its table before it was built.
  void focusWhenPlaced(std::string typedBefore);
  // The language of the box's messages; English without one.
  void setLocale(std::optional<core::Locale> locale) { locale_ = std::move(locale); }
  // Room left and right of the text, as the idle painting of the box leaves it.
  void setTextInset(int inset);

 protected:
  void on_size_allocate(Gtk::Allocation& box) override;

 private:
  bool onKey(GdkEventKey* event);
  // The whole text is selected once, before the first key or when the window is next idle, whichever comes first.
  void enter();
  void placed();

  std::shared_ptr<platform::ui::rich_text::RichTextController> controller_;
  Tsid element_;
  std::function<void(Tsid, std::string)> store_;
  std::optional<core::Locale> locale_;
  std::unique_ptr<platform::ui::RichTextEditor> editor_;
  std::optional<std::string> stored_;
  std::optional<std::string> committed_;
  bool locked_ = false;
  CellType type_ = CellType::text;
  bool typeShown_ = false;
  bool discarded_ = false;
  bool entered_ = false;
  bool focusWhenPlaced_ = false;
  std::string typedBefore_;
  ElementTextStyle styleFor_ = ElementTextStyle::defaultStyle();
  std::string css_;
  VerticalAlignment vertical_ = VerticalAlignment::center;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager::working_area
