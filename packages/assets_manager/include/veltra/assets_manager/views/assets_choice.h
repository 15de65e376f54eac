#pragma once
// How other modules open the asset chooser: the options, the locator name of its entry point, and a call that
// shows the dialog and completes with the chosen assets (none when it was dismissed).

#include <optional>
#include <string>
#include <vector>

#include "veltra/assets_manager/models.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/locator/locator.h"

namespace Gtk {
class Widget;
}

namespace veltra::assets_manager {

inline constexpr const char* kAssetsChoiceViewName = "assetsChoiceView";

struct AssetsChoiceOptions {
  // The dialog is transient for this widget's window; required.
  Gtk::Widget* context = nullptr;
  std::vector<AssetType> assetsTypes{AssetType::video, AssetType::image};
  std::optional<std::vector<ImageExtensions>> imageExtensions;
  std::optional<std::vector<VideoExtensions>> videoExtensions;
  // Several assets may be chosen unless this says single.
  bool singleSelection = false;
};

// What the entry point gives: the chosen assets after Select, none after Cancel, close or dismissal.
using AssetsChoiceResult = platform::async::Future<std::optional<std::vector<AssetDto>>>;

// Opens the chooser registered in the window's locator; `preselected` are artifact coordinate identifiers.
inline AssetsChoiceResult openAssetsChoice(platform::locator::Locator& locator, AssetsChoiceOptions options,
                                           std::vector<Tsid> preselected = {}) {
  return *locator.getWithParams<AssetsChoiceResult>(std::move(options), std::move(preselected), kAssetsChoiceViewName);
}

}  // namespace veltra::assets_manager
