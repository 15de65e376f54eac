// The filter panel, the condition editor and the typed inputs, driven as the views drive them.

#include <gtest/gtest.h>

#include "fake_filter_services.h"
#include "veltra/persistence/data_sources/filters/filter_editing.h"
#include "veltra/persistence/data_sources/filters/filter_errors.h"

namespace veltra::persistence::data_sources {
namespace {

using namespace testing;
using Op = ConditionalFilterExpressionOperator;
using C = ColumnType;

FilterValuePtr screenLiteral(FilterRawValue v) { return LiteralFilterValue::fromObject(std::move(v)); }
ConditionalFilterExpressionPtr screenCondition(std::int64_t column, FilterValuePtr v, Op op = Op::equals) {
  return ConditionalFilterExpression::create(Tsid(column), op, std::move(v));
}
const FilterRawValue& literalOf(const FilterValuePtr& v) { return static_cast<const LiteralFilterValue&>(*v).value(); }

// The operator follows the application's language, the rest the screen's.
struct FilterChips : FilterServicesFixture {};

TEST_F(FilterChips, ValueTextsByColumnType) {
  auto application = std::make_shared<ApplicationLocale>(std::nullopt);
  locator->registerSingleton<core::AppConfigurations>(application);
  auto en = lookupPersistenceModuleLocalizations(core::Locale("en", "US"));
  auto pt = lookupPersistenceModuleLocalizations(core::Locale("pt", "BR"));
  MultipleOptionEntry red{Tsid(1), "Red"}, green{Tsid(2), "Green"}, blue{Tsid(3), "Blue"};
  FilterRawValue::List rgb{red, green, blue};
  FilterRawValue::List range{1.0, 5.0};
  FilterRawValue::List days{core::Date(2024, 2, 1), core::Date(2024, 2, 5)};
  struct Case {
    ColumnType type;
    Op op;
    FilterRawValue raw;
    const PersistenceModuleLocalizations* texts;
    std::optional<core::Locale> applicationLocale;  // none: English
    std::string shown;
  };
  const core::Locale portugal("pt", "PT");
  const std::vector<Case> cases = {
      {C::multiSelect, Op::isIn, rgb, en.get(), std::nullopt, "Red, +2"},
      {C::singleSelect, Op::isIn, FilterRawValue::List{red}, en.get(), std::nullopt, "Red"},
      {C::multiSelect, Op::isIn, FilterRawValue::List{}, en.get(), std::nullopt, ""},
      {C::number, Op::between, range, en.get(), std::nullopt, "between 1.0 to 5.0"},
      {C::decimalNumber, Op::between, range, pt.get(), portugal, "entre 1.0 até 5.0"},
      {C::number, Op::greaterThan, 7, en.get(), std::nullopt, "greater than 7"},
      {C::date, Op::between, days, en.get(), std::nullopt, "01/02/2024 to 05/02/2024"},
      {C::boolean, Op::equals, 1, en.get(), std::nullopt, "equals True"},
      {C::boolean, Op::equals, "TRUE", pt.get(), portugal, "igual a Verdadeiro"},
      {C::boolean, Op::equals, 0, en.get(), std::nullopt, "equals False"},
      {C::text, Op::like, "abc", en.get(), std::nullopt, "abc"},
      // The application in Portuguese, a screen in English, and the other way round.
      {C::boolean, Op::equals, 1, en.get(), portugal, "igual a True"},
      {C::number, Op::between, range, pt.get(), core::Locale("en", "US"), "between 1.0 até 5.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    *application = ApplicationLocale(c.applicationLocale);
    EXPECT_EQ(chipValueText(c.type, c.op, c.raw, *c.texts), c.shown);
  }
  EXPECT_THROW(lookupPersistenceModuleLocalizations(core::Locale("fr", "FR")), core::UnsupportedLocaleError);
  // A view's texts: the nullable look-up and the one that requires them.
  core::LoadedLocalizations loaded;
  EXPECT_EQ(persistenceLocalizationsOf(loaded), nullptr);
  EXPECT_THROW(data_sources::l10n(loaded), std::logic_error);
  loaded.add(pt);
  EXPECT_EQ(&data_sources::l10n(loaded), pt.get());
  EXPECT_EQ(data_sources::l10n(loaded).confirm(), "Confirmar");
  EXPECT_EQ(en->operatorName(Op::isIn), en->operatorName(Op::like));
  EXPECT_EQ(pt->columnTypeName(C::dateTime), "Data e hora");
  EXPECT_THROW(pt->columnTypeName(C::tsid), FilterArgumentError);
}

TEST(FilterDates, TheDayPattern) {
  EXPECT_EQ(parseFilterDate("31/12/2023"), core::Date(2023, 12, 31));
  for (const char* bad : {"2023-12-31", "31/02/2023", "1/1/2023", "31/12/23", "aa/bb/cccc", ""}) {
    EXPECT_FALSE(parseFilterDate(bad)) << bad;
  }
  EXPECT_EQ(formatFilterDate(core::Date(2024, 3, 5)), "05/03/2024");
  auto entries = DateTimeFilterState::timeEntries();
  ASSERT_EQ(entries.size(), 144u);
  EXPECT_EQ(entries.front(), "00:00");
  EXPECT_EQ(entries[1], "00:10");
  EXPECT_EQ(entries.back(), "23:50");
}

struct InputsFixture : FilterServicesFixture {
  std::vector<ConditionalFilterExpressionPtr> reports;
  ConditionCallback record() {
    return [this](ConditionalFilterExpressionPtr c) { reports.push_back(std::move(c)); };
  }
};

TEST_F(InputsFixture, DateInputsReportDayRanges) {
  DateFilterState dates(Tsid(5), nullptr, record());
  EXPECT_EQ(dates.expectedField(), DateField::from);
  dates.typeFrom("2023-12-31");
  EXPECT_TRUE(reports.empty()) << "a text that is no date changes nothing";
  dates.typeFrom("31/12/2023");
  ASSERT_EQ(reports.size(), 1u);
  auto range = std::static_pointer_cast<RangeFilterValue>(reports[0]->value());
  EXPECT_EQ(reports[0]->operator_(), Op::between);
  EXPECT_EQ(literalOf(range->start()), FilterRawValue(core::Date(2023, 12, 31)));
  EXPECT_EQ(literalOf(range->end()), FilterRawValue(core::Date(2023, 12, 31)));
  EXPECT_EQ(dates.expectedField(), DateField::to);
  dates.pick(core::Date(2024, 1, 2), core::Date(2024, 1, 9));
  EXPECT_EQ(dates.fromText(), "02/01/2024");
  EXPECT_EQ(dates.toText(), "09/01/2024");
  EXPECT_EQ(dates.expectedField(), DateField::none);
  dates.setCondition(reports.back());
  dates.setCondition(nullptr);
  EXPECT_EQ(dates.fromText(), "");
  EXPECT_FALSE(dates.start());

  // A day picked without times covers the whole day, its last ten minutes included.
  reports.clear();
  DateTimeFilterState times(Tsid(6), nullptr, record());
  times.pick(core::Date(2024, 2, 1), std::nullopt);
  ASSERT_EQ(reports.size(), 1u);
  auto r = std::static_pointer_cast<RangeFilterValue>(reports[0]->value());
  auto start = literalOf(r->start()).dateTime();
  auto end = literalOf(r->end()).dateTime();
  EXPECT_EQ(start, localDateTime(core::Date(2024, 2, 1), 0));
  EXPECT_EQ(end, localDateTime(core::Date(2024, 2, 2), 0) - std::chrono::microseconds(1));
  times.chooseEndTime(12 * 60);
  auto chosen = std::static_pointer_cast<RangeFilterValue>(reports.back()->value());
  EXPECT_EQ(literalOf(chosen->end()).dateTime(), localDateTime(core::Date(2024, 2, 1), 12 * 60))
      << "an earlier end chosen by the user is kept";
}

TEST_F(InputsFixture, NumberInputReportsOnlyCompleteValues) {
  NumberFilterState numbers(Tsid(7), C::number, nullptr, record());
  EXPECT_EQ(numbers.operators().size(), 7u);
  numbers.chooseOperator(Op::between);
  ASSERT_EQ(reports.size(), 0u) << "an operator with an empty field does not report";
  numbers.editValue("1");
  EXPECT_TRUE(reports.empty()) << "between with no maximum does not report";
  EXPECT_EQ(numbers.editMax("5x"), "") << "the formatters refuse letters";
  numbers.editMax("5");
  ASSERT_EQ(reports.size(), 1u);
  auto range = std::static_pointer_cast<RangeFilterValue>(reports[0]->value());
  EXPECT_TRUE(literalOf(range->start()).isReal());
  EXPECT_EQ(literalOf(range->end()), FilterRawValue(5.0));
  numbers.chooseOperator(std::nullopt);
  EXPECT_EQ(reports.back(), nullptr);

  // A stored condition fills the field in the reported form, without reporting.
  reports.clear();
  NumberFilterState seeded(Tsid(7), C::decimalNumber, screenCondition(7, screenLiteral(5.0)), record());
  loop.runUntilIdle();
  EXPECT_EQ(seeded.valueText(), "5.0");
  EXPECT_EQ(seeded.op(), Op::equals);
  EXPECT_TRUE(reports.empty());
}

TEST_F(InputsFixture, OptionsAndBooleanInputs) {
  std::vector<MultipleOptionEntry> options{{Tsid(1), "Bar"}, {Tsid(2), "Arena"}, {Tsid(3), "Bus"}, {Tsid(4), "Car"},
                                           {Tsid(5), "Dot"}};
  OptionsListFilterState list(Tsid(8), options, nullptr, record());
  list.toggle(options[0]);
  list.toggle(options[3]);
  EXPECT_EQ(list.allState(), OptionsListFilterState::AllState::some);
  list.setSearch("ar");
  auto visible = list.visibleOptions();
  ASSERT_EQ(visible.size(), 3u);
  EXPECT_EQ(visible[0].value, "Bar");
  EXPECT_EQ(visible[1].value, "Arena");
  EXPECT_EQ(visible[2].value, "Car");
  list.toggleAll();
  EXPECT_EQ(literalOf(reports.back()->value()).list().size(), 5u) << "select all reaches hidden options too";
  list.toggleAll();
  EXPECT_EQ(reports.back()->operator_(), Op::isIn);
  EXPECT_TRUE(literalOf(reports.back()->value()).list().empty());

  // The search folds case in every language but not accents.
  std::vector<MultipleOptionEntry> accented{{Tsid(11), "Árbitro"}, {Tsid(12), "Águia"}, {Tsid(13), "Aldeia"},
                                            {Tsid(14), "Estádio"}};
  struct Search {
    std::string text;
    std::vector<std::string> shown;
  };
  for (const Search& c : std::vector<Search>{{"á", {"Árbitro", "Águia", "Estádio"}},
                                             {"ÁR", {"Árbitro"}},
                                             {"a", {"Águia", "Aldeia"}},
                                             {"ESTÁDIO", {"Estádio"}},
                                             {"arbitro", {}}}) {
    OptionsListFilterState searched(Tsid(8), accented, nullptr, record());
    searched.setSearch(c.text);
    std::vector<std::string> shown;
    for (const auto& o : searched.visibleOptions()) shown.push_back(o.value);
    EXPECT_EQ(shown, c.shown) << c.text;
  }

  // A stored selection is marked, entries not among the options are added.
  FilterRawValue::List stored{options[1], MultipleOptionEntry{Tsid(9), "Gone"}};
  OptionsListFilterState seeded(Tsid(8), options, screenCondition(8, screenLiteral(stored), Op::isIn), record());
  loop.runUntilIdle();
  EXPECT_TRUE(seeded.isSelected(options[1]));
  EXPECT_EQ(seeded.selection().size(), 6u);

  reports.clear();
  BooleanFilterState boolean(Tsid(9), nullptr, record());
  boolean.choose(true);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(literalOf(reports[0]->value()), FilterRawValue(true));
  boolean.choose(true);
  EXPECT_EQ(reports.back(), nullptr) << "choosing it twice unselects it";
  EXPECT_FALSE(boolean.chosen());
}

FilterColumn column(std::int64_t id, const char* name, ColumnType type, std::vector<MultipleOptionEntry> options = {}) {
  return FilterColumn{Tsid(id), name, type, std::move(options)};
}

TEST_F(FilterServicesFixture, EditorConfirmRules) {
  auto texts = lookupPersistenceModuleLocalizations(core::Locale("en"));
  std::vector<ConditionalFilterExpressionPtr> confirmed;
  std::vector<ResolvedFilterConfiguration> dynamicConfirmed;
  auto params = [&](FilterColumn c, ConditionalFilterExpressionPtr filter) {
    FilterEditorState::Params p;
    p.column = std::move(c);
    p.filter = std::move(filter);
    p.allowDynamicValues = true;
    p.resolver = resolver;
    p.onConfirm = [&](ConditionalFilterExpressionPtr x) { confirmed.push_back(x); };
    p.onResolvedConfirm = [&](const ResolvedFilterConfiguration& r) { dynamicConfirmed.push_back(r); };
    return p;
  };
  // An existing text condition: Confirm waits for the input to report, even the same text.
  auto stored = screenCondition(1, screenLiteral("abc"), Op::like);
  FilterEditorState text(params(column(1, "Name", C::text), stored));
  loop.runUntilIdle();
  EXPECT_FALSE(text.canConfirm());
  EXPECT_EQ(text.initialText(), "abc");
  text.textChanged("abc");
  EXPECT_TRUE(text.canConfirm());
  text.textChanged("");
  EXPECT_FALSE(text.current());

  // A number range out of order cannot be confirmed; equal bounds can.
  FilterEditorState number(params(column(2, "Age", C::number), nullptr));
  EXPECT_EQ(number.selectedOperator(), Op::equals);
  number.receive(screenCondition(2, RangeFilterValue::create(screenLiteral(10), screenLiteral(5)), Op::between));
  EXPECT_FALSE(number.canConfirm());
  number.receive(screenCondition(2, RangeFilterValue::create(screenLiteral(5), screenLiteral(5)), Op::between));
  EXPECT_TRUE(number.canConfirm());
  number.confirm();
  ASSERT_EQ(confirmed.size(), 1u);

  // The count of chosen options shows on Confirm; Clean clears it.
  std::vector<MultipleOptionEntry> options{{Tsid(1), "a"}, {Tsid(2), "b"}, {Tsid(3), "c"}};
  FilterEditorState select(params(column(3, "Tags", C::multiSelect, options), nullptr));
  EXPECT_EQ(select.selectedOperator(), Op::isIn);
  select.receive(screenCondition(3, screenLiteral(FilterRawValue::List{options[0], options[1], options[2]}), Op::isIn));
  loop.runUntilIdle();
  EXPECT_EQ(select.confirmLabel(*texts), "Confirm (3)");
  select.clean();
  EXPECT_EQ(select.confirmLabel(*texts), "Confirm");
  EXPECT_FALSE(select.canConfirm());

  // Dynamic between needs both ends; equals needs only the start.
  FilterEditorState dynamic(params(column(2, "Age", C::number), nullptr));
  dynamic.setDynamicMode(true);
  dynamic.selectOperator(Op::between);
  DynamicFilterResolverMetadata valid{kFormulaResolver, Json::object(), true, Tsid(50)};
  dynamic.setStartMetadata(valid);
  EXPECT_FALSE(dynamic.canConfirm());
  dynamic.selectOperator(Op::equals);
  EXPECT_TRUE(dynamic.canConfirm());
  dynamic.confirm();
  ASSERT_EQ(dynamicConfirmed.size(), 1u);
  EXPECT_FALSE(dynamicConfirmed[0].endMetadata);
  dynamic.setDynamicMode(false);
  EXPECT_FALSE(dynamic.currentStart()) << "the switch clears what was being edited";

  // A stored range with a resolved start and a literal end opens dynamic, with no seeds.
  auto mixed = screenCondition(2, RangeFilterValue::create(ResolvedFilterValue::create(kFormulaResolver, ValueType::number, Tsid(70)), screenLiteral(5)),
                    Op::between);
  FilterEditorState opened(params(column(2, "Age", C::number), mixed));
  loop.runUntilIdle();
  EXPECT_TRUE(opened.isDynamic());
  EXPECT_FALSE(opened.isLoading());
  EXPECT_FALSE(opened.seedStart());

  // A resolved value whose reference lookup fails stops loading instead of spinning forever.
  references->failAfter = 0;
  struct FailingReferences : FakeReferences {
    Future<std::optional<Tsid>> destinyCoordinateByReferenceId(Tsid) override {
      return Future<std::optional<Tsid>>::failWith(std::runtime_error("offline"));
    }
  };
  locator->unregister<DynamicFilterReferenceResolver>();
  locator->registerSingleton<DynamicFilterReferenceResolver>(std::make_shared<FailingReferences>());
  FilterEditorState failing(params(column(2, "Age", C::number),
                                   screenCondition(2, ResolvedFilterValue::create(kFormulaResolver, ValueType::number, Tsid(71)))));
  EXPECT_TRUE(failing.isLoading());
  loop.runUntilIdle();
  EXPECT_FALSE(failing.isLoading());

  EXPECT_THROW(literalInputKind(C::exclusiveSelect), FilterUnsupportedError);
  try {
    literalInputKind(C::dynamic);
  } catch (const FilterUnsupportedError& e) {
    EXPECT_STREQ(e.what(), "Column type not supported ColumnType.dynamic");
  }
}

TEST(FiltersPanel, AddsEditsRemovesAndCleans) {
  std::vector<std::vector<ConditionalFilterExpressionPtr>> reported;
  FiltersPanelState::Params p;
  p.columns = {column(1, "Player age", C::number), column(2, "Name", C::text), column(3, "Ref", C::artifactCoordinateId),
               column(4, "Kind", C::exclusiveSelect)};
  auto readOnly = screenCondition(2, screenLiteral("x"), Op::like);
  p.nonEditableFilters = {readOnly, screenCondition(99, screenLiteral(1))};
  p.filters = std::make_shared<const FiltersPanelState::List>();
  p.onFiltersChanged = [&](const FiltersPanelState::List& l) { reported.push_back(l); };
  int opens = 0;
  FiltersPanelState panel(p);
  panel.onOpenNewMenu = [&] { ++opens; };

  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& i : panel.offeredItems()) out.push_back(i.name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Player age", "Name"}))
      << "read-only columns stay offered; columns the editor cannot edit are not";
  EXPECT_EQ(searchAddFilterItems(panel.offeredItems(), "  AGE ").size(), 1u);

  panel.columnSelected(Tsid(1));
  EXPECT_EQ(opens, 1);
  ASSERT_EQ(panel.chips().back().kind, FiltersPanelState::ChipKind::newCondition);
  auto added = screenCondition(1, screenLiteral(3.0), Op::greaterThan);
  panel.confirmNew(added);
  panel.newMenuClosed();
  ASSERT_EQ(reported.size(), 2u) << "the confirmation and the closing menu both report";
  EXPECT_EQ(reported.back(), (FiltersPanelState::List{added}));
  EXPECT_EQ(names(), (std::vector<std::string>{"Name"}));
  EXPECT_EQ(panel.chips().size(), 2u) << "the read-only chip of a known column, and the new one";

  auto edited = screenCondition(1, screenLiteral(4.0), Op::greaterThan);
  panel.confirmEdit(added, edited);
  EXPECT_EQ(panel.working(), (FiltersPanelState::List{edited}));
  panel.remove(edited);
  EXPECT_TRUE(panel.working().empty());
  EXPECT_EQ(names(), (std::vector<std::string>{"Player age", "Name"}));

  panel.columnSelected(Tsid(2));
  panel.newMenuClosed();
  EXPECT_FALSE(panel.pendingColumn());
  EXPECT_TRUE(reported.back().empty()) << "closing without confirming reports the unchanged list";

  panel.confirmNew(screenCondition(1, screenLiteral(1.0)));
  panel.clean();
  EXPECT_TRUE(reported.back().empty());
  EXPECT_EQ(panel.chips().size(), 1u) << "the read-only chip stays";

  // The same list object again keeps the working list; an equal new one replaces it.
  panel.confirmNew(screenCondition(1, screenLiteral(2.0)));
  auto same = panel.params();
  panel.update(same);
  EXPECT_EQ(panel.working().size(), 1u);
  auto fresh = panel.params();
  fresh.filters = std::make_shared<const FiltersPanelState::List>();
  panel.update(fresh);
  EXPECT_TRUE(panel.working().empty());

  // A column chosen outside opens the new-condition menu; an unknown one does not.
  auto outside = panel.params();
  outside.newFilterColumnId = Tsid(2);
  panel.update(outside);
  EXPECT_EQ(panel.pendingColumn(), Tsid(2));
  EXPECT_EQ(opens, 3);
  outside.newFilterColumnId = Tsid(77);
  panel.update(outside);
  EXPECT_EQ(opens, 3);
}

}  // namespace
}  // namespace veltra::persistence::data_sources
