// The toolbar's inserting, content-type, row-height and export controls over a real editor on an encrypted file:
// pointer and keys in, stored elements and sent requests out.

#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/widgets/content_type/element_inputs.h"
#include "veltra/document_manager/free_document/widgets/toolbar/generic_artifact_selection_dialog.h"
#include "veltra/document_manager/free_document/widgets/toolbar/insert_button.h"
#include "veltra/document_manager/free_document/widgets/toolbar/pdf_actions_widget.h"
#include "veltra/document_manager/free_document/widgets/toolbar/table_button.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_widget.h"
#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"
#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_menus.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/text.h"
#include "veltra/platform/ui/testing.h"
#include "../template_format_editor_fixture.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
namespace async = platform::async;
using editor_testing::EditorFileTest;
using editor_testing::kFixtureDoc;

std::string tiShot(const std::string& name) { return "/tmp/h79b-shots/" + name + ".png"; }

Gtk::Widget* tiFind(GtkWidget* root, const std::string& name) {
  if (gtk_widget_get_name(root) == name) return Glib::wrap(root);
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  struct Search {
    const std::string* name;
    Gtk::Widget* found = nullptr;
  } search{&name};
  gtk_container_forall(
      GTK_CONTAINER(root),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found) s->found = tiFind(child, *s->name);
      },
      &search);
  return search.found;
}

// A shown top-level window holding a widget of that name (the dialogs are windows of their own).
Gtk::Widget* tiFindShown(const std::string& name) {
  GList* all = gtk_window_list_toplevels();
  Gtk::Widget* found = nullptr;
  for (GList* w = all; w && !found; w = w->next)
    if (gtk_widget_get_visible(GTK_WIDGET(w->data))) found = tiFind(GTK_WIDGET(w->data), name);
  g_list_free(all);
  return found;
}

struct ShowPresented final : TemplateFormatEvent {
  explicit ShowPresented(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "ShowPresented"; }
};

class PresentingEditor : public editor_testing::FixtureEditor {
 public:
  using FixtureEditor::FixtureEditor;
  void allowPresenting() {
    onSync<ShowPresented>([](const ShowPresented& e, TemplateFormatEmitter& emit) {
      emit(TemplateFormatState::presentation(e.model, {}, std::nullopt));
    });
  }
};

class InsertingToolbar : public EditorFileTest {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      if (toolbar) host_.remove();
      toolbar.reset();
      ut::drain();
    }
    shell.hide();
    EditorFileTest::TearDown();
  }
  ToolbarInputs inputs(TemplateElementPtr selected = nullptr) {
    ToolbarInputs in;
    in.width = 1100;
    in.editingController = std::make_shared<FilteredQuillController>();
    in.selectedElement = selected;
    if (selected) in.selectedElementIds = std::vector<Tsid>{selected->id};
    return in;
  }
  void show(ToolbarServices services = {}, TemplateElementPtr selected = nullptr) {
    async::Loop::Scope scope(host.loop);
    if (!services.visibleCenter) services.visibleCenter = [] { return std::optional<Point>(Point{400, 500}); };
    toolbar = std::make_unique<ToolbarWidget>(*editor, inputs(selected), std::move(services));
    toolbar->set_size_request(1100, -1);
    host_.add(*toolbar);
    if (!shell.get_child()) shell.add(host_);
    shell.show_all();
    ut::activate(shell);
    ut::drain();
  }
  void rebuild(TemplateElementPtr selected = nullptr) {
    async::Loop::Scope scope(host.loop);
    toolbar->setInputs(inputs(selected));
    ut::drain();
  }
  bool until(platform::async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done);
  }
  // The insert button alone, at the window's bottom left, asking these services.
  InsertButton* placeInsertButton(InsertButtonServices services) {
    async::Loop::Scope scope(host.loop);
    auto* insert = Gtk::manage(new InsertButton(*editor, std::move(services)));
    host_.add_overlay(*insert);
    insert->set_halign(Gtk::ALIGN_START);
    insert->set_valign(Gtk::ALIGN_END);
    insert->show_all();
    ut::drain();
    return insert;
  }
  void clickOn(Gtk::Widget& w) {
    async::Loop::Scope scope(host.loop);
    ut::click(w);
    ut::drain();
  }
  std::vector<TemplateElementPtr> shownOfKind(ElementKind kind) {
    std::vector<TemplateElementPtr> out;
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr->kind() == kind) out.push_back(e.ptr);
    return out;
  }
  std::int64_t storedElements() {
    return std::stoll(testing::storedValueText(sql("SELECT COUNT(*) FROM document_manager__free_doc_elements").rows.at(0).values.at(0)));
  }

  Gtk::Window shell;
  platform::ui::OverlayHost host_;
  std::unique_ptr<ToolbarWidget> toolbar;
};

TEST_F(InsertingToolbar, TheTableMenuInsertsFiveByNineAtTheVisibleCentreAndReopensAtTwoByTwo) {
  // The module's pictures from the source tree, as installed beside the program.
  core::setAssetsRoot(std::string(VELTRA_SOURCE_DIR) + "/assets");
  show();
  ASSERT_NE(toolbar->table(), nullptr);
  auto& table = *toolbar->table();
  EXPECT_EQ(table.button().get_tooltip_text(), "Insert Table");
  {
    // Beside the insert menu, only the toolbar's own padding of 2 between them.
    ASSERT_NE(toolbar->insert(), nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(table.translate_coordinates(*toolbar->insert(), 0, 0, x, y));
    EXPECT_EQ(x, toolbar->insert()->get_allocated_width() + 2);
  }
  clickOn(table.button());
  ASSERT_TRUE(table.open());
  EXPECT_EQ(table.columnsShown().get_text(), "2");
  EXPECT_FALSE(table.columnsDecrease().get_sensitive());
  // Dragging over the picker to its fifth column and ninth... row seven, then the steppers for the rest.
  {
    async::Loop::Scope scope(host.loop);
    auto& picker = table.picker();
    // The pop-over placed before the pointer is aimed at it.
    ut::iterateFrames(table.popover(), 3);
    const double cw = picker.get_allocated_width() / 14.0, ch = picker.get_allocated_height() / 7.0;
    ut::drag(picker, 1, 1, picker, 4.5 * cw, 6.5 * ch);
    ut::drain();
  }
  EXPECT_EQ(table.columnsShown().get_text(), "5");
  EXPECT_EQ(table.rowsShown().get_text(), "7");
  {
    // The picker in the theme's colours: the chosen cells the primary at 9 % in a primary frame, the others its
    // neutral surfaces. Drawn over white, cell by cell: (column, point in the cell, expected colour).
    auto& picker = table.picker();
    const int w = picker.get_allocated_width(), h = picker.get_allocated_height();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, w, h);
    auto cr = Cairo::Context::create(surface);
    cr->set_source_rgb(1, 1, 1);
    cr->paint();
    gtk_widget_draw(GTK_WIDGET(picker.gobj()), cr->cobj());
    surface->flush();
    const auto& scheme = core::mainTheme().colorScheme;
    auto over = [](core::Color c, double alpha, int channel) {
      return static_cast<int>(std::lround(alpha * ((c.value >> channel) & 0xFF) + (1 - alpha) * 255));
    };
    const double cw = (w - 2 * 13) / 14.0, ch = (h - 2 * 6) / 7.0;
    struct Probe {
      const char* what;
      int x, y;
      core::Color colour;
      double alpha;
    };
    for (const Probe& p : {Probe{"chosen frame", 0, static_cast<int>(ch / 2), scheme.primary, 1},
                           Probe{"chosen fill", static_cast<int>(cw / 2), static_cast<int>(ch / 2), scheme.primary, 0.09},
                           Probe{"other frame", static_cast<int>(13 * (cw + 2) + cw / 2), 0, scheme.outlineVariant, 1},
                           Probe{"other fill", static_cast<int>(13 * (cw + 2) + cw / 2), static_cast<int>(ch / 2),
                                 scheme.surfaceContainerHigh, 1}}) {
      SCOPED_TRACE(p.what);
      const unsigned char* px = surface->get_data() + p.y * surface->get_stride() + p.x * 4;
      EXPECT_NEAR(px[2], over(p.colour, p.alpha, 16), 2);
      EXPECT_NEAR(px[1], over(p.colour, p.alpha, 8), 2);
      EXPECT_NEAR(px[0], over(p.colour, p.alpha, 0), 2);
    }
  }
  clickOn(table.rowsIncrease());
  clickOn(table.rowsIncrease());
  EXPECT_EQ(table.rowsShown().get_text(), "9");
  EXPECT_TRUE(ut::snapshot(table.popover(), tiShot("table_menu")));
  const auto before = storedElements();
  clickOn(table.insertButton());
  EXPECT_FALSE(table.open());
  ASSERT_TRUE(until([&] { return shownOfKind(ElementKind::table).size() == 1; }));
  const auto& placed = static_cast<const TableElement&>(*shownOfKind(ElementKind::table).front());
  EXPECT_EQ(placed.columns.size(), 5u);
  EXPECT_EQ(placed.rows.size(), 9u);
  EXPECT_DOUBLE_EQ(placed.rect.width(), 5 * 125.0);
  EXPECT_DOUBLE_EQ(placed.rect.height(), 9 * 48.0);
  // Page coordinates: the same height as the point on the first page.
  EXPECT_NEAR((placed.rect.top + placed.rect.bottom) / 2, 500, 1);
  settle();
  EXPECT_GT(storedElements(), before);
  // No template offers the question option, and the next opening starts again.
  clickOn(table.button());
  EXPECT_EQ(table.columnsShown().get_text(), "2");
  EXPECT_EQ(table.rowsShown().get_text(), "2");
  EXPECT_FALSE(table.queryTableShown());
  // Where it is offered, the question option carries the module's AI picture beside its label.
  auto* aiIcon = table.queryTableButton().get_image();
  ASSERT_NE(aiIcon, nullptr);
  EXPECT_EQ(aiIcon->get_name(), "dm_toolbar_table_ai_icon");
  EXPECT_TRUE(table.queryTableButton().get_always_show_image());
}

// A table chosen has its whole text selected once, after the frame, for the text controls; given again changed (a
// cell stored, a row selected) the caret of the cell being typed into stays where it is, or the next key would
// replace all that was typed.
TEST_F(InsertingToolbar, AChosenTableSelectsItsWholeTextOnceAndLeavesTheCaretOfTheCellTypedInto) {
  show();
  clickOn(toolbar->table()->button());
  clickOn(toolbar->table()->insertButton());
  ASSERT_TRUE(until([&] { return shownOfKind(ElementKind::table).size() == 1; }));
  const auto placed = shownOfKind(ElementKind::table).front();
  const auto& table = static_cast<const TableElement&>(*placed);
  auto controller = std::make_shared<FilteredQuillController>();
  fromJsonString(*controller, R"([{"insert":"Silva\n"}])");
  // The whole text as the controller selects it (up to its closing line break).
  controller->updateSelection({0, controller->length()});
  const auto whole = controller->selection();
  ASSERT_FALSE(whole.isCaret());
  auto given = [&](TemplateElementPtr element) {
    async::Loop::Scope scope(host.loop);
    ToolbarInputs in = inputs(element);
    in.editingController = controller;
    toolbar->setInputs(in);
    ut::drain();
    settle();
  };
  using rich_text::TextSelection;
  struct Step {
    const char* name;
    TemplateElementPtr element;
    TextSelection before, after;
  };
  const std::vector<Step> steps{
      {"chosen", placed, TextSelection::caret(0), whole},
      {"given again with a row selected", std::make_shared<TableElement>(table.changeSelectedRowIndex(0)),
       TextSelection::caret(3), TextSelection::caret(3)},
      {"given again with another row", std::make_shared<TableElement>(table.changeSelectedRowIndex(1)),
       TextSelection::caret(4), TextSelection::caret(4)},
      {"nothing chosen, then the table again", nullptr, TextSelection::caret(2), TextSelection::caret(2)},
      {"chosen again", placed, TextSelection::caret(1), whole},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    controller->updateSelection(step.before);
    given(step.element);
    EXPECT_EQ(controller->selection().start(), step.after.start());
    EXPECT_EQ(controller->selection().end(), step.after.end());
  }
}

TEST_F(InsertingToolbar, TheInsertMenuListsItsRowsThenOtherKindsAndATextBoxLandsAtTheCentre) {
  ToolbarServices services;
  services.referenceColumnTypes = [] {
    return std::vector<std::shared_ptr<core::DynamicArtifactForReferenceColumnType>>{
        std::make_shared<core::DynamicArtifactForReferenceColumnType>("flows", "formula", "formula"),
        std::make_shared<core::DynamicArtifactForReferenceColumnType>("assets_manager", "Video", "video")};
  };
  show(std::move(services));
  auto* insert = toolbar->insert();
  ASSERT_NE(insert, nullptr);
  clickOn(insert->button());
  ASSERT_TRUE(insert->open());
  std::vector<std::string> labels;
  for (const auto& o : insert->options()) labels.push_back(o.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Text Box", "Formula", "Chart", "Video"}));
  // Every row's label is in the large body text, the built-in rows and the other kinds alike.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    std::function<Gtk::Label*(Gtk::Widget&)> labelIn = [&](Gtk::Widget& w) -> Gtk::Label* {
      if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_text() == labels[i]) return l;
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children())
          if (auto* found = labelIn(*child)) return found;
      return nullptr;
    };
    Gtk::Label* label = labelIn(*insert->row(i));
    ASSERT_NE(label, nullptr) << labels[i];
    EXPECT_TRUE(label->get_style_context()->has_class("body-large")) << labels[i];
  }
  EXPECT_TRUE(ut::snapshot(insert->popover(), tiShot("insert_menu")));
  const auto boxes = shownOfKind(ElementKind::cell).size();
  clickOn(*insert->row(0));
  EXPECT_FALSE(insert->open());
  ASSERT_TRUE(until([&] { return shownOfKind(ElementKind::cell).size() == boxes + 1; }));
  TemplateElementPtr added;
  for (const auto& e : shownOfKind(ElementKind::cell))
    if (e->id != Tsid(101) && e->id != Tsid(102)) added = e;
  ASSERT_TRUE(added);
  EXPECT_DOUBLE_EQ(added->rect.width(), 200);
  EXPECT_DOUBLE_EQ(added->rect.height(), 50);
  EXPECT_NEAR((added->rect.top + added->rect.bottom) / 2, 500, 1);

  // Selecting an element takes the insert and table menus away.
  rebuild(shown(101));
  EXPECT_EQ(toolbar->insert(), nullptr);
  EXPECT_EQ(toolbar->table(), nullptr);
  EXPECT_NE(toolbar->buttonNamed("dm_toolbar_duplicate"), nullptr);
  EXPECT_NE(toolbar->buttonNamed("dm_toolbar_delete"), nullptr);
  EXPECT_TRUE(ut::snapshot(*toolbar, tiShot("toolbar_cell_selected")));
}

TEST_F(InsertingToolbar, AnArtifactKindKeepsTheMenuOpenUntilArtifactsAreConfirmedAndACancelSendsNothing) {
  show();
  auto coordinate = run([&] {
    return references->createArtifactCoordinate(Tsid(41), "assets_manager", "asset_video", "", false);
  });
  std::vector<async::Completer<std::optional<std::vector<Tsid>>>> asked;
  std::vector<std::string> titles;
  InsertButtonServices services;
  services.visibleCenter = [] { return std::optional<Point>(Point{400, 500}); };
  services.referenceColumnTypes = [] {
    return ReferenceColumnTypes{std::make_shared<core::DynamicArtifactForReferenceColumnType>("assets_manager", "asset", "video")};
  };
  services.moduleShortName = [](const std::string& module) { return module == "assets_manager" ? "Assets" : module; };
  services.chooseArtifacts = [&](Gtk::Widget&, ArtifactSelectionDialogOptions o) {
    titles.push_back(o.title);
    asked.emplace_back();
    return asked.back().future();
  };
  InsertButton* insert = placeInsertButton(services);
  auto referenced = [&] {
    std::size_t n = 0;
    for (const auto& e : shownOfKind(ElementKind::cell))
      if (static_cast<const CellElement&>(*e).reference) ++n;
    return n;
  };
  clickOn(insert->button());
  ASSERT_EQ(insert->options().size(), 4u);
  clickOn(*insert->row(3));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(titles.front(), "Import from Assets");
  EXPECT_TRUE(insert->open());
  {
    async::Loop::Scope scope(host.loop);
    asked.back().complete(std::nullopt);
  }
  settle();
  EXPECT_TRUE(insert->open());
  EXPECT_EQ(referenced(), 0u);
  clickOn(*insert->row(3));
  ASSERT_EQ(asked.size(), 2u);
  {
    async::Loop::Scope scope(host.loop);
    asked.back().complete(std::vector<Tsid>{coordinate.id});
  }
  ASSERT_TRUE(until([&] { return referenced() == 1; }));
  EXPECT_FALSE(insert->open());
  for (const auto& e : shownOfKind(ElementKind::cell))
    if (static_cast<const CellElement&>(*e).reference) {
      EXPECT_DOUBLE_EQ(e->rect.width(), 300);
      EXPECT_NEAR((e->rect.top + e->rect.bottom) / 2, 500, 1);
    }
  settle();
}

// A column type that chooses artifacts in its own way: what it answers is inserted, in its order, without the generic
// dialog; an answer of none sends nothing and leaves the menu open.
class ChoosingColumnType final : public core::DynamicArtifactForReferenceColumnType {
 public:
  ChoosingColumnType() : DynamicArtifactForReferenceColumnType("exercises_editor", "container", "container") {}
  std::optional<SelectionAction> selectionAction() override {
    return SelectionAction([this](Gtk::Widget& context) {
      contexts.push_back(&context);
      asked.emplace_back();
      return asked.back().future();
    });
  }
  std::vector<Gtk::Widget*> contexts;
  std::vector<async::Completer<std::vector<Tsid>>> asked;
};

TEST_F(InsertingToolbar, AColumnTypesOwnSelectionTakesThePlaceOfTheDialog) {
  show();
  std::vector<Tsid> chosen;
  for (std::int64_t id : {61, 62}) {
    chosen.push_back(run([&] {
      return references->createArtifactCoordinate(Tsid(id), "exercises_editor", "container", "", false);
    }).id);
  }
  auto own = std::make_shared<ChoosingColumnType>();
  int dialogs = 0;
  InsertButtonServices services;
  services.visibleCenter = [] { return std::optional<Point>(Point{400, 500}); };
  services.referenceColumnTypes = [own] { return ReferenceColumnTypes{own}; };
  services.chooseArtifacts = [&](Gtk::Widget&, ArtifactSelectionDialogOptions) {
    ++dialogs;
    return async::Future<std::optional<std::vector<Tsid>>>::value(std::nullopt);
  };
  InsertButton* insert = placeInsertButton(services);
  auto referenced = [&] {
    std::vector<Tsid> out;
    for (const auto& e : shownOfKind(ElementKind::cell))
      if (const auto& cell = static_cast<const CellElement&>(*e); cell.reference) out.push_back(cell.id);
    return out;
  };
  clickOn(insert->button());
  ASSERT_EQ(insert->options().size(), 4u);
  clickOn(*insert->row(3));
  ASSERT_EQ(own->asked.size(), 1u);
  EXPECT_EQ(own->contexts.front(), insert) << "started from the menu's view";
  {
    async::Loop::Scope scope(host.loop);
    own->asked.back().complete(std::vector<Tsid>{});
  }
  settle();
  EXPECT_TRUE(insert->open());
  EXPECT_TRUE(referenced().empty());
  clickOn(*insert->row(3));
  ASSERT_EQ(own->asked.size(), 2u);
  {
    async::Loop::Scope scope(host.loop);
    own->asked.back().complete(chosen);
  }
  ASSERT_TRUE(until([&] { return referenced().size() == 2; }));
  EXPECT_FALSE(insert->open());
  EXPECT_EQ(dialogs, 0) << "the generic dialog is not shown";
  settle();
}

TEST_F(InsertingToolbar, TheContentTypeMenuDeclaresThroughTheEditorAndItsDecimalPlacesReportAtMostTwenty) {
  show();
  auto cell = std::make_shared<CellElement>(*shownCell(101));
  std::vector<std::optional<std::int64_t>> places;
  ContentTypeManageButton* control = nullptr;
  {
    async::Loop::Scope scope(host.loop);
    control = Gtk::manage(new ContentTypeManageButton(
        *cell,
        [this](std::optional<CellType> type) {
          FormattingChange change;
          change.elementId = Tsid(101);
          change.declaredContentType = type ? Wrapped<CellType>(*type) : Wrapped<CellType>();
          editor->add<UpdateFormattingConfigs>(std::move(change));
        },
        [&places](std::optional<std::int64_t> n) { places.push_back(n); }));
    // Beside the toolbar, in the same window.
    host_.add_overlay(*control);
    control->set_halign(Gtk::ALIGN_END);
    control->set_valign(Gtk::ALIGN_END);
    control->show_all();
    ut::drain();
  }
  clickOn(control->button());
  ASSERT_TRUE(control->open());
  EXPECT_FALSE(control->option(std::nullopt)->get_sensitive());
  for (auto type : {CellType::text, CellType::number, CellType::decimalNumber, CellType::date, CellType::dateTime})
    EXPECT_TRUE(control->option(type)->get_sensitive());
  EXPECT_EQ(control->decimalPlaces(), nullptr);
  clickOn(*control->option(CellType::decimalNumber));
  ASSERT_TRUE(until([&] { return shownCell(101)->declaredContentType() == CellType::decimalNumber; }));
  settle();
  const auto stored = sql("SELECT metadata FROM document_manager__free_doc_elements WHERE id = 101");
  EXPECT_NE(testing::storedValueText(stored.rows.at(0).values.at(0)).find("decimalNumber"), std::string::npos);

  {
    async::Loop::Scope scope(host.loop);
    control->update(*shownCell(101));
  }
  clickOn(control->button());
  ASSERT_NE(control->decimalPlaces(), nullptr);
  EXPECT_FALSE(control->option(CellType::decimalNumber)->get_sensitive());
  auto& field = control->decimalPlaces()->entry();
  {
    async::Loop::Scope scope(host.loop);
    field.grab_focus();
    ut::pressKey(shell, GDK_KEY_3);
    ut::pressKey(shell, GDK_KEY_5);
    ut::drain();
  }
  EXPECT_EQ(field.get_text(), "20");
  ASSERT_FALSE(places.empty());
  EXPECT_EQ(places.back(), 20);
  EXPECT_TRUE(ut::snapshot(control->popover(), tiShot("content_type_menu")));
  {
    async::Loop::Scope scope(host.loop);
    field.set_text("");
    ut::drain();
  }
  EXPECT_EQ(places.back(), std::nullopt);
}

TEST_F(InsertingToolbar, RowHeightReportsOnlyHeightsWithinItsUnitsBounds) {
  struct Case {
    persistence::Units unit;
    const char* typed;
    const char* message;  // empty: reported
    std::optional<int> reported;
  };
  const std::vector<Case> cases{{persistence::Units::mm, "6", "Minimum value 7mm", std::nullopt},
                                {persistence::Units::mm, "132", "", 132},
                                {persistence::Units::px, "501", "Maximum value 500px", std::nullopt},
                                {persistence::Units::px, "300", "", 300}};
  show();
  for (const auto& c : cases) {
    std::optional<int> got;
    RowHeight* row = nullptr;
    {
      async::Loop::Scope scope(host.loop);
      row = Gtk::manage(new RowHeight(40, c.unit, [&got](int h) { got = h; }));
      host_.add_overlay(*row);
      row->set_valign(Gtk::ALIGN_END);
      row->show_all();
      ut::drain();
      auto& entry = row->field().entry();
      entry.grab_focus();
      entry.set_text(c.typed);
      entry.activate();
      ut::drain();
    }
    EXPECT_EQ(row->field().errorText(), c.message) << c.typed;
    EXPECT_EQ(got, c.reported) << c.typed;
    async::Loop::Scope scope(host.loop);
    static_cast<Gtk::Container&>(host_).remove(*row);
  }
}

TEST_F(InsertingToolbar, ThePositionChoiceTicksAtOnceAndShowsTheOwnersValueOnARebuild) {
  show();
  std::vector<persistence::HeaderPosition> reported;
  PositionWidget* position = nullptr;
  {
    async::Loop::Scope scope(host.loop);
    position = Gtk::manage(new PositionWidget(persistence::HeaderPosition::side,
                                              [&](persistence::HeaderPosition p) { reported.push_back(p); }));
    host_.add_overlay(*position);
    position->set_valign(Gtk::ALIGN_END);
    position->show_all();
    ut::drain();
  }
  EXPECT_EQ(position->ticked(), persistence::HeaderPosition::side);
  clickOn(position->top());
  EXPECT_EQ(position->ticked(), persistence::HeaderPosition::top);
  EXPECT_EQ(reported, (std::vector<persistence::HeaderPosition>{persistence::HeaderPosition::top}));
  // The owner kept its value: a rebuild shows it again and reports nothing.
  {
    async::Loop::Scope scope(host.loop);
    position->update(persistence::HeaderPosition::side);
  }
  EXPECT_EQ(position->ticked(), persistence::HeaderPosition::side);
  EXPECT_EQ(reported.size(), 1u);
}

// ---- document fonts ----

TEST(DocumentFontFamilies, EveryFamilyOfTheFontMenuIsInstalledWithARealBoldFace) {
  ut::initToolkit();
  for (const auto& f : fontFamilies()) {
    const auto regular = platform::ui::resolveFont({f.pangoFamily, 14, 400});
    const auto bold = platform::ui::resolveFont({f.pangoFamily, 14, 700});
    EXPECT_EQ(regular.family, f.pangoFamily) << f.identifier;
    EXPECT_EQ(bold.family, f.pangoFamily) << f.identifier;
    EXPECT_EQ(bold.weight, 700) << f.identifier;
    // A face of its own, not the regular one reused.
    constexpr const char* kLine = "The quick brown fox jumps over the lazy dog, Plan to Achieve 0123456789";
    EXPECT_GT(platform::ui::measureText(kLine, {f.pangoFamily, 40, 700}).width,
              platform::ui::measureText(kLine, {f.pangoFamily, 40, 400}).width)
        << f.identifier;
  }
}

// ---- artifact selection dialog ----

class ArtifactDialogWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  ArtifactDialogWindow() {
    window.add(host);
    window.set_default_size(900, 700);
    window.show_all();
    ut::activate(window);
    ut::drain();
  }
  ~ArtifactDialogWindow() override {
    // A case that failed half-way leaves no dialog for the next.
    while (auto* left = tiFindShown("dm_artifact_selection_dialog")) left->get_toplevel()->hide();
    window.hide();
    ut::drain();
  }
  using Answer = std::optional<std::vector<Tsid>>;
  async::Future<Answer> open(ArtifactItemsLoader items) {
    ArtifactSelectionDialogOptions o;
    o.icon = core::outlinedIcon(0xE04B);
    o.kindName = "Video";
    o.title = "Import from Assets";
    o.items = std::move(items);
    auto answer = showGenericArtifactSelectionDialog(host, std::move(o));
    ut::iterateWithUntil([&] { return loop.runOnce(); }, [] { return tiFindShown("dm_artifact_selection_dialog"); });
    return answer;
  }
  Gtk::Window& dialog() {
    return *static_cast<Gtk::Window*>(tiFindShown("dm_artifact_selection_dialog")->get_toplevel());
  }
  bool until(platform::async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return loop.runOnce(); }, done);
  }
  static std::vector<core::ArtifactMetadata> videos() {
    return {core::ArtifactMetadata(Tsid(11), "Canto curto", "assets_manager", core::outlinedIcon(0xE04B)),
            core::ArtifactMetadata(Tsid(12), "Ação ofensiva", "assets_manager", core::outlinedIcon(0xE04B)),
            core::ArtifactMetadata(Tsid(13), "Penálti", "assets_manager", core::outlinedIcon(0xE04B))};
  }

  async::Loop loop;
  async::Loop::Scope scope{loop};
  Gtk::Window window;
  platform::ui::OverlayHost host;
};

TEST_F(ArtifactDialogWindow, ChecksBySearchAndPointerThenEnterConfirmsInTheOrderChosen) {
  auto answer = open([] { return async::Future<std::vector<core::ArtifactMetadata>>::value(videos()); });
  ASSERT_TRUE(until([&] { return tiFindShown("dm_artifact_selection_count") != nullptr &&
                                 tiFindShown("dm_artifact_selection_count")->get_mapped(); }));
  auto* list = dynamic_cast<core::SelectableListView*>(
      [&]() -> Gtk::Widget* {
        Gtk::Widget* found = nullptr;
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
          if (!found && dynamic_cast<core::SelectableListView*>(&w)) found = &w;
          if (auto* c = dynamic_cast<Gtk::Container*>(&w))
            for (auto* child : c->get_children()) walk(*child);
        };
        walk(dialog());
        return found;
      }());
  ASSERT_NE(list, nullptr);
  auto* confirm = static_cast<Gtk::Button*>(tiFindShown("dm_artifact_selection_confirm"));
  auto* count = static_cast<Gtk::Label*>(tiFindShown("dm_artifact_selection_count"));
  EXPECT_FALSE(confirm->get_sensitive());
  EXPECT_EQ(count->get_text(), "0 selected");
  // The shared buttons and texts of the kit: primary Confirm, secondary Cancel, the count in the medium body text
  // and the title in the small headline, with no tooltip while it fits.
  EXPECT_NE(dynamic_cast<core::PrimaryButton*>(confirm), nullptr);
  EXPECT_NE(dynamic_cast<core::SecondaryButton*>(tiFindShown("dm_artifact_selection_cancel")), nullptr);
  EXPECT_TRUE(count->get_style_context()->has_class("body-medium"));
  auto* title = static_cast<Gtk::Label*>(tiFindShown("dm_artifact_selection_title"));
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->get_style_context()->has_class("headline-small"));
  EXPECT_FALSE(title->get_layout()->is_ellipsized());
  EXPECT_EQ(title->get_tooltip_text(), "");
  ut::click(*list->checkbox(3));  // Penálti
  ut::drain();
  ut::click(*list->checkbox(1));  // Canto curto
  ut::drain();
  EXPECT_EQ(count->get_text(), "2 selected");
  // A search hides one of them; the count and the choice stay.
  auto* search = dynamic_cast<Gtk::Entry*>(
      [&]() -> Gtk::Widget* {
        Gtk::Widget* found = nullptr;
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
          if (!found && dynamic_cast<Gtk::Entry*>(&w) && w.get_mapped()) found = &w;
          if (auto* c = dynamic_cast<Gtk::Container*>(&w))
            for (auto* child : c->get_children()) walk(*child);
        };
        walk(dialog());
        return found;
      }());
  ASSERT_NE(search, nullptr);
  search->set_text("  ACAO");
  ut::drain();
  EXPECT_EQ(list->state().rowCount(), 1u);
  EXPECT_EQ(count->get_text(), "2 selected");
  EXPECT_TRUE(ut::snapshot(dialog(), tiShot("artifact_dialog_search")));
  search->set_text("zzz");
  ut::drain();
  EXPECT_TRUE(ut::showsText(dialog(), "No results found"));
  search->set_text("");
  ut::drain();
  EXPECT_EQ(list->state().rowCount(), 3u);
  confirm->grab_focus();
  ut::pressKey(dialog(), GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return answer.isCompleted(); }));
  ASSERT_TRUE(answer.result().has_value());
  EXPECT_EQ(*answer.result(), (std::vector<Tsid>{Tsid(13), Tsid(11)}));
}

TEST_F(ArtifactDialogWindow, EscapeCancelsAndAFailedLoadOffersUpdate) {
  int loads = 0;
  auto answer = open([&loads]() -> async::Future<std::vector<core::ArtifactMetadata>> {
    if (++loads == 1) return async::Future<std::vector<core::ArtifactMetadata>>::failWith(std::runtime_error("offline"));
    return async::Future<std::vector<core::ArtifactMetadata>>::value({});
  });
  ASSERT_TRUE(until([&] { return ut::showsText(dialog(), "Error loading"); }));
  EXPECT_TRUE(ut::snapshot(dialog(), tiShot("artifact_dialog_error")));
  ut::click(*tiFindShown("dm_artifact_selection_retry"));
  ASSERT_TRUE(until([&] { return ut::showsText(dialog(), "No video available"); }));
  EXPECT_EQ(loads, 2);
  EXPECT_FALSE(tiFindShown("dm_artifact_selection_count")->get_visible());
  ut::pressKey(dialog(), GDK_KEY_Escape);
  ASSERT_TRUE(until([&] { return answer.isCompleted(); }));
  EXPECT_FALSE(answer.result().has_value());
}

// ---- export and print ----

TEST_F(InsertingToolbar, APresentedDocumentsExportShowsItsNoticeUntilTheServiceAnswers) {
  auto presented = std::make_shared<FormatBlocModel>(*model);
  presented->templateDocument.artifactType = FreeDocumentArtifactType::instance;
  presented->templateDocument.locked = true;
  PresentingEditor* presentingEditor = nullptr;
  {
    async::Loop::Scope scope(host.loop);
    editor.reset();
    auto presenting = std::make_unique<PresentingEditor>(EditorFileTest::window, service);
    presenting->allowPresenting();
    presenting->add<ShowPresented>(std::shared_ptr<const FormatBlocModel>(presented));
    presentingEditor = presenting.get();
    editor = std::move(presenting);
  }
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isPresentation(); }));
  ASSERT_TRUE(editor->state().layoutLocked());
  show();
  // Locked: the export and print buttons alone, at the right end.
  ASSERT_NE(toolbar->pdfActions(), nullptr);
  EXPECT_FALSE(toolbar->scroller().get_visible());
  EXPECT_EQ(toolbar->pdfActions()->exportButton().get_tooltip_text(), "Export to PDF");
  EXPECT_EQ(toolbar->pdfActions()->printButton().get_tooltip_text(), "Print");
  EXPECT_TRUE(ut::snapshot(*toolbar, tiShot("toolbar_locked_presented")));

  std::vector<async::Completer<bool>> pending;
  std::vector<std::string> asked;
  PdfOperations ops;
  ops.exportToPdf = [&](std::vector<ExportPage> pages, FreeDocument) {
    asked.push_back("export " + std::to_string(pages.size()));
    pending.emplace_back();
    return pending.back().future();
  };
  ops.printDocument = [&](std::vector<ExportPage> pages, FreeDocument) {
    asked.push_back("print " + std::to_string(pages.size()));
    pending.emplace_back();
    return pending.back().future();
  };
  PdfActionsWidget* actions = nullptr;
  {
    async::Loop::Scope scope(host.loop);
    actions = Gtk::manage(new PdfActionsWidget(*editor, ops, nullptr, false, false));
    host_.add_overlay(*actions);
    actions->set_valign(Gtk::ALIGN_END);
    actions->show_all();
    ut::drain();
  }
  auto notice = [] { return tiFindShown("dm_pdf_operation_dialog"); };
  struct Case {
    const char* what;
    bool exporting;
    std::optional<bool> answer;  // none: the service fails
    const char* snack;           // empty: none
    bool inUserWords = false;    // the service fails with what the user is to be told
  };
  constexpr const char* kFull = "The disk became full while the PDF was written; nothing was saved.";
  const std::vector<Case> cases{
      {"an export written", true, true, "PDF exported successfully."},
      {"an export cancelled in the save dialog", true, false, ""},
      {"a print handed over", false, false, ""},
      {"a print that fails", false, std::nullopt, "An error occurred while printing the document."},
      {"an export that fails", true, std::nullopt, "An error occurred while exporting to PDF."},
      {"an export whose disk fills up", true, std::nullopt, kFull, true},
  };
  for (const auto& c : cases) {
    const auto before = pending.size();
    {
      async::Loop::Scope scope(host.loop);
      // The keyboard's route for the export, the button for the print.
      if (c.exporting) actions->onIntent(typeid(ExportIntent));
      else ut::click(actions->printButton());
    }
    ASSERT_TRUE(until([&] { return pending.size() == before + 1 && notice() != nullptr; })) << c.what;
    EXPECT_EQ(asked.back(), std::string(c.exporting ? "export" : "print") + " 2") << c.what;
    EXPECT_TRUE(ut::showsText(*notice(), c.exporting ? "Preparing document for export..."
                                                     : "Preparing document for print..."))
        << c.what;
    if (&c == &cases.front()) {
      EXPECT_TRUE(ut::snapshot(*notice()->get_toplevel(), tiShot("pdf_notice")));
      // The message is in the theme's large body text, as the application's style sheet gives it.
      core::installTheme(gdk_screen_get_default());
      ut::drain();
      std::function<Gtk::Label*(Gtk::Widget&)> message = [&](Gtk::Widget& w) -> Gtk::Label* {
        if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_text() == "Preparing document for export...") return l;
        if (auto* box = dynamic_cast<Gtk::Container*>(&w))
          for (auto* child : box->get_children())
            if (auto* found = message(*child)) return found;
        return nullptr;
      };
      Gtk::Label* label = message(*notice());
      ASSERT_NE(label, nullptr);
      const auto style = label->get_style_context();
      const auto font = style->get_font(style->get_state());
      EXPECT_NEAR(static_cast<double>(font.get_size()) / PANGO_SCALE * (font.get_size_is_absolute() ? 1 : 96.0 / 72.0),
                  core::mainTheme().textTheme.bodyLarge.fontSize, 0.1);
    }
    {
      async::Loop::Scope scope(host.loop);
      // Neither Escape nor another shortcut gets past the notice.
      ut::pressKey(*static_cast<Gtk::Window*>(notice()->get_toplevel()), GDK_KEY_Escape);
      actions->onIntent(typeid(core::PrintIntent));
      ut::drain();
    }
    EXPECT_NE(notice(), nullptr) << c.what;
    EXPECT_EQ(pending.size(), before + 1) << c.what;
    {
      async::Loop::Scope scope(host.loop);
      if (c.answer) pending.back().complete(*c.answer);
      else if (c.inUserWords) pending.back().completeException(ExportPdfError(kFull));
      else pending.back().completeException(std::runtime_error("disk full"));
    }
    ASSERT_TRUE(until([&] { return notice() == nullptr && !actions->running(); })) << c.what;
    ut::drain();
    if (*c.snack) {
      EXPECT_TRUE(ut::showsText(shell, c.snack)) << c.what;
    }
    for (const char* other : {"PDF exported successfully.", "An error occurred while printing the document.",
                              "An error occurred while exporting to PDF.", kFull}) {
      if (std::string(other) != c.snack) {
        EXPECT_FALSE(ut::showsText(shell, other)) << c.what << ": " << other;
      }
    }
    // The snack bar goes before the next case.
    {
      async::Loop::Scope scope(host.loop);
      host_.clearSnackBars();
      ut::drain();
    }
  }

  // A document without pages: the print and the export say so, and neither the notice nor the service is reached.
  auto pageless = std::make_shared<FormatBlocModel>(*presented);
  pageless->pages.clear();
  {
    async::Loop::Scope scope(host.loop);
    presentingEditor->add<ShowPresented>(std::shared_ptr<const FormatBlocModel>(pageless));
  }
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isPresentation() && editor->state().model().pages.empty(); }));
  for (const bool exporting : {false, true}) {
    const auto before = pending.size();
    {
      async::Loop::Scope scope(host.loop);
      if (exporting) actions->onIntent(typeid(ExportIntent));
      else ut::click(actions->printButton());
      ut::drain();
    }
    EXPECT_TRUE(until([&] { return ut::showsText(shell, "No pages available to export."); })) << exporting;
    EXPECT_EQ(notice(), nullptr) << exporting;
    EXPECT_EQ(pending.size(), before) << exporting;
    EXPECT_FALSE(actions->running()) << exporting;
    {
      async::Loop::Scope scope(host.loop);
      host_.clearSnackBars();
      ut::drain();
    }
  }
}

}  // namespace
}  // namespace veltra::document_manager
