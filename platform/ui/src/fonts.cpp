#include "veltra/platform/ui/fonts.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

#include "veltra/platform/logging/logging.h"

namespace veltra::platform::ui {
namespace {

namespace fs = std::filesystem;

bool isFontFile(const fs::path& p) {
  auto ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  // Pango does not draw from web-font containers (WOFF), so only plain font files count.
  return ext == ".ttf" || ext == ".otf";
}

std::string xmlEscape(const std::string& s) {
  gchar* escaped = g_markup_escape_text(s.c_str(), static_cast<gssize>(s.size()));
  std::string out(escaped);
  g_free(escaped);
  return out;
}

// The web subsets of the text font carry the family name of their thinnest master, and the icon font is known
// to the code by a short name. Both are set right while fontconfig scans files of this folder only.
std::string scanRules(const std::string& directory) {
  std::string dir = xmlEscape(directory);
  std::string rules = "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>";
  // The packaged faces name their family after a variable master ("Raleway Thin", "Nunito Sans 12pt ExtraLight
  // 12pt"): every face of a family goes by the family's own name.
  for (const char* family : {"Montserrat", "Oswald", "Raleway", "Nunito Sans", "Poppins"}) {
    rules += "<match target=\"scan\"><test name=\"file\" compare=\"contains\"><string>" + dir +
             "</string></test><test name=\"family\" compare=\"contains\"><string>" + std::string(family) +
             "</string></test><edit name=\"family\" mode=\"assign_replace\"><string>" + std::string(family) +
             "</string></edit></match>";
  }
  for (const char* alias : {"Symbols Outlined", "Symbols Filled"}) {
    rules += "<match target=\"scan\"><test name=\"file\" compare=\"contains\"><string>" + dir +
             "</string></test><test name=\"family\"><string>Material Symbols Outlined</string></test>"
             "<edit name=\"family\" mode=\"prepend\"><string>" +
             std::string(alias) + "</string></edit></match>";
  }
  // The rounded and sharp styles of the icon font, by short names too.
  for (const char* style : {"Rounded", "Sharp"}) {
    rules += "<match target=\"scan\"><test name=\"file\" compare=\"contains\"><string>" + dir +
             "</string></test><test name=\"family\"><string>Material Symbols " + std::string(style) +
             "</string></test><edit name=\"family\" mode=\"prepend\"><string>Symbols " + std::string(style) +
             "</string></edit></match>";
  }
  rules += "</fontconfig>";
  return rules;
}

}  // namespace

FontRegistration registerFonts(const std::string& directory) {
  static std::mutex mutex;
  static std::set<std::string> done;
  static logging::Logger log("Fonts");
  std::lock_guard lock(mutex);

  FontRegistration result;
  std::error_code ec;
  fs::path dir = fs::weakly_canonical(fs::path(directory), ec);
  if (ec) dir = directory;
  if (fs::is_directory(dir, ec)) {
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.is_regular_file() && isFontFile(entry.path())) result.files.push_back(entry.path().string());
    }
  }
  std::sort(result.files.begin(), result.files.end());
  if (result.files.empty()) {
    result.fellBack = true;
    if (done.insert(dir.string()).second) {
      log.warning("No font files in " + dir.string() + "; text and icons use the system's fonts");
    }
    return result;
  }
  if (!done.insert(dir.string()).second) return result;

  FcConfig* config = FcConfigGetCurrent();
  std::string rules = scanRules(dir.string() + "/");
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue)) {
    log.warning("The font naming rules were not accepted; families may be missing");
  }
  for (const auto& file : result.files) {
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
      log.warning("Font file not loaded: " + file);
    }
  }
  PangoFontMap* map = pango_cairo_font_map_get_default();
  // Pango keeps its own copy of the font list: hand it the configuration that now holds the files.
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  return result;
}

std::string defaultFontsDirectory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "data/fonts";
  return (exe.parent_path() / "data" / "fonts").string();
}

}  // namespace veltra::platform::ui
