#pragma once
// The cut's description beside the timeline: a text area committed when it loses the focus or goes away, with a
// button that hides it. A description that changes elsewhere replaces the text unless the user is typing in it.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <functional>
#include <string>

namespace veltra::match_analysis::annotate {

// The description as the field and the ghost can show it: bytes that are not UTF-8 become U+FFFD.
std::string displayableDescription(const std::string& description);

class VideoCutDescriptionView : public Gtk::Box {
 public:
  static constexpr int kWidth = 402;

  VideoCutDescriptionView(std::string description, bool portuguese, std::function<void(const std::string&)> commit,
                          std::function<void()> hide);
  ~VideoCutDescriptionView() override;

  // The description the editor holds now.
  void setDescription(const std::string& description);
  std::string text() const;
  Gtk::TextView& field() { return field_; }
  Gtk::Button& hideButton() { return hide_; }
  Gtk::Label& hint() { return hint_; }

 private:
  void commitIfChanged();
  void showHint();

  std::string given_;
  // What the field was given to show (`given_` made displayable): only a change from it is stored.
  std::string shown_;
  std::function<void(const std::string&)> commit_;
  std::function<void()> onHide_;
  Gtk::Overlay stack_;
  Gtk::ScrolledWindow scroller_;
  Gtk::TextView field_;
  Gtk::Label hint_;
  Gtk::Button hide_;
  Gtk::Label hideIcon_;
};

}  // namespace veltra::match_analysis::annotate
