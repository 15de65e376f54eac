#include "veltra/match_analysis/project_management/cut_dashboard_view.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis {

CutDashboardWidget::CutDashboardWidget(std::shared_ptr<MAProjectManagementBloc> bloc,
                                       std::shared_ptr<RecordingPlayer> controller,
                                       std::shared_ptr<VideoCutRecordingManager> manager)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), bloc_(std::move(bloc)) {
  set_name("cut_dashboard");
  const bool pt = bloc_->texts()->localeName() == "pt";
  const auto& scheme = core::altTheme().colorScheme;
  auto css = Gtk::CssProvider::create();
  // Its texts inherit the theme's on-surface colour.
  css->load_from_data("* { background-color: " + core::cssColor(scheme.surface) +
                      "; color: " + core::cssColor(scheme.onSurface) + "; }");
  band_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  column_.set_border_width(4);
  teams_ = Gtk::make_managed<CutDashboardTeamToolbar>(bloc_, manager);
  column_.pack_start(*teams_, false, false);

  configure_.set_name("cut_dashboard_configure");
  configure_.set_label(pt ? "Configurar o painel" : "Configure dashboard");
  configure_.set_relief(Gtk::RELIEF_NONE);
  configure_.set_halign(Gtk::ALIGN_START);
  configure_.set_focus_on_click(false);
  connectHandler(configure_.signal_clicked(), [this] { open(); });
  column_.pack_start(configure_, false, false);

  // The tag list's band, 40 high, its content centred.
  tagsBand_.set_size_request(-1, 40);
  noTags_.set_name("cut_dashboard_no_tags");
  noTags_.set_text(pt ? "A lista ainda não contém etiquetas." : "The list does not yet contain tags.");
  noTags_.set_justify(Gtk::JUSTIFY_CENTER);
  auto outline = Gtk::CssProvider::create();
  outline->load_from_data("label { color: " + core::cssColor(scheme.outline) + "; }");
  noTags_.get_style_context()->add_provider(outline, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  editEmpty_.set_name("cut_dashboard_edit_tag_list");
  editEmpty_.set_relief(Gtk::RELIEF_NONE);
  editEmpty_.set_focus_on_click(false);
  editEmpty_.add(*Gtk::make_managed<core::IconLabel>(0xE3C9, 20, scheme.onSurface));  // edit
  editEmpty_.set_tooltip_text(pt ? "Editar a lista de etiquetas" : "Edit tag list");
  connectHandler(editEmpty_.signal_clicked(), [this] { open(); });
  noTagsRow_.set_halign(Gtk::ALIGN_CENTER);
  noTagsRow_.set_valign(Gtk::ALIGN_CENTER);
  noTagsRow_.pack_start(noTags_, false, false);
  noTagsRow_.pack_start(editEmpty_, false, false);
  tagsBand_.pack_start(noTagsRow_, true, true);
  tags_ = Gtk::make_managed<CutDashboardTagsToolbarView>(bloc_, std::move(controller), std::move(manager));
  tags_->set_valign(Gtk::ALIGN_CENTER);
  tags_->onConfigureHierarchy = [this] { open(); };
  tagsBand_.pack_start(*tags_, true, true);
  column_.pack_start(tagsBand_, false, false);
  band_.add(column_);
  pack_start(band_, false, false);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  // Each of the three is shown whole, then kept from a later show-all of the stage: only the state decides.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&configure_, &noTagsRow_, tags_}) {
    w->show_all();
    w->set_no_show_all(true);
  }
  show_all();
  std::weak_ptr<bool> alive = alive_;
  states_ = bloc_->stream().listen([this, alive](MAProjectManagementState s) {
    if (alive.lock()) follow(s);
  });
  follow(bloc_->state());
}

CutDashboardWidget::~CutDashboardWidget() {
  alive_.reset();
  states_.cancel().ignore();
}

void CutDashboardWidget::open() {
  if (onOpenDashboardSettings) onOpenDashboardSettings();
}

void CutDashboardWidget::follow(const MAProjectManagementState& state) {
  const auto& hierarchy = state.model.hierarchy();
  area_ = !hierarchy                                       ? TagsArea::configure
          : hierarchy->videoCutTagHierarchies.empty() ? TagsArea::noTags
                                                           : TagsArea::toolbar;
  configure_.set_visible(area_ == TagsArea::configure);
  tagsBand_.set_visible(area_ != TagsArea::configure);
  noTagsRow_.set_visible(area_ == TagsArea::noTags);
  // The toolbar stays in place when hidden: it keeps its recording's follow-up.
  tags_->set_visible(area_ == TagsArea::toolbar);
}

}  // namespace veltra::match_analysis
