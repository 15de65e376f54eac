#pragma once
// The editor's view switch (the timeline or the configurations toolbar above the stage) and the helpers the whole
// editor shares: where the description toggle stands, the chroma-key menu and the eyedropper. The editor frame
// owns one and disposes it with itself.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace Gtk {
class Widget;
}

namespace veltra::core {
class EyedropperController;
}

namespace veltra::match_analysis::annotate {

enum class AnnotationToolbarViewType { editor, timeline };

// Opens and closes one menu; the menu's owner binds it.
class ToolbarMenuController {
 public:
  void bind(std::function<void()> open, std::function<void()> close, std::function<bool()> isOpen);
  void unbind();
  void open();
  void close();
  bool isOpen() const { return isOpen_ && isOpen_(); }

 private:
  std::function<void()> open_, close_;
  std::function<bool()> isOpen_;
};

class AnnotationsToolbarViewController {
 public:
  AnnotationsToolbarViewController();
  ~AnnotationsToolbarViewController();

  AnnotationToolbarViewType value() const { return value_; }
  // Listeners hear only real changes.
  void setValue(AnnotationToolbarViewType value);
  using ListenerId = std::uint64_t;
  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);

  // The description toggle's button, so the description panel can find where it stands.
  Gtk::Widget* descriptionButton() const { return descriptionButton_; }
  void setDescriptionButton(Gtk::Widget* button) { descriptionButton_ = button; }
  ToolbarMenuController& chromaMenu() { return chromaMenu_; }
  const std::shared_ptr<core::EyedropperController>& eyedropper() const { return eyedropper_; }

  // Stops colour sampling, then drops the listeners.
  void dispose();

 private:
  AnnotationToolbarViewType value_ = AnnotationToolbarViewType::timeline;
  std::map<ListenerId, std::function<void()>> listeners_;
  ListenerId next_ = 1;
  Gtk::Widget* descriptionButton_ = nullptr;
  ToolbarMenuController chromaMenu_;
  std::shared_ptr<core::EyedropperController> eyedropper_;
};

}  // namespace veltra::match_analysis::annotate
