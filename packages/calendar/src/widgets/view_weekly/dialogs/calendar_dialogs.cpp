#include <gtkmm/dialog.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "../weekly_widgets.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::calendar::detail {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

constexpr std::uint32_t kDialogAddSymbol = 0xE145;

// Runs another module's action for the slot; it calls the calendar back once it has made its artifact.
platform::async::Future<void> runSlotAction(ViewContext context, SystemCalendarToActionDto entry, DateTime day,
                                            TimesOfTheDay half, Gtk::Widget* anchor) {
  CreateRelatedArtifactForSystemCalendarMetadata metadata{entry.id, day, half};
  auto bloc = context.bloc;
  try {
    if (entry.action.callback) {
      co_await entry.action.callback(entry.action.artifactCoordinateId.value_or(Tsid(0)), entry.name(context.locale),
                                     anchor, entry.systemCalendarCoordinateId, metadata.toMetadata());
    }
  } catch (const core::ActionException& e) {
    core::FloatingSnackBar::showWithTypeGlobal(e.message);
    co_return;
  }
  if (!bloc->isClosed()) bloc->add<RefreshEvents>();
}

}  // namespace

void showSelectEventTypeDialog(ViewContext context, Gtk::Widget& addButton, DateTime day, TimesOfTheDay half) {
  if (!context.bloc->isClosed()) context.bloc->add<RefreshCalendarActions>();
  auto* toplevel = dynamic_cast<Gtk::Window*>(addButton.get_toplevel());
  auto* dialog = new Gtk::Dialog(context.texts->events(), true);
  dialog->set_name("calendar_select_event_type");
  if (toplevel) dialog->set_transient_for(*toplevel);
  dialog->set_default_size(750, 150);
  auto* content = dialog->get_content_area();
  content->set_spacing(0);
  content->set_margin_start(16);
  content->set_margin_end(16);
  content->set_margin_bottom(16);
  auto* create = Gtk::make_managed<Gtk::Button>();
  create->set_name("calendar_create_event");
  create->set_relief(Gtk::RELIEF_NONE);
  auto* face = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  face->pack_start(*Gtk::make_managed<core::IconLabel>(kDialogAddSymbol, 20), false, false);
  auto* createLabel = Gtk::make_managed<Gtk::Label>(context.texts->createEvent());
  createLabel->get_style_context()->add_class("body-large");
  face->pack_start(*createLabel, false, false);
  create->add(*face);
  create->set_halign(Gtk::ALIGN_START);
  content->pack_start(*create, false, false);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  content->pack_start(*head, false, false);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // Many actions scroll inside what the window leaves, so the dialog never outgrows it.
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_name("calendar_actions_scroller");
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(std::max(150, (toplevel ? toplevel->get_allocated_height() : 720) - 260));
  scroller->add(*actions);
  content->pack_start(*scroller, true, true);

  // Filled from the latest state and again when the actions arrive.
  auto shownFor = std::make_shared<std::optional<std::string>>();
  auto fill = [context, head, actions, dialog, day, half, shownFor](const CalendarState& state) {
    // Rebuilt only when what it lists changes, so that its buttons stay put while the user aims at them.
    std::string signature = state.isLoaded() ? "loaded" : "initial";
    if (state.isLoaded()) {
      const auto& m = state.model;
      signature += m.hasSystemCalendar ? (*m.hasSystemCalendar ? ":calendar" : ":none") : ":unknown";
      for (const auto& a : m.calendarActions) signature += ":" + a.id.toDecimal() + "=" + a.name(context.locale);
    }
    if (*shownFor == signature) return;
    *shownFor = signature;
    for (auto* child : head->get_children()) head->remove(*child), delete child;
    for (auto* child : actions->get_children()) actions->remove(*child), delete child;
    if (!state.isLoaded()) return;
    const auto& model = state.model;
    if (model.calendarActions.empty()) return;
    auto* header = new Gtk::Label(context.texts->select());
    header->set_xalign(0);
    header->get_style_context()->add_class("title-small");
    core::addWidgetCss(*header, "label { color: " +
                                    core::cssColor(core::mainTheme().colorScheme.onSurfaceVariantOrOnSurface()) + "; }");
    // The 16 px gap above, then the header's own inset.
    header->set_margin_top(16 + 8);
    header->set_margin_start(16);
    header->set_margin_end(16);
    header->set_margin_bottom(8);
    head->pack_start(*header, false, false);
    head->pack_start(*new Gtk::Separator(), false, false);
    head->show_all();
    for (const auto& entry : model.calendarActions) {
      auto* button = new Gtk::Button();
      button->set_name("calendar_action:" + entry.id.toDecimal());
      button->set_relief(Gtk::RELIEF_NONE);
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      row->pack_start(*Gtk::make_managed<core::IconLabel>(entry.action.artifactIcon, 16), false, false);
      auto* name = Gtk::make_managed<Gtk::Label>(entry.name(context.locale));
      name->get_style_context()->add_class("title-medium");
      row->pack_start(*name, false, false);
      button->add(*row);
      connectHandler(button->signal_clicked(), [context, entry, day, half, dialog] {
        Gtk::Widget* anchor = dialog->get_transient_for();
        dialog->response(Gtk::RESPONSE_CLOSE);
        runSlotAction(context, entry, day, half, anchor).ignore();
      });
      actions->pack_start(*button, false, false);
      actions->pack_start(*new Gtk::Separator(), false, false);
    }
    actions->show_all();
  };
  fill(context.bloc->state());
  auto subscription = std::make_shared<platform::async::StreamSubscription>(
      context.bloc->stream().listen([fill](CalendarState s) { fill(s); }));

  auto* anchor = &addButton;
  connectHandler(create->signal_clicked(), [dialog, context, anchor, day, half] {
    // The card opens first, so that the week is not rebuilt under its anchor in between.
    openEventCard(context, *anchor, day, half, std::nullopt);
    dialog->response(Gtk::RESPONSE_ACCEPT);
  });
  auto cardOpen = context.cardOpen;
  if (cardOpen) cardOpen(nullptr, true);
  auto answered = std::make_shared<bool>(false);
  connectHandler(dialog->signal_response(), [dialog, subscription, cardOpen, answered](int) {
    if (*answered) return;
    *answered = true;
    subscription->cancel().ignore();
    if (cardOpen) cardOpen(nullptr, false);
    dialog->hide();
    onIdleOnce([dialog] { delete dialog; });
  });
  dialog->show_all();
}

void showDeleteEventDialog(ViewContext context, Gtk::Widget& anchor, Tsid eventId, std::string name) {
  core::ConfirmDialogOptions options;
  options.title = context.texts->deleteEvent();
  options.message = context.texts->deleteEventConfirmation(name);
  options.cancelLabel = context.texts->cancel();
  options.confirmLabel = context.texts->confirm();
  options.isDanger = true;
  options.cancelButtonKey = "calendar_delete_cancel";
  options.confirmButtonKey = "calendar_delete_confirm";
  auto bloc = context.bloc;
  core::showConfirmDialog(anchor, options).then([bloc, eventId](std::optional<bool> confirmed) {
    if (confirmed.value_or(false) && !bloc->isClosed()) bloc->add<DeleteCalendarEvent>(eventId);
  }).ignore();
}

}  // namespace veltra::calendar::detail
