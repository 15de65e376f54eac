#include "veltra/apps_builder/navigation_bar/navigation_bar_view.h"

#include <gtkmm.h>

#include "veltra/apps_builder/apps_builder.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_drawing.h"
#include "navigation_bar_form.h"
#include "veltra/apps_builder/screens/screen_elements.h"
#include "veltra/apps_builder/screens/screens_view.h"
#include "veltra/assets_manager/views/assets_choice.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/router/router.h"

namespace veltra::apps_builder {

namespace {

using NavAlive = std::weak_ptr<bool>;

template <class T, class F>
Future<void> onNavigationResult(Future<T> running, NavAlive alive, F then) {
  try {
    T value = co_await running;
    if (alive.lock()) then(std::move(value));
  } catch (...) {
    if (alive.lock()) then(std::nullopt);
  }
}

Gtk::Button* navButton(const std::string& label, const std::string& key, bool primary = false) {
  auto* b = Gtk::make_managed<Gtk::Button>(label);
  b->set_name(key);
  if (primary) b->get_style_context()->add_class("suggested-action");
  return b;
}

Gtk::Label* navLabel(const std::string& text, const char* style = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_line_wrap(true);
  l->set_halign(Gtk::ALIGN_START);
  if (style) l->get_style_context()->add_class(style);
  return l;
}

struct Target {
  ActionType type;
  Tsid id;
  std::string name;
};

}  // namespace

class NavigationBarPage : public Gtk::Box {
 public:
  NavigationBarPage(std::shared_ptr<NavigationBarBloc> bloc, platform::locator::Locator* locator, core::Locale locale)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
        bloc_(std::move(bloc)),
        locator_(locator),
        texts_(lookupAppsBuilderLocalizations(locale)) {
    set_name("navigation_bar_page");
    set_border_width(24);
    auto weak = alive_;
    subscription_ = bloc_->stream().listen([this, weak](NavigationBarState s) {
      if (weak.lock()) render(s);
    });
    render(bloc_->state());
    // Screens made meanwhile (here or on another device) join the targets without reopening the form.
    if (locator_->isRegistered<core::EventBroker>()) {
      broker_ = locator_->get<core::EventBroker>();
      brokerName_ = "navigation-entry-form-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
      tables_ = broker_->subscribe(kNavigationBarModule, brokerName_, core::eventTypes<persistence::TableUpdateEvent>())
                    .listen([this, weak](core::EventPtr e) {
                      if (!weak.lock()) return;
                      auto* update = dynamic_cast<const persistence::TableUpdateEvent*>(e.get());
                      if (update && update->payload && update->payload->tableName == "screens__screens" && kind_ &&
                          kind_->get_active_row_number() == 0) {
                        fillTargets();
                      }
                    });
    }
  }
  ~NavigationBarPage() override {
    token_.reset();
    subscription_.cancel().ignore();
    tables_.cancel().ignore();
    if (broker_) broker_->unsubscribe(kNavigationBarModule, brokerName_);
  }

 private:
  enum class Face { none, loading, failed, empty, bar };

  void render(const NavigationBarState& state) {
    Face face = Face::loading;
    if (state.kind == NavigationBarState::Kind::loadFailed) face = Face::failed;
    if (const auto* m = bloc_->currentModel()) face = m->draft ? Face::bar : Face::empty;
    if (face != face_) build(face);
    if (state.message && state.message != lastMessage_ && platform::ui::OverlayHost::of(*this)) {
      core::FloatingSnackBar::showWithType(*this, state.message->text, state.message->type);
    }
    lastMessage_ = state.message;
    if (helper_) {
      const auto* m = bloc_->currentModel();
      helper_->set_text(m ? helperStageMessage(m->helperStage(), *texts_) : "");
    }
    if (face == Face::bar) refresh(*bloc_->currentModel());
  }

  void build(Face face) {
    face_ = face;
    for (auto* c : get_children()) remove(*c);
    helper_ = nullptr;
    list_ = nullptr;
    preview_ = nullptr;
    const auto& t = *texts_;
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    header->pack_start(*navLabel(t.navigationBar, "headline-small"), Gtk::PACK_SHRINK);
    pack_start(*header, Gtk::PACK_SHRINK);
    bool pt = t.localeName == "pt";
    switch (face) {
      case Face::none:
      case Face::loading: {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->start();
        pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
        break;
      }
      case Face::failed: {
        pack_start(*navLabel(t.menusNotLoaded, "title-medium"), Gtk::PACK_SHRINK);
        auto* retry = navButton(t.retry, "navigation_bar_retry", true);
        retry->set_halign(Gtk::ALIGN_START);
        retry->signal_clicked().connect([this] { send<NavigationBarInit>(); });
        pack_start(*retry, Gtk::PACK_SHRINK);
        break;
      }
      case Face::empty: {
        helper_ = navLabel("", "body-medium");
        pack_start(*helper_, Gtk::PACK_SHRINK);
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
        card->set_valign(Gtk::ALIGN_CENTER);
        card->set_halign(Gtk::ALIGN_CENTER);
        card->pack_start(*navLabel(pt ? "Configurar menu" : "Configure menu", "title-large"), Gtk::PACK_SHRINK);
        card->pack_start(*navLabel(pt ? "Aqui é possível criar e configurar o menu e geri-lo permitindo a criação de "
                                        "entradas e sub-menus"
                                      : "Here you can create and configure the menu and manage it by creating entries "
                                        "and submenus",
                                   "body-medium"),
                         Gtk::PACK_SHRINK);
        auto* create = navButton(pt ? "Configurar menu" : "Configure menu", "create_navigation_bar", true);
        create->signal_clicked().connect([this] { openBarSheet(false); });
        card->pack_start(*create, Gtk::PACK_SHRINK);
        pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
        break;
      }
      case Face::bar:
        buildEditor(*header);
        break;
    }
    show_all();
  }

  void buildEditor(Gtk::Box& header) {
    const auto& t = *texts_;
    discard_ = navButton(t.discardChanges, "discard_navigation_bar_changes");
    discard_->signal_clicked().connect([this] { bloc_->discard(); });
    save_ = navButton(t.save, "save_navigation_bar", true);
    save_->signal_clicked().connect([this] { bloc_->save().ignore(); });
    auto* settings = Gtk::make_managed<Gtk::Button>();
    settings->set_name("navigation_bar_settings");
    settings->add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(0xE8B8), 20));
    settings->set_tooltip_text(texts_->localeName == "pt" ? "Configura menu" : "Configure menu");
    settings->signal_clicked().connect([this] { openBarSheet(true); });
    header.pack_end(*settings, Gtk::PACK_SHRINK);
    header.pack_end(*save_, Gtk::PACK_SHRINK);
    header.pack_end(*discard_, Gtk::PACK_SHRINK);
    helper_ = navLabel("", "body-medium");
    pack_start(*helper_, Gtk::PACK_SHRINK);

    auto* columns = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 24);
    auto* left = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    left->set_size_request(420, -1);
    // The entry form.
    title_ = Gtk::make_managed<Gtk::Entry>();
    title_->set_name("entry_title");
    title_->set_placeholder_text(t.name);
    kind_ = Gtk::make_managed<Gtk::ComboBoxText>();
    kind_->set_name("entry_kind");
    kind_->append(t.screens);
    kind_->append(t.documents);
    kind_->append("Submenu");
    kind_->set_active(0);
    target_ = Gtk::make_managed<Gtk::ComboBoxText>();
    target_->set_name("entry_target");
    parent_ = Gtk::make_managed<Gtk::ComboBoxText>();
    parent_->set_name("entry_parent");
    auto* icon = navButton(t.icon, "entry_icon");
    iconLabel_ = navLabel("", "body-small");
    error_ = navLabel("", "error");
    error_->set_name("entry_error");
    auto* add = navButton(texts_->localeName == "pt" ? "Adicionar" : "Add", "add_entry", true);
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{title_, kind_, target_, parent_, icon, iconLabel_, error_, add}) {
      left->pack_start(*w, Gtk::PACK_SHRINK);
    }
    list_ = Gtk::make_managed<Gtk::ListBox>();
    list_->set_name("entry_list");
    left->pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
    kind_->signal_changed().connect([this] { fillTargets(); });
    icon->signal_clicked().connect([this] { pickIcon(); });
    add->signal_clicked().connect([this] { addEntry(); });
    columns->pack_start(*left, Gtk::PACK_SHRINK);

    // The preview.
    auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    auto* previewHeader = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    previewHeader->pack_start(*navLabel(t.localeName == "pt" ? "Pré-visualização" : "Preview", "body-large"),
                              Gtk::PACK_EXPAND_WIDGET);
    auto* rotate = navButton("⟲", "rotate_preview");
    rotate->signal_clicked().connect([this] {
      if (const auto* m = bloc_->currentModel()) send<RotatePreview>(!m->previewIsVertical);
    });
    previewHeader->pack_end(*rotate, Gtk::PACK_SHRINK);
    right->pack_start(*previewHeader, Gtk::PACK_SHRINK);
    hint_ = navLabel(t.localeName == "pt" ? "É necessário adicionar pelo menos duas entradas para pré-visualizar o menu."
                                          : "Add at least two entries to preview the menu.",
                     "title-large");
    hint_->set_name("preview_hint");
    right->pack_start(*hint_, Gtk::PACK_SHRINK);
    preview_ = Gtk::make_managed<Gtk::DrawingArea>();
    preview_->set_name("navigation_bar_preview");
    preview_->set_vexpand(true);
    preview_->set_hexpand(true);
    preview_->add_events(Gdk::BUTTON_PRESS_MASK);
    preview_->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      if (!dto_) return false;
      paintDevicePreview(cr->cobj(), device(), *dto_, barState_);
      return true;
    });
    preview_->signal_button_press_event().connect([this](GdkEventButton* e) {
      if (!dto_) return false;
      auto d = device();
      // Pointer positions in the screen map back onto the page, which is drawn at 1/1.85.
      double px = (e->x - d.screen.x) * kPreviewPageScale, py = (e->y - d.screen.y) * kPreviewPageScale;
      auto page = layoutBarPage(withSchemeColors(*dto_), d.screen.width * kPreviewPageScale,
                                d.screen.height * kPreviewPageScale, barState_);
      if (const auto* tile = tileAt(page, px, py)) {
        barState_ = tapped(barState_, *tile, *dto_);
        preview_->queue_draw();
      }
      return true;
    });
    right->pack_start(*preview_, Gtk::PACK_EXPAND_WIDGET);
    columns->pack_start(*right, Gtk::PACK_EXPAND_WIDGET);
    pack_start(*columns, Gtk::PACK_EXPAND_WIDGET);
    fillTargets();
  }

  DeviceGeometry device() const {
    // From the width the preview is given, not the window's.
    const auto* m = bloc_->currentModel();
    return devicePreviewGeometry(preview_->get_allocated_width() + 160 * 0.2 * 4, m ? m->previewIsVertical : true);
  }

  void refresh(const NavigationBarBlocModel& m) {
    const auto& bar = m.draft->bar();
    bool enabled = m.hasChanges() && !m.isSaving;
    save_->set_sensitive(enabled);
    discard_->set_sensitive(enabled);
    // The tree, parents before children.
    for (auto* row : list_->get_children()) list_->remove(*row);
    parent_->remove_all();
    parentIds_.clear();
    parent_->append("—");
    parentIds_.push_back(std::nullopt);
    std::function<void(Tsid, int)> walk;
    std::set<Tsid> seen;
    auto tree = m.draft->tree();
    walk = [&](Tsid parent, int level) {
      auto kids = tree.find(parent);
      if (kids == tree.end()) return;
      for (const auto& e : kids->second) {
        if (!seen.insert(e.id).second) continue;
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
        row->set_margin_start(12 + 20 * level);
        row->set_name("entry_row_" + e.id.toString());
        row->pack_start(*navLabel((e.type == NavigationEntryType::submenu ? "▸ " : "• ") + e.title), Gtk::PACK_EXPAND_WIDGET);
        auto* remove = navButton("✕", "delete_entry_" + e.id.toString());
        auto entry = e;
        remove->signal_clicked().connect([this, entry] { send<DeleteNavigationEntry>(entry); });
        row->pack_end(*remove, Gtk::PACK_SHRINK);
        list_->append(*row);
        if (e.type == NavigationEntryType::submenu) {
          parent_->append(e.title);
          parentIds_.push_back(e.id);
        }
        walk(e.id, level + 1);
      }
    };
    walk(bar.id, 0);
    parent_->set_active(0);
    list_->show_all();
    dto_ = NavigationBarConverter::convertToDto(tree, m.icons, bar);
    auto roots = tree.count(bar.id) ? tree.at(bar.id).size() : 0;
    barState_.bottomIndex = clampedBottomIndex(barState_.bottomIndex, roots);
    hint_->set_visible(roots < 2);
    preview_->set_visible(roots >= 2);
    preview_->queue_draw();
  }

  void fillTargets() {
    if (!target_) return;
    target_->remove_all();
    targets_.clear();
    int kind = kind_->get_active_row_number();
    target_->set_sensitive(kind != 2);
    if (kind == 0 && locator_->isRegistered<ScreensService>()) {
      auto loading = locator_->get<ScreensService>()->getAvailableScreensDetails();
      onNavigationResult(loading, alive_, [this](std::optional<std::vector<ScreenDto>> screens) {
        if (!screens || kind_->get_active_row_number() != 0) return;
        for (const auto& s : *screens) addTarget(Target{ActionType::screen, s.id, s.name});
      }).ignore();
    } else if (kind == 1) {
      auto loading = loadExportedArtifacts(locator_);
      auto references = locator_->isRegistered<artifacts_references::ReferencesService>()
                            ? locator_->get<artifacts_references::ReferencesService>()
                            : nullptr;
      onNavigationResult(loading, alive_, [this, references](std::optional<std::vector<core::ArtifactMetadata>> all) {
        if (!all || kind_->get_active_row_number() != 1) return;
        for (const auto& a : *all) {
          if (a.module() != "document_manager") continue;
          // The document's own identifier is what the entry's action names; it is read from its coordinate.
          if (!references) continue;
          auto reading = references->getArtifactCoordinateById(a.artifactCoordinateId());
          auto name = a.name();
          onNavigationResult(reading, alive_, [this, name](std::optional<std::optional<persistence::ArtifactCoordinateDto>> c) {
            if (!c || !*c || kind_->get_active_row_number() != 1) return;
            const auto& coordinate = **c;
            if (coordinate.moduleArtifactType != "free_instance" && coordinate.moduleArtifactType != "form_instance") return;
            addTarget(Target{ActionType::template_, coordinate.artifactId, name});
          }).ignore();
        }
      }).ignore();
    }
  }

  void addTarget(Target t) {
    target_->append(t.name);
    targets_.push_back(t);
    if (target_->get_active_row_number() < 0) target_->set_active(0);
  }

  // Lets the user choose an image of the asset library and hands it on once its bytes are read; `refused`
  // receives the reason when it cannot serve as an icon.
  void chooseIcon(std::function<void(Tsid, EntryIconData)> accepted, std::function<void(std::string)> refused) {
    if (!locator_->isRegistered<assets_manager::AssetsChoiceResult>(assets_manager::kAssetsChoiceViewName)) return;
    assets_manager::AssetsChoiceOptions options;
    options.context = this;
    options.assetsTypes = {assets_manager::AssetType::image};
    options.singleSelection = true;
    auto choosing = assets_manager::openAssetsChoice(*locator_, options);
    onNavigationResult(choosing, alive_, [this, accepted, refused](std::optional<std::optional<std::vector<assets_manager::AssetDto>>> chosen) {
      if (!chosen || !*chosen || (*chosen)->empty() || !(*chosen)->front().coordinateId) return;
      Tsid id = *(*chosen)->front().coordinateId;
      const auto* m = bloc_->currentModel();
      if (m && m->icons.count(id)) {
        accepted(id, m->icons.at(id));
        return;
      }
      if (!loadIcon_) return;
      auto loading = loadIcon_(id);
      onNavigationResult(loading, alive_, [this, id, accepted, refused](std::optional<std::optional<EntryIconData>> data) {
        if (!data || !*data) {
          refused(texts_->localeName == "pt" ? "O ícone não está disponível neste dispositivo"
                                             : "The icon is not available on this device");
          return;
        }
        if (auto problem = iconProblem(EntryIconDto{(*data)->asset.extension, (*data)->bytes})) {
          refused(*problem);
          return;
        }
        accepted(id, **data);
      }).ignore();
    }).ignore();
  }

  void pickIcon() {
    chooseIcon([this](Tsid id, EntryIconData data) { acceptIcon(id, data); },
               [this](std::string problem) {
                 error_->set_text(problem);
                 icon_.reset();
                 iconLabel_->set_text("");
               });
  }

  // An icon the editor does not know yet joins its icons, so drafts can show it.
  void rememberIcon(Tsid id, const EntryIconData& data) {
    const auto* m = bloc_->currentModel();
    if (m && !m->icons.count(id)) {
      auto icons = m->icons;
      icons.insert_or_assign(id, data);
      send<ImportIconsFromAssetsManager>(icons);
    }
  }

  // The creation sheet (no bar yet) or the settings sheet of the draft's bar.
  void openBarSheet(bool settings) {
    const auto* m = bloc_->currentModel();
    if (settings && (!m || !m->draft)) return;
    const bool pt = texts_->localeName == "pt";
    NavigationBarFormInputs inputs;
    auto pending = std::make_shared<BarSettings>(NavigationBarConfigurations{}, std::nullopt);
    if (settings) {
      const auto& bar = m->draft->bar();
      *pending = BarSettings{bar.confs, bar.icon};
      sheetForm_ = std::make_shared<SheetForm<BarSettings>>(*pending);
      inputs.initial = bar.confs;
      inputs.currentIcon = bar.icon;
      if (bar.icon && m->icons.count(*bar.icon)) inputs.currentIconName = m->icons.at(*bar.icon).asset.name;
    } else {
      barName_->set_text("");
    }
    auto form = settings ? sheetForm_ : nullptr;
    inputs.name = barName_;
    inputs.onConfigurations = [pending, form](NavigationBarConfigurations c) {
      pending->first = std::move(c);
      if (form) form->setValue(*pending);
    };
    inputs.onIcon = [pending, form](std::optional<Tsid> icon) {
      pending->second = icon;
      if (form) form->setValue(*pending);
    };
    inputs.pickIcon = [this](std::function<void(std::optional<Tsid>, std::string)> answer) {
      chooseIcon(
          [this, answer](Tsid id, EntryIconData data) {
            rememberIcon(id, data);
            answer(id, data.asset.name);
          },
          [answer](std::string problem) { answer(std::nullopt, problem); });
    };
    auto* body = Gtk::make_managed<NavigationBarForm>(std::move(inputs), *texts_);
    auto handle = std::make_shared<core::SideSheetHandle>();
    auto* cancel = navButton(pt ? "Cancelar" : "Cancel", settings ? "cancel_navigation_bar_settings"
                                                                  : "cancel_create_navigation_bar");
    cancel->signal_clicked().connect([handle] { handle->close(); });
    auto confirm = [this, settings, pending, handle] {
      if (settings) {
        send<UpdateNavigationBar>(pending->first, pending->second);
      } else {
        send<CreateNavigationBar>(pending->first, pending->second);
      }
      handle->close();
    };
    auto* apply = Gtk::make_managed<SheetConfirmButton>(
        barName_, settings ? (pt ? "Aplicar" : "Apply") : (pt ? "Criar menu" : "Create menu"), confirm, 0, 20, form);
    apply->set_name(settings ? "apply_navigation_bar_settings" : "confirm_create_navigation_bar");
    core::SideSheetOptions options;
    options.header = navLabel(settings ? (pt ? "Configura menu" : "Configure menu")
                                       : (pt ? "Configurar menu" : "Configure menu"),
                              "title-large");
    options.body = body;
    options.cancelAction = cancel;
    options.confirmAction = apply;
    options.transitionDuration = 300;
    options.width = 420;
    options.onConfirm = [apply] {
      if (apply->active()) apply->clicked();
    };
    *handle = core::showModalSideSheet(*this, std::move(options));
  }

  void acceptIcon(Tsid id, const EntryIconData& data) {
    if (auto problem = iconProblem(EntryIconDto{data.asset.extension, data.bytes})) {
      error_->set_text(*problem);
      icon_.reset();
      iconLabel_->set_text("");
      return;
    }
    error_->set_text("");
    icon_ = id;
    iconLabel_->set_text(data.asset.name);
    const auto* m = bloc_->currentModel();
    if (m && !m->icons.count(id)) {
      auto icons = m->icons;
      icons.insert_or_assign(id, data);
      send<ImportIconsFromAssetsManager>(icons);
    }
  }

  void addEntry() {
    EntryForm form;
    form.name = title_->get_text();
    if (!form.isValid()) {
      error_->set_text(form.name->empty() ? (texts_->localeName == "pt" ? "O nome é obrigatório" : "The name is required")
                                          : texts_->maximumCharacters);
      return;
    }
    int kind = kind_->get_active_row_number();
    int parentRow = parent_->get_active_row_number();
    std::optional<Tsid> parent = parentRow > 0 ? parentIds_[static_cast<std::size_t>(parentRow)] : std::nullopt;
    if (kind == 2) {
      send<CreateParentNavigationEntry>(*form.name, icon_, parent, NavigationEntryConfigurations{});
    } else {
      int row = target_->get_active_row_number();
      if (row < 0 || row >= static_cast<int>(targets_.size())) {
        error_->set_text(texts_->localeName == "pt" ? "Escolha um destino" : "Choose a target");
        return;
      }
      const auto& target = targets_[static_cast<std::size_t>(row)];
      send<CreateChildNavigationEntry>(*form.name, icon_, parent,
                                       ActionWithCoordinate{Action{target.type, target.id, std::nullopt}});
    }
    error_->set_text("");
    title_->set_text("");
    icon_.reset();
    iconLabel_->set_text("");
  }

  template <class E, class... A>
  void send(A&&... args) {
    if (!bloc_->isClosed()) bloc_->add<E>(std::forward<A>(args)...);
  }

 public:
  std::function<Future<std::optional<EntryIconData>>(Tsid)> loadIcon_;
  std::shared_ptr<NavigationBarServicePrivate> navigationService_;

 private:
  std::shared_ptr<NavigationBarBloc> bloc_;
  platform::locator::Locator* locator_;
  std::shared_ptr<const AppsBuilderLocalizations> texts_;
  std::shared_ptr<bool> token_ = std::make_shared<bool>(true);
  NavAlive alive_ = token_;
  platform::async::StreamSubscription subscription_;
  std::shared_ptr<core::EventBroker> broker_;
  std::string brokerName_;
  platform::async::StreamSubscription tables_;
  Face face_ = Face::none;
  std::optional<SnackbarMessage> lastMessage_;
  Gtk::Label* helper_ = nullptr;
  Gtk::Button* save_ = nullptr;
  Gtk::Button* discard_ = nullptr;
  std::shared_ptr<SheetForm<BarSettings>> sheetForm_;
  Glib::RefPtr<Gtk::EntryBuffer> barName_ = Gtk::EntryBuffer::create();
  Gtk::Entry* title_ = nullptr;
  Gtk::ComboBoxText* kind_ = nullptr;
  Gtk::ComboBoxText* target_ = nullptr;
  Gtk::ComboBoxText* parent_ = nullptr;
  Gtk::Label* iconLabel_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::ListBox* list_ = nullptr;
  Gtk::Label* hint_ = nullptr;
  Gtk::DrawingArea* preview_ = nullptr;
  std::vector<Target> targets_;
  std::vector<std::optional<Tsid>> parentIds_;
  std::optional<Tsid> icon_;
  std::optional<NavigationBarDto> dto_;
  BarViewState barState_;
};

NavigationBarView::NavigationBarView(std::shared_ptr<NavigationBarServicePrivate> service,
                                     std::shared_ptr<EditorHandle<NavigationBarBloc>> handle,
                                     platform::locator::Locator* locator, core::Locale locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), handle_(std::move(handle)) {
  set_name("navigation_bar_view");
  std::function<std::optional<core::Locale>()> configured = [locator]() -> std::optional<core::Locale> {
    if (!locator || !locator->isRegistered<core::AppConfigurations>()) return std::nullopt;
    return locator->get<core::AppConfigurations>()->locale();
  };
  bloc_ = std::make_shared<NavigationBarBloc>(service, configured);
  bloc_->add<NavigationBarInit>();
  if (handle_) {
    handle_->bloc = bloc_;
    handle_->view = this;
    handle_->viewAlive = alive_;
  }
  auto* page = Gtk::make_managed<NavigationBarPage>(bloc_, locator, std::move(locale));
  page->navigationService_ = service;
  page->loadIcon_ = service->dependencies().loadIcon;
  pack_start(*page, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

NavigationBarView::~NavigationBarView() {
  if (handle_ && handle_->bloc == bloc_) {
    handle_->bloc.reset();
    handle_->view = nullptr;
    handle_->viewAlive.reset();
  }
  bloc_->close().ignore();
}

void registerNavigationBar(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  auto handle = std::make_shared<EditorHandle<NavigationBarBloc>>();
  auto shownLocale = [locator] {
    if (!locator->isRegistered<core::AppConfigurations>()) return core::Locale("en", "GB");
    return core::LocaleProvider::instance().resolve(locator->get<core::AppConfigurations>()->localeOrDefault());
  };
  platform::router::Route route;
  route.path = kNavigationBarRoutePath;
  route.name = kNavigationBarRouteName;
  route.builder = [locator, handle, shownLocale](const platform::router::RouteState&) -> Gtk::Widget* {
    return Gtk::make_managed<NavigationBarView>(NavigationBarServicePrivate::instance(*locator), handle, locator,
                                                shownLocale());
  };
  route.onExit = [handle, shownLocale](const platform::router::RouteState&) -> Future<bool> {
    if (!handle->bloc || !handle->view) return Future<bool>::value(true);
    auto texts = lookupAppsBuilderLocalizations(shownLocale());
    return settleUnsavedChanges(*handle->view, handle->viewAlive, handle->bloc, texts->unsavedMenuMessage, *texts);
  };
  mainLocator.registerSingleton<platform::router::RouteList>(
      std::make_shared<platform::router::RouteList>(platform::router::RouteList{std::move(route)}));
  core::LocatorRegistry::registerLazyService<NavigationBarService>(
      mainLocator,
      [locator] { return std::make_shared<NavigationBarServicePublic>(NavigationBarServicePrivate::instance(*locator)); },
      NavigationBarService::serviceName);
}

}  // namespace veltra::apps_builder
