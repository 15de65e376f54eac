#pragma once
// The exchanged JSON form of an annotation row (identifiers as decimal text, durations in microseconds, the
// metadata object itself, the kind by its member name), and the split of a cut's annotations into pauses and drawn
// annotations.

#include <vector>

#include "veltra/persistence/tables/match_analysis__annotations.h"

namespace veltra::persistence {

Json annotationToJson(const Annotation& annotation);
// Reads that form back; fails naming "Annotation" and the key.
Annotation annotationFromJson(const Json& json);

// The annotations whose kind is `pause`, in list order.
std::vector<Annotation> pauseAnnotations(const std::vector<Annotation>& annotations);
// Every other annotation: those the drawing layer draws, in list order.
std::vector<Annotation> gameAnnotations(const std::vector<Annotation>& annotations);

}  // namespace veltra::persistence
