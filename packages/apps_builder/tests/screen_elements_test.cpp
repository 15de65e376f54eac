// What can be placed on a screen, over a real encrypted file: module element groups of one name merged in order,
// offered artifacts sorted by name without regard to case and only the placeable module's kept, and a placed
// artifact resolved into an embedded view, a card or the unavailable card (deleted, of an unknown module, or not
// viewable by the viewer).

#include <gtest/gtest.h>

#include "veltra/apps_builder/screens/screen_elements.h"
#include "veltra/apps_builder/testing/apps_builder_test_window.h"

namespace veltra::apps_builder {
namespace {

using testing::AppsBuilderTestWindow;

class Offering final : public core::BaseServiceWithArtifacts, public core::ServiceWithArtifactsAvailableForExternalModules {
 public:
  explicit Offering(std::string module) : module_(std::move(module)) {}
  std::map<Tsid, std::string> names;
  std::string moduleName() const override { return module_; }
  std::string getModuleShortName(const core::Locale&) const override { return "Docs of " + module_; }
  std::vector<std::string> handledArtifactTypes() const override { return {"free_instance", "form_instance", "free_template"}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(persistence::ArtifactCoordinateDto c) override {
    if (!names.count(c.id)) return Future<std::optional<core::ArtifactMetadata>>::value(std::nullopt);
    return Future<std::optional<core::ArtifactMetadata>>::value(metadata(c.id));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<persistence::ArtifactCoordinateDto>) override {
    return Future<core::ArtifactMetadataById>::value({});
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid>) override {
    return Future<core::ArtifactMetadataById>::value({});
  }
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules() override {
    core::ArtifactMetadataById out;
    for (const auto& [id, name] : names) out.emplace(id, metadata(id));
    return Future<core::ArtifactMetadataById>::value(out);
  }

 private:
  core::ArtifactMetadata metadata(Tsid id) const {
    return core::ArtifactMetadata(id, names.at(id), module_, core::IconData{0xE873, core::kOutlinedSymbolsFont, std::nullopt});
  }
  std::string module_;
};

class Embedder final : public core::EmbeddableArtifactsProvider {
 public:
  Gtk::Widget* buildEmbeddedArtifact(Tsid) override { return nullptr; }
};

class ScreenElementsTest : public AppsBuilderTestWindow {
 protected:
  core::ScreenElement element(const std::string& instance) { return core::ScreenElement{std::nullopt, instance, {}, instance}; }
  void group(const std::string& name, std::vector<core::ScreenElement> elements, const std::string& key) {
    auto g = std::make_shared<core::ScreenElementGroup>();
    g->name = name;
    g->elements = std::move(elements);
    g->locatorInstanceName = key;
    locator.registerSingleton<core::ScreenElementGroup>(g, key);
  }
  void offer(std::shared_ptr<Offering> o) {
    locator.registerSingleton<core::ServiceWithArtifactsAvailableForExternalModules>(
        o, core::ServiceWithArtifactsAvailableForExternalModules::getInstanceNameForModuleName(o->moduleName()));
    locator.registerSingleton<core::BaseServiceWithArtifacts>(o, "service-" + o->moduleName());
    locator.registerSingleton<core::BaseService>(o, "service-" + o->moduleName());
  }
  template <class V>
  static std::string kind(const V& r) {
    if (std::holds_alternative<EmbeddedArtifact>(r)) return "embedded " + std::get<EmbeddedArtifact>(r).metadata.name();
    if (std::holds_alternative<FallbackArtifact>(r)) return "card " + std::get<FallbackArtifact>(r).metadata.name();
    return "unavailable";
  }
};

TEST_F(ScreenElementsTest, GroupsOfOneNameMergeAndAStoredRowFindsItsModuleElement) {
  EXPECT_TRUE(getScreenElements(locator).empty()) << "no group registered";
  group("Analysis", {element("home"), element("timeline")}, "a");
  group("Exercises", {element("board")}, "b");
  group("Analysis", {element("presentations"), element("home")}, "c");
  auto groups = getScreenElements(locator);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, "Analysis");
  std::vector<std::string> names;
  for (const auto& e : groups[0].second) names.push_back(e.locatorInstanceName);
  EXPECT_EQ(names, (std::vector<std::string>{"home", "timeline", "presentations"}));
  Element stored;
  stored.id = Tsid(5);
  stored.locatorInstanceName = "board";
  EXPECT_EQ(getScreenElement(locator, stored)->name, "board");
  stored.locatorInstanceName = "gone";
  EXPECT_FALSE(getScreenElement(locator, stored)) << "a module that no longer registers it";
}

TEST_F(ScreenElementsTest, OnlyThePlaceableModulesArtifactsAreOfferedSortedByNameWithoutCase) {
  EXPECT_TRUE(run([&] { return loadArtifactScreenElements(&locator, core::Locale("en")); }).empty());
  auto docs = std::make_shared<Offering>("document_manager");
  docs->names = {{Tsid(11), "beta"}, {Tsid(12), "Alpha"}, {Tsid(13), "alpha"}};
  auto other = std::make_shared<Offering>("tags");
  other->names = {{Tsid(21), "Aardvark"}};
  offer(docs);
  offer(other);
  auto groups = run([&] { return loadArtifactScreenElements(&locator, core::Locale("en")); });
  ASSERT_EQ(groups.size(), 1u) << "another module's artifacts are never offered";
  EXPECT_EQ(groups[0].first, "Docs of document_manager");
  std::vector<std::string> names;
  for (const auto& e : groups[0].second) names.push_back(e.screenElement.name);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2], "beta");
  EXPECT_EQ(groups[0].second[0].screenElement.locatorInstanceName, "");
  EXPECT_TRUE(groups[0].second[0].screenElement.id.has_value());
}

TEST_F(ScreenElementsTest, AccentedCapitalsSortWithTheirLowerCase) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> sorted;
  };
  for (const Case& c : std::vector<Case>{{{"Ágil", "ácido"}, {"ácido", "Ágil"}},
                                         {{"Écran", "ébano", "beta"}, {"beta", "ébano", "Écran"}},
                                         {{"Zebra", "avaliação", "AVALIAÇÃO FÍSICA"}, {"avaliação", "AVALIAÇÃO FÍSICA", "Zebra"}}}) {
    SCOPED_TRACE(c.names.front());
    auto docs = std::make_shared<Offering>("document_manager");
    std::int64_t id = 100;
    for (const auto& n : c.names) docs->names[Tsid(++id)] = n;
    locator.registerSingleton<core::ServiceWithArtifactsAvailableForExternalModules>(docs, "offering-" + c.names.front());
    std::vector<std::string> names;
    for (const auto& m : run([&] { return loadExportedArtifacts(&locator); })) names.push_back(m.name());
    locator.unregister<core::ServiceWithArtifactsAvailableForExternalModules>("offering-" + c.names.front());
    EXPECT_EQ(names, c.sorted);
  }
}

TEST(ScreenElementsSearch, ADocumentMatchesItsNameInAnyCase) {
  struct Case {
    const char* name;
    const char* search;
    bool matches;
  };
  for (const Case& c : std::vector<Case>{{"Árbitro da época", "árbitro", true},
                                         {"AVALIAÇÃO FÍSICA", "avaliação", true},
                                         {"Plano semanal", "SEMANAL", true},
                                         {"Plano semanal", "", true},
                                         {"Plano semanal", "mensal", false}}) {
    EXPECT_EQ(matchesElementSearch(c.name, c.search), c.matches) << c.name << " / " << c.search;
  }
}

TEST_F(ScreenElementsTest, APlacedArtifactResolvesByTypeViewerAndExistence) {
  auto docs = std::make_shared<Offering>("document_manager");
  offer(docs);
  Tsid free = document(31, "free_instance");
  Tsid form = document(32, "form_instance");
  Tsid templ = document(33, "free_template");
  Tsid gone = document(34, "free_instance");
  Tsid secret = document(35, "free_instance");
  Tsid foreign = run([&] { return references->createArtifactCoordinate(Tsid(36), "elsewhere", "thing", "/", false); }).id;
  for (Tsid id : {free, form, templ, secret}) docs->names[id] = "doc " + id.toString();
  notViewable.insert(secret);
  std::vector<std::pair<Tsid, std::string>> withoutEmbedding{
      {free, "card doc " + free.toString()},
      {templ, "card doc " + templ.toString()},
      {gone, "unavailable"},
      {secret, "unavailable"},
      {foreign, "unavailable"},
      {Tsid(999999), "unavailable"},
  };
  ArtifactElementResolver resolver(&locator, references, [this](Tsid id) { return screens->mayView(id); });
  for (const auto& [id, expected] : withoutEmbedding) {
    EXPECT_EQ(kind(run([&] { return resolver.resolveCoordinate(id); })), expected) << id;
  }
  locator.registerSingleton<core::EmbeddableArtifactsProvider>(std::make_shared<Embedder>(), "embeddable_artifacts-document_manager");
  std::vector<std::pair<Tsid, std::string>> withEmbedding{
      {free, "embedded doc " + free.toString()},
      {form, "embedded doc " + form.toString()},
      {templ, "card doc " + templ.toString()},
      {secret, "unavailable"},
  };
  for (const auto& [id, expected] : withEmbedding) {
    EXPECT_EQ(kind(run([&] { return resolver.resolveCoordinate(id); })), expected) << id;
  }

  // By reference: a screen's reference to the document, and one that does not exist.
  auto [home, containers] = newScreen("Home", 0, true);
  auto reference = run([&] { return references->createReference(free, screenCoordinate(home.id)); });
  EXPECT_EQ(kind(run([&] { return resolver.resolve(reference.id); })), "embedded doc " + free.toString());
  EXPECT_EQ(kind(run([&] { return resolver.resolve(Tsid(424242)); })), "unavailable");
}

}  // namespace
}  // namespace veltra::apps_builder
