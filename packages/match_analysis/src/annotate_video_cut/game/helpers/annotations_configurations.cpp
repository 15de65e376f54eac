#include "annotate_video_cut/game/helpers/annotations_configurations.h"

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/arrow/arrow.h"
#include "annotate_video_cut/game/annotations/quadrilateral/quadrilateral.h"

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

namespace {

const std::vector<OptionsConfiguration::Option> kFillTypes{{"filled", "assets/icons/filled.svg", 0},
                                                           {"diagonalStripes", "assets/icons/diagonal_stripes_pattern.svg", 0}};
const std::vector<OptionsConfiguration::Option> kLineTypes{{"solid", "assets/icons/solid_border_type_icon.svg", 0},
                                                           {"dashed", "assets/icons/dashed_border_type_icon.svg", 0}};
const std::vector<OptionsConfiguration::Option> kArrowFills{{"filled", "assets/icons/filled.svg", 0},
                                                            {"dashed", "assets/icons/icon_dashed_arrow.svg", 0}};
const std::vector<OptionsConfiguration::Option> kDirections{{"backward", "", 0xE5C4}, {"forward", "", 0xE5C8}};

// Every change is stored by the annotation and reported 500 ms later.
template <class A, class F>
auto storing(std::weak_ptr<scene::Component> weak, F f) {
  return [weak, f](auto v) {
    if (auto s = weak.lock()) {
      auto& a = static_cast<A&>(*s);
      f(a, v);
      a.onMetadataChanged();
    }
  };
}
template <class A, class F>
auto reading(std::weak_ptr<scene::Component> weak, F f) {
  return [weak, f]() -> decltype(f(std::declval<A&>())) {
    if (auto s = weak.lock()) return f(static_cast<A&>(*s));
    return {};
  };
}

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

ConfigurationGroups configurationsOf(GameAnnotation& annotation) {
  ConfigurationGroups out;
  if (auto* a = dynamic_cast<Arrow*>(&annotation)) out.push_back(std::make_unique<ArrowConfiguration>(*a));
  if (auto* q = dynamic_cast<Quadrilateral*>(&annotation)) out.push_back(std::make_unique<QuadrilateralConfiguration>(*q));
  auto* g = annotation.analysisGame();
  if (annotation.hasEditMode() && annotation.isMaskOccludable() && g && g->hasMask()) {
    out.push_back(std::make_unique<MaskConfiguration>(annotation));
  }
  return out;
}

}  // namespace veltra::match_analysis::game
