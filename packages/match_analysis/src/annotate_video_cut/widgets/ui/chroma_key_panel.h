#pragma once
// The chroma-key settings: the key colour (from a colour wheel, or picked from the video with the eyedropper),
// threshold, smoothness and the preview switch. Every change reaches the owner at once; the panel shows the
// defaults while the cut has no setting.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/color.h"
#include "veltra/match_analysis/models.h"

namespace veltra::core {
class EyedropperController;
class ColorPickerInline;
class CoreLocalizations;
}  // namespace veltra::core

namespace veltra::match_analysis::annotate {

// The setting shown while the cut has none: light green, 0.06, 0.10, no preview.
ChromaKeyConfig defaultChromaKeyConfig();
// 0.06 as "0.06", 0.1 as "0.10".
std::string chromaKeyValueText(double value);

// Where a chosen key colour came from, and what is stored for it: a pixel picked from the video is made opaque,
// a wheel's colour is kept as the wheel reports it.
enum class ChromaColorSource { wheel, videoPixel };
persistence::Color chromaKeyColorToStore(persistence::Color chosen, ChromaColorSource source);

class ChromaKeyPanel : public Gtk::Box {
 public:
  struct Callbacks {
    std::function<void(core::Color)> color;
    std::function<void(double)> threshold;
    std::function<void(double)> smoothness;
    std::function<void(bool)> preview;
  };

  ChromaKeyPanel(std::shared_ptr<core::EyedropperController> eyedropper,
                 std::shared_ptr<const core::CoreLocalizations> coreTexts, bool portuguese, Callbacks callbacks);
  ~ChromaKeyPanel() override;

  // The cut's setting, or none.
  void setConfig(const std::optional<ChromaKeyConfig>& config);

  Gtk::Scale& thresholdSlider() { return threshold_; }
  Gtk::Scale& smoothnessSlider() { return smoothness_; }
  const Gtk::Label& thresholdText() const { return thresholdText_; }
  const Gtk::Label& smoothnessText() const { return smoothnessText_; }
  Gtk::Switch& previewSwitch() { return preview_; }
  Gtk::ToggleButton& eyedropperButton() { return eyedropperButton_; }
  Gtk::Button& colorRow() { return colorRow_; }
  Gtk::Button& backButton() { return back_; }
  bool showsWheel() const { return pages_.get_visible_child_name() == "wheel"; }
  const Gtk::Label& hint() const { return hint_; }
  // The rounded boxes of the colour, threshold and smoothness options.
  const std::vector<Gtk::Box*>& optionBoxes() const { return optionBoxes_; }

 private:
  void refreshEyedropper();

  std::shared_ptr<core::EyedropperController> eyedropper_;
  std::uint64_t eyedropperListener_ = 0;
  Callbacks callbacks_;
  ChromaKeyConfig shown_;
  bool updating_ = false;
  Gtk::Switch preview_;
  Gtk::Stack pages_;
  Gtk::Box options_{Gtk::ORIENTATION_VERTICAL, 8};
  std::vector<Gtk::Box*> optionBoxes_;
  Gtk::Button colorRow_;
  Gtk::ToggleButton eyedropperButton_;
  Gtk::DrawingArea swatch_;
  Gtk::Label hint_;
  Gtk::Scale threshold_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Scale smoothness_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label thresholdText_, smoothnessText_;
  Gtk::Box wheelPage_{Gtk::ORIENTATION_VERTICAL, 8};
  std::unique_ptr<core::ColorPickerInline> wheel_;
  Gtk::Button back_;
};

}  // namespace veltra::match_analysis::annotate
