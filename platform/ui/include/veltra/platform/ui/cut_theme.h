#pragma once
// The toolkit's built-in stylesheet for test programs, from the build's copy cut into small files
// (platform/ui/test_theme): the same rules, parsed in a few hundredths of a second instead of over a second under
// the sanitizers' string checks.

namespace veltra::platform::ui::testing {

// Serves the cut copy in place of the toolkit's stylesheet when its pieces are that stylesheet unchanged. Call
// after gtk_init and before the toolkit's settings are first used (they load the theme); initToolkit does.
// Answers whether the cut copy serves.
bool useCutTheme();

}  // namespace veltra::platform::ui::testing
