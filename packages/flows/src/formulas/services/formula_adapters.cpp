#include "veltra/flows/formulas/formula_adapters.h"

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/flows/formulas/formula_column_type.h"
#include "veltra/flows/formulas/value_parsing.h"
#include "veltra/persistence/data_sources/filters/value_type.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/models/flows/formula_filter_metadata_json.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::flows {

using platform::async::StreamController;
using platform::async::StreamSubscription;

// ---- virtual columns --------------------------------------------------------------------------------------

persistence::DynamicValue toDynamicValue(const FormulaValue& value) {
  const auto& v = value.variant();
  if (value.isList()) {
    persistence::DynamicList out;
    for (const auto& e : value.list()) out.push_back(toDynamicValue(e));
    return out;
  }
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* day = std::get_if<core::Date>(&v)) return *day;
  if (auto* moment = std::get_if<core::DateTime>(&v)) return *moment;
  if (auto* option = std::get_if<MultipleOptionEntry>(&v)) return option->id;
  if (auto* id = std::get_if<Tsid>(&v)) return *id;
  if (auto* vector = std::get_if<NumericVector>(&v)) {
    persistence::DynamicList out;
    for (float f : vector->values) out.push_back(static_cast<double>(f));
    return out;
  }
  return persistence::DynamicValue();
}

namespace {

persistence::ColumnType columnTypeOf(FormulaColumnType type) {
  switch (type) {
    case FormulaColumnType::number: return persistence::ColumnType::number;
    case FormulaColumnType::decimalNumber: return persistence::ColumnType::decimalNumber;
    case FormulaColumnType::text: return persistence::ColumnType::text;
    case FormulaColumnType::singleSelect: return persistence::ColumnType::singleSelect;
    case FormulaColumnType::multiSelect: return persistence::ColumnType::multiSelect;
    case FormulaColumnType::artifactCoordinateId: return persistence::ColumnType::artifactCoordinateId;
    case FormulaColumnType::date: return persistence::ColumnType::date;
    case FormulaColumnType::dateTime: return persistence::ColumnType::dateTime;
    case FormulaColumnType::boolean: return persistence::ColumnType::boolean;
    case FormulaColumnType::dynamic: return persistence::ColumnType::dynamic;
  }
  return persistence::ColumnType::dynamic;
}

ds::VirtualColumnResult valueResult(const EvaluationResult& result) {
  return ds::VirtualColumnResult{ds::VirtualColumnValue{columnTypeOf(result.toColumnType()), toDynamicValue(result.value())}};
}

}  // namespace

std::vector<ds::VirtualColumnResult> toVirtualColumnResults(const EvaluationOutcome& outcome) {
  if (!outcome.errors.empty()) return {ds::VirtualColumnResult{ds::VirtualColumnError{outcome.errors.front().message}}};
  if (!outcome.result.typeInfo().isMultiValue || !outcome.result.value().isList()) return {valueResult(outcome.result)};
  std::vector<ds::VirtualColumnResult> out;
  // Each element typed by itself.
  for (const auto& element : outcome.result.value().list()) {
    out.push_back(valueResult(EvaluationResult::fromResolvedValue(element)));
  }
  return out;
}

namespace {

FormulaStateError missingFormula(Tsid coordinateId) {
  return FormulaStateError("Formula not found for coordinate " + coordinateId.toDecimal());
}

Future<std::vector<ds::VirtualColumnResult>> resolveVirtual(std::shared_ptr<FormulaService> service, Tsid id) {
  auto formula = co_await service->getFormulaByArtifactCoordinateId(id);
  if (!formula) throw missingFormula(id);
  auto outcome = co_await formula->evaluate(*service->orchestrator());
  co_return toVirtualColumnResults(outcome);
}

}  // namespace

Future<std::vector<ds::VirtualColumnResult>> FormulaVirtualColumnResolver::resolve(Tsid id) {
  return resolveVirtual(service_, id);
}

namespace {

struct VirtualColumnWatch {
  StreamController<std::vector<ds::VirtualColumnResult>> out;
  StreamSubscription formulas;
  StreamSubscription evaluation;
  bool formulasDone = false;
  bool evaluating = false;
};

}  // namespace

Stream<std::vector<ds::VirtualColumnResult>> FormulaVirtualColumnResolver::watch(Tsid id) {
  auto service = service_;
  auto state = std::make_shared<VirtualColumnWatch>();
  std::weak_ptr<VirtualColumnWatch> weak = state;
  // An edited formula replaces the one followed: a shared evaluation watch does not end by itself, so waiting for
  // it to end would keep the column on the old formula's results.
  state->out.setOnListen([weak, service, id] {
    auto s = weak.lock();
    if (!s) return;
    s->formulas = service->watchFormulaByCoordinateId(id).listen(
        [weak, service](FormulaDto formula) {
          auto s = weak.lock();
          if (!s) return;
          s->evaluation.cancel().ignore();
          s->evaluating = true;
          s->evaluation = formula.watchEvaluation(*service->orchestrator())
                              .listen(
                                  [weak](EvaluationOutcome outcome) {
                                    if (auto s = weak.lock()) s->out.add(toVirtualColumnResults(outcome));
                                  },
                                  [weak](std::exception_ptr e) {
                                    if (auto s = weak.lock()) s->out.addError(e);
                                  },
                                  [weak] {
                                    auto s = weak.lock();
                                    if (!s) return;
                                    s->evaluating = false;
                                    if (s->formulasDone) s->out.close().ignore();
                                  });
        },
        [weak](std::exception_ptr e) {
          if (auto s = weak.lock()) s->out.addError(e);
        },
        [weak] {
          auto s = weak.lock();
          if (!s) return;
          s->formulasDone = true;
          if (!s->evaluating) s->out.close().ignore();
        });
  });
  state->out.setOnCancel([weak] {
    auto s = weak.lock();
    if (!s) return;
    s->formulas.cancel().ignore();
    s->evaluation.cancel().ignore();
  });
  // The state lives as long as the stream is held or listened to.
  auto stream = state->out.stream();
  auto listen = [state, stream](platform::async::StreamHandlers<std::vector<ds::VirtualColumnResult>> h) {
    auto sub = stream.listen(std::move(h));
    return StreamSubscription(sub.impl(), state);
  };
  return Stream<std::vector<ds::VirtualColumnResult>>(
      std::make_shared<platform::async::detail::LazySource<std::vector<ds::VirtualColumnResult>>>(std::move(listen),
                                                                                               false));
}

Future<Tsid> FormulaVirtualColumnResolver::clone(Tsid id, std::map<Tsid, Tsid> idMap) {
  auto copy = co_await service_->cloneFormula(id, std::move(idMap));
  co_return copy.artifactCoordinate.id;
}

// ---- filter values ----------------------------------------------------------------------------------------

FormulaDynamicFilterMetadata FormulaDynamicFilterMetadata::fromResolverMetadata(
    const ds::DynamicFilterResolverMetadata& metadata) {
  FormulaDynamicFilterMetadata out;
  std::optional<Tsid> stored;
  if (metadata.data.is_object() && metadata.data.contains("formula")) {
    out.formula = persistence::readFilterFormula(metadata.data.at("formula"));
    if (metadata.data.contains("artifact_coordinate_id")) {
      stored = persistence::readFilterArtifactCoordinateId(metadata.data.at("artifact_coordinate_id"));
    }
  }
  out.artifactCoordinateId = metadata.artifactCoordinateId ? metadata.artifactCoordinateId : stored;
  return out;
}

persistence::Json FormulaDynamicFilterMetadata::toJson() const {
  persistence::Json out = persistence::Json::object();
  out["formula"] = formula;
  out["artifact_coordinate_id"] = artifactCoordinateId ? persistence::Json(artifactCoordinateId->toDecimal()) : nullptr;
  return out;
}

ds::DynamicFilterResolverMetadata FormulaDynamicFilterMetadata::toResolverMetadata(bool isValid) const {
  return ds::DynamicFilterResolverMetadata{kFormulaFilterResolverName, toJson(), isValid, artifactCoordinateId};
}

namespace {

std::optional<ds::FilterRawValue> toRawValue(const FormulaValue& value) {
  const auto& v = value.variant();
  if (value.isList()) {
    ds::FilterRawValue::List out;
    for (const auto& e : value.list()) {
      if (auto raw = toRawValue(e)) out.push_back(std::move(*raw));
    }
    return ds::FilterRawValue(std::move(out));
  }
  if (auto* i = std::get_if<std::int64_t>(&v)) return ds::FilterRawValue(*i);
  if (auto* d = std::get_if<double>(&v)) return ds::FilterRawValue(*d);
  if (auto* s = std::get_if<std::string>(&v)) return ds::FilterRawValue(*s);
  if (auto* b = std::get_if<bool>(&v)) return ds::FilterRawValue(*b);
  if (auto* day = std::get_if<core::Date>(&v)) return ds::FilterRawValue(*day);
  if (auto* moment = std::get_if<core::DateTime>(&v)) return ds::FilterRawValue(*moment);
  if (auto* option = std::get_if<MultipleOptionEntry>(&v)) {
    return ds::FilterRawValue(ds::MultipleOptionEntry{option->id, option->value});
  }
  if (auto* id = std::get_if<Tsid>(&v)) return ds::FilterRawValue(*id);
  if (auto* vector = std::get_if<NumericVector>(&v)) {
    ds::FilterRawValue::List out;
    for (float f : vector->values) out.emplace_back(static_cast<double>(f));
    return ds::FilterRawValue(std::move(out));
  }
  return std::nullopt;
}

const char* rawTypeName(const ds::FilterRawValue& v) {
  if (v.isText()) return "String";
  if (v.isInteger()) return "int";
  if (v.isReal()) return "double";
  if (v.isBool()) return "bool";
  if (v.isDateTime()) return "DateTime";
  if (v.isDate()) return "Date";
  if (v.isTsid()) return "Tsid";
  if (v.isOption()) return "MultipleOptionEntry";
  return "List";
}

ds::FilterRawValue coerce(ds::FilterRawValue value, persistence::ValueType type) {
  using persistence::ValueType;
  if (type == ValueType::list && !value.isList()) return ds::FilterRawValue(ds::FilterRawValue::List{value});
  if ((type == ValueType::text || type == ValueType::string) && value.isNumber()) return ds::cast(type, value);
  if (type == ValueType::date && value.isDateTime()) return ds::FilterRawValue(core::Date::fromDateTime(value.dateTime()));
  if ((type == ValueType::dateTime || type == ValueType::datetime) && value.isDate()) {
    return ds::FilterRawValue(localDateTime(value.date(), 0, 0));
  }
  return value;
}

platform::logging::Logger filterLogger() { return platform::logging::Logger("FormulaDynamicFilterResolver"); }

}  // namespace

ds::DynamicFilterResolverResult toFilterResult(const EvaluationOutcome& outcome, persistence::ValueType expected,
                                               const FlowsLocalizations& texts) {
  auto logger = filterLogger();
  if (!outcome.errors.empty()) {
    std::string messages;
    for (const auto& e : outcome.errors) messages += (messages.empty() ? "" : ", ") + e.message;
    logger.warning("Formula validation errors: [" + messages + "]");
    return ds::DynamicFilterResolverError{outcome.errors.front().message};
  }
  const bool isPortuguese = texts.localeName() == "pt";
  const std::string mismatch = isPortuguese ? "O resultado da fórmula tem um tipo inesperado"
                                            : "Formula returned an unexpected result type";
  auto raw = toRawValue(outcome.result.value());
  if (!raw) {
    logger.warning(std::string("Formula evaluation produced no value for expected ") + persistence::valueTypeName(expected));
    return ds::DynamicFilterResolverError{mismatch};
  }
  auto value = coerce(std::move(*raw), expected);
  if (expected == persistence::ValueType::list) {
    if (!value.isList()) value = ds::FilterRawValue(ds::FilterRawValue::List{value});
    return ds::DynamicFilterResolverValue{std::move(value)};
  }
  if (ds::accepts(expected, value)) return ds::DynamicFilterResolverValue{std::move(value)};
  if (ds::acceptCast(expected, value)) return ds::DynamicFilterResolverValue{ds::cast(expected, value)};
  logger.warning(std::string("Formula evaluation result type mismatch: expected ") + persistence::valueTypeName(expected) +
                 ", got " + rawTypeName(value));
  return ds::DynamicFilterResolverError{mismatch};
}

FormulaDynamicFilterResolver::FormulaDynamicFilterResolver(std::shared_ptr<FormulaServicePrivate> service,
                                                           TextsSource texts, EditorServices editorServices)
    : service_(std::move(service)), texts_(std::move(texts)), editorServices_(std::move(editorServices)) {
  if (!texts_) texts_ = []() -> const FlowsLocalizations& { return flowsLocalizationsEn(); };
}

namespace {

ds::DynamicFilterResolverError filterNotFound(const FlowsLocalizations& texts, std::optional<Tsid> id) {
  filterLogger().severe("Formula not found for coordinate " + (id ? id->toDecimal() : std::string("null")));
  return ds::DynamicFilterResolverError{texts.localeName() == "pt" ? "Fórmula não encontrada" : "Formula not found"};
}

Future<ds::DynamicFilterResolverResult> resolveFilter(std::shared_ptr<FormulaServicePrivate> service, TextsSource texts,
                                                      std::optional<Tsid> id, persistence::ValueType expected) {
  if (!id) co_return filterNotFound(texts(), id);
  auto formula = co_await service->getFormulaByArtifactCoordinateId(*id);
  if (!formula) co_return filterNotFound(texts(), id);
  auto outcome = co_await formula->evaluate(*service->orchestrator());
  co_return toFilterResult(outcome, expected, texts());
}

}  // namespace

Future<ds::DynamicFilterResolverResult> FormulaDynamicFilterResolver::resolve(std::optional<Tsid> id,
                                                                              persistence::ValueType expected) {
  return resolveFilter(service_, texts_, id, expected);
}

Stream<ds::DynamicFilterResolverResult> FormulaDynamicFilterResolver::watch(std::optional<Tsid> id,
                                                                            persistence::ValueType expected) {
  auto service = service_;
  auto texts = texts_;
  if (!id) return Stream<ds::DynamicFilterResolverResult>::value(filterNotFound(texts(), id));
  std::function<Stream<ds::DynamicFilterResolverResult>(std::optional<FormulaDto>)> follow =
      [service, texts, id, expected](std::optional<FormulaDto> formula) -> Stream<ds::DynamicFilterResolverResult> {
    if (!formula) return Stream<ds::DynamicFilterResolverResult>::value(filterNotFound(texts(), id));
    return formula->watchEvaluation(*service->orchestrator()).map([texts, expected](EvaluationOutcome outcome) {
      return toFilterResult(outcome, expected, texts());
    });
  };
  StreamController<std::optional<FormulaDto>> lookup;
  service->getFormulaByArtifactCoordinateId(*id).onComplete([lookup](const Future<std::optional<FormulaDto>>& done) {
    if (done.hasError()) {
      lookup.addError(done.errorPtr());
    } else {
      lookup.add(done.result());
    }
    lookup.close().ignore();
  });
  return lookup.stream().asyncExpand<ds::DynamicFilterResolverResult>(follow);
}

Future<void> FormulaDynamicFilterResolver::delete_(std::optional<Tsid> id) {
  if (!id) return Future<void>::value();
  return service_->deleteFormula(*id);
}

Future<std::optional<Tsid>> FormulaDynamicFilterResolver::clone(std::optional<Tsid> id, ds::TsidMap idMap) {
  if (!id) co_return std::nullopt;
  auto copy = co_await service_->cloneFormula(*id, std::move(idMap));
  co_return copy.artifactCoordinate.id;
}

Future<Tsid> FormulaDynamicFilterResolver::commitArtifactByResolverMetadata(ds::DynamicFilterResolverMetadata metadata) {
  auto service = service_;
  auto stored = FormulaDynamicFilterMetadata::fromResolverMetadata(metadata);
  std::optional<FormulaDto> formula;
  if (!stored.artifactCoordinateId) {
    formula = co_await service->createFormula({}, stored.formula);
  } else {
    formula = co_await service->updateFormula(*stored.artifactCoordinateId, {}, stored.formula);
  }
  if (!formula) {
    filterLogger().severe("Failed to persist formula for dynamic filter");
    throw FormulaStateError("FormulaService failed to persist the filter formula");
  }
  co_return formula->artifactCoordinate.id;
}

std::string FormulaDynamicFilterResolver::localizedName(const core::Locale&) const {
  return texts_().localeName() == "pt" ? "Fórmula" : "Formula";
}

// ---- formulas as reference paths --------------------------------------------------------------------------

namespace {

const core::NamedPathComponent& namedAt(const FormulaPath& path, std::size_t i) {
  auto* named = i < path.size() ? dynamic_cast<const core::NamedPathComponent*>(path[i].get()) : nullptr;
  if (!named) throw FormulaStateError("Expected a named path component");
  return *named;
}

Tsid coordinateAt(const FormulaPath& path, std::size_t i) {
  auto* id = i < path.size() ? dynamic_cast<const core::TsidPathComponent*>(path[i].get()) : nullptr;
  if (!id) throw FormulaStateError("Expected an identifier path component");
  return id->key();
}

std::string formulaWord(const FlowsLocalizations& texts) { return texts.localeName() == "pt" ? "Fórmula" : "Formula"; }

}  // namespace

FormulaDataReferencePathResolver::FormulaDataReferencePathResolver(std::shared_ptr<FormulaServicePrivate> service,
                                                                   std::vector<Tsid> scope, TextsSource texts)
    : service_(std::move(service)),
      scope_(std::move(scope)),
      texts_(std::move(texts)),
      cache_([](FormulaDto) { return Future<void>::value(); },
             [service = service_](Tsid coordinateId) { return service->getFormulaByArtifactCoordinateId(coordinateId); }) {
  if (!texts_) texts_ = []() -> const FlowsLocalizations& { return flowsLocalizationsEn(); };
}

Future<std::optional<FormulaDto>> FormulaDataReferencePathResolver::cached(Tsid coordinateId) {
  // A failed fetch is forgotten there, so the next access tries again.
  return cache_.get(coordinateId);
}

Future<FormulaDto> FormulaDataReferencePathResolver::formulaOf(FormulaPath path) {
  auto self = shared_from_this();
  const Tsid id = coordinateAt(path, 0);
  auto formula = co_await cached(id);
  if (!formula) throw FormulaArgumentError("formula", "Formula not found", id.toDecimal());
  co_return std::move(*formula);
}

Future<AutocompleteOptions> FormulaDataReferencePathResolver::supportedInitialPaths() {
  auto self = shared_from_this();
  AutocompleteOptions out;
  if (scope_.empty()) co_return out;
  auto formulas = co_await service_->getArtifactsByCoordinatesIds(scope_);
  const std::string category = formulaWord(texts_());
  for (Tsid id : scope_) {
    auto found = formulas.find(id);
    if (found == formulas.end()) continue;
    const std::string name = found->second.name;
    out.push_back(std::make_shared<const core::FormulaAutocompleteOptionFormulas>(
        name, std::make_shared<const core::NamedPathComponent>(name),
        [category](const core::Locale&) { return category; }));
  }
  co_return out;
}

Future<AutocompleteOptions> FormulaDataReferencePathResolver::supportedSubPathsForPath(FormulaPath path,
                                                                                       FormulaContexts,
                                                                                       std::shared_ptr<PathOverrides>,
                                                                                       bool) {
  auto self = shared_from_this();
  auto all = co_await supportedInitialPaths();
  const auto* typed = path.empty() ? nullptr : dynamic_cast<const core::NamedPathComponent*>(path.front().get());
  if (!typed) co_return all;
  const std::string wanted = core::normalize(typed->name());
  AutocompleteOptions out;
  for (const auto& option : all) {
    if (core::normalize(option->text()).rfind(wanted, 0) == 0) out.push_back(option);
  }
  co_return out;
}

Future<std::optional<std::string>> FormulaDataReferencePathResolver::validatePath(FormulaPath path, bool editing) {
  auto self = shared_from_this();
  const bool pt = texts_().localeName() == "pt";
  if (path.empty()) co_return std::string(pt ? "Caminho vazio" : "Path is empty");
  if (path.size() > 1) co_return std::string(pt ? "Caminho demasiado longo" : "Path is too long");
  const std::string notFound = pt ? "Fórmula não encontrada" : "Formula not found";
  const Tsid id = coordinateAt(path, 0);
  if (editing && std::find(scope_.begin(), scope_.end(), id) == scope_.end()) co_return notFound;
  if (!co_await cached(id)) co_return notFound;
  co_return std::nullopt;
}

Future<FormulaPath> FormulaDataReferencePathResolver::resolveToTsidPath(FormulaPath path, FormulaContexts, bool,
                                                                        std::shared_ptr<PathOverrides>) {
  auto self = shared_from_this();
  const std::string name = namedAt(path, 0).name();
  std::vector<FormulaDto> named;
  try {
    named = co_await service_->getAllFormulasByName(name);
  } catch (const FormulaStateError&) {
    // No formula of that name at all: the same as none in the scope.
  }
  for (const auto& f : named) {
    if (std::find(scope_.begin(), scope_.end(), f.artifactCoordinate.id) != scope_.end()) {
      co_return FormulaPath{std::make_shared<const core::ArtifactCoordinatePathComponent>(f.artifactCoordinate.id)};
    }
  }
  throw FormulaArgumentError("formula", "Formula not found in scope", name);
}

Future<FormulaPath> FormulaDataReferencePathResolver::resolveFromTsidPath(FormulaPath path, FormulaContexts, bool,
                                                                          std::shared_ptr<PathOverrides>) {
  auto formula = co_await formulaOf(std::move(path));
  co_return FormulaPath{std::make_shared<const core::NamedPathComponent>(formula.name)};
}

Future<FormulaValue> FormulaDataReferencePathResolver::getValueForPath(FormulaPath path) {
  auto self = shared_from_this();
  auto formula = co_await formulaOf(std::move(path));
  auto outcome = co_await formula.evaluate(*service_->orchestrator());
  if (!outcome.errors.empty()) {
    std::string messages;
    for (const auto& e : outcome.errors) messages += (messages.empty() ? "" : ", ") + e.message;
    platform::logging::Logger("FormulaDataReferencePathResolver").fine("Formula Path Data Reference errors: " + messages);
    throw FormulaUnresolvedException(outcome.errors);
  }
  co_return outcome.result.value();
}

Future<FormulaValue> FormulaDataReferencePathResolver::resolveAggregate(FormulaPath) {
  return Future<FormulaValue>::failWith(FormulaStateError("Aggregate functions are not supported for formulas"));
}

Future<bool> FormulaDataReferencePathResolver::supportsAggregate(FormulaPath) { return Future<bool>::value(false); }

namespace {

// Drops the first emission (the state at subscription) and reports each later one as the given events.
template <class T>
StreamSubscription changesOf(Stream<T> source, StreamController<PathResolverEventPtr> out,
                             std::vector<PathResolverEventPtr> events) {
  auto seen = std::make_shared<bool>(false);
  auto weakOut = out.weak();
  return source.listen(
      [seen, weakOut, events](T) {
        if (!*seen) {
          *seen = true;
          return;
        }
        if (auto o = StreamController<PathResolverEventPtr>::lock(weakOut)) {
          for (const auto& e : events) o->add(e);
        }
      },
      [weakOut](std::exception_ptr e) {
        if (auto o = StreamController<PathResolverEventPtr>::lock(weakOut)) o->addError(e);
      });
}

}  // namespace

Stream<PathResolverEventPtr> FormulaDataReferencePathResolver::watchPathComponent(FormulaPath path) {
  auto self = shared_from_this();
  StreamController<PathResolverEventPtr> out;
  auto subscriptions = std::make_shared<std::vector<StreamSubscription>>();
  auto started = std::make_shared<bool>(false);
  auto weakOut = out.weak();
  out.setOnListen([self, path, subscriptions, started, weakOut] {
    *started = true;
    self->formulaOf(path).onComplete([self, subscriptions, weakOut, started](const Future<FormulaDto>& done) {
      auto o = StreamController<PathResolverEventPtr>::lock(weakOut);
      if (!o || !*started) return;
      if (done.hasError()) {
        o->addError(done.errorPtr());
        return;
      }
      const FormulaDto& formula = done.result();
      auto value = std::make_shared<core::UpdatedValueEvent>();
      auto name = std::make_shared<core::UpdatedNamedPathEvent>();
      auto orchestrator = self->service_->orchestrator();
      subscriptions->push_back(changesOf(formula.watchEvaluation(*orchestrator), *o, {value}));
      subscriptions->push_back(changesOf(formula.watchHumanReadableFormula(*orchestrator, {}), *o, {name}));
      subscriptions->push_back(
          changesOf(self->service_->watchFormulaByCoordinateId(formula.artifactCoordinate.id), *o, {name, value}));
    });
  });
  out.setOnCancel([subscriptions, started] {
    *started = false;
    for (auto& s : *subscriptions) s.cancel().ignore();
    subscriptions->clear();
  });
  return out.stream();
}

Future<FormulaPath> FormulaDataReferencePathResolver::replaceTsidPathComponents(FormulaPath path,
                                                                                std::map<Tsid, Tsid> ids) {
  const Tsid id = coordinateAt(path, 0);
  auto found = ids.find(id);
  return Future<FormulaPath>::value(
      FormulaPath{std::make_shared<const core::ArtifactCoordinatePathComponent>(found == ids.end() ? id : found->second)});
}

Future<std::optional<Tsid>> FormulaDataReferencePathResolver::getFormulaArtifactCoordinateIdForPath(FormulaPath path) {
  return Future<std::optional<Tsid>>::value(coordinateAt(path, 0));
}

std::shared_ptr<const core::NamedPathComponent> FormulaDataReferencePathResolver::getLocalizedFormOfPrefix(
    const core::Locale& locale) {
  return std::make_shared<const core::NamedPathComponent>(formulaWord(lookupFlowsLocalizations(locale)));
}

std::vector<std::shared_ptr<const core::NamedPathComponent>>
FormulaDataReferencePathResolver::allSupportedLocalizedFormsOfPrefix() {
  return {std::make_shared<const core::NamedPathComponent>("Formula"),
          std::make_shared<const core::NamedPathComponent>("Fórmula")};
}

std::string FormulaDataReferencePathResolver::referenceName(const core::Locale& locale) {
  return formulaWord(lookupFlowsLocalizations(locale));
}

Future<void> FormulaDataReferencePathResolver::close() {
  cache_.disposeAll().ignore();
  return Future<void>::value();
}

// ---- registration -----------------------------------------------------------------------------------------

namespace {
constexpr const char* kFlowsLocatorName = "FlowsLocator";
}  // namespace

std::shared_ptr<platform::locator::Locator> flowsLocator(platform::locator::Locator& mainLocator) {
  if (mainLocator.isRegistered<platform::locator::Locator>(kFlowsLocatorName)) {
    return mainLocator.get<platform::locator::Locator>(kFlowsLocatorName);
  }
  auto own = std::make_shared<platform::locator::Locator>();
  mainLocator.registerSingleton<platform::locator::Locator>(own, kFlowsLocatorName);
  return own;
}

std::shared_ptr<platform::locator::Locator> registerServices(platform::locator::Locator& mainLocator) {
  using platform::locator::Locator;
  auto own = flowsLocator(mainLocator);
  Locator* main = &mainLocator;
  TextsSource texts = [main]() -> const FlowsLocalizations& {
    if (!main->isRegistered<core::AppConfigurations>()) return flowsLocalizationsEn();
    return lookupFlowsLocalizations(main->get<core::AppConfigurations>()->localeOrDefault());
  };
  auto scopes = std::make_shared<platform::tsid::TsidGenerator>();

  auto executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(mainLocator));
  FormulaRepository::IdSource ids = [main, scopes]() -> Future<Tsid> {
    if (main->isRegistered<persistence::IdGenerator>()) {
      return main->get<persistence::IdGenerator>()->getTsid(std::nullopt, false);
    }
    return Future<Tsid>::value(scopes->next());
  };
  auto repository = std::make_shared<FormulaRepository>(executor, ids, main);
  own->registerSingleton<FormulaRepository>(repository);

  // The private service reads stored formulas for the resolvers' cycle checks; it is made right after them.
  auto service = std::make_shared<std::weak_ptr<FormulaServicePrivate>>();
  StoredFormulaText stored = [service](Tsid coordinateId) -> Future<std::optional<std::string>> {
    auto s = service->lock();
    if (!s) return Future<std::optional<std::string>>::value(std::nullopt);
    return s->getFormulaByArtifactCoordinateId(coordinateId).then([](std::optional<FormulaDto> f) {
      return f ? std::optional<std::string>(f->formula) : std::nullopt;
    });
  };
  auto fetch = pathResolversFromLocator(main);
  std::shared_ptr<core::EventBroker> broker =
      main->isRegistered<core::EventBroker>() ? main->get<core::EventBroker>() : nullptr;
  auto orchestrator = FormulaResolutionOrchestrator::create(
      [fetch, stored, texts](Tsid scope) { return makeDataReferenceResolver(scope, fetch, stored, texts); }, texts,
      broker);
  own->registerSingleton<FormulaResolutionOrchestrator>(orchestrator);

  FormulaServicePrivate::Dependencies deps;
  deps.repository = repository;
  deps.references = mainLocator.get<artifacts_references::ReferencesService>();
  deps.orchestrator = orchestrator;
  deps.currentUserId = [main] { return core::currentUserIdFrom(*main); };
  deps.scopeIds = [scopes] { return scopes->next(); };
  deps.texts = texts;
  deps.dataSources = [main] { return main->get<ds::DataSourceService>(); };
  deps.newColumnResolver = [main]() -> std::shared_ptr<ds::VirtualColumnResolver> {
    return std::make_shared<FormulaVirtualColumnResolver>(main->get<FormulaService>());
  };
  deps.registeredColumnResolver = [main] {
    return main->get<ds::VirtualColumnResolver>(ds::kFormulaVirtualColumnResolverName);
  };
  auto privateService = std::make_shared<FormulaServicePrivate>(std::move(deps));
  *service = privateService;
  own->registerSingleton<FormulaServicePrivate>(privateService);

  auto publicService = std::make_shared<FormulaServicePublic>(privateService);
  own->registerSingleton<FormulaServicePublic>(publicService);
  // The preferred edit mode, kept with the user's other preferences; made when a formula view first needs it.
  own->registerLazySingleton<FormulaPreferencesManager>(
      [] { return std::make_shared<FormulaPreferencesManager>(std::make_shared<core::UserPreferences>()); });
  own->registerSingleton<TextsSource>(std::make_shared<TextsSource>(texts));
  own->registerSingleton<ConfiguredLocaleSource>(std::make_shared<ConfiguredLocaleSource>([main] {
    if (!main->isRegistered<core::AppConfigurations>()) return core::Locale("en", "GB");
    return main->get<core::AppConfigurations>()->localeOrDefault();
  }));
  mainLocator.registerSingleton<FormulaService>(publicService);
  mainLocator.registerSingleton<core::BaseService>(publicService, kFormulaServiceName);
  mainLocator.registerSingleton<core::BaseServiceWithArtifacts>(publicService, kFormulaServiceName);
  mainLocator.registerSingleton<core::ArtifactSubtypeResolver>(std::make_shared<FormulaServicePublic>(privateService),
                                                               core::ArtifactSubtypeResolver::getInstanceName(kFlowsModule));
  mainLocator.registerSingleton<ds::VirtualColumnResolver>(std::make_shared<FormulaVirtualColumnResolver>(publicService),
                                                           ds::kFormulaVirtualColumnResolverName);
  std::weak_ptr<Locator> weakOwn = own;
  auto viewServices = [weakOwn] {
    auto flows = weakOwn.lock();
    if (!flows) throw FormulaStateError("The formula package is gone");
    return formulaViewServices(*flows);
  };
  mainLocator.registerSingleton<ds::DynamicFilterResolver>(
      std::make_shared<FormulaDynamicFilterResolver>(privateService, texts, viewServices), kFormulaFilterResolverName);
  // Formula cells of the user-defined tables; their views take the package's services when they are made.
  mainLocator.registerSingleton<core::DynamicArtifactForReferenceColumnType>(
      std::make_shared<FormulaDynamicColumn>(viewServices, texts),
      kFormulaColumnTypeName);
  auto paths = std::make_shared<FormulaPathResolverFactory>();
  paths->create = [privateService, texts](std::vector<Tsid> scope) -> std::shared_ptr<DataReferencePathResolver> {
    return std::make_shared<FormulaDataReferencePathResolver>(privateService, std::move(scope), texts);
  };
  mainLocator.registerSingleton<FormulaPathResolverFactory>(paths);
  return own;
}

namespace {

// The formula texts of a locale's language: English or Portuguese, any other refused.
class FlowsLocalizationsDelegate final : public core::LocalizationsDelegate<FlowsLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override {
    const std::string language = core::canonicalLanguageCode(locale.languageCode);
    return language == "en" || language == "pt";
  }
  Future<std::shared_ptr<const FlowsLocalizations>> load(const core::Locale& locale) const override {
    using Result = Future<std::shared_ptr<const FlowsLocalizations>>;
    if (!isSupported(locale)) {
      return Result::error(std::make_exception_ptr(core::UnsupportedLocaleError(
          "FlowsLocalizations.delegate failed to load unsupported locale \"" + core::localeToString(locale) + "\"")));
    }
    // The texts live as long as the program: the pointer owns nothing.
    const FlowsLocalizations& texts =
        lookupFlowsLocalizations(core::Locale(core::canonicalLanguageCode(locale.languageCode)));
    return Result::value(std::shared_ptr<const FlowsLocalizations>(std::shared_ptr<void>(), &texts));
  }
};

}  // namespace

std::shared_ptr<platform::locator::Locator> registerPackage(platform::locator::Locator& mainLocator) {
  core::LocatorRegistry::registerSingletonWithType<core::Localization>(
      mainLocator, std::make_shared<core::Localization>(
                       core::Localization{std::make_shared<FlowsLocalizationsDelegate>(), "FlowsLocalizations"}));
  return registerServices(mainLocator);
}

FormulaBloc::Services formulaViewServices(platform::locator::Locator& flows,
                                          std::shared_ptr<FormulaPreferencesManager> preferences) {
  FormulaBloc::Services services;
  services.formulas = flows.get<FormulaServicePublic>();
  services.orchestrator = flows.get<FormulaResolutionOrchestrator>();
  services.preferences = preferences ? std::move(preferences) : flows.get<FormulaPreferencesManager>();
  services.texts = *flows.get<TextsSource>();
  if (flows.isRegistered<ConfiguredLocaleSource>()) services.configuredLocale = *flows.get<ConfiguredLocaleSource>();
  return services;
}

}  // namespace veltra::flows
