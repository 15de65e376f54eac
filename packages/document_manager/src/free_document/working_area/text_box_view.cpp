#include "veltra/document_manager/free_document/working_area/text_box_view.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/textview.h>

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <exception>
#include <utility>

#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/utils/filtered_quill_controller.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/rich_text_editor.h"

namespace veltra::document_manager::working_area {
namespace {

namespace rt = platform::ui::rich_text;

bool boxTypedType(CellType type) {
  return type == CellType::text || type == CellType::number || type == CellType::decimalNumber;
}

// A family name as CSS takes it: quotes, backslashes and the like would end the rule.
std::string boxCssFamily(const std::string& family) {
  std::string out;
  for (char c : family)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_') out += c;
  return out.empty() ? "inter" : out;
}

std::string boxCssColour(Color c) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%.3f)", c.red(), c.green(), c.blue(), c.alpha() / 255.0);
  return buffer;
}

Gtk::Justification boxJustification(const std::optional<std::string>& align) {
  if (align == "center") return Gtk::JUSTIFY_CENTER;
  if (align == "right") return Gtk::JUSTIFY_RIGHT;
  if (align == "justify") return Gtk::JUSTIFY_FILL;
  return Gtk::JUSTIFY_LEFT;
}

// The element's style as the attributes typing in an empty box takes.
rt::Attributes boxTypingAttributes(const ElementTextStyle& style) {
  rt::Attributes attributes = rt::Attributes::object();
  if (style.font) attributes["font"] = *style.font;
  if (style.size) attributes["size"] = *style.size;
  if (style.bold.value_or(false)) attributes["bold"] = true;
  if (style.italic.value_or(false)) attributes["italic"] = true;
  if (style.underline.value_or(false)) attributes["underline"] = true;
  if (style.strikethrough.value_or(false)) attributes["strike"] = true;
  if (style.colorHex) attributes["color"] = *style.colorHex;
  return attributes;
}

bool boxBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

bool acceptsTyping(const CellElement& cell) {
  return boxTypedType(cell.type) && !cell.dataViewDetails && !cell.reference && !cell.groupedCellsIds &&
         !cell.configs.readOnly && !cell.readOnlyReason;
}

bool takesTypingOnPage(const CellElement& cell, bool isTemplate) {
  if (acceptsTyping(cell)) return true;
  const bool label = cell.dataViewDetails && cell.dataViewDetails->isHeader;
  return isTemplate && label && boxTypedType(cell.type) && !cell.reference && !cell.groupedCellsIds &&
         !cell.configs.readOnly && !cell.readOnlyReason;
}

std::optional<Tsid> typedElementOf(const TemplateFormatState& state) {
  if (!state.isEditing()) return std::nullopt;
  const auto id = state.doubleTappedElementId();
  if (!id) return std::nullopt;
  const auto* element = state.model().topLevelElements.find(*id);
  if (!element || !element->ptr || element->ptr->kind() != ElementKind::cell) return std::nullopt;
  const bool isTemplate = state.model().templateDocument.artifactType != FreeDocumentArtifactType::instance;
  if (!takesTypingOnPage(static_cast<const CellElement&>(*element->ptr), isTemplate)) return std::nullopt;
  return id;
}

std::optional<std::string> textToStore(const std::optional<std::string>& stored, const std::string& typed,
                                       const ElementTextStyle& style) {
  rt::Delta typedDocument;
  try {
    typedDocument = rt::documentFromStored(typed);
  } catch (const rt::DeltaFormatError&) {
    return std::nullopt;  // never store what does not read back
  }
  std::optional<rt::Delta> storedDocument;
  try {
    storedDocument = rt::documentFromStored(stored.value_or(""));
  } catch (const rt::DeltaFormatError&) {
  }
  if (storedDocument == typedDocument) return std::nullopt;
  if (!boxBlank(typedDocument.plainText())) return typed;
  typedDocument = rt::Delta().insert("\n", boxTypingAttributes(style));
  if (storedDocument == typedDocument) return std::nullopt;
  return typedDocument.toJsonText();
}

bool opensDatePicker(const CellElement& cell) {
  return (cell.type == CellType::date || cell.type == CellType::dateTime) && !cell.dataViewDetails &&
         !cell.reference && !cell.groupedCellsIds && !cell.configs.readOnly && !cell.readOnlyReason;
}

std::optional<Tsid> pickedElementOf(const TemplateFormatState& state) {
  if (!state.isEditing()) return std::nullopt;
  const auto id = state.doubleTappedElementId();
  if (!id) return std::nullopt;
  const auto* element = state.model().topLevelElements.find(*id);
  if (!element || !element->ptr || element->ptr->kind() != ElementKind::cell) return std::nullopt;
  if (!opensDatePicker(static_cast<const CellElement&>(*element->ptr))) return std::nullopt;
  return id;
}

std::optional<core::PickedDateTime> pickedValueOf(const std::optional<std::string>& stored, bool withTime) {
  std::string text;
  try {
    text = rt::documentFromStored(stored.value_or("")).plainText();
  } catch (const rt::DeltaFormatError&) {
    return std::nullopt;
  }
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (withTime) {
    if (auto instant = parseDeclaredLocalDateTime(text)) return core::pickedDateTimeOf(*instant);
    return std::nullopt;
  }
  if (auto day = parseDeclaredDate(text)) return core::PickedDateTime{*day, 0, 0};
  return std::nullopt;
}

std::string pickedText(const core::PickedDateTime& picked, bool withTime) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02lld/%02lld/%lld", static_cast<long long>(picked.date.day),
                static_cast<long long>(picked.date.month), static_cast<long long>(picked.date.year));
  std::string text = buffer;
  if (withTime) text += " " + core::timeOfDayText({picked.hour, picked.minute});
  return text;
}

rt::TextSelection selectionOnEntry(std::size_t documentLength) {
  if (documentLength < 2) return rt::TextSelection::caret(0);
  return {0, documentLength - 1};
}

BoxKey boxKeyAction(guint keyval, GdkModifierType state, bool layoutLocked, const rt::TextSelection& selection) {
  const bool command = state & (GDK_CONTROL_MASK | GDK_META_MASK | GDK_SUPER_MASK);
  const bool shift = state & GDK_SHIFT_MASK;
  if (keyval == GDK_KEY_BackSpace && !command && selection.isCaret() && selection.base == 0) return BoxKey::ignore;
  if (!command) return BoxKey::passOn;
  const guint key = gdk_keyval_to_lower(keyval);
  if (!shift && !layoutLocked) {
    if (key == GDK_KEY_b) return BoxKey::bold;
    if (key == GDK_KEY_i) return BoxKey::italic;
    if (key == GDK_KEY_u) return BoxKey::underline;
  }
  if (!layoutLocked) return BoxKey::passOn;
  static constexpr guint plain[] = {GDK_KEY_b, GDK_KEY_u, GDK_KEY_i, GDK_KEY_k, GDK_KEY_m, GDK_KEY_g, GDK_KEY_grave,
                                    GDK_KEY_1, GDK_KEY_2, GDK_KEY_3, GDK_KEY_4, GDK_KEY_5, GDK_KEY_6, GDK_KEY_0};
  static constexpr guint shifted[] = {GDK_KEY_s, GDK_KEY_asciitilde, GDK_KEY_b, GDK_KEY_l,
                                      GDK_KEY_o, GDK_KEY_c,          GDK_KEY_m};
  for (guint k : shift ? std::span<const guint>(shifted) : std::span<const guint>(plain))
    if (k == key) return BoxKey::ignore;
  return BoxKey::passOn;
}

TextBoxView::TextBoxView(std::shared_ptr<rt::RichTextController> controller, Tsid element,
                         std::function<void(Tsid, std::string)> store)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), controller_(std::move(controller)), element_(element),
      store_(std::move(store)) {
  editor_ = std::make_unique<platform::ui::RichTextEditor>(controller_, 0, platform::ui::RichTextEditorTexts{},
                                                           platform::ui::FontSizeUnit::logicalPixels);
  editor_->setBare(true);
  // A text taller than the box stays inside it while typed: the view follows the caret.
  editor_->setScrollsWithin(true);
  // The box places the editor itself (on_size_allocate).
  editor_->set_valign(Gtk::ALIGN_FILL);
  get_style_context()->add_class("text-box-view");
  set_name("dm_text_box:" + element.toDecimal());
  pack_start(*editor_, true, true);
  auto& view = editor_->textView();
  // Tab leaves the box (and so stores it) rather than typing a tab.
  view.set_accepts_tab(false);
  view.set_input_hints(view.get_input_hints() | Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  view.signal_key_press_event().connect(sigc::mem_fun(*this, &TextBoxView::onKey), false);
  view.signal_focus_out_event().connect(
      [this](GdkEventFocus*) {
        commit(stored_);
        return false;
      },
      false);
  view.signal_focus_in_event().connect(
      [this](GdkEventFocus*) {
        // An empty box types in the element's own style.
        if (auto* filtered = dynamic_cast<FilteredQuillController*>(controller_.get());
            filtered && boxBlank(controller_->plainText()))
          filtered->lastStyleAttributes = boxTypingAttributes(styleFor_);
        return false;
      },
      false);
  // Once the controller holds this element's text (the working area loads it after the selection changed), the
  // whole text is selected and the box takes the focus.
  auto alive = std::weak_ptr<bool>(alive_);
  Glib::signal_idle().connect_once([this, alive] {
    if (!alive.lock()) return;
    enter();
    editor_->textView().grab_focus();
  });
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { placed(); });
  // Typing or pasting past the stored-text bound is refused by the controller; the box says why.
  if (auto* filtered = dynamic_cast<FilteredQuillController*>(controller_.get())) {
    filtered->onTextTooLong = [this, alive] {
      if (!alive.lock()) return;
      const std::string message = TextTooLongException().snackBarMessage(locale_);
      if (auto* host = platform::ui::OverlayHost::of(*this)) {
        core::FloatingSnackBar::showOn(*host, message, core::SnackBarType::error);
      } else {
        core::FloatingSnackBar::showWithTypeGlobal(message);
      }
    };
  }
  show_all_children();
}

void TextBoxView::enter() {
  if (entered_) return;
  entered_ = true;
  controller_->updateSelection(selectionOnEntry(controller_->length()));
}

void TextBoxView::focusWhenPlaced(std::string typedBefore) {
  focusWhenPlaced_ = true;
  typedBefore_ += typedBefore;
  placed();
}

void TextBoxView::placed() {
  if (!focusWhenPlaced_) return;
  auto* top = get_toplevel();
  if (!top || !top->get_is_toplevel()) return;
  focusWhenPlaced_ = false;
  auto& view = editor_->textView();
  if (!view.is_focus()) view.grab_focus();
  if (typedBefore_.empty()) return;
  // Typed as the text view types a key: over the selection, at the caret.
  enter();
  const std::string text = std::exchange(typedBefore_, {});
  auto buffer = view.get_buffer();
  buffer->begin_user_action();
  buffer->erase_selection(true, view.get_editable());
  buffer->insert_interactive_at_cursor(text, view.get_editable());
  buffer->end_user_action();
}

TextBoxView::~TextBoxView() {
  alive_.reset();
  // The shared controller goes back to taking any text once no cell filters it.
  if (auto* filtered = dynamic_cast<FilteredQuillController*>(controller_.get())) filtered->updateInputFormatters({});
  // Destroyed along with its container the box has no widget left to take the editor out of.
  if (gobj() && editor_->get_parent()) remove(*editor_);
}

void TextBoxView::showCell(const CellElement& cell, bool layoutLocked) {
  if (type_ != cell.type || !typeShown_) {
    type_ = cell.type;
    typeShown_ = true;
    if (auto* filtered = dynamic_cast<FilteredQuillController*>(controller_.get()))
      filtered->updateInputFormatters(inputFormattersFor(cell.type));
  }
  const GeneralConfigs& configs = cell.configs;
  stored_ = configs.quillController;
  locked_ = layoutLocked;
  ElementTextStyle style = configs.textStyle.value_or(ElementTextStyle::defaultStyle());
  if (!style.font) style = ElementTextStyle::defaultStyle();
  styleFor_ = style;
  const DisplayTextStyle base = style.toTextStyle();
  if (vertical_ != configs.vAlignment) {
    vertical_ = configs.vAlignment;
    queue_allocate();
  }
  editor_->textView().set_justification(boxJustification(style.align));
  const std::string css = "textview, textview text, scrolledwindow, box.text-box-view { background-color: transparent; }"
                          " textview { font-family: \"" + boxCssFamily(base.fontFamily) + "\"; font-size: " +
                          std::to_string(base.size) + "px; color: " + boxCssColour(base.color) + "; font-weight: " +
                          (base.bold ? "bold" : "normal") + "; font-style: " + (base.italic ? "italic" : "normal") + "; }";
  if (css == css_) return;
  css_ = css;
  auto provider = Gtk::CssProvider::create();
  try {
    provider->load_from_data(css);
  } catch (const Glib::Error&) {
    return;
  }
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{this, editor_.get(), &editor_->textView()})
    w->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void TextBoxView::setTextInset(int inset) {
  auto& view = editor_->textView();
  view.set_left_margin(inset);
  view.set_right_margin(inset);
}

void TextBoxView::on_size_allocate(Gtk::Allocation& box) {
  // The box's own allocation (its style node included), then the editor placed again.
  Gtk::Box::on_size_allocate(box);
  // The editor as tall as its text, placed in the box as the vertical alignment asks, as the idle painting places
  // the text; a text taller than the box fills it and scrolls inside it. The editor's own alignment is not relied
  // on: the box is given its size in two passes (the grid's body first lays it out at what it asks for).
  int minimum = 0, natural = 0;
  editor_->get_preferred_height_for_width(box.get_width(), minimum, natural);
  // Never below what the editor needs (no more than its frame, as it scrolls), even in a pass that gives the box
  // less.
  const int height = std::max(minimum, std::min(box.get_height(), natural));
  int top = 0;
  if (vertical_ == VerticalAlignment::center) top = (box.get_height() - height) / 2;
  else if (vertical_ == VerticalAlignment::bottom) top = box.get_height() - height;
  int minimumWidth = 0, naturalWidth = 0;
  editor_->get_preferred_width(minimumWidth, naturalWidth);
  Gtk::Allocation editor(box.get_x(), box.get_y() + std::max(0, top), std::max(box.get_width(), minimumWidth),
                         std::max(1, height));
  editor_->size_allocate(editor);
}

void TextBoxView::commit(const std::optional<std::string>& stored) {
  if (discarded_) return;
  const std::string typed = toJsonString(*controller_);
  if (committed_ && *committed_ == typed) return;
  auto text = textToStore(stored, typed, styleFor_);
  if (!text) return;
  committed_ = typed;
  store_(element_, std::move(*text));
}

bool TextBoxView::holdsUnstoredTyping(const std::optional<std::string>& stored) const {
  if (discarded_) return false;
  const std::string typed = toJsonString(*controller_);
  if (committed_ && *committed_ == typed) return false;
  return textToStore(stored, typed, styleFor_).has_value();
}

bool TextBoxView::onKey(GdkEventKey* event) {
  enter();
  switch (boxKeyAction(event->keyval, static_cast<GdkModifierType>(event->state), locked_, controller_->selection())) {
    case BoxKey::passOn:
      return false;
    case BoxKey::ignore:
      return true;
    case BoxKey::bold:
      editor_->toggleInline("bold");
      return true;
    case BoxKey::italic:
      editor_->toggleInline("italic");
      return true;
    case BoxKey::underline:
      editor_->toggleInline("underline");
      return true;
  }
  return false;
}

}  // namespace veltra::document_manager::working_area
