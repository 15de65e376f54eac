// The chroma key follows every change in the model at once and is stored once, half a second after the last
// change of a burst; a change made just before the editor closes is stored, not dropped.

#include "annotate_video_cut/editor_fixture.h"
#include "veltra/persistence/data_sources/service.h"

namespace veltra::match_analysis::annotate {
namespace {

using testing::EditorFixture;
using K = AnnotateVideoCutStateKind;
using namespace std::chrono_literals;

class EditorChromaKey : public EditorFixture {
 protected:
  // Counts the stores of the cut row as the broker announces them.
  void countCutWrites() {
    platform::async::Loop::Scope scope(host.loop);
    counter = std::make_unique<persistence::data_sources::SynchronizationEventListener>(
        host.broker, [this](const persistence::TableUpdateEventData&) { ++cutWrites; },
        std::set<persistence::SchemaEntity>{persistence::SchemaEntity::maVideoCuts}, "test", "cut_writes");
  }
  std::optional<ChromaKeyConfig> storedConfig() { return run([&] { return ma->getVideoCut(cutId); })->chromaKeyConfig; }
  void threshold(double value) {
    UpdateChromaKeyConfig change;
    change.threshold = value;
    send(change);
  }
  void advance(std::chrono::milliseconds d) {
    {
      platform::async::Loop::Scope scope(host.loop);
      host.loop.advance(d);
    }
    settle();
  }
  std::unique_ptr<persistence::data_sources::SynchronizationEventListener> counter;
  int cutWrites = 0;
};

TEST_F(EditorChromaKey, TenChangesWithinABurstGiveOneStoreHalfASecondAfterTheLast) {
  openEditor();
  countCutWrites();
  // The preview switch alone makes no configuration.
  UpdateChromaKeyConfig preview;
  preview.showPreview = true;
  send(preview);
  EXPECT_FALSE(model().chromaKeyConfig());

  for (int i = 1; i <= 10; ++i) {
    threshold(i / 100.0);
    EXPECT_DOUBLE_EQ(model().chromaKeyConfig()->threshold, i / 100.0) << "the model follows at once";
    advance(30ms);
  }
  // 300 ms have passed since the first; the last was 30 ms ago.
  EXPECT_EQ(cutWrites, 0);
  advance(469ms);
  EXPECT_EQ(cutWrites, 0) << "499 ms after the last change";
  advance(1ms);
  EXPECT_EQ(cutWrites, 1);
  auto stored = storedConfig();
  ASSERT_TRUE(stored);
  EXPECT_DOUBLE_EQ(stored->threshold, 0.10);
  EXPECT_EQ(stored->targetColor, chromaKeyStartingConfig().targetColor) << "started from the light green";
  EXPECT_DOUBLE_EQ(stored->smoothness, 0.1);
  EXPECT_FALSE(stored->showPreview);

  // The preview flag alone is never stored; the same key colour stores nothing.
  send(preview);
  UpdateChromaKeyConfig sameColour;
  sameColour.targetColor = stored->targetColor;
  send(sameColour);
  advance(2s);
  EXPECT_EQ(cutWrites, 1);
}

TEST_F(EditorChromaKey, AChangeJustBeforeClosingIsStored) {
  openEditor();
  threshold(0.3);
  advance(100ms);
  closeEditor();
  settle();
  auto stored = storedConfig();
  ASSERT_TRUE(stored) << "the pending store ran at close";
  EXPECT_DOUBLE_EQ(stored->threshold, 0.3);
}

TEST_F(EditorChromaKey, TheStoredKeyIsLoadedWithThePreviewOffAndAFailedStoreIsReported) {
  ChromaKeyConfig config{persistence::Color::fromArgb(0xFF00FF00), 0.2, 0.3, true};
  run([&] { return ma->updateVideoCutChromaKeyConfig(config, cutId); });
  openEditor();
  ASSERT_TRUE(model().chromaKeyConfig());
  EXPECT_DOUBLE_EQ(model().chromaKeyConfig()->threshold, 0.2);
  EXPECT_FALSE(model().chromaKeyConfig()->showPreview);

  // The cut row refuses writes from now on.
  plainStatement(
      "CREATE TRIGGER refuse_cut_writes BEFORE UPDATE ON match_analysis__video_cuts BEGIN "
      "SELECT RAISE(ABORT, 'refused'); END");
  threshold(0.5);
  advance(500ms);
  EXPECT_TRUE(bloc->state().is(K::UnableToSaveVideoCutChanges));
  EXPECT_EQ(bloc->state().type(), core::SnackBarType::error);
  EXPECT_DOUBLE_EQ(model().chromaKeyConfig()->threshold, 0.5) << "the change is kept to store again";
  UpdateVideoCutDescription description;
  description.description = "Pressing high";
  send(description);
  EXPECT_TRUE(bloc->state().is(K::UnableToSaveVideoCutChanges));
  EXPECT_EQ(model().videoCut().description, "");
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
