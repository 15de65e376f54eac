#pragma once
// The floating bar over the video while several timeline items are selected in multiple-selection mode: deselect,
// rename (one item), group, associate with a group through the search pop-up (or disassociate from the open one)
// and remove; Delete and Backspace remove too, unless the user is typing. And the search pop-up's content, which
// filters the cut's groups by name and can create one from the typed text.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popover.h>
#include <gtkmm/revealer.h>
#include <gtkmm/stack.h>

#include <map>
#include <memory>

#include "annotate_video_cut/widgets/annotations_toolbar/editor_toolbars_state.h"
#include "annotate_video_cut/widgets/annotations_toolbar/toolbar_buttons.h"
#include "veltra/platform/async/stream.h"

namespace veltra::core {
class KeyboardShortcutsScope;
}

namespace veltra::match_analysis::annotate {

class AnnotationGroupsSearch : public Gtk::Box {
 public:
  static constexpr int kWidth = 368;
  static constexpr int kHeight = 340;

  AnnotationGroupsSearch(const core::ColorScheme& scheme, const ToolbarTexts& texts,
                         std::function<void(const std::string& name)> create,
                         std::function<void(std::int64_t groupId)> associate);

  void setGroups(std::vector<SearchGroup> groups);
  // The text is lost when the pop-up closes.
  void clear() { field_.set_text(""); }

  Gtk::Entry& field() { return field_; }
  Gtk::Widget& fieldRow() { return *fieldRow_; }
  Gtk::Button& clearButton() { return *clear_; }
  Gtk::Widget& moveToLabel() { return *moveTo_; }
  Gtk::Button& createRow() { return createRow_; }
  bool showsCreateRow() const { return createPart_.get_visible_child_name() == "create"; }
  bool showsDivider() const { return divider_->get_visible(); }
  GroupSearchView::Area area() const { return view_.area; }
  // The group rows shown, in order.
  const std::vector<Gtk::Button*>& groupRows() const { return groupRows_; }
  const GroupSearchView& view() const { return view_; }

 private:
  void rebuild();

  core::ColorScheme scheme_;
  ToolbarTexts texts_;
  std::function<void(const std::string&)> create_;
  std::function<void(std::int64_t)> associate_;
  std::vector<SearchGroup> groups_;
  GroupSearchView view_;
  Gtk::Entry field_;
  Gtk::Widget* fieldRow_ = nullptr;
  Gtk::Button* clear_ = nullptr;
  Gtk::Widget* moveTo_ = nullptr;
  Gtk::Stack createPart_;
  Gtk::Button createRow_;
  Gtk::Label createTitle_;
  Gtk::Widget* divider_ = nullptr;
  Gtk::Stack area_;
  Gtk::Box matches_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL};
  std::vector<Gtk::Button*> groupRows_;
};

class AnnotationsSelectionModeWidget : public Gtk::Revealer {
 public:
  static constexpr int kFadeMs = 200;

  AnnotationsSelectionModeWidget(platform::async::Stream<EditorToolbarsState> states, EditorToolbarsState initial,
                                 const core::ColorScheme& scheme, const ToolbarTexts& texts,
                                 EditorToolbarsEvents events);
  ~AnnotationsSelectionModeWidget() override;

  void apply(const EditorToolbarsState& state);
  bool shown() const { return get_reveal_child(); }
  int statesApplied() const { return statesApplied_; }

  Gtk::Button& button(SelectionBarButton which) { return *buttons_.at(which); }
  const Gtk::Label& countLabel() const { return count_; }
  Gtk::Popover& associationMenu() { return menu_; }
  AnnotationGroupsSearch& search() { return *search_; }
  core::KeyboardShortcutsScope& shortcuts() { return *scope_; }

 private:
  void removeSelected();

  ToolbarTexts texts_;
  EditorToolbarsEvents events_;
  SelectionBarState state_;
  int statesApplied_ = 0;
  std::unique_ptr<core::KeyboardShortcutsScope> scope_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label count_;
  std::map<SelectionBarButton, Gtk::Button*> buttons_;
  std::map<SelectionBarButton, core::Color> colours_;
  Gtk::Popover menu_;
  std::unique_ptr<AnnotationGroupsSearch> search_;
  platform::async::StreamSubscription subscription_;
};

}  // namespace veltra::match_analysis::annotate
