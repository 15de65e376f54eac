// A form's page in a real window over user-defined tables of a real encrypted file (Players, with Contracts and
// Clubs hung off it): the settings bar and its stored choice, the page of the template's format, entries picked up
// only by their handles and never while locked, the order a drop stores, selection by click, and the empty-form bar.

#include <algorithm>
#include <cmath>
#include <string>

#include "form_page_fixture.h"
#include "veltra/core/shared/theme/app_theme.h"

namespace veltra::document_manager {
namespace {

TEST_F(FormPageViewTest, ATemplateIsLaidOutOnItsPageAndReorderedOnlyByItsHandles) {
  open(FormMode::formatting);
  show();
  platform::async::Loop::Scope scope(host.loop);
  auto& page = working->page();

  // The settings bar shows until closed; the A4 page, its caption, and the box around it with the margins.
  EXPECT_TRUE(working->toolbar().shown());
  EXPECT_TRUE(fpt::showsText(working->toolbar(), "Component settings"));
  ASSERT_NE(page.caption(), nullptr);
  EXPECT_EQ(page.caption()->get_text(), formatLocalizedName(persistence::FormatType::a4, core::Locale("en", "GB")));
  const auto size = area->state().stored->logicalPixelsSize;
  EXPECT_EQ(page.sheet().get_allocated_width(), static_cast<int>(size.width));
  EXPECT_EQ(page.sheet().get_allocated_height(), static_cast<int>(size.height));
  EXPECT_FALSE(page.emptyFormInfo().get_visible());

  const auto before = shownOrder();
  ASSERT_GE(before.size(), 2u) << "the root and what hangs off it";
  EXPECT_EQ(before.front(), "Players2");
  FormDataViewFrame* first = frameAt(0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isRoot());
  EXPECT_TRUE(first->dragIcon().get_mapped());
  const std::string look = grab("form_page_formatting.png");

  // Pulled by its title, the entry stays where it is and nothing is stored.
  auto& list = page.dataViews().entries().list();
  Gtk::Widget* last = list.entry(list.count() - 1);
  fpt::drag(first->title(), 5, 5, *last, 10, last->get_allocated_height() - 2);
  calm();
  EXPECT_EQ(shownOrder(), before);
  EXPECT_TRUE(stored.empty());

  // Pulled by its handle to the end: shown last, and the working area stores it last.
  fpt::drag(first->dragIcon(), 5, 5, *last, 10, last->get_allocated_height() - 2);
  ASSERT_TRUE(until([&] { return !stored.empty(); }));
  const auto after = shownOrder();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.back(), "Players2");
  const std::string root = pathOf(players);
  const auto shownRoot = area->state().getTableById(root);
  ASSERT_TRUE(shownRoot);
  for (const auto& [pathId, shown] : area->state().tablesMap()) {
    if (pathId != root) {
      EXPECT_LT(shown.index, shownRoot->index) << pathId;
    }
  }
  ASSERT_TRUE(stored.back().tableIndexes.find(players));

  // A click on an entry selects it, one on the page around it clears the choice.
  calm();
  FormDataViewFrame* moved = frameAt(list.count() - 1);
  ASSERT_NE(moved, nullptr);
  // Every card is outlined; the selected one in the primary colour.
  auto borderIs = [](FormDataViewFrame& frame, core::Color colour) {
    Gtk::Widget* card = frame.title().get_parent()->get_parent();
    auto style = card->get_style_context();
    const Gdk::RGBA shown = style->get_border_color(style->get_state());
    return std::abs(shown.get_red() - colour.red() / 255.0) < 0.01 &&
           std::abs(shown.get_green() - colour.green() / 255.0) < 0.01 &&
           std::abs(shown.get_blue() - colour.blue() / 255.0) < 0.01 && shown.get_alpha() > 0.99;
  };
  const auto& scheme = core::mainTheme().colorScheme;
  {
    // The press selects; the release only ends it.
    fpt::PointerGesture press(moved->title(), 5, 5);
    ASSERT_TRUE(until([&] { return moved->selected(); }));
    EXPECT_EQ(area->state().selectedFormComponentId, std::optional<std::string>(root));
    press.release();
  }
  calm();
  EXPECT_TRUE(moved->selected());
  EXPECT_TRUE(borderIs(*moved, scheme.primary));
  EXPECT_TRUE(borderIs(*frameAt(0), scheme.outline)) << "the others stay outlined";
  calm();
  grab("form_page_selected.png");
  fpt::click(working->scroller(), 5, working->scroller().get_allocated_height() - 5);
  ASSERT_TRUE(until([&] { return !area->state().selectedFormComponentId && !moved->selected(); }));
  EXPECT_TRUE(borderIs(*moved, scheme.outline));

  // Previewed: no handles, no drags, no selection.
  inPreview(true);
  ASSERT_TRUE(until([&] { return area->state().isPreview && !moved->dragIcon().get_visible(); }));
  const std::size_t writes = stored.size();
  const auto locked = shownOrder();
  fpt::drag(*moved, 5, 5, *list.entry(0), 10, 2);
  fpt::click(moved->title());
  calm();
  EXPECT_EQ(shownOrder(), locked);
  EXPECT_EQ(stored.size(), writes);
  EXPECT_FALSE(area->state().selectedFormComponentId);

  // Closing the settings bar is remembered: the next form laid out shows none.
  inPreview(false);
  fpt::click(working->toolbar().close());
  ASSERT_TRUE(until([&] { return !working->toolbar().shown(); }));
  FormToolbarWidget again(context().toolbar, true, false);
  ASSERT_TRUE(until([&] { return !again.shown(); }));
  (void)look;
}

TEST_F(FormPageViewTest, ATableCardReachesANewWidthOver300MillisecondsOrAtOnceWithoutAnimations) {
  auto frames = std::make_shared<platform::ui::FakeFrameClock>();
  clock = frames;
  struct Animations {
    explicit Animations(bool on) { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", on, nullptr); }
    ~Animations() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr); }
  } animations(TRUE);
  open(FormMode::formatting);
  show();
  FormDataViewFrame* card = frameAt(0);
  ASSERT_NE(card, nullptr);
  const int before = card->get_allocated_width();
  ASSERT_GT(before, 1);
  auto settle = [&] {
    frames->pump();
    fpt::iterateFrames(window, 2);
  };
  // Content 200 wider than the card was.
  auto* wider = Gtk::manage(new Gtk::Box());
  wider->set_size_request(before + 200, 4);
  card->body().pack_start(*wider, false, false);
  wider->show();
  settle();
  int minimum = 0, target = 0;
  gtk_widget_get_preferred_width(GTK_WIDGET(card->get_child()->gobj()), &minimum, &target);
  ASSERT_GE(target, before + 200);
  EXPECT_LT(card->get_allocated_width(), before + 40) << "no jump to the new width";
  frames->advance(150);
  fpt::iterateFrames(window, 2);
  const int halfway = card->get_allocated_width();
  EXPECT_GT(halfway, before + 40);
  EXPECT_LT(halfway, target - 40);
  EXPECT_EQ(card->get_child()->get_allocated_width(), target) << "the content keeps its own width, cut to the card";
  std::cout << "screenshot " << grab("form_card_widening.png") << std::endl;
  frames->advance(200);
  fpt::iterateFrames(window, 2);
  EXPECT_EQ(card->get_allocated_width(), target);
  EXPECT_EQ(card->shownWidth(), target);
  std::cout << "screenshot " << grab("form_card_widened.png") << std::endl;

  // With the desktop's animations off, the card takes a new width at once.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  delete wider;  // out of the card with it
  fpt::iterateFrames(window, 2);
  EXPECT_EQ(card->get_allocated_width(), before);
}

TEST_F(FormPageViewTest, AnInstanceShowsNoSettingsBarNorHandlesAndALandscapePageLiesOnItsSide) {
  open(FormMode::presentation, OrientationValue::landscape);
  show();
  platform::async::Loop::Scope scope(host.loop);
  EXPECT_FALSE(working->toolbar().shown());
  const auto g = formPageGeometry(area->state());
  const auto size = area->state().stored->logicalPixelsSize;
  EXPECT_EQ(g.pageWidth, size.height);
  EXPECT_EQ(g.pageHeight, size.width);
  EXPECT_EQ(working->page().sheet().get_allocated_width(), static_cast<int>(size.height));
  FormDataViewFrame* first = frameAt(0);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->dragIcon().get_visible());
  EXPECT_THROW(formPageGeometry(WorkingAreaState{}), std::logic_error);
  grab("form_page_presentation.png");
}

TEST_F(FormPageViewTest, AStoredFormIsShownOnceItsDataLoadsAndAFailedLoadSaysSo) {
  openView({playerName, goalsColumn, termColumn, clubName});
  FormDocument document = a4Document(kPageForm);
  document.name = "Squad";
  FormBlocInitData data;
  data.dataView = formView;
  data.formId = kPageForm;
  data.graph = graph;
  data.rootTableId = players;
  data.tableIds = {players, contracts, clubs};
  data.dataSourceRelations = run([&] { return source->schemaRelations(); });
  std::vector<Tsid> asked;
  platform::async::Loop::Scope scope(host.loop);
  FormDocumentWorkingAreaDeps deps;
  deps.toolbar.preferences = preferences;
  auto completer = std::make_shared<platform::async::Completer<FormBlocInitData>>();
  deps.initData = [&](Tsid id) {
    asked.push_back(id);
    return completer->future();
  };
  auto loaded = std::make_unique<FormDocumentWorkingArea>(document, false, deps);
  window.add(*loaded);
  window.show_all();
  // Loading: neither the page nor a message yet.
  calm();
  EXPECT_EQ(asked, std::vector<Tsid>{kPageForm});
  EXPECT_EQ(loaded->workingArea(), nullptr);
  EXPECT_EQ(loaded->failure(), nullptr);
  completer->complete(data);
  ASSERT_TRUE(until([&] { return loaded->workingArea() != nullptr; }));
  ASSERT_TRUE(loaded->form());
  EXPECT_EQ(loaded->form()->state().mode, FormMode::formatting);
  EXPECT_EQ(loaded->form()->state().name, "Squad");
  ASSERT_TRUE(until([&] { return !loaded->workingArea()->page().dataViews().entries().items().empty(); }));
  EXPECT_TRUE(loaded->workingArea()->toolbar().shown());
  window.remove();
  loaded.reset();
  calm();

  // A load that fails, or answers a form without a name, leaves the message in its place.
  for (bool named : {true, false}) {
    FormDocument d = document;
    if (!named) d.name.reset();
    deps.initData = [&](Tsid) {
      if (named) return Future<FormBlocInitData>::error(std::make_exception_ptr(std::runtime_error("gone")));
      return Future<FormBlocInitData>::value(data);
    };
    deps.locale = core::Locale("pt", "PT");
    FormDocumentWorkingArea failing(d, true, deps);
    ASSERT_TRUE(until([&] { return failing.failure() != nullptr; })) << named;
    EXPECT_EQ(failing.failure()->get_text(), "Ocorreu um erro a carregar o formulário.");
    EXPECT_EQ(failing.workingArea(), nullptr);
  }
}

// Contracts reach Players twice, as their player and as their agent: one tab per way.
class FormTabsViewTest : public FormPageViewTest {
 protected:
  FormTabsViewTest() { agent = relate(persistence::RelationType::manyToOne, contracts, players, true, "agent").id; }
  FormRamificationTabs* tabsAt(int& position) {
    const auto& items = working->page().dataViews().entries().items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (std::holds_alternative<RamificationFlatItem>(items[i])) {
        position = static_cast<int>(i);
        return dynamic_cast<FormRamificationTabs*>(working->page().dataViews().entries().entryView(position));
      }
    }
    return nullptr;
  }
  Tsid agent;
};

TEST_F(FormTabsViewTest, ATabGroupShowsOneTabPerWayAndMovesAllItsTablesAtOnce) {
  open(FormMode::formatting);
  show();
  platform::async::Loop::Scope scope(host.loop);
  int position = -1;
  FormRamificationTabs* tabs = tabsAt(position);
  ASSERT_NE(tabs, nullptr) << "the two ways make a tab group";
  ASSERT_EQ(tabs->tabCount(), 2);
  std::vector<std::string> labels{tabs->tab(0).get_label(), tabs->tab(1).get_label()};
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"agent", "player"}));
  EXPECT_EQ(tabs->selectedTab(), 0);
  EXPECT_TRUE(tabs->tab(0).get_active());
  EXPECT_TRUE(tabs->dragIndicator().get_mapped());
  ASSERT_NE(tabs->shownList(), nullptr);
  EXPECT_EQ(tabs->shownList()->items().size(), 1u);

  // The other tab shows its own entries and selects the group.
  fpt::click(tabs->tab(1));
  ASSERT_TRUE(until([&] { return tabs->selected(); }));
  EXPECT_EQ(tabs->selectedTab(), 1);
  EXPECT_FALSE(tabs->tab(0).get_active());
  EXPECT_EQ(area->state().selectedFormComponent, std::optional<FormComponent>(FormComponent::ramification));
  EXPECT_EQ(area->state().selectedFormComponentId, std::optional<std::string>(tabs->ramificationId()));
  calm();
  grab("form_page_tabs.png");

  // Dragged by its bar's handle to the top: both ways' tables take the same index, first.
  auto& list = working->page().dataViews().entries().list();
  ASSERT_GT(position, 0);
  std::vector<std::string> entries;
  for (const auto& [pathId, table] :
       flatItemEntries(working->page().dataViews().entries().items()[static_cast<std::size_t>(position)])) {
    EXPECT_EQ(table, contracts);
    entries.push_back(pathId);
  }
  ASSERT_EQ(entries.size(), 2u);
  fpt::drag(tabs->dragIndicator(), 5, 5, *list.entry(0), 10, 2);
  ASSERT_TRUE(until([&] { return !stored.empty(); }));
  calm();
  EXPECT_TRUE(std::holds_alternative<RamificationFlatItem>(working->page().dataViews().entries().items().front()));
  for (const auto& pathId : entries) {
    const auto shown = area->state().getTableById(pathId);
    ASSERT_TRUE(shown) << pathId;
    EXPECT_EQ(shown->index, 0) << pathId;
  }
  const auto root = area->state().getTableById(pathOf(players));
  ASSERT_TRUE(root);
  EXPECT_GT(root->index, 0);
}

TEST_F(FormTabsViewTest, InPresentationATabGroupOnlySwitchesTabs) {
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  int position = -1;
  FormRamificationTabs* tabs = tabsAt(position);
  ASSERT_NE(tabs, nullptr);
  EXPECT_FALSE(tabs->dragIndicator().get_visible());
  fpt::click(tabs->tab(1));
  ASSERT_TRUE(until([&] { return tabs->selectedTab() == 1; }));
  calm();
  EXPECT_FALSE(area->state().selectedFormComponentId);
  EXPECT_FALSE(tabs->selected());
}

// Ten players: the record navigation's end buttons show.
class FormHeaderViewTest : public FormPageViewTest {
 protected:
  FormHeaderViewTest() { fillPlayers(9, club("SC")); }
  FormRecordHeader& header() { return working->page().header(); }
  std::string position() { return header().position() ? std::string(header().position()->get_text()) : std::string(); }
  void click(Gtk::Button* b) {
    ASSERT_NE(b, nullptr);
    fpt::click(*b);
  }
};

TEST_F(FormHeaderViewTest, TheHeaderMovesBetweenRecordsAndItsActionsChangeTheRecordMode) {
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return form->state().totalRecords == 10; }));
  ASSERT_TRUE(until([&] { return position() == "Record 1/10"; }));
  // The ways to move on screen, by name, in their order: only those the record's place offers.
  auto waysShown = [&] {
    std::vector<std::string> out;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (w.get_mapped() && dynamic_cast<Gtk::Button*>(&w) && w.get_name().rfind("dm_record_", 0) == 0)
        out.push_back(w.get_name());
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (Gtk::Widget* child : c->get_children()) walk(*child);
    };
    walk(header());
    return out;
  };
  const std::vector<std::string> atStart{"dm_record_next", "dm_record_last"};
  const std::vector<std::string> between{"dm_record_first", "dm_record_previous", "dm_record_next", "dm_record_last"};
  const std::vector<std::string> atEnd{"dm_record_first", "dm_record_previous"};
  EXPECT_EQ(waysShown(), atStart);
  EXPECT_EQ(header().firstButton(), nullptr);
  EXPECT_EQ(header().previousButton(), nullptr);
  ASSERT_NE(header().lastButton(), nullptr);
  for (Gtk::Button* b : {header().deleteButton(), header().duplicateButton(), header().editButton(),
                         header().createButton()}) {
    ASSERT_NE(b, nullptr);
    // A stored form's controls carry no automation names.
    EXPECT_EQ(b->get_name().find("ddm_"), std::string::npos);
  }
  grab("form_header_view.png");

  // Where a way to move sits in the header: the ways that come and go at the ends never push it aside.
  auto placeOf = [&](Gtk::Widget* w) {
    int x = -1, y = -1;
    if (w) w->translate_coordinates(header(), 0, 0, x, y);
    return x;
  };
  fpt::iterateFrames(header(), 2);
  const int nextAtStart = placeOf(header().nextButton());
  click(header().nextButton());
  ASSERT_TRUE(until([&] { return position() == "Record 2/10"; }));
  fpt::iterateFrames(header(), 2);
  EXPECT_EQ(placeOf(header().nextButton()), nextAtStart) << "the next button moved under the pointer";
  // Between the ends the same ways to move stay, and each still moves from the record shown now.
  click(header().nextButton());
  ASSERT_TRUE(until([&] { return position() == "Record 3/10"; }));
  fpt::iterateFrames(header(), 2);
  EXPECT_EQ(placeOf(header().nextButton()), nextAtStart);
  for (Gtk::Button* b : {header().firstButton(), header().previousButton(), header().nextButton(),
                         header().lastButton()}) {
    EXPECT_NE(b, nullptr);
  }
  EXPECT_EQ(waysShown(), between);
  click(header().previousButton());
  ASSERT_TRUE(until([&] { return position() == "Record 2/10"; }));
  click(header().lastButton());
  ASSERT_TRUE(until([&] { return position() == "Record 10/10"; }));
  EXPECT_NE(header().firstButton(), nullptr);
  EXPECT_EQ(header().nextButton(), nullptr);
  EXPECT_EQ(waysShown(), atEnd);
  click(header().firstButton());
  ASSERT_TRUE(until([&] { return position() == "Record 1/10"; }));
  EXPECT_EQ(waysShown(), atStart);
  EXPECT_EQ(header().previousButton(), nullptr);

  // Deleting asks first; a dismissed question deletes nothing.
  confirmAnswer = false;
  click(header().deleteButton());
  calm();
  ASSERT_EQ(asked, std::vector<std::string>{"Are you sure you want to delete the record?"});
  EXPECT_EQ(form->state().totalRecords, 10);
  confirmAnswer = true;
  click(header().deleteButton());
  ASSERT_TRUE(until([&] { return form->state().totalRecords == 9 && position() == "Record 1/9"; }));
  EXPECT_EQ(header().lastButton(), nullptr);

  // The duplicate shortcut copies the record while the view's actions show.
  broker->publish<core::KeyboardShortcutEvent>(std::type_index(typeid(core::DuplicateIntent)));
  ASSERT_TRUE(until([&] { return form->state().totalRecords == 10; }));

  // Editing: revert, cancel and save; no navigation. A squad without the players' training loads and GPS data
  // cannot take a GPS session file: no import is offered.
  click(header().editButton());
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::edit && header().saveButton(); }));
  EXPECT_EQ(header().position(), nullptr);
  ASSERT_NE(header().revertButton(), nullptr);
  EXPECT_EQ(header().revertButton()->get_label(), "Discard changes");
  ASSERT_NE(header().cancelButton(), nullptr);
  EXPECT_EQ(header().importButton(), nullptr);
  grab("form_header_edit.png");
  // The shortcut does nothing while editing.
  broker->publish<core::KeyboardShortcutEvent>(std::type_index(typeid(core::DuplicateIntent)));
  calm();
  EXPECT_EQ(form->state().totalRecords, 10);

  // A failing check keeps the record being written; once all pass, saving ends the write.
  bool valid = false;
  working->page().validation()->add("goals", [&] { return valid; });
  header().save();
  calm();
  EXPECT_EQ(form->state().recordMode, RecordMode::edit);
  valid = true;
  header().save();
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::view; }));

  // Creating, then cancelling after the question.
  click(header().createButton());
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::newRecord && header().revertButton(); }));
  EXPECT_EQ(header().revertButton()->get_label(), "Clear fields");
  click(header().cancelButton());
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::view; }));
  EXPECT_EQ(asked.back(), "Are you sure you want to cancel?");
}

// The players' form with their training loads and GPS data: a record being written is offered "Import GPS", busy
// while the file is picked; no file, nothing imported. A record only looked at is offered none.
class FormHeaderGpsViewTest : public FormHeaderViewTest {
 protected:
  FormHeaderGpsViewTest() {
    const Tsid squad = newTable("Jogadores"), loads = newTable("Carga de Treino"), figures = newTable("Dados GPS");
    relate(persistence::RelationType::manyToOne, squad, players, true, "roster");
    relate(persistence::RelationType::manyToOne, loads, players, true, "player");
    relate(persistence::RelationType::manyToOne, figures, loads, true, "load");
    moreColumns = {textColumn(squad, "Nº", persistence::DynamicColumnType::number),
                   textColumn(loads, "Data", persistence::DynamicColumnType::date),
                   textColumn(figures, "Sprints", persistence::DynamicColumnType::number)};
  }
};

TEST_F(FormHeaderGpsViewTest, AFormWithThePlayersLoadsAndGpsDataOffersTheImportWhileARecordIsWritten) {
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return form->state().totalRecords == 10 && header().editButton(); }));
  EXPECT_EQ(header().importButton(), nullptr);
  click(header().editButton());
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::edit && header().importButton(); }));
  EXPECT_EQ(header().importButton()->get_label(), "Import GPS");
  click(header().importButton());
  ASSERT_TRUE(until([&] { return header().importButton() && !header().importButton()->get_sensitive(); }));
  picked->complete(std::nullopt);
  ASSERT_TRUE(until([&] { return header().importButton() && header().importButton()->get_sensitive(); }));
  EXPECT_EQ(form->state().recordMode, RecordMode::edit);
  // A chooser that fails to open leaves the button offered again, not busy for good.
  picked = std::make_shared<platform::async::Completer<std::optional<std::string>>>();
  click(header().importButton());
  ASSERT_TRUE(until([&] { return header().importButton() && !header().importButton()->get_sensitive(); }));
  picked->completeError(std::make_exception_ptr(std::runtime_error("no file chooser")));
  ASSERT_TRUE(until([&] { return header().importButton() && header().importButton()->get_sensitive(); }));
  EXPECT_EQ(form->state().recordMode, RecordMode::edit);
}

// A member who may only read the form moves through its records and is offered nothing that writes them, before
// his right is known as after; the duplicate shortcut copies nothing either.
TEST_F(FormHeaderViewTest, AReaderIsOfferedNoWritingOfTheRecords) {
  auto right = std::make_shared<platform::async::Completer<bool>>();
  mayWriteRecords = [right] { return right->future(); };
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return form->state().totalRecords == 10 && position() == "Record 1/10"; }));
  auto offered = [&] {
    int n = 0;
    for (Gtk::Button* b : {header().deleteButton(), header().duplicateButton(), header().editButton(),
                           header().createButton(), header().saveButton(), header().importButton()})
      n += b != nullptr;
    return n;
  };
  EXPECT_EQ(offered(), 0) << "offered before the right is known";
  right->complete(false);
  calm();
  EXPECT_EQ(offered(), 0);
  click(header().nextButton());
  ASSERT_TRUE(until([&] { return position() == "Record 2/10"; }));
  EXPECT_EQ(offered(), 0);
  broker->publish<core::KeyboardShortcutEvent>(std::type_index(typeid(core::DuplicateIntent)));
  calm();
  EXPECT_EQ(form->state().totalRecords, 10);
  grab("form_header_reader.png");
}

TEST_F(FormHeaderViewTest, MovingKeepsTheRecordsActionsAndShowsTheWaysToMoveFromTheRecordReached) {
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return position() == "Record 1/10"; }));
  const std::vector<Gtk::Button*> actions{header().deleteButton(), header().duplicateButton(), header().editButton(),
                                          header().createButton()};
  struct Move {
    const char* way;
    std::string reached;
    bool first, previous, next, last;
  };
  const std::vector<Move> moves{{"next", "Record 2/10", false, true, true, true},
                                {"last", "Record 10/10", true, true, false, false},
                                {"previous", "Record 9/10", true, true, true, false},
                                {"first", "Record 1/10", false, false, true, true}};
  for (const auto& m : moves) {
    const std::string way = m.way;
    Gtk::Button* b = way == "next"       ? header().nextButton()
                     : way == "last"     ? header().lastButton()
                     : way == "previous" ? header().previousButton()
                                         : header().firstButton();
    click(b);
    ASSERT_TRUE(until([&] { return position() == m.reached; })) << m.way;
    calm();
    EXPECT_EQ(header().firstButton() != nullptr, m.first) << m.way;
    EXPECT_EQ(header().previousButton() != nullptr, m.previous) << m.way;
    EXPECT_EQ(header().nextButton() != nullptr, m.next) << m.way;
    EXPECT_EQ(header().lastButton() != nullptr, m.last) << m.way;
    // The record's actions stay the same buttons whichever record is reached.
    EXPECT_EQ((std::vector<Gtk::Button*>{header().deleteButton(), header().duplicateButton(), header().editButton(),
                                         header().createButton()}),
              actions)
        << m.way;
  }
  // A kept action still acts, on the record shown now.
  click(header().duplicateButton());
  ASSERT_TRUE(until([&] { return form->state().totalRecords == 11; }));

  // Another mode replaces them: editing shows its own actions and no way to move; leaving it brings both back.
  click(header().editButton());
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::edit && header().saveButton(); }));
  EXPECT_EQ(header().deleteButton(), nullptr);
  EXPECT_EQ(header().position(), nullptr);
  EXPECT_EQ(header().nextButton(), nullptr);
  ASSERT_NE(header().cancelButton(), nullptr);
  confirmAnswer = true;
  click(header().cancelButton());
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::view && header().deleteButton(); }));
  EXPECT_EQ(header().saveButton(), nullptr);
  ASSERT_TRUE(until([&] { return !position().empty(); }));
  EXPECT_EQ(position(), "Record " + std::to_string(form->state().currentFormRecordIndex + 1) + "/11");
}

TEST_F(FormHeaderViewTest, LaidOutTheHeaderShowsTheStructureAndInPreviewNothingOnTheLeft) {
  open(FormMode::formatting);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_NE(header().structure(), nullptr);
  EXPECT_EQ(header().structure()->get_text(), "Structure Fixed");
  EXPECT_EQ(header().saveButton(), nullptr);
  EXPECT_EQ(header().position(), nullptr);
  inPreview(true);
  ASSERT_TRUE(until([&] { return header().structure() == nullptr; }));
}

// Ana holds seven contracts, more than the five rows a table shows.
class FormTableViewTest : public FormPageViewTest {
 protected:
  FormTableViewTest() {
    const Tsid sc = club("SC");
    const Tsid eva = player("Eva", sc, 1);
    for (int i = 0; i < 6; ++i) contract(eva, "E" + std::to_string(i));
  }
  FormTableView* contractsTable() {
    auto& entries = working->page().dataViews().entries();
    for (int i = 0; i < static_cast<int>(entries.items().size()); ++i) {
      auto* provider = dynamic_cast<TableBlocProvider*>(entries.entryView(i));
      auto* frame = provider ? dynamic_cast<FormDataViewFrame*>(provider->child()) : nullptr;
      if (!frame || frame->tableId() != contracts) continue;
      for (Gtk::Widget* child : frame->body().get_children())
        if (auto* table = dynamic_cast<FormTableView*>(child)) return table;
    }
    return nullptr;
  }
  // Goes to the record with that many contracts.
  void showRecordWith(std::size_t contractsShown) {
    for (int i = 0; i < 3; ++i) {
      auto* t = contractsTable();
      if (t && t->column(0) && t->column(0)->rowCount() == contractsShown) return;
      form->add<NavigateToFormRecord>(NavigationOperation::next);
      until([&] {
        auto* n = contractsTable();
        return n && n->column(0) && n->column(0)->rowCount() == contractsShown;
      });
    }
  }
};

TEST_F(FormTableViewTest, RelatedRowsShowInColumnsThatScrollTogetherAndBuildOnlyTheRowsInView) {
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return contractsTable() && contractsTable()->column(0) &&
                                 contractsTable()->column(0)->rowCount() > 0; }));
  showRecordWith(6);
  FormTableView* table = contractsTable();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->columnCount(), 1) << "the view chose the term only";
  EXPECT_EQ(std::string(table->header(0)->get_text()), "term");
  auto* terms = table->column(0);
  ASSERT_EQ(terms->rowCount(), 6u) << "read: no entry row";
  EXPECT_EQ(table->deleteColumn(), nullptr);
  EXPECT_EQ(table->footer(), nullptr);
  // Five rows fit: the sixth has no widget until scrolled to.
  calm();
  EXPECT_EQ(terms->cellWidget(5, 0), nullptr);
  std::vector<std::string> shown;
  for (std::size_t r = 0; r < 5; ++r) {
    // A value only shown is painted by the column, with no widget of its own.
    EXPECT_EQ(terms->cellContent(r, 0), nullptr) << r;
    const auto text = terms->paintedText(r, 0);
    ASSERT_TRUE(text) << r;
    shown.push_back(*text);
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown.front().substr(0, 1), "E");
  grab("form_table_view.png");

  // Editing: the delete column follows the rows and scrolls with them.
  form->add<StartEditRecord>();
  ASSERT_TRUE(until([&] {
    return contractsTable() && contractsTable()->deleteColumn() && contractsTable()->column(0)->rowCount() == 7;
  }));
  table = contractsTable();
  auto* deletes = table->deleteColumn();
  terms = table->column(0);
  EXPECT_EQ(terms->rowCount(), 7u) << "with the entry row";
  EXPECT_EQ(deletes->rowCount(), 7u) << "a button per row and the filler";
  terms->setScrollOffset(52);
  ASSERT_TRUE(until([&] { return deletes->scrollOffset() == 52; }));
  deletes->setScrollOffset(0);
  ASSERT_TRUE(until([&] { return terms->scrollOffset() == 0; }));
  calm();
  grab("form_table_edit.png");

  // A row deleted: dismissed, nothing; just here, it leaves the record; everywhere, it leaves its table too.
  const std::string dbContracts = "SELECT COUNT(*) FROM " + persistence::dynamicTableName(contracts);
  const auto before = count(dbContracts);
  auto rowKey = [&](std::size_t i) { return orderedTableRows(contractsTable()->tableBloc()->state())[i]->rowId(); };
  auto shownRows = [&] { return contractsTable()->tableBloc()->state().rows->size(); };
  const bool insertOnly = contractsTable()->tableBloc()->state().mode == TableElementMode::insert;
  if (insertOnly) {
    // A table that only inserts deletes at once.
    contractsTable()->deleteRow(rowKey(0));
    ASSERT_TRUE(until([&] { return shownRows() == 5u; }));
    EXPECT_EQ(deletionsAsked, 0);
  } else {
    deleteEverywhere.reset();
    contractsTable()->deleteRow(rowKey(0));
    calm();
    EXPECT_EQ(shownRows(), 6u);
    EXPECT_EQ(deletionsAsked, 1);
    deleteEverywhere = false;
    contractsTable()->deleteRow(rowKey(0));
    ASSERT_TRUE(until([&] { return shownRows() == 5u; }));
    deleteEverywhere = true;
    contractsTable()->deleteRow(rowKey(0));
    ASSERT_TRUE(until([&] { return shownRows() == 4u; }));
    // Both changes wait for the save; saved, only the second removed a contract.
    form->add<EndRecordWrite>();
    ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::view; }));
    EXPECT_EQ(count(dbContracts), before - 1);
  }
}

// The colour the window drew at (x, y) of a widget.
core::Color fpvShownPixel(Gtk::Window& window, Gtk::Widget& widget, int x, int y) {
  int wx = 0, wy = 0;
  EXPECT_TRUE(widget.translate_coordinates(window, x, y, wx, wy));
  auto pixels = Gdk::Pixbuf::create(window.get_window(), wx, wy, 1, 1);
  const guint8* p = pixels->get_pixels();
  return core::Color(0xFF000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]);
}

bool fpvNear(core::Color a, core::Color b) {
  return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

// Which sides of a widget carry the outline-variant line, read off what was drawn (middle of each side).
std::string fpvLinedSides(Gtk::Window& window, Gtk::Widget& widget) {
  const auto line = core::mainTheme().colorScheme.outlineVariant;
  const int w = widget.get_allocated_width(), h = widget.get_allocated_height();
  std::string out;
  if (fpvNear(fpvShownPixel(window, widget, w / 2, 0), line)) out += "top ";
  if (fpvNear(fpvShownPixel(window, widget, w - 1, h / 2), line)) out += "right ";
  if (fpvNear(fpvShownPixel(window, widget, w / 2, h - 1), line)) out += "bottom ";
  if (fpvNear(fpvShownPixel(window, widget, 0, h / 2), line)) out += "left ";
  return out;
}

TEST_F(FormTableViewTest, HeadersTheDeleteColumnAndAnEmptyTablesFooterAreClosedByTheirLines) {
  player("Rui", club("RC"), 0);
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return contractsTable() && contractsTable()->column(0); }));
  // Goes from record to record until the contracts table shows that many rows.
  auto reach = [&](std::size_t rows) {
    form->add<NavigateToFormRecord>(NavigationOperation::first);
    calm();
    for (int i = 0; i < 4; ++i) {
      auto* t = contractsTable();
      if (t && t->column(0) && t->column(0)->rowCount() == rows) return;
      form->add<NavigateToFormRecord>(NavigationOperation::next);
      calm();
    }
  };
  // A player without contracts: the empty table says so in a band closed left, right and below.
  reach(0);
  ASSERT_NE(contractsTable()->footer(), nullptr);
  EXPECT_EQ(std::string(contractsTable()->footer()->get_text()), "No data");
  ASSERT_NE(contractsTable()->footerBand(), nullptr);
  calm();
  fpt::iterateFrames(window, 2);
  EXPECT_EQ(fpvLinedSides(window, *contractsTable()->footerBand()), "right bottom left ");
  EXPECT_EQ(contractsTable()->footerBand()->get_allocated_height(), 52);
  // The one header is the last column: closed on every side.
  EXPECT_EQ(fpvLinedSides(window, *contractsTable()->columnLabel(0)), "top right bottom left ");

  // Edited: the delete column's header is closed all round, its cells and the filler left, right and below; the
  // header before it is open on its right.
  reach(6);
  form->add<StartEditRecord>();
  ASSERT_TRUE(until([&] { return contractsTable() && contractsTable()->deleteColumn() && contractsTable()->deleteHeader(); }));
  calm();
  fpt::iterateFrames(window, 3);
  auto* table = contractsTable();
  EXPECT_EQ(fpvLinedSides(window, *table->columnLabel(0)), "top bottom left ");
  EXPECT_EQ(fpvLinedSides(window, *table->deleteHeader()), "top right bottom left ");
  ASSERT_EQ(table->deleteColumn()->rowCount(), 7u) << "six buttons and the filler";
  EXPECT_EQ(table->deleteColumn()->get_allocated_height(), table->column(0)->get_allocated_height())
      << "as high as the rows beside it";
  ASSERT_NE(table->deleteColumn()->cellContent(4, 0), nullptr) << "every row in view has its button";
  auto* button = table->deleteColumn()->cellContent(0, 0);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(fpvLinedSides(window, *button), "right bottom left ");
  grab("form_table_lines.png");
}

TEST(FormNotSelectedWarning, TheTextStandsBesideItsGlyphOnTheWarningGround) {
  fpt::initToolkit();
  Gtk::Window window;
  window.set_default_size(520, 52);
  NotSelectedWarning warning({"Clubs", "Seasons"}, RecordMode::edit, false);
  warning.set_valign(Gtk::ALIGN_CENTER);
  window.add(warning);
  window.show_all();
  ASSERT_TRUE(fpt::iterateFrames(window, 3));
  EXPECT_EQ(std::string(warning.text().get_text()),
            "To add data, first choose a row in the table(s): [Clubs, Seasons]");
  const int w = warning.get_allocated_width(), h = warning.get_allocated_height();
  // The ground at the far end, past the text, is the warning's.
  EXPECT_TRUE(fpvNear(fpvShownPixel(window, warning, w - 6, h / 2), core::Color(kNotSelectedWarningGround)));
  EXPECT_TRUE(fpt::snapshot(window, ::testing::TempDir() + "form_not_selected_warning.png"));
  NotSelectedWarning viewed({"Clubs"}, RecordMode::view, true);
  EXPECT_EQ(std::string(viewed.text().get_text()), "Escolhe uma linha na(s) tabela(s): [Clubs]");
}

// The wheel over a table's rows on the sheet: rows that can move take it; rows that all show, or that reached their
// end, leave it to the page, which moves.
struct RowsWheel {
  const char* what;
  std::size_t contractsShown;
  int notches;
  bool rowsMove, pageMoves;
};

class FormTableWheelTest : public FormTableViewTest, public ::testing::WithParamInterface<RowsWheel> {};

TEST_P(FormTableWheelTest, TheWheelOverATablesRowsMovesThemOrElseThePage) {
  const RowsWheel& c = GetParam();
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return contractsTable() && contractsTable()->column(0) &&
                                 contractsTable()->column(0)->rowCount() > 0; }));
  showRecordWith(c.contractsShown);
  calm();
  auto* terms = contractsTable()->column(0);
  ASSERT_EQ(terms->rowCount(), c.contractsShown);
  auto page = working->scroller().get_vadjustment();
  ASSERT_GT(page->get_upper(), page->get_page_size()) << "the page is taller than the window";
  ASSERT_EQ(page->get_value(), 0);
  ASSERT_EQ(terms->scrollOffset(), 0);
  // The rows' middle lies in the window.
  Gtk::Widget& body = terms->body();
  int x = 0, y = 0;
  ASSERT_TRUE(body.translate_coordinates(working->scroller(), body.get_allocated_width() / 2,
                                         body.get_allocated_height() / 2, x, y));
  ASSERT_LT(y, working->scroller().get_allocated_height());
  for (int i = 0; i < c.notches; ++i) {
    fpt::wheel(body, GDK_SCROLL_DOWN, body.get_allocated_width() / 2, 10);
    calm();
  }
  EXPECT_EQ(terms->scrollOffset() > 0, c.rowsMove);
  EXPECT_EQ(page->get_value() > 0, c.pageMoves);
  if (c.pageMoves) {
    // Up again: the page follows back to its top once the rows are at theirs.
    for (int i = 0; i < 2 * c.notches; ++i) {
      fpt::wheel(body, GDK_SCROLL_UP, body.get_allocated_width() / 2, 10);
      calm();
    }
    EXPECT_EQ(terms->scrollOffset(), 0);
    EXPECT_EQ(page->get_value(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormTableWheelTest,
    ::testing::Values(RowsWheel{"OneRowAllShown", 1, 1, false, true},
                      RowsWheel{"SixRowsFiveShown", 6, 1, true, false},
                      RowsWheel{"SixRowsPastTheirEnd", 6, 2, true, true}),
    [](const ::testing::TestParamInfo<RowsWheel>& info) { return std::string(info.param.what); });

// Between records the table keeps its rows' places while the next record's rows are read: blank, never the
// previous record's values, never the empty footer, then the new record's rows. Rows read before come at once.
TEST_F(FormTableViewTest, AnotherRecordsRowsReplaceTheShownOnesWithoutShowingTheOldValuesOrNoData) {
  // After Ana and Eva: a record whose rows nothing has read yet.
  const Tsid ivo = player("Ivo", club("IC"), 9);
  for (int i = 0; i < 3; ++i) contract(ivo, "I" + std::to_string(i));
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return contractsTable() && contractsTable()->column(0) &&
                                 contractsTable()->column(0)->rowCount() > 0; }));
  auto texts = [&] {
    std::vector<std::string> out;
    auto* grid = contractsTable()->column(0);
    const auto shown = grid->shownRows();
    for (std::size_t r = shown.first; r < shown.last; ++r)
      if (const auto text = grid->paintedText(r, 0)) out.push_back(*text);
    return out;
  };
  struct Case {
    std::size_t from, to;
    std::string firstShown;  // of the rows read
    bool readBefore;         // the next record's rows were shown already
  };
  for (const Case& c : {Case{6, 3, "I", false}, Case{3, 6, "E", true}}) {
    showRecordWith(c.from);
    calm();
    FormTableView* table = contractsTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->column(0)->rowCount(), c.from);
    const auto before = table->tableBloc();
    const bool last = form->state().currentFormRecordIndex + 1 >= form->state().totalRecords;
    form->add<NavigateToFormRecord>(last ? NavigationOperation::previous : NavigationOperation::next);
    int waiting = 0;
    ASSERT_TRUE(until([&] {
      auto* now = contractsTable();
      if (!now || now->tableBloc() == before) return false;
      if (!now->tableBloc()->state().rowsRead) {
        ++waiting;
        // The old places, blank.
        EXPECT_EQ(now->column(0)->rowCount(), c.from);
        for (const auto& t : texts()) EXPECT_EQ(t, "") << c.from;
        EXPECT_EQ(now->footer(), nullptr);
        return false;
      }
      return now->column(0)->rowCount() == c.to;
    })) << c.from;
    if (!c.readBefore) {
      EXPECT_GT(waiting, 0) << "the rows came with the record: nothing was seen in between";
    }
    calm();
    const auto shown = texts();
    ASSERT_EQ(shown.size(), std::min<std::size_t>(c.to, 5)) << c.from;
    for (const auto& t : shown) EXPECT_EQ(t.substr(0, c.firstShown.size()), c.firstShown) << c.from;
  }
}

// The record's own entries under a root frame.
FormDataRowView* dataRowIn(FormDataViewFrame* root) {
  if (!root) return nullptr;
  for (Gtk::Widget* child : root->body().get_children())
    if (auto* row = dynamic_cast<FormDataRowView*>(child)) return row;
  return nullptr;
}

TEST_F(FormPageViewTest, TheRecordsOwnEntriesStayAcrossRecordsAndModesAndShowEachRecordsValues) {
  player("Bea", club("SC"), 5);
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  auto name = [&] {
    auto* row = dataRowIn(frameAt(0));
    return row && row->textField(0) ? std::string(row->textField(0)->entry().get_text()) : std::string();
  };
  ASSERT_TRUE(until([&] { return !name().empty(); }));
  FormDataViewFrame* frame = frameAt(0);
  FormDataRowView* row = dataRowIn(frame);
  const std::string first = name();
  const std::string other = first == "Ana" ? "Bea" : "Ana";
  ASSERT_TRUE(first == "Ana" || first == "Bea") << first;

  // Each record, then edit mode: a container of its own every time, in the same frame and entries.
  for (const auto& [step, shown, editable] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"next", other, false}, {"previous", first, false}, {"edit", first, true}}) {
    const auto before = row->tableBloc();
    if (step == "edit") {
      form->add<StartEditRecord>();
    } else {
      form->add<NavigateToFormRecord>(step == "next" ? NavigationOperation::next : NavigationOperation::previous);
    }
    ASSERT_TRUE(until([&] {
      auto* now = dataRowIn(frameAt(0));
      return now && now->tableBloc() != before && name() == shown && now->textField(0) &&
             now->textField(0)->entry().get_editable() == editable;
    })) << step;
    EXPECT_EQ(frameAt(0), frame) << step;
    EXPECT_EQ(dataRowIn(frameAt(0)), row) << step;
    EXPECT_FALSE(frame->mandatoryHint().get_visible()) << step << ": no column must hold a value";
  }
  EXPECT_EQ(row->entryCount(), 2);
}

// While a record is written, a frame tells under its table that starred fields must be filled, when some table of
// the form has a column that must hold a value.
TEST_F(FormPageViewTest, AMandatoryColumnIsToldUnderTheTablesWhileARecordIsWritten) {
  nameTakesNoEmptyValue();
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return frameAt(0) && dataRowIn(frameAt(0)); }));
  EXPECT_TRUE(hasMandatoryColumn(area->state()));
  FormDataViewFrame* frame = frameAt(0);
  EXPECT_FALSE(frame->mandatoryHint().get_visible()) << "not while records are only viewed";
  form->add<StartEditRecord>();
  ASSERT_TRUE(until([&] { return frame->mandatoryHint().get_visible(); }));
  EXPECT_EQ(frame->mandatoryHint().get_text(), "* Mandatory fields");
  grab("form_page_mandatory_hint.png");
  form->add<CancelRecordWrite>();
  ASSERT_TRUE(until([&] { return !frame->mandatoryHint().get_visible(); }));
}

TEST_F(FormPageViewTest, TheRecordsOwnInputsStayAcrossRecordsFollowingEachRecordsCellAndItsWrites) {
  player("Bea", club("SC"), 5);
  nameTakesNoEmptyValue();
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  auto row = [&] { return dataRowIn(frameAt(0)); };
  auto shown = [&](int column) {
    auto* r = row();
    return r && r->textField(column) ? std::string(r->textField(column)->entry().get_text()) : std::string();
  };
  ASSERT_TRUE(until([&] { return !shown(0).empty() && !shown(1).empty(); }));
  const std::string first = shown(0);
  ASSERT_TRUE(first == "Ana" || first == "Bea") << first;
  const std::string other = first == "Ana" ? "Bea" : "Ana";
  auto goalsOf = [&](const std::string& name) {
    return std::to_string(count("SELECT " + sqlColumn(players, "goals") + " FROM " +
                                persistence::dynamicTableName(players) + " WHERE " + sqlColumn(players, "player") +
                                " = '" + name + "'"));
  };
  FormEntryTextField* name = row()->textField(0);
  FormEntryTextField* goals = row()->textField(1);

  struct Step {
    NavigationOperation way;
    std::string reached;
  };
  auto move = [&](const Step& s) {
    const std::string nameKey = name->key(), goalsKey = goals->key();
    form->add<NavigateToFormRecord>(s.way);
    ASSERT_TRUE(until([&] { return shown(0) == s.reached && shown(1) == goalsOf(s.reached); })) << s.reached;
    // The same inputs, now bound to the reached record's cells.
    EXPECT_EQ(row()->textField(0), name) << s.reached;
    EXPECT_EQ(row()->textField(1), goals) << s.reached;
    EXPECT_NE(name->key(), nameKey) << s.reached;
    EXPECT_NE(goals->key(), goalsKey) << s.reached;
    EXPECT_FALSE(goals->entry().get_editable()) << s.reached;
  };
  for (const auto& s : std::vector<Step>{{NavigationOperation::next, other},
                                         {NavigationOperation::previous, first},
                                         {NavigationOperation::next, other}})
    move(s);

  // A write on the record reached goes to that record only.
  const std::string firstGoals = goalsOf(first);
  form->add<StartEditRecord>();
  ASSERT_TRUE(until([&] { return row() && row()->textField(1) && row()->textField(1)->entry().get_editable(); }));
  // Emptied, the mandatory name shows its error; the revert brings back the value of the record reached.
  auto& typedName = row()->textField(0)->entry();
  typedName.set_text("");
  row()->textField(0)->commit();
  ASSERT_TRUE(until([&] { return row()->textField(0)->showsError(); }));
  form->add<RevertUnsavedChanges>();
  ASSERT_TRUE(until([&] { return shown(0) == other && !row()->textField(0)->showsError(); }));
  auto& typedGoals = row()->textField(1)->entry();
  typedGoals.set_text("21");
  typedGoals.activate();
  ASSERT_TRUE(until([&] { return form->state().saveButtonEnabled; }));
  form->add<EndRecordWrite>();
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::view && shown(1) == "21"; }));
  EXPECT_EQ(goalsOf(other), "21");
  EXPECT_EQ(goalsOf(first), firstGoals);

  // Kept inputs show what each record holds now.
  name = row()->textField(0);
  goals = row()->textField(1);
  move({NavigationOperation::previous, first});
  move({NavigationOperation::next, other});
  EXPECT_EQ(shown(1), "21");
}

TEST_F(FormPageViewTest, TheRecordsOwnFieldsAreReadThenTypedAndSavedOnlyWhenChanged) {
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  auto dataRow = [&]() -> FormDataRowView* {
    FormDataViewFrame* root = frameAt(0);
    if (!root) return nullptr;
    for (Gtk::Widget* child : root->body().get_children())
      if (auto* row = dynamic_cast<FormDataRowView*>(child)) return row;
    return nullptr;
  };
  ASSERT_TRUE(until([&] { return dataRow() && dataRow()->textField(1); }));
  FormDataRowView* row = dataRow();
  ASSERT_EQ(row->entryCount(), 2);
  EXPECT_EQ(std::string(row->label(0)->get_text()), "player");
  EXPECT_EQ(std::string(row->textField(0)->entry().get_text()), "Ana");
  EXPECT_EQ(std::string(row->textField(1)->entry().get_text()), "3");
  EXPECT_FALSE(row->textField(1)->entry().get_editable());

  form->add<StartEditRecord>();
  ASSERT_TRUE(until([&] { return dataRow() && dataRow()->textField(1) && dataRow()->textField(1)->entry().get_editable(); }));
  row = dataRow();
  auto& goals = row->textField(1)->entry();
  // The number input refuses letters and numbers past 64 bits.
  goals.set_text("12");
  goals.set_text("12a");
  EXPECT_EQ(std::string(goals.get_text()), "12");
  goals.set_text("99999999999999999999");
  EXPECT_EQ(std::string(goals.get_text()), "12");
  goals.activate();
  ASSERT_TRUE(until([&] { return form->state().saveButtonEnabled; }));
  grab("form_data_row_edit.png");
  form->add<EndRecordWrite>();
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::view; }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(players) + " WHERE " +
                  sqlColumn(players, "goals") + " = 12"),
            1);
}

// A field typed into that still holds the cursor makes the record savable, and the save takes what it shows.
TEST_F(FormPageViewTest, TheFieldHoldingTheCursorCountsForSave) {
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  auto dataRow = [&]() -> FormDataRowView* {
    FormDataViewFrame* root = frameAt(0);
    if (!root) return nullptr;
    for (Gtk::Widget* child : root->body().get_children())
      if (auto* row = dynamic_cast<FormDataRowView*>(child)) return row;
    return nullptr;
  };
  ASSERT_TRUE(until([&] { return dataRow() && dataRow()->textField(1); }));
  form->add<StartEditRecord>();
  ASSERT_TRUE(until([&] { return dataRow() && dataRow()->textField(1) && dataRow()->textField(1)->entry().get_editable(); }));
  auto& goals = dataRow()->textField(1)->entry();
  goals.grab_focus();
  ASSERT_TRUE(until([&] { return goals.has_focus(); }));
  EXPECT_FALSE(form->state().saveButtonEnabled);
  goals.set_text("7");
  ASSERT_TRUE(until([&] { return form->state().saveButtonEnabled; }));
  EXPECT_TRUE(goals.has_focus()) << "the field keeps the cursor";
  form->add<EndRecordWrite>();
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::view; }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(players) + " WHERE " +
                  sqlColumn(players, "goals") + " = 7"),
            1);
}

TEST_F(FormPageViewTest, TheEntriesFollowTablesThatADataViewUpdateRemovesAndAddsKeepingTheirOrder) {
  open(FormMode::formatting);
  show();
  platform::async::Loop::Scope scope(host.loop);
  const auto full = shownOrder();
  ASSERT_EQ(full.size(), 3u);
  // Players moved last first: the user's order.
  auto& list = working->page().dataViews().entries().list();
  Gtk::Widget* last = list.entry(list.count() - 1);
  fpt::drag(frameAt(0)->dragIcon(), 5, 5, *last, 10, last->get_allocated_height() - 2);
  ASSERT_TRUE(until([&] { return !stored.empty(); }));
  calm();
  const auto moved = shownOrder();
  ASSERT_EQ(moved.back(), "Players2");

  // The view loses its contract column: Contracts leaves the page, the rest keep their order.
  auto narrower = view({playerName, goalsColumn, clubName});
  auto schema = run([&] { return narrower->schemaGraph(); });
  auto fewer = std::make_shared<const FormPathGraph>(toFormPathGraph(*schema, players));
  formService->updates.add(FormDataViewUpdate{kPageForm, narrower, fewer, {}});
  ASSERT_TRUE(until([&] { return shownOrder().size() == 2; }));
  std::vector<std::string> expected;
  for (const auto& name : moved)
    if (name != "Contracts") expected.push_back(name);
  EXPECT_EQ(shownOrder(), expected);

  // Back again: Contracts returns.
  formService->updates.add(FormDataViewUpdate{kPageForm, formView, graph, {}});
  ASSERT_TRUE(until([&] { return shownOrder().size() == 3; }));
  EXPECT_EQ(shownOrder().back(), "Players2");
}

TEST(FormPageEmptyInfo, ClosingTheBarHidesItUntilItsArgumentChanges) {
  fpt::initToolkit();
  EmptyFormInfoWidget bar(false);
  EXPECT_FALSE(bar.shown());
  bar.setVisible(true);
  EXPECT_TRUE(bar.shown());
  EXPECT_TRUE(bar.get_visible());
  EXPECT_NE(bar.text().get_label().find("<b>'Save'</b>"), std::string::npos);
  bar.close().clicked();
  EXPECT_FALSE(bar.get_visible());
  bar.setVisible(true);
  EXPECT_FALSE(bar.get_visible()) << "the same argument again";
  bar.setVisible(false);
  bar.setVisible(true);
  EXPECT_TRUE(bar.get_visible());
  EmptyFormInfoWidget pt(true);
  EXPECT_NE(pt.text().get_label().find("'Guardar'"), std::string::npos);
}

}  // namespace
}  // namespace veltra::document_manager
