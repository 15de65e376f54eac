#pragma once
// Chart tests over rows held in memory, with references stored in a real encrypted file and formulas evaluated by
// the formula engine.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cf_scripted_formula_service.h"
#include "chart_test_support.h"
#include "local_references.h"
#include "veltra/document_manager/free_document/widgets/charts/helpers/chart_data_loader.h"
#include "veltra/flows/formulas/flows_localizations.h"
#include "veltra/flows/formulas/formula_resolution.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager::chart_testing {

using persistence::ColumnType;
using persistence::DynamicValue;

const Tsid kChartUser(91);

class ChartFixture : public persistence::testing::DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return persistence::testing::inWindow(host, all(), f);
  }
  ChartFixture() {
    references = testing::localReferences(host, locator, kChartUser);
    flows::TextsSource texts = []() -> const flows::FlowsLocalizations& { return flows::flowsLocalizationsEn(); };
    auto resolver = flows::makeDataReferenceResolver(
        Tsid(1), flows::pathResolversFromLocator(&empty),
        [](Tsid) { return Future<std::optional<std::string>>::value(std::nullopt); }, texts);
    formulas->evaluationOrchestrator =
        flows::FormulaResolutionOrchestrator::create([resolver](Tsid) { return resolver; }, texts);
    owner = run([&] { return references->createArtifactCoordinate(Tsid(600), "document_manager", "free_template", "", false); }).id;
    view->allColumns = {name, goals, notes, score, key};
  }
  void TearDown() override {
    {
      platform::async::Loop::Scope scope(host.loop);
      formulas->evaluationOrchestrator.reset();
    }
    DaoTest::TearDown();
  }

  // A stored formula and the reference a cell holds to it.
  DynamicValue formulaCell(std::string text) {
    auto reference = run([&] { return references->createReference(storedFormula(std::move(text)), owner, std::nullopt, false); });
    return DynamicValue(reference.id);
  }
  // A stored formula's coordinate, as a user table's view hands a formula cell once it has read its reference.
  Tsid storedFormula(std::string text) {
    auto coordinate = run([&] { return references->createArtifactCoordinate(Tsid(++lastArtifact), "flows", "formula", "", false); });
    formulas->stored[coordinate.id] = std::move(text);
    return coordinate.id;
  }
  void addRow(std::string label, std::optional<std::int64_t> id, DynamicValue goalsValue, DynamicValue scoreValue = {}) {
    auto row = std::make_shared<FakeChartRow>();
    row->cellList = {std::make_shared<FakeChartCell>(name, DynamicValue(std::move(label))),
                     std::make_shared<FakeChartCell>(goals, std::move(goalsValue)),
                     std::make_shared<FakeChartCell>(notes, DynamicValue("text")),
                     std::make_shared<FakeChartCell>(score, std::move(scoreValue))};
    if (id) row->values[key->id] = DynamicValue(*id);
    view->rows.push_back(row);
  }
  // Labelled by the players' names through the rows' relation to them, or by a name of the rows' own table.
  std::shared_ptr<const BarChartMetadata> bar(bool distinct = true, bool relatedLabel = true) {
    return std::make_shared<const BarChartMetadata>(
        ChartType::bar, "Goals", std::vector{relatedLabel ? chartRelatedColumnData(name) : chartColumnData(name)},
        std::vector{chartColumnData(goals, 0xFF00AA00), chartColumnData(notes), chartColumnData(score, 0xFFAA0000)},
        BarsAppearance{}, true, distinct);
  }
  ChartDataPtr load(CellChartMetadataPtr metadata, std::vector<flows::FormulaDto>* listed = nullptr) {
    auto loader = ChartDataviewDataLoader::fromMetadata(std::move(metadata), view, {references, formulas});
    auto data = run([&] { return loader->loadData(); });
    if (listed) *listed = loader->formulas();
    return data;
  }
  std::string loadError(CellChartMetadataPtr metadata) {
    try {
      load(std::move(metadata));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  platform::locator::Locator locator, empty;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  std::shared_ptr<FakeChartDataView> view = std::make_shared<FakeChartDataView>();
  cds::DataSourceColumnPtr name = chartColumn(1, "Name", ColumnType::text);
  cds::DataSourceColumnPtr goals = chartColumn(2, "Goals", ColumnType::decimalNumber);
  cds::DataSourceColumnPtr notes = chartColumn(3, "Notes", ColumnType::text);
  cds::DataSourceColumnPtr score = chartColumn(4, "Score", ColumnType::artifactCoordinateId);
  cds::DataSourceColumnPtr key = chartColumn(5, "id", ColumnType::number, true);
  Tsid owner;
  std::int64_t lastArtifact = 700;
};

}  // namespace veltra::document_manager::chart_testing
