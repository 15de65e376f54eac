// The chroma-key settings in a real window: defaults without a setting, every change sent at once, the colour
// row opening the wheel and ending picking from the video.

#include <gtest/gtest.h>
#include <gdkmm/cursor.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/ui/chroma_key_panel.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/dimensions.h"
#include "veltra/core/shared/widgets/eyedropper.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;

TEST(ChromaKeyPanelTest, APixelPickedFromTheVideoIsStoredOpaqueAndAWheelColourAsReported) {
  struct Case {
    ChromaColorSource source;
    std::uint32_t chosen, stored;
  };
  for (const Case& c : {Case{ChromaColorSource::videoPixel, 0x8020A030u, 0xFF20A030u},
                        Case{ChromaColorSource::videoPixel, 0xFF20A030u, 0xFF20A030u},
                        Case{ChromaColorSource::wheel, 0x8020A030u, 0x8020A030u},
                        Case{ChromaColorSource::wheel, 0xFF20A030u, 0xFF20A030u}}) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(chromaKeyColorToStore(persistence::Color::fromArgb(c.chosen), c.source).toArgb(), c.stored);
  }
}

TEST(ChromaKeyPanelTest, ChangesAreSentAtOnceAndTheColourRowOpensTheWheelAndEndsPicking) {
  uit::initToolkit();
  platform::async::Loop loop;
  loop.attach();
  {
    platform::async::Loop::Scope scope{loop};
    auto eyedropper = std::make_shared<core::EyedropperController>();
    std::vector<double> thresholds, smoothnesses;
    std::vector<bool> previews;
    ChromaKeyPanel::Callbacks callbacks;
    callbacks.threshold = [&](double v) { thresholds.push_back(v); };
    callbacks.smoothness = [&](double v) { smoothnesses.push_back(v); };
    callbacks.preview = [&](bool v) { previews.push_back(v); };
    ChromaKeyPanel panel(eyedropper, core::lookupCoreLocalizations(core::Locale("en")), false, callbacks);
    Gtk::Window window;
    window.add(panel);
    window.show_all();
    ASSERT_TRUE(uit::iterateUntil([&] { return panel.get_allocated_width() >= 350; }, 20000));

    // No setting yet: the defaults, and showing them sends nothing.
    EXPECT_EQ(panel.thresholdText().get_text(), "0.06");
    EXPECT_EQ(panel.smoothnessText().get_text(), "0.10");
    EXPECT_FALSE(panel.previewSwitch().get_active());
    EXPECT_TRUE(thresholds.empty() && smoothnesses.empty() && previews.empty());
    // The colour row shows the pointing hand; the picking hint is in the small body text.
    GdkWindow* rowInput = gtk_button_get_event_window(panel.colorRow().gobj());
    ASSERT_NE(rowInput, nullptr);
    EXPECT_EQ(gdk_window_get_cursor(rowInput), Gdk::Cursor::create(panel.get_display(), "pointer")->gobj());
    EXPECT_TRUE(panel.hint().get_style_context()->has_class("body-small"));
    // The colour, threshold and smoothness stand each in a rounded box on the high surface container.
    ASSERT_EQ(panel.optionBoxes().size(), 3u);
    const auto container = core::altTheme().colorScheme.surfaceContainerHigh;
    for (Gtk::Box* box : panel.optionBoxes()) {
      auto context = box->get_style_context();
      GdkRGBA ground{};
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_style_context_get_background_color(context->gobj(), GTK_STATE_FLAG_NORMAL, &ground);
      G_GNUC_END_IGNORE_DEPRECATIONS
      EXPECT_EQ(static_cast<int>(ground.red * 255 + 0.5), container.red());
      EXPECT_EQ(static_cast<int>(ground.green * 255 + 0.5), container.green());
      EXPECT_EQ(static_cast<int>(ground.blue * 255 + 0.5), container.blue());
      int corner = 0;
      gtk_style_context_get(context->gobj(), GTK_STATE_FLAG_NORMAL, "border-radius", &corner, nullptr);
      EXPECT_EQ(corner, static_cast<int>(core::appDimensions.radius.xs));
      GtkBorder inner{};
      gtk_style_context_get_padding(context->gobj(), GTK_STATE_FLAG_NORMAL, &inner);
      EXPECT_EQ(inner.left, static_cast<int>(core::appDimensions.padding.xs));
      EXPECT_TRUE(box->is_ancestor(panel));
    }
    EXPECT_TRUE(panel.colorRow().is_ancestor(*panel.optionBoxes()[0]));
    EXPECT_TRUE(panel.thresholdSlider().is_ancestor(*panel.optionBoxes()[1]));
    EXPECT_TRUE(panel.smoothnessSlider().is_ancestor(*panel.optionBoxes()[2]));

    panel.thresholdSlider().set_value(0.25);
    panel.smoothnessSlider().set_value(0.5);
    uit::click(panel.previewSwitch());
    ASSERT_EQ(thresholds.size(), 1u);
    EXPECT_DOUBLE_EQ(thresholds[0], 0.25);
    EXPECT_EQ(panel.thresholdText().get_text(), "0.25");
    ASSERT_EQ(smoothnesses.size(), 1u);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(previews[0]);

    // The editor's setting is shown without being sent back.
    panel.setConfig(ChromaKeyConfig{persistence::Color::fromArgb(0xFF20A030), 0.4, 0.2, false});
    EXPECT_EQ(panel.thresholdText().get_text(), "0.40");
    EXPECT_EQ(thresholds.size(), 1u);
    EXPECT_EQ(previews.size(), 1u);

    uit::click(panel.eyedropperButton());
    EXPECT_TRUE(eyedropper->isActive());
    uit::drain();
    EXPECT_TRUE(panel.hint().get_visible());
    uit::click(panel.colorRow());
    EXPECT_FALSE(eyedropper->isActive());
    EXPECT_FALSE(panel.hint().get_visible());
    EXPECT_TRUE(panel.showsWheel());
    ASSERT_TRUE(uit::iterateUntil([&] {
      return panel.backButton().get_mapped() && panel.backButton().get_allocated_width() > 1;
    }, 20000));
    uit::click(panel.backButton());
    EXPECT_FALSE(panel.showsWheel());
    window.hide();
  }
  loop.detach();
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
