// The field panel's toolbar in a real window over a real encrypted file: the dimensions typed and applied, the sides
// switched, the field saved as a template through its dialog and the markings cleared only once confirmed.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <unistd.h>

#include <filesystem>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "display/screen_window.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/match_analysis/dashboard_settings/teams/field_panel_toolbar.h"
#include "veltra/match_analysis/dashboard_settings/teams/saved_fields_dialog.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_tab.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/pitch/field_layout.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using tags::testing::keyed;
using K = TeamsStateKind;
using FPT = FieldPanelToolbar;

TEST(FieldDimensionsForm, WholeNumbersWithinTheRangeCountAndOnlyOutOfRangeNumbersLookWrong) {
  struct Case {
    const char* text;
    bool depthCounts, depthLooksWrong, widthCounts, widthLooksWrong;
  };
  const Case cases[] = {
      {"89", false, true, true, false},   {"90", true, false, true, false},  {"120", true, false, false, true},
      {"121", false, true, false, true},  {"44", false, true, false, true},  {"45", false, true, true, false},
      {"91", true, false, false, true},   {"", false, false, false, false},  {"9a", false, false, false, false},
      {"0090", true, false, true, false}, {"99999999999", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fieldDimensionTextValid(c.text, kMinFieldDepth, kMaxFieldDepth), c.depthCounts) << c.text;
    EXPECT_EQ(fieldDimensionTextShownInvalid(c.text, kMinFieldDepth, kMaxFieldDepth), c.depthLooksWrong) << c.text;
    EXPECT_EQ(fieldDimensionTextValid(c.text, kMinFieldWidth, kMaxFieldWidth), c.widthCounts) << c.text;
    EXPECT_EQ(fieldDimensionTextShownInvalid(c.text, kMinFieldWidth, kMaxFieldWidth), c.widthLooksWrong) << c.text;
  }
  EXPECT_TRUE(canApplyFieldDimensions("105", "68"));
  EXPECT_FALSE(canApplyFieldDimensions("105", ""));
  EXPECT_FALSE(canApplyFieldDimensions("89", "68"));
}

// A saved field's preview ends each dash in a round cap, as the pitch's own lines do: half a stroke before a
// stretch begins its first dash's cap already shows, twice that far out the grass does.
TEST(FieldPreview, EachStretchOfALineBeginsWithARoundCap) {
  using T = persistence::MarkingType;
  struct Case {
    T type;
    double position, stretchStart;
  };
  const Case cases[] = {{T::horizontal, 0.4, 0.3}, {T::vertical, 0.3, 0.6}};
  const int width = 1624, height = 1240;
  pitch::FieldLayoutConfiguration configuration;
  configuration.dimensions = {120, 90};
  const auto layout = pitch::calculateDimensions(configuration, false, width - 24, height - 24);
  const double left = 12 + layout.pitchLeft(), top = 12 + layout.pitchTop();
  const double halfStroke = 4 * layout.fieldWidth / 800 / 2;
  ASSERT_GT(halfStroke, 1.5) << "a stroke wide enough to tell a cap from none";
  for (const auto& c : cases) {
    MarkingConfiguration line;
    line.position = c.position;
    line.type = c.type;
    line.behaviour = persistence::MarkingBehaviour::adjustable;
    line.filledIntervals.intervals = {{c.stretchStart, 1}};
    const FieldConfigurationItem field{PredefinedField{"Test", 120, 90, {line}}, std::nullopt};
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    paintFieldPreview(Cairo::Context::create(surface), field, width, height);
    surface->flush();
    // The colour on the line's axis, `before` pixels ahead of where its stretch begins.
    auto ahead = [&](double before) {
      const bool vertical = c.type == T::vertical;
      const double x = vertical ? left + c.position * layout.fieldWidth
                                : left + c.stretchStart * layout.fieldWidth - before;
      const double y = vertical ? top + c.stretchStart * layout.fieldHeight - before
                                : top + c.position * layout.fieldHeight;
      const auto* row = surface->get_data() + static_cast<int>(std::lround(y)) * surface->get_stride();
      return reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(std::lround(x))] & 0xFFFFFF;
    };
    auto white = [](std::uint32_t rgb) {
      return ((rgb >> 16) & 0xFF) > 0xD0 && ((rgb >> 8) & 0xFF) > 0xD0 && (rgb & 0xFF) > 0xD0;
    };
    EXPECT_TRUE(white(ahead(halfStroke / 2))) << "the cap, " << (c.type == T::vertical ? "vertical" : "horizontal");
    EXPECT_FALSE(white(ahead(halfStroke * 2))) << "the grass, " << (c.type == T::vertical ? "vertical" : "horizontal");
  }
}

class FieldToolbar : public testing::ScreenWindow {
 protected:
  ~FieldToolbar() override {
    if (bloc) {
      bloc->close().ignore();
      for (int i = 0; i < 50 && bloc.use_count() > 1; ++i) {
        ut::drain();
        host.loop.runOnce();
      }
    }
  }
  void open(int width = 1400) {
    auto project = newProject();
    bloc = std::make_shared<TeamsManagementBloc>(project.id, ma);
    tab = Gtk::make_managed<TeamsTab>(bloc, false);
    window.set_default_size(width, 800);
    show(tab);
    bloc->send(LoadTeams{});
    ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  }
  Gtk::Dialog* dialog() {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) return d;
    }
    return nullptr;
  }
  Gtk::Widget* inDialog(const std::string& key) { return dialog() ? core::findByKey(*dialog(), key) : nullptr; }
  bool shown(const char* key) {
    auto* w = keyed(window, key);
    return w && w->get_mapped();
  }
  void press(Gtk::Widget& w) {
    ASSERT_TRUE(until([&] { return w.get_mapped() && w.get_allocated_width() > 1; }));
    settled(w);
    ut::click(w);
  }
  // Replaces the entry's text by typing, as a user would.
  void retype(Gtk::Entry& entry, const std::string& text) {
    entry.grab_focus();
    ASSERT_TRUE(until([&] { return entry.has_focus(); }));
    auto* top = dynamic_cast<Gtk::Window*>(entry.get_toplevel());
    entry.set_position(-1);
    for (int i = 0; i < 8; ++i) ut::pressKey(*top, GDK_KEY_BackSpace);
    for (gunichar c : Glib::ustring(text)) ut::pressKey(*top, c == ' ' ? GDK_KEY_space : gdk_unicode_to_keyval(c));
    ut::drain();
  }
  Gtk::Entry& field(const char* key) { return dynamic_cast<Gtk::Entry&>(*keyed(window, key)); }
  bool looksWrong(const char* key) { return field(key).get_style_context()->has_class("error"); }
  bool applicable() { return keyed(window, FPT::kApplyKey)->get_sensitive(); }

  std::shared_ptr<TeamsManagementBloc> bloc;
  TeamsTab* tab = nullptr;
};

TEST_F(FieldToolbar, DimensionsAreTypedAndAppliedWithinTheirBounds) {
  open();
  ASSERT_TRUE(until([&] { return field(FPT::kDepthKey).get_text() == "120"; }));
  EXPECT_EQ(field(FPT::kWidthKey).get_text(), "90");
  EXPECT_FALSE(shown(FPT::kSaveFieldKey)) << "no marking yet";
  EXPECT_FALSE(shown(FPT::kClearMarkingsKey));
  EXPECT_FALSE(shown(FPT::kSwitchSideKey)) << "no team on either side";
  EXPECT_TRUE(shown(FPT::kSavedFieldsKey));

  retype(field(FPT::kDepthKey), "89");
  EXPECT_TRUE(looksWrong(FPT::kDepthKey));
  EXPECT_FALSE(applicable());
  retype(field(FPT::kDepthKey), "");
  EXPECT_FALSE(looksWrong(FPT::kDepthKey)) << "an empty text has no error look";
  EXPECT_FALSE(applicable());
  retype(field(FPT::kDepthKey), "1x05");
  EXPECT_EQ(field(FPT::kDepthKey).get_text(), "105") << "digits only";
  retype(field(FPT::kWidthKey), "44");
  EXPECT_TRUE(looksWrong(FPT::kWidthKey));
  EXPECT_FALSE(applicable());
  retype(field(FPT::kWidthKey), "68");
  EXPECT_FALSE(looksWrong(FPT::kWidthKey));
  ASSERT_TRUE(applicable());
  press(*keyed(window, FPT::kApplyKey));
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::projectFieldDimensionsUpdated; }));
  EXPECT_DOUBLE_EQ(bloc->state().model.field()->depth, 105);
  EXPECT_DOUBLE_EQ(bloc->state().model.field()->width, 68);
  EXPECT_EQ(field(FPT::kDepthKey).get_text(), "105");

  // A change made elsewhere reaches the form; a text whose value did not change keeps the typing.
  retype(field(FPT::kWidthKey), "7");
  UpdateProjectFieldDimensions elsewhere;
  elsewhere.depth = 110;
  elsewhere.width = 68;
  bloc->send(elsewhere);
  ASSERT_TRUE(until([&] { return field(FPT::kDepthKey).get_text() == "110"; }));
  EXPECT_EQ(field(FPT::kWidthKey).get_text(), "7");
}

// At the narrowest window the screen takes, with every control of the row shown, the row scrolls from its right
// end: the dimensions and their apply button are in sight, beside the pitch, right of the side panel.
TEST_F(FieldToolbar, OnTheNarrowestScreenTheRowKeepsItsRightEndInSight) {
  open(1000);
  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  bloc->send(create);
  AddMarking marking;
  marking.position = 0.3;
  marking.type = persistence::MarkingType::vertical;
  bloc->send(marking);
  ASSERT_TRUE(until([&] { return shown(FPT::kSwitchSideKey) && shown(FPT::kSaveFieldKey); }));
  auto* toolbar = dynamic_cast<FieldPanelToolbar*>(keyed(window, FPT::kSaveFieldKey)->get_ancestor(FieldPanelToolbar::get_type()));
  ASSERT_NE(toolbar, nullptr);
  auto* apply = keyed(window, FPT::kApplyKey);
  settled(*apply);
  ut::drain();
  int x = 0, y = 0;
  ASSERT_TRUE(apply->translate_coordinates(*toolbar, 0, 0, x, y));
  EXPECT_GE(x, 0);
  EXPECT_LE(x + apply->get_allocated_width(), toolbar->get_allocated_width()) << "the apply button is cut off";
  int sideX = 0, fieldX = 0;
  ASSERT_TRUE(keyed(window, TeamsTab::kSideSwitchKey)->translate_coordinates(*tab, 0, 0, sideX, y));
  ASSERT_TRUE(toolbar->translate_coordinates(*tab, 0, 0, fieldX, y));
  EXPECT_LT(sideX, fieldX) << "the side panel is the left column";
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-narrow-teams-tab.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
}

TEST_F(FieldToolbar, TheFieldIsSavedByNameAndTheMarkingsClearedOnlyOnceConfirmed) {
  open();
  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::teamCreatedFromManualCreation; }));
  ASSERT_TRUE(until([&] { return shown(FPT::kSwitchSideKey); }));
  const auto before = bloc->state().model.teamsPlacement();
  press(*keyed(window, FPT::kSwitchSideKey));
  ASSERT_TRUE(until([&] { return bloc->state().model.teamsPlacement() != before; }));

  for (double at : {0.3, 0.6}) {
    AddMarking marking;
    marking.position = at;
    marking.type = persistence::MarkingType::vertical;
    bloc->send(marking);
  }
  ASSERT_TRUE(until([&] { return bloc->state().model.selectedTeamMarkings().size() == 2; }));
  ASSERT_TRUE(until([&] { return shown(FPT::kSaveFieldKey) && shown(FPT::kClearMarkingsKey); }));
  EXPECT_TRUE(keyed(window, FPT::kSaveFieldKey)->get_sensitive()) << "a field of the user's own";

  press(*keyed(window, FPT::kSaveFieldKey));
  ASSERT_TRUE(until([&] { return inDialog("generic_input_field_0") != nullptr; }));
  auto& name = dynamic_cast<Gtk::Entry&>(*inDialog("generic_input_field_0"));
  EXPECT_EQ(name.get_max_length(), 64);
  retype(name, "   ");
  EXPECT_FALSE(inDialog("generic_input_confirm")->get_sensitive()) << "blanks are no name";
  EXPECT_TRUE(ut::showsText(*dialog(), "* Mandatory field"));
  retype(name, "Wide 4-3-3");
  ASSERT_TRUE(until([&] { return inDialog("generic_input_confirm")->get_sensitive(); }));
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-save-field.png")).string();
  ASSERT_TRUE(ut::snapshot(*dialog(), png));
  press(*inDialog("generic_input_confirm"));
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::configurationSavedAsTemplate; }));
  auto saved = run([&] { return ma->getTemplateFields(); });
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.at(0).name, "Wide 4-3-3");
  EXPECT_EQ(run([&] { return ma->getTemplateFieldMarkings(saved.at(0).id); }).size(), 2u);

  // Cancelled, nothing goes; confirmed, the side's markings go and so do the two buttons.
  ASSERT_TRUE(until([&] { return dialog() == nullptr; }));
  press(*keyed(window, FPT::kClearMarkingsKey));
  ASSERT_TRUE(until([&] { return inDialog("ma_dashboard_clear_markings_cancel") != nullptr; }));
  EXPECT_TRUE(ut::showsText(*dialog(), "Are you sure you want to clear all markings for this team? This action cannot "
                                       "be undone."));
  press(*inDialog("ma_dashboard_clear_markings_cancel"));
  ASSERT_TRUE(until([&] { return dialog() == nullptr; }));
  ut::drain();
  EXPECT_EQ(bloc->state().model.selectedTeamMarkings().size(), 2u);
  press(*keyed(window, FPT::kClearMarkingsKey));
  ASSERT_TRUE(until([&] { return inDialog("ma_dashboard_clear_markings_confirm") != nullptr; }));
  press(*inDialog("ma_dashboard_clear_markings_confirm"));
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::markingsCleared; }));
  EXPECT_TRUE(bloc->state().model.selectedTeamMarkings().empty());
  ASSERT_TRUE(until([&] { return !shown(FPT::kSaveFieldKey) && !shown(FPT::kClearMarkingsKey); }));

  png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-field-toolbar.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
}

// The saved-fields dialog lists the two built-in fields and one saved field; a choice kept across the tabs is put on
// the side once confirmed, and the dialog closes.
TEST_F(FieldToolbar, ASavedOrBuiltInFieldIsChosenInTheDialogAndPutOnTheSide) {
  using SFD = SavedFieldConfigurationsDialog;
  open();
  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::teamCreatedFromManualCreation; }));
  UpdateProjectFieldDimensions size;
  size.depth = 105;
  size.width = 68;
  bloc->send(size);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::projectFieldDimensionsUpdated; }));
  AddMarking marking;
  marking.position = 0.4;
  marking.type = persistence::MarkingType::horizontal;
  bloc->send(marking);
  ASSERT_TRUE(until([&] { return bloc->state().model.selectedTeamMarkings().size() == 1; }));
  SaveCurrentConfigurationAsTemplate save;
  save.name = "Narrow";
  bloc->send(save);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::configurationSavedAsTemplate; }));
  auto chooser = [&]() -> SFD* {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<SFD*>(w); d && d->get_visible()) return d;
    }
    return nullptr;
  };
  auto inChooser = [&](const std::string& key) -> Gtk::Widget* {
    auto* found = chooser() ? core::findByKey(*chooser(), key) : nullptr;
    return found && found->get_mapped() ? found : nullptr;
  };

  press(*keyed(window, FPT::kSavedFieldsKey));
  ASSERT_TRUE(until([&] { return inChooser(SFD::cardKey("Half Space")) != nullptr; }));
  EXPECT_TRUE(ut::showsText(*chooser(), "Choose field type"));
  EXPECT_TRUE(ut::showsText(*chooser(), "Predefined ( 2 )"));
  EXPECT_TRUE(ut::showsText(*chooser(), "Custom ( 1 )"));
  // The tabs' labels in the medium title style, in the on-surface-variant colour.
  for (const char* tabKey : {SFD::kPredefinedTabKey, SFD::kCustomTabKey}) {
    SCOPED_TRACE(tabKey);
    Gtk::Label* label = nullptr;
    ut::eachMapped(*inChooser(tabKey), [&](Gtk::Widget& w) {
      if (!label && !dynamic_cast<core::IconLabel*>(&w)) label = dynamic_cast<Gtk::Label*>(&w);
    });
    ASSERT_NE(label, nullptr);
    auto style = label->get_style_context();
    const auto& title = core::mainTheme().textTheme.titleMedium;
    const Pango::FontDescription font = style->get_font(style->get_state());
    // The style's pixels come back as points at the screen's 96 dots per inch.
    const double px = font.get_size() / double(PANGO_SCALE) * (font.get_size_is_absolute() ? 1.0 : 96.0 / 72.0);
    EXPECT_NEAR(px, title.fontSize, 0.5);
    EXPECT_EQ(style->get_font(style->get_state()).get_weight(), static_cast<Pango::Weight>(title.fontWeight));
    const Gdk::RGBA colour = style->get_color(style->get_state());
    const core::Color variant = core::mainTheme().colorScheme.onSurfaceVariantOrOnSurface();
    EXPECT_EQ(static_cast<int>(colour.get_red() * 255 + 0.5), variant.red());
    EXPECT_EQ(static_cast<int>(colour.get_blue() * 255 + 0.5), variant.blue());
  }
  EXPECT_TRUE(inChooser(SFD::cardKey("Standard")));
  EXPECT_FALSE(inChooser(SFD::kConfirmKey)->get_sensitive()) << "nothing chosen yet";

  press(*inChooser(SFD::kCustomTabKey));
  ASSERT_TRUE(until([&] { return inChooser(SFD::cardKey("Narrow")) != nullptr; }));
  EXPECT_TRUE(ut::showsText(*chooser(), "D 105M \u2022 W 68M"));
  press(*inChooser(SFD::cardKey("Narrow")));
  ASSERT_TRUE(until([&] { return chooser()->selection() && inChooser(SFD::kConfirmKey)->get_sensitive(); }));
  press(*inChooser(SFD::kPredefinedTabKey));
  ASSERT_TRUE(until([&] { return inChooser(SFD::cardKey("Half Space")) != nullptr; }));
  EXPECT_TRUE(inChooser(SFD::kConfirmKey)->get_sensitive()) << "the choice stays across the tabs";
  press(*inChooser(SFD::cardKey("Half Space")));
  ASSERT_TRUE(until([&] { return chooser()->selection() && chooser()->selection()->name() == "Half Space"; }));
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-saved-fields.png")).string();
  ASSERT_TRUE(until([&] { return inChooser(SFD::kConfirmKey) != nullptr; }));
  ASSERT_TRUE(ut::snapshot(*chooser(), png));
  press(*inChooser(SFD::kConfirmKey));
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::fieldConfigurationUpdated; }));
  ASSERT_TRUE(until([&] { return chooser() == nullptr; }));
  const auto lines = bloc->state().model.selectedTeamMarkings();
  ASSERT_EQ(lines.size(), 8u);
  for (const auto& line : lines) EXPECT_EQ(line.behaviour, persistence::MarkingBehaviour::fixed);
  EXPECT_DOUBLE_EQ(bloc->state().model.field()->depth, 120);
  ASSERT_TRUE(until([&] { return shown(FPT::kSaveFieldKey); }));
  EXPECT_FALSE(keyed(window, FPT::kSaveFieldKey)->get_sensitive()) << "a built-in field is not saved again";
  // Its add buttons are shown, turned off: a press on one adds no line.
  ASSERT_TRUE(until([&] { return tab->paintedButtons() == 12 && !tab->addButtonsEnabled(); }));
  auto* layer = keyed(window, TeamsTab::kLayerKey);
  settled(*layer);
  const int w = layer->get_allocated_width();
  ut::pointerDrag(*layer, w / 2, 3, *layer, w / 2, 3);
  ut::drain();
  EXPECT_EQ(bloc->state().model.selectedTeamMarkings().size(), 8u);

  // The saved field brings back its own size and line.
  press(*keyed(window, FPT::kSavedFieldsKey));
  ASSERT_TRUE(until([&] { return inChooser(SFD::kCustomTabKey) != nullptr; }));
  press(*inChooser(SFD::kCustomTabKey));
  ASSERT_TRUE(until([&] { return inChooser(SFD::cardKey("Narrow")) != nullptr; }));
  press(*inChooser(SFD::cardKey("Narrow")));
  ASSERT_TRUE(until([&] { return inChooser(SFD::kConfirmKey) && inChooser(SFD::kConfirmKey)->get_sensitive(); }));
  press(*inChooser(SFD::kConfirmKey));
  ASSERT_TRUE(until([&] {
    return bloc->state().kind == K::fieldConfigurationUpdated && bloc->state().model.selectedTeamMarkings().size() == 1;
  })) << bloc->state().typeName() << " " << bloc->state().message.value_or("") << " "
      << bloc->state().model.selectedTeamMarkings().size();
  EXPECT_DOUBLE_EQ(bloc->state().model.field()->depth, 105);
  EXPECT_DOUBLE_EQ(bloc->state().model.field()->width, 68);
  ASSERT_TRUE(until([&] { return field(FPT::kDepthKey).get_text() == "105"; }));

  // A tap outside closes the dialog and applies nothing, whatever was picked in it.
  press(*keyed(window, FPT::kSavedFieldsKey));
  ASSERT_TRUE(until([&] { return inChooser(SFD::cardKey("Half Space")) != nullptr; }));
  press(*inChooser(SFD::cardKey("Half Space")));
  ASSERT_TRUE(until([&] { return chooser()->selection() && chooser()->selection()->name() == "Half Space"; }));
  {
    // A press as the toolkit hands it on while the dialog holds the input: on the window beneath it.
    ut::pressToplevel(window);
  }
  ASSERT_TRUE(until([&] { return chooser() == nullptr; }));
  for (int i = 0; i < 5; ++i) {
    ut::drain();
    host.loop.runOnce();
  }
  EXPECT_EQ(bloc->state().model.selectedTeamMarkings().size(), 1u) << "the side keeps its own field";
  EXPECT_DOUBLE_EQ(bloc->state().model.field()->depth, 105);
}

}  // namespace
}  // namespace veltra::match_analysis
