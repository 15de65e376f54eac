// The filter dialog's container over a real stored view of the user-defined tables (Contracts -> Players2 ->
// Clubs, and a table related to nothing): loading the view's filters, edits, the AI merge, the expression set on
// confirm and the rows it leaves, conditions on tables the dialog does not offer, a failed dynamic setting, and
// resolver names from outside that no resolver of the window answers to.
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filter_configuration_bloc.h"

#include <gtest/gtest.h>

#include "data_view_fixture.h"
#include "veltra/core/events_broker/event.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "veltra/persistence/data_sources/filters/dynamic_filter_resolver.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

namespace fcbt = persistence::data_sources;
namespace fcbt_fixture = dynamic_database_manager::test_support;
namespace fcbt_ev = filter_configuration;
using FcbtKind = DataViewFilterConfigurationStateKind;
using FcbtOp = persistence::ConditionalFilterExpressionOperator;

// Commits artifacts with rising ids and fails the commit numbered `failAt`; notes deletions.
class FcbtResolver final : public fcbt::DynamicFilterResolver {
 public:
  platform::async::Future<fcbt::DynamicFilterResolverResult> resolve(std::optional<Tsid>, persistence::ValueType) override {
    return platform::async::Future<fcbt::DynamicFilterResolverResult>::value(fcbt::DynamicFilterResolverValue{1});
  }
  platform::async::Stream<fcbt::DynamicFilterResolverResult> watch(std::optional<Tsid>, persistence::ValueType) override {
    return platform::async::Stream<fcbt::DynamicFilterResolverResult>::empty();
  }
  platform::async::Future<void> delete_(std::optional<Tsid> id) override {
    if (id) deleted.push_back(*id);
    return platform::async::Future<void>::value();
  }
  platform::async::Future<std::optional<Tsid>> clone(std::optional<Tsid>, fcbt::TsidMap) override {
    return platform::async::Future<std::optional<Tsid>>::value(std::nullopt);
  }
  platform::async::Future<Tsid> commitArtifactByResolverMetadata(fcbt::DynamicFilterResolverMetadata m) override {
    committed.push_back(m.data.value("bound", std::string()));
    if (static_cast<int>(committed.size()) == failAt)
      return platform::async::Future<Tsid>::error(std::make_exception_ptr(std::runtime_error("formula refused")));
    return platform::async::Future<Tsid>::value(Tsid(7000 + static_cast<std::int64_t>(committed.size())));
  }
  std::string localizedName(const core::Locale&) const override { return "Formula"; }

  int failAt = 0;
  std::vector<std::string> committed;
  std::vector<Tsid> deleted;
};

class FilterConfigurationBlocTest : public fcbt_fixture::StoredDataViewTest {
 protected:
  FilterConfigurationBlocTest() {
    const Tsid fc = club("FC");
    player("Ana", fc, 3);
    player("Bia", fc, 5);
    player("Caio", fc, 8);
    stored = run([&] { return source->createDataView({}, {playerName, goalsColumn}, Tsid(9), "Doc", false, false); });
    coordinate = *run([&] { return stored->getArtifactCoordinateId(); });
  }
  ~FilterConfigurationBlocTest() override {
    if (bloc) {
      platform::async::Loop::Scope scope(host.loop);
      bloc->close().ignore();
      bloc.reset();
    }
    stored->close();
  }

  void make(std::optional<std::vector<Tsid>> dmTables, std::optional<core::Locale> locale = std::nullopt, std::optional<Tsid> viewCoordinate = std::nullopt) {
    std::optional<DMDataSource> dm;
    if (dmTables) {
      dm.emplace();
      dm->tables = *dmTables;
      dm->sourceName = source->dataSourceName();
    }
    DataViewFilterConfigurationBloc::Inputs in;
    in.dataViewCoordinateId = viewCoordinate.value_or(coordinate);
    in.service = std::make_shared<DocumentManagerServiceDataViewFiltersServiceAdapter>(
        platform::async::Future<fcbt::DataSourcePtr>::value(source), dm, nullptr);
    in.locale = std::move(locale);
    in.resolvers = [this](const std::string& name) -> std::shared_ptr<fcbt::DynamicFilterResolver> {
      return name == "formula_filter_resolver" ? resolver : nullptr;
    };
    platform::async::Loop::Scope scope(host.loop);
    bloc = DataViewFilterConfigurationBloc::create(std::move(in));
  }
  template <class E, class... A>
  void send(A&&... args) {
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc->add<E>(std::forward<A>(args)...);
    }
    settle(std::chrono::milliseconds(20));
  }
  bool reach(FcbtKind kind) {
    return pumpUntil([&] { return bloc->state().kind == kind; });
  }
  void load() {
    send<fcbt_ev::LoadDataViewData>();
    ASSERT_TRUE(reach(FcbtKind::dataViewDataLoaded));
  }
  void confirm() {
    send<fcbt_ev::SetDataViewFilter>();
    ASSERT_TRUE(pumpUntil([&] {
      return bloc->state().kind == FcbtKind::dataViewFilterSetted || bloc->state().kind == FcbtKind::unableToSetDataViewFilter;
    }));
  }
  std::vector<std::string> shownPlayers() {
    auto rows = run([&] { return stored->fetchFilteredTabularRows(); });
    auto names = column(rows, players, playerName);
    std::sort(names.begin(), names.end());
    return names;
  }
  const DataViewFilterTableData& table(Tsid id) { return *bloc->state().m().tables.find(id); }
  static fcbt::FilterValuePtr lit(fcbt::FilterRawValue v) { return fcbt::LiteralFilterValue::fromObject(std::move(v)); }

  fcbt::DataViewPtr stored;
  Tsid coordinate;
  Tsid lonely = newTable("Lonely");
  std::shared_ptr<FcbtResolver> resolver = std::make_shared<FcbtResolver>();
  std::shared_ptr<DataViewFilterConfigurationBloc> bloc;
};

TEST_F(FilterConfigurationBlocTest, EditsAreSetAsOneConditionAloneOrOneAndAndShrinkTheView) {
  fcbt::BaseFilterExpressionBuilder b;
  run([&] { return stored->setFilter(b.greaterThan(goalsColumn, lit(std::int64_t(3)))); });
  make(std::vector<Tsid>{players});
  load();
  const auto& loaded = table(players);
  ASSERT_EQ(loaded.filters.size(), 1u);
  EXPECT_EQ(loaded.filters.values()[0].operator_, FcbtOp::greaterThan);
  EXPECT_FALSE(bloc->state().m().hasChanges());
  EXPECT_GE(bloc->state().m().tables.size(), 3u) << "the related tables are offered too";

  // A new filter starts without a value and blocks applying until it gets one.
  send<fcbt_ev::UpdateSelectedFilters>(players, std::vector<Tsid>{goalsColumn, playerName});
  ASSERT_EQ(bloc->state().kind, FcbtKind::addedNewFilter);
  EXPECT_FALSE(bloc->state().m().canApplyFilters());
  send<fcbt_ev::UpdateFilterValue>(players, playerName, FcbtOp::like, lit("i"));
  ASSERT_EQ(bloc->state().kind, FcbtKind::filterValueUpdated);
  EXPECT_TRUE(bloc->state().m().canApplyFilters());

  struct Step {
    const char* what;
    std::function<void()> edit;
    fcbt::FilterExpressionType type;  // of the stored expression; ignored when none is expected
    bool none;
    std::vector<std::string> rows;
  };
  const std::vector<Step> steps{
      {"two conditions", [] {}, fcbt::FilterExpressionType::and_, false, {"Bia", "Caio"}},
      {"one left", [&] { send<fcbt_ev::RemoveFilter>(players, goalsColumn); }, fcbt::FilterExpressionType::conditional,
       false, {"Bia", "Caio"}},
      {"a changed value", [&] { send<fcbt_ev::UpdateFilterValue>(players, playerName, FcbtOp::like, lit("Ana")); },
       fcbt::FilterExpressionType::conditional, false, {"Ana"}},
      {"none left", [&] { send<fcbt_ev::RemoveFilter>(players, playerName); }, fcbt::FilterExpressionType::conditional,
       true, {"Ana", "Bia", "Caio"}},
  };
  for (const auto& s : steps) {
    s.edit();
    confirm();
    ASSERT_EQ(bloc->state().kind, FcbtKind::dataViewFilterSetted) << s.what;
    if (s.none) {
      EXPECT_EQ(stored->filter, nullptr) << s.what;
    } else {
      ASSERT_NE(stored->filter, nullptr) << s.what;
      EXPECT_EQ(stored->filter->type(), s.type) << s.what;
    }
    EXPECT_EQ(shownPlayers(), s.rows) << s.what;
  }
  // Events on a column without a filter or an unknown table emit nothing.
  const auto before = bloc->state().model;
  send<fcbt_ev::UpdateFilterValue>(players, playerName, FcbtOp::like, lit("x"));
  send<fcbt_ev::UpdateFilterValue>(Tsid(4242), playerName, FcbtOp::like, lit("x"));
  EXPECT_EQ(bloc->state().model, before);
}

TEST_F(FilterConfigurationBlocTest, AConditionOnATableNotOfferedIsKeptOnConfirmAndTheViewStaysOpenUntilClose) {
  fcbt::BaseFilterExpressionBuilder b;
  run([&] { return stored->setFilter(b.greaterThan(goalsColumn, lit(std::int64_t(4)))); });
  const auto uses = source->usageCount(stored->id);
  make(std::vector<Tsid>{lonely});
  load();
  EXPECT_EQ(bloc->state().m().tables.keys(), std::vector<Tsid>{lonely});
  EXPECT_TRUE(table(lonely).filters.empty());
  EXPECT_EQ(source->usageCount(stored->id), *uses + 1) << "open while the dialog lives";
  confirm();
  ASSERT_EQ(bloc->state().kind, FcbtKind::dataViewFilterSetted);
  EXPECT_EQ(shownPlayers(), (std::vector<std::string>{"Bia", "Caio"})) << "the hidden condition still filters";
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
  }
  settle(std::chrono::milliseconds(50));
  EXPECT_EQ(source->usageCount(stored->id), uses);
}

// What the dialog used to build for every offered table on load: its display columns a filter may be set on, in
// order, read straight from the source's schema.
std::vector<std::pair<Tsid, std::string>> fcbtFilterableColumns(const fcbt::DataSourceTable& table) {
  std::vector<std::pair<Tsid, std::string>> out;
  for (const auto& c : table.displayColumns())
    if (DataViewFilterConfigurationBloc::canColumnBeDisplayed(*c)) out.emplace_back(c->id, c->name);
  return out;
}

std::vector<std::pair<Tsid, std::string>> fcbtShownColumns(const DataViewFilterTableData& table) {
  std::vector<std::pair<Tsid, std::string>> out;
  for (const auto& c : table.columns.values()) out.emplace_back(c->id, c->name);
  return out;
}

TEST_F(FilterConfigurationBlocTest, ColumnsAreReadWhenFirstAskedForAsTheyWereOnLoadAndAgainAfterASchemaNotice) {
  // Every kind of column on the offered tables, some a filter cannot be set on.
  using T = persistence::DynamicColumnType;
  for (auto [name, type] : std::vector<std::pair<const char*, T>>{
           {"fee", T::decimalNumber}, {"active", T::boolean}, {"founded", T::date}, {"kick-off", T::dateTime},
           {"badge", T::artifactCoordinateId}, {"ref", T::tsid}})
    textColumn(clubs, name, type);
  textColumn(contracts, "signed", T::date);
  fcbt::BaseFilterExpressionBuilder b;
  run([&] { return stored->setFilter(b.greaterThan(goalsColumn, lit(std::int64_t(3)))); });
  make(std::vector<Tsid>{players});
  load();
  const auto model = bloc->state().model;
  ASSERT_GE(model->tables.size(), 3u);
  for (const auto& t : model->tables.values()) EXPECT_FALSE(t.columns.isRead()) << t.name << ": read on load";

  const auto schema = run([&] { return source->getSchemaTables(); });
  std::size_t leftOut = 0;
  for (const auto& t : model->tables.values()) {
    const auto found = std::find_if(schema.begin(), schema.end(), [&](const auto& s) { return s->id() == t.id; });
    ASSERT_NE(found, schema.end()) << t.name;
    EXPECT_EQ(fcbtShownColumns(t), fcbtFilterableColumns(**found)) << t.name;
    EXPECT_TRUE(t.columns.isRead());
    leftOut += (*found)->displayColumns().size() - t.columns.size();
  }
  EXPECT_GT(leftOut, 0u) << "the schema holds columns no filter takes";
  // Copies share what was read; the loaded and the edited configuration alike.
  EXPECT_TRUE(model->initialTables.find(clubs)->columns.isRead());
  EXPECT_EQ(model->getColumnById(goalsColumn)->name, "goals");
  EXPECT_EQ(table(players).filters.size(), 1u);

  // A column added elsewhere reaches the open dialog with the source's notice: told by a sync of the columns table,
  // or by the whole database replaced.
  struct Notice {
    const char* what;
    std::function<void()> tell;
  };
  const std::vector<Notice> notices{
      {"a synced column",
       [&] {
         platform::async::Loop::Scope scope(host.loop);
         host.broker->publish<persistence::TableUpdateEvent>(persistence::TableUpdateEventData::forTable(
             "dynamic_database__dynamic_columns", persistence::TableUpdateAction::insert, {{"id", Tsid(1)}}));
       }},
      {"a database replaced",
       [&] {
         platform::async::Loop::Scope scope(host.loop);
         host.broker->publish<core::DatabaseUpdateEvent>();
       }},
  };
  int n = 0;
  for (const auto& notice : notices) {
    const std::string name = "assists " + std::to_string(++n);
    const Tsid added = textColumn(players, name, T::number);
    send<fcbt_ev::UpdateSelectedFilters>(players, std::vector<Tsid>{goalsColumn, playerName});
    const auto edited = table(players).filters;
    notice.tell();
    ASSERT_TRUE(reach(FcbtKind::offeredTablesUpdated)) << notice.what;
    const auto& now = table(players);
    ASSERT_NE(now.columns.find(added), nullptr) << notice.what;
    EXPECT_EQ((*now.columns.find(added))->name, name) << notice.what;
    EXPECT_TRUE(now.filters == edited) << notice.what << ": the edits stay";
    const auto fresh = run([&] { return source->getSchemaTables(); });
    for (const auto& t : bloc->state().m().tables.values()) {
      const auto found = std::find_if(fresh.begin(), fresh.end(), [&](const auto& s) { return s->id() == t.id; });
      ASSERT_NE(found, fresh.end());
      EXPECT_EQ(fcbtShownColumns(t), fcbtFilterableColumns(**found)) << notice.what << ", " << t.name;
    }
    send<fcbt_ev::RemoveFilter>(players, playerName);
    EXPECT_FALSE(bloc->state().m().hasChanges()) << notice.what << ": the loaded configuration is the same";
  }

  // Closed, the dialog hears no more.
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
  }
  settle(std::chrono::milliseconds(20));
  const auto last = bloc->state().model;
  notices.back().tell();
  settle(std::chrono::milliseconds(100));
  EXPECT_EQ(bloc->state().model, last);
}

TEST_F(FilterConfigurationBlocTest, AiFiltersReplaceEveryFilterAndDropColumnsNotOffered) {
  fcbt::BaseFilterExpressionBuilder b;
  run([&] { return stored->setFilter(b.like(playerName, lit("a"))); });
  make(std::vector<Tsid>{players});
  load();
  const Tsid lonelyColumn = textColumn(lonely, "note");
  fcbt::FilterValuePtr range = fcbt::RangeFilterValue::create(lit(std::int64_t(4)), lit(std::int64_t(9)));
  std::vector<fcbt::ConditionalFilterExpressionPtr> ai{
      fcbt::ConditionalFilterExpression::create(goalsColumn, FcbtOp::between, range),
      fcbt::ConditionalFilterExpression::create(lonelyColumn, FcbtOp::like, lit("x")),
  };
  send<fcbt_ev::AddAiGeneratedFilters>(ai);
  ASSERT_TRUE(reach(FcbtKind::addedNewFilter));
  std::vector<Tsid> filtered;
  for (const auto& t : bloc->state().m().tables.values())
    for (const auto& f : t.filters.values()) filtered.push_back(f.columnId);
  EXPECT_EQ(filtered, std::vector<Tsid>{goalsColumn}) << "the like on the player's name went, the lonely one too";
  confirm();
  ASSERT_EQ(bloc->state().kind, FcbtKind::dataViewFilterSetted);
  EXPECT_EQ(shownPlayers(), (std::vector<std::string>{"Bia", "Caio"}));
}

TEST_F(FilterConfigurationBlocTest, AFailedDynamicSettingDeletesWhatItCommittedAndKeepsTheStoredFilter) {
  fcbt::BaseFilterExpressionBuilder b;
  run([&] { return stored->setFilter(b.greaterThan(goalsColumn, lit(std::int64_t(4)))); });
  make(std::vector<Tsid>{players});
  load();
  resolver->failAt = 2;  // the end bound
  fcbt::ResolvedFilterConfiguration dynamic;
  dynamic.operator_ = FcbtOp::between;
  dynamic.metadata = {"formula_filter_resolver", Json{{"bound", "start"}}, true, std::nullopt};
  dynamic.endMetadata = fcbt::DynamicFilterResolverMetadata{"formula_filter_resolver", Json{{"bound", "end"}}, true, std::nullopt};
  send<fcbt_ev::UpdateResolvedFilterMetadata>(players, goalsColumn, dynamic);
  ASSERT_EQ(bloc->state().kind, FcbtKind::filterValueUpdated);
  const auto& f = table(players).filters.at(goalsColumn);
  EXPECT_TRUE(f.hasPendingResolverMetadata());
  EXPECT_NE(f.value, nullptr) << "the stored value stays";
  // A second confirmation while the first runs is dropped: nothing is committed twice.
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<fcbt_ev::SetDataViewFilter>();
    EXPECT_TRUE(bloc->isSettingFilter());
    bloc->add<fcbt_ev::SetDataViewFilter>();
  }
  ASSERT_TRUE(reach(FcbtKind::unableToSetDataViewFilter));
  settle(std::chrono::milliseconds(50));
  ASSERT_EQ(bloc->state().kind, FcbtKind::unableToSetDataViewFilter);
  ASSERT_TRUE(bloc->state().message);
  EXPECT_EQ(bloc->state().message->text, "Unable to set the filter on the data source.");
  EXPECT_EQ(resolver->committed, (std::vector<std::string>{"start", "end"})) << "start before end";
  EXPECT_EQ(resolver->deleted, std::vector<Tsid>{Tsid(7001)}) << "the committed start is not left behind";
  EXPECT_EQ(shownPlayers(), (std::vector<std::string>{"Bia", "Caio"}));
  EXPECT_FALSE(bloc->isSettingFilter()) << "confirm is possible again";
}

TEST_F(FilterConfigurationBlocTest, AViewThatCannotBeFoundFailsWithTheTextOfTheLanguage) {
  struct Case {
    std::optional<core::Locale> locale;
    std::string text;
  };
  const std::vector<Case> cases{{std::nullopt, "Unable to load the data source."},
                                {core::Locale("pt"), "Não foi possível carregar a fonte de dados."}};
  for (const auto& c : cases) {
    make(std::vector<Tsid>{players}, c.locale, Tsid(31337));
    send<fcbt_ev::LoadDataViewData>();
    ASSERT_TRUE(reach(FcbtKind::unableToLoadDataViewData));
    ASSERT_TRUE(bloc->state().message);
    EXPECT_EQ(bloc->state().message->text, c.text);
    EXPECT_TRUE(bloc->state().m().tables.empty());
    send<fcbt_ev::SetDataViewFilter>();
    EXPECT_TRUE(reach(FcbtKind::unableToSetDataViewFilter)) << "nothing to set a filter on";
  }
}

// The lines a logger writes from now on, as "LEVEL text".
class FcbtLogLines {
 public:
  explicit FcbtLogLines(std::string logger) {
    auto lines = lines_;
    id_ = platform::logging::LogHub::instance().addListener([lines, logger](const platform::logging::LogRecord& r) {
      if (r.loggerName == logger) lines->push_back(std::string(r.level.name) + " " + r.message);
    });
  }
  ~FcbtLogLines() { platform::logging::LogHub::instance().removeListener(id_); }
  std::vector<std::string> take() { return std::exchange(*lines_, {}); }

 private:
  std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
  platform::logging::ListenerId id_ = 0;
};

TEST_F(FilterConfigurationBlocTest, AResolverNameFromOutsideTheKnownOnesIsRefusedBeforeAnythingIsCommitted) {
  fcbt::BaseFilterExpressionBuilder b;
  run([&] { return stored->setFilter(b.greaterThan(goalsColumn, lit(std::int64_t(4)))); });
  make(std::vector<Tsid>{players});
  // The window's lookup here would answer any name: only the list of known names stands in the way.
  std::vector<std::string> askedFor;
  {
    DataViewFilterConfigurationBloc::Inputs in;
    in.dataViewCoordinateId = coordinate;
    DMDataSource dm;
    dm.tables = {players};
    dm.sourceName = source->dataSourceName();
    in.service = std::make_shared<DocumentManagerServiceDataViewFiltersServiceAdapter>(
        platform::async::Future<fcbt::DataSourcePtr>::value(source), dm, nullptr);
    in.resolvers = [this, &askedFor](const std::string& name) -> std::shared_ptr<fcbt::DynamicFilterResolver> {
      askedFor.push_back(name);
      return resolver;
    };
    platform::async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
    bloc = DataViewFilterConfigurationBloc::create(std::move(in));
  }
  load();
  FcbtLogLines log("DataViewFilterConfigurationBloc");
  struct Case {
    const char* what;
    std::string name;
    std::string quoted;  // as the error line shows it
  };
  const std::vector<Case> cases{
      {"another service's name", "service-document_manager", R"("service-document_manager")"},
      {"the known name in capitals", "FORMULA_FILTER_RESOLVER", R"("FORMULA_FILTER_RESOLVER")"},
      {"the known name with a blank", "formula_filter_resolver ", R"("formula_filter_resolver ")"},
      {"the known name and a NUL", std::string("formula_filter_resolver\0x", 25), R"("formula_filter_resolver\u0000x")"},
      {"empty", "", R"("")"},
      {"quotes, markup and a newline", "a'\"<b>\n", R"("a'\"<b>\n")"},
      {"a broken byte", "res\xff", "\"res\xef\xbf\xbd\""},  // replaced by U+FFFD
      {"a long one", std::string(5000, 'r'), "\"" + std::string(64, 'r') + "\"..."},
  };
  for (const auto& c : cases) {
    fcbt::ResolvedFilterConfiguration dynamic;
    dynamic.operator_ = FcbtOp::greaterThan;
    dynamic.metadata = {c.name, Json{{"bound", "start"}}, true, std::nullopt};
    send<fcbt_ev::UpdateResolvedFilterMetadata>(players, goalsColumn, dynamic);
    ASSERT_TRUE(table(players).filters.at(goalsColumn).hasPendingResolverMetadata()) << c.what;
    log.take();
    confirm();
    EXPECT_EQ(bloc->state().kind, FcbtKind::unableToSetDataViewFilter) << c.what;
    ASSERT_TRUE(bloc->state().message) << c.what;
    EXPECT_EQ(bloc->state().message->text, "Unable to set the filter on the data source.") << c.what;
    EXPECT_EQ(log.take(), std::vector<std::string>{"SEVERE Unable to set dataview filter Unknown filter resolver " + c.quoted})
        << c.what;
    EXPECT_TRUE(askedFor.empty()) << c.what << ": no resolver is looked up";
    EXPECT_TRUE(resolver->committed.empty()) << c.what << ": nothing is committed";
    EXPECT_EQ(shownPlayers(), (std::vector<std::string>{"Bia", "Caio"})) << c.what << ": the stored filter stays";
    EXPECT_FALSE(bloc->isSettingFilter()) << c.what;
  }

  // The known name goes through the same container to the window's resolver, which commits its artifact (this
  // file keeps no references of committed values, so the setting stops after that and takes the commit back).
  fcbt::ResolvedFilterConfiguration known;
  known.operator_ = FcbtOp::greaterThan;
  known.metadata = {"formula_filter_resolver", Json{{"bound", "start"}}, true, std::nullopt};
  send<fcbt_ev::UpdateResolvedFilterMetadata>(players, goalsColumn, known);
  log.take();
  confirm();
  ASSERT_FALSE(askedFor.empty());
  EXPECT_EQ(askedFor.front(), "formula_filter_resolver");
  EXPECT_EQ(resolver->committed, std::vector<std::string>{"start"});
  for (const auto& line : log.take()) EXPECT_EQ(line.find("Unknown filter resolver"), std::string::npos) << line;
}

// The view's references to its values' artifacts, as the references module keeps them.
class FcbtReferences final : public fcbt::DynamicFilterReferenceResolver {
 public:
  platform::async::Future<Tsid> createReference(Tsid, Tsid, bool) override {
    return platform::async::Future<Tsid>::value(Tsid(900));
  }
  platform::async::Future<void> deleteReference(Tsid) override { return platform::async::Future<void>::value(); }
  platform::async::Future<std::optional<Tsid>> destinyCoordinateByReferenceId(Tsid id) override {
    return platform::async::Future<std::optional<Tsid>>::value(Tsid(id.toLong() + 1000));
  }
};

TEST_F(FilterConfigurationBlocTest, AStoredValueOfAnUnknownResolverIsNotKeptAndIsDroppedWithoutItsResolver) {
  // The window's locator, where stored values look up their references; it holds no resolver at all.
  auto windowLocator = std::make_shared<platform::locator::Locator>();
  auto references = std::make_shared<FcbtReferences>();
  windowLocator->registerSingleton<fcbt::DynamicFilterReferenceResolver>(references);
  {
    platform::async::Loop::Scope scope(host.loop);
    fcbt::FilterValueServices::install(windowLocator);
  }
  // A filter in the file whose value names a resolver nobody registered, as another device or an old version may
  // have written it.
  fcbt::BaseFilterExpressionBuilder b;
  const auto hostile = b.greaterThan(
      goalsColumn, fcbt::ResolvedFilterValue::create("formula_filter_resolver'; DROP TABLE x; --",
                                                     persistence::ValueType::number, Tsid(77)));
  std::string json = hostile->toJson().dump();
  std::string quotedSql;
  for (char ch : json) quotedSql += ch == '\'' ? std::string("''") : std::string(1, ch);
  execute("UPDATE dynamic_database__dynamic_table_data_views SET filter_expression = jsonb('" + quotedSql +
          "') WHERE id = " + stored->id.toDecimal());
  // Opened again, the view holds what the file holds.
  stored->close();
  stored = run([&] { return source->getDataViewByCoordinateId(coordinate); });
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->filter);
  ASSERT_EQ(stored->filter->toJson().dump(), json);
  make(std::vector<Tsid>{players});
  load();
  ASSERT_EQ(table(players).filters.size(), 1u) << "the stored condition is shown";
  FcbtLogLines log("DataViewFilterConfigurationBloc");

  // Kept as it is: refused, and the file still holds what it held.
  confirm();
  EXPECT_EQ(bloc->state().kind, FcbtKind::unableToSetDataViewFilter);
  const auto lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front(),
            R"(SEVERE Unable to set dataview filter Unknown filter resolver "formula_filter_resolver'; DROP TABLE x; --")");
  auto shown = run([&] { return source->getDisplayableFiltersForDataView(stored->id); });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front()->filter->toJson().dump(), json);

  // Removed: the view's filter goes, and no resolver is asked to delete the value's artifact.
  send<fcbt_ev::RemoveFilter>(players, goalsColumn);
  confirm();
  EXPECT_EQ(bloc->state().kind, FcbtKind::dataViewFilterSetted);
  EXPECT_EQ(log.take(), std::vector<std::string>{"WARNING Not deleting the artifact of a dropped filter value: Unknown "
                                                 R"(filter resolver "formula_filter_resolver'; DROP TABLE x; --")"});
  EXPECT_EQ(stored->filter, nullptr);
  EXPECT_TRUE(run([&] { return source->getDisplayableFiltersForDataView(stored->id); }).empty());
  EXPECT_TRUE(resolver->deleted.empty());
  EXPECT_TRUE(resolver->committed.empty());
  EXPECT_EQ(shownPlayers(), (std::vector<std::string>{"Ana", "Bia", "Caio"}));
  platform::async::Loop::Scope scope(host.loop);
  fcbt::FilterValueServices::uninstall();
}

}  // namespace
}  // namespace veltra::document_manager
