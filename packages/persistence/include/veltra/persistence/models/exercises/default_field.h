#pragma once
// The only pitch of the exercise editor: 120 m long and 90 m wide, with fixed identifiers.

#include "veltra/persistence/tables/exercises_editor__fields.h"

namespace veltra::persistence {

// The default field's identifier (1) and its background's artifact reference identifier (2). Named for the default
// field rather than plain `fieldId` and `artifactReferenceId`: those are field names of many rows of this
// namespace, and a free function of either name would read as some row's own.
platform::tsid::Tsid defaultFieldId();
platform::tsid::Tsid defaultFieldArtifactReferenceId();
// id 1, "FIELD 1", background 2, dimensions (0, 0) to (120, 90), type "FOOTBALL".
const Field& hardCodedField();

}  // namespace veltra::persistence
