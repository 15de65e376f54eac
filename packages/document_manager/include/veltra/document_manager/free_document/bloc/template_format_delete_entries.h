#pragma once
// What the removal of a data-view table asks about the tables it would leave unreachable.

#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"

namespace veltra::document_manager {

// A dangerous confirmation: the title, the message naming the tables ("• " and a name a line) and its buttons.
struct OrphanedTablesQuestion {
  std::string title;
  std::string message;
  std::string cancelLabel;
  std::string confirmLabel;
};

// In the language of `locale` (English when none).
OrphanedTablesQuestion orphanedTablesQuestion(const std::vector<std::string>& tableNames,
                                              const std::optional<core::Locale>& locale);

}  // namespace veltra::document_manager
