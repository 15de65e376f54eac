#pragma once
// The routes that open a stored document in the document view, or a form over a table without a stored template.
// Opening hides the window's navigation bar; leaving any of the module's child routes shows it again. The views
// themselves are made by the functions given, so the routes are built before the screens exist.

#include <functional>
#include <memory>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/platform/router/router.h"

namespace Gtk {
class Widget;
}

namespace veltra::document_manager {

inline constexpr const char* kFormatRoutePath = "format/:pid";
inline constexpr const char* kFormatRouteName = "document_manager-format";
inline constexpr const char* kFormRoutePath = "form/:pid";
inline constexpr const char* kFormRouteName = "document_manager-form";
inline constexpr const char* kFormTransientRoutePath = "form-transient/:rootTableId";
inline constexpr const char* kFormTransientRouteName = "document_manager-form-transient";

struct DocumentRouteViews {
  // The document view of a stored document of that type.
  std::function<Gtk::Widget*(Tsid documentId, DocumentType type)> documentView;
  // The form over a data view from a root table, without a stored template.
  std::function<Gtk::Widget*(persistence::data_sources::DataViewPtr dataView, Tsid rootTableId)> formTransient;
};

class DocumentRouteBuilders : public std::enable_shared_from_this<DocumentRouteBuilders> {
 public:
  DocumentRouteBuilders(std::function<std::shared_ptr<core::EventBroker>()> broker, DocumentRouteViews views);

  // An empty box without "pid"; fails with std::invalid_argument for a pid that is not a decimal number.
  Gtk::Widget* buildDocument(const platform::router::RouteState& state, DocumentType type);
  // The data view given as the route's extra is remembered for later builds without one. Fails with
  // std::invalid_argument "rootTableId and dataView are required for form-transient route" when it has neither.
  Gtk::Widget* buildFormTransient(const platform::router::RouteState& state);
  // Shows the navigation bar and lets the route go.
  platform::async::Future<bool> onExit(const platform::router::RouteState& state);

  // The three routes, each with the shared exit handler.
  std::vector<platform::router::Route> routes();
  // The exit handler, for the module's other child routes.
  platform::router::ExitGuard exitGuard();

 private:
  void notify(core::NavBarEventType type) const;

  std::function<std::shared_ptr<core::EventBroker>()> broker_;
  DocumentRouteViews views_;
  persistence::data_sources::DataViewPtr lastFormTransientDataView_;
};

}  // namespace veltra::document_manager
