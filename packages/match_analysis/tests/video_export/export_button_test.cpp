// The export configuration and the button's press: when Start can be used, what is launched, and which snack bar
// the result gives.

#include <gtest/gtest.h>

#include "veltra/platform/async/test_support.h"
#include "video_export/pipeline/export_segment.h"
#include "video_export/window/export_button.h"

namespace veltra::match_analysis::video_export {
namespace {

namespace async = platform::async;

TEST(ExportConfigurationModel, StartNeedsAFolderAndANameThatStaysInIt) {
  ExportConfigurationModel m;
  EXPECT_FALSE(m.canStart());
  m.setName("   ");
  m.folderChosen("/home/u/videos");
  EXPECT_FALSE(m.canStart());
  EXPECT_FALSE(m.start());
  m.setName(" clip 1 ");
  ASSERT_TRUE(m.canStart());
  EXPECT_EQ(m.start(), (ExportConfiguration{"clip 1", "/home/u/videos"}));
  // A chooser closed without a folder keeps the first; the gallery cannot be chosen.
  m.folderChosen(std::nullopt);
  m.chooseDestination(ExportDestination::assetsManager);
  EXPECT_EQ(m.folder(), "/home/u/videos");
  EXPECT_EQ(m.destination(), ExportDestination::folder);
  ExportConfigurationModel noFolder;
  noFolder.setName("clip");
  EXPECT_FALSE(noFolder.canStart());
  for (std::string bad : {"../x", "a/b", ".", "..", "tab\there"}) {
    m.setName(bad);
    EXPECT_FALSE(m.canStart()) << bad;
    EXPECT_TRUE(m.nameProblem()) << bad;
  }
  // Input stops at 100 characters, counted as characters.
  std::string long_;
  for (int i = 0; i < 120; ++i) long_ += "\xC3\xA9";
  m.setName(long_);
  EXPECT_EQ(m.name().size(), 200u);
  EXPECT_TRUE(m.canStart());
}

// While Start cannot be used it names what it waits for: the folder first, then the name, then the name's fault.
TEST(ExportConfigurationModel, StartTellsWhatItWaitsFor) {
  struct Case {
    bool portuguese;
    std::optional<std::string> folder;
    std::string name;
    std::optional<std::string> hint;
  };
  std::string nameFault = *exportFileNameProblem("a/b", false);
  for (const auto& c : std::vector<Case>{{false, std::nullopt, "", "Select destination folder..."},
                                         {false, std::nullopt, "clip", "Select destination folder..."},
                                         {true, std::nullopt, "clip", "Selecionar pasta de destino..."},
                                         {false, "/home/u/videos", "  ", "* Mandatory field"},
                                         {true, "/home/u/videos", "", "* Campo obrigatório"},
                                         {false, "/home/u/videos", "a/b", nameFault},
                                         {false, "/home/u/videos", "clip", std::nullopt}}) {
    ExportConfigurationModel m(c.portuguese);
    m.folderChosen(c.folder);
    m.setName(c.name);
    EXPECT_EQ(m.startHint(), c.hint) << c.name;
    EXPECT_EQ(m.canStart(), !c.hint.has_value()) << c.name;
  }
}

TEST(ExportDialogTexts, BothLanguages) {
  auto en = ExportDialogTexts::forLanguage(false);
  auto pt = ExportDialogTexts::forLanguage(true);
  EXPECT_EQ(en.galleryTitle, "Export to Gallery");
  EXPECT_EQ(pt.galleryDescription, "Enviar diretamente para Galeria.");
  EXPECT_EQ(en.fileName, "File name*");
  EXPECT_EQ(pt.start, "Iniciar exportação");
  EXPECT_EQ(exportResultText(VideoExportSuccess{"/x"}, false), "Video exported");
  EXPECT_EQ(exportResultText(VideoExportCancelled{}, true), "Exportação cancelada");
  EXPECT_EQ(exportResultText(VideoExportFailure{"why"}, true), "Falha ao exportar o vídeo");
}

struct ExportButtonTest : async::testing::LoopFixture {
  std::shared_ptr<ExportMessageRouter> router = std::make_shared<ExportMessageRouter>();
  std::vector<std::string> snacks;
  std::vector<std::tuple<std::string, std::string, bool>> launches;
  bool mounted = true;
  std::optional<ExportConfiguration> chosen = ExportConfiguration{"clip 1", "/home/u/videos"};
  std::function<async::Future<std::shared_ptr<VideoExportSession>>()> sessionFor;

  ExportButtonActions actions() {
    ExportButtonActions a;
    a.openDialog = [this] { return async::Future<std::optional<ExportConfiguration>>::value(chosen); };
    a.launch = [this](std::vector<presentation::PlayableAnnotatedPtr>, std::string folder, std::string name,
                      std::optional<VideoEncoderBackend> forced) {
      launches.emplace_back(folder, name, forced.has_value());
      return sessionFor();
    };
    a.mounted = [this] { return mounted; };
    a.showSnackBar = [this](const std::string& t) { snacks.push_back(t); };
    return a;
  }
  std::shared_ptr<VideoExportSession> open(const std::string& id) { return VideoExportSession::open(router, id); }
};

TEST_F(ExportButtonTest, TheResultOfTheExportGivesTheSnackBar) {
  struct Case {
    ExportWindowMessage final;
    std::string snack;
  };
  for (const auto& c : std::vector<Case>{{ExportDoneMessage{"/home/u/videos/clip 1.mp4"}, "Video exported"},
                                         {ExportCancelledMessage{}, "Export cancelled"},
                                         {ExportErrorMessage{"FrameEncodingException: x"}, "Video export failed"}}) {
    snacks.clear();
    auto session = open("9");
    sessionFor = [&] { return async::Future<std::shared_ptr<VideoExportSession>>::value(session); };
    auto pressing = runExportFromButton(actions(), {});
    loop.runUntilIdle();
    EXPECT_TRUE(snacks.empty());
    router->dispatch("9", ExportMessageRouter::wrap("9", c.final));
    await(pressing);
    EXPECT_EQ(snacks, (std::vector<std::string>{c.snack}));
  }
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_EQ(launches[0], std::make_tuple(std::string("/home/u/videos"), std::string("clip 1"), false));
}

TEST_F(ExportButtonTest, ALaunchThatFailsIsAFailedExportAndNothingShowsOnceTheButtonIsGone) {
  sessionFor = [] {
    return async::Future<std::shared_ptr<VideoExportSession>>::failWith(SourceUnavailableException(Tsid(4)));
  };
  await(runExportFromButton(actions(), {}));
  EXPECT_EQ(snacks, (std::vector<std::string>{"Video export failed"}));

  snacks.clear();
  auto session = open("10");
  sessionFor = [&] { return async::Future<std::shared_ptr<VideoExportSession>>::value(session); };
  auto pressing = runExportFromButton(actions(), {});
  loop.runUntilIdle();
  mounted = false;
  router->dispatch("10", ExportMessageRouter::wrap("10", ExportDoneMessage{"/x.mp4"}));
  await(pressing);
  EXPECT_TRUE(snacks.empty());

  // A dialog closed without starting launches nothing.
  mounted = true;
  chosen.reset();
  launches.clear();
  await(runExportFromButton(actions(), {}));
  EXPECT_TRUE(launches.empty());
  EXPECT_TRUE(snacks.empty());
}

}  // namespace
}  // namespace veltra::match_analysis::video_export
