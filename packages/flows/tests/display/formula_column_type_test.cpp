// The column type of formula cells: a placeholder that creates its formula once, a preview of a stored formula,
// the cell's result drawn by the document's result builder, and the cell metadata read defensively.

#include "veltra/flows/formulas/formula_column_type.h"

#include <gtkmm/label.h>

#include "formula_window.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/overlay_host.h"

namespace veltra::flows {
namespace {

using testing::FormulaWindow;

class FormulaColumnTypeTest : public FormulaWindow {
 protected:
  FormulaColumnTypeTest() {
    cells.set_spacing(12);
    host_.add(cells);
    window.add(host_);
    window.show_all();
  }
  ~FormulaColumnTypeTest() override {
    platform::async::Loop::Scope scope(host.loop);
    for (auto& w : made) cells.remove(*w);
    made.clear();
    host.loop.runUntilIdle();
  }
  FormulaWidget& place(Gtk::Widget* built) {
    platform::async::Loop::Scope scope(host.loop);
    auto* view = dynamic_cast<FormulaWidget*>(built);
    EXPECT_NE(view, nullptr);
    made.emplace_back(built);
    cells.pack_start(*built, false, false);
    built->show_all();
    return *view;
  }

  // Opens the cell's edit menu, writes the text, waits for its check and applies it.
  void submit(FormulaWidget& view, const std::string& text) {
    ASSERT_NE(view.anchor(), nullptr);
    {
      platform::async::Loop::Scope scope(host.loop);
      view.anchor()->open();
      view.anchor()->editMenu()->setText(text);
    }
    auto* menu = view.anchor()->editMenu();
    ASSERT_TRUE(settle([&] { return menu->idle() && !menu->validating(); }));
    ASSERT_TRUE(menu->applyButton().get_sensitive()) << text;
    platform::async::Loop::Scope scope(host.loop);
    menu->applyButton().clicked();
  }

  FormulaDynamicColumn column{[this] {
                                return FormulaBloc::Services{std::make_shared<FormulaServicePublic>(service),
                                                             orchestrator, nullptr, core::currentDateTime, {}};
                              },
                              {}};
  FormulaContexts contexts{std::make_shared<const core::FormulaContext>(Tsid(3), "Sheet")};
  platform::ui::OverlayHost host_;
  Gtk::Box cells{Gtk::ORIENTATION_VERTICAL};
  std::vector<std::unique_ptr<Gtk::Widget>> made;
};

TEST_F(FormulaColumnTypeTest, ACellIsCreatedOnceThenPreviewedAndShownAsItsResult) {
  EXPECT_EQ(column.getLocatorInstanceName(), "flows__formula_formula");
  EXPECT_EQ(column.artifactDisplayName(), "Formula");
  EXPECT_EQ(FormulaDynamicColumn({}, [] () -> const FlowsLocalizations& { return flowsLocalizationsPt(); })
                .artifactDisplayName(),
            "Fórmula");
  ASSERT_TRUE(column.icon());
  EXPECT_EQ(column.icon()->codePoint, 0xF866u);
  EXPECT_TRUE(run([&] { return column.artifactsCategories(); }).empty());
  EXPECT_TRUE(run([&] { return column.artifactsCategoryItems(); }).empty());
  {
    std::unique_ptr<Gtk::Widget> item(column.selectableItemBuilder(
        core::ArtifactMetadata(Tsid(1), "x", "flows", formulaIcon(), Tsid(persistence::testing::kUser)), {}));
    auto* box = dynamic_cast<Gtk::Box*>(item.get());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->get_children().empty()) << "formulas are not picked from a list";
  }

  // A placeholder cell: its first save creates the formula and reports the coordinate once, with no second value.
  std::vector<std::pair<Tsid, std::optional<nlohmann::json>>> created;
  auto& placeholder = place(column.artifactPlaceholder(
      core::ArtifactCellMetadata{{kCellContextsKey, contexts}},
      [&](Tsid id, std::optional<nlohmann::json> second) { created.emplace_back(id, second); }));
  ASSERT_TRUE(settle([&] { return placeholder.line() != nullptr; }));
  EXPECT_EQ(placeholder.line()->kind(), "placeholder");
  EXPECT_EQ(placeholder.bloc()->state().contexts.size(), 1u);
  submit(placeholder, "Document.Sales + 2");
  ASSERT_TRUE(settle([&] { return !created.empty() && placeholder.line() && placeholder.line()->kind() == "formula"; }));
  submit(placeholder, "Document.Sales + 3");
  ASSERT_TRUE(settle([&] { return placeholder.line() && placeholder.line()->shownText().find("+ 3") != std::string::npos; }))
      << placeholder.line()->shownText();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].second, std::nullopt);
  const Tsid id = created[0].first;

  // Its preview while chosen: the formula itself.
  auto& preview = place(column.previewBuilder(id, {}, std::nullopt));
  ASSERT_TRUE(settle([&] { return preview.line() && preview.line()->kind() == "formula"; }));
  EXPECT_EQ(preview.line()->shownText(), run([&] { return service->getFormulaByArtifactCoordinateId(id); })->formula);
  EXPECT_NE(preview.line()->shownText().find("ac_id:" + documents.at(101).id.toDecimal()), std::string::npos);

  // The built cell: the result, drawn by the document's builder.
  std::vector<std::string> drawn;
  ResultModeWidget::ResultBuilder draw = [&](const FormulaResultPresentation& p) -> Gtk::Widget* {
    const auto* value = std::get_if<FormulaResultValue>(&p);
    drawn.push_back(value ? value->text().value_or("") : "");
    return new Gtk::Label("Cell result: " + drawn.back());
  };
  auto& cell = place(column.builder(core::DMContainerMetadata{core::ContainerSize::unbounded(), id, std::nullopt},
                                    core::ArtifactCellMetadata{{kCellResultBuilderKey, draw}}));
  ASSERT_TRUE(settle([&] { return !drawn.empty() && drawn.back() == "43"; }));
  EXPECT_NE(cell.result(), nullptr);
  EXPECT_TRUE(platform::ui::testing::showsText(cell, "Cell result: 43"));
  ASSERT_TRUE(shoot(window, "column-type-cells", [&] { return cell.get_allocated_height() > 10; }));
  closeBlocs();
}

TEST_F(FormulaColumnTypeTest, CellMetadataOfTheWrongKindIsIgnored) {
  auto other = std::make_shared<const core::FormulaContext>(Tsid(4), "Table");
  struct Case {
    const char* name;
    std::optional<core::ArtifactCellMetadata> metadata;
    FormulaContexts expected;
  };
  const std::vector<Case> cases{
      {"no metadata", std::nullopt, {}},
      {"no contexts", core::ArtifactCellMetadata{}, {}},
      {"a list of contexts", core::ArtifactCellMetadata{{kCellContextsKey, FormulaContexts{contexts[0], other}}},
       {contexts[0], other}},
      {"a mixed list keeps its contexts in order",
       core::ArtifactCellMetadata{
           {kCellContextsKey, std::vector<std::any>{std::string("x"), other, 7, contexts[0]}}},
       {other, contexts[0]}},
      {"something else", core::ArtifactCellMetadata{{kCellContextsKey, std::string("Sheet")}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormulaDynamicColumn::extractContextsFromMetadata(c.metadata), c.expected);
  }

  std::vector<std::string> severe;
  auto listener = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == "FormulaDynamicColumn") severe.push_back(r.message);
  });
  ResultModeWidget::ResultBuilder builder = [](const FormulaResultPresentation&) { return nullptr; };
  EXPECT_TRUE(FormulaDynamicColumn::extractResultBuilderFromMetadata(
      core::ArtifactCellMetadata{{kCellResultBuilderKey, builder}}));
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(FormulaDynamicColumn::extractResultBuilderFromMetadata(
        core::ArtifactCellMetadata{{kCellResultBuilderKey, std::string("not a builder")}}));
  }
  EXPECT_FALSE(FormulaDynamicColumn::extractResultBuilderFromMetadata(std::nullopt));
  platform::logging::LogHub::instance().removeListener(listener);
  ASSERT_EQ(severe.size(), 1u) << "told once in the process's life";
  EXPECT_EQ(severe[0].rfind("Metadata carries a resultBuilder of type ", 0), 0u);
  EXPECT_NE(severe[0].find(", which is not a FormulaResultBuilder. It will be ignored and the default result "
                           "rendering used instead."),
            std::string::npos);
}

}  // namespace
}  // namespace veltra::flows
