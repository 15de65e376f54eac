#pragma once
// The views that show a document data view by its name: the selector that lists a free document's data views for
// a pick, and the floating menu's name chip that turns into its edit field to rename the data view.

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/icon_data.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"

namespace veltra::document_manager {

using DataViewItemsLoader = std::function<platform::async::Future<std::vector<DocumentDataViewSelectorItem>>(Tsid)>;
// The free-document service's own listing.
DataViewItemsLoader dataViewItemsLoaderOf(std::shared_ptr<FreeDocumentServicePrivate> service);

struct DocumentDataViewSelectorOptions {
  Tsid documentId;
  std::function<void(const DMDataView&)> onSelected;
  std::optional<Tsid> initialDataViewId;
  DataViewItemsLoader loadItems;
  bool portuguese = false;
};

class DocumentDataViewSelector : public Gtk::Box {
 public:
  enum class Shown { loading, failed, empty, list };

  explicit DocumentDataViewSelector(DocumentDataViewSelectorOptions options);
  ~DocumentDataViewSelector() override;

  // Another document clears the selection and loads its items.
  void setDocumentId(Tsid documentId);
  // Selects the row's data view and reports it, also when it is selected already.
  void tapItem(std::size_t index);

  Shown shown() const { return shown_; }
  const std::optional<DMDataView>& selected() const { return selected_; }
  const std::vector<DocumentDataViewSelectorItem>& items() const { return items_; }
  std::string message() const { return message_.get_text(); }
  Gtk::EventBox* rowAt(std::size_t index);
  Gtk::RadioButton* radioAt(std::size_t index);

 private:
  void load();
  void render();
  void showSelection();

  DocumentDataViewSelectorOptions options_;
  std::optional<DMDataView> selected_;
  std::vector<DocumentDataViewSelectorItem> items_;
  Shown shown_ = Shown::loading;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label message_;
  std::vector<Gtk::EventBox*> rows_;
  std::vector<Gtk::RadioButton*> radios_;
  Gtk::RadioButton none_;  // holds the group's value while no row is selected
  bool syncing_ = false;
  int generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The rename field's rule: the message for a refused name, nothing for a valid one.
std::optional<std::string> dataViewNameError(const std::optional<std::string>& text, bool portuguese);

struct DataViewNameEditOptions {
  // Shown at the start.
  std::string name;
  // The trimmed new name on save, none on cancel.
  std::function<void(std::optional<std::string>)> onDone;
  bool portuguese = false;
};

// The field a data view's name is typed into: the shared name field, 200 wide, at most 75 characters, under the
// rename rule; its text in the medium body style, 16 px save and cancel icons and no border in any state.
class DataViewNameEditMode : public Gtk::Box {
 public:
  static constexpr int kWidth = 200;
  static constexpr int kMaxLength = 75;

  explicit DataViewNameEditMode(DataViewNameEditOptions options);
  core::EditableNameWidget& field() { return field_; }

 private:
  core::EditableNameWidget field_;
};

// The floating menu's chip frame: icon, child, an optional tap action.
class FloatMenuLabel : public Gtk::EventBox {
 public:
  FloatMenuLabel(const core::IconData& icon, Gtk::Widget& child, std::function<void()> onTap = {});

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 4};
  std::function<void()> onTap_;
};

struct DataViewNameOptions {
  core::IconData icon;
  Tsid dataViewId;
  std::string name;
  // The trimmed new name.
  std::function<void(const std::string&)> onRename;
  bool portuguese = false;
};

class DataViewNameWidget : public Gtk::Box {
 public:
  explicit DataViewNameWidget(DataViewNameOptions options);
  ~DataViewNameWidget() override;

  bool editing() const { return editing_; }
  void enterEditMode();
  // A name not empty after trimming is renamed to; nothing, or a blank name, changes nothing.
  void exitEditMode(const std::optional<std::string>& name);
  // The field while editing, else none.
  core::EditableNameWidget* field() { return field_; }
  std::string shownName() const { return name_; }

 private:
  void render();

  DataViewNameOptions options_;
  std::string name_;
  bool editing_ = false;
  core::EditableNameWidget* field_ = nullptr;
  Gtk::Widget* chip_ = nullptr;
  std::vector<std::unique_ptr<Gtk::Widget>> retired_;
};

}  // namespace veltra::document_manager
