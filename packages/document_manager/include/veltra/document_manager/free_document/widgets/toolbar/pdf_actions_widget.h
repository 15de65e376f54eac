#pragma once
// The export and print buttons of a presented document, the same two actions from the keyboard (the platform
// modifier with P prints, with Shift and P exports), and the modal notice shown while the document is prepared.

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "veltra/core/shared/services/keyboard_shortcuts.h"
#include "veltra/core/shared/widgets/keyboard_event_subscriber.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"

namespace veltra::core {
class EventBroker;
}

namespace veltra::document_manager {

class ExportPdfWindowService;

// The editor's export shortcut (print is core's PrintIntent).
class ExportIntent final : public core::Intent {
 public:
  std::string className() const override { return "ExportIntent"; }
};

enum class PdfOperationType { export_, print };

// "Preparing document for export..." / "...for print..." and their Portuguese forms.
std::string pdfOperationMessage(PdfOperationType type, bool portuguese);

// The pages as laid out, for the export service.
std::vector<ExportPage> exportPagesOf(const FormatBlocModel& model);

class PdfOperationLoadingDialog {
 public:
  // Modal over the window of `context`, refusing Escape and closing requests; completes with the close function
  // once the dialog has been drawn. Closing does nothing once the dialog is gone.
  static platform::async::Future<std::function<void()>> show(Gtk::Widget& context, PdfOperationType type,
                                                             bool portuguese);
};

// What the two actions run; the window's export service unless a test replaces them.
struct PdfOperations {
  std::function<platform::async::Future<bool>(std::vector<ExportPage>, FreeDocument)> exportToPdf;
  std::function<platform::async::Future<bool>(std::vector<ExportPage>, FreeDocument)> printDocument;
  static PdfOperations of(std::shared_ptr<ExportPdfWindowService> service);
};

class PdfActionsWidget : public Gtk::Box {
 public:
  // `fill`: as wide as the space given, the buttons at its right end.
  PdfActionsWidget(TemplateFormatBloc& bloc, PdfOperations operations, std::shared_ptr<core::EventBroker> broker,
                   bool fill, bool portuguese);
  ~PdfActionsWidget() override;

  Gtk::Button& exportButton() { return export_; }
  Gtk::Button& printButton() { return print_; }
  // The operations as the buttons run them; done when the operation has ended however.
  platform::async::Future<void> exportToPdf();
  platform::async::Future<void> printDocument();
  // A shortcut's intent, as the keyboard subscription hands it over.
  void onIntent(std::type_index intent);
  bool running() const { return running_; }

 private:
  friend struct PdfActionsSteps;
  TemplateFormatBloc& bloc_;
  PdfOperations operations_;
  bool portuguese_;
  bool running_ = false;
  Gtk::Button export_, print_;
  core::KeyboardEventSubscriber keyboard_{"document_manager", "_PdfActionsWidget"};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::logging::Logger logger_{"_PdfActionsWidget"};
};

}  // namespace veltra::document_manager
