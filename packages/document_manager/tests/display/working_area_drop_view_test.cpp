// A data source of the side panel dropped on the canvas of a two-page template stored in a real encrypted file: on a
// sheet the data-source dialog opens for that data source at the drop point of the stack, page 2 included; between
// the sheets, beside them, or for a payload that names no data source of the document, the drop is refused and
// nothing opens; carried below the last sheet, it makes room for a page there.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../logged_lines.h"
#include "../template_format_editor_fixture.h"
#include "veltra/document_manager/free_document/working_area/canvas_geometry.h"
#include "veltra/document_manager/free_document/working_area/scrollable_area.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager::working_area {
namespace {

namespace ut = platform::ui::testing;
using namespace editor_testing;
using persistence::testing::DaoTest;

const Tsid kDropSource(20);

class DropCanvasWindow : public DaoTest {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  DropCanvasWindow() {
    references = testing::localReferences(host, locator, kFixtureUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });
    auto shown = storeFixtureTemplate([this](auto f) { return run(f); }, service, {true, true}, {});
    DMDataSource source;
    source.id = kDropSource;
    source.name = "Squad";
    source.mainTable = Tsid(40);
    source.tables = {Tsid(40)};
    source.numberOfTables = 1;
    EXPECT_TRUE(run([&] { return service->createDMDataSource(source, Tsid(kFixtureDoc)); }));
    model = std::make_shared<const FormatBlocModel>(
        shown->replaceTemplate(shown->templateDocument.addOrUpdateDMDataSource(source)).rebuildPages());
  }

  void SetUp() override {
    DaoTest::SetUp();
    editor = std::make_unique<FixtureEditor>(documents, service);
    editor->add<ShowFixtureModel>(model);
    ASSERT_TRUE(until([&] { return editor->state().isFormatting(); }));
    ScrollableArea::Options options;
    if (recordDialogs)
      options.openDataSourceDialog = [this](Gtk::Widget&, DsDialogInputs inputs) { opened.push_back(std::move(inputs)); };
    area = std::make_unique<ScrollableArea>(*editor, std::move(options));
    window.set_default_size(1000, 900);
    window.add(*area);
    window.show_all();
    ASSERT_TRUE(until([&] { return area->pageViewCount() == 2 && area->get_allocated_width() > 500; }));
    ut::iterateFrames(window, 3);
  }
  void TearDown() override {
    if (auto* dialog = openDialog()) dialog->hide();
    if (area) window.remove();
    area.reset();
    ut::drain();
    if (editor) inWindow(host, all(), [&] { return editor->close(); });
    editor.reset();
    DaoTest::TearDown();
  }

  bool until(ut::Condition done) { return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done); }
  void settle() { ut::iterateUntilQuiet(host.loop, 300); }

  // The layout's window point that shows a point of the layout, the page brought into view first.
  Point viewportOf(Point onLayout) {
    area->get_vadjustment()->set_value(std::max(0.0, onLayout.y - 200));
    ut::iterateFrames(window, 2);
    return {onLayout.x - area->get_hadjustment()->get_value(), onLayout.y - area->get_vadjustment()->get_value()};
  }
  // The stack's point a point of the layout shows: the layout puts the stack `inset - margin` right of it.
  Point surfaceAt(Point onLayout) { return surfaceOf(onLayout - Point{area->inset() - kCanvasMargin, 0}); }

  // The ds dialog's frame among the open windows.
  static Gtk::Window* openDialog() {
    GList* all = gtk_window_list_toplevels();
    Gtk::Window* found = nullptr;
    std::function<bool(Gtk::Widget&)> holds = [&](Gtk::Widget& w) {
      if (w.get_name() == "dm_ds_dialog" && w.is_visible()) return true;
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children())
          if (holds(*child)) return true;
      return false;
    };
    for (GList* w = all; w && !found; w = w->next) {
      auto* top = Glib::wrap(GTK_WINDOW(w->data));
      if (top->is_visible() && holds(*top)) found = top;
    }
    g_list_free(all);
    return found;
  }

  platform::async::Loop::Scope scope{host.loop};
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> documents = std::make_shared<DocumentService>();
  std::shared_ptr<const FormatBlocModel> model;
  std::unique_ptr<FixtureEditor> editor;
  std::unique_ptr<ScrollableArea> area;
  Gtk::Window window;
  bool recordDialogs = true;
  std::vector<DsDialogInputs> opened;
  std::int64_t lastId = 5000;
};

TEST_F(DropCanvasWindow, ASheetTakesTheDropAtItsPointAndTheRestIsRefused) {
  const Rect first = *area->sheetOf(0), second = *area->sheetOf(1);
  ASSERT_GT(second.top, first.bottom);
  struct Case {
    const char* what;
    std::string payload;
    Point content;
    bool taken;
  };
  const Case cases[] = {
      {"page 1 near its corner", kDropSource.toDecimal(), {first.left + 30, first.top + 50}, true},
      {"page 2", kDropSource.toDecimal(), {second.left + 120, second.top + 300}, true},
      {"between the pages", kDropSource.toDecimal(), {second.left + 120, (first.bottom + second.top) / 2}, false},
      {"beside page 2", kDropSource.toDecimal(), {second.left - 5, second.top + 300}, false},
      {"a data source the document does not hold", "999", {second.left + 120, second.top + 300}, false},
      {"a payload that is no id", "Squad", {second.left + 120, second.top + 300}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    const Point at = viewportOf(c.content);
    testing::LoggedLines refusals(
        [](const platform::logging::LogRecord& r) { return r.loggerName == "ScrollableArea"; });
    EXPECT_EQ(area->dropDataSource(c.payload, at), c.taken);
    settle();
    refusals.stop();
    // Only a drop naming no source of the document is worth a line; a miss of the sheets is the user's aim.
    const bool namesNoSource = c.payload != kDropSource.toDecimal();
    EXPECT_EQ(refusals.lines().size(), namesNoSource ? 1u : 0u);
    if (!c.taken) {
      EXPECT_TRUE(opened.empty());
      continue;
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].dataSource.id, kDropSource);
    EXPECT_EQ(opened[0].documentCoordinateId, editor->state().model().documentArtifactCoordinateId);
    EXPECT_FALSE(opened[0].existing.has_value());
    // The stack's point under the pointer: the page the bloc places the new elements on holds it.
    const Point expected = surfaceAt(c.content);
    EXPECT_NEAR(opened[0].position.x, expected.x, 1);
    EXPECT_NEAR(opened[0].position.y, expected.y, 1);
  }
}

// A data source carried below the last sheet makes room for a page there before it is dropped.
TEST_F(DropCanvasWindow, ADataSourceCarriedBelowTheLastPageMakesRoomForAnother) {
  ASSERT_EQ(area->localPageCount(), 2u);
  const Rect second = *area->sheetOf(1);
  // Over page 2, well inside it: nothing grows.
  auto carry = [&](Point onLayout) {
    const Point at = viewportOf(onLayout);
    gboolean handled = FALSE;
    g_signal_emit_by_name(area->layout().gobj(), "drag-motion", nullptr, static_cast<int>(at.x), static_cast<int>(at.y),
                          0u, &handled);
    settle();
  };
  carry({second.left + 100, second.top + 200});
  EXPECT_EQ(area->localPageCount(), 2u);
  carry({second.left + 100, second.bottom - 10});
  EXPECT_TRUE(until([&] { return area->localPageCount() == 3u; }));
}

// The sheet a carried data source would land on is tinted while it is carried, and only that one; between the
// sheets none is, and leaving the canvas takes the tint away.
TEST_F(DropCanvasWindow, TheSheetUnderACarriedDataSourceIsTintedUntilItLeaves) {
  const Rect first = *area->sheetOf(0), second = *area->sheetOf(1);
  auto carry = [&](Point onLayout) {
    const Point at = viewportOf(onLayout);
    gboolean handled = FALSE;
    g_signal_emit_by_name(area->layout().gobj(), "drag-motion", nullptr, static_cast<int>(at.x), static_cast<int>(at.y),
                          0u, &handled);
    settle();
  };
  EXPECT_EQ(area->dropHighlightedPage(), std::nullopt);
  struct Case {
    const char* where;
    Point onLayout;
    std::optional<std::size_t> tinted;
  };
  const Case cases[] = {
      {"over page 1", {first.left + 30, first.top + 50}, 0},
      {"over page 2", {second.left + 120, second.top + 300}, 1},
      {"between the pages", {second.left + 120, (first.bottom + second.top) / 2}, std::nullopt},
      {"beside page 2", {second.left - 5, second.top + 300}, std::nullopt},
      {"back over page 1", {first.left + 200, first.top + 400}, 0},
  };
  for (const auto& c : cases) {
    carry(c.onLayout);
    EXPECT_EQ(area->dropHighlightedPage(), c.tinted) << c.where;
  }
  g_signal_emit_by_name(area->layout().gobj(), "drag-leave", nullptr, 0u);
  settle();
  EXPECT_EQ(area->dropHighlightedPage(), std::nullopt);
}

class DropDialogWindow : public DropCanvasWindow {
 protected:
  DropDialogWindow() { recordDialogs = false; }
};

TEST_F(DropDialogWindow, ADropOnPageTwoOpensTheDataSourceDialog) {
  const Rect second = *area->sheetOf(1);
  ASSERT_TRUE(area->dropDataSource(kDropSource.toDecimal(), viewportOf({second.left + 120, second.top + 300})));
  ASSERT_TRUE(until([&] { return openDialog() != nullptr; }));
  settle();
  std::filesystem::create_directories(std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area");
  const std::string path = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area/drop-ds-dialog.png";
  EXPECT_TRUE(ut::snapshot(*openDialog(), path)) << path;
  EXPECT_TRUE(ut::showsText(*openDialog(), "Data display type"));
}

}  // namespace
}  // namespace veltra::document_manager::working_area
