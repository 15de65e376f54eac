#pragma once
// A scrolled window's holder of one widget that draws it straight into the frame. The toolkit's own viewport keeps
// a picture of its content a little larger than what shows, and repaints all of it once the content changes: a
// table whose every cell changes at once paints the cells past the edge too, clears the picture and copies it over
// the frame each time.

#include <gtkmm/layout.h>

namespace veltra::platform::ui {

class DirectViewport : public Gtk::Layout {
 public:
  DirectViewport();

  // The one widget held, at the top left; the one held before, if any, leaves.
  void hold(Gtk::Widget& child);
  void release();
  Gtk::Widget* held() const { return child_; }

 protected:
  // As the toolkit's viewport: the held widget's sizes, and at least the size shown.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_remove(Gtk::Widget* child) override;

 private:
  Gtk::Widget* child_ = nullptr;
};

}  // namespace veltra::platform::ui
