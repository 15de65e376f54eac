#include <cmath>

#include "annotate_video_cut/game/annotations/arrow/arrow.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"

// The arrow's styling group.

namespace veltra::match_analysis::game {

using detail::reading;
using detail::storing;

namespace {

const std::vector<OptionsConfiguration::Option> kArrowFills{{"filled", "assets/icons/filled.svg", 0},
                                                            {"dashed", "assets/icons/icon_dashed_arrow.svg", 0}};
const std::vector<OptionsConfiguration::Option> kDirections{{"backward", "", 0xE5C4}, {"forward", "", 0xE5C8}};

class ArrowConfiguration final : public ConfigurationsAgregator {
 public:
  explicit ArrowConfiguration(Arrow& a) : weak_(a.weak_from_this()) {}
  std::uint32_t iconGlyph() const override { return 0xE5D8; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto& t = l.annotationLayer();
    auto w = weak_;
    Configurations out;
    out.push_back(std::make_unique<ColorConfiguration>(
        "FillColorConfiguration", t.fillColor, reading<Arrow>(w, [](Arrow& a) { return a.fillColor(); }),
        storing<Arrow>(w, [](Arrow& a, std::uint32_t c) { a.setFillColor(c); })));
    auto fill = std::make_unique<OptionsConfiguration>(
        "ArrowFillTypeConfiguration", t.fillType, ControlKind::options, kArrowFills,
        reading<Arrow>(w, [](Arrow& a) { return static_cast<int>(a.fillType()); }),
        storing<Arrow>(w, [](Arrow& a, int v) { a.setFillType(static_cast<ArrowFillType>(v)); }));
    fill->rebuildsPanel = true;
    out.push_back(std::move(fill));
    auto height = std::make_unique<SliderConfiguration>(
        "ArrowHeightConfiguration", t.height, reading<Arrow>(w, [](Arrow& a) { return a.height(); }),
        storing<Arrow>(w, [](Arrow& a, double v) { a.setHeight(v); }));
    height->rebuildsPanel = true;
    out.push_back(std::move(height));
    auto curvature = std::make_unique<SliderConfiguration>(
        "ArrowCurvatureConfiguration", t.curvature, reading<Arrow>(w, [](Arrow& a) { return a.curvature(); }),
        storing<Arrow>(w, [](Arrow& a, double v) { a.setCurvature(v); }));
    curvature->isEnabled = reading<Arrow>(w, [](Arrow& a) { return a.height() > 0; });
    out.push_back(std::move(curvature));
    out.push_back(std::make_unique<OptionsConfiguration>(
        "ArrowDirectionConfiguration", t.direction, ControlKind::segments, kDirections,
        reading<Arrow>(w, [](Arrow& a) { return a.direction() == ArrowDirection::backward ? 0 : 1; }),
        storing<Arrow>(w, [](Arrow& a, int v) {
          a.setDirection(v == 0 ? ArrowDirection::backward : ArrowDirection::forward);
        })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "FillColorOpacity", t.fillOpacity, reading<Arrow>(w, [](Arrow& a) { return opacityOf(a.fillColor()); }),
        storing<Arrow>(w, [](Arrow& a, double v) { a.setFillColor(withOpacity(a.fillColor(), v)); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "ArrowLineWidthConfiguration", t.lineWidth, reading<Arrow>(w, [](Arrow& a) { return a.lineWidth().value_or(4); }),
        storing<Arrow>(w, [](Arrow& a, double v) { a.setLineWidth(v); }), 1, 12, true));
    auto hasHead = reading<Arrow>(w, [](Arrow& a) { return a.fillType() == ArrowFillType::filled; });
    auto headWidth = std::make_unique<SliderConfiguration>(
        "ArrowHeadWidthConfiguration", t.headWidth, reading<Arrow>(w, [](Arrow& a) { return a.headWidth().value_or(30); }),
        storing<Arrow>(w, [](Arrow& a, double v) { a.setHeadWidth(v); }), 10, 90, true);
    headWidth->isEnabled = hasHead;
    out.push_back(std::move(headWidth));
    auto headLength = std::make_unique<SliderConfiguration>(
        "ArrowHeadLengthConfiguration", t.headLength,
        reading<Arrow>(w, [](Arrow& a) { return a.headLength().value_or(30); }),
        storing<Arrow>(w, [](Arrow& a, double v) { a.setHeadLength(v); }), 10, 90, true);
    headLength->isEnabled = hasHead;
    out.push_back(std::move(headLength));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
};

}  // namespace

ConfigurationGroups Arrow::kindConfigurations() {
  ConfigurationGroups out;
  out.push_back(std::make_unique<ArrowConfiguration>(*this));
  return out;
}

}  // namespace veltra::match_analysis::game
