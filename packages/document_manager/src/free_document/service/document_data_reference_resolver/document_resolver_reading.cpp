#include <veltra/platform/async/stream.h>

#include <algorithm>

#include "veltra/document_manager/free_document/utils/autocomplete_options.h"
#include "resolver_support.h"
#include "veltra/core/events_broker/event.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::document_manager {

using namespace resolver_support;
using platform::async::StreamController;
using platform::async::StreamSubscription;
namespace ds = persistence::data_sources;

namespace {

using EventsOut = StreamController<PathResolverEventPtr>::Weak;

std::vector<PathResolverEventPtr> namedEvent() { return {std::make_shared<core::UpdatedNamedPathEvent>()}; }
std::vector<PathResolverEventPtr> namedThenValue() {
  return {std::make_shared<core::UpdatedNamedPathEvent>(), std::make_shared<core::UpdatedValueEvent>()};
}

// Each value after the first (what was there at listening time) is told as the given events.
template <class T>
StreamSubscription changesAsEvents(flows::Stream<T> source, EventsOut out, std::vector<PathResolverEventPtr> events) {
  auto seen = std::make_shared<bool>(false);
  return source.listen(
      [seen, out, events](T) {
        if (!*seen) {
          *seen = true;
          return;
        }
        if (auto o = StreamController<PathResolverEventPtr>::lock(out)) {
          for (const auto& e : events) o->add(e);
        }
      },
      [out](std::exception_ptr e) {
        if (auto o = StreamController<PathResolverEventPtr>::lock(out)) o->addError(e);
      });
}

StreamSubscription forwardEvents(flows::Stream<PathResolverEventPtr> source, EventsOut out) {
  return source.listen(
      [out](PathResolverEventPtr e) {
        if (auto o = StreamController<PathResolverEventPtr>::lock(out)) o->add(e);
      },
      [out](std::exception_ptr e) {
        if (auto o = StreamController<PathResolverEventPtr>::lock(out)) o->addError(e);
      });
}

bool hasFormula(const ReferenceableElements& elements, Tsid coordinate) {
  return std::any_of(elements.begin(), elements.end(),
                     [&](const auto& e) { return e.second.artifactCoordinateId == coordinate; });
}

const ReferenceableElement* staticById(const ReferenceableElements& elements, Tsid id) {
  for (const auto& [elementId, element] : elements) {
    if (elementId == id && !element.artifactCoordinateId) return &element;
  }
  return nullptr;
}

const ReferenceableElement* firstNamed(const ReferenceableElements& elements, const std::string& name) {
  const ReferenceableElement* first = nullptr;
  for (const auto& [id, element] : elements) {
    if (element.name != name) continue;
    if (element.artifactCoordinateId) return &element;
    if (!first) first = &element;
  }
  return first;
}

void append(AutocompleteOptions& to, const AutocompleteOptions& more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace

// ---- validation --------------------------------------------------------------------------------------------------

Future<std::optional<std::string>> DocumentDataReferencePathResolver::validatePath(FormulaPath path, bool editing) {
  return validated(std::move(path), editing);
}

Future<std::optional<std::string>> DocumentDataReferencePathResolver::validated(FormulaPath path, bool editing) {
  auto self = shared_from_this();
  const bool pt = portuguese();
  const std::string incomplete = pt ? "Caminho incompleto" : "Incomplete path";
  const std::string invalid = pt ? "Caminho inválido" : "Invalid path";
  const FormulaPath rest = withoutDocumentPrefixes(path);
  if (rest.empty()) co_return incomplete;
  const auto* documentPart = asCoordinate(rest.front());
  if (!documentPart) co_return invalid;
  const Tsid document = documentPart->key();
  bool known = false;
  if (editing) {
    auto scope = co_await scopeCoordinates();
    known = std::find(scope.begin(), scope.end(), document) != scope.end();
  } else {
    known = (co_await documentOfCoordinate(document)).has_value();
  }
  if (!known) co_return std::string(pt ? "O documento não foi encontrado." : "The document was not found.");
  if (rest.size() == 1) co_return incomplete;
  const FormulaPath after = tail(rest, 1);
  if (const auto* cell = asPlainTsid(after.front())) {
    if (after.size() != 1) co_return invalid;
    auto elements = co_await referenceableElements(document);
    if (staticById(elements, cell->key())) co_return std::nullopt;
    co_return invalid;
  }
  const auto* artifact = asCoordinate(after.front());
  if (!artifact) co_return invalid;
  if (hasFormula(co_await referenceableElements(document), artifact->key())) {
    auto formulas = co_await formulaResolverOf(document);
    co_return co_await formulas->validatePath(after, editing);
  }
  auto dataViews = co_await dataViewResolverOf(document);
  if (!dataViews) co_return std::string(pt ? "Não existem fontes de dados no documento" : "No data views in document");
  if (auto refusal = co_await dataViewReadRefusal(document, after)) co_return refusal;
  co_return co_await dataViews->validatePath(after);
}

// ---- values ------------------------------------------------------------------------------------------------------

Future<FormulaValue> DocumentDataReferencePathResolver::getValueForPath(FormulaPath path) {
  return valueOf(std::move(path));
}

Future<FormulaValue> DocumentDataReferencePathResolver::valueOf(FormulaPath path) {
  auto self = shared_from_this();
  const FormulaPath rest = withoutDocumentPrefixes(path);
  if (rest.empty()) throw argumentError("Empty path", path);
  const auto* documentPart = asCoordinate(rest.front());
  if (!documentPart) throw argumentError("Document should be an artifact coordinate ID", path);
  if (rest.size() == 1) throw argumentError("Incomplete path", path);
  const Tsid document = documentPart->key();
  const FormulaPath after = tail(rest, 1);
  if (const auto* cell = asPlainTsid(after.front())) {
    if (after.size() > 1) throw StaticCellReferenceException(pathText(path), "Invalid static cell path");
    if (staticById(co_await referenceableElements(document), cell->key())) {
      if (auto documentId = co_await documentOfCoordinate(document)) {
        // The element itself, read afresh: its text may have changed since the names were read.
        auto containers = co_await services_.repository->getContainersByDocumentId(*documentId);
        for (const auto& container : containers) {
          auto cells = co_await services_.repository->getCellElementsByContainerId(container.id);
          for (const auto& element : cells) {
            if (element.id == cell->key() && !element.artifactReferenceId && !element.dmDataViewId &&
                !element.metadata.dataViewColumnId) {
              co_return readStaticCellFormulaValue(element, path);
            }
          }
        }
      }
    }
    throw StaticCellReferenceException(pathText(path), "Static cell not found");
  }
  const auto* artifact = asCoordinate(after.front());
  if (!artifact) throw argumentError("Invalid cell component", path);
  if (hasFormula(co_await referenceableElements(document), artifact->key())) {
    auto formulas = co_await formulaResolverOf(document);
    co_return co_await formulas->getValueForPath(after);
  }
  auto dataViews = co_await dataViewResolverOf(document);
  if (!dataViews) throw DocumentDataViewReferenceException(pathText(path), "No inner resolver available");
  if (auto refusal = co_await dataViewReadRefusal(document, after)) {
    throw DocumentDataViewReferenceException(pathText(path), *refusal);
  }
  co_return formulaValueOf(co_await dataViews->getValueForPath(after));
}

Future<bool> DocumentDataReferencePathResolver::supportsAggregate(FormulaPath path) {
  return aggregateSupported(std::move(path));
}

Future<bool> DocumentDataReferencePathResolver::aggregateSupported(FormulaPath path) {
  auto self = shared_from_this();
  const FormulaPath rest = withoutDocumentPrefixes(path);
  if (rest.empty()) throw argumentError("Empty path", path);
  std::optional<Tsid> document;
  if (const auto* id = asAnyTsid(rest.front())) {
    auto scope = co_await scopeCoordinates();
    if (std::find(scope.begin(), scope.end(), id->key()) == scope.end()) co_return false;
    document = id->key();
  } else if (const auto* name = asNamed(rest.front())) {
    document = co_await coordinateByDocumentName(name->name());
  }
  if (!document) throw std::runtime_error("Document with coordinate id null not found");
  if (rest.size() < 2) throw argumentError("Incomplete path", path);
  auto dataViews = co_await dataViewResolverOf(*document);
  if (!dataViews) throw DocumentDataViewReferenceException(pathText(path), "No inner resolver available");
  co_return co_await dataViews->supportsAggregate(tail(rest, 1));
}

Future<FormulaValue> DocumentDataReferencePathResolver::resolveAggregate(FormulaPath path) {
  return aggregateOf(std::move(path));
}

Future<FormulaValue> DocumentDataReferencePathResolver::aggregateOf(FormulaPath path) {
  auto self = shared_from_this();
  const FormulaPath rest = withoutDocumentPrefixes(path);
  if (rest.empty()) throw argumentError("Empty path", path);
  const auto* documentPart = asAnyTsid(rest.front());
  if (!documentPart) throw argumentError("Document should be an artifact coordinate ID", path);
  const Tsid document = documentPart->key();
  auto dataViews = co_await dataViewResolverOf(document);
  if (!dataViews) throw DocumentDataViewReferenceException(pathText(path), "No inner resolver available");
  const FormulaPath after = tail(rest, 1);
  if (auto refusal = co_await dataViewReadRefusal(document, after)) {
    throw DocumentDataViewReferenceException(pathText(path), *refusal);
  }
  co_return formulaValueOf(co_await dataViews->resolveAggregate(after));
}

// ---- watching ----------------------------------------------------------------------------------------------------

flows::Stream<PathResolverEventPtr> DocumentDataReferencePathResolver::watchPathComponent(FormulaPath path) {
  auto self = shared_from_this();
  StreamController<PathResolverEventPtr> out;
  auto subscriptions = std::make_shared<std::vector<StreamSubscription>>();
  auto active = std::make_shared<bool>(false);
  auto weakOut = out.weak();
  out.setOnListen([self, path, subscriptions, active, weakOut] {
    *active = true;
    self->watchInto(path, active, subscriptions, weakOut).onComplete([weakOut](const Future<void>& done) {
      if (!done.hasError()) return;
      if (auto o = StreamController<PathResolverEventPtr>::lock(weakOut)) o->addError(done.errorPtr());
    });
  });
  out.setOnCancel([subscriptions, active] {
    *active = false;
    for (auto& s : *subscriptions) s.cancel().ignore();
    subscriptions->clear();
  });
  return out.stream();
}

Future<void> DocumentDataReferencePathResolver::watchInto(FormulaPath path, std::shared_ptr<bool> active,
                                                          std::shared_ptr<std::vector<StreamSubscription>> subscriptions,
                                                          EventsOut out) {
  auto self = shared_from_this();
  const FormulaPath rest = withoutDocumentPrefixes(path);
  const auto* documentPart = rest.empty() ? nullptr : asAnyTsid(rest.front());
  if (!documentPart) throw argumentError("Document should be an artifact coordinate ID", path);
  const Tsid document = documentPart->key();
  auto documentId = co_await documentOfCoordinate(document);
  if (!documentId) throw std::runtime_error("Document with coordinate id " + document.toDecimal() + " not found");
  if (!*active) co_return;
  subscriptions->push_back(
      changesAsEvents(services_.repository->watchDocumentNameChanges(*documentId).distinct(), out, namedEvent()));
  subscriptions->push_back(forwardEvents(channelOf(document).stream(), out));
  const FormulaPath after = tail(rest, 1);
  // A path of the document alone follows its name and its data views only.
  if (after.empty()) co_return;
  if (const auto* cell = asPlainTsid(after.front())) {
    subscriptions->push_back(
        changesAsEvents(services_.repository->watchElementContent(cell->key()), out, namedThenValue()));
    co_return;
  }
  const auto* artifact = asCoordinate(after.front());
  if (!artifact) throw argumentError("Invalid cell component", path);
  if (hasFormula(co_await referenceableElements(document), artifact->key())) {
    auto formulas = co_await formulaResolverOf(document);
    if (*active) subscriptions->push_back(forwardEvents(formulas->watchPathComponent(after), out));
    co_return;
  }
  auto dataViews = co_await dataViewResolverOf(document);
  if (!dataViews) throw DocumentDataViewReferenceException(pathText(path), "No inner resolver available");
  if (*active) subscriptions->push_back(forwardEvents(dataViews->watchPathComponent(after), out));
}

// ---- autocomplete ------------------------------------------------------------------------------------------------

Future<AutocompleteOptions> DocumentDataReferencePathResolver::supportedInitialPaths() {
  return documentOptions(nullptr, std::nullopt);
}

Future<AutocompleteOptions> DocumentDataReferencePathResolver::supportedSubPathsForPath(
    FormulaPath path, FormulaContexts contexts, std::shared_ptr<flows::PathOverrides> overrides, bool) {
  return subPaths(std::move(path), std::move(contexts), overrides ? overrides : std::make_shared<flows::PathOverrides>());
}

Future<AutocompleteOptions> DocumentDataReferencePathResolver::documentOptions(
    std::shared_ptr<flows::PathOverrides> overrides, std::optional<std::string> typed) {
  auto self = shared_from_this();
  // The category is told in the language asked for, whatever the resolver's own.
  core::CategoryLabel category = documentsCategory;
  AutocompleteOptions out;
  auto names = co_await documentNames();
  for (const auto& [coordinate, name] : names) {
    core::PathComponentPtr component = namedPart(name);
    std::string text = name;
    if (overrides) {
      if (auto shown = overrides->namedByTsid.find(coordinate); shown != overrides->namedByTsid.end() && shown->second) {
        component = shown->second;
        text = shown->second->name();
      }
    }
    if (typed && !startsWithNormalized(text, *typed)) continue;
    out.push_back(std::make_shared<const core::FormulaAutocompleteOptionDocuments>(text, component, category));
  }
  co_return out;
}

Future<AutocompleteOptions> DocumentDataReferencePathResolver::staticCellOptions(Tsid coordinateId,
                                                                                 std::optional<std::string> typed,
                                                                                 bool qualified) {
  auto self = shared_from_this();
  const bool pt = portuguese();
  const std::string root = pt ? kTextBoxesPrefixPt : kTextBoxesPrefixEn;
  core::CategoryLabel category = textBoxesCategory;
  AutocompleteOptions out;
  auto elements = co_await referenceableElements(coordinateId);
  for (const auto& [id, element] : elements) {
    if (element.artifactCoordinateId) continue;
    if (typed && !startsWithNormalized(element.name, *typed)) continue;
    out.push_back(std::make_shared<const core::FormulaAutocompleteOptionTextBoxes>(
        element.name, namedPart(element.name), qualified ? std::optional<std::string>(root) : std::nullopt, category));
  }
  co_return out;
}

Future<AutocompleteOptions> DocumentDataReferencePathResolver::contextOptions(
    FormulaContexts contexts, FormulaPath subPath, std::shared_ptr<flows::PathOverrides> overrides) {
  auto self = shared_from_this();
  AutocompleteOptions out;
  auto context = contextDocument(contexts);
  if (!context) co_return out;
  if (subPath.empty()) {
    out = co_await staticCellOptions(*context, std::nullopt, true);
  } else if (subPath.size() == 1 && asNamed(subPath.front())) {
    const std::string typed = asNamed(subPath.front())->name();
    auto elements = co_await referenceableElements(*context);
    const auto* found = firstNamed(elements, typed);
    if (found && !found->artifactCoordinateId) co_return AutocompleteOptions{};
    out = co_await staticCellOptions(*context, typed, true);
  }
  auto formulas = co_await formulaResolverOf(*context);
  append(out, co_await formulas->supportedSubPathsForPath(subPath, contexts, overrides, true));
  if (auto dataViews = co_await dataViewResolverOf(*context)) {
    auto dataViewOverrides = co_await overridesForDataViews(*context, overrides);
    auto options = co_await dataViews->supportedSubPathsForPath(subPath, contexts, std::move(dataViewOverrides), true);
    append(out, co_await readableOptions(*context, dataViews, subPath, options, contexts, overrides));
  }
  co_return out;
}

Future<AutocompleteOptions> DocumentDataReferencePathResolver::subPaths(FormulaPath path, FormulaContexts contexts,
                                                                        std::shared_ptr<flows::PathOverrides> overrides) {
  auto self = shared_from_this();
  const FormulaPath rest = withoutDocumentPrefixes(path);
  const bool prefixGiven = rest.size() < path.size();
  if (rest.empty()) {
    if (!prefixGiven && contextDocument(contexts)) co_return co_await contextOptions(contexts, rest, overrides);
    co_return co_await documentOptions(overrides, std::nullopt);
  }
  if (rest.size() == 1 && !prefixGiven) {
    const auto* typed = asNamed(rest.front());
    if (!typed) throw DocumentPathStateError("Invalid path");
    std::vector<std::string> forms;
    for (const char* form : {kDocumentPrefixEn, kDocumentPrefixPt}) {
      if (startsWithNormalized(form, typed->name())) forms.push_back(form);
    }
    if (!forms.empty()) {
      AutocompleteOptions out;
      if (contextDocument(contexts)) {
        out = co_await contextOptions(contexts, rest, overrides);
      } else {
        out = co_await documentOptions(overrides, typed->name());
      }
      const std::string own = prefixText();
      const std::string form = std::find(forms.begin(), forms.end(), own) != forms.end() ? own : forms.front();
      out.push_back(std::make_shared<const core::FormulaAutocompleteOptionInitialPaths>(form, namedPart(form)));
      co_return out;
    }
  }
  const auto* documentName = asNamed(rest.front());
  if (!documentName) co_return AutocompleteOptions{};
  auto document = co_await coordinateByDocumentName(documentName->name());
  if (!document) {
    if (!prefixGiven && contextDocument(contexts)) co_return co_await contextOptions(contexts, rest, overrides);
    co_return co_await documentOptions(overrides, documentName->name());
  }
  const FormulaPath after = tail(rest, 1);
  if (after.empty()) {
    AutocompleteOptions out = co_await staticCellOptions(*document, std::nullopt, false);
    auto formulas = co_await formulaResolverOf(*document);
    append(out, co_await formulas->supportedInitialPaths());
    if (auto dataViews = co_await dataViewResolverOf(*document)) {
      auto dataViewOverrides = co_await overridesForDataViews(*document, overrides);
      append(out, co_await dataViews->supportedSubPathsForPath(FormulaPath(), contexts, std::move(dataViewOverrides), false));
    }
    co_return out;
  }
  const auto* cellName = asNamed(after.front());
  auto elements = co_await referenceableElements(*document);
  const auto* found = cellName ? firstNamed(elements, cellName->name()) : nullptr;
  if (found && !found->artifactCoordinateId) co_return AutocompleteOptions{};
  if (found) {
    auto formulas = co_await formulaResolverOf(*document);
    co_return co_await formulas->supportedSubPathsForPath(after, contexts, overrides, false);
  }
  auto dataViews = co_await dataViewResolverOf(*document);
  if (!dataViews) throw DocumentDataViewReferenceException(pathText(path), "No inner resolver available");
  auto dataViewOverrides = co_await overridesForDataViews(*document, overrides);
  auto options = co_await dataViews->supportedSubPathsForPath(after, contexts, std::move(dataViewOverrides), false);
  co_return co_await readableOptions(*document, dataViews, after, options, FormulaContexts(), overrides);
}

Future<AutocompleteOptions> DocumentDataReferencePathResolver::readableOptions(
    Tsid coordinateId, std::shared_ptr<ds::DataReferencePathResolver> dataViews, FormulaPath subPath,
    AutocompleteOptions options, FormulaContexts contexts, std::shared_ptr<flows::PathOverrides> overrides) {
  auto self = shared_from_this();
  auto index = std::find_if(subPath.begin(), subPath.end(), [](const auto& c) {
    return dynamic_cast<const core::IndexPathComponent*>(c.get()) != nullptr;
  });
  if (index == subPath.end()) co_return options;
  std::vector<std::string> typed;
  for (auto it = subPath.begin(); it != index; ++it) {
    if (const auto* n = asNamed(*it)) typed.push_back(n->name());
  }
  if (typed.empty()) co_return options;
  if (!overrides) overrides = std::make_shared<flows::PathOverrides>();
  const ds::PathOverrides given = toDataViewPathOverrides(*overrides, logger_);
  std::set<std::string> readable;
  auto views = co_await readableDataViews(coordinateId);
  for (const auto& [view, tables] : views) {
    for (const auto& [table, columns] : tables) {
      for (Tsid column : columns) {
        FormulaPath ids{coordinatePart(view), tsidPart(table), std::make_shared<const core::IndexPathComponent>(0),
                        tsidPart(column)};
        if (co_await dataViews->validatePath(ids)) continue;
        auto answer = co_await dataViews->resolveFromTsidPath(ids, FormulaContexts(), false, given);
        if (answer.size() != 4 || !asNamed(answer[0]) || !asNamed(answer[1]) || !asNamed(answer[3])) {
          throw DocumentPathStateError("_readableOptions: the data-view resolver named a cell as " + pathText(answer));
        }
        const std::string& viewName = asNamed(answer[0])->name();
        const std::string& tableName = asNamed(answer[1])->name();
        if (typed.back() != tableName) continue;
        const bool inContext = std::any_of(contexts.begin(), contexts.end(),
                                           [&](const auto& c) { return c && c->artifactId == view; });
        if ((typed.size() == 1 && inContext) || (typed.size() >= 2 && typed[typed.size() - 2] == viewName)) {
          readable.insert(asNamed(answer[3])->name());
        }
      }
    }
  }
  if (readable.empty()) co_return options;
  AutocompleteOptions out;
  for (const auto& option : options) {
    const auto* named = option ? asNamed(option->pathComponent()) : nullptr;
    if (!named || readable.count(named->name())) out.push_back(option);
  }
  co_return out;
}

}  // namespace veltra::document_manager
