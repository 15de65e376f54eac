#pragma once
// Short videos made by ffmpeg for the player's tests: red for the first second, blue for the next.

#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltra::platform::video::testing {

struct MediaFolder {
  std::filesystem::path path;
  MediaFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "veltra_video_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
    path = tmpl;
  }
  ~MediaFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline void runFfmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-y", "-loglevel", "error"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  gchar* err = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &err, &status,
                    &error) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    std::string why = error ? error->message : (err ? err : "");
    if (error) g_error_free(error);
    g_free(err);
    throw std::runtime_error("ffmpeg failed: " + why);
  }
  g_free(err);
}

// H.264 in MP4, `width` x `height` at 25 frames a second with an AAC tone; `sar` stretches the pixels.
inline std::filesystem::path makeRedThenBlue(const std::filesystem::path& folder, const std::string& name,
                                             int width = 160, int height = 120, const std::string& sar = "1") {
  auto out = folder / name;
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=" + size + ":r=25:d=1", "-f", "lavfi", "-i",
             "color=c=blue:s=" + size + ":r=25:d=1", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
             "-filter_complex", "[0:v][1:v]concat=n=2:v=1:a=0,setsar=" + sar + "[v]", "-map", "[v]", "-map", "2:a",
             "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", out.string()});
  return out;
}

}  // namespace veltra::platform::video::testing
