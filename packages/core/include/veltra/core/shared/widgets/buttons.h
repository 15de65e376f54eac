#pragma once
// The application's buttons: filled primary actions (with a busy state or an icon), outlined secondary actions,
// and a segmented choice whose pill slides to the chosen segment.

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/icon_data.h"
#include "veltra/platform/ui/animation.h"

namespace Gtk {
class Box;
class Label;
class Spinner;
}  // namespace Gtk

namespace veltra::core {

using PressedCallback = std::function<void()>;

class PrimaryButton : public Gtk::Button {
 public:
  PrimaryButton(const std::string& label, PressedCallback onPressed = {}, bool isLoading = false);
  // Without a callback the button is disabled.
  void setOnPressed(PressedCallback onPressed);
  // While loading it is disabled and shows a busy indicator instead of its label.
  void setLoading(bool loading);
  bool isLoading() const { return loading_; }

 private:
  void refresh();
  PressedCallback onPressed_;
  bool loading_;
  Gtk::Label* label_;
  Gtk::Spinner* spinner_;
};

class PrimaryIconButton : public Gtk::Button {
 public:
  PrimaryIconButton(const std::string& label, const IconData& icon, PressedCallback onPressed = {});
};

class SecondaryButton : public Gtk::Button {
 public:
  SecondaryButton(const std::string& label, PressedCallback onPressed = {});
};

class SecondaryIconButton : public Gtk::Button {
 public:
  SecondaryIconButton(const std::string& label, PressedCallback onPressed, const IconData& icon);
};

// The choices are given by their labels and keys; the owner maps them onto its own values.
class SegmentedButtonView : public Gtk::Overlay {
 public:
  static constexpr int kTrackMargin = 4;
  SegmentedButtonView(std::vector<std::string> labels, std::vector<std::string> keys, int selected,
                      std::function<void(int)> onSelected, std::shared_ptr<platform::ui::FrameClock> clock = nullptr);
  // The screen passes the new choice back in; the pill then slides there.
  void setSelected(int index);
  int selected() const { return selected_; }
  // New labels (same count): the pill follows the new widths after the next frame.
  void setLabels(const std::vector<std::string>& labels);
  Gtk::Button* segment(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }
  // Where the pill is drawn now, relative to the track.
  double pillLeft() const;
  double pillWidth() const;

 protected:
  // As large as the row of segments (the pill below them asks for nothing).
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

 private:
  void updatePosition();
  void schedulePosition();

  std::function<void(int)> onSelected_;
  int selected_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  Gtk::DrawingArea pill_;
  Gtk::Box* row_;
  std::vector<Gtk::Button*> buttons_;
  std::shared_ptr<platform::ui::AnimationController> motion_;
  double fromLeft_ = 0, fromWidth_ = 0, toLeft_ = 0, toWidth_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <class T>
class SlidingSegmentedButton : public SegmentedButtonView {
 public:
  SlidingSegmentedButton(std::vector<T> segments, T selected, std::function<void(T)> onSelected,
                         std::function<std::string(const T&)> labelBuilder,
                         std::function<std::string(const T&)> keyBuilder,
                         std::shared_ptr<platform::ui::FrameClock> clock = nullptr)
      : SegmentedButtonView(map(segments, labelBuilder), map(segments, keyBuilder), indexOf(segments, selected),
                            [segments, onSelected](int i) { onSelected(segments.at(static_cast<std::size_t>(i))); },
                            std::move(clock)),
        segments_(std::move(segments)) {}

  void setSelectedValue(const T& value) { setSelected(indexOf(segments_, value)); }

 private:
  static std::vector<std::string> map(const std::vector<T>& items, const std::function<std::string(const T&)>& f) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(f(item));
    return out;
  }
  static int indexOf(const std::vector<T>& items, const T& value) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i] == value) return static_cast<int>(i);
    }
    return 0;
  }
  std::vector<T> segments_;
};

}  // namespace veltra::core
