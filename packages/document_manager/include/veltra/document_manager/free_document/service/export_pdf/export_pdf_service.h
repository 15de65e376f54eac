#pragma once
// Exporting and printing a free document: each page, as drawn on screen, is captured as a PNG picture and placed on
// one PDF page; each page is drawn into the PDF on a worker as soon as it is captured, so only a page or two are
// held at a time. The capture, the wait for a drawn frame and the user's profile are the window's (given as
// functions), so the export itself runs without a display. The export reports "Page k of n" and can be cancelled
// at any point (capture, drawing, writing); a cancelled export leaves nothing behind.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/models.h"
#include "veltra/core/shared/utils/destination_folder.h"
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

// What a blank page takes in the PDF (a picture of white paper at three pixels per logical pixel), and so the
// least any page takes: the first estimate of an export's size, checked against the free space before it starts.
inline constexpr std::int64_t kFirstEstimatePageBytes = 8 * 1024;

// How an export is stopped. cancel() is called on the loop; the worker reads the flag between pages and while it
// writes, and the export's current wait ends at once.
class ExportCancellation {
 public:
  void cancel();
  bool isCancelled() const { return flag_->load(); }
  const std::shared_ptr<std::atomic<bool>>& flag() const { return flag_; }
  // The one callback of the wait under way, replacing an earlier one; called at once when already cancelled.
  void whenCancelled(std::function<void()> callback);

 private:
  std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
  std::function<void()> waiter_;
};

// What one export reports and how it is stopped: `onPage(k, n)` before page k (from 1) of n is captured; once
// cancelled, no further page is captured or drawn and the export gives none.
struct ExportControl {
  std::function<void(std::size_t, std::size_t)> onPage;
  std::shared_ptr<ExportCancellation> cancellation = std::make_shared<ExportCancellation>();
};

// A failure told to the user in the module's words: the destination cannot take the file, or the disk filled up
// while it was written.
class ExportPdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
    // The free bytes of the folder's file system; none when that cannot be told.
    std::function<std::optional<std::int64_t>(const std::string& folder)> freeSpace = core::freeBytesOnVolumeOf;
    // The language of the errors told to the user.
    std::function<bool()> portuguese = [] { return false; };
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
  // The PDF of the pages written to `path` as they are captured, into a hidden temporary file beside it that is
  // renamed over it at the end. The folder is checked first: an ExportPdfError when it cannot take a new file or
  // lacks room for the first estimate. True once written; false for no pages or a cancelled export. A cancelled
  // or failed export (a full disk is an ExportPdfError) leaves neither its temporary file nor anything at `path`
  // beyond what was there.
  platform::async::Future<bool> exportPdfTo(std::vector<ExportPage> pages, PdfBuildStrategy strategy,
                                            FreeDocument document, std::string path, ExportControl control = {});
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

// Where the PDF goes for the path the save dialog gave (none: cancelled). ".pdf" is appended when missing; when
// the path so made was never shown in the dialog and a file is there, `confirmReplace` is asked first (declined:
// none).
platform::async::Future<std::optional<std::string>> pdfPathFor(
    std::optional<std::string> chosenPath, std::function<platform::async::Future<bool>(std::string)> confirmReplace);
// Saving the PDF at the path the save dialog gave, where pdfPathFor puts it; false when it gives none.
platform::async::Future<bool> savePdfAt(Bytes bytes, std::optional<std::string> chosenPath,
                                        std::function<platform::async::Future<bool>(std::string)> confirmReplace);

}  // namespace veltra::document_manager
