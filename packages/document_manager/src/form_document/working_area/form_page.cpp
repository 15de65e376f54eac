#include "veltra/document_manager/form_document/working_area/form_page.h"

#include <glibmm/markup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/form_document/data_row/form_data_row_view.h"
#include "veltra/document_manager/form_document/table/form_table_view.h"
#include "veltra/document_manager/form_document/view/table_bloc_provider.h"
#include "veltra/document_manager/form_document/widgets/form_layout_settings.h"
#include "veltra/document_manager/form_document/widgets/form_transient.h"
#include "veltra/document_manager/form_document/working_area/form_record_header.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/motion.h"

namespace veltra::document_manager {

namespace {

constexpr const char* kFormPreferencesModule = "document_manager";
constexpr std::uint32_t kFormInfoIcon = 0xe88e;
constexpr std::uint32_t kFormCloseIcon = 0xe5cd;
constexpr std::uint32_t kFormDragIcon = 0xe945;
constexpr int kFormEntrySpacing = 16;
constexpr int kFormTabGroupSpacing = 8;
constexpr int kFormTitleMinHeight = 40;

platform::logging::Logger& formPageLogger() {
  static platform::logging::Logger logger("FormPage");
  return logger;
}

std::string rgba(core::Color c, double alpha) {
  const auto v = c.value;
  return "rgba(" + std::to_string((v >> 16) & 0xff) + "," + std::to_string((v >> 8) & 0xff) + "," +
         std::to_string(v & 0xff) + "," + std::to_string(alpha) + ")";
}

constexpr int kFormSheetRadius = 8;

void installFormPageCss() {
  static bool installed = false;
  if (installed) return;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  const auto& c = core::mainTheme().colorScheme;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(
      ".form-sheet { background-color: #ffffff; border: 1px solid " + core::cssColor(c.outline) +
      "; border-radius: " + std::to_string(kFormSheetRadius) + "px; }\n"
      ".form-sheet-shadow { " + formSheetShadowCss() + " background: none; border: none; }\n"
      ".form-sheet.transient { background-color: " + core::cssColor(c.surfaceContainerLow.value_or(c.surface)) + "; }\n"
      ".form-entry-frame { border: 1.5px solid " + core::cssColor(c.outline) +
      "; border-radius: 4px; padding: 0 16px; transition: border-color 300ms; }\n"
      ".form-entry-frame.selected { border-color: " + core::cssColor(c.primary) + "; }\n"
      ".form-tab-group { border: 1.5px solid transparent; border-radius: 8px; }\n"
      ".form-tab-group.selected { border-color: " + core::cssColor(c.primary) + "; }\n"
      ".form-tab-bar { border: 1px solid " + core::cssColor(c.outlineVariant) + "; border-radius: 8px; padding: 2px; "
      "background-color: " + core::cssColor(c.surface) + "; }\n"
      ".form-tab-bar.nested { background-color: " + core::cssColor(c.surfaceContainerLowest) + "; }\n"
      ".form-tab-bar button { border: none; box-shadow: none; background: none; border-radius: 6px; }\n"
      ".form-tab-bar button:checked { background-color: " + rgba(c.primary, 0.12) + "; }\n"
      ".form-tab-content { border: 1px solid " + core::cssColor(c.outlineVariant) + "; border-radius: 8px; "
      "padding: 8px; }\n"
      ".form-empty-info { background-color: #e3f2fd; border-radius: 4px; padding: 0 12px; }\n"
      ".form-settings-bar { background-color: " + core::cssColor(c.surfaceContainerLow.value_or(c.surface)) + "; padding: 8px 16px; }\n"
      ".form-scroll-shadow { background-image: linear-gradient(to bottom, " + rgba(c.onSurface, 0.18) + ", " +
      rgba(c.onSurface, 0.0) + "); }\n");
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  installed = true;
}

void addCss(Gtk::Widget& widget, const char* cssClass) { widget.get_style_context()->add_class(cssClass); }
void setCss(Gtk::Widget& widget, const char* cssClass, bool on) {
  if (on) {
    widget.get_style_context()->add_class(cssClass);
  } else {
    widget.get_style_context()->remove_class(cssClass);
  }
}

// The name the relation was given.
std::string relationLabel(const DataSourceRelation& relation) { return relation.sourceName; }

void collectNodeEntries(const FormPathNode& node, std::vector<std::pair<std::string, Tsid>>& out) {
  out.emplace_back(node->data.path.id(), node->data.path.tableId());
  for (const auto& child : node->children) collectNodeEntries(child, out);
}

std::optional<std::int64_t> indexByTableIdIn(const FormPathNode& node, Tsid tableId) {
  if (node->data.path.tableId() == tableId) return node->data.index;
  for (const auto& child : node->children) {
    if (auto found = indexByTableIdIn(child, tableId)) return found;
  }
  return std::nullopt;
}

std::int64_t nodeIndex(const FormPathNode& node, const WorkingAreaState& state) {
  if (auto known = state.getTableById(node->data.path.id())) return known->index;
  return node->data.index;
}

std::vector<std::string> keysOf(const std::vector<FlattenedItem>& items) {
  std::vector<std::string> keys;
  for (const auto& i : items) keys.push_back(flatItemKey(i));
  std::sort(keys.begin(), keys.end());
  return keys;
}

// A tab's entries by the working area's indexes of their tables, else their own.
std::vector<FlattenedItem> tabItems(std::vector<FormPathNode> nodes, const WorkingAreaState& state) {
  auto indexOf = [&](const FormPathNode& n) {
    return indexByTableId(state, n->data.path.tableId()).value_or(n->data.index);
  };
  std::stable_sort(nodes.begin(), nodes.end(),
                   [&](const FormPathNode& a, const FormPathNode& b) { return indexOf(a) < indexOf(b); });
  auto items = flattenNodes(nodes, false);
  std::stable_sort(items.begin(), items.end(), [&](const FlattenedItem& a, const FlattenedItem& b) {
    auto key = [&](const FlattenedItem& i) -> std::int64_t {
      if (const auto* d = std::get_if<DataViewFlatItem>(&i)) return indexOf(d->node);
      const auto& r = std::get<RamificationFlatItem>(i);
      std::optional<std::int64_t> least;
      for (const auto& [relation, ns] : r.ramifications)
        for (const auto& n : ns) least = least ? std::min(*least, indexOf(n)) : indexOf(n);
      return least.value_or(0);
    };
    return key(a) < key(b);
  });
  return items;
}

}  // namespace

// ---- order ---------------------------------------------------------------------------------------------------------

std::string flatItemKey(const FlattenedItem& item) {
  if (const auto* d = std::get_if<DataViewFlatItem>(&item)) return d->node->data.path.id();
  const auto& r = std::get<RamificationFlatItem>(item);
  return "ramification_" + (r.ramifications.empty() ? std::string() : r.ramifications.front().first.id.toString());
}

std::int64_t flatItemIndex(const FlattenedItem& item, const WorkingAreaState& state) {
  if (const auto* d = std::get_if<DataViewFlatItem>(&item)) return nodeIndex(d->node, state);
  std::optional<std::int64_t> least;
  for (const auto& [relation, nodes] : std::get<RamificationFlatItem>(item).ramifications) {
    for (const auto& n : nodes) {
      const std::int64_t i = nodeIndex(n, state);
      least = least ? std::min(*least, i) : i;
    }
  }
  return least.value_or(0);
}

std::vector<std::pair<std::string, Tsid>> flatItemEntries(const FlattenedItem& item) {
  std::vector<std::pair<std::string, Tsid>> out;
  if (const auto* d = std::get_if<DataViewFlatItem>(&item)) {
    out.emplace_back(d->node->data.path.id(), d->node->data.path.tableId());
    return out;
  }
  for (const auto& [relation, nodes] : std::get<RamificationFlatItem>(item).ramifications) {
    for (const auto& n : nodes) collectNodeEntries(n, out);
  }
  return out;
}

std::optional<std::int64_t> indexByTableId(const WorkingAreaState& state, Tsid tableId) {
  if (!state.tables.root()) return std::nullopt;
  return indexByTableIdIn(state.tables.root(), tableId);
}

ReorderTarget calculateReorderTargetIndex(const std::vector<FlattenedItem>& items, int newPosition, int oldPosition,
                                          const WorkingAreaState& state) {
  const int count = static_cast<int>(items.size());
  ReorderTarget t;
  if (count == 0) return t;
  t.position = newPosition > oldPosition ? newPosition - 1 : newPosition;
  auto at = [&](int i) { return flatItemIndex(items[static_cast<std::size_t>(std::clamp(i, 0, count - 1))], state); };
  if (t.position <= 0) {
    t.position = 0;
    t.index = std::max<std::int64_t>(0, at(oldPosition == 0 && count >= 2 ? 1 : 0) - 1);
  } else if (t.position >= count - 1) {
    t.position = count - 1;
    t.index = at(oldPosition == count - 1 && count > 1 ? count - 2 : count - 1) + 1;
  } else {
    t.index = at(t.position);
  }
  return t;
}

// ---- shared --------------------------------------------------------------------------------------------------------

Future<bool> FormToolbarPreference::isVisible() const {
  if (!preferences) co_return true;
  try {
    auto stored = co_await preferences->getBool(kFormPreferencesModule, key, owner);
    co_return stored.value_or(true);
  } catch (const std::exception&) {
    co_return true;
  }
}

Future<void> FormToolbarPreference::hide() const {
  if (!preferences) co_return;
  try {
    co_await preferences->setBool(kFormPreferencesModule, key, false, owner);
  } catch (const std::exception& e) {
    formPageLogger().warning(std::string("Failed to save preference visibility: ") + e.what());
  }
}

bool FormViewContext::portuguese() const {
  return locale && core::canonicalLanguageCode(locale->languageCode) == "pt";
}

bool FormViewContext::locked() const {
  return !isFormatting() || (workingArea && workingArea->state().isPreview);
}

TableBlocSources FormViewContext::tableSources() const {
  TableBlocSources s;
  s.form = form;
  s.workingArea = workingArea;
  s.uiConfigs = uiConfigs;
  s.updateFormTemplateUiConfigs = updateFormTemplateUiConfigs;
  s.clock = clock;
  return s;
}

bool onFormDragHandle(Gtk::Widget& entry, double x, double y) {
  std::vector<Gtk::Widget*> pending{&entry};
  while (!pending.empty()) {
    Gtk::Widget* w = pending.back();
    pending.pop_back();
    if (!w->get_mapped()) continue;
    if (w != &entry && w->get_style_context()->has_class(kFormDragHandleClass)) {
      int wx = 0, wy = 0;
      if (w->translate_coordinates(entry, 0, 0, wx, wy) && x >= wx && y >= wy && x < wx + w->get_allocated_width() &&
          y < wy + w->get_allocated_height()) {
        return true;
      }
      continue;
    }
    // A nested list's entries are picked up by that list.
    if (w != &entry && dynamic_cast<core::ReorderableListView*>(w)) continue;
    if (auto* container = dynamic_cast<Gtk::Container*>(w)) {
      for (Gtk::Widget* child : container->get_children()) pending.push_back(child);
    }
  }
  return false;
}

Gtk::Widget* formDragIndicator(const char* name, bool across) {
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  box->set_visible_window(false);
  const auto& colors = core::mainTheme().colorScheme;
  auto* icon = Gtk::make_managed<core::IconLabel>(kFormDragIcon, 20, across ? colors.outlineVariant : colors.onSurfaceVariant);
  // A column moves sideways: its handle lies across.
  if (across) icon->set_angle(90);
  box->add(*icon);
  addCss(*box, kFormDragHandleClass);
  box->set_name(name);
  // The grab cursor once the box has a window to show it on.
  box->signal_realize().connect([box] {
    if (auto window = box->get_window()) {
      window->set_cursor(Gdk::Cursor::create(box->get_display(), "grab"));
    }
  });
  box->set_visible_window(true);
  box->override_background_color(Gdk::RGBA("rgba(0,0,0,0)"));
  return box;
}

// ---- frame ---------------------------------------------------------------------------------------------------------

namespace {

// What of the layout a table's entry draws, as one text.
std::string frameLayoutKey(const UiConfigsState& state, Tsid tableId) {
  const auto layout = FormTableLayout::of(state, tableId);
  std::string key = layout.cells.toJson().dump() + layout.headers.toJson().dump() + layout.title.toJson().dump() +
                    "|" + std::to_string(layout.maxRows) + "|" +
                    std::to_string(layout.listing ? static_cast<int>(*layout.listing) : -1);
  if (layout.widths) {
    for (std::size_t i = 0; i < layout.widths->size(); ++i)
      key += "|" + layout.widths->keys()[i].toString() + "=" + std::to_string(layout.widths->values()[i]);
  }
  for (std::size_t i = 0; i < layout.labels.size(); ++i)
    key += "|" + layout.labels.keys()[i].toString() + "=" + layout.labels.values()[i];
  return key;
}

}  // namespace

bool hasMandatoryColumn(const WorkingAreaState& state) {
  for (const auto& [id, shown] : state.tablesMap()) {
    if (!shown.path.table) continue;
    for (const auto& column : shown.path.table->columns())
      // Only what a user fills in: system columns are written by the store.
      if (column && column->isActive && !column->isSystem && !column->isNullable) return true;
  }
  return false;
}

FormDataViewFrame::FormDataViewFrame(FormViewContext context, std::string pathId, Tsid tableId, bool isRoot)
    : context_(std::move(context)),
      pathId_(std::move(pathId)),
      tableId_(tableId),
      isRoot_(isRoot) {
  installFormPageCss();
  set_visible_window(false);
  widen_ = platform::ui::AnimationController::create(
      context_.clock ? context_.clock : platform::ui::widgetFrameClock(GTK_WIDGET(gobj())), 300);
  widen_->addListener([this](double t) {
    shownWidth_ = fromWidth_ + (static_cast<double>(targetWidth_.value_or(0)) - fromWidth_) * t;
    queue_resize();
  });
  addCss(column_, "form-entry-frame");
  set_name("dm_dataview_table:" + pathId_);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  std::string name;
  if (auto shown = context_.workingArea->state().getTableById(pathId_)) {
    if (shown->path.table) name = shown->path.table->name();
  }
  title_.set_text(name);
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  // The whole name, only while it is cut.
  title_.set_has_tooltip(true);
  title_.signal_query_tooltip().connect([this](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
    auto layout = title_.get_layout();
    if (!layout || !layout->is_ellipsized()) return false;
    tooltip->set_text(title_.get_text());
    return true;
  });
  if (context_.uiConfigs) applyTitle(context_.uiConfigs->state().getTitleConfig(tableId_));
  titleRow_.pack_start(title_, true, true);
  dragIcon_ = formDragIndicator(("dm_dataview_drag:" + pathId_).c_str());
  titleRow_.pack_end(*dragIcon_, false, false);
  column_.pack_start(titleRow_, false, false);
  column_.pack_start(body_, false, false);
  mandatoryHint_.set_name("dm_mandatory_fields_hint:" + pathId_);
  mandatoryHint_.set_text(std::string("* ") + (context_.portuguese() ? "Campos obrigatórios" : "Mandatory fields"));
  mandatoryHint_.set_xalign(0);
  {
    // Small text in the outline colour, set a little tighter than body text.
    Pango::AttrList attrs;
    auto size = Pango::Attribute::create_attr_size_absolute(12 * PANGO_SCALE);
    attrs.insert(size);
    auto spacing = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(-0.75 * PANGO_SCALE));
    attrs.insert(spacing);
    PangoAttribute* height = pango_attr_line_height_new(1.43);
    pango_attr_list_insert(attrs.gobj(), height);
    mandatoryHint_.set_attributes(attrs);
    mandatoryHint_.override_color(Gdk::RGBA(core::cssColor(core::mainTheme().colorScheme.outline)));
  }
  column_.pack_start(mandatoryHint_, false, false);
  add(column_);
  show_all();
  mandatoryHint_.set_no_show_all(true);

  // A press on the entry selects it at once (the release only ends the press), and goes no further up than the
  // entry.
  press_ = Gtk::GestureMultiPress::create(*this);
  press_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  press_->signal_pressed().connect([this](int, double, double) {
    if (context_.locked()) return;
    press_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    context_.workingArea->add<SelectEntry>(pathId_);
  });
  press_->signal_released().connect([this](int, double, double) {
    if (!context_.locked()) press_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
  });
  areaStates_ = context_.workingArea->stream().listen([this](WorkingAreaState s) { follow(s); });
  follow(context_.workingArea->state());
  if (context_.form) formStates_ = context_.form->stream().listen([this](FormState) { showMandatoryHint(); });
  showMandatoryHint();
  if (context_.uiConfigs) {
    layoutStates_ = context_.uiConfigs->stream().listen([this](UiConfigsState s) { followLayout(s); });
  }
}

void FormDataViewFrame::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::EventBox::get_preferred_width_vfunc(minimum, natural);
  if (!targetWidth_ || natural == *targetWidth_) {
    if (!targetWidth_) shownWidth_ = natural;
    targetWidth_ = natural;
  } else {
    targetWidth_ = natural;
    fromWidth_ = shownWidth_;
    if (platform::ui::reducesMotion(platform::ui::MotionPreference::system)) {
      widen_->stop();
      shownWidth_ = natural;
    } else {
      widen_->setProgress(0);
      widen_->forward();
    }
  }
  if (widen_->isAnimating()) minimum = natural = static_cast<int>(std::lround(shownWidth_));
}

void FormDataViewFrame::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void FormDataViewFrame::on_size_allocate(Gtk::Allocation& allocation) {
  int minimum = 0, natural = 0;
  Gtk::EventBox::get_preferred_width_vfunc(minimum, natural);
  if (allocation.get_width() >= minimum) {
    Gtk::EventBox::on_size_allocate(allocation);
    return;
  }
  // Narrower than the content on the way to a wider card: the content gets its width, the card cuts it.
  Gtk::Allocation content = allocation;
  content.set_width(minimum);
  Gtk::EventBox::on_size_allocate(content);
  set_allocation(allocation);
  set_clip(allocation);
}

FormDataViewFrame::~FormDataViewFrame() {
  if (widen_) widen_->stop();
  areaStates_.cancel().ignore();
  formStates_.cancel().ignore();
  layoutStates_.cancel().ignore();
}

void FormDataViewFrame::applyTitle(const ElementContainerTitleConfig& title) {
  title_.set_visible(title.showTitle);
  title_.set_no_show_all(!title.showTitle);
  // Drawn like the column headers: the same family, weights, spacing and line height.
  Pango::AttrList attrs;
  auto family = Pango::Attribute::create_attr_family("Montserrat");
  attrs.insert(family);
  auto size = Pango::Attribute::create_attr_size_absolute(static_cast<int>(title.fontSize * PANGO_SCALE));
  attrs.insert(size);
  auto weight = Pango::Attribute::create_attr_weight(title.bold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_MEDIUM);
  attrs.insert(weight);
  auto spacing = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(std::lround(-0.85 * PANGO_SCALE)));
  attrs.insert(spacing);
  pango_attr_list_insert(attrs.gobj(), pango_attr_line_height_new(1.5));
  titleRow_.set_size_request(-1, title.showTitle ? kFormTitleMinHeight : -1);
  if (title.italic) {
    auto italic = Pango::Attribute::create_attr_style(Pango::STYLE_ITALIC);
    attrs.insert(italic);
  }
  if (title.underline) {
    auto underline = Pango::Attribute::create_attr_underline(Pango::UNDERLINE_SINGLE);
    attrs.insert(underline);
  }
  title_.set_attributes(attrs);
  title_.set_xalign(title.textAlign == TextAlign::center ? 0.5f
                    : (title.textAlign == TextAlign::right || title.textAlign == TextAlign::end) ? 1.0f
                                                                                                  : 0.0f);
}

void FormDataViewFrame::setBody(std::function<void(FormDataViewFrame&)> fill) {
  fill_ = std::move(fill);
  if (context_.uiConfigs) layoutKey_ = frameLayoutKey(context_.uiConfigs->state(), tableId_);
  for (Gtk::Widget* child : body_.get_children()) body_.remove(*child), delete child;
  if (fill_) fill_(*this);
}

// The body is built again for a change of the table's own settings only.
void FormDataViewFrame::followLayout(const UiConfigsState& state) {
  applyTitle(state.getTitleConfig(tableId_));
  std::string key = frameLayoutKey(state, tableId_);
  if (key == layoutKey_ || !fill_) return;
  layoutKey_ = std::move(key);
  setBody(fill_);
}

void FormDataViewFrame::follow(const WorkingAreaState& state) {
  const bool locked = !context_.isFormatting() || state.isPreview;
  selected_ = !locked && state.selectedFormComponent == FormComponent::dataViewItem &&
              state.selectedFormComponentId == pathId_;
  setCss(column_, "selected", selected_);
  dragIcon_->set_visible(!locked);
  showMandatoryHint();
}

void FormDataViewFrame::showMandatoryHint() {
  const bool writing = context_.form && (context_.form->state().recordMode == RecordMode::edit ||
                                         context_.form->state().recordMode == RecordMode::newRecord);
  mandatoryHint_.set_visible(writing && hasMandatoryColumn(context_.workingArea->state()));
}

// ---- entries list --------------------------------------------------------------------------------------------------

FormEntriesList::FormEntriesList(FormViewContext context, std::vector<FlattenedItem> items, double contentWidth,
                                 std::function<void()> onReordered)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      context_(std::move(context)),
      items_(std::move(items)),
      contentWidth_(contentWidth),
      onReordered_(std::move(onReordered)),
      list_(Gtk::ORIENTATION_VERTICAL, 0, [this](int from, int to) { drop(from, to); }) {
  list_.setDragStartTest([this](int, Gtk::Widget& entry, double x, double y) {
    return !context_.locked() && onFormDragHandle(entry, x, y);
  });
  pack_start(list_, false, false);
  rebuild();
}

FormEntriesList::~FormEntriesList() {
  *alive_ = false;
  // The kept views leave their holders before the list goes.
  for (auto& [key, view] : views_) {
    if (auto* parent = view->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*view);
  }
}

Gtk::Widget* FormEntriesList::viewOf(const FlattenedItem& item) {
  const std::string key = flatItemKey(item);
  auto found = views_.find(key);
  if (found != views_.end()) return found->second.get();
  std::unique_ptr<Gtk::Widget> view;
  if (const auto* d = std::get_if<DataViewFlatItem>(&item)) {
    const FormPath& path = d->node->data.path;
    const std::string pathId = path.id();
    const Tsid tableId = path.tableId();
    const bool isRoot = path.isRoot();
    FormViewContext ctx = context_;
    // The container the provider's one frame shows now; its body is built again over it.
    auto current = std::make_shared<std::shared_ptr<TableBloc>>();
    view = std::make_unique<TableBlocProvider>(
        pathId, context_.tableSources(),
        [ctx, pathId, tableId, isRoot, current](std::shared_ptr<TableBloc> shown) {
          auto frame = std::make_unique<FormDataViewFrame>(ctx, pathId, tableId, isRoot);
          *current = std::move(shown);
          frame->setBody([ctx, current, isRoot](FormDataViewFrame& f) {
            const std::shared_ptr<TableBloc> table = *current;
            if (ctx.content) {
              if (Gtk::Widget* content = ctx.content(table, f)) f.body().pack_start(*content, false, false);
            } else if (isRoot && table) {
              f.body().pack_start(*Gtk::make_managed<FormDataRowView>(ctx, table), false, false);
            } else if (table) {
              f.body().pack_start(*Gtk::make_managed<FormTableView>(ctx, table), false, false);
            }
            f.body().show_all();
          });
          frame->show_all();
          frame->dragIcon().set_visible(!ctx.locked());
          return std::unique_ptr<Gtk::Widget>(std::move(frame));
        },
        // Another record's rows go into the same table: its columns and headers stay, only the rows in view are
        // built again. The root's entries stay too, their inputs following the record.
        [ctx, current](Gtk::Widget& child, const std::shared_ptr<TableBloc>& bloc) {
          auto* frame = dynamic_cast<FormDataViewFrame*>(&child);
          if (!frame || ctx.content) return false;
          for (Gtk::Widget* w : frame->body().get_children()) {
            auto* table = dynamic_cast<FormTableView*>(w);
            auto* row = table ? nullptr : dynamic_cast<FormDataRowView*>(w);
            if (!(table ? table->adopt(bloc) : row && row->adopt(bloc))) continue;
            *current = bloc;
            return true;
          }
          return false;
        });
    view->set_halign(Gtk::ALIGN_START);
  } else {
    const auto& r = std::get<RamificationFlatItem>(item);
    auto tabs = std::make_unique<FormRamificationTabs>(context_, r.ramifications, r.isTopLevel, contentWidth_);
    tabs->set_margin_top(kFormTabGroupSpacing);
    view = std::move(tabs);
  }
  Gtk::Widget* shown = view.get();
  views_.emplace(key, std::move(view));
  return shown;
}

void FormEntriesList::rebuild() {
  for (auto& [key, view] : views_) {
    if (auto* parent = view->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*view);
  }
  // Views of items no longer listed go.
  std::vector<std::string> keys;
  for (const auto& i : items_) keys.push_back(flatItemKey(i));
  for (auto it = views_.begin(); it != views_.end();) {
    it = std::find(keys.begin(), keys.end(), it->first) == keys.end() ? views_.erase(it) : std::next(it);
  }
  const int count = static_cast<int>(items_.size());
  list_.rebuild(count, [this, count](int index) -> Gtk::Widget* {
    Gtk::Widget* view = viewOf(items_[static_cast<std::size_t>(index)]);
    view->set_margin_bottom(index + 1 < count ? kFormEntrySpacing : 0);
    return view;
  });
}

void FormEntriesList::setItems(std::vector<FlattenedItem> items) {
  items_ = std::move(items);
  rebuild();
}

Gtk::Widget* FormEntriesList::entryView(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  auto found = views_.find(flatItemKey(items_[static_cast<std::size_t>(index)]));
  return found == views_.end() ? nullptr : found->second.get();
}

void FormEntriesList::drop(int oldIndex, int newIndex) {
  if (context_.locked() || oldIndex == newIndex || oldIndex < 0 || oldIndex >= static_cast<int>(items_.size())) return;
  const auto& state = context_.workingArea->state();
  const auto entries = flatItemEntries(items_[static_cast<std::size_t>(oldIndex)]);
  const ReorderTarget target = calculateReorderTargetIndex(items_, newIndex, oldIndex, state);
  if (target.position == oldIndex && newIndex == oldIndex + 1) return;  // dropped just below itself
  FlattenedItem moved = items_[static_cast<std::size_t>(oldIndex)];
  items_.erase(items_.begin() + oldIndex);
  items_.insert(items_.begin() + std::clamp<int>(target.position, 0, static_cast<int>(items_.size())), std::move(moved));
  // The entries are laid out again once the gesture that dropped has finished with them.
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([this, alive] {
    if (alive.lock()) rebuild();
  });
  if (onReordered_) onReordered_();
  for (const auto& [entryId, tableId] : entries) context_.workingArea->add<ReorderTable>(entryId, tableId, target.index);
}

// ---- tab groups ----------------------------------------------------------------------------------------------------

FormRamificationTabs::FormRamificationTabs(FormViewContext context, RamificationMap ramifications, bool isTopLevel,
                                           double contentWidth)
    : context_(std::move(context)),
      ramifications_(std::move(ramifications)),
      isTopLevel_(isTopLevel),
      contentWidth_(contentWidth) {
  installFormPageCss();
  id_ = "ramification_" + (ramifications_.empty() ? std::string() : ramifications_.front().first.id.toString());
  set_name("dm_ramification:" + id_);
  set_visible_window(false);
  addCss(column_, "form-tab-group");
  addCss(bar_, "form-tab-bar");
  if (!isTopLevel_) addCss(bar_, "nested");
  for (std::size_t i = 0; i < ramifications_.size(); ++i) {
    const auto& [relation, nodes] = ramifications_[i];
    auto* tab = Gtk::make_managed<Gtk::ToggleButton>(relationLabel(relation));
    tab->get_child()->get_style_context()->add_class(isTopLevel_ ? "title-medium" : "title-small");
    tab->set_name("dm_ramification_tab:" + relation.id.toString());
    const int index = static_cast<int>(i);
    tab->signal_toggled().connect([this, index] {
      if (switching_) return;
      selectTab(index);
      if (!context_.locked()) context_.workingArea->add<SelectRamification>(id_);
    });
    tabs_.push_back(tab);
    bar_.pack_start(*tab, false, false);
  }
  dragIndicator_ = formDragIndicator(("dm_ramification_drag:" + id_).c_str());
  bar_.pack_end(*dragIndicator_, false, false);
  column_.pack_start(bar_, false, false);
  addCss(frame_, "form-tab-content");
  frame_.set_size_request(static_cast<int>(std::max(0.0, contentWidth_)), -1);
  stack_.set_hhomogeneous(false);
  stack_.set_vhomogeneous(false);
  frame_.pack_start(stack_, false, false);
  column_.pack_start(frame_, false, false);
  add(column_);
  show_all();
  if (!tabs_.empty()) showTab(0);

  // A click anywhere on the group selects it; its children's own clicks come first.
  press_ = Gtk::GestureMultiPress::create(*this);
  press_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  press_->signal_released().connect([this](int, double, double) {
    if (context_.locked()) return;
    press_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    context_.workingArea->add<SelectRamification>(id_);
  });
  areaStates_ = context_.workingArea->stream().listen([this](WorkingAreaState s) { follow(s); });
  follow(context_.workingArea->state());
}

FormRamificationTabs::~FormRamificationTabs() { areaStates_.cancel().ignore(); }

void FormRamificationTabs::selectTab(int index) {
  if (index < 0 || index >= tabCount()) return;
  showTab(index);
}

FormEntriesList* FormRamificationTabs::shownList() {
  auto found = pages_.find(selected_);
  return found == pages_.end() ? nullptr : found->second;
}

void FormRamificationTabs::showTab(int index) {
  selected_ = index;
  switching_ = true;
  for (int i = 0; i < tabCount(); ++i) tabs_[static_cast<std::size_t>(i)]->set_active(i == index);
  switching_ = false;
  if (!pages_.count(index)) {
    if (!cache_.count(index)) {
      cache_[index] = tabItems(ramifications_[static_cast<std::size_t>(index)].second, context_.workingArea->state());
    }
    auto* page = Gtk::make_managed<FormEntriesList>(context_, cache_[index], contentWidth_ - 2 * kFormPageMargin,
                                                    [this, index] {
                                                      cache_[index] = pages_[index]->items();
                                                      // The other tabs follow the working area's new indexes.
                                                      for (auto it = cache_.begin(); it != cache_.end();) {
                                                        it = it->first == index ? std::next(it) : cache_.erase(it);
                                                      }
                                                      for (auto it = pages_.begin(); it != pages_.end();) {
                                                        if (it->first == index) {
                                                          ++it;
                                                          continue;
                                                        }
                                                        Gtk::Widget* old = it->second;
                                                        it = pages_.erase(it);
                                                        Glib::signal_idle().connect_once([this, old] {
                                                          stack_.remove(*old);
                                                        });
                                                      }
                                                    });
    stack_.add(*page, "tab" + std::to_string(index));
    page->show_all();
    pages_[index] = page;
  }
  stack_.set_visible_child(*pages_[index]);
}

void FormRamificationTabs::follow(const WorkingAreaState& state) {
  const bool locked = !context_.isFormatting() || state.isPreview;
  selectedLook_ = !locked && state.selectedFormComponent == FormComponent::ramification &&
                  state.selectedFormComponentId == id_;
  setCss(column_, "selected", selectedLook_);
  dragIndicator_->set_visible(!locked);
}

// ---- area ----------------------------------------------------------------------------------------------------------

DataViewsArea::DataViewsArea(FormViewContext context, double pageWidth, double, bool isTransient)
    : context_(std::move(context)) {
  installFormPageCss();
  set_name("dm_dataviews_area");
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  entries_ = Gtk::make_managed<FormEntriesList>(context_, context_.workingArea->state().flattenedItems,
                                                pageWidth - 2 * kFormPageMargin);
  const int m = static_cast<int>(kFormPageMargin);
  entries_->set_margin_top(m);
  entries_->set_margin_bottom(m);
  if (!isTransient) {
    entries_->set_margin_start(m);
    entries_->set_margin_end(m);
  }
  entriesView_.hold(*entries_);
  scroller_.add(entriesView_);
  add(scroller_);
  auto* strip = Gtk::make_managed<Gtk::Box>();
  strip->set_size_request(-1, 12);
  strip->set_valign(Gtk::ALIGN_START);
  strip->set_name("dm_dataviews_shadow");
  addCss(*strip, "form-scroll-shadow");
  shadow_ = strip;
  add_overlay(*strip);
  set_overlay_pass_through(*strip, true);
  show_all();
  shadow_->set_visible(false);
  shadow_->set_no_show_all(true);
  scroller_.get_vadjustment()->signal_value_changed().connect([this] {
    const bool scrolled = scroller_.get_vadjustment()->get_value() > 0;
    if (scrolled != shadow_->get_visible()) shadow_->set_visible(scrolled);
  });
  areaStates_ = context_.workingArea->stream().listen([this](WorkingAreaState s) { follow(s); });
}

DataViewsArea::~DataViewsArea() { areaStates_.cancel().ignore(); }

void DataViewsArea::follow(const WorkingAreaState& state) {
  // The local order is the user's until the tables themselves change; a drag under way is left alone.
  if (entries_->list().dragging() >= 0) return;
  if (keysOf(state.flattenedItems) == keysOf(entries_->items())) return;
  entries_->setItems(state.flattenedItems);
}

// ---- page ----------------------------------------------------------------------------------------------------------

EmptyFormInfoWidget::EmptyFormInfoWidget(bool portuguese) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  installFormPageCss();
  set_name("dm_empty_form_info");
  addCss(*this, "form-empty-info");
  set_size_request(-1, 55);
  pack_start(*Gtk::make_managed<core::IconLabel>(kFormInfoIcon, 20, core::mainTheme().colorScheme.primary), false, false);
  const std::string first = portuguese ? "Este formulário está vazio. Para iniciar, preencha os campos e clique em "
                                       : "This form is empty. To start, fill in the fields and click ";
  const std::string button = portuguese ? "Guardar" : "Save";
  const std::string last = portuguese ? ". Depois de guardar, poderá criar outro registo ou editar o que já foi criado."
                                      : ". After saving, you can create another record or edit the one already created.";
  text_.set_markup(Glib::Markup::escape_text(first) + "<b>'" + Glib::Markup::escape_text(button) + "'</b>" +
                   Glib::Markup::escape_text(last));
  text_.set_xalign(0);
  text_.set_line_wrap(true);
  pack_start(text_, true, true);
  close_.add(*Gtk::make_managed<core::IconLabel>(kFormCloseIcon, 18));
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_valign(Gtk::ALIGN_CENTER);
  close_.set_name("dm_empty_form_info_close");
  close_.signal_clicked().connect([this] {
    shown_ = false;
    hide();
  });
  pack_end(close_, false, false);
  show_all();
  set_no_show_all(true);
  hide();
}

void EmptyFormInfoWidget::setVisible(bool visible) {
  if (argument_ == visible) return;
  argument_ = visible;
  shown_ = visible;
  set_visible(shown_);
}

std::string formSheetShadowCss() {
  return "box-shadow: 0 2px 6px " + rgba(core::mainTheme().colorScheme.onSurface, 0.15) +
         "; border-radius: " + std::to_string(kFormSheetRadius) + "px;";
}

namespace {
// Room around the sheet in the shadow's picture: more than any blur of the sheet reaches.
constexpr int kShadowRoom = 32;
}  // namespace

FormSheet::FormSheet() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  installFormPageCss();
  shadowStyle_ = gtk_style_context_new();
  GtkWidgetPath* path = gtk_widget_path_new();
  gtk_widget_path_append_type(path, GTK_TYPE_BOX);
  gtk_widget_path_iter_add_class(path, -1, "form-sheet-shadow");
  gtk_style_context_set_path(shadowStyle_, path);
  gtk_widget_path_free(path);
  if (auto* screen = gdk_screen_get_default()) gtk_style_context_set_screen(shadowStyle_, screen);
}

FormSheet::~FormSheet() { g_object_unref(shadowStyle_); }

void FormSheet::on_style_updated() {
  Gtk::Box::on_style_updated();
  // The theme may have changed what the shadow looks like, and how far it reaches.
  shadow_.clear();
  const int reach[] = {left_, top_, right_, bottom_};
  measureShadow();
  if (reach[0] != left_ || reach[1] != top_ || reach[2] != right_ || reach[3] != bottom_) queue_resize();
}

void FormSheet::measureShadow() {
  measured_ = true;
  left_ = top_ = right_ = bottom_ = 0;
  constexpr int kProbe = 64;
  const int size = kProbe + 2 * kShadowRoom;
  auto probe = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size, size);
  {
    auto cr = Cairo::Context::create(probe);
    gtk_render_background(shadowStyle_, cr->cobj(), kShadowRoom, kShadowRoom, kProbe, kProbe);
  }
  probe->flush();
  const unsigned char* data = probe->get_data();
  const int stride = probe->get_stride();
  int x0 = size, y0 = size, x1 = -1, y1 = -1;
  for (int y = 0; y < size; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < size; ++x) {
      if ((row[x] >> 24) == 0) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return;
  left_ = std::max(0, kShadowRoom - x0);
  top_ = std::max(0, kShadowRoom - y0);
  right_ = std::max(0, x1 + 1 - kShadowRoom - kProbe);
  bottom_ = std::max(0, y1 + 1 - kShadowRoom - kProbe);
}

void FormSheet::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  if (!measured_) measureShadow();
  if (left_ + top_ + right_ + bottom_ == 0) return;
  // The shadow is drawn past the sheet's edges, as a CSS shadow would be.
  Gtk::Allocation clip = get_clip();
  Gtk::Allocation reach(allocation.get_x() - left_, allocation.get_y() - top_,
                        allocation.get_width() + left_ + right_, allocation.get_height() + top_ + bottom_);
  clip.join(reach);
  set_clip(clip);
}

void FormSheet::paintShadow(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int w = get_allocated_width(), h = get_allocated_height();
  if (w <= 0 || h <= 0 || left_ + top_ + right_ + bottom_ == 0) return;
  const int scale = std::max(1, get_scale_factor());
  if (!shadow_ || shadowWidth_ != w || shadowHeight_ != h || shadowScale_ != scale) {
    shadow_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, (w + 2 * kShadowRoom) * scale,
                                          (h + 2 * kShadowRoom) * scale);
    cairo_surface_set_device_scale(shadow_->cobj(), scale, scale);
    auto pcr = Cairo::Context::create(shadow_);
    gtk_render_background(shadowStyle_, pcr->cobj(), kShadowRoom, kShadowRoom, w, h);
    shadowWidth_ = w;
    shadowHeight_ = h;
    shadowScale_ = scale;
  }
  // Only the bands the shadow reaches: inside the sheet, past its rounded corners, the picture is clear.
  const int r = kFormSheetRadius;
  cr->save();
  cr->set_source(shadow_, -kShadowRoom, -kShadowRoom);
  cr->rectangle(-left_, -top_, w + left_ + right_, top_ + r);
  cr->rectangle(-left_, h - r, w + left_ + right_, bottom_ + r);
  cr->rectangle(-left_, r, left_ + r, std::max(0, h - 2 * r));
  cr->rectangle(w - r, r, right_ + r, std::max(0, h - 2 * r));
  cr->fill();
  cr->restore();
}

bool FormSheet::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Under the sheet's background, as CSS draws an outer shadow.
  paintShadow(cr);
  return Gtk::Box::on_draw(cr);
}

FormPage::FormPage(FormViewContext context, double width, double height, bool showRootRows)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), context_(std::move(context)), emptyInfo_(context_.portuguese()) {
  installFormPageCss();
  set_name("dm_form_page");
  context_.validation = validation_;
  const auto& form = context_.form->state();
  const bool isTransient = !form.formId.has_value();
  if (!isTransient) {
    const auto& area = context_.workingArea->state();
    if (!area.stored) throw std::logic_error("Invalid state: " + area.typeName());
    const core::Locale shownLocale = context_.locale.value_or(core::Locale("en", "GB"));
    caption_ = Gtk::make_managed<Gtk::Label>(formatLocalizedName(area.stored->format, shownLocale));
    caption_->set_name("dm_form_page_format");
    caption_->set_xalign(0);
    caption_->get_style_context()->add_class("body-small");
    pack_start(*caption_, false, false);
  }
  addCss(sheet_, "form-sheet");
  if (isTransient) addCss(sheet_, "transient");
  sheet_.set_name("dm_form_sheet");
  sheet_.set_size_request(static_cast<int>(width), static_cast<int>(height));
  sheet_.set_halign(Gtk::ALIGN_START);
  header_ = Gtk::make_managed<FormRecordHeader>(context_, validation_, isTransient);
  sheet_.pack_start(*header_, false, false);
  sheet_.pack_start(emptyInfo_, false, false);
  area_ = Gtk::make_managed<DataViewsArea>(context_, width, height, isTransient);
  if (showRootRows) {
    transientBody_ = Gtk::make_managed<FormTransientBody>(context_, *area_);
    sheet_.pack_start(*transientBody_, true, true);
  } else {
    sheet_.pack_start(*area_, true, true);
  }
  pack_start(sheet_, false, false);
  show_all();
  emptyInfo_.setVisible(!context_.isFormatting() && form.totalRecords == 0);
  lastError_ = form.errorMessage;
  lastVersion_ = form.recordVersion;
  formStates_ = context_.form->stream().listen([this](FormState s) { follow(s); });
}

FormPage::~FormPage() { formStates_.cancel().ignore(); }

void FormPage::follow(const FormState& state) {
  emptyInfo_.setVisible(!context_.isFormatting() && state.totalRecords == 0);
  if (state.errorMessage == lastError_ && state.recordVersion == lastVersion_) return;
  lastError_ = state.errorMessage;
  lastVersion_ = state.recordVersion;
  if (!state.errorMessage) return;
  try {
    core::FloatingSnackBar::showWithType(*this, *state.errorMessage, core::SnackBarType::error);
  } catch (const std::logic_error&) {
    core::FloatingSnackBar::showWithTypeGlobal(*state.errorMessage);
  }
}

// ---- working area --------------------------------------------------------------------------------------------------

FormToolbarWidget::FormToolbarWidget(FormToolbarPreference preference, bool isFormatting, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), preference_(std::move(preference)), visible_(isFormatting) {
  installFormPageCss();
  set_name("dm_form_toolbar");
  addCss(*this, "form-settings-bar");
  pack_start(*Gtk::make_managed<core::IconLabel>(kFormInfoIcon, 24, core::mainTheme().colorScheme.primary), false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_markup("<b>" + Glib::Markup::escape_text(portuguese ? "Definições dos componentes" : "Component settings") +
                    "</b>");
  title->set_xalign(0);
  auto* text = Gtk::make_managed<Gtk::Label>(
      portuguese ? "Clique em qualquer componente do formulário para ajustar suas definições na barra da direita.\n"
                   "Ao clicar verá as opções especificas para configurar cada item."
                 : "Click on any form component to adjust its settings in the right sidebar.\n"
                   "When you click you will see the specific options to configure each item.");
  text->set_xalign(0);
  text->set_line_wrap(true);
  texts->pack_start(*title, false, false);
  texts->pack_start(*text, false, false);
  pack_start(*texts, true, true);
  close_.add(*Gtk::make_managed<core::IconLabel>(kFormCloseIcon, 20));
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_valign(Gtk::ALIGN_START);
  close_.set_name("dm_form_toolbar_close");
  std::weak_ptr<bool> alive = alive_;
  close_.signal_clicked().connect([this, alive] {
    preference_.hide().then([this, alive] {
      if (!alive.lock()) return;
      visible_ = false;
      apply();
    }).ignore();
  });
  pack_end(close_, false, false);
  show_all();
  set_no_show_all(true);
  apply();
  if (visible_) {
    preference_.isVisible().then([this, alive](bool stored) {
      if (!alive.lock()) return;
      visible_ = stored;
      apply();
    }).ignore();
  }
}

FormToolbarWidget::~FormToolbarWidget() { *alive_ = false; }

void FormToolbarWidget::apply() { set_visible(visible_); }

FormPageGeometry formPageGeometry(const WorkingAreaState& state) {
  if (!state.stored) throw std::logic_error("Invalid state: " + state.typeName());
  const auto& size = state.stored->logicalPixelsSize;
  const bool portrait = state.stored->orientation == OrientationValue::portrait;
  FormPageGeometry g;
  g.pageWidth = portrait ? size.width : size.height;
  g.pageHeight = portrait ? size.height : size.width;
  const double maxWidth = portrait ? size.width : size.height;
  g.boxWidth = std::max(g.pageWidth, maxWidth) + 2 * kFormPageMargin;
  g.boxHeight = g.pageHeight + 2 * kFormPageMargin;
  return g;
}

FormWorkingArea::FormWorkingArea(FormViewContext context)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), context_(std::move(context)) {
  installFormPageCss();
  set_name("dm_form_working_area");
  const FormPageGeometry g = formPageGeometry(context_.workingArea->state());
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  toolbar_ = Gtk::make_managed<FormToolbarWidget>(context_.toolbar, context_.isFormatting(), context_.portuguese());
  column->pack_start(*toolbar_, false, false);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->set_name("dm_form_page_box");
  box->set_size_request(static_cast<int>(g.boxWidth), static_cast<int>(g.boxHeight));
  page_ = Gtk::make_managed<FormPage>(context_, g.pageWidth, g.pageHeight);
  page_->set_halign(Gtk::ALIGN_CENTER);
  const int m = static_cast<int>(kFormPageMargin);
  page_->set_margin_start(m);
  page_->set_margin_end(m);
  page_->set_margin_top(m);
  page_->set_margin_bottom(m);
  box->pack_start(*page_, false, false);
  scroller_.set_name("dm_form_scroll");
  scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*box);
  column->pack_start(scroller_, true, true);
  pack_start(*column, true, true);
  if (context_.isFormatting()) {
    rightPanel_ = Gtk::make_managed<FormRightSidePanel>(context_);
    pack_start(*rightPanel_, false, false);
  }
  // A click on the page around the entries clears the selection.
  press_ = Gtk::GestureMultiPress::create(scroller_);
  press_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  press_->signal_released().connect([this](int, double, double) {
    if (!context_.locked()) context_.workingArea->add<SelectEntry>(std::nullopt);
  });
  show_all();
}

FormWorkingArea::~FormWorkingArea() = default;

// ---- a stored form -------------------------------------------------------------------------------------------------

FormDocumentWorkingArea::FormDocumentWorkingArea(FormDocument document, bool isPresentation,
                                                 FormDocumentWorkingAreaDeps deps)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      document_(std::move(document)),
      isPresentation_(isPresentation),
      deps_(std::move(deps)) {
  set_name("dm_form_document_working_area");
  // A frame destroyed by the toolkit takes this area's children before this object goes: forget them then.
  signal_remove().connect([this](Gtk::Widget* child) {
    if (child != shown_) return;
    shown_ = nullptr;
    working_ = nullptr;
    failure_ = nullptr;
  });
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(32, 32);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  spinner->set_name("dm_form_loading");
  shown_ = spinner;
  pack_start(*spinner, true, true);
  show_all();
  if (!deps_.initData) {
    fail();
    return;
  }
  load().ignore();
}

Future<void> FormDocumentWorkingArea::load() {
  std::weak_ptr<bool> alive = alive_;
  std::optional<FormBlocInitData> data;
  try {
    auto loading = deps_.initData(document_.id);
    data = co_await loading;
  } catch (const std::exception& e) {
    formPageLogger().warning(std::string("Failed to load the form: ") + e.what());
  }
  if (!alive.lock()) co_return;
  if (data) {
    show(*data);
  } else {
    fail();
  }
}

FormDocumentWorkingArea::~FormDocumentWorkingArea() {
  *alive_ = false;
  // The views that read the containers go before the containers close.
  clear();
  if (context_.workingArea) context_.workingArea->close().ignore();
  if (context_.uiConfigs) context_.uiConfigs->close().ignore();
  if (context_.form) context_.form->close().ignore();
}

namespace {

// Whether an input under `top` shows typing the record may not have taken yet.
bool holdsTypedInput(const Gtk::Widget& top) {
  if (const auto* input = dynamic_cast<const FormValueInput*>(&top); input && input->typedOver()) return true;
  if (const auto* container = dynamic_cast<const Gtk::Container*>(&top)) {
    for (const Gtk::Widget* child : container->get_children())
      if (holdsTypedInput(*child)) return true;
  }
  return false;
}

}  // namespace

bool FormDocumentWorkingArea::writesRecord() const {
  if (!context_.form) return false;
  const auto& state = context_.form->state();
  if (state.mode != FormMode::presentation || state.recordMode == RecordMode::view) return false;
  // A new record nothing was typed into yet is no work to lose. What was typed a moment ago may still be in its
  // entry, or on its way to the record, when the exit is clicked: that counts as typed.
  return state.saveButtonEnabled || holdsTypedInput(*this);
}

void FormDocumentWorkingArea::clear() {
  if (!shown_) return;
  remove(*shown_);
  shown_ = nullptr;
  working_ = nullptr;
  failure_ = nullptr;
}

void FormDocumentWorkingArea::fail() {
  clear();
  const bool pt = deps_.locale && core::canonicalLanguageCode(deps_.locale->languageCode) == "pt";
  failure_ = Gtk::make_managed<Gtk::Label>(pt ? "Ocorreu um erro a carregar o formulário."
                                              : "An error occurred loading the form.");
  failure_->set_name("dm_form_loading_error");
  failure_->set_halign(Gtk::ALIGN_CENTER);
  failure_->set_valign(Gtk::ALIGN_CENTER);
  shown_ = failure_;
  pack_start(*failure_, true, true);
  failure_->show();
}

void FormDocumentWorkingArea::show(const FormBlocInitData& data) {
  if (!data.graph || !document_.name) {
    fail();
    return;
  }
  FormBlocArgs args;
  args.formId = data.formId;
  args.name = *document_.name;
  args.dataView = data.dataView;
  args.mode = isPresentation_ ? FormMode::presentation : FormMode::formatting;
  args.rootTableId = data.rootTableId;
  args.sourceName = data.dataSourceName;
  args.dataSourceName = data.dmDataSourceName;
  args.tableIds = data.tableIds;
  args.graph = data.graph;
  args.relations = data.dataSourceRelations;
  FormBlocServices services;
  services.formService = deps_.forms;
  services.importSessions = deps_.importSessions;
  services.locale = deps_.locale;
  context_.form = FormBloc::create(std::move(args), std::move(services));
  context_.workingArea = std::make_shared<WorkingAreaBloc>(
      document_, *data.graph, deps_.forms ? workingAreaServicesOf(deps_.forms) : WorkingAreaServices{});
  context_.uiConfigs = std::make_shared<UiConfigsBloc>(
      document_, deps_.forms ? uiConfigsServicesOf(deps_.forms) : UiConfigsServices{});
  if (deps_.forms) context_.updateFormTemplateUiConfigs = tableUiConfigsUpdateOf(deps_.forms);
  context_.clock = deps_.clock;
  context_.toolbar = deps_.toolbar;
  context_.locale = deps_.locale;
  context_.content = deps_.content;
  context_.editDataView = deps_.editDataView;
  context_.references = deps_.references;
  context_.header.broker = deps_.broker;
  // A reader of the form is offered no writing of its records.
  if (deps_.forms) {
    std::weak_ptr<FormServiceImp> forms = deps_.forms;
    const Tsid formId = data.formId;
    context_.header.mayWriteRecords = [forms, formId]() -> Future<bool> {
      auto service = forms.lock();
      if (!service) return Future<bool>::value(false);
      return service->mayEdit(formId);
    };
  }
  clear();
  working_ = Gtk::make_managed<FormWorkingArea>(context_);
  shown_ = working_;
  pack_start(*working_, true, true);
  working_->show();
}

}  // namespace veltra::document_manager
