#pragma once
// The cell views that free and form documents share: the select cell with its searchable options menu and chips,
// the check-box cell, the date-time cell with its picker. Each follows its bound data-view cell and reports the
// user's changes to its host, which stores them; none writes into the data view itself.

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popover.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/document_manager/document/cell_views.h"
#include "veltra/document_manager/free_document/utils/objects_based_on_data_views.h"

namespace veltra::core {
class DateTimePicker;
}

namespace veltra::document_manager {

class ExportPdfService;

// Subscribes to a bound data-view cell's values, one subscription at a time: the previous one is cancelled, and the
// cancellation awaited, before the next one starts.
class BoundCellFollower {
 public:
  explicit BoundCellFollower(std::function<void(const persistence::data_sources::CellValue&)> onValue,
                             std::string loggerName);
  ~BoundCellFollower();
  void follow(DataViewCellPtr cell);
  const DataViewCellPtr& cell() const { return cell_; }

 private:
  platform::async::Future<void> start(platform::async::Future<void> cancelled, std::uint64_t generation,
                                      DataViewCellPtr cell, std::shared_ptr<bool> alive);
  std::function<void(const persistence::data_sources::CellValue&)> onValue_;
  std::string loggerName_;
  DataViewCellPtr cell_;
  platform::async::StreamSubscription subscription_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- select ----------------------------------------------------------------------------------------------------

struct CellSelectOptions {
  bool isMultiSelect = false;
  std::optional<std::vector<Tsid>> selectedIds;
  std::vector<MultipleOptionEntry> options;
  std::function<void(std::vector<MultipleOptionEntry>)> onChanged;
  bool enabled = true;
  CellSize size{200, 40};
  std::optional<CellElement> cellElement;
  std::optional<GeneralConfigs> configs;
  bool isRequired = false;
  bool openOnEdit = false;
  std::shared_ptr<FormFieldKey<std::vector<Tsid>>> fieldKey;
  std::function<void()> onValidationStart;
  std::function<void(bool)> onValidationResult;
  std::optional<core::Locale> locale;
};

class CellSelectWidget : public Gtk::EventBox {
 public:
  explicit CellSelectWidget(CellSelectOptions options);
  ~CellSelectWidget() override;
  // The host's next inputs.
  void update(CellSelectOptions options);

  const std::vector<Tsid>& selectedValues() const { return selected_; }
  // What the cell shows: the chips' labels (multi-select), or the label or hint (single-select and empty).
  std::vector<std::string> chipTexts() const;
  std::string badgeText() const;
  std::string shownText() const { return value_.get_text(); }
  bool showsHint() const { return value_.get_visible() && value_.get_style_context()->has_class("hint"); }
  bool menuOpen() const { return menu_.get_visible(); }
  void openMenu();
  void closeMenu();
  Gtk::Entry& searchField() { return search_; }
  const std::string& searchText() const { return searchText_; }
  // The labels of the menu's rows in order, and whether each shows as selected.
  std::vector<std::pair<std::string, bool>> menuRows() const;
  int menuHeight() const { return menuHeight_; }
  void tapOption(std::size_t row);
  void removeChip(Tsid id);
  Gtk::Popover& menu() { return menu_; }

 private:
  void showValue();
  void rebuildMenu();
  void changed();
  void validateLater();

  CellSelectOptions options_;
  std::vector<Tsid> selected_;
  std::string searchText_;
  std::vector<MultipleOptionEntry> shownOptions_;
  int menuHeight_ = 0;
  ValidatableFormField<std::vector<Tsid>> field_;
  BoundCellFollower follower_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label value_;
  Gtk::ScrolledWindow chipsScroll_;
  Gtk::Box chips_{Gtk::ORIENTATION_HORIZONTAL, 4};
  std::vector<Gtk::Label*> chipLabels_;
  Gtk::Label* badge_ = nullptr;
  Gtk::Popover menu_;
  Gtk::Box menuBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Entry search_;
  Gtk::ScrolledWindow listScroll_;
  Gtk::ListBox list_;
  bool pendingOpen_ = false;
  sigc::connection menuClosed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- check box -------------------------------------------------------------------------------------------------

struct CellCheckboxOptions {
  CellElement cellElement;
  std::function<void(bool)> onChanged;
  bool enabled = true;
  CellSize size{200, 40};
};

class CellCheckboxWidget : public Gtk::EventBox {
 public:
  explicit CellCheckboxWidget(CellCheckboxOptions options);
  void update(CellCheckboxOptions options);
  const std::optional<bool>& value() const { return value_; }
  Gtk::CheckButton& box() { return box_; }
  int redraws() const { return redraws_; }

 private:
  void show(std::optional<bool> value);
  CellCheckboxOptions options_;
  std::optional<bool> value_;
  BoundCellFollower follower_;
  Gtk::CheckButton box_;
  int redraws_ = 0;
  bool showing_ = false;
};

// ---- date and time ---------------------------------------------------------------------------------------------

struct CellDateTimeOptions {
  std::function<void(core::DateTime)> onChanged;
  bool enabled = true;
  std::optional<CellElement> cellElement;
  std::optional<GeneralConfigs> configs;
  bool isDateTime = false;
  // "left", "right" or "center"; anything else centres.
  std::string textAlign = "center";
  std::optional<core::DateTime> initialValue;
  bool openOnEdit = false;
  bool isRequired = false;
  std::shared_ptr<FormFieldKey<std::optional<core::DateTime>>> fieldKey;
  std::function<void()> onValidationStart;
  std::function<void(bool)> onValidationResult;
  std::shared_ptr<ExportPdfService> exportService;
  std::optional<core::Locale> locale;
};

class CellDateTimeWidget : public Gtk::EventBox {
 public:
  explicit CellDateTimeWidget(CellDateTimeOptions options);
  ~CellDateTimeWidget() override;
  void update(CellDateTimeOptions options);

  const std::optional<core::DateTime>& value() const { return value_; }
  std::string shownText() const { return text_.get_text(); }
  // "hint", "error" or "value": how the text is coloured.
  std::string textKind() const;
  bool pickerOpen() const { return picker_.get_visible(); }
  void togglePicker();
  core::DateTimePicker* picker() { return pickerView_.get(); }
  Gtk::Label& label() { return text_; }

 private:
  void showValue();
  void pick(core::DateTime value);
  void validateLater();
  std::optional<std::string> unreadableContent() const;

  CellDateTimeOptions options_;
  std::optional<core::DateTime> value_;
  ValidatableFormField<std::optional<core::DateTime>> field_;
  BoundCellFollower follower_;
  Gtk::Label text_;
  Gtk::Popover picker_;
  std::unique_ptr<core::DateTimePicker> pickerView_;
  std::uint64_t exportListener_ = 0;
  bool pendingOpen_ = false;
  sigc::connection pickerClosed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager

namespace veltra::core {
struct DynamicArtifactForReferenceColumnType;
}
namespace veltra::platform::locator {
class Locator;
}

namespace veltra::document_manager {

class ChartBloc;
class ChartCellView;
class TemplateFormatBloc;
struct ConfigureChartOptions;

// ---- chart -----------------------------------------------------------------------------------------------------

struct CellChartOptions {
  CellElement cellElement;
  CellSize size{300, 200};
  Tsid documentId;
  bool isTemplate = false;
  // Makes the chart container of a cell; the container is made again when the cell's chart settings change.
  std::function<std::shared_ptr<ChartBloc>(const CellElement&)> makeBloc;
  // Opens the chart's configuration; without one a tap does nothing.
  std::function<void(const CellElement&)> onConfigure;
  std::optional<core::Locale> locale;
};

// A chart cell: the chart in an instance, a "configured" placeholder in a template, the configure prompt without
// settings; a tap on any of them opens the configuration.
class CellChartWidget : public Gtk::EventBox {
 public:
  explicit CellChartWidget(CellChartOptions options);
  ~CellChartWidget() override;
  void update(CellChartOptions options);
  const std::shared_ptr<ChartBloc>& bloc() const { return bloc_; }
  // "loading", "chart", "configured", "configure", "error" or "nothing".
  std::string shownState() const;
  int blocsMade() const { return blocsMade_; }

 private:
  std::optional<std::pair<double, double>> pressedAt_;
  void makeBloc();
  void follow();

  CellChartOptions options_;
  std::string settings_;
  std::shared_ptr<ChartBloc> bloc_;
  std::unique_ptr<ChartCellView> view_;
  Gtk::Stack stack_;
  Gtk::Box configured_{Gtk::ORIENTATION_VERTICAL, 8};
  platform::async::StreamSubscription subscription_;
  int blocsMade_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The configuration in a dialog with its own message area: the two steps, 600 wide, for the cell and the editor.
void openChartConfiguration(Gtk::Widget& context, const CellElement& cell, Tsid documentId, TemplateFormatBloc& editor,
                            ConfigureChartOptions options);

// ---- reference -------------------------------------------------------------------------------------------------

struct CellReferenceServices {
  // The artifact coordinate by id: its module and module artifact type; none when it is gone.
  std::function<platform::async::Future<std::optional<std::pair<std::string, std::string>>>(Tsid)> coordinate;
  // The subtype the module resolves for a reference; none when it has none.
  std::function<platform::async::Future<std::optional<std::string>>(std::string module, Tsid)> subtype;
  // The registered column type of module, type and subtype; null when none is registered.
  std::function<std::shared_ptr<core::DynamicArtifactForReferenceColumnType>(const std::string& instanceName)> columnType;
  // The reference selection dialog: the chosen ids with their metadata, none when dismissed.
  std::function<platform::async::Future<std::optional<std::pair<std::vector<Tsid>, std::optional<nlohmann::json>>>>(
      Gtk::Widget& context, std::shared_ptr<core::DynamicArtifactForReferenceColumnType> type, std::vector<Tsid> current,
      std::optional<nlohmann::json> metadata)>
      selectionDialog;
};

struct CellReferenceOptions {
  std::string moduleName;
  std::string artifactType;
  std::optional<std::string> artifactSubtype;
  std::optional<Tsid> referenceId;
  bool isInteractive = false;
  bool isRequired = false;
  std::function<void(std::optional<Tsid>)> onChanged;
  bool containContent = true;
  std::function<void(nlohmann::json)> onMetadataChanged;
  std::function<void(Tsid, std::optional<nlohmann::json>)> onReferenceSelected;
  std::optional<nlohmann::json> metadata;
  bool readOnly = false;
  std::shared_ptr<FormFieldKey<std::optional<Tsid>>> fieldKey;
  std::function<void()> onValidationStart;
  std::function<void(bool)> onValidationResult;
  bool layoutLocked = false;
  CellReferenceServices services;
  // Further properties handed to the module's view and placeholder (a formula's contexts).
  core::ArtifactCellMetadata properties;
};

// A cell referencing one artifact of any module: the module's view of it, or the module's placeholder when nothing
// is referenced; another artifact is chosen through the selection dialog.
class CellReferenceWidget : public Gtk::EventBox {
 public:
  explicit CellReferenceWidget(CellReferenceOptions options);
  ~CellReferenceWidget() override;
  void update(CellReferenceOptions options);

  // "placeholder", "loading", "artifact", "nothing".
  std::string shownState() const { return state_; }
  bool showsEditButton() const { return edit_ != nullptr && edit_->get_visible(); }
  Gtk::Button* editButton() { return edit_; }
  // A press on the placeholder, and the edit affordance.
  void pressPlaceholder();
  platform::async::Future<void> openSelection();

 private:
  void lookUp();
  void showContent(Gtk::Widget* content, const std::string& state);
  void refreshEditAffordance();
  // The artifact's view from the registration the lookup found, for the cell's metadata now.
  void showArtifact(Tsid id);
  void chosen(std::optional<std::pair<std::vector<Tsid>, std::optional<nlohmann::json>>> result);
  void validateLater();
  bool mayEdit() const;
  std::string placeholderInstanceName() const;

  CellReferenceOptions options_;
  std::optional<Tsid> shownId_;
  ValidatableFormField<std::optional<Tsid>> field_;
  Gtk::Overlay overlay_;
  Gtk::Box holder_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Widget* content_ = nullptr;
  Gtk::Button* edit_ = nullptr;
  std::string state_ = "nothing";
  std::uint64_t lookup_ = 0;
  std::shared_ptr<core::DynamicArtifactForReferenceColumnType> artifactType_;
  // What the artifact's view last reported: its host passing it back needs no new view.
  std::optional<nlohmann::json> reportedMetadata_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager

namespace veltra::platform::ui {
class RichTextEditor;
}

namespace veltra::document_manager {

// ---- text, number and decimal ------------------------------------------------------------------------------------

// The text cell: the editor's controller while the cell is edited, its stored text otherwise, the bound column's
// name while the text is empty; leaving the editor hands the text to the cell's binding, which writes it back.
class CellTextWidget : public Gtk::Box {
 public:
  CellTextWidget(CellTextInputs inputs, TextCellHost host, std::optional<core::Locale> locale = std::nullopt);
  ~CellTextWidget() override;
  void update(CellTextInputs inputs);

  CellTextBinding& binding() { return *binding_; }
  platform::ui::RichTextEditor& editor() { return *editor_; }
  std::string placeholderText() const { return placeholder_.get_visible() ? std::string(placeholder_.get_text()) : ""; }
  // The write-back of the last time the editor was left; completed when there was none.
  platform::async::Future<void> lastWrite() const { return lastWrite_; }

 private:
  void showController();
  void leave();

  CellTextInputs inputs_;
  std::shared_ptr<CellTextBinding> binding_;
  std::shared_ptr<platform::ui::rich_text::RichTextController> shown_;
  std::unique_ptr<platform::ui::RichTextEditor> editor_;
  Gtk::Label placeholder_;
  platform::async::Future<void> lastWrite_ = platform::async::Future<void>::value();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
