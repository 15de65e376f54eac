#include "veltra/match_analysis/dashboard_settings/dashboard_settings_widget.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/separator.h>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/match_analysis/dashboard_settings/dashboard_settings_ma_tags.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_tab.h"
#include "veltra/match_analysis/match_analysis_sync.h"
#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/match_analysis/project_setup/sync_followers.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis {

namespace {

constexpr std::uint32_t kArrowBackGlyph = 0xE5C4;

void installTabStyle() {
  static bool installed = false;
  auto screen = Gdk::Screen::get_default();
  if (installed || !screen) return;
  installed = true;
  // The page is under the alternative theme.
  const auto& c = core::altTheme().colorScheme;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(
      "button.ma-tab { background-image: none; border: none; box-shadow: none; border-radius: 12px; padding: 8px 16px;"
      " background-color: " + core::cssColor(c.surface) + "; transition: background-color 200ms ease-in-out; }"
      "button.ma-tab.selected { background-color: " + core::cssColor(c.surfaceContainerHighest) + "; }"
      "button.ma-tab label { color: " + core::cssColor(c.onSurface) + "; }"
      ".ma-dashboard-bar { border-bottom: 1px solid " + core::cssColor(c.outlineVariant) + "; }");
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

std::shared_ptr<const core::LoadedLocalizations> englishCoreTexts() {
  auto loaded = std::make_shared<core::LoadedLocalizations>();
  loaded->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
  return loaded;
}

bool tagsChanged(MATagsStage stage) {
  switch (stage) {
    case MATagsStage::addedVideoCutTag:
    case MATagsStage::addedVideoCutTagHierarchy:
    case MATagsStage::editedVideoCutTag:
    case MATagsStage::deletedVideoCutTag:
    case MATagsStage::deletedVideoCutTagHierarchy: return true;
    default: return false;
  }
}

}  // namespace

DashboardSettingsWidget::DashboardSettingsWidget(Tsid projectId, DashboardSettingsDependencies dependencies)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), projectId_(projectId), deps_(std::move(dependencies)),
      pt_(deps_.service->inPortuguese()) {
  set_name("ma_dashboard_settings");
  installTabStyle();
  core::applyAltTheme(GTK_WIDGET(gobj()));
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  bar->set_size_request(-1, 72);
  bar->get_style_context()->add_class("ma-dashboard-bar");
  auto* back = Gtk::make_managed<Gtk::Button>();
  back->set_name(kBackKey);
  back->set_relief(Gtk::RELIEF_NONE);
  back->set_valign(Gtk::ALIGN_CENTER);
  back->set_margin_start(16);
  back->add(*Gtk::make_managed<core::IconLabel>(kArrowBackGlyph, 24, core::altTheme().colorScheme.onSurface));
  std::weak_ptr<bool> alive = alive_;
  connectHandler(back->signal_clicked(), [this, alive] {
    if (!alive.expired() && deps_.onBack) deps_.onBack();
  });
  bar->pack_start(*back, false, false);
  std::vector<TabItem<DahsboardSettingsOptions>> items{
      {DahsboardSettingsOptions::teams, pt_ ? "Equipas" : "Teams"},
      {DahsboardSettingsOptions::tagHierarchy, pt_ ? "Etiquetas" : "Tags"}};
  tabs_ = Gtk::make_managed<Tabs<DahsboardSettingsOptions>>(
      std::move(items), selected_,
      [this, alive](DahsboardSettingsOptions option) {
        if (!alive.expired()) select(option);
      },
      [](const DahsboardSettingsOptions& option) {
        return std::string(option == DahsboardSettingsOptions::teams ? kTeamsTabKey : kTagsTabKey);
      });
  tabs_->set_valign(Gtk::ALIGN_CENTER);
  bar->pack_start(*tabs_, false, false);
  page->pack_start(*bar, false, false);
  body_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  body_.set_transition_duration(150);
  page->pack_start(body_, true, true);
  auto texts = deps_.texts ? deps_.texts : englishCoreTexts();
  pack_start(*Gtk::make_managed<core::AdaptiveScreenSupport>(1000, page, *texts), true, true);
  shown_ = buildTeams();
  body_.add(*shown_);
  show_all();
}

DashboardSettingsWidget::~DashboardSettingsWidget() {
  alive_.reset();
  endTab();
}

void DashboardSettingsWidget::endTab() {
  for (auto& s : subscriptions_) s.cancel().ignore();
  subscriptions_.clear();
  if (teams_) teams_->close().ignore();
  if (tags_) tags_->close().ignore();
  teams_.reset();
  tags_.reset();
}

void DashboardSettingsWidget::select(DahsboardSettingsOptions option) {
  if (option == selected_) return;
  selected_ = option;
  tabs_->select(option);
  Gtk::Widget* leaving = shown_;
  // The tab's content goes with its containers; the cross-fade shows the new one over it.
  endTab();
  shown_ = option == DahsboardSettingsOptions::teams ? buildTeams() : buildTags();
  body_.add(*shown_);
  shown_->show_all();
  body_.set_visible_child(*shown_);
  if (leaving) discardChild(*leaving);
}

Gtk::Widget* DashboardSettingsWidget::buildTeams() {
  teams_ = std::make_shared<TeamsManagementBloc>(projectId_, deps_.service);
  auto* view = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* progress = Gtk::make_managed<Gtk::ProgressBar>();
  progress->set_name(kProgressKey);
  progress->set_no_show_all(true);
  progress->show();
  view->pack_start(*progress, false, false);
  auto* teamsTab = Gtk::make_managed<TeamsTab>(teams_, pt_);
  teamsTab->importSource = deps_.importSource;
  teamsTab->assets = deps_.assets;
  view->pack_start(*teamsTab, true, true);
  std::weak_ptr<bool> alive = alive_;
  auto workspace = deps_.workspace;
  subscriptions_.push_back(teams_->stream().listen([this, alive, progress, workspace](TeamsManagementState state) {
    if (alive.expired()) return;
    const bool loading = state.kind == TeamsStateKind::initial || state.kind == TeamsStateKind::loading;
    progress->set_visible(loading);
    if (loading) progress->pulse();
    if (state.isGeneralMessage()) {
      try {
        core::FloatingSnackBar::showWithType(*this, *state.message, state.type);
      } catch (const std::logic_error&) {
        // No message host above the page.
      }
    }
    if (state.isTeamDataModified() && workspace && !workspace->isClosed()) workspace->send(UpdateProjectTeams{});
  }));
  if (deps_.sync) subscriptions_.push_back(followTeams(*deps_.sync, teams_));
  teams_->send(LoadTeams{});
  return view;
}

Gtk::Widget* DashboardSettingsWidget::buildTags() {
  auto service = deps_.service;
  tags_ = std::make_shared<MATagsBloc>(service, service->projectTags(), service->templateTags(), projectId_);
  std::weak_ptr<bool> alive = alive_;
  auto workspace = deps_.workspace;
  auto onBack = deps_.onBack;
  auto onSave = [alive, workspace, onBack](Tsid listId) {
    if (alive.expired()) return;
    if (workspace && !workspace->isClosed()) {
      SetProjectHierarchy set;
      set.hierarchyId = listId;
      workspace->send(std::move(set));
    }
    if (onBack) onBack();
  };
  auto onClose = [alive, onBack] {
    if (!alive.expired() && onBack) onBack();
  };
  const bool pt = pt_;
  auto confirm = [this, alive, pt](std::string title, std::string message) -> Future<bool> {
    if (alive.expired()) return Future<bool>::value(false);
    core::ConfirmDialogOptions o;
    o.title = std::move(title);
    o.message = std::move(message);
    o.cancelLabel = pt ? "Cancelar" : "Cancel";
    o.confirmLabel = pt ? "Confirmar" : "Confirm";
    o.isDanger = true;
    o.cancelButtonKey = "ma_tags_delete_cancel";
    o.confirmButtonKey = "ma_tags_delete_confirm";
    return core::showConfirmDialog(*this, std::move(o)).then([](std::optional<bool> a) { return a.value_or(false); });
  };
  auto* view = Gtk::make_managed<DashboardSettingsMATagsWidget>(tags_, pt_, onSave, onClose, confirm);
  view->onProjectListGone = [alive, workspace, onBack] {
    if (alive.expired()) return;
    if (workspace && !workspace->isClosed()) workspace->send(UpdateProjectTags{});
    if (onBack) onBack();
  };
  subscriptions_.push_back(tags_->stream().listen([alive, workspace](MATagsState state) {
    if (alive.expired() || !tagsChanged(state.stage)) return;
    if (workspace && !workspace->isClosed()) workspace->send(UpdateProjectTags{});
  }));
  if (deps_.sync) subscriptions_.push_back(followTagLists(*deps_.sync, tags_));
  tags_->send(LoadTagHierarchies{});
  return view;
}

}  // namespace veltra::match_analysis
