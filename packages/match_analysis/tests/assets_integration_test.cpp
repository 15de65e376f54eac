// The module's use of the asset chooser: what it asks for, and the preselected assets left out of the answer.

#include <gtest/gtest.h>

#include "veltra/assets_manager/views/assets_choice.h"
#include "veltra/match_analysis/assets_integration.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::match_analysis {
namespace {

using assets_manager::AssetDto;

AssetDto asset(std::int64_t coordinate) {
  AssetDto a;
  a.coordinateId = Tsid(coordinate);
  a.name = "a" + std::to_string(coordinate);
  return a;
}

class AssetsChoosing : public platform::async::testing::LoopFixture {
 protected:
  AssetsManagerIntegration integration{[this](AssetsChoice c, std::vector<Tsid> preselected) {
    asked.push_back(c);
    given.push_back(preselected);
    return platform::async::Future<std::optional<std::vector<AssetDto>>>::value(answer);
  }};
  std::optional<std::vector<AssetDto>> answer;
  std::vector<AssetsChoice> asked;
  std::vector<std::vector<Tsid>> given;
};

TEST_F(AssetsChoosing, PreselectedAssetsAreLeftOutUnlessKept) {
  answer = std::vector<AssetDto>{asset(2)};
  auto images = await(integration.chooseImages(nullptr, {Tsid(1)}));
  ASSERT_TRUE(images);
  EXPECT_EQ(images->size(), 1u);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].singleSelection);
  EXPECT_EQ(asked[0].assetsTypes, (std::vector<assets_manager::AssetType>{assets_manager::AssetType::image}));
  EXPECT_EQ(asked[0].imageExtensions->size(), 6u);
  answer = std::vector<AssetDto>{asset(1)};
  EXPECT_TRUE(await(integration.chooseImages(nullptr, {Tsid(1)}))->empty());

  answer = std::vector<AssetDto>{asset(1), asset(2)};
  EXPECT_EQ(await(integration.chooseVideos(nullptr, {Tsid(1)}))->size(), 1u);
  EXPECT_EQ(await(integration.chooseVideos(nullptr, {Tsid(1)}, false))->size(), 2u);
  EXPECT_FALSE(asked.back().singleSelection) << "videos come several at a time";
  EXPECT_FALSE(asked.back().imageExtensions);

  answer.reset();
  EXPECT_FALSE(await(integration.chooseVideos(nullptr, {})));
  EXPECT_FALSE(await(integration.chooseSingleImage(nullptr, std::nullopt)));
  EXPECT_TRUE(given.back().empty()) << "no preselection without an id";
  answer = std::vector<AssetDto>{asset(5)};
  EXPECT_EQ(await(integration.chooseSingleImage(nullptr, Tsid(4)))->coordinateId, std::optional<Tsid>(Tsid(5)));
}

TEST_F(AssetsChoosing, TheWindowsChooserIsAskedThroughItsLocatorName) {
  platform::locator::Locator locator;
  std::vector<assets_manager::AssetsChoiceOptions> options;
  std::vector<std::vector<Tsid>> preselections;
  locator.registerFactoryParam<assets_manager::AssetsChoiceResult, assets_manager::AssetsChoiceOptions, std::vector<Tsid>>(
      [&](assets_manager::AssetsChoiceOptions o, std::vector<Tsid> preselected) {
        options.push_back(o);
        preselections.push_back(preselected);
        return std::make_shared<assets_manager::AssetsChoiceResult>(
            assets_manager::AssetsChoiceResult::value(std::vector<AssetDto>{asset(1), asset(3)}));
      },
      assets_manager::kAssetsChoiceViewName);
  AssetsManagerIntegration windows{locatorAssetsChooser(locator)};

  auto image = await(windows.chooseSingleImage(nullptr, Tsid(1)));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->coordinateId, std::optional<Tsid>(Tsid(3))) << "the preselected image is not chosen again";
  auto videos = await(windows.chooseVideos(nullptr, {Tsid(3)}));
  ASSERT_TRUE(videos);
  ASSERT_EQ(videos->size(), 1u);
  EXPECT_EQ(videos->front().coordinateId, std::optional<Tsid>(Tsid(1)));

  ASSERT_EQ(options.size(), 2u);
  EXPECT_TRUE(options[0].singleSelection);
  EXPECT_EQ(options[0].assetsTypes, (std::vector<assets_manager::AssetType>{assets_manager::AssetType::image}));
  using I = assets_manager::ImageExtensions;
  EXPECT_EQ(options[0].imageExtensions, (std::vector<I>{I::jpg, I::jpeg, I::png, I::gif, I::webp, I::svg}));
  EXPECT_EQ(preselections[0], std::vector<Tsid>{Tsid(1)});
  EXPECT_FALSE(options[1].singleSelection);
  EXPECT_EQ(options[1].assetsTypes, (std::vector<assets_manager::AssetType>{assets_manager::AssetType::video}));
  using V = assets_manager::VideoExtensions;
  EXPECT_EQ(options[1].videoExtensions, (std::vector<V>{V::mp4, V::mov}));
  EXPECT_FALSE(options[1].imageExtensions);
}

}  // namespace
}  // namespace veltra::match_analysis
