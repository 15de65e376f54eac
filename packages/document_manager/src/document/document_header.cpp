#include "veltra/document_manager/document/document_header.h"

#include <gtkmm/cssprovider.h>

#include <initializer_list>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/form_document/service/form_service.h"

namespace veltra::document_manager {

namespace {

constexpr std::uint32_t kHeaderDocumentIcon = 0xE873;
constexpr std::uint32_t kHeaderUndoIcon = 0xE166;
constexpr std::uint32_t kHeaderRedoIcon = 0xE15A;
constexpr std::uint32_t kHeaderPencilIcon = 0xE3C9;

// A provider styles only the widgets it is added to: the band and each of its styled parts take it.
void styleHeader(Gtk::Widget& widget, std::initializer_list<Gtk::Widget*> parts) {
  const auto& colors = core::mainTheme().colorScheme;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(".dm-document-header { background-color: " + core::cssColor(colors.surfaceContainerLowest) +
                      "; border-bottom: 1px solid " + core::cssColor(colors.outlineVariant) +
                      "; }\n.dm-header-date { color: " + core::cssColor(colors.secondary) +
                      "; }\n.dm-header-preview { color: " + core::cssColor(colors.primary) +
                      "; }\n.dm-header-zoom { background-color: " +
                      core::cssColor(core::withOpacityExt(colors.secondary, 0.08)) + "; border-radius: 8px; }\n");
  widget.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  widget.get_style_context()->add_class("dm-document-header");
  for (auto* part : parts) part->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Gtk::Widget* icon(std::uint32_t codePoint, double size, std::optional<core::Color> colour = std::nullopt) {
  return Gtk::make_managed<core::IconLabel>(codePoint, size, colour);
}

}  // namespace

const DocumentFrameTexts& DocumentFrameTexts::of(bool portuguese) {
  static const DocumentFrameTexts english{"Created at", "Undo", "Redo", "Preview", "Back", "Share", "Exit",
                                          "Minimum 3 characters", "Go back to previous screen",
                                          "An error occurred loading the form.", "The document was not found.",
                                          "An error occurred loading the document."};
  static const DocumentFrameTexts portugueseTexts{"Criado a", "Anular", "Refazer", "Pré-Visualizar", "Voltar",
                                                  "Partilhar", "Sair", "Mínimo de 3 caracteres",
                                                  "Voltar ao ecrã anterior", "Ocorreu um erro a carregar o formulário.",
                                                  "O documento não foi encontrado.",
                                                  "Ocorreu um erro a carregar o documento."};
  return portuguese ? portugueseTexts : english;
}

std::optional<std::string> headerNameError(const std::string& text, const DocumentFrameTexts& texts) {
  if (checkDocumentName(text).tooShort) return texts.minimumCharacters;
  return std::nullopt;
}

DocumentHeader::DocumentHeader(DocumentHeaderOptions options)
    : options_(std::move(options)), texts_(DocumentFrameTexts::of(options_.portuguese)) {
  if (!options_.document) throw std::invalid_argument("DocumentHeader: no document frame");
  set_size_request(-1, kDocumentHeaderHeight);
  styleHeader(*this, {&date_, &zoom_, &preview_});
  add(row_);
  row_.set_homogeneous(true);
  row_.set_margin_start(16);
  row_.set_margin_end(16);

  // The name block.
  left_.pack_start(*icon(kHeaderDocumentIcon, 33, core::mainTheme().colorScheme.primary), false, false);
  name_.get_style_context()->add_class("title-medium");
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  name_.set_xalign(0);
  name_.set_name("dm_editor_name");
  pencil_.set_relief(Gtk::RELIEF_NONE);
  pencil_.add(*icon(kHeaderPencilIcon, 16));
  pencil_.set_name("dm_editor_rename");
  pencil_.set_valign(Gtk::ALIGN_CENTER);
  pencil_.signal_clicked().connect([this] { startEditing(); });
  nameRow_.pack_start(name_, false, true);
  nameRow_.pack_start(pencil_, false, false);
  date_.get_style_context()->add_class("body-small");
  date_.get_style_context()->add_class("dm-header-date");
  date_.set_xalign(0);
  display_.set_valign(Gtk::ALIGN_CENTER);
  display_.pack_start(nameRow_, false, false);
  display_.pack_start(date_, false, false);
  nameStack_.add(display_, "display");
  nameStack_.set_valign(Gtk::ALIGN_CENTER);
  left_.pack_start(nameStack_, true, true);
  row_.pack_start(left_, true, true);

  // Undo, redo and the zoom, in the middle.
  undo_.set_name("dm_editor_undo");
  undo_.set_tooltip_text(texts_.undo);
  undo_.add(*icon(kHeaderUndoIcon, 24));
  undo_.set_relief(Gtk::RELIEF_NONE);
  undo_.signal_clicked().connect([this] { options_.document->add<DocumentUndo>(); });
  redo_.set_name("dm_editor_redo");
  redo_.set_tooltip_text(texts_.redo);
  redo_.add(*icon(kHeaderRedoIcon, 24));
  redo_.set_relief(Gtk::RELIEF_NONE);
  redo_.signal_clicked().connect([this] { options_.document->add<DocumentRedo>(); });
  // Zoom is fixed at 100 %: the selector shows it and offers no choice.
  for (const char* z : {"25%", "50%", "100%", "200%"}) zoom_.append(std::string(z).substr(0, std::string(z).size() - 1), z);
  zoom_.set_active_id("100");
  zoom_.set_sensitive(false);
  zoom_.set_name("dm_editor_zoom_selector");
  zoom_.get_style_context()->add_class("dm-header-zoom");
  zoom_.get_style_context()->add_class("body-large");
  centre_.set_halign(Gtk::ALIGN_CENTER);
  centre_.set_valign(Gtk::ALIGN_CENTER);
  centre_.pack_start(undo_, false, false);
  centre_.pack_start(redo_, false, false);
  centre_.pack_start(zoom_, false, false);
  row_.pack_start(centre_, true, true);

  // Preview, share and exit, at the end.
  preview_.set_relief(Gtk::RELIEF_NONE);
  preview_.set_name("dm_editor_preview");
  preview_.get_style_context()->add_class("label-large");
  preview_.get_style_context()->add_class("dm-header-preview");
  preview_.signal_clicked().connect([this] {
    if (!options_.forms || !shown()) return;
    options_.forms->updateVisualizationMode(idOf(*shown()), !previewing_);
  });
  share_.set_label(texts_.share);
  share_.set_name("dm_editor_share");
  share_.set_sensitive(false);
  share_.signal_clicked().connect([this] {
    const auto document = shown();
    if (options_.share && document && options_.document->state().mayShare) options_.share(*document);
  });
  share_.get_style_context()->add_class("suggested-action");
  exit_.set_label(texts_.exit);
  exit_.set_name("dm_editor_exit");
  exit_.signal_clicked().connect([this] {
    if (options_.exit) options_.exit();
  });
  right_.set_halign(Gtk::ALIGN_END);
  right_.set_valign(Gtk::ALIGN_CENTER);
  right_.pack_start(preview_, false, false);
  right_.pack_start(share_, false, false);
  right_.pack_start(divider_, false, false);
  right_.pack_start(exit_, false, false);
  row_.pack_start(right_, true, true);

  // A tap that no control takes.
  add_events(Gdk::BUTTON_PRESS_MASK);
  signal_button_press_event().connect([this](GdkEventButton*) {
    options_.document->add<DeselectContainer>();
    return false;
  });

  std::weak_ptr<bool> alive = alive_;
  documentStates_ = options_.document->stream().listen([this, alive](DocumentState) {
    if (alive.lock()) refresh();
  });
  if (options_.editor) {
    editorStates_ = options_.editor->stream().listen([this, alive](TemplateFormatState) {
      if (alive.lock()) refresh();
    });
  }
  if (options_.forms && options_.opened && typeOf(*options_.opened) == DocumentType::form) {
    const Tsid formId = idOf(*options_.opened);
    modes_ = options_.forms->visualizationModeChanges().listen([this, alive, formId](FormVisualizationMode m) {
      if (!alive.lock() || m.formId != formId) return;
      previewing_ = m.isPreview;
      refresh();
    });
  }
  show_all();
  refresh();
}

DocumentHeader::~DocumentHeader() {
  *alive_ = false;
  documentStates_.cancel().ignore();
  editorStates_.cancel().ignore();
  modes_.cancel().ignore();
}

std::optional<OpenDocument> DocumentHeader::shown() const {
  if (options_.document->state().document) return options_.document->state().document;
  return options_.opened;
}

bool DocumentHeader::isPresentation() const {
  const auto document = shown();
  if (!document) return false;
  if (typeOf(*document) == DocumentType::free)
    return options_.editor && options_.editor->state().kind() == TemplateFormatKind::presentation;
  return options_.document->state().mode == DocumentMode::presentation;
}

void DocumentHeader::startEditing() {
  if (editing_) return;
  const auto document = shown();
  core::EditableNameOptions o;
  o.name = document ? nameOf(*document).value_or("") : "";
  o.maxLength = kHeaderNameMaxLength;
  o.maxWidth = 400;
  o.iconSize = 16;
  const DocumentFrameTexts* texts = &texts_;
  o.validator = [texts](const std::string& text) { return headerNameError(text, *texts); };
  std::weak_ptr<bool> alive = alive_;
  o.onDone = [this, alive](std::optional<std::string> name) {
    // Not from inside the editor's own handler: ending removes it.
    Glib::signal_idle().connect_once([this, alive, name] {
      if (alive.lock()) endEditing(name);
    });
  };
  editor_ = Gtk::make_managed<core::EditableNameWidget>(std::move(o));
  editor_->set_name("dm_editor_name_editor");
  // The name as it is shown, in the medium title style, in a borderless field with rounded corners.
  {
    auto& entry = editor_->entry();
    entry.get_style_context()->add_class("title-medium");
    auto css = Gtk::CssProvider::create();
    css->load_from_data("entry { border: none; border-radius: 4px; padding: 8px; box-shadow: none; }");
    entry.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  nameStack_.add(*editor_, "edit");
  editor_->show_all();
  nameStack_.set_visible_child("edit");
  editing_ = true;
  editor_->entry().grab_focus();
}

void DocumentHeader::endEditing(std::optional<std::string> name) {
  if (!editing_) return;
  editing_ = false;
  nameStack_.set_visible_child("display");
  if (editor_) {
    nameStack_.remove(*editor_);
    delete editor_;
    editor_ = nullptr;
  }
  // Only an instance is renamed here.
  if (name && isPresentation()) options_.document->add<frame::UpdateDocumentName>(*name);
  refresh();
}

void DocumentHeader::refresh() {
  const auto document = shown();
  const bool presentation = isPresentation();
  name_.set_text(document ? nameOf(*document).value_or("") : "");
  name_.set_tooltip_text(name_.get_text());
  const auto created = document ? creationDateOf(*document) : std::nullopt;
  const core::Locale locale = options_.portuguese ? core::Locale("pt", "PT") : core::Locale("en", "GB");
  date_.set_text(created ? texts_.createdAt + " " + getFormattedDate(*created, locale) : texts_.createdAt);
  pencil_.set_visible(presentation && options_.document->state().mayEdit);
  undo_.set_sensitive(options_.document->state().canUndo);
  redo_.set_sensitive(options_.document->state().canRedo);
  const bool formTemplate = document && typeOf(*document) == DocumentType::form &&
                            options_.document->state().mode != DocumentMode::presentation && options_.forms;
  preview_.set_visible(formTemplate);
  preview_.set_label(previewing_ ? texts_.back : texts_.preview);
  const bool actions = !(formTemplate && previewing_);
  share_.set_visible(actions);
  share_.set_sensitive(options_.share && options_.document->state().mayShare);
  divider_.set_visible(actions && !options_.isEmbedded);
  exit_.set_visible(actions && !options_.isEmbedded);
}

}  // namespace veltra::document_manager
