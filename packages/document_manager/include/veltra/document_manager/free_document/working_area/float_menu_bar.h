#pragma once
// The floating menus on the canvas: the bar (a white box of items, 40 high, a divider between items) and the host
// that keeps one bar per menu the selection gets as a child of the canvas's layout, at its content position. Being
// a child of the canvas, no click elsewhere closes a bar: it goes when the selection no longer asks for it. What an
// item does ends in an editor event; the dialogs other screens own are reached through hooks.

#include <gtkmm/box.h>
#include <gtkmm/dialog.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/layout.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/working_area/delete_actions.h"
#include "veltra/document_manager/free_document/working_area/floating_menus.h"

namespace veltra::document_manager::working_area {

// A content type chosen for a box: declared (a type, or none to remove the declaration), or decimal places.
struct ContentTypeChoice {
  bool declare = true;
  std::optional<CellType> type{};
  std::optional<std::int64_t> decimalPlaces{};
};

// The bar of one menu. `onTap` runs an item that is pressed (the item is the dialog's anchor); `onName` a name
// confirmed in the data-view or static-name editor.
class FloatMenuOptions : public Gtk::EventBox {
 public:
  struct Content {
    FloatingMenuPlan plan;
    TemplateElementPtr element;
    std::string dataViewName;
    core::NameValidator validateName{};
    // A formula's stored name by its coordinate; none: a formula cell shows its fallback name.
    std::function<platform::async::Future<std::optional<std::string>>(Tsid)> formulaName{};
    bool portuguese = false;
    // The content type is chosen in the bar's own button, which reports here; none: the entry is a plain button.
    std::function<void(ContentTypeChoice)> onContentType{};
    // The rules are managed in the editor's own manager, which hands its metadata here; none: a plain button.
    TemplateFormatBloc* editor = nullptr;
    std::function<platform::async::Future<void>(JsonObject)> onRulesSaved{};
  };
  FloatMenuOptions(Content content, std::function<void(EditTypes, Gtk::Widget&)> onTap,
                   std::function<void(EditTypes, const std::string&)> onName);
  ~FloatMenuOptions() override;

  const FloatingMenuPlan& plan() const { return content_.plan; }
  // The item of an entry (a button, a label or an editor); none when the bar has no such entry.
  Gtk::Widget* item(EditTypes type) const;
  // Presses the item as a click would.
  void press(EditTypes type);

 private:
  Gtk::Widget* buildItem(EditTypes type);

  Content content_;
  std::function<void(EditTypes, Gtk::Widget&)> onTap_;
  std::function<void(EditTypes, const std::string&)> onName_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  std::map<EditTypes, Gtk::Widget*> items_;
};

// An artifact chosen for a reference cell, with the cell's edited metadata.
struct ReferenceChoice {
  Tsid artifactCoordinateId;
  std::optional<JsonObject> metadata;
};

// The dialogs of other screens. A hook left empty leaves its item shown and doing nothing but a log line.
struct FloatingMenuHooks {
  using DataSourceDialog = std::function<void(Gtk::Widget& anchor, const FloatingMenuPlan& plan,
                                              std::shared_ptr<persistence::data_sources::DataView> dataView)>;
  DataSourceDialog editDataSource{};
  DataSourceDialog openFilters{};
  // The element's metadata with the edited rule set; none when nothing changed. Left empty, the editor's own rule
  // manager opens.
  std::function<platform::async::Future<std::optional<JsonObject>>(Gtk::Widget&, TemplateElementPtr)>
      conditionalFormatting{};
  std::function<platform::async::Future<std::optional<ContentTypeChoice>>(Gtk::Widget&, CellElementPtr)> contentType{};
  // The row id of the record chosen for a data row (its current row pre-selected); none when cancelled.
  std::function<platform::async::Future<std::optional<std::string>>(
      Gtk::Widget&, std::shared_ptr<persistence::data_sources::DataView>, DMDataView, CellElementPtr)>
      chooseRecord{};
  std::function<platform::async::Future<std::optional<ReferenceChoice>>(Gtk::Widget&, CellElementPtr)> editReference{};
  // A formula cell's formula renamed; the document learns the new name through the formula service.
  std::function<platform::async::Future<void>(Tsid formulaId, std::string name)> renameFormula{};
  DeleteActionsContext deletions{};
  // The data views the chart configuration reads its columns from, each opened for the read; the free-document
  // service's when empty.
  std::function<platform::async::Future<std::shared_ptr<persistence::data_sources::DataView>>(Tsid dmDataViewId)>
      chartDataViews{};
};

// The record a data row shows, picked among the live view's rows with the current one ticked: its row id, or none
// when the dialog was cancelled or `stillShown` says the anchor went away meanwhile.
platform::async::Future<std::optional<std::string>> showChooseRecordDialog(
    Gtk::Widget& context, std::shared_ptr<persistence::data_sources::DataView> dataView, DMDataView dmDataView,
    CellElementPtr cell, std::optional<core::Locale> locale, std::function<bool()> stillShown = {});

// The artifact a reference cell points at, changed in the selection dialog of the column type its module registered:
// the chosen one with the dialog's metadata; none when the cell points at nothing, the module gives no subtype or
// type, the dialog was dismissed, the same artifact came back with the same metadata, or `stillShown` says the
// anchor went away meanwhile. Failures on the way are logged, never thrown.
platform::async::Future<std::optional<ReferenceChoice>> showEditReferenceDialog(Gtk::Widget& context,
                                                                               CellReferenceServices services,
                                                                               CellElementPtr cell,
                                                                               std::function<bool()> stillShown = {});

class FloatingMenuHost {
 public:
  FloatingMenuHost(TemplateFormatBloc& editor, Gtk::Layout& layout);
  ~FloatingMenuHost();
  FloatingMenuHost(const FloatingMenuHost&) = delete;
  FloatingMenuHost& operator=(const FloatingMenuHost&) = delete;

  // The menus for now; `shift` is how far the layout places content right of its content coordinates. Bars whose
  // menu is unchanged stay (a name being typed survives), moved where their menu now floats.
  void show(const std::vector<FloatingMenuPlan>& plans, double shift);
  const std::vector<std::unique_ptr<FloatMenuOptions>>& bars() const { return bars_; }
  FloatMenuOptions* bar(FloatingMenuKind kind) const;
  FloatingMenuHooks& hooks() { return hooks_; }
  // The chart configuration open now, none when closed.
  Gtk::Dialog* chartDialog() const { return chartDialog_.get(); }
  // Opens a chart cell's configuration as its bar's entry does.
  void configureChart(Tsid cellId, Gtk::Widget& anchor);

 private:
  void tap(const FloatingMenuPlan& plan, EditTypes type, Gtk::Widget& item);
  void name(const FloatingMenuPlan& plan, EditTypes type, const std::string& text);
  void applyContentType(Tsid cellId, const ContentTypeChoice& choice);
  void applyReference(CellElementPtr cell, const ReferenceChoice& choice);
  void applyRules(Tsid elementId, bool table, const JsonObject& metadata);
  TemplateElementPtr elementOf(Tsid id) const;
  std::shared_ptr<persistence::data_sources::DataView> liveViewOf(const FloatingMenuPlan& plan) const;

  TemplateFormatBloc& editor_;
  Gtk::Layout& layout_;
  FloatingMenuHooks hooks_;
  std::vector<std::unique_ptr<FloatMenuOptions>> bars_;
  // The chart configuration opened from a chart cell's bar; it goes with the host, which the editor outlives.
  std::unique_ptr<Gtk::Dialog> chartDialog_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::logging::Logger logger_{"WorkingArea"};
};

}  // namespace veltra::document_manager::working_area
