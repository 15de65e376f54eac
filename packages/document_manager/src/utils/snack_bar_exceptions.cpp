#include "veltra/document_manager/utils/snack_bar_exceptions.h"

#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/models/table_element.h"

namespace veltra::document_manager {
namespace {

using persistence::ColumnType;

bool portugueseConfigured(const std::optional<core::Locale>& configured) {
  return documentManagerTextsFor(configured)->localeName == "pt";
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Values of these types read as themselves; selections and references would show identifiers.
bool showsValue(const std::optional<ColumnType>& type) {
  if (!type) return false;
  switch (*type) {
    case ColumnType::text:
    case ColumnType::number:
    case ColumnType::decimalNumber:
    case ColumnType::boolean:
    case ColumnType::date:
    case ColumnType::dateTime: return true;
    default: return false;
  }
}

}  // namespace

DuplicateValueException::DuplicateValueException(std::optional<std::string> tableName_,
                                                  std::optional<std::string> columnName_,
                                                  std::optional<ColumnType> columnType_,
                                                  std::optional<std::string> value_)
    : DMSnackBarException("DuplicateValueException"),
      tableName(std::move(tableName_)),
      columnName(std::move(columnName_)),
      columnType(columnType_),
      value(std::move(value_)) {}

DuplicateValueException::DuplicateValueException(
    const persistence::data_sources::UniqueConstraintViolationException& violation)
    : DuplicateValueException(violation.tableName, violation.columnName, violation.columnType, violation.value) {}

std::string DuplicateValueException::snackBarMessage(const std::optional<core::Locale>& configured) const {
  const bool pt = portugueseConfigured(configured);
  if (!columnName) {
    return pt ? "O valor introduzido já existe. Por favor, insira um valor único."
              : "The entered value already exists. Please enter a unique value.";
  }
  const std::string column = quoted(*columnName);
  const bool withValue = value && showsValue(columnType);
  const std::string shown = withValue ? quoted(*value) : std::string();
  if (!tableName) {
    if (withValue) {
      return pt ? "Já existe o valor " + shown + " na coluna " + column + " que não permite valores duplicados."
                : "The value " + shown + " already exists in column " + column + " which does not allow duplicates.";
    }
    return pt ? "Já existe um valor igual na coluna " + column + " que não permite valores duplicados."
              : "A duplicate value already exists in column " + column + " which does not allow duplicates.";
  }
  const std::string table = quoted(*tableName);
  if (withValue) {
    return pt ? "Já existe o valor " + shown + " na tabela " + table + ", coluna " + column +
                    " que não permite valores duplicados."
              : "The value " + shown + " already exists in table " + table + ", column " + column +
                    " which does not allow duplicates.";
  }
  return pt ? "Já existe um valor igual na tabela " + table + ", coluna " + column + " que não permite valores duplicados."
            : "A duplicate value already exists in table " + table + ", column " + column +
                  " which does not allow duplicates.";
}

#define VELTRA_DM_SNACK_BAR_MESSAGE(Name, english, portuguese)                                     \
  Name::Name() : DMSnackBarException(#Name) {}                                                      \
  std::string Name::snackBarMessage(const std::optional<core::Locale>& configured) const {         \
    return portugueseConfigured(configured) ? portuguese : english;                                 \
  }
VELTRA_DM_SNACK_BAR_MESSAGE(ErrorAddingRowToTable, "An error occurred adding a row to the table.",
                            "Ocorreu um erro ao adicionar uma linha à tabela.")
VELTRA_DM_SNACK_BAR_MESSAGE(ErrorRemovingRowFromTable, "An error occurred removing the row from the table.",
                            "Ocorreu um erro ao remover a linha da tabela.")
VELTRA_DM_SNACK_BAR_MESSAGE(ErrorUpdatingValue, "An error occurred updating the value.",
                            "Ocorreu um erro ao atualizar o valor.")
VELTRA_DM_SNACK_BAR_MESSAGE(GenericError, "An error occurred in the intended operation.",
                            "Ocorreu um erro na operação pretendida.")
VELTRA_DM_SNACK_BAR_MESSAGE(TypingRefusedWithoutEditRight,
                            "You may no longer edit this document: what you were typing was not saved.",
                            "Já não pode editar este documento: o que estava a escrever não foi guardado.")
#undef VELTRA_DM_SNACK_BAR_MESSAGE

TextTooLongException::TextTooLongException()
    : DMSnackBarException("The text is too long: a text box holds at most 1 MiB.") {}

std::string TextTooLongException::snackBarMessage(const std::optional<core::Locale>& configured) const {
  return portugueseConfigured(configured) ? "O texto é demasiado longo: uma caixa de texto guarda no máximo 1 MiB."
                                          : what();
}

// The messages name the bounds.
static_assert(kMaxTableRows == 1000 && kMaxTableColumns == 100);
static_assert(ConditionalFormattingRuleSet::kMaxRules == 10000);

TableTooLargeException::TableTooLargeException()
    : DMSnackBarException("The table is too large: a table holds at most 1,000 rows and 100 columns.") {}

std::string TableTooLargeException::snackBarMessage(const std::optional<core::Locale>& configured) const {
  return portugueseConfigured(configured)
             ? "A tabela é demasiado grande: uma tabela tem no máximo 1000 linhas e 100 colunas."
             : what();
}

TooManyRulesException::TooManyRulesException()
    : DMSnackBarException("Too many rules: an element holds at most 10,000 conditional formatting rules.") {}

std::string TooManyRulesException::snackBarMessage(const std::optional<core::Locale>& configured) const {
  return portugueseConfigured(configured)
             ? "Demasiadas regras: um elemento tem no máximo 10000 regras de formatação condicional."
             : what();
}

}  // namespace veltra::document_manager
