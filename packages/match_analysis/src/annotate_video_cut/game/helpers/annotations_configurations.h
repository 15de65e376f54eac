#pragma once
// Styling of an annotation: groups of configurations, each binding one property of one annotation to one control.
// The model is plain values and functions, so it is tested without a display; the controls build from it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "veltra/match_analysis/localizations.h"
#include "veltra/platform/scene/component.h"

namespace veltra::match_analysis::game {

class Arrow;
class Quadrilateral;
class GameAnnotation;

// `iconButtons`: a row of icon buttons that shows no label (text alignment, drawing position, wave on or off).
enum class ControlKind { slider, switchControl, colour, options, segments, iconButtons, text, player };

class ConcreteConfiguration {
 public:
  ConcreteConfiguration(std::string className, std::string label, ControlKind control)
      : className(std::move(className)), label(std::move(label)), control(control) {}
  virtual ~ConcreteConfiguration() = default;
  const std::string className;
  const std::string label;
  const ControlKind control;
  std::function<bool()> isEnabled;
  bool rebuildsPanel = false;
  bool enabled() const { return isEnabled ? isEnabled() : true; }
};

// A real value shown as a progress from 0 to 1.
class SliderConfiguration : public ConcreteConfiguration {
 public:
  SliderConfiguration(std::string className, std::string label, std::function<double()> get,
                      std::function<void(double)> set, double min = 0, double max = 1, bool clamp = false)
      : ConcreteConfiguration(std::move(className), std::move(label), ControlKind::slider),
        getValue(std::move(get)), setValue(std::move(set)), min(min), max(max), clamp(clamp) {}
  std::function<double()> getValue;
  std::function<void(double)> setValue;
  const double min, max;
  const bool clamp;
  double valueToProgress(double v) const;
  double valueFromProgress(double p) const;
  double progress() const { return valueToProgress(getValue()); }
  void setProgress(double p) {
    if (enabled()) setValue(valueFromProgress(p));
  }
};

class SwitchConfiguration : public ConcreteConfiguration {
 public:
  SwitchConfiguration(std::string className, std::string label, std::function<bool()> get,
                      std::function<void(bool)> set)
      : ConcreteConfiguration(std::move(className), std::move(label), ControlKind::switchControl),
        getValue(std::move(get)), setValue(std::move(set)) {}
  std::function<bool()> getValue;
  std::function<void(bool)> setValue;
};

class ColorConfiguration : public ConcreteConfiguration {
 public:
  ColorConfiguration(std::string className, std::string label, std::function<std::uint32_t()> get,
                     std::function<void(std::uint32_t)> set)
      : ConcreteConfiguration(std::move(className), std::move(label), ControlKind::colour),
        getValue(std::move(get)), setValue(std::move(set)) {}
  std::function<std::uint32_t()> getValue;
  std::function<void(std::uint32_t)> setValue;
};

// One of a few values (fill types, line types, directions), by index.
class OptionsConfiguration : public ConcreteConfiguration {
 public:
  struct Option {
    std::string name;     // the value's name
    std::string icon;     // an SVG asset of the package, or empty
    std::uint32_t glyph;  // a symbol of the icon font, or 0
  };
  OptionsConfiguration(std::string className, std::string label, ControlKind control, std::vector<Option> options,
                       std::function<int()> get, std::function<void(int)> set)
      : ConcreteConfiguration(std::move(className), std::move(label), control),
        options(std::move(options)), getValue(std::move(get)), setValue(std::move(set)) {}
  const std::vector<Option> options;
  std::function<int()> getValue;
  std::function<void(int)> setValue;
};

// A line of text (a label's words).
class TextEntryConfiguration : public ConcreteConfiguration {
 public:
  TextEntryConfiguration(std::string className, std::string label, std::function<std::string()> get,
                         std::function<void(std::string)> set)
      : ConcreteConfiguration(std::move(className), std::move(label), ControlKind::text),
        getValue(std::move(get)), setValue(std::move(set)) {}
  std::function<std::string()> getValue;
  std::function<void(std::string)> setValue;
};

using Configurations = std::vector<std::unique_ptr<ConcreteConfiguration>>;

class ConfigurationsAgregator {
 public:
  virtual ~ConfigurationsAgregator() = default;
  // The toolbar's button: a symbol of the outlined or rounded icon font, with an optional tooltip.
  virtual std::uint32_t iconGlyph() const = 0;
  // An SVG picture of the package's assets drawn tinted in place of the glyph, or empty.
  virtual std::string iconAsset() const { return ""; }
  virtual std::string tooltip() const { return ""; }
  // New controls on every call.
  virtual Configurations concreteConfigurations(const MatchAnalysisLocalizations& texts) const = 0;
};

using ConfigurationGroups = std::vector<std::unique_ptr<ConfigurationsAgregator>>;

// The groups of an annotation: its kind's, then the chroma-key switch while the cut has a mask.
ConfigurationGroups configurationsOf(GameAnnotation& annotation);

// With the alpha only changed: alpha = round(255 · opacity).
std::uint32_t withOpacity(std::uint32_t colour, double opacity);
double opacityOf(std::uint32_t colour);

// The options of the shapes' fill and line types.
const std::vector<OptionsConfiguration::Option>& fillTypeOptions();
const std::vector<OptionsConfiguration::Option>& lineTypeOptions();

namespace detail {
// Controls bound to an annotation that may be gone: reading gives a default, writing does nothing. Every change is
// stored by the annotation and reported 500 ms later.
template <class A, class F>
auto storing(std::weak_ptr<platform::scene::Component> weak, F f) {
  return [weak, f](auto v) {
    if (auto s = weak.lock()) {
      auto& a = static_cast<A&>(*s);
      f(a, v);
      a.onMetadataChanged();
    }
  };
}
template <class A, class F>
auto reading(std::weak_ptr<platform::scene::Component> weak, F f) {
  return [weak, f]() -> decltype(f(std::declval<A&>())) {
    if (auto s = weak.lock()) return f(static_cast<A&>(*s));
    return {};
  };
}
}  // namespace detail

}  // namespace veltra::match_analysis::game
