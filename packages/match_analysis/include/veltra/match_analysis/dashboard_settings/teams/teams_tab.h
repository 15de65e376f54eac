#pragma once
// The teams tab of the dashboard settings: the selected side's pitch with its markings and the players placed on
// it, and beside it the side panel with the team's name and its players on the field and on the bench.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>
#include <memory>

#include "veltra/match_analysis/dashboard_settings/markings.h"
#include "veltra/match_analysis/dashboard_settings/teams/tactical_system.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_switch_choice.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_management_bloc.h"

namespace Gtk {
class Popover;
class Tooltip;
}

namespace veltra::pitch {
class SoccerField;
}

namespace veltra::assets_manager {
class AssetsManagerServicePrivate;
}

namespace veltra::match_analysis {

class FieldPanelToolbar;
class TeamImportSource;
class MarkingMenuBar;

// A name between bold tags, the name's own markup characters escaped.
std::string boldName(const std::string& name);
// A player row's line under the name: the field position, " · N°" and the jersey number, or "N°" and the number
// alone when the player has no position.
std::string playerRowDetails(const std::optional<std::string>& fieldPosition, std::int64_t jerseyNumber);
// Where on the pitch a drop at (x, y) from the corner of a pitch of that size places a player: its share of the
// width and the height, kept on the pitch.
persistence::Offset dropPosition(double x, double y, double width, double height);
// The token a dragged player shows under the pointer, held at its centre.
inline constexpr int kTokenImageSize = 60;
Glib::RefPtr<Gdk::Pixbuf> tokenImage(std::int64_t jerseyNumber);

class TeamsTab : public Gtk::Box {
 public:
  static constexpr const char* kTeamNameKey = "ma_teams_team_name";
  // The home and away switch above the team; a side's button shows its team's logo while it has one.
  static constexpr const char* kSideSwitchKey = "ma_teams_side_switch";
  static constexpr const char* kSideLogoKey = "ma_teams_side_logo";
  // The team's logo, a white circle beside its name, while it has one.
  static constexpr const char* kTeamLogoKey = "ma_teams_team_logo";
  static constexpr const char* kLayerKey = "ma_teams_field_layer";
  static constexpr const char* kConfigureTeamKey = "ma_teams_configure_team";
  static constexpr const char* kCreateManuallyKey = "ma_teams_create_manually";
  // The team header's menu: "Edit team" (a team entered by hand only) and "Delete".
  static constexpr const char* kTeamMenuKey = "ma_teams_team_menu";
  static constexpr const char* kEditTeamKey = "ma_teams_edit_team";
  static constexpr const char* kDeleteTeamKey = "ma_teams_delete_team";
  static constexpr const char* kDeleteTeamConfirmKey = "ma_teams_delete_team_confirm";
  static constexpr const char* kDeleteTeamCancelKey = "ma_teams_delete_team_cancel";
  static constexpr const char* kPlayerCountKey = "ma_teams_player_count";
  static constexpr const char* kImportKey = "ma_teams_import";
  static constexpr const char* kImportTableKey = "ma_teams_import_table";
  static constexpr const char* kImportDocumentKey = "ma_teams_import_document";
  // The two folding lists, "Players on field" and "Substitutes": a header that folds and unfolds its rows.
  static constexpr const char* kOnFieldListKey = "ma_teams_players_on_field";
  static constexpr const char* kSubstitutesListKey = "ma_teams_substitutes";
  static std::string listHeaderKey(const char* list) { return std::string(list) + "_header"; }
  static std::string listRowsKey(const char* list) { return std::string(list) + "_rows"; }
  static std::string substituteKey(Tsid playerId) { return "ma_teams_substitute_" + playerId.toDecimal(); }
  // Each player row's round picture (its photo, or the placeholder), drawn from the asset library's thumbnails.
  static std::string avatarKey(Tsid playerId) { return "ma_teams_player_avatar_" + playerId.toDecimal(); }
  static constexpr int kRowAvatarSize = 32;
  static std::string playerMenuKey(Tsid playerId) { return "ma_teams_player_menu_" + playerId.toDecimal(); }
  static std::string editPlayerKey(Tsid playerId) { return "ma_teams_edit_player_" + playerId.toDecimal(); }
  static std::string deletePlayerKey(Tsid playerId) { return "ma_teams_delete_player_" + playerId.toDecimal(); }
  static constexpr const char* kDeletePlayerConfirmKey = "ma_teams_delete_player_confirm";
  // A player's menu (edit, delete), while the team can be edited.
  Gtk::Popover* playerMenu(Tsid playerId) const {
    auto found = playerMenus_.find(playerId);
    return found == playerMenus_.end() ? nullptr : found->second;
  }
  TeamsTab(std::shared_ptr<TeamsManagementBloc> bloc, bool portuguese);
  ~TeamsTab() override;
  int paintedTokens() const { return paintedTokens_; }
  // The menu of "Configure team" while the side has no team.
  Gtk::Popover* configureMenu() const { return configureMenu_; }
  // The team header's menu while the side has a team.
  Gtk::Popover* teamMenu() const { return teamMenu_; }
  // The asset library's choice of one image, for the team and player dialogs.
  std::function<Future<std::optional<AssetDto>>(Gtk::Widget* context, std::optional<Tsid> preselected)> chooseImage;
  int paintedMarkings() const { return paintedMarkings_; }
  // The distance labels drawn beside the markings, in the markings' order.
  const std::vector<std::string>& paintedMarkingLabels() const { return paintedMarkingLabels_; }
  FieldPanelToolbar& toolbar() const { return *toolbar_; }
  TeamsSwitchChoiceWidget<persistence::TeamSide>& sideSwitch() { return sideSwitch_; }
  // The asset library, which draws the team's logo; none: no logo shown.
  std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets;
  // The coordinate of the logo shown, if any.
  std::optional<Tsid> shownLogo() const { return shownLogo_; }
  // The documents' data views a team is imported from; none: no import offered.
  std::function<std::shared_ptr<TeamImportSource>()> importSource;
  // Replaces the saved and predefined fields' dialog that the toolbar opens.
  std::function<void()> onOpenSavedFields;
  int paintedButtons() const { return paintedButtons_; }
  // The add buttons create lines only on a field of the user's own.
  bool addButtonsEnabled() const { return addButtonsEnabled_; }
  // Within this distance of a marking's line a press takes hold of it.
  static constexpr double kMarkingGrip = 8;
  static constexpr const char* kNamesLayerKey = "ma_teams_side_names";
  // The selected marking, whose menu bar shows above it.
  std::optional<Tsid> selectedMarking() const { return selected_; }
  Gtk::Popover* markingMenu() const { return menu_; }
  Gtk::Popover* sideNamesMenu() const { return namesMenu_; }
  int paintedNameChips() const { return paintedChips_; }
  // The tactical system: the selected field player with its card and the card's substitutes drop-down, and where
  // a dragged token is shown until the container's next list arrives.
  std::optional<Tsid> selectedFieldPlayer() const { return selectedPlayer_; }
  Gtk::Popover* playerCard() const { return card_; }
  TacticalSystemPlayerMenu* playerCardContent() const { return cardContent_; }
  Gtk::Popover* substitutesPopover() const { return substitutesPopover_; }
  SubstituesMenu* substitutesMenu() const { return substitutesMenu_; }
  std::optional<persistence::Offset> tokenPreview() const { return tokenPreview_; }
  // Where the card stands in the pitch's pixels, while shown.
  std::optional<TacticalCardPlacement> cardPlacement() const { return cardPlacement_; }

 private:
  void show(const TeamsManagementState& state);
  // The logo of that coordinate beside the team's name, or none; the same coordinate keeps the picture shown.
  void showLogo(std::optional<Tsid> coordinate);
  bool drawLayer(const Cairo::RefPtr<Cairo::Context>& cr);
  void showTeamActions(const TeamsManagementBlocModel& model);
  // The side switch: each side's team name or logo, the selected side.
  void showSides(const TeamsManagementBlocModel& model);
  Gtk::Widget* playerMenuButton(const MAPlayerDto& player);
  bool pressLayer(GdkEventButton* event);
  bool moveOnLayer(GdkEventMotion* event);
  // The line a user may shift that a press at this point of the pitch (from its top-left corner) takes hold of.
  std::optional<MarkingDtoAdapter> grippedMarking(double x, double y) const;
  // Whether an add button that takes presses lies under this point of the pitch.
  bool onAddButton(double x, double y) const;
  bool releaseLayer(GdkEventButton* event);
  bool drawNames(const Cairo::RefPtr<Cairo::Context>& cr);
  bool nameTooltip(int x, int y, const Glib::RefPtr<Gtk::Tooltip>& tooltip);
  double corridorBoxWidth();
  void select(std::optional<Tsid> marking);
  void placeMenu();
  void openSideNames();
  std::optional<MarkingDtoAdapter> shownMarking(Tsid id) const;
  std::optional<AdjacentMarkings> adjacentOf(Tsid id) const;
  void selectPlayer(std::optional<Tsid> fieldPlayer);
  void placeCard();
  void openSubstitutes();
  void removeSelectedPlayer();
  void endTokenDrag(bool withPosition);
  std::optional<PositionedPlayer> shownPlayer(Tsid fieldPlayer) const;
  PlayerAvatar::Thumbnails thumbnails() const;
  // The layer reaches past the pitch by half an add button on every side, so the buttons centred on the lines are
  // drawn and pressed whole.
  static constexpr int kLayerOverhang = static_cast<int>(kMarkingButtonSize) / 2;
  // The pitch in the layer's pixels: its top-left corner and its size. Positions on the pitch are shares of it.
  struct PitchArea {
    double x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    // A point given from the pitch's top-left corner.
    bool contains(double px, double py) const { return px >= 0 && py >= 0 && px <= width && py <= height; }
  };
  PitchArea pitchArea() const;

  // A token held by the pointer: where it started, how far the pointer went, and whether it is being dragged (a
  // press without a move only selects).
  struct TokenDrag {
    Tsid id;
    persistence::Offset start;
    double dx = 0, dy = 0, lastX = 0, lastY = 0;
    bool panning = false;
  };
  std::optional<TokenDrag> tokenDrag_;
  std::optional<persistence::Offset> tokenPreview_;
  std::optional<Tsid> selectedPlayer_;
  std::vector<PositionedPlayer> shownPlayers_;
  Gtk::Popover* card_ = nullptr;
  TacticalSystemPlayerMenu* cardContent_ = nullptr;
  Gtk::Popover* substitutesPopover_ = nullptr;
  SubstituesMenu* substitutesMenu_ = nullptr;
  std::optional<TacticalCardPlacement> cardPlacement_;
  bool moveCursor_ = false;

  // A marking being dragged: where it is shown now, and how the pointer's moves map onto positions.
  struct MarkingDrag {
    Tsid id;
    bool vertical = true;
    double startPixels = 0;
    double lastPointer = 0;
    double offset = 0;
    double preview = 0;
    MarkingDragGeometry geometry;
  };
  std::optional<MarkingDrag> markingDrag_;

  std::shared_ptr<TeamsManagementBloc> bloc_;
  bool pt_;
  platform::async::StreamSubscription subscription_;
  pitch::SoccerField* field_ = nullptr;
  FieldPanelToolbar* toolbar_ = nullptr;
  Gtk::DrawingArea layer_;
  Gtk::DrawingArea names_;
  std::optional<Tsid> selected_;
  Gtk::Popover* menu_ = nullptr;
  MarkingMenuBar* menuBar_ = nullptr;
  Gtk::Popover* namesMenu_ = nullptr;
  int paintedChips_ = 0;
  // Chips drawn, in the names layer's pixels, with whether the name was cut short.
  struct DrawnChip {
    double x, y, width, height;
    std::string name;
    bool cut;
  };
  std::vector<DrawnChip> drawnChips_;
  Gtk::Box panel_{Gtk::ORIENTATION_VERTICAL, 8};
  TeamsSwitchChoiceWidget<persistence::TeamSide> sideSwitch_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box logo_{Gtk::ORIENTATION_VERTICAL, 0};
  std::optional<Tsid> shownLogo_;
  Gtk::Label teamName_;
  Gtk::Label teamCount_;
  Gtk::Label notice_;
  Gtk::Box missing_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label missingTitle_;
  Gtk::Box teamMenuSlot_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Popover* teamMenu_ = nullptr;
  Gtk::Box players_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::ScrolledWindow playersScroll_;
  // Whether each list is unfolded, for as long as the same team is shown.
  bool onFieldUnfolded_ = true;
  bool substitutesUnfolded_ = true;
  std::optional<Tsid> listedTeam_;
  Gtk::Box teamActions_{Gtk::ORIENTATION_HORIZONTAL, 8};
  int paintedTokens_ = 0;
  int paintedMarkings_ = 0;
  std::vector<std::string> paintedMarkingLabels_;
  int paintedButtons_ = 0;
  bool addButtonsEnabled_ = false;
  int shownActions_ = -1;
  bool dragging_ = false;
  Gtk::Popover* configureMenu_ = nullptr;
  std::map<Tsid, Gtk::Popover*> playerMenus_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
