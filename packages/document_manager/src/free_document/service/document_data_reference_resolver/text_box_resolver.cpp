#include <veltra/platform/async/stream.h>

#include "veltra/document_manager/free_document/utils/autocomplete_options.h"
#include "resolver_support.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::document_manager {

using namespace resolver_support;
using platform::async::StreamController;
using platform::async::StreamSubscription;

namespace {

bool isTextBoxPrefix(const core::PathComponentPtr& c) {
  const auto* n = asNamed(c);
  if (!n) return false;
  const std::string text = core::normalize(n->name());
  return text == core::normalize(kTextBoxesPrefixEn) || text == core::normalize(kTextBoxesPrefixPt);
}

// Only a leading prefix counts: the same text further on is a name.
FormulaPath withoutTextBoxPrefix(const FormulaPath& path) {
  if (!path.empty() && isTextBoxPrefix(path.front())) return tail(path, 1);
  return path;
}

std::optional<Tsid> textBoxElementOf(const FormulaPath& path) {
  auto rest = withoutTextBoxPrefix(path);
  if (rest.size() != 1) return std::nullopt;
  if (const auto* t = asPlainTsid(rest.front())) return t->key();
  return std::nullopt;
}

}  // namespace

Future<std::optional<Tsid>> TextBoxDataReferencePathResolver::contextDocumentId(FormulaContexts contexts) {
  const std::string prefix = portuguese() ? kDocumentPrefixPt : kDocumentPrefixEn;
  std::optional<Tsid> coordinate;
  int matches = 0;
  for (const auto& c : contexts) {
    if (c && c->name == prefix) {
      coordinate = c->artifactId;
      ++matches;
    }
  }
  if (matches != 1) co_return std::nullopt;
  std::vector<Tsid> wanted(1, *coordinate);
  auto coordinates = co_await services_.references->getArtifactsCoordinatesByIds(std::move(wanted));
  if (coordinates.empty()) co_return std::nullopt;
  co_return coordinates.front().artifactId;
}

Future<std::vector<std::pair<Tsid, std::string>>> TextBoxDataReferencePathResolver::namedTextBoxes(Tsid documentId) {
  auto self = shared_from_this();
  std::vector<std::pair<Tsid, std::string>> out;
  auto containers = co_await services_.repository->getContainersByDocumentId(documentId);
  for (const auto& container : containers) {
    auto cells = co_await services_.repository->getCellElementsByContainerId(container.id);
    for (const auto& cell : cells) {
      if (isNamedTextBox(cell)) out.emplace_back(cell.id, *cell.metadata.referenceName);
    }
  }
  co_return out;
}

Future<std::optional<persistence::FreeDocElement>> TextBoxDataReferencePathResolver::namedTextBoxById(Tsid elementId) {
  auto self = shared_from_this();
  auto element = co_await services_.repository->getDocElementById(elementId);
  if (!element || !isNamedTextBox(*element)) co_return std::nullopt;
  co_return element;
}

Future<AutocompleteOptions> TextBoxDataReferencePathResolver::supportedInitialPaths() {
  return Future<AutocompleteOptions>::value({});
}

Future<AutocompleteOptions> TextBoxDataReferencePathResolver::supportedSubPathsForPath(
    FormulaPath path, FormulaContexts contexts, std::shared_ptr<flows::PathOverrides>, bool) {
  auto self = shared_from_this();
  AutocompleteOptions out;
  auto document = co_await contextDocumentId(contexts);
  if (!document) co_return out;
  auto rest = withoutTextBoxPrefix(path);
  const bool hadPrefix = rest.size() < path.size();
  if (rest.size() > 1) co_return out;
  std::optional<std::string> typed;
  if (rest.size() == 1) {
    const auto* n = asNamed(rest.front());
    if (!n) co_return out;
    typed = n->name();
  }
  const std::string root = prefixText();
  auto boxes = co_await namedTextBoxes(*document);
  for (const auto& [id, name] : boxes) {
    if (typed && !startsWithNormalized(name, *typed)) continue;
    out.push_back(std::make_shared<const core::FormulaAutocompleteOptionTextBoxes>(
        name, namedPart(name), hadPrefix ? std::nullopt : std::optional<std::string>(root), textBoxesCategory));
  }
  co_return out;
}

Future<std::optional<std::string>> TextBoxDataReferencePathResolver::validatePath(FormulaPath path, bool) {
  auto self = shared_from_this();
  const bool pt = portuguese();
  if (withoutTextBoxPrefix(path).empty()) co_return std::string(pt ? "Caminho incompleto" : "Incomplete path");
  const std::string invalid = pt ? "Caminho inválido" : "Invalid path";
  auto element = textBoxElementOf(path);
  if (!element) co_return invalid;
  if (!co_await namedTextBoxById(*element)) co_return invalid;
  co_return std::nullopt;
}

Future<FormulaPath> TextBoxDataReferencePathResolver::resolveToTsidPath(FormulaPath path, FormulaContexts contexts,
                                                                        bool, std::shared_ptr<flows::PathOverrides>) {
  auto self = shared_from_this();
  auto rest = withoutTextBoxPrefix(path);
  const auto* name = rest.size() == 1 ? asNamed(rest.front()) : nullptr;
  if (!name) throw StaticCellReferenceException(pathText(path), "Invalid text box path");
  auto document = co_await contextDocumentId(contexts);
  if (!document) throw StaticCellReferenceException(pathText(path), "No document in the context");
  auto boxes = co_await namedTextBoxes(*document);
  for (const auto& [id, boxName] : boxes) {
    if (boxName == name->name()) co_return FormulaPath{namedPart(prefixText()), tsidPart(id)};
  }
  throw StaticCellReferenceException(pathText(path), "Text box not found");
}

Future<FormulaPath> TextBoxDataReferencePathResolver::resolveFromTsidPath(FormulaPath path, FormulaContexts, bool,
                                                                          std::shared_ptr<flows::PathOverrides>) {
  auto self = shared_from_this();
  auto element = textBoxElementOf(path);
  if (!element) throw StaticCellReferenceException(pathText(path), "Invalid text box path");
  auto box = co_await namedTextBoxById(*element);
  if (!box) throw StaticCellReferenceException(pathText(path), "Text box not found");
  co_return FormulaPath{namedPart(prefixText()), namedPart(*box->metadata.referenceName)};
}

Future<FormulaValue> TextBoxDataReferencePathResolver::getValueForPath(FormulaPath path) {
  auto self = shared_from_this();
  auto element = textBoxElementOf(path);
  if (!element) throw StaticCellReferenceException(pathText(path), "Invalid text box path");
  auto box = co_await namedTextBoxById(*element);
  if (!box) throw StaticCellReferenceException(pathText(path), "Text box not found");
  co_return readStaticCellFormulaValue(*box, path);
}

Future<FormulaValue> TextBoxDataReferencePathResolver::resolveAggregate(FormulaPath) {
  return Future<FormulaValue>::failWith(
      DocumentPathUnsupportedError("Aggregate functions are not supported for text boxes"));
}

Future<bool> TextBoxDataReferencePathResolver::supportsAggregate(FormulaPath) { return Future<bool>::value(false); }

flows::Stream<PathResolverEventPtr> TextBoxDataReferencePathResolver::watchPathComponent(FormulaPath path) {
  auto element = textBoxElementOf(path);
  if (!element) {
    return flows::Stream<PathResolverEventPtr>::error(
        std::make_exception_ptr(StaticCellReferenceException(pathText(path), "Invalid text box path")));
  }
  auto repository = services_.repository;
  StreamController<PathResolverEventPtr> out;
  auto subscription = std::make_shared<StreamSubscription>();
  auto weakOut = out.weak();
  const Tsid id = *element;
  out.setOnListen([repository, id, subscription, weakOut] {
    auto seen = std::make_shared<bool>(false);
    *subscription = repository->watchElementContent(id).listen(
        [seen, weakOut](persistence::ElementContent) {
          // The first value is the content at listening time, not a change.
          if (!*seen) {
            *seen = true;
            return;
          }
          if (auto o = StreamController<PathResolverEventPtr>::lock(weakOut)) {
            o->add(std::make_shared<core::UpdatedNamedPathEvent>());
            o->add(std::make_shared<core::UpdatedValueEvent>());
          }
        },
        [weakOut](std::exception_ptr e) {
          if (auto o = StreamController<PathResolverEventPtr>::lock(weakOut)) o->addError(e);
        });
  });
  out.setOnCancel([subscription] { subscription->cancel().ignore(); });
  return out.stream();
}

Future<FormulaPath> TextBoxDataReferencePathResolver::replaceTsidPathComponents(FormulaPath path,
                                                                                std::map<Tsid, Tsid> ids) {
  auto element = textBoxElementOf(path);
  if (!element) {
    return Future<FormulaPath>::failWith(StaticCellReferenceException(pathText(path), "Invalid text box path"));
  }
  auto found = ids.find(*element);
  const Tsid replacement = found == ids.end() ? *element : found->second;
  FormulaPath out;
  for (const auto& c : path) out.push_back(asPlainTsid(c) ? tsidPart(replacement) : c);
  return Future<FormulaPath>::value(out);
}

Future<std::optional<Tsid>> TextBoxDataReferencePathResolver::getFormulaArtifactCoordinateIdForPath(FormulaPath) {
  return Future<std::optional<Tsid>>::value(std::nullopt);
}

std::shared_ptr<const core::NamedPathComponent> TextBoxDataReferencePathResolver::getLocalizedFormOfPrefix(
    const core::Locale& locale) {
  return std::make_shared<const core::NamedPathComponent>(referenceName(locale));
}

std::vector<std::shared_ptr<const core::NamedPathComponent>>
TextBoxDataReferencePathResolver::allSupportedLocalizedFormsOfPrefix() {
  return {std::make_shared<const core::NamedPathComponent>(kTextBoxesPrefixEn),
          std::make_shared<const core::NamedPathComponent>(kTextBoxesPrefixPt)};
}

std::string TextBoxDataReferencePathResolver::referenceName(const core::Locale& locale) {
  return locale.languageCode == "pt" ? kTextBoxesPrefixPt : kTextBoxesPrefixEn;
}

}  // namespace veltra::document_manager
