#include "veltra/core/shared/widgets/form_sheets.h"

#include <gtkmm/label.h>

#include <stdexcept>

namespace veltra::core {

Gtk::Label* styledText(const std::string& value, const char* cssClass) {
  auto* label = Gtk::manage(new Gtk::Label(value));
  label->set_line_wrap(true);
  label->set_xalign(0);
  if (cssClass) label->get_style_context()->add_class(cssClass);
  return label;
}

void showErrorSnackBar(Gtk::Widget& context, const std::string& message) {
  try {
    FloatingSnackBar::showWithType(context, message, SnackBarType::error);
  } catch (const std::logic_error&) {
    FloatingSnackBar::showWithTypeGlobal(message);
  }
}

SideSheetHandle showFormSideSheet(Gtk::Widget& context, FormSideSheet sheet) {
  SideSheetOptions options;
  options.header = styledText(sheet.title, "title-large");
  options.body = sheet.body;
  options.cancelAction = sheet.cancel;
  options.confirmAction = sheet.confirm;
  options.closeButtonKey = std::move(sheet.closeButtonKey);
  options.transitionDuration = sheet.transitionDuration;
  options.width = sheet.width;
  options.onConfirm = std::move(sheet.onConfirm);
  options.onDismiss = std::move(sheet.onDismiss);
  return showModalSideSheet(context, std::move(options));
}

}  // namespace veltra::core
