// The rule manager over a stand-in editor: adding value and formula rules, dragging, switching rules during a slow
// save, deleting, a failed save, entries this version cannot read, and a set it must not write over.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <deque>
#include <functional>
#include <iostream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../cf_scripted_formula_service.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_manager_dialog.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/testing.h"
#include "reported_criticals.h"

namespace veltra::document_manager {
namespace {

namespace fs = std::filesystem;
namespace ut = platform::ui::testing;
using platform::async::Completer;
using platform::async::Future;

// The editor container as the dialogs see it: every metadata update kept, saves held or failed on demand, formula
// rules given artifacts in turn.
class StandInEditor final : public CfRuleEditorContext {
 public:
  explicit StandInEditor(std::optional<persistence::JsonObject> metadata) {
    auto cell = std::make_shared<CellElement>();
    cell->id = Tsid(7001);
    cell->type = CellType::number;
    cell->metadata = std::move(metadata);
    element_ = cell;
  }
  TemplateElementPtr element() const override { return element_; }
  Future<void> updateMetadata(Tsid id, persistence::JsonObject metadata) override {
    EXPECT_EQ(id, element_->id);
    if (fail) return Future<void>::failWith(std::runtime_error("editor gone"));
    written.push_back(std::move(metadata));
    if (!slow) return Future<void>::value();
    held.push_back(std::make_shared<Completer<void>>());
    return held.back()->future();
  }
  Future<std::vector<ConditionalFormattingRule>> commitFormulas(std::vector<ConditionalFormattingRule> rules) override {
    for (auto& r : rules) {
      if (r.type == ConditionalFormattingRuleType::formula && !r.formulaArtifactCoordinateId) {
        r = r.copyWith(std::nullopt, std::nullopt, std::optional<Tsid>(Tsid(9000 + ++artifacts)));
      }
    }
    return Future<std::vector<ConditionalFormattingRule>>::value(rules);
  }

  Future<CfFormulaTrial> tryFormula(std::string, ConditionalFormattingScope) override {
    return Future<CfFormulaTrial>::value(CfFormulaTrial{});
  }
  std::optional<flows::FormulaBloc::Services> formulaFieldServices() const override {
    if (!formulas) return std::nullopt;
    return flows::FormulaBloc::Services{formulas, nullptr, nullptr, core::currentDateTime, {}};
  }

  // The rules of the last update, by id, with their switches.
  std::vector<std::string> lastRules() const {
    std::vector<std::string> out;
    if (written.empty()) return out;
    for (const auto& rule : written.back().value.at("cf").at("rules")) {
      out.push_back(rule.at("id").get<std::string>() + (rule.value("enabled", true) ? "" : " off"));
    }
    return out;
  }

  TemplateElementPtr element_;
  std::vector<persistence::JsonObject> written;
  std::vector<std::shared_ptr<Completer<void>>> held;
  bool slow = false;
  bool fail = false;
  int artifacts = 0;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas;
};

persistence::JsonObject cfMetadata(const std::string& rulesJson) {
  return persistence::JsonObject(Json::parse(R"({"note":"kept","cf":{"schemaVersion":1,"rules":)" + rulesJson + "}}"));
}

std::string valueRule(const std::string& id, const std::string& op, const std::string& value) {
  return R"({"id":")" + id + R"(","scope":"self","condition":{"operator":")" + op + R"(","values":[")" + value +
         R"("],"valueType":"number"},"format":{"backgroundColorHex":"#FFF4C7C7","bold":true}})";
}

template <class W>
W* named(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) {
    if (auto* w = dynamic_cast<W*>(&root)) return w;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = named<W>(*child, name)) return found;
    }
  }
  return nullptr;
}

class CfRuleManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  CfRuleManager() { loop.attach(); }
  ~CfRuleManager() override {
    if (dialog) dialog->hide();
    dialog.reset();
    ut::drain();
    loop.detach();
  }

  void open(std::optional<persistence::JsonObject> metadata) {
    editor = std::make_shared<StandInEditor>(std::move(metadata));
    editor->formulas = formulas;
    dialog = std::make_unique<ConditionalFormattingManagerDialog>(
        &window, editor,
        [this](Gtk::Window&, const ConditionalFormattingElementConfig&, const ConditionalFormattingRule& rule)
            -> Future<std::optional<ConditionalFormattingRule>> {
          offered.push_back(rule);
          if (answers.empty()) return Future<std::optional<ConditionalFormattingRule>>::value(std::nullopt);
          auto next = answers.front();
          answers.pop_front();
          if (next) next->id = rule.id;
          return Future<std::optional<ConditionalFormattingRule>>::value(next);
        });
    dialog->show();
    ut::iterateFrames(*dialog);
  }
  bool settle() {
    auto done = dialog->settled();
    return ut::iterateUntil([&] { return done.isCompleted(); }, 5000);
  }
  core::ReorderableListView& list() {
    std::function<core::ReorderableListView*(Gtk::Widget&)> find = [&](Gtk::Widget& w) -> core::ReorderableListView* {
      if (auto* l = dynamic_cast<core::ReorderableListView*>(&w)) return l;
      if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
        for (auto* child : c->get_children()) {
          if (auto* f = find(*child)) return f;
        }
      }
      return nullptr;
    };
    return *find(*dialog);
  }
  void shoot(const std::string& name) {
    ut::iterateFrames(*dialog);
    auto path = (fs::path(::testing::TempDir()) / name).string();
    ASSERT_TRUE(ut::snapshot(*dialog, path));
    std::cout << "snapshot: " << path << "\n";
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  Gtk::Window window;
  std::shared_ptr<StandInEditor> editor;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas;
  std::unique_ptr<ConditionalFormattingManagerDialog> dialog;
  std::deque<std::optional<ConditionalFormattingRule>> answers;
  std::vector<ConditionalFormattingRule> offered;
};

TEST_F(CfRuleManager, AddedValueAndFormulaRulesAreWrittenAtOnceAndACancelledEditorChangesNothing) {
  open(persistence::JsonObject(Json::parse(R"({"note":"kept"})")));
  EXPECT_TRUE(ut::showsText(*dialog, "No conditional formatting rules yet."));

  auto value = ConditionalFormattingRule::fromJson(Json::parse(valueRule("x", "greaterThan", "10")));
  auto formula = ConditionalFormattingRule::fromJson(
      Json::parse(R"({"id":"y","type":"formula","formula":"$value > 3","format":{"textColorHex":"#FF1E40C0"}})"));
  answers = {value, formula, std::nullopt};
  auto* add = named<Gtk::Button>(*dialog, "cf_add_rule_button");
  ASSERT_NE(add, nullptr);
  for (int i = 0; i < 3; ++i) {
    ut::click(*add);
    ASSERT_TRUE(settle());
  }
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_NE(offered[0].id, offered[1].id) << "each added rule has an id of its own";
  ASSERT_EQ(editor->written.size(), 2u) << "the cancelled third editor writes nothing";
  const auto& cf = editor->written.back().value.at("cf");
  ASSERT_EQ(cf.at("rules").size(), 2u);
  EXPECT_EQ(cf.at("rules")[0].at("condition").at("operator"), "greaterThan");
  EXPECT_EQ(cf.at("rules")[1].at("formula"), "$value > 3");
  EXPECT_EQ(cf.at("rules")[1].at("formulaArtifactCoordinateId"), Tsid(9001).toString());
  EXPECT_EQ(cf.at("schemaVersion"), 3) << "a rule carrying an artifact needs the newer stored form";
  EXPECT_EQ(editor->written.back().value.at("note"), "kept");
  EXPECT_EQ(dialog->rules()[1].formulaArtifactCoordinateId, Tsid(9001));
  EXPECT_NE(named<Gtk::Widget>(*dialog, "cf_rule_card_" + offered[1].id), nullptr);
  EXPECT_TRUE(ut::showsText(*dialog, "Greater than 10")) << "a cell's own rule names no column";
  EXPECT_TRUE(ut::showsText(*dialog, "$value > 3"));
  shoot("cf_rule_manager.png");
}

TEST_F(CfRuleManager, AFormulaRuleWhoseReferencesDoNotResolveCarriesABadgeOnItsCard) {
  formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  open(cfMetadata("[" + valueRule("A", "lessThan", "1") +
                  R"(,{"id":"F","scope":"self","type":"formula","formula":"$row.GONE == 1"},)"
                  R"({"id":"G","scope":"self","type":"formula","formula":"=$value > 1"}])"));
  // The badges come once the formulas are looked at.
  ASSERT_TRUE(ut::iterateUntil([&] { return named<Gtk::Widget>(*dialog, "cf_rule_warning_badge_1") != nullptr; }, 3000));
  ut::drain();
  EXPECT_EQ(named<Gtk::Widget>(*dialog, "cf_rule_warning_badge_0"), nullptr);
  EXPECT_EQ(named<Gtk::Widget>(*dialog, "cf_rule_warning_badge_2"), nullptr);
  EXPECT_EQ(named<Gtk::Widget>(*dialog, "cf_rule_warning_badge_1")->get_tooltip_text(),
            "Some formula references could not be resolved.");
  struct Line {
    int index;
    const char* summary;
  };
  for (const auto& l : {Line{0, "Less than 1"}, Line{1, "$row.GONE == 1"}, Line{2, "$value > 1"}}) {
    auto* label = named<Gtk::Label>(*dialog, "cf_rule_summary_" + std::to_string(l.index));
    ASSERT_NE(label, nullptr) << l.index;
    EXPECT_EQ(label->get_text(), l.summary) << l.index;
  }
  shoot("cf_rule_manager_badges.png");

  // Cards built again (a rule deleted) carry the badge of the rule's new place only.
  dialog->deleteRule(0);
  ASSERT_TRUE(settle());
  ASSERT_TRUE(ut::iterateUntil([&] { return named<Gtk::Widget>(*dialog, "cf_rule_warning_badge_0") != nullptr; }, 3000));
  ut::drain();
  EXPECT_EQ(named<Gtk::Widget>(*dialog, "cf_rule_warning_badge_1"), nullptr);
}

TEST_F(CfRuleManager, DraggingTheFirstOfThreeToTheEndWritesItLast) {
  open(cfMetadata("[" + valueRule("A", "lessThan", "1") + "," + valueRule("B", "equals", "2") + "," +
                  valueRule("C", "greaterThan", "3") + "]"));
  auto& view = list();
  ASSERT_EQ(view.count(), 3);
  {
    // The drop rebuilds the cards: the release that ends the drag must not reach a card already gone.
    view_testing::ReportedCriticals criticals;
    ut::drag(*view.entry(0), 200, 10, *view.entry(2), 200, view.entry(2)->get_allocated_height() - 4);
    ASSERT_TRUE(settle());
    EXPECT_EQ(criticals.count, 0);
  }
  EXPECT_EQ(editor->lastRules(), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_NE(named<Gtk::Widget>(*view.entry(2), "cf_rule_card_A"), nullptr);
  EXPECT_EQ(editor->written.size(), 1u);
}

TEST_F(CfRuleManager, ThreeTogglesDuringASlowSaveMakeOneMorePassWithTheFinalState) {
  open(cfMetadata("[" + valueRule("A", "lessThan", "1") + "," + valueRule("B", "equals", "2") + "]"));
  editor->slow = true;
  auto flip = [&](int index) {
    auto* toggle = named<Gtk::Switch>(*dialog, "cf_enable_toggle_" + std::to_string(index));
    ASSERT_NE(toggle, nullptr);
    toggle->set_active(!toggle->get_active());
    ut::iterateUntil([&] { return false; }, 50);
  };
  flip(0);
  ASSERT_TRUE(ut::iterateUntil([&] { return editor->held.size() == 1; }));
  flip(1);
  flip(0);
  flip(1);
  EXPECT_TRUE(dialog->isSaving());
  editor->held[0]->complete();
  ASSERT_TRUE(ut::iterateUntil([&] { return editor->held.size() == 2; }));
  editor->held[1]->complete();
  ASSERT_TRUE(settle());
  ASSERT_EQ(editor->written.size(), 2u) << "the changes made during the first save are one more pass";
  EXPECT_EQ(editor->lastRules(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(editor->written[0].value.at("cf").at("rules")[0].at("enabled"), false);
}

TEST_F(CfRuleManager, DeletingAndAFailedSave) {
  open(cfMetadata("[" + valueRule("A", "lessThan", "1") + "," + valueRule("B", "equals", "2") + "]"));
  auto* remove = named<Gtk::Button>(*dialog, "cf_delete_rule_0");
  ASSERT_NE(remove, nullptr);
  ut::click(*remove);
  ASSERT_TRUE(ut::iterateUntil([&] { return dialog->rules().size() == 1; }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(editor->lastRules(), (std::vector<std::string>{"B"}));

  // A save that fails keeps the list as the user left it; the next change writes it.
  editor->fail = true;
  ut::click(*named<Gtk::Button>(*dialog, "cf_delete_rule_0"));
  ASSERT_TRUE(ut::iterateUntil([&] { return dialog->rules().empty(); }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(editor->written.size(), 1u);
  EXPECT_TRUE(ut::showsText(*dialog, "No conditional formatting rules yet."));
  editor->fail = false;
  answers = {ConditionalFormattingRule::fromJson(Json::parse(valueRule("z", "isBlank", "")))};
  ut::click(*named<Gtk::Button>(*dialog, "cf_add_rule_button"));
  ASSERT_TRUE(settle());
  ASSERT_EQ(editor->written.size(), 2u);
  EXPECT_EQ(editor->written.back().value.at("cf").at("rules").size(), 1u);
}

TEST_F(CfRuleManager, EntriesThisVersionCannotReadAreWrittenBackAndANewerSetIsNeverWrittenOver) {
  open(cfMetadata("[" + valueRule("A", "lessThan", "1") + R"(,{"id":"Q","condition":{"operator":"someday"}}])"));
  EXPECT_NE(named<Gtk::Widget>(*dialog, "cf_rule_set_read_notice"), nullptr);
  ASSERT_EQ(dialog->rules().size(), 1u);
  dialog->setRuleEnabled(0, false);
  ASSERT_TRUE(settle());
  ASSERT_EQ(editor->written.size(), 1u);
  const auto& rules = editor->written.back().value.at("cf").at("rules");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[1].at("condition").at("operator"), "someday") << "the unreadable entry keeps its place and text";
  EXPECT_NE(named<Gtk::Widget>(*dialog, "cf_rule_set_read_notice"), nullptr);

  dialog->hide();
  open(persistence::JsonObject(Json::parse(
      R"({"cf":{"schemaVersion":4,"rules":[{"id":"A","condition":{"operator":"equals","values":["1"]}}]}})")));
  EXPECT_TRUE(dialog->isReadOnly());
  EXPECT_FALSE(named<Gtk::Button>(*dialog, "cf_add_rule_button")->get_sensitive());
  dialog->deleteRule(0);
  (void)dialog->addRule();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(editor->written.empty());
  EXPECT_TRUE(offered.empty());
}

}  // namespace
}  // namespace veltra::document_manager
