// The toolkit's theme as display tests see it: served from the build's cut copy of the toolkit's stylesheet.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "veltra/platform/ui/cut_theme.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::platform::ui {
namespace {

#ifdef VELTRA_TEST_CUT_THEME
constexpr const char* kThemeFolder = "/org/gtk/libgtk/theme/Adwaita/";

std::string rulesOf(GtkCssProvider* provider) {
  char* text = gtk_css_provider_to_string(provider);
  std::string rules = text ? text : "";
  g_free(text);
  return rules;
}

TEST(CutThemeTest, TheToolkitsThemeComesInPiecesWithTheRulesOfTheWholeStylesheet) {
  testing::initToolkit();
  ASSERT_TRUE(testing::useCutTheme());
  GBytes* served = g_resources_lookup_data((std::string(kThemeFolder) + "gtk-contained.css").c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  ASSERT_NE(served, nullptr);
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(served, &size));
  std::string index(data, size);
  g_bytes_unref(served);
  EXPECT_TRUE(index.starts_with("@import url(\"gtk-contained-000.css\");")) << index.substr(0, 200);

  // The theme the toolkit's settings load (the index and its pieces) against one provider of the whole sheet,
  // from the same folder so that both resolve the same asset URLs.
  GtkCssProvider* whole = gtk_css_provider_new();
  gtk_css_provider_load_from_resource(whole, (std::string(kThemeFolder) + "gtk-contained.whole.css").c_str());
  std::string wholeRules = rulesOf(whole);
  g_object_unref(whole);
  EXPECT_GT(wholeRules.size(), 100000u);
  EXPECT_EQ(rulesOf(gtk_css_provider_get_named("Adwaita", nullptr)), wholeRules);
}
#endif

}  // namespace
}  // namespace veltra::platform::ui
