#pragma once
// The application's own fonts: the files under data/fonts are registered with fontconfig for this process, so
// that Pango and the toolkit's CSS find them by family name.

#include <string>
#include <vector>

namespace veltra::platform::ui {

struct FontRegistration {
  std::vector<std::string> files;  // the font files added
  bool fellBack = false;           // none found: the system's fonts stand in
};

// Adds every font file of the folder (once per folder and process). Without any, logs one warning and the
// toolkit falls back to a system font. The folder's files are known under the names the theme uses.
FontRegistration registerFonts(const std::string& directory);

// The data/fonts folder beside the running executable.
std::string defaultFontsDirectory();

}  // namespace veltra::platform::ui
