// The rule editor holds the formula language's field, managed inside the dialog: the toolkit destroys that field
// before its own destructor runs. Closing the editor as the manager closes it, and destroying a window with the
// field in it (showing its editor or still loading a stored formula), must touch nothing already gone: the toolkit
// reports no critical (these fail under G_DEBUG=fatal-criticals).

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "../cf_scripted_formula_service.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_editor_dialog.h"
#include "veltra/flows/formulas/formula_text_field.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"
#include "reported_criticals.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
using platform::async::Future;

using view_testing::ReportedCriticals;

class TeardownRuleContext final : public CfRuleEditorContext {
 public:
  TemplateElementPtr element() const override { return nullptr; }
  Future<void> updateMetadata(Tsid, persistence::JsonObject) override { return Future<void>::value(); }
  Future<std::vector<ConditionalFormattingRule>> commitFormulas(std::vector<ConditionalFormattingRule> r) override {
    return Future<std::vector<ConditionalFormattingRule>>::value(r);
  }
  Future<CfFormulaTrial> tryFormula(std::string, ConditionalFormattingScope) override {
    CfFormulaTrial trial;
    trial.valid = true;
    return Future<CfFormulaTrial>::value(trial);
  }
  std::optional<flows::FormulaBloc::Services> formulaFieldServices() const override {
    return flows::FormulaBloc::Services{formulas, nullptr, nullptr, core::currentDateTime, {}};
  }
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
};

template <class W>
W* teardownNamed(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) {
    if (auto* w = dynamic_cast<W*>(&root)) return w;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = teardownNamed<W>(*child, name)) return found;
    }
  }
  return nullptr;
}

Gtk::Window* shownRuleEditor() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (w->get_name() == "cf_rule_editor_dialog") return w;
  }
  return nullptr;
}

class CfRuleEditorTeardown : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  CfRuleEditorTeardown() {
    loop.attach();
    window.add(host);
    window.show_all();
  }
  ~CfRuleEditorTeardown() override {
    ut::drain();
    loop.detach();
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  Gtk::Window window;
  platform::ui::OverlayHost host;
  std::shared_ptr<TeardownRuleContext> context = std::make_shared<TeardownRuleContext>();
};

TEST_F(CfRuleEditorTeardown, ClosingTheEditorAsTheManagerDoesReportsNothingUsedAfterItWent) {
  CellElement cell;
  cell.id = Tsid(7101);
  cell.type = CellType::number;
  const auto config = ConditionalFormattingElementConfig::fromElement(cell);
  auto openEditor = cfRuleEditorOpener(context);
  struct Case {
    const char* what;
    const char* rule;
    bool save;
  };
  const std::vector<Case> cases{
      {"a value rule saved", R"({"id":"T1","scope":"self","condition":{"operator":"equals","values":["12"]}})", true},
      {"a value rule cancelled", R"({"id":"T2","scope":"self","condition":{"operator":"equals","values":["12"]}})",
       false},
      {"a formula rule cancelled", R"({"id":"T3","scope":"self","type":"formula","formula":"$value > 10"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReportedCriticals criticals;
    auto answer = openEditor(window, config, ConditionalFormattingRule::fromJson(Json::parse(c.rule)));
    Gtk::Window* dialog = nullptr;
    ASSERT_TRUE(ut::iterateUntil([&] { return (dialog = shownRuleEditor()) != nullptr && dialog->get_mapped(); }));
    // The formula language's field is there whichever type is shown: it is what goes first.
    ASSERT_NE(teardownNamed<flows::FormulaTextField>(*dialog, "cf_formula_field"), nullptr);
    ut::iterateFrames(*dialog);
    if (c.save) {
      auto* save = teardownNamed<Gtk::Button>(*dialog, "cf_save_rule_button");
      ASSERT_NE(save, nullptr);
      ASSERT_TRUE(ut::iterateUntil([&] { return save->get_sensitive(); }));
      ut::click(*save);
    } else {
      static_cast<Gtk::Dialog*>(dialog)->response(Gtk::RESPONSE_CANCEL);
    }
    ASSERT_TRUE(ut::iterateUntil([&] { return answer.isCompleted(); }));
    EXPECT_EQ(answer.result().has_value(), c.save);
    // The dialog is deleted once its own signal returned; only then is the field destroyed.
    ASSERT_TRUE(ut::iterateUntil([] { return shownRuleEditor() == nullptr; }));
    ut::drain();
    EXPECT_EQ(criticals.count, 0);
  }
}

TEST_F(CfRuleEditorTeardown, AFieldDestroyedWithItsWindowReportsNothingUsedAfterItWent) {
  struct Case {
    const char* what;
    bool stored;  // a stored formula, still loading: the field shows its spinner
  };
  for (const auto& c : {Case{"showing its editor", false}, Case{"loading a stored formula", true}}) {
    SCOPED_TRACE(c.what);
    ReportedCriticals criticals;
    auto shell = std::make_unique<Gtk::Window>();
    flows::FormulaTextField::Options options;
    if (c.stored) {
      options.artifactCoordinateId = Tsid(4712);
    } else {
      options.formula = std::string("$value > 1");
    }
    auto services = context->formulaFieldServices();
    auto* field = Gtk::manage(new flows::FormulaTextField(*services, std::move(options)));
    shell->add(*field);
    shell->show_all();
    // Nothing is iterated: a stored formula is still loading when the window goes.
    ASSERT_EQ(field->loading(), c.stored);
    ASSERT_EQ(field->editor() != nullptr, !c.stored);
    // The window's own destruction takes the managed field with it.
    shell.reset();
    ut::drain();
    EXPECT_EQ(criticals.count, 0);
  }
}

}  // namespace
}  // namespace veltra::document_manager
