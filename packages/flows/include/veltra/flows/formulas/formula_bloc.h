#pragma once
// The state container behind every formula editor and display: loads a stored formula (or starts an empty one),
// keeps its result and readable text current, stores the user's edits (creating the formula on the first save)
// and remembers the preferred edit mode.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::flows {

enum class FormulaEditMode { basic, pro };
enum class FormulaStateKind { initial, loading, loaded };

struct ErrorMessage {
  std::string message;
  core::DateTime time;
  bool flag = false;
  friend bool operator==(const ErrorMessage&, const ErrorMessage&) = default;
};

struct FormulaState {
  FormulaStateKind kind = FormulaStateKind::initial;
  FormulaContexts contexts;
  std::optional<ErrorMessage> errorMessage;
  std::string formula;  // the stored (identifier) form, trimmed
  std::optional<std::string> humanReadableFormula;
  std::optional<Tsid> artifactCoordinateId;
  std::optional<EvaluationResult> formulaResult;
  std::optional<std::vector<SemanticError>> formulaErrors;
  FormulaEditMode editMode = FormulaEditMode::basic;

  bool loaded() const { return kind == FormulaStateKind::loaded; }
  friend bool operator==(const FormulaState& a, const FormulaState& b);
};

// "FormulaState.loaded(contexts: [...], errorMessage: ..., formula: ..., ...)"; initial and loading states show
// only their contexts and (absent) error message.
std::string toString(const FormulaState& state);
// Combines the kind with the fields that equality compares (initial and loading: the contexts only).
std::size_t hashOf(const FormulaState& state);
std::string toString(FormulaEditMode mode);
// The application configuration's locale; English (GB) when none is configured.
using ConfiguredLocaleSource = std::function<core::Locale()>;
// The mode's label in the locale's language: "Basic" / "Básico", "Pro" in both.
std::string label(FormulaEditMode mode, const core::Locale& locale);

// Events are values: equal when of the same kind with equal fields, each with a text form.
struct FormulaEvent {
  virtual ~FormulaEvent() = default;
  virtual std::string toString() const = 0;
  friend bool operator==(const FormulaEvent& a, const FormulaEvent& b) { return a.sameAs(b); }

 protected:
  virtual bool sameAs(const FormulaEvent& other) const = 0;
};
struct InitializeFormula : FormulaEvent {
  explicit InitializeFormula(std::optional<Tsid> id) : artifactCoordinateId(id) {}
  std::optional<Tsid> artifactCoordinateId;
  std::string toString() const override;

 protected:
  bool sameAs(const FormulaEvent& other) const override;
};
struct UpdateFormula : FormulaEvent {
  UpdateFormula(std::string formula, std::function<void(Tsid, std::string)> callback = {})
      : formula(std::move(formula)),
        callbackOnSuccess(std::move(callback)),
        callbackIdentity(callbackOnSuccess ? std::make_shared<char>() : nullptr) {}
  std::string formula;  // as the user wrote it, with names
  std::function<void(Tsid, std::string)> callbackOnSuccess;
  // The same callback: copies of one event share it, events made apart never do.
  std::shared_ptr<const void> callbackIdentity;
  std::string toString() const override;

 protected:
  bool sameAs(const FormulaEvent& other) const override;
};
struct WatchFormulaEvaluation : FormulaEvent {
  std::string toString() const override { return "FormulaEvent.watchEvaluation()"; }

 protected:
  bool sameAs(const FormulaEvent& other) const override { return dynamic_cast<const WatchFormulaEvaluation*>(&other); }
};
struct WatchHumanReadableFormula : FormulaEvent {
  std::string toString() const override { return "FormulaEvent.watchHumanReadableFormula()"; }

 protected:
  bool sameAs(const FormulaEvent& other) const override {
    return dynamic_cast<const WatchHumanReadableFormula*>(&other);
  }
};
struct ChangeFormulaEditMode : FormulaEvent {
  explicit ChangeFormulaEditMode(FormulaEditMode mode) : mode(mode) {}
  FormulaEditMode mode;
  std::string toString() const override;

 protected:
  bool sameAs(const FormulaEvent& other) const override;
};

// The preferred edit mode: "basic" or "pro" under flows-preferred_formula_edit_mode.
class FormulaPreferencesManager {
 public:
  explicit FormulaPreferencesManager(std::shared_ptr<core::UserPreferences> preferences)
      : preferences_(std::move(preferences)) {}
  Future<std::optional<FormulaEditMode>> getPreferredEditMode();
  Future<void> setPreferredEditMode(FormulaEditMode mode);

 private:
  std::shared_ptr<core::UserPreferences> preferences_;
};

class FormulaBloc : public platform::bloc::Bloc<FormulaEvent, FormulaState>,
                    public std::enable_shared_from_this<FormulaBloc> {
 public:
  struct Services {
    std::shared_ptr<FormulaService> formulas;
    std::shared_ptr<FormulaResolutionOrchestrator> orchestrator;
    std::shared_ptr<FormulaPreferencesManager> preferences;
    std::function<core::DateTime()> clock = core::currentDateTime;
    TextsSource texts;
    ConfiguredLocaleSource configuredLocale = nullptr;  // none: English (GB)
  };
  // Evaluates in the scope of the coordinate, else of the given scope, else of a fresh one it owns and cleans.
  static std::shared_ptr<FormulaBloc> create(Services services, std::optional<Tsid> artifactCoordinateId,
                                             FormulaContexts contexts, std::optional<Tsid> resolverScopeId = {});
  ~FormulaBloc() override;

  Tsid resolverScopeId() const { return scope_; }
  // The locale the application is configured with, whatever texts a view of this formula was given.
  core::Locale configuredLocale() const;
  platform::async::Future<void> close() override;

 private:
  FormulaBloc(Services services, FormulaContexts contexts, Tsid scope, bool ownsScope);
  void registerHandlers();
  Future<void> initialize(std::optional<Tsid> id);
  Future<void> update(std::string text, std::function<void(Tsid, std::string)> callback);
  Future<void> changeEditMode(FormulaEditMode mode);
  void watchEvaluation();
  void watchReadable();
  FormulaState withError(const std::string& message) const;

  Services services_;
  Tsid scope_;
  bool ownsScope_;
  platform::async::StreamSubscription evaluation_;
  platform::async::StreamSubscription readable_;
};

}  // namespace veltra::flows
