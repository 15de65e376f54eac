#include "annotate_video_cut/widgets/annotations_toolbar/annotations_controls_row.h"

#include <cmath>

#include "veltra/core/shared/widgets/eyedropper.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::annotate {

namespace {

constexpr std::uint32_t kSkipPreviousGlyph = 0xE045;
constexpr std::uint32_t kSkipNextGlyph = 0xE044;
constexpr std::uint32_t kChromaGlyph = 0xE72E;
constexpr std::uint32_t kCutsLibraryGlyph = 0xF49A;

core::IconLabel* iconButton(Gtk::Button& button, std::uint32_t glyph, core::Color colour, core::Color background) {
  auto* icon = Gtk::make_managed<core::IconLabel>(glyph, 24, colour);
  button.add(*icon);
  button.set_focus_on_click(false);
  button.set_valign(Gtk::ALIGN_CENTER);
  setToolbarCss(button, "button { background-image: none; background-color: " + toolbarCssColour(background) +
                            "; border: none; box-shadow: none; border-radius: 20px; min-width: 40px; "
                            "min-height: 40px; padding: 0; }");
  return icon;
}

Gtk::Widget* gap(int width) {
  auto* g = Gtk::make_managed<Gtk::Box>();
  g->set_size_request(width, -1);
  return g;
}

}  // namespace

AnnotationsControlsRow::AnnotationsControlsRow(platform::async::Stream<EditorToolbarsState> states,
                                               EditorToolbarsState initial,
                                               std::shared_ptr<AnnotationsToolbarViewController> controller,
                                               const core::ColorScheme& scheme, const ToolbarTexts& texts,
                                               EditorToolbarsEvents events, Gtk::Widget* descriptionToggle,
                                               Gtk::Widget* chromaPanel)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      controller_(std::move(controller)),
      texts_(texts),
      events_(std::move(events)) {
  set_name("annotations_controls_row");
  set_margin_start(20);
  set_margin_end(16);
  set_margin_top(6);
  set_margin_bottom(6);
  core::Color playback = scheme.onSecondaryContainer;
  // The skip buttons have no action: always shown disabled, their symbols at the disabled 38 % (a symbol's own
  // colour is not dimmed by the toolkit).
  const core::Color disabled = playback.withAlpha(static_cast<std::uint8_t>(std::lround(0.38 * 255)));
  iconButton(skipBack_, kSkipPreviousGlyph, disabled, core::Color(0));
  skipBack_.set_sensitive(false);
  playIcon_ = iconButton(play_, kPlayGlyph, playback, core::Color(0));
  play_.set_name("annotations_play_button");
  iconButton(skipForward_, kSkipNextGlyph, disabled, core::Color(0));
  skipForward_.set_sensitive(false);
  connectHandler(play_.signal_clicked(), [this] {
    if (playing_) {
      sendToolbarEvent(events_.pause);
    } else {
      sendToolbarEvent(events_.play);
    }
  });
  pack_start(skipBack_, false, false);
  pack_start(*gap(12), false, false);
  pack_start(play_, false, false);
  pack_start(*gap(12), false, false);
  pack_start(skipForward_, false, false);
  pack_start(*gap(8), false, false);

  tools_ = std::make_unique<AnnotationsToolsBar>(scheme, texts_, events_, initial.tools);
  // Centred in all the width that is left.
  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  middle->set_center_widget(*tools_);
  middle->set_hexpand(true);
  tools_->set_hexpand(false);
  pack_start(*middle, true, true);
  pack_start(*gap(8), false, false);

  if (descriptionToggle) {
    descriptionToggle->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*descriptionToggle, false, false);
    controller_->setDescriptionButton(descriptionToggle);
    pack_start(*gap(8), false, false);
  }

  // The chroma-key menu: filled-tonal button; closing the menu by any means stops sampling and the preview.
  iconButton(chroma_, kChromaGlyph, scheme.onSecondaryContainer, scheme.secondaryContainer);
  chroma_.set_tooltip_text(texts_.configureChromaKey);
  chromaMenu_.set_modal(true);
  if (chromaPanel) {
    chromaMenu_.add(*chromaPanel);
    chromaPanel->show_all();
  }
  anchorToolbarMenu(chromaMenu_, chroma_, 175, 8);
  chromaMenu_.get_style_context()->add_class("menu");
  connectHandler(chroma_.signal_clicked(), [this] { controller_->chromaMenu().open(); });
  controller_->chromaMenu().bind([this] { chromaMenu_.popup(); }, [this] { chromaMenu_.popdown(); },
                                 [this] { return chromaMenu_.get_visible(); });
  connectHandler(chromaMenu_.signal_closed(), [this] {
    controller_->eyedropper()->cancel();
    sendToolbarEvent(events_.chromaMenuClosed);
  });
  pack_start(chroma_, false, false);
  pack_start(*gap(8), false, false);

  switch_ = std::make_unique<MultiSwitchChoice<AnnotationToolbarViewType>>(
      std::vector<ButtonMultiSwitchChoice<AnnotationToolbarViewType>>{
          {AnnotationToolbarViewType::timeline, "Timeline"}, {AnnotationToolbarViewType::editor, "Editor"}},
      controller_->value(), scheme, [this](AnnotationToolbarViewType v) { controller_->setValue(v); });
  pack_start(*switch_, false, false);
  pack_start(*gap(8), false, false);

  iconButton(cutsLibrary_, kCutsLibraryGlyph, scheme.onPrimary, scheme.primary);
  cutsLibrary_.set_tooltip_text(texts_.cutsLibrary);
  connectHandler(cutsLibrary_.signal_clicked(), [this] { sendToolbarEvent(events_.showCutsLibrary); });
  pack_start(cutsLibrary_, false, false);

  apply(initial);
  show_all_children();
  subscription_ = states.listen([this](EditorToolbarsState state) { apply(state); });
}

AnnotationsControlsRow::~AnnotationsControlsRow() {
  subscription_.cancel().ignore();
  controller_->chromaMenu().unbind();
  if (controller_->descriptionButton() && controller_->descriptionButton()->get_parent() == this) {
    controller_->setDescriptionButton(nullptr);
  }
}

void AnnotationsControlsRow::apply(const EditorToolbarsState& state) {
  ++statesApplied_;
  showPlaying(state.playing);
  tools_->setState(state.tools);
}

void AnnotationsControlsRow::showPlaying(bool playing) {
  playing_ = playing;
  playIcon_->setIcon(core::outlinedIcon(playing ? kPauseGlyph : kPlayGlyph));
  play_.set_tooltip_text(playing ? texts_.pause : texts_.play);
}

}  // namespace veltra::match_analysis::annotate
