#pragma once
// The asset library's values: an asset as the library holds it (`Asset`) and as other modules receive it
// (`AssetDto`), its owner, where its file lies (`AssetState`), the kinds of failure and the texts of the library.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/persistence/tables/assets_manager__assets.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::assets_manager {

using platform::tsid::Tsid;

inline constexpr const char* kModuleName = "assets_manager";
inline constexpr const char* kAssetArtifactType = "asset";
inline constexpr const char* kAssetsFolder = "assets";
inline constexpr const char* kThumbnailsFolder = "thumbnails";
inline constexpr const char* kThumbnailSuffix = "_thumbnail.jpeg";
inline constexpr const char* kActiveStatus = "ACTIVE";
inline constexpr const char* kDeletedStatus = "DELETED";

enum class AssetType { video, image };
enum class ImageExtensions { jpe, jpg, jpeg, png, gif, webp, svg };
enum class VideoExtensions { mp4, mov };
enum class AssetState { local, remote, both, otherDevice };

std::string nameOf(AssetType type);  // "video", "image"
std::string nameOf(ImageExtensions e);
std::string nameOf(VideoExtensions e);
std::string nameOf(AssetState s);  // "local", "remote", "both", "otherDevice"
std::optional<AssetState> assetStateFromName(const std::string& name);
std::optional<AssetType> assetTypeFromName(const std::string& name);
persistence::AssetType toRowType(AssetType type);
AssetType fromRowType(persistence::AssetType type);

// The seven image extensions then the two video ones.
const std::vector<std::string>& allKnownExtensions();
// The asset type of a file name's extension (any case), none for an extension the library does not take.
std::optional<AssetType> assetTypeOfExtension(const std::string& extension);
// The text after the last full stop, as written; empty without one.
std::string extensionOf(const std::string& fileName);

// The state of an asset from where its file is: here, in the backend storage, both or neither.
AssetState deriveState(bool existsHere, bool uploadedToCloud);

class AssetsManagerLocalizations;

struct Owner {
  Tsid id;
  std::string firstName;
  std::optional<std::string> lastName;

  std::string fullName() const;
  // Upper-case first character of the first name, else of the last name, else of the unknown owner's name.
  std::string initial(const AssetsManagerLocalizations& texts) const;
  // Id -1, named "Unknown" (or its Portuguese form); no last name.
  static Owner unknown(const AssetsManagerLocalizations& texts);
  friend bool operator==(const Owner&, const Owner&) = default;
};

using OwnersMap = std::map<Tsid, Owner>;

struct AssetDto {
  // Out of line: assets are copied through most of the package and its users, and the members' code is then
  // compiled once.
  AssetDto();
  AssetDto(const AssetDto&);
  AssetDto(AssetDto&&) noexcept;
  AssetDto& operator=(const AssetDto&);
  AssetDto& operator=(AssetDto&&) noexcept;
  ~AssetDto();

  std::optional<Tsid> coordinateId;
  std::string name;
  Owner owner;
  core::DateTime importationDate{};
  std::int64_t size = 0;
  std::optional<std::int64_t> durationMicros;
  AssetType type = AssetType::image;
  std::string extension;
  std::string contentHash;

  std::string nameWithExtension() const { return name + "." + extension; }
  // The importation date takes no part.
  friend bool operator==(const AssetDto& a, const AssetDto& b);
};

struct Asset : AssetDto {
  Tsid id;
  AssetState state = AssetState::local;
  std::string path = kAssetsFolder;
  std::string thumbnailPath = kThumbnailsFolder;

  // Both relative to the user's base folder.
  std::string assetFilePath() const;
  // An image is its own thumbnail.
  std::string thumbnailFilePath() const;
  AssetDto dto() const { return static_cast<const AssetDto&>(*this); }
  // A value not given keeps the old one.
  Asset copyWith(std::optional<Tsid> coordinateId = std::nullopt, std::optional<std::string> name = std::nullopt,
                 std::optional<Owner> owner = std::nullopt, std::optional<AssetState> state = std::nullopt) const;

  static Asset fromRow(const persistence::Asset& row, AssetState state, Owner owner);

  friend bool operator==(const Asset& a, const Asset& b) {
    return static_cast<const AssetDto&>(a) == static_cast<const AssetDto&>(b) && a.state == b.state && a.id == b.id &&
           a.path == b.path && a.thumbnailPath == b.thumbnailPath;
  }
};

struct AssetsWithOwners {
  std::vector<Asset> assets;
  OwnersMap updatedOwnersMap;
};

struct ThumbnailPathAndState {
  std::optional<AssetState> state;
  std::optional<std::string> thumbnailPath;
};

// Where an asset's file is: its absolute path, also when the file is not on this device.
struct AssetLocation {
  bool availableLocally = false;
  std::string path;
  bool operator==(const AssetLocation&) const = default;
};

// A refusal whose message, in the user's language, the caller shows as it is.
class AssetsManagerException : public std::runtime_error {
 public:
  explicit AssetsManagerException(std::string text) : std::runtime_error(text), message(std::move(text)) {}
  std::string message;
};

struct StopLoadingNotice {
  std::optional<std::string> errorMessage;
  std::optional<Tsid> id;
  std::optional<AssetState> state;
};

enum class AssetsManagerErrorType {
  existingAsset,
  thumbnailNotCreated,
  fileNotCopied,
  assetNotDeleted,
  assetHasConnection,
  unsupportedFormat,
  thumbnailNotDeleted,
  assetNotSavedInDb,
  assetNotUploaded,
  assetNotDownloaded,
  assetNotRenamed,
};
std::string nameOf(AssetsManagerErrorType type);

class AssetsManagerError : public std::runtime_error {
 public:
  AssetsManagerError(AssetsManagerErrorType type, std::string message)
      : std::runtime_error("AssetsManagerError(type: AssetsManagerErrorType." + nameOf(type) + ", message: " + message +
                           ")"),
        type(type),
        message(std::move(message)) {}
  AssetsManagerErrorType type;
  std::string message;
};

struct DeleteOutcome {
  std::optional<AssetsManagerErrorType> error;
  bool removeFromList = false;
};

// Stored durations: "H:MM:SS.ffffff".
std::string formatDuration(std::int64_t micros);
// Colon parts from the end are seconds (with a fraction), minutes, hours; none or unreadable gives none.
std::optional<std::int64_t> parseDuration(const std::optional<std::string>& text);

// The texts of the library in English or Portuguese.
class AssetsManagerLocalizations {
 public:
  explicit AssetsManagerLocalizations(bool portuguese) : pt_(portuguese) {}
  bool portuguese() const { return pt_; }
  std::string localeName() const { return pt_ ? "pt" : "en"; }

  std::string gallery() const { return pt_ ? "Galeria" : "Gallery"; }
  std::string unknown() const { return pt_ ? "Desconhecido" : "Unknown"; }
  std::string typeName(AssetType type) const;
  std::string notAvailableText(AssetType type) const;
  std::string stateName(AssetState state) const;
  std::string anErrorOccurred() const { return pt_ ? "Ocorreu um erro" : "An error occurred"; }
  std::string inUse() const;
  std::string inUseBy(const std::string& names) const;
  // gender "male" or "female"; any other gives an empty text.
  std::string existingAsset(const std::string& gender, const std::string& typeName, const std::string& fileName,
                            const std::string& assetName) const;
  std::string errorTryingToDelete(std::int64_t files) const;
  std::string notAllFilesDeleted(std::int64_t deleted, std::int64_t total) const;
  std::string filesDeleted(std::int64_t count) const;
  std::string deleteFileDescription(std::int64_t count, const std::string& name) const;
  std::string addImage() const { return pt_ ? "Adicionar imagem" : "Add image"; }
  std::string addVideo() const { return pt_ ? "Adicionar vídeo" : "Add video"; }
  std::string noProgram(const std::string& program) const;

  // The user text of an error kind.
  std::string userMessage(AssetsManagerErrorType type, std::optional<std::string> assetName = std::nullopt,
                          std::optional<AssetType> assetType = std::nullopt,
                          std::optional<std::string> fileName = std::nullopt,
                          std::optional<std::int64_t> fileNumber = std::nullopt) const;

 private:
  bool pt_;
};

// English or Portuguese by language ("iw"-style deprecated codes mapped first); any other fails with
// core::UnsupportedLocaleError.
std::shared_ptr<const AssetsManagerLocalizations> lookupAssetsManagerLocalizations(const core::Locale& locale);

}  // namespace veltra::assets_manager
