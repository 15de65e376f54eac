#pragma once
// The two buttons floating above the selected column of a selected input table: one highlights the column's band,
// and once it is highlighted the other deletes the column. The canvas places them; they only send editor events.

#include <gtkmm/button.h>
#include <gtkmm/fixed.h>

#include <optional>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/working_area/table_view_model.h"

namespace veltra::document_manager::working_area {

class ColumnControls : public Gtk::Fixed {
 public:
  explicit ColumnControls(TemplateFormatBloc& editor);
  // The column's band in the canvas's coordinates; the delete button shows while a band is highlighted.
  void configure(const Rect& column, bool highlighted);
  Gtk::Button& selectButton() { return select_; }
  Gtk::Button& deleteButton() { return delete_; }

 private:
  TemplateFormatBloc& editor_;
  Gtk::Button select_;
  Gtk::Button delete_;
  Rect column_;
};

}  // namespace veltra::document_manager::working_area
