#include "veltra/flows/formulas/formula_result_display.h"

#include <algorithm>

#include <glibmm/markup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <cstdio>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/flows/formulas/formula_adapters.h"
#include "veltra/flows/formulas/formula_visual_text.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "formula_view_helpers.h"

namespace veltra::flows {

using formula_views::applyCss;
using formula_views::hexColour;

namespace {

constexpr const char* kEmDash = "\xE2\x80\x94";


std::string languageOf(const TextsSource& texts) {
  return texts ? std::string(texts().localeName()) : std::string("en");
}

bool samePresentation(const FormulaResultPresentation& a, const FormulaResultPresentation& b) {
  if (a.index() != b.index()) return false;
  if (auto* failed = std::get_if<FormulaResultFailed>(&a)) {
    const auto& other = std::get<FormulaResultFailed>(b).errors;
    if (failed->errors.size() != other.size()) return false;
    for (std::size_t i = 0; i < other.size(); ++i) {
      if (failed->errors[i].toString() != other[i].toString()) return false;
    }
    return true;
  }
  if (auto* value = std::get_if<FormulaResultValue>(&a)) return value->value == std::get<FormulaResultValue>(b).value;
  return true;
}

}  // namespace

std::optional<std::string> FormulaResultValue::text() const {
  if (value.isNull()) return std::nullopt;
  return value.toString();
}

FormulaResultPresentation formulaResultPresentation(const std::optional<std::vector<SemanticError>>& errors,
                                                    bool loading, const std::optional<EvaluationResult>& result) {
  if (loading) return FormulaResultLoading{};
  if (errors && !errors->empty()) return FormulaResultFailed{*errors};
  if (!result) return FormulaResultPending{};
  if (result->type() == FlowExpressionType::unknown && result->value().isNull()) return FormulaResultFailed{};
  return FormulaResultValue{result->value()};
}

FormulaResultPresentation formulaResultPresentation(const FormulaState& state) {
  const bool loaded = state.loaded();
  return formulaResultPresentation(loaded ? state.formulaErrors : std::optional<std::vector<SemanticError>>(),
                                   state.kind == FormulaStateKind::loading,
                                   loaded ? state.formulaResult : std::optional<EvaluationResult>());
}

std::pair<std::uint32_t, std::string> formulaFailureAppearance(std::string_view languageCode) {
  // The colour scheme's error role: results are shown on the main theme's surfaces (cells, columns, documents).
  return {core::mainTheme().colorScheme.error.value, languageCode == "pt" ? "Erro" : "Error"};
}

// Edit menu.

FormulaEditMenuAnchor::FormulaEditMenuAnchor(std::shared_ptr<FormulaBloc> bloc,
                                             std::shared_ptr<FormulaResolutionOrchestrator> orchestrator,
                                             std::function<void(std::string)> onApply, TextsSource texts)
    : bloc_(std::move(bloc)), orchestrator_(std::move(orchestrator)), onApply_(std::move(onApply)), texts_(std::move(texts)) {
  set_relief(Gtk::RELIEF_NONE);
  signal_clicked().connect([this] { open(); });
  // The menu lives in the anchor's window: it goes before the anchor leaves that window.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    if (popover_ && !get_toplevel()->get_is_toplevel()) close();
  });
}

FormulaEditMenuAnchor::~FormulaEditMenuAnchor() { close(); }

namespace {
constexpr int kPopoverFrame = 14;
constexpr int kPopoverArrow = 12;
}  // namespace

FormulaEditMenuPlacement placeFormulaEditMenu(int anchorX, int anchorY, int anchorWidth, int anchorHeight,
                                              int menuHeight, int areaWidth, int areaHeight) {
  FormulaEditMenuPlacement p;
  p.width = std::max(0, std::min(kFormulaEditMenuWidth, areaWidth));
  const int anchorBottom = anchorY + anchorHeight;
  const bool fitsBelow = anchorBottom + menuHeight <= areaHeight;
  const bool fitsAbove = anchorY - menuHeight >= 0;
  const bool inLowerHalf = 2 * anchorY + anchorHeight > areaHeight;
  p.above = !fitsBelow && (fitsAbove || inLowerHalf);
  const int room = std::max(0, p.above ? anchorY : areaHeight - anchorBottom);
  p.height = std::min(menuHeight, room);
  p.y = p.above ? anchorY - p.height : anchorBottom;
  p.alignedRight = anchorX + p.width > areaWidth;
  p.x = p.alignedRight ? anchorX + anchorWidth - p.width : anchorX;
  return p;
}

void FormulaEditMenuAnchor::place() {
  auto* top = get_toplevel();
  int x = 0, y = 0;
  // Not laid out yet: the pop-over's own placement stands.
  if (!top || !top->get_is_toplevel() || get_allocated_width() <= 1 || !translate_coordinates(*top, 0, 0, x, y)) return;
  // The pop-over adds its frame and arrow around the editor.
  int natural = 0, minimum = 0;
  editor_->boundHeight(-1);
  editor_->get_preferred_height_for_width(kFormulaEditMenuWidth - 2 * kPopoverFrame, minimum, natural);
  natural += 2 * kPopoverFrame + kPopoverArrow;
  placement_ = placeFormulaEditMenu(x, y, get_allocated_width(), get_allocated_height(), natural,
                                    top->get_allocated_width(), top->get_allocated_height());
  popover_->set_size_request(placement_.width, -1);
  // Taller than its side's room, the editor's middle scrolls, its formula and its buttons in sight.
  editor_->boundHeight(placement_.height - 2 * kPopoverFrame - kPopoverArrow);
  popover_->set_position(placement_.above ? Gtk::POS_TOP : Gtk::POS_BOTTOM);
  // A pop-over centres on what it points to: a strip as wide as the menu puts its edge on the chosen side.
  Gdk::Rectangle strip(placement_.x - x, 0, placement_.width, get_allocated_height());
  popover_->set_pointing_to(strip);
}

void FormulaEditMenuAnchor::open() {
  if (!popover_) {
    // Made first and then pointed at the anchor, so that this reference, not the window's, keeps it.
    popover_ = std::make_unique<Gtk::Popover>();
    popover_->set_relative_to(*this);
    editor_ = std::make_unique<FormulaEditorView>(bloc_, orchestrator_, texts_);
    editor_->onApply = [this](std::string text) {
      if (onApply_) onApply_(std::move(text));
    };
    editor_->onClose = [this] {
      if (popover_) popover_->popdown();
    };
    popover_->add(*editor_);
    editor_->show_all();
  }
  place();
  popover_->popup();
}

void FormulaEditMenuAnchor::close() {
  if (popover_) popover_->popdown();
  editor_.reset();
  popover_.reset();
}

// Result display.

ResultModeWidget::ResultModeWidget(std::shared_ptr<FormulaBloc> bloc,
                                   std::shared_ptr<FormulaResolutionOrchestrator> orchestrator,
                                   std::function<void(std::string)> onApply, ResultBuilder resultBuilder,
                                   TextsSource texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      bloc_(std::move(bloc)),
      orchestrator_(std::move(orchestrator)),
      onApply_(std::move(onApply)),
      resultBuilder_(std::move(resultBuilder)),
      texts_(std::move(texts)) {
  set_name("cf_formula_result_mode");
  show(bloc_->state());
  subscription_ = bloc_->stream().listen([this](FormulaState state) { show(state); });
}

ResultModeWidget::~ResultModeWidget() {
  subscription_.cancel().ignore();
  if (shown_) {
    remove(*shown_);
    delete shown_;
  }
}

void ResultModeWidget::show(const FormulaState& state) {
  auto next = formulaResultPresentation(state);
  if (drawn_ && samePresentation(next, presentation_)) return;
  presentation_ = std::move(next);
  build();
}

void ResultModeWidget::build() {
  drawn_ = true;
  ++redraws_;
  if (shown_) {
    remove(*shown_);
    delete shown_;
  }
  shown_ = nullptr;
  anchor_ = nullptr;
  spinner_ = nullptr;
  label_ = nullptr;

  const bool loading = std::holds_alternative<FormulaResultLoading>(presentation_);
  const bool failed = std::holds_alternative<FormulaResultFailed>(presentation_);
  if (!resultBuilder_ && loading) {
    spinner_ = formula_views::makeSpinner();
    shown_ = spinner_;
  } else if (!resultBuilder_ && failed) {
    const auto [colour, text] = formulaFailureAppearance(languageOf(texts_));
    label_ = new Gtk::Label(text);
    applyCss(*label_, "label { color: " + hexColour(colour) + "; font-size: 14px; }");
    shown_ = label_;
  } else {
    anchor_ = new FormulaEditMenuAnchor(bloc_, orchestrator_, onApply_, texts_);
    if (resultBuilder_) {
      // Around a host's view the button is only the tap: none of the theme's button height, padding and border,
      // which would make it taller than the room the host gives (a cell's frame), nor its fill over the host's.
      applyCss(*anchor_, "button { min-height: 0; min-width: 0; padding: 0; margin: 0; border-width: 0; "
                        "background: none; box-shadow: none; }");
      if (auto* built = resultBuilder_(presentation_)) anchor_->add(*Gtk::manage(built));
    } else {
      std::string text = kEmDash;
      if (auto* value = std::get_if<FormulaResultValue>(&presentation_)) text = value->text().value_or(kEmDash);
      label_ = Gtk::manage(new Gtk::Label(text));
      anchor_->add(*label_);
    }
    shown_ = anchor_;
  }
  // A host's own result view takes the display's room (a cell draws its result across itself); the plain text keeps
  // its own width.
  const bool hosts = static_cast<bool>(resultBuilder_);
  pack_start(*shown_, hosts, hosts);
  shown_->show_all();
}

std::string ResultModeWidget::shownText() const { return label_ ? std::string(label_->get_text()) : std::string(); }

// Readable text.

FormulaTextView::FormulaTextView(std::shared_ptr<FormulaResolutionOrchestrator> orchestrator, std::string formula,
                         FormulaContexts contexts, std::optional<Tsid> scope)
    : orchestrator_(std::move(orchestrator)), formula_(std::move(formula)), contexts_(std::move(contexts)) {
  set_name("cf_formula_text");
  set_xalign(0);
  set_ellipsize(Pango::ELLIPSIZE_END);
  assignScope(scope);
  display(formula_);
  initStream();
}

FormulaTextView::~FormulaTextView() {
  *alive_ = false;
  subscription_.cancel().ignore();
  releaseScope();
}

void FormulaTextView::set(std::string formula, FormulaContexts contexts, std::optional<Tsid> scope) {
  if (formula == formula_ && contexts == contexts_ && scope == givenScope_) return;
  if (scope != givenScope_) {
    releaseScope();
    assignScope(scope);
  }
  formula_ = std::move(formula);
  contexts_ = std::move(contexts);
  display(formula_);
  initStream();
}

void FormulaTextView::assignScope(std::optional<Tsid> scope) {
  static platform::tsid::TsidGenerator scopes;
  givenScope_ = scope;
  ownsScope_ = !scope;
  scope_ = scope ? *scope : scopes.next();
}

void FormulaTextView::releaseScope() {
  if (ownsScope_ && orchestrator_) orchestrator_->cleanScope(scope_).ignore();
  ownsScope_ = false;
}

void FormulaTextView::initStream() {
  subscription_.cancel().ignore();
  ++streamsMade_;
  auto alive = alive_;
  subscription_ = orchestrator_->watchHumanReadableFormula(formula_, contexts_, scope_)
                      .listen([this, alive](std::string readable) {
                        if (*alive) display(readable);
                      });
}

void FormulaTextView::display(const std::string& readable) {
  shown_ = readable.size() > 1 && readable.front() == '=' ? readable.substr(1) : readable;
  std::string markup;
  for (const auto& span : highlightFormula(shown_)) {
    const std::string escaped = Glib::Markup::escape_text(span.text);
    markup += span.argb ? "<span foreground=\"" + hexColour(*span.argb) + "\">" + escaped + "</span>" : escaped;
  }
  set_markup(markup);
}

// Filter editor.

FormulaFilterEditor::FormulaFilterEditor(FormulaBloc::Services services, FormulaDynamicFilterMetadata metadata,
                                         FormulaContexts contexts, OnChanged onChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      metadata_(std::move(metadata)),
      onChanged_(std::move(onChanged)),
      current_(metadata_.formula),
      field_(std::move(services), [&] {
        FormulaTextField::Options options;
        // An empty formula of a stored one is loaded by its coordinate.
        if (!(metadata_.formula.empty() && metadata_.artifactCoordinateId)) options.formula = metadata_.formula;
        options.artifactCoordinateId = metadata_.artifactCoordinateId;
        options.contexts = std::move(contexts);
        options.autofocus = true;
        options.showAllErrors = true;
        options.onFormulaChanged = [this](std::string formula) { current_ = std::move(formula); };
        options.onValidationChanged = [this](bool isValid, bool isValidating) {
          validationChanged(isValid, isValidating);
        };
        return options;
      }()) {
  set_name("cf_formula_filter_editor");
  pack_start(field_, true, true);
}

void FormulaFilterEditor::validationChanged(bool isValid, bool isValidating) {
  if (onChanged_) onChanged_(FormulaDynamicFilterMetadata{current_, metadata_.artifactCoordinateId}, isValid && !isValidating);
}

Gtk::Widget* FormulaDynamicFilterResolver::editor(ds::FormulaContexts formulaContexts,
                                                  std::optional<ds::DynamicFilterResolverMetadata> metadata,
                                                  EditorChanged onChanged) {
  if (!editorServices_) return nullptr;
  auto seed = metadata ? FormulaDynamicFilterMetadata::fromResolverMetadata(*metadata) : FormulaDynamicFilterMetadata{};
  return Gtk::manage(new FormulaFilterEditor(editorServices_(), std::move(seed), std::move(formulaContexts),
                                             [onChanged](FormulaDynamicFilterMetadata changed, bool isValid) {
                                               if (onChanged) onChanged(changed.toResolverMetadata(isValid));
                                             }));
}

}  // namespace veltra::flows
