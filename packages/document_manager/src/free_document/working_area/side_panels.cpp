#include "veltra/document_manager/free_document/working_area/side_panels.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/bloc/template_format_instances_events.h"
#include "veltra/platform/ui/drag_drop.h"

namespace veltra::document_manager::working_area {

namespace async = platform::async;

namespace {

constexpr std::uint32_t kEditGlyph = 0xF097, kDeleteGlyph = 0xE92E, kMoreGlyph = 0xE5D4;

void spStyle(Gtk::Widget& widget, const std::string& cssClass, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_class(cssClass);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string spHex(core::Color c) {
  char text[10];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red(), c.green(), c.blue());
  return text;
}

bool spPortuguese(const TemplateFormatBloc& editor) { return editor.locale() && editor.locale()->languageCode == "pt"; }

// A header row 56 high: the title in bold on the left, the add button on the right.
Gtk::Box* headerRow(const std::string& title, Gtk::Button*& add, std::function<void()> onAdd) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  row->set_size_request(-1, 56);
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_text(title);
  label->set_halign(Gtk::ALIGN_START);
  label->set_margin_start(16);
  spStyle(*label, "side-panel-title", "label.side-panel-title { font-size: 14px; font-weight: 700; }");
  row->pack_start(*label, true, true);
  add = Gtk::manage(new Gtk::Button());
  add->set_relief(Gtk::RELIEF_NONE);
  add->add(*Gtk::manage(new core::IconLabel(core::outlinedIcon(core::icons::add), 24)));
  add->set_valign(Gtk::ALIGN_CENTER);
  add->set_margin_end(8);
  add->signal_clicked().connect(std::move(onAdd));
  row->pack_end(*add, false, false);
  return row;
}

Gtk::Label* tileText(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label());
  // Names are shown as typed, never read as markup.
  label->set_text(text);
  label->set_halign(Gtk::ALIGN_START);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  spStyle(*label, "side-panel-tile-text",
          "label.side-panel-tile-text { font-size: 12px; color: " + spHex(core::mainTheme().colorScheme.secondary) + "; }");
  return label;
}

}  // namespace

std::string dataSourceActionLabel(DMDataSourcesActions action, bool pt) {
  return action == DMDataSourcesActions::edit ? (pt ? "Editar" : "Edit") : (pt ? "Eliminar" : "Delete");
}

// ---- hint ----

AddDataViewHint::AddDataViewHint(bool pt, std::function<void()> onHide)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8),
      hide_(std::move(onHide), core::outlinedIcon(core::icons::close), core::mainTheme().colorScheme.scrim, 24) {
  set_margin_start(16);
  set_margin_end(8);
  set_margin_top(8);
  set_margin_bottom(8);
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  auto* title = Gtk::manage(new Gtk::Label());
  title->set_text(pt ? "Arrastar a fonte de dados" : "Drag the data source");
  title->set_halign(Gtk::ALIGN_START);
  spStyle(*title, "add-data-view-hint-title", "label.add-data-view-hint-title { font-weight: 700; }");
  auto* body = Gtk::manage(new Gtk::Label());
  body->set_text(pt ? "Para adicionar a fonte de dados à área de trabalho, arraste-a para a folha."
                    : "To add the data source to the workspace, drag it to the sheet.");
  body->set_halign(Gtk::ALIGN_START);
  body->set_line_wrap(true);
  body->set_max_width_chars(28);
  body->set_xalign(0);
  texts->pack_start(*title, false, false);
  texts->pack_start(*body, false, false);
  pack_start(*texts, true, true);
  hide_.set_name("dm_add_data_view_hint_hide");
  hide_.set_valign(Gtk::ALIGN_START);
  pack_end(hide_, false, false);
}

// ---- menu button ----

DMDataSourceMenuButton::DMDataSourceMenuButton(TemplateFormatBloc& editor, DMDataSource source, SidePanelHooks* hooks)
    : editor_(editor), source_(std::move(source)), hooks_(hooks) {
  set_relief(Gtk::RELIEF_NONE);
  add(*Gtk::manage(new core::IconLabel(core::outlinedIcon(kMoreGlyph), 20)));
  set_valign(Gtk::ALIGN_CENTER);
  signal_clicked().connect([this] { toggle(); });
}

DMDataSourceMenuButton::~DMDataSourceMenuButton() {
  alive_.reset();
  if (menu_) {
    menu_->popdown();
    delete menu_;
  }
}

Gtk::Button* DMDataSourceMenuButton::option(DMDataSourcesActions action) const {
  if (!menu_) return nullptr;
  const auto index = static_cast<std::size_t>(action);
  return index < options_.size() ? options_[index] : nullptr;
}

void DMDataSourceMenuButton::toggle() {
  if (menu_) {
    menu_->popdown();
    return;
  }
  const bool pt = spPortuguese(editor_);
  const auto& colours = core::mainTheme().colorScheme;
  // Made bare and then pointed at this widget: made pointing at it, the widget's hold took the reference
  // our delete releases.
  menu_ = new Gtk::Popover();
  menu_->set_relative_to(*this);
  menu_->get_style_context()->add_class("menu");
  auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  options_.clear();
  for (DMDataSourcesActions action : {DMDataSourcesActions::edit, DMDataSourcesActions::delete_}) {
    auto* entry = Gtk::manage(new Gtk::Button());
    entry->set_relief(Gtk::RELIEF_NONE);
    entry->set_size_request(-1, 48);
    const std::optional<core::Color> colour =
        action == DMDataSourcesActions::delete_ ? std::optional<core::Color>(colours.error) : std::nullopt;
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    row->pack_start(*Gtk::manage(new core::IconLabel(
                        core::outlinedIcon(action == DMDataSourcesActions::edit ? kEditGlyph : kDeleteGlyph), 24, colour)),
                    false, false);
    auto* label = Gtk::manage(new Gtk::Label());
    label->set_text(dataSourceActionLabel(action, pt));
    if (colour) spStyle(*label, "data-source-delete", "label.data-source-delete { color: " + spHex(*colour) + "; }");
    row->pack_start(*label, false, false);
    entry->add(*row);
    entry->set_name(action == DMDataSourcesActions::edit ? "dm_data_source_edit" : "dm_data_source_delete");
    entry->signal_clicked().connect([this, action] { choose(action); });
    list->pack_start(*entry, false, false);
    options_.push_back(entry);
  }
  menu_->add(*list);
  auto alive = std::weak_ptr<bool>(alive_);
  auto* mine = menu_;
  menu_->signal_closed().connect([this, alive, mine] {
    if (!alive.lock() || menu_ != mine) return;
    menu_ = nullptr;
    options_.clear();
    // Released on the next turn: its own signal is running.
    Glib::signal_idle().connect_once([mine] { delete mine; });
  });
  list->show_all();
  menu_->popup();
}

void DMDataSourceMenuButton::choose(DMDataSourcesActions action) { run(action).ignore(); }

async::Future<void> DMDataSourceMenuButton::run(DMDataSourcesActions action) {
  auto alive = std::weak_ptr<bool>(alive_);
  if (action == DMDataSourcesActions::delete_) {
    DeleteActionsContext how = hooks_ ? hooks_->deletions : DeleteActionsContext{};
    auto deleting = confirmAndDeleteDMDataSource(editor_, *this, source_.id, std::move(how));
    co_await deleting;
  } else if (hooks_ && hooks_->editDataSource && editor_.state().isEditing()) {
    std::vector<DMDataSource> existing = editor_.state().model().templateDocument.dmDataSources.values();
    auto* editor = &editor_;
    hooks_->editDataSource(*this, std::move(existing), source_, [editor, alive](DataSourceSave save) {
      if (!alive.lock()) return;
      // An edit is checked against the formulas it would break by the editor before anything is stored.
      auto event = std::make_shared<CreateOrUpdateDMDataSource>();
      event->dsName = std::move(save.name);
      event->tableList = std::move(save.tableList);
      event->moduleDSName = std::move(save.moduleDSName);
      event->rootTableId = save.rootTableId;
      event->dsId = save.dsId;
      editor->add(std::static_pointer_cast<const TemplateFormatEvent>(std::shared_ptr<const CreateOrUpdateDMDataSource>(event)));
    });
  }
  if (alive.lock() && menu_) menu_->popdown();
}

// ---- data sources ----

EditorSidePanel::EditorSidePanel(TemplateFormatBloc& editor)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), editor_(editor) {}

void EditorSidePanel::follow() {
  auto alive = std::weak_ptr<bool>(alive_);
  subscription_ = editor_.stream().listen([this, alive](TemplateFormatState state) {
    if (alive.lock()) onState(state);
  });
  onState(editor_.state());
}

EditorSidePanel::~EditorSidePanel() {
  alive_.reset();
  subscription_.cancel().ignore();
  // Destroyed with its parent, the box may already be gone underneath.
  if (content_) {
    if (gobj() && content_->get_parent()) remove(*content_);
    delete content_;
  }
}

void EditorSidePanel::dropContent() {
  if (content_) {
    remove(*content_);
    // A menu's handler may be running: the old rows go on the next turn.
    Glib::signal_idle().connect_once([old = content_] { delete old; });
  }
  content_ = nullptr;
}

void EditorSidePanel::setWidth(double width) {
  if (width == width_) return;
  width_ = width;
  rebuild();
}

DsSidePanel::DsSidePanel(TemplateFormatBloc& editor, SidePanelHooks hooks)
    : EditorSidePanel(editor), hooks_(std::move(hooks)) {
  if (hooks_.hintVisible) hintHidden_ = true;
  follow();
  if (hooks_.hintVisible) {
    auto alive = std::weak_ptr<bool>(alive_);
    hooks_.hintVisible()
        .then([this, alive](bool visible) {
          if (!alive.lock() || !visible) return;
          hintHidden_ = false;
          rebuild();
        })
        .ignore();
  }
}

bool DsSidePanel::hintShown() const { return hint_ != nullptr; }

DMDataSourceMenuButton* DsSidePanel::menuButton(std::size_t index) const {
  return index < entries_.size() ? entries_[index].second : nullptr;
}

std::string DsSidePanel::entryName(std::size_t index) const {
  return index < entries_.size() ? std::string(entries_[index].first->get_text()) : std::string();
}

void DsSidePanel::onState(const TemplateFormatState& state) {
  std::vector<DMDataSource> sources;
  if (state.isEditing()) sources = state.model().templateDocument.dmDataSources.values();
  if (sources == sources_ && (content_ || width_ < kSidePanelMinimumWidth)) return;
  sources_ = std::move(sources);
  rebuild();
}

void DsSidePanel::rebuild() {
  dropContent();
  hint_ = nullptr;
  add_ = nullptr;
  entries_.clear();
  closingDivider_ = false;
  if (width_ < kSidePanelMinimumWidth) return;
  const bool pt = spPortuguese(editor_);
  content_ = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0);
  content_->set_size_request(static_cast<int>(width_), -1);
  auto alive = std::weak_ptr<bool>(alive_);
  content_->pack_start(*headerRow(pt ? "Fonte de dados" : "Data source", add_,
                                  [this, alive] {
                                    if (!alive.lock() || !hooks_.editDataSource) return;
                                    auto* editor = &editor_;
                                    hooks_.editDataSource(*add_, sources_, std::nullopt, [editor, alive](DataSourceSave save) {
                                      if (!alive.lock()) return;
                                      auto event = std::make_shared<CreateOrUpdateDMDataSource>();
                                      event->dsName = std::move(save.name);
                                      event->tableList = std::move(save.tableList);
                                      event->moduleDSName = std::move(save.moduleDSName);
                                      event->rootTableId = save.rootTableId;
                                      event->dsId = save.dsId;
                                      editor->add(std::static_pointer_cast<const TemplateFormatEvent>(
                                          std::shared_ptr<const CreateOrUpdateDMDataSource>(event)));
                                    });
                                  }),
                       false, false);
  add_->set_name("dm_editor_datasource_add");
  content_->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  // A document the user may only read lists its data sources and offers nothing to change them.
  const bool reader = editor_.readOnly();
  if (reader) {
    add_->set_no_show_all(true);
    add_->hide();
  }
  const bool hidden = reader || hintHidden_;
  if (!hidden) {
    auto* hint = Gtk::manage(new AddDataViewHint(pt, [this, alive] {
      if (!alive.lock()) return;
      hintHidden_ = true;
      if (hooks_.hideHint) hooks_.hideHint();
      Glib::signal_idle().connect_once([this, alive] {
        if (alive.lock()) rebuild();
      });
    }));
    hint_ = hint;
    content_->pack_start(*hint, false, false);
  }
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    if (i > 0) content_->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
    const auto& source = sources_[i];
    auto* tile = Gtk::manage(new Gtk::EventBox());
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    // The tile is the panel's width, its 16 of leading space included.
    row->set_size_request(std::max(0, static_cast<int>(width_) - 16), 56);
    row->set_margin_start(16);
    row->pack_start(*Gtk::manage(new core::IconLabel(core::outlinedIcon(core::icons::dragIndicator), 24)), false, false);
    auto* name = tileText(source.name);
    row->pack_start(*name, true, true);
    DMDataSourceMenuButton* menu = nullptr;
    if (!reader) {
      menu = Gtk::manage(new DMDataSourceMenuButton(editor_, source, &hooks_));
      menu->set_margin_end(8);
      row->pack_end(*menu, false, false);
    }
    tile->add(*row);
    // Dropped on a page, the data source becomes a data view there.
    if (!reader) {
      platform::ui::ItemDrag drag;
      drag.payload = [id = source.id] { return id.toDecimal(); };
      platform::ui::offerItemDrags(*tile, std::move(drag));
    }
    content_->pack_start(*tile, false, false);
    entries_.emplace_back(name, menu);
  }
  if (!sources_.empty()) {
    content_->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
    closingDivider_ = true;
  }
  pack_start(*content_, false, false);
  content_->show_all();
}

// ---- instances ----

InstancesSidePanel::InstancesSidePanel(TemplateFormatBloc& editor) : EditorSidePanel(editor) { follow(); }

std::string InstancesSidePanel::instanceName(std::size_t index) const {
  if (index >= rows_.size()) return {};
  return instances_[index].second;
}

void InstancesSidePanel::tapInstance(std::size_t index) {
  if (index < rows_.size()) rows_[index]->clicked();
}

void InstancesSidePanel::onState(const TemplateFormatState& state) {
  std::vector<std::pair<Tsid, std::string>> instances;
  if (state.isPresentation())
    for (const auto& [id, name] : state.instances()) instances.emplace_back(id, name);
  if (instances == instances_ && (content_ || width_ < kSidePanelMinimumWidth)) return;
  instances_ = std::move(instances);
  rebuild();
}

void InstancesSidePanel::rebuild() {
  dropContent();
  add_ = nullptr;
  rows_.clear();
  if (width_ < kSidePanelMinimumWidth) return;
  const bool pt = spPortuguese(editor_);
  content_ = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0);
  content_->set_size_request(static_cast<int>(width_), -1);
  auto alive = std::weak_ptr<bool>(alive_);
  content_->pack_start(*headerRow(pt ? "Documentos" : "Documents", add_,
                                  [this, alive] {
                                    if (alive.lock()) editor_.add<Instantiate>();
                                  }),
                       false, false);
  for (const auto& [id, name] : instances_) {
    content_->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
    auto* row = Gtk::manage(new Gtk::Button());
    row->set_relief(Gtk::RELIEF_NONE);
    row->set_size_request(static_cast<int>(width_), 56);
    auto* text = tileText(name);
    text->set_margin_start(8);
    row->add(*text);
    row->signal_clicked().connect([this, alive, id = id] {
      if (alive.lock()) editor_.add<ChangeInstance>(id);
    });
    content_->pack_start(*row, false, false);
    rows_.push_back(row);
  }
  content_->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  pack_start(*content_, false, false);
  content_->show_all();
}

}  // namespace veltra::document_manager::working_area
