// Removing an annotation twice at once (a key handled twice, two views asking): the one that finds it gone fails,
// and its failure must not draw again what the other removed.

#include "annotate_video_cut/editor_fixture.h"

namespace veltra::match_analysis::annotate {
namespace {

using testing::EditorFixture;
using namespace std::chrono_literals;

class EditorRemoval : public EditorFixture {};

TEST_F(EditorRemoval, AnAnnotationRemovedTwiceAtOnceStaysGoneFromRowsModelAndScene) {
  auto a = storedArrow(0, 1s, 3s, "A"), b = storedArrow(1024, 4s, 6s, "B");
  openEditor();
  ASSERT_EQ(sceneIds(), (std::set<Tsid>{a.id, b.id}));
  {
    platform::async::Loop::Scope scope(host.loop);
    for (int i = 0; i < 2; ++i) {
      RemoveAnnotation r;
      r.game = game;
      r.id = a.id;
      bloc->send(std::move(r));
    }
  }
  settle();
  drive([&] { return true; });
  EXPECT_EQ(sceneIds(), (std::set<Tsid>{b.id}));
  expectAgreement("after the double removal");
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
