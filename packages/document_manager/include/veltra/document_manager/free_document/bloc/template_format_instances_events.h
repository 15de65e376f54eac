#pragma once
// Moving between a template and its instances, making and naming instances, and duplicating the template. None
// changes the layout, so a locked instance takes them all.

#include <optional>
#include <string>
#include <utility>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

// From the template to its first instance (made when it has none), or from an instance back to its template.
struct ToggleMode final : TemplateFormatEvent {
  std::string name() const override { return "ToggleMode"; }
};

struct ChangeInstance final : TemplateFormatEvent {
  explicit ChangeInstance(platform::tsid::Tsid id) : instanceId(id) {}
  platform::tsid::Tsid instanceId;
  std::string name() const override { return "ChangeInstance"; }
};

// The shown instance's new name, as typed in the header.
struct UpdateInstanceName final : TemplateFormatEvent {
  explicit UpdateInstanceName(std::string n) : newName(std::move(n)) {}
  std::string newName;
  std::string name() const override { return "UpdateInstanceName"; }
};

// A new instance of the shown instance's template, placed where `sourceTriggerCoordinateId` (a dossier divider,
// a calendar) asked for it.
struct Instantiate final : TemplateFormatEvent {
  Instantiate() = default;
  Instantiate(std::optional<platform::tsid::Tsid> trigger, std::optional<core::MetadataMap> m)
      : sourceTriggerCoordinateId(trigger), metadata(std::move(m)) {}
  std::optional<platform::tsid::Tsid> sourceTriggerCoordinateId;
  std::optional<core::MetadataMap> metadata;
  std::string name() const override { return "Instantiate"; }
};

struct CloneTemplate final : TemplateFormatEvent {
  std::string name() const override { return "CloneTemplate"; }
};

}  // namespace veltra::document_manager
