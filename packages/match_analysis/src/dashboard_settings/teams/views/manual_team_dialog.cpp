#include "veltra/match_analysis/dashboard_settings/teams/manual_team_dialog.h"

#include <glibmm/main.h>
#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/bloc/first_state.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis {

namespace {

struct DialogTexts {
  const char *createTeam, *editTeam, *name, *logo, *players, *information, *infoMessage, *cancel, *create, *save,
      *load, *number, *position, *mandatory, *uploaded;
};
const DialogTexts& dialogTexts(bool pt) {
  static const DialogTexts en{"Create team", "Edit team", "Name", "Logo", "Players", "Information",
                              "As you fill in the line, another will be added automatically below", "Cancel", "Create",
                              "Save", "Load", "Number", "Position", "Mandatory field", "Upload successful"};
  static const DialogTexts ptTexts{"Criar equipa", "Editar equipa", "Nome", "Logotipo", "Jogadores", "Informação",
                                   "À medida que for preenchendo a linha, outra será adicionada automaticamente abaixo",
                                   "Cancelar", "Criar", "Guardar", "Carregar", "Número", "Posição",
                                   "Campo obrigatório", "Upload com sucesso"};
  return pt ? ptTexts : en;
}

constexpr std::uint32_t kInfoGlyph = 0xE88E;
constexpr std::uint32_t kCloseGlyph = 0xE5CD;
constexpr std::uint32_t kDeleteGlyph = 0xE92E;
constexpr std::uint32_t kAddGlyph = 0xE145;
constexpr std::uint32_t kUploadGlyph = 0xE2C6;

Gtk::Label* plain(const std::string& text, const char* cssClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  if (cssClass) label->get_style_context()->add_class(cssClass);
  return label;
}

Gtk::Button* glyphButton(std::uint32_t glyph, const std::string& key) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(key);
  b->set_relief(Gtk::RELIEF_NONE);
  b->add(*Gtk::make_managed<core::IconLabel>(glyph, 20));
  return b;
}

// An entry that refuses typing which would leave a text the rule does not accept.
void limitTyping(Gtk::Entry& entry, std::function<bool(const std::string&)> accepts) {
  entry.signal_insert_text().connect(
      [&entry, accepts](const Glib::ustring& text, int* position) {
        Glib::ustring next = entry.get_text();
        next.insert(static_cast<Glib::ustring::size_type>(std::max(0, *position)), text);
        if (!accepts(next)) g_signal_stop_emission_by_name(entry.gobj(), "insert-text");
      },
      false);
}

}  // namespace

ManualTeamDialog::ManualTeamDialog(Gtk::Window& parent, Dependencies dependencies, TeamFormMode mode,
                                   std::optional<MATeamDto> team, std::vector<MAPlayerDto> players)
    : Gtk::Dialog(dialogTexts(dependencies.portuguese).createTeam, parent, true),
      deps_(std::move(dependencies)), mode_(mode), team_(std::move(team)), rows_(players) {
  const auto& t = dialogTexts(deps_.portuguese);
  set_title(mode_ == TeamFormMode::edit ? t.editTeam : t.createTeam);
  set_default_size(852, -1);
  auto* body = get_content_area();
  body->set_spacing(12);
  body->set_margin_start(24);
  body->set_margin_end(24);
  body->set_margin_top(16);
  body->set_margin_bottom(8);
  auto* title = plain(mode_ == TeamFormMode::edit ? t.editTeam : t.createTeam, "headline-small");
  body->pack_start(*title, false, false);

  body->pack_start(*plain(std::string(t.name) + "*", "label-large"), false, false);
  name_.set_name(kNameKey);
  if (team_) name_.set_text(team_->name);
  connectHandler(name_.signal_changed(), [this] { refresh(); });
  body->pack_start(name_, false, false);
  nameError_.set_name(kNameErrorKey);
  nameError_.set_xalign(0);
  nameError_.get_style_context()->add_class("field-error");
  body->pack_start(nameError_, false, false);

  body->pack_start(*plain(t.logo, "label-large"), false, false);
  // The logo of an edited team is known from its reference at once, so a submit before its asset arrives keeps
  // it; the asset only names it.
  if (team_ && team_->logo) logo_ = team_->logo->destinationArtifactCoordinateId;
  logoLoading_ = logo_ && deps_.bloc->service();
  body->pack_start(logoBox_, false, false);
  body->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  body->pack_start(*plain(t.players, "title-medium"), false, false);

  info_.get_style_context()->add_class("tooltip-panel");
  info_.pack_start(*Gtk::make_managed<core::IconLabel>(kInfoGlyph, 20), false, false);
  info_.pack_start(*plain(t.information, "title-small"), false, false);
  info_.pack_start(*plain(t.infoMessage, "muted"), true, true);
  auto* closeInfo = glyphButton(kCloseGlyph, kInfoCloseKey);
  connectHandler(closeInfo->signal_clicked(), [this] { info_.hide(); });
  info_.pack_end(*closeInfo, false, false);
  body->pack_start(info_, false, false);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->set_min_content_height(240);
  scroll->set_max_content_height(360);
  scroll->add(rowsBox_);
  body->pack_start(*scroll, true, true);
  for (std::size_t i = 0; i < rows_.rows().size(); ++i) buildRow(i);

  error_.set_name(kErrorKey);
  error_.set_xalign(0);
  error_.get_style_context()->add_class("field-error");
  error_.set_no_show_all(true);
  body->pack_start(error_, false, false);

  auto* cancel = add_button(t.cancel, Gtk::RESPONSE_CANCEL);
  cancel->set_name(kCancelKey);
  cancel->get_style_context()->add_class("secondary-button");
  submit_ = add_button(mode_ == TeamFormMode::edit ? t.save : t.create, Gtk::RESPONSE_NONE);
  submit_->set_name(kSubmitKey);
  submit_->get_style_context()->add_class("primary-button");
  connectHandler(submit_->signal_clicked(), [this] { submit(); });
  connectHandler(signal_response(), [this](int response) {
    if (response == Gtk::RESPONSE_CANCEL || response == Gtk::RESPONSE_DELETE_EVENT) hide();
  });
  if (mode_ == TeamFormMode::edit) {
    // An edit is left by a tap outside; a team being created is not lost that way.
    core::closeOnTapOutside(*this);
  }
  std::weak_ptr<bool> alive = alive_;
  // The state current at opening (a previous edit's outcome, say) is not for this dialog.
  states_ = platform::bloc::listenToLaterStates(*deps_.bloc, [this, alive](TeamsManagementState state) {
    if (alive.expired()) return;
    onState(state);
  });
  showLogo();
  show_all();
  refresh();
  if (logoLoading_) loadLogo().ignore();
}

ManualTeamDialog::~ManualTeamDialog() {
  alive_.reset();
  states_.cancel().ignore();
}

std::optional<std::size_t> ManualTeamDialog::indexOf(Tsid rowKey) const {
  for (std::size_t i = 0; i < rows_.rows().size(); ++i) {
    if (rows_.rows()[i].key == rowKey) return i;
  }
  return std::nullopt;
}

void ManualTeamDialog::buildRow(std::size_t index) {
  const auto& t = dialogTexts(deps_.portuguese);
  const Tsid key = rows_.rows()[index].key;
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* photo = glyphButton(rows_.rows()[index].photo ? kDeleteGlyph : kAddGlyph, photoKey(key));
  photo->set_size_request(56, 56);
  photo->set_valign(Gtk::ALIGN_END);
  photo->get_style_context()->add_class("icon-button");
  photo->get_style_context()->add_class("tonal");
  connectHandler(photo->signal_clicked(), [this, key] { choosePhoto(key).ignore(); });
  line->pack_start(*photo, false, false);
  struct Field {
    std::string key;
    std::string label;
    int parts;
    std::string PlayerFormData::*text;
    bool (*accepts)(const std::string&);
  };
  const Field fields[] = {
      {nameKey(key), std::string(t.name) + "*", 40, &PlayerFormData::name, &PlayerFormValidator::acceptsName},
      {numberKey(key), std::string(t.number) + "*", 15, &PlayerFormData::number, &PlayerFormValidator::acceptsJerseyNumber},
      {positionKey(key), t.position, 15, &PlayerFormData::position, &PlayerFormValidator::acceptsPosition},
  };
  // The three fields share the row's width as 40 : 15 : 15: a grid of 70 equal columns, each field spanning its part.
  auto* shares = Gtk::make_managed<Gtk::Grid>();
  shares->set_column_homogeneous(true);
  int firstColumn = 0;
  for (const auto& f : fields) {
    // The label sits inside the empty field and above it once it holds a text, so a filled row still says which
    // field is which; its place is kept either way, so the rows do not move.
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* label = plain(f.label, "body-small");
    label->set_name(fieldLabelKey(f.key));
    label->get_style_context()->add_class("dim-label");
    column->pack_start(*label, false, false);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_name(f.key);
    entry->set_placeholder_text(f.label);
    entry->set_width_chars(1);
    entry->set_text(rows_.rows()[index].*(f.text));
    // Filled from an existing player, a text is not cut; only typing is limited.
    limitTyping(*entry, f.accepts);
    auto member = f.text;
    label->set_opacity(entry->get_text().empty() ? 0 : 1);
    connectHandler(entry->signal_changed(), [this, key, entry, member, label] {
      label->set_opacity(entry->get_text().empty() ? 0 : 1);
      auto i = indexOf(key);
      if (!i) return;
      rows_.row(*i).*member = entry->get_text();
      if (rows_.changed(*i)) buildRow(rows_.rows().size() - 1);
      refresh();
    });
    column->pack_start(*entry, false, false);
    if (firstColumn + f.parts < 70) column->set_margin_end(8);
    shares->attach(*column, firstColumn, 0, f.parts, 1);
    firstColumn += f.parts;
  }
  line->pack_start(*shares, true, true);
  auto* remove = glyphButton(kDeleteGlyph, deleteKey(key));
  connectHandler(remove->signal_clicked(), [this, key] {
    auto i = indexOf(key);
    if (!i || !rows_.mayDelete(*i)) return;
    rows_.remove(*i);
    if (auto found = rowWidgets_.find(key); found != rowWidgets_.end()) {
      discardChild(*found->second);
      rowWidgets_.erase(found);
    }
    refresh();
  });
  // Level with the fields, under their labels.
  remove->set_valign(Gtk::ALIGN_CENTER);
  auto* removeColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  removeColumn->set_valign(Gtk::ALIGN_END);
  removeColumn->set_size_request(-1, 56);
  removeColumn->pack_start(*remove, true, false);
  line->pack_start(*removeColumn, false, false);
  row->pack_start(*line, false, false);
  auto* error = plain("", "field-error");
  error->set_name(errorKey(key));
  row->pack_start(*error, false, false);
  rowsBox_.pack_start(*row, false, false);
  rowWidgets_[key] = row;
  row->show_all();
}

void ManualTeamDialog::showLogo() {
  const auto& t = dialogTexts(deps_.portuguese);
  for (auto* child : logoBox_.get_children()) discardChild(*child);
  if (logoLoading_) {
    logoBox_.show_all();
    return;
  }
  if (logo_) {
    auto* name = plain(logoName_.empty() ? std::string(t.logo) : logoName_, "body-large");
    name->set_name(kLogoNameKey);
    logoBox_.pack_start(*name, false, false);
    logoBox_.pack_start(*plain(t.uploaded, "muted"), false, false);
    auto* remove = glyphButton(kDeleteGlyph, kLogoRemoveKey);
    connectHandler(remove->signal_clicked(), [this] {
      logo_.reset();
      logoName_.clear();
      onIdleOnce([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) showLogo();
      });
    });
    logoBox_.pack_start(*remove, false, false);
  } else {
    auto* load = Gtk::make_managed<Gtk::Button>();
    load->set_name(kLogoLoadKey);
    auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    inside->pack_start(*Gtk::make_managed<core::IconLabel>(kUploadGlyph, 18), false, false);
    inside->pack_start(*plain(t.load), false, false);
    load->add(*inside);
    load->get_style_context()->add_class("secondary-button");
    connectHandler(load->signal_clicked(), [this] { chooseLogo().ignore(); });
    logoBox_.pack_start(*load, false, false);
  }
  logoBox_.show_all();
}

Future<void> ManualTeamDialog::loadLogo() {
  std::weak_ptr<bool> alive = alive_;
  auto service = deps_.bloc->service();
  const Tsid coordinate = *logo_;
  std::optional<AssetDto> asset;
  try {
    asset = co_await service->getAssetData(coordinate);
  } catch (const std::exception& e) {
    platform::logging::Logger("ManualTeamDialog").warning(std::string("Failed to load team logo: ") + e.what());
  }
  if (alive.expired()) co_return;
  logoLoading_ = false;
  // An asset not found leaves the reference as it is, under the plain label.
  if (asset && logo_ == coordinate) logoName_ = asset->name;
  showLogo();
}

Future<void> ManualTeamDialog::chooseLogo() {
  if (!deps_.chooseImage) co_return;
  // The chooser may answer after the dialog is gone.
  std::weak_ptr<bool> alive = alive_;
  auto chosen = co_await deps_.chooseImage(this, logo_);
  if (alive.expired() || !chosen || !chosen->coordinateId) co_return;
  logo_ = chosen->coordinateId;
  logoName_ = chosen->name;
  showLogo();
}

Future<void> ManualTeamDialog::choosePhoto(Tsid rowKey) {
  std::weak_ptr<bool> alive = alive_;
  auto i = indexOf(rowKey);
  if (!i) co_return;
  if (rows_.rows()[*i].photo) {
    // A tap on a photo removes it.
    rows_.row(*i).photo.reset();
  } else {
    if (!deps_.chooseImage) co_return;
    auto chosen = co_await deps_.chooseImage(this, std::nullopt);
    if (alive.expired() || !chosen || !chosen->coordinateId) co_return;
    i = indexOf(rowKey);
    if (!i) co_return;
    rows_.row(*i).photo = chosen->coordinateId;
    if (rows_.changed(*i)) buildRow(rows_.rows().size() - 1);
  }
  if (auto found = rowWidgets_.find(rowKey); found != rowWidgets_.end()) {
    auto* photo = dynamic_cast<Gtk::Button*>(core::findByKey(*found->second, photoKey(rowKey)));
    if (photo) {
      photo->remove();
      photo->add(*Gtk::make_managed<core::IconLabel>(rows_.rows()[*i].photo ? kDeleteGlyph : kAddGlyph, 20));
      photo->show_all();
    }
  }
  refresh();
}

bool ManualTeamDialog::canSubmit() const {
  return !trimmedText(name_.get_text()).empty() && rows_.allDirtyRowsValid() && !submitted_;
}

void ManualTeamDialog::refresh() {
  const auto& t = dialogTexts(deps_.portuguese);
  nameError_.set_text(trimmedText(name_.get_text()).empty() ? t.mandatory : "");
  for (std::size_t i = 0; i < rows_.rows().size(); ++i) {
    const auto& row = rows_.rows()[i];
    auto found = rowWidgets_.find(row.key);
    if (found == rowWidgets_.end()) continue;
    std::string message;
    if (auto e = PlayerFormValidator::validatePlayerName(row.name, deps_.portuguese, row.isDirty())) message = *e;
    if (auto e = PlayerFormValidator::validateJerseyNumber(row.number, deps_.portuguese, row.isDirty())) {
      message += (message.empty() ? "" : "  ·  ") + *e;
    }
    if (auto* label = dynamic_cast<Gtk::Label*>(core::findByKey(*found->second, errorKey(row.key)))) label->set_text(message);
    if (auto* remove = core::findByKey(*found->second, deleteKey(row.key))) remove->set_sensitive(rows_.mayDelete(i));
  }
  if (submit_) submit_->set_sensitive(canSubmit());
}

void ManualTeamDialog::submit() {
  if (!canSubmit()) return;
  TeamResponse team{trimmedText(name_.get_text()), logo_};
  auto players = rows_.playersData();
  submitted_ = true;
  error_.hide();
  refresh();
  if (mode_ == TeamFormMode::edit) {
    ManualCreationTeamBulkEdit e;
    e.response = ManualTeamEditResponse{team, std::move(players)};
    deps_.bloc->send(std::move(e));
  } else {
    CreateTeamFromManualCreation e;
    e.response = ManualTeamCreationResponse{team, std::move(players)};
    deps_.bloc->send(std::move(e));
  }
}

void ManualTeamDialog::onState(const TeamsManagementState& state) {
  using K = TeamsStateKind;
  const bool done = mode_ == TeamFormMode::edit
                        ? (state.kind == K::teamBulkEditCompleted || state.kind == K::editedItemDeletedRemotely)
                        : state.kind == K::teamCreatedFromManualCreation;
  if (done) {
    response(Gtk::RESPONSE_OK);
    hide();
    return;
  }
  const bool failed = mode_ == TeamFormMode::edit ? state.kind == K::unableToBulkEditTeam
                                                  : state.kind == K::unableToCreateTeamFromManualCreation;
  if (failed && submitted_) {
    submitted_ = false;
    error_.set_text(state.message.value_or(""));
    error_.show();
    refresh();
  }
}

Future<void> showManualTeamDialog(Gtk::Widget& context, ManualTeamDialog::Dependencies dependencies, TeamFormMode mode,
                                  std::optional<MATeamDto> team, std::vector<MAPlayerDto> players) {
  auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel());
  if (!top) co_return;
  auto bloc = dependencies.bloc;
  TeamsEditStarted started;
  started.kind = TeamsEditKind::teamDialog;
  if (team) started.itemId = team->id;
  bloc->send(std::move(started));
  auto dialog = std::make_shared<ManualTeamDialog>(*top, std::move(dependencies), mode, std::move(team), std::move(players));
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
