#pragma once
// The strip of controls above the page canvas: a 44 px shell whose row scrolls sideways. Its text controls format
// the rich text of the box being edited and its stored style; the buttons send the editor's own events.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/widgets/toolbar/document_lock_button.h"
#include "veltra/document_manager/free_document/widgets/toolbar/text_formatting_rules.h"
#include "veltra/persistence/enums/units.h"

namespace veltra::core {
class EventBroker;
}

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::persistence::data_sources {
class DataSource;
}

namespace veltra::document_manager {

inline constexpr int kToolbarHeight = 44;

// What the working area hands the toolbar on every build.
struct ToolbarInputs {
  bool defaultPortrait = true;
  double width = 800;
  std::shared_ptr<FilteredQuillController> editingController;
  bool gridEnabled = false;
  double gridSpacing = 1;
  bool guidelinesEnabled = false;
  persistence::Units unit = persistence::Units::px;
  TemplateElementPtr selectedElement;
  // The selected element on the page: the table itself while one of its cells is formatted.
  TemplateElementPtr topLevelElement;
  bool selectWholeText = false;
  std::optional<std::vector<Tsid>> selectedElementIds;
  bool portuguese = false;
};

// The inputs for an editor state, the rest kept from `base`: the element the formatting controls act on (the cell
// to format, else the single selected element), the selected ids (none when nothing is selected), the grid and
// guidelines, and the document's unit.
ToolbarInputs toolbarInputsFor(const TemplateFormatState& state, ToolbarInputs base);
// Whether a toolbar built with `a` shows and acts the same as one built with `b`.
bool sameToolbarInputs(const ToolbarInputs& a, const ToolbarInputs& b);

struct ToolbarVisibility {
  bool showDisabledColor = false;    // several elements: the text controls are inert
  bool disableTextFeatures = true;   // no element, or one without rich text
  bool showInsertSetting = true;     // nothing selected
  bool showInputTableAddOptions = false;
  friend bool operator==(const ToolbarVisibility&, const ToolbarVisibility&) = default;
};
ToolbarVisibility toolbarVisibility(const ToolbarInputs& inputs);

// The configs the toolbar shows for an element: a table's selected row's, a cell's own.
std::optional<GeneralConfigs> toolbarConfigsOf(const TemplateElementPtr& element);

// What each text control is given on a build.
struct TextControlInputs {
  std::shared_ptr<FilteredQuillController> controller;
  TemplateElementPtr element;
  std::optional<GeneralConfigs> configs;
  bool selectWholeText = false;
  bool showDisabledColor = false;
  bool disableTextFeatures = true;
  bool portuguese = false;
};

using SendToEditor = std::function<void(std::shared_ptr<const TemplateFormatEvent>)>;

// A size field between a decrease and an increase button.
class FontSizeWidget : public Gtk::Box {
 public:
  explicit FontSizeWidget(SendToEditor send);
  ~FontSizeWidget() override;
  void update(const TextControlInputs& inputs);

  Gtk::Entry& field() { return field_; }
  Gtk::Button& decrease() { return decrease_; }
  Gtk::Button& increase() { return increase_; }
  // Applies a size typed or stepped to: nothing for text that is not a whole number.
  void applySize(const std::string& text);
  // While the toolbar packs its row again: the field leaves the row for a moment, which is no leaving of the field
  // by the user, so what is typed stays and is not applied; the focus comes back where the caret was.
  bool typing() const { return focused_; }
  void holdTyping();
  void resumeTyping(int caret);

 private:
  void listenTo(std::shared_ptr<FilteredQuillController> controller);
  void refresh();
  void step(int by);
  void buttonsFollowField();

  SendToEditor send_;
  TextControlInputs inputs_;
  std::size_t listener_ = 0;
  Gtk::Button decrease_, increase_;
  Gtk::Entry field_;
  bool focused_ = false;
  bool settingField_ = false;
  bool held_ = false;
};

// Bold, italic or underline.
class ToggleButton : public Gtk::Box {
 public:
  ToggleButton(std::string key, SendToEditor send);
  ~ToggleButton() override;
  void update(const TextControlInputs& inputs);
  bool currentValue() const;
  Gtk::Button& button() { return button_; }
  void press();

 private:
  void refresh();

  std::string key_;
  SendToEditor send_;
  TextControlInputs inputs_;
  std::size_t listener_ = 0;
  std::shared_ptr<FilteredQuillController> listened_;
  Gtk::Button button_;
  core::IconLabel icon_;
};

class FontTypeWidget;
class AlignmentButton;
class VerticalAlignmentButton;
class TextColorWidget;
class BoxColorButton;
class BorderWidthButton;
class GridButton;
class OrientationButton;
class CornerRadiusWidget;

class InsertButton;
class TableButton;
class PdfActionsWidget;
class ExportPdfWindowService;

// What the toolbar's inserting and export controls reach beyond the editor; each may be left out.
struct ToolbarServices {
  // The middle of the visible canvas; the working area's unless given.
  std::function<std::optional<Point>()> visibleCenter;
  std::function<std::vector<std::shared_ptr<core::DynamicArtifactForReferenceColumnType>>()> referenceColumnTypes;
  std::function<std::string(const std::string& moduleName)> moduleShortName;
  std::function<platform::async::Future<bool>()> connectivity;
  std::function<void(Gtk::Widget&)> openQueryTable;
  // The user-defined tables' source that answers questions; without `openQueryTable` its dialog opens with it.
  std::function<std::shared_ptr<persistence::data_sources::DataSource>()> queryTableSource;
  std::shared_ptr<ExportPdfWindowService> exportPdf;
  std::shared_ptr<core::EventBroker> broker;
};

// The services of a window: its reference column types, module names, connectivity, event broker and export.
ToolbarServices toolbarServicesFrom(platform::locator::Locator& main, platform::locator::Locator& module);

class ToolbarWidget : public Gtk::EventBox {
 public:
  ToolbarWidget(TemplateFormatBloc& bloc, ToolbarInputs inputs, ToolbarServices services = {});
  ~ToolbarWidget() override;

  // A new build's inputs; the text controls keep their state.
  void setInputs(ToolbarInputs inputs);

  FontSizeWidget& fontSize() { return fontSize_; }
  ToggleButton& toggle(const std::string& key) { return *toggles_.at(key); }
  DocumentLockButton& lock() { return lock_; }
  FontTypeWidget& fontFamily() { return *fontFamily_; }
  AlignmentButton& alignment() { return *alignment_; }
  VerticalAlignmentButton& verticalAlignment() { return *verticalAlignment_; }
  TextColorWidget& textColor() { return *textColor_; }
  BoxColorButton& fillColor() { return *fillColor_; }
  BoxColorButton& borderColor() { return *borderColor_; }
  BorderWidthButton& borderWidth() { return *borderWidth_; }
  GridButton& grid() { return *grid_; }
  CornerRadiusWidget& cornerRadius() { return *cornerRadius_; }
  // None while they are not shown.
  InsertButton* insert() { return insertShown_ ? insert_.get() : nullptr; }
  TableButton* table() { return insertShown_ ? table_.get() : nullptr; }
  PdfActionsWidget* pdfActions() { return pdfActions_.get(); }
  // None while the editor is not formatting.
  OrientationButton* orientation() { return orientationShown_ ? orientation_.get() : nullptr; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  // The toolbar's own button by its key ("dm_toolbar_" and a name), or null.
  Gtk::Button* buttonNamed(const std::string& key);
  // The controller the text controls format.
  const std::shared_ptr<FilteredQuillController>& insideController() const { return insideController_; }

 private:
  void initialize();
  void build();
  Gtk::Button& addIconButton(const std::string& key, std::uint32_t glyph, const std::string& tooltip,
                             std::function<void()> onPress);
  void addSeparator();
  SendToEditor sender();

  TemplateFormatBloc& bloc_;
  ToolbarInputs inputs_;
  std::shared_ptr<FilteredQuillController> insideController_;
  std::shared_ptr<FilteredQuillController> ownController_ = std::make_shared<FilteredQuillController>();
  // The element and controller the last initialisation was for.
  std::optional<Tsid> initializedFor_;
  std::shared_ptr<FilteredQuillController> initializedController_;
  std::optional<GeneralConfigs> configs_;
  Gtk::Box shell_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::ScrolledWindow scroller_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 2};
  FontSizeWidget fontSize_;
  std::map<std::string, std::unique_ptr<ToggleButton>> toggles_;
  Gtk::Box textGroup_{Gtk::ORIENTATION_HORIZONTAL, 2};
  DocumentLockButton lock_;
  std::unique_ptr<FontTypeWidget> fontFamily_;
  std::unique_ptr<TextColorWidget> textColor_;
  std::unique_ptr<BoxColorButton> fillColor_, borderColor_;
  std::unique_ptr<BorderWidthButton> borderWidth_;
  std::unique_ptr<AlignmentButton> alignment_;
  std::unique_ptr<VerticalAlignmentButton> verticalAlignment_;
  std::unique_ptr<GridButton> grid_;
  std::unique_ptr<OrientationButton> orientation_;
  std::unique_ptr<CornerRadiusWidget> cornerRadius_;
  bool orientationShown_ = false;
  ToolbarServices services_;
  std::unique_ptr<InsertButton> insert_;
  std::unique_ptr<TableButton> table_;
  bool insertShown_ = false;
  std::unique_ptr<PdfActionsWidget> pdfActions_;
  std::map<std::string, Gtk::Button*> buttons_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
