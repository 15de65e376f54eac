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
// Where the workspace's lists were scrolled to, by their storage key ("videos-library-grid",
// "videos-library-list", "cuts-library"), for as long as the workspace screen lives.
class LibraryScrollOffsets {
 public:
  double offset(const std::string& key) const;
  void remember(const std::string& key, double offset) { offsets_[key] = offset; }
  void clear() { offsets_.clear(); }

 private:
  std::map<std::string, double> offsets_;
};

class VideosLibraryController {
 public:
  VideosLibraryController();
  const std::shared_ptr<core::TextController>& search() const { return search_; }
  VideosLibraryViewMode viewMode() const { return viewMode_; }
  void setViewMode(VideosLibraryViewMode mode) { viewMode_ = mode; }
  // Where the screen's lists were scrolled to, so that each comes back there (the cuts library keeps its own here
  // too).
  const std::shared_ptr<LibraryScrollOffsets>& scrollOffsets() const { return scrollOffsets_; }
  void dispose();

 private:
  std::shared_ptr<core::TextController> search_;
  VideosLibraryViewMode viewMode_ = VideosLibraryViewMode::grid;
  std::shared_ptr<LibraryScrollOffsets> scrollOffsets_ = std::make_shared<LibraryScrollOffsets>();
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
