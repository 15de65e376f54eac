#pragma once
// The module's entry to the asset library's chooser for images and videos. The chooser itself belongs to the
// asset library (the entry point registered as "assetsChoiceView"); the module reaches it through the small call
// below, so that it depends on none of the library's screens.

#include <functional>
#include <optional>
#include <vector>

#include "veltra/assets_manager/models.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/locator/locator.h"

namespace Gtk {
class Widget;
}

namespace veltra::match_analysis {

using platform::tsid::Tsid;

inline constexpr const char* kAssetsChoiceViewName = "assetsChoiceView";

struct AssetsChoice {
  Gtk::Widget* context = nullptr;
  std::vector<assets_manager::AssetType> assetsTypes;
  std::optional<std::vector<assets_manager::ImageExtensions>> imageExtensions;
  std::optional<std::vector<assets_manager::VideoExtensions>> videoExtensions;
  bool singleSelection = false;
};

// Shows the chooser; the chosen assets, or none when the dialog was dismissed.
using AssetsChooser = std::function<platform::async::Future<std::optional<std::vector<assets_manager::AssetDto>>>(
    AssetsChoice, std::vector<Tsid> preselected)>;

// The chooser registered in the window's locator under kAssetsChoiceViewName, asked at each call.
AssetsChooser locatorAssetsChooser(platform::locator::Locator& locator);

class AssetsManagerIntegration {
 public:
  explicit AssetsManagerIntegration(AssetsChooser chooser) : chooser_(std::move(chooser)) {}

  // Images, one at a time; the preselected ones are left out of the answer.
  platform::async::Future<std::optional<std::vector<assets_manager::AssetDto>>> chooseImages(Gtk::Widget* context,
                                                                                            std::vector<Tsid> preselected);
  platform::async::Future<std::optional<assets_manager::AssetDto>> chooseSingleImage(Gtk::Widget* context,
                                                                                    std::optional<Tsid> preselected);
  // Videos, several at a time; the preselected ones left out unless asked to keep them.
  platform::async::Future<std::optional<std::vector<assets_manager::AssetDto>>> chooseVideos(
      Gtk::Widget* context, std::vector<Tsid> preselected, bool filterPreselectedVideos = true);

 private:
  AssetsChooser chooser_;
};

}  // namespace veltra::match_analysis
