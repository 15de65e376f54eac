#include <gtest/gtest.h>

#include "fake_filter_services.h"
#include "veltra/persistence/data_sources/data_source_types.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/filters/filter_references.h"
#include "veltra/persistence/data_sources/filters/filter_visitors.h"

namespace veltra::persistence::data_sources {
namespace {

using namespace testing;
using Op = ConditionalFilterExpressionOperator;
using C = ColumnType;

FilterValuePtr lit(FilterRawValue v) { return LiteralFilterValue::fromObject(std::move(v)); }
ConditionalFilterExpressionPtr cond(std::int64_t column, FilterValuePtr v, Op op = Op::equals) {
  return ConditionalFilterExpression::create(Tsid(column), op, std::move(v));
}
std::shared_ptr<ResolvedFilterValue> formula(std::optional<Tsid> reference, std::optional<Tsid> coordinate,
                                             ValueType type = ValueType::number) {
  return ResolvedFilterValue::create(kFormulaResolver, type, reference, coordinate);
}

TEST(FilterVisitors, FlattenExtractAndCollect) {
  auto c1 = cond(1, lit(1));
  auto resolvedStart = formula(Tsid(70), std::nullopt);
  auto c2 = cond(2, RangeFilterValue::create(resolvedStart, lit(5)), Op::between);
  auto resolved = formula(Tsid(71), std::nullopt);
  auto c3 = cond(1, resolved);
  FilterExpressionPtr tree = AndFilterExpression::create({c1, OrFilterExpression::create({c2, c3})});

  FlattenFilterExpressionVisitor flatten;
  auto flat = tree->accept(flatten);
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat[0], c1);
  EXPECT_EQ(flat[1], c2);
  EXPECT_EQ(flat[2], c3);

  ExtractColumnIdsFilterExpressionVisitor ids;
  EXPECT_EQ(tree->accept(ids), (std::vector<Tsid>{Tsid(1), Tsid(2)}));

  ResolvedFilterValuesFilterExpressionVisitor collect;
  auto values = tree->accept(collect);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], resolvedStart);
  EXPECT_EQ(values[1], resolved);
  EXPECT_TRUE(AndFilterExpression::create({})->accept(collect).empty());
}

TEST(FilterBuilder, NormalisesOptionsAndRetypesForTheOperator) {
  BaseFilterExpressionBuilder b;
  EXPECT_TRUE(std::static_pointer_cast<const AndFilterExpression>(b.and_({}))->expressions().empty());
  auto c = cond(1, lit(1));
  auto orOne = std::static_pointer_cast<const OrFilterExpression>(b.or_({c}));
  ASSERT_EQ(orOne->expressions().size(), 1u);
  EXPECT_EQ(orOne->expressions()[0], c);

  MultipleOptionEntry red{Tsid(10), "Red"}, green{Tsid(11), "Green"};
  auto single = b.equals(Tsid(1), LiteralFilterValue::create(ValueType::tsid, red));
  EXPECT_EQ(static_cast<const LiteralFilterValue&>(*single->value()).value(), FilterRawValue(Tsid(10)));
  FilterRawValue::List entries{red, green};
  auto listValue = LiteralFilterValue::create(ValueType::list, entries);
  auto many = b.isIn(Tsid(1), listValue);
  EXPECT_EQ(static_cast<const LiteralFilterValue&>(*many->value()).value(),
            FilterRawValue(FilterRawValue::List{Tsid(10), Tsid(11)}));
  EXPECT_EQ(listValue->value().list()[0], FilterRawValue(red)) << "the caller's list is not changed";
  EXPECT_FALSE(many->isSystem());
  EXPECT_TRUE(b.equals(Tsid(1), lit(1), true)->isSystem());
  // A resolved value passes as the same object.
  auto r = formula(Tsid(5), std::nullopt);
  EXPECT_EQ(b.equals(Tsid(1), r)->value(), FilterValuePtr(r));
}

struct BuilderFixture : FilterServicesFixture {
  BaseFilterExpressionBuilder builder;
  ConditionalFilterExpressionPtr build(Op op, FilterValuePtr v) {
    return await(builder.conditionalExpression(Tsid(3), op, std::move(v)));
  }
};

TEST_F(BuilderFixture, ConditionalExpressionFitsTheValueToTheOperator) {
  auto in = build(Op::isIn, lit(5));
  const auto& literal = static_cast<const LiteralFilterValue&>(*in->value());
  EXPECT_EQ(literal.type(), ValueType::list);
  EXPECT_EQ(literal.value(), FilterRawValue(FilterRawValue::List{5}));
  EXPECT_EQ(BaseFilterExpressionBuilder::asListFilterValue(lit(5)).result()->declared(), DeclaredRawType::list);

  auto liked = build(Op::like, lit("ab"));
  EXPECT_EQ(static_cast<const LiteralFilterValue&>(*liked->value()).value(), FilterRawValue("ab"));
  EXPECT_EQ(BaseFilterExpressionBuilder::asStringFilterValue(lit("ab"))->declared(), DeclaredRawType::text);

  auto resolved = formula(Tsid(8), Tsid(80));
  auto likeResolved = std::static_pointer_cast<ResolvedFilterValue>(build(Op::like, resolved)->value());
  EXPECT_EQ(likeResolved->declared(), DeclaredRawType::text);
  EXPECT_EQ(likeResolved->artifactReferenceId(), Tsid(8));
  EXPECT_EQ(likeResolved->artifactCoordinateId(), Tsid(80));

  auto range = RangeFilterValue::create(LiteralFilterValue::create(ValueType::tsid, MultipleOptionEntry{Tsid(4), "a"}), lit(9));
  auto between = build(Op::between, range);
  auto built = std::static_pointer_cast<RangeFilterValue>(between->value());
  EXPECT_NE(built, range);
  EXPECT_EQ(static_cast<const LiteralFilterValue&>(*built->start()).value(), FilterRawValue(Tsid(4)));

  auto failure = [&](Op op, FilterValuePtr v) {
    auto f = builder.conditionalExpression(Tsid(3), op, std::move(v));
    loop.runUntil([&] { return f.isCompleted(); });
    f.ignore();
    return f.errorPtr();
  };
  try {
    std::rethrow_exception(failure(Op::like, lit(5)));
  } catch (const FilterArgumentError& e) {
    EXPECT_EQ(e.name(), "value");
    EXPECT_EQ(std::string(e.what()), "like requires a FilterValue<String>; got LiteralFilterValue<int>.");
  }
  EXPECT_THROW(std::rethrow_exception(failure(Op::between, lit(FilterRawValue::List{1, 2}))), FilterTypeError);
  try {
    std::rethrow_exception(failure(Op::isNotIn, range));
  } catch (const FilterArgumentError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("isIn/isNotIn require a FilterValue<List>; got RangeFilterValue. ", 0), 0u);
  }
}

TEST(FilterValidation, ConditionsAgainstColumnTypes) {
  struct Case {
    const char* name;
    ConditionalFilterExpressionPtr condition;
    ColumnType column;
    bool valid;
  };
  auto date = [](int d) { return lit(core::Date(2024, 1, d)); };
  const std::vector<Case> cases = {
      {"like on number", cond(1, lit("5"), Op::like), C::number, false},
      {"integer on number", cond(1, lit(5)), C::number, true},
      {"real on number", cond(1, lit(5.5)), C::number, false},
      {"real on decimal", cond(1, lit(5.5)), C::decimalNumber, true},
      {"date range", cond(1, RangeFilterValue::create(date(1), date(2)), Op::between), C::date, true},
      {"text start", cond(1, RangeFilterValue::create(lit("a"), date(2)), Op::between), C::date, false},
      {"resolved start", cond(1, RangeFilterValue::create(formula(Tsid(1), {}), date(2)), Op::between), C::date, true},
      {"empty option list", cond(1, lit(FilterRawValue::List{}), Op::isIn), C::multiSelect, true},
      {"option ids", cond(1, lit(FilterRawValue::List{Tsid(1), MultipleOptionEntry{Tsid(2), "b"}}), Op::isIn), C::singleSelect, true},
      {"single id not a list", cond(1, lit(Tsid(1)), Op::isIn), C::multiSelect, false},
      {"text in option list", cond(1, lit(FilterRawValue::List{"a"}), Op::isNotIn), C::singleSelect, false},
      {"resolved anywhere allowed", cond(1, formula(Tsid(1), {}), Op::like), C::text, true},
      {"tsid column", cond(1, lit(Tsid(1))), C::tsid, false},
      {"reference column", cond(1, lit(Tsid(1))), C::artifactCoordinateId, false},
      {"dynamic column", cond(1, lit("x"), Op::like), C::dynamic, false},
      {"boolean", cond(1, lit(true)), C::boolean, true},
      {"number on boolean", cond(1, lit(1)), C::boolean, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isValidFor(*c.condition, c.column), c.valid);
    // A data-source column is judged by its column type, whatever else it carries.
    const DataSourceColumn column(Tsid(1), Tsid(9), DataSourceColumnType{c.column, {}, std::nullopt}, "Column", false,
                                  std::int64_t{3}, false, true, false);
    EXPECT_EQ(isValidFor(*c.condition, column), c.valid);
    EXPECT_EQ(supportsOperator(column, c.condition->operator_()), supportsOperator(c.column, c.condition->operator_()));
  }
  EXPECT_TRUE(isValueValid(C::number, FilterRawValue::List{1, 2}, Op::between));
  EXPECT_FALSE(isValueValid(C::number, FilterRawValue::List{1, 2, 3}, Op::between));
  const DataSourceColumn decimal(Tsid(2), Tsid(9), DataSourceColumnType{C::decimalNumber, {}, std::nullopt}, "Price");
  EXPECT_TRUE(isValueValid(decimal, FilterRawValue::List{1.5, 2.5}, Op::between));
  EXPECT_FALSE(isValueValid(decimal, FilterRawValue::List{1.5, "x"}, Op::between));
  EXPECT_FALSE(supportsOperator(decimal, Op::like));
  auto nested = cond(1, RangeFilterValue::create(RangeFilterValue::create(lit(1), lit(2)), lit(3)), Op::between);
  EXPECT_THROW(isValidFor(*nested, C::number), FilterStateError);
}

TEST(FilterValidation, OrderedRanges) {
  auto range = [](FilterValuePtr a, FilterValuePtr b) { return cond(1, RangeFilterValue::create(a, b), Op::between); };
  EXPECT_FALSE(hasOrderedRange(*range(lit(10), lit(5))));
  EXPECT_TRUE(hasOrderedRange(*range(lit(5), lit(5.0))));
  EXPECT_TRUE(hasOrderedRange(*range(lit(1), lit(2))));
  EXPECT_TRUE(hasOrderedRange(*range(lit(core::Date(2024, 2, 1)), lit(core::Date(2024, 1, 1)))));
  EXPECT_TRUE(hasOrderedRange(*range(formula(Tsid(1), {}), lit(1))));
  EXPECT_TRUE(hasOrderedRange(*cond(1, lit(3), Op::greaterThan)));
}

TEST_F(FilterServicesFixture, ResolvedValuesFindTheirArtifactThroughTheReference) {
  references->references.emplace(Tsid(40), FakeReferences::Reference{Tsid(400), Tsid(1), true});
  resolver->results.insert_or_assign(Tsid(400), DynamicFilterResolverResult(DynamicFilterResolverValue{FilterRawValue(42)}));
  auto v = formula(Tsid(40), std::nullopt);
  EXPECT_EQ(await(v->rawValue()), FilterRawValue(42));
  EXPECT_EQ(v->artifactCoordinateId(), Tsid(400)) << "the looked-up coordinate is kept";
  EXPECT_EQ(await(v->rawValue()), FilterRawValue(42));
  EXPECT_EQ(resolver->resolveCalls, 1) << "the last result is used";
  EXPECT_EQ(references->lookups, 1);

  // An error result raises, and stays until a watch brings a new result.
  auto missing = formula(Tsid(41), std::nullopt);
  auto failed = missing->rawValue();
  loop.runUntil([&] { return failed.isCompleted(); });
  EXPECT_THROW(failed.result(), InvalidDynamicFilterErrorException);
  EXPECT_FALSE(missing->artifactCoordinateId()) << "an absent answer is asked again next time";
  EXPECT_THROW(await(missing->rawValue()), InvalidDynamicFilterErrorException);
  EXPECT_EQ(resolver->resolveCalls, 2);

  // Without a registered resolver every use fails with the locator's lookup failure.
  auto unknown = ResolvedFilterValue::create("nobody", ValueType::number, Tsid(40), std::nullopt);
  auto f = unknown->rawValue();
  loop.runUntil([&] { return f.isCompleted(); });
  EXPECT_TRUE(f.hasError());
  f.ignore();
}

TEST_F(FilterServicesFixture, RangesAndLiteralsYieldTheirRawValuesAndClones) {
  auto range = RangeFilterValue::create(lit(1), lit(9));
  EXPECT_EQ(await(range->rawValue()), FilterRawValue(FilterRawValue::List{1, 9}));
  auto failing = RangeFilterValue::create(lit(1), formula(Tsid(99), std::nullopt));
  auto f = failing->rawValue();
  loop.runUntil([&] { return f.isCompleted(); });
  EXPECT_THROW(f.result(), InvalidDynamicFilterErrorException);

  // Cloning: a formula that exists is cloned and referenced from the target; one that no longer resolves keeps
  // its reference id.
  resolver->clones.emplace(Tsid(300), Tsid(301));
  auto known = formula(Tsid(30), Tsid(300));
  auto gone = formula(Tsid(31), std::nullopt);
  FilterExpressionPtr tree = AndFilterExpression::create(
      {cond(1, known), cond(2, RangeFilterValue::create(gone, lit(FilterRawValue::List{1})), Op::between)}, true);
  CloneFilterValuesFilterExpressionVisitor cloner({{Tsid(1), Tsid(2)}}, Tsid(777));
  auto copy = std::static_pointer_cast<const AndFilterExpression>(await(tree->accept(cloner)));
  ASSERT_NE(copy, tree);
  EXPECT_TRUE(copy->isSystem());
  auto c1 = std::static_pointer_cast<const ConditionalFilterExpression>(copy->expressions()[0]);
  auto clonedKnown = std::static_pointer_cast<ResolvedFilterValue>(c1->value());
  ASSERT_TRUE(clonedKnown->artifactReferenceId());
  const auto& ref = references->references.at(*clonedKnown->artifactReferenceId());
  EXPECT_EQ(ref.destination, Tsid(301));
  EXPECT_EQ(ref.source, Tsid(777));
  EXPECT_FALSE(ref.requiresIdentity);
  EXPECT_FALSE(clonedKnown->artifactCoordinateId());
  auto c2 = std::static_pointer_cast<const ConditionalFilterExpression>(copy->expressions()[1]);
  auto clonedRange = std::static_pointer_cast<RangeFilterValue>(c2->value());
  EXPECT_EQ(std::static_pointer_cast<ResolvedFilterValue>(clonedRange->start())->artifactReferenceId(), Tsid(31));
  EXPECT_EQ(*clonedRange->end(), *LiteralFilterValue::fromObject(FilterRawValue::List{1}));
}

TEST_F(FilterServicesFixture, DiffMatchesValuesByCoordinateOnly) {
  auto x1 = formula(std::nullopt, Tsid(100));
  auto x2 = formula(std::nullopt, Tsid(100), ValueType::date);  // the same formula, edited
  auto y = formula(std::nullopt, Tsid(200));
  auto lost = formula(Tsid(9), std::nullopt);  // its reference resolves no more
  FilterExpressionPtr oldF = AndFilterExpression::create({cond(1, x1), cond(2, lost)});
  FilterExpressionPtr newF = AndFilterExpression::create({cond(1, x2), cond(3, y)});
  auto d = await(ResolvedFilterValuesDiff::diff(oldF, newF));
  EXPECT_EQ(d.removed, (std::vector<ResolvedFilterValuePtr>{lost}));
  EXPECT_EQ(d.added, (std::vector<ResolvedFilterValuePtr>{y}));

  auto none = await(ResolvedFilterValuesDiff::diff(nullptr, newF));
  EXPECT_EQ(none.added.size(), 2u);
  EXPECT_TRUE(none.removed.empty());
  auto same = await(ResolvedFilterValuesDiff::diff(oldF, oldF));
  EXPECT_EQ(same.added, (std::vector<ResolvedFilterValuePtr>{lost}));
  EXPECT_EQ(same.removed, (std::vector<ResolvedFilterValuePtr>{lost}));
}

TEST_F(FilterServicesFixture, LifecycleKeepsReferencesInStepWithTheFilter) {
  auto viewCoordinate = [] { return Future<std::optional<Tsid>>::value(Tsid(1000)); };
  auto first = formula(std::nullopt, Tsid(100));
  FilterExpressionPtr f1 = cond(1, first);
  await(runFilterReferenceLifecycle(f1, nullptr, false, viewCoordinate));
  ASSERT_TRUE(first->artifactReferenceId());
  const auto& r = references->references.at(*first->artifactReferenceId());
  EXPECT_EQ(r.destination, Tsid(100));
  EXPECT_EQ(r.source, Tsid(1000));
  EXPECT_TRUE(r.requiresIdentity);
  EXPECT_NO_THROW(f1->toJson());

  // The same formula in a new value object: no reference made or deleted.
  auto again = formula(std::nullopt, Tsid(100));
  await(runFilterReferenceLifecycle(cond(1, again), f1, false, viewCoordinate));
  EXPECT_EQ(references->references.size(), 1u);
  EXPECT_FALSE(again->artifactReferenceId());

  // A transient view makes none, and its filter cannot be written.
  auto transientValue = formula(std::nullopt, Tsid(200));
  FilterExpressionPtr t = cond(1, transientValue);
  await(runFilterReferenceLifecycle(t, nullptr, true, viewCoordinate));
  EXPECT_FALSE(transientValue->artifactReferenceId());
  EXPECT_THROW(t->toJson(), FilterStateError);

  // A failure part way gives the values their reference ids back, so the old filter can still be written.
  auto replacement = formula(std::nullopt, Tsid(300));
  references->failAfter = 1;  // the delete passes, the create fails
  auto f = runFilterReferenceLifecycle(cond(1, replacement), f1, false, viewCoordinate);
  loop.runUntil([&] { return f.isCompleted(); });
  EXPECT_TRUE(f.hasError());
  f.ignore();
  EXPECT_TRUE(first->artifactReferenceId());
  EXPECT_NO_THROW(f1->toJson());
  EXPECT_FALSE(replacement->artifactReferenceId());

  // A view without coordinate fails at its first added value.
  references->failAfter = -1;
  auto noView = runFilterReferenceLifecycle(cond(1, formula(std::nullopt, Tsid(400))), nullptr, false,
                                            [] { return Future<std::optional<Tsid>>::value(std::nullopt); });
  loop.runUntil([&] { return noView.isCompleted(); });
  EXPECT_THROW(noView.result(), std::runtime_error);
}

TEST_F(FilterServicesFixture, WatcherCallsOnceForEachLiteralThenOnEveryResolvedChange) {
  int changes = 0;
  auto watcher = FilterValueWatcher::create([&] { ++changes; });
  resolver->results.insert_or_assign(Tsid(100), DynamicFilterResolverResult(DynamicFilterResolverValue{FilterRawValue(1)}));
  auto resolved = formula(std::nullopt, Tsid(100));
  FilterExpressionPtr literalsOnly = AndFilterExpression::create(
      {cond(1, lit(1)), cond(2, lit(2)), cond(3, RangeFilterValue::create(lit(1), lit(5)), Op::between)});
  await(watcher->watch(literalsOnly));
  loop.runUntilIdle();
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(FilterValueWatcher::startingCalls(literalsOnly), std::size_t(changes)) << "a range starts with two";

  changes = 0;
  FilterExpressionPtr withFormula = AndFilterExpression::create({cond(1, lit(1)), cond(2, resolved)});
  await(watcher->watch(withFormula));
  loop.runUntilIdle();
  EXPECT_EQ(changes, 2) << "the literal and the formula's first result";
  EXPECT_EQ(FilterValueWatcher::startingCalls(withFormula), std::size_t(changes));
  EXPECT_EQ(FilterValueWatcher::startingCalls(nullptr), 0u);
  resolver->set(Tsid(100), DynamicFilterResolverValue{FilterRawValue(2)});
  loop.runUntilIdle();
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(resolved->lastResult(), DynamicFilterResolverResult(DynamicFilterResolverValue{FilterRawValue(2)}));

  await(watcher->watch(nullptr));
  EXPECT_FALSE(watcher->isWatching());
  resolver->set(Tsid(100), DynamicFilterResolverValue{FilterRawValue(3)});
  loop.runUntilIdle();
  EXPECT_EQ(changes, 3);
  await(watcher->close());
  await(watcher->close());
}

TEST_F(FilterServicesFixture, WatchingRunsOutsideTheCallersZone) {
  std::optional<std::string> seen = "unset";
  auto probe = std::make_shared<FakeResolver>();
  struct ZoneProbe : FakeResolver {
    std::optional<std::string>* seen;
    Stream<DynamicFilterResolverResult> watch(std::optional<Tsid> id, ValueType t) override {
      *seen = platform::async::Zone::current()->get<std::string>("transaction");
      return FakeResolver::watch(id, t);
    }
  };
  auto zoneProbe = std::make_shared<ZoneProbe>();
  zoneProbe->seen = &seen;
  locator->registerSingleton<DynamicFilterResolver>(zoneProbe, "probe");
  auto watcher = FilterValueWatcher::create([] {});
  FilterExpressionPtr f = cond(1, ResolvedFilterValue::create("probe", ValueType::number, std::nullopt, Tsid(1)));
  platform::async::runZoned({{"transaction", std::string("open")}}, [&] { watcher->watch(f).ignore(); });
  loop.runUntilIdle();
  EXPECT_EQ(seen, std::nullopt) << "the caller's zone values do not reach the watch";

  // A range hands out one shared stream.
  auto range = RangeFilterValue::create(lit(1), lit(2));
  auto s1 = range->watchValueChanges();
  auto s2 = range->watchValueChanges();
  int events = 0;
  auto a = s1.listen([&](DynamicFilterResolverResult) { ++events; });
  auto b = s2.listen([&](DynamicFilterResolverResult) { ++events; });
  loop.runUntilIdle();
  EXPECT_EQ(events, 4) << "both listeners of the one shared stream get both bounds";
  await(watcher->close());
}

}  // namespace
}  // namespace veltra::persistence::data_sources
