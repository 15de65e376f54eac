#pragma once
// Asking the user for a folder or for files with the desktop's chooser.

#include <optional>
#include <string>
#include <vector>

#include "veltra/assets_manager/assets_service.h"

#include "veltra/platform/async/future.h"

namespace Gtk {
class Window;
}

namespace veltra::assets_manager {

class FolderPickerService {
 public:
  virtual ~FolderPickerService() = default;
  // The chosen folder's path; nothing when the chooser is closed without one. With `parent`, the chooser stays
  // above it.
  virtual platform::async::Future<std::optional<std::string>> pickDirectory(std::string title,
                                                                            Gtk::Window* parent = nullptr) = 0;
};

class FolderPickerServiceImpl final : public FolderPickerService {
 public:
  platform::async::Future<std::optional<std::string>> pickDirectory(std::string title, Gtk::Window* parent) override;
};

// Files of the given extensions (in either case), several at once; nothing when the chooser is closed without any.
// The chooser is titled `title`, its one filter is named `filterName` followed by the patterns, and it is modal
// above `parent`'s window.
platform::async::Future<std::optional<std::vector<PickedFile>>> pickFiles(std::string title, std::string filterName,
                                                                          std::vector<std::string> extensions,
                                                                          Gtk::Window* parent);

}  // namespace veltra::assets_manager
