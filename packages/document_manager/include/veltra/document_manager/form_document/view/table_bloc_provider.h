#pragma once
// The frame of one data-view entry of a form gets its table's container from here: the child is built again over
// each new container, and shows nothing while the form has no such table.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "veltra/document_manager/form_document/table/table_bloc_keeper.h"

namespace veltra::document_manager {

class TableBlocProvider : public Gtk::Box {
 public:
  // The provider owns the widget built.
  using ChildBuilder = std::function<std::unique_ptr<Gtk::Widget>(std::shared_ptr<TableBloc>)>;
  // Whether the child built before goes on over the new container (answering false builds a new child).
  using ChildAdopter = std::function<bool(Gtk::Widget& child, const std::shared_ptr<TableBloc>& bloc)>;
  // Without a clock in `sources`, the widget's own frame clock decides when the first frame is drawn.
  TableBlocProvider(std::string pathId, TableBlocSources sources, ChildBuilder child, ChildAdopter adopt = {});
  ~TableBlocProvider() override;

  const std::shared_ptr<TableBloc>& bloc() const { return keeper_->bloc(); }
  // The widget the child builder made over the present container; none while the table shows nothing.
  Gtk::Widget* child() const { return child_.get(); }

 private:
  // Whether the child went on over the new container.
  bool show(const std::shared_ptr<TableBloc>& bloc);

  ChildBuilder build_;
  ChildAdopter adopt_;
  std::unique_ptr<Gtk::Widget> child_;
  std::shared_ptr<TableBlocKeeper> keeper_;
};

}  // namespace veltra::document_manager
