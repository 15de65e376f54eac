#include "annotate_video_cut/game/annotations/light_beam/light_beam.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"

// The light beam's two groups: the glow's colour, and the foot's colour with its opacity.

namespace veltra::match_analysis::game {

using detail::reading;
using detail::storing;

namespace {

class LightBeamConfiguration final : public ConfigurationsAgregator {
 public:
  explicit LightBeamConfiguration(LightBeam& b) : weak_(b.weak_from_this()) {}
  std::uint32_t iconGlyph() const override { return 0xE42E; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto w = weak_;
    Configurations out;
    out.push_back(std::make_unique<ColorConfiguration>(
        "FillColorConfiguration", l.annotationLayer().fillColor,
        reading<LightBeam>(w, [](LightBeam& b) { return b.fillColor(); }),
        storing<LightBeam>(w, [](LightBeam& b, std::uint32_t c) { b.setFillColor(c); })));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
};

class LightBeamBaseConfiguration final : public ConfigurationsAgregator {
 public:
  explicit LightBeamBaseConfiguration(LightBeam& b) : weak_(b.weak_from_this()) {}
  std::uint32_t iconGlyph() const override { return 0xE917; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto& t = l.annotationLayer();
    auto w = weak_;
    Configurations out;
    out.push_back(std::make_unique<ColorConfiguration>(
        "FillColorConfiguration", t.borderColor, reading<LightBeam>(w, [](LightBeam& b) { return b.baseBorderColor(); }),
        storing<LightBeam>(w, [](LightBeam& b, std::uint32_t c) { b.setBorderColor(c); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "BorderColorOpacity", t.borderOpacity,
        reading<LightBeam>(w, [](LightBeam& b) { return opacityOf(b.baseBorderColor()); }),
        storing<LightBeam>(w, [](LightBeam& b, double v) { b.setBorderColor(withOpacity(b.baseBorderColor(), v)); })));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
};

}  // namespace

ConfigurationGroups LightBeam::kindConfigurations() {
  ConfigurationGroups out;
  out.push_back(std::make_unique<LightBeamConfiguration>(*this));
  out.push_back(std::make_unique<LightBeamBaseConfiguration>(*this));
  return out;
}

}  // namespace veltra::match_analysis::game
