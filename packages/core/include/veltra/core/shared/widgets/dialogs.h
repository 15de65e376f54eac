#pragma once
// The one way every module shows short messages (floating snack bars), asks yes/no questions (confirm
// dialogs), asks for short texts (input dialogs) and shows creation and edit forms (side sheets).

#include <gtkmm/dialog.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/ui/overlay_host.h"

namespace Gtk {
class Button;
class Entry;
class Label;
}  // namespace Gtk

namespace veltra::core {

std::string toString(SnackBarType type);  // "SnackBarType.info"

struct SnackBarColors {
  Color text;
  Color background;
};
SnackBarColors snackBarColors(SnackBarType type, const ColorScheme& scheme);
// Half the window's width, never less than 500.
int snackBarWidth(int windowWidth);
// How long every snack bar stays.
inline constexpr int kSnackBarDisplayMs = 4000;

// The window's root message host, for code without a view at hand.
class SnackbarKey {
 public:
  void attach(platform::ui::OverlayHost* host);
  void detach(platform::ui::OverlayHost* host);
  platform::ui::OverlayHost* currentHost() const { return host_; }

 private:
  platform::ui::OverlayHost* host_ = nullptr;
};
SnackbarKey& snackbarKey();

class FloatingSnackBar {
 public:
  // Through the nearest message host above `context`; throws std::logic_error when there is none.
  static platform::ui::SnackBarId show(Gtk::Widget& context, const std::string& message);
  static platform::ui::SnackBarId showWithType(Gtk::Widget& context, const std::string& message, SnackBarType type);
  // An error snack bar through the root message host; nothing when none is attached.
  static void showWithTypeGlobal(const std::string& message);
  // The snack bar's view: the message in the kind's colours, at most two lines, and its close icon.
  static Gtk::Widget* build(const std::string& message, SnackBarType type, int width, std::function<void()> onClose);
  // The snack bar as shown, for a host already found.
  static platform::ui::SnackBarId showOn(platform::ui::OverlayHost& host, const std::string& message,
                                         SnackBarType type);
};

struct ConfirmDialogOptions {
  // Out of line: many views fill one in, and its members' code is then compiled once.
  ConfirmDialogOptions();
  ConfirmDialogOptions(const ConfirmDialogOptions&);
  ConfirmDialogOptions(ConfirmDialogOptions&&) noexcept;
  ConfirmDialogOptions& operator=(const ConfirmDialogOptions&);
  ConfirmDialogOptions& operator=(ConfirmDialogOptions&&) noexcept;
  ~ConfirmDialogOptions();

  std::string title;
  std::string cancelLabel;
  std::string confirmLabel;
  std::optional<std::string> message;
  Gtk::Widget* messageWidget = nullptr;  // taken when there is no message; owned by the dialog
  bool isDanger = false;
  std::string cancelButtonKey;
  std::string confirmButtonKey;
};
// True on confirm (button or Enter), false on cancel (button or Escape), none when the dialog is closed
// otherwise.
platform::async::Future<std::optional<bool>> showConfirmDialog(Gtk::Widget& context, ConfirmDialogOptions options);

// A text that the caller owns and reads after the dialog closed; fields keep it up to date.
class TextController {
 public:
  explicit TextController(std::string text = {});
  TextController(const TextController&);
  TextController(TextController&&) noexcept;
  TextController& operator=(const TextController&);
  TextController& operator=(TextController&&) noexcept;
  ~TextController();
  const std::string& text() const { return text_; }
  void setText(std::string text);
  std::uint64_t addListener(std::function<void()> listener);
  void removeListener(std::uint64_t id);

 private:
  std::string text_;
  std::uint64_t next_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
};

// Keeps the entry and the controller in step (the controller's text fills the entry first).
void bindEntry(Gtk::Entry& entry, std::shared_ptr<TextController> controller);

struct GenericInputDialogFields {
  std::string label;
  int maxLength = 255;
  std::shared_ptr<TextController> controller;
  // An error message for the text, or none when it is acceptable.
  std::function<std::optional<std::string>(const std::string&)> validator;
};

struct GenericInputDialogOptions {
  GenericInputDialogOptions();
  GenericInputDialogOptions(const GenericInputDialogOptions&);
  GenericInputDialogOptions(GenericInputDialogOptions&&) noexcept;
  GenericInputDialogOptions& operator=(const GenericInputDialogOptions&);
  GenericInputDialogOptions& operator=(GenericInputDialogOptions&&) noexcept;
  ~GenericInputDialogOptions();

  std::string title;
  std::optional<std::string> message;
  Gtk::Widget* messageWidget = nullptr;
  std::string confirmLabel;
  std::string cancelLabel;
  std::vector<GenericInputDialogFields> fields;
  std::function<void()> onConfirm;
};

// Every field holds at least one character and its validator accepts it (true for no fields).
bool inputFieldsValid(const std::vector<GenericInputDialogFields>& fields);

class GenericInputDialog {
 public:
  // True after confirm, false after cancel, none when closed otherwise (Escape included).
  static platform::async::Future<std::optional<bool>> show(Gtk::Widget& context, GenericInputDialogOptions options);
};

struct SideSheetOptions {
  SideSheetOptions();
  SideSheetOptions(const SideSheetOptions&);
  SideSheetOptions(SideSheetOptions&&) noexcept;
  SideSheetOptions& operator=(const SideSheetOptions&);
  SideSheetOptions& operator=(SideSheetOptions&&) noexcept;
  ~SideSheetOptions();

  Gtk::Widget* header = nullptr;  // the title view
  Gtk::Widget* body = nullptr;
  Gtk::Widget* cancelAction = nullptr;
  Gtk::Widget* confirmAction = nullptr;
  bool addActions = true;
  bool addBackIconButton = false;
  std::string backButtonKey;
  std::optional<Color> backgroundColor;
  std::string closeButtonKey;
  double elevation = 1.0;
  std::function<void()> onClose;    // replaces closing for the back and close buttons
  std::function<void()> onConfirm;  // Enter inside the sheet
  std::function<void()> onDismiss;  // after it has closed, however
  int transitionDuration = 500;
  std::optional<int> width;
};

// The panel's width: the exact one when given; else its natural width kept within 256..400, or within the
// window's width when the window is 600 or narrower.
int sideSheetWidth(int naturalWidth, int windowWidth, std::optional<int> exact);

struct SideSheetHandle {
  platform::async::Future<void> closed;
  platform::ui::OverlayHost* host = nullptr;
  platform::ui::SheetId id = 0;
  void close() const {
    if (host) host->closeSideSheet(id);
  }
};
// Throws std::logic_error without an overlay host above `context`.
SideSheetHandle showModalSideSheet(Gtk::Widget& context, SideSheetOptions options);

// A press outside `dialog` (a modal dialog is handed the presses on the window beneath it as well) closes it as
// the window manager's close does; presses on the dialog itself never do.
void closeOnTapOutside(Gtk::Dialog& dialog);

// A dialog with its own message host, so that its snack bars show above it. With `dismissOnTapOutside`, a press
// outside it closes it without an answer; presses on the dialog itself never do.
class DialogWithScaffoldMessager : public Gtk::Dialog {
 public:
  explicit DialogWithScaffoldMessager(Gtk::Widget* content, bool dismissOnTapOutside = false);
  platform::ui::OverlayHost& messageHost() { return *host_; }

 private:
  platform::ui::OverlayHost* host_;
};

// Finds a widget by its key (the widget name) below `root`.
Gtk::Widget* findByKey(Gtk::Widget& root, const std::string& key);

}  // namespace veltra::core
