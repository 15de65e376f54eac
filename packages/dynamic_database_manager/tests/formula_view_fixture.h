#pragma once

// Views kept in the file with virtual (formula) columns, and a stand-in for the formula module.

#include <veltra/persistence/tables/dynamic_database__dynamic_table_data_view_virtual_columns.h>

#include "data_view_fixture.h"
#include "veltra/dynamic_database_manager/data_source/virtual_column_service.h"

namespace veltra::dynamic_database_manager::test_support {

using Result = ds::VirtualColumnResult;
using ResultPtr = std::shared_ptr<const ds::VirtualColumnResult>;

std::int64_t asInt(const DynamicValue& v);

Result number(std::int64_t n);

// Stands in for the formula module: a formula is evaluated over the view as a data view's column is read by a
// formula, one result per row of the view's own selection, in that order.
class FormulaStandIn : public ds::VirtualColumnResolver {
 public:
  using Evaluation = std::function<Future<std::vector<Result>>()>;
  std::map<Tsid, Evaluation> formulas;
  std::map<Tsid, platform::async::StreamController<std::vector<Result>>> watches;
  std::vector<std::pair<Tsid, std::map<Tsid, Tsid>>> clones;
  std::map<Tsid, Tsid> cloneTargets;
  int evaluations = 0;

  Future<std::vector<Result>> resolve(Tsid formula) override;
  Stream<std::vector<Result>> watch(Tsid formula) override;
  Future<Tsid> clone(Tsid formula, std::map<Tsid, Tsid> idMap) override;
};

// Stored views whose virtual columns the stand-in evaluates.
class FormulaViewTest : public StoredDataViewTest {
 protected:
  FormulaViewTest();
  ~FormulaViewTest() override;
  // The formula's artifact coordinate, as the formula module makes it.
  Tsid formulaCoordinate();
  // "goals * k" over the view's own selection.
  Tsid goalsTimes(std::int64_t k);
  DynamicTableDataViewPtr storedView(std::vector<Tsid> columns, Tsid creator = Tsid(9));
  DataSourceColumnPtr addColumn(const DynamicTableDataViewPtr& v, const std::string& name, Tsid formula);
  static ResultPtr cellResult(const std::shared_ptr<ds::DataViewRow>& row, Tsid column);

  std::shared_ptr<FormulaStandIn> formulas = std::make_shared<FormulaStandIn>();
  DynamicTableDataViewPtr subject;
  std::int64_t nextFormula = 60000;
};

}  // namespace veltra::dynamic_database_manager::test_support
