// The tags tab of the dashboard settings in a real window over a real encrypted file: the project's list first and
// preselected, the templates with their tag counts, Save only for a template, a tap that opens a list and the way
// back, and "Create Hierarchy" opening the new list.

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/radiobutton.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/match_analysis/dashboard_settings/dashboard_settings_ma_tags.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tags::testing::keyed;
using W = DashboardSettingsMATagsWidget;

TEST(TagCounts, PluralsByLanguage) {
  EXPECT_EQ(tagCountText(0, false), "0 tags");
  EXPECT_EQ(tagCountText(1, false), "1 tag");
  EXPECT_EQ(tagCountText(2, false), "2 tags");
  EXPECT_EQ(tagCountText(0, true), "0 etiquetas");
  EXPECT_EQ(tagCountText(1, true), "1 etiqueta");
}

class DashboardTagsTab : public tags::testing::ScreenTestWindow<testing::MatchAnalysisTestWindow> {
 protected:
  ~DashboardTagsTab() override {
    if (bloc) {
      bloc->close().ignore();
      for (int i = 0; i < 50 && bloc.use_count() > 1; ++i) {
        ut::drain();
        host.loop.runOnce();
      }
    }
  }
  Tsid tagOf(const std::string& name) { return newTag(name).artifactCoordinateId; }
  void open(Tsid projectId) {
    bloc = std::make_shared<MATagsBloc>(ma, ma->projectTags(), ma->templateTags(), projectId);
    tab = Gtk::make_managed<W>(
        bloc, false, [this](Tsid id) { saved.push_back(id); }, [this] { ++closed; },
        [this](std::string title, std::string) {
          asked.push_back(title);
          return Future<bool>::value(true);
        });
    show(tab);
    bloc->send(LoadTagHierarchies{});
    ASSERT_TRUE(until([&] { return bloc->state().model.loadStatus() == MATagsLoadStatus::ready; }));
  }
  Gtk::Button& button(const std::string& key) {
    auto* b = dynamic_cast<Gtk::Button*>(keyed(window, key));
    if (!b) throw std::runtime_error("no button " + key);
    return *b;
  }
  // Clicks once the widget is on screen and has stopped moving (the tab's pages cross-fade).
  void press(Gtk::Widget& widget) {
    ASSERT_TRUE(until([&] { return widget.get_mapped() && widget.get_allocated_width() > 1; }));
    settled(widget);
    ut::click(widget);
  }
  // Types into the entry of the key with the keyboard, then Enter.
  void typeInto(const std::string& key, const std::string& text) {
    ASSERT_TRUE(until([&] { return keyed(window, key) && keyed(window, key)->get_mapped(); })) << key;
    auto& entry = dynamic_cast<Gtk::Entry&>(*keyed(window, key));
    settled(entry);
    entry.grab_focus();
    ASSERT_TRUE(until([&] { return entry.has_focus(); }));
    for (char c : text) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
    ASSERT_TRUE(until([&] { return entry.get_text().find(text) != Glib::ustring::npos; })) << entry.get_text();
    ut::pressKey(window, GDK_KEY_Return);
  }
  const MATagsHierarchyDto& openList() { return *bloc->state().model.hierarchy(); }
  Gtk::RadioButton& radio(Tsid id) {
    auto* r = dynamic_cast<Gtk::RadioButton*>(keyed(window, W::radioKey(id)));
    if (!r) throw std::runtime_error("no radio for " + id.toDecimal());
    return *r;
  }

  std::shared_ptr<MATagsBloc> bloc;
  W* tab = nullptr;
  std::vector<Tsid> saved;
  std::vector<std::string> asked;
  int closed = 0;
};

TEST_F(DashboardTagsTab, TheProjectsListIsPreselectedAndOnlyATemplateCanBeSaved) {
  auto templates = ma->templateTags();
  auto base = run([&] { return templates->createMATemplateTagsHierarchy("Match tags"); });
  run([&] { return templates->createVideoCutTagHierarchy(0xFF1E88E5, std::nullopt, base.id, base.id, 0s, 0s, tagOf("Goal")); });
  auto project = newProject();
  auto projectList = run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, base.id); });
  auto empty = run([&] { return templates->createMATemplateTagsHierarchy("Training"); });
  open(project.id);
  // A project with a list opens it: back to the lists first.
  ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily(); }));
  press(button(MATagHierarchyDetailsWidget::kBackKey));
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::initial && keyed(window, W::rowKey(empty.id)); }));

  EXPECT_TRUE(ut::showsText(*tab, "Define tags"));
  EXPECT_TRUE(ut::showsText(*tab, "Hierarchies"));
  EXPECT_TRUE(ut::showsText(*tab, "1 tag"));
  EXPECT_TRUE(ut::showsText(*tab, "0 tags"));
  EXPECT_TRUE(radio(projectList.id).get_active()) << "the project's list is preselected";
  EXPECT_FALSE(button(W::kSaveKey).get_sensitive()) << "the project's own list is no choice";

  press(radio(empty.id));
  ASSERT_TRUE(until([&] { return button(W::kSaveKey).get_sensitive(); }));
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-dashboard-tags.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
  auto stats = ut::imageStats(png);
  EXPECT_GT(stats.distinctColours, 20);
  press(button(W::kSaveKey));
  ASSERT_TRUE(until([&] { return !saved.empty(); }));
  EXPECT_EQ(saved, (std::vector<Tsid>{empty.id}));

  // A tap on a row opens its list; Create Hierarchy opens a new one.
  auto* row = keyed(window, W::rowKey(base.id));
  ASSERT_TRUE(row);
  press(*row);
  ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily(); }));
  EXPECT_EQ(bloc->state().model.hierarchy()->id, base.id);
  EXPECT_TRUE(ut::showsText(*tab, "Match tags"));
  press(button(MATagHierarchyDetailsWidget::kBackKey));
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::initial; }));
  press(button(W::kCreateKey));
  ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily() && bloc->state().isNewHierarchy; }));
  EXPECT_EQ(bloc->state().model.hierarchy()->name, "Tag list");
  EXPECT_EQ(closed, 0);
}

TEST_F(DashboardTagsTab, ANewListIsNamedAndGetsARootTagASubTagAndLosesItAgain) {
  using D = MATagHierarchyDetailsWidget;
  auto project = newProject();
  open(project.id);
  EXPECT_TRUE(ut::showsText(*tab, "You don't have any tag lists yet."));
  press(button(W::kCreateKey));
  ASSERT_TRUE(until([&] { return bloc->state().isDetailsFamily() && bloc->state().isNewHierarchy; }));
  // A new list opens with its name field.
  auto& name = dynamic_cast<Gtk::Entry&>(*keyed(window, D::kNameKey));
  ASSERT_TRUE(until([&] { return name.get_mapped(); }));
  name.set_text("");
  typeInto(D::kNameKey, "drills");
  ASSERT_TRUE(until([&] { return openList().name == "drills"; }));
  EXPECT_TRUE(ut::showsText(*tab, "The list does not yet contain tags, to add you must click Add tag"));

  press(button(D::kAddTagKey));
  typeInto(D::kNewTagKey, "attack");
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::addedVideoCutTagHierarchy; }));
  ASSERT_EQ(openList().videoCutTagHierarchies.size(), 1u);
  Tsid root = openList().videoCutTagHierarchies[0].videoCutTags[0].id;
  ASSERT_TRUE(until([&] { return keyed(window, D::rowKey(root)) != nullptr; }));
  press(button(D::addSubKey(root)));
  typeInto(D::kNewTagKey, "cross");
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::addedVideoCutTag; }));
  ASSERT_EQ(openList().numberOfTags(), 2u);
  Tsid cross;
  for (const auto& t : openList().videoCutTagHierarchies[0].videoCutTags) {
    if (t.id != root) cross = t.id;
  }
  ASSERT_TRUE(until([&] { return keyed(window, D::rowKey(cross)) != nullptr; }));
  EXPECT_TRUE(ut::showsText(*tab, "Cross") || ut::showsText(*tab, "cross"));
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-tag-editor.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 10);

  press(button(D::deleteKey(cross)));
  ASSERT_TRUE(until([&] { return bloc->state().stage == MATagsStage::deletedVideoCutTag; }));
  EXPECT_EQ(asked, (std::vector<std::string>{"Delete tag"}));
  EXPECT_EQ(openList().numberOfTags(), 1u);
  ASSERT_TRUE(until([&] { return keyed(window, D::rowKey(cross)) == nullptr; }));
  auto stored = run([&] { return ma->templateTags()->getAllTemplateMATagsHierarchies(); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "drills");
  EXPECT_EQ(stored[0].numberOfTags(), 1u);
}

}  // namespace
}  // namespace veltra::match_analysis
