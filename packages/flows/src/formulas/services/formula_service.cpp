#include "veltra/flows/formulas/formula_service.h"

#include <algorithm>

#include "repository/formula_texts.h"
#include "veltra/flows/formulas/formula_evaluation.h"
#include "veltra/persistence/utils/graph.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::flows {

using persistence::Formula;
using platform::async::StreamController;
using platform::async::StreamSubscription;

core::IconData formulaIcon() { return core::IconData{kFormulaIconCodePoint, core::kOutlinedSymbolsFont, std::nullopt}; }

FormulaDto FormulaDto::fromFormula(const Formula& row, ArtifactCoordinateDto coordinate,
                                   std::vector<FormulaReferenceDto> references) {
  return FormulaDto{row.id,     row.name,   row.formula, row.ownerId, row.creationDate, row.status, std::move(coordinate),
                    std::move(references)};
}

Future<EvaluationOutcome> FormulaDto::evaluate(FormulaResolutionOrchestrator& orchestrator) const {
  return orchestrator.evaluate(formula, artifactCoordinate.id);
}

namespace {

bool missingOrNaN(const FormulaValue& v) { return v.isNull() || v.isNaN(); }

// Missing and NaN elements of a list are left out before comparing: a column that only gained or lost empty cells
// shows the same. A NaN is the same as a NaN, so that a result that stays NaN is not shown again.
bool sameValue(const FormulaValue& a, const FormulaValue& b) {
  if (a.isList() && b.isList()) {
    const auto& x = a.list();
    const auto& y = b.list();
    std::size_t i = 0, j = 0;
    while (true) {
      while (i < x.size() && missingOrNaN(x[i])) ++i;
      while (j < y.size() && missingOrNaN(y[j])) ++j;
      if (i == x.size() || j == y.size()) return i == x.size() && j == y.size();
      if (!sameValue(x[i++], y[j++])) return false;
    }
  }
  if (a.isNaN() && b.isNaN()) return true;
  return a == b;
}

}  // namespace

bool sameOutcome(const EvaluationOutcome& a, const EvaluationOutcome& b) {
  // The types are not compared: an outcome typed anew (an empty list, a column read as a list) shows the same.
  return a.errors == b.errors && sameValue(a.result.value(), b.result.value());
}

Stream<EvaluationOutcome> FormulaDto::watchEvaluation(FormulaResolutionOrchestrator& orchestrator) const {
  return orchestrator.watchEvaluation(formula, artifactCoordinate.id).distinct(sameOutcome);
}

Stream<std::string> FormulaDto::watchHumanReadableFormula(FormulaResolutionOrchestrator& orchestrator,
                                                          FormulaContexts contexts) const {
  return orchestrator.watchHumanReadableFormula(formula, std::move(contexts), artifactCoordinate.id).distinct();
}

std::vector<Tsid> extractDestinationTsids(const std::vector<DataReference>& references) {
  std::vector<Tsid> out;
  for (const auto& reference : references) {
    for (const auto& component : reference.path) {
      const auto* coordinate = dynamic_cast<const core::ArtifactCoordinatePathComponent*>(component.get());
      if (coordinate && std::find(out.begin(), out.end(), coordinate->key()) == out.end()) {
        out.push_back(coordinate->key());
      }
    }
  }
  return out;
}

FormulaServicePrivate::FormulaServicePrivate(Dependencies deps) : deps_(std::move(deps)) {
  if (!deps_.texts) deps_.texts = []() -> const FlowsLocalizations& { return flowsLocalizationsEn(); };
  if (!deps_.scopeIds) {
    auto generator = std::make_shared<platform::tsid::TsidGenerator>();
    deps_.scopeIds = [generator] { return generator->next(); };
  }
}

std::string FormulaServicePrivate::getModuleShortName(const core::Locale& locale) const {
  return lookupFlowsLocalizations(locale).localeName() == "pt" ? "Fluxos" : "Flows";
}

template <class R>
Future<R> FormulaServicePrivate::withAdhocResolver(
    std::function<Future<R>(std::shared_ptr<ScopedDataReferenceResolver>)> action) {
  auto self = shared_from_this();
  const Tsid scope = deps_.scopeIds();
  auto orchestrator = deps_.orchestrator;
  std::exception_ptr failure;
  std::optional<R> result;
  try {
    result.emplace(co_await action(orchestrator->resolverFor(scope)));
  } catch (...) {
    failure = std::current_exception();
  }
  // The scope goes on success and failure alike; the failure reaches the caller afterwards.
  co_await orchestrator->cleanScope(scope);
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

Future<std::optional<ArtifactCoordinateDto>> FormulaServicePrivate::formulaCoordinate(Tsid coordinateId) {
  auto coordinate = co_await deps_.references->getArtifactCoordinateById(coordinateId);
  if (!coordinate || coordinate->moduleArtifactType != kFormulaArtifactType) co_return std::nullopt;
  co_return coordinate;
}

Future<FormulaDto> FormulaServicePrivate::buildFormulaDto(Formula row) {
  auto self = shared_from_this();
  persistence::ArtifactCoordinateIdentity identity{row.id, kFormulaArtifactType, kFlowsModule};
  auto coordinate = co_await deps_.references->getArtifactCoordinate(std::move(identity));
  if (!coordinate) throw FormulaStateError("Formula has no artifact coordinate: " + row.id.toDecimal());
  auto rows = co_await deps_.repository->getFormulaReferencesByFormulaId(row.id);
  std::vector<FormulaReferenceDto> references;
  for (const auto& r : rows) references.push_back(FormulaReferenceDto::fromFormulaReference(r));
  co_return FormulaDto::fromFormula(row, std::move(*coordinate), std::move(references));
}

Future<void> FormulaServicePrivate::storeReferences(Formula row, std::vector<DataReference> references) {
  auto self = shared_from_this();
  persistence::ArtifactCoordinateIdentity identity{row.id, kFormulaArtifactType, kFlowsModule};
  auto coordinate = co_await deps_.references->getArtifactCoordinate(std::move(identity));
  if (!coordinate) throw FormulaStateError("Formula has no artifact coordinate: " + row.id.toDecimal());
  for (Tsid destination : extractDestinationTsids(references)) {
    auto reference = co_await deps_.references->createReference(destination, coordinate->id,
                                                                core::ArtifactReferenceType::moduleInternalUsage, false);
    co_await deps_.repository->createFormulaReference(reference.id, row.id);
  }
}

Future<Formula> FormulaServicePrivate::createBody(std::vector<DataReference> references, std::string text,
                                                  std::string name, Tsid ownerId) {
  auto self = shared_from_this();
  auto row = co_await deps_.repository->createFormula(std::move(text), std::move(name), ownerId);
  co_await storeReferences(row, std::move(references));
  co_return row;
}

Future<Formula> FormulaServicePrivate::createFormulaWithoutParsing(std::vector<DataReference> references,
                                                                   std::string text, std::string name, Tsid ownerId) {
  auto self = shared_from_this();
  std::function<Future<Formula>()> body = [self, references, text, name, ownerId]() {
    return self->createBody(references, text, name, ownerId);
  };
  co_return co_await deps_.repository->transaction<Formula>(std::move(body));
}

Future<std::optional<FormulaDto>> FormulaServicePrivate::createFormula(FormulaContexts contexts, std::string text) {
  return createNamedFormula(std::move(contexts), std::move(text), "Formula");
}

Future<std::optional<FormulaDto>> FormulaServicePrivate::createNamedFormula(FormulaContexts contexts,
                                                                            std::string text, std::string name) {
  auto self = shared_from_this();
  const Tsid owner = deps_.currentUserId();
  std::function<Future<std::optional<Formula>>(std::shared_ptr<ScopedDataReferenceResolver>)> store =
      [self, contexts, text, name, owner](auto resolver) {
        return self->decodeAndStore(resolver, contexts, text, name, owner);
      };
  auto row = co_await withAdhocResolver<std::optional<Formula>>(std::move(store));
  if (!row) co_return std::nullopt;
  co_return co_await buildFormulaDto(*row);
}

Future<std::optional<Formula>> FormulaServicePrivate::decodeAndStore(
    std::shared_ptr<ScopedDataReferenceResolver> resolver, FormulaContexts contexts, std::string text, std::string name,
    Tsid ownerId) {
  auto self = shared_from_this();
  auto decoded = co_await decodeFormula(text, resolver, std::move(contexts), DecoderOptions());
  if (!decoded) co_return std::nullopt;
  co_return co_await createFormulaWithoutParsing(std::move(decoded->dataReferences), std::move(text), std::move(name),
                                                 ownerId);
}

Future<FormulaServicePrivate::Destinations> FormulaServicePrivate::getExistingDestinations(Tsid formulaId) {
  auto self = shared_from_this();
  auto rows = co_await deps_.repository->getFormulaReferencesByFormulaId(formulaId);
  std::vector<Tsid> ids;
  for (const auto& r : rows) ids.push_back(r.artifactReferenceId);
  auto references = co_await deps_.references->getReferences(ids);
  Destinations out;
  for (const auto& r : rows) {
    auto found = std::find_if(references.begin(), references.end(),
                              [&](const auto& a) { return a.id == r.artifactReferenceId; });
    if (found == references.end()) {
      throw FormulaStateError("Artifact reference not found: " + r.artifactReferenceId.toDecimal());
    }
    out.emplace_back(found->destinationArtifactCoordinateId, std::make_pair(found->id, r.id));
  }
  co_return out;
}

Future<void> FormulaServicePrivate::reconcileReferences(Destinations existing, Tsid formulaId,
                                                        std::vector<Tsid> destinations, Tsid sourceCoordinateId) {
  auto self = shared_from_this();
  auto isNew = [&](Tsid d) { return std::find(destinations.begin(), destinations.end(), d) != destinations.end(); };
  for (const auto& [destination, ids] : existing) {
    if (isNew(destination)) continue;
    co_await deps_.repository->deleteFormulaReferenceById(ids.second);
    co_await deps_.references->deleteReferenceById(ids.first);
  }
  for (Tsid destination : destinations) {
    bool known = std::any_of(existing.begin(), existing.end(), [&](const auto& e) { return e.first == destination; });
    if (known) continue;
    auto reference = co_await deps_.references->createReference(destination, sourceCoordinateId,
                                                                core::ArtifactReferenceType::moduleInternalUsage, false);
    co_await deps_.repository->createFormulaReference(reference.id, formulaId);
  }
}

Future<Formula> FormulaServicePrivate::rewriteBody(Tsid coordinateId, Tsid formulaId, std::string text,
                                                   std::vector<DataReference> references) {
  auto self = shared_from_this();
  auto row = co_await deps_.repository->updateFormula(formulaId, std::move(text), std::nullopt);
  auto existing = co_await getExistingDestinations(formulaId);
  co_await reconcileReferences(std::move(existing), formulaId, extractDestinationTsids(references), coordinateId);
  co_return row;
}

Future<Formula> FormulaServicePrivate::rewriteStored(Tsid coordinateId, Tsid formulaId, std::string text,
                                                     std::vector<DataReference> references) {
  auto self = shared_from_this();
  std::function<Future<Formula>()> body = [self, coordinateId, formulaId, text, references]() {
    return self->rewriteBody(coordinateId, formulaId, text, references);
  };
  co_return co_await deps_.repository->transaction<Formula>(std::move(body));
}

Future<std::optional<FormulaDto>> FormulaServicePrivate::updateFormula(Tsid coordinateId, FormulaContexts contexts,
                                                                       std::string text) {
  auto self = shared_from_this();
  auto coordinate = co_await formulaCoordinate(coordinateId);
  if (!coordinate) co_return std::nullopt;
  auto decoded =
      co_await decodeFormula(text, deps_.orchestrator->resolverFor(coordinateId), std::move(contexts), DecoderOptions());
  if (!decoded) co_return std::nullopt;
  auto row = co_await rewriteStored(coordinateId, coordinate->artifactId, text, std::move(decoded->dataReferences));
  co_return co_await buildFormulaDto(std::move(row));
}

Future<std::optional<FormulaDto>> FormulaServicePrivate::renameFormula(Tsid coordinateId, std::string name) {
  auto self = shared_from_this();
  auto coordinate = co_await formulaCoordinate(coordinateId);
  if (!coordinate) co_return std::nullopt;
  auto row = co_await deps_.repository->updateFormula(coordinate->artifactId, std::nullopt, std::move(name));
  co_return co_await buildFormulaDto(std::move(row));
}

Future<std::optional<FormulaDto>> FormulaServicePrivate::getFormulaById(Tsid id) {
  auto self = shared_from_this();
  auto row = co_await deps_.repository->getFormulaById(id);
  if (!row) co_return std::nullopt;
  co_return co_await buildFormulaDto(std::move(*row));
}

Future<std::optional<FormulaDto>> FormulaServicePrivate::getFormulaByArtifactCoordinateId(Tsid coordinateId) {
  auto self = shared_from_this();
  auto coordinate = co_await formulaCoordinate(coordinateId);
  if (!coordinate) co_return std::nullopt;
  co_return co_await getFormulaById(coordinate->artifactId);
}

Future<std::vector<FormulaDto>> FormulaServicePrivate::getAllFormulasByName(std::string name) {
  auto self = shared_from_this();
  auto ids = co_await deps_.repository->getFormulasIdsByName(std::move(name));
  std::vector<Future<std::optional<FormulaDto>>> loading;
  for (Tsid id : ids) loading.push_back(getFormulaById(id));
  std::vector<FormulaDto> out;
  for (auto& f : loading) {
    // One that vanished meanwhile is left out.
    if (auto dto = co_await f) out.push_back(std::move(*dto));
  }
  co_return out;
}

namespace {

template <class T>
Stream<T> streamOf(Future<T> future) {
  StreamController<T> out;
  future.onComplete([out](const Future<T>& done) {
    if (done.hasError()) {
      out.addError(done.errorPtr());
    } else {
      out.add(done.result());
    }
    out.close().ignore();
  });
  return out.stream();
}

}  // namespace

Stream<FormulaDto> FormulaServicePrivate::watchFormulaByCoordinateId(Tsid coordinateId) {
  auto self = shared_from_this();
  std::function<Stream<FormulaDto>(std::optional<ArtifactCoordinateDto>)> rows =
      [self, coordinateId](std::optional<ArtifactCoordinateDto> coordinate) -> Stream<FormulaDto> {
    if (!coordinate) {
      return Stream<FormulaDto>::error(
          std::make_exception_ptr(FormulaStateError("Formula not found: " + coordinateId.toDecimal())));
    }
    std::function<Stream<FormulaDto>(std::optional<Formula>)> toDto =
        [self, coordinateId](std::optional<Formula> row) -> Stream<FormulaDto> {
      if (!row) {
        return Stream<FormulaDto>::error(
            std::make_exception_ptr(FormulaStateError("Formula not found: " + coordinateId.toDecimal())));
      }
      return streamOf(self->buildFormulaDto(std::move(*row)));
    };
    return self->deps_.repository->watchFormulaById(coordinate->artifactId).asyncExpand<FormulaDto>(toDto);
  };
  return streamOf(formulaCoordinate(coordinateId)).asyncExpand<FormulaDto>(rows);
}

Future<std::vector<FormulaText>> FormulaServicePrivate::getActiveFormulaTexts() {
  return readActiveFormulaTexts(*deps_.repository);
}

Future<std::vector<FormulaText>> FormulaServicePrivate::getActiveFormulaTextsHolding(std::vector<std::string> fragments) {
  return readActiveFormulaTextsHolding(*deps_.repository, std::move(fragments));
}

Future<std::vector<FormulaText>> FormulaService::getActiveFormulaTextsHolding(std::vector<std::string> fragments) {
  std::vector<FormulaText> out;
  if (fragments.empty()) co_return out;
  auto reading = getActiveFormulaTexts();
  auto all = co_await reading;
  for (auto& text : all)
    if (std::any_of(fragments.begin(), fragments.end(),
                    [&](const std::string& f) { return text.formula.find(f) != std::string::npos; }))
      out.push_back(std::move(text));
  co_return out;
}

namespace {

FormulaArgumentError storedDoesNotParse(Tsid coordinateId) {
  return FormulaArgumentError("formula",
                              "Stored formula does not parse (coordinate " + coordinateId.toDecimal() + ")");
}

}  // namespace

Future<FormulaDto> FormulaServicePrivate::cloneFormula(Tsid coordinateId, std::map<Tsid, Tsid> idMap) {
  auto self = shared_from_this();
  auto source = co_await getFormulaByArtifactCoordinateId(coordinateId);
  if (!source) throw FormulaStateError("Formula not found: " + coordinateId.toDecimal());
  DecoderOptions options;
  options.writeOutput = true;
  if (!idMap.empty()) options.idMap = idMap;
  auto decoded =
      co_await decodeFormula(source->formula, deps_.orchestrator->resolverFor(coordinateId), {}, std::move(options));
  if (!decoded) throw storedDoesNotParse(coordinateId);
  auto row = co_await createFormulaWithoutParsing(std::move(decoded->dataReferences), std::move(decoded->text),
                                                  source->name, deps_.currentUserId());
  co_return co_await buildFormulaDto(std::move(row));
}

Future<std::vector<ClonedFormula>> FormulaServicePrivate::cloneFormulas(std::vector<Tsid> coordinateIds,
                                                                        std::map<Tsid, Tsid> idMap) {
  auto self = shared_from_this();
  std::vector<Future<std::optional<FormulaDto>>> loading;
  for (Tsid id : coordinateIds) loading.push_back(getFormulaByArtifactCoordinateId(id));
  persistence::Graph<Tsid, int> graph;
  for (Tsid id : coordinateIds) graph.addVertex(id);
  for (std::size_t i = 0; i < loading.size(); ++i) {
    auto formula = co_await loading[i];
    if (!formula) throw FormulaStateError("Formula not found: " + coordinateIds[i].toDecimal());
    std::vector<Tsid> referenceIds;
    for (const auto& r : formula->references) referenceIds.push_back(r.artifactReferenceId);
    for (const auto& reference : co_await deps_.references->getReferences(referenceIds)) {
      const Tsid destination = reference.destinationArtifactCoordinateId;
      if (std::find(coordinateIds.begin(), coordinateIds.end(), destination) != coordinateIds.end()) {
        graph.addEdge(coordinateIds[i], destination, 0);
      }
    }
  }
  // Referenced formulas first, so each copy points to the copies made before it; cycles are left out.
  std::vector<ClonedFormula> out;
  for (Tsid id : graph.topologicalSort()) {
    auto copy = co_await cloneFormula(id, idMap);
    idMap[id] = copy.artifactCoordinate.id;
    out.push_back(ClonedFormula{std::move(copy), id});
  }
  co_return out;
}

Future<void> FormulaServicePrivate::updateFormulasDataReferencesIds(std::vector<Tsid> coordinateIds,
                                                                    std::map<Tsid, Tsid> idMap) {
  auto self = shared_from_this();
  std::map<Tsid, Tsid> inverted;
  for (const auto& [from, to] : idMap) inverted[to] = from;
  for (Tsid coordinateId : coordinateIds) {
    auto formula = co_await getFormulaByArtifactCoordinateId(coordinateId);
    if (!formula) throw FormulaStateError("Formula not found: " + coordinateId.toDecimal());
    auto old = inverted.find(coordinateId);
    const Tsid scope = old != inverted.end() ? old->second : coordinateId;
    DecoderOptions options;
    options.writeOutput = true;
    options.idMap = idMap;
    auto decoded =
        co_await decodeFormula(formula->formula, deps_.orchestrator->resolverFor(scope), {}, std::move(options));
    if (!decoded) throw storedDoesNotParse(coordinateId);
    co_await rewriteStored(coordinateId, formula->id, std::move(decoded->text), std::move(decoded->dataReferences));
  }
}

Future<std::vector<FormulaReferenceDto>> FormulaServicePrivate::getFormulaReferencesByFormulaId(Tsid formulaId) {
  auto rows = co_await deps_.repository->getFormulaReferencesByFormulaId(formulaId);
  std::vector<FormulaReferenceDto> out;
  for (const auto& r : rows) out.push_back(FormulaReferenceDto::fromFormulaReference(r));
  co_return out;
}

Future<void> FormulaServicePrivate::deleteFormula(Tsid coordinateId) {
  auto self = shared_from_this();
  auto coordinate = co_await deps_.references->getArtifactCoordinateById(coordinateId);
  if (!coordinate) throw FormulaStateError("Artifact coordinate not found: " + coordinateId.toDecimal());
  if (coordinate->moduleArtifactType != kFormulaArtifactType) {
    throw FormulaStateError("Artifact is not a formula: " + coordinateId.toDecimal());
  }
  const Tsid formulaId = coordinate->artifactId;
  std::function<Future<void>()> body = [self, formulaId]() { return self->deleteBody(formulaId); };
  co_await deps_.repository->transaction<void>(std::move(body));
}

Future<void> FormulaServicePrivate::deleteBody(Tsid formulaId) {
  auto self = shared_from_this();
  for (const auto& row : co_await deps_.repository->getFormulaReferencesByFormulaId(formulaId)) {
    co_await deps_.repository->deleteFormulaReferenceById(row.id);
    co_await deps_.references->deleteReferenceById(row.artifactReferenceId);
  }
  co_await deps_.repository->deleteFormula(formulaId);
}

Future<std::map<Tsid, FormulaDto>> FormulaServicePrivate::getArtifactsByCoordinatesIds(std::vector<Tsid> ids) {
  auto self = shared_from_this();
  std::map<Tsid, FormulaDto> out;
  if (ids.empty()) co_return out;
  for (const auto& coordinate : co_await deps_.references->getArtifactsCoordinatesByIds(ids)) {
    if (coordinate.moduleArtifactType != kFormulaArtifactType) continue;
    if (auto formula = co_await getFormulaById(coordinate.artifactId)) out.emplace(coordinate.id, std::move(*formula));
  }
  co_return out;
}

Future<core::ArtifactMetadataById> FormulaServicePrivate::getArtifactMetadataByCoordinates(
    std::vector<ArtifactCoordinateDto> coordinates) {
  core::ArtifactMetadataById out;
  std::vector<ArtifactCoordinateDto> formulas;
  for (auto& c : coordinates) {
    if (c.moduleArtifactType == kFormulaArtifactType) formulas.push_back(c);
  }
  if (formulas.empty()) co_return out;
  std::vector<Tsid> ids;
  for (const auto& c : formulas) ids.push_back(c.artifactId);
  auto properties = co_await deps_.repository->getFormulasMetadataByIds(ids);
  for (const auto& c : formulas) {
    auto found = std::find_if(properties.begin(), properties.end(), [&](const auto& p) { return p.id == c.artifactId; });
    if (found == properties.end()) continue;
    out.insert_or_assign(c.id, core::ArtifactMetadata(c.id, found->name, kFlowsModule, formulaIcon(), found->ownerId));
  }
  co_return out;
}

Future<core::ArtifactMetadataById> FormulaServicePrivate::getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) {
  auto self = shared_from_this();
  auto coordinates = co_await deps_.references->getArtifactsCoordinatesByIds(std::move(ids));
  if (coordinates.empty()) co_return core::ArtifactMetadataById{};
  co_return co_await getArtifactMetadataByCoordinates(std::move(coordinates));
}

namespace {
std::optional<core::ArtifactMetadata> entryOf(const core::ArtifactMetadataById& all, Tsid id) {
  auto found = all.find(id);
  if (found == all.end()) return std::nullopt;
  return found->second;
}
}  // namespace

Future<std::optional<core::ArtifactMetadata>> FormulaServicePrivate::getArtifactMetadataByCoordinate(
    ArtifactCoordinateDto coordinate) {
  auto self = shared_from_this();
  const Tsid id = coordinate.id;
  // A named list: a braced list inside co_await trips the compiler.
  std::vector<ArtifactCoordinateDto> one;
  one.push_back(std::move(coordinate));
  co_return entryOf(co_await getArtifactMetadataByCoordinates(std::move(one)), id);
}

Future<std::optional<core::ArtifactMetadata>> FormulaServicePrivate::getArtifactMetadataByCoordinateId(
    Tsid coordinateId) {
  auto self = shared_from_this();
  std::vector<Tsid> one{coordinateId};
  co_return entryOf(co_await getArtifactMetadataByCoordinatesIds(std::move(one)), coordinateId);
}

Future<std::optional<std::string>> FormulaServicePrivate::getArtifactSubtypeByArtifactCoordinateId(
    Tsid coordinateId) {
  auto coordinate = co_await formulaCoordinate(coordinateId);
  if (!coordinate) co_return std::nullopt;
  co_return std::string(kFormulaArtifactType);
}

Future<std::optional<std::string>> FormulaServicePrivate::convertToTsid(std::string text, FormulaContexts contexts) {
  return withAdhocResolver<std::optional<std::string>>([text, contexts](auto resolver) {
    return convertToTsidFormula(text, resolver, contexts);
  });
}

Future<std::string> FormulaServicePrivate::toHumanReadable(std::string text, FormulaContexts contexts) {
  std::function<Future<std::string>(std::shared_ptr<ScopedDataReferenceResolver>)> action =
      [text, contexts](auto resolver) { return flows::toHumanReadable(text, resolver, contexts); };
  auto readable = co_await withAdhocResolver<std::string>(std::move(action));
  if (!readable.empty() && readable.front() == '=') readable.erase(0, 1);
  co_return readable;
}

Future<std::vector<DataReference>> FormulaServicePrivate::extractDataReferences(std::string text) {
  // The paths are read as stored and none is resolved, so no resolver scope is opened (and its path resolvers
  // made and closed) for each text.
  return flows::extractDataReferences(std::move(text), nullptr);
}

Future<EvaluationOutcome> FormulaServicePrivate::evaluate(std::string text, std::vector<FormulaAlias> aliases) {
  auto texts = deps_.texts;
  return withAdhocResolver<EvaluationOutcome>([text, aliases, texts](auto resolver) {
    EvaluationOptions options;
    options.aliases = aliases;
    options.resolver = resolver;
    options.texts = &texts();
    return evaluateFormula(text, std::move(options));
  });
}

Future<FormulaReferenceScan> FormulaServicePrivate::scanFormulaReferences(std::string text) {
  return withAdhocResolver<FormulaReferenceScan>(
      [text](auto resolver) { return flows::scanFormulaReferences(text, resolver); });
}

ContextualRewrite FormulaServicePrivate::rewriteContextualReferencesSync(
    std::string text, std::function<FormulaPath(const FormulaPath&)> rewrite) {
  return flows::rewriteContextualReferencesSync(text, rewrite);
}

Future<void> FormulaServicePrivate::cleanFormulaCachesByParentCoordinateId(Tsid coordinateId) {
  auto self = shared_from_this();
  auto below = co_await deps_.references->getDescendantArtifactCoordinates(coordinateId, kFlowsModule,
                                                                          kFormulaArtifactType);
  for (const auto& coordinate : below) co_await deps_.orchestrator->cleanScope(coordinate.id);
  platform::logging::Logger("FormulaService")
      .fine("Resolver scopes still open: " + std::to_string(deps_.orchestrator->openScopes()));
}

}  // namespace veltra::flows
