#pragma once
// Small building blocks that give the modules' screens one look: module headers, onboarding banners,
// placeholders and previews of artifacts, selection cards, badges, tinted pictures, shadows, a fading edge, a
// drag source, a horizontal context menu, option cards and radio buttons.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/stack.h>

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/models/color.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/core/shared/models/icon_data.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/platform/ui/svg.h"

namespace Gtk {
class Popover;
}

namespace veltra::core {

// The file of an asset path ("assets/x.svg") in the installed data folder beside the executable.
std::string assetFile(const std::string& assetPath);
// Tests and tools point asset paths at another folder (the source tree's assets).
void setAssetsRoot(std::string folder);

// A box that clips what it holds to its rounded corners (top-left, top-right, bottom-right, bottom-left).
class RoundedClip : public Gtk::Box {
 public:
  RoundedClip(double topLeft, double topRight, double bottomRight, double bottomLeft);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double radii_[4];
};

enum class FlexFit { loose, tight };

class SharedTopBar : public Gtk::Grid {
 public:
  SharedTopBar(const std::string& title, Gtk::Widget* middle, std::vector<Gtk::Widget*> actions, int middleFlex = 2,
               int actionsFlex = 2, FlexFit titleFit = FlexFit::loose);
  Gtk::Label& title() { return *title_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Gtk::Label* title_;
  Gtk::Widget* middle_ = nullptr;
  Gtk::Widget* actions_ = nullptr;
  int middleFlex_ = 2;
  int actionsFlex_ = 2;
};

class AssistantWidget : public Gtk::Box {
 public:
  AssistantWidget(platform::ui::SvgPicture illustration, Gtk::Widget* action, const std::string& title,
                  const std::string& description);
};

class ArtifactPlaceholderWidget : public Gtk::DrawingArea {
 public:
  static constexpr std::uint32_t kColor = 0xFF2364AA;
  ArtifactPlaceholderWidget(IconData icon, std::string text);
  // The scale the content is drawn at for an area: below 1 when it does not fit, never above.
  double scaleFor(double width, double height) const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

 private:
  std::pair<double, double> contentSize() const;
  IconData icon_;
  std::string text_;
};

class ArtifactPreviewWidget : public Gtk::Box {
 public:
  ArtifactPreviewWidget(Gtk::Widget* preview, const std::vector<std::pair<std::string, std::string>>& details);
};

class SelectableItemBuilder : public Gtk::Box {
 public:
  static constexpr int kWidth = 230;
  static constexpr int kHeight = 250;
  SelectableItemBuilder(const std::string& name, std::optional<DateTime> date, bool isSelected, Gtk::Widget* preview);
  Gtk::Label& nameLabel() { return *name_; }
  Gtk::Label* dateLabel() const { return date_; }
  // The check mark, shown while the item is selected.
  Gtk::Widget* checkMark() const { return check_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  // What a tap on the item does; the list that holds it delivers the tap. Whether the item has one.
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  bool tap();

 private:
  Gtk::Label* name_;
  Gtk::Label* date_ = nullptr;
  Gtk::Widget* check_ = nullptr;
  bool selected_ = false;
  std::function<void()> onTap_;
};

class RoundedCornerCard : public Gtk::Box {
 public:
  RoundedCornerCard(const std::string& title, const std::string& message, double elevation = 0, double radius = 12,
                    double borderWidth = 12);
};

// A circle at least `size` across around its text; it grows with the text and stays round.
class CircularBadge : public Gtk::Label {
 public:
  CircularBadge(const std::string& text, double size);
  // The decimal number in full, 32 across.
  static CircularBadge* count(long long n);
  double size() const { return size_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_CONSTANT_SIZE; }

 private:
  int diameter() const;
  double size_;
};

class FormFieldTitle : public Gtk::Box {
 public:
  FormFieldTitle(const std::string& title, int step);
};

struct FadingEdges {
  bool bottom = false;
  bool top = false;
};

// Draws its child through a vertical opacity gradient: the edges that are set fade out over `fadeExtent`.
class FadingEdgeMask : public Gtk::Box {
 public:
  struct Stop {
    double offset;
    double opacity;
    friend bool operator==(const Stop&, const Stop&) = default;
  };
  FadingEdgeMask(FadingEdges edges, double fadeExtent, Gtk::Widget* child);
  void setEdges(FadingEdges edges);
  // The stops of the gradient for a child of that height: 0, s, 1 - s, 1 with s = clamp(fade / h, 0, 0.5).
  static std::vector<Stop> gradientFor(double height, FadingEdges edges, double fadeExtent);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  FadingEdges edges_;
  double fadeExtent_;
};

// The vector picture with every painted pixel in `color`.
class ColoredSvg : public Gtk::DrawingArea {
 public:
  ColoredSvg(platform::ui::SvgPicture picture, Color color, int width = -1, int height = -1);
  // From an asset path ("assets/connectivity_on.svg"); the package's assets are installed with the others.
  static ColoredSvg* fromAsset(const std::string& assetPath, Color color, int width = -1, int height = -1,
                               const std::optional<std::string>& package = std::nullopt);
  void setPicture(platform::ui::SvgPicture picture);
  void setColor(Color color);
  Color color() const { return color_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  platform::ui::SvgPicture picture_;
  Color color_;
};

// Shows the four-way "move" cursor while the pointer is over the child.
class MouseRegionCustomCursor : public Gtk::EventBox {
 public:
  static constexpr const char* kCursorName = "move";
  explicit MouseRegionCustomCursor(Gtk::Widget* child);

 protected:
  void on_realize() override;
};

// The drag source of in-application drags: a press and a move start it (no long press). While it lasts the
// child's place shows `childWhenDragging` and the pointer carries `feedback`, held where the child was grabbed.
class DraggableView : public Gtk::Stack {
 public:
  struct Callbacks {
    std::function<void()> onDragStarted;
    std::function<void()> onDragEnd;
    std::function<void()> onDraggableCanceled;
  };
  // The drag target of these drags between widgets of the application.
  static constexpr const char* kTarget = "application/x-veltra-drag";
  DraggableView(std::any data, Gtk::Widget* feedback, Gtk::Widget* child, Gtk::Widget* childWhenDragging,
                Callbacks callbacks, int maxSimultaneousDrags = 1);
  ~DraggableView() override;
  bool dragging() const { return dragging_; }
  // Not public API of a drag: what the drop receives, by the number the drag carries.
  static const std::any* dataOfDrag(std::uint64_t id);

 private:
  std::any data_;
  Gtk::Widget* feedback_;
  Callbacks callbacks_;
  bool dragging_ = false;
  std::uint64_t id_;
};

template <class T>
class PlatformAwareDraggable : public DraggableView {
 public:
  PlatformAwareDraggable(T data, Gtk::Widget* feedback, Gtk::Widget* child, Gtk::Widget* childWhenDragging,
                         Callbacks callbacks = {}, int maxSimultaneousDrags = 1)
      : DraggableView(std::any(std::move(data)), feedback, child, childWhenDragging, std::move(callbacks),
                      maxSimultaneousDrags) {}
};

// The widget receives the application's drags of data of type T.
void acceptDraggedData(Gtk::Widget& widget, std::function<bool(const std::any& data)> onDrop);
template <class T>
void acceptDragged(Gtk::Widget& widget, std::function<void(const T&)> onDrop) {
  acceptDraggedData(widget, [onDrop = std::move(onDrop)](const std::any& data) {
    const T* value = std::any_cast<T>(&data);
    if (value) onDrop(*value);
    return value != nullptr;
  });
}

class HorizontalContextMenu;

class HorizontalContextMenuController {
 public:
  void show();
  void hide();
  bool isShowing() const;

 private:
  friend class HorizontalContextMenu;
  HorizontalContextMenu* menu_ = nullptr;
};

// Shows the child in place; a click (or a secondary click) on it offers the items side by side in a menu of
// `menuSize`, `menuSpacing` apart, while `menuEnabled`.
class HorizontalContextMenu : public Gtk::EventBox {
 public:
  using ItemsBuilder = std::function<std::vector<Gtk::Widget*>()>;
  HorizontalContextMenu(Gtk::Widget* child, ItemsBuilder items, std::pair<int, int> menuSize, double menuSpacing,
                        bool menuEnabled, HorizontalContextMenuController* controller = nullptr);
  ~HorizontalContextMenu() override;
  void showMenu();
  void hideMenu();
  bool isShowing() const { return menu_ != nullptr; }
  Gtk::Popover* menu() const { return menu_; }

 private:
  ItemsBuilder items_;
  std::pair<int, int> menuSize_;
  double menuSpacing_;
  bool menuEnabled_;
  HorizontalContextMenuController* controller_;
  Gtk::Popover* menu_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A card with a radio button above its label; the card is marked while its value is the group's.
class OneOptionView : public Gtk::EventBox {
 public:
  static constexpr int kHeight = 150;
  OneOptionView(double width, std::function<void()> onTap, bool selected, const std::string& label);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  Gtk::RadioButton& radio() { return radio_; }

 private:
  std::function<void()> onTap_;
  bool selected_;
  bool syncing_ = false;
  Gtk::RadioButton radio_;
  Gtk::RadioButton off_;  // holds the group's mark while this card is not chosen
};

template <class T>
class OneOption : public OneOptionView {
 public:
  OneOption(double width, std::function<void()> onTap, T value, T groupValue, const std::string& label)
      : OneOptionView(width, std::move(onTap), value == groupValue, label), value_(std::move(value)) {}
  void setGroupValue(const T& groupValue) { setSelected(value_ == groupValue); }
  const T& value() const { return value_; }

 private:
  T value_;
};

// The label of a radio button: body text in the secondary colour, 8 apart on both sides.
void styleRadioLabel(Gtk::RadioButton& button, const std::string& label);

// A radio button of the enclosing group followed by its label.
template <class T>
class RadioWithLabel : public Gtk::RadioButton {
 public:
  RadioWithLabel(Gtk::RadioButton::Group& group, T value, const std::string& label)
      : Gtk::RadioButton(group), value_(std::move(value)) {
    styleRadioLabel(*this, label);
  }
  const T& value() const { return value_; }

 private:
  T value_;
};

// The grey block of a page preview.
class CustomContainer : public Gtk::Box {
 public:
  CustomContainer();
};

enum class ShadowType { cellShadow, floatMenuShadow };
std::vector<BoxShadow> boxShadow(ShadowType type);
// As a CSS box-shadow value.
std::string cssBoxShadow(const std::vector<BoxShadow>& shadows);

}  // namespace veltra::core
