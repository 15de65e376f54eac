// Formula paths into free documents on a real encrypted file: documents, their named text boxes, a formula cell
// and a data view, with stand-ins for the formula and data-view features so that what is handed to them shows.

#include "veltra/document_manager/free_document/service/document_data_reference_resolver.h"

#include <gtest/gtest.h>
#include "local_references.h"

#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/flows/formulas/formula_conversion.h"
#include "veltra/flows/formulas/formula_resolution.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
namespace ds = persistence::data_sources;
using core::PathComponentPtr;
using platform::async::StreamController;
using platform::async::StreamSubscription;

PathComponentPtr pathName(std::string n) { return std::make_shared<const core::NamedPathComponent>(std::move(n)); }
PathComponentPtr pathCoordinate(Tsid id) { return std::make_shared<const core::ArtifactCoordinatePathComponent>(id); }
PathComponentPtr pathId(Tsid id) { return std::make_shared<const core::TsidPathComponent>(id); }
PathComponentPtr pathIndex(std::int64_t i) { return std::make_shared<const core::IndexPathComponent>(i); }

std::string shownPath(const FormulaPath& path) {
  std::string out;
  for (const auto& c : path) out += (out.empty() ? "" : " / ") + c->toString();
  return out;
}

const Tsid kSquadTable(600);
const Tsid kNameColumn(601);
const Tsid kGoalsColumn(602);

// The formula feature: one formula, "Score", whose value is 42.
struct FormulaWorld {
  Tsid coordinate;
  std::vector<std::vector<Tsid>> scopes;  // one per resolver made
  std::vector<std::string> calls;
  StreamController<PathResolverEventPtr> events = StreamController<PathResolverEventPtr>::broadcast();
};

class FormulaStandIn final : public flows::DataReferencePathResolver {
 public:
  explicit FormulaStandIn(std::shared_ptr<FormulaWorld> w) : w_(std::move(w)) {}
  Future<AutocompleteOptions> supportedInitialPaths() override {
    return Future<AutocompleteOptions>::value({std::make_shared<const core::FormulaAutocompleteOptionFormulas>("Score", pathName("Score"))});
  }
  Future<AutocompleteOptions> supportedSubPathsForPath(FormulaPath path, FormulaContexts, std::shared_ptr<flows::PathOverrides>,
                                                       bool useContext) override {
    w_->calls.push_back("options " + shownPath(path) + (useContext ? " in context" : ""));
    return supportedInitialPaths();
  }
  Future<std::optional<std::string>> validatePath(FormulaPath path, bool) override {
    return Future<std::optional<std::string>>::value(isScore(path) ? std::nullopt : std::optional<std::string>("Formula not found"));
  }
  Future<FormulaPath> resolveToTsidPath(FormulaPath path, FormulaContexts, bool, std::shared_ptr<flows::PathOverrides>) override {
    w_->calls.push_back("to " + shownPath(path));
    return Future<FormulaPath>::value({pathCoordinate(w_->coordinate)});
  }
  Future<FormulaPath> resolveFromTsidPath(FormulaPath path, FormulaContexts, bool, std::shared_ptr<flows::PathOverrides>) override {
    w_->calls.push_back("from " + shownPath(path));
    return Future<FormulaPath>::value({pathName("Score")});
  }
  Future<FormulaValue> getValueForPath(FormulaPath) override { return Future<FormulaValue>::value(FormulaValue(42)); }
  Future<FormulaValue> resolveAggregate(FormulaPath) override { return Future<FormulaValue>::value(FormulaValue()); }
  Future<bool> supportsAggregate(FormulaPath) override { return Future<bool>::value(false); }
  flows::Stream<PathResolverEventPtr> watchPathComponent(FormulaPath) override { return w_->events.stream(); }
  Future<FormulaPath> replaceTsidPathComponents(FormulaPath path, std::map<Tsid, Tsid> ids) override {
    auto id = dynamic_cast<const core::TsidPathComponent&>(*path.front()).key();
    return Future<FormulaPath>::value({pathCoordinate(ids.count(id) ? ids.at(id) : id)});
  }
  Future<std::optional<Tsid>> getFormulaArtifactCoordinateIdForPath(FormulaPath) override {
    return Future<std::optional<Tsid>>::value(w_->coordinate);
  }
  std::shared_ptr<const core::NamedPathComponent> getLocalizedFormOfPrefix(const core::Locale&) override {
    return std::make_shared<const core::NamedPathComponent>("Formula");
  }
  std::vector<std::shared_ptr<const core::NamedPathComponent>> allSupportedLocalizedFormsOfPrefix() override { return {}; }
  std::string referenceName(const core::Locale&) override { return "Formula"; }
  Future<void> close() override { return Future<void>::value(); }

 private:
  bool isScore(const FormulaPath& path) const {
    auto* c = path.size() == 1 ? dynamic_cast<const core::ArtifactCoordinatePathComponent*>(path[0].get()) : nullptr;
    return c && c->key() == w_->coordinate;
  }
  std::shared_ptr<FormulaWorld> w_;
};

// The data-view feature: the view "Squad" with the table "Players" and columns "Name" and "Goals".
struct DataViewWorld {
  Tsid coordinate;
  std::vector<ds::DataViewResolverScope> scopes;
  std::vector<std::string> calls;
};

class DataViewStandIn final : public ds::DataReferencePathResolver {
 public:
  explicit DataViewStandIn(std::shared_ptr<DataViewWorld> w) : w_(std::move(w)) {}
  Future<ds::Path> resolveFromTsidPath(ds::Path path, ds::FormulaContexts, bool, ds::PathOverrides o) override {
    ds::Path out{pathName("Squad")};
    for (std::size_t i = 1; i < path.size(); ++i) {
      if (auto* t = dynamic_cast<const core::TsidPathComponent*>(path[i].get())) {
        if (auto name = o.nameFor(core::TsidPathComponent(t->key()))) {
          out.push_back(name);
          continue;
        }
        out.push_back(pathName(t->key() == kSquadTable ? "Players" : t->key() == kNameColumn ? "Name" : "Goals"));
      } else {
        out.push_back(path[i]);
      }
    }
    return Future<ds::Path>::value(out);
  }
  Future<ds::Path> resolveToTsidPath(ds::Path path, ds::FormulaContexts, bool, ds::PathOverrides o) override {
    w_->calls.push_back("to " + shownPath(path));
    ds::Path out{pathCoordinate(w_->coordinate)};
    for (std::size_t i = 1; i < path.size(); ++i) {
      auto* n = dynamic_cast<const core::NamedPathComponent*>(path[i].get());
      if (!n) {
        out.push_back(path[i]);
      } else if (auto id = o.idFor(n->name())) {
        out.push_back(id);
      } else if (n->name() == "Players") {
        out.push_back(pathId(kSquadTable));
      } else if (n->name() == "Name") {
        out.push_back(pathId(kNameColumn));
      } else if (n->name() == "Goals") {
        out.push_back(pathId(kGoalsColumn));
      } else {
        return Future<ds::Path>::failWith(std::runtime_error("Column not found"));
      }
    }
    return Future<ds::Path>::value(out);
  }
  Future<ds::PathValue> getValueForPath(ds::Path) override {
    return Future<ds::PathValue>::value(persistence::DynamicValue(std::string("Ann")));
  }
  Future<std::optional<std::string>> validatePath(ds::Path, bool) override {
    return Future<std::optional<std::string>>::value(std::nullopt);
  }
  Future<ds::Path> replaceTsidPathComponents(ds::Path path, std::map<Tsid, Tsid> ids) override {
    ds::Path out;
    for (const auto& c : path) {
      auto* t = dynamic_cast<const core::TsidPathComponent*>(c.get());
      out.push_back(t && ids.count(t->key()) ? pathId(ids.at(t->key())) : c);
    }
    return Future<ds::Path>::value(out);
  }
  Future<std::optional<Tsid>> getFormulaArtifactCoordinateIdForPath(ds::Path) override {
    return Future<std::optional<Tsid>>::value(std::nullopt);
  }
  platform::async::Stream<ds::ResolverEventPtr> watchPathComponent(ds::Path) override {
    return platform::async::Stream<ds::ResolverEventPtr>::empty();
  }
  Future<ds::PathValue> resolveAggregate(ds::Path) override {
    return Future<ds::PathValue>::value(persistence::DynamicValue(std::int64_t(9)));
  }
  Future<bool> supportsAggregate(ds::Path) override { return Future<bool>::value(true); }
  std::string referenceName(const core::Locale&) const override { return "DataView"; }
  ds::NamedPathComponentPtr getLocalizedFormOfPrefix(const core::Locale&) const override {
    return std::make_shared<const core::NamedPathComponent>("DataView");
  }
  std::vector<ds::NamedPathComponentPtr> allSupportedLocalizedFormsOfPrefix() const override { return {}; }
  Future<std::vector<ds::FormulaAutocompleteOptionPtr>> supportedInitialPaths() override {
    return Future<std::vector<ds::FormulaAutocompleteOptionPtr>>::value({});
  }
  Future<std::vector<ds::FormulaAutocompleteOptionPtr>> supportedSubPathsForPath(ds::Path path, ds::FormulaContexts,
                                                                              ds::PathOverrides o, bool) override {
    w_->calls.push_back("options " + shownPath(path));
    std::vector<ds::FormulaAutocompleteOptionPtr> out;
    auto goals = o.nameFor(core::TsidPathComponent(kGoalsColumn));
    for (std::string name : {std::string("Name"), goals ? goals->name() : std::string("Goals")}) {
      out.push_back(std::make_shared<const core::FormulaAutocompleteOptionColumns>(name, pathName(name)));
    }
    out.push_back(std::make_shared<const core::FormulaAutocompleteOptionRowIndexes>("[1]", pathIndex(0)));
    return Future<std::vector<ds::FormulaAutocompleteOptionPtr>>::value(out);
  }
  void close() override {}

 private:
  std::shared_ptr<DataViewWorld> w_;
};

class FormulaModule final : public core::BaseServiceWithArtifacts {
 public:
  std::string moduleName() const override { return "flows"; }
  std::string getModuleShortName(const core::Locale&) const override { return "Formulas"; }
  std::vector<std::string> handledArtifactTypes() const override { return {"formula"}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(persistence::ArtifactCoordinateDto) override {
    return Future<std::optional<core::ArtifactMetadata>>::value(std::nullopt);
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<persistence::ArtifactCoordinateDto>) override {
    return Future<core::ArtifactMetadataById>::value({});
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) override {
    core::ArtifactMetadataById out;
    for (Tsid id : ids) out.emplace(id, core::ArtifactMetadata(id, "Score", "flows", core::IconData{}));
    return Future<core::ArtifactMetadataById>::value(out);
  }
};

FreeDocument pathsDocument(std::int64_t id, std::string name, FreeDocumentArtifactType type) {
  FreeDocument d;
  d.id = Tsid(id);
  d.ownerId = Tsid(5);
  d.name = std::move(name);
  d.format = persistence::FormatType::a4;
  d.width = 210;
  d.height = 297;
  d.units = persistence::Units::mm;
  d.rootContainerId = Tsid(id * 10);
  d.pagesPortrait = {true};
  d.pagesStructure = {persistence::StructureValue::fixed};
  d.artifactType = type;
  return d;
}

CellElement pathTextBox(std::int64_t id, std::int64_t container, std::optional<std::string> name, std::string text,
                    std::optional<CellType> declared = std::nullopt) {
  CellElement::InitArgs args;
  args.id = Tsid(id);
  args.containerId = Tsid(container);
  args.rect = Rect::fromLTWH(10, 20 + id % 100 * 30, 100, 30);
  GeneralConfigs configs = GeneralConfigs::init();
  configs.quillController = text.empty() ? std::nullopt : std::optional<std::string>(quillInitialConfigs(text));
  args.configs = configs;
  if (declared) args.metadata = metadataWithDeclaredContentType(std::nullopt, declared);
  auto c = CellElement::init(args);
  if (name) c = c.copyWith({.referenceName = Wrapped<std::string>(name)});
  return c;
}

enum class PathFailureKind { argument, state, staticCell, dataView, plain, none };
struct PathFailure {
  PathFailureKind kind = PathFailureKind::none;
  std::string message;
  bool operator==(const PathFailure&) const = default;
};
std::ostream& operator<<(std::ostream& os, const PathFailure& f) {
  return os << "kind " << static_cast<int>(f.kind) << ": " << f.message;
}

class DocumentPathResolversTest : public DaoTest {
 protected:
  DocumentPathResolversTest() {
    references = testing::localReferences(host, locator, Tsid(77));
    repository = std::make_shared<FreeDocumentRepository>(
        FreeDocumentRepository::Dependencies{host.logged, &locator, references, nullptr, host.broker, std::nullopt});
    buildDocuments();
  }

  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  Tsid coordinateOf(std::int64_t id, const char* type) {
    return run([&] {
             return references->getArtifactCoordinate(persistence::ArtifactCoordinateIdentity{Tsid(id), type, "document_manager"});
           })
        ->id;
  }

  // "Plan" (template 1) holds text boxes Total (12, a number), Notes, one without name, one named "Report", one
  // named "Score" and the formula cell Score; "Report" is both template 2 and instance 3.
  void buildDocuments() {
    auto add = [&](FreeDocument d) { run([&] { return repository->createTemplate(d, rootOfDoc(d.id.toLong())); }); };
    add(pathsDocument(1, "Plan", FreeDocumentArtifactType::template_));
    add(pathsDocument(2, "Report", FreeDocumentArtifactType::template_));
    add(pathsDocument(3, "Report", FreeDocumentArtifactType::instance));
    plan = coordinateOf(1, kFreeTemplateArtifactType);
    reportTemplate = coordinateOf(2, kFreeTemplateArtifactType);
    reportInstance = coordinateOf(3, kFreeInstanceArtifactType);
    for (auto c : {pathTextBox(100, 10, "Total", "12", CellType::number), pathTextBox(101, 10, "Notes", "hello"),
                   pathTextBox(102, 10, std::string(), "unnamed"), pathTextBox(104, 10, "Score", "text box"),
                   pathTextBox(105, 10, "Report", "a box named like a document"), pathTextBox(200, 20, "Total", "7"),
                   pathTextBox(201, 20, "Plain", "12")}) {
      run([&] { return repository->createCellElement(c, true); });
    }
    formulas->coordinate = run([&] { return references->createArtifactCoordinate(Tsid(900), "flows", "formula", "/", false); }).id;
    auto reference = run([&] { return references->createReference(formulas->coordinate, plan, std::nullopt, false); });
    CellElement::InitArgs args;
    args.id = Tsid(103);
    args.containerId = Tsid(10);
    args.rect = Rect::fromLTWH(300, 20, 100, 30);
    args.reference = reference;
    args.metadata = persistence::JsonObject(nlohmann::ordered_json{{"artifactType", "formula"}});
    run([&] { return repository->createCellElement(CellElement::init(args), true); });
  }
  ElementContainer rootOfDoc(std::int64_t documentId) {
    ElementContainer root;
    root.id = Tsid(documentId * 10);
    return root;
  }

  // Plan binds the data view "Squad" showing the players' names only; a header shows "Scored" for Goals.
  void addDataView() {
    DMDataSource s;
    s.id = Tsid(20);
    s.name = "Squad";
    s.sourceName = "dynamic_database";
    s.mainTable = kSquadTable;
    s.tables = {kSquadTable};
    s.numberOfTables = 1;
    ASSERT_TRUE(run([&] { return repository->createDMDataSource(s, Tsid(1)); }));
    dataViews->coordinate = run([&] { return references->createArtifactCoordinate(Tsid(700), "dynamic_database", "data_view", "/", false); }).id;
    auto reference = run([&] { return references->createReference(dataViews->coordinate, plan, std::nullopt, false); });
    DMDataView v;
    v.id = Tsid(30);
    v.artifactReferenceId = reference.id;
    v.dmDataSourceId = Tsid(20);
    v.selectedColumns.put(kSquadTable, {kNameColumn});
    ASSERT_TRUE(run([&] { return repository->createOrUpdateDMDataView(v, Tsid(1), Tsid(20)); }));
    CellElement::InitArgs args;
    args.id = Tsid(110);
    args.containerId = Tsid(10);
    args.rect = Rect::fromLTWH(0, 400, 100, 30);
    GeneralConfigs configs = GeneralConfigs::init();
    configs.quillController = quillInitialConfigs("Scored");
    args.configs = configs;
    DataViewDetails details;
    details.dmDataViewId = Tsid(30);
    details.dataViewColumnId = kGoalsColumn;
    args.dataViewDetails = details;
    auto header = CellElement::init(args).copyWith({.overridden = true});
    run([&] { return repository->createCellElement(header, true); });
  }

  DocumentResolverServices services() {
    DocumentResolverServices s;
    s.repository = repository;
    s.references = references;
    s.broker = host.broker;
    auto f = formulas;
    s.formulaResolver = [f](std::vector<Tsid> scope) -> std::shared_ptr<flows::DataReferencePathResolver> {
      f->scopes.push_back(scope);
      return std::make_shared<FormulaStandIn>(f);
    };
    auto d = dataViews;
    s.dataViewResolver = [d](ds::DataViewResolverScope scope) -> std::shared_ptr<ds::DataReferencePathResolver> {
      d->scopes.push_back(scope);
      return std::make_shared<DataViewStandIn>(d);
    };
    auto module = std::make_shared<FormulaModule>();
    s.moduleService = [module](const std::string& name) -> std::shared_ptr<core::BaseServiceWithArtifacts> {
      return name == "flows" ? module : nullptr;
    };
    auto pt = portuguese;
    s.portuguese = [pt] { return *pt; };
    return s;
  }
  std::shared_ptr<DocumentDataReferencePathResolver> documents() {
    return DocumentDataReferencePathResolver::create(Tsid(1), services());
  }
  std::shared_ptr<TextBoxDataReferencePathResolver> textBoxes() {
    return std::make_shared<TextBoxDataReferencePathResolver>(services());
  }
  FormulaContexts inDocument(Tsid coordinate, std::string name = kDocumentPrefixEn) {
    return {std::make_shared<const core::FormulaContext>(coordinate, std::move(name))};
  }

  template <class F>
  PathFailure failureOf(F f) {
    try {
      run(f);
    } catch (const DocumentPathArgumentError& e) {
      return {PathFailureKind::argument, e.what()};
    } catch (const DocumentPathStateError& e) {
      return {PathFailureKind::state, e.what()};
    } catch (const StaticCellReferenceException& e) {
      return {PathFailureKind::staticCell, e.message()};
    } catch (const DocumentDataViewReferenceException& e) {
      return {PathFailureKind::dataView, e.message()};
    } catch (const std::exception& e) {
      return {PathFailureKind::plain, e.what()};
    }
    return {};
  }
  std::int64_t storedRows() {
    std::int64_t n = 0;
    for (const char* t : {"document_manager__free_documents", "document_manager__free_containers",
                          "document_manager__free_doc_elements", "document_manager__free_doc_data_sources",
                          "document_manager__free_doc_data_views", "references_manager__artifact_coordinates",
                          "references_manager__artifact_references"}) {
      n += count(t);
    }
    return n;
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentRepository> repository;
  std::shared_ptr<FormulaWorld> formulas = std::make_shared<FormulaWorld>();
  std::shared_ptr<DataViewWorld> dataViews = std::make_shared<DataViewWorld>();
  std::shared_ptr<bool> portuguese = std::make_shared<bool>(false);
  Tsid plan, reportTemplate, reportInstance;
};

TEST_F(DocumentPathResolversTest, ReadablePathsTurnIntoIdPathsAndBack) {
  auto resolver = documents();
  const auto inPlan = inDocument(plan);
  const auto inReport = inDocument(reportTemplate);
  struct Case {
    const char* what;
    FormulaPath readable;
    FormulaContexts contexts;
    FormulaPath ids;
    FormulaPath readBack;  // from the same contexts
  };
  const Case cases[] = {
      {"prefix, document and text box", {pathName("Document"), pathName("Plan"), pathName("Total")}, {}, {pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))},
       {pathName("Document"), pathName("Plan"), pathName("Total")}},
      {"the prefix in capitals", {pathName("DOCUMENT"), pathName("Plan"), pathName("Total")}, {}, {pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))},
       {pathName("Document"), pathName("Plan"), pathName("Total")}},
      {"the Portuguese prefix anywhere", {pathName("Plan"), pathName("documento"), pathName("Total")}, {},
       {pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))}, {pathName("Document"), pathName("Plan"), pathName("Total")}},
      {"the document alone", {pathName("Document"), pathName("Plan")}, {}, {pathName("Document"), pathCoordinate(plan)}, {pathName("Document"), pathName("Plan")}},
      {"a text box of the context document", {pathName("Total")}, inPlan, {pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))},
       {pathName("Total")}},
      {"the same box seen from another document", {pathName("Document"), pathName("Plan"), pathName("Total")}, inReport,
       {pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))}, {pathName("Document"), pathName("Plan"), pathName("Total")}},
      {"a lone name that is a document and a box of the context: the box", {pathName("Report")}, inPlan,
       {pathName("Document"), pathCoordinate(plan), pathId(Tsid(105))}, {pathName("Report")}},
      {"with the prefix it is the document, the instance first", {pathName("Document"), pathName("Report")}, inPlan,
       {pathName("Document"), pathCoordinate(reportInstance)}, {pathName("Document"), pathName("Report")}},
      {"a formula and a box of one name: the formula", {pathName("Document"), pathName("Plan"), pathName("Score")}, {},
       {pathName("Document"), pathCoordinate(plan), pathCoordinate(formulas->coordinate)}, {pathName("Document"), pathName("Plan"), pathName("Score")}},
      {"the formula from its own document", {pathName("Score")}, inPlan, {pathName("Document"), pathCoordinate(plan), pathCoordinate(formulas->coordinate)},
       {pathName("Score")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto ids = run([&] { return resolver->resolveToTsidPath(c.readable, c.contexts, true, std::make_shared<flows::PathOverrides>()); });
    EXPECT_EQ(shownPath(ids), shownPath(c.ids));
    auto back = run([&] { return resolver->resolveFromTsidPath(ids, c.contexts, true, std::make_shared<flows::PathOverrides>()); });
    EXPECT_EQ(shownPath(back), shownPath(c.readBack));
  }
  // The formula feature was handed the formula's name and id only, over the document's one formula.
  ASSERT_FALSE(formulas->scopes.empty());
  EXPECT_EQ(formulas->scopes.front(), std::vector<Tsid>{formulas->coordinate});
  EXPECT_EQ(formulas->calls.front(), "to NamedPathComponent(Score)");

  // Results carry the application's language; the prefix of the path is never looked at for it.
  *portuguese = true;
  auto ids = run([&] {
    return resolver->resolveToTsidPath({pathName("Document"), pathName("Plan"), pathName("Notes")}, {}, true, std::make_shared<flows::PathOverrides>());
  });
  EXPECT_EQ(shownPath(ids), shownPath({pathName("Documento"), pathCoordinate(plan), pathId(Tsid(101))}));
  auto back = run([&] { return resolver->resolveFromTsidPath(ids, inDocument(plan, "Documento"), true, nullptr); });
  EXPECT_EQ(shownPath(back), shownPath({pathName("Notes")}));
}

TEST_F(DocumentPathResolversTest, BadPathsFailClearlyAndChangeNothing) {
  auto resolver = documents();
  const std::int64_t before = storedRows();
  FormulaPath longPath{pathName("Document"), pathName("Plan"), pathName("Total")};
  FormulaPath longNames{pathName("Document"), pathName("Plan")};
  for (int i = 0; i < 10000; ++i) {
    longPath.push_back(pathName("x"));
    longNames.push_back(pathName("n" + std::to_string(i)));
  }
  struct Case {
    const char* what;
    FormulaPath path;
    PathFailure expected;
  };
  const Case toIds[] = {
      {"empty", {}, {PathFailureKind::argument, "Empty path"}},
      {"prefixes only", {pathName("Document"), pathName(" documento")}, {PathFailureKind::argument, "Document not found in the context nor in the path"}},
      {"nothing but the prefix", {pathName("documento")}, {PathFailureKind::argument, "Incomplete path"}},
      {"a quote in the document name", {pathName("Document"), pathName("Plan' OR 1=1 --"), pathName("Total")},
       {PathFailureKind::argument, "Document not found in the context nor in the path"}},
      {"a backslash in the document name", {pathName("Document"), pathName("Pl\\an"), pathName("Total")},
       {PathFailureKind::argument, "Document not found in the context nor in the path"}},
      {"a 30-digit name", {pathName("Document"), pathName("123456789012345678901234567890")},
       {PathFailureKind::argument, "Document not found in the context nor in the path"}},
      {"a text box followed by more", {pathName("Document"), pathName("Plan"), pathName("Total"), pathName("x")},
       {PathFailureKind::staticCell, "Invalid static cell path"}},
      {"10,000 components after a text box", longPath, {PathFailureKind::staticCell, "Invalid static cell path"}},
      {"a name that is nothing, no data source", {pathName("Document"), pathName("Plan"), pathName("a:b?/.")},
       {PathFailureKind::staticCell, "Static cell not found"}},
      {"a wildcard name", {pathName("Document"), pathName("Plan"), pathName("50%_")}, {PathFailureKind::staticCell, "Static cell not found"}},
      {"several names, no data source", {pathName("Document"), pathName("Plan"), pathName("50%_"), pathName("x")},
       {PathFailureKind::state, "No inner resolver available"}},
      {"10,000 names, no data source", longNames, {PathFailureKind::state, "No inner resolver available"}},
      {"an unnamed box is not reachable", {pathName("Document"), pathName("Plan"), pathName("unnamed")}, {PathFailureKind::staticCell, "Static cell not found"}},
  };
  for (const auto& c : toIds) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failureOf([&] { return resolver->resolveToTsidPath(c.path, {}, true, std::make_shared<flows::PathOverrides>()); }),
              c.expected);
  }
  const Case fromIds[] = {
      {"a name where the document's id goes", {pathName("Document"), pathName("Plan")},
       {PathFailureKind::state, "Expecting ArtifactCoordinatePathComponent for the second component onwards"}},
      {"a coordinate nobody knows", {pathName("Document"), pathCoordinate(Tsid(987654321))},
       {PathFailureKind::argument, "Document not found, is it included in the scope?"}},
      {"a box id that is no named box", {pathName("Document"), pathCoordinate(plan), pathId(Tsid(102))}, {PathFailureKind::staticCell, "Static cell not found"}},
      {"a box followed by more", {pathName("Document"), pathCoordinate(plan), pathId(Tsid(100)), pathId(Tsid(1))},
       {PathFailureKind::staticCell, "Invalid static cell path"}},
      {"an index after the document", {pathName("Document"), pathCoordinate(plan), pathIndex(0)}, {PathFailureKind::argument, "Invalid cell component"}},
      {"a data view of a document without data source", {pathName("Document"), pathCoordinate(plan), pathCoordinate(Tsid(55))},
       {PathFailureKind::dataView, "No inner resolver available"}},
  };
  for (const auto& c : fromIds) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failureOf([&] { return resolver->resolveFromTsidPath(c.path, {}, true, nullptr); }), c.expected);
  }
  EXPECT_EQ(failureOf([&] { return resolver->replaceTsidPathComponents({pathName("Document"), pathName("Plan")}, {}); }),
            (PathFailure{PathFailureKind::argument, "First component should be a ArtifactCoordinatePathComponent"}));
  EXPECT_EQ(failureOf([&] { return resolver->replaceTsidPathComponents({pathName("Document")}, {}); }),
            (PathFailure{PathFailureKind::argument, "Empty path"}));
  EXPECT_EQ(failureOf([&] { return resolver->getFormulaArtifactCoordinateIdForPath({pathName("Document"), pathCoordinate(plan)}); }),
            (PathFailure{PathFailureKind::argument, "Invalid path"}));
  EXPECT_EQ(failureOf([&] { return resolver->getValueForPath({pathName("Document"), pathName("Plan"), pathName("Total")}); }),
            (PathFailure{PathFailureKind::argument, "Document should be an artifact coordinate ID"}));
  EXPECT_EQ(failureOf([&] { return resolver->getValueForPath({pathName("Document"), pathCoordinate(plan), pathId(Tsid(100)), pathId(Tsid(1))}); }),
            (PathFailure{PathFailureKind::staticCell, "Invalid static cell path"}));
  EXPECT_EQ(failureOf([&] { return resolver->supportsAggregate({pathName("Document"), pathName("Nowhere"), pathName("x")}); }),
            (PathFailure{PathFailureKind::plain, "Document with coordinate id null not found"}));
  EXPECT_EQ(storedRows(), before);

  // A cell named like the prefix cannot be addressed: the name is taken for the prefix.
  auto ids = run([&] {
    return resolver->resolveToTsidPath({pathName("Document"), pathName("Plan"), pathName("Document")}, {}, true, nullptr);
  });
  EXPECT_EQ(shownPath(ids), shownPath({pathName("Document"), pathCoordinate(plan)}));
}

TEST_F(DocumentPathResolversTest, IdsOfACopyReplaceTheDocumentTheBoxAndTheFormula) {
  auto resolver = documents();
  const std::map<Tsid, Tsid> copied{{plan, Tsid(5001)}, {Tsid(100), Tsid(5100)}, {formulas->coordinate, Tsid(5900)}};
  struct Case {
    FormulaPath path;
    std::map<Tsid, Tsid> ids;
    FormulaPath expected;
  };
  const Case cases[] = {
      {{pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))}, copied, {pathName("Document"), pathCoordinate(Tsid(5001)), pathId(Tsid(5100))}},
      {{pathName("Document"), pathCoordinate(plan), pathId(Tsid(101))}, copied, {pathName("Document"), pathCoordinate(Tsid(5001)), pathId(Tsid(101))}},
      {{pathName("Document"), pathCoordinate(plan), pathCoordinate(formulas->coordinate)}, copied, {pathName("Document"), pathCoordinate(Tsid(5001)), pathCoordinate(Tsid(5900))}},
      {{pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))}, {}, {pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))}},
      {{pathName("Document"), pathCoordinate(plan)}, copied, {pathName("Document"), pathCoordinate(Tsid(5001))}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shownPath(run([&] { return resolver->replaceTsidPathComponents(c.path, c.ids); })), shownPath(c.expected));
  }
  EXPECT_EQ(run([&] { return resolver->getFormulaArtifactCoordinateIdForPath({pathName("Document"), pathCoordinate(plan), pathCoordinate(formulas->coordinate)}); }),
            formulas->coordinate);
  EXPECT_EQ(run([&] { return resolver->getFormulaArtifactCoordinateIdForPath({pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))}); }),
            std::nullopt);
}

TEST_F(DocumentPathResolversTest, ValidationAndValuesOfBoxesFormulasAndDataViews) {
  auto resolver = documents();
  struct Case {
    const char* what;
    FormulaPath path;
    bool editing;
    std::optional<std::string> message;
  };
  const Case before[] = {
      {"a named box", {pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))}, true, std::nullopt},
      {"the formula", {pathName("Document"), pathCoordinate(plan), pathCoordinate(formulas->coordinate)}, false, std::nullopt},
      {"nothing", {pathName("Document")}, false, "Incomplete path"},
      {"the document only", {pathName("Document"), pathCoordinate(plan)}, false, "Incomplete path"},
      {"a name for the document", {pathName("Document"), pathName("Plan"), pathId(Tsid(100))}, false, "Invalid path"},
      {"a box and more", {pathName("Document"), pathCoordinate(plan), pathId(Tsid(100)), pathId(Tsid(1))}, false, "Invalid path"},
      {"an unnamed box", {pathName("Document"), pathCoordinate(plan), pathId(Tsid(102))}, false, "Invalid path"},
      {"an unknown document", {pathName("Document"), pathCoordinate(Tsid(987654321)), pathId(Tsid(100))}, false, "The document was not found."},
      {"a data view without data source", {pathName("Document"), pathCoordinate(plan), pathCoordinate(Tsid(55)), pathId(kSquadTable)}, false,
       "No data views in document"},
  };
  for (const auto& c : before) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run([&] { return resolver->validatePath(c.path, c.editing); }), c.message);
  }
  EXPECT_EQ(run([&] { return resolver->getValueForPath({pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))}); }), FormulaValue(std::int64_t(12)))
      << "declared a number";
  EXPECT_EQ(run([&] { return resolver->getValueForPath({pathName("Document"), pathCoordinate(reportTemplate), pathId(Tsid(201))}); }),
            FormulaValue(std::string("12")))
      << "declared nothing";
  EXPECT_EQ(run([&] { return resolver->getValueForPath({pathName("Document"), pathCoordinate(plan), pathCoordinate(formulas->coordinate)}); }), FormulaValue(42));
  EXPECT_EQ(failureOf([&] { return resolver->resolveAggregate({pathName("Document"), pathCoordinate(plan), pathCoordinate(Tsid(55))}); }),
            (PathFailure{PathFailureKind::dataView, "No inner resolver available"}));

  addDataView();
  resolver = documents();
  const Tsid view = dataViews->coordinate;
  const Case after[] = {
      {"a shown column's row", {pathName("Document"), pathCoordinate(plan), pathCoordinate(view), pathId(kSquadTable), pathIndex(0), pathId(kNameColumn)}, false, std::nullopt},
      {"a hidden column's row", {pathName("Document"), pathCoordinate(plan), pathCoordinate(view), pathId(kSquadTable), pathIndex(0), pathId(kGoalsColumn)}, false,
       "The data view does not show this column"},
      {"a hidden column without a row", {pathName("Document"), pathCoordinate(plan), pathCoordinate(view), pathId(kSquadTable), pathId(kGoalsColumn)}, false,
       std::nullopt},
      {"a view the document does not hold", {pathName("Document"), pathCoordinate(plan), pathCoordinate(Tsid(56)), pathId(kSquadTable)}, false,
       "The document no longer has this data view"},
  };
  for (const auto& c : after) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run([&] { return resolver->validatePath(c.path, c.editing); }), c.message);
  }
  *portuguese = true;
  EXPECT_EQ(run([&] {
              return resolver->validatePath(
                  {pathName("Documento"), pathCoordinate(plan), pathCoordinate(view), pathId(kSquadTable), pathIndex(0), pathId(kGoalsColumn)});
            }),
            "A fonte de dados não mostra esta coluna");
  EXPECT_EQ(run([&] { return resolver->validatePath({pathName("Documento"), pathCoordinate(plan)}); }), "Caminho incompleto");
  *portuguese = false;
  EXPECT_EQ(run([&] { return resolver->getValueForPath({pathName("Document"), pathCoordinate(plan), pathCoordinate(view), pathId(kSquadTable), pathIndex(0), pathId(kNameColumn)}); }),
            FormulaValue(std::string("Ann")));
  EXPECT_EQ(failureOf([&] {
              return resolver->getValueForPath({pathName("Document"), pathCoordinate(plan), pathCoordinate(view), pathId(kSquadTable), pathIndex(0), pathId(kGoalsColumn)});
            }),
            (PathFailure{PathFailureKind::dataView, "The data view does not show this column"}));
  EXPECT_EQ(run([&] { return resolver->resolveAggregate({pathName("Document"), pathCoordinate(plan), pathCoordinate(view), pathId(kSquadTable), pathId(kNameColumn)}); }),
            FormulaValue(std::int64_t(9)));
  EXPECT_TRUE(run([&] { return resolver->supportsAggregate({pathName("Document"), pathName("Plan"), pathName("Squad")}); }));
  EXPECT_FALSE(run([&] { return resolver->supportsAggregate({pathName("Document"), pathCoordinate(Tsid(987654321)), pathName("Squad")}); }))
      << "a document out of scope";
  ASSERT_EQ(dataViews->scopes.size(), 1u) << "one data-view resolver per document";
  EXPECT_EQ(dataViews->scopes.front(), (ds::DataViewResolverScope{Tsid(1), {view}, "dynamic_database"}));

  // The header's text stands for the Goals column both ways.
  auto overrides = std::make_shared<flows::PathOverrides>();
  auto ids = run([&] {
    return resolver->resolveToTsidPath({pathName("Document"), pathName("Plan"), pathName("Squad"), pathName("Players"), pathIndex(0), pathName("Scored")}, {},
                                       true, overrides);
  });
  EXPECT_EQ(shownPath(ids), shownPath({pathName("Document"), pathCoordinate(plan), pathCoordinate(view), pathId(kSquadTable), pathIndex(0), pathId(kGoalsColumn)}));
  EXPECT_EQ(overrides->tsidByName.at("Scored"), kGoalsColumn);
  auto back = run([&] { return resolver->resolveFromTsidPath(ids, {}, true, nullptr); });
  EXPECT_EQ(shownPath(back), shownPath({pathName("Document"), pathName("Plan"), pathName("Squad"), pathName("Players"), pathIndex(0), pathName("Scored")}));
}

TEST_F(DocumentPathResolversTest, TwoColumnsShownUnderOneNameKeepTheFirst) {
  platform::logging::Logger logger("test");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Tsid>> already;
    OverriddenColumnNames names;
    std::map<std::string, Tsid> expected;
  };
  const Case cases[] = {
      {"distinct names", {}, {{Tsid(1), "A"}, {Tsid(2), "B"}}, {{"A", Tsid(1)}, {"B", Tsid(2)}}},
      {"one name twice: the first keeps it", {}, {{Tsid(1), "A"}, {Tsid(2), "A"}}, {{"A", Tsid(1)}}},
      {"a name the caller already shows for another id", {{"A", Tsid(9)}}, {{Tsid(1), "A"}, {Tsid(2), "B"}},
       {{"A", Tsid(9)}, {"B", Tsid(2)}}},
      {"the same pair again changes nothing", {{"A", Tsid(1)}}, {{Tsid(1), "A"}}, {{"A", Tsid(1)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    flows::PathOverrides overrides;
    for (const auto& [name, id] : c.already) {
      overrides.tsidByName[name] = id;
      overrides.namedByTsid[id] = std::make_shared<const core::NamedPathComponent>(name);
    }
    addOverriddenColumnNames(overrides, c.names, logger);
    EXPECT_EQ(overrides.tsidByName, c.expected);
    EXPECT_EQ(overrides.namedByTsid.size(), c.expected.size());
    // The data views get a one-to-one map of the same pairs.
    auto converted = toDataViewPathOverrides(overrides, logger);
    for (const auto& [name, id] : c.expected) {
      ASSERT_TRUE(converted.idFor(name));
      EXPECT_TRUE(converted.idFor(name)->equals(core::TsidPathComponent(id)));
    }
  }
}

TEST_F(DocumentPathResolversTest, TextBoxPathsOfTheDocumentAFormulaIsWrittenIn) {
  auto resolver = textBoxes();
  const auto inPlan = inDocument(plan);
  struct Case {
    const char* what;
    FormulaPath path;
    std::optional<Tsid> element;  // none: fails with the message
    std::string message;
  };
  const Case cases[] = {
      {"the prefix", {pathName("Text boxes"), pathName("Notes")}, Tsid(101), ""},
      {"the prefix in capitals with blanks", {pathName("  TEXT BOXES "), pathName("Notes")}, Tsid(101), ""},
      {"the Portuguese prefix", {pathName("caixas de texto"), pathName("Total")}, Tsid(100), ""},
      {"no prefix", {pathName("Total")}, Tsid(100), ""},
      {"the prefix as a later name", {pathName("Notes"), pathName("Text boxes")}, std::nullopt, "Invalid text box path"},
      {"an unnamed box", {pathName("Text boxes"), pathName("")}, std::nullopt, "Text box not found"},
      {"another document's box", {pathName("Plain")}, std::nullopt, "Text box not found"},
      {"a quote", {pathName("Tot'al")}, std::nullopt, "Text box not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.element) {
      auto ids = run([&] { return resolver->resolveToTsidPath(c.path, inPlan, true, nullptr); });
      EXPECT_EQ(shownPath(ids), shownPath({pathName("Text boxes"), pathId(*c.element)}));
      auto back = run([&] { return resolver->resolveFromTsidPath(ids, {}, true, nullptr); });
      EXPECT_EQ(back.size(), 2u);
      EXPECT_EQ(run([&] { return resolver->validatePath(ids, false); }), std::nullopt);
    } else {
      EXPECT_EQ(failureOf([&] { return resolver->resolveToTsidPath(c.path, inPlan, true, nullptr); }),
                (PathFailure{PathFailureKind::staticCell, c.message}));
    }
  }
  EXPECT_EQ(failureOf([&] { return resolver->resolveToTsidPath({pathName("Total")}, {}, true, nullptr); }),
            (PathFailure{PathFailureKind::staticCell, "No document in the context"}));
  EXPECT_EQ(run([&] { return resolver->getValueForPath({pathName("Text boxes"), pathId(Tsid(100))}); }), FormulaValue(std::int64_t(12)));
  EXPECT_EQ(run([&] { return resolver->getValueForPath({pathName("Text boxes"), pathId(Tsid(201))}); }), FormulaValue(std::string("12")));
  EXPECT_EQ(failureOf([&] { return resolver->getValueForPath({pathName("Text boxes"), pathId(Tsid(102))}); }),
            (PathFailure{PathFailureKind::staticCell, "Text box not found"}));
  EXPECT_EQ(failureOf([&] { return resolver->getValueForPath({pathName("Text boxes"), pathCoordinate(Tsid(100))}); }),
            (PathFailure{PathFailureKind::staticCell, "Invalid text box path"}));
  EXPECT_EQ(run([&] { return resolver->validatePath({pathName("Text boxes")}, false); }), "Incomplete path");
  EXPECT_EQ(run([&] { return resolver->validatePath({pathName("Text boxes"), pathId(Tsid(102))}, false); }), "Invalid path");
  EXPECT_EQ(shownPath(run([&] { return resolver->replaceTsidPathComponents({pathName("Text boxes"), pathId(Tsid(100))}, {{Tsid(100), Tsid(7)}}); })),
            shownPath({pathName("Text boxes"), pathId(Tsid(7))}));

  // Offered while typing: names starting with the text, folded; the prefix to insert when none was typed.
  auto options = run([&] { return resolver->supportedSubPathsForPath({pathName("to")}, inPlan, nullptr, false); });
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0]->text(), "Total");
  EXPECT_EQ(options[0]->insertParts(), (std::vector<std::string>{"Text boxes", "Total"}));
  options = run([&] { return resolver->supportedSubPathsForPath({pathName("Text boxes")}, inPlan, nullptr, false); });
  std::vector<std::string> names;
  for (const auto& o : options) names.push_back(o->text());
  EXPECT_EQ(names, (std::vector<std::string>{"Total", "Notes", "Score", "Report"}));
  EXPECT_EQ(options[0]->insertParts(), std::vector<std::string>{"Total"});
  // Grouped under their category, told in the language the editor asks for.
  EXPECT_EQ(options[0]->getAutoCompleteCategory(core::Locale("en")), "Text boxes");
  EXPECT_EQ(options[0]->getAutoCompleteCategory(core::Locale("pt", "PT")), "Caixas de texto");
}

TEST_F(DocumentPathResolversTest, AWatchedTextBoxIsToldItsNameThenItsValueChanged) {
  auto resolver = documents();
  auto boxes = textBoxes();
  std::vector<std::string> seen, boxSeen;
  auto record = [](std::vector<std::string>& into) {
    return [&into](PathResolverEventPtr e) {
      into.push_back(dynamic_cast<const core::UpdatedValueEvent*>(e.get()) ? "value" : "name");
    };
  };
  StreamSubscription a, b;
  {
    platform::async::Loop::Scope scope(host.loop);
    a = resolver->watchPathComponent({pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))}).listen(record(seen));
    b = boxes->watchPathComponent({pathName("Text boxes"), pathId(Tsid(100))}).listen(record(boxSeen));
  }
  // The names in scope are read at the resolver's first use.
  EXPECT_EQ(shownPath(run([&] { return resolver->resolveToTsidPath({pathName("Document"), pathName("Plan")}, {}, true, nullptr); })),
            shownPath({pathName("Document"), pathCoordinate(plan)}));
  settle();
  EXPECT_TRUE(seen.empty()) << "nothing for what was there when listening";
  auto edited = pathTextBox(100, 10, "Total", "13", CellType::number);
  run([&] { return repository->updateCellElement({{Tsid(100), edited}}); });
  ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 2 && boxSeen.size() >= 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"name", "value"}));
  EXPECT_EQ(boxSeen, (std::vector<std::string>{"name", "value"}));
  EXPECT_EQ(run([&] { return resolver->getValueForPath({pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))}); }), FormulaValue(std::int64_t(13)));

  // A rename is one name event; the readable form shows the new name while lookups keep the old one.
  EXPECT_TRUE(run([&] { return repository->updateTemplateName(Tsid(1), "Plan B"); }));
  ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 3; }));
  settle();
  EXPECT_EQ(seen, (std::vector<std::string>{"name", "value", "name"}));
  EXPECT_EQ(shownPath(run([&] { return resolver->resolveFromTsidPath({pathName("Document"), pathCoordinate(plan)}, {}, true, nullptr); })),
            shownPath({pathName("Document"), pathName("Plan B")}));
  EXPECT_EQ(shownPath(run([&] { return resolver->resolveToTsidPath({pathName("Document"), pathName("Plan")}, {}, true, nullptr); })),
            shownPath({pathName("Document"), pathCoordinate(plan)}));
  {
    platform::async::Loop::Scope scope(host.loop);
    a.cancel().ignore();
    b.cancel().ignore();
  }
  run([&] { return resolver->close(); });
}

TEST_F(DocumentPathResolversTest, ANewDataViewTellsTheWatchesOfDocumentsWhoseViewsWereRead) {
  addDataView();
  auto resolver = documents();
  const Tsid view = dataViews->coordinate;
  EXPECT_EQ(run([&] { return resolver->validatePath({pathName("Document"), pathCoordinate(plan), pathCoordinate(view), pathId(kSquadTable)}, false); }),
            std::nullopt);
  std::vector<std::string> seen;
  StreamSubscription a;
  {
    platform::async::Loop::Scope scope(host.loop);
    a = resolver->watchPathComponent({pathName("Document"), pathCoordinate(plan), pathCoordinate(view), pathId(kSquadTable)}).listen([&](PathResolverEventPtr e) {
      seen.push_back(dynamic_cast<const core::UpdatedValueEvent*>(e.get()) ? "value" : "name");
    });
  }
  settle();
  DMDataView second;
  second.id = Tsid(31);
  second.artifactReferenceId =
      run([&] { return references->createReference(reportTemplate, plan, std::nullopt, false); }).id;
  second.dmDataSourceId = Tsid(20);
  second.selectedColumns.put(kSquadTable, {kGoalsColumn});
  ASSERT_TRUE(run([&] { return repository->createOrUpdateDMDataView(second, Tsid(1), Tsid(20)); }));
  ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 2; }));
  EXPECT_EQ((std::vector<std::string>(seen.begin(), seen.begin() + 2)), (std::vector<std::string>{"name", "value"}));
  // Read again: the new view's column is now shown.
  EXPECT_EQ(run([&] {
              return resolver->validatePath({pathName("Document"), pathCoordinate(plan), pathCoordinate(reportTemplate), pathId(kSquadTable), pathIndex(0), pathId(kGoalsColumn)},
                                            false);
            }),
            std::nullopt);
  // A database update drops what was read of every document: its watches hear both events again.
  {
    platform::async::Loop::Scope scope(host.loop);
    host.broker->notify(std::make_shared<core::DatabaseUpdateEvent>());
  }
  ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 4; }));
  EXPECT_EQ((std::vector<std::string>(seen.begin() + 2, seen.begin() + 4)), (std::vector<std::string>{"name", "value"}));
  {
    platform::async::Loop::Scope scope(host.loop);
    a.cancel().ignore();
  }
  run([&] { return resolver->close(); });
}

std::vector<std::string> offeredTexts(const AutocompleteOptions& options) {
  std::vector<std::string> out;
  for (const auto& o : options) {
    std::string parts;
    for (const auto& p : o->insertParts()) parts += (parts.empty() ? "" : ".") + p;
    out.push_back(parts);
  }
  return out;
}

TEST_F(DocumentPathResolversTest, TheFormulaEditorIsOfferedWhatMayComeNext) {
  addDataView();
  auto resolver = documents();
  const auto inPlan = inDocument(plan);
  const auto squadInContext = FormulaContexts{std::make_shared<const core::FormulaContext>(plan, kDocumentPrefixEn),
                                              std::make_shared<const core::FormulaContext>(dataViews->coordinate, "Squad")};
  struct Case {
    const char* what;
    FormulaPath typed;
    FormulaContexts contexts;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {"nothing typed in a document: its boxes, formulas and data views",
       {},
       inPlan,
       {"Text boxes.Total", "Text boxes.Notes", "Text boxes.Score", "Text boxes.Report", "Score", "Name", "Scored", "[1]"}},
      {"nothing typed outside any document: every document", {}, {}, {"Report", "Plan", "Report"}},
      {"the prefix: every document", {pathName("Document")}, inPlan, {"Report", "Plan", "Report"}},
      {"the first letters of the prefix, outside a document", {pathName("doc")}, {}, {"Document"}},
      {"the first letters of the prefix in a document", {pathName("DOCU")}, inPlan, {"Score", "Name", "Scored", "[1]", "Document"}},
      {"a document name begun", {pathName("Document"), pathName("rep")}, inPlan, {"Report", "Report"}},
      {"an exact document name", {pathName("Document"), pathName("Plan")}, {}, {"Total", "Notes", "Score", "Report", "Score", "Name", "Scored", "[1]"}},
      {"a name that is a box: nothing more", {pathName("Document"), pathName("Plan"), pathName("Total")}, {}, {}},
      {"a box typed in its document: nothing more", {pathName("Total")}, inPlan, {}},
      {"a box name begun in its document", {pathName("No")}, inPlan, {"Text boxes.Notes", "Score", "Name", "Scored", "[1]"}},
      {"a row of the typed view and table: its shown columns only",
       {pathName("Document"), pathName("Plan"), pathName("Squad"), pathName("Players"), pathIndex(0)},
       {},
       {"Name", "[1]"}},
      {"a row of a table typed in the view's context", {pathName("Players"), pathIndex(0)}, squadInContext, {"Score", "Name", "[1]"}},
      {"a row of a table of another view: unfiltered", {pathName("Document"), pathName("Plan"), pathName("Other"), pathName("Players"), pathIndex(0)}, {},
       {"Name", "Scored", "[1]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(offeredTexts(run([&] {
                return resolver->supportedSubPathsForPath(c.typed, c.contexts, std::make_shared<flows::PathOverrides>(), false);
              })),
              c.offered);
  }
  EXPECT_EQ(offeredTexts(run([&] { return resolver->supportedInitialPaths(); })), (std::vector<std::string>{"Report", "Plan", "Report"}));
  // Each kind is grouped under its category in the language the editor asks for, whatever the resolver's own.
  for (const auto& [typed, contexts] : {std::pair{FormulaPath{}, FormulaContexts{}}, std::pair{FormulaPath{}, inPlan}}) {
    auto offered = run([&] {
      return resolver->supportedSubPathsForPath(typed, contexts, std::make_shared<flows::PathOverrides>(), false);
    });
    ASSERT_FALSE(offered.empty());
    const bool boxes = offered.front()->text() == "Total";
    EXPECT_EQ(offered.front()->getAutoCompleteCategory(core::Locale("pt", "PT")), boxes ? "Caixas de texto" : "Documentos");
    EXPECT_EQ(offered.front()->getAutoCompleteCategory(core::Locale("en")), boxes ? "Text boxes" : "Documents");
  }
  EXPECT_EQ(failureOf([&] { return resolver->supportedSubPathsForPath({pathId(Tsid(1))}, {}, nullptr, false); }),
            (PathFailure{PathFailureKind::state, "Invalid path"}));
}

TEST_F(DocumentPathResolversTest, FormulasReachDocumentsThroughTheCentralResolver) {
  platform::locator::Locator features;
  auto s = services();
  auto documentsFactory = std::make_shared<flows::DataReferencePathResolverFactory>();
  documentsFactory->create = [s](Tsid owner) -> std::shared_ptr<flows::DataReferencePathResolver> {
    return DocumentDataReferencePathResolver::create(owner, s);
  };
  auto boxesFactory = std::make_shared<flows::DataReferencePathResolverFactory>();
  boxesFactory->create = [s](Tsid) -> std::shared_ptr<flows::DataReferencePathResolver> {
    return std::make_shared<TextBoxDataReferencePathResolver>(s);
  };
  features.registerSingleton<flows::DataReferencePathResolverFactory>(documentsFactory, "documents");
  features.registerSingleton<flows::DataReferencePathResolverFactory>(boxesFactory, "text boxes");
  flows::TextsSource texts = []() -> const flows::FlowsLocalizations& { return flows::flowsLocalizationsEn(); };
  flows::StoredFormulaText storedFormula = [](Tsid) {
    return Future<std::optional<std::string>>::value(std::string("=42"));
  };
  auto central = flows::makeDataReferenceResolver(Tsid(1), flows::pathResolversFromLocator(&features), storedFormula, texts);
  auto orchestrator =
      flows::FormulaResolutionOrchestrator::create([central](Tsid) { return central; }, texts);
  struct Case {
    std::string readable;
    FormulaValue value;
  };
  const Case cases[] = {
      {"=Document.Plan.Total*2", FormulaValue(std::int64_t(24))},
      {"=Document.Plan.Score+1", FormulaValue(std::int64_t(43))},
      {"=Document.Plan.Notes", FormulaValue(std::string("hello"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readable);
    auto stored = run([&] { return flows::convertToTsidFormula(c.readable, central, {}); });
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->find("Plan"), std::string::npos) << *stored;
    EXPECT_EQ(run([&] { return flows::toHumanReadable(*stored, central, {}); }), c.readable);
    auto outcome = run([&] { return orchestrator->evaluate(*stored, Tsid(1)); });
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(outcome.result.value(), c.value);
  }
  run([&] { return orchestrator->dispose(); });
}

TEST_F(DocumentPathResolversTest, TheModuleRegistersBothFeaturesForEveryScope) {
  locator.registerSingleton<artifacts_references::ReferencesService>(references);
  registerDocumentPathResolvers(locator, repository);
  auto made = flows::pathResolversFromLocator(&locator)(Tsid(1));
  ASSERT_EQ(made.size(), 2u);
  std::set<std::string> prefixes;
  for (const auto& r : made) prefixes.insert(r->referenceName(core::Locale("en", "GB")));
  EXPECT_EQ(prefixes, (std::set<std::string>{"Document", "Text boxes"}));
  for (const auto& r : made) {
    if (r->referenceName(core::Locale("pt", "PT")) != kTextBoxesPrefixPt) continue;
    auto ids = run([&] { return r->resolveToTsidPath({pathName("Text boxes"), pathName("Notes")}, inDocument(plan), true, nullptr); });
    EXPECT_EQ(shownPath(ids), shownPath({pathName("Text boxes"), pathId(Tsid(101))}));
  }
  auto documentsResolver = std::find_if(made.begin(), made.end(), [](const auto& r) {
    return r->referenceName(core::Locale("en", "GB")) == kDocumentPrefixEn;
  });
  EXPECT_EQ(shownPath(run([&] {
              return (*documentsResolver)->resolveToTsidPath({pathName("Document"), pathName("Plan"), pathName("Total")}, {}, true, nullptr);
            })),
            shownPath({pathName("Document"), pathCoordinate(plan), pathId(Tsid(100))}));
  // No formula module answers here: the formula cell is left out and its name reaches the text box.
  EXPECT_EQ(shownPath(run([&] {
              return (*documentsResolver)->resolveToTsidPath({pathName("Document"), pathName("Plan"), pathName("Score")}, {}, true, nullptr);
            })),
            shownPath({pathName("Document"), pathCoordinate(plan), pathId(Tsid(104))}));
}

}  // namespace
}  // namespace veltra::document_manager
