#include "veltra/platform/ui/cut_theme.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace veltra::platform::ui::testing {

#ifdef VELTRA_TEST_THEME_RESOURCE
namespace {

constexpr const char* kThemeFolder = "/org/gtk/libgtk/theme/Adwaita/";
constexpr const char* kThemeSheet = "gtk-contained.css";
constexpr const char* kThemePiece = "gtk-contained-";

// The pieces of the cut stylesheet, in order (their names number them with leading zeros).
std::string joinedPieces(GResource* cut) {
  char** names = g_resource_enumerate_children(cut, kThemeFolder, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!names) return {};
  std::vector<std::string> pieces;
  for (char** name = names; *name; ++name) {
    if (g_str_has_prefix(*name, kThemePiece)) pieces.emplace_back(*name);
  }
  g_strfreev(names);
  std::sort(pieces.begin(), pieces.end());
  std::string joined;
  for (const auto& piece : pieces) {
    GBytes* bytes = g_resource_lookup_data(cut, (std::string(kThemeFolder) + piece).c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return {};
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    joined.append(data, size);
    g_bytes_unref(bytes);
  }
  return joined;
}

bool registerCutTheme() {
  GResource* cut = g_resource_load(VELTRA_TEST_THEME_RESOURCE, nullptr);
  if (!cut) return false;
  // The toolkit's own resources register on the first lookup: this one, before the cut copy is registered, so
  // that the cut copy is searched first.
  std::string sheet = std::string(kThemeFolder) + kThemeSheet;
  GBytes* original = g_resources_lookup_data(sheet.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  bool same = false;
  if (original) {
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(original, &size));
    std::string joined = joinedPieces(cut);
    same = joined.size() == size && std::memcmp(joined.data(), data, size) == 0;
    g_bytes_unref(original);
  }
  if (same) g_resources_register(cut);
  g_resource_unref(cut);
  return same;
}

}  // namespace
#endif

bool useCutTheme() {
#ifdef VELTRA_TEST_THEME_RESOURCE
  static const bool served = registerCutTheme();
  return served;
#else
  return false;
#endif
}

}  // namespace veltra::platform::ui::testing
