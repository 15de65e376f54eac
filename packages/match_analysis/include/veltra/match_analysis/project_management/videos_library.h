#pragma once
// What the videos library keeps and decides without its widgets: the search text and view mode that outlive the
// panel, the name check of a video renamed in place, the search over the project's files and their dates.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/project_management/playables.h"

namespace veltra::core {
class TextController;
}

namespace veltra::match_analysis {

class MatchAnalysisLocalizations;
class ProjectManagementBlocModel;

enum class VideosLibraryViewMode { list, grid };
std::string tooltipOf(VideosLibraryViewMode mode, const MatchAnalysisLocalizations& texts);

// Kept by the workspace screen while it lives, so closing the panel or switching libraries keeps both.
class VideosLibraryController {
 public:
  VideosLibraryController();
  const std::shared_ptr<core::TextController>& search() const { return search_; }
  VideosLibraryViewMode viewMode() const { return viewMode_; }
  void setViewMode(VideosLibraryViewMode mode) { viewMode_ = mode; }
  // Where each list was scrolled to ("videos-library-grid", "videos-library-list"), so that it comes back there.
  double scrollOffset(const std::string& key) const;
  void rememberScrollOffset(const std::string& key, double offset) { scrollOffsets_[key] = offset; }
  void dispose();

 private:
  std::shared_ptr<core::TextController> search_;
  VideosLibraryViewMode viewMode_ = VideosLibraryViewMode::grid;
  std::map<std::string, double> scrollOffsets_;
};

// A name refused for any of * ? " > < / : \ or a final dot or space; an empty name passes (it renames nothing).
bool isValidVideoName(const std::string& name);
// The files whose names pass the search, in the model's order.
std::vector<PlayableVideoFilePtr> filterVideos(const std::vector<PlayableVideoFilePtr>& videos, const std::string& query);
// The asset coordinates of the project's files, which the chooser leaves out.
std::vector<Tsid> videosArtifactIds(const ProjectManagementBlocModel& model);
// The import date with the month spelled out ("5 March 2024"), and as "dd/MM/yy".
std::string longImportDate(const VideoFileDto& file, const std::string& locale);
std::string shortImportDate(const VideoFileDto& file, const std::string& locale);

}  // namespace veltra::match_analysis
