// The start's second reference: bare_window.cpp's page (the runner's window size and title; a title, a text field and
// a button in a box) drawn through the C++ bindings of the toolkit, as the runner's own widgets are, so that the
// bindings' and the C++ library's share of a start can be told from ours. With VELTRA_FIRST_SCREEN_FD set, it writes
// one line there once that page has drawn and the main loop is free to take keys, as the runner does.

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  Gtk::Main kit(argc, argv);
  Gtk::Window window;
  window.set_title("veltra");
  window.set_default_size(1280, 720);

  Gtk::Box page(Gtk::ORIENTATION_VERTICAL, 12);
  page.set_halign(Gtk::ALIGN_CENTER);
  page.set_valign(Gtk::ALIGN_CENTER);
  Gtk::Label title;
  title.set_markup("<span size='x-large' weight='bold'>No connection</span>");
  Gtk::Label message("The server cannot be reached. Check the network and try again.");
  message.set_line_wrap(true);
  Gtk::Entry entry;
  entry.set_placeholder_text("Email");
  Gtk::Button button("Try again");
  for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(&title), static_cast<Gtk::Widget*>(&message),
                         static_cast<Gtk::Widget*>(&entry), static_cast<Gtk::Widget*>(&button)}) {
    page.pack_start(*w, false, false, 0);
  }
  window.add(page);

  const char* fd = std::getenv("VELTRA_FIRST_SCREEN_FD");
  sigc::connection drawn;
  if (fd && *fd) {
    int noticeFd = std::atoi(fd);
    drawn = page.signal_draw().connect(
        [&drawn, noticeFd](const Cairo::RefPtr<Cairo::Context>&) {
          drawn.disconnect();
          Glib::signal_idle().connect_once([noticeFd] {
            static const char line[] = "screen\n";
            [[maybe_unused]] auto written = write(noticeFd, line, sizeof line - 1);
          });
          return false;
        },
        true);
  }
  window.show_all();
  entry.grab_focus();
  Gtk::Main::run(window);
  return 0;
}
