// Document values headless: drafts, free documents, data sources and views, containers and their JSON; the texts
// and errors of the module; the converters and small helpers.

#include <gtest/gtest.h>

#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/test_support/failure_of.h"

namespace veltra::document_manager {
namespace {

using test_support::failureOf;

DMDataSource dataSource(std::int64_t id, std::vector<std::int64_t> tables, std::int64_t main) {
  DMDataSource d;
  d.id = Tsid(id);
  d.name = "Players";
  for (auto t : tables) d.tables.push_back(Tsid(t));
  d.numberOfTables = static_cast<std::int64_t>(tables.size());
  d.sourceName = "dynamicTablesDataSource";
  d.mainTable = Tsid(main);
  return d;
}

DMDataView dataView(std::int64_t id, std::int64_t source) {
  DMDataView v;
  v.id = Tsid(id);
  v.artifactReferenceId = Tsid(id + 1000);
  v.dmDataSourceId = Tsid(source);
  v.selectedColumns.put(Tsid(11), {Tsid(111), Tsid(112)});
  v.selectedColumns.put(Tsid(3), {Tsid(31)});
  v.dataViewMetadata = {true, false};
  return v;
}

DraftDocument fullDraft(DocumentType type) {
  DraftDocument d = DraftDocument::init(Tsid(0x1234567890LL), "Match report");
  d = d.copyWith(std::nullopt, std::nullopt, FormatType::a4,
                 core::DateTime(std::chrono::microseconds(1'709'629'620'000'000LL)), std::nullopt,
                 Wrapped<std::int64_t>(297), Wrapped<std::int64_t>(210), Wrapped<Units>(Units::mm), type);
  d.ownerId = Tsid(77);
  d = d.addOrUpdateDMDataSource(dataSource(20, {11, 3}, 11)).updateLogicalPixelsSize();
  d.dmDataViews.put(Tsid(30), dataView(30, 20));
  d.rootContainerId = Tsid(5);
  d.pagesPortrait = {true, false};
  d.pagesStructure = {StructureValue::fixed, StructureValue::adjustable};
  return d;
}

TEST(DraftDocuments, JsonRoundTripsGiveEqualDraftsAndKeepEachIdentifierForm) {
  struct Case {
    const char* name;
    DraftDocument draft;
  };
  std::vector<Case> cases{{"new", DraftDocument::init(Tsid(9), "New template 1")},
                          {"free", fullDraft(DocumentType::free)},
                          {"form", fullDraft(DocumentType::form)}};
  for (const auto& c : cases) {
    Json json = c.draft.toJson();
    EXPECT_EQ(DraftDocument::fromJson(Json::parse(json.dump())), c.draft) << c.name;
  }
  Json json = fullDraft(DocumentType::free).toJson();
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "ownerId", "name", "format", "creationDate", "logicalPixelsSize",
                                            "height", "width", "units", "type", "dmDataSources", "dmDataViews",
                                            "rootContainerId", "pagesPortrait", "pagesStructure"}));
  EXPECT_EQ(json["id"], Tsid(0x1234567890LL).toString());
  const Json& source = json["dmDataSources"][Tsid(20).toString()];
  EXPECT_EQ(source["id"], "20");
  EXPECT_EQ(source["tables"], Json::array({"11", "3"}));
  const Json& view = json["dmDataViews"][Tsid(30).toString()];
  EXPECT_EQ(view["id"], Tsid(30).toString());
  EXPECT_TRUE(view["selectedColumns"].contains(Tsid(11).toString()));
  EXPECT_EQ(view.begin().key(), "selectedColumns");
}

TEST(DraftDocuments, ReadersFallBackWhereTheFormatSaysAndFailOtherwiseNamingTheKey) {
  Json json = fullDraft(DocumentType::free).toJson();
  json["logicalPixelsSize"] = Json::array({1, 2, 3});
  json["ownerId"] = 12;
  json["dmDataViews"] = "none";
  DraftDocument read = DraftDocument::fromJson(json);
  EXPECT_EQ(read.logicalPixelsSize, (Size{0, 0}));
  EXPECT_FALSE(read.ownerId);
  EXPECT_TRUE(read.dmDataViews.empty());

  Json source = fullDraft(DocumentType::free).toJson()["dmDataSources"].begin().value();
  source["numberOfTables"] = 3.0;
  EXPECT_EQ(DMDataSource::fromJson(source).numberOfTables, 3);
  EXPECT_EQ(failureOf([] { DMDataViewMetadata::fromJson(Json{{"all_data", true}}); }),
            "DMDataViewMetadata: \"read_only\" is missing");
}

TEST(DraftDocuments, ValidationFollowsTypeNameSizeAndDataSources) {
  DraftDocument fresh = DraftDocument::init(Tsid(1), "New template 1");
  EXPECT_TRUE(fresh.hasEmptyValues());
  EXPECT_FALSE(fresh.canBeOpened());

  DraftDocument form = fullDraft(DocumentType::form);
  EXPECT_FALSE(form.hasInvalidDataSources());
  EXPECT_FALSE(form.hasInvalidDataViews());
  EXPECT_TRUE(form.addOrUpdateDMDataSource(dataSource(21, {4}, 4)).hasInvalidDataSources());
  DraftDocument otherView = form.removeDMDataViews({Tsid(30)});
  otherView.dmDataViews.put(Tsid(31), dataView(31, 99));
  EXPECT_TRUE(otherView.hasInvalidDataViews());

  DraftDocument free = fullDraft(DocumentType::free);
  EXPECT_FALSE(free.hasEmptyValues());
  EXPECT_TRUE(free.updateHeight(0).hasEmptyValues());
  // Three characters are enough whatever their bytes; two are too few even in four bytes.
  for (const auto& [name, empty] : std::vector<std::pair<std::string, bool>>{
           {"ab", true}, {"abc", false}, {"\xC3\x87\xC3\xA9", true}, {"\xC3\x87\xC3\xA9o", false}}) {
    EXPECT_EQ(free.updateName(name).hasEmptyValues(), empty) << name;
  }
  EXPECT_FALSE(free.updateHeight(std::nullopt).height);
  EXPECT_EQ(free.copyWith().height, 297);
  EXPECT_EQ(availableFormatsByDocumentType(DocumentType::form).size(), 6u);
  EXPECT_EQ(availableFormatsByDocumentType(DocumentType::free).front(), FormatType::a3);
}

TEST(DraftDocuments, BecomeFreeAndFormDocumentsWithTheirPages) {
  DraftDocument tablet = fullDraft(DocumentType::free);
  tablet.pagesPortrait.clear();
  tablet.pagesStructure.clear();
  tablet = tablet.updateFormatAndDimensions(FormatType::ipad11, Wrapped<std::int64_t>(2388),
                                            Wrapped<std::int64_t>(1688), Wrapped<Units>(Units::px));
  FreeDocument free = tablet.updateLogicalPixelsSize().toFreeDocument();
  EXPECT_EQ(free.pagesPortrait, std::vector<bool>{false});
  EXPECT_EQ(free.pagesStructure, std::vector<StructureValue>{StructureValue::fixed});
  EXPECT_EQ(free.logicalPixelsSize, (Size{1194, 844}));
  EXPECT_TRUE(free.locked);
  EXPECT_EQ(free.dmDataSources, tablet.dmDataSources);
  EXPECT_EQ(DraftDocument::fromDocument(free).rootContainerId, Tsid(5));

  DraftDocument noFormat = tablet;
  noFormat.format.reset();
  EXPECT_EQ(noFormat.toFreeDocument().pagesPortrait, std::vector<bool>{true});
  EXPECT_THROW(DraftDocument::init(Tsid(1), "abc").toFreeDocument(), std::logic_error);
  EXPECT_THROW(DraftDocument::init(Tsid(1), "abc").toFormDocument(), std::logic_error);

  FormDocument form = fullDraft(DocumentType::form).toFormDocument();
  EXPECT_EQ(form.dmDataSource.id, Tsid(20));
  DraftDocument back = DraftDocument::fromDocument(form);
  EXPECT_EQ(back.dmDataSources.size(), 1u);
  EXPECT_TRUE(back.dmDataViews.empty());
  Size a4 = logicalPixels(Units::mm, 1.0, 297, 210);
  EXPECT_NEAR(a4.width, 793.700787411, 1e-9);
  EXPECT_NEAR(a4.height, 1122.5196850527, 1e-9);
}

TEST(FreeDocuments, CopiesInstancesAndPagesKeepWhatTheyShould) {
  FreeDocument plan = fullDraft(DocumentType::free).updateName("Plan").toFreeDocument();
  struct Case {
    std::int64_t number;
    std::optional<core::Locale> locale;
    std::string name;
  };
  for (const auto& c : std::vector<Case>{{0, std::nullopt, "Plan (Copy)"},
                                         {1, std::nullopt, "Plan (Copy)"},
                                         {2, core::Locale("en", "GB"), "Plan (Copy 2)"},
                                         {2, core::Locale("pt", "PT"), "Plan (Cópia 2)"}}) {
    FreeDocument copy = plan.duplicate(c.number, Tsid(500), Tsid(501), c.locale);
    EXPECT_EQ(copy.name, c.name);
    EXPECT_TRUE(copy.dmDataSources.empty() && copy.dmDataViews.empty());
    EXPECT_EQ(copy.pagesPortrait, plan.pagesPortrait);
  }
  EXPECT_EQ(plan.updateName(std::nullopt).duplicate(2, Tsid(1), Tsid(2)).name, " (Copy 2)");

  FreeDocument instance = plan.instantiate(Tsid(600), core::currentDateTime(), Tsid(601), 0);
  EXPECT_EQ(instance.name, "Plan - 0");
  EXPECT_EQ(instance.originTemplateId, plan.id);
  EXPECT_EQ(instance.artifactType, FreeDocumentArtifactType::instance);
  EXPECT_FALSE(instance.copyWith({}, {}, {}, {}, {}, false).originTemplateId);

  FreeDocument onePage = plan.copyWith({}, std::vector<bool>{true}, std::vector<StructureValue>{StructureValue::fixed});
  FreeDocument three = onePage.ensurePageExists(2);
  EXPECT_EQ(three.pagesPortrait, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(three.pagesStructure.size(), 3u);
  FreeDocument tablet = onePage;
  tablet.format = FormatType::tablet13;
  EXPECT_EQ(tablet.ensurePageExists(2).pagesPortrait, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(onePage.ensurePageExists(0), onePage);
  FreeDocument uneven = three.copyWith({}, {}, std::vector<StructureValue>{StructureValue::fixed});
  EXPECT_EQ(uneven.changePageStructure(StructureValue::adjustable, std::nullopt).pagesStructure,
            std::vector<StructureValue>(3, StructureValue::adjustable));
  FreeDocument landscape = three.changePageOrientation(false, 1);
  EXPECT_EQ(landscape.changePageOrientation(false, 1), landscape);

  FreeDocument two = plan.addOrUpdateDMDataSource(dataSource(21, {4}, 4));
  FreeDocument replaced = two.addOrUpdateDMDataSource(dataSource(20, {11}, 11));
  EXPECT_EQ(replaced.dmDataSources.keys(), (std::vector<Tsid>{Tsid(20), Tsid(21)}));
}

TEST(DataSourcesAndViews, RelatedTablesColumnsAndEdits) {
  EXPECT_EQ(dataSource(1, {1, 2, 1}, 1).relatedTables(), (std::vector<Tsid>{Tsid(2), Tsid(1)}));
  DMDataView v;
  v.selectedColumns.put(Tsid(1), {Tsid(11), Tsid(12)});
  v.selectedColumns.put(Tsid(2), {Tsid(12)});
  DMDataView without = v.withoutColumns({Tsid(12)});
  EXPECT_EQ(without.selectedColumns.keys(), std::vector<Tsid>{Tsid(1)});
  EXPECT_EQ(without.selectedColumns.at(Tsid(1)), std::vector<Tsid>{Tsid(11)});
  EXPECT_FALSE(dmDataViewOutlivesEdit({Tsid(1), Tsid(2)}, {Tsid(1), Tsid(3)}));
  EXPECT_TRUE(dmDataViewOutlivesEdit({Tsid(1), Tsid(2)}, {Tsid(3), Tsid(2), Tsid(1)}));
  EXPECT_TRUE(dmDataViewOutlivesEdit({}, {}));
  Json json = dataView(30, 20).toJson();
  json["id"] = "12345";
  EXPECT_NE(failureOf([&] { DMDataView::fromJson(json); }).find("DMDataView: \"id\""), std::string::npos);
}

TEST(ElementContainers, JsonFormsAndFallBacks) {
  ElementContainer a = ElementContainer::init(), b = ElementContainer::init();
  EXPECT_NE(a.id, b.id);
  Json bare = a.toJson();
  EXPECT_TRUE(bare["parentContainer"].is_null() && bare["rect"].is_null());
  EXPECT_EQ(ElementContainer::fromJson(bare), a);
  ElementContainer placed{Tsid(3), ContainerType::column, Tsid(1), {Tsid(4), Tsid(5)}, Rect{10, 20, 110, 70}};
  EXPECT_EQ(placed.toJson()["rect"], Json::array({10.0, 20.0, 100.0, 50.0}));
  EXPECT_EQ(ElementContainer::fromJson(placed.toJson()), placed);
  EXPECT_EQ(placed.copyWith({}).rect, placed.rect);
  Json badType = placed.toJson();
  badType["type"] = "grid";
  EXPECT_NE(failureOf([&] { ElementContainer::fromJson(badType); }).find("ElementContainer: \"type\""),
            std::string::npos);

  ElementContainerHeadersConfig headers{HeaderPosition::side, 12, true, false, true, TextAlign::center};
  Json h = headers.toJson();
  EXPECT_EQ(ElementContainerHeadersConfig::fromJson(h), headers);
  h["headers_position"] = "left";
  EXPECT_EQ(ElementContainerHeadersConfig::fromJson(h).headersPosition, HeaderPosition::top);
  ElementContainerTitleConfig title{true, TextAlign::end, 14, false, true, false};
  Json t = title.toJson();
  EXPECT_EQ(ElementContainerTitleConfig::fromJson(t), title);
  t["text_align"] = "middle";
  EXPECT_EQ(ElementContainerTitleConfig::fromJson(t).textAlign, TextAlign::left);
  EXPECT_EQ(ElementContainerCellsConfig::fromJson(Json{{"font_size", 10}, {"lines_height", 2.0}, {"alignment", "right"}}),
            (ElementContainerCellsConfig{10, 2, TextAlign::right}));
}

TEST(DocumentTexts, ErrorsSpeakTheConfiguredLanguage) {
  const std::optional<core::Locale> none, pt = core::Locale("pt", "PT"), br = core::Locale("pt", "BR"),
                                          us = core::Locale("en", "US");
  EXPECT_EQ(ErrorCreatingInstance().mainMessage(none), "An error occurred creating the document.");
  EXPECT_EQ(ErrorCreatingInstance("Could not instantiate template").mainMessage(us),
            "An error occurred creating the document. Could not instantiate template");
  EXPECT_EQ(ErrorLoadingFile(std::nullopt, FreeDocumentArtifactType::instance).mainMessage(pt),
            "Ocorreu um erro a carregar o documento.");
  EXPECT_EQ(ErrorLoadingFile().mainMessage(br), "Ocorreu um erro a carregar o ficheiro.");
  EXPECT_EQ(ErrorLoadingFile("Error in data.", FreeDocumentArtifactType::template_).mainMessage(none),
            "An error occurred loading the template. Error in data.");
  EXPECT_EQ(DocumentDeletedException().mainMessage(pt), "Este documento foi eliminado por outro utilizador.");
  EXPECT_THROW(lookupDocumentManagerLocalizations(core::Locale("fr")), core::UnsupportedLocaleError);
  EXPECT_EQ(failureOf([] { lookupDocumentManagerLocalizations(core::Locale("de")); })
                .rfind("DocumentManagerLocalizations.delegate failed to load unsupported locale", 0),
            0u);
}

TEST(DocumentTexts, AViewFindsTheTextsInstalledForIt) {
  core::LoadedLocalizations context;
  EXPECT_FALSE(documentManagerLocalizationsOf(context));
  EXPECT_THROW(documentManagerL10n(context), std::logic_error);
  auto loaded = DocumentManagerLocalizationsDelegate().load(core::Locale("pt", "PT"));
  ASSERT_TRUE(loaded.isCompleted());
  context.add(loaded.result());
  EXPECT_EQ(documentManagerL10n(context).localeName, "pt");
  EXPECT_EQ(documentManagerLocalization().name, "DocumentManagerLocalizations");
}

TEST(DocumentTexts, NamesFormatsFeaturesAndTheHeaderDate) {
  EXPECT_EQ(synchronizationEventConfigurations(DocManagerFeatures::dmDataSources).front().name,
            "document_manager__dm_data_sources_changes");
  auto elements = synchronizationEventConfigurations(DocManagerFeatures::docElements).front();
  EXPECT_EQ(elements.name, "document_manager__doc_elements_changes");
  EXPECT_TRUE(elements.filterByArtifact);
  EXPECT_EQ(core::enumText(DocumentType::free), "DocumentType.free");
  EXPECT_EQ(core::enumText(ReadOnlyReason::definedByUser), "ReadOnlyReason.definedByUser");
  EXPECT_EQ(artifactTypeName(FreeDocumentArtifactType::instance), "free_instance");
  EXPECT_EQ(formatLocalizedName(FormatType::tablet11, core::Locale("en")), "Tablet 12.9''");
  EXPECT_EQ(formatLocalizedName(FormatType::custom, core::Locale("pt")), "Personalizável");
  EXPECT_EQ(dataSourceRequirementText(DocumentType::form, core::Locale("en")), " (Mandatory)");
  EXPECT_EQ(documentTypeLocalizedName(DocumentType::form, core::Locale("pt")), "Formulário");
  // Noon UTC keeps the day in every zone the tests run in.
  core::DateTime march3 = core::Date(2025, 3, 3).toDateTime() + std::chrono::hours(12);
  EXPECT_EQ(getFormattedDate(march3), "3 de março de 2025");
  // Shown to a user, the date is in the user's language.
  const std::vector<std::pair<core::Locale, std::string>> dates{
      {core::Locale("pt", "PT"), "3 de março de 2025"},
      {core::Locale("en", "GB"), "3 March 2025"},
      {core::Locale("en"), "3 March 2025"},
  };
  for (const auto& [locale, shown] : dates) EXPECT_EQ(getFormattedDate(march3, locale), shown) << locale.languageCode;
  EXPECT_EQ(DocumentFormulaContext::of(Tsid(4), core::Locale("pt"))->displayName, "Documento");
  EXPECT_FALSE(DocumentFormulaContext::of(std::nullopt, core::Locale("en")));
}

}  // namespace
}  // namespace veltra::document_manager
