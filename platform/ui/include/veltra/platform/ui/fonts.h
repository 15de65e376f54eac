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

// The slow part of registerFonts (reading every file), on any thread and before it: the process's first folder is
// read into a configuration of its own, which registerFonts of the same folder then makes current. Nothing changes
// for the toolkit until then.
void prepareFonts(const std::string& directory);

// The data/fonts folder beside the running executable.
std::string defaultFontsDirectory();

}  // namespace veltra::platform::ui
