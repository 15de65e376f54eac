// The settings panel beside a form being laid out, over the real page and a layout store standing in for the
// form services: the panel follows what is selected, every change made in it is stored once and drawn again on the
// page, a single-row table's listing cannot change, and a preview locks the panel.

#include <gtkmm/radiobutton.h>

#include <cmath>

#include "form_page_fixture.h"
#include "veltra/document_manager/form_document/data_row/form_data_row_view.h"
#include "veltra/document_manager/form_document/table/form_column_label.h"
#include "veltra/document_manager/form_document/widgets/form_layout_settings.h"
#include "veltra/persistence/data_sources/formulas/data_view_data_reference_path_resolver.h"

namespace veltra::document_manager {
namespace {

namespace flp = panel;

class FormLayoutSettingsViewTest : public FormPageViewTest {
 protected:
  // A laid-out form whose layout container stores into, and follows, the store here.
  void openStored() {
    open(FormMode::formatting);
    platform::async::Loop::Scope scope(host.loop);
    layout->close().ignore();
    // The layout a new template gets: every table's columns with a width.
    FormPathColumns tables;
    for (const auto& path : graph->vertices()) tables.emplace_back(path, formPanelColumns(*path.table, formView.get()));
    storedLayout = FormUiConfigs::defaultValue(tables, area->state().stored->logicalPixelsSize);
    FormDocument document;
    document.id = kPageForm;
    document.uiConfigs = storedLayout;
    UiConfigsServices services;
    services.watchFormUiConfigs = [this](Tsid) { return store.stream(); };
    services.updateFormTemplateUiConfigs = [this](Tsid, FormUiConfigs configs) {
      writes.push_back(configs);
      storedLayout = storedLayout.mergeWith(configs);
      store.add(storedLayout);
      return Future<void>::value();
    };
    layout = std::make_shared<UiConfigsBloc>(document, services);
  }
  FormDocumentContent& content() { return working->rightPanel()->content(); }
  void select(Tsid table) {
    FormDataViewFrame* frame = frameOf(table);
    ASSERT_NE(frame, nullptr);
    fpt::click(frame->title());
    ASSERT_TRUE(until([&] { return frame->selected(); }));
    calm();
  }
  // The width the page gives the Contracts column's header; -1 without one.
  int headerWidth() {
    auto* view = tableViewOf(contracts);
    // The header is the column's label box; its text sits inside it.
    if (!view || !view->columnLabel(0)) return -1;
    int w = 0, h = 0;
    view->columnLabel(0)->get_size_request(w, h);
    return w;
  }
  // The absolute size the Contracts entry's title is drawn at, in Pango units; -1 without one.
  int titleSize() {
    auto* frame = frameOf(contracts);
    if (!frame) return -1;
    auto attrs = frame->title().get_attributes();
    int size = -1;
    GSList* list = pango_attr_list_get_attributes(attrs.gobj());
    for (GSList* i = list; i; i = i->next) {
      auto* attr = static_cast<PangoAttribute*>(i->data);
      if (attr->klass->type == PANGO_ATTR_ABSOLUTE_SIZE) size = reinterpret_cast<PangoAttrSize*>(attr)->size;
      pango_attribute_destroy(attr);
    }
    g_slist_free(list);
    return size;
  }
  // One attribute of how a label is drawn: its value at the text's start, in Pango's terms; -1 when not set.
  static int labelAttribute(Gtk::Label& label, PangoAttrType type) {
    auto attrs = label.get_attributes();
    int value = -1;
    GSList* list = pango_attr_list_get_attributes(attrs.gobj());
    for (GSList* i = list; i; i = i->next) {
      auto* attr = static_cast<PangoAttribute*>(i->data);
      if (attr->klass->type == type) {
        if (type == PANGO_ATTR_ABSOLUTE_SIZE || type == PANGO_ATTR_SIZE) value = reinterpret_cast<PangoAttrSize*>(attr)->size;
        else value = reinterpret_cast<PangoAttrInt*>(attr)->value;
      }
      pango_attribute_destroy(attr);
    }
    g_slist_free(list);
    return value;
  }
  // The label of the root table's first entry; none without one.
  FormColumnLabel* entryLabel(Tsid table) {
    auto* frame = frameOf(table);
    if (!frame) return nullptr;
    for (Gtk::Widget* child : frame->body().get_children())
      if (auto* row = dynamic_cast<FormDataRowView*>(child)) return row->columnLabel(0);
    return nullptr;
  }
  static void submit(SizeDefinition& size, const std::string& text) {
    size.entry().set_text(text);
    size.entry().activate();
  }

  StreamController<FormUiConfigs> store = StreamController<FormUiConfigs>::broadcast();
  FormUiConfigs storedLayout;
  std::vector<FormUiConfigs> writes;
};

TEST_F(FormLayoutSettingsViewTest, ThePanelFollowsTheSelectionAndItsChangesAreStoredAndDrawnAgain) {
  openStored();
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_NE(working->rightPanel(), nullptr);
  EXPECT_EQ(std::string(working->rightPanel()->title().get_text()), "Settings");
  EXPECT_EQ(working->rightPanel()->get_allocated_width(), 320);

  // Nothing selected: the document, named after the form, with no count.
  EXPECT_EQ(content().shown(), FormDocumentContent::Shown::templateDefinitions);
  ASSERT_NE(content().templateDefinitions(), nullptr);
  EXPECT_EQ(content().tile()->countText(), "");
  EXPECT_TRUE(fpt::showsText(content(), "Squad"));

  // The root table: its fields, their position, no listing.
  select(players);
  ASSERT_EQ(content().shown(), FormDocumentContent::Shown::dataRow);
  EXPECT_EQ(content().tile()->countText(), "2 Fields");
  EXPECT_NE(content().structureHeightWidth(), nullptr);
  EXPECT_EQ(content().structureTable(), nullptr);
  ASSERT_NE(content().fieldLabels(), nullptr);
  EXPECT_NE(content().fieldLabels()->position(), nullptr);

  // A related table: its columns and its listing, no position.
  select(contracts);
  ASSERT_EQ(content().shown(), FormDocumentContent::Shown::dataTable);
  EXPECT_EQ(content().tile()->countText(), "1 Column");
  ASSERT_NE(content().structureTable(), nullptr);
  ASSERT_NE(content().structureTable()->maxLines(), nullptr);
  EXPECT_EQ(content().fieldLabels()->position(), nullptr);
  grab("form_settings_table.png");

  // The width it already has sends nothing; another is stored once and widens the column on the page.
  SizeDefinition* width = content().structureTable()->widths().sizeOf(termColumn);
  ASSERT_NE(width, nullptr);
  const std::string current = width->entry().get_text();
  submit(*width, current);
  calm();
  EXPECT_TRUE(writes.empty());
  ASSERT_NE(current, "260");
  submit(*width, "260");
  ASSERT_TRUE(until([&] { return headerWidth() == 260; }));
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_TRUE(writes.back().columnsWidth.find(contracts));
  EXPECT_EQ(*writes.back().columnsWidth.find(contracts)->find(termColumn), 260);
  ASSERT_NE(content().structureTable(), nullptr);
  EXPECT_EQ(std::string(content().structureTable()->widths().sizeOf(termColumn)->entry().get_text()), "260");

  // A label: stored trimmed and shown as the column's header; cleared, the column's own name again.
  auto cards = content().fieldsDetails()->cards();
  ASSERT_EQ(cards.size(), 1u);
  ASSERT_NE(cards[0]->nameField(), nullptr);
  cards[0]->nameField()->set_text("  Length ");
  cards[0]->confirmName();
  ASSERT_TRUE(until([&] { return tableViewOf(contracts) && tableViewOf(contracts)->header(0) &&
                                 std::string(tableViewOf(contracts)->header(0)->get_text()) == "Length"; }));
  EXPECT_EQ(layout->state().getColumnLabel(contracts, termColumn), std::optional<std::string>("Length"));
  calm();
  cards = content().fieldsDetails()->cards();
  cards[0]->nameField()->set_text("");
  cards[0]->confirmName();
  ASSERT_TRUE(until([&] { return !layout->state().getColumnLabel(contracts, termColumn); }));
  ASSERT_TRUE(until([&] { return std::string(tableViewOf(contracts)->header(0)->get_text()) == "term"; }));

  // Odd labels: blanks are no label, statement text and a long label are kept as typed text.
  struct LabelCase {
    std::string typed;
    std::optional<std::string> stored;
  };
  const std::string longLabel(10000, 'x');
  const std::vector<LabelCase> labels = {
      {"   ", std::nullopt},
      {"x'); DROP TABLE contracts; --", std::string("x'); DROP TABLE contracts; --")},
      {longLabel, longLabel},
      {"term", std::nullopt},
  };
  for (const auto& c : labels) {
    calm();
    auto shownCards = content().fieldsDetails()->cards();
    ASSERT_EQ(shownCards.size(), 1u);
    shownCards[0]->nameField()->set_text(c.typed);
    shownCards[0]->confirmName();
    ASSERT_TRUE(until([&] { return layout->state().getColumnLabel(contracts, termColumn) == c.stored; }))
        << c.typed.substr(0, 40);
    ASSERT_TRUE(until([&] { return tableViewOf(contracts) && tableViewOf(contracts)->header(0) &&
                                   std::string(tableViewOf(contracts)->header(0)->get_text()) ==
                                       c.stored.value_or("term"); }))
        << c.typed.substr(0, 40);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(contracts)), 1) << "the table is intact";

  // A label written elsewhere (the store delivers it, as another device's edit arrives): drawn again here, and
  // the panel shows it.
  {
    FormUiConfigs elsewhere = storedLayout;
    OrderedMap<std::string> labelsThere;
    labelsThere.put(termColumn, "Duration");
    elsewhere.columnsLabel.put(contracts, labelsThere);
    storedLayout = elsewhere;
    const std::size_t before = writes.size();
    store.add(elsewhere);
    ASSERT_TRUE(until([&] { return tableViewOf(contracts) && tableViewOf(contracts)->header(0) &&
                                   std::string(tableViewOf(contracts)->header(0)->get_text()) == "Duration"; }));
    ASSERT_TRUE(until([&] { return content().fieldsDetails() && content().fieldsDetails()->cards().size() == 1 &&
                                   content().fieldsDetails()->cards()[0]->titleText() == "Duration"; }));
    EXPECT_EQ(writes.size(), before) << "nothing written back";
    calm();
    auto cardsNow = content().fieldsDetails()->cards();
    cardsNow[0]->nameField()->set_text("");
    cardsNow[0]->confirmName();
    ASSERT_TRUE(until([&] { return !layout->state().getColumnLabel(contracts, termColumn); }));
  }

  // The title's size, drawn again in the entry's title.
  calm();
  EXPECT_EQ(titleSize(), 18 * PANGO_SCALE);
  content().titleSettings()->typography().size().set_text("26");
  content().titleSettings()->typography().size().activate();
  ASSERT_TRUE(until([&] { return layout->state().getTitleConfig(contracts).fontSize == 26.0; }));
  calm();
  EXPECT_EQ(titleSize(), 26 * PANGO_SCALE);
  EXPECT_EQ(std::string(content().titleSettings()->typography().size().get_text()), "26");
  // The title is drawn as the column headers are: medium unless bold, set a little tighter, at least 40 high.
  {
    Gtk::Label& title = frameOf(contracts)->title();
    EXPECT_EQ(labelAttribute(title, PANGO_ATTR_WEIGHT), PANGO_WEIGHT_MEDIUM);
    EXPECT_EQ(labelAttribute(title, PANGO_ATTR_LETTER_SPACING), static_cast<int>(std::lround(-0.85 * PANGO_SCALE)));
    EXPECT_GE(title.get_parent()->get_allocated_height(), 40);
  }

  // The field labels' look, drawn again in the column's header: size, weight, alignment.
  calm();
  auto header = [&]() -> Gtk::Label* {
    auto* view = tableViewOf(contracts);
    return view && view->columnLabel(0) ? &view->columnLabel(0)->label() : nullptr;
  };
  ASSERT_NE(header(), nullptr);
  EXPECT_EQ(labelAttribute(*header(), PANGO_ATTR_ABSOLUTE_SIZE), 16 * PANGO_SCALE);
  EXPECT_EQ(labelAttribute(*header(), PANGO_ATTR_WEIGHT), PANGO_WEIGHT_MEDIUM);
  EXPECT_EQ(header()->get_xalign(), 0.0f);
  ASSERT_NE(content().fieldLabels(), nullptr);
  content().fieldLabels()->typography().size().set_text("22");
  content().fieldLabels()->typography().size().activate();
  ASSERT_TRUE(until([&] { return layout->state().getHeadersConfig(contracts).fontSize == 22.0; }));
  calm();
  fpt::click(content().fieldLabels()->typography().bold());
  ASSERT_TRUE(until([&] { return layout->state().getHeadersConfig(contracts).bold; }));
  calm();
  ASSERT_TRUE(until([&] {
    return header() && labelAttribute(*header(), PANGO_ATTR_ABSOLUTE_SIZE) == 22 * PANGO_SCALE &&
           labelAttribute(*header(), PANGO_ATTR_WEIGHT) == PANGO_WEIGHT_BOLD;
  }));
  layout->add<UpdateTableHeadersConfig>([&] {
    UpdateTableHeadersConfig e(contracts);
    e.alignment = TextAlign::right;
    return e;
  }());
  ASSERT_TRUE(until([&] { return header() && header()->get_xalign() == 1.0f; }));

  // The root table's entries take their own table's look.
  ASSERT_NE(entryLabel(players), nullptr);
  EXPECT_EQ(labelAttribute(entryLabel(players)->label(), PANGO_ATTR_ABSOLUTE_SIZE), 16 * PANGO_SCALE);
  layout->add<UpdateTableHeadersConfig>([&] {
    UpdateTableHeadersConfig e(players);
    e.fontSize = 20.0;
    e.italic = true;
    e.alignment = TextAlign::center;
    return e;
  }());
  ASSERT_TRUE(until([&] {
    auto* label = entryLabel(players);
    return label && labelAttribute(label->label(), PANGO_ATTR_ABSOLUTE_SIZE) == 20 * PANGO_SCALE &&
           labelAttribute(label->label(), PANGO_ATTR_STYLE) == PANGO_STYLE_ITALIC &&
           label->label().get_xalign() == 0.5f;
  }));
  // Labels at the side, picked in the root table's panel: each label sits beside its entry's value.
  select(players);
  ASSERT_NE(content().fieldLabels(), nullptr);
  ASSERT_NE(content().fieldLabels()->position(), nullptr);
  fpt::click(content().fieldLabels()->position()->side());
  ASSERT_TRUE(until([&] { return layout->state().getHeadersConfig(players).headersPosition == HeaderPosition::side; }));
  auto besideItsValue = [&] {
    auto* label = entryLabel(players);
    if (!label || !label->get_parent() || label->get_parent()->get_name().rfind("dm_entry_side:", 0) != 0) return false;
    const auto children = static_cast<Gtk::Box*>(label->get_parent())->get_children();
    return children.size() == 2 && children.front() == label;
  };
  ASSERT_TRUE(until(besideItsValue));
  calm();
  {
    // The label takes the room its text needs, so the value beside it stays inside the entry's frame.
    Gtk::Widget* row = entryLabel(players)->get_parent();
    FormDataViewFrame* frame = frameOf(players);
    ASSERT_NE(frame, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(row->translate_coordinates(*frame, 0, 0, x, y));
    EXPECT_LE(x + row->get_allocated_width(), frame->get_allocated_width());
    // And the label is not cut: its text fits the room it took.
    auto& text = entryLabel(players)->label();
    auto whole = text.create_pango_layout(text.get_text());
    auto attributes = text.get_attributes();
    whole->set_attributes(attributes);
    int w = 0, h = 0;
    whole->get_pixel_size(w, h);
    EXPECT_GE(text.get_allocated_width(), w);
  }
  grab("form_settings_field_labels.png");
  select(contracts);

  // Manual listing, then three rows: the page's columns show three rows.
  calm();
  fpt::click(content().structureTable()->maxLines()->manualChoice());
  ASSERT_TRUE(until([&] { return layout->state().getTableListing(contracts) == TableListing::manual; }));
  calm();
  auto* rows = content().structureTable()->maxLines()->rows();
  ASSERT_NE(rows, nullptr);
  rows->field().entry().set_text("3");
  rows->leave();
  ASSERT_TRUE(until([&] { return layout->state().getMaxRows(contracts) == 3; }));
  ASSERT_TRUE(until([&] { return tableViewOf(contracts) && tableViewOf(contracts)->column(0) &&
                                 tableViewOf(contracts)->column(0)->rowCount() == 3u; }));
  calm();
  grab("form_settings_changed.png");
  EXPECT_EQ(storedLayout.maxRows.find(contracts) ? *storedLayout.maxRows.find(contracts) : -1, 3);

  // Clubs hold at most one row: manual, one, and neither can change.
  select(clubs);
  ASSERT_EQ(content().shown(), FormDocumentContent::Shown::dataTable);
  auto* lines = content().structureTable()->maxLines();
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->shownListing(), TableListing::manual);
  EXPECT_EQ(lines->currentMaximum(), 1);
  EXPECT_FALSE(lines->dynamicChoice().get_sensitive());
  ASSERT_NE(lines->rows(), nullptr);
  EXPECT_FALSE(lines->rows()->field().entry().get_sensitive());

  // An orientation change while a table is selected leaves its panel alone.
  const int builds = content().builds();
  area->add<UpdateOrientation>(OrientationValue::landscape);
  ASSERT_TRUE(until([&] { return area->state().stored->orientation == OrientationValue::landscape; }));
  calm();
  EXPECT_EQ(content().builds(), builds);

  // Previewed: the panel is locked.
  inPreview(true);
  ASSERT_TRUE(until([&] { return area->state().isPreview; }));
  calm();
  ASSERT_NE(content().tile(), nullptr);
  EXPECT_FALSE(content().tile()->is_sensitive());
  inPreview(false);
  ASSERT_TRUE(until([&] { return content().tile() && content().tile()->is_sensitive(); }));
}

TEST_F(FormLayoutSettingsViewTest, TheDocumentPanelSendsStructureAndOrientationAndTheTileEditsTheFields) {
  openStored();
  std::vector<std::string> edits;
  std::optional<FormColumnsByTable> answer;
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_EQ(content().shown(), FormDocumentContent::Shown::templateDefinitions);
  const int builds = content().builds();
  fpt::click(content().templateDefinitions()->orientation().landscapeChoice());
  ASSERT_TRUE(until([&] { return area->state().stored->orientation == OrientationValue::landscape; }));
  calm();
  EXPECT_EQ(content().builds(), builds + 1) << "rebuilt for the new orientation only";
  EXPECT_TRUE(content().templateDefinitions()->orientation().landscapeChoice().get_active());
  grab("form_settings_document.png");

  // The tile's action without an editor does nothing; with one, its choice goes to the form.
  content().editDataView().ignore();
  calm();
  const auto before = form->state().dataView;
  FormViewContext again = context();
  int asked = 0;
  again.editDataView = [&](Gtk::Widget&, const FormState& state) {
    ++asked;
    edits.push_back(state.name);
    return Future<std::optional<FormColumnsByTable>>::value(answer);
  };
  FormDocumentContent edited(again);
  edited.editDataView().ignore();
  calm();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(edits, std::vector<std::string>{"Squad"});
  EXPECT_EQ(form->state().dataView, before) << "a closed dialog sends nothing";
  EXPECT_TRUE(formService->chosenColumns.empty());

  // A choice reaches the form's template.
  auto table = graph->vertices().front().table;
  answer = FormColumnsByTable{{table, formPanelColumns(*table, formView.get())}};
  edited.editDataView().ignore();
  ASSERT_TRUE(until([&] { return !formService->chosenColumns.empty(); }));
  ASSERT_EQ(formService->chosenColumns.back().size(), 1u);
  EXPECT_EQ(formService->chosenColumns.back().front().first->id(), table->id());

  // The real flow: a data view without an artifact coordinate stops before any dialog opens.
  int opened = 0;
  FormDataViewEditorServices services;
  services.open = [&](Gtk::Widget&, flows::FormulaContexts, DMDataSource, ds::DataViewPtr) {
    ++opened;
    return Future<std::optional<DataViewFields>>::value(std::nullopt);
  };
  auto flow = formDataViewEditor(services)(window, form->state());
  ASSERT_TRUE(until([&] { return flow.isCompleted(); }));
  ASSERT_TRUE(flow.hasError());
  flow.ignore();
  try {
    std::rethrow_exception(flow.errorPtr());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), kFormDataViewWithoutCoordinate);
  }
  EXPECT_EQ(opened, 0);
}

TEST(FormDataViewFormulaContexts, TheDocumentComesFirstAndOnlyWithAnId) {
  struct Case {
    std::optional<Tsid> formId;
    bool portuguese;
    std::vector<std::pair<std::int64_t, std::string>> expected;
  };
  const std::vector<Case> cases = {
      {Tsid(7), false, {{7, "Document"}, {9, "Data view"}}},
      {std::nullopt, false, {{9, "Data view"}}},
      {Tsid(7), true, {{7, "Documento"}, {9, "Visualização de dados"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::int64_t, std::string>> got;
    const auto contexts = formDataViewFormulaContexts(c.formId, Tsid(9), c.portuguese);
    for (const auto& context : contexts) got.emplace_back(context->artifactId.toLong(), context->name);
    EXPECT_EQ(got, c.expected) << c.portuguese;
    ASSERT_FALSE(contexts.empty());
    EXPECT_NE(dynamic_cast<const ds::DataViewFormulaContext*>(contexts.back().get()), nullptr);
  }
}

// Contracts reach Players twice: their block is a tab group.
class FormLayoutSettingsTabsViewTest : public FormLayoutSettingsViewTest {
 protected:
  FormLayoutSettingsTabsViewTest() { relate(persistence::RelationType::manyToOne, contracts, players, true, "agent"); }
};

TEST_F(FormLayoutSettingsTabsViewTest, ATabGroupSelectedShowsTheRelatedTablesBlock) {
  openStored();
  show();
  platform::async::Loop::Scope scope(host.loop);
  FormRamificationTabs* tabs = nullptr;
  const auto& items = working->page().dataViews().entries().items();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (std::holds_alternative<RamificationFlatItem>(items[i]))
      tabs = dynamic_cast<FormRamificationTabs*>(working->page().dataViews().entries().entryView(static_cast<int>(i)));
  ASSERT_NE(tabs, nullptr);
  fpt::click(tabs->tab(1));
  ASSERT_TRUE(until([&] { return content().shown() == FormDocumentContent::Shown::ramification; }));
  ASSERT_NE(content().ramificationHeading(), nullptr);
  EXPECT_EQ(std::string(content().ramificationHeading()->get_text()), "Related tables block");
  EXPECT_EQ(content().tile()->countText(), "");
  calm();
  grab("form_settings_tabs.png");
  // Cleared: the document again.
  fpt::click(working->scroller(), 5, working->scroller().get_allocated_height() - 5);
  ASSERT_TRUE(until([&] { return content().shown() == FormDocumentContent::Shown::templateDefinitions; }));
}

}  // namespace
}  // namespace veltra::document_manager
