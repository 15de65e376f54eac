#pragma once

// Views kept in the file with virtual (formula) columns, and a stand-in for the formula module.

#include <veltra/persistence/tables/dynamic_database__dynamic_table_data_view_virtual_columns.h>

#include "data_view_fixture.h"
#include "veltra/dynamic_database_manager/data_source/virtual_column_service.h"

namespace veltra::dynamic_database_manager::test_support {

using Result = ds::VirtualColumnResult;
using ResultPtr = std::shared_ptr<const ds::VirtualColumnResult>;

inline std::int64_t asInt(const DynamicValue& v) {
  if (v.is<std::int64_t>()) return v.get<std::int64_t>();
  if (v.is<double>()) return static_cast<std::int64_t>(v.get<double>());
  ADD_FAILURE() << "not a number: " << persistence::describe(v);
  return -1;
}

inline Result number(std::int64_t n) { return Result{ds::VirtualColumnValue{persistence::ColumnType::number, DynamicValue(n)}}; }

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

  Future<std::vector<Result>> resolve(Tsid formula) override {
    ++evaluations;
    auto found = formulas.find(formula);
    if (found == formulas.end()) return Future<std::vector<Result>>::failWith(std::runtime_error("no such formula"));
    return found->second();
  }
  Stream<std::vector<Result>> watch(Tsid formula) override {
    auto found = watches.find(formula);
    if (found == watches.end())
      found = watches.emplace(formula, platform::async::StreamController<std::vector<Result>>::broadcast()).first;
    return found->second.stream();
  }
  Future<Tsid> clone(Tsid formula, std::map<Tsid, Tsid> idMap) override {
    clones.emplace_back(formula, std::move(idMap));
    return Future<Tsid>::value(cloneTargets.at(formula));
  }
};

// Stored views whose virtual columns the stand-in evaluates.
class FormulaViewTest : public StoredDataViewTest {
 protected:
  FormulaViewTest() {
    execute(persistence::DynamicTableDataViewVirtualColumnsTable().createStatement());
    auto ids = std::make_shared<std::int64_t>(70000);
    services.virtualColumns = std::make_shared<DynamicTableVirtualColumnService>(
        [ids] { return Future<Tsid>::value(Tsid((*ids)++)); },
        std::make_shared<DynamicTableVirtualColumnRepository>(repository), references);
    auto resolver = formulas;
    services.virtualColumnResolver = [resolver](const std::string& name) -> std::shared_ptr<ds::VirtualColumnResolver> {
      return name == ds::kFormulaVirtualColumnResolverName ? resolver : nullptr;
    };
    source = std::make_shared<DynamicTablesDataSource>(services);
    useDataViewsRepository(source, repository);
  }
  // The formula's artifact coordinate, as the formula module makes it.
  Tsid formulaCoordinate() {
    const Tsid id(nextFormula++);
    run([&] {
      std::function<Future<std::int64_t>(std::shared_ptr<persistence::DatabaseHandle>)> write =
          [id](std::shared_ptr<persistence::DatabaseHandle> db) {
            return db->insert("INSERT INTO references_manager__artifact_coordinates "
                              "(id, creation_date, path, module, module_artifact_type, type, artifact_id) "
                              "VALUES (?, 0, '/', 'flows', 'formula', 'module', ?)",
                              persistence::sqlArgs(id.toLong(), id.toLong() + 1));
          };
      return host.logged->transaction<std::int64_t>(std::move(write));
    });
    return id;
  }
  // "goals * k" over the view's own selection.
  Tsid goalsTimes(std::int64_t k) {
    const Tsid formula = formulaCoordinate();
    formulas->formulas[formula] = [this, k]() -> Future<std::vector<Result>> {
      auto values = co_await subject->fetchColumnValues(goalsColumn);
      std::vector<Result> out;
      for (const auto& v : values) out.push_back(number(asInt(std::get<DynamicValue>(v)) * k));
      co_return out;
    };
    return formula;
  }
  DynamicTableDataViewPtr storedView(std::vector<Tsid> columns, Tsid creator = Tsid(9)) {
    return std::static_pointer_cast<DynamicTableDataView>(
        run([&] { return source->createDataView({}, std::move(columns), creator, "Squad", false, false); }));
  }
  DataSourceColumnPtr addColumn(const DynamicTableDataViewPtr& v, const std::string& name, Tsid formula) {
    return run([&] { return v->createVirtualColumn({name, players, formula, formulas}); });
  }
  static ResultPtr cellResult(const std::shared_ptr<ds::DataViewRow>& row, Tsid column) {
    for (const auto& c : row->cells())
      if (c->columnId() == column) {
        auto value = c->value();
        if (auto* r = std::get_if<ResultPtr>(&value)) return *r;
        return nullptr;
      }
    ADD_FAILURE() << "no cell for the column";
    return nullptr;
  }

  std::shared_ptr<FormulaStandIn> formulas = std::make_shared<FormulaStandIn>();
  DynamicTableDataViewPtr subject;
  std::int64_t nextFormula = 60000;
};

}  // namespace veltra::dynamic_database_manager::test_support
