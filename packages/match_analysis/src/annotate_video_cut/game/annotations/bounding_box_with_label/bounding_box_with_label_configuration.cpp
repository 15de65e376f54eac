#include "annotate_video_cut/game/annotations/bounding_box_with_label/bounding_box_with_label.h"
#include "annotate_video_cut/game/annotations/quadrilateral/shape_style_configuration.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"

// The labelled box's group: the label's words, colour, alignment (always centred), size and opacity, then the shape
// style's eight controls.

namespace veltra::match_analysis::game {

using detail::reading;
using detail::storing;

namespace {

const std::vector<OptionsConfiguration::Option> kCentredOnly{
    {"start", "", 0xE236}, {"center", "", 0xE234}, {"end", "", 0xE237}};

class BoundingBoxIdConfiguration final : public ConfigurationsAgregator {
 public:
  explicit BoundingBoxIdConfiguration(BoundingBoxWithId& b) : weak_(b.weak_from_this()), style_(b, 0xEB36) {}
  std::uint32_t iconGlyph() const override { return 0xEB36; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    using B = BoundingBoxWithId;
    auto w = weak_;
    Configurations out;
    out.push_back(std::make_unique<TextEntryConfiguration>(
        "TextValueConfiguration", l.annotationShapes().identifier, reading<B>(w, [](B& b) { return b.labelText(); }),
        storing<B>(w, [](B& b, std::string t) { b.setLabelText(std::move(t)); })));
    out.push_back(std::make_unique<ColorConfiguration>(
        "TextColorConfiguration", l.annotationLayer().fillColor, reading<B>(w, [](B& b) { return b.textColor(); }),
        storing<B>(w, [](B& b, std::uint32_t c) { b.setTextColor(c); })));
    out.push_back(std::make_unique<OptionsConfiguration>(
        "TextAlignConfiguration", "", ControlKind::iconButtons, kCentredOnly, [] { return 1; }, [](int) {}));
    out.push_back(std::make_unique<SliderConfiguration>(
        "TextSizeConfigurations", l.annotationShapes().size, reading<B>(w, [](B& b) { return b.fontSize(); }),
        storing<B>(w, [](B& b, double v) { b.setFontSize(v); }), 8, 48));
    out.push_back(std::make_unique<SliderConfiguration>(
        "TextColorOpacity", l.annotationShapes().textOpacity, reading<B>(w, [](B& b) { return opacityOf(b.textColor()); }),
        storing<B>(w, [](B& b, double v) { b.setTextColor(withOpacity(b.textColor(), v)); })));
    for (auto& c : style_.concreteConfigurations(l)) out.push_back(std::move(c));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
  ShapeStyleConfiguration<BoundingBoxWithId> style_;
};

}  // namespace

ConfigurationGroups BoundingBoxWithId::kindConfigurations() {
  ConfigurationGroups out;
  out.push_back(std::make_unique<BoundingBoxIdConfiguration>(*this));
  return out;
}

}  // namespace veltra::match_analysis::game
