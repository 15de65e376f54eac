#pragma once
// Children laid out like words: left to right, each line as full as it can be, a child that does not fit opening the
// next line, each line's children centred on the line. The toolkit's flow box lines its children up in columns,
// which splits a sentence made of words and controls into a table.

#include <gtkmm/container.h>

#include <vector>

namespace veltra::platform::ui {

struct WrapItem {
  int width = 0;   // natural width, cut to the line's width when wider
  int height = 0;  // height at that width
};

struct WrapPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WrapPlace&, const WrapPlace&) = default;
};

// Where each item goes in a line `lineWidth` wide, `spacing` between neighbours and `runSpacing` between lines.
std::vector<WrapPlace> wrapLayout(const std::vector<WrapItem>& items, int lineWidth, int spacing, int runSpacing);
// The height the items take in such a line (0 without items).
int wrapHeight(const std::vector<WrapItem>& items, int lineWidth, int spacing, int runSpacing);

class WrapBox : public Gtk::Container {
 public:
  explicit WrapBox(int spacing = 4, int runSpacing = 4);
  ~WrapBox() override;

  std::vector<Gtk::Widget*> children() const { return children_; }
  // The widest the box asks to be (none below 0): past it the children wrap rather than widen what holds the box.
  void setNaturalWidthLimit(int width);

 protected:
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  GType child_type_vfunc() const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::vector<Gtk::Widget*> shown() const;
  std::vector<WrapItem> itemsFor(const std::vector<Gtk::Widget*>& widgets, int lineWidth) const;

  std::vector<Gtk::Widget*> children_;
  int spacing_;
  int runSpacing_;
  int naturalWidthLimit_ = -1;
};

}  // namespace veltra::platform::ui
