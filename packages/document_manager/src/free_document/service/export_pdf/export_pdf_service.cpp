#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "veltra/document_manager/utils/json_converters.h"

namespace veltra::document_manager {

using platform::async::Future;
namespace pdf = platform::pdf;

namespace {

bool endsWithPdf(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".pdf";
}

std::string trimmedAuthor(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\n\r");
  if (begin == std::string::npos) return {};
  auto end = text.find_last_not_of(" \t\n\r");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::string toString(PdfBuildStrategy strategy) {
  return strategy == PdfBuildStrategy::export_ ? "PdfBuildStrategy.export" : "PdfBuildStrategy.print";
}

std::string buildPageExportKey(Tsid documentId, std::size_t pageIndex) {
  return documentId.toDecimal() + "_page_" + std::to_string(pageIndex);
}

std::string pdfAuthor(const std::optional<authentication_controller::UserProfile>& profile) {
  if (!profile) return "veltra";
  if (!profile->firstName.empty() || !profile->lastName.empty()) {
    return trimmedAuthor(profile->firstName + " " + profile->lastName);
  }
  if (!profile->email.empty()) return profile->email;
  return "veltra";
}

std::string exportProgressText(std::size_t page, std::size_t pages, bool portuguese) {
  return (portuguese ? "Página " : "Page ") + std::to_string(page) + (portuguese ? " de " : " of ") +
         std::to_string(pages);
}

struct ExportSteps {
  static Future<std::string> author(ExportPdfService* self) {
    try {
      auto profile = co_await self->deps_.currentProfile();
      co_return pdfAuthor(profile);
    } catch (const std::exception& e) {
      self->logger_.warning("Error getting user profile for PDF author, falling back to \"veltra\"", e.what());
      co_return std::string("veltra");
    }
  }

  // The pictures of the pages, or none once cancelled; isExporting holds only meanwhile.
  static Future<std::optional<std::vector<pdf::PdfPage>>> capture(ExportPdfService* self, std::vector<ExportPage> pages,
                                                                   PdfBuildStrategy strategy, Tsid documentId,
                                                                   ExportControl control) {
    std::vector<pdf::PdfPage> out;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (control.cancelled->load()) co_return std::nullopt;
      if (control.onPage) control.onPage(i + 1, pages.size());
      const auto& page = pages[i];
      bool turned = strategy == PdfBuildStrategy::print && !page.portrait;
      auto format = turned ? PdfPageFormat::fromLogicalPixels(page.height, page.width)
                           : PdfPageFormat::fromLogicalPixels(page.width, page.height);
      pdf::PdfPage built{format.width, format.height, page.portrait, std::nullopt,
                         "Error exporting page " + std::to_string(i + 1)};
      try {
        built.png = co_await self->deps_.capture(buildPageExportKey(documentId, i));
      } catch (const std::exception& e) {
        self->logger_.severe("Error capturing image for page " + std::to_string(i) + " of template " +
                                 documentId.toDecimal(),
                             e.what());
      }
      out.push_back(std::move(built));
    }
    if (control.cancelled->load()) co_return std::nullopt;
    co_return out;
  }

  static Future<std::optional<Bytes>> build(ExportPdfService* self, std::vector<ExportPage> pages,
                                            PdfBuildStrategy strategy, FreeDocument document, ExportControl control) {
    if (pages.empty()) co_return std::nullopt;
    std::string author = co_await self->author();
    self->setExporting(true);
    std::optional<std::vector<pdf::PdfPage>> captured;
    try {
      co_await self->deps_.nextFrame();
      captured = co_await capture(self, std::move(pages), strategy, document.id, control);
    } catch (...) {
      self->setExporting(false);
      throw;
    }
    self->setExporting(false);
    if (!captured) co_return std::nullopt;
    try {
      // Named: a temporary inside a co_await expression is not kept reliably by the compiler.
      pdf::PdfContent content{author, std::move(*captured)};
      auto building = pdf::buildPdfOnWorker(*self->deps_.worker, std::move(content));
      auto bytes = co_await building;
      if (control.cancelled->load()) co_return std::nullopt;
      co_return bytes;
    } catch (const std::exception& e) {
      self->logger_.severe("Error building PDF in isolate for template " + document.id.toDecimal(), e.what());
      throw;
    }
  }

  static Future<bool> save(Bytes bytes, std::optional<std::string> chosen,
                           std::function<Future<bool>(std::string)> confirmReplace) {
    if (!chosen || chosen->empty()) co_return false;
    std::string path = *chosen;
    if (!endsWithPdf(path)) {
      path += ".pdf";
      // The dialog confirmed replacing what it showed, not this name.
      if (std::filesystem::exists(path)) {
        bool replace = co_await confirmReplace(path);
        if (!replace) co_return false;
      }
    }
    writeFileReplacing(path, bytes);
    co_return true;
  }
};

ExportPdfService::ExportPdfService(Dependencies deps) : deps_(std::move(deps)) {}

void ExportPdfService::setExporting(bool value) { exporting_.set(value); }

Future<std::string> ExportPdfService::author() { return ExportSteps::author(this); }

Future<std::optional<Bytes>> ExportPdfService::buildPdfBytes(std::vector<ExportPage> pages, PdfBuildStrategy strategy,
                                                             FreeDocument document, ExportControl control) {
  return ExportSteps::build(this, std::move(pages), strategy, std::move(document), std::move(control));
}

void writeFileReplacing(const std::string& path, const Bytes& bytes) {
  namespace fs = std::filesystem;
  fs::path target(path);
  fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Hidden, beside the target, so that the rename stays on one file system.
  std::string hidden(".");
  hidden.append(target.filename().string()).append(".XXXXXX");
  std::string pattern = (folder / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("Cannot write in " + folder.string() + ": " + std::strerror(errno));
  std::string temporary(name.data());
  std::size_t written = 0;
  while (written < bytes.size()) {
    auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      throw std::runtime_error("Cannot write " + path + ": " + std::strerror(error));
    }
    written += static_cast<std::size_t>(n);
  }
  // The file is made readable as an ordinary new file would be; mkstemp leaves it private.
  ::fchmod(fd, 0644 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temporary.c_str());
    throw std::runtime_error("Cannot write " + path + ": " + std::strerror(errno));
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    throw std::runtime_error("Cannot write " + path + ": " + std::strerror(error));
  }
}

Future<bool> savePdfAt(Bytes bytes, std::optional<std::string> chosenPath,
                       std::function<Future<bool>(std::string)> confirmReplace) {
  return ExportSteps::save(std::move(bytes), std::move(chosenPath), std::move(confirmReplace));
}

}  // namespace veltra::document_manager
