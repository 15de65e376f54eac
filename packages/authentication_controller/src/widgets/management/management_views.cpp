#include "veltra/authentication_controller/management_views.h"

#include <glibmm/markup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <glib.h>

#include <algorithm>

#include "../view_helpers.h"
#include "veltra/authentication_controller/auth_screens.h"
#include "veltra/authentication_controller/manage_artifact_permissions_screen.h"
#include "veltra/authentication_controller/profile_views.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::authentication_controller {

using platform::ui::connectHandler;

using views::addClass;
using views::setText;

const ManagementTexts& ManagementTexts::of(bool portuguese) {
  static const ManagementTexts english{
      "Management", "Users", "Roles", "Groups", "Search", "Create", "Role name", "Group name", "Members",
      "See details", "Edit", "Delete", "Create role", "Create group", "Name", "Cancel", "Confirm", "Save",
      "First name", "Last name", "Email", "Role not found", "Group not found", "This address does not name a role.",
      "This address does not name a group.", "User list", "You can manage users associated with this role",
      "Group members", "You can view group users and manage them", "Remove user",
      "Are you sure you want to remove this user from this role?",
      "Are you sure you want to remove this user from this group?", "Delete role",
      "Are you sure you want to delete this role?", "Delete group", "Are you sure you want to delete this group?",
      "Edit role", "Remove from group", "Group", "Role", "The users, roles and groups could not be loaded.",
      "Try again", "Back", "Add", "Add user"};
  static const ManagementTexts portugueseTexts{
      "Gestão", "Utilizadores", "Funções", "Grupos", "Pesquisar", "Criar", "Nome da função", "Nome do grupo",
      "Membros", "Ver detalhes", "Editar", "Eliminar", "Criar função", "Criar grupo", "Nome", "Cancelar",
      "Confirmar", "Guardar", "Primeiro nome", "Último nome", "Email", "Função não encontrada",
      "Grupo não encontrado", "Este endereço não indica uma função.", "Este endereço não indica um grupo.",
      "Lista de utilizadores", "Pode gerir os utilizadores associados a esta função", "Membros do grupo",
      "Pode visualizar utilizadores do grupo e fazer gestão dos mesmos", "Remover utilizador",
      "Tem a certeza que deseja remover este utilizador desta função?",
      "Tem a certeza que deseja remover este utilizador deste grupo?", "Eliminar função",
      "Tem a certeza que deseja eliminar esta função?", "Eliminar grupo",
      "Tem a certeza que deseja eliminar este grupo?", "Editar função", "Remover do grupo", "Grupo", "Função",
      "Não foi possível carregar os utilizadores, funções e grupos.", "Tentar novamente", "Voltar", "Adicionar",
      "Adicionar utilizador"};
  return portuguese ? portugueseTexts : english;
}

namespace management {

std::string lowered(const std::string& text) {
  gchar* down = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = down ? down : text;
  g_free(down);
  return out;
}

bool contains(const std::string& text, const std::string& lowerNeedle) {
  return lowered(text).find(lowerNeedle) != std::string::npos;
}

Gtk::Label* label(const std::string& text, const char* css, bool ellipsize = true) {
  auto* l = Gtk::manage(new Gtk::Label());
  setText(*l, text, css, false);
  if (ellipsize) l->set_ellipsize(Pango::ELLIPSIZE_END);
  return l;
}

Gtk::Button* iconButton(const char* icon, const std::string& key) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_name(key);
  return b;
}

// A fixed-width box around a widget (or an empty one).
Gtk::Box* fixedBox(int width, Gtk::Widget* child) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  box->set_size_request(width, -1);
  if (child) {
    child->set_halign(Gtk::ALIGN_CENTER);
    child->set_valign(Gtk::ALIGN_CENTER);
    box->pack_start(*child, true, true);
  }
  return box;
}

std::shared_ptr<core::LoadedLocalizations> coreTexts(bool portuguese) {
  auto texts = std::make_shared<core::LoadedLocalizations>();
  texts->add(core::lookupCoreLocalizations(portuguese ? core::Locale("pt", "PT") : core::Locale("en", "GB")));
  return texts;
}

void installCss() {
  static bool installed = false;
  auto screen = Gdk::Screen::get_default();
  if (installed || !screen) return;
  installed = true;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      ".usermgmt-frame { border: 1px solid #d5dbe5; border-radius: 12px; }"
      ".usermgmt-row { border-top: 1px solid #d5dbe5; }"
      ".usermgmt-heading label { font-weight: 600; }"
      ".usermgmt-tab { border-radius: 0; border-width: 0 0 2px 0; border-style: solid; border-color: transparent;"
      " background: none; box-shadow: none; }"
      ".usermgmt-tab:checked { border-color: #1f5fbf; }"
      ".usermgmt-tab:checked label { font-weight: 600; }"
      ".usermgmt-danger, .usermgmt-danger label, .usermgmt-danger image { color: #c62828; }"
      ".usermgmt-message { color: #c62828; }"
      ".usermgmt-card { padding: 16px; }"
      ".usermgmt-choice:disabled label { color: #a3abb5; }");
  Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The text columns of a row share its width equally, whatever their texts.
Gtk::Box* columns() {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  box->set_homogeneous(true);
  return box;
}

// One member is "1 Member" ("1 Membro"), not "1 Members": the singular is the plural without its final s.
std::string membersText(int count, const ManagementTexts& t) {
  std::string word = t.members;
  if (count == 1 && !word.empty() && word.back() == 's') word.pop_back();
  return std::to_string(count) + " " + word;
}

// Confirms with the page's dialog, then runs `action` unless the page has gone meanwhile.
void askThen(Gtk::Widget& context, const std::string& title, const std::string& question, const ManagementTexts& t,
             const std::string& keyPrefix, std::weak_ptr<bool> alive, std::function<void()> action) {
  core::ConfirmDialogOptions o;
  o.title = title;
  o.message = question;
  o.cancelLabel = t.cancel;
  o.confirmLabel = t.confirm;
  o.isDanger = true;
  o.cancelButtonKey = keyPrefix + "_cancel";
  o.confirmButtonKey = keyPrefix + "_confirm";
  core::showConfirmDialog(context, o)
      .then([alive, action](std::optional<bool> confirmed) {
        if (confirmed == true && alive.lock()) action();
      })
      .ignore();
}

// A side sheet 400 wide over the page, titled `title`, Enter in it confirming; once it has closed, however, `forget`
// runs unless the page has gone meanwhile.
core::SideSheetHandle showSheet(Gtk::Widget& context, const std::string& title, Gtk::Widget* body, Gtk::Widget* cancel,
                                Gtk::Widget* confirm, const std::string& closeKey, std::function<void()> onConfirm,
                                std::weak_ptr<bool> alive, std::function<void()> forget) {
  core::SideSheetOptions options;
  options.header = label(title, "title-large");
  options.body = body;
  options.cancelAction = cancel;
  options.confirmAction = confirm;
  options.closeButtonKey = closeKey;
  options.width = 400;
  options.onConfirm = std::move(onConfirm);
  options.onDismiss = [alive = std::move(alive), forget = std::move(forget)] {
    if (alive.lock()) forget();
  };
  return core::showModalSideSheet(context, std::move(options));
}

}  // namespace management

// ---- shared pieces ----

EditableScreenName::EditableScreenName(std::shared_ptr<core::TextController> controller,
                                       std::function<void(std::string)> onSubmit)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), controller_(std::move(controller)), onSubmit_(std::move(onSubmit)) {
  setText(label_, "", "headline-medium", false);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.set_name("details_name");
  entry_.set_size_request(200, -1);
  entry_.set_name("details_name_field");
  core::bindEntry(entry_, controller_);
  // The page puts the current name into the controller when editing starts.
  listener_ = controller_->addListener([this] {
    if (entry_.get_text() != controller_->text()) entry_.set_text(controller_->text());
  });
  connectHandler(entry_.signal_activate(), [this] { submit(entry_.get_text()); });
  // The focus also goes when the page is taken out of the window (it is about to be destroyed): that is no
  // rename, so the submit waits for the next turn and only a field still on screen submits.
  connectHandler(entry_.signal_focus_out_event(),
      [this](GdkEventFocus*) {
        if (editing_ && !focusLeft_.connected())
          focusLeft_ = Glib::signal_idle().connect([this] {
            if (editing_ && entry_.get_mapped() && get_toplevel()->get_is_toplevel()) submit(controller_->text());
            return false;
          });
        return false;
      },
      false);
  pack_start(label_, true, true);
  pack_start(entry_, false, false);
}

EditableScreenName::~EditableScreenName() {
  editing_ = false;
  focusLeft_.disconnect();
  controller_->removeListener(listener_);
}

void EditableScreenName::stopEditing() { editing_ = false; }

void EditableScreenName::show(const std::string& name, bool editing) {
  label_.set_text(name);
  entry_.set_placeholder_text(name);
  editing_ = editing;
  label_.set_visible(!editing);
  entry_.set_visible(editing);
  if (editing) entry_.grab_focus();
}

void EditableScreenName::submit(const std::string& text) {
  // Enter and the focus leaving the field may both come for one rename.
  if (submitting_ || !editing_) return;
  submitting_ = true;
  editing_ = false;
  if (onSubmit_) onSubmit_(text);
  submitting_ = false;
}

ChoiceDropDown::ChoiceDropDown(std::vector<Entry> entries, std::optional<std::size_t> selected,
                               std::function<void(std::size_t)> onChoose)
    : entries_(std::move(entries)), selected_(selected), onChoose_(std::move(onChoose)) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  shown_ = Gtk::manage(new Gtk::Label());
  shown_->set_xalign(0);
  if (selected_ && *selected_ < entries_.size()) shown_->set_text(entries_[*selected_].label);
  auto* arrow = Gtk::manage(new Gtk::Image());
  arrow->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  row->pack_start(*shown_, true, true);
  row->pack_end(*arrow, false, false);
  add(*row);
  addClass(*this, "auth-dropdown");
  // The button owns its pop-over and ends it with itself.
  popover_ = Gtk::manage(new Gtk::Popover());
  auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  list->set_border_width(4);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto* b = Gtk::manage(new Gtk::Button(entries_[i].label));
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_sensitive(entries_[i].enabled);
    addClass(*b, "usermgmt-choice");
    if (auto* l = dynamic_cast<Gtk::Label*>(b->get_child())) l->set_xalign(0);
    connectHandler(b->signal_clicked(), [this, i] {
      popover_->popdown();
      selected_ = i;
      shown_->set_text(entries_[i].label);
      if (onChoose_) onChoose_(i);
    });
    buttons_.push_back(b);
    list->pack_start(*b, false, false);
  }
  list->show_all();
  popover_->add(*list);
  popover_->set_position(Gtk::POS_BOTTOM);
  popover_->get_style_context()->add_class("menu");
  set_popover(*popover_);
  connectHandler(signal_size_allocate(), [this](Gtk::Allocation& a) { popover_->set_size_request(a.get_width(), -1); });
}

ActionsMenu::ActionsMenu(std::string key, std::vector<Item> items) {
  set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
  set_relief(Gtk::RELIEF_NONE);
  set_name(key);
  popover_ = Gtk::manage(new Gtk::Popover());
  auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  list->set_border_width(4);
  for (auto& item : items) {
    auto* b = Gtk::manage(new Gtk::Button());
    if (item.icon) {
      views::withIcon(*b, item.icon, item.label);
    } else {
      b->set_label(item.label);
      b->set_relief(Gtk::RELIEF_NONE);
    }
    if (auto* l = dynamic_cast<Gtk::Label*>(b->get_child())) l->set_xalign(0);
    if (item.danger) addClass(*b, "usermgmt-danger");
    b->set_name(item.key);
    auto action = item.action;
    connectHandler(b->signal_clicked(), [this, action] {
      popover_->popdown();
      if (action) action();
    });
    items_.emplace_back(item.key, b);
    list->pack_start(*b, false, false);
  }
  list->show_all();
  popover_->add(*list);
  popover_->set_position(Gtk::POS_BOTTOM);
  popover_->get_style_context()->add_class("menu");
  set_popover(*popover_);
}

Gtk::Button* ActionsMenu::item(const std::string& key) const {
  for (const auto& [k, b] : items_) {
    if (k == key) return b;
  }
  return nullptr;
}

UserListHeader::UserListHeader(bool singleColumn, const ManagementTexts& t)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  set_size_request(-1, 56);
  addClass(*this, "usermgmt-heading");
  pack_start(*management::fixedBox(72, nullptr), false, false);
  std::vector<std::string> headings =
      singleColumn ? std::vector<std::string>{t.name} : std::vector<std::string>{t.firstName, t.lastName, t.email};
  auto* cells = management::columns();
  for (const auto& h : headings) {
    auto* cell = management::label(h, "title-medium");
    cell->set_margin_start(8);
    cells->pack_start(*cell, true, true);
  }
  pack_start(*cells, true, true);
  pack_start(*management::fixedBox(56, nullptr), false, false);
}

UserListRow::UserListRow(const User& user, std::optional<std::string> subtitle, Gtk::Widget* trailing,
                         bool singleColumn, int leadingWidth, int trailingWidth)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  set_size_request(-1, subtitle ? 71 : 56);
  addClass(*this, "usermgmt-row");
  pack_start(*management::fixedBox(leadingWidth, Gtk::manage(new DefaultUserAvatar(40))), false, false);
  auto* cells = management::columns();
  auto cell = [cells](const std::string& text, bool emphasis, const std::optional<std::string>& sub) {
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    column->set_valign(Gtk::ALIGN_CENTER);
    column->set_margin_start(8);
    auto* main = management::label(text, emphasis ? "title-medium" : "title-small", emphasis);
    column->pack_start(*main, false, false);
    if (sub) {
      auto* second = management::label(*sub, "body-medium");
      addClass(*second, "auth-secondary");
      column->pack_start(*second, false, false);
    }
    cells->pack_start(*column, true, true);
  };
  if (singleColumn) {
    cell(user.firstName + " " + user.lastName, true, subtitle);
  } else {
    cell(user.firstName, false, std::nullopt);
    cell(user.lastName, false, std::nullopt);
    cell(user.email, false, std::nullopt);
  }
  pack_start(*cells, true, true);
  pack_start(*management::fixedBox(trailingWidth, trailing), false, false);
}

HeadingRow::HeadingRow(const std::string& first, std::optional<std::string> second)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  set_size_request(-1, 56);
  addClass(*this, "usermgmt-heading");
  auto* cells = management::columns();
  auto* a = management::label(first, "title-medium");
  a->set_margin_start(16);
  cells->pack_start(*a, true, true);
  if (second) cells->pack_start(*management::label(*second, "title-medium"), true, true);
  pack_start(*cells, true, true);
  pack_start(*management::fixedBox(55, nullptr), false, false);
}

CustomTableRow::CustomTableRow(const std::string& first, std::optional<std::string> second, Gtk::Widget* trailing)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  set_size_request(-1, 56);
  addClass(*this, "usermgmt-row");
  auto* cells = management::columns();
  auto* a = management::label(first, "body-large");
  a->set_margin_start(16);
  a->set_markup("<span weight='500'>" + Glib::Markup::escape_text(first) + "</span>");
  cells->pack_start(*a, true, true);
  if (second) cells->pack_start(*management::label(*second, "body-large"), true, true);
  pack_start(*cells, true, true);
  pack_start(*management::fixedBox(55, trailing), false, false);
}

// ---- the tabs ----

ManagementTab::ManagementTab(Kind kind, ManagementContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      kind_(kind),
      context_(std::move(context)),
      t_(ManagementTexts::of(context_.portuguese)),
      manage_(context_.bloc->service()->mayManage()),
      coreTexts_(management::coreTexts(context_.portuguese)) {
  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  setText(title_, kind_ == Kind::users ? t_.users : kind_ == Kind::roles ? t_.roles : t_.groups, "headline-small", false);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  header->pack_start(title_, true, true);
  searchBar_ = Gtk::manage(new core::SearchBarWidget(searchText_, *coreTexts_, 279.0));
  searchBar_->set_name("usermgmt_search");
  searchBar_->entry().set_placeholder_text(t_.search);
  searchBar_->set_size_request(-1, 40);
  header->pack_start(*searchBar_, false, false);
  if (kind_ != Kind::users && manage_) {
    create_ = Gtk::manage(new core::PrimaryButton(t_.create, [this] { openCreationSheet(); }));
    create_->set_name("usermgmt_create");
    header->pack_start(*create_, false, false);
  }
  pack_start(*header, false, false);
  spinner_.set_size_request(48, 48);
  spinner_.start();
  spinner_.set_no_show_all(true);
  spinner_.show();
  pack_start(spinner_, true, true);
  scroll_.set_no_show_all(true);
  addClass(frame_, "usermgmt-frame");
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(frame_);
  pack_start(scroll_, true, true);
  searchListener_ = searchText_->addListener([this] { fill(); });
  subscription_ = context_.bloc->stream().listen([this](AuthControllerInternalState s) { render(s); });
}

ManagementTab::~ManagementTab() {
  *alive_ = false;
  sheet_.close();
  searchText_->removeListener(searchListener_);
  if (subscription_) subscription_->cancel().ignore();
}

std::optional<std::string> ManagementTab::countText(Tsid id) const {
  auto it = counts_.find(id);
  if (it == counts_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> ManagementTab::takenNames() const {
  std::vector<std::string> out;
  if (kind_ == Kind::roles) {
    for (const auto& [id, role] : model_.roles) out.push_back(role.name);
  } else {
    for (const auto& [id, group] : model_.groups) out.push_back(group.name);
  }
  return out;
}

void ManagementTab::render(const AuthControllerInternalState& state) {
  loaded_ = state.isLoaded();
  spinner_.set_visible(!loaded_);
  scroll_.set_visible(loaded_);
  if (!loaded_) return;
  scroll_.set_no_show_all(false);
  scroll_.show_all();
  scroll_.set_no_show_all(true);
  model_ = state.model;
  fill();
}

void ManagementTab::fill() {
  if (!loaded_) return;
  if (list_) frame_.remove(*list_);
  list_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  frame_.pack_start(*list_, false, false);
  shownNames_.clear();
  counts_.clear();
  std::string needle = management::lowered(searchText_->text());
  const auto& m = model_;
  if (kind_ == Kind::users) {
    list_->pack_start(*Gtk::manage(new UserListHeader(false, t_)), false, false);
    for (const auto& [id, user] : m.users) {
      bool matches = needle.empty() || management::contains(user.firstName, needle) ||
                     management::contains(user.lastName, needle) ||
                     (!user.email.empty() && management::contains(user.email, needle));
      if (!matches) continue;
      auto* arrow = management::iconButton("go-next-symbolic", "usermgmt_row_menu:" + id.toString());
      Tsid userId = id;
      connectHandler(arrow->signal_clicked(), [this, userId] {
        if (context_.openUser) context_.openUser(userId);
      });
      auto* row = Gtk::manage(new UserListRow(user, std::nullopt, arrow, false, 72, 56));
      row->set_name("usermgmt_row:" + id.toString());
      list_->pack_start(*row, false, false);
      shownNames_.push_back(user.firstName + " " + user.lastName);
    }
  } else {
    bool roles = kind_ == Kind::roles;
    list_->pack_start(*Gtk::manage(new HeadingRow(roles ? t_.roleName : t_.groupName, t_.members)), false, false);
    std::vector<std::pair<Tsid, std::string>> items;
    if (roles) {
      for (const auto& [id, role] : m.roles) items.emplace_back(id, role.name);
    } else {
      for (const auto& [id, group] : m.groups) items.emplace_back(id, group.name);
    }
    const auto& countOf = roles ? m.roleMembersCount : m.groupMembersCount;
    for (const auto& [id, name] : items) {
      if (!needle.empty() && !management::contains(name, needle)) continue;
      auto count = countOf.find(id);
      std::string members = management::membersText(count == countOf.end() ? 0 : count->second, t_);
      Gtk::Widget* trailing = nullptr;
      std::string key = id.toString();
      if (manage_) {
        Tsid itemId = id;
        std::string itemName = name;
        std::vector<ActionsMenu::Item> menu{
            {t_.seeDetails, "usermgmt_details:" + key,
             [this, itemId] {
               auto& open = kind_ == Kind::roles ? context_.openRole : context_.openGroup;
               if (open) open(itemId);
             }},
            // The rename lives on the details page.
            {t_.edit, "usermgmt_edit:" + key,
             [this, itemId] {
               auto& open = kind_ == Kind::roles ? context_.openRole : context_.openGroup;
               if (open) open(itemId);
             }},
            {t_.deleteLabel, "usermgmt_delete:" + key, [this, itemId, itemName] { confirmDelete(itemId, itemName); },
             true, "user-trash-symbolic"}};
        trailing = Gtk::manage(new ActionsMenu("usermgmt_row_menu:" + key, std::move(menu)));
      }
      auto* row = Gtk::manage(new CustomTableRow(name, members, trailing));
      row->set_name("usermgmt_row:" + key);
      list_->pack_start(*row, false, false);
      shownNames_.push_back(name);
      counts_[id] = members;
    }
  }
  list_->show_all();
}

void ManagementTab::openCreationSheet() {
  // The names already held are passed as taken: the service refuses them, and a sheet that took one would close and
  // lose what was typed before saying so.
  auto bloc = context_.bloc;
  auto controller = nameText_;
  if (kind_ == Kind::roles) {
    sheet_ = showRoleCreationSideSheet(
        *this, controller, [bloc, controller] { bloc->add<AuthControllerInternalCreateFunctionalRole>(controller->text()); },
        *lookupAuthenticationControllerLocalizations(context_.portuguese ? core::Locale("pt") : core::Locale("en")),
        takenNames());
  } else {
    sheet_ = showGroupCreationSideSheet(
        *this, controller, [bloc, controller] { bloc->add<AuthControllerInternalCreateFunctionalGroup>(controller->text()); },
        *lookupAuthenticationControllerLocalizations(context_.portuguese ? core::Locale("pt") : core::Locale("en")),
        takenNames());
  }
}

void ManagementTab::confirmDelete(Tsid id, const std::string&) {
  // Asked first: a role or group goes with every membership held through it, and nothing brings them back.
  auto bloc = context_.bloc;
  bool roles = kind_ == Kind::roles;
  management::askThen(*this, roles ? t_.deleteRole : t_.deleteGroup,
                      roles ? t_.deleteRoleQuestion : t_.deleteGroupQuestion, t_, "usermgmt_delete_dialog", alive_,
                      [bloc, id, roles] {
                        if (roles) bloc->add<AuthControllerInternalDeleteFunctionalRole>(id);
                        else bloc->add<AuthControllerInternalDeleteFunctionalGroup>(id);
                      });
}

// ---- the view ----

AuthControllerManagementView::AuthControllerManagementView(ManagementContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), context_(std::move(context)), t_(ManagementTexts::of(context_.portuguese)) {
  installAuthScreensCss();
  management::installCss();
  set_border_width(24);
  set_name("usermgmt_view");
  setText(title_, t_.management, "headline-medium", false);
  pack_start(title_, false, false);
  auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  const char* keys[3] = {"usermgmt_tab_users", "usermgmt_tab_roles", "usermgmt_tab_groups"};
  const std::string* labels[3] = {&t_.users, &t_.roles, &t_.groups};
  for (int i = 0; i < 3; ++i) {
    tabs_[i] = Gtk::manage(new Gtk::ToggleButton(*labels[i]));
    tabs_[i]->set_name(keys[i]);
    tabs_[i]->set_size_request(120, -1);
    addClass(*tabs_[i], "usermgmt-tab");
    connectHandler(tabs_[i]->signal_toggled(), [this, i] {
      if (!switching_) selectTab(i);
    });
    bar->pack_start(*tabs_[i], false, false);
  }
  pack_start(*bar, false, false);
  pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  setText(message_, "", "body-medium");
  addClass(message_, "usermgmt-message");
  message_.set_name("usermgmt_message");
  message_.set_no_show_all(true);
  pack_start(message_, false, false);
  setText(failedText_, t_.loadFailed, "body-large");
  failed_.pack_start(failedText_, false, false);
  retry_.set_label(t_.tryAgain);
  retry_.set_name("usermgmt_retry");
  retry_.set_halign(Gtk::ALIGN_START);
  connectHandler(retry_.signal_clicked(), [this] { context_.bloc->add<AuthControllerInternalInit>(); });
  failed_.pack_start(retry_, false, false);
  failed_.set_no_show_all(true);
  pack_start(failed_, false, false);
  pack_start(tabArea_, true, true);
  selectTab(context_.shownTab ? *context_.shownTab : 0);
  states_ = context_.bloc->stream().listen([this](AuthControllerInternalState s) {
    bool failed = s.kind == AuthControllerInternalStateKind::failed;
    failed_.set_visible(failed);
    if (failed) {
      failedText_.show();
      retry_.show();
    }
    if (s.isLoaded()) message_.hide();
  });
  failures_ = context_.bloc->failures().listen([this](std::string why) {
    message_.set_text(why);
    message_.show();
  });
}

AuthControllerManagementView::~AuthControllerManagementView() {
  if (states_) states_->cancel().ignore();
  if (failures_) failures_->cancel().ignore();
  delete tab_;
}

void AuthControllerManagementView::selectTab(int index) {
  if (index < 0 || index > 2) return;
  switching_ = true;
  for (int i = 0; i < 3; ++i) tabs_[i]->set_active(i == index);
  switching_ = false;
  if (index == shown_) return;
  shown_ = index;
  if (context_.shownTab) *context_.shownTab = index;
  // The tab shown is made anew: its search starts empty.
  if (tab_) {
    tabArea_.remove(*tab_);
    delete tab_;
  }
  auto kind = index == 0 ? ManagementTab::Kind::users : index == 1 ? ManagementTab::Kind::roles : ManagementTab::Kind::groups;
  tab_ = new ManagementTab(kind, context_);
  tabArea_.pack_start(*tab_, true, true);
  tab_->show_all();
}

// ---- the details pages ----

DetailsScreen::DetailsScreen(Kind kind, const std::string& id, ManagementContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      kind_(kind),
      id_(ManageArtifactPermissionsScreen::parseId(id)),
      context_(std::move(context)),
      t_(ManagementTexts::of(context_.portuguese)),
      manage_(context_.bloc->service()->mayManage()),
      coreTexts_(management::coreTexts(context_.portuguese)) {
  installAuthScreensCss();
  management::installCss();
  set_border_width(24);
  set_name(kind_ == Kind::role ? "role_details" : "group_details");
  setText(message_, "", "body-medium");
  addClass(message_, "usermgmt-message");
  message_.set_name("details_message");
  message_.set_no_show_all(true);
  pack_start(message_, false, false);
  pack_start(status_, true, true);
  pack_start(page_, true, true);
  page_.set_no_show_all(true);
  if (!id_) {
    // Nothing to load: the address names no role or group.
    auto* bad = new Gtk::Label(kind_ == Kind::role ? t_.badRoleAddress : t_.badGroupAddress);
    bad->set_name("details_bad_address");
    addClass(*bad, "title-medium");
    showStatus(bad);
    loaded_ = true;
    return;
  }
  buildPage();
  searchListener_ = searchText_->addListener([this] { fillList(); });
  states_ = context_.bloc->stream().listen([this](AuthControllerInternalState s) { render(s); });
  failures_ = context_.bloc->failures().listen([this](std::string why) {
    message_.set_text(why);
    message_.show();
  });
}

DetailsScreen::~DetailsScreen() {
  *alive_ = false;
  // The field loses the focus as the page goes: that is no rename.
  if (name_) name_->stopEditing();
  sheet_.close();
  if (searchListener_) searchText_->removeListener(searchListener_);
  if (states_) states_->cancel().ignore();
  if (failures_) failures_->cancel().ignore();
}

void DetailsScreen::showStatus(Gtk::Widget* widget) {
  if (statusWidget_) status_.remove(*statusWidget_);
  statusWidget_.reset(widget);
  if (widget) {
    status_.pack_start(*widget, true, true);
    widget->show_all();
  }
  status_.set_visible(widget != nullptr);
  page_.set_visible(widget == nullptr);
  if (!widget) {
    // Kept out of the window's show_all while there is nothing to show.
    page_.set_no_show_all(false);
    page_.show_all();
    page_.set_no_show_all(true);
  }
}

void DetailsScreen::buildPage() {
  // The bar in three equal thirds: back and the name, the search in the middle, "Edit" and delete at the end. The
  // thirds do not follow their content, so the search stays put while the name turns into its field.
  auto* bar = Gtk::manage(new Gtk::Grid());
  bar->set_name("details_bar");
  bar->set_column_homogeneous(true);
  bar->set_column_spacing(8);
  auto* leading = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* back = management::iconButton("go-previous-symbolic", "details_back");
  back->set_tooltip_text(t_.back);
  connectHandler(back->signal_clicked(), [this] {
    if (context_.onBack) context_.onBack();
  });
  leading->pack_start(*back, false, false);
  name_ = Gtk::manage(new EditableScreenName(nameText_, [this](std::string text) { rename(std::move(text)); }));
  name_->set_valign(Gtk::ALIGN_CENTER);
  leading->pack_start(*name_, true, true);
  bar->attach(*leading, 0, 0, 1, 1);
  auto* search = Gtk::manage(new core::SearchBarWidget(searchText_, *coreTexts_, 279.0));
  search->set_name("details_search");
  search->entry().set_placeholder_text(t_.search);
  search->set_halign(Gtk::ALIGN_CENTER);
  search->set_valign(Gtk::ALIGN_CENTER);
  bar->attach(*search, 1, 0, 1, 1);
  auto* actions = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_valign(Gtk::ALIGN_CENTER);
  bar->attach(*actions, 2, 0, 1, 1);
  if (manage_) {
    edit_ = Gtk::manage(new Gtk::Button());
    views::withIcon(*edit_, "document-edit-symbolic", t_.edit);
    edit_->set_name("details_edit");
    connectHandler(edit_->signal_clicked(), [this] {
      editMode_ = !editMode_;
      if (editMode_) nameText_->setText(name_->label().get_text());
      name_->show(name_->label().get_text(), editMode_);
    });
    actions->pack_start(*edit_, false, false);
    delete_ = management::iconButton("user-trash-symbolic", "details_delete");
    connectHandler(delete_->signal_clicked(), [this] { confirmDelete(); });
    actions->pack_start(*delete_, false, false);
  }
  page_.pack_start(*bar, false, false);

  // The card with its users.
  addClass(card_, "usermgmt-frame");
  addClass(card_, "usermgmt-card");
  bool role = kind_ == Kind::role;
  auto* heading = management::label(role ? t_.userList : t_.groupMembers, "title-medium");
  auto* subtitle = management::label(role ? t_.userListSubtitle : t_.groupMembersSubtitle, "body-medium", false);
  subtitle->set_line_wrap(true);
  subtitle->set_lines(2);
  subtitle->set_ellipsize(Pango::ELLIPSIZE_END);
  addClass(*subtitle, "auth-secondary");
  // The title row: the title over its subtitle, and for a role at the far right "Add". A group offers no "Add":
  // it would add nobody (members join a group through their profile, with the role they hold in it).
  auto* titleRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* titles = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  titles->pack_start(*heading, false, false);
  titles->pack_start(*subtitle, false, false);
  titleRow->pack_start(*titles, true, true);
  if (role && manage_) {
    add_ = Gtk::manage(new Gtk::Button(t_.add));
    add_->set_relief(Gtk::RELIEF_NONE);
    add_->set_name("details_add");
    add_->set_valign(Gtk::ALIGN_CENTER);
    connectHandler(add_->signal_clicked(), [this] { openAddUserSheet(); });
    titleRow->pack_end(*add_, false, false);
  }
  card_.pack_start(*titleRow, false, false);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(card_);
  page_.pack_start(scroll_, true, true);
}

void DetailsScreen::render(const AuthControllerInternalState& state) {
  state_ = state;
  loaded_ = state.isLoaded();
  if (!loaded_) {
    auto* waiting = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12);
    auto* spinner = Gtk::manage(new Gtk::Spinner());
    spinner->set_size_request(48, 48);
    waiting->pack_start(*spinner, true, true);
    if (state.kind == AuthControllerInternalStateKind::failed) {
      auto* again = Gtk::manage(new Gtk::Button(t_.tryAgain));
      again->set_name("details_retry");
      again->set_halign(Gtk::ALIGN_CENTER);
      auto bloc = context_.bloc;
      connectHandler(again->signal_clicked(), [bloc] { bloc->add<AuthControllerInternalInit>(); });
      waiting->pack_start(*again, false, false);
    } else {
      spinner->start();
    }
    showStatus(waiting);
    return;
  }
  const auto& m = state.model;
  std::optional<std::string> itemName;
  if (kind_ == Kind::role) {
    if (auto it = m.roles.find(*id_); it != m.roles.end()) itemName = it->second.name;
  } else if (auto it = m.groups.find(*id_); it != m.groups.end()) {
    itemName = it->second.name;
  }
  if (!itemName) {
    sheet_.close();
    auto* missing = new Gtk::Label(kind_ == Kind::role ? t_.roleNotFound : t_.groupNotFound);
    missing->set_name("details_not_found");
    addClass(*missing, "title-medium");
    showStatus(missing);
    return;
  }
  showStatus(nullptr);
  // A change made since answers any refusal shown.
  message_.hide();
  // A name being edited keeps its field; otherwise it follows the model (a rename made elsewhere included).
  if (!editMode_) name_->show(*itemName, false);
  else name_->label().set_text(*itemName);
  fillList();
}

void DetailsScreen::fillList() {
  if (!state_.isLoaded() || !id_) return;
  const auto& m = state_.model;
  if (list_) card_.remove(*list_);
  list_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  controls_.clear();
  rows_.clear();
  list_->pack_start(*Gtk::manage(new UserListHeader(true, t_)), false, false);
  bool role = kind_ == Kind::role;
  std::string needle = management::lowered(searchText_->text());
  auto shows = [&needle](const User& u) { return needle.empty() || management::contains(u.fullName(), needle); };
  if (role) {
    for (const auto& user : getUsersWithRole(m, *id_)) {
      if (shows(user)) rows_.push_back({user.id, user.fullName(), std::nullopt, std::nullopt});
    }
  } else {
    for (const auto& [user, roles] : getUsersWithRoleInGroup(m, *id_)) {
      if (!shows(user)) continue;
      for (const auto& r : roles) rows_.push_back({user.id, user.fullName(), r.name, r.id});
    }
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const ShownRow row = rows_[i];
    const User& user = m.users.at(row.userId);
    Gtk::Button* control = nullptr;
    if (manage_ && role) {
      control = management::iconButton("user-trash-symbolic", "details_remove:" + std::to_string(i));
      connectHandler(control->signal_clicked(), [this, row] { confirmRemove(row); });
    } else if (manage_) {
      std::vector<ActionsMenu::Item> items{
          {t_.editRole, "details_edit_role", [this, row] { openEditRoleSheet(row); }, false, "document-edit-symbolic"},
          {t_.removeFromGroup, "details_remove_from_group", [this, row] { confirmRemove(row); }, true,
           "user-trash-symbolic"}};
      control = Gtk::manage(new ActionsMenu("details_options:" + std::to_string(i), std::move(items)));
    }
    controls_.push_back(control);
    auto* shown = Gtk::manage(new UserListRow(user, row.role, control, true, 72, 56));
    shown->set_name("details_row:" + std::to_string(i));
    list_->pack_start(*shown, false, false);
  }
  card_.pack_start(*list_, false, false);
  list_->show_all();
}

void DetailsScreen::rename(std::string text) {
  editMode_ = false;
  if (!id_) return;
  // Posted as typed; the management service holds a rename to the creation rule and says why it refused one.
  if (kind_ == Kind::role) context_.bloc->add<AuthControllerInternalEditFunctionalRole>(std::move(text), *id_);
  else context_.bloc->add<AuthControllerInternalEditFunctionalGroup>(std::move(text), *id_);
  name_->show(name_->label().get_text(), false);
}

void DetailsScreen::confirmDelete() {
  bool role = kind_ == Kind::role;
  auto bloc = context_.bloc;
  Tsid id = *id_;
  auto back = context_.onBack;
  management::askThen(*this, role ? t_.deleteRole : t_.deleteGroup, role ? t_.deleteRoleQuestion : t_.deleteGroupQuestion,
                      t_, "details_delete_dialog", alive_, [bloc, id, role, back] {
                        if (role) bloc->add<AuthControllerInternalDeleteFunctionalRole>(id);
                        else bloc->add<AuthControllerInternalDeleteFunctionalGroup>(id);
                        if (back) back();
                      });
}

void DetailsScreen::confirmRemove(const ShownRow& row) {
  bool role = kind_ == Kind::role;
  auto bloc = context_.bloc;
  Tsid id = *id_;
  management::askThen(*this, t_.removeUser, role ? t_.removeUserFromRole : t_.removeUserFromGroup, t_,
                      "details_remove_dialog", alive_, [bloc, id, role, row] {
                        if (role) {
                          bloc->add<AuthControllerInternalRemoveFunctionalRoleFromUser>(row.userId, id);
                        } else if (row.roleId) {
                          bloc->add<AuthControllerInternalRemoveFunctionalRoleInFunctionalGroupFromUser>(row.userId, id,
                                                                                                        *row.roleId);
                        }
                      });
}

void DetailsScreen::openAddUserSheet() {
  if (!id_ || !state_.isLoaded() || kind_ != Kind::role) return;
  const auto& m = state_.model;
  // The users who do not hold the role themselves yet.
  std::vector<Tsid> userIds;
  std::vector<ChoiceDropDown::Entry> entries;
  for (const auto& [id, user] : m.users) {
    auto held = m.userToRoles.find(id);
    if (held != m.userToRoles.end() && std::find(held->second.begin(), held->second.end(), *id_) != held->second.end())
      continue;
    userIds.push_back(id);
    entries.push_back({user.fullName(), true});
  }
  chosenUser_.reset();
  auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  body->set_margin_start(24);
  body->set_margin_end(24);
  body->pack_start(*management::label(t_.name, "body-medium"), false, false);
  userDropDown_ = Gtk::manage(new ChoiceDropDown(entries, std::nullopt, [this, userIds](std::size_t i) {
    if (i < userIds.size()) chosenUser_ = userIds[i];
    if (confirmAdd_) confirmAdd_->set_sensitive(chosenUser_.has_value());
  }));
  userDropDown_->set_name("add_user_user");
  body->pack_start(*userDropDown_, false, false);

  auto handle = std::make_shared<core::SideSheetHandle>();
  auto* cancel = Gtk::manage(new core::SecondaryButton(t_.cancel, [handle] { handle->close(); }));
  cancel->set_name("add_user_cancel");
  auto bloc = context_.bloc;
  Tsid roleId = *id_;
  auto confirm = [this, handle, bloc, roleId] {
    if (!chosenUser_) return;
    bloc->add<AuthControllerInternalAssignFunctionalRoleToUser>(*chosenUser_, roleId);
    chosenUser_.reset();
    handle->close();
  };
  confirmAdd_ = Gtk::manage(new core::PrimaryButton(t_.confirm, confirm));
  confirmAdd_->set_name("add_user_confirm");
  confirmAdd_->set_sensitive(false);
  auto forget = [this] {
    userDropDown_ = nullptr;
    confirmAdd_ = nullptr;
  };
  *handle =
      management::showSheet(*this, t_.addUser, body, cancel, confirmAdd_, "add_user_close", confirm, alive_, forget);
  sheet_ = *handle;
}

void DetailsScreen::openEditRoleSheet(const ShownRow& row) {
  if (!row.roleId || !state_.isLoaded()) return;
  const auto& m = state_.model;
  auto group = m.groups.find(*id_);
  if (group == m.groups.end()) return;
  // The roles the member already holds in this group, the row's own included.
  std::vector<Tsid> held;
  for (const auto& r : rows_) {
    if (r.userId == row.userId && r.roleId) held.push_back(*r.roleId);
  }
  std::vector<Tsid> roleIds;
  std::vector<ChoiceDropDown::Entry> entries;
  std::optional<std::size_t> selected;
  for (const auto& [id, role] : m.roles) {
    bool own = id == *row.roleId;
    if (own) selected = roleIds.size();
    roleIds.push_back(id);
    entries.push_back({role.name, own || std::find(held.begin(), held.end(), id) == held.end()});
  }
  chosenRole_.reset();
  auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  body->set_margin_start(24);
  body->set_margin_end(24);
  body->pack_start(*management::label(t_.group, "body-medium"), false, false);
  auto* groupDrop = Gtk::manage(new ChoiceDropDown({{group->second.name, true}}, 0, {}));
  groupDrop->set_sensitive(false);
  groupDrop->set_name("edit_role_group");
  body->pack_start(*groupDrop, false, false);
  body->pack_start(*management::label(t_.role, "body-medium"), false, false);
  roleDropDown_ = Gtk::manage(new ChoiceDropDown(entries, selected, [this, roleIds](std::size_t i) {
    if (i < roleIds.size()) chosenRole_ = roleIds[i];
  }));
  roleDropDown_->set_name("edit_role_role");
  body->pack_start(*roleDropDown_, false, false);

  auto handle = std::make_shared<core::SideSheetHandle>();
  auto* cancel = Gtk::manage(new core::SecondaryButton(t_.cancel, [handle] { handle->close(); }));
  cancel->set_name("edit_role_cancel");
  auto bloc = context_.bloc;
  Tsid groupId = *id_;
  auto save = [this, handle, bloc, groupId, row, held] {
    // Only a role the member does not hold in the group yet is a change.
    if (chosenRole_ && std::find(held.begin(), held.end(), *chosenRole_) == held.end()) {
      bloc->add<AuthControllerInternalEditUserRoleInFunctionalGroup>(row.userId, groupId, *chosenRole_, *row.roleId);
    }
    chosenRole_.reset();
    handle->close();
  };
  saveRole_ = Gtk::manage(new core::PrimaryButton(t_.save, save));
  saveRole_->set_name("edit_role_save");
  auto forget = [this] {
    roleDropDown_ = nullptr;
    saveRole_ = nullptr;
  };
  *handle = management::showSheet(*this, t_.editRole, body, cancel, saveRole_, "edit_role_close", save, alive_, forget);
  sheet_ = *handle;
}

}  // namespace veltra::authentication_controller
