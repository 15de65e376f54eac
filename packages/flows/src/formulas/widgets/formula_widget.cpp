#include "veltra/flows/formulas/formula_widget.h"

#include <glibmm/markup.h>
#include <gtkmm/spinner.h>

#include "formula_view_helpers.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/flows/formulas/formula_visual_text.h"

namespace veltra::flows {

namespace {

constexpr std::uint32_t kFormulaIcon = 0xF866;
constexpr std::uint32_t kErrorIcon = 0xE000;
constexpr std::uint32_t kOnSurface = 0xFF1B1B1Fu;
constexpr std::uint32_t kLineError = 0xFFB3261Eu;

bool isPortuguese(const TextsSource& texts) { return texts && texts().localeName() == "pt"; }

}  // namespace

// One-line formula.

FormulaLineView::FormulaLineView(std::shared_ptr<FormulaBloc> bloc, TextsSource texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), bloc_(std::move(bloc)), texts_(std::move(texts)) {
  set_name("cf_formula_line");
  select(bloc_->state());
  subscription_ = bloc_->stream().listen([this](FormulaState state) { select(state); });
}

FormulaLineView::~FormulaLineView() { subscription_.cancel().ignore(); }

void FormulaLineView::select(const FormulaState& state) {
  const std::string formula = state.loaded() ? formula_views::trimmed(state.formula) : std::string();
  std::vector<std::string> errors;
  if (state.loaded() && state.formulaErrors) {
    for (const auto& e : *state.formulaErrors) errors.push_back(e.message);
  }
  if (selected_ && formula == formula_ && errors == errors_) return;
  selected_ = true;
  formula_ = formula;
  errors_ = std::move(errors);
  build();
}

void FormulaLineView::build() {
  ++rebuilds_;
  formula_views::deleteChildren(*this);
  pack_start(*new core::IconLabel(core::outlinedIcon(kFormulaIcon), 20, core::Color(kOnSurface)), false, false);
  auto* text = new Gtk::Label();
  text->set_xalign(0);
  text->set_ellipsize(Pango::ELLIPSIZE_END);
  text->set_single_line_mode(true);
  if (formula_.empty()) {
    kind_ = "placeholder";
    shown_ = isPortuguese(texts_) ? "Inserir fórmula" : "Enter formula";
    text->set_text(shown_);
    formula_views::applyCss(*text, "label { color: rgba(27, 27, 31, 0.5); font-size: 14px; }");
    pack_start(*text, true, true);
  } else if (errors_.empty()) {
    kind_ = "formula";
    shown_ = formula_;
    // A stored text keeps its "=", which the tokens of a formula never include: highlight what follows it.
    const bool stored = formula_.front() == '=';
    std::string markup = stored ? "=" : "";
    for (const auto& span : highlightFormula(std::string_view(formula_).substr(stored ? 1 : 0))) {
      const std::string escaped = Glib::Markup::escape_text(span.text);
      markup += span.argb ? "<span foreground=\"" + formula_views::hexColour(*span.argb) + "\">" + escaped + "</span>"
                          : escaped;
    }
    text->set_markup(markup);
    formula_views::applyCss(*text, "label { font-size: 14px; }");
    pack_start(*text, true, true);
  } else {
    kind_ = "error";
    shown_ = errors_.front();
    pack_start(*new core::IconLabel(core::outlinedIcon(kErrorIcon), 20, core::Color(kLineError)), false, false);
    text->set_text(shown_);
    text->set_tooltip_text(shown_);
    formula_views::applyCss(*text, "label { color: " + formula_views::hexColour(kLineError) + "; font-size: 14px; }");
    pack_start(*text, true, true);
  }
  show_all();
}

// The formula view.

FormulaWidget::FormulaWidget(FormulaBloc::Services services, std::optional<Tsid> artifactCoordinateId,
                             FormulaDisplayMode mode, FormulaContexts contexts, Created created,
                             ResultModeWidget::ResultBuilder resultBuilder)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      services_(std::move(services)),
      mode_(mode),
      created_(std::move(created)),
      resultBuilder_(std::move(resultBuilder)) {
  set_name("cf_formula_widget");
  bloc_ = FormulaBloc::create(services_, artifactCoordinateId, std::move(contexts));
  onState(bloc_->state());
  subscription_ = bloc_->stream().listen([this](FormulaState state) { onState(state); });
}

FormulaWidget::~FormulaWidget() {
  subscription_.cancel().ignore();
  formula_views::deleteChildren(*this);
  bloc_->close().ignore();
}

void FormulaWidget::onState(const FormulaState& state) {
  if (!kind_ || *kind_ != state.kind) build(state.kind);
  // A save error is reported once per time stamp.
  if (state.errorMessage && (!lastError_ || lastError_->time != state.errorMessage->time)) {
    reported_.push_back(state.errorMessage->message);
    if (platform::ui::OverlayHost::of(*this)) {
      core::FloatingSnackBar::showWithType(*this, state.errorMessage->message, core::SnackBarType::error);
    } else {
      core::FloatingSnackBar::showWithTypeGlobal(state.errorMessage->message);
    }
  }
  lastError_ = state.errorMessage;
}

void FormulaWidget::build(FormulaStateKind kind) {
  kind_ = kind;
  ++rebuilds_;
  formula_views::deleteChildren(*this);
  content_ = nullptr;
  line_ = nullptr;
  result_ = nullptr;
  anchor_ = nullptr;
  auto submit = [this](std::string text) { this->submit(std::move(text)); };
  if (kind == FormulaStateKind::loading) {
    content_ = formula_views::makeSpinner();
  } else if (kind == FormulaStateKind::loaded && mode_ == FormulaDisplayMode::formulaMode) {
    anchor_ = new FormulaEditMenuAnchor(bloc_, services_.orchestrator, submit, services_.texts);
    line_ = Gtk::manage(new FormulaLineView(bloc_, services_.texts));
    anchor_->add(*line_);
    content_ = anchor_;
  } else if (kind == FormulaStateKind::loaded) {
    result_ = new ResultModeWidget(bloc_, services_.orchestrator, submit, resultBuilder_, services_.texts);
    content_ = result_;
  }
  if (content_) {
    pack_start(*content_, true, true);
    content_->show_all();
  }
}

void FormulaWidget::submit(std::string text) { bloc_->add(UpdateFormula(std::move(text), created_)); }

}  // namespace veltra::flows
