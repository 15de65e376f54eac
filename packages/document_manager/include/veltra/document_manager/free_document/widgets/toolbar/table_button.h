#pragma once
// The toolbar's table menu: a number of columns and rows set by two steppers or by dragging over a 14 x 7 picker,
// then "Insert Table" places an input table of that size at the middle of the visible canvas. Instances that reach
// the backend also offer building a table from a question.

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_menus.h"
#include "veltra/platform/async/future.h"

namespace veltra::document_manager {

inline constexpr int kTableMinCount = 2;
inline constexpr int kTableMaxCount = 50;
inline constexpr int kPickerColumns = 14;
inline constexpr int kPickerRows = 7;

// The counts the menu holds and what the picker shows of them.
class TableSizeModel {
 public:
  // Every opening starts again at 2 by 2.
  void open();
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // A step of +1 or -1; a count that would drop to 0 or below stays.
  void stepColumns(int step);
  void stepRows(int step);
  bool canDecreaseColumns() const { return columns_ > kTableMinCount; }
  bool canIncreaseColumns() const { return columns_ < kTableMaxCount; }
  bool canDecreaseRows() const { return rows_ > kTableMinCount; }
  bool canIncreaseRows() const { return rows_ < kTableMaxCount; }
  // The picker cells shown selected: the top-left rectangle of the counts, cut to the picker (row * 14 + column).
  std::set<int> pickerSelection() const;
  // A pointer at (x, y) over a picker area of that size: at least 2 by 2, at most the whole picker.
  void pointAt(double x, double y, double width, double height);
  // The event "Insert Table" sends.
  std::shared_ptr<const TemplateFormatEvent> insertEvent(Point position) const;

 private:
  int columns_ = kTableMinCount;
  int rows_ = kTableMinCount;
};

// Whether the menu offers a table built from a question: only for an instance with backend connectivity.
platform::async::Future<bool> shouldShowQueryTableOption(const TemplateFormatState& state,
                                                         std::function<platform::async::Future<bool>()> connectivity);

class TableGridPicker : public Gtk::DrawingArea {
 public:
  explicit TableGridPicker(TableSizeModel& model, std::function<void()> onChanged);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  void point(double x, double y);
  TableSizeModel& model_;
  std::function<void()> onChanged_;
  bool pressed_ = false;
};

struct TableButtonServices {
  // The editor's visible centre; none when no canvas is shown.
  std::function<std::optional<Point>()> visibleCenter;
  std::function<platform::async::Future<bool>()> connectivity;
  // Opens the question dialog over the given widget; none leaves the option out.
  std::function<void(Gtk::Widget&)> openQueryTable;
};

class TableButton : public ToolbarMenuButton {
 public:
  TableButton(TemplateFormatBloc& bloc, TableButtonServices services);
  ~TableButton() override;
  void update(bool portuguese);

  TableSizeModel& model() { return model_; }
  Gtk::Button& columnsDecrease() { return *steppers_[0]; }
  Gtk::Button& columnsIncrease() { return *steppers_[1]; }
  Gtk::Button& rowsDecrease() { return *steppers_[2]; }
  Gtk::Button& rowsIncrease() { return *steppers_[3]; }
  Gtk::Label& columnsShown() { return columnsValue_; }
  Gtk::Label& rowsShown() { return rowsValue_; }
  TableGridPicker& picker() { return picker_; }
  Gtk::Button& insertButton() { return insert_; }
  Gtk::Button& queryTableButton() { return ai_; }
  bool queryTableShown() const { return aiSection_.get_visible(); }
  void insertTable();

 private:
  void refresh();
  void checkQueryOption();

  TemplateFormatBloc& bloc_;
  TableButtonServices services_;
  TableSizeModel model_;
  bool portuguese_ = false;
  Gtk::Label title_, columnsLabel_, rowsLabel_, columnsValue_, rowsValue_;
  std::array<Gtk::Button*, 4> steppers_{};
  TableGridPicker picker_;
  Gtk::Button insert_;
  Gtk::Box aiSection_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Button ai_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
