// The warning views' holder under an export: what it shows before, during and after one, without an export
// service, and that a holder already gone is not rebuilt.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/conditional_formatting/cf_export_aware.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
using platform::async::Completer;
using platform::async::Future;

class CfExportAware : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  CfExportAware() { loop.attach(); }
  ~CfExportAware() override {
    ut::drain();
    loop.detach();
  }

  // One page whose capture waits for the test.
  std::shared_ptr<ExportPdfService> heldService() {
    ExportPdfService::Dependencies deps;
    deps.capture = [this](std::string) {
      held = std::make_shared<Completer<std::optional<Bytes>>>();
      return held->future();
    };
    deps.nextFrame = [] { return Future<void>::value(); };
    deps.currentProfile = [] {
      return Future<std::optional<authentication_controller::UserProfile>>::value(std::nullopt);
    };
    deps.worker = std::make_shared<platform::async::Worker>("cf_pdf");
    return std::make_shared<ExportPdfService>(std::move(deps));
  }

  // The warning while not exporting, nothing while exporting; each call recorded.
  Gtk::Widget* build(platform::locator::Locator& locator) {
    return buildExportAware(locator, [this](bool exporting) -> Gtk::Widget* {
      asked.push_back(exporting);
      return exporting ? nullptr : Gtk::manage(new Gtk::Label("1 rule could not be read"));
    });
  }

  static std::string shown(Gtk::Widget& holder) {
    auto children = static_cast<Gtk::Box&>(holder).get_children();
    if (children.empty()) return "";
    auto* label = dynamic_cast<Gtk::Label*>(children.front());
    return children.size() == 1 && label ? label->get_text() : "?";
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  std::shared_ptr<Completer<std::optional<Bytes>>> held;
  std::vector<bool> asked;
};

TEST_F(CfExportAware, TheWarningHidesWhileAnExportRunsAndReturnsAfter) {
  platform::locator::Locator locator;
  auto service = heldService();
  locator.registerSingleton<ExportPdfService>(service);
  Gtk::Box window;
  auto* holder = build(locator);
  window.pack_start(*holder);
  EXPECT_EQ(shown(*holder), "1 rule could not be read");

  auto pdf = service->buildPdfBytes({{300, 420, true}}, PdfBuildStrategy::export_, FreeDocument{});
  ASSERT_TRUE(ut::iterateUntil([&] { return held != nullptr; }, 5000));
  EXPECT_TRUE(service->isExporting());
  EXPECT_EQ(shown(*holder), "") << "a warning must not reach the PDF";

  held->complete(std::nullopt);
  ASSERT_TRUE(ut::iterateUntil([&] { return pdf.isCompleted(); }, 10000));
  EXPECT_EQ(shown(*holder), "1 rule could not be read");
  EXPECT_EQ(asked, (std::vector<bool>{false, true, false}));

  // Gone before the next export: nothing is built for it.
  gtk_widget_destroy(holder->gobj());
  ut::drain();
  held.reset();
  auto again = service->buildPdfBytes({{300, 420, true}}, PdfBuildStrategy::export_, FreeDocument{});
  ASSERT_TRUE(ut::iterateUntil([&] { return held != nullptr; }, 5000));
  held->complete(std::nullopt);
  ASSERT_TRUE(ut::iterateUntil([&] { return again.isCompleted(); }, 10000));
  EXPECT_EQ(asked.size(), 3u);
}

TEST_F(CfExportAware, WithoutAnExportServiceTheWarningIsBuiltOnce) {
  platform::locator::Locator locator;
  auto* holder = build(locator);
  EXPECT_EQ(shown(*holder), "1 rule could not be read");
  EXPECT_EQ(asked, (std::vector<bool>{false}));
  gtk_widget_destroy(holder->gobj());
}

}  // namespace
}  // namespace veltra::document_manager
