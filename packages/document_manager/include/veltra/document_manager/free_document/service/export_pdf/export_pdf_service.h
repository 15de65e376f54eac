#pragma once
// Exporting and printing a free document: each page, as drawn on screen, is captured as a PNG picture and placed on
// one PDF page; the PDF is assembled on a worker. The capture, the wait for a drawn frame and the user's profile are
// the window's (given as functions), so the export itself runs without a display. The export reports "Page k of n"
// while it captures and can be cancelled between pages; a cancelled export writes nothing.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/models.h"
#include "veltra/core/shared/utils/value_notifier.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/pdf/pdf_document.h"

namespace veltra::document_manager {

using platform::pdf::Bytes;

inline constexpr const char* kExportPdfServiceLoggerName = "ExportPdfService";

enum class PdfBuildStrategy { export_, print };
std::string toString(PdfBuildStrategy strategy);  // "PdfBuildStrategy.export"

// One page of the document as laid out on screen, in logical pixels.
struct ExportPage {
  double width = 0;
  double height = 0;
  bool portrait = true;
};

// "42_page_0".
std::string buildPageExportKey(Tsid documentId, std::size_t pageIndex);
// First and last name, else the e-mail address, else "veltra".
std::string pdfAuthor(const std::optional<authentication_controller::UserProfile>& profile);
// "Page 2 of 3" / "Página 2 de 3".
std::string exportProgressText(std::size_t page, std::size_t pages, bool portuguese);

// What one export reports and how it is stopped: `onPage(k, n)` before page k (from 1) of n is captured; once
// `cancelled` holds, no further page is captured and the build gives none.
struct ExportControl {
  std::function<void(std::size_t, std::size_t)> onPage;
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

// Whether an export is capturing pages; only the export service changes it.
class ExportingNotifier final : public core::ValueNotifier<bool> {
 public:
  ExportingNotifier() : ValueNotifier(false) {}

 private:
  friend class ExportPdfService;
  void set(bool value) { setValue(value); }
};

class ExportPdfService {
 public:
  struct Dependencies {
    // The PNG picture of the page view registered under the key; none when there is none or it cannot be drawn.
    std::function<platform::async::Future<std::optional<Bytes>>(std::string pageKey)> capture;
    // Completes once the next frame has been drawn.
    std::function<platform::async::Future<void>()> nextFrame;
    std::function<platform::async::Future<std::optional<authentication_controller::UserProfile>>()> currentProfile;
    std::shared_ptr<platform::async::Worker> worker;
  };
  explicit ExportPdfService(Dependencies deps);

  // True while pages are captured: views that look different in an export draw themselves for it meanwhile.
  bool isExporting() const { return exporting_.value(); }
  // The same as an observed value, for views that listen to it.
  ExportingNotifier& isExportingNotifier() { return exporting_; }
  // Called with the new value whenever isExporting changes.
  void onExportingChanged(std::function<void(bool)> listener) {
    exporting_.addListener([this, listener = std::move(listener)] { listener(exporting_.value()); });
  }

  // The PDF of the pages, or none for no pages or a cancelled export.
  platform::async::Future<std::optional<Bytes>> buildPdfBytes(std::vector<ExportPage> pages, PdfBuildStrategy strategy,
                                                              FreeDocument document, ExportControl control = {});
  platform::async::Future<std::string> author();

  const platform::logging::Logger& logger() const { return logger_; }

 private:
  friend struct ExportSteps;
  void setExporting(bool value);

  Dependencies deps_;
  platform::logging::Logger logger_{kExportPdfServiceLoggerName};
  ExportingNotifier exporting_;
};

// The bytes written to `path` under a temporary name in the same folder, then renamed over it: a reader never
// sees half a file, and a failure leaves what was there. Throws std::runtime_error.
void writeFileReplacing(const std::string& path, const Bytes& bytes);

// Saving the PDF at the path the save dialog gave (none: cancelled, false). ".pdf" is appended when missing;
// when the path so made was never shown in the dialog and a file is there, `confirmReplace` is asked first.
platform::async::Future<bool> savePdfAt(Bytes bytes, std::optional<std::string> chosenPath,
                                        std::function<platform::async::Future<bool>(std::string)> confirmReplace);

}  // namespace veltra::document_manager
