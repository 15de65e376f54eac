#include "veltra/flows/formulas/formula_resolution.h"

#include <set>

#include "antlr/parsing.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/flows/formulas/formula_conversion.h"
#include "veltra/flows/formulas/formula_errors.h"
#include "veltra/flows/formulas/formula_evaluation.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::flows {

std::string pathListForm(const FormulaPath& path) {
  std::string out = "[";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += ", ";
    out += path[i] ? path[i]->toString() : std::string("null");
  }
  return out + "]";
}

PathResolversFetch pathResolversFromLocator(platform::locator::Locator* locator) {
  return [locator](Tsid scopeId) {
    std::vector<std::shared_ptr<DataReferencePathResolver>> out;
    if (!locator) return out;
    std::vector<std::shared_ptr<DataReferencePathResolverFactory>> factories;
    try {
      factories = locator->getAll<DataReferencePathResolverFactory>();
    } catch (const platform::locator::LocatorStateError&) {
      return out;  // no feature offers paths
    }
    for (const auto& factory : factories) {
      if (factory && factory->create) out.push_back(factory->create(scopeId));
    }
    return out;
  };
}

Future<std::vector<DataReference>> extractDataReferences(std::string text,
                                                         std::shared_ptr<DataReferenceResolver> /*resolver*/) {
  // As decoding finds them, without its output text and positions: reading them needs no resolver.
  auto references = detail::dataReferencesOf(text);
  co_return references ? std::move(*references) : std::vector<DataReference>{};
}

namespace {

using PathResolverPtr = std::shared_ptr<DataReferencePathResolver>;

bool prefixMatches(DataReferencePathResolver& resolver, const std::string& name) {
  const std::string wanted = core::normalize(name);
  for (const auto& form : resolver.allSupportedLocalizedFormsOfPrefix()) {
    if (form && core::normalize(form->name()) == wanted) return true;
  }
  return false;
}

class DataReferenceResolverImpl final : public ScopedDataReferenceResolver,
                                        public std::enable_shared_from_this<DataReferenceResolverImpl> {
 public:
  DataReferenceResolverImpl(Tsid scope, PathResolversFetch fetch, StoredFormulaText stored, TextsSource texts)
      : scope_(scope), fetch_(std::move(fetch)), stored_(std::move(stored)), texts_(std::move(texts)) {}

  Tsid scopeId() const override { return scope_; }

  Future<std::optional<std::string>> validate(DataReference reference, bool editing) override {
    const auto& texts = texts_();
    if (reference.path.empty()) co_return texts.pathIsEmpty();
    PathResolverPtr resolver = byPath(reference.path, false, false);
    if (!resolver) co_return texts.noResolverFoundForPath() + " " + pathListForm(reference.path);
    co_return co_await resolver->validatePath(reference.path, editing);
  }

  Future<bool> hasCircularReference(DataReference reference) override {
    auto self = shared_from_this();
    std::set<Tsid> visited;
    visited.insert(scope_);
    co_return co_await self->circular(std::move(reference), std::move(visited));
  }

  Future<bool> supportsAggregate(DataReference reference) override {
    auto self = shared_from_this();
    co_return co_await byPath(reference.path)->supportsAggregate(reference.path);
  }

  Future<FormulaValue> resolve(DataReference reference) override {
    auto self = shared_from_this();
    if (reference.path.empty()) co_return FormulaValue();
    co_return co_await byPath(reference.path)->getValueForPath(reference.path);
  }

  Future<FormulaValue> resolveAggregate(DataReference reference) override {
    auto self = shared_from_this();
    co_return co_await byPath(reference.path)->resolveAggregate(reference.path);
  }

  Future<DataReference> replaceTsidPathComponents(DataReference reference, std::map<Tsid, Tsid> ids) override {
    auto self = shared_from_this();
    auto path = co_await byPath(reference.path)->replaceTsidPathComponents(reference.path, std::move(ids));
    co_return DataReference{std::move(path)};
  }

  Future<DataReference> resolveToTsidPath(DataReference reference, FormulaContexts contexts) override {
    auto self = shared_from_this();
    auto resolver = forContexts(reference.path, contexts, false, true);
    auto path = co_await resolver->resolveToTsidPath(reference.path, contexts, true, std::make_shared<PathOverrides>());
    co_return DataReference{std::move(path)};
  }

  Future<DataReference> resolveFromTsidPath(DataReference reference, FormulaContexts contexts) override {
    auto self = shared_from_this();
    auto path = co_await byPath(reference.path)->resolveFromTsidPath(reference.path, contexts, true,
                                                                     std::make_shared<PathOverrides>());
    co_return DataReference{std::move(path)};
  }

  Stream<PathResolverEventPtr> watchPathComponent(DataReference reference) override {
    try {
      return byPath(reference.path)->watchPathComponent(reference.path);
    } catch (...) {
      return Stream<PathResolverEventPtr>::error(std::current_exception());
    }
  }

  Future<AutocompleteOptions> supportedSubPathsForPath(FormulaPath path, FormulaContexts contexts) override {
    auto self = shared_from_this();
    if (path.empty() && contexts.empty()) {
      const core::Locale locale(std::string(texts_().localeName()));
      AutocompleteOptions out;
      for (const auto& resolver : resolvers()) {
        std::string name = resolver->referenceName(locale);
        out.push_back(std::make_shared<const core::FormulaAutocompleteOptionOthers>(
            name, std::make_shared<const core::NamedPathComponent>(name)));
      }
      co_return out;
    }
    auto resolver = forContexts(path, contexts, true, true);
    co_return co_await resolver->supportedSubPathsForPath(path, contexts, std::make_shared<PathOverrides>(), false);
  }

  Future<bool> isReferenceResolvable(DataReference reference, FormulaContexts contexts) override {
    co_return forContexts(reference.path, contexts, true, false) != nullptr;
  }

  Future<AutocompleteOptions> localizedInitialPaths(core::Locale locale) override {
    auto self = shared_from_this();
    AutocompleteOptions out;
    const auto all = resolvers();  // a copy: close() may drop the list while this waits
    for (const auto& resolver : all) {
      auto initial = co_await resolver->supportedInitialPaths();
      if (initial.empty()) continue;
      auto prefix = resolver->getLocalizedFormOfPrefix(locale);
      out.push_back(std::make_shared<const core::FormulaAutocompleteOptionInitialPaths>(prefix->name(), prefix));
    }
    co_return out;
  }

  Future<void> close() override {
    auto fetched = std::move(resolvers_);
    resolvers_.reset();
    if (!fetched) co_return;
    for (const auto& resolver : *fetched) {
      try {
        co_await resolver->close();
      } catch (...) {
      }
    }
  }

 private:
  const std::vector<PathResolverPtr>& resolvers() {
    if (!resolvers_) resolvers_ = fetch_ ? fetch_(scope_) : std::vector<PathResolverPtr>{};
    return *resolvers_;
  }

  // The first path resolver whose prefix names the path's first part.
  PathResolverPtr byPath(const FormulaPath& path, bool throwIfNotFound = true, bool requireNamed = true) {
    const auto* first = path.empty() ? nullptr : dynamic_cast<const core::NamedPathComponent*>(path.front().get());
    if (!first) {
      if (!requireNamed) return nullptr;
      throw FormulaArgumentError("path", "First component should be a NamedPathComponent");
    }
    for (const auto& resolver : resolvers()) {
      if (prefixMatches(*resolver, first->name())) return resolver;
    }
    if (throwIfNotFound) throw FormulaArgumentError("path", "No resolver found for path " + first->toString());
    return nullptr;
  }

  // By the first part when it names a feature, else by the first context whose name is a feature's prefix.
  PathResolverPtr forContexts(const FormulaPath& path, const FormulaContexts& contexts, bool ignoreEmptyPath,
                              bool throwIfNotFound) {
    if (path.empty() && !ignoreEmptyPath) throw FormulaArgumentError("path", "Path cannot be empty");
    if (!path.empty()) {
      if (dynamic_cast<const core::NamedPathComponent*>(path.front().get())) {
        if (auto found = byPath(path, false)) return found;
      }
    }
    for (const auto& context : contexts) {
      if (!context) continue;
      for (const auto& resolver : resolvers()) {
        if (prefixMatches(*resolver, context->name)) return resolver;
      }
    }
    if (throwIfNotFound) {
      throw FormulaArgumentError(
          "path", "No resolver found for path. Path does not start with a feature name and no matching context found.");
    }
    return nullptr;
  }

  // Depth first; each branch carries its own copy of the formulas met on its chain.
  Future<bool> circular(DataReference reference, std::set<Tsid> visited) {
    auto self = shared_from_this();
    // Any path no feature serves, an unnamed first part included, is refused with the cycle check's own text.
    auto resolver = byPath(reference.path, false, false);
    if (!resolver) {
      const std::string first = reference.path.empty() || !reference.path.front()
                                    ? std::string("[]")
                                    : reference.path.front()->toString();
      throw FormulaArgumentError("path", "Cannot check for cycles: no resolver found for path " + first);
    }
    auto target = co_await resolver->getFormulaArtifactCoordinateIdForPath(reference.path);
    if (!target) co_return false;
    if (visited.count(*target)) co_return true;
    if (!stored_) co_return false;
    auto text = co_await stored_(*target);
    if (!text) throw FormulaStateError("Formula not found for coordinate " + target->toDecimal());
    auto references = co_await extractDataReferences(*text, self);
    if (references.empty()) co_return false;
    auto chain = visited;
    chain.insert(*target);
    for (auto& next : references) {
      if (co_await self->circular(next, chain)) co_return true;
    }
    co_return false;
  }

  Tsid scope_;
  PathResolversFetch fetch_;
  StoredFormulaText stored_;
  TextsSource texts_;
  std::optional<std::vector<PathResolverPtr>> resolvers_;
};

struct ReferenceWatchState {
  std::string text;
  std::shared_ptr<ScopedDataReferenceResolver> resolver;
  TextsSource texts;
  platform::async::StreamController<EvaluationOutcome> out;
  std::vector<platform::async::StreamSubscription> watches;
  std::vector<SemanticError> stopErrors;
  std::size_t queued = 0;
  bool running = false;
  bool cancelled = false;
};

EvaluationOptions optionsFor(const ReferenceWatchState& state) {
  EvaluationOptions options;
  options.resolver = state.resolver;
  options.texts = &state.texts();
  return options;
}

// One change at a time: the next evaluation starts when the previous outcome is out.
Future<void> drain(std::shared_ptr<ReferenceWatchState> state) {
  state->running = true;
  while (state->queued > 0 && !state->cancelled) {
    --state->queued;
    std::optional<Future<EvaluationOutcome>> evaluating;
    {
      // Values bound to the notifying context (the broker's event scope) must not reach the evaluation.
      platform::async::Zone::Enter fresh(platform::async::Zone::root());
      evaluating.emplace(evaluateFormula(state->text, optionsFor(*state)));
    }
    EvaluationOutcome outcome;
    try {
      outcome = co_await *evaluating;
    } catch (...) {
      if (!state->cancelled) state->out.addError(std::current_exception());
      continue;
    }
    if (state->cancelled) break;
    for (const auto& e : state->stopErrors) outcome.errors.push_back(e);
    state->out.add(std::move(outcome));
  }
  state->running = false;
}

void changed(const std::shared_ptr<ReferenceWatchState>& state) {
  ++state->queued;
  if (!state->running) drain(state).ignore();
}

Future<void> startWatch(std::shared_ptr<ReferenceWatchState> state) {
  auto first = co_await evaluateFormula(state->text, optionsFor(*state));
  if (state->cancelled) co_return;
  state->out.add(std::move(first));
  auto decoded = co_await decodeFormula(state->text, state->resolver, {}, DecoderOptions());
  if (state->cancelled) co_return;
  if (!decoded) {
    state->out.close().ignore();
    co_return;
  }
  std::weak_ptr<ReferenceWatchState> weak = state;
  for (std::size_t i = 0; i < decoded->dataReferences.size(); ++i) {
    auto position = decoded->referencePositions[i];
    auto stream = state->resolver->watchPathComponent(decoded->dataReferences[i]);
    state->watches.push_back(stream.listen(
        [weak](PathResolverEventPtr event) {
          auto s = weak.lock();
          if (!s || s->cancelled) return;
          if (dynamic_cast<const core::UpdatedValueEvent*>(event.get())) changed(s);
        },
        [weak, position](std::exception_ptr error) {
          auto s = weak.lock();
          if (!s || s->cancelled) return;
          try {
            std::rethrow_exception(error);
          } catch (const std::logic_error&) {
            // A programming error reaches the listener as it is.
            s->out.addError(error);
            return;
          } catch (const std::exception& e) {
            platform::logging::Logger("FormulaUtilityServiceImpl").warning("Reference watch failed", e.what());
          } catch (...) {
            s->out.addError(error);
            return;
          }
          s->stopErrors.push_back(SemanticError{SemanticErrorCode::unresolvedReference,
                                                s->texts().referencedValueUnreadable(), position.first,
                                                position.second});
          changed(s);
        }));
  }
}

}  // namespace

std::shared_ptr<ScopedDataReferenceResolver> makeDataReferenceResolver(Tsid scopeId, PathResolversFetch fetch,
                                                                       StoredFormulaText storedFormula,
                                                                       TextsSource texts) {
  if (!texts) texts = []() -> const FlowsLocalizations& { return flowsLocalizationsEn(); };
  return std::make_shared<DataReferenceResolverImpl>(scopeId, std::move(fetch), std::move(storedFormula),
                                                     std::move(texts));
}

Stream<EvaluationOutcome> watchEvaluation(std::string text, std::shared_ptr<ScopedDataReferenceResolver> resolver,
                                          TextsSource texts) {
  auto state = std::make_shared<ReferenceWatchState>();
  state->text = std::move(text);
  state->resolver = std::move(resolver);
  state->texts = texts ? std::move(texts) : TextsSource([]() -> const FlowsLocalizations& { return flowsLocalizationsEn(); });
  std::weak_ptr<ReferenceWatchState> weak = state;
  state->out.setOnListen([weak] {
    if (auto s = weak.lock()) startWatch(s).ignore();
  });
  state->out.setOnCancel([weak] {
    auto s = weak.lock();
    if (!s) return;
    s->cancelled = true;
    for (auto& w : s->watches) w.cancel().ignore();
    s->watches.clear();
  });
  // The state lives as long as the stream is held or listened to.
  auto stream = state->out.stream();
  auto listen = [state, stream](platform::async::StreamHandlers<EvaluationOutcome> h) {
    auto sub = stream.listen(std::move(h));
    return platform::async::StreamSubscription(sub.impl(), state);
  };
  return Stream<EvaluationOutcome>(
      std::make_shared<platform::async::detail::LazySource<EvaluationOutcome>>(std::move(listen), false));
}

// A watch shared by every listener of one scope and text: keeps the latest outcome for new listeners.
struct FormulaResolutionOrchestrator::SharedWatch {
  platform::async::StreamSubscription source;
  std::optional<EvaluationOutcome> latest;
  std::vector<platform::async::StreamController<EvaluationOutcome>> listeners;
  bool done = false;

  void closeAll() {
    done = true;
    source.cancel().ignore();
    auto all = std::move(listeners);
    listeners.clear();
    for (auto& l : all) l.close().ignore();
  }
};

FormulaResolutionOrchestrator::FormulaResolutionOrchestrator(ResolverFactory factory, TextsSource texts)
    : factory_(std::move(factory)), texts_(std::move(texts)) {
  if (!texts_) texts_ = []() -> const FlowsLocalizations& { return flowsLocalizationsEn(); };
}

FormulaResolutionOrchestrator::~FormulaResolutionOrchestrator() {
  logout_.cancel().ignore();
  for (auto& [key, watch] : watches_) watch->closeAll();
}

std::shared_ptr<FormulaResolutionOrchestrator> FormulaResolutionOrchestrator::create(
    ResolverFactory factory, TextsSource texts, std::shared_ptr<core::EventBroker> broker) {
  std::shared_ptr<FormulaResolutionOrchestrator> self(
      new FormulaResolutionOrchestrator(std::move(factory), std::move(texts)));
  if (broker) {
    std::weak_ptr<FormulaResolutionOrchestrator> weak = self;
    self->logout_ = broker
                        ->subscribe("flows", "formula_resolution_orchestrator_logout",
                                    core::eventTypes<core::LoggedOutEvent>(), false)
                        .listen([weak](core::EventPtr) {
                          if (auto s = weak.lock()) s->clearAllCaches().ignore();
                        });
  }
  return self;
}

std::shared_ptr<ScopedDataReferenceResolver> FormulaResolutionOrchestrator::resolverFor(Tsid scopeId) {
  auto it = resolvers_.find(scopeId);
  if (it != resolvers_.end()) return it->second;
  auto made = factory_(scopeId);
  resolvers_.emplace(scopeId, made);
  return made;
}

Future<EvaluationOutcome> FormulaResolutionOrchestrator::evaluate(std::string text, Tsid scopeId) {
  auto key = std::make_pair(scopeId, text);
  auto it = pending_.find(key);
  if (it != pending_.end()) return it->second;
  EvaluationOptions options;
  options.resolver = resolverFor(scopeId);
  options.texts = &texts_();
  auto started = evaluateFormula(std::move(text), std::move(options));
  if (started.isCompleted()) return started;
  pending_.emplace(key, started);
  std::weak_ptr<FormulaResolutionOrchestrator> weak = shared_from_this();
  started.onComplete([weak, key, started](const Future<EvaluationOutcome>&) {
    auto self = weak.lock();
    if (!self) return;
    auto found = self->pending_.find(key);
    if (found != self->pending_.end() && found->second.isCompleted()) self->pending_.erase(found);
  });
  return started;
}

Stream<EvaluationOutcome> FormulaResolutionOrchestrator::watchEvaluation(std::string text, Tsid scopeId) {
  std::weak_ptr<FormulaResolutionOrchestrator> weak = shared_from_this();
  auto key = std::make_pair(scopeId, std::move(text));
  auto listen = [weak, key](platform::async::StreamHandlers<EvaluationOutcome> h) {
    platform::async::StreamController<EvaluationOutcome> mine;
    auto self = weak.lock();
    if (!self) {
      mine.close().ignore();
      return mine.stream().listen(std::move(h));
    }
    auto& watch = self->watches_[key];
    if (!watch) {
      watch = std::make_shared<SharedWatch>();
      std::weak_ptr<SharedWatch> shared = watch;
      auto forward = [shared](auto&& apply) {
        if (auto w = shared.lock()) {
          auto listeners = w->listeners;
          for (auto& l : listeners) apply(l);
        }
      };
      watch->source = flows::watchEvaluation(key.second, self->resolverFor(key.first), self->texts_)
                          .listen(
                              [shared, forward](EvaluationOutcome outcome) {
                                if (auto w = shared.lock()) w->latest = outcome;
                                forward([&](auto& l) { l.add(outcome); });
                              },
                              [forward](std::exception_ptr e) { forward([&](auto& l) { l.addError(e); }); },
                              [shared] {
                                if (auto w = shared.lock()) {
                                  w->done = true;
                                  auto all = w->listeners;
                                  for (auto& l : all) l.close().ignore();
                                }
                              });
    }
    if (watch->latest) mine.add(*watch->latest);
    if (watch->done) {
      mine.close().ignore();
    } else {
      watch->listeners.push_back(mine);
      std::weak_ptr<SharedWatch> shared = watch;
      auto weakMine = mine.weak();
      mine.setOnCancel([shared, weakMine] {
        auto w = shared.lock();
        auto self = platform::async::StreamController<EvaluationOutcome>::lock(weakMine);
        if (w && self) std::erase(w->listeners, *self);
      });
    }
    return mine.stream().listen(std::move(h));
  };
  return Stream<EvaluationOutcome>(
      std::make_shared<platform::async::detail::LazySource<EvaluationOutcome>>(std::move(listen), false));
}

Stream<std::string> FormulaResolutionOrchestrator::watchHumanReadableFormula(std::string text, FormulaContexts contexts,
                                                                             Tsid scopeId) {
  auto resolver = resolverFor(scopeId);
  platform::async::StreamController<std::string> out;
  auto subs = std::make_shared<std::vector<platform::async::StreamSubscription>>();
  auto weakOut = out.weak();
  auto emit = [resolver, text, contexts, weakOut]() {
    toHumanReadable(text, resolver, contexts)
        .then([weakOut](std::string readable) {
          auto out = platform::async::StreamController<std::string>::lock(weakOut);
          if (out && !out->isClosed()) out->add(std::move(readable));
        })
        .ignore();
  };
  out.setOnListen([resolver, text, emit, subs] {
    emit();
    extractDataReferences(text, resolver)
        .then([resolver, emit, subs](std::vector<DataReference> references) {
          for (auto& r : references) {
            subs->push_back(resolver->watchPathComponent(r).listen(
                [emit](PathResolverEventPtr event) {
                  if (dynamic_cast<const core::UpdatedNamedPathEvent*>(event.get())) emit();
                },
                [](std::exception_ptr) {}));
          }
        })
        .ignore();
  });
  out.setOnCancel([subs] {
    for (auto& s : *subs) s.cancel().ignore();
    subs->clear();
  });
  return out.stream();
}

Future<void> FormulaResolutionOrchestrator::cleanScope(Tsid scopeId) {
  auto self = shared_from_this();
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (it->first.first == scopeId) {
      it->second->closeAll();
      it = watches_.erase(it);
    } else {
      ++it;
    }
  }
  // Evaluations under way read through the resolver closed below: later callers start their own.
  std::erase_if(pending_, [&](const auto& entry) { return entry.first.first == scopeId; });
  auto found = resolvers_.find(scopeId);
  if (found == resolvers_.end()) co_return;
  auto resolver = found->second;
  resolvers_.erase(found);
  co_await resolver->close();
}

Future<void> FormulaResolutionOrchestrator::clearAllCaches() {
  auto self = shared_from_this();
  platform::logging::Logger("FormulaResolutionOrchestrator").fine("clearAllCaches triggered");
  pending_.clear();
  std::vector<Tsid> scopes;
  for (const auto& [scope, resolver] : resolvers_) scopes.push_back(scope);
  for (const auto& [key, watch] : watches_) scopes.push_back(key.first);
  for (auto scope : scopes) co_await cleanScope(scope);
}

Future<void> FormulaResolutionOrchestrator::dispose() {
  logout_.cancel().ignore();
  co_await clearAllCaches();
}

}  // namespace veltra::flows
