#pragma once
// The launcher that resolves a presentation's cuts and makes the hidden export window.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "presentation/models/playable_annotated.h"
#include "veltra/match_analysis/video_export_session.h"
#include "video_export/pipeline/export_host.h"
#include "video_export/pipeline/export_segment.h"

namespace veltra::match_analysis::video_export {

using platform::messaging::Value;

class VideoExportWindowLauncher {
 public:
  // `matchAnalysisFolder`: the signed-in user's base folder joined with "match_analysis".
  VideoExportWindowLauncher(std::shared_ptr<ExportWindowsPort> windows, std::string matchAnalysisFolder)
      : windows_(std::move(windows)), matchAnalysisFolder_(std::move(matchAnalysisFolder)) {}
  // Over the window's one router: a router of its own would take the window's messages from earlier launches.
  VideoExportWindowLauncher(std::shared_ptr<ExportWindowsPort> windows, std::string matchAnalysisFolder,
                            std::shared_ptr<ExportMessageRouter> router)
      : windows_(std::move(windows)), matchAnalysisFolder_(std::move(matchAnalysisFolder)), router_(std::move(router)) {}

  // Completes once the hidden export window exists; a failure leaves no window.
  platform::async::Future<std::shared_ptr<VideoExportSession>> launchPresentationExport(
      std::vector<presentation::PlayableAnnotatedPtr> cuts, std::string destinationDirectory, std::string fileName,
      std::optional<VideoEncoderBackend> forcedEncoder = std::nullopt);

  const std::shared_ptr<ExportMessageRouter>& router();

 private:
  std::shared_ptr<ExportWindowsPort> windows_;
  std::string matchAnalysisFolder_;
  std::shared_ptr<ExportMessageRouter> router_;
};

}  // namespace veltra::match_analysis::video_export
