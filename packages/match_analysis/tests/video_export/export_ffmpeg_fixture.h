#pragma once
// Real ffmpeg on clips made here with lavfi: clip making, probing and decoding single frames of the result.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "annotate_video_cut/game/annotations/quadrilateral/quadrilateral.h"
#include "annotate_video_cut/game/helpers/json_converters.h"
#include "veltra/platform/async/test_support.h"
#include "video_export/pipeline/export_host.h"

namespace veltra::match_analysis::video_export::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::process::Program;

struct Rgb {
  int r, g, b;
};

struct ExportFfmpegFixture : platform::async::testing::LoopFixture {
  fs::path tmp;
  Program ffmpeg = Program::find("ffmpeg");
  Program ffprobe = Program::find("ffprobe");

  ExportFfmpegFixture() {
    // Quotes, a percent sign and a leading dash in the folder: each path must reach ffmpeg as a file.
    std::string tmpl = (fs::temp_directory_path() / "veltra_export_XXXXXX").string();
    tmp = fs::path(::mkdtemp(tmpl.data())) / "it's -%d";
    fs::create_directories(tmp);
  }
  ~ExportFfmpegFixture() override {
    std::error_code ec;
    fs::remove_all(tmp.parent_path(), ec);
  }

  platform::process::RunOptions options(bool binary = false) {
    platform::process::RunOptions o;
    o.timeout = 120s;
    o.binaryOutput = binary;
    o.outputLimit = 64 * 1024 * 1024;
    return o;
  }

  std::string makeClip(const std::string& name, const std::string& source, const std::string& filters = "") {
    std::string path = (tmp / name).string();
    std::vector<std::string> args{"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", source};
    if (!filters.empty()) {
      args.push_back("-vf");
      args.push_back(filters);
    }
    for (std::string a : {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "12"}) args.push_back(a);
    args.push_back("file:" + path);
    auto r = await(ffmpeg.run(args, options()), 120s);
    EXPECT_TRUE(r.succeeded()) << r.standardError;
    return path;
  }

  nlohmann::json probe(const std::string& path) {
    auto r = await(ffprobe.run({"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=codec_name,width,height,r_frame_rate,nb_read_frames:format=duration,format_name",
                                "-of", "json", "file:" + path},
                               options()),
                   120s);
    EXPECT_TRUE(r.succeeded()) << r.standardError;
    return nlohmann::json::parse(r.standardOutput);
  }

  // Frame `index` of a video as RGB bytes.
  std::string frame(const std::string& path, int index) {
    auto r = await(ffmpeg.run({"-nostdin", "-loglevel", "error", "-i", "file:" + path, "-vf",
                               "select=eq(n\\," + std::to_string(index) + ")", "-vsync", "0", "-frames:v", "1", "-f",
                               "rawvideo", "-pix_fmt", "rgb24", "pipe:1"},
                              options(true)),
                   120s);
    EXPECT_TRUE(r.succeeded()) << r.standardError;
    return r.standardOutput;
  }

  static Rgb at(const std::string& rgb, int width, int x, int y) {
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    if (i + 2 >= rgb.size()) return {-1, -1, -1};
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
  // Within the tolerance 4:2:0 and the encoder leave.
  static bool near(Rgb a, Rgb b, int tolerance = 40) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
  }

  // A filled quadrilateral of one colour at `topLeft` (source pixels), moving to `to` by `movedAt` when given.
  static Annotation quad(std::int64_t id, double start, double end, platform::scene::Vec2 topLeft,
                         platform::scene::Vec2 size, std::uint32_t argb, std::optional<platform::scene::Vec2> to = {},
                         double movedAt = 0, std::optional<bool> occluded = {}) {
    auto q = game::Quadrilateral::init("quad", Tsid(id), start, end, 1.0);
    auto m = q->metadataToJson();
    m["p1"] = game::Vector2JsonConverter::toJson({0, 0});
    m["p2"] = game::Vector2JsonConverter::toJson({size.x, 0});
    m["p3"] = game::Vector2JsonConverter::toJson({0, size.y});
    m["p4"] = game::Vector2JsonConverter::toJson(size);
    game::Keyframes frames{{start, topLeft}};
    if (to) frames[movedAt] = *to;
    m["position"] = game::KeyframesMapConverter::toJson(frames);
    m["fill_color"] = argb;
    m["border_color"] = argb;
    if (occluded) m["occludedByMask"] = *occluded;
    Annotation a;
    a.id = Tsid(id);
    a.name = "quad " + std::to_string(id);
    a.type = persistence::AnnotationType::quadrilateral;
    a.startDuration = std::chrono::duration_cast<Microseconds>(std::chrono::duration<double>(start));
    a.endDuration = std::chrono::duration_cast<Microseconds>(std::chrono::duration<double>(end));
    a.metadata = persistence::JsonObject(m);
    a.timelineOrder = id;
    a.videoCutId = Tsid(900);
    return a;
  }

  // <tmp>/base/match_analysis/video_export_work/<id>
  std::string workDirectory(const std::string& id = "4711") {
    return (tmp / "base" / "match_analysis" / "video_export_work" / id).string();
  }

  static std::vector<std::string> filesUnder(const fs::path& p) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::exists(p, ec)) return out;
    for (auto& e : fs::recursive_directory_iterator(p)) out.push_back(e.path().string());
    return out;
  }
};

}  // namespace veltra::match_analysis::video_export::testing
