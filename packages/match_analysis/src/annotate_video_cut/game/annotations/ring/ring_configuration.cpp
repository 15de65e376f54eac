#include "annotate_video_cut/game/annotations/ring/ring.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"

// The ring's colours: fill and border, each with its opacity.

namespace veltra::match_analysis::game {

using detail::reading;
using detail::storing;

namespace {

class RingConfiguration final : public ConfigurationsAgregator {
 public:
  explicit RingConfiguration(Ring& r) : weak_(r.weak_from_this()) {}
  std::uint32_t iconGlyph() const override { return 0xE917; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto& t = l.annotationLayer();
    auto w = weak_;
    Configurations out;
    out.push_back(std::make_unique<ColorConfiguration>(
        "FillColorConfiguration", t.fillColor, reading<Ring>(w, [](Ring& r) { return r.fillColor(); }),
        storing<Ring>(w, [](Ring& r, std::uint32_t c) { r.setFillColor(c); })));
    out.push_back(std::make_unique<ColorConfiguration>(
        "BorderColorConfiguration", t.borderColor, reading<Ring>(w, [](Ring& r) { return r.borderColor(); }),
        storing<Ring>(w, [](Ring& r, std::uint32_t c) { r.setBorderColor(c); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "FillColorOpacity", t.fillOpacity, reading<Ring>(w, [](Ring& r) { return opacityOf(r.fillColor()); }),
        storing<Ring>(w, [](Ring& r, double v) { r.setFillColor(withOpacity(r.fillColor(), v)); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "BorderColorOpacity", t.borderOpacity, reading<Ring>(w, [](Ring& r) { return opacityOf(r.borderColor()); }),
        storing<Ring>(w, [](Ring& r, double v) { r.setBorderColor(withOpacity(r.borderColor(), v)); })));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
};

}  // namespace

ConfigurationGroups Ring::kindConfigurations() {
  ConfigurationGroups out;
  out.push_back(std::make_unique<RingConfiguration>(*this));
  return out;
}

}  // namespace veltra::match_analysis::game
