#pragma once
// The band across the top of an open document, 72 px high: the document's name and creation date (an instance's
// name renamed in place by a user who may edit it), undo and redo of the frame's own editor, the zoom shown at
// 100 %, a form template's preview switch, and the share and exit buttons.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/document_manager/document/document_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/platform/async/stream.h"

namespace veltra::core {
class EditableNameWidget;
}

namespace veltra::document_manager {

class FormServiceImp;

inline constexpr int kDocumentHeaderHeight = 72;
inline constexpr int kHeaderNameMaxLength = 75;

// The frame's texts in English or Portuguese.
struct DocumentFrameTexts {
  std::string createdAt, undo, redo, preview, back, share, exit, minimumCharacters, goBack, formLoadingError,
      documentNotFound, documentLoadingError;
  static const DocumentFrameTexts& of(bool portuguese);
};

// "Minimum 3 characters" (in the frame's language) for a name shorter than three characters once trimmed.
std::optional<std::string> headerNameError(const std::string& text, const DocumentFrameTexts& texts);

struct DocumentHeaderOptions {
  std::shared_ptr<DocumentBloc> document;
  // The free document's editor; none for a form.
  std::shared_ptr<TemplateFormatBloc> editor;
  // A form template's preview switch; none leaves it out.
  std::shared_ptr<FormServiceImp> forms;
  // The document as it was opened, shown until the frame has one.
  std::optional<OpenDocument> opened;
  bool isEmbedded = false;
  bool portuguese = false;
  // Leaves the document: the route popped with true.
  std::function<void()> exit;
  // Opens the permissions of the document shown, to a user who holds the share permission; none leaves the button
  // disabled.
  std::function<void(const OpenDocument&)> share;
};

class DocumentHeader : public Gtk::EventBox {
 public:
  explicit DocumentHeader(DocumentHeaderOptions options);
  ~DocumentHeader() override;

  Gtk::Label& nameLabel() { return name_; }
  Gtk::Label& dateLabel() { return date_; }
  Gtk::Button& pencil() { return pencil_; }
  Gtk::Button& undoButton() { return undo_; }
  Gtk::Button& redoButton() { return redo_; }
  Gtk::ComboBoxText& zoom() { return zoom_; }
  Gtk::Button& previewButton() { return preview_; }
  Gtk::Button& shareButton() { return share_; }
  Gtk::Button& exitButton() { return exit_; }
  bool isEditing() const { return editing_; }
  core::EditableNameWidget* nameEditor() { return editor_; }

  void startEditing();
  void endEditing(std::optional<std::string> name);

 private:
  void refresh();
  bool isPresentation() const;
  std::optional<OpenDocument> shown() const;

  DocumentHeaderOptions options_;
  const DocumentFrameTexts& texts_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box left_{Gtk::ORIENTATION_HORIZONTAL, 12}, centre_{Gtk::ORIENTATION_HORIZONTAL, 8},
      right_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Stack nameStack_;
  Gtk::Box display_{Gtk::ORIENTATION_VERTICAL, 2}, nameRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label name_, date_;
  Gtk::Button pencil_, undo_, redo_, preview_, share_, exit_;
  Gtk::ComboBoxText zoom_;
  Gtk::Separator divider_{Gtk::ORIENTATION_VERTICAL};
  core::EditableNameWidget* editor_ = nullptr;
  bool editing_ = false;
  bool previewing_ = false;
  platform::async::StreamSubscription documentStates_, editorStates_, modes_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
