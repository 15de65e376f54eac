#include "veltra/document_manager/free_document/views/instance_views.h"

#include <gtkmm/box.h>

#include <stdexcept>

#include "veltra/document_manager/free_document/utils/instance_actions.h"

namespace veltra::document_manager {

using platform::tsid::Tsid;

namespace {

Gtk::Widget* emptyRoutePage() {
  // Nothing inside: it asks for no room.
  return Gtk::make_managed<Gtk::Box>();
}

// Coordinates travel as decimal text.
Tsid routeId(const std::string& text, const char* what) {
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) throw std::invalid_argument(std::string(what) + " is not an identifier: " + text);
  try {
    return Tsid::fromDecimal(text);
  } catch (const std::exception&) {
    throw std::invalid_argument(std::string(what) + " is not an identifier: " + text);
  }
}

}  // namespace

Gtk::Widget* documentInstanceView(const GenericDocumentViewFactory& view, Tsid artifactCoordinateId) {
  if (!view) return emptyRoutePage();
  GenericDocumentViewRequest request;
  request.artifactCoordinateId = artifactCoordinateId;
  return view(std::move(request));
}

Gtk::Widget* templateInstantiationView(const GenericDocumentViewFactory& view, Tsid artifactCoordinateId,
                                       std::optional<Tsid> sourceTrigger, std::any extra) {
  if (!view) return emptyRoutePage();
  GenericDocumentViewRequest request;
  request.artifactCoordinateId = artifactCoordinateId;
  request.instantiate = true;
  request.sourceTriggerInstantiationArtifactCoordinateId = sourceTrigger;
  request.extra = std::move(extra);
  return view(std::move(request));
}

Gtk::Widget* buildViewInstanceRoute(const GenericDocumentViewFactory& view, const platform::router::RouteState& state) {
  auto id = state.pathParameters.find("artifactCoordinateId");
  if (id == state.pathParameters.end() || id->second.empty()) return emptyRoutePage();
  return documentInstanceView(view, routeId(id->second, "artifactCoordinateId"));
}

Gtk::Widget* buildInstantiateTemplateRoute(const GenericDocumentViewFactory& view,
                                           const platform::router::RouteState& state) {
  auto id = state.pathParameters.find("artifactCoordinateId");
  if (id == state.pathParameters.end() || id->second.empty()) return emptyRoutePage();
  std::optional<Tsid> trigger;
  if (auto t = state.queryParameters.find("sourceTriggerInstantiationArtifactCoordinateId");
      t != state.queryParameters.end() && !t->second.empty())
    trigger = routeId(t->second, "sourceTriggerInstantiationArtifactCoordinateId");
  return templateInstantiationView(view, routeId(id->second, "artifactCoordinateId"), trigger, state.extra);
}

std::vector<platform::router::Route> instanceRoutes(GenericDocumentViewFactory view, platform::router::ExitGuard onExit) {
  platform::router::Route instance;
  instance.path = kViewInstanceRoutePath;
  instance.name = kViewInstanceRoute;
  instance.builder = [view](const platform::router::RouteState& state) { return buildViewInstanceRoute(view, state); };
  instance.onExit = onExit;
  platform::router::Route instantiate;
  instantiate.path = kInstantiateTemplateRoutePath;
  instantiate.name = kInstantiateTemplateRoute;
  instantiate.builder = [view](const platform::router::RouteState& state) {
    return buildInstantiateTemplateRoute(view, state);
  };
  instantiate.onExit = onExit;
  return {instance, instantiate};
}

}  // namespace veltra::document_manager
