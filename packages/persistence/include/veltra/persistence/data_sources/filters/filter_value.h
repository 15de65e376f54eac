#pragma once
// Filter values: a literal, a range of two bounds, or a value resolved at run time by a named resolver. Values
// compare by value; an expression owns its value, a range its bounds.

#include <memory>
#include <optional>
#include <string>

#include "veltra/persistence/data_sources/filters/dynamic_filter_resolver.h"
#include "veltra/persistence/data_sources/filters/filter_raw_value.h"
#include "veltra/persistence/data_sources/filters/value_type.h"
#include "veltra/persistence/database/converters/json.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"

namespace veltra::persistence::data_sources {

// The type a value's raw value is promised to have. Values read from JSON promise any value; the builder makes
// text and list promises for like, isIn and isNotIn.
enum class DeclaredRawType { any, text, list };

class FilterValue;
using FilterValuePtr = std::shared_ptr<FilterValue>;
using FilterResultStream = platform::async::Stream<DynamicFilterResolverResult>;

class FilterValue : public std::enable_shared_from_this<FilterValue> {
 public:
  virtual ~FilterValue() = default;

  FilterValueKind kind() const { return kind_; }
  ValueType type() const { return type_; }
  DeclaredRawType declared() const { return declared_; }

  virtual platform::async::Future<FilterRawValue> rawValue() = 0;
  virtual FilterResultStream watchValueChanges() = 0;
  virtual platform::async::Future<FilterValuePtr> cloneIntoDataView(platform::tsid::Tsid targetCoordinateId,
                                                                    TsidMap idMap) = 0;
  virtual Json toJson() const = 0;
  virtual std::string toString() const = 0;
  virtual bool equals(const FilterValue& other) const = 0;
  virtual std::size_t hash() const = 0;

  // Any value; `op` is given when the object is the "value" of a condition, which lets older forms be read.
  static FilterValuePtr fromJson(const Json& json, std::optional<ConditionalFilterExpressionOperator> op = {});

  friend bool operator==(const FilterValue& a, const FilterValue& b) { return a.equals(b); }

 protected:
  FilterValue(FilterValueKind kind, ValueType type, DeclaredRawType declared)
      : kind_(kind), type_(type), declared_(declared) {}

 private:
  FilterValueKind kind_;
  ValueType type_;
  DeclaredRawType declared_;
};

// Value equality of two held values; two empty pointers are equal.
bool sameValue(const FilterValuePtr& a, const FilterValuePtr& b);

class LiteralFilterValue final : public FilterValue {
 public:
  static std::shared_ptr<LiteralFilterValue> create(ValueType type, FilterRawValue value,
                                                    DeclaredRawType declared = DeclaredRawType::any);
  // The type inferred from the value.
  static std::shared_ptr<LiteralFilterValue> fromObject(FilterRawValue value);
  static std::shared_ptr<LiteralFilterValue> fromJson(const Json& json);

  const FilterRawValue& value() const { return value_; }

  platform::async::Future<FilterRawValue> rawValue() override;
  FilterResultStream watchValueChanges() override;
  platform::async::Future<FilterValuePtr> cloneIntoDataView(platform::tsid::Tsid targetCoordinateId,
                                                            TsidMap idMap) override;
  Json toJson() const override;
  std::string toString() const override;
  bool equals(const FilterValue& other) const override;
  std::size_t hash() const override;

  LiteralFilterValue(ValueType type, FilterRawValue value, DeclaredRawType declared)
      : FilterValue(FilterValueKind::literal, type, declared), value_(std::move(value)) {}

 private:
  FilterRawValue value_;
};

class RangeFilterValue final : public FilterValue {
 public:
  // Its type is the start's.
  static std::shared_ptr<RangeFilterValue> create(FilterValuePtr start, FilterValuePtr end);
  static std::shared_ptr<RangeFilterValue> fromJson(const Json& json);

  const FilterValuePtr& start() const { return start_; }
  const FilterValuePtr& end() const { return end_; }

  // The two bounds' raw values, asked for at the same time.
  platform::async::Future<FilterRawValue> rawValue() override;
  // The same shared stream on every call: every result of either bound as it comes.
  FilterResultStream watchValueChanges() override;
  platform::async::Future<FilterValuePtr> cloneIntoDataView(platform::tsid::Tsid targetCoordinateId,
                                                            TsidMap idMap) override;
  Json toJson() const override;
  std::string toString() const override;
  bool equals(const FilterValue& other) const override;
  std::size_t hash() const override;

  RangeFilterValue(FilterValuePtr start, FilterValuePtr end);

 private:
  FilterValuePtr start_;
  FilterValuePtr end_;
  std::optional<platform::async::StreamController<DynamicFilterResolverResult>> channel_;
  platform::async::StreamSubscription startSubscription_;
  platform::async::StreamSubscription endSubscription_;
  std::optional<FilterResultStream> shared_;
};

class ResolvedFilterValue final : public FilterValue {
 public:
  static constexpr const char* kMissingReferenceMessage =
      "Cannot serialize a ResolvedFilterValue without an artifactReferenceId. The dynamic database manager must "
      "assign one before the filter is persisted.";

  static std::shared_ptr<ResolvedFilterValue> create(std::string resolverName, ValueType type,
                                                     std::optional<platform::tsid::Tsid> artifactReferenceId = {},
                                                     std::optional<platform::tsid::Tsid> artifactCoordinateId = {},
                                                     DeclaredRawType declared = DeclaredRawType::any);
  static std::shared_ptr<ResolvedFilterValue> fromJson(const Json& json);

  const std::string& resolverName() const { return resolverName_; }
  const std::optional<platform::tsid::Tsid>& artifactReferenceId() const { return artifactReferenceId_; }
  const std::optional<platform::tsid::Tsid>& artifactCoordinateId() const { return artifactCoordinateId_; }
  const std::optional<DynamicFilterResolverResult>& lastResult() const { return lastResult_; }

  // Looked up by name at every use.
  std::shared_ptr<DynamicFilterResolver> resolver() const;
  std::shared_ptr<DynamicFilterReferenceResolver> referenceResolver() const;

  // The kept coordinate, else the reference's destination (kept once found).
  platform::async::Future<std::optional<platform::tsid::Tsid>> resolveCoordinateId();
  // The last result when there is one, else the resolver's; an error result raises
  // InvalidDynamicFilterErrorException.
  platform::async::Future<FilterRawValue> rawValue() override;
  // Nothing happens until listened: then the coordinate is found and every result of the resolver's watch passes,
  // each kept as the last result.
  FilterResultStream watchValueChanges() override;
  platform::async::Future<FilterValuePtr> cloneIntoDataView(platform::tsid::Tsid targetCoordinateId,
                                                            TsidMap idMap) override;

  // Needs the kept coordinate; sets the reference id.
  platform::async::Future<void> createReference(platform::tsid::Tsid viewCoordinateId);
  // Needs the reference id; clears it.
  platform::async::Future<void> deleteReference();
  platform::async::Future<void> deleteResolverArtifact();

  // The same value promising another raw-value type, without the last result.
  std::shared_ptr<ResolvedFilterValue> retyped(DeclaredRawType declared) const;

  Json toJson() const override;
  std::string toString() const override;
  bool equals(const FilterValue& other) const override;
  std::size_t hash() const override;

  ResolvedFilterValue(std::string resolverName, ValueType type, std::optional<platform::tsid::Tsid> referenceId,
                      std::optional<platform::tsid::Tsid> coordinateId, DeclaredRawType declared)
      : FilterValue(FilterValueKind::resolved, type, declared),
        resolverName_(std::move(resolverName)),
        artifactReferenceId_(referenceId),
        artifactCoordinateId_(coordinateId) {}

  // Used by the coroutines of this value.
  void setLastResult(DynamicFilterResolverResult result) { lastResult_ = std::move(result); }
  void setArtifactCoordinateId(std::optional<platform::tsid::Tsid> id) { artifactCoordinateId_ = id; }
  void setArtifactReferenceId(std::optional<platform::tsid::Tsid> id) { artifactReferenceId_ = id; }

 private:
  std::string resolverName_;
  std::optional<platform::tsid::Tsid> artifactReferenceId_;
  std::optional<platform::tsid::Tsid> artifactCoordinateId_;
  std::optional<DynamicFilterResolverResult> lastResult_;
};

// The raw-value encoding of a type in stored filters.
Json serializeTypedValue(ValueType type, const FilterRawValue& value);
FilterRawValue deserializeTypedValue(ValueType type, const Json& json);

}  // namespace veltra::persistence::data_sources
