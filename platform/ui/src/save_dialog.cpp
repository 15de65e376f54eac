#include "veltra/platform/ui/save_dialog.h"

#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

#include <glib.h>

#include <memory>

#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::platform::ui {

std::string userDocumentsFolder() {
  const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return g_get_home_dir();
}

async::Future<std::optional<std::string>> chooseSavePath(Gtk::Window* parent, SaveDialogOptions options) {
  auto chooser = Gtk::FileChooserNative::create(options.title, Gtk::FILE_CHOOSER_ACTION_SAVE, options.acceptLabel,
                                                options.cancelLabel);
  if (parent) chooser->set_transient_for(*parent);
  // Modal: a parent that is itself a modal dialog holds the toolkit's grab, which would keep input from it.
  chooser->set_modal(true);
  chooser->set_do_overwrite_confirmation(true);
  // Without a folder the toolkit proposes the program's working folder.
  chooser->set_current_folder(options.folder.value_or(userDocumentsFolder()));
  chooser->set_current_name(options.suggestedName);
  if (!options.patterns.empty()) {
    auto filter = Gtk::FileFilter::create();
    for (const auto& pattern : options.patterns) filter->add_pattern(pattern);
    filter->set_name(options.filterName);
    chooser->add_filter(filter);
  }
  async::Completer<std::optional<std::string>> done;
  auto future = done.future();
  // The chooser keeps itself alive through its handler until it answers, then lets go once the answer is handled.
  auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
  connectHandler(chooser->signal_response(), [held, done](int response) mutable {
    std::optional<std::string> path;
    if (response == Gtk::RESPONSE_ACCEPT && *held) {
      auto name = (*held)->get_filename();
      if (!name.empty()) path = name;
    }
    if (!done.isCompleted()) done.complete(std::move(path));
    onIdleOnce([held] { held->reset(); });
  });
  chooser->show();
  return future;
}

}  // namespace veltra::platform::ui
