#pragma once
// The dialog that creates a team by hand (name, logo, players) or edits a team made by hand, all at once. It writes
// nothing itself: it hands one result to the teams container and closes when the container reports success; the
// container's failures are shown inside it.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/match_analysis/dashboard_settings/teams/player_forms.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_management_bloc.h"

namespace veltra::match_analysis {

enum class TeamFormMode { create, edit };

class ManualTeamDialog : public Gtk::Dialog {
 public:
  static constexpr const char* kNameKey = "ma_team_dialog_name";
  static constexpr const char* kNameErrorKey = "ma_team_dialog_name_error";
  static constexpr const char* kLogoLoadKey = "ma_team_dialog_logo_load";
  static constexpr const char* kLogoRemoveKey = "ma_team_dialog_logo_remove";
  static constexpr const char* kLogoNameKey = "ma_team_dialog_logo_name";
  static constexpr const char* kInfoCloseKey = "ma_team_dialog_info_close";
  static constexpr const char* kSubmitKey = "ma_team_dialog_submit";
  static constexpr const char* kCancelKey = "ma_team_dialog_cancel";
  static constexpr const char* kErrorKey = "ma_team_dialog_error";
  // A player row's parts, by the row's key.
  static std::string nameKey(Tsid row) { return "ma_player_row_name_" + row.toDecimal(); }
  static std::string numberKey(Tsid row) { return "ma_player_row_number_" + row.toDecimal(); }
  static std::string positionKey(Tsid row) { return "ma_player_row_position_" + row.toDecimal(); }
  // A field's label, shown above it once it holds a text (empty, the field shows it inside).
  static std::string fieldLabelKey(const std::string& fieldKey) { return "ma_player_field_label_" + fieldKey; }
  static std::string deleteKey(Tsid row) { return "ma_player_row_delete_" + row.toDecimal(); }
  static std::string errorKey(Tsid row) { return "ma_player_row_error_" + row.toDecimal(); }
  static std::string photoKey(Tsid row) { return "ma_player_row_photo_" + row.toDecimal(); }

  struct Dependencies {
    std::shared_ptr<TeamsManagementBloc> bloc;
    bool portuguese = false;
    // The asset library's choice of one image (the current one preselected); none when nothing new was chosen.
    std::function<Future<std::optional<AssetDto>>(Gtk::Widget* context, std::optional<Tsid> preselected)> chooseImage;
  };
  // In edit mode `team` and `players` are the team's current data.
  ManualTeamDialog(Gtk::Window& parent, Dependencies dependencies, TeamFormMode mode,
                   std::optional<MATeamDto> team = std::nullopt, std::vector<MAPlayerDto> players = {});
  ~ManualTeamDialog() override;

  const PlayerRows& rows() const { return rows_; }
  bool canSubmit() const;

 private:
  void buildRow(std::size_t index);
  void refresh();
  void showLogo();
  void submit();
  void onState(const TeamsManagementState& state);
  Future<void> chooseLogo();
  Future<void> loadLogo();
  Future<void> choosePhoto(Tsid rowKey);
  std::optional<std::size_t> indexOf(Tsid rowKey) const;

  Dependencies deps_;
  TeamFormMode mode_;
  std::optional<MATeamDto> team_;
  PlayerRows rows_;
  std::optional<Tsid> logo_;
  std::string logoName_;
  bool logoLoading_ = false;
  Gtk::Entry name_;
  Gtk::Label nameError_;
  Gtk::Box logoBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box info_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box rowsBox_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label error_;
  Gtk::Button* submit_ = nullptr;
  std::map<Tsid, Gtk::Widget*> rowWidgets_;
  bool submitted_ = false;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the dialog for the teams container, with the container told that a team dialog is open until it closes.
Future<void> showManualTeamDialog(Gtk::Widget& context, ManualTeamDialog::Dependencies dependencies, TeamFormMode mode,
                                  std::optional<MATeamDto> team = std::nullopt, std::vector<MAPlayerDto> players = {});

}  // namespace veltra::match_analysis
