#pragma once
// The two routes another module links to: a document instance opened by its artifact coordinate, and a template
// instantiated from its coordinate (with the artifact whose action asked for it and what the route carried). Both
// hand over to the editor shell's generic document view, which the module gives when it registers its routes.

#include <any>
#include <functional>
#include <optional>
#include <string>

#include "veltra/platform/router/router.h"
#include "veltra/platform/tsid/tsid.h"

namespace Gtk {
class Widget;
}

namespace veltra::document_manager {

// Named as the instance actions push them (kViewInstanceRoute, kInstantiateTemplateRoute).
inline constexpr const char* kViewInstanceRoutePath = "view-instance/:artifactCoordinateId";
inline constexpr const char* kInstantiateTemplateRoutePath = "instantiate-template/:artifactCoordinateId";

// What the generic document view is opened with.
struct GenericDocumentViewRequest {
  platform::tsid::Tsid artifactCoordinateId;
  bool instantiate = false;
  std::optional<platform::tsid::Tsid> sourceTriggerInstantiationArtifactCoordinateId;
  std::any extra;
  bool embedded = false;
};
using GenericDocumentViewFactory = std::function<Gtk::Widget*(GenericDocumentViewRequest)>;

// An instance opened by its coordinate, not instantiating, not embedded.
Gtk::Widget* documentInstanceView(const GenericDocumentViewFactory& view, platform::tsid::Tsid artifactCoordinateId);
// A template instantiated from its coordinate, not embedded.
Gtk::Widget* templateInstantiationView(const GenericDocumentViewFactory& view, platform::tsid::Tsid artifactCoordinateId,
                                       std::optional<platform::tsid::Tsid> sourceTrigger, std::any extra);

// The route pages: an empty box without the coordinate; a coordinate that is not an identifier's text fails with
// std::invalid_argument, as does a source trigger that is not one.
Gtk::Widget* buildViewInstanceRoute(const GenericDocumentViewFactory& view, const platform::router::RouteState& state);
Gtk::Widget* buildInstantiateTemplateRoute(const GenericDocumentViewFactory& view,
                                           const platform::router::RouteState& state);
// Both routes, each with `onExit`.
std::vector<platform::router::Route> instanceRoutes(GenericDocumentViewFactory view,
                                                    platform::router::ExitGuard onExit = {});

}  // namespace veltra::document_manager
