#pragma once
// Turns the rows of a chart cell's data view into the chart's data: a label and one number per value column per
// row (formula cells evaluated), one entry per distinct label when asked, and palette colours. A loader serves one
// load; it lists the formulas it read so that the chart can reload when one changes.

#include <memory>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/widgets/charts/models/chart_data.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/platform/async/future.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::document_manager {

// The services a load reads references and formulas through.
struct ChartLoaderServices {
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<flows::FormulaService> formulas;
  // Services the locator does not hold stay empty; a formula cell then fails the load.
  static ChartLoaderServices fromLocator(platform::locator::Locator& locator);
};

// The label table's "id" column, which tells apart records that show equal labels.
struct ChartRecordKeyColumn {
  Tsid table;
  Tsid column;
};

class ChartDataviewDataLoader : public std::enable_shared_from_this<ChartDataviewDataLoader> {
 public:
  // The loader for the record's chart type; std::invalid_argument ("Unknown chart type: ...") without one.
  static std::shared_ptr<ChartDataviewDataLoader> fromMetadata(CellChartMetadataPtr metadata,
                                                               persistence::data_sources::DataViewPtr dataView,
                                                               ChartLoaderServices services);
  virtual ~ChartDataviewDataLoader() = default;

  // Fails as a whole: no partial data.
  virtual platform::async::Future<ChartDataPtr> loadData() = 0;
  // Every formula a value cell referred to and that was found, once per cell read, in row order.
  const std::vector<flows::FormulaDto>& formulas() const { return formulas_; }

  const CellChartMetadataPtr& metadata() const { return metadata_; }
  const persistence::data_sources::DataViewPtr& dataView() const { return dataView_; }

 protected:
  ChartDataviewDataLoader(CellChartMetadataPtr metadata, persistence::data_sources::DataViewPtr dataView,
                          ChartLoaderServices services)
      : metadata_(std::move(metadata)), dataView_(std::move(dataView)), services_(std::move(services)) {}

  // One row read for the chart: its label, its distinct key (read for the distinct step only) and a value per value
  // column.
  struct RowValues {
    std::string label;
    std::optional<std::string> distinctKey;
    std::vector<double> values;
  };
  platform::async::Future<std::vector<RowValues>> readRows(std::optional<ChartDataViewColumnData> label,
                                                           std::vector<ChartDataViewColumnData> values, bool distinct);

  CellChartMetadataPtr metadata_;
  persistence::data_sources::DataViewPtr dataView_;
  ChartLoaderServices services_;
  std::vector<flows::FormulaDto> formulas_;

 private:
  struct ValueColumn;
  // A value read from the formula its cell refers to: its row, its value column and the id the cell holds.
  struct FormulaCell {
    std::size_t row;
    std::size_t column;
    Tsid id;
  };
  static bool readRowNow(const persistence::data_sources::DataViewTabularRow& row,
                         const std::vector<persistence::data_sources::DataViewCellPtr>& cells, Tsid labelColumn,
                         const std::optional<ChartRecordKeyColumn>& keyColumn, const std::vector<ValueColumn>& columns,
                         RowValues& out);
  platform::async::Future<void> readRowLater(std::vector<persistence::data_sources::DataViewCellPtr> cells,
                                             std::shared_ptr<const std::vector<ValueColumn>> columns,
                                             std::size_t rowIndex, RowValues& out,
                                             std::vector<FormulaCell>& formulaCells);
  platform::async::Future<void> readFormulaCells(std::vector<FormulaCell> cells, std::vector<RowValues>& rows);
};

class BarChartDataviewDataLoader final : public ChartDataviewDataLoader {
 public:
  using ChartDataviewDataLoader::ChartDataviewDataLoader;
  platform::async::Future<ChartDataPtr> loadData() override;
};

class PieChartDataviewDataLoader final : public ChartDataviewDataLoader {
 public:
  using ChartDataviewDataLoader::ChartDataviewDataLoader;
  platform::async::Future<ChartDataPtr> loadData() override;
};

class RadarChartDataviewDataLoader final : public ChartDataviewDataLoader {
 public:
  using ChartDataviewDataLoader::ChartDataviewDataLoader;
  platform::async::Future<ChartDataPtr> loadData() override;
};

// The distinct steps: the first entry per key (its distinct key, else its label) stands, in first-seen order.
std::vector<BarChartGroup> distinctGroupsByLabel(std::vector<BarChartGroup> groups);
std::vector<PieChartSection> distinctSectionsByLabel(std::vector<PieChartSection> sections);
std::vector<RadarDataSet> distinctDataSetsByLabel(std::vector<RadarDataSet> dataSets);

// A cell's value as the text a chart label shows ("" for none).
std::string chartLabelText(const persistence::data_sources::CellValue& value);

}  // namespace veltra::document_manager
