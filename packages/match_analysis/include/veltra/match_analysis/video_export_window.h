#pragma once
// The export window's start: a secondary window whose argument's "type" is "videoExport" runs this instead of
// the shell's own start-up. It needs only the windows, its chrome and a way to show its one screen.

#include <functional>
#include <memory>
#include <string>

#include "veltra/match_analysis/video_export_windows.h"
#include "veltra/platform/async/future.h"

namespace Gtk {
class Widget;
}

namespace veltra::match_analysis {

struct VideoExportWindowEnvironment {
  std::string argument;
  std::shared_ptr<ExportWindowsPort> windows;
  std::shared_ptr<ExportWindowChrome> chrome;
  // Shows a managed widget as the window's content.
  std::function<void(Gtk::Widget*)> show;
  // Portuguese texts; the desktop's language chooses when not given.
  std::optional<bool> portuguese;
};

class VideoExportWindowApp {
 public:
  // An argument that does not read closes the hidden window (telling the launching window when its id reads).
  static platform::async::Future<void> run(VideoExportWindowEnvironment environment);
};

// Whether a secondary window's argument asks for the export window.
bool isVideoExportArgument(const std::string& argument);

}  // namespace veltra::match_analysis
