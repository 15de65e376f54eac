#pragma once
// What the apps builder's editors share: the unsaved-changes interface of their state containers, the guard that
// waits for a running save and then asks to save, discard or cancel, the handle through which a route reaches the
// container of the view that lives on it, and the snack-bar message value of their states.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/apps_builder/apps_builder_localizations.h"
#include "veltra/core/shared/models/view_enums.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/bloc/bloc.h"

namespace Gtk {
class Widget;
}

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::apps_builder {

using platform::async::Future;

class UnsavedChangesEditor {
 public:
  virtual ~UnsavedChangesEditor() = default;
  virtual bool hasChanges() const = 0;
  virtual bool isSaving() const = 0;
  // True when the content is saved or there was nothing to save.
  virtual Future<bool> save() = 0;
  virtual void discard() = 0;
  // Completes at the first state after which the editor no longer saves (at once when it does not).
  virtual Future<void> whenNotSaving() = 0;
  // Each state change, for views that enable actions by the editor's state.
  virtual platform::async::Stream<int> changes() = 0;
};

namespace detail {
// A container closed before the save ends ends the wait too.
template <class T>
Future<void> awaitQuietly(Future<T> f) {
  try {
    co_await f;
  } catch (...) {
  }
}
}  // namespace detail

// The unsaved-changes interface from three hooks of a container: the model of its current state (none before it
// loaded), its save event carrying a completer and its discard event. The model has hasChanges() and isSaving.
template <class Event, class State, class Model>
class UnsavedChangesBloc : public platform::bloc::Bloc<Event, State>, public UnsavedChangesEditor {
 public:
  using platform::bloc::Bloc<Event, State>::Bloc;

  virtual const Model* currentModel() const = 0;
  virtual std::shared_ptr<const Event> saveEvent(platform::async::Completer<bool> completer) const = 0;
  virtual std::shared_ptr<const Event> discardEvent() const = 0;

  bool hasChanges() const override {
    const Model* m = currentModel();
    return m && m->hasChanges();
  }
  bool isSaving() const override {
    const Model* m = currentModel();
    return m && m->isSaving;
  }
  Future<bool> save() override {
    platform::async::Completer<bool> completer;
    if (this->isClosed()) return Future<bool>::value(false);
    this->add(saveEvent(completer));
    return completer.future();
  }
  void discard() override {
    if (!this->isClosed()) this->add(discardEvent());
  }
  Future<void> whenNotSaving() override {
    if (!isSaving()) return Future<void>::value();
    auto* self = this;
    return detail::awaitQuietly(this->stream().where([self](const State&) { return !self->isSaving(); }).first());
  }
  platform::async::Stream<int> changes() override {
    return this->stream().map([](const State&) { return 0; });
  }
};

enum class UnsavedChangesChoice { save, discard, cancel };

// The guard without its dialog: waits for a running save, then gives false when the view went away, true without
// changes, and otherwise acts on the choice `ask` gives (save: the save's result; discard: true; cancel: false).
Future<bool> settleUnsavedChangesWith(std::shared_ptr<UnsavedChangesEditor> editor, std::function<bool()> stillShown,
                                      std::function<Future<UnsavedChangesChoice>()> ask);

// The container of the editor view that currently lives on a route, or none.
template <class B>
struct EditorHandle {
  std::shared_ptr<B> bloc;
  // The view that holds it, where the guard's dialog is shown, and whether it still lives.
  Gtk::Widget* view = nullptr;
  std::weak_ptr<bool> viewAlive;

  void attach(std::shared_ptr<B> shown, Gtk::Widget* holder, std::weak_ptr<bool> alive) {
    bloc = std::move(shown);
    view = holder;
    viewAlive = std::move(alive);
  }
  // Only the view that attached last lets go: a new view may already have taken the route.
  void detach(const std::shared_ptr<B>& shown) {
    if (bloc != shown) return;
    bloc.reset();
    view = nullptr;
    viewAlive.reset();
  }
};

// The text, when it was made and its kind: two messages of one text differ, so a repeated outcome shows again.
struct SnackbarMessage {
  std::string text;
  std::chrono::system_clock::time_point time;
  core::SnackBarType type = core::SnackBarType::success;
  friend bool operator==(const SnackbarMessage&, const SnackbarMessage&) = default;
};

// A message from the texts of the configured locale (English when none is set).
SnackbarMessage snackbarMessage(const std::optional<core::Locale>& configured,
                                std::function<std::string(const AppsBuilderLocalizations&)> textOf,
                                core::SnackBarType type);

// The locale the module's screens are shown in: the configured one, English when none is registered.
core::Locale appsBuilderShownLocale(platform::locator::Locator& locator);

}  // namespace veltra::apps_builder
