// The presentation's save dialog over the real screen and file: the name field refuses blanks, "Separate" needs no
// name, a first save is made at once and shown as done, a second one asks before replacing (declined: the form
// stays and nothing changes; asked again on the next Save), and a save of separate cuts without descriptions
// stores one save per cut with empty descriptions.

#include "presentation_screen_fixture.h"

#include <gtkmm/dialog.h>

#include "presentation/widgets/presentation_save_dialog.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/dialogs.h"

namespace veltra::match_analysis::presentation::testing {
namespace {

class PresentationSaving : public PresentationScreen {
 protected:
  PresentationSaveDialog& openSaveDialog() {
    {
      platform::async::Loop::Scope scope(host.loop);
      content()->header().saveButton().clicked();
    }
    auto* d = content()->header().saveDialog();
    EXPECT_NE(d, nullptr);
    live([&] { return d->isOpen() && d->dialog()->get_mapped(); }, "the save dialog");
    return *d;
  }
  // A button of any shown window, by its key.
  Gtk::Button* shownButton(const std::string& key) {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (!w->get_visible()) continue;
      if (auto* b = dynamic_cast<Gtk::Button*>(tags::testing::keyed(*w, key))) return b;
    }
    return nullptr;
  }
  void press(const std::string& key) {
    live([&] { return shownButton(key) != nullptr; }, key.c_str());
    platform::async::Loop::Scope scope(host.loop);
    shownButton(key)->clicked();
  }
  void type(Gtk::Entry& entry, const std::string& text) {
    platform::async::Loop::Scope scope(host.loop);
    entry.set_text(text);
  }
  std::vector<PresentationSaveDto> saves(persistence::PresentationSaveType t) {
    return run([&] { return ma->getPresentationSavesByProjectId(project.id, t); });
  }
};

TEST_F(PresentationSaving, TheNameRefusesBlanksAndSeparateCutsNeedNone) {
  openContent(std::vector<PlayableVideoCutPtr>{playable(cutA), playable(cutB)});
  auto& dialog = openSaveDialog();
  auto& form = *dialog.form();
  // The window is titled by what it does, in the user's language.
  EXPECT_EQ(std::string(dialog.dialog()->get_title()), "Save presentation");
  EXPECT_FALSE(form.saveButton().get_sensitive()) << "no name yet";
  EXPECT_FALSE(form.nameError()) << "not judged before the first change";
  EXPECT_TRUE(form.showsNameField());
  // The name takes the keys as the dialog opens (the window's focus; whether the window is active is the display's).
  live([&] { return dialog.dialog()->get_focus() == &form.fileName(); }, "the file name holding the focus");

  struct Case {
    std::string typed;
    bool savable;
  };
  for (const auto& c : std::vector<Case>{{" ", false}, {"   \t", false}, {"Derby cuts", true}, {"", false}}) {
    type(form.fileName(), c.typed);
    EXPECT_EQ(form.saveButton().get_sensitive(), c.savable) << "'" << c.typed << "'";
    EXPECT_EQ(form.nameError().has_value(), !c.savable) << "'" << c.typed << "'";
  }
  // "Separate": no field, Save at once; back to one video with the empty name: refused again.
  {
    platform::async::Loop::Scope scope(host.loop);
    uit::click(form.choice().card(1), 20, 20);
  }
  live([&] { return form.saveType() == PresentationSaveType::individual; }, "Separate chosen");
  EXPECT_TRUE(form.choice().card(1).selected());
  EXPECT_FALSE(form.choice().card(0).selected());
  EXPECT_TRUE(form.saveButton().get_sensitive());
  live([&] { return !form.showsNameField(); }, "the note instead of the field");
  const std::string png = "presentation_save_dialog.png";
  ASSERT_TRUE(uit::snapshot(*content()->header().saveDialog()->dialog(), png));
  {
    platform::async::Loop::Scope scope(host.loop);
    uit::click(form.choice().card(0), 20, 20);
  }
  live([&] { return form.saveType() == PresentationSaveType::aggregated; }, "Single video again");
  EXPECT_FALSE(form.saveButton().get_sensitive());
}

TEST_F(PresentationSaving, ASecondSaveAsksBeforeReplacingAndADeclineKeepsTheForm) {
  openContent(std::vector<PlayableVideoCutPtr>{playable(cutA), playable(cutB), playable(cutC)});
  {
    auto& d = openSaveDialog();
    type(d.form()->fileName(), "First version");
    press("presentation_save_submit");
    live([&] { return d.successDialog() && d.successDialog()->get_visible(); }, "the success view");
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(std::string(d.successDialog()->get_title()), "Presentation saved");
    ASSERT_TRUE(uit::snapshot(*d.successDialog(), "presentation_save_success.png"));
    {
      // Drawn over the surface colour, the inside of the check's ring is white: the disc behind it.
      auto* check = tags::testing::keyed(*d.successDialog(), "presentation_save_success_check");
      ASSERT_NE(check, nullptr);
      int w = check->get_allocated_width(), h = check->get_allocated_height();
      ASSERT_GE(w, 32);
      ASSERT_GE(h, 32);
      auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
      auto cr = Cairo::Context::create(surface);
      auto bg = core::lightColorScheme().surface.value;
      cr->set_source_rgb(((bg >> 16) & 0xFF) / 255.0, ((bg >> 8) & 0xFF) / 255.0, (bg & 0xFF) / 255.0);
      cr->paint();
      gtk_widget_draw(check->gobj(), cr->cobj());
      surface->flush();
      const unsigned char* row = surface->get_data() + (h / 2 - 10) * surface->get_stride();
      const unsigned char* px = row + (w / 2) * 4;  // B, G, R, A
      EXPECT_EQ(px[0], 255);
      EXPECT_EQ(px[1], 255);
      EXPECT_EQ(px[2], 255);
    }
    press("presentation_save_success_close");
    live([&] { return !d.successDialog()->get_visible(); }, "the success view closed");
  }
  auto first = saves(PresentationSaveType::aggregated);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].name, "First version");
  EXPECT_EQ(run([&] { return ma->getPresentationSaveVideoCuts(first[0].id); }).size(), 3u);

  auto& d = openSaveDialog();
  type(d.form()->fileName(), "Second version");
  press("presentation_save_submit");
  press("presentation_overwrite_cancel");
  settle();
  EXPECT_TRUE(d.isOpen()) << "the form stays";
  EXPECT_EQ(saves(PresentationSaveType::aggregated), first) << "nothing replaced";

  press("presentation_save_submit");
  press("presentation_overwrite_confirm");
  live([&] { return d.successDialog() && d.successDialog()->get_visible(); }, "the success view");
  auto second = saves(PresentationSaveType::aggregated);
  ASSERT_EQ(second.size(), 1u) << "the earlier save replaced";
  EXPECT_EQ(second[0].name, "Second version");
  EXPECT_NE(second[0].id, first[0].id);
}

// A tap outside the form closes it, and nothing is saved.
TEST_F(PresentationSaving, ATapOutsideClosesTheFormWithoutSaving) {
  openContent(std::vector<PlayableVideoCutPtr>{playable(cutA)});
  auto& d = openSaveDialog();
  type(d.form()->fileName(), "Not kept");
  {
    // A press as the toolkit hands it on while the dialog holds the input: on the window beneath it.
    platform::async::Loop::Scope scope(host.loop);
    platform::ui::testing::pressToplevel(window);
  }
  live([&] { return !d.isOpen(); }, "the form closed");
  settle();
  EXPECT_TRUE(saves(PresentationSaveType::aggregated).empty());
}

TEST_F(PresentationSaving, SeparateCutsWithoutDescriptionsMakeOneSaveEachWithEmptyDescriptions) {
  run([&] { return ma->updateVideoCutDescription("a long ball", cutA.id); });
  openContent(std::vector<PlayableVideoCutPtr>{playable(cutA), playable(cutB)});
  auto& d = openSaveDialog();
  {
    platform::async::Loop::Scope scope(host.loop);
    uit::click(d.form()->choice().card(1), 20, 20);
    d.form()->descriptionSwitch().set_active(false);
  }
  press("presentation_save_submit");
  live([&] { return d.successDialog() && d.successDialog()->get_visible(); }, "the success view");
  auto stored = saves(PresentationSaveType::individual);
  ASSERT_EQ(stored.size(), 2u);
  for (const auto& s : stored) {
    EXPECT_FALSE(s.containsDescription);
    auto cuts = run([&] { return ma->getPresentationSaveVideoCuts(s.id); });
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].metadata.description, "");
  }
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
