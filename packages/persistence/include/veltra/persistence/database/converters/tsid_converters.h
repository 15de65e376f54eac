#pragma once
// Identifiers in JSON: as a 64-bit JSON number (change logs, events) or as decimal text (JSON columns), alone,
// in lists, matrices and maps; and the small records made mostly of identifiers.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/persistence/database/converters/json.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

using platform::tsid::Tsid;

// Decimal integer text of any length (optional sign, surrounding white space ignored), clamped to 64 bits.
// Text that is not an integer fails with JsonFormatError.
std::int64_t parseClampedInteger(const std::string& text);

struct TsidJsonConverter {
  Json toJson(Tsid id) const;
  // A JSON integer, a big integer, or decimal text.
  Tsid fromJson(const Json& json) const;
};

struct TsidStringJsonConverter {
  Json toJson(Tsid id) const;
  Tsid fromJson(const Json& json) const;  // text only
};

struct NullableTsidJsonConverter {
  Json toJson(const std::optional<Tsid>& id) const;
  std::optional<Tsid> fromJson(const Json& json) const;
};

struct NullableTsidListJsonConverter {
  Json toJson(const std::optional<std::vector<Tsid>>& ids) const;
  std::optional<std::vector<Tsid>> fromJson(const Json& json) const;
};

struct NullableTsidMatrixJsonConverter {
  Json toJson(const std::optional<std::vector<std::vector<Tsid>>>& ids) const;
  std::optional<std::vector<std::vector<Tsid>>> fromJson(const Json& json) const;
};

// Entries in their iteration order.
using IntTsidMap = std::vector<std::pair<std::int64_t, Tsid>>;
struct IntTsidMapJsonConverter {
  Json toJson(const IntTsidMap& map) const;
  IntTsidMap fromJson(const Json& json) const;
};

// Entries in their iteration order, one per identifier.
using TsidDoubleMap = std::vector<std::pair<Tsid, double>>;
struct NullableTsidDoubleMapJsonConverter {
  Json toJson(const std::optional<TsidDoubleMap>& map) const;
  std::optional<TsidDoubleMap> fromJson(const Json& json) const;
};

struct ManualListingOption {
  Tsid id;
  std::int64_t position = 0;
  std::string option;

  Json toJson() const;
  static ManualListingOption fromJson(const Json& json);
  friend bool operator==(const ManualListingOption&, const ManualListingOption&) = default;
};

struct ManualOptionListJsonConverter {
  Json toJson(const std::vector<ManualListingOption>& options) const;
  std::vector<ManualListingOption> fromJson(const Json& json) const;
};

struct ColumnMapping {
  Tsid oldColumnId;
  Tsid newColumnId;
  std::string name;
  bool system = false;

  Json toJson() const;
  static ColumnMapping fromJson(const Json& json);
  friend bool operator==(const ColumnMapping&, const ColumnMapping&) = default;
};

struct CloneMetadata {
  std::vector<ColumnMapping> columnMappings;

  Json toJson() const;
  static CloneMetadata fromJson(const Json& json);
  friend bool operator==(const CloneMetadata&, const CloneMetadata&) = default;
};

// A JSON converter over a record's own toJson() / static fromJson(json) (TsidsList, CloneMetadata, the
// structured records of the drawing modules, filter expressions).
template <class T>
struct RecordJsonConverter {
  Json toJson(const T& value) const { return value.toJson(); }
  T fromJson(const Json& json) const { return T::fromJson(json); }
};

using CloneMetadataJsonConverter = RecordJsonConverter<CloneMetadata>;

}  // namespace veltra::persistence
