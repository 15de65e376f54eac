#pragma once
// The module's one top-level route, "/setup" (the document home), with its children: a stored free document or
// form by its id, a form over a table without a stored template, and a document or a template to instantiate by
// its artifact coordinate. Also the view that opens a document from its coordinate alone, as those routes and
// other modules' embedding views show it.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/document_manager/document/dm_format_view.h"
#include "veltra/document_manager/free_document/service/document_routes.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/platform/router/router.h"

namespace veltra::document_manager {

inline constexpr const char* kSetupRoutePath = "/setup";
inline constexpr const char* kSetupRouteName = "document_manager-setup";
// Named as the instance actions push them (kViewInstanceRoute, kInstantiateTemplateRoute).
inline constexpr const char* kViewInstanceRoutePath = "view-instance/:artifactCoordinateId";
inline constexpr const char* kViewInstanceRouteName = "document_manager-view-instance";
inline constexpr const char* kInstantiateTemplateRoutePath = "instantiate-template/:artifactCoordinateId";
inline constexpr const char* kInstantiateTemplateRouteName = "document_manager-instantiate-template";
inline constexpr const char* kSourceTriggerQuery = "sourceTriggerInstantiationArtifactCoordinateId";

// The artifact types another module may embed: instances only, never templates.
const std::vector<std::string>& embeddableArtifactTypes();

struct GenericDocumentRequest {
  Tsid artifactCoordinateId;
  bool shouldInstantiate = false;
  std::optional<Tsid> sourceTriggerInstantiationArtifactCoordinateId;
  std::optional<core::MetadataMap> metadata;
  bool isEmbedded = false;
};

struct GenericDocumentViewDependencies {
  std::function<platform::async::Future<std::optional<persistence::ArtifactCoordinateDto>>(Tsid)> coordinateById;
  // The document view of the coordinate's document.
  std::function<Gtk::Widget*(DocumentOpening)> documentView;
  std::function<std::shared_ptr<core::EventBroker>()> broker;
  // Whether the signed-in user may view the artifact of a coordinate: an instantiation's trigger must be.
  std::function<platform::async::Future<bool>(Tsid coordinateId)> mayViewCoordinate;
  bool portuguese = false;
  // Leaves the route: the back action of the error page's bar.
  std::function<void()> back;
};

// Looks the coordinate up once, then shows the document, or why it cannot.
class GenericDocumentView : public Gtk::Box {
 public:
  GenericDocumentView(GenericDocumentRequest request, GenericDocumentViewDependencies deps);
  ~GenericDocumentView() override;
  // The document's view once found; none before or when not shown.
  Gtk::Widget* documentView() { return document_; }
  // The error view's message, empty while there is none.
  std::string errorText() const;
  bool loaded() const { return document_ != nullptr || error_ != nullptr; }
  // The back button of the error page's bar: shown on a route only, never embedded.
  Gtk::Button* backButton() { return back_; }

 private:
  void show(const std::optional<persistence::ArtifactCoordinateDto>& coordinate);
  void open(const persistence::ArtifactCoordinateDto& coordinate);
  void showError(const std::string& message);

  GenericDocumentRequest request_;
  GenericDocumentViewDependencies deps_;
  Gtk::Spinner spinner_;
  Gtk::Widget* document_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::Button* back_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

struct DocumentManagerRouteViews {
  // The document home.
  std::function<Gtk::Widget*()> home;
  DocumentRouteViews documents;
  std::function<Gtk::Widget*(GenericDocumentRequest)> genericDocument;
};

class DocumentManagerRoutes {
 public:
  DocumentManagerRoutes(std::function<std::shared_ptr<core::EventBroker>()> broker, DocumentManagerRouteViews views);
  platform::router::RouteList routes() const;
  const std::shared_ptr<DocumentRouteBuilders>& builders() const { return builders_; }

 private:
  std::function<std::shared_ptr<core::EventBroker>()> broker_;
  DocumentManagerRouteViews views_;
  std::shared_ptr<DocumentRouteBuilders> builders_;
};

}  // namespace veltra::document_manager
