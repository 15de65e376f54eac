#include "veltra/document_manager/free_document/models/change_stack.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/platform/async/test_support.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;
using Stack = BasicChangeStack<int>;
using StackEmit = Stack::Emit;

// What a replay does: succeed, fail to save, fail otherwise, or wait until the test lets it go.
enum class Outcome { ok, notSaved, broken, pause };

// A document of named values; each change sets one name and its undo puts the old value back.
struct Doc {
  std::map<std::string, int> values;
  std::vector<std::string> log;
  std::map<std::string, Outcome> outcomes;  // by "undo x" / "redo x"
  std::optional<async::Completer<void>> paused;
};

class SetValue : public BasicChangeValue<int> {
 public:
  SetValue(EditorKey editor, Doc& doc, std::string name, int before, int after)
      : BasicChangeValue<int>(editor), doc_(doc), name_(std::move(name)), before_(before), after_(after) {}
  async::Future<void> execute(const StackEmit& emit) override { return replay("redo", after_, emit); }
  async::Future<void> undo(const StackEmit& emit) override { return replay("undo", before_, emit); }

 private:
  async::Future<void> replay(const std::string& kind, int value, StackEmit emit) {
    const std::string what = kind + " " + name_;
    doc_.log.push_back(what);
    auto outcome = doc_.outcomes.count(what) ? doc_.outcomes[what] : Outcome::ok;
    if (outcome == Outcome::pause) {
      doc_.paused.emplace();
      co_await doc_.paused->future();
      outcome = Outcome::notSaved;
    }
    if (outcome == Outcome::notSaved)
      throw ReplayNotSaved(std::make_exception_ptr(std::runtime_error("disk full")));
    if (outcome == Outcome::broken) throw std::logic_error("broken replay");
    doc_.values[name_] = value;
    emit(value);
  }
  Doc& doc_;
  std::string name_;
  int before_;
  int after_;
};

struct ChangeStackTest : async::testing::LoopFixture {
  Doc doc;
  Stack stack;
  platform::bloc::Cubit<int> cubit{0};
  StackEmit emit{std::make_shared<platform::bloc::detail::EmitSlot>(), &cubit};
  std::vector<ChangeAvailability> announced;
  async::StreamSubscription sub = stack.availability().listen([this](ChangeAvailability a) { announced.push_back(a); });
  const EditorKey a = nextEditorKey();
  const EditorKey b = nextEditorKey();

  void record(EditorKey editor, const std::string& name, int after) {
    const int before = doc.values[name];
    doc.values[name] = after;
    stack.add(std::make_shared<SetValue>(editor, doc, name, before, after));
  }
  bool undo(EditorKey editor) { return await(stack.undo(editor, emit)); }
  bool redo(EditorKey editor) { return await(stack.redo(editor, emit)); }
  void settle() { loop.runUntilIdle(); }
};

TEST_F(ChangeStackTest, UndoAndRedoReplayInOrderAndANewEditDropsTheRedos) {
  EXPECT_FALSE(undo(a)) << "empty history";
  settle();
  EXPECT_TRUE(announced.empty()) << "an empty undo announces nothing";

  record(a, "x", 1);
  record(a, "x", 2);
  ASSERT_TRUE(undo(a));
  EXPECT_EQ(doc.values["x"], 1);
  EXPECT_EQ(cubit.state(), 1);
  ASSERT_TRUE(undo(a));
  EXPECT_EQ(doc.values["x"], 0);
  EXPECT_FALSE(stack.canUndo());
  ASSERT_TRUE(redo(a));
  EXPECT_EQ(doc.values["x"], 1);
  EXPECT_TRUE(stack.canRedo());
  record(a, "y", 5);
  EXPECT_FALSE(stack.canRedo());
  EXPECT_EQ(stack.undoQueue().size(), 2u);
  EXPECT_EQ(doc.log, (std::vector<std::string>{"undo x", "undo x", "redo x"}));
  settle();
  EXPECT_EQ(announced, (std::vector<ChangeAvailability>{{false, true},
                                                        {false, true},
                                                        {true, true},
                                                        {true, false},
                                                        {true, true},
                                                        {false, true}}));
}

TEST_F(ChangeStackTest, EachEditorReplaysOnlyItsOwnEntries) {
  record(a, "a1", 1);
  record(b, "b1", 1);
  record(a, "a2", 1);
  EXPECT_EQ(stack.undoOwner(), a);

  ASSERT_TRUE(undo(b));  // b's newest is below a's
  EXPECT_EQ(doc.log, (std::vector<std::string>{"undo b1"}));
  ASSERT_TRUE(undo(b) == false) << "b has nothing left to undo";
  ASSERT_TRUE(undo(a));
  ASSERT_TRUE(undo(a));
  EXPECT_EQ(doc.log, (std::vector<std::string>{"undo b1", "undo a2", "undo a1"}));
  EXPECT_FALSE(stack.canUndo());
  EXPECT_EQ(stack.redoOwner(), a);
  EXPECT_TRUE(stack.canRedo(b));

  ASSERT_TRUE(redo(b));
  EXPECT_EQ(doc.log.back(), "redo b1");
  EXPECT_FALSE(stack.canRedo(b));
  EXPECT_EQ(stack.nextRedo(b), nullptr);
  ASSERT_NE(stack.nextRedo(a), nullptr);

  // An editor that closes takes its entries along; the other's stay.
  stack.dropEntriesOf(a);
  EXPECT_FALSE(stack.canRedo());
  ASSERT_EQ(stack.undoQueue().size(), 1u);
  EXPECT_EQ(stack.undoQueue().front()->editor(), b);
}

TEST_F(ChangeStackTest, FailedReplaysPutTheEntryBackOnlyWhenNotSavedAndTheHistoryDidNotChange) {
  struct Case {
    const char* what;
    bool isUndo;
    Outcome outcome;
    bool failure;
    std::size_t undoAfter, redoAfter;  // queue sizes after the attempt
  };
  const Case cases[] = {
      {"undo not saved", true, Outcome::notSaved, true, 2, 0},
      {"undo broken", true, Outcome::broken, true, 1, 1},
      {"redo not saved", false, Outcome::notSaved, true, 1, 1},
      {"redo broken", false, Outcome::broken, true, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stack.clear();
    doc = Doc{};
    record(a, "x", 1);
    record(a, "y", 1);
    if (!c.isUndo) {
      ASSERT_TRUE(undo(a));
    }
    const auto entry = c.isUndo ? stack.undoQueue().back() : stack.redoQueue().front();
    doc.outcomes[std::string(c.isUndo ? "undo" : "redo") + " y"] = c.outcome;
    auto attempt = c.isUndo ? stack.undo(a, emit) : stack.redo(a, emit);
    attempt.ignore();  // the failure is read below
    loop.runUntil([&] { return attempt.isCompleted(); }, std::chrono::seconds(5));
    ASSERT_TRUE(attempt.hasError());
    try {
      std::rethrow_exception(attempt.errorPtr());
    } catch (const ReplayNotSaved& e) {
      EXPECT_EQ(c.outcome, Outcome::notSaved);
      EXPECT_EQ(std::string(e.what()), "ReplayNotSaved: an Undo or Redo was not saved");
      ASSERT_TRUE(e.cause());
    } catch (const std::logic_error&) {
      EXPECT_EQ(c.outcome, Outcome::broken);
    }
    EXPECT_EQ(stack.undoQueue().size(), c.undoAfter);
    EXPECT_EQ(stack.redoQueue().size(), c.redoAfter);
    // Not saved: back where it was. Broken: moved all the same.
    const bool inUndo = !stack.undoQueue().empty() && stack.undoQueue().back() == entry;
    const bool inRedo = !stack.redoQueue().empty() && stack.redoQueue().front() == entry;
    EXPECT_EQ(inUndo, c.isUndo == (c.outcome == Outcome::notSaved));
    EXPECT_EQ(inRedo, !inUndo);
  }
}

TEST_F(ChangeStackTest, AnUnsavedReplayIsDroppedWhenAnEditArrivedMeanwhile) {
  record(a, "x", 1);
  doc.outcomes["undo x"] = Outcome::pause;
  auto attempt = stack.undo(a, emit);
  attempt.ignore();  // the failure is read below
  loop.runUntil([&] { return doc.paused.has_value(); }, std::chrono::seconds(5));
  record(b, "z", 3);  // the history changes while the replay fails
  doc.paused->complete();
  loop.runUntil([&] { return attempt.isCompleted(); }, std::chrono::seconds(5));
  EXPECT_TRUE(attempt.hasError());
  ASSERT_EQ(stack.undoQueue().size(), 1u);
  EXPECT_EQ(stack.undoQueue().front()->editor(), b);
  EXPECT_FALSE(stack.canRedo());
  EXPECT_FALSE(stack.canUndo(a));
}

}  // namespace
}  // namespace veltra::document_manager
