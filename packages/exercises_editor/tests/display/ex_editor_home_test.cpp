// The module's home under a real display: the container is made at the home's first layout, the setup form takes
// a typed name and creates the project, its summary opens it; cancelling a form with text asks first; the
// editor's provider opens a stored project; the cones summary is headed by the number of colours.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <thread>

#include "exercises_display_test.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/exercises_editor/ex_editor_dossier.h"
#include "veltra/exercises_editor/ex_editor_home.h"
#include "veltra/exercises_editor/ex_editor_view.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::exercises_editor {
namespace {

namespace ut = platform::ui::testing;

class ExEditorHome : public testing::ExercisesDisplayTest {
 protected:
  ~ExEditorHome() override {
    closeWindow();
    home.reset();
    provider.reset();
    settle();
  }

  ExEditorHomeWidget::Dependencies homeDeps() {
    ExEditorHomeWidget::Dependencies deps;
    deps.bloc = blocDeps();
    deps.texts = lookupExercisesEditorLocalizations(core::Locale("en", "GB"));
    deps.openProject = [this](Tsid id) { opened = id; };
    deps.confirmCancel = [this](Gtk::Widget&) {
      ++questions;
      return Future<bool>::value(answer);
    };
    return deps;
  }
  // A click lands where it is aimed once the content has faded in and the button has its place.
  void clickWhenPlaced(Gtk::Button& button) {
    ASSERT_TRUE(until([&] { return home->settled() && button.get_mapped() && button.get_allocated_width() > 1; }));
    ut::waitUntilStill(button, window, [&] { return host.loop.runOnce(); });
    ut::click(button);
  }

  std::unique_ptr<ExEditorHomeWidget> home;
  std::unique_ptr<ExEditorBlocProvider> provider;
  std::optional<Tsid> opened;
  int questions = 0;
  bool answer = false;
};

TEST_F(ExEditorHome, ANameTypedInTheSetupFormCreatesTheProjectAndItsSummaryOpensIt) {
  home = std::make_unique<ExEditorHomeWidget>(homeDeps(), true);
  show(*home);
  ASSERT_TRUE(until([&] { return home->shownContent() == "form" && home->form() && home->settled(); }));
  ProjectSetupForm* form = home->form();
  EXPECT_FALSE(form->createButton().get_sensitive());

  // Two letters, even with spaces round them, are too short.
  type(" ab ");
  EXPECT_EQ(form->nameField().get_text(), " ab ");
  EXPECT_FALSE(form->createButton().get_sensitive());
  EXPECT_EQ(form->errorLabel().get_text(), "Minimum 3 characters");
  type("c");
  ASSERT_TRUE(until([&] { return form->createButton().get_sensitive(); }));
  EXPECT_EQ(form->errorLabel().get_text(), "Mandatory field*");

  clickWhenPlaced(form->createButton());
  ASSERT_TRUE(until([&] { return home->shownContent() == "summary" && home->summary() && home->settled(); }));
  EXPECT_EQ(count("exercises_editor__projects", "name = 'ab c'"), 1);
  EXPECT_EQ(home->summary()->countLabel().get_text(), "0 Exercises");
  EXPECT_EQ(home->summary()->captionLabel().get_text(), "There are no exercises in the project yet");
  EXPECT_TRUE(ut::showsText(*home, "ab c"));

  const auto png = (std::filesystem::temp_directory_path() / "veltra-exercises-home.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_EQ(ut::imageStats(png).width, 1280);

  clickWhenPlaced(home->summary()->openButton());
  ASSERT_TRUE(until([&] { return opened.has_value(); }));
  const auto* summary = std::get_if<ProjectSummary>(&home->provider().bloc()->state());
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(*opened, summary->model.exEditor.id);
}

// The setup form opens with its name field taking the keys, wherever the focus was before.
TEST_F(ExEditorHome, TheSetupFormOpensReadyForItsName) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Button elsewhere("Elsewhere");
  box.pack_start(elsewhere, false, false);
  home = std::make_unique<ExEditorHomeWidget>(homeDeps(), true);
  box.pack_start(*home, true, true);
  window.set_focus(elsewhere);
  show(box);
  ASSERT_TRUE(until([&] { return home->shownContent() == "form" && home->form() && home->settled(); }));
  ASSERT_TRUE(until([&] { return home->form()->nameField().has_focus(); }));
  type("Drills");
  EXPECT_EQ(home->form()->nameField().get_text(), "Drills");
  window.remove();
}

TEST_F(ExEditorHome, CancellingAFormThatHoldsTextAsksFirst) {
  home = std::make_unique<ExEditorHomeWidget>(homeDeps(), true);
  show(*home);
  ASSERT_TRUE(until([&] { return home->shownContent() == "form" && home->form() && home->settled(); }));
  // A single space counts as text.
  type(" ");
  clickWhenPlaced(home->form()->cancelButton());
  ASSERT_TRUE(until([&] { return questions == 1; }));
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  ut::drain();
  EXPECT_EQ(home->shownContent(), "form");
  answer = true;
  clickWhenPlaced(home->form()->backButton());
  ASSERT_TRUE(until([&] { return home->shownContent() == "prompt"; }));
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(count("exercises_editor__projects"), 0);

  // An empty form goes back at once.
  home->provider().bloc()->add<StartProjectCreation>();
  ASSERT_TRUE(until([&] { return home->shownContent() == "form" && home->form() && home->settled(); }));
  clickWhenPlaced(home->form()->cancelButton());
  ASSERT_TRUE(until([&] { return home->shownContent() == "prompt"; }));
  EXPECT_EQ(questions, 2);
}

TEST_F(ExEditorHome, EachFailedDeletionIsToldAndTheContentStays) {
  // Another user's project, which this user may not delete.
  const ExEditor theirs = ExEditor::init(Tsid(985001), "Theirs", user, Tsid(985002), Tsid(985003));
  run([&] { return service->createOrUpdateExerciseEditor(theirs); });
  const Tsid coordinate = run([&] { return service->getProjectCoordinate(theirs.id); })->id;
  user = Tsid(31337);
  home = std::make_unique<ExEditorHomeWidget>(homeDeps(), false);
  show(*home);
  ASSERT_TRUE(until([&] { return home->shownContent() == "prompt"; }));
  home->provider().bloc()->add<DeleteExEditor>(coordinate);
  ASSERT_TRUE(until([&] { return home->failuresShown() == 1; }));
  home->provider().bloc()->add<DeleteExEditor>(coordinate);
  ASSERT_TRUE(until([&] { return home->failuresShown() == 2; }));
  EXPECT_EQ(home->shownContent(), "prompt");
  EXPECT_EQ(count("exercises_editor__projects", "status = 'ACTIVE'"), 1);
}

TEST_F(ExEditorHome, TheEditorsProviderOpensItsProjectWithTheMeasuresOfItsFirstLayout) {
  const ExEditor project = ExEditor::init(Tsid(980001), "Friday", user, Tsid(980002), Tsid(980003));
  run([&] { return service->createOrUpdateExerciseEditor(project); });
  Gtk::Box frame(Gtk::ORIENTATION_VERTICAL, 0);
  Gtk::Box menu;
  menu.set_size_request(-1, 60);
  frame.pack_start(menu, Gtk::PACK_SHRINK);
  provider = std::make_unique<ExEditorBlocProvider>(
      blocDeps(), ExEditorBlocProvider::Options{project.id, false, false},
      // A child that sends no measures of its own (the editor's pitch would), so the model keeps the provider's.
      [](std::shared_ptr<ExEditorBloc>) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("pitch"); });
  // The window takes its size first: the provider measures itself against it at its first layout, and a window
  // still growing under a loaded server would give other measures.
  show(frame);
  ASSERT_TRUE(until([&] {
    return window.get_mapped() && window.get_allocated_width() == 1280 && menu.get_allocated_height() == 60;
  }));
  frame.pack_start(*provider, Gtk::PACK_EXPAND_WIDGET);
  provider->show();
  ASSERT_TRUE(until([&] { return provider->bloc() && modelOf(provider->bloc()->state()); }));
  const ExEditorBlocModel* model = modelOf(provider->bloc()->state());
  EXPECT_EQ(model->exEditor, project);
  // The provider sits below a 60-pixel bar across the whole window: (0, 60 + 60).
  EXPECT_NEAR(model->paddingOffset.dx, 0, 1e-9);
  EXPECT_NEAR(model->paddingOffset.dy, 120, 1e-9);
  frame.remove(*provider);
  window.remove();
}

// What the style sheet gives a widget for a colour property, as 0xAARRGGBB.
std::uint32_t styledColour(Gtk::Widget& w, const char* property) {
  GdkRGBA* rgba = nullptr;
  GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(w.gobj()));
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &rgba, nullptr);
  if (!rgba) return 0;
  auto channel = [](double v) { return static_cast<std::uint32_t>(v * 255.0 + 0.5); };
  const std::uint32_t argb = channel(rgba->alpha) << 24 | channel(rgba->red) << 16 | channel(rgba->green) << 8 |
                             channel(rgba->blue);
  gdk_rgba_free(rgba);
  return argb;
}

TEST_F(ExEditorHome, TheHomeAndTheEditorScreenAreDrawnInTheDarkTheme) {
  core::ThemeProvider theme = core::makeThemeProvider();
  GdkScreen* screen = gdk_screen_get_default();
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(theme.provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  const std::uint32_t dark = core::altTheme().pageBackground.value, light = core::altTheme().colorScheme.onSurface.value;
  ASSERT_NE(dark, core::mainTheme().pageBackground.value);

  home = std::make_unique<ExEditorHomeWidget>(homeDeps(), false);
  show(*home);
  ASSERT_TRUE(until([&] { return home->shownContent() == "prompt"; }));
  auto bloc = std::make_shared<ExEditorBloc>(Offset{0, 0}, blocDeps(), 600, 1000);
  auto screenWidget = std::make_unique<ExEditorWidget>(bloc, ProjectListDependencies{});
  struct Case {
    const char* what;
    Gtk::Widget* widget;
  } cases[] = {{"the home", home.get()}, {"the editor screen", screenWidget.get()}};
  for (const auto& c : cases) {
    EXPECT_EQ(styledColour(*c.widget, "background-color"), dark) << c.what;
    EXPECT_EQ(styledColour(*c.widget, "color"), light) << c.what;
  }
  // Its text inherits the light colour.
  Gtk::Widget* prompt = testing::widgetNamed(*home, "ex_no_project");
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(styledColour(*prompt, "color"), light);

  screenWidget.reset();
  bloc->close().ignore();
  gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(theme.provider));
}

TEST_F(ExEditorHome, TheConesSummaryIsHeadedByTheNumberOfColours) {
  auto texts = lookupExercisesEditorLocalizations(core::Locale("en", "GB"));
  struct Case {
    std::vector<std::pair<std::uint32_t, int>> counts;
    const char* header;
  } cases[] = {{{{0xFFED0202, 4}}, "Cone"}, {{{0xFFED0202, 4}, {0xFF0000FF, 2}}, "Cones"}, {{}, "Cones"}};
  for (const auto& c : cases) {
    ConesByColorWidget cones(c.counts, 300, 300, texts);
    EXPECT_EQ(cones.header().get_text(), c.header);
    EXPECT_EQ(cones.rows(), static_cast<int>(c.counts.size()));
  }
  ConesByColorWidget shown({{0xFFED0202, 4}, {0xFF0000FF, 2}, {0xFF00FF00, 11}}, 300, 300, texts);
  show(shown);
  ut::drain();
  EXPECT_TRUE(ut::showsText(shown, "11"));
  EXPECT_TRUE(ut::showsText(shown, "Cones"));
  window.remove();
}

// The summary's card of exercises stands out of the home's page in the high surface container with its caption in
// the outline colour, and "Open project" is a filled button; the cones summary is headed on its teal strip in the
// on-primary colour.
TEST_F(ExEditorHome, TheSummaryCardAndTheConesHeaderTakeTheirColours) {
  core::ThemeProvider widgets = core::makeSharedWidgetsThemeProvider();
  GdkScreen* screen = gdk_screen_get_default();
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(widgets.provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  const auto& alt = core::altTheme().colorScheme;
  ExEditor project = ExEditor::init(Tsid(7100), "Pre-season", Tsid(7101), Tsid(7102), Tsid(7103), {});
  ProjectSummaryWidget summary(project, lookupExercisesEditorLocalizations(core::Locale("en", "GB")), {});
  core::applyAltTheme(GTK_WIDGET(summary.gobj()));
  ConesByColorWidget cones({{0xFFED0202, 4}}, 300, 300, lookupExercisesEditorLocalizations(core::Locale("en", "GB")));
  struct Case {
    const char* what;
    const Gtk::Widget* widget;
    const char* property;
    std::uint32_t colour;
  } cases[] = {
      {"the exercises card", &summary.exercisesCard(), "background-color", alt.surfaceContainerHigh.value},
      {"its caption", &summary.captionLabel(), "color", alt.outline.value},
      {"the open button's fill", &summary.openButton(), "background-color", alt.primary.value},
      {"the cones header's strip", &cones.header(), "background-color", 0xFF137B99},
      {"the cones header's text", &cones.header(), "color", core::mainTheme().colorScheme.onPrimary.value},
  };
  for (const auto& c : cases)
    EXPECT_EQ(styledColour(const_cast<Gtk::Widget&>(*c.widget), c.property), c.colour)
        << c.what << std::hex << " " << styledColour(const_cast<Gtk::Widget&>(*c.widget), c.property);
  gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(widgets.provider));
}

}  // namespace
}  // namespace veltra::exercises_editor
