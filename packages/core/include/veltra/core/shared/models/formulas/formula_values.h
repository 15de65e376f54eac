#pragma once
// Values shared by the formula language and the data-reference resolvers.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "veltra/core/shared/models/date.h"
#include "veltra/core/shared/models/enum_members.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {

// Where the names of a formula are resolved: the document or data view whose data it sees.
class FormulaContext {
 public:
  FormulaContext(platform::tsid::Tsid artifactId, std::string name) : artifactId(artifactId), name(std::move(name)) {}
  virtual ~FormulaContext() = default;

  platform::tsid::Tsid artifactId;
  std::string name;

  friend bool operator==(const FormulaContext& a, const FormulaContext& b) {
    return a.artifactId == b.artifactId && a.name == b.name;
  }
};

// The formula value of a calendar day.
struct FormulaDay {
  Date date;
  friend bool operator==(const FormulaDay&, const FormulaDay&) = default;
};

enum class AggregateFunction { sum, average, min, max, stddev, count, and_, or_ };

template <>
struct EnumMembers<AggregateFunction> {
  static constexpr std::string_view name = "AggregateFunction";
  static constexpr std::array<std::pair<AggregateFunction, std::string_view>, 8> members{{
      {AggregateFunction::sum, "sum"},
      {AggregateFunction::average, "average"},
      {AggregateFunction::min, "min"},
      {AggregateFunction::max, "max"},
      {AggregateFunction::stddev, "stddev"},
      {AggregateFunction::count, "count"},
      {AggregateFunction::and_, "and"},
      {AggregateFunction::or_, "or"},
  }};
};

// One step of a form document's path of tables; the root table has no link.
struct FormPathPathElement {
  platform::tsid::Tsid tableId;
  std::optional<platform::tsid::Tsid> viaId;

  // "<via or none>&<table>", identifiers in their standard text form; also a selection key.
  std::string toString() const { return (viaId ? viaId->toString() : std::string("none")) + "&" + tableId.toString(); }
  friend bool operator==(const FormPathPathElement&, const FormPathPathElement&) = default;
};

}  // namespace veltra::core
