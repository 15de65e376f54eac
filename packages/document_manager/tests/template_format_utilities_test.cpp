#include "veltra/document_manager/free_document/bloc/template_format_utilities.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "table_fixtures.h"

namespace veltra::document_manager {
namespace {

const Tsid kUtRoot(1);

// A row of a data view, stored or still waiting for input.
class UtRow final : public DataViewRow {
 public:
  explicit UtRow(bool transient) : transient_(transient) {}
  std::shared_ptr<persistence::data_sources::DataView> dataView() const override { return nullptr; }
  bool transient() const override { return transient_; }
  bool autoSave() const override { return true; }
  std::vector<DataViewCellPtr> cells() override { return {}; }
  std::string rowId() const override { return "1"; }
  persistence::data_sources::DynamicDataViewRowId internalRowId() const override { return {}; }
  platform::async::Future<void> save() override { return platform::async::Future<void>::value(); }
  platform::async::Future<void> remove() override { return platform::async::Future<void>::value(); }

 private:
  bool transient_;
};

std::shared_ptr<const FormatBlocModel> utModel(std::vector<TemplateElementPtr> elements) {
  DraftDocument d = DraftDocument::init(Tsid(5), "Report");
  d = d.copyWith({}, {}, FormatType::a4, {}, {}, Wrapped<std::int64_t>(297), Wrapped<std::int64_t>(210),
                 Wrapped<Units>(Units::mm), DocumentType::free, {}, {}, kUtRoot);
  d.pagesPortrait = {true};
  TopLevelElements top;
  std::vector<Tsid> order;
  for (auto& e : elements) {
    order.push_back(e->id);
    top.put(e->id, Shared<TemplateElement>(e));
  }
  OrderedMap<ElementContainer> containers;
  containers.put(kUtRoot, ElementContainer{kUtRoot, ContainerType::stack, {}, {}, {}});
  return std::make_shared<const FormatBlocModel>(FormatBlocModel::withMigration(
      {}, containers, {}, order, kUtRoot, d.updateLogicalPixelsSize().toFreeDocument(), std::move(top)));
}

TemplateElementPtr utBox(std::int64_t id, Rect r) {
  return std::make_shared<const CellElement>(CellElement::init({.containerId = kUtRoot, .id = Tsid(id), .rect = r}));
}

TEST(TemplateFormatUtilities, NewElementsGoNextToTheSelectionOrOnTheGivenPoint) {
  const auto model = utModel({utBox(1, Rect::fromLTWH(40, 100, 10, 10)), utBox(2, Rect::fromLTWH(25, 300, 10, 10))});
  struct Case {
    std::vector<Tsid> selected;
    Point at;
  };
  for (const auto& c : {Case{{Tsid(1), Tsid(2)}, {35, 110}}, Case{{}, {0, 0}}, Case{{Tsid(2)}, {35, 310}},
                        Case{{Tsid(9)}, {0, 0}}, Case{{Tsid(9), Tsid(1)}, {50, 110}}})
    EXPECT_EQ(calculateInitialPosition(TemplateFormatState::formatting(model, {.selectedElementIds = c.selected})),
              c.at)
        << c.selected.size();
  EXPECT_EQ(calculateInitialPosition(TemplateFormatState::loading()), (Point{0, 0}));

  const Rect square = Rect::fromLTWH(0, 0, 350, 350);
  EXPECT_EQ(calculateCenteredRect(square, Point{500, 400}), (Rect{325, 225, 675, 575}));
  EXPECT_EQ(calculateCenteredRect(square, std::nullopt), square);
}

TEST(TemplateFormatUtilities, ABoundTableTakesOneEmptyRowWhileItHasRoom) {
  struct Case {
    const char* what;
    bool bound;
    TableListing listing;
    std::optional<std::int64_t> max;
    std::int64_t rows;
    bool lastTransient;
    bool adds;
  };
  const Case cases[] = {
      {"manual, full", true, TableListing::manual, 5, 5, false, false},
      {"manual, room for one", true, TableListing::manual, 5, 4, false, true},
      {"manual without a limit", true, TableListing::manual, std::nullopt, 2, false, false},
      {"dynamic", true, TableListing::dynamic, std::nullopt, 3, false, true},
      {"dynamic, empty row already there", true, TableListing::dynamic, std::nullopt, 3, true, false},
      {"not bound", false, TableListing::dynamic, std::nullopt, 3, false, false},
  };
  for (const auto& c : cases) {
    TableElement t = test_tables::grid({50, 50}, c.rows);
    if (c.bound) t.dmDataViewIdField = Tsid(30);
    t.listing = c.listing;
    t.maxNumberOfVisibleRows = c.max;
    for (std::size_t i = 0; i < t.rows.size(); ++i)
      t.rows[i].dataViewRow = std::make_shared<UtRow>(c.lastTransient && i + 1 == t.rows.size());
    EXPECT_EQ(shouldAddEmptyLine(t), c.adds) << c.what;
  }
}

TEST(TemplateFormatUtilities, LeavingATableClearsItsRowAndColumnSelection) {
  TableElement t = test_tables::grid({50, 50}, 2);
  t.selectedRowIndex = 1;
  t.selectedColumnIndex = 0;
  const auto model = utModel({std::make_shared<const TableElement>(t), utBox(2, Rect::fromLTWH(0, 0, 5, 5))});
  const auto reset =
      resetSelectedRowIndexOfSelectedElement(TemplateFormatState::formatting(model, {.selectedElementIds = {t.id}}));
  ASSERT_TRUE(reset);
  const auto& table = static_cast<const TableElement&>(**reset->topLevelElements.find(t.id));
  EXPECT_EQ(table.selectedRowIndex, std::nullopt);
  EXPECT_EQ(table.selectedColumnIndex, std::nullopt);
  EXPECT_EQ(table.rows.size(), 2u);
  EXPECT_FALSE(resetSelectedRowIndexOfSelectedElement(
      TemplateFormatState::formatting(model, {.selectedElementIds = {Tsid(2)}})));
  EXPECT_FALSE(resetSelectedRowIndexOfSelectedElement(TemplateFormatState::formatting(model)));
}

}  // namespace
}  // namespace veltra::document_manager
