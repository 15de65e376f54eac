// The annotation editor's page on a real encrypted file with a video made by ffmpeg (H.264 in MP4, as users import): it opens the cut with its
// stored rows, draws what can be drawn over the video's pixels, stores what the pointer draws, removes the
// selection by the keyboard (not while a name is typed), asks before deleting what lies outside the cut, and shows
// the error stage for a video that does not open.

#include <cairo.h>
#include <gtest/gtest.h>
#include <glib.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/spinner.h>
#include <gtkmm/textview.h>

#include <unistd.h>

#include <cmath>

#include "veltra/platform/ui/testing.h"
#include <filesystem>
#include <fstream>

#include "ui_waits.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/text/text.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "annotate_video_cut/views/annotate_video_cut_widget.h"
#include "annotate_video_cut/widgets/annotations_timeline/annotations_timeline_panel.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_split_view.h"
#include "annotate_video_cut/widgets/annotations_timeline/video_cut_description_flight.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_controls_row.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_band.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_view_controller.h"
#include "veltra/core/shared/widgets/eyedropper.h"
#include "annotate_video_cut/widgets/ui/annotated_video_frame.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/match_analysis/annotate_video_cut/annotate_video_cut_view.h"
#include "veltra/match_analysis/video_info.h"
#include "veltra/match_analysis/shortcuts/ma_intents.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/scene/scene_view.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;
using namespace std::chrono_literals;
using persistence::AnnotationType;
using Shows = AnnotateVideoCutWidgetWidget::Shows;

constexpr int kVideoWidth = 640, kVideoHeight = 360;
constexpr std::uint32_t kVideoColour = 0x205080;

// The arrows' red, drawn partly transparent over the video.
bool reddish(std::uint32_t c) {
  int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return r > 0x80 && r > g + 0x50 && r > b + 0x50;
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

std::uint32_t pngPixel(const std::string& path, int x, int y) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  std::uint32_t v = 0;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x >= 0 && y >= 0 && x < cairo_image_surface_get_width(s) &&
      y < cairo_image_surface_get_height(s)) {
    cairo_surface_flush(s);
    v = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) +
                                                x * 4);
  }
  cairo_surface_destroy(s);
  return v & 0xFFFFFF;
}

std::string makeVideo(const std::filesystem::path& target) {
  std::vector<std::string> args{"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                "color=c=0x205080:s=640x360:r=25:d=10", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                target.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gint status = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    nullptr) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    throw std::runtime_error("ffmpeg failed");
  }
  return target.string();
}

using Base = tags::testing::ScreenTestWindow<match_analysis::testing::MatchAnalysisTestWindow>;

// One clip for the whole program: ten seconds of one colour, in a folder removed when the program ends.
const std::string& clip() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("veltra_editor_page_" + std::to_string(::getpid()));
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Folder folder;
  static const std::string path = [] {
    std::filesystem::create_directories(folder.path);
    return makeVideo(folder.path / "clip.mp4");
  }();
  return path;
}

class EditorPage : public Base {
 protected:
  EditorPage() {
    window.set_default_size(1400, 900);
    warningsListener = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
      if (r.level >= platform::logging::Level::WARNING) logged.push_back(r.message);
    });
    auto project = newProject();
    projectCoordinateId = projectCoordinate(project.id);
    auto update = importOne(pick(clip(), "match.mp4"));
    if (update.errorMessage || !update.newAsset) throw std::runtime_error("import failed: " + update.errorMessage.value_or(""));
    auto coordinate = run([&] { return assets->getArtifactCoordinate(update.newAsset->id); });
    auto file = newVideo(project.id, coordinate->id);
    cutId = newCut(project.id, file.id, 1s, 7s).id;
    location = run([&] { return ma->getAssetLocation(coordinate->id, {}); });
    if (!location) throw std::runtime_error("no location");
    shortcuts = std::make_shared<core::KeyboardShortcutsService>(host.broker);
    auto loaded = std::make_shared<core::LoadedLocalizations>();
    loaded->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
    core::registerCoreShortcuts(*shortcuts, [] {});
    provider = std::make_unique<core::KeyboardShortcutsProvider>(shortcuts, loaded);
    outsideButton.set_label("outside the editor");
  }
  ~EditorPage() override {
    if (page) {
      overlay.remove();
      page = nullptr;
    }
    if (provider) provider->remove();
    if (view) pageColumn.remove(*view);
    view.reset();
    platform::ui::testing::drain();
    for (int i = 0; i < 50; ++i) host.loop.runOnce();
    platform::logging::LogHub::instance().removeListener(warningsListener);
  }

  void open(std::optional<assets_manager::AssetLocation> at = std::nullopt) {
    auto cut = run([&] { return ma->getVideoCut(cutId); });
    AnnotateVideoCutView::Dependencies deps;
    deps.service = ma;
    deps.broker = host.broker;
    deps.playerOptions.playAudio = false;
    deps.videoInfo = videoInfo;
    view = std::make_unique<AnnotateVideoCutView>(PlayableVideoCut::make(*cut, false, at ? at : location), [] {},
                                                  projectCoordinateId,
                                                  [this](const VideoCutDto& c) { cutTimes.push_back(c); }, deps);
    pageColumn.pack_start(*view, true, true);
    pageColumn.pack_start(outsideButton, false, false);
    provider->add(pageColumn);
    show(provider.get());
  }
  // The probe of the cut's video, where a test gives one.
  std::shared_ptr<VideoInfoService> videoInfo;
  void turn(match_analysis::testing::FunctionRef<bool()> done, const char* what) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      uit::drain();
      bool ran = host.loop.runOnce();
      if (editor() && editor()->game()) editor()->game()->stepOnce(0);
      if (!ran) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waited in vain for: " << what;
        std::this_thread::yield();
      }
    }
    uit::drain();
  }
  AnnotateVideoCutWidgetWidget* editor() const { return view ? view->editor() : nullptr; }
  void openEditor() {
    open();
    turn([&] { return editor() && editor()->shows() != Shows::loading; }, "the editor");
    ASSERT_EQ(editor()->shows(), Shows::editor);
    turn([&] { return view->bloc()->runningHandlers() == 0 && editor()->game()->getAllAnnotationWhereType<game::GameAnnotation>().size() >= drawnExpected; },
         "the stored rows drawn");
  }
  std::vector<Annotation> stored() { return run([&] { return ma->getVideoCutAnnotations(cutId); }); }
  Annotation store(Annotation row) { return run([&] { return ma->addAnnotation(row); }); }
  Annotation arrowRow(std::int64_t order, Duration from, Duration to, double x, double y, double length,
                      const std::string& name) {
    Annotation a;
    a.id = idSource.next();
    a.name = name;
    a.type = AnnotationType::arrow;
    a.startDuration = from;
    a.endDuration = to;
    a.timelineOrder = order;
    a.videoCutId = cutId;
    a.metadata = persistence::JsonObject(nlohmann::ordered_json::parse(
        R"({"p1":{"x":0.0,"y":0.0},"p2":{"x":)" + std::to_string(length) + R"(,"y":0.0},"position":{"0.0":{"x":)" +
        std::to_string(x) + R"(,"y":)" + std::to_string(y) +
        R"(}},"direction":"forward","fill_color":4294901760,"fill_type":"filled","height":0.0,"curvature":0.0,)"
        R"("line_width":24,"head_width":null,"head_length":null,"associatedTrackIds":[]})"));
    return a;
  }
  // The screenshot's colour at a point of the video.
  std::uint32_t at(const std::string& png, double vx, double vy) {
    auto& canvas = editor()->videoFrame()->sceneView().canvas();
    int x = 0, y = 0;
    canvas.translate_coordinates(window, static_cast<int>(vx * canvas.get_allocated_width() / kVideoWidth),
                                 static_cast<int>(vy * canvas.get_allocated_height() / kVideoHeight), x, y);
    return pngPixel(png, x, y);
  }
  bool loggedWith(const std::string& part) const {
    for (const auto& m : logged) {
      if (m.find(part) != std::string::npos) return true;
    }
    return false;
  }
  Gtk::Dialog* openDialog() {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) return d;
    }
    return nullptr;
  }

  Tsid projectCoordinateId, cutId;
  std::optional<assets_manager::AssetLocation> location;
  std::shared_ptr<core::KeyboardShortcutsService> shortcuts;
  std::unique_ptr<core::KeyboardShortcutsProvider> provider;
  Gtk::Box pageColumn{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button outsideButton;
  std::unique_ptr<AnnotateVideoCutView> view;
  std::vector<VideoCutDto> cutTimes;
  std::vector<std::string> logged;
  std::uint64_t warningsListener = 0;
  std::size_t drawnExpected = 0;
};

TEST_F(EditorPage, StoredRowsAreDrawnOverTheVideoAndWhatThePointerDrawsIsStored) {
  auto arrow = store(arrowRow(0, 1s, 6s, 100, 90, 400, "stored arrow"));
  Annotation pause;
  pause.id = idSource.next();
  pause.name = "Pause";
  pause.type = AnnotationType::pause;
  pause.startDuration = 5s;
  pause.endDuration = 6s;
  pause.timelineOrder = 1024;
  pause.videoCutId = cutId;
  store(pause);
  std::shared_ptr<game::Text> textAnnotation = game::Text::init("note", idSource.next(), 1, 6, 1);
  store(textAnnotation->toAnnotation(cutId, 2048));
  auto damaged = arrowRow(3072, 1s, 6s, 10, 10, 50, "damaged");
  damaged.metadata = persistence::JsonObject(nlohmann::ordered_json::parse(R"({"p1":{"x":0},"position":{}})"));
  damaged = store(damaged);
  drawnExpected = 2;
  openEditor();

  auto& game = *editor()->game();
  EXPECT_EQ(game.cameraResolution().x, kVideoWidth) << "the scene works in the video's pixels";
  EXPECT_NE(game.getAnnotationById(arrow.id), nullptr);
  EXPECT_NE(game.getAnnotationById(textAnnotation->id()), nullptr);
  EXPECT_EQ(game.getAnnotationById(damaged.id), nullptr);
  EXPECT_EQ(game.getAllAnnotationWhereType<game::GameAnnotation>().size(), 2u) << "the pause is not drawn";
  EXPECT_TRUE(loggedWith("Failed to load annotation " + damaged.id.toString() + " (AnnotationType.arrow): "))
      << "its warning names it and its kind";
  ASSERT_NE(editor()->timelinePanel(), nullptr);
  EXPECT_EQ(editor()->timelinePanel()->timeline().rows().size(), 3u) << "rows for both arrows and the text";

  // An arrow drawn with the pointer, once the editor armed the tool.
  auto& canvas = editor()->videoFrame()->sceneView().canvas();
  turn([&] { return canvas.get_allocated_width() > 100; }, "the scene view laid out");
  {
    StartAnnotationCreation arm;
    arm.game = editor()->game();
    arm.type = AnnotationType::arrow;
    arm.playbackController = editor()->playbackController();
    view->bloc()->send(std::move(arm));
  }
  turn([&] { return view->bloc()->runningHandlers() == 0 && game.annotationBeingAddedType().has_value(); }, "armed");
  game.stepOnce(0);
  double sx = canvas.get_allocated_width() / double(kVideoWidth), sy = canvas.get_allocated_height() / double(kVideoHeight);
  uit::drag(canvas, 150 * sx, 270 * sy, canvas, 550 * sx, 270 * sy);
  turn([&] { return stored().size() == 5 && view->bloc()->runningHandlers() == 0; }, "the drawn arrow stored");
  const Annotation* drawn = nullptr;
  auto rows = stored();
  for (const auto& r : rows) {
    if (r.type == AnnotationType::arrow && r.id != arrow.id && r.id != damaged.id) drawn = &r;
  }
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->name, "Arrow");
  auto metadata = drawn->metadata.toJson();
  EXPECT_NEAR(metadata["p2"]["x"].get<double>() - metadata["p1"]["x"].get<double>(), 400, 8)
      << "the pointer's drag in the video's pixels";

  // Both arrows over the video's own colour.
  Tsid drawnId = drawn->id;
  turn([&] { return game.getAnnotationById(drawnId) != nullptr; }, "the drawn arrow in the scene");
  uit::drain();
  const std::string png = "annotate_video_cut_page.png";
  ASSERT_TRUE(uit::snapshot(window, png));
  EXPECT_TRUE(near(at(png, 600, 330), kVideoColour, 24)) << std::hex << at(png, 600, 330);
  EXPECT_TRUE(reddish(at(png, 470, 90))) << "stored arrow: " << std::hex << at(png, 470, 90);
  EXPECT_TRUE(reddish(at(png, 520, 270))) << "drawn arrow: " << std::hex << at(png, 520, 270);
}

TEST_F(EditorPage, DeleteRemovesTheSelectionButNotWhileANameIsTypedAndOutsideRowsGoOnlyAfterConfirming) {
  auto inside = store(arrowRow(0, 2s, 4s, 100, 90, 200, "inside"));
  auto outside = store(arrowRow(1024, 8s, 9s, 100, 200, 200, "outside"));
  auto third = store(arrowRow(2048, 2s, 3s, 100, 300, 100, "third"));
  drawnExpected = 3;
  openEditor();
  auto& bloc = *view->bloc();
  auto select = [&](Tsid id) {
    DeselectAllTimelineItems none;
    bloc.send(none);
    ToggleTimelineItemSelection t;
    t.id = id;
    bloc.send(t);
    turn([&] { return bloc.runningHandlers() == 0 && bloc.model().isItemSelected(id, TimelineItemType::annotation); },
         "selected");
  };
  auto& tracks = editor()->timelinePanel()->timeline().tracksArea();
  tracks.set_can_focus(true);

  // Renaming: Delete edits the name, the row stays.
  select(inside.id);
  bloc.send(StartEditingTimelineItemName{});
  auto& timeline = editor()->timelinePanel()->timeline();
  turn([&] { return timeline.renameEntry() != nullptr; }, "the name field");
  timeline.renameEntry()->grab_focus();
  turn([&] { return timeline.renameEntry()->has_focus() && editor()->shortcutsScope()->isRegistered(); },
       "the name field focused, the editor's keys in force");
  uit::pressKey(window, GDK_KEY_End);
  uit::pressKey(window, GDK_KEY_BackSpace);
  uit::pressKey(window, GDK_KEY_Delete);
  turn([&] { return bloc.runningHandlers() == 0; }, "settled");
  EXPECT_EQ(stored().size(), 3u) << "typing keys are the field's";
  uit::pressKey(window, GDK_KEY_Escape);
  bloc.send(StopEditingTimelineName{});

  // Outside a text field Delete removes the selected row.
  tracks.grab_focus();
  select(inside.id);
  turn([&] { return tracks.has_focus() && editor()->shortcutsScope()->isRegistered(); }, "the editor's keys in force");
  uit::pressKey(window, GDK_KEY_Delete);
  turn([&] { return stored().size() == 2 && bloc.runningHandlers() == 0; }, "the selection removed");
  turn([&] { return editor()->game()->getAnnotationById(inside.id) == nullptr; }, "the removed arrow gone from the scene");
  EXPECT_FALSE(bloc.state().isError()) << "removed once: " << bloc.state().typeName();

  // With the focus outside the editor, the window's Delete reaches it through the broker.
  select(third.id);
  outsideButton.grab_focus();
  turn([&] { return outsideButton.has_focus() && !editor()->shortcutsScope()->isRegistered(); }, "the focus outside");
  uit::pressKey(window, GDK_KEY_Delete);
  turn([&] { return stored().size() == 1 && bloc.runningHandlers() == 0; }, "the selection removed from outside");
  EXPECT_EQ(stored()[0].id, outside.id);

  // What lies outside the cut goes only after the question is answered Delete.
  struct Answer {
    const char* name;
    int response;
    std::size_t rowsAfter;
  };
  for (const auto& a : std::vector<Answer>{{"Cancel keeps it", Gtk::RESPONSE_CANCEL, 1},
                                           {"closing the dialog keeps it", Gtk::RESPONSE_DELETE_EVENT, 1},
                                           {"Delete removes it", Gtk::RESPONSE_OK, 0}}) {
    RemoveAnnotationsOutsideCut ask;
    ask.game = editor()->game();
    bloc.send(ask);
    turn([&] { return openDialog() != nullptr; }, "the question");
    auto* dialog = openDialog();
    EXPECT_TRUE(uit::showsText(*dialog, "Remove what's outside the cut?")) << a.name;
    EXPECT_TRUE(uit::showsText(*dialog, "1 annotation outside the cut will be deleted.")) << a.name;
    if (a.response == Gtk::RESPONSE_OK) {
      auto* confirm = dynamic_cast<Gtk::Button*>(tags::testing::keyed(*dialog, "annotate_video_cut_confirm_delete"));
      ASSERT_NE(confirm, nullptr);
      confirm->clicked();
    } else if (a.response == Gtk::RESPONSE_CANCEL) {
      auto* cancel = dynamic_cast<Gtk::Button*>(tags::testing::keyed(*dialog, "annotate_video_cut_confirm_cancel"));
      ASSERT_NE(cancel, nullptr);
      cancel->clicked();
    } else {
      dialog->close();  // as the window manager closes it
    }
    turn([&] { return openDialog() == nullptr && bloc.runningHandlers() == 0 && bloc.model().annotations().size() == a.rowsAfter; },
         a.name);
    EXPECT_EQ(stored().size(), a.rowsAfter) << a.name;
  }
}

TEST_F(EditorPage, ABarDragATrimDragAndATypedDescriptionReachTheStoredCut) {
  auto arrow = store(arrowRow(0, 2s, 4s, 100, 90, 200, "bar"));
  drawnExpected = 1;
  videoInfo = std::make_shared<VideoInfoServiceImpl>(platform::process::Program::find("ffprobe"));
  openEditor();
  auto& bloc = *view->bloc();
  auto& timeline = editor()->timelinePanel()->timeline();
  auto& scene = timeline.scene();
  auto& tracks = timeline.tracksArea();
  turn([&] { return tracks.get_allocated_width() > 600 && scene.xOf(4) - scene.xOf(2) > 40; }, "the timeline laid out");
  // The timeline asked for the video's probe: trims snap to its frames; its texts are in the editor's font.
  turn([&] { return bloc.model().videoInfo().has_value() && timeline.frameRate().has_value(); }, "the video probed");
  EXPECT_DOUBLE_EQ(*timeline.frameRate(), bloc.model().videoInfo()->exactFrameRate);
  EXPECT_EQ(timeline.theme().fontFamily, std::optional<std::string>(core::kFontFamily));
  int descriptionStores = 0;
  std::string lastDescription;
  platform::async::StreamSubscription watch = bloc.stream().listen([&](AnnotateVideoCutState s) {
    if (s.model.videoCut().description != lastDescription) ++descriptionStores;
    lastDescription = s.model.videoCut().description;
  });

  // The bar dragged one second later: the stored row takes the new times.
  double second = scene.xOf(4) - scene.xOf(3);
  double rowY = TimelineMetrics::desktop().rowHeight * 0.5;
  uit::drag(tracks, scene.xOf(3), rowY, tracks, scene.xOf(3) + second, rowY);
  auto startOf = [&] {
    for (const auto& r : stored()) {
      if (r.id == arrow.id) return r.startDuration;
    }
    return Duration(-1);
  };
  turn([&] { return bloc.runningHandlers() == 0 && startOf() != Duration(2s); }, "the bar's new times stored");
  EXPECT_NEAR(std::chrono::duration<double>(startOf()).count(), 3.0, 0.06);

  // The IN tab dragged half a second on: the cut's start is stored (whole frames of 1/25 s).
  TimelineRulerGeometry g(scene, TimelineTheme::dark(), TimelineStrings::of(lookupMatchAnalysisLocalizations(core::Locale("en"))));
  double x = g.lineX(TrimEdge::trimIn) + 4;
  uit::drag(timeline.rulerArea(), x, 14, timeline.rulerArea(), x + second / 2, 14);
  auto cutStart = [&] { return run([&] { return ma->getVideoCut(cutId); })->start; };
  turn([&] { return bloc.runningHandlers() == 0 && cutStart() != Duration(1s); }, "the cut's new start stored");
  EXPECT_NEAR(std::chrono::duration<double>(cutStart()).count(), 1.5, 0.06);
  ASSERT_FALSE(cutTimes.empty()) << "the workspace hears of the new times";
  EXPECT_EQ(cutTimes.back().start, cutStart());
  turn([&] { return std::abs(editor()->playbackController()->timeline().inPoint() - 1.5) < 0.06; },
       "the playback follows the new cut without a new editor");

  // The description typed, then a click on the timeline: stored once.
  auto* toggle = editor()->descriptionToggle();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->get_tooltip_text(), "Show description");
  EXPECT_EQ(editor()->timelinePanel()->description(), nullptr) << "a cut opens without its description panel";
  toggle->clicked();
  turn([&] { return editor()->timelinePanel()->description() != nullptr; }, "the description panel");
  EXPECT_EQ(toggle->get_tooltip_text(), "Hide description");
  auto& field = editor()->timelinePanel()->description()->field();
  field.grab_focus();
  turn([&] { return field.has_focus(); }, "the description focused");
  for (guint key : {GDK_KEY_p, GDK_KEY_r, GDK_KEY_e, GDK_KEY_s, GDK_KEY_s}) uit::pressKey(window, key);
  EXPECT_EQ(descriptionStores, 0) << "nothing is stored while typing";
  uit::click(tracks, tracks.get_allocated_width() - 20, rowY * 5);
  tracks.grab_focus();
  turn([&] { return bloc.runningHandlers() == 0 && bloc.model().videoCut().description == "press"; },
       "the description stored");
  EXPECT_EQ(run([&] { return ma->getVideoCut(cutId); })->description, "press");
  EXPECT_EQ(descriptionStores, 1);
  watch.cancel().ignore();

  // Hidden by its own button: a ghost flies into the toggle for 280 ms, then goes.
  editor()->timelinePanel()->description()->hideButton().clicked();
  turn([&] { return editor()->timelinePanel()->description() == nullptr; }, "the panel hidden");
  EXPECT_EQ(editor()->timelinePanel()->flightsStarted(), 1);
  turn([&] { return overlay.panels() == 0; }, "the ghost gone");
  EXPECT_EQ(toggle->get_tooltip_text(), "Show description");

  const std::string png = "annotate_video_cut_page_edits.png";
  ASSERT_TRUE(uit::snapshot(window, png));
  EXPECT_TRUE(near(at(png, 600, 330), kVideoColour, 24)) << "the video is drawn: " << std::hex << at(png, 600, 330);
}

TEST_F(EditorPage, SeeksMuteAndPausesReachTheCutsPlayback) {
  drawnExpected = 0;
  openEditor();
  auto* editorView = editor();
  auto playback = editorView->playbackController();
  auto& player = *editorView->videoPlayer();

  // Seeking back 5 s at 3 s lands on the cut's start; forward 1 s from there.
  auto seek = playback->seekTo(3s);
  turn([&] { return seek.isCompleted(); }, "the seek to 3 s");
  editorView->seekBy(-5s);
  EXPECT_EQ(playback->position(), Duration(0));
  editorView->seekBy(1s);
  EXPECT_EQ(playback->position(), Duration(1s));

  // The workspace's keys reach the editor: Shift+Left seeks back 5 s (to the start), Right 1 s on, "m" mutes.
  shortcuts->registerModule({}, "workspace_keys_for_the_test", workspaceShortcuts());
  editorView->timelinePanel()->timeline().tracksArea().set_can_focus(true);
  editorView->timelinePanel()->timeline().tracksArea().grab_focus();
  auto at3 = playback->seekTo(3s);
  turn([&] { return at3.isCompleted(); }, "the seek to 3 s again");
  uit::pressKey(window, GDK_KEY_Left, GDK_SHIFT_MASK);
  turn([&] { return playback->position() == Duration(0); }, "Shift+Left: back to the start");
  uit::pressKey(window, GDK_KEY_Right);
  turn([&] { return playback->position() == Duration(1s); }, "Right: one second on");
  uit::pressKey(window, GDK_KEY_m);
  turn([&] { return player.value().volume == 1.0; }, "m: the muted player sounds");
  uit::pressKey(window, GDK_KEY_m);
  turn([&] { return player.value().volume == 0.0; }, "m again: muted");
  shortcuts->unregisterModule("workspace_keys_for_the_test");

  // The player opens muted; the toggle gives back the volume it took.
  EXPECT_EQ(player.value().volume, 0.0);
  editorView->toggleMute();
  EXPECT_EQ(player.value().volume, 1.0) << "nothing remembered: full volume";
  player.setVolume(0.4);
  editorView->toggleMute();
  EXPECT_EQ(player.value().volume, 0.0);
  editorView->toggleMute();
  EXPECT_DOUBLE_EQ(player.value().volume, 0.4);

  // Picking a colour over the video pauses the playback.
  editorView->togglePlay();
  turn([&] { return playback->isPlaying(); }, "playing");
  editorView->toolbarViewController()->eyedropper()->activate();
  turn([&] { return !playback->isPlaying(); }, "paused by the eyedropper");
  {
    // A seek while picking asks for the picture at the player's new position.
    ASSERT_NE(editorView->eyedropperRegion(), nullptr);
    auto& sampler = editorView->eyedropperRegion()->sampler();
    auto keyIsPlayerPosition = [&] {
      const core::EyedropperFrameKey key = sampler.currentSignature().frameKey;
      const auto* at = std::get_if<std::int64_t>(&key);
      return at && *at == player.value().position.count();
    };
    const auto before = player.value().position;
    editorView->seekBy(Duration(1s));
    auto followed = [&] { return player.value().position != before && keyIsPlayerPosition(); };
    turn(followed, "the frame key follows the seek");
  }
  editorView->toolbarViewController()->eyedropper()->cancel();

  // The band's editor view: the split stops offering the timeline's resize.
  ASSERT_NE(editorView->toolsBand(), nullptr);
  EXPECT_TRUE(editorView->toolsBand()->showsTimeline());
  editorView->toolbarViewController()->setValue(AnnotationToolbarViewType::editor);
  turn([&] { return !editorView->toolsBand()->showsTimeline(); }, "the editor view");
  editorView->toolbarViewController()->setValue(AnnotationToolbarViewType::timeline);
  turn([&] { return editorView->toolsBand()->showsTimeline(); }, "the timeline again");

  // A pause added in the editor reaches the playback's pauses.
  EXPECT_TRUE(playback->cutPauses().pauses().empty());
  AddPauseAnnotation add;
  add.playbackController = playback;
  view->bloc()->send(add);
  turn([&] { return !playback->cutPauses().pauses().empty() && view->bloc()->runningHandlers() == 0; },
       "the pause in the playback");
  EXPECT_EQ(playback->cutPauses().pauses().size(), 1u);
}

TEST_F(EditorPage, PlayingStopsAtTheCutsEndOnItsLastFrame) {
  drawnExpected = 0;
  openEditor();
  auto playback = editor()->playbackController();
  auto& player = *editor()->videoPlayer();
  const Duration length = playback->animationDuration();
  ASSERT_EQ(length, Duration(6s)) << "the cut runs from 1 s to 7 s of the clip";
  auto nearEnd = playback->seekTo(length - 400ms);
  turn([&] { return nearEnd.isCompleted(); }, "the seek near the end");

  // The window's loop runs on a fake clock, and the cut's clock reads the loop's: here it is moved on with real
  // time, as a window's steady clock moves, while the player plays in real time.
  bool played = false;
  auto listener = playback->addListener([&] { played = played || playback->value().isPlaying; });
  editor()->togglePlay();
  auto last = std::chrono::steady_clock::now();
  turn(
      [&] {
        auto now = std::chrono::steady_clock::now();
        host.loop.advance(std::chrono::duration_cast<Duration>(now - last));
        last = now;
        return played && !playback->isPlaying() && !player.value().isPlaying;
      },
      "playing, then stopped at the cut's end");
  playback->removeListener(listener);
  EXPECT_EQ(playback->position(), length) << "the clock stands on the cut's end, not past it";
  turn([&] { return std::abs(std::chrono::duration<double>(player.value().position).count() - 7.0) < 0.05; },
       "the player on the cut's last moment (7 s of the clip)");
  turn([&] { return editor()->timelinePanel()->timeline().playhead() == Duration(7s); },
       "the playhead back on the OUT point (the last tick may have drawn it a little past)");
  // Stopped means stopped: more time changes nothing.
  host.loop.advance(2s);
  turn([&] { return view->bloc()->runningHandlers() == 0; }, "settled");
  EXPECT_FALSE(playback->isPlaying());
  EXPECT_EQ(playback->position(), length);
}

TEST_F(EditorPage, OverlappingPausesOpenTheEditorAndSayWhy) {
  for (auto [from, to] : std::vector<std::pair<Duration, Duration>>{{2s, 4s}, {3s, 5s}}) {
    Annotation pause;
    pause.id = idSource.next();
    pause.name = "Pause";
    pause.type = AnnotationType::pause;
    pause.startDuration = from;
    pause.endDuration = to;
    pause.videoCutId = cutId;
    store(pause);
  }
  open();
  turn([&] { return editor() && editor()->shows() == Shows::editor; }, "the editor");
  turn([&] { return uit::showsText(window, "The cut contains overlapping pause annotations."); }, "the message");
}

// The video stacks the annotations as the timeline lists them, also after a row is moved there.
TEST_F(EditorPage, MovingATimelineRowRestacksTheSceneAndASelectionLeavesItAlone) {
  auto first = store(arrowRow(0, 1s, 6s, 100, 90, 400, "first"));
  auto second = store(arrowRow(1024, 1s, 6s, 100, 190, 400, "second"));
  drawnExpected = 2;
  openEditor();
  auto& game = *editor()->game();
  auto rank = [&](Tsid id) {
    auto* a = game.getAnnotationById(id);
    return a ? a->drawRank() : -1;
  };
  ASSERT_NE(rank(first.id), -1);
  ASSERT_NE(rank(second.id), -1);
  const bool firstOnTopAtOpening = rank(first.id) > rank(second.id);
  ASSERT_NE(rank(first.id), rank(second.id)) << "two rows, two places in the stack";

  auto& bloc = *view->bloc();
  bloc.send(DeselectAllTimelineItems{});
  UpdateTimelineItemOrderEvent move;
  move.id = second.id;
  move.newIndex = 0;
  bloc.send(move);
  turn([&] { return bloc.runningHandlers() == 0 && bloc.model().topLevelTimelineRows().front().id() == second.id; },
       "the second row on top of the timeline");
  EXPECT_EQ(rank(first.id) > rank(second.id), !firstOnTopAtOpening) << "the scene follows the moved row";

  // A selection does not move any row: the stack stays as it is.
  const int firstRank = rank(first.id), secondRank = rank(second.id);
  ToggleTimelineItemSelection pick;
  pick.id = first.id;
  bloc.send(pick);
  turn([&] { return bloc.runningHandlers() == 0; }, "the selection");
  EXPECT_EQ(rank(first.id), firstRank);
  EXPECT_EQ(rank(second.id), secondRank);
}

// A page switch destroys the view together with the container it was packed into: the container's teardown takes the
// editor first, and the view's own destructor must not touch it again.
// Until the cut is loaded the page shows the workspace's loading stage: a stage filling the page with a turning
// spinner at its centre; the editor takes its place.
TEST_F(EditorPage, UntilTheCutIsLoadedThePageShowsTheWorkspacesLoadingStage) {
  open();
  uit::iterateFrames(*view);
  ASSERT_EQ(editor(), nullptr) << "loaded before the page was drawn";
  auto* stage = tags::testing::keyed(*view, "annotate_video_cut_loading_stage");
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->get_allocated_width(), view->get_allocated_width());
  EXPECT_EQ(stage->get_allocated_height(), view->get_allocated_height());
  Gtk::Spinner* spinner = nullptr;
  if (auto* box = dynamic_cast<Gtk::Container*>(stage)) {
    for (auto* child : box->get_children()) {
      if (auto* s = dynamic_cast<Gtk::Spinner*>(child)) spinner = s;
    }
  }
  ASSERT_NE(spinner, nullptr) << "a spinner inside the stage";
  EXPECT_TRUE(spinner->property_active().get_value());
  int x = 0, y = 0;
  spinner->translate_coordinates(*stage, 0, 0, x, y);
  EXPECT_NEAR(x + spinner->get_allocated_width() / 2.0, stage->get_allocated_width() / 2.0, 1);
  EXPECT_NEAR(y + spinner->get_allocated_height() / 2.0, stage->get_allocated_height() / 2.0, 1);
  turn([&] { return editor() && editor()->shows() != Shows::loading; }, "the editor");
  EXPECT_EQ(editor()->shows(), Shows::editor);
  EXPECT_EQ(tags::testing::keyed(*view, "annotate_video_cut_loading_stage"), nullptr) << "no loading stage left";
}

TEST_F(EditorPage, AViewDestroyedWithItsContainerClosesItsStateWithoutTouchingTheGoneEditor) {
  openEditor();
  std::weak_ptr<AnnotateVideoCutBloc> bloc = view->bloc();
  pageColumn.remove(*view);
  auto* holder = Gtk::make_managed<Gtk::Box>();
  holder->pack_start(*Gtk::manage(view.release()), true, true);
  pageColumn.pack_start(*holder, true, true);
  holder->show_all();
  uit::drain();
  delete holder;
  turn([&] { return bloc.expired() || bloc.lock()->isClosed(); }, "the view's state closed");
}

TEST_F(EditorPage, AVideoThatDoesNotOpenShowsTheErrorStageAndChangesNothingStored) {
  store(arrowRow(0, 2s, 4s, 100, 90, 200, "kept"));
  auto before = stored();
  auto bad = std::filesystem::path(userFolder) / "not a video.webm";
  std::ofstream(bad) << "this is text, not a video";
  open(assets_manager::AssetLocation{true, bad.string()});
  turn([&] { return editor() && editor()->shows() != Shows::loading; }, "the editor's verdict");
  EXPECT_EQ(editor()->shows(), Shows::error);
  EXPECT_TRUE(uit::showsText(*editor(), "Unable to load project video."));
  EXPECT_TRUE(loggedWith("Error initializing video"));
  EXPECT_EQ(editor()->timelinePanel(), nullptr) << "nothing else is built";
  // The keyboard's intents do nothing without an editor.
  editor()->deleteSelection();
  editor()->seekBy(5s);
  editor()->togglePlay();
  turn([&] { return view->bloc()->runningHandlers() == 0; }, "settled");
  EXPECT_EQ(stored(), before);
}



// The editor lies on the module's dark page: the timeline's band and its tool column are no light panel on it, and
// the playback controls' symbols stand out from it.
TEST_F(EditorPage, OnTheDarkPageTheTimelineBandIsDarkAndThePlaybackControlsStandOut) {
  const std::uint32_t page = core::altTheme().pageBackground.value & 0xFFFFFFu;
  platform::ui::setBackgroundColor(window, core::altTheme().pageBackground.value);
  openEditor();
  auto& column = editor()->timelinePanel()->settings();
  turn([&] { return column.get_allocated_height() > 40; }, "the tool column laid out");
  uit::drain();
  const std::string png = "annotate_video_cut_dark_page.png";
  ASSERT_TRUE(uit::snapshot(window, png));
  platform::ui::testing::PngPixels shot(png);
  ASSERT_TRUE(shot.ok());

  // The column's ground at its edge, beside its buttons, and the band's ground above the timeline.
  int cx = 0, cy = 0;
  column.translate_coordinates(window, 1, column.get_allocated_height() / 2, cx, cy);
  EXPECT_LT(platform::ui::testing::contrastRatio(shot.at(cx, cy), page), 1.5) << "the tool column is a light strip: " << std::hex << shot.at(cx, cy);
  auto& band = *editor()->toolsBand();
  int bx = 0, by = 0;
  band.translate_coordinates(window, band.get_allocated_width() / 2, 1, bx, by);
  EXPECT_LT(platform::ui::testing::contrastRatio(shot.at(bx, by), page), 1.5) << "the timeline's band is a light panel: " << std::hex << shot.at(bx, by);

  // Each control's most contrasting pixel against the page: its symbol.
  auto& controls = *editor()->controlsRow();
  double playContrast = 0;
  for (auto [name, button] : {std::pair<const char*, Gtk::Button*>{"play", &controls.playButton()},
                              {"skip back", &controls.skipBackButton()}, {"skip forward", &controls.skipForwardButton()}}) {
    SCOPED_TRACE(name);
    int x0 = 0, y0 = 0;
    button->translate_coordinates(window, 0, 0, x0, y0);
    double best = 1;
    for (int y = y0; y < y0 + button->get_allocated_height(); ++y) {
      for (int x = x0; x < x0 + button->get_allocated_width(); ++x) best = std::max(best, platform::ui::testing::contrastRatio(shot.at(x, y), page));
    }
    // The skip buttons are always disabled: dimmed, yet seen.
    EXPECT_GE(best, button->get_sensitive() ? 4.5 : 2.5) << "the symbol is hard to see on the page";
    if (button->get_sensitive()) {
      playContrast = best;
    } else {
      EXPECT_LT(best, playContrast * 0.75) << "shown disabled, dimmer than play";
    }
  }
}


// Once the editor is laid out, the split's maximize and reset buttons are on screen just below the band's lower
// line, at its right end, and not over the ruler.
TEST_F(EditorPage, TheSplitsButtonsSitBelowTheBand) {
  openEditor();
  auto* split = editor()->split();
  ASSERT_NE(split, nullptr);
  auto& band = *editor()->toolsBand();
  auto place = [&](Gtk::Widget& w) {
    int x = 0, y = 0;
    w.translate_coordinates(*split, 0, 0, x, y);
    return std::pair{x, y};
  };
  turn([&] { return split->maximizeButton().get_mapped() && band.get_allocated_height() > 40; },
       "the split's buttons on screen");
  uit::drain();
  int bandBottom = place(band).second + band.get_allocated_height();
  for (Gtk::Button* b : {&split->maximizeButton(), &split->resetButton()}) {
    SCOPED_TRACE(b->get_name());
    EXPECT_TRUE(b->get_mapped());
    EXPECT_GE(place(*b).second, bandBottom - 1);
    EXPECT_LE(place(*b).second, bandBottom + 16);
    EXPECT_GT(place(*b).first, split->get_allocated_width() / 2);
  }
}

// The text tool on the editor's picture: a tap makes the text box, the keys typed there (a space among them) are the
// box's and do not play the video, and Return stores the text.
TEST_F(EditorPage, TheTextToolMakesABoxWhoseKeysStayInItAndReturnStoresTheText) {
  openEditor();
  auto& sceneView = editor()->videoFrame()->sceneView();
  auto& canvas = sceneView.canvas();
  turn([&] { return canvas.get_allocated_width() > 100; }, "the scene view laid out");
  {
    StartAnnotationCreation arm;
    arm.game = editor()->game();
    arm.type = AnnotationType::text;
    arm.playbackController = editor()->playbackController();
    view->bloc()->send(std::move(arm));
  }
  auto& game = *editor()->game();
  turn([&] { return view->bloc()->runningHandlers() == 0 && game.annotationBeingAddedType().has_value(); }, "armed");
  game.stepOnce(0);
  uit::click(canvas, canvas.get_allocated_width() / 4.0, canvas.get_allocated_height() / 4.0);
  turn([&] { return sceneView.overlayWidget(game::AnalysisGame::kTextFieldOverlay) != nullptr; }, "the text box");
  auto* field = dynamic_cast<Gtk::TextView*>(sceneView.overlayWidget(game::AnalysisGame::kTextFieldOverlay));
  ASSERT_NE(field, nullptr);
  turn([&] { return field->has_focus() && field->get_allocated_width() > 1; }, "the text box focused and laid out");
  EXPECT_FALSE(loggedWith("Unable to get TextField size"));
  for (guint key : {guint(GDK_KEY_H), guint(GDK_KEY_i), guint(GDK_KEY_space), guint(GDK_KEY_u), guint(GDK_KEY_p)}) {
    uit::pressKey(window, key);
  }
  turn([&] { return view->bloc()->runningHandlers() == 0; }, "settled");
  EXPECT_EQ(field->get_buffer()->get_text(), "Hi up");
  EXPECT_FALSE(editor()->playbackController()->isPlaying()) << "the space played the video";
  uit::pressKey(window, GDK_KEY_Return);
  turn([&] { return stored().size() == 1 && view->bloc()->runningHandlers() == 0; }, "the text stored");
  EXPECT_EQ(stored()[0].type, AnnotationType::text);
  EXPECT_EQ(sceneView.overlayWidget(game::AnalysisGame::kTextFieldOverlay), nullptr) << "the box goes once stored";
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
