#include "veltra/document_manager/document_setup/columns_body.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <utility>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/flows/formulas/formula_result_display.h"
#include "veltra/flows/formulas/formula_text_field.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace async = platform::async;

namespace {

constexpr std::uint32_t kSelectedFieldsCodePoint = 63627;
constexpr std::uint32_t kProblemDotCodePoint = 61258;
constexpr std::uint32_t kFunctionCodePoint = 0xE24A;   // function symbol
constexpr std::uint32_t kInfoCodePoint = 0xE88E;       // information
constexpr std::uint32_t kEditCodePoint = 0xE3C9;       // edit
constexpr std::uint32_t kCloseCodePoint = 0xE5CD;      // close
constexpr std::uint32_t kRequiredCodePoint = 0xE061;   // small marker

const platform::logging::Logger& columnsBodyLogger() {
  static const platform::logging::Logger logger("ColumnsBody");
  return logger;
}

// Every child is managed: taking it out destroys it.
void cbClear(Gtk::Box& box) {
  for (auto* child : box.get_children()) box.remove(*child);
}

void cbStyle(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Gtk::Label* cbLabel(const std::string& text, const std::string& cssClass = {}) {
  auto* label = new Gtk::Label(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (!cssClass.empty()) label->get_style_context()->add_class(cssClass);
  return label;
}

}  // namespace

struct ColumnsBody::State : std::enable_shared_from_this<ColumnsBody::State> {
  ColumnsBodyInputs in;
  const ColumnsBodyTexts* texts = nullptr;
  async::LoopRef loop;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  dsrc::DataSourcePtr source;
  std::unique_ptr<ColumnTableSelectionManager> manager;
  std::vector<dsrc::DataSourceTablePtr> tables;
  std::vector<dsrc::DataSourceTablePtr> visible;
  std::optional<std::vector<dsrc::DataSourceTablePtr>> dataViewTables;
  std::optional<std::set<Tsid>> reachable;
  dsrc::DataSourceTablePtr focused;
  std::optional<std::string> warning;
  bool focusedHasMandatory = false;
  bool restored = false;
  bool initialized = false;
  bool renderQueued = false;
  int handled = 0;
  int drawn = 0;
  std::uint64_t warningRound = 0;

  // The open virtual-column editor: the column edited (none while adding) and its draft.
  bool editorOpen = false;
  bool editorBuilt = false;
  bool scrollToEditor = false;  // the editor opens at the end of the column: brought into view once laid out
  std::optional<FormulaVirtualColumn> editing;
  VirtualColumnDraft draft;

  ColumnsBody* self = nullptr;
  Gtk::Stack* stack = nullptr;
  Gtk::Box* tablesBox = nullptr;
  Gtk::Label* tablesHeader = nullptr;
  Gtk::Label* heading = nullptr;
  Gtk::Box* columnsBox = nullptr;
  Gtk::Box* legendRow = nullptr;
  Gtk::Box* virtualHolder = nullptr;
  Gtk::Box* actionHolder = nullptr;
  Gtk::ScrolledWindow* rightScroll = nullptr;
  Gtk::Box* warningBox = nullptr;
  Gtk::Label* warningLabel = nullptr;
  Gtk::Button* cancel = nullptr;
  core::PrimaryButton* apply = nullptr;
  core::PrimaryButton* saveVirtual = nullptr;
  Gtk::Label* nameError = nullptr;

  bool editing_() const { return in.dataView != nullptr; }
  FieldSelection& selection() { return *in.selectedColumns; }

  template <class F>
  void inLoop(F f) {
    if (auto* l = loop.get()) {
      async::Loop::Scope scope(*l);
      f();
    } else {
      f();
    }
  }

  void scheduleRender() {
    if (renderQueued) return;
    renderQueued = true;
    std::weak_ptr<State> weak = weak_from_this();
    Glib::signal_idle().connect_once([weak] {
      if (auto s = weak.lock()) {
        s->renderQueued = false;
        s->render();
      }
    });
  }

  void showError(const std::string& message) {
    if (!*alive || !self) return;
    try {
      core::FloatingSnackBar::showWithType(*self, message, core::SnackBarType::error);
    } catch (const std::exception&) {
      columnsBodyLogger().warning("No message host for: " + message);
    }
  }

  // ---- loading --------------------------------------------------------------------------------------------------
  static async::Future<void> load(std::shared_ptr<State> s) {
    try {
      s->source = s->in.dataSourceService->getDataSource(s->in.dmDataSource.sourceName);
      auto schema = s->source->getSchemaTables();
      auto all = co_await schema;
      if (s->in.dataView) {
        auto viewTables = s->in.dataView->tablesSchema();
        s->dataViewTables = co_await viewTables;
      }
      auto reaching = s->source->getTablesIdsReachableFrom(s->in.dmDataSource.mainTable);
      const auto reachableIds = co_await reaching;
      s->reachable = std::set<Tsid>(reachableIds.begin(), reachableIds.end());
      s->tables = offeredTables(all, s->editing_(), *s->reachable, s->in.initialSelectedColumnIds,
                                s->in.mainTableOnly, s->in.dmDataSource.mainTable);
      s->manager = std::make_unique<ColumnTableSelectionManager>(s->in.actionType, s->tables, s->in.dmDataSource,
                                                                 s->in.displayType, s->in.dataSourceService);
      auto relations = s->manager->initializeMandatoryRelationshipsCache();
      co_await relations;
      if (!s->editing_()) {
        auto preselecting = s->manager->preselectColumns();
        auto preselected = co_await preselecting;
        if (!preselected.message) s->selection() = std::move(preselected.selection);
      }
    } catch (...) {
      columnsBodyLogger().warning("The tables of the data source could not be loaded",
                                  platform::logging::errorText(std::current_exception()));
    }
    s->initialized = true;
    if (!*s->alive) co_return;
    s->prepareLoaded();
    s->updateWarning();
    s->scheduleRender();
  }

  // Focus and, once, the edited view's columns (steps on the first loaded drawing).
  void prepareLoaded() {
    visible = document_manager::visibleTables(tables, in.dmDataSource.tables, in.initialSelectedColumnIds);
    if (!focused) {
      focused = initialFocus(visible, editing_(), in.initialTableId, selection());
      focusedHasMandatory = hasActiveMandatoryColumn(focused);
    }
    if (editing_() && !restored) {
      std::vector<dsrc::DataSourceColumnPtr> viewColumns;
      if (const auto* base = dynamic_cast<const dsrc::BaseDataView*>(in.dataView.get())) viewColumns = base->columns();
      else viewColumns = in.dataView->allColumns;
      restoreDataViewColumns(selection(), visible, viewColumns, in.dataView->columnIds);
      restored = true;
      std::weak_ptr<State> weak = weak_from_this();
      Glib::signal_idle().connect_once([weak] {
        if (auto s = weak.lock(); s && *s->alive && s->in.onSelectionChanged) s->in.onSelectionChanged(s->selection());
      });
    }
  }

  void updateWarning() {
    const auto decided = columnsBodyWarning(focused, selection(), manager.get(), in.dmDataSource.mainTable, *texts);
    const auto round = ++warningRound;
    warning = decided.message;
    if (!decided.askRelations || !manager) return;
    warning.reset();
    inLoop([&] { async::unawaited(askRelations(shared_from_this(), round)); });
  }

  static async::Future<void> askRelations(std::shared_ptr<State> s, std::uint64_t round) {
    auto asking = mandatoryRelationWarning(s->focused, s->selection(), s->source, *s->texts);
    auto message = co_await asking;
    if (!*s->alive || round != s->warningRound) co_return;
    s->warning = std::move(message);
    s->scheduleRender();
  }

  // ---- actions ---------------------------------------------------------------------------------------------------
  SelectionValidator validator() {
    std::weak_ptr<State> weak = weak_from_this();
    return [weak](const FieldSelection& proposed, const dsrc::DataSourceTablePtr& table) {
      auto s = weak.lock();
      if (!s) return false;
      auto refusal = removalRefusal(s->manager.get(), proposed, table, *s->texts);
      if (!refusal) return true;
      s->showError(*refusal);
      return false;
    };
  }

  static async::Future<void> columnChanged(std::shared_ptr<State> s, dsrc::DataSourceTablePtr table,
                                           dsrc::DataSourceColumnPtr column, bool value) {
    if (!s->manager) co_return;
    const FieldSelection current = s->selection();
    SelectionResult result;
    if (value) {
      auto selecting = s->manager->selectColumn(column, table, current);
      result = co_await selecting;
    } else {
      auto deselecting = s->manager->deselectColumn(column, table, current, s->validator());
      result = co_await deselecting;
    }
    auto handling = handleResult(s, std::move(result));
    co_await handling;
  }

  static async::Future<void> selectAllChanged(std::shared_ptr<State> s, dsrc::DataSourceTablePtr table, bool select) {
    if (!s->manager) co_return;
    const FieldSelection current = s->selection();
    const bool reachableTable = s->reachable && s->reachable->count(table->id());
    SelectionResult result;
    if (select) {
      auto selecting = s->manager->selectAllColumnsForTable(table, current, reachableTable);
      result = co_await selecting;
    } else {
      auto deselecting = s->manager->deselectAllColumnsForTable(table, current, s->validator(), reachableTable);
      result = co_await deselecting;
    }
    auto handling = handleResult(s, std::move(result));
    co_await handling;
  }

  static async::Future<void> handleResult(std::shared_ptr<State> s, SelectionResult result) {
    ++s->handled;
    if (!*s->alive) co_return;
    if (result.message) {
      s->showError(*result.message);
      s->scheduleRender();
      co_return;
    }
    if (!result.changed) {
      s->scheduleRender();
      co_return;
    }
    const bool verify = s->in.onSelectionChanged ? s->in.onSelectionChanged(result.selection) : false;
    if (verify && s->initialized && s->manager) {
      std::vector<dsrc::DataSourceTablePtr> toVerify;
      for (const auto& [table, columns] : s->selection())
        if (table && table->id() != s->in.dmDataSource.mainTable && !columns.empty()) toVerify.push_back(table);
      if (!toVerify.empty()) {
        auto verifying = s->manager->handleIntermediateTableSelectionForTables(toVerify, s->selection());
        auto verified = co_await verifying;
        if (!*s->alive) co_return;
        if (!verified.message && verified.changed) s->selection() = std::move(verified.selection);
      }
    }
    s->updateWarning();
    s->scheduleRender();
  }

  void focus(const dsrc::DataSourceTablePtr& table) {
    focused = table;
    focusedHasMandatory = hasActiveMandatoryColumn(table);
    updateWarning();
    scheduleRender();
  }

  // ---- drawing ---------------------------------------------------------------------------------------------------
  void render() {
    if (!*alive || !self) return;
    if (!initialized) {
      stack->set_visible_child("loading");
      renderButtons();
      return;
    }
    stack->set_visible_child("loaded");
    renderTables();
    renderColumns();
    renderVirtualColumns();
    renderActions();
    if (warning) {
      warningLabel->set_text(*warning);
      // With its icon and text: the box alone would be an empty strip.
      warningBox->show_all();
    } else {
      warningBox->hide();
    }
    renderButtons();
    ++drawn;
  }

  void renderButtons() {
    const bool enabled = applyEnabled(selection(), reachable, manager.get(), dataViewTables);
    apply->set_sensitive(enabled);
  }

  void renderTables() {
    cbClear(*tablesBox);
    tablesHeader->set_text(texts->tablesHeader(in.dmDataSource.tables.size()));
    const auto& scheme = core::mainTheme().colorScheme;
    for (const auto& table : visible) {
      const bool isReachable = reachable && reachable->count(table->id());
      const auto marks = tableMarks(table, selection(), isReachable, *texts);
      auto* entry = Gtk::manage(new Gtk::Button());
      entry->set_name("dm_dataview_table:" + table->id().toString());
      entry->set_relief(Gtk::RELIEF_NONE);
      entry->set_size_request(-1, 56);
      auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      if (marks.problem) row->pack_start(*Gtk::manage(new core::IconLabel(kProblemDotCodePoint, 8, scheme.error)), false, false);
      auto* name = Gtk::manage(cbLabel(table->name()));
      name->set_line_wrap(false);
      name->set_ellipsize(Pango::ELLIPSIZE_END);
      row->pack_start(*name, true, true);
      if (marks.hasSelectedFields)
        row->pack_end(*Gtk::manage(new core::IconLabel(kSelectedFieldsCodePoint, 20, scheme.primary)), false, false);
      entry->add(*row);
      if (marks.tooltip) entry->set_tooltip_text(*marks.tooltip);
      const bool isFocused = focused && *focused == *table;
      cbStyle(*entry, std::string("button { border-radius: 8px; padding: 4px 12px; border: 1px solid ") +
                          (isFocused ? core::cssColor(scheme.primary) : "transparent") + "; background: " +
                          (isFocused ? core::cssColor(scheme.secondaryContainer) : "transparent") + "; }");
      std::weak_ptr<State> weak = weak_from_this();
      entry->signal_clicked().connect([weak, table] {
        if (auto s = weak.lock()) s->focus(table);
      });
      tablesBox->pack_start(*entry, false, false);
    }
    tablesBox->show_all();
  }

  void renderColumns() {
    cbClear(*columnsBox);
    cbClear(*legendRow);
    heading->set_text(in.columnsTitle ? *in.columnsTitle : texts->defaultHeading);
    if (!focused) return;
    const auto shown = shownColumns(focused, in.initialSelectedColumnIds);
    const auto* selected = selectedColumnsOf(selection(), focused);
    const bool isReachable = reachable && reachable->count(focused->id());
    const auto before = selectAllState(shown, selected);
    std::weak_ptr<State> weak = weak_from_this();

    auto* all = Gtk::manage(new Gtk::CheckButton());
    all->set_name("dm_dataview_select_all");
    auto* allLabel = Gtk::manage(cbLabel(texts->selectAll));
    cbStyle(*allLabel, "label { font-weight: 600; }");
    all->add(*allLabel);
    all->set_active(before == SelectAllState::ticked);
    all->set_inconsistent(before == SelectAllState::mixed);
    auto table = focused;
    all->signal_toggled().connect([weak, table, before] {
      auto s = weak.lock();
      if (!s) return;
      s->inLoop([&] { async::unawaited(selectAllChanged(s, table, selectAllSelects(before))); });
    });
    columnsBox->pack_start(*all, false, false);
    columnsBox->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);

    const auto& scheme = core::mainTheme().colorScheme;
    for (const auto& column : shown) {
      const bool isSelected = selected && std::any_of(selected->begin(), selected->end(),
                                                      [&](const auto& c) { return c && *c == *column; });
      const bool lockedByManager = manager && manager->isColumnDisabledSync(column, focused, selection());
      const auto marks = columnMarks(column, focused->isActive(), isReachable, isSelected, lockedByManager, *texts);
      auto* box = Gtk::manage(new Gtk::CheckButton());
      box->set_name("dm_dataview_column:" + column->id.toString());
      auto* title = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
      auto* name = Gtk::manage(cbLabel(column->name));
      if (isSelected && marks.problem) cbStyle(*name, "label { color: " + core::cssColor(scheme.error) + "; }");
      title->pack_start(*name, false, false);
      if (marks.mandatory) title->pack_start(*Gtk::manage(cbLabel("*")), false, false);
      box->add(*title);
      box->set_active(isSelected);
      box->set_sensitive(!marks.locked);
      if (marks.tooltip) box->set_tooltip_text(*marks.tooltip);
      box->set_size_request(-1, 40);
      box->signal_toggled().connect([weak, table, column, box] {
        auto s = weak.lock();
        if (!s) return;
        const bool value = box->get_active();
        s->inLoop([&] { async::unawaited(columnChanged(s, table, column, value)); });
      });
      columnsBox->pack_start(*box, false, false);
      columnsBox->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
    }
    columnsBox->show_all();

    if (focusedHasMandatory) {
      legendRow->set_size_request(static_cast<int>(std::max(0.0, in.width - 348 - 2 * 16)), -1);
      legendRow->pack_start(*Gtk::manage(new core::IconLabel(kRequiredCodePoint, 12, scheme.secondary)), false, false);
      auto* legend = Gtk::manage(cbLabel(texts->requiredLegend));
      cbStyle(*legend, "label { color: " + core::cssColor(scheme.secondary) + "; }");
      legendRow->pack_start(*legend, false, false);
      legendRow->show_all();
    }
  }

  void renderVirtualColumns() {
    cbClear(*virtualHolder);
    const auto* list = virtualColumnsOf(*in.virtualColumns, focused);
    if (!focused || !list || list->empty()) return;
    const auto& scheme = core::mainTheme().colorScheme;
    auto* frame = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    frame->set_name("dm_dataview_virtual_columns");
    cbStyle(*frame, "box { background: " + core::cssColor(scheme.surfaceContainerLowOrSurface()) +
                        "; border-radius: 8px; padding: 8px; }");
    auto* title = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    title->pack_start(*Gtk::manage(new core::IconLabel(kFunctionCodePoint, 18, scheme.primary)), false, false);
    auto* titleText = Gtk::manage(cbLabel(texts->virtualListTitle));
    cbStyle(*titleText, "label { color: " + core::cssColor(scheme.primary) + "; }");
    title->pack_start(*titleText, false, false);
    frame->pack_start(*title, false, false);
    frame->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
    // Equal values are listed once.
    std::vector<FormulaVirtualColumn> distinct;
    for (const auto& c : *list)
      if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
    std::weak_ptr<State> weak = weak_from_this();
    auto table = focused;
    bool firstItem = true;
    for (const auto& column : distinct) {
      // Items apart by a thin line, indented from the box's start.
      if (!std::exchange(firstItem, false)) {
        auto* divider = Gtk::manage(new Gtk::Separator());
        divider->set_name("dm_dataview_virtual_divider");
        divider->set_margin_start(16);
        frame->pack_start(*divider, false, false);
      }
      auto* item = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
      auto* name = Gtk::manage(cbLabel(column.name));
      cbStyle(*name, "label { font-weight: 500; }");
      text->pack_start(*name, false, false);
      auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
      line->pack_start(*Gtk::manage(new core::IconLabel(kFunctionCodePoint, 14)), false, false);
      line->pack_start(*Gtk::manage(cbLabel("=")), false, false);
      if (in.formulaFields && in.formulaFields->orchestrator) {
        auto* shown = Gtk::manage(new flows::FormulaTextView(in.formulaFields->orchestrator, column.formula,
                                                             in.formulaContexts, column.formulaCoordinateId));
        shown->set_ellipsize(Pango::ELLIPSIZE_END);
        line->pack_start(*shown, true, true);
      } else {
        auto* shown = Gtk::manage(cbLabel(column.shownFormula()));
        shown->set_line_wrap(false);
        shown->set_ellipsize(Pango::ELLIPSIZE_END);
        line->pack_start(*shown, true, true);
      }
      text->pack_start(*line, false, false);
      item->pack_start(*text, true, true);
      if (column.id && in.formulaFields) {
        auto* edit = Gtk::manage(new Gtk::Button());
        edit->set_name("dm_dataview_virtual_column:" + column.id->toString());
        edit->set_relief(Gtk::RELIEF_NONE);
        edit->add(*Gtk::manage(new core::IconLabel(kEditCodePoint, 18)));
        edit->signal_clicked().connect([weak, column] {
          if (auto s = weak.lock()) s->openEditor(column);
        });
        item->pack_start(*edit, false, false);
      }
      auto* remove = Gtk::manage(new Gtk::Button());
      remove->set_name("dm_dataview_virtual_column_delete:" + column.name);
      remove->set_relief(Gtk::RELIEF_NONE);
      remove->add(*Gtk::manage(new core::IconLabel(core::outlinedDeleteIcon(), 18, scheme.error)));
      remove->signal_clicked().connect([weak, table, column] {
        if (auto s = weak.lock()) s->inLoop([&] { async::unawaited(confirmDelete(s, table, column)); });
      });
      item->pack_start(*remove, false, false);
      frame->pack_start(*item, false, false);
    }
    virtualHolder->pack_start(*frame, false, false);
    virtualHolder->show_all();
  }

  static async::Future<void> confirmDelete(std::shared_ptr<State> s, dsrc::DataSourceTablePtr table,
                                           FormulaVirtualColumn column) {
    core::ConfirmDialogOptions options;
    options.title = s->texts->deleteTitle;
    options.message = s->texts->deleteText;
    options.cancelLabel = s->texts->deleteCancel;
    options.confirmLabel = s->texts->deleteConfirm;
    options.isDanger = true;
    options.confirmButtonKey = "dm_dataview_virtual_column_delete_confirm";
    auto asked = core::showConfirmDialog(*s->self, std::move(options));
    const auto answer = co_await asked;
    if (!*s->alive || !answer.value_or(false)) co_return;
    removeVirtualColumn(*s->in.virtualColumns, table, column);
    s->scheduleRender();
  }

  // The editor is built by the next drawing, never inside the handler of the button that asked for it.
  void openEditor(std::optional<FormulaVirtualColumn> column) {
    editorOpen = true;
    editorBuilt = false;
    editing = column;
    draft = VirtualColumnDraft::open(column);
    scheduleRender();
  }

  void closeEditor() {
    editorOpen = false;
    editorBuilt = false;
    editing.reset();
    saveVirtual = nullptr;
    nameError = nullptr;
    scheduleRender();
  }

  void refreshEditor() {
    if (saveVirtual) {
      std::weak_ptr<State> weak = weak_from_this();
      core::PressedCallback save;
      if (draft.canSave())
        save = [weak] {
          if (auto s = weak.lock()) s->saveEditor();
        };
      saveVirtual->setOnPressed(std::move(save));
      saveVirtual->setLoading(draft.isValidating);
    }
    if (nameError) {
      const auto error = draft.nameErrorText(*texts);
      nameError->set_text(error.value_or(""));
      nameError->set_visible(error.has_value());
    }
  }

  void buildEditor() {
    editorBuilt = true;
    cbClear(*actionHolder);
    const auto& scheme = core::mainTheme().colorScheme;
    auto* frame = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    frame->set_name("dm_dataview_virtual_editor");
    cbStyle(*frame, "box { border: 1px solid " + core::cssColor(scheme.outlineVariant) +
                        "; border-radius: 12px; padding: 12px; }");
    auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    // The function glyph on a small square badge.
    auto* badge = Gtk::manage(new Gtk::Box());
    badge->set_name("dm_dataview_virtual_badge");
    badge->set_size_request(28, 28);
    badge->set_valign(Gtk::ALIGN_CENTER);
    cbStyle(*badge, "box { background: " + core::cssColor(scheme.primaryContainer) + "; border-radius: 6px; }");
    auto* glyph = Gtk::manage(new core::IconLabel(kFunctionCodePoint, 18, scheme.primary));
    glyph->set_halign(Gtk::ALIGN_CENTER);
    glyph->set_valign(Gtk::ALIGN_CENTER);
    badge->pack_start(*glyph, true, true);
    header->pack_start(*badge, false, false);
    header->pack_start(*Gtk::manage(cbLabel(editing ? texts->editorEdit : texts->editorNew)), true, true);
    auto* close = Gtk::manage(new Gtk::Button());
    close->set_name("dm_dataview_virtual_editor_close");
    close->set_relief(Gtk::RELIEF_NONE);
    close->add(*Gtk::manage(new core::IconLabel(kCloseCodePoint, 18)));
    std::weak_ptr<State> weak = weak_from_this();
    close->signal_clicked().connect([weak] {
      if (auto s = weak.lock()) s->closeEditor();
    });
    header->pack_end(*close, false, false);
    frame->pack_start(*header, false, false);

    auto* name = Gtk::manage(new Gtk::Entry());
    name->set_name("dm_dataview_virtual_name");
    name->set_placeholder_text(texts->nameHint);
    name->set_text(draft.name);
    name->signal_changed().connect([weak, name] {
      auto s = weak.lock();
      if (!s) return;
      s->draft.nameTyped(name->get_text());
      s->refreshEditor();
    });
    frame->pack_start(*name, false, false);
    nameError = Gtk::manage(cbLabel(""));
    cbStyle(*nameError, "label { color: " + core::cssColor(scheme.error) + "; }");
    frame->pack_start(*nameError, false, false);
    auto* typeLine = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    typeLine->pack_start(*Gtk::manage(new core::IconLabel(kFunctionCodePoint, 14)), false, false);
    typeLine->pack_start(*Gtk::manage(cbLabel(texts->typeLine)), false, false);
    frame->pack_start(*typeLine, false, false);

    flows::FormulaTextField::Options options;
    options.formula = editing ? std::optional<std::string>(editing->formula) : std::nullopt;
    options.artifactCoordinateId = editing ? editing->formulaCoordinateId : std::nullopt;
    options.contexts = in.formulaContexts;
    options.showAllErrors = true;
    options.onValidationChanged = [weak](bool valid, bool validating) {
      auto s = weak.lock();
      if (!s) return;
      s->draft.validationReported(valid, validating);
      s->refreshEditor();
    };
    options.onFormulaChanged = [weak](std::string text) {
      auto s = weak.lock();
      if (!s) return;
      s->draft.formulaReported(std::move(text));
      s->refreshEditor();
    };
    inLoop([&] {
      auto* field = Gtk::manage(new flows::FormulaTextField(*in.formulaFields, std::move(options)));
      field->set_name("dm_dataview_virtual_formula");
      frame->pack_start(*field, false, false);
    });

    auto* bottom = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    saveVirtual = Gtk::manage(new core::PrimaryButton(editing ? texts->saveEdit : texts->saveNew, [weak] {
      if (auto s = weak.lock()) s->saveEditor();
    }));
    saveVirtual->set_name("dm_dataview_virtual_save");
    bottom->pack_end(*saveVirtual, false, false);
    frame->pack_start(*bottom, false, false);
    actionHolder->pack_start(*frame, false, false);
    actionHolder->show_all();
    refreshEditor();
    name->grab_focus();
    scrollToEditor = true;
  }

  void saveEditor() {
    if (!draft.canSave() || !focused) return;
    const auto saved = draft.saved();
    if (editing) replaceVirtualColumn(*in.virtualColumns, focused, *editing, saved);
    else appendVirtualColumn(*in.virtualColumns, focused, saved);
    closeEditor();
  }

  void renderActions() {
    if (editorOpen) {
      if (!editorBuilt) buildEditor();
      return;
    }
    cbClear(*actionHolder);
    // A new column needs a table to go into, and the formula editor to be written.
    if (!focused || !in.formulaFields) return;
    auto* add = Gtk::manage(new core::SecondaryButton(texts->addVirtual, [weak = weak_from_this()] {
      if (auto s = weak.lock()) s->openEditor(std::nullopt);
    }));
    add->set_name("dm_dataview_virtual_add");
    actionHolder->pack_start(*add, true, true);
    actionHolder->show_all();
  }
};

ColumnsBody::ColumnsBody(ColumnsBodyInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), state_(std::make_shared<State>()) {
  auto& s = *state_;
  s.in = std::move(inputs);
  if (!s.in.selectedColumns) s.in.selectedColumns = std::make_shared<FieldSelection>();
  if (!s.in.virtualColumns) s.in.virtualColumns = std::make_shared<VirtualColumnsSelection>();
  s.texts = &columnsBodyTexts(s.in.portuguese);
  if (auto* loop = async::Loop::currentOrNull()) s.loop = loop->ref();
  s.self = this;
  set_name("dm_dataview_columns_body");
  set_size_request(static_cast<int>(s.in.width), -1);

  s.stack = Gtk::manage(new Gtk::Stack());
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->set_size_request(33, 33);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  s.stack->add(*spinner, "loading");

  auto* loaded = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  auto* columns = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  auto* left = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  left->set_size_request(348, -1);
  s.tablesHeader = Gtk::manage(cbLabel(""));
  s.tablesHeader->set_size_request(-1, 48);
  cbStyle(*s.tablesHeader, "label { font-weight: 600; padding-left: 12px; }");
  left->pack_start(*s.tablesHeader, false, false);
  auto* tablesScroll = Gtk::manage(new Gtk::ScrolledWindow());
  tablesScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  s.tablesBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  s.tablesBox->set_margin_start(8);
  s.tablesBox->set_margin_end(8);
  tablesScroll->add(*s.tablesBox);
  left->pack_start(*tablesScroll, true, true);
  auto* legend = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  legend->set_margin_start(12);
  legend->set_margin_top(8);
  legend->pack_start(*Gtk::manage(new core::IconLabel(kSelectedFieldsCodePoint, 18,
                                                      core::mainTheme().colorScheme.secondary)),
                     false, false);
  legend->pack_start(*Gtk::manage(cbLabel(s.texts->legend)), false, false);
  left->pack_start(*legend, false, false);
  columns->pack_start(*left, false, false);
  columns->pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL)), false, false);

  auto* right = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  right->set_margin_start(16);
  right->set_margin_end(16);
  s.heading = Gtk::manage(cbLabel(""));
  s.heading->set_size_request(-1, 48);
  cbStyle(*s.heading, "label { font-weight: 600; }");
  right->pack_start(*s.heading, false, false);
  // One scrolling column: the columns, the legend, the virtual columns and their editor keep the dialog's size.
  auto* rightScroll = Gtk::manage(new Gtk::ScrolledWindow());
  rightScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  s.columnsBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  inner->pack_start(*s.columnsBox, false, false);
  s.legendRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  inner->pack_start(*s.legendRow, false, false);
  s.virtualHolder = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  inner->pack_start(*s.virtualHolder, false, false);
  s.actionHolder = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  inner->pack_start(*s.actionHolder, false, false);
  rightScroll->add(*inner);
  s.rightScroll = rightScroll;
  std::weak_ptr<State> laidOut = state_;
  s.actionHolder->signal_size_allocate().connect([laidOut](Gtk::Allocation& allocation) {
    auto st = laidOut.lock();
    if (!st || !st->scrollToEditor || allocation.get_height() < 10) return;
    st->scrollToEditor = false;
    auto adjustment = st->rightScroll->get_vadjustment();
    Glib::signal_idle().connect_once([adjustment] { adjustment->set_value(adjustment->get_upper()); });
  });
  right->pack_start(*rightScroll, true, true);
  columns->pack_start(*right, true, true);
  loaded->pack_start(*columns, true, true);

  s.warningBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  s.warningBox->set_name("dm_dataview_warning");
  cbStyle(*s.warningBox, "box { background: " + core::cssColor(core::Color{0xFFE5EDF9}) +
                             "; border-radius: 8px; padding: 8px 12px; }");
  s.warningBox->pack_start(*Gtk::manage(new core::IconLabel(kInfoCodePoint, 24, core::Color{0xFF2364AA})), false, false);
  s.warningLabel = Gtk::manage(cbLabel(""));
  cbStyle(*s.warningLabel, "label { font-size: 12px; }");
  s.warningBox->pack_start(*s.warningLabel, true, true);
  s.warningBox->set_no_show_all(true);
  loaded->pack_start(*s.warningBox, false, false);
  s.stack->add(*loaded, "loaded");
  pack_start(*s.stack, true, true);

  pack_start(*Gtk::manage(new Gtk::Box()), false, false, 12);
  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  buttons->set_size_request(-1, static_cast<int>(s.in.bottomBarHeight));
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->set_valign(Gtk::ALIGN_CENTER);
  std::weak_ptr<State> weak = state_;
  s.cancel = Gtk::manage(new Gtk::Button(s.in.cancelLabel ? *s.in.cancelLabel : s.texts->cancel));
  s.cancel->set_name("dm_dataview_cancel");
  s.cancel->set_relief(Gtk::RELIEF_NONE);
  s.cancel->set_valign(Gtk::ALIGN_CENTER);
  s.cancel->signal_clicked().connect([weak] {
    if (auto st = weak.lock(); st && st->in.onClose) st->in.onClose();
  });
  const std::string applyText =
      s.in.applyLabel ? *s.in.applyLabel : (s.editing_() ? s.texts->applyEditing : s.texts->applyNew);
  s.apply = Gtk::manage(new core::PrimaryButton(applyText, [weak] {
    auto st = weak.lock();
    if (!st) return;
    if (st->in.onApply) st->in.onApply();
    if (st->in.closeOnApply && st->in.onClose) st->in.onClose();
  }));
  s.apply->set_name("dm_dataview_save");
  s.apply->set_valign(Gtk::ALIGN_CENTER);
  buttons->pack_start(*s.cancel, false, false);
  buttons->pack_start(*s.apply, false, false);
  pack_start(*buttons, false, false);
  show_all();
  s.stack->set_visible_child("loading");
  s.renderButtons();

  s.inLoop([&] { async::unawaited(State::load(state_)); });
}

ColumnsBody::~ColumnsBody() {
  *state_->alive = false;
  state_->self = nullptr;
}

bool ColumnsBody::initialized() const { return state_->initialized; }
dsrc::DataSourceTablePtr ColumnsBody::focusedTable() const { return state_->focused; }
std::optional<std::string> ColumnsBody::warningMessage() const { return state_->warning; }
const std::vector<dsrc::DataSourceTablePtr>& ColumnsBody::visibleTables() const { return state_->visible; }
Gtk::Button& ColumnsBody::applyButton() { return *state_->apply; }
Gtk::Button& ColumnsBody::cancelButton() { return *state_->cancel; }
int ColumnsBody::handledActions() const { return state_->handled; }
int ColumnsBody::drawn() const { return state_->drawn; }

}  // namespace veltra::document_manager
