#pragma once
// The export service in a window: the page views registered for capture, each drawn to a PNG picture at three
// pixels per logical pixel; the save dialog, then "Page k of n" with Cancel while the pages are captured and
// written; and printing through the system's print dialog.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"

typedef struct _GtkWidget GtkWidget;

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace veltra::document_manager {

inline constexpr double kExportPixelRatio = 3.0;

// Where the user says the PDF is saved, asked before the export so that the destination is checked before the
// work and the pages are written there as they are made; none when the user cancelled.
class ExportPdfFileSaver {
 public:
  virtual ~ExportPdfFileSaver() = default;
  virtual platform::async::Future<std::optional<std::string>> choosePath(std::string fileName) = 0;
};

// The desktop's save dialog, with the name suggested. A path chosen without ".pdf" gets it; when a file is at
// the path so made (which the dialog never showed), the user is asked before it is replaced.
class DialogPdfFileSaver final : public ExportPdfFileSaver {
 public:
  DialogPdfFileSaver(std::function<Gtk::Window*()> window, std::function<bool()> portuguese,
                     std::optional<std::string> folder = std::nullopt);
  platform::async::Future<std::optional<std::string>> choosePath(std::string fileName) override;

 private:
  std::function<Gtk::Window*()> window_;
  std::function<bool()> portuguese_;
  std::optional<std::string> folder_;
};

class PlatformPdfFileSaver {
 public:
  explicit PlatformPdfFileSaver(std::shared_ptr<ExportPdfFileSaver> saver) : saver_(std::move(saver)) {}
  platform::async::Future<std::optional<std::string>> choosePath(std::string fileName) {
    return saver_->choosePath(std::move(fileName));
  }

 private:
  std::shared_ptr<ExportPdfFileSaver> saver_;
};

class ExportPdfWindowService : public std::enable_shared_from_this<ExportPdfWindowService> {
 public:
  struct Options {
    std::function<Gtk::Window*()> window;  // what the dialogs belong to and whose frame the capture waits for
    std::function<bool()> portuguese = [] { return false; };
    std::function<platform::async::Future<std::optional<authentication_controller::UserProfile>>()> currentProfile;
    std::shared_ptr<platform::async::Worker> worker;
    std::shared_ptr<ExportPdfFileSaver> saver;  // none: the desktop's save dialog
    std::optional<std::string> printFolder;     // where the file handed to a printer is made; the system's when none
    int frameTimeoutMs = 1000;                  // the longest wait for the frame drawn for the export
  };
  static std::shared_ptr<ExportPdfWindowService> create(Options options);
  ~ExportPdfWindowService();

  // The page view's drawing layer under its page key, replacing an earlier one; a layer destroyed meanwhile is
  // dropped by itself.
  void register_(const std::string& pageKey, Gtk::Widget& layer);
  void unregister(const std::string& pageKey);
  // Only while the key still holds this layer: a page that gave its key to another page leaves that one alone.
  void unregister(const std::string& pageKey, Gtk::Widget& layer);
  bool isRegistered(const std::string& pageKey) const;

  // The PNG picture of the registered layer at kExportPixelRatio; none when it is not registered, not drawn on
  // screen, or fails (logged).
  platform::async::Future<std::optional<Bytes>> captureAsImage(std::string pageKey);

  // True when a file was written; false when there was nothing to write, or the user cancelled the save dialog
  // or the export (nothing written). A destination that cannot take the file, or a disk that fills up, fails with
  // an ExportPdfError in the user's words.
  platform::async::Future<bool> exportToPdf(std::vector<ExportPage> pages, FreeDocument document);
  // True once the print dialog was answered and the job handed over; false when there was nothing to print or
  // the capture was cancelled.
  platform::async::Future<bool> printDocument(std::vector<ExportPage> pages, FreeDocument document);

  ExportPdfService& service() { return *service_; }
  // The window its dialogs belong to and whose frames the capture waits for, now; none without one.
  Gtk::Window* window() const { return options_.window ? options_.window() : nullptr; }

 private:
  explicit ExportPdfWindowService(Options options);
  struct Entry;
  friend struct ExportPdfWindowSteps;

  Options options_;
  std::shared_ptr<ExportPdfService> service_;
  std::map<std::string, std::unique_ptr<Entry>> pages_;
  std::map<std::string, std::optional<Bytes>> captured_;  // the pictures of the print under way, by page key
  bool keepPictures_ = false;                              // only a print needs them after its PDF
  platform::logging::Logger logger_{kExportPdfServiceLoggerName};
};

// A page's content (its element stack) inside a box of exactly the page's size, registered for export under its
// page key while this object lives. The box is what the export draws and what the page view shows.
class ExportPdfPageWidget {
 public:
  ExportPdfPageWidget(std::shared_ptr<ExportPdfWindowService> service, std::string pageKey, int width, int height,
                      Gtk::Widget& stack);
  ~ExportPdfPageWidget();
  ExportPdfPageWidget(const ExportPdfPageWidget&) = delete;
  ExportPdfPageWidget& operator=(const ExportPdfPageWidget&) = delete;

  Gtk::Widget& widget();
  const std::string& pageKey() const;
  // The page moved: the old key is unregistered and the new one registered.
  void setPageKey(std::string pageKey);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace veltra::document_manager
