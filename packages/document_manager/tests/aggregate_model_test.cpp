// The editor's aggregate model headless: pages from the template, lookups of what shows a DM data view, and the
// removal scopes computed on it.

#include <gtest/gtest.h>

#include <random>

#include "veltra/document_manager/free_document/models/removal_scope.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/test_support/failure_of.h"

namespace veltra::document_manager {
namespace {

const Tsid kRootId(1), kView(30), kPlayers(11);

CellElement box(std::int64_t id, std::int64_t page = 0) {
  return CellElement::init({.containerId = kRootId, .id = Tsid(id), .rect = Rect::fromLTWH(0, 0, 10, 10),
                            .pageIndex = page});
}

CellElement bound(std::int64_t id, std::int64_t column, bool header = false) {
  CellElement c = box(id);
  c.dataViewDetails = DataViewDetails{.dmDataViewId = kView, .dataViewColumnId = Tsid(column), .isHeader = header};
  return c;
}

FreeDocument a4(std::vector<bool> portrait) {
  DraftDocument d = DraftDocument::init(Tsid(5), "Report");
  d = d.copyWith({}, {}, FormatType::a4, {}, {}, Wrapped<std::int64_t>(297), Wrapped<std::int64_t>(210),
                 Wrapped<Units>(Units::mm), DocumentType::free, {}, {}, kRootId);
  d.pagesPortrait = std::move(portrait);
  DMDataView view;
  view.id = kView;
  view.dmDataSourceId = Tsid(20);
  view.selectedColumns.put(kPlayers, {Tsid(111), Tsid(112)});
  d.dmDataViews.put(kView, view);
  return d.updateLogicalPixelsSize().toFreeDocument();
}

FormatBlocModel model(std::vector<CellElement> cells, FreeDocument doc = a4({true, false})) {
  TopLevelElements top;
  std::vector<Tsid> order;
  for (auto& c : cells) {
    order.push_back(c.id);
    top.put(c.id, Shared<TemplateElement>(std::make_shared<const CellElement>(c)));
  }
  OrderedMap<ElementContainer> containers;
  containers.put(kRootId, ElementContainer{kRootId, ContainerType::stack, {}, {}, {}});
  return FormatBlocModel::withMigration({}, containers, {}, order, kRootId, std::move(doc), std::move(top));
}

TEST(AggregateModel, PagesFollowTheTemplateAndTheElements) {
  FormatBlocModel m = model({box(1, 0), box(2, 1), box(3, 7)});
  ASSERT_EQ(m.pages.size(), 2u);
  EXPECT_EQ(m.pages[0].elementIds, std::vector<Tsid>{Tsid(1)});
  EXPECT_EQ(m.pages[1].elementIds, std::vector<Tsid>{Tsid(2)});
  EXPECT_DOUBLE_EQ(m.pages[1].width, m.templateDocument.logicalPixelsSize.height);
  EXPECT_TRUE(m.topLevelElements.contains(Tsid(3)));
  EXPECT_EQ(m.orderedIds(), (std::vector<Tsid>{Tsid(1), Tsid(2), Tsid(3)}));
  EXPECT_TRUE(m.replaceTemplate(a4({true}).copyWith({}, std::vector<bool>{})).rebuildPages().pages.empty());
  EXPECT_NE(m.incrementRebuildCounter(), m);
  EXPECT_EQ(m.copyWith({}), m);
  FormatBlocModel moved = m.replaceTemplateElement(std::make_shared<const CellElement>(box(3, 0))).rebuildPages();
  EXPECT_EQ(moved.pages[0].elementIds, (std::vector<Tsid>{Tsid(1), Tsid(3)}));
  EXPECT_EQ(m.pages[0].addElement(Tsid(1)).removeElement(Tsid(1)).elementIds, std::vector<Tsid>{});
  EXPECT_EQ(m.pages[0].toString(), "DocumentPage(pageIndex: 0, elementCount: 1, size: " +
                                       realText(m.pages[0].width) + "x" + realText(m.pages[0].height) +
                                       ", isPortrait: true)");
  FormatBlocModel noRoot = m.copyWith({.containers = OrderedMap<ElementContainer>{}});
  EXPECT_TRUE(noRoot.orderedIds().empty());
  EXPECT_THROW(noRoot.updateOrderedList(std::nullopt), std::logic_error);
}

// A rebuild after edits reuses the pages it built last; it must give what a build from scratch gives, whatever was
// edited in between and however many edits came between two rebuilds.
TEST(AggregateModel, RebuiltPagesEqualPagesBuiltFromScratchOverRandomEdits) {
  struct Case {
    unsigned seed;
    int elements;
    int pages;
    int editsPerRebuild;
  };
  for (const Case& c : {Case{1, 0, 1, 1}, Case{2, 12, 3, 1}, Case{3, 40, 4, 3}, Case{4, 200, 2, 1},
                        Case{5, 60, 5, 7}, Case{6, 9, 1, 2}}) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    std::mt19937 random(c.seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<CellElement> cells;
    for (int i = 0; i < c.elements; ++i) cells.push_back(box(100 + i, pick(c.pages + 2) - 1));
    FormatBlocModel m = model(cells, a4(std::vector<bool>(static_cast<std::size_t>(c.pages), true)));
    std::int64_t nextId = 100 + c.elements;
    for (int step = 0; step < 300; ++step) {
      FormatBlocModel before = m;
      for (int e = 0; e < c.editsPerRebuild; ++e) {
        const auto& ids = m.topLevelElements.keys();
        const std::int64_t pageCount = static_cast<std::int64_t>(m.templateDocument.pagesPortrait.size());
        switch (pick(ids.empty() ? 2 : 7)) {
          case 0:
            m = m.addTemplateElement(std::make_shared<const CellElement>(box(nextId++, pick(c.pages + 2) - 1)));
            break;
          case 1: {  // a page more or less, or one turned
            std::vector<bool> portrait = m.templateDocument.pagesPortrait;
            int how = pick(3);
            if (how == 0) portrait.push_back(pick(2) == 0);
            if (how == 1 && !portrait.empty()) portrait.pop_back();
            if (how == 2 && !portrait.empty()) portrait[static_cast<std::size_t>(pick(static_cast<int>(portrait.size())))].flip();
            m = m.replaceTemplate(m.templateDocument.copyWith({}, portrait));
            break;
          }
          case 2:
            m = m.deleteTemplateElementsFromRootContainer({ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))]});
            break;
          case 3: {  // moved on its page
            const auto& element = m.topLevelElements.at(ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))]);
            m = m.replaceTemplateElement(element->updateRectOf(Rect::fromLTWH(element->rect.left + 1, 0, 10, 10)));
            break;
          }
          default: {  // to another page, or off the pages
            const auto& element = m.topLevelElements.at(ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))]);
            m = m.replaceTemplateElement(element->updatePageIndexOf(pick(static_cast<int>(pageCount) + 2) - 1));
            break;
          }
        }
      }
      const std::vector<DocumentPage> untouched = before.pages;
      m = m.rebuildPages();
      ASSERT_EQ(m.pages, FormatBlocModel::buildPagesFromTemplate(m.templateDocument, m.topLevelElements))
          << "step " << step;
      ASSERT_EQ(before.pages, untouched);
    }
  }
}

TEST(AggregateModel, LookupsOfWhatShowsADataView) {
  FormatBlocModel m = model({bound(1, 111, true), bound(2, 111), box(3)});
  EXPECT_EQ(m.getCellElementsByDMDataViewId(kView).size(), 1u);
  EXPECT_EQ(m.getCellElementsAndHeadersByDMDataViewId(kView).size(), 2u);
  EXPECT_EQ(m.elementIdsShowingDMDataView(kView), (std::vector<Tsid>{Tsid(1), Tsid(2)}));
  EXPECT_FALSE(model({bound(1, 111, true)}).showsDMDataViewWithout(kView, {}));
  EXPECT_TRUE(m.showsDMDataViewWithout(kView, {Tsid(1)}));
}

TEST(RemovalScopes, WhatARemovalTakes) {
  RemovalScope plain = removalScopeWith(model({box(1)}), {Tsid(1)}, true);
  EXPECT_EQ(plain.elementIds, std::set<Tsid>{Tsid(1)});
  EXPECT_TRUE(plain.cells.empty() && plain.droppedColumns.empty() && plain.dmDataViewIdsToDelete.empty());

  FormatBlocModel only = model({bound(1, 111, true), bound(2, 111)});
  RemovalScope last = removalScopeWith(only, {Tsid(2)}, true);
  EXPECT_EQ(last.dmDataViewIdsToDelete, std::set<Tsid>{kView});
  EXPECT_TRUE(last.droppedColumns.empty());

  FormatBlocModel two = model({bound(2, 111), bound(3, 111), bound(4, 112)});
  EXPECT_TRUE(removalScopeWith(two, {Tsid(2)}, true).droppedColumns.empty());
  RemovalScope column = removalScopeWith(two, {Tsid(4)}, true);
  EXPECT_EQ(column.droppedColumns, (std::set<ColumnOfView>{{Tsid(112), kView}}));
  EXPECT_EQ(removalScopeWith(two, {Tsid(4)}, false).cells.size(), 0u);
  EXPECT_EQ(removalScopeWith(two, {Tsid(99)}, true).elementIds, std::set<Tsid>{Tsid(99)});

  RemovalScope onlyVirtual = removalScopeForDMDataViewUpdate(two, kView, OrderedMap<std::vector<Tsid>>{}, {});
  EXPECT_EQ(onlyVirtual.elementIds, (std::set<Tsid>{Tsid(2), Tsid(3), Tsid(4)}));
  RemovalScope virtualDrop = removalScopeForColumnDrop(two, kView, Tsid(112), {Tsid(112)});
  EXPECT_TRUE(virtualDrop.droppedColumns.count({Tsid(112), kView}));
  EXPECT_TRUE(virtualDrop.deletedColumns.count({Tsid(112), kView}));

  EXPECT_TRUE(column.covers(column));
  RemovalScope deletes = column;
  deletes.droppedColumns.clear();
  deletes.dmDataViewIdsToDelete = {kView};
  EXPECT_TRUE(deletes.covers(column));
  RemovalScope dropsOnly = column;
  RemovalScope deletesColumn = column;
  deletesColumn.deletedColumns = {{Tsid(112), kView}};
  EXPECT_FALSE(dropsOnly.covers(deletesColumn));

  FormatBlocModel gone = two.replaceTemplate(a4({true}).removeDMDataViews({kView}));
  EXPECT_EQ(test_support::failureOf([&] { removalScopeForColumnDrop(gone, kView, Tsid(111), {}); }),
            "removalScopeForColumnDrop: the model holds no data view " + kView.toString());
  RemovalScope source = removalScopeForDMDataSourceDelete(two, Tsid(20));
  EXPECT_EQ(source.dmDataViewIdsToDelete, std::set<Tsid>{kView});
  EXPECT_EQ(source.elementIds.size(), 3u);
  EXPECT_TRUE(removalScopeForDMDataSourceUpdate(two, Tsid(20), {kPlayers}).dmDataViewIdsToDelete.empty());
}

TEST(AggregateOperations, ElementsPagesContainersAndDeletedViews) {
  FormatBlocModel m = model({box(1, 0)});
  auto again = std::make_shared<const CellElement>(box(1, 0));
  FormatBlocModel twice = m.addTemplateElement(again);
  EXPECT_EQ(twice.orderedIds(), std::vector<Tsid>{Tsid(1)});
  EXPECT_EQ(twice.pages[0].elementIds, (std::vector<Tsid>{Tsid(1), Tsid(1)}));
  EXPECT_EQ(twice.deleteTemplateElementsFromRootContainer({Tsid(1)}).pages[0].elementIds, std::vector<Tsid>{});

  FormatBlocModel moved = m.replaceTemplateElement(std::make_shared<const CellElement>(box(1, 1)));
  EXPECT_TRUE(moved.pages[0].elementIds.empty());
  EXPECT_EQ(moved.pages[1].elementIds, std::vector<Tsid>{Tsid(1)});
  FormatBlocModel fresh = m.replaceTemplateElement(std::make_shared<const CellElement>(box(9, 1)));
  EXPECT_EQ(fresh.pages, m.pages);
  EXPECT_EQ(fresh.orderedIds(), m.orderedIds());

  FormatBlocModel bound1 = model({bound(1, 111, true), bound(2, 111)});
  FormatBlocModel deleted = bound1.deleteTemplateElementsFromRootContainer({Tsid(2)});
  EXPECT_TRUE(deleted.dmDataViewsToDelete.contains(kView));
  FormatBlocModel back = deleted.addTemplateElement(std::make_shared<const CellElement>(bound(2, 111)));
  EXPECT_FALSE(back.dmDataViewsToDelete.contains(kView));
  FormatBlocModel headerOnly = model({bound(1, 111, true)}).deleteTemplateElementsFromRootContainer({Tsid(1)});
  EXPECT_TRUE(headerOnly.dmDataViewsToDelete.contains(kView));
  EXPECT_THROW(m.deleteTemplateElement(Tsid(1), Tsid(77)), std::logic_error);

  CellElement v0 = bound(10, 111), v1 = bound(11, 111), v2 = bound(12, 111);
  v0.dataViewDetails->multiValueIndex = 2;
  v1.dataViewDetails->multiValueIndex = 0;
  v2.dataViewDetails->multiValueIndex = 1;
  FormatBlocModel values = model({v0, v1, v2, bound(13, 111)});
  auto related = values.relatedCellElements(Tsid(10));
  ASSERT_TRUE(related);
  EXPECT_EQ(related->size(), 4u);
  EXPECT_EQ((*related)[0]->id, Tsid(11));
  EXPECT_EQ((*related)[2]->id, Tsid(10));
  EXPECT_FALSE(values.relatedCellElements(Tsid(13)));

  CellElement value = bound(21, 111);
  value.headerId = Tsid(20);
  FormatBlocModel hidden = model({}).addCellAndHeaderWithVisibility(std::make_shared<const CellElement>(value),
                                                                    std::make_shared<const CellElement>(bound(20, 111, true)),
                                                                    false);
  EXPECT_EQ(hidden.orderedIds(), std::vector<Tsid>{Tsid(21)});
  auto headers = hidden.dataRowHeaderMapByCellId({std::make_shared<const CellElement>(value)});
  ASSERT_TRUE(headers[0].second);
  EXPECT_FALSE(headers[0].second->second);
  CellElement orphan = value;
  orphan.headerId = Tsid(99);
  EXPECT_FALSE(hidden.dataRowHeaderMapByCellId({std::make_shared<const CellElement>(orphan)})[0].second);

  FormatBlocModel shared = m.addMapEntriesToRowDeletedMap({{kView, 3}}, "row-1");
  EXPECT_EQ(m.rowIndexByDMDataViewIdByDeletedRowId->at("row-1").at(kView), 3);
  m.removeRowIndexByDMDataViewIdMap(kView, "row-9");
  EXPECT_TRUE(m.rowIndexByDMDataViewIdByDeletedRowId->at("row-9").empty());
  FormatBlocModel cleared = shared.removeRowIdFromDeletedRows("row-1");
  EXPECT_FALSE(cleared.rowIndexByDMDataViewIdByDeletedRowId->count("row-1"));
  EXPECT_TRUE(shared.rowIndexByDMDataViewIdByDeletedRowId->count("row-1"));
}

}  // namespace
}  // namespace veltra::document_manager
