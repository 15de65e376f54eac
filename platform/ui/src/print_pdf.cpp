#include "veltra/platform/ui/print_pdf.h"
#include "veltra/platform/ui/save_dialog.h"

#include <cairo.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtkunixprint.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace veltra::platform::ui {

namespace {

struct PngReader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->at + length > reader->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes->data() + reader->at, length);
  reader->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// Centred and scaled to fit whole, as on the PDF page; a landscape picture on portrait paper is laid across it.
void drawPicture(cairo_t* cr, const PrintPicture& picture, double width, double height) {
  if (!picture.png) return;
  PngReader reader{&*picture.png};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(readPng, &reader);
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    double iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
    const bool across = (iw > ih) != (width > height);
    double fitWidth = across ? height : width, fitHeight = across ? width : height;
    double scale = std::min(fitWidth / iw, fitHeight / ih);
    cairo_save(cr);
    if (across) {
      cairo_translate(cr, width, 0);
      cairo_rotate(cr, M_PI / 2);
    }
    cairo_translate(cr, (fitWidth - iw * scale) / 2, (fitHeight - ih * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  cairo_surface_destroy(image);
}

struct PrintRun {
  PrintPdfRequest request;
  async::Completer<PrintOutcome> done;
  std::string folder;
  std::string file;

  void removeFile() {
    if (!file.empty()) g_unlink(file.c_str());
    if (!folder.empty()) g_rmdir(folder.c_str());
    file.clear();
    folder.clear();
  }
  // A private folder (only the user may enter it) holding the PDF, readable only by the user.
  void writeFile() {
    std::string base = request.temporaryFolder ? *request.temporaryFolder : std::string(g_get_tmp_dir());
    std::string pattern = base + "/veltra-print-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!g_mkdtemp_full(name.data(), 0700)) throw std::runtime_error("Cannot make a folder in " + base);
    folder = name.data();
    file = folder + "/document.pdf";
    int fd = g_open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
      file.clear();
      removeFile();
      throw std::runtime_error("Cannot write the document to print");
    }
    std::size_t written = 0;
    while (written < request.pdf.size()) {
      auto n = ::write(fd, request.pdf.data() + written, request.pdf.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (written != request.pdf.size()) {
      removeFile();
      throw std::runtime_error("Cannot write the document to print");
    }
  }
};

void sendPdf(std::shared_ptr<PrintRun> run, GtkPrinter* printer, GtkPrintSettings* settings, GtkPageSetup* setup) {
  run->writeFile();
  GtkPrintJob* job = gtk_print_job_new(run->request.jobName.c_str(), printer, settings, setup);
  GError* error = nullptr;
  if (!gtk_print_job_set_source_file(job, run->file.c_str(), &error)) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    g_object_unref(job);
    run->removeFile();
    throw std::runtime_error("Cannot print: " + message);
  }
  auto* held = new std::shared_ptr<PrintRun>(std::move(run));
  gtk_print_job_send(
      job,
      +[](GtkPrintJob*, gpointer p, const GError* error) {
        auto& r = *static_cast<std::shared_ptr<PrintRun>*>(p);
        r->removeFile();
        if (r->done.isCompleted()) return;
        if (error) {
          r->done.completeException(std::runtime_error(std::string("Cannot print: ") + error->message));
        } else {
          r->done.complete(PrintOutcome::printed);
        }
      },
      held, +[](gpointer p) { delete static_cast<std::shared_ptr<PrintRun>*>(p); });
  g_object_unref(job);
}

// For a printer that takes no PDF: the pictures drawn on the job's own surface, in the printer's format.
void drawPictures(std::shared_ptr<PrintRun> run, GtkPrinter* printer, GtkPrintSettings* settings, GtkPageSetup* setup) {
  GtkPrintJob* job = gtk_print_job_new(run->request.jobName.c_str(), printer, settings, setup);
  GError* error = nullptr;
  cairo_surface_t* surface = gtk_print_job_get_surface(job, &error);
  if (!surface) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    g_object_unref(job);
    throw std::runtime_error("Cannot print: " + message);
  }
  const double width = gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS);
  const double height = gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS);
  cairo_t* cr = cairo_create(surface);
  for (const auto& picture : run->request.pictures) {
    drawPicture(cr, picture, width, height);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  auto* held = new std::shared_ptr<PrintRun>(std::move(run));
  gtk_print_job_send(
      job,
      +[](GtkPrintJob*, gpointer p, const GError* error) {
        auto& r = *static_cast<std::shared_ptr<PrintRun>*>(p);
        if (r->done.isCompleted()) return;
        if (error) {
          r->done.completeException(std::runtime_error(std::string("Cannot print: ") + error->message));
        } else {
          r->done.complete(PrintOutcome::printed);
        }
      },
      held, +[](gpointer p) { delete static_cast<std::shared_ptr<PrintRun>*>(p); });
  g_object_unref(job);
}

}  // namespace

std::string printFileBaseName(const std::string& jobName) {
  // Given "name.pdf" the file printer would propose "name.pdf.pdf".
  std::string base = jobName;
  if (base.size() > 4 && g_ascii_strcasecmp(base.c_str() + base.size() - 4, ".pdf") == 0) base.resize(base.size() - 4);
  return base;
}

async::Future<PrintOutcome> printPdf(Gtk::Window* parent, PrintPdfRequest request) {
  auto run = std::make_shared<PrintRun>();
  run->request = std::move(request);
  auto future = run->done.future();

  GtkWidget* dialog = gtk_print_unix_dialog_new(run->request.title.c_str(), parent ? parent->gobj() : nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper = gtk_paper_size_new_custom("veltra-page", run->request.jobName.c_str(), run->request.pageWidth,
                                                  run->request.pageHeight, GTK_UNIT_POINTS);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin, gtk_page_setup_set_left_margin,
                   gtk_page_setup_set_right_margin}) {
    set(setup, 0, GTK_UNIT_POINTS);
  }
  gtk_print_unix_dialog_set_page_setup(GTK_PRINT_UNIX_DIALOG(dialog), setup);
  g_object_unref(setup);
  // PostScript is drawn from the page pictures.
  gtk_print_unix_dialog_set_manual_capabilities(
      GTK_PRINT_UNIX_DIALOG(dialog),
      GtkPrintCapabilities(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_GENERATE_PS));
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, printFileBaseName(run->request.jobName).c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  // The file printer otherwise proposes the program's working folder. It takes a plain path here, not a URI.
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, userDocumentsFolder().c_str());
  gtk_print_unix_dialog_set_settings(GTK_PRINT_UNIX_DIALOG(dialog), settings);
  g_object_unref(settings);

  struct Answer {
    std::shared_ptr<PrintRun> run;
  };
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
        auto* answer = static_cast<Answer*>(p);
        auto run = answer->run;
        auto* unix = GTK_PRINT_UNIX_DIALOG(d);
        GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix);
        if (response != GTK_RESPONSE_OK || !printer) {
          gtk_widget_destroy(GTK_WIDGET(d));
          if (!run->done.isCompleted()) run->done.complete(PrintOutcome::cancelled);
          return;
        }
        g_object_ref(printer);
        GtkPrintSettings* chosen = gtk_print_unix_dialog_get_settings(unix);
        GtkPageSetup* page = GTK_PAGE_SETUP(g_object_ref(gtk_print_unix_dialog_get_page_setup(unix)));
        gtk_widget_destroy(GTK_WIDGET(d));
        try {
          // The file printer takes the PDF as it is only when a PDF file was asked for.
          const char* format = gtk_print_settings_get(chosen, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT);
          if (gtk_printer_accepts_pdf(printer) && (!format || g_strcmp0(format, "pdf") == 0)) {
            sendPdf(run, printer, chosen, page);
          } else {
            drawPictures(run, printer, chosen, page);
          }
        } catch (...) {
          run->removeFile();
          if (!run->done.isCompleted()) run->done.completeError(std::current_exception());
        }
        g_object_unref(page);
        g_object_unref(chosen);
        g_object_unref(printer);
      }),
      new Answer{run}, +[](gpointer p, GClosure*) { delete static_cast<Answer*>(p); }, GConnectFlags(0));
  gtk_widget_show(dialog);
  return future;
}

}  // namespace veltra::platform::ui
