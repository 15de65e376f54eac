#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "veltra/assets_manager/assets_service.h"
#include "veltra/assets_manager/file_helpers.h"

namespace veltra::assets_manager {

namespace fs = std::filesystem;

namespace {

Future<std::string> folderBelowBase(AssetsStorage::BaseDir base, std::string name) {
  std::string dir = co_await base();
  dir += "/" + name;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::system_error(ec, dir);
  co_return dir;
}

Future<std::optional<std::string>> absolute(std::shared_ptr<AssetsStorage> storage, std::string relative) {
  if (!isSafeRelative(relative)) co_return std::nullopt;
  std::string base = co_await storage->getUserBaseDir();
  co_return base + "/" + relative;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

using FileIdentity = PlatformAssetsHandler::FileIdentity;

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                      static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

struct TempCopy {
  std::string path;
  FileIdentity source;
};

// Copies with a fresh private name in the target folder; the name is returned, the copy removed on failure.
TempCopy copyToPrivateTemp(const std::string& source, const std::string& folder) {
  // Never waits on the open: a FIFO staged ahead would hold the worker for good; the check below refuses it.
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) throw std::system_error(errno, std::generic_category(), "open " + source);
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    throw std::system_error(EINVAL, std::generic_category(), "not a regular file: " + source);
  }
  FileIdentity identity = identityOf(st);
  std::string pattern = folder + "/.import_XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int out = ::mkostemp(name.data(), O_CLOEXEC);
  if (out < 0) {
    int e = errno;
    ::close(in);
    throw std::system_error(e, std::generic_category(), "temporary copy in " + folder);
  }
  std::vector<char> buffer(1 << 20);
  int failure = 0;
  while (!failure) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) failure = errno;
      continue;
    }
    for (ssize_t done = 0; done < n && !failure;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno != EINTR) failure = errno;
      } else {
        done += w;
      }
    }
  }
  ::close(in);
  if (::close(out) != 0 && !failure) failure = errno;
  if (failure) {
    ::unlink(name.data());
    throw std::system_error(failure, std::generic_category(), "copy of " + source);
  }
  return TempCopy{std::string(name.data()), identity};
}

// The picked file as it is now; nothing when it is gone or no regular file.
std::optional<FileIdentity> currentIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return identityOf(st);
}

}  // namespace

Future<std::string> AssetsStorage::getAssetsDir() { return folderBelowBase(userBaseDir_, kAssetsFolder); }
Future<std::string> AssetsStorage::getAssetsThumbnailDir() { return folderBelowBase(userBaseDir_, kThumbnailsFolder); }

std::optional<std::int64_t> thumbnailPosition(std::optional<std::int64_t> durationMicros) {
  if (!durationMicros || *durationMicros <= 0) return std::nullopt;
  return *durationMicros / 5;
}

PlatformAssetsHandler::PlatformAssetsHandler(std::shared_ptr<AssetsStorage> storage,
                                             std::shared_ptr<ThumbnailGeneratorInterface> thumbnails,
                                             std::shared_ptr<VideoProbe> probe)
    : storage_(std::move(storage)),
      thumbnails_(std::move(thumbnails)),
      probe_(std::move(probe)),
      worker_(std::make_shared<platform::async::Worker>("asset-files")) {}

namespace {

// A folder's regular files among the names asked, from one listing: a stat a file cost more than reading its entry.
// Stops (false) when the folder holds far more entries than were asked, where looking each name up costs less.
bool listRegularFiles(int folderPath, const std::unordered_map<std::string, std::vector<std::size_t>>& names,
                      std::vector<bool>& out) {
  int fd = ::openat(folderPath, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  const std::size_t limit = 8 * names.size() + 64;
  std::size_t read = 0;
  bool whole = true;
  std::vector<std::pair<std::size_t, bool>> found;
  while (auto* entry = ::readdir(dir)) {
    if (++read > limit) {
      whole = false;
      break;
    }
    auto it = names.find(entry->d_name);
    if (it == names.end()) continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      regular = ::fstatat(folderPath, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }
    for (auto i : it->second) found.emplace_back(i, regular);
  }
  ::closedir(dir);
  if (!whole) return false;
  for (auto [i, regular] : found) out[i] = regular;
  return true;
}

// Which of the paths below the base are regular files (a link is not followed, as `exists` does). A gallery asks
// for thousands of files in a few folders: each folder is opened once and read whole when most of it is asked for,
// its files otherwise looked up by name in it, rather than walking the whole path again for every file.
std::vector<bool> regularFilesBelow(const std::string& base, const std::vector<std::string>& relativePaths) {
  std::vector<bool> out(relativePaths.size(), false);
  struct Folder {
    std::unordered_map<std::string, std::vector<std::size_t>> names;  // name -> the paths' places
  };
  std::unordered_map<std::string, Folder> folders;
  for (std::size_t i = 0; i < relativePaths.size(); ++i) {
    const std::string& relative = relativePaths[i];
    if (!isSafeRelative(relative)) continue;
    auto slash = relative.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (name.empty()) continue;  // "folder/" names no file
    folders[std::move(folder)].names[std::move(name)].push_back(i);
  }
  constexpr std::size_t kListedFrom = 32;  // fewer names are looked up one by one
  for (const auto& [path, folder] : folders) {
    int fd = ::open((base + "/" + path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      // A folder that is not there (or not a folder) holds no file; any other failure asks for each file itself.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      for (const auto& [name, places] : folder.names) {
        for (auto i : places) out[i] = exists(base + "/" + relativePaths[i]);
      }
      continue;
    }
    if (folder.names.size() < kListedFrom || !listRegularFiles(fd, folder.names, out)) {
      for (const auto& [name, places] : folder.names) {
        struct stat st {};
        bool regular = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        for (auto i : places) out[i] = regular;
      }
    }
    ::close(fd);
  }
  return out;
}

}  // namespace

Future<std::vector<bool>> PlatformAssetsHandler::filesExistLocally(std::vector<std::string> relativePaths) {
  if (relativePaths.empty()) co_return std::vector<bool>{};
  std::string base = co_await storage_->getUserBaseDir();
  co_return regularFilesBelow(base, relativePaths);
}

Future<bool> PlatformAssetsHandler::fileExistsLocally(std::string relativePath) {
  return absolute(storage_, std::move(relativePath)).then([](std::optional<std::string> path) {
    return path && exists(*path);
  });
}

namespace {
Future<std::optional<std::vector<std::uint8_t>>> readBytes(std::shared_ptr<AssetsStorage> storage,
                                                          std::shared_ptr<platform::async::Worker> worker,
                                                          std::string relative) {
  platform::logging::Logger log("AssetsPlatformInterfaceApp");
  auto path = co_await absolute(storage, relative);
  if (!path || !exists(*path)) {
    log.warning("Could not find file - app");
    co_return std::nullopt;
  }
  try {
    std::string p = *path;
    std::function<std::vector<std::uint8_t>()> job = [p] { return getDragFileBytes(p); };
    auto bytes = co_await worker->run(job);
    co_return bytes;
  } catch (const std::exception& e) {
    log.warning(std::string("Could not present file - app: ") + e.what());
    co_return std::nullopt;
  }
}
}  // namespace

Future<std::optional<std::vector<std::uint8_t>>> PlatformAssetsHandler::getFileBytes(std::string relativePath) {
  return readBytes(storage_, worker_, std::move(relativePath));
}

Future<std::string> PlatformAssetsHandler::assetPath(std::string relativePath) {
  return absolute(storage_, relativePath).then([relativePath](std::optional<std::string> p) {
    if (!p) throw std::invalid_argument("Not a path below the user's folder: " + relativePath);
    return *p;
  });
}

Future<bool> PlatformAssetsHandler::deleteFile(std::string relativePath) {
  return absolute(storage_, std::move(relativePath)).then([](std::optional<std::string> path) {
    if (!path) return false;
    if (exists(*path)) ::unlink(path->c_str());
    return !exists(*path);
  });
}

namespace {
Future<std::optional<AssetsManagerErrorType>> deleteAssetFiles(PlatformAssetsHandler* self, Asset asset) {
  bool here = co_await self->fileExistsLocally(asset.assetFilePath());
  if (!here) co_return std::nullopt;
  if (asset.type == AssetType::video) {
    bool thumbnailGone = co_await self->deleteFile(asset.thumbnailFilePath());
    if (!thumbnailGone) co_return AssetsManagerErrorType::thumbnailNotDeleted;
  }
  bool fileGone = co_await self->deleteFile(asset.assetFilePath());
  if (!fileGone) co_return AssetsManagerErrorType::assetNotDeleted;
  co_return std::nullopt;
}
}  // namespace

Future<std::optional<AssetsManagerErrorType>> PlatformAssetsHandler::deleteAsset(Asset asset) {
  return deleteAssetFiles(this, std::move(asset));
}

Future<std::optional<std::int64_t>> PlatformAssetsHandler::validateVideo(std::string absolutePath) {
  if (!probe_) return Future<std::optional<std::int64_t>>::value(std::nullopt);
  return probe_->validateVideo(std::move(absolutePath));
}

namespace {
Future<PlatformAssetsHandler::Validation> validate(PlatformAssetsHandler* self, PickedFile file,
                                                   std::optional<AssetType> nameType) {
  using V = PlatformAssetsHandler::Validation;
  auto refused = [](AssetsManagerErrorType error, std::string reason) {
    V v;
    v.error = error;
    v.reason = std::move(reason);
    return v;
  };
  auto taken = [](std::optional<std::int64_t> duration, AssetType type, std::optional<std::string> extension) {
    V v;
    v.durationMicros = duration;
    v.contentType = type;
    v.contentExtension = std::move(extension);
    return v;
  };
  // Only regular files are assets: a FIFO, a device or a folder is refused before anything opens it.
  struct stat st {};
  if (::stat(file.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    co_return refused(AssetsManagerErrorType::unsupportedFormat, "not a regular file");
  }
  auto header = readHeader(file.path, 12);
  if (!header) co_return refused(AssetsManagerErrorType::fileNotCopied, "cannot be opened");
  if (header->empty()) co_return refused(AssetsManagerErrorType::unsupportedFormat, "empty file");
  // The content's own type from its first bytes (not its name): what is stored, whatever the name says.
  const auto signature = lookupMimeType(std::string(), *header);
  auto contentType = getAssetType(*header, std::string());
  if (!contentType && signature && signature->rfind("video/", 0) == 0) contentType = AssetType::video;
  auto ext = extensionOf(file.name);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::optional<std::string> contentExtension;
  if (signature && lookupMimeType("name." + ext, {}) != signature) {
    contentExtension = extensionFromMime(*signature);
    if (*contentExtension == "jpe") contentExtension = "jpg";
  }
  // Content that is no known picture, under a video's name, goes to the probe before anything is copied.
  if (!contentType && nameType == AssetType::video) contentType = AssetType::video;
  if (!contentType) {
    // SVG is taken on its name, so its content is checked here before it is ever drawn.
    if (nameType == AssetType::image && ext == "svg") {
      if (auto problem = svgContentProblem(file.path)) {
        co_return refused(AssetsManagerErrorType::unsupportedFormat, "SVG " + *problem);
      }
    }
    co_return V{};
  }
  if (*contentType == AssetType::image) co_return taken(std::nullopt, AssetType::image, contentExtension);
  if (auto missing = self->probe() ? self->probe()->unavailableReason() : std::optional<std::string>("no probe")) {
    co_return refused(AssetsManagerErrorType::unsupportedFormat, *missing);
  }
  // The probe opens only containers that hold their media themselves: a playlist or a list of other files is
  // refused, whatever its name.
  auto duration = co_await self->validateVideo(file.path);
  if (!duration) co_return refused(AssetsManagerErrorType::unsupportedFormat, "not an accepted video");
  co_return taken(duration, AssetType::video, contentExtension);
}
}  // namespace

Future<PlatformAssetsHandler::Validation> PlatformAssetsHandler::validateFile(PickedFile file,
                                                                              std::optional<AssetType> nameType) {
  return validate(this, std::move(file), nameType);
}

namespace {
Future<std::optional<std::string>> grab(std::shared_ptr<AssetsStorage> storage,
                                        std::shared_ptr<ThumbnailGeneratorInterface> thumbnails, std::string digest,
                                        std::string video, std::int64_t position) {
  if (!thumbnails) co_return std::nullopt;
  std::string dir = co_await storage->getAssetsThumbnailDir();
  auto written = co_await thumbnails->generateThumbnail(dir + "/" + digest + kThumbnailSuffix, position, video);
  co_return written;
}

Future<bool> regenerate(PlatformAssetsHandler* self, Asset asset) {
  if (asset.type == AssetType::image) co_return true;
  std::string path = co_await self->assetPath(asset.assetFilePath());
  auto duration = co_await self->validateVideo(path);
  auto position = thumbnailPosition(duration);
  if (!position) co_return false;
  auto written = co_await self->generateThumbnail(asset.contentHash, path, *position);
  co_return written.has_value();
}

Future<PlatformAssetsHandler::StagedCopy> stage(std::shared_ptr<AssetsStorage> storage,
                                                std::shared_ptr<platform::async::Worker> worker,
                                                std::function<Future<std::optional<std::string>>(std::string)> digest,
                                                std::string source) {
  std::string folder = co_await storage->getAssetsDir();
  std::function<TempCopy()> job = [source, folder] { return copyToPrivateTemp(source, folder); };
  TempCopy copy = co_await worker->run(job);
  std::string temp = copy.path;
  std::optional<std::string> hash;
  std::exception_ptr failure;
  try {
    if (digest) hash = co_await digest(temp);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure || !hash || hash->size() != 64) {
    ::unlink(temp.c_str());
    if (failure) std::rethrow_exception(failure);
    throw std::runtime_error("Unable to compute hash for file " + source);
  }
  co_return PlatformAssetsHandler::StagedCopy{temp, *hash, copy.source};
}

// A copy made ahead never fails its future: a failure is left for the file's own turn to meet and report.
Future<std::optional<PlatformAssetsHandler::StagedCopy>> stageAhead(
    std::shared_ptr<AssetsStorage> storage, std::shared_ptr<platform::async::Worker> worker,
    std::function<Future<std::optional<std::string>>(std::string)> digest, std::string source) {
  std::optional<PlatformAssetsHandler::StagedCopy> out;
  try {
    out = co_await stage(std::move(storage), std::move(worker), std::move(digest), std::move(source));
  } catch (const std::exception&) {
  }
  co_return out;
}

Future<PlatformAssetsHandler::StagedCopy> takeStaged(
    std::shared_ptr<AssetsStorage> storage, std::shared_ptr<platform::async::Worker> worker,
    std::function<Future<std::optional<std::string>>(std::string)> digest, std::string source,
    std::optional<Future<std::optional<PlatformAssetsHandler::StagedCopy>>> ahead) {
  if (ahead) {
    auto staged = co_await *ahead;
    // Taken only while the file is the one that was copied: removed, replaced or written since, it is copied
    // (or refused) now, as it would have been without the copy ahead.
    if (staged && currentIdentity(source) == std::optional<FileIdentity>(staged->source)) co_return *staged;
    if (staged) ::unlink(staged->tempPath.c_str());
  }
  co_return co_await stage(std::move(storage), std::move(worker), std::move(digest), std::move(source));
}

Future<void> dropAll(std::vector<Future<std::optional<PlatformAssetsHandler::StagedCopy>>> ahead) {
  for (auto& f : ahead) {
    auto staged = co_await f;
    if (staged) ::unlink(staged->tempPath.c_str());
  }
}
}  // namespace

Future<std::optional<std::string>> PlatformAssetsHandler::generateThumbnail(std::string contentHash,
                                                                            std::string absoluteVideoPath,
                                                                            std::int64_t positionMicros) {
  return grab(storage_, thumbnails_, std::move(contentHash), std::move(absoluteVideoPath), positionMicros);
}

Future<bool> PlatformAssetsHandler::createThumbnail(Asset asset) { return regenerate(this, std::move(asset)); }

Future<PlatformAssetsHandler::StagedCopy> PlatformAssetsHandler::stageCopy(std::string sourcePath) {
  std::optional<Future<std::optional<StagedCopy>>> ahead;
  if (auto it = prestaged_.find(sourcePath); it != prestaged_.end()) {
    ahead = it->second;
    prestaged_.erase(it);
  }
  return takeStaged(storage_, worker_, digest, std::move(sourcePath), std::move(ahead));
}

void PlatformAssetsHandler::prestage(std::string sourcePath) {
  if (prestaged_.count(sourcePath)) return;
  auto ahead = stageAhead(storage_, worker_, digest, sourcePath);
  prestaged_.emplace(std::move(sourcePath), std::move(ahead));
}

Future<void> PlatformAssetsHandler::dropPrestaged() {
  std::vector<Future<std::optional<StagedCopy>>> ahead;
  for (auto& [path, f] : prestaged_) ahead.push_back(f);
  prestaged_.clear();
  return dropAll(std::move(ahead));
}

}  // namespace veltra::assets_manager
