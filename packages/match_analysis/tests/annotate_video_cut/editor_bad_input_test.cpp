// Bad input reaching the editor: damaged stored data, refused writes and impossible values each give a clear
// message, and model, scene and rows keep what they had.

#include "annotate_video_cut/editor_fixture.h"

namespace veltra::match_analysis::annotate {
namespace {

using testing::EditorFixture;
using K = AnnotateVideoCutStateKind;
using persistence::AnnotationType;
using namespace std::chrono_literals;

class EditorBadInput : public EditorFixture {
 protected:
  std::string cutCondition() const { return "id = " + std::to_string(cutId.toLong()); }
};

TEST_F(EditorBadInput, DamagedStoredDataOpensWithAMessageAndIsKept) {
  struct Case {
    const char* name;
    std::function<void()> store;
    K opened;
    std::function<void()> check;
  };
  Annotation unreadable;
  std::vector<Case> cases{
      {"damaged chroma-key JSON",
       [&] {
         plainStatement("UPDATE match_analysis__video_cuts SET metadata = '{\"chromaKeyConfig\": {\"targetColor\": "
                        "\"green\"}}' WHERE " + cutCondition());
       },
       K::UnableToLoadVideoCut,
       [&] {
         EXPECT_EQ(bloc->state().message, "Unable to open the video cut. Please try again.");
         EXPECT_TRUE(bloc->state().isLoading());
         auto rows = sql("SELECT metadata FROM match_analysis__video_cuts WHERE " + cutCondition());
         EXPECT_NE(rows.rows.at(0).text("metadata")->find("green"), std::string::npos) << "left as it was";
       }},
      {"annotation metadata the scene cannot read",
       [&] { unreadable = annotation(cutId, 0, AnnotationType::arrow); },
       K::VideoCutAnnotationsLoaded,
       [&] {
         EXPECT_NE(model().annotation(unreadable.id), nullptr) << "the row stays in the model";
         EXPECT_FALSE(sceneIds().count(unreadable.id)) << "but cannot be drawn";
         EXPECT_EQ(storedAnnotations().size(), 1u);
       }},
      {"overlapping pauses stored by another device",
       [&] {
         annotation(cutId, 0, AnnotationType::pause, 1000ms, 3000ms);
         annotation(cutId, 1, AnnotationType::pause, 2000ms, 4000ms);
       },
       K::ExistOverllapedPauseAnnotations,
       [&] {
         EXPECT_EQ(bloc->state().type(), core::SnackBarType::info);
         EXPECT_EQ(model().annotationsByType(AnnotationType::pause).size(), 2u);
       }},
  };
  auto project = run([&] { return ma->getAllProjects(); }).at(0);
  auto file = run([&] { return ma->getProjectVideoFiles(project.id); }).at(0);
  for (const auto& c : cases) {
    cutId = newCut(project.id, file.id, 0s, 20s, std::nullopt, std::nullopt, c.name).id;
    auto handedOver = run([&] { return ma->getVideoCut(cutId); });
    c.store();
    openEditor(handedOver);
    EXPECT_EQ(bloc->state().kind, c.opened) << c.name << ": " << bloc->state().typeName();
    c.check();
    closeEditor();
    if (HasFailure()) {
      ADD_FAILURE() << "failed at: " << c.name;
      return;
    }
  }
}

TEST_F(EditorBadInput, EveryRefusedWriteShowsItsMessageAndLosesNothing) {
  auto a = storedArrow(0, 1s, 3s, "A"), b = storedArrow(1024, 4s, 6s, "B"), later = storedArrow(2048, 12s, 14s, "later");
  auto pause = annotation(cutId, 3000, AnnotationType::pause, 8000ms, 10000ms);
  auto group = run([&] { return ma->createAnnotationGroup({b.id}, "G", 4096, cutId); }).createdAnnotationGroup;
  openEditor();
  ASSERT_EQ(bloc->state().kind, K::VideoCutAnnotationsLoaded);
  for (const char* table : {"match_analysis__annotations", "match_analysis__annotations_groups", "match_analysis__video_cuts"}) {
    for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
      plainStatement(std::string("CREATE TRIGGER refuse_") + op + "_" + table + " BEFORE " + op + " ON " + table +
                     " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
  }
  const std::string operation = "Unable to complete operation on annotation. Please try again.";
  struct Case {
    const char* name;
    std::function<void()> act;
    K expected;
    std::string text;
  };
  std::vector<Case> cases{
      {"add", [&] { addDrawn(drawnArrow()); }, K::UnableToAddAnnotation, operation},
      {"update",
       [&] {
         UpdateAnnotation e = withGame(UpdateAnnotation{});
         e.id = a.id;
         e.end = 5s;
         send(e);
       },
       K::UnableToUpdateAnnotation, operation},
      {"duplicate",
       [&] {
         DuplicateAnnotation e = withGame(DuplicateAnnotation{});
         e.id = a.id;
         e.playbackController = controller;
         send(e);
       },
       K::UnableToDuplicateAnnotation, operation},
      {"remove",
       [&] {
         RemoveAnnotation e = withGame(RemoveAnnotation{});
         e.id = a.id;
         send(e);
       },
       K::UnableToRemoveAnnotation, operation},
      {"group",
       [&] {
         selectAnnotations({a.id, later.id});
         send(AddAnnotationGroup{});
       },
       K::UnableToGroupAnnotations, "Unable to group annotations"},
      {"join a group",
       [&] {
         selectAnnotations({a.id});
         AssociateAnnotationsToAnnotationGroup e;
         e.groupId = group.id;
         send(e);
       },
       K::UnableToAssociatedAnnotationsToGroup, "Unable to associate annotations to group."},
      {"rename",
       [&] {
         selectAnnotations({a.id});
         send(StartEditingTimelineItemName{});
         EditTimelineItemName e;
         e.name = "renamed";
         send(e);
       },
       K::UnableToRenameElement, "Unable to rename element"},
      {"reorder",
       [&] {
         UpdateTimelineItemOrderEvent e;
         e.id = later.id;
         e.newIndex = 0;
         send(e);
       },
       K::UnableToUpdateAnnotation, operation},
      {"pause add",
       [&] {
         seekTo(15s);
         AddPauseAnnotation e;
         e.playbackController = controller;
         send(e);
       },
       K::UnableToAddPauseAnnotation, "Unable to add pause annotation"},
      {"pause deletion",
       [&] {
         select({{pause.id, TimelineItemType::annotation}});
         send(withGame(RemoveSelectedTimelineItems{}));
       },
       K::UnableToRemoveAnnotation, operation},
      {"trim",
       [&] {
         TrimVideoCut e = withGame(TrimVideoCut{});
         e.start = 2s;
         e.end = 10s;
         send(e);
       },
       K::UnableToUpdateAnnotation, operation},
  };
  for (const auto& c : cases) {
    c.act();
    EXPECT_EQ(bloc->state().kind, c.expected) << c.name << ": " << bloc->state().typeName();
    EXPECT_EQ(bloc->state().message, c.text) << c.name;
    EXPECT_EQ(bloc->state().type(), core::SnackBarType::error) << c.name;
    expectAgreement(c.name);
  }
  EXPECT_EQ(start(later.id), Duration(12s)) << "the shift after the refused pause deletion was not kept";
  auto* drawn = game->getAnnotationById(later.id);
  ASSERT_NE(drawn, nullptr);
  EXPECT_DOUBLE_EQ(drawn->startAt(), 12.0) << "and the scene shows it where it is stored";
  EXPECT_EQ(model().videoCut().end, Duration(20s));
}

// The row is stored before the picture is sought: when the seek then fails, the new annotation must still have
// its timeline row, or it is drawn and stored with no way to reach it from the timeline.
TEST_F(EditorBadInput, AnAddWhoseSeekFailsAfterTheStoreKeepsTheRowInModelAndScene) {
  auto a = storedArrow(0, 1s, 3s, "A");
  openEditor();
  ASSERT_EQ(bloc->state().kind, K::VideoCutAnnotationsLoaded);
  struct Case {
    const char* name;
    std::function<void()> act;
    K expected;
  };
  std::vector<Case> cases{
      {"add", [&] { addDrawn(drawnArrow(2s, 4s)); }, K::UnableToAddAnnotation},
      {"duplicate",
       [&] {
         DuplicateAnnotation e = withGame(DuplicateAnnotation{});
         e.id = a.id;
         e.playbackController = controller;
         send(e);
       },
       K::UnableToDuplicateAnnotation},
  };
  player->failSeeks = true;
  for (const auto& c : cases) {
    auto before = storedAnnotations().size();
    c.act();
    EXPECT_EQ(bloc->state().kind, c.expected) << c.name << ": " << bloc->state().typeName();
    EXPECT_EQ(storedAnnotations().size(), before + 1) << c.name << ": the row was stored";
    expectAgreement(c.name);
  }
}

TEST_F(EditorBadInput, ImpossibleValuesAreRefusedWithAMessage) {
  auto a = storedArrow(0, 1s, 3s, "A");
  auto pause = annotation(cutId, 1, AnnotationType::pause, 8000ms, 10000ms);
  openEditor();
  struct Case {
    const char* name;
    std::function<void()> act;
    K expected;
  };
  std::vector<Case> cases{
      {"a pause ending before it starts",
       [&] {
         UpdateAnnotation e = withGame(UpdateAnnotation{});
         e.id = pause.id;
         e.start = 9s;
         e.end = 7s;
         send(e);
       },
       K::UnableToUpdateAnnotation},
      {"an annotation ending before it starts",
       [&] {
         UpdateAnnotation e = withGame(UpdateAnnotation{});
         e.id = a.id;
         e.start = 3s;
         e.end = 1s;
         send(e);
       },
       K::UnableToUpdateAnnotation},
      {"a 10,000-character name",
       [&] {
         selectAnnotations({a.id});
         send(StartEditingTimelineItemName{});
         EditTimelineItemName e;
         e.name = std::string(10000, 'x');
         send(e);
       },
       K::UnableToRenameElement},
      {"a description that is not UTF-8 text",
       [&] {
         UpdateVideoCutDescription e;
         e.description = "Press \xff\xfe high";
         send(e);
       },
       K::InvalidVideoCutDescription},
  };
  {
    UpdateVideoCutDescription first;
    first.description = "First half";
    send(first);
  }
  ASSERT_EQ(model().videoCut().description, "First half");
  for (const auto& c : cases) {
    c.act();
    EXPECT_EQ(bloc->state().kind, c.expected) << c.name << ": " << bloc->state().typeName();
    EXPECT_FALSE(bloc->state().message.empty()) << c.name;
    expectAgreement(c.name);
  }
  EXPECT_EQ(model().annotation(pause.id)->endDuration, Duration(10s));
  EXPECT_EQ(model().annotation(a.id)->name, "A");
  EXPECT_EQ(bloc->state().message, "The description was not saved: it is not valid UTF-8 text.");
  EXPECT_EQ(model().videoCut().description, "First half");
  EXPECT_EQ(run([&] { return ma->getVideoCut(cutId); })->description, "First half") << "the stored one is kept";
}

TEST_F(EditorBadInput, AMissingVideoLeavesTheVideoInformationUnknown) {
  openEditor();
  // The cut's video as this device would find it, were the file there.
  auto missing = PlayableVideoCut::make(model().videoCut(), false, assets_manager::AssetLocation{true, "/nonexistent/match.mp4"});
  AnnotateVideoCutBloc::Options options;
  options.videoInfo = std::make_shared<VideoInfoServiceImpl>(platform::process::Program::find("ffprobe"));
  std::shared_ptr<AnnotateVideoCutBloc> other;
  {
    platform::async::Loop::Scope scope(host.loop);
    other = AnnotateVideoCutBloc::create(nullptr, missing, ma, options);
    other->send(LoadVideoCutAnnotations{});
    other->send(LoadVideoInfo{});
  }
  drive([&] { return other->runningHandlers() == 0; });
  EXPECT_TRUE(other->state().is(K::VideoCutAnnotationsLoaded));
  EXPECT_FALSE(other->model().videoInfo());
  {
    platform::async::Loop::Scope scope(host.loop);
    auto closing = other->close();
    drive([&] { return closing.isCompleted(); });
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
