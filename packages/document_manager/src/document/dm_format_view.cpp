#include "veltra/document_manager/document/dm_format_view.h"

#include <gtkmm/spinner.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/core/shared/widgets/shortcut_activators.h"
#include "veltra/document_manager/document_setup/data_source_panel.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_loading_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_shortcuts.h"
#include "veltra/document_manager/free_document/widgets/toolbar/pdf_actions_widget.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_widget.h"
#include "veltra/document_manager/free_document/working_area/delete_actions.h"
#include "veltra/document_manager/form_document/working_area/form_record_header.h"
#include "veltra/document_manager/document_manager_localizations.h"

namespace veltra::document_manager {

namespace {

constexpr std::uint32_t kErrorPageIcon = 63670;
constexpr std::uint32_t kBackArrowIcon = 58820;

bool portugueseLocale(const std::optional<core::Locale>& locale) {
  return locale && core::canonicalLanguageCode(locale->languageCode) == "pt";
}

Gtk::Widget* spinnerPage() {
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(32, 32);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  spinner->set_name("dm_document_loading");
  return spinner;
}

// The template's data sources as the editor's states carry them, for a side sheet that edits one of them.
std::function<platform::async::StreamSubscription(EditDataSourceRequest::DataSourcesListener)> editorDataSources(
    std::weak_ptr<TemplateFormatBloc> editor) {
  return [editor](EditDataSourceRequest::DataSourcesListener listener) {
    auto bloc = editor.lock();
    if (!bloc) return platform::async::StreamSubscription();
    return bloc->stream().listen([listener](TemplateFormatState state) {
      // Only the editing states hold the template.
      if (state.isEditing()) listener(state.model().templateDocument.dmDataSources);
    });
  };
}

}  // namespace

ErrorPageWidget::ErrorPageWidget(std::string message, std::function<void()> onGoBack, const DocumentFrameTexts& texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
  set_name("dm_error_page");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  set_margin_top(24);
  set_margin_bottom(24);
  set_margin_start(24);
  set_margin_end(24);
  const core::Color error = core::mainTheme().colorScheme.error;
  pack_start(*Gtk::make_managed<core::IconLabel>(kErrorPageIcon, 33, error), false, false);
  message_.set_text(message);
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.set_line_wrap(true);
  message_.get_style_context()->add_class("title-medium");
  message_.override_color(Gdk::RGBA(core::cssColor(error)));
  pack_start(message_, false, false);
  if (onGoBack) {
    goBack_ = Gtk::make_managed<Gtk::Button>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*Gtk::make_managed<core::IconLabel>(kBackArrowIcon, 18), false, false);
    row->pack_start(*Gtk::make_managed<Gtk::Label>(texts.goBack), false, false);
    goBack_->add(*row);
    goBack_->set_name("dm_error_go_back");
    goBack_->set_halign(Gtk::ALIGN_CENTER);
    goBack_->signal_clicked().connect(std::move(onGoBack));
    pack_start(*goBack_, false, false);
  }
  show_all();
}

std::string errorPageText(const DMErrorScreenException& error, const std::optional<core::Locale>& locale) {
  return error.mainMessage(locale);
}

DMFormatView::DMFormatView(DocumentOpening opening, DMFormatViewDependencies deps,
                           std::function<std::shared_ptr<TemplateFormatBloc>(Gtk::Widget&)> templateFormatBlocBuilder)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      opening_(std::move(opening)),
      deps_(std::move(deps)),
      texts_(DocumentFrameTexts::of(portugueseLocale(deps_.locale))) {
  set_name("dm_format_view");
  // A free document's editor first: the frame follows the history and the switches of that editor.
  if (opening_.type == DocumentType::free) {
    if (templateFormatBlocBuilder) editor_ = templateFormatBlocBuilder(*this);
    if (!editor_ && deps_.editor) {
      editor_ = deps_.editor(opening_.documentId, *this);
      if (editor_) {
        editor_->add<TemplateFormatInitialize>(opening_.shouldInstantiate, opening_.sourceTriggerInstantiationArtifactCoordinateId,
                                               opening_.metadata);
      }
    }
  }
  document_ = std::make_shared<DocumentBloc>(opening_.documentId, opening_.type,
                                             deps_.documentBloc ? deps_.documentBloc() : DocumentBlocDependencies{},
                                             editor_ ? editor_->editorKey() : 0);
  // A free document's instantiation is its editor's business.
  const bool formInstantiates = opening_.type == DocumentType::form && opening_.shouldInstantiate;
  document_->add<DocumentInitialize>(formInstantiates, opening_.sourceTriggerInstantiationArtifactCoordinateId,
                                     opening_.metadata);

  // Narrower than editing needs: the unsupported-screen view instead, the document kept below it.
  if (deps_.localizations) {
    guard_ = Gtk::make_managed<core::AdaptiveScreenSupport>(kDocumentMinimumWidth, &content_, *deps_.localizations);
    pack_start(*guard_, true, true);
  } else {
    pack_start(content_, true, true);
  }
  showSpinner();

  std::weak_ptr<bool> alive = alive_;
  documentStates_ = document_->stream().listen([this, alive](DocumentState s) {
    if (alive.lock()) onDocumentState(s);
  });
  if (editor_) {
    editorStates_ = editor_->stream().listen([this, alive](TemplateFormatState s) {
      if (alive.lock()) onEditorState(s);
    });
  }
  show_all();
}

DMFormatView::~DMFormatView() {
  *alive_ = false;
  documentStates_.cancel().ignore();
  editorStates_.cancel().ignore();
  // The widgets that read the containers go first.
  if (shown_) {
    content_.remove(*shown_);
    delete shown_;
    shown_ = nullptr;
  }
  if (document_) document_->close().ignore();
  if (editor_) editor_->close().ignore();
}

bool DMFormatView::showsDocument() const { return header_ != nullptr; }

void DMFormatView::showSpinner() {
  if (shown_ && !header_ && !error_) return;
  if (shown_) {
    content_.remove(*shown_);
    delete shown_;
  }
  header_ = nullptr;
  error_ = nullptr;
  workingArea_ = nullptr;
  formArea_ = nullptr;
  toolbar_ = nullptr;
  shown_ = spinnerPage();
  content_.pack_start(*shown_, true, true);
  shown_->show_all();
}

void DMFormatView::showError(const std::string& message) {
  if (error_ && error_->message().get_text() == message) return;
  if (shown_) {
    content_.remove(*shown_);
    delete shown_;
  }
  header_ = nullptr;
  workingArea_ = nullptr;
  formArea_ = nullptr;
  toolbar_ = nullptr;
  std::function<void()> back;
  if (!opening_.isEmbedded && deps_.goBack) back = deps_.goBack;
  error_ = Gtk::manage(new ErrorPageWidget(message, back, texts_));
  shown_ = error_;
  content_.pack_start(*shown_, true, true);
  shown_->show_all();
}

Gtk::Widget* DMFormatView::freeContent() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  ToolbarServices services = deps_.toolbarServices ? deps_.toolbarServices() : ToolbarServices{};
  working_area::WorkingAreaPanels panels;
  panels.exportPdf = services.exportPdf;
  if (deps_.dataViewHint.preferences) {
    panels.sidePanel.hintVisible = [hint = deps_.dataViewHint] { return hint.isVisible(); };
    panels.sidePanel.hideHint = [hint = deps_.dataViewHint] { hint.hide().ignore(); };
  }
  // The editor's data sources are added and edited in the same side sheet as the template's setup.
  panels.sidePanel.editDataSource = [editor = editor_.get(), following = std::weak_ptr<TemplateFormatBloc>(editor_)](
                                        Gtk::Widget& anchor, std::vector<DMDataSource> existing,
                                        std::optional<DMDataSource> edited,
                                        std::function<void(working_area::DataSourceSave)> save) {
    auto service = editor->freeDocumentService();
    EditDataSourceRequest request;
    request.dataSources = service ? service->dependencies().dataSources : nullptr;
    if (!request.dataSources) {
      g_warning("The editor has no data sources to choose from");
      return;
    }
    request.documentType = DocumentType::free;
    describeEditedDataSource(request, existing, edited);
    request.followDataSources = editorDataSources(following);
    request.locale = editor->locale();
    editDataSource(anchor, std::move(request), [save = std::move(save)](EditedDataSource result) {
      save(working_area::DataSourceSave{std::move(result.name), std::move(result.tableList),
                                        std::move(result.moduleDSName), result.rootTableId, result.dsId});
    });
  };
  workingArea_ = Gtk::make_managed<working_area::FreeDocumentWorkingArea>(*editor_, std::move(panels));
  // The toolbar formats the text the working area's editing controller holds; it does not own it.
  std::shared_ptr<FilteredQuillController> controller(std::shared_ptr<void>(), &workingArea_->workingArea().controller());
  ToolbarInputs inputs;
  inputs.editingController = controller;
  inputs.portuguese = texts_.undo == DocumentFrameTexts::of(true).undo;
  inputs = toolbarInputsFor(editor_->state(), std::move(inputs));
  toolbarInputs_ = inputs;
  toolbarBuiltFor_ = {editor_->state().kind(), editor_->state().layoutLocked(), editor_->readOnly()};
  toolbar_ = Gtk::make_managed<ToolbarWidget>(*editor_, inputs, std::move(services));
  column->pack_start(*toolbar_, false, false);
  column->pack_start(*workingArea_, true, true);
  // The editor's keys while focus is inside the document.
  auto keys = templateFormatShortcuts(*editor_);
  TemplateFormatBloc* target = editor_.get();
  keys.shortcuts.push_back({core::activator<core::UniversalSelectAllActivator>(), core::intent<core::SelectAllIntent>()});
  keys.actions[typeid(core::SelectAllIntent)] = [target] { target->add<selection::SelectAllElements>(); };
  // Delete takes what the selection is: a data-view table, a data-row column or value, or the selection.
  Gtk::Widget* context = column;
  keys.actions[typeid(core::DeleteSelectionIntent)] = [target, context] {
    working_area::handleFreeDocumentKeyboardDelete(*target, *context).ignore();
  };
  keys.shortcuts.push_back({core::activator<core::UniversalCancelActivator>(), core::intent<core::CancelIntent>()});
  keys.actions[typeid(core::CancelIntent)] = [target] { target->add<selection::ClearSelection>(); };
  // Print and export have no action here: they go to the window's broker, where the toolbar's PDF actions take
  // them while the editor is the screen on top. Neither fires while the user types.
  keys.shortcuts.push_back(
      {std::make_shared<const core::PlatformModifierActivator>('p', false, true), core::intent<core::PrintIntent>()});
  keys.shortcuts.push_back(
      {std::make_shared<const core::PlatformModifierActivator>('p', true, true), core::intent<ExportIntent>()});
  auto* scope = Gtk::make_managed<core::KeyboardShortcutsScope>(std::move(keys.shortcuts), std::move(keys.actions));
  scope->add(*column);
  return scope;
}

Future<void> DMFormatView::exit() {
  std::weak_ptr<bool> alive = alive_;
  if (formArea_ && formArea_->writesRecord()) {
    auto question = leaveRecordQuestion(texts_.undo == DocumentFrameTexts::of(true).undo);
    std::optional<bool> answer;
    if (deps_.confirm) {
      auto asking = deps_.confirm(*this, std::move(question));
      answer = co_await asking;
    } else {
      auto asking = core::showConfirmDialog(*this, std::move(question));
      answer = co_await asking;
    }
    // Staying keeps the record as it was typed.
    if (!alive.lock() || answer != true) co_return;
  }
  if (deps_.exit) deps_.exit();
}

void DMFormatView::showDocument() {
  const auto& state = document_->state();
  if (header_) return;
  if (shown_) {
    content_.remove(*shown_);
    delete shown_;
  }
  error_ = nullptr;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  DocumentHeaderOptions options;
  options.document = document_;
  options.editor = editor_;
  options.forms = deps_.forms;
  options.opened = state.document;
  if (!options.opened && editor_ && editor_->state().isEditing())
    options.opened = OpenDocument(editor_->state().model().templateDocument);
  options.isEmbedded = opening_.isEmbedded;
  options.portuguese = texts_.undo == DocumentFrameTexts::of(true).undo;
  if (deps_.exit) {
    std::weak_ptr<bool> alive = alive_;
    options.exit = [this, alive] {
      if (alive.lock()) exit().ignore();
    };
  }
  options.share = deps_.share;
  header_ = Gtk::manage(new DocumentHeader(std::move(options)));
  column->pack_start(*header_, false, false);
  if (editor_) {
    column->pack_start(*freeContent(), true, true);
  } else {
    const FormDocument* form = options.opened ? std::get_if<FormDocument>(&*options.opened) : nullptr;
    if (form) {
      FormDocumentWorkingAreaDeps d;
      d.initData = deps_.formInitData;
      d.forms = deps_.forms;
      d.toolbar = deps_.formToolbar;
      d.locale = deps_.locale;
      d.content = deps_.formContent;
      d.editDataView = deps_.formDataViewEdit;
      d.references = deps_.formReferences;
      d.broker = deps_.formBroker;
      d.importSessions = deps_.formImport;
      formArea_ = Gtk::make_managed<FormDocumentWorkingArea>(*form, state.mode == DocumentMode::presentation, d);
      column->pack_start(*formArea_, true, true);
    } else {
      auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      page->set_name("dm_form_page");
      column->pack_start(*page, true, true);
    }
  }
  shown_ = column;
  content_.pack_start(*shown_, true, true);
  shown_->show_all();
}

void DMFormatView::onDocumentState(const DocumentState& state) {
  // A message once, when it is new.
  if (state.errorMessage && state.errorMessage->time != lastMessageTime_) {
    lastMessageTime_ = state.errorMessage->time;
    try {
      core::FloatingSnackBar::showWithType(*this, state.errorMessage->message, core::SnackBarType::error);
    } catch (const std::logic_error&) {
      core::FloatingSnackBar::showWithTypeGlobal(state.errorMessage->message);
    }
  }
  if (lastMode_ == state.mode && state.mode != DocumentMode::error) return;
  lastMode_ = state.mode;
  switch (state.mode) {
    case DocumentMode::initial:
    case DocumentMode::loading:
      if (!editor_) showSpinner();
      return;
    case DocumentMode::error:
      showError(state.exception ? errorPageText(*state.exception, deps_.locale)
                                : ErrorLoadingFile(std::nullopt, FreeDocumentArtifactType::template_).mainMessage(deps_.locale));
      return;
    case DocumentMode::formatting:
    case DocumentMode::presentation:
      // A free document is shown once its editor has loaded it.
      if (!editor_) showDocument();
      return;
  }
}

void DMFormatView::followInToolbar(const TemplateFormatState& state) {
  if (!toolbar_ || !state.isEditing()) return;
  // The selection, the grid and the lock decide what the toolbar offers and what its controls format.
  auto inputs = toolbarInputsFor(state, toolbarInputs_);
  // A right given or taken while the document is open builds the toolbar again as well.
  const std::tuple<TemplateFormatKind, bool, bool> builtFor{state.kind(), state.layoutLocked(), editor_->readOnly()};
  if (sameToolbarInputs(inputs, toolbarInputs_) && builtFor == toolbarBuiltFor_) return;
  toolbarInputs_ = inputs;
  toolbarBuiltFor_ = builtFor;
  toolbar_->setInputs(std::move(inputs));
}

void DMFormatView::onEditorState(const TemplateFormatState& state) {
  if (document_->state().mode == DocumentMode::error) return;
  followInToolbar(state);
  const bool loadedNow = state.isEditing();
  const bool loadedBefore = lastEditorKind_ && (*lastEditorKind_ == TemplateFormatKind::formatting ||
                                                 *lastEditorKind_ == TemplateFormatKind::presentation);
  if (lastEditorKind_ == state.kind() || (loadedNow && loadedBefore && header_)) {
    lastEditorKind_ = state.kind();
    return;
  }
  lastEditorKind_ = state.kind();
  if (state.isError()) {
    showError(state.exception() ? errorPageText(*state.exception(), deps_.locale)
                                : ErrorLoadingFile(std::nullopt, FreeDocumentArtifactType::template_).mainMessage(deps_.locale));
  } else if (loadedNow) {
    showDocument();
  } else {
    showSpinner();
  }
}

}  // namespace veltra::document_manager
