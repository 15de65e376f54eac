#include "veltra/match_analysis/assets_integration.h"

#include <algorithm>

#include "veltra/assets_manager/views/assets_choice.h"

namespace veltra::match_analysis {

using assets_manager::AssetDto;
using platform::async::Future;

namespace {
std::vector<AssetDto> without(std::vector<AssetDto> chosen, const std::vector<Tsid>& preselected) {
  chosen.erase(std::remove_if(chosen.begin(), chosen.end(),
                              [&](const AssetDto& a) {
                                return a.coordinateId &&
                                       std::find(preselected.begin(), preselected.end(), *a.coordinateId) != preselected.end();
                              }),
               chosen.end());
  return chosen;
}
}  // namespace

AssetsChooser locatorAssetsChooser(platform::locator::Locator& locator) {
  auto* l = &locator;
  return [l](AssetsChoice choice, std::vector<Tsid> preselected) {
    assets_manager::AssetsChoiceOptions options;
    options.context = choice.context;
    options.assetsTypes = std::move(choice.assetsTypes);
    options.imageExtensions = std::move(choice.imageExtensions);
    options.videoExtensions = std::move(choice.videoExtensions);
    options.singleSelection = choice.singleSelection;
    return assets_manager::openAssetsChoice(*l, std::move(options), std::move(preselected));
  };
}

Future<std::optional<std::vector<AssetDto>>> AssetsManagerIntegration::chooseImages(Gtk::Widget* context,
                                                                                   std::vector<Tsid> preselected) {
  using E = assets_manager::ImageExtensions;
  AssetsChoice choice{context, {assets_manager::AssetType::image}, std::vector<E>{E::jpg, E::jpeg, E::png, E::gif, E::webp, E::svg},
                      std::nullopt, true};
  auto chosen = co_await chooser_(choice, preselected);
  if (!chosen) co_return std::nullopt;
  co_return without(std::move(*chosen), preselected);
}

Future<std::optional<AssetDto>> AssetsManagerIntegration::chooseSingleImage(Gtk::Widget* context,
                                                                           std::optional<Tsid> preselected) {
  std::vector<Tsid> ids;
  if (preselected) ids.push_back(*preselected);
  auto chosen = co_await chooseImages(context, ids);
  if (!chosen || chosen->empty()) co_return std::nullopt;
  co_return chosen->front();
}

Future<std::optional<std::vector<AssetDto>>> AssetsManagerIntegration::chooseVideos(Gtk::Widget* context,
                                                                                   std::vector<Tsid> preselected,
                                                                                   bool filterPreselectedVideos) {
  using E = assets_manager::VideoExtensions;
  AssetsChoice choice{context, {assets_manager::AssetType::video}, std::nullopt, std::vector<E>{E::mp4, E::mov}, false};
  auto chosen = co_await chooser_(choice, preselected);
  if (!chosen) co_return std::nullopt;
  if (!filterPreselectedVideos) co_return chosen;
  co_return without(std::move(*chosen), preselected);
}

}  // namespace veltra::match_analysis
