#pragma once
// Three controls that modules place in their screens: a row of actions that keeps what fits on one line and puts
// the rest behind an expand arrow, a name edited in place, and a searchable checklist that associates items with
// something (tags with an artifact, dividers as destinations).

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/tooltips.h"

namespace veltra::platform::ui {
class AnimationController;
}

namespace veltra::core {

class LoadedLocalizations;
class PrimaryButton;
class SearchWidget;

// --- rules ----------------------------------------------------------------------------------------------------

// How many items stay on a line of `available` width: the first always; each next one while it fits with room
// for the expand button (unless it is the last); the first that does not fit ends the line.
std::size_t expandableKeptCount(const std::vector<double>& widths, double available, double buttonWidth = 32,
                                double gap = 8);
// The expanded block's height for the hidden items' widths: their lines estimated with a gap of 12, at most
// `maxRows` lines shown; 0 when nothing is hidden.
double expandedBlockHeight(const std::vector<double>& hiddenWidths, double available, double itemHeight, int maxRows);

// White space trimmed at both ends.
std::string trimmedName(const std::string& text);

// The associated ids: the initial ones not toggled since, then the toggled ones that were not initial.
std::vector<Tsid> associatedSelection(const std::vector<Tsid>& initialSelectedIds, const std::vector<Tsid>& changedIds);
// Whether the two lists hold different sets of ids.
bool associationChanged(const std::vector<Tsid>& initialSelectedIds, const std::vector<Tsid>& currentIds);

using NameValidator = std::function<std::optional<std::string>(const std::string&)>;

// What the checklist shows for a selection and a search text.
struct AssociatedItemsListing {
  bool offerCreate = false;
  std::vector<ManageAssociatedItemAdapterModel> selected;    // ticked, in the order of the items
  std::vector<ManageAssociatedItemAdapterModel> unselected;  // under the heading
  bool divider = false;
};
AssociatedItemsListing associatedItemsListing(const std::vector<ManageAssociatedItemAdapterModel>& items,
                                              const std::vector<Tsid>& selection,
                                              const std::optional<std::string>& query,
                                              const NameValidator& nameValidator);

// --- expandable actions ---------------------------------------------------------------------------------------

class ExpandableActionsView : public Gtk::Box {
 public:
  // The widgets are the actions in display order; the view keeps them alive.
  ExpandableActionsView(std::vector<Gtk::Widget*> items, int maxExpandedRows, EdgeInsets padding);
  ~ExpandableActionsView() override;

  bool expanded() const { return expanded_; }
  void setExpanded(bool expanded);
  std::size_t keptCount() const { return kept_; }
  Gtk::Button& expandButton() { return expandButton_; }
  // The expanded block's height as computed for the last layout.
  double blockHeight() const { return blockHeight_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  // At least the first item and the expand button: the rest can wait behind it. The same in a row that asks
  // for a height first.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;

 private:
  void place(std::size_t kept, double blockHeight);

  std::vector<Gtk::Widget*> items_;
  int maxRows_;
  EdgeInsets padding_;
  bool expanded_ = false;
  std::size_t kept_;
  double blockHeight_ = 0;
  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box kept_box_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button expandButton_;
  Gtk::DrawingArea arrow_;
  Gtk::Revealer block_;
  Gtk::ScrolledWindow scroller_;
  Gtk::FlowBox hidden_;
  std::shared_ptr<platform::ui::AnimationController> turn_;
  bool placing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <class T>
class ExpandableActionsWidget : public ExpandableActionsView {
 public:
  ExpandableActionsWidget(const std::vector<T>& items, const std::function<Gtk::Widget*(const T&, int)>& itemBuilder,
                          int maxExpandedRows = 4, EdgeInsets padding = {})
      : ExpandableActionsView(build(items, itemBuilder), maxExpandedRows, padding) {}

 private:
  static std::vector<Gtk::Widget*> build(const std::vector<T>& items,
                                         const std::function<Gtk::Widget*(const T&, int)>& itemBuilder) {
    std::vector<Gtk::Widget*> out;
    for (std::size_t i = 0; i < items.size(); ++i) out.push_back(itemBuilder(items[i], static_cast<int>(i)));
    return out;
  }
};

// --- editable name --------------------------------------------------------------------------------------------

// A row as wide as it is given up to a greatest width, which it asks for whole; never narrower than its content
// needs.
class CappedWidthBox : public Gtk::Box {
 public:
  CappedWidthBox(Gtk::Orientation orientation, int spacing, int maxWidth)
      : Gtk::Box(orientation, spacing), maxWidth_(maxWidth) {}
  int maxWidth() const { return maxWidth_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  int maxWidth_;
};

struct EditableNameOptions {
  std::string name;
  // The trimmed name on confirm, nothing on cancel.
  std::function<void(std::optional<std::string>)> onDone;
  NameValidator validator;
  int maxLength = 255;
  double maxWidth = 400;  // the greatest width; narrower when less is given
  double iconSize = 24;
  double iconButtonPadding = 8;
};

class EditableNameWidget : public Gtk::Box {
 public:
  explicit EditableNameWidget(EditableNameOptions options);
  Gtk::Entry& entry() { return entry_; }
  Gtk::Button& confirmButton() { return confirm_; }
  Gtk::Button& cancelButton() { return cancel_; }
  // The validator's message on screen, empty when none.
  std::string errorText() const { return error_.get_visible() ? std::string(error_.get_text()) : std::string(); }
  void confirm();
  void cancel();

 private:
  EditableNameOptions options_;
  // The field and its two buttons, up to maxWidth: the field fills what the buttons leave.
  CappedWidthBox row_;
  Gtk::Entry entry_;
  Gtk::Button confirm_, cancel_;
  Gtk::Label error_;
  bool done_ = false;
};

// --- associated items -----------------------------------------------------------------------------------------

struct ManageAssociatedItemsOptions {
  std::vector<ManageAssociatedItemAdapterModel> items;
  std::vector<Tsid> initialSelectedIds;
  std::vector<Tsid> changedIds;
  std::string associateTitle;
  std::function<void(const ManageAssociatedItemAdapterModel&, bool selected)> onItemToggled;
  // Given: an apply button labelled applyLabel.
  std::function<void(const std::vector<Tsid>& initialIds, const std::vector<Tsid>& currentIds)> onApply;
  std::string applyLabel;
  std::function<void(const std::string& name)> onCreate;
  std::vector<InputFormatter> inputFormatters;
  NameValidator nameValidator;
};

// One line of the checklist: icon, name (with its whole text in a tooltip when cut) and a check box.
class SelectableItemWidget : public Gtk::EventBox {
 public:
  SelectableItemWidget(const ManageAssociatedItemAdapterModel& item, bool selected, std::function<void()> onTap);
  bool selected() const { return selected_; }

 private:
  bool selected_;
};

class ManageAssociatedItemsWidget : public Gtk::Box {
 public:
  ManageAssociatedItemsWidget(ManageAssociatedItemsOptions options, std::shared_ptr<const LoadedLocalizations> texts);
  ~ManageAssociatedItemsWidget() override;
  // The owner's new configuration after a change; another initial list re-derives the selection.
  void update(ManageAssociatedItemsOptions options);

  const std::vector<Tsid>& currentSelectedItemsIds() const { return selection_; }
  SearchWidget& searchField() { return *search_; }
  // The apply button, or null without onApply.
  PrimaryButton* applyButton() { return apply_; }
  Gtk::Widget* createLine() const { return createLine_; }
  SelectableItemWidget* lineOf(Tsid id) const;

 private:
  void rebuild();
  void toggle(const ManageAssociatedItemAdapterModel& item);

  ManageAssociatedItemsOptions options_;
  std::shared_ptr<const LoadedLocalizations> texts_;
  std::vector<Tsid> selection_;
  std::optional<std::string> query_;
  SearchWidget* search_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Widget* createLine_ = nullptr;
  std::vector<std::pair<Tsid, SelectableItemWidget*>> lines_;
  PrimaryButton* apply_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::core
