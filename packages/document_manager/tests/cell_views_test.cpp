// The shared cells' rules: what a number or decimal cell lets be typed (the stored column's own bounds), typed text
// into the value written, the data-bound text cell on a real encrypted file (a change written, an emptied row
// removed only when nothing else holds a value, a number past 64 bits refused without a write or a removal, the
// bound value followed), the select cell's options and chips, and the form field of a mandatory value.

#include <gtest/gtest.h>

#include <cmath>

#include "data_view_fixture.h"
#include "veltra/document_manager/document/cell_views.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::document_manager {
namespace {

namespace cvf = dynamic_database_manager::test_support;
namespace cds = persistence::data_sources;
using persistence::ColumnType;
using persistence::DynamicValue;

std::string typedInto(CellType type, const std::string& before, const std::string& typed) {
  auto value = TextEditingValue::withCaretAtEnd(before);
  auto next = TextEditingValue::withCaretAtEnd(typed);
  for (const auto& f : cellInputFormatters(type)) next = f->formatEditUpdate(value, next);
  return next.text;
}

TEST(CellTypeTest, NumberCellsTakeOnlyWhatTheirColumnCanHold) {
  struct Case {
    CellType type;
    std::string before, typed, kept;
  };
  const std::string nineteen = "1234567890123456789";
  const std::vector<Case> cases{
      {CellType::number, "1", "1a", "1"},
      {CellType::number, "-1", "-12", "-12"},
      {CellType::number, "", "-", "-"},
      {CellType::number, nineteen, nineteen + "0", nineteen},
      {CellType::number, "922337203685477580", "9223372036854775807", "9223372036854775807"},
      {CellType::number, "922337203685477580", "9223372036854775808", "922337203685477580"},
      {CellType::number, "-922337203685477580", "-9223372036854775809", "-922337203685477580"},
      {CellType::decimalNumber, "3.5", "3.5.1", "3.5"},
      {CellType::decimalNumber, "-0.", "-0.5", "-0.5"},
      {CellType::decimalNumber, "1234567890.123456", "1234567890.1234567", "1234567890.123456"},
      {CellType::decimalNumber, "1234567890.12345", "1234567890.123456", "1234567890.123456"},
      {CellType::text, "", "1a.-x", "1a.-x"},
  };
  for (const auto& c : cases) EXPECT_EQ(typedInto(c.type, c.before, c.typed), c.kept) << c.before << " -> " << c.typed;
  for (CellType t : {CellType::text, CellType::boolean, CellType::date, CellType::singleSelect})
    EXPECT_TRUE(cellInputFormatters(t).empty());
}

TEST(CellTypeTest, EachTypeIsStoredInItsColumnTypeAndNamedByItsValue) {
  const std::vector<std::pair<CellType, ColumnType>> stored{
      {CellType::text, ColumnType::text},           {CellType::number, ColumnType::number},
      {CellType::decimalNumber, ColumnType::decimalNumber}, {CellType::boolean, ColumnType::boolean},
      {CellType::date, ColumnType::date},           {CellType::dateTime, ColumnType::dateTime},
      {CellType::artifactReference, ColumnType::artifactCoordinateId},
      {CellType::singleSelect, ColumnType::singleSelect}, {CellType::multiSelect, ColumnType::multiSelect},
  };
  for (auto [cell, column] : stored) EXPECT_EQ(cellPersistence(cell), column) << cellTypeText(cell);
  EXPECT_THROW(cellPersistence(CellType::chart), std::logic_error);
  EXPECT_EQ(cellTypeText(CellType::decimalNumber), "CellType.decimalNumber");
  EXPECT_EQ(cellTypeText(CellType::chart), "CellType.chart");
}

TEST(CellTypeTest, TypedTextBecomesTheValueWrittenOrARefusal) {
  using K = CellTextValue::Kind;
  struct Case {
    CellType type;
    std::string text;
    K kind;
    DynamicValue value;
  };
  const std::vector<Case> cases{
      {CellType::number, "", K::none, {}},
      {CellType::number, "-", K::none, {}},
      {CellType::number, " 42 ", K::value, DynamicValue(std::int64_t(42))},
      {CellType::number, "-9223372036854775808", K::value, DynamicValue(std::numeric_limits<std::int64_t>::min())},
      {CellType::number, "9223372036854775808", K::refused, {}},
      {CellType::number, "99999999999999999999", K::refused, {}},
      {CellType::number, "12a", K::refused, {}},
      {CellType::decimalNumber, "3,5", K::value, DynamicValue(3.5)},
      {CellType::decimalNumber, "-0.5", K::value, DynamicValue(-0.5)},
      {CellType::decimalNumber, "-", K::none, {}},
      {CellType::decimalNumber, "1e400", K::refused, {}},
      {CellType::decimalNumber, "3.5.1", K::refused, {}},
      {CellType::text, "", K::value, DynamicValue("")},
      {CellType::artifactReference, "whatever", K::none, {}},
      {CellType::date, "05/03/2024", K::notWritten, {}},
  };
  for (const auto& c : cases) {
    auto v = cellValueFromText(c.type, c.text);
    EXPECT_EQ(v.kind, c.kind) << cellTypeText(c.type) << " " << c.text;
    EXPECT_EQ(v.value, c.value) << cellTypeText(c.type) << " " << c.text;
    EXPECT_EQ(v.message.empty(), c.kind != K::refused) << c.text;
  }
  EXPECT_EQ(cellValueFromText(CellType::number, "99999999999999999999", core::Locale("pt")).message,
            "O número é demasiado grande para ser guardado.");
}

TEST(SelectCellTest, SearchMenuHeightSelectionAndChips) {
  const std::vector<MultipleOptionEntry> options{{Tsid(1), "Abc"}, {Tsid(2), "cab"}, {Tsid(3), "Xyz"}};
  auto labels = [](const std::vector<MultipleOptionEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.value);
    return out;
  };
  EXPECT_EQ(labels(filteredOptions(options, "ab")), (std::vector<std::string>{"Abc", "cab"}));
  EXPECT_EQ(labels(filteredOptions(options, "")), (std::vector<std::string>{"Abc", "cab", "Xyz"}));
  EXPECT_TRUE(filteredOptions(options, "q").empty());
  EXPECT_EQ(selectMenuHeight(10), 400);
  EXPECT_EQ(selectMenuHeight(3), 24 + 60 * 4);
  EXPECT_EQ(selectMenuHeight(0), 84);

  // In the options' order, ids without an option dropped.
  EXPECT_EQ(labels(selectedEntries(options, {Tsid(3), Tsid(9), Tsid(1)})), (std::vector<std::string>{"Abc", "Xyz"}));
  EXPECT_EQ(tappedOption({Tsid(1)}, Tsid(1), false), std::vector<Tsid>{Tsid(1)});
  EXPECT_EQ(tappedOption({Tsid(1)}, Tsid(2), false), std::vector<Tsid>{Tsid(2)});
  EXPECT_EQ(tappedOption({Tsid(1), Tsid(2)}, Tsid(1), true), std::vector<Tsid>{Tsid(2)});
  EXPECT_EQ(tappedOption({Tsid(2)}, Tsid(3), true), (std::vector<Tsid>{Tsid(2), Tsid(3)}));

  const auto formulaError =
      std::make_shared<const cds::VirtualColumnResult>(cds::VirtualColumnResult{cds::VirtualColumnError{"bad"}});
  const std::vector<std::pair<cds::CellValue, std::vector<Tsid>>> values{
      {cds::CellValue(DynamicValue()), {}},
      {cds::CellValue(std::vector<MultipleOptionEntry>{options[1]}), {Tsid(2)}},
      {cds::CellValue(DynamicValue(persistence::DynamicList{DynamicValue(Tsid(3)), DynamicValue(Tsid(8))})), {Tsid(3)}},
      {cds::CellValue(DynamicValue(Tsid(1))), {Tsid(1)}},
      {cds::CellValue(DynamicValue(Tsid(9))), {}},
      {cds::CellValue(formulaError), {}},
  };
  for (const auto& [value, ids] : values) EXPECT_EQ(selectedIdsFromValue(value, options), ids);

  // Chips of 40 px labels: each 56 wide (+20 removable), 4 between; a badge of a 12 px text takes 32.
  struct Chips {
    std::size_t entries;
    double width;
    bool removable;
    std::size_t visible;
  };
  const std::vector<Chips> chips{
      {3, 176, false, 3},    // 56 + 60 + 60: all fit, the last needs no badge room
      {3, 175, false, 2},    // the third does not: two chips and the badge (56 + 60 + 32 = 148)
      {3, 87, false, 0},     // the first chip and the badge need 88
      {3, 88, false, 1},
      {2, 160, true, 2},     // 76 + 80
      {2, 155, true, 1},
      {0, 500, false, 0},
      {5, std::numeric_limits<double>::infinity(), false, 5},
  };
  for (const auto& c : chips)
    EXPECT_EQ(visibleChipCount(std::vector<double>(c.entries, 40.0), 12, c.width, c.removable), c.visible)
        << c.entries << " in " << c.width;
}

TEST(SelectCellTest, AMandatoryEmptyFieldIsInvalidWithoutAMessageAndTellsItsCallbacks) {
  auto key = std::make_shared<FormFieldKey<std::vector<Tsid>>>();
  std::vector<std::string> told;
  ValidatableFormField<std::vector<Tsid>>::Options options;
  options.fieldKey = key;
  options.isRequired = true;
  options.isEmpty = [](const std::vector<Tsid>& v) { return v.empty(); };
  options.onValidationStart = [&] { told.push_back("start"); };
  options.onValidationResult = [&](bool missing) { told.push_back(missing ? "missing" : "present"); };
  ValidatableFormField<std::vector<Tsid>> field(options);
  std::vector<std::function<void()>> later;
  auto defer = [&](std::function<void()> f) { later.push_back(std::move(f)); };
  EXPECT_EQ(field.validator({}, defer), std::string());
  EXPECT_EQ(field.validator({Tsid(1)}, defer), std::nullopt);
  EXPECT_TRUE(told.empty());  // after the frame
  for (auto& f : later) f();
  EXPECT_EQ(told, (std::vector<std::string>{"start", "missing", "start", "present"}));
  told.clear();
  field.validateWith({});
  EXPECT_TRUE(key->isInvalid());
  EXPECT_EQ(told, (std::vector<std::string>{"start", "missing"}));
  field.validateWith({Tsid(2)});
  EXPECT_FALSE(key->isInvalid());
  EXPECT_EQ(key->value(), std::vector<Tsid>{Tsid(2)});
  options.isRequired = false;
  field.update(options);
  told.clear();
  field.validateWith({});
  EXPECT_FALSE(key->isInvalid());
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(field.validator({}, defer), std::nullopt);
}

class TextCellOnUserTablesTest : public cvf::DataViewTest {
 protected:
  struct Sent {
    std::vector<std::string> removed;
    std::vector<std::string> errors;
    std::vector<std::optional<Tsid>> formatting;
    int configs = 0;
    int clears = 0;
  };
  TextCellHost hostFor(Sent& sent) {
    TextCellHost h;
    h.removeRowFromTable = [&sent](Tsid, std::string rowId) { sent.removed.push_back(std::move(rowId)); };
    h.showError = [&sent](std::string m) { sent.errors.push_back(std::move(m)); };
    h.updateFormattingConfigs = [&sent](Tsid, std::string, bool, std::optional<Tsid> table, auto) {
      sent.formatting.push_back(table);
    };
    h.updateConfigs = [&sent](Tsid, GeneralConfigs, std::optional<Tsid>) { ++sent.configs; };
    h.clearSelection = [&sent] { ++sent.clears; };
    return h;
  }
  // The goals cell (or `column`'s) of the player's row, bound to a cell of a table that shows `text`.
  CellTextInputs inputsFor(Tsid player, const std::string& text, std::optional<Tsid> column = std::nullopt,
                           CellType type = CellType::number) {
    const Tsid bound = column.value_or(goalsColumn);
    // Cells hold their rows weakly: the rows stay with the test.
    rows = run([&] { return v->fetchTabularRows(); });
    cds::DataViewCellPtr goals;
    for (auto& row : rows)
      for (auto& cell : row->cells())
        if (cell->columnId() == bound && row->rowId().find(player.toDecimal()) != std::string::npos) goals = cell;
    EXPECT_TRUE(goals) << "no row for the player";
    auto cell = CellElement::init({.id = Tsid(900), .type = type});
    DataViewDetails details;
    details.dataViewCell = goals;
    details.dataViewColumnId = bound;
    cell = cell.copyWith({.configs = cell.configs.replaceAllTextInController(text), .dataViewDetails = details});
    CellTextInputs inputs;
    inputs.cellElement = cell;
    inputs.editController = std::make_shared<FilteredQuillController>(cellInputFormatters(type));
    inputs.editController->replaceText(0, 0, platform::ui::rich_text::InsertData(text));
    inputs.isEditing = true;
    inputs.tableId = Tsid(77);
    return inputs;
  }
  DynamicValue storedGoals(Tsid player, std::optional<Tsid> column = std::nullopt) {
    for (auto& row : run([&] { return v->fetchTabularRows(); }))
      if (row->rowId().find(player.toDecimal()) != std::string::npos)
        for (auto& cell : row->cells())
          if (cell->columnId() == column.value_or(goalsColumn)) return std::get<DynamicValue>(cell->value());
    return DynamicValue("no row");
  }
  dynamic_database_manager::DynamicTableDataViewPtr v;
  std::vector<cds::DataViewTabularRowPtr> rows;
};

TEST_F(TextCellOnUserTablesTest, LeavingACellWritesRemovesOnlyEmptyRowsAndRefusesNumbersPast64Bits) {
  const Tsid benfica = club("Benfica");
  enum class Then { nothing, written, removed, refused };
  struct Case {
    const char* what;
    bool named;
    std::string typed;
    Then then;
    DynamicValue stored;
  };
  const std::vector<Case> cases{
      {"the same text sends nothing", true, "3", Then::nothing, DynamicValue(std::int64_t(3))},
      {"a new number is written", true, "12", Then::written, DynamicValue(std::int64_t(12))},
      {"emptied beside a name writes none", true, "", Then::written, DynamicValue()},
      {"emptied with nothing beside it removes the row", false, "", Then::removed, DynamicValue(std::int64_t(3))},
      {"a lone minus counts as empty", false, "-", Then::removed, DynamicValue(std::int64_t(3))},
      {"past 64 bits nothing is written or removed", false, "99999999999999999999", Then::refused,
       DynamicValue(std::int64_t(3))},
      {"past 64 bits beside a name", true, "-9223372036854775809", Then::refused, DynamicValue(std::int64_t(3))},
  };
  v = view({playerName, goalsColumn});
  for (const auto& c : cases) {
    const Tsid who = c.named ? player("Ana", benfica, 3)
                             : addRow(players, {{goalsColumn, DynamicValue(std::int64_t(3))}, {clubKey, benfica}});
    Sent sent;
    auto inputs = inputsFor(who, "3");
    auto controller = inputs.editController;
    std::shared_ptr<CellTextBinding> binding;
    {
      platform::async::Loop::Scope scope(host.loop);
      binding = CellTextBinding::create(inputs, hostFor(sent));
    }
    ASSERT_EQ(binding->editStartText(), "3") << c.what;
    const std::size_t length = controller->length();
    controller->replaceText(0, length - 1, platform::ui::rich_text::InsertData(c.typed));
    run([&] { return binding->unfocused(c.typed, controller->document().toJsonText()); });
    EXPECT_EQ(storedGoals(who), c.stored) << c.what;
    EXPECT_EQ(sent.removed.size(), c.then == Then::removed ? 1u : 0u) << c.what;
    EXPECT_EQ(sent.errors.size(), c.then == Then::refused ? 1u : 0u) << c.what;
    EXPECT_EQ(sent.formatting.size(), c.then == Then::written ? 1u : 0u) << c.what;
    if (c.then == Then::written) {
      EXPECT_EQ(sent.formatting[0], Tsid(77)) << c.what;
    }
    if (c.then == Then::refused) {
      EXPECT_EQ(storedPlainText(controller->document().toJsonText()), "3") << c.what;
    }
    EXPECT_EQ(binding->wroteToDataView(), c.then == Then::written) << c.what;
    platform::async::Loop::Scope scope(host.loop);
    binding->close();
  }
}

TEST_F(TextCellOnUserTablesTest, TheBoundValueReplacesTheTextOnlyWhenItDiffers) {
  const Tsid benfica = club("Benfica");
  const Tsid ana = player("Ana", benfica, 3);
  v = view({playerName, goalsColumn});
  Sent sent;
  auto inputs = inputsFor(ana, "3");
  std::shared_ptr<CellTextBinding> binding;
  platform::async::Loop::Scope scope(host.loop);
  binding = CellTextBinding::create(inputs, hostFor(sent));
  ASSERT_TRUE(binding->activeController());

  binding->followValue(cds::CellValue(DynamicValue(std::int64_t(3))));
  EXPECT_EQ(sent.configs, 0);
  EXPECT_TRUE(binding->activeController());

  binding->followValue(cds::CellValue(DynamicValue(std::int64_t(8))));
  EXPECT_EQ(sent.configs, 1);
  EXPECT_EQ(sent.clears, 1);
  EXPECT_FALSE(binding->activeController());
  EXPECT_EQ(storedPlainText(binding->configs().quillController), "8");

  binding->followValue(cds::CellValue(DynamicValue()));
  EXPECT_EQ(sent.configs, 2);
  EXPECT_EQ(storedPlainText(binding->configs().quillController), "");

  // Nothing to put a value in is a fault of the host.
  auto bare = inputs;
  bare.cellElement = bare.cellElement.copyWith({.configs = GeneralConfigs::make(std::nullopt, {}, {}, std::nullopt,
                                                                                VerticalAlignment::center, false)});
  bare.isEditing = false;
  auto empty = CellTextBinding::create(bare, hostFor(sent));
  EXPECT_THROW(empty->followValue(cds::CellValue(DynamicValue(std::int64_t(1)))), std::logic_error);
  binding->close();
  empty->close();
}

// A code typed into a unique column through a bound cell: another player's code is refused by the store, told in
// the user's language, and leaves both stored codes, the cell's text and the document's copy of it as they were.
TEST_F(TextCellOnUserTablesTest, ADuplicateInAUniqueColumnIsRefusedWithAMessageAndChangesNothing) {
  persistence::DynamicColumnProperty unique(persistence::ColumnStatus::active, persistence::DynamicColumnType::text,
                                            core::currentDateTime(), Tsid(1), true, true, "code", false, players,
                                            Tsid(1));
  const Tsid code = run([&] { return service->addColumn(unique); }).id;
  const Tsid benfica = club("Benfica");
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {code, DynamicValue("A1")}, {clubKey, benfica}});
  const Tsid bia = addRow(players, {{playerName, DynamicValue("Bia")}, {code, DynamicValue("B2")}, {clubKey, benfica}});
  v = view({playerName, code});
  struct Case {
    const char* what;
    std::string typed;
    std::optional<core::Locale> locale;
    bool refused;
    std::string storedAfter;
    std::string message;
  };
  const std::vector<Case> cases{
      {"another player's code", "B2", std::nullopt, true, "A1",
       "The value \"B2\" already exists in table \"Players2\", column \"code\" which does "
       "not allow duplicates."},
      {"the same refused in Portuguese", "B2", core::Locale("pt", "PT"), true, "A1",
       "Já existe o valor \"B2\" na tabela \"Players2\", coluna \"code\" que não "
       "permite valores duplicados."},
      {"a code nobody holds is written", "C3", std::nullopt, false, "C3", ""},
      {"the code it left is free to take back", "A1", std::nullopt, false, "A1", ""},
  };
  for (const auto& c : cases) {
    const std::string before = storedGoals(ana, code).get<std::string>();
    Sent sent;
    auto inputs = inputsFor(ana, before, code, CellType::text);
    auto controller = inputs.editController;
    std::shared_ptr<CellTextBinding> binding;
    {
      platform::async::Loop::Scope scope(host.loop);
      binding = CellTextBinding::create(inputs, hostFor(sent), c.locale);
    }
    controller->replaceText(0, controller->length() - 1, platform::ui::rich_text::InsertData(c.typed));
    run([&] { return binding->unfocused(c.typed, controller->document().toJsonText()); });
    EXPECT_EQ(storedGoals(ana, code), DynamicValue(c.storedAfter)) << c.what;
    EXPECT_EQ(storedGoals(bia, code), DynamicValue("B2")) << c.what;
    EXPECT_EQ(sent.removed.size(), 0u) << c.what;
    if (c.refused) {
      ASSERT_EQ(sent.errors.size(), 1u) << c.what;
      if (!c.message.empty()) {
        EXPECT_EQ(sent.errors[0], c.message) << c.what;
      }
      EXPECT_TRUE(sent.formatting.empty()) << c.what << ": the refused text reached the document";
      EXPECT_FALSE(binding->wroteToDataView()) << c.what;
      // The stored value comes back into the cell: an edit still open holds the old text, else the cell does.
      if (binding->activeController()) {
        EXPECT_EQ(storedPlainText(controller->document().toJsonText()), before) << c.what;
      }
      EXPECT_EQ(storedPlainText(binding->configs().quillController), before) << c.what;
    } else {
      EXPECT_TRUE(sent.errors.empty()) << c.what;
      EXPECT_EQ(sent.formatting.size(), 1u) << c.what;
      EXPECT_TRUE(binding->wroteToDataView()) << c.what;
    }
    platform::async::Loop::Scope scope(host.loop);
    binding->close();
  }
}

}  // namespace
}  // namespace veltra::document_manager
