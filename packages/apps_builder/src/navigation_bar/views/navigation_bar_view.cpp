#include "veltra/apps_builder/navigation_bar/navigation_bar_view.h"

#include <gtkmm.h>

#include "veltra/apps_builder/apps_builder.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_drawing.h"
#include "entry_dashboard.h"
#include "navigation_bar_form.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/progress_and_drawer.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "veltra/platform/ui/svg.h"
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

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

using NavAlive = std::weak_ptr<bool>;

constexpr int kCompactHeaderWidth = 1200;
constexpr const char* kMenuPicture = "assets/packages/apps_builder/assets/menu.svg";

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
  if (primary) b->get_style_context()->add_class("primary-button");
  return b;
}

Gtk::Label* navLabel(const std::string& text, const char* style = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_line_wrap(true);
  l->set_halign(Gtk::ALIGN_START);
  if (style) l->get_style_context()->add_class(style);
  return l;
}

}  // namespace

class NavigationBarPage : public Gtk::Box {
 public:
  NavigationBarPage(std::shared_ptr<NavigationBarBloc> bloc, platform::locator::Locator* locator, core::Locale locale)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
        bloc_(std::move(bloc)),
        locator_(locator),
        locale_(locale),
        texts_(lookupAppsBuilderLocalizations(locale)) {
    set_name("navigation_bar_page");
    set_border_width(24);
    auto weak = alive_;
    subscription_ = bloc_->stream().listen([this, weak](NavigationBarState s) {
      if (weak.lock()) render(s);
    });
    render(bloc_->state());
    // Below 1200 the header's actions show only their icons; changed after the allocation, never during it.
    connectHandler(signal_size_allocate(), [this, weak](Gtk::Allocation& allocation) {
      bool compact = allocation.get_width() < kCompactHeaderWidth;
      if (compact == compact_) return;
      compact_ = compact;
      onIdleOnce([this, weak] {
        if (weak.lock()) applyCompact();
      });
    });
  }
  ~NavigationBarPage() override {
    token_.reset();
    subscription_.cancel().ignore();
    if (search_ && searchListener_) search_->removeListener(searchListener_);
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
    if (assistantSlot_) {
      const auto* m = bloc_->currentModel();
      showAssistant(m ? std::optional<HelperStage>(m->helperStage()) : std::nullopt);
    }
    if (face == Face::bar) refresh(*bloc_->currentModel());
  }

  void build(Face face) {
    face_ = face;
    keepRing();
    for (auto* c : get_children()) remove(*c);
    actionTexts_.clear();
    assistantSlot_ = nullptr;
    assistantStage_.reset();
    assistantShown_ = false;
    dashboard_ = nullptr;
    const auto& t = *texts_;
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* title = navLabel(t.navigationBar, "headline-medium");
    title->set_name("navigation_bar_title");
    header->pack_start(*title, Gtk::PACK_SHRINK);
    pack_start(*header, Gtk::PACK_SHRINK);
    bool pt = t.localeName == "pt";
    switch (face) {
      case Face::none:
      case Face::loading: {
        // The assistant tells no step done yet. Not the creation card: pressed before the bar is read, it would
        // make a second bar over a stored one.
        addAssistantSlot();
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->start();
        pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
        break;
      }
      case Face::failed: {
        addAssistantSlot();
        pack_start(*navLabel(t.menusNotLoaded, "title-medium"), Gtk::PACK_SHRINK);
        auto* retry = navButton(t.retry, "navigation_bar_retry", true);
        retry->set_halign(Gtk::ALIGN_START);
        connectHandler(retry->signal_clicked(), [this] { send<NavigationBarInit>(); });
        pack_start(*retry, Gtk::PACK_SHRINK);
        break;
      }
      case Face::empty: {
        addAssistantSlot();
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
        card->set_name("navigation_bar_creation_card");
        card->set_valign(Gtk::ALIGN_CENTER);
        card->set_halign(Gtk::ALIGN_CENTER);
        auto css = Gtk::CssProvider::create();
        css->load_from_data("box { border: 1px solid " + core::cssColor(core::mainTheme().colorScheme.outline) +
                            "; border-radius: 12px; padding: 24px; }");
        card->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        auto* cardTitle = navLabel(pt ? "Configurar menu" : "Configure menu", "title-large");
        cardTitle->set_halign(Gtk::ALIGN_CENTER);
        card->pack_start(*cardTitle, Gtk::PACK_SHRINK);
        auto* cardText = navLabel(pt ? "Aqui é possível criar e configurar o menu e geri-lo permitindo a criação de "
                                       "entradas e sub-menus"
                                     : "Here you can create and configure the menu and manage it by creating entries "
                                       "and submenus",
                                  "body-medium");
        cardText->set_halign(Gtk::ALIGN_CENTER);
        cardText->set_justify(Gtk::JUSTIFY_CENTER);
        cardText->set_lines(3);
        cardText->set_ellipsize(Pango::ELLIPSIZE_END);
        card->pack_start(*cardText, Gtk::PACK_SHRINK);
        auto* create = navButton(pt ? "Configurar menu" : "Configure menu", "create_navigation_bar", true);
        create->set_halign(Gtk::ALIGN_CENTER);
        connectHandler(create->signal_clicked(), [this] { openBarSheet(false); });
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
    actionTexts_.clear();
    discard_ = iconTextButton(t.discardChanges, 0xE166, "discard_navigation_bar_changes", false);
    connectHandler(discard_->signal_clicked(), [this] { bloc_->discard(); });
    save_ = iconTextButton(t.save, 0xE161, "save_navigation_bar", true);
    connectHandler(save_->signal_clicked(), [this] { bloc_->save().ignore(); });
    auto* settings = Gtk::make_managed<Gtk::Button>();
    settings->set_name("navigation_bar_settings");
    settings->add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(0xE8B8), 20));
    settings->set_tooltip_text(texts_->localeName == "pt" ? "Configura menu" : "Configure menu");
    connectHandler(settings->signal_clicked(), [this] { openBarSheet(true); });
    header.pack_end(*settings, Gtk::PACK_SHRINK);
    header.pack_end(*save_, Gtk::PACK_SHRINK);
    header.pack_end(*discard_, Gtk::PACK_SHRINK);
    // The search keeps the root entries whose title contains it.
    if (search_ && searchListener_) search_->removeListener(searchListener_);
    search_ = std::make_shared<core::TextController>();
    auto loaded = std::make_shared<core::LoadedLocalizations>();
    loaded->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale_));
    auto* searchBar = Gtk::manage(new core::SearchBarWidget(search_, *loaded, 500));
    searchBar->entry().set_name("navigation_bar_search");
    header.set_center_widget(*searchBar);
    searchListener_ = search_->addListener([this, weak = alive_] {
      if (weak.lock() && dashboard_) dashboard_->setSearch(search_->text());
    });
    addAssistantSlot();
    dashboard_ = Gtk::make_managed<EntryManagementDashboard>(
        bloc_, locator_, *texts_,
        [this, weak = alive_](Gtk::Widget& context, std::function<void(std::string)> refused) {
          if (weak.lock()) addIcons(context, std::move(refused));
        });
    pack_start(*dashboard_, Gtk::PACK_EXPAND_WIDGET);
    applyCompact();
  }

  void addAssistantSlot() {
    assistantSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    assistantSlot_->set_name("navigation_bar_assistant");
    pack_start(*assistantSlot_, Gtk::PACK_SHRINK);
  }

  // The assistant card: the menu picture, what to do next and the ring of the steps done (none: not loaded, 0/2).
  void showAssistant(std::optional<HelperStage> stage) {
    if (!assistantSlot_ || (assistantShown_ && stage == assistantStage_)) return;
    assistantShown_ = true;
    assistantStage_ = stage;
    keepRing();
    for (auto* c : assistantSlot_->get_children()) assistantSlot_->remove(*c);
    int done = !stage ? 0 : *stage == HelperStage::zero ? 0 : *stage == HelperStage::one ? 1 : 2;
    std::string message = stage ? helperStageMessage(*stage, *texts_) : "";
    const std::string title = texts_->localeName == "pt" ? "Configurar menu" : "Configure menu";
    // One ring for the page's life: a new step fills on from where the ring stands, not from empty.
    if (!ring_) {
      ring_ = std::make_unique<core::CircularProgressIndicatorWidget>(done, 2);
      ring_->set_name("navigation_bar_assistant_ring");
    } else {
      ring_->setSteps(done, 2);
    }
    auto* ring = ring_.get();
    try {
      auto picture = platform::ui::SvgPicture::fromFile(core::assetFile(kMenuPicture));
      assistantSlot_->pack_start(*Gtk::make_managed<core::AssistantWidget>(picture, ring, title, message),
                                 Gtk::PACK_SHRINK);
    } catch (const std::exception&) {
      // Without the picture the card keeps its texts and ring.
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
      column->pack_start(*navLabel(title, "headline-small"), Gtk::PACK_SHRINK);
      column->pack_start(*navLabel(message, "body-large"), Gtk::PACK_SHRINK);
      row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
      row->pack_start(*ring, Gtk::PACK_SHRINK);
      assistantSlot_->pack_start(*row, Gtk::PACK_SHRINK);
    }
    assistantSlot_->show_all();
  }

  // The ring leaves the card before the card goes, so it outlives it.
  void keepRing() {
    if (!ring_) return;
    if (auto* parent = dynamic_cast<Gtk::Container*>(ring_->get_parent())) parent->remove(*ring_);
  }

  // A button showing its icon and its text; a compact header hides the text, which the tooltip then tells.
  Gtk::Button* iconTextButton(const std::string& text, std::uint32_t icon, const std::string& key, bool primary) {
    auto* b = navButton("", key, primary);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    box->pack_start(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(icon), 18), Gtk::PACK_SHRINK);
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->set_ellipsize(Pango::ELLIPSIZE_END);
    box->pack_start(*l, Gtk::PACK_SHRINK);
    if (b->get_child()) b->remove();
    b->add(*box);
    // With a box inside, the toolkit no longer marks the button as a text button.
    if (!primary) b->get_style_context()->add_class("text-button");
    actionTexts_.emplace_back(b, l);
    return b;
  }

  void applyCompact() {
    for (auto [button, text] : actionTexts_) {
      text->set_no_show_all(compact_);
      text->set_visible(!compact_);
      button->set_tooltip_text(compact_ ? text->get_text() : Glib::ustring());
    }
  }

  void refresh(const NavigationBarBlocModel& m) {
    bool enabled = m.hasChanges() && !m.isSaving;
    save_->set_sensitive(enabled);
    discard_->set_sensitive(enabled);
    if (dashboard_) dashboard_->refresh(m);
  }

  // Lets the user choose an image of the asset library and hands it on once its bytes are read; `refused`
  // receives the reason when it cannot serve as an icon.
  void chooseIcon(Gtk::Widget& context, std::function<void(Tsid, EntryIconData)> accepted,
                  std::function<void(std::string)> refused) {
    if (!locator_->isRegistered<assets_manager::AssetsChoiceResult>(assets_manager::kAssetsChoiceViewName)) return;
    assets_manager::AssetsChoiceOptions options;
    options.context = &context;
    options.assetsTypes = {assets_manager::AssetType::image};
    // The picture kinds the bars can draw.
    using E = assets_manager::ImageExtensions;
    options.imageExtensions = std::vector<E>{E::jpeg, E::jpg, E::png, E::svg, E::webp};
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

  // A chosen icon joins the editor's icons; one that cannot be shown is refused with its reason.
  void addIcons(Gtk::Widget& context, std::function<void(std::string)> refused) {
    chooseIcon(context, [this](Tsid id, EntryIconData data) { rememberIcon(id, data); }, std::move(refused));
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
    } else {
      barName_->set_text("");
    }
    auto form = settings ? sheetForm_ : nullptr;
    // The sheet is drawn in the colours being chosen.
    auto* themed = Gtk::make_managed<NavigationBarThemeWrapper>(pending->first);
    inputs.name = barName_;
    inputs.onConfigurations = [pending, form, themed](NavigationBarConfigurations c) {
      pending->first = std::move(c);
      themed->setConfigurations(pending->first);
      if (form) form->setValue(*pending);
    };
    inputs.onIcon = [pending, form](std::optional<Tsid> icon) {
      pending->second = icon;
      if (form) form->setValue(*pending);
    };
    inputs.bloc = bloc_;
    inputs.addIcons = [this, weak = alive_](Gtk::Widget& context, std::function<void(std::string)> refused) {
      if (weak.lock()) addIcons(context, std::move(refused));
    };
    auto* body = Gtk::make_managed<NavigationBarForm>(std::move(inputs), *texts_);
    // The form lines up with the sheet's title and buttons, as the entry sheet's does; the bar's colours still
    // reach the sheet's edge.
    body->set_margin_start(20);
    themed->pack_start(*body, Gtk::PACK_EXPAND_WIDGET);
    auto handle = std::make_shared<core::SideSheetHandle>();
    auto* cancel = navButton(pt ? "Cancelar" : "Cancel", settings ? "cancel_navigation_bar_settings"
                                                                  : "cancel_create_navigation_bar");
    connectHandler(cancel->signal_clicked(), [handle] { handle->close(); });
    // The sheet may outlive the page: it holds the editor's state container, not the page.
    auto confirm = [bloc = bloc_, settings, pending, handle] {
      if (!bloc->isClosed()) {
        if (settings) {
          bloc->add<UpdateNavigationBar>(pending->first, pending->second);
        } else {
          bloc->add<CreateNavigationBar>(pending->first, pending->second);
        }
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
    options.body = themed;
    options.cancelAction = cancel;
    options.confirmAction = apply;
    options.transitionDuration = 300;
    options.width = 420;
    options.onConfirm = [apply] {
      if (apply->active()) apply->clicked();
    };
    *handle = core::showModalSideSheet(*this, std::move(options));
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
  core::Locale locale_;
  std::shared_ptr<const AppsBuilderLocalizations> texts_;
  std::shared_ptr<bool> token_ = std::make_shared<bool>(true);
  NavAlive alive_ = token_;
  platform::async::StreamSubscription subscription_;
  Face face_ = Face::none;
  std::optional<SnackbarMessage> lastMessage_;
  Gtk::Box* assistantSlot_ = nullptr;
  // Not managed: it moves from one assistant card to the next.
  std::unique_ptr<core::CircularProgressIndicatorWidget> ring_;
  std::optional<HelperStage> assistantStage_;
  bool assistantShown_ = false;
  Gtk::Button* save_ = nullptr;
  Gtk::Button* discard_ = nullptr;
  EntryManagementDashboard* dashboard_ = nullptr;
  std::vector<std::pair<Gtk::Button*, Gtk::Label*>> actionTexts_;
  bool compact_ = false;
  std::shared_ptr<core::TextController> search_;
  std::uint64_t searchListener_ = 0;
  std::shared_ptr<SheetForm<BarSettings>> sheetForm_;
  Glib::RefPtr<Gtk::EntryBuffer> barName_ = Gtk::EntryBuffer::create();
};

NavigationBarView::NavigationBarView(std::shared_ptr<NavigationBarServicePrivate> service,
                                     std::shared_ptr<EditorHandle<NavigationBarBloc>> handle,
                                     platform::locator::Locator* locator, core::Locale locale)
    : EditorBlocProvider<NavigationBarBloc>(
          [&service, locator] {
            std::function<std::optional<core::Locale>()> configured = [locator]() -> std::optional<core::Locale> {
              if (!locator || !locator->isRegistered<core::AppConfigurations>()) return std::nullopt;
              return locator->get<core::AppConfigurations>()->locale();
            };
            auto bloc = std::make_shared<NavigationBarBloc>(service, configured);
            bloc->add<NavigationBarInit>();
            return bloc;
          },
          [&service, locator, &locale](const std::shared_ptr<NavigationBarBloc>& bloc) -> Gtk::Widget* {
            auto* page = Gtk::make_managed<NavigationBarPage>(bloc, locator, std::move(locale));
            page->navigationService_ = service;
            page->loadIcon_ = service->dependencies().loadIcon;
            return page;
          },
          std::move(handle)) {
  set_name("navigation_bar_view");
  show_all();
}

void registerNavigationBar(platform::locator::Locator& mainLocator) {
  auto* locator = &mainLocator;
  auto handle = std::make_shared<EditorHandle<NavigationBarBloc>>();
  auto shownLocale = [locator] { return appsBuilderShownLocale(*locator); };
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
