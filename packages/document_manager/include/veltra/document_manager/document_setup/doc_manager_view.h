#pragma once
// The document home ("/setup"): the templates on the left, oldest first, and on the right the template open or
// being created, or an invitation to create or select one. The view owns its state container while it is shown.

#include <gtkmm/box.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/models/artifact_selection_parameters.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/document_setup/document_setup_bloc.h"

namespace Gdk {
class Rectangle;
}
namespace Gtk {
class Button;
class ListBox;
class ListBoxRow;
class Popover;
class Stack;
}
namespace veltra::platform::locator {
class Locator;
}
namespace veltra::core {
class ModuleInitialPage;
class AdaptiveScreenSupport;
}

namespace veltra::document_manager {

inline constexpr double kDocumentHomeMinWidth = 1000;

// Whether the main area is built again between two states: a change of what it shows, of the selected template,
// of the number of templates or of the open template's data sources; not a name being typed.
bool shouldRebuildMainArea(const DocumentSetupState& previous, const DocumentSetupState& next);

// The fields chosen for a new form: its columns and formula columns by table.
struct FormColumnChoice {
  FormColumnsByTable selectedColumns;
  FormVirtualColumnsByTable virtualColumns;
};

// A place where instances of a template are generated (the dossier's dividers, the calendar): whether a template
// already has destinations there, removing them all, and its destination chooser (kept pending while creating,
// stored at once for a stored template).
struct InstantiationPlace {
  std::string instanceName;  // "dossier-divider", "calendar-system_calendar"
  std::string label;
  std::function<platform::async::Future<bool>(Tsid coordinateId, std::string actionIdentifier)> hasRelated;
  std::function<platform::async::Future<void>(Tsid coordinateId, std::string actionIdentifier)> removeAll;
  std::function<Gtk::Widget*(core::ArtifactSelectionParameters parameters)> chooser;
  // While creating: whether the window's saved states hold choices made for this place.
  std::function<bool()> hasPendingChoice;
  // Forgets those choices: a new creation starts with none, and an unticked place keeps none.
  std::function<void()> clearPendingChoice;
};

// What the home and the setup screen need outside the container: opening the editor of a template (true when
// it was changed there) and the confirmation dialog. Both have working defaults.
struct DocumentHomeHooks {
  std::function<platform::async::Future<bool>(std::string routeName, Tsid documentId)> openEditor;
  std::function<platform::async::Future<bool>(Gtk::Widget& context, core::ConfirmDialogOptions options)> confirm;
  // The create-data-view dialog over a form's one data source; none when it was closed without a choice.
  std::function<platform::async::Future<std::optional<FormColumnChoice>>(Gtk::Widget& context, DMDataSource source)>
      chooseFormColumns;
  // The template's data-source list under its base information; none shows no list.
  std::function<Gtk::Widget*(Gtk::Widget& context, OrderedMap<DMDataSource> dataSources, DocumentType type)>
      dataSourceList;
  // The window's instantiation places, the dossier's first; none shows no instantiation block.
  std::function<std::vector<InstantiationPlace>()> places;
  // The setup screen of the main area (creation mode, name, data sources); the home's own when none.
  std::function<Gtk::Widget*(bool creationMode, std::string name, OrderedMap<DMDataSource> dataSources)> setupScreen;
};

class DocManagerView : public Gtk::Box {
 public:
  // Sends the loading and following events to the container; closes it when the view goes.
  DocManagerView(std::shared_ptr<DocumentSetupBloc> bloc, std::shared_ptr<const core::LoadedLocalizations> texts,
                 DocumentHomeHooks hooks = {});
  ~DocManagerView() override;

  const std::shared_ptr<DocumentSetupBloc>& bloc() const { return bloc_; }
  const DocumentHomeHooks& hooks() const { return hooks_; }
  const std::shared_ptr<const core::LoadedLocalizations>& texts() const { return texts_; }
  Gtk::ListBox* list() const { return list_; }
  Gtk::Widget* mainContent() const { return mainContent_; }
  core::ModuleInitialPage* page() const { return page_; }
  int mainAreaBuilds() const { return mainBuilds_; }
  // The open menu of a template row, or null.
  Gtk::Popover* menu() const { return menu_; }
  // Asks for confirmation and deletes the template.
  void deleteDocument(Tsid id);
  void askToDelete(Tsid id, const std::string& name);

 private:
  void show(const DocumentSetupState& next);
  void rebuildList(const DocumentSetupState& state);
  // Appends up to `count` of the rows still to build, then the copy's progress row once every template is listed.
  void appendRows(std::size_t count);
  // How many rows fill the list's visible height.
  std::size_t rowsInView() const;
  void rebuildMainArea(const DocumentSetupState& state);
  Gtk::ListBoxRow* templateRow(const TemplateListEntry& entry);
  // The menu of a template, pointing at `at` in the anchor's coordinates.
  void openMenu(Gtk::Widget& anchor, const Gdk::Rectangle& at, const TemplateListEntry& entry);
  bool onListKey(GdkEventKey* event);

  std::shared_ptr<DocumentSetupBloc> bloc_;
  std::shared_ptr<const core::LoadedLocalizations> texts_;
  DocumentHomeHooks hooks_;
  platform::async::StreamSubscription states_;
  std::optional<DocumentSetupState> shown_;
  core::ModuleInitialPage* page_ = nullptr;
  Gtk::Box* panelContent_ = nullptr;
  Gtk::Box* listBox_ = nullptr;
  Gtk::ListBox* list_ = nullptr;
  Gtk::Box* main_ = nullptr;
  Gtk::Widget* mainContent_ = nullptr;
  std::map<Gtk::ListBoxRow*, Tsid> rowIds_;
  // The list being built: its templates, the next one without a row, the copy in progress (by its name).
  std::vector<TemplateListEntry> listEntries_;
  std::size_t nextEntry_ = 0;
  std::optional<std::string> duplicatingName_;
  sigc::connection rowFill_;
  int mainBuilds_ = 0;
  // The success notice on screen and the template it tells about, which takes it along when it goes.
  std::optional<std::pair<std::uint64_t, Tsid>> successNotice_;
  Gtk::Popover* menu_ = nullptr;
  bool listFocused_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The centred invitation shown while no template is open.
Gtk::Widget* buildNoTemplateSelectedWidget(const DocumentSetupTexts& texts);

// The route's view for the window: the container over the module's setup service, the window's saved states
// and its locale; the editor opened through the window's router.
Gtk::Widget* buildDocManagerView(platform::locator::Locator& mainLocator);

}  // namespace veltra::document_manager
