// The warning before a removal that formulas read, on screen: the lines it shows (an unreadable formula only
// counted, its text nowhere), Escape declining, Confirm accepting; a snapshot of it is kept.

#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/free_document/widgets/dependent_formulas_warning.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;

std::vector<Gtk::Window*> warningDialogs() {
  std::vector<Gtk::Window*> out;
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (dynamic_cast<Gtk::Dialog*>(w) && w->get_visible()) out.push_back(w);
  return out;
}

struct DependentFormulasWarningView : ::testing::Test {
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  DependentFormulasWarningView() {
    loop.attach();
    window.set_default_size(700, 400);
    host.add(context);
    window.add(host);
    window.show_all();
    ut::activate(window);
    ut::iterateUntil([&] { return context.get_mapped(); });
  }
  ~DependentFormulasWarningView() override {
    for (Gtk::Window* w : warningDialogs()) w->hide();
    ut::drain();
    window.hide();
    loop.detach();
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  Gtk::Window window;
  platform::ui::OverlayHost host;
  Gtk::Label context{"Plan"};
};

TEST_F(DependentFormulasWarningView, TheWarningNamesWhereFormulasAreAndAnswersAsTheUserDoes) {
  DocumentManagerLocalizations en;
  en.localeName = "en";
  auto cell = std::make_shared<const CellElement>(
      CellElement::init({.containerId = Tsid(1), .id = Tsid(30), .rect = {0, 0, 10, 10}, .pageIndex = 0}));
  const std::vector<DependentFormula> dependents{
      {"id:30 + 1", Tsid(1), "Total"}, {"<b>secret</b> id:30", Tsid(2), ""}, {"id:30 * 2", Tsid(3), ""}};
  const std::map<Tsid, DependentFormulaOwner> owners{{Tsid(1), DependentFormulaOwner{cell, nullptr, false}}};
  auto warning = dependentFormulasWarning(dependents, owners, {Tsid(2)}, en);

  auto declined = showDependentFormulaLabelsWarning(context, warning);
  ASSERT_TRUE(ut::iterateUntil([&] { return warningDialogs().size() == 1; }));
  Gtk::Window* dialog = warningDialogs().front();
  EXPECT_TRUE(ut::showsText(*dialog, "Remove elements"));
  const std::string body =
      "By removing this, the following formulas will no longer be able to read it:\n\n"
      "• Expression: id:30 * 2\n• Total — Cell on page 1\n\n• 1 more formula in a document you cannot open";
  EXPECT_TRUE(ut::showsText(*dialog, body));
  EXPECT_FALSE(ut::showsText(*dialog, "<b>secret</b> id:30"));
  ASSERT_NE(core::findByKey(*dialog, kDependentsDismissKey), nullptr);
  ut::iterateFrames(*dialog);
  ASSERT_TRUE(ut::snapshot(*dialog, ::testing::TempDir() + "dependent_formulas_warning.png"));
  ut::pressKey(*dialog, GDK_KEY_Escape);
  ASSERT_TRUE(ut::iterateUntil([&] { return declined.isCompleted(); }));
  EXPECT_FALSE(declined.result());

  auto confirmed = showDependentFormulaLabelsWarning(context, warning);
  ASSERT_TRUE(ut::iterateUntil([&] { return warningDialogs().size() == 1; }));
  Gtk::Widget* yes = core::findByKey(*warningDialogs().front(), kDependentsConfirmKey);
  ASSERT_NE(yes, nullptr);
  ut::click(*yes);
  ASSERT_TRUE(ut::iterateUntil([&] { return confirmed.isCompleted(); }));
  EXPECT_TRUE(confirmed.result());
}

}  // namespace
}  // namespace veltra::document_manager
