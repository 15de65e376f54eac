#pragma once

// The rules of adding, editing and deleting one of a document's data sources: the default and the validation of a
// data source's name, which data sources a document may read, and the working state of the sheet that edits one.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/document_manager/utils/text_input_formatters.h"
#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

class DataSourceNameHelper {
 public:
  static constexpr std::size_t kMaxNameLength = 70;

  // "ds", or "ds" and one more than the largest number of the names "ds<digits>" (any case; a plain "ds" counts 1).
  static std::string getNextDefaultName(const std::vector<std::string>& existingNames);
  // The error text, none for a valid name. Without existing names every name that is not blank is valid.
  static std::optional<std::string> validator(const std::optional<std::string>& name,
                                              const std::vector<std::string>* existingNames,
                                              const std::optional<core::Locale>& configured);
  // Compared trimmed, without diacritics and in lower case.
  static bool isNameUnique(std::string_view name, const std::vector<std::string>& existingNames);
  static TextInputFormatters formatters();
};

// The data sources a document type may read: a form no derived data sources.
std::vector<persistence::data_sources::DataSourcePtr> filterDataSources(
    DocumentType type, std::vector<persistence::data_sources::DataSourcePtr> dataSources);
// The registered data sources, module by module, offered to a document of the type (any without one): the
// user-defined database's first, then the derived ones, otherwise in their order.
std::vector<persistence::data_sources::DataSourcePtr> offeredDataSources(
    const std::vector<std::pair<std::string, std::vector<persistence::data_sources::DataSourcePtr>>>& registered,
    std::optional<DocumentType> type);

// What the data-source sheet holds while it is open, and when its entries allow confirming.
class DataSourceSheetModel {
 public:
  DataSourceSheetModel(std::vector<std::string> offeredNames, std::optional<std::string> name,
                       std::optional<std::vector<std::string>> existingNames, std::optional<platform::tsid::Tsid> mainSelected,
                       std::vector<platform::tsid::Tsid> relatedSelected, std::optional<std::string> selectedDataSourceName,
                       std::optional<core::Locale> configured);

  const std::string& name() const { return name_; }
  const std::optional<std::string>& error() const { return error_; }
  bool valid() const { return valid_; }
  const std::string& selectedDataSourceName() const { return selectedDataSourceName_; }
  const std::optional<platform::tsid::Tsid>& mainSelected() const { return mainSelected_; }
  const std::vector<platform::tsid::Tsid>& relatedSelected() const { return relatedSelected_; }
  const std::vector<std::string>& offeredNames() const { return offeredNames_; }

  void setName(std::string name);
  void chooseTables(std::optional<platform::tsid::Tsid> main, std::vector<platform::tsid::Tsid> related);
  void chooseDataSource(std::string name);
  // A refreshed list: a choice no longer offered falls back to the first offered data source.
  void setOffered(std::vector<std::string> offeredNames);
  // The main table, then the related ones.
  std::vector<platform::tsid::Tsid> tableList() const;

 private:
  void validate();

  std::vector<std::string> offeredNames_;
  std::string name_;
  std::optional<std::vector<std::string>> existingNames_;
  std::optional<platform::tsid::Tsid> mainSelected_;
  std::vector<platform::tsid::Tsid> relatedSelected_;
  std::string selectedDataSourceName_;
  std::optional<core::Locale> configured_;
  std::optional<std::string> error_;
  bool valid_ = false;
};

// The sheet's and the delete dialog's texts, in English or Portuguese.
struct DataSourceEditingTexts {
  std::string addTitle;
  std::string noDataSources;
  std::string cancel;
  std::string create;
  std::string deletedByAnotherUser;
  std::string deleteTitle;
  std::string deleteQuestion;
  std::string confirm;

  static DataSourceEditingTexts forLocale(const std::optional<core::Locale>& locale);
};

}  // namespace veltra::document_manager
