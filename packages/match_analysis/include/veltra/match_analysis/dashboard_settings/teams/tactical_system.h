#pragma once
// The players on the pitch as round tokens: the geometry of a token, of its drag and of the selected player's
// card, and the card and its substitutes drop-down. Positions are displayed ones, shares of the playing area.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/radiobutton.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/dashboard_settings/positioned_player.h"
#include "veltra/match_analysis/dashboard_settings/teams/player_avatar.h"

namespace veltra::match_analysis {

inline constexpr double kTacticalTokenSize = 60;
inline constexpr double kTacticalTokenHalf = kTacticalTokenSize / 2;
inline constexpr double kTacticalCardHeight = 48;

// The token under (x, y) of an overlay of W x H; later tokens lie over earlier ones.
std::optional<Tsid> tacticalTokenAt(const std::vector<PositionedPlayer>& players, double x, double y, double width,
                                    double height);
// Where a drag that started at `start` and moved (dx, dy) pixels puts the token's centre, kept on the pitch.
persistence::Offset tacticalDragCandidate(persistence::Offset start, double dx, double dy, double width,
                                          double height);
// The card's estimated width from its two texts' widths (the field position's is 0 without one).
double tacticalCardWidth(double nameWidth, double fieldPositionWidth);
struct TacticalCardPlacement {
  double left = 0, top = 0;
  friend bool operator==(const TacticalCardPlacement&, const TacticalCardPlacement&) = default;
};
// Above the token, or below it near the top; kept 8 from the overlay's edges.
TacticalCardPlacement tacticalCardPlacement(persistence::Offset position, double cardWidth, double width,
                                            double height);
// The drop-down's height for n substitutes.
double substitutesMenuHeight(std::size_t count);
// A substitute's second line: "DC · N°4", or "N°4" without a field position.
std::string substituteDetail(const MAPlayerDto& player);

// The selected player's card: avatar, name, field position, then substitute and remove.
class TacticalSystemPlayerMenu : public Gtk::Box {
 public:
  TacticalSystemPlayerMenu(const PositionedPlayer& player, PlayerAvatar::Thumbnails thumbnails,
                           std::function<void()> onRemove, std::function<void()> onSubstitute);
  // The estimate that the card's placement and the drop-down's width go by, measured with this widget's fonts.
  static double calculateWidth(const PositionedPlayer& player, Gtk::Widget& measuring);
  Gtk::Button& substituteButton() { return substitute_; }
  Gtk::Button& removeButton() { return remove_; }
  const std::string& shownFieldPosition() const { return fieldPosition_; }

 private:
  Gtk::Button substitute_, remove_;
  std::string fieldPosition_;
};

// The players who can come on for the selected one, one to be chosen, and "Replace".
class SubstituesMenu : public Gtk::Box {
 public:
  SubstituesMenu(std::vector<MAPlayerDto> substitutes, double minimumWidth, bool portuguese,
                 PlayerAvatar::Thumbnails thumbnails, std::function<void()> onClose,
                 std::function<void(const MAPlayerDto&)> onSubstitute);
  // A new list from the container: the choice stays while its player is still in it.
  void setSubstitutes(std::vector<MAPlayerDto> substitutes);
  std::optional<Tsid> chosen() const { return chosen_; }
  void choose(Tsid playerId);
  Gtk::Button& replaceButton() { return replace_; }
  Gtk::Button& cancelButton() { return cancel_; }
  bool showsNoSubstitutes() const { return substitutes_.empty(); }
  int height() const { return height_; }
  Gtk::Widget* rowOf(Tsid playerId) const;

 private:
  void rebuild();
  std::vector<MAPlayerDto> substitutes_;
  double minimumWidth_;
  bool pt_;
  PlayerAvatar::Thumbnails thumbnails_;
  std::function<void(const MAPlayerDto&)> onSubstitute_;
  std::optional<Tsid> chosen_;
  int height_ = 0;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Button cancel_, replace_;
  std::map<Tsid, Gtk::Widget*> rows_;
  std::map<Tsid, Gtk::RadioButton*> radios_;
  bool building_ = false;
};

}  // namespace veltra::match_analysis
