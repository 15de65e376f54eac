#include "annotate_video_cut/widgets/ui/chroma_key_panel.h"

#include <cairo.h>
#include <gdkmm/cursor.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtk/gtk.h>
#include <glibmm/markup.h>

#include <cmath>
#include <cstdio>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/dimensions.h"
#include "veltra/core/shared/widgets/color_picker.h"
#include "veltra/core/shared/widgets/eyedropper.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::annotate {

ChromaKeyConfig defaultChromaKeyConfig() {
  return {persistence::Color::fromArgb(0xFF8BC34A), 0.06, 0.1, false};
}

persistence::Color chromaKeyColorToStore(persistence::Color chosen, ChromaColorSource source) {
  if (source == ChromaColorSource::videoPixel) chosen.a = 1.0;
  return chosen;
}

std::string chromaKeyValueText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::isfinite(value) ? value : 0.0);
  return text;
}


ChromaKeyPanel::ChromaKeyPanel(std::shared_ptr<core::EyedropperController> eyedropper,
                               std::shared_ptr<const core::CoreLocalizations> coreTexts, bool pt,
                               Callbacks callbacks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      eyedropper_(std::move(eyedropper)),
      callbacks_(std::move(callbacks)),
      shown_(defaultChromaKeyConfig()),
      hint_(pt ? "Clique no vídeo para escolher a cor. Esc para cancelar."
               : "Click the video to pick the colour. Esc to cancel."),
      back_(pt ? "Voltar" : "Back") {
  set_size_request(350, -1);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_markup("<b>Chroma Key</b>");
  title->set_xalign(0);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->pack_start(*title, true, true);
  header->pack_start(*Gtk::make_managed<Gtk::Label>(pt ? "Pré-visualização" : "Preview"), false, false);
  header->pack_start(preview_, false, false);
  header->set_margin_start(8);
  header->set_margin_end(8);
  header->set_margin_top(8);
  pack_start(*header, false, false);

  // The colour row: a tap opens the wheel; its own button starts and ends picking from the video.
  auto* colorBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* colorLabel = Gtk::make_managed<Gtk::Label>(pt ? "Cor" : "Color");
  colorLabel->set_xalign(0);
  auto* icon = Gtk::make_managed<Gtk::Label>();
  icon->set_markup("<span font_family=\"Symbols Outlined\" size=\"18432\">\xee\x8e\xb8</span>");  // U+E3B8
  eyedropperButton_.add(*icon);
  eyedropperButton_.set_relief(Gtk::RELIEF_NONE);
  eyedropperButton_.set_tooltip_text(pt ? "Escolher a cor no vídeo" : "Pick the colour from the video");
  swatch_.set_size_request(24, 24);
  connectHandler(swatch_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) {
    auto c = shown_.targetColor;
    cr->arc(12, 12, 10, 0, 2 * M_PI);
    cr->set_source_rgb(c.r, c.g, c.b);
    cr->fill_preserve();
    cr->set_source_rgb(1, 1, 1);
    cr->set_line_width(2);
    cr->stroke();
    return true;
  });
  colorBox->pack_start(*colorLabel, true, true);
  colorRow_.add(*colorBox);
  colorRow_.set_relief(Gtk::RELIEF_NONE);
  // The whole row takes the tap, and the pointing hand says so.
  connectHandler(colorRow_.signal_realize(), [this] {
    if (GdkWindow* input = gtk_button_get_event_window(colorRow_.gobj()))
      gdk_window_set_cursor(input, Gdk::Cursor::create(colorRow_.get_display(), "pointer")->gobj());
  });
  // Each option stands in its own rounded box on the editor's high surface container.
  const auto& scheme = core::altTheme().colorScheme;
  const auto& dims = core::appDimensions;
  char optionCss[160];
  std::snprintf(optionCss, sizeof optionCss, "box { background-color: %s; border-radius: %.0fpx; padding: %.0fpx; }",
                core::cssColor(scheme.surfaceContainerHigh).c_str(), dims.radius.xs, dims.padding.xs);
  auto optionBox = [this, css = std::string(optionCss)] {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    box->set_name("chroma_key_option");
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    box->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    optionBoxes_.push_back(box);
    options_.pack_start(*box, false, false);
    return box;
  };
  auto* colorOption = optionBox();
  auto* colorLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  colorLine->pack_start(colorRow_, true, true);
  colorLine->pack_start(eyedropperButton_, false, false);
  colorLine->pack_start(swatch_, false, false);
  colorOption->pack_start(*colorLine, false, false);
  hint_.set_no_show_all(true);
  hint_.set_line_wrap(true);
  hint_.set_xalign(0);
  hint_.get_style_context()->add_class("body-small");
  colorOption->pack_start(hint_, false, false);

  for (auto* slider : {&threshold_, &smoothness_}) {
    slider->set_range(0.0, 1.0);
    slider->set_draw_value(false);
    slider->set_increments(0.01, 0.1);
    slider->set_hexpand(true);
  }
  auto* thresholdRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  thresholdRow->pack_start(threshold_, true, true);
  thresholdRow->pack_start(thresholdText_, false, false);
  auto* smoothnessRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  smoothnessRow->pack_start(smoothness_, true, true);
  smoothnessRow->pack_start(smoothnessText_, false, false);
  auto* thresholdLabel = Gtk::make_managed<Gtk::Label>(pt ? "Limiar" : "Threshold");
  thresholdLabel->set_xalign(0);
  auto* smoothnessLabel = Gtk::make_managed<Gtk::Label>(pt ? "Suavidade" : "Smoothness");
  smoothnessLabel->set_xalign(0);
  auto* thresholdOption = optionBox();
  thresholdOption->pack_start(*thresholdLabel, false, false);
  thresholdOption->pack_start(*thresholdRow, false, false);
  auto* smoothnessOption = optionBox();
  smoothnessOption->pack_start(*smoothnessLabel, false, false);
  smoothnessOption->pack_start(*smoothnessRow, false, false);

  core::ColorPickerInlineOptions wheelOptions;
  wheelOptions.color = core::Color(shown_.targetColor.toArgb());
  wheelOptions.pickerType = core::ColorPickerType::wheel;
  wheelOptions.onColorChanged = [this](core::Color c) {
    if (!updating_ && callbacks_.color) callbacks_.color(c);
  };
  wheel_ = std::make_unique<core::ColorPickerInline>(wheelOptions, std::move(coreTexts));
  wheelPage_.pack_start(*wheel_, false, false);
  wheelPage_.pack_start(back_, false, false);

  pages_.add(options_, "options");
  pages_.add(wheelPage_, "wheel");
  pages_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  pages_.set_transition_duration(200);
  pages_.set_margin_start(8);
  pages_.set_margin_end(8);
  pages_.set_margin_bottom(8);
  pack_start(pages_, true, true);

  connectHandler(preview_.property_active().signal_changed(), [this] {
    if (!updating_ && callbacks_.preview) callbacks_.preview(preview_.get_active());
  });
  connectHandler(threshold_.signal_value_changed(), [this] {
    thresholdText_.set_text(chromaKeyValueText(threshold_.get_value()));
    if (!updating_ && callbacks_.threshold) callbacks_.threshold(threshold_.get_value());
  });
  connectHandler(smoothness_.signal_value_changed(), [this] {
    smoothnessText_.set_text(chromaKeyValueText(smoothness_.get_value()));
    if (!updating_ && callbacks_.smoothness) callbacks_.smoothness(smoothness_.get_value());
  });
  connectHandler(colorRow_.signal_clicked(), [this] {
    if (eyedropper_) eyedropper_->cancel();
    pages_.set_visible_child("wheel");
  });
  connectHandler(back_.signal_clicked(), [this] { pages_.set_visible_child("options"); });
  connectHandler(eyedropperButton_.signal_toggled(), [this] {
    if (updating_ || !eyedropper_) return;
    if (eyedropperButton_.get_active() != eyedropper_->isActive()) eyedropper_->toggle();
  });
  if (eyedropper_) eyedropperListener_ = eyedropper_->addListener([this] { refreshEyedropper(); });
  setConfig(std::nullopt);
  show_all_children();
  pages_.set_visible_child("options");
}

ChromaKeyPanel::~ChromaKeyPanel() {
  if (eyedropper_ && eyedropperListener_) eyedropper_->removeListener(eyedropperListener_);
}

void ChromaKeyPanel::setConfig(const std::optional<ChromaKeyConfig>& config) {
  shown_ = config.value_or(defaultChromaKeyConfig());
  updating_ = true;
  preview_.set_active(shown_.showPreview);
  threshold_.set_value(shown_.threshold);
  smoothness_.set_value(shown_.smoothness);
  thresholdText_.set_text(chromaKeyValueText(shown_.threshold));
  smoothnessText_.set_text(chromaKeyValueText(shown_.smoothness));
  wheel_->selectColor(core::Color(shown_.targetColor.toArgb()));
  updating_ = false;
  swatch_.queue_draw();
}

void ChromaKeyPanel::refreshEyedropper() {
  bool active = eyedropper_ && eyedropper_->isActive();
  updating_ = true;
  eyedropperButton_.set_active(active);
  updating_ = false;
  hint_.set_visible(active);
}

}  // namespace veltra::match_analysis::annotate
