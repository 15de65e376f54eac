#include "veltra/assets_manager/folder_picker.h"
#include "veltra/platform/ui/signal_handlers.h"

#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

#include <cctype>
#include <filesystem>

namespace veltra::assets_manager {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace async = platform::async;

namespace {

// Shows the chooser and answers what `read` makes of it once the user answers (nothing when cancelled).
template <class T, class Read>
async::Future<std::optional<T>> runChooser(Glib::RefPtr<Gtk::FileChooserNative> chooser, Gtk::Window* parent, Read read) {
  if (parent) chooser->set_transient_for(*parent);
  // Modal: a parent that is itself a modal dialog holds the toolkit's grab, which would keep input from a chooser
  // that is not.
  chooser->set_modal(true);
  async::Completer<std::optional<T>> done;
  auto future = done.future();
  // The chooser keeps itself alive through its handler until it answers, then lets go once the answer is handled.
  auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
  connectHandler(chooser->signal_response(), [held, done, read](int response) mutable {
    std::optional<T> answer;
    if (response == Gtk::RESPONSE_ACCEPT && *held) answer = read(*held);
    if (!done.isCompleted()) done.complete(std::move(answer));
    onIdleOnce([held] { held->reset(); });
  });
  chooser->show();
  return future;
}

}  // namespace

async::Future<std::optional<std::string>> FolderPickerServiceImpl::pickDirectory(std::string title,
                                                                                 Gtk::Window* parent) {
  auto chooser = Gtk::FileChooserNative::create(title, Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  return runChooser<std::string>(chooser, parent, [](const Glib::RefPtr<Gtk::FileChooserNative>& c) -> std::optional<std::string> {
    auto path = c->get_filename();
    if (path.empty()) return std::nullopt;
    return path;
  });
}

async::Future<std::optional<std::vector<PickedFile>>> pickFiles(std::string title, std::string filterName,
                                                                std::vector<std::string> extensions,
                                                                Gtk::Window* parent) {
  auto chooser = Gtk::FileChooserNative::create(title, Gtk::FILE_CHOOSER_ACTION_OPEN);
  chooser->set_select_multiple(true);
  auto filter = Gtk::FileFilter::create();
  std::string patterns;
  for (const auto& e : extensions) {
    filter->add_pattern("*." + e);
    std::string up = e;
    for (auto& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    filter->add_pattern("*." + up);
    patterns += (patterns.empty() ? "*." : ", *.") + e;
  }
  filter->set_name(patterns.empty() ? filterName : filterName + " (" + patterns + ")");
  chooser->add_filter(filter);
  using Files = std::vector<PickedFile>;
  return runChooser<Files>(chooser, parent, [](const Glib::RefPtr<Gtk::FileChooserNative>& c) -> std::optional<Files> {
    Files files;
    for (const auto& path : c->get_filenames()) {
      std::error_code ec;
      auto size = std::filesystem::file_size(path, ec);
      files.push_back(PickedFile{path, std::filesystem::path(path).filename().string(),
                                 ec ? 0 : static_cast<std::int64_t>(size)});
    }
    if (files.empty()) return std::nullopt;
    return files;
  });
}

}  // namespace veltra::assets_manager
