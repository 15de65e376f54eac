#include "annotate_video_cut/game/annotations/connector/connector.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"

// Two groups: the rings' colours with their opacities, and the lines' colour, type and width. The lines' own
// opacity comes from their gradient, so the colour's alpha is not offered.

namespace veltra::match_analysis::game {

using detail::reading;
using detail::storing;

namespace {

class ConnectorRingsConfiguration final : public ConfigurationsAgregator {
 public:
  explicit ConnectorRingsConfiguration(Connector& c) : weak_(c.weak_from_this()) {}
  std::uint32_t iconGlyph() const override { return 0xE917; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto& t = l.annotationLayer();
    auto w = weak_;
    Configurations out;
    out.push_back(std::make_unique<ColorConfiguration>(
        "FillColorConfiguration", t.fillColor, reading<Connector>(w, [](Connector& c) { return c.ringFillColor(); }),
        storing<Connector>(w, [](Connector& c, std::uint32_t v) { c.setRingsFillColor(v); })));
    out.push_back(std::make_unique<ColorConfiguration>(
        "BorderColorConfiguration", t.borderColor,
        reading<Connector>(w, [](Connector& c) { return c.ringBorderColor(); }),
        storing<Connector>(w, [](Connector& c, std::uint32_t v) { c.setRingsBorderColor(v); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "FillColorOpacity", t.fillOpacity,
        reading<Connector>(w, [](Connector& c) { return opacityOf(c.ringFillColor()); }),
        storing<Connector>(w, [](Connector& c, double v) { c.setRingsFillColor(withOpacity(c.ringFillColor(), v)); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "BorderColorOpacity", t.borderOpacity,
        reading<Connector>(w, [](Connector& c) { return opacityOf(c.ringBorderColor()); }),
        storing<Connector>(w,
                           [](Connector& c, double v) { c.setRingsBorderColor(withOpacity(c.ringBorderColor(), v)); })));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
};

class ConnectorLinesConfiguration final : public ConfigurationsAgregator {
 public:
  explicit ConnectorLinesConfiguration(Connector& c) : weak_(c.weak_from_this()) {}
  std::uint32_t iconGlyph() const override { return 0xF0C1; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto& t = l.annotationLayer();
    auto w = weak_;
    Configurations out;
    out.push_back(std::make_unique<ColorConfiguration>(
        "FillColorConfiguration", t.fillColor, reading<Connector>(w, [](Connector& c) { return c.lineFillColor(); }),
        storing<Connector>(w, [](Connector& c, std::uint32_t v) { c.setLineFillColor(v); })));
    out.push_back(std::make_unique<OptionsConfiguration>(
        "LineFillTypeConfiguration", t.borderType, ControlKind::options, lineTypeOptions(),
        reading<Connector>(w, [](Connector& c) { return static_cast<int>(c.lineFillType()); }),
        storing<Connector>(w, [](Connector& c, int v) { c.setLineFillType(static_cast<LineFillType>(v)); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "LineWidthConfiguration", l.annotationShapes().width,
        reading<Connector>(w, [](Connector& c) { return c.lineWidth(); }),
        storing<Connector>(w, [](Connector& c, double v) { c.setLineWidth(v); }), 0, 20));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
};

}  // namespace

ConfigurationGroups Connector::kindConfigurations() {
  ConfigurationGroups out;
  out.push_back(std::make_unique<ConnectorRingsConfiguration>(*this));
  out.push_back(std::make_unique<ConnectorLinesConfiguration>(*this));
  return out;
}

}  // namespace veltra::match_analysis::game
