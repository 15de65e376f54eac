#pragma once
// The screen of one open document, free or form, template or instance, as a route or embedded in another
// module's screen: the frame's state container, for a free document its editor, the header above the working
// area, the error page instead of a document that cannot be shown, one-shot messages as snack bars, and the free
// editor's keyboard shortcuts. The window must be at least 1000 px wide for it (the embedding view's width when
// embedded).

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <tuple>
#include <optional>
#include <string>
#include <utility>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/document_manager/document/document_bloc.h"
#include "veltra/document_manager/document/document_header.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_widget.h"
#include "veltra/document_manager/free_document/working_area/working_area.h"
#include "veltra/platform/ui/overlay_host.h"

namespace veltra::document_manager {

class ToolbarWidget;
struct ToolbarServices;

inline constexpr double kDocumentMinimumWidth = 1000;

// The page shown instead of a document: an error icon, the message, and a way back unless embedded.
class ErrorPageWidget : public Gtk::Box {
 public:
  ErrorPageWidget(std::string message, std::function<void()> onGoBack, const DocumentFrameTexts& texts);
  Gtk::Label& message() { return message_; }
  Gtk::Button* goBack() { return goBack_; }

 private:
  Gtk::Label message_;
  Gtk::Button* goBack_ = nullptr;
};

// The text an error page shows for an error, in the configured language.
std::string errorPageText(const DMErrorScreenException& error, const std::optional<core::Locale>& locale);

struct DocumentOpening {
  Tsid documentId;
  DocumentType type = DocumentType::free;
  bool shouldInstantiate = false;
  std::optional<Tsid> sourceTriggerInstantiationArtifactCoordinateId;
  std::optional<core::MetadataMap> metadata;
  bool isEmbedded = false;
};

struct DMFormatViewDependencies {
  // What the frame's state container works with.
  std::function<DocumentBlocDependencies()> documentBloc;
  // A free document's editor for the document, its confirmations asked over `context`.
  std::function<std::shared_ptr<TemplateFormatBloc>(Tsid documentId, Gtk::Widget& context)> editor;
  std::shared_ptr<FormServiceImp> forms;
  // A form's data, its settings bar's stored choice and what its tables' frames hold.
  std::function<Future<FormBlocInitData>(Tsid formId)> formInitData;
  FormToolbarPreference formToolbar;
  // A free document's add-data-view hint, closed once for every document.
  FormToolbarPreference dataViewHint{nullptr, {}, kDataViewHintVisibleKey};
  FormEntryContent formContent;
  // A laid-out form's fields chosen again from its settings panel.
  decltype(FormViewContext::editDataView) formDataViewEdit;
  // A form's reference inputs: the window's lookups, selection dialog and the modules' views of their artifacts.
  std::shared_ptr<const CellReferenceServices> formReferences;
  std::shared_ptr<core::EventBroker> formBroker;  // a form's duplicate shortcut
  GpsSessionsImport formImport;                   // a form record's GPS sessions
  // Closes the document: the current route popped with true; and back without a result.
  std::function<void()> exit;
  // Asks before a form's record half written is left. None: the shared confirmation dialog.
  std::function<Future<std::optional<bool>>(Gtk::Widget& context, core::ConfirmDialogOptions options)> confirm;
  std::function<void()> goBack;
  // The document's permissions, opened from the header's share button.
  std::function<void(const OpenDocument&)> share;
  std::optional<core::Locale> locale;
  std::shared_ptr<const core::LoadedLocalizations> localizations;
  // The window's services for a free document's toolbar (export, event broker, reference types); none in tests
  // that do not need them.
  std::function<ToolbarServices()> toolbarServices;
};

class DMFormatView : public Gtk::Box {
 public:
  // `templateFormatBlocBuilder` gives the editor instead of a new one (already asked to load what it should).
  DMFormatView(DocumentOpening opening, DMFormatViewDependencies deps,
               std::function<std::shared_ptr<TemplateFormatBloc>(Gtk::Widget&)> templateFormatBlocBuilder = {});
  ~DMFormatView() override;

  DocumentBloc& documentBloc() { return *document_; }
  TemplateFormatBloc* editor() { return editor_.get(); }
  DocumentHeader* header() { return header_; }
  ErrorPageWidget* errorPage() { return error_; }
  working_area::FreeDocumentWorkingArea* workingArea() { return workingArea_; }
  FormDocumentWorkingArea* formWorkingArea() { return formArea_; }
  bool showsDocument() const;
  // The document is on screen, or an error page instead of it.
  bool loaded() const { return header_ != nullptr || error_ != nullptr; }

 private:
  void onDocumentState(const DocumentState& state);
  void onEditorState(const TemplateFormatState& state);
  void followInToolbar(const TemplateFormatState& state);
  void showSpinner();
  void showError(const std::string& message);
  void showDocument();
  Gtk::Widget* freeContent();
  // The header's exit: a form's record being written is left only once the user says so.
  Future<void> exit();

  DocumentOpening opening_;
  DMFormatViewDependencies deps_;
  const DocumentFrameTexts& texts_;
  std::shared_ptr<DocumentBloc> document_;
  std::shared_ptr<TemplateFormatBloc> editor_;
  Gtk::Stack* guard_ = nullptr;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Widget* shown_ = nullptr;
  DocumentHeader* header_ = nullptr;
  ErrorPageWidget* error_ = nullptr;
  working_area::FreeDocumentWorkingArea* workingArea_ = nullptr;
  FormDocumentWorkingArea* formArea_ = nullptr;
  ToolbarWidget* toolbar_ = nullptr;
  ToolbarInputs toolbarInputs_;
  // The state's kind, its lock and whether the user may only read the document, as the toolbar was last built for.
  std::tuple<TemplateFormatKind, bool, bool> toolbarBuiltFor_{};
  std::optional<core::DateTime> lastMessageTime_;
  std::optional<TemplateFormatKind> lastEditorKind_;
  std::optional<DocumentMode> lastMode_;
  platform::async::StreamSubscription documentStates_, editorStates_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
