#include "veltra/authentication_controller/manage_artifact_permissions_screen.h"
#include "veltra/platform/ui/signal_handlers.h"

#include <glibmm/markup.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/cellrenderertoggle.h>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"

#include <algorithm>
#include <cctype>

namespace veltra::authentication_controller {

using platform::ui::connectHandler;

namespace {
using PermissionsScreenState = AuthControllerManageArtifactPermissionsState;
using PermissionsScreenModel = AuthControllerManageArtifactPermissionsBlocModel;
constexpr ArtifactPermissionType kPermissionColumnTypes[3] = {ArtifactPermissionType::view, ArtifactPermissionType::edit,
                                                              ArtifactPermissionType::share};
constexpr std::uint32_t kBinGlyph = 0xE872;

// The bin of a row: a glyph that a single click activates, as a box is toggled.
class PermissionsBinCell : public Gtk::CellRendererText {
 public:
  PermissionsBinCell() : Glib::ObjectBase(typeid(PermissionsBinCell)), Gtk::CellRendererText() {
    property_mode() = Gtk::CELL_RENDERER_MODE_ACTIVATABLE;
    char glyph[8] = {0};
    g_unichar_to_utf8(static_cast<gunichar>(kBinGlyph), glyph);
    property_text() = glyph;
    property_family() = core::kOutlinedSymbolsFont;
    property_size_points() = 14;
    property_xalign() = 0.5;
  }
  std::function<void(const Glib::ustring&)> onActivate;

 protected:
  bool activate_vfunc(GdkEvent*, Gtk::Widget&, const Glib::ustring& path, const Gdk::Rectangle&, const Gdk::Rectangle&,
                      Gtk::CellRendererState) override {
    if (onActivate) onActivate(path);
    return true;
  }
};

std::string inQuotes(const std::string& name) { return " \"" + name + "\""; }

}  // namespace

ReceiverRemovalTexts receiverRemovalTexts(const PermissionReceiverModel& receiver, bool portuguese) {
  using K = PermissionTargetType;
  const std::string name = receiver.name;
  const std::string extra = receiver.extraInformation.value_or("");
  const std::string discarded = portuguese ? " Todas as alterações realizadas aos conteúdos associados serão descartadas. "
                                             "Tem a certeza que pretende remover a permissão?"
                                           : " All changes made to associated contents will be discarded. Are you sure "
                                             "you want to remove the permission?";
  const std::string userEnding = portuguese ? ", este utilizador perderá o acesso a este artefacto." + discarded
                                            : ", this user will lose access to this artifact." + discarded;
  ReceiverRemovalTexts t;
  switch (receiver.targetType) {
    case K::user:
    case K::userInRole:
      t.title = (portuguese ? "Remover permissão ao utilizador" : "Remove permission from user") + inQuotes(name);
      t.description = (portuguese ? "Ao remover a permissão ao utilizador" : "By removing permission from user") + inQuotes(name);
      if (receiver.targetType == K::userInRole) t.description += (portuguese ? " na função" : " in role") + inQuotes(extra);
      t.description += userEnding;
      break;
    case K::role:
      t.title = (portuguese ? "Remover permissão à função" : "Remove permission from role") + inQuotes(name);
      t.description = portuguese
                          ? "Ao remover a permissão à função" + inQuotes(name) +
                                ", todos os utilizadores desta função perderão o acesso a este artefacto. Todas as "
                                "permissões desta função dentro de grupos serão também removidas." + discarded
                          : "By removing permission from role" + inQuotes(name) +
                                ", all users in this role will lose access to this artifact. All permissions for this "
                                "role within groups will also be removed." + discarded;
      break;
    case K::group:
      t.title = (portuguese ? "Remover permissão ao grupo" : "Remove permission from group") + inQuotes(name);
      t.description = portuguese
                          ? "Ao remover a permissão ao grupo" + inQuotes(name) +
                                ", todos os utilizadores deste grupo perderão o acesso a este artefacto. Todas as "
                                "permissões de funções dentro deste grupo serão também removidas." + discarded
                          : "By removing permission from group" + inQuotes(name) +
                                ", all users in this group will lose access to this artifact. All role permissions "
                                "within this group will also be removed." + discarded;
      break;
    case K::roleInGroup:
      // The receiver is named after the group; its extra information is the role.
      t.title = (portuguese ? "Remover permissão ao grupo" : "Remove permission from group") + inQuotes(name);
      t.description = portuguese
                          ? "Ao remover a permissão à função" + inQuotes(extra) + " no grupo" + inQuotes(name) +
                                ", todos os utilizadores desta função neste grupo perderão o acesso a este artefacto." +
                                discarded
                          : "By removing permission from role" + inQuotes(extra) + " in group" + inQuotes(name) +
                                ", all users in this role in this group will lose access to this artifact." + discarded;
      break;
    case K::all:
      t.title = portuguese ? "Remover permissão pública" : "Remove public permission";
      t.description = portuguese ? "Ao remover a permissão pública, todos os utilizadores que não tenham permissão "
                                   "específica para este artefacto perderão o acesso a este artefacto." + discarded
                                 : "By removing public permission, all users without specific permission for this "
                                   "artifact will lose access to this artifact." + discarded;
      break;
  }
  return t;
}

const ArtifactPermissionsTexts& ArtifactPermissionsTexts::of(bool portuguese) {
  static const ArtifactPermissionsTexts english{
      "Permissions", "Artifact", "Receiver", "Details", "View", "Edit", "Share", "Save", "Add receivers",
      "Remove receiver", "Everyone", "Loading permissions…", "Try again", "Back", "Unsaved changes",
      "The permission changes are not saved. Leave without saving them?", "Leave", "Stay",
      "This address does not name an artifact.", "Permissions saved.", "Search users, roles and groups"};
  static const ArtifactPermissionsTexts portugueseTexts{
      "Permissões", "Artefacto", "Recetor", "Detalhes", "Ver", "Editar", "Partilhar", "Guardar",
      "Adicionar recetores", "Remover recetor", "Todos", "A carregar as permissões…", "Tentar novamente", "Voltar",
      "Alterações por guardar", "As alterações às permissões não estão guardadas. Sair sem as guardar?", "Sair",
      "Ficar", "Este endereço não indica um artefacto.", "Permissões guardadas.",
      "Pesquisar utilizadores, funções e grupos"};
  return portuguese ? portugueseTexts : english;
}

ManageArtifactPermissionsScreen::Columns::Columns() {
  add(name);
  add(details);
  add(view);
  add(edit);
  add(share);
  add(changeable);
  add(everyone);
  add(removable);
  add(onMain);
  add(shown);
  add(receiver);
  add(depth);
}

std::optional<Tsid> ManageArtifactPermissionsScreen::parseId(const std::string& text) {
  if (text.empty()) return std::nullopt;
  try {
    if (text.size() == 13) return Tsid::fromString(text);
    bool digits = std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (digits && text.size() <= 19) {
      Tsid id = Tsid::fromDecimal(text);
      if (id.toLong() > 0) return id;
    }
  } catch (const std::exception&) {
    // Not an id.
  }
  return std::nullopt;
}

ManageArtifactPermissionsScreen::ManageArtifactPermissionsScreen(const std::string& artifactCoordinateId,
                                                                 ManageArtifactPermissionsContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      artifactId_(parseId(artifactCoordinateId)),
      context_(std::move(context)),
      t_(ArtifactPermissionsTexts::of(context_.portuguese)),
      back_(t_.back),
      add_(t_.addReceivers),
      save_(t_.save),
      retry_(t_.tryAgain) {
  set_border_width(16);
  set_name("manage_artifact_permissions");
  back_.set_name("permissions_back");
  connectHandler(back_.signal_clicked(), [this] { goBack(); });
  title_.set_markup("<span size='x-large' weight='bold'>" + Glib::Markup::escape_text(t_.title) + "</span>");
  title_.set_xalign(0);
  header_.set_spacing(12);
  header_.pack_start(back_, Gtk::PACK_SHRINK);
  header_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  save_.set_name("permissions_save");
  save_.get_style_context()->add_class("suggested-action");
  save_.set_sensitive(false);
  add_.set_name("permissions_add_receivers");
  add_.set_sensitive(false);
  header_.pack_end(save_, Gtk::PACK_SHRINK);
  header_.pack_end(add_, Gtk::PACK_SHRINK);
  pack_start(header_, Gtk::PACK_SHRINK);

  auto* pick = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* pickLabel = Gtk::manage(new Gtk::Label(t_.artifact));
  pick->pack_start(*pickLabel, Gtk::PACK_SHRINK);
  selector_.set_name("permissions_artifact");
  pick->pack_start(selector_, Gtk::PACK_SHRINK);
  pack_start(*pick, Gtk::PACK_SHRINK);

  message_.set_xalign(0);
  message_.set_line_wrap(true);
  message_.set_name("permissions_message");
  pack_start(message_, Gtk::PACK_SHRINK);
  retry_.set_name("permissions_retry");
  retry_.set_no_show_all(true);
  retry_.set_halign(Gtk::ALIGN_START);
  pack_start(retry_, Gtk::PACK_SHRINK);

  store_ = Gtk::TreeStore::create(columns_);
  table_.set_model(store_);
  table_.set_name("permissions_table");
  table_.append_column(t_.receiver, columns_.name);
  table_.append_column(t_.details, columns_.details);
  for (int column = 0; column < 2; ++column) {
    if (auto* renderer = dynamic_cast<Gtk::CellRendererText*>(table_.get_column_cell_renderer(column))) {
      table_.get_column(column)->add_attribute(renderer->property_sensitive(), columns_.changeable);
    }
  }
  const std::string headings[3] = {t_.view, t_.edit, t_.share};
  Gtk::TreeModelColumn<bool>* boxes[3] = {&columns_.view, &columns_.edit, &columns_.share};
  for (int i = 0; i < 3; ++i) {
    auto* renderer = Gtk::manage(new Gtk::CellRendererToggle());
    int at = table_.append_column(headings[i], *renderer) - 1;
    auto* column = table_.get_column(at);
    column->add_attribute(renderer->property_active(), *boxes[i]);
    column->add_attribute(renderer->property_activatable(), columns_.changeable);
    column->add_attribute(renderer->property_sensitive(), columns_.changeable);
    connectHandler(renderer->signal_toggled(), [this, i](const Glib::ustring& path) { onToggled(path, i); });
  }
  // The bin, on the main artifact's rows only.
  auto* bin = Gtk::manage(new PermissionsBinCell());
  int binAt = table_.append_column("", *bin) - 1;
  table_.get_column(binAt)->add_attribute(bin->property_visible(), columns_.onMain);
  table_.get_column(binAt)->add_attribute(bin->property_sensitive(), columns_.removable);
  bin->onActivate = [this](const Glib::ustring& path) { onRemove(path); };
  table_.get_column(0)->set_expand(true);
  table_.set_enable_tree_lines(true);
  scroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroll_.add(table_);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);

  connectHandler(selector_.signal_changed(), [this] {
    if (!filling_ && state_.isLoaded()) fillTable(*state_.model);
  });
  connectHandler(save_.signal_clicked(), [this] {
    if (bloc_) bloc_->add<SavePermissionChangesEvent>();
  });
  connectHandler(add_.signal_clicked(), [this] { openPicker(); });
  show_all();

  if (!artifactId_) {
    message_.set_text(t_.badId);
    selector_.set_sensitive(false);
    return;
  }
  bloc_ = std::make_shared<AuthControllerManageArtifactPermissionsBloc>(context_.management);
  subscription_ = bloc_->stream().listen([this](PermissionsScreenState state) { render(state); });
  connectHandler(retry_.signal_clicked(), [this] {
    bloc_->add<AuthControllerManageArtifactPermissionsInitializerEvent>(*artifactId_, context_.associatedArtifactsLoader);
  });
  message_.set_text(t_.loading);
  bloc_->add<AuthControllerManageArtifactPermissionsInitializerEvent>(*artifactId_, context_.associatedArtifactsLoader);
}

void ManageArtifactPermissionsScreen::HeldPickerDelete::operator()(core::MultiSelectPopover* picker) const {
  GObject* held = G_OBJECT(picker->gobj());
  // Deleting the wrapper may take the last reference with it (the toolkit's own bookkeeping of popovers whose anchor
  // went); the one held here is given back only when the object outlived the wrapper.
  g_object_add_weak_pointer(held, reinterpret_cast<gpointer*>(&held));
  delete picker;
  if (!held) return;
  g_object_remove_weak_pointer(held, reinterpret_cast<gpointer*>(&held));
  g_object_unref(held);
}

ManageArtifactPermissionsScreen::~ManageArtifactPermissionsScreen() {
  *alive_ = false;
  if (subscription_) subscription_->cancel().ignore();
  if (bloc_) bloc_->close().ignore();
}

void ManageArtifactPermissionsScreen::render(const PermissionsScreenState& state) {
  bool wasLoaded = state_.isLoaded();
  bool hadChanges = wasLoaded && state_.model->hasChangesInPermissions();
  const bool modelChanged = wasLoaded && state.isLoaded() && !(*state_.model == *state.model);
  state_ = state;
  // Later states carry the same message on: it is shown once, when it is new, and goes with the next change.
  const bool freshError = state.errorMessage && !(shownError_ && *shownError_ == *state.errorMessage);
  if (state.errorMessage) shownError_ = state.errorMessage;
  auto say = [this](const std::string& text) {
    message_.set_text(text);
    showingError_ = false;
  };
  if (freshError) {
    message_.set_text(state.errorMessage->message);
    showingError_ = true;
  } else if (showingError_ && !modelChanged && state.isLoaded() == wasLoaded) {
    // The message stays until something else happens.
  } else if (state.kind == ManageArtifactPermissionsStateKind::loading ||
             (state.kind == ManageArtifactPermissionsStateKind::initial && !wasLoaded)) {
    say(t_.loading);
  } else if (state.isLoaded() && hadChanges && !state.model->hasChangesInPermissions()) {
    say(t_.saved);
  } else if (state.isLoaded() && (!wasLoaded || showingError_)) {
    say("");
  }
  retry_.set_visible(state.kind == ManageArtifactPermissionsStateKind::initial && state.errorMessage.has_value());
  if (!state.isLoaded()) {
    save_.set_sensitive(false);
    add_.set_sensitive(false);
    return;
  }
  const auto& model = *state.model;
  save_.set_sensitive(model.hasChangesInPermissions());
  add_.set_sensitive(model.mayShareMainArtifact());
  fillSelector(model);
  fillTable(model);
}

void ManageArtifactPermissionsScreen::fillSelector(const PermissionsScreenModel& model) {
  std::vector<Tsid> ids{model.selectedPermissions.mainArtifact().coordinateId()};
  std::vector<std::string> names{model.selectedPermissions.mainArtifact().artifactMetadata().name()};
  for (const auto* artifact : artifactsInPreOrder(model.selectedPermissions.associatedArtifacts())) {
    ids.push_back(artifact->coordinateId());
    names.push_back("  " + artifact->artifactMetadata().name());
  }
  if (ids == selectorIds_) return;
  Tsid shown = selectorIds_.empty() ? ids.front() : shownArtifact();
  filling_ = true;
  selector_.remove_all();
  int active = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    selector_.append(names[i]);
    if (ids[i] == shown) active = static_cast<int>(i);
  }
  selectorIds_ = ids;
  selector_.set_active(active);
  filling_ = false;
}

Tsid ManageArtifactPermissionsScreen::shownArtifact() const {
  int at = const_cast<Gtk::ComboBoxText&>(selector_).get_active_row_number();
  if (at < 0 || static_cast<std::size_t>(at) >= selectorIds_.size()) {
    return state_.isLoaded() ? state_.model->selectedPermissions.mainArtifact().coordinateId() : Tsid(0);
  }
  return selectorIds_[static_cast<std::size_t>(at)];
}

void ManageArtifactPermissionsScreen::fillTable(const PermissionsScreenModel& model) {
  Tsid artifactId = shownArtifact();
  const ArtifactPermissionsModel* artifact = model.selectedPermissions.findArtifact(artifactId);
  store_->clear();
  shownReceivers_.clear();
  if (!artifact) return;
  const bool onMain = artifactId == model.selectedPermissions.mainArtifact().coordinateId();
  std::vector<ReceiverNode> roots;
  for (const auto& [type, trees] : model.selectedPermissions.permissionReceiversTree()) {
    for (const auto& tree : trees) roots.push_back(tree.root());
  }
  auto sorted = sortPermissionReceivers(roots, artifactId);
  std::function<void(const ReceiverNode&, const Gtk::TreeRow*, int)> put = [&](const ReceiverNode& node,
                                                                               const Gtk::TreeRow* parent, int depth) {
    Gtk::TreeRow row = parent ? *store_->append(parent->children()) : *store_->append();
    const auto& receiver = node->data;
    auto held = artifact->permissionsOf(receiver.id);
    row[columns_.name] = receiver.id ? receiver.name : t_.everyone;
    row[columns_.details] = receiver.extraInformation.value_or("");
    row[columns_.view] = held.count(ArtifactPermissionType::view) > 0;
    row[columns_.edit] = held.count(ArtifactPermissionType::edit) > 0;
    row[columns_.share] = held.count(ArtifactPermissionType::share) > 0;
    row[columns_.changeable] = artifact->derivedEntries().count(receiver.id) == 0;
    row[columns_.everyone] = !receiver.id.has_value();
    row[columns_.receiver] = receiver.id ? receiver.id->toLong() : 0;
    row[columns_.onMain] = onMain;
    row[columns_.removable] = onMain && mayRemovePermissionReceiver(receiver, *artifact, model.currentUserPermissions);
    row[columns_.shown] = static_cast<int>(shownReceivers_.size());
    shownReceivers_.push_back(receiver);
    row[columns_.depth] = depth;
    for (const auto& child : node->children) put(child, &row, depth + 1);
  };
  for (const auto& node : sorted) put(node, nullptr, 0);
  table_.expand_all();
}

std::vector<ManageArtifactPermissionsScreen::ShownRow> ManageArtifactPermissionsScreen::shownRows() const {
  std::vector<ShownRow> out;
  std::function<void(const Gtk::TreeNodeChildren&)> walk = [&](const Gtk::TreeNodeChildren& rows) {
    for (const auto& row : rows) {
      ShownRow shown;
      shown.name = Glib::ustring(row[columns_.name]);
      shown.details = Glib::ustring(row[columns_.details]);
      shown.depth = row[columns_.depth];
      shown.view = row[columns_.view];
      shown.edit = row[columns_.edit];
      shown.share = row[columns_.share];
      shown.changeable = row[columns_.changeable];
      shown.removable = row[columns_.removable];
      out.push_back(shown);
      walk(row.children());
    }
  };
  walk(store_->children());
  return out;
}

void ManageArtifactPermissionsScreen::toggle(std::size_t index, int column) {
  std::size_t seen = 0;
  std::optional<Gtk::TreeModel::Path> found;
  store_->foreach_path([&](const Gtk::TreeModel::Path& path) {
    if (seen++ == index) {
      found = path;
      return true;
    }
    return false;
  });
  if (!found) return;
  auto row = *store_->get_iter(*found);
  if (!row[columns_.changeable]) return;
  onToggled(found->to_string(), column);
}

void ManageArtifactPermissionsScreen::askToRemove(std::size_t index) {
  std::size_t seen = 0;
  std::optional<Gtk::TreeModel::Path> found;
  store_->foreach_path([&](const Gtk::TreeModel::Path& path) {
    if (seen++ == index) {
      found = path;
      return true;
    }
    return false;
  });
  if (found) onRemove(found->to_string());
}

void ManageArtifactPermissionsScreen::onRemove(const Glib::ustring& path) {
  if (!bloc_ || !state_.isLoaded()) return;
  auto iter = store_->get_iter(path);
  if (!iter) return;
  auto row = *iter;
  const int at = row[columns_.shown];
  if (!row[columns_.removable] || at < 0 || static_cast<std::size_t>(at) >= shownReceivers_.size()) return;
  const PermissionReceiverModel receiver = shownReceivers_[static_cast<std::size_t>(at)];
  const auto texts = receiverRemovalTexts(receiver, context_.portuguese);
  core::ConfirmDialogOptions options;
  options.title = texts.title;
  options.message = texts.description;
  options.cancelLabel = context_.portuguese ? "Cancelar" : "Cancel";
  options.confirmLabel = context_.portuguese ? "Confirmar" : "Confirm";
  options.cancelButtonKey = "permissions_remove_cancel";
  options.confirmButtonKey = "permissions_remove_confirm";
  std::weak_ptr<bool> alive = alive_;
  core::showConfirmDialog(*this, options)
      .then([this, alive, id = receiver.id](std::optional<bool> confirmed) {
        auto living = alive.lock();
        if (confirmed == true && living && *living && bloc_) bloc_->add<RemovePermissionReceiverEvent>(id);
      })
      .ignore();
}

void ManageArtifactPermissionsScreen::onToggled(const Glib::ustring& path, int column) {
  if (!bloc_ || !state_.isLoaded()) return;
  auto iter = store_->get_iter(path);
  if (!iter) return;
  auto row = *iter;
  bool everyone = row[columns_.everyone];
  gint64 receiverValue = row[columns_.receiver];
  ReceiverId receiver = everyone ? ReceiverId{} : ReceiverId{Tsid(receiverValue)};
  Gtk::TreeModelColumn<bool>* boxes[3] = {&columns_.view, &columns_.edit, &columns_.share};
  bool ticked = row[*boxes[column]];
  Tsid artifact = shownArtifact();
  if (ticked) {
    bloc_->add<RemovePermissionEvent>(artifact, receiver, kPermissionColumnTypes[column]);
  } else {
    bloc_->add<AddPermissionEvent>(artifact, receiver, kPermissionColumnTypes[column]);
  }
}

void ManageArtifactPermissionsScreen::openPicker() {
  if (!state_.isLoaded()) return;
  const auto& model = *state_.model;
  auto candidates = model.usersNotInPermissionReceivers();
  auto more = model.allRolesAndGroupsNotInPermissionReceivers();
  // Both lists begin with everyone: offered once, at the top.
  for (auto& c : more) {
    if (c.targetType != PermissionTargetType::all) candidates.push_back(std::move(c));
  }
  std::vector<core::MultiSelectOption> options;
  std::vector<ReceiverId> ids;
  for (const auto& c : candidates) {
    options.push_back({c.targetType == PermissionTargetType::all ? t_.everyone : c.name, c.extraInformation});
    ids.push_back(c.id);
  }
  picker_.reset(new core::MultiSelectPopover(add_, std::move(options), t_.search, t_.addReceivers,
                                             [this, ids](std::vector<std::size_t> chosen) {
                                               std::vector<ReceiverId> picked;
                                               for (auto i : chosen) picked.push_back(ids[i]);
                                               if (bloc_) bloc_->add<AddPermissionReceiversEvent>(picked);
                                             }));
  g_object_ref(picker_->gobj());
  picker_->popup();
}

void ManageArtifactPermissionsScreen::goBack() {
  bool unsaved = state_.isLoaded() && state_.model->hasChangesInPermissions();
  if (!unsaved) {
    if (context_.onBack) context_.onBack();
    return;
  }
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window) {
    leaveDialog_ = std::make_unique<Gtk::MessageDialog>(*window, t_.unsavedTitle, false, Gtk::MESSAGE_QUESTION,
                                                        Gtk::BUTTONS_NONE, true);
  } else {
    leaveDialog_ = std::make_unique<Gtk::MessageDialog>(t_.unsavedTitle, false, Gtk::MESSAGE_QUESTION,
                                                        Gtk::BUTTONS_NONE, true);
  }
  leaveDialog_->set_secondary_text(t_.unsavedBody);
  leaveDialog_->add_button(t_.stay, Gtk::RESPONSE_CANCEL);
  leaveDialog_->add_button(t_.leave, Gtk::RESPONSE_ACCEPT);
  leaveDialog_->set_default_response(Gtk::RESPONSE_CANCEL);
  std::weak_ptr<bool> alive = alive_;
  connectHandler(leaveDialog_->signal_response(), [this, alive](int response) {
    auto living = alive.lock();
    if (!living || !*living) return;
    leaveDialog_->hide();
    if (response == Gtk::RESPONSE_ACCEPT && context_.onBack) context_.onBack();
  });
  leaveDialog_->show();
}

}  // namespace veltra::authentication_controller
