// Shapes drawn by the pointer in a scene view over a real encrypted file: each finished shape is stored as the
// editor stores it, a restyle through the shape's controls reaches the stored row once, 500 ms after the last
// change, and the rows read back draw what was on screen.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scale.h>
#include <cairo.h>

#include <functional>

#include "display/screen_window.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/ring/ring.h"
#include "annotate_video_cut/game/annotations/text/text.h"
#include "annotate_video_cut/game/helpers/configuration_controls.h"
#include "annotate_video_cut/game/mixins/overlay_annotation_menu_view.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/platform/scene/scene_view.h"

namespace veltra::match_analysis::game {
namespace {

namespace ut = platform::ui::testing;
namespace p = persistence;
using namespace std::chrono_literals;

template <class W>
W* widgetNamed(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) {
    if (auto* w = dynamic_cast<W*>(&root)) return w;
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : c->get_children()) {
      if (auto* w = widgetNamed<W>(*child, name)) return w;
    }
  }
  return nullptr;
}

template <class W>
void widgetsOf(Gtk::Widget& root, std::vector<W*>& out) {
  if (auto* w = dynamic_cast<W*>(&root)) out.push_back(w);
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : c->get_children()) widgetsOf(*child, out);
  }
}

// The paused video under the shapes.
class DarkFrame : public scene::PositionComponent {
 public:
  DarkFrame() {
    setSize({1920, 1080});
    setPriority(-1000);
  }
  void render(cairo_t* cr) override {
    cairo_rectangle(cr, 0, 0, size().x, size().y);
    cairo_set_source_rgb(cr, 0.1, 0.35, 0.15);
    cairo_fill(cr);
  }
};

class StoredShapesScene : public testing::ScreenWindow {
 protected:
  StoredShapesScene() {
    auto project = newProject();
    cut = newCut(project.id, newVideo(project.id, importedAsset()).id, 0s, 20s).id;
    AnalysisGameCallbacks callbacks;
    callbacks.getPosition = [] { return Duration(0); };
    // As the editor does: a finished shape is stored and shown; a reported change is written to its row.
    callbacks.onAnnotationAdded = [this](std::shared_ptr<GameAnnotation> a) {
      pending.push_back(ma->addAnnotation(a->toAnnotation(cut, static_cast<std::int64_t>(pending.size()))));
      (void)game->addAnnotation(a);
    };
    callbacks.onMetadataChange = [this](Tsid id, const Json& metadata) {
      ++reports;
      AnnotationChanges changes;
      changes.metadata = p::JsonObject(metadata);
      pending.push_back(ma->updateAnnotation(id, changes));
    };
    game = std::make_shared<AnalysisGame>(Vec2{1920, 1080}, std::move(callbacks));
    view = std::make_unique<scene::SceneView>(game);
    view->set_size_request(1280, 720);
    column.pack_start(*view, false, false);
    window.set_default_size(1280, 900);
    show(&column);
    attachAnnotationOverlays(*view, *game);
    (void)game->world().add(std::make_shared<DarkFrame>());
  }
  ~StoredShapesScene() override {
    column.remove(*view);
    view.reset();
    game.reset();  // a report still waiting is sent now, while the writes can be kept
    for (auto& f : pending) f.ignore();
    ut::drain();
  }
  Vec2 toCanvas(Vec2 world) {
    auto& canvas = view->canvas();
    return {world.x * canvas.get_allocated_width() / 1920, world.y * canvas.get_allocated_height() / 1080};
  }
  std::vector<p::Annotation> stored() { return run([&] { return ma->getVideoCutAnnotations(cut); }); }
  const p::Annotation* storedRow(const std::vector<p::Annotation>& rows, Tsid id) {
    for (auto& r : rows) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }
  // Turns the toolkit and the window's loop until every write asked for so far has been made.
  bool written() {
    return until([&] {
      for (auto& f : pending) {
        if (!f.isCompleted()) return false;
      }
      return true;
    });
  }

  Tsid cut;
  std::shared_ptr<AnalysisGame> game;
  std::unique_ptr<scene::SceneView> view;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 0};
  std::vector<Future<p::Annotation>> pending;
  int reports = 0;
};

TEST_F(StoredShapesScene, ShapesDrawnByThePointerAreStoredAndARestyleReachesTheirRowsAfterTheDebounce) {
  auto& canvas = view->canvas();
  ASSERT_TRUE(until([&] { return canvas.get_allocated_width() > 1; }));

  // A ring by a click, a text by a click and typed words.
  auto ring = Ring::init("ring", idSource.next(), 0, 10, game->annotationsRatio());
  game->startAnnotationCreation(ring);
  ASSERT_TRUE(until([&] { return game->creationInput() && game->creationInput()->isMounted(); }));
  auto c = toCanvas({600, 700});
  ut::click(canvas, c.x, c.y);
  ASSERT_TRUE(until([&] { return ring->isMounted(); }));

  auto text = Text::init("text", idSource.next(), 0, 10, game->annotationsRatio());
  game->startAnnotationCreation(text);
  ASSERT_TRUE(until([&] { return game->creationInput() && game->creationInput()->isMounted(); }));
  c = toCanvas({1100, 300});
  ut::click(canvas, c.x, c.y);
  ASSERT_TRUE(until([&] {
    auto* f = view->overlayWidget(AnalysisGame::kTextFieldOverlay);
    return f && f->has_focus() && game->textFieldPlacement() && game->textFieldPlacement()->visible;
  }));
  for (guint key : {GDK_KEY_P, GDK_KEY_r, GDK_KEY_e, GDK_KEY_s, GDK_KEY_s}) ut::pressKey(window, key);
  ASSERT_TRUE(until([&] { return text->text() == "Press"; }));
  ut::pressKey(window, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return text->isMounted(); }));
  ASSERT_TRUE(written());
  auto rows = stored();
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_TRUE(storedRow(rows, ring->id()) && storedRow(rows, text->id()));
  EXPECT_EQ(storedRow(rows, text->id())->metadata.value["text"], "Press");
  std::string textDigest = p::DigestedValue::fromValue(storedRow(rows, text->id())->metadata.value).digest;

  // The ring restyled through its controls: a swatch clicked, then its opacity moved before any report.
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en", "GB"));
  auto groups = configurationsOf(*ring);
  ConfigurationsPanel panel(std::move(groups[0]), en);
  column.pack_start(panel, false, false);
  window.show_all();
  auto* fillRow = widgetNamed<Gtk::Box>(panel, "FillColorConfiguration");
  ASSERT_NE(fillRow, nullptr);
  std::vector<Gtk::Button*> swatches;
  widgetsOf(*fillRow, swatches);
  // The recent colours of the row (beside them: transparent and the picker).
  swatches.erase(std::remove_if(swatches.begin(), swatches.end(),
                                [](Gtk::Button* b) { return b->get_name().raw().rfind("colour_recent_", 0) != 0; }),
                 swatches.end());
  ASSERT_EQ(swatches.size(), ConfigurationsPanel::palette().size());
  ASSERT_TRUE(until([&] { return swatches[2]->get_allocated_width() > 1; }));
  settled(*swatches[2]);
  reports = 0;
  ut::click(*swatches[2]);  // blue
  ASSERT_TRUE(until([&] { return (ring->fillColor() & 0xFFFFFF) == 0x4472C4; }));
  std::vector<Gtk::Scale*> sliders;
  widgetsOf(*widgetNamed<Gtk::Box>(panel, "FillColorOpacity"), sliders);
  ASSERT_EQ(sliders.size(), 1u);
  sliders[0]->set_value(0.5);
  EXPECT_EQ(ring->fillColor(), 0x804472C4u);

  // One report 500 ms after the last change (the window's clock is moved by hand), holding both; the row gets it
  // and nothing else changes.
  host.loop.advance(499ms);
  ut::drain();
  EXPECT_EQ(reports, 0);
  host.loop.advance(1ms);
  ASSERT_TRUE(until([&] { return reports > 0; }));
  ASSERT_TRUE(written());
  EXPECT_EQ(reports, 1);
  rows = stored();
  auto* ringRow = storedRow(rows, ring->id());
  ASSERT_TRUE(ringRow);
  EXPECT_EQ(ringRow->metadata.value["fill_color"], 0x804472C4u);
  EXPECT_EQ(p::DigestedValue::fromValue(ringRow->metadata.value).digest,
            p::DigestedValue::fromValue(ring->metadataToJsonMap()).digest);
  EXPECT_EQ(p::DigestedValue::fromValue(storedRow(rows, text->id())->metadata.value).digest, textDigest);

  // The rows read back make the same shapes as those drawn; the ring's fill shows half blue over the frame.
  canvas.queue_draw();
  ut::drain();
  const char* png = "stored_shapes_scene.png";
  ASSERT_TRUE(ut::snapshot(window, png));
  {
    cairo_surface_t* shot = cairo_image_surface_create_from_png(png);
    ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
    auto pixel = [&](Vec2 world) {
      Vec2 c = toCanvas(world);
      int x = 0, y = 0;
      canvas.translate_coordinates(window, static_cast<int>(c.x), static_cast<int>(c.y), x, y);
      return *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(shot) +
                                                     y * cairo_image_surface_get_stride(shot) + x * 4);
    };
    std::uint32_t v = pixel(ring->position() + ring->size() * 0.5), frame = pixel({100, 100});
    // The typed words keep to one line on screen: nothing of them below their box.
    int below = 0, on = 0;
    for (double x = text->position().x; x < text->position().x + text->size().x; x += 1) {
      below += (pixel({x, text->position().y + text->size().y * 1.6}) & 0xFFFFFF) != (frame & 0xFFFFFF);
      on += ((pixel({x, text->position().y + text->size().y * 0.5}) >> 16) & 0xFF) > 0xA0;
    }
    EXPECT_EQ(below, 0);
    EXPECT_GT(on, 2);
    cairo_surface_destroy(shot);
    // Half of 0x4472C4 over the frame.
    for (int shift : {16, 8, 0}) {
      double blended = 0.5 * ((0x4472C4 >> shift) & 0xFF) + 0.5 * ((frame >> shift) & 0xFF);
      EXPECT_NEAR(static_cast<double>((v >> shift) & 0xFF), blended, 3) << std::hex << v << " " << frame;
    }
  }
  auto again = annotationsFromRows(rows, game->annotationsRatio());
  ASSERT_EQ(again.size(), 2u);
  for (auto& shown : again) {
    auto* drawn = game->getAnnotationById(shown->id());
    ASSERT_TRUE(drawn);
    EXPECT_EQ(shown->metadataToJsonMap().dump(), drawn->metadataToJsonMap().dump());
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
