// The provider of a form table's container over user-defined tables of a real encrypted file (Contracts -> Players
// -> Clubs, root Players): a new container for a new record, record mode or version and the same one otherwise,
// rows watched only after the first frame (at once for a view drawn already), with the layout's visible rows, the
// column order of the stored layout kept across records once reordered, and the frame's child built over each
// container.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>

#include "data_view_fixture.h"
#include "veltra/document_manager/form_document/table/table_bloc_keeper.h"
#include "veltra/document_manager/form_document/view/table_bloc_provider.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace veltra::document_manager {
namespace {

namespace fixture = dynamic_database_manager::test_support;

// As far as the form container asks while a form is open.
class ProviderFormService : public FormServicePrivate {
 public:
  Future<bool> updateFormName(Tsid, std::string) override { return Future<bool>::value(true); }
  Stream<FormDataViewUpdate> dataViewUpdates() override { return updates.stream(); }
  Future<std::optional<ds::DataViewPtr>> updateFormTemplateDataView(ds::DataViewPtr, Tsid, Tsid,
                                                                     FormColumnsByTable) override {
    return Future<std::optional<ds::DataViewPtr>>::value(std::nullopt);
  }
  StreamController<FormDataViewUpdate> updates = StreamController<FormDataViewUpdate>::broadcast();
};

struct ProviderToolkit {
  ProviderToolkit() {
    gtk_init_check(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
  }
};

const Tsid kProviderForm(4343);

class FormTableProviderTest : public fixture::DataViewTest {
 protected:
  FormTableProviderTest() {
    fc = club("FC");
    ana = player("Ana", fc, 3);
    rui = player("Rui", fc, 7);
    contract(ana, "2025");
    contract(ana, "2026");
    contract(rui, "R1");
  }
  ~FormTableProviderTest() override {
    provider.reset();
    if (keeper) run([&] { return keeper->close(); });
    if (area) run([&] { return area->close(); });
    if (layout) run([&] { return layout->close(); });
    if (form) run([&] { return form->close(); });
    settle(std::chrono::milliseconds(200));
  }
  // A stored form over Players, Contracts and Clubs whose layout orders the players' columns goals first.
  void open() {
    formView = view({playerName, goalsColumn, termColumn});
    auto schema = run([&] { return formView->schemaGraph(); });
    graph = std::make_shared<const FormPathGraph>(toFormPathGraph(*schema, players));
    FormBlocArgs a;
    a.formId = kProviderForm;
    a.name = "Squad";
    a.dataView = formView;
    a.rootTableId = players;
    a.tableIds = {players, contracts, clubs};
    a.graph = graph;
    a.relations = run([&] { return source->schemaRelations(); });
    FormBlocServices s;
    s.formService = formService;
    FormDocument document;
    document.id = kProviderForm;
    document.format = persistence::FormatType::a4;
    core::OrderedMap<std::int64_t> order;
    order.put(goalsColumn, 0);
    order.put(playerName, 1);
    document.uiConfigs.columnsIndexes.put(players, order);
    FormUiConfigs shown;
    shown.maxRows.put(contracts, 1);
    inLoop([&] {
      form = FormBloc::create(a, s);
      area = std::make_shared<WorkingAreaBloc>(document, *graph, WorkingAreaServices{});
      layout = UiConfigsBloc::readOnly(shown);
    });
    ASSERT_TRUE(pumpUntil([&] { return !form->state().isLoadingRecords && form->state().currentRecord; }));
    settle();
  }
  TableBlocSources sources() {
    TableBlocSources s;
    s.form = form;
    s.workingArea = area;
    s.uiConfigs = layout;
    s.clock = clock;
    s.updateFormTemplateUiConfigs = [this](Tsid id, FormUiConfigs c) {
      written.emplace_back(id, std::move(c));
      return Future<void>::value();
    };
    return s;
  }
  std::string pathOf(Tsid table) {
    for (const auto& p : graph->vertices())
      if (p.tableId() == table) return p.id();
    ADD_FAILURE() << "no path of table " << table.toDecimal();
    return {};
  }
  // The record other than the current one.
  void goToTheOtherRecord() {
    const std::string now = form->state().currentRecord->recordKey();
    std::string other;
    for (const auto& r : form->records()->records())
      if (r->recordKey() != now) other = r->recordKey();
    ASSERT_FALSE(other.empty());
    inLoop([&] { form->records()->navigateToRecordByRowId(other); });
    ASSERT_TRUE(pumpUntil([&] { return form->state().currentRecord->recordKey() == other; }));
    settle();
  }
  template <class F>
  void inLoop(F f) {
    run([&] {
      f();
      return Future<void>::value();
    });
  }
  template <class E, class... A>
  void sendForm(A&&... args) {
    inLoop([&] { form->add<E>(std::forward<A>(args)...); });
  }
  std::int64_t contractsOfShownRecord() {
    const std::string key = form->state().currentRecord->recordKey();
    const Tsid player = key.find(ana.toDecimal()) != std::string::npos ? ana : rui;
    return count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(contracts) + " WHERE column_" +
                 playerKey.toDecimal() + " = " + player.toDecimal());
  }

  Tsid fc, ana, rui;
  dynamic_database_manager::DynamicTableDataViewPtr formView;
  std::shared_ptr<const FormPathGraph> graph;
  std::shared_ptr<ProviderFormService> formService = std::make_shared<ProviderFormService>();
  std::shared_ptr<FormBloc> form;
  std::shared_ptr<WorkingAreaBloc> area;
  std::shared_ptr<UiConfigsBloc> layout;
  std::shared_ptr<platform::ui::FakeFrameClock> clock = std::make_shared<platform::ui::FakeFrameClock>();
  std::vector<std::pair<Tsid, FormUiConfigs>> written;
  ProviderToolkit toolkit;
  std::unique_ptr<TableBlocProvider> provider;
  std::shared_ptr<TableBlocKeeper> keeper;
};

TEST(FormTableColumnsTest, ATableShowsItsChosenAndFormulaColumnsOnceInTheViewsOrder) {
  const Tsid table(1), other(2);
  auto column = [](std::int64_t id, Tsid tableId, bool system = false, bool isVirtual = false) {
    return std::make_shared<const ds::DataSourceColumn>(Tsid(id), tableId, ds::DataSourceColumnType{}, "c", true,
                                                        std::nullopt, system, true, isVirtual);
  };
  const std::vector<ds::DataSourceColumnPtr> all{column(13, table),       column(10, table, true),
                                                 column(11, other),       column(12, table),
                                                 column(14, table, false, true), column(12, table),
                                                 column(15, table)};
  struct Case {
    const char* name;
    std::vector<Tsid> selected;
    std::vector<std::int64_t> shown;
  };
  for (const Case& c : std::vector<Case>{
           {"nothing chosen keeps the formula", {}, {14}},
           {"the view's order, not the choice's", {Tsid(12), Tsid(13)}, {13, 12, 14}},
           {"a system or another table's column never", {Tsid(10), Tsid(11), Tsid(15)}, {14, 15}},
       }) {
    std::vector<std::int64_t> got;
    for (const auto& col : formTableColumns(c.selected, all, table)) got.push_back(col->id.toLong());
    EXPECT_EQ(got, c.shown) << c.name;
  }
}

TEST_F(FormTableProviderTest, ANewRecordModeOrVersionMakesANewContainerThatWatchesOnlyAfterTheFirstFrame) {
  open();
  std::vector<std::string> built;
  inLoop([&] {
    provider = std::make_unique<TableBlocProvider>(pathOf(contracts), sources(), [&](std::shared_ptr<TableBloc> t) {
      built.push_back(t->state().pathId());
      return std::make_unique<Gtk::Label>("contracts");
    });
  });
  settle();
  auto first = provider->bloc();
  ASSERT_TRUE(first);
  ASSERT_TRUE(provider->child());
  EXPECT_EQ(built.size(), 1u);
  const auto constraints = getTableConstraintsFromGraph(*graph, form->state().dataSourceRelations, pathOf(contracts));
  ASSERT_TRUE(constraints);
  EXPECT_EQ(first->state().mode, constraints->mode);
  EXPECT_EQ(first->state().singleRow, constraints->singleRow);
  ASSERT_EQ(first->state().columns.size(), 1u);
  EXPECT_EQ(first->state().columns.front()->id, termColumn);
  // No frame drawn yet: nothing is watched.
  EXPECT_EQ(first->state().rows->size(), 0u);

  clock->pump();
  ASSERT_TRUE(pumpUntil([&] { return first->state().rows->size() == static_cast<std::size_t>(contractsOfShownRecord()); }));
  // The layout shows one row: more scroll.
  EXPECT_EQ(first->state().scrollEnabled, contractsOfShownRecord() > 1);

  // Choosing an entry of the working area changes nothing of the table.
  inLoop([&] { area->add<SelectEntry>(pathOf(contracts)); });
  settle();
  EXPECT_EQ(provider->bloc(), first);

  goToTheOtherRecord();
  auto second = provider->bloc();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->isClosed());
  EXPECT_EQ(built.size(), 2u);
  settle();
  EXPECT_EQ(second->state().rows->size(), 0u);
  clock->pump();
  ASSERT_TRUE(pumpUntil([&] { return second->state().rows->size() == static_cast<std::size_t>(contractsOfShownRecord()); }));
  EXPECT_EQ(second->state().scrollEnabled, contractsOfShownRecord() > 1);

  // Editing, then leaving the edit, each give the table a new container.
  sendForm<StartEditRecord>();
  ASSERT_TRUE(pumpUntil([&] { return form->state().recordMode == RecordMode::edit; }));
  settle();
  auto editing = provider->bloc();
  EXPECT_NE(editing, second);
  sendForm<CancelRecordWrite>();
  ASSERT_TRUE(pumpUntil([&] { return form->state().recordMode == RecordMode::view; }));
  settle();
  EXPECT_NE(provider->bloc(), editing);
  EXPECT_TRUE(editing->isClosed());
  EXPECT_EQ(built.size(), 4u);
}

// The next record's container goes into the view that was drawn with the one before: that view is on screen, so
// its rows are read without waiting for another frame. A new view, or one not drawn yet, waits as a first one does.
TEST_F(FormTableProviderTest, AContainerTakenOverByADrawnViewWatchesAtOnceAndAnyOtherAfterAFrame) {
  open();
  struct Case {
    const char* name;
    bool adopts;
    bool drawnBefore;
    bool watchesAtOnce;
  };
  for (const Case& c : std::vector<Case>{
           {"the drawn view takes the next container", true, true, true},
           {"a new view for the next container", false, true, false},
           {"the view takes it before its first frame", true, false, false},
       }) {
    SCOPED_TRACE(c.name);
    int built = 0, adopted = 0;
    inLoop([&] {
      provider = std::make_unique<TableBlocProvider>(
          pathOf(contracts), sources(),
          [&](std::shared_ptr<TableBloc>) {
            ++built;
            return std::make_unique<Gtk::Label>("contracts");
          },
          [&](Gtk::Widget&, const std::shared_ptr<TableBloc>&) {
            if (c.adopts) ++adopted;
            return c.adopts;
          });
    });
    settle();
    auto first = provider->bloc();
    ASSERT_TRUE(first);
    if (c.drawnBefore) {
      clock->pump();
      ASSERT_TRUE(pumpUntil([&] { return first->state().rows->size() == static_cast<std::size_t>(contractsOfShownRecord()); }));
    }
    goToTheOtherRecord();
    auto second = provider->bloc();
    ASSERT_TRUE(second);
    ASSERT_NE(second, first);
    EXPECT_EQ(built, c.adopts ? 1 : 2);
    EXPECT_EQ(adopted, c.adopts ? 1 : 0);
    const auto shown = static_cast<std::size_t>(contractsOfShownRecord());
    ASSERT_GT(shown, 0u);
    if (c.watchesAtOnce) {
      EXPECT_TRUE(pumpUntil([&] { return second->state().rows->size() == shown; }));
    } else {
      settle();
      EXPECT_EQ(second->state().rows->size(), 0u);
      clock->pump();
      EXPECT_TRUE(pumpUntil([&] { return second->state().rows->size() == shown; }));
    }
    provider.reset();
    settle();
  }
}

// A container the record left goes once its view follows the next one, though the view let go of it after it was
// closed and before the close reached the view: nothing of a table stays behind per record shown.
TEST_F(FormTableProviderTest, AContainerLeftForTheNextRecordGoesOnceItsViewFollowsTheNextOne) {
  open();
  auto followed = std::make_shared<StreamSubscription>();
  auto follow = [followed](const std::shared_ptr<TableBloc>& t) {
    followed->cancel().ignore();
    *followed = t->stream().listen([](TableState) {});
  };
  inLoop([&] {
    provider = std::make_unique<TableBlocProvider>(
        pathOf(contracts), sources(),
        [follow](std::shared_ptr<TableBloc> t) {
          follow(t);
          return std::make_unique<Gtk::Label>("contracts");
        },
        // As the table's view does: the same child, following the new container instead of the old.
        [follow](Gtk::Widget&, const std::shared_ptr<TableBloc>& t) {
          follow(t);
          return true;
        });
  });
  clock->pump();
  settle();
  std::weak_ptr<TableBloc> first = provider->bloc();
  ASSERT_FALSE(first.expired());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::weak_ptr<TableBloc> before = provider->bloc();
    goToTheOtherRecord();
    clock->pump();
    settle();
    EXPECT_TRUE(provider->bloc() && provider->bloc() != before.lock());
    EXPECT_TRUE(before.expired()) << "the container the record left is gone";
  }
  EXPECT_TRUE(first.expired());
  inLoop([&] { followed->cancel().ignore(); });
}

// The container the record left closes in a task after the next one was handed over, so the next record's rows are
// asked for first; whatever becomes of the keeper, it never stays open: a keeper closed before that task ran closes
// it with everything else.
TEST_F(FormTableProviderTest, AContainerTheRecordLeftClosesSoonAfterAndAtOnceWithItsKeeper) {
  open();
  inLoop([&] { keeper = TableBlocKeeper::create(pathOf(contracts), sources()); });
  clock->pump();
  settle();
  for (const bool closeTheKeeperFirst : {false, true}) {
    SCOPED_TRACE(closeTheKeeperFirst ? "the keeper closes before the task" : "the task closes it");
    auto left = keeper->bloc();
    ASSERT_TRUE(left);
    std::shared_ptr<TableBloc> next;
    bool leftOpenWhenHandedOver = false, leftOpenBeforeKeeperClosed = false, leftClosedWithKeeper = false;
    inLoop([&] {
      keeper->onReplaced([&](const std::shared_ptr<TableBloc>& bloc) {
        next = bloc;
        leftOpenWhenHandedOver = !left->isClosed();
        if (closeTheKeeperFirst) {
          // Before any task of the loop runs.
          platform::async::Loop::current().scheduleMicrotask([&] {
            leftOpenBeforeKeeperClosed = !left->isClosed();
            keeper->close().ignore();
            leftClosedWithKeeper = left->isClosed();
          });
        }
        return true;
      });
    });
    goToTheOtherRecord();
    ASSERT_TRUE(next);
    EXPECT_NE(next, left);
    EXPECT_TRUE(leftOpenWhenHandedOver);
    EXPECT_TRUE(left->isClosed());
    if (closeTheKeeperFirst) {
      EXPECT_TRUE(leftOpenBeforeKeeperClosed);
      EXPECT_TRUE(leftClosedWithKeeper);
      EXPECT_TRUE(next->isClosed());
    } else {
      EXPECT_FALSE(next->isClosed());
      EXPECT_EQ(keeper->bloc(), next);
    }
    inLoop([&] { keeper->onReplaced({}); });
  }
}

TEST_F(FormTableProviderTest, AnUnknownTableShowsNothingAndAFormattingFormWatchesNoRows) {
  open();
  int built = 0;
  inLoop([&] {
    provider = std::make_unique<TableBlocProvider>("no such path", sources(), [&](std::shared_ptr<TableBloc>) {
      ++built;
      return std::make_unique<Gtk::Label>("x");
    });
  });
  clock->pump();
  settle();
  EXPECT_FALSE(provider->bloc());
  EXPECT_FALSE(provider->child());
  EXPECT_EQ(built, 0);
  provider.reset();

  // The same form laid out: the table's container shows its columns and never reads rows.
  FormBlocArgs a;
  a.formId = kProviderForm;
  a.dataView = formView;
  a.rootTableId = players;
  a.graph = graph;
  a.mode = FormMode::formatting;
  a.relations = form->state().dataSourceRelations;
  run([&] { return form->close(); });
  inLoop([&] { form = FormBloc::create(a, FormBlocServices{formService, std::nullopt, {}, std::nullopt}); });
  ASSERT_TRUE(pumpUntil([&] { return !form->state().isLoadingRecords; }));
  inLoop([&] { keeper = TableBlocKeeper::create(pathOf(contracts), sources()); });
  clock->pump();
  settle();
  ASSERT_TRUE(keeper->bloc());
  EXPECT_FALSE(keeper->bloc()->state().isPresentation());
  EXPECT_EQ(keeper->bloc()->state().rows, std::nullopt);
  EXPECT_TRUE(keeper->bloc()->errors().empty());
}

TEST_F(FormTableProviderTest, TheStoredColumnOrderStartsEachContainerAndAReorderOutlivesTheRecord) {
  open();
  inLoop([&] { keeper = TableBlocKeeper::create(pathOf(players), sources()); });
  settle();
  auto first = keeper->bloc();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->state().columnsIndexes.at(goalsColumn), 0);
  EXPECT_EQ(first->state().columnsIndexes.at(playerName), 1);
  // Moving the name first is stored for this table of this form.
  inLoop([&] { first->add<table::ReorderColumn>(playerName, 1, 0, std::vector<Tsid>{goalsColumn, playerName}); });
  settle();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].first, kProviderForm);
  ASSERT_TRUE(written[0].second.columnsIndexes.find(players));
  EXPECT_EQ(written[0].second.columnsIndexes.at(players).at(playerName), 0);

  // The next record's container keeps the order the user chose, not the one the form opened with.
  goToTheOtherRecord();
  auto second = keeper->bloc();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->state().columnsIndexes.at(playerName), 0);
  EXPECT_EQ(second->state().columnsIndexes.at(goalsColumn), 1);
}

}  // namespace
}  // namespace veltra::document_manager
