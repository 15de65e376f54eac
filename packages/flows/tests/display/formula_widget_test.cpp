// The formula view other modules place: a spinner while loading, the one-line formula (placeholder, highlighted
// text or first error) that opens the edit menu, the result in result mode, creation through the first submission
// only, and one snack bar per save failure.

#include "veltra/flows/formulas/formula_widget.h"

#include <gtkmm/spinner.h>

#include "formula_window.h"
#include "veltra/platform/ui/overlay_host.h"

namespace veltra::flows {
namespace {

using testing::FormulaWindow;
namespace ui = platform::ui::testing;

class FormulaWidgetTest : public FormulaWindow {
 protected:
  FormulaWidgetTest() {
    window.add(host_);
    window.show_all();
  }
  ~FormulaWidgetTest() override {
    platform::async::Loop::Scope scope(host.loop);
    if (widget) host_.remove();
    widget.reset();
    host.loop.runUntilIdle();
  }
  FormulaWidget& make(std::optional<Tsid> id, FormulaDisplayMode mode, FormulaWidget::Created created = {}) {
    platform::async::Loop::Scope scope(host.loop);
    FormulaBloc::Services services{std::make_shared<FormulaServicePublic>(service), orchestrator, nullptr,
                                   core::currentDateTime, {}};
    if (widget) host_.remove();
    widget = std::make_unique<FormulaWidget>(services, id, mode, FormulaContexts{}, std::move(created));
    host_.add(*widget);
    widget->show_all();
    return *widget;
  }
  // Opens the edit menu, writes the text, waits for its check and applies it.
  void submit(const std::string& text) {
    ASSERT_NE(widget->anchor(), nullptr);
    {
      platform::async::Loop::Scope scope(host.loop);
      widget->anchor()->open();
      ASSERT_NE(widget->anchor()->editMenu(), nullptr);
      widget->anchor()->editMenu()->setText(text);
    }
    auto* menu = widget->anchor()->editMenu();
    ASSERT_TRUE(settle([&] { return menu->idle() && !menu->validating(); }));
    ASSERT_TRUE(menu->applyButton().get_sensitive()) << text;
    platform::async::Loop::Scope scope(host.loop);
    menu->applyButton().clicked();
    EXPECT_FALSE(widget->anchor()->popover()->get_visible());
  }
  // A save the container refuses, as another module's call would send it.
  void update(const std::string& text) {
    platform::async::Loop::Scope scope(host.loop);
    widget->bloc()->add(UpdateFormula(text));
  }

  platform::ui::OverlayHost host_;
  std::unique_ptr<FormulaWidget> widget;
};

TEST_F(FormulaWidgetTest, ANewFormulaShowsThePlaceholderAndOnlyItsFirstSubmissionCreatesIt) {
  std::vector<std::pair<Tsid, std::string>> created;
  auto& view = make(std::nullopt, FormulaDisplayMode::formulaMode,
                    [&](Tsid id, std::string text) { created.emplace_back(id, text); });
  ASSERT_TRUE(settle([&] { return view.line() != nullptr; }));
  EXPECT_EQ(view.line()->kind(), "placeholder");
  EXPECT_EQ(view.line()->shownText(), "Enter formula");
  ASSERT_TRUE(shoot(window, "widget-placeholder"));

  const auto before = counts().at("formulas");
  submit("Document.Sales + 2");
  ASSERT_TRUE(settle([&] { return !created.empty() && view.line() && view.line()->kind() == "formula"; }));
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].second, "=Document.ac_id:" + documents.at(101).id.toDecimal() + "+2");
  EXPECT_EQ(view.bloc()->state().artifactCoordinateId, created[0].first);
  // The line shows the container's formula text, highlighted.
  EXPECT_EQ(view.line()->shownText(), view.bloc()->state().formula);
  EXPECT_NE(view.line()->shownText().find("ac_id:" + documents.at(101).id.toDecimal()), std::string::npos);
  ASSERT_TRUE(shoot(window, "widget-formula"));

  submit("Document.Costs * 2");
  ASSERT_TRUE(settle([&] {
    return view.line() && view.line()->shownText().find(documents.at(205).id.toDecimal()) != std::string::npos;
  }));
  EXPECT_EQ(created.size(), 1u);
  EXPECT_EQ(counts().at("formulas"), before + 1);
  EXPECT_TRUE(view.reportedErrors().empty());
}

TEST_F(FormulaWidgetTest, WhileLoadingOnlyTheSpinnerShowsThenTheResultWithoutRebuildingOnNewValues) {
  const auto stored = create(text({101}) + " + 2");
  auto& view = make(stored.artifactCoordinate.id, FormulaDisplayMode::resultMode);
  EXPECT_NE(dynamic_cast<Gtk::Spinner*>(view.content()), nullptr);
  EXPECT_EQ(view.result(), nullptr);
  ASSERT_TRUE(settle([&] { return view.result() && view.result()->shownText() == "42"; }));
  const int rebuilds = view.rebuilds();
  EXPECT_LE(rebuilds, 2);  // loading, then loaded

  world->values[documents.at(101).id.toLong()] = FormulaValue(std::int64_t(8));
  {
    platform::async::Loop::Scope scope(host.loop);
    world->watch(documents.at(101).id.toLong()).add(std::make_shared<core::UpdatedValueEvent>());
  }
  ASSERT_TRUE(settle([&] { return view.result()->shownText() == "10"; })) << view.result()->shownText();
  EXPECT_EQ(view.rebuilds(), rebuilds);
  ASSERT_TRUE(shoot(window, "widget-result"));
}

TEST_F(FormulaWidgetTest, AFormulaWithErrorsShowsTheFirstErrorUntilTheErrorsGo) {
  const auto stored = create(text({101}) + " / 0");
  auto& view = make(stored.artifactCoordinate.id, FormulaDisplayMode::formulaMode);
  ASSERT_TRUE(settle([&] { return view.line() && view.line()->kind() == "error"; }));
  EXPECT_EQ(view.line()->shownText(), view.bloc()->state().formulaErrors->front().message);
  EXPECT_FALSE(view.line()->shownText().empty());
  ASSERT_TRUE(shoot(window, "widget-error"));

  submit("Document.Sales / 4");
  ASSERT_TRUE(settle([&] { return view.line() && view.line()->kind() == "formula"; }));
  EXPECT_EQ(view.bloc()->state().formulaResult->value(), FormulaValue(10.0));
}

TEST_F(FormulaWidgetTest, EachSaveFailureIsReportedInItsOwnSnackBar) {
  auto& view = make(std::nullopt, FormulaDisplayMode::formulaMode);
  ASSERT_TRUE(settle([&] { return view.line() != nullptr; }));
  update("Document.Sales *");
  ASSERT_TRUE(settle([&] { return view.reportedErrors().size() == 1; }));
  update("Document.Sales *");
  ASSERT_TRUE(settle([&] { return view.reportedErrors().size() == 2; }));
  EXPECT_EQ(view.reportedErrors(), (std::vector<std::string>{"Error validating formula", "Error validating formula"}));
  EXPECT_GE(host_.queuedSnackBars() + (host_.currentSnackBar() ? 1 : 0), 2u);
  // Later states that keep the same message report nothing more.
  ASSERT_TRUE(settle([] { return true; }));
  EXPECT_EQ(view.reportedErrors().size(), 2u);
  ASSERT_TRUE(shoot(window, "widget-save-error", [&] { return host_.currentSnackBar() != nullptr; }));
}

}  // namespace
}  // namespace veltra::flows
