#pragma once

// Failures the user can go on from: the screen shows the exception's message in a snack bar and stays where it
// is. Messages are made when asked, in the language of the application's configured locale at that moment.

#include <optional>
#include <string>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/document_manager/models/document_errors.h"
#include "veltra/persistence/data_sources/exceptions.h"
#include "veltra/persistence/models/dynamic_database/column_enums.h"

namespace veltra::document_manager {

class DMSnackBarException : public DocumentManagerException {
 public:
  using DocumentManagerException::DocumentManagerException;
  // English (United Kingdom) when no locale is configured.
  virtual std::string snackBarMessage(const std::optional<core::Locale>& configured) const = 0;
};

class DuplicateValueException final : public DMSnackBarException {
 public:
  DuplicateValueException(std::optional<std::string> tableName, std::optional<std::string> columnName,
                          std::optional<persistence::ColumnType> columnType, std::optional<std::string> value);
  explicit DuplicateValueException(const persistence::data_sources::UniqueConstraintViolationException& violation);

  std::string snackBarMessage(const std::optional<core::Locale>& configured) const override;

  std::optional<std::string> tableName;
  std::optional<std::string> columnName;
  std::optional<persistence::ColumnType> columnType;
  std::optional<std::string> value;  // its text form
};

#define VELTRA_DM_SNACK_BAR_EXCEPTION(Name)                                                \
  class Name final : public DMSnackBarException {                                          \
   public:                                                                                 \
    Name();                                                                                \
    std::string snackBarMessage(const std::optional<core::Locale>& configured) const override; \
  };
VELTRA_DM_SNACK_BAR_EXCEPTION(ErrorAddingRowToTable)
VELTRA_DM_SNACK_BAR_EXCEPTION(ErrorRemovingRowFromTable)
VELTRA_DM_SNACK_BAR_EXCEPTION(ErrorUpdatingValue)
VELTRA_DM_SNACK_BAR_EXCEPTION(GenericError)
// The edit right taken while a box was being typed into: what was typed is not stored.
VELTRA_DM_SNACK_BAR_EXCEPTION(TypingRefusedWithoutEditRight)
#undef VELTRA_DM_SNACK_BAR_EXCEPTION

// A text past the stored-text bound, refused by the editor and by the service; what() is the English message.
class TextTooLongException final : public DMSnackBarException {
 public:
  TextTooLongException();
  std::string snackBarMessage(const std::optional<core::Locale>& configured) const override;
};

// A table past its bounds (1,000 rows, 100 columns), refused by the editor and by the service.
class TableTooLargeException final : public DMSnackBarException {
 public:
  TableTooLargeException();
  std::string snackBarMessage(const std::optional<core::Locale>& configured) const override;
};

// A conditional-formatting rule set past its bound (10,000 rules), refused by the editor and by the service.
class TooManyRulesException final : public DMSnackBarException {
 public:
  TooManyRulesException();
  std::string snackBarMessage(const std::optional<core::Locale>& configured) const override;
};

}  // namespace veltra::document_manager
