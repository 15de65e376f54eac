#include "veltra/match_analysis/dashboard_settings/teams/teams_tab.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gdkmm/cursor.h>
#include <gdkmm/general.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/modelbutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/revealer.h>
#include <gtkmm/separator.h>
#include <gtkmm/settings.h>
#include <gtkmm/tooltip.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/match_analysis/dashboard_settings/asset_image_widget.h"
#include "veltra/match_analysis/dashboard_settings/teams/edit_player_dialog.h"
#include "veltra/match_analysis/dashboard_settings/teams/field_panel_toolbar.h"
#include "veltra/match_analysis/dashboard_settings/teams/import_wizard.h"
#include "veltra/match_analysis/dashboard_settings/teams/manual_team_dialog.h"
#include "veltra/match_analysis/dashboard_settings/teams/marking_menu.h"
#include "veltra/match_analysis/dashboard_settings/teams/player_avatar.h"
#include "veltra/match_analysis/dashboard_settings/teams/saved_fields_dialog.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/pitch/field_overlay.h"
#include "veltra/pitch/soccer_field.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/drag_drop.h"

namespace veltra::match_analysis {

namespace {

struct TeamsTabTexts {
  const char *homeTeam, *awayTeam, *noTeamNotice, *onField, *noPlayersOnField, *substitutes, *noSubstitutes,
      *configureTeam, *createManually, *editTeam, *deleteLabel, *deleteTeam, *deleteTeamBefore, *deleteTeamAfter;
};
const TeamsTabTexts& teamsTabTexts(bool pt) {
  static const TeamsTabTexts en{"Home team", "Away team",
                                "No team configured. To configure a team, click the \"Configure team\" button",
                                "Players on field", "No players on field.", "Substitutes", "No substitute players.",
                                "Configure team", "Create manually", "Edit team", "Delete", "Delete team",
                                "Are you sure you want to delete team ", "?"};
  static const TeamsTabTexts ptTexts{
      "Equipa visitada", "Equipa visitante",
      "Nenhuma equipa configurada. Para configurar uma equipa, clique no botão \"Configurar equipa\"",
      "Jogadores em campo", "Não há jogadores em campo.", "Suplentes", "Não há jogadores em campo nem suplentes.",
      "Configurar equipa", "Criar manualmente", "Editar equipa", "Eliminar", "Eliminar equipa",
      "Tem a certeza que pretende eliminar a equipa ", "?"};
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
  // A bare token as the pitch draws one: white, without border, the number in black in the title-large size.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kTokenImageSize, kTokenImageSize);
  auto cr = Cairo::Context::create(surface);
  const double c = kTokenImageSize / 2.0;
  cr->arc(c, c, c, 0, 2 * M_PI);
  cr->set_source_rgb(1, 1, 1);
  cr->fill();
  auto layout = Pango::Layout::create(cr);
  layout->set_text(std::to_string(jerseyNumber));
  // The window's font, as the pitch's tokens use.
  auto settings = Gtk::Settings::get_default();
  Pango::FontDescription font(settings ? settings->property_gtk_font_name().get_value() : Glib::ustring());
  font.set_absolute_size(22 * PANGO_SCALE);
  layout->set_font_description(font);
  int tw = 0, th = 0;
  layout->get_pixel_size(tw, th);
  cr->set_source_rgb(0, 0, 0);
  cr->move_to(c - tw / 2.0, c - th / 2.0);
  layout->show_in_cairo_context(cr);
  surface->flush();
  return Gdk::Pixbuf::create(surface, 0, 0, kTokenImageSize, kTokenImageSize);
}

namespace {

constexpr std::uint32_t kPlayersListArrowGlyph = 0xE5C5, kPlayerRowHandleGlyph = 0xE945, kTeamNotDefinedGlyph = 0xF8E0;
constexpr int kPlayersListTurnMs = 150;

// A titled, framed list of player rows that folds under its header; the drop-down arrow turns half a turn as the
// list unfolds.
class PlayersExpandableList : public Gtk::Box {
 public:
  PlayersExpandableList(const char* key, const std::string& title, bool unfolded, std::function<void(bool)> onToggled)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), unfolded_(unfolded), onToggled_(std::move(onToggled)) {
    set_name(key);
    get_style_context()->add_class("ma-players-list");
    auto* header = Gtk::make_managed<Gtk::Button>();
    header->set_name(TeamsTab::listHeaderKey(key));
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_markup("<b>" + Glib::Markup::escape_text(title) + "</b>");
    label->set_xalign(0);
    label->get_style_context()->add_class("title-small");
    line->pack_start(*label, true, true);
    arrow_.set_size_request(24, 24);
    arrow_.signal_draw().connect(sigc::mem_fun(*this, &PlayersExpandableList::drawArrow), false);
    line->pack_end(arrow_, false, false);
    header->add(*line);
    pack_start(*header, false, false);
    rows_.set_name(TeamsTab::listRowsKey(key));
    rows_.pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
    body_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    body_.set_transition_duration(kPlayersListTurnMs);
    body_.add(rows_);
    body_.set_reveal_child(unfolded_);
    pack_start(body_, false, false);
    turn_ = platform::ui::AnimationController::create(platform::ui::widgetFrameClock(GTK_WIDGET(gobj())), kPlayersListTurnMs);
    turn_->setProgress(unfolded_ ? 1 : 0);
    std::weak_ptr<bool> alive = alive_;
    turn_->addListener([this, alive](double) {
      if (!alive.expired()) arrow_.queue_draw();
    });
    connectHandler(header->signal_clicked(), [this, alive] {
      if (alive.expired()) return;
      unfolded_ = !unfolded_;
      body_.set_reveal_child(unfolded_);
      if (unfolded_) {
        turn_->forward();
      } else {
        turn_->reverse();
      }
      if (onToggled_) onToggled_(unfolded_);
    });
  }
  ~PlayersExpandableList() override {
    alive_.reset();
    turn_->stop();
  }
  Gtk::Box& rows() { return rows_; }
  // The arrow's turn, 0 folded to 1 unfolded.
  double turn() const { return turn_->value(); }

 private:
  bool drawArrow(const Cairo::RefPtr<Cairo::Context>& cr) {
    drawTurnedSymbol(arrow_, cr, kPlayersListArrowGlyph, 24, turn_->value() * M_PI);
    return true;
  }

  bool unfolded_;
  std::function<void(bool)> onToggled_;
  Gtk::DrawingArea arrow_;
  Gtk::Revealer body_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 0};
  std::shared_ptr<platform::ui::AnimationController> turn_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::string boldName(const std::string& name) { return "<b>" + Glib::Markup::escape_text(name) + "</b>"; }

std::string playerRowDetails(const std::optional<std::string>& fieldPosition, std::int64_t jerseyNumber) {
  const std::string number = "N°" + std::to_string(jerseyNumber);
  if (!fieldPosition || fieldPosition->empty()) return number;
  return *fieldPosition + " · " + number;
}

namespace {

// The side panel's frames and lists in a colour scheme, for the widgets under `scope`.
std::string teamsPanelCss(const std::string& scope, const core::ColorScheme& c) {
  const std::string outline = core::cssColor(c.outlineVariant);
  return scope + ".ma-teams-switch { background-color: " + core::cssColor(c.surfaceContainerHighest) +
         "; border-radius: 28px; padding: 4px; }" + scope +
         ".ma-teams-switch button { background-image: none; border: none; box-shadow: none; border-radius: 24px;"
         " padding: 0 8px; background-color: transparent; }" + scope + ".ma-teams-switch button.selected {"
         " background-color: " + outline + "; }" + scope + ".ma-teams-switch button label { color: " +
         core::cssColor(c.onSurfaceVariantOrOnSurface()) + "; }" + scope + ".ma-team-header { border: 1px solid " + outline + "; border-radius: 8px; padding: 8px 12px; }" + scope +
         ".ma-team-missing-icon { background-color: " + core::cssColor(c.surfaceContainerHighest) +
         "; border-radius: 24px; }" + scope + ".ma-players-list { background-color: " +
         core::cssColor(c.surfaceContainer) + "; border: 1px solid " + outline +
         "; border-radius: 8px; padding: 0 8px; }" + scope + ".ma-players-list label { color: " +
         core::cssColor(c.onSurface) + "; }" + scope + ".ma-players-list label.dim-label, " + scope +
         ".ma-players-list label.body-small { color: " + core::cssColor(c.outline) + "; }" + scope +
         ".ma-players-list label.ma-player-handle { color: " + outline + "; }" + scope +
         ".ma-players-list { color: " + core::cssColor(c.onSurfaceVariantOrOnSurface()) + "; }" + scope +
         ".ma-team-missing-icon label { color: " + core::cssColor(c.onSurfaceVariantOrOnSurface()) + "; }" + scope +
         ".ma-players-list > button { background-image: none; border: none; box-shadow: none;"
         " background-color: transparent; padding: 8px 0; color: " + core::cssColor(c.onSurfaceVariantOrOnSurface()) +
         "; }" + scope + ".ma-team-header button label { color: " + core::cssColor(c.onSurfaceVariantOrOnSurface()) +
         "; }" + scope + ".ma-player-row { padding: 4px 0;"
         " border-bottom: 1px solid " + outline + "; }" + scope + ".ma-player-row.last { border-bottom: none; }";
}

void installTeamLogoStyle() {
  static bool installed = false;
  auto screen = Gdk::Screen::get_default();
  if (installed || !screen) return;
  installed = true;
  const auto& c = core::lightColorScheme();
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(
      std::string(".ma-team-logo { background-color: #FFFFFF; border-radius: 20px; }") +
      teamsPanelCss("", c) + teamsPanelCss(std::string(".") + core::kAltThemeCssClass + " ", core::altTheme().colorScheme));
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}

// A popover pointed at the middle of the top of a box on the layer (a player's card, a marking's menu), and the one
// that box opens pointed just under it.
// With `above`, the pop-over (shown on top of what it points at) ends where the box ends, so it covers nothing below
// the box; else it starts where the box starts.
void pointAtBox(Gtk::Popover& popover, Gtk::Popover& under, double left, double top, double width, double height,
                bool above = false) {
  Gdk::Rectangle rect(static_cast<int>(std::lround(left + width / 2)),
                      static_cast<int>(std::lround(above ? top + height : top)), 1, 1);
  popover.set_pointing_to(rect);
  Gdk::Rectangle below(rect.get_x(), static_cast<int>(std::lround(top + height + 6)), 1, 1);
  under.set_pointing_to(below);
}

}  // namespace

void TeamsTab::showLogo(std::optional<Tsid> coordinate) {
  if (coordinate == shownLogo_) return;
  shownLogo_ = coordinate;
  for (auto* child : logo_.get_children()) discardChild(*child);
  if (coordinate) {
    // Fitted into 24 x 24 in the middle of the circle.
    auto* picture = Gtk::make_managed<AssetImageWidget>(*coordinate, assets, core::Locale(pt_ ? "pt" : "en"), 24, 24,
                                                        assets_manager::PictureFit::contain);
    picture->set_halign(Gtk::ALIGN_CENTER);
    picture->set_valign(Gtk::ALIGN_CENTER);
    logo_.pack_start(*picture, true, false);
    picture->show_all();
  }
  logo_.set_visible(coordinate.has_value());
}

TeamsTab::TeamsTab(std::shared_ptr<TeamsManagementBloc> bloc, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16), bloc_(std::move(bloc)), pt_(portuguese) {
  set_margin_top(16);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  // Room around the pitch for the zones' names above and left of it and the selected marking's menu.
  field_ = Gtk::make_managed<pitch::SoccerField>(std::make_shared<const pitch::FieldLayoutConfiguration>(), true, 64);
  names_.set_name(kNamesLayerKey);
  names_.signal_draw().connect(sigc::mem_fun(*this, &TeamsTab::drawNames));
  names_.set_has_tooltip(true);
  names_.signal_query_tooltip().connect(
      [this](int x, int y, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) { return nameTooltip(x, y, tooltip); });
  // A press around the pitch lets go of the selected marking.
  names_.add_events(Gdk::BUTTON_PRESS_MASK);
  connectHandler(names_.signal_button_press_event(), [this](GdkEventButton*) {
    select(std::nullopt);
    return false;
  });
  field_->addBackdrop(names_);
  layer_.set_name(kLayerKey);
  layer_.signal_draw().connect(sigc::mem_fun(*this, &TeamsTab::drawLayer));
  // Adjustable markings are dragged along the pitch in half-metre steps.
  layer_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  // Focused by a press on a token, so the delete keys reach the pitch's shortcuts.
  layer_.set_can_focus(true);
  connectHandler(layer_.signal_grab_broken_event(), [this](GdkEventGrabBroken*) {
    endTokenDrag(false);
    return false;
  });
  layer_.signal_button_press_event().connect(sigc::mem_fun(*this, &TeamsTab::pressLayer), false);
  layer_.signal_motion_notify_event().connect(sigc::mem_fun(*this, &TeamsTab::moveOnLayer), false);
  layer_.signal_button_release_event().connect(sigc::mem_fun(*this, &TeamsTab::releaseLayer), false);
  // A substitute dropped on the pitch takes its place there (the container refuses a twelfth player); the layer's
  // rim beyond the lines takes none.
  platform::ui::acceptItemDrops(layer_, [this](const std::string& payload, int x, int y) {
    const auto pitch = pitchArea();
    if (pitch.empty() || !pitch.contains(x - pitch.x, y - pitch.y)) return false;
    AddPlayerToField add;
    try {
      add.playerId = Tsid::fromDecimal(payload);
    } catch (const std::exception&) {
      return false;
    }
    add.position = dropPosition(x - pitch.x, y - pitch.y, pitch.width, pitch.height);
    bloc_->send(std::move(add));
    return true;
  });
  field_->addChild(layer_, true, kLayerOverhang);
  // The field panel: its toolbar over the pitch, on the panel's green.
  auto* fieldPanel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  fieldPanel->get_style_context()->add_class("ma-field-panel");
  toolbar_ = Gtk::make_managed<FieldPanelToolbar>(bloc_, pt_);
  toolbar_->set_margin_top(16);
  toolbar_->set_margin_start(16);
  toolbar_->set_margin_end(16);
  toolbar_->set_margin_bottom(16);
  toolbar_->onOpenSavedFields = [this] {
    if (onOpenSavedFields) {
      onOpenSavedFields();
    } else {
      showSavedFieldConfigurationsDialog(*this, bloc_, bloc_->service(), pt_);
    }
  };
  fieldPanel->pack_start(*toolbar_, false, false);
  field_->set_margin_start(16);
  field_->set_margin_end(16);
  field_->set_margin_bottom(16);
  fieldPanel->pack_start(*field_, true, true);
  // Delete and Backspace remove the selected player, except while a text is being typed.
  std::weak_ptr<bool> aliveKeys = alive_;
  core::ShortcutList keys{
      {std::make_shared<core::SingleActivator>(GDK_KEY_Delete, core::KeyModifiers{}, true),
       core::intent<core::DeleteSelectionIntent>()},
      {std::make_shared<core::SingleActivator>(GDK_KEY_BackSpace, core::KeyModifiers{}, true),
       core::intent<core::DeleteSelectionIntent>()},
  };
  core::IntentActions actions{{typeid(core::DeleteSelectionIntent), [this, aliveKeys] {
                                 if (!aliveKeys.expired()) removeSelectedPlayer();
                               }}};
  auto* scope = Gtk::make_managed<core::KeyboardShortcutsScope>(std::move(keys), std::move(actions));
  scope->add(*fieldPanel);
  panel_.set_size_request(303, -1);
  sideSwitch_.set_name(kSideSwitchKey);
  sideSwitch_.set_margin_start(12);
  sideSwitch_.set_margin_end(12);
  panel_.pack_start(sideSwitch_, false, false);
  teamName_.set_name(kTeamNameKey);
  teamName_.set_xalign(0);
  teamName_.get_style_context()->add_class("title-medium");
  installTeamLogoStyle();
  logo_.set_name(kTeamLogoKey);
  logo_.get_style_context()->add_class("ma-team-logo");
  logo_.set_size_request(40, 40);
  logo_.set_valign(Gtk::ALIGN_CENTER);
  logo_.set_no_show_all(true);
  header_.pack_start(logo_, false, false);
  teamName_.set_ellipsize(Pango::ELLIPSIZE_END);
  teamCount_.set_name(kPlayerCountKey);
  teamCount_.set_xalign(0);
  teamCount_.get_style_context()->add_class("body-small");
  teamCount_.get_style_context()->add_class("dim-label");
  teamCount_.set_no_show_all(true);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  titles->set_valign(Gtk::ALIGN_CENTER);
  titles->pack_start(teamName_, false, false);
  titles->pack_start(teamCount_, false, false);
  header_.pack_start(*titles, true, true);
  teamMenuSlot_.set_valign(Gtk::ALIGN_CENTER);
  header_.pack_end(teamMenuSlot_, false, false);
  header_.get_style_context()->add_class("ma-team-header");
  header_.set_margin_top(8);
  header_.set_margin_start(12);
  header_.set_margin_end(12);
  header_.show_all();
  header_.set_no_show_all(true);
  panel_.pack_start(header_, false, false);
  // No team on the side: an invitation to configure one, centred in the panel.
  missing_.set_valign(Gtk::ALIGN_CENTER);
  missing_.set_margin_start(12);
  missing_.set_margin_end(12);
  auto* circle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  circle->get_style_context()->add_class("ma-team-missing-icon");
  circle->set_size_request(48, 48);
  circle->set_halign(Gtk::ALIGN_CENTER);
  circle->pack_start(*Gtk::make_managed<core::IconLabel>(kTeamNotDefinedGlyph, 24), true, true);
  missing_.pack_start(*circle, false, false);
  missingTitle_.get_style_context()->add_class("title-medium");
  missingTitle_.set_justify(Gtk::JUSTIFY_CENTER);
  missing_.pack_start(missingTitle_, false, false);
  notice_.set_line_wrap(true);
  notice_.set_justify(Gtk::JUSTIFY_CENTER);
  notice_.set_max_width_chars(34);
  notice_.get_style_context()->add_class("body-small");
  notice_.get_style_context()->add_class("dim-label");
  missing_.pack_start(notice_, false, false);
  teamActions_.set_halign(Gtk::ALIGN_CENTER);
  missing_.pack_start(teamActions_, false, false);
  missing_.show_all();
  missing_.set_no_show_all(true);
  panel_.pack_start(missing_, true, true);
  // The team's lists scroll under its header, 12 from the sides and 16 from the bottom.
  players_.set_margin_top(8);
  players_.set_margin_start(12);
  players_.set_margin_end(12);
  players_.set_margin_bottom(16);
  playersScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  playersScroll_.add(players_);
  playersScroll_.show_all();
  playersScroll_.set_no_show_all(true);
  panel_.pack_start(playersScroll_, true, true);
  // The side panel is the left column, the field panel takes the rest.
  pack_start(panel_, false, false);
  pack_start(*scope, true, true);
  menu_ = Gtk::make_managed<Gtk::Popover>(layer_);
  menu_->set_modal(false);
  // The marking's menu sits above its box: over the pitch's top edge it would hide the add buttons there.
  menu_->set_position(Gtk::POS_TOP);
  menu_->set_name("ma_marking_menu");
  card_ = Gtk::make_managed<Gtk::Popover>(layer_);
  card_->set_modal(false);
  card_->set_position(Gtk::POS_BOTTOM);
  card_->set_name("ma_tactical_card");
  substitutesPopover_ = Gtk::make_managed<Gtk::Popover>(layer_);
  substitutesPopover_->set_modal(false);
  substitutesPopover_->set_position(Gtk::POS_BOTTOM);
  substitutesPopover_->set_name("ma_tactical_substitutes_menu");
  namesMenu_ = Gtk::make_managed<Gtk::Popover>(layer_);
  namesMenu_->set_position(Gtk::POS_BOTTOM);
  namesMenu_->set_name("ma_marking_side_names_menu");
  connectHandler(namesMenu_->signal_closed(), [this] {
    if (menuBar_) menuBar_->setFormOpen(false);
  });
  show_all();
  subscription_ = bloc_->stream().listen([this](TeamsManagementState state) { show(state); });
}

TeamsTab::~TeamsTab() {
  // A token taken off the screen mid-drag ends its drag.
  endTokenDrag(false);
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
  showSides(model);
  const auto& team = model.selectedTeamData();
  const char* sideTitle = model.selectedSide() == persistence::TeamSide::home ? t.homeTeam : t.awayTeam;
  teamName_.set_markup(team ? boldName(team->name) : std::string());
  teamName_.set_tooltip_text(team ? team->name : std::string());
  teamCount_.set_text(playersCountText(model.selectedTeamPlayers().size(), pt_));
  teamCount_.set_visible(team.has_value());
  header_.set_visible(team.has_value());
  playersScroll_.set_visible(team.has_value());
  missingTitle_.set_text(sideTitle);
  notice_.set_text(t.noTeamNotice);
  missing_.set_visible(!team);
  showLogo(team && team->logo && assets ? std::optional<Tsid>(team->logo->destinationArtifactCoordinateId)
                                        : std::nullopt);
  // The selection follows its marking into the new list, or ends with it.
  if (selected_) {
    if (shownMarking(*selected_)) {
      placeMenu();
      auto* form = dynamic_cast<MarkingSideNamesFormView*>(namesMenu_->get_child());
      if (form && namesMenu_->get_visible()) {
        if (auto adjacent = adjacentOf(*selected_)) form->refill(std::move(*adjacent));
      }
    } else {
      select(std::nullopt);
    }
  }
  // The tactical system: a new list lets go of a dragged token's preview; a player gone from it is let go.
  auto placed = model.selectedTeamFieldPlayers();
  if (placed != shownPlayers_) {
    shownPlayers_ = placed;
    if (!tokenDrag_ || !tokenDrag_->panning) tokenPreview_.reset();
    if (selectedPlayer_ && !shownPlayer(*selectedPlayer_)) selectPlayer(std::nullopt);
    else if (selectedPlayer_) placeCard();
  }
  if (substitutesMenu_) substitutesMenu_->setSubstitutes(model.selectedTeamPlayersByType().substitutes);
  names_.queue_draw();
  // While one of its rows is being dragged the list stays as it is; it follows the state once the drag ended.
  if (dragging_) {
    layer_.queue_draw();
    return;
  }
  for (auto* child : players_.get_children()) discardChild(*child);
  playerMenus_.clear();
  auto split = model.selectedTeamPlayersByType();
  PlayerAvatar::Thumbnails thumbnails;
  if (auto library = assets) {
    thumbnails = [library](Tsid coordinate) { return library->getThumbnailBytesByCoordinateId(coordinate); };
  }
  // The lists stay folded or unfolded for as long as the same team is shown.
  const std::optional<Tsid> listed = team ? std::optional<Tsid>(team->id) : std::nullopt;
  if (listed != listedTeam_) {
    listedTeam_ = listed;
    onFieldUnfolded_ = substitutesUnfolded_ = true;
  }
  std::weak_ptr<bool> aliveLists = alive_;
  auto addSection = [&](const char* title, const std::vector<MAPlayerDto>& players, const char* empty, bool draggable) {
    bool& unfolded = draggable ? substitutesUnfolded_ : onFieldUnfolded_;
    auto* section = Gtk::make_managed<PlayersExpandableList>(
        draggable ? kSubstitutesListKey : kOnFieldListKey, title, unfolded, [this, aliveLists, draggable](bool now) {
          if (!aliveLists.expired()) (draggable ? substitutesUnfolded_ : onFieldUnfolded_) = now;
        });
    players_.pack_start(*section, false, false);
    auto& rows = section->rows();
    if (players.empty() && empty) {
      auto* none = teamsLabel(Glib::Markup::escape_text(empty), "dim-label");
      none->set_xalign(0.5);
      none->set_margin_top(16);
      none->set_margin_bottom(16);
      rows.pack_start(*none, false, false);
    }
    for (std::size_t index = 0; index < players.size(); ++index) {
      const auto& p = players[index];
      auto* label = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      auto* name = teamsLabel(Glib::Markup::escape_text(p.name), "title-medium");
      name->set_tooltip_text(p.name);
      label->pack_start(*name, false, false);
      label->pack_start(*teamsLabel(Glib::Markup::escape_text(playerRowDetails(p.fieldPosition, p.jerseyNumber)),
                                    "body-small"),
                        false, false);
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
      line->get_style_context()->add_class("ma-player-row");
      if (index + 1 == players.size()) line->get_style_context()->add_class("last");
      auto* handle = Gtk::make_managed<core::IconLabel>(kPlayerRowHandleGlyph, 20);
      handle->get_style_context()->add_class("ma-player-handle");
      line->pack_start(*handle, false, false);
      if (model.canEditTeamData()) line->pack_end(*playerMenuButton(p), false, false);
      auto* avatar = Gtk::make_managed<PlayerAvatar>(
          p.photo ? std::optional<Tsid>(p.photo->destinationArtifactCoordinateId) : std::nullopt, kRowAvatarSize,
          thumbnails);
      avatar->set_name(avatarKey(p.id));
      avatar->set_margin_end(4);  // 8 from the name with the row's spacing
      line->pack_start(*avatar, false, false);
      rows.pack_start(*line, false, false);
      if (!draggable) {
        line->pack_start(*label, true, true);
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
        onIdleOnce([this, alive] {
          if (alive.expired()) return;
          dragging_ = false;
          show(bloc_->state());
        });
      };
      platform::ui::offerItemDrags(*item, std::move(drag));
      line->pack_start(*item, true, true);
    }
  };
  if (team) {
    addSection(t.onField, split.playersInField, t.noPlayersOnField, false);
    addSection(t.substitutes, split.substitutes, t.noSubstitutes, true);
  }
  players_.show_all();
  showTeamActions(model);
  layer_.queue_draw();
}

void TeamsTab::showSides(const TeamsManagementBlocModel& model) {
  using Side = persistence::TeamSide;
  auto choice = [&](Side side, const TeamData& team, const char* none) {
    TeamsSwitchChoice<Side> c{side, team.data() ? team.data()->name : std::string(none), {}, {}};
    if (team.data() && team.data()->logo && assets) {
      const Tsid logo = team.data()->logo->destinationArtifactCoordinateId;
      auto library = assets;
      const bool pt = pt_;
      // As tall as the button's inside.
      c.icon = [logo, library, pt]() -> Gtk::Widget* {
        auto* picture = Gtk::make_managed<AssetImageWidget>(logo, library, core::Locale(pt ? "pt" : "en"), 40, 40,
                                                            assets_manager::PictureFit::contain);
        picture->set_name(kSideLogoKey);
        picture->set_halign(Gtk::ALIGN_CENTER);
        picture->set_valign(Gtk::ALIGN_CENTER);
        return picture;
      };
      c.iconKey = logo.toDecimal();
    }
    return c;
  };
  std::vector<TeamsSwitchChoice<Side>> choices;
  choices.push_back(choice(Side::home, model.homeTeam(), pt_ ? "Visitada" : "Home"));
  choices.push_back(choice(Side::away, model.awayTeam(), pt_ ? "Visitante" : "Away"));
  auto bloc = bloc_;
  sideSwitch_.setChoices(std::move(choices), model.selectedSide(), [bloc](Side side) {
    SelectTeamSide select;
    select.side = side;
    bloc->send(select);
  });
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
  for (auto* child : teamMenuSlot_.get_children()) discardChild(*child);
  configureMenu_ = nullptr;
  teamMenu_ = nullptr;
  std::weak_ptr<bool> alive = alive_;
  ManualTeamDialog::Dependencies deps{bloc_, pt_, [this](Gtk::Widget* context, std::optional<Tsid> preselected) {
                                        if (!chooseImage) return Future<std::optional<AssetDto>>::value(std::nullopt);
                                        return chooseImage(context, preselected);
                                      }};
  if (!hasTeam) {
    auto* configure = Gtk::make_managed<Gtk::Button>(t.configureTeam);
    configure->set_name(kConfigureTeamKey);
    configure->get_style_context()->add_class("primary-button");
    // "Create manually", and "Import", a sub-menu of "Table" (no action yet) and "Document".
    auto* menu = Gtk::make_managed<Gtk::PopoverMenu>();
    menu->set_relative_to(*configure);
    menu->set_position(Gtk::POS_BOTTOM);
    configureMenu_ = menu;
    menu->get_style_context()->add_class("menu");
    auto entry = [](const std::string& text, const char* key) {
      auto* button = Gtk::make_managed<Gtk::ModelButton>();
      button->property_text() = text;
      if (key) button->set_name(key);
      return button;
    };
    auto* entries = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    entries->set_margin_top(8);
    entries->set_margin_bottom(8);
    entries->set_margin_start(4);
    entries->set_margin_end(4);
    auto* create = entry(t.createManually, kCreateManuallyKey);
    connectHandler(create->signal_clicked(), [this, alive, menu, deps] {
      menu->popdown();
      if (!alive.expired()) showManualTeamDialog(*this, deps, TeamFormMode::create).ignore();
    });
    entries->pack_start(*create, false, false);
    menu->add(*entries);
    menu->child_property_submenu(*entries) = "main";
    if (importSource) {
      const std::string importText = pt_ ? "Importar" : "Import";
      auto* open = entry(importText, kImportKey);
      open->property_menu_name() = "import";
      entries->pack_start(*open, false, false);
      auto* sub = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      sub->set_margin_top(8);
      sub->set_margin_bottom(8);
      sub->set_margin_start(4);
      sub->set_margin_end(4);
      auto* back = entry(importText, nullptr);
      back->property_menu_name() = "main";
      back->property_inverted() = true;
      back->property_centered() = true;
      sub->pack_start(*back, false, false);
      auto* table = entry(pt_ ? "Tabela" : "Table", kImportTableKey);
      table->set_sensitive(false);
      sub->pack_start(*table, false, false);
      auto* document = entry(pt_ ? "Documento" : "Document", kImportDocumentKey);
      connectHandler(document->signal_clicked(), [this, alive, menu] {
        menu->popdown();
        if (alive.expired() || !importSource) return;
        if (auto source = importSource()) showInstantiationImportDialog(*this, bloc_, source, pt_, assets);
      });
      sub->pack_start(*document, false, false);
      menu->add(*sub);
      menu->child_property_submenu(*sub) = "import";
      sub->show_all();
    }
    entries->show_all();
    connectHandler(configure->signal_clicked(), [menu] {
      menu->open_submenu("main");
      menu->popup();
    });
    teamActions_.pack_start(*configure, false, false);
  } else {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name(kTeamMenuKey);
    button->set_relief(Gtk::RELIEF_NONE);
    button->add(*Gtk::make_managed<core::IconLabel>(0xE5D4, 20));
    auto* menu = Gtk::make_managed<Gtk::Popover>(*button);
    menu->set_position(Gtk::POS_BOTTOM);
    teamMenu_ = menu;
    // The tab stands on the dashboard's dark page; its team and player menus are the darker ones.
    showAsMenu(*menu, darkerMenuStyle(core::ThemeContext(core::altTheme())));
    auto* entries = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* edit = Gtk::make_managed<Gtk::Button>(t.editTeam);
    edit->set_name(kEditTeamKey);
    edit->set_relief(Gtk::RELIEF_NONE);
    // A team imported from a document is edited in its document.
    edit->set_sensitive(editable);
    auto* remove = Gtk::make_managed<Gtk::Button>();
    remove->set_name(kDeleteTeamKey);
    remove->set_relief(Gtk::RELIEF_NONE);
    auto* removeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    removeRow->pack_start(*Gtk::make_managed<core::IconLabel>(core::outlinedDeleteIcon(), 20), false, false);
    removeRow->pack_start(*Gtk::make_managed<Gtk::Label>(t.deleteLabel), false, false);
    remove->add(*removeRow);
    entries->pack_start(*edit, false, false);
    entries->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
    entries->pack_start(*remove, false, false);
    entries->show_all();
    menu->add(*entries);
    connectHandler(button->signal_clicked(), [menu] { menu->popup(); });
    connectHandler(edit->signal_clicked(), [this, alive, menu, deps] {
      menu->popdown();
      if (alive.expired()) return;
      const auto& m = bloc_->state().model;
      if (!m.selectedTeamData()) return;
      showManualTeamDialog(*this, deps, TeamFormMode::edit, m.selectedTeamData(), m.selectedTeamPlayers()).ignore();
    });
    connectHandler(remove->signal_clicked(), [this, alive, menu] {
      menu->popdown();
      if (alive.expired()) return;
      const auto& team = bloc_->state().model.selectedTeamData();
      if (!team) return;
      const auto& texts = teamsTabTexts(pt_);
      core::ConfirmDialogOptions options;
      options.title = texts.deleteTeam;
      auto* message = Gtk::make_managed<Gtk::Label>();
      message->set_markup(Glib::Markup::escape_text(texts.deleteTeamBefore) + boldName(team->name) +
                          Glib::Markup::escape_text(texts.deleteTeamAfter));
      message->set_line_wrap(true);
      message->set_xalign(0);
      message->set_name("confirm_dialog_message");
      options.messageWidget = message;
      options.cancelLabel = pt_ ? "Cancelar" : "Cancel";
      options.confirmLabel = pt_ ? "Confirmar" : "Confirm";
      options.confirmButtonKey = kDeleteTeamConfirmKey;
      options.cancelButtonKey = kDeleteTeamCancelKey;
      auto asked = core::showConfirmDialog(*this, std::move(options));
      [](platform::async::Future<std::optional<bool>> answer,
         std::shared_ptr<TeamsManagementBloc> bloc) -> platform::async::Future<void> {
        if (co_await answer == true) bloc->send(DeleteSelectedTeam{});
      }(std::move(asked), bloc_).ignore();
    });
    teamMenuSlot_.pack_start(*button, false, false);
    teamMenuSlot_.show_all();
  }
  teamActions_.show_all();
}

bool TeamsTab::pressLayer(GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return false;
  const auto& model = bloc_->state().model;
  const auto pitch = pitchArea();
  const double w = pitch.width, h = pitch.height;
  const double x = event->x - pitch.x, y = event->y - pitch.y;
  const auto& field = model.field();
  if (pitch.empty() || !field) return false;
  // Beyond the lines only the add buttons take a press; elsewhere there it lets go of the marking, as around the
  // pitch.
  const bool onPitch = pitch.contains(x, y);
  // Tokens lie over everything else on the pitch.
  if (auto token = onPitch ? tacticalTokenAt(shownPlayers_, x, y, w, h) : std::nullopt) {
    if (auto shown = shownPlayer(*token)) {
      layer_.grab_focus();
      if (selected_) select(std::nullopt);
      selectPlayer(*token);
      TokenDrag drag;
      drag.id = *token;
      drag.start = shown->position();
      drag.lastX = event->x;
      drag.lastY = event->y;
      tokenDrag_ = drag;
      return true;
    }
  }
  // A press beside the tokens lets go of the selected player.
  if (onPitch) selectPlayer(std::nullopt);
  // The add buttons on the edges come first: they lie over the lines' ends.
  if (model.teamCanAddMarkings()) {
    for (const auto& button : markingButtons(w, h)) {
      if (std::hypot(x - button.x, y - button.y) > kMarkingButtonSize / 2) continue;
      selectPlayer(std::nullopt);
      AddMarking add;
      add.position = button.position();
      add.type = button.type;
      add.createdFrom = button.from;
      bloc_->send(std::move(add));
      return true;
    }
  }
  if (auto marking = onPitch ? grippedMarking(x, y) : std::nullopt) {
    std::vector<MarkingDtoAdapter> adapters;
    for (const auto& m : model.selectedTeamMarkings()) adapters.emplace_back(m, model.teamsPlacement());
    auto constraints = MarkingMovementConstraintManager::instance().calculateMovementConstraints(adapters);
    const bool vertical = marking->dto().type == persistence::MarkingType::vertical;
    const double extent = vertical ? w : h;
    const double pointer = vertical ? x : y;
    const double line = marking->position() * extent;
    MarkingDrag drag;
    drag.id = marking->id();
    drag.vertical = vertical;
    drag.startPixels = line;
    drag.lastPointer = pointer;
    drag.preview = marking->position();
    drag.geometry.extentPixels = extent;
    drag.geometry.extentMeters = vertical ? field->depth : field->width;
    drag.geometry.createdFrom = marking->createdFrom();
    if (auto c = constraints.find(marking->id()); c != constraints.end()) drag.geometry.constraint = c->second;
    markingDrag_ = drag;
    if (selected_ != marking->id()) select(marking->id());
    TeamsEditStarted started;
    started.kind = TeamsEditKind::markingDrag;
    started.itemId = marking->id();
    bloc_->send(std::move(started));
    return true;
  }
  select(std::nullopt);
  return false;
}

std::optional<MarkingDtoAdapter> TeamsTab::grippedMarking(double x, double y) const {
  const auto& model = bloc_->state().model;
  const auto pitch = pitchArea();
  if (pitch.empty()) return std::nullopt;
  for (const auto& stored : model.selectedTeamMarkings()) {
    // Fixed lines are drawn only.
    if (stored.behaviour != persistence::MarkingBehaviour::adjustable) continue;
    MarkingDtoAdapter marking(stored, model.teamsPlacement());
    const bool vertical = stored.type == persistence::MarkingType::vertical;
    const double line = marking.position() * (vertical ? pitch.width : pitch.height);
    if (std::abs((vertical ? x : y) - line) <= kMarkingGrip) return marking;
  }
  return std::nullopt;
}

bool TeamsTab::onAddButton(double x, double y) const {
  if (!bloc_->state().model.teamCanAddMarkings()) return false;
  const auto pitch = pitchArea();
  for (const auto& button : markingButtons(pitch.width, pitch.height)) {
    if (std::hypot(x - button.x, y - button.y) <= kMarkingButtonSize / 2) return true;
  }
  return false;
}

bool TeamsTab::moveOnLayer(GdkEventMotion* event) {
  const auto pitch = pitchArea();
  const double w = pitch.width, h = pitch.height;
  const double x = event->x - pitch.x, y = event->y - pitch.y;
  if (tokenDrag_) {
    tokenDrag_->dx += event->x - tokenDrag_->lastX;
    tokenDrag_->dy += event->y - tokenDrag_->lastY;
    tokenDrag_->lastX = event->x;
    tokenDrag_->lastY = event->y;
    if (!tokenDrag_->panning) {
      // A press becomes a drag once the pointer moved past the toolkit's threshold.
      int threshold = 8;
      if (auto settings = layer_.get_settings()) threshold = settings->property_gtk_dnd_drag_threshold().get_value();
      if (std::hypot(tokenDrag_->dx, tokenDrag_->dy) < threshold) return true;
      tokenDrag_->panning = true;
      TeamsEditStarted started;
      started.kind = TeamsEditKind::fieldPlayerDrag;
      bloc_->send(std::move(started));
    }
    if (pitch.empty()) return true;
    tokenPreview_ = tacticalDragCandidate(tokenDrag_->start, tokenDrag_->dx, tokenDrag_->dy, w, h);
    placeCard();
    layer_.queue_draw();
    return true;
  }
  // What a press here would take hold of can be moved: a token, or a line the user may shift (one being dragged
  // keeps the pointer it was taken with).
  if (auto window = layer_.get_window()) {
    bool movable = markingDrag_.has_value();
    if (!movable && !pitch.empty() && pitch.contains(x, y)) {
      movable = tacticalTokenAt(shownPlayers_, x, y, w, h).has_value() ||
                (!onAddButton(x, y) && grippedMarking(x, y).has_value());
    }
    if (movable != moveCursor_) {
      moveCursor_ = movable;
      window->set_cursor(movable ? Gdk::Cursor::create(layer_.get_display(), "move") : Glib::RefPtr<Gdk::Cursor>());
    }
  }
  if (!markingDrag_) return false;
  const double pointer = markingDrag_->vertical ? x : y;
  markingDrag_->offset += pointer - markingDrag_->lastPointer;
  markingDrag_->lastPointer = pointer;
  markingDrag_->preview = markingDrag_->geometry.positionAt(markingDrag_->startPixels, markingDrag_->offset);
  // The menu moves with the line.
  placeMenu();
  layer_.queue_draw();
  return true;
}

bool TeamsTab::releaseLayer(GdkEventButton* event) {
  if (tokenDrag_ && event->button == 1) {
    endTokenDrag(true);
    return true;
  }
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
  const auto pitch = pitchArea();
  const double w = pitch.width, h = pitch.height;
  paintedMarkings_ = 0;
  paintedTokens_ = 0;
  paintedButtons_ = 0;
  // Everything is drawn from the pitch's corner; only the add buttons reach over the rim beyond the lines.
  cr->translate(pitch.x, pitch.y);
  auto onPitchOnly = [&] {
    cr->save();
    cr->rectangle(0, 0, w, h);
    cr->clip();
  };
  onPitchOnly();
  // Markings: red dashed lines across the pitch at their displayed positions (whole or in their stretches), each
  // with its distance in metres from the edge or middle it was created from.
  paintedMarkingLabels_.clear();
  const auto& field = model.field();
  const auto& textTheme = core::altTheme().textTheme;
  const std::string family =
      textTheme.bodyMedium.fontFamily.empty() ? std::string(core::kFontFamily) : textTheme.bodyMedium.fontFamily;
  for (const auto& stored : model.selectedTeamMarkings()) {
    const MarkingDtoAdapter marking(stored, model.teamsPlacement());
    double at = marking.position();
    if (markingDrag_ && markingDrag_->id == stored.id) at = markingDrag_->preview;
    const bool vertical = stored.type == persistence::MarkingType::vertical;
    const double line = at * (vertical ? w : h);
    cr->save();
    cr->set_source_rgb(0xBA / 255.0, 0x1A / 255.0, 0x1A / 255.0);
    cr->set_line_width(4);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->set_dash(std::vector<double>{12, 10}, 0);
    std::vector<std::pair<double, double>> stretches;
    for (const auto& part : stored.filledIntervals.intervals) stretches.emplace_back(part.start, part.end);
    if (stretches.empty()) stretches.emplace_back(0, 1);
    for (const auto& [from, to] : stretches) {
      // Each stretch dashes from its own start.
      if (vertical) {
        cr->move_to(line, from * h);
        cr->line_to(line, to * h);
      } else {
        cr->move_to(from * w, line);
        cr->line_to(to * w, line);
      }
      cr->stroke();
    }
    cr->restore();
    if (field) {
      const std::string label =
          markingDistanceText(markingDistanceInMeters(at, marking.createdFrom(), vertical ? field->depth : field->width));
      auto layout = layer_.create_pango_layout(label);
      Pango::FontDescription font;
      font.set_family(family);
      font.set_weight(static_cast<Pango::Weight>(600));
      font.set_absolute_size(12 * PANGO_SCALE);
      layout->set_font_description(font);
      cr->save();
      cr->set_source_rgb(0xBA / 255.0, 0x1A / 255.0, 0x1A / 255.0);
      // Along the left of a vertical line reading downwards, under a horizontal one reading to the right.
      if (vertical) {
        cr->translate(line - 6, 10);
        cr->rotate(M_PI / 2);
      } else {
        cr->translate(6, line + 10);
      }
      cr->move_to(0, 0);
      layout->show_in_cairo_context(cr);
      cr->restore();
      paintedMarkingLabels_.push_back(label);
    }
    ++paintedMarkings_;
  }
  cr->restore();
  // The add buttons: small red discs with a white plus on the field's edges; in the outline colour while the side's
  // field cannot take new lines (a built-in one).
  addButtonsEnabled_ = model.teamCanAddMarkings();
  const auto outline = core::altTheme().colorScheme.outline;
  {
    for (const auto& button : markingButtons(w, h)) {
      const double r = kMarkingButtonSize / 2;
      cr->arc(button.x, button.y, r, 0, 2 * M_PI);
      if (addButtonsEnabled_) {
        cr->set_source_rgb(0xBA / 255.0, 0x1A / 255.0, 0x1A / 255.0);
      } else {
        cr->set_source_rgb(outline.red() / 255.0, outline.green() / 255.0, outline.blue() / 255.0);
      }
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
  // Tokens: 60 across in the field player's colour (white without one), the jersey number in black, and a ring in
  // the primary colour around the selected one; the dragged one at its preview.
  const auto primary = core::altTheme().colorScheme.primary;
  onPitchOnly();
  for (const auto& placed : shownPlayers_) {
    auto at = placed.position();
    const bool selected = selectedPlayer_ == placed.fieldPlayer.id;
    if (selected && tokenPreview_) at = *tokenPreview_;
    const double cx = at.dx * w, cy = at.dy * h, r = kTacticalTokenHalf;
    const std::uint32_t fill = placed.fieldPlayer.color.toArgb();
    cr->arc(cx, cy, r, 0, 2 * M_PI);
    if ((fill >> 24) == 0) {
      cr->set_source_rgb(1, 1, 1);
    } else {
      cr->set_source_rgba(((fill >> 16) & 0xFF) / 255.0, ((fill >> 8) & 0xFF) / 255.0, (fill & 0xFF) / 255.0,
                          (fill >> 24) / 255.0);
    }
    cr->fill();
    if (selected) {
      cr->arc(cx, cy, r - 2, 0, 2 * M_PI);
      cr->set_source_rgb(primary.red() / 255.0, primary.green() / 255.0, primary.blue() / 255.0);
      cr->set_line_width(4);
      cr->stroke();
    }
    auto layout = layer_.create_pango_layout(std::to_string(placed.player.jerseyNumber));
    Pango::FontDescription font = layout->get_context()->get_font_description();
    font.set_absolute_size(22 * PANGO_SCALE);  // title-large
    layout->set_font_description(font);
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    cr->set_source_rgb(0, 0, 0);
    cr->move_to(cx - tw / 2.0, cy - th / 2.0);
    layout->show_in_cairo_context(cr);
    ++paintedTokens_;
  }
  cr->restore();
  return false;
}

TeamsTab::PitchArea TeamsTab::pitchArea() const {
  PitchArea pitch;
  pitch.x = kLayerOverhang;
  pitch.y = kLayerOverhang;
  pitch.width = std::max(0, layer_.get_allocated_width() - 2 * kLayerOverhang);
  pitch.height = std::max(0, layer_.get_allocated_height() - 2 * kLayerOverhang);
  return pitch;
}

std::optional<PositionedPlayer> TeamsTab::shownPlayer(Tsid fieldPlayer) const {
  for (const auto& p : shownPlayers_) {
    if (p.fieldPlayer.id == fieldPlayer) return p;
  }
  return std::nullopt;
}

PlayerAvatar::Thumbnails TeamsTab::thumbnails() const {
  PlayerAvatar::Thumbnails pictures;
  if (auto library = assets) {
    pictures = [library](Tsid coordinate) { return library->getThumbnailBytesByCoordinateId(coordinate); };
  }
  return pictures;
}

void TeamsTab::selectPlayer(std::optional<Tsid> fieldPlayer) {
  if (fieldPlayer == selectedPlayer_) {
    if (!fieldPlayer) tokenPreview_.reset();
    return;
  }
  selectedPlayer_ = fieldPlayer;
  tokenPreview_.reset();
  substitutesPopover_->popdown();
  if (auto* old = substitutesPopover_->get_child()) discardChild(*old);
  substitutesMenu_ = nullptr;
  card_->popdown();
  if (auto* old = card_->get_child()) discardChild(*old);
  cardContent_ = nullptr;
  cardPlacement_.reset();
  layer_.queue_draw();
  if (!fieldPlayer) return;
  auto shown = shownPlayer(*fieldPlayer);
  if (!shown) {
    selectedPlayer_.reset();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  cardContent_ = Gtk::make_managed<TacticalSystemPlayerMenu>(
      *shown, thumbnails(),
      [this, alive] {
        if (!alive.expired()) removeSelectedPlayer();
      },
      [this, alive] {
        if (!alive.expired()) openSubstitutes();
      });
  card_->add(*cardContent_);
  placeCard();
  card_->popup();
}

void TeamsTab::placeCard() {
  if (!selectedPlayer_) return;
  auto shown = shownPlayer(*selectedPlayer_);
  if (!shown) return;
  const auto pitch = pitchArea();
  auto at = tokenPreview_ ? *tokenPreview_ : shown->position();
  const double width = TacticalSystemPlayerMenu::calculateWidth(*shown, layer_);
  cardPlacement_ = tacticalCardPlacement(at, width, pitch.width, pitch.height);
  pointAtBox(*card_, *substitutesPopover_, pitch.x + cardPlacement_->left, pitch.y + cardPlacement_->top, width,
             kTacticalCardHeight);
}

void TeamsTab::openSubstitutes() {
  if (!selectedPlayer_ || substitutesPopover_->get_visible()) return;
  auto shown = shownPlayer(*selectedPlayer_);
  if (!shown) return;
  if (auto* old = substitutesPopover_->get_child()) discardChild(*old);
  std::weak_ptr<bool> alive = alive_;
  const Tsid fieldPlayer = *selectedPlayer_;
  substitutesMenu_ = Gtk::make_managed<SubstituesMenu>(
      bloc_->state().model.selectedTeamPlayersByType().substitutes,
      TacticalSystemPlayerMenu::calculateWidth(*shown, layer_), pt_, thumbnails(),
      [this, alive] {
        if (!alive.expired()) substitutesPopover_->popdown();
      },
      [this, alive, fieldPlayer](const MAPlayerDto& substitute) {
        if (alive.expired()) return;
        SubstitutePlayer swap;
        swap.fieldPlayerId = fieldPlayer;
        swap.playerId = substitute.id;
        bloc_->send(std::move(swap));
        // The substitute stands where the player stood; the card goes at once.
        onIdleOnce([this, alive] {
          if (!alive.expired()) selectPlayer(std::nullopt);
        });
      });
  substitutesPopover_->add(*substitutesMenu_);
  placeCard();
  substitutesPopover_->popup();
}

void TeamsTab::removeSelectedPlayer() {
  if (!selectedPlayer_) return;
  RemoveFieldPlayer remove;
  remove.fieldPlayerId = *selectedPlayer_;
  bloc_->send(std::move(remove));
  std::weak_ptr<bool> alive = alive_;
  // Not inside the card's own click: the card is taken down after it.
  onIdleOnce([this, alive] {
    if (!alive.expired()) selectPlayer(std::nullopt);
  });
}

void TeamsTab::endTokenDrag(bool withPosition) {
  if (!tokenDrag_) return;
  auto drag = *tokenDrag_;
  tokenDrag_.reset();
  if (!drag.panning) return;
  const auto pitch = pitchArea();
  if (withPosition && !pitch.empty()) {
    UpdateFieldPlayerPosition update;
    update.fieldPlayerId = drag.id;
    update.position = tacticalDragCandidate(drag.start, drag.dx, drag.dy, pitch.width, pitch.height);
    tokenPreview_ = update.position;
    bloc_->send(std::move(update));
  }
  bloc_->send(TeamsEditEnded{});
  layer_.queue_draw();
}

std::optional<AdjacentMarkings> TeamsTab::adjacentOf(Tsid id) const {
  auto shown = shownMarking(id);
  if (!shown) return std::nullopt;
  const auto& model = bloc_->state().model;
  std::vector<MarkingDtoAdapter> all;
  for (const auto& m : model.selectedTeamMarkings()) all.emplace_back(m, model.teamsPlacement());
  return AdjacentMarkings::calculate(all, *shown);
}

std::optional<MarkingDtoAdapter> TeamsTab::shownMarking(Tsid id) const {
  const auto& model = bloc_->state().model;
  for (const auto& m : model.selectedTeamMarkings()) {
    if (m.id == id) return MarkingDtoAdapter(m, model.teamsPlacement());
  }
  return std::nullopt;
}

void TeamsTab::select(std::optional<Tsid> marking) {
  if (marking == selected_) return;
  selected_ = marking;
  namesMenu_->popdown();
  if (menuBar_) {
    discardChild(*menuBar_);
    menuBar_ = nullptr;
  }
  if (!marking) {
    menu_->popdown();
    return;
  }
  auto shown = shownMarking(*marking);
  if (!shown) {
    selected_.reset();
    menu_->popdown();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  const Tsid id = *marking;
  menuBar_ = Gtk::make_managed<MarkingMenuBar>(
      shown->dto().type, pt_,
      [this, alive] {
        if (!alive.expired()) openSideNames();
      },
      [this, alive, id] {
        if (alive.expired()) return;
        DeleteMarking remove;
        remove.markingId = id;
        bloc_->send(remove);
        // Let go at once, before the new markings come back.
        select(std::nullopt);
      });
  menu_->add(*menuBar_);
  placeMenu();
  menu_->popup();
}

void TeamsTab::placeMenu() {
  if (!selected_) return;
  auto shown = shownMarking(*selected_);
  if (!shown) return;
  const auto pitch = pitchArea();
  double position = shown->position();
  if (markingDrag_ && markingDrag_->id == *selected_) position = markingDrag_->preview;
  const auto at = markingMenuPlacement(shown->dto().type, position, pitch.width, pitch.height);
  pointAtBox(*menu_, *namesMenu_, pitch.x + at.left, pitch.y + at.top, kMarkingMenuWidth, kMarkingMenuHeight, true);
}

void TeamsTab::openSideNames() {
  if (!selected_ || namesMenu_->get_visible()) return;
  auto found = adjacentOf(*selected_);
  if (!found) return;
  auto adjacent = std::move(*found);
  if (auto* old = namesMenu_->get_child()) discardChild(*old);
  std::weak_ptr<bool> alive = alive_;
  const Tsid id = *selected_;
  auto* form = Gtk::make_managed<MarkingSideNamesFormView>(
      adjacent, pt_,
      [this, alive, id](persistence::MarkingSidesNames names) {
        if (alive.expired()) return;
        UpdateMarkingSidesNames update;
        update.markingId = id;
        update.sidesNames = std::move(names);
        bloc_->send(std::move(update));
        namesMenu_->popdown();
      },
      [this, alive] {
        if (!alive.expired()) namesMenu_->popdown();
      });
  namesMenu_->add(*form);
  placeMenu();
  if (menuBar_) menuBar_->setFormOpen(true);
  namesMenu_->popup();
}

double TeamsTab::corridorBoxWidth() {
  auto layout = names_.create_pango_layout("AB\u2026");
  Pango::FontDescription font = layout->get_context()->get_font_description();
  font.set_weight(Pango::WEIGHT_MEDIUM);
  font.set_absolute_size(16 * PANGO_SCALE);
  layout->set_font_description(font);
  int tw = 0, th = 0;
  layout->get_pixel_size(tw, th);
  return tw + 16;
}

bool TeamsTab::drawNames(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintedChips_ = 0;
  drawnChips_.clear();
  const auto& model = bloc_->state().model;
  const auto pitch = pitchArea();
  const double w = pitch.width, h = pitch.height;
  int lx = 0, ly = 0;
  if (pitch.empty() || !layer_.translate_coordinates(names_, 0, 0, lx, ly)) return false;
  const double ox = lx + pitch.x, oy = ly + pitch.y;
  std::vector<MarkingDtoAdapter> all;
  for (const auto& m : model.selectedTeamMarkings()) all.emplace_back(m, model.teamsPlacement());
  const auto& manager = MarkingSideNamesManager::instance();
  auto segments = manager.calculateSideNameSegments(all, persistence::MarkingType::horizontal);
  const auto sectors = manager.calculateSideNameSegments(all, persistence::MarkingType::vertical);
  segments.insert(segments.end(), sectors.begin(), sectors.end());
  const double corridor = corridorBoxWidth();
  for (const auto& chip : sideNameChips(segments, w, h, corridor)) {
    const double x = ox + chip.x, y = oy + chip.y;
    auto layout = names_.create_pango_layout(chip.name);
    Pango::FontDescription font = layout->get_context()->get_font_description();
    font.set_weight(Pango::WEIGHT_MEDIUM);
    font.set_absolute_size(16 * PANGO_SCALE);
    layout->set_font_description(font);
    int fullWidth = 0, th = 0;
    layout->get_pixel_size(fullWidth, th);
    const double room = std::max(0.0, chip.width - 16);
    layout->set_width(static_cast<int>(room * PANGO_SCALE));
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    int tw = 0;
    layout->get_pixel_size(tw, th);
    // Corridor chips end at the box's right edge, sector chips are centred in theirs.
    const double chipWidth = std::min(chip.width, tw + 16.0);
    const double left = chip.type == persistence::MarkingType::vertical ? x + (chip.width - chipWidth) / 2
                                                                        : x + chip.width - chipWidth;
    const double r = 4;
    cr->begin_new_sub_path();
    cr->arc(left + chipWidth - r, y + r, r, -M_PI / 2, 0);
    cr->arc(left + chipWidth - r, y + chip.height - r, r, 0, M_PI / 2);
    cr->arc(left + r, y + chip.height - r, r, M_PI / 2, M_PI);
    cr->arc(left + r, y + r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
    cr->set_source_rgba(1, 1, 1, 0x3C / 255.0);
    cr->fill();
    cr->set_source_rgb(1, 1, 1);
    cr->move_to(left + 8, y + (chip.height - th) / 2);
    layout->show_in_cairo_context(cr);
    drawnChips_.push_back({left, y, chipWidth, chip.height, chip.name, fullWidth > room});
    ++paintedChips_;
  }
  return false;
}

bool TeamsTab::nameTooltip(int x, int y, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
  // Only a name cut short explains itself.
  for (const auto& chip : drawnChips_) {
    if (!chip.cut || x < chip.x || x > chip.x + chip.width || y < chip.y || y > chip.y + chip.height) continue;
    tooltip->set_text(chip.name);
    return true;
  }
  return false;
}

Gtk::Widget* TeamsTab::playerMenuButton(const MAPlayerDto& player) {
  const bool pt = pt_;
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(playerMenuKey(player.id));
  button->set_relief(Gtk::RELIEF_NONE);
  button->add(*Gtk::make_managed<core::IconLabel>(0xE5D4, 20));
  auto* menu = Gtk::make_managed<Gtk::Popover>(*button);
  showAsMenu(*menu, darkerMenuStyle(core::ThemeContext(core::altTheme())));
  menu->set_position(Gtk::POS_BOTTOM);
  auto* entries = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* edit = Gtk::make_managed<Gtk::Button>(pt ? "Editar jogador" : "Edit player");
  edit->set_name(editPlayerKey(player.id));
  edit->set_relief(Gtk::RELIEF_NONE);
  auto* remove = Gtk::make_managed<Gtk::Button>();
  remove->set_name(deletePlayerKey(player.id));
  remove->set_relief(Gtk::RELIEF_NONE);
  auto* removeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  removeRow->pack_start(*Gtk::make_managed<core::IconLabel>(core::outlinedDeleteIcon(), 20), false, false);
  removeRow->pack_start(*Gtk::make_managed<Gtk::Label>(pt ? "Eliminar" : "Delete"), false, false);
  remove->add(*removeRow);
  entries->pack_start(*edit, false, false);
  entries->pack_start(*remove, false, false);
  entries->show_all();
  menu->add(*entries);
  connectHandler(button->signal_clicked(), [menu] { menu->popup(); });
  std::weak_ptr<bool> alive = alive_;
  const Tsid id = player.id;
  connectHandler(edit->signal_clicked(), [this, alive, menu, id] {
    menu->popdown();
    if (alive.expired()) return;
    // The player as the container holds it now; nothing when it is gone.
    for (const auto& p : bloc_->state().model.selectedTeamPlayers()) {
      if (p.id != id) continue;
      auto choose = [this, alive](Gtk::Widget* context, std::optional<Tsid> preselected) {
        if (alive.expired() || !chooseImage) return Future<std::optional<AssetDto>>::value(std::nullopt);
        return chooseImage(context, preselected);
      };
      showEditPlayerDialog(*this, bloc_, p, pt_, choose, assets).ignore();
      return;
    }
  });
  const std::string name = player.name;
  connectHandler(remove->signal_clicked(), [this, alive, menu, id, name] {
    menu->popdown();
    if (alive.expired()) return;
    core::ConfirmDialogOptions options;
    options.title = pt_ ? "Eliminar jogador" : "Delete player";
    auto* message = Gtk::make_managed<Gtk::Label>();
    message->set_markup(pt_ ? "Tem a certeza que pretende eliminar o jogador " + boldName(name) + " da equipa?"
                            : "Are you sure you want to delete player " + boldName(name) + " from the team?");
    message->set_line_wrap(true);
    message->set_xalign(0);
    message->set_name("confirm_dialog_message");
    options.messageWidget = message;
    options.cancelLabel = pt_ ? "Cancelar" : "Cancel";
    options.confirmLabel = pt_ ? "Confirmar" : "Confirm";
    options.confirmButtonKey = kDeletePlayerConfirmKey;
    auto asked = core::showConfirmDialog(*this, std::move(options));
    [](platform::async::Future<std::optional<bool>> answer, std::shared_ptr<TeamsManagementBloc> bloc,
       Tsid playerId) -> platform::async::Future<void> {
      if (co_await answer == true) {
        DeletePlayer remove;
        remove.playerId = playerId;
        bloc->send(remove);
      }
    }(std::move(asked), bloc_, id).ignore();
  });
  playerMenus_[id] = menu;
  return button;
}

}  // namespace veltra::match_analysis
