#include "veltra/match_analysis/dashboard_settings/teams/import_wizard.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/match_analysis/dashboard_settings/asset_image_widget.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/rounded_rect.h"

namespace veltra::match_analysis {

namespace {

using IK = InstantiationImportKind;
using Step = InstantiationImportStep;
using F = TeamMappingField;
using persistence::ColumnType;

struct ImportTexts {
  const char *cancel, *back, *next, *confirm, *docTitle, *docSubtitle, *viewTitle, *viewSubtitle, *mapTitle,
      *mapSubtitle, *teamTitle, *teamSubtitle, *importing, *noDocs, *noDocsText, *noViews, *noViewsText, *noTeams,
      *noTeamsText, *teamCard, *playersCard, *team, *teamLogo, *playerName, *jersey, *position, *photo, *none;
};
const ImportTexts& importTexts(bool pt) {
  static const ImportTexts en{
      "Cancel", "Back", "Next", "Confirm", "Select a document", "Select a document from which you want to get the data",
      "Select a data source from the document",
      "Select a data source from the document from which you want to get the data", "Import team from a document",
      "Now we must match the fields with the table columns", "Choose team", "Choose the team you want to analyze",
      "Importing team...", "No documents", "There are no documents to choose from", "No data sources",
      "There are no data sources in the document", "No teams", "There are no teams to choose from", "Team data",
      "Players data", "Team", "Team logo", "Player name", "Jersey number", "Position", "Player photo", "Select"};
  static const ImportTexts ptTexts{
      "Cancelar", "Voltar", "Seguinte", "Confirmar", "Selecionar um documento",
      "Selecionar um documento de onde pretende obter os dados", "Selecionar uma fonte de dados do documento",
      "Selecionar uma fonte de dados do documento de onde pretende obter os dados",
      "Importar equipa através de um documento",
      "Agora devemos fazer a correspondência dos campos com as colunas da tabela", "Escolher equipa",
      "Escolhe a equipa que pretendes fazer a análise de jogo", "A importar equipa...", "Sem documentos",
      "Não existem documentos para escolha", "Sem fontes de dados", "Não existem fontes de dados no documento",
      "Sem equipas", "Não existem equipas para escolha", "Dados da equipa", "Dados dos jogadores", "Equipa",
      "Logótipo da equipa", "Nome do jogador", "Número da camisola", "Posição", "Fotografia do jogador", "Selecionar"};
  return pt ? ptTexts : en;
}

Gtk::Label* importLabel(const std::string& text, const char* cssClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (cssClass) label->get_style_context()->add_class(cssClass);
  return label;
}

void styled(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The secondary texts (subtitles, counts, an empty state's message) in the outline colour.
Gtk::Label* outlined(Gtk::Label* label) {
  styled(*label, "label { color: " + core::cssColor(core::mainTheme().colorScheme.outline) + "; }");
  return label;
}

// One column of a field's list: its path element by element, a backslash between two, the tables on small chips.
Gtk::Widget* flatColumnOption(const DataViewColumnData& column) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  const auto& elements = column.column.path.elements;
  if (elements.empty()) {
    row->pack_start(*importLabel(flatColumnPathText(column), "body-medium"), false, false);
    return row;
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) row->pack_start(*importLabel("\\", "body-medium"), false, false);
    auto* name = importLabel(elements[i].name, "body-medium");
    name->set_line_wrap(false);
    if (elements[i].type == persistence::data_sources::PathElementType::table) {
      styled(*name, "label { background-color: " + core::cssColor(core::mainTheme().colorScheme.outlineVariant) +
                        "; border-radius: 8px; padding: 0 6px; }");
    }
    row->pack_start(*name, false, false);
  }
  return row;
}

// A step's list: a rounded surface as tall as its rows, scrolling past the free height.
Gtk::ScrolledWindow* listSurface() {
  const auto& scheme = core::mainTheme().colorScheme;
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_name(InstantiationImportView::kListKey);
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->set_shadow_type(Gtk::SHADOW_NONE);
  styled(*scroll, "scrolledwindow { background-color: " + core::cssColor(scheme.surfaceContainerHigh) +
                      "; border-radius: 12px; padding: 4px; }");
  return scroll;
}

// One row of a step's list: its content, then the radio or check box at the row's end, on the row's surface.
void listRow(Gtk::Widget& row) {
  styled(row, "radiobutton, checkbutton { background-color: " +
                  core::cssColor(core::mainTheme().colorScheme.surfaceContainerHighest) + "; padding: 8px 12px; }");
  // A toggle button draws its box at the start of its direction: laid out right to left, the box ends the row,
  // while the content keeps reading left to right.
  row.set_direction(Gtk::TEXT_DIR_RTL);
  if (auto* bin = dynamic_cast<Gtk::Bin*>(&row); bin && bin->get_child()) {
    bin->get_child()->set_direction(Gtk::TEXT_DIR_LTR);
  }
}

Gtk::Separator* listDivider() {
  auto* divider = Gtk::make_managed<Gtk::Separator>();
  styled(*divider, "separator { background-color: " + core::cssColor(core::mainTheme().colorScheme.outlineVariant) +
                       "; min-height: 1px; }");
  return divider;
}

// Dividers go between the rows, none after the last.
void dropTrailingDivider(Gtk::Box& rows) {
  auto children = rows.get_children();
  if (!children.empty()) {
    if (auto* divider = dynamic_cast<Gtk::Separator*>(children.back())) delete divider;
  }
}

Gtk::Widget* emptyState(std::uint32_t glyph, const char* title, const char* text) {
  auto* surface = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  styled(*surface, "box { background-color: " + core::cssColor(core::mainTheme().colorScheme.surfaceContainerHighest) +
                       "; border-radius: 12px; }");
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  surface->pack_start(*box, true, true);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->pack_start(*Gtk::make_managed<core::IconLabel>(glyph, 42, core::mainTheme().colorScheme.primary), false, false);
  auto* t = importLabel(title, "title-large");
  t->set_xalign(0.5);
  auto* m = outlined(importLabel(text, "body-large"));
  m->set_xalign(0.5);
  box->pack_start(*t, false, false);
  box->pack_start(*m, false, false);
  return surface;
}

constexpr int kLogoSide = 56;
constexpr double kLogoRadius = 8;

void roundedSquare(const Cairo::RefPtr<Cairo::Context>& cr, double side, double r) {
  platform::ui::roundedRectPath(cr->cobj(), 0, 0, side, side, r);
}

// A box whose children are drawn inside its rounded corners.
class RoundedBox : public Gtk::Box {
 public:
  RoundedBox() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {}

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->save();
    roundedSquare(cr, std::min(get_allocated_width(), get_allocated_height()), kLogoRadius);
    cr->clip();
    const bool drawn = Gtk::Box::on_draw(cr);
    cr->restore();
    return drawn;
  }
};

// The module's picture for a team without a logo, in the box's rounded corners; read once.
class TeamLogoPlaceholder : public Gtk::DrawingArea {
 public:
  TeamLogoPlaceholder() {
    set_name(InstantiationImportView::kTeamLogoPlaceholderKey);
    set_size_request(kLogoSide, kLogoSide);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    roundedSquare(cr, kLogoSide, kLogoRadius);
    cr->clip();
    if (auto picture = placeholder()) {
      Gdk::Cairo::set_source_pixbuf(cr, picture, 0, 0);
    } else {
      const auto& c = core::mainTheme().colorScheme.surfaceContainerHigh;
      cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
    }
    cr->paint();
    return true;
  }

 private:
  static Glib::RefPtr<Gdk::Pixbuf> placeholder() {
    static const Glib::RefPtr<Gdk::Pixbuf> picture = []() -> Glib::RefPtr<Gdk::Pixbuf> {
      try {
        return Gdk::Pixbuf::create_from_file(core::assetFile(InstantiationImportView::kTeamLogoPlaceholderAsset),
                                             kLogoSide, kLogoSide, false);
      } catch (const Glib::Error& e) {
        platform::logging::Logger("InstantiationImportView").warning(std::string("No team placeholder picture: ") + e.what().raw());
        return {};
      }
    }();
    return picture;
  }
};

Gtk::Widget* loadingView(const char* text = nullptr) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_valign(Gtk::ALIGN_CENTER);
  if (text) {
    auto* label = importLabel(text, "body-large");
    label->set_xalign(0.5);
    box->pack_start(*label, false, false);
  }
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  box->pack_start(*spinner, false, false);
  return box;
}

std::optional<MappedColumn>& fieldOf(TeamMappingColumns& m, F f) {
  switch (f) {
    case F::teamName: return m.teamNameColumn;
    case F::teamLogo: return m.teamLogoColumn;
    case F::playerName: return m.playerNameColumn;
    case F::playerJerseyNumber: return m.playerJerseyNumberColumn;
    case F::playerFieldPosition: return m.playerFieldPositionColumn;
    case F::playerPhoto: return m.playerPhotoColumn;
  }
  return m.teamNameColumn;
}

}  // namespace

namespace {
// Whether the step shows its loading view rather than its content.
bool showsLoadingView(const InstantiationImportState& state) {
  switch (state.model.state) {
    case Step::selectInstantiation: return state.kind == IK::loadingInstantiations;
    case Step::selectDataview: return state.kind == IK::loadingDataviews;
    case Step::mapTeamColumns: return state.kind == IK::loadingDataViewColumns;
    case Step::selectTeam: return state.kind == IK::loadingTeams || state.kind == IK::importingTeam;
  }
  return false;
}
}  // namespace

std::string toString(TeamMappingField f) {
  switch (f) {
    case F::teamName: return "teamNameColumn";
    case F::teamLogo: return "teamLogoColumn";
    case F::playerName: return "playerNameColumn";
    case F::playerJerseyNumber: return "playerJerseyNumberColumn";
    case F::playerFieldPosition: return "playerFieldPositionColumn";
    case F::playerPhoto: return "playerPhotoColumn";
  }
  return {};
}

const std::optional<MappedColumn>& mappedColumn(const TeamMappingColumns& mapping, TeamMappingField field) {
  return fieldOf(const_cast<TeamMappingColumns&>(mapping), field);
}

TeamMappingColumns withMappedColumn(TeamMappingColumns mapping, TeamMappingField field, std::optional<MappedColumn> column) {
  fieldOf(mapping, field) = std::move(column);
  return mapping;
}

std::vector<DataViewColumnData> columnsForField(const std::vector<DataViewColumnData>& columns, TeamMappingField field) {
  auto ofType = [&](ColumnType type) {
    std::vector<DataViewColumnData> out;
    for (const auto& c : columns) {
      if (c.column.column && c.column.column->type.columnType == type) out.push_back(c);
    }
    return out;
  };
  switch (field) {
    case F::teamName:
    case F::playerName: return ofType(ColumnType::text);
    case F::playerJerseyNumber: return ofType(ColumnType::number);
    case F::teamLogo:
    case F::playerPhoto: return ofType(ColumnType::artifactCoordinateId);
    case F::playerFieldPosition: {
      auto out = ofType(ColumnType::text);
      for (auto type : {ColumnType::singleSelect, ColumnType::multiSelect}) {
        auto more = ofType(type);
        out.insert(out.end(), more.begin(), more.end());
      }
      return out;
    }
  }
  return {};
}

std::string flatColumnPathText(const DataViewColumnData& column) {
  const auto& elements = column.column.path.elements;
  if (elements.empty()) return column.column.column ? column.column.column->name : std::string();
  std::string out;
  for (const auto& e : elements) {
    if (!out.empty()) out += "\\";
    out += e.name;
  }
  return out;
}

bool isColumnTaken(const TeamMappingColumns& mapping, Tsid columnId) {
  for (auto f : kTeamMappingFields) {
    if (const auto& c = mappedColumn(mapping, f); c && c->id == columnId) return true;
  }
  return false;
}

std::vector<Tsid> tickWithLimit(const std::vector<Tsid>& items, const std::vector<Tsid>& chosen, Tsid key, bool ticked,
                                std::size_t limit) {
  std::set<Tsid> keys(chosen.begin(), chosen.end());
  if (ticked) {
    if (keys.size() >= limit) return chosen;
    keys.insert(key);
  } else {
    keys.erase(key);
  }
  std::vector<Tsid> out;
  for (const auto& item : items) {
    if (keys.count(item)) out.push_back(item);
  }
  return out;
}

std::string playersCountText(std::size_t count, bool pt) {
  if (count == 1) return pt ? "1 jogador" : "1 player";
  return std::to_string(count) + (pt ? " jogadores" : " players");
}

InstantiationImportView::InstantiationImportView(Tsid projectId, Tsid teamConfigurationId,
                                                 std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                 std::shared_ptr<TeamImportSource> source,
                                                 std::shared_ptr<TeamsManagementBloc> teams, bool pt,
                                                 std::function<void()> close,
                                                 std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      bloc_(std::make_shared<InstantiationImportBloc>(projectId, teamConfigurationId, std::move(service), std::move(source))),
      teams_(std::move(teams)), assets_(std::move(assets)), pt_(pt), close_(std::move(close)) {
  set_name(kViewKey);
  set_size_request(700, 800);
  set_margin_top(24);
  set_margin_bottom(24);
  set_margin_start(24);
  set_margin_end(24);
  pack_start(progress_, false, false);
  step_.set_transition_duration(kStepFadeMs);
  step_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  step_.set_homogeneous(false);
  // The page faded out goes once the fade is over.
  connectHandler(step_.property_transition_running().signal_changed(), [this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired() || step_.get_transition_running()) return;
    for (auto* child : step_.get_children()) {
      if (child != step_.get_visible_child()) discardChild(*child);
    }
  });
  pack_start(step_, true, true);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  back_.set_name(kBackKey);
  back_.get_style_context()->add_class("text-button");
  next_.set_name(kNextKey);
  next_.get_style_context()->add_class("primary-button");
  connectHandler(back_.signal_clicked(), [this] {
    if (bloc_->state().model.state == Step::selectInstantiation) {
      bloc_->send(CancelInstantiationImport{});
    } else {
      bloc_->send(GoToPreviousStep{});
    }
  });
  connectHandler(next_.signal_clicked(), [this] {
    if (bloc_->state().model.state == Step::selectTeam) {
      bloc_->send(ConfirmImportTeam{});
    } else {
      bloc_->send(GoToNextStep{});
    }
  });
  buttons->pack_start(back_, false, false);
  buttons->pack_start(next_, false, false);
  pack_start(*buttons, false, false);
  show_all();
  std::weak_ptr<bool> alive = alive_;
  subscription_ = bloc_->stream().listen([this, alive](InstantiationImportState state) {
    if (!alive.expired()) follow(state);
  });
  bloc_->send(LoadInstantiations{});
}

InstantiationImportView::~InstantiationImportView() {
  alive_.reset();
  subscription_.cancel().ignore();
  bloc_->close().ignore();
}

void InstantiationImportView::follow(const InstantiationImportState& state) {
  if (state.isError() && state.message) {
    if (auto* host = platform::ui::OverlayHost::of(*this)) {
      core::FloatingSnackBar::showOn(*host, *state.message, core::SnackBarType::error);
    }
  }
  if (state.kind == IK::cancelled) {
    if (close_) close_();
    return;
  }
  if (state.kind == IK::teamImported) {
    if (close_) close_();
    TeamImported imported;
    imported.teamConfigurationId = state.model.teamConfigurationId;
    teams_->send(std::move(imported));
    return;
  }
  showStep();
}

void InstantiationImportView::showStep() {
  const auto& t = importTexts(pt_);
  const auto& state = bloc_->state();
  const auto& model = state.model;
  const int index = static_cast<int>(model.state);
  for (auto* child : progress_.get_children()) discardChild(*child);
  for (int i = 0; i < 4; ++i) {
    auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
    bar->set_fraction(i <= index ? 1.0 : 0.0);
    progress_.pack_start(*bar, true, true);
  }
  progress_.show_all();
  const bool importing = state.kind == IK::importingTeam;
  // The step is rebuilt only when what it shows changed, so a control stays put while states go by.
  const int shownKind = state.isLoading() ? static_cast<int>(state.kind) : -1;
  if (shownModel_ && *shownModel_ == model && shownKind_ == shownKind) {
    next_.set_sensitive(model.canGoNext() && !importing);
    return;
  }
  shownModel_ = model;
  shownKind_ = shownKind;
  back_.set_label(model.state == Step::selectInstantiation ? t.cancel : t.back);
  back_.set_sensitive(!importing);
  next_.set_label(model.state == Step::selectTeam ? t.confirm : t.next);
  next_.set_sensitive(model.canGoNext() && !importing);
  // The kept logos leave the old rows before those go.
  for (auto& [key, logo] : logos_) {
    if (auto* parent = logo->get_parent()) parent->remove(*logo);
  }
  // A page still fading out goes now; the one on screen stays under the new one while it fades in.
  Gtk::Widget* leaving = step_.get_visible_child();
  for (auto* child : step_.get_children()) {
    if (child != leaving) discardChild(*child);
  }
  fieldMenus_.clear();
  // Only the logos of the teams listed now are kept.
  for (auto it = logos_.begin(); it != logos_.end();) {
    const bool listed = std::any_of(model.teams.begin(), model.teams.end(), [&](const TeamImportData& team) {
      return team.id == it->first.first && team.logo && team.logo->id == it->first.second;
    });
    it = listed ? std::next(it) : logos_.erase(it);
  }
  auto* page = stepContent(state);
  const bool loading = showsLoadingView(state);
  // The mapping step's loading view comes and goes without a fade; a new step, and the others' loading views,
  // fade.
  const bool fade = leaving && (shownStep_ != model.state ||
                                (shownLoading_ != loading && model.state != Step::mapTeamColumns));
  shownStep_ = model.state;
  shownLoading_ = loading;
  const std::string name = "page" + std::to_string(++stepPages_);
  step_.add(*page, name);
  page->show_all();
  step_.set_visible_child(name, fade ? Gtk::STACK_TRANSITION_TYPE_CROSSFADE : Gtk::STACK_TRANSITION_TYPE_NONE);
  // Without a fade running (none asked, or animations off) the old page goes at once.
  if (leaving && !step_.get_transition_running()) discardChild(*leaving);
}

Gtk::Widget* InstantiationImportView::stepContent(const InstantiationImportState& state) {
  const auto& t = importTexts(pt_);
  const auto& model = state.model;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto heading = [&](const char* title, const char* subtitle) {
    column->pack_start(*importLabel(title, "headline-large"), false, false);
    auto* sub = outlined(importLabel(subtitle, "body-medium"));
    column->pack_start(*sub, false, false);
  };
  auto list = [&] {
    auto* scroll = listSurface();
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    scroll->add(*rows);
    column->pack_start(*scroll, false, true);
    return rows;
  };
  std::weak_ptr<bool> alive = alive_;
  auto later = [alive](std::function<void()> act) {
    // Not from inside the pressed control: the step is rebuilt by what it sends.
    onIdleOnce([alive, act = std::move(act)] {
      if (!alive.expired()) act();
    });
  };
  switch (model.state) {
    case Step::selectInstantiation: {
      if (state.kind == IK::loadingInstantiations) return loadingView();
      heading(t.docTitle, t.docSubtitle);
      if (model.instantiations.empty()) {
        column->pack_start(*emptyState(0xE873, t.noDocs, t.noDocsText), true, true);
        break;
      }
      auto* rows = list();
      Gtk::RadioButton::Group group;
      // A group always has one radio on: an unseen one stands for "none chosen yet".
      auto* none = Gtk::make_managed<Gtk::RadioButton>(group);
      none->set_no_show_all(true);
      rows->pack_start(*none, false, false);
      for (const auto& i : model.instantiations) {
        auto* radio = Gtk::make_managed<Gtk::RadioButton>(group, i.name);
        radio->set_name(instantiationKey(i.name));
        radio->set_active(model.selectedInstantiation && model.selectedInstantiation->name == i.name);
        const std::string name = i.name;
        connectHandler(radio->signal_toggled(), [this, radio, name, later] {
          if (!radio->get_active()) return;
          later([this, name] {
            SelectInstantiation select;
            select.name = name;
            bloc_->send(std::move(select));
          });
        });
        listRow(*radio);
        rows->pack_start(*radio, false, false);
        rows->pack_start(*listDivider(), false, false);
      }
      dropTrailingDivider(*rows);
      break;
    }
    case Step::selectDataview: {
      if (state.kind == IK::loadingDataviews) return loadingView();
      heading(t.viewTitle, t.viewSubtitle);
      if (model.dataviews.empty()) {
        column->pack_start(*emptyState(0xE265, t.noViews, t.noViewsText), true, true);
        break;
      }
      auto* rows = list();
      std::vector<Tsid> items, chosen;
      for (const auto& d : model.dataviews) items.push_back(d.id);
      if (model.selectedDataview) {
        for (const auto& d : *model.selectedDataview) chosen.push_back(d.id);
      }
      for (const auto& d : model.dataviews) {
        auto* check = Gtk::make_managed<Gtk::CheckButton>(d.name);
        check->set_name(dataviewKey(d.id));
        check->set_active(std::find(chosen.begin(), chosen.end(), d.id) != chosen.end());
        const Tsid id = d.id;
        connectHandler(check->signal_toggled(), [this, check, id, items, chosen, later] {
          auto next = tickWithLimit(items, chosen, id, check->get_active(), 2);
          // A third view is refused: the box stays clear.
          if (next == chosen) {
            check->set_active(std::find(chosen.begin(), chosen.end(), id) != chosen.end());
            return;
          }
          later([this, next] {
            SelectDataviews select;
            select.ids = next;
            bloc_->send(std::move(select));
          });
        });
        listRow(*check);
        rows->pack_start(*check, false, false);
        rows->pack_start(*listDivider(), false, false);
      }
      dropTrailingDivider(*rows);
      break;
    }
    case Step::mapTeamColumns: {
      if (state.kind == IK::loadingDataViewColumns) return loadingView();
      heading(t.mapTitle, t.mapSubtitle);
      auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
      scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      scroll->add(*mappingForm(model));
      column->pack_start(*scroll, true, true);
      break;
    }
    case Step::selectTeam: {
      if (state.kind == IK::loadingTeams) return loadingView();
      if (state.kind == IK::importingTeam) return loadingView(t.importing);
      heading(t.teamTitle, t.teamSubtitle);
      if (model.teams.empty()) {
        column->pack_start(*emptyState(0xF233, t.noTeams, t.noTeamsText), true, true);
        break;
      }
      auto* rows = list();
      Gtk::RadioButton::Group group;
      auto* none = Gtk::make_managed<Gtk::RadioButton>(group);
      none->set_no_show_all(true);
      rows->pack_start(*none, false, false);
      for (const auto& team : model.teams) {
        auto* radio = Gtk::make_managed<Gtk::RadioButton>(group);
        radio->set_name(teamKey(team.id));
        auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
        inside->pack_start(*teamLogo(team), false, false);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        texts->set_valign(Gtk::ALIGN_CENTER);
        texts->pack_start(*importLabel(team.name, "body-large"), false, false);
        auto* count = outlined(importLabel(playersCountText(team.players.size(), pt_), "body-medium"));
        texts->pack_start(*count, false, false);
        inside->pack_start(*texts, true, true);
        radio->add(*inside);
        radio->set_active(model.selectedTeam && model.selectedTeam->id == team.id);
        const Tsid id = team.id;
        connectHandler(radio->signal_toggled(), [this, radio, id, later] {
          if (!radio->get_active()) return;
          later([this, id] {
            SelectTeam select;
            select.id = id;
            bloc_->send(std::move(select));
          });
        });
        listRow(*radio);
        rows->pack_start(*radio, false, false);
        rows->pack_start(*listDivider(), false, false);
      }
      dropTrailingDivider(*rows);
      break;
    }
  }
  return column;
}

Gtk::Widget* InstantiationImportView::teamLogo(const TeamImportData& team) {
  auto* box = Gtk::make_managed<RoundedBox>();
  box->set_name(teamLogoKey(team.id));
  box->set_size_request(kLogoSide, kLogoSide);
  box->set_valign(Gtk::ALIGN_CENTER);
  if (team.logo && assets_) {
    auto& logo = logos_[{team.id, team.logo->id}];
    if (!logo) {
      logo = std::make_unique<AssetImageWidget>(team.logo->id, assets_, core::Locale(pt_ ? "pt" : "en"), kLogoSide,
                                                kLogoSide, assets_manager::PictureFit::contain);
    }
    box->pack_start(*logo, true, true);
  } else {
    box->pack_start(*Gtk::make_managed<TeamLogoPlaceholder>(), true, true);
  }
  return box;
}

Gtk::Widget* InstantiationImportView::mappingForm(const InstantiationImportBlocModel& model) {
  const auto& t = importTexts(pt_);
  const TeamMappingColumns mapping = model.teamMappingColumns.value_or(TeamMappingColumns{});
  auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  struct FieldInfo {
    F field;
    const char* label;
    bool required;
    std::uint32_t glyph;
  };
  const FieldInfo teamFields[] = {{F::teamName, t.team, true, 0xE013}, {F::teamLogo, t.teamLogo, false, 0xE43E}};
  const FieldInfo playerFields[] = {{F::playerName, t.playerName, true, 0xF0D3},
                                    {F::playerJerseyNumber, t.jersey, true, 0xEF7B},
                                    {F::playerFieldPosition, t.position, false, 0xF564},
                                    {F::playerPhoto, t.photo, false, 0xE432}};
  std::weak_ptr<bool> alive = alive_;
  auto send = [this, alive](TeamMappingColumns next) {
    onIdleOnce([this, alive, next] {
      if (alive.expired()) return;
      MapTeamColumns map;
      map.teamMappingColumns = next;
      bloc_->send(std::move(map));
    });
  };
  auto card = [&](const char* title, const FieldInfo* fields, std::size_t count) {
    form->pack_start(*importLabel(title, "title-medium"), false, false);
    for (std::size_t i = 0; i < count; ++i) {
      const auto& info = fields[i];
      const auto& current = mappedColumn(mapping, info.field);
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      row->pack_start(*Gtk::make_managed<core::IconLabel>(info.glyph, 20), false, false);
      auto* label = importLabel(std::string(info.label) + (info.required ? "*" : ""), "body-large");
      label->set_size_request(200, -1);
      row->pack_start(*label, false, false);
      auto* choose = Gtk::make_managed<Gtk::Button>(current ? current->name : std::string(t.none));
      choose->set_name(fieldKey(info.field));
      row->pack_start(*choose, true, true);
      auto* menu = Gtk::make_managed<Gtk::Popover>(*choose);
      menu->get_style_context()->add_class("menu");
      auto* options = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      for (const auto& c : columnsForField(model.dataviewColumns, info.field)) {
        auto* option = Gtk::make_managed<Gtk::Button>();
        option->add(*flatColumnOption(c));
        option->set_name(optionKey(info.field, c.id()));
        option->set_relief(Gtk::RELIEF_NONE);
        option->set_size_request(-1, 48);
        // A column serves one field only; the field's own one shows undimmed, but choosing it changes nothing.
        const bool own = current && current->id == c.id();
        option->set_sensitive(own || !isColumnTaken(mapping, c.id()));
        const MappedColumn chosen = c.mapped();
        const F field = info.field;
        connectHandler(option->signal_clicked(), [menu, send, mapping, field, chosen, own] {
          menu->popdown();
          if (!own) send(withMappedColumn(mapping, field, chosen));
        });
        options->pack_start(*option, false, false);
      }
      options->show_all();
      menu->add(*options);
      connectHandler(choose->signal_clicked(), [menu] { menu->popup(); });
      fieldMenus_[info.field] = menu;
      auto* clear = Gtk::make_managed<Gtk::Button>();
      clear->set_relief(Gtk::RELIEF_NONE);
      clear->add(*Gtk::make_managed<core::IconLabel>(0xE5CD, 18));
      if (current) {
        clear->set_name(clearKey(info.field));
        const F field = info.field;
        connectHandler(clear->signal_clicked(),
                       [send, mapping, field] { send(withMappedColumn(mapping, field, std::nullopt)); });
      } else {
        // Without a column there is nothing to clear, but the button's place is kept (never drawn), so every
        // field's list stands where the others do and the rows keep one height.
        clear->set_sensitive(false);
        clear->set_child_visible(false);
      }
      row->pack_start(*clear, false, false);
      form->pack_start(*row, false, false);
    }
  };
  card(t.teamCard, teamFields, std::size(teamFields));
  card(t.playersCard, playerFields, std::size(playerFields));
  return form;
}

void showInstantiationImportDialog(Gtk::Widget& context, std::shared_ptr<TeamsManagementBloc> teams,
                                   std::shared_ptr<TeamImportSource> source, bool pt,
                                   std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets) {
  auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel());
  const auto configuration = teams->state().model.selectedTeamConfigurationId();
  if (!top || !configuration) return;
  auto holder = std::make_shared<std::shared_ptr<core::DialogWithScaffoldMessager>>();
  auto* closeFlag = new std::weak_ptr<core::DialogWithScaffoldMessager>();
  auto* view = Gtk::make_managed<InstantiationImportView>(
      teams->state().model.projectId(), *configuration, teams->service(), std::move(source), teams, pt, [closeFlag] {
        if (auto dialog = closeFlag->lock()) dialog->hide();
      }, std::move(assets));
  auto dialog = std::make_shared<core::DialogWithScaffoldMessager>(view, true);
  *closeFlag = dialog;
  // A tap outside discards the import.
  Gtk::Dialog* shown = dialog.get();
  connectHandler(dialog->signal_response(), [shown](int response) {
    if (response == Gtk::RESPONSE_DELETE_EVENT) shown->hide();
  });
  dialog->set_data("veltra-import-close", closeFlag,
                   [](gpointer p) { delete static_cast<std::weak_ptr<core::DialogWithScaffoldMessager>*>(p); });
  dialog->set_transient_for(*top);
  dialog->set_modal(true);
  *holder = dialog;
  connectHandler(dialog->signal_hide(), [holder] {
    onIdleOnce([holder] { holder->reset(); });
  });
  dialog->present();
}

}  // namespace veltra::match_analysis
