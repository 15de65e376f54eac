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

// An open editor's rows after the stored set changed under it (saved on another device): the rows of options taken
// out go, options added get rows, and the rows follow the new stored order, with the rows that the stored set does
// not hold (typed here, not saved yet) after them in their own order. A kept row keeps the text it shows. None when
// nothing was taken out, added or moved.
std::optional<std::vector<std::pair<Tsid, std::string>>> mergeStoredOptions(
    const std::vector<std::pair<Tsid, std::string>>& rows, const std::vector<ManualListingOption>& previous,
    const std::vector<ManualListingOption>& next);

}  // namespace veltra::dynamic_database_manager
