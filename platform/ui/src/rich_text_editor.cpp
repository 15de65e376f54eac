#include "veltra/platform/ui/rich_text_editor.h"

#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/textbuffer.h>
#include <pangomm/layout.h>

#include <string_view>
#include <utility>

namespace veltra::platform::ui {
namespace {

using Json = nlohmann::ordered_json;
using rich_text::Delta;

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

void styleTag(const Glib::RefPtr<Gtk::TextTag>& tag, const std::string& key, const Json& value) {
  if (key == "bold" && value == true) tag->property_weight() = Pango::WEIGHT_BOLD;
  if (key == "italic" && value == true) tag->property_style() = Pango::STYLE_ITALIC;
  if (key == "underline" && value == true) tag->property_underline() = Pango::UNDERLINE_SINGLE;
  if (key == "size" && value.is_string()) {
    try {
      const double points = std::stod(value.get<std::string>());
      if (points > 0 && points < 400) tag->property_size_points() = points;
    } catch (const std::exception&) {
      // An unreadable size is kept but not shown.
    }
  }
}

}  // namespace

struct RichTextEditor::Impl {
  static Glib::RefPtr<Gtk::TextTag> tag(const Glib::RefPtr<Gtk::TextBuffer>& buffer, const std::string& name) {
    auto table = buffer->get_tag_table();
    if (auto existing = table->lookup(name)) return existing;
    auto created = Gtk::TextTag::create(name);
    if (startsWith(name, kAttribute)) {
      auto [key, value] = attributeOf(name);
      styleTag(created, key, value);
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

  static std::optional<Json> embedAt(Gtk::TextIter at) {
    for (const auto& t : at.get_tags()) {
      const std::string name = tagName(t);
      if (startsWith(name, kEmbed)) return Json::parse(name.substr(kEmbed.size()));
    }
    return std::nullopt;
  }
};

RichTextEditor::RichTextEditor(std::size_t maxLength, RichTextEditorTexts texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), maxLength_(maxLength), texts_(std::move(texts)) {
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

  auto buffer = view_.get_buffer();
  buffer->signal_begin_user_action().connect([this] { beginEdit(); });
  buffer->signal_end_user_action().connect([this] { endEdit(); });
  buffer->signal_changed().connect([this] { refreshLineViews(); });
  // Every insertion (typing, pasting, dropping) passes the length limit before the buffer takes it.
  insertHandler_ = g_signal_connect(
      buffer->gobj(), "insert-text",
      G_CALLBACK(+[](GtkTextBuffer* raw, GtkTextIter* location, gchar* text, gint bytes, gpointer self) {
        auto* editor = static_cast<RichTextEditor*>(self);
        if (editor->loading_ || editor->maxLength_ == 0) return;
        const std::string inserted(text, static_cast<std::size_t>(bytes));
        auto limited = rich_text::limitInsertion(editor->length(), 0, inserted, editor->maxLength_);
        const auto& kept = std::get<std::string>(limited);
        if (kept == inserted) return;
        g_signal_stop_emission_by_name(raw, "insert-text");
        if (kept.empty()) return;
        editor->loading_ = true;  // the cut text is not filtered again
        gtk_text_buffer_insert(raw, location, kept.c_str(), static_cast<gint>(kept.size()));
        editor->loading_ = false;
      }),
      this);

  // Ten lines of the default style, then the text scrolls.
  auto layout = view_.create_pango_layout(" ");
  int width = 0;
  int height = 0;
  layout->get_pixel_size(width, height);
  textScroll_.set_max_content_height(10 * height + 2 * kMediumSpacing);
  setReadOnly(false);
  setDocument(Delta().insert("\n"));
  show_all_children();
}

RichTextEditor::~RichTextEditor() {
  if (insertHandler_ != 0) g_signal_handler_disconnect(view_.get_buffer()->gobj(), insertHandler_);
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
  load(document);
  undo_.clear();
  redo_.clear();
}

void RichTextEditor::load(const Delta& document) {
  auto buffer = view_.get_buffer();
  loading_ = true;
  buffer->set_text("");
  lastLine_ = nullptr;
  const auto& ops = document.ops();
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const auto& op = ops[i];
    if (op.kind != rich_text::DeltaOp::Kind::insert) continue;
    std::vector<Glib::RefPtr<Gtk::TextTag>> tags;
    if (op.attributes.is_object()) {
      for (const auto& [key, value] : op.attributes.items()) tags.push_back(Impl::tag(buffer, attributeTagName(key, value)));
    }
    std::string text = op.isEmbed() ? std::string(kObject) : op.text;
    if (op.isEmbed()) tags.push_back(Impl::tag(buffer, std::string(kEmbed) + op.embed.dump()));
    if (i + 1 == ops.size() && !op.isEmbed() && !text.empty() && text.back() == '\n') {
      text.pop_back();  // the final line break stays outside the buffer
      lastLine_ = op.attributes;
    }
    if (text.empty()) continue;
    if (tags.empty()) buffer->insert(buffer->end(), text);
    else buffer->insert_with_tags(buffer->end(), text, tags);
  }
  loading_ = false;
  refreshLineViews();
  buffer->place_cursor(buffer->begin());
}

Delta RichTextEditor::document() const {
  auto buffer = const_cast<Gtk::TextView&>(view_).get_buffer();
  Delta document;
  auto at = buffer->begin();
  const auto end = buffer->end();
  while (at != end) {
    auto runEnd = at;
    runEnd.forward_to_tag_toggle(Glib::RefPtr<Gtk::TextTag>());
    if (runEnd == at) runEnd = end;
    const Json attributes = Impl::attributesAt(at);
    if (auto embed = Impl::embedAt(at)) {
      for (auto c = at; c != runEnd; c.forward_char()) document.insertEmbed(*embed, attributes);
    } else {
      document.insert(buffer->get_slice(at, runEnd, true).raw(), attributes);
    }
    at = runEnd;
  }
  document.insert("\n", lastLine_);
  return document;
}

std::size_t RichTextEditor::length() const {
  return static_cast<std::size_t>(const_cast<Gtk::TextView&>(view_).get_buffer()->get_char_count()) + 1;
}

void RichTextEditor::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  view_.set_editable(!readOnly);
  view_.set_cursor_visible(!readOnly);
  toolbarScroll_.set_visible(!readOnly);
  toolbarScroll_.set_no_show_all(readOnly);
  const int margin = readOnly ? 0 : kMediumSpacing;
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

void RichTextEditor::toggleInline(const std::string& key) {
  auto buffer = view_.get_buffer();
  Gtk::TextIter start, end;
  if (!buffer->get_selection_bounds(start, end)) return;
  auto on = Impl::tag(buffer, attributeTagName(key, true));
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
  for (const auto& t : Impl::tagsWithPrefix(buffer, std::string(kAttribute) + key + '\x1f')) buffer->remove_tag(t, start, end);
  if (!value.is_null()) buffer->apply_tag(Impl::tag(buffer, attributeTagName(key, value)), start, end);
  buffer->end_user_action();
}

void RichTextEditor::toggleBlock(const std::string& key, const Json& value) {
  auto buffer = view_.get_buffer();
  Gtk::TextIter start, end;
  buffer->get_selection_bounds(start, end);
  // The line breaks of the selected lines; the last line's is held outside the buffer.
  std::vector<Gtk::TextIter> breaks;
  bool includesLast = false;
  for (int line = start.get_line(); line <= end.get_line(); ++line) {
    auto at = buffer->get_iter_at_line(line);
    if (!at.ends_line()) at.forward_to_line_end();
    if (at == buffer->end()) includesLast = true;
    else breaks.push_back(at);
  }
  auto valueAt = [&](const Json& attributes) {
    return attributes.is_object() && attributes.contains(key) ? attributes.at(key) : Json(nullptr);
  };
  bool all = !value.is_null();
  for (const auto& b : breaks) all = all && valueAt(Impl::attributesAt(b)) == value;
  if (includesLast) all = all && valueAt(lastLine_) == value;
  const Json next = all ? Json(nullptr) : value;

  buffer->begin_user_action();
  const auto keyed = Impl::tagsWithPrefix(buffer, std::string(kAttribute) + key + '\x1f');
  for (const auto& b : breaks) {
    auto after = b;
    after.forward_char();
    for (const auto& t : keyed) buffer->remove_tag(t, b, after);
    if (!next.is_null()) buffer->apply_tag(Impl::tag(buffer, attributeTagName(key, next)), b, after);
  }
  if (includesLast) {
    if (!lastLine_.is_object()) lastLine_ = Json::object();
    if (next.is_null()) lastLine_.erase(key);
    else lastLine_[key] = next;
    if (lastLine_.empty()) lastLine_ = nullptr;
  }
  buffer->end_user_action();
  refreshLineViews();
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
    const Json attributes = to == buffer->end() ? lastLine_ : Impl::attributesAt(to);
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
  load(previous);
}

void RichTextEditor::redo() {
  if (redo_.empty()) return;
  undo_.push_back(document());
  Delta next = std::move(redo_.back());
  redo_.pop_back();
  load(next);
}

void RichTextEditor::copyToClipboard() { Gtk::Clipboard::get()->set_text(document().plainText()); }

}  // namespace veltra::platform::ui
