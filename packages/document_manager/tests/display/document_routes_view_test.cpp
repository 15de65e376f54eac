// The routes that open a stored document or a form over a table: the view each one makes, the navigation bar
// hidden on opening and shown on leaving, and the form's data view remembered for a rebuild without it. The
// document view and the form are stand-in labels that name what they were made for.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

#include "veltra/document_manager/free_document/service/document_routes.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
using platform::router::RouteState;

struct DocumentRoutes : ::testing::Test {
  static void SetUpTestSuite() { ut::initToolkit(); }

  DocumentRoutes() {
    platform::async::Loop::Scope scope(loop);
    subscription = broker->subscribe("tests", "navigation bar", core::eventTypes<core::NavBarEvent>(), false)
                       .listen([this](core::EventPtr e) {
                         if (auto bar = std::dynamic_pointer_cast<const core::NavBarEvent>(e); bar && bar->payload) bar_.push_back(*bar->payload);
                       });
    DocumentRouteViews views;
    views.documentView = [](Tsid id, DocumentType type) -> Gtk::Widget* {
      return Gtk::make_managed<Gtk::Label>((type == DocumentType::free ? "free " : "form ") + id.toDecimal());
    };
    views.formTransient = [this](persistence::data_sources::DataViewPtr view, Tsid root) -> Gtk::Widget* {
      formViews.push_back(view);
      return Gtk::make_managed<Gtk::Label>("form over " + root.toString());
    };
    builders = std::make_shared<DocumentRouteBuilders>([this] { return broker; }, views);
    routes = builders->routes();
  }
  ~DocumentRoutes() override {
    platform::async::Loop::Scope scope(loop);
    subscription.cancel().ignore();
    loop.runUntilIdle();
  }

  // The text of the view a route makes, or "box" for an empty box.
  std::string shown(Gtk::Widget* widget) {
    std::unique_ptr<Gtk::Widget> owned(widget);
    if (auto* label = dynamic_cast<Gtk::Label*>(widget)) return label->get_text();
    return dynamic_cast<Gtk::Box*>(widget) ? "box" : "?";
  }
  const platform::router::Route& route(const std::string& name) {
    for (const auto& r : routes) {
      if (r.name == name) return r;
    }
    throw std::out_of_range(name);
  }
  std::vector<core::NavBarEventType> bar() {
    platform::async::Loop::Scope scope(loop);
    loop.runUntilIdle();
    return bar_;
  }

  platform::async::Loop loop;
  std::shared_ptr<core::EventBroker> broker = core::makeEventBroker();
  std::shared_ptr<DocumentRouteBuilders> builders;
  std::vector<platform::router::Route> routes;
  platform::async::StreamSubscription subscription;
  std::vector<core::NavBarEventType> bar_;
  std::vector<persistence::data_sources::DataViewPtr> formViews;
};

TEST_F(DocumentRoutes, ADocumentRouteOpensTheViewOfItsTypeAndHidesTheBarUntilLeft) {
  using T = core::NavBarEventType;
  struct Case {
    const char* route;
    std::map<std::string, std::string> path;
    std::string shown;
    std::vector<T> bar;
  } cases[] = {
      {kFormatRouteName, {{"pid", "123"}}, "free 123", {T::hide}},
      {kFormRouteName, {{"pid", "77"}}, "form 77", {T::hide}},
      {kFormatRouteName, {}, "box", {}},
  };
  for (const auto& c : cases) {
    bar_.clear();
    RouteState state;
    state.pathParameters = c.path;
    platform::async::Loop::Scope scope(loop);
    EXPECT_EQ(shown(route(c.route).builder(state)), c.shown) << c.route;
    EXPECT_EQ(bar(), c.bar) << c.route;
  }
  EXPECT_EQ(route(kFormatRouteName).path, "format/:pid");
  EXPECT_EQ(route(kFormRouteName).path, "form/:pid");

  // A path naming no document fails clearly, opens nothing and leaves the bar shown.
  for (const char* pid : {"12x", "abc", "123456789012345678901234567890", ""}) {
    bar_.clear();
    RouteState bad;
    bad.pathParameters["pid"] = pid;
    for (const char* name : {kFormatRouteName, kFormRouteName}) {
      platform::async::Loop::Scope scope(loop);
      std::optional<std::string> opened, failure;
      try {
        opened = shown(route(name).builder(bad));
      } catch (const platform::tsid::TsidError& e) {
        failure = e.what();
      }
      EXPECT_EQ(opened, std::nullopt) << name << " opened \"" << pid << '"';
      ASSERT_TRUE(failure) << name;
      EXPECT_NE(failure->find(std::string("\"") + pid + "\""), std::string::npos) << *failure << " names the path's text";
    }
    EXPECT_EQ(bar(), std::vector<T>{}) << '"' << pid << "\": the bar was hidden";
  }
  bar_.clear();
  for (const char* name : {kFormatRouteName, kFormRouteName, kFormTransientRouteName}) {
    platform::async::Loop::Scope scope(loop);
    auto leaving = route(name).onExit(RouteState{});
    loop.runUntilIdle();
    ASSERT_TRUE(leaving.isCompleted()) << name;
    EXPECT_TRUE(leaving.result()) << name << " may be left";
  }
  EXPECT_EQ(bar(), (std::vector<T>{T::show, T::show, T::show}));
}

TEST_F(DocumentRoutes, TheTransientFormRemembersItsDataViewForARebuildWithoutOne) {
  const auto& transient = route(kFormTransientRouteName);
  EXPECT_EQ(transient.path, "form-transient/:rootTableId");
  RouteState state;
  state.pathParameters["rootTableId"] = Tsid(5).toString();
  platform::async::Loop::Scope scope(loop);
  try {
    transient.builder(state);
    ADD_FAILURE() << "a form was made without a data view";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "rootTableId and dataView are required for form-transient route");
  }
  EXPECT_TRUE(bar().empty()) << "nothing is hidden for a form that could not be made";

  // The route only hands the view on, so a handle that is never opened stands for one.
  std::shared_ptr<persistence::data_sources::DataView> view(
      std::shared_ptr<void>(), reinterpret_cast<persistence::data_sources::DataView*>(alignof(std::max_align_t)));
  state.extra = view;
  EXPECT_EQ(shown(transient.builder(state)), "form over " + Tsid(5).toString());
  EXPECT_EQ(bar(), std::vector<core::NavBarEventType>{core::NavBarEventType::hide});
  state.extra = std::any{};
  EXPECT_EQ(shown(transient.builder(state)), "form over " + Tsid(5).toString());
  EXPECT_EQ(formViews, (std::vector<persistence::data_sources::DataViewPtr>{view, view}))
      << "the rebuild takes the remembered view";
  RouteState noRoot;
  noRoot.extra = view;
  EXPECT_THROW(transient.builder(noRoot), std::invalid_argument);
}

}  // namespace
}  // namespace veltra::document_manager
