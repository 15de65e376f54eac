#include "veltra/flows/formulas/formula_editor_view.h"

#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/grid.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "veltra/flows/formulas/formula_conversion.h"
#include "veltra/flows/formulas/formula_evaluation.h"
#include "veltra/flows/formulas/formula_text.h"
#include "formula_view_helpers.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/widgets/icons.h"

namespace veltra::flows {

using formula_views::applyCss;
using formula_views::hexColour;

namespace {

constexpr const char* kAnchorChar = "\xEF\xBF\xBC";  // how the buffer reads a child anchor

std::chrono::milliseconds formulaValidationDelay{300};


bool isReferenceEnd(int type) {
  using namespace core::formula_tokens;
  return type == OB || type == CB || type == DOT || type == 39 /* ":" */ || type == NUMBER || type == REFERENCE ||
         type == IDENTIFIER;
}

// The field's controller as the core's insertion helpers see it.
class FieldText final : public core::FormulaTextController {
 public:
  explicit FieldText(FormulaEditingController& c) : c_(c) {}
  core::TextEditingValue value() const override {
    return {c_.real().text, c_.real().selection.start, c_.real().selection.end};
  }
  void setValue(core::TextEditingValue v) override {
    c_.setReal({v.text, FormulaSelection{v.selectionStart, v.selectionEnd}});
  }

 private:
  FormulaEditingController& c_;
};

class FieldFocus final : public core::FocusHandle {
 public:
  explicit FieldFocus(Gtk::Widget& w) : w_(w) {}
  void requestFocus() override { w_.grab_focus(); }

 private:
  Gtk::Widget& w_;
};

}  // namespace

Future<AutocompleteOptions> formulaCompletions(std::string text, std::shared_ptr<ScopedDataReferenceResolver> resolver,
                                               FormulaContexts contexts, core::Locale locale) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::vector<core::FormulaToken> tokens;
  for (const auto& t : flowFormulaLexer().tokenize(text)) {
    if (toFlowTokenType(t.type) != FlowTokenType::whitespace) tokens.push_back(t);
  }
  if (!tokens.empty() && isReferenceEnd(tokens.back().type)) {
    const std::string sanitized = core::sanitizeForParsing(text, true);
    auto references = co_await extractDataReferences(sanitized, resolver);
    if (!references.empty() && co_await resolver->isReferenceResolvable(references.back(), contexts)) {
      co_return co_await resolver->supportedSubPathsForPath(references.back().path, contexts);
    }
  }
  // What the contexts themselves offer comes first, then one entry per kind of data that can start a path.
  AutocompleteOptions options;
  if (co_await resolver->isReferenceResolvable(DataReference{}, contexts)) {
    options = co_await resolver->supportedSubPathsForPath({}, contexts);
  }
  for (auto& option : co_await resolver->localizedInitialPaths(locale)) options.push_back(std::move(option));
  co_return options;
}

Gtk::ListBoxRow* noAttributesRow(bool portuguese) {
  auto* empty = new Gtk::ListBoxRow();
  empty->set_activatable(false);
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  auto* title = Gtk::manage(new Gtk::Label(portuguese ? "Atributos não encontrados." : "Attributes not found."));
  auto* hint = Gtk::manage(new Gtk::Label(portuguese
                                              ? "Pesquise apenas atributos previamente inseridos na Plataforma."
                                              : "Search only for attributes that have already been entered into the Platform."));
  hint->set_line_wrap(true);
  // A wrapping label still asks for its whole line: bounded to the title's width, the list and the editor keep theirs.
  hint->set_max_width_chars(18);
  hint->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_justify(Gtk::JUSTIFY_CENTER);
  formula_views::applyCss(*hint, "label { color: #C4C6D0; font-size: 11px; }");
  box->set_margin_top(8);
  box->set_margin_bottom(8);
  box->pack_start(*Gtk::manage(new core::IconLabel(core::outlinedIcon(0xE8B6), 20)), false, false);
  box->pack_start(*title, false, false);
  box->pack_start(*hint, false, false);
  empty->add(*box);
  return empty;
}

FormulaEditorView::FormulaEditorView(std::shared_ptr<FormulaBloc> bloc,
                                     std::shared_ptr<FormulaResolutionOrchestrator> orchestrator, TextsSource texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      bloc_(std::move(bloc)),
      orchestrator_(std::move(orchestrator)),
      texts_(texts ? std::move(texts) : TextsSource([]() -> const FlowsLocalizations& { return flowsLocalizationsEn(); })) {
  const bool pt = texts_().localeName() == "pt";
  set_name("cf_formula_editor");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_top(12);
  set_margin_bottom(12);

  fieldBox_.set_name("cf_formula_text_field");
  fieldBox_.get_style_context()->add_provider(fieldCss_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  result_.get_style_context()->add_provider(resultCss_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  field_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);  // long formulas go on in further lines
  field_.set_accepts_tab(false);
  field_.set_hexpand(true);
  applyCss(field_, "textview, textview text { font-size: 14px; background: #FFFFFF; }");
  // A text view has no hint of its own: the hint lies over the empty field and lets the pointer through.
  auto* fieldStack = Gtk::manage(new Gtk::Overlay());
  fieldStack->add(field_);
  auto* hint = Gtk::manage(new Gtk::Label(pt ? "Inserir fórmula" : "Enter formula"));
  hint->set_name("cf_formula_hint");
  hint->set_halign(Gtk::ALIGN_START);
  hint->set_valign(Gtk::ALIGN_START);
  applyCss(*hint, "label { font-size: 14px; opacity: 0.5; }");
  hint->set_no_show_all(true);
  hint->show();
  fieldStack->add_overlay(*hint);
  fieldStack->set_overlay_pass_through(*hint, true);
  field_.get_buffer()->signal_changed().connect([this, hint] { hint->set_visible(field_.get_buffer()->size() == 0); });
  fieldBox_.pack_start(*fieldStack, true, true);
  pack_start(fieldBox_, false, false);
  field_.signal_focus_in_event().connect([this](GdkEventFocus*) {
    updateBorder();
    return false;
  });
  field_.signal_focus_out_event().connect([this](GdkEventFocus*) {
    updateBorder();
    return false;
  });

  // The mode toggle: "Basic | Pro", the current one in the primary colour.
  modeBox_.set_name("cf_formula_mode_toggle");
  modeBox_.set_halign(Gtk::ALIGN_END);
  // The mode labels speak the application's configured language, not the texts this view was handed.
  const core::Locale configured = bloc_ ? bloc_->configuredLocale() : core::Locale("en", "GB");
  basic_.set_label(label(FormulaEditMode::basic, configured));
  pro_.set_label(label(FormulaEditMode::pro, configured));
  for (auto* b : {&basic_, &pro_}) b->set_relief(Gtk::RELIEF_NONE);
  basic_.get_style_context()->add_provider(basicCss_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  pro_.get_style_context()->add_provider(proCss_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  basic_.signal_clicked().connect([this] {
    if (bloc_) bloc_->add(ChangeFormulaEditMode(FormulaEditMode::basic));
  });
  pro_.signal_clicked().connect([this] {
    if (bloc_) bloc_->add(ChangeFormulaEditMode(FormulaEditMode::pro));
  });
  modeBox_.pack_start(basic_, false, false);
  modeBox_.pack_start(*Gtk::manage(new Gtk::Label("|")), false, false);
  modeBox_.pack_start(pro_, false, false);
  pack_start(modeBox_, false, false);

  result_.set_name("cf_formula_result");
  result_.set_xalign(0);
  result_.set_line_wrap(true);
  auto* errorRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  errorIcon_.set_valign(Gtk::ALIGN_START);
  errorIcon_.set_no_show_all(true);
  errorRow->pack_start(errorIcon_, false, false);
  auto* errorText = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  errorText->pack_start(result_, false, false);
  errorPosition_.set_xalign(0);
  errorPosition_.set_no_show_all(true);
  applyCss(errorPosition_, "label { opacity: 0.7; font-size: 10px; }");
  errorText->pack_start(errorPosition_, false, false);
  errorRow->pack_start(*errorText, true, true);
  pack_start(*errorRow, false, false);
  errorCount_.set_xalign(0);
  errorCount_.set_margin_start(4);
  errorCount_.set_no_show_all(true);
  applyCss(errorCount_, "label { color: #B3261E; font-size: 12px; font-style: italic; }");
  pack_start(errorCount_, false, false);

  attributesTitle_.set_text(pt ? "Atributos:" : "Attributes:");
  attributesTitle_.set_xalign(0);
  applyCss(attributesTitle_, "label { color: #5F6368; }");
  // The completions take the width the operations leave.
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* attributes = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  attributes->pack_start(attributesTitle_, false, false);
  // The list keeps a fixed height of 175 and scrolls; its width is what the operations leave.
  auto* listBox = Gtk::manage(new Gtk::ScrolledWindow());
  listBox->set_name("cf_formula_autocomplete_box");
  listBox->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  listBox->set_size_request(-1, 175);
  listBox->add(completions_);
  attributes->pack_start(*listBox, false, false);
  row->pack_start(*attributes, true, true);
  row->pack_start(operationsSection_, false, false);
  bottom_.set_spacing(8);
  bottom_.pack_start(*row, false, false);
  completions_.set_name("cf_formula_autocomplete");
  completions_.set_selection_mode(Gtk::SELECTION_NONE);
  completions_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    const int index = row ? row->get_index() : -1;
    int seen = 0;
    // Rows are headers and options; the options count in order.
    for (auto* r : completions_.get_children()) {
      auto* listRow = dynamic_cast<Gtk::ListBoxRow*>(r);
      if (!listRow || !listRow->get_activatable()) continue;
      if (listRow->get_index() == index && seen < static_cast<int>(shown_.size())) {
        choose(*shown_[seen]);
        return;
      }
      ++seen;
    }
  });

  buildOperations(pt);
  middle_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  middle_.set_propagate_natural_height(true);
  middle_.set_shadow_type(Gtk::SHADOW_NONE);
  middle_.add(bottom_);
  pack_start(middle_, false, false);

  // Cancel, and Apply showing a spinner while the text is checked.
  actions_.set_spacing(8);
  actions_.set_halign(Gtk::ALIGN_END);
  cancel_.set_label(pt ? "Cancelar" : "Cancel");
  cancel_.set_name("cf_formula_cancel");
  cancel_.signal_clicked().connect([this] {
    if (onClose) onClose();
  });
  applyLabel_.set_text(pt ? "Aplicar" : "Apply");
  applySpinner_.set_size_request(14, 14);
  auto* applyContent = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  applyContent->pack_start(applyLabel_, false, false);
  applyContent->pack_start(applySpinner_, false, false);
  applySpinner_.set_no_show_all(true);
  apply_.add(*applyContent);
  apply_.get_style_context()->add_class("text-button");
  // A filled button: the primary colour behind its label or its spinner, both in the on-primary colour.
  applyCss(apply_, "button { background: #1F5F8B; background-image: none; border: none; border-radius: 20px; "
                   "min-height: 0; padding: 6px 16px; } button:disabled { background: rgba(27, 27, 31, 0.12); }");
  applyCss(applyLabel_, "label { color: #FFFFFF; } label:disabled { color: rgba(27, 27, 31, 0.38); }");
  applyCss(applySpinner_, "spinner { color: #FFFFFF; }");
  apply_.set_valign(Gtk::ALIGN_CENTER);
  applyContent->set_valign(Gtk::ALIGN_CENTER);
  apply_.set_name("cf_formula_apply");
  apply_.signal_clicked().connect([this] { apply(); });
  actions_.pack_start(cancel_, false, false);
  actions_.pack_start(apply_, false, false);
  pack_start(actions_, false, false);

  field_.get_buffer()->signal_changed().connect([this] {
    if (!rendering_) readField();
  });
  field_.get_buffer()->signal_mark_set().connect(
      [this](const Gtk::TextBuffer::iterator&, const Glib::RefPtr<Gtk::TextBuffer::Mark>& mark) {
        if (!rendering_ && mark && mark->get_name() == "insert") readField();
      });
  controller_.onChanged = [this] {
    edited_ = true;
    refresh();
  };
  showMessage("", false);
  applyMode();
  render();
  // Checked from the first change on: a stored formula's text is still on its way, and an empty field nobody has
  // written in is not an error yet.
  refresh(false);
  if (bloc_) {
    auto alive = alive_;
    modeSubscription_ = bloc_->stream().listen([this, alive](FormulaState state) {
      if (!*alive || !state.loaded() || state.editMode == mode_) return;
      mode_ = state.editMode;
      applyMode();
      render();
    });
  }
  // A stored formula shows as its readable text once the container has it, unless something was typed first.
  if (bloc_) {
    auto alive = alive_;
    stateSubscription_ = bloc_->stream().listen([this, alive](FormulaState state) {
      if (!*alive || edited_ || !state.humanReadableFormula) return;
      const std::string readable = *state.humanReadableFormula;
      stateSubscription_.cancel().ignore();
      setText(readable);
      setInitialFormula(readable);
      edited_ = false;
    });
  }
}

void FormulaEditorView::boundHeight(int most) {
  middle_.set_max_content_height(-1);
  if (most <= 0) return;
  int least = 0, natural = 0, middleLeast = 0, middleNatural = 0;
  int leastWidth = 0, naturalWidth = 0;
  get_preferred_width(leastWidth, naturalWidth);
  const int width = get_allocated_width() > 1 ? get_allocated_width() : naturalWidth;
  get_preferred_height_for_width(width, least, natural);
  bottom_.get_preferred_height_for_width(width, middleLeast, middleNatural);
  const int others = natural - middleNatural;
  if (natural <= most) return;
  middle_.set_max_content_height(std::max(40, most - others));
}

void FormulaEditorView::setStoredFormula(const std::string& stored) {
  if (!bloc_ || !orchestrator_) return;
  auto alive = alive_;
  readableSubscription_.cancel().ignore();
  readableSubscription_ = orchestrator_->watchHumanReadableFormula(stored, bloc_->state().contexts, bloc_->resolverScopeId())
                              .listen([this, alive](std::string readable) {
                                if (!*alive) return;
                                readableSubscription_.cancel().ignore();
                                // Formatted as the container formats readable text; a text it refuses shows as it is.
                                std::string shown = readable;
                                try {
                                  shown = formatFormula(readable);
                                } catch (const std::exception&) {
                                }
                                setText(shown);
                              });
}

void FormulaEditorView::setValidationDelay(std::chrono::milliseconds delay) { formulaValidationDelay = delay; }

FormulaEditorView::~FormulaEditorView() {
  *alive_ = false;
  stateSubscription_.cancel().ignore();
  readableSubscription_.cancel().ignore();
  modeSubscription_.cancel().ignore();
  validation_.disconnect();
  controller_.onChanged = nullptr;
}

void FormulaEditorView::setText(const std::string& text) {
  const auto length = static_cast<std::int64_t>(Glib::ustring(text).size());
  controller_.setReal({text, FormulaSelection{length, length}});
}

void FormulaEditorView::readField() {
  auto buffer = field_.get_buffer();
  std::string visual = buffer->get_slice(buffer->begin(), buffer->end(), true);
  for (std::size_t at; (at = visual.find(kAnchorChar)) != std::string::npos;) visual.replace(at, 3, kChipPlaceholder);
  auto insert = buffer->get_insert()->get_iter();
  auto bound = buffer->get_selection_bound()->get_iter();
  FormulaSelection selection{std::min(insert.get_offset(), bound.get_offset()),
                             std::max(insert.get_offset(), bound.get_offset())};
  // The pro editor shows the real text itself.
  if (mode_ == FormulaEditMode::pro) {
    controller_.setReal({visual, selection});
  } else {
    controller_.setVisual({visual, selection});
  }
}

// The field shows the visual text again, chips for the placeholders; done when idle, not inside the buffer's own
// signals.
void FormulaEditorView::refresh(bool validate) {
  ++generation_;
  fillOperationPages(filterFormulaOperations(controller_.real().text));
  // The empty text's message goes with the empty text, not when the next text has been checked.
  if (!messageErrors_.empty() && messageErrors_.front() == emptyFormulaMessage() &&
      !formula_views::trimmed(controller_.real().text).empty()) {
    messageErrors_.clear();
    messagePlace_.reset();
    showValidation(std::nullopt);
  }
  if (!renderQueued_) {
    renderQueued_ = true;
    auto alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
      if (!*alive) return;
      renderQueued_ = false;
      render();
    });
  }
  if (!bloc_ || !orchestrator_) return;
  if (!validate) {
    updateActions();
    completeCurrent(generation_).ignore();
    return;
  }
  // Validation formulaValidationDelay after the last change; pending from now on.
  if (validation_.connected()) {
    validation_.disconnect();
    --pending_;
  }
  validating_ = true;
  if (onValidationChanged) onValidationChanged(false, true);
  updateActions();
  ++pending_;
  const auto generation = generation_;
  validation_ = Glib::signal_timeout().connect(
      [this, generation] {
        --pending_;
        evaluateCurrent(generation).ignore();
        return false;
      },
      static_cast<unsigned>(formulaValidationDelay.count()));
  completeCurrent(generation_).ignore();
}

namespace {

// The buttons' control keys, by upper-cased label.
const std::map<std::string, std::string>& operationKeys() {
  static const std::map<std::string, std::string> keys{
      {"=", "assign"}, {"==", "equal"}, {"!=", "not_equal"}, {"<", "less_than"}, {"<=", "less_or_equal"},
      {">", "greater_than"}, {">=", "greater_or_equal"}, {"+", "add"}, {"-", "subtract"}, {"*", "multiply"},
      {"/", "divide"}, {"^", "power"}, {")", "close_parenthesis"}, {"SUM", "sum"}, {"AVG", "average"},
      {"MIN", "minimum"}, {"MAX", "maximum"}, {"STD", "standard_deviation"}, {"CNT", "count"},
      {"NUMBERVALUE", "number_value"}, {"DATEVALUE", "date_value"}, {"EXACT", "exact"}, {"%", "modulo"},
      {"(", "open_parenthesis"}};
  return keys;
}

// Aggregations shown short, in the order they are shown: the function they insert and their button's colour.
struct AggregateOperation {
  std::string label, inserts;
  std::uint32_t colour;
};
const std::vector<AggregateOperation>& aggregateOperations() {
  static const std::vector<AggregateOperation> list{
      {"SUM", "SUM", 0xFFD8EFEBu}, {"AVG", "AVG", 0xFFEDE9FEu},    {"MAX", "MAX", 0xFFFEE2E2u},
      {"MIN", "MIN", 0xFFE5EDF9u}, {"CNT", "COUNT", 0xFFFFFFFFu}, {"STD", "STDDEV", 0xFFFBFBFCu}};
  return list;
}

// In the order they are shown: grouping, then arithmetic, then comparison. The operators, aggregates and functions
// are kept as these ordered lists rather than enumerations with a display order: the panel is their only user and
// needs nothing of them but that order, their texts and the aggregates' colours.
const std::vector<std::string>& scalarOperators() {
  static const std::vector<std::string> list{"(", ")", "%", "^", "+", "-", "*", "/",
                                             "<", ">", "<=", ">=", "!=", "==", "="};
  return list;
}

std::string operationsHelp(bool pt) {
  const char* en[] = {"<b>Key Operators :</b>",
                      "Addition (+): =A1+B1",
                      "Subtraction/Negation (-): =A1-B1 or =-A1",
                      "Multiplication (*): =A1*B1",
                      "Division (/): =A1/B1",
                      "Exponentiation (^): =A1^2",
                      "Modulo (%): Returns the remainder of a division, e.g., =A1%B1",
                      "Concatenation (&amp;): Used to join text, e.g., =A1 &amp; \" \" &amp; B1",
                      "Comparison Operators: &gt;, &lt;, &lt;=, &gt;=, != (not equal to)",
                      "<b>Essential Tips:</b>",
                      "Start with Equals (=): All formulas must start with the = sign.",
                      "Parentheses (): Use parentheses to define the order of operations (e.g., =(A1+B1)*C1).",
                      "Ranges (:): Specifies a range of cells, such as SUM(A1:A10).",
                      "<b>Functions:</b>",
                      "NUMBERVALUE(text): reads text as a number, e.g., =NUMBERVALUE(\"007\") gives 7",
                      "DATEVALUE(text): reads text as a date, e.g., =DATEVALUE(\"2026-06-03\")",
                      "EXACT(text, text): TRUE when two texts are written exactly alike, e.g., =EXACT(A1, \"007\")"};
  const char* ptTexts[] = {
      "<b>Operadores principais:</b>",
      "Adição (+): =A1+B1",
      "Subtração/Negação (-): =A1-B1 ou =-A1",
      "Multiplicação (*): =A1*B1",
      "Divisão (/): =A1/B1",
      "Elevado a potência (^): =A1^2",
      "Módulo (%): Retorna o resto de uma divisão, por exemplo, =A1%B1",
      "Concatenação (&amp;): Usada para unir texto, por exemplo, =A1 &amp; \" \" &amp; B1",
      "Operadores de comparação: &gt;, &lt;, &lt;=, &gt;=, != (diferente de)",
      "<b>Dicas essenciais:</b>",
      "Comece com o sinal de igual (=): Todas as fórmulas devem começar com o sinal =.",
      "Parênteses (): Use parênteses para definir a ordem das operações (por exemplo, =(A1+B1)*C1).",
      "Intervalos (:): Especifica um intervalo de células, como SUM(A1:A10).",
      "<b>Funções:</b>",
      "NUMBERVALUE(texto): lê um texto como número, por exemplo, =NUMBERVALUE(\"007\") dá 7",
      "DATEVALUE(texto): lê um texto como data, por exemplo, =DATEVALUE(\"2026-06-03\")",
      ("EXACT(texto, texto): verdadeiro quando dois textos estão escritos exatamente da mesma forma, por exemplo, "
       "=EXACT(A1, \"007\")")};
  std::string out;
  for (const char* line : pt ? ptTexts : en) {
    const std::string text(line);
    if (!out.empty()) out += "\n";
    out += text.rfind("<b>", 0) == 0 ? text : " \u2022 " + text;
  }
  return out;
}

}  // namespace

FormulaOperationLists filterFormulaOperations(const std::string& text) {
  FormulaOperationLists all;
  all.scalars = scalarOperators();
  for (const auto& a : aggregateOperations()) all.aggregates.push_back(a.label);
  all.functions = {"NUMBERVALUE", "DATEVALUE", "EXACT"};
  if (text.empty() || text.back() == ' ') return all;
  const std::string normalised = core::normalize(text);
  // The parts between operator symbols, blanks and brackets.
  std::vector<std::string> parts{""};
  for (std::size_t i = 0; i < normalised.size();) {
    std::size_t symbol = 0;
    for (const auto& op : scalarOperators()) {
      if (normalised.compare(i, op.size(), op) == 0) symbol = std::max(symbol, op.size());
    }
    const char c = normalised[i];
    if (!symbol && (c == ' ' || c == '\t' || c == '\n' || c == '[' || c == ']')) symbol = 1;
    if (symbol) {
      parts.emplace_back();
      i += symbol;
    } else {
      parts.back() += c;
      ++i;
    }
  }
  std::string fragment;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!it->empty()) {
      fragment = *it;
      break;
    }
  }
  if (fragment.empty()) return all;
  FormulaOperationLists out;
  const char last = text.back();
  for (const auto& op : all.scalars) {
    if (op.size() > 1 && op.front() == last) out.scalars.push_back(op);
  }
  auto startsWithFragment = [&](const std::string& label) { return core::normalize(label).rfind(fragment, 0) == 0; };
  for (const auto& a : all.aggregates) {
    if (startsWithFragment(a)) out.aggregates.push_back(a);
  }
  for (const auto& f : all.functions) {
    if (startsWithFragment(f)) out.functions.push_back(f);
  }
  out.matched = !out.scalars.empty() || !out.aggregates.empty() || !out.functions.empty();
  if (out.scalars.empty()) out.scalars = all.scalars;
  if (out.aggregates.empty()) out.aggregates = all.aggregates;
  if (out.functions.empty()) out.functions = all.functions;
  return out;
}

void FormulaEditorView::moveOperationPage(int delta) {
  const int page = operationPage_ + delta;
  if (page < 0 || page >= kOperationPages) return;
  operationPage_ = page;
  operationPages_.set_visible_child(std::to_string(page));
  const std::string on = "label { color: #1B1B1F; }", off = "label { color: #C4C6D0; }";
  applyCss(*previousOperations_.get_child(), operationPage_ > 0 ? on : off);
  applyCss(*nextOperations_.get_child(), operationPage_ < kOperationPages - 1 ? on : off);
}

void FormulaEditorView::buildOperations(bool pt) {
  operationsSection_.set_name("cf_formula_operations");
  operationsSection_.set_size_request(280, -1);
  operationsSection_.set_spacing(4);
  // Title with its help, and the pager.
  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  auto* title = Gtk::manage(new Gtk::Label(pt ? "Operações" : "Operations"));
  applyCss(*title, "label { color: #5F6368; }");
  header->pack_start(*title, false, false);
  auto* help = Gtk::manage(new core::IconLabel(core::outlinedIcon(0xE8FD), 18, core::Color(0xFFC4C6D0u)));
  help->set_name("cf_formula_operations_help");
  help->set_tooltip_markup(operationsHelp(pt));
  header->pack_start(*help, false, false);
  for (auto* b : {&nextOperations_, &previousOperations_}) {
    const bool next = b == &nextOperations_;
    b->add(*Gtk::manage(new core::IconLabel(core::outlinedIcon(next ? 0xE5E1 : 0xE2EA), 14)));
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_name(next ? "cf_formula_operations_next" : "cf_formula_operations_prev");
    b->signal_clicked().connect([this, next] { moveOperationPage(next ? 1 : -1); });
    header->pack_end(*b, false, false);
  }
  operationsSection_.pack_start(*header, false, false);

  operationPages_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  operationPages_.set_transition_duration(300);
  operationPages_.set_size_request(280, 180);
  operationPages_.set_vhomogeneous(true);
  operationsSection_.pack_start(operationPages_, false, false);
  fillOperationPages(filterFormulaOperations(""));
  moveOperationPage(0);
}

void FormulaEditorView::fillOperationPages(const FormulaOperationLists& lists) {
  if (operationLists_ == lists) return;
  operationLists_ = lists;
  const int shownPage = operationPage_;
  // The pages are made anew; the stack held the only reference to the old ones.
  for (auto* page : operationPages_.get_children()) operationPages_.remove(*page);
  operations_.clear();
  auto makeButton = [this](const std::string& label, const std::string& inserts,
                           std::optional<std::uint32_t> colour) {
    auto* button = Gtk::manage(new Gtk::Button(label));
    auto key = operationKeys().find(label);
    if (key != operationKeys().end()) button->set_name("cf_formula_operation_" + key->second);
    button->set_size_request(66, 30);
    std::string css = "button { padding: 0; min-height: 0; border: 1px solid #E6E7EC; border-radius: 6px; }";
    if (colour) css += " button { background: " + hexColour(*colour) + "; background-image: none; }";
    applyCss(*button, css);
    // A sheet of the button reaches only the button: the label takes its own, in the on-surface colour, and a long
    // label is scaled down to fit.
    if (auto* text = button->get_child()) {
      applyCss(*text, std::string("label { color: #1B1B1F;") + (label.size() > 5 ? " font-size: 10px;" : "") + " }");
    }
    // The text goes in as it is, over the part of it already typed ("su" becomes "SUM", "<" becomes "<=").
    button->signal_clicked().connect([this, inserts] {
      FieldText text(controller_);
      FieldFocus focus(field_);
      core::insertOperatorName(flowFormulaLexer(), focus, text, inserts);
    });
    operations_.push_back(button);
    return button;
  };
  for (int page = 0; page < kOperationPages; ++page) {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    auto* grid = Gtk::manage(new Gtk::Grid());
    grid->set_row_spacing(4);
    grid->set_column_spacing(4);
    for (int i = 0; i < 8 && page * 8 + i < static_cast<int>(lists.scalars.size()); ++i) {
      const auto& symbol = lists.scalars[page * 8 + i];
      grid->attach(*makeButton(symbol, symbol, std::nullopt), i % 4, i / 4);
    }
    box->pack_start(*grid, false, false);
    box->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
    auto* aggregates = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    for (int i = 0; i < 4 && page * 4 + i < static_cast<int>(lists.aggregates.size()); ++i) {
      const std::string& label = lists.aggregates[page * 4 + i];
      std::string name = label;
      std::uint32_t colour = 0xFFFFFFFFu;
      for (const auto& a : aggregateOperations()) {
        if (a.label == label) {
          name = a.inserts;
          colour = a.colour;
        }
      }
      aggregates->pack_start(*makeButton(label, name, colour), false, false);
    }
    box->pack_start(*aggregates, false, false);
    auto* calls = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    for (int i = 0; i < 3 && page * 3 + i < static_cast<int>(lists.functions.size()); ++i) {
      auto* b = makeButton(lists.functions[page * 3 + i], lists.functions[page * 3 + i], std::nullopt);
      b->set_size_request(90, 30);
      calls->pack_start(*b, false, false);
    }
    box->pack_start(*calls, false, false);
    operationPages_.add(*box, std::to_string(page));
  }
  operationPages_.show_all();
  // A narrowed list is shown from its first page.
  operationPage_ = lists.matched ? 0 : shownPage;
  moveOperationPage(0);
}

void FormulaEditorView::render() {
  rendering_ = true;
  auto buffer = field_.get_buffer();
  buffer->set_text("");
  for (auto* chip : chipWidgets_) delete chip;
  chipWidgets_.clear();
  const auto& real = controller_.real();
  if (mode_ == FormulaEditMode::pro) {
    buffer->set_text(real.text);
    if (real.selection.valid()) {
      buffer->select_range(buffer->get_iter_at_offset(static_cast<int>(real.selection.end)),
                           buffer->get_iter_at_offset(static_cast<int>(real.selection.start)));
    }
    rendering_ = false;
    return;
  }
  for (const auto& token : tokenizeFormula(real.text)) {
    const std::string shown = shownText(token, real.selection);
    if (shown.empty()) continue;
    if (shown != token.text) {
      auto anchor = buffer->create_child_anchor(buffer->end());
      const std::string colour = hexColour(formulaTokenColour(token.type).value_or(0xFF000000u));
      auto* chip = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 2);
      chip->get_style_context()->add_class("formula-chip");
      applyCss(*chip, "box { border: 1px solid " + colour + "; border-radius: 8px; padding: 0 4px; }");
      auto* label = Gtk::manage(new Gtk::Label(chipDisplayText(token.text)));
      applyCss(*label, "label { color: " + colour + "; }");
      auto* close = Gtk::manage(new Gtk::Button());
      close->set_relief(Gtk::RELIEF_NONE);
      close->set_name("cf_formula_chip_close");
      auto* cross = Gtk::manage(
          new core::IconLabel(core::outlinedIcon(0xE5CD), 18, core::Color(formulaTokenColour(token.type).value_or(0xFF000000u))));
      cross->set_opacity(0.7);
      close->add(*cross);
      applyCss(*close, "button { padding: 0; min-height: 0; min-width: 0; }");
      const int occurrence = [&] {
        int n = 0;
        for (const auto& c : controller_.chips()) {
          if (c.token.start == token.start) return c.occurrence;
          if (c.token.text == token.text) ++n;
        }
        return n;
      }();
      close->signal_clicked().connect([this, occurrence, token] {
        controller_.deleteChip(occurrence, token.start, token.text, token.type);
      });
      chip->pack_start(*label, false, false);
      chip->pack_start(*close, false, false);
      chip->show_all();
      field_.add_child_at_anchor(*chip, anchor);
      chipWidgets_.push_back(chip);
    } else {
      buffer->insert(buffer->end(), shown);
    }
  }
  const auto visual = realToVisualSelection(real.selection, real.text);
  if (visual.valid()) {
    buffer->select_range(buffer->get_iter_at_offset(static_cast<int>(visual.end)),
                         buffer->get_iter_at_offset(static_cast<int>(visual.start)));
  }
  // Keys that land before the next drawing are read against this one.
  controller_.markShown();
  rendering_ = false;
}

std::string FormulaEditorView::emptyFormulaMessage() const {
  return texts_().localeName() == "pt" ? "A fórmula não pode estar vazia" : "Formula cannot be empty";
}

Future<void> FormulaEditorView::evaluateCurrent(std::uint64_t generation) {
  auto alive = alive_;
  auto bloc = bloc_;
  auto orchestrator = orchestrator_;
  const std::string text = formula_views::trimmed(controller_.real().text);
  const auto contexts = bloc->state().contexts;
  const FlowsLocalizations* texts = &texts_();
  const bool pt = texts->localeName() == "pt";
  const std::string notValidated = pt ? "Erro ao validar fórmula" : "Error validating formula";
  ++pending_;
  auto resolver = orchestrator->resolverFor(bloc->resolverScopeId());
  std::vector<std::string> messages;
  std::optional<ValidationError> messagePlace;
  std::vector<ValidationError> validation;
  std::optional<std::string> converted;
  std::optional<EvaluationOutcome> outcome;
  if (text.empty()) {
    messages.push_back(emptyFormulaMessage());
  } else {
    for (const auto& e : syntaxErrorsOf(text, *texts)) validation.push_back(ValidationError::fromSyntax(e));
    bool failed = false;
    if (validation.empty()) {
      try {
        converted = co_await convertToTsidFormula(text, resolver, contexts);
        if (converted) {
          EvaluationOptions options;
          options.resolver = resolver;
          options.texts = texts;
          validation = co_await validateFormula(*converted, options);
          outcome = co_await evaluateFormula(*converted, options);
        }
      } catch (const std::exception&) {
        failed = true;
      }
    }
    if (failed || (!converted && validation.empty())) {
      messages = {notValidated};
      validation.clear();
      converted.reset();
      outcome.reset();
      // A reference that names nothing is said by name, where it stands, rather than as a failed check.
      std::optional<SemanticError> unknown;
      if (failed) {
        try {
          unknown = co_await firstUnknownReference(text, resolver, contexts, texts);
        } catch (const std::exception&) {
          unknown.reset();
        }
      }
      if (unknown) {
        messages = {unknown->message};
        messagePlace = ValidationError::fromSemantic(*unknown);
      }
    }
  }
  if (!*alive) co_return;
  --pending_;
  if (generation != generation_) co_return;
  validating_ = false;
  messageErrors_ = std::move(messages);
  messagePlace_ = std::move(messagePlace);
  validationErrors_ = std::move(validation);
  outcome_ = std::move(outcome);
  const bool valid = converted && messageErrors_.empty() && validationErrors_.empty();
  if (valid && onFormulaChanged) onFormulaChanged(*converted);
  if (onValidationChanged) onValidationChanged(valid, false);
  showValidation(outcome_);
  updateActions();
}

Future<void> FormulaEditorView::completeCurrent(std::uint64_t generation) {
  auto alive = alive_;
  auto bloc = bloc_;
  const auto& real = controller_.real();
  // Without a caret (the field not yet focused) the whole text counts as the text before it, as at the start.
  const std::int64_t caret = real.selection.valid() ? std::min(real.selection.start, real.selection.end)
                                                    : static_cast<std::int64_t>(Glib::ustring(real.text).size());
  const std::string before = Glib::ustring(real.text).substr(0, static_cast<std::size_t>(caret));
  ++pending_;
  AutocompleteOptions options;
  try {
    auto resolver = orchestrator_->resolverFor(bloc->resolverScopeId());
    const auto contexts = bloc->state().contexts;
    const core::Locale locale(std::string(texts_().localeName()));
    options = co_await formulaCompletions(before, resolver, contexts, locale);
  } catch (const std::exception&) {
    options.clear();
  }
  if (!*alive) co_return;
  --pending_;
  if (generation != generation_) co_return;
  showCompletions(std::move(options));
}

void FormulaEditorView::showCompletions(AutocompleteOptions options) {
  shown_ = std::move(options);
  formula_views::deleteChildren(completions_);
  const bool pt = texts_().localeName() == "pt";
  const core::Locale locale(pt ? "pt" : "en");
  if (shown_.empty()) completions_.append(*noAttributesRow(pt));
  std::vector<std::string> categories;
  for (const auto& option : shown_) {
    const std::string category = option->getAutoCompleteCategory(locale);
    if (std::find(categories.begin(), categories.end(), category) == categories.end()) categories.push_back(category);
  }
  // Options grouped under their categories, in the order the categories first appear.
  bool first = true;
  for (const auto& category : categories) {
    if (!category.empty()) {
      auto* header = new Gtk::ListBoxRow();
      header->set_activatable(false);
      auto* headerBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
      // A divider above every header but the list's first item.
      if (!first) headerBox->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
      auto* headerLabel = Gtk::manage(new Gtk::Label(Glib::ustring(category).uppercase()));
      headerLabel->set_xalign(0);
      applyCss(*headerLabel, "label { color: #5F6368; font-size: 11px; }");
      headerBox->pack_start(*headerLabel, false, false);
      header->add(*headerBox);
      completions_.append(*header);
    }
    first = false;
    for (const auto& option : shown_) {
      if (option->getAutoCompleteCategory(locale) != category) continue;
      auto* row = new Gtk::ListBoxRow();
      const auto* component = option->pathComponent().get();
      if (const auto* named = dynamic_cast<const core::NamedPathComponent*>(component)) {
        row->set_name("cf_formula_attribute:name:" + named->name());
      } else if (const auto* index = dynamic_cast<const core::IndexPathComponent*>(component)) {
        row->set_name("cf_formula_attribute:index:" + std::to_string(index->index()));
      }
      auto* label = Gtk::manage(new Gtk::Label(option->text()));
      label->set_xalign(0);
      label->set_margin_start(8);
      row->add(*label);
      completions_.append(*row);
    }
  }
  completions_.show_all();
}

void FormulaEditorView::choose(const core::FormulaAutocompleteOption& option) {
  FieldText text(controller_);
  FieldFocus focus(field_);
  core::insertOption(flowFormulaLexer(), focus, option, text);
}

// The first message error, else the first counted positioned error with how many more there are, else the live
// result.
void FormulaEditorView::showValidation(const std::optional<EvaluationOutcome>& outcome) {
  errorIcon_.hide();
  errorPosition_.hide();
  errorCount_.hide();
  std::vector<const ValidationError*> counted;
  for (const auto& e : validationErrors_) {
    if (showAllErrors_ || e.type == ValidationErrorType::syntax) counted.push_back(&e);
  }
  // A message error blocks Apply, so it always shows: a field that only greys Apply out tells nothing.
  if (messagePlace_) {
    showErrorItem(*messagePlace_, 0);
  } else if (!messageErrors_.empty()) {
    showMessage(messageErrors_.front(), true);
  } else if (!counted.empty()) {
    showErrorItem(*counted.front(), counted.size() - 1);
  } else if (!validationErrors_.empty()) {
    showMessage(" ", false);  // errors this field does not show
  } else if (outcome && !outcome->errors.empty()) {
    showMessage(outcome->errors.front().message, true);
  } else if (outcome) {
    const auto& value = outcome->result.value();
    showMessage("= " + (value.isNull() ? std::string("\xE2\x80\x94") : value.toString()), false);
  } else {
    showMessage(" ", false);
  }
}

void FormulaEditorView::showErrorItem(const ValidationError& error, std::size_t more) {
  const bool pt = texts_().localeName() == "pt";
  // A division by zero warns; a syntax error and the others are errors.
  const bool warning = error.code == SemanticErrorCode::divisionByZero;
  const std::uint32_t colour = warning ? 0xFF7D5260u : 0xFFB3261Eu;
  errorIcon_.setIcon(core::outlinedIcon(warning ? 0xE002 : error.type == ValidationErrorType::syntax ? 0xE4F3 : 0xE000));
  errorIcon_.setColor(core::Color(colour));
  errorIcon_.show();
  showMessage(error.message, true);
  resultCss_->load_from_data("label { color: " + hexColour(colour) + "; font-size: 12px; }");
  if (error.position.line > 0 || error.position.column > 0) {
    const std::string position = (pt ? "na linha " : "at line ") + std::to_string(error.position.line) +
                                 (pt ? ", coluna " : ", column ") + std::to_string(error.position.column);
    errorPosition_.set_markup("<span foreground=\"" + hexColour(colour) + "\">" + position + "</span>");
    errorPosition_.show();
  }
  if (more > 0) {
    errorCount_.set_text(more == 1 ? (pt ? "+1 erro adicional" : "+1 more error")
                                   : "+" + std::to_string(more) + (pt ? " erros adicionais" : " more errors"));
    errorCount_.show();
  }
}

bool FormulaEditorView::hasBlockingErrors() const {
  if (!messageErrors_.empty()) return true;
  for (const auto& e : validationErrors_) {
    if (e.type == ValidationErrorType::syntax || e.code == SemanticErrorCode::circularReference) return true;
  }
  return false;
}

void FormulaEditorView::setShowAllErrors(bool all) {
  showAllErrors_ = all;
  if (!validating_) showValidation(outcome_);
}

void FormulaEditorView::setShowActions(bool show) {
  actions_.set_no_show_all(!show);
  if (show) {
    actions_.show_all();
  } else {
    actions_.hide();
  }
}

void FormulaEditorView::setInitialFormula(const std::string& text) {
  initial_ = formula_views::trimmed(text);
  updateActions();
}

void FormulaEditorView::updateActions() {
  const std::string text = formula_views::trimmed(controller_.real().text);
  cancel_.set_sensitive(!validating_);
  const bool blocked = hasBlockingErrors();
  apply_.set_sensitive(!validating_ && !text.empty() && text != initial_ && !blocked);
  // A greyed-out Apply says why when pointed at: the error that holds it back.
  std::string why;
  if (blocked && !validating_) {
    if (!messageErrors_.empty()) {
      why = messageErrors_.front();
    } else {
      for (const auto& e : validationErrors_)
        if (e.type == ValidationErrorType::syntax || e.code == SemanticErrorCode::circularReference) {
          why = e.message;
          break;
        }
    }
  }
  if (why.empty()) {
    if (apply_.get_has_tooltip()) apply_.set_has_tooltip(false);
  } else if (apply_.get_tooltip_text() != why) {
    apply_.set_tooltip_text(why);
  }
  applyLabel_.set_visible(!validating_);
  applySpinner_.set_visible(validating_);
  if (validating_) {
    applySpinner_.start();
  } else {
    applySpinner_.stop();
  }
}

void FormulaEditorView::apply() {
  if (validating_ || hasBlockingErrors()) return;
  const std::string text = formula_views::trimmed(controller_.real().text);
  if (onApply) {
    onApply(text);
  } else if (bloc_ && bloc_->state().loaded()) {
    bloc_->add(UpdateFormula(text));
  }
  if (onClose) onClose();
}

void FormulaEditorView::applyMode() {
  const bool basic = mode_ == FormulaEditMode::basic;
  const std::string primary = "button, button label { color: #1F5F8B; font-weight: bold; }";
  const std::string other = "button, button label { color: #5F6368; font-weight: normal; }";
  basicCss_->load_from_data(basic ? primary : other);
  proCss_->load_from_data(basic ? other : primary);
  // The label inside takes the button's sheet too.
  for (auto* b : {&basic_, &pro_}) {
    if (auto* label = b->get_child()) {
      label->get_style_context()->remove_provider(b == &basic_ ? basicCss_ : proCss_);
      label->get_style_context()->add_provider(b == &basic_ ? basicCss_ : proCss_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
  }
  bottom_.set_no_show_all(!basic);
  if (basic) {
    bottom_.show_all();
  } else {
    bottom_.hide();
  }
}

// The border: the error colour for counted errors, else the primary colour while focused, else the outline; two
// wide when focused or in error.
void FormulaEditorView::updateBorder() {
  const bool focused = field_.has_focus();
  const std::string colour = showingError_ ? "#B3261E" : focused ? "#1F5F8B" : "#79747E";
  const int width = showingError_ || focused ? 2 : 1;
  fieldCss_->load_from_data("box { border: " + std::to_string(width) + "px solid " + colour +
                            "; border-radius: 8px; padding: 6px; background: #FFFFFF; }");
}

void FormulaEditorView::showMessage(const std::string& message, bool error) {
  result_.set_text(message);
  resultCss_->load_from_data(error ? "label { color: #B3261E; font-size: 12px; }"
                                   : "label { color: #1B5E20; font-weight: bold; }");
  showingError_ = error;
  updateBorder();
}

}  // namespace veltra::flows
