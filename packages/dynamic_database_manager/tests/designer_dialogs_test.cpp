// What the designer's dialogs compute without a screen: the relation sentence and the kind it says, the relation
// built from it and read back, the names a destination table already uses; the options an editor's rows give and
// when a set may be saved; the dialogs' texts in both languages.

#include <gtest/gtest.h>

#include "veltra/dynamic_database_manager/designer/option_set_dialog.h"
#include "veltra/dynamic_database_manager/designer/relation_dialog.h"
#include "veltra/dynamic_database_manager/l10n/designer_dialog_texts.h"

namespace veltra::dynamic_database_manager {
namespace {

using persistence::ColumnStatus;
using persistence::RelationType;
using O = RelationOwnership;
using C = RelationCardinality;

DynamicTable sentenceTable(std::int64_t id) {
  DynamicTable t;
  t.id = Tsid(id);
  t.name = "T" + std::to_string(id);
  t.status = std::string("ACTIVE");
  return t;
}

TEST(RelationSentence, SaysTheKindAndWhichEndIsTheSourceAndReadsBackTheSame) {
  struct Case {
    O ownership;
    C destination;
    C source;
    RelationType kind;
  };
  const Case cases[] = {
      {O::contains, C::one, C::one, RelationType::oneToOne},   {O::belongs, C::one, C::one, RelationType::oneToOne},
      {O::contains, C::many, C::many, RelationType::manyToMany}, {O::belongs, C::many, C::many, RelationType::manyToMany},
      {O::contains, C::many, C::one, RelationType::oneToMany}, {O::belongs, C::many, C::one, RelationType::manyToOne},
      {O::contains, C::one, C::many, RelationType::manyToOne}, {O::belongs, C::one, C::many, RelationType::oneToMany},
  };
  for (const auto& c : cases) {
    RelationSentence s;
    s.currentTableId = Tsid(1);
    s.destinationTableId = Tsid(2);
    s.ownership = c.ownership;
    s.destinationType = c.destination;
    s.sourceType = c.source;
    s.currentName = "club";
    s.destinationName = "players";
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(s.relationType(), c.kind);
    const auto r = s.toRelation();
    EXPECT_EQ(r.relationType, c.kind);
    const bool contains = c.ownership == O::contains;
    EXPECT_EQ(r.sourceTableId, Tsid(contains ? 1 : 2));
    EXPECT_EQ(r.targetTableId, Tsid(contains ? 2 : 1));
    EXPECT_EQ(r.sourceName, contains ? "club" : "players");
    EXPECT_EQ(r.targetName, contains ? "players" : "club");
    EXPECT_EQ(r.isNullable, c.kind != RelationType::manyToMany);
    EXPECT_EQ(r.status, ColumnStatus::active);
    // The flags the draft takes describe the same kind from the open table.
    EXPECT_EQ(RelationPropertiesCalculator::determineRelationTypeFromProperties(
                  Tsid(1), RelationFlags::calculateIsUnique(Tsid(1), r), RelationFlags::calculateMultiValue(Tsid(1), r),
                  r.sourceTableId),
              c.kind);
    // Opened again from the open table, the dialog says the same sentence (one-to-one and many-to-many read the same
    // from either end, so only their kind is asked).
    const auto back = RelationSentence::of(Tsid(1), r);
    EXPECT_EQ(back.relationType(), c.kind);
    EXPECT_EQ(back.destinationTableId, Tsid(2));
    EXPECT_EQ(back.currentName, "club");
    EXPECT_EQ(back.destinationName, "players");
    if (c.destination != c.source) {
      EXPECT_EQ(back.ownership, c.ownership);
      EXPECT_EQ(back.destinationType, c.destination);
    }
  }
  // Edited, a mandatory relation stays mandatory; it becomes nullable only by leaving many-to-many.
  persistence::DynamicRelation row;
  row.relationType = RelationType::manyToOne;
  const DynamicRelationProperty mandatory(row, "club", Tsid(1), "players", Tsid(2), false, ColumnStatus::active);
  EXPECT_FALSE(RelationSentence::of(Tsid(1), mandatory).toRelation().isNullable);
  row.relationType = RelationType::manyToMany;
  auto wide = RelationSentence::of(Tsid(2), DynamicRelationProperty(row, "club", Tsid(1), "players", Tsid(2), false,
                                                                     ColumnStatus::active));
  EXPECT_FALSE(wide.toRelation().isNullable);
  // Read from players: "One players, belongs a many clubs, one clubs can have one players".
  wide.sourceType = C::one;
  EXPECT_EQ(wide.toRelation().relationType, RelationType::manyToOne);
  EXPECT_TRUE(wide.toRelation().isNullable);
  EXPECT_EQ(wide.toRelation().sourceTableId, Tsid(1)) << "read from its target, the relation keeps its ends";

  RelationSentence none;
  none.currentTableId = Tsid(1);
  EXPECT_THROW(none.toRelation(), std::logic_error) << "no relation without a second table";
}

TEST(RelationSentence, ADestinationNameIsTakenOnlyByTheDestinationTablesOwnNames) {
  persistence::DynamicRelation row;
  row.id = Tsid(100);
  row.relationType = RelationType::oneToMany;
  // 2 -> 3, known in 2 as "coach" and in 3 as "team".
  const DynamicRelationProperty coach(row, "coach", Tsid(2), "team", Tsid(3), true, ColumnStatus::active);
  const auto model = DDMBlocModel::init(
      {sentenceTable(1), sentenceTable(2), sentenceTable(3)}, {}, {sentenceTable(1), sentenceTable(2), sentenceTable(3)},
      {DynamicColumnProperty(ColumnStatus::active, DynamicColumnType::text, core::DateTime{}, Tsid(10), true, false,
                             "Surname", false, Tsid(2), Tsid(510)),
       DynamicColumnProperty(ColumnStatus::active, DynamicColumnType::text, core::DateTime{}, Tsid(11), true, false,
                             "Founded", false, Tsid(1), Tsid(511))},
      {}, {}, {}, {coach}, {});
  struct Case {
    std::string name;
    std::optional<Tsid> edited;
    bool taken;
  };
  const Case cases[] = {
      {"Surname", std::nullopt, true},     // a column of the destination
      {"surname", std::nullopt, false},    // letter case counts
      {"coach", std::nullopt, true},       // a relation's name on the destination's side
      {"team", std::nullopt, false},       // the same relation's name on the other side
      {"coach", Tsid(100), false},         // the relation being edited
      {"Founded", std::nullopt, false},    // a column of the open table
      {"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    RelationSentence s;
    s.currentTableId = Tsid(1);
    s.destinationTableId = Tsid(2);
    s.destinationName = c.name;
    s.editedRelationId = c.edited;
    EXPECT_EQ(destinationNameTaken(model, s), c.taken) << c.name;
  }
  RelationSentence noTable;
  noTable.currentTableId = Tsid(1);
  noTable.destinationName = "Surname";
  EXPECT_FALSE(destinationNameTaken(model, noTable));
  const auto offered = relationDestinations(model, Tsid(2));
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0].id, Tsid(1));
  EXPECT_EQ(offered[1].id, Tsid(3)) << "the open table is left out, the others keep their order";
}

TEST(OptionSetEditor, RowsGiveOptionsInOrderAndSaveWaitsForANameASourceAndAChange) {
  const auto options = manualOptionsOf({{Tsid(1), "Red"}, {Tsid(2), ""}, {Tsid(3), "Blue"}, {Tsid(4), " "}});
  const std::vector<ManualListingOption> expected{{Tsid(1), 0, "Red"}, {Tsid(3), 1, "Blue"}, {Tsid(4), 2, " "}};
  EXPECT_EQ(options, expected) << "empty rows left out, positions close up, ids and texts kept";

  const DynamicMultipleOption stored(Tsid(5), "Colours", Tsid(77), expected);
  const DynamicMultipleOption fresh(Tsid(6), "", Tsid(77));
  struct Case {
    const char* what;
    DynamicMultipleOption edited;
    const DynamicMultipleOption* given;
    bool savable;
  };
  const Case cases[] = {
      {"new, nothing typed", fresh, &fresh, false},
      {"new, a name only", fresh.copyWith("Kits"), &fresh, false},
      {"new, options only", fresh.copyWith(std::nullopt, core::Wrapped<std::vector<ManualListingOption>>(expected)), &fresh, false},
      {"new, a name and an empty list", fresh.copyWith("Kits", core::Wrapped<std::vector<ManualListingOption>>(std::vector<ManualListingOption>{})), &fresh, false},
      {"new, a name of spaces and options", fresh.copyWith(" ", core::Wrapped<std::vector<ManualListingOption>>(expected)), &fresh, true},
      {"new, a name and a column", fresh.copyWith("Kits", std::nullopt, core::Wrapped<Tsid>(Tsid(9))), &fresh, true},
      {"stored, unchanged", stored, &stored, false},
      {"stored, renamed", stored.copyWith("Shades"), &stored, true},
      {"stored, renamed back", stored.copyWith("Shades").copyWith("Colours"), &stored, false},
  };
  for (const auto& c : cases) EXPECT_EQ(optionSetSavable(c.edited, *c.given), c.savable) << c.what;

  EXPECT_EQ(optionSourceOf(stored), OptionSource::manual);
  EXPECT_EQ(optionSourceOf(fresh.copyWith(std::nullopt, std::nullopt, core::Wrapped<Tsid>(Tsid(9)))), OptionSource::external);
  EXPECT_EQ(optionSourceOf(fresh), std::nullopt);
  EXPECT_EQ(optionSourceOf(stored.copyWith(std::nullopt, std::nullopt, core::Wrapped<Tsid>(Tsid(9)))), std::nullopt);
}

// The stored set changes while it is open in the editor: rows follow the stored order, the rows typed here come
// after, and what a kept row shows is never replaced.
TEST(OptionSetEditor, StoredChangesMergeIntoTheOpenRows) {
  using Rows = std::vector<std::pair<Tsid, std::string>>;
  const std::vector<ManualListingOption> stored{{Tsid(1), 0, "A"}, {Tsid(2), 1, "B"}, {Tsid(3), 2, "C"}};
  // The user typed E (not saved) and has the empty row last.
  const Rows open{{Tsid(1), "A"}, {Tsid(2), "B"}, {Tsid(3), "C"}, {Tsid(8), "E"}, {Tsid(9), ""}};
  struct Case {
    const char* what;
    std::vector<ManualListingOption> next;
    std::optional<Rows> merged;
  };
  const Case cases[] = {
      {"D added between A and B", {{Tsid(1), 0, "A"}, {Tsid(4), 1, "D"}, {Tsid(2), 2, "B"}, {Tsid(3), 3, "C"}},
       Rows{{Tsid(1), "A"}, {Tsid(4), "D"}, {Tsid(2), "B"}, {Tsid(3), "C"}, {Tsid(8), "E"}, {Tsid(9), ""}}},
      {"B taken out", {{Tsid(1), 0, "A"}, {Tsid(3), 1, "C"}},
       Rows{{Tsid(1), "A"}, {Tsid(3), "C"}, {Tsid(8), "E"}, {Tsid(9), ""}}},
      {"C moved to the top", {{Tsid(3), 0, "C"}, {Tsid(1), 1, "A"}, {Tsid(2), 2, "B"}},
       Rows{{Tsid(3), "C"}, {Tsid(1), "A"}, {Tsid(2), "B"}, {Tsid(8), "E"}, {Tsid(9), ""}}},
      {"B only renamed", {{Tsid(1), 0, "A"}, {Tsid(2), 1, "Bee"}, {Tsid(3), 2, "C"}}, std::nullopt},
      {"the same order under other numbers", {{Tsid(1), 4, "A"}, {Tsid(2), 5, "B"}, {Tsid(3), 9, "C"}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mergeStoredOptions(open, stored, c.next), c.merged) << c.what;

  // A row whose text the user changed keeps it when another option arrives.
  const Rows edited{{Tsid(1), "Apple"}, {Tsid(2), "B"}, {Tsid(3), "C"}};
  const auto merged = mergeStoredOptions(edited, stored, {{Tsid(1), 0, "A"}, {Tsid(2), 1, "B"}, {Tsid(3), 2, "C"}, {Tsid(4), 3, "D"}});
  ASSERT_TRUE(merged);
  EXPECT_EQ((*merged)[0], (std::pair<Tsid, std::string>(Tsid(1), "Apple")));
  EXPECT_EQ(merged->back(), (std::pair<Tsid, std::string>(Tsid(4), "D")));
}

TEST(DesignerDialogTexts, EveryTextHasBothLanguages) {
  const auto& en = designerDialogTexts("en");
  const auto& pt = designerDialogTexts("pt");
  const char* const DesignerDialogTexts::*texts[] = {
      &DesignerDialogTexts::sentenceStart, &DesignerDialogTexts::belongs, &DesignerDialogTexts::many,
      &DesignerDialogTexts::canHave, &DesignerDialogTexts::knownBy, &DesignerDialogTexts::select,
      &DesignerDialogTexts::update, &DesignerDialogTexts::nameTooShort, &DesignerDialogTexts::nameAlreadyExists,
      &DesignerDialogTexts::optionsList, &DesignerDialogTexts::external, &DesignerDialogTexts::addNewOptionsList,
      &DesignerDialogTexts::noOptionsLists, &DesignerDialogTexts::optionsListName, &DesignerDialogTexts::optionName,
      &DesignerDialogTexts::edit, &DesignerDialogTexts::remove, &DesignerDialogTexts::save, &DesignerDialogTexts::table,
      &DesignerDialogTexts::column, &DesignerDialogTexts::editedListDeleted};
  for (auto text : texts) {
    EXPECT_GT(std::string(en.*text).size(), 0u);
    EXPECT_STRNE(en.*text, pt.*text);
  }
  EXPECT_STREQ(pt.nameAlreadyExists, "Nome já existe");
  EXPECT_STREQ(pt.nameTooShort, "O nome deve ter no mínimo 1 caracter.");
  EXPECT_EQ(&designerDialogTexts("fr"), &en) << "English for any other language";
}

// The question before a table is deleted names the documents that read it, one a line, and counts those the user
// may not open, in the designer's language.
TEST(DesignerDialogTexts, TheDeleteQuestionNamesTheDocumentsThatReadTheTable) {
  struct Case {
    const char* what;
    std::string language;
    std::vector<std::string> readers;
    std::size_t hidden;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"nothing reads it", "en", {}, 0, "Are you sure you want to delete the table \"Squad\"?"},
      {"two documents", "en", {"Line-ups", "Matchday sheet"}, 0,
       "Are you sure you want to delete the table \"Squad\"?\n\nThese documents read this table and will no longer "
       "show its data:\n\u2022 Line-ups\n\u2022 Matchday sheet"},
      {"one readable, one not", "en", {"Line-ups"}, 1,
       "Are you sure you want to delete the table \"Squad\"?\n\nThese documents read this table and will no longer "
       "show its data:\n\u2022 Line-ups\n\u2022 1 more document you cannot open"},
      {"only unreadable ones", "en", {}, 3,
       "Are you sure you want to delete the table \"Squad\"?\n\nThese documents read this table and will no longer "
       "show its data:\n\u2022 3 more documents you cannot open"},
      {"in Portuguese", "pt", {"Convocatória"}, 2,
       "Tem a certeza de que pretende eliminar a tabela \"Squad\"?\n\nEstes documentos leem esta tabela e deixam de "
       "mostrar os seus dados:\n\u2022 Convocatória\n\u2022 Mais 2 documentos que não pode abrir"},
  };
  for (const auto& c : cases) EXPECT_EQ(deleteTableMessage(c.language, "Squad", c.readers, c.hidden), c.expected) << c.what;
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
