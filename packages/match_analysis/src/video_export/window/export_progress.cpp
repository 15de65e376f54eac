#include "video_export/window/export_progress.h"

#include <cmath>
#include <filesystem>

#include "veltra/platform/logging/logging.h"
#include "video_export/pipeline/exceptions.h"

namespace veltra::match_analysis::video_export {

namespace async = platform::async;
namespace fs = std::filesystem;

namespace {

platform::logging::Logger& screenLog() {
  static platform::logging::Logger logger("VideoExportProgressScreen");
  return logger;
}

}  // namespace

VideoExportTexts VideoExportTexts::forLanguage(bool pt) {
  VideoExportTexts t;
  t.portuguese = pt;
  t.title = pt ? "A exportar vídeo..." : "Exporting video...";
  t.cancelling = pt ? "A cancelar..." : "Cancelling...";
  t.cancel = pt ? "Cancelar" : "Cancel";
  t.errorTitle = pt ? "Falha ao exportar o vídeo" : "Video export failed";
  t.close = pt ? "Fechar" : "Close";
  return t;
}

std::string VideoExportTexts::stage(VideoExportStage s) const {
  switch (s) {
    case VideoExportStage::planning: return portuguese ? "A preparar..." : "Preparing...";
    case VideoExportStage::extractingFrames: return portuguese ? "A extrair frames..." : "Extracting frames...";
    case VideoExportStage::renderingOverlays:
      return portuguese ? "A renderizar sobreposições..." : "Rendering overlays...";
    case VideoExportStage::compositing: return portuguese ? "A compor..." : "Compositing...";
    case VideoExportStage::encoding: return portuguese ? "A codificar..." : "Encoding...";
    case VideoExportStage::saving: return portuguese ? "A guardar..." : "Saving...";
  }
  return "";
}

std::string exportStatusText(const VideoExportTexts& texts, VideoExportStage stage, double fraction, bool cancelling) {
  if (cancelling) return texts.cancelling;
  double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  return texts.stage(stage) + " " + std::to_string(std::llround(clamped * 100)) + "%";
}

VideoExportLaunch readVideoExportArgument(const std::string& argument, std::optional<std::string>& mainWindowId) {
  Json json = Json::parse(argument);
  if (!json.is_object()) throw std::invalid_argument("The export window's argument is not a JSON object");
  auto it = json.find("mainWindowId");
  if (it == json.end() || !it->is_string()) throw std::invalid_argument("The export window's argument lacks \"mainWindowId\"");
  mainWindowId = it->get<std::string>();
  VideoExportLaunch launch;
  launch.mainWindowId = *mainWindowId;
  launch.payload = ExportLaunchPayload::fromJson(json);
  return launch;
}

std::shared_ptr<VideoExportProgressController> VideoExportProgressController::create(Options options) {
  return std::shared_ptr<VideoExportProgressController>(new VideoExportProgressController(std::move(options)));
}

VideoExportProgressController::VideoExportProgressController(Options options)
    : options_(std::move(options)), texts_(VideoExportTexts::forLanguage(options_.portuguese)) {
  workDirectory_ = (fs::path(options_.launch.payload.workRootDirectory) / options_.ownWindowId).string();
}

VideoExportProgressController::~VideoExportProgressController() {
  // A window that goes takes its programs with it.
  processes_.cancel();
}

namespace {

async::Future<Value> chromeClose(std::weak_ptr<VideoExportProgressController> weak, std::string mainId,
                                 std::weak_ptr<ExportWindowsPort> weakWindows, std::string from) {
  auto windows = weakWindows.lock();
  if (!windows) co_return Value();
  auto asking = windows->hostId();
  std::optional<std::string> host = co_await asking;
  auto self = weak.lock();
  if (self && (from == mainId || (host && from == *host))) {
    self->requestCancel();
    auto closing = self->closeWindow();
    co_await closing;
  }
  co_return Value();
}

}  // namespace

void VideoExportProgressController::start() {
  if (started_) return;
  started_ = true;
  std::weak_ptr<VideoExportProgressController> weak = weak_from_this();
  options_.chrome->setCloseListener([weak] {
    if (auto self = weak.lock()) self->onWindowClose();
  });
  async::unawaited(options_.chrome->setPreventClose(true));
  async::unawaited(options_.chrome->setTitle(texts_.title));
  std::string mainId = options_.launch.mainWindowId;
  options_.windows->addHandler(kCancelMethod, [weak, mainId](std::string from, Value) -> async::Future<Value> {
    // Only the window that launched the export may cancel it.
    if (auto self = weak.lock(); self && from == mainId) self->requestCancel();
    return async::Future<Value>::value(Value());
  });

  // The main window closing every window, or the launching one: the export stops and the window closes.
  // Weak: the port keeps its handlers.
  std::weak_ptr<ExportWindowsPort> windows = options_.windows;
  options_.windows->addHandler(kChromeCloseMethod, [weak, mainId, windows](std::string from, Value) {
    return chromeClose(weak, mainId, windows, std::move(from));
  });

  ExportHostOptions host;
  host.segments = options_.launch.payload.segments;
  host.outputPath = options_.launch.payload.outputPath;
  host.workDirectory = workDirectory_;
  host.fallbackFramesPerSecond = 30;
  host.fallbackWidth = 1280;
  host.fallbackHeight = 720;
  host.cancel = cancel_;
  host.forcedEncoder = options_.launch.payload.forcedEncoder;
  host.callbacks.progress = [weak](double f, VideoExportStage s) {
    if (auto self = weak.lock()) self->onProgress(f, s);
  };
  host.callbacks.done = [weak](const std::string& path) {
    if (auto self = weak.lock()) self->onDone(path);
  };
  host.callbacks.cancelled = [weak] {
    if (auto self = weak.lock()) self->onCancelled();
  };
  host.callbacks.error = [weak](std::exception_ptr e) {
    if (auto self = weak.lock()) self->onError(e);
  };
  if (options_.adjustHost) options_.adjustHost(host);
  host.runner = (host.runner ? *host.runner : FfmpegRunner()).withCancellation(processes_);
  host_ = std::make_shared<PresentationExportHost>(std::move(host));
  async::unawaited(host_->run());
}

void VideoExportProgressController::changed() {
  if (mounted_ && onChange_) onChange_();
}

void VideoExportProgressController::send(const ExportWindowMessage& message) {
  // One final message at most: after it the launching window no longer listens.
  if (finalSent_) return;
  if (!std::holds_alternative<ExportProgressMessage>(message)) finalSent_ = true;
  auto call = options_.windows->call(options_.launch.mainWindowId, kExportMessageMethod,
                                     ExportMessageRouter::wrap(options_.ownWindowId, message));
  call.onComplete([](const async::Future<Value>& f) {
    if (f.hasError()) screenLog().warning("failed to notify main window: " + exportFailureText(f.errorPtr()));
  });
}

void VideoExportProgressController::onProgress(double fraction, VideoExportStage stage) {
  state_.fraction = fraction;
  state_.stage = stage;
  changed();
  send(ExportProgressMessage{fraction, stage});
}

void VideoExportProgressController::onDone(const std::string& path) {
  send(ExportDoneMessage{path});
  async::unawaited(closeWindow());
}

void VideoExportProgressController::onCancelled() {
  send(ExportCancelledMessage{});
  async::unawaited(closeWindow());
}

void VideoExportProgressController::onError(std::exception_ptr error) {
  std::string text = exportFailureText(error);
  state_.errorText = text;
  changed();
  send(ExportErrorMessage{text});
}

void VideoExportProgressController::requestCancel() {
  // Once the outcome is sent there is nothing left to cancel.
  if (state_.cancelling || state_.closing || state_.errorText || finalSent_) return;
  state_.cancelling = true;
  cancel_->cancel();
  changed();
}

void VideoExportProgressController::onWindowClose() {
  if (state_.closing) return;
  if (state_.cancelling || state_.errorText) {
    async::unawaited(closeWindow());
    return;
  }
  requestCancel();
}

async::Future<void> VideoExportProgressController::closeWindow() {
  auto self = shared_from_this();
  if (self->state_.closing) co_return;
  self->state_.closing = true;
  self->changed();
  // Closed while cancelling, before the pipeline stopped: the launching window still learns how it ended.
  if (self->state_.cancelling) self->send(ExportCancelledMessage{});
  // Closed before the pipeline stopped (a second close while cancelling): its programs stop now.
  self->cancel_->cancel();
  self->processes_.cancel();
  auto lifting = self->options_.chrome->setPreventClose(false);
  co_await lifting;
  auto closing = self->options_.chrome->close();
  co_await closing;
}

}  // namespace veltra::match_analysis::video_export
