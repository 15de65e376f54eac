#include "veltra/core/shared/widgets/dialogs.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <stdexcept>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widget_parts.h"

namespace veltra::core {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

using platform::async::Completer;
using platform::async::Future;
using platform::ui::OverlayHost;

platform::ui::Argb argb(Color c) { return c.value; }

Gtk::Window* windowOf(Gtk::Widget& widget) { return dynamic_cast<Gtk::Window*>(widget.get_toplevel()); }

Gtk::Label* textLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->get_style_context()->add_class(cssClass);
  label->set_halign(Gtk::ALIGN_START);
  label->set_xalign(0);
  return label;
}

// The padded column of a dialog's content.
Gtk::Box* dialogColumn() {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_top(24);
  column->set_margin_bottom(24);
  return column;
}

// Cancel then confirm, at the end of the row.
Gtk::Box* dialogButtons(Gtk::Button* cancel, Gtk::Button* confirm) {
  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->pack_start(*cancel, false, false);
  buttons->pack_start(*confirm, false, false);
  return buttons;
}

Gtk::Button* button(const std::string& label, const char* cssClass, const std::string& key) {
  auto* b = Gtk::manage(new Gtk::Button(label));
  b->get_style_context()->add_class(cssClass);
  if (!key.empty()) b->set_name(key);
  return b;
}

// A modal dialog over the window of `context` that deletes itself once it has answered.
struct DialogRun {
  Gtk::Dialog* dialog = new Gtk::Dialog();
  std::shared_ptr<Completer<std::optional<bool>>> completer = std::make_shared<Completer<std::optional<bool>>>();

  explicit DialogRun(Gtk::Widget& context, const std::string& title, const char* cssClass) {
    dialog->set_title(title);
    dialog->get_style_context()->add_class(cssClass);
    // The buttons live in the dialog's own column: the toolkit's empty button row would be a bare strip at the foot.
    for (auto* child : dialog->get_content_area()->get_children()) {
      auto* row = dynamic_cast<Gtk::Container*>(child);
      if (!row) continue;
      const auto inside = row->get_children();
      if (inside.size() == 1 && GTK_IS_BUTTON_BOX(inside.front()->gobj())) {
        child->set_no_show_all(true);
        child->hide();
      }
    }
    widget_parts::takeThemeOf(context, *dialog);
    platform::ui::presentModalDialog(*dialog, &context);
    auto c = completer;
    Gtk::Dialog* d = dialog;
    connectHandler(dialog->signal_delete_event(), [d, c](GdkEventAny*) {
      finish(d, c, std::nullopt);
      return true;
    });
    // While it shows, the dialog is given the presses on the window beneath it too: such a press is a tap
    // outside, which closes it without an answer.
    dialog->add_events(Gdk::BUTTON_PRESS_MASK);
    connectHandler(
        dialog->signal_button_press_event(),
        [d, c](GdkEventButton* e) {
          if (e->type != GDK_BUTTON_PRESS || !e->window || !d->get_window()) return false;
          if (gdk_window_get_toplevel(e->window) == d->get_window()->gobj()) return false;
          finish(d, c, std::nullopt);
          return true;
        },
        false);
  }

  static void finish(Gtk::Dialog* dialog, const std::shared_ptr<Completer<std::optional<bool>>>& completer,
                     std::optional<bool> result) {
    if (completer->isCompleted()) return;
    completer->complete(result);
    dialog->hide();
    onIdleOnce([dialog] { delete dialog; });
  }

  std::function<void(std::optional<bool>)> finisher() const {
    return [d = dialog, c = completer](std::optional<bool> r) { finish(d, c, r); };
  }
};

}  // namespace

// A dialog is a window of its own: it takes the alternative theme of the part of the page that opens it.
void widget_parts::takeThemeOf(Gtk::Widget& context, Gtk::Dialog& dialog) {
  for (Gtk::Widget* w = &context; w; w = w->get_parent()) {
    if (w->get_style_context()->has_class(kAltThemeCssClass)) {
      applyAltTheme(GTK_WIDGET(dialog.gobj()));
      // The modal frame's own light fill outranks the themes; the dialog's own provider outranks it in turn.
      static Glib::RefPtr<Gtk::CssProvider> fill = [] {
        auto p = Gtk::CssProvider::create();
        p->load_from_data("* { background-color: " + cssColor(altTheme().dialogBackground) + "; }");
        return p;
      }();
      dialog.get_style_context()->add_provider(fill, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
      return;
    }
  }
}

ConfirmDialogOptions::ConfirmDialogOptions() = default;
ConfirmDialogOptions::ConfirmDialogOptions(const ConfirmDialogOptions&) = default;
ConfirmDialogOptions::ConfirmDialogOptions(ConfirmDialogOptions&&) noexcept = default;
ConfirmDialogOptions& ConfirmDialogOptions::operator=(const ConfirmDialogOptions&) = default;
ConfirmDialogOptions& ConfirmDialogOptions::operator=(ConfirmDialogOptions&&) noexcept = default;
ConfirmDialogOptions::~ConfirmDialogOptions() = default;

GenericInputDialogOptions::GenericInputDialogOptions() = default;
GenericInputDialogOptions::GenericInputDialogOptions(const GenericInputDialogOptions&) = default;
GenericInputDialogOptions::GenericInputDialogOptions(GenericInputDialogOptions&&) noexcept = default;
GenericInputDialogOptions& GenericInputDialogOptions::operator=(const GenericInputDialogOptions&) = default;
GenericInputDialogOptions& GenericInputDialogOptions::operator=(GenericInputDialogOptions&&) noexcept = default;
GenericInputDialogOptions::~GenericInputDialogOptions() = default;

SideSheetOptions::SideSheetOptions() = default;
SideSheetOptions::SideSheetOptions(const SideSheetOptions&) = default;
SideSheetOptions::SideSheetOptions(SideSheetOptions&&) noexcept = default;
SideSheetOptions& SideSheetOptions::operator=(const SideSheetOptions&) = default;
SideSheetOptions& SideSheetOptions::operator=(SideSheetOptions&&) noexcept = default;
SideSheetOptions::~SideSheetOptions() = default;

TextController::TextController(std::string text) : text_(std::move(text)) {}
TextController::TextController(const TextController&) = default;
TextController::TextController(TextController&&) noexcept = default;
TextController& TextController::operator=(const TextController&) = default;
TextController& TextController::operator=(TextController&&) noexcept = default;
TextController::~TextController() = default;

std::string toString(SnackBarType type) {
  switch (type) {
    case SnackBarType::info: return "SnackBarType.info";
    case SnackBarType::success: return "SnackBarType.success";
    case SnackBarType::error: return "SnackBarType.error";
    case SnackBarType::none: return "SnackBarType.none";
  }
  return "SnackBarType.none";
}

SnackBarColors snackBarColors(SnackBarType type, const ColorScheme& scheme) {
  switch (type) {
    case SnackBarType::info: return {Color(0xFF2364AA), Color(0xFFE5EDF9)};
    case SnackBarType::success: return {Color(0xFF2A5B5B), Color(0xFFD8EFEB)};
    case SnackBarType::error: return {Color(0xFFDC2626), Color(0xFFFEE2E2)};
    case SnackBarType::none: break;
  }
  return {scheme.onInverseSurface, scheme.inverseSurface};
}

int snackBarWidth(int windowWidth) { return std::max(500, windowWidth / 2); }

void SnackbarKey::attach(OverlayHost* host) { host_ = host; }
void SnackbarKey::detach(OverlayHost* host) {
  if (host_ == host) host_ = nullptr;
}

SnackbarKey& snackbarKey() {
  static SnackbarKey key;
  return key;
}

Gtk::Widget* FloatingSnackBar::build(const std::string& message, SnackBarType type, int width,
                                     std::function<void()> onClose) {
  SnackBarColors colors = snackBarColors(type, mainTheme().colorScheme);
  auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  bar->get_style_context()->add_class("snack-bar");
  bar->get_style_context()->add_class("snack-bar-" + toString(type).substr(std::string("SnackBarType.").size()));
  platform::ui::setBackgroundColor(*bar, argb(colors.background));
  bar->set_size_request(width, -1);
  auto* text = Gtk::manage(new Gtk::Label());
  text->get_style_context()->add_class("title-small");
  text->set_line_wrap(true);
  text->set_lines(2);
  text->set_ellipsize(Pango::ELLIPSIZE_END);
  text->set_xalign(0);
  text->set_hexpand(true);
  text->set_max_width_chars(1);
  text->set_name("snack_bar_message");
  char color[32];
  std::snprintf(color, sizeof color, "#%06X", colors.text.value & 0xFFFFFFu);
  text->set_markup("<span foreground=\"" + std::string(color) + "\">" + Glib::Markup::escape_text(message) + "</span>");
  bar->pack_start(*text, true, true);
  auto* close = Gtk::manage(new Gtk::Button());
  close->get_style_context()->add_class("icon-button");
  close->set_name("snack_bar_close");
  close->add(*Gtk::manage(new IconLabel(icons::close, 20, colors.text)));
  if (onClose) close->signal_clicked().connect(onClose);
  bar->pack_end(*close, false, false);
  return bar;
}

platform::ui::SnackBarId FloatingSnackBar::showOn(OverlayHost& host, const std::string& message, SnackBarType type) {
  auto* window = windowOf(host);
  auto id = std::make_shared<platform::ui::SnackBarId>(0);
  OverlayHost* h = &host;
  Gtk::Widget* bar = build(message, type, snackBarWidth(window ? window->get_width() : host.get_allocated_width()),
                           [h, id] { h->hideSnackBar(*id); });
  *id = host.showSnackBar(bar, kSnackBarDisplayMs);
  return *id;
}

platform::ui::SnackBarId FloatingSnackBar::show(Gtk::Widget& context, const std::string& message) {
  return showWithType(context, message, SnackBarType::none);
}

platform::ui::SnackBarId FloatingSnackBar::showWithType(Gtk::Widget& context, const std::string& message,
                                                         SnackBarType type) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) throw std::logic_error("No message host above this view");
  return showOn(*host, message, type);
}

void FloatingSnackBar::showWithTypeGlobal(const std::string& message) {
  OverlayHost* host = snackbarKey().currentHost();
  if (!host || !host->get_mapped()) return;
  showOn(*host, message, SnackBarType::error);
}

Future<std::optional<bool>> showConfirmDialog(Gtk::Widget& context, ConfirmDialogOptions options) {
  DialogRun run(context, options.title, "confirm-dialog");
  auto finish = run.finisher();
  auto* shortcuts = Gtk::manage(new AppDialogShortcuts([finish] { finish(true); }, [finish] { finish(false); }, {},
                                                       [c = run.completer] { return !c->isCompleted(); }));
  auto* column = dialogColumn();
  column->pack_start(*textLabel(options.title, "headline-small"), false, false);
  if (options.message) {
    auto* message = textLabel(*options.message, "body-medium");
    message->get_style_context()->add_class("muted");
    // About 800 pixels of body text at most. A window is as tall as its content at its least width: a message
    // that may wrap narrower than it is shown leaves a bare strip under the buttons. So a short message keeps one
    // line and a long one wraps at that one width.
    constexpr int kMessageChars = 90;
    if (g_utf8_strlen(options.message->c_str(), -1) > kMessageChars) {
      message->set_line_wrap(true);
      message->set_width_chars(kMessageChars);
      message->set_max_width_chars(kMessageChars);
    }
    message->set_name("confirm_dialog_message");
    column->pack_start(*message, false, false);
    if (options.messageWidget) delete options.messageWidget;
  } else if (options.messageWidget) {
    column->pack_start(*options.messageWidget, false, false);
  }
  auto* cancel = button(options.cancelLabel, "text-button", options.cancelButtonKey);
  auto* confirm = button(options.confirmLabel, "primary-button", options.confirmButtonKey);
  if (options.isDanger) confirm->get_style_context()->add_class("danger");
  connectHandler(cancel->signal_clicked(), [finish] { finish(false); });
  connectHandler(confirm->signal_clicked(), [finish] { finish(true); });
  column->pack_start(*dialogButtons(cancel, confirm), false, false);
  shortcuts->add(*column);
  run.dialog->get_content_area()->pack_start(*shortcuts, true, true);
  run.dialog->show_all();
  // The dialog's own area holds the focus, so Enter and Escape reach its shortcuts.
  shortcuts->set_can_focus(true);
  shortcuts->grab_focus();
  return run.completer->future();
}

void TextController::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) listener();
}

std::uint64_t TextController::addListener(std::function<void()> listener) {
  listeners_.emplace_back(next_, std::move(listener));
  return next_++;
}

void TextController::removeListener(std::uint64_t id) {
  std::erase_if(listeners_, [&](auto& e) { return e.first == id; });
}

void bindEntry(Gtk::Entry& entry, std::shared_ptr<TextController> controller) {
  entry.set_text(controller->text());
  Gtk::Entry* e = &entry;
  connectHandler(entry.signal_changed(), [e, controller] { controller->setText(e->get_text()); });
}

bool inputFieldsValid(const std::vector<GenericInputDialogFields>& fields) {
  return std::all_of(fields.begin(), fields.end(), [](const GenericInputDialogFields& f) {
    const std::string& text = f.controller->text();
    return !text.empty() && (!f.validator || !f.validator(text));
  });
}

Future<std::optional<bool>> GenericInputDialog::show(Gtk::Widget& context, GenericInputDialogOptions options) {
  DialogRun run(context, options.title, "generic-input-dialog");
  auto finish = run.finisher();
  auto fields = std::make_shared<std::vector<GenericInputDialogFields>>(std::move(options.fields));
  // The controllers belong to the caller and outlive the dialog: its listeners leave them with it.
  struct Listening {
    std::vector<std::pair<std::shared_ptr<TextController>, std::uint64_t>> listeners;
    ~Listening() {
      for (auto& [controller, id] : listeners) controller->removeListener(id);
    }
  };
  auto* listening = new Listening();
  run.dialog->set_data("veltra-input-listeners", listening, [](gpointer p) { delete static_cast<Listening*>(p); });
  auto onConfirm = options.onConfirm;
  auto confirmIfValid = [finish, fields, onConfirm] {
    if (!inputFieldsValid(*fields)) return;
    if (onConfirm) onConfirm();
    finish(true);
  };
  // Escape closes without a result.
  auto* shortcuts = Gtk::manage(new AppDialogShortcuts(confirmIfValid, {}, [finish] { finish(std::nullopt); },
                                                       [c = run.completer] { return !c->isCompleted(); }));
  auto* column = dialogColumn();
  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  header->set_size_request(560, -1);
  header->pack_start(*textLabel(options.title, "headline-small"), false, false);
  if (options.message) {
    auto* message = textLabel(*options.message, "body-medium");
    message->get_style_context()->add_class("muted");
    message->set_line_wrap(true);
    header->pack_start(*message, false, false);
  }
  if (options.messageWidget) header->pack_start(*options.messageWidget, false, false);
  column->pack_start(*header, false, false);

  auto* confirm = button(options.confirmLabel, "primary-button", "generic_input_confirm");
  auto* fieldColumn = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  Gtk::Entry* firstEntry = nullptr;
  auto refresh = [confirm, fields] { confirm->set_sensitive(inputFieldsValid(*fields)); };
  for (std::size_t i = 0; i < fields->size(); ++i) {
    GenericInputDialogFields& field = (*fields)[i];
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    box->set_size_request(560, -1);
    auto* entry = Gtk::manage(new Gtk::Entry());
    entry->get_style_context()->add_class("filled");
    entry->set_placeholder_text(field.label);
    entry->set_max_length(field.maxLength);
    entry->set_name("generic_input_field_" + std::to_string(i));
    auto* error = textLabel("", "field-error");
    error->set_no_show_all(true);
    bindEntry(*entry, field.controller);
    // Enter in a field saves as the button does, once every field is acceptable.
    connectHandler(entry->signal_activate(), confirmIfValid);
    if (!firstEntry) firstEntry = entry;
    // The field's message shows once the user edits it, not before.
    auto validator = field.validator;
    auto controller = field.controller;
    auto listenerId = field.controller->addListener([error, validator, controller, refresh] {
      auto message = validator ? validator(controller->text()) : std::nullopt;
      error->set_text(message.value_or(""));
      error->set_visible(message.has_value());
      refresh();
    });
    listening->listeners.emplace_back(field.controller, listenerId);
    auto* label = textLabel(field.label, "body-small");
    label->get_style_context()->add_class("muted");
    box->pack_start(*label, false, false);
    box->pack_start(*entry, false, false);
    box->pack_start(*error, false, false);
    fieldColumn->pack_start(*box, false, false);
  }
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(480);
  scroller->add(*fieldColumn);
  column->pack_start(*scroller, true, true);

  auto* cancel = button(options.cancelLabel, "text-button", "generic_input_cancel");
  connectHandler(cancel->signal_clicked(), [finish] { finish(false); });
  confirm->signal_clicked().connect(confirmIfValid);
  column->pack_start(*dialogButtons(cancel, confirm), false, false);
  refresh();
  shortcuts->add(*column);
  run.dialog->get_content_area()->pack_start(*shortcuts, true, true);
  run.dialog->show_all();
  shortcuts->set_can_focus(true);
  if (firstEntry) {
    // The first field takes the keys at once, its text selected so typing replaces it.
    firstEntry->grab_focus();
    firstEntry->select_region(0, -1);
  } else {
    shortcuts->grab_focus();
  }
  return run.completer->future();
}

int sideSheetWidth(int naturalWidth, int windowWidth, std::optional<int> exact) {
  if (exact) return *exact;
  int most = windowWidth <= 600 ? windowWidth : 400;
  int least = std::min(256, most);
  return std::clamp(naturalWidth, least, most);
}

SideSheetHandle showModalSideSheet(Gtk::Widget& context, SideSheetOptions options) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) throw std::logic_error("No overlay host above this view");
  auto completer = std::make_shared<Completer<void>>();
  auto id = std::make_shared<platform::ui::SheetId>(0);
  auto closeSheet = [host, id] { host->closeSideSheet(*id); };
  auto* panel = Gtk::manage(new AppDialogShortcuts(options.onConfirm, {}, closeSheet, {}));
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  column->get_style_context()->add_class("side-sheet-panel");
  if (options.backgroundColor) platform::ui::setBackgroundColor(*column, argb(*options.backgroundColor));

  auto pressClose = [onClose = options.onClose, closeSheet] {
    if (onClose) {
      onClose();
    } else {
      closeSheet();
    }
  };
  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  header->set_margin_top(24);
  header->set_margin_end(24);
  header->set_margin_start(options.addBackIconButton ? 16 : 24);
  if (options.addBackIconButton) {
    auto* back = Gtk::manage(new Gtk::Button());
    back->get_style_context()->add_class("icon-button");
    if (!options.backButtonKey.empty()) back->set_name(options.backButtonKey);
    back->add(*Gtk::manage(new IconLabel(icons::arrowBack, 24)));
    back->signal_clicked().connect(pressClose);
    back->set_margin_end(12);
    header->pack_start(*back, false, false);
  }
  if (options.header) {
    // The header is one line: its texts are cut with an ellipsis, never wrapped.
    std::function<void(Gtk::Widget&)> oneLine = [&oneLine](Gtk::Widget& w) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&w)) {
        label->set_line_wrap(false);
        label->set_lines(1);
        label->set_ellipsize(Pango::ELLIPSIZE_END);
      } else if (auto* container = dynamic_cast<Gtk::Container*>(&w)) {
        for (auto* child : container->get_children()) oneLine(*child);
      }
    };
    oneLine(*options.header);
    if (auto* title = dynamic_cast<Gtk::Label*>(options.header)) {
      title->set_xalign(0);
      title->get_style_context()->add_class("title-large");
    }
    options.header->set_hexpand(true);
    header->pack_start(*options.header, true, true);
  }
  auto* close = Gtk::manage(new Gtk::Button());
  close->get_style_context()->add_class("icon-button");
  close->get_style_context()->add_class("tonal");
  if (!options.closeButtonKey.empty()) close->set_name(options.closeButtonKey);
  close->add(*Gtk::manage(new IconLabel(icons::close, 24)));
  close->signal_clicked().connect(pressClose);
  close->set_margin_start(12);
  header->pack_end(*close, false, false);
  column->pack_start(*header, false, false);

  if (options.body) {
    options.body->set_margin_top(16);
    options.body->set_vexpand(true);
    column->pack_start(*options.body, true, true);
  }
  if (options.addActions) {
    auto* footer = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    footer->set_halign(Gtk::ALIGN_END);
    footer->set_margin_top(16);
    footer->set_margin_start(24);
    footer->set_margin_end(24);
    footer->set_margin_bottom(24);
    if (options.cancelAction) footer->pack_start(*options.cancelAction, false, false);
    if (options.confirmAction) footer->pack_start(*options.confirmAction, false, false);
    column->pack_start(*footer, false, false);
  } else {
    delete options.cancelAction;
    delete options.confirmAction;
  }
  panel->add(*column);
  panel->show_all();
  int minimum = 0, natural = 0;
  panel->get_preferred_width(minimum, natural);
  Gtk::Window* window = windowOf(*host);
  int windowWidth = window ? window->get_width() : host->get_allocated_width();

  platform::ui::SideSheetOptions sheet;
  sheet.transitionMs = options.transitionDuration;
  sheet.scrimColor = withOpacityExt(mainTheme().colorScheme.scrim, 0.3).value;
  sheet.scrimLabel = "Opinionated Material 3 Side Sheet Modal";
  sheet.width = sideSheetWidth(natural, windowWidth, options.width);
  sheet.onClosed = [onDismiss = options.onDismiss, completer] {
    if (onDismiss) onDismiss();
    completer->complete();
  };
  *id = host->showSideSheet(panel, sheet);
  return SideSheetHandle{completer->future(), host, *id};
}

void closeOnTapOutside(Gtk::Dialog& dialog) {
  dialog.add_events(Gdk::BUTTON_PRESS_MASK);
  connectHandler(
      dialog.signal_button_press_event(),
      [&dialog](GdkEventButton* e) {
        if (e->type != GDK_BUTTON_PRESS || !e->window || !dialog.get_window()) return false;
        if (gdk_window_get_toplevel(e->window) == dialog.get_window()->gobj()) return false;
        dialog.response(Gtk::RESPONSE_DELETE_EVENT);
        return true;
      },
      false);
}

DialogWithScaffoldMessager::DialogWithScaffoldMessager(Gtk::Widget* content, bool dismissOnTapOutside) {
  host_ = Gtk::manage(new OverlayHost());
  host_->add(*content);
  get_content_area()->pack_start(*host_, true, true);
  host_->show_all();
  if (dismissOnTapOutside) closeOnTapOutside(*this);
  // Its users size it to their window (the data source's steps, the presentation's save): it is only kept inside.
  platform::ui::keepInsideParent(*this);
}

Gtk::Widget* findByKey(Gtk::Widget& root, const std::string& key) {
  if (root.get_name() == key) return &root;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Widget* found = findByKey(*child, key)) return found;
    }
  }
  return nullptr;
}

}  // namespace veltra::core
