#pragma once
// What the folder sheet's and the hierarchies editor's containers share: their texts, the states they act in, and
// how a refused tree change is logged.

#include <optional>
#include <string>
#include <type_traits>

#include "veltra/dossier/dossier_service.h"
#include "veltra/dossier/editor_texts.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::dossier {

// The editor texts in the locale the user configured.
inline const DossierEditorTexts& editorTextsOf(const DossierServicePrivate& service) {
  const auto& locale = service.dependencies().configuredLocale;
  return DossierEditorTexts::forLocale(locale ? locale() : std::nullopt);
}

// The state while the container is open and loaded; an event that comes in any other state is logged and dropped.
template <class State>
std::optional<State> editorLoadedState(const platform::bloc::Cubit<State>* bloc, platform::logging::Logger& logger) {
  return platform::bloc::loadedStateOf<State>(bloc, [&](const std::string& m) { logger.severe(m); });
}

// Whether an initializer may start: only once, from the initial state.
template <class State>
bool initializerMayStart(const platform::bloc::Cubit<State>* bloc, platform::logging::Logger& logger) {
  if (!bloc || bloc->isClosed()) return false;
  using Kind = std::remove_cvref_t<decltype(bloc->state().kind)>;
  if (bloc->state().kind == Kind::initial) return true;
  logger.severe(std::string("Received initializer event in ") + bloc->state().typeName() + " state");
  return false;
}

// Logs a refused tree change and gives the text it is shown with.
inline std::string refusalText(platform::logging::Logger& logger, const persistence::TreeHierarchyNodeViolations& e,
                               const DossierEditorTexts& texts) {
  logger.severe("Violated rule for item duplication inside hierarchy (Violation type: " + debugName(e.type()) + ")");
  return e.l10nErrorMessage(texts.languageCode);
}

}  // namespace veltra::dossier
