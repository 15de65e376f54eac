#include "veltra/dossier/module_divider_view.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/spinner.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/dossier/dossier_view.h"
#include "veltra/dossier/dossier_widgets.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::dossier::module_divider {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

constexpr std::uint32_t kDossierGlyph = 0xE2C8;  // an open folder
constexpr std::uint32_t kFolderGlyph = 0xE2C7;
constexpr std::uint32_t kSearchGlyph = 0xE8B6;

// The row's own background with rounded corners.
void paintRow(Gtk::Widget& widget, core::Color background) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { background-color: " + core::cssColor(background) + "; border-radius: 6px; }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Whether the widget lies in the alternative theme's subtree, whose colours its rows then take.
bool liesInAltTheme(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (w->get_style_context()->has_class(core::kAltThemeCssClass)) return true;
  }
  return false;
}

}  // namespace

ArtifactTaps::Outcome ArtifactTaps::tap(Tsid id) {
  if (detect_) {
    if (windowFor_ == id) {
      closeWindow();
      return Outcome::doubleTapped;
    }
    closeWindow();
    windowFor_ = id;
    std::weak_ptr<bool> alive = alive_;
    timer_ = platform::async::Timer::run(kDoubleTapWindow, [this, alive] {
      if (alive.lock()) windowFor_.reset();
    });
  }
  return Outcome::selected;
}

void ArtifactTaps::closeWindow() {
  timer_.cancel();
  windowFor_.reset();
}

std::vector<DividerArtifactDto> artifactsMatching(const std::vector<DividerArtifactDto>& artifacts,
                                                  const std::string& searchText) {
  std::string wanted = core::normalize(searchText);
  if (wanted.empty()) return artifacts;
  std::vector<DividerArtifactDto> out;
  for (const auto& a : artifacts) {
    if (core::normalize(a.name).find(wanted) != std::string::npos) out.push_back(a);
  }
  return out;
}

ModuleDividerControllerInterface::ModuleDividerControllerInterface(std::string sourceName, Subscribe subscribe,
                                                                   std::shared_ptr<ModuleDividerBloc> moduleDividerBloc)
    : sourceName_(std::move(sourceName)),
      subscribe_(std::move(subscribe)),
      moduleDividerBloc_(std::move(moduleDividerBloc)),
      logger_("ModuleDividerControllerInterface: " + sourceName_) {}

ModuleDividerControllerInterface::~ModuleDividerControllerInterface() {
  alive_.reset();
  if (subscription_) subscription_->cancel().ignore();
}

void ModuleDividerControllerInterface::startListening() {
  if (subscription_) subscription_->cancel().ignore();
  std::weak_ptr<bool> alive = alive_;
  subscription_ = subscribe_([this, alive] {
    if (alive.expired()) return;
    logger_.info("State change detected - refreshing module divider artifacts");
    if (moduleDividerBloc_->isClosed()) {
      logger_.warning("ModuleDividerBloc is closed, cannot refresh artifacts");
      return;
    }
    moduleDividerBloc_->add<RefreshModuleDividerArtifacts>();
  }, [this, alive](std::exception_ptr error) {
    if (alive.expired()) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      logger_.severe("Error in source bloc stream", e.what());
    } catch (...) {
      logger_.severe("Error in source bloc stream", "an unknown error");
    }
  });
  logger_.info("Started listening to " + sourceName_ + " state changes");
}

void ModuleDividerControllerInterface::stopListening() {
  if (subscription_) subscription_->cancel().ignore();
  subscription_.reset();
  logger_.info("Stopped listening to " + sourceName_ + " state changes");
}

void ModuleDividerControllerInterface::dispose() {
  stopListening();
  logger_.info("ModuleDividerController disposed");
}

ModuleDividerDossierView::ModuleDividerDossierView(std::shared_ptr<DossierServicePrivate> service,
                                                   ModuleDividerDossierOptions options,
                                                   std::shared_ptr<const core::LoadedLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      service_(std::move(service)),
      options_(std::move(options)),
      texts_(std::move(texts)),
      bloc_(std::make_shared<ModuleDividerBloc>(service_)),
      taps_(static_cast<bool>(options_.onArtifactDoubleTapped)),
      logger_("ModuleDividerControllerInterface: " + options_.moduleName) {
  set_name("dossier_module_divider:" + options_.moduleName);
  auto dossier = DossierLocalizations::of(*texts_);
  core::ModuleInitialPageOptions page;
  // In the text colour of the theme it lies in.
  page.leading = Gtk::manage(new core::IconLabel(kDossierGlyph, 24));
  page.title = options_.moduleTitle.value_or(dossier ? dossier->dossier() : std::string("Dossier"));
  if (options_.onCreate) {
    page.onCreate = options_.onCreate;
    page.createTooltip = options_.createButtonText;
    page.createButtonKey = options_.createButtonKey;
  }
  page.searchController = search_;
  page.searchFieldKey = options_.searchFieldKey;
  page.sidePanelContent = &list_;
  page.content = options_.mainContent;
  page.hideSidePanel = options_.isCreatingArtifact;
  if (options_.expandSidePanel) page.contentMinWidth = 0;
  pack_start(*Gtk::manage(new core::ModuleInitialPage(std::move(page), *texts_)), true, true);

  std::weak_ptr<bool> alive = alive_;
  searchListener_ = search_->addListener([this, alive] {
    if (!alive.expired()) renderList();
  });
  states_ = bloc_->stream().listen([this, alive](ModuleDividerState next) {
    if (!alive.expired()) show(next);
  });
  bloc_->add<ModuleDividerInitializer>(options_.moduleName, options_.artifactTypes);
  renderList();
  // The rows are painted in the theme of where the view lies, known once it is placed.
  connectHandler(signal_hierarchy_changed(), [this, alive, inAlt = std::make_shared<bool>(false)](Gtk::Widget*) {
    if (liesInAltTheme(*this) == *inAlt) return;
    *inAlt = !*inAlt;
    onIdleOnce([this, alive] {
      if (!alive.expired()) renderList();
    });
  });
  // The refresh controller once the view is drawn, as the module's container is known by then.
  onIdleOnce([this, alive] {
    if (alive.expired()) return;
    logger_.info("Attempting to initialize ModuleDividerController for " + options_.moduleName);
    try {
      if (!options_.controllerFactory) throw std::runtime_error("no controller factory");
      controller_ = options_.controllerFactory(bloc_);
      if (!controller_) throw std::runtime_error("the factory made no controller");
      controller_->startListening();
      logger_.info("Successfully initialized and started ModuleDividerController");
    } catch (const std::exception& e) {
      logger_.info(std::string("Failed to initialize ModuleDividerController: ") + e.what());
    }
  });
}

ModuleDividerDossierView::~ModuleDividerDossierView() {
  alive_.reset();
  search_->removeListener(searchListener_);
  if (controller_) controller_->dispose();
  states_.cancel().ignore();
  bloc_->close().ignore();
}

void ModuleDividerDossierView::show(const ModuleDividerState& next) {
  auto previous = std::exchange(state_, next);
  bool newError = next.errorMessage && (!previous.errorMessage || previous.errorMessage->time != next.errorMessage->time ||
                                        previous.errorMessage->message != next.errorMessage->message);
  if (newError) core::showErrorSnackBar(*this, next.errorMessage->message);
  renderList();
}

std::string ModuleDividerDossierView::rowKey(const DividerArtifactDto& artifact, const char* part) const {
  std::string prefix;
  if (artifact.moduleName == "match_analysis") prefix = "ma_project_";
  if (artifact.moduleName == "exercises_editor") prefix = "ex_project_";
  if (prefix.empty()) return {};
  return prefix + part + ":" + artifact.artifactCoordinateId.toDecimal();
}

void ModuleDividerDossierView::renderList() {
  for (auto* child : list_.get_children()) list_.remove(*child);
  auto dossier = DossierLocalizations::of(*texts_);
  switch (state_.kind) {
    case ModuleDividerStateKind::error: {
      auto* message = core::styledText(state_.errorMessage ? state_.errorMessage->message : std::string(), "body-large");
      message->set_name("module_divider_error");
      message->set_valign(Gtk::ALIGN_CENTER);
      list_.pack_start(*message, true, true);
      break;
    }
    case ModuleDividerStateKind::loading: {
      auto* spinner = Gtk::manage(new Gtk::Spinner());
      spinner->set_name("module_divider_loading");
      spinner->set_size_request(32, 32);
      spinner->set_valign(Gtk::ALIGN_CENTER);
      spinner->start();
      list_.pack_start(*spinner, true, true);
      break;
    }
    case ModuleDividerStateKind::artifactListLoaded: {
      auto shown = artifactsMatching(state_.artifacts, search_->text());
      bool searching = !core::normalize(search_->text()).empty();
      if (!shown.empty()) {
        auto* group = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
        group->set_name("module_divider_group");
        group->set_margin_top(8);
        if (options_.artifactsTitle) {
          auto* heading = core::styledText(*options_.artifactsTitle, "title-small");
          heading->set_line_wrap(false);
          heading->set_ellipsize(Pango::ELLIPSIZE_END);
          heading->set_halign(Gtk::ALIGN_START);
          group->pack_start(*heading, false, false);
        }
        for (const auto& artifact : shown) group->pack_start(*row(artifact), false, false);
        list_.pack_start(*group, false, false);
      } else if (searching && dossier) {
        list_.pack_start(*emptyStatePanel({kSearchGlyph, 48, dossier->noResults(), dossier->noResultsDescription(), 8, 8,
                                           "headline-small", "body-large", "module_divider_no_results"}),
                         false, false);
      } else if (!searching && options_.emptyStateData) {
        list_.pack_start(*emptyStatePanel({kFolderGlyph, 48, options_.emptyStateData->title,
                                           options_.emptyStateData->message, 8, 8, "headline-small", "body-large",
                                           "module_divider_empty"}),
                         false, false);
      }
      break;
    }
    case ModuleDividerStateKind::initial:
      break;
  }
  list_.show_all();
}

Gtk::Widget* ModuleDividerDossierView::row(const DividerArtifactDto& artifact) {
  const auto& scheme = (liesInAltTheme(*this) ? core::altTheme() : core::mainTheme()).colorScheme;
  bool selected = selected_ == artifact.artifactCoordinateId;
  auto* box = Gtk::manage(new Gtk::EventBox());
  box->set_name(rowKey(artifact, "row"));
  box->set_visible_window(true);
  paintRow(*box, selected ? scheme.secondaryContainer : scheme.surfaceContainerHigh);
  auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  line->set_margin_start(12);
  line->set_margin_end(4);
  line->set_margin_top(4);
  line->set_margin_bottom(4);
  line->pack_start(*Gtk::manage(new core::IconLabel(artifact.icon, 20, selected ? scheme.primary : scheme.onSurfaceVariantOrOnSurface())),
                   false, false);
  auto* name = core::styledText(artifact.name, "body-large");
  name->set_line_wrap(false);
  tooltipWhileCut(*name);
  name->set_halign(Gtk::ALIGN_START);
  if (artifact.tags.empty()) {
    line->pack_start(*name, true, true);
  } else {
    // The name takes two shares of the width, the chips one.
    auto* split = Gtk::manage(new Gtk::Grid());
    split->set_column_homogeneous(true);
    split->set_column_spacing(8);
    split->set_hexpand(true);
    name->set_hexpand(true);
    split->attach(*name, 0, 0, 2, 1);
    if (auto texts = DossierLocalizations::of(*texts_)) split->attach(*overflowTagsList(artifact.tags, texts), 2, 0, 1, 1);
    line->pack_start(*split, true, true);
  }
  if (!options_.artifactActions.empty()) {
    auto actions = options_.artifactActions;
    Tsid coordinateId = artifact.artifactCoordinateId;
    std::string artifactName = artifact.name;
    auto locale = core::Locale(DossierLocalizations::of(*texts_) ? DossierLocalizations::of(*texts_)->localeName() : "en");
    auto* more = Gtk::manage(new DossierMenuButton(rowKey(artifact, "menu"), [actions, coordinateId, artifactName, locale] {
      std::vector<DossierMenuOption> entries;
      for (const auto& action : actions) {
        DossierMenuOption entry;
        if (action.actionIdentifier == "open" || action.actionIdentifier == "delete") {
          entry.key = "dossier_artifact_menu_" + action.actionIdentifier;
        }
        entry.label = action.getName(locale);
        if (action.icon.codePoint) entry.icon = action.icon.codePoint;
        entry.action = [action, coordinateId, artifactName](Gtk::Widget* context) {
          return action.callback(coordinateId, artifactName, context, std::nullopt, std::nullopt);
        };
        entries.push_back(std::move(entry));
      }
      return entries;
    }));
    line->pack_end(*more, false, false);
  }
  box->add(*line);
  box->add_events(Gdk::BUTTON_PRESS_MASK);
  Tsid id = artifact.artifactCoordinateId;
  std::weak_ptr<bool> alive = alive_;
  connectHandler(box->signal_button_press_event(), [this, alive, id](GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS || e->button != 1) return false;
    // The list is drawn again by the tap: the handler finishes first.
    onIdleOnce([this, alive, id] {
      if (!alive.expired()) tapArtifact(id);
    });
    return true;
  });
  return box;
}

void ModuleDividerDossierView::tapArtifact(Tsid id) {
  if (taps_.tap(id) == ArtifactTaps::Outcome::doubleTapped) {
    options_.onArtifactDoubleTapped(id);
    return;
  }
  selected_ = id;
  renderList();
  if (options_.onArtifactSelected) options_.onArtifactSelected(id);
}

}  // namespace veltra::dossier::module_divider
