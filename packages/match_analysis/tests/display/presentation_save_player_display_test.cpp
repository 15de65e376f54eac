// A presentation save played where other modules embed it: in a document element (with the description toggle,
// whose every change the host receives as its stored JSON) and in a cell's preview (without it), on a real encrypted
// file with a video made by ffmpeg.

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "presentation_save_player/presentation_save_player.h"
#include "veltra/match_analysis/presentation_column_views.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/platform/async/idle_pause.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis::presentation {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The colour of a PNG's pixel, without its alpha.
std::uint32_t pngRgb(const std::string& path, int x, int y) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  std::uint32_t v = 0xDEADBEEF;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x < cairo_image_surface_get_width(s) &&
      y < cairo_image_surface_get_height(s)) {
    cairo_surface_flush(s);
    v = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) +
                                                x * 4) &
        0xFFFFFFu;
  }
  cairo_surface_destroy(s);
  return v;
}

class SavePlayerViews : public tags::testing::ScreenTestWindow<match_analysis::testing::MatchAnalysisTestWindow> {
 protected:
  // The window's clock is a fake one: while videos play in real time it is moved on by the real time that passed,
  // so that the players' clocks and ticks keep pace with the pictures. The toolkit's work is taken in bounded
  // shares, as a picture on screen asks for frames all the time.
  bool until(match_analysis::testing::FunctionRef<bool()> done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    platform::async::Loop::Scope scope(host.loop);
    auto last = std::chrono::steady_clock::now();
    platform::async::testing::IdlePause pause;
    while (!done()) {
      pump();
      auto now = std::chrono::steady_clock::now();
      host.loop.advance(std::chrono::duration_cast<platform::async::Duration>(now - last));
      last = now;
      if (now > deadline) return false;
      pause.after(host.loop.runOnce() || gtk_events_pending());
    }
    pump();
    return true;
  }
  static void pump() {
    for (int i = 0; i < 100 && gtk_events_pending(); ++i) gtk_main_iteration_do(false);
  }
  template <class W>
  static std::vector<W*> all(Gtk::Widget& root) {
    std::vector<W*> out;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* t = dynamic_cast<W*>(&w)) out.push_back(t);
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children()) walk(*child);
    };
    walk(root);
    return out;
  }
};

TEST_F(SavePlayerViews, ASavePlaysInADocumentAndInACellPreviewAndTheToggleHandsBackTheJson) {
  auto project = newProject("Derby");
  auto file = newVideo(project.id, importedAsset());
  auto cut = newCut(project.id, file.id, 0s, 2s, {}, {}, "Goal");
  run([&] { return ma->updateVideoCutDescription("Through ball", cut.id); });
  annotation(cut.id, 0, persistence::AnnotationType::arrow, 0ms, 2000ms);
  auto presentation = run([&] { return ma->addPresentation(project.id); });
  run([&] { return ma->addVideoCutsToPresentation(presentation.id, {{cut.id, 0}}); });
  auto save = run([&] { return ma->createAggregatedSaveByProjectId(true, project.id, "Derby analysis"); });
  auto coordinate = run([&] { return ma->getPresentationSaveCoordinateByArtifactId(save.id); });
  ASSERT_TRUE(coordinate);

  auto column = std::static_pointer_cast<PresentationDynamicColumn>(
      locator.get<core::DynamicArtifactForReferenceColumnType>(core::presentationColumnTypeName()));
  auto service = ma;
  column->setPlayerBuilder(presentationSavePlayerBuilder([service] { return service; }));

  // The document's element, its description stored hidden; the host is told every change.
  std::vector<core::MetadataMap> changes;
  core::ArtifactCellMetadata cell{
      {kCellMetadataChangedKey, core::DMContainerMetadataUpdater([&](std::optional<core::MetadataMap> m) {
         if (m) changes.push_back(*m);
       })}};
  core::DMContainerMetadata element;
  element.artifactCoordinateId = coordinate->id;
  element.metadata = core::MetadataMap{{"show_description", false}};
  auto* document = dynamic_cast<PresentationSavePlayer*>(column->builder(element, cell));
  ASSERT_NE(document, nullptr);
  document->set_size_request(480, 360);
  // The cell's preview.
  auto* preview = dynamic_cast<PresentationSavePreview*>(column->previewBuilder(coordinate->id, {}, std::nullopt));
  ASSERT_NE(preview, nullptr);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 24));
  row->pack_start(*document, false, false);
  row->pack_start(*preview, false, false);
  window.resize(1100, 700);
  show(row);

  ASSERT_TRUE(until([&] { return document->content() && document->content()->playButton()->get_sensitive(); }));
  auto* inDocument = document->content();
  ASSERT_NE(inDocument->descriptionButton(), nullptr) << "the save carries descriptions and the host allows it";
  EXPECT_EQ(inDocument->video()->shown(), PresentationVideoPlayerWidget::Shown::thumbnail);
  EXPECT_EQ(inDocument->timeLabel()->get_text(), "00:00 / 00:02");
  ASSERT_TRUE(until([&] { return !all<PresentationSavePlayer>(*preview).empty(); }));
  auto* inPreview = all<PresentationSavePlayer>(*preview).front();
  ASSERT_TRUE(until([&] { return inPreview->content() && inPreview->content()->playButton()->get_sensitive(); }));
  EXPECT_EQ(inPreview->content()->descriptionButton(), nullptr) << "never in a cell's preview";
  auto boxes = all<PresentationPreviewBox>(*preview);
  ASSERT_EQ(boxes.size(), 1u) << "the preview's player sits in its rounded box";
  EXPECT_EQ(boxes[0]->get_allocated_height(), PresentationPreviewBox::kHeight);
  EXPECT_FALSE(all<PresentationSavePlayer>(*boxes[0]).empty());

  // Played in the document: the sequence runs with the cut's picture.
  ut::click(*inDocument->playButton());
  auto& playing = *inDocument->controller();
  ASSERT_TRUE(until([&] { return playing.isInitialized() && playing.value().isPlaying && playing.value().position > 200ms; }));
  EXPECT_EQ(inDocument->video()->shown(), PresentationVideoPlayerWidget::Shown::video);
  EXPECT_FALSE(inDocument->showsDescription()) << "stored hidden";

  // Toggled: the host receives the JSON, and the description shows; toggled back, hidden again.
  ut::click(*inDocument->descriptionButton());
  ASSERT_TRUE(until([&] { return changes.size() == 1; }));
  EXPECT_EQ(changes[0], (core::MetadataMap{{"show_description", true}}));
  EXPECT_TRUE(inDocument->showsDescription());
  EXPECT_EQ(inDocument->descriptionText(), "Through ball");
  EXPECT_EQ(inDocument->descriptionButton()->get_tooltip_text(), "Hide description");
  // The panel keeps one height, room for three lines, whether its text is one line or ten (those scroll).
  {
    auto* panel = inDocument->descriptionPanel();
    auto* label = inDocument->descriptionLabel();
    ASSERT_TRUE(until([&] { return panel->get_allocated_height() > 1; }));
    pump();
    int oneLine = panel->get_allocated_height();
    int w = 0, threeLines = 0;
    label->create_pango_layout("1\n2\n3")->get_pixel_size(w, threeLines);
    EXPECT_GE(oneLine, threeLines);
    label->set_text("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    pump();
    pump();
    EXPECT_EQ(panel->get_allocated_height(), oneLine);
    label->set_text("Through ball");
  }

  // In the preview, a press at three quarters of the static bar starts there.
  auto* content = inPreview->content();
  auto usable = content->get_allocated_width() - PresentationSavePlayerContentWidget::kLeadingWidth -
                PresentationSavePlayerContentWidget::kTrailingWidth;
  content->pressStaticRowAt(PresentationSavePlayerContentWidget::kLeadingWidth + 0.75 * usable);
  EXPECT_NEAR(std::chrono::duration_cast<std::chrono::milliseconds>(content->chosenPosition()).count(), 1500, 20);
  auto& previewing = *content->controller();
  ASSERT_TRUE(until([&] { return previewing.isInitialized() && previewing.value().position >= 1400ms; }));
  ASSERT_TRUE(until([&] { return inDocument->video()->frame() && content->video()->frame(); }));

  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-presentation-save-player.png")).string();
  pump();
  EXPECT_TRUE(ut::snapshot(window, png));
  std::cout << "screenshot " << png << std::endl;

  ut::click(*inDocument->descriptionButton());
  ASSERT_TRUE(until([&] { return changes.size() == 2; }));
  EXPECT_EQ(changes[1], (core::MetadataMap{{"show_description", false}}));
  EXPECT_FALSE(inDocument->showsDescription());
}

// The preview's box clips what it holds to its rounded shape and draws the outline over the edge; a new shape is
// reached over 200 ms of frames, eased, from the one shown when it was asked for.
TEST_F(SavePlayerViews, ThePreviewBoxClipsToItsRoundedOutlineAndReachesANewShapeIn200Milliseconds) {
  using Shape = PresentationPreviewBox::Shape;
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  auto* inside = Gtk::manage(new Gtk::Box());
  platform::ui::setBackgroundColor(*inside, 0xFF00C000);
  auto* box = Gtk::manage(new PresentationPreviewBox(inside, clock));
  box->set_size_request(300, PresentationPreviewBox::kHeight);
  auto* holder = Gtk::manage(new Gtk::Box());
  holder->pack_start(*box, false, false);
  show(holder);
  ASSERT_TRUE(until([&] { return box->get_allocated_width() == 300; }));
  const Shape first = PresentationPreviewBox::defaultShape();
  EXPECT_EQ(first.outline, core::lightColorScheme().outlineVariant);
  EXPECT_EQ(box->shownShape(), first);

  // Pixels of a snapshot (on white): a corner outside the rounded shape, the outline on an edge, the inside.
  auto pixels = [&](const std::string& name) {
    auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-" + name + ".png")).string();
    EXPECT_TRUE(ut::snapshot(*box, png));
    std::cout << "screenshot " << png << std::endl;
    return std::vector<std::uint32_t>{pngRgb(png, 1, 1), pngRgb(png, 150, 0), pngRgb(png, 150, 144)};
  };
  auto rgb = [](core::Color c) { return c.value & 0xFFFFFFu; };
  auto before = pixels("preview-box");
  EXPECT_EQ(before[0], 0xFFFFFFu) << "the corner is left out";
  EXPECT_EQ(before[1], rgb(first.outline)) << "the outline on the edge";
  EXPECT_EQ(before[2], 0x00C000u) << "the child inside";

  Shape second;
  second.radius = 40;
  second.outline = core::Color(0xFFC00000);
  second.outlineWidth = 3;
  box->setShape(second);
  EXPECT_EQ(box->shownShape(), first) << "no frame yet";
  // The animation's time starts at its first frame.
  clock->pump();
  EXPECT_EQ(box->shownShape(), first);
  clock->advance(100);
  auto half = box->shownShape();
  EXPECT_GT(half.radius, first.radius);
  EXPECT_LT(half.radius, second.radius);
  double eased = platform::ui::curves::fastOutSlowIn.transform(0.5);
  EXPECT_NEAR(half.radius, first.radius + (second.radius - first.radius) * eased, 0.5);
  EXPECT_NEAR(half.outlineWidth, 1 + 2 * eased, 0.05);
  clock->advance(100);
  EXPECT_EQ(box->shownShape(), second) << "there after 200 ms";
  EXPECT_EQ(clock->activeTicks(), 0u) << "and still";
  auto after = pixels("preview-box-second");
  auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
    }
    return true;
  };
  EXPECT_EQ(after[0], 0xFFFFFFu);
  EXPECT_PRED2(near, after[1], 0xC00000u) << "the new outline";
  EXPECT_EQ(after[2], 0x00C000u);
  EXPECT_EQ(pngRgb((fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-preview-box-second.png"))
                            .string(),
                        8, 8),
            0xFFFFFFu)
      << "the larger radius leaves more of the corner out";

  // Asked for a third shape half-way: it starts from the one shown then.
  box->setShape(first);
  clock->advance(100);
  auto back = box->shownShape();
  box->setShape(second);
  EXPECT_EQ(box->shownShape(), back);
  clock->pump();
  clock->advance(200);
  EXPECT_EQ(box->shownShape(), second);
}

}  // namespace
}  // namespace veltra::match_analysis::presentation
