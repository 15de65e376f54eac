// The module's shared view pieces and the presentation-save column's views in a real window over a real encrypted
// file: fading edges that follow the scroll position, the retry button, the message box's header, the cut list's
// removal that asks first, and a save's preview, tile and cell with a thumbnail made by ffmpeg.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "presentation/widgets/presentation_video_player_widget.h"
#include "veltra/match_analysis/presentation_column_views.h"
#include "veltra/match_analysis/match_analysis_router.h"
#include "veltra/match_analysis/presentation_save_from_cut.h"
#include "veltra/match_analysis/presentation_video_cuts_list.h"
#include "veltra/match_analysis/project_actions_wiring.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tags::testing::keyed;

class MatchAnalysisViews : public tags::testing::ScreenTestWindow<testing::MatchAnalysisTestWindow> {
 protected:
  // The toolkit and the window's loop turned until `done` holds; a generous bound, as thumbnails run ffmpeg on a
  // machine that may be busy.
  bool until(match_analysis::testing::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done, 60000);
  }
  Gtk::Widget* anywhere(const std::string& key) {
    if (auto* w = keyed(window, key)) return w;
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w != &window && w->get_visible()) {
        if (auto* found = keyed(*w, key)) return found;
      }
    }
    return nullptr;
  }
  bool dialogOpen() {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w != &window && w->get_visible() && dynamic_cast<Gtk::Dialog*>(w)) return true;
    }
    return false;
  }
  std::string snapshot(Gtk::Widget& what, const std::string& name, double share = 0.02) {
    ut::drain();
    auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-" + name)).string();
    EXPECT_TRUE(ut::snapshot(what, png));
    auto stats = ut::imageStats(png);
    EXPECT_GT(stats.distinctColours, 20) << name;
    EXPECT_GT(stats.nonBackgroundShare, share) << name;
    return png;
  }
  ServiceSource source() {
    auto s = ma;
    return [s] { return s; };
  }
};

Gtk::Box* lines(int count) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  for (int i = 0; i < count; ++i) {
    auto* label = Gtk::manage(new Gtk::Label("Line " + std::to_string(i + 1)));
    label->set_size_request(300, 40);
    box->pack_start(*label, false, false);
  }
  return box;
}

TEST_F(MatchAnalysisViews, SharedPiecesFadeFollowTheScrollRetryAndShowTheHeaderOnlyWhenAsked) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 24));
  auto* longList = Gtk::manage(new FadingEdgeScrollView(lines(30), 360));
  auto* shortList = Gtk::manage(new FadingEdgeScrollView(lines(3), 360));
  int retried = 0;
  auto* error = Gtk::manage(new MALoadError("Unable to load the tag lists.", [&] { ++retried; }, *ma->texts()));
  int dismissed = 0;
  auto* plain = Gtk::manage(new VerticalDissmissableMessageBox(
      {core::outlinedIcon(core::icons::info), std::nullopt, std::nullopt, std::nullopt, "Only a description", nullptr, {}}));
  auto* closable = Gtk::manage(new VerticalDissmissableMessageBox(
      {core::outlinedIcon(core::icons::info), std::nullopt, std::nullopt, std::nullopt, "Can be closed", nullptr,
       [&] { ++dismissed; }}));
  auto* titled = Gtk::manage(new VerticalDissmissableMessageBox(
      {core::outlinedIcon(core::icons::info), std::nullopt, std::nullopt, std::string("Tip"), "With a title",
       Gtk::manage(new Gtk::Label("Content")), {}}));
  auto* boxes = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  boxes->set_size_request(320, -1);
  for (auto* b : {static_cast<Gtk::Widget*>(plain), static_cast<Gtk::Widget*>(closable), static_cast<Gtk::Widget*>(titled)})
    boxes->pack_start(*b, false, false);
  auto* dark = Gtk::manage(new AltThemeProvider(Gtk::manage(new Gtk::Label("Dark"))));
  boxes->pack_start(*dark, false, false);
  column->pack_start(*longList, false, false);
  column->pack_start(*shortList, false, false);
  column->pack_start(*boxes, false, false);
  column->pack_start(*error, true, true);
  show(column);
  ASSERT_TRUE(until([&] { return longList->get_allocated_height() > 100 && error->get_mapped(); }));

  EXPECT_LE(longList->get_allocated_height(), 360) << "limited to its maximum height";
  EXPECT_TRUE(longList->edges().bottom);
  EXPECT_FALSE(longList->edges().top) << "at the start only the bottom fades";
  EXPECT_FALSE(shortList->edges().bottom || shortList->edges().top) << "content within the height never fades";
  auto adjustment = longList->scrolledWindow().get_vadjustment();
  struct Step {
    double to;  // 0 start, 0.5 middle, 1 end
    bool bottom, top;
  };
  for (const auto& s : std::vector<Step>{{0.5, true, true}, {1, false, true}, {0, true, false}}) {
    adjustment->set_value(adjustment->get_lower() + s.to * (adjustment->get_upper() - adjustment->get_page_size()));
    ut::drain();
    EXPECT_EQ(longList->edges().bottom, s.bottom) << s.to;
    EXPECT_EQ(longList->edges().top, s.top) << s.to;
  }

  EXPECT_EQ(plain->headerRow(), nullptr) << "neither title nor close: no header";
  ASSERT_NE(closable->headerRow(), nullptr);
  ASSERT_NE(closable->closeButton(), nullptr);
  EXPECT_EQ(closable->headerRow()->get_children().size(), 1u) << "only the close button";
  EXPECT_EQ(titled->closeButton(), nullptr);
  ut::click(*closable->closeButton());
  ut::drain();
  EXPECT_EQ(dismissed, 1);

  auto* retry = keyed(window, MALoadError::kRetryKey);
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(ut::showsText(*error, "Retry"));
  ut::click(*retry);
  ut::drain();
  EXPECT_EQ(retried, 1);
  EXPECT_TRUE(dark->get_style_context()->has_class(core::kAltThemeCssClass));
  snapshot(window, "shared-pieces.png");
}

TEST_F(MatchAnalysisViews, RemovingACutFromThePresentationIsAskedFirst) {
  std::vector<Tsid> removed;
  std::vector<std::pair<int, int>> reordered;
  auto* list = Gtk::manage(new PresentationVideoCutsList(
      ma->texts(), {[&](int a, int b) { reordered.emplace_back(a, b); }, [&](Tsid id) { removed.push_back(id); }}));
  show(list);
  auto cuts = std::make_shared<std::vector<PresentationCutItem>>(
      std::vector<PresentationCutItem>{{Tsid(11), "Goal"}, {Tsid(12), "Corner"}, {Tsid(13), "Save"}});
  list->setCuts(cuts);
  ASSERT_TRUE(until([&] { return keyed(window, "presentation-video-cut-delete-1") && ut::showsText(*list, "Corner"); }));
  EXPECT_EQ(list->get_allocated_width(), PresentationVideoCutsList::kWidth);
  EXPECT_GE(list->get_allocated_height(), 3 * PresentationVideoCutsList::kRowHeight);
  snapshot(window, "cuts-list.png", 0.001);

  struct Case {
    const char* button;
    std::vector<Tsid> expected;
  };
  for (const auto& c : std::vector<Case>{{"ma_remove_cut_cancel", {}}, {"ma_remove_cut_confirm", {Tsid(12)}}}) {
    auto* remove = dynamic_cast<Gtk::Button*>(keyed(window, "presentation-video-cut-delete-1"));
    ASSERT_NE(remove, nullptr);
    remove->clicked();
    Gtk::Widget* answer = nullptr;
    ASSERT_TRUE(until([&] { return (answer = anywhere(c.button)) && answer->get_mapped(); })) << c.button;
    auto* message = dynamic_cast<Gtk::Label*>(anywhere("confirm_dialog_message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->get_text(), "Are you sure you want to remove the cut Corner from the presentation?");
    ASSERT_NE(dynamic_cast<Gtk::Button*>(answer), nullptr);
    dynamic_cast<Gtk::Button*>(answer)->clicked();
    ASSERT_TRUE(until([&] { return !dialogOpen(); }));
    // The answer reaches the list through the loop; a cancel queued before a confirm is told first.
    if (!c.expected.empty()) {
      ASSERT_TRUE(until([&] { return !removed.empty(); }));
    }
    EXPECT_EQ(removed, c.expected) << c.button;
  }

  list->list().reorder(0, 3);
  EXPECT_EQ(reordered, (std::vector<std::pair<int, int>>{{0, 2}})) << "the new index is adjusted as the list moved it";
  EXPECT_EQ(list->list().cachedList().back().name, "Goal");
}

TEST_F(MatchAnalysisViews, ASavesPreviewTileAndCellShowItsThumbnailAndProject) {
  auto project = newProject("Derby");
  auto file = newVideo(project.id, importedAsset());
  auto cut = newCut(project.id, file.id, 1s, 2s, {}, {}, "Goal");
  auto save = run([&] { return ma->createIndividualSaveByVideoCutId(true, project.id, cut.id); });
  auto coordinate = run([&] { return ma->getPresentationSaveCoordinateByArtifactId(save.id); });
  ASSERT_TRUE(coordinate);
  auto column = std::static_pointer_cast<PresentationDynamicColumn>(
      locator.get<core::DynamicArtifactForReferenceColumnType>(core::presentationColumnTypeName()));

  std::vector<core::MetadataMap> changes;
  core::ArtifactCellMetadata cell{
      {kCellMetadataChangedKey, core::DMContainerMetadataUpdater([&](std::optional<core::MetadataMap> m) {
         if (m) changes.push_back(*m);
       })}};
  core::ArtifactCellMetadata previewProperties{
      {kPreviewTextsKey, std::vector<std::pair<std::string, std::string>>{{"Kind", "Individual"}}}};
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 24));
  auto* preview = dynamic_cast<PresentationSavePreview*>(column->previewBuilder(coordinate->id, {}, previewProperties));
  auto* missing = dynamic_cast<PresentationSavePreview*>(column->previewBuilder(Tsid(424242), {}, std::nullopt));
  std::vector<std::pair<core::ArtifactPreviewData, std::optional<core::MetadataMap>>> picked;
  auto* tile = column->selectableItemBuilder(
      core::ArtifactMetadata(coordinate->id, save.name, kModuleName, *column->icon(), save.ownerId, save.creationDate),
      [&](const core::ArtifactPreviewData& d, const std::optional<core::MetadataMap>& m, Tsid) { picked.emplace_back(d, m); });
  core::DMContainerMetadata container;
  container.artifactCoordinateId = coordinate->id;
  container.metadata = core::MetadataMap{{"show_description", false}};
  auto* cellView = dynamic_cast<PresentationSaveCellView*>(column->builder(container, cell));
  auto* placeholder = column->artifactPlaceholder(std::nullopt, {});
  ASSERT_TRUE(preview && missing && tile && cellView && placeholder);
  window.resize(1500, 700);
  for (auto* w : {static_cast<Gtk::Widget*>(preview), static_cast<Gtk::Widget*>(missing), tile,
                  static_cast<Gtk::Widget*>(cellView), placeholder})
    row->pack_start(*w, false, false);
  show(row);

  auto thumbnails = [&] {
    std::vector<PresentationSaveThumbnail*> out;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* t = dynamic_cast<PresentationSaveThumbnail*>(&w)) out.push_back(t);
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children()) walk(*child);
    };
    walk(*row);
    return out;
  };
  ASSERT_TRUE(until([&] {
    if (preview->state() != PresentationSavePreview::State::shown || missing->state() != PresentationSavePreview::State::empty)
      return false;
    auto all = thumbnails();
    return all.size() == 3 && std::all_of(all.begin(), all.end(), [](auto* t) {
             return t->state() != PresentationSaveThumbnail::State::loading;
           });
  }));
  for (auto* t : thumbnails()) EXPECT_EQ(t->state(), PresentationSaveThumbnail::State::shown);
  EXPECT_EQ(counting->calls, 1) << "three views at once share one making of the thumbnail";
  EXPECT_TRUE(ut::showsText(*preview, "Project"));
  EXPECT_TRUE(ut::showsText(*preview, "Derby"));
  EXPECT_TRUE(ut::showsText(*preview, "Individual"));
  EXPECT_LE(missing->get_allocated_width(), 1) << "no project, nothing shown";
  EXPECT_TRUE(ut::showsText(*tile, "Goal"));
  // The tile's picture fills its area (a wider or taller picture is cut evenly, not letterboxed).
  {
    std::vector<PresentationSaveThumbnail*> inTile;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* t = dynamic_cast<PresentationSaveThumbnail*>(&w)) inTile.push_back(t);
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children()) walk(*child);
    };
    walk(*tile);
    ASSERT_EQ(inTile.size(), 1u);
    int w = 0, h = 0;
    inTile[0]->get_size_request(w, h);
    auto picture = inTile[0]->image()->get_pixbuf();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_width(), w);
    EXPECT_EQ(picture->get_height(), h);
  }
  // The tile's thumbnail carries the save's total length across its bottom.
  EXPECT_TRUE(until([&] { return ut::showsText(*tile, toMmss(save.metadata.duration)); })) << toMmss(save.metadata.duration);
  // A tap on the tile, once the save is read, tells its name and date and whether its description shows.
  auto* card = dynamic_cast<core::SelectableItemBuilder*>(tile);
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->tap());
  ASSERT_TRUE(until([&] { return !picked.empty(); }));
  ASSERT_EQ(picked[0].first.size(), 2u);
  EXPECT_EQ(picked[0].first[0], (std::pair<std::string, std::string>{"Name", "Goal"}));
  EXPECT_EQ(picked[0].first[1].first, "Date");
  EXPECT_NE(picked[0].first[1].second.find(std::to_string(static_cast<int>(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(save.creationDate)).year()))),
            std::string::npos) << picked[0].first[1].second;
  EXPECT_EQ(picked[0].second, std::optional<core::MetadataMap>(core::MetadataMap{{"show_description", save.containsDescription}}));
  ASSERT_TRUE(until([&] { return cellView->name() == "Goal"; }));

  ASSERT_NE(cellView->descriptionToggle(), nullptr);
  EXPECT_FALSE(cellView->descriptionToggle()->get_active()) << "from the cell's stored settings";
  ut::click(*cellView->descriptionToggle());
  ut::drain();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (core::MetadataMap{{"show_description", true}}));
  auto shot = snapshot(window, "presentation-column.png");
  std::cout << "screenshot " << shot << std::endl;
}

// The preview's rows: the project first, then what the cell stored, in its order; a stored row under the project's
// label is the one shown for it. A chooser tile whose save cannot be read is not picked.
TEST_F(MatchAnalysisViews, APreviewsRowsPutTheProjectFirstAndATileWithoutItsSaveIsNotPicked) {
  using Rows = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Rows stored;
    Rows shown;
  } cases[] = {
      {{}, {{"Project", "Derby"}}},
      {{{"Name", "Goal"}, {"Date", "2 January 2027"}},
       {{"Project", "Derby"}, {"Name", "Goal"}, {"Date", "2 January 2027"}}},
      {{{"Name", "Goal"}, {"Project", "Cup final"}}, {{"Project", "Cup final"}, {"Name", "Goal"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PresentationDynamicColumnPreviewWidget::details(c.stored, "Project", "Derby"), c.shown)
        << c.stored.size() << " stored";
  }

  auto column = std::static_pointer_cast<PresentationDynamicColumn>(
      locator.get<core::DynamicArtifactForReferenceColumnType>(core::presentationColumnTypeName()));
  int picks = 0;
  auto* tile = column->selectableItemBuilder(
      core::ArtifactMetadata(Tsid(424242), "Gone", kModuleName, *column->icon()),
      [&](const core::ArtifactPreviewData&, const std::optional<core::MetadataMap>&, Tsid) { ++picks; });
  show(tile);
  auto* card = dynamic_cast<core::SelectableItemBuilder*>(tile);
  ASSERT_NE(card, nullptr);
  card->tap();
  // The read of the missing save answers well within this; a pick would come with it.
  EXPECT_FALSE(ut::iterateWithUntil([this] { return host.loop.runOnce(); }, [&] { return picks > 0; }, 1500));
  EXPECT_EQ(picks, 0);
  // With no thumbnail the tile shows the shared no-thumbnail placeholder.
  std::function<bool(Gtk::Widget&)> placeholderShown = [&](Gtk::Widget& w) {
    if (dynamic_cast<presentation::NoThumbnailPlaceholder*>(&w) && w.get_mapped()) return true;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : c->get_children())
        if (placeholderShown(*child)) return true;
    return false;
  };
  EXPECT_TRUE(until([&] { return placeholderShown(*tile); }));
}

TEST_F(MatchAnalysisViews, TheWindowsProjectActionsAskInTheSharedDialogAndOpenThroughTheRouter) {
  namespace router = platform::router;
  auto routes = router::Router::create({[] {
                                          router::Route r;
                                          r.path = "/home";
                                          r.name = "app-home";
                                          return r;
                                        }(),
                                        [] {
                                          router::Route r;
                                          r.path = "/projects/:pid";
                                          r.name = kProjectRouteName;
                                          return r;
                                        }()});
  locator.registerSingleton<router::Router>(routes);
  auto deps = ma->dependencies();
  deps.confirm = dialogConfirmation(locator);
  deps.openProject = routeOpener(locator);
  auto wired = std::make_shared<MatchAnalysisServicePrivate>(std::move(deps));
  MatchAnalysisProjectsActionFactory factory{wired};
  auto project = newProject("Final");
  const Tsid coordinate = projectCoordinate(project.id);
  auto* anchor = Gtk::manage(new Gtk::Label("Projects"));
  show(anchor);
  ASSERT_TRUE(until([&] { return anchor->get_mapped(); }));
  ASSERT_TRUE(run([&] { return routes->go("/home"); }));

  // Opening: the project's page over the current one, until it is closed again.
  auto open = factory.createAction("open", coordinate);
  auto opening = open.callback(coordinate, std::string("Final"), anchor, std::nullopt, std::nullopt);
  ASSERT_TRUE(until([&] { return routes->current() && routes->current()->state.uri == "/projects/" + project.id.toDecimal(); }));
  EXPECT_FALSE(opening.isCompleted());
  ASSERT_TRUE(run([&] { return routes->pop(); }));
  ASSERT_TRUE(until([&] { return opening.isCompleted(); }));
  EXPECT_FALSE(opening.hasError());
  Gtk::Label loose("not placed");
  auto refused = open.callback(coordinate, std::string("Final"), &loose, std::nullopt, std::nullopt);
  ASSERT_TRUE(until([&] { return refused.isCompleted(); }));
  try {
    refused.result();
    ADD_FAILURE() << "a view outside any window cannot open the project";
  } catch (const core::ActionException& e) {
    EXPECT_EQ(e.message, "An error occurred opening the Match Analysis project.");
  }

  // Deleting: asked first in the shared dialog; only the confirmation deletes.
  auto remove = factory.createAction("delete", coordinate);
  struct Step {
    const char* button;
    bool kept;
  };
  for (const auto& step : std::vector<Step>{{"ma_delete_project_cancel", true}, {"ma_delete_project_confirm", false}}) {
    auto deleting = remove.callback(coordinate, std::string("Final"), anchor, std::nullopt, std::nullopt);
    Gtk::Widget* answer = nullptr;
    ASSERT_TRUE(until([&] { return (answer = anywhere(step.button)) && answer->get_mapped(); })) << step.button;
    auto* message = dynamic_cast<Gtk::Label*>(anywhere("confirm_dialog_message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->get_text(), "Are you sure you want to delete the project \"Final\"?");
    if (step.kept) snapshot(*answer->get_toplevel(), "delete-project-dialog.png", 0.01);
    dynamic_cast<Gtk::Button*>(answer)->clicked();
    ASSERT_TRUE(until([&] { return deleting.isCompleted(); })) << step.button;
    EXPECT_FALSE(deleting.hasError()) << step.button;
    EXPECT_EQ(run([&] { return ma->getProject(project.id); }).has_value(), step.kept) << step.button;
  }
}

TEST_F(MatchAnalysisViews, SavingACutAsksBeforeReplacingAndTellsTheOutcome) {
  auto project = newProject("Derby");
  auto file = newVideo(project.id, importedAsset());
  auto first = newCut(project.id, file.id, 0s, 1s, {}, {}, "Goal");
  auto second = newCut(project.id, file.id, 1s, 2s, {}, {}, "Corner");
  auto* anchor = Gtk::manage(new Gtk::Label("Cuts"));
  show(anchor);
  ASSERT_TRUE(until([&] { return anchor->get_mapped(); }));

  // Nothing to replace: saved at once, and told so.
  auto saving = presentationSaveFromVideoCut(*anchor, ma, project.id, first.id);
  ASSERT_TRUE(until([&] { return saving.isCompleted(); }));
  EXPECT_FALSE(dialogOpen());
  ASSERT_TRUE(until([&] { return ut::showsText(overlay, "The presentation was saved."); }));
  auto live = [&] { return run([&] { return ma->getPresentationSavesByProjectId(project.id); }); };
  ASSERT_EQ(live().size(), 1u);
  EXPECT_EQ(live()[0].name, "Goal");

  // Another cut: asked first; declining keeps the first save.
  struct Step {
    const char* button;
    std::string liveName;
  };
  for (const auto& step : std::vector<Step>{{"ma_overwrite_saves_cancel", "Goal"}, {"ma_overwrite_saves_confirm", "Corner"}}) {
    auto again = presentationSaveFromVideoCut(*anchor, ma, project.id, second.id);
    Gtk::Widget* answer = nullptr;
    ASSERT_TRUE(until([&] { return (answer = anywhere(step.button)) && answer->get_mapped(); })) << step.button;
    dynamic_cast<Gtk::Button*>(answer)->clicked();
    ASSERT_TRUE(until([&] { return again.isCompleted(); })) << step.button;
    ASSERT_EQ(live().size(), 1u) << step.button;
    EXPECT_EQ(live()[0].name, step.liveName) << step.button;
  }
}

}  // namespace
}  // namespace veltra::match_analysis
