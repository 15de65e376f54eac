#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include <sys/stat.h>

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

namespace {

// Where a temporary file is made for `path`: hidden, beside it, so that the rename stays on one file system.
struct TemporaryBeside {
  int fd = -1;  // -1 when it could not be made, for `error`
  std::string name;
  int error = 0;
};

TemporaryBeside createTemporaryBeside(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path target(path);
  fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string hidden(".");
  hidden.append(target.filename().string()).append(".XXXXXX");
  std::string pattern = (folder / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return TemporaryBeside{-1, std::string(name.data()), errno};
  // Readable as an ordinary new file would be; mkstemp leaves it private.
  ::fchmod(fd, 0644 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
  return TemporaryBeside{fd, std::string(name.data()), 0};
}

std::string pdfFolderOf(const std::string& path) {
  std::filesystem::path target(path);
  return target.has_parent_path() ? target.parent_path().string() : std::string(".");
}

bool pdfDiskFull(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

// "12.5 MB", with a decimal comma in Portuguese.
std::string pdfMegabytes(std::int64_t bytes, bool portuguese) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  std::string out(text);
  if (portuguese) std::replace(out.begin(), out.end(), '.', ',');
  return out;
}

std::string pdfQuoted(const std::string& text) { return "\u201c" + text + "\u201d"; }

std::string folderProblemText(const core::FolderWriteProblem& problem, const std::string& folder, bool pt) {
  if (problem.notAFolder) {
    return pt ? "O PDF n\u00e3o pode ser salvo: a pasta " + pdfQuoted(folder) + " n\u00e3o existe."
              : "The PDF cannot be saved: the folder " + pdfQuoted(folder) + " does not exist.";
  }
  return pt ? "O PDF n\u00e3o pode ser salvo na pasta " + pdfQuoted(folder) + ": ela n\u00e3o aceita novos arquivos (" +
                  std::strerror(problem.error) + ")."
            : "The PDF cannot be saved in the folder " + pdfQuoted(folder) + ": it does not accept new files (" +
                  std::strerror(problem.error) + ").";
}

std::string roomText(const std::string& folder, std::int64_t needed, std::int64_t free, bool pt) {
  return pt ? "N\u00e3o h\u00e1 espa\u00e7o livre suficiente em " + pdfQuoted(folder) +
                  " para o PDF: s\u00e3o necess\u00e1rios cerca de " + pdfMegabytes(needed, pt) + " e h\u00e1 " +
                  pdfMegabytes(free, pt) + " livres."
            : "There is not enough free space in " + pdfQuoted(folder) + " for the PDF: it needs about " +
                  pdfMegabytes(needed, pt) + " and " + pdfMegabytes(free, pt) + " are free.";
}

std::string writeFailureText(const std::string& path, int error, bool pt) {
  if (pdfDiskFull(error)) {
    return pt ? "O disco ficou cheio durante a grava\u00e7\u00e3o do PDF; nada foi salvo."
              : "The disk became full while the PDF was written; nothing was saved.";
  }
  return pt ? "O PDF n\u00e3o p\u00f4de ser gravado em " + pdfQuoted(path) + " (" + std::strerror(error) +
                  "); nada foi salvo."
            : "The PDF could not be written to " + pdfQuoted(path) + " (" + std::strerror(error) + "); nothing was saved.";
}

// One PDF under way: the writer, made and used on the worker, and where its bytes go (a file or memory).
struct PdfJob {
  std::shared_ptr<std::atomic<bool>> cancelled;
  std::unique_ptr<pdf::PdfWriter> writer;
  int fd = -1;        // the temporary file, when written to one
  int writeError = 0;  // errno of the write that failed
  Bytes memory;

  explicit PdfJob(std::shared_ptr<std::atomic<bool>> flag) : cancelled(std::move(flag)) {}
  ~PdfJob() {
    writer.reset();
    if (fd >= 0) ::close(fd);
  }
  PdfJob(const PdfJob&) = delete;
  PdfJob& operator=(const PdfJob&) = delete;

  // A cancel stops the writing too: the surface gives up at its next write.
  bool take(const std::uint8_t* data, std::size_t size) {
    if (cancelled->load()) return false;
    if (fd < 0) {
      memory.insert(memory.end(), data, data + size);
      return true;
    }
    while (size > 0) {
      auto n = ::write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        writeError = n < 0 ? errno : ENOSPC;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void open(const std::string& author) {
    writer = std::make_unique<pdf::PdfWriter>(author, [this](const std::uint8_t* data, std::size_t size) {
      return take(data, size);
    });
  }

  // The document's end, then the file on disk and closed.
  void finish() {
    writer->finish();
    writer.reset();
    if (fd < 0) return;
    int descriptor = std::exchange(fd, -1);
    if (::fsync(descriptor) != 0 || ::close(descriptor) != 0) {
      writeError = errno;
      throw std::runtime_error(std::string("Cannot write the PDF: ") + std::strerror(writeError));
    }
  }
};

// The work's result, or none once the export is cancelled: a cancel ends the wait at once, and what the work gives
// later is dropped.
template <class T>
Future<std::optional<T>> unlessCancelled(Future<T> work, std::shared_ptr<ExportCancellation> cancellation) {
  if (cancellation->isCancelled()) {
    work.ignore();
    return Future<std::optional<T>>::value(std::nullopt);
  }
  platform::async::Completer<std::optional<T>> done;
  auto result = done.future();
  cancellation->whenCancelled([done]() mutable {
    if (!done.isCompleted()) done.complete(std::nullopt);
  });
  work.onComplete([done, cancellation](const Future<T>& finished) mutable {
    if (done.isCompleted()) return;
    cancellation->whenCancelled({});
    if (finished.hasError()) {
      done.completeError(finished.errorPtr());
    } else {
      done.complete(std::optional<T>(finished.result()));
    }
  });
  return result;
}

}  // namespace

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

  // Each page captured and handed to the worker, which draws it into the job's PDF while the next one is captured;
  // then the PDF's end. True once the whole PDF is made; false once cancelled. isExporting holds while pages are
  // captured.
  static Future<bool> produce(ExportPdfService* self, std::vector<ExportPage> pages, PdfBuildStrategy strategy,
                              Tsid documentId, std::shared_ptr<PdfJob> job, ExportControl control) {
    auto cancellation = control.cancellation;
    auto& worker = *self->deps_.worker;
    std::optional<Future<bool>> drawing;
    bool cancelled = false;
    self->setExporting(true);
    try {
      // Each future named: a temporary inside a co_await expression is not kept reliably by the compiler.
      auto framing = unlessCancelled(self->deps_.nextFrame().then([] { return true; }), cancellation);
      auto frame = co_await framing;
      cancelled = !frame;
      for (std::size_t i = 0; i < pages.size() && !cancelled; ++i) {
        if (cancellation->isCancelled()) {
          cancelled = true;
          break;
        }
        if (control.onPage) control.onPage(i + 1, pages.size());
        const auto& page = pages[i];
        bool turned = strategy == PdfBuildStrategy::print && !page.portrait;
        auto format = turned ? PdfPageFormat::fromLogicalPixels(page.height, page.width)
                             : PdfPageFormat::fromLogicalPixels(page.width, page.height);
        pdf::PdfPage built{format.width, format.height, page.portrait, std::nullopt,
                           "Error exporting page " + std::to_string(i + 1)};
        std::optional<std::optional<Bytes>> png;
        try {
          auto capturing = unlessCancelled(self->deps_.capture(buildPageExportKey(documentId, i)), cancellation);
          png = co_await capturing;
          if (!png) cancelled = true;
        } catch (const std::exception& e) {
          self->logger_.severe("Error capturing image for page " + std::to_string(i) + " of template " +
                                   documentId.toDecimal(),
                               e.what());
          png.emplace(std::nullopt);
        }
        if (cancelled) break;
        built.png = std::move(*png);
        if (drawing) {
          auto waiting = unlessCancelled(std::move(*drawing), cancellation);
          auto drawn = co_await waiting;
          drawing.reset();
          if (!drawn) {
            cancelled = true;
            break;
          }
        }
        drawing = worker.run([job, built = std::move(built)] {
          if (job->cancelled->load()) return false;
          job->writer->addPage(built);
          return true;
        });
      }
      if (!cancelled && drawing) {
        auto waiting = unlessCancelled(std::move(*drawing), cancellation);
        auto drawn = co_await waiting;
        drawing.reset();
        cancelled = !drawn;
      }
    } catch (...) {
      if (drawing) drawing->ignore();
      self->setExporting(false);
      throw;
    }
    if (drawing) drawing->ignore();
    self->setExporting(false);
    if (cancelled || cancellation->isCancelled()) co_return false;
    auto finishing = worker.run([job] {
      if (job->cancelled->load()) return false;
      job->finish();
      return true;
    });
    auto waiting = unlessCancelled(std::move(finishing), cancellation);
    auto finished = co_await waiting;
    co_return finished.value_or(false) && !cancellation->isCancelled();
  }

  static Future<std::optional<Bytes>> build(ExportPdfService* self, std::vector<ExportPage> pages,
                                            PdfBuildStrategy strategy, FreeDocument document, ExportControl control) {
    if (pages.empty()) co_return std::nullopt;
    std::string author = co_await self->author();
    auto job = std::make_shared<PdfJob>(control.cancellation->flag());
    job->open(author);
    bool made = false;
    try {
      auto producing = produce(self, std::move(pages), strategy, document.id, job, control);
      made = co_await producing;
    } catch (const std::exception& e) {
      self->logger_.severe("Error building PDF in isolate for template " + document.id.toDecimal(), e.what());
      throw;
    }
    if (!made) co_return std::nullopt;
    Bytes bytes = std::move(job->memory);
    co_return bytes;
  }

  static Future<bool> exportTo(ExportPdfService* self, std::vector<ExportPage> pages, PdfBuildStrategy strategy,
                               FreeDocument document, std::string path, ExportControl control) {
    if (pages.empty()) co_return false;
    const bool pt = self->deps_.portuguese && self->deps_.portuguese();
    const std::string folder = pdfFolderOf(path);
    // The destination before the work: a folder that refuses the file or lacks room fails now, not after it.
    if (auto problem = core::folderWriteProblem(folder)) throw ExportPdfError(folderProblemText(*problem, folder, pt));
    const auto estimate = static_cast<std::int64_t>(pages.size()) * kFirstEstimatePageBytes;
    if (self->deps_.freeSpace) {
      if (auto free = self->deps_.freeSpace(folder); free && *free < estimate) {
        throw ExportPdfError(roomText(folder, estimate, *free, pt));
      }
    }
    std::string author = co_await self->author();
    if (control.cancellation->isCancelled()) co_return false;
    auto temporary = createTemporaryBeside(path);
    if (temporary.fd < 0) throw ExportPdfError(writeFailureText(path, temporary.error, pt));
    auto job = std::make_shared<PdfJob>(control.cancellation->flag());
    job->fd = temporary.fd;
    bool made = false;
    std::exception_ptr failure;
    try {
      job->open(author);
      auto producing = produce(self, std::move(pages), strategy, document.id, job, control);
      made = co_await producing;
      if (made && std::rename(temporary.name.c_str(), path.c_str()) != 0) {
        job->writeError = errno;
        throw std::runtime_error("Cannot rename the PDF into place: " + std::string(std::strerror(errno)));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // Nothing is left of a cancelled or failed export; the worker may still hold the file open, unlinked.
    if (!made || failure) ::unlink(temporary.name.c_str());
    if (failure) {
      std::string reason;
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        reason = e.what();
      } catch (...) {
      }
      self->logger_.severe("Error building PDF in isolate for template " + document.id.toDecimal(), reason);
      if (job->writeError != 0) throw ExportPdfError(writeFailureText(path, job->writeError, pt));
      std::rethrow_exception(failure);
    }
    co_return made;
  }

  static Future<std::optional<std::string>> pathFor(std::optional<std::string> chosen,
                                                    std::function<Future<bool>(std::string)> confirmReplace) {
    if (!chosen || chosen->empty()) co_return std::nullopt;
    std::string path = *chosen;
    if (!endsWithPdf(path)) {
      path += ".pdf";
      // The dialog confirmed replacing what it showed, not this name.
      if (std::filesystem::exists(path)) {
        bool replace = co_await confirmReplace(path);
        if (!replace) co_return std::nullopt;
      }
    }
    co_return path;
  }

  static Future<bool> save(Bytes bytes, std::optional<std::string> chosen,
                           std::function<Future<bool>(std::string)> confirmReplace) {
    auto resolving = pathFor(std::move(chosen), std::move(confirmReplace));
    auto path = co_await resolving;
    if (!path) co_return false;
    writeFileReplacing(*path, bytes);
    co_return true;
  }
};

void ExportCancellation::cancel() {
  flag_->store(true);
  if (auto waiter = std::exchange(waiter_, nullptr)) waiter();
}

void ExportCancellation::whenCancelled(std::function<void()> callback) {
  if (callback && isCancelled()) {
    waiter_ = nullptr;
    callback();
    return;
  }
  waiter_ = std::move(callback);
}

ExportPdfService::ExportPdfService(Dependencies deps) : deps_(std::move(deps)) {}

void ExportPdfService::setExporting(bool value) { exporting_.set(value); }

Future<std::string> ExportPdfService::author() { return ExportSteps::author(this); }

Future<std::optional<Bytes>> ExportPdfService::buildPdfBytes(std::vector<ExportPage> pages, PdfBuildStrategy strategy,
                                                             FreeDocument document, ExportControl control) {
  return ExportSteps::build(this, std::move(pages), strategy, std::move(document), std::move(control));
}

Future<bool> ExportPdfService::exportPdfTo(std::vector<ExportPage> pages, PdfBuildStrategy strategy,
                                           FreeDocument document, std::string path, ExportControl control) {
  return ExportSteps::exportTo(this, std::move(pages), strategy, std::move(document), std::move(path),
                               std::move(control));
}

void writeFileReplacing(const std::string& path, const Bytes& bytes) {
  auto temporary = createTemporaryBeside(path);
  if (temporary.fd < 0) {
    throw std::runtime_error("Cannot write in " + pdfFolderOf(path) + ": " + std::strerror(temporary.error));
  }
  const int fd = temporary.fd;
  std::size_t written = 0;
  while (written < bytes.size()) {
    auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(temporary.name.c_str());
      throw std::runtime_error("Cannot write " + path + ": " + std::strerror(error));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int error = errno;
    ::unlink(temporary.name.c_str());
    throw std::runtime_error("Cannot write " + path + ": " + std::strerror(error));
  }
  if (std::rename(temporary.name.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.name.c_str());
    throw std::runtime_error("Cannot write " + path + ": " + std::strerror(error));
  }
}

Future<std::optional<std::string>> pdfPathFor(std::optional<std::string> chosenPath,
                                              std::function<Future<bool>(std::string)> confirmReplace) {
  return ExportSteps::pathFor(std::move(chosenPath), std::move(confirmReplace));
}

Future<bool> savePdfAt(Bytes bytes, std::optional<std::string> chosenPath,
                       std::function<Future<bool>(std::string)> confirmReplace) {
  return ExportSteps::save(std::move(bytes), std::move(chosenPath), std::move(confirmReplace));
}

}  // namespace veltra::document_manager
