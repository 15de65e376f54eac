#pragma once
// H.264 clips of a lavfi source, made by ffmpeg once per program: cases that import the same clip share its file
// (an import takes a copy) and only the first pays for the encode.

#include <string>

namespace veltra::match_analysis::testing {

// The clip's path in a folder removed when the program ends; throws when ffmpeg fails.
std::string madeClip(const std::string& lavfiSource);

}  // namespace veltra::match_analysis::testing
