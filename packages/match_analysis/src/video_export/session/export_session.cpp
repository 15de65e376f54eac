#include "video_export/session/export_session.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::video_export {

using platform::messaging::Map;
namespace async = platform::async;

namespace {

platform::logging::Logger& routerLog() {
  static platform::logging::Logger logger("ExportMessageRouter");
  return logger;
}

const char* typeName(const ExportWindowMessage& m) {
  switch (m.index()) {
    case 0: return "progress";
    case 1: return "done";
    case 2: return "error";
    default: return "cancelled";
  }
}

const std::string& requireText(const Value& map, const char* key) {
  const std::string* text = map.findString(key);
  if (!text) throw std::invalid_argument(std::string("An export message without the text \"") + key + "\"");
  return *text;
}

}  // namespace

Value exportMessageToValue(const ExportWindowMessage& message) {
  Map out{{"type", typeName(message)}};
  if (auto* p = std::get_if<ExportProgressMessage>(&message)) {
    out.push_back({"fraction", p->fraction});
    out.push_back({"stage", stageName(p->stage)});
  } else if (auto* d = std::get_if<ExportDoneMessage>(&message)) {
    out.push_back({"file_path", d->filePath});
  } else if (auto* e = std::get_if<ExportErrorMessage>(&message)) {
    out.push_back({"reason", e->reason});
  }
  return out;
}

ExportWindowMessage exportMessageFromValue(const Value& map) {
  const std::string& type = requireText(map, "type");
  if (type == "progress") {
    const Value* fraction = map.find("fraction");
    double f;
    if (fraction && fraction->is<double>()) {
      f = fraction->as<double>();
    } else if (fraction && fraction->is<std::int64_t>()) {
      f = static_cast<double>(fraction->as<std::int64_t>());
    } else {
      throw std::invalid_argument("A progress message without a number \"fraction\"");
    }
    auto stage = videoExportStageByName(requireText(map, "stage"));
    if (!stage) throw std::invalid_argument("A progress message with an unknown \"stage\"");
    return ExportProgressMessage{f, *stage};
  }
  if (type == "done") return ExportDoneMessage{requireText(map, "file_path")};
  if (type == "error") return ExportErrorMessage{requireText(map, "reason")};
  if (type == "cancelled") return ExportCancelledMessage{};
  throw std::invalid_argument("An export message of an unknown type \"" + type + "\"");
}

Value ExportMessageRouter::wrap(const std::string& senderWindowId, const ExportWindowMessage& message) {
  Map out{{"senderWindowId", senderWindowId}};
  Value own = exportMessageToValue(message);
  for (auto& entry : own.as<Map>()) out.push_back(entry);
  return out;
}

void ExportMessageRouter::registerWindow(const std::string& windowId, MessageHandler handler, GoneHandler gone) {
  handlers_[windowId] = Entry{std::move(handler), std::move(gone)};
}

void ExportMessageRouter::remove(const std::string& windowId) { handlers_.erase(windowId); }

void ExportMessageRouter::dispatch(const std::string& fromWindowId, const Value& arguments) {
  if (!arguments.is<Map>()) return;
  // The window that really called; a map claiming to come from another window is not believed.
  if (const std::string* claimed = arguments.findString("senderWindowId"); claimed && *claimed != fromWindowId) {
    routerLog().warning("an export message from window " + fromWindowId + " named window " + *claimed +
                        " as its sender; ignored");
    return;
  }
  auto it = handlers_.find(fromWindowId);
  if (it == handlers_.end()) return;
  auto message = exportMessageFromValue(arguments);
  // The handler may remove itself (a final message): call a copy.
  auto handler = it->second.onMessage;
  if (handler) handler(message);
}

void ExportMessageRouter::windowGone(const std::string& windowId) {
  auto it = handlers_.find(windowId);
  if (it == handlers_.end()) return;
  auto gone = it->second.onGone;
  if (gone) gone();
}

std::shared_ptr<VideoExportSession> VideoExportSession::open(std::shared_ptr<ExportMessageRouter> router,
                                                             std::string windowId,
                                                             std::shared_ptr<ExportWindowsPort> windows) {
  auto session = std::shared_ptr<VideoExportSession>(new VideoExportSession(router, windowId, std::move(windows)));
  // The router holds the session until its result is in.
  router->registerWindow(
      windowId, [session](const ExportWindowMessage& m) { session->onMessage(m); },
      [session] { session->complete(VideoExportFailure{kExportWindowGoneReason}); });
  return session;
}

VideoExportSession::~VideoExportSession() = default;

void VideoExportSession::onMessage(const ExportWindowMessage& message) {
  heard_ = true;
  bool askAgain = std::exchange(askAgain_, false);
  if (auto* p = std::get_if<ExportProgressMessage>(&message)) {
    if (!progress_.isClosed()) progress_.add({p->fraction, p->stage});
    if (askAgain) async::unawaited(cancel());
  } else if (auto* d = std::get_if<ExportDoneMessage>(&message)) {
    complete(VideoExportSuccess{d->filePath});
  } else if (auto* e = std::get_if<ExportErrorMessage>(&message)) {
    complete(VideoExportFailure{e->reason});
  } else {
    complete(VideoExportCancelled{});
  }
}

void VideoExportSession::complete(VideoExportResult result) {
  if (result_.isCompleted()) return;
  auto keep = shared_from_this();
  result_.complete(std::move(result));
  async::unawaited(progress_.close());
  router_->remove(windowId_);
}

async::Future<void> VideoExportSession::cancel() {
  auto self = shared_from_this();
  if (!self->windows_ || self->isComplete()) co_return;
  auto asking = self->windows_->call(self->windowId_, kCancelMethod, Value());
  if (self->heard_) {
    co_await asking;
    co_return;
  }
  // The window listens for "cancel" from before its first message: until then an ask may find nobody.
  self->askAgain_ = true;
  try {
    co_await asking;
  } catch (...) {
    // Asked again with the first progress.
  }
}

std::shared_ptr<ExportMessageRouter> installExportMessageRouter(const std::shared_ptr<ExportWindowsPort>& windows) {
  auto router = std::make_shared<ExportMessageRouter>();
  std::weak_ptr<ExportMessageRouter> weak = router;
  windows->addHandler(kExportMessageMethod, [weak](std::string from, Value arguments) -> async::Future<Value> {
    // Runs to its end at once: nothing here waits.
    auto shared = weak.lock();
    if (shared && !arguments.isNull()) shared->dispatch(from, arguments);
    co_return Value();
  });
  windows->onWindowGone([weak](const std::string& id) {
    if (auto shared = weak.lock()) shared->windowGone(id);
  });
  return router;
}

const std::shared_ptr<ExportMessageRouter>& VideoExportWindowLauncher::router() {
  if (!router_) router_ = installExportMessageRouter(windows_);
  return router_;
}

async::Future<std::shared_ptr<VideoExportSession>> VideoExportWindowLauncher::launchPresentationExport(
    std::vector<presentation::PlayableAnnotatedPtr> cuts, std::string destinationDirectory, std::string fileName,
    std::optional<VideoEncoderBackend> forcedEncoder) {
  auto segments = resolveAllCutSegments(cuts);
  if (auto problem = exportFileNameProblem(fileName, false)) throw std::invalid_argument(*problem);
  auto paths = ExportPaths::resolve(matchAnalysisFolder_, fileName, destinationDirectory);
  ExportLaunchPayload payload;
  payload.fileName = fileName;
  payload.outputPath = paths.outputPath;
  payload.workRootDirectory = paths.workRootDirectory;
  payload.segments = std::move(segments);
  payload.forcedEncoder = forcedEncoder;
  auto windows = windows_;
  auto shared = router();
  auto asking = windows->ownId();
  std::string mainId = co_await asking;
  Json argument = payload.toJson();
  argument["mainWindowId"] = mainId;
  auto creating = windows->createHidden(argument.dump());
  std::string exportId = co_await creating;
  co_return VideoExportSession::open(shared, exportId, windows);
}

}  // namespace veltra::match_analysis::video_export
