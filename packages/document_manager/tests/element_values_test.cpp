// Elements headless: looks and text styles with their JSON, cells and tables and what they store as element
// metadata, the converters and helpers, declared content, cell values and the readers' bad inputs.

#include <gtest/gtest.h>

#include <type_traits>

#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/models/grid_spacing.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/document_manager/utils/conversion_from_persistence.h"
#include "logged_lines.h"
#include "table_fixtures.h"
#include "veltra/test_support/failure_of.h"

namespace veltra::document_manager {
namespace {

using test_support::failureOf;

std::string plain(const GeneralConfigs& c) { return extractStoredDeltaPlainText(c.quillController, "test").value(); }

CellElement textBox(std::int64_t id, std::string text = "Texto") {
  return CellElement::init({.containerId = Tsid(1),
                            .id = Tsid(id),
                            .rect = Rect::fromLTWH(10, 20, 200, 50),
                            .configs = GeneralConfigs::init().replaceAllTextInController(text)});
}

// Input tables 48 high per row, as the editor makes them.
TableElement inputTable(std::size_t rows, std::vector<double> widths) {
  return test_tables::grid(std::move(widths), static_cast<std::int64_t>(rows), 48);
}

TEST(ElementLooks, NamedConfigsDeriveTheirStyleAndReadBackEqual) {
  GeneralConfigs box = GeneralConfigs::init();
  EXPECT_EQ(box.textStyle, ElementTextStyle::defaultStyle());
  EXPECT_EQ(plain(box), "Texto");
  for (const auto& c : {GeneralConfigs::init(), GeneralConfigs::table(true), GeneralConfigs::tableCells(false, "x"),
                        GeneralConfigs::dvCell(quillInitialConfigs("7"), true), GeneralConfigs::dataRowLabel("Goals")}) {
    EXPECT_EQ(GeneralConfigs::fromJson(Json::parse(c.toJson().dump())), c);
  }
  Json cells = GeneralConfigs::tableCells(false).toJson();
  EXPECT_TRUE(cells["background_color"].is_null());
  EXPECT_EQ(cells["border"]["width"], 0.0);
  EXPECT_EQ(GeneralConfigs::fromJson(cells).border, BorderSide::none());
  EXPECT_EQ(GeneralConfigs::dataRowLabel("Goals").textStyle->size, 10.0);

  GeneralConfigs bold = box.copyWith({}, {}, {}, {}, std::nullopt, {}, Wrapped<ElementTextStyle>());
  EXPECT_EQ(bold.textStyle, ElementTextStyle::defaultStyle());
  GeneralConfigs emptyText = box;
  emptyText.textStyle = ElementTextStyle::defaultStyle().copyWith({}, true);
  EXPECT_EQ(emptyText.copyWith({}, {}, {}, {}, quillInitialConfigs("")).textStyle, emptyText.textStyle);
  GeneralConfigs wide = box.copyWith({}, {}, {}, 2.0);
  EXPECT_EQ(wide.border, BorderSide::solid(Color(0xFF000000), 2));

  ElementTextStyle red = ElementTextStyle::fromAttributes(Json{{"color", 4278190080LL}, {"size", "14"}, {"strike", true}});
  EXPECT_EQ(red.colorHex, "#FF000000");
  EXPECT_EQ(red.size, 14.0);
  EXPECT_EQ(red.strikethrough, true);
  DisplayTextStyle shown = ElementTextStyle{}.toTextStyle();
  EXPECT_EQ(shown, (DisplayTextStyle{"inter", 12, false, false, false, false, Color(0xFF000000)}));
}

TEST(ConvertersAndHelpers, TableOfCases) {
  EXPECT_EQ(BorderSideJsonConverter{}.fromJson(BorderSideJsonConverter{}.toJson(BorderSide::solid(Color(1), 0))),
            BorderSide::none());
  BorderRadius oval{{4, 9}, {1, 2}, {3, 3}, {0, 5}};
  EXPECT_EQ(BorderRadiusJsonConverter{}.fromJson(BorderRadiusJsonConverter{}.toJson(oval)),
            (BorderRadius{Radius::circular(4), Radius::circular(1), Radius::circular(3), Radius::circular(0)}));
  EXPECT_EQ(colorFromHex("#FF8800"), Color(0xFFFF8800));
  EXPECT_EQ(colorFromHex("80FF8800"), Color(0x80FF8800));
  EXPECT_EQ(colorToHex(Color(0xFFFFFFFF)), "ffffffff");
  EXPECT_THROW(colorFromHex("#GGHHII"), std::invalid_argument);
  EXPECT_EQ(sanitizeFilename(" . . "), "Document");
  EXPECT_EQ(sanitizeFilename("a:b?.pdf "), "a_b_.pdf");
  EXPECT_EQ(ensurePdfExtension("Report.PDF"), "Report.PDF");
  EXPECT_EQ(sanitizeAndEnsurePdfExtension("Report"), "Report.pdf");
  EXPECT_EQ(tryParseTsid("12345"), Tsid(12345));
  EXPECT_EQ(tryParseTsid(Tsid(987654321).toString()), Tsid(987654321));
  EXPECT_FALSE(tryParseTsid("abc"));
  std::vector<int> order{1, 2, 3};
  EXPECT_THROW(moveElement(order, 3, 1), std::out_of_range);
  moveElement(order, 7, 1);
  moveElement(order, 1, 2);
  EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(PdfPageFormat::fromLogicalPixels(800, 1000).width, 600);
  PdfPageFormat a4 = PdfPageFormat::fromLogicalPixels(793.7, 1122.5);
  EXPECT_EQ(a4.width, 595);
  EXPECT_EQ(a4.height, 842);
  EXPECT_EQ(TextAlignConverter{}.fromJson("middle"), TextAlign::left);
}

TEST(CellElements, CopiesLooksAndIdentity) {
  CellElement box = textBox(7);
  EXPECT_EQ(box.updateAllConfigs(std::nullopt, true), box);
  GeneralConfigs tableLook = GeneralConfigs::table(true);
  tableLook.quillController = updateTextInController(tableLook.quillController.value(), "Tabela");
  Json ops = Json::parse(*tableLook.quillController);
  ops[0]["attributes"]["bold"] = true;
  tableLook.quillController = ops.dump();
  CellElement kept = box.updateAllConfigs(tableLook, true);
  EXPECT_EQ(plain(kept.configs), "Texto");
  EXPECT_EQ(Json::parse(*kept.configs.quillController)[0]["attributes"]["bold"], true);
  EXPECT_EQ(kept.configs.border, tableLook.border);
  EXPECT_FALSE(kept.configs.readOnly);
  EXPECT_TRUE(box.updateAllConfigs(tableLook, false).configs.readOnly);

  CellElement withMeta = box.copyWith({.metadata = Wrapped<JsonObject>(JsonObject(Json{{"a", 1}, {"b", 2}}))});
  EXPECT_FALSE(withMeta.copyWith({.metadata = Wrapped<JsonObject>()}).metadata);
  EXPECT_EQ(box.copyWith({}), box);
  EXPECT_EQ(withMeta.copyWith({.metadata = Wrapped<JsonObject>(JsonObject(Json{{"b", 2}, {"a", 1}}))}), withMeta);
  EXPECT_NE(withMeta.copyWith({.metadata = Wrapped<JsonObject>(JsonObject(Json{{"a", 2}}))}), withMeta);
  EXPECT_FALSE(box.dmDataViewId());
  EXPECT_FALSE(box.indexRelatedWithThisRowId("r1"));
  EXPECT_EQ(box.indexRelatedWithThisRowId(std::nullopt), 0);
  EXPECT_TRUE(box.holdsSeedWord());
  EXPECT_FALSE(textBox(8, " Texto").holdsSeedWord());
  EXPECT_FALSE(textBox(8, "texto").holdsSeedWord());

  persistence::ElementMetadata stored = withMeta.copyWith({.referenceName = Wrapped<std::string>("total")})
                                            .metadataToPersistence();
  persistence::ElementMetadata expected;
  expected.groupingValue = false;
  expected.overridden = false;
  expected.pageIndex = 0;
  expected.metadata = withMeta.metadata;
  expected.referenceName = "total";
  EXPECT_EQ(stored, expected);

  CellElement bound = box.copyWith({.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(3),
                                                                       .dataViewColumnId = Tsid(4),
                                                                       .cellKey = "k",
                                                                       .dataViewRowId = "r"}});
  persistence::ElementMetadata unpersisted = bound.metadataToPersistence();
  EXPECT_EQ(unpersisted.dataViewColumnId, Tsid(4));
  EXPECT_FALSE(unpersisted.dataViewCellKey || unpersisted.dataViewRowId);
}

TEST(TableElements, GeometryAndColumns) {
  TableElement t = inputTable(8, {100, 40});
  t.maxNumberOfVisibleRows = 5;
  EXPECT_EQ(t.numVisibleRows(), 5);
  EXPECT_EQ(inputTable(3, {100}).numVisibleRows(), 3);
  TableElement dv = inputTable(5, {100, 40});
  dv.dmDataViewIdField = Tsid(9);
  dv.rect = Rect::fromLTWH(0, 0, 140, 210);
  EXPECT_DOUBLE_EQ(dv.heightForGridTable(), 205);
  EXPECT_DOUBLE_EQ(dv.lineHeight(), 205.0 / 6);

  TableElement narrowed = inputTable(2, {100, 40}).updateRect(Rect::fromLTWH(0, 0, 70, 96));
  EXPECT_EQ(narrowed.headersWidths, (WidthMap{{Tsid(900), 50}, {Tsid(901), 30}}));
  EXPECT_EQ(narrowed.rect.width(), 80);
  TableElement moved = inputTable(2, {100, 40}).updateRect(Rect::fromLTWH(5, 5, 140, 96));
  EXPECT_EQ(moved.headersWidths, inputTable(2, {100, 40}).headersWidths);

  TableElement four = inputTable(2, {1, 2, 3, 4}).reorderColumns(Tsid(900), 3);
  EXPECT_EQ(four.columns, (std::vector<Tsid>{Tsid(903), Tsid(901), Tsid(902), Tsid(900)}));
  EXPECT_EQ(four.rows[1].cells[0].id, Tsid(113));
  EXPECT_EQ(four.headersWidths.front(), (std::pair<Tsid, double>{Tsid(903), 4}));

  TableElement selected = inputTable(2, {10}).changeSelectedRowIndex(1);
  EXPECT_NE(selected, inputTable(2, {10}));
  EXPECT_TRUE(selected.isDataEqual(inputTable(2, {10})));
  TableElement renamed = inputTable(2, {10});
  renamed.sourceTableName = "Clubs";
  EXPECT_EQ(renamed, inputTable(2, {10}));
  TableElement dynamic = inputTable(0, {10});
  dynamic.listing = TableListing::dynamic;
  EXPECT_TRUE(dynamic.showScrollWhenSelected(false));
}

TEST(ElementMetadataInStorage, InputTablesAndColumnIdentity) {
  persistence::ElementMetadata m = inputTable(3, {125, 125}).metadataToPersistence(false);
  EXPECT_EQ(m.rowsConfigs, (std::vector<std::optional<std::string>>(3)));
  EXPECT_EQ(m.cellsConfigs->size(), 3u);
  EXPECT_EQ((*m.cellsConfigs)[2], (std::vector<std::optional<std::string>>(2)));
  EXPECT_EQ(m.manual, true);
  EXPECT_FALSE(m.visibleEntriesLength);
  EXPECT_DOUBLE_EQ(*m.rowHeight, 144.0 / 4);
  EXPECT_EQ(m.everChanged, false);

  auto identity = DataViewColumnIdentity::write(std::nullopt, {{Tsid(1), Tsid(2)}}, Tsid(50));
  EXPECT_EQ(identity.value["dataViewColumnIdentity"]["tableId"], Tsid(50).toString());
  EXPECT_EQ(DataViewColumnIdentity::read(identity, Tsid(50)), (std::map<Tsid, Tsid>{{Tsid(1), Tsid(2)}}));
  EXPECT_TRUE(DataViewColumnIdentity::read(identity, Tsid(51)).empty());
  auto other = DataViewColumnIdentity::write(identity, {{Tsid(3), Tsid(4)}}, Tsid(51));
  EXPECT_EQ(DataViewColumnIdentity::read(other, Tsid(51)), (std::map<Tsid, Tsid>{{Tsid(3), Tsid(4)}}));
}

TEST(ConversionFromRows, ColumnWidthsFallBackInOrder) {
  platform::logging::Logger logger("test");
  std::vector<Tsid> columns{Tsid(1), Tsid(2)};
  Rect rect = Rect::fromLTWH(0, 0, 400, 100);
  persistence::ElementMetadata stored;
  stored.headersWidths = WidthMap{{Tsid(2), 80}, {Tsid(1), 120}};
  EXPECT_EQ(tableColumnWidths(stored, columns, rect, Tsid(9), logger, true), (WidthMap{{Tsid(1), 120}, {Tsid(2), 80}}));
  persistence::ElementMetadata migrated;
  migrated.headersProportions = WidthMap{{Tsid(1), 0.25}, {Tsid(2), 0.75}};
  EXPECT_EQ(tableColumnWidths(migrated, columns, rect, Tsid(9), logger, true), (WidthMap{{Tsid(1), 100}, {Tsid(2), 300}}));
  EXPECT_EQ(tableColumnWidths({}, columns, rect, Tsid(9), logger, true), (WidthMap{{Tsid(1), 300}, {Tsid(2), 300}}));
}

TEST(ConversionFromRows, DataViewTableHeightsFollowRowsShown) {
  platform::logging::Logger logger("test");
  struct Case {
    std::optional<double> rowHeight;
    std::optional<std::int64_t> visible;
    bool everChanged;
    double storedHeight;
    std::size_t rows;
    double height;
  };
  for (const auto& c : std::vector<Case>{{30, 5, false, 999, 3, 120},
                                         {30, 5, false, 999, 8, 180},
                                         {std::nullopt, 5, false, 300, 2, 150},
                                         {std::nullopt, 5, true, 300, 2, 300},
                                         {std::nullopt, 5, false, 300, 7, 300}}) {
    persistence::FreeDocElement row;
    row.id = Tsid(50);
    row.dmDataViewId = Tsid(30);
    row.rect = Rect::fromLTWH(0, 0, 100, c.storedHeight);
    row.config = JsonObject(GeneralConfigs::table(false).toJson());
    row.metadata.rowHeight = c.rowHeight;
    row.metadata.visibleEntriesLength = c.visible;
    row.metadata.everChanged = c.everChanged;
    std::map<Tsid, CellElement> cells;
    std::vector<std::vector<Tsid>> body;
    for (std::size_t r = 0; r < c.rows; ++r) {
      Tsid id(100 + static_cast<std::int64_t>(r));
      cells[id] = CellElement::init({.containerId = Tsid(1), .id = id});
      body.push_back({id});
    }
    OrderedMap<Shared<CellElement>> headers;
    headers.put(Tsid(900), Shared<CellElement>(CellElement::init({.containerId = Tsid(1), .id = Tsid(900)})));
    TableElement t = convertDVTableElementFromPersistence(cells, {}, std::nullopt, row, headers, logger, body, std::nullopt);
    EXPECT_DOUBLE_EQ(t.rect.height(), c.height) << c.rows << " rows";
  }
  persistence::FreeDocElement missing;
  missing.config = JsonObject(GeneralConfigs::table(false).toJson());
  EXPECT_NE(failureOf([&] { convertDVTableElementFromPersistence({}, {}, std::nullopt, missing, {}, logger, {}, std::nullopt); })
                .find("ElementMetadata: \"visibleEntriesLength\""),
            std::string::npos);
}

TEST(DeclaredContent, DecimalsDatesAndMetadata) {
  struct Case {
    std::string text;
    std::int64_t places;
    std::string shown;
  };
  for (const auto& c : std::vector<Case>{{"2.345", 2, "2.35"},
                                         {"-2.345", 2, "-2.35"},
                                         {"-0.004", 2, "0.00"},
                                         {"9.995", 2, "10.00"},
                                         {"3", 2, "3.00"},
                                         {"2.675", 2, "2.68"},
                                         {"1.5", 0, "2"},
                                         {"-1.5", 0, "-2"},
                                         {"abc", 2, "abc"},
                                         {"1.5", 25, "1.50000000000000000000"},
                                         {"1.5", -1, "2"},
                                         {"0.0005", 3, "0.001"},
                                         {"-0.00015", 4, "-0.0002"},
                                         {"0.000001", 6, "0.000001"},
                                         {"0.0000001", 2, "0.0000001"}}) {
    EXPECT_EQ(formatDeclaredDecimal(c.text, c.places), c.shown) << c.text << " " << c.places;
  }
  EXPECT_TRUE(isValidDeclaredContent("   ", CellType::number));
  EXPECT_FALSE(isValidDeclaredContent("1.5", CellType::number));
  EXPECT_TRUE(isValidDeclaredContent("1.5", CellType::decimalNumber));
  EXPECT_EQ(convertDeclaredContent("12.0", CellType::number), "12");
  EXPECT_EQ(convertDeclaredContent("1e3", CellType::decimalNumber), "1000");
  EXPECT_TRUE(parseDeclaredDate("31/12/2024"));
  EXPECT_FALSE(parseDeclaredDate("1/12/2024"));
  EXPECT_FALSE(parseDeclaredDate("31/12/24"));
  EXPECT_TRUE(parseDeclaredLocalDateTime("31/12/2024 23:59"));
  EXPECT_FALSE(parseDeclaredLocalDateTime("31/12/2024"));
  auto places = metadataWithDecimalPlaces(std::nullopt, 2);
  auto number = metadataWithDeclaredContentType(places, CellType::number);
  EXPECT_EQ(number->value, (Json{{"declared_content_type", "number"}}));
  EXPECT_FALSE(metadataWithDeclaredContentType(places, std::nullopt));
  EXPECT_FALSE(metadataWithDecimalPlaces(places, std::nullopt));
  EXPECT_THROW(metadataWithDeclaredContentType(std::nullopt, CellType::boolean), std::logic_error);
}

TEST(CellValues, TextsOfValuesAndValuesOfTexts) {
  using persistence::DynamicList;
  EXPECT_EQ(stringFromSingleValue(CellType::decimalNumber, DynamicValue(3.0)), "3.0");
  EXPECT_EQ(stringFromSingleValue(CellType::number, std::monostate{}), " ");
  EXPECT_EQ(stringFromSingleValue(CellType::chart, DynamicValue("x")), " ");
  EXPECT_EQ(stringFromSingleValue(CellType::date, DynamicValue(core::Date(2024, 3, 5))), "05/03/2024");
  EXPECT_EQ(stringFromSingleValue(CellType::text, VirtualColumnError{"bad formula"}), "bad formula");
  auto later = createStringFromSingleValue(CellType::decimalNumber, VirtualColumnValue{ColumnType::decimalNumber, DynamicValue(2.0)});
  ASSERT_TRUE(later.isCompleted());
  EXPECT_EQ(later.result(), "2.0");
  EXPECT_EQ(createValueFromString("  TRUE ", CellType::boolean), DynamicValue(true));
  EXPECT_FALSE(createValueFromString("yes", CellType::boolean));
  EXPECT_FALSE(createValueFromString("12a", CellType::number));
  EXPECT_THROW(createValueFromString("1,5x", CellType::decimalNumber), std::invalid_argument);
  EXPECT_EQ(createValueFromString("05/03/2024", CellType::date), DynamicValue(core::Date(2024, 3, 5)));
  std::vector<MultipleOptionEntry> two{{Tsid(1), "Left"}, {Tsid(2), "Right"}};
  EXPECT_EQ(fromValueToString("Foot", std::nullopt, CellValue(two)), "Left, Right");
  EXPECT_EQ(fromValueToString("Goals", std::nullopt, CellValue(DynamicValue(DynamicList{1, 2}))), "");
  EXPECT_EQ(fromValueToString("Foot", 1, CellValue(two)), "Right");
  EXPECT_EQ(convertColumnTypeFromPersistence(
                ColumnType::dynamic,
                CellValue(std::make_shared<const persistence::data_sources::VirtualColumnResult>(
                    persistence::data_sources::VirtualColumnResult{VirtualColumnValue{ColumnType::number, 4}}))),
            CellType::number);
  EXPECT_EQ(convertColumnTypeFromPersistence(
                ColumnType::dynamic, CellValue(std::make_shared<const persistence::data_sources::VirtualColumnResult>(
                                         persistence::data_sources::VirtualColumnResult{VirtualColumnError{"e"}}))),
            CellType::text);
  EXPECT_EQ(failureOf([] { convertColumnTypeFromPersistence(ColumnType::dynamic, CellValue(DynamicValue("t"))); }),
            "Unsupported value type String for dynamic column");
  EXPECT_THROW(convertColumnTypeFromPersistence(ColumnType::tsid, CellValue(DynamicValue())), std::logic_error);
}

TEST(GridAndNames, SpacingsAndReferenceNames) {
  EXPECT_EQ(gridSpacingValueToCompare(GridSpacing::medium, Units::mm), 10);
  EXPECT_EQ(gridSpacingValueToCompare(GridSpacing::medium, Units::px), 38);
  EXPECT_EQ(gridSpacingStringValue(GridSpacing::large, Units::px), "57 px");
  EXPECT_EQ(gridSpacingStringValue(GridSpacing::large, Units::mm), "15 mm");
  EXPECT_TRUE(isPredefinedGridSpacing(38.0));
  EXPECT_FALSE(isPredefinedGridSpacing(37.8) || isPredefinedGridSpacing(10.0));
  EXPECT_EQ(gridSpacingLabel(GridSpacing::small, core::Locale("pt")), "Pequena");
  std::set<std::string> used{"total", "it's"};
  EXPECT_EQ(validateStaticReferenceName("   ", used), StaticReferenceNameError::empty);
  EXPECT_EQ(validateStaticReferenceName("it's", used), StaticReferenceNameError::invalidCharacters);
  EXPECT_EQ(validateStaticReferenceName("a\\b", used), StaticReferenceNameError::invalidCharacters);
  EXPECT_EQ(validateStaticReferenceName(" total ", used), StaticReferenceNameError::alreadyInUse);
  EXPECT_FALSE(validateStaticReferenceName("Total", used));
  EXPECT_EQ(referenceNameErrorText(StaticReferenceNameError::invalidCharacters, core::Locale("en")),
            "A name cannot contain ' or \\.");
}

// Damaged stored values: each read fails whole, naming the class and the key.
TEST(BadInputs, EveryReaderNamesClassAndKey) {
  Json draft = DraftDocument::init(Tsid(9), "Plan").toJson();
  Json numericId = draft, badFormat = draft;
  numericId["id"] = 12;
  badFormat["format"] = "a6";
  std::string deep(1200, '[');
  deep += std::string(1200, ']');
  Json deepDraft = draft;
  deepDraft["dmDataSources"] = Json::parse(deep);
  Json configs = GeneralConfigs::init().toJson();
  Json notJson = configs, embed = configs, badSize = configs, badColour = configs, huge = configs;
  notJson["quill_controller"] = "[{\"insert\": ";
  embed["quill_controller"] = R"([{"insert": {"image": "x.png"}}, {"insert": "\n"}])";
  badSize["text_style"]["size"] = "14px";
  badColour["text_style"]["color"] = "#GGHHII";
  huge["quill_controller"] = quillInitialConfigs(std::string(5 << 20, 'a'));

  struct Case {
    const char* name;
    std::function<void()> read;
    std::string expected;
  };
  std::vector<Case> cases{
      {"numeric id", [&] { DraftDocument::fromJson(numericId); }, "DraftDocument: \"id\""},
      {"format a6", [&] { DraftDocument::fromJson(badFormat); }, "DraftDocument: \"format\""},
      {"1,200 deep", [&] { parseStoredJson(deep, "DraftDocument", "draft"); }, "DraftDocument: \"draft\""},
      {"deep inside", [&] { DraftDocument::fromJson(deepDraft); }, "DraftDocument: is nested too deeply"},
      {"delta not JSON", [&] { GeneralConfigs::fromJson(notJson); }, "GeneralConfigs: \"quill_controller\""},
      {"delta with embed", [&] { GeneralConfigs::fromJson(embed); }, "GeneralConfigs: \"quill_controller\""},
      {"size 14px", [&] { GeneralConfigs::fromJson(badSize); }, "ElementTextStyle: \"size\""},
      {"colour #GGHHII", [&] { GeneralConfigs::fromJson(badColour); }, "ElementTextStyle: \"color\""},
      {"5 MB text box", [&] { GeneralConfigs::fromJson(huge); }, "GeneralConfigs: \"quill_controller\""},
      {"31/02/2024", [] { createValueFromString("31/02/2024", CellType::date); }, "Invalid date"},
      {"fromAttributes 14px", [] { ElementTextStyle::fromAttributes(Json{{"size", "14px"}}); },
       "ElementTextStyle: \"size\""},
  };
  for (const auto& c : cases) {
    std::string failure = failureOf(c.read);
    EXPECT_NE(failure.find(c.expected), std::string::npos) << c.name << ": " << failure;
  }

  persistence::FreeDocElement table;
  table.id = Tsid(50);
  table.config = JsonObject(GeneralConfigs::table(false).toJson());
  table.metadata.matrixIds = std::vector<std::vector<Tsid>>{{Tsid(101)}};
  table.metadata.columnIds = std::vector<Tsid>{Tsid(900)};
  platform::logging::Logger logger("test");
  EXPECT_NE(failureOf([&] { convertStaticTableElementFromPersistence({}, logger, table); })
                .find("ElementMetadata: \"matrixIds\""),
            std::string::npos);
}

// A stored table past its bounds is refused by the converter itself, before any cell is built, whichever path
// asks: a screen's refresh of changed rows as the load. A cell named at several positions is built once, and each
// position keeps its own settings.
TEST(ConversionFromRows, AStoredTableIsConvertedWithinItsBoundsOnly) {
  platform::logging::Logger logger("test");
  auto cellRow = [](Tsid id) {
    persistence::FreeDocElement cell;
    cell.id = id;
    cell.type = persistence::ElementType::cell;
    cell.config = JsonObject(GeneralConfigs::tableCells(false).toJson());
    cell.containerId = Tsid(40);
    return cell;
  };
  // rows x columns positions; `distinct`: each names a cell of its own, else every position names one cell.
  auto tableOf = [&](std::size_t rows, std::size_t columns, bool distinct,
                     std::map<Tsid, persistence::FreeDocElement>& cells) {
    persistence::FreeDocElement table;
    table.id = Tsid(50);
    table.type = persistence::ElementType::table;
    table.config = JsonObject(GeneralConfigs::table(false).toJson());
    table.containerId = Tsid(40);
    std::vector<Tsid> header;
    for (std::size_t j = 0; j < columns; ++j) header.push_back(Tsid(static_cast<std::int64_t>(900000 + j)));
    table.metadata.columnIds = header;
    table.metadata.matrixIds.emplace();
    for (std::size_t i = 0; i < rows; ++i) {
      std::vector<Tsid> ids;
      for (std::size_t j = 0; j < columns; ++j) {
        const Tsid id(distinct ? static_cast<std::int64_t>(1000000 + i * columns + j) : 101);
        if (!cells.count(id)) cells.emplace(id, cellRow(id));
        ids.push_back(id);
      }
      table.metadata.matrixIds->push_back(std::move(ids));
    }
    return table;
  };
  struct Case {
    const char* what;
    std::size_t rows, columns;
    bool distinct;
    const char* refusal;  // none: converted
  };
  const Case cases[] = {
      {"100 columns", 2, 100, true, nullptr},
      {"101 columns", 1, 101, true, "holds 101 columns; a table holds at most 100"},
      {"1,000 rows", 1000, 1, true, nullptr},
      {"1,001 rows", 1001, 1, true, "holds 1001 rows; a table holds at most 1000"},
      {"a million columns of one cell", 1, 1000000, false, "holds 1000000 columns; a table holds at most 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<Tsid, persistence::FreeDocElement> cells;
    auto table = tableOf(c.rows, c.columns, c.distinct, cells);
    if (c.refusal) {
      const auto failure = failureOf([&] { convertStaticTableElementFromPersistence(cells, logger, table); });
      EXPECT_NE(failure.find("TableElement"), std::string::npos) << failure;
      EXPECT_NE(failure.find(c.refusal), std::string::npos) << failure;
      continue;
    }
    auto converted = convertStaticTableElementFromPersistence(cells, logger, table);
    EXPECT_EQ(converted.rows.size(), c.rows);
    EXPECT_EQ(converted.cellMap.size(), cells.size());
  }

  // One cell at every position of a 10 x 10 table, each position with a colour of its own.
  std::map<Tsid, persistence::FreeDocElement> cells;
  auto table = tableOf(10, 10, false, cells);
  table.metadata.cellsConfigs.emplace();
  for (std::size_t i = 0; i < 10; ++i) {
    std::vector<std::optional<std::string>> row;
    for (std::size_t j = 0; j < 10; ++j) {
      auto own = GeneralConfigs::tableCells(false).copyWith(Wrapped<Color>(Color(0xFF000000u + static_cast<std::uint32_t>(i * 10 + j))));
      row.push_back(own.toJson().dump());
    }
    table.metadata.cellsConfigs->push_back(std::move(row));
  }
  auto converted = convertStaticTableElementFromPersistence(cells, logger, table);
  ASSERT_EQ(converted.rows.size(), 10u);
  EXPECT_EQ(converted.cellMap.size(), 1u);
  for (std::size_t i = 0; i < 10; ++i) {
    for (std::size_t j = 0; j < 10; ++j) {
      const auto& own = converted.rows[i].cells.at(j).configs;
      ASSERT_TRUE(own && own->backgroundColor) << i << "," << j;
      EXPECT_EQ(*own->backgroundColor, Color(0xFF000000u + static_cast<std::uint32_t>(i * 10 + j))) << i << "," << j;
    }
  }
}

// What the stored delta's check said when it parsed the whole delta first: the message, or none when it reads.
std::string domDeltaVerdict(const std::string& delta) {
  try {
    Json ops = parseStoredJson(delta, "GeneralConfigs", "quill_controller");
    if (!ops.is_array()) throw DocumentJsonError("GeneralConfigs", "quill_controller", "is not a list of operations");
    for (const auto& op : ops) {
      if (!op.is_object() || !op.contains("insert") || !op["insert"].is_string()) {
        throw DocumentJsonError("GeneralConfigs", "quill_controller", "holds an operation that inserts no text");
      }
    }
    return "";
  } catch (const DocumentJsonError& e) {
    return e.what();
  }
}

// The shape check made while parsing gives the whole parse's verdict, case by case.
TEST(BadInputs, StoredDeltaShapesAreJudgedAsAParsedDeltaWouldBe) {
  std::string deep(1200, '[');
  deep += std::string(1200, ']');
  const std::vector<std::string> deltas{
      R"([])",
      R"([{"insert": "Texto\n"}])",
      R"([{"insert": "a", "attributes": {"bold": true}}, {"insert": "\n"}])",
      R"([{"attributes": {"insert": 1}, "insert": "b"}])",
      R"([{"insert": 1, "insert": "last wins"}])",
      R"([{"insert": "first", "insert": 2}])",
      R"([{"insert": null}])",
      R"([{"insert": {"image": "x.png"}}, {"insert": "\n"}])",
      R"([{"insert": ["a"]}])",
      R"([{"retain": 3}])",
      R"([{"insert": "a"}, "b"])",
      R"([[{"insert": "a"}]])",
      R"([{"insert": "a"}, {"nested": [{"insert": 1}]}])",
      R"({"insert": "a"})",
      R"("text")",
      R"(12)",
      R"(null)",
      R"([{"insert": "a"})",
      R"([{"insert": "a"}] x)",
      R"([{"insert": 1e400}])",
      "",
      deep,
  };
  // Twice, the second time backwards: a delta that passed is remembered, and what is remembered never changes a
  // verdict, neither of a delta read again nor of one that fails beside it.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < deltas.size(); ++i) {
      const std::string& delta = deltas[pass == 0 ? i : deltas.size() - 1 - i];
      SCOPED_TRACE(std::to_string(pass) + ": " + delta.substr(0, 60));
      Json configs = GeneralConfigs::init().toJson();
      configs["quill_controller"] = delta;
      const std::string expected = domDeltaVerdict(delta);
      const std::string failure = failureOf([&] { GeneralConfigs::fromJson(configs); });
      EXPECT_EQ(failure, expected);
    }
  }
}

// A string's JSON text is the library's, byte for byte, and fails where the library does.
TEST(ConvertersAndHelpers, StringTextsAreTheLibrarysBytes) {
  const std::vector<std::string> texts{"",        "Texto",          "12,5",      "a \"quoted\" word", "back\\slash",
                                       "tab\there", "line\nbreak",  "\x01\x1f",  "del\x7f",           "ação",
                                       "⚽ golo",  std::string(1, '\0'), "~ and }"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(jsonStringText(text), Json(text).dump());
  }
  const std::string broken = "caf\xc3";
  EXPECT_NE(failureOf([&] { (void)jsonStringText(broken); }), "");
  EXPECT_EQ(failureOf([&] { (void)jsonStringText(broken); }), failureOf([&] { (void)Json(broken).dump(); }));
}

// Elements move: nothing is copied on the way, and what arrives equals what left.
TEST(CellElements, MovesKeepEverything) {
  static_assert(std::is_nothrow_move_constructible_v<CellElement>);
  static_assert(std::is_nothrow_move_assignable_v<CellElement>);
  static_assert(std::is_nothrow_move_constructible_v<TableElement>);
  CellElement cell = textBox(7, std::string(300, 'x'));
  cell.pageIndex = 2;
  cell.readOnlyReason = ReadOnlyReason::definedByUser;
  cell.referenceName = "total";
  const CellElement copy = cell;
  const char* text = cell.configs.quillController->data();
  CellElement moved = std::move(cell);
  EXPECT_EQ(moved, copy);
  EXPECT_EQ(moved.configs.quillController->data(), text);  // the text itself moved, not a copy of it
  CellElement assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned, copy);
  EXPECT_EQ(assigned.configs.quillController->data(), text);

  TableElement table = inputTable(2, {40, 60});
  const TableElement tableCopy = table;
  TableElement movedTable = std::move(table);
  EXPECT_EQ(movedTable, tableCopy);
}

}  // namespace
}  // namespace veltra::document_manager

namespace veltra::document_manager {
namespace {

TEST(StoredRichText, UnreadableDeltasAreLoggedOncePerLabelAndKind) {
  auto logged = testing::LoggedLines::of("ConditionalFormatting");
  EXPECT_EQ(extractStoredDeltaPlainText(std::string("[]"), "cfValueFromSource"), std::nullopt);
  EXPECT_EQ(extractStoredDeltaPlainText(std::string("[1]"), "cfValueFromSource"), std::nullopt);
  EXPECT_EQ(extractStoredDeltaPlainText(std::string("[]"), "readStaticCellFormulaValue"), std::nullopt);
  EXPECT_EQ(extractStoredDeltaPlainText(std::nullopt, "cfValueFromSource"), "");
  logged.stop();
  EXPECT_EQ(logged.lines(), (std::vector<std::string>{"Conditional formatting: cfValueFromSource failed",
                                             "Conditional formatting: readStaticCellFormulaValue failed"}));

  EXPECT_EQ(updateTextInController(R"([{"insert": "word\n"}])", "new"),
            R"([{"insert":"new"},{"insert":"\n","attributes":{"align":"center"}}])");
  EXPECT_EQ(updateTextInController("[]", "new"), "[]");
  EXPECT_EQ(getTextFromControllerFromOperations(Json::parse(R"([{"insert": "a\nb"}, {"insert": "\n\n"}])")), "a\nb");
  std::string quoted = quillInitialConfigs("say \"hi\" \\ back");
  EXPECT_EQ(extractStoredDeltaPlainText(quoted, "test"), "say \"hi\" \\ back");
  EXPECT_EQ(extractTextStyleFromController(std::string("not json")), ElementTextStyle::defaultStyle());
  EXPECT_FALSE(extractTextStyleFromController(std::string("[]")));
}

}  // namespace
}  // namespace veltra::document_manager
