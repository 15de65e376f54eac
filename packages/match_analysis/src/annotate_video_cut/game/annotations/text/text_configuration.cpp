#include "annotate_video_cut/game/annotations/text/text.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"

// The text's styling group: colour, alignment, size and opacity.

namespace veltra::match_analysis::game {

using detail::reading;
using detail::storing;

namespace {

// The alignments offered; stored ones outside them (left, right, justify) are kept and drawn.
const std::vector<OptionsConfiguration::Option> kAlignOptions{
    {"start", "", 0xE236}, {"center", "", 0xE234}, {"end", "", 0xE237}};
constexpr TextAlignment kOffered[] = {TextAlignment::start, TextAlignment::center, TextAlignment::end};

class TextConfiguration final : public ConfigurationsAgregator {
 public:
  explicit TextConfiguration(Text& t) : weak_(t.weak_from_this()) {}
  std::uint32_t iconGlyph() const override { return 0xE264; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto w = weak_;
    Configurations out;
    out.push_back(std::make_unique<ColorConfiguration>(
        "TextColorConfiguration", l.annotationLayer().fillColor, reading<Text>(w, [](Text& t) { return t.textColor(); }),
        storing<Text>(w, [](Text& t, std::uint32_t c) { t.setTextColor(c); })));
    out.push_back(std::make_unique<OptionsConfiguration>(
        "TextAlignConfiguration", "", ControlKind::iconButtons, kAlignOptions, reading<Text>(w, [](Text& t) {
          for (int i = 0; i < 3; ++i) {
            if (kOffered[i] == t.textAlignment()) return i;
          }
          return -1;
        }),
        storing<Text>(w, [](Text& t, int v) {
          if (v >= 0 && v < 3) t.setTextAlignment(kOffered[v]);
        })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "TextSizeConfigurations", l.annotationShapes().size, reading<Text>(w, [](Text& t) { return t.fontSize(); }),
        storing<Text>(w, [](Text& t, double v) { t.setFontSize(v); }), 8, 48));
    out.push_back(std::make_unique<SliderConfiguration>(
        "TextColorOpacity", l.annotationShapes().textOpacity,
        reading<Text>(w, [](Text& t) { return opacityOf(t.textColor()); }),
        storing<Text>(w, [](Text& t, double v) { t.setTextColor(withOpacity(t.textColor(), v)); })));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
};

}  // namespace

ConfigurationGroups Text::kindConfigurations() {
  ConfigurationGroups out;
  out.push_back(std::make_unique<TextConfiguration>(*this));
  return out;
}

}  // namespace veltra::match_analysis::game
