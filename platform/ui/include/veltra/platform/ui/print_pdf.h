#pragma once
// Printing a finished PDF through the system's print dialog. A printer that takes PDF gets the bytes as they are,
// through a private temporary file removed when the job ends; for one that does not (or a PostScript file), the
// page pictures the PDF was made of are drawn on the print job's own surface, in the printer's format.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veltra/platform/async/future.h"

namespace Gtk {
class Window;
}

namespace veltra::platform::ui {

// One page's picture, fitted to the paper; none leaves the page blank.
struct PrintPicture {
  std::optional<std::vector<std::uint8_t>> png;
};

struct PrintPdfRequest {
  std::string title;    // of the dialog
  std::string jobName;  // shown in the printer's queue; the file printer's suggested name
  double pageWidth = 0;   // points, the paper the dialog proposes (no margins)
  double pageHeight = 0;
  std::vector<std::uint8_t> pdf;
  std::vector<PrintPicture> pictures;
  std::optional<std::string> temporaryFolder;  // where the private file is made; the system's when none
};

enum class PrintOutcome { cancelled, printed };

// The name the file printer is given to propose: the job's name without a ".pdf" (in any case) of its own, since the
// printer adds the format's extension.
std::string printFileBaseName(const std::string& jobName);

// Shows the dialog, modal over `parent` when given; completes once the user cancelled or the job has ended (its
// temporary file already gone). A job the printer refuses fails with std::runtime_error.
async::Future<PrintOutcome> printPdf(Gtk::Window* parent, PrintPdfRequest request);

}  // namespace veltra::platform::ui
