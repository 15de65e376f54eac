#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_view_controller.h"

#include <vector>

#include "veltra/core/shared/widgets/eyedropper.h"

namespace veltra::match_analysis::annotate {

void ToolbarMenuController::bind(std::function<void()> open, std::function<void()> close,
                                 std::function<bool()> isOpen) {
  open_ = std::move(open);
  close_ = std::move(close);
  isOpen_ = std::move(isOpen);
}

void ToolbarMenuController::unbind() {
  open_ = {};
  close_ = {};
  isOpen_ = {};
}

void ToolbarMenuController::open() {
  if (open_) open_();
}

void ToolbarMenuController::close() {
  if (close_) close_();
}

AnnotationsToolbarViewController::AnnotationsToolbarViewController()
    : eyedropper_(std::make_shared<core::EyedropperController>()) {}

AnnotationsToolbarViewController::~AnnotationsToolbarViewController() = default;

void AnnotationsToolbarViewController::setValue(AnnotationToolbarViewType value) {
  if (value == value_) return;
  value_ = value;
  // A listener may remove itself or others while being told.
  std::vector<ListenerId> ids;
  for (const auto& [id, _] : listeners_) ids.push_back(id);
  for (auto id : ids) {
    auto found = listeners_.find(id);
    if (found != listeners_.end()) {
      auto listener = found->second;
      listener();
    }
  }
}

AnnotationsToolbarViewController::ListenerId AnnotationsToolbarViewController::addListener(
    std::function<void()> listener) {
  ListenerId id = next_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void AnnotationsToolbarViewController::removeListener(ListenerId id) { listeners_.erase(id); }

void AnnotationsToolbarViewController::dispose() {
  eyedropper_->cancel();
  listeners_.clear();
  chromaMenu_.unbind();
  descriptionButton_ = nullptr;
}

}  // namespace veltra::match_analysis::annotate
