// The tags manager's state over the real service: loading, the assistant flag, the search text across a move to
// another window, failures shown once each and leaving the list as it was, and updates from elsewhere.

#include <gtest/gtest.h>

#include "veltra/platform/async/function_ref.h"
#include "veltra/tags/tags_bloc.h"
#include "veltra/tags/testing/tags_test_window.h"

namespace veltra::tags {
namespace {

class TagsBlocTest : public testing::TagsTestWindow {
 protected:
  ~TagsBlocTest() override { closeBloc(); }

  std::shared_ptr<TagsBloc> makeBloc() {
    platform::async::Loop::Scope scope(host.loop);
    auto made = std::make_shared<TagsBloc>(service, storage);
    states = std::make_shared<std::vector<TagsState>>();
    auto out = states;
    subscription = made->stream().listen([out](TagsState s) { out->push_back(std::move(s)); });
    return made;
  }
  void send(platform::async::FunctionRef<void()> add) {
    {
      platform::async::Loop::Scope scope(host.loop);
      add();
    }
    settle();
  }
  void load() {
    bloc = makeBloc();
    send([&] { bloc->add<TagsInitializer>(); });
    ASSERT_TRUE(pumpUntil([&] { return bloc->state().isLoaded(); }));
  }
  void closeBloc() {
    if (!bloc) return;
    std::optional<Future<void>> closing;
    {
      platform::async::Loop::Scope scope(host.loop);
      subscription.cancel().ignore();
      closing.emplace(bloc->close());
    }
    pumpUntil([&] { return closing->isCompleted(); });
    bloc.reset();
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& [id, t] : bloc->state().model.tags) out.push_back(t.displayName);
    std::sort(out.begin(), out.end());
    return out;
  }

  std::shared_ptr<platform::bloc::MemoryHydratedStorage> storage =
      std::make_shared<platform::bloc::MemoryHydratedStorage>();
  std::shared_ptr<TagsBloc> bloc;
  std::shared_ptr<std::vector<TagsState>> states;
  platform::async::StreamSubscription subscription;
};

TEST_F(TagsBlocTest, AnEmptyCatalogueShowsTheAssistantWhichStaysAfterTheFirstTag) {
  load();
  EXPECT_TRUE(bloc->state().showAssistant);
  EXPECT_TRUE(bloc->state().model.tags.empty());
  ASSERT_GE(states->size(), 3u);
  EXPECT_EQ((*states)[1].kind, TagsStateKind::loading);
  send([&] { bloc->add<CreateTag>("  Pressing "); });
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().model.tags.size() == 1; }));
  EXPECT_EQ(names(), std::vector<std::string>{"Pressing"});
  EXPECT_TRUE(bloc->state().showAssistant);
  EXPECT_EQ(bloc->state().model.tags.begin()->second.ownerId, user);
}

TEST_F(TagsBlocTest, EachFailureShowsTheGenericMessageAgainAndLeavesTheListAsItWas) {
  TagDto tag = newTag("Press");
  load();
  send([&] { bloc->add<CreateTag>("PRESS"); });
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().errorMessage.has_value(); }));
  auto first = *bloc->state().errorMessage;
  EXPECT_EQ(first.message, "Unable to complete operation");
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  send([&] { bloc->add<CreateTag>("press"); });
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().errorMessage->time != first.time; }));
  EXPECT_EQ(names(), std::vector<std::string>{"Press"});

  // A delete the store refuses (still referenced) and an edit by someone without the right: both shown, list kept.
  auto doc = run([&] { return references->createArtifactCoordinate(Tsid(5), "documents", "document", "/", false); });
  run([&] { return references->createReference(tag.artifactCoordinateId, doc.id); });
  auto before = bloc->state().errorMessage->time;
  send([&] { bloc->add<DeleteTag>(tag.id); });
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().errorMessage->time != before; }));
  EXPECT_EQ(names(), std::vector<std::string>{"Press"});

  user = Tsid(999);
  configuredLocale = core::Locale("pt");
  before = bloc->state().errorMessage->time;
  send([&] { bloc->add<EditTag>(tag.id, std::string("Other"), std::nullopt); });
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().errorMessage->time != before; }));
  EXPECT_EQ(bloc->state().errorMessage->message, "Não foi possível concluir a operação");
  EXPECT_EQ(names(), std::vector<std::string>{"Press"});
}

TEST_F(TagsBlocTest, EditsAndDeletesChangeTheListAndAnEmptyEditCallsNothing) {
  TagDto a = newTag("Alpha");
  TagDto b = newTag("Beta");
  load();
  send([&] { bloc->add<EditTag>(a.id, std::nullopt, std::nullopt); });
  EXPECT_FALSE(bloc->state().errorMessage.has_value());
  send([&] { bloc->add<EditTag>(a.id, std::string("Alfa"), core::Color(0xFF2296F3)); });
  ASSERT_TRUE(pumpUntil([&] { return names() == std::vector<std::string>{"Alfa", "Beta"}; }));
  EXPECT_EQ(bloc->state().model.tags.at(a.id).color, core::Color(0xFF2296F3));
  send([&] { bloc->add<DeleteTag>(b.id); });
  ASSERT_TRUE(pumpUntil([&] { return names() == std::vector<std::string>{"Alfa"}; }));
  EXPECT_EQ(count("tags__tags", "status = 'DELETED'"), 1);
}

TEST_F(TagsBlocTest, TheModelsTextNamesItsMapsAndEqualModelsHashAlike) {
  TagDto a = newTag("Alpha");
  load();
  const TagsBlocModel model = bloc->state().model;
  TagsBlocModel copy = model;
  copy.tags.at(a.id).normalizedName = "other";  // takes no part in equality
  ASSERT_EQ(copy, model);
  EXPECT_EQ(copy.hash(), model.hash());
  TagsBlocModel renamed = model;
  renamed.tags.at(a.id).displayName = "Alfa";
  EXPECT_NE(renamed.hash(), model.hash());
  EXPECT_NE(TagsBlocModel{}.hash(), model.hash());
  const std::string text = model.toString();
  EXPECT_EQ(text.rfind("TagsBlocModel(tags: {" + std::to_string(a.id.toLong()) + ": ", 0), 0u) << text;
  EXPECT_NE(text.find("displayName: Alpha"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 19), "}, hierarchies: {})") << text;
  EXPECT_EQ(TagsBlocModel{}.toString(), "TagsBlocModel(tags: {}, hierarchies: {})");
}

TEST_F(TagsBlocTest, TheSearchTextSurvivesAMoveAndTheLatestOneWins) {
  load();
  send([&] {
    bloc->add<UpdateSearchText>("ab");
    bloc->add<UpdateSearchText>("abc");
  });
  EXPECT_EQ(bloc->state().searchText, "abc");
  EXPECT_EQ(storage->read("TagsBloc"), (nlohmann::json{{"searchText", "abc"}}));
  // Another window starts from the snapshot and keeps the text across its own load.
  auto moved = std::make_shared<platform::bloc::MemoryHydratedStorage>(storage->dump());
  subscription.cancel().ignore();
  bloc.reset();
  service->closeSynchronizationEventListeners();
  storage = moved;
  bloc = makeBloc();
  EXPECT_EQ(bloc->state().kind, TagsStateKind::loaded);
  EXPECT_EQ(bloc->state().searchText, "abc");
  send([&] { bloc->add<TagsInitializer>(); });
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().isLoaded() && states->size() >= 3; }));
  EXPECT_EQ(bloc->state().searchText, "abc");
  closeBloc();
  EXPECT_FALSE(storage->read("TagsBloc").has_value());
  // A snapshot that does not read starts from the beginning.
  storage->write("TagsBloc", nlohmann::json{{"searchText", 3}});
  bloc = makeBloc();
  EXPECT_EQ(bloc->state().kind, TagsStateKind::initial);
}

TEST_F(TagsBlocTest, ChangesMadeElsewhereReplaceTheList) {
  load();
  newTag("From elsewhere");
  ASSERT_TRUE(pumpUntil([&] { return names() == std::vector<std::string>{"From elsewhere"}; }));
  EXPECT_TRUE(service->hasSynchronizationEventListener());
  closeBloc();
  EXPECT_FALSE(service->hasSynchronizationEventListener());
}

}  // namespace
}  // namespace veltra::tags
