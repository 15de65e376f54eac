// The module's routes that open an instance or instantiate a template by coordinate: what reaches the generic
// document view for each route state, and the empty page or the refusal for one without a usable coordinate.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/utils/instance_actions.h"
#include "veltra/document_manager/routes/document_manager_routes.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
using platform::router::Route;
using platform::router::RouteState;

const Route& childNamed(const platform::router::RouteList& table, const std::string& name) {
  for (const auto& child : table.at(0).routes)
    if (child.name == name) return child;
  throw std::out_of_range("no route named " + name);
}

TEST(InstanceRoutes, EachRouteOpensTheGenericViewWithWhatItCarries) {
  ut::initToolkit();
  std::vector<GenericDocumentRequest> opened;
  DocumentManagerRouteViews views;
  views.genericDocument = [&](GenericDocumentRequest request) -> Gtk::Widget* {
    opened.push_back(request);
    return Gtk::make_managed<Gtk::Label>("document");
  };
  DocumentManagerRoutes module([] { return std::shared_ptr<core::EventBroker>(); }, views);
  const auto table = module.routes();
  // The instance actions push these names: a route registered under another one is never reached.
  const Route* routes[] = {&childNamed(table, kViewInstanceRoute), &childNamed(table, kInstantiateTemplateRoute)};
  EXPECT_EQ(routes[0]->path, "view-instance/:artifactCoordinateId");
  EXPECT_EQ(routes[1]->path, "instantiate-template/:artifactCoordinateId");

  struct Case {
    const char* label;
    int route;
    RouteState state;
    // None: the empty page; else what the view was opened with.
    std::optional<GenericDocumentRequest> expected;
    bool fails = false;
  };
  auto state = [](std::map<std::string, std::string> path, std::map<std::string, std::string> query = {},
                  std::any extra = {}) {
    RouteState s;
    s.pathParameters = std::move(path);
    s.queryParameters = std::move(query);
    s.extra = std::move(extra);
    return s;
  };
  const Tsid instanceId(4041), templateId(77), triggerId(9);
  const core::MetadataMap carried{{"slot", 3}};
  GenericDocumentRequest instance;
  instance.artifactCoordinateId = instanceId;
  GenericDocumentRequest instantiate;
  instantiate.artifactCoordinateId = templateId;
  instantiate.shouldInstantiate = true;
  instantiate.sourceTriggerInstantiationArtifactCoordinateId = triggerId;
  instantiate.metadata = carried;
  GenericDocumentRequest noTrigger = instantiate;
  noTrigger.sourceTriggerInstantiationArtifactCoordinateId.reset();
  noTrigger.metadata.reset();

  const std::string coordinate = "artifactCoordinateId";
  const std::string trigger = kSourceTriggerQuery;
  std::vector<Case> cases;
  cases.push_back({"an instance", 0, state({{coordinate, instanceId.toString()}}), instance});
  // Only an instantiation reads what the route carries.
  cases.push_back({"an instance with a map", 0, state({{coordinate, instanceId.toString()}}, {}, carried), instance});
  cases.push_back({"no coordinate", 0, state({}), std::nullopt});
  cases.push_back({"an empty coordinate", 0, state({{coordinate, ""}}), std::nullopt});
  cases.push_back({"a coordinate that is no identifier", 0, state({{coordinate, "12'; --"}}), std::nullopt, true});
  // The actions push a coordinate's 13-character text, never its decimal value.
  cases.push_back({"a coordinate in decimal", 0, state({{coordinate, instanceId.toDecimal()}}), std::nullopt, true});
  cases.push_back({"a template from a trigger", 1,
                   state({{coordinate, templateId.toString()}}, {{trigger, triggerId.toString()}}, carried),
                   instantiate});
  cases.push_back({"a template without a trigger", 1, state({{coordinate, templateId.toString()}}), noTrigger});
  cases.push_back({"a template with an empty trigger", 1,
                   state({{coordinate, templateId.toString()}}, {{trigger, ""}}), noTrigger});
  cases.push_back({"a template with no coordinate", 1, state({}, {{trigger, triggerId.toString()}}), std::nullopt});
  cases.push_back({"a trigger that is no identifier", 1,
                   state({{coordinate, templateId.toString()}}, {{trigger, "x"}}), std::nullopt, true});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    opened.clear();
    if (c.fails) {
      EXPECT_THROW(routes[c.route]->builder(c.state), platform::tsid::TsidFormatError);
      EXPECT_TRUE(opened.empty());
      continue;
    }
    Gtk::Widget* page = routes[c.route]->builder(c.state);
    ASSERT_NE(page, nullptr);
    if (!c.expected) {
      EXPECT_TRUE(opened.empty());
      EXPECT_NE(dynamic_cast<Gtk::Box*>(page), nullptr);
      int minimum = -1, natural = -1;
      page->get_preferred_width(minimum, natural);
      EXPECT_EQ(natural, 0);
      page->get_preferred_height(minimum, natural);
      EXPECT_EQ(natural, 0);
    } else {
      ASSERT_EQ(opened.size(), 1u);
      // The page is the view's own, not a wrapper.
      auto* label = dynamic_cast<Gtk::Label*>(page);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(std::string(label->get_text()), "document");
      EXPECT_EQ(opened[0].artifactCoordinateId, c.expected->artifactCoordinateId);
      EXPECT_EQ(opened[0].shouldInstantiate, c.expected->shouldInstantiate);
      EXPECT_EQ(opened[0].sourceTriggerInstantiationArtifactCoordinateId,
                c.expected->sourceTriggerInstantiationArtifactCoordinateId);
      EXPECT_EQ(opened[0].metadata, c.expected->metadata);
      EXPECT_FALSE(opened[0].isEmbedded);
    }
    if (page->get_parent() == nullptr) delete page;
  }
}

}  // namespace
}  // namespace veltra::document_manager
