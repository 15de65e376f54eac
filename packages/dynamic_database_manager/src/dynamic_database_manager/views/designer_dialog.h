#pragma once
// The designer's modal dialogs: over the window of the view that opens them, transient for it; Enter confirms
// while the confirm button may be pressed, Escape, Cancel and the window's close button leave. A dialog deletes
// itself once it has answered.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <string>

namespace veltra::dynamic_database_manager {

class DesignerDialog : public Gtk::Dialog {
 public:
  DesignerDialog(Gtk::Widget& context, const std::string& title, const std::string& bodyKey);
  ~DesignerDialog() override = default;

 protected:
  Gtk::Box& body() { return *body_; }
  // Cancel, then the filled confirm button, at the end of a row below the body.
  void addActions(const std::string& cancelLabel, const std::string& cancelKey, const std::string& confirmLabel,
                  const std::string& confirmKey);
  Gtk::Button* confirmButton() { return confirm_; }
  // The dialog's answer; both are asked once at most.
  virtual void confirmed() = 0;
  virtual void left() = 0;
  // Takes the dialog away; it is deleted once its signal handlers have returned.
  void finish();
  bool finished() const { return finished_; }
  // Enter in a text field of the dialog confirms too.
  void confirmOnActivate(Gtk::Entry& entry);

 private:
  void confirm();
  void leave();
  Gtk::Box* body_;
  Gtk::Button* confirm_ = nullptr;
  bool finished_ = false;
};

// Puts `widget` on a faint tint of the primary colour with rounded corners, as a body's grouped choices sit.
void tintWithPrimary(Gtk::Widget& widget);

// A dim label of the dialog's body.
Gtk::Label* dialogLabel(const std::string& text, const char* cssClass = "body-medium");

}  // namespace veltra::dynamic_database_manager
