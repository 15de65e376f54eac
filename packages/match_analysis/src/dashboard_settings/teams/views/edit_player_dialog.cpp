#include "veltra/match_analysis/dashboard_settings/teams/edit_player_dialog.h"

#include <glibmm/main.h>

#include "veltra/assets_manager/file_helpers.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/tooltips.h"
#include "veltra/match_analysis/dashboard_settings/asset_image_widget.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/bloc/first_state.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis {

namespace {

struct EditPlayerTexts {
  const char *title, *photo, *general, *name, *number, *position, *cancel, *save, *load, *photoSet;
};
const EditPlayerTexts& editPlayerTexts(bool pt) {
  static const EditPlayerTexts en{"Edit player", "Photo",  "General information", "Name", "Number", "Position",
                                  "Cancel",      "Save",   "Load",                "Photo"};
  static const EditPlayerTexts ptTexts{"Editar jogador", "Fotografia", "Informação geral", "Nome", "Número", "Posição",
                                       "Cancelar",       "Guardar",    "Carregar",         "Fotografia"};
  return pt ? ptTexts : en;
}

constexpr std::uint32_t kPhotoDeleteGlyph = 0xE92E, kPhotoUploadGlyph = 0xE2C6;

Gtk::Label* editPlayerLabel(const std::string& text, const char* cssClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  if (cssClass) label->get_style_context()->add_class(cssClass);
  return label;
}

// Typing that would leave a text the rule refuses is dropped; a stored text that breaks the rule stays shown.
void limitPlayerTyping(Gtk::Entry& entry, bool (*accepts)(const std::string&)) {
  entry.signal_insert_text().connect(
      [&entry, accepts](const Glib::ustring& text, int* position) {
        Glib::ustring next = entry.get_text();
        next.insert(static_cast<Glib::ustring::size_type>(std::max(0, *position)), text);
        if (!accepts(next)) g_signal_stop_emission_by_name(entry.gobj(), "insert-text");
      },
      false);
}

}  // namespace

EditPlayerForm EditPlayerForm::of(const MAPlayerDto& player) {
  EditPlayerForm form;
  form.player = player;
  form.name = player.name;
  form.number = std::to_string(player.jerseyNumber);
  form.position = player.fieldPosition.value_or("");
  if (player.photo) form.photo = player.photo->destinationArtifactCoordinateId;
  return form;
}

bool EditPlayerForm::isDirty() const {
  const bool photoChanged =
      player.photo ? !photo || *photo != player.photo->destinationArtifactCoordinateId : photo.has_value();
  return trimmedText(name) != trimmedText(player.name) || jerseyNumberOf(number) != player.jerseyNumber ||
         trimmedText(position) != trimmedText(player.fieldPosition.value_or("")) || photoChanged;
}

UpdatePlayer EditPlayerForm::toEvent() const {
  UpdatePlayer update;
  update.playerId = player.id;
  update.name = trimmedText(name);
  update.fieldPosition = trimmedText(position);
  update.jerseyNumber = jerseyNumberOf(number);
  update.photo = core::Wrapped<Tsid>(photo);
  return update;
}

EditPlayerDialog::EditPlayerDialog(Gtk::Window& parent, std::shared_ptr<TeamsManagementBloc> bloc, MAPlayerDto player,
                                   bool pt, ChooseImage chooseImage,
                                   std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets)
    : core::DialogWithScaffoldMessager(Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12), true),
      bloc_(std::move(bloc)),
      pt_(pt),
      chooseImage_(std::move(chooseImage)),
      assets_(std::move(assets)),
      form_(EditPlayerForm::of(player)) {
  const auto& t = editPlayerTexts(pt_);
  set_transient_for(parent);
  set_modal(true);
  set_title(t.title);
  set_default_size(532, -1);
  auto* column = dynamic_cast<Gtk::Box*>(messageHost().get_child());
  column->set_margin_top(24);
  column->set_margin_bottom(24);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->pack_start(*editPlayerLabel(t.title, "headline-small"), false, false);
  column->pack_start(*editPlayerLabel(t.photo, "label-large"), false, false);
  column->pack_start(photoBox_, false, false);
  column->pack_start(*editPlayerLabel(t.general, "title-medium"), false, false);

  auto field = [&](Gtk::Entry& entry, const char* key, const std::string& label, const std::string& text,
                   bool (*accepts)(const std::string&), Gtk::Label* error) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    box->pack_start(*editPlayerLabel(label, "body-small"), false, false);
    entry.set_name(key);
    entry.set_text(text);
    limitPlayerTyping(entry, accepts);
    connectHandler(entry.signal_changed(), [this] { refresh(); });
    box->pack_start(entry, false, false);
    if (error) {
      error->set_name(errorKey(key));
      error->set_xalign(0);
      error->get_style_context()->add_class("field-error");
      box->pack_start(*error, false, false);
    }
    return box;
  };
  column->pack_start(*field(name_, kNameKey, std::string(t.name) + "*", form_.name, &PlayerFormValidator::acceptsName,
                            &nameError_),
                     false, false);
  auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  pair->set_homogeneous(true);
  pair->pack_start(*field(number_, kNumberKey, std::string(t.number) + "*", form_.number,
                          &PlayerFormValidator::acceptsJerseyNumber, &numberError_),
                   true, true);
  pair->pack_start(*field(position_, kPositionKey, t.position, form_.position, &PlayerFormValidator::acceptsPosition,
                          nullptr),
                   true, true);
  column->pack_start(*pair, false, false);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  auto* cancel = Gtk::make_managed<Gtk::Button>(t.cancel);
  cancel->set_name(kCancelKey);
  cancel->get_style_context()->add_class("secondary-button");
  connectHandler(cancel->signal_clicked(), [this] { hide(); });
  // A tap outside closes it as Cancel does.
  connectHandler(signal_response(), [this](int response) {
    if (response == Gtk::RESPONSE_DELETE_EVENT) hide();
  });
  save_ = Gtk::make_managed<Gtk::Button>(t.save);
  save_->set_name(kSaveKey);
  save_->get_style_context()->add_class("primary-button");
  connectHandler(save_->signal_clicked(), [this] {
    if (form_.isValid() && form_.isDirty()) bloc_->send(form_.toEvent());
  });
  buttons->pack_start(*cancel, false, false);
  buttons->pack_start(*save_, false, false);
  column->pack_start(*buttons, false, false);
  std::weak_ptr<bool> alive = alive_;
  // The state current at opening (a previous save's outcome, say) is not for this dialog.
  states_ = platform::bloc::listenToLaterStates(*bloc_, [this, alive](TeamsManagementState state) {
    if (alive.expired()) return;
    onState(state);
  });
  photoLoading_ = form_.photo && bloc_->service();
  showPhoto();
  column->show_all();
  refresh();
  if (photoLoading_) loadPhoto().ignore();
}

Future<void> EditPlayerDialog::loadPhoto() {
  std::weak_ptr<bool> alive = alive_;
  auto service = bloc_->service();
  const Tsid coordinate = *form_.photo;
  std::optional<AssetDto> asset;
  try {
    asset = co_await service->getAssetData(coordinate);
  } catch (const std::exception& e) {
    platform::logging::Logger("EditPlayerDialog").warning(std::string("Unable to load the player's photo: ") + e.what());
  }
  if (alive.expired()) co_return;
  photoLoading_ = false;
  photoAsset_ = std::move(asset);
  refresh();
  showPhoto();
}

EditPlayerDialog::~EditPlayerDialog() {
  alive_.reset();
  states_.cancel().ignore();
}

void EditPlayerDialog::refresh() {
  form_.name = name_.get_text();
  form_.number = number_.get_text();
  form_.position = position_.get_text();
  nameError_.set_text(PlayerFormValidator::validatePlayerName(form_.name, pt_).value_or(""));
  numberError_.set_text(PlayerFormValidator::validateJerseyNumber(form_.number, pt_).value_or(""));
  save_->set_sensitive(form_.isValid() && form_.isDirty());
}

void EditPlayerDialog::showPhoto() {
  const auto& t = editPlayerTexts(pt_);
  for (auto* child : photoBox_.get_children()) discardChild(*child);
  std::weak_ptr<bool> alive = alive_;
  if (photoLoading_) {
    photoBox_.show_all();
    return;
  }
  if (form_.photo) {
    if (assets_) {
      auto* picture =
          Gtk::make_managed<AssetImageWidget>(*form_.photo, assets_, core::Locale(pt_ ? "pt" : "en"), 56, 56);
      picture->set_name(kPhotoPictureKey);
      photoBox_.pack_start(*picture, false, false);
    }
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    auto* name = editPlayerLabel(photoAsset_ ? photoAsset_->name : std::string(t.photoSet), "body-large");
    name->set_name(kPhotoNameKey);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    texts->pack_start(*name, false, false);
    if (photoAsset_) {
      auto* size = editPlayerLabel(assets_manager::formatBytes(photoAsset_->size), "body-small");
      size->set_name(kPhotoSizeKey);
      size->get_style_context()->add_class("muted");
      texts->pack_start(*size, false, false);
    }
    photoBox_.pack_start(*texts, true, true);
    auto* remove = Gtk::make_managed<Gtk::Button>();
    remove->set_name(kPhotoRemoveKey);
    remove->set_relief(Gtk::RELIEF_NONE);
    remove->add(*Gtk::make_managed<core::IconLabel>(kPhotoDeleteGlyph, 20));
    connectHandler(remove->signal_clicked(), [this, alive] {
      if (alive.expired()) return;
      form_.photo.reset();
      photoAsset_.reset();
      refresh();
      onIdleOnce([this, alive] {
        if (!alive.expired()) showPhoto();
      });
    });
    photoBox_.pack_start(*remove, false, false);
  } else {
    auto* load = Gtk::make_managed<Gtk::Button>();
    load->set_name(kPhotoLoadKey);
    auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    inside->pack_start(*Gtk::make_managed<core::IconLabel>(kPhotoUploadGlyph, 18), false, false);
    inside->pack_start(*editPlayerLabel(t.load), false, false);
    load->add(*inside);
    load->get_style_context()->add_class("secondary-button");
    connectHandler(load->signal_clicked(), [this, alive] {
      if (!alive.expired()) choosePhoto().ignore();
    });
    photoBox_.pack_start(*load, false, false);
  }
  photoBox_.show_all();
}

Future<void> EditPlayerDialog::choosePhoto() {
  if (!chooseImage_) co_return;
  std::weak_ptr<bool> alive = alive_;
  auto chosen = co_await chooseImage_(this, form_.photo);
  if (alive.expired() || !chosen || !chosen->coordinateId) co_return;
  form_.photo = chosen->coordinateId;
  photoAsset_ = *chosen;
  refresh();
  showPhoto();
}

void EditPlayerDialog::onState(const TeamsManagementState& state) {
  using K = TeamsStateKind;
  if (state.kind == K::playerUpdated || state.kind == K::editedItemDeletedRemotely) {
    hide();
    return;
  }
  if (state.kind == K::unableToUpdatePlayer && state.message) {
    core::FloatingSnackBar::showOn(messageHost(), *state.message, state.type);
  }
}

Future<void> showEditPlayerDialog(Gtk::Widget& context, std::shared_ptr<TeamsManagementBloc> bloc, MAPlayerDto player,
                                  bool portuguese, EditPlayerDialog::ChooseImage chooseImage,
                                  std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets) {
  auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel());
  if (!top) co_return;
  TeamsEditStarted started;
  started.kind = TeamsEditKind::playerDialog;
  started.itemId = player.id;
  bloc->send(std::move(started));
  auto dialog = std::make_shared<EditPlayerDialog>(*top, bloc, std::move(player), portuguese, std::move(chooseImage),
                                                   std::move(assets));
  platform::async::Completer<void> closed;
  auto done = closed.future();
  auto connection = connectHandler(dialog->signal_hide(), [closed]() mutable {
    if (!closed.isCompleted()) closed.complete();
  });
  dialog->present();
  co_await done;
  connection.disconnect();
  bloc->send(TeamsEditEnded{});
  // Not from inside the dialog's own hide.
  onIdleOnce([dialog] {});
}

}  // namespace veltra::match_analysis
