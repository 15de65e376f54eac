// The words and small views that describe rules: summaries, the warnings a rule's card carries, the scope chip,
// the read warning an element carries (gone during a PDF export) and the diagnostics host behind a cell's tooltip.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "../cf_scripted_formula_service.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_texts.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_views.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
using platform::async::Completer;
using platform::async::Future;

Gtk::Widget* cfvNamed(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = cfvNamed(*child, name)) return found;
    }
  }
  return nullptr;
}

ConditionalFormattingElementConfig cfvTable() {
  ConditionalFormattingElementConfig table;
  table.scopes = {ConditionalFormattingScope::column, ConditionalFormattingScope::row};
  table.columns = {{"C1", "Due", CellType::date, ConditionalFormattingValueType::date},
                   {"C2", "Score", CellType::number, ConditionalFormattingValueType::number},
                   {"C3", "", CellType::text, ConditionalFormattingValueType::text}};
  return table;
}

ConditionalFormattingRule cfvRule(const std::string& json) { return ConditionalFormattingRule::fromJson(Json::parse(json)); }

class CfRuleViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  CfRuleViews() { loop.attach(); }
  ~CfRuleViews() override {
    ut::drain();
    loop.detach();
  }
  template <class T>
  T settle(Future<T> f) {
    EXPECT_TRUE(ut::iterateUntil([&] { return f.isCompleted(); }, 3000));
    return f.result();
  }
  std::shared_ptr<ExportPdfService> heldExport() {
    ExportPdfService::Dependencies deps;
    deps.capture = [this](std::string) {
      held = std::make_shared<Completer<std::optional<Bytes>>>();
      return held->future();
    };
    deps.nextFrame = [] { return Future<void>::value(); };
    deps.currentProfile = [] {
      return Future<std::optional<authentication_controller::UserProfile>>::value(std::nullopt);
    };
    deps.worker = std::make_shared<platform::async::Worker>("cf_views_pdf");
    return std::make_shared<ExportPdfService>(std::move(deps));
  }
  // Runs an export until its page capture waits; `finish` lets it end.
  auto startExport(ExportPdfService& service) {
    held.reset();
    auto pdf = service.buildPdfBytes({{300, 420, true}}, PdfBuildStrategy::export_, FreeDocument{});
    EXPECT_TRUE(ut::iterateUntil([&] { return held != nullptr; }, 5000));
    return pdf;
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  std::shared_ptr<Completer<std::optional<Bytes>>> held;
};

TEST_F(CfRuleViews, ASummaryNamesTheColumnTheOperatorAndTheValuesAsShown) {
  auto formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  formulas->rewrites = true;
  struct Case {
    const char* rule;
    bool pt;
    const char* summary;
  };
  const Case cases[] = {
      {R"({"id":"a","scope":"column","columnId":"C1","condition":{"operator":"between","values":["2024-03-05","2024-04-10"],"valueType":"date"}})",
       false, "Due Between 05/03/2024 / 10/04/2024"},
      {R"({"id":"b","scope":"column","columnId":"C1","condition":{"operator":"greaterThan","values":["2024-03-05T09:07"],"valueType":"dateTime"}})",
       true, "Due Maior que 05/03/2024 09:07"},
      {R"({"id":"c","scope":"row","conditionColumnId":"C2","condition":{"operator":"isBlank","values":[]}})", false,
       "Score Is blank"},
      {R"({"id":"d","scope":"self","condition":{"operator":"notBetween","values":["1",""],"valueType":"number"}})", true,
       "Fora do intervalo 1"},
      {R"({"id":"e","scope":"column","columnId":"C3","condition":{"operator":"contains","values":["ab"],"valueType":"text"}})",
       false, "Contains ab"},  // a column without a label is left out
      {R"({"id":"f","scope":"column","columnId":"C9","condition":{"operator":"equals","values":["x"]}})", false,
       "Equals x"},  // a removed column
      {R"({"id":"g","scope":"row","conditionColumnId":"C2","type":"formula","formula":"=$row.'C2' > 3 AND $row.'C9' == 1"})",
       false, "$row.'Score' > 3 AND $row.'C9' == 1"},
      {R"({"id":"h","scope":"row","conditionColumnId":"C2","type":"formula","formula":"  "})", false, "Score Equals"},
  };
  const auto table = cfvTable();
  for (const auto& c : cases) {
    auto rule = cfvRule(c.rule);
    EXPECT_EQ(cfRuleSummary(rule, table, c.pt, formulas.get()), c.summary) << c.rule;
    EXPECT_EQ(settle(cfFriendlyRuleSummary(rule, table, c.pt, formulas, {})), c.summary)
        << "nothing by identifier: the friendly line is the plain one; " << c.rule;
  }
  // Without the formula service the formula stays as stored, less its leading "=".
  EXPECT_EQ(cfRuleSummary(cfvRule(cases[6].rule), table, false, nullptr), "$row.'C2' > 3 AND $row.'C9' == 1");
}

TEST_F(CfRuleViews, ARulesCardWarnsOfALostColumnOrOfFormulaReferencesThatDoNotResolve) {
  auto formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  struct Case {
    const char* rule;
    bool withService;
    std::optional<std::string> warning;
  };
  const std::string lost = "This rule points to a column that no longer exists.";
  const std::string broken = "Some formula references could not be resolved.";
  const Case cases[] = {
      {R"({"id":"a","scope":"column","columnId":"C9","condition":{"operator":"isBlank","values":[]}})", true, lost},
      {R"({"id":"b","scope":"row","conditionColumnId":"C9","type":"formula","formula":"$value > 1"})", false, lost},
      {R"({"id":"c","scope":"column","columnId":"C2","condition":{"operator":"isBlank","values":[]}})", true,
       std::nullopt},
      {R"({"id":"d","scope":"column","columnId":"C2","type":"formula","formula":"$row.C9 == 1"})", true, broken},
      {R"({"id":"e","scope":"column","columnId":"C2","type":"formula","formula":"$row.C2 > 1"})", true, std::nullopt},
      {R"({"id":"f","scope":"column","columnId":"C2","type":"formula","formula":"$row.C9 == 1"})", false, std::nullopt},
      {R"({"id":"g","scope":"column","columnId":"C2","type":"formula","formula":"$value > 1"})", true, std::nullopt},
      {R"({"id":"h","scope":"column","columnId":"C2","type":"formula","formula":"  "})", true, std::nullopt},
  };
  const auto table = cfvTable();
  for (const auto& c : cases) {
    auto service = c.withService ? formulas : nullptr;
    EXPECT_EQ(settle(cfRuleWarning(cfvRule(c.rule), table, false, service)), c.warning) << c.rule;
  }
  EXPECT_EQ(settle(cfRuleWarning(cfvRule(cases[0].rule), table, true, formulas)),
            "Esta regra aponta para uma coluna que já não existe.");
}

TEST_F(CfRuleViews, TheScopeChipReadsItsScopeInUpperCase) {
  struct Case {
    ConditionalFormattingScope scope;
    bool pt;
    const char* text;
  };
  for (const auto& c : {Case{ConditionalFormattingScope::row, false, "ROW"}, Case{ConditionalFormattingScope::row, true, "LINHA"},
                        Case{ConditionalFormattingScope::column, true, "CÉLULA"},
                        Case{ConditionalFormattingScope::self, false, "SELF"}}) {
    CfScopeChip chip(c.scope, c.pt);
    EXPECT_EQ(chip.text(), c.text);
  }
}

TEST_F(CfRuleViews, TheReadWarningIsKeyedByItsElementAndGoneWhileAPdfIsExported) {
  platform::locator::Locator locator;
  auto service = heldExport();
  locator.registerSingleton<ExportPdfService>(service);
  Gtk::Window window;
  Gtk::Box box;
  window.add(box);
  auto* warning = conditionalFormattingReadWarning(locator, Tsid(4242), false);
  box.pack_start(*warning);
  window.show_all();
  auto badge = [&] { return cfvNamed(window, "cf_parse_warning_" + Tsid(4242).toString()); };
  ASSERT_NE(badge(), nullptr);
  EXPECT_EQ(badge()->get_tooltip_text(), "Some conditional formatting rules could not be read and are not applied.");
  auto pdf = startExport(*service);
  EXPECT_EQ(badge(), nullptr) << "a warning must not reach the PDF";
  held->complete(std::nullopt);
  ASSERT_TRUE(ut::iterateUntil([&] { return pdf.isCompleted(); }, 10000));
  EXPECT_NE(badge(), nullptr);
  window.remove();
}

TEST_F(CfRuleViews, TheDiagnosticsHostKeepsOneListAndShowsItAfterTheFrameExceptDuringAnExport) {
  platform::locator::Locator locator;
  auto service = heldExport();
  locator.registerSingleton<ExportPdfService>(service);
  std::shared_ptr<CfDiagnosticsList> given;
  int changes = 0;
  auto host = std::make_unique<CfDiagnosticsHost>(
      [&](const std::shared_ptr<CfDiagnosticsList>& list) {
        given = list;
        list->addListener([&] { ++changes; });
        return Gtk::manage(new Gtk::Label("12"));
      },
      &locator, false);
  ASSERT_EQ(given, host->diagnostics());
  EXPECT_EQ(host->tooltipShown(), "") << "starts empty";

  const std::vector<CfDiagnostic> two{{1, CfFailureKind::notTrueOrFalse, {}}, {3, CfFailureKind::formulaMissing, {}}};
  cfPublishDiagnosticsAfterFrame(given, two);
  EXPECT_TRUE(given->value().empty()) << "not inside the frame that evaluated them";
  ut::drain();
  EXPECT_EQ(given->value(), two);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(host->tooltipShown(),
            "Rule 1 is not applied: its formula does not result in true/false.\n\n"
            "Rule 3 is not applied: its formula cannot be found.");
  cfPublishDiagnosticsAfterFrame(given, two);
  ut::drain();
  EXPECT_EQ(changes, 1) << "the same list again is no change";

  auto pdf = startExport(*service);
  EXPECT_EQ(host->tooltipShown(), "") << "not during a PDF export";
  held->complete(std::nullopt);
  ASSERT_TRUE(ut::iterateUntil([&] { return pdf.isCompleted(); }, 10000));
  EXPECT_NE(host->tooltipShown(), "");

  // A list published for a host already gone is dropped.
  cfPublishDiagnosticsAfterFrame(given, {});
  auto weak = std::weak_ptr<CfDiagnosticsList>(given);
  given.reset();
  host.reset();
  ut::drain();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace veltra::document_manager
