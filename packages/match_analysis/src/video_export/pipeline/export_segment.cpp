#include "video_export/pipeline/export_segment.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "annotate_video_cut/playback_controller/pauses_handler.h"
#include "veltra/core/shared/utils/destination_folder.h"
#include "veltra/persistence/models/json_model_reading.h"
#include "veltra/persistence/models/match_analysis/annotations_list.h"

namespace veltra::match_analysis::video_export {

namespace jm = persistence::json_model;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPayload = "ExportLaunchPayload";
constexpr std::string_view kSegment = "ExportSegment";
constexpr std::string_view kPause = "Pause";
constexpr std::string_view kChroma = "ChromaKeyConfig";
constexpr std::string_view kAnnotation = "Annotation";

std::int64_t millis(Microseconds d) { return d.count() / 1000; }

// Any JSON number, truncated, taken as milliseconds.
Microseconds readMillis(const Json* value) {
  std::int64_t ms = jm::requireTruncatedInt(value);
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1000;
  if (ms >= limit || ms <= -limit) throw jm::TypeError("a time beyond what can be held");
  return std::chrono::milliseconds(ms);
}

template <typename F>
auto eachObject(const Json* value, F&& read) {
  const Json& list = jm::requireArray(value);
  std::vector<decltype(read(list.at(0)))> out;
  for (const Json& item : list) {
    if (!item.is_object()) throw jm::TypeError("an item that is not an object: " + jm::kindName(item));
    out.push_back(read(item));
  }
  return out;
}

Pause pauseFromJson(const Json& json) {
  jm::requireObject(json, kPause);
  Pause p;
  p.start = jm::field(kPause, json, "start", readMillis);
  p.end = jm::field(kPause, json, "end", readMillis);
  return p;
}

Json chromaToJson(const std::optional<ChromaKeyConfig>& chroma) {
  if (!chroma) return nullptr;
  Json out = Json::object();
  out["targetColor"] = jm::colorToJson(chroma->targetColor);
  out["threshold"] = chroma->threshold;
  out["smoothness"] = chroma->smoothness;
  return out;
}

std::optional<ChromaKeyConfig> chromaFromJson(const Json* value) {
  if (jm::isAbsent(value)) return std::nullopt;
  const Json& json = jm::requireObjectValue(value);
  ChromaKeyConfig c;
  c.targetColor = jm::field(kChroma, json, "targetColor", [](const Json* v) {
    return jm::colorFromArgb(jm::requireInteger(v));
  });
  c.threshold = jm::field(kChroma, json, "threshold", jm::requireReal);
  c.smoothness = jm::field(kChroma, json, "smoothness", jm::requireReal);
  c.showPreview = false;
  return c;
}

}  // namespace

Json ExportSegment::toJson() const {
  Json out = Json::object();
  out["id"] = id.toDecimal();
  out["timeline_order"] = timelineOrder;
  out["video_file_path"] = videoFilePath;
  out["start"] = millis(start);
  out["end"] = millis(end);
  Json list = Json::array();
  for (const auto& a : annotations) list.push_back(persistence::annotationToJson(a));
  out["annotations"] = std::move(list);
  Json pausesJson = Json::array();
  for (const auto& p : pauses) pausesJson.push_back(Json{{"start", millis(p.start)}, {"end", millis(p.end)}});
  out["pauses"] = std::move(pausesJson);
  out["chroma"] = chromaToJson(chroma);
  return out;
}

ExportSegment ExportSegment::fromJson(const Json& json) {
  jm::requireObject(json, kSegment);
  ExportSegment s;
  s.id = jm::field(kSegment, json, "id", jm::requireTsidText);
  s.timelineOrder = jm::field(kSegment, json, "timeline_order", jm::requireTruncatedInt);
  s.videoFilePath = jm::field(kSegment, json, "video_file_path", jm::requireString);
  s.start = jm::field(kSegment, json, "start", readMillis);
  s.end = jm::field(kSegment, json, "end", readMillis);
  s.annotations = jm::field(kSegment, json, "annotations",
                            [](const Json* v) { return eachObject(v, AnnotationJson::fromJson); });
  s.pauses = jm::field(kSegment, json, "pauses", [](const Json* v) { return eachObject(v, pauseFromJson); });
  s.chroma = jm::field(kSegment, json, "chroma", chromaFromJson);
  return s;
}

Microseconds ExportSegment::anchorIn() const {
  auto t = timeline();
  double seconds = t.anchorTimeOf(t.inPoint());
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000)));
}

Json ExportLaunchPayload::toJson() const {
  Json out = Json::object();
  out["type"] = type == core::SecondaryWindowKind::videoExport ? "videoExport" : "multiWindow";
  out["file_name"] = fileName;
  out["output_path"] = outputPath;
  out["work_root_directory"] = workRootDirectory;
  Json list = Json::array();
  for (const auto& s : segments) list.push_back(s.toJson());
  out["segments"] = std::move(list);
  out["forced_encoder"] = forcedEncoder ? Json(backendName(*forcedEncoder)) : Json(nullptr);
  return out;
}

ExportLaunchPayload ExportLaunchPayload::fromJson(const Json& json) {
  jm::requireObject(json, kPayload);
  ExportLaunchPayload p;
  p.type = jm::field(kPayload, json, "type", [](const Json* v) {
    if (jm::isAbsent(v)) return core::SecondaryWindowKind::videoExport;
    std::string name = jm::requireString(v);
    if (name == "videoExport") return core::SecondaryWindowKind::videoExport;
    if (name == "multiWindow") return core::SecondaryWindowKind::multiWindow;
    throw jm::TypeError("\"" + name + "\" is not a window kind");
  });
  p.fileName = jm::field(kPayload, json, "file_name", jm::requireString);
  p.outputPath = jm::field(kPayload, json, "output_path", jm::requireString);
  p.workRootDirectory = jm::field(kPayload, json, "work_root_directory", jm::requireString);
  p.segments = jm::field(kPayload, json, "segments", [](const Json* v) { return eachObject(v, ExportSegment::fromJson); });
  p.forcedEncoder = jm::field(kPayload, json, "forced_encoder", [](const Json* v) -> std::optional<VideoEncoderBackend> {
    if (jm::isAbsent(v)) return std::nullopt;
    std::string name = jm::requireString(v);
    if (auto backend = backendByName(name)) return backend;
    throw jm::TypeError("\"" + name + "\" is not an encoder back-end");
  });
  return p;
}

Annotation AnnotationJson::fromJson(const Json& json) {
  jm::requireObject(json, kAnnotation);
  auto micros = [](const Json* v) { return persistence::Duration(jm::requireInteger(v)); };
  Annotation a;
  a.id = jm::field(kAnnotation, json, "id", jm::requireTsidText);
  a.name = jm::field(kAnnotation, json, "name", jm::requireString);
  a.startDuration = jm::field(kAnnotation, json, "startDuration", micros);
  a.endDuration = jm::field(kAnnotation, json, "endDuration", micros);
  a.metadata = jm::field(kAnnotation, json, "metadata", [](const Json* v) {
    return persistence::JsonObject(jm::requireObjectValue(v));
  });
  a.type = jm::field(kAnnotation, json, "type", [](const Json* v) {
    const std::string text = jm::requireString(v);
    if (auto member = core::enumMemberByName<persistence::AnnotationType>(text)) return *member;
    throw jm::TypeError("\"" + text + "\" is not the name of an annotation type");
  });
  a.timelineOrder = jm::field(kAnnotation, json, "timelineOrder", jm::requireInteger);
  a.videoCutId = jm::field(kAnnotation, json, "videoCutId", jm::requireTsidText);
  a.annotationGroupId = jm::field(kAnnotation, json, "annotationGroupId", [](const Json* v) -> std::optional<Tsid> {
    if (!v) throw jm::TypeError("missing");
    return jm::optionalTsidText(v);
  });
  a.playerId = jm::field(kAnnotation, json, "playerId", jm::optionalTsidText);
  return a;
}

ExportPaths ExportPaths::resolve(const std::string& matchAnalysisFolder, const std::string& fileName,
                                 const std::string& destinationDirectory) {
  return {(fs::path(destinationDirectory) / (fileName + ".mp4")).string(),
          (fs::path(matchAnalysisFolder) / "video_export_work").string()};
}

std::string ExportPaths::renderedFileIn(const std::string& workDirectory) {
  return (fs::path(workDirectory) / "result.mp4").string();
}

std::optional<std::string> exportFileNameProblem(const std::string& name, bool inPortuguese) {
  bool control = false;
  for (unsigned char c : name) control = control || c < 0x20 || c == 0x7F;
  if (name.empty() || name == "." || name == ".." || control || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos) {
    return inPortuguese ? std::string("O nome não pode conter \"/\", \"\\\" nem caracteres de controlo, nem ser \".\" ou \"..\".")
                        : std::string("The name cannot hold \"/\", \"\\\" or control characters, nor be \".\" or \"..\".");
  }
  return std::nullopt;
}

std::optional<std::string> exportDestinationProblem(const std::string& folder) {
  auto problem = core::folderWriteProblem(folder);
  if (!problem) return std::nullopt;
  if (problem->notAFolder) return "The destination is not a folder: " + folder;
  return "The destination folder cannot be written: " + folder + " (" + std::strerror(problem->error) + ")";
}

std::vector<ExportSegment> resolveAllCutSegments(const std::vector<presentation::PlayableAnnotatedPtr>& cuts) {
  if (cuts.empty()) throw NoVideoCutsToExport();
  std::vector<ExportSegment> out;
  out.reserve(cuts.size());
  for (const auto& cut : cuts) {
    auto location = cut->assetLocation();
    if (!location || !location->availableLocally || location->path.empty()) throw SourceUnavailableException(cut->id());
    ExportSegment s;
    s.id = cut->id();
    s.timelineOrder = cut->timelineOrder();
    s.videoFilePath = location->path;
    s.start = cut->startPosition();
    s.end = cut->endPosition();
    s.annotations = cut->gameAnnotations();
    if (auto handler = cut->pausesHandler()) {
      s.pauses = handler->pauses();
    } else {
      std::vector<Pause> pauses;
      for (const auto& a : cut->pauseAnnotations()) pauses.push_back(annotate::AnnotationPauseAdapter(a));
      s.pauses = annotate::normalizedOverlappedPauses(std::move(pauses));
    }
    if (dynamic_cast<const presentation::PlayablePresentationVideoCut*>(cut.get())) s.chroma = cut->chromaKeyConfig();
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace veltra::match_analysis::video_export
