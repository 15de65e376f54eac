// The analysis scene on screen at 1280 x 720 over a 1920 x 1080 cut: an arrow drawn, selected, moved and reshaped
// with the pointer, copied and finished through its menu; a quadrilateral restyled through its controls.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <cstring>
#include <optional>

#include "ui_waits.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/arrow/arrow.h"
#include "annotate_video_cut/game/annotations/field_of_view/field_of_view.h"
#include "annotate_video_cut/game/annotations/quadrilateral/quadrilateral.h"
#include "annotate_video_cut/game/annotations/text/text.h"
#include "annotate_video_cut/game/helpers/configuration_controls.h"
#include "annotate_video_cut/game/mixins/overlay_annotation_menu_view.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/scene/scene_view.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_image.h"

namespace veltra::match_analysis::game {
namespace {

namespace uit = match_analysis::testing::ui;

template <class W>
W* findNamed(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) {
    if (auto* w = dynamic_cast<W*>(&root)) return w;
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : c->get_children()) {
      if (auto* w = findNamed<W>(*child, name)) return w;
    }
  }
  return nullptr;
}

template <class W>
W* findFirst(Gtk::Widget& root) {
  if (auto* w = dynamic_cast<W*>(&root)) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : c->get_children()) {
      if (auto* w = findFirst<W>(*child)) return w;
    }
  }
  return nullptr;
}

// The label over a control, or empty when it shows none.
std::string shownLabel(Gtk::Widget& panel, const std::string& control) {
  auto* box = findNamed<Gtk::Box>(panel, control);
  if (!box) return "<no such control>";
  for (auto* child : box->get_children()) {
    auto* label = dynamic_cast<Gtk::Label*>(child);
    if (label && label->get_style_context()->has_class("configuration-label")) return label->get_text();
  }
  return "";
}

TEST(AnalysisSceneViewTest, IconButtonRowsShowNoLabelWhereTheOtherControlsShowTheirs) {
  uit::initToolkit();
  auto cone = FieldOfView::init("cone", Tsid(1), 0, 10, 1.0);
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en", "GB"));
  auto groups = configurationsOf(*cone);
  ASSERT_GE(groups.size(), 2u);
  ConfigurationsPanel shape(std::move(groups[0]), en);
  ConfigurationsPanel wave(std::move(groups[1]), en);
  struct Case {
    Gtk::Widget* panel;
    const char* control;
    const char* label;
  } cases[] = {{&wave, "_WaveEnabledConfiguration", ""},
               {&wave, "WaveColorConfiguration", "Wave color"},
               {&wave, "WaveColorOpacity", "Wave opacity"},
               {&shape, "FillColorConfiguration", "Fill color"},
               {&shape, "BorderTypeConfiguration", "Border type"}};
  for (const auto& c : cases) EXPECT_EQ(shownLabel(*c.panel, c.control), c.label) << c.control;
}

// A dashed arrow has no head: its head sliders take no input and their labels are faded; the others are not.
TEST(AnalysisSceneViewTest, ASliderThatTakesNoInputShowsItsLabelFaded) {
  uit::initToolkit();
  auto dashed = Arrow::init("dashed", Tsid(1), 0, 10, 1.0);
  dashed->setFillType(ArrowFillType::dashed);
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en", "GB"));
  auto groups = configurationsOf(*dashed);
  ASSERT_FALSE(groups.empty());
  ConfigurationsPanel panel(std::move(groups[0]), en);
  struct Case {
    const char* control;
    bool enabled;
  } cases[] = {{"ArrowHeadWidthConfiguration", false},
               {"ArrowHeadLengthConfiguration", false},
               {"ArrowCurvatureConfiguration", false},
               {"ArrowLineWidthConfiguration", true},
               {"ArrowHeightConfiguration", true}};
  for (const auto& c : cases) {
    auto* box = findNamed<Gtk::Box>(panel, c.control);
    ASSERT_NE(box, nullptr) << c.control;
    auto* scale = findFirst<Gtk::Scale>(*box);
    auto* label = findFirst<Gtk::Label>(*box);
    ASSERT_TRUE(scale && label) << c.control;
    EXPECT_EQ(scale->get_sensitive(), c.enabled) << c.control;
    // The toolkit keeps opacity in steps of 1/255.
    EXPECT_NEAR(label->get_opacity(), c.enabled ? 1.0 : 0.38, 1.0 / 255) << c.control;
  }
}

// Rows of icons: the arrow's chosen direction is filled in the primary colour, a text's chosen alignment is a filled
// tonal button; the options not chosen are not filled.
TEST(AnalysisSceneViewTest, TheChosenOptionOfARowOfIconsIsFilled) {
  uit::initToolkit();
  const auto& scheme = core::altTheme().colorScheme;
  std::shared_ptr<GameAnnotation> arrow = Arrow::init("a", Tsid(1), 0, 10, 1.0);
  std::shared_ptr<GameAnnotation> text = Text::init("t", Tsid(2), 0, 10, 1.0);
  struct Case {
    std::shared_ptr<GameAnnotation> annotation;
    const char* chosen;
    const char* other;
    core::Color fill;
  } cases[] = {{arrow, "forward", "backward", scheme.primary}, {text, "center", "start", scheme.secondaryContainer}};
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en", "GB"));
  auto fillOf = [](Gtk::Widget& w) -> std::optional<std::uint32_t> {
    auto pixels = platform::ui::drawWidgetPixels(w, 1);
    if (!pixels) return std::nullopt;
    std::uint32_t v = 0;
    std::memcpy(&v, pixels->data.data() + static_cast<std::size_t>(pixels->height / 2) * pixels->stride + 4 * 4, 4);
    return v & 0xFFFFFFu;
  };
  for (const auto& c : cases) {
    Gtk::Window window;
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 0);
    std::vector<std::unique_ptr<ConfigurationsPanel>> panels;
    for (auto& group : configurationsOf(*c.annotation)) {
      panels.push_back(std::make_unique<ConfigurationsPanel>(std::move(group), en));
      column.pack_start(*panels.back(), false, false);
    }
    window.add(column);
    window.show_all();
    auto* chosen = findNamed<Gtk::ToggleButton>(column, c.chosen);
    auto* other = findNamed<Gtk::ToggleButton>(column, c.other);
    ASSERT_TRUE(chosen && other) << c.chosen;
    ASSERT_TRUE(uit::iterateUntil([&] { return chosen->get_allocated_width() > 8; }, 20000));
    uit::iterateFrames(*chosen);
    EXPECT_EQ(fillOf(*chosen), c.fill.value & 0xFFFFFFu) << c.chosen;
    EXPECT_NE(fillOf(*other), c.fill.value & 0xFFFFFFu) << c.other;
    window.remove();
  }
}

TEST(AnalysisSceneViewTest, AnArrowIsDrawnMovedReshapedAndCopiedWithThePointerAndAShapeIsRestyled) {
  uit::initToolkit();
  platform::async::Loop loop;
  loop.attach();
  platform::async::Loop::Scope scope(loop);

  std::vector<std::shared_ptr<GameAnnotation>> duplicated;
  std::vector<Tsid> deselected;
  std::shared_ptr<AnalysisGame> game;
  AnalysisGameCallbacks callbacks;
  callbacks.getPosition = [] { return std::chrono::microseconds(0); };
  // As the editor does: a finished creation is stored and added to the scene.
  callbacks.onAnnotationAdded = [&](std::shared_ptr<GameAnnotation> a) { (void)game->addAnnotation(a); };
  callbacks.onDuplicate = [&](std::shared_ptr<GameAnnotation> a) { duplicated.push_back(a); };
  callbacks.onDeselect = [&](Tsid id) { deselected.push_back(id); };
  game = std::make_shared<AnalysisGame>(platform::scene::Vec2{1920, 1080}, callbacks);

  Gtk::Window window;
  window.set_default_size(1280, 820);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 0);
  platform::scene::SceneView view(game);
  view.set_size_request(1280, 720);
  column.pack_start(view, true, true);
  window.add(column);
  attachAnnotationOverlays(view, *game);
  window.show_all();
  auto& canvas = view.canvas();
  ASSERT_TRUE(uit::iterateUntil([&] { return canvas.get_allocated_width() == 1280; }, 20000));
  ASSERT_EQ(canvas.get_allocated_height(), 720);

  // Draw: a drag from (200, 200) to (500, 300) on screen, (300, 300) to (750, 450) in the video.
  game->startAnnotationCreation(Arrow::init("arrow", Tsid(1), 0, 10, game->annotationsRatio()));
  ASSERT_TRUE(uit::iterateUntil([&] { return game->creationInput() && game->creationInput()->isMounted(); }, 20000));
  uit::drag(canvas, 200, 200, canvas, 500, 300);
  ASSERT_TRUE(uit::iterateUntil([&] { return game->getAnnotationById<Arrow>(Tsid(1)) != nullptr; }, 20000));
  auto* arrow = game->getAnnotationById<Arrow>(Tsid(1));
  EXPECT_NEAR(arrow->position().x, 300, 3);
  EXPECT_NEAR(arrow->position().y, 300, 3);
  EXPECT_NEAR(arrow->p2().x, 450, 6);
  EXPECT_NEAR(arrow->p2().y, 150, 6);

  // Select: a click on its body shows the menu below it.
  uit::click(canvas, 350, 250);
  ASSERT_TRUE(uit::iterateUntil([&] { return game->menuPlacement() && game->menuPlacement()->visible; }, 20000));
  EXPECT_TRUE(arrow->inEditMode());
  auto* menu = view.overlayWidget(AnalysisGame::kMenuOverlay);
  ASSERT_NE(menu, nullptr);

  // Move: the body 60 pixels down on screen is 90 in the video.
  uit::drag(canvas, 350, 250, canvas, 350, 310);
  ASSERT_TRUE(uit::iterateUntil([&] { return arrow->position().y > 380; }, 20000));
  EXPECT_NEAR(arrow->position().y, 390, 4);
  EXPECT_TRUE(arrow->inEditMode());

  // Reshape: the tip's grip, at the tip on screen, 60 pixels to the right.
  auto tip = game->videoToView(arrow->position() + arrow->p2());
  uit::drag(canvas, tip.x, tip.y, canvas, tip.x + 60, tip.y);
  ASSERT_TRUE(uit::iterateUntil([&] { return arrow->p2().x > 520; }, 20000));
  EXPECT_NEAR(arrow->p2().x, 540, 6);
  EXPECT_NEAR(arrow->position().y, 390, 4);  // the grip took the drag, not the body

  // The menu stands centred 12 pixels below the arrow's box.
  ASSERT_TRUE(uit::iterateUntil([&] {
    auto* m = view.overlayWidget(AnalysisGame::kMenuOverlay);
    if (!m || !game->menuPlacement()) return false;
    auto box = arrow->annotationBoundingBox();
    auto below = game->videoToView(box.topLeft + platform::scene::Vec2{box.size.x / 2, box.size.y});
    int x = 0, y = 0;
    m->translate_coordinates(canvas, 0, 0, x, y);
    return std::abs(x + m->get_allocated_width() / 2.0 - below.x) < 3 && std::abs(y - (below.y + 12)) < 3;
  }, 20000));
  const char* png = "analysis_scene_view.png";
  ASSERT_TRUE(uit::snapshot(window, png));

  // Copy: the host is asked for a copy; the arrow leaves edit mode.
  auto* copy = findNamed<Gtk::Button>(*menu, "copy");
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->get_sensitive());
  uit::click(*copy);
  ASSERT_TRUE(uit::iterateUntil([&] { return duplicated.size() == 1; }, 20000));
  EXPECT_EQ(duplicated[0].get(), arrow);
  EXPECT_FALSE(arrow->inEditMode());
  ASSERT_TRUE(uit::iterateUntil([&] { return view.overlayWidget(AnalysisGame::kMenuOverlay) == nullptr; }, 20000));

  // Done: selected again, then finished from the menu.
  auto body = game->videoToView(arrow->position() + arrow->p2() * 0.4);
  uit::click(canvas, body.x, body.y);
  ASSERT_TRUE(uit::iterateUntil([&] { return game->menuPlacement() && game->menuPlacement()->visible; }, 20000));
  auto* done = findNamed<Gtk::Button>(*view.overlayWidget(AnalysisGame::kMenuOverlay), "done");
  ASSERT_NE(done, nullptr);
  deselected.clear();
  uit::click(*done);
  ASSERT_TRUE(uit::iterateUntil([&] { return !arrow->inEditMode(); }, 20000));
  EXPECT_EQ(deselected, std::vector<Tsid>{Tsid(1)});

  // A quadrilateral restyled through its colour row and sliders.
  auto quad = Quadrilateral::init("q", Tsid(2), 0, 10, game->annotationsRatio());
  Json m = quad->metadataToJson();
  m["p2"] = Vector2JsonConverter::toJson({400, 0});
  m["p3"] = Vector2JsonConverter::toJson({0, 250});
  m["p4"] = Vector2JsonConverter::toJson({400, 250});
  m["position"] = KeyframesMapConverter::toJson({{0.0, {1200, 600}}});
  quad->populateMetadataFromJson(m);
  (void)game->addAnnotation(quad);
  // The pattern options' pictures come from the module's assets.
  core::setAssetsRoot(std::string(VELTRA_SOURCE_DIR) + "/assets");
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en", "GB"));
  auto groups = configurationsOf(*quad);
  ConfigurationsPanel panel(std::move(groups[0]), en);
  column.pack_start(panel, false, false);
  window.show_all();
  ASSERT_TRUE(uit::iterateUntil([&] { return panel.get_allocated_width() > 1 && quad->isMounted(); }, 20000));

  auto* fillRow = findNamed<Gtk::Box>(panel, "FillColorConfiguration");
  ASSERT_NE(fillRow, nullptr);
  std::vector<Gtk::Button*> swatches;
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_name().raw().rfind("colour_recent_", 0) == 0) {
      swatches.push_back(b);
    }
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : c->get_children()) collect(*child);
    }
  };
  collect(*fillRow);
  ASSERT_EQ(swatches.size(), ConfigurationsPanel::palette().size());
  const std::uint32_t before = quad->style().fillColor;
  uit::click(*swatches[2]);  // blue, keeping the fill's opacity
  ASSERT_TRUE(uit::iterateUntil([&] { return (quad->style().fillColor & 0xFFFFFF) == 0x4472C4; }, 20000));
  auto* colourRow = findFirst<ColourRow>(*fillRow);
  ASSERT_NE(colourRow, nullptr);
  EXPECT_EQ(colourRow->recentColours().front(), before) << "the replaced colour is offered first";
  EXPECT_EQ(colourRow->recentColours().size(), 7u);
  // The picker opens with Cancel and "Select color"; Cancel leaves the colour as it was.
  ASSERT_TRUE(uit::iterateUntil([&] { return findNamed<Gtk::Button>(*fillRow, "colour_picker") != nullptr; }, 20000));
  uit::click(*findNamed<Gtk::Button>(*fillRow, "colour_picker"));
  ASSERT_TRUE(uit::iterateUntil([&] { return colourRow->picker() && colourRow->picker()->get_mapped(); }, 20000));
  auto* select = findNamed<Gtk::Button>(*colourRow->picker(), "colour_picker_select");
  auto* cancel = findNamed<Gtk::Button>(*colourRow->picker(), "colour_picker_cancel");
  ASSERT_TRUE(select && cancel);
  EXPECT_EQ(select->get_label(), "Select color");
  const std::uint32_t picked = quad->style().fillColor;
  uit::click(*cancel);
  uit::drain();
  EXPECT_EQ(quad->style().fillColor, picked);
  EXPECT_FALSE(colourRow->picker()->get_visible());
  EXPECT_EQ(quad->style().fillColor >> 24, 0x3Eu);

  auto* opacity = findFirst<Gtk::Scale>(*findNamed<Gtk::Box>(panel, "FillColorOpacity"));
  auto* width = findFirst<Gtk::Scale>(*findNamed<Gtk::Box>(panel, "BorderWidthConfiguration"));
  ASSERT_TRUE(opacity && width);
  opacity->set_value(0.8);
  width->set_value(0.5);
  EXPECT_EQ(quad->style().fillColor >> 24, 204u);
  EXPECT_EQ(quad->style().borderWidth, 10);
  // The fill and border types are pictures, the chosen one in the primary colour, the other in the outline colour.
  const auto& scheme = core::altTheme().colorScheme;
  auto pictureInk = [&](const std::string& option) -> std::optional<std::uint32_t> {
    auto* button = findNamed<Gtk::ToggleButton>(panel, option);
    auto* picture = button ? findFirst<core::ColoredSvg>(*button) : nullptr;
    if (!picture || !button->get_label().empty()) return std::nullopt;
    return picture->color().value;
  };
  struct Shown {
    const char* option;
    core::Color ink;
  };
  for (const Shown& c : {Shown{"filled", scheme.primary}, Shown{"diagonalStripes", scheme.outline},
                         Shown{"solid", scheme.primary}, Shown{"dashed", scheme.outline}}) {
    EXPECT_EQ(pictureInk(c.option), c.ink.value) << c.option;
  }
  auto* stripes = findNamed<Gtk::ToggleButton>(panel, "diagonalStripes");
  ASSERT_NE(stripes, nullptr);
  uit::click(*stripes);
  ASSERT_TRUE(uit::iterateUntil([&] { return quad->style().fillType == FillType::diagonalStripes; }, 20000));
  ASSERT_TRUE(uit::iterateUntil([&] { return pictureInk("diagonalStripes") == scheme.primary.value; }, 20000));
  EXPECT_EQ(pictureInk("filled"), scheme.outline.value);
  canvas.queue_draw();
  uit::drain();

  const char* styled = "analysis_scene_view_styled.png";
  ASSERT_TRUE(uit::snapshot(window, styled));
  auto stats = uit::imageStats(styled);
  EXPECT_GT(stats.distinctColours, 20);

  // Text typed in place: the field takes the focus where the analyst clicked, and Enter finishes.
  struct Note : GameAnnotation, TextFieldCreationAnnotation {
    using GameAnnotation::GameAnnotation;
    AnnotationType type() const override { return AnnotationType::text; }
    void renderTemporary(cairo_t*, const std::string& t, platform::scene::Vec2) override { text = t; }
    std::string text;
  };
  auto note = std::make_shared<Note>(Tsid(3), "note", 0, 10);
  uit::activate(window);
  game->startAnnotationCreation(note);
  ASSERT_TRUE(uit::iterateUntil([&] { return game->creationInput() && game->creationInput()->isMounted(); }, 20000));
  uit::click(canvas, 640, 500);
  ASSERT_TRUE(uit::iterateUntil([&] {
    auto* f = view.overlayWidget(AnalysisGame::kTextFieldOverlay);
    return f && f->has_focus() && game->textFieldPlacement() && game->textFieldPlacement()->visible;
  }, 20000));
  for (guint key : {GDK_KEY_G, GDK_KEY_o}) uit::pressKey(window, key);
  canvas.queue_draw();
  ASSERT_TRUE(uit::iterateUntil([&] { return note->text == "Go"; }, 20000));
  uit::pressKey(window, GDK_KEY_Return);
  ASSERT_TRUE(uit::iterateUntil([&] { return game->getAnnotationById(Tsid(3)) != nullptr; }, 20000));
  EXPECT_EQ(note->position(), game->viewToVideo({640, 500}));
  EXPECT_EQ(view.overlayWidget(AnalysisGame::kTextFieldOverlay), nullptr);
  loop.detach();
}

}  // namespace
}  // namespace veltra::match_analysis::game
