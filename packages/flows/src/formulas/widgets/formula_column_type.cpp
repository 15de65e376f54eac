#include "veltra/flows/formulas/formula_column_type.h"

#include <atomic>
#include <vector>

#include "veltra/platform/logging/logging.h"

namespace veltra::flows {

FormulaDynamicColumn::FormulaDynamicColumn(ServicesSource services, TextsSource texts)
    : core::DynamicArtifactForReferenceColumnType(kFlowsModule, kFormulaArtifactType, kFormulaArtifactType),
      services_(std::move(services)),
      texts_(std::move(texts)) {}

std::string FormulaDynamicColumn::artifactDisplayName() const {
  return texts_ && texts_().localeName() == "pt" ? "Fórmula" : "Formula";
}

FormulaContexts FormulaDynamicColumn::extractContextsFromMetadata(
    const std::optional<core::ArtifactCellMetadata>& metadata) {
  if (!metadata) return {};
  auto it = metadata->find(kCellContextsKey);
  if (it == metadata->end()) return {};
  if (const auto* contexts = std::any_cast<FormulaContexts>(&it->second)) return *contexts;
  FormulaContexts out;
  if (const auto* list = std::any_cast<std::vector<std::any>>(&it->second)) {
    for (const auto& element : *list) {
      if (const auto* c = std::any_cast<FormulaContexts::value_type>(&element)) {
        if (*c) out.push_back(*c);
      }
    }
  }
  return out;
}

ResultModeWidget::ResultBuilder FormulaDynamicColumn::extractResultBuilderFromMetadata(
    const std::optional<core::ArtifactCellMetadata>& metadata) {
  if (!metadata) return {};
  auto it = metadata->find(kCellResultBuilderKey);
  if (it == metadata->end()) return {};
  if (const auto* builder = std::any_cast<ResultModeWidget::ResultBuilder>(&it->second)) return *builder;
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    platform::logging::Logger("FormulaDynamicColumn")
        .severe(std::string("Metadata carries a resultBuilder of type ") + it->second.type().name() +
                ", which is not a FormulaResultBuilder. It will be ignored and the default result rendering used "
                "instead.");
  }
  return {};
}

Gtk::Widget* FormulaDynamicColumn::builder(const core::DMContainerMetadata& container,
                                           const core::ArtifactCellMetadata& properties) {
  return new FormulaWidget(services_(), container.artifactCoordinateId, FormulaDisplayMode::resultMode,
                           extractContextsFromMetadata(properties), {}, extractResultBuilderFromMetadata(properties));
}

Gtk::Widget* FormulaDynamicColumn::previewBuilder(Tsid artifactCoordinateId, const core::ArtifactPreviewData&,
                                                  const std::optional<core::ArtifactCellMetadata>& metadata) {
  return new FormulaWidget(services_(), artifactCoordinateId, FormulaDisplayMode::formulaMode,
                           extractContextsFromMetadata(metadata));
}

Gtk::Widget* FormulaDynamicColumn::artifactPlaceholder(const std::optional<core::ArtifactCellMetadata>& metadata,
                                                       core::ArtifactCreatedCallback created) {
  FormulaWidget::Created onCreated = [created](Tsid id, std::string) {
    if (created) created(id, std::nullopt);
  };
  return new FormulaWidget(services_(), std::nullopt, FormulaDisplayMode::formulaMode,
                           extractContextsFromMetadata(metadata), std::move(onCreated));
}

Gtk::Widget* FormulaDynamicColumn::selectableItemBuilder(const core::ArtifactMetadata&, core::ArtifactItemSelected,
                                                         bool) {
  return new Gtk::Box();
}

}  // namespace veltra::flows
