#pragma once
// What an export window is launched with: the payload, one self-contained segment per presentation cut, their JSON
// both ways (segment and pause times in whole milliseconds, annotation times in microseconds), the export's paths,
// and the resolution of a presentation's cuts into segments.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "annotate_video_cut/models/cut_timeline.h"
#include "annotate_video_cut/models/pause.h"
#include "presentation/models/playable_annotated.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/match_analysis/models.h"
#include "video_export/pipeline/segment_encoder/video_encoder.h"

namespace veltra::match_analysis::video_export {

using annotate::Microseconds;
using annotate::Pause;
using Json = nlohmann::ordered_json;

struct ExportSegment {
  Tsid id;
  std::int64_t timelineOrder = 0;
  std::string videoFilePath;
  Microseconds start{0};
  Microseconds end{0};
  std::vector<Annotation> annotations;
  std::vector<Pause> pauses;
  std::optional<ChromaKeyConfig> chroma;

  Json toJson() const;
  static ExportSegment fromJson(const Json& json);

  annotate::CutTimeline timeline() const { return annotate::CutTimeline::ofCut(start, end, pauses); }
  // Where the cut's first frame stands on the analysis timeline (pauses included), to the millisecond.
  Microseconds anchorIn() const;
  Microseconds duration() const { return end - start; }

  friend bool operator==(const ExportSegment&, const ExportSegment&) = default;
};

struct ExportLaunchPayload {
  core::SecondaryWindowKind type = core::SecondaryWindowKind::videoExport;
  std::string fileName;
  std::string outputPath;
  std::string workRootDirectory;
  std::vector<ExportSegment> segments;
  std::optional<VideoEncoderBackend> forcedEncoder;

  Json toJson() const;
  // Keys it does not know ("mainWindowId" among them) are ignored; a failure names the type and the key.
  static ExportLaunchPayload fromJson(const Json& json);

  friend bool operator==(const ExportLaunchPayload&, const ExportLaunchPayload&) = default;
};

struct AnnotationJson {
  // Stricter than the stored form's reader: times and order must be JSON integers.
  static Annotation fromJson(const Json& json);
};

struct ExportPaths {
  std::string outputPath;
  std::string workRootDirectory;

  // `fileName` must have passed exportFileNameProblem.
  static ExportPaths resolve(const std::string& matchAnalysisFolder, const std::string& fileName,
                             const std::string& destinationDirectory);
  static std::string renderedFileIn(const std::string& workDirectory);
};

// Why a typed name cannot be a file name in the chosen folder ("/", control characters, "." or ".."), or nothing.
std::optional<std::string> exportFileNameProblem(const std::string& trimmedName, bool inPortuguese);

// Why the finished video could not be written into `folder` (missing, not a folder, or refusing new files), or
// nothing. Found by creating and removing a file there: what the final move will need, asked before the render.
std::optional<std::string> exportDestinationProblem(const std::string& folder);

// One segment per cut, in the given order; fails on an empty list ("No video cuts to export.") and with
// SourceUnavailableException on the first cut without a local video.
std::vector<ExportSegment> resolveAllCutSegments(const std::vector<presentation::PlayableAnnotatedPtr>& cuts);

// Thrown for an empty presentation.
class NoVideoCutsToExport : public std::invalid_argument {
 public:
  NoVideoCutsToExport() : std::invalid_argument("No video cuts to export.") {}
};

}  // namespace veltra::match_analysis::video_export
