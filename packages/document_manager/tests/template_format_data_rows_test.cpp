// Data rows on a real encrypted file: a whole row selected from one of its cells, reference names kept unique
// (against other cells and the names of formulas that formula cells show), decimal places bounded and cleared,
// and a cell's reference changed, undone and redone, for a text box and for a value of a multi-value column.

#include <gtest/gtest.h>
#include "template_format_data_view_fixture.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "template_format_outcome_wait.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
using namespace dv_testing;
namespace lds = persistence::data_sources;
using persistence::DynamicList;
using persistence::DynamicValue;

// A data row's list of coordinate ids, written in place.
class DrListCell final : public lds::DataViewCell {
 public:
  DrListCell(DataSourceColumnPtr column, DynamicValue value) : column_(std::move(column)), value_(std::move(value)) {}
  std::shared_ptr<lds::DataViewRow> row() const override { return nullptr; }
  Tsid columnId() const override { return column_->id; }
  lds::CellValue value() const override { return value_; }
  Future<std::string> key() const override { return Future<std::string>::value("row-1"); }
  Future<DataSourceColumnPtr> columnMetadata() const override { return Future<DataSourceColumnPtr>::value(column_); }
  Future<void> updateValue(DynamicValue v) override {
    value_ = std::move(v);
    return Future<void>::value();
  }

 private:
  DataSourceColumnPtr column_;
  DynamicValue value_;
};

class TemplateFormatDataRowsTest : public DataViewEditorTest {
 protected:
  CellElementPtr box(std::int64_t id, double top, std::optional<std::string> name = std::nullopt) {
    CellElement c = CellElement::init({.containerId = Tsid(kDvRoot), .id = Tsid(id),
                                       .rect = Rect::fromLTWH(40, top, 200, 40)});
    if (name) c = c.copyWith({.referenceName = Wrapped<std::string>(*name)});
    return std::make_shared<const CellElement>(std::move(c));
  }
  CellElementPtr bound(std::int64_t id, double top, bool header, std::optional<std::int64_t> index = std::nullopt,
                       DataViewCellPtr live = nullptr) {
    CellElement c = CellElement::init({.containerId = Tsid(kDvRoot), .id = Tsid(id),
                                       .rect = Rect::fromLTWH(300, top, 200, 40),
                                       .type = live ? CellType::artifactReference : CellType::text});
    c.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(30), .dataViewColumnId = Tsid(110), .isHeader = header,
                                        .cellKey = "row-1", .dataViewCell = std::move(live), .multiValueIndex = index};
    return std::make_shared<const CellElement>(std::move(c));
  }
  void show(const std::vector<CellElementPtr>& cells) {
    ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    for (const auto& c : cells) ASSERT_TRUE(run([&] { return service->createCellElement(*c, true); }).has_value());
    FormatBlocModel model = editor->state().model();
    model = model.addTemplateElements(std::vector<TemplateElementPtr>(cells.begin(), cells.end())).rebuildPages();
    documentCoordinate =
        run([&] { return service->getCoordinateIdByArtifactId(Tsid(kDvDoc), kFreeTemplateArtifactType); }).value_or(Tsid(0));
    model = model.copyWith({.documentArtifactCoordinateId = documentCoordinate});
    auto shared = std::make_shared<const FormatBlocModel>(std::move(model));
    send([&] { editor->add<DvShow>(shared); });
  }
  const CellElement* cell(std::int64_t id) {
    const auto* e = editor->state().model().topLevelElements.find(Tsid(id));
    return e && e->ptr->kind() == ElementKind::cell ? static_cast<const CellElement*>(e->ptr.get()) : nullptr;
  }
  std::string storedMetadata(std::int64_t id) {
    auto rows = sql("SELECT metadata FROM document_manager__free_doc_elements WHERE id = " + std::to_string(id)).rows;
    return rows.empty() ? "" : testing::storedValueText(rows[0].values[0]);
  }
  void clearMessage() { send([&] { editor->add<ClearSnackbarMessage>(); }); }
  std::size_t entries() { return window->changeStack().undoQueue().size(); }
  // An undo's entry moves before its replay writes: the wait is for the replay to end too.
  void waitEntries(std::size_t n) {
    ASSERT_TRUE(pumpUntil([&] { return entries() == n && testing::editorIdle(editor); }, testing::kOutcomeWait));
    settle();
  }
  Tsid documentCoordinate;
};

TEST_F(TemplateFormatDataRowsTest, SelectingTheDataRowOfOneCellTakesEveryCellOfItsView) {
  show({box(201, 40), bound(211, 40, true), bound(212, 80, false), bound(213, 120, false)});
  struct Case {
    const char* what;
    std::int64_t selected;
    std::vector<Tsid> selection;
  };
  const Case cases[] = {
      {"from a value cell", 212, {Tsid(211), Tsid(212), Tsid(213)}},
      {"from a label", 211, {Tsid(211), Tsid(212), Tsid(213)}},
      {"from a text box bound to nothing", 201, {}},
  };
  for (const auto& c : cases) {
    send([&] { editor->add<selection::ChangeSelectedElement>(Tsid(c.selected)); });
    settle();
    send([&] { editor->add<SelectAllDataRow>(); });
    settle();
    EXPECT_EQ(editor->state().selectedElementIds(), c.selection) << c.what;
  }
  EXPECT_EQ(entries(), 0u);
}

TEST_F(TemplateFormatDataRowsTest, ReferenceNamesStayUniqueAndReadable) {
  // 203 shows a formula whose name counts as taken.
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto formula = run([&] { return references->createArtifactCoordinate(Tsid(43), "flows", "formula", "", false); });
  const auto document =
      run([&] { return service->getCoordinateIdByArtifactId(Tsid(kDvDoc), kFreeTemplateArtifactType); }).value_or(Tsid(0));
  const auto reference = run([&] { return references->createReference(formula.id, document, std::nullopt, false); });
  auto formulaCell = std::make_shared<const CellElement>(box(203, 120)->copyWith(
      {.metadata = Wrapped<JsonObject>(JsonObject(Json{{"isFormula", true}, {"moduleName", "flows"}, {"artifactType", "formula"}})),
       .reference = Wrapped<artifacts_references::ArtifactReferenceDto>(reference)}));
  formulas->stored[formula.id] = "=1+1";
  show({box(201, 40, "Goals"), box(202, 80), formulaCell});
  struct Case {
    const char* what;
    std::int64_t cell;
    std::string name;
    std::string message;                  // empty: accepted
    std::optional<std::string> expected;  // the name the cell then carries
  };
  const Case cases[] = {
      {"a name another cell carries", 202, "Goals", "An element with this name already exists.", std::nullopt},
      {"a formula's name", 202, "Formula", "An element with this name already exists.", std::nullopt},
      {"a quote", 202, "Go'al", "A name cannot contain ' or \\.", std::nullopt},
      {"a backslash", 202, "Go\\al", "A name cannot contain ' or \\.", std::nullopt},
      {"a new name, trimmed", 202, "  Assists ", "", "Assists"},
      {"the cell's own name again", 201, "Goals", "", "Goals"},
      {"only blanks clear the name", 201, "   ", "", std::nullopt},
      {"a name freed by its cell", 202, "Goals", "", "Goals"},
  };
  for (const auto& c : cases) {
    clearMessage();
    const auto before = storedMetadata(c.cell);
    send([&] { editor->add<UpdateCellReferenceName>(Tsid(c.cell), c.name); });
    settle();
    const auto& shown = editor->state().snackbarMessage();
    EXPECT_EQ(shown ? shown->text : "", c.message) << c.what;
    ASSERT_NE(cell(c.cell), nullptr);
    if (c.message.empty()) {
      EXPECT_EQ(cell(c.cell)->referenceName, c.expected) << c.what;
      if (c.expected) {
        EXPECT_NE(storedMetadata(c.cell).find(*c.expected), std::string::npos) << c.what;
      }
    } else {
      EXPECT_EQ(storedMetadata(c.cell), before) << c.what;
    }
  }
  EXPECT_EQ(entries(), 0u) << "names are not recorded";
}

TEST_F(TemplateFormatDataRowsTest, DecimalPlacesAreBoundedAndClearedMetadataGoes) {
  show({box(201, 40)});
  struct Case {
    const char* what;
    std::optional<std::int64_t> places;
    std::optional<std::int64_t> stored;  // none: no metadata at all
  };
  const Case cases[] = {{"25 is cut to 20", 25, 20}, {"-3 is raised to 0", -3, 0}, {"7 stays", 7, 7}, {"cleared", std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    send([&] {
      UpdateCellMetadata e;
      e.cellId = Tsid(201);
      e.decimalPlaces = c.places;
      editor->add<UpdateCellMetadata>(e);
    });
    settle();
    const auto& metadata = cell(201)->metadata;
    if (c.stored) {
      ASSERT_TRUE(metadata.has_value()) << c.what;
      EXPECT_EQ(metadata->value.at("decimal_places"), *c.stored) << c.what;
      EXPECT_NE(storedMetadata(201).find("decimal_places"), std::string::npos) << c.what;
    } else {
      EXPECT_FALSE(metadata.has_value()) << c.what;
      EXPECT_EQ(storedMetadata(201).find("decimal_places"), std::string::npos) << c.what;
    }
  }
}

TEST_F(TemplateFormatDataRowsTest, AReferenceChangeIsUndoneAndRedoneOnTheCellAsItIsThen) {
  auto live = std::make_shared<DrListCell>(nullptr, DynamicValue(DynamicList{DynamicValue(Tsid(71)), DynamicValue(Tsid(72)),
                                                                            DynamicValue(Tsid(73))}));
  show({box(201, 40), bound(212, 80, false, 2, live)});
  const auto target = run([&] { return references->createArtifactCoordinate(Tsid(42), "flows", "formula", "", false); });

  // A text box gains a reference and becomes a reference cell; undo gives its text type back.
  send([&] {
    UpdateCellReference e;
    e.cellId = Tsid(201);
    e.artifactCoordinateId = target.id;
    editor->add<UpdateCellReference>(e);
  });
  waitEntries(1);
  ASSERT_TRUE(cell(201)->reference.has_value());
  EXPECT_EQ(cell(201)->reference->destinationArtifactCoordinateId, target.id);
  EXPECT_EQ(cell(201)->type, CellType::artifactReference);
  auto referenced = sql("SELECT artifact_reference_id FROM document_manager__free_doc_elements WHERE id = 201").rows;
  EXPECT_NE(testing::storedValueText(referenced[0].values[0]), "null");
  send([&] { window->requestUndo(); });
  waitEntries(0);
  EXPECT_FALSE(cell(201)->reference.has_value());
  EXPECT_EQ(cell(201)->type, CellType::text);
  send([&] { window->requestRedo(); });
  waitEntries(1);
  EXPECT_EQ(cell(201)->type, CellType::artifactReference);

  // The value at index 2 of a multi-value column: only that entry of the list changes, and comes back.
  send([&] {
    UpdateCellReference e;
    e.cellId = Tsid(212);
    e.artifactCoordinateId = Tsid(99);
    editor->add<UpdateCellReference>(e);
  });
  waitEntries(2);
  auto listed = [&] {
    std::vector<Tsid> out;
    const auto v = live->value();
    for (const auto& item : std::get<DynamicValue>(v).get<DynamicList>()) out.push_back(item.get<Tsid>());
    return out;
  };
  EXPECT_EQ(listed(), (std::vector<Tsid>{Tsid(71), Tsid(72), Tsid(99)}));
  send([&] { window->requestUndo(); });
  waitEntries(1);
  EXPECT_EQ(listed(), (std::vector<Tsid>{Tsid(71), Tsid(72), Tsid(73)}));
  EXPECT_EQ(cell(201)->type, CellType::artifactReference) << "the earlier change stays";
}

}  // namespace
}  // namespace veltra::document_manager
