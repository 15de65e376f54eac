#pragma once
// The stored form of an option set's manual list: the digested JSONB of the options' array. One instance, shared
// by the option-set table and the reader of the multiple-options view.

#include <vector>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/converters/tsid_converters.h"

namespace veltra::persistence {

inline const DigestedJsonbConverter<std::vector<ManualListingOption>>& listingOptionsBinaryConverter() {
  static const auto converter =
      DigestedJsonbConverter<std::vector<ManualListingOption>>::fromJsonConverter(ManualOptionListJsonConverter{});
  return converter;
}

}  // namespace veltra::persistence
