#include "resolver_support.h"

#include <set>

#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/models/general_configs.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/flows/formulas/formula_adapters.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::document_manager {

namespace resolver_support {

const core::NamedPathComponent* asNamed(const core::PathComponentPtr& c) {
  return dynamic_cast<const core::NamedPathComponent*>(c.get());
}
const core::TsidPathComponent* asAnyTsid(const core::PathComponentPtr& c) {
  return dynamic_cast<const core::TsidPathComponent*>(c.get());
}
const core::ArtifactCoordinatePathComponent* asCoordinate(const core::PathComponentPtr& c) {
  return dynamic_cast<const core::ArtifactCoordinatePathComponent*>(c.get());
}
const core::TsidPathComponent* asPlainTsid(const core::PathComponentPtr& c) {
  return asCoordinate(c) ? nullptr : asAnyTsid(c);
}

core::PathComponentPtr namedPart(std::string name) {
  return std::make_shared<const core::NamedPathComponent>(std::move(name));
}
core::PathComponentPtr coordinatePart(Tsid id) { return std::make_shared<const core::ArtifactCoordinatePathComponent>(id); }
core::PathComponentPtr tsidPart(Tsid id) { return std::make_shared<const core::TsidPathComponent>(id); }

namespace {
std::string lowerAscii(std::string text) {
  for (auto& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}
}  // namespace

FormulaPath withoutDocumentPrefixes(const FormulaPath& path) {
  FormulaPath out;
  for (const auto& c : path) {
    if (const auto* n = asNamed(c)) {
      const std::string lower = lowerAscii(n->name());
      if (lower == "document" || lower == "documento") continue;
    }
    out.push_back(c);
  }
  return out;
}

FormulaPath tail(const FormulaPath& path, std::size_t from) {
  if (from >= path.size()) return {};
  return FormulaPath(path.begin() + static_cast<std::ptrdiff_t>(from), path.end());
}

std::string pathText(const FormulaPath& path) {
  std::string out = "[";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += ", ";
    out += path[i] ? path[i]->toString() : std::string("null");
  }
  return out + "]";
}

bool startsWithNormalized(const std::string& text, const std::string& typed) {
  return core::normalize(text).rfind(core::normalize(typed), 0) == 0;
}

DocumentPathArgumentError argumentError(const std::string& message, const FormulaPath& path) {
  return DocumentPathArgumentError(message, pathText(path));
}

bool isNamedTextBox(const persistence::FreeDocElement& element) {
  return !element.artifactReferenceId && !element.dmDataViewId && !element.metadata.dataViewColumnId &&
         element.metadata.referenceName && !element.metadata.referenceName->empty();
}

}  // namespace resolver_support

using namespace resolver_support;

StaticCellReferenceException::StaticCellReferenceException(std::string path, std::string message)
    : flows::StaticCellReferenceError("StaticCellReferenceException: " + message + " (path: " + path + ")"),
      path_(std::move(path)),
      message_(std::move(message)) {}

DocumentDataViewReferenceException::DocumentDataViewReferenceException(std::string path, std::string message)
    : std::runtime_error("DocumentDataViewReferenceException: " + message + " (path: " + path + ")"),
      path_(std::move(path)),
      message_(std::move(message)) {}

DataViewRead dataViewReadAfter(const FormulaPath& components) {
  DataViewRead out;
  std::vector<Tsid> keys;
  for (const auto& c : components) {
    if (const auto* t = asAnyTsid(c)) keys.push_back(t->key());
    if (dynamic_cast<const core::IndexPathComponent*>(c.get())) out.readsRow = true;
  }
  if (!keys.empty()) out.tableId = keys[0];
  if (keys.size() >= 2) out.columnId = keys[1];
  return out;
}

Future<std::map<Tsid, Tsid>> dmDataViewCoordinateIds(std::vector<DMDataView> views,
                                                     std::shared_ptr<artifacts_references::ReferencesService> references) {
  std::map<Tsid, Tsid> out;
  for (const auto& view : views) {
    auto reference = co_await references->getArtifactReferenceById(view.artifactReferenceId);
    if (reference) out.emplace(view.id, reference->destinationArtifactCoordinateId);
  }
  co_return out;
}

void addOverriddenColumnNames(flows::PathOverrides& overrides, const OverriddenColumnNames& names,
                              const platform::logging::Logger& logger) {
  for (const auto& [column, text] : names) {
    auto byName = overrides.tsidByName.find(text);
    auto byId = overrides.namedByTsid.find(column);
    const bool nameTaken = byName != overrides.tsidByName.end() && byName->second != column;
    const bool idTaken = byId != overrides.namedByTsid.end() && byId->second->name() != text;
    if (nameTaken || idTaken) {
      // Two header cells showing one text: the first keeps it, so the paths through the others stay readable.
      logger.warning("Overridden column name \"" + text + "\" of column " + column.toDecimal() +
                     " is already shown for another column; the column keeps its own name");
      continue;
    }
    overrides.namedByTsid[column] = std::make_shared<const core::NamedPathComponent>(text);
    overrides.tsidByName[text] = column;
  }
}

persistence::data_sources::PathOverrides toDataViewPathOverrides(const flows::PathOverrides& overrides,
                                                                 const platform::logging::Logger& logger) {
  persistence::data_sources::PathOverrides out;
  for (const auto& [id, name] : overrides.namedByTsid) {
    if (!name) continue;
    try {
      out.add(tsidPart(id), name);
    } catch (const persistence::data_sources::PathArgumentError&) {
      logger.warning("Path override " + name->name() + " for " + id.toDecimal() + " left out: already mapped");
    }
  }
  return out;
}

namespace {
FormulaValue fromDynamic(const persistence::DynamicValue& value) {
  const auto& v = value.value;
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* t = std::get_if<Tsid>(&v)) return *t;
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (auto* d = std::get_if<core::Date>(&v)) return *d;
  if (auto* m = std::get_if<core::DateTime>(&v)) return *m;
  if (auto* r = std::get_if<double>(&v)) return *r;
  if (auto* j = std::get_if<nlohmann::ordered_json>(&v)) return j->is_string() ? j->get<std::string>() : j->dump();
  if (auto* l = std::get_if<persistence::DynamicList>(&v)) {
    flows::FormulaList out;
    for (const auto& e : *l) out.push_back(fromDynamic(e));
    return out;
  }
  return FormulaValue();
}
}  // namespace

FormulaValue formulaValueOf(const persistence::data_sources::PathValue& value) {
  return value ? fromDynamic(*value) : FormulaValue();
}

FormulaValue readStaticCellFormulaValue(const persistence::FreeDocElement& element, const FormulaPath& path) {
  std::optional<std::string> delta;
  try {
    delta = GeneralConfigs::fromJson(element.config.value).quillController;
  } catch (const std::exception&) {
    throw StaticCellReferenceException(pathText(path), "Unreadable text box");
  }
  auto text = extractStoredDeltaPlainText(delta, "readStaticCellFormulaValue");
  if (!text) throw StaticCellReferenceException(pathText(path), "Unreadable text box");
  auto declared = declaredContentFormulaValue(*text, declaredContentTypeFrom(element.metadata.metadata));
  return std::visit(
      [&](const auto& v) -> FormulaValue {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return *text;
        } else {
          return v;
        }
      },
      declared);
}

DocumentResolverServices documentResolverServicesFrom(platform::locator::Locator& mainLocator,
                                                      std::shared_ptr<FreeDocumentRepository> repository) {
  platform::locator::Locator* main = &mainLocator;
  DocumentResolverServices services;
  services.repository = std::move(repository);
  services.references = mainLocator.get<artifacts_references::ReferencesService>();
  if (mainLocator.isRegistered<core::EventBroker>()) services.broker = mainLocator.get<core::EventBroker>();
  services.formulaResolver = [main](std::vector<Tsid> ids) -> std::shared_ptr<flows::DataReferencePathResolver> {
    return main->get<flows::FormulaPathResolverFactory>()->create(std::move(ids));
  };
  services.dataViewResolver = [main](persistence::data_sources::DataViewResolverScope scope)
      -> std::shared_ptr<persistence::data_sources::DataReferencePathResolver> {
    return persistence::data_sources::DataViewDataReferencePathResolver::create(
        std::move(scope), persistence::data_sources::dataViewResolverServicesFrom(*main));
  };
  services.moduleService = [main](const std::string& module) -> std::shared_ptr<core::BaseServiceWithArtifacts> {
    const std::string name = core::BaseService::getInstanceNameForModuleName(module);
    if (!main->isRegistered<core::BaseServiceWithArtifacts>(name)) return nullptr;
    return main->get<core::BaseServiceWithArtifacts>(name);
  };
  services.portuguese = [main] {
    if (!main->isRegistered<core::AppConfigurations>()) return false;
    return main->get<core::AppConfigurations>()->localeOrDefault().languageCode == "pt";
  };
  return services;
}

std::shared_ptr<flows::DataReferencePathResolverFactory> documentPathResolverFactory(
    platform::locator::Locator& mainLocator, std::shared_ptr<FreeDocumentRepository> repository) {
  platform::locator::Locator* main = &mainLocator;
  auto factory = std::make_shared<flows::DataReferencePathResolverFactory>();
  factory->create = [main, repository](Tsid owner) -> std::shared_ptr<flows::DataReferencePathResolver> {
    return DocumentDataReferencePathResolver::create(owner, documentResolverServicesFrom(*main, repository));
  };
  return factory;
}

std::shared_ptr<flows::DataReferencePathResolverFactory> textBoxPathResolverFactory(
    platform::locator::Locator& mainLocator, std::shared_ptr<FreeDocumentRepository> repository) {
  platform::locator::Locator* main = &mainLocator;
  auto factory = std::make_shared<flows::DataReferencePathResolverFactory>();
  factory->create = [main, repository](Tsid) -> std::shared_ptr<flows::DataReferencePathResolver> {
    return std::make_shared<TextBoxDataReferencePathResolver>(documentResolverServicesFrom(*main, repository));
  };
  return factory;
}

void registerDocumentPathResolvers(platform::locator::Locator& mainLocator,
                                   std::shared_ptr<FreeDocumentRepository> repository) {
  mainLocator.registerSingleton<flows::DataReferencePathResolverFactory>(
      documentPathResolverFactory(mainLocator, repository), "document_manager-documents");
  mainLocator.registerSingleton<flows::DataReferencePathResolverFactory>(
      textBoxPathResolverFactory(mainLocator, std::move(repository)), "document_manager-text_boxes");
}

}  // namespace veltra::document_manager
