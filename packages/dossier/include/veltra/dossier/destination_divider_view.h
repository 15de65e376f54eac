#pragma once
// The destination divider picker that another module's form embeds: the users' dividers as a checklist, ticks
// stored at once or held until the form's owner publishes (as the selection parameters say), and a divider made
// from the search text. It follows the dividers as other windows and devices change them.

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/dossier/destination_divider_selection_bloc.h"
#include "veltra/dossier/dossier_bloc.h"

namespace veltra::dossier::destination_divider {

// The list's rows: the dossier's ad-hoc dividers by display name in code-unit order, one per artifact coordinate
// (the first met).
std::vector<core::ManageAssociatedItemAdapterModel> dividerSelectionRows(const std::vector<DividerDto>& adhocDividers);

class DestinationDividerSelectionWidget : public Gtk::Box {
 public:
  // Makes both containers (the dossier's, light: divider shells only; and the selection's) and starts them.
  DestinationDividerSelectionWidget(std::shared_ptr<DossierServicePrivate> service,
                                    ArtifactSelectionParameters selectionParameters,
                                    std::shared_ptr<const core::LoadedLocalizations> texts,
                                    std::shared_ptr<platform::bloc::HydratedStorage> storage = nullptr,
                                    core::LocationActionsManualPersistenceBroker& broker =
                                        core::LocationActionsManualPersistenceBroker::instance());
  ~DestinationDividerSelectionWidget() override;

  const std::shared_ptr<DestinationDividerSelectionBloc>& selectionBloc() const { return selection_; }
  const std::shared_ptr<DossierBloc>& dossierBloc() const { return dossier_; }
  // The checklist while both containers are loaded; null otherwise.
  core::ManageAssociatedItemsWidget* list() const { return list_; }

 private:
  void showSelection(const DestinationDividerSelectionState& next);
  void showDossier(const DossierState& next);
  void render(bool recreate);
  core::ManageAssociatedItemsOptions options() const;

  std::shared_ptr<DossierBloc> dossier_;
  std::shared_ptr<DestinationDividerSelectionBloc> selection_;
  std::shared_ptr<const core::LoadedLocalizations> texts_;
  platform::async::StreamSubscription selectionStates_, dossierStates_;
  DestinationDividerSelectionState selectionState_;
  DossierState dossierState_;
  std::optional<std::string> listKey_;
  core::ManageAssociatedItemsWidget* list_ = nullptr;
  Gtk::Widget* progress_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::dossier::destination_divider
