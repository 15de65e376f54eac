#include "veltra/document_manager/utils/snack_bar_exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra::document_manager {
namespace {

using persistence::ColumnType;
const core::Locale kPt("pt", "PT");

TEST(SnackBarExceptions, DuplicatesNameWhatTheyCanAndShowOnlyReadableValues) {
  struct Case {
    DuplicateValueException error;
    std::optional<core::Locale> locale;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"Players", "Name", ColumnType::text, "Ana"}, std::nullopt,
       R"(The value "Ana" already exists in table "Players", column "Name" which does not allow duplicates.)"},
      {{"Players", "Name", ColumnType::text, "Ana"}, kPt,
       R"(Já existe o valor "Ana" na tabela "Players", coluna "Name" que não permite valores duplicados.)"},
      {{"Players", "Position", ColumnType::singleSelect, "0KX3Q2"}, std::nullopt,
       R"(A duplicate value already exists in table "Players", column "Position" which does not allow duplicates.)"},
      {{std::nullopt, "Number", ColumnType::number, "10"}, kPt,
       R"(Já existe o valor "10" na coluna "Number" que não permite valores duplicados.)"},
      {{std::nullopt, "Number", ColumnType::number, std::nullopt}, std::nullopt,
       R"(A duplicate value already exists in column "Number" which does not allow duplicates.)"},
      {{"Players", std::nullopt, ColumnType::text, "Ana"}, std::nullopt,
       "The entered value already exists. Please enter a unique value."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.snackBarMessage(c.locale), c.expected);

  const persistence::data_sources::UniqueConstraintViolationException violation(
      platform::tsid::Tsid(1), platform::tsid::Tsid(2), "Jogos", "Data", ColumnType::date, "2024-05-01");
  EXPECT_EQ(DuplicateValueException(violation).snackBarMessage(std::nullopt),
            R"(The value "2024-05-01" already exists in table "Jogos", column "Data" which does not allow duplicates.)");
}

TEST(SnackBarExceptions, FixedMessagesFollowTheLocaleAskedAtEachCall) {
  const GenericError error;
  EXPECT_EQ(error.snackBarMessage(std::nullopt), "An error occurred in the intended operation.");
  EXPECT_EQ(error.snackBarMessage(kPt), "Ocorreu um erro na operação pretendida.");
  EXPECT_EQ(ErrorAddingRowToTable().snackBarMessage(kPt), "Ocorreu um erro ao adicionar uma linha à tabela.");
  EXPECT_EQ(ErrorRemovingRowFromTable().snackBarMessage(std::nullopt), "An error occurred removing the row from the table.");
  EXPECT_EQ(ErrorUpdatingValue().snackBarMessage(kPt), "Ocorreu um erro ao atualizar o valor.");
  const DMSnackBarException& base = error;
  EXPECT_NE(dynamic_cast<const DocumentManagerException*>(&base), nullptr);
}

}  // namespace
}  // namespace veltra::document_manager
