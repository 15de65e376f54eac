#pragma once
// The toolbar control with which a template's author locks or unlocks the document's layout. It follows the
// editor's state: shown only while a template is being formatted, selected while the document is locked.

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <memory>
#include <string>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/platform/async/stream.h"

namespace veltra::document_manager {

// Whether the lock control belongs on the toolbar in this state.
bool documentLockButtonShown(const TemplateFormatState& state);

class DocumentLockButton : public Gtk::Box {
 public:
  DocumentLockButton(TemplateFormatBloc& bloc, bool portuguese);
  ~DocumentLockButton() override;

  Gtk::Button& button() { return button_; }
  bool shown() const { return button_.get_visible(); }
  bool selected();
  std::string tooltip() const { return button_.get_tooltip_text(); }
  std::uint32_t glyph() const { return icon_.icon().codePoint; }

 private:
  void render(const TemplateFormatState& state);

  TemplateFormatBloc& bloc_;
  bool portuguese_;
  Gtk::Button button_;
  core::IconLabel icon_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::async::StreamSubscription states_;
};

}  // namespace veltra::document_manager
