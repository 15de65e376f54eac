#pragma once
// What a table element's view shows, worked out apart from its widgets: the view's size, the grid's columns, row
// and header heights and action columns, the widths a column drag sends, the relation bar, the fills and lines of
// data cells, headers and row actions, the tooltip's lines and colours, and where the column controls float.
// Pure functions of the table, the editor's facts and the pointer's state.

#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_evaluator.h"
#include "veltra/document_manager/free_document/models/format_bloc_model.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/working_area/canvas_geometry.h"
#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager::working_area {

inline constexpr double kActionColumnWidth = 50;
inline constexpr double kRelationBarHeight = 28;
inline constexpr double kEmptyTableHeight = 50;
inline constexpr double kGridScrollBar = 12;
inline constexpr double kGridMinimumColumn = 80;
inline constexpr const char* kRowSelectField = "rowSelect";
inline constexpr const char* kDeleteField = "delete";

inline constexpr Color kThemePrimary{0xFF1E64B4};
inline constexpr Color kThemeError{0xFFBA1A1A};
inline constexpr Color kThemeOutline{0xFF74777F};

// The box of the grid (steps of its width and height), without the 12 of margin around it.
PageExtent tableGridExtent(const TableElement& table, bool selected, bool instance);

// How much of a table its page holds. A page is printed as it is drawn, so rows past the page's bottom, or past
// what a listing shows at once, would be missing from a print without a word: a note on the page says how many
// are left out. `drawn` counts the rows drawn whole above the note; the note stands on the page at `noteTop`, under
// the table when there is room, else at the page's foot over the table's last rows.
inline constexpr double kLeftOutNoteHeight = 22;
struct RowsOnPage {
  std::size_t rows = 0;
  std::size_t drawn = 0;
  double noteTop = 0;
  // Every row the table shows at once is drawn: what it lists, not the page, leaves the rest out.
  bool byListing = false;
  std::size_t shown = 0;  // the rows the table shows at once
  // Where the page stops the table's drawing (page coordinates): the foot of its last row drawn whole, above the
  // note at the page's foot. None while the page holds the table whole.
  std::optional<double> drawnBottom;
  std::size_t leftOut() const { return rows - drawn; }
};
// `placeholders`: a template's rows stand for records to come; only those the table shows count, so a listing that
// shows fewer than it holds leaves none out there.
RowsOnPage rowsOnPage(const TableElement& table, double pageHeight, bool placeholders = false);
// "3 of 40 rows do not fit on the page", or "43 of 48 rows are not shown: the table shows at most 5" where the
// listing leaves them out, in the user's language.
std::string leftOutNoteText(const RowsOnPage& rows, bool portuguese);

// Where the note of a bound table whose table the data model no longer has stands on its page: clear of the rows
// it explains (their colour of what is missing is a background to read them on). Above the table when the page has
// room there, else under it (under the note of rows left out when that one stands under the table), at least
// `kDeletedTableNoteMinimumWidth` wide, kept on the page.
inline constexpr double kDeletedTableNoteHeight = 22;
inline constexpr double kDeletedTableNoteMinimumWidth = 340;
inline constexpr double kDeletedTableNoteGap = 2;
Rect deletedTableNotePlace(const Rect& table, PageExtent page, const RowsOnPage& rows);

// The strip under a table showing its relation group: the table has a colour index, more than one table of the
// document shares its group, and one of the selected elements is a table of that group.
bool relationBarShown(const TableElement& table, const TopLevelElements& elements, const std::vector<Tsid>& selected);
// What the frame around a lone selected table adds to the table's rect: the action columns, the scroll bar, the
// relation bar and the empty-table line, as the table's view lays them out, so the outline and its handles run
// along what is drawn. The scroll bar counts for input tables too: their view makes room for it as well.
FrameExtras tableFrameExtras(const TableElement& table, bool presentation, bool relationShown);
// The group's colour, for any index (negative ones too).
Color relationColor(std::int64_t index);
struct RelationBarText {
  std::optional<std::string> name;    // in the group's colour
  std::string rest;                   // in the outline colour
};
RelationBarText relationBarText(const std::optional<std::string>& dataViewName,
                                const std::optional<std::string>& sourceTableName, bool relationMissing,
                                bool portuguese = false);
// The texts of a table's own controls, in the user's language.
struct TableControlTexts {
  std::string deleteColumn, selectColumn, noData;
};
const TableControlTexts& tableControlTexts(bool portuguese);

bool isMissing(const std::optional<ReadOnlyReason>& reason);

struct GridColumnPlan {
  std::string field;  // the column id as text
  Tsid columnId;
  std::string title;
  double width = 0;
  bool movable = false;
  bool hasHeader = false;
  bool databaseTooltip = false;
  std::optional<std::string> overriddenLabel;
};

struct GridPlan {
  double rowHeight = 0;
  double headerHeight = 0;
  bool showVerticalScroll = false;
  bool scrollable = false;
  bool rowSelect = false;
  bool deleteColumn = false;
  std::vector<GridColumnPlan> columns;  // the table's own columns, in order
  // Every field shown, the action columns included, in the grid's order.
  std::vector<std::string> fields() const;
};

struct GridFacts {
  bool selected = false;
  bool rowActions = false;
  bool isTemplate = true;
  bool layoutLocked = false;
};
GridPlan gridPlanOf(const TableElement& table, const NestedElements& nested, GridFacts facts);

// After the grid reports its columns' widths: none when nothing is to be sent (the rounded widths are the stored
// ones); else the widths by column, scaled to fill the rect when their sum is more than 0.5 off, rounded.
std::optional<WidthMap> widthsToSend(const WidthMap& gridWidths, double rectWidth, const WidthMap& stored);

// Lightness times 0.9 (in hue, saturation and lightness); none darkens white.
Color darkened(std::optional<Color> color);

enum class CellBorder { none, all, topBottom, topBottomRight, right };
struct CellLook {
  std::optional<Color> fill;
  CellBorder border = CellBorder::none;
};

struct DataCellFacts {
  std::optional<Color> matchedBackground{};  // a matched rule's
  std::optional<Color> cellBackground{};     // the table's own cell element's
  std::optional<Color> rowBackground{};
  std::optional<Color> tableBackground{};
  bool isTemplate = true;
  bool missing = false;
  bool selectedCell = false;
  bool inSelectedRow = false;  // the row picked with the row-select column
  bool rowHovered = false;
  bool cellHovered = false;
};
CellLook dataCellLook(const DataCellFacts& facts);

struct HeaderFacts {
  std::optional<Color> headerBackground{};
  std::optional<Color> tableBackground{};
  bool isTemplate = true;
  bool missing = false;
  bool selected = false;
  bool hovered = false;
};
CellLook headerLook(const HeaderFacts& facts);

// The row-select and delete cells: the row's (else the table's) background darkened while the row is hovered or
// selected, with primary lines above and below while it is selected.
CellLook actionCellLook(std::optional<Color> rowBackground, std::optional<Color> tableBackground, bool hovered,
                        bool selected);
// The colour the grid paints under a row.
std::optional<Color> rowColour(const TableElement& table, std::size_t row, std::optional<std::size_t> hovered,
                               std::optional<std::size_t> selected);
// The delete button of a data-view table's last row is off while that row is not saved yet.
bool deleteDisabled(const TableElement& table, std::size_t row);

// The tooltip of a cell or header.
struct TooltipLine {
  std::string text;
  enum class Tone { error, outline, label, body } tone = Tone::body;
};
// Database mode: a header whose label the user changed. Throws std::logic_error when diagnostics are given.
std::vector<TooltipLine> databaseTooltip(bool columnMissing, const std::optional<std::string>& databaseName,
                                         const std::string& tableLabel, const std::vector<CfDiagnostic>& diagnostics,
                                         bool portuguese = false);
// Diagnostics mode: the lines joined by a blank line.
std::string diagnosticsTooltip(bool columnMissing, const std::vector<CfDiagnostic>& diagnostics,
                               bool portuguese = false);
// The tooltip as Pango markup, every text escaped, in small body text (12): database mode's lines in their tones
// (the deletion line in the error colour, the captions in the outline colour at 65 %, the database name as a
// medium label in the on-surface-variant colour at 75 %, the table label in the on-surface colour), diagnostics
// mode's text in the on-surface-variant colour.
std::string databaseTooltipMarkup(const std::vector<TooltipLine>& lines,
                                  const core::ColorScheme& scheme = core::lightColorScheme());
std::string diagnosticsTooltipMarkup(const std::string& text, const core::ColorScheme& scheme = core::lightColorScheme());
struct TooltipColours {
  Color circle;
  Color icon;
  bool warningIcon = false;
};
// `base` the cell's background (none: the scheme's highest surface container); a missing column in a template
// shows in the scheme's error colours.
TooltipColours tooltipColours(std::optional<Color> base, bool templateMissingColumn,
                              const core::ColorScheme& scheme = core::lightColorScheme());
double relativeLuminance(Color opaque);

// Where the badge of rules that could not be read sits over the grid, near the header's right end: the grid's
// columns (the delete column aside) and its outline decide.
Point readWarningPlace(const std::vector<double>& widthsWithoutDelete, double outline, double headerHeight);
inline constexpr const char* kRulesNotReadText =
    "Some conditional formatting rules could not be read and are not applied.";

// Where the column controls of a selected input table float (working-area coordinates): none while the layout is
// locked, for a data-view table or without a selected column. `tableRect` is the table in working-area
// coordinates.
struct ColumnControlsPlace {
  Rect box;     // 30 x 60 above the column
  Rect column;  // the column's band, for the highlight
};
std::optional<ColumnControlsPlace> columnControlsPlace(const TableElement& table, const Rect& tableRect,
                                                       bool layoutLocked);

}  // namespace veltra::document_manager::working_area
