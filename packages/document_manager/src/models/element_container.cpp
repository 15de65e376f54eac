#include "veltra/document_manager/models/element_container.h"

#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::document_manager {

Tsid newLocalTsid() {
  static platform::tsid::TsidGenerator generator;
  return generator.next();
}

ElementContainer ElementContainer::init() { return ElementContainer{newLocalTsid(), ContainerType::stack, {}, {}, {}}; }

ElementContainer ElementContainer::fromPersistence(const persistence::FreeDocContainer& row) {
  return ElementContainer{row.id, row.type, row.parentContainer, row.orderedIds.ids, row.rect};
}

ElementContainer ElementContainer::copyWith(std::vector<Tsid> children) const {
  ElementContainer out = *this;
  out.childObjects = std::move(children);
  return out;
}

namespace {

std::string_view containerTypeName(ContainerType t) {
  switch (t) {
    case ContainerType::stack: return "stack";
    case ContainerType::row: return "row";
    case ContainerType::column: return "column";
  }
  return "stack";
}

}  // namespace

Json ElementContainer::toJson() const {
  Json children = Json::array();
  for (auto c : childObjects) children.push_back(c.toDecimal());
  return Json{{"id", id.toDecimal()},
              {"type", std::string(containerTypeName(type))},
              {"parentContainer", parentContainer ? Json(parentContainer->toDecimal()) : Json(nullptr)},
              {"childObjects", std::move(children)},
              {"rect", rect ? RectListConverter{}.toJson(*rect) : Json(nullptr)}};
}

ElementContainer ElementContainer::fromJson(const Json& json) {
  JsonFields f(json, "ElementContainer");
  ElementContainer c;
  c.id = f.decimalId("id");
  std::string type = f.text("type");
  bool known = false;
  for (auto t : {ContainerType::stack, ContainerType::row, ContainerType::column}) {
    if (type == containerTypeName(t)) {
      c.type = t;
      known = true;
    }
  }
  if (!known) f.fail("type", "is not a container type: \"" + type + "\"");
  c.parentContainer = f.optionalDecimalId("parentContainer");
  c.childObjects = f.decimalIds("childObjects");
  if (const Json* r = f.optional("rect")) {
    try {
      c.rect = RectListConverter{}.fromJson(*r);
    } catch (const DocumentJsonError& e) {
      f.fail("rect", e.what());
    }
  }
  return c;
}

namespace {

TextAlign alignmentOf(const JsonFields& f, std::string_view key) {
  const Json& v = f.required(key);
  if (!v.is_string()) f.fail(key, "must be a text, not " + jsonKind(v));
  return TextAlignConverter{}.fromJson(v);
}

Json alignmentJson(TextAlign a) { return std::string(TextAlignConverter::textAlignName(a)); }

}  // namespace

Json ElementContainerTitleConfig::toJson() const {
  return Json{{"show_title", showTitle}, {"text_align", alignmentJson(textAlign)}, {"font_size", fontSize},
              {"bold", bold},           {"italic", italic},                       {"underline", underline}};
}

ElementContainerTitleConfig ElementContainerTitleConfig::fromJson(const Json& json) {
  JsonFields f(json, "ElementContainerTitleConfig");
  return ElementContainerTitleConfig{f.flag("show_title"), alignmentOf(f, "text_align"), f.real("font_size"),
                                     f.flag("bold"),       f.flag("italic"),             f.flag("underline")};
}

Json ElementContainerHeadersConfig::toJson() const {
  return Json{{"headers_position", headersPosition == HeaderPosition::side ? "side" : "top"},
              {"font_size", fontSize},
              {"bold", bold},
              {"italic", italic},
              {"underline", underline},
              {"alignment", alignmentJson(alignment)}};
}

ElementContainerHeadersConfig ElementContainerHeadersConfig::fromJson(const Json& json) {
  JsonFields f(json, "ElementContainerHeadersConfig");
  ElementContainerHeadersConfig c;
  c.headersPosition = f.text("headers_position") == "side" ? HeaderPosition::side : HeaderPosition::top;
  c.fontSize = f.real("font_size");
  c.bold = f.flag("bold");
  c.italic = f.flag("italic");
  c.underline = f.flag("underline");
  c.alignment = alignmentOf(f, "alignment");
  return c;
}

Json ElementContainerCellsConfig::toJson() const {
  return Json{{"font_size", fontSize}, {"lines_height", linesHeight}, {"alignment", alignmentJson(alignment)}};
}

ElementContainerCellsConfig ElementContainerCellsConfig::fromJson(const Json& json) {
  JsonFields f(json, "ElementContainerCellsConfig");
  return ElementContainerCellsConfig{f.real("font_size"), f.integer("lines_height"), alignmentOf(f, "alignment")};
}

}  // namespace veltra::document_manager
