// Leaving a stored form from its frame's exit: a record being created or edited is left only once the user says so;
// staying keeps what was typed, leaving closes the frame without it.

#include <gtest/gtest.h>

#include "form_frame_fixture.h"

namespace veltra::document_manager {
namespace {

// The record's own fields under `top`: its first data row.
FormDataRowView* firstDataRow(Gtk::Widget& top) {
  if (auto* row = dynamic_cast<FormDataRowView*>(&top)) return row;
  if (auto* container = dynamic_cast<Gtk::Container*>(&top)) {
    for (Gtk::Widget* child : container->get_children())
      if (auto* row = firstDataRow(*child)) return row;
  }
  return nullptr;
}

class FormLeaveViewTest : public FormFrameViewTest {
 protected:
  // The instance "Squad" open in a frame whose exit and questions are counted.
  void openFrame() {
    DMFormatViewDependencies deps = squadInstanceDependencies({playerName, goalsColumn, termColumn});
    deps.exit = [this] { ++exits; };
    deps.confirm = [this](Gtk::Widget&, core::ConfirmDialogOptions o) {
      questions.push_back(o.title);
      return Future<std::optional<bool>>::value(answer);
    };
    showFrame(std::move(deps));
  }
  FormBloc& formOfFrame() { return *frame->formWorkingArea()->form(); }

  int exits = 0;
  std::vector<std::string> questions;
  std::optional<bool> answer;
};

TEST_F(FormLeaveViewTest, AnExitWithARecordHalfWrittenAsksFirst) {
  enum class Typed { nothing, entered, stillInTheEntry };
  struct Case {
    const char* what;
    std::optional<RecordMode> writing;  // none: the record is only shown
    Typed typed;                        // a name typed into the record: entered, or the exit clicked right after
    std::optional<bool> answer;
    bool asked;
    bool left;
  };
  const std::vector<Case> cases{
      {"a record shown: left at once", std::nullopt, Typed::nothing, std::nullopt, false, true},
      {"a new record with nothing typed: left at once", RecordMode::newRecord, Typed::nothing, std::nullopt, false,
       true},
      {"a new record, the user stays", RecordMode::newRecord, Typed::entered, false, true, false},
      {"a new record, the question dismissed", RecordMode::newRecord, Typed::entered, std::nullopt, true, false},
      {"a new record, the user leaves", RecordMode::newRecord, Typed::entered, true, true, true},
      {"an edit, the user stays", RecordMode::edit, Typed::entered, false, true, false},
      {"an edit, the user leaves", RecordMode::edit, Typed::entered, true, true, true},
      // The exit clicked while the name is still in its entry: the record does not hold it yet.
      {"a new record typed into, the user stays", RecordMode::newRecord, Typed::stillInTheEntry, false, true, false},
      {"an edit typed into, the user stays", RecordMode::edit, Typed::stillInTheEntry, false, true, false},
      {"an edit typed into, the user leaves", RecordMode::edit, Typed::stillInTheEntry, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openFrame();
    answer = c.answer;
    exits = 0;
    questions.clear();
    ASSERT_TRUE(until([&] {
      return frame->header() && frame->formWorkingArea() && frame->formWorkingArea()->form() &&
             !formOfFrame().state().isLoadingRecords && formOfFrame().state().totalRecords == 1;
    }));
    {
      platform::async::Loop::Scope scope(host.loop);
      if (c.writing == RecordMode::newRecord) formOfFrame().add<StartNewRecordCreation>();
      if (c.writing == RecordMode::edit) formOfFrame().add<StartEditRecord>();
    }
    const RecordMode expected = c.writing.value_or(RecordMode::view);
    ASSERT_TRUE(until([&] { return formOfFrame().state().recordMode == expected; }));
    if (c.typed != Typed::nothing) {
      FormDataRowView* row = nullptr;
      ASSERT_TRUE(until([&] {
        row = firstDataRow(*frame);
        return row && row->textField(0) && row->textField(0)->entry().get_editable();
      }));
      platform::async::Loop::Scope scope(host.loop);
      row->textField(0)->entry().grab_focus();
      row->textField(0)->entry().set_text("Eva");
      if (c.typed == Typed::entered) {
        row->textField(0)->entry().activate();
        ASSERT_TRUE(until([&] { return formOfFrame().state().saveButtonEnabled; }));
      } else {
        ASSERT_FALSE(formOfFrame().state().saveButtonEnabled);
      }
    }
    {
      platform::async::Loop::Scope scope(host.loop);
      // As a pointer presses it: the button takes the focus from the entry, then is clicked, with no turn of the
      // loop in between for the record to take what the entry held.
      frame->header()->exitButton().grab_focus();
      frame->header()->exitButton().clicked();
    }
    calm();
    EXPECT_EQ(questions.size(), c.asked ? 1u : 0u);
    if (!questions.empty()) {
      EXPECT_EQ(questions[0], "Are you sure you want to leave?");
    }
    EXPECT_EQ(exits, c.left ? 1 : 0);
    // Staying keeps the record in the mode it was being written in, with what was typed.
    if (!c.left) {
      EXPECT_EQ(formOfFrame().state().recordMode, expected);
      FormDataRowView* row = firstDataRow(*frame);
      ASSERT_TRUE(row && row->textField(0));
      EXPECT_EQ(std::string(row->textField(0)->entry().get_text()), "Eva");
    }
    platform::async::Loop::Scope scope(host.loop);
    window.remove();
    frame.reset();
    fpt::drain();
  }
}

}  // namespace
}  // namespace veltra::document_manager
