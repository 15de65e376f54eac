#include "veltra/match_analysis/project_management/videos_library.h"

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/project_management/workspace_model.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/platform/intl/intl.h"

namespace veltra::match_analysis {

std::string tooltipOf(VideosLibraryViewMode mode, const MatchAnalysisLocalizations& texts) {
  return mode == VideosLibraryViewMode::list ? texts.videosLibrary().listView : texts.videosLibrary().gridView;
}

VideosLibraryController::VideosLibraryController() : search_(std::make_shared<core::TextController>()) {}

double LibraryScrollOffsets::offset(const std::string& key) const {
  auto it = offsets_.find(key);
  return it == offsets_.end() ? 0 : it->second;
}

void VideosLibraryController::dispose() {
  search_ = std::make_shared<core::TextController>();
  scrollOffsets_->clear();
}

bool isValidVideoName(const std::string& name) {
  if (name.find_first_of("*?\"></:\\") != std::string::npos) return false;
  return name.empty() || (name.back() != '.' && name.back() != ' ');
}

std::vector<PlayableVideoFilePtr> filterVideos(const std::vector<PlayableVideoFilePtr>& videos,
                                               const std::string& query) {
  std::vector<PlayableVideoFilePtr> out;
  for (const auto& v : videos) {
    if (searchFilter(v->name(), query)) out.push_back(v);
  }
  return out;
}

std::vector<Tsid> videosArtifactIds(const ProjectManagementBlocModel& model) {
  std::vector<Tsid> ids;
  for (const auto& v : model.videosFiles().values()) {
    if (v->videoFile.assetData.coordinateId) ids.push_back(*v->videoFile.assetData.coordinateId);
  }
  return ids;
}

std::string longImportDate(const VideoFileDto& file, const std::string& locale) {
  return platform::intl::DateFormat::fromSkeleton("yMMMMd", locale).format(file.assetData.importationDate);
}

std::string shortImportDate(const VideoFileDto& file, const std::string& locale) {
  return platform::intl::DateFormat("dd/MM/yy", locale).format(file.assetData.importationDate);
}

}  // namespace veltra::match_analysis
