#pragma once
// The toolbar's corner radius panel: one field for all four corners, or one per corner. Radii are circular and
// whole numbers from 0 to 30.

#include <gtkmm/entry.h>
#include <gtkmm/notebook.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_menus.h"

namespace veltra::document_manager {

enum class Corner { topLeft, topRight, bottomLeft, bottomRight };
inline constexpr int kMaxCornerRadius = 30;

bool allCornersAreEqual(const std::optional<BorderRadius>& radius);
// The given radius (all zero when none) with one corner, or all of them, set to a circular radius.
BorderRadius radiusWithCorner(const std::optional<BorderRadius>& given, std::optional<Corner> corner, double value);
// One request for the element being formatted, or one for all of several selected elements.
std::shared_ptr<const TemplateFormatEvent> cornerRadiusEvent(const BorderRadius& radius,
                                                             const std::optional<std::vector<Tsid>>& selectedIds);

class CornerRadiusWidget : public ToolbarMenuButton {
 public:
  explicit CornerRadiusWidget(SendToEditor send);
  void update(std::optional<BorderRadius> radius, std::optional<std::vector<Tsid>> selectedIds, bool portuguese);
  // The field of a corner, none for the all-corners field.
  Gtk::Entry& field(std::optional<Corner> corner);
  // The glyph beside a field, none for the all-corners one.
  core::IconLabel& glyph(std::optional<Corner> corner);
  int shownTab() const { return tabs_.get_current_page(); }

 private:
  void initialize();
  void fieldLeft(std::optional<Corner> corner);
  void showValues();

  SendToEditor send_;
  std::optional<BorderRadius> radius_;
  std::optional<std::vector<Tsid>> ids_;
  Gtk::Label header_, allLabel_;
  Gtk::Notebook tabs_;
  Gtk::Entry all_;
  std::array<Gtk::Entry, 4> corners_;
  core::IconLabel* allGlyph_ = nullptr;
  std::array<core::IconLabel*, 4> cornerGlyphs_{};
};

}  // namespace veltra::document_manager
