#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_editor_dialog.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include <chrono>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/color_button.h"
#include "veltra/core/shared/widgets/date_range_picker.h"
#include "veltra/core/shared/widgets/date_time_picker.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_values.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_texts.h"
#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/document_manager/utils/text_input_formatters.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/flows/formulas/formula_text.h"
#include "veltra/flows/formulas/formula_text_field.h"
#include "veltra/flows/formulas/value_parsing.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_views.h"
#include "cf_swatch_colour.h"

namespace veltra::document_manager {

using platform::async::Future;
using Op = ConditionalFormattingOperator;
using CfeKind = ConditionalFormattingValueType;

namespace {

// The most the rule takes of the screen's height before it scrolls, so that the dialog fits a 720-pixel screen.
constexpr int kCfeMostContentHeight = 540;

constexpr std::uint32_t kCfeFillGlyph = 0xE23A;
constexpr std::uint32_t kCfeTextColourGlyph = 0xE23C;

std::string cfeText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

std::vector<Op> cfeOperatorsFor(std::optional<CfeKind> kind) {
  if (!kind) {
    return {Op::equals,   Op::notEquals,   Op::greaterThan, Op::greaterOrEqual, Op::lessThan,
            Op::lessOrEqual, Op::between,  Op::notBetween,  Op::contains,       Op::notContains,
            Op::beginsWith, Op::endsWith,  Op::isBlank,     Op::isNotBlank};
  }
  if (*kind == CfeKind::text) {
    return {Op::equals, Op::notEquals, Op::contains, Op::notContains, Op::beginsWith, Op::endsWith, Op::isBlank,
            Op::isNotBlank};
  }
  return {Op::equals,      Op::notEquals, Op::greaterThan, Op::greaterOrEqual, Op::lessThan,
          Op::lessOrEqual, Op::between,   Op::notBetween,  Op::isBlank,        Op::isNotBlank};
}

bool cfeNeedsFirst(Op op) { return op != Op::isBlank && op != Op::isNotBlank; }
bool cfeNeedsSecond(Op op) { return op == Op::between || op == Op::notBetween; }

std::string cfeValueText(const std::vector<Json>& values, std::size_t i) {
  if (i >= values.size()) return "";
  const auto& v = values[i];
  return v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump();
}

Gtk::Label* cfeCaption(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_xalign(0);
  label->get_style_context()->add_class("dim-label");
  return label;
}

}  // namespace

ConditionalFormattingRuleEditorDialog::ConditionalFormattingRuleEditorDialog(
    Gtk::Window& parent, std::shared_ptr<CfRuleEditorContext> context, ConditionalFormattingElementConfig config,
    ConditionalFormattingRule rule)
    : context_(std::move(context)),
      config_(std::move(config)),
      rule_(std::move(rule)),
      pt_(context_->portuguese()),
      scope_(rule_.scope),
      columnId_(rule_.columnId ? rule_.columnId : config_.firstColumnId()),
      conditionColumnId_(rule_.conditionColumnId ? rule_.conditionColumnId : config_.firstColumnId()),
      type_(rule_.type),
      op_(rule_.condition.op),
      format_(rule_.format) {
  set_name("cf_rule_editor_dialog");
  set_title(cfeText(pt_, "Conditional formatting rule", "Regra de formatação condicional"));
  set_modal(true);
  set_transient_for(parent);
  // The formula language's field with its panels is tall: past this height the rule scrolls, the buttons stay.
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  scroller->set_name("cf_rule_editor_scroller");
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_shadow_type(Gtk::SHADOW_NONE);
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(kCfeMostContentHeight);
  get_content_area()->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  scroller->add(*content);
  content->set_spacing(10);
  content->set_border_width(16);
  content->set_size_request(520, -1);

  if (config_.contentUnreadable) {
    auto* notice = Gtk::manage(new Gtk::Label(cfeText(pt_, "This cell's content could not be read, so rules will not match it.",
                                                      "Não foi possível ler o conteúdo desta célula, pelo que as regras não se irão aplicar.")));
    notice->set_name("cf_unreadable_anchor_notice");
    notice->get_style_context()->add_class("error");
    notice->set_line_wrap(true);
    content->pack_start(*notice, Gtk::PACK_SHRINK);
  }

  auto scopeLabel = [this](ConditionalFormattingScope s) { return cfScopeLabel(s, pt_); };
  if (config_.scopes.size() > 1) {
    content->pack_start(*cfeCaption(cfeText(pt_, "Scope", "Âmbito")), Gtk::PACK_SHRINK);
    auto* scopes = Gtk::manage(new Gtk::ComboBoxText());
    scopes->set_name("cf_scope_selector");
    for (auto s : config_.scopes) scopes->append(std::string(cfScopeName(s)), scopeLabel(s));
    scopes->set_active_id(std::string(cfScopeName(scope_)));
    scopes->signal_changed().connect([this, scopes] {
      const CellType before = valueType();
      for (auto s : config_.scopes) {
        if (std::string(cfScopeName(s)) == scopes->get_active_id()) scope_ = s;
      }
      columnId_ = conditionColumnId_ = config_.firstColumnId();
      targetChanged(before);
    });
    content->pack_start(*scopes, Gtk::PACK_SHRINK);
  } else {
    content->pack_start(*Gtk::manage(new Gtk::Label(scopeLabel(scope_))), Gtk::PACK_SHRINK);
  }
  auto columnPicker = [this, content](const char* name, const std::string& caption, std::optional<std::string>* target,
                                      ConditionalFormattingScope shownFor) -> Gtk::Box* {
    if (scope_ != shownFor && config_.scopes.size() <= 1) return nullptr;
    auto* part = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
    part->pack_start(*cfeCaption(caption), Gtk::PACK_SHRINK);
    auto* picker = Gtk::manage(new Gtk::ComboBoxText());
    picker->set_name(name);
    for (const auto& c : config_.columns) picker->append(c.id, c.label);
    if (*target && config_.hasColumn(**target)) picker->set_active_id(**target);
    picker->signal_changed().connect([this, picker, target] {
      if (filling_) return;
      const CellType before = valueType();
      *target = picker->get_active_id();
      targetChanged(before);
    });
    part->pack_start(*picker, Gtk::PACK_SHRINK);
    content->pack_start(*part, Gtk::PACK_SHRINK);
    return part;
  };
  if (!config_.columns.empty()) {
    columnPart_ = columnPicker("cf_column_picker", cfeText(pt_, "Column", "Coluna"), &columnId_,
                               ConditionalFormattingScope::column);
    conditionColumnPart_ = columnPicker("cf_condition_column_picker", cfeText(pt_, "Condition column", "Coluna da condição"),
                                        &conditionColumnId_, ConditionalFormattingScope::row);
  }

  using Type = ConditionalFormattingRuleType;
  auto* toggle = Gtk::manage(new core::SlidingSegmentedButton<Type>(
      {Type::cellValue, Type::formula}, type_,
      [this](Type t) {
        type_ = t;
        formulaTouched_ = t == Type::formula;
        // The track shows the type chosen: the button only tells of the press.
        if (typeToggle_) typeToggle_->setSelectedValue(t);
        refresh();
        scheduleTrial();
      },
      [this](const Type& t) { return t == Type::formula ? cfeText(pt_, "Formula", "Fórmula") : cfeText(pt_, "Value", "Valor"); },
      [](const Type& t) { return std::string(cfRuleTypeName(t)); }));
  toggle->set_name("cf_rule_type_toggle");
  typeToggle_ = toggle;
  toggle->set_halign(Gtk::ALIGN_START);
  content->pack_start(*toggle, Gtk::PACK_SHRINK);

  valuePart_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  valuePart_->pack_start(*cfeCaption(cfeText(pt_, "Operator", "Operador")), Gtk::PACK_SHRINK);
  operators_ = Gtk::manage(new Gtk::ComboBoxText());
  operators_->set_name("cf_operator_dropdown");
  // Named after the type of value it offers operators for; set up afresh when that type changes.
  operatorPart_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  operatorPart_->pack_start(*operators_, Gtk::PACK_SHRINK);
  operators_->signal_changed().connect([this] {
    if (filling_) return;
    for (auto op : cfeOperatorsFor(testedKind())) {
      if (std::string(cfOperatorName(op)) == operators_->get_active_id()) op_ = op;
    }
    refresh();
  });
  valuePart_->pack_start(*operatorPart_, Gtk::PACK_SHRINK);
  value1_ = Gtk::manage(new Gtk::Entry());
  value1_->set_name("cf_value_input_1");
  value1_->set_placeholder_text(cfeText(pt_, "Value", "Valor"));
  value1_->set_text(cfeValueText(rule_.condition.values, 0));
  value2_ = Gtk::manage(new Gtk::Entry());
  value2_->set_name("cf_value_input_2");
  value2_->set_placeholder_text(cfeText(pt_, "Second value", "Segundo valor"));
  value2_->set_text(rule_.condition.values.size() >= 2 ? cfeValueText(rule_.condition.values, 1) : "");
  acceptedValues_[0] = value1_->get_text();
  acceptedValues_[1] = value2_->get_text();
  for (int i = 0; i < 2; ++i) {
    Gtk::Entry* entry = i == 0 ? value1_ : value2_;
    entry->set_activates_default(true);
    entry->signal_changed().connect([this, entry, i] {
      if (filteringValue_) return;
      // A number column's value takes what its cells take: digits (19 at most), or decimal digits (17).
      const std::string typed = entry->get_text();
      std::string kept = typed;
      const auto formatters = valueInputFormatters();
      if (!formatters.empty()) {
        TextEditingValue value = TextEditingValue::withCaretAtEnd(typed);
        const TextEditingValue before = TextEditingValue::withCaretAtEnd(acceptedValues_[i]);
        for (const auto& formatter : formatters) value = formatter->formatEditUpdate(before, value);
        kept = value.text;
      }
      if (kept != typed) {
        filteringValue_ = true;
        entry->set_text(kept);
        entry->set_position(-1);
        filteringValue_ = false;
      }
      acceptedValues_[i] = kept;
      refresh();
    });
    valuePart_->pack_start(*entry, Gtk::PACK_SHRINK);
  }
  // Dates are picked, not typed; the field behind each button keeps the stored text.
  int index = 0;
  for (auto* entry : {value1_, value2_}) {
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_name(++index == 1 ? "cf_value_date_1" : "cf_value_date_2");
    button->set_halign(Gtk::ALIGN_START);
    button->set_image_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
    button->set_always_show_image(true);
    auto& popover = datePopovers_[index - 1];
    // Made bare and then pointed at the button: made pointing at it, the button's hold took the reference we release.
    popover = std::make_unique<Gtk::Popover>();
    popover->set_relative_to(*button);
    popover->set_name("cf_value_date_popover");
    button->signal_clicked().connect([this, entry, raw = popover.get()] {
      // The calendar opens afresh on the value as it stands.
      if (auto* old = raw->get_child()) {
        raw->remove();
        delete old;
      }
      const std::string text = entry->get_text();
      const bool withTime = testedKind() == CfeKind::dateTime;
      // The moment the picker opens on: the value as it reads, else now.
      core::DateTime initial = core::currentDateTime();
      if (auto moment = flows::parseFormulaInstant(text)) {
        initial = *moment;
      } else if (auto day = flows::parseFormulaDate(text)) {
        initial = core::localMidnight(*day);
      }
      core::DateTimePickerOptions options;
      options.initial = initial;
      options.portuguese = pt_;
      if (!withTime) {
        options.onChanged = [entry, raw](core::DateTime picked) {
          entry->set_text(core::dayKey(core::pickedDateTimeOf(picked).date));
          raw->popdown();
        };
        auto* picker = Gtk::manage(new core::DateTimePicker(std::move(options)));
        raw->add(*picker);
        picker->show();
        raw->popup();
        return;
      }
      // A moment: the day first, then its hour and minute; closing the pop-over before OK keeps the old value.
      auto* stages = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
      auto* timeStage = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
      timeStage->set_name("cf_value_time_stage");
      timeStage->set_border_width(12);
      const auto start = core::pickedDateTimeOf(initial);
      auto* time = Gtk::manage(new core::SimpleTimePicker({start.hour, start.minute}, {}, pt_));
      time->set_name("cf_value_time_picker");
      timeStage->pack_start(*time, Gtk::PACK_SHRINK);
      auto* ok = Gtk::manage(new Gtk::Button("OK"));
      ok->set_name("cf_value_time_ok");
      ok->set_halign(Gtk::ALIGN_END);
      ok->get_style_context()->add_class("suggested-action");
      timeStage->pack_start(*ok, Gtk::PACK_SHRINK);
      auto pickedDay = std::make_shared<std::optional<core::Date>>();
      options.onChanged = [pickedDay, timeStage](core::DateTime picked) {
        *pickedDay = core::pickedDateTimeOf(picked).date;
        timeStage->show_all();
      };
      auto* picker = Gtk::manage(new core::DateTimePicker(std::move(options)));
      ok->signal_clicked().connect([entry, raw, pickedDay, time, picker] {
        if (!*pickedDay) return;
        entry->set_text(core::dayKey(**pickedDay) + "T" + core::timeOfDayText(time->selected()));
        picker->hide();
        raw->popdown();
      });
      stages->pack_start(*picker, Gtk::PACK_SHRINK);
      stages->pack_start(*timeStage, Gtk::PACK_SHRINK);
      raw->add(*stages);
      stages->show();
      picker->show();
      raw->popup();
    });
    entry == value1_ ? dateButton1_ = button : dateButton2_ = button;
    valuePart_->pack_start(*button, Gtk::PACK_SHRINK);
  }
  content->pack_start(*valuePart_, Gtk::PACK_SHRINK);

  formulaPart_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  auto services = context_->formulaFieldServices();
  flows::FormulaService* formulas = services ? services->formulas.get() : nullptr;
  const std::string opening =
      cfWithoutFormulaAssignPrefix(cfFriendlyRowAnchors(formulas, rule_.formula.value_or(""), config_));
  auto* chips = Gtk::manage(new Gtk::FlowBox());
  chips->set_selection_mode(Gtk::SELECTION_NONE);
  chips->set_max_children_per_line(8);
  auto chip = [this, chips](const std::string& name, const std::string& label, std::string token) {
    auto* button = Gtk::manage(new Gtk::Button(label));
    button->set_name(name);
    button->signal_clicked().connect([this, token = std::move(token)] { insertFormulaToken(token); });
    chips->add(*button);
  };
  chip("cf_value_chip", cfeText(pt_, "Cell value", "Valor da célula"), "$value");
  if (scope_ != ConditionalFormattingScope::self) {
    for (const auto& column : config_.columns) chip("cf_row_chip_" + column.id, column.label, cfRowAnchorFor(column.label));
  }
  formulaPart_->pack_start(*chips, Gtk::PACK_SHRINK);
  if (services) {
    // The formula language's field; its own verdict is not used, the trial decides.
    flows::FormulaTextField::Options options;
    options.formula = std::string();
    options.contexts = context_->formulaContexts();
    formulaField_ = Gtk::manage(new flows::FormulaTextField(*services, std::move(options)));
    formulaField_->set_name("cf_formula_field");
    formulaField_->editor()->setText(opening);
    formulaField_->editor()->field().get_buffer()->signal_changed().connect([this] { formulaEdited(); });
    formulaPart_->pack_start(*formulaField_, Gtk::PACK_SHRINK);
  } else {
    formula_ = Gtk::manage(new Gtk::Entry());
    formula_->set_name("cf_formula_field");
    formula_->set_text(opening);
    formula_->set_activates_default(true);
    formula_->signal_changed().connect([this] { formulaEdited(); });
    formulaPart_->pack_start(*formula_, Gtk::PACK_SHRINK);
  }
  lastFormulaText_ = formulaText();
  // While a trial is pending or running: an indeterminate bar in place of the message.
  trialProgress_ = Gtk::manage(new Gtk::ProgressBar());
  trialProgress_->set_name("cf_formula_trial_progress");
  trialProgress_->set_pulse_step(0.2);
  trialProgress_->set_no_show_all(true);
  formulaPart_->pack_start(*trialProgress_, Gtk::PACK_SHRINK);
  message_ = Gtk::manage(new Gtk::Label());
  message_->set_name("cf_formula_message");
  message_->set_xalign(0);
  message_->set_line_wrap(true);
  message_->get_style_context()->add_class("error");
  formulaPart_->pack_start(*message_, Gtk::PACK_SHRINK);
  content->pack_start(*formulaPart_, Gtk::PACK_SHRINK);

  auto* formats = Gtk::manage(new Gtk::FlowBox());
  formats->set_selection_mode(Gtk::SELECTION_NONE);
  formats->set_max_children_per_line(6);
  auto colourButton = [this, formats](const char* name, const std::string& label, std::uint32_t glyph,
                                      std::optional<std::string>* hex) {
    std::optional<Color> current;
    if (*hex) {
      try {
        current = colorFromHex(**hex);
      } catch (const std::invalid_argument&) {
      }
    }
    auto texts = core::lookupCoreLocalizations(core::Locale(pt_ ? "pt" : "en"));
    auto* button = Gtk::manage(new core::ColorButton(
        current,
        [this, hex](Color picked) {
          std::string text(1, '#');
          text.append(colorToHex(picked));
          *hex = std::move(text);
          refresh();
        },
        glyph, label, std::move(texts)));
    button->set_name(name);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 2));
    row->pack_start(*button, Gtk::PACK_SHRINK);
    // The words beside the swatch open the picker too: they read as the control's name, and are pressed as one.
    auto* words = Gtk::manage(new Gtk::Button(label));
    words->set_relief(Gtk::RELIEF_NONE);
    words->set_name(std::string(name) + "_label");
    words->signal_clicked().connect([button] { button->clicked(); });
    row->pack_start(*words, Gtk::PACK_SHRINK);
    formats->add(*row);
  };
  colourButton("cf_bg_color_picker", cfeText(pt_, "Fill color", "Cor de preenchimento"), kCfeFillGlyph,
               &format_.backgroundColorHex);
  colourButton("cf_text_color_picker", cfeText(pt_, "Text color", "Cor do texto"), kCfeTextColourGlyph,
               &format_.textColorHex);
  auto flag = [this, formats](const char* name, const std::string& tooltip, const char* icon, std::optional<bool>* value) {
    auto* button = Gtk::manage(new Gtk::ToggleButton());
    button->set_name(name);
    button->set_tooltip_text(tooltip);
    button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    button->set_active(value->value_or(false));
    button->signal_toggled().connect([this, button, value] {
      *value = button->get_active();
      refresh();
    });
    formats->add(*button);
  };
  flag("cf_bold_toggle", cfeText(pt_, "Bold", "Negrito"), "format-text-bold-symbolic", &format_.bold);
  flag("cf_italic_toggle", cfeText(pt_, "Italic", "Itálico"), "format-text-italic-symbolic", &format_.italic);
  flag("cf_underline_toggle", cfeText(pt_, "Underline", "Sublinhado"), "format-text-underline-symbolic",
       &format_.underline);
  flag("cf_strikethrough_toggle", cfeText(pt_, "Strikethrough", "Rasurado"), "format-text-strikethrough-symbolic",
       &format_.strikethrough);
  content->pack_start(*formats, Gtk::PACK_SHRINK);

  preview_ = Gtk::manage(new CfFormatPreviewSwatch(format_, 160, 44, "AaBbCc 123", true, pt_));
  preview_->set_name("cf_rule_editor_preview");
  preview_->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(*preview_, Gtk::PACK_SHRINK);

  add_button(cfeText(pt_, "Cancel", "Cancelar"), Gtk::RESPONSE_CANCEL);
  save_ = add_button(cfeText(pt_, "Save", "Guardar"), Gtk::RESPONSE_OK);
  save_->set_name("cf_save_rule_button");
  save_->get_style_context()->add_class("suggested-action");
  set_default_response(Gtk::RESPONSE_OK);
  signal_response().connect([this](int response) {
    if (response == Gtk::RESPONSE_OK) {
      if (canSave()) save();
      return;
    }
    trialTimer_.cancel();
    ++*generation_;
    hide();
  });

  initialTarget_ = {testedColumnId(), scope_};
  // An operator its target does not offer is replaced on opening.
  auto offered = cfeOperatorsFor(testedKind());
  if (std::find(offered.begin(), offered.end(), op_) == offered.end()) {
    operatorResetOnOpen_ = true;
    op_ = Op::equals;
    value1_->set_text("");
    value2_->set_text("");
  }
  fillOperators();
  show_all_children();
  refresh();
  if (type_ == ConditionalFormattingRuleType::formula) scheduleTrial();
  if (type_ == ConditionalFormattingRuleType::formula && formulas) restoreReadableFormula(opening);
}

void ConditionalFormattingRuleEditorDialog::restoreReadableFormula(std::string opening) {
  // References to data outside the element are stored by identifier; they are shown by name once read, unless
  // the user has already changed the text.
  auto services = context_->formulaFieldServices();
  auto formula = rule_.formula.value_or("");
  auto first = formula.find_first_not_of(" \t\n");
  if (!services || first == std::string::npos) return;
  formula = formula.substr(first, formula.find_last_not_of(" \t\n") - first + 1);
  auto readable = [](std::shared_ptr<flows::FormulaService> formulas, std::string formula,
                     flows::FormulaContexts contexts) -> Future<std::optional<std::string>> {
    auto hasIds = cfFormulaHasTsidReferences(formulas, formula);
    if (!co_await hasIds) co_return std::nullopt;
    auto human = formulas->toHumanReadable(formula, contexts);
    co_return co_await human;
  }(services->formulas, formula, context_->formulaContexts());
  [](ConditionalFormattingRuleEditorDialog* self, std::shared_ptr<bool> alive, std::string opening,
     Future<std::optional<std::string>> readable) -> Future<void> {
    std::optional<std::string> friendly;
    try {
      friendly = co_await readable;
    } catch (...) {
      logCfFailure("toHumanReadableForEditor", std::current_exception());
      co_return;
    }
    if (!friendly || !*alive) co_return;
    auto services = self->context_->formulaFieldServices();
    auto display = cfWithoutFormulaAssignPrefix(
        cfFriendlyRowAnchors(services ? services->formulas.get() : nullptr, *friendly, self->config_));
    if (display == opening || self->formulaText() != opening) co_return;
    if (self->formulaField_ && self->formulaField_->editor()) self->formulaField_->editor()->setText(display);
    self->formulaEdited();
  }(this, alive_, std::move(opening), std::move(readable))
      .ignore();
}

ConditionalFormattingRuleEditorDialog::~ConditionalFormattingRuleEditorDialog() {
  *alive_ = false;
  trialTimer_.cancel();
  trialPulse_.disconnect();
  ++*generation_;
}

std::optional<std::string> ConditionalFormattingRuleEditorDialog::testedColumnId() const {
  switch (scope_) {
    case ConditionalFormattingScope::column: return columnId_;
    case ConditionalFormattingScope::row: return conditionColumnId_;
    case ConditionalFormattingScope::self: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ConditionalFormattingValueType> ConditionalFormattingRuleEditorDialog::testedKind() const {
  return config_.testedKind(scope_, testedColumnId());
}

CellType ConditionalFormattingRuleEditorDialog::valueType() const {
  if (scope_ == ConditionalFormattingScope::self) return config_.cellType;
  return config_.columnTypeById(testedColumnId().value_or(std::string()));
}

TextInputFormatters ConditionalFormattingRuleEditorDialog::valueInputFormatters() const {
  switch (valueType()) {
    case CellType::number: return numberInputFormatters();
    case CellType::decimalNumber: return decimalNumberInputFormatters();
    default: return {};
  }
}

void ConditionalFormattingRuleEditorDialog::targetChanged(CellType before) {
  // Values typed for one type of value mean nothing for another.
  if (valueType() != before) {
    value1_->set_text("");
    value2_->set_text("");
  }
  fillOperators();
  refresh();
  scheduleTrial();
}

void ConditionalFormattingRuleEditorDialog::fillOperators() {
  filling_ = true;
  auto offered = cfeOperatorsFor(testedKind());
  if (std::find(offered.begin(), offered.end(), op_) == offered.end()) op_ = Op::equals;
  operators_->remove_all();
  for (auto op : offered) operators_->append(std::string(cfOperatorName(op)), cfOperatorLabel(op, pt_));
  operators_->set_active_id(std::string(cfOperatorName(op_)));
  operatorPart_->set_name("cf_operator_dropdown_" + std::string(cellTypeName(valueType())));
  filling_ = false;
}

std::string cfRowAnchorFor(const std::string& label) { return "$row." + flows::quoteReferencePart(label, true); }

std::string ConditionalFormattingRuleEditorDialog::formulaText() const {
  if (formulaField_ && formulaField_->editor()) return formulaField_->editor()->text();
  return formula_ ? std::string(formula_->get_text()) : std::string();
}

void ConditionalFormattingRuleEditorDialog::formulaEdited() {
  // The formula field's buffer also changes when it only redraws its chips.
  auto text = formulaText();
  if (text == lastFormulaText_) return;
  lastFormulaText_ = std::move(text);
  scheduleTrial();
}

void ConditionalFormattingRuleEditorDialog::insertFormulaToken(const std::string& token) {
  if (formulaField_ && formulaField_->editor()) {
    auto& controller = formulaField_->editor()->controller();
    auto value = controller.real();
    // At the caret, over the selection; at the end only when the field has neither.
    if (value.selection.start < 0 || value.selection.end < 0) {
      const auto length = static_cast<std::int64_t>(Glib::ustring(value.text).size());
      value.selection = flows::FormulaSelection{length, length};
      controller.setReal(value);
    }
    controller.insertAtCaret(token);
  } else if (formula_) {
    int start = 0, end = 0;
    if (formula_->get_selection_bounds(start, end)) {
      formula_->delete_text(start, end);
    } else {
      start = formula_->get_text_length();
    }
    formula_->insert_text(token, -1, start);
    formula_->set_position(start + static_cast<int>(Glib::ustring(token).size()));
  }
  formulaTouched_ = true;
  formulaEdited();
}

ConditionalFormattingRule ConditionalFormattingRuleEditorDialog::buildRule() const {
  ConditionalFormattingRule rule;
  rule.id = rule_.id;
  rule.enabled = rule_.enabled;
  rule.scope = scope_;
  if (scope_ == ConditionalFormattingScope::column) rule.columnId = columnId_;
  if (scope_ == ConditionalFormattingScope::row) rule.conditionColumnId = conditionColumnId_;
  rule.type = type_;
  rule.format = format_;
  if (type_ == ConditionalFormattingRuleType::formula) {
    std::string text = formulaText();
    auto first = text.find_first_not_of(" \t\n");
    auto last = text.find_last_not_of(" \t\n");
    text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    // Stored by column id; a name the trial could not place stays as typed.
    auto services = context_->formulaFieldServices();
    rule.formula = cfResolveRowAnchorsToIds(services ? services->formulas.get() : nullptr, text, config_).formula;
    rule.formulaArtifactCoordinateId = rule_.formulaArtifactCoordinateId;
    return rule;
  }
  rule.condition.op = op_;
  if (cfeNeedsFirst(op_)) rule.condition.values.emplace_back(std::string(value1_->get_text()));
  if (cfeNeedsSecond(op_)) rule.condition.values.emplace_back(std::string(value2_->get_text()));
  // The target it opened on and the values it was stored with keep the stored value type, whatever the operator.
  bool unchanged = !operatorResetOnOpen_ && std::pair(testedColumnId(), scope_) == initialTarget_ &&
                   rule.condition.values.size() == rule_.condition.values.size();
  for (std::size_t i = 0; unchanged && i < rule.condition.values.size(); ++i) {
    unchanged = cfeValueText(rule_.condition.values, i) == rule.condition.values[i].get<std::string>();
  }
  rule.condition.valueType = unchanged ? rule_.condition.valueType : testedKind();
  return rule;
}

Future<ConditionalFormattingRule> ConditionalFormattingRuleEditorDialog::storedRule() const {
  auto rule = buildRule();
  if (rule.type != ConditionalFormattingRuleType::formula || !rule.formula) return Future<ConditionalFormattingRule>::value(rule);
  auto services = context_->formulaFieldServices();
  auto canonical = cfCanonicalizeExternalReferences(services ? services->formulas : nullptr, *rule.formula,
                                                    context_->formulaContexts());
  return [](ConditionalFormattingRule rule, Future<std::optional<std::string>> canonical)
             -> Future<ConditionalFormattingRule> {
    // A formula that does not convert keeps its row references by id and the rest as typed.
    if (auto text = co_await canonical) rule.formula = std::move(*text);
    co_return rule;
  }(std::move(rule), std::move(canonical));
}

void ConditionalFormattingRuleEditorDialog::save() {
  if (saving_) return;
  auto building = storedRule();
  // A comparison is built at once, and closes the dialog with it before Save returns.
  if (building.isCompleted() && !building.hasError()) {
    result_ = building.result();
    trialTimer_.cancel();
    ++*generation_;
    hide();
    return;
  }
  saving_ = true;
  refresh();
  [](ConditionalFormattingRuleEditorDialog* self, std::shared_ptr<bool> alive,
     Future<ConditionalFormattingRule> building) -> Future<void> {
    std::exception_ptr failure;
    std::optional<ConditionalFormattingRule> rule;
    try {
      rule = co_await building;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*alive) co_return;
    self->saving_ = false;
    // A rule that could not be built leaves the dialog open.
    if (failure) {
      self->refresh();
      std::rethrow_exception(failure);
    }
    if (!self->get_visible()) co_return;
    self->result_ = std::move(rule);
    self->trialTimer_.cancel();
    ++*self->generation_;
    self->hide();
  }(this, alive_, std::move(building))
      .ignore();
}

bool ConditionalFormattingRuleEditorDialog::canSave() const {
  if (saving_) return false;
  if (type_ == ConditionalFormattingRuleType::formula) return formulaValid_ && !trialRunning_;
  auto condition = buildRule().condition;
  for (std::size_t i = 0; i < condition.values.size(); ++i) {
    if (condition.valueType && !conditionOperand(condition, i)) return false;
    if ((condition.valueType == CfeKind::date || condition.valueType == CfeKind::dateTime) &&
        condition.values[i].is_string()) {
      auto day = flows::parseFormulaDate(condition.values[i].get<std::string>());
      if (!day || !core::isPickableDate(*day)) return false;
    }
  }
  return true;
}

std::string ConditionalFormattingRuleEditorDialog::dateValueShown(int index) const {
  auto* button = index == 0 ? dateButton1_ : dateButton2_;
  return button && button->get_visible() ? std::string(button->get_label()) : std::string();
}

std::string ConditionalFormattingRuleEditorDialog::formulaMessage() const { return message_->get_text(); }
bool ConditionalFormattingRuleEditorDialog::showsTrialProgress() const {
  return trialProgress_->get_visible() && trialPulse_.connected();
}

void ConditionalFormattingRuleEditorDialog::refresh() {
  const bool formula = type_ == ConditionalFormattingRuleType::formula;
  // The column a rule tests: its own column for a cell rule, the condition column for a row rule.
  if (columnPart_) columnPart_->set_visible(scope_ == ConditionalFormattingScope::column);
  if (conditionColumnPart_) conditionColumnPart_->set_visible(scope_ == ConditionalFormattingScope::row);
  valuePart_->set_visible(!formula);
  formulaPart_->set_visible(formula);
  const bool dates = testedKind() == CfeKind::date || testedKind() == CfeKind::dateTime;
  value1_->set_visible(cfeNeedsFirst(op_) && !dates);
  value2_->set_visible(cfeNeedsSecond(op_) && !dates);
  dateButton1_->set_visible(cfeNeedsFirst(op_) && dates);
  dateButton2_->set_visible(cfeNeedsSecond(op_) && dates);
  // A picked date in its display form; before one is picked, the field's own label.
  value1_->get_text().empty() ? dateButton1_->set_label(cfeText(pt_, "Value", "Valor"))
                              : dateButton1_->set_label(cfFormatConditionValue(value1_->get_text()));
  value2_->get_text().empty() ? dateButton2_->set_label(cfeText(pt_, "Second value", "Segundo valor"))
                              : dateButton2_->set_label(cfFormatConditionValue(value2_->get_text()));
  std::string message;
  if (formula && formulaTouched_ && !trialRunning_ && !formulaValid_) message = formulaProblem_;
  message_->set_text(message);
  message_->set_visible(!message.empty());
  const bool progress = formula && trialRunning_;
  trialProgress_->set_visible(progress);
  if (progress && !trialPulse_.connected()) {
    trialProgress_->pulse();
    trialPulse_ = Glib::signal_timeout().connect(
        [bar = trialProgress_] {
          bar->pulse();
          return true;
        },
        100);
  } else if (!progress) {
    trialPulse_.disconnect();
  }
  save_->set_sensitive(canSave());
  preview_->setFormat(format_);
}

void ConditionalFormattingRuleEditorDialog::scheduleTrial() {
  if (type_ != ConditionalFormattingRuleType::formula) return;
  trialTimer_.cancel();
  std::string text = formulaText();
  auto first = text.find_first_not_of(" \t\n");
  text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
  const int g = ++*generation_;
  if (text.empty()) {
    trialRunning_ = formulaValid_ = formulaTouched_ = false;
    refresh();
    return;
  }
  trialRunning_ = formulaTouched_ = true;
  refresh();
  trialTimer_ = platform::async::Timer::run(
      std::chrono::milliseconds(kCfFormulaTrialDelayMs), [this, text, g, alive = generation_] {
        if (*alive != g) return;
        ++trials_;
        [](ConditionalFormattingRuleEditorDialog* self, Future<CfFormulaTrial> answer, int g,
           std::shared_ptr<int> alive) -> Future<void> {
          CfFormulaTrial trial;
          bool failed = false;
          try {
            trial = co_await answer;
          } catch (...) {
            logCfFailure("evaluateFormulaTrial", std::current_exception());
            failed = true;
          }
          if (*alive != g) co_return;
          const bool pt = self->pt_;
          self->trialRunning_ = false;
          self->formulaValid_ = !failed && trial.valid;
          if (trial.unresolvableRowAnchor) {
            self->formulaProblem_ = cfeText(pt, "A row reference points to a column that no longer exists or isn't unique.",
                                            "Uma referência de linha aponta para uma coluna que já não existe ou não é única.");
          } else if (!trial.parses) {
            self->formulaProblem_ = cfeText(pt, "The formula has a syntax error and cannot be saved.",
                                            "A fórmula tem um erro de sintaxe e não pode ser guardada.");
          } else if (trial.anchorUnreadable) {
            self->formulaProblem_ =
                cfeText(pt, "The value of this cell cannot be read, so this formula cannot be checked against it.",
                        "Não é possível ler o valor desta célula, pelo que esta fórmula não pode ser validada contra ele.");
          } else {
            self->formulaProblem_ = cfeText(pt, "Formula must result in true/false", "A fórmula deve resultar em verdadeiro/falso");
          }
          self->refresh();
        }(this, context_->tryFormulaFor(text, scope_, testedColumnId()), g, alive)
            .ignore();
      });
}

Future<std::optional<ConditionalFormattingRule>> ConditionalFormattingRuleEditorDialog::edit(
    Gtk::Window& parent, std::shared_ptr<CfRuleEditorContext> context, ConditionalFormattingElementConfig config,
    ConditionalFormattingRule rule) {
  auto holder = std::make_shared<std::unique_ptr<ConditionalFormattingRuleEditorDialog>>(
      std::make_unique<ConditionalFormattingRuleEditorDialog>(parent, std::move(context), std::move(config),
                                                              std::move(rule)));
  auto done = std::make_shared<platform::async::Completer<std::optional<ConditionalFormattingRule>>>();
  (*holder)->signal_hide().connect([raw = std::weak_ptr(holder), done] {
    auto holder = raw.lock();
    if (!holder || !*holder || done->isCompleted()) return;
    auto result = (*holder)->result();
    // The dialog goes once its own signal has returned.
    Glib::signal_idle().connect_once([holder] { holder->reset(); });
    done->complete(result);
  });
  (*holder)->show();
  // Kept alive until it is closed.
  (*holder)->signal_hide().connect([holder] {});
  return done->future();
}

CfRuleEditorOpener cfRuleEditorOpener(std::shared_ptr<CfRuleEditorContext> context) {
  return [context](Gtk::Window& parent, const ConditionalFormattingElementConfig& config,
                   const ConditionalFormattingRule& rule) {
    return ConditionalFormattingRuleEditorDialog::edit(parent, context, config, rule);
  };
}

}  // namespace veltra::document_manager
