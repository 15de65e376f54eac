#include "veltra/document_manager/free_document/widgets/toolbar/document_lock_button.h"

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/document_manager/free_document/bloc/template_format_arrangement_events.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_button_style.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

constexpr std::uint32_t kLockedGlyph = 0xE899;
constexpr std::uint32_t kUnlockedGlyph = 0xE898;

}  // namespace

bool documentLockButtonShown(const TemplateFormatState& state) {
  return state.isFormatting() && state.model().templateDocument.artifactType == FreeDocumentArtifactType::template_;
}

DocumentLockButton::DocumentLockButton(TemplateFormatBloc& bloc, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), bloc_(bloc), portuguese_(portuguese), icon_(kUnlockedGlyph, 24) {
  set_name("dm_toolbar_lock");
  button_.set_name("dm_toolbar_lock_button");
  button_.add(icon_);
  toolbarButtonStyle(button_);
  button_.set_no_show_all(true);
  icon_.show();
  pack_start(button_, Gtk::PACK_SHRINK);
  platform::ui::connectHandler(button_.signal_clicked(), [this] { bloc_.add<ToggleDocumentLock>(); });
  std::weak_ptr<bool> alive = alive_;
  states_ = bloc_.stream().listen([this, alive](TemplateFormatState s) {
    if (alive.lock()) render(s);
  });
  render(bloc_.state());
}

DocumentLockButton::~DocumentLockButton() {
  *alive_ = false;
  states_.cancel().ignore();
}

bool DocumentLockButton::selected() { return toolbarButtonSelected(button_); }

void DocumentLockButton::render(const TemplateFormatState& state) {
  if (!documentLockButtonShown(state)) {
    // Takes no space at all.
    button_.hide();
    return;
  }
  // The document's own flag: the state's lock answers only for a shown instance.
  const bool locked = state.model().templateDocument.locked;
  icon_.setIcon(core::outlinedIcon(locked ? kLockedGlyph : kUnlockedGlyph));
  button_.set_tooltip_text(locked ? (portuguese_ ? "Desbloquear documento" : "Unlock document")
                                  : (portuguese_ ? "Bloquear documento" : "Lock document"));
  setToolbarButtonSelected(button_, locked);
  button_.show();
}

}  // namespace veltra::document_manager
