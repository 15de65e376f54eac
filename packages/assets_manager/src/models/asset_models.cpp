#include <cmath>
#include <cstdio>

#include <glib.h>

#include "veltra/assets_manager/models.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/platform/intl/intl.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::assets_manager {

AssetDto::AssetDto() = default;
AssetDto::AssetDto(const AssetDto&) = default;
AssetDto::AssetDto(AssetDto&&) noexcept = default;
AssetDto& AssetDto::operator=(const AssetDto&) = default;
AssetDto& AssetDto::operator=(AssetDto&&) noexcept = default;
AssetDto::~AssetDto() = default;

bool operator==(const AssetDto& a, const AssetDto& b) {
  return a.name == b.name && a.durationMicros == b.durationMicros && a.coordinateId == b.coordinateId &&
         a.owner == b.owner && a.extension == b.extension && a.size == b.size && a.type == b.type &&
         a.contentHash == b.contentHash;
}

std::string nameOf(AssetType type) { return type == AssetType::video ? "video" : "image"; }

std::string nameOf(ImageExtensions e) {
  static const char* names[] = {"jpe", "jpg", "jpeg", "png", "gif", "webp", "svg"};
  return names[static_cast<int>(e)];
}

std::string nameOf(VideoExtensions e) { return e == VideoExtensions::mp4 ? "mp4" : "mov"; }

std::string nameOf(AssetState s) {
  static const char* names[] = {"local", "remote", "both", "otherDevice"};
  return names[static_cast<int>(s)];
}

std::optional<AssetState> assetStateFromName(const std::string& name) {
  for (auto s : {AssetState::local, AssetState::remote, AssetState::both, AssetState::otherDevice}) {
    if (nameOf(s) == name) return s;
  }
  return std::nullopt;
}

std::optional<AssetType> assetTypeFromName(const std::string& name) {
  if (name == "video") return AssetType::video;
  if (name == "image") return AssetType::image;
  return std::nullopt;
}

persistence::AssetType toRowType(AssetType type) {
  return type == AssetType::video ? persistence::AssetType::video : persistence::AssetType::image;
}
AssetType fromRowType(persistence::AssetType type) {
  return type == persistence::AssetType::video ? AssetType::video : AssetType::image;
}

std::string nameOf(AssetsManagerErrorType type) {
  static const char* names[] = {"existingAsset",      "thumbnailNotCreated", "fileNotCopied",    "assetNotDeleted",
                                "assetHasConnection", "unsupportedFormat",   "thumbnailNotDeleted",
                                "assetNotSavedInDb",  "assetNotUploaded",    "assetNotDownloaded", "assetNotRenamed"};
  return names[static_cast<int>(type)];
}

const std::vector<std::string>& allKnownExtensions() {
  static const std::vector<std::string> all{"jpe", "jpg", "jpeg", "png", "gif", "webp", "svg", "mp4", "mov"};
  return all;
}

namespace {
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string upperFirst(const std::string& s) {
  if (s.empty()) return s;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return std::string(1, static_cast<char>(std::toupper(c)));
  // The first character whole, raised as Unicode maps it (é -> É); a broken sequence is kept as it is.
  if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) {
    std::size_t n = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : 2;
    return s.substr(0, std::min(n, s.size()));
  }
  gunichar upper = g_unichar_toupper(g_utf8_get_char(s.data()));
  char out[6];
  return std::string(out, static_cast<std::size_t>(g_unichar_to_utf8(upper, out)));
}
}  // namespace

std::optional<AssetType> assetTypeOfExtension(const std::string& extension) {
  auto e = lower(extension);
  const auto& all = allKnownExtensions();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == e) return i >= 7 ? AssetType::video : AssetType::image;
  }
  return std::nullopt;
}

std::string extensionOf(const std::string& fileName) {
  auto dot = fileName.rfind('.');
  if (dot == std::string::npos) return "";
  return fileName.substr(dot + 1);
}

AssetState deriveState(bool existsHere, bool uploaded) {
  if (existsHere) return uploaded ? AssetState::both : AssetState::local;
  return uploaded ? AssetState::remote : AssetState::otherDevice;
}

std::string Owner::fullName() const { return lastName ? firstName + " " + *lastName : firstName; }

std::string Owner::initial(const AssetsManagerLocalizations& texts) const {
  if (!firstName.empty()) return upperFirst(firstName);
  if (lastName && !lastName->empty()) return upperFirst(*lastName);
  return upperFirst(texts.unknown());
}

Owner Owner::unknown(const AssetsManagerLocalizations& texts) { return Owner{Tsid(-1), texts.unknown(), std::nullopt}; }

std::string Asset::assetFilePath() const { return path + "/" + contentHash + "." + extension; }

std::string Asset::thumbnailFilePath() const {
  if (type == AssetType::image) return assetFilePath();
  return thumbnailPath + "/" + contentHash + kThumbnailSuffix;
}

Asset Asset::copyWith(std::optional<Tsid> coordinate, std::optional<std::string> newName, std::optional<Owner> newOwner,
                      std::optional<AssetState> newState) const {
  Asset copy = *this;
  if (coordinate) copy.coordinateId = coordinate;
  if (newName) copy.name = *newName;
  if (newOwner) copy.owner = *newOwner;
  if (newState) copy.state = *newState;
  return copy;
}

Asset Asset::fromRow(const persistence::Asset& row, AssetState state, Owner owner) {
  Asset a;
  a.id = row.id;
  a.name = row.name;
  a.importationDate = row.importationDate;
  a.size = row.fileSize;
  a.path = row.path;
  a.thumbnailPath = row.thumbnailPath;
  a.contentHash = row.contentHash;
  a.extension = row.encoding;
  a.type = fromRowType(row.type);
  a.durationMicros = parseDuration(row.duration);
  a.state = state;
  a.owner = std::move(owner);
  return a;
}

std::string formatDuration(std::int64_t micros) {
  if (micros < 0) micros = 0;
  std::int64_t hours = micros / 3'600'000'000LL;
  std::int64_t minutes = (micros / 60'000'000LL) % 60;
  std::int64_t seconds = (micros / 1'000'000LL) % 60;
  std::int64_t fraction = micros % 1'000'000LL;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld.%06lld", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(fraction));
  return buffer;
}

std::optional<std::int64_t> parseDuration(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    auto colon = text->find(':', start);
    parts.push_back(text->substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() > 3) return std::nullopt;
  // A text past 64 bits of microseconds is no duration: refused with its reason, never wrapped.
  auto outOfRange = [&]() -> std::optional<std::int64_t> {
    platform::logging::Logger("AssetsManager").warning("The duration \"" + *text + "\" is outside 64 bits of microseconds");
    return std::nullopt;
  };
  try {
    std::size_t used = 0;
    double seconds = std::stod(parts.back(), &used);
    if (used != parts.back().size() || !std::isfinite(seconds)) return std::nullopt;
    auto whole = [](const std::string& s) -> std::int64_t {
      std::size_t n = 0;
      long long v = std::stoll(s, &n);
      if (n != s.size()) throw std::invalid_argument(s);
      return v;
    };
    std::int64_t minutes = parts.size() >= 2 ? whole(parts[parts.size() - 2]) : 0;
    std::int64_t hours = parts.size() >= 3 ? whole(parts[0]) : 0;
    // 9.2e12 s is the reach of 64 bits in microseconds; a real number past it has no integer form.
    if (std::fabs(seconds) >= 9.2e12) return outOfRange();
    std::int64_t total = 0, part = 0;
    if (__builtin_mul_overflow(hours, std::int64_t{3'600'000'000LL}, &total) ||
        __builtin_mul_overflow(minutes, std::int64_t{60'000'000LL}, &part) ||
        __builtin_add_overflow(total, part, &total) ||
        __builtin_add_overflow(total, static_cast<std::int64_t>(std::llround(seconds * 1e6)), &total)) {
      return outOfRange();
    }
    return total;
  } catch (const std::out_of_range&) {
    return outOfRange();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string AssetsManagerLocalizations::typeName(AssetType type) const {
  if (type == AssetType::video) return pt_ ? "Vídeo" : "Video";
  return pt_ ? "Imagem" : "Image";
}

std::string AssetsManagerLocalizations::notAvailableText(AssetType type) const {
  if (type == AssetType::video) return pt_ ? "Vídeo\n indisponível" : "Video\n unavailable";
  return pt_ ? "Imagem\n indisponível" : "Image\n unavailable";
}

std::string AssetsManagerLocalizations::stateName(AssetState state) const {
  switch (state) {
    case AssetState::local: return "Local";
    case AssetState::remote: return pt_ ? "Remoto" : "Remote";
    case AssetState::both: return "Local e " + stateName(AssetState::remote);
    case AssetState::otherDevice: return pt_ ? "Noutro dispositivo" : "On another device";
  }
  return "";
}

std::string AssetsManagerLocalizations::inUse() const {
  return pt_ ? "Este ficheiro não pode ser eliminado porque está atualmente a ser utilizado noutro local."
             : "This asset cannot be deleted because it is currently being used elsewhere.";
}

std::string AssetsManagerLocalizations::inUseBy(const std::string& names) const {
  return (pt_ ? "Este ficheiro não pode ser eliminado porque está atualmente a ser utilizado em "
              : "This asset cannot be deleted because it is currently being used in ") +
         names + ".";
}

std::string AssetsManagerLocalizations::existingAsset(const std::string& gender, const std::string& typeName,
                                                      const std::string& fileName, const std::string& assetName) const {
  const std::string q = "\"";
  if (gender != "male" && gender != "female") return "";
  if (!pt_) {
    return "The " + typeName + " named " + q + fileName + q + " already exists. Use the existing file named " + q +
           assetName + q + ".";
  }
  bool male = gender == "male";
  return std::string(male ? "O " : "A ") + typeName + (male ? " chamado " : " chamada ") + q + fileName + q +
         " já está disponível. Utilize o ficheiro existente de nome " + q + assetName + q + ".";
}

namespace {
// The singular form by the language's plural rule: English for exactly 1, Portuguese for 0 and 1.
bool singularFor(std::int64_t count, bool pt) { return count == 1 || (pt && count == 0); }
}  // namespace

std::string AssetsManagerLocalizations::errorTryingToDelete(std::int64_t files) const {
  if (singularFor(files, pt_)) return pt_ ? "Erro ao tentar eliminar ficheiro." : "Error trying to delete file.";
  return pt_ ? "Erro ao tentar eliminar ficheiros." : "Error trying to delete files.";
}

namespace {
// Counts in messages take the locale's short number form: 1500 files are "1.5K".
std::string compactCount(std::int64_t count, bool pt) {
  return platform::intl::NumberFormat::compact(pt ? "pt" : "en").format(static_cast<double>(count));
}
}  // namespace

std::string AssetsManagerLocalizations::notAllFilesDeleted(std::int64_t deleted, std::int64_t total) const {
  auto t = compactCount(total, pt_);
  // Only exactly one: the singular texts write the count "1" themselves.
  if (deleted == 1) {
    return pt_ ? "Foi eliminado 1 dos " + t +
                     " ficheiros selecionados.  Os restantes ficheiros não puderam ser apagados devido a erros."
               : "1 of " + t + " selected files was deleted. The remaining files could not be deleted due to errors.";
  }
  auto d = compactCount(deleted, pt_);
  return pt_ ? "Foram eliminados " + d + " dos " + t +
                   " ficheiros selecionados.  Os restantes ficheiros não puderam ser apagados devido a erros."
             : d + " of " + t + " selected files were deleted. The remaining files could not be deleted due to errors.";
}

std::string AssetsManagerLocalizations::filesDeleted(std::int64_t count) const {
  if (singularFor(count, pt_)) return pt_ ? "Ficheiro eliminado com sucesso" : "File deleted successfully";
  return compactCount(count, pt_) + (pt_ ? " ficheiros eliminados com sucesso" : " files deleted successfully");
}

std::string AssetsManagerLocalizations::deleteFileDescription(std::int64_t count, const std::string& name) const {
  const std::string q = "\"";
  if (singularFor(count, pt_)) {
    return (pt_ ? "Tem a certeza que pretende eliminar " : "Are you sure you want to delete ") + q + name + q + "?";
  }
  auto n = compactCount(count, pt_);
  return pt_ ? "Tem a certeza que pretende eliminar estes " + n + " ficheiros?"
             : "Are you sure you want to delete these " + n + " files?";
}

std::string AssetsManagerLocalizations::noProgram(const std::string& program) const {
  return pt_ ? "O programa " + program + " não está instalado" : "The program " + program + " is not installed";
}

std::string AssetsManagerLocalizations::userMessage(AssetsManagerErrorType type, std::optional<std::string> assetName,
                                                    std::optional<AssetType> assetType,
                                                    std::optional<std::string> fileName,
                                                    std::optional<std::int64_t> fileNumber) const {
  std::string file = "[" + fileName.value_or("") + "]: ";
  std::string prefix = assetName ? "[" + *assetName + "]: " : "";
  switch (type) {
    case AssetsManagerErrorType::existingAsset: {
      std::string gender = assetType == AssetType::video ? "male" : "female";
      return existingAsset(gender, assetType ? typeName(*assetType) : "", fileName.value_or(""),
                           assetName.value_or(""));
    }
    case AssetsManagerErrorType::thumbnailNotCreated:
      return file + (pt_ ? "Miniatura não criada" : "Thumbnail not created");
    case AssetsManagerErrorType::fileNotCopied: return file + (pt_ ? "Ficheiro não copiado" : "File not copied");
    case AssetsManagerErrorType::assetNotDeleted: return errorTryingToDelete(fileNumber.value_or(1));
    case AssetsManagerErrorType::assetHasConnection: return inUse();
    case AssetsManagerErrorType::unsupportedFormat: return pt_ ? "Ficheiro não suportado" : "Unsupported file";
    case AssetsManagerErrorType::thumbnailNotDeleted:
      return pt_ ? "Erro ao apagar a miniatura" : "Error deleting thumbnail";
    case AssetsManagerErrorType::assetNotSavedInDb: return pt_ ? "Ficheiro não guardado" : "File not saved";
    case AssetsManagerErrorType::assetNotUploaded:
      return prefix + (pt_ ? "Erro ao tentar fazer upload do ficheiro." : "Error trying to upload file.");
    case AssetsManagerErrorType::assetNotDownloaded:
      return prefix + (pt_ ? "Erro ao tentar fazer download do ficheiro." : "Error trying to download file.");
    case AssetsManagerErrorType::assetNotRenamed: return anErrorOccurred();
  }
  return anErrorOccurred();
}

std::shared_ptr<const AssetsManagerLocalizations> lookupAssetsManagerLocalizations(const core::Locale& locale) {
  static const auto en = std::make_shared<const AssetsManagerLocalizations>(false);
  static const auto pt = std::make_shared<const AssetsManagerLocalizations>(true);
  auto language = core::canonicalLanguageCode(locale.languageCode);
  if (language == "en") return en;
  if (language == "pt") return pt;
  throw core::UnsupportedLocaleError("AssetsManagerLocalizations.delegate failed to load unsupported locale \"" +
                                     locale.languageCode + "\".");
}

}  // namespace veltra::assets_manager
