// The routes that open an instance or instantiate a template by coordinate: what reaches the generic document view
// for each route state, and the empty page or the clear error for one without a usable coordinate.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/utils/instance_actions.h"
#include "veltra/document_manager/free_document/views/instance_views.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
using platform::router::RouteState;

TEST(InstanceRoutes, EachRouteOpensTheGenericViewWithWhatItCarries) {
  ut::initToolkit();
  std::vector<GenericDocumentViewRequest> opened;
  GenericDocumentViewFactory view = [&](GenericDocumentViewRequest request) -> Gtk::Widget* {
    opened.push_back(request);
    return Gtk::make_managed<Gtk::Label>("document");
  };
  const auto routes = instanceRoutes(view);
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0].path, "view-instance/:artifactCoordinateId");
  EXPECT_EQ(routes[0].name, std::optional<std::string>(kViewInstanceRoute));
  EXPECT_EQ(routes[1].path, "instantiate-template/:artifactCoordinateId");
  EXPECT_EQ(routes[1].name, std::optional<std::string>(kInstantiateTemplateRoute));

  struct Case {
    const char* label;
    int route;
    RouteState state;
    // None: the empty page; else what the view was opened with.
    std::optional<GenericDocumentViewRequest> expected;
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
  GenericDocumentViewRequest instance;
  instance.artifactCoordinateId = platform::tsid::Tsid(4041);
  GenericDocumentViewRequest instantiate;
  instantiate.artifactCoordinateId = platform::tsid::Tsid(77);
  instantiate.instantiate = true;
  instantiate.sourceTriggerInstantiationArtifactCoordinateId = platform::tsid::Tsid(9);
  GenericDocumentViewRequest noTrigger = instantiate;
  noTrigger.sourceTriggerInstantiationArtifactCoordinateId.reset();

  std::vector<Case> cases;
  cases.push_back({"an instance", 0, state({{"artifactCoordinateId", "4041"}}), instance});
  cases.push_back({"no coordinate", 0, state({}), std::nullopt});
  cases.push_back({"an empty coordinate", 0, state({{"artifactCoordinateId", ""}}), std::nullopt});
  cases.push_back({"a coordinate that is no number", 0, state({{"artifactCoordinateId", "12'; --"}}), std::nullopt, true});
  cases.push_back({"a template from a trigger", 1,
                   state({{"artifactCoordinateId", "77"}}, {{"sourceTriggerInstantiationArtifactCoordinateId", "9"}},
                         std::string("carried")),
                   instantiate});
  cases.push_back({"a template without a trigger", 1, state({{"artifactCoordinateId", "77"}}), noTrigger});
  cases.push_back({"a trigger that is no number", 1,
                   state({{"artifactCoordinateId", "77"}}, {{"sourceTriggerInstantiationArtifactCoordinateId", "x"}}),
                   std::nullopt, true});
  for (const auto& c : cases) {
    opened.clear();
    if (c.fails) {
      EXPECT_THROW(routes[c.route].builder(c.state), std::invalid_argument) << c.label;
      EXPECT_TRUE(opened.empty()) << c.label;
      continue;
    }
    Gtk::Widget* page = routes[c.route].builder(c.state);
    ASSERT_NE(page, nullptr) << c.label;
    if (!c.expected) {
      EXPECT_TRUE(opened.empty()) << c.label;
      EXPECT_NE(dynamic_cast<Gtk::Box*>(page), nullptr) << c.label;
      int minimum = -1, natural = -1;
      page->get_preferred_width(minimum, natural);
      EXPECT_EQ(natural, 0) << c.label;
      page->get_preferred_height(minimum, natural);
      EXPECT_EQ(natural, 0) << c.label;
    } else {
      ASSERT_EQ(opened.size(), 1u) << c.label;
      EXPECT_EQ(opened[0].artifactCoordinateId, c.expected->artifactCoordinateId) << c.label;
      EXPECT_EQ(opened[0].instantiate, c.expected->instantiate) << c.label;
      EXPECT_EQ(opened[0].sourceTriggerInstantiationArtifactCoordinateId,
                c.expected->sourceTriggerInstantiationArtifactCoordinateId)
          << c.label;
      EXPECT_FALSE(opened[0].embedded) << c.label;
      if (c.route == 1 && c.expected->sourceTriggerInstantiationArtifactCoordinateId) {
        const auto* carried = std::any_cast<std::string>(&opened[0].extra);
        ASSERT_NE(carried, nullptr) << c.label;
        EXPECT_EQ(*carried, "carried");
      }
    }
    if (page->get_parent() == nullptr) delete page;
  }
}

}  // namespace
}  // namespace veltra::document_manager
