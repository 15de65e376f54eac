#include "veltra/dossier/create_folder_sheet.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/dossier/manage_folders_hierarchies_bloc.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::dossier::create_folder {

using platform::ui::connectHandler;

namespace {

constexpr std::uint32_t kInfoIcon = 0xE88E;
constexpr int kFolderSheetWidth = 600;
constexpr int kFolderSheetSlideMs = 200;

Gtk::Label* sheetText(const std::string& value, const char* cssClass) {
  auto* label = Gtk::manage(new Gtk::Label(value));
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->get_style_context()->add_class(cssClass);
  return label;
}

// The sheet's body tells the sheet when its widgets are gone.
class FolderSheetBody : public Gtk::Box {
 public:
  explicit FolderSheetBody(std::shared_ptr<bool> alive) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), alive_(std::move(alive)) {}
  ~FolderSheetBody() override { *alive_ = false; }

 private:
  std::shared_ptr<bool> alive_;
};

// What the open sheet keeps between its callbacks.
struct FolderSheet {
  std::shared_ptr<CreateFolderBloc> bloc;
  std::shared_ptr<hierarchies::ManageFoldersHierarchiesBloc> editor;
  platform::async::StreamSubscription states;
  core::SideSheetHandle handle;
  platform::async::Completer<void> closed;
  std::optional<CreateFolderState> previous;
  Gtk::Entry* entry = nullptr;
  Gtk::Label* error = nullptr;
  core::PrimaryButton* confirm = nullptr;
  Gtk::Widget* context = nullptr;
  std::shared_ptr<bool> open = std::make_shared<bool>(true);

  bool canSubmit() const {
    return bloc->state().isLoaded() && canSubmitFolderName(entry->get_text(), bloc->state().model.folderName);
  }
  void submitIfValid() {
    if (*open && canSubmit()) bloc->addSubmission(entry->get_text());
  }
  void refreshConfirm(const std::shared_ptr<FolderSheet>& self) {
    std::weak_ptr<FolderSheet> weak = self;
    if (canSubmit()) {
      confirm->setOnPressed([weak] {
        if (auto s = weak.lock()) s->submitIfValid();
      });
    } else {
      confirm->setOnPressed({});
    }
  }
  void show(const std::shared_ptr<FolderSheet>& self, const CreateFolderState& state) {
    if (!*open) return;
    const auto& fieldError = state.model.createFolderError;
    error->set_text(fieldError.value_or(""));
    error->set_visible(fieldError.has_value());
    refreshConfirm(self);
    const bool statusChanged = !previous || previous->createFolderStatus != state.createFolderStatus;
    const bool newMessage = state.errorMessage &&
                            (!previous || !previous->errorMessage || previous->errorMessage->time != state.errorMessage->time);
    previous = state;
    if (statusChanged && state.createFolderStatus == CreateFolderStatus::success) {
      auto done = onSuccess;
      *open = false;
      handle.close();
      if (done) done();
      return;
    }
    if ((statusChanged && state.createFolderStatus == CreateFolderStatus::failure) || newMessage) {
      if (!state.errorMessage) return;
      if (state.errorMessage->shouldClose) {
        *open = false;
        handle.close();
      }
      core::FloatingSnackBar::showWithType(*context, state.errorMessage->message, core::SnackBarType::error);
    }
  }
  std::function<void()> onSuccess;
};

}  // namespace

platform::async::Future<void> openCreateFolderModalSideSheet(Gtk::Widget& context,
                                                             std::shared_ptr<DossierServicePrivate> service,
                                                             CreateFolderSheetOptions options) {
  auto sheet = std::make_shared<FolderSheet>();
  sheet->context = &context;
  sheet->onSuccess = options.onSuccess;
  sheet->editor = options.editor;
  sheet->bloc = std::make_shared<CreateFolderBloc>(std::move(service));
  sheet->bloc->add<CreateFolderInitializer>(options.dividerId, options.parentFolderId, options.folderId,
                                            options.folderName, options.foldersNamesInSameLevel);
  sheet->bloc->add<ActivateAutomaticUIUpdates>(options.dividerId);
  const auto& texts = sheet->bloc->texts();
  if (sheet->editor && !sheet->editor->isClosed()) sheet->editor->add<hierarchies::PauseAutomaticUIUpdates>();

  auto* body = Gtk::manage(new FolderSheetBody(sheet->open));
  body->set_name("dossier_folder_create_body");
  body->set_margin_start(24);
  body->set_margin_end(24);
  body->set_margin_top(8);
  auto* card = Gtk::manage(new Gtk::Frame());
  card->get_style_context()->add_class("dossier-info-card");
  auto* cardRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  cardRow->set_margin_start(16);
  cardRow->set_margin_end(16);
  cardRow->set_margin_top(12);
  cardRow->set_margin_bottom(12);
  cardRow->pack_start(*Gtk::manage(new core::IconLabel(kInfoIcon, 24)), false, false);
  cardRow->pack_start(*sheetText(texts.folderNamesMustBeUnique, "body-medium"), true, true);
  card->add(*cardRow);
  body->pack_start(*card, false, false);

  auto* field = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  field->pack_start(*sheetText(texts.name, "body-medium"), false, false);
  sheet->entry = Gtk::manage(new Gtk::Entry());
  sheet->entry->set_name("dossier_folder_create_name");
  sheet->entry->set_max_length(kFolderNameMaxLength);
  sheet->entry->set_text(options.folderName.value_or(""));
  field->pack_start(*sheet->entry, false, false);
  sheet->error = sheetText("", "body-small");
  sheet->error->set_name("dossier_folder_create_name_error");
  sheet->error->set_lines(2);
  sheet->error->set_ellipsize(Pango::ELLIPSIZE_END);
  sheet->error->get_style_context()->add_class("error");
  sheet->error->set_no_show_all(true);
  field->pack_start(*sheet->error, false, false);
  body->pack_start(*field, false, false);

  // The mode follows from the name given, so the label is known before the state is loaded.
  const auto mode = options.folderName ? CreateFolderMode::edit : CreateFolderMode::create;
  sheet->confirm = Gtk::manage(new core::PrimaryButton(primaryButtonText(mode, texts)));
  sheet->confirm->set_name("dossier_folder_create_confirm");
  std::weak_ptr<FolderSheet> weak = sheet;
  auto* cancel = Gtk::manage(new core::SecondaryButton(texts.cancel, [weak] {
    if (auto s = weak.lock()) s->handle.close();
  }));
  cancel->set_name("dossier_folder_create_cancel");
  connectHandler(sheet->entry->signal_changed(), [weak] {
    if (auto s = weak.lock()) s->refreshConfirm(s);
  });
  connectHandler(sheet->entry->signal_activate(), [weak] {
    if (auto s = weak.lock()) s->submitIfValid();
  });

  sheet->states = sheet->bloc->stream().listen([weak](CreateFolderState state) {
    if (auto s = weak.lock()) s->show(s, state);
  });

  core::SideSheetOptions sheetOptions;
  sheetOptions.header = sheetText(headerTitle(mode, texts),
                                  "title-large");
  sheetOptions.body = body;
  sheetOptions.cancelAction = cancel;
  sheetOptions.confirmAction = sheet->confirm;
  sheetOptions.addBackIconButton = options.addBackIconButton;
  sheetOptions.backButtonKey = "dossier_folder_create_back";
  sheetOptions.closeButtonKey = "dossier_folder_create_close";
  sheetOptions.transitionDuration = kFolderSheetSlideMs;
  sheetOptions.width = kFolderSheetWidth;
  sheetOptions.onConfirm = [weak] {
    if (auto s = weak.lock()) s->submitIfValid();
  };
  // The sheet keeps itself alive until it has closed.
  sheetOptions.onDismiss = [sheet] {
    *sheet->open = false;
    sheet->states.cancel().ignore();
    if (sheet->editor && !sheet->editor->isClosed()) sheet->editor->add<hierarchies::ResumeAutomaticUIUpdates>();
    sheet->bloc->close().ignore();
    sheet->closed.complete();
  };
  sheet->handle = core::showModalSideSheet(context, sheetOptions);
  sheet->entry->grab_focus();
  return sheet->closed.future();
}

}  // namespace veltra::dossier::create_folder
