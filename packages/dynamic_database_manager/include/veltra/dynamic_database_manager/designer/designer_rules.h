#pragma once
// The rules of a table's details, as plain functions so they are tested without a display: the names a table, a
// column and a relation may take, what a column's name field keeps of typed text, what the number selector's text
// stands for, and the order of the rows.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "veltra/dynamic_database_manager/designer/ddm_bloc_model.h"

namespace veltra::dynamic_database_manager {

// The longest name a table may be given in the designer.
inline constexpr std::size_t kTableNameMaxCharacters = 64;
// The longest name a column may be given in its row.
inline constexpr std::size_t kColumnNameMaxCharacters = 30;
// What the number selector shows for "no limit".
inline constexpr const char* kInfinityString = "\xe2\x88\x9e";

std::string trimBlanks(const std::string& text);

// A table's new name: empty after trimming, or the name of another table (letter case counts), is refused with
// the message; its own current name is accepted.
std::optional<std::string> validateTableName(const DDMBlocModel& model, const std::string& text,
                                             const std::string& tooShort, const std::string& nameAlreadyExists);

// A column's or relation's name in its row, already trimmed and not empty: the name of another column of the
// table, or of another relation on the table's side, is taken. `own` is the row's own column or relation.
std::optional<std::string> validateEntityName(const DDMBlocModel& model, std::optional<Tsid> own,
                                              const std::string& text, const std::string& nameAlreadyExists);

// What a column's name field keeps of typed text: at most 30 characters, and only a text that begins with an
// ASCII letter or "_".
std::string columnNameInput(std::string text);

// The number the selector's text stands for within the bounds: "∞" and "0" mean no limit (0); none for anything
// else that is not a whole number between the bounds.
std::optional<std::int64_t> numberSelectorValue(const std::string& text, std::int64_t lower = 0,
                                                std::int64_t upper = std::numeric_limits<std::int64_t>::max());
std::string numberSelectorText(std::int64_t value);

// One entry of a table's rows: its columns (system columns left out) and its relations, oldest first, then the
// row in which a new column is entered.
struct ColumnsListEntry {
  core::DateTime creationDate;
  Tsid id;
  EntityType type;
  friend bool operator==(const ColumnsListEntry&, const ColumnsListEntry&) = default;
};
std::vector<ColumnsListEntry> columnsListEntries(const DDMBlocModel& model);

// Whether the relation's table at the other end is gone: the designer's tables lack its source or its target.
bool relationTableMissing(const DDMBlocModel& model, const DynamicRelationProperty& relation);

}  // namespace veltra::dynamic_database_manager
