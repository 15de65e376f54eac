#include "veltra/platform/ui/rich_text_editor.h"

#include <gdkmm/rgba.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/textbuffer.h>
#include <pangomm/fontdescription.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

namespace veltra::platform::ui {
namespace {

using Json = nlohmann::ordered_json;
using rich_text::Delta;
using rich_text::DeltaOp;

constexpr std::string_view kAttribute = "a\x1f";
constexpr std::string_view kEmbed = "e\x1f";
constexpr std::string_view kLineView = "v\x1f";
constexpr const char* kObject = "\xEF\xBF\xBC";  // the buffer's stand-in character for an embedded object
constexpr std::size_t kHistory = 200;
constexpr int kMediumSpacing = 12;

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// "a<US>key<US>json": one tag per attribute value, so unknown values round-trip untouched.
std::string attributeTagName(const std::string& key, const Json& value) {
  return std::string(kAttribute) + key + '\x1f' + value.dump();
}

std::pair<std::string, Json> attributeOf(const std::string& tagName) {
  const std::string rest = tagName.substr(kAttribute.size());
  const auto split = rest.find('\x1f');
  return {rest.substr(0, split), Json::parse(rest.substr(split + 1))};
}

template <typename Tag>
std::string tagName(const Glib::RefPtr<Tag>& tag) {
  gchar* name = nullptr;
  g_object_get(G_OBJECT(const_cast<GtkTextTag*>(tag->gobj())), "name", &name, nullptr);
  std::string result = name ? name : "";
  g_free(name);
  return result;
}

std::optional<double> numberOf(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  try {
    std::size_t used = 0;
    const double number = std::stod(value.get<std::string>(), &used);
    if (used == value.get<std::string>().size()) return number;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// "#RRGGBB" or, as documents store colours, "#AARRGGBB".
std::optional<Gdk::RGBA> colourOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string text = value.get<std::string>();
  double alpha = 1;
  if (text.size() == 9 && text[0] == '#') {
    try {
      alpha = std::stoi(text.substr(1, 2), nullptr, 16) / 255.0;
    } catch (const std::exception&) {
      return std::nullopt;
    }
    text = "#" + text.substr(3);
  }
  Gdk::RGBA colour;
  if (!colour.set(text)) return std::nullopt;
  colour.set_alpha(alpha);
  return colour;
}

// Unreadable values are kept in the document but not shown.
void styleTag(const Glib::RefPtr<Gtk::TextTag>& tag, const std::string& key, const Json& value, FontSizeUnit unit) {
  if (key == "bold" && value == true) tag->property_weight() = Pango::WEIGHT_BOLD;
  if (key == "italic" && value == true) tag->property_style() = Pango::STYLE_ITALIC;
  if (key == "underline" && value == true) tag->property_underline() = Pango::UNDERLINE_SINGLE;
  if (key == "strike" && value == true) tag->property_strikethrough() = true;
  if (key == "font" && value.is_string() && !value.get<std::string>().empty()) {
    tag->property_family() = value.get<std::string>();
  }
  if (key == "color") {
    if (auto colour = colourOf(value)) tag->property_foreground_rgba() = *colour;
  }
  if (key == "size") {
    const auto size = numberOf(value);
    if (!size || *size <= 0 || *size >= 400) return;
    if (unit == FontSizeUnit::points) {
      tag->property_size_points() = *size;
    } else {
      Pango::FontDescription description;
      description.set_absolute_size(*size * PANGO_SCALE);
      tag->property_font_desc() = description;
    }
  }
}

}  // namespace

struct RichTextEditor::Impl {
  static Glib::RefPtr<Gtk::TextTag> tag(const Glib::RefPtr<Gtk::TextBuffer>& buffer, const std::string& name,
                                         FontSizeUnit unit = FontSizeUnit::points) {
    auto table = buffer->get_tag_table();
    if (auto existing = table->lookup(name)) return existing;
    auto created = Gtk::TextTag::create(name);
    if (startsWith(name, kAttribute)) {
      auto [key, value] = attributeOf(name);
      styleTag(created, key, value, unit);
    } else if (startsWith(name, kLineView)) {
      auto [key, value] = attributeOf(std::string(kAttribute) + name.substr(kLineView.size()));
      if (key == "align" && value == "center") created->property_justification() = Gtk::JUSTIFY_CENTER;
      if (key == "align" && value == "right") created->property_justification() = Gtk::JUSTIFY_RIGHT;
      if (key == "align" && value == "justify") created->property_justification() = Gtk::JUSTIFY_FILL;
      if (key == "list") created->property_left_margin() = 28;
    }
    table->add(created);
    return created;
  }

  static std::vector<Glib::RefPtr<Gtk::TextTag>> tagsWithPrefix(const Glib::RefPtr<Gtk::TextBuffer>& buffer,
                                                                 const std::string& prefix) {
    std::vector<Glib::RefPtr<Gtk::TextTag>> found;
    buffer->get_tag_table()->foreach([&](const Glib::RefPtr<Gtk::TextTag>& t) {
      if (startsWith(tagName(t), prefix)) found.push_back(t);
    });
    return found;
  }

  static Json attributesAt(Gtk::TextIter at) {
    Json attributes = nullptr;
    for (const auto& t : at.get_tags()) {
      const std::string name = tagName(t);
      if (!startsWith(name, kAttribute)) continue;
      auto [key, value] = attributeOf(name);
      attributes[key] = value;
    }
    return attributes;
  }

  static std::vector<Glib::RefPtr<Gtk::TextTag>> tagsOf(const Glib::RefPtr<Gtk::TextBuffer>& buffer, const DeltaOp& op,
                                                         FontSizeUnit unit) {
    std::vector<Glib::RefPtr<Gtk::TextTag>> tags;
    if (op.attributes.is_object()) {
      for (const auto& [key, value] : op.attributes.items()) tags.push_back(tag(buffer, attributeTagName(key, value), unit));
    }
    if (op.isEmbed()) tags.push_back(tag(buffer, std::string(kEmbed) + op.embed.dump(), unit));
    return tags;
  }

  static void insert(const Glib::RefPtr<Gtk::TextBuffer>& buffer, const Gtk::TextIter& at, const std::string& text,
                     const std::vector<Glib::RefPtr<Gtk::TextTag>>& tags) {
    if (text.empty()) return;
    if (tags.empty()) buffer->insert(at, text);
    else buffer->insert_with_tags(at, text, tags);
  }

  static int offset(const GtkTextIter* at) { return gtk_text_iter_get_offset(at); }
};

RichTextEditor::RichTextEditor(std::size_t maxLength, RichTextEditorTexts texts)
    : RichTextEditor(std::make_shared<rich_text::RichTextController>(), maxLength, std::move(texts)) {}

RichTextEditor::RichTextEditor(std::shared_ptr<rich_text::RichTextController> controller, std::size_t maxLength,
                               RichTextEditorTexts texts, FontSizeUnit sizeUnit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      controller_(std::move(controller)),
      maxLength_(maxLength),
      texts_(std::move(texts)),
      sizeUnit_(sizeUnit) {
  get_style_context()->add_class("rich-text-editor");
  buildToolbar();
  toolbarScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  toolbarScroll_.add(toolbarRow_);
  pack_start(toolbarScroll_, Gtk::PACK_SHRINK);

  view_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  textScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  textScroll_.set_overlay_scrolling(false);
  textScroll_.set_propagate_natural_height(true);
  textScroll_.add(view_);
  pack_start(textScroll_, Gtk::PACK_SHRINK);
  connectBuffer();

  // Ten lines of the default style, then the text scrolls.
  auto layout = view_.create_pango_layout(" ");
  int width = 0;
  int height = 0;
  layout->get_pixel_size(width, height);
  maxContentHeight_ = 10 * height + 2 * kMediumSpacing;
  textScroll_.set_max_content_height(maxContentHeight_);
  listener_ = controller_->addListener([this](const rich_text::ControllerChange& change) { onControllerChange(change); });
  showReadOnly();
  load(controller_->document());
  showSelection();
  show_all_children();
}

// The buffer's own edits never reach it: each one is stopped and sent to the controller, whose change the editor
// then writes into the buffer. The iterators the toolkit passed are moved to where its own edit would have left
// them.
void RichTextEditor::connectBuffer() {
  auto buffer = view_.get_buffer();
  buffer->signal_begin_user_action().connect([this] { beginEdit(); });
  buffer->signal_end_user_action().connect([this] { endEdit(); });
  buffer->signal_changed().connect([this] { refreshLineViews(); });
  buffer->signal_mark_set().connect([this](const Gtk::TextIter&, const Glib::RefPtr<Gtk::TextMark>& mark) {
    if (loading_) return;
    auto b = view_.get_buffer();
    if (mark != b->get_insert() && mark != b->get_selection_bound()) return;
    const auto base = static_cast<std::size_t>(b->get_selection_bound()->get_iter().get_offset());
    const auto extent = static_cast<std::size_t>(b->get_insert()->get_iter().get_offset());
    controller_->updateSelection({base, extent});
  });
  auto* raw = buffer->gobj();
  bufferHandlers_.push_back(g_signal_connect(
      raw, "insert-text",
      G_CALLBACK(+[](GtkTextBuffer* buffer, GtkTextIter* location, gchar* text, gint bytes, gpointer self) {
        auto* editor = static_cast<RichTextEditor*>(self);
        if (editor->loading_) return;
        g_signal_stop_emission_by_name(buffer, "insert-text");
        const int at = Impl::offset(location);
        std::string inserted(text, static_cast<std::size_t>(bytes));
        if (editor->maxLength_ != 0) {
          inserted = std::get<std::string>(rich_text::limitInsertion(editor->length(), 0, inserted, editor->maxLength_));
        }
        const std::size_t before = editor->length();
        if (!inserted.empty()) {
          const std::size_t caret = static_cast<std::size_t>(at) + rich_text::codePointCount(inserted);
          editor->controller_->replaceText(static_cast<std::size_t>(at), 0, inserted,
                                           rich_text::TextSelection::caret(caret));
        }
        const std::size_t after = editor->length();
        const int grown = after > before ? static_cast<int>(after - before) : 0;
        gtk_text_buffer_get_iter_at_offset(buffer, location, at + grown);
      }),
      this));
  bufferHandlers_.push_back(g_signal_connect(
      raw, "delete-range", G_CALLBACK(+[](GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end, gpointer self) {
        auto* editor = static_cast<RichTextEditor*>(self);
        if (editor->loading_) return;
        g_signal_stop_emission_by_name(buffer, "delete-range");
        const int from = std::min(Impl::offset(start), Impl::offset(end));
        const int to = std::max(Impl::offset(start), Impl::offset(end));
        editor->controller_->replaceText(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from),
                                         std::string(), rich_text::TextSelection::caret(static_cast<std::size_t>(from)));
        gtk_text_buffer_get_iter_at_offset(buffer, start, from);
        *end = *start;
      }),
      this));
  // The toolkit's paste deletes the selection and then inserts, two edits: a refused insertion would leave the
  // selection deleted.
  g_signal_connect(view_.gobj(), "paste-clipboard", G_CALLBACK(+[](GtkTextView* view, gpointer self) {
                     g_signal_stop_emission_by_name(view, "paste-clipboard");
                     static_cast<RichTextEditor*>(self)->pasteClipboard();
                   }),
                   this);
  // Tags come only from the controller's attributes (and the line views drawn from them): a tag the toolkit would
  // copy with a dragged or pasted range is dropped.
  auto tagGuard = +[](GtkTextBuffer* buffer, GtkTextTag*, GtkTextIter*, GtkTextIter*, gpointer self) {
    auto* editor = static_cast<RichTextEditor*>(self);
    if (editor->loading_ || editor->refreshing_) return;
    g_signal_stop_emission_by_name(buffer, "apply-tag");
  };
  auto untagGuard = +[](GtkTextBuffer* buffer, GtkTextTag*, GtkTextIter*, GtkTextIter*, gpointer self) {
    auto* editor = static_cast<RichTextEditor*>(self);
    if (editor->loading_ || editor->refreshing_) return;
    g_signal_stop_emission_by_name(buffer, "remove-tag");
  };
  bufferHandlers_.push_back(g_signal_connect(raw, "apply-tag", G_CALLBACK(tagGuard), this));
  bufferHandlers_.push_back(g_signal_connect(raw, "remove-tag", G_CALLBACK(untagGuard), this));
}

RichTextEditor::~RichTextEditor() {
  controller_->removeListener(listener_);
  for (gulong handler : bufferHandlers_) g_signal_handler_disconnect(view_.get_buffer()->gobj(), handler);
  for (Gtk::Widget* w : owned_) delete w;
}

void RichTextEditor::buildToolbar() {
  toolbarRow_.get_style_context()->add_class("rich-text-toolbar");
  auto addButton = [this](const char* icon, const std::string& tooltip, std::function<void()> action) {
    auto* button = new Gtk::Button();
    owned_.push_back(button);
    button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    button->set_tooltip_text(tooltip);
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_focus_on_click(false);
    button->signal_clicked().connect(std::move(action));
    toolbarRow_.pack_start(*button, Gtk::PACK_SHRINK);
    buttons_[tooltip] = button;
  };
  auto addSeparator = [this] {
    auto* bar = new Gtk::Separator(Gtk::ORIENTATION_VERTICAL);
    owned_.push_back(bar);
    bar->set_size_request(2, 20);
    bar->set_valign(Gtk::ALIGN_CENTER);
    bar->set_margin_start(4);
    bar->set_margin_end(4);
    toolbarRow_.pack_start(*bar, Gtk::PACK_SHRINK);
  };

  addButton("edit-undo-symbolic", texts_.undo, [this] { undo(); });
  addButton("edit-redo-symbolic", texts_.redo, [this] { redo(); });
  addSeparator();

  auto* sizeButton = new Gtk::MenuButton();
  auto* sizeMenu = new Gtk::Menu();
  owned_.push_back(sizeButton);
  owned_.push_back(sizeMenu);
  sizeButton->set_label(texts_.fontSize);
  sizeButton->set_tooltip_text(texts_.fontSize);
  sizeButton->set_relief(Gtk::RELIEF_NONE);
  for (const auto& [label, points] : {std::pair{texts_.small, "14.0"}, std::pair{texts_.medium, "16.0"},
                                      std::pair{texts_.large, "24.0"}}) {
    auto* item = new Gtk::MenuItem(label);
    owned_.push_back(item);
    const std::string value = points;
    item->signal_activate().connect([this, value] { setInline("size", value); });
    sizeMenu->append(*item);
  }
  sizeMenu->show_all();
  sizeButton->set_popup(*sizeMenu);
  toolbarRow_.pack_start(*sizeButton, Gtk::PACK_SHRINK);
  buttons_[texts_.fontSize] = sizeButton;
  addSeparator();

  addButton("format-justify-left-symbolic", texts_.alignLeft, [this] { toggleBlock("align", nullptr); });
  addButton("format-justify-center-symbolic", texts_.center, [this] { toggleBlock("align", "center"); });
  addButton("format-justify-right-symbolic", texts_.alignRight, [this] { toggleBlock("align", "right"); });
  addButton("format-justify-fill-symbolic", texts_.justify, [this] { toggleBlock("align", "justify"); });
  addSeparator();
  addButton("format-text-bold-symbolic", texts_.bold, [this] { toggleInline("bold"); });
  addButton("format-text-italic-symbolic", texts_.italic, [this] { toggleInline("italic"); });
  addButton("format-text-underline-symbolic", texts_.underline, [this] { toggleInline("underline"); });
  addSeparator();
  addButton("view-list-bullet-symbolic", texts_.bulletList, [this] { toggleBlock("list", "bullet"); });
  addButton("view-list-ordered-symbolic", texts_.orderedList, [this] { toggleBlock("list", "ordered"); });
  addButton("checkbox-symbolic", texts_.checkList, [this] { toggleBlock("list", "unchecked"); });
  addSeparator();
  addButton("edit-copy-symbolic", texts_.copy, [this] { copyToClipboard(); });
}

Gtk::Widget* RichTextEditor::toolButton(const std::string& tooltip) {
  auto found = buttons_.find(tooltip);
  return found == buttons_.end() ? nullptr : found->second;
}

void RichTextEditor::setDocument(const Delta& document) {
  controller_->setDocument(document);
  undo_.clear();
  redo_.clear();
}

void RichTextEditor::onControllerChange(const rich_text::ControllerChange& change) {
  using Kind = rich_text::ControllerChange::Kind;
  switch (change.kind) {
    case Kind::edit: applyChange(change.delta); break;
    case Kind::document:
      load(controller_->document());
      if (!restoring_) {
        undo_.clear();
        redo_.clear();
      }
      break;
    case Kind::readOnly: showReadOnly(); return;
    case Kind::selection:
    case Kind::none: break;
  }
  showSelection();
}

// The buffer holds the document without its final line break, whose attributes the controller keeps.
void RichTextEditor::load(const Delta& document) {
  auto buffer = view_.get_buffer();
  loading_ = true;
  buffer->set_text("");
  const auto& ops = document.ops();
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const auto& op = ops[i];
    if (op.kind != rich_text::DeltaOp::Kind::insert) continue;
    std::string text = op.isEmbed() ? std::string(kObject) : op.text;
    if (i + 1 == ops.size() && !op.isEmbed() && !text.empty() && text.back() == '\n') text.pop_back();
    Impl::insert(buffer, buffer->end(), text, Impl::tagsOf(buffer, op, sizeUnit_));
  }
  buffer->place_cursor(buffer->begin());
  loading_ = false;
  refreshLineViews();
}

void RichTextEditor::applyChange(const Delta& change) {
  auto buffer = view_.get_buffer();
  auto iterAt = [&](std::size_t offset) {
    return buffer->get_iter_at_offset(static_cast<int>(std::min<std::size_t>(offset, buffer->get_char_count())));
  };
  loading_ = true;
  std::size_t at = 0;
  for (const auto& op : change.ops()) {
    switch (op.kind) {
      case rich_text::DeltaOp::Kind::retain:
        if (op.attributes.is_object()) {
          const auto from = iterAt(at);
          const auto to = iterAt(at + op.count);
          for (const auto& [key, value] : op.attributes.items()) {
            for (const auto& t : Impl::tagsWithPrefix(buffer, std::string(kAttribute) + key + '\x1f')) {
              buffer->remove_tag(t, from, to);
            }
            if (!value.is_null()) buffer->apply_tag(Impl::tag(buffer, attributeTagName(key, value), sizeUnit_), from, to);
          }
        }
        at += op.count;
        break;
      case rich_text::DeltaOp::Kind::remove: buffer->erase(iterAt(at), iterAt(at + op.count)); break;
      case rich_text::DeltaOp::Kind::insert:
        Impl::insert(buffer, iterAt(at), op.isEmbed() ? std::string(kObject) : op.text,
                     Impl::tagsOf(buffer, op, sizeUnit_));
        at += op.length();
        break;
    }
  }
  loading_ = false;
  refreshLineViews();
}

void RichTextEditor::showSelection() {
  auto buffer = view_.get_buffer();
  const auto count = static_cast<std::size_t>(buffer->get_char_count());
  const auto& selection = controller_->selection();
  const auto base = static_cast<int>(std::min(selection.base, count));
  const auto extent = static_cast<int>(std::min(selection.extent, count));
  if (buffer->get_selection_bound()->get_iter().get_offset() == base &&
      buffer->get_insert()->get_iter().get_offset() == extent) {
    return;
  }
  loading_ = true;
  buffer->select_range(buffer->get_iter_at_offset(extent), buffer->get_iter_at_offset(base));
  loading_ = false;
}

Delta RichTextEditor::document() const { return controller_->document(); }

std::size_t RichTextEditor::length() const { return controller_->length(); }

void RichTextEditor::setReadOnly(bool readOnly) { controller_->setReadOnly(readOnly); }

void RichTextEditor::setBare(bool bare) {
  bare_ = bare;
  textScroll_.set_policy(Gtk::POLICY_NEVER, bare ? (within_ ? Gtk::POLICY_EXTERNAL : Gtk::POLICY_NEVER)
                                                 : Gtk::POLICY_AUTOMATIC);
  showReadOnly();
}

void RichTextEditor::setScrollsWithin(bool within) {
  within_ = within;
  // Asks for its whole text, so that a box as tall as the text still shows all of it, yet takes less.
  textScroll_.set_max_content_height(within ? -1 : maxContentHeight_);
  setBare(bare_);
}

void RichTextEditor::showReadOnly() {
  const bool readOnly = controller_->readOnly();
  view_.set_editable(!readOnly);
  view_.set_cursor_visible(!readOnly);
  toolbarScroll_.set_visible(!readOnly && !bare_);
  toolbarScroll_.set_no_show_all(readOnly || bare_);
  const int margin = readOnly || bare_ ? 0 : kMediumSpacing;
  view_.set_left_margin(margin);
  view_.set_right_margin(margin);
  view_.set_top_margin(margin);
  view_.set_bottom_margin(margin);
  if (readOnly) get_style_context()->remove_class("editable");
  else get_style_context()->add_class("editable");
}

void RichTextEditor::beginEdit() {
  if (editDepth_++ == 0) before_ = document();
}

void RichTextEditor::endEdit() {
  if (--editDepth_ > 0) return;
  Delta after = document();
  if (after == before_) return;
  undo_.push_back(std::move(before_));
  if (undo_.size() > kHistory) undo_.erase(undo_.begin());
  redo_.clear();
}

void RichTextEditor::pasteClipboard() {
  if (controller_->readOnly()) return;
  std::weak_ptr<bool> alive = alive_;
  Gtk::Clipboard::get()->request_text([this, alive](const Glib::ustring& text) {
    if (!alive.lock() || controller_->readOnly() || text.empty()) return;
    auto buffer = view_.get_buffer();
    Gtk::TextIter start, end;
    buffer->get_selection_bounds(start, end);
    const auto from = static_cast<std::size_t>(std::min(start.get_offset(), end.get_offset()));
    const auto replaced = static_cast<std::size_t>(std::abs(end.get_offset() - start.get_offset()));
    std::string inserted = text.raw();
    if (maxLength_ != 0) {
      inserted = std::get<std::string>(rich_text::limitInsertion(length(), replaced, inserted, maxLength_));
    }
    if (inserted.empty()) return;  // nothing of it fits: the selection stays
    buffer->begin_user_action();
    controller_->replaceText(from, replaced, inserted,
                             rich_text::TextSelection::caret(from + rich_text::codePointCount(inserted)));
    buffer->end_user_action();
    view_.scroll_to(buffer->get_insert());
  });
}

void RichTextEditor::toggleInline(const std::string& key) {
  auto buffer = view_.get_buffer();
  Gtk::TextIter start, end;
  if (!buffer->get_selection_bounds(start, end)) return;
  auto on = Impl::tag(buffer, attributeTagName(key, true), sizeUnit_);
  bool all = true;
  for (auto c = start; c != end; c.forward_char()) {
    if (!c.has_tag(on)) {
      all = false;
      break;
    }
  }
  setInline(key, all ? Json(nullptr) : Json(true));
}

void RichTextEditor::setInline(const std::string& key, const Json& value) {
  auto buffer = view_.get_buffer();
  Gtk::TextIter start, end;
  if (!buffer->get_selection_bounds(start, end)) return;
  buffer->begin_user_action();
  controller_->formatText(static_cast<std::size_t>(start.get_offset()),
                          static_cast<std::size_t>(end.get_offset() - start.get_offset()), key, value);
  buffer->end_user_action();
}

Json RichTextEditor::lastLineAttributes() const { return controller_->document().ops().back().attributes; }

void RichTextEditor::toggleBlock(const std::string& key, const Json& value) {
  auto buffer = view_.get_buffer();
  Gtk::TextIter start, end;
  buffer->get_selection_bounds(start, end);
  // The line breaks of the selected lines; the last line's is held outside the buffer.
  std::vector<std::size_t> breaks;
  std::vector<Json> values;
  auto valueAt = [&](const Json& attributes) {
    return attributes.is_object() && attributes.contains(key) ? attributes.at(key) : Json(nullptr);
  };
  for (int line = start.get_line(); line <= end.get_line(); ++line) {
    auto at = buffer->get_iter_at_line(line);
    if (!at.ends_line()) at.forward_to_line_end();
    breaks.push_back(static_cast<std::size_t>(at.get_offset()));
    values.push_back(valueAt(at == buffer->end() ? lastLineAttributes() : Impl::attributesAt(at)));
  }
  const bool all = !value.is_null() && std::all_of(values.begin(), values.end(), [&](const Json& v) { return v == value; });
  const Json next = all ? Json(nullptr) : value;
  buffer->begin_user_action();
  for (std::size_t at : breaks) controller_->formatText(at, 1, key, next);
  buffer->end_user_action();
}

// Line styles live on line breaks; the view shows them over the whole line.
void RichTextEditor::refreshLineViews() {
  if (refreshing_ || loading_) return;
  refreshing_ = true;
  auto buffer = view_.get_buffer();
  for (const auto& t : Impl::tagsWithPrefix(buffer, std::string(kLineView))) buffer->remove_tag(t, buffer->begin(), buffer->end());
  const int lines = buffer->get_line_count();
  for (int line = 0; line < lines; ++line) {
    auto from = buffer->get_iter_at_line(line);
    auto to = from;
    if (!to.ends_line()) to.forward_to_line_end();
    const Json attributes = to == buffer->end() ? lastLineAttributes() : Impl::attributesAt(to);
    if (!attributes.is_object()) continue;
    if (to != buffer->end()) to.forward_char();
    for (const char* key : {"align", "list"}) {
      if (!attributes.contains(key)) continue;
      auto view = Impl::tag(buffer, std::string(kLineView) + key + '\x1f' + attributes.at(key).dump());
      if (from == to) continue;
      buffer->apply_tag(view, from, to);
    }
  }
  refreshing_ = false;
}

void RichTextEditor::undo() {
  if (undo_.empty()) return;
  redo_.push_back(document());
  Delta previous = std::move(undo_.back());
  undo_.pop_back();
  restoring_ = true;
  controller_->setDocument(std::move(previous));
  restoring_ = false;
}

void RichTextEditor::redo() {
  if (redo_.empty()) return;
  undo_.push_back(document());
  Delta next = std::move(redo_.back());
  redo_.pop_back();
  restoring_ = true;
  controller_->setDocument(std::move(next));
  restoring_ = false;
}

void RichTextEditor::copyToClipboard() { Gtk::Clipboard::get()->set_text(document().plainText()); }

}  // namespace veltra::platform::ui
