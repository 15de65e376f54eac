// Declaring what a text box holds, on a real encrypted file: a text that converts is kept in the type's form
// without a question; one that does not is cleared only after the user agrees, and only if the box did not
// change meanwhile; every declaration that runs is taken back and redone row for row.

#include <gtest/gtest.h>

#include "template_format_editor_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"

namespace veltra::document_manager {
namespace {

using editor_testing::EditorFileTest;
namespace async = platform::async;

class TemplateFormatDeclarationTest : public EditorFileTest {
 protected:
  void SetUp() override {
    EditorFileTest::SetUp();
    {
      async::Loop::Scope scope(host.loop);
      editor.reset();
    }
    openEditor([this](CellType type) {
      asked.push_back(type);
      answer.emplace();
      return answer->future();
    });
    ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  }
  const CellElement& box(std::int64_t id) { return *shownCell(id); }
  std::string textOf(std::int64_t id) {
    return extractStoredDeltaPlainText(box(id).configs.quillController, "test").value_or("?");
  }
  void setText(std::int64_t id, const std::string& text) {
    send([&] {
      editor->add<UpdateFormattingConfigs>(
          FormattingChange{.elementId = Tsid(id), .quillController = quillInitialConfigs(text)});
    });
    ASSERT_TRUE(pumpUntil([&] { return textOf(id) == text; }));
    settle();
    send([&] { window->changeStack().clear(); });
  }
  void declare(std::int64_t id, std::optional<CellType> type) {
    send([&] {
      editor->add<UpdateFormattingConfigs>(
          FormattingChange{.elementId = Tsid(id), .declaredContentType = Wrapped<CellType>(type)});
    });
  }

  std::vector<CellType> asked;
  std::optional<async::Completer<bool>> answer;
};

TEST_F(TemplateFormatDeclarationTest, AConvertibleTextIsDeclaredWithoutAQuestionAndTakenBack) {
  struct Case {
    const char* what;
    std::int64_t id;
    std::optional<std::string> text;  // none: the new box's seed word
    std::optional<CellType> declared;  // before the case
    std::optional<CellType> type;
    std::string textAfter;
    CellType cellTypeAfter;
  };
  const Case cases[] = {
      {"a whole number", 101, "12", std::nullopt, CellType::number, "12", CellType::number},
      {"a decimal", 101, "12.5", std::nullopt, CellType::decimalNumber, "12.5", CellType::decimalNumber},
      {"a text", 101, "anything", std::nullopt, CellType::text, "anything", CellType::text},
      {"the seed word is cleared", 102, std::nullopt, std::nullopt, CellType::date, "", CellType::date},
      {"the declaration removed", 101, "12", CellType::number, std::nullopt, "12", CellType::text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.text) setText(c.id, *c.text);
    if (c.declared) {
      declare(c.id, c.declared);
      ASSERT_TRUE(pumpUntil([&] { return box(c.id).declaredContentType() == c.declared; }));
      settle();
      send([&] { window->changeStack().clear(); });
    }
    const auto rowsBefore = storedRows();
    const CellElement before = box(c.id);
    declare(c.id, c.type);
    ASSERT_TRUE(pumpUntil([&] { return entries() == 1 && editorIdle(); }, kOutcomeWait));
    settle();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(box(c.id).declaredContentType(), c.type);
    EXPECT_EQ(box(c.id).type, c.cellTypeAfter);
    EXPECT_EQ(textOf(c.id), c.textAfter);
    const auto rowsAfter = storedRows();
    EXPECT_NE(rowsAfter, rowsBefore);
    undo();
    EXPECT_EQ(box(c.id), before);
    EXPECT_EQ(storedRows(), rowsBefore);
    redo();
    EXPECT_EQ(storedRows(), rowsAfter);
    send([&] { window->changeStack().clear(); });
  }
}

TEST_F(TemplateFormatDeclarationTest, AnUnconvertibleTextIsClearedOnlyWithTheUsersYes) {
  struct Case {
    const char* text;
    CellType type;
  };
  const Case cases[] = {{"1e309", CellType::number}, {"12,5", CellType::decimalNumber}, {"31/02/2024", CellType::date}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    setText(101, c.text);
    const auto rowsBefore = storedRows();
    const CellElement before = box(101);

    asked.clear();
    declare(101, c.type);
    ASSERT_TRUE(pumpUntil([&] { return answer && !answer->isCompleted(); }));
    EXPECT_EQ(asked, std::vector<CellType>{c.type});
    send([&] { answer->complete(false); });
    settle();
    EXPECT_EQ(box(101), before) << "declined: nothing changes";
    EXPECT_EQ(storedRows(), rowsBefore);
    EXPECT_EQ(entries(), 0u);

    declare(101, c.type);
    ASSERT_TRUE(pumpUntil([&] { return asked.size() == 2 && !answer->isCompleted(); }));
    send([&] { answer->complete(true); });
    ASSERT_TRUE(pumpUntil([&] { return entries() == 1 && editorIdle(); }, kOutcomeWait));
    settle();
    EXPECT_EQ(textOf(101), "");
    EXPECT_EQ(box(101).declaredContentType(), c.type);
    undo();
    EXPECT_EQ(box(101), before);
    EXPECT_EQ(storedRows(), rowsBefore);
    send([&] { window->changeStack().clear(); });
    answer.reset();
  }
}

TEST_F(TemplateFormatDeclarationTest, WhileTheQuestionIsOpenOthersAreDroppedAndAnEditWins) {
  setText(101, "abc");
  declare(101, CellType::number);
  ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
  // A second declaration while the first asks: dropped, no second question.
  declare(101, CellType::date);
  settle();
  EXPECT_EQ(asked, std::vector<CellType>{CellType::number});
  // The text edited while the question is open: a yes no longer clears it.
  send([&] {
    editor->add<UpdateFormattingConfigs>(
        FormattingChange{.elementId = Tsid(101), .quillController = quillInitialConfigs("kept")});
  });
  ASSERT_TRUE(pumpUntil([&] { return textOf(101) == "kept"; }));
  settle();
  const auto rowsBefore = storedRows();
  const auto entriesBefore = entries();
  send([&] { answer->complete(true); });
  settle();
  EXPECT_EQ(textOf(101), "kept");
  EXPECT_FALSE(box(101).declaredContentType());
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_EQ(entries(), entriesBefore);
  // The question is over: the next declaration asks again.
  declare(101, CellType::date);
  ASSERT_TRUE(pumpUntil([&] { return asked.size() == 2; }));
  send([&] { answer->complete(false); });
  settle();
}

TEST_F(TemplateFormatDeclarationTest, AQuestionThatFailsChangesNothingAndAsksAgainNextTime) {
  setText(101, "abc");
  const auto rowsBefore = storedRows();
  declare(101, CellType::number);
  ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
  // The failure ends the handler: it reaches the error handler, no state follows it.
  std::vector<std::string> reported;
  async::Zone::setRootErrorHandler([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reported.push_back(e.what());
    }
  });
  std::size_t statesAfter = 0;
  platform::async::StreamSubscription counting;
  send([&] { counting = editor->stream().listen([&](const auto&) { ++statesAfter; }); });
  send([&] { answer->completeError(std::make_exception_ptr(std::runtime_error("no window"))); });
  settle();
  send([&] { counting.cancel().ignore(); });
  async::Zone::setRootErrorHandler({});
  EXPECT_EQ(reported, std::vector<std::string>{"no window"});
  EXPECT_EQ(statesAfter, 1u) << "the replayed current state only";
  EXPECT_EQ(textOf(101), "abc");
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_EQ(entries(), 0u);
  declare(101, CellType::number);
  ASSERT_TRUE(pumpUntil([&] { return asked.size() == 2; }));
  send([&] { answer->complete(false); });
  settle();
}

TEST_F(TemplateFormatDeclarationTest, ABoxThatCannotDeclareKeepsItsType) {
  // A formula box: no conversion, no question, and its cell type stays.
  auto formula = std::make_shared<const CellElement>(CellElement::init(
      {.containerId = Tsid(editor_testing::kFixtureRoot),
       .id = Tsid(103),
       .rect = Rect::fromLTWH(10, 100, 100, 30),
       .type = CellType::artifactReference,
       .metadata = JsonObject(Json{{"isFormula", true}, {"moduleName", "flows"}, {"artifactType", "formula"}})}));
  ASSERT_TRUE(run([&] { return service->createCellElement(*formula, true); }).has_value());
  send([&] {
    editor->add<editor_testing::ShowFixtureModel>(
        std::make_shared<const FormatBlocModel>(editor->state().model().addTemplateElement(formula)));
  });
  settle();
  const auto rowsBefore = storedRows();
  declare(103, CellType::number);
  settle();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(box(103).type, CellType::artifactReference);
  EXPECT_FALSE(box(103).declaredContentType());
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_EQ(entries(), 0u);
}

// A damaged file's box whose stored text is no rich text: the text cannot be checked against the type, so the
// declaration is refused (logged) and nothing is stored, recorded or asked; removing a declaration needs no text.
TEST_F(TemplateFormatDeclarationTest, ABoxWhoseStoredTextIsNoRichTextIsNotDeclared) {
  const char* const texts[] = {"plain words", R"({"insert":"12"})", "[1, 2]", R"([{"retain":3}])"};
  std::int64_t id = 110;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    CellElement cell = editor_testing::fixtureCell(++id, Rect::fromLTWH(10, 200, 100, 30), 0);
    GeneralConfigs configs = cell.configs;
    configs.quillController = std::string(text);
    cell = cell.copyWith({.configs = configs});
    auto stored = std::make_shared<const CellElement>(cell);
    ASSERT_TRUE(run([&] { return service->createCellElement(*stored, true); }).has_value());
    send([&] {
      editor->add<editor_testing::ShowFixtureModel>(
          std::make_shared<const FormatBlocModel>(editor->state().model().addTemplateElement(stored)));
    });
    ASSERT_TRUE(pumpUntil([&] { return shownCell(id) != nullptr; }));
    settle();
    const auto rowsBefore = storedRows();
    declare(id, CellType::number);
    settle();
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(box(id).declaredContentType());
    EXPECT_EQ(box(id).configs.quillController, std::optional<std::string>(text));
    EXPECT_EQ(storedRows(), rowsBefore);
    EXPECT_EQ(entries(), 0u);
    EXPECT_TRUE(editor->state().isFormatting());
  }
}

}  // namespace
}  // namespace veltra::document_manager
