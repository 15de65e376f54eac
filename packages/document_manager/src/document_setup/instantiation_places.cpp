#include "veltra/document_manager/document_setup/instantiation_places.h"

#include <nlohmann/json.hpp>

#include "veltra/calendar/calendar_service.h"
#include "veltra/calendar/destination_calendar_selection.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/dossier/destination_divider_view.h"
#include "veltra/dossier/dossier_location.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::document_manager {

bool hasPendingDividers(const platform::bloc::HydratedStorage& storage) {
  const auto saved = storage.read("DestinationDividerSelectionBloc");
  if (!saved || !saved->is_object() || !saved->contains("pendingDividerIds")) return false;
  const auto& ids = (*saved)["pendingDividerIds"];
  return ids.is_array() && !ids.empty();
}

bool hasPendingColor(const platform::bloc::HydratedStorage& storage) {
  const auto saved = storage.read("DestinationCalendarSelectionBloc");
  if (!saved || !saved->is_object() || !saved->contains("pendingColor")) return false;
  return (*saved)["pendingColor"].is_number_integer();
}

std::vector<InstantiationPlace> windowInstantiationPlaces(platform::locator::Locator& mainLocator,
                                                          std::shared_ptr<platform::bloc::HydratedStorage> storage,
                                                          const core::Locale& locale) {
  using Place = core::LocationThatSupportsActionsForRelatedArtifacts;
  std::vector<InstantiationPlace> out;
  using DossierPlace = dossier::DossierLocationThatSupportsActionsForRelatedArtifacts;
  if (mainLocator.isRegistered<Place>(core::kDossierRelatedArtifactsLocation) &&
      mainLocator.isRegistered<DossierPlace>(core::kDossierRelatedArtifactsLocation)) {
    auto location = mainLocator.get<DossierPlace>(core::kDossierRelatedArtifactsLocation);
    auto service = location->service();
    InstantiationPlace p;
    p.instanceName = core::kDossierRelatedArtifactsLocation;
    p.label = location->label(locale);
    p.hasRelated = [location](Tsid coordinate, std::string action) {
      return location->hasRelatedArtifactsForArtifactCoordinateId(coordinate, std::move(action));
    };
    p.removeAll = [location](Tsid coordinate, std::string action) {
      return location->removeAllRelatedArtifactsForArtifactCoordinateId(coordinate, std::move(action));
    };
    auto texts = std::make_shared<core::LoadedLocalizations>();
    texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale));
    texts->add<dossier::DossierLocalizations>(dossier::lookupDossierLocalizations(locale));
    p.chooser = [service, texts, storage](core::ArtifactSelectionParameters parameters) -> Gtk::Widget* {
      return Gtk::make_managed<dossier::destination_divider::DestinationDividerSelectionWidget>(service, parameters,
                                                                                             texts, storage);
    };
    p.hasPendingChoice = [storage] { return storage && hasPendingDividers(*storage); };
    p.clearPendingChoice = [storage] {
      if (storage) storage->remove("DestinationDividerSelectionBloc");
    };
    out.push_back(std::move(p));
  }
  if (mainLocator.isRegistered<Place>(core::kCalendarRelatedArtifactsLocation)) {
    // The calendar makes its private service on first use, not when it registers: a window whose calendar was never
    // opened still offers it.
    auto service = calendar::CalendarServicePrivate::instance(mainLocator);
    InstantiationPlace p;
    p.instanceName = core::kCalendarRelatedArtifactsLocation;
    auto location = std::make_shared<calendar::CalendarLocationThatSupportsActionsForRelatedArtifacts>(service);
    p.label = location->label(locale);
    p.hasRelated = [location](Tsid coordinate, std::string action) {
      return location->hasRelatedArtifactsForArtifactCoordinateId(coordinate, std::move(action));
    };
    p.removeAll = [location](Tsid coordinate, std::string action) {
      return location->removeAllRelatedArtifactsForArtifactCoordinateId(coordinate, std::move(action));
    };
    p.chooser = [service, storage](core::ArtifactSelectionParameters parameters) -> Gtk::Widget* {
      return calendar::buildDestinationCalendarSelectionWidget(service, parameters, storage);
    };
    p.hasPendingChoice = [storage] { return storage && hasPendingColor(*storage); };
    p.clearPendingChoice = [storage] {
      if (storage) storage->remove("DestinationCalendarSelectionBloc");
    };
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace veltra::document_manager
