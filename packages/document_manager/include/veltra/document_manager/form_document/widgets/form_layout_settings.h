#pragma once
// The right-side "Settings" panel of a form being laid out: what it shows follows the working area's selection
// (nothing: the document; the block of related tables; a related table; the root table's fields), its sections
// are filled from the table's stored layout settings, and every change goes to the container that keeps it:
// layout settings to the layout container, structure and orientation to the working area, a new choice of fields
// to the form. The panel keeps nothing; it is rebuilt from their states.

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/document/template_definitions_panel.h"
#include "veltra/document_manager/document_setup/create_data_view_dialog.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"

namespace veltra::document_manager {

// One table's stored layout settings, compared to tell whether a new layout state changes what shows for it.
struct FormTableLayout {
  ElementContainerCellsConfig cells;
  ElementContainerHeadersConfig headers;
  ElementContainerTitleConfig title;
  std::int64_t maxRows = FormUiConfigs::kDefaultMaxRows;
  std::optional<TableListing> listing;
  std::optional<OrderedMap<std::int64_t>> widths;
  OrderedMap<std::string> labels;

  static FormTableLayout of(const UiConfigsState& state, Tsid tableId);
  friend bool operator==(const FormTableLayout&, const FormTableLayout&) = default;
};

// The columns the panel speaks about: the table's columns the form's data view holds, in the table's order.
std::vector<ds::DataSourceColumnPtr> formPanelColumns(const ds::DataSourceTable& table, const ds::DataView* dataView);
// Each column's id, its custom label or else its name, and its stored width (150 when none is stored).
std::vector<ColumnWidthEntry> formPanelWidthEntries(const std::vector<ds::DataSourceColumnPtr>& columns,
                                                    const UiConfigsState& layout, Tsid tableId);

// The formula contexts the fields of a form are chosen in: the form's own ("Document") when it has an id, then its
// data view's ("Data view").
flows::FormulaContexts formDataViewFormulaContexts(std::optional<Tsid> formId, Tsid dataViewCoordinateId,
                                                  bool portuguese);

struct FormDataViewEditorServices {
  CreateDataViewDialogServices dialog;
  // None: the create-data-view dialog.
  std::function<Future<std::optional<DataViewFields>>(Gtk::Widget& context, flows::FormulaContexts contexts,
                                                      DMDataSource source, ds::DataViewPtr dataView)>
      open;
  bool portuguese = false;
};
inline constexpr const char* kFormDataViewWithoutCoordinate = "The data view has no artifact coordinate";
// The settings panel's data-view edit: the dialog over the form's data source and current data view; its chosen
// columns by table, none when it closed without a choice. Fails with std::runtime_error
// kFormDataViewWithoutCoordinate before the dialog opens when the data view has no artifact coordinate.
std::function<Future<std::optional<FormColumnsByTable>>(Gtk::Widget&, const FormState&)> formDataViewEditor(
    FormDataViewEditorServices services);

class FormDocumentContent : public Gtk::Box {
 public:
  enum class Shown { nothing, templateDefinitions, ramification, dataTable, dataRow };

  explicit FormDocumentContent(FormViewContext context);
  ~FormDocumentContent() override;

  Shown shown() const { return shown_; }
  // The sections of the panel shown; null when it has none of that kind.
  panel::TemplateDefinitionsPanel* templateDefinitions() const { return templateDefinitions_; }
  panel::DataViewInfoTile* tile() const { return tile_; }
  Gtk::Label* ramificationHeading() const { return heading_; }
  panel::StructureTable* structureTable() const { return structureTable_; }
  panel::StructureHeightWidth* structureHeightWidth() const { return structureHeightWidth_; }
  panel::TitleSettings* titleSettings() const { return title_; }
  panel::FieldLabelsSettings* fieldLabels() const { return labels_; }
  panel::FieldDataSettings* fieldData() const { return data_; }
  panel::FieldsDetails* fieldsDetails() const { return fields_; }
  // How often a panel was built, so a change that should leave it alone can be told apart.
  int builds() const { return builds_; }

  // The data-view tile's action: the form's fields chosen again, sent to the form when the dialog gives any.
  Future<void> editDataView();

 private:
  void rebuild();
  void clear();
  void buildTemplateDefinitions();
  void buildRamificationPanel();
  void buildDataTablePanel(const std::string& pathId);
  void buildDataRowPanel(const std::string& pathId);
  void buildTablePanel(const std::string& pathId, bool isRoot);
  void followArea(const WorkingAreaState& state);
  void followLayout(const UiConfigsState& state);
  void followForm(const FormState& state);
  void lock(bool locked);

  FormViewContext context_;
  Shown shown_ = Shown::nothing;
  Gtk::Box* body_ = nullptr;
  panel::TemplateDefinitionsPanel* templateDefinitions_ = nullptr;
  panel::DataViewInfoTile* tile_ = nullptr;
  Gtk::Label* heading_ = nullptr;
  panel::StructureTable* structureTable_ = nullptr;
  panel::StructureHeightWidth* structureHeightWidth_ = nullptr;
  panel::TitleSettings* title_ = nullptr;
  panel::FieldLabelsSettings* labels_ = nullptr;
  panel::FieldDataSettings* data_ = nullptr;
  panel::FieldsDetails* fields_ = nullptr;
  int builds_ = 0;
  // What the shown panel was built from.
  std::optional<FormComponent> component_;
  std::optional<std::string> componentId_;
  std::optional<persistence::StructureValue> structure_;
  std::optional<OrientationValue> orientation_;
  std::optional<Tsid> tableId_;
  std::optional<FormTableLayout> layout_;
  ds::DataViewPtr dataView_;
  std::string name_;
  platform::async::StreamSubscription areaStates_, layoutStates_, formStates_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The panel beside a form being laid out: 320 wide, a border on its left, "Settings" over the scrolling content.
class FormRightSidePanel : public Gtk::Box {
 public:
  explicit FormRightSidePanel(FormViewContext context);
  FormDocumentContent& content() { return *content_; }
  Gtk::Label& title() { return title_; }

 private:
  Gtk::Label title_;
  Gtk::ScrolledWindow scroller_;
  FormDocumentContent* content_ = nullptr;
};

}  // namespace veltra::document_manager
