#include "video_export/pipeline/export_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "annotate_video_cut/game/annotations/common/game_annotation.h"
#include "annotate_video_cut/utils/draw_order.h"
#include "veltra/platform/logging/logging.h"
#include "video_export/pipeline/exceptions.h"

namespace veltra::match_analysis::video_export {

namespace fs = std::filesystem;

namespace {

platform::logging::Logger& hostLog() {
  static platform::logging::Logger logger("PresentationExportHost");
  return logger;
}

constexpr std::array<const char*, 6> kStageNames = {"planning",  "extractingFrames", "renderingOverlays",
                                                    "compositing", "encoding",       "saving"};

}  // namespace

const char* stageName(VideoExportStage stage) { return kStageNames[static_cast<std::size_t>(stage)]; }

std::optional<VideoExportStage> videoExportStageByName(const std::string& name) {
  for (std::size_t i = 0; i < kStageNames.size(); ++i) {
    if (name == kStageNames[i]) return static_cast<VideoExportStage>(i);
  }
  return std::nullopt;
}

VideoExportStage stageForFraction(double fraction) {
  return fraction >= 0.99 ? VideoExportStage::saving : VideoExportStage::compositing;
}

std::string UniqueFileMover::move(const std::string& file, const std::string& destination) {
  fs::path target(destination);
  fs::create_directories(target.parent_path());
  fs::path reserved;
  for (int n = 1;; ++n) {
    fs::path candidate =
        n == 1 ? target
               : target.parent_path() / (target.stem().string() + " (" + std::to_string(n) + ")" + target.extension().string());
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      ::close(fd);
      reserved = candidate;
      break;
    }
    if (errno != EEXIST) {
      throw fs::filesystem_error("Could not reserve the output file", candidate,
                                 std::error_code(errno, std::generic_category()));
    }
  }
  try {
    std::error_code ec;
    fs::rename(file, reserved, ec);
    if (ec) {
      // Another file system: copy onto the reservation, then drop the source.
      fs::copy_file(file, reserved, fs::copy_options::overwrite_existing);
      fs::remove(file);
    }
  } catch (...) {
    std::error_code ignored;
    fs::remove(reserved, ignored);
    throw;
  }
  return reserved.string();
}

bool isExportWorkDirectory(const std::string& path) {
  fs::path p = fs::path(path).lexically_normal();
  if (!p.is_absolute()) return false;
  if (p.has_filename() == false) p = p.parent_path();
  auto name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return false;
  if (p.parent_path().filename() != "video_export_work") return false;
  if (p.parent_path().parent_path().filename() != "match_analysis") return false;
  std::error_code ec;
  return !fs::is_symlink(p, ec);
}

void deleteWorkDirectory(const std::string& path) {
  if (!isExportWorkDirectory(path)) {
    throw std::invalid_argument("Refused to remove a folder that is not an export's work folder: " + path);
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) fs::remove_all(path);
}

PresentationExportHost::PresentationExportHost(ExportHostOptions options)
    : options_(std::move(options)),
      runner_(options_.runner ? *options_.runner : FfmpegRunner()),
      pixels_(std::make_shared<platform::async::Worker>("video-export-pixels")) {
  if (!options_.videoInfo) {
    options_.videoInfo = std::make_shared<VideoInfoServiceImpl>(platform::process::Program::find("ffprobe"));
  }
  if (!options_.cancel) options_.cancel = std::make_shared<CancelToken>();
}

PresentationExportHost::~PresentationExportHost() = default;

Future<void> PresentationExportHost::run() { return runOn(shared_from_this()); }

Future<void> PresentationExportHost::runOn(std::shared_ptr<PresentationExportHost> self) {
  if (self->started_) co_return;
  self->started_ = true;
  std::exception_ptr failure;
  std::string path;
  try {
    auto exporting = exportOn(self);
    path = co_await exporting;
  } catch (...) {
    failure = std::current_exception();
  }
  auto& cb = self->options_.callbacks;
  if (!failure) {
    if (cb.done) cb.done(path);
    co_return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const ExportCancelledException&) {
    if (cb.cancelled) cb.cancelled();
    co_return;
  } catch (...) {
  }
  hostLog().severe("windowed presentation export failed", exportFailureText(failure));
  if (cb.error) cb.error(failure);
}

Future<std::string> PresentationExportHost::exportOn(std::shared_ptr<PresentationExportHost> self) {
  const auto& o = self->options_;
  if (!isExportWorkDirectory(o.workDirectory)) {
    throw std::invalid_argument("The work folder is not under match_analysis/video_export_work: " + o.workDirectory);
  }
  auto reading = self->readAllSourceProperties();
  co_await reading;
  PresentationExportPlan plan = self->buildPlan();
  deleteWorkDirectory(o.workDirectory);
  fs::create_directories(o.workDirectory);
  std::string joined = ExportPaths::renderedFileIn(o.workDirectory);
  ExportProfiler profiler;
  auto started = std::chrono::steady_clock::now();
  std::exception_ptr failure;
  std::string moved;
  try {
    PresentationExporter exporter(self->runner_, o.freeSpace, o.byteBudget);
    std::weak_ptr<PresentationExportHost> weak = self;
    CompositorBuilder builder = [weak](const ExportSegment& s, std::int64_t w,
                                       std::int64_t h) -> Future<std::shared_ptr<FrameCompositor>> {
      auto host = weak.lock();
      if (!host) throw std::logic_error("The export host is gone");
      return host->buildCompositorFor(s, w, h);
    };
    std::function<void(double)> progress = [weak](double f) {
      if (auto host = weak.lock()) host->reportProgress(f);
    };
    // Named, not temporaries of the awaited expression.
    auto exporting = exporter.exportAll(builder, o.cancel, o.forcedEncoder, progress, joined, plan, &profiler,
                                        o.segments, o.workDirectory);
    co_await exporting;
    auto wall = std::chrono::duration_cast<Microseconds>(std::chrono::steady_clock::now() - started);
    Microseconds content{0};
    for (const auto& s : o.segments) content += s.duration();
    hostLog().info(profiler.report(content, plan.totalFrames(), wall));
    // A cancel that came while the encoder finished or the parts were joined still holds: the file is not moved.
    if (o.cancel->isCancelled()) throw ExportCancelledException();
    moved = UniqueFileMover::move(joined, o.outputPath);
  } catch (...) {
    failure = std::current_exception();
  }
  self->current_.reset();
  std::error_code ec;
  try {
    deleteWorkDirectory(o.workDirectory);
  } catch (const std::exception& e) {
    hostLog().warning("could not remove the work folder", std::string(e.what()));
  }
  if (failure) std::rethrow_exception(failure);
  co_return moved;
}

Future<void> PresentationExportHost::readAllSourceProperties() {
  auto self = shared_from_this();
  for (const auto& segment : options_.segments) {
    auto probing = self->options_.videoInfo->getVideoInfo(segment.videoFilePath);
    auto info = co_await probing;
    SourceProperties p;
    if (info && info->width >= 1 && info->height >= 1) {
      p.width = static_cast<double>(info->width);
      p.height = static_cast<double>(info->height);
    } else {
      hostLog().warning("could not read video info; falling back to " + std::to_string(options_.fallbackWidth) + "x" +
                        std::to_string(options_.fallbackHeight));
      p.width = static_cast<double>(options_.fallbackWidth);
      p.height = static_cast<double>(options_.fallbackHeight);
    }
    p.framesPerSecond = info && info->frameRate >= 1 ? info->frameRate : options_.fallbackFramesPerSecond;
    sources_[segment.id] = p;
  }
}

PresentationExportHost::SourceProperties PresentationExportHost::sourceOf(const ExportSegment& segment) const {
  auto it = sources_.find(segment.id);
  if (it != sources_.end()) return it->second;
  return {options_.fallbackFramesPerSecond, static_cast<double>(options_.fallbackWidth),
          static_cast<double>(options_.fallbackHeight)};
}

PresentationExportPlan PresentationExportHost::buildPlan() const {
  std::vector<PlanSourceRecord> records;
  for (const auto& s : options_.segments) {
    auto p = sourceOf(s);
    records.push_back({p.framesPerSecond, std::llround(p.height), std::llround(p.width), s.timeline()});
  }
  return PresentationExportPlan(records);
}

Future<std::shared_ptr<FrameCompositor>> PresentationExportHost::buildCompositorFor(const ExportSegment& segment,
                                                                                  std::int64_t width,
                                                                                  std::int64_t height) {
  if (!scene_) {
    game::AnalysisGameCallbacks callbacks;
    std::weak_ptr<PresentationExportHost> weak = shared_from_this();
    callbacks.getPosition = [weak]() -> game::Duration {
      auto host = weak.lock();
      return host && host->current_ ? std::chrono::duration_cast<game::Duration>(host->current_->clock())
                                    : game::Duration(0);
    };
    callbacks.onAnnotationAdded = [](auto) {};
    callbacks.onMetadataChange = [](auto, const auto&) {};
    callbacks.onTrackAssociationChanged = [](auto, auto, auto) {};
    callbacks.onDelete = [](auto) {};
    callbacks.onDuplicate = [](auto) {};
    callbacks.onSelect = [](auto) {};
    callbacks.onDeselect = [](auto) {};
    scene_ = std::make_shared<game::AnalysisGame>(
        platform::scene::Vec2{static_cast<double>(options_.fallbackWidth), static_cast<double>(options_.fallbackHeight)},
        std::move(callbacks));
    scene_->load();
  }
  auto source = sourceOf(segment);
  platform::scene::Vec2 size{source.width, source.height};
  scene_->removeAllAnnotations();
  scene_->changeCameraResolution(size);
  scene_->setCanvasSize(size);
  std::vector<std::shared_ptr<game::GameAnnotation>> converted;
  for (const auto& row : segment.annotations) {
    try {
      if (auto a = game::GameAnnotation::fromAnnotation(row, scene_->annotationsRatio())) converted.push_back(std::move(a));
    } catch (const std::exception& e) {
      hostLog().warning("an annotation could not be drawn and is left out", std::string(e.what()));
    }
  }
  std::map<Tsid, int> ranks;
  for (const auto& [id, rank] : annotate::TimelineDrawOrder::ranksOf(segment.annotations)) {
    ranks.emplace(id, static_cast<int>(rank));
  }
  scene_->applyDrawRanks(std::move(ranks));
  scene_->addAnnotations(converted);
  // Mounts what was added.
  scene_->stepOnce(0);
  current_ = std::make_shared<FrameCompositor>(size, segment.chroma, scene_, width, height, pixels_);
  co_return current_;
}

void PresentationExportHost::reportProgress(double fraction) const {
  if (options_.callbacks.progress) options_.callbacks.progress(fraction, stageForFraction(fraction));
}

}  // namespace veltra::match_analysis::video_export
