#include "veltra/document_manager/utils/data_source_editing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../persistence/tests/data_sources/schema_source.h"
#include "veltra/persistence/data_sources/service.h"

namespace veltra::document_manager {
namespace {

using persistence::data_sources::testing::SchemaSource;
using platform::tsid::Tsid;

const core::Locale kPortuguese("pt", "PT");

TEST(DataSourceNameHelper, DefaultNamesCountOnFromTheLargestDsNumber) {
  struct Case {
    std::vector<std::string> existing;
    const char* expected;
  };
  for (const auto& c : std::vector<Case>{{{}, "ds"},
                                         {{"players", "ds 2", "dsx"}, "ds"},
                                         {{"ds"}, "ds2"},
                                         {{"ds", "DS4", "Ds3"}, "ds5"},
                                         {{"ds99999999999999999999999", "ds7"}, "ds8"}}) {
    EXPECT_EQ(DataSourceNameHelper::getNextDefaultName(c.existing), c.expected) << ::testing::PrintToString(c.existing);
  }
}

TEST(DataSourceNameHelper, NamesMustBeGivenAndDifferWhenNormalised) {
  const std::vector<std::string> existing{"equipa ", "Jogos"};
  struct Case {
    std::optional<std::string> name;
    const std::vector<std::string>* existing;
    std::optional<core::Locale> locale;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, &existing, std::nullopt, "Mandatory field"},
      {"  ", &existing, kPortuguese, "Campo obrigatório"},
      {"Équipa", &existing, std::nullopt, "A data source with this name already exists."},
      {"jogos", &existing, kPortuguese, "Já existe uma fonte de dados com este nome."},
      {"Jogos", nullptr, std::nullopt, std::nullopt},  // nothing to compare with
      {"Treinos", &existing, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DataSourceNameHelper::validator(c.name, c.existing, c.locale), c.expected) << c.name.value_or("null");
  }
  auto limited = DataSourceNameHelper::formatters().front()->formatEditUpdate(
      {}, TextEditingValue::withCaretAtEnd(std::string(80, 'a')));
  EXPECT_EQ(limited.text.size(), DataSourceNameHelper::kMaxNameLength);
}

TEST(DataSourceEditing, FormsReadOnlyTheUserDefinedDatabase) {
  auto derived = std::make_shared<SchemaSource>(persistence::data_sources::kDerivedDataSourceName, "document_manager");
  auto tables = std::make_shared<SchemaSource>(persistence::data_sources::kDynamicTablesDataSourceName, "dynamic_database");
  const std::vector<std::pair<std::string, std::vector<persistence::data_sources::DataSourcePtr>>> registered{
      {"document_manager", {derived}}, {"dynamic_database", {tables}}};
  using Sources = std::vector<persistence::data_sources::DataSourcePtr>;
  EXPECT_EQ(offeredDataSources(registered, DocumentType::form), (Sources{tables}));
  EXPECT_EQ(offeredDataSources(registered, DocumentType::free), (Sources{tables, derived}));
  EXPECT_EQ(offeredDataSources(registered, std::nullopt), (Sources{tables, derived}));
}

TEST(DataSourceEditing, TheSheetConfirmsOnlyWithANameAndAMainTable) {
  DataSourceSheetModel sheet({"dynamicTablesDataSource", "derivedDataSource-document_manager"}, std::nullopt,
                             std::vector<std::string>{"ds", "Jogos"}, std::nullopt, {}, std::nullopt, std::nullopt);
  EXPECT_EQ(sheet.name(), "ds2");
  EXPECT_FALSE(sheet.valid());
  EXPECT_EQ(sheet.selectedDataSourceName(), "dynamicTablesDataSource");

  sheet.setName("");
  sheet.chooseTables(Tsid(7), {Tsid(8), Tsid(9)});
  EXPECT_FALSE(sheet.valid()) << "tables chosen, the name still empty";
  EXPECT_EQ(sheet.error(), "Mandatory field");
  sheet.setName("jogos");
  EXPECT_FALSE(sheet.valid());
  sheet.setName("Treinos");
  EXPECT_TRUE(sheet.valid());
  EXPECT_FALSE(sheet.error());
  EXPECT_EQ(sheet.tableList(), (std::vector<Tsid>{Tsid(7), Tsid(8), Tsid(9)}));

  sheet.chooseDataSource("derivedDataSource-document_manager");
  sheet.setOffered({"dynamicTablesDataSource"});
  EXPECT_EQ(sheet.selectedDataSourceName(), "dynamicTablesDataSource") << "no longer offered";

  // Editing a data source: its name and tables are given, and the entries start valid.
  DataSourceSheetModel editing({"dynamicTablesDataSource"}, "Jogos", std::nullopt, Tsid(3), {}, "dynamicTablesDataSource",
                               kPortuguese);
  EXPECT_TRUE(editing.valid());
  EXPECT_EQ(DataSourceEditingTexts::forLocale(kPortuguese).addTitle, "Adicionar fonte de dados");
  EXPECT_EQ(DataSourceEditingTexts::forLocale(std::nullopt).create, "Create");
}

}  // namespace
}  // namespace veltra::document_manager
