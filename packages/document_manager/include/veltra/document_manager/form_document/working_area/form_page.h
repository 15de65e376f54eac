#pragma once
// A form on screen: the working area with its settings bar and scrolling page, the page with its caption, bars and
// body, and the body's entries (a data view's tables, tab groups of the relations a table branches into), which
// formatting reorders by dragging their handles. The views read the form's three containers and send them events;
// the order arithmetic is plain functions.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/document_manager/form_document/main/form_bloc.h"
#include "veltra/document_manager/form_document/repository/form_repository.h"
#include "veltra/document_manager/form_document/table/table_bloc_keeper.h"
#include "veltra/document_manager/form_document/working_area/ui_configs_bloc.h"
#include "veltra/document_manager/form_document/working_area/working_area_bloc.h"
#include "veltra/platform/ui/direct_viewport.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::platform::ui {
class AnimationController;
}

namespace veltra::core {
class EventBroker;
}

namespace veltra::document_manager {

class FormRecordHeader;
struct CellReferenceServices;

// ---- order of the entries ------------------------------------------------------------------------------------------

// The path id of a table's entry, "ramification_" and the first relation's id for a tab group.
std::string flatItemKey(const FlattenedItem& item);
// The display index: the working area's for the path, else the node's own; a tab group's is the least of its
// direct nodes', 0 without any.
std::int64_t flatItemIndex(const FlattenedItem& item, const WorkingAreaState& state);
// (path id, table id) of every table the item moves: a tab group's tables tab by tab, each followed by its
// descendants depth-first.
std::vector<std::pair<std::string, Tsid>> flatItemEntries(const FlattenedItem& item);
// The index of the first node in pre-order showing that table.
std::optional<std::int64_t> indexByTableId(const WorkingAreaState& state, Tsid tableId);

struct ReorderTarget {
  int position = 0;       // where the item lies once moved
  std::int64_t index = 0;  // the working-area index its tables take
  friend bool operator==(const ReorderTarget&, const ReorderTarget&) = default;
};
// A drop at `newPosition` (counting the dragged item's own place) of the item at `oldPosition`.
ReorderTarget calculateReorderTargetIndex(const std::vector<FlattenedItem>& items, int newPosition, int oldPosition,
                                          const WorkingAreaState& state);

// ---- what the views share ------------------------------------------------------------------------------------------

inline constexpr const char* kFormToolbarVisibleKey = "form-toolbar-visible";
inline constexpr const char* kDataViewHintVisibleKey = "data-view-hint-visible";

// The stored choice of showing one element of the document frame (by default the component settings bar), per
// user and tenant.
struct FormToolbarPreference {
  std::shared_ptr<core::UserPreferences> preferences;  // none: always shown, closing is not kept
  core::PreferenceOwner owner;
  std::string key = kFormToolbarVisibleKey;
  // True when nothing is stored or the read fails.
  Future<bool> isVisible() const;
  // A failed write is logged only.
  Future<void> hide() const;
};

// Every input of a page files its check under its own key; saving runs them all (so each shows its error) and goes
// on only when all pass. Before that, saving has every input write what it still holds: a table's cell writes only
// as it is left, and any write may still be on its way to the record when Save is clicked. An input holding typing
// the record has not taken yet says so, and Save is offered for it.
class FormValidationScope {
 public:
  using Validator = std::function<bool()>;
  // Writes what the input holds; completes once the record has it.
  using Flush = std::function<Future<void>()>;
  void add(std::string key, Validator validator);
  void remove(const std::string& key);
  bool validate() const;
  std::size_t size() const { return validators_.size(); }

  void addFlush(const void* input, Flush flush);
  // Also ends what the input said it held.
  void removeFlush(const void* input);
  // Completes once every input's write has reached the record.
  Future<void> flush();
  void holding(const void* input, bool held);
  bool holdsTyping() const { return !holding_.empty(); }
  // Fires when holdsTyping() changes.
  sigc::signal<void()>& signalHolding() { return holdingChanged_; }

 private:
  std::vector<std::pair<std::string, Validator>> validators_;
  std::map<const void*, Flush> flushes_;
  std::set<const void*> holding_;
  sigc::signal<void()> holdingChanged_;
};

// What the record header asks of its window: confirmations, the GPS file, the keyboard's shortcuts, leaving.
struct FormHeaderActions {
  // None: the shared confirmation dialog.
  std::function<Future<std::optional<bool>>(Gtk::Widget& context, core::ConfirmDialogOptions options)> confirm;
  // None: the toolkit's file chooser for one "json" file.
  std::function<Future<std::optional<std::string>>(Gtk::Widget& context)> pickJsonFile;
  std::shared_ptr<core::EventBroker> broker;  // none: no duplicate shortcut
  std::function<void()> back;                 // a transient form's way out
  // A related row's deletion: true everywhere, false just here, none dismissed. None: the toolkit's dialog.
  std::function<Future<std::optional<bool>>(Gtk::Widget& context)> chooseRowDeletion;
  // Whether the signed-in user may write the form's records; none: he may. The services refuse the writes
  // themselves: this only keeps the header from offering what would be refused.
  std::function<Future<bool>()> mayWriteRecords;
};

class FormDataViewFrame;
// The content of a table's frame: its record's fields for the root path, its table of related rows otherwise.
using FormEntryContent = std::function<Gtk::Widget*(const std::shared_ptr<TableBloc>& table, FormDataViewFrame& frame)>;

struct FormViewContext {
  std::shared_ptr<FormBloc> form;
  std::shared_ptr<WorkingAreaBloc> workingArea;
  std::shared_ptr<UiConfigsBloc> uiConfigs;
  UpdateFormTemplateUiConfigs updateFormTemplateUiConfigs;
  std::shared_ptr<platform::ui::FrameClock> clock;  // none: the widgets' own frame clocks
  FormToolbarPreference toolbar;
  std::optional<core::Locale> locale;  // the application's; none is English
  FormEntryContent content;            // none: a frame shows its title alone
  FormHeaderActions header;
  std::shared_ptr<FormValidationScope> validation;  // the page's; set by the page
  // The form's fields chosen again (the settings panel's data-view tile); none: the tile does nothing.
  std::function<Future<std::optional<FormColumnsByTable>>(Gtk::Widget& context, const FormState& form)> editDataView;
  // What reference inputs look artifacts up with and choose them through; none: they show nothing to choose.
  std::shared_ptr<const CellReferenceServices> references;

  bool portuguese() const;
  bool isFormatting() const { return form && form->state().mode == FormMode::formatting; }
  // Preview or presentation: nothing is dragged or selected.
  bool locked() const;
  TableBlocSources tableSources() const;
};

// Widgets carrying this style class are where an entry can be picked up.
inline constexpr const char* kFormDragHandleClass = "form-drag-handle";
// Whether (x, y) in `entry`'s coordinates lies on a mapped drag handle inside it.
bool onFormDragHandle(Gtk::Widget& entry, double x, double y);
// The drag icon of a handle, with a grab cursor; `across` turns it a quarter for what moves sideways.
Gtk::Widget* formDragIndicator(const char* name, bool across = false);

// ---- the body -----------------------------------------------------------------------------------------------------

// Whether some table of the working area has a column that must hold a value: the frames then tell it while a
// record is written.
bool hasMandatoryColumn(const WorkingAreaState& state);

// The frame of one table's entry: its title, the drag icon while the layout may change, a border while selected.
class FormDataViewFrame : public Gtk::EventBox {
 public:
  FormDataViewFrame(FormViewContext context, std::string pathId, Tsid tableId, bool isRoot);
  ~FormDataViewFrame() override;
  const std::string& pathId() const { return pathId_; }
  Tsid tableId() const { return tableId_; }
  bool isRoot() const { return isRoot_; }
  Gtk::Label& title() { return title_; }
  Gtk::Widget& dragIcon() { return *dragIcon_; }
  Gtk::Box& body() { return body_; }
  // "* Mandatory fields" under the table, while a record is written and some column must hold a value.
  const Gtk::Label& mandatoryHint() const { return mandatoryHint_; }
  bool selected() const { return selected_; }
  // Fills the body now and again whenever the table's layout settings change, so it shows them.
  void setBody(std::function<void(FormDataViewFrame&)> fill);
  // The width the card asks for now: its content's, or on the way there after a change.
  int shownWidth() const { return static_cast<int>(std::lround(shownWidth_)); }

 protected:
  // A new width of the content is reached over 300 ms (at once where the desktop asks for less motion); meanwhile
  // the content keeps at least its own width and is cut to the card's.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void follow(const WorkingAreaState& state);
  void followLayout(const UiConfigsState& state);
  void applyTitle(const ElementContainerTitleConfig& title);
  void showMandatoryHint();

  FormViewContext context_;
  std::string pathId_;
  Tsid tableId_;
  bool isRoot_;
  bool selected_ = false;
  // Asked during the toolkit's size requests, which are const: the width moving to the content's.
  mutable std::optional<int> targetWidth_;
  mutable double fromWidth_ = 0;
  mutable double shownWidth_ = 0;
  std::shared_ptr<platform::ui::AnimationController> widen_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box titleRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label title_;
  Gtk::Widget* dragIcon_ = nullptr;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label mandatoryHint_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  platform::async::StreamSubscription areaStates_;
  platform::async::StreamSubscription formStates_;
  std::function<void(FormDataViewFrame&)> fill_;
  std::string layoutKey_;
  platform::async::StreamSubscription layoutStates_;
};

class FormEntriesList;

// A tab group: a bar of one toggle per relation over the entries of the chosen relation.
class FormRamificationTabs : public Gtk::EventBox {
 public:
  FormRamificationTabs(FormViewContext context, RamificationMap ramifications, bool isTopLevel, double contentWidth);
  ~FormRamificationTabs() override;

  const std::string& ramificationId() const { return id_; }
  int tabCount() const { return static_cast<int>(tabs_.size()); }
  Gtk::ToggleButton& tab(int index) { return *tabs_.at(static_cast<std::size_t>(index)); }
  int selectedTab() const { return selected_; }
  void selectTab(int index);
  // The list of the chosen tab.
  FormEntriesList* shownList();
  Gtk::Widget& dragIndicator() { return *dragIndicator_; }
  bool selected() const { return selectedLook_; }
  // Whether the tab's order is cached (built from the working area's indexes when it is not).
  bool hasCachedTab(int index) const { return cache_.count(index) > 0; }

 private:
  void showTab(int index);
  void follow(const WorkingAreaState& state);

  FormViewContext context_;
  RamificationMap ramifications_;
  bool isTopLevel_;
  double contentWidth_;
  std::string id_;
  std::vector<Gtk::ToggleButton*> tabs_;
  int selected_ = 0;
  bool selectedLook_ = false;
  bool switching_ = false;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Widget* dragIndicator_ = nullptr;
  Gtk::Box frame_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Stack stack_;
  std::map<int, std::vector<FlattenedItem>> cache_;
  std::map<int, FormEntriesList*> pages_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  platform::async::StreamSubscription areaStates_;
};

// Entries in a reorderable list that drags by their handles only, and never while locked. A drop moves the entry
// in the list and tells the working area the new index of every table the entry holds.
class FormEntriesList : public Gtk::Box {
 public:
  // `onReordered` runs after the list moved an entry.
  FormEntriesList(FormViewContext context, std::vector<FlattenedItem> items, double contentWidth,
                  std::function<void()> onReordered = {});
  ~FormEntriesList() override;

  const std::vector<FlattenedItem>& items() const { return items_; }
  void setItems(std::vector<FlattenedItem> items);
  core::ReorderableListView& list() { return list_; }
  // The view of an entry, by its position.
  Gtk::Widget* entryView(int index) const;
  // The drop the list reports, as a drag ending there would.
  void drop(int oldIndex, int newIndex);

 private:
  Gtk::Widget* viewOf(const FlattenedItem& item);
  void rebuild();

  FormViewContext context_;
  std::vector<FlattenedItem> items_;
  double contentWidth_;
  std::function<void()> onReordered_;
  core::ReorderableListView list_;
  // Views by item key, kept across reorders so their tables' containers live on.
  std::map<std::string, std::unique_ptr<Gtk::Widget>> views_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The page body: the working area's entries, in the order of the first state and of the drags since, following
// tables that a data-view update adds or removes.
class DataViewsArea : public Gtk::Overlay {
 public:
  DataViewsArea(FormViewContext context, double pageWidth, double pageHeight, bool isTransient);
  ~DataViewsArea() override;
  FormEntriesList& entries() { return *entries_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  // The strip over the top edge while the list is scrolled.
  Gtk::Widget& shadow() { return *shadow_; }

 private:
  void follow(const WorkingAreaState& state);

  FormViewContext context_;
  Gtk::ScrolledWindow scroller_;
  // The tables' cells all change with another record: the entries are drawn straight into the frame.
  platform::ui::DirectViewport entriesView_;
  FormEntriesList* entries_ = nullptr;
  Gtk::Widget* shadow_ = nullptr;
  platform::async::StreamSubscription areaStates_;
};

// ---- the page -----------------------------------------------------------------------------------------------------

// Shown in presentation while the form has no records; closing it hides it until `visible` changes.
class FormTransientBody;

class EmptyFormInfoWidget : public Gtk::Box {
 public:
  explicit EmptyFormInfoWidget(bool portuguese);
  void setVisible(bool visible);
  bool shown() const { return shown_; }
  Gtk::Label& text() { return text_; }
  Gtk::Button& close() { return close_; }

 private:
  std::optional<bool> argument_;
  bool shown_ = false;
  Gtk::Label text_;
  Gtk::Button close_;
};

// The CSS of the sheet's shadow (its box-shadow and the radius it follows).
std::string formSheetShadowCss();

// The sheet a form's page is drawn on. Its blurred shadow is painted from a picture made once for the sheet's size:
// blurred again on every draw, it was a good part of drawing the page.
class FormSheet : public Gtk::Box {
 public:
  FormSheet();
  ~FormSheet() override;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_style_updated() override;

 private:
  // How far the shadow reaches past the sheet on each side, found once per style from a small picture.
  void measureShadow();
  void paintShadow(const Cairo::RefPtr<Cairo::Context>& cr);

  GtkStyleContext* shadowStyle_ = nullptr;
  Cairo::RefPtr<Cairo::ImageSurface> shadow_;
  int shadowWidth_ = -1, shadowHeight_ = -1, shadowScale_ = 0;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  bool measured_ = false;
};

class FormPage : public Gtk::Box {
 public:
  FormPage(FormViewContext context, double width, double height, bool showRootRows = false);
  ~FormPage() override;

  // The page format's name above a stored form's page; none for a transient form.
  Gtk::Label* caption() { return caption_; }
  Gtk::Box& sheet() { return sheet_; }
  FormRecordHeader& header() { return *header_; }
  const std::shared_ptr<FormValidationScope>& validation() const { return validation_; }
  EmptyFormInfoWidget& emptyFormInfo() { return emptyInfo_; }
  DataViewsArea& dataViews() { return *area_; }
  // A transient form's filter panel and root rows beside the entries; none otherwise.
  FormTransientBody* transientBody() { return transientBody_; }

 private:
  void follow(const FormState& state);

  FormViewContext context_;
  Gtk::Label* caption_ = nullptr;
  FormSheet sheet_;
  std::shared_ptr<FormValidationScope> validation_ = std::make_shared<FormValidationScope>();
  FormRecordHeader* header_ = nullptr;
  EmptyFormInfoWidget emptyInfo_;
  DataViewsArea* area_ = nullptr;
  FormTransientBody* transientBody_ = nullptr;
  std::optional<std::string> lastError_;
  std::int64_t lastVersion_ = -1;
  platform::async::StreamSubscription formStates_;
};

// The component settings bar of a form being laid out.
class FormToolbarWidget : public Gtk::Box {
 public:
  FormToolbarWidget(FormToolbarPreference preference, bool isFormatting, bool portuguese);
  ~FormToolbarWidget() override;
  bool shown() const { return visible_; }
  Gtk::Button& close() { return close_; }

 private:
  void apply();

  FormToolbarPreference preference_;
  bool visible_;
  Gtk::Button close_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The page's size once the orientation is applied, and the box that holds it.
struct FormPageGeometry {
  double pageWidth = 0, pageHeight = 0;
  double boxWidth = 0, boxHeight = 0;  // the least; the box grows to the width available
};
inline constexpr double kFormPageMargin = 24;
// Fails with std::logic_error "Invalid state: " and the state's type for a transient form's state.
FormPageGeometry formPageGeometry(const WorkingAreaState& state);

class FormRightSidePanel;

class FormWorkingArea : public Gtk::Box {
 public:
  explicit FormWorkingArea(FormViewContext context);
  ~FormWorkingArea() override;

  FormToolbarWidget& toolbar() { return *toolbar_; }
  // The settings panel of a form being laid out; none in presentation.
  FormRightSidePanel* rightPanel() { return rightPanel_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  FormPage& page() { return *page_; }

 private:
  FormViewContext context_;
  FormToolbarWidget* toolbar_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  FormPage* page_ = nullptr;
  FormRightSidePanel* rightPanel_ = nullptr;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
};

// What an open form's screen is made from.
struct FormDocumentWorkingAreaDeps {
  std::function<Future<FormBlocInitData>(Tsid formId)> initData;
  std::shared_ptr<FormServiceImp> forms;  // none: nothing is followed or written
  FormToolbarPreference toolbar;
  std::optional<core::Locale> locale;
  FormEntryContent content;
  std::shared_ptr<platform::ui::FrameClock> clock;
  decltype(FormViewContext::editDataView) editDataView;
  std::shared_ptr<const CellReferenceServices> references;  // the reference inputs' lookups and chooser
  std::shared_ptr<core::EventBroker> broker;                 // the duplicate shortcut
  GpsSessionsImport importSessions;                          // the record header's "Import GPS"
};

// A stored form's working area: its data loaded once, then its three containers, made once, around the working
// area; a failed load leaves a plain message.
class FormDocumentWorkingArea : public Gtk::Box {
 public:
  FormDocumentWorkingArea(FormDocument document, bool isPresentation, FormDocumentWorkingAreaDeps deps);
  ~FormDocumentWorkingArea() override;

  FormWorkingArea* workingArea() { return working_; }
  Gtk::Label* failure() { return failure_; }
  const std::shared_ptr<FormBloc>& form() const { return context_.form; }
  const std::shared_ptr<WorkingAreaBloc>& workingAreaBloc() const { return context_.workingArea; }
  // What the views were given once the data loaded.
  const FormViewContext& context() const { return context_; }
  // A record is being created or edited and holds changes: leaving now drops what was typed.
  bool writesRecord() const;

 private:
  Future<void> load();
  void show(const FormBlocInitData& data);
  void fail();
  void clear();

  FormDocument document_;
  bool isPresentation_;
  FormDocumentWorkingAreaDeps deps_;
  FormViewContext context_;
  Gtk::Widget* shown_ = nullptr;
  FormWorkingArea* working_ = nullptr;
  Gtk::Label* failure_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
