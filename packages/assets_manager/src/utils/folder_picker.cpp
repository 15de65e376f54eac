#include "veltra/assets_manager/folder_picker.h"
#include "veltra/platform/ui/signal_handlers.h"

#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/window.h>

namespace veltra::assets_manager {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace async = platform::async;

async::Future<std::optional<std::string>> FolderPickerServiceImpl::pickDirectory(std::string title,
                                                                                 Gtk::Window* parent) {
  auto chooser = Gtk::FileChooserNative::create(title, Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  if (parent) chooser->set_transient_for(*parent);
  // Modal: a parent that is itself a modal dialog holds the toolkit's grab, which would keep input from a chooser
  // that is not.
  chooser->set_modal(true);
  async::Completer<std::optional<std::string>> done;
  auto future = done.future();
  // The chooser keeps itself alive through its handler until it answers, then lets go once the answer is handled.
  auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
  connectHandler(chooser->signal_response(), [held, done](int response) mutable {
    std::optional<std::string> folder;
    if (response == Gtk::RESPONSE_ACCEPT && *held) {
      auto path = (*held)->get_filename();
      if (!path.empty()) folder = path;
    }
    if (!done.isCompleted()) done.complete(folder);
    onIdleOnce([held] { held->reset(); });
  });
  chooser->show();
  return future;
}

}  // namespace veltra::assets_manager
