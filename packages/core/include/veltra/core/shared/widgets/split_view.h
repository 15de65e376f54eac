#pragma once
// Two areas side by side with a vertical splitter between them that the user drags to share the width.

#include <gtkmm/container.h>
#include <gtkmm/drawingarea.h>

#include <memory>

namespace veltra::platform::ui {
class AnimationController;
}

namespace veltra::core {

struct SplitLayout {
  double left = 0;          // width of the left area
  double splitterLeft = 0;  // where the splitter starts
  double right = 0;         // width of the right area
  friend bool operator==(const SplitLayout&, const SplitLayout&) = default;
};
// The splitter's centre at ratio × width; areas never narrower than 0.
SplitLayout verticalSplitLayout(double width, double ratio, double splitterWidth = 10);
// The ratio for a pointer at `pointerX` (screen) over a view whose left edge is at `viewLeft` (screen).
double splitRatioForPointer(double pointerX, double viewLeft, double width, double minRatio, double maxRatio);

// The strip between the areas: invisible until hovered or dragged, then a line and a grip in the primary colour.
class SplitterHandle : public Gtk::DrawingArea {
 public:
  explicit SplitterHandle(double width);
  void setActive(bool active);
  bool isHovered() const { return hovered_; }
  bool isHighlighted() const { return hovered_ || active_; }
  // 0 when plain, 1 when highlighted; between while it fades.
  double highlight() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void update();
  bool hovered_ = false;
  bool active_ = false;
  std::shared_ptr<platform::ui::AnimationController> fade_;
};

class VerticalSplitView : public Gtk::Container {
 public:
  VerticalSplitView(Gtk::Widget& leftChild, Gtk::Widget& rightChild, double initialRatio = 0.5, double minRatio = 0.2,
                    double maxRatio = 0.8, double splitterWidth = 10);
  ~VerticalSplitView() override;

  double ratio() const { return ratio_; }
  bool isDragging() const { return dragging_; }
  // Read again at the next drag.
  void setMaxRatio(double maxRatio) { maxRatio_ = maxRatio; }
  SplitterHandle& splitter() { return handle_; }

 protected:
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  GType child_type_vfunc() const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void dragTo(double pointerXRoot);

  Gtk::Widget* left_;
  Gtk::Widget* right_;
  SplitterHandle handle_;
  double ratio_;
  double minRatio_;
  double maxRatio_;
  double splitterWidth_;
  bool dragging_ = false;
};

}  // namespace veltra::core
