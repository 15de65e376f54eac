// The projects home's panel in a real window over a real encrypted file: Ctrl+N opens the setup form, a short name
// keeps Create disabled with its message, chosen videos are listed and removed, a taken name is numbered and told,
// a form with text asks before it is given up, and a new panel cross-fades over the one it replaces.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>

#include "display/screen_window.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/project_setup/home_content.h"
#include "veltra/match_analysis/project_setup/project_summary.h"
#include "veltra/match_analysis/project_setup/videos_table.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/platform/ui/real_keys.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using tags::testing::keyed;
using H = MatchAnalysisHomeContent;

class HomeContent : public testing::ScreenWindow {
 protected:
  ~HomeContent() override {
    if (bloc) {
      bloc->close().ignore();
      for (int i = 0; i < 50 && bloc.use_count() > 1; ++i) {
        ut::drain();
        host.loop.runOnce();
      }
    }
  }
  void open(std::size_t projects = 1) {
    bloc = std::make_shared<ProjectsBloc>(ma);
    H::Hooks hooks;
    hooks.chooseVideos = [this](std::vector<Tsid> preselected) {
      asked.push_back(preselected);
      return Future<std::optional<std::vector<AssetDto>>>::value(choice);
    };
    hooks.confirm = [this](std::string title, std::string) {
      confirmations.push_back(title);
      return Future<bool>::value(confirmAnswer);
    };
    hooks.notify = [this](std::string text, core::SnackBarType) { messages.push_back(text); };
    hooks.openProject = [this](Tsid id) { openedProjects.push_back(id); };
    content = Gtk::make_managed<H>(bloc, hooks);
    // Inside the window's shortcut provider, as the application shows its screens.
    auto loaded = std::make_shared<core::LoadedLocalizations>();
    loaded->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
    loaded->add<MatchAnalysisLocalizations>(lookupMatchAnalysisLocalizations(core::Locale("en")));
    shortcuts = std::make_unique<core::KeyboardShortcutsProvider>(
        std::make_shared<core::KeyboardShortcutsService>(host.broker), loaded);
    shortcuts->add(*content);
    show(shortcuts.get());
    bloc->send(ProjectsLoadProjects{});
    ASSERT_TRUE(until([&] { return bloc->state().projects.size() == projects && keyed(window, H::kCreateKey); }));
  }
  Gtk::Widget& widget(const std::string& key) {
    auto* w = keyed(window, key);
    if (!w) throw std::runtime_error("no widget " + key);
    return *w;
  }
  void press(const std::string& key) {
    ASSERT_TRUE(until([&] { return keyed(window, key) && keyed(window, key)->get_mapped(); })) << key;
    settled(widget(key));
    ut::click(widget(key));
  }
  void type(const std::string& text) {
    auto& entry = dynamic_cast<Gtk::Entry&>(widget(H::kNameKey));
    ASSERT_TRUE(until([&] { return entry.get_mapped(); }));
    settled(entry);
    entry.grab_focus();
    ASSERT_TRUE(until([&] { return entry.has_focus(); }));
    for (char c : text) ut::pressKey(window, c == ' ' ? GDK_KEY_space : gdk_unicode_to_keyval(static_cast<guint32>(c)));
    ut::drain();
  }
  std::string nameText() { return dynamic_cast<Gtk::Entry&>(widget(H::kNameKey)).get_text(); }

  std::shared_ptr<ProjectsBloc> bloc;
  std::unique_ptr<core::KeyboardShortcutsProvider> shortcuts;
  H* content = nullptr;
  std::optional<std::vector<AssetDto>> choice;
  std::vector<std::vector<Tsid>> asked;
  std::vector<std::string> confirmations, messages;
  std::vector<Tsid> openedProjects;
  bool confirmAnswer = false;
};

TEST_F(HomeContent, CtrlNSetsUpAProjectWithVideosAndATakenNameIsNumbered) {
  newProject("Derby");
  auto first = run([&] { return ma->getAssetData(importedAsset("h264.mp4", "first.mp4")); });
  auto second = run([&] { return ma->getAssetData(importedAsset("h264.mov", "second.mov")); });
  choice = std::vector<AssetDto>{*first, *second};
  open();
  EXPECT_TRUE(ut::showsText(*content, "Create or select a project"));
  // The home's key is the window's shortcut service's, so its help lists it by its title.
  shortcuts->showHelpDialog();
  ASSERT_TRUE(until([&] { return shortcuts->helpDialog() && shortcuts->helpDialog()->get_mapped(); }));
  EXPECT_TRUE(ut::showsText(*shortcuts->helpDialog(), "Create project"));
  shortcuts->helpDialog()->response(Gtk::RESPONSE_CLOSE);
  ut::drain();

  content->grab_focus();
  ut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return keyed(window, H::kNameKey) != nullptr; }));
  // The form opens ready for its name.
  ASSERT_TRUE(until([&] { return widget(H::kNameKey).has_focus(); }));
  type("ab");
  ASSERT_TRUE(until([&] { return nameText() == "ab"; })) << "the entry holds \"" << nameText() << "\"";
  EXPECT_TRUE(ut::showsText(*content, "Minimum 3 characters"));
  EXPECT_FALSE(widget(H::kSubmitKey).get_sensitive());

  press(H::kAddFilesKey);
  ASSERT_TRUE(until([&] { return keyed(window, H::removeKey(1)) != nullptr; }));
  EXPECT_TRUE(ut::showsText(*content, "first"));
  EXPECT_TRUE(ut::showsText(*content, "second"));
  // The chosen videos are the shared videos table: a row each, one divider between the two.
  auto* table = dynamic_cast<VideosTable*>(keyed(window, "videos-table"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows().size(), 2u);
  EXPECT_EQ(table->dividers(), 1);
  EXPECT_FALSE(ut::showsText(*content, "No files have been added yet"));
  press(H::removeKey(0));
  ASSERT_TRUE(until([&] { return keyed(window, H::removeKey(1)) == nullptr && bloc->state().selectedVideos.size() == 1; }));
  EXPECT_EQ(bloc->state().selectedVideos[0].asset.name, "second");
  // Choosing again offers what is chosen as preselected.
  choice = std::vector<AssetDto>{*second};
  press(H::kAddFilesKey);
  ASSERT_TRUE(until([&] { return asked.size() == 2; }));
  EXPECT_EQ(asked[1], (std::vector<Tsid>{*second->coordinateId}));

  dynamic_cast<Gtk::Entry&>(widget(H::kNameKey)).set_text("");
  type("derby");
  ASSERT_TRUE(until([&] { return widget(H::kSubmitKey).get_sensitive(); }));
  EXPECT_FALSE(ut::showsText(*content, "Minimum 3 characters"));
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-home-setup.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 20);

  press(H::kSubmitKey);
  ASSERT_TRUE(until([&] { return !openedProjects.empty(); }));
  auto created = run([&] { return ma->getProject(openedProjects[0]); });
  ASSERT_TRUE(created);
  EXPECT_EQ(created->name, "derby 1");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The name \"derby\" already exists, the project was created with the name \"derby 1\"");
  auto files = run([&] { return ma->getProjectVideoFiles(created->id); });
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].overridedFileName, "second");
}

// The form takes the keys as it opens from a press on Create (the pressed button held them), and keeps them when the
// frame around the home shows it again (the module's frame rebuilds as its lists change): the letters typed go into
// the name.
TEST_F(HomeContent, TheFormsNameKeepsTheKeysWhenTheHomeIsShownAgain) {
  newProject("Derby");
  open();
  press(H::kCreateKey);
  ASSERT_TRUE(until([&] { return keyed(window, H::kNameKey) && widget(H::kNameKey).has_focus(); }))
      << "the keys went to " << (window.get_focus() ? std::string(window.get_focus()->get_name()) : "nothing");
  content->hide();
  ut::drain();
  content->show();
  ASSERT_TRUE(until([&] { return widget(H::kNameKey).get_mapped(); }));
  ut::drain();
  EXPECT_TRUE(widget(H::kNameKey).has_focus()) << "the home took the keys from the form's name";
  for (char c : std::string("cup")) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ASSERT_TRUE(until([&] { return nameText() == "cup"; })) << "the name holds \"" << nameText() << "\"";
}

TEST_F(HomeContent, AFormWithOnlySpacesAsksBeforeItIsGivenUp) {
  newProject("Derby");
  open();
  {
    // The create button shows the add symbol, then its text.
    std::vector<std::string> texts;
    std::vector<std::uint32_t> symbols;
    ut::eachMapped(widget(H::kCreateKey), [&](Gtk::Widget& w) {
      if (auto* icon = dynamic_cast<core::IconLabel*>(&w)) {
        symbols.push_back(icon->icon().codePoint);
      } else if (auto* l = dynamic_cast<Gtk::Label*>(&w)) {
        texts.push_back(l->get_text());
      }
    });
    EXPECT_EQ(symbols, std::vector<std::uint32_t>{core::icons::add});
    EXPECT_EQ(texts, std::vector<std::string>{"Create project"});
  }
  press(H::kCreateKey);
  ASSERT_TRUE(until([&] { return keyed(window, H::kNameKey) != nullptr; }));
  {
    // The form's title is in the large headline style as the theme gives it, with no weight of its own.
    Gtk::Label* title = nullptr;
    ASSERT_TRUE(until([&] {
      ut::eachMapped(*content, [&](Gtk::Widget& w) {
        auto* l = dynamic_cast<Gtk::Label*>(&w);
        if (l && l->get_text() == "Create project" && l->get_style_context()->has_class("headline-large")) title = l;
      });
      return title != nullptr;
    }));
    bool weighted = false;
    if (PangoAttrList* attributes = pango_layout_get_attributes(title->get_layout()->gobj())) {
      PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
      do {
        if (pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT)) weighted = true;
      } while (pango_attr_iterator_next(it));
      pango_attr_iterator_destroy(it);
    }
    EXPECT_FALSE(weighted);
  }
  type("  ");
  ASSERT_TRUE(until([&] { return nameText() == "  "; }));
  press(H::kCancelKey);
  ASSERT_TRUE(until([&] { return confirmations.size() == 1; }));
  EXPECT_EQ(confirmations[0], "Are you sure you want to cancel?");
  ut::drain();
  EXPECT_TRUE(bloc->state().isCreating()) << "declined: the form stays";
  confirmAnswer = true;
  press(H::kBackKey);
  ASSERT_TRUE(until([&] { return bloc->state().stage == ProjectsStage::initial && keyed(window, H::kCreateKey); }));
  EXPECT_EQ(confirmations.size(), 2u);
}

TEST_F(HomeContent, ObservationsAreEditedWithBoldAListAndUndoAndReopenToTheSameDocument) {
  auto derby = newProject("Derby");
  auto damaged = newProject("Damaged");
  run([&] { return ma->updateProjectObservations(damaged.id, "[{\"insert\": broken"); });
  open(2);
  auto showSummary = [&](Tsid projectId) {
    ShowProjectSummary e;
    e.coordinateId = projectCoordinate(projectId);
    bloc->send(e);
    ASSERT_TRUE(until([&] { return bloc->state().isSummary() && bloc->state().project->id == projectId && content->summary(); }));
  };
  // A stored text that is no document is shown as it is, not lost.
  showSummary(damaged.id);
  EXPECT_EQ(content->summary()->observations().document().plainText(), "[{\"insert\": broken\n");

  showSummary(derby.id);
  EXPECT_TRUE(ut::showsText(*content, "There are no observations defined yet"));
  press(ProjectSummary::kEditObservationsKey);
  auto& editor = content->summary()->observations();
  auto& view = editor.textView();
  ASSERT_TRUE(until([&] { return view.get_mapped() && !editor.readOnly(); }));
  settled(view);
  view.grab_focus();
  ASSERT_TRUE(until([&] { return view.has_focus(); }));
  for (char c : std::string("press high")) ut::pressKey(window, c == ' ' ? GDK_KEY_space : gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ASSERT_TRUE(until([&] { return editor.document().plainText() == "press high\n"; })) << editor.document().toJsonText();
  auto buffer = view.get_buffer();
  buffer->select_range(buffer->get_iter_at_offset(6), buffer->get_iter_at_offset(10));
  ut::click(*editor.toolButton("Bold"));
  ut::click(*editor.toolButton("Unordered list"));
  ASSERT_TRUE(until([&] { return editor.document().toJsonText().find("\"list\"") != std::string::npos; }));
  ut::click(*editor.toolButton("Undo"));
  ASSERT_TRUE(until([&] { return editor.document().toJsonText().find("\"list\"") == std::string::npos; }));
  const std::string expected = R"([{"insert":"press "},{"insert":"high","attributes":{"bold":true}},{"insert":"\n"}])";
  EXPECT_EQ(editor.document().toJsonText(), expected);
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-home-summary.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
  press(ProjectSummary::kSaveObservationsKey);
  ASSERT_TRUE(until([&] { return run([&] { return ma->getProject(derby.id); })->observations == expected; }));

  // Leaving and choosing the project again shows the stored document as it was saved.
  bloc->send(CreateOrSelect{});
  ASSERT_TRUE(until([&] { return content->summary() == nullptr; }));
  showSummary(derby.id);
  EXPECT_EQ(content->summary()->observations().document().toJsonText(), expected);
  EXPECT_TRUE(content->summary()->observations().readOnly());
}

// The summary offers a change only where the bloc would take it: another user's project shows its edit buttons off,
// saying why, and a press on them starts no editing.
TEST_F(HomeContent, TheSummaryOfAnotherUsersProjectOffersNoChange) {
  auto mine = newProject("Mine");
  Tsid me = user;
  user = Tsid(555);
  auto theirs = newProject("Theirs");
  user = me;
  open(2);
  struct Case {
    const char* what;
    Tsid projectId;
    bool offered;
  };
  for (const Case& c : std::vector<Case>{{"another's project", theirs.id, false}, {"one's own project", mine.id, true},
                                         {"another's project again", theirs.id, false}}) {
    SCOPED_TRACE(c.what);
    ShowProjectSummary e;
    e.coordinateId = projectCoordinate(c.projectId);
    bloc->send(e);
    ASSERT_TRUE(until([&] {
      return bloc->state().isSummary() && bloc->state().project->id == c.projectId && content->summary() &&
             keyed(window, ProjectSummary::kEditNameKey);
    }));
    for (const char* key : {ProjectSummary::kEditNameKey, ProjectSummary::kEditObservationsKey}) {
      auto& button = widget(key);
      EXPECT_EQ(button.get_sensitive(), c.offered) << key;
      EXPECT_EQ(button.get_tooltip_text() == "Only the project's owner can change it", !c.offered) << key;
    }
  }
  ut::click(widget(ProjectSummary::kEditObservationsKey));
  ut::drain();
  EXPECT_TRUE(content->summary()->observations().readOnly()) << "no editing of another's observations";
}

// The summary's videos: an empty project shows its empty panel and offers adding only there; one with a video
// shows the table with the video's line and the title's action. A rename to a taken name is numbered by the bloc
// and told; typing a short name tells the length rule while editing.
TEST_F(HomeContent, TheSummaryTablesItsVideosAndTellsARenameToATakenName) {
  auto derby = newProject("Derby");
  auto cup = newProject("Cup");
  const Tsid asset = importedAsset("h264.mp4", "first half.mp4");
  auto data = run([&] { return ma->getAssetData(asset); });
  ASSERT_TRUE(data && data->coordinateId);
  run([&] { return ma->addVideoFilesToProject(derby.id, {{*data->coordinateId, {}, "first half"}}); });
  open(2);
  auto showSummary = [&](Tsid projectId) {
    ShowProjectSummary e;
    e.coordinateId = projectCoordinate(projectId);
    bloc->send(e);
    ASSERT_TRUE(until([&] { return bloc->state().isSummary() && bloc->state().project->id == projectId && content->summary(); }));
  };
  const int windowHeight = window.get_allocated_height();
  showSummary(cup.id);
  ASSERT_TRUE(until([&] { return keyed(window, ProjectSummary::kNoVideosKey) != nullptr; }));
  ut::drain();
  EXPECT_EQ(window.get_allocated_height(), windowHeight) << "the summary scrolls in its column, the window keeps its size";
  auto& empty = widget(ProjectSummary::kNoVideosKey);
  EXPECT_TRUE(ut::showsText(empty, "There are no videos yet"));
  EXPECT_TRUE(ut::showsText(empty, "Add videos to the project"));
  EXPECT_TRUE(widget(ProjectSummary::kAddFirstVideosKey).get_mapped());
  EXPECT_FALSE(widget(ProjectSummary::kAddVideosKey).get_visible()) << "no action in the title without videos";
  EXPECT_EQ(keyed(window, ProjectSummary::kVideosTableKey), nullptr);
  EXPECT_NE(keyed(window, std::string(ProjectSummary::kPresenceKey) + ":not-saved"), nullptr);
  EXPECT_FALSE(ut::showsText(*content, "\u2715"));
  // Each figure's label is whole within its card: "Presentation not saved" takes a second line, not an ellipsis.
  std::vector<Gtk::Label*> figureLabels;
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
    if (w.get_name() == ProjectSummary::kFigureLabelKey) figureLabels.push_back(dynamic_cast<Gtk::Label*>(&w));
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : c->get_children()) collect(*child);
    }
  };
  collect(*content);
  ASSERT_EQ(figureLabels.size(), 4u);
  ASSERT_TRUE(until([&] {
    return std::all_of(figureLabels.begin(), figureLabels.end(),
                       [](Gtk::Label* l) { return l && l->get_mapped() && l->get_allocated_width() > 1; });
  }));
  ut::drain();
  for (auto* label : figureLabels) {
    SCOPED_TRACE(label->get_text());
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->get_layout()->is_ellipsized());
    EXPECT_LE(label->get_layout()->get_line_count(), 2);
    EXPECT_LE(label->get_allocated_width(), 134);
  }
  press(ProjectSummary::kAddFirstVideosKey);
  ASSERT_TRUE(until([&] { return asked.size() == 1; }));
  EXPECT_TRUE(asked[0].empty());

  showSummary(derby.id);
  ASSERT_TRUE(until([&] { return keyed(window, ProjectSummary::kVideosTableKey) != nullptr; }));
  auto& table = widget(ProjectSummary::kVideosTableKey);
  const ProjectVideoRow row = projectVideoRow(bloc->state().videos.at(0), false);
  for (const std::string& text : {std::string("Name"), std::string("Date"), std::string("Duration"), std::string("Size"),
                                  row.name, row.date, row.duration, row.size}) {
    EXPECT_TRUE(ut::showsText(table, text)) << text;
  }
  EXPECT_TRUE(widget(ProjectSummary::kAddVideosKey).get_mapped());
  EXPECT_EQ(keyed(window, ProjectSummary::kNoVideosKey), nullptr);
  EXPECT_EQ(dynamic_cast<Gtk::Label&>(widget(ProjectSummary::kCreatedKey)).get_text(),
            projectCreatedText(derby.creationDate, false));

  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-summary-videos.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));

  press(ProjectSummary::kEditNameKey);
  auto& entry = dynamic_cast<Gtk::Entry&>(widget(ProjectSummary::kNameEntryKey));
  ASSERT_TRUE(until([&] { return entry.has_focus(); })) << "the name field takes the keys at once";
  EXPECT_FALSE(widget(ProjectSummary::kNameHintKey).get_visible()) << "no hint before any input";
  for (char c : std::string("Cu")) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ASSERT_TRUE(until([&] { return entry.get_text() == "Cu"; })) << entry.get_text();
  EXPECT_TRUE(widget(ProjectSummary::kNameHintKey).get_mapped());
  EXPECT_TRUE(ut::showsText(*content, "Minimum 3 characters"));
  ASSERT_TRUE(ut::snapshot(window, png + "-hint.png"));
  ut::pressKey(window, GDK_KEY_p);
  ASSERT_TRUE(until([&] { return !widget(ProjectSummary::kNameHintKey).get_visible(); }));
  ut::pressKey(window, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return !messages.empty(); }));
  EXPECT_EQ(run([&] { return ma->getProject(derby.id); })->name, "Cup 1");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The name \"Cup\" already exists, the project was created with the name \"Cup 1\"");
  EXPECT_EQ(projectRenamedMessage("Cup", "Cup 1", true),
            "O nome \"Cup\" já existe, o projecto foi criado com o nome \"Cup 1\"");

  // Left by a click on another project instead of Enter: the panel that sent the name goes, and the name the
  // project took is told all the same, once.
  ASSERT_TRUE(until([&] { return bloc->state().project->name == "Cup 1" && keyed(window, ProjectSummary::kEditNameKey); }));
  // Other test programs share the display: the window takes its focus back first, and whatever takes the entry's
  // focus away (the click's stand-in below or another window) leaves the rename, told once.
  ut::focusForRealKeys(window);
  press(ProjectSummary::kEditNameKey);
  auto& again = dynamic_cast<Gtk::Entry&>(widget(ProjectSummary::kNameEntryKey));
  ASSERT_TRUE(until([&] { return again.has_focus(); }));
  messages.clear();
  for (char c : std::string("Cup")) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ASSERT_TRUE(until([&] { return again.get_text() == "Cup"; })) << again.get_text();
  // The rename and the other summary run side by side and either may end last: the step below waits for both, and
  // for the panel they leave, so that it edits the panel that stays.
  bool otherShown = false;
  auto watching = bloc->stream().listen([&](ProjectsState s) {
    if (s.isSummary() && s.project && s.project->id == cup.id) otherShown = true;
  });
  widget(ProjectSummary::kOpenKey).grab_focus();
  ShowProjectSummary other;
  other.coordinateId = projectCoordinate(cup.id);
  bloc->send(other);
  ASSERT_TRUE(until([&] { return !messages.empty(); })) << "the rename left by a click is told";
  EXPECT_EQ(messages[0], "The name \"Cup\" already exists, the project was created with the name \"Cup 1\"");
  ASSERT_TRUE(until([&] { return otherShown; })) << "the other project's summary";
  ut::iterateUntil([] { return false; }, 300);
  EXPECT_EQ(messages.size(), 1u);
  watching.cancel().ignore();

  // A click on the page beside the field, where nothing takes the keys, ends the rename as leaving the field does.
  auto& pages = dynamic_cast<Gtk::Stack&>(widget(H::kPagesKey));
  ASSERT_TRUE(until([&] {
    return bloc->state().isSummary() && !pages.get_transition_running() && pages.get_children().size() == 1u &&
           keyed(window, ProjectSummary::kEditNameKey);
  }));
  const Tsid shownProject = bloc->state().project->id;
  ut::focusForRealKeys(window);
  press(ProjectSummary::kEditNameKey);
  auto& third = dynamic_cast<Gtk::Entry&>(widget(ProjectSummary::kNameEntryKey));
  ASSERT_TRUE(until([&] { return third.has_focus(); }));
  for (char c : std::string("Final")) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ASSERT_TRUE(until([&] { return third.get_text() == "Final"; })) << third.get_text();
  press(ProjectSummary::kCreatedKey);
  ASSERT_TRUE(until([&] { return run([&] { return ma->getProject(shownProject); })->name == "Final"; }))
      << "the name stored";
  EXPECT_TRUE(until([&] { return !third.get_mapped(); })) << "the field closed";
}

TEST_F(HomeContent, ANewPanelCrossFadesOverTheOldOneWhichThenGoes) {
  newProject("Derby");
  open();
  auto& pages = dynamic_cast<Gtk::Stack&>(widget(H::kPagesKey));
  GtkSettings* settings = gtk_settings_get_default();
  gboolean before = FALSE;
  g_object_get(settings, "gtk-enable-animations", &before, nullptr);
  struct Case {
    const char* name;
    gboolean animations;
    bool toForm;
  };
  // Told when an old panel is finalised; outlives a failed case, whose panel goes with the window.
  static std::array<bool, 3> goneFlags{};
  std::size_t n = 0;
  for (const auto& c : std::vector<Case>{{"animations on: the prompt fades into the form", TRUE, true},
                                         {"animations on: the form fades back into the prompt", TRUE, false},
                                         {"animations off: the swap is at once", FALSE, true}}) {
    g_object_set(settings, "gtk-enable-animations", c.animations, nullptr);
    settled(pages);
    Gtk::Widget* old = pages.get_visible_child();
    ASSERT_NE(old, nullptr) << c.name;
    bool& oldGone = goneFlags[n++];
    GWeakNotify gone = +[](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; };
    g_object_weak_ref(G_OBJECT(old->gobj()), gone, &oldGone);
    if (c.toForm) {
      press(H::kCreateKey);
    } else {
      bloc->send(CreateOrSelect{});
    }
    ASSERT_TRUE(until([&] { return pages.get_visible_child() != old; })) << c.name;
    if (c.animations) {
      EXPECT_TRUE(pages.get_transition_running()) << c.name;
      EXPECT_EQ(pages.get_transition_type(), Gtk::STACK_TRANSITION_TYPE_CROSSFADE) << c.name;
      EXPECT_EQ(pages.get_transition_duration(), H::kCrossFadeMs) << c.name;
      EXPECT_EQ(pages.get_children().size(), 2u) << c.name << ": the old panel is drawn under the fade";
      EXPECT_FALSE(oldGone) << c.name;
    }
    ASSERT_TRUE(until([&] { return !pages.get_transition_running() && oldGone; }))
        << c.name << ": the old panel is destroyed once the fade ends";
    EXPECT_EQ(pages.get_children().size(), 1u) << c.name;
    EXPECT_EQ(keyed(window, H::kNameKey) != nullptr, c.toForm) << c.name;
  }
  g_object_set(settings, "gtk-enable-animations", before, nullptr);
}

}  // namespace
}  // namespace veltra::match_analysis
