#include "veltra/dynamic_database_manager/designer/designer_pages.h"

#include <veltra/core/shared/widgets/dialogs.h>
#include <veltra/persistence/data_sources/service.h>

#include "veltra/dynamic_database_manager/designer/open_transient_form.h"

#include <veltra/platform/locator/locator.h>
#include <veltra/platform/router/router.h>
#include <veltra/platform/tsid/tsid_generator.h>

#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_view.h"
#include "veltra/dynamic_database_manager/dynamic_database_manager_registration.h"

namespace veltra::dynamic_database_manager {

using platform::locator::Locator;

namespace {

// The pages' hold on their container: the last one to let go takes it out of the module's locator and closes it.
class ContainerUse {
 public:
  ContainerUse(std::shared_ptr<Locator> module, std::shared_ptr<DynamicDatabaseManagerBloc> bloc)
      : module_(std::move(module)), bloc_(std::move(bloc)) {}
  ~ContainerUse() {
    if (module_->isRegistered<DynamicDatabaseManagerBloc>() && module_->get<DynamicDatabaseManagerBloc>() == bloc_) {
      module_->unregister<DynamicDatabaseManagerBloc>();
    }
    if (!bloc_->isClosed()) bloc_->close().ignore();
  }
  const std::shared_ptr<DynamicDatabaseManagerBloc>& bloc() const { return bloc_; }

 private:
  std::shared_ptr<Locator> module_;
  std::shared_ptr<DynamicDatabaseManagerBloc> bloc_;
};

// Where a new page finds the hold of the pages before it.
struct ContainerSlot {
  std::weak_ptr<ContainerUse> use;
};

std::shared_ptr<DynamicDatabaseManagerBloc> makeContainer(Locator* main) {
  DynamicDatabaseManagerBloc::Dependencies deps;
  deps.service = main->get<DynamicTablesPrivateService>();
  auto ids = std::make_shared<platform::tsid::TsidGenerator>();
  deps.newId = [ids] { return Future<Tsid>::value(ids->next()); };
  deps.locale = [main] { return applicationLocale(main); };
  deps.currentUserId = [main]() -> std::optional<Tsid> {
    if (!main->isRegistered<Tsid>("currentUserId")) return std::nullopt;
    return *main->get<Tsid>("currentUserId");
  };
  deps.referenceColumnTypes = [main] {
    std::vector<ReferenceColumnType> types;
    try {
      for (auto& type : main->getAll<core::DynamicArtifactForReferenceColumnType>()) types.push_back(std::move(type));
    } catch (const platform::locator::LocatorStateError&) {
      // None registered.
    }
    return types;
  };
  deps.tableReaders = [main] {
    std::vector<std::shared_ptr<core::DynamicTableReaders>> readers;
    try {
      for (auto& module : main->getAll<core::DynamicTableReaders>()) readers.push_back(std::move(module));
    } catch (const platform::locator::LocatorStateError&) {
      // None registered.
    }
    return readers;
  };
  return std::make_shared<DynamicDatabaseManagerBloc>(std::move(deps));
}

// A table is made once the container has loaded (before, the event would be dropped).
void createTableOnceLoaded(const std::shared_ptr<DynamicDatabaseManagerBloc>& bloc) {
  if (bloc->state().isLoaded()) return bloc->add<CreateTable>();
  auto waiting = std::make_shared<platform::async::StreamSubscription>();
  std::weak_ptr<DynamicDatabaseManagerBloc> weak = bloc;
  *waiting = bloc->stream().listen([weak, waiting](DynamicDatabaseManagerState state) {
    auto alive = weak.lock();
    if (!alive || alive->isClosed() || !state.isLoaded() || !waiting->isActive()) return;
    waiting->cancel().ignore();
    alive->add<CreateTable>();
  });
}

std::function<void()> goTo(Locator* main, const char* routeName) {
  return [main, routeName] {
    if (main->isRegistered<platform::router::Router>()) {
      platform::async::unawaited(main->get<platform::router::Router>()->goNamed(routeName));
    }
  };
}

}  // namespace

DesignerContainer useDesignerContainer(Locator& mainLocator, bool createTable) {
  ddmLocator(mainLocator);
  auto module = mainLocator.get<Locator>(kDDMLocatorName);
  if (!module->isRegistered<ContainerSlot>()) module->registerSingleton<ContainerSlot>(std::make_shared<ContainerSlot>());
  auto slot = module->get<ContainerSlot>();
  if (auto use = slot->use.lock(); use && !use->bloc()->isClosed()) return {use->bloc(), use, false};
  auto bloc = makeContainer(&mainLocator);
  if (module->isRegistered<DynamicDatabaseManagerBloc>()) module->unregister<DynamicDatabaseManagerBloc>();
  module->registerSingleton<DynamicDatabaseManagerBloc>(bloc);
  auto use = std::make_shared<ContainerUse>(module, bloc);
  slot->use = use;
  DDMInit init;
  init.createTable = createTable;
  bloc->add<DDMInit>(init);
  // Changes made in other windows reach the pages.
  bloc->add<ActivateAutomaticUIUpdates>();
  return {bloc, use, true};
}

Gtk::Widget* buildDynamicDatabaseManagerPage(Locator& mainLocator) {
  auto* main = &mainLocator;
  auto container = useDesignerContainer(mainLocator);
  std::shared_ptr<GraphViewerStateCubit> graph;
  auto& module = ddmLocator(mainLocator);
  if (module.isRegistered<GraphNodePositionsService>()) {
    graph = std::make_shared<GraphViewerStateCubit>(module.get<GraphNodePositionsService>());
    auto loading = graph->loadViewerState();
    loading.ignore();
  }
  DesignerPageOptions options;
  options.containerUse = container.use;
  // Without the window's router the details cannot be a page of their own: they stay beside the graph.
  if (mainLocator.isRegistered<platform::router::Router>()) {
    options.layout = DesignerLayout::graph;
    options.openDetails = goTo(main, kDetailsRouteName);
    options.openForm = [main](Tsid tableId, Gtk::Widget& context, std::function<bool()> shown) {
      OpenTransientFormDeps deps;
      deps.source = [main]() -> ds::DataSourcePtr {
        if (!main->isRegistered<ds::DataSourceService>()) return nullptr;
        auto sources = main->get<ds::DataSourceService>()->getDataSourcesByModule("dynamic_database");
        return sources.empty() ? nullptr : sources.front();
      };
      deps.newId = [] {
        static platform::tsid::TsidGenerator generator = platform::tsid::TsidGenerator::randomLowBits();
        return generator.next();
      };
      deps.push = [main](std::string name, platform::router::Parameters path, std::any extra) {
        return main->get<platform::router::Router>()->pushNamedForResult(std::move(name), std::move(path), {},
                                                                          std::move(extra));
      };
      deps.shown = shown;
      Gtk::Widget* view = &context;
      deps.showError = [view, shown](const std::string& message) {
        if (!shown()) return;
        try {
          core::FloatingSnackBar::showWithType(*view, message, core::SnackBarType::error);
        } catch (const std::logic_error&) {
          core::FloatingSnackBar::showWithTypeGlobal(message);
        }
      };
      openTransientForm(std::move(deps), tableId).ignore();
    };
  }
  return Gtk::manage(new DynamicDatabaseManagerView(container.bloc, graph, std::move(options)));
}

Gtk::Widget* buildTableDetailsPage(Locator& mainLocator, bool newTable) {
  auto container = useDesignerContainer(mainLocator, newTable);
  DesignerPageOptions options;
  options.layout = DesignerLayout::details;
  options.closeDetails = goTo(&mainLocator, kDynamicDatabaseManagerRouteName);
  options.awaitNewTable = newTable;
  options.containerUse = container.use;
  auto* page = Gtk::manage(new DynamicDatabaseManagerView(container.bloc, nullptr, std::move(options)));
  // A new container makes the table as it loads; one in use is asked now that the page knows its tables.
  if (newTable && !container.created) createTableOnceLoaded(container.bloc);
  return page;
}

}  // namespace veltra::dynamic_database_manager
