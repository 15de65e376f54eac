// The editor's states headless: copies, equality, the selection getters and the helpers that build states.

#include "veltra/document_manager/free_document/bloc/template_format_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "veltra/document_manager/free_document/models/grid_spacing.h"

namespace veltra::document_manager {
namespace {

const Tsid kStRoot(1), kStView(30), kStOtherView(31);

CellElement stBox(std::int64_t id) {
  return CellElement::init({.containerId = kStRoot, .id = Tsid(id), .rect = Rect::fromLTWH(0, 0, 10, 10)});
}

CellElement stBound(std::int64_t id, Tsid view, bool header = false, CellType type = CellType::text) {
  CellElement c = stBox(id);
  c.type = type;
  c.dataViewDetails = DataViewDetails{.dmDataViewId = view, .dataViewColumnId = Tsid(100 + id), .isHeader = header};
  return c;
}

std::shared_ptr<const FormatBlocModel> stModel(std::vector<CellElement> cells, bool locked = false,
                                               FreeDocumentArtifactType type = FreeDocumentArtifactType::template_) {
  DraftDocument d = DraftDocument::init(Tsid(5), "Report");
  d = d.copyWith({}, {}, FormatType::a4, {}, {}, Wrapped<std::int64_t>(297), Wrapped<std::int64_t>(210),
                 Wrapped<Units>(Units::mm), DocumentType::free, {}, {}, kStRoot);
  d.pagesPortrait = {true};
  FreeDocument doc = d.updateLogicalPixelsSize().toFreeDocument();
  doc.locked = locked;
  doc.artifactType = type;
  TopLevelElements top;
  std::vector<Tsid> order;
  for (auto& c : cells) {
    order.push_back(c.id);
    top.put(c.id, Shared<TemplateElement>(std::make_shared<const CellElement>(c)));
  }
  OrderedMap<ElementContainer> containers;
  containers.put(kStRoot, ElementContainer{kStRoot, ContainerType::stack, {}, {}, {}});
  return std::make_shared<const FormatBlocModel>(
      FormatBlocModel::withMigration({}, containers, {}, order, kStRoot, std::move(doc), std::move(top)));
}

std::vector<Tsid> ids(std::initializer_list<std::int64_t> v) {
  std::vector<Tsid> out;
  for (auto i : v) out.push_back(Tsid(i));
  return out;
}

TEST(TemplateFormatState, CopiesKeepWhatIsNotGivenButNeverTheMessageOrTheHighlight) {
  const SnackbarMessage message{"Saved", std::chrono::system_clock::time_point(std::chrono::seconds(5)),
                                core::SnackBarType::error};
  const auto shown = TemplateFormatState::formatting(
      stModel({stBox(1), stBox(2)}), {.selectedPageIndex = 0, .selectedElementIds = ids({1}),
                                      .selectedCellElementId = Tsid(9), .formatElementId = Tsid(1),
                                      .snackbarMessage = message, .highlightedRect = Rect::fromLTWH(0, 0, 5, 5)});

  const auto grid = shown.copyWith({.gridEnabled = false});
  EXPECT_FALSE(grid.gridEnabled());
  EXPECT_FALSE(grid.snackbarMessage());
  EXPECT_FALSE(grid.highlightedRect());
  EXPECT_EQ(grid.selectedCellElementId(), Tsid(9));
  EXPECT_EQ(grid.selectedPageIndex(), 0);
  EXPECT_EQ(grid.formatElementId(), Tsid(1));

  const auto cleared = shown.copyWith({.selectedPageIndex = Wrapped<int>(), .selectedCellElementId = Wrapped<Tsid>()});
  EXPECT_FALSE(cleared.selectedCellElementId());
  EXPECT_FALSE(cleared.selectedPageIndex());
  EXPECT_EQ(cleared.selectedElementIds(), ids({1}));

  // The same text raised at another moment is another state, so it shows again.
  auto again = message;
  again.raisedAt += std::chrono::milliseconds(1);
  EXPECT_NE(shown.copyWith({.snackbarMessage = message}), shown.copyWith({.snackbarMessage = again}));
  EXPECT_EQ(shown.copyWith({.snackbarMessage = message, .highlightedRect = shown.highlightedRect()}), shown);

  // A model rebuilt to the same value is the same state; a changed one is not.
  const auto rebuilt = shown.copyWith({.model = stModel({stBox(1), stBox(2)}), .snackbarMessage = message,
                                       .highlightedRect = shown.highlightedRect()});
  EXPECT_EQ(rebuilt, shown);
  EXPECT_NE(shown.copyWith({.model = stModel({stBox(1)}), .snackbarMessage = message,
                            .highlightedRect = shown.highlightedRect()}),
            shown);

  // States without a model take no message and have none to give.
  for (const auto& bare : {TemplateFormatState::initial(), TemplateFormatState::loading()}) {
    EXPECT_EQ(bare.copyWith({.snackbarMessage = message}).snackbarMessage(), std::nullopt);
    EXPECT_EQ(stateWithSnackbarMessage(bare, "x", std::nullopt), bare);
    EXPECT_THROW(bare.model(), FormatException);
    EXPECT_THROW(bare.currentTemplateElement(), FormatException);
    EXPECT_FALSE(bare.selectedElementId());
  }
  EXPECT_NE(TemplateFormatState::initial(), TemplateFormatState::loading());
}

TEST(TemplateFormatState, SingleSelectionGivesTheCurrentElement) {
  const auto model = stModel({stBox(1), stBox(2)});
  struct Case {
    std::vector<Tsid> selected;
    std::optional<Tsid> current;
  };
  const Case cases[] = {{ids({1}), Tsid(1)}, {ids({1, 2}), std::nullopt}, {{}, std::nullopt}, {ids({7}), std::nullopt}};
  for (const auto& c : cases) {
    const auto s = TemplateFormatState::formatting(model, {.selectedElementIds = c.selected});
    auto element = s.currentTemplateElement();
    EXPECT_EQ(element ? std::optional<Tsid>(element->id) : std::nullopt, c.current) << c.selected.size();
  }
}

TEST(TemplateFormatState, ADataRowIsSelectedOnlyWhenEveryCellOfItsViewIs) {
  const auto model = stModel({stBound(1, kStView, true), stBound(2, kStView), stBound(3, kStView, true),
                              stBound(4, kStView), stBox(5), stBound(6, kStOtherView)});
  struct Case {
    const char* what;
    std::vector<Tsid> selected;
    std::vector<Tsid> row;
  };
  const Case cases[] = {
      {"cells and their headers", ids({1, 2, 3, 4}), ids({2, 4})},
      {"cells only, in selection order", ids({4, 2}), ids({4, 2})},
      {"one cell missing", ids({1, 2, 3}), {}},
      {"a plain box along", ids({2, 4, 5}), {}},
      {"another view's cell along", ids({2, 4, 6}), {}},
      {"headers only", ids({1, 3}), {}},
      {"an unknown id", ids({2, 4, 99}), {}},
  };
  for (const auto& c : cases) {
    const auto s = TemplateFormatState::formatting(model, {.selectedElementIds = c.selected});
    std::vector<Tsid> row;
    for (const auto& cell : s.dataRowSelected()) row.push_back(cell->id);
    EXPECT_EQ(row, c.row) << c.what;
  }
  const auto shown = TemplateFormatState::presentation(model, {}, std::nullopt, {.selectedElementIds = ids({2, 4})});
  EXPECT_TRUE(shown.dataRowSelected().empty()) << "only while a template is edited";
}

TEST(TemplateFormatState, ADataRowCellIsSelectedWhenAllSelectedCellsShareOneView) {
  const auto model = stModel({stBound(1, kStView, true), stBound(2, kStView), stBound(3, kStView),
                              stBound(4, kStOtherView), stBound(5, kStView, false, CellType::chart), stBox(6)});
  struct Case {
    const char* what;
    std::vector<Tsid> selected;
    bool selectedCell;
  };
  const Case cases[] = {
      {"one bound cell", ids({2}), true},          {"one header", ids({1}), false},
      {"one chart cell", ids({5}), false},         {"one plain box", ids({6}), false},
      {"two of one view", ids({2, 3}), true},      {"two views", ids({2, 4}), false},
      {"a plain box along", ids({2, 6}), false},   {"nothing", {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TemplateFormatState::formatting(model, {.selectedElementIds = c.selected}).hasDataRowCellSelected(),
              c.selectedCell)
        << c.what;
}

TEST(TemplateFormatState, OnlyALockedInstanceLocksTheLayout) {
  using Type = FreeDocumentArtifactType;
  struct Case {
    const char* what;
    bool presentation;
    bool lockedFlag;
    Type type;
    bool locked, layoutLocked;
  };
  const Case cases[] = {
      {"locked instance shown", true, true, Type::instance, true, true},
      {"unlocked instance shown", true, false, Type::instance, false, false},
      {"locked template being instantiated", true, true, Type::template_, true, false},
      {"locked template edited", false, true, Type::template_, false, false},
  };
  for (const auto& c : cases) {
    auto model = stModel({stBox(1)}, c.lockedFlag, c.type);
    auto s = c.presentation ? TemplateFormatState::presentation(model, {}, Tsid(5))
                            : TemplateFormatState::formatting(model);
    EXPECT_EQ(s.locked(), c.locked) << c.what;
    EXPECT_EQ(s.layoutLocked(), c.layoutLocked) << c.what;
  }
}

TEST(TemplateFormatState, AFormattingStateCarriesOverTheEditingStateItReplaces) {
  const auto model = stModel({stBox(1), stBox(2)});
  const auto shown = TemplateFormatState::presentation(
      model, {{Tsid(40), "Match 1"}}, Tsid(5),
      {.selectedPageIndex = 2, .selectedElementIds = ids({1, 2}), .selectedCellElementId = Tsid(9),
       .gridEnabled = false, .gridSpacing = 38, .guidelinesEnabled = true, .formatElementId = Tsid(2)});
  const auto edited = createFormattingState(model, shown);
  EXPECT_TRUE(edited.isFormatting());
  EXPECT_EQ(edited.selectedPageIndex(), 2);
  EXPECT_EQ(edited.selectedElementIds(), ids({1, 2}));
  EXPECT_EQ(edited.selectedCellElementId(), Tsid(9));
  EXPECT_EQ(edited.formatElementId(), Tsid(2));
  EXPECT_FALSE(edited.gridEnabled());
  EXPECT_EQ(edited.gridSpacing(), 38);
  EXPECT_TRUE(edited.guidelinesEnabled());

  const auto given = createFormattingState(
      model, shown, {.gridEnable = true, .selectedElementIds = ids({2}), .selectedCellElementId = Wrapped<Tsid>()});
  EXPECT_TRUE(given.gridEnabled());
  EXPECT_EQ(given.selectedElementIds(), ids({2}));
  EXPECT_FALSE(given.selectedCellElementId());

  const auto fresh = createFormattingState(model, TemplateFormatState::loading());
  EXPECT_EQ(fresh.selectedPageIndex(), std::nullopt);
  EXPECT_TRUE(fresh.selectedElementIds().empty());
  EXPECT_FALSE(fresh.gridEnabled());
  EXPECT_FALSE(fresh.guidelinesEnabled());
  EXPECT_EQ(fresh.gridSpacing(), gridSpacingValue(GridSpacing::small));

  const auto failed = stateWithSnackbarMessage(shown, std::nullopt, std::nullopt);
  ASSERT_TRUE(failed.snackbarMessage());
  EXPECT_EQ(failed.snackbarMessage()->text, "An error occurred in the intended operation.");
  EXPECT_EQ(failed.snackbarMessage()->type, core::SnackBarType::error);
  EXPECT_EQ(failed.instances(), shown.instances());
  EXPECT_EQ(stateWithSnackbarMessage(shown, "Bad date", std::nullopt).snackbarMessage()->text, "Bad date");
}

}  // namespace
}  // namespace veltra::document_manager
