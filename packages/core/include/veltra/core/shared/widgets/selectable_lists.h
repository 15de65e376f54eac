#pragma once
// Two lists the modules share: a table-like list with check boxes (one or several items chosen, each change
// reported to the owner), and a list the user reorders by dragging its items, over its own copy of them.

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/listbox.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/platform/ui/drag_drop.h"

namespace Gtk {
class Box;
class CheckButton;
class GestureDrag;
}  // namespace Gtk

namespace veltra::core {

// The check marks of a selectable list: entry 0 is the head row, entry i is row i - 1.
class SelectableListState {
 public:
  // Told once per row whose mark is set, in order: (row, selected).
  using Report = std::function<void(int row, bool selected)>;

  // Marks restart from the owner's choice; the head is marked when every row is (also with no rows).
  void reload(const std::vector<bool>& rowsSelected, bool showSelectAll, SelectionMode mode);
  const std::vector<bool>& selectedFlags() const { return flags_; }
  std::size_t rowCount() const { return flags_.empty() ? 0 : flags_.size() - 1; }
  // The head offers select-all only in multiple selection.
  bool showHeadCheckbox() const { return showCheckbox_; }
  bool isSingleSelection() const { return mode_ == SelectionMode::single; }

  // The check box of `entry` changed; none counts as false.
  void onCheckboxChanged(int entry, std::optional<bool> value, const Report& report);
  // A tap on a row entry (the head row has no tap action).
  void onRowTap(int entry, const Report& report);

 private:
  void clearOtherSelectionsInSingleMode(int entry, const Report& report);
  std::vector<bool> flags_;
  bool showCheckbox_ = false;
  SelectionMode mode_ = SelectionMode::multiple;
};

// The view over row indices; SelectableList maps them onto the owner's items.
class SelectableListView : public Gtk::ListBox {
 public:
  struct Rows {
    std::vector<std::string> headers;
    // One per row, or none; the list takes ownership of the views.
    std::vector<Gtk::Widget*> leadings;
    // The main text first, then one text per further column.
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> selected;
    bool showSelectAll = false;
    SelectionMode selectionMode = SelectionMode::multiple;
  };
  static constexpr double kHeadColumnWidth = 135;
  static constexpr double kRowColumnWidth = 100;

  explicit SelectableListView(SelectableListState::Report onSelectionChanged);
  // The owner's rebuild: the rows are made again and the marks restart from `selected`.
  void reload(Rows rows);
  const SelectableListState& state() const { return state_; }
  // Entry 0 is the head; its check box is null while select-all is not offered.
  Gtk::CheckButton* checkbox(int entry) const;
  Gtk::ListBoxRow* entryRow(int entry) const;

 protected:
  // While an event is reported, a rebuild by the owner waits until every report of that event has gone out.
  bool dispatching() const { return dispatching_; }
  void afterDispatch(std::function<void()> work) { pending_.push_back(std::move(work)); }

 private:
  void dispatch(const std::function<void()>& event);
  void refresh();
  SelectableListState::Report onSelectionChanged_;
  SelectableListState state_;
  bool dispatching_ = false;
  std::vector<std::function<void()>> pending_;
  std::vector<Gtk::ListBoxRow*> rows_;
  std::vector<Gtk::CheckButton*> checks_;
  bool syncing_ = false;
};

template <class T>
class SelectableList : public SelectableListView {
 public:
  SelectableList(std::vector<std::string> headers, std::vector<T> items, const std::vector<T>& selectedItems,
                 std::vector<Gtk::Widget*> leadings, std::vector<std::vector<std::string>> rows, bool showSelectAll,
                 std::function<void(const T&, bool)> onSelectionChanged,
                 SelectionMode selectionMode = SelectionMode::multiple)
      : SelectableListView([this](int row, bool selected) {
          if (onSelectionChanged_) onSelectionChanged_(items_.at(static_cast<std::size_t>(row)), selected);
        }),
        onSelectionChanged_(std::move(onSelectionChanged)) {
    update(std::move(headers), std::move(items), selectedItems, std::move(leadings), std::move(rows), showSelectAll,
           selectionMode);
  }

  // The owner's rebuild with its current choice.
  void update(std::vector<std::string> headers, std::vector<T> items, const std::vector<T>& selectedItems,
              std::vector<Gtk::Widget*> leadings, std::vector<std::vector<std::string>> rows, bool showSelectAll,
              SelectionMode selectionMode = SelectionMode::multiple) {
    if (dispatching()) {
      afterDispatch([this, headers, items, selectedItems, leadings, rows, showSelectAll, selectionMode] {
        update(headers, items, selectedItems, leadings, rows, showSelectAll, selectionMode);
      });
      return;
    }
    items_ = std::move(items);
    Rows r{std::move(headers), std::move(leadings), std::move(rows), {}, showSelectAll, selectionMode};
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
      bool chosen = false;
      if (i < items_.size()) {
        for (const auto& s : selectedItems) chosen = chosen || s == items_[i];
      }
      r.selected.push_back(chosen);
    }
    reload(std::move(r));
  }
  const std::vector<T>& items() const { return items_; }

 private:
  std::function<void(const T&, bool)> onSelectionChanged_;
  std::vector<T> items_;
};

// A drag that ended at (old, new) as the toolkit reports it (new counts the dragged item's own place): new is
// lowered by one past the old place, and the item moves when both are in range and differ. Answers the new index
// that the owner is told.
template <class T>
int applyReorder(std::vector<T>& items, int oldIndex, int newIndex) {
  if (oldIndex < newIndex) newIndex -= 1;
  if (oldIndex != newIndex && oldIndex >= 0) platform::ui::moveItem(items, oldIndex, newIndex);
  return newIndex;
}

// The view over positions; CachedReorderableListView keeps the items.
class ReorderableListView : public Gtk::EventBox {
 public:
  // Builds the view of entry `index`.
  using EntryBuilder = std::function<Gtk::Widget*(int index)>;
  // Told when a drag ends, with the dragged entry and the insertion point (0 .. count).
  using DropHandler = std::function<void(int oldIndex, int newIndex)>;
  // Whether a press at (x, y), in the entry's own coordinates, may start dragging entry `index`.
  using DragStartTest = std::function<bool(int index, Gtk::Widget& entry, double x, double y)>;

  ReorderableListView(Gtk::Orientation scrollDirection, int padding, DropHandler onDrop);
  ~ReorderableListView() override;
  // Every entry made again by `builder`.
  void rebuild(int count, const EntryBuilder& builder);
  int count() const { return static_cast<int>(entries_.size()); }
  Gtk::Widget* entry(int index) const;
  // The entry being dragged, or -1.
  int dragging() const { return dragged_; }
  // Without a test every entry is a handle over its whole area.
  void setDragStartTest(DragStartTest test) { dragStart_ = std::move(test); }
  // A picture of the dragged entry taken when the drag started, drawn under the pointer until the drop; none
  // while nothing is dragged.
  const Cairo::RefPtr<Cairo::ImageSurface>& dragImage() const { return dragImage_; }
  // Where the picture's top-left corner lies, in the list's coordinates.
  std::pair<double, double> dragImageOrigin() const { return {imageX_, imageY_}; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void takeDragImage(int index);
  void dropDragImage();
  void onDragBegin(double x, double y);
  void onDragUpdate(double dx, double dy);
  void onDragEnd(double dx, double dy);
  int entryAt(double x, double y) const;
  int insertionAt(double x, double y) const;
  void markDrop(int insertion);

  Gtk::Orientation direction_;
  DropHandler onDrop_;
  Gtk::Box* box_;
  std::vector<Gtk::Widget*> entries_;
  Glib::RefPtr<Gtk::GestureDrag> gesture_;
  DragStartTest dragStart_;
  Cairo::RefPtr<Cairo::ImageSurface> dragImage_;
  double grabX_ = 0, grabY_ = 0;  // the press inside the dragged entry
  double imageX_ = 0, imageY_ = 0;
  double startX_ = 0, startY_ = 0;
  int pressed_ = -1;
  int dragged_ = -1;
  int marked_ = -1;
};

template <class T>
class CachedReorderableListView : public ReorderableListView {
 public:
  // Entries are built for an item and its index (no item for an index beyond the copy).
  using ItemBuilder = std::function<Gtk::Widget*(const T* item, int index)>;

  CachedReorderableListView(std::shared_ptr<std::vector<T>> items, ItemBuilder itemBuilder,
                            std::function<void(int, int)> onReorder, int padding = 0,
                            Gtk::Orientation scrollDirection = Gtk::ORIENTATION_VERTICAL)
      : ReorderableListView(scrollDirection, padding,
                            [this](int oldIndex, int newIndex) { reorder(oldIndex, newIndex); }),
        itemBuilder_(std::move(itemBuilder)),
        onReorder_(std::move(onReorder)) {
    setItems(std::move(items));
  }

  // The owner's rebuild: a different list object replaces the copy; the same one keeps the cached order.
  void setItems(std::shared_ptr<std::vector<T>> items) {
    if (items == items_ && items_) return;
    items_ = std::move(items);
    cachedList_ = items_ ? *items_ : std::vector<T>{};
    build();
  }
  const std::vector<T>& cachedList() const { return cachedList_; }

  void reorder(int oldIndex, int newIndex) {
    newIndex = applyReorder(cachedList_, oldIndex, newIndex);
    build();
    if (onReorder_) onReorder_(oldIndex, newIndex);
  }

 private:
  void build() {
    rebuild(static_cast<int>(cachedList_.size()), [this](int index) {
      const T* item = index < static_cast<int>(cachedList_.size()) ? &cachedList_[static_cast<std::size_t>(index)]
                                                                    : nullptr;
      return itemBuilder_(item, index);
    });
  }
  ItemBuilder itemBuilder_;
  std::function<void(int, int)> onReorder_;
  std::shared_ptr<std::vector<T>> items_;
  std::vector<T> cachedList_;
};

}  // namespace veltra::core
