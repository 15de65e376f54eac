#pragma once
// Where an export starts: the configuration the dialog collects (a folder and a name, Start only when both are
// usable), and what the button does with it: launch, wait for the session's result, tell it in a snack bar.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presentation/models/playable_annotated.h"
#include "video_export/session/export_session.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::match_analysis::video_export {

enum class ExportDestination { folder, assetsManager };

struct ExportConfiguration {
  std::string fileName;
  std::string destinationFolder;
  friend bool operator==(const ExportConfiguration&, const ExportConfiguration&) = default;
};

struct ExportDialogTexts {
  std::string header, destination, folderTitle, folderDescription, galleryTitle, galleryDescription, saveLocation,
      selectFolder, select, fileName, mandatory, cancel, start;
  static ExportDialogTexts forLanguage(bool portuguese);
};

// The dialog's state: destination, chosen folder and name; not remembered between openings.
class ExportConfigurationModel {
 public:
  explicit ExportConfigurationModel(bool portuguese = false) : portuguese_(portuguese) {}

  ExportDestination destination() const { return destination_; }
  const std::optional<std::string>& folder() const { return folder_; }
  const std::string& name() const { return name_; }

  // The gallery is shown but cannot be chosen.
  void chooseDestination(ExportDestination d) {
    if (d == ExportDestination::folder) destination_ = d;
  }
  // A chooser that returned nothing keeps the previous folder.
  void folderChosen(std::optional<std::string> folder) {
    if (folder && !folder->empty()) folder_ = std::move(folder);
  }
  // Input stops at 100 characters.
  void setName(std::string name);
  // Why the typed name cannot be used as a file name, when it cannot.
  std::optional<std::string> nameProblem() const;
  bool canStart() const;
  // What Start waits for while it cannot be used: the folder, the name, or what is wrong with the name.
  std::optional<std::string> startHint() const;
  // The configuration when Start can be used.
  std::optional<ExportConfiguration> start() const;

 private:
  bool portuguese_;
  ExportDestination destination_ = ExportDestination::folder;
  std::optional<std::string> folder_;
  std::string name_;
};

std::string trimmedName(const std::string& name);

using ExportLaunchFunction = std::function<platform::async::Future<std::shared_ptr<VideoExportSession>>(
    std::vector<presentation::PlayableAnnotatedPtr> cuts, std::string destinationDirectory, std::string fileName,
    std::optional<VideoEncoderBackend> forcedEncoder)>;

// The launch a button uses: the windows of its window with their router and the module's storage folder, a new
// launcher each time.
ExportLaunchFunction desktopExportLaunch(std::shared_ptr<ExportWindowsPort> windows,
                                         std::shared_ptr<ExportMessageRouter> router,
                                         std::function<platform::async::Future<std::string>()> matchAnalysisDir);

// The window's export windows with its one router (made on first use, kept in the locator) and its folder
// chooser; nothing when the window has no export windows.
std::optional<VideoExportServices> videoExportServicesOf(platform::locator::Locator& locator);

// "Video exported", "Video export failed" or "Export cancelled".
std::string exportResultText(const VideoExportResult& result, bool portuguese);

struct ExportButtonActions {
  std::function<platform::async::Future<std::optional<ExportConfiguration>>()> openDialog;
  ExportLaunchFunction launch;
  // Whether the button is still on screen.
  std::function<bool()> mounted;
  std::function<void(const std::string&)> showSnackBar;
  bool portuguese = false;
};

// The button's press: dialog, launch, result; a failure to launch or to wait is a failed export.
platform::async::Future<void> runExportFromButton(ExportButtonActions actions,
                                                  std::vector<presentation::PlayableAnnotatedPtr> cuts);

}  // namespace veltra::match_analysis::video_export
