#include "veltra/persistence/models/exercises/default_field.h"

namespace veltra::persistence {

platform::tsid::Tsid defaultFieldId() { return platform::tsid::Tsid(1); }

platform::tsid::Tsid defaultFieldArtifactReferenceId() { return platform::tsid::Tsid(2); }

const Field& hardCodedField() {
  static const Field field{defaultFieldId(), "FIELD 1", defaultFieldArtifactReferenceId(), Rect{0, 0, 120, 90},
                           "FOOTBALL"};
  return field;
}

}  // namespace veltra::persistence
