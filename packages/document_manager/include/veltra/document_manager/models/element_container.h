#pragma once
// The containers that hold a free document's elements (every document has a root stack), and the per-container
// title, header and cell settings of a form document's layout.

#include <optional>
#include <vector>

#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/persistence/enums/container_type.h"
#include "veltra/persistence/tables/document_manager__free_containers.h"

namespace veltra::document_manager {

using persistence::ContainerType;
using persistence::HeaderPosition;

struct ElementContainer {
  Tsid id;
  ContainerType type = ContainerType::stack;
  std::optional<Tsid> parentContainer;
  std::vector<Tsid> childObjects;
  std::optional<Rect> rect;

  // A new root-like stack with a fresh identifier made on the device.
  static ElementContainer init();
  static ElementContainer fromPersistence(const persistence::FreeDocContainer& row);
  ElementContainer copyWith(std::vector<Tsid> childObjects) const;
  // Identifiers as decimal text; "rect" as [left, top, width, height] or null.
  Json toJson() const;
  static ElementContainer fromJson(const Json& json);
  friend bool operator==(const ElementContainer&, const ElementContainer&) = default;
};

struct ElementContainerTitleConfig {
  bool showTitle = true;
  TextAlign textAlign = TextAlign::left;
  double fontSize = 18.0;
  bool bold = false, italic = false, underline = false;
  Json toJson() const;
  static ElementContainerTitleConfig fromJson(const Json& json);
  friend bool operator==(const ElementContainerTitleConfig&, const ElementContainerTitleConfig&) = default;
};

struct ElementContainerHeadersConfig {
  HeaderPosition headersPosition = HeaderPosition::top;
  double fontSize = 16.0;
  bool bold = false, italic = false, underline = false;
  TextAlign alignment = TextAlign::left;
  Json toJson() const;
  static ElementContainerHeadersConfig fromJson(const Json& json);
  friend bool operator==(const ElementContainerHeadersConfig&, const ElementContainerHeadersConfig&) = default;
};

struct ElementContainerCellsConfig {
  double fontSize = 14.0;
  std::int64_t linesHeight = 52;
  TextAlign alignment = TextAlign::left;
  Json toJson() const;
  static ElementContainerCellsConfig fromJson(const Json& json);
  friend bool operator==(const ElementContainerCellsConfig&, const ElementContainerCellsConfig&) = default;
};

// A new identifier from this process's time-sorted sequence, made on the device.
Tsid newLocalTsid();

}  // namespace veltra::document_manager
