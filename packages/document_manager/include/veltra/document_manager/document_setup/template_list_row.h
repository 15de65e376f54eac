#pragma once
// A row of the home's template list, painted whole by one widget: the kind's icon, the name (one line, cut with an
// ellipsis), the flat menu button and the rule under the row, where each used to be a widget of its own. The home
// builds the rows that fill the list before its first frame, and every child widget cost its style, size and
// drawing there. The button keeps a window of its own for the pointer, as the toolkit's button does, so the list
// selects and activates the row everywhere else.

#include <atkmm/object.h>
#include <gtkmm/listboxrow.h>
#include <pangomm/layout.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "veltra/platform/ui/painted_cells.h"

namespace veltra::document_manager {

// What every row of one list paints alike: the colours, the fonts and the flat button's style for each state,
// resolved once for the list rather than once per row.
class TemplateRowLook;

class TemplateListRow : public Gtk::ListBoxRow {
 public:
  static constexpr int kContentHeight = 56;

  // `menuName` names the menu button for the widget probe ("dm_template_menu:<id>").
  TemplateListRow(std::shared_ptr<TemplateRowLook> look, std::uint32_t iconCodePoint, std::string title,
                  std::string menuName);
  ~TemplateListRow() override;

  const std::string& title() const { return title_; }
  // The menu button's box and the rule's, in the row's coordinates, once the row is laid out.
  Gdk::Rectangle menuArea() const;
  Gdk::Rectangle ruleArea() const;
  // The font the name is painted in.
  Pango::FontDescription titleFont() const;
  // What the row paints, as the widget probe reports it: the icon, the name, the menu button.
  std::vector<platform::ui::PaintedCell> paintedCells() const;
  // A primary click released on the menu button.
  void onMenu(std::function<void()> open) { onMenu_ = std::move(open); }

  // The look of the rows of `list`, made for the first row and shared by the others.
  static std::shared_ptr<TemplateRowLook> lookFor(Gtk::Widget& list);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_realize() override;
  void on_unrealize() override;
  void on_map() override;
  void on_unmap() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  void on_grab_notify(bool wasGrabbed) override;
  void on_style_updated() override;
  // Named with the template when something first asks for it (the probe, a screen reader): made for every row at
  // once, the accessibles were most of a row's cost before the first frame.
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  struct Geometry;
  void ensureLayouts() const;
  // The row's own box: its CSS margin, border and padding around the content.
  Gtk::Border frame() const;
  void place(int width) const;
  int buttonWidth(int glyphWidth) const;
  // In the row's text colour, or as `style` draws a label.
  void paintGlyph(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Pango::Layout>& layout, int x, int y,
                  int w, int h, GtkStyleContext* style = nullptr) const;

  std::shared_ptr<TemplateRowLook> look_;
  std::uint32_t icon_;
  std::string title_;
  std::string menuName_;
  std::function<void()> onMenu_;
  mutable Glib::RefPtr<Pango::Layout> titleLayout_;
  mutable int titleNaturalW_ = 0, titleNaturalH_ = 0;
  mutable bool rightToLeft_ = false;
  // The serial of the list's font context the name was laid out in.
  mutable unsigned titleContextSerial_ = 0;
  mutable std::unique_ptr<Geometry> geometry_;
  GdkWindow* menuWindow_ = nullptr;
  bool hovered_ = false, pressed_ = false;
  bool accessibleNamed_ = false;
};

}  // namespace veltra::document_manager
