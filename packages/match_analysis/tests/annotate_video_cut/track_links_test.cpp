#include <gtest/gtest.h>

#include "annotate_video_cut/models/track_linked_annotations_registry.h"

namespace veltra::match_analysis::annotate {
namespace {

using platform::tsid::Tsid;
using Registry = TrackLinkedAnnotationsRegistry;

TEST(TrackLinkedAnnotationsRegistryTest, ChangesGiveNewRegistriesAndEmptyTracksAreDropped) {
  Registry empty;
  auto linked = empty.link(Tsid(1), "7").link(Tsid(2), "7").link(Tsid(3), "4").link(Tsid(1), "7");
  EXPECT_TRUE(empty.isEmpty());  // untouched
  EXPECT_EQ(linked.entries(), (Registry::Entries{{"7", {Tsid(1), Tsid(2)}}, {"4", {Tsid(3)}}}));

  auto lessOne = linked.removeAnnotationFromTrack(Tsid(3), "4");
  EXPECT_EQ(lessOne.entries(), (Registry::Entries{{"7", {Tsid(1), Tsid(2)}}}));
  EXPECT_EQ(linked.entries().size(), 2u);
  EXPECT_EQ(linked.removeAnnotationFromTrack(Tsid(9), "7"), linked);
  EXPECT_EQ(linked.removeAnnotationFromTrack(Tsid(1), "99"), linked);

  auto everywhere = linked.link(Tsid(1), "4").removeAnnotation(Tsid(1));
  EXPECT_EQ(everywhere.entries(), (Registry::Entries{{"7", {Tsid(2)}}, {"4", {Tsid(3)}}}));
  EXPECT_EQ(linked.removeAnnotation(Tsid(42)), linked);
  EXPECT_TRUE(linked.removeAnnotation(Tsid(1)).removeAnnotation(Tsid(2)).removeAnnotation(Tsid(3)).isEmpty());
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
