#include "veltra/dossier/dossier_view.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/ui/keys.h"

namespace veltra::dossier {

namespace {

constexpr std::uint32_t kFolderIcon = 0xE2C7;
constexpr std::uint32_t kSearchIcon = 0xE8B6;
constexpr std::uint32_t kNoArtifactsIcon = 0xE66D;
constexpr std::uint32_t kChevronRight = 0xE5CC;
constexpr std::uint32_t kExpandMore = 0xE5CF;
constexpr std::uint32_t kArtifactIcon = 0xE873;
constexpr int kSheetWidth = 600;
constexpr int kSheetSlideMs = 200;
constexpr int kPageMargin = 24;
constexpr int kMaxDividerNameLength = 70;
constexpr int kIndent = 24;

Gtk::Label* text(const std::string& value, const char* cssClass = nullptr) {
  auto* label = Gtk::manage(new Gtk::Label(value));
  label->set_line_wrap(true);
  label->set_xalign(0);
  if (cssClass) label->get_style_context()->add_class(cssClass);
  return label;
}

std::vector<DividerDto> oldestFirst(std::vector<DividerDto> dividers) {
  std::stable_sort(dividers.begin(), dividers.end(),
                   [](const DividerDto& a, const DividerDto& b) { return a.creationDate < b.creationDate; });
  return dividers;
}

std::string messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace

DossierSections dossierSections(const std::vector<DividerDto>& dividers, const std::string& searchText,
                                const std::optional<std::vector<std::string>>& tagNames) {
  std::vector<DividerDto> modules;
  std::vector<DividerDto> users;
  for (const auto& d : dividers) (d.isModuleDivider() ? modules : users).push_back(d);
  return DossierSections{oldestFirst(filterDividers(modules, searchText, tagNames)),
                         oldestFirst(filterDividers(users, searchText, tagNames))};
}

std::vector<std::string> dossierTagOptions(const std::vector<DividerDto>& dividers) {
  std::vector<std::string> names;
  for (const auto& d : dividers) {
    for (const auto& a : d.allArtifacts()) {
      for (const auto& tag : a.tags) {
        if (std::find(names.begin(), names.end(), tag.displayName) == names.end()) names.push_back(tag.displayName);
      }
    }
  }
  return names;
}

DossierView::DossierView(std::shared_ptr<DossierServicePrivate> service,
                         std::shared_ptr<const core::LoadedLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), service_(std::move(service)), texts_(std::move(texts)) {
  dossier_ = DossierLocalizations::of(*texts_);
  set_name("dossier");
  set_margin_start(kPageMargin);
  set_margin_end(kPageMargin);
  set_margin_top(kPageMargin);
  set_can_focus(true);
  add_events(Gdk::KEY_PRESS_MASK);

  search_ = std::make_shared<core::TextController>("");
  auto* searchBar = Gtk::manage(new core::SearchBarWidget(search_, *texts_));
  searchBar->entry().set_name("dossier_search_field");
  std::weak_ptr<bool> alive = alive_;
  searchListener_ = search_->addListener([this, alive] {
    if (alive.lock()) render();
  });
  auto* create = Gtk::manage(new core::PrimaryButton(t().createDivider(), [this] { openCreateSheet(); }));
  create->set_name("dossier_create_divider_button");
  create->set_size_request(-1, 40);
  createButton_ = create;
  auto* header = Gtk::manage(new core::SharedTopBar(t().dossier(), searchBar, {create}));
  header->set_size_request(-1, 48);
  pack_start(*header, false, false);

  tagsRow_.set_name("dossier_tags_filter");
  tagsRow_.set_no_show_all(true);
  pack_start(tagsRow_, false, false);

  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(content_);
  pack_start(*scroll, true, true);
  render();
}

DossierView::~DossierView() {
  *alive_ = false;
  search_->removeListener(searchListener_);
}

void DossierView::reload() {
  std::weak_ptr<bool> alive = alive_;
  service_->initializeUserRoleCache().ignore();
  service_->getAllDividers().onComplete([this, alive](const Future<std::vector<DividerDto>>& done) {
    if (!alive.lock()) return;
    if (done.hasError()) {
      showError(messageOf(done.errorPtr()));
      return;
    }
    dividers_ = done.result();
    loaded_ = true;
    render();
  });
}

void DossierView::showError(const std::string& message) {
  try {
    core::FloatingSnackBar::showWithType(*this, message, core::SnackBarType::error);
  } catch (const std::logic_error&) {
    core::FloatingSnackBar::showWithTypeGlobal(message);
  }
}

void DossierView::toggle(Tsid dividerId) {
  if (!expanded_.erase(dividerId)) expanded_.insert(dividerId);
  render();
}

Gtk::Widget* DossierView::panel(std::uint32_t icon, int iconSize, const std::string& title,
                                const std::string& subtitle, const std::string& key, const char* titleClass,
                                const char* subtitleClass) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  box->set_name(key);
  box->set_size_request(-1, 285);
  auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  inner->set_valign(Gtk::ALIGN_CENTER);
  inner->set_vexpand(true);
  inner->pack_start(*Gtk::manage(new core::IconLabel(core::IconData{icon, core::kOutlinedSymbolsFont, std::nullopt},
                                                     iconSize)),
                    false, false);
  auto* heading = text(title, titleClass);
  heading->set_xalign(0.5);
  inner->pack_start(*heading, false, false);
  auto* below = text(subtitle, subtitleClass);
  below->set_xalign(0.5);
  below->set_justify(Gtk::JUSTIFY_CENTER);
  inner->pack_start(*below, false, false);
  box->pack_start(*inner, true, true);
  return box;
}

void DossierView::renderTagOptions() {
  auto options = dossierTagOptions(dividers_);
  bool visible = loaded_ && !dividers_.empty();
  if (options != tagOptions_ || tagsRow_.get_children().empty()) {
    tagOptions_ = options;
    for (auto* child : tagsRow_.get_children()) tagsRow_.remove(*child);
    tagsRow_.pack_start(*text(t().tags(), "title-small"), false, false);
    for (const auto& name : tagOptions_) {
      auto* option = Gtk::manage(new Gtk::ToggleButton(name));
      option->set_name("dossier_tag_option:" + name);
      option->set_active(tagFilter_.count(name) > 0);
      std::weak_ptr<bool> alive = alive_;
      option->signal_toggled().connect([this, alive, option, name] {
        if (!alive.lock()) return;
        if (option->get_active()) {
          tagFilter_.insert(name);
        } else {
          tagFilter_.erase(name);
        }
        render();
      });
      tagsRow_.pack_start(*option, false, false);
    }
  }
  if (visible) {
    for (auto* child : tagsRow_.get_children()) child->show();
    tagsRow_.show();
  } else {
    tagsRow_.hide();
  }
}

void DossierView::render() {
  createButton_->set_sensitive(loaded_);
  renderTagOptions();
  // Managed children go with their removal.
  for (auto* child : content_.get_children()) content_.remove(*child);
  Gtk::Widget* shown = nullptr;
  if (!loaded_) {
    auto* spinner = Gtk::manage(new Gtk::Spinner());
    spinner->set_name("dossier_loading");
    spinner->set_size_request(48, 48);
    spinner->start();
    shown = spinner;
  } else if (dividers_.empty()) {
    shown = panel(kFolderIcon, 80, t().createDivider(), t().toAddADivider(), "dossier_empty", "display-small",
                  "title-large");
  } else {
    std::optional<std::vector<std::string>> tags;
    if (!tagFilter_.empty()) tags = std::vector<std::string>(tagFilter_.begin(), tagFilter_.end());
    auto sections = dossierSections(dividers_, search_->text(), tags);
    if (sections.moduleDividers.empty() && sections.userDividers.empty()) {
      shown = panel(kSearchIcon, 80, t().noResults(), t().noResultsDescription(), "dossier_no_results",
                    "display-small", "title-large");
    } else {
      auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
      list->set_name("dossier_list");
      auto section = [&](const std::string& title, const std::vector<DividerDto>& dividers, const char* key) {
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
        box->set_name(key);
        box->pack_start(*text(title, "title-small"), false, false);
        for (const auto& d : dividers) box->pack_start(*dividerCard(d), false, false);
        list->pack_start(*box, false, false);
      };
      if (!sections.moduleDividers.empty()) {
        section(t().defaultDividers(), sections.moduleDividers, "dossier_default_dividers");
      }
      if (!sections.moduleDividers.empty() && !sections.userDividers.empty()) {
        auto* rule = Gtk::manage(new Gtk::Separator());
        rule->set_name("dossier_section_rule");
        rule->set_margin_top(8);
        rule->set_margin_bottom(8);
        list->pack_start(*rule, false, false);
      }
      if (!sections.userDividers.empty()) {
        section(t().userDividers(), sections.userDividers, "dossier_user_dividers");
      }
      shown = list;
    }
  }
  content_.pack_start(*shown, false, false);
  content_.show_all();
}

Gtk::Widget* DossierView::dividerCard(const DividerDto& divider) {
  std::string id = divider.id.toDecimal();
  bool open = expanded_.count(divider.id) > 0;
  auto* frame = Gtk::manage(new Gtk::Frame());
  frame->set_name("dossier_divider:" + id);
  frame->set_shadow_type(open ? Gtk::SHADOW_IN : Gtk::SHADOW_NONE);
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  frame->add(*column);

  auto* row = Gtk::manage(new Gtk::Button());
  row->set_name("dossier_divider_row:" + id);
  row->set_relief(Gtk::RELIEF_NONE);
  auto* title = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  auto* arrow = Gtk::manage(new core::IconLabel(open ? kExpandMore : kChevronRight, 24));
  arrow->set_name("dossier_divider_expand:" + id);
  title->pack_start(*arrow, false, false);
  auto* name = text(divider.name(), "body-large");
  name->set_line_wrap(false);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_tooltip_text(divider.name());
  title->pack_start(*name, true, true);
  row->add(*title);
  Tsid dividerId = divider.id;
  row->signal_clicked().connect([this, dividerId] { toggle(dividerId); });
  column->pack_start(*row, false, false);
  if (open) {
    auto* body = dividerBody(divider);
    body->set_margin_start(16);
    body->set_margin_end(16);
    body->set_margin_bottom(12);
    column->pack_start(*body, false, false);
  }
  return frame;
}

Gtk::Widget* DossierView::dividerBody(const DividerDto& divider) {
  auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  body->set_name("dossier_divider_body:" + divider.id.toDecimal());
  bool hasFolders = !divider.folders.empty();
  bool hasArtifacts = !divider.notAssociatedArtifacts.empty();
  for (const auto& [rootId, tree] : divider.folders) {
    if (!allArtifactsInFolders(tree).empty()) hasArtifacts = true;
  }
  if (!hasFolders && !hasArtifacts) {
    body->pack_start(*panel(kNoArtifactsIcon, 32, t().noArtifacts(), t().dividerHasNoArtifacts(),
                            "dossier_divider_empty:" + divider.id.toDecimal(), "headline-small", "body-large"),
                     false, false);
    return body;
  }
  for (const auto& tree : sortedRoots(divider.folders)) body->pack_start(*folderRows(tree), false, false);
  if (hasFolders) body->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  auto* unorganized = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  unorganized->set_name("dossier_unorganized:" + divider.id.toDecimal());
  auto* heading = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  heading->pack_start(*Gtk::manage(new core::IconLabel(kFolderIcon, 20)), false, false);
  heading->pack_start(*text(t().unorganized(), "title-medium"), true, true);
  unorganized->pack_start(*heading, false, false);
  for (const auto& a : divider.notAssociatedArtifacts) unorganized->pack_start(*artifactRow(a, 1), false, false);
  body->pack_start(*unorganized, false, false);
  return body;
}

Gtk::Widget* DossierView::folderRows(const FolderTree& tree) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  std::function<void(const persistence::TreeNodePtr<DividerFolderDto>&, int)> walk =
      [&](const persistence::TreeNodePtr<DividerFolderDto>& node, int depth) {
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
        row->set_name("dossier_folder:" + node->data.id.toDecimal());
        row->set_margin_start(depth * kIndent);
        row->pack_start(*Gtk::manage(new core::IconLabel(kFolderIcon, 20)), false, false);
        row->pack_start(*text(node->data.name, "title-medium"), true, true);
        box->pack_start(*row, false, false);
        for (const auto& a : node->data.artifacts) box->pack_start(*artifactRow(a, depth + 1), false, false);
        std::vector<persistence::TreeNodePtr<DividerFolderDto>> children = node->children;
        std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
          return a->data.positionInLevel < b->data.positionInLevel;
        });
        for (const auto& child : children) walk(child, depth + 1);
      };
  walk(tree.root(), 0);
  return box;
}

Gtk::Widget* DossierView::artifactRow(const DividerArtifactDto& artifact, int depth) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  row->set_name("dossier_artifact:" + artifact.artifactCoordinateId.toDecimal());
  row->set_margin_start(depth * kIndent);
  row->pack_start(*Gtk::manage(new core::IconLabel(kArtifactIcon, 20)), false, false);
  row->pack_start(*text(artifact.name, "body-medium"), true, true);
  for (const auto& tag : artifact.tags) {
    auto* chip = text(tag.displayName, "body-small");
    chip->set_line_wrap(false);
    row->pack_end(*chip, false, false);
  }
  return row;
}

bool DossierView::on_key_press_event(GdkEventKey* event) {
  if (!sheetOpen_ && platform::ui::ctrlShortcutOutsideEntry(*this, *event, GDK_KEY_n)) {
    openCreateSheet();
    return true;
  }
  return Gtk::Box::on_key_press_event(event);
}

void DossierView::openCreateSheet() {
  if (sheetOpen_ || !loaded_) return;
  sheetOpen_ = true;
  auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  body->set_margin_start(24);
  body->set_margin_end(24);
  body->pack_start(*text(t().dividerName() + "*", "body-medium"), false, false);
  auto* entry = Gtk::manage(new Gtk::Entry());
  entry->set_name("dossier_create_divider_name");
  entry->set_max_length(kMaxDividerNameLength);
  body->pack_start(*entry, false, false);
  body->pack_start(*text("* " + t().mandatoryFields(), "body-small"), false, false);

  auto handle = std::make_shared<core::SideSheetHandle>();
  auto* save = Gtk::manage(new core::PrimaryButton(t().add()));
  save->set_name("dossier_create_divider_save");
  auto* cancel = Gtk::manage(new core::SecondaryButton(t().cancel(), [handle] { handle->close(); }));
  cancel->set_name("dossier_create_divider_cancel");
  std::weak_ptr<bool> alive = alive_;
  auto submitted = std::make_shared<bool>(false);
  auto submit = [this, alive, entry, handle, submitted] {
    if (!alive.lock() || *submitted) return;
    std::string name = core::trimmedName(entry->get_text());
    if (name.empty()) return;
    *submitted = true;
    handle->close();
    service_->createDivider(name).onComplete([this, alive](const Future<DividerDto>& done) {
      if (!alive.lock()) return;
      if (done.hasError()) {
        showError(messageOf(done.errorPtr()));
        return;
      }
      reload();
    });
  };
  auto refresh = [entry, save, submit] {
    if (core::trimmedName(entry->get_text()).empty()) {
      save->setOnPressed({});
    } else {
      save->setOnPressed(submit);
    }
  };
  entry->signal_changed().connect(refresh);
  entry->signal_activate().connect(submit);
  refresh();

  core::SideSheetOptions options;
  options.header = text(t().createDivider(), "title-large");
  options.body = body;
  options.cancelAction = cancel;
  options.confirmAction = save;
  options.closeButtonKey = "dossier_create_divider_close";
  options.transitionDuration = kSheetSlideMs;
  options.width = kSheetWidth;
  options.onConfirm = submit;
  options.onDismiss = [this, alive] {
    if (alive.lock()) sheetOpen_ = false;
  };
  *handle = core::showModalSideSheet(*this, options);
  entry->grab_focus();
}

Gtk::Widget* buildDossierView(std::shared_ptr<DossierServicePrivate> service, const core::Locale& locale) {
  auto texts = std::make_shared<core::LoadedLocalizations>();
  texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale));
  texts->add<DossierLocalizations>(lookupDossierLocalizations(locale));
  auto* view = Gtk::manage(new DossierView(std::move(service), texts));
  view->reload();
  return view;
}

}  // namespace veltra::dossier
