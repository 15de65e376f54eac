#pragma once
// An editor route's view that owns the editor's state container: made once with the view and published in the
// route's handle (which the exit guard reads), given to the child view, and closed when the view goes.

#include <gtkmm/box.h>

#include <functional>
#include <memory>

#include "veltra/apps_builder/shared/unsaved_changes.h"

namespace veltra::apps_builder {

template <class B>
class EditorBlocProvider : public Gtk::Box {
 public:
  using MakeBloc = std::function<std::shared_ptr<B>()>;
  using MakeChild = std::function<Gtk::Widget*(const std::shared_ptr<B>&)>;

  EditorBlocProvider(const MakeBloc& make, const MakeChild& child, std::shared_ptr<EditorHandle<B>> handle)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), bloc_(make()), handle_(std::move(handle)) {
    if (handle_) handle_->attach(bloc_, this, alive_);
    if (auto* view = child(bloc_)) pack_start(*view, Gtk::PACK_EXPAND_WIDGET);
  }
  ~EditorBlocProvider() override {
    // A newer view of the route may hold the handle already: only this view's container is let go.
    if (handle_) handle_->detach(bloc_);
    bloc_->close().ignore();
  }
  const std::shared_ptr<B>& bloc() const { return bloc_; }
  std::weak_ptr<bool> alive() const { return alive_; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<B> bloc_;
  std::shared_ptr<EditorHandle<B>> handle_;
};

}  // namespace veltra::apps_builder
