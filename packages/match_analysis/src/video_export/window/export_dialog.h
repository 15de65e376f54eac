#pragma once
// The export configuration dialog and the button that opens it.

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "presentation/widgets/choice_widget.h"
#include "veltra/match_analysis/presentation_save_thumbnail.h"
#include "video_export/window/export_button.h"

namespace veltra::match_analysis {
class MatchAnalysisServicePrivate;
}

namespace veltra::match_analysis::video_export {

// The desktop's directory chooser; nothing when closed without a folder.
using FolderPicker = std::function<platform::async::Future<std::optional<std::string>>(Gtk::Window* parent, std::string title)>;
FolderPicker folderPickerOf(std::shared_ptr<assets_manager::FolderPickerService> service);

class ExportConfigurationDialog : public Gtk::Dialog {
 public:
  ExportConfigurationDialog(Gtk::Window* parent, FolderPicker picker, bool portuguese);

  const ExportConfigurationModel& model() const { return model_; }
  Gtk::Entry& nameField() { return name_; }
  Gtk::Button& selectButton() { return select_; }
  Gtk::Button* startButton() { return start_; }
  Gtk::Label& folderLabel() { return folderText_; }
  presentation::ChoiceWidget<ExportDestination>& destinations() { return *destinations_; }
  // Completes with the configuration on Start, with nothing when closed otherwise.
  platform::async::Future<std::optional<ExportConfiguration>> result() const { return done_.future(); }

 private:
  void refresh();
  void finish(std::optional<ExportConfiguration> configuration);
  static platform::async::Future<void> selectFolder(ExportConfigurationDialog* self, std::shared_ptr<bool> alive);

  FolderPicker picker_;
  ExportDialogTexts texts_;
  ExportConfigurationModel model_;
  Gtk::Entry name_;
  Gtk::Label folderText_;
  Gtk::Label problem_;
  Gtk::Button select_;
  Gtk::Button* start_ = nullptr;
  presentation::ChoiceWidget<ExportDestination>* destinations_ = nullptr;
  platform::async::Completer<std::optional<ExportConfiguration>> done_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~ExportConfigurationDialog() override { *alive_ = false; }
};

// Opens the dialog modally over `parent`; the dialog goes when it completes.
platform::async::Future<std::optional<ExportConfiguration>> showExportConfigurationDialog(Gtk::Window* parent,
                                                                                          FolderPicker picker,
                                                                                          bool portuguese);

// The presentation's cuts at the time the button is pressed.
using ExportCutsSource = std::function<std::vector<presentation::PlayableAnnotatedPtr>()>;

class VideoExportButton : public Gtk::Button {
 public:
  VideoExportButton(std::vector<presentation::PlayableAnnotatedPtr> cuts, ExportLaunchFunction launch,
                    FolderPicker picker, bool portuguese);
  VideoExportButton(ExportCutsSource cuts, ExportLaunchFunction launch, FolderPicker picker, bool portuguese);
  ~VideoExportButton() override { *alive_ = false; }
  // The dialog it opened last, while open.
  ExportConfigurationDialog* openDialog() const { return dialog_; }

 private:
  ExportCutsSource cuts_;
  ExportLaunchFunction launch_;
  FolderPicker picker_;
  bool portuguese_;
  ExportConfigurationDialog* dialog_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The presentation header's export button over the window's services; nothing without the window's windows.
std::function<Gtk::Widget*(ExportCutsSource)> presentationExportButton(VideoExportServices services,
                                                                      std::shared_ptr<MatchAnalysisServicePrivate> module);

}  // namespace veltra::match_analysis::video_export
