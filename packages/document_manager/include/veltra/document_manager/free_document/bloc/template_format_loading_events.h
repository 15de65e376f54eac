#pragma once
// Opening a document in the editor and following what synchronisation writes into it afterwards: its record,
// its containers, its elements and its data sources, changed on another device or in another window.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"

namespace veltra::document_manager {

// Sent once by the open-document view right after it made the editor; a second one reloads the document.
struct TemplateFormatInitialize final : TemplateFormatEvent {
  TemplateFormatInitialize() = default;
  TemplateFormatInitialize(bool instantiate, std::optional<Tsid> trigger, std::optional<core::MetadataMap> metadata)
      : instantiate(instantiate), sourceTriggerCoordinateId(trigger), metadata(std::move(metadata)) {}
  // Open the template to make an instance of it, placed where `sourceTriggerCoordinateId` asked for one.
  bool instantiate = false;
  std::optional<Tsid> sourceTriggerCoordinateId;
  std::optional<core::MetadataMap> metadata;
  std::string name() const override { return "TemplateFormatInitialize"; }
};

struct ActivateTemplateMetadataAutomaticUIUpdates final : TemplateFormatEvent {
  std::string name() const override { return "ActivateTemplateMetadataAutomaticUIUpdates"; }
};

// The three that follow one document: the one of the model they carry.
struct ActivateModelUpdates : TemplateFormatEvent {
  explicit ActivateModelUpdates(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
};

struct ActivateContainersAutomaticUIUpdates final : ActivateModelUpdates {
  using ActivateModelUpdates::ActivateModelUpdates;
  std::string name() const override { return "ActivateContainersAutomaticUIUpdates"; }
};

struct ActivateElementsAutomaticUIUpdates final : ActivateModelUpdates {
  using ActivateModelUpdates::ActivateModelUpdates;
  std::string name() const override { return "ActivateElementsAutomaticUIUpdates"; }
};

struct ActivateDataSourcesAutomaticUIUpdates final : ActivateModelUpdates {
  using ActivateModelUpdates::ActivateModelUpdates;
  std::string name() const override { return "ActivateDataSourcesAutomaticUIUpdates"; }
};

// One update heard on a feature stream, handled as an event so that it applies to the state current then.
struct SynchronizationUpdate : TemplateFormatEvent {
  explicit SynchronizationUpdate(DocManagerSynchronizationUpdateEvent e) : event(std::move(e)) {}
  DocManagerSynchronizationUpdateEvent event;
};

struct TemplateMetadataSync final : SynchronizationUpdate {
  using SynchronizationUpdate::SynchronizationUpdate;
  std::string name() const override { return "TemplateMetadataSync"; }
};

struct ContainerSync final : SynchronizationUpdate {
  using SynchronizationUpdate::SynchronizationUpdate;
  std::string name() const override { return "ContainerSync"; }
};

struct ElementSync final : SynchronizationUpdate {
  using SynchronizationUpdate::SynchronizationUpdate;
  std::string name() const override { return "ElementSync"; }
};

struct DataSourceSync final : SynchronizationUpdate {
  using SynchronizationUpdate::SynchronizationUpdate;
  std::string name() const override { return "DataSourceSync"; }
};

// The editor model of a loaded document, without its coordinate.
FormatBlocModel modelOfLoadedDocument(const FreeDocumentTemplate& bundle);
// Closes the live views a loaded document came with.
void closeDataViewsOf(const std::map<Tsid, persistence::data_sources::DataViewPtr>& views);

}  // namespace veltra::document_manager
