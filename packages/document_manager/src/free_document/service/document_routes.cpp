#include "veltra/document_manager/free_document/service/document_routes.h"

#include <gtkmm/box.h>

#include <stdexcept>

#include "veltra/document_manager/utils/json_converters.h"

namespace veltra::document_manager {

using platform::router::RouteState;

DocumentRouteBuilders::DocumentRouteBuilders(std::function<std::shared_ptr<core::EventBroker>()> broker,
                                             DocumentRouteViews views)
    : broker_(std::move(broker)), views_(std::move(views)) {}

void DocumentRouteBuilders::notify(core::NavBarEventType type) const {
  auto broker = broker_ ? broker_() : nullptr;
  if (broker) broker->publish<core::NavBarEvent>(type);
}

Gtk::Widget* DocumentRouteBuilders::buildDocument(const RouteState& state, DocumentType type) {
  auto pid = state.pathParameters.find("pid");
  if (pid == state.pathParameters.end()) return Gtk::make_managed<Gtk::Box>();
  // Read before the bar is hidden: a path naming no document fails, opens nothing and leaves the bar shown.
  const Tsid id = Tsid::fromDecimal(pid->second);
  notify(core::NavBarEventType::hide);
  if (!views_.documentView) return Gtk::make_managed<Gtk::Box>();
  return views_.documentView(id, type);
}

Gtk::Widget* DocumentRouteBuilders::buildFormTransient(const RouteState& state) {
  auto root = state.pathParameters.find("rootTableId");
  persistence::data_sources::DataViewPtr given;
  if (const auto* view = std::any_cast<persistence::data_sources::DataViewPtr>(&state.extra)) given = *view;
  if (root == state.pathParameters.end() || (!given && !lastFormTransientDataView_)) {
    throw std::invalid_argument("rootTableId and dataView are required for form-transient route");
  }
  if (given) lastFormTransientDataView_ = given;
  notify(core::NavBarEventType::hide);
  // The designer sends the table's decimal id, other callers its text: either is taken.
  const auto parsed = tryParseTsid(root->second);
  if (!parsed) throw std::invalid_argument("rootTableId is not an identifier: " + root->second);
  const Tsid rootTableId = *parsed;
  if (!views_.formTransient) return Gtk::make_managed<Gtk::Box>();
  return views_.formTransient(lastFormTransientDataView_, rootTableId);
}

platform::async::Future<bool> DocumentRouteBuilders::onExit(const RouteState&) {
  notify(core::NavBarEventType::show);
  return platform::async::Future<bool>::value(true);
}

platform::router::ExitGuard DocumentRouteBuilders::exitGuard() {
  std::weak_ptr<DocumentRouteBuilders> weak = weak_from_this();
  return [weak](const RouteState& state) {
    if (auto self = weak.lock()) return self->onExit(state);
    return platform::async::Future<bool>::value(true);
  };
}

std::vector<platform::router::Route> DocumentRouteBuilders::routes() {
  std::weak_ptr<DocumentRouteBuilders> weak = weak_from_this();
  auto document = [weak](DocumentType type) {
    return [weak, type](const RouteState& state) -> Gtk::Widget* {
      auto self = weak.lock();
      if (!self) return Gtk::make_managed<Gtk::Box>();
      return self->buildDocument(state, type);
    };
  };
  platform::router::Route format;
  format.path = kFormatRoutePath;
  format.name = kFormatRouteName;
  format.builder = document(DocumentType::free);
  format.onExit = exitGuard();
  platform::router::Route form;
  form.path = kFormRoutePath;
  form.name = kFormRouteName;
  form.builder = document(DocumentType::form);
  form.onExit = exitGuard();
  platform::router::Route transient;
  transient.path = kFormTransientRoutePath;
  transient.name = kFormTransientRouteName;
  transient.builder = [weak](const RouteState& state) -> Gtk::Widget* {
    auto self = weak.lock();
    if (!self) return Gtk::make_managed<Gtk::Box>();
    return self->buildFormTransient(state);
  };
  transient.onExit = exitGuard();
  return {std::move(format), std::move(form), std::move(transient)};
}

}  // namespace veltra::document_manager
