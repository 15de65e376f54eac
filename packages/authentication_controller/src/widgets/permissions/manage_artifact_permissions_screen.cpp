#include "veltra/authentication_controller/manage_artifact_permissions_screen.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/platform/ui/rounded_rect.h"
#include "veltra/platform/ui/signal_handlers.h"

#include <algorithm>
#include <cmath>

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/cellrenderercombo.h>
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/cellrenderertoggle.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/liststore.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/value_filters.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace veltra::authentication_controller {

using platform::ui::connectHandler;

namespace {
using PermissionsScreenState = AuthControllerManageArtifactPermissionsState;
using PermissionsScreenModel = AuthControllerManageArtifactPermissionsBlocModel;
constexpr ArtifactPermissionType kPermissionColumnTypes[3] = {ArtifactPermissionType::view, ArtifactPermissionType::edit,
                                                              ArtifactPermissionType::share};
constexpr std::uint32_t kBinGlyph = 0xE872;
constexpr std::uint32_t kArrowDropDown = 0xE5C5;
constexpr std::uint32_t kArrowDropUp = 0xE5C7;
constexpr int kNameCellHeight = 52;

// The name column takes 2.18 shares of the width that the content-sized removal column leaves, each permission
// column one share. A tree view has no share factors of its own: the widths are set once the table knows its width.
void shareColumnWidths(Gtk::TreeView& view, int width) {
  auto columns = view.get_columns();
  if (columns.size() < 4 || width <= 0) return;
  int rest = width;
  for (std::size_t i = 4; i < columns.size(); ++i) rest -= columns[i]->get_width();
  if (rest <= 0) return;
  const int name = static_cast<int>(std::lround(rest * 2.18 / 5.18));
  const int share = (rest - name) / 3;
  for (std::size_t i = 0; i < 4; ++i) {
    auto* column = columns[i];
    const int wanted = i == 0 ? rest - 3 * share : share;
    column->set_expand(false);
    if (column->get_sizing() != Gtk::TREE_VIEW_COLUMN_FIXED) column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
    if (column->get_fixed_width() != wanted) column->set_fixed_width(wanted);
  }
}

// The colours of a permission type, the same in both themes: the selector's fill, and its border and icon.
struct PermissionColors {
  std::uint32_t background, border;
};
PermissionColors permissionColors(ArtifactPermissionType type) {
  switch (type) {
    case ArtifactPermissionType::view: return {0xFFEDE9FE, 0xFF6D28D9};
    case ArtifactPermissionType::edit: return {0xFFE5EDF9, 0xFF2364AA};
    case ArtifactPermissionType::share: return {0xFFD8EFEB, 0xFF2A5B5B};
  }
  return {0xFFEDE9FE, 0xFF6D28D9};
}
std::uint32_t permissionIcon(ArtifactPermissionType type) {
  switch (type) {
    case ArtifactPermissionType::view: return 0xE8F4;   // eye
    case ArtifactPermissionType::edit: return 0xE3C9;   // pencil
    case ArtifactPermissionType::share: return 0xE80D;  // share
  }
  return 0xE8F4;
}

// Dimmed and deaf to input while disabled.
void setDisabled(Gtk::Widget& widget, bool disabled) {
  widget.set_sensitive(!disabled);
  widget.set_opacity(disabled ? 0.38 : 1.0);
}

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

// The owner's chip: the word in a rounded outline, both in the given colour. A cell draws text only, so the outline
// is drawn around it here.
class OwnerChipCell : public Gtk::CellRendererText {
 public:
  explicit OwnerChipCell(core::Color colour) : Glib::ObjectBase(typeid(OwnerChipCell)), Gtk::CellRendererText(), colour_(colour) {
    property_xpad() = 12;
    property_ypad() = 6;
    property_foreground() = core::cssColor(colour);
    property_scale() = 0.85;
  }

 protected:
  void render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, const Gdk::Rectangle& background,
                    const Gdk::Rectangle& cell, Gtk::CellRendererState flags) override {
    if (!Glib::ustring(property_text()).empty()) {
      int minWidth = 0, width = 0, minHeight = 0, height = 0;
      get_preferred_width(widget, minWidth, width);
      get_preferred_height(widget, minHeight, height);
      const double w = std::min(width, cell.get_width()) - 8.0;
      const double h = height - 8.0;
      const double x = cell.get_x() + 4.5;
      const double y = cell.get_y() + (cell.get_height() - h) / 2.0 + 0.5;
      const double r = std::min(8.0, h / 2.0);
      cr->save();
      platform::ui::roundedRectPath(cr->cobj(), x, y, w, h, r);
      cr->set_source_rgba(colour_.red() / 255.0, colour_.green() / 255.0, colour_.blue() / 255.0,
                          colour_.alpha() / 255.0);
      cr->set_line_width(1.0);
      cr->stroke();
      cr->restore();
    }
    Gtk::CellRendererText::render_vfunc(cr, widget, background, cell, flags);
  }

 private:
  core::Color colour_;
};

std::string inQuotes(const std::string& name) { return " \"" + name + "\""; }

// The default user avatar at 32: a head and shoulders on a grey disc, drawn once.
Glib::RefPtr<Gdk::Pixbuf> defaultAvatar() {
  static Glib::RefPtr<Gdk::Pixbuf> made = [] {
    constexpr int side = 32;
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, side, side);
    auto cr = Cairo::Context::create(surface);
    cr->arc(side / 2.0, side / 2.0, side / 2.0, 0, 2 * M_PI);
    cr->set_source_rgb(0xC4 / 255.0, 0xC7 / 255.0, 0xCF / 255.0);
    cr->fill_preserve();
    cr->clip();
    cr->set_source_rgb(1, 1, 1);
    cr->arc(side / 2.0, side * 0.38, side * 0.19, 0, 2 * M_PI);
    cr->fill();
    cr->arc(side / 2.0, side * 0.98, side * 0.36, 0, 2 * M_PI);
    cr->fill();
    return Gdk::Pixbuf::create(surface, 0, 0, side, side);
  }();
  return made;
}

std::optional<ArtifactNode> prunedNode(const ArtifactNode& node, const std::string& query) {
  std::vector<ArtifactNode> kept;
  for (const auto& child : node->children) {
    if (auto pruned = prunedNode(child, query)) kept.push_back(*pruned);
  }
  const bool matches = core::normalize(node->data.artifactMetadata().name()).find(query) != std::string::npos;
  if (!matches && kept.empty()) return std::nullopt;
  return std::make_shared<persistence::TreeNode<ArtifactPermissionsModel>>(node->data, std::move(kept));
}

}  // namespace

std::vector<ReceiverNode> filterPermissionReceivers(ArtifactsPermissionsTabs tab, const ReceiverTrees& trees) {
  std::vector<ReceiverNode> out;
  auto take = [&](PermissionTargetType type) {
    auto it = trees.find(type);
    if (it == trees.end()) return;
    for (const auto& tree : it->second) out.push_back(tree.root());
  };
  take(PermissionTargetType::all);
  if (tab == ArtifactsPermissionsTabs::users) {
    take(PermissionTargetType::user);
  } else {
    take(PermissionTargetType::role);
    take(PermissionTargetType::group);
  }
  return out;
}

std::string createCompositeId(const std::vector<ReceiverId>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += "-";
    out += ids[i] ? ids[i]->toString() : "null";
  }
  return out;
}

std::vector<ArtifactTree> pruneArtifactTrees(const std::vector<ArtifactTree>& trees, const std::string& search) {
  const std::string query = core::normalize(search);
  if (query.empty()) return trees;
  std::vector<ArtifactTree> out;
  for (const auto& tree : trees) {
    if (auto root = prunedNode(tree.root(), query)) out.emplace_back(*root);
  }
  return out;
}

bool givenToAllReceivers(const ArtifactPermissionsModel& artifact, ArtifactPermissionType type) {
  return artifact.permissionsForAllReceivers().count(type) > 0;
}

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
      "Access permissions", "Public", "Save", "Users with access", "Roles and groups with access",
      "Associated contents", "The contents you shared have other associated contents", "Search", "Name", "View",
      "Edit", "Share", "Owner", "No users added", "No roles added", "No results", "User", "Roles",
      "All users have already been added", "All roles and groups have already been added", "Select", "Add", "All",
      "Restricted", "Cancel", "Confirm"};
  static const ArtifactPermissionsTexts portugueseTexts{
      "Permissões de acesso", "Público", "Guardar", "Utilizadores com acesso", "Funções e grupos com acesso",
      "Conteúdos associados", "Os conteúdos que partilhou têm outros conteúdos associados", "Pesquisar", "Nome", "Ver",
      "Editar", "Partilhar", "Proprietário", "Sem nenhum utilizador adicionado", "Sem nenhuma função adicionada",
      "Sem resultados", "Utilizador", "Funções", "Todos os utilizadores já foram adicionados",
      "Todos as funções e grupos já foram adicionados", "Selecionar", "Adicionar", "Todos", "Restrito", "Cancelar",
      "Confirmar"};
  return portuguese ? portugueseTexts : english;
}

ManageArtifactPermissionsScreen::Columns::Columns() {
  add(name);
  add(owner);
  add(composite);
  add(isArtifact);
  add(view);
  add(edit);
  add(share);
  add(viewChangeable);
  add(editChangeable);
  add(shareChangeable);
  add(changeable);
  add(removable);
  add(everyone);
  add(avatar);
  add(viewAll);
  add(editAll);
  add(shareAll);
  add(viewAllEnabled);
  add(editAllEnabled);
  add(shareAllEnabled);
  add(receiver);
  add(artifact);
  add(depth);
  add(shown);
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
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      artifactId_(parseId(artifactCoordinateId)),
      context_(std::move(context)),
      t_(ArtifactPermissionsTexts::of(context_.portuguese)) {
  set_border_width(24);
  set_name("manage_artifact_permissions");
  // A route without an artifact shows nothing and makes no container.
  if (!artifactId_) return;
  const auto& scheme = core::mainTheme().colorScheme;

  back_.set_name("permissions_back");
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.add(*Gtk::manage(new core::IconLabel(core::icons::arrowBack, 24)));
  connectHandler(back_.signal_clicked(), [this] { goBack(); });
  title_.set_name("permissions_title");
  title_.set_text(t_.title);
  title_.get_style_context()->add_class("title-large");
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_has_tooltip(true);
  title_.signal_query_tooltip().connect(
                 [this](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
                   auto layout = title_.get_layout();
                   if (!layout || !layout->is_ellipsized()) return false;
                   tooltip->set_text(title_.get_text());
                   return true;
                 });
  publicChip_.set_name("permissions_public");
  publicChip_.set_text(t_.publicChip);
  publicChip_.get_style_context()->add_class("permissions-chip");
  core::addWidgetCss(publicChip_, ".permissions-chip { border: 1px solid " + core::cssColor(scheme.outline) +
                                      "; border-radius: 8px; padding: 4px 12px; }");
  publicChip_.set_no_show_all(true);
  save_ = Gtk::manage(new core::PrimaryButton(t_.save));
  save_->set_name("permissions_save");
  header_.pack_start(back_, Gtk::PACK_SHRINK);
  header_.pack_start(title_, Gtk::PACK_SHRINK);
  header_.pack_start(publicChip_, Gtk::PACK_SHRINK);
  header_.pack_end(*save_, Gtk::PACK_SHRINK);
  pack_start(header_, Gtk::PACK_SHRINK);

  // The tabs, aligned at the start.
  tabs_.set_halign(Gtk::ALIGN_START);
  usersTab_.set_label(t_.usersTab);
  usersTab_.set_name("permissions_tab_users");
  rolesTab_.set_label(t_.rolesTab);
  rolesTab_.set_name("permissions_tab_roles");
  for (auto* tab : {&usersTab_, &rolesTab_}) {
    tab->set_relief(Gtk::RELIEF_NONE);
    tab->get_style_context()->add_class("permissions-tab");
    core::addWidgetCss(*tab,
                       ".permissions-tab { border-radius: 0; border: none; border-bottom: 2px solid transparent; "
                       "padding: 10px 16px; background: none; box-shadow: none; }"
                       ".permissions-tab:checked { border-bottom-color: " + core::cssColor(scheme.primary) +
                           "; color: " + core::cssColor(scheme.primary) + "; }");
    tabs_.pack_start(*tab, Gtk::PACK_SHRINK);
  }
  usersTab_.set_active(true);
  connectHandler(usersTab_.signal_clicked(), [this] {
    if (!filling_) showTab(ArtifactsPermissionsTabs::users);
  });
  connectHandler(rolesTab_.signal_clicked(), [this] {
    if (!filling_) showTab(ArtifactsPermissionsTabs::rolesAndGroups);
  });
  page_.pack_start(tabs_, Gtk::PACK_SHRINK);

  // The picker: a drop-down field of the tab's candidates and "Add".
  field_.set_name("permissions_receiver_field");
  field_.set_size_request(300, 56);
  field_.get_style_context()->add_class("permissions-field");
  core::addWidgetCss(field_, ".permissions-field { border: 1px solid " + core::cssColor(scheme.outline) +
                                 "; border-radius: 4px; background: none; box-shadow: none; padding: 0 12px; }");
  auto* fieldLine = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  fieldText_.set_xalign(0);
  fieldText_.set_ellipsize(Pango::ELLIPSIZE_END);
  fieldText_.get_style_context()->add_class("body-large");
  fieldLine->pack_start(fieldText_, Gtk::PACK_EXPAND_WIDGET);
  fieldArrow_ = Gtk::manage(new core::IconLabel(kArrowDropDown, 24));
  fieldLine->pack_end(*fieldArrow_, Gtk::PACK_SHRINK);
  field_.add(*fieldLine);
  connectHandler(field_.signal_clicked(), [this] { openPicker(); });
  add_ = Gtk::manage(new core::PrimaryButton(t_.add));
  add_->set_name("permissions_add_receivers");
  add_->set_valign(Gtk::ALIGN_CENTER);
  pickerRow_.set_margin_top(16);
  pickerRow_.set_margin_bottom(8);
  pickerRow_.pack_start(field_, Gtk::PACK_SHRINK);
  pickerRow_.pack_start(*add_, Gtk::PACK_SHRINK);
  content_.pack_start(pickerRow_, Gtk::PACK_SHRINK);

  // The main artifact's all-receivers selectors, one per permission column: a tree view's column titles take no
  // input, so they sit in a row of their own above the table.
  selectors_.set_name("permissions_all_receivers");
  for (int i = 0; i < 3; ++i) {
    const auto type = kPermissionColumnTypes[i];
    const auto colors = permissionColors(type);
    auto* cell = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* title = Gtk::manage(new Gtk::Label(i == 0 ? t_.view : i == 1 ? t_.edit : t_.share));
    title->get_style_context()->add_class("body-large");
    core::addWidgetCss(*title, "label { color: " + core::cssColor(scheme.secondary) + "; }");
    auto* selector = Gtk::manage(new core::OneValueFilterView(
        t_.restricted, {t_.all, t_.restricted}, std::nullopt, {}, std::nullopt, false,
        [this, i](std::optional<int> chosen) {
          if (!bloc_ || !state_.isLoaded() || !chosen || !selectorEnabled_[static_cast<std::size_t>(i)]) return;
          const Tsid main = state_.model->selectedPermissions.mainArtifact().coordinateId();
          if (*chosen == 0) {
            bloc_->add<AddPermissionToAllReceiversEvent>(main, kPermissionColumnTypes[i]);
          } else {
            bloc_->add<RemovePermissionToAllReceiversEvent>(main, kPermissionColumnTypes[i]);
          }
        },
        core::Color(colors.background), core::Color(colors.border)));
    selector->set_name(std::string("permissions_all_") + (i == 0 ? "view" : i == 1 ? "edit" : "share"));
    // Its menu takes the type's colours, each entry at least 56 high across the menu.
    selector->body().signal_clicked().connect(
        [selector, colors] {
          if (auto* menu = selector->menu()) {
            core::addWidgetCss(*menu, "popover { background-color: " + core::cssHex(colors.background) +
                                          "; border: 1px solid " + core::cssHex(colors.border) + "; }");
          }
          for (int entry = 0; entry < 2; ++entry) {
            if (auto* button = selector->menuEntry(entry)) {
              core::addWidgetCss(*button, "button { min-height: 56px; }");
              button->set_hexpand(true);
            }
          }
        },
        true);
    cell->pack_start(*title, Gtk::PACK_SHRINK);
    cell->pack_start(*selector, Gtk::PACK_SHRINK);
    selectors_.pack_start(*cell, Gtk::PACK_SHRINK);
    selectorWidgets_.emplace_back(type, selector);
    selectorEnabled_.push_back(false);
  }
  content_.pack_start(selectors_, Gtk::PACK_SHRINK);

  const std::string permissionTitles[3] = {t_.view, t_.edit, t_.share};
  Gtk::TreeModelColumn<bool>* boxes[3] = {&columns_.view, &columns_.edit, &columns_.share};
  Gtk::TreeModelColumn<bool>* boxChangeable[3] = {&columns_.viewChangeable, &columns_.editChangeable,
                                                  &columns_.shareChangeable};
  Gtk::TreeModelColumn<Glib::ustring>* allLabels[3] = {&columns_.viewAll, &columns_.editAll, &columns_.shareAll};
  Gtk::TreeModelColumn<bool>* allEnabled[3] = {&columns_.viewAllEnabled, &columns_.editAllEnabled,
                                               &columns_.shareAllEnabled};
  // The name's title in the medium title style, the others in the large body style in the secondary colour. Each
  // sets its colour: a column header button would dim it.
  auto columnTitle = [&](const std::string& text, bool name) {
    auto* title = Gtk::manage(new Gtk::Label(text));
    title->get_style_context()->add_class(name ? "title-medium" : "body-large");
    core::addWidgetCss(*title, "label { color: " + core::cssColor(name ? scheme.onSurface : scheme.secondary) + "; }");
    title->show();
    return title;
  };
  auto nameColumn = [&](Gtk::TreeView& view) {
    auto* column = Gtk::manage(new Gtk::TreeViewColumn(t_.name));
    // Users and users in roles show the default avatar before the name.
    auto* avatar = Gtk::manage(new Gtk::CellRendererPixbuf());
    avatar->property_pixbuf() = defaultAvatar();
    avatar->property_xpad() = 4;
    column->pack_start(*avatar, false);
    column->add_attribute(avatar->property_visible(), columns_.avatar);
    column->add_attribute(avatar->property_sensitive(), columns_.changeable);
    auto* name = Gtk::manage(new Gtk::CellRendererText());
    name->property_height() = kNameCellHeight;
    name->property_ellipsize() = Pango::ELLIPSIZE_END;
    column->pack_start(*name, true);
    column->add_attribute(name->property_text(), columns_.name);
    column->add_attribute(name->property_sensitive(), columns_.changeable);
    auto* owner = Gtk::manage(new OwnerChipCell(scheme.primary));
    column->pack_start(*owner, false);
    column->add_attribute(owner->property_text(), columns_.owner);
    column->set_expand(true);
    column->set_widget(*columnTitle(t_.name, true));
    view.append_column(*column);
  };
  auto boxColumns = [&](Gtk::TreeView& view, bool withSelectors) {
    Gtk::TreeView* shownIn = &view;
    for (int i = 0; i < 3; ++i) {
      auto* column = Gtk::manage(new Gtk::TreeViewColumn(permissionTitles[i]));
      auto* box = Gtk::manage(new Gtk::CellRendererToggle());
      column->pack_start(*box, false);
      column->add_attribute(box->property_active(), *boxes[i]);
      column->add_attribute(box->property_activatable(), *boxChangeable[i]);
      column->add_attribute(box->property_sensitive(), *boxChangeable[i]);
      // Artifact rows carry no box.
      column->set_cell_data_func(*box, [this, box](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& it) {
        box->property_visible() = !bool((*it)[columns_.isArtifact]);
      });
      connectHandler(box->signal_toggled(), [this, shownIn, i](const Glib::ustring& path) { onToggled(*shownIn, path, i); });
      if (withSelectors) {
        const auto colors = permissionColors(kPermissionColumnTypes[i]);
        auto options = Gtk::ListStore::create(columns_);
        for (const auto& label : {t_.all, t_.restricted}) (*options->append())[columns_.name] = label;
        auto* selector = Gtk::manage(new Gtk::CellRendererCombo());
        selector->property_model() = options;
        selector->property_text_column() = 0;
        selector->property_has_entry() = false;
        // Centred in its cell, however wide the column's share makes it.
        selector->property_xalign() = 0.5;
        selector->property_cell_background() = core::cssHex(colors.background);
        selector->property_foreground() = core::cssHex(colors.border);
        column->pack_start(*selector, true);
        column->add_attribute(selector->property_text(), *allLabels[i]);
        column->add_attribute(selector->property_editable(), *allEnabled[i]);
        column->add_attribute(selector->property_sensitive(), *allEnabled[i]);
        column->set_cell_data_func(*selector, [this, selector, i, icon = permissionIcon(kPermissionColumnTypes[i]),
                                               allLabels](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& it) {
          const bool artifact = (*it)[columns_.isArtifact];
          selector->property_visible() = artifact;
          char glyph[8] = {0};
          g_unichar_to_utf8(static_cast<gunichar>(icon), glyph);
          Glib::ustring label = (*it)[*allLabels[i]];
          selector->property_markup() = "<span font_family='" + std::string(core::kOutlinedSymbolsFont) + "'>" +
                                        glyph + "</span> " + Glib::Markup::escape_text(label) + " \u25BE";
        });
        selector->signal_edited().connect([this, shownIn, i](const Glib::ustring& path, const Glib::ustring& text) {
          onAllReceivers(*shownIn, path, i, text);
        });
      }
      // Centred over the artifacts' selectors; at the left in the main artifact's table.
      column->set_alignment(withSelectors ? 0.5 : 0.0);
      column->set_widget(*columnTitle(permissionTitles[i], false));
      column->set_min_width(110);
      view.append_column(*column);
    }
  };

  // The main artifact's table.
  tableFrame_.get_style_context()->add_class("permissions-frame");
  core::addWidgetCss(tableFrame_, ".permissions-frame { border: 1px solid " + core::cssColor(scheme.outlineVariant) +
                                      "; border-radius: 8px; }");
  store_ = Gtk::TreeStore::create(columns_);
  table_.set_model(store_);
  table_.set_name("permissions_table");
  table_.set_grid_lines(Gtk::TREE_VIEW_GRID_LINES_BOTH);
  table_.set_enable_search(false);
  nameColumn(table_);
  boxColumns(table_, false);
  auto* bin = Gtk::manage(new PermissionsBinCell());
  int binAt = table_.append_column("", *bin) - 1;
  table_.get_column(binAt)->add_attribute(bin->property_sensitive(), columns_.removable);
  bin->onActivate = [this](const Glib::ustring& path) { onRemove(path); };
  tableFrame_.pack_start(table_, Gtk::PACK_SHRINK);
  empty_.set_name("permissions_empty");
  empty_.set_margin_top(48);
  empty_.set_margin_bottom(48);
  empty_.get_style_context()->add_class("body-medium");
  core::addWidgetCss(empty_, "label { color: " + core::cssColor(scheme.secondary) + "; }");
  empty_.set_no_show_all(true);
  tableFrame_.pack_start(empty_, Gtk::PACK_SHRINK);
  content_.pack_start(tableFrame_, Gtk::PACK_SHRINK);

  // The associated contents, when there are any.
  associatedSection_.set_name("permissions_associated");
  auto* titleRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  auto* titles = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  auto* heading = Gtk::manage(new Gtk::Label(t_.associatedHeading));
  heading->get_style_context()->add_class("title-large");
  heading->set_xalign(0);
  auto* line = Gtk::manage(new Gtk::Label(t_.associatedLine));
  line->set_xalign(0);
  core::addWidgetCss(*line, "label { color: " + core::cssColor(scheme.outline) + "; }");
  titles->pack_start(*heading, Gtk::PACK_SHRINK);
  titles->pack_start(*line, Gtk::PACK_SHRINK);
  titleRow->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  {
    core::LoadedLocalizations texts;
    texts.add(core::lookupCoreLocalizations(context_.portuguese ? core::Locale("pt", "PT") : core::Locale("en", "GB")));
    search_ = Gtk::manage(new core::SearchWidget(
        core::SearchWidgetStyle::outlined,
        [this](const std::string&) {
          if (state_.isLoaded()) fillAssociated(*state_.model);
        },
        false, texts));
  }
  search_->set_name("permissions_associated_search");
  search_->set_size_request(300, -1);
  search_->set_valign(Gtk::ALIGN_CENTER);
  search_->set_hexpand(false);
  search_->set_halign(Gtk::ALIGN_END);
  titleRow->pack_end(*search_, Gtk::PACK_SHRINK);
  associatedSection_.pack_start(*titleRow, Gtk::PACK_SHRINK);
  auto* associatedFrame = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  associatedFrame->get_style_context()->add_class("permissions-frame");
  core::addWidgetCss(*associatedFrame,
                     ".permissions-frame { border: 1px solid " + core::cssColor(scheme.outlineVariant) +
                         "; border-radius: 8px; }");
  associatedStore_ = Gtk::TreeStore::create(columns_);
  associated_.set_model(associatedStore_);
  associated_.set_name("permissions_associated_table");
  associated_.set_grid_lines(Gtk::TREE_VIEW_GRID_LINES_BOTH);
  associated_.set_enable_search(false);
  nameColumn(associated_);
  boxColumns(associated_, true);
  associatedFrame->pack_start(associated_, Gtk::PACK_SHRINK);
  associatedEmpty_.set_name("permissions_associated_empty");
  associatedEmpty_.set_margin_top(48);
  associatedEmpty_.set_margin_bottom(48);
  core::addWidgetCss(associatedEmpty_, "label { color: " + core::cssColor(scheme.secondary) + "; }");
  associatedEmpty_.set_no_show_all(true);
  associatedFrame->pack_start(associatedEmpty_, Gtk::PACK_SHRINK);
  associatedSection_.pack_start(*associatedFrame, Gtk::PACK_SHRINK);
  associatedSection_.set_margin_top(16);
  content_.pack_start(associatedSection_, Gtk::PACK_SHRINK);
  // The user's own openings and closings of artifact rows.
  associated_.signal_row_expanded().connect([this](const Gtk::TreeModel::iterator& it, const Gtk::TreeModel::Path&) {
    if (!filling_) expanded_[Glib::ustring((*it)[columns_.composite])] = true;
  });
  associated_.signal_row_collapsed().connect([this](const Gtk::TreeModel::iterator& it, const Gtk::TreeModel::Path&) {
    if (!filling_) expanded_[Glib::ustring((*it)[columns_.composite])] = false;
  });

  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  content_.set_margin_end(8);
  scroll_.add(content_);
  page_.pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);

  spinner_.set_size_request(48, 48);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.start();
  body_.add(spinner_, "progress");
  body_.add(page_, "tabs");
  body_.set_visible_child("progress");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);

  // The header rows are at least 56 high.
  for (auto* view : {&table_, &associated_}) {
    for (auto* column : view->get_columns()) {
      if (auto* button = column->get_button()) core::addWidgetCss(*button, "button { min-height: 56px; }");
    }
    // Not while the view is being laid out: the new widths lay it out once more.
    std::weak_ptr<bool> alive = alive_;
    view->signal_size_allocate().connect(
        [view, alive](Gtk::Allocation& allocation) {
          const int width = allocation.get_width();
          Glib::signal_idle().connect_once([view, alive, width] {
            if (auto live = alive.lock(); live && *live) shareColumnWidths(*view, width);
          });
        },
        false);
  }
  connectHandler(save_->signal_clicked(), [this] {
    if (bloc_ && state_.isLoaded() && state_.model->hasChangesInPermissions()) bloc_->add<SavePermissionChangesEvent>();
  });
  connectHandler(add_->signal_clicked(), [this] {
    if (!bloc_ || selection_.empty()) return;
    std::vector<ReceiverId> ids;
    for (const auto& chosen : selection_) ids.push_back(chosen.id);
    setSelection({});
    bloc_->add<AddPermissionReceiversEvent>(ids);
  });
  show_all();
  associatedSection_.hide();
  save_->set_sensitive(false);
  add_->set_sensitive(false);
  showTab(ArtifactsPermissionsTabs::users);

  if (context_.bloc) {
    bloc_ = context_.bloc;
    subscription_ = bloc_->stream().listen([this](PermissionsScreenState state) { render(state); });
    return;
  }
  bloc_ = std::make_shared<AuthControllerManageArtifactPermissionsBloc>(context_.management);
  subscription_ = bloc_->stream().listen([this](PermissionsScreenState state) { render(state); });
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
  if (bloc_ && bloc_ != context_.bloc) bloc_->close().ignore();
}

Gtk::Button& ManageArtifactPermissionsScreen::saveButton() { return *save_; }
Gtk::Button& ManageArtifactPermissionsScreen::addButton() { return *add_; }
Gtk::Entry& ManageArtifactPermissionsScreen::associatedSearch() { return search_->entry(); }

core::OneValueFilterView* ManageArtifactPermissionsScreen::allReceiversSelector(ArtifactPermissionType type) const {
  for (const auto& [t, selector] : selectorWidgets_) {
    if (t == type) return selector;
  }
  return nullptr;
}

bool ManageArtifactPermissionsScreen::allReceiversSelectorEnabled(ArtifactPermissionType type) const {
  for (std::size_t i = 0; i < selectorWidgets_.size(); ++i) {
    if (selectorWidgets_[i].first == type) return selectorEnabled_[i];
  }
  return false;
}

void ManageArtifactPermissionsScreen::render(const PermissionsScreenState& state) {
  const bool wasLoaded = state_.isLoaded();
  state_ = state;
  // Later states carry the same message on: it is shown once, when its time is new.
  if (state.errorMessage && !(shownError_ && shownError_->time == state.errorMessage->time)) {
    core::showErrorSnackBar(*this, state.errorMessage->message);
  }
  shownError_ = state.errorMessage;
  if (!state.isLoaded()) {
    title_.set_text(t_.title);
    publicChip_.hide();
    save_->set_sensitive(false);
    body_.set_visible_child("progress");
    return;
  }
  const auto& model = *state.model;
  const auto& main = model.selectedPermissions.mainArtifact();
  title_.set_text(t_.title + " \"" + main.artifactMetadata().name() + "\"");
  publicChip_.set_visible(main.isPublic());
  save_->set_sensitive(model.hasChangesInPermissions());
  if (!wasLoaded) body_.set_visible_child("tabs");
  pruneSelection(model);
  // Without share on the main artifact the picker is dimmed and deaf.
  setDisabled(pickerRow_, !hasSharePermission(model.currentUserPermissions.getPermissionsForArtifact(main.coordinateId())));
  refreshPicker();
  fillSelectors(model);
  fillMain(model);
  fillAssociated(model);
}

void ManageArtifactPermissionsScreen::showTab(ArtifactsPermissionsTabs tab) {
  tab_ = tab;
  filling_ = true;
  usersTab_.set_active(tab == ArtifactsPermissionsTabs::users);
  rolesTab_.set_active(tab == ArtifactsPermissionsTabs::rolesAndGroups);
  filling_ = false;
  // Each tab has its own picker: the choices of the other one go.
  selection_.clear();
  refreshPicker();
  if (!state_.isLoaded()) return;
  fillMain(*state_.model);
  fillAssociated(*state_.model);
}

std::vector<PermissionReceiverToAddAdapterModel> ManageArtifactPermissionsScreen::candidates() const {
  if (!state_.isLoaded()) return {};
  auto list = tab_ == ArtifactsPermissionsTabs::users ? state_.model->usersNotInPermissionReceivers()
                                                      : state_.model->allRolesAndGroupsNotInPermissionReceivers();
  // Keyed by id: a later candidate of an id already offered takes the earlier one's place.
  std::vector<PermissionReceiverToAddAdapterModel> out;
  for (auto& c : list) {
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& o) { return o.id == c.id; });
    if (it != out.end()) {
      *it = std::move(c);
    } else {
      out.push_back(std::move(c));
    }
  }
  return out;
}

void ManageArtifactPermissionsScreen::setSelection(std::vector<PermissionReceiverToAddAdapterModel> selection) {
  selection_ = std::move(selection);
  refreshPicker();
}

void ManageArtifactPermissionsScreen::refreshPicker() {
  std::string shown;
  for (const auto& c : selection_) shown += (shown.empty() ? "" : ", ") + c.name;
  const auto& scheme = core::mainTheme().colorScheme;
  if (shown.empty()) {
    fieldText_.set_text(tab_ == ArtifactsPermissionsTabs::users ? t_.userField : t_.rolesField);
    core::addWidgetCss(fieldText_, "label { color: " + core::cssColor(scheme.onSurfaceVariantOrOnSurface()) + "; }");
  } else {
    fieldText_.set_text(shown);
  }
  if (add_) add_->set_sensitive(!selection_.empty());
}

void ManageArtifactPermissionsScreen::pruneSelection(const PermissionsScreenModel& model) {
  if (selection_.empty()) return;
  const auto& receivers = model.selectedPermissions.permissionReceiversById();
  std::vector<PermissionReceiverToAddAdapterModel> kept;
  for (const auto& c : selection_) {
    if (!receivers.contains(c.id)) kept.push_back(c);
  }
  if (kept.size() != selection_.size()) selection_ = std::move(kept);
}

void ManageArtifactPermissionsScreen::openPicker() {
  if (!state_.isLoaded()) return;
  const auto offered = candidates();
  std::vector<core::MultiSelectOption> options;
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    options.push_back({offered[i].name, offered[i].extraInformation});
    if (std::find(selection_.begin(), selection_.end(), offered[i]) != selection_.end()) chosen.push_back(i);
  }
  picker_.reset(new core::MultiSelectPopover(field_, std::move(options), t_.search, t_.select,
                                             [this, offered](std::vector<std::size_t> ticked) {
                                               std::vector<PermissionReceiverToAddAdapterModel> picked;
                                               for (auto i : ticked) picked.push_back(offered[i]);
                                               setSelection(std::move(picked));
                                             }));
  g_object_ref(picker_->gobj());
  picker_->set_name("permissions_picker");
  picker_->setChosen(chosen);
  picker_->setEmptyTexts(t_.noResults, tab_ == ArtifactsPermissionsTabs::users ? t_.allUsersAdded : t_.allRolesAdded);
  picker_->set_size_request(300, -1);
  // The field's arrow points up while its list is open.
  fieldArrow_->setIcon(core::IconData{kArrowDropUp, core::kOutlinedSymbolsFont, std::nullopt});
  std::weak_ptr<bool> alive = alive_;
  picker_->signal_closed().connect([this, alive] {
    auto living = alive.lock();
    if (living && *living) fieldArrow_->setIcon(core::IconData{kArrowDropDown, core::kOutlinedSymbolsFont, std::nullopt});
  });
  picker_->popup();
}

void ManageArtifactPermissionsScreen::fillSelectors(const PermissionsScreenModel& model) {
  const auto& main = model.selectedPermissions.mainArtifact();
  const auto mine = model.currentUserPermissions.getPermissionsForArtifact(main.coordinateId());
  for (std::size_t i = 0; i < selectorWidgets_.size(); ++i) {
    const auto type = selectorWidgets_[i].first;
    auto* selector = selectorWidgets_[i].second;
    selector->setSelected(givenToAllReceivers(main, type) ? std::optional<int>(0) : std::nullopt);
    // The selector needs its own type and share.
    selectorEnabled_[i] = mine.count(type) > 0 && hasSharePermission(mine);
    setDisabled(*selector, !selectorEnabled_[i]);
  }
}

void ManageArtifactPermissionsScreen::fillMain(const PermissionsScreenModel& model) {
  const auto& artifact = model.selectedPermissions.mainArtifact();
  store_->clear();
  shownReceivers_.clear();
  auto roots = filterPermissionReceivers(tab_, model.selectedPermissions.permissionReceiversTree());
  auto sorted = sortPermissionReceivers(roots, artifact.coordinateId());
  std::function<void(const ReceiverNode&, const Gtk::TreeRow*, int, const std::vector<ReceiverId>&)> put =
      [&](const ReceiverNode& node, const Gtk::TreeRow* parent, int depth, const std::vector<ReceiverId>& path) {
        Gtk::TreeRow row = parent ? *store_->append(parent->children()) : *store_->append();
        const auto& receiver = node->data;
        auto own = path;
        own.push_back(receiver.id);
        putReceiverColumns(row, receiver, artifact, model.currentUserPermissions, own, depth);
        row[columns_.removable] =
            !ArtifactPermissionsCheckerHelper(receiver, artifact, model.currentUserPermissions).shouldDisableDeleteAction();
        row[columns_.shown] = static_cast<int>(shownReceivers_.size());
        shownReceivers_.push_back(receiver);
        for (const auto& child : node->children) put(child, &row, depth + 1, own);
      };
  for (const auto& node : sorted) put(node, nullptr, 0, {ReceiverId(artifact.coordinateId())});
  // Every row whose receiver has an entry on the main artifact shows open, on every redraw.
  const auto entries = artifact.permissionsForReceivers();
  for (const auto& row : store_->children()) {
    const bool everyone = row[columns_.everyone];
    const gint64 receiverValue = row[columns_.receiver];
    ReceiverId id = everyone ? ReceiverId{} : ReceiverId{Tsid(receiverValue)};
    if (entries.contains(id)) table_.expand_row(store_->get_path(row), false);
  }
  const bool none = sorted.empty();
  empty_.set_text(tab_ == ArtifactsPermissionsTabs::users ? t_.noUsers : t_.noRoles);
  empty_.set_visible(none);
}

void ManageArtifactPermissionsScreen::putReceiverColumns(const Gtk::TreeRow& row,
                                                          const PermissionReceiverModel& receiver,
                                                          const ArtifactPermissionsModel& artifact,
                                                          const CurrentUserPermissionsModel& current,
                                                          const std::vector<ReceiverId>& own, int depth) {
  const ArtifactPermissionsCheckerHelper checker(receiver, artifact, current);
  const auto held = artifact.permissionsOf(receiver.id);
  const bool derived = artifact.derivedEntries().count(receiver.id) > 0;
  row[columns_.name] = receiver.name;
  row[columns_.owner] = receiver.isOwnerOf(artifact.coordinateId()) ? t_.owner : "";
  row[columns_.composite] = createCompositeId(own);
  row[columns_.isArtifact] = false;
  row[columns_.view] = held.count(ArtifactPermissionType::view) > 0;
  row[columns_.edit] = held.count(ArtifactPermissionType::edit) > 0;
  row[columns_.share] = held.count(ArtifactPermissionType::share) > 0;
  const bool general = !checker.shouldDisableGeneralActions();
  row[columns_.changeable] = general;
  // A group that holds its entry only through its roles in groups is changed through them.
  row[columns_.viewChangeable] = general && !derived && !checker.shouldDisablePermissionCheckbox(ArtifactPermissionType::view);
  row[columns_.editChangeable] = general && !derived && !checker.shouldDisablePermissionCheckbox(ArtifactPermissionType::edit);
  row[columns_.shareChangeable] = general && !derived && !checker.shouldDisablePermissionCheckbox(ArtifactPermissionType::share);
  row[columns_.everyone] = !receiver.id.has_value();
  row[columns_.avatar] = receiver.withAvatar;
  row[columns_.receiver] = receiver.id ? receiver.id->toLong() : 0;
  row[columns_.artifact] = artifact.coordinateId().toLong();
  row[columns_.depth] = depth;
}

void ManageArtifactPermissionsScreen::fillAssociated(const PermissionsScreenModel& model) {
  const auto& trees = model.selectedPermissions.associatedArtifacts();
  associatedSection_.set_visible(!trees.empty());
  if (trees.empty()) return;
  filling_ = true;
  associatedStore_->clear();
  const std::string search = search_->entry().get_text();
  const auto shown = pruneArtifactTrees(trees, search);
  const auto roots = filterPermissionReceivers(tab_, model.selectedPermissions.permissionReceiversTree());
  const auto& current = model.currentUserPermissions;
  std::vector<Gtk::TreeModel::Path> toOpen;
  std::function<void(const ReceiverNode&, const ArtifactPermissionsModel&, const Gtk::TreeRow&, int,
                     const std::vector<ReceiverId>&)>
      putReceiver = [&](const ReceiverNode& node, const ArtifactPermissionsModel& artifact, const Gtk::TreeRow& parent,
                        int depth, const std::vector<ReceiverId>& path) {
        Gtk::TreeRow row = *associatedStore_->append(parent.children());
        const auto& receiver = node->data;
        auto own = path;
        own.push_back(receiver.id);
        putReceiverColumns(row, receiver, artifact, current, own, depth);
        row[columns_.removable] = false;
        if (expanded_[createCompositeId(own)]) toOpen.push_back(associatedStore_->get_path(row));
        for (const auto& child : node->children) putReceiver(child, artifact, row, depth + 1, own);
      };
  std::function<void(const ArtifactNode&, const Gtk::TreeRow*, int, const std::vector<ReceiverId>&)> putArtifact =
      [&](const ArtifactNode& node, const Gtk::TreeRow* parent, int depth, const std::vector<ReceiverId>& parents) {
        Gtk::TreeRow row = parent ? *associatedStore_->append(parent->children()) : *associatedStore_->append();
        const auto& artifact = node->data;
        auto path = parents;
        path.push_back(ReceiverId(artifact.coordinateId()));
        const auto mine = current.getPermissionsForArtifact(artifact.coordinateId());
        row[columns_.name] = artifact.artifactMetadata().name();
        row[columns_.owner] = "";
        row[columns_.composite] = createCompositeId(path);
        row[columns_.isArtifact] = true;
        row[columns_.avatar] = false;
        row[columns_.changeable] = true;
        row[columns_.viewChangeable] = false;
        row[columns_.editChangeable] = false;
        row[columns_.shareChangeable] = false;
        Gtk::TreeModelColumn<Glib::ustring>* labels[3] = {&columns_.viewAll, &columns_.editAll, &columns_.shareAll};
        Gtk::TreeModelColumn<bool>* enabled[3] = {&columns_.viewAllEnabled, &columns_.editAllEnabled, &columns_.shareAllEnabled};
        for (int i = 0; i < 3; ++i) {
          row[*labels[i]] = givenToAllReceivers(artifact, kPermissionColumnTypes[i]) ? t_.all : t_.restricted;
          row[*enabled[i]] = mine.count(kPermissionColumnTypes[i]) > 0 && hasSharePermission(mine);
        }
        row[columns_.artifact] = artifact.coordinateId().toLong();
        row[columns_.depth] = depth;
        // A search opens every artifact row of a match.
        if (!core::normalize(search).empty()) expanded_[createCompositeId(path)] = true;
        if (expanded_[createCompositeId(path)]) toOpen.push_back(associatedStore_->get_path(row));
        for (const auto& receiver : sortPermissionReceivers(roots, artifact.coordinateId())) {
          putReceiver(receiver, artifact, row, depth + 1, path);
        }
        for (const auto& child : node->children) putArtifact(child, &row, depth + 1, path);
      };
  for (const auto& tree : shown) putArtifact(tree.root(), nullptr, 0, {});
  for (const auto& path : toOpen) associated_.expand_to_path(path);
  filling_ = false;
  const bool noMatch = shown.empty();
  associatedEmpty_.set_text(t_.noResults);
  associatedEmpty_.set_visible(noMatch);
}

std::vector<ManageArtifactPermissionsScreen::ShownRow> ManageArtifactPermissionsScreen::shownRows() const {
  std::vector<ShownRow> out;
  std::function<void(const Gtk::TreeNodeChildren&)> walk = [&](const Gtk::TreeNodeChildren& rows) {
    for (const auto& row : rows) {
      ShownRow shown;
      shown.name = Glib::ustring(row[columns_.name]);
      shown.depth = row[columns_.depth];
      shown.view = row[columns_.view];
      shown.edit = row[columns_.edit];
      shown.share = row[columns_.share];
      shown.changeable = row[columns_.changeable];
      shown.viewChangeable = row[columns_.viewChangeable];
      shown.editChangeable = row[columns_.editChangeable];
      shown.shareChangeable = row[columns_.shareChangeable];
      shown.removable = row[columns_.removable];
      shown.owner = !Glib::ustring(row[columns_.owner]).empty();
      out.push_back(shown);
      walk(row.children());
    }
  };
  walk(store_->children());
  return out;
}

std::vector<std::pair<std::string, int>> ManageArtifactPermissionsScreen::shownAssociatedRows() const {
  std::vector<std::pair<std::string, int>> out;
  std::function<void(const Gtk::TreeNodeChildren&)> walk = [&](const Gtk::TreeNodeChildren& rows) {
    for (const auto& row : rows) {
      out.emplace_back(Glib::ustring(row[columns_.name]), int(row[columns_.depth]));
      if (const_cast<Gtk::TreeView&>(associated_).row_expanded(associatedStore_->get_path(row))) walk(row.children());
    }
  };
  walk(associatedStore_->children());
  return out;
}

namespace {
std::optional<Gtk::TreeModel::Path> nthPath(const Glib::RefPtr<Gtk::TreeStore>& store, std::size_t index) {
  std::size_t seen = 0;
  std::optional<Gtk::TreeModel::Path> found;
  store->foreach_path([&](const Gtk::TreeModel::Path& path) {
    if (seen++ == index) {
      found = path;
      return true;
    }
    return false;
  });
  return found;
}
}  // namespace

void ManageArtifactPermissionsScreen::toggle(std::size_t index, int column) {
  auto found = nthPath(store_, index);
  if (!found) return;
  auto row = *store_->get_iter(*found);
  Gtk::TreeModelColumn<bool>* changeable[3] = {&columns_.viewChangeable, &columns_.editChangeable,
                                               &columns_.shareChangeable};
  if (!row[*changeable[column]]) return;
  onToggled(table_, found->to_string(), column);
}

void ManageArtifactPermissionsScreen::askToRemove(std::size_t index) {
  if (auto found = nthPath(store_, index)) onRemove(found->to_string());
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
  // The description in the medium body style, 422 wide.
  auto* description = Gtk::manage(new Gtk::Label(texts.description));
  description->get_style_context()->add_class("body-medium");
  description->set_line_wrap(true);
  description->set_max_width_chars(1);
  description->set_xalign(0);
  description->set_size_request(422, -1);
  options.messageWidget = description;
  options.cancelLabel = t_.cancel;
  options.confirmLabel = t_.confirm;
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

void ManageArtifactPermissionsScreen::onToggled(Gtk::TreeView& view, const Glib::ustring& path, int column) {
  if (!bloc_ || !state_.isLoaded()) return;
  auto store = &view == &table_ ? store_ : associatedStore_;
  auto iter = store->get_iter(path);
  if (!iter) return;
  auto row = *iter;
  if (row[columns_.isArtifact]) return;
  Gtk::TreeModelColumn<bool>* changeable[3] = {&columns_.viewChangeable, &columns_.editChangeable,
                                               &columns_.shareChangeable};
  if (!row[*changeable[column]]) return;
  bool everyone = row[columns_.everyone];
  gint64 receiverValue = row[columns_.receiver];
  ReceiverId receiver = everyone ? ReceiverId{} : ReceiverId{Tsid(receiverValue)};
  Gtk::TreeModelColumn<bool>* boxes[3] = {&columns_.view, &columns_.edit, &columns_.share};
  bool ticked = row[*boxes[column]];
  const gint64 artifactValue = row[columns_.artifact];
  const Tsid artifact(artifactValue);
  if (ticked) {
    bloc_->add<RemovePermissionEvent>(artifact, receiver, kPermissionColumnTypes[column]);
  } else {
    bloc_->add<AddPermissionEvent>(artifact, receiver, kPermissionColumnTypes[column]);
  }
}

void ManageArtifactPermissionsScreen::onAllReceivers(Gtk::TreeView& view, const Glib::ustring& path, int column,
                                                     const Glib::ustring& chosen) {
  if (!bloc_ || !state_.isLoaded()) return;
  auto store = &view == &table_ ? store_ : associatedStore_;
  auto iter = store->get_iter(path);
  if (!iter || !bool((*iter)[columns_.isArtifact])) return;
  Gtk::TreeModelColumn<bool>* enabled[3] = {&columns_.viewAllEnabled, &columns_.editAllEnabled, &columns_.shareAllEnabled};
  if (!(*iter)[*enabled[column]]) return;
  const gint64 artifactValue = (*iter)[columns_.artifact];
  const Tsid artifact(artifactValue);
  // Posted also when the option is the one already shown.
  if (chosen == t_.all) {
    bloc_->add<AddPermissionToAllReceiversEvent>(artifact, kPermissionColumnTypes[column]);
  } else if (chosen == t_.restricted) {
    bloc_->add<RemovePermissionToAllReceiversEvent>(artifact, kPermissionColumnTypes[column]);
  }
}

void ManageArtifactPermissionsScreen::goBack() {
  // Unsaved changes are dropped without a question.
  if (context_.onBack) context_.onBack();
}

}  // namespace veltra::authentication_controller
