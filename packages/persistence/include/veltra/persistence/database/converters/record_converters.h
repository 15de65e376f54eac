#pragma once
// The JSON converters over records and enumerations that other parts of the package declare.

#include <cstdint>

#include "veltra/persistence/database/converters/enum_converters.h"
#include "veltra/persistence/database/converters/tsid_converters.h"
#include "veltra/persistence/database/converters/value_converters.h"
#include "veltra/persistence/models/documents/tsids_list.h"
#include "veltra/persistence/models/permissions/permission_types.h"
#include "veltra/persistence/models/persistence/filter_expression.h"
#include "veltra/persistence/models/tree/tree.h"

namespace veltra::persistence {

using TsidsListJsonConverter = RecordJsonConverter<TsidsList>;
// The expression's own writer picks the form of its kind (and, or, conditional).
using FilterExpressionJsonConverter = RecordJsonConverter<FilterExpression>;
using IntTreeJsonConverter = TreeJsonConverter<Tree<std::int64_t>>;
// VIEW, EDIT, SHARE in insertion order; duplicates collapse on reading.
using ArtifactPermissionTypeSetJsonConverter = EnumNameSetJsonConverter<ArtifactPermissionType>;
// access 0, write 1; stored as the compact JSON text of the list.
using ModuleApplicationPermissionTypeSetConverter = EnumPositionSetConverter<ModuleApplicationPermissionType>;

}  // namespace veltra::persistence
