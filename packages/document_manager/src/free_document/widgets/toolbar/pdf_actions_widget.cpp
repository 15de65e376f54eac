#include "veltra/document_manager/free_document/widgets/toolbar/pdf_actions_widget.h"

#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_window.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_button_style.h"
#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

namespace async = platform::async;
using platform::async::Completer;
using platform::async::Future;
using platform::ui::connectHandler;

const char* paText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

Gtk::Widget* paIcon(const char* asset, std::uint32_t fallback) {
  try {
    return core::ColoredSvg::fromAsset(asset, core::Color(0xFF44474E), 22, 22);
  } catch (const std::exception&) {
    return Gtk::manage(new core::IconLabel(fallback, 22));
  }
}

void paSnack(Gtk::Widget& context, const std::string& message, core::SnackBarType type) {
  try {
    core::FloatingSnackBar::showWithType(context, message, type);
  } catch (const std::logic_error&) {
    core::FloatingSnackBar::showWithTypeGlobal(message);
  }
}

}  // namespace

std::string pdfOperationMessage(PdfOperationType type, bool pt) {
  if (type == PdfOperationType::export_)
    return paText(pt, "Preparing document for export...", "A preparar documento para exportação...");
  return paText(pt, "Preparing document for print...", "A preparar documento para impressão...");
}

std::vector<ExportPage> exportPagesOf(const FormatBlocModel& model) {
  std::vector<ExportPage> pages;
  for (const auto& p : model.pages) pages.push_back({p.width, p.height, p.isPortrait});
  return pages;
}

// ---- the notice ----

namespace {

struct LoadingDialog {
  Gtk::Dialog dialog;
  Gtk::Spinner spinner;
  Gtk::Label message;
  bool drawn = false;
};

}  // namespace

Future<std::function<void()>> PdfOperationLoadingDialog::show(Gtk::Widget& context, PdfOperationType type,
                                                              bool portuguese) {
  auto shown = std::make_shared<LoadingDialog>();
  auto& d = shown->dialog;
  d.set_name("dm_pdf_operation_dialog");
  d.set_deletable(false);
  d.set_resizable(false);
  d.set_decorated(false);
  auto* area = d.get_content_area();
  area->set_border_width(32);
  area->set_spacing(24);
  shown->spinner.set_size_request(40, 40);
  shown->spinner.start();
  shown->message.set_text(pdfOperationMessage(type, portuguese));
  shown->message.set_justify(Gtk::JUSTIFY_CENTER);
  shown->message.get_style_context()->add_class("body-large");
  area->pack_start(shown->spinner, Gtk::PACK_SHRINK);
  area->pack_start(shown->message, Gtk::PACK_SHRINK);
  platform::ui::presentModalNotice(d, &context);
  // Neither Escape nor the window manager closes it: the operation does.
  connectHandler(d.signal_delete_event(), [](GdkEventAny*) { return true; });
  connectHandler(d.signal_key_press_event(), [](GdkEventKey* e) { return e->keyval == GDK_KEY_Escape; }, false);
  Completer<std::function<void()>> ready;
  auto answer = ready.future();
  std::weak_ptr<LoadingDialog> weak = shown;
  auto close = [shown]() mutable {
    if (!shown) return;
    platform::ui::closeModalNotice(shown->dialog);
    // Gone after the signal or continuation that closed it.
    auto last = std::move(shown);
    Glib::signal_idle().connect_once([last] {});
  };
  connectHandler(d.signal_draw(), [weak, ready, close](const Cairo::RefPtr<Cairo::Context>&) mutable {
    auto s = weak.lock();
    if (s && !s->drawn) {
      s->drawn = true;
      // Once the frame is out.
      Glib::signal_idle().connect_once([ready, close]() mutable {
        if (!ready.isCompleted()) ready.complete(close);
      });
    }
    return false;
  }, false);
  d.show_all();
  return answer;
}

PdfOperations PdfOperations::of(std::shared_ptr<ExportPdfWindowService> service) {
  PdfOperations ops;
  ops.exportToPdf = [service](std::vector<ExportPage> pages, FreeDocument document) {
    return service->exportToPdf(std::move(pages), std::move(document));
  };
  ops.printDocument = [service](std::vector<ExportPage> pages, FreeDocument document) {
    return service->printDocument(std::move(pages), std::move(document));
  };
  return ops;
}

// ---- the buttons ----

struct PdfActionsSteps {
  struct Operation {
    std::string logMessage;
    std::string errorText;
    bool exporting = true;
    std::optional<std::string> successText;
  };

  static Future<void> execute(PdfActionsWidget* self, std::weak_ptr<bool> alive, Operation op) {
    if (self->running_) co_return;
    const auto& state = self->bloc_.state();
    if (!state.isFormatting() && !state.isPresentation()) co_return;
    auto pages = exportPagesOf(state.model());
    FreeDocument document = state.model().templateDocument;
    const bool pt = self->portuguese_;
    if (pages.empty()) {
      paSnack(*self, paText(pt, "No pages available to export.", "Não existem páginas disponíveis para exportar."),
              core::SnackBarType::info);
      co_return;
    }
    self->running_ = true;
    const auto type = op.exporting ? PdfOperationType::export_ : PdfOperationType::print;
    auto showing = PdfOperationLoadingDialog::show(*self, type, pt);
    auto closeDialog = co_await showing;
    if (!alive.lock()) {
      closeDialog();
      co_return;
    }
    std::optional<std::string> failure;
    std::string errorText = op.errorText;
    bool result = false;
    try {
      auto running = op.exporting ? self->operations_.exportToPdf(std::move(pages), std::move(document))
                                  : self->operations_.printDocument(std::move(pages), std::move(document));
      result = co_await running;
      // A print is done once it is handed over, whatever the service answers.
      if (!op.exporting) result = true;
    } catch (const ExportPdfError& e) {
      // The destination or the disk: the user is told which, in the module's words.
      failure = e.what();
      errorText = e.what();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    closeDialog();
    if (!alive.lock()) co_return;
    self->running_ = false;
    if (failure) {
      self->logger_.severe(op.logMessage, *failure);
      paSnack(*self, errorText, core::SnackBarType::error);
      co_return;
    }
    if (result && op.successText) paSnack(*self, *op.successText, core::SnackBarType::success);
  }
};

PdfActionsWidget::PdfActionsWidget(TemplateFormatBloc& bloc, PdfOperations operations,
                                   std::shared_ptr<core::EventBroker> broker, bool fill, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 2), bloc_(bloc), operations_(std::move(operations)),
      portuguese_(portuguese) {
  set_name("dm_toolbar_pdf_actions");
  set_hexpand(fill);
  set_halign(fill ? Gtk::ALIGN_FILL : Gtk::ALIGN_END);
  export_.set_name("dm_toolbar_export");
  print_.set_name("dm_toolbar_print");
  export_.set_tooltip_text(paText(portuguese, "Export to PDF", "Exportar para PDF"));
  print_.set_tooltip_text(paText(portuguese, "Print", "Imprimir"));
  export_.add(*paIcon("assets/packages/document_manager/icons/export_pdf_icon.svg", 0xE415));
  print_.add(*paIcon("assets/packages/document_manager/icons/print_icon.svg", 0xE8AD));
  toolbarButtonStyle(export_);
  toolbarButtonStyle(print_);
  auto* separator = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL));
  separator->set_margin_top(6);
  separator->set_margin_bottom(6);
  pack_end(print_, Gtk::PACK_SHRINK);
  pack_end(*separator, Gtk::PACK_SHRINK);
  pack_end(export_, Gtk::PACK_SHRINK);
  // The operations report their own failures; nobody waits on them here.
  connectHandler(export_.signal_clicked(), [this] { async::unawaited(exportToPdf()); });
  connectHandler(print_.signal_clicked(), [this] { async::unawaited(printDocument()); });
  if (broker) keyboard_.listenToKeyboardEvents(broker, *this, [this](std::type_index intent) { onIntent(intent); });
}

PdfActionsWidget::~PdfActionsWidget() {
  *alive_ = false;
  keyboard_.disposeKeyboardEvents();
}

void PdfActionsWidget::onIntent(std::type_index intent) {
  // Only while nothing covers the editor.
  if (!get_mapped() || platform::ui::dimmedByDialog(*this)) return;
  if (intent == std::type_index(typeid(core::PrintIntent))) async::unawaited(printDocument());
  else if (intent == std::type_index(typeid(ExportIntent))) async::unawaited(exportToPdf());
}

Future<void> PdfActionsWidget::exportToPdf() {
  const bool pt = portuguese_;
  PdfActionsSteps::Operation op{"Error exporting PDF",
                                paText(pt, "An error occurred while exporting to PDF.",
                                       "Ocorreu um erro ao exportar para PDF."),
                                true, std::string(paText(pt, "PDF exported successfully.", "PDF exportado com sucesso."))};
  return PdfActionsSteps::execute(this, alive_, std::move(op));
}

Future<void> PdfActionsWidget::printDocument() {
  const bool pt = portuguese_;
  PdfActionsSteps::Operation op{"Error printing document",
                                paText(pt, "An error occurred while printing the document.",
                                       "Ocorreu um erro ao imprimir o documento."),
                                false, std::nullopt};
  return PdfActionsSteps::execute(this, alive_, std::move(op));
}

}  // namespace veltra::document_manager
