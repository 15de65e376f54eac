#include "veltra/dossier/divider_actions_row.h"

#include <memory>

#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/core/shared/widgets/buttons.h"

namespace veltra::dossier {

namespace {

constexpr int kMaxExpandedActionRows = 4;

}  // namespace

Gtk::Widget* dividerActionsRow(const DividerDto& divider, const core::Locale& locale,
                               std::function<void(const std::string& message)> onFailed,
                               std::function<void()> onDone) {
  auto actions = divider.moduleActions();
  if (actions.empty()) return nullptr;
  Tsid dividerCoordinate = divider.artifactCoordinateId;
  auto button = [locale, dividerCoordinate, onFailed, onDone](const core::ActionModel& action, int) -> Gtk::Widget* {
    // The action opens its screen from the pressed button; it is set once the button is made.
    auto pressed = std::make_shared<Gtk::Widget*>(nullptr);
    std::string name = action.getName(locale);
    auto press = [action, name, dividerCoordinate, onFailed, onDone, pressed] {
      action.callback(action.artifactCoordinateId.value_or(dividerCoordinate), name, *pressed, dividerCoordinate,
                      std::nullopt)
          .onComplete([onFailed, onDone](const platform::async::Future<void>& done) {
            // What the action changed is read again: it may have filed, renamed or made artifacts.
            if (!done.hasError()) {
              if (onDone) onDone();
              return;
            }
            try {
              std::rethrow_exception(done.errorPtr());
            } catch (const std::exception& e) {
              if (onFailed) onFailed(e.what());
            }
          });
    };
    Gtk::Widget* made = nullptr;
    if (action.icon.codePoint == 0) {
      made = Gtk::manage(new core::SecondaryButton(name, press));
    } else {
      made = Gtk::manage(new core::SecondaryIconButton(name, press, action.icon));
    }
    *pressed = made;
    made->set_name("dossier_divider_action:" + action.actionIdentifier);
    return made;
  };
  auto* row = Gtk::manage(new core::ExpandableActionsWidget<core::ActionModel>(actions, button, kMaxExpandedActionRows));
  row->set_name("dossier_divider_actions:" + divider.id.toDecimal());
  row->set_margin_bottom(8);
  return row;
}

}  // namespace veltra::dossier
