#pragma once
// A live data view shown by the document announced a change: its tables, or else its data row, follow it.

#include <memory>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/persistence/data_sources/data_view.h"

namespace veltra::document_manager {

struct UpdateElementsFromDataViewEvent final : TemplateFormatEvent {
  UpdateElementsFromDataViewEvent(persistence::data_sources::DataViewPtr dataView,
                                  persistence::data_sources::DataViewEventPtr dataViewEvent, Tsid dmDataViewId)
      : dataView(std::move(dataView)), dataViewEvent(std::move(dataViewEvent)), dmDataViewId(dmDataViewId) {}
  // The open view that raised the event, under the DM data view it is open for.
  persistence::data_sources::DataViewPtr dataView;
  persistence::data_sources::DataViewEventPtr dataViewEvent;
  Tsid dmDataViewId;
  std::string name() const override { return "UpdateElementsFromDataViewEvent"; }
};

}  // namespace veltra::document_manager
