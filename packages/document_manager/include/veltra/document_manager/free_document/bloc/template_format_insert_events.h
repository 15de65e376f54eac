#pragma once
// The insert menu's actions. Each places one new cell (a dynamic artifact one cell per artifact) under the given
// point of the canvas, or at its kind's default place without one.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {

struct AddTextBox final : TemplateFormatEvent, LayoutChange {
  explicit AddTextBox(std::optional<Point> p = std::nullopt) : position(p) {}
  std::optional<Point> position;
  std::string name() const override { return "AddTextBox"; }
};

struct AddFormula final : TemplateFormatEvent, LayoutChange {
  explicit AddFormula(std::optional<Point> p = std::nullopt) : position(p) {}
  std::optional<Point> position;
  std::string name() const override { return "AddFormula"; }
};

// The chart type is chosen afterwards, in the chart's configuration.
struct AddChart final : TemplateFormatEvent, LayoutChange {
  explicit AddChart(std::optional<Point> p = std::nullopt) : position(p) {}
  std::optional<Point> position;
  std::string name() const override { return "AddChart"; }
};

// Artifacts of other modules, by artifact coordinate id, each shown as a referenced cell.
struct AddDynamicArtifacts final : TemplateFormatEvent, LayoutChange {
  explicit AddDynamicArtifacts(std::vector<Tsid> ids, std::optional<Point> p = std::nullopt)
      : artifactCoordinateIds(std::move(ids)), position(p) {}
  std::vector<Tsid> artifactCoordinateIds;
  std::optional<Point> position;
  std::string name() const override { return "AddDynamicArtifacts"; }
};

}  // namespace veltra::document_manager
