#include "veltra/flows/formulas/formula_editor_view.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include <cstdio>

#include "veltra/flows/formulas/formula_conversion.h"
#include "veltra/flows/formulas/formula_evaluation.h"
#include "veltra/flows/formulas/formula_text.h"
#include "formula_view_helpers.h"

namespace veltra::flows {

using formula_views::applyCss;
using formula_views::hexColour;

namespace {

constexpr const char* kAnchorChar = "\xEF\xBF\xBC";  // how the buffer reads a child anchor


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
  co_return co_await resolver->localizedInitialPaths(locale);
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
  field_.set_wrap_mode(Gtk::WRAP_NONE);
  field_.set_accepts_tab(false);
  field_.set_hexpand(true);
  applyCss(field_, "textview, textview text { font-size: 14px; background: #FFFFFF; }");
  fieldBox_.pack_start(field_, true, true);
  pack_start(fieldBox_, false, false);

  result_.set_name("cf_formula_result");
  result_.set_xalign(0);
  result_.set_line_wrap(true);
  pack_start(result_, false, false);

  attributesTitle_.set_text(pt ? "Atributos:" : "Attributes:");
  attributesTitle_.set_xalign(0);
  applyCss(attributesTitle_, "label { color: #5F6368; }");
  pack_start(attributesTitle_, false, false);
  completions_.set_name("cf_formula_autocomplete");
  completions_.set_selection_mode(Gtk::SELECTION_NONE);
  completions_.set_size_request(200, -1);
  pack_start(completions_, false, false);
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

  auto* operations = Gtk::manage(new Gtk::Label(pt ? "Operações" : "Operations"));
  operations->set_xalign(0);
  pack_start(*operations, false, false);
  operationsBox_.set_name("cf_formula_operations");
  operationsBox_.set_spacing(4);
  for (const char* name : {"SUM", "AVG", "MIN", "MAX", "STDDEV", "COUNT", "NUMBERVALUE", "DATEVALUE", "EXACT"}) {
    auto* button = Gtk::manage(new Gtk::Button(name));
    // The call with empty parentheses, the caret inside them.
    button->signal_clicked().connect([this, name] {
      controller_.insertAtCaret(std::string(name) + "()");
      auto value = controller_.real();
      value.selection = {value.selection.end - 1, value.selection.end - 1};
      controller_.setReal(value);
      field_.grab_focus();
    });
    operations_.push_back(button);
    operationsBox_.pack_start(*button, false, false);
  }
  pack_start(operationsBox_, false, false);

  apply_.set_label(pt ? "Aplicar" : "Apply");
  apply_.set_name("cf_formula_apply");
  apply_.set_halign(Gtk::ALIGN_END);
  apply_.signal_clicked().connect([this] {
    if (onApply) {
      onApply(controller_.real().text);
    } else if (bloc_ && bloc_->state().loaded()) {
      bloc_->add(UpdateFormula(controller_.real().text));
    }
  });
  pack_start(apply_, false, false);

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
  render();
  refresh();
  // A stored formula shows as its readable text once the container has it, unless something was typed first.
  if (bloc_) {
    auto alive = alive_;
    stateSubscription_ = bloc_->stream().listen([this, alive](FormulaState state) {
      if (!*alive || edited_ || !state.humanReadableFormula) return;
      const std::string readable = *state.humanReadableFormula;
      stateSubscription_.cancel().ignore();
      setText(readable);
      edited_ = false;
    });
  }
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

FormulaEditorView::~FormulaEditorView() {
  *alive_ = false;
  stateSubscription_.cancel().ignore();
  readableSubscription_.cancel().ignore();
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
  controller_.setVisual({visual, selection});
}

// The field shows the visual text again, chips for the placeholders; done when idle, not inside the buffer's own
// signals.
void FormulaEditorView::refresh() {
  ++generation_;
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
  evaluateCurrent(generation_).ignore();
  completeCurrent(generation_).ignore();
}

void FormulaEditorView::render() {
  rendering_ = true;
  auto buffer = field_.get_buffer();
  buffer->set_text("");
  for (auto* chip : chipWidgets_) delete chip;
  chipWidgets_.clear();
  const auto& real = controller_.real();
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
      auto* close = Gtk::manage(new Gtk::Button("×"));
      close->set_relief(Gtk::RELIEF_NONE);
      applyCss(*close, "button { color: " + colour + "; opacity: 0.7; padding: 0; min-height: 0; min-width: 0; }");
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
  rendering_ = false;
}

Future<void> FormulaEditorView::evaluateCurrent(std::uint64_t generation) {
  auto alive = alive_;
  auto bloc = bloc_;
  auto orchestrator = orchestrator_;
  const std::string text = controller_.real().text;
  const auto contexts = bloc->state().contexts;
  const FlowsLocalizations* texts = &texts_();
  ++pending_;
  if (onValidationChanged) onValidationChanged(false, true);
  auto resolver = orchestrator->resolverFor(bloc->resolverScopeId());
  std::optional<EvaluationOutcome> outcome;
  std::optional<std::string> converted;
  std::string failure;
  if (text.empty()) {
    failure = " ";
  } else {
    auto syntax = syntaxErrorsOf(text, *texts);
    if (!syntax.empty()) {
      failure = syntax.front().message;
    } else {
      try {
        auto stored = co_await convertToTsidFormula(text, resolver, contexts);
        converted = stored;
        if (stored) {
          EvaluationOptions options;
          options.resolver = resolver;
          options.texts = texts;
          outcome = co_await evaluateFormula(*stored, options);
        }
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
  }
  if (!*alive) co_return;
  --pending_;
  if (generation != generation_) co_return;
  const bool valid = converted && outcome && outcome->errors.empty();
  if (valid && onFormulaChanged) onFormulaChanged(*converted);
  if (onValidationChanged) onValidationChanged(valid, false);
  if (outcome) {
    showResult(*outcome);
  } else {
    showMessage(failure, failure != " ");
  }
}

Future<void> FormulaEditorView::completeCurrent(std::uint64_t generation) {
  auto alive = alive_;
  auto bloc = bloc_;
  const auto& real = controller_.real();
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
  if (shown_.empty()) {
    auto* empty = new Gtk::ListBoxRow();
    empty->set_activatable(false);
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    auto* title = Gtk::manage(new Gtk::Label(pt ? "Atributos não encontrados." : "Attributes not found."));
    auto* hint = Gtk::manage(new Gtk::Label(pt ? "Pesquise apenas atributos previamente inseridos na Plataforma."
                                               : "Search only for attributes that have already been entered into the Platform."));
    hint->set_line_wrap(true);
    box->pack_start(*title, false, false);
    box->pack_start(*hint, false, false);
    empty->add(*box);
    completions_.append(*empty);
  }
  std::vector<std::string> categories;
  for (const auto& option : shown_) {
    const std::string category = option->getAutoCompleteCategory(locale);
    if (std::find(categories.begin(), categories.end(), category) == categories.end()) categories.push_back(category);
  }
  // Options grouped under their categories, in the order the categories first appear.
  for (const auto& category : categories) {
    if (!category.empty()) {
      auto* header = new Gtk::ListBoxRow();
      header->set_activatable(false);
      auto* headerLabel = Gtk::manage(new Gtk::Label(category));
      headerLabel->set_xalign(0);
      applyCss(*headerLabel, "label { color: #5F6368; font-size: 11px; }");
      header->add(*headerLabel);
      completions_.append(*header);
    }
    for (const auto& option : shown_) {
      if (option->getAutoCompleteCategory(locale) != category) continue;
      auto* row = new Gtk::ListBoxRow();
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

void FormulaEditorView::showResult(const EvaluationOutcome& outcome) {
  if (!outcome.errors.empty()) {
    showMessage(outcome.errors.front().message, true);
    return;
  }
  const auto& value = outcome.result.value();
  showMessage("= " + (value.isNull() ? std::string("—") : value.toString()), false);
}

void FormulaEditorView::showMessage(const std::string& message, bool error) {
  result_.set_text(message);
  resultCss_->load_from_data(error ? "label { color: #B3261E; }" : "label { color: #1B5E20; font-weight: bold; }");
  fieldCss_->load_from_data(std::string("box { border: 2px solid ") + (error ? "#B3261E" : "#1F5F8B") +
                            "; border-radius: 8px; padding: 6px; background: #FFFFFF; }");
}

}  // namespace veltra::flows
