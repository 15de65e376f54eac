#pragma once
// The column type whose cells reference formula artifacts: a cell shows its formula while it is chosen or
// created, and its result once built. Formulas are not picked from a list.

#include <optional>
#include <string>

#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/flows/formulas/formula_widget.h"

namespace veltra::flows {

inline constexpr const char* kCellContextsKey = "contexts";
inline constexpr const char* kCellResultBuilderKey = "resultBuilder";

class FormulaDynamicColumn final : public core::DynamicArtifactForReferenceColumnType {
 public:
  // The services are asked for each view made, so that the column can be registered before they exist.
  using ServicesSource = std::function<FormulaBloc::Services()>;
  FormulaDynamicColumn(ServicesSource services, TextsSource texts);

  std::string artifactDisplayName() const override;
  std::optional<core::IconData> icon() const override { return formulaIcon(); }
  // The result of the container's formula, drawn by the properties' result builder when they carry one.
  Gtk::Widget* builder(const core::DMContainerMetadata& container,
                       const core::ArtifactCellMetadata& properties) override;
  // The formula, which opens its edit menu when pressed.
  Gtk::Widget* previewBuilder(Tsid artifactCoordinateId, const core::ArtifactPreviewData& details,
                              const std::optional<core::ArtifactCellMetadata>& metadata) override;
  // A formula still to be written; its first save reports the new coordinate.
  Gtk::Widget* artifactPlaceholder(const std::optional<core::ArtifactCellMetadata>& metadata,
                                   core::ArtifactCreatedCallback created) override;
  // Formulas are not picked from a list: an empty box.
  Gtk::Widget* selectableItemBuilder(const core::ArtifactMetadata& item, core::ArtifactItemSelected onSelected,
                                     bool isSelected = false) override;

  // A list of contexts as it is, the contexts among the elements of another list, else none.
  static FormulaContexts extractContextsFromMetadata(const std::optional<core::ArtifactCellMetadata>& metadata);
  // None when absent or of another kind; another kind is logged, once in the process's life.
  static ResultModeWidget::ResultBuilder extractResultBuilderFromMetadata(
      const std::optional<core::ArtifactCellMetadata>& metadata);

 private:
  ServicesSource services_;
  TextsSource texts_;
};

}  // namespace veltra::flows
