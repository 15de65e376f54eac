#pragma once
// What the shell's display tests against the backend stand-in set up alike: the toolkit with the shipped theme and
// assets, once per suite, and a quiet stand-in on a fresh data folder of its own, removed when it stops.

#include <gdk/gdk.h>

#include <filesystem>
#include <string>

#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/dev_backend/dev_backend_process.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::app::screens {

inline void initShellToolkit() {
  platform::ui::testing::initToolkit();
  core::installTheme(gdk_screen_get_default());
  core::setAssetsRoot(VELTRA_STAGE_DATA_DIR);
}

class RunningStandIn : public dev_backend::testing::DevBackendProcess {
 public:
  explicit RunningStandIn(const std::string& label)
      : DevBackendProcess(dev_backend::testing::freshDataDir(label), {"--quiet"}) {
    start();
  }
  ~RunningStandIn() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dataDir(), ec);
  }
};

}  // namespace veltra::app::screens
