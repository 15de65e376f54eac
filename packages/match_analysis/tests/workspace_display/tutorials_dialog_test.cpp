// The tutorials dialog in a real window: the box and its row toggle, "Close" stores a changed choice, Enter opens
// the page of the user's language and closes the dialog, and a browser that cannot start keeps it open.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "workspace_window.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/match_analysis/tutorials/tutorials_dialog.h"
#include "veltra/platform/prefs/preferences_store.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;

class TutorialsDialogView : public testing::WorkspaceWindow {
 protected:
  TutorialsDialogView() {
    dir = fs::temp_directory_path() / ("veltra-tutorials-dialog-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto user = std::make_shared<core::UserPreferences>(platform::prefs::PreferencesStore::forFile(dir / "p.json"));
    preferences = std::make_shared<MatchAnalysisPreferences>(user, [] { return Tsid(41); });
    page = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0);
    page->set_size_request(400, 300);
    showOwned(page);
  }
  ~TutorialsDialogView() override {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<TutorialsDialog*>(w); d && d->get_visible()) d->response(Gtk::RESPONSE_CLOSE);
    }
    ut::drain();
    fs::remove_all(dir);
  }
  TutorialsDialog* shown() {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<TutorialsDialog*>(w); d && d->get_mapped()) return d;
    }
    return nullptr;
  }
  Future<void> present(bool onlyIfAutoShow, const char* language) {
    platform::async::Loop::Scope scope(host.loop);
    auto texts = lookupMatchAnalysisLocalizations(core::Locale(language));
    UriOpener opener = [this](std::string uri) {
      opened.push_back(uri);
      return Future<bool>::value(browserStarts);
    };
    return presentTutorials(preferences,
                            tutorialsDialogHost(*page, texts, core::Locale(language), "https://tutorials.example",
                                                opener),
                            onlyIfAutoShow);
  }
  bool stored() {
    platform::async::Loop::Scope scope(host.loop);
    auto f = preferences->shouldShowTutorialsOnOpen();
    turn([&] { return f.isCompleted(); }, "the preference");
    return f.result();
  }
  fs::path dir;
  std::shared_ptr<MatchAnalysisPreferences> preferences;
  Gtk::Box* page = nullptr;
  std::vector<std::string> opened;
  bool browserStarts = true;
};

TEST_F(TutorialsDialogView, TheChoiceIsStoredOnCloseAndTheTutorialsOpenInTheUsersLanguage) {
  auto first = present(true, "en");
  turn([&] { return shown() != nullptr; }, "the dialog on opening a project");
  auto* dialog = shown();
  EXPECT_TRUE(ut::showsText(*dialog, "Match Analysis tutorials"));
  EXPECT_TRUE(ut::showsText(*dialog, "Learn how to cut videos, annotate cuts, build presentations, and more with the "
                                     "Match Analysis tutorials."));
  EXPECT_FALSE(dialog->doNotShowAgainBox().get_active()) << "nothing stored: unticked";
  {
    platform::async::Loop::Scope scope(host.loop);
    ut::click(dialog->doNotShowAgainBox());
  }
  EXPECT_TRUE(dialog->doNotShowAgain());
  EXPECT_TRUE(stored()) << "nothing is stored while the dialog shows";
  auto shot = (fs::temp_directory_path() / ("tutorials-dialog-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(*dialog, shot));
  dialog->closeButton().clicked();
  turn([&] { return first.isCompleted(); }, "the dialog closed");
  EXPECT_FALSE(stored());
  EXPECT_TRUE(opened.empty());

  // Opening a project shows nothing now; the menu's entry does, ticked; Enter opens the Portuguese page.
  auto second = present(true, "pt");
  turn([&] { return second.isCompleted(); }, "nothing shown");
  auto third = present(false, "pt");
  turn([&] { return shown() != nullptr; }, "the dialog from the menu");
  dialog = shown();
  EXPECT_TRUE(dialog->doNotShowAgainBox().get_active());
  EXPECT_TRUE(ut::showsText(*dialog, "Tutoriais de Análise de vídeo"));
  // A browser that cannot start: the dialog stays.
  browserStarts = false;
  dialog->openButton().clicked();
  turn([&] { return opened.size() == 1; }, "the first try");
  ut::drain();
  EXPECT_TRUE(dialog->get_visible());
  EXPECT_FALSE(third.isCompleted());
  browserStarts = true;
  {
    platform::async::Loop::Scope scope(host.loop);
    ut::pressKey(*dialog, GDK_KEY_Return);
  }
  turn([&] { return third.isCompleted(); }, "opened and closed");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], "https://tutorials.example/pt/match-analysis/");
  EXPECT_FALSE(stored()) << "the choice did not change";
}

// Whatever page opens it, the dialog is painted in the dark theme's raised surface, its texts readable on it.
TEST_F(TutorialsDialogView, TheDialogIsDarkWithReadableTexts) {
  auto shownDialog = present(false, "en");
  turn([&] { return shown() != nullptr; }, "the dialog");
  auto* dialog = shown();
  ut::drain();
  auto shot = (fs::temp_directory_path() / ("tutorials-dark-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(*dialog, shot));
  ut::PngPixels pixels(shot);
  ASSERT_TRUE(pixels.ok());
  auto byte = [](double v) { return static_cast<std::uint32_t>(v * 255 + 0.5); };
  auto rgb = [&](const GdkRGBA& c) { return (byte(c.red) << 16) | (byte(c.green) << 8) | byte(c.blue); };
  auto colourOf = [&](Gtk::Widget& w) {
    GdkRGBA c{};
    gtk_style_context_get_color(w.get_style_context()->gobj(), gtk_widget_get_state_flags(w.gobj()), &c);
    return rgb(c);
  };
  GdkRGBA* fill = nullptr;
  gtk_style_context_get(dialog->get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, "background-color", &fill, nullptr);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(rgb(*fill), core::altTheme().colorScheme.surfaceContainerHigh.value & 0xFFFFFFu);
  gdk_rgba_free(fill);
  // As painted (the toolkit shades the dialog's fill by a level or two), dark at both corners.
  const std::uint32_t surface = pixels.at(3, 3);
  EXPECT_GE(ut::contrastRatio(surface, 0xFFFFFF), 10);
  EXPECT_EQ(pixels.at(dialog->get_allocated_width() - 4, dialog->get_allocated_height() - 4), surface);
  std::vector<Gtk::Widget*> texts;
  std::vector<Gtk::Widget*> todo{dialog};
  while (!todo.empty()) {
    auto* w = todo.back();
    todo.pop_back();
    if (dynamic_cast<Gtk::Label*>(w) && w->get_mapped()) texts.push_back(w);
    if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
      for (auto* child : c->get_children()) todo.push_back(child);
    }
  }
  ASSERT_GE(texts.size(), 3u);
  for (auto* label : texts) {
    if (label->is_ancestor(dialog->openButton())) continue;  // on the button's own fill
    SCOPED_TRACE(dynamic_cast<Gtk::Label*>(label)->get_text());
    EXPECT_GE(ut::contrastRatio(colourOf(*label), surface), 4.5);
  }
  dialog->closeButton().clicked();
  turn([&] { return shownDialog.isCompleted(); }, "the dialog closed");
}

}  // namespace
}  // namespace veltra::match_analysis
