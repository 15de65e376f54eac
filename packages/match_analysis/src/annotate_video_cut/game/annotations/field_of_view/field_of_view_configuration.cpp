#include "annotate_video_cut/game/annotations/field_of_view/field_of_view.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"

// The cone's two groups: its fill and rays, and its wave.

namespace veltra::match_analysis::game {

using detail::reading;
using detail::storing;

namespace {

using F = FieldOfView;

class FieldOfViewConfiguration final : public ConfigurationsAgregator {
 public:
  explicit FieldOfViewConfiguration(F& f) : weak_(f.weak_from_this()) {}
  std::uint32_t iconGlyph() const override { return 0xE8F4; }
  std::string iconAsset() const override {
    return "assets/packages/match_analysis/assets/icons/field_of_view_icon.svg";
  }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto& t = l.annotationLayer();
    auto w = weak_;
    Configurations out;
    out.push_back(std::make_unique<ColorConfiguration>("FillColorConfiguration", t.fillColor,
                                                       reading<F>(w, [](F& f) { return f.fillColor(); }),
                                                       storing<F>(w, [](F& f, std::uint32_t c) { f.setFillColor(c); })));
    out.push_back(std::make_unique<ColorConfiguration>(
        "BorderColorConfiguration", t.borderColor, reading<F>(w, [](F& f) { return f.borderColor(); }),
        storing<F>(w, [](F& f, std::uint32_t c) { f.setBorderColor(c); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "BorderWidthConfiguration", t.borderWidth, reading<F>(w, [](F& f) { return f.borderWidth(); }),
        storing<F>(w, [](F& f, double v) { f.setBorderWidth(v); }), 0, 20));
    out.push_back(std::make_unique<OptionsConfiguration>(
        "BorderTypeConfiguration", t.borderType, ControlKind::options, lineTypeOptions(),
        reading<F>(w, [](F& f) { return static_cast<int>(f.borderType()); }),
        storing<F>(w, [](F& f, int v) { f.setBorderType(static_cast<LineFillType>(v)); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "FillColorOpacity", t.fillOpacity, reading<F>(w, [](F& f) { return opacityOf(f.fillColor()); }),
        storing<F>(w, [](F& f, double v) { f.setFillColor(withOpacity(f.fillColor(), v)); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "BorderColorOpacity", t.borderOpacity, reading<F>(w, [](F& f) { return opacityOf(f.borderColor()); }),
        storing<F>(w, [](F& f, double v) { f.setBorderColor(withOpacity(f.borderColor(), v)); })));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
};

class FieldOfViewWaveConfiguration final : public ConfigurationsAgregator {
 public:
  explicit FieldOfViewWaveConfiguration(F& f) : weak_(f.weak_from_this()) {}
  std::uint32_t iconGlyph() const override { return 0xE71C; }
  Configurations concreteConfigurations(const MatchAnalysisLocalizations& l) const override {
    auto& t = l.annotationShapes();
    auto w = weak_;
    Configurations out;
    static const std::vector<OptionsConfiguration::Option> kOnOff{{"true", "", 0xE8F4}, {"false", "", 0xE8F5}};
    out.push_back(std::make_unique<OptionsConfiguration>(
        "_WaveEnabledConfiguration", t.wave, ControlKind::iconButtons, kOnOff,
        reading<F>(w, [](F& f) { return f.waveEnabled() ? 0 : 1; }),
        storing<F>(w, [](F& f, int v) { f.setWaveEnabled(v == 0); })));
    out.push_back(std::make_unique<ColorConfiguration>("WaveColorConfiguration", t.waveColor,
                                                       reading<F>(w, [](F& f) { return f.waveColor(); }),
                                                       storing<F>(w, [](F& f, std::uint32_t c) { f.setWaveColor(c); })));
    out.push_back(std::make_unique<SliderConfiguration>(
        "WaveColorOpacity", t.waveOpacity, reading<F>(w, [](F& f) { return opacityOf(f.waveColor()); }),
        storing<F>(w, [](F& f, double v) { f.setWaveColor(withOpacity(f.waveColor(), v)); })));
    return out;
  }

 private:
  std::weak_ptr<scene::Component> weak_;
};

}  // namespace

ConfigurationGroups FieldOfView::kindConfigurations() {
  ConfigurationGroups out;
  out.push_back(std::make_unique<FieldOfViewConfiguration>(*this));
  out.push_back(std::make_unique<FieldOfViewWaveConfiguration>(*this));
  return out;
}

}  // namespace veltra::match_analysis::game
