#include "veltra/flows/formulas/formula_bloc.h"

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/flows/formulas/formula_text.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::flows {

namespace {
constexpr const char* kEditModeKey = "preferred_formula_edit_mode";

const char* modeName(FormulaEditMode mode) { return mode == FormulaEditMode::pro ? "pro" : "basic"; }

FormulaState stateOf(FormulaStateKind kind, FormulaContexts contexts) {
  FormulaState state;
  state.kind = kind;
  state.contexts = std::move(contexts);
  return state;
}

std::string withoutBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Formatted for display; a text the formatter refuses is shown as it is. Any failure of the formatter counts: this
// runs inside the readable-text watch, which a failure would end, leaving the editor without its text.
std::string formatted(const std::string& text) {
  try {
    return formatFormula(text);
  } catch (const std::exception&) {
    return text;
  }
}

bool sameContexts(const FormulaContexts& a, const FormulaContexts& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && (!a[i] || !b[i] || !(*a[i] == *b[i]))) return false;
  }
  return true;
}
}  // namespace

bool operator==(const FormulaState& a, const FormulaState& b) {
  return a.kind == b.kind && sameContexts(a.contexts, b.contexts) && a.errorMessage == b.errorMessage &&
         a.formula == b.formula && a.humanReadableFormula == b.humanReadableFormula &&
         a.artifactCoordinateId == b.artifactCoordinateId && a.formulaResult == b.formulaResult &&
         a.formulaErrors == b.formulaErrors && a.editMode == b.editMode;
}

namespace {

template <class T>
std::string optionalText(const std::optional<T>& value, const std::function<std::string(const T&)>& text) {
  return value ? text(*value) : std::string("null");
}

void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

std::string contextsText(const FormulaContexts& contexts) {
  std::string out = "[";
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    if (i) out += ", ";
    out += contexts[i] ? "FormulaContext(" + contexts[i]->artifactId.toString() + ", " + contexts[i]->name + ")" : "null";
  }
  return out + "]";
}

std::string errorText(const ErrorMessage& e) {
  return "ErrorMessage(message: " + e.message + ", time: " + std::to_string(e.time.time_since_epoch().count()) +
         ", flag: " + (e.flag ? "true" : "false") + ")";
}

}  // namespace

std::string toString(FormulaEditMode mode) { return mode == FormulaEditMode::pro ? "pro" : "basic"; }

std::string label(FormulaEditMode mode, const core::Locale& locale) {
  if (mode == FormulaEditMode::pro) return "Pro";
  return core::canonicalLanguageCode(locale.languageCode) == "pt" ? "Básico" : "Basic";
}

core::Locale FormulaBloc::configuredLocale() const {
  return services_.configuredLocale ? services_.configuredLocale() : core::Locale("en", "GB");
}

std::string toString(const FormulaState& state) {
  const std::string head = "contexts: " + contextsText(state.contexts) +
                           ", errorMessage: " + optionalText<ErrorMessage>(state.errorMessage, errorText);
  if (state.kind == FormulaStateKind::initial) return "FormulaState.initial(" + head + ")";
  if (state.kind == FormulaStateKind::loading) return "FormulaState.loading(" + head + ")";
  std::string errors = "null";
  if (state.formulaErrors) {
    errors = "[";
    for (std::size_t i = 0; i < state.formulaErrors->size(); ++i) {
      errors += (i ? ", " : "") + (*state.formulaErrors)[i].toString();
    }
    errors += "]";
  }
  return "FormulaState.loaded(" + head + ", formula: " + state.formula + ", humanReadableFormula: " +
         optionalText<std::string>(state.humanReadableFormula, [](const std::string& t) { return t; }) +
         ", artifactCoordinateId: " +
         optionalText<Tsid>(state.artifactCoordinateId, [](const Tsid& id) { return id.toString(); }) +
         ", formulaResult: " +
         optionalText<EvaluationResult>(state.formulaResult, [](const EvaluationResult& r) { return r.toString(); }) +
         ", formulaErrors: " + errors + ", editMode: " + toString(state.editMode) + ")";
}

std::size_t hashOf(const FormulaState& state) {
  std::size_t seed = std::hash<int>()(static_cast<int>(state.kind));
  for (const auto& c : state.contexts) {
    combine(seed, c ? std::hash<std::string>()(c->name) ^ std::hash<std::int64_t>()(c->artifactId.toLong()) : 0);
  }
  if (!state.loaded()) return seed;
  if (state.errorMessage) combine(seed, std::hash<std::string>()(state.errorMessage->message));
  combine(seed, std::hash<std::string>()(state.formula));
  if (state.humanReadableFormula) combine(seed, std::hash<std::string>()(*state.humanReadableFormula));
  if (state.artifactCoordinateId) combine(seed, std::hash<std::int64_t>()(state.artifactCoordinateId->toLong()));
  if (state.formulaResult) combine(seed, std::hash<std::string>()(state.formulaResult->toString()));
  if (state.formulaErrors) {
    for (const auto& e : *state.formulaErrors) combine(seed, std::hash<std::string>()(e.toString()));
  }
  combine(seed, std::hash<int>()(static_cast<int>(state.editMode)));
  return seed;
}

std::string InitializeFormula::toString() const {
  return "FormulaEvent.initialize(artifactCoordinateId: " +
         optionalText<Tsid>(artifactCoordinateId, [](const Tsid& id) { return id.toString(); }) + ")";
}
bool InitializeFormula::sameAs(const FormulaEvent& other) const {
  auto* o = dynamic_cast<const InitializeFormula*>(&other);
  return o && typeid(*o) == typeid(*this) && o->artifactCoordinateId == artifactCoordinateId;
}

std::string UpdateFormula::toString() const {
  return "FormulaEvent.update(formula: " + formula + ", callbackOnSuccess: " +
         (callbackOnSuccess ? std::string("Closure") : std::string("null")) + ")";
}
bool UpdateFormula::sameAs(const FormulaEvent& other) const {
  auto* o = dynamic_cast<const UpdateFormula*>(&other);
  return o && typeid(*o) == typeid(*this) && o->formula == formula && o->callbackIdentity == callbackIdentity;
}

std::string ChangeFormulaEditMode::toString() const {
  return "FormulaEvent.changeViewMode(mode: " + flows::toString(mode) + ")";
}
bool ChangeFormulaEditMode::sameAs(const FormulaEvent& other) const {
  auto* o = dynamic_cast<const ChangeFormulaEditMode*>(&other);
  return o && typeid(*o) == typeid(*this) && o->mode == mode;
}

Future<std::optional<FormulaEditMode>> FormulaPreferencesManager::getPreferredEditMode() {
  auto stored = co_await preferences_->getString(kFlowsModule, kEditModeKey);
  if (stored == std::optional<std::string>("basic")) co_return FormulaEditMode::basic;
  if (stored == std::optional<std::string>("pro")) co_return FormulaEditMode::pro;
  co_return std::nullopt;
}

Future<void> FormulaPreferencesManager::setPreferredEditMode(FormulaEditMode mode) {
  return preferences_->setString(kFlowsModule, kEditModeKey, modeName(mode));
}

FormulaBloc::FormulaBloc(Services services, FormulaContexts contexts, Tsid scope, bool ownsScope)
    : Bloc(stateOf(FormulaStateKind::initial, std::move(contexts))),
      services_(std::move(services)),
      scope_(scope),
      ownsScope_(ownsScope) {
  if (!services_.texts) services_.texts = []() -> const FlowsLocalizations& { return flowsLocalizationsEn(); };
}

FormulaBloc::~FormulaBloc() {
  evaluation_.cancel().ignore();
  readable_.cancel().ignore();
}

std::shared_ptr<FormulaBloc> FormulaBloc::create(Services services, std::optional<Tsid> artifactCoordinateId,
                                                 FormulaContexts contexts, std::optional<Tsid> resolverScopeId) {
  static platform::tsid::TsidGenerator scopes;
  const bool owns = !artifactCoordinateId && !resolverScopeId;
  const Tsid scope = artifactCoordinateId ? *artifactCoordinateId : resolverScopeId ? *resolverScopeId : scopes.next();
  std::shared_ptr<FormulaBloc> bloc(new FormulaBloc(std::move(services), std::move(contexts), scope, owns));
  bloc->registerHandlers();
  bloc->add(InitializeFormula(artifactCoordinateId));
  return bloc;
}

void FormulaBloc::registerHandlers() {
  std::weak_ptr<FormulaBloc> weak = weak_from_this();
  on<InitializeFormula>([weak](const InitializeFormula& e, auto&) {
    auto self = weak.lock();
    return self ? self->initialize(e.artifactCoordinateId) : Future<void>::value();
  });
  on<UpdateFormula>(
      [weak](const UpdateFormula& e, auto&) {
        auto self = weak.lock();
        return self ? self->update(e.formula, e.callbackOnSuccess) : Future<void>::value();
      },
      platform::bloc::Transformer::sequential);
  onSync<WatchFormulaEvaluation>([weak](const WatchFormulaEvaluation&, auto&) {
    if (auto self = weak.lock()) self->watchEvaluation();
  });
  onSync<WatchHumanReadableFormula>([weak](const WatchHumanReadableFormula&, auto&) {
    if (auto self = weak.lock()) self->watchReadable();
  });
  on<ChangeFormulaEditMode>([weak](const ChangeFormulaEditMode& e, auto&) {
    auto self = weak.lock();
    return self ? self->changeEditMode(e.mode) : Future<void>::value();
  });
}

namespace {
// An event the state does not take names the state it came in: "... (Loading)".
std::string inState(const char* text, const FormulaState& state) {
  const char* name = state.kind == FormulaStateKind::initial   ? "Initial"
                     : state.kind == FormulaStateKind::loading ? "Loading"
                                                               : "Loaded";
  return std::string(text) + name + ")";
}
}  // namespace

Future<void> FormulaBloc::changeEditMode(FormulaEditMode mode) {
  auto self = shared_from_this();
  if (!state().loaded()) throw FormulaStateError("Received change of edit mode in state different from loaded");
  if (services_.preferences) co_await services_.preferences->setPreferredEditMode(mode);
  if (isClosed()) co_return;
  auto next = state();
  next.editMode = mode;
  emit(std::move(next));
}

Future<void> FormulaBloc::initialize(std::optional<Tsid> id) {
  auto self = shared_from_this();
  if (state().kind != FormulaStateKind::initial) {
    throw FormulaStateError(inState("Received initializer event in state different from initial (", state()));
  }
  emit(stateOf(FormulaStateKind::loading, state().contexts));
  std::optional<FormulaEditMode> preferred;
  if (services_.preferences) preferred = co_await services_.preferences->getPreferredEditMode();
  auto loaded = stateOf(FormulaStateKind::loaded, state().contexts);
  loaded.editMode = preferred.value_or(FormulaEditMode::basic);
  if (!id) {
    if (!isClosed()) emit(std::move(loaded));
    co_return;
  }
  auto formula = co_await services_.formulas->getFormulaByArtifactCoordinateId(*id);
  if (isClosed()) co_return;
  if (formula) loaded.formula = withoutBlanks(formula->formula);
  loaded.artifactCoordinateId = id;
  emit(std::move(loaded));
  add(WatchFormulaEvaluation());
  add(WatchHumanReadableFormula());
}

FormulaState FormulaBloc::withError(const std::string& message) const {
  auto next = state();
  next.errorMessage = ErrorMessage{message, services_.clock(), false};
  return next;
}

Future<void> FormulaBloc::update(std::string text, std::function<void(Tsid, std::string)> callback) {
  auto self = shared_from_this();
  if (!state().loaded()) {
    throw FormulaStateError(inState("Received update event in state different from loaded (", state()));
  }
  const auto& texts = services_.texts();
  // The stored form is the converted text itself, "=" first: every stored formula of the club begins so and every
  // reader expects it; the formatter (which drops the "=") serves display only. A conversion that fails, not only
  // one that does not parse, is reported to the user like an invalid formula instead of ending unseen.
  std::optional<std::string> stored;
  try {
    auto converting = convertToTsidFormula(text, services_.orchestrator->resolverFor(scope_), state().contexts);
    stored = co_await converting;
  } catch (const std::exception&) {
    stored.reset();
  }
  if (isClosed()) co_return;
  if (!stored) {
    emit(withError(texts.errorValidatingFormula()));
    co_return;
  }
  const auto id = state().artifactCoordinateId;
  std::optional<FormulaDto> saved;
  if (id) {
    saved = co_await services_.formulas->updateFormula(*id, state().contexts, *stored);
  } else {
    saved = co_await services_.formulas->createFormula(state().contexts, *stored);
  }
  if (isClosed()) co_return;
  if (!saved) {
    emit(withError(texts.localeName() == "pt" ? "Erro ao guardar fórmula" : "Error saving formula"));
    co_return;
  }
  if (!id && callback) callback(saved->artifactCoordinate.id, saved->formula);
  // A fresh state: the result, errors and readable text of the replaced formula are not this one's. The edit mode
  // and any failure state are taken from the state current now, so a mode changed during the save is kept.
  auto next = stateOf(FormulaStateKind::loaded, state().contexts);
  next.formula = formatted(withoutBlanks(saved->formula));
  next.artifactCoordinateId = saved->artifactCoordinate.id;
  next.editMode = state().editMode;
  emit(std::move(next));
  add(WatchFormulaEvaluation());
  add(WatchHumanReadableFormula());
}

void FormulaBloc::watchEvaluation() {
  if (!state().loaded()) {
    throw FormulaStateError(inState("Received watch evaluation event in state different from loaded (", state()));
  }
  evaluation_.cancel().ignore();
  std::weak_ptr<FormulaBloc> weak = weak_from_this();
  // A stored formula evaluates in its own scope; the text of the state is in the stored form.
  evaluation_ = services_.orchestrator->watchEvaluation(withoutBlanks(state().formula), scope_)
                    .listen([weak](EvaluationOutcome outcome) {
                      auto self = weak.lock();
                      if (!self || self->isClosed() || !self->state().loaded()) return;
                      auto next = self->state();
                      if (outcome.errors.empty()) {
                        next.formulaResult = outcome.result;
                        next.formulaErrors.reset();
                      } else {
                        next.formulaResult.reset();
                        next.formulaErrors = outcome.errors;
                      }
                      self->emit(std::move(next));
                    });
}

void FormulaBloc::watchReadable() {
  if (!state().loaded()) {
    throw FormulaStateError(
        inState("Received watch human readable formula event in state different from loaded (", state()));
  }
  readable_.cancel().ignore();
  std::weak_ptr<FormulaBloc> weak = weak_from_this();
  readable_ = services_.orchestrator->watchHumanReadableFormula(state().formula, state().contexts, scope_)
                  .listen([weak](std::string readable) {
                    auto self = weak.lock();
                    if (!self || self->isClosed() || !self->state().loaded()) return;
                    auto next = self->state();
                    next.humanReadableFormula = formatted(readable);
                    self->emit(std::move(next));
                  });
}

platform::async::Future<void> FormulaBloc::close() {
  auto self = shared_from_this();
  evaluation_.cancel().ignore();
  readable_.cancel().ignore();
  if (ownsScope_) co_await services_.orchestrator->cleanScope(scope_);
  co_await Bloc::close();
}

}  // namespace veltra::flows
