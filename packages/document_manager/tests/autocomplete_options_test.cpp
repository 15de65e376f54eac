#include "veltra/document_manager/free_document/utils/autocomplete_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra::document_manager {
namespace {

TEST(DocumentAutocompleteOptions, TextBoxesInsertTheirRootNameOnlyWhenQualified) {
  const core::Locale pt("pt", "PT");
  const auto plain = textBoxAutocompleteOption("total", false, pt);
  const auto english = textBoxAutocompleteOption("total", true, std::nullopt);
  const auto portuguese = textBoxAutocompleteOption("total", true, pt);
  EXPECT_EQ(plain->insertParts(), std::vector<std::string>{"total"});
  EXPECT_EQ(english->insertParts(), (std::vector<std::string>{"Text boxes", "total"}));
  EXPECT_EQ(portuguese->insertParts(), (std::vector<std::string>{"Caixas de texto", "total"}));
  EXPECT_FALSE(*english == *portuguese) << "same text and path, another qualifier";
  EXPECT_TRUE(*english == *textBoxAutocompleteOption("total", true, core::Locale("en")));
  EXPECT_EQ(plain->getAutoCompleteCategory(pt), "Caixas de texto");
  EXPECT_EQ(plain->getAutoCompleteCategory(core::Locale("en")), "Text boxes");

  const auto document = documentAutocompleteOption("Relatório");
  EXPECT_EQ(document->insertParts(), std::vector<std::string>{"Relatório"});
  EXPECT_EQ(document->getAutoCompleteCategory(pt), "Documentos");
  EXPECT_EQ(document->getAutoCompleteCategory(core::Locale("en")), "Documents");
}

}  // namespace
}  // namespace veltra::document_manager
