// Where the save dialog proposes to put a file when the caller names no folder: the user's documents folder, never
// the folder the program was started in.

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "veltra/platform/ui/save_dialog.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::platform::ui {
namespace {

namespace fs = std::filesystem;

struct DefaultFolders : ::testing::Test {
  static void SetUpTestSuite() { testing::initToolkit(); }
  DefaultFolders() {
    // The program runs from a folder of its own, as it does when started from its build or install folder.
    fs::create_directories(workingFolder);
    previous = fs::current_path();
    fs::current_path(workingFolder);
  }
  ~DefaultFolders() override { fs::current_path(previous); }

  fs::path workingFolder = fs::path(::testing::TempDir()) / "veltra-default-folders-cwd";
  fs::path previous;
};

template <class T>
T* shownToplevel(bool (*is)(gpointer)) {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (is(w->gobj()) && w->get_visible()) return reinterpret_cast<T*>(w->gobj());
  }
  return nullptr;
}
bool isFileChooser(gpointer p) { return GTK_IS_FILE_CHOOSER(p); }

TEST_F(DefaultFolders, TheSaveDialogProposesTheDocumentsFolderWhenTheCallerNamesNone) {
  const std::string documents = userDocumentsFolder();
  ASSERT_TRUE(fs::is_directory(documents)) << documents;
  ASSERT_NE(fs::canonical(documents), fs::canonical(fs::current_path()));

  SaveDialogOptions options;
  options.title = "Save";
  options.suggestedName = "report.pdf";
  auto answer = chooseSavePath(nullptr, options);
  GtkFileChooser* chooser = nullptr;
  ASSERT_TRUE(testing::iterateUntil([&] { return (chooser = shownToplevel<GtkFileChooser>(isFileChooser)) != nullptr; }))
      << "no save dialog";
  gchar* folder = gtk_file_chooser_get_current_folder(chooser);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(fs::canonical(folder), fs::canonical(documents));
  g_free(folder);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(testing::iterateUntil([&] { return answer.isCompleted(); }));
}

}  // namespace
}  // namespace veltra::platform::ui
