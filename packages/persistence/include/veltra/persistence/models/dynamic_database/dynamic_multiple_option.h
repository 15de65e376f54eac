#pragma once
// An option set of the user-defined database: its own manual list of options, or the rows of another user table
// (named through an artifact reference) whose target column gives the options' texts.

#include <veltra/core/shared/models/wrapped.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/persistence/models/dynamic_database/listing_options_converter.h"

namespace veltra::persistence {

struct DynamicMultipleOptionsCompanion;
struct DynamicMultipleOptionsData;

// Whether the option's label contains `text`, both lower-cased by the full Unicode mapping, independent of the
// locale; nothing else is normalised.
bool containsIgnoreCase(const ManualListingOption& option, std::string_view text);

struct DynamicMultipleOption {
  Tsid id;
  std::string name;
  Tsid ownerId;
  std::optional<std::vector<ManualListingOption>> listingOptions;
  std::optional<Tsid> targetColumnId;
  std::optional<Tsid> targetTableReferenceId;
  std::string status = "ACTIVE";  // never absent: a missing or NULL status is "ACTIVE"

  DynamicMultipleOption(Tsid id, std::string name, Tsid ownerId,
                        std::optional<std::vector<ManualListingOption>> listingOptions = std::nullopt,
                        std::optional<std::string> status = std::nullopt,
                        std::optional<Tsid> targetColumnId = std::nullopt,
                        std::optional<Tsid> targetTableReferenceId = std::nullopt);

  // The stored row as the option-set table reads it.
  static DynamicMultipleOption fromRow(const DynamicMultipleOptionsData& row);

  // A missing name keeps the current one; the others are kept when not given and may be set to absent.
  // id, ownerId and status are always kept.
  DynamicMultipleOption copyWith(
      std::optional<std::string> name = std::nullopt,
      std::optional<core::Wrapped<std::vector<ManualListingOption>>> listingOptions = std::nullopt,
      std::optional<core::Wrapped<Tsid>> targetColumnId = std::nullopt,
      std::optional<core::Wrapped<Tsid>> targetTableReferenceId = std::nullopt) const;

  // All seven columns present, absent fields as NULL.
  DynamicMultipleOptionsCompanion toCompanion() const;

  // "DynamicMultipleOption(id: ..., name: ..., ...)".
  std::string toString() const;

  // Over id, name, ownerId, listingOptions (option by option, in order), status, targetColumnId and
  // targetTableReferenceId.
  friend bool operator==(const DynamicMultipleOption&, const DynamicMultipleOption&) = default;
  std::size_t hash() const;
};

}  // namespace veltra::persistence
