// The destination divider picker over the real dossier service and the window's broker: manual ticks held until the
// owner publishes (all stored or none, so a retry stores nothing twice), automatic ticks stored at once, a failed
// untick told and the divider left ticked, and the pending ticks carried across a move to another window.

#include <gtest/gtest.h>

#include "editor_bloc_support.h"
#include "veltra/dossier/destination_divider_selection_bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::dossier::destination_divider {
namespace {

using Kind = DestinationDividerSelectionStateKind;

class DividerPicker : public testing::EditorBlocTest<DestinationDividerSelectionBloc, DestinationDividerSelectionState> {
 protected:
  void open(ArtifactSelectionParameters parameters) {
    makeBloc(dossier, storage);
    send([&] { bloc->add<DestinationDividerSelectionInitializer>(parameters); }, [&] { return state().isLoaded(); });
  }
  void tick(Tsid dividerId) {
    auto before = states->size();
    send([&] { bloc->add<ChangedDividerSelection>(dividerId); }, [&] { return states->size() > before; });
  }
  // Publishes as the form's owner does, and tells how it ended.
  std::string publish(Tsid artifact, const std::string& action) {
    std::optional<Future<void>> done;
    {
      platform::async::Loop::Scope scope(host.loop);
      done.emplace(core::LocationActionsManualPersistenceBroker::instance().publish({artifact, action}));
    }
    EXPECT_TRUE(pumpUntil([&] { return done->isCompleted(); }));
    settle(std::chrono::milliseconds(60));
    if (!done->hasError()) return "ok";
    done->ignore();
    return platform::logging::errorText(done->errorPtr());
  }
  std::set<Tsid> ticked() {
    std::set<Tsid> out;
    for (const auto& [id, action] : state().model.dividerActionsByDividerId) out.insert(id);
    return out;
  }

  std::shared_ptr<platform::bloc::MemoryHydratedStorage> storage =
      std::make_shared<platform::bloc::MemoryHydratedStorage>();
};

TEST_F(DividerPicker, ManualTicksWaitForThePublishAndAFailedOneStoresNothing) {
  auto first = divider("First");
  auto second = divider("Second");
  auto third = divider("Third");
  open(ArtifactSelectionParameters::manual());
  tick(second.id);
  tick(second.id);  // twice: not pending
  tick(first.id);
  tick(second.id);
  tick(third.id);
  EXPECT_EQ(state().model.pendingDividerIds, (std::vector<Tsid>{first.id, second.id, third.id}));
  EXPECT_EQ(count("dossier__divider_to_actions"), 0);

  // The second divider is deleted before the form publishes: nothing is stored, everything stays pending.
  Tsid doc = document(5, "Template");
  run([&] { return dossier->deleteDivider(second.id); });
  EXPECT_NE(publish(doc, "instantiate"), "ok");
  EXPECT_EQ(count("dossier__divider_to_actions"), 0);
  EXPECT_EQ(state().model.pendingDividerIds.size(), 3u);

  tick(second.id);
  EXPECT_EQ(publish(doc, "instantiate"), "ok");
  EXPECT_EQ(count("dossier__divider_to_actions"), 2);
  EXPECT_TRUE(state().model.pendingDividerIds.empty());
  EXPECT_EQ(ticked(), (std::set<Tsid>{first.id, third.id}));
  EXPECT_EQ(publish(doc, "instantiate"), "ok");  // nothing pending: nothing more stored
  EXPECT_EQ(count("dossier__divider_to_actions"), 2);

  // Once closed, the picker no longer takes part.
  closeBloc();
  auto names = core::LocationActionsManualPersistenceBroker::instance().subscriberNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), std::string(kDividerSubscriberName)), 0);
}

TEST_F(DividerPicker, AutomaticTicksAreStoredAtOnceAndAFailedUntickKeepsTheTick) {
  auto first = divider("First");
  auto second = divider("Second");
  Tsid doc = document(6, "Form");
  run([&] { return dossier->insertDividerAction("instantiateOrOpen", second.id, doc); });
  open(ArtifactSelectionParameters::automatic(doc, "instantiateOrOpen"));
  EXPECT_EQ(ticked(), (std::set<Tsid>{second.id}));

  tick(first.id);
  EXPECT_EQ(ticked(), (std::set<Tsid>{first.id, second.id}));
  auto stored = run([&] { return dossier->getDividerActionsByExtModuleArtifactCoordIdAndActionIdentifier(doc, "instantiateOrOpen"); });
  EXPECT_EQ(stored.size(), 2u);
  // A publish in automatic mode succeeds and stores nothing.
  EXPECT_EQ(publish(doc, "instantiateOrOpen"), "ok");
  EXPECT_EQ(count("dossier__divider_to_actions"), 2);

  tick(first.id);
  EXPECT_EQ(ticked(), (std::set<Tsid>{second.id}));
  EXPECT_EQ(count("dossier__divider_to_actions"), 1);

  // Deleted elsewhere: the untick fails, is told, and the divider stays ticked.
  run([&] { return dossier->deleteDividerActionById(state().model.dividerActionsByDividerId.at(second.id).id); });
  tick(second.id);
  ASSERT_TRUE(state().errorMessage.has_value());
  EXPECT_EQ(state().errorMessage->message, "Unable to complete operation");
  EXPECT_EQ(ticked(), (std::set<Tsid>{second.id}));
}

TEST_F(DividerPicker, PendingTicksMoveToAnotherWindowAsCanonicalIdsAndAreDroppedOnClose) {
  auto first = divider("First");
  auto second = divider("Second");
  open(ArtifactSelectionParameters::manual());
  tick(second.id);
  tick(first.id);
  auto saved = storage->read("DestinationDividerSelectionBloc");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(*saved, (nlohmann::json{{"pendingDividerIds", {second.id.toString(), first.id.toString()}}}));
  EXPECT_EQ((*saved)["pendingDividerIds"][0].get<std::string>().size(), 13u);

  // The other window starts from the snapshot, with an unreadable entry among the ids.
  auto moved = std::make_shared<platform::bloc::MemoryHydratedStorage>(storage->dump());
  auto snapshot = *saved;
  snapshot["pendingDividerIds"].push_back("not an id");
  moved->write("DestinationDividerSelectionBloc", snapshot);
  closeBloc();
  storage = moved;
  makeBloc(dossier, storage);
  EXPECT_TRUE(bloc->restored());
  EXPECT_EQ(state().model.pendingDividerIds, (std::vector<Tsid>{second.id, first.id}));
  send([&] { bloc->add<DestinationDividerSelectionInitializer>(ArtifactSelectionParameters::manual()); },
       [&] { return state().isLoaded() && !bloc->restored(); });
  EXPECT_EQ(state().model.pendingDividerIds, (std::vector<Tsid>{second.id, first.id}));

  closeBloc();
  EXPECT_FALSE(storage->read("DestinationDividerSelectionBloc").has_value());
}

}  // namespace
}  // namespace veltra::dossier::destination_divider
