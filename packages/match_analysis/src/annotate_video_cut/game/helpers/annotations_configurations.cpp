#include "annotate_video_cut/game/helpers/annotations_configurations.h"

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/game/analysis_game.h"

namespace veltra::match_analysis::game {

double SliderConfiguration::valueToProgress(double v) const {
  double p = max == min ? 0 : (v - min) / (max - min);
  return clamp ? std::clamp(p, 0.0, 1.0) : p;
}

double SliderConfiguration::valueFromProgress(double p) const {
  if (clamp) p = std::clamp(p, 0.0, 1.0);
  return p * (max - min) + min;
}

std::uint32_t withOpacity(std::uint32_t colour, double opacity) {
  auto a = static_cast<std::uint32_t>(std::lround(255 * std::clamp(opacity, 0.0, 1.0)));
  return (a << 24) | (colour & 0xFFFFFF);
}

double opacityOf(std::uint32_t colour) { return ((colour >> 24) & 0xff) / 255.0; }

using detail::reading;

namespace {

class MaskConfiguration final : public ConfigurationsAgregator {
 public:
  explicit MaskConfiguration(GameAnnotation& a) : weak_(a.weak_from_this()) {}
  std::uint32_t iconGlyph() const override { return 0xE72E; }
  std::string tooltip() const override { return "Chroma Key"; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto w = weak_;
    using G = GameAnnotation;
    Configurations out;
    out.push_back(std::make_unique<SwitchConfiguration>(
        "OccludedByMaskConfiguration", l.annotationLayer().affectedByChromaKey,
        reading<G>(w, [](G& a) { return a.isOccludedByMask(); }),
        [w](bool v) {
          if (auto s = w.lock()) static_cast<G&>(*s).setOccludedByMask(v);
        }));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
};

}  // namespace

const std::vector<OptionsConfiguration::Option>& fillTypeOptions() {
  static const std::vector<OptionsConfiguration::Option> options{
      {"filled", "assets/icons/filled_pattern.svg", 0}, {"diagonalStripes", "assets/icons/diagonal_stripes_pattern.svg", 0}};
  return options;
}

const std::vector<OptionsConfiguration::Option>& lineTypeOptions() {
  static const std::vector<OptionsConfiguration::Option> options{
      {"solid", "assets/icons/solid_border_type_icon.svg", 0}, {"dashed", "assets/icons/dashed_border_type_icon.svg", 0}};
  return options;
}

ConfigurationGroups configurationsOf(GameAnnotation& annotation) {
  ConfigurationGroups out = annotation.kindConfigurations();
  auto* g = annotation.analysisGame();
  if (annotation.hasEditMode() && annotation.isMaskOccludable() && g && g->hasMask()) {
    out.push_back(std::make_unique<MaskConfiguration>(annotation));
  }
  return out;
}

}  // namespace veltra::match_analysis::game
