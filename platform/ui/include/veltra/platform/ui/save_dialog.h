#pragma once
// The desktop's save-file dialog: a suggested name, the user's folder choice, and the toolkit's own question
// before an existing file is replaced.

#include <optional>
#include <string>
#include <vector>

#include "veltra/platform/async/future.h"

namespace Gtk {
class Window;
}

namespace veltra::platform::ui {

struct SaveDialogOptions {
  std::string title;
  std::string suggestedName;
  std::string acceptLabel;  // empty: the toolkit's own
  std::string cancelLabel;
  std::optional<std::string> folder;  // where it opens; the user's documents folder when none
  // Files shown; empty shows all. Patterns as "*.pdf".
  std::string filterName;
  std::vector<std::string> patterns;
};

// Where files the user saves are proposed by default: the desktop's documents folder, else the home folder (never
// the program's working folder).
std::string userDocumentsFolder();

// The path the user chose, or none when the dialog was cancelled. Modal over `parent` when given.
async::Future<std::optional<std::string>> chooseSavePath(Gtk::Window* parent, SaveDialogOptions options);

}  // namespace veltra::platform::ui
