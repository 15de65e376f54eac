// The folder-hierarchies editor's state over the real dossier service: loading, refused and failed reorders that
// leave the divider as stored with a new message each time, removals of root and sub-folders, and the refresh.

#include <gtest/gtest.h>

#include "editor_bloc_support.h"
#include "veltra/dossier/manage_folders_hierarchies_bloc.h"
#include "veltra/platform/async/function_ref.h"

namespace veltra::dossier::hierarchies {
namespace {

using Kind = ManageFoldersHierarchiesStateKind;

class HierarchiesBloc : public testing::EditorBlocTest<ManageFoldersHierarchiesBloc, ManageFoldersHierarchiesState> {
 protected:
  void open(Tsid dividerId) {
    makeBloc(dossier);
    send([&] { bloc->add<ManageFoldersHierarchiesInitializer>(dividerId); },
         [&] { return state().kind == Kind::loaded || state().kind == Kind::failure; });
  }
  // "A[A1 A2] B" : the model's folders as trees, children by position.
  std::string shape() {
    const auto& divider = state().model.divider;
    if (!divider) return "<none>";
    std::function<std::string(std::optional<Tsid>)> level = [&](std::optional<Tsid> parent) {
      std::vector<DividerFolderDto> here;
      for (const auto& f : divider->allFolders) {
        if (f.parentId == parent) here.push_back(f);
      }
      std::stable_sort(here.begin(), here.end(), [](auto& a, auto& b) { return a.positionInLevel < b.positionInLevel; });
      std::string out;
      for (const auto& f : here) {
        if (!out.empty()) out += " ";
        out += f.name;
        auto below = level(f.id);
        if (!below.empty()) out += "[" + below + "]";
      }
      return out;
    };
    return level(std::nullopt);
  }
  std::string errorText() { return state().errorMessage ? state().errorMessage->message : "<none>"; }
  // Waits for a message other than `previous`.
  void expectNewError(platform::async::FunctionRef<void()> add) {
    auto before = state().errorMessage;
    send(add, [&] { return state().errorMessage != before; });
  }
};

TEST_F(HierarchiesBloc, AnUnreadableDividerFailsForGoodAndASecondInitializerIsIgnored) {
  open(Tsid(424242));
  EXPECT_EQ(state().kind, Kind::failure);
  EXPECT_EQ(errorText(), "Unable to complete operation");
  const auto seen = states->size();
  auto d = divider("Season");
  send([&] { bloc->add<ManageFoldersHierarchiesInitializer>(d.id); });
  send([&] { bloc->add<RefreshHierarchies>(); });
  EXPECT_EQ(state().kind, Kind::failure);
  EXPECT_EQ(states->size(), seen);
}

TEST_F(HierarchiesBloc, RefusedOrFailedReordersKeepTheDividerAndEachSetsANewMessage) {
  auto d = divider("Season");
  auto a = folder(d.id, "A");
  auto b = folder(d.id, "B");
  auto a1 = folder(d.id, "Plays", a.id);
  folder(d.id, "plays", b.id);
  open(d.id);
  ASSERT_EQ(shape(), "A[Plays] B[plays]");

  // A same-name sibling under the new parent.
  expectNewError([&] { bloc->add<ReorderedFolder>(a1.id, b.id, ReorderItemsInHierarchyActions::move, std::vector<Tsid>{}); });
  EXPECT_EQ(errorText(),
            "Reordering was not possible, as a folder cannot be associated as a sub-folder more than once to the same "
            "folder.");
  EXPECT_EQ(shape(), "A[Plays] B[plays]");
  const auto firstTime = state().errorMessage->time;

  // Into its own sub-folder.
  expectNewError([&] { bloc->add<ReorderedFolder>(a.id, a1.id, ReorderItemsInHierarchyActions::move, std::vector<Tsid>{}); });
  EXPECT_EQ(errorText(), "Unable to reorder, because a folder cannot be below itself in the hierarchy.");
  EXPECT_EQ(shape(), "A[Plays] B[plays]");

  // A folder deleted meanwhile by someone else.
  run([&] { return dossier->removeFolder(a1.id); });
  expectNewError([&] { bloc->add<ReorderedFolder>(a1.id, std::nullopt, ReorderItemsInHierarchyActions::move, std::vector<Tsid>{}); });
  EXPECT_EQ(errorText(), "Unable to complete operation");
  EXPECT_NE(state().errorMessage->time, firstTime);
  EXPECT_EQ(shape(), "A[Plays] B[plays]");  // the model is never changed by a failure
}

TEST_F(HierarchiesBloc, MovesAndCopiesUpdateTheModelFromTheStore) {
  auto d = divider("Season");
  auto a = folder(d.id, "A");
  auto b = folder(d.id, "B");
  auto c = folder(d.id, "C");
  auto a1 = folder(d.id, "A1", a.id);
  open(d.id);
  send([&] { bloc->add<ReorderedFolder>(c.id, std::nullopt, ReorderItemsInHierarchyActions::move, std::vector<Tsid>{c.id, a.id, b.id}); },
       [&] { return shape() == "C A[A1] B"; });
  send([&] { bloc->add<ReorderedFolder>(a1.id, b.id, ReorderItemsInHierarchyActions::copy, std::vector<Tsid>{a1.id}); },
       [&] { return shape() == "C A[A1] B[A1]"; });
  send([&] { bloc->add<ReorderedFolder>(a.id, b.id, ReorderItemsInHierarchyActions::move, std::vector<Tsid>{a1.id, a.id}); },
       [&] { return shape() == "C B[A1 A[A1]]"; });
  EXPECT_EQ(errorText(), "<none>");
  EXPECT_EQ(reread(d.id).allFolders.size(), 5u);
}

TEST_F(HierarchiesBloc, RemovingARootReloadsTheDividerAndASubFolderOnlyItsHierarchy) {
  auto d = divider("Season");
  auto a = folder(d.id, "A");
  auto a1 = folder(d.id, "A1", a.id);
  folder(d.id, "A1x", a1.id);
  auto b = folder(d.id, "B");
  folder(d.id, "B1", b.id);
  open(d.id);
  ASSERT_EQ(shape(), "A[A1[A1x]] B[B1]");

  // Made elsewhere after loading: a sub-folder removal does not read B's hierarchy again, a root removal does.
  folder(d.id, "B2", b.id);
  send([&] { bloc->add<RemoveFolder>(a1.id); }, [&] { return shape() == "A[A1x] B[B1]"; });
  send([&] { bloc->add<RemoveFolder>(a.id); }, [&] { return shape() == "A1x B[B1 B2]"; });
  EXPECT_EQ(errorText(), "<none>");

  expectNewError([&] { bloc->add<RemoveFolder>(a.id); });
  EXPECT_EQ(errorText(), "Unable to complete operation");
}

TEST_F(HierarchiesBloc, FoldersMadeElsewhereShowUpUnlessPausedAndADeletedDividerEmptiesTheModel) {
  auto d = divider("Season");
  folder(d.id, "A");
  open(d.id);
  send([&] { bloc->add<ActivateAutomaticUIUpdates>(d.id); });
  folder(d.id, "B");
  ASSERT_TRUE(pumpUntil([&] { return shape() == "A B"; }));
  send([&] { bloc->add<PauseAutomaticUIUpdates>(); });
  folder(d.id, "C");
  settle(std::chrono::milliseconds(400));
  EXPECT_EQ(shape(), "A B");
  send([&] { bloc->add<ResumeAutomaticUIUpdates>(); }, [&] { return shape() == "A B C"; });
  run([&] { return dossier->deleteDivider(d.id); });
  ASSERT_TRUE(pumpUntil([&] { return shape() == "<none>"; }));
}

TEST_F(HierarchiesBloc, RefreshReadsTheFoldersAndMessagesFollowTheConfiguredLanguage) {
  configuredLocale = core::Locale("pt", "PT");
  auto d = divider("Season");
  auto a = folder(d.id, "A");
  open(d.id);
  folder(d.id, "Z", a.id);
  send([&] { bloc->add<PauseAutomaticUIUpdates>(); });
  EXPECT_EQ(shape(), "A");
  send([&] { bloc->add<ResumeAutomaticUIUpdates>(); }, [&] { return shape() == "A[Z]"; });
  folder(d.id, "Y", a.id);
  send([&] { bloc->add<RefreshHierarchies>(); }, [&] { return shape() == "A[Z Y]"; });
  expectNewError([&] { bloc->add<ReorderedFolder>(a.id, a.id, ReorderItemsInHierarchyActions::move, std::vector<Tsid>{}); });
  EXPECT_EQ(errorText(), "Não foi possível reordenar, porque uma pasta não pode ficar abaixo de si própria na hierarquia.");
  run([&] { return dossier->removeFolder(a.id); });
  expectNewError([&] { bloc->add<RemoveFolder>(a.id); });
  EXPECT_EQ(errorText(), "Não foi possível concluir a operação");
}

}  // namespace
}  // namespace veltra::dossier::hierarchies
