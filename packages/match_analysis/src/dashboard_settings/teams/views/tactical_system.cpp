#include "veltra/match_analysis/dashboard_settings/teams/tactical_system.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis {

namespace {

constexpr const char* kSubstituteIcon = "assets/packages/match_analysis/assets/icons/substitute_icon.svg";
constexpr double kGap = 8;

void css(Gtk::Widget& w, const std::string& text) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(text);
  w.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Gtk::Label* text(const std::string& s, const char* styleClass, std::optional<core::Color> colour = std::nullopt) {
  auto* label = Gtk::make_managed<Gtk::Label>(s);
  label->set_xalign(0);
  label->get_style_context()->add_class(styleClass);
  if (colour) css(*label, "label { color: " + core::cssColor(*colour) + "; }");
  return label;
}

double textWidth(Gtk::Widget& measuring, const std::string& s, int pixels, Pango::Weight weight) {
  auto layout = measuring.create_pango_layout(s);
  Pango::FontDescription font = layout->get_context()->get_font_description();
  font.set_absolute_size(pixels * PANGO_SCALE);
  font.set_weight(weight);
  layout->set_font_description(font);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  return w;
}

std::optional<std::string> fieldPositionOf(const MAPlayerDto& p) {
  if (!p.fieldPosition || p.fieldPosition->empty()) return std::nullopt;
  return p.fieldPosition;
}

}  // namespace

std::optional<Tsid> tacticalTokenAt(const std::vector<PositionedPlayer>& players, double x, double y, double width,
                                    double height) {
  for (auto it = players.rbegin(); it != players.rend(); ++it) {
    const auto at = it->position();
    if (std::hypot(x - at.dx * width, y - at.dy * height) <= kTacticalTokenHalf) return it->fieldPlayer.id;
  }
  return std::nullopt;
}

persistence::Offset tacticalDragCandidate(persistence::Offset start, double dx, double dy, double width,
                                          double height) {
  return {std::clamp((start.dx * width + dx) / width, 0.0, 1.0), std::clamp((start.dy * height + dy) / height, 0.0, 1.0)};
}

double tacticalCardWidth(double nameWidth, double fieldPositionWidth) {
  // 8 + avatar 32 + name + 8 + field position + divider and substitute (1 + 4 + 48 + 4) + divider and remove.
  return 8 + 32 + nameWidth + 8 + fieldPositionWidth + 1 + 4 + 48 + 4 + 1 + 4 + 48 + 4;
}

TacticalCardPlacement tacticalCardPlacement(persistence::Offset position, double cardWidth, double width,
                                            double height) {
  double top = position.dy * height - kTacticalTokenHalf - kTacticalCardHeight - kGap;
  if (top < 0) top = position.dy * height + kTacticalTokenHalf + kGap;
  if (top + kTacticalCardHeight > height) top = height - kTacticalCardHeight - kGap;
  double left = position.dx * width - kTacticalTokenHalf;
  if (left < 0) left = kGap;
  if (left + cardWidth > width) left = width - cardWidth - kGap;
  return {left, top};
}

double substitutesMenuHeight(std::size_t count) {
  if (count == 0) return 273;
  return std::min(72.0 * static_cast<double>(count) + 56 + 73, 480.0);
}

std::string substituteDetail(const MAPlayerDto& player) {
  const std::string number = "N\u00B0" + std::to_string(player.jerseyNumber);
  if (auto position = fieldPositionOf(player)) return *position + " \u00B7 " + number;
  return number;
}

// ---- the card -----------------------------------------------------------------------------------------------------

TacticalSystemPlayerMenu::TacticalSystemPlayerMenu(const PositionedPlayer& player, PlayerAvatar::Thumbnails thumbnails,
                                                   std::function<void()> onRemove,
                                                   std::function<void()> onSubstitute)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  set_name("ma_tactical_player_card");
  set_size_request(-1, static_cast<int>(kTacticalCardHeight));
  css(*this, "box { border-radius: 4px; }");
  const auto& scheme = core::altTheme().colorScheme;
  const auto& p = player.player;
  auto* avatar = Gtk::make_managed<PlayerAvatar>(
      p.photo ? std::optional<Tsid>(p.photo->destinationArtifactCoordinateId) : std::nullopt, 32, thumbnails);
  avatar->set_margin_start(8);
  avatar->set_margin_end(8);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*avatar, false, false);
  auto* name = text(p.name, "title-medium");
  name->set_name("ma_tactical_card_name");
  name->set_margin_end(8);
  pack_start(*name, false, false);
  if (auto position = fieldPositionOf(p)) {
    fieldPosition_ = *position;
    auto* shown = text(*position, "title-small", scheme.outline);
    shown->set_name("ma_tactical_card_position");
    pack_start(*shown, false, false);
  }
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
  divider->set_margin_start(16);
  pack_start(*divider, false, false);
  substitute_.set_name("ma_tactical_card_substitute");
  substitute_.set_relief(Gtk::RELIEF_NONE);
  substitute_.set_margin_start(4);
  substitute_.set_margin_end(4);
  substitute_.set_valign(Gtk::ALIGN_CENTER);
  try {
    substitute_.add(*core::ColoredSvg::fromAsset(kSubstituteIcon, scheme.onSurface, 24, 24, std::string("match_analysis")));
  } catch (const std::exception&) {
    // Without the package's pictures (an incomplete install) the button still works.
    substitute_.add(*Gtk::make_managed<core::IconLabel>(0xE8D4, 24));
  }
  connectHandler(substitute_.signal_clicked(), [onSubstitute] {
    if (onSubstitute) onSubstitute();
  });
  pack_start(substitute_, false, false);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL), false, false);
  remove_.set_name("ma_tactical_card_remove");
  remove_.set_relief(Gtk::RELIEF_NONE);
  remove_.set_margin_start(4);
  remove_.set_margin_end(4);
  remove_.set_valign(Gtk::ALIGN_CENTER);
  remove_.add(*Gtk::make_managed<core::IconLabel>(0xE92E, 24));  // delete
  connectHandler(remove_.signal_clicked(), [onRemove] {
    if (onRemove) onRemove();
  });
  pack_start(remove_, false, false);
  show_all();
}

double TacticalSystemPlayerMenu::calculateWidth(const PositionedPlayer& player, Gtk::Widget& measuring) {
  // The theme's title-medium (16, medium) and title-small (14, medium).
  const double name = textWidth(measuring, player.player.name, 16, Pango::WEIGHT_MEDIUM);
  const auto position = fieldPositionOf(player.player);
  const double field = position ? textWidth(measuring, *position, 14, Pango::WEIGHT_MEDIUM) : 0;
  return tacticalCardWidth(name, field);
}

// ---- the drop-down ------------------------------------------------------------------------------------------------

SubstituesMenu::SubstituesMenu(std::vector<MAPlayerDto> substitutes, double minimumWidth, bool portuguese,
                               PlayerAvatar::Thumbnails thumbnails, std::function<void()> onClose,
                               std::function<void(const MAPlayerDto&)> onSubstitute)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), substitutes_(std::move(substitutes)), minimumWidth_(minimumWidth),
      pt_(portuguese), thumbnails_(std::move(thumbnails)), onSubstitute_(std::move(onSubstitute)) {
  set_name("ma_tactical_substitutes");
  set_valign(Gtk::ALIGN_START);
  pack_start(content_, true, true);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_border_width(8);
  cancel_.set_label(pt_ ? "Cancelar" : "Cancel");
  cancel_.set_relief(Gtk::RELIEF_NONE);
  cancel_.set_name("ma_tactical_substitutes_cancel");
  replace_.set_label(pt_ ? "Substituir" : "Replace");
  replace_.set_name("ma_tactical_substitutes_replace");
  // A filled button, in the drop-down's own (light) colours.
  {
    const auto& main = core::mainTheme().colorScheme;
    css(replace_, "button { background-image: none; border: none; box-shadow: none; border-radius: 20px; padding: 4px 16px; "
                  "background-color: " + core::cssColor(main.primary) + "; color: " + core::cssColor(main.onPrimary) +
                      "; } button:disabled { background-color: alpha(" + core::cssColor(main.onSurface) +
                      ", 0.12); color: alpha(" + core::cssColor(main.onSurface) + ", 0.38); }");
    // The dark workspace colours the labels of its pop-ups itself, so the button's own colour would not reach its
    // text: the label carries it (blue on blue otherwise).
    if (auto* label = dynamic_cast<Gtk::Label*>(replace_.get_child())) {
      css(*label, "label { color: " + core::cssColor(main.onPrimary) + "; } label:disabled { color: alpha(" +
                      core::cssColor(main.onSurface) + ", 0.38); }");
    }
  }
  connectHandler(cancel_.signal_clicked(), [onClose = std::move(onClose)] {
    if (onClose) onClose();
  });
  connectHandler(replace_.signal_clicked(), [this] {
    if (!chosen_) return;
    for (const auto& p : substitutes_) {
      if (p.id == *chosen_ && onSubstitute_) {
        onSubstitute_(p);
        return;
      }
    }
  });
  actions->pack_start(cancel_, false, false);
  actions->pack_start(replace_, false, false);
  pack_start(*actions, false, false);
  rebuild();
  show_all();
}

void SubstituesMenu::setSubstitutes(std::vector<MAPlayerDto> substitutes) {
  if (substitutes == substitutes_) return;
  substitutes_ = std::move(substitutes);
  if (chosen_ && std::none_of(substitutes_.begin(), substitutes_.end(), [&](const auto& p) { return p.id == *chosen_; })) {
    chosen_.reset();
  }
  rebuild();
}

void SubstituesMenu::choose(Tsid playerId) {
  if (std::none_of(substitutes_.begin(), substitutes_.end(), [&](const auto& p) { return p.id == playerId; })) return;
  chosen_ = playerId;
  if (auto radio = radios_.find(playerId); radio != radios_.end() && !radio->second->get_active()) {
    building_ = true;
    radio->second->set_active(true);
    building_ = false;
  }
  replace_.set_sensitive(true);
}

Gtk::Widget* SubstituesMenu::rowOf(Tsid playerId) const {
  auto found = rows_.find(playerId);
  return found == rows_.end() ? nullptr : found->second;
}

void SubstituesMenu::rebuild() {
  for (auto* child : content_.get_children()) discardChild(*child);
  rows_.clear();
  radios_.clear();
  height_ = static_cast<int>(substitutesMenuHeight(substitutes_.size()));
  set_size_request(static_cast<int>(std::max(minimumWidth_, 300.0)), height_);
  replace_.set_sensitive(chosen_.has_value());
  const auto& scheme = core::altTheme().colorScheme;
  if (substitutes_.empty()) {
    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    empty->set_name("ma_tactical_no_substitutes");
    empty->set_valign(Gtk::ALIGN_CENTER);
    empty->set_halign(Gtk::ALIGN_CENTER);
    empty->pack_start(*Gtk::make_managed<core::IconLabel>(0xF8E0, 40), false, false);
    auto* line = text(pt_ ? "Sem suplentes" : "No substitutes", "title-medium");
    line->set_xalign(0.5);
    empty->pack_start(*line, false, false);
    auto* hint = text(pt_ ? "Não existem suplentes disponíveis" : "No substitutes available", "body-medium",
                      scheme.outline);
    hint->set_xalign(0.5);
    empty->pack_start(*hint, false, false);
    content_.pack_start(*empty, true, true);
    content_.show_all();
    return;
  }
  auto* heading = text(pt_ ? "Substituir jogador" : "Substitute player", "title-medium");
  heading->set_margin_start(16);
  heading->set_margin_top(16);
  heading->set_margin_bottom(8);
  content_.pack_start(*heading, false, false);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  Gtk::RadioButton::Group group;
  // A hidden member of the group stands for "none chosen yet".
  auto* none = Gtk::make_managed<Gtk::RadioButton>(group);
  none->set_no_show_all(true);
  list->pack_start(*none, false, false);
  for (const auto& p : substitutes_) {
    auto* row = Gtk::make_managed<Gtk::EventBox>();
    row->set_name("ma_tactical_substitute_" + p.id.toDecimal());
    row->set_size_request(-1, 72);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    line->set_margin_start(16);
    line->set_margin_end(16);
    auto* avatar = Gtk::make_managed<PlayerAvatar>(
        p.photo ? std::optional<Tsid>(p.photo->destinationArtifactCoordinateId) : std::nullopt, 40, thumbnails_);
    avatar->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*avatar, false, false);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    texts->pack_start(*text(p.name, "body-large"), false, false);
    texts->pack_start(*text(substituteDetail(p), "body-small", scheme.outline), false, false);
    line->pack_start(*texts, true, true);
    auto* radio = Gtk::make_managed<Gtk::RadioButton>(group);
    radio->set_valign(Gtk::ALIGN_CENTER);
    if (chosen_ == p.id) radio->set_active(true);
    const Tsid id = p.id;
    connectHandler(radio->signal_toggled(), [this, radio, id] {
      if (!building_ && radio->get_active()) choose(id);
    });
    line->pack_end(*radio, false, false);
    row->add(*line);
    row->add_events(Gdk::BUTTON_PRESS_MASK);
    connectHandler(row->signal_button_press_event(), [this, id](GdkEventButton*) {
      choose(id);
      return true;
    });
    list->pack_start(*row, false, false);
    rows_[id] = row;
    radios_[id] = radio;
  }
  scroll->add(*list);
  content_.pack_start(*scroll, true, true);
  content_.show_all();
}

}  // namespace veltra::match_analysis
