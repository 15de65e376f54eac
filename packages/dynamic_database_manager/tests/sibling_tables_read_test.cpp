// A view over a team and three sibling tables related to it, on a real encrypted file: a record's reads take each
// table's rows on their own, so the rows the engine steps grow with the related rows, not with their product.

#include <sqlcipher/sqlite3.h>

#include <array>
#include <atomic>

#include "data_source_fixture.h"
#include <veltra/persistence/data_sources/filters/filter_builder.h>
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view_graph_row.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;

// Every row the connection steps, counted while it is on.
class SteppedRows {
 public:
  explicit SteppedRows(std::shared_ptr<persistence::DatabaseExecutor> executor) : executor_(std::move(executor)) {}
  // Runs through the executor, so the count is on the connection its reads use.
  Future<void> trace(bool on) {
    auto count = &count_;
    std::function<Future<void>(std::shared_ptr<persistence::DatabaseHandle>)> body =
        [count, on](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<void> {
      std::function<int(const std::shared_ptr<platform::sql::QueryExecutor>&)> job =
          [count, on](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
            return sqlite3_trace_v2(q->connection()->handle(), on ? SQLITE_TRACE_ROW : 0, on ? &SteppedRows::row : nullptr,
                                    count);
          };
      const int rc = co_await db->read<int>(std::move(job));
      if (rc != SQLITE_OK) throw std::runtime_error("the row trace was refused");
    };
    return executor_->select<void>(std::move(body));
  }
  std::int64_t count() const { return count_.load(); }
  void reset() { count_ = 0; }

 private:
  static int row(unsigned, void* context, void*, void*) {
    ++*static_cast<std::atomic<std::int64_t>*>(context);
    return 0;
  }
  std::shared_ptr<persistence::DatabaseExecutor> executor_;
  std::atomic<std::int64_t> count_{0};
};

class SiblingTablesReadTest : public DataSourceTest {
 protected:
  SiblingTablesReadTest() {
    services.newId = [this] { return Future<Tsid>::value(Tsid(nextRowId++)); };
    source = std::make_shared<DynamicTablesDataSource>(services);
    for (std::size_t t = 0; t < siblings.size(); ++t) {
      siblings[t] = newTable(kSiblingNames[t]);
      siblingText[t] = column(siblings[t], std::string(kSiblingNames[t]) + " note");
      toTeam[t] = relate(RelationType::manyToOne, siblings[t], teams, true, "team").id;
      teamKey[t] = run([&] { return service->getTableJoins(siblings[t], {toTeam[t]}); }).nodes.at(0).sourceProperty;
    }
  }
  ~SiblingTablesReadTest() override { settle(std::chrono::milliseconds(300)); }

  Tsid addRow(Tsid table, DynamicColumnValues values) {
    const Tsid id(nextRowId++);
    values[idColumnOf(table)] = DynamicValue(id);
    run([&] { return service->repository()->manager()->insertRowIntoOneTable(table, std::nullopt, values, false); });
    return id;
  }
  // A team with `n` rows in each sibling table; the first sibling's first row says "lead".
  Tsid team(const std::string& name, int n) {
    const Tsid id = addRow(teams, {{teamName, DynamicValue(name)}});
    for (std::size_t t = 0; t < siblings.size(); ++t)
      for (int r = 0; r < n; ++r) {
        const std::string note = t == 0 && r == 0 ? "lead" : name + " " + std::to_string(r);
        addRow(siblings[t], {{teamKey[t], DynamicValue(id)}, {siblingText[t], DynamicValue(note)}});
      }
    return id;
  }
  DynamicTableDataViewPtr view(ds::FilterExpressionPtr filter = nullptr) {
    DynamicDataViewDefinition d;
    d.id = Tsid(nextRowId++);
    d.columnIds = {teamName};
    d.columnIds.insert(d.columnIds.end(), siblingText.begin(), siblingText.end());
    d.name = "teams";
    d.transient = true;
    d.filter = std::move(filter);
    return run([&] { return DynamicTableDataView::build(source, d, true); });
  }
  ds::DataSourceRelation relation(Tsid id) {
    for (const auto& r : run([&] { return source->schemaRelations(); }))
      if (r.id == id) return r;
    ADD_FAILURE() << "no relation " << id.toDecimal();
    return {};
  }
  // The team names of the view's records, and for each record the number of related rows of every sibling.
  struct Read {
    std::vector<std::string> names;
    std::vector<std::size_t> related;
  };
  Read readRecords(const DynamicTableDataViewPtr& v) {
    Read out;
    for (const auto& g : run([&] { return v->getGraphRows(teams); })) {
      auto record = std::static_pointer_cast<DynamicDataViewGraphRow>(g);
      auto name = record->rootTableRow()->read(teamName);
      out.names.push_back(name.is<std::string>() ? name.get<std::string>() : "?");
      for (std::size_t t = 0; t < siblings.size(); ++t) {
        std::vector<ds::DataViewTableRowPtr> given{record->rootTableRow()};
        std::vector<ds::DataSourceRelation> along{relation(toTeam[t])};
        out.related.push_back(run([&] { return record->getTableRelatedRows(given, siblings[t], along); }).size());
      }
    }
    return out;
  }
  // The rows stepped while a fresh view, kept to the team of that name, reads its record and related rows.
  std::int64_t steppedReading(const std::string& name, std::size_t n) {
    // Traced from before the view is built: a loaded machine may finish the view's first read before it is asked.
    SteppedRows stepped(host.logged);
    run([&] { return stepped.trace(true); });
    ds::BaseFilterExpressionBuilder b;
    auto v = view(b.equals(teamName, ds::LiteralFilterValue::fromObject(ds::FilterRawValue(name))));
    const auto read = readRecords(v);
    run([&] { return stepped.trace(false); });
    EXPECT_EQ(read.names, std::vector<std::string>{name});
    EXPECT_EQ(read.related, std::vector<std::size_t>(siblings.size(), n));
    return stepped.count();
  }

  static constexpr std::array<const char*, 3> kSiblingNames{"Squad", "Sessions", "Injuries"};
  std::int64_t nextRowId = 50000;
  Tsid teams = newTable("Teams");
  Tsid teamName = column(teams, "team");
  std::array<Tsid, 3> siblings{}, siblingText{}, toTeam{}, teamKey{};
};

// Four times the related rows step at most about four times the rows (the schema's reads count too); the
// siblings joined together would step 24^3 rows for the larger team's record against 6^3 for the smaller's.
TEST_F(SiblingTablesReadTest, RowsSteppedGrowWithTheRelatedRowsNotTheirProduct) {
  team("Small", 6);
  team("Large", 24);
  const std::int64_t small = steppedReading("Small", 6);
  const std::int64_t large = steppedReading("Large", 24);
  ASSERT_GT(small, 0);
  EXPECT_LE(large, 5 * small) << "6 rows a table stepped " << small << " rows, 24 rows a table " << large;
}

// The records and their related rows are the same whether the view's filter stays on the team or reads a sibling's
// column (then the siblings are still joined to find the teams it keeps).
TEST_F(SiblingTablesReadTest, RecordsAndRelatedRowsFollowTheFilter) {
  team("Eagles", 3);
  team("Hawks", 2);
  ds::BaseFilterExpressionBuilder b;
  auto text = [](const std::string& s) { return ds::LiteralFilterValue::fromObject(ds::FilterRawValue(s)); };
  struct Case {
    const char* what;
    ds::FilterExpressionPtr filter;
    std::vector<std::string> names;
    std::vector<std::size_t> related;
  };
  const std::vector<Case> cases{
      {"no filter", nullptr, {"Eagles", "Hawks"}, {3, 3, 3, 2, 2, 2}},
      {"the team's own column", b.equals(teamName, text("Hawks")), {"Hawks"}, {2, 2, 2}},
      {"a sibling's column, every team", b.equals(siblingText[0], text("lead")), {"Eagles", "Hawks"},
       {3, 3, 3, 2, 2, 2}},
      {"a sibling's column, one team", b.equals(siblingText[2], text("Eagles 2")), {"Eagles"}, {3, 3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = readRecords(view(c.filter));
    EXPECT_EQ(read.names, c.names);
    EXPECT_EQ(read.related, c.related);
  }
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
