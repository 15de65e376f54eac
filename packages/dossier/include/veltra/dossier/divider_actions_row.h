#pragma once
// The row of a divider's actions at the top of its open card: other modules' actions offered through the divider.

#include <functional>
#include <string>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/dossier/models.h"

namespace Gtk {
class Widget;
}

namespace veltra::dossier {

// One button per action of `moduleActions` (its icon and name, or its name alone), as many as fit on one line and
// the rest behind the expand arrow, at most four rows when open; nothing for a divider without actions. A press
// runs the action for the divider under its shown name; a failure's message goes to `onFailed`, a completion to
// `onDone`.
Gtk::Widget* dividerActionsRow(const DividerDto& divider, const core::Locale& locale,
                               std::function<void(const std::string& message)> onFailed,
                               std::function<void()> onDone = {});

}  // namespace veltra::dossier
