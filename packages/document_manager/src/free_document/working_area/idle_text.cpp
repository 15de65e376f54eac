#include "veltra/document_manager/free_document/working_area/idle_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/platform/ui/rich_text_delta.h"

namespace veltra::document_manager::working_area {
namespace {

namespace rt = platform::ui::rich_text;
using Json = nlohmann::ordered_json;

// Sizes outside this range are kept in the document but not drawn, as the editor does.
constexpr double kIdleLargestSize = 400;

std::optional<double> idleSizeOf(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  try {
    std::size_t used = 0;
    const double number = std::stod(text, &used);
    if (used == text.size()) return number;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<Color> idleColourOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  try {
    return colorFromHex(value.get_ref<const std::string&>());
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

guint16 idleChannel(std::uint8_t v) { return static_cast<guint16>(v * 257); }

void idleAdd(PangoAttrList* list, PangoAttribute* attribute, guint start, guint end) {
  attribute->start_index = start;
  attribute->end_index = end;
  pango_attr_list_insert(list, attribute);
}

void idleAddColour(PangoAttrList* list, Color c, guint start, guint end) {
  idleAdd(list, pango_attr_foreground_new(idleChannel(c.red()), idleChannel(c.green()), idleChannel(c.blue())), start, end);
  if (c.alpha() != 0xFF) idleAdd(list, pango_attr_foreground_alpha_new(idleChannel(c.alpha())), start, end);
}

// One attribute of an insert; unreadable values are skipped, as the editor skips them.
void idleAddStyle(PangoAttrList* list, const std::string& key, const Json& value, guint start, guint end) {
  if (key == "bold" && value.is_boolean())
    idleAdd(list, pango_attr_weight_new(value.get<bool>() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL), start, end);
  else if (key == "italic" && value.is_boolean())
    idleAdd(list, pango_attr_style_new(value.get<bool>() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL), start, end);
  else if (key == "underline" && value.is_boolean())
    idleAdd(list, pango_attr_underline_new(value.get<bool>() ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE), start,
        end);
  else if (key == "strike" && value.is_boolean())
    idleAdd(list, pango_attr_strikethrough_new(value.get<bool>()), start, end);
  else if (key == "font" && value.is_string() && !value.get_ref<const std::string&>().empty())
    idleAdd(list, pango_attr_family_new(value.get_ref<const std::string&>().c_str()), start, end);
  else if (key == "size") {
    if (auto size = idleSizeOf(value); size && *size > 0 && *size < kIdleLargestSize)
      idleAdd(list, pango_attr_size_new_absolute(static_cast<int>(std::lround(*size * PANGO_SCALE))), start, end);
  } else if (key == "color") {
    if (auto colour = idleColourOf(value)) idleAddColour(list, *colour, start, end);
  }
}

PangoAlignment idleAlignmentOf(const std::string& name) {
  if (name == "center") return PANGO_ALIGN_CENTER;
  if (name == "right") return PANGO_ALIGN_RIGHT;
  return PANGO_ALIGN_LEFT;
}

// A document's operations as read, where the text of one of them may be given apart (see IdleFrames).
struct IdleOps {
  const std::vector<rt::DeltaOp>& ops;
  std::size_t replaced = static_cast<std::size_t>(-1);
  std::string_view text{};
  std::string_view textAt(std::size_t i) const { return i == replaced ? text : std::string_view(ops[i].text); }
};

// The first line's own alignment, else the element's.
std::string idleAlignmentName(const IdleOps& document, const ElementTextStyle& style) {
  for (std::size_t i = 0; i < document.ops.size(); ++i) {
    const auto& op = document.ops[i];
    if (op.isEmbed() || document.textAt(i).find('\n') == std::string_view::npos) continue;
    if (op.attributes.is_object()) {
      auto found = op.attributes.find("align");
      if (found != op.attributes.end() && found->is_string()) return found->get<std::string>();
    }
    return style.align.value_or("left");
  }
  return style.align.value_or("left");
}

// Stored deltas read once per look. A table's cells share a few looks and differ only in their text: a delta met
// again with another text (the same bytes before and after the text's JSON string) takes the operations read for
// the look, with the text put in, instead of reading the JSON again.
class IdleFrames {
 public:
  struct Frame {
    std::string prefix, suffix;
    std::size_t at = 0;        // the operation whose text the string is
    std::size_t count = 0;     // the operations the document has
    std::vector<rt::DeltaOp> ops;  // read from the look with a marker for the text, once it is met again
    bool checked = false;
  };

  // The frame `stored` fits, with its text in `text`; none when no frame fits or the fitting one proves unusable.
  const Frame* match(std::string_view stored, std::string& text) {
    for (auto& f : frames_) {
      if (f.prefix.empty() || stored.size() < f.prefix.size() + f.suffix.size() + 2) continue;
      if (stored.substr(0, f.prefix.size()) != f.prefix) continue;
      if (stored.substr(stored.size() - f.suffix.size()) != f.suffix) continue;
      if (!stringOf(stored.substr(f.prefix.size(), stored.size() - f.prefix.size() - f.suffix.size()), text))
        continue;
      // An empty insert is dropped when read, which changes the operations.
      if (text.empty()) continue;
      if (!f.checked && !check(f)) {
        f = Frame{};
        continue;
      }
      return &f;
    }
    return nullptr;
  }

  // A document just read from `stored`, kept as a frame when one of its texts stands in it as one JSON string.
  void offer(std::string_view stored, const rt::Delta& document) {
    const auto& ops = document.ops();
    // The last operation's text decides whether reading adds a closing line break: its text is never the frame's.
    for (std::size_t i = 0; i + 1 < ops.size(); ++i) {
      if (ops[i].kind != rt::DeltaOp::Kind::insert || ops[i].isEmbed() || ops[i].text.empty()) continue;
      const std::string quoted = Json(ops[i].text).dump();
      const auto at = stored.find(quoted);
      if (at == std::string_view::npos || stored.find(quoted, at + 1) != std::string_view::npos) return;
      Frame made;
      made.prefix = std::string(stored.substr(0, at));
      made.suffix = std::string(stored.substr(at + quoted.size()));
      made.at = i;
      made.count = ops.size();
      for (const auto& f : frames_)
        if (f.prefix == made.prefix && f.suffix == made.suffix) return;
      frames_[next_] = std::move(made);
      next_ = (next_ + 1) % frames_.size();
      return;
    }
  }

 private:
  // A JSON string standing alone, read; false for anything else.
  static bool stringOf(std::string_view quoted, std::string& out) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    const bool plain =
        std::all_of(inner.begin(), inner.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (plain) {
      out.assign(inner);
      return true;
    }
    Json read = Json::parse(quoted, nullptr, false);
    if (read.is_discarded() || !read.is_string()) return false;
    out = read.get<std::string>();
    return true;
  }

  // The look read once with a marker for the text: usable when the marker stands alone in the operation the text
  // stood in and the operations are as many (the text joined no neighbour and split none).
  static bool check(Frame& f) {
    static constexpr std::string_view kMarker = "\x01idle-text\x01";
    try {
      const rt::Delta read = rt::documentFromStored(f.prefix + Json(std::string(kMarker)).dump() + f.suffix);
      const auto& ops = read.ops();
      if (ops.size() != f.count || ops[f.at].isEmbed() || ops[f.at].text != kMarker) return false;
      f.ops = ops;
      f.checked = true;
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  std::array<Frame, 4> frames_;
  std::size_t next_ = 0;
};

IdleFrames& idleFrames() {
  thread_local IdleFrames frames;
  return frames;
}

struct IdleAttrListFree {
  void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
struct IdleFontFree {
  void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};

}  // namespace

bool layOutStoredText(PangoLayout* layout, const std::optional<std::string>& stored,
                      const std::optional<ElementTextStyle>& givenStyle, double width) {
  ElementTextStyle style = givenStyle.value_or(ElementTextStyle::defaultStyle());
  if (!style.font) style = ElementTextStyle::defaultStyle();
  const DisplayTextStyle base = style.toTextStyle();

  std::unique_ptr<PangoFontDescription, IdleFontFree> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), base.fontFamily.c_str());
  pango_font_description_set_absolute_size(font.get(), base.size * PANGO_SCALE);
  pango_font_description_set_weight(font.get(), base.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(font.get(), base.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, font.get());
  pango_layout_set_width(layout, width > 0 ? static_cast<int>(width * PANGO_SCALE) : -1);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);

  rt::Delta document;
  std::string framedText;
  const IdleFrames::Frame* frame = stored ? idleFrames().match(*stored, framedText) : nullptr;
  if (!frame) {
    try {
      document = rt::documentFromStored(stored.value_or(""));
    } catch (const rt::DeltaFormatError&) {
      pango_layout_set_text(layout, "", 0);
      pango_layout_set_attributes(layout, nullptr);
      return false;
    }
    if (stored) idleFrames().offer(*stored, document);
  }
  const IdleOps read = frame ? IdleOps{frame->ops, frame->at, framedText} : IdleOps{document.ops()};

  std::string text;
  std::unique_ptr<PangoAttrList, IdleAttrListFree> list(pango_attr_list_new());
  for (std::size_t i = 0; i < read.ops.size(); ++i) {
    const auto& op = read.ops[i];
    const auto start = static_cast<guint>(text.size());
    // An embedded object takes no room in an idle box.
    if (op.isEmbed()) continue;
    text += read.textAt(i);
    const auto end = static_cast<guint>(text.size());
    if (op.attributes.is_object())
      for (const auto& [key, value] : op.attributes.items()) idleAddStyle(list.get(), key, value, start, end);
  }
  // The document's closing line break would add an empty last line.
  if (!text.empty() && text.back() == '\n') text.pop_back();

  std::unique_ptr<PangoAttrList, IdleAttrListFree> all(pango_attr_list_new());
  const auto whole = static_cast<guint>(PANGO_ATTR_INDEX_TO_TEXT_END);
  idleAddColour(all.get(), base.color, 0, whole);
  if (base.underline) idleAdd(all.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), 0, whole);
  if (base.lineThrough) idleAdd(all.get(), pango_attr_strikethrough_new(true), 0, whole);
  // The text's own styles come after the element's, so they win where both speak.
  pango_attr_list_splice(all.get(), list.get(), 0, 0);

  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  pango_layout_set_attributes(layout, all.get());
  const std::string align = idleAlignmentName(read, style);
  pango_layout_set_justify(layout, align == "justify");
  pango_layout_set_alignment(layout, idleAlignmentOf(align));
  return true;
}

namespace {

// A laid-out text shown in its w x h box, placed vertically as the element asks and clipped to the box.
void showIdleLayout(cairo_t* cr, PangoLayout* layout, VerticalAlignment alignment, double w, double h) {
  // What does not fit ends in an ellipsis on the last line that does, instead of being cut off without a sign.
  const int height = std::max(1, static_cast<int>(std::floor(h * PANGO_SCALE)));
  if (pango_layout_get_ellipsize(layout) != PANGO_ELLIPSIZE_END) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  if (pango_layout_get_height(layout) != height) pango_layout_set_height(layout, height);
  int textWidth = 0, textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  double top = 0;
  if (alignment == VerticalAlignment::center) top = (h - textHeight) / 2;
  if (alignment == VerticalAlignment::bottom) top = h - textHeight;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  cairo_move_to(cr, 0, std::max(0.0, top));
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

}  // namespace

void paintIdleText(cairo_t* cr, const GeneralConfigs& configs, double w, double h) {
  if (w <= 0 || h <= 0) return;
  PangoLayout* layout = pango_cairo_create_layout(cr);
  if (layOutStoredText(layout, configs.quillController, configs.textStyle, w))
    showIdleLayout(cr, layout, configs.vAlignment, w, h);
  g_object_unref(layout);
}

bool IdleTextPainter::cut() const {
  const Laid& l = laid_[last_];
  return l.layout && l.readable && pango_layout_is_ellipsized(l.layout);
}

IdleTextPainter::~IdleTextPainter() {
  for (auto& l : laid_)
    if (l.layout) g_object_unref(l.layout);
}

IdleTextPainter::Target IdleTextPainter::targetOf(cairo_t* cr) {
  Target t;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  t.xx = m.xx;
  t.yx = m.yx;
  t.xy = m.xy;
  t.yy = m.yy;
  cairo_surface_t* surface = cairo_get_target(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_surface_get_font_options(surface, options);
  t.fontOptions = cairo_font_options_hash(options);
  cairo_font_options_destroy(options);
  t.surfaceType = static_cast<int>(cairo_surface_get_type(surface));
  return t;
}

void IdleTextPainter::paint(cairo_t* cr, const GeneralConfigs& configs, double w, double h) {
  if (w <= 0 || h <= 0) return;
  // Pango's own update lays the text out again on every call; only a target with other metrics (a PDF page, an
  // image at another scale, other font options) needs it. A move of the origin does not.
  const Target target = targetOf(cr);
  // The layout of this target, else the one not painted last, laid out for this target.
  int slot = laid_[last_].layout && laid_[last_].target == target ? last_ : 1 - last_;
  Laid& l = laid_[slot];
  if (!l.layout) {
    l.layout = pango_cairo_create_layout(cr);
    l.width = -1;
  } else if (target != l.target) {
    pango_cairo_update_layout(cr, l.layout);
    l.width = -1;
  }
  l.target = target;
  last_ = slot;
  if (l.width != w || l.stored != configs.quillController || l.style != configs.textStyle) {
    l.readable = layOutStoredText(l.layout, configs.quillController, configs.textStyle, w);
    l.stored = configs.quillController;
    l.style = configs.textStyle;
    l.width = w;
  }
  if (l.readable) showIdleLayout(cr, l.layout, configs.vAlignment, w, h);
}

}  // namespace veltra::document_manager::working_area
