#pragma once
// The team import from a document, step by step: the document, one or two of its data views, which columns hold
// the team's and players' fields, and the team to take. The wizard owns its container; the team it imports is
// reported to the teams container.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>
#include <gtkmm/stack.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/match_analysis/dashboard_settings/teams/instantiation_import_bloc.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_management_bloc.h"

namespace veltra::assets_manager {
class AssetsManagerServicePrivate;
}

namespace veltra::match_analysis {

// The six fields of a mapping, in the form's order.
enum class TeamMappingField { teamName, teamLogo, playerName, playerJerseyNumber, playerFieldPosition, playerPhoto };
inline constexpr TeamMappingField kTeamMappingFields[] = {
    TeamMappingField::teamName,   TeamMappingField::teamLogo,           TeamMappingField::playerName,
    TeamMappingField::playerJerseyNumber, TeamMappingField::playerFieldPosition, TeamMappingField::playerPhoto};
std::string toString(TeamMappingField field);
const std::optional<MappedColumn>& mappedColumn(const TeamMappingColumns& mapping, TeamMappingField field);
// The mapping with that field set to the column, or cleared.
TeamMappingColumns withMappedColumn(TeamMappingColumns mapping, TeamMappingField field, std::optional<MappedColumn> column);
// The columns a field offers, by their type: text for names, whole numbers for the jersey number, text then single
// then multiple choices for the position, assets for the logo and the photo.
std::vector<DataViewColumnData> columnsForField(const std::vector<DataViewColumnData>& columns, TeamMappingField field);
// A column mapped to one field is taken for every other one.
bool isColumnTaken(const TeamMappingColumns& mapping, Tsid columnId);
// How a column is told apart in a field's list: the names along its path from the view's root table, one backslash
// between two (the column's own name when it has no path).
std::string flatColumnPathText(const DataViewColumnData& column);
// A box ticked (or cleared) in a list of at most `limit` chosen keys: the chosen keys after it, in the items' order.
std::vector<Tsid> tickWithLimit(const std::vector<Tsid>& items, const std::vector<Tsid>& chosen, Tsid key, bool ticked,
                                std::size_t limit);
// "0 players", "1 player", "2 players" ("jogadores", "jogador").
std::string playersCountText(std::size_t count, bool portuguese);

class InstantiationImportView : public Gtk::Box {
 public:
  static constexpr const char* kViewKey = "ma_import_wizard";
  static constexpr const char* kBackKey = "ma_import_back";
  static constexpr const char* kNextKey = "ma_import_next";
  static constexpr const char* kListKey = "ma_import_list";
  static std::string instantiationKey(const std::string& name) { return "ma_import_document_" + name; }
  static std::string dataviewKey(Tsid id) { return "ma_import_dataview_" + id.toDecimal(); }
  static std::string fieldKey(TeamMappingField f) { return "ma_import_field_" + toString(f); }
  static std::string clearKey(TeamMappingField f) { return "ma_import_clear_" + toString(f); }
  static std::string optionKey(TeamMappingField f, Tsid column) {
    return "ma_import_option_" + toString(f) + "_" + column.toDecimal();
  }
  static std::string teamKey(Tsid id) { return "ma_import_team_" + id.toDecimal(); }
  // A team row's 56 x 56 logo box: the logo's picture, or the placeholder for a team without one.
  static std::string teamLogoKey(Tsid id) { return "ma_import_team_logo_" + id.toDecimal(); }
  static constexpr const char* kTeamLogoPlaceholderKey = "ma_import_team_logo_placeholder";
  static constexpr const char* kTeamLogoPlaceholderAsset = "assets/packages/match_analysis/assets/images/placeholder.png";

  InstantiationImportView(Tsid projectId, Tsid teamConfigurationId, std::shared_ptr<MatchAnalysisServicePrivate> service,
                          std::shared_ptr<TeamImportSource> source, std::shared_ptr<TeamsManagementBloc> teams,
                          bool portuguese, std::function<void()> close,
                          std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets = nullptr);
  ~InstantiationImportView() override;
  InstantiationImportBloc& bloc() { return *bloc_; }
  // The open list of a mapping field's columns.
  Gtk::Popover* fieldMenu(TeamMappingField field) const {
    auto found = fieldMenus_.find(field);
    return found == fieldMenus_.end() ? nullptr : found->second;
  }

  // The step's pages: the one shown, and the one fading out under it during a fade.
  Gtk::Stack& stepPages() { return step_; }

 private:
  void follow(const InstantiationImportState& state);
  void showStep();
  Gtk::Widget* stepContent(const InstantiationImportState& state);
  Gtk::Widget* mappingForm(const InstantiationImportBlocModel& model);
  Gtk::Widget* teamLogo(const TeamImportData& team);

  std::shared_ptr<InstantiationImportBloc> bloc_;
  std::shared_ptr<TeamsManagementBloc> teams_;
  std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets_;
  bool pt_;
  std::function<void()> close_;
  Gtk::Box progress_{Gtk::ORIENTATION_HORIZONTAL, 8};
  // The step's page: a new step, or its loading view giving way to its content, fades in over 200 ms.
  static constexpr int kStepFadeMs = 200;
  Gtk::Stack step_;
  int stepPages_ = 0;
  std::optional<InstantiationImportStep> shownStep_;
  bool shownLoading_ = false;
  Gtk::Button back_, next_;
  std::map<TeamMappingField, Gtk::Popover*> fieldMenus_;
  // The teams' logo pictures, by team and logo, kept across rebuilds of the step so that choosing a team does not
  // load every logo again.
  std::map<std::pair<Tsid, Tsid>, std::unique_ptr<Gtk::Widget>> logos_;
  std::optional<InstantiationImportBlocModel> shownModel_;
  int shownKind_ = -1;
  platform::async::StreamSubscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The wizard in a dialog of its own over the context's window, for the side's team configuration; the asset
// library shows the teams' logos.
void showInstantiationImportDialog(Gtk::Widget& context, std::shared_ptr<TeamsManagementBloc> teams,
                                   std::shared_ptr<TeamImportSource> source, bool portuguese,
                                   std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets = nullptr);

}  // namespace veltra::match_analysis
