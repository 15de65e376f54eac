#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_window.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/window.h>

#include <atomic>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/print_pdf.h"
#include "veltra/platform/ui/save_dialog.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "veltra/platform/ui/widget_image.h"

namespace veltra::document_manager {

using platform::async::Completer;
using platform::async::Future;
namespace ui = platform::ui;

namespace {

struct ExportTexts {
  const char* saveTitle;
  const char* save;
  const char* cancel;
  const char* replaceTitle;
  const char* replaceBefore;  // the file name follows in quotes
  const char* replaceAfter;
  const char* replace;
  const char* exportTitle;
  const char* printTitle;
};

constexpr ExportTexts kEnglish{"Export PDF", "Save", "Cancel", "Replace file?", "A file named \u201c",
                               "\u201d already exists. Do you want to replace it?", "Replace", "Exporting PDF",
                               "Print"};
constexpr ExportTexts kPortuguese{"Exportar PDF", "Salvar", "Cancelar", "Substituir arquivo?",
                                  "J\u00e1 existe um arquivo chamado \u201c", "\u201d. Deseja substitu\u00ed-lo?",
                                  "Substituir", "Exportando PDF", "Imprimir"};

const ExportTexts& textsFor(bool portuguese) { return portuguese ? kPortuguese : kEnglish; }

std::string pdfFileName(const FreeDocument& document) {
  return sanitizeAndEnsurePdfExtension(document.name && !document.name->empty() ? *document.name : "Document");
}

std::string baseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "Page k of n" and Cancel, modal over the window while the pages are captured.
class ProgressDialog {
 public:
  ProgressDialog(Gtk::Window* parent, const std::string& title, bool portuguese, ExportControl& control)
      : portuguese_(portuguese), cancellation_(control.cancellation) {
    dialog_.set_title(title);
    dialog_.set_resizable(false);
    dialog_.set_default_size(320, -1);
    auto* area = dialog_.get_content_area();
    area->set_spacing(12);
    area->set_border_width(16);
    label_.set_halign(Gtk::ALIGN_START);
    area->pack_start(label_, Gtk::PACK_SHRINK);
    area->pack_start(bar_, Gtk::PACK_SHRINK);
    Gtk::Button* cancel = dialog_.add_button(textsFor(portuguese).cancel, Gtk::RESPONSE_CANCEL);
    ui::connectHandler(dialog_.signal_response(), [cancellation = cancellation_](int) { cancellation->cancel(); });
    ui::presentModalDialog(dialog_, parent, cancel);
    control.onPage = [this](std::size_t page, std::size_t pages) { show(page, pages); };
    dialog_.show_all();
  }
  ~ProgressDialog() { dialog_.hide(); }

  void show(std::size_t page, std::size_t pages) {
    label_.set_text(exportProgressText(page, pages, portuguese_));
    bar_.set_fraction(pages == 0 ? 0 : static_cast<double>(page - 1) / static_cast<double>(pages));
  }

 private:
  bool portuguese_;
  std::shared_ptr<ExportCancellation> cancellation_;
  Gtk::Dialog dialog_;
  Gtk::Label label_;
  Gtk::ProgressBar bar_;
};

}  // namespace

struct ExportPdfWindowService::Entry {
  GtkWidget* widget = nullptr;  // cleared by GObject when the layer is destroyed
  explicit Entry(GtkWidget* w) : widget(w) { g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget)); }
  ~Entry() {
    if (widget) g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
};

struct ExportPdfWindowSteps {
  using Self = std::shared_ptr<ExportPdfWindowService>;

  static Future<std::optional<Bytes>> capture(Self self, std::string key) {
    try {
      auto found = self->pages_.find(key);
      if (found == self->pages_.end() || !found->second->widget) co_return std::nullopt;
      Gtk::Widget* widget = Glib::wrap(found->second->widget);
      auto pixels = ui::drawWidgetPixels(*widget, kExportPixelRatio);
      if (!pixels) co_return std::nullopt;
      auto encoding = self->options_.worker->run([pixels = std::move(*pixels)] { return ui::encodePng(pixels); });
      co_return co_await encoding;
    } catch (const std::exception& e) {
      self->logger_.severe("Error capturing image for key: " + key, e.what());
      co_return std::nullopt;
    }
  }

  static Future<void> nextFrame(std::weak_ptr<ExportPdfWindowService> weak) {
    auto self = weak.lock();
    Gtk::Window* window = self && self->options_.window ? self->options_.window() : nullptr;
    if (!window) co_return;
    Completer<void> drawn;
    auto future = drawn.future();
    ui::afterNextDrawnFrame(*window, self->options_.frameTimeoutMs, [drawn]() mutable { drawn.complete(); });
    co_await future;
  }

  static Future<std::optional<Bytes>> build(Self self, std::vector<ExportPage> pages, PdfBuildStrategy strategy,
                                            FreeDocument document, std::string title) {
    if (pages.empty()) co_return std::nullopt;
    Gtk::Window* window = self->options_.window ? self->options_.window() : nullptr;
    self->captured_.clear();
    self->keepPictures_ = true;
    ExportControl control;
    std::optional<Bytes> bytes;
    try {
      ProgressDialog progress(window, title, self->options_.portuguese(), control);
      auto building = self->service_->buildPdfBytes(std::move(pages), strategy, std::move(document), control);
      bytes = co_await building;
    } catch (...) {
      self->keepPictures_ = false;
      throw;
    }
    self->keepPictures_ = false;
    co_return bytes;
  }

  // The save dialog first, then the pages written to the chosen file as they are captured.
  static Future<bool> exportToPdf(Self self, std::vector<ExportPage> pages, FreeDocument document) {
    if (pages.empty()) co_return false;
    std::string fileName = pdfFileName(document);
    PlatformPdfFileSaver saver(self->options_.saver);
    auto choosing = saver.choosePath(fileName);
    auto path = co_await choosing;
    if (!path) co_return false;
    Gtk::Window* window = self->options_.window ? self->options_.window() : nullptr;
    ExportControl control;
    ProgressDialog progress(window, textsFor(self->options_.portuguese()).exportTitle, self->options_.portuguese(),
                            control);
    auto exporting = self->service_->exportPdfTo(std::move(pages), PdfBuildStrategy::export_, std::move(document),
                                                 *path, control);
    co_return co_await exporting;
  }

  static Future<bool> printDocument(Self self, std::vector<ExportPage> pages, FreeDocument document) {
    if (pages.empty()) co_return false;
    const ExportPage first = pages.front();
    std::string fileName = pdfFileName(document);
    const auto& texts = textsFor(self->options_.portuguese());
    const std::size_t count = pages.size();
    const Tsid documentId = document.id;
    auto building = build(self, std::move(pages), PdfBuildStrategy::print, std::move(document), texts.exportTitle);
    auto bytes = co_await building;
    if (!bytes) co_return false;
    ui::PrintPdfRequest request;
    request.title = texts.printTitle;
    request.jobName = fileName;
    // A landscape page is printed on portrait-shaped paper, laid across it.
    auto format = first.portrait ? PdfPageFormat::fromLogicalPixels(first.width, first.height)
                                 : PdfPageFormat::fromLogicalPixels(first.height, first.width);
    request.pageWidth = format.width;
    request.pageHeight = format.height;
    request.pdf = std::move(*bytes);
    // The same pictures go along for a printer that takes no PDF.
    for (std::size_t i = 0; i < count; ++i) {
      auto found = self->captured_.find(buildPageExportKey(documentId, i));
      request.pictures.push_back({found == self->captured_.end() ? std::nullopt : found->second});
    }
    self->captured_.clear();
    request.temporaryFolder = self->options_.printFolder;
    Gtk::Window* window = self->options_.window ? self->options_.window() : nullptr;
    auto printing = ui::printPdf(window, std::move(request));
    co_await printing;
    co_return true;
  }
};

std::shared_ptr<ExportPdfWindowService> ExportPdfWindowService::create(Options options) {
  auto self = std::shared_ptr<ExportPdfWindowService>(new ExportPdfWindowService(std::move(options)));
  std::weak_ptr<ExportPdfWindowService> weak = self;
  ExportPdfService::Dependencies deps;
  deps.capture = [weak](std::string key) -> Future<std::optional<Bytes>> {
    auto self = weak.lock();
    if (!self) return Future<std::optional<Bytes>>::value(std::nullopt);
    return ExportPdfWindowSteps::capture(self, key).then([weak, key](std::optional<Bytes> png) {
      if (auto self = weak.lock(); self && self->keepPictures_) self->captured_[key] = png;
      return png;
    });
  };
  deps.nextFrame = [weak] { return ExportPdfWindowSteps::nextFrame(weak); };
  deps.currentProfile = self->options_.currentProfile;
  deps.worker = self->options_.worker;
  deps.portuguese = self->options_.portuguese;
  self->service_ = std::make_shared<ExportPdfService>(std::move(deps));
  return self;
}

ExportPdfWindowService::ExportPdfWindowService(Options options) : options_(std::move(options)) {
  if (!options_.worker) options_.worker = std::make_shared<platform::async::Worker>("pdf export");
  if (!options_.saver) options_.saver = std::make_shared<DialogPdfFileSaver>(options_.window, options_.portuguese);
  if (!options_.currentProfile) {
    options_.currentProfile = [] {
      return Future<std::optional<authentication_controller::UserProfile>>::value(std::nullopt);
    };
  }
}

ExportPdfWindowService::~ExportPdfWindowService() = default;

void ExportPdfWindowService::register_(const std::string& pageKey, Gtk::Widget& layer) {
  pages_[pageKey] = std::make_unique<Entry>(layer.gobj());
}

void ExportPdfWindowService::unregister(const std::string& pageKey) { pages_.erase(pageKey); }

void ExportPdfWindowService::unregister(const std::string& pageKey, Gtk::Widget& layer) {
  auto found = pages_.find(pageKey);
  if (found != pages_.end() && found->second->widget == layer.gobj()) pages_.erase(found);
}

bool ExportPdfWindowService::isRegistered(const std::string& pageKey) const {
  auto found = pages_.find(pageKey);
  return found != pages_.end() && found->second->widget;
}

Future<std::optional<Bytes>> ExportPdfWindowService::captureAsImage(std::string pageKey) {
  return ExportPdfWindowSteps::capture(shared_from_this(), std::move(pageKey));
}

Future<bool> ExportPdfWindowService::exportToPdf(std::vector<ExportPage> pages, FreeDocument document) {
  return ExportPdfWindowSteps::exportToPdf(shared_from_this(), std::move(pages), std::move(document));
}

Future<bool> ExportPdfWindowService::printDocument(std::vector<ExportPage> pages, FreeDocument document) {
  return ExportPdfWindowSteps::printDocument(shared_from_this(), std::move(pages), std::move(document));
}

DialogPdfFileSaver::DialogPdfFileSaver(std::function<Gtk::Window*()> window, std::function<bool()> portuguese,
                                       std::optional<std::string> folder)
    : window_(std::move(window)), portuguese_(std::move(portuguese)), folder_(std::move(folder)) {}

Future<std::optional<std::string>> DialogPdfFileSaver::choosePath(std::string fileName) {
  Gtk::Window* window = window_ ? window_() : nullptr;
  const bool portuguese = portuguese_ && portuguese_();
  const auto& texts = textsFor(portuguese);
  ui::SaveDialogOptions options;
  options.title = texts.saveTitle;
  options.suggestedName = fileName;
  options.acceptLabel = texts.save;
  options.cancelLabel = texts.cancel;
  options.folder = folder_;
  options.filterName = "PDF";
  options.patterns = {"*.pdf", "*.PDF"};
  auto window_fn = window_;
  return ui::chooseSavePath(window, std::move(options))
      .then([window_fn, portuguese](std::optional<std::string> path) mutable {
        auto ask = [window_fn, portuguese](std::string target) -> Future<bool> {
          Gtk::Window* window = window_fn ? window_fn() : nullptr;
          if (!window) return Future<bool>::value(false);
          const auto& texts = textsFor(portuguese);
          core::ConfirmDialogOptions question;
          question.title = texts.replaceTitle;
          question.message = std::string(texts.replaceBefore) + baseName(target) + texts.replaceAfter;
          question.cancelLabel = texts.cancel;
          question.confirmLabel = texts.replace;
          question.isDanger = true;
          return core::showConfirmDialog(*window, std::move(question)).then([](std::optional<bool> answer) {
            return answer.value_or(false);
          });
        };
        return pdfPathFor(std::move(path), ask);
      });
}

struct ExportPdfPageWidget::Impl {
  std::shared_ptr<ExportPdfWindowService> service;
  std::string pageKey;
  Gtk::Fixed box;
};

ExportPdfPageWidget::ExportPdfPageWidget(std::shared_ptr<ExportPdfWindowService> service, std::string pageKey,
                                         int width, int height, Gtk::Widget& stack)
    : impl_(std::make_unique<Impl>()) {
  impl_->service = std::move(service);
  impl_->pageKey = std::move(pageKey);
  impl_->box.set_size_request(width, height);
  // Never stretched by the page view's layout: the picture is exactly the page.
  impl_->box.set_halign(Gtk::ALIGN_START);
  impl_->box.set_valign(Gtk::ALIGN_START);
  stack.set_size_request(width, height);
  impl_->box.put(stack, 0, 0);
  impl_->service->register_(impl_->pageKey, impl_->box);
}

ExportPdfPageWidget::~ExportPdfPageWidget() { impl_->service->unregister(impl_->pageKey, impl_->box); }

Gtk::Widget& ExportPdfPageWidget::widget() { return impl_->box; }
const std::string& ExportPdfPageWidget::pageKey() const { return impl_->pageKey; }

void ExportPdfPageWidget::setPageKey(std::string pageKey) {
  if (pageKey == impl_->pageKey) return;
  impl_->service->unregister(impl_->pageKey, impl_->box);
  impl_->pageKey = std::move(pageKey);
  impl_->service->register_(impl_->pageKey, impl_->box);
}

}  // namespace veltra::document_manager
