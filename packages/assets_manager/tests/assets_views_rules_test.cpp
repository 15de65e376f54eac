// The rules behind the screens, without a display: what the gallery and the chooser list and in which order, the
// grid's columns, the menus and bulk buttons, the rename check, dropped contents, the panel's title and the
// gallery's snapshot.

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "veltra/assets_manager/ffmpeg_tools.h"
#include "veltra/assets_manager/testing/assets_test_window.h"
#include "veltra/assets_manager/views/asset_column_types.h"
#include "veltra/assets_manager/views/asset_pictures.h"
#include "veltra/assets_manager/views/assets_views.h"

namespace veltra::assets_manager {
namespace {

namespace fs = std::filesystem;
using testing::AssetsTestWindow;
using Kind = AssetsManagerStateKind;

Asset asset(std::int64_t id, std::string name, AssetType type, AssetState state, std::string owner, int day) {
  Asset a;
  a.id = Tsid(id);
  a.name = std::move(name);
  a.type = type;
  a.state = state;
  a.extension = type == AssetType::image ? "png" : "mp4";
  a.owner = Owner{Tsid(id + 100), std::move(owner), std::nullopt};
  a.importationDate = core::DateTime(std::chrono::hours(24 * day));
  return a;
}

std::vector<std::string> names(const std::vector<Asset>& list) {
  std::vector<std::string> out;
  for (const auto& a : list) out.push_back(a.name);
  return out;
}

const std::vector<Asset> kLibrary{
    asset(1, "img_001", AssetType::image, AssetState::local, "Ana", 3),
    asset(2, "Banana", AssetType::image, AssetState::remote, "Rui", 1),
    asset(3, "apple", AssetType::video, AssetState::both, "Ana", 2),
};

TEST(AssetsListing, SearchFiltersAndOrderOfTheGalleryAndTheChooser) {
  struct Case {
    const char* what;
    std::optional<Filters> filters;
    std::string search;
    std::vector<std::string> gallery;
  };
  const std::vector<Case> cases{
      {"no filters: newest first", std::nullopt, "", {"img_001", "apple", "Banana"}},
      {"search in any case", std::nullopt, "IMG", {"img_001"}},
      {"name order ignores case", Filters{OrderBy::nameAsc, {}, {}, {}}, "", {"apple", "Banana", "img_001"}},
      {"name order reversed", Filters{OrderBy::nameDesc, {}, {}, {}}, "", {"img_001", "Banana", "apple"}},
      {"oldest first", Filters{OrderBy::importDateAsc, {}, {}, {}}, "", {"Banana", "apple", "img_001"}},
      {"type", Filters{{}, AssetType::video, {}, {}}, "", {"apple"}},
      {"location", Filters{{}, {}, AssetState::remote, {}}, "", {"Banana"}},
      {"people", Filters{{}, {}, {}, std::vector<std::string>{"Ana"}}, "", {"img_001", "apple"}},
      {"people and search", Filters{{}, {}, {}, std::vector<std::string>{"Ana"}}, "a", {"apple"}},
      {"nothing matches", Filters{{}, AssetType::image, AssetState::both, {}}, "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(galleryAssets(kLibrary, c.filters, c.search)), c.gallery) << c.what;
  }
  // Accented letters change case too: clubs name their files in Portuguese.
  const std::vector<Asset> accented{asset(4, "Árbitro", AssetType::image, AssetState::local, "Ana", 3),
                                    asset(5, "ábaco", AssetType::image, AssetState::local, "Ana", 1)};
  EXPECT_EQ(names(galleryAssets(accented, std::nullopt, "á")), (std::vector<std::string>{"Árbitro", "ábaco"}));
  EXPECT_EQ(names(galleryAssets(accented, std::nullopt, "ÁRB")), std::vector<std::string>{"Árbitro"});
  EXPECT_EQ(names(galleryAssets(accented, Filters{OrderBy::nameAsc, {}, {}, {}}, "")),
            (std::vector<std::string>{"ábaco", "Árbitro"}));
  // The chooser's search is exact and its order always newest first.
  EXPECT_TRUE(chooserAssets(kLibrary, "IMG").empty());
  EXPECT_EQ(names(chooserAssets(kLibrary, "img")), std::vector<std::string>{"img_001"});
  EXPECT_EQ(names(chooserAssets(kLibrary, "")), (std::vector<std::string>{"img_001", "apple", "Banana"}));

  EXPECT_TRUE(isUnfiltered(std::nullopt));
  EXPECT_TRUE(isUnfiltered(Filters{OrderBy::nameAsc, {}, {}, {}})) << "an order alone filters nothing";
  EXPECT_FALSE(isUnfiltered(Filters{{}, {}, AssetState::local, {}}));
}

TEST(AssetsListing, GridColumnsMenusAndBulkButtons) {
  for (auto [width, gallery, columns] : std::vector<std::tuple<double, bool, int>>{
           {1000, true, 3}, {366, true, 1}, {367, true, 2}, {0, true, 1}, {293, false, 2}, {292, false, 1}}) {
    EXPECT_EQ(gridColumns(width, gallery), columns) << width << (gallery ? " gallery" : " chooser");
  }

  using A = AssetsActions;
  EXPECT_EQ(availableActions(AssetState::local), (std::vector<A>{A::editName, A::upload, A::exportAsset, A::deleteAsset}));
  EXPECT_EQ(availableActions(AssetState::remote), (std::vector<A>{A::editName, A::download, A::exportAsset, A::deleteAsset}));
  EXPECT_EQ(availableActions(AssetState::both),
            (std::vector<A>{A::editName, A::exportAsset, A::removeFromDevice, A::deleteAsset}));
  EXPECT_EQ(availableActions(AssetState::otherDevice), (std::vector<A>{A::editName, A::deleteAsset}));

  EXPECT_EQ(bulkActionsLayout(4 * 48), (BulkActionsLayout{{A::upload, A::download, A::exportAsset, A::deleteAsset}, {}}));
  EXPECT_EQ(bulkActionsLayout(2 * 48), (BulkActionsLayout{{A::upload}, {A::download, A::exportAsset, A::deleteAsset}}));
  EXPECT_EQ(bulkActionsLayout(48), (BulkActionsLayout{{}, {A::upload, A::download, A::exportAsset, A::deleteAsset}}));
  EXPECT_EQ(bulkActionsLayout(0), (BulkActionsLayout{{}, {A::upload, A::download, A::exportAsset, A::deleteAsset}}));

  auto gallery = [](std::vector<Tsid> chosen, Kind kind = Kind::gallery) {
    AssetsManagerState s;
    s.kind = kind;
    s.chosenAssets = std::move(chosen);
    return s;
  };
  struct MenuCase {
    AssetsManagerState state;
    bool selected;
    bool disabled;
  };
  for (const auto& c : std::vector<MenuCase>{{gallery({}), false, false},
                                             {gallery({Tsid(1)}), true, false},
                                             {gallery({Tsid(1)}), false, true},
                                             {gallery({Tsid(1), Tsid(2)}), true, true},
                                             {gallery({}, Kind::loading), false, true},
                                             {gallery({Tsid(1), Tsid(2)}, Kind::choosing), false, false}}) {
    EXPECT_EQ(disableMenuLogic(c.state, c.selected), c.disabled)
        << c.state.typeName() << " chosen " << c.state.chosenAssets.size() << " selected " << c.selected;
  }
}

TEST(AssetsListing, NewNamesAreCheckedBeforeARename) {
  AssetsManagerLocalizations en(false), pt(true);
  for (const char* bad : {"", "kick.", "kick ", "a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b"}) {
    EXPECT_EQ(invalidAssetName(bad, en), std::optional<std::string>("Invalid name")) << bad;
  }
  EXPECT_EQ(invalidAssetName("", pt), std::optional<std::string>("Nome inválido"));
  for (const char* good : {"kick", "a|b", "golo 1", ".hidden", "Árvore"}) {
    EXPECT_EQ(invalidAssetName(good, en), std::nullopt) << good;
  }
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> values, const std::string& tail = "") {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}
std::vector<std::uint8_t> ftyp(const std::string& brand) {
  std::string box = std::string("\0\0\0\x18", 4) + "ftyp" + brand + std::string(8, '\0');
  return std::vector<std::uint8_t>(box.begin(), box.end());
}

TEST(AssetsDrops, DroppedContentsAreNamedByTheirFirstBytes) {
  const auto jpeg = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1});
  const auto png = bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D});
  struct Case {
    std::string name;
    std::vector<std::uint8_t> content;
    std::string expected;
  };
  for (const auto& c : std::vector<Case>{{"holiday.JPG", png, "holiday.JPG"},
                                         {"photo", jpeg, "photo.jpg"},
                                         {"photo", png, "photo.png"},
                                         {"anim", bytes({}, "GIF89a\x01\x00\x01\x00\x00\x00"), "anim.gif"},
                                         {"clip", ftyp("zzzz"), "clip.mp4"},
                                         {"clip", ftyp("isom"), "clip.mp4"},
                                         {"clip", ftyp("heic"), "clip"},
                                         {"image.bmp", png, "image.bmp.png"},
                                         {"notes", bytes({}, "just some text"), "notes"},
                                         {"short", bytes({0x89}), "short"}}) {
    EXPECT_EQ(sniffExtension(c.name, c.content), c.expected) << c.name;
  }
}

TEST(AssetsDrops, EachDropGetsItsOwnPrivateFileAndNothingIsReplaced) {
  const auto png = bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}, "first");
  auto png2 = png;
  png2.back() = 'X';
  auto first = writeDroppedContents("same", png);
  auto second = writeDroppedContents("same", png2);
  EXPECT_EQ(first.name, "same.png");
  EXPECT_EQ(second.name, "same.png");
  EXPECT_NE(first.path, second.path) << "two contents of one name keep both";
  auto read = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read(first.path), png);
  EXPECT_EQ(read(second.path), png2);
  EXPECT_EQ(first.size, static_cast<std::int64_t>(png.size()));
  struct stat folder {};
  ASSERT_EQ(::stat(fs::path(first.path).parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u) << "only the user reaches the folder";

  // A name that tries to leave its folder stays a plain name inside it.
  auto escaping = writeDroppedContents("../../escape", png);
  EXPECT_EQ(fs::path(escaping.path).parent_path().parent_path(), fs::path(first.path).parent_path().parent_path());
  EXPECT_EQ(escaping.name.find('/'), std::string::npos) << escaping.name;
  EXPECT_EQ(fs::path(writeDroppedContents("", png).path).filename(), "file.png");
  for (const auto& p : {first.path, second.path, escaping.path}) fs::remove_all(fs::path(p).parent_path());
}

TEST(AssetsTexts, UploadCountsFollowThePluralRules) {
  EXPECT_EQ(uploadsTitle(1, core::Locale("en", "GB")), "1 upload");
  EXPECT_EQ(uploadsTitle(7, core::Locale("en", "GB")), "7 uploads");
  EXPECT_EQ(uploadsTitle(1500, core::Locale("en", "GB")), "1.5K uploads");
  EXPECT_EQ(uploadsTitle(1, core::Locale("pt", "PT")), "1 carregamento");
  EXPECT_EQ(uploadsTitle(3, core::Locale("pt", "PT")), "3 carregamentos");
  EXPECT_EQ(formattedDate(core::DateTime(std::chrono::hours(24 * 19797 + 12)), core::Locale("en", "GB")), "15 Mar 2024");
}

class GallerySnapshot : public AssetsTestWindow {
 protected:
  ~GallerySnapshot() override {
    platform::async::Loop::Scope scope(host.loop);
    for (auto& b : blocs) {
      auto closing = b->close();
      host.loop.runUntil([&] { return closing.isCompleted(); }, std::chrono::seconds(5));
      closing.ignore();
    }
  }
  AssetsGalleryBloc& make() {
    platform::async::Loop::Scope scope(host.loop);
    blocs.push_back(std::make_unique<AssetsGalleryBloc>(store, AssetsManagerBloc::Options{}, assets));
    return *blocs.back();
  }
  std::shared_ptr<platform::bloc::MemoryHydratedStorage> store = std::make_shared<platform::bloc::MemoryHydratedStorage>();
  std::vector<std::unique_ptr<AssetsGalleryBloc>> blocs;
};

TEST_F(GallerySnapshot, SettingsAreWrittenRestoredAndRemovedAtTheirDefaults) {
  auto& bloc = make();
  EXPECT_FALSE(store->read("AssetsGalleryBloc")) << "defaults write nothing";
  AssetsManagerState s = AssetsManagerState::gallery(AssetsInfoModel{}, {}, {}, Filters{OrderBy::nameDesc, AssetType::image, AssetState::both, std::vector<std::string>{"Ana Silva"}}, "kick", ViewMode::list);
  auto json = bloc.toJson(s);
  ASSERT_TRUE(json);
  EXPECT_EQ(json->dump(),
            R"({"authors":["Ana Silva"],"orderBy":"nameDesc","searchText":"kick","status":"both","type":"image","viewMode":"list"})");
  auto back = bloc.fromJson(*json);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, Kind::initial);
  EXPECT_EQ(back->filter, s.filter);
  EXPECT_EQ(back->searchText, "kick");
  EXPECT_EQ(back->viewMode, ViewMode::list);

  struct Case {
    const char* json;
    bool restores;
  };
  for (const auto& c : std::vector<Case>{{R"({"authors":[]})", false},
                                         {R"({"authors":[],"type":"video"})", true},
                                         {R"({"viewMode":"list"})", true},
                                         {R"({"status":"nowhere"})", false},
                                         {R"({"searchText":3})", false},
                                         {R"({"authors":"Ana"})", false},
                                         {R"({})", false}}) {
    EXPECT_EQ(bloc.fromJson(nlohmann::json::parse(c.json)).has_value(), c.restores) << c.json;
  }
  auto onlyType = bloc.fromJson(nlohmann::json::parse(R"({"authors":[],"type":"video"})"));
  ASSERT_TRUE(onlyType && onlyType->filter);
  EXPECT_EQ(onlyType->filter->authors, std::vector<std::string>{}) << "an empty list stays beside another value";

  // Through the container: a change writes, going back to the defaults removes, and a new gallery restores.
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc.add<AssetsManagerInitializer>();
  }
  host.loop.runUntil([&] { return bloc.state().kind == Kind::gallery; }, std::chrono::seconds(10));
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc.add<UpdateViewMode>(ViewMode::list);
  }
  host.loop.runUntil([&] { return store->read("AssetsGalleryBloc").has_value(); }, std::chrono::seconds(10));
  ASSERT_TRUE(store->read("AssetsGalleryBloc"));
  EXPECT_EQ(store->read("AssetsGalleryBloc")->dump(), R"({"viewMode":"list"})");
  auto& second = make();
  EXPECT_EQ(second.state().viewMode, ViewMode::list) << "a gallery made meanwhile opens in the list view";
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc.add<UpdateViewMode>(ViewMode::grid);
  }
  host.loop.runUntil([&] { return !store->read("AssetsGalleryBloc").has_value(); }, std::chrono::seconds(10));
  EXPECT_FALSE(store->read("AssetsGalleryBloc")) << "back at the defaults, the snapshot goes";
}


TEST(AssetPictureRules, APictureIsPlacedInItsBoxByTheFit) {
  struct Case {
    double pw, ph, bw, bh;
    PictureFit fit;
    PictureRect want;
  };
  const std::vector<Case> cases{
      // Wider than the box: contained it leaves bands above and below, covering it is cut at the sides.
      {200, 100, 100, 100, PictureFit::contain, {0, 25, 100, 50}},
      {200, 100, 100, 100, PictureFit::cover, {-50, 0, 200, 100}},
      // Taller than the box.
      {50, 200, 100, 100, PictureFit::contain, {37.5, 0, 25, 100}},
      {50, 200, 100, 100, PictureFit::cover, {0, -150, 100, 400}},
      // Smaller than the box: it grows.
      {10, 10, 40, 20, PictureFit::contain, {10, 0, 20, 20}},
      {200, 100, 100, 100, PictureFit::fill, {0, 0, 100, 100}},
      // A picture without a size fills the box rather than dividing by zero.
      {0, 0, 100, 60, PictureFit::contain, {0, 0, 100, 60}},
  };
  for (const auto& c : cases) {
    auto got = fittedPicture(c.pw, c.ph, c.bw, c.bh, c.fit);
    EXPECT_EQ(got, c.want) << c.pw << "x" << c.ph << " in " << c.bw << "x" << c.bh << " fit " << static_cast<int>(c.fit)
                           << ": " << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

// The shades over a white thumbnail: darkest along the top and bottom edges, fading to nothing at the middle,
// the two halves alike, across the whole width.
TEST(AssetPictureRules, TheReadabilityShadesDarkenBothEdgesAndLeaveTheMiddle) {
  const int w = 30, h = 100;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  paintReadabilityShades(cr, w, h);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  auto grey = [&](int x, int y) {
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return static_cast<int>(reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFF);
  };
  // 52.5 % black over white at the edges.
  EXPECT_NEAR(grey(0, 0), 255 * (1 - 0.525), 4);
  EXPECT_NEAR(grey(w - 1, h - 1), 255 * (1 - 0.525), 4);
  EXPECT_NEAR(grey(w / 2, h / 2), 255, 4);
  for (int y = 1; y < h / 2; ++y) {
    EXPECT_GE(grey(w / 2, y), grey(w / 2, y - 1)) << "lighter towards the middle, row " << y;
    EXPECT_NEAR(grey(w / 2, y), grey(w / 2, h - 1 - y), 3) << "the bottom half mirrors the top, row " << y;
    EXPECT_EQ(grey(0, y), grey(w - 1, y)) << "across the width, row " << y;
  }
  cairo_surface_destroy(surface);
}

TEST(AssetPictureRules, PlaceholderAndErrorFormsFollowTheSpaceOffered) {
  struct Form {
    double width;
    std::optional<double> height;
    UnavailableAssetForm want;
  };
  for (const auto& c : std::vector<Form>{{149, 400, UnavailableAssetForm::small},
                                         {150, std::nullopt, UnavailableAssetForm::large},
                                         {150, 130, UnavailableAssetForm::large},
                                         {150, 129, UnavailableAssetForm::small},
                                         {1000, 20, UnavailableAssetForm::small}}) {
    EXPECT_EQ(unavailableAssetForm(c.width, c.height), c.want) << c.width << " by " << c.height.value_or(-1);
  }
  // The placeholder's text is scaled to its box, up or down, by the tighter of the two sides.
  struct Text {
    double textWidth, textHeight, fontSize, boxWidth, boxHeight, want;
  };
  for (const auto& c : std::vector<Text>{{200, 28, 22, 100, 100, 11},
                                         {200, 28, 22, 400, 28, 22},
                                         {200, 28, 22, 800, 14, 11},
                                         {100, 20, 22, 300, 100, 66},
                                         {200, 28, 22, 0, 50, 22}}) {
    EXPECT_DOUBLE_EQ(fittedFontSize(c.textWidth, c.textHeight, c.fontSize, c.boxWidth, c.boxHeight), c.want)
        << c.textWidth << "x" << c.textHeight << " in " << c.boxWidth << "x" << c.boxHeight;
  }
  struct Error {
    double height, width;
    ErrorPictureSize want;
  };
  for (const auto& c : std::vector<Error>{{263, 225, ErrorPictureSize::big},
                                          {262, 224, ErrorPictureSize::medium},
                                          {400, 224, ErrorPictureSize::medium},
                                          {124, 161, ErrorPictureSize::medium},
                                          {123, 400, ErrorPictureSize::small},
                                          {400, 160, ErrorPictureSize::small}}) {
    EXPECT_EQ(errorPictureSize(c.height, c.width), c.want) << c.height << " high, " << c.width << " wide";
  }
}

class AssetColumns : public AssetsTestWindow {
 protected:
  AssetColumns() {
    auto tools = std::make_shared<FfmpegTools>(platform::process::Program::find("ffmpeg"),
                                               platform::process::Program::find("ffprobe"));
    makeService(tools, tools);
  }
};

TEST_F(AssetColumns, EachKindNamesItselfAndListsOnlyItsOwnAssets) {
  core::Locale shown("en", "GB");
  auto service = assets;
  AssetsColumnType image(AssetType::image, [service] { return service; }, [&shown] { return shown; });
  AssetsColumnType video(AssetType::video, [service] { return service; }, [&shown] { return shown; });
  EXPECT_EQ(image.getLocatorInstanceName(), core::kAssetImageColumnType);
  EXPECT_EQ(video.getLocatorInstanceName(), core::kAssetVideoColumnType);
  EXPECT_EQ(image.icon()->codePoint, 0xE3F4u);
  EXPECT_EQ(video.icon()->codePoint, 0xE41Bu);
  EXPECT_EQ(image.artifactDisplayName() + "|" + image.placeholderText(), "Image|Add image");
  EXPECT_EQ(video.artifactDisplayName() + "|" + video.placeholderText(), "Video|Add video");
  // The language is the one configured when the text is made.
  shown = core::Locale("pt", "PT");
  EXPECT_EQ(image.artifactDisplayName() + "|" + image.placeholderText(), "Imagem|Adicionar imagem");
  EXPECT_EQ(video.artifactDisplayName() + "|" + video.placeholderText(), "Vídeo|Adicionar vídeo");

  auto png = importOne(pick(testing::MediaFixtures::get().path("png"), "crest.png"));
  auto movie = importOne(pick(testing::MediaFixtures::get().path("h264.mp4"), "goal.mp4"));
  ASSERT_TRUE(png.newAsset);
  ASSERT_TRUE(movie.newAsset);
  auto names = [](const std::vector<core::ArtifactMetadata>& items) {
    std::vector<std::string> out;
    for (const auto& m : items) out.push_back(m.name());
    return out;
  };
  EXPECT_EQ(names(run([&] { return image.artifactsCategoryItems(); })), std::vector<std::string>{"crest"});
  EXPECT_EQ(names(run([&] { return video.artifactsCategoryItems(); })), std::vector<std::string>{"goal"});
}

}  // namespace
}  // namespace veltra::assets_manager
