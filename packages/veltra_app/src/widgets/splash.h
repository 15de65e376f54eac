#pragma once
// The screen every window shows before its first real view, and a vector picture drawn at a fixed size.

#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <optional>
#include <string>

#include "veltra/platform/ui/svg.h"

namespace veltra::app {

class SvgView : public Gtk::DrawingArea {
 public:
  // An asset path ("assets/icons/veltra_wordmark.svg"); a picture that cannot be read draws nothing.
  SvgView(const std::string& assetPath, int width, int height);
  bool loaded() const { return picture_.has_value(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::optional<platform::ui::SvgPicture> picture_;
};

class SplashScreen : public Gtk::EventBox {
 public:
  static constexpr const char* kIconAsset = "assets/icons/veltra_icon_blue_green.svg";
  SplashScreen();
  ~SplashScreen() override;
  SvgView& icon() { return *icon_; }
  Gtk::ProgressBar& progress() { return progress_; }
  // A line below the bar that tells what the start-up waits for; empty hides it.
  void setNotice(const std::string& text);
  std::string notice() const { return notice_.get_visible() ? std::string(notice_.get_text()) : std::string(); }

 private:
  SvgView* icon_ = nullptr;
  Gtk::ProgressBar progress_;
  Gtk::Label notice_;
  sigc::connection pulse_;
};

}  // namespace veltra::app
