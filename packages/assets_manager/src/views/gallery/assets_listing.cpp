// The rules the screens list and act by, apart from any widget: search, filters and order, the grid's columns,
// the actions per asset state, the menu rule, the bulk header's layout, the rename check, dropped contents, and
// the plural and date texts.

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "veltra/assets_manager/file_helpers.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/assets_manager/views/assets_views.h"
#include "veltra/platform/intl/intl.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::assets_manager {

namespace {

std::string lowerCase(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// Names are compared in capitals as Unicode maps them, so "árbitro" and "Árbitro" sort together.
std::string upper(const std::string& s) {
  gchar* up = g_utf8_strup(s.c_str(), static_cast<gssize>(s.size()));
  if (!up) return s;
  std::string out(up);
  g_free(up);
  return out;
}
bool upperLess(const Asset& a, const Asset& b) { return core::compareByCodeUnits(upper(a.name), upper(b.name)) < 0; }

void newestFirst(std::vector<Asset>& assets) {
  std::stable_sort(assets.begin(), assets.end(),
                   [](const Asset& a, const Asset& b) { return a.importationDate > b.importationDate; });
}

std::string icuLocaleName(const core::Locale& locale) {
  std::string name = locale.languageCode;
  if (locale.countryCode && !locale.countryCode->empty()) name += "_" + *locale.countryCode;
  return name;
}

bool recognized(const std::string& extension) {
  auto e = lowerCase(extension);
  const auto& known = allKnownExtensions();
  return std::find(known.begin(), known.end(), e) != known.end();
}

}  // namespace

bool isUnfiltered(const std::optional<Filters>& filters) {
  return !filters || (!filters->type && !filters->status && !filters->authors);
}

std::vector<Asset> galleryAssets(std::vector<Asset> assets, const std::optional<Filters>& filters,
                                 const std::string& searchText) {
  std::vector<Asset> out;
  auto wanted = core::unicodeLower(searchText);
  for (auto& a : assets) {
    if (!wanted.empty() && core::unicodeLower(a.name).find(wanted) == std::string::npos) continue;
    if (filters) {
      if (filters->type && a.type != *filters->type) continue;
      if (filters->authors && std::find(filters->authors->begin(), filters->authors->end(), a.owner.fullName()) ==
                                  filters->authors->end()) {
        continue;
      }
      if (filters->status && a.state != *filters->status) continue;
    }
    out.push_back(std::move(a));
  }
  auto order = filters && filters->orderBy ? *filters->orderBy : OrderBy::importDateDesc;
  switch (order) {
    case OrderBy::nameAsc:
      std::stable_sort(out.begin(), out.end(), upperLess);
      break;
    case OrderBy::nameDesc:
      std::stable_sort(out.begin(), out.end(), [](const Asset& a, const Asset& b) { return upperLess(b, a); });
      break;
    case OrderBy::importDateAsc:
      std::stable_sort(out.begin(), out.end(),
                       [](const Asset& a, const Asset& b) { return a.importationDate < b.importationDate; });
      break;
    case OrderBy::importDateDesc: newestFirst(out); break;
  }
  return out;
}

std::vector<Asset> chooserAssets(std::vector<Asset> assets, const std::string& searchText) {
  std::vector<Asset> out;
  for (auto& a : assets) {
    if (!searchText.empty() && a.name.find(searchText) == std::string::npos) continue;
    out.push_back(std::move(a));
  }
  newestFirst(out);
  return out;
}

int gridColumns(double width, bool isGallery) {
  double tile = isGallery ? 350 : 276;
  int columns = static_cast<int>(std::ceil(width / (tile + 16)));
  return std::max(columns, 1);
}

std::vector<AssetsActions> availableActions(AssetState state) {
  using A = AssetsActions;
  switch (state) {
    case AssetState::local: return {A::editName, A::upload, A::exportAsset, A::deleteAsset};
    case AssetState::remote: return {A::editName, A::download, A::exportAsset, A::deleteAsset};
    case AssetState::both: return {A::editName, A::exportAsset, A::removeFromDevice, A::deleteAsset};
    case AssetState::otherDevice: return {A::editName, A::deleteAsset};
  }
  return {};
}

core::Color foregroundColor(AssetState state) {
  switch (state) {
    case AssetState::local: return core::Color(0xFFEA580C);
    case AssetState::remote: return core::Color(0xFF2364AA);
    case AssetState::both: return core::Color(0xFF2A5B5B);
    case AssetState::otherDevice: return core::Color(0xFF6D28D9);
  }
  return core::Color(0xFFEA580C);
}

core::Color backgroundColor(AssetState state) {
  switch (state) {
    case AssetState::local: return core::Color(0xFFFFEDD5);
    case AssetState::remote: return core::Color(0xFFE5EDF9);
    case AssetState::both: return core::Color(0xFFD8EFEB);
    case AssetState::otherDevice: return core::Color(0xFFEDE9FE);
  }
  return core::Color(0xFFFFEDD5);
}

std::string actionLabel(AssetsActions action, const AssetsManagerLocalizations& texts) {
  bool pt = texts.portuguese();
  switch (action) {
    case AssetsActions::editName: return pt ? "Editar nome" : "Edit name";
    case AssetsActions::upload: return "Upload";
    case AssetsActions::download: return "Download";
    case AssetsActions::exportAsset: return pt ? "Exportar" : "Export";
    case AssetsActions::removeFromDevice: return pt ? "Remover do dispositivo" : "Remove from device";
    case AssetsActions::deleteAsset: return pt ? "Eliminar" : "Delete";
  }
  return {};
}

bool disableMenuLogic(const AssetsManagerState& state, bool isSelected) {
  if (state.kind == AssetsManagerStateKind::loading) return true;
  if (state.kind != AssetsManagerStateKind::gallery) return false;
  auto chosen = state.chosenAssets.size();
  return chosen >= 2 || (chosen == 1 && !isSelected);
}

BulkActionsLayout bulkActionsLayout(double width) {
  using A = AssetsActions;
  const std::vector<A> bulk{A::upload, A::download, A::exportAsset, A::deleteAsset};
  int slots = width <= 0 ? 0 : static_cast<int>(std::floor(width / (40 + 8)));
  BulkActionsLayout out;
  if (slots >= static_cast<int>(bulk.size())) {
    out.buttons = bulk;
    return out;
  }
  auto first = static_cast<std::size_t>(std::max(slots - 1, 0));
  out.buttons.assign(bulk.begin(), bulk.begin() + static_cast<std::ptrdiff_t>(first));
  out.menu.assign(bulk.begin() + static_cast<std::ptrdiff_t>(first), bulk.end());
  return out;
}

std::optional<std::string> invalidAssetName(const std::string& text, const AssetsManagerLocalizations& texts) {
  bool bad = text.empty() || text.find_first_of("*?\"><:/\\") != std::string::npos || text.back() == '.' ||
             text.back() == ' ';
  if (!bad) return std::nullopt;
  return texts.portuguese() ? "Nome inválido" : "Invalid name";
}

std::string sniffExtension(const std::string& rawName, const std::vector<std::uint8_t>& bytes) {
  auto dot = rawName.rfind('.');
  if (dot != std::string::npos && recognized(rawName.substr(dot + 1))) return rawName;
  std::vector<std::uint8_t> header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 12)));
  // Only the bytes speak: the name's own extension was not one the library takes.
  auto mime = lookupMimeType("", header);
  if (!mime && header.size() >= 12 && std::string(header.begin() + 4, header.begin() + 8) == "ftyp") {
    std::string brand(header.begin() + 8, header.begin() + 12);
    platform::logging::Logger("AssetsDropMixin").fine("_sniffExtension: ftyp brand=\"" + brand + "\"");
    static const std::vector<std::string> stills{"heic", "heis", "hevc", "hevs", "mif1", "msf1", "avif"};
    if (std::find(stills.begin(), stills.end(), brand) == stills.end()) mime = "video/mp4";
  }
  std::string hex;
  for (std::size_t i = 0; i < header.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", header[i]);
    hex += (i ? " " : "") + std::string(byte);
  }
  platform::logging::Logger("AssetsDropMixin")
      .fine("_sniffExtension: \"" + rawName + "\" — first 12 bytes: " + hex + " — detected mime: " +
            (mime ? *mime : std::string("null")));
  if (!mime) return rawName;
  auto extension = extensionFromMime(*mime);
  if (extension == "jpe" || extension == "jpeg") extension = "jpg";
  if (!recognized(extension)) return rawName;
  return rawName + "." + extension;
}

PickedFile writeDroppedContents(const std::string& rawName, const std::vector<std::uint8_t>& bytes) {
  auto name = sanitizedFileName(sniffExtension(rawName.empty() ? "file" : rawName, bytes));
  std::string pattern = std::string(g_get_tmp_dir()) + "/am_drop_XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  if (!mkdtemp(dir.data())) throw std::system_error(errno, std::generic_category(), "dropped contents folder");
  std::string path = std::string(dir.data()) + "/" + name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    int err = errno;
    ::rmdir(dir.data());
    throw std::system_error(err, std::generic_category(), "dropped contents");
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      ::rmdir(dir.data());
      throw std::system_error(err, std::generic_category(), "dropped contents");
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return PickedFile{path, name, static_cast<std::int64_t>(bytes.size())};
}

std::string uploadsTitle(std::size_t count, const core::Locale& locale) {
  bool pt = core::canonicalLanguageCode(locale.languageCode) == "pt";
  auto category = platform::intl::pluralCategory(pt ? "pt" : "en", static_cast<double>(count));
  if (category == platform::intl::PluralCategory::one && count == 1) return pt ? "1 carregamento" : "1 upload";
  auto number = platform::intl::NumberFormat::compact(pt ? "pt" : "en").format(static_cast<double>(count));
  return number + (pt ? " carregamentos" : " uploads");
}

std::string formattedDate(core::DateTime date, const core::Locale& locale) {
  return platform::intl::DateFormat::fromSkeleton("yMMMd", icuLocaleName(locale))
      .format(std::chrono::time_point_cast<std::chrono::microseconds>(date));
}

}  // namespace veltra::assets_manager
