#pragma once
// The texts of the designer's relation and option-set dialogs, in the language of the designer's texts.

#include <cstddef>
#include <string>
#include <vector>

namespace veltra::dynamic_database_manager {

struct DesignerDialogTexts {
  // The relation sentence: "One Clubs, contains many Players, one Players can have one Clubs, known by ...".
  const char* sentenceStart;  // "One"
  const char* sentenceOne;    // "one", inside the sentence
  const char* belongs;
  const char* belongsArticle;  // "a", after "belongs"
  const char* one;
  const char* many;
  const char* canHave;
  const char* knownBy;
  const char* select;
  const char* update;
  const char* nameTooShort;
  const char* nameAlreadyExists;
  // Option sets.
  const char* optionsList;
  const char* manual;
  const char* external;
  const char* addNewOptionsList;
  const char* noOptionsLists;
  const char* optionsListName;
  const char* optionName;
  const char* edit;
  const char* remove;
  const char* save;
  const char* table;
  const char* column;
  const char* editedListDeleted;
  // Deleting a table from the graph: the question is followed by the table's name in quotation marks.
  const char* deleteTable;
  const char* deleteTableQuestion;
  // The reference dialog, above its list of kinds.
  const char* selectArtifactType;
};

// The question before a table is deleted: "Are you sure you want to delete the table "Squad"?", then, when
// documents read the table, their names, one a line after a bullet, and how many more the user may not open.
std::string deleteTableMessage(const std::string& localeName, const std::string& tableName,
                               const std::vector<std::string>& readers, std::size_t hiddenReaders);

// "en" or "pt", as the designer's texts name their language; English for any other.
const DesignerDialogTexts& designerDialogTexts(const std::string& localeName);

}  // namespace veltra::dynamic_database_manager
