#pragma once

#include <cstddef>

#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/value.h"

namespace veltra::platform::sql {

// A result cell as the access layer's rows hold it, so a table's converters read it with their own checks.
SqlValue cellValue(const Connection::Cells& cells, std::size_t i);

}  // namespace veltra::platform::sql
