// The asset values and the file helpers: display names, sizes, durations, states, types from content, SVG
// checks, the texts, and the private copy handed to a drag.

#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "veltra/assets_manager/file_helpers.h"
#include "veltra/core/shared/l10n/localization.h"

namespace veltra::assets_manager {
namespace {

namespace fs = std::filesystem;

TEST(AssetNames, RenameFileTakesTheSmallestFreeNumberAmongExactNames) {
  struct Case {
    std::vector<std::string> existing;
    std::string extension, wanted, expected;
  };
  std::vector<Case> cases{
      {{}, "mp4", "clip.mp4", "clip"},
      {{"clip.mp4", "clip 1.mp4", "other.png"}, "mp4", "clip.mp4", "clip 2"},
      // A gap is filled; the number after the highest is not repeated.
      {{"clip", "clip 2"}, "mp4", "clip.mp4", "clip 1"},
      {{"clip", "clip 1", "clip 2"}, "mp4", "clip", "clip 3"},
      // Names that merely start with the base take no number.
      {{"matchday.mp4", "match report.png"}, "mp4", "match.mp4", "match"},
      {{"match", "matchday"}, "png", "match.png", "match 1"},
      // Only the nine known extensions are cut from existing names.
      {{"clip.txt"}, "mp4", "clip.mp4", "clip"},
      {{"data.backup"}, "png", "data.backup.png", "data.backup 1"},
      {{"png"}, "png", "png.png", "png 1"},
      // The wanted name keeps an ending that is not its own extension, and case counts.
      {{"Clip.mp4"}, "MP4", "clip.MP4", "clip"},
      {{"clip 01"}, "mp4", "clip.mp4", "clip"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(renameFile(c.existing, c.extension, c.wanted), c.expected) << c.wanted;
  }
}

TEST(AssetNames, FormatBytesUsesPowersOfThousand) {
  std::vector<std::pair<std::int64_t, std::string>> cases{
      {-5, "0 B"},       {0, "0 B"},          {1, "1 B"},        {999, "999 B"},           {1000, "1 KB"},
      {1500, "2 KB"},    {999'999, "1000 KB"}, {1'000'000, "1 MB"}, {2'500'000, "3 MB"}, {4'000'000'000LL, "4 GB"},
      {1'000'000'000'000LL, "1 TB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatBytes(bytes), text) << bytes;
}

TEST(AssetNames, ALineOfAStyleIsItsSizeTimesItsHeightScaledAndRoundedUp) {
  struct Case {
    double size, height;
    std::optional<double> scale;
    double lines;
  };
  const Case cases[] = {
      {14, 1.43, std::nullopt, 21},  // 20.02 up
      {16, 1.5, std::nullopt, 24},   // whole already
      {16, 1.5, 1.25, 30},
      {14, 1.43, 1.5, 31},           // 30.03 up
      {10, 1.1, std::nullopt, 11},   // 11.000000000000002 in doubles: still 11
      {12, 1.0, 0.0, 12},            // no scaling when none is set
      {11, 1.45, 2.0, 32},           // 31.9 up
  };
  for (const auto& c : cases) {
    core::TextStyle style;
    style.fontSize = c.size;
    style.height = c.height;
    EXPECT_EQ(textStyleHeight(style, c.scale), c.lines) << c.size << " x " << c.height << " x " << c.scale.value_or(-1);
  }
}

TEST(AssetNames, DurationsRoundTripAndParseTheColonForms) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::int64_t> micros;
  };
  std::vector<Case> cases{{"5.5", 5'500'000},
                          {"2:05.5", 125'500'000},
                          {"1:02:05.500000", 3'725'500'000LL},
                          {"1:02:03.500000", 3'723'500'000LL},
                          {"03.250000", 3'250'000},
                          {std::nullopt, std::nullopt},
                          {"", std::nullopt},
                          {"abc", std::nullopt},
                          {"1:2:3:4", std::nullopt},
                          {"5s", std::nullopt},
                          // Past 64 bits of microseconds: refused, never wrapped.
                          {"9999999999:00:00", std::nullopt},
                          {"1e300", std::nullopt},
                          {"-1e300", std::nullopt},
                          {"1e400", std::nullopt},
                          {"99999999999999999999:00:00", std::nullopt},
                          {"2562047788:00:54.775808", std::nullopt},
                          {"-2562047789:00:00", std::nullopt},
                          {"2562047788:00:54.775807", std::numeric_limits<std::int64_t>::max()}};
  for (const auto& c : cases) EXPECT_EQ(parseDuration(c.text), c.micros) << c.text.value_or("<none>");
  for (std::int64_t micros : {0LL, 65'250'000LL, 3'725'500'001LL, 36'000'000'000LL}) {
    EXPECT_EQ(parseDuration(formatDuration(micros)), micros);
  }
  EXPECT_EQ(formatDuration(65'250'000), "0:01:05.250000");
  EXPECT_EQ(formatDuration(1'400'000), "0:00:01.400000");
}

TEST(AssetValues, StatePathsOwnersAndEquality) {
  EXPECT_EQ(deriveState(true, false), AssetState::local);
  EXPECT_EQ(deriveState(true, true), AssetState::both);
  EXPECT_EQ(deriveState(false, true), AssetState::remote);
  EXPECT_EQ(deriveState(false, false), AssetState::otherDevice);

  Asset video;
  video.type = AssetType::video;
  video.contentHash = "D";
  video.extension = "MOV";
  EXPECT_EQ(video.assetFilePath(), "assets/D.MOV");
  EXPECT_EQ(video.thumbnailFilePath(), "thumbnails/D_thumbnail.jpeg");
  Asset image = video;
  image.type = AssetType::image;
  EXPECT_EQ(image.thumbnailFilePath(), image.assetFilePath());

  AssetsManagerLocalizations en(false), pt(true);
  EXPECT_EQ((Owner{Tsid(1), "", std::string("zeta")}).initial(en), "Z");
  EXPECT_EQ((Owner{Tsid(1), "", std::string("")}).initial(en), "U");
  EXPECT_EQ((Owner{Tsid(1), "", std::nullopt}).initial(pt), "D");
  EXPECT_EQ((Owner{Tsid(1), "émile", std::nullopt}).initial(en), "É");
  EXPECT_EQ((Owner{Tsid(1), "", std::string("ñúñez")}).initial(pt), "Ñ");
  EXPECT_EQ((Owner{Tsid(1), "First", std::nullopt}).fullName(), "First");
  EXPECT_EQ((Owner{Tsid(1), "First", std::string("")}).fullName(), "First ");
  EXPECT_EQ(Owner::unknown(pt).id, Tsid(-1));

  Asset a = video;
  a.importationDate = core::currentDateTime();
  Asset b = a;
  b.importationDate = a.importationDate + std::chrono::hours(5);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.copyWith(), a);
  Asset withCoordinate = a.copyWith(Tsid(77));
  EXPECT_EQ(withCoordinate.copyWith().coordinateId, Tsid(77));
  EXPECT_NE(withCoordinate, a);
  EXPECT_FALSE(a.dto().coordinateId.has_value());
}

TEST(AssetTexts, LanguagesStatesAndErrorMessages) {
  EXPECT_TRUE(lookupAssetsManagerLocalizations(core::Locale("pt", "BR"))->portuguese());
  EXPECT_FALSE(lookupAssetsManagerLocalizations(core::Locale("en", "US"))->portuguese());
  EXPECT_THROW(lookupAssetsManagerLocalizations(core::Locale("es")), core::UnsupportedLocaleError);
  AssetsManagerLocalizations en(false), pt(true);
  EXPECT_EQ(en.stateName(AssetState::both), "Local e Remote");
  EXPECT_EQ(pt.stateName(AssetState::both), "Local e Remoto");
  EXPECT_EQ(pt.userMessage(AssetsManagerErrorType::existingAsset, "a.png", AssetType::image, "b.png"),
            "A Imagem chamada \"b.png\" já está disponível. Utilize o ficheiro existente de nome \"a.png\".");
  EXPECT_EQ(pt.userMessage(AssetsManagerErrorType::existingAsset, "a.mp4", AssetType::video, "b.mp4"),
            "O Vídeo chamado \"b.mp4\" já está disponível. Utilize o ficheiro existente de nome \"a.mp4\".");
  EXPECT_EQ(en.userMessage(AssetsManagerErrorType::thumbnailNotCreated, std::nullopt, std::nullopt, "x.mp4"),
            "[x.mp4]: Thumbnail not created");
  EXPECT_EQ(en.userMessage(AssetsManagerErrorType::assetNotDeleted, std::nullopt, std::nullopt, std::nullopt, 3),
            "Error trying to delete files.");
  EXPECT_EQ(en.userMessage(AssetsManagerErrorType::assetNotUploaded, "p.png"), "[p.png]: Error trying to upload file.");
  EXPECT_STREQ(AssetsManagerError(AssetsManagerErrorType::assetNotRenamed, "no right").what(),
               "AssetsManagerError(type: AssetsManagerErrorType.assetNotRenamed, message: no right)");
  // The count of a removal question in the locale's short number form.
  EXPECT_EQ(en.deleteFileDescription(1, "kick"), "Are you sure you want to delete \"kick\"?");
  EXPECT_EQ(en.deleteFileDescription(3, "kick"), "Are you sure you want to delete these 3 files?");
  EXPECT_EQ(en.deleteFileDescription(1500, "kick"), "Are you sure you want to delete these 1.5K files?");
  EXPECT_EQ(pt.deleteFileDescription(1500, "kick"), "Tem a certeza que pretende eliminar estes 1,5\u00A0mil ficheiros?");
  EXPECT_EQ(en.notAllFilesDeleted(2, 3),
            "2 of 3 selected files were deleted. The remaining files could not be deleted due to errors.");
  EXPECT_EQ(en.notAllFilesDeleted(1200, 2000),
            "1.2K of 2K selected files were deleted. The remaining files could not be deleted due to errors.");
  EXPECT_EQ(en.filesDeleted(1500), "1.5K files deleted successfully");
  // Portuguese takes the singular for 0 as well as for 1, English for 1 only.
  EXPECT_EQ(pt.errorTryingToDelete(0), "Erro ao tentar eliminar ficheiro.");
  EXPECT_EQ(en.errorTryingToDelete(0), "Error trying to delete files.");
  EXPECT_EQ(pt.filesDeleted(0), "Ficheiro eliminado com sucesso");
  EXPECT_EQ(en.filesDeleted(0), "0 files deleted successfully");
  EXPECT_EQ(pt.filesDeleted(2), "2 ficheiros eliminados com sucesso");
  EXPECT_EQ(pt.deleteFileDescription(0, "kick"), "Tem a certeza que pretende eliminar \"kick\"?");
  EXPECT_EQ(pt.notAllFilesDeleted(1, 3),
            "Foi eliminado 1 dos 3 ficheiros selecionados.  Os restantes ficheiros não puderam ser apagados devido a "
            "erros.");
}

class ScratchFolder : public ::testing::Test {
 protected:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "assets_test_XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    dir = mkdtemp(name.data());
  }
  ~ScratchFolder() override { fs::remove_all(dir); }
  std::string write(const std::string& name, const std::string& bytes) {
    auto path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir;
};

using FileTypes = ScratchFolder;

std::vector<std::uint8_t> bytesOf(std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

TEST_F(FileTypes, SignaturesDecideBeforeTheNameAndMapBackToTheTableExtension) {
  struct Case {
    std::string header, path;
    std::optional<std::string> mime;
    std::optional<AssetType> type;
  };
  std::string ftyp = std::string("\0\0\0\x18", 4) + "ftyp";
  std::vector<Case> cases{
      {"\xFF\xD8\xFF\xE0", "photo.mp4", "image/jpeg", AssetType::image},
      {"\x89PNG\r\n\x1A\n\0\0\0\0", "a.mp4", "image/png", AssetType::image},
      {"GIF89a", "a", "image/gif", AssetType::image},
      {std::string("RIFF\0\0\0\0WEBP", 12), "a.bin", "image/webp", AssetType::image},
      {ftyp + "qt  ", "clip.png", "video/quicktime", AssetType::video},
      {ftyp + "isom", "clip", "video/mp4", AssetType::video},
      {ftyp + "mp42", "clip.mov", "video/mp4", AssetType::video},
      {ftyp + "M4A ", "song.mp4", "audio/mp4", std::nullopt},
      // No signature: the name's extension, any case.
      {"<svg xmlns=", "logo.SVG", "image/svg+xml", std::nullopt},
      {"hello", "notes.JPG", "image/jpeg", AssetType::image},
      {"hello", "notes.tiff", "image/tiff", std::nullopt},
      {"hello", "notes", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookupMimeType(c.path, bytesOf(c.header)), c.mime) << c.path;
    EXPECT_EQ(getAssetType(bytesOf(c.header), c.path), c.type) << c.path;
  }
  EXPECT_EQ(extensionFromMime("image/jpeg"), "jpe");
  EXPECT_EQ(extensionFromMime("video/quicktime"), "mov");
  EXPECT_EQ(extensionFromMime("image/svg+xml"), "svg");
  EXPECT_EQ(extensionFromMime("x/unknown"), "x/unknown");
  EXPECT_EQ(getFileFormatForExtension("JPG"), "image/jpeg");
  EXPECT_EQ(getFileFormatForExtension("mov"), "video/quicktime");
  EXPECT_FALSE(getFileFormatForExtension("tiff").has_value());
}

TEST_F(FileTypes, SvgThatReachesOutsideItselfOrDeclaresEntitiesIsRefused) {
  struct Case {
    std::string body;
    bool refused;
  };
  std::vector<Case> cases{
      {"<svg xmlns='http://www.w3.org/2000/svg'><rect width='4' height='4' fill='url(#g)'/></svg>", false},
      {"<svg><use href=\"#a\"/><image href='data:image/png;base64,AAAA'/></svg>", false},
      {"<svg><image href='file:///etc/passwd'/></svg>", true},
      {"<svg><image xlink:href = \"http://example.invalid/x.png\"/></svg>", true},
      {"<svg><style>@import 'http://x/y.css';</style></svg>", true},
      {"<svg><rect style='fill:url(http://x/p)'/></svg>", true},
      {"<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaa'><!ENTITY b '&a;&a;'>]><svg>&b;</svg>", true},
      {"plain text", true},
  };
  for (const auto& c : cases) {
    auto path = write("x.svg", c.body);
    EXPECT_EQ(svgContentProblem(path).has_value(), c.refused) << c.body;
  }
  auto big = write("big.svg", "<svg>" + std::string(2000, ' ') + "</svg>");
  EXPECT_TRUE(svgContentProblem(big, 1000).has_value());
}

using DragOut = ScratchFolder;

TEST_F(DragOut, TheDragGetsAPrivateCopyUnderAPlainNameNeverTheStoredFile) {
  auto stored = write("stored.png", "PNGDATA");
  struct Case {
    std::string shown, expectedName;
  };
  std::vector<Case> cases{{"match.png", "match.png"},
                          {"../../escape.png", "_.._escape.png"},
                          {"a/b.png", "a_b.png"},
                          {std::string("nul\0x.png", 9), "nul_x.png"},
                          {"..", "file"},
                          {std::string(300, 'n') + ".png", std::string(251, 'n') + ".png"}};
  for (const auto& c : cases) {
    std::string uri = createDragFileUri(stored, c.shown);
    char* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    ASSERT_NE(path, nullptr) << uri;
    fs::path copy(path);
    g_free(path);
    EXPECT_EQ(copy.filename().string(), c.expectedName);
    EXPECT_EQ(copy.parent_path().parent_path(), fs::path(g_get_tmp_dir()));
    EXPECT_EQ(copy.parent_path().filename().string().rfind("am_drag_", 0), 0u);
    EXPECT_EQ((fs::status(copy.parent_path()).permissions() & fs::perms::all), fs::perms::owner_all);
    // Changing the handed-out file leaves the stored one as it was.
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << "CHANGED";
    EXPECT_EQ(getDragFileBytes(stored), bytesOf("PNGDATA"));
    fs::remove_all(copy.parent_path());
  }
  EXPECT_THROW(createDragFileUri((dir / "missing.png").string(), "x.png"), std::system_error);
}

}  // namespace
}  // namespace veltra::assets_manager
