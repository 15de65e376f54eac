#include "veltra/assets_manager/file_helpers.h"

#include <fcntl.h>
#include <glib.h>
#include <gtkmm/settings.h>
#include <gtkmm/widget.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "veltra/platform/logging/logging.h"

namespace veltra::assets_manager {

namespace {

std::string lowerAscii(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string withoutKnownExtension(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return name;
  auto ext = name.substr(dot + 1);
  const auto& known = allKnownExtensions();
  if (std::find(known.begin(), known.end(), ext) != known.end()) return name.substr(0, dot);
  return name;
}

// The number N of "base N", 0 for "base" itself, none for any other name.
std::optional<std::int64_t> suffixOf(const std::string& name, const std::string& base) {
  if (name == base) return 0;
  if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != ' ') {
    return std::nullopt;
  }
  auto digits = name.substr(base.size() + 1);
  if (digits.size() > 18 || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoll(digits);
}

}  // namespace

std::string renameFile(const std::vector<std::string>& existingNames, const std::string& extension,
                       const std::string& wantedName) {
  std::string base = wantedName;
  std::string ending = "." + extension;
  if (base.size() >= ending.size() && base.compare(base.size() - ending.size(), ending.size(), ending) == 0) {
    base = base.substr(0, base.size() - ending.size());
  }
  std::set<std::int64_t> taken;
  for (const auto& existing : existingNames) {
    if (auto n = suffixOf(withoutKnownExtension(existing), base)) taken.insert(*n);
  }
  if (!taken.count(0)) return base;
  std::int64_t n = 1;
  while (taken.count(n)) ++n;
  return base + " " + std::to_string(n);
}

double textStyleHeight(const core::TextStyle& style, std::optional<double> textScale) {
  const double scale = textScale && *textScale > 0 ? *textScale : 1.0;
  const double exact = style.fontSize * style.height * scale;
  const double whole = std::round(exact);
  if (std::abs(exact - whole) <= 1e-9 * std::max(1.0, std::abs(exact))) return whole;
  return std::ceil(exact);
}

double getTextStyleHeight(const Gtk::Widget& context, const core::TextStyle& style) {
  std::optional<double> scale;
  auto screen = const_cast<Gtk::Widget&>(context).get_screen();
  if (auto settings = screen ? Gtk::Settings::get_for_screen(screen) : Gtk::Settings::get_default()) {
    // In 1024ths of a dot per inch; -1 when the desktop sets none.
    const int dpi = settings->property_gtk_xft_dpi().get_value();
    if (dpi > 0) scale = dpi / (96.0 * 1024.0);
  }
  return textStyleHeight(style, scale);
}

std::string formatBytes(std::int64_t bytes) {
  if (bytes < 1) return "0 B";
  static const char* units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
  int index = static_cast<int>(std::floor(std::log(static_cast<double>(bytes)) / std::log(1000.0)));
  // ln/ln may land just below a power of 1000.
  while (index + 1 < 7 && static_cast<double>(bytes) >= std::pow(1000.0, index + 1)) ++index;
  while (index > 0 && static_cast<double>(bytes) < std::pow(1000.0, index)) --index;
  double value = static_cast<double>(bytes) / std::pow(1000.0, index);
  return std::to_string(static_cast<long long>(std::llround(value))) + " " + units[index];
}

std::optional<std::string> getFileFormatForExtension(const std::string& extension) {
  static const std::map<std::string, std::string> formats{
      {"jpe", "image/jpeg"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},     {"png", "image/png"},
      {"gif", "image/gif"},  {"webp", "image/webp"}, {"svg", "image/svg+xml"}, {"mp4", "video/mp4"},
      {"mov", "video/quicktime"}};
  auto it = formats.find(lowerAscii(extension));
  if (it == formats.end()) return std::nullopt;
  return it->second;
}

std::string sanitizedFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) {
      out += '_';
    } else {
      out += c;
    }
  }
  // No leading dots: neither "." nor ".." nor a hidden file.
  auto first = out.find_first_not_of('.');
  out = first == std::string::npos ? "" : out.substr(first);
  if (out.empty()) return "file";
  if (out.size() > 255) {
    auto dot = out.rfind('.');
    std::string ext = (dot != std::string::npos && out.size() - dot <= 16) ? out.substr(dot) : "";
    std::size_t keep = 255 - ext.size();
    // Back off to the start of a UTF-8 character.
    while (keep > 0 && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) --keep;
    out = out.substr(0, keep) + ext;
  }
  return out;
}

std::string createDragFileUri(const std::string& sourcePath, const std::string& fileName) {
  std::string pattern = std::string(g_get_tmp_dir()) + "/am_drag_XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  if (!mkdtemp(dir.data())) throw std::system_error(errno, std::generic_category(), "am_drag_ folder");
  std::string target = std::string(dir.data()) + "/" + sanitizedFileName(fileName);

  int in = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw std::system_error(errno, std::generic_category(), sourcePath);
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    int e = errno;
    ::close(in);
    throw std::system_error(e, std::generic_category(), target);
  }
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  while (true) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  int e = errno;
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) {
    ::unlink(target.c_str());
    throw std::system_error(e, std::generic_category(), "copy for drag");
  }
  GError* error = nullptr;
  char* uri = g_filename_to_uri(target.c_str(), nullptr, &error);
  if (!uri) {
    std::string message = error ? error->message : "no URI";
    if (error) g_error_free(error);
    throw std::system_error(EINVAL, std::generic_category(), message);
  }
  std::string result = uri;
  g_free(uri);
  return result;
}

std::vector<std::uint8_t> getDragFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isSafeRelative(const std::string& relative) {
  if (relative.empty() || relative[0] == '/') return false;
  if (relative.find('\0') != std::string::npos) return false;
  for (const auto& part : std::filesystem::path(relative)) {
    if (part == ".." || part == ".") return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> readHeader(const std::string& path, std::size_t count) {
  // Opened without waiting, and read only when it is a regular file: a FIFO or a device would block the caller.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::read(fd, bytes.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

namespace {

const std::multimap<std::string, std::string>& mimeByExtension() {
  // A standard table, reduced to what a media library meets.
  static const std::multimap<std::string, std::string> table{
      {"bmp", "image/bmp"},       {"gif", "image/gif"},        {"heic", "image/heic"},
      {"ico", "image/x-icon"},    {"jpe", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"jpg", "image/jpeg"},      {"png", "image/png"},        {"svg", "image/svg+xml"},
      {"svgz", "image/svg+xml"},  {"tif", "image/tiff"},       {"tiff", "image/tiff"},
      {"webp", "image/webp"},     {"avi", "video/x-msvideo"},  {"m4v", "video/x-m4v"},
      {"mkv", "video/x-matroska"}, {"mov", "video/quicktime"}, {"mp4", "video/mp4"},
      {"mp4v", "video/mp4"},      {"mpg4", "video/mp4"},       {"qt", "video/quicktime"},
      {"webm", "video/webm"},     {"3gp", "video/3gpp"},       {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},       {"wav", "audio/x-wav"},      {"pdf", "application/pdf"},
      {"txt", "text/plain"},      {"json", "application/json"}, {"zip", "application/zip"}};
  return table;
}

bool startsWith(const std::vector<std::uint8_t>& h, std::initializer_list<int> sig, std::size_t at = 0) {
  if (h.size() < at + sig.size()) return false;
  std::size_t i = at;
  for (int b : sig) {
    if (b >= 0 && h[i] != static_cast<std::uint8_t>(b)) return false;
    ++i;
  }
  return true;
}

std::optional<std::string> mimeFromSignature(const std::vector<std::uint8_t>& h) {
  if (startsWith(h, {0xFF, 0xD8, 0xFF})) return "image/jpeg";
  if (startsWith(h, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "image/png";
  if (startsWith(h, {'G', 'I', 'F', '8', -1, 'a'})) return "image/gif";
  if (startsWith(h, {'R', 'I', 'F', 'F'}) && startsWith(h, {'W', 'E', 'B', 'P'}, 8)) return "image/webp";
  if (startsWith(h, {'B', 'M'})) return "image/bmp";
  if (startsWith(h, {'%', 'P', 'D', 'F'})) return "application/pdf";
  if (startsWith(h, {0x1A, 0x45, 0xDF, 0xA3})) return "video/x-matroska";
  if (startsWith(h, {'f', 't', 'y', 'p'}, 4) && h.size() >= 12) {
    std::string brand(h.begin() + 8, h.begin() + 12);
    if (brand == "qt  ") return "video/quicktime";
    if (brand == "M4A " || brand == "M4B ") return "audio/mp4";
    if (brand.rfind("3g", 0) == 0) return "video/3gpp";
    if (brand == "heic" || brand == "heix" || brand == "mif1") return "image/heic";
    return "video/mp4";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> lookupMimeType(const std::string& path, const std::vector<std::uint8_t>& header) {
  if (auto m = mimeFromSignature(header)) return m;
  auto slash = path.rfind('/');
  auto name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  auto it = mimeByExtension().find(lowerAscii(name.substr(dot + 1)));
  if (it == mimeByExtension().end()) return std::nullopt;
  return it->second;
}

std::string extensionFromMime(const std::string& mime) {
  // The multimap is ordered by extension, so the first hit is the first in alphabetical order.
  for (const auto& [ext, m] : mimeByExtension()) {
    if (m == mime) return ext;
  }
  return mime;
}

std::optional<AssetType> getAssetType(const std::vector<std::uint8_t>& header, const std::string& path) {
  static const std::set<std::string> mimeSupported{"jpe", "jpeg", "jpg", "gif", "png", "webp", "mp4", "mov"};
  auto mime = lookupMimeType(path, header);
  if (!mime) return std::nullopt;
  auto ext = extensionFromMime(*mime);
  auto type = assetTypeOfExtension(ext);
  if (type && mimeSupported.count(ext)) return type;
  platform::logging::Logger("getAssetType").info("Extension " + ext + " is not supported");
  return std::nullopt;
}

std::optional<std::string> svgContentProblem(const std::string& path, std::int64_t maxBytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "cannot be read";
  if (st.st_size > maxBytes) return "larger than " + std::to_string(maxBytes) + " bytes";
  std::string text;
  try {
    auto bytes = getDragFileBytes(path);
    text.assign(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    return "cannot be read";
  }
  auto lowerText = lowerAscii(text);
  if (lowerText.find("<svg") == std::string::npos) return "not an SVG document";
  if (lowerText.find("<!doctype") != std::string::npos || lowerText.find("<!entity") != std::string::npos) {
    return "declares a document type or entities";
  }
  // Every reference must stay inside the file: fragments ("#id") or inline data.
  for (const char* attribute : {"href", "src"}) {
    std::size_t at = 0;
    const std::string key = attribute;
    while ((at = lowerText.find(key, at)) != std::string::npos) {
      std::size_t p = at + key.size();
      at = p;
      while (p < lowerText.size() && std::isspace(static_cast<unsigned char>(lowerText[p]))) ++p;
      if (p >= lowerText.size() || lowerText[p] != '=') continue;
      ++p;
      while (p < lowerText.size() && std::isspace(static_cast<unsigned char>(lowerText[p]))) ++p;
      if (p >= lowerText.size() || (lowerText[p] != '"' && lowerText[p] != '\'')) continue;
      ++p;
      while (p < lowerText.size() && std::isspace(static_cast<unsigned char>(lowerText[p]))) ++p;
      if (lowerText.compare(p, 1, "#") != 0 && lowerText.compare(p, 5, "data:") != 0) {
        return "refers to something outside the file";
      }
    }
  }
  // CSS may reach outside too.
  for (const char* css : {"url(", "@import"}) {
    std::size_t at = 0;
    while ((at = lowerText.find(css, at)) != std::string::npos) {
      std::size_t p = at + std::strlen(css);
      at = p;
      if (std::string(css) == "@import") return "imports a style sheet";
      while (p < lowerText.size() && (std::isspace(static_cast<unsigned char>(lowerText[p])) || lowerText[p] == '"' ||
                                      lowerText[p] == '\'')) {
        ++p;
      }
      if (lowerText.compare(p, 1, "#") != 0 && lowerText.compare(p, 5, "data:") != 0) {
        return "refers to something outside the file";
      }
    }
  }
  return std::nullopt;
}

}  // namespace veltra::assets_manager
