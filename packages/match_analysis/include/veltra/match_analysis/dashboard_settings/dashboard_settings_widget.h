#pragma once
// A project's dashboard settings: a back button and the "Teams" and "Tags" tabs over the tab's content. Each tab
// owns its container while it is shown, so going back to a tab loads it again. What changes here reaches the open
// project's workspace.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/dashboard_settings/teams/teams_management_bloc.h"
#include "veltra/match_analysis/ma_tag_hierarchy/ma_tags_bloc.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::assets_manager {
class AssetsManagerServicePrivate;
}

namespace veltra::core {
class LoadedLocalizations;
}

namespace veltra::match_analysis {

class MAProjectManagementBloc;
class TeamImportSource;
class MatchAnalysisSynchronization;

enum class DahsboardSettingsOptions { teams, tagHierarchy };

template <class T>
struct TabItem {
  T value;
  std::string label;
};

// A row of pill tabs; the owner keeps the selected value and calls select when it changes. A tap reports its tab's
// value every time, the selected one's too.
template <class T>
class Tabs : public Gtk::Box {
 public:
  Tabs(std::vector<TabItem<T>> items, T selected, std::function<void(T)> onChanged,
       std::function<std::string(const T&)> keyBuilder)
      : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), items_(std::move(items)) {
    for (const auto& item : items_) {
      auto* tab = Gtk::make_managed<Gtk::Button>(item.label);
      tab->set_name(keyBuilder(item.value));
      tab->set_relief(Gtk::RELIEF_NONE);
      tab->get_style_context()->add_class("ma-tab");
      tab->get_style_context()->add_class("title-medium");
      T value = item.value;
      connectHandler(tab->signal_clicked(), [onChanged, value] {
        if (onChanged) onChanged(value);
      });
      pack_start(*tab, false, false);
      buttons_.push_back(tab);
    }
    select(selected);
  }
  void select(const T& selected) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      auto style = buttons_[i]->get_style_context();
      if (items_[i].value == selected) {
        style->add_class("selected");
      } else {
        style->remove_class("selected");
      }
    }
  }

 private:
  std::vector<TabItem<T>> items_;
  std::vector<Gtk::Button*> buttons_;
};

struct DashboardSettingsDependencies {
  std::shared_ptr<MatchAnalysisServicePrivate> service;
  // The open project's workspace container, told of changed teams and tags; none outside a project.
  std::shared_ptr<MAProjectManagementBloc> workspace;
  // Table changes reload the shown tab; none: no reloads.
  std::shared_ptr<MatchAnalysisSynchronization> sync;
  // Leaves the page (the back button, a saved or cancelled tag list).
  std::function<void()> onBack;
  // The documents' data views a team is imported from; none: no import offered.
  std::function<std::shared_ptr<TeamImportSource>()> importSource;
  // Core texts, for the narrow-window screen.
  std::shared_ptr<const core::LoadedLocalizations> texts;
  // The asset library, which draws team logos; none: no logos shown.
  std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets;
};

class DashboardSettingsWidget : public Gtk::Box {
 public:
  static constexpr const char* kBackKey = "ma_dashboard_back";
  static constexpr const char* kTeamsTabKey = "ma_dashboard_tab_teams";
  static constexpr const char* kTagsTabKey = "ma_dashboard_tab_tags";
  static constexpr const char* kProgressKey = "ma_dashboard_teams_progress";

  DashboardSettingsWidget(Tsid projectId, DashboardSettingsDependencies dependencies);
  ~DashboardSettingsWidget() override;

  DahsboardSettingsOptions selected() const { return selected_; }
  void select(DahsboardSettingsOptions option);
  // The shown tab's container (none for the other tab).
  const std::shared_ptr<TeamsManagementBloc>& teamsBloc() const { return teams_; }
  const std::shared_ptr<MATagsBloc>& tagsBloc() const { return tags_; }

 private:
  Gtk::Widget* buildTeams();
  Gtk::Widget* buildTags();
  void endTab();

  Tsid projectId_;
  DashboardSettingsDependencies deps_;
  bool pt_ = false;
  DahsboardSettingsOptions selected_ = DahsboardSettingsOptions::teams;
  Tabs<DahsboardSettingsOptions>* tabs_ = nullptr;
  Gtk::Stack body_;
  Gtk::Widget* shown_ = nullptr;
  std::shared_ptr<TeamsManagementBloc> teams_;
  std::shared_ptr<MATagsBloc> tags_;
  std::vector<platform::async::StreamSubscription> subscriptions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
