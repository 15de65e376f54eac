// The way to the module's pages (pushed over the current one, the caller told when it is closed again), the
// drawing layer's constants, and the two painting helpers checked on the pixels they paint.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <numbers>

#include "veltra/match_analysis/annotation_constants.h"
#include "veltra/match_analysis/canvas.h"
#include "veltra/match_analysis/match_analysis_router.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::match_analysis {
namespace {

namespace router = platform::router;
using platform::tsid::Tsid;

router::Route page(std::string path, std::string name) {
  router::Route r;
  r.path = std::move(path);
  r.name = std::move(name);
  return r;
}

class Navigation : public platform::async::testing::LoopFixture {
 protected:
  std::shared_ptr<router::Router> routes = router::Router::create(
      {page("/home", "app-home"), page("/projects/:pid", kProjectRouteName),
       page("/projects/:pid/settings", kDashboardSettingsRouteName)});
};

TEST_F(Navigation, APushedProjectPageCompletesTheCallOnlyWhenItIsClosed) {
  ASSERT_TRUE(await(routes->go("/home")));
  struct Case {
    const char* what;
    std::function<platform::async::Future<void>(Tsid)> open;
    std::string location;
  };
  const Tsid project(1234567890123LL);
  const std::vector<Case> cases{
      {"workspace", [&](Tsid id) { return MatchAnalysisRouter::instance().goToProject(routes, id); },
       "/projects/1234567890123"},
      {"dashboard settings", [&](Tsid id) { return MatchAnalysisRouter::instance().goToDashboardSettings(routes, id); },
       "/projects/1234567890123/settings"},
  };
  for (const auto& c : cases) {
    auto shown = c.open(project);
    loop.runUntilIdle();
    ASSERT_TRUE(routes->current()) << c.what;
    EXPECT_EQ(routes->current()->state.uri, c.location) << c.what;
    EXPECT_EQ(routes->current()->state.pathParameters.at("pid"), "1234567890123") << c.what;
    EXPECT_FALSE(shown.isCompleted()) << c.what << ": still open";

    // A page pushed over it is no closing.
    auto over = routes->push("/home");
    loop.runUntilIdle();
    EXPECT_FALSE(shown.isCompleted()) << c.what;
    ASSERT_TRUE(await(routes->pop()));
    EXPECT_FALSE(shown.isCompleted()) << c.what;

    ASSERT_TRUE(await(routes->pop()));
    loop.runUntilIdle();
    EXPECT_TRUE(shown.isCompleted()) << c.what;
    EXPECT_EQ(routes->current()->state.uri, "/home");
  }
}

TEST_F(Navigation, GoingElsewhereClosesThePageAndAnUnknownRouteFails) {
  ASSERT_TRUE(await(routes->go("/home")));
  auto shown = MatchAnalysisRouter::instance().goToProject(routes, Tsid(7));
  loop.runUntilIdle();
  ASSERT_FALSE(shown.isCompleted());
  ASSERT_TRUE(await(routes->go("/home")));
  loop.runUntilIdle();
  EXPECT_TRUE(shown.isCompleted()) << "the stack was replaced";

  auto bare = router::Router::create({page("/home", "app-home")});
  auto failed = MatchAnalysisRouter::instance().goToProject(bare, Tsid(7));
  loop.runUntil([&] { return failed.isCompleted(); }, std::chrono::seconds(10));
  EXPECT_THROW(failed.result(), router::RouteNotFoundError);
}

TEST_F(Navigation, ARouterLetGoWithThePageStillOpenIsNotHeldByTheWait) {
  auto local = router::Router::create({page("/home", "app-home"), page("/projects/:pid", kProjectRouteName)});
  ASSERT_TRUE(await(local->go("/home")));
  std::weak_ptr<router::Router> weak = local;
  auto shown = MatchAnalysisRouter::instance().goToProject(local, Tsid(7));
  loop.runUntilIdle();
  ASSERT_EQ(local->current()->state.uri, "/projects/7");
  local.reset();
  loop.runUntilIdle();
  EXPECT_TRUE(weak.expired()) << "the window's router goes with its window";
}

TEST(AnnotationConstants, SharedValuesOfTheDrawingLayer) {
  EXPECT_EQ(annotationSizeOriginalResoltion(), (Vector2{1920, 1080}));
  EXPECT_EQ(defaultCameraResolution(), (Vector2{1920, 1080}));
  EXPECT_EQ(baseIDSize(), (Vector2{50, 100}));
  EXPECT_EQ(baseIDPadding(), (Vector2{12, 8}));
  EXPECT_EQ(baseIDContainerTriangleSize(), (Vector2{10, 5}));
  EXPECT_EQ(baseTriangleSize(), (Vector2{150, 150}));
  EXPECT_EQ(baseRingSize(), (Vector2{114, 34}));
  EXPECT_DOUBLE_EQ(ringAspectRatio(), 114.0 / 34.0);
  EXPECT_EQ(baseRingMainOvalAndSegementsGap(), (Vector2{6, 6}));
  EXPECT_EQ(baseLightBeamSize(), (Vector2{114, 255}));
  EXPECT_EQ(baseConnectorRingBorderColor(), core::Color(0xFFFFFFFF));
  EXPECT_EQ(baseConnectorRingFillColor(), core::Color(0xFF660000));
  EXPECT_EQ(baseConnectorLinesColor(), core::Color(0xB3FF0000)) << "red at 0.7";
  EXPECT_EQ(initialColorPickerRecentColors(),
            (std::vector<core::Color>{core::Color(0xFF000000), core::Color(0xFF44546A), core::Color(0xFF4472C4),
                                      core::Color(0xFFED7D31), core::Color(0xFFA5A5A5), core::Color(0xFFFFC000),
                                      core::Color(0xFF70AD47)}));
  EXPECT_EQ(baseIDTextStyle().fontSize, 16);
  EXPECT_EQ(baseIDTextStyle().color, core::Color(0xFFFFFFFF));
  EXPECT_FALSE(baseIDTextStyle().fontFamily.empty());
}

// A transparent 200 x 200 canvas and the bounds of what was painted on it.
struct Canvas {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
  cairo_t* cr = cairo_create(surface);
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  struct Bounds {
    int left = 1000, top = 1000, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
  };
  Bounds painted() {
    cairo_surface_flush(surface);
    Bounds b;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
        if ((pixel >> 24) == 0) continue;
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
    }
    return b;
  }
};

TEST(CanvasHelpers, RenderRotatedTurnsAboutThePivotAndRestoresTheContext) {
  struct Case {
    double angle;
    Canvas::Bounds expected;  // of a 20 x 10 block drawn at (110, 100) about the pivot (100, 100)
  };
  const double quarter = std::numbers::pi / 2;
  for (const auto& c : std::vector<Case>{{0, {110, 100, 129, 109}}, {quarter, {90, 110, 99, 129}},
                                         {2 * quarter, {70, 90, 89, 99}}}) {
    Canvas canvas;
    renderRotated(canvas.cr, {100, 100}, [](cairo_t* cr) {
      cairo_rectangle(cr, 110, 100, 20, 10);
      cairo_fill(cr);
    }, c.angle);
    auto b = canvas.painted();
    EXPECT_EQ(b.left, c.expected.left) << c.angle;
    EXPECT_EQ(b.top, c.expected.top) << c.angle;
    EXPECT_EQ(b.right, c.expected.right) << c.angle;
    EXPECT_EQ(b.bottom, c.expected.bottom) << c.angle;
    cairo_matrix_t after;
    cairo_get_matrix(canvas.cr, &after);
    EXPECT_EQ(after.xx, 1);
    EXPECT_EQ(after.xy, 0);
    EXPECT_EQ(after.x0, 0) << "the context is as it was";
  }
}

TEST(CanvasHelpers, DrawTextPaintsBelowAndRightOfItsOffsetInItsColour) {
  Canvas canvas;
  CanvasTextStyle style = baseIDTextStyle();
  style.color = core::Color(0xFF00FF00);
  auto size = drawText(canvas.cr, {40, 60}, "10 Ana", style);
  auto b = canvas.painted();
  ASSERT_FALSE(b.empty());
  EXPECT_GE(b.left, 40);
  EXPECT_GE(b.top, 60);
  EXPECT_LE(b.right, 40 + static_cast<int>(size.x));
  EXPECT_LE(b.bottom, 60 + static_cast<int>(size.y));
  EXPECT_GT(size.x, size.y) << "one line";
  // Every opaque pixel is the style's green.
  const unsigned char* data = cairo_image_surface_get_data(canvas.surface);
  const int stride = cairo_image_surface_get_stride(canvas.surface);
  bool onlyGreen = true;
  for (int y = b.top; y <= b.bottom; ++y) {
    for (int x = b.left; x <= b.right; ++x) {
      auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
      if ((pixel >> 24) == 0xFF && pixel != 0xFF00FF00) onlyGreen = false;
    }
  }
  EXPECT_TRUE(onlyGreen);
  cairo_matrix_t after;
  cairo_get_matrix(canvas.cr, &after);
  EXPECT_EQ(after.x0, 0);
}

}  // namespace
}  // namespace veltra::match_analysis
