// The tag list's cascading menu on a real window (sub-menus on hover and with the arrow keys, parents chosen
// themselves, disabled entries, opened and closed only through its controller) and the asset picture keyed by
// its coordinate.

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../workspace_fixtures.h"
#include "veltra/match_analysis/dashboard_settings/asset_image_widget.h"
#include "veltra/match_analysis/ma_tag_hierarchy/ma_tags_hierarchy_popup_menu.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using tags::testing::keyed;
using testing::cutTag;
using testing::tagList;

class TagMenuAndPictures : public tags::testing::ScreenTestWindow<testing::MatchAnalysisTestWindow> {
 protected:
  // A generous bound: pictures are decoded through the database worker on a machine that may be busy.
  bool until(match_analysis::testing::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done, 60000);
  }
  std::string png(const std::string& name) {
    return (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-" + name)).string();
  }
  static std::vector<std::string> names(MATagsHierarchyPopupMenu& menu, std::size_t column) {
    std::vector<std::string> out;
    auto columns = menu.columns();
    for (auto* e : columns.at(column)) out.push_back(menu.tagOf(*e)->tag.displayName);
    return out;
  }
  static Gtk::Widget* entryNamed(MATagsHierarchyPopupMenu& menu, const std::string& name) {
    auto columns = menu.columns();
    for (const auto& column : columns) {
      for (auto* e : column) {
        if (menu.tagOf(*e)->tag.displayName == name) return e;
      }
    }
    return nullptr;
  }
  // Hovers an entry once it has its place (a sub-menu's entries are laid out a moment after it opens).
  void hoverOver(MATagsHierarchyPopupMenu& menu, const std::string& name) {
    Gtk::Widget* entry = nullptr;
    ASSERT_TRUE(until([&] {
      entry = entryNamed(menu, name);
      return entry && entry->get_mapped() && entry->get_allocated_width() > 1;
    })) << name;
    ut::hover(*entry);
  }
};

// Attack (1) with Cross (2) and Shot (3), Shot with Goal (4); Defence (10) alone; a last tree Set piece (20).
MATagsHierarchyDto threeTrees() {
  return tagList({{1, {{1, 2}, {1, 3}, {3, 4}},
                   {cutTag(101, 1, "Attack"), cutTag(102, 2, "Cross"), cutTag(103, 3, "Shot"), cutTag(104, 4, "Goal")}},
                  {10, {}, {cutTag(110, 10, "Defence")}},
                  {20, {}, {cutTag(120, 20, "Set piece")}}});
}

TEST_F(TagMenuAndPictures, TheTagMenuCascadesAndChoosesParentsAndLeavesWhileTheCallerClosesIt) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* anchor = Gtk::make_managed<Gtk::Button>("Tag");
  anchor->set_halign(Gtk::ALIGN_START);
  box->pack_start(*anchor, false, false);
  show(box);
  ASSERT_TRUE(until([&] { return anchor->get_mapped(); }));

  PopupMenuController controller;
  std::vector<std::string> chosen;
  // The picker of the inverse tag of "Attack": that tag may not be chosen, its children may.
  auto menu = std::make_unique<MATagsHierarchyPopupMenu>(
      threeTrees().videoCutTagHierarchies,
      [&](const VideoCutTagDto& t) { chosen.push_back(t.tag.displayName); }, controller, *anchor,
      [](const VideoCutTagDto& t) { return t.tag.displayName != "Attack"; });
  EXPECT_FALSE(controller.isOpen());
  controller.open();
  ASSERT_TRUE(until([&] { return menu->get_mapped() && !menu->columns().empty() &&
                                 menu->columns()[0].back()->get_allocated_width() > 1; }));
  EXPECT_TRUE(controller.isOpen());
  EXPECT_EQ(menu->get_relative_to(), anchor);
  ASSERT_EQ(menu->columns().size(), 1u) << "only the roots at first";
  EXPECT_EQ(names(*menu, 0), (std::vector<std::string>{"Attack", "Defence", "Set piece"}));
  for (auto* leaf : {entryNamed(*menu, "Defence"), entryNamed(*menu, "Set piece")}) {
    EXPECT_GE(leaf->get_allocated_width(), MATagsHierarchyPopupMenu::kLeafMinWidth);
  }

  // A parent opens its children beside it, level with its entry; a leaf of the same column closes them.
  hoverOver(*menu, "Attack");
  ASSERT_EQ(menu->columns().size(), 2u);
  EXPECT_EQ(names(*menu, 1), (std::vector<std::string>{"Cross", "Shot"}));
  hoverOver(*menu, "Shot");
  ASSERT_EQ(menu->columns().size(), 3u);
  EXPECT_EQ(names(*menu, 2), (std::vector<std::string>{"Goal"}));
  ASSERT_TRUE(until([&] { return entryNamed(*menu, "Goal")->get_allocated_width() > 1; }));
  int shotY = 0, goalY = 0, unused = 0;
  entryNamed(*menu, "Shot")->translate_coordinates(*menu, 0, 0, unused, shotY);
  entryNamed(*menu, "Goal")->translate_coordinates(*menu, 0, 0, unused, goalY);
  EXPECT_EQ(goalY, shotY) << "a sub-menu starts level with its parent";
  auto shot = png("tags-menu-cascade.png");
  ASSERT_TRUE(ut::snapshot(*menu, shot));
  EXPECT_GT(ut::imageStats(shot).distinctColours, 4);
  hoverOver(*menu, "Cross");
  EXPECT_EQ(menu->columns().size(), 2u) << "a leaf closes the deeper sub-menu";
  hoverOver(*menu, "Defence");
  EXPECT_EQ(menu->columns().size(), 1u);

  // Choosing: the disabled parent answers nothing yet still opens its children; an enabled parent is chosen itself;
  // the menu stays open after each choice.
  struct Pick {
    std::string entry;
    std::vector<std::string> chosen;
  };
  for (const auto& p : std::vector<Pick>{{"Attack", {}},
                                         {"Shot", {"Shot"}},
                                         {"Goal", {"Shot", "Goal"}},
                                         {"Set piece", {"Shot", "Goal", "Set piece"}}}) {
    if (p.entry == "Shot") hoverOver(*menu, "Attack");
    if (p.entry == "Goal") hoverOver(*menu, "Shot");
    auto* entry = entryNamed(*menu, p.entry);
    ASSERT_NE(entry, nullptr) << p.entry;
    EXPECT_EQ(menu->isEntryEnabled(*entry), p.entry != "Attack") << p.entry;
    EXPECT_EQ(entry->get_style_context()->has_class("disabled"), p.entry == "Attack") << p.entry;
    ASSERT_TRUE(until([&] { return entry->get_allocated_width() > 1; }));
    ut::click(*entry);
    EXPECT_EQ(chosen, p.chosen) << p.entry;
    EXPECT_TRUE(controller.isOpen()) << "the menu never closes itself: " << p.entry;
  }

  // The arrow keys walk the cascade; Return chooses the focused entry.
  entryNamed(*menu, "Attack")->grab_focus();
  ut::drain();
  ut::pressKey(window, GDK_KEY_Right);
  ASSERT_EQ(menu->columns().size(), 2u);
  EXPECT_EQ(names(*menu, 1).front(), "Cross");
  EXPECT_TRUE(menu->columns()[1][0]->has_focus()) << "Right gives the first child the focus";
  ut::pressKey(window, GDK_KEY_Return);
  EXPECT_EQ(chosen.back(), "Cross");
  ut::pressKey(window, GDK_KEY_Left);
  ut::drain();
  EXPECT_EQ(menu->columns().size(), 1u);
  EXPECT_TRUE(entryNamed(*menu, "Attack")->has_focus()) << "Left goes back to the parent";

  // Closed by the controller; opened again on the roots alone.
  hoverOver(*menu, "Attack");
  controller.close();
  ASSERT_TRUE(until([&] { return !menu->get_visible(); }));
  EXPECT_FALSE(controller.isOpen());
  controller.open();
  ASSERT_TRUE(until([&] { return menu->get_visible(); }));
  EXPECT_EQ(menu->columns().size(), 1u);
  controller.close();

  // A controller outliving its menu does nothing.
  menu.reset();
  controller.open();
  EXPECT_FALSE(controller.isOpen());
}

TEST_F(TagMenuAndPictures, WithoutAPredicateEveryEntryIsEnabled) {
  auto* anchor = Gtk::make_managed<Gtk::Button>("Tag");
  show(anchor);
  PopupMenuController controller;
  int chosen = 0;
  MATagsHierarchyPopupMenu menu(threeTrees().videoCutTagHierarchies, [&](const VideoCutTagDto&) { ++chosen; },
                                controller, *anchor);
  controller.open();
  ASSERT_TRUE(until([&] { return menu.get_mapped(); }));
  hoverOver(menu, "Attack");
  hoverOver(menu, "Shot");
  int entries = 0;
  auto columns = menu.columns();
  for (const auto& column : columns) {
    for (auto* e : column) {
      EXPECT_TRUE(menu.isEntryEnabled(*e)) << menu.tagOf(*e)->tag.displayName;
      ++entries;
    }
  }
  EXPECT_EQ(entries, 6);
  ut::click(*entryNamed(menu, "Attack"));
  EXPECT_EQ(chosen, 1);
  controller.close();
}

TEST_F(TagMenuAndPictures, TheAssetPictureFollowsItsCoordinateAndCoversItsBoxUnlessToldOtherwise) {
  auto imported = [&](const std::string& kind, const std::string& name) {
    auto update = importOne(pick(testing::MediaFixtures::get().path(kind), name));
    if (!update.newAsset) throw std::runtime_error("import failed");
    auto coordinate = run([&] { return assets->getArtifactCoordinate(update.newAsset->id); });
    if (!coordinate) throw std::runtime_error("no coordinate");
    return std::make_pair(update.newAsset->id, coordinate->id);
  };
  auto [crestAsset, crest] = imported("png", "crest.png");
  auto [badgeAsset, badge] = imported("jpg", "badge.jpg");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  auto* logo = Gtk::make_managed<AssetImageWidget>(crest, assets, locale, 48, 48);
  auto* cover = Gtk::make_managed<AssetImageWidget>(crest, assets, locale, 48, 48, assets_manager::PictureFit::cover);
  auto* contain =
      Gtk::make_managed<AssetImageWidget>(crest, assets, locale, 48, 48, assets_manager::PictureFit::contain);
  for (auto* w : {logo, cover, contain}) row->pack_start(*w, false, false);
  show(row);
  auto shows = [](AssetImageWidget& w, Tsid asset) {
    auto* picture = keyed(w, "assets_individual_picture");
    return picture && picture->get_mapped() && picture->get_allocated_width() > 1 &&
           w.picture().individual().shown() && w.picture().individual().shown()->id == asset;
  };
  for (auto* w : {logo, cover, contain}) ASSERT_TRUE(until([&] { return shows(*w, crestAsset); }));

  // The fit is cover when none is given: the default draws exactly what cover draws, and not what contain does.
  auto drawn = [&](Gtk::Widget& w, const std::string& name) {
    auto path = png(name);
    EXPECT_TRUE(ut::snapshot(w, path));
    auto pixbuf = Gdk::Pixbuf::create_from_file(path);
    return std::string(reinterpret_cast<const char*>(pixbuf->get_pixels()),
                       static_cast<std::size_t>(pixbuf->get_rowstride()) * pixbuf->get_height());
  };
  auto defaultPixels = drawn(*logo, "asset-image-default.png");
  EXPECT_EQ(defaultPixels, drawn(*cover, "asset-image-cover.png"));
  EXPECT_NE(defaultPixels, drawn(*contain, "asset-image-contain.png"));

  // The same coordinate keeps the picture; another one builds a new picture of its asset.
  auto* first = &logo->picture();
  logo->setCoordinateId(crest);
  EXPECT_EQ(&logo->picture(), first);
  logo->setCoordinateId(badge);
  EXPECT_EQ(logo->coordinateId(), badge);
  ASSERT_TRUE(until([&] { return shows(*logo, badgeAsset); }));
  EXPECT_EQ(logo->get_children().size(), 1u) << "the old picture went";
  ut::drain();
  ASSERT_TRUE(ut::snapshot(*row, png("asset-images.png")));
}

}  // namespace
}  // namespace veltra::match_analysis
