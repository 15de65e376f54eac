#include "veltra/document_manager/free_document/conditional_formatting/cf_export_aware.h"

#include <gtkmm/box.h>

#include <memory>

#include "veltra/document_manager/document_manager_registration.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::document_manager {

namespace {

class CfExportAwareBox final : public Gtk::Box {
 public:
  CfExportAwareBox(std::shared_ptr<ExportPdfService> service, std::function<Gtk::Widget*(bool)> builder)
      : service_(std::move(service)), builder_(std::move(builder)) {
    set_name("cf_export_aware");
    if (service_) {
      listener_ = service_->isExportingNotifier().addListener([this] { rebuild(service_->isExporting()); });
      rebuild(service_->isExporting());
    } else {
      rebuild(false);
    }
  }
  ~CfExportAwareBox() override {
    if (service_) service_->isExportingNotifier().removeListener(listener_);
  }

 private:
  void rebuild(bool exporting) {
    for (auto* child : get_children()) gtk_widget_destroy(child->gobj());
    if (auto* view = builder_(exporting)) {
      pack_start(*view, Gtk::PACK_EXPAND_WIDGET);
      view->show();
    }
  }

  std::shared_ptr<ExportPdfService> service_;
  std::function<Gtk::Widget*(bool)> builder_;
  std::uint64_t listener_ = 0;
};

}  // namespace

Gtk::Widget* buildExportAware(platform::locator::Locator& locator, std::function<Gtk::Widget*(bool)> builder) {
  std::shared_ptr<ExportPdfService> service;
  if (locator.isRegistered<ExportPdfService>()) service = locator.get<ExportPdfService>();
  auto* box = Gtk::manage(new CfExportAwareBox(std::move(service), std::move(builder)));
  box->show();
  return box;
}

platform::locator::Locator& cfExportLocatorOf(platform::locator::Locator& windowLocator) {
  // Looked up, never made: a window without the module keeps its own locator.
  if (windowLocator.isRegistered<platform::locator::Locator>(kDMLocatorName))
    return *windowLocator.get<platform::locator::Locator>(kDMLocatorName);
  return windowLocator;
}

std::shared_ptr<ExportPdfService> cfExportServiceOf(platform::locator::Locator* windowLocator) {
  if (!windowLocator) return nullptr;
  auto& locator = cfExportLocatorOf(*windowLocator);
  return locator.isRegistered<ExportPdfService>() ? locator.get<ExportPdfService>() : nullptr;
}

}  // namespace veltra::document_manager
