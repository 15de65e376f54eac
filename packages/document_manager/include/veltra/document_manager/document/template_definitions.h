#pragma once
// The rules of the document editors' settings panel sections, without their widgets: how many rows a table lists,
// a data view's access mode, the data-view tile's count, the size bounds, the maximum-rows field, and the field
// cards' properties. Sections store nothing: the host passes every value in and receives every change.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/persistence/data_sources/data_source_types.h"
#include "veltra/persistence/enums/units.h"
#include "veltra/document_manager/free_document/models/grid_spacing.h"
#include "veltra/document_manager/free_document/models/template_element.h"

namespace veltra::document_manager {

using platform::tsid::Tsid;

// How many rows a table lists (TableListing, with the table's model).
std::string tableListingLabel(TableListing listing, const std::optional<core::Locale>& locale);
std::uint32_t tableListingIcon(TableListing listing);
std::string tableListingMaxNumberDescription(const std::optional<core::Locale>& locale);
std::string tableListingExtraBehaviour(TableListing listing, const std::optional<core::Locale>& locale);

// The access mode of a data view.
enum class ActionType { readAndWrite, readOnly };
std::string actionTypeTitle(ActionType type, const std::optional<core::Locale>& locale);
std::string actionTypeDescription(ActionType type, const std::optional<core::Locale>& locale);
std::uint32_t actionTypeIcon(ActionType type);
// A read-only document data view starts in view mode, any other in write mode.
inline ActionType initialActionType(bool readOnlyView) { return readOnlyView ? ActionType::readOnly : ActionType::readAndWrite; }

// What the data-view tile shows: the number of columns or fields and the title; `extra` is for the host only.
struct DataViewFigures {
  int count = 0;
  std::optional<std::string> title;
  std::optional<std::string> extra;
};
// "0 Columns", "1 Column", "5 Columns" (or Fields, Campos, Colunas).
std::string dataViewCountText(int count, bool countsColumns, const std::optional<core::Locale>& locale);
// The tile's title: the figures' title, else "Data source".
std::string dataViewTileTitle(const std::optional<DataViewFigures>& figures, const std::optional<core::Locale>& locale);

struct SizeBounds {
  int minimum;
  int maximum;
  friend bool operator==(const SizeBounds&, const SizeBounds&) = default;
};
// px 30 to 2000; mm 7 to 529 (the px bounds in mm, cut to whole numbers). Row heights: rowHeightLimits.
SizeBounds columnWidthBounds(persistence::Units units);

struct ColumnWidthEntry {
  Tsid id;
  std::string name;
  int width = 0;
};
// A width the size field accepted: reported (new, previous, column) only when it differs.
bool reportColumnWidth(int accepted, const ColumnWidthEntry& entry,
                       const std::function<void(int, int, Tsid)>& onChanged);

// The maximum-rows field when it loses focus: an empty text is 1; a text that is no whole number does nothing; any
// other is rewritten as its number.
struct MaxRowsEdit {
  std::optional<std::string> text;  // what the field shows afterwards; none: left as it is
  std::optional<int> value;         // what is reported; none: nothing
};
MaxRowsEdit maxRowsOnFocusLost(const std::string& text);

// One data-view column of the field list.
struct ColumnProperties {
  std::string name;
  bool mandatory = false;
  std::optional<std::int64_t> multipleValues;
  std::string typeName;
  std::optional<std::string> customLabel;
  std::function<void(bool)> onToggleShowLabel;
  std::function<void(std::string)> onNameChanged;
  std::optional<bool> headerElementIsVisible;
  std::optional<MultivaluesViewMode> multivaluesViewMode;
  std::function<void(MultivaluesViewMode)> onViewModeChanged;
  std::string nameFieldKey;

  struct Extras {
    std::optional<bool> headerElementIsVisible;
    std::optional<MultivaluesViewMode> multivaluesViewMode;
    std::function<void(bool)> onToggleShowLabel;
    std::function<void(MultivaluesViewMode)> onViewModeChanged;
  };
  // The type name in the configured locale (English when none), first letter upper-cased; the custom label only
  // when `hasCustomLabel`; the show-label pair only together; the view-mode function only with a mode.
  static ColumnProperties fromDataViewColumn(const persistence::data_sources::DataSourceColumn& column,
                                             bool hasCustomLabel, std::function<void(std::string)> onNameChanged,
                                             std::optional<std::string> customLabel, Extras extras = {},
                                             const std::optional<core::Locale>& configured = std::nullopt);
};
// The type name, then " · Mandatory" and " · Multi value" as they apply.
std::string fieldCardSubtitle(const ColumnProperties& properties, const std::optional<core::Locale>& locale);
// What a confirmed name reports: the column's own name for an empty text.
std::string confirmedFieldName(const std::string& text, const std::string& columnName);
// The card's text after the host rebuilt it.
std::string fieldCardTextAfterRebuild(const std::string& currentText, const ColumnProperties& previous,
                                      const ColumnProperties& next);

}  // namespace veltra::document_manager
