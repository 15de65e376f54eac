#pragma once
// How formulas reach free documents. "Document" paths name a document (an instance or a template), then one of its
// named text boxes, a formula placed in one of its cells, or one of its data views; "Text boxes" paths name a text
// box of the document the formula is written in. Formula and data-view sub-paths go to those features' own
// resolvers, one per document, kept until the document changes.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/models/formulas/resolver_artifact_cache.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/flows/formulas/data_reference_path_resolver.h"
#include "veltra/persistence/data_sources/formulas/data_view_data_reference_path_resolver.h"

namespace veltra::platform::locator {
class Locator;
}
namespace veltra::core {
class BaseServiceWithArtifacts;
}

namespace veltra::document_manager {

using flows::AutocompleteOptions;
using flows::FormulaContexts;
using flows::FormulaPath;
using flows::FormulaValue;
using flows::PathResolverEventPtr;

inline constexpr const char* kDocumentPrefixEn = "Document";
inline constexpr const char* kDocumentPrefixPt = "Documento";
inline constexpr const char* kTextBoxesPrefixEn = "Text boxes";
inline constexpr const char* kTextBoxesPrefixPt = "Caixas de texto";
inline constexpr const char* kDocumentResolverLoggerName = "DocumentDataReferencePathResolver";

// A failure of a path that names a text box; what() is "StaticCellReferenceException: <message> (path: <path>)".
class StaticCellReferenceException : public flows::StaticCellReferenceError {
 public:
  StaticCellReferenceException(std::string path, std::string message);
  const std::string& path() const { return path_; }
  const std::string& message() const { return message_; }

 private:
  std::string path_;
  std::string message_;
};

// A failure of a path through a document's data view.
class DocumentDataViewReferenceException : public std::runtime_error {
 public:
  DocumentDataViewReferenceException(std::string path, std::string message);
  const std::string& path() const { return path_; }
  const std::string& message() const { return message_; }

 private:
  std::string path_;
  std::string message_;
};

// A bad path given to a document resolver: what() is the message, the argument is "path", the value the whole path.
class DocumentPathArgumentError : public std::invalid_argument {
 public:
  DocumentPathArgumentError(const std::string& message, std::string invalidValue)
      : std::invalid_argument(message), invalidValue_(std::move(invalidValue)) {}
  std::string name() const { return "path"; }
  const std::string& invalidValue() const { return invalidValue_; }

 private:
  std::string invalidValue_;
};

class DocumentPathStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Asked of an operation a resolver does not offer.
class DocumentPathUnsupportedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// What a document's formulas may reach of it.
struct ReferenceableElement {
  std::optional<Tsid> artifactCoordinateId;  // the formula's, for a formula cell; none for a named text box
  std::string name;
  friend bool operator==(const ReferenceableElement&, const ReferenceableElement&) = default;
};
// Element id -> what it offers, in the document's order.
using ReferenceableElements = std::vector<std::pair<Tsid, ReferenceableElement>>;
// Data-view column id -> the text a header cell shows in its place, in the document's order.
using OverriddenColumnNames = std::vector<std::pair<Tsid, std::string>>;
// Data-view coordinate id -> the columns the document shows of each table (table id -> column ids).
using ReadableDataViews = std::vector<std::pair<Tsid, std::map<Tsid, std::vector<Tsid>>>>;

// What a path reads after naming a data view.
struct DataViewRead {
  std::optional<Tsid> columnId;
  bool readsRow = false;
  std::optional<Tsid> tableId;
  friend bool operator==(const DataViewRead&, const DataViewRead&) = default;
};
DataViewRead dataViewReadAfter(const FormulaPath& components);

// DM data-view id -> the coordinate of the data view its reference points at; a view whose reference is gone is
// left out.
Future<std::map<Tsid, Tsid>> dmDataViewCoordinateIds(std::vector<DMDataView> views,
                                                     std::shared_ptr<artifacts_references::ReferencesService> references);

// Adds each overridden column name to the caller's overrides. A name already shown for another id stays with that
// one (the first wins) and the later column keeps its own name, logged.
void addOverriddenColumnNames(flows::PathOverrides& overrides, const OverriddenColumnNames& names,
                              const platform::logging::Logger& logger);
// The caller's overrides in the data views' form (ids as plain id components), one-to-one: a pair that would give
// a name or an id a second meaning is left out, logged.
persistence::data_sources::PathOverrides toDataViewPathOverrides(const flows::PathOverrides& overrides,
                                                                 const platform::logging::Logger& logger);
// A data view's value as a formula value.
FormulaValue formulaValueOf(const persistence::data_sources::PathValue& value);

// The value formulas read from a named text box: its text, typed by the content it declares.
FormulaValue readStaticCellFormulaValue(const persistence::FreeDocElement& element, const FormulaPath& path);

// What the document resolvers read; the functions are asked at each use.
struct DocumentResolverServices {
  std::shared_ptr<FreeDocumentRepository> repository;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<core::EventBroker> broker;  // data-view writes drop what was read of them; none: kept
  // The formula feature's resolver over some formula coordinates (paths below its prefix).
  std::function<std::shared_ptr<flows::DataReferencePathResolver>(std::vector<Tsid>)> formulaResolver;
  // The data views' resolver of a document.
  std::function<std::shared_ptr<persistence::data_sources::DataReferencePathResolver>(
      persistence::data_sources::DataViewResolverScope)>
      dataViewResolver;
  // The module service registered as "service-" + module; none when there is none.
  std::function<std::shared_ptr<core::BaseServiceWithArtifacts>(const std::string& module)> moduleService;
  // Whether the application's language is Portuguese.
  std::function<bool()> portuguese;
};

// The services of a window's main locator (repository, references, broker, formulas, data views, locale).
DocumentResolverServices documentResolverServicesFrom(platform::locator::Locator& mainLocator,
                                                      std::shared_ptr<FreeDocumentRepository> repository);

class DocumentDataReferencePathResolver final
    : public flows::DataReferencePathResolver,
      public std::enable_shared_from_this<DocumentDataReferencePathResolver> {
 public:
  // The documents in scope and their names are read once, at first use.
  static std::shared_ptr<DocumentDataReferencePathResolver> create(std::optional<Tsid> owner,
                                                                   DocumentResolverServices services);
  ~DocumentDataReferencePathResolver() override;

  Future<AutocompleteOptions> supportedInitialPaths() override;
  Future<AutocompleteOptions> supportedSubPathsForPath(FormulaPath path, FormulaContexts contexts,
                                                       std::shared_ptr<flows::PathOverrides> overrides,
                                                       bool useContext = false) override;
  Future<std::optional<std::string>> validatePath(FormulaPath path, bool editing = false) override;
  Future<FormulaPath> resolveToTsidPath(FormulaPath path, FormulaContexts contexts, bool topLevel,
                                        std::shared_ptr<flows::PathOverrides> overrides) override;
  Future<FormulaPath> resolveFromTsidPath(FormulaPath path, FormulaContexts contexts, bool topLevel,
                                          std::shared_ptr<flows::PathOverrides> overrides) override;
  Future<FormulaValue> getValueForPath(FormulaPath path) override;
  Future<FormulaValue> resolveAggregate(FormulaPath path) override;
  Future<bool> supportsAggregate(FormulaPath path) override;
  flows::Stream<PathResolverEventPtr> watchPathComponent(FormulaPath path) override;
  Future<FormulaPath> replaceTsidPathComponents(FormulaPath path, std::map<Tsid, Tsid> ids) override;
  Future<std::optional<Tsid>> getFormulaArtifactCoordinateIdForPath(FormulaPath path) override;
  std::shared_ptr<const core::NamedPathComponent> getLocalizedFormOfPrefix(const core::Locale& locale) override;
  std::vector<std::shared_ptr<const core::NamedPathComponent>> allSupportedLocalizedFormsOfPrefix() override;
  std::string referenceName(const core::Locale& locale) override;
  Future<void> close() override;

  // ---- shared steps -----------------------------------------------------------------------------------------
  // The scope's document coordinates (instances, then templates).
  Future<std::vector<Tsid>> scopeCoordinates();
  Future<std::optional<Tsid>> documentOfCoordinate(Tsid coordinateId);
  // Scope coordinate -> name, in scope order, as the documents were named when the scope was read.
  Future<std::vector<std::pair<Tsid, std::string>>> documentNames();
  Future<std::optional<Tsid>> coordinateByDocumentName(std::string name);
  Future<ReferenceableElements> referenceableElements(Tsid coordinateId);
  Future<OverriddenColumnNames> overriddenColumnNames(Tsid documentId);
  Future<ReadableDataViews> readableDataViews(Tsid coordinateId);
  // A message when the path after the document reads what the document does not show, else none.
  Future<std::optional<std::string>> dataViewReadRefusal(Tsid coordinateId, FormulaPath afterDocument);
  Future<std::shared_ptr<flows::DataReferencePathResolver>> formulaResolverOf(Tsid coordinateId);
  Future<std::shared_ptr<persistence::data_sources::DataReferencePathResolver>> dataViewResolverOf(Tsid coordinateId);
  // The context document: the one context named with the application's prefix.
  std::optional<Tsid> contextDocument(const FormulaContexts& contexts) const;
  bool portuguese() const;
  std::string prefixText() const { return portuguese() ? kDocumentPrefixPt : kDocumentPrefixEn; }
  const platform::logging::Logger& logger() const { return logger_; }
  const DocumentResolverServices& services() const { return services_; }

 private:
  struct Snapshot {
    std::vector<Tsid> scope;
    std::map<Tsid, DocumentCreation> names;  // by document id
  };
  DocumentDataReferencePathResolver(std::optional<Tsid> owner, DocumentResolverServices services);
  Future<Snapshot> snapshot();
  Future<ReadableDataViews> loadReadableDataViews(Tsid coordinateId);
  void onDataViewWrite(const persistence::TableUpdateEventData& update);
  void dropReadableDataViews(Tsid coordinateId);
  platform::async::StreamController<PathResolverEventPtr>& channelOf(Tsid coordinateId);
  Future<ReferenceableElements> buildReferenceableElements(Tsid documentId);
  Future<FormulaPath> toTsidPath(FormulaPath path, FormulaContexts contexts,
                                 std::shared_ptr<flows::PathOverrides> overrides);
  Future<FormulaPath> fromTsidPath(FormulaPath path, FormulaContexts contexts,
                                   std::shared_ptr<flows::PathOverrides> overrides);
  Future<FormulaPath> replaced(FormulaPath path, std::map<Tsid, Tsid> ids);
  Future<std::optional<Tsid>> formulaOfPath(FormulaPath path);
  Future<std::optional<std::string>> validated(FormulaPath path, bool editing);
  Future<FormulaValue> valueOf(FormulaPath path);
  Future<bool> aggregateSupported(FormulaPath path);
  Future<FormulaValue> aggregateOf(FormulaPath path);
  Future<AutocompleteOptions> subPaths(FormulaPath path, FormulaContexts contexts,
                                       std::shared_ptr<flows::PathOverrides> overrides);
  Future<AutocompleteOptions> contextOptions(FormulaContexts contexts, FormulaPath subPath,
                                             std::shared_ptr<flows::PathOverrides> overrides);
  Future<AutocompleteOptions> documentOptions(std::shared_ptr<flows::PathOverrides> overrides,
                                              std::optional<std::string> typed);
  Future<AutocompleteOptions> staticCellOptions(Tsid coordinateId, std::optional<std::string> typed, bool qualified);
  Future<AutocompleteOptions> readableOptions(Tsid coordinateId,
                                              std::shared_ptr<persistence::data_sources::DataReferencePathResolver> dv,
                                              FormulaPath subPath, AutocompleteOptions options,
                                              FormulaContexts contexts, std::shared_ptr<flows::PathOverrides> overrides);
  Future<persistence::data_sources::PathOverrides> overridesForDataViews(
      Tsid coordinateId, std::shared_ptr<flows::PathOverrides> overrides);
  Future<void> watchInto(FormulaPath path, std::shared_ptr<bool> active,
                         std::shared_ptr<std::vector<platform::async::StreamSubscription>> subscriptions,
                         platform::async::StreamController<PathResolverEventPtr>::Weak out);

  std::optional<Tsid> owner_;
  DocumentResolverServices services_;
  platform::logging::Logger logger_{kDocumentResolverLoggerName};
  std::optional<Future<Snapshot>> snapshot_;
  std::map<Tsid, Tsid> documentOf_;  // coordinate -> document
  std::map<Tsid, ReferenceableElements> elements_;
  std::map<Tsid, platform::async::StreamSubscription> elementWatches_;
  std::map<Tsid, OverriddenColumnNames> overriddenColumns_;  // by document id
  std::unique_ptr<core::ResolverArtifactCache<ReadableDataViews>> readableDataViews_;
  std::map<Tsid, std::optional<std::set<Tsid>>> reads_;  // coordinate -> ids the last load saw
  std::map<Tsid, platform::async::StreamController<PathResolverEventPtr>> channels_;
  std::optional<platform::async::StreamSubscription> writeListener_;
  bool closed_ = false;
  std::unique_ptr<core::ResolverArtifactCache<std::shared_ptr<persistence::data_sources::DataReferencePathResolver>>>
      dataViewResolvers_;
  std::unique_ptr<core::ResolverArtifactCache<std::shared_ptr<flows::DataReferencePathResolver>>> formulaResolvers_;
};

// "Text boxes" paths: a named text box of the document a formula is written in.
class TextBoxDataReferencePathResolver final
    : public flows::DataReferencePathResolver,
      public std::enable_shared_from_this<TextBoxDataReferencePathResolver> {
 public:
  explicit TextBoxDataReferencePathResolver(DocumentResolverServices services) : services_(std::move(services)) {}

  Future<AutocompleteOptions> supportedInitialPaths() override;
  Future<AutocompleteOptions> supportedSubPathsForPath(FormulaPath path, FormulaContexts contexts,
                                                       std::shared_ptr<flows::PathOverrides> overrides,
                                                       bool useContext = false) override;
  Future<std::optional<std::string>> validatePath(FormulaPath path, bool editing = false) override;
  Future<FormulaPath> resolveToTsidPath(FormulaPath path, FormulaContexts contexts, bool topLevel,
                                        std::shared_ptr<flows::PathOverrides> overrides) override;
  Future<FormulaPath> resolveFromTsidPath(FormulaPath path, FormulaContexts contexts, bool topLevel,
                                          std::shared_ptr<flows::PathOverrides> overrides) override;
  Future<FormulaValue> getValueForPath(FormulaPath path) override;
  Future<FormulaValue> resolveAggregate(FormulaPath path) override;
  Future<bool> supportsAggregate(FormulaPath path) override;
  flows::Stream<PathResolverEventPtr> watchPathComponent(FormulaPath path) override;
  Future<FormulaPath> replaceTsidPathComponents(FormulaPath path, std::map<Tsid, Tsid> ids) override;
  Future<std::optional<Tsid>> getFormulaArtifactCoordinateIdForPath(FormulaPath path) override;
  std::shared_ptr<const core::NamedPathComponent> getLocalizedFormOfPrefix(const core::Locale& locale) override;
  std::vector<std::shared_ptr<const core::NamedPathComponent>> allSupportedLocalizedFormsOfPrefix() override;
  std::string referenceName(const core::Locale& locale) override;
  Future<void> close() override { return Future<void>::value(); }

  // Element id -> name of the document's named text boxes, in container and cell order.
  Future<std::vector<std::pair<Tsid, std::string>>> namedTextBoxes(Tsid documentId);
  Future<std::optional<persistence::FreeDocElement>> namedTextBoxById(Tsid elementId);

 private:
  bool portuguese() const { return services_.portuguese && services_.portuguese(); }
  std::string prefixText() const { return portuguese() ? kTextBoxesPrefixPt : kTextBoxesPrefixEn; }
  Future<std::optional<Tsid>> contextDocumentId(FormulaContexts contexts);

  DocumentResolverServices services_;
};

// The two factories the documents module registers in a window's main locator for formulas: documents and text
// boxes. The services are taken from the locator when a resolver is made.
std::shared_ptr<flows::DataReferencePathResolverFactory> documentPathResolverFactory(
    platform::locator::Locator& mainLocator, std::shared_ptr<FreeDocumentRepository> repository);
std::shared_ptr<flows::DataReferencePathResolverFactory> textBoxPathResolverFactory(
    platform::locator::Locator& mainLocator, std::shared_ptr<FreeDocumentRepository> repository);
// Registers both, named "document_manager-documents" and "document_manager-text_boxes".
void registerDocumentPathResolvers(platform::locator::Locator& mainLocator,
                                   std::shared_ptr<FreeDocumentRepository> repository);

}  // namespace veltra::document_manager
