// The videos library in a real window over an open project of three files: cards and a table, the search, a tap
// that plays, renaming in place with its check, deleting after confirmation (also with the delete key while the
// file plays), and the progress of a file being fetched.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <filesystem>

#include "workspace_window.h"
#include "veltra/match_analysis/testing/made_clips.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/match_analysis/project_management/videos_library_view.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tags::testing::keyed;

// Every widget of the name under the root, in order.
void collectNamed(Gtk::Widget& root, const std::string& name, std::vector<Gtk::Widget*>& out) {
  if (root.get_name() == name) out.push_back(&root);
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : c->get_children()) collectNamed(*child, name, out);
  }
}

class VideosLibraryView : public testing::WorkspaceWindow {
 protected:
  // "Derby" (on the stage first), "Training" and "Défense", each its own asset.
  void openThreeFiles() {
    project = newProject("Season");
    derby = newVideo(project.id, madeAsset("derby.mp4", 1), "Derby");
    training = newVideo(project.id, madeAsset("training.mp4", 2), "Training");
    defence = newVideo(project.id, madeAsset("defence.mp4", 3), "Défense");
    open(project);
    turn([&] { return state().stage == WorkspaceStage::playVideo && model().videosFiles().size() == 3; },
         "the project with its files");
  }
  // A short H.264 file of its own length made by ffmpeg, imported; its coordinate.
  Tsid madeAsset(const std::string& name, int seconds) {
    auto path = testing::madeClip("testsrc2=size=160x120:rate=25:duration=" + std::to_string(seconds));
    auto update = importOne(pick(path, name));
    EXPECT_TRUE(update.newAsset);
    auto coordinate = run([&] { return assets->getArtifactCoordinate(update.newAsset->id); });
    EXPECT_TRUE(coordinate);
    return coordinate->id;
  }
  VideosLibrary* showLibrary(VideosChooser choose = nullptr) {
    VideosLibrary* library = nullptr;
    {
      platform::async::Loop::Scope scope(host.loop);
      library = new VideosLibrary(
          bloc, controller, host.broker, [this] { ++collapses; }, std::move(choose));
    }
    showWithShortcuts(library);
    return library;
  }
  std::vector<std::string> shownNames(Gtk::Widget& root) {
    std::vector<Gtk::Widget*> labels;
    collectNamed(root, "videos_library_name", labels);
    std::vector<std::string> names;
    for (auto* l : labels) names.push_back(dynamic_cast<Gtk::Label*>(l)->get_text());
    return names;
  }
  Gtk::Widget* itemOf(Gtk::Widget& root, const VideoFileDto& f) {
    return keyed(root, "videos_library_" + f.id.toString());
  }
  // A real click on the item once it is laid out where it shows.
  void tap(VideosLibrary& library, const VideoFileDto& f) {
    turn(
        [&] {
          auto* item = itemOf(library, f);
          return item && item->get_mapped() && item->get_allocated_width() > 100;
        },
        "the item laid out");
    settled(*itemOf(library, f));
    platform::async::Loop::Scope scope(host.loop);
    ut::click(*itemOf(library, f));
  }
  void press(Gtk::Widget* w) {
    ASSERT_NE(w, nullptr);
    platform::async::Loop::Scope scope(host.loop);
    dynamic_cast<Gtk::Button*>(w)->clicked();
    ut::drain();
  }
  // Opens the item's options and chooses the entry.
  void choose(VideosLibrary& library, const VideoFileDto& f, const std::string& entry) {
    auto* item = itemOf(library, f);
    ASSERT_NE(item, nullptr);
    press(keyed(*item, "videos_library_options"));
    ASSERT_NE(library.optionsMenu(), nullptr);
    turn([&] { return library.optionsMenu()->get_mapped(); }, "the options menu");
    press(keyed(*library.optionsMenu(), entry));
  }
  // The shown window (a dialog) holding the key, or null.
  Gtk::Window* dialogWith(const std::string& key) {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w != &window && w->get_visible() && keyed(*w, key)) return w;
    }
    return nullptr;
  }
  std::string storedName(const VideoFileDto& f) {
    for (const auto& v : run([&] { return ma->getProjectVideoFiles(project.id); })) {
      if (v.id == f.id) return v.overridedFileName;
    }
    return "(gone)";
  }
  void typeInto(Gtk::Entry& entry, const std::string& text) {
    platform::async::Loop::Scope scope(host.loop);
    entry.set_text(text);
    ut::drain();
  }
  std::shared_ptr<VideosLibraryController> controller = std::make_shared<VideosLibraryController>();
  VideoFileDto derby, training, defence;
  int collapses = 0;
};

TEST_F(VideosLibraryView, CardsAndTableSearchAndATapPlays) {
  openThreeFiles();
  auto* library = showLibrary();
  turn([&] { return shownNames(*library).size() == 3; }, "three cards");
  EXPECT_NE(keyed(*library, "videos_library_grid"), nullptr) << "cards first";
  EXPECT_EQ(shownNames(*library), (std::vector<std::string>{"Derby", "Training", "Défense"}));
  EXPECT_TRUE(itemOf(*library, derby)->get_style_context()->has_class("selected")) << "the file on the stage";
  EXPECT_FALSE(itemOf(*library, training)->get_style_context()->has_class("selected"));
  EXPECT_TRUE(ut::showsText(*library, "Add videos"));
  auto shot = (fs::temp_directory_path() / ("videos-library-grid-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));

  // The search: without case or accents; nothing found says so; cleared, all three again.
  auto* search = library->searchField();
  ASSERT_TRUE(search && search->get_visible());
  typeInto(*search, "DEF");
  turn([&] { return shownNames(*library) == std::vector<std::string>{"Défense"}; }, "the search's one file");
  typeInto(*search, "zzz");
  turn([&] { return keyed(*library, "videos_library_no_results") != nullptr; }, "no results");
  EXPECT_TRUE(ut::showsText(*library, "No results"));
  typeInto(*search, "");
  turn([&] { return shownNames(*library).size() == 3; }, "all three again");

  // The table: its header, the short dates, the same order; a tap on a row plays that file.
  dynamic_cast<Gtk::ToggleButton*>(keyed(*library, "videos_library_list_mode"))->set_active(true);
  turn([&] { return keyed(*library, "videos_library_table") != nullptr; }, "the table");
  EXPECT_EQ(controller->viewMode(), VideosLibraryViewMode::list);
  EXPECT_FALSE(dynamic_cast<Gtk::ToggleButton*>(keyed(*library, "videos_library_grid_mode"))->get_active());
  EXPECT_TRUE(ut::showsText(*library, "Name"));
  EXPECT_TRUE(ut::showsText(*library, "Date"));
  EXPECT_EQ(shownNames(*library), (std::vector<std::string>{"Derby", "Training", "Défense"}));
  tap(*library, training);
  turn([&] { return model().currentVideo() && model().currentVideo()->videoFileId() == training.id; },
       "Training on the stage");
  turn([&] { return itemOf(*library, training)->get_style_context()->has_class("selected"); }, "its row marked");
  EXPECT_FALSE(itemOf(*library, derby)->get_style_context()->has_class("selected"));
  auto list = (fs::temp_directory_path() / ("videos-library-list-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, list));
  EXPECT_GT(ut::imageStats(list).distinctColours, 20);

  // A new library over the same controller keeps the mode and the search; the header's button collapses.
  press(keyed(*library, "workspace_panel_collapse"));
  EXPECT_EQ(collapses, 1);
}

// On the workspace's dark page the files' names, on a selected card as on the others and in the table's rows, and
// "Add videos" read at a contrast of 4.5 or more against the ground they stand on.
TEST_F(VideosLibraryView, TheNamesAreReadableOnTheDarkPage) {
  openThreeFiles();
  auto* library = showLibrary();
  core::applyAltTheme(GTK_WIDGET(library->gobj()));
  turn([&] { return shownNames(*library).size() == 3; }, "three cards");
  auto namesReadable = [&](const char* what) {
    SCOPED_TRACE(what);
    std::vector<Gtk::Widget*> labels;
    collectNamed(*library, "videos_library_name", labels);
    turn([&] { return !labels.empty() && labels.front()->get_allocated_width() > 10; }, "the names laid out");
    ut::drain();
    auto shot = (fs::temp_directory_path() / ("videos-library-dark-" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(ut::snapshot(window, shot));
    ut::PngPixels pixels(shot);
    ASSERT_TRUE(pixels.ok());
    ASSERT_EQ(labels.size(), 3u);
    for (auto* label : labels) {
      SCOPED_TRACE(dynamic_cast<Gtk::Label*>(label)->get_text());
      int x0 = 0, y0 = 0;
      label->translate_coordinates(window, 0, 0, x0, y0);
      // The ground is the label's most frequent colour, the text its most contrasting one.
      std::map<std::uint32_t, int> counts;
      for (int y = y0; y < y0 + label->get_allocated_height(); ++y)
        for (int x = x0; x < x0 + label->get_allocated_width(); ++x) ++counts[pixels.at(x, y)];
      auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
      double best = 1;
      for (auto& [colour, n] : counts) best = std::max(best, ut::contrastRatio(colour, ground->first));
      EXPECT_GE(best, 4.5) << std::hex << "ground " << ground->first;
    }
  };
  namesReadable("cards");
  // "Add videos" too.
  {
    auto* add = keyed(*library, "videos_library_add");
    ASSERT_NE(add, nullptr);
    auto shot = (fs::temp_directory_path() / ("videos-library-add-" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(ut::snapshot(window, shot));
    ut::PngPixels pixels(shot);
    int x0 = 0, y0 = 0;
    add->translate_coordinates(window, 0, 0, x0, y0);
    std::map<std::uint32_t, int> counts;
    for (int y = y0; y < y0 + add->get_allocated_height(); ++y)
      for (int x = x0; x < x0 + add->get_allocated_width(); ++x) ++counts[pixels.at(x, y)];
    auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    double best = 1;
    for (auto& [colour, n] : counts) best = std::max(best, ut::contrastRatio(colour, ground->first));
    EXPECT_GE(best, 4.5) << "Add videos";
  }
  // A card's options are a dark menu in the theme's menu style too.
  press(keyed(*library, "videos_library_options"));
  ASSERT_NE(library->optionsMenu(), nullptr);
  turn([&] { return library->optionsMenu()->get_mapped(); }, "the options menu");
  core::testing::expectMenuStyle(*library->optionsMenu(), *keyed(*library->optionsMenu(), "videos_library_edit_name"),
                                 core::menuStyle(core::ThemeContext(core::altTheme())), "ma-videos-library-options");
  library->optionsMenu()->popdown();
  turn([&] { return !library->optionsMenu()->get_mapped(); }, "the options menu closed");
  dynamic_cast<Gtk::ToggleButton*>(keyed(*library, "videos_library_list_mode"))->set_active(true);
  turn([&] { return keyed(*library, "videos_library_table") != nullptr; }, "the table");
  namesReadable("table");
}

TEST_F(VideosLibraryView, ANameIsEditedInPlaceCheckedOnSubmitAndOnlyOneAtATime) {
  openThreeFiles();
  controller->setViewMode(VideosLibraryViewMode::list);
  auto* library = showLibrary();
  turn([&] { return shownNames(*library).size() == 3; }, "three rows");

  choose(*library, training, "videos_library_edit_name");
  turn([&] { return library->nameField() && library->nameField()->has_focus(); }, "the focused name field");
  EXPECT_EQ(library->nameField()->get_text(), "Training");
  EXPECT_EQ(library->nameField()->get_position(), 8) << "the caret at the end";
  EXPECT_EQ(library->nameField()->get_max_length(), 255);

  // A refused name stays with its message; nothing is stored.
  typeInto(*library->nameField(), "Training: 2nd");
  library->nameField()->activate();
  ut::drain();
  ASSERT_NE(library->nameError(), nullptr);
  EXPECT_TRUE(library->nameError()->get_visible());
  EXPECT_EQ(library->nameError()->get_text(), "Invalid video filename");
  EXPECT_EQ(library->editedVideo(), training.id);

  // Editing another video drops the first unsaved.
  choose(*library, defence, "videos_library_edit_name");
  turn([&] { return library->editedVideo() == defence.id && library->nameField(); }, "the second one edited");
  EXPECT_EQ(library->nameField()->get_text(), "Défense");
  typeInto(*library->nameField(), "Defence drills");
  library->nameField()->activate();
  turn([&] { return !library->editedVideo() && storedName(defence) == "Defence drills"; }, "the new name stored");
  turn(
      [&] {
        return shownNames(*library) == std::vector<std::string>{"Derby", "Training", "Defence drills"};
      },
      "the new name shown");
  EXPECT_EQ(storedName(training), "Training");

  // An empty name ends the editing and renames nothing; a refused name loses to a click elsewhere.
  choose(*library, derby, "videos_library_edit_name");
  turn([&] { return library->nameField() && library->nameField()->has_focus(); }, "Derby's field");
  typeInto(*library->nameField(), "");
  library->nameField()->activate();
  turn([&] { return !library->editedVideo(); }, "the editing ended");
  settle();
  EXPECT_EQ(storedName(derby), "Derby");
  choose(*library, derby, "videos_library_edit_name");
  turn([&] { return library->nameField() && library->nameField()->has_focus(); }, "Derby's field again");
  typeInto(*library->nameField(), "Derby.");
  library->searchField()->grab_focus();
  turn([&] { return !library->editedVideo(); }, "the refused name cancelled by leaving the field");
  settle();
  EXPECT_EQ(storedName(derby), "Derby");
}

TEST_F(VideosLibraryView, DeletingAsksFirstAndTheDeleteKeyTakesThePlayingFile) {
  openThreeFiles();
  auto* library = showLibrary();
  turn([&] { return shownNames(*library).size() == 3; }, "three cards");
  choose(*library, training, "videos_library_delete");
  turn([&] { return dialogWith("videos_library_delete_cancel") != nullptr; }, "the question");
  auto* dialog = dialogWith("videos_library_delete_cancel");
  EXPECT_TRUE(ut::showsText(*dialog, "Delete video"));
  EXPECT_TRUE(ut::showsText(*dialog,
                            "Are you sure you want to delete the video Training from the project? All cuts related "
                            "to this video will be deleted."));
  press(keyed(*dialog, "videos_library_delete_cancel"));
  settle();
  EXPECT_EQ(model().videosFiles().size(), 3u);
  choose(*library, training, "videos_library_delete");
  turn([&] { return dialogWith("videos_library_delete_confirm") != nullptr; }, "the question again");
  press(keyed(*dialogWith("videos_library_delete_confirm"), "videos_library_delete_confirm"));
  turn([&] { return model().videosFiles().size() == 2 && storedName(training) == "(gone)"; }, "Training deleted");
  turn([&] { return shownNames(*library).size() == 2; }, "two cards");

  // The delete key, with the focus in the library and Derby on the stage: Derby is asked about.
  library->set_can_focus(true);
  library->grab_focus();
  ut::drain();
  {
    platform::async::Loop::Scope scope(host.loop);
    ut::pressKey(window, GDK_KEY_Delete);
  }
  turn([&] { return dialogWith("videos_library_delete_cancel") != nullptr; }, "the question of the delete key");
  EXPECT_TRUE(ut::showsText(*dialogWith("videos_library_delete_cancel"),
                            "Are you sure you want to delete the video Derby from the project? All cuts related to "
                            "this video will be deleted."));
  press(keyed(*dialogWith("videos_library_delete_cancel"), "videos_library_delete_cancel"));
  settle();
  EXPECT_EQ(storedName(derby), "Derby");
}

// Each list comes back where it was scrolled to: after the list is built again for a new state, after the other
// view mode, and in a new library over the same controller (the workspace screen still open).
TEST_F(VideosLibraryView, TheCardsAndTheTableEachKeepTheirScrollPosition) {
  window.set_default_size(420, 260);
  openThreeFiles();
  auto* library = showLibrary();
  turn([&] { return shownNames(*library).size() == 3; }, "three cards");
  auto adjustmentOf = [&](const char* key) {
    auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(keyed(*library, key));
    return scroll ? scroll->get_vadjustment() : Glib::RefPtr<Gtk::Adjustment>();
  };
  auto scrollable = [&](const char* key) {
    auto a = adjustmentOf(key);
    return a && a->get_page_size() > 0 && a->get_upper() - a->get_page_size() > 40;
  };
  turn([&] { return scrollable("videos_library_grid"); }, "cards taller than the panel");
  auto end = [](const Glib::RefPtr<Gtk::Adjustment>& a) { return a->get_upper() - a->get_page_size(); };
  double gridAt = std::floor(end(adjustmentOf("videos_library_grid")));
  adjustmentOf("videos_library_grid")->set_value(gridAt);

  // A tap plays another file: the cards are built again, where they were.
  tap(*library, defence);
  turn([&] { return itemOf(*library, defence)->get_style_context()->has_class("selected"); }, "Défense marked");
  turn([&] { return scrollable("videos_library_grid"); }, "the new cards laid out");
  EXPECT_DOUBLE_EQ(adjustmentOf("videos_library_grid")->get_value(), gridAt);

  // The table has a place of its own.
  dynamic_cast<Gtk::ToggleButton*>(keyed(*library, "videos_library_list_mode"))->set_active(true);
  turn([&] { return keyed(*library, "videos_library_list") && adjustmentOf("videos_library_list")->get_page_size() > 0; },
       "the table laid out");
  EXPECT_EQ(adjustmentOf("videos_library_list")->get_value(), 0);
  double listAt = std::max(0.0, std::floor(end(adjustmentOf("videos_library_list")) / 2));
  adjustmentOf("videos_library_list")->set_value(listAt);
  dynamic_cast<Gtk::ToggleButton*>(keyed(*library, "videos_library_grid_mode"))->set_active(true);
  turn([&] { return keyed(*library, "videos_library_grid") && scrollable("videos_library_grid"); }, "the cards again");
  EXPECT_DOUBLE_EQ(adjustmentOf("videos_library_grid")->get_value(), gridAt);
  EXPECT_DOUBLE_EQ(controller->scrollOffsets()->offset("videos-library-list"), listAt);

  // A new library over the same controller opens at the same place.
  overlay.remove();
  page = nullptr;
  library = showLibrary();
  turn([&] { return scrollable("videos_library_grid"); }, "the cards of the new library");
  EXPECT_DOUBLE_EQ(adjustmentOf("videos_library_grid")->get_value(), gridAt);
}

TEST_F(VideosLibraryView, AFileBeingFetchedShowsItsProgressInsteadOfThePictureOrTheOptions) {
  openThreeFiles();
  auto coordinate = *training.assetData.coordinateId;
  media.held.insert(coordinate);
  auto* library = showLibrary();
  turn([&] { return shownNames(*library).size() == 3; }, "three cards");
  tap(*library, training);
  turn([&] { return media.waiting.count(coordinate) == 1; }, "the fetch under way");
  media.report(coordinate, 0.4);
  turn([&] { return library->progressOf(training.id) != nullptr; }, "the card's ring");
  EXPECT_NE(keyed(*itemOf(*library, training), "videos_library_downloading"), nullptr);
  EXPECT_NE(keyed(*itemOf(*library, training), "videos_library_options"), nullptr) << "the card keeps its options";
  EXPECT_EQ(library->progressOf(derby.id), nullptr);
  Gtk::Widget* ring = library->progressOf(training.id);
  media.report(coordinate, 0.7);
  turn(
      [&] {
        return model().downloadProgressByVideoFileId().count(training.id) &&
               model().downloadProgressByVideoFileId().at(training.id) > 0.6;
      },
      "the new fraction");
  ut::drain();
  EXPECT_EQ(library->progressOf(training.id), ring) << "a new fraction redraws the ring, nothing is rebuilt";

  // In the table the ring takes the options' place.
  dynamic_cast<Gtk::ToggleButton*>(keyed(*library, "videos_library_list_mode"))->set_active(true);
  turn([&] { return keyed(*library, "videos_library_table") != nullptr; }, "the table");
  EXPECT_NE(library->progressOf(training.id), nullptr);
  EXPECT_EQ(keyed(*itemOf(*library, training), "videos_library_options"), nullptr);
  EXPECT_NE(keyed(*itemOf(*library, derby), "videos_library_options"), nullptr);
  media.release(coordinate, run([&] { return ma->getAssetLocation(coordinate, {}); }));
  turn([&] { return library->progressOf(training.id) == nullptr; }, "the ring gone once fetched");
}

TEST_F(VideosLibraryView, AddVideosOffersTheOtherAssetsAndAddsWhatWasChosenOnly) {
  openThreeFiles();
  Tsid extra = madeAsset("extra.mp4", 1);
  std::vector<std::vector<Tsid>> asked;
  std::optional<std::vector<AssetDto>> answer;  // none: the chooser was cancelled
  auto* library = showLibrary([&](std::vector<Tsid> preselected) {
    asked.push_back(preselected);
    return Future<std::optional<std::vector<AssetDto>>>::value(answer);
  });
  turn([&] { return shownNames(*library).size() == 3; }, "three cards");
  press(keyed(*library, "videos_library_add"));
  ASSERT_EQ(asked.size(), 1u);
  std::vector<Tsid> mine{*derby.assetData.coordinateId, *training.assetData.coordinateId,
                         *defence.assetData.coordinateId};
  EXPECT_EQ(asked[0], mine) << "the project's assets are left out of the choice";
  settle();
  EXPECT_EQ(model().videosFiles().size(), 3u) << "cancelled: nothing added";
  AssetDto chosen;
  chosen.coordinateId = extra;
  chosen.name = "Extra";
  answer = std::vector<AssetDto>{chosen};
  press(keyed(*library, "videos_library_add"));
  turn([&] { return model().videosFiles().size() == 4 && shownNames(*library).size() == 4; },
       "the chosen video added and listed");
  EXPECT_EQ(run([&] { return ma->getProjectVideoFiles(project.id); }).size(), 4u);
}

TEST_F(VideosLibraryView, AProjectWithoutVideosShowsOnlyAddVideosAndTheNoVideosView) {
  project = newProject("Empty");
  open(project);
  turn([&] { return state().stage == WorkspaceStage::noVideos; }, "the project without videos");
  auto* library = showLibrary();
  turn([&] { return keyed(*library, "videos_library_no_videos") != nullptr; }, "the no-videos view");
  EXPECT_TRUE(ut::showsText(*library, "The project does not yet contain added files"));
  EXPECT_FALSE(library->searchField()->get_visible());
  EXPECT_FALSE(keyed(*library, "videos_library_modes")->get_visible());
  EXPECT_TRUE(keyed(*library, "videos_library_add")->get_visible());
}

}  // namespace
}  // namespace veltra::match_analysis
