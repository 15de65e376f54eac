// The export button and its configuration dialog in a real window: Start only with a folder and a usable name,
// Enter in the name field starts, and the export's result comes back as the button's snack bar.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "ui_waits.h"
#include "veltra/assets_manager/folder_picker.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/testing.h"
#include "video_export/window/export_dialog.h"

namespace veltra::match_analysis::video_export {
namespace {

namespace uit = match_analysis::testing::ui;
namespace async = platform::async;

struct ExportDialogView : ::testing::Test {
  bool toolkit = (uit::initToolkit(), true);
  async::Loop loop;
  async::Loop::Scope scope{loop};
  Gtk::Window window;
  std::shared_ptr<ExportMessageRouter> router = std::make_shared<ExportMessageRouter>();
  std::vector<std::pair<std::string, std::string>> launches;
  std::vector<std::optional<std::string>> pickerAnswers{std::string("/home/u/videos"), std::nullopt};
  int picks = 0;

  ExportDialogView() { loop.attach(); }
  ~ExportDialogView() override {
    window.remove();
    uit::drain();
  }
  void settle() { uit::iterateUntil([] { return false; }, 200); }
  FolderPicker picker() {
    return [this](Gtk::Window*, std::string) {
      auto answer = pickerAnswers[std::min<std::size_t>(picks++, pickerAnswers.size() - 1)];
      return async::Future<std::optional<std::string>>::value(answer);
    };
  }
};

TEST_F(ExportDialogView, StartsWithAChosenFolderAndATypedNameOnEnter) {
  std::shared_ptr<VideoExportSession> session;
  auto* button = Gtk::make_managed<VideoExportButton>(
      std::vector<presentation::PlayableAnnotatedPtr>{},
      [&](auto, std::string folder, std::string name, auto) {
        launches.emplace_back(folder, name);
        session = VideoExportSession::open(router, "5");
        return async::Future<std::shared_ptr<VideoExportSession>>::value(session);
      },
      picker(), false);
  window.add(*button);
  window.show_all();
  EXPECT_EQ(button->get_tooltip_text(), "Export video");
  uit::click(*button);
  ASSERT_TRUE(uit::iterateUntil([&] { return button->openDialog() && button->openDialog()->get_mapped(); }, 20000));
  auto* dialog = button->openDialog();
  ASSERT_TRUE(uit::iterateUntil([&] { return dialog->selectButton().get_mapped() && dialog->selectButton().get_allocated_width() > 1; }, 20000));
  EXPECT_TRUE(uit::showsText(*dialog, "Export Configuration"));
  EXPECT_TRUE(uit::showsText(*dialog, "DESTINATION"));
  EXPECT_TRUE(uit::showsText(*dialog, "Export to Gallery"));
  EXPECT_EQ(dialog->folderLabel().get_text(), "Select destination folder...");
  EXPECT_FALSE(dialog->startButton()->get_sensitive());
  // The folder is the chosen destination; the gallery is shown but does not react.
  EXPECT_TRUE(dialog->destinations().card(0).selected());
  EXPECT_FALSE(dialog->destinations().card(1).enabled());
  uit::click(dialog->destinations().card(1));
  settle();
  EXPECT_EQ(dialog->model().destination(), ExportDestination::folder);
  EXPECT_TRUE(dialog->destinations().card(0).selected());
  EXPECT_FALSE(dialog->destinations().card(1).selected());
  dialog->nameField().set_text("  clip 1 ");
  EXPECT_FALSE(dialog->startButton()->get_sensitive());
  // A typed name without a folder: Start says it waits for the folder, and the folder field is marked.
  EXPECT_EQ(dialog->startButton()->get_tooltip_text(), "Select destination folder...");
  EXPECT_TRUE(dialog->folderLabel().get_style_context()->has_class("error"));
  uit::click(dialog->selectButton());
  ASSERT_TRUE(uit::iterateUntil([&] { return dialog->folderLabel().get_text() == "/home/u/videos"; }, 20000));
  EXPECT_TRUE(dialog->startButton()->get_sensitive());
  EXPECT_FALSE(dialog->startButton()->get_has_tooltip());
  EXPECT_FALSE(dialog->folderLabel().get_style_context()->has_class("error"));
  // A second chooser closed without a folder keeps the first.
  uit::click(dialog->selectButton());
  uit::iterateUntil([&] { return picks >= 2; }, 20000);
  EXPECT_EQ(dialog->folderLabel().get_text(), "/home/u/videos");
  // A name that would leave the folder is refused with a message.
  dialog->nameField().set_text("../x");
  EXPECT_FALSE(dialog->startButton()->get_sensitive());
  dialog->nameField().set_text("  clip 1 ");
  std::string png = (std::filesystem::path(::testing::TempDir()) / "video_export_dialog.png").string();
  ASSERT_TRUE(uit::iterateUntil([&] { return dialog->get_allocated_width() > 100; }, 20000));
  ASSERT_TRUE(uit::snapshot(*dialog, png));
  RecordProperty("screenshot", png);
  dialog->nameField().grab_focus();
  uit::pressKey(*dialog, GDK_KEY_Return);
  ASSERT_TRUE(uit::iterateUntil([&] { return !launches.empty(); }, 20000));
  EXPECT_EQ(launches[0], std::make_pair(std::string("/home/u/videos"), std::string("clip 1")));
  ASSERT_TRUE(session);
  router->dispatch("5", ExportMessageRouter::wrap("5", ExportDoneMessage{"/home/u/videos/clip 1.mp4"}));
  ASSERT_TRUE(uit::iterateUntil([&] { return session->isComplete() && button->openDialog() == nullptr; }, 20000));
}

// The desktop's chooser the windows register: over the dialog and modal (the dialog holds the toolkit's grab),
// titled; closed without a folder it leaves none chosen, and the folder chosen in it becomes the dialog's.
TEST_F(ExportDialogView, TheDesktopsChooserOpensOverTheDialogAndTheFolderChosenThereIsTaken) {
  auto chosen = std::filesystem::path(::testing::TempDir()) / "export chooser folder";
  std::filesystem::create_directories(chosen);
  window.show_all();
  auto* dialog = new ExportConfigurationDialog(
      &window, folderPickerOf(std::make_shared<assets_manager::FolderPickerServiceImpl>()), false);
  dialog->show();
  ASSERT_TRUE(uit::iterateUntil([&] { return dialog->selectButton().get_mapped() && dialog->selectButton().get_allocated_width() > 1; }, 20000));
  auto chooser = []() -> GtkWindow* {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (GTK_IS_FILE_CHOOSER(w->gobj()) && w->get_mapped()) return w->gobj();
    }
    return nullptr;
  };
  uit::click(dialog->selectButton());
  ASSERT_TRUE(uit::iterateUntil([&] { return chooser() != nullptr; }, 20000));
  GtkWindow* shown = chooser();
  EXPECT_STREQ(gtk_window_get_title(shown), "Select destination folder...");
  EXPECT_TRUE(gtk_window_get_modal(shown));
  EXPECT_EQ(gtk_window_get_transient_for(shown), GTK_WINDOW(dialog->gobj()));
  // A real click: the chooser takes input while the dialog under it is modal.
  GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(shown), GTK_RESPONSE_CANCEL);
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(uit::iterateUntil([&] { return gtk_widget_get_mapped(cancel) && gtk_widget_get_allocated_width(cancel) > 1; }, 20000));
  uit::click(*Glib::wrap(cancel));
  ASSERT_TRUE(uit::iterateUntil([&] { return chooser() == nullptr; }, 20000));
  settle();
  EXPECT_FALSE(dialog->model().folder());
  EXPECT_EQ(dialog->folderLabel().get_text(), "Select destination folder...");

  uit::click(dialog->selectButton());
  ASSERT_TRUE(uit::iterateUntil([&] { return chooser() != nullptr; }, 20000));
  shown = chooser();
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(shown), chosen.c_str());
  ASSERT_TRUE(uit::iterateUntil([&] {
    g_autofree char* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(shown));
    return current && chosen == current;
  }, 20000));
  gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(uit::iterateUntil([&] { return dialog->folderLabel().get_text() == chosen.string(); }, 20000));
  EXPECT_EQ(dialog->model().folder(), chosen.string());
  delete dialog;
  uit::drain();
}

}  // namespace
}  // namespace veltra::match_analysis::video_export
