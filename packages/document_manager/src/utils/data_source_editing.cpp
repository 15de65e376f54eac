#include "veltra/document_manager/utils/data_source_editing.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/persistence/data_sources/service.h"

namespace veltra::document_manager {
namespace {

bool portuguese(const std::optional<core::Locale>& locale) {
  return documentManagerTextsFor(locale)->localeName == "pt";
}

bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// 0 for the user-defined database, 1 for the documents' derived data, 2 for anything else.
int kindRank(const persistence::data_sources::DataSourcePtr& source) {
  if (source->dataSourceName() == persistence::data_sources::kDynamicTablesDataSourceName) return 0;
  if (source->dataSourceName() == persistence::data_sources::kDerivedDataSourceName) return 1;
  return 2;
}

int moduleRank(const persistence::data_sources::DataSourcePtr& source) {
  const std::string module = source->moduleName();
  return module == "dynamic_database" ? 0 : module == "document_manager" ? 1 : 2;
}

}  // namespace

std::string DataSourceNameHelper::getNextDefaultName(const std::vector<std::string>& existingNames) {
  bool matched = false;
  long long largest = 0;
  for (const auto& name : existingNames) {
    const std::string lower = core::asciiLower(name);
    if (lower.rfind("ds", 0) != 0) continue;
    const std::string digits = lower.substr(2);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    matched = true;
    long long number = 1;  // a plain "ds"
    if (!digits.empty()) {
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      if (error != std::errc() || end != digits.data() + digits.size()) continue;  // too large to read
    }
    largest = std::max(largest, number);
  }
  if (!matched) return "ds";
  return "ds" + std::to_string(largest + 1);
}

bool DataSourceNameHelper::isNameUnique(std::string_view name, const std::vector<std::string>& existingNames) {
  const std::string normalized = core::normalize(name);
  return std::none_of(existingNames.begin(), existingNames.end(),
                      [&](const std::string& existing) { return core::normalize(existing) == normalized; });
}

std::optional<std::string> DataSourceNameHelper::validator(const std::optional<std::string>& name,
                                                           const std::vector<std::string>* existingNames,
                                                           const std::optional<core::Locale>& configured) {
  const bool pt = portuguese(configured);
  if (!name || blank(*name)) return pt ? "Campo obrigatório" : "Mandatory field";
  if (existingNames && !isNameUnique(*name, *existingNames)) {
    return pt ? "Já existe uma fonte de dados com este nome." : "A data source with this name already exists.";
  }
  return std::nullopt;
}

TextInputFormatters DataSourceNameHelper::formatters() {
  return {std::make_shared<LengthLimitingFormatter>(kMaxNameLength)};
}

std::vector<persistence::data_sources::DataSourcePtr> filterDataSources(
    DocumentType type, std::vector<persistence::data_sources::DataSourcePtr> dataSources) {
  if (type == DocumentType::form) {
    std::erase_if(dataSources, [](const auto& source) {
      return !source || source->dataSourceName() == persistence::data_sources::kDerivedDataSourceName;
    });
  }
  return dataSources;
}

std::vector<persistence::data_sources::DataSourcePtr> offeredDataSources(
    const std::vector<std::pair<std::string, std::vector<persistence::data_sources::DataSourcePtr>>>& registered,
    std::optional<DocumentType> type) {
  std::vector<persistence::data_sources::DataSourcePtr> offered;
  for (const auto& [module, sources] : registered) {
    for (const auto& source : sources) {
      if (source) offered.push_back(source);
    }
  }
  if (type) offered = filterDataSources(*type, std::move(offered));
  std::stable_sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) {
    return std::pair(kindRank(a), moduleRank(a)) < std::pair(kindRank(b), moduleRank(b));
  });
  return offered;
}

DataSourceSheetModel::DataSourceSheetModel(std::vector<std::string> offeredNames, std::optional<std::string> name,
                                           std::optional<std::vector<std::string>> existingNames,
                                           std::optional<platform::tsid::Tsid> mainSelected,
                                           std::vector<platform::tsid::Tsid> relatedSelected,
                                           std::optional<std::string> selectedDataSourceName,
                                           std::optional<core::Locale> configured)
    : offeredNames_(std::move(offeredNames)),
      existingNames_(std::move(existingNames)),
      mainSelected_(mainSelected),
      relatedSelected_(std::move(relatedSelected)),
      configured_(std::move(configured)) {
  name_ = name ? *name : DataSourceNameHelper::getNextDefaultName(existingNames_.value_or(std::vector<std::string>{}));
  valid_ = !name_.empty() && selectedDataSourceName && mainSelected_;
  if (selectedDataSourceName) selectedDataSourceName_ = *selectedDataSourceName;
  else if (!offeredNames_.empty()) selectedDataSourceName_ = offeredNames_.front();
  setOffered(offeredNames_);
}

void DataSourceSheetModel::validate() {
  error_ = DataSourceNameHelper::validator(name_, existingNames_ ? &*existingNames_ : nullptr, configured_);
  valid_ = !error_ && !name_.empty() && mainSelected_.has_value();
}

void DataSourceSheetModel::setName(std::string name) {
  name_ = std::move(name);
  validate();
}

void DataSourceSheetModel::chooseTables(std::optional<platform::tsid::Tsid> main,
                                        std::vector<platform::tsid::Tsid> related) {
  mainSelected_ = main;
  relatedSelected_ = std::move(related);
  validate();
}

void DataSourceSheetModel::chooseDataSource(std::string name) { selectedDataSourceName_ = std::move(name); }

void DataSourceSheetModel::setOffered(std::vector<std::string> offeredNames) {
  offeredNames_ = std::move(offeredNames);
  const bool offered =
      std::find(offeredNames_.begin(), offeredNames_.end(), selectedDataSourceName_) != offeredNames_.end();
  if (!offered && !offeredNames_.empty()) selectedDataSourceName_ = offeredNames_.front();
}

std::vector<platform::tsid::Tsid> DataSourceSheetModel::tableList() const {
  std::vector<platform::tsid::Tsid> tables;
  if (mainSelected_) tables.push_back(*mainSelected_);
  tables.insert(tables.end(), relatedSelected_.begin(), relatedSelected_.end());
  return tables;
}

DataSourceEditingTexts DataSourceEditingTexts::forLocale(const std::optional<core::Locale>& locale) {
  if (portuguese(locale)) {
    return {"Adicionar fonte de dados",
            "Não existem fontes de dados disponíveis.",
            "Cancelar",
            "Criar",
            "Esta fonte de dados foi eliminada por outro utilizador.",
            "Eliminar fonte de dados",
            "Tem a certeza de que deseja eliminar a fonte de dados? Poderá perder dados e formatações no modelo.",
            "Confirmar"};
  }
  return {"Add data source",
          "No data sources available.",
          "Cancel",
          "Create",
          "The data source was deleted by another user.",
          "Delete data source",
          "Are you sure you want to delete the data source? You may lose data and formatting in the template.",
          "Confirm"};
}

}  // namespace veltra::document_manager
