// The container's operations over the real service: imports and their feedback, transfers refused offline or
// for nothing to do, progress values, the automatic upload switch, renaming and removal from this device.

#include <gtest/gtest.h>

#include "veltra/assets_manager/assets_manager_bloc.h"
#include "veltra/assets_manager/file_helpers.h"
#include "veltra/assets_manager/testing/assets_test_window.h"

namespace veltra::assets_manager {
namespace {

using testing::AssetsTestWindow;
using testing::MediaFixtures;
namespace async = platform::async;
using Kind = AssetsManagerStateKind;

class AssetsOperations : public AssetsTestWindow {
 protected:
  AssetsOperations() {
    // Transfers without a server: every request fails at once, as with no connection.
    requests = std::make_shared<ServerRequests>([] { return std::shared_ptr<platform::http::HttpClient>(); },
                                                [] { return std::shared_ptr<platform::http::HttpClient>(); });
    makeService();
  }
  ~AssetsOperations() override { shut(); }
  void shut() {
    if (!bloc) return;
    async::Loop::Scope scope(host.loop);
    sub.cancel().ignore();
    auto closing = bloc->close();
    host.loop.runUntil([&] { return closing.isCompleted(); }, std::chrono::seconds(5));
    closing.ignore();
    bloc.reset();
  }

  // A started gallery (or chooser) that follows the service's streams, with every state it emits recorded.
  AssetsManagerBloc& open(AssetsManagerBloc::Options options = {}) {
    shut();
    {
      async::Loop::Scope scope(host.loop);
      bloc = std::make_unique<AssetsManagerBloc>(std::move(options), assets);
      bloc->add<AssetsManagerInitializer>();
      bloc->add<LoadingProgress>();
      bloc->add<ChangeOnlineStatus>();
      bloc->add<ShowProgress>();
      bloc->add<ImportProgress>();
      bloc->add<UpdateUI>();
    }
    host.loop.runUntil([&] { return bloc->state().kind != Kind::initial; }, std::chrono::seconds(10));
    settle(std::chrono::milliseconds(20));
    async::Loop::Scope scope(host.loop);
    auto seen = states;
    sub = bloc->stream().listen([seen](AssetsManagerState s) { seen->push_back(std::move(s)); });
    host.loop.runUntilIdle();
    states->clear();
    return *bloc;
  }
  template <class E, class... A>
  void send(A&&... args) {
    {
      async::Loop::Scope scope(host.loop);
      bloc->add<E>(std::forward<A>(args)...);
    }
    settle(std::chrono::milliseconds(40));
  }
  Asset imported(const std::string& kind, const std::string& name) {
    auto u = importOne(pick(MediaFixtures::get().path(kind), name));
    if (!u.newAsset) throw std::runtime_error("import failed");
    return *u.newAsset;
  }
  std::vector<Kind> kinds() const {
    std::vector<Kind> out;
    for (const auto& s : *states) out.push_back(s.kind);
    return out;
  }
  // The messages raised, in order (a state that only keeps the previous one's message adds none).
  std::vector<std::string> messagesRaised() const {
    std::vector<std::string> out;
    std::optional<Message> previous;
    for (const auto& s : *states) {
      if (s.message && s.message != previous) out.push_back(s.message->message);
      previous = s.message;
    }
    return out;
  }
  std::optional<std::string> lastMessage() const {
    if (states->empty() || !states->back().message) return std::nullopt;
    return states->back().message->message;
  }

  std::unique_ptr<AssetsManagerBloc> bloc;
  std::shared_ptr<std::vector<AssetsManagerState>> states = std::make_shared<std::vector<AssetsManagerState>>();
  async::StreamSubscription sub;
};

TEST_F(AssetsOperations, TransfersOfflineOrOfNothingStartNothing) {
  Asset a = imported("png", "a.png");
  struct Case {
    std::string label;
    bool online;
    std::function<void()> send;
    std::optional<std::string> message;  // none: nothing is emitted
  };
  std::vector<Case> cases{
      {"upload offline", false, [&] { send<UploadAssets>(std::vector<Asset>{a}); },
       "The application is in offline mode."},
      {"download offline", false, [&] { send<DownloadAssets>(std::nullopt, std::vector<Tsid>{a.id}); },
       "The application is in offline mode."},
      {"sync offline", false, [&] { send<SyncAssets>(); }, "The application is in offline mode."},
      {"download of a local asset", true, [&] { send<DownloadAssets>(std::nullopt, std::vector<Tsid>{a.id}); },
       std::nullopt},
      {"upload of an unlisted asset", true, [&] { send<UploadAssets>(std::vector<Asset>{Asset{}}); }, std::nullopt},
      {"download of nothing named", true, [&] { send<DownloadAssets>(std::nullopt, std::nullopt); }, "Download error."},
  };
  for (const auto& c : cases) {
    online = c.online;
    open();
    c.send();
    if (c.message) {
      ASSERT_EQ(states->size(), 1u) << c.label;
      EXPECT_EQ(states->back().kind, Kind::gallery) << c.label;
      EXPECT_EQ(lastMessage(), c.message) << c.label;
    } else {
      EXPECT_TRUE(states->empty()) << c.label;
    }
    EXPECT_EQ(count(kAssetsTable, "uploaded_to_cloud = 1"), 0) << c.label;
  }
  // Never uploaded and not here: only the device that imported it holds the file, and a download says so.
  std::filesystem::remove(std::filesystem::path(userFolder) / a.assetFilePath());
  online = true;
  open();
  ASSERT_EQ(bloc->state().assetsList.size(), 1u);
  ASSERT_EQ(bloc->state().assetsList.front().state, AssetState::otherDevice);
  send<DownloadAssets>(std::nullopt, std::vector<Tsid>{a.id});
  ASSERT_EQ(states->size(), 1u);
  EXPECT_EQ(states->back().kind, Kind::gallery);
  EXPECT_EQ(lastMessage(), std::optional<std::string>("This file is not available. Please check another device."));
}

TEST_F(AssetsOperations, AnUploadShowsLoadingThenTheFailureAndProgressOfOneHasNoFraction) {
  Asset a = imported("png", "a.png");
  Asset b = imported("jpg", "b.jpg");
  online = true;
  open();
  send<UploadAssets>(std::vector<Asset>{b, a});
  ASSERT_FALSE(states->empty());
  // The first in the list's order is the one shown as loading.
  const auto& loading = states->front();
  EXPECT_EQ(loading.kind, Kind::loading);
  EXPECT_EQ(loading.progress, std::optional<double>(0.0));
  EXPECT_EQ(loading.loadingAssetId, std::optional<Tsid>(bloc->state().assetsList.front().id));
  EXPECT_EQ(states->back().kind, Kind::gallery);
  // Each failure is told once: the end notice repeats the text the failed transfer raised.
  // They go in the list's order, whatever the order they were named in.
  std::vector<std::string> expected;
  for (const auto& listed : bloc->state().assetsList) {
    expected.push_back("[" + listed.nameWithExtension() + "]: Error trying to upload file.");
  }
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(messagesRaised(), expected);

  // Progress values: a fraction while going, none at exactly one, and nothing for an asset not listed.
  struct Step {
    double value;
    std::optional<double> shown;
  };
  for (const Step& s : {Step{0.25, 0.25}, Step{1.0, std::nullopt}}) {
    states->clear();
    {
      async::Loop::Scope scope(host.loop);
      requests->throttled(a.id)(s.value);
    }
    settle(std::chrono::milliseconds(20));
    ASSERT_EQ(states->size(), 1u) << s.value;
    EXPECT_EQ(states->back().kind, Kind::loading);
    EXPECT_EQ(states->back().progress, s.shown) << s.value;
    EXPECT_EQ(states->back().loadingAssetId, std::optional<Tsid>(a.id));
  }
  states->clear();
  {
    async::Loop::Scope scope(host.loop);
    requests->throttled(Tsid(99999))(0.5);
  }
  settle(std::chrono::milliseconds(20));
  EXPECT_TRUE(states->empty());
}

// A list view with a search must stay as the user left it while transfers and imports end in the background.
TEST_F(AssetsOperations, TransfersAndImportsKeepTheListViewAndTheSearchText) {
  Asset a = imported("png", "a.png");
  online = true;
  auto& bloc = open();
  send<UpdateViewMode>(ViewMode::list);
  send<UpdateSearchText>(std::string("a"));
  auto png = MediaFixtures::get().path("png");
  struct Case {
    const char* label;
    std::function<void()> start;
    std::function<bool()> ended;
  };
  const std::vector<Case> cases{
      {"a failed upload", [&] { send<UploadAssets>(std::vector<Asset>{a}); },
       [&] { return bloc.state().kind == Kind::gallery && !messagesRaised().empty(); }},
      {"an import", [&] { send<ImportFiles>(std::vector<PickedFile>{pick(png, "run.png")}); },
       [&] { return bloc.state().kind == Kind::gallery && bloc.state().assetsImport; }},
      {"closing the import's feedback", [&] { send<CloseImport>(); },
       [&] { return !bloc.state().assetsImport; }},
  };
  for (const auto& c : cases) {
    states->clear();
    c.start();
    ASSERT_TRUE(pumpUntil(c.ended, std::chrono::seconds(30))) << c.label;
    ASSERT_FALSE(states->empty()) << c.label;
    for (const auto& s : *states) {
      EXPECT_EQ(s.viewMode, ViewMode::list) << c.label;
      EXPECT_EQ(s.searchText, "a") << c.label;
    }
  }
}

TEST_F(AssetsOperations, AnImportShowsItsEntriesUntilDoneAndCloseClearsThem) {
  auto& bloc = open();
  auto png = MediaFixtures::get().path("png");
  std::vector<PickedFile> files{pick(png, "Shot.PNG"), pickBytes("plain words", "notes.txt")};
  send<ImportFiles>(files);
  host.loop.runUntil([&] { return bloc.state().kind == Kind::gallery; }, std::chrono::seconds(10));
  settle(std::chrono::milliseconds(30));
  ASSERT_FALSE(states->empty());
  const auto& first = states->front();
  EXPECT_EQ(first.kind, Kind::importing);
  ASSERT_TRUE(first.assetsImport);
  ASSERT_EQ(first.assetsImport->size(), 2u);
  EXPECT_EQ((*first.assetsImport)[0].type, AssetType::image);
  EXPECT_FALSE((*first.assetsImport)[1].type);
  EXPECT_TRUE((*first.assetsImport)[0].inProgress);

  const auto& done = bloc.state();
  EXPECT_EQ(done.kind, Kind::gallery);
  ASSERT_EQ(done.assetsList.size(), 1u);
  EXPECT_EQ(done.assetsList[0].name, "Shot");
  EXPECT_TRUE(done.assetsInfoModel.owners.count(done.assetsList[0].owner.id));
  ASSERT_TRUE(done.assetsImport);
  EXPECT_EQ(done.assetsImport->back().error, AssetsManagerErrorType::unsupportedFormat);

  send<CloseImport>();
  EXPECT_FALSE(bloc.state().assetsImport);
  // Nothing to import changes nothing, whether given empty or picked and cancelled.
  states->clear();
  send<ImportFiles>(std::vector<PickedFile>{});
  send<ImportFiles>();
  EXPECT_TRUE(states->empty());
}

TEST_F(AssetsOperations, SwitchingAutomaticUploadOnWhileOnlineStartsWithTheFirstLocalAsset) {
  Asset a = imported("png", "a.png");
  online = true;
  open();
  send<ChangeSyncMode>(true);
  EXPECT_TRUE(autoSync);
  ASSERT_GE(states->size(), 2u);
  EXPECT_TRUE((*states)[0].assetsInfoModel.autoSync);
  EXPECT_EQ((*states)[1].kind, Kind::loading);
  EXPECT_EQ((*states)[1].loadingAssetId, std::optional<Tsid>(a.id));
  states->clear();
  send<ChangeSyncMode>(false);
  EXPECT_FALSE(autoSync);
  for (const auto& s : *states) EXPECT_NE(s.kind, Kind::loading);
}

TEST_F(AssetsOperations, RenamingTakesAFreeNameAndRemovalFromTheDeviceSaysSo) {
  Asset a = imported("png", "crest.png");
  Asset b = imported("jpg", "logo.jpg");
  auto& bloc = open();
  // The other asset's name is taken: the name made unique among the others is given.
  send<ChangeAssetName>(a.id, std::string("logo"));
  auto named = [&](Tsid id) {
    for (const auto& x : bloc.state().assetsList) {
      if (x.id == id) return x.name;
    }
    return std::string("<absent>");
  };
  // Waited for, not assumed done after a quiet spell: a loaded machine may take longer.
  ASSERT_TRUE(pumpUntil([&] { return named(a.id) != "crest"; }, std::chrono::seconds(30)));
  EXPECT_EQ(named(a.id), renameFile({"logo"}, "png", "logo"));
  EXPECT_NE(named(a.id), "crest");
  send<ChangeAssetName>(Tsid(123456), std::string("ghost"));
  EXPECT_EQ(named(b.id), "logo");

  states->clear();
  send<RemoveAssetFromDevice>(b, core::Locale("pt", "PT"));
  ASSERT_TRUE(pumpUntil([&] { return !messagesRaised().empty(); }, std::chrono::seconds(30)));
  ASSERT_FALSE(states->empty());
  EXPECT_EQ(messagesRaised(), std::vector<std::string>{"Ficheiro removido com sucesso."});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(userFolder) / b.assetFilePath()));
}

TEST_F(AssetsOperations, DeletingKeepsTheViewSettingsClearsTheSelectionAndSummarises) {
  Asset a = imported("png", "kick.png");
  Asset b = imported("jpg", "pass.jpg");
  Asset c = imported("svg", "shot.svg");
  auto& bloc = open();
  send<UpdateViewMode>(ViewMode::list);
  send<UpdateSearchText>(std::string("s"));
  send<AddOrRemoveReferenceToChosenAssets>(a.id, std::optional<bool>(true));
  send<AddOrRemoveReferenceToChosenAssets>(b.id, std::optional<bool>(true));
  states->clear();
  send<DeleteAssets>(std::vector<Asset>{a}, core::Locale("en", "GB"));
  host.loop.runUntil([&] { return !messagesRaised().empty(); }, std::chrono::seconds(20));
  ASSERT_EQ(bloc.state().kind, Kind::gallery);
  EXPECT_EQ(bloc.state().assetsList.size(), 2u);
  EXPECT_EQ(bloc.state().chosenAssets, std::vector<Tsid>{b.id});
  EXPECT_EQ(bloc.state().viewMode, ViewMode::list) << "a deletion keeps the list view";
  EXPECT_EQ(bloc.state().searchText, "s") << "and the search text";
  EXPECT_EQ(messagesRaised(), std::vector<std::string>{"File deleted successfully"});
  EXPECT_EQ(assetRows("status = 'DELETED'"), 1);

  states->clear();
  send<DeleteAssets>(std::vector<Asset>{b, c}, core::Locale("pt", "PT"));
  host.loop.runUntil([&] { return !messagesRaised().empty(); }, std::chrono::seconds(20));
  EXPECT_TRUE(bloc.state().assetsList.empty());
  EXPECT_TRUE(bloc.state().chosenAssets.empty());
  EXPECT_EQ(messagesRaised(), std::vector<std::string>{"2 ficheiros eliminados com sucesso"});
}

TEST_F(AssetsOperations, AnAssetInUseStaysListedAndTheMessageSaysWhy) {
  Asset a = imported("png", "crest.png");
  auto& bloc = open();
  auto coordinate = run([&] { return assets->getArtifactCoordinate(a.id); });
  ASSERT_TRUE(coordinate);
  auto doc = run([&] { return references->createArtifactCoordinate(Tsid(70), "documents", "document", "/", false); });
  run([&] { return references->createReference(coordinate->id, doc.id, core::ArtifactReferenceType::association); });
  states->clear();
  send<DeleteAssets>(std::vector<Asset>{a}, core::Locale("en", "GB"));
  host.loop.runUntil([&] { return !messagesRaised().empty(); }, std::chrono::seconds(20));
  ASSERT_EQ(bloc.state().assetsList.size(), 1u);
  auto raised = messagesRaised();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].rfind("This asset cannot be deleted because it is currently being used", 0), 0u) << raised[0];
  EXPECT_EQ(assetRows("status = 'DELETED'"), 0);
}

}  // namespace
}  // namespace veltra::assets_manager
