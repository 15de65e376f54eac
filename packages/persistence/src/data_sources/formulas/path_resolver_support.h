#pragma once
// What the data-view resolver's operations and its caches share.

#include <veltra/platform/logging/logging.h>

#include <optional>
#include <string>

#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/persistence/data_sources/formulas/data_view_data_reference_path_resolver.h"

namespace veltra::persistence::data_sources::resolver_detail {

using core::ArtifactCoordinatePathComponent;
using core::IndexPathComponent;
using core::NamedPathComponent;
using core::TsidPathComponent;

const platform::logging::Logger& resolverLog();

const core::TsidPathComponent* asId(const core::PathComponentPtr& c);
const core::IndexPathComponent* asIndex(const core::PathComponentPtr& c);
const core::NamedPathComponent* asNamed(const core::PathComponentPtr& c);
// Exactly one of the localized prefix words.
bool isPrefixWord(const std::string& name);
bool isPortuguese(const core::Locale& locale);
// An argument error naming the argument (the path unless told) with the whole path as the invalid value.
PathArgumentError pathError(const Path& path, const std::string& message, const char* name = "path");
// The key of the path's first id component of either class.
std::optional<Tsid> firstId(const Path& path);

struct ParsedTsidPath {
  std::optional<Tsid> dataViewId;
  std::optional<Tsid> tableId;
  std::optional<Tsid> columnId;
  std::optional<std::int64_t> rowIndex;
  std::optional<std::int64_t> valueIndex;
  bool isColumnPath() const { return dataViewId && tableId && columnId; }
  bool isRowPath() const { return dataViewId && tableId && rowIndex; }
  bool isComplete() const { return isColumnPath() || isRowPath(); }
};

// Fails with PathArgumentError; the view of the first id component must have been fetched already.
ParsedTsidPath parseTsidPath(const DataViewDataReferencePathResolver& resolver, const Path& path);

struct DataViewFormulaContextMatch {
  Tsid coordinateId;
  Tsid dataViewId;
};
// The first context naming a fetched view that the scope may read.
std::optional<DataViewFormulaContextMatch> contextView(const DataViewDataReferencePathResolver& resolver,
                                                       const FormulaContexts& contexts);

}  // namespace veltra::persistence::data_sources::resolver_detail
