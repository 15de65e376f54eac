#include "data_importer_view.h"

#include <gtkmm/stylecontext.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/data_importer/data_importer.h"
#include "veltra/data_importer/data_importer_view.h"
#include "window_locale.h"

namespace veltra::data_importer {

DataImporterView::DataImporterView(std::shared_ptr<core::AppConfigurations> configurations)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), configurations_(std::move(configurations)) {
  set_name("data_importer_page");
  set_hexpand(true);
  set_vexpand(true);
  const int space = static_cast<int>(core::dim(core::ThemeContext()).padding.l);
  title_.set_margin_start(space);
  title_.set_margin_end(space);
  title_.set_margin_top(space);
  title_.set_margin_bottom(space);
  title_.set_halign(Gtk::ALIGN_START);
  title_.set_valign(Gtk::ALIGN_START);
  title_.set_xalign(0);
  title_.set_line_wrap(true);
  title_.get_style_context()->add_class(kHeadlineSmallCssClass);
  pack_start(title_, Gtk::PACK_SHRINK);
  showTitle();
  if (configurations_) listener_ = configurations_->addListener([this] { showTitle(); });
  show_all_children();
}

DataImporterView::~DataImporterView() {
  if (configurations_) configurations_->removeListener(listener_);
}

void DataImporterView::showTitle() {
  title_.set_text(lookupDataImporterLocalizations(shownLocale(configurations_.get()))->moduleName());
}

Gtk::Widget* buildDataImporterView(std::shared_ptr<core::AppConfigurations> configurations) {
  return Gtk::make_managed<DataImporterView>(std::move(configurations));
}

}  // namespace veltra::data_importer
