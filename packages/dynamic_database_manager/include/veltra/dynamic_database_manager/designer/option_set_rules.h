#pragma once
// What an option set is made of, apart from any screen that edits it: its one source (options typed by hand, or a
// column of another table), the options that an editor's rows give, and whether an edited set may be saved.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/dynamic_database_manager/designer/ddm_bloc_model.h"

namespace veltra::dynamic_database_manager {

using persistence::ManualListingOption;

enum class OptionSource { manual, external };
// None for a set with both sources or neither.
std::optional<OptionSource> optionSourceOf(const DynamicMultipleOption& set);

// The options that the editor's rows give, in their order: rows without text are left out and the positions close
// up (0, 1, 2, ...); each option keeps its row's id.
std::vector<ManualListingOption> manualOptionsOf(const std::vector<std::pair<Tsid, std::string>>& rows);

// Whether the edited set may be saved: it has a name, at least one option or a source column, and differs from the
// set the editor was given.
bool optionSetSavable(const DynamicMultipleOption& edited, const DynamicMultipleOption& given);

}  // namespace veltra::dynamic_database_manager
