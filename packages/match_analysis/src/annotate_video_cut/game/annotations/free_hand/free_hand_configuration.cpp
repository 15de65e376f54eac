#include "annotate_video_cut/game/annotations/free_hand/free_hand.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"

// The stroke's styling group; the fill's controls only for a closed stroke.

namespace veltra::match_analysis::game {

using detail::reading;
using detail::storing;

namespace {

class FreeHandConfiguration final : public ConfigurationsAgregator {
 public:
  explicit FreeHandConfiguration(FreeHand& f) : weak_(f.weak_from_this()), closed_(f.closePath()) {}
  std::uint32_t iconGlyph() const override { return 0xF097; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto& t = l.annotationLayer();
    auto w = weak_;
    Configurations out;
    if (closed_) {
      out.push_back(std::make_unique<ColorConfiguration>(
          "FillColorConfiguration", t.fillColor, reading<FreeHand>(w, [](FreeHand& f) { return f.fillColor(); }),
          storing<FreeHand>(w, [](FreeHand& f, std::uint32_t c) { f.setFillColor(c); })));
    }
    out.push_back(std::make_unique<ColorConfiguration>(
        "BorderColorConfiguration", t.borderColor, reading<FreeHand>(w, [](FreeHand& f) { return f.borderColor(); }),
        storing<FreeHand>(w, [](FreeHand& f, std::uint32_t c) { f.setBorderColor(c); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "BorderWidthConfiguration", t.borderWidth, reading<FreeHand>(w, [](FreeHand& f) { return f.borderWidth(); }),
        storing<FreeHand>(w, [](FreeHand& f, double v) { f.setBorderWidth(v); }), 0, 20));
    out.push_back(std::make_unique<OptionsConfiguration>(
        "BorderTypeConfiguration", t.borderType, ControlKind::options, lineTypeOptions(),
        reading<FreeHand>(w, [](FreeHand& f) { return static_cast<int>(f.borderType()); }),
        storing<FreeHand>(w, [](FreeHand& f, int v) { f.setBorderType(static_cast<LineFillType>(v)); })));
    if (closed_) {
      out.push_back(std::make_unique<SliderConfiguration>(
          "FillColorOpacity", t.fillOpacity, reading<FreeHand>(w, [](FreeHand& f) { return opacityOf(f.fillColor()); }),
          storing<FreeHand>(w, [](FreeHand& f, double v) { f.setFillColor(withOpacity(f.fillColor(), v)); })));
    }
    out.push_back(std::make_unique<SliderConfiguration>(
        "BorderColorOpacity", t.borderOpacity,
        reading<FreeHand>(w, [](FreeHand& f) { return opacityOf(f.borderColor()); }),
        storing<FreeHand>(w, [](FreeHand& f, double v) { f.setBorderColor(withOpacity(f.borderColor(), v)); })));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
  bool closed_;
};

}  // namespace

ConfigurationGroups FreeHand::kindConfigurations() {
  ConfigurationGroups out;
  out.push_back(std::make_unique<FreeHandConfiguration>(*this));
  return out;
}

}  // namespace veltra::match_analysis::game
