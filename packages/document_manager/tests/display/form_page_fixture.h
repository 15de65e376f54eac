#pragma once
// An open form in a real window over user-defined tables of a real encrypted file (Players, with Contracts and Clubs
// hung off it): the three containers made as a stored form makes them, the window, and what the record header's
// questions answer.

#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <gdkmm/pixbuf.h>

#include <filesystem>

#include "data_view_fixture.h"
#include "veltra/document_manager/form_document/view/table_bloc_provider.h"
#include "veltra/document_manager/form_document/data_row/form_data_row_view.h"
#include "veltra/document_manager/form_document/table/form_table_view.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"
#include "veltra/document_manager/form_document/working_area/form_record_header.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/events_broker/event.h"
#include "veltra/core/shared/services/keyboard_shortcuts.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/platform/prefs/preferences_store.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {

namespace fpt = platform::ui::testing;
namespace fpf = dynamic_database_manager::test_support;

class PageFormService : public FormServicePrivate {
 public:
  Future<bool> updateFormName(Tsid, std::string) override { return Future<bool>::value(true); }
  Stream<FormDataViewUpdate> dataViewUpdates() override { return updates.stream(); }
  Future<std::optional<ds::DataViewPtr>> updateFormTemplateDataView(ds::DataViewPtr, Tsid, Tsid,
                                                                     FormColumnsByTable columns) override {
    chosenColumns.push_back(std::move(columns));
    return Future<std::optional<ds::DataViewPtr>>::value(std::nullopt);
  }
  std::vector<FormColumnsByTable> chosenColumns;
  StreamController<FormDataViewUpdate> updates = StreamController<FormDataViewUpdate>::broadcast();
};

inline const Tsid kPageForm(5151);

// The parts of a stored "Squad" form over the fixture's Players with their Contracts and Clubs: the data view of
// chosen columns, its graph rooted at Players, the form container's arguments and an A4 document.
class SquadFormTest : public fpf::DataViewTest {
 protected:
  void openView(std::vector<Tsid> columns) {
    formView = view(std::move(columns));
    auto schema = run([&] { return formView->schemaGraph(); });
    graph = std::make_shared<const FormPathGraph>(toFormPathGraph(*schema, players));
  }
  FormBlocArgs squadArgs(Tsid formId, FormMode mode) {
    FormBlocArgs a;
    a.formId = formId;
    a.name = "Squad";
    a.dataView = formView;
    a.rootTableId = players;
    a.tableIds = {players, contracts, clubs};
    a.graph = graph;
    a.mode = mode;
    a.relations = run([&] { return source->schemaRelations(); });
    return a;
  }
  static FormDocument a4Document(Tsid id) {
    FormDocument document;
    document.id = id;
    document.format = persistence::FormatType::a4;
    const auto dims = formatDimensions(persistence::FormatType::a4);
    document.width = static_cast<std::int64_t>(dims.width);
    document.height = static_cast<std::int64_t>(dims.height);
    document.units = dims.units;
    return document.updateLogicalPixelsSize();
  }

  dynamic_database_manager::DynamicTableDataViewPtr formView;
  std::shared_ptr<const FormPathGraph> graph;
};

class FormPageViewTest : public SquadFormTest {
 protected:
  static void SetUpTestSuite() { fpt::initToolkit(); }

  FormPageViewTest() {
    const Tsid fc = club("FC");
    const Tsid ana = player("Ana", fc, 3);
    contract(ana, "2025");
  }
  void TearDown() override {
    {
      platform::async::Loop::Scope scope(host.loop);
      if (window.get_child()) window.remove();
      working.reset();
      if (area) area->close().ignore();
      if (layout) layout->close().ignore();
      if (form) form->close().ignore();
    }
    fpt::drain();
    settle();
    DataViewTest::TearDown();
  }
  void calm() { fpt::iterateUntilQuiet(host.loop, 300); }
  // The player's name takes no empty value from now on.
  void nameTakesNoEmptyValue() {
    run([&] {
      return service->updateColumn(playerName, std::nullopt, std::nullopt,
                                   dynamic_database_manager::UpdateColumnArguments{false, std::nullopt, std::nullopt,
                                                                                   std::nullopt});
    });
  }
  bool until(fpt::Condition done) { return fpt::iterateWithUntil([this] { return host.loop.runOnce(); }, done); }
  void open(FormMode mode, OrientationValue orientation = OrientationValue::portrait) {
    std::vector<Tsid> columns{playerName, goalsColumn, termColumn, clubName};
    columns.insert(columns.end(), moreColumns.begin(), moreColumns.end());
    openView(std::move(columns));
    FormBlocArgs a = squadArgs(kPageForm, mode);
    FormBlocServices s;
    s.formService = formService;
    FormDocument document = a4Document(kPageForm);
    document.uiConfigs.orientation = orientation;
    WorkingAreaServices w;
    w.visualizationModeChanges = [this] { return modes.stream(); };
    w.dataViewUpdates = [this] { return formService->updates.stream(); };
    w.updateFormTemplateUiConfigs = [this](Tsid, FormUiConfigs c) {
      stored.push_back(c);
      return Future<void>::value();
    };
    platform::async::Loop::Scope scope(host.loop);
    form = FormBloc::create(a, s);
    area = std::make_shared<WorkingAreaBloc>(document, *graph, w);
    layout = UiConfigsBloc::readOnly(FormUiConfigs{});
    ASSERT_TRUE(until([&] {
      return !form->state().isLoadingRecords && (mode == FormMode::formatting || form->state().currentRecord);
    }));
    calm();
  }
  FormViewContext context() {
    FormViewContext c;
    c.form = form;
    c.workingArea = area;
    c.uiConfigs = layout;
    c.updateFormTemplateUiConfigs = [this](Tsid, FormUiConfigs c) {
      tableStored.push_back(std::move(c));
      return Future<void>::value();
    };
    c.toolbar.preferences = preferences;
    c.clock = clock;
    c.header.broker = broker;
    c.header.confirm = [this](Gtk::Widget&, core::ConfirmDialogOptions o) {
      asked.push_back(o.title);
      return Future<std::optional<bool>>::value(confirmAnswer);
    };
    c.header.pickJsonFile = [this](Gtk::Widget&) { return picked->future(); };
    c.header.mayWriteRecords = mayWriteRecords;
    c.header.chooseRowDeletion = [this](Gtk::Widget&) {
      ++deletionsAsked;
      return Future<std::optional<bool>>::value(deleteEverywhere);
    };
    return c;
  }
  void show() {
    platform::async::Loop::Scope scope(host.loop);
    working = std::make_unique<FormWorkingArea>(context());
    window.set_default_size(1280, 1000);
    window.add(*working);
    window.show_all();
    ASSERT_TRUE(fpt::iterateFrames(window, 3));
    calm();
  }
  void inPreview(bool preview) { modes.add(FormVisualizationMode{kPageForm, preview}); }
  // The frame clock the views animate on; none: their own.
  std::shared_ptr<platform::ui::FrameClock> clock;
  std::string grab(const std::string& name) {
    auto win = window.get_window();
    auto pixels = Gdk::Pixbuf::create(win, 0, 0, win->get_width(), win->get_height());
    const std::string path = ::testing::TempDir() + name;
    pixels->save(path, "png");
    return path;
  }
  std::string pathOf(Tsid table) {
    for (const auto& p : graph->vertices())
      if (p.tableId() == table) return p.id();
    return {};
  }
  // The tables of the top-level entries, in the order shown ("tabs" for a tab group).
  std::vector<std::string> shownOrder() {
    std::vector<std::string> out;
    for (const auto& item : working->page().dataViews().entries().items()) {
      if (const auto* d = std::get_if<DataViewFlatItem>(&item)) {
        out.push_back(d->node->data.path.table->name());
      } else {
        out.push_back("tabs");
      }
    }
    return out;
  }
  FormDataViewFrame* frameAt(int index) {
    auto* provider = dynamic_cast<TableBlocProvider*>(working->page().dataViews().entries().entryView(index));
    return provider ? dynamic_cast<FormDataViewFrame*>(provider->child()) : nullptr;
  }
  // The frame of the first top-level entry showing that table.
  FormDataViewFrame* frameOf(Tsid table) {
    auto& entries = working->page().dataViews().entries();
    for (int i = 0; i < static_cast<int>(entries.items().size()); ++i)
      if (auto* frame = frameAt(i); frame && frame->tableId() == table) return frame;
    return nullptr;
  }
  // The table of related rows a top-level entry shows for that table.
  FormTableView* tableViewOf(Tsid table) {
    auto* frame = frameOf(table);
    if (!frame) return nullptr;
    for (Gtk::Widget* child : frame->body().get_children())
      if (auto* view = dynamic_cast<FormTableView*>(child)) return view;
    return nullptr;
  }
  std::string grabWidget(Gtk::Widget& widget, const std::string& name) {
    auto win = widget.get_window();
    auto pixels = Gdk::Pixbuf::create(win, 0, 0, win->get_width(), win->get_height());
    const std::string path = ::testing::TempDir() + name;
    pixels->save(path, "png");
    return path;
  }

  std::shared_ptr<PageFormService> formService = std::make_shared<PageFormService>();
  std::shared_ptr<FormBloc> form;
  std::shared_ptr<WorkingAreaBloc> area;
  std::shared_ptr<UiConfigsBloc> layout;
  std::vector<FormUiConfigs> stored;
  // What the tables store, such as their columns' order.
  std::vector<FormUiConfigs> tableStored;
  // Columns the form shows besides the four every test has.
  std::vector<Tsid> moreColumns;
  // The user's right to write the records; none: he may.
  std::function<Future<bool>()> mayWriteRecords;
  StreamController<FormVisualizationMode> modes = StreamController<FormVisualizationMode>::broadcast();
  std::shared_ptr<core::UserPreferences> preferences = std::make_shared<core::UserPreferences>(
      platform::prefs::PreferencesStore::forFile(std::filesystem::path(dir.path()) / "prefs.json"));
  std::shared_ptr<core::EventBroker> broker = core::makeEventBroker();
  std::vector<std::string> asked;
  std::optional<bool> confirmAnswer;
  std::optional<bool> deleteEverywhere;
  int deletionsAsked = 0;
  std::shared_ptr<platform::async::Completer<std::optional<std::string>>> picked =
      std::make_shared<platform::async::Completer<std::optional<std::string>>>();
  Gtk::Window window;
  std::unique_ptr<FormWorkingArea> working;
};

}  // namespace veltra::document_manager
