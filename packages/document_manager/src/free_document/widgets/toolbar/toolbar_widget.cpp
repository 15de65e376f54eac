#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_widget.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cstdio>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_window.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/document_manager/free_document/bloc/template_format_arrangement_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_clipboard_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_input_tables_events.h"
#include "veltra/document_manager/free_document/utils/free_document_delete_actions.h"
#include "veltra/document_manager/free_document/widgets/ai_dialogs/ai_dialogs.h"
#include "veltra/document_manager/free_document/widgets/toolbar/insert_button.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/document_manager/free_document/widgets/toolbar/pdf_actions_widget.h"
#include "veltra/document_manager/free_document/widgets/toolbar/table_button.h"
#include "veltra/document_manager/free_document/working_area/working_area.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/document_manager/free_document/widgets/toolbar/corner_radius_widget.h"
#include "veltra/document_manager/free_document/widgets/toolbar/grid_button.h"
#include "veltra/document_manager/free_document/widgets/toolbar/orientation_button.h"
#include "veltra/document_manager/free_document/widgets/toolbar/limit_range_formatter.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_box_controls.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_menus.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_button_style.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::ui::connectHandler;

void twStyle(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

std::string twRgba(core::Color c, double alpha) {
  char out[48];
  std::snprintf(out, sizeof out, "rgba(%d,%d,%d,%.2f)", c.red(), c.green(), c.blue(), alpha);
  return out;
}

const char* twText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

std::uint32_t twToggleGlyph(const std::string& key) {
  return key == "bold" ? 0xE238 : key == "italic" ? 0xE23F : 0xE249;
}

std::string twToggleTooltip(const std::string& key, bool pt) {
  if (key == "bold") return twText(pt, "Bold", "Negrito");
  if (key == "italic") return twText(pt, "Italic", "Itálico");
  if (key == "underline") return twText(pt, "Underline", "Sublinhado");
  return "";
}

bool twSameElement(const TemplateElementPtr& a, const TemplateElementPtr& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace

ToolbarVisibility toolbarVisibility(const ToolbarInputs& inputs) {
  ToolbarVisibility v;
  const auto& e = inputs.selectedElement;
  v.showDisabledColor = inputs.selectedElementIds && inputs.selectedElementIds->size() > 1;
  v.disableTextFeatures = !e || !e->configs.quillController || e->configs.quillController->empty();
  v.showInsertSetting = !e;
  // A cell typed into leaves its table's rows and columns to add.
  const auto& page = inputs.topLevelElement ? inputs.topLevelElement : e;
  v.showInputTableAddOptions = page && page->kind() == ElementKind::table && !page->dmDataViewId();
  return v;
}

ToolbarInputs toolbarInputsFor(const TemplateFormatState& state, ToolbarInputs inputs) {
  inputs.selectedElement = nullptr;
  inputs.topLevelElement = nullptr;
  inputs.selectedElementIds.reset();
  if (!state.isEditing()) return inputs;
  const auto& model = state.model();
  if (const auto id = state.formatElementId()) {
    if (const auto* nested = model.nestedOrHiddenElements.find(*id); nested && nested->get()) inputs.selectedElement = nested->get();
  }
  inputs.topLevelElement = state.currentTemplateElement();
  if (!inputs.selectedElement) inputs.selectedElement = inputs.topLevelElement;
  if (!state.selectedElementIds().empty()) inputs.selectedElementIds = state.selectedElementIds();
  inputs.gridEnabled = state.gridEnabled();
  inputs.gridSpacing = state.gridSpacing();
  inputs.guidelinesEnabled = state.guidelinesEnabled();
  inputs.unit = model.templateDocument.units.value_or(persistence::Units::px);
  return inputs;
}

bool sameToolbarInputs(const ToolbarInputs& a, const ToolbarInputs& b) {
  return a.defaultPortrait == b.defaultPortrait && a.width == b.width && a.editingController == b.editingController &&
         a.gridEnabled == b.gridEnabled && a.gridSpacing == b.gridSpacing && a.guidelinesEnabled == b.guidelinesEnabled &&
         a.unit == b.unit && twSameElement(a.selectedElement, b.selectedElement) &&
         twSameElement(a.topLevelElement, b.topLevelElement) &&
         a.selectWholeText == b.selectWholeText && a.selectedElementIds == b.selectedElementIds &&
         a.portuguese == b.portuguese;
}

std::optional<GeneralConfigs> toolbarConfigsOf(const TemplateElementPtr& element) {
  if (!element) return std::nullopt;
  if (element->kind() == ElementKind::table) return static_cast<const TableElement&>(*element).selectedConfigs();
  return element->configs;
}

ToolbarServices toolbarServicesFrom(platform::locator::Locator& mainLocator, platform::locator::Locator& module) {
  using core::DynamicArtifactForReferenceColumnType;
  auto* main = &mainLocator;
  ToolbarServices s;
  s.referenceColumnTypes = [main] { return main->getAll<DynamicArtifactForReferenceColumnType>(); };
  s.moduleShortName = [main](const std::string& moduleName) -> std::string {
    const auto name = core::BaseService::getInstanceNameForModuleName(moduleName);
    if (!main->isRegistered<core::BaseService>(name)) return moduleName;
    std::optional<core::Locale> locale;
    if (main->isRegistered<core::AppConfigurations>()) locale = main->get<core::AppConfigurations>()->locale();
    return main->get<core::BaseService>(name)->getModuleShortName(locale.value_or(core::Locale("en", "GB")));
  };
  if (main->isRegistered<core::ApplicationModes>()) {
    auto modes = main->get<core::ApplicationModes>();
    s.connectivity = [modes] { return modes->hasBackendConnectivity(); };
  }
  if (main->isRegistered<core::EventBroker>()) s.broker = main->get<core::EventBroker>();
  if (main->isRegistered<persistence::data_sources::DataSourceService>()) {
    auto sources = main->get<persistence::data_sources::DataSourceService>();
    s.queryTableSource = [sources] { return sources->getDataSource(persistence::data_sources::kDynamicTablesDataSourceName); };
  }
  if (module.isRegistered<ExportPdfWindowService>()) s.exportPdf = module.get<ExportPdfWindowService>();
  return s;
}

// ---- font size ----

FontSizeWidget::FontSizeWidget(SendToEditor send)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), send_(std::move(send)) {
  set_name("dm_toolbar_font_size");
  for (auto* b : {&decrease_, &increase_}) toolbarButtonStyle(*b);
  decrease_.add(*Gtk::manage(new core::IconLabel(0xE15B, 20)));
  increase_.add(*Gtk::manage(new core::IconLabel(0xE145, 20)));
  decrease_.set_name("dm_toolbar_font_size_decrease");
  increase_.set_name("dm_toolbar_font_size_increase");
  field_.set_name("dm_toolbar_font_size_field");
  field_.set_width_chars(3);
  field_.set_max_width_chars(3);
  field_.set_alignment(0.5);
  attachLimitRange(field_, kMaxFontSize);
  pack_start(decrease_, Gtk::PACK_SHRINK);
  pack_start(field_, Gtk::PACK_SHRINK);
  pack_start(increase_, Gtk::PACK_SHRINK);
  connectHandler(decrease_.signal_clicked(), [this] { step(-1); });
  connectHandler(increase_.signal_clicked(), [this] { step(1); });
  connectHandler(field_.signal_activate(), [this] { applySize(field_.get_text()); });
  connectHandler(field_.signal_changed(), [this] { buttonsFollowField(); });
  connectHandler(field_.signal_focus_in_event(), [this](GdkEventFocus*) {
    focused_ = true;
    return false;
  });
  connectHandler(field_.signal_focus_out_event(), [this](GdkEventFocus*) {
    if (held_) return false;
    focused_ = false;
    if (inputs_.disableTextFeatures) return false;
    auto n = decimalInteger(field_.get_text());
    // An emptied field applies nothing and shows the size again.
    if (!n) {
      refresh();
      return false;
    }
    const auto clamped = std::clamp<long long>(*n, kMinFontSize, kMaxFontSize);
    if (clamped != *n) field_.set_text(std::to_string(clamped));
    applySize(field_.get_text());
    return false;
  });
}

FontSizeWidget::~FontSizeWidget() {
  if (inputs_.controller && listener_) inputs_.controller->removeListener(listener_);
}

void FontSizeWidget::update(const TextControlInputs& inputs) {
  const bool changed = inputs.controller != inputs_.controller || !twSameElement(inputs.element, inputs_.element);
  if (focused_) {
    // Typing is never disturbed: the field keeps what is typed. The same element's newer inputs are kept for the
    // size applied on leaving; another element's wait, only the flags follow.
    if (changed) {
      inputs_.showDisabledColor = inputs.showDisabledColor;
    } else {
      inputs_ = inputs;
    }
    return;
  }
  if (changed) listenTo(inputs.controller);
  inputs_ = inputs;
  set_sensitive(!inputs_.showDisabledColor);
  refresh();
}

void FontSizeWidget::holdTyping() { held_ = focused_; }

void FontSizeWidget::resumeTyping(int caret) {
  if (!held_) return;
  held_ = false;
  if (get_parent() && is_sensitive()) {
    field_.grab_focus_without_selecting();
    field_.set_position(caret);
  }
  focused_ = field_.has_focus();
}

void FontSizeWidget::listenTo(std::shared_ptr<FilteredQuillController> controller) {
  if (inputs_.controller && listener_) inputs_.controller->removeListener(listener_);
  listener_ = 0;
  if (!controller) return;
  listener_ = controller->addListener([this](const rich_text::ControllerChange&) {
    if (!focused_) refresh();
  });
}

void FontSizeWidget::refresh() {
  if (!inputs_.controller) return;
  const auto text = std::to_string(shownFontSize(*inputs_.controller, inputs_.element.get(), inputs_.configs));
  if (field_.get_text() != text) field_.set_text(text);
  buttonsFollowField();
}

void FontSizeWidget::buttonsFollowField() {
  auto n = decimalInteger(field_.get_text());
  decrease_.set_sensitive(!inputs_.showDisabledColor && !(n && *n == kMinFontSize));
  increase_.set_sensitive(!inputs_.showDisabledColor && !(n && *n == kMaxFontSize));
}

void FontSizeWidget::step(int by) {
  auto n = decimalInteger(field_.get_text());
  // A field emptied while typing has no number to step from.
  if (!n) return;
  const auto next = std::clamp<long long>(*n + by, kMinFontSize, kMaxFontSize);
  field_.set_text(std::to_string(next));
  applySize(field_.get_text());
}

void FontSizeWidget::applySize(const std::string& text) {
  if (inputs_.disableTextFeatures || !inputs_.controller) return;
  auto n = decimalInteger(text);
  if (!n) return;
  TextFormatInput input{inputs_.controller.get(), inputs_.element, inputs_.configs};
  auto event = applyTextAttribute(input, fontSizeRules(), "size", std::to_string(*n));
  if (event && send_) send_(std::move(event));
}

// ---- toggles ----

ToggleButton::ToggleButton(std::string key, SendToEditor send)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), key_(std::move(key)), send_(std::move(send)),
      icon_(twToggleGlyph(key_), 22) {
  button_.set_name("dm_toolbar_" + key_);
  button_.add(icon_);
  toolbarButtonStyle(button_);
  pack_start(button_, Gtk::PACK_SHRINK);
  connectHandler(button_.signal_clicked(), [this] { press(); });
}

ToggleButton::~ToggleButton() {
  if (listened_ && listener_) listened_->removeListener(listener_);
}

void ToggleButton::update(const TextControlInputs& inputs) {
  inputs_ = inputs;
  button_.set_tooltip_text(twToggleTooltip(key_, inputs.portuguese));
  if (inputs_.controller != listened_) {
    if (listened_ && listener_) listened_->removeListener(listener_);
    listened_ = inputs_.controller;
    listener_ = listened_ ? listened_->addListener([this](const rich_text::ControllerChange&) { refresh(); }) : 0;
  }
  set_sensitive(!inputs_.showDisabledColor);
  refresh();
}

bool ToggleButton::currentValue() const {
  return inputs_.controller && shownToggle(*inputs_.controller, inputs_.configs, key_);
}

void ToggleButton::refresh() { setToolbarButtonSelected(button_, currentValue()); }

void ToggleButton::press() {
  if (!inputs_.element || !inputs_.controller) return;
  const bool on = !currentValue();
  auto& controller = *inputs_.controller;
  const bool emptyStyledCell = inputs_.element->kind() == ElementKind::cell && isControllerEmpty(controller) &&
                               inputs_.configs && inputs_.configs->textStyle;
  if (!emptyStyledCell) selectAllTextForFormatting(inputs_.element.get(), controller, inputs_.selectWholeText);
  TextFormatInput input{&controller, inputs_.element, inputs_.configs};
  auto event = applyTextAttribute(input, attributeToggleRules(), key_, on ? nlohmann::ordered_json(true) : nullptr);
  refresh();
  if (event && send_) send_(std::move(event));
}

// ---- toolbar ----

ToolbarWidget::ToolbarWidget(TemplateFormatBloc& bloc, ToolbarInputs inputs, ToolbarServices services)
    : bloc_(bloc), inputs_(std::move(inputs)),
      fontSize_([this](std::shared_ptr<const TemplateFormatEvent> e) { bloc_.add(std::move(e)); }),
      lock_(bloc, inputs_.portuguese) {
  set_name("dm_toolbar");
  set_size_request(-1, kToolbarHeight);
  const auto& colours = core::mainTheme().colorScheme;
  twStyle(*this, "* { background-color: " + twRgba(colours.secondary, 0.08) + "; border-radius: 8px; }");
  shell_.set_margin_top(2);
  shell_.set_margin_end(2);
  shell_.set_margin_bottom(2);
  scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroller_.set_hexpand(true);
  scroller_.add(row_);
  shell_.pack_start(scroller_, true, true);
  add(shell_);
  row_.set_valign(Gtk::ALIGN_CENTER);
  for (const char* key : {"bold", "italic", "underline"}) toggles_.emplace(key, std::make_unique<ToggleButton>(key, sender()));
  auto texts = core::lookupCoreLocalizations(core::Locale(inputs_.portuguese ? "pt" : "en"));
  fontFamily_ = std::make_unique<FontTypeWidget>(sender());
  textColor_ = std::make_unique<TextColorWidget>(sender(), texts);
  fillColor_ = std::make_unique<BoxColorButton>(BoxProperty::fill, sender(), texts);
  borderColor_ = std::make_unique<BoxColorButton>(BoxProperty::borderColor, sender(), texts);
  borderWidth_ = std::make_unique<BorderWidthButton>(sender());
  alignment_ = std::make_unique<AlignmentButton>(sender());
  verticalAlignment_ = std::make_unique<VerticalAlignmentButton>(sender());
  // The field's limits follow the unit known now.
  grid_ = std::make_unique<GridButton>(sender(), inputs_.gridEnabled, inputs_.gridSpacing, inputs_.guidelinesEnabled,
                                       inputs_.unit);
  cornerRadius_ = std::make_unique<CornerRadiusWidget>(sender());
  services_ = std::move(services);
  if (!services_.visibleCenter) services_.visibleCenter = [] { return working_area::WorkingArea::getVisibleCenter(); };
  insert_ = std::make_unique<InsertButton>(
      bloc_, InsertButtonServices{services_.visibleCenter, services_.referenceColumnTypes, services_.moduleShortName, {}});
  if (!services_.openQueryTable && services_.queryTableSource)
    services_.openQueryTable = [this](Gtk::Widget& anchor) {
      persistence::data_sources::DataSourcePtr source;
      try {
        source = services_.queryTableSource();
      } catch (...) {
        source = nullptr;
      }
      showLLMQueryTableDialog(anchor, bloc_, std::move(source), services_.visibleCenter, inputs_.portuguese);
    };
  table_ = std::make_unique<TableButton>(
      bloc_, TableButtonServices{services_.visibleCenter, services_.connectivity, services_.openQueryTable});
  initialize();
  build();
}

ToolbarWidget::~ToolbarWidget() {
  *alive_ = false;
  // The kept controls leave the row before they go; the row's own buttons go with it.
  std::vector<Gtk::Widget*> kept{&fontSize_, &lock_};
  for (auto* w : std::initializer_list<Gtk::Widget*>{fontFamily_.get(), textColor_.get(), fillColor_.get(),
                                                     borderColor_.get(), borderWidth_.get(), alignment_.get(),
                                                     verticalAlignment_.get(), grid_.get(), orientation_.get(),
                                                     cornerRadius_.get(), insert_.get(), table_.get()})
    if (w) kept.push_back(w);
  for (auto& [key, toggle] : toggles_) kept.push_back(toggle.get());
  for (auto* w : kept)
    if (w->get_parent() == &row_) row_.remove(*w);
  if (pdfActions_ && pdfActions_->get_parent()) shell_.remove(*pdfActions_);
}

SendToEditor ToolbarWidget::sender() {
  return [this](std::shared_ptr<const TemplateFormatEvent> e) { bloc_.add(std::move(e)); };
}

void ToolbarWidget::initialize() {
  const auto& e = inputs_.selectedElement;
  insideController_ = e && inputs_.editingController ? inputs_.editingController : ownController_;
  configs_ = toolbarConfigsOf(e);
  const bool table = e && e->kind() == ElementKind::table;
  const bool wholeText = e && (table || static_cast<const CellElement&>(*e).dataViewDetails.has_value());
  // Once, when the element is chosen: the same table given again (a cell stored, another row selected) shares its
  // controller with the cell being typed into, whose caret a whole selection would turn the next key into a
  // replacement of all that was typed.
  const std::optional<Tsid> chosen = e ? std::optional<Tsid>(e->id) : std::nullopt;
  const bool newlyChosen = chosen != initializedFor_ || insideController_ != initializedController_;
  initializedFor_ = chosen;
  initializedController_ = insideController_;
  if (wholeText && newlyChosen) {
    // After the frame, and only while the toolbar is still there and no cell of the table is being typed into.
    std::weak_ptr<bool> alive = alive_;
    auto controller = insideController_;
    Glib::signal_idle().connect_once([this, alive, controller, table] {
      if (!alive.lock()) return;
      if (table && bloc_.state().isEditing() && bloc_.state().selectedCellElementId()) return;
      controller->updateSelection({0, controller->length()});
    });
  }
}

void ToolbarWidget::setInputs(ToolbarInputs inputs) {
  const bool reinitialize = inputs.editingController != inputs_.editingController ||
                            !twSameElement(inputs.selectedElement, inputs_.selectedElement);
  inputs_ = std::move(inputs);
  if (reinitialize) initialize();
  build();
}

Gtk::Button& ToolbarWidget::addIconButton(const std::string& key, std::uint32_t glyph, const std::string& tooltip,
                                          std::function<void()> onPress) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_name(key);
  b->add(*Gtk::manage(new core::IconLabel(glyph, 22)));
  b->set_tooltip_text(tooltip);
  toolbarButtonStyle(*b);
  connectHandler(b->signal_clicked(), std::move(onPress));
  row_.pack_start(*b, Gtk::PACK_SHRINK);
  buttons_[key] = b;
  return *b;
}

void ToolbarWidget::addSeparator() {
  auto* s = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL));
  s->set_margin_top(6);
  s->set_margin_bottom(6);
  row_.pack_start(*s, Gtk::PACK_SHRINK);
}

Gtk::Button* ToolbarWidget::buttonNamed(const std::string& key) {
  auto it = buttons_.find(key);
  return it == buttons_.end() ? nullptr : it->second;
}

void ToolbarWidget::build() {
  // A size being typed survives the row's rebuilding, in every way out of it.
  struct KeepTyping {
    FontSizeWidget& size;
    int caret;
    explicit KeepTyping(FontSizeWidget& s) : size(s), caret(s.field().get_position()) { size.holdTyping(); }
    ~KeepTyping() { size.resumeTyping(caret); }
  } keepTyping(fontSize_);
  // The inserts' menus close at once when their buttons leave the row (a box selected): left open or fading out,
  // they would show again, over the page, when the buttons are back.
  if (!toolbarVisibility(inputs_).showInsertSetting) {
    for (ToolbarMenuButton* menu : std::initializer_list<ToolbarMenuButton*>{insert_.get(), table_.get()})
      if (menu && menu->popover().get_visible()) menu->popover().hide();
  }
  // The kept controls leave the row first, so they survive the clearing.
  std::vector<Gtk::Widget*> kept{&fontSize_,          &lock_,          fontFamily_.get(), textColor_.get(),
                                 fillColor_.get(),    borderColor_.get(), borderWidth_.get(), alignment_.get(),
                                 verticalAlignment_.get(), grid_.get(),      cornerRadius_.get()};
  if (orientation_) kept.push_back(orientation_.get());
  kept.push_back(insert_.get());
  kept.push_back(table_.get());
  for (auto& [key, toggle] : toggles_) kept.push_back(toggle.get());
  for (auto* w : kept)
    if (w->get_parent()) row_.remove(*w);
  for (auto* child : row_.get_children()) {
    row_.remove(*child);
    delete child;
  }
  buttons_.clear();

  const auto v = toolbarVisibility(inputs_);
  const bool pt = inputs_.portuguese;
  const auto& state = bloc_.state();
  insertShown_ = false;
  // The export and print buttons belong to a presented document only.
  const bool presenting = state.isPresentation();
  if (presenting && !pdfActions_) {
    PdfOperations operations;
    if (services_.exportPdf) operations = PdfOperations::of(services_.exportPdf);
    pdfActions_ = std::make_unique<PdfActionsWidget>(bloc_, std::move(operations), services_.broker, true, pt);
  }
  if (!presenting && pdfActions_) {
    if (pdfActions_->get_parent()) shell_.remove(*pdfActions_);
    pdfActions_.reset();
  }
  if (pdfActions_ && !pdfActions_->get_parent()) {
    shell_.pack_end(*pdfActions_, Gtk::PACK_SHRINK);
    pdfActions_->show_all();
  }
  if (state.layoutLocked() || bloc_.readOnly()) {
    // A locked document, or one the user may only read, offers nothing but its export.
    scroller_.set_no_show_all(true);
    scroller_.hide();
    // Alone in the shell, at its right end.
    if (pdfActions_) gtk_box_set_child_packing(shell_.gobj(), GTK_WIDGET(pdfActions_->gobj()), TRUE, TRUE, 0, GTK_PACK_END);
    return;
  }
  scroller_.set_no_show_all(false);
  scroller_.show();
  if (pdfActions_) gtk_box_set_child_packing(shell_.gobj(), GTK_WIDGET(pdfActions_->gobj()), FALSE, FALSE, 0, GTK_PACK_END);
  const auto& element = inputs_.selectedElement;
  const std::optional<Tsid> elementId = element ? std::optional<Tsid>(element->id) : std::nullopt;
  TextControlInputs text{insideController_, element, configs_, inputs_.selectWholeText,
                         v.showDisabledColor, v.disableTextFeatures, pt};

  fontFamily_->update(text);
  row_.pack_start(*fontFamily_, Gtk::PACK_SHRINK);
  addSeparator();
  fontSize_.update(text);
  fontSize_.field().set_tooltip_text(twText(pt, "Font size", "Tamanho da letra"));
  fontSize_.decrease().set_tooltip_text(twText(pt, "Decrease font size", "Diminuir tamanho do tipo de letra"));
  fontSize_.increase().set_tooltip_text(twText(pt, "Increase font size", "Aumentar tamanho do tipo de letra"));
  row_.pack_start(fontSize_, Gtk::PACK_SHRINK);
  addSeparator();
  for (const char* key : {"bold", "italic", "underline"}) {
    auto& toggle = *toggles_.at(key);
    toggle.update(text);
    row_.pack_start(toggle, Gtk::PACK_SHRINK);
  }
  textColor_->update(text);
  row_.pack_start(*textColor_, Gtk::PACK_SHRINK);
  fillColor_->update(configs_ ? configs_->backgroundColor : std::nullopt, elementId, inputs_.selectedElementIds, pt);
  row_.pack_start(*fillColor_, Gtk::PACK_SHRINK);
  addSeparator();
  borderColor_->update(element ? std::optional<Color>(element->configs.border.color) : std::nullopt,
                       elementId, inputs_.selectedElementIds, pt);
  row_.pack_start(*borderColor_, Gtk::PACK_SHRINK);
  borderWidth_->update(element ? std::optional<double>(element->configs.border.width) : std::nullopt, elementId,
                       inputs_.selectedElementIds, pt);
  row_.pack_start(*borderWidth_, Gtk::PACK_SHRINK);
  addSeparator();
  alignment_->update(text);
  row_.pack_start(*alignment_, Gtk::PACK_SHRINK);
  verticalAlignment_->update(element ? std::optional<VerticalAlignment>(element->configs.vAlignment) : std::nullopt,
                             inputs_.selectedElementIds, pt);
  row_.pack_start(*verticalAlignment_, Gtk::PACK_SHRINK);
  addSeparator();
  row_.pack_start(lock_, Gtk::PACK_SHRINK);
  const auto orientation = toolbarOrientation(state, inputs_.defaultPortrait);
  orientationShown_ = orientation.has_value();
  if (orientation) {
    if (!orientation_) orientation_ = std::make_unique<OrientationButton>(sender(), *orientation, toolbarApplyMode(state));
    orientation_->update(*orientation, toolbarApplyMode(state), pt);
    row_.pack_start(*orientation_, Gtk::PACK_SHRINK);
  }
  if (v.showInsertSetting) {
    insertShown_ = true;
    insert_->update(pt);
    table_->update(pt);
    row_.pack_start(*insert_, Gtk::PACK_SHRINK);
    row_.pack_start(*table_, Gtk::PACK_SHRINK);
    addSeparator();
  }
  grid_->update(inputs_.gridEnabled, inputs_.gridSpacing, inputs_.guidelinesEnabled, pt);
  row_.pack_start(*grid_, Gtk::PACK_SHRINK);
  cornerRadius_->update(element ? std::optional<BorderRadius>(element->configs.borderRadius) : std::nullopt,
                        inputs_.selectedElementIds, pt);
  row_.pack_start(*cornerRadius_, Gtk::PACK_SHRINK);
  if (v.showInputTableAddOptions) {
    addIconButton("dm_toolbar_add_row_below", 0xF422, twText(pt, "Add row below", "Adicionar linha abaixo"),
                  [this] { bloc_.add<AddRowOnBottomOrTop>(true); });
    addIconButton("dm_toolbar_add_row_above", 0xF423, twText(pt, "Add row above", "Adicionar linha acima"),
                  [this] { bloc_.add<AddRowOnBottomOrTop>(false); });
    addIconButton("dm_toolbar_add_column_left", 0xF425, twText(pt, "Add column to left", "Adicionar coluna à esquerda"),
                  [this] { bloc_.add<AddColumnToRightOrLeft>(false); });
    addIconButton("dm_toolbar_add_column_right", 0xF424, twText(pt, "Add column to right", "Adicionar coluna à direita"),
                  [this] { bloc_.add<AddColumnToRightOrLeft>(true); });
  }
  addIconButton("dm_toolbar_send_backward", 0xE882, twText(pt, "Send backward", "Recuar"),
                [this] { bloc_.add<SendToBack>(false); });
  addIconButton("dm_toolbar_bring_forward", 0xE883, twText(pt, "Bring forward", "Avançar"),
                [this] { bloc_.add<BringToFront>(false); });
  addIconButton("dm_toolbar_send_to_back", 0xE9DF, twText(pt, "Send to back", "Enviar para trás"),
                [this] { bloc_.add<SendToBack>(true); });
  addIconButton("dm_toolbar_bring_to_front", 0xE5D8, twText(pt, "Bring to front", "Trazer para a frente"),
                [this] { bloc_.add<BringToFront>(true); });
  const bool deletable = canDeleteSelectedElements(state);
  // A table's cell is not duplicated on its own: the button belongs to a box on the page.
  const auto& onPage = inputs_.topLevelElement ? inputs_.topLevelElement : element;
  if (deletable && onPage && onPage->kind() == ElementKind::cell &&
      !static_cast<const CellElement&>(*onPage).reference)
    addIconButton("dm_toolbar_duplicate", 0xE14D, twText(pt, "Duplicate", "Duplicar"),
                  [this] { bloc_.add<DuplicateTextBox>(); });
  if (deletable) {
    auto& remove = addIconButton("dm_toolbar_delete", 0xE92E, twText(pt, "Delete", "Eliminar"),
                                 [this] { platform::async::unawaited(bloc_.deleteSelection()); });
    if (auto* glyph = dynamic_cast<core::IconLabel*>(remove.get_child())) glyph->setColor(core::Color(0xFFBA1A1A));
  }
  row_.show_all();
}

}  // namespace veltra::document_manager
