#pragma once
// The shape style's eight controls, shared by every kind drawn with it (quadrilateral, triangle, circle): the kind
// gives its style(), setBorderType and the toolbar's glyph.

#include <cstdint>
#include <memory>

#include "annotate_video_cut/game/annotations/quadrilateral/shape_style.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"
#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis::game {

template <class Q>
class ShapeStyleConfiguration final : public ConfigurationsAgregator {
 public:
  ShapeStyleConfiguration(Q& q, std::uint32_t glyph) : weak_(q.weak_from_this()), glyph_(glyph) {}
  std::uint32_t iconGlyph() const override { return glyph_; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto& t = l.annotationLayer();
    auto w = weak_;
    Configurations out;
    out.push_back(std::make_unique<OptionsConfiguration>(
        "FillTypeConfiguration", t.fillType, ControlKind::options, fillTypeOptions(),
        detail::reading<Q>(w, [](Q& q) { return static_cast<int>(q.style().fillType); }),
        detail::storing<Q>(w, [](Q& q, int v) { q.style().fillType = static_cast<FillType>(v); })));
    out.push_back(std::make_unique<ColorConfiguration>(
        "FillColorConfiguration", t.fillColor, detail::reading<Q>(w, [](Q& q) { return q.style().fillColor; }),
        detail::storing<Q>(w, [](Q& q, std::uint32_t c) { q.style().fillColor = c; })));
    out.push_back(std::make_unique<ColorConfiguration>(
        "BorderColorConfiguration", t.borderColor, detail::reading<Q>(w, [](Q& q) { return q.style().borderColor; }),
        detail::storing<Q>(w, [](Q& q, std::uint32_t c) { q.style().borderColor = c; })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "StripesPatternWidthConfiguration", t.stripesSize, detail::reading<Q>(w, [](Q& q) { return q.style().stripesWidth; }),
        detail::storing<Q>(w, [](Q& q, double v) { q.style().stripesWidth = v; }), 10, 100));
    out.push_back(std::make_unique<SliderConfiguration>(
        "BorderWidthConfiguration", t.borderWidth, detail::reading<Q>(w, [](Q& q) { return q.style().borderWidth; }),
        detail::storing<Q>(w, [](Q& q, double v) { q.style().borderWidth = v; }), 0, 20));
    out.push_back(std::make_unique<OptionsConfiguration>(
        "BorderTypeConfiguration", t.borderType, ControlKind::options, lineTypeOptions(),
        detail::reading<Q>(w, [](Q& q) { return static_cast<int>(q.style().borderType); }),
        detail::storing<Q>(w, [](Q& q, int v) { q.setBorderType(static_cast<LineFillType>(v)); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "FillColorOpacity", t.fillOpacity, detail::reading<Q>(w, [](Q& q) { return opacityOf(q.style().fillColor); }),
        detail::storing<Q>(w, [](Q& q, double v) { q.style().fillColor = withOpacity(q.style().fillColor, v); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "BorderColorOpacity", t.borderOpacity, detail::reading<Q>(w, [](Q& q) { return opacityOf(q.style().borderColor); }),
        detail::storing<Q>(w, [](Q& q, double v) { q.style().borderColor = withOpacity(q.style().borderColor, v); })));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
  std::uint32_t glyph_;
};


template <class Q>
ConfigurationGroups shapeStyleConfigurations(Q& shape, std::uint32_t glyph) {
  ConfigurationGroups out;
  out.push_back(std::make_unique<ShapeStyleConfiguration<Q>>(shape, glyph));
  return out;
}

}  // namespace veltra::match_analysis::game
