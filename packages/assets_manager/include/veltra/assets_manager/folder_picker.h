#pragma once
// Asking the user for a folder with the desktop's directory chooser.

#include <optional>
#include <string>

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

}  // namespace veltra::assets_manager
