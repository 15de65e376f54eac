#include "veltra/match_analysis/dashboard_settings/teams/teams_tab.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gdkmm/general.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <cmath>

#include "veltra/match_analysis/dashboard_settings/teams/field_panel_toolbar.h"
#include "veltra/match_analysis/dashboard_settings/teams/manual_team_dialog.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/pitch/soccer_field.h"
#include "veltra/platform/ui/drag_drop.h"

namespace veltra::match_analysis {

namespace {

struct TeamsTabTexts {
  const char *noTeam, *onField, *substitutes, *noSubstitutes, *configureTeam, *createManually, *editTeam;
};
const TeamsTabTexts& teamsTabTexts(bool pt) {
  static const TeamsTabTexts en{"No team defined", "On the field", "Substitutes", "No substitute players.",
                                "Configure team", "Create manually", "Edit team"};
  static const TeamsTabTexts ptTexts{"Nenhuma equipa definida", "Em campo", "Suplentes", "Sem jogadores suplentes.",
                                     "Configurar equipa", "Criar manualmente", "Editar equipa"};
  return pt ? ptTexts : en;
}

Gtk::Label* teamsLabel(const std::string& markup, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup(markup);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  if (cssClass) label->get_style_context()->add_class(cssClass);
  return label;
}

}  // namespace

persistence::Offset dropPosition(double x, double y, double width, double height) {
  return {std::clamp(x / width, 0.0, 1.0), std::clamp(y / height, 0.0, 1.0)};
}

Glib::RefPtr<Gdk::Pixbuf> tokenImage(std::int64_t jerseyNumber) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kTokenImageSize, kTokenImageSize);
  auto cr = Cairo::Context::create(surface);
  const double c = kTokenImageSize / 2.0;
  cr->arc(c, c, c - 3, 0, 2 * M_PI);
  cr->set_source_rgb(0.10, 0.20, 0.55);
  cr->fill_preserve();
  cr->set_source_rgb(1, 1, 1);
  cr->set_line_width(2);
  cr->stroke();
  cr->select_font_face("Sans", Cairo::FONT_SLANT_NORMAL, Cairo::FONT_WEIGHT_BOLD);
  cr->set_font_size(20);
  const std::string text = std::to_string(jerseyNumber);
  Cairo::TextExtents e;
  cr->get_text_extents(text, e);
  cr->move_to(c - e.width / 2 - e.x_bearing, c - e.height / 2 - e.y_bearing);
  cr->show_text(text);
  surface->flush();
  return Gdk::Pixbuf::create(surface, 0, 0, kTokenImageSize, kTokenImageSize);
}

std::string boldName(const std::string& name) { return "<b>" + Glib::Markup::escape_text(name) + "</b>"; }

TeamsTab::TeamsTab(std::shared_ptr<TeamsManagementBloc> bloc, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16), bloc_(std::move(bloc)), pt_(portuguese) {
  set_margin_top(16);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  field_ = Gtk::make_managed<pitch::SoccerField>(std::make_shared<const pitch::FieldLayoutConfiguration>());
  layer_.set_name(kLayerKey);
  layer_.signal_draw().connect(sigc::mem_fun(*this, &TeamsTab::drawLayer));
  // Adjustable markings are dragged along the pitch in half-metre steps.
  layer_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  layer_.signal_button_press_event().connect(sigc::mem_fun(*this, &TeamsTab::pressLayer), false);
  layer_.signal_motion_notify_event().connect(sigc::mem_fun(*this, &TeamsTab::moveOnLayer), false);
  layer_.signal_button_release_event().connect(sigc::mem_fun(*this, &TeamsTab::releaseLayer), false);
  // A substitute dropped on the pitch takes its place there (the container refuses a twelfth player).
  platform::ui::acceptItemDrops(layer_, [this](const std::string& payload, int x, int y) {
    const double w = layer_.get_allocated_width(), h = layer_.get_allocated_height();
    if (w <= 0 || h <= 0) return false;
    AddPlayerToField add;
    try {
      add.playerId = Tsid::fromDecimal(payload);
    } catch (const std::exception&) {
      return false;
    }
    add.position = dropPosition(x, y, w, h);
    bloc_->send(std::move(add));
    return true;
  });
  field_->addChild(layer_, true);
  // The field panel: its toolbar over the pitch, on the panel's green.
  auto* fieldPanel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  fieldPanel->get_style_context()->add_class("ma-field-panel");
  toolbar_ = Gtk::make_managed<FieldPanelToolbar>(bloc_, pt_);
  toolbar_->set_margin_top(16);
  toolbar_->set_margin_start(16);
  toolbar_->set_margin_end(16);
  toolbar_->set_margin_bottom(16);
  toolbar_->onOpenSavedFields = [this] {
    if (onOpenSavedFields) onOpenSavedFields();
  };
  fieldPanel->pack_start(*toolbar_, false, false);
  field_->set_margin_start(16);
  field_->set_margin_end(16);
  field_->set_margin_bottom(16);
  fieldPanel->pack_start(*field_, true, true);
  pack_start(*fieldPanel, true, true);
  panel_.set_size_request(260, -1);
  teamName_.set_name(kTeamNameKey);
  teamName_.set_xalign(0);
  teamName_.get_style_context()->add_class("headline-small");
  panel_.pack_start(teamName_, false, false);
  panel_.pack_start(teamActions_, false, false);
  panel_.pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  panel_.pack_start(players_, true, true);
  pack_start(panel_, false, false);
  show_all();
  subscription_ = bloc_->stream().listen([this](TeamsManagementState state) { show(state); });
}

TeamsTab::~TeamsTab() {
  alive_.reset();
  subscription_.cancel().ignore();
}

void TeamsTab::show(const TeamsManagementState& state) {
  const auto& t = teamsTabTexts(pt_);
  const auto& model = state.model;
  if (const auto& field = model.field()) {
    auto configuration = std::make_shared<pitch::FieldLayoutConfiguration>();
    configuration->dimensions = {field->depth, field->width};
    if (!(*configuration == *field_->configuration())) field_->setConfiguration(configuration);
  }
  toolbar_->follow(model);
  const auto& team = model.selectedTeamData();
  teamName_.set_markup(team ? boldName(team->name) : std::string(Glib::Markup::escape_text(t.noTeam)));
  // While one of its rows is being dragged the list stays as it is; it follows the state once the drag ended.
  if (dragging_) {
    layer_.queue_draw();
    return;
  }
  for (auto* child : players_.get_children()) discardChild(*child);
  auto split = model.selectedTeamPlayersByType();
  auto addSection = [&](const char* title, const std::vector<MAPlayerDto>& players, const char* empty, bool draggable) {
    players_.pack_start(*teamsLabel(boldName(title), "title-small"), false, false);
    if (players.empty() && empty) players_.pack_start(*teamsLabel(Glib::Markup::escape_text(empty), "dim-label"), false, false);
    for (const auto& p : players) {
      auto* label = teamsLabel(boldName(std::to_string(p.jerseyNumber)) + "  " + Glib::Markup::escape_text(p.name),
                               "body-large");
      if (!draggable) {
        players_.pack_start(*label, false, false);
        continue;
      }
      // A substitute is dragged onto the pitch with its token held at its centre.
      auto* item = Gtk::make_managed<Gtk::EventBox>();
      item->set_name(substituteKey(p.id));
      item->add(*label);
      platform::ui::ItemDrag drag;
      Tsid id = p.id;
      drag.payload = [id] { return id.toDecimal(); };
      const std::int64_t number = p.jerseyNumber;
      drag.icon = [number] { return tokenImage(number); };
      drag.hotX = kTokenImageSize / 2;
      drag.hotY = kTokenImageSize / 2;
      auto bloc = bloc_;
      drag.onBegin = [this, bloc] {
        dragging_ = true;
        TeamsEditStarted started;
        started.kind = TeamsEditKind::fieldPlayerDrag;
        bloc->send(std::move(started));
      };
      std::weak_ptr<bool> alive = alive_;
      drag.onEnd = [this, alive, bloc] {
        bloc->send(TeamsEditEnded{});
        // The list waited for the drag to end: its rows are the drag's source.
        Glib::signal_idle().connect_once([this, alive] {
          if (alive.expired()) return;
          dragging_ = false;
          show(bloc_->state());
        });
      };
      platform::ui::offerItemDrags(*item, std::move(drag));
      players_.pack_start(*item, false, false);
    }
  };
  if (team) {
    addSection(t.onField, split.playersInField, nullptr, false);
    addSection(t.substitutes, split.substitutes, t.noSubstitutes, true);
  }
  players_.show_all();
  showTeamActions(model);
  layer_.queue_draw();
}

void TeamsTab::showTeamActions(const TeamsManagementBlocModel& model) {
  const auto& t = teamsTabTexts(pt_);
  const bool hasTeam = model.selectedTeamData().has_value();
  const bool editable = model.canEditTeamData();
  // Only when what the actions offer changed, so an open menu is not pulled away by a reload.
  const int wanted = hasTeam ? (editable ? 2 : 1) : 0;
  if (wanted == shownActions_) return;
  shownActions_ = wanted;
  for (auto* child : teamActions_.get_children()) discardChild(*child);
  configureMenu_ = nullptr;
  std::weak_ptr<bool> alive = alive_;
  ManualTeamDialog::Dependencies deps{bloc_, pt_, [this](Gtk::Widget* context, std::optional<Tsid> preselected) {
                                        if (!chooseImage) return Future<std::optional<AssetDto>>::value(std::nullopt);
                                        return chooseImage(context, preselected);
                                      }};
  if (!hasTeam) {
    auto* configure = Gtk::make_managed<Gtk::Button>(t.configureTeam);
    configure->set_name(kConfigureTeamKey);
    configure->get_style_context()->add_class("primary-button");
    auto* menu = Gtk::make_managed<Gtk::Popover>(*configure);
    menu->set_position(Gtk::POS_BOTTOM);
    configureMenu_ = menu;
    auto* create = Gtk::make_managed<Gtk::Button>(t.createManually);
    create->set_name(kCreateManuallyKey);
    create->set_relief(Gtk::RELIEF_NONE);
    create->signal_clicked().connect([this, alive, menu, deps] {
      menu->popdown();
      if (!alive.expired()) showManualTeamDialog(*this, deps, TeamFormMode::create).ignore();
    });
    menu->add(*create);
    create->show();
    configure->signal_clicked().connect([menu] { menu->popup(); });
    teamActions_.pack_start(*configure, false, false);
  } else {
    auto* edit = Gtk::make_managed<Gtk::Button>(t.editTeam);
    edit->set_name(kEditTeamKey);
    edit->get_style_context()->add_class("secondary-button");
    edit->set_sensitive(editable);
    edit->signal_clicked().connect([this, alive, deps] {
      if (alive.expired()) return;
      const auto& m = bloc_->state().model;
      if (!m.selectedTeamData()) return;
      showManualTeamDialog(*this, deps, TeamFormMode::edit, m.selectedTeamData(), m.selectedTeamPlayers()).ignore();
    });
    teamActions_.pack_start(*edit, false, false);
  }
  teamActions_.show_all();
}

bool TeamsTab::pressLayer(GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return false;
  const auto& model = bloc_->state().model;
  const double w = layer_.get_allocated_width(), h = layer_.get_allocated_height();
  const auto& field = model.field();
  if (w <= 0 || h <= 0 || !field) return false;
  // The add buttons on the edges come first: they lie over the lines' ends.
  if (model.teamCanAddMarkings()) {
    for (const auto& button : markingButtons(w, h)) {
      if (std::hypot(event->x - button.x, event->y - button.y) > kMarkingButtonSize / 2) continue;
      AddMarking add;
      add.position = button.position();
      add.type = button.type;
      add.createdFrom = button.from;
      bloc_->send(std::move(add));
      return true;
    }
  }
  std::vector<MarkingDtoAdapter> adapters;
  for (const auto& m : model.selectedTeamMarkings()) adapters.emplace_back(m, model.teamsPlacement());
  auto constraints = MarkingMovementConstraintManager::instance().calculateMovementConstraints(adapters);
  for (const auto& marking : adapters) {
    if (marking.dto().behaviour != persistence::MarkingBehaviour::adjustable) continue;
    const bool vertical = marking.dto().type == persistence::MarkingType::vertical;
    const double extent = vertical ? w : h;
    const double pointer = vertical ? event->x : event->y;
    const double line = marking.position() * extent;
    if (std::abs(pointer - line) > kMarkingGrip) continue;
    MarkingDrag drag;
    drag.id = marking.id();
    drag.vertical = vertical;
    drag.startPixels = line;
    drag.lastPointer = pointer;
    drag.preview = marking.position();
    drag.geometry.extentPixels = extent;
    drag.geometry.extentMeters = vertical ? field->depth : field->width;
    drag.geometry.createdFrom = marking.createdFrom();
    if (auto c = constraints.find(marking.id()); c != constraints.end()) drag.geometry.constraint = c->second;
    markingDrag_ = drag;
    TeamsEditStarted started;
    started.kind = TeamsEditKind::markingDrag;
    started.itemId = marking.id();
    bloc_->send(std::move(started));
    return true;
  }
  return false;
}

bool TeamsTab::moveOnLayer(GdkEventMotion* event) {
  if (!markingDrag_) return false;
  const double pointer = markingDrag_->vertical ? event->x : event->y;
  markingDrag_->offset += pointer - markingDrag_->lastPointer;
  markingDrag_->lastPointer = pointer;
  markingDrag_->preview = markingDrag_->geometry.positionAt(markingDrag_->startPixels, markingDrag_->offset);
  layer_.queue_draw();
  return true;
}

bool TeamsTab::releaseLayer(GdkEventButton* event) {
  if (!markingDrag_ || event->button != 1) return false;
  auto drag = *markingDrag_;
  markingDrag_.reset();
  // A press without a move stores nothing.
  if (drag.offset != 0) {
    UpdateMarkingPosition update;
    update.markingId = drag.id;
    update.position = drag.preview;
    bloc_->send(std::move(update));
  }
  bloc_->send(TeamsEditEnded{});
  layer_.queue_draw();
  return true;
}

bool TeamsTab::drawLayer(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& model = bloc_->state().model;
  double w = layer_.get_allocated_width(), h = layer_.get_allocated_height();
  paintedMarkings_ = 0;
  paintedTokens_ = 0;
  paintedButtons_ = 0;
  // Markings: dashed white lines across the pitch at their displayed positions.
  TeamsPlacementPositionConverter converter{model.teamsPlacement()};
  cr->save();
  cr->set_source_rgba(1, 1, 1, 0.9);
  cr->set_line_width(2);
  std::vector<double> dashes{8, 6};
  cr->set_dash(dashes, 0);
  for (const auto& marking : model.selectedTeamMarkings()) {
    double at = converter.toDisplaySinglePosition(marking.position);
    if (markingDrag_ && markingDrag_->id == marking.id) at = markingDrag_->preview;
    if (marking.type == persistence::MarkingType::vertical) {
      cr->move_to(at * w, 0);
      cr->line_to(at * w, h);
    } else {
      cr->move_to(0, at * h);
      cr->line_to(w, at * h);
    }
    cr->stroke();
    ++paintedMarkings_;
  }
  cr->restore();
  // The add buttons: small red discs with a white plus on the field's edges.
  if (model.teamCanAddMarkings()) {
    for (const auto& button : markingButtons(w, h)) {
      const double r = kMarkingButtonSize / 2;
      cr->arc(button.x, button.y, r, 0, 2 * M_PI);
      cr->set_source_rgb(0xBA / 255.0, 0x1A / 255.0, 0x1A / 255.0);
      cr->fill();
      cr->set_source_rgb(1, 1, 1);
      cr->set_line_width(2);
      cr->move_to(button.x - r + 4, button.y);
      cr->line_to(button.x + r - 4, button.y);
      cr->move_to(button.x, button.y - r + 4);
      cr->line_to(button.x, button.y + r - 4);
      cr->stroke();
      ++paintedButtons_;
    }
  }
  // Tokens: a filled circle with the jersey number.
  for (const auto& placed : model.selectedTeamFieldPlayers()) {
    auto at = placed.position();
    double x = at.dx * w, y = at.dy * h, r = std::max(10.0, std::min(w, h) * 0.03);
    cr->arc(x, y, r, 0, 2 * M_PI);
    cr->set_source_rgb(0.10, 0.20, 0.55);
    cr->fill_preserve();
    cr->set_source_rgb(1, 1, 1);
    cr->set_line_width(2);
    cr->stroke();
    auto layout = layer_.create_pango_layout(std::to_string(placed.player.jerseyNumber));
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    cr->move_to(x - tw / 2.0, y - th / 2.0);
    layout->show_in_cairo_context(cr);
    ++paintedTokens_;
  }
  return false;
}

}  // namespace veltra::match_analysis
