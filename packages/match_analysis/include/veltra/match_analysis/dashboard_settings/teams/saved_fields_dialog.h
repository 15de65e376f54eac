#pragma once
// "Choose field type": the built-in and the saved fields in two tabs, each previewed as a small pitch with its
// lines; the confirmed one goes to the teams container, which puts it on the selected side.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/stack.h>

#include <memory>
#include <optional>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/match_analysis/dashboard_settings/teams/field_configurations.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_management_bloc.h"

namespace veltra::match_analysis {

// The preview of a field: the pitch centred at its aspect in the area, without goals, its lines dashed in white.
void paintFieldPreview(const Cairo::RefPtr<Cairo::Context>& cr, const FieldConfigurationItem& field, double width,
                       double height);

class SavedFieldConfigurationsDialog : public core::DialogWithScaffoldMessager {
 public:
  static constexpr const char* kPredefinedTabKey = "ma_saved_fields_tab_predefined";
  static constexpr const char* kCustomTabKey = "ma_saved_fields_tab_custom";
  static constexpr const char* kConfirmKey = "ma_saved_fields_confirm";
  static constexpr const char* kCancelKey = "ma_saved_fields_cancel";
  static std::string cardKey(const std::string& name) { return "ma_saved_field_" + name; }

  SavedFieldConfigurationsDialog(Gtk::Window& parent, std::shared_ptr<TeamsManagementBloc> teams,
                                 std::shared_ptr<MatchAnalysisServicePrivate> service, bool portuguese);
  ~SavedFieldConfigurationsDialog() override;
  SavedFieldConfigurationsBloc& bloc() { return *bloc_; }
  const std::optional<FieldConfigurationItem>& selection() const { return selected_; }
  bool customTabShown() const { return !predefinedShown_; }

 private:
  void follow(const SavedFieldConfigurationsState& state);
  void showBody();

  std::shared_ptr<TeamsManagementBloc> teams_;
  std::shared_ptr<SavedFieldConfigurationsBloc> bloc_;
  bool pt_;
  Gtk::Box* column_ = nullptr;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Button* confirm_ = nullptr;
  std::optional<FieldConfigurationItem> selected_;
  bool predefinedShown_ = true;
  platform::async::StreamSubscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Opens the dialog over the context's window; it closes itself after a confirmed choice or a cancel.
void showSavedFieldConfigurationsDialog(Gtk::Widget& context, std::shared_ptr<TeamsManagementBloc> teams,
                                        std::shared_ptr<MatchAnalysisServicePrivate> service, bool portuguese);

}  // namespace veltra::match_analysis
