#pragma once
// The sections of the editors' right-side settings panel (the row-height and label-position inputs are the
// toolbar's own): document level (name, data-view tile, structure,
// orientation), a table's structure (row height, listing, column widths), a form table's text settings, and the
// field list. Every value comes in from the host; every change goes out through a change function.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/document/panel_inputs.h"
#include "veltra/document_manager/document/template_definitions.h"
#include "veltra/document_manager/free_document/widgets/content_type/element_inputs.h"
#include "veltra/document_manager/models/element_container.h"
#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/persistence/models/documents/pages.h"

// In a namespace of their own: the editors' toolbar has inputs by some of the same names.
namespace veltra::document_manager::panel {

// A titled section, open at first.
class BaseExpansionTile : public Gtk::Expander {
 public:
  explicit BaseExpansionTile(const std::string& title);
  Gtk::Box& children() { return children_; }

 private:
  Gtk::Label title_;
  Gtk::Box children_{Gtk::ORIENTATION_VERTICAL, 8};
};
using DynamicDefinitionsExpansionTile = BaseExpansionTile;

// A label over its control.
class VerticalDefinition : public Gtk::Box {
 public:
  VerticalDefinition(const std::string& label, Gtk::Widget& control);

 private:
  Gtk::Label label_;
};

class DataViewInfoTile : public Gtk::EventBox {
 public:
  DataViewInfoTile(std::optional<DataViewFigures> figures, std::function<void()> action, bool showCount,
                   bool countsColumns, std::optional<core::Locale> locale = std::nullopt);
  std::string titleText() const { return title_.get_text(); }
  // Empty when no count shows.
  std::string countText() const { return count_.get_visible() ? std::string(count_.get_text()) : std::string(); }
  bool showsAction() const { return settings_ != nullptr; }

 private:
  std::function<void()> action_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label title_;
  Gtk::Label count_;
  Gtk::Widget* settings_ = nullptr;
};

// Two radio entries; "Adjustable" cannot be chosen.
class StructureExpansionTile : public BaseExpansionTile {
 public:
  StructureExpansionTile(persistence::StructureValue value, std::function<void(persistence::StructureValue)> onChanged,
                         std::optional<core::Locale> locale = std::nullopt);
  Gtk::RadioButton& fixedChoice() { return fixed_; }
  Gtk::RadioButton& adjustableChoice() { return adjustable_; }

 private:
  Gtk::RadioButton fixed_, adjustable_;
  bool quiet_ = false;
};

class OrientationExpansionTile : public BaseExpansionTile {
 public:
  OrientationExpansionTile(OrientationValue value, std::function<void(OrientationValue)> onChanged,
                           std::optional<core::Locale> locale = std::nullopt);
  Gtk::RadioButton& landscapeChoice() { return landscape_; }
  Gtk::RadioButton& portraitChoice() { return portrait_; }

 private:
  Gtk::RadioButton landscape_, portrait_;
  bool quiet_ = false;
};

class TemplateDefinitionsPanel : public Gtk::Box {
 public:
  TemplateDefinitionsPanel(const std::string& title, std::optional<DataViewFigures> figures,
                           std::function<void()> dataViewAction, persistence::StructureValue structure,
                           std::function<void(persistence::StructureValue)> onStructure, OrientationValue orientation,
                           std::function<void(OrientationValue)> onOrientation,
                           std::optional<core::Locale> locale = std::nullopt);
  DataViewInfoTile& tile() { return tile_; }
  StructureExpansionTile& structure() { return structure_; }
  OrientationExpansionTile& orientation() { return orientation_; }

 private:
  Gtk::Label title_;
  DataViewInfoTile tile_;
  StructureExpansionTile structure_;
  OrientationExpansionTile orientation_;
};

class ColumnsWidth : public Gtk::Box {
 public:
  ColumnsWidth(persistence::Units units, std::function<void(int, int, Tsid)> onChanged,
               std::optional<std::string> label, std::vector<ColumnWidthEntry> entries,
               std::optional<core::Locale> locale = std::nullopt);
  // The width field of a column, null when it has none.
  SizeDefinition* sizeOf(Tsid column);

 private:
  std::vector<ColumnWidthEntry> entries_;
  std::vector<std::pair<Tsid, SizeDefinition*>> sizes_;
};

// "Shows at most [n] rows." with, for the dynamic listing, how to reach the rest.
class MaxVisibleRows : public Gtk::Box {
 public:
  MaxVisibleRows(int maxRows, TableListing listing, std::function<void(int)> onChanged,
                 std::optional<core::Locale> locale = std::nullopt);
  TemplateTextField& field() { return field_; }
  std::string sentence() const;
  // What leaving the field does.
  void leave();

 private:
  std::function<void(int)> onChanged_;
  Gtk::Label before_, after_;
  TemplateTextField field_;
  bool formatting_ = false;
};

class TableMaxLines : public Gtk::Box {
 public:
  TableMaxLines(TableListing listing, int maxRows, std::function<void(TableListing)> onListing,
                std::function<void(int)> onMaxRows, std::optional<core::Locale> locale = std::nullopt);
  // The host's values; the shown ones follow when they differ.
  void update(TableListing listing, int maxRows);
  TableListing shownListing() const { return listing_; }
  int currentMaximum() const { return maximum_; }
  Gtk::RadioButton& dynamicChoice() { return dynamic_; }
  Gtk::RadioButton& manualChoice() { return manual_; }
  MaxVisibleRows* rows() { return rows_.get(); }

 private:
  void rebuildRows();
  TableListing listing_;
  int maximum_;
  std::function<void(TableListing)> onListing_;
  std::function<void(int)> onMaxRows_;
  std::optional<core::Locale> locale_;
  Gtk::Label heading_;
  Gtk::RadioButton dynamic_, manual_;
  Gtk::Box dynamicSlot_{Gtk::ORIENTATION_VERTICAL, 0}, manualSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<MaxVisibleRows> rows_;
  bool quiet_ = false;
};

struct StructureTableOptions {
  persistence::Units units = persistence::Units::px;
  int rowHeight = 30;
  std::function<void(int)> onRowHeight;
  bool showListing = false;
  TableListing listing = TableListing::dynamic;
  std::optional<int> maxRows;
  std::function<void(TableListing)> onListing;
  std::function<void(int)> onMaxRows;
  std::function<void(int, int, Tsid)> onColumnWidth;
  std::vector<ColumnWidthEntry> columnWidths;
};

class StructureTable : public BaseExpansionTile {
 public:
  explicit StructureTable(StructureTableOptions options, std::optional<core::Locale> locale = std::nullopt);
  RowHeight& rowHeight() { return rowHeight_; }
  TableMaxLines* maxLines() { return maxLines_.get(); }
  ColumnsWidth& widths() { return widths_; }

 private:
  RowHeight rowHeight_;
  std::unique_ptr<TableMaxLines> maxLines_;
  ColumnsWidth widths_;
};

class StructureHeightWidth : public BaseExpansionTile {
 public:
  StructureHeightWidth(int height, std::function<void(int)> onHeight, std::function<void(int, int, Tsid)> onWidth,
                       std::vector<ColumnWidthEntry> entries, std::optional<core::Locale> locale = std::nullopt);
  RowHeight& height() { return height_; }
  ColumnsWidth* widths() { return widths_.get(); }

 private:
  RowHeight height_;
  std::unique_ptr<ColumnsWidth> widths_;
};

class ShowTitle : public Gtk::Box {
 public:
  ShowTitle(bool value, std::function<void(bool)> onChanged, std::optional<core::Locale> locale = std::nullopt);
  Gtk::Switch& toggle() { return switch_; }

 private:
  Gtk::Label label_;
  Gtk::Switch switch_;
};

// A text size between a step down and a step up: whole sizes 8 to 70, digits only, reported as the field's text. A step
// reports at once; what is typed, on Enter or when the field is left: the hosts build their panel again for each
// change they store, which would take the field away from under the typing.
class FontSizeWidget : public Gtk::Box {
 public:
  FontSizeWidget(int size, std::function<void(std::string)> onChanged);
  Gtk::Entry& field() { return field_; }
  Gtk::Button& decrease() { return decrease_; }
  Gtk::Button& increase() { return increase_; }
  // The host's size: the field shows it when it differs from the one given before.
  void update(int size);

 private:
  void step(int by);
  void leave();
  void report();
  void buttonsFollowField();

  int size_;
  std::function<void(std::string)> onChanged_;
  Gtk::Button decrease_, increase_;
  Gtk::Entry field_;
};

struct TypographyOptions {
  int fontSize = 14;
  bool bold = false, italic = false, underline = false;
  // The typed size as text.
  std::function<void(std::string)> onFontSize;
  std::function<void(bool)> onBold, onItalic, onUnderline;
};

class Typoghraphy : public Gtk::Box {
 public:
  explicit Typoghraphy(TypographyOptions options, std::optional<core::Locale> locale = std::nullopt);
  Gtk::Entry& size() { return size_.field(); }
  FontSizeWidget& sizeInput() { return size_; }
  Gtk::ToggleButton& bold() { return bold_; }
  Gtk::ToggleButton& italic() { return italic_; }
  Gtk::ToggleButton& underline() { return underline_; }

 private:
  TypographyOptions options_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 6};
  FontSizeWidget size_;
  Gtk::ToggleButton bold_, italic_, underline_;
  std::unique_ptr<VerticalDefinition> definition_;
};

class AlignmentWidget : public Gtk::Box {
 public:
  AlignmentWidget(TextAlign alignment, std::function<void(TextAlign)> onChanged,
                  std::optional<core::Locale> locale = std::nullopt);
  void update(TextAlign alignment);
  TextAlign selected() const { return selected_; }
  // Left, centre, right, justify.
  Gtk::ToggleButton& button(std::size_t index) { return *buttons_.at(index); }

 private:
  void show();
  TextAlign selected_;
  std::function<void(TextAlign)> onChanged_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 4};
  std::vector<Gtk::ToggleButton*> buttons_;
  std::unique_ptr<VerticalDefinition> definition_;
  bool quiet_ = false;
};

struct TitleSettingsOptions {
  ElementContainerTitleConfig config;
  std::function<void(bool)> onShowTitle;
  std::function<void(double)> onFontSize;
  std::function<void(bool)> onBold, onItalic, onUnderline;
  std::function<void(TextAlign)> onAlignment;
};
class TitleSettings : public BaseExpansionTile {
 public:
  explicit TitleSettings(TitleSettingsOptions options, std::optional<core::Locale> locale = std::nullopt);
  ShowTitle& showTitle() { return show_; }
  Typoghraphy& typography() { return *typography_; }
  AlignmentWidget& alignment() { return alignment_; }

 private:
  ShowTitle show_;
  std::unique_ptr<Typoghraphy> typography_;
  AlignmentWidget alignment_;
};

struct FieldLabelsSettingsOptions {
  ElementContainerHeadersConfig config;
  bool showPosition = false;
  std::function<void(persistence::HeaderPosition)> onPosition;
  std::function<void(double)> onFontSize;
  std::function<void(bool)> onBold, onItalic, onUnderline;
  std::function<void(TextAlign)> onAlignment;
};
class FieldLabelsSettings : public BaseExpansionTile {
 public:
  explicit FieldLabelsSettings(FieldLabelsSettingsOptions options, std::optional<core::Locale> locale = std::nullopt);
  PositionWidget* position() { return position_.get(); }
  Typoghraphy& typography() { return *typography_; }

 private:
  std::unique_ptr<PositionWidget> position_;
  std::unique_ptr<VerticalDefinition> positionDefinition_;
  std::unique_ptr<Typoghraphy> typography_;
  AlignmentWidget alignment_;
};

struct FieldDataSettingsOptions {
  ElementContainerCellsConfig config;
  std::function<void(double)> onFontSize;
  std::function<void(TextAlign)> onAlignment;
};
class FieldDataSettings : public BaseExpansionTile {
 public:
  explicit FieldDataSettings(FieldDataSettingsOptions options, std::optional<core::Locale> locale = std::nullopt);
  Gtk::Entry& size() { return size_.field(); }
  FontSizeWidget& sizeInput() { return size_; }

 private:
  FontSizeWidget size_;
  std::unique_ptr<VerticalDefinition> sizeDefinition_;
  AlignmentWidget alignment_;
};

class ViewModeSelector : public Gtk::Box {
 public:
  ViewModeSelector(MultivaluesViewMode mode, std::function<void(MultivaluesViewMode)> onChanged,
                   std::optional<core::Locale> locale = std::nullopt);
  // The host's mode moves the selection.
  void update(MultivaluesViewMode mode);
  Gtk::RadioButton& groupedChoice() { return grouped_; }
  Gtk::RadioButton& ungroupedChoice() { return ungrouped_; }

 private:
  Gtk::Label title_;
  Gtk::RadioButton grouped_, ungrouped_;
  MultivaluesViewMode mode_;
  bool quiet_ = false;
};

class FieldCard : public Gtk::Box {
 public:
  explicit FieldCard(ColumnProperties properties, std::optional<core::Locale> locale = std::nullopt);
  // The host's rebuild.
  void update(ColumnProperties properties);
  std::string titleText() const { return title_.get_text(); }
  std::string subtitleText() const { return subtitle_.get_text(); }
  Gtk::Entry* nameField() { return name_.get(); }
  Gtk::Switch* showLabel() { return showLabel_.get(); }
  ViewModeSelector* viewMode() { return viewMode_.get(); }
  // Enter in the name field, or a tap outside it.
  void confirmName();

 private:
  ColumnProperties properties_;
  std::optional<core::Locale> locale_;
  Gtk::Expander expander_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label title_, subtitle_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  std::unique_ptr<Gtk::Entry> name_;
  std::unique_ptr<Gtk::Switch> showLabel_;
  std::unique_ptr<ViewModeSelector> viewMode_;
  bool settingText_ = false;
};

class FieldsDetails : public BaseExpansionTile {
 public:
  explicit FieldsDetails(std::vector<ColumnProperties> fields, std::optional<core::Locale> locale = std::nullopt);
  std::vector<FieldCard*> cards();

 private:
  std::vector<std::unique_ptr<FieldCard>> cards_;
};

}  // namespace veltra::document_manager::panel
