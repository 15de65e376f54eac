#pragma once
// Picking one or several rows of a data view in a modal dialog: the rows come from a function the caller gives
// (so the caller decides the candidates), narrowed by the conditions the user adds, and fetched again whenever the
// view reports changed rows. The rules live in plain classes below; the dialog only shows them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"

namespace Gtk {
class Widget;
class TreeView;
class Button;
class MenuButton;
class CheckButton;
class Stack;
class Label;
}  // namespace Gtk

namespace veltra::document_manager {

namespace rsd {
using persistence::ColumnType;
using persistence::data_sources::BaseFilterExpressionBuilder;
using persistence::data_sources::ConditionalFilterExpressionPtr;
using persistence::data_sources::DataSourceColumnPtr;
using persistence::data_sources::DataViewCellPtr;
using persistence::data_sources::DataViewEventPtr;
using persistence::data_sources::DataViewRow;
using persistence::data_sources::FilterExpressionPtr;
using platform::tsid::Tsid;
using RowPtr = std::shared_ptr<DataViewRow>;
using Rows = std::vector<RowPtr>;
}  // namespace rsd

inline constexpr const char* kFilterChipDateFormat = "dd MMMM yyyy";
inline constexpr const char* kFilterChipDateAndTimeFormat = "dd MMMM yyyy - HH:mm";
// The first answer must come within this; later ones have no limit.
inline constexpr std::chrono::seconds kRecordFirstFetchLimit{10};
inline constexpr int kRecordColumnMinWidth = 200;
inline constexpr int kRecordSelectionCellWidth = 48;

struct RecordSelectionTexts {
  std::string choose;
  std::string filters;
  std::string cancel;
  std::string apply;
  std::string noData;
  std::string reference;
  std::string errorPrefix;
};
const RecordSelectionTexts& recordSelectionTextsFor(const std::optional<core::Locale>& locale);

// What one cell of the table shows: a text, or for a true/false column a box that is ticked, empty or undecided.
struct RecordCellDisplay {
  std::string text;
  bool isCheck = false;
  std::optional<bool> checked;
  friend bool operator==(const RecordCellDisplay&, const RecordCellDisplay&) = default;
};
// The row's cell of the column (matched by id; none shows an empty text). Types the dialog has no text for
// (identifiers, dynamic and exclusive-select columns) show an empty text.
RecordCellDisplay recordCellDisplay(const persistence::data_sources::DataSourceColumn& column,
                                    const rsd::DataViewCellPtr& cell, const std::optional<core::Locale>& locale);
rsd::DataViewCellPtr cellOfColumn(rsd::DataViewRow& row, rsd::Tsid columnId);
// The columns shown: every non-system one, in order.
std::vector<rsd::DataSourceColumnPtr> shownRecordColumns(const std::vector<rsd::DataSourceColumnPtr>& columns);
// 200 per column and 48 for the selection column.
int minimumRecordTableWidth(std::size_t columnCount);

// The selection and the filter conditions of an open dialog. Rows are the same row when their row ids are equal,
// so a row fetched again is still found selected.
class RecordSelection {
 public:
  RecordSelection(bool singleSelection, rsd::Rows initial);

  bool singleSelection() const { return single_; }
  bool isSelected(const rsd::DataViewRow& row) const;
  // In the order they were chosen.
  const rsd::Rows& selected() const { return selected_; }
  // In single selection the set is emptied before a row is added.
  void rowSelected(bool selected, const rsd::RowPtr& row);
  // On: exactly the rows loaded. Off: none.
  void selectAll(bool on, const rsd::Rows& loaded);
  // The selected count equals the loaded count.
  bool allSelected(const rsd::Rows& loaded) const;
  // Selected rows first; each group keeps the fetched order.
  rsd::Rows sortedForDisplay(const rsd::Rows& loaded) const;

  const std::vector<rsd::ConditionalFilterExpressionPtr>& conditions() const { return conditions_; }
  const std::optional<rsd::Tsid>& pendingColumn() const { return pending_; }
  bool hasCondition(rsd::Tsid columnId) const;
  // A column chosen for a new condition.
  void choosePendingColumn(rsd::Tsid columnId) { pending_ = columnId; }
  // From a column header: an existing condition on it goes, otherwise a new one is started for it.
  void toggleFilter(rsd::Tsid columnId);
  // The filters panel's new list; the pending column is done with.
  void setConditions(std::vector<rsd::ConditionalFilterExpressionPtr> conditions);
  // The AND of the conditions, none without any.
  rsd::FilterExpressionPtr filterExpression(const rsd::BaseFilterExpressionBuilder& builder) const;

 private:
  bool single_;
  rsd::Rows selected_;
  std::vector<rsd::ConditionalFilterExpressionPtr> conditions_;
  std::optional<rsd::Tsid> pending_;
};

// What the table shows: waiting for the first answer, the rows, or the failure.
struct RecordRowsState {
  enum class Kind { loading, loaded, failed };
  Kind kind = Kind::loading;
  rsd::Rows rows;
  std::string error;
};

using RecordRowsFetch = std::function<platform::async::Future<rsd::Rows>(rsd::FilterExpressionPtr)>;

// Keeps the rows for a filter: a first fetch (failing after 10 s on the loop's clock), then a fetch again for every
// notice of changed rows, one after the other. A new filter supersedes what is in flight: late answers of an
// older filter are dropped. Notices that arrive while a fetch runs are served by one more fetch after it.
class RecordRowsFeed : public std::enable_shared_from_this<RecordRowsFeed> {
 public:
  static std::shared_ptr<RecordRowsFeed> create(RecordRowsFetch fetch,
                                                std::optional<platform::async::Stream<rsd::DataViewEventPtr>> events,
                                                std::function<void(const RecordRowsState&)> onState);
  ~RecordRowsFeed();
  void start(rsd::FilterExpressionPtr filter);
  // Stops following the view; nothing is reported after it.
  void close();
  const RecordRowsState& state() const { return state_; }
  int fetchCount() const { return fetches_; }

 private:
  RecordRowsFeed() = default;
  void fetchAgain();
  void run(bool first);
  void report();

  RecordRowsFetch fetch_;
  std::function<void(const RecordRowsState&)> onState_;
  platform::async::StreamSubscription subscription_;
  rsd::FilterExpressionPtr filter_;
  RecordRowsState state_;
  std::uint64_t generation_ = 0;
  bool running_ = false;
  bool again_ = false;
  bool firstDone_ = false;
  bool closed_ = false;
  int fetches_ = 0;
};

struct RecordSelectionDialogOptions {
  std::string title;
  std::string subtitle;
  std::vector<rsd::DataSourceColumnPtr> columns;
  bool singleSelection = false;
  rsd::Rows initialSelection;
  std::shared_ptr<rsd::BaseFilterExpressionBuilder> filterExpressionBuilder;
  RecordRowsFetch fetchRows;
  std::optional<platform::async::Stream<rsd::DataViewEventPtr>> dataViewEvents;
  // Run on Apply (selected, initial) before the dialog closes; a failure keeps it open with the error shown.
  std::function<platform::async::Future<void>(rsd::Rows, rsd::Rows)> onApply;
  std::optional<core::Locale> locale;
};

class RecordSelectionDialogView;

// The dialog: header, the filter button and panel, the table with its selection column, Cancel and Apply. Enter
// applies, Escape cancels; Space toggles the row under the cursor.
class RecordSelectionDialog {
 public:
  // Opens the dialog modally over the window of `context`. It deletes itself once it has answered: the selected
  // rows on Apply, none on Cancel or when closed otherwise.
  static RecordSelectionDialog& open(Gtk::Widget& context, RecordSelectionDialogOptions options);

  // One row or none, as the free-document working area picks the row of a cell.
  template <class T>
  static platform::async::Future<std::optional<std::vector<std::shared_ptr<T>>>> show(
      Gtk::Widget& context, std::string title, std::string subtitle, std::vector<rsd::DataSourceColumnPtr> columns,
      std::vector<std::shared_ptr<T>> initialSelection,
      std::shared_ptr<rsd::BaseFilterExpressionBuilder> filterExpressionBuilder,
      std::function<platform::async::Future<std::vector<std::shared_ptr<T>>>(rsd::FilterExpressionPtr)> fetchRows,
      std::optional<platform::async::Stream<rsd::DataViewEventPtr>> dataViewEvents,
      std::optional<core::Locale> locale = std::nullopt);

  platform::async::Future<std::optional<rsd::Rows>> result() const;
  const RecordSelection& selection() const;
  const RecordRowsState& rowsState() const;
  // The rows in the order the table shows them.
  const rsd::Rows& shownRows() const;

  // The parts, for the keyboard, the pointer and tests.
  Gtk::Widget& window();
  Gtk::TreeView& table();
  Gtk::Button& applyButton();
  Gtk::Button& cancelButton();
  Gtk::MenuButton& filtersButton();
  Gtk::CheckButton* selectAllBox();
  Gtk::Stack& body();
  // "Error: ...", "No data", or empty while the table or the progress shows.
  std::string bodyMessage() const;
  // The text of a shown cell, row and column in the table's order ("☑"/"☐"/"▣" for a true/false box).
  std::string cellText(std::size_t row, std::size_t column) const;
  bool rowTicked(std::size_t row) const;
  // The filter badge: the number of conditions, none when there are none.
  std::optional<int> badge() const;
  // The column's filter button drawn active: the filled glyph on the secondary container.
  bool columnFilterActive(std::size_t column) const;
  bool filtersPanelShown() const;

  // What a pointer click, a header click or the panel do.
  void toggleRow(std::size_t row);
  void toggleSelectAll();
  void toggleColumnFilter(std::size_t column);
  void setConditions(std::vector<rsd::ConditionalFilterExpressionPtr> conditions);
  void chooseFilterColumn(rsd::Tsid columnId);
  void apply();
  void cancel();

 private:
  friend class RecordSelectionDialogView;
  explicit RecordSelectionDialog(RecordSelectionDialogView* view) : view_(view) {}
  RecordSelectionDialogView* view_;
};

namespace rsd_detail {
template <class T>
platform::async::Future<rsd::Rows> widenRows(
    std::function<platform::async::Future<std::vector<std::shared_ptr<T>>>(rsd::FilterExpressionPtr)> fetch,
    rsd::FilterExpressionPtr filter) {
  auto pending = fetch(std::move(filter));
  auto typed = co_await pending;
  co_return rsd::Rows(typed.begin(), typed.end());
}
template <class T>
platform::async::Future<std::optional<std::vector<std::shared_ptr<T>>>> narrowRows(
    platform::async::Future<std::optional<rsd::Rows>> result) {
  auto answer = co_await result;
  if (!answer) co_return std::nullopt;
  std::vector<std::shared_ptr<T>> out;
  for (const auto& row : *answer) out.push_back(std::static_pointer_cast<T>(row));
  co_return out;
}
}  // namespace rsd_detail

template <class T>
platform::async::Future<std::optional<std::vector<std::shared_ptr<T>>>> RecordSelectionDialog::show(
    Gtk::Widget& context, std::string title, std::string subtitle, std::vector<rsd::DataSourceColumnPtr> columns,
    std::vector<std::shared_ptr<T>> initialSelection,
    std::shared_ptr<rsd::BaseFilterExpressionBuilder> filterExpressionBuilder,
    std::function<platform::async::Future<std::vector<std::shared_ptr<T>>>(rsd::FilterExpressionPtr)> fetchRows,
    std::optional<platform::async::Stream<rsd::DataViewEventPtr>> dataViewEvents, std::optional<core::Locale> locale) {
  RecordSelectionDialogOptions options;
  options.title = std::move(title);
  options.subtitle = std::move(subtitle);
  options.columns = std::move(columns);
  options.singleSelection = true;
  options.initialSelection.assign(initialSelection.begin(), initialSelection.end());
  options.filterExpressionBuilder = std::move(filterExpressionBuilder);
  options.fetchRows = [fetchRows = std::move(fetchRows)](rsd::FilterExpressionPtr filter) {
    return rsd_detail::widenRows<T>(fetchRows, std::move(filter));
  };
  options.dataViewEvents = std::move(dataViewEvents);
  options.locale = std::move(locale);
  return rsd_detail::narrowRows<T>(open(context, std::move(options)).result());
}

}  // namespace veltra::document_manager
