#include "annotate_video_cut/game/annotations/quadrilateral/quadrilateral.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"

// The quadrilateral's styling group (the shape style's eight controls).

namespace veltra::match_analysis::game {

using detail::reading;
using detail::storing;

namespace {

const auto& kFillTypes = fillTypeOptions();
const auto& kLineTypes = lineTypeOptions();

class QuadrilateralConfiguration final : public ConfigurationsAgregator {
 public:
  explicit QuadrilateralConfiguration(Quadrilateral& q) : weak_(q.weak_from_this()) {}
  std::uint32_t iconGlyph() const override { return 0xEB36; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto& t = l.annotationLayer();
    auto w = weak_;
    using Q = Quadrilateral;
    Configurations out;
    out.push_back(std::make_unique<OptionsConfiguration>(
        "FillTypeConfiguration", t.fillType, ControlKind::options, kFillTypes,
        reading<Q>(w, [](Q& q) { return static_cast<int>(q.style().fillType); }),
        storing<Q>(w, [](Q& q, int v) { q.style().fillType = static_cast<FillType>(v); })));
    out.push_back(std::make_unique<ColorConfiguration>(
        "FillColorConfiguration", t.fillColor, reading<Q>(w, [](Q& q) { return q.style().fillColor; }),
        storing<Q>(w, [](Q& q, std::uint32_t c) { q.style().fillColor = c; })));
    out.push_back(std::make_unique<ColorConfiguration>(
        "BorderColorConfiguration", t.borderColor, reading<Q>(w, [](Q& q) { return q.style().borderColor; }),
        storing<Q>(w, [](Q& q, std::uint32_t c) { q.style().borderColor = c; })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "StripesPatternWidthConfiguration", t.stripesSize, reading<Q>(w, [](Q& q) { return q.style().stripesWidth; }),
        storing<Q>(w, [](Q& q, double v) { q.style().stripesWidth = v; }), 10, 100));
    out.push_back(std::make_unique<SliderConfiguration>(
        "BorderWidthConfiguration", t.borderWidth, reading<Q>(w, [](Q& q) { return q.style().borderWidth; }),
        storing<Q>(w, [](Q& q, double v) { q.style().borderWidth = v; }), 0, 20));
    out.push_back(std::make_unique<OptionsConfiguration>(
        "BorderTypeConfiguration", t.borderType, ControlKind::options, kLineTypes,
        reading<Q>(w, [](Q& q) { return static_cast<int>(q.style().borderType); }),
        storing<Q>(w, [](Q& q, int v) { q.setBorderType(static_cast<LineFillType>(v)); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "FillColorOpacity", t.fillOpacity, reading<Q>(w, [](Q& q) { return opacityOf(q.style().fillColor); }),
        storing<Q>(w, [](Q& q, double v) { q.style().fillColor = withOpacity(q.style().fillColor, v); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "BorderColorOpacity", t.borderOpacity, reading<Q>(w, [](Q& q) { return opacityOf(q.style().borderColor); }),
        storing<Q>(w, [](Q& q, double v) { q.style().borderColor = withOpacity(q.style().borderColor, v); })));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
};

}  // namespace

ConfigurationGroups Quadrilateral::kindConfigurations() {
  ConfigurationGroups out;
  out.push_back(std::make_unique<QuadrilateralConfiguration>(*this));
  return out;
}

}  // namespace veltra::match_analysis::game
