#include "veltra/document_manager/free_document/models/general_configs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/platform/json/nesting.h"

namespace veltra::document_manager {

namespace {

// One element's rich text; a larger one is refused as damaged rather than laid out.

std::optional<std::string> optionalTextAttribute(const Json& attributes, const char* key) {
  auto it = attributes.find(key);
  if (it == attributes.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw DocumentJsonError("ElementTextStyle", key, "must be a text, not " + jsonKind(*it));
  return it->get<std::string>();
}

std::optional<bool> optionalFlagAttribute(const Json& attributes, const char* key) {
  auto it = attributes.find(key);
  if (it == attributes.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw DocumentJsonError("ElementTextStyle", key, "must be a boolean, not " + jsonKind(*it));
  return it->get<bool>();
}

std::optional<double> sizeAttribute(const Json& attributes) {
  auto it = attributes.find("size");
  if (it == attributes.end() || it->is_null()) return std::nullopt;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size()) {
      throw DocumentJsonError("ElementTextStyle", "size", "is not a number: \"" + s + "\"");
    }
    return v;
  }
  return std::nullopt;
}

// Reads a delta's shape as it is parsed, building nothing: every stored cell's delta is checked on each load.
// Of repeated keys the last counts, as in a parsed object.
class DeltaShape : public nlohmann::json_sax<Json> {
 public:
  enum class Fault { none, notAList, opWithoutText };
  Fault fault = Fault::none;

  bool null() override { return scalar(false); }
  bool boolean(bool) override { return scalar(false); }
  bool number_integer(number_integer_t) override { return scalar(false); }
  bool number_unsigned(number_unsigned_t) override { return scalar(false); }
  bool number_float(number_float_t, const string_t&) override { return scalar(false); }
  bool string(string_t&) override { return scalar(true); }
  bool binary(binary_t&) override { return scalar(false); }
  bool start_object(std::size_t) override {
    open(true);
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 2) atInsert_ = k == "insert";
    return true;
  }
  bool end_object() override {
    if (depth_ == 2 && !(hasInsert_ && insertIsText_)) note(Fault::opWithoutText);
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    open(false);
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    parsed = false;
    return false;
  }
  bool parsed = true;

 private:
  int depth_ = 0;
  bool atInsert_ = false, hasInsert_ = false, insertIsText_ = false;

  void note(Fault f) {
    if (fault == Fault::none) fault = f;
  }
  // A value at the level it is found: the whole delta, one operation, or a value of an operation's key.
  void value(bool isText, bool isObject) {
    if (depth_ == 0 && fault == Fault::none && !topIsList_) note(Fault::notAList);
    if (depth_ == 1 && !isObject) note(Fault::opWithoutText);
    if (depth_ == 2 && atInsert_) {
      hasInsert_ = true;
      insertIsText_ = isText;
      atInsert_ = false;
    }
  }
  bool scalar(bool isText) {
    value(isText, false);
    return true;
  }
  void open(bool isObject) {
    if (depth_ == 0) topIsList_ = !isObject;
    value(false, isObject);
    ++depth_;
    if (depth_ == 2) hasInsert_ = insertIsText_ = atInsert_ = false;
  }
  bool topIsList_ = false;
};

// The last deltas that passed the check: a document's cells mostly share a few looks, each read again per cell.
class CheckedDeltas {
 public:
  bool has(const std::string& delta) const {
    return std::find(seen_.begin(), seen_.end(), delta) != seen_.end();
  }
  void add(const std::string& delta) {
    if (delta.size() > kKeptBytes) return;
    seen_[next_] = delta;
    next_ = (next_ + 1) % seen_.size();
  }

 private:
  static constexpr std::size_t kKeptBytes = 4096;
  std::array<std::string, 8> seen_;
  std::size_t next_ = 0;
};

void checkStoredDelta(const std::string& delta) {
  // An empty text never passes the parse, so an empty slot matches nothing that passed.
  thread_local CheckedDeltas checked;
  if (!delta.empty() && checked.has(delta)) return;
  if (delta.size() > kMaxStoredTextBytes) {
    throw DocumentJsonError("GeneralConfigs", "quill_controller", "is larger than 1 MiB");
  }
  if (platform::json::textTooDeep(delta)) {
    throw DocumentJsonError("GeneralConfigs", "quill_controller", "is nested too deeply");
  }
  DeltaShape shape;
  Json::sax_parse(delta, &shape);
  if (!shape.parsed) throw DocumentJsonError("GeneralConfigs", "quill_controller", "is not JSON");
  if (shape.fault == DeltaShape::Fault::notAList) {
    throw DocumentJsonError("GeneralConfigs", "quill_controller", "is not a list of operations");
  }
  if (shape.fault == DeltaShape::Fault::opWithoutText) {
    throw DocumentJsonError("GeneralConfigs", "quill_controller", "holds an operation that inserts no text");
  }
  checked.add(delta);
}

}  // namespace

// ---- text style -----------------------------------------------------------------------------------------------

ElementTextStyle ElementTextStyle::defaultStyle() {
  ElementTextStyle s;
  s.font = "inter";
  s.size = 12.0;
  s.align = "center";
  return s;
}

ElementTextStyle ElementTextStyle::fromAttributes(const Json& attributes) {
  ElementTextStyle s;
  if (!attributes.is_object()) return s;
  s.font = optionalTextAttribute(attributes, "font");
  s.size = sizeAttribute(attributes);
  s.align = optionalTextAttribute(attributes, "align");
  s.bold = optionalFlagAttribute(attributes, "bold");
  s.italic = optionalFlagAttribute(attributes, "italic");
  s.underline = optionalFlagAttribute(attributes, "underline");
  s.strikethrough = optionalFlagAttribute(attributes, "strike");
  if (auto it = attributes.find("color"); it != attributes.end()) {
    if (it->is_string()) {
      s.colorHex = it->get<std::string>();
    } else if (it->is_number_integer()) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "#%08llX", static_cast<unsigned long long>(it->get<std::int64_t>() & 0xFFFFFFFFLL));
      s.colorHex = buf;
    }
  }
  return s;
}

ElementTextStyle ElementTextStyle::copyWith(std::optional<std::string> a, std::optional<bool> b,
                                            std::optional<std::string> c, std::optional<std::string> f,
                                            std::optional<bool> i, std::optional<double> sz,
                                            std::optional<bool> u) const {
  ElementTextStyle s = *this;
  if (a) s.align = a;
  if (b) s.bold = b;
  if (c) s.colorHex = c;
  if (f) s.font = f;
  if (i) s.italic = i;
  if (sz) s.size = sz;
  if (u) s.underline = u;
  return s;
}

DisplayTextStyle ElementTextStyle::toTextStyle() const {
  DisplayTextStyle d;
  d.fontFamily = font.value_or("inter");
  d.size = size.value_or(12);
  d.bold = bold.value_or(false);
  d.italic = italic.value_or(false);
  d.underline = underline.value_or(false);
  d.lineThrough = strikethrough.value_or(false);
  if (colorHex) {
    try {
      d.color = colorFromHex(*colorHex);
    } catch (const std::invalid_argument&) {
      d.color = Color(0xFF000000);
    }
  }
  return d;
}

Json ElementTextStyle::toJson() const {
  auto opt = [](const auto& v) { return v ? Json(*v) : Json(nullptr); };
  return Json{{"font", opt(font)},           {"size", opt(size)},
              {"align", opt(align)},         {"bold", opt(bold)},
              {"italic", opt(italic)},       {"underline", opt(underline)},
              {"strikethrough", opt(strikethrough)}, {"color", opt(colorHex)}};
}

ElementTextStyle ElementTextStyle::fromJson(const Json& json) {
  JsonFields f(json, "ElementTextStyle");
  ElementTextStyle s;
  s.font = f.optionalText("font");
  s.size = f.optionalReal("size");
  s.align = f.optionalText("align");
  s.bold = f.optionalFlag("bold");
  s.italic = f.optionalFlag("italic");
  s.underline = f.optionalFlag("underline");
  s.strikethrough = f.optionalFlag("strikethrough");
  // Any text: one that names no colour is drawn black (toTextStyle), as the rich text's own colours are.
  s.colorHex = f.optionalText("color");
  return s;
}

// ---- configs --------------------------------------------------------------------------------------------------

GeneralConfigs GeneralConfigs::make(std::optional<std::string> quill, BorderSide border, BorderRadius radius,
                                    std::optional<Color> background, VerticalAlignment vAlignment, bool readOnly) {
  GeneralConfigs c;
  c.textStyle = extractTextStyleFromController(quill);
  c.quillController = std::move(quill);
  c.border = border;
  c.borderRadius = radius;
  c.backgroundColor = background;
  c.vAlignment = vAlignment;
  c.readOnly = readOnly;
  return c;
}

GeneralConfigs GeneralConfigs::init() {
  return make(quillInitialConfigs("Texto"), BorderSide::solid(Color(0xFF000000), 1), BorderRadius::zero(),
              Color(0xFFFFFFFF), VerticalAlignment::center, false);
}

GeneralConfigs GeneralConfigs::table(bool readOnly) {
  return make(quillInitialConfigs("Tabela"), BorderSide::solid(Color(0xFFC6C6D0), 1), BorderRadius::zero(),
              Color(0xFFFFFFFF), VerticalAlignment::center, readOnly);
}

GeneralConfigs GeneralConfigs::tableCells(bool readOnly, std::optional<std::string> text) {
  return make(quillInitialConfigs(text.value_or("")), BorderSide::none(), BorderRadius::zero(), std::nullopt,
              VerticalAlignment::center, readOnly);
}

GeneralConfigs GeneralConfigs::dvCell(std::optional<std::string> quill, bool readOnly) {
  return make(std::move(quill), BorderSide::solid(Color(0xFF767680), 1), BorderRadius::all(8), Color(0xFFFFFFFF),
              VerticalAlignment::center, readOnly);
}

GeneralConfigs GeneralConfigs::dataRowLabel(const std::string& text) {
  return make(labelInitialConfigs(text), BorderSide::none(), BorderRadius::zero(), Color(0xFFFFFFFF),
              VerticalAlignment::center, false);
}

GeneralConfigs GeneralConfigs::copyWith(std::optional<Wrapped<Color>> background, std::optional<Color> borderColor,
                                        std::optional<BorderRadius> radius, std::optional<double> borderWidth,
                                        std::optional<std::string> quill, std::optional<bool> newReadOnly,
                                        std::optional<Wrapped<ElementTextStyle>> style,
                                        std::optional<VerticalAlignment> newVAlignment) const {
  GeneralConfigs c = *this;
  if (quill) c.quillController = quill;
  if (style) {
    c.textStyle = style->value ? style->value : extractTextStyleFromController(c.quillController);
  } else if (quill) {
    auto plain = extractStoredDeltaPlainText(quill, "GeneralConfigs.copyWith");
    if (plain && !plain->empty()) {
      if (auto derived = extractTextStyleFromController(quill)) c.textStyle = derived;
    }
  }
  if (borderWidth) c.border.width = *borderWidth;
  if (borderColor) c.border.color = *borderColor;
  // The stored form has no style: a width above 0 reads back solid, so a border given a width is solid here too and
  // the element looks the same after a save and a load.
  if (borderWidth && *borderWidth > 0 && c.border.style == BorderStyle::none) c.border.style = BorderStyle::solid;
  if (radius) c.borderRadius = *radius;
  if (newVAlignment) c.vAlignment = *newVAlignment;
  if (newReadOnly) c.readOnly = *newReadOnly;
  c.backgroundColor = core::applyWrapped(background, backgroundColor);
  return c;
}

GeneralConfigs GeneralConfigs::replaceAllTextInController(const std::string& text) const {
  GeneralConfigs c = *this;
  c.quillController = quillController ? updateTextInController(*quillController, text) : quillInitialConfigs(text);
  return c;
}

Json GeneralConfigs::toJson() const {
  return Json{{"quill_controller", quillController ? Json(*quillController) : Json(nullptr)},
              {"text_style", textStyle ? textStyle->toJson() : Json(nullptr)},
              {"border", BorderSideJsonConverter{}.toJson(border)},
              {"border_radius", BorderRadiusJsonConverter{}.toJson(borderRadius)},
              {"background_color", backgroundColor ? ColorJsonConverter{}.toJson(*backgroundColor) : Json(nullptr)},
              {"v_alignment", std::string(verticalAlignmentName(vAlignment))},
              {"read_only", readOnly}};
}

GeneralConfigs GeneralConfigs::fromJson(const Json& json) {
  JsonFields f(json, "GeneralConfigs");
  GeneralConfigs c;
  c.quillController = f.optionalText("quill_controller");
  if (c.quillController) checkStoredDelta(*c.quillController);
  if (const Json* style = f.optional("text_style")) {
    c.textStyle = ElementTextStyle::fromJson(*style);
  } else {
    c.textStyle = extractTextStyleFromController(c.quillController);
  }
  try {
    c.border = BorderSideJsonConverter{}.fromJson(f.required("border"));
  } catch (const DocumentJsonError& e) {
    if (e.className() == "GeneralConfigs") throw;
    f.fail("border", e.what());
  }
  try {
    c.borderRadius = BorderRadiusJsonConverter{}.fromJson(f.required("border_radius"));
  } catch (const DocumentJsonError& e) {
    if (e.className() == "GeneralConfigs") throw;
    f.fail("border_radius", e.what());
  }
  if (const Json* bg = f.optional("background_color")) {
    try {
      c.backgroundColor = ColorJsonConverter{}.fromJson(*bg);
    } catch (const DocumentJsonError& e) {
      f.fail("background_color", e.what());
    }
  }
  std::string v = f.text("v_alignment");
  auto alignment = verticalAlignmentByName(v);
  if (!alignment) f.fail("v_alignment", "is not top, center or bottom: \"" + v + "\"");
  c.vAlignment = *alignment;
  c.readOnly = f.flag("read_only");
  return c;
}

std::optional<std::string> generalConfigsToString(const std::optional<GeneralConfigs>& configs) {
  if (!configs) return std::nullopt;
  return configs->toJson().dump();
}

GeneralConfigs generalConfigsFromString(std::string_view text) {
  return GeneralConfigs::fromJson(parseStoredJson(text, "GeneralConfigs", "configs"));
}

}  // namespace veltra::document_manager
