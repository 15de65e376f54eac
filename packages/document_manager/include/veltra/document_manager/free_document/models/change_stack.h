#pragma once
// The window's history of edits that can be taken back. One stack serves every editor of the window, but each
// entry remembers the editor that recorded it: an editor only replays its own entries, so a request that every
// editor hears pops once, and no editor replays a change on a document it does not show.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/models/removal_scope.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::document_manager {

// Which editor of the window recorded an entry; 0 is no editor.
using EditorKey = std::uint64_t;

// A fresh key for each editor built in this process.
EditorKey nextEditorKey();

// A replay whose saving failed; `cause` is why.
class ReplayNotSaved : public std::runtime_error {
 public:
  explicit ReplayNotSaved(std::exception_ptr cause)
      : std::runtime_error("ReplayNotSaved: an Undo or Redo was not saved"), cause_(std::move(cause)) {}
  const std::exception_ptr& cause() const { return cause_; }

 private:
  std::exception_ptr cause_;
};

struct ChangeAvailability {
  bool canRedo = false;
  bool canUndo = false;
  bool operator==(const ChangeAvailability&) const = default;
};

// One recorded change. Both replays return once the change has been persisted and its state emitted.
template <class State>
class BasicChangeValue {
 public:
  using Emit = platform::bloc::Emitter<State>;

  explicit BasicChangeValue(EditorKey editor) : editor_(editor) {}
  virtual ~BasicChangeValue() = default;
  BasicChangeValue(const BasicChangeValue&) = delete;
  BasicChangeValue& operator=(const BasicChangeValue&) = delete;

  EditorKey editor() const { return editor_; }
  virtual platform::async::Future<void> execute(const Emit& emit) = 0;
  virtual platform::async::Future<void> undo(const Emit& emit) = 0;

 private:
  EditorKey editor_;
};

// A change given by its two replays and what the undo needs.
template <class State, class UndoData>
class BasicFunctionChange : public BasicChangeValue<State> {
 public:
  using Emit = typename BasicChangeValue<State>::Emit;
  using RedoAction = std::function<platform::async::Future<void>(const Emit&)>;
  using UndoAction = std::function<platform::async::Future<void>(const UndoData&, const Emit&)>;

  BasicFunctionChange(EditorKey editor, UndoData undoData, RedoAction redo, UndoAction undo)
      : BasicChangeValue<State>(editor), undoData_(std::move(undoData)), redo_(std::move(redo)),
        undo_(std::move(undo)) {}

  const UndoData& undoData() const { return undoData_; }
  platform::async::Future<void> execute(const Emit& emit) override { return redo_(emit); }
  platform::async::Future<void> undo(const Emit& emit) override { return undo_(undoData_, emit); }

 private:
  UndoData undoData_;
  RedoAction redo_;
  UndoAction undo_;
};

// A change whose redo removes content that formulas may read: the redo is checked again against what the user
// confirmed when the removal was made.
template <class State>
class BasicCheckedRemoval : public BasicChangeValue<State> {
 public:
  using BasicChangeValue<State>::BasicChangeValue;
  std::optional<RemovalScope> checkedScope;
  // What the redo would remove if run in `state`.
  virtual RemovalScope scopeIn(const State& state) const = 0;
};

template <class State>
class BasicChangeStack {
 public:
  using Change = BasicChangeValue<State>;
  using ChangePtr = std::shared_ptr<Change>;
  using Emit = typename Change::Emit;

  BasicChangeStack() = default;
  BasicChangeStack(const BasicChangeStack&) = delete;
  BasicChangeStack& operator=(const BasicChangeStack&) = delete;

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  bool canUndo(EditorKey editor) const { return findLast(undo_, editor).has_value(); }
  bool canRedo(EditorKey editor) const { return findFirst(redo_, editor).has_value(); }
  // Whose entry a window-wide request replays: the newest undoable one, the next redoable one.
  EditorKey undoOwner() const { return undo_.empty() ? 0 : undo_.back()->editor(); }
  EditorKey redoOwner() const { return redo_.empty() ? 0 : redo_.front()->editor(); }
  // The entry `editor` would redo next, or null.
  ChangePtr nextRedo(EditorKey editor) const {
    auto at = findFirst(redo_, editor);
    return at ? redo_[*at] : nullptr;
  }
  std::uint64_t changeCounter() const { return counter_; }
  const std::deque<ChangePtr>& undoQueue() const { return undo_; }
  const std::deque<ChangePtr>& redoQueue() const { return redo_; }
  // Tells of every change that may have changed what can be undone or redone.
  platform::async::Stream<ChangeAvailability> availability() const { return availability_.stream(); }

  // A new edit: the changes undone before it can no longer be redone.
  void add(ChangePtr change) {
    if (!change) throw std::invalid_argument("ChangeStack::add: no change");
    ++counter_;
    undo_.push_back(std::move(change));
    redo_.clear();
    notify();
  }

  void clear() {
    ++counter_;
    undo_.clear();
    redo_.clear();
    notify();
  }

  // An editor that closes takes its entries with it: nobody is left to replay them.
  void dropEntriesOf(EditorKey editor) {
    auto mine = [editor](const ChangePtr& c) { return c->editor() == editor; };
    const auto before = undo_.size() + redo_.size();
    std::erase_if(undo_, mine);
    std::erase_if(redo_, mine);
    if (undo_.size() + redo_.size() == before) return;
    ++counter_;
    notify();
  }

  // Undoes the newest entry of `editor`; nothing when it has none. A replay that could not be saved goes back
  // where it was, unless the history changed meanwhile; any other failure leaves it undone. Failures propagate.
  platform::async::Future<bool> undo(EditorKey editor, Emit emit) {
    auto at = findLast(undo_, editor);
    if (!at) co_return false;
    ChangePtr entry = undo_[*at];
    undo_.erase(undo_.begin() + static_cast<std::ptrdiff_t>(*at));
    redo_.push_front(entry);
    const auto counter = counter_;
    std::exception_ptr failure;
    bool notSaved = false;
    try {
      co_await entry->undo(emit);
    } catch (const ReplayNotSaved&) {
      failure = std::current_exception();
      notSaved = true;
    } catch (...) {
      failure = std::current_exception();
    }
    if (notSaved) {
      eraseEntry(redo_, entry);
      if (counter_ == counter) undo_.insert(undo_.begin() + static_cast<std::ptrdiff_t>(std::min(*at, undo_.size())), entry);
    }
    notify();
    if (failure) std::rethrow_exception(failure);
    co_return true;
  }

  // Redoes the next entry of `editor`, mirroring `undo`.
  platform::async::Future<bool> redo(EditorKey editor, Emit emit) {
    auto at = findFirst(redo_, editor);
    if (!at) co_return false;
    ChangePtr entry = redo_[*at];
    redo_.erase(redo_.begin() + static_cast<std::ptrdiff_t>(*at));
    undo_.push_back(entry);
    const auto counter = counter_;
    std::exception_ptr failure;
    bool notSaved = false;
    try {
      co_await entry->execute(emit);
    } catch (const ReplayNotSaved&) {
      failure = std::current_exception();
      notSaved = true;
    } catch (...) {
      failure = std::current_exception();
    }
    if (notSaved) {
      eraseEntry(undo_, entry);
      if (counter_ == counter) redo_.insert(redo_.begin() + static_cast<std::ptrdiff_t>(std::min(*at, redo_.size())), entry);
    }
    notify();
    if (failure) std::rethrow_exception(failure);
    co_return true;
  }

 private:
  static std::optional<std::size_t> findLast(const std::deque<ChangePtr>& q, EditorKey editor) {
    for (std::size_t i = q.size(); i-- > 0;)
      if (q[i]->editor() == editor) return i;
    return std::nullopt;
  }
  static std::optional<std::size_t> findFirst(const std::deque<ChangePtr>& q, EditorKey editor) {
    for (std::size_t i = 0; i < q.size(); ++i)
      if (q[i]->editor() == editor) return i;
    return std::nullopt;
  }
  static void eraseEntry(std::deque<ChangePtr>& q, const ChangePtr& entry) {
    auto it = std::find(q.begin(), q.end(), entry);
    if (it != q.end()) q.erase(it);
  }
  void notify() { availability_.add(ChangeAvailability{canRedo(), canUndo()}); }

  std::deque<ChangePtr> undo_;
  std::deque<ChangePtr> redo_;
  std::uint64_t counter_ = 0;
  platform::async::StreamController<ChangeAvailability> availability_ =
      platform::async::StreamController<ChangeAvailability>::broadcast();
};

}  // namespace veltra::document_manager
