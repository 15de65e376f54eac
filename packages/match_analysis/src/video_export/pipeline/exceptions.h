#pragma once
// The failures the export pipeline recognises. Their text form (class name, ": ", message) is what the export
// window shows and sends back as the reason of a failed export.

#include <cstdint>
#include <string>

#include "veltra/match_analysis/models.h"

namespace veltra::match_analysis::video_export {

class ExportException : public MatchAnalysisException {
 public:
  ExportException(std::string className, const std::string& message)
      : MatchAnalysisException(message, message, false), className_(std::move(className)) {}
  const std::string& className() const { return className_; }
  std::string toString() const { return className_ + ": " + message; }

 private:
  std::string className_;
};

class ExportCancelledException : public ExportException {
 public:
  ExportCancelledException() : ExportException("ExportCancelledException", "Export cancelled.") {}
};

class FrameEncodingException : public ExportException {
 public:
  explicit FrameEncodingException(std::string path, std::string cause = {})
      : ExportException("FrameEncodingException", "Frame encoding failed for " + path + "."),
        path(std::move(path)),
        cause(std::move(cause)) {}
  std::string path;
  // What made the write fail, when one did.
  std::string cause;
};

class FrameExtractionException : public ExportException {
 public:
  explicit FrameExtractionException(std::string path)
      : ExportException("FrameExtractionException", "Frame extraction failed for " + path + "."), path(std::move(path)) {}
  std::string path;
};

class InsufficientDiskSpaceException : public ExportException {
 public:
  InsufficientDiskSpaceException(std::int64_t required, std::int64_t available)
      : ExportException("InsufficientDiskSpaceException", "Insufficient disk space: need " + std::to_string(required) +
                                                              " B, have " + std::to_string(available) + " B."),
        required(required),
        available(available) {}
  std::int64_t required;
  std::int64_t available;
};

enum class VideoCodec { h264 };

class NoVideoEncoderException : public ExportException {
 public:
  explicit NoVideoEncoderException(VideoCodec codec = VideoCodec::h264)
      : ExportException("NoVideoEncoderException",
                        "No usable h264 encoder on this platform \u2014 every backend on the ladder failed to "
                        "initialise."),
        codec(codec) {}
  VideoCodec codec;
};

class SegmentConcatenationException : public ExportException {
 public:
  explicit SegmentConcatenationException(std::string path)
      : ExportException("SegmentConcatenationException", "Segment concatenation failed for " + path + "."),
        path(std::move(path)) {}
  std::string path;
};

class SourceUnavailableException : public ExportException {
 public:
  explicit SourceUnavailableException(Tsid id)
      : ExportException("SourceUnavailableException", "Source video unavailable for source " + id.toDecimal() + "."),
        id(id) {}
  Tsid id;
};

// The text form of any failure: ours by class name and message, anything else by its own message.
std::string exportFailureText(const std::exception_ptr& error);

}  // namespace veltra::match_analysis::video_export
