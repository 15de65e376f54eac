#include "veltra/document_manager/form_document/view/table_bloc_provider.h"

#include <utility>

namespace veltra::document_manager {

TableBlocProvider::TableBlocProvider(std::string pathId, TableBlocSources sources, ChildBuilder child,
                                     ChildAdopter adopt)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), build_(std::move(child)), adopt_(std::move(adopt)) {
  set_name("form_table_provider");
  if (!sources.clock) sources.clock = platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  keeper_ = TableBlocKeeper::create(std::move(pathId), std::move(sources));
  show(keeper_->bloc());
  keeper_->onReplaced([this](const std::shared_ptr<TableBloc>& bloc) { return show(bloc); });
}

TableBlocProvider::~TableBlocProvider() {
  keeper_->onReplaced({});
  keeper_->close().ignore();
  if (child_) remove(*child_);
}

bool TableBlocProvider::show(const std::shared_ptr<TableBloc>& bloc) {
  if (child_ && bloc && adopt_ && adopt_(*child_, bloc)) return true;
  if (child_) {
    remove(*child_);
    child_.reset();
  }
  if (!bloc || !build_) return false;
  child_ = build_(bloc);
  if (!child_) return false;
  pack_start(*child_, Gtk::PACK_EXPAND_WIDGET);
  child_->show();
  return false;
}

}  // namespace veltra::document_manager
