#pragma once
// The page canvas's predefined grid spacings, the two ways of showing a multi-value cell, the rule for the names
// formulas refer to cells by, and the column count the side panels show for a data view.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/persistence/enums/units.h"

namespace veltra::document_manager {

enum class GridSpacing { small, medium, large };
enum class MultivaluesViewMode { grouped, ungrouped };
enum class StaticReferenceNameError { empty, invalidCharacters, alreadyInUse };

struct DefaultGridSpacing {
  double small = 0, medium = 0, large = 0;
  persistence::Units units = persistence::Units::px;
  static DefaultGridSpacing of(persistence::Units units);
  double valueOf(GridSpacing spacing) const;
  // "19 px".
  std::string getLabelSmall(GridSpacing spacing) const;
};

// In logical pixels: 19, 38, 57.
double gridSpacingValue(GridSpacing spacing);
std::int64_t gridSpacingIntValue(GridSpacing spacing);
std::int64_t gridSpacingValueToCompare(GridSpacing spacing, persistence::Units units);
std::string gridSpacingStringValue(GridSpacing spacing, persistence::Units units);
std::string gridSpacingLabel(GridSpacing spacing, const core::Locale& locale);
bool isPredefinedGridSpacing(double value);
// "GridSpacing.small", "MultivaluesViewMode.grouped", "StaticReferenceNameError.empty".
std::string toString(GridSpacing spacing);
std::string toString(MultivaluesViewMode mode);
std::string toString(StaticReferenceNameError error);
std::string viewModeTitle(MultivaluesViewMode mode, const core::Locale& locale);
std::string viewModeExplanation(MultivaluesViewMode mode, const core::Locale& locale);
std::string referenceNameErrorText(StaticReferenceNameError error, const core::Locale& locale);

// None when the trimmed name is acceptable.
std::optional<StaticReferenceNameError> validateStaticReferenceName(const std::optional<std::string>& name,
                                                                     const std::set<std::string>& namesInUse);

// Selected columns plus the active, non-system virtual columns.
std::size_t displayedColumnsCount(const persistence::data_sources::DataView& dataView);

}  // namespace veltra::document_manager
