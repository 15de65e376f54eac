#include "annotate_video_cut/game/annotations/player_identifier/assignable_player_configuration.h"
#include "annotate_video_cut/game/annotations/player_identifier/player_identifier.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"

// The player identifier's styling group: the label's colour and opacity, its player, and its side of the player.

namespace veltra::match_analysis::game {

using detail::reading;
using detail::storing;

namespace {

const std::vector<OptionsConfiguration::Option> kSides{{"top", "", 0xE5D8}, {"bottom", "", 0xE5DB}};

class IDConfiguration final : public ConfigurationsAgregator {
 public:
  explicit IDConfiguration(ID& a) : weak_(a.weak_from_this()) {}
  std::uint32_t iconGlyph() const override { return 0xE7FD; }
  std::string iconAsset() const override { return "assets/packages/match_analysis/assets/icons/id_icon.svg"; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto& t = l.annotationLayer();
    auto w = weak_;
    Configurations out;
    out.push_back(std::make_unique<ColorConfiguration>(
        "FillColorConfiguration", t.fillColor, reading<ID>(w, [](ID& a) { return a.fillColor(); }),
        storing<ID>(w, [](ID& a, std::uint32_t c) { a.setFillColor(c); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "FillColorOpacity", t.fillOpacity, reading<ID>(w, [](ID& a) { return opacityOf(a.fillColor()); }),
        storing<ID>(w, [](ID& a, double v) { a.setFillColor(withOpacity(a.fillColor(), v)); })));
    out.push_back(std::make_unique<AssignablePlayerConfiguration>(w));
    out.push_back(std::make_unique<OptionsConfiguration>(
        "DrawingPositionConfiguration", "", ControlKind::iconButtons, kSides,
        reading<ID>(w, [](ID& a) { return static_cast<int>(a.drawingPosition()); }),
        storing<ID>(w, [](ID& a, int v) { a.setDrawingPosition(v == 1 ? DrawingPosition::bottom : DrawingPosition::top); })));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
};

}  // namespace

ConfigurationGroups ID::kindConfigurations() {
  ConfigurationGroups out;
  out.push_back(std::make_unique<IDConfiguration>(*this));
  return out;
}

}  // namespace veltra::match_analysis::game
