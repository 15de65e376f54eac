#pragma once
// Failures of data sources, data views and rows. Callers tell the kinds apart by type, never by text.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "veltra/persistence/data_sources/data_source_types.h"
#include "veltra/persistence/database/exceptions/exceptions.h"

namespace veltra::persistence::data_sources {

class DataViewTableRow;

class DataSourceException : public PersistenceException {
 public:
  using PersistenceException::PersistenceException;
};

// An operation this kind of source or view does not have.
class UnimplementedError : public DataSourceException {
 public:
  using DataSourceException::DataSourceException;
};
class UnsupportedError : public DataSourceException {
 public:
  using DataSourceException::DataSourceException;
};
class DataSourceArgumentError : public DataSourceException {
 public:
  using DataSourceException::DataSourceException;
};
class DataSourceStateError : public DataSourceException {
 public:
  using DataSourceException::DataSourceException;
};
// A lookup by id, or a first element, that found nothing.
class NoSuchElementError : public DataSourceException {
 public:
  using DataSourceException::DataSourceException;
};

// A view no longer fits its schema: a selected column vanished, a table lost its columns, a row carries more values
// than its table has columns, the base view is gone.
class InvalidDataViewException : public DataSourceException {
 public:
  InvalidDataViewException() : DataSourceException("InvalidDataViewException") {}
  explicit InvalidDataViewException(const std::string& detail) : DataSourceException(detail) {}
};

// Every field may be empty: the engine's message may name no column, or one the view does not show.
class UniqueConstraintViolationException : public DataSourceException {
 public:
  UniqueConstraintViolationException(std::optional<Tsid> tableId, std::optional<Tsid> columnId,
                                     std::optional<std::string> tableName, std::optional<std::string> columnName,
                                     std::optional<ColumnType> columnType, std::optional<std::string> value);
  std::optional<Tsid> tableId;
  std::optional<Tsid> columnId;
  std::optional<std::string> tableName;
  std::optional<std::string> columnName;
  std::optional<ColumnType> columnType;
  std::optional<std::string> value;

  static std::string text(const std::optional<Tsid>& tableId, const std::optional<Tsid>& columnId,
                          const std::optional<std::string>& tableName, const std::optional<std::string>& columnName,
                          const std::optional<std::string>& value);
};

class InvalidUpdateCellException : public DataSourceException {
 public:
  InvalidUpdateCellException(Tsid columnId, const std::string& rowIdJson);
};

class InvalidColumnValueException : public DataSourceException {
 public:
  using DataSourceException::DataSourceException;
};

class InvalidNullableValueException : public InvalidColumnValueException {
 public:
  using InvalidColumnValueException::InvalidColumnValueException;
  static InvalidNullableValueException forColumn(Tsid columnId, const std::string& columnName);
};

// A value whose kind does not fit its column (a text in a number column, a single value in a list column).
class InvalidValueTypeException : public InvalidColumnValueException {
 public:
  using InvalidColumnValueException::InvalidColumnValueException;
};

class RelationCardinalityViolationException : public DataSourceException {
 public:
  RelationCardinalityViolationException(std::shared_ptr<DataViewTableRow> linkedRow,
                                        std::shared_ptr<DataViewTableRow> row)
      : DataSourceException("RelationCardinalityViolationException"),
        linkedRow(std::move(linkedRow)),
        row(std::move(row)) {}
  std::shared_ptr<DataViewTableRow> linkedRow;
  std::shared_ptr<DataViewTableRow> row;
};

}  // namespace veltra::persistence::data_sources
