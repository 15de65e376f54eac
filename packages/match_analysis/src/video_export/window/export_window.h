#pragma once
// The export window's one screen: heading, file name, the bar and the status line with Cancel, or the error
// view with Close. The export host has nothing to show; it runs beside the screen.

#include <gtkmm.h>

#include <memory>

#include "video_export/window/export_progress.h"

namespace veltra::match_analysis::video_export {

class VideoExportProgressScreen : public Gtk::Box {
 public:
  explicit VideoExportProgressScreen(std::shared_ptr<VideoExportProgressController> controller);
  ~VideoExportProgressScreen() override;

  const std::shared_ptr<VideoExportProgressController>& controller() const { return controller_; }
  // For tests: what the screen shows.
  Gtk::ProgressBar& bar() { return bar_; }
  Gtk::Label& status() { return status_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Label& errorText() { return errorText_; }
  bool showsError() const { return stack_.get_visible_child_name() == "error"; }

 private:
  void refresh();
  bool pulse();

  std::shared_ptr<VideoExportProgressController> controller_;
  Gtk::Stack stack_;
  Gtk::Box progress_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label heading_, fileName_, status_;
  Gtk::ProgressBar bar_;
  Gtk::Button cancel_;
  Gtk::Box error_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Image errorIcon_;
  Gtk::Label errorTitle_, errorText_;
  Gtk::Button close_;
  sigc::connection pulsing_;
};

}  // namespace veltra::match_analysis::video_export
