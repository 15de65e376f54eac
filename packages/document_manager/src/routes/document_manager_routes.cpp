#include "veltra/document_manager/routes/document_manager_routes.h"

#include <algorithm>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

using platform::router::Route;
using platform::router::RouteState;

namespace {

constexpr std::uint32_t kGenericDocumentIcon = 0xE873;
constexpr std::uint32_t kGenericDocumentBackIcon = 0xE5C4;
constexpr int kGenericDocumentBarHeight = 56;

std::optional<Tsid> coordinateParameter(const platform::router::Parameters& p, const std::string& name) {
  auto it = p.find(name);
  // An instance made without a trigger may still send the parameter, empty: that is no trigger.
  if (it == p.end() || it->second.empty()) return std::nullopt;
  // A coordinate travels as its 13-character text; anything else is refused with the router's error page.
  return Tsid::fromString(it->second);
}

platform::async::Future<bool> triggerAllowed(GenericDocumentViewDependencies deps, Tsid trigger) {
  if (!deps.coordinateById) co_return false;
  auto found = co_await deps.coordinateById(trigger);
  if (!found) co_return false;
  if (!deps.mayViewCoordinate) co_return true;
  co_return co_await deps.mayViewCoordinate(trigger);
}

}  // namespace

const std::vector<std::string>& embeddableArtifactTypes() {
  static const std::vector<std::string> types{"free_instance", "form_instance"};
  return types;
}

GenericDocumentView::GenericDocumentView(GenericDocumentRequest request, GenericDocumentViewDependencies deps)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), request_(std::move(request)), deps_(std::move(deps)) {
  set_name("dm_generic_document");
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.set_size_request(32, 32);
  spinner_.start();
  pack_start(spinner_, true, true);
  show_all();
  if (!deps_.coordinateById) {
    showError(deps_.portuguese ? "O documento não foi encontrado." : "The document was not found.");
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  deps_.coordinateById(request_.artifactCoordinateId)
      .onComplete([this, alive](const platform::async::Future<std::optional<persistence::ArtifactCoordinateDto>>& f) {
        if (!alive.lock()) return;
        if (f.errorPtr()) {
          static const platform::logging::Logger logger("GenericDocumentView");
          logger.severe("Error loading the document's coordinate", platform::logging::errorText(f.errorPtr()));
          showError(deps_.portuguese ? "Ocorreu um erro a carregar o documento." : "An error occurred loading the document.");
          return;
        }
        show(f.result());
      });
}

GenericDocumentView::~GenericDocumentView() { *alive_ = false; }

std::string GenericDocumentView::errorText() const { return error_ ? std::string(error_->get_text()) : std::string(); }

void GenericDocumentView::showError(const std::string& message) {
  remove(spinner_);
  if (!request_.isEmbedded) {
    // A page of its own: its bar's back action leaves the route.
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    bar->set_name("dm_generic_document_bar");
    bar->set_size_request(-1, kGenericDocumentBarHeight);
    back_ = Gtk::make_managed<Gtk::Button>();
    back_->set_name("dm_generic_document_back");
    back_->set_relief(Gtk::RELIEF_NONE);
    back_->set_valign(Gtk::ALIGN_CENTER);
    back_->set_margin_start(8);
    back_->add(*Gtk::make_managed<core::IconLabel>(kGenericDocumentBackIcon, 24));
    auto leave = deps_.back;
    back_->signal_clicked().connect([leave] {
      if (leave) leave();
    });
    bar->pack_start(*back_, false, false);
    pack_start(*bar, false, false);
    bar->show_all();
  }
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->pack_start(*Gtk::make_managed<core::IconLabel>(kGenericDocumentIcon, 66), false, false);
  error_ = Gtk::make_managed<Gtk::Label>(message);
  error_->get_style_context()->add_class(request_.isEmbedded ? "title-medium" : "headline-small");
  error_->set_justify(Gtk::JUSTIFY_CENTER);
  column->pack_start(*error_, false, false);
  pack_start(*column, true, true);
  column->show_all();
}

void GenericDocumentView::show(const std::optional<persistence::ArtifactCoordinateDto>& coordinate) {
  const std::string notFound = deps_.portuguese ? "O documento não foi encontrado." : "The document was not found.";
  if (!coordinate) return showError(notFound);
  const auto& types = embeddableArtifactTypes();
  const bool embeddable = coordinate->module == "document_manager" &&
                          std::find(types.begin(), types.end(), coordinate->moduleArtifactType) != types.end();
  if (request_.isEmbedded && !embeddable) return showError(notFound);
  if (coordinate->module != "document_manager") return showError(notFound);
  if (!request_.shouldInstantiate || !request_.sourceTriggerInstantiationArtifactCoordinateId) return open(*coordinate);
  // The place the instance is to be linked to must exist and be the user's to see, before anything is made.
  const std::string refused = ErrorCreatingInstance().mainMessage(core::Locale(deps_.portuguese ? "pt" : "en"));
  std::weak_ptr<bool> alive = alive_;
  triggerAllowed(deps_, *request_.sourceTriggerInstantiationArtifactCoordinateId)
      .onComplete([this, alive, coordinate = *coordinate, refused](const platform::async::Future<bool>& allowed) {
        if (!alive.lock()) return;
        if (allowed.errorPtr() || !allowed.result()) {
          static const platform::logging::Logger logger("GenericDocumentView");
          logger.warning("Instantiation refused: its trigger is missing or not viewable");
          return showError(refused);
        }
        open(coordinate);
      });
}

void GenericDocumentView::open(const persistence::ArtifactCoordinateDto& coordinate) {
  const std::string notFound = deps_.portuguese ? "O documento não foi encontrado." : "The document was not found.";
  if (!request_.isEmbedded) {
    auto broker = deps_.broker ? deps_.broker() : nullptr;
    if (broker) broker->publish<core::NavBarEvent>(core::NavBarEventType::hide);
  }
  DocumentOpening opening;
  opening.documentId = coordinate.artifactId;
  const std::string& type = coordinate.moduleArtifactType;
  opening.type = type == "form_template" || type == "form_instance" ? DocumentType::form : DocumentType::free;
  opening.shouldInstantiate = request_.shouldInstantiate;
  opening.sourceTriggerInstantiationArtifactCoordinateId = request_.sourceTriggerInstantiationArtifactCoordinateId;
  opening.metadata = request_.metadata;
  opening.isEmbedded = request_.isEmbedded;
  if (!deps_.documentView) return showError(notFound);
  remove(spinner_);
  document_ = deps_.documentView(std::move(opening));
  pack_start(*document_, true, true);
  document_->show_all();
}

DocumentManagerRoutes::DocumentManagerRoutes(std::function<std::shared_ptr<core::EventBroker>()> broker,
                                             DocumentManagerRouteViews views)
    : broker_(broker), views_(std::move(views)),
      builders_(std::make_shared<DocumentRouteBuilders>(std::move(broker), views_.documents)) {}

platform::router::RouteList DocumentManagerRoutes::routes() const {
  Route setup;
  setup.path = kSetupRoutePath;
  setup.name = kSetupRouteName;
  auto home = views_.home;
  // The page builders live as long as the table that shows them.
  setup.builder = [home, keep = builders_](const RouteState&) -> Gtk::Widget* {
    if (home) return home();
    return Gtk::make_managed<Gtk::Box>();
  };
  setup.routes = builders_->routes();

  auto generic = views_.genericDocument;
  auto opener = [generic](bool instantiate) {
    return [generic, instantiate](const RouteState& state) -> Gtk::Widget* {
      auto id = coordinateParameter(state.pathParameters, "artifactCoordinateId");
      if (!id || !generic) return Gtk::make_managed<Gtk::Box>();
      GenericDocumentRequest request;
      request.artifactCoordinateId = *id;
      request.shouldInstantiate = instantiate;
      if (instantiate) {
        request.sourceTriggerInstantiationArtifactCoordinateId = coordinateParameter(state.queryParameters, kSourceTriggerQuery);
        // The modules' instantiate actions send their metadata as it came to them, an optional map.
        if (const auto* extra = std::any_cast<core::MetadataMap>(&state.extra)) request.metadata = *extra;
        if (const auto* given = std::any_cast<std::optional<core::MetadataMap>>(&state.extra)) request.metadata = *given;
      }
      return generic(std::move(request));
    };
  };
  Route view;
  view.path = kViewInstanceRoutePath;
  view.name = kViewInstanceRouteName;
  view.builder = opener(false);
  view.onExit = builders_->exitGuard();
  Route instantiate;
  instantiate.path = kInstantiateTemplateRoutePath;
  instantiate.name = kInstantiateTemplateRouteName;
  instantiate.builder = opener(true);
  instantiate.onExit = builders_->exitGuard();
  setup.routes.push_back(std::move(view));
  setup.routes.push_back(std::move(instantiate));
  return {std::move(setup)};
}

}  // namespace veltra::document_manager
