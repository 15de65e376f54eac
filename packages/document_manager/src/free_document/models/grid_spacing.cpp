#include "veltra/document_manager/free_document/models/grid_spacing.h"

#include <cmath>

#include "veltra/document_manager/document_manager_localizations.h"

namespace veltra::document_manager {

DefaultGridSpacing DefaultGridSpacing::of(persistence::Units units) {
  if (units == persistence::Units::mm) return DefaultGridSpacing{5, 10, 15, units};
  return DefaultGridSpacing{19, 38, 57, units};
}

double DefaultGridSpacing::valueOf(GridSpacing spacing) const {
  switch (spacing) {
    case GridSpacing::small: return small;
    case GridSpacing::medium: return medium;
    case GridSpacing::large: return large;
  }
  return small;
}

std::string DefaultGridSpacing::getLabelSmall(GridSpacing spacing) const {
  return std::to_string(static_cast<std::int64_t>(std::round(valueOf(spacing)))) +
         (units == persistence::Units::mm ? " mm" : " px");
}

double gridSpacingValue(GridSpacing spacing) { return DefaultGridSpacing::of(persistence::Units::px).valueOf(spacing); }

std::int64_t gridSpacingIntValue(GridSpacing spacing) {
  return static_cast<std::int64_t>(std::round(gridSpacingValue(spacing)));
}

std::int64_t gridSpacingValueToCompare(GridSpacing spacing, persistence::Units units) {
  return static_cast<std::int64_t>(std::round(DefaultGridSpacing::of(units).valueOf(spacing)));
}

std::string gridSpacingStringValue(GridSpacing spacing, persistence::Units units) {
  return DefaultGridSpacing::of(units).getLabelSmall(spacing);
}

std::string gridSpacingLabel(GridSpacing spacing, const core::Locale& locale) {
  auto t = lookupDocumentManagerLocalizations(locale);
  switch (spacing) {
    case GridSpacing::small: return t->gridSmall;
    case GridSpacing::medium: return t->gridMedium;
    case GridSpacing::large: return t->gridLarge;
  }
  return t->gridSmall;
}

bool isPredefinedGridSpacing(double value) {
  for (auto s : {GridSpacing::small, GridSpacing::medium, GridSpacing::large}) {
    if (value == gridSpacingValue(s)) return true;
  }
  return false;
}

std::string toString(GridSpacing spacing) {
  switch (spacing) {
    case GridSpacing::small: return "GridSpacing.small";
    case GridSpacing::medium: return "GridSpacing.medium";
    case GridSpacing::large: return "GridSpacing.large";
  }
  return {};
}

std::string toString(MultivaluesViewMode mode) {
  return mode == MultivaluesViewMode::grouped ? "MultivaluesViewMode.grouped" : "MultivaluesViewMode.ungrouped";
}

std::string toString(StaticReferenceNameError error) {
  switch (error) {
    case StaticReferenceNameError::empty: return "StaticReferenceNameError.empty";
    case StaticReferenceNameError::invalidCharacters: return "StaticReferenceNameError.invalidCharacters";
    case StaticReferenceNameError::alreadyInUse: return "StaticReferenceNameError.alreadyInUse";
  }
  return {};
}

std::string viewModeTitle(MultivaluesViewMode mode, const core::Locale& locale) {
  auto t = lookupDocumentManagerLocalizations(locale);
  return mode == MultivaluesViewMode::grouped ? t->groupedTitle : t->ungroupedTitle;
}

std::string viewModeExplanation(MultivaluesViewMode mode, const core::Locale& locale) {
  auto t = lookupDocumentManagerLocalizations(locale);
  return mode == MultivaluesViewMode::grouped ? t->groupedExplanation : t->ungroupedExplanation;
}

std::string referenceNameErrorText(StaticReferenceNameError error, const core::Locale& locale) {
  auto t = lookupDocumentManagerLocalizations(locale);
  switch (error) {
    case StaticReferenceNameError::empty: return t->referenceNameRequired;
    case StaticReferenceNameError::invalidCharacters: return t->referenceNameInvalidCharacters;
    case StaticReferenceNameError::alreadyInUse: return t->referenceNameInUse;
  }
  return {};
}

std::optional<StaticReferenceNameError> validateStaticReferenceName(const std::optional<std::string>& name,
                                                                     const std::set<std::string>& namesInUse) {
  std::string s = name.value_or("");
  auto b = s.find_first_not_of(" \t\n\r\f\v");
  auto e = s.find_last_not_of(" \t\n\r\f\v");
  s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
  if (s.empty()) return StaticReferenceNameError::empty;
  if (s.find_first_of("'\\") != std::string::npos) return StaticReferenceNameError::invalidCharacters;
  if (namesInUse.count(s)) return StaticReferenceNameError::alreadyInUse;
  return std::nullopt;
}

std::size_t displayedColumnsCount(const persistence::data_sources::DataView& dataView) {
  std::size_t count = dataView.columnIds.size();
  for (const auto& c : dataView.allColumns) {
    if (c && c->isVirtual && c->isActive && !c->isSystem) ++count;
  }
  return count;
}

}  // namespace veltra::document_manager
