// The arithmetic and rules behind the toolbar's table, insert, content-type and export controls, without a display.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_input_tables_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_insert_events.h"
#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/widgets/content_type/element_inputs.h"
#include "veltra/document_manager/free_document/widgets/toolbar/generic_artifact_selection_dialog.h"
#include "veltra/document_manager/free_document/widgets/toolbar/insert_button.h"
#include "veltra/document_manager/free_document/widgets/toolbar/pdf_actions_widget.h"
#include "veltra/document_manager/free_document/widgets/toolbar/table_button.h"
#include "free_document_test_service.h"

namespace veltra::document_manager {
namespace {

using platform::async::Future;

// ---- table counts and picker ----

TEST(TableSizeModel, SteppersStayWithinTwoAndFiftyAndOpeningStartsAgain) {
  struct Case {
    const char* what;
    int columnSteps;  // from 2, one step at a time
    int rowSteps;
    int columns, rows;
    bool decColumns, incColumns, decRows, incRows;
  };
  const std::vector<Case> cases{
      {"fresh", 0, 0, 2, 2, false, true, false, true},
      {"down from 2 stays", -3, -1, 2, 2, false, true, false, true},
      {"48 up reaches 50", 48, 1, 50, 3, true, false, true, true},
      {"past 50 stays", 60, 0, 50, 2, true, false, false, true},
      {"up then down", 5, 7, 7, 9, true, true, true, true},
  };
  for (const auto& c : cases) {
    TableSizeModel m;
    m.open();
    for (int i = 0; i < std::abs(c.columnSteps); ++i) m.stepColumns(c.columnSteps > 0 ? 1 : -1);
    for (int i = 0; i < std::abs(c.rowSteps); ++i) m.stepRows(c.rowSteps > 0 ? 1 : -1);
    EXPECT_EQ(m.columns(), c.columns) << c.what;
    EXPECT_EQ(m.rows(), c.rows) << c.what;
    EXPECT_EQ(m.canDecreaseColumns(), c.decColumns) << c.what;
    EXPECT_EQ(m.canIncreaseColumns(), c.incColumns) << c.what;
    EXPECT_EQ(m.canDecreaseRows(), c.decRows) << c.what;
    EXPECT_EQ(m.canIncreaseRows(), c.incRows) << c.what;
    m.open();
    EXPECT_EQ(m.columns() * 100 + m.rows(), 202) << c.what << ": reopened";
  }
}

TEST(TableSizeModel, ThePickerChoosesTwoToSevenRowsAndTwoToFourteenColumns) {
  // A 253 x 120 area: cells 18.07 wide and 17.14 high.
  constexpr double w = 253, h = 120;
  struct Case {
    const char* what;
    double x, y;
    int rows, columns;
  };
  const std::vector<Case> cases{
      {"top-left cell", 1, 1, 2, 2},
      {"third column, fourth row", 2.5 * w / 14, 3.5 * h / 7, 4, 3},
      {"bottom-right cell", w - 1, h - 1, 7, 14},
      {"past the right and bottom edges", w + 300, h + 90, 7, 14},
      {"before the left edge", -40, 2.2 * h / 7, 3, 2},
  };
  for (const auto& c : cases) {
    TableSizeModel m;
    m.pointAt(c.x, c.y, w, h);
    EXPECT_EQ(m.rows(), c.rows) << c.what;
    EXPECT_EQ(m.columns(), c.columns) << c.what;
    // What the picker shows is the same rectangle.
    EXPECT_EQ(m.pickerSelection().size(), static_cast<std::size_t>(c.rows * c.columns)) << c.what;
  }
}

TEST(TableSizeModel, CountsBeyondThePickerAreCutInItsDisplayButSentWhole) {
  TableSizeModel m;
  for (int i = 0; i < 18; ++i) m.stepColumns(1);
  for (int i = 0; i < 7; ++i) m.stepRows(1);
  ASSERT_EQ(m.columns(), 20);
  ASSERT_EQ(m.rows(), 9);
  auto shown = m.pickerSelection();
  EXPECT_EQ(shown.size(), 14u * 7u);
  EXPECT_EQ(*shown.rbegin(), 6 * 14 + 13);
  auto event = std::dynamic_pointer_cast<const AddInputTable>(m.insertEvent(Point{300, 420}));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->columns, 20);
  EXPECT_EQ(event->rows, 9);
  EXPECT_EQ(event->position, (Point{300, 420}));
}

TEST(TableQueryOption, OnlyAnInstanceThatReachesTheBackendOffersIt) {
  auto doc = testing::a4TestTemplate(Tsid(1), Tsid(2), Tsid(3), {true});
  auto templateModel = std::make_shared<const FormatBlocModel>(
      FormatBlocModel::withMigration({}, {}, {}, {}, Tsid(3), doc, {}));
  doc.artifactType = FreeDocumentArtifactType::instance;
  auto instanceModel = std::make_shared<const FormatBlocModel>(
      FormatBlocModel::withMigration({}, {}, {}, {}, Tsid(3), doc, {}));
  struct Case {
    const char* what;
    TemplateFormatState state;
    std::optional<bool> online;  // none: no connectivity check at hand
    bool shown;
  };
  const std::vector<Case> cases{
      {"a template online", TemplateFormatState::formatting(templateModel), true, false},
      {"an instance online", TemplateFormatState::formatting(instanceModel), true, true},
      {"a presented instance online", TemplateFormatState::presentation(instanceModel, {}, std::nullopt), true, true},
      {"an instance offline", TemplateFormatState::formatting(instanceModel), false, false},
      {"an instance without a check", TemplateFormatState::formatting(instanceModel), std::nullopt, false},
      {"loading", TemplateFormatState::loading(), true, false},
  };
  for (const auto& c : cases) {
    int asked = 0;
    std::function<Future<bool>()> check;
    if (c.online) check = [&asked, online = *c.online] {
      ++asked;
      return Future<bool>::value(online);
    };
    auto answer = shouldShowQueryTableOption(c.state, check);
    EXPECT_EQ(answer.result(), c.shown) << c.what;
    // The backend is asked only for an instance.
    EXPECT_EQ(asked > 0, c.state.isFormatting() || c.state.isPresentation()
                             ? c.state.model().templateDocument.artifactType == FreeDocumentArtifactType::instance &&
                                   c.online.has_value()
                             : false)
        << c.what;
  }
}

// ---- insert menu ----

std::shared_ptr<core::DynamicArtifactForReferenceColumnType> tiColumnType(const char* module, const char* type,
                                                                          const char* subtype) {
  return std::make_shared<core::DynamicArtifactForReferenceColumnType>(module, type, subtype);
}

TEST(InsertMenuOptions, BuiltInRowsSendTheirEventAtThePointAndFormulaColumnsAreNotListedAgain) {
  struct Case {
    InsertOptions option;
    const char* english;
    const char* portuguese;
    const char* event;
  };
  const std::vector<Case> cases{{InsertOptions::textBox, "Text Box", "Caixa de Texto", "AddTextBox"},
                                {InsertOptions::formula, "Formula", "Fórmula", "AddFormula"},
                                {InsertOptions::chart, "Chart", "Gráfico", "AddChart"}};
  for (const auto& c : cases) {
    EXPECT_EQ(insertOptionLabel(c.option, false), c.english);
    EXPECT_EQ(insertOptionLabel(c.option, true), c.portuguese);
    auto at = insertOptionEvent(c.option, Point{5, 7});
    auto nowhere = insertOptionEvent(c.option, std::nullopt);
    ASSERT_TRUE(at && nowhere) << c.english;
    EXPECT_EQ(at->name(), c.event);
    EXPECT_EQ(nowhere->name(), c.event);
  }
  EXPECT_EQ(std::dynamic_pointer_cast<const AddChart>(insertOptionEvent(InsertOptions::chart, Point{5, 7}))->position,
            (Point{5, 7}));
  EXPECT_FALSE(std::dynamic_pointer_cast<const AddTextBox>(insertOptionEvent(InsertOptions::textBox, std::nullopt))
                   ->position.has_value());

  ReferenceColumnTypes types{tiColumnType("assets_manager", "asset", "video"),
                             tiColumnType("flows", "formula", "formula"),
                             tiColumnType("exercises_editor", "container", "container"),
                             tiColumnType("assets_manager", "asset", "image")};
  auto listed = insertableColumnTypes(types);
  std::vector<std::string> subtypes;
  for (const auto& t : listed) subtypes.push_back(t->artifactSubtype);
  EXPECT_EQ(subtypes, (std::vector<std::string>{"video", "container", "image"}));
  EXPECT_TRUE(insertableColumnTypes({}).empty());
  EXPECT_EQ(importFromTitle("Assets", false), "Import from Assets");
  EXPECT_EQ(importFromTitle("Ativos", true), "Importar de Ativos");
}

// ---- artifact selection ----

core::ArtifactMetadata tiArtifact(std::int64_t id, std::string name) {
  return core::ArtifactMetadata(Tsid(id), std::move(name), "assets_manager", core::outlinedIcon(0xE04B));
}

TEST(ArtifactSelectionModel, SearchIgnoresCaseAccentsAndSpacesAndNeverDropsTheSelection) {
  ArtifactSelectionModel m;
  EXPECT_EQ(m.content(), ArtifactSelectionModel::Content::loading);
  EXPECT_FALSE(m.showsSearch());
  m.loaded({tiArtifact(1, "Ação ofensiva"), tiArtifact(2, "Canto curto"), tiArtifact(3, "Acao defensiva"),
            tiArtifact(4, "Penálti")});
  EXPECT_TRUE(m.showsSearch());
  for (std::int64_t id : {1, 2, 3}) m.setSelected(Tsid(id), true);
  m.setSelected(Tsid(2), true);  // twice counts once
  struct Case {
    const char* search;
    std::vector<std::int64_t> shown;
  };
  const std::vector<Case> cases{{"  AÇÃO ", {1, 3}}, {"penalti", {4}}, {"zz", {}}, {"", {1, 2, 3, 4}}};
  for (const auto& c : cases) {
    m.setSearch(c.search);
    std::vector<std::int64_t> shown;
    for (const auto& item : m.shownItems()) shown.push_back(item.artifactCoordinateId().toLong());
    EXPECT_EQ(shown, c.shown) << c.search;
    EXPECT_EQ(m.content(), c.shown.empty() ? ArtifactSelectionModel::Content::empty
                                           : ArtifactSelectionModel::Content::items)
        << c.search;
    // Hidden items stay chosen, in the order chosen.
    std::vector<std::int64_t> chosen;
    for (auto id : m.selectedItems()) chosen.push_back(id.toLong());
    EXPECT_EQ(chosen, (std::vector<std::int64_t>{1, 2, 3})) << c.search;
  }
  m.setSelected(Tsid(2), false);
  m.setSelected(Tsid(9), false);
  EXPECT_EQ(m.selectedItems(), (std::vector<Tsid>{Tsid(1), Tsid(3)}));
  EXPECT_TRUE(m.canConfirm());

  ArtifactSelectionModel failing;
  failing.failed("no disk");
  EXPECT_EQ(failing.content(), ArtifactSelectionModel::Content::error);
  EXPECT_FALSE(failing.showsSearch());
  EXPECT_FALSE(failing.showsCount());
  failing.startLoading();
  EXPECT_EQ(failing.content(), ArtifactSelectionModel::Content::loading);
  failing.loaded({});
  EXPECT_EQ(failing.content(), ArtifactSelectionModel::Content::empty);
  EXPECT_FALSE(failing.showsCount());
  EXPECT_FALSE(failing.canConfirm());
}

TEST(ArtifactSelectionTexts, CountsAndEmptyStatesInBothLanguages) {
  struct Case {
    std::size_t n;
    const char* english;
    const char* portuguese;
  };
  for (const auto& c : std::vector<Case>{{0, "0 selected", "0 selecionados"},
                                         {1, "1 selected", "1 selecionado"},
                                         {12, "12 selected", "12 selecionados"}}) {
    EXPECT_EQ(selectionCountText(c.n, false), c.english);
    EXPECT_EQ(selectionCountText(c.n, true), c.portuguese);
  }
  EXPECT_EQ(emptyArtifactsText("Video", false, false), "No video available");
  EXPECT_EQ(emptyArtifactsText("Vídeo", false, true), "Nenhum vídeo disponível");
  EXPECT_EQ(emptyArtifactsText("Video", true, false), "No results found");
  EXPECT_EQ(emptyArtifactsText("Vídeo", true, true), "Nenhum resultado encontrado");
}

// ---- content type and element inputs ----

TEST(ContentTypeOptions, LabelsKeysAndTheTypesThatCannotBeDeclared) {
  struct Case {
    std::optional<CellType> type;
    const char* english;
    const char* portuguese;
    const char* key;
  };
  const std::vector<Case> cases{
      {std::nullopt, "Automatic", "Automático", "content_type_option_automatic"},
      {CellType::text, "Text", "Texto", "content_type_option_text"},
      {CellType::number, "Number", "Número", "content_type_option_number"},
      {CellType::decimalNumber, "Decimal number", "Número decimal", "content_type_option_decimalNumber"},
      {CellType::date, "Date", "Data", "content_type_option_date"},
      {CellType::dateTime, "Date and time", "Data e hora", "content_type_option_dateTime"},
  };
  ASSERT_EQ(contentTypeOptions().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(contentTypeOptions()[i], c.type) << c.key;
    EXPECT_EQ(contentTypeLabel(c.type, false), c.english) << c.key;
    EXPECT_EQ(contentTypeLabel(c.type, true), c.portuguese) << c.key;
    EXPECT_EQ(contentTypeOptionKey(c.type), c.key);
  }
  for (auto type : {CellType::boolean, CellType::chart, CellType::singleSelect}) {
    try {
      contentTypeLabel(type, false);
      ADD_FAILURE() << cellTypeName(type);
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()), "contentTypeLabel: " + std::string(cellTypeName(type)) + " cannot be declared");
    }
  }
  EXPECT_EQ(contentTypeClearMessage(CellType::dateTime, false),
            "The current value cannot be converted to Date and time. Clear the value and change the type?");
  EXPECT_EQ(contentTypeClearMessage(CellType::number, true),
            "O valor atual não pode ser convertido para Número. Limpar o valor e alterar o tipo?");
}

CellElement tiCell(std::int64_t id, std::optional<std::int64_t> places) {
  auto cell = CellElement::init({.containerId = Tsid(3), .id = Tsid(id), .rect = Rect::fromLTWH(0, 0, 10, 10)});
  cell.metadata = metadataWithDeclaredContentType(std::nullopt, CellType::decimalNumber);
  cell.metadata = metadataWithDecimalPlaces(cell.metadata, places);
  return cell;
}

TEST(DecimalPlacesField, RefreshFollowsTheCellUnlessTheSameCellIsBeingTyped) {
  // A stored 25 reads as the most there is.
  auto stored = tiCell(1, 25);
  stored.metadata->value["decimal_places"] = 25;
  EXPECT_EQ(storedDecimalPlacesText(stored), "20");
  struct Case {
    const char* what;
    std::optional<std::int64_t> previous;
    CellElement cell;
    bool focused;
    std::string text;
    std::optional<std::string> shown;
  };
  const std::vector<Case> cases{
      {"first showing", std::nullopt, tiCell(1, 3), false, "", "3"},
      {"another cell while typing", 1, tiCell(2, 4), true, "7", "4"},
      {"the same cell while typing", 1, tiCell(1, 4), true, "7", std::nullopt},
      {"the same cell showing its value", 1, tiCell(1, 4), false, "4", std::nullopt},
      {"the same cell changed elsewhere", 1, tiCell(1, 4), false, "2", "4"},
      {"a cell without places", 1, tiCell(2, std::nullopt), false, "2", ""},
  };
  for (const auto& c : cases) {
    auto previous = c.previous ? std::optional<Tsid>(Tsid(*c.previous)) : std::nullopt;
    EXPECT_EQ(decimalPlacesRefresh(previous, c.cell, c.focused, c.text), c.shown) << c.what;
  }
  EXPECT_EQ(decimalPlacesReported(""), std::nullopt);
  EXPECT_EQ(decimalPlacesReported("0"), 0);
  EXPECT_EQ(decimalPlacesReported("20"), 20);
  EXPECT_EQ(decimalPlacesReported("35"), 20);
}

TEST(RowHeightLimits, PixelsAndTheirMillimetresCutTowardZero) {
  EXPECT_EQ(rowHeightLimits(persistence::Units::px).minValue, 30);
  EXPECT_EQ(rowHeightLimits(persistence::Units::px).maxValue, 500);
  const auto mm = rowHeightLimits(persistence::Units::mm);
  EXPECT_EQ(mm.minValue, static_cast<int>(30 / 3.7795275591));
  EXPECT_EQ(mm.maxValue, static_cast<int>(500 / 3.7795275591));
  EXPECT_EQ(mm.minValue, 7);
  EXPECT_EQ(mm.maxValue, 132);
}

// ---- export ----

TEST(PdfActionsTexts, MessagesAndThePagesHandedToTheExport) {
  EXPECT_EQ(pdfOperationMessage(PdfOperationType::export_, false), "Preparing document for export...");
  EXPECT_EQ(pdfOperationMessage(PdfOperationType::print, false), "Preparing document for print...");
  EXPECT_EQ(pdfOperationMessage(PdfOperationType::export_, true), "A preparar documento para exportação...");
  EXPECT_EQ(pdfOperationMessage(PdfOperationType::print, true), "A preparar documento para impressão...");
  auto doc = testing::a4TestTemplate(Tsid(1), Tsid(2), Tsid(3), {true, false, true});
  auto model = FormatBlocModel::withMigration({}, {}, {}, {}, Tsid(3), doc, {});
  auto pages = exportPagesOf(model);
  ASSERT_EQ(pages.size(), 3u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].width, model.pages[i].width);
    EXPECT_EQ(pages[i].height, model.pages[i].height);
    EXPECT_EQ(pages[i].portrait, i != 1);
  }
}

}  // namespace
}  // namespace veltra::document_manager
