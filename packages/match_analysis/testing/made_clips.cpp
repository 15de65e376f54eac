#include "veltra/match_analysis/testing/made_clips.h"

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

#include "veltra/assets_manager/testing/assets_test_window.h"

namespace veltra::match_analysis::testing {
namespace {

namespace fs = std::filesystem;

struct ClipFolder {
  fs::path dir;
  std::map<std::string, std::string> made;
  ClipFolder() {
    std::string pattern = (fs::temp_directory_path() / "ma_clips_XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("no folder for clips");
    dir = name.data();
  }
  ~ClipFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

}  // namespace

std::string madeClip(const std::string& lavfiSource) {
  static ClipFolder folder;
  auto found = folder.made.find(lavfiSource);
  if (found != folder.made.end()) return found->second;
  auto path = (folder.dir / ("clip" + std::to_string(folder.made.size()) + ".mp4")).string();
  if (!assets_manager::testing::runProgram({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                            lavfiSource, "-c:v", "libx264", "-pix_fmt", "yuv420p", path})) {
    throw std::runtime_error("ffmpeg could not make " + lavfiSource);
  }
  folder.made.emplace(lavfiSource, path);
  return path;
}

}  // namespace veltra::match_analysis::testing
