// Filters written as WHERE conditions and run over a real encrypted file: which rows each filter keeps, what the
// builders refuse, and attempts to change the statement through values, patterns and column names.

#include "service_fixture.h"

#include <veltra/persistence/data_sources/filters/filter_errors.h>
#include <veltra/persistence/data_sources/filters/filter_expression.h>

#include "veltra/dynamic_database_manager/data_source/filter_sql_builders.h"

#include "../../persistence/tests/data_sources/filters/local_zone.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
namespace ds = persistence::data_sources;
using Cmp = persistence::ConditionalFilterExpressionOperator;
using Names = std::set<std::string>;

ds::FilterExpressionPtr cond(Tsid column, Cmp op, FilterRawValue value) {
  return ds::ConditionalFilterExpression::create(column, op, ds::LiteralFilterValue::fromObject(std::move(value)));
}
ds::FilterExpressionPtr range(Tsid column, FilterRawValue start, FilterRawValue end) {
  return ds::ConditionalFilterExpression::create(
      column, Cmp::between,
      ds::RangeFilterValue::create(ds::LiteralFilterValue::fromObject(std::move(start)),
                                   ds::LiteralFilterValue::fromObject(std::move(end))));
}
ds::FilterExpressionPtr all(std::vector<ds::FilterExpressionPtr> e) { return ds::AndFilterExpression::create(std::move(e)); }
ds::FilterExpressionPtr any(std::vector<ds::FilterExpressionPtr> e) { return ds::OrFilterExpression::create(std::move(e)); }

DynamicValue text(const char* v) { return DynamicValue(std::string(v)); }
DynamicValue texts(std::vector<std::string> v) {
  persistence::DynamicList list;
  for (auto& s : v) list.push_back(DynamicValue(s));
  return DynamicValue(std::move(list));
}
DynamicValue idValues(std::vector<std::int64_t> v) {
  persistence::DynamicList list;
  for (auto i : v) list.push_back(DynamicValue(Tsid(i)));
  return DynamicValue(std::move(list));
}

// Every option of every column is called "option <n>" for n in 1..count, with the id 5000 + n.
class NumberedOptions : public OptionNameLookup {
 public:
  explicit NumberedOptions(int count) : count_(count) {}
  Future<std::vector<Tsid>> optionIdsMatching(Tsid, std::string nameFilter) override {
    std::vector<Tsid> out;
    for (int n = 1; n <= count_; ++n)
      if (("option " + std::to_string(n)).find(nameFilter) != std::string::npos) out.push_back(Tsid(5000 + n));
    return Future<std::vector<Tsid>>::value(out);
  }

 private:
  int count_;
};

class FilterSqlTest : public ServiceTest {
 protected:
  FilterSqlTest() {
    row("Ana", 9, texts({"red", "blue"}), DynamicValue(core::Date(2000, 1, 15)), idValues({5001}));
    row("bia", 4, texts({"Blue"}), DynamicValue(core::Date(1995, 6, 1)), idValues({5002}));
    row("O'Neil", 12, texts({}), DynamicValue(core::Date(2001, 3, 3)), idValues({5150}));
    row("50% off", 7, DynamicValue(), DynamicValue(), DynamicValue());
    row("100 percent", 8, DynamicValue(), DynamicValue(), DynamicValue());
    row("under_score", 0, DynamicValue(), DynamicValue(), DynamicValue());
    row("underXscore", 1, DynamicValue(), DynamicValue(), DynamicValue());
    row("back\\slash", -3, DynamicValue(), DynamicValue(), DynamicValue());
  }
  void row(const char* n, std::int64_t s, DynamicValue t, DynamicValue b, DynamicValue k) {
    insert({{name.id, text(n)}, {score.id, DynamicValue(s)}, {tags.id, t}, {born.id, b}, {kind.id, k}});
  }
  static DataSourceColumnPtr viewColumn(const DynamicColumnProperty& c) {
    return std::make_shared<DynamicDataSourceColumn>(c.id, c.tableId, c.columnType, c.name, c.multipleValues);
  }
  std::vector<DataSourceColumnPtr> viewColumns() {
    std::vector<DataSourceColumnPtr> out;
    for (const auto& c : run([&] { return service->repository()->getColumnsByTableIds({kTable}); }))
      out.push_back(viewColumn(c));
    return out;
  }
  SqlCondition where(ds::FilterExpressionPtr filter) {
    return run([&] { return filterSql(filter, viewColumns(), options); });
  }
  Names matching(const SqlCondition& c) {
    auto rows = run([&] {
      return service->repository()->manager()->selectRows(kTable, "WHERE " + c.sql, {}, std::nullopt, c.args);
    });
    Names out;
    for (const auto& r : rows) out.insert(r.read(kTable, name.id).get<std::string>());
    return out;
  }
  Names matching(ds::FilterExpressionPtr filter) { return matching(where(std::move(filter))); }
  Names allNames() { return matching(all({})); }
  std::int64_t schemaObjects() { return count("SELECT COUNT(*) FROM sqlite_master"); }
  std::int64_t rows() { return count("SELECT COUNT(*) FROM dynamic_database__dynamic_10"); }

  std::shared_ptr<OptionNameLookup> options = std::make_shared<NumberedOptions>(150);
  DynamicColumnProperty name = add("name", T::text);
  DynamicColumnProperty score = add("score", T::number);
  DynamicColumnProperty tags = add("tags", T::text, 3);
  DynamicColumnProperty born = add("born", T::date);
  DynamicColumnProperty kind = add("kind", T::multiSelect);
};

TEST_F(FilterSqlTest, EachKindOfConditionKeepsTheRowsItDescribes) {
  const Names everyone{"Ana", "bia", "O'Neil", "50% off", "100 percent", "under_score", "underXscore", "back\\slash"};
  auto without = [&](Names drop) {
    Names out = everyone;
    for (auto& d : drop) out.erase(d);
    return out;
  };
  struct Case {
    const char* label;
    ds::FilterExpressionPtr filter;
    Names expected;
  };
  const Tsid unknown(424242);
  std::vector<Case> cases{
      {"text equals ignores case", cond(name.id, Cmp::equals, "ANA"), {"Ana"}},
      {"text not equals", cond(name.id, Cmp::notEquals, "ana"), without({"Ana"})},
      {"text in with one value", cond(name.id, Cmp::isIn, "BIA"), {"bia"}},
      {"text in", cond(name.id, Cmp::isIn, FilterRawValue::List{"ana", "o'neil"}), {"Ana", "O'Neil"}},
      {"like: an underscore is a character", cond(name.id, Cmp::like, "r_s"), {"under_score"}},
      {"like: a percent sign is a character", cond(name.id, Cmp::like, "0%"), {"50% off"}},
      {"like: a backslash is a character", cond(name.id, Cmp::like, "k\\s"), {"back\\slash"}},
      {"like with a quote", cond(name.id, Cmp::like, "'N"), {"O'Neil"}},
      {"like of nothing", cond(name.id, Cmp::like, ""), everyone},
      {"number greater than", cond(score.id, Cmp::greaterThan, 7), {"Ana", "O'Neil", "100 percent"}},
      {"number between", range(score.id, 0, 4), {"bia", "under_score", "underXscore"}},
      {"number in", cond(score.id, Cmp::isIn, FilterRawValue::List{4, 12}), {"bia", "O'Neil"}},
      {"number at most", cond(score.id, Cmp::lessOrEqualsThan, 0), {"under_score", "back\\slash"}},
      {"number below a real", cond(score.id, Cmp::lessThan, 0.5), {"under_score", "back\\slash"}},
      {"number equals", cond(score.id, Cmp::equals, 12), {"O'Neil"}},
      {"list holds a value, any case", cond(tags.id, Cmp::equals, "BLUE"), {"Ana", "bia"}},
      {"list does not hold (empty and missing lists too)", cond(tags.id, Cmp::notEquals, "blue"),
       without({"Ana", "bia"})},
      {"list element like", cond(tags.id, Cmp::like, "RE"), {"Ana"}},
      {"list element in", cond(tags.id, Cmp::isIn, FilterRawValue::List{"red", "nothing"}), {"Ana"}},
      {"date before", cond(born.id, Cmp::lessThan, core::Date(1999, 1, 1)), {"bia"}},
      {"date between", range(born.id, core::Date(2000, 1, 15), core::Date(2001, 3, 3)), {"Ana", "O'Neil"}},
      {"date equals", cond(born.id, Cmp::equals, core::Date(2001, 3, 3)), {"O'Neil"}},
      {"option equals", cond(kind.id, Cmp::equals, Tsid(5002)), {"bia"}},
      {"option equals a mixed list", cond(kind.id, Cmp::equals, FilterRawValue::List{ds::MultipleOptionEntry{Tsid(5001), "option 1"}, Tsid(5150)}),
       {"Ana", "O'Neil"}},
      {"option not in", cond(kind.id, Cmp::isNotIn, FilterRawValue::List{Tsid(5001)}), without({"Ana"})},
      {"option like reaches past the hundredth match", cond(kind.id, Cmp::like, "option"), {"Ana", "bia", "O'Neil"}},
      {"option like", cond(kind.id, Cmp::like, "option 15"), {"O'Neil"}},
      {"option like without matches", cond(kind.id, Cmp::like, "none"), {}},
      {"an empty AND holds", all({}), everyone},
      {"an empty OR does not", any({}), {}},
      {"an empty OR inside an AND", all({cond(name.id, Cmp::equals, "Ana"), any({})}), {}},
      {"OR of two kinds", any({cond(name.id, Cmp::equals, "Ana"), cond(score.id, Cmp::greaterThan, 10)}),
       {"Ana", "O'Neil"}},
      {"AND of two kinds", all({cond(tags.id, Cmp::equals, "blue"), cond(score.id, Cmp::lessThan, 5)}), {"bia"}},
      {"an unknown column holds for no row", cond(unknown, Cmp::between, "x"), {}},
      {"an unknown column inside an OR", any({cond(unknown, Cmp::equals, "x"), cond(name.id, Cmp::equals, "bia")}),
       {"bia"}},
  };
  for (const auto& c : cases) EXPECT_EQ(matching(c.filter), c.expected) << c.label;
}

TEST_F(FilterSqlTest, TextFiltersIgnoreCaseInEveryScript) {
  // Names with accented and non-Latin capitals, wildcards and a quote beside them, and a nickname column that is
  // empty (NULL) in most rows, the fixture's rows among them.
  const auto nick = add("nick", T::text);
  auto person = [&](const char* n, DynamicValue t, DynamicValue k) {
    insert({{name.id, text(n)}, {tags.id, std::move(t)}, {nick.id, std::move(k)}});
  };
  person("Álvaro", texts({"ÁGUA", "Sal"}), text("ÉLAN"));
  person("ÉVORA", texts({"água"}), DynamicValue());
  person("ÇA", DynamicValue(), text("élan"));
  person("Straße", DynamicValue(), DynamicValue());
  person("МОСКВА", texts({"ΣΟΦΊΑ"}), DynamicValue());
  person("50% ÁGUA", DynamicValue(), DynamicValue());
  person("ÁGUA_FRIA", DynamicValue(), DynamicValue());
  person("ÁGUAXFRIA", DynamicValue(), DynamicValue());
  person("D'ÁVILA", DynamicValue(), DynamicValue());
  const Names everyone = allNames();
  auto without = [&](Names drop) {
    Names out = everyone;
    for (auto& d : drop) out.erase(d);
    return out;
  };
  struct Case {
    const char* label;
    ds::FilterExpressionPtr filter;
    Names expected;
  };
  const std::vector<Case> cases{
      {"like, typed in small letters", cond(name.id, Cmp::like, "álv"), {"Álvaro"}},
      {"like, typed in capitals", cond(name.id, Cmp::like, "ÁLVA"), {"Álvaro"}},
      {"like of a cedilla", cond(name.id, Cmp::like, "ça"), {"ÇA"}},
      {"like in Cyrillic", cond(name.id, Cmp::like, "моск"), {"МОСКВА"}},
      {"like across a sharp s", cond(name.id, Cmp::like, "STRASSE"), {"Straße"}},
      {"an accent still counts", cond(name.id, Cmp::like, "evora"), {}},
      {"like: a percent sign beside an accent", cond(name.id, Cmp::like, "0% á"), {"50% ÁGUA"}},
      {"like: an underscore beside an accent", cond(name.id, Cmp::like, "água_f"), {"ÁGUA_FRIA"}},
      {"like with a quote beside an accent", cond(name.id, Cmp::like, "d'á"), {"D'ÁVILA"}},
      {"equals", cond(name.id, Cmp::equals, "évora"), {"ÉVORA"}},
      {"not equals", cond(name.id, Cmp::notEquals, "ÉVORA"), without({"ÉVORA"})},
      {"in", cond(name.id, Cmp::isIn, FilterRawValue::List{"álvaro", "москва"}), {"Álvaro", "МОСКВА"}},
      {"list element like", cond(tags.id, Cmp::like, "ÁGU"), {"Álvaro", "ÉVORA"}},
      {"list element equals", cond(tags.id, Cmp::equals, "Água"), {"Álvaro", "ÉVORA"}},
      {"list element in Greek", cond(tags.id, Cmp::isIn, FilterRawValue::List{"σοφία"}), {"МОСКВА"}},
      {"an empty cell matches no like", cond(nick.id, Cmp::like, ""), {"Álvaro", "ÇA"}},
      {"an empty cell equals nothing", cond(nick.id, Cmp::equals, "Élan"), {"Álvaro", "ÇA"}},
      {"an empty cell is not unequal either", cond(nick.id, Cmp::notEquals, "élan"), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(matching(c.filter), c.expected) << c.label;
}

TEST_F(FilterSqlTest, DateColumnsCompareAnInstantByItsLocalDay) {
  persistence::test_support::LocalZone zone("<-03>3");
  // 23:30 on 14 January three hours west of UTC is already the 15th in UTC.
  const core::DateTime lateEvening = core::Date(2000, 1, 15).toDateTime() + std::chrono::hours(2) +
                                     std::chrono::minutes(30);
  EXPECT_EQ(matching(cond(born.id, Cmp::equals, lateEvening)), Names{});
  EXPECT_EQ(matching(cond(born.id, Cmp::greaterThan, lateEvening)), (Names{"Ana", "O'Neil"}));
  EXPECT_EQ(matching(cond(born.id, Cmp::equals, lateEvening + std::chrono::hours(3))), Names{"Ana"});
}

TEST_F(FilterSqlTest, ValuesNeverBecomeStatementText) {
  const auto objects = schemaObjects();
  const auto before = rows();
  auto hostile = add("x' OR 1=1; DROP TABLE dynamic_database__dynamic_10; --", T::text);
  insert({{name.id, text("Hostile")}, {hostile.id, text("kept")}});
  struct Attempt {
    const char* label;
    Tsid column;
    Cmp op;
    std::string value;
    Names expected;
  };
  std::vector<Attempt> attempts{
      {"quote closing the literal", name.id, Cmp::equals, "x' OR '1'='1", {}},
      {"second statement", name.id, Cmp::equals, "Ana'; DROP TABLE dynamic_database__dynamic_10; --", {}},
      {"comment after the pattern", name.id, Cmp::like, "%' OR 1=1 --", {}},
      {"a lone wildcard", name.id, Cmp::like, "%", {"50% off"}},
      {"a lone single-character wildcard", name.id, Cmp::like, "_", {"under_score"}},
      {"an escape character of its own", name.id, Cmp::like, "\\", {"back\\slash"}},
      {"closing the IN list", name.id, Cmp::isIn, "ana') OR ('1'='1", {}},
      {"closing the element test", tags.id, Cmp::equals, "red')) OR 1=1 --", {}},
      {"closing the element pattern", tags.id, Cmp::like, "%')) OR 1=1 --", {}},
      {"a column whose name is SQL", hostile.id, Cmp::equals, "kept", {"Hostile"}},
  };
  for (const auto& a : attempts) {
    auto c = where(cond(a.column, a.op, a.value));
    // The statement reads the same whatever the value: the value travels only as a parameter.
    EXPECT_EQ(c.sql, where(cond(a.column, a.op, "plain")).sql) << a.label;
    EXPECT_EQ(matching(c), a.expected) << a.label;
  }
  EXPECT_EQ(rows(), before + 1);
  EXPECT_EQ(schemaObjects(), objects);
}

TEST_F(FilterSqlTest, RefusalsStopTheWholeCondition) {
  struct Refusal {
    const char* label;
    ds::FilterExpressionPtr filter;
    std::string message;
  };
  std::vector<Refusal> refusals{
      {"between with three values", cond(score.id, Cmp::between, FilterRawValue::List{1, 2, 3}),
       "BETWEEN operator requires exactly 2 values"},
      {"text compared with a number column", cond(score.id, Cmp::lessThan, "five"), "Unsupported value type: String"},
      {"empty number list", cond(score.id, Cmp::isIn, FilterRawValue::List{}), "Values cannot be empty"},
      {"like on numbers", cond(score.id, Cmp::like, "1"), "LIKE operator not supported for numeric columns"},
      {"like on dates", cond(born.id, Cmp::like, "1"), "LIKE operator not supported for date/datetime columns"},
      {"a date compared with text", cond(born.id, Cmp::greaterThan, "2000"),
       "Value must be DateTime or Date, but got String"},
      {"range on text", range(name.id, "a", "b"), "Between operator not supported for this column type"},
      {"less than on text", cond(name.id, Cmp::lessThan, "a"), "Less than operator not supported for this column type"},
      {"not in on text", cond(name.id, Cmp::isNotIn, "a"), "NOT IN operator not supported for this column type"},
      {"greater than on options", cond(kind.id, Cmp::greaterThan, Tsid(1)),
       "Greater than operator not supported for this column type"},
      {"an option compared with text", cond(kind.id, Cmp::equals, "option 1"), "Unsupported value type: String"},
      {"refusal inside a group", any({cond(name.id, Cmp::equals, "Ana"), cond(score.id, Cmp::like, "1")}),
       "LIKE operator not supported for numeric columns"},
  };
  for (const auto& r : refusals) {
    try {
      where(r.filter);
      ADD_FAILURE() << r.label << ": accepted";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), r.message) << r.label;
    }
  }
}

TEST(FilterSqlNames, ColumnsAreNamedOnlyByPlainIdentifiers) {
  DynamicDataSourceColumn negative(Tsid(-5), Tsid(10), DynamicColumnType::text, "n");
  EXPECT_THROW(BaseColumnFilterSqlBuilder::columnSql(negative), std::invalid_argument);
  DynamicDataSourceColumn plain(Tsid(42), Tsid(10), DynamicColumnType::number, "n");
  EXPECT_EQ(BaseColumnFilterSqlBuilder::columnSql(plain), "column_42");
  auto c = NumericColumnFilterSqlBuilder().greaterThan(plain, 5);
  EXPECT_EQ(c.sql, "column_42 > ?");
  ASSERT_EQ(c.args.size(), 1u);
  EXPECT_EQ(std::get<std::int64_t>(c.args[0]), 5);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
