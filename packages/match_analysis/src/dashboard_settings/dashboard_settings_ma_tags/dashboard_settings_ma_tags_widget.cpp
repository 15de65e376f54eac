#include "veltra/match_analysis/dashboard_settings/dashboard_settings_ma_tags.h"

#include <gtkmm/popover.h>

#include "veltra/core/shared/widgets/icons.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/listbox.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

#include <cstdio>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis {

namespace {

// The lists lie on the module's dark page: neither they nor their rows paint the toolkit's light list ground.
void onThePage(Gtk::Widget& widget) {
  static const Glib::RefPtr<Gtk::CssProvider> css = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data("list, row { background-color: transparent; }");
    return provider;
  }();
  widget.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A list's row opens it through a flat button, whose text the toolkit theme paints in its own dark colour, unread on
// the dark page: the row's texts take the page's text colour.
void readsOnThePage(Gtk::Widget& widget) {
  static const Glib::RefPtr<Gtk::CssProvider> css = [] {
    const std::uint32_t argb = core::altTheme().colorScheme.onSurface.value;
    char colour[32];
    std::snprintf(colour, sizeof colour, "#%06X", argb & 0xFFFFFFu);
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(std::string("button { color: ") + colour + "; }");
    return provider;
  }();
  widget.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

struct TagsTabTexts {
  const char *title, *create, *note, *hierarchies, *cancel, *save, *emptyTitle, *emptyText, *loadFailed;
};
const TagsTabTexts& tagsTabTexts(bool pt) {
  static const TagsTabTexts en{"Define tags", "Create Hierarchy", "Cannot change tag list after creating the first cut.",
                               "Hierarchies", "Cancel", "Save", "Tag list", "You don't have any tag lists yet.",
                               "Unable to load the tag lists."};
  static const TagsTabTexts ptTexts{"Definir etiquetas",
                                    "Criar hierarquia",
                                    "Não é possível trocar a lista de etiquetas após a criação do primeiro corte.",
                                    "Hierarquias",
                                    "Cancelar",
                                    "Guardar",
                                    "Lista de etiquetas",
                                    "Ainda não contém nenhuma lista de etiquetas.",
                                    "Não foi possível carregar as listas de tags."};
  return pt ? ptTexts : en;
}

Gtk::Label* tagsTabLabel(const std::string& text, const char* cssClass, bool bold = false) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  if (bold) {
    label->set_markup("<b>" + Glib::Markup::escape_text(text) + "</b>");
  } else {
    label->set_text(text);
  }
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->get_style_context()->add_class(cssClass);
  return label;
}

}  // namespace

std::string tagCountText(std::size_t n, bool pt) {
  if (n == 1) return pt ? "1 etiqueta" : "1 tag";
  return std::to_string(n) + (pt ? " etiquetas" : " tags");
}

DashboardSettingsMATagsWidget::DashboardSettingsMATagsWidget(std::shared_ptr<MATagsBloc> bloc, bool portuguese,
                                                             std::function<void(Tsid)> onSave,
                                                             std::function<void()> onClose,
                                                             MATagHierarchyDetailsWidget::Confirm confirm)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      bloc_(std::move(bloc)),
      pt_(portuguese),
      onSave_(std::move(onSave)),
      onClose_(std::move(onClose)),
      confirm_(confirm),
      details_(bloc_, portuguese, std::move(confirm)) {
  const auto& t = tagsTabTexts(pt_);
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  stack_.set_transition_duration(150);
  pack_start(stack_, true, true);

  // The lists: title and create button, the note, the lists, Cancel and Save.
  lists_.set_margin_top(24);
  lists_.set_margin_bottom(32);
  lists_.set_margin_start(24);
  lists_.set_margin_end(24);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  header->pack_start(*tagsTabLabel(t.title, "headline-large", true), true, true);
  auto* create = Gtk::make_managed<Gtk::Button>(t.create);
  create->set_name(kCreateKey);
  create->get_style_context()->add_class("primary-button");
  connectHandler(create->signal_clicked(), [this] { bloc_->send(CreateNewMATagsHierarchy{}); });
  header->pack_end(*create, false, false);
  lists_.pack_start(*header, false, false);
  auto* note = tagsTabLabel(t.note, "dim-label");
  note->set_margin_top(24);
  note->set_margin_bottom(32);
  lists_.pack_start(*note, false, false);
  lists_.pack_start(listContent_, true, true);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* cancel = Gtk::make_managed<Gtk::Button>(t.cancel);
  cancel->set_name(kCancelKey);
  cancel->get_style_context()->add_class("secondary-button");
  connectHandler(cancel->signal_clicked(), [this] {
    if (onClose_) onClose_();
  });
  save_.set_label(t.save);
  save_.set_name(kSaveKey);
  save_.get_style_context()->add_class("secondary-button");
  connectHandler(save_.signal_clicked(), [this] {
    if (!selected_ || selected_->type != MATagsHierarchyType::template_) return;
    if (onSave_) onSave_(selected_->id);
  });
  actions->pack_end(save_, false, false);
  actions->pack_end(*cancel, false, false);
  lists_.pack_end(*actions, false, false);
  stack_.add(lists_, "lists");

  // An open list: its editor.
  stack_.add(details_, "details");

  subscription_ = bloc_->stream().listen([this](MATagsState state) { show(state); });
  show_all();
  // Shown all at once, the stack would stand on whichever page became visible first (the editor), and fade from it
  // to the lists when the first state comes.
  stack_.set_visible_child(lists_);
}

DashboardSettingsMATagsWidget::~DashboardSettingsMATagsWidget() {
  *alive_ = false;
  subscription_.cancel().ignore();
}

void DashboardSettingsMATagsWidget::show(const MATagsState& state) {
  const bool details = state.isDetailsFamily();
  const bool ready = state.model.loadStatus() == MATagsLoadStatus::ready;
  if (ready && (details != showingDetails_ || !projectListSeen_)) {
    std::optional<Tsid> projectList;
    for (const auto& [key, list] : state.model.hierarchies()) {
      if (key.type == MATagsHierarchyType::project) {
        projectList = key.id;
        break;
      }
    }
    // Back from the editor without the project's list: it was deleted there.
    if (projectListSeen_ && projectHierarchyId_ && !projectList && onProjectListGone) {
      showingDetails_ = details;
      projectHierarchyId_.reset();
      onProjectListGone();
      return;
    }
    projectHierarchyId_ = projectList;
    projectListSeen_ = true;
  }
  showingDetails_ = details;
  if (details) {
    details_.update(state);
    stack_.set_visible_child("details");
  } else {
    showLists(state.model);
    stack_.set_visible_child("lists");
  }
}

void DashboardSettingsMATagsWidget::showLists(const MATagsBlocModel& model) {
  const auto& t = tagsTabTexts(pt_);
  // The rows are managed: leaving their box ends them.
  optionsMenus_.clear();
  for (auto* child : listContent_.get_children()) listContent_.remove(*child);
  if (model.loadStatus() == MATagsLoadStatus::loading) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    listContent_.pack_start(*spinner, true, true);
  } else if (model.loadStatus() == MATagsLoadStatus::failed) {
    auto* failed = Gtk::make_managed<MALoadError>(t.loadFailed, [this] { bloc_->send(LoadTagHierarchies{}); },
                                                  *lookupMatchAnalysisLocalizations(core::Locale(pt_ ? "pt" : "en")));
    listContent_.pack_start(*failed, true, true);
  } else if (model.hierarchies().empty()) {
    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    empty->set_valign(Gtk::ALIGN_CENTER);
    auto* title = tagsTabLabel(t.emptyTitle, "headline-small");
    title->set_xalign(0.5);
    auto* text = tagsTabLabel(t.emptyText, "dim-label");
    text->set_xalign(0.5);
    empty->pack_start(*title, false, false);
    empty->pack_start(*text, false, false);
    listContent_.pack_start(*empty, true, true);
  } else {
    // Preselect the project's own list once.
    if (!preselected_ && !selected_) {
      for (const auto& [key, list] : model.hierarchies()) {
        if (key.type == MATagsHierarchyType::project) {
          selected_ = key;
          break;
        }
      }
    }
    preselected_ = true;
    Gtk::RadioButton::Group group = noneChosen_.get_group();
    noneChosen_.set_active(true);
    auto* rows = Gtk::make_managed<Gtk::ListBox>();
    onThePage(*rows);
    rows->set_selection_mode(Gtk::SELECTION_NONE);
    auto addRow = [&](const HierarchyId& key, const MATagsHierarchyDto& list, Gtk::ListBox& box) {
      auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
      onThePage(*row);
      row->set_activatable(false);
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      line->set_margin_top(8);
      line->set_margin_bottom(8);
      auto* radio = Gtk::make_managed<Gtk::RadioButton>(group);
      radio->set_name(radioKey(list.id));
      radio->set_active(selected_ && *selected_ == key);
      connectHandler(radio->signal_toggled(), [this, radio, key] {
        if (!radio->get_active()) return;
        selected_ = key;
        updateSave();
      });
      line->pack_start(*radio, false, false);
      // The rest of the row is one flat button: a tap there opens the list.
      auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      texts->pack_start(*tagsTabLabel(list.name, "title-medium"), false, false);
      texts->pack_start(*tagsTabLabel(tagCountText(list.numberOfTags(), pt_), "dim-label"), false, false);
      auto* opener = Gtk::make_managed<Gtk::Button>();
      opener->set_name(rowKey(list.id));
      opener->set_relief(Gtk::RELIEF_NONE);
      readsOnThePage(*opener);
      opener->add(*texts);
      connectHandler(opener->signal_clicked(), [this, list] {
        MATagsHierarchyDetailsEvent e;
        e.hierarchy = list;
        bloc_->send(std::move(e));
      });
      line->pack_start(*opener, true, true);
      // The list's options: one entry, deleting it after a question.
      auto* more = Gtk::make_managed<Gtk::Button>();
      more->set_name(optionsKey(list.id));
      more->set_relief(Gtk::RELIEF_NONE);
      more->set_tooltip_text(pt_ ? "Mais opções" : "More options");
      more->add(*Gtk::make_managed<core::IconLabel>(0xE5D4, 20));  // more vert
      readsOnThePage(*more);
      auto* menu = Gtk::make_managed<Gtk::Popover>(*more);
      menu->get_style_context()->add_class("menu");
      optionsMenus_[list.id] = menu;
      auto* remove = Gtk::make_managed<Gtk::Button>(pt_ ? "Eliminar lista" : "Delete list");
      remove->set_name(deleteListKey(list.id));
      remove->set_relief(Gtk::RELIEF_NONE);
      remove->show();
      menu->add(*remove);
      connectHandler(more->signal_clicked(), [menu] { menu->popup(); });
      auto alive = alive_;
      connectHandler(remove->signal_clicked(), [this, alive, menu, list] {
        menu->popdown();
        auto bloc = bloc_;
        auto removeList = [bloc, list] {
          DeleteMATagsHierarchy e;
          e.hierarchy = list;
          bloc->send(std::move(e));
        };
        if (!confirm_) return removeList();
        confirm_(pt_ ? "Eliminar lista" : "Delete list",
                 pt_ ? "Tem a certeza que pretende eliminar a lista?" : "Are you sure you want to delete the list?")
            .onComplete([alive, removeList](const Future<bool>& answer) {
              if (!*alive || answer.hasError() || !answer.result()) return;
              removeList();
            });
      });
      line->pack_end(*more, false, false);
      row->add(*line);
      box.append(*row);
    };
    std::optional<MATagsBlocModel::Entry> projectList;
    for (const auto& e : model.hierarchies()) {
      if (e.first.type == MATagsHierarchyType::project) {
        projectList = e;
        break;
      }
    }
    auto* projectRows = Gtk::make_managed<Gtk::ListBox>();
    onThePage(*projectRows);
    projectRows->set_selection_mode(Gtk::SELECTION_NONE);
    if (projectList) {
      addRow(projectList->first, projectList->second, *projectRows);
      projectRows->set_margin_bottom(8);
      listContent_.pack_start(*projectRows, false, false);
    }
    bool anyTemplate = false;
    for (const auto& [key, list] : model.hierarchies()) {
      if (key.type != MATagsHierarchyType::template_) continue;
      anyTemplate = true;
      addRow(key, list, *rows);
    }
    if (anyTemplate) {
      listContent_.pack_start(*tagsTabLabel(t.hierarchies, "title-medium"), false, false);
      rows->set_header_func([](Gtk::ListBoxRow* row, Gtk::ListBoxRow* before) {
        if (before && !row->get_header()) row->set_header(*Gtk::make_managed<Gtk::Separator>());
      });
      auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
      scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      scroll->add(*rows);
      listContent_.pack_start(*scroll, true, true);
    }
  }
  listContent_.show_all();
  updateSave();
}

void DashboardSettingsMATagsWidget::updateSave() {
  save_.set_sensitive(selected_ && selected_->type == MATagsHierarchyType::template_);
}

}  // namespace veltra::match_analysis
