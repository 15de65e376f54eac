#pragma once
// The toolbar's arrangement actions: the stacking order of the selected element, the page grid, the alignment
// guidelines and the lock of the document's layout.

#include <optional>
#include <string>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"

namespace veltra::document_manager {

// All the way to the front, or one step forward.
struct BringToFront final : TemplateFormatEvent, LayoutChange {
  explicit BringToFront(bool all) : allTheWay(all) {}
  bool allTheWay;
  std::string name() const override { return "BringToFront"; }
};

// All the way to the back, or one step back.
struct SendToBack final : TemplateFormatEvent, LayoutChange {
  explicit SendToBack(bool all) : allTheWay(all) {}
  bool allTheWay;
  std::string name() const override { return "SendToBack"; }
};

// A given `toggleGrid` flips the grid whatever it holds; a given spacing replaces the grid's step.
struct UpdateGrid final : TemplateFormatEvent {
  explicit UpdateGrid(std::optional<bool> toggle = std::nullopt, std::optional<int> step = std::nullopt)
      : toggleGrid(toggle), spacing(step) {}
  std::optional<bool> toggleGrid;
  std::optional<int> spacing;
  std::string name() const override { return "UpdateGrid"; }
};

struct ToggleGuidelines final : TemplateFormatEvent {
  std::string name() const override { return "ToggleGuidelines"; }
};

struct ToggleDocumentLock final : TemplateFormatEvent {
  std::string name() const override { return "ToggleDocumentLock"; }
};

}  // namespace veltra::document_manager
