#pragma once
// Pieces the module pages share: a text label in a theme style, an error told in a snack bar, and a form in a modal
// side sheet (large title, fields, a cancelling and a confirming button, Enter confirming).

#include <functional>
#include <string>

#include "veltra/core/shared/widgets/dialogs.h"

namespace Gtk {
class Label;
class Widget;
}  // namespace Gtk

namespace veltra::core {

// Wrapping, left-aligned, with the style class when given.
Gtk::Label* styledText(const std::string& value, const char* cssClass = nullptr);

// An error snack bar in the widget's window, or the application's when the widget is in no window with a host.
void showErrorSnackBar(Gtk::Widget& context, const std::string& message);

struct FormSideSheet {
  std::string title;
  Gtk::Widget* body = nullptr;
  Gtk::Widget* cancel = nullptr;
  Gtk::Widget* confirm = nullptr;
  std::string closeButtonKey;
  std::function<void()> onConfirm;  // Enter inside the sheet
  std::function<void()> onDismiss;  // after it has closed, however
  int width = 600;
  int transitionDuration = 200;
};
SideSheetHandle showFormSideSheet(Gtk::Widget& context, FormSideSheet sheet);

}  // namespace veltra::core
