#pragma once
// The dialog that edits one player of a team made by hand: photo, name, number and position. It sends one
// UpdatePlayer and closes when the container reports the player updated or deleted elsewhere; the container's
// failures are shown inside it.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/match_analysis/dashboard_settings/teams/player_forms.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_management_bloc.h"

namespace veltra::assets_manager {
class AssetsManagerServicePrivate;
}

namespace veltra::match_analysis {

// The texts and photo being edited against the player as stored.
struct EditPlayerForm {
  MAPlayerDto player;
  std::string name, number, position;
  std::optional<Tsid> photo;

  static EditPlayerForm of(const MAPlayerDto& player);
  bool isDirty() const;
  bool isValid() const { return PlayerFormValidator::isPlayerDataValid(number, name, position); }
  // Trimmed texts; the photo is always written, also when it did not change.
  UpdatePlayer toEvent() const;
};

class EditPlayerDialog : public core::DialogWithScaffoldMessager {
 public:
  static constexpr const char* kNameKey = "ma_edit_player_name";
  static constexpr const char* kNumberKey = "ma_edit_player_number";
  static constexpr const char* kPositionKey = "ma_edit_player_position";
  static constexpr const char* kPhotoLoadKey = "ma_edit_player_photo_load";
  static constexpr const char* kPhotoRemoveKey = "ma_edit_player_photo_remove";
  static constexpr const char* kPhotoPictureKey = "ma_edit_player_photo_picture";
  // The photo's asset name and its size, once the asset is known.
  static constexpr const char* kPhotoNameKey = "ma_edit_player_photo_name";
  static constexpr const char* kPhotoSizeKey = "ma_edit_player_photo_size";
  static constexpr const char* kSaveKey = "ma_edit_player_save";
  static constexpr const char* kCancelKey = "ma_edit_player_cancel";
  static std::string errorKey(const char* field) { return std::string(field) + "_error"; }

  using ChooseImage = std::function<Future<std::optional<AssetDto>>(Gtk::Widget* context, std::optional<Tsid> preselected)>;
  // The asset library draws the photo; without it the photo is named only.
  EditPlayerDialog(Gtk::Window& parent, std::shared_ptr<TeamsManagementBloc> bloc, MAPlayerDto player, bool portuguese,
                   ChooseImage chooseImage,
                   std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets = nullptr);
  ~EditPlayerDialog() override;
  const EditPlayerForm& form() const { return form_; }

 private:
  void refresh();
  void showPhoto();
  Future<void> choosePhoto();
  // The stored photo's asset, asked of the service at opening; meanwhile the photo offers nothing.
  Future<void> loadPhoto();
  void onState(const TeamsManagementState& state);

  std::shared_ptr<TeamsManagementBloc> bloc_;
  bool pt_;
  ChooseImage chooseImage_;
  std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets_;
  EditPlayerForm form_;
  std::optional<AssetDto> photoAsset_;
  bool photoLoading_ = false;
  Gtk::Entry name_, number_, position_;
  Gtk::Label nameError_, numberError_;
  Gtk::Box photoBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button* save_ = nullptr;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Brackets the dialog with the edit notices; finishes once it has closed, however.
Future<void> showEditPlayerDialog(Gtk::Widget& context, std::shared_ptr<TeamsManagementBloc> bloc, MAPlayerDto player,
                                  bool portuguese, EditPlayerDialog::ChooseImage chooseImage,
                                  std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets = nullptr);

}  // namespace veltra::match_analysis
