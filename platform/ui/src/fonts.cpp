#include "veltra/platform/ui/fonts.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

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

struct Registry {
  std::mutex mutex;
  std::set<std::string> done;  // folders handed to fontconfig and Pango (or found empty)
  // Configurations of the system's fonts and one folder's files, made by prepareFonts and not yet current.
  std::map<std::string, std::pair<FcConfig*, std::vector<std::string>>> prepared;
};

Registry& registry() {
  static Registry r;
  return r;
}

logging::Logger& log() {
  static logging::Logger l("Fonts");
  return l;
}

std::string canonicalFolder(const std::string& directory) {
  std::error_code ec;
  fs::path dir = fs::weakly_canonical(fs::path(directory), ec);
  return ec ? directory : dir.string();
}

std::vector<std::string> fontFiles(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) {
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.is_regular_file() && isFontFile(entry.path())) files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Whether every file of the folder that fontconfig could read as a font is a plain font file (isFontFile): other
// files there are only texts (licences), and no sub-folder is scanned with it.
bool onlyPlainFontFiles(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_directory()) return false;
    auto ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!isFontFile(entry.path()) && ext != ".txt" && ext != ".md") return false;
  }
  return !ec;
}

// The folder goes in whole, through fontconfig's cache of it: reading the icon fonts' files (tens of megabytes)
// took a dozen milliseconds of every start, the cache a fraction of one. Only when the folder holds other files that
// fontconfig might take for fonts are the font files added one by one, unscanned by the cache.
void addFolder(FcConfig* config, const std::string& dir, const std::vector<std::string>& files) {
  std::string rules = scanRules(dir + "/");
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue)) {
    log().warning("The font naming rules were not accepted; families may be missing");
  }
  if (onlyPlainFontFiles(dir) && FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(dir.c_str()))) return;
  for (const auto& file : files) {
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
      log().warning("Font file not loaded: " + file);
    }
  }
}

}  // namespace

void prepareFonts(const std::string& directory) {
  Registry& r = registry();
  std::string dir = canonicalFolder(directory);
  {
    std::lock_guard lock(r.mutex);
    // Only the first folder of a process gets a configuration of its own: a later one joins the current one.
    if (!r.done.empty() || r.prepared.count(dir)) return;
  }
  std::vector<std::string> files = fontFiles(dir);
  if (files.empty()) return;
  // The scan runs outside the lock on a configuration nobody else reads yet.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return;
  addFolder(config, dir, files);
  std::lock_guard lock(r.mutex);
  if (!r.done.empty() || !r.prepared.emplace(dir, std::make_pair(config, std::move(files))).second) {
    FcConfigDestroy(config);
  }
}

FontRegistration registerFonts(const std::string& directory) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);

  FontRegistration result;
  std::string dir = canonicalFolder(directory);
  auto prepared = r.prepared.find(dir);
  FcConfig* config = nullptr;
  if (prepared != r.prepared.end() && r.done.empty()) {
    config = prepared->second.first;
    result.files = std::move(prepared->second.second);
    r.prepared.erase(prepared);
  } else {
    result.files = fontFiles(dir);
  }
  if (result.files.empty()) {
    result.fellBack = true;
    if (r.done.insert(dir).second) {
      log().warning("No font files in " + dir + "; text and icons use the system's fonts");
    }
    return result;
  }
  if (!r.done.insert(dir).second) return result;

  if (config) {
    FcConfigSetCurrent(config);
    FcConfigDestroy(config);  // the current configuration holds it now
  } else {
    config = FcConfigGetCurrent();
    addFolder(config, dir, result.files);
  }
  // Configurations prepared for other folders would drop this one's files.
  for (auto& [folder, unused] : r.prepared) FcConfigDestroy(unused.first);
  r.prepared.clear();
  PangoFontMap* map = pango_cairo_font_map_get_default();
  // Pango keeps its own copy of the font list: hand it the configuration that now holds the files.
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), FcConfigGetCurrent());
  return result;
}

std::string defaultFontsDirectory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "data/fonts";
  return (exe.parent_path() / "data" / "fonts").string();
}

}  // namespace veltra::platform::ui
