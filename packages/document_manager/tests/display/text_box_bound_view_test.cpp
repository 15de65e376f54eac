// A text box on a real working area over an editor on a real encrypted file stops a paste that would take its
// stored text past the bound: the text stays as it was, the box says why, and typing goes on.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../template_format_editor_fixture.h"
#include "veltra/document_manager/free_document/working_area/text_box_view.h"
#include "veltra/document_manager/free_document/working_area/working_area.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/platform/ui/rich_text_editor.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager::working_area {
namespace {

namespace bnd = platform::ui::testing;
using namespace editor_testing;
using persistence::testing::DaoTest;

const Tsid kBoundBox(201);

class TextBoundWindow : public DaoTest {
 protected:
  static void SetUpTestSuite() { bnd::initToolkit(); }
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  TextBoundWindow() {
    references = testing::localReferences(host, locator, kFixtureUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });
    model = storeFixtureTemplate([this](auto f) { return run(f); }, service, {true},
                                 {fixtureCell(kBoundBox.toLong(), Rect::fromLTWH(100, 100, 240, 60), 0)});
  }

  void SetUp() override {
    DaoTest::SetUp();
    editor = std::make_unique<FixtureEditor>(documents, service);
    editor->add<ShowFixtureModel>(model);
    ASSERT_TRUE(until([&] { return editor->state().isFormatting(); }));
    area = std::make_unique<WorkingArea>(*editor);
    window.set_default_size(900, 700);
    window.add(*area);
    window.show_all();
    bnd::activate(window);
    ASSERT_TRUE(until([&] { return canvas().get_allocated_width() > 800 && canvas().contentRectOf(kBoundBox); }));
    bnd::iterateFrames(window, 3);
  }
  void TearDown() override {
    window.remove();
    area.reset();
    bnd::drain();
    if (editor) inWindow(host, all(), [&] { return editor->close(); });
    editor.reset();
    DaoTest::TearDown();
  }

  ScrollableArea& canvas() { return area->scrollableArea(); }
  bool until(bnd::Condition done) { return bnd::iterateWithUntil([this] { return host.loop.runOnce(); }, done); }
  void settle() {
    bnd::iterateWithUntil([this] { return host.loop.runOnce(); }, [] { return false; }, 400);
  }
  void doubleClick(Tsid id) {
    const Rect r = *canvas().contentRectOf(id);
    for (int i = 0; i < 2; ++i)
      bnd::click(canvas().layout(), r.left + 20 - canvas().get_hadjustment()->get_value(),
                 r.top + 20 - canvas().get_vadjustment()->get_value());
    settle();
  }
  void shot(const std::string& name) {
    const std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area";
    std::filesystem::create_directories(dir);
    bnd::iterateFrames(window, 3);
    EXPECT_TRUE(bnd::snapshot(window, dir + "/" + name + ".png"));
  }

  platform::async::Loop::Scope scope{host.loop};
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> documents = std::make_shared<DocumentService>();
  std::shared_ptr<const FormatBlocModel> model;
  std::unique_ptr<FixtureEditor> editor;
  std::unique_ptr<WorkingArea> area;
  Gtk::Window window;
  std::int64_t lastId = 6000;
};

TEST_F(TextBoundWindow, APastePastTheStoredBoundIsRefusedWithTheMessageAndTypingGoesOn) {
  doubleClick(kBoundBox);
  ASSERT_TRUE(until([&] { return canvas().textBox() && canvas().textBox()->editor().textView().has_focus(); }));
  auto& controller = area->controller();
  ASSERT_EQ(controller.plainText(), "Texto\n");
  controller.updateSelection(platform::ui::rich_text::TextSelection::caret(5));
  const std::string message = TextTooLongException().snackBarMessage(std::nullopt);
  ASSERT_FALSE(bnd::showsText(window, message));

  // 1.5 MB on the clipboard, pasted at the caret.
  Gtk::Clipboard::get()->set_text(std::string(1536 * 1024, 'x'));
  bnd::iterateFrames(window, 2);
  bnd::pressKey(window, GDK_KEY_v, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return bnd::showsText(window, message); })) << "the box did not say why";
  EXPECT_EQ(controller.plainText(), "Texto\n") << "a paste past the bound changed the text";
  shot("text-box-paste-past-bound");

  // A paste that fits, and typing, go on as before.
  Gtk::Clipboard::get()->set_text(" ok");
  bnd::iterateFrames(window, 2);
  bnd::pressKey(window, GDK_KEY_v, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return controller.plainText() == "Texto ok\n"; })) << controller.plainText().substr(0, 40);
  bnd::pressKey(window, GDK_KEY_exclam, GdkModifierType(0));
  settle();
  EXPECT_EQ(controller.plainText(), "Texto ok!\n");
}

}  // namespace
}  // namespace veltra::document_manager::working_area
