// The designer's state container over a real database file: loading, tables and columns, drafts that become
// columns and relations with their pending links, relation changes, kind conversions that fail as a whole,
// option sets, synchronisation updates, and failures that reach the user only as the designer's sentences.

#include "service_fixture.h"

#include <veltra/persistence/sync_controller/table_update_event.h>

#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_bloc.h"
#include "veltra/dynamic_database_manager/designer/relation_dialog.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
using persistence::DynamicMultipleOption;
using persistence::ManualListingOption;
using persistence::RelationType;
using K = DDMStateKind;

class DesignerBlocTest : public OptionSetsServiceTest {
 protected:
  DesignerBlocTest() {
    DynamicDatabaseManagerBloc::Dependencies deps;
    deps.service = ddm;
    auto next = std::make_shared<std::int64_t>(80000);
    deps.newId = [next] { return Future<Tsid>::value(Tsid((*next)++)); };
    deps.referenceColumnTypes = [] {
      return std::vector<ReferenceColumnType>{
          std::make_shared<core::DynamicArtifactForReferenceColumnType>("document_manager", "document", "document")};
    };
    deps.locale = [this] { return core::Locale(portuguese ? "pt" : "en", portuguese ? "PT" : "GB"); };
    bloc = std::make_shared<DynamicDatabaseManagerBloc>(deps);
    platform::async::Loop::Scope scope(host.loop);
    subscription = bloc->stream().listen([this](DynamicDatabaseManagerState s) { states.push_back(std::move(s)); });
  }
  ~DesignerBlocTest() override {
    platform::async::Loop::Scope scope(host.loop);
    subscription.cancel().ignore();
    if (bloc) bloc->close().ignore();
    settle();
  }
  template <class E>
  void send(E event) {
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc->add(std::move(event));
    }
    settle();
  }
  void settle() {
    settleFor(40);
  }
  const DynamicDatabaseManagerState& now() const { return bloc->state(); }
  const DDMBlocModel& model() const { return *now().model; }
  void load(bool createTable = false) {
    DDMInit init;
    init.createTable = createTable;
    send(init);
    ASSERT_TRUE(now().isLoaded());
  }
  // The states emitted since the mark.
  std::vector<DynamicDatabaseManagerState> since(std::size_t mark) const {
    return {states.begin() + static_cast<std::ptrdiff_t>(mark), states.end()};
  }
  void draft(UpdateFakeEntity change) { send(change); }
  std::vector<DynamicColumnProperty> storedColumns(Tsid tableId) {
    return run([&] { return service->getColumnsByTableIds({tableId}, persistence::ColumnStatus::active); });
  }

  std::shared_ptr<DynamicTablesPrivateService> ddm =
      std::make_shared<DynamicTablesPrivateService>(service->repository(), host.broker, std::function<bool()>{}, references);
  std::shared_ptr<DynamicDatabaseManagerBloc> bloc;
  std::vector<DynamicDatabaseManagerState> states;
  platform::async::StreamSubscription subscription;
};

TEST_F(DesignerBlocTest, EventsBeforeLoadingChangeNothingAndLoadingCanStartWithANewTable) {
  send(AddColumn{});
  send(CreateTable{});
  EXPECT_EQ(now().kind, K::initial);
  EXPECT_TRUE(run([&] { return service->getNonSystemTables(true); }).size() == 1u) << "nothing was created";

  load(true);
  EXPECT_EQ(now().kind, K::loaded);
  EXPECT_TRUE(now().showSideSheet);
  EXPECT_EQ(now().referenceColumnTypes.count("document_manager__document_document"), 1u);
  ASSERT_TRUE(model().selectedTableId());
  EXPECT_NE(*model().selectedTableId(), kTable) << "the new table is selected";
  EXPECT_EQ(model().tables().size(), 2u);
  EXPECT_EQ(model().loadedTable()->name, "Table 1");
}

// The page that owns the container can be left while the container still reads the database.
TEST_F(DesignerBlocTest, AContainerDroppedWhileItLoadsLivesUntilTheLoadEnds) {
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add(DDMInit{});
  }
  ASSERT_TRUE(pumpUntil([&] { return now().kind == K::loading; }));
  std::weak_ptr<DynamicDatabaseManagerBloc> kept = bloc;
  {
    platform::async::Loop::Scope scope(host.loop);
    subscription.cancel().ignore();
    bloc.reset();
  }
  EXPECT_FALSE(kept.expired()) << "the load holds the container while it waits";
  settle();
  EXPECT_TRUE(kept.expired()) << "and lets it go when it ends";
}

TEST_F(DesignerBlocTest, ARefusedColumnChangeShowsItsMessageThenTheStoredColumn) {
  load();
  send(SelectTable(kTable));
  send(AddColumn{});
  const Tsid added = model().selectedEntityId()->id;
  EXPECT_EQ(model().getColumn(added)->name, "Column 1");
  insert({});
  UpdateColumn rename;
  rename.newName = "Goals";
  send(rename);
  EXPECT_EQ(model().getColumn(added)->name, "Goals");

  const auto mark = states.size();
  UpdateColumn required;
  required.columnId = added;
  required.isNullable = false;
  send(required);
  const auto after = since(mark);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].kind, K::error);
  EXPECT_EQ(after[0].message, "Cannot update column to not mandatory because it contains undefined values.");
  EXPECT_EQ(after[1].kind, K::loaded);
  EXPECT_TRUE(after[1].model->getColumn(added)->isNullable);
}

// A copy replaces the model or the side-sheet flag and keeps the rest; an error's copy keeps its message and is a new
// error of this moment, the other loaded kinds copy as a plain loaded state.
TEST_F(DesignerBlocTest, StatesCopyWithTheirKindAndAnErrorsCopyIsANewError) {
  load();
  const auto base = now();
  ASSERT_FALSE(base.referenceColumnTypes.empty());
  const core::DateTime past{std::chrono::seconds(1)};
  struct Case {
    K kind;
    K copied;
    bool keepsMessage;
  };
  const Case cases[] = {
      {K::loaded, K::loaded, false},
      {K::error, K::error, true},
      {K::popDetailsView, K::loaded, false},
      {K::tableDeletedDuringSync, K::loaded, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    auto state = base;
    state.kind = c.kind;
    if (c.kind != K::loaded) state.message = "Cannot delete tables with relations.";
    if (c.kind == K::error) state.timestamp = past;
    const auto flipped = state.copyWith(std::nullopt, !state.showSideSheet);
    EXPECT_EQ(flipped.kind, c.copied);
    EXPECT_EQ(flipped.showSideSheet, !state.showSideSheet);
    EXPECT_EQ(flipped.model, state.model);
    EXPECT_EQ(flipped.referenceColumnTypes.size(), base.referenceColumnTypes.size());
    EXPECT_EQ(flipped.message, c.keepsMessage ? state.message : "");
    const auto moved = state.copyWith(model().selectTable(kTable));
    EXPECT_EQ(moved.model->selectedTableId(), std::optional<Tsid>(kTable));
    EXPECT_EQ(moved.showSideSheet, state.showSideSheet);
    if (c.kind == K::error) {
      ASSERT_TRUE(flipped.timestamp);
      EXPECT_GT(*flipped.timestamp, past) << "the copy is stamped now";
      EXPECT_NE(state.copyWith(), state) << "so it is a new error";
    } else {
      EXPECT_FALSE(flipped.timestamp);
    }
  }
  EXPECT_EQ(base.copyWith(), base);
  for (const K kind : {K::initial, K::loading}) {
    DynamicDatabaseManagerState before;
    before.kind = kind;
    EXPECT_THROW(before.copyWith(), std::logic_error);
  }
}

// A failure the designer has no sentence for ends that one action with no new state: the failure's own text (an
// exception's, the database's) never reaches the user, and the container goes on. Refusals with their sentences are
// in the tests above.
TEST_F(DesignerBlocTest, AFailureWithoutASentenceShowsNothingAndTheContainerGoesOn) {
  load();
  send(SelectTable(kTable));
  portuguese = true;
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Case> cases = {
      {"deleting a column that is not there", [&] { send(DeleteColumn(Tsid(424242))); }},
      {"deleting a table that is not there", [&] { send(DeleteTable(Tsid(424242))); }},
      {"a relation missing from the table", [&] {
         UpdateRelation r;
         r.relationId = Tsid(5);
         r.isNullable = false;
         send(r);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mark = states.size();
    c.act();
    const auto after = since(mark);
    EXPECT_TRUE(after.empty()) << (after.empty() ? "" : after.back().message);
    send(SelectEntity(FakeEntity::fakeId, EntityType::none));
    EXPECT_EQ(now().kind, K::loaded) << "the container goes on";
  }
}

// A name the service refuses (from the designer's own fields or any other caller) reaches the user in the
// designer's language, and the table and its column keep their stored names.
TEST_F(DesignerBlocTest, RefusedNamesAreShownInTheUsersLanguageAndChangeNothing) {
  load();
  send(SelectTable(kTable));
  send(AddColumn{});
  const Tsid column = model().selectedEntityId()->id;
  const std::string tableName = model().loadedTable()->name;
  const std::string columnName = model().getColumn(column)->name;
  const auto columnsBefore = storedColumns(kTable).size();
  auto storedTableName = [&] {
    for (const auto& t : run([&] { return service->getNonSystemTables(); }))
      if (t.id == kTable) return t.name;
    return std::string("(gone)");
  };
  struct Case {
    std::string name;
    bool portuguese;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", false, "Name must have at least 1 character."},
      {"", true, "O nome deve ter no mínimo 1 caracter."},
      {"bad\xFFtext", false, "A name must be valid UTF-8 text."},
      {"bad\xFFtext", true, "Um nome tem de ser texto UTF-8 válido."},
      {"tab\there", false, "A name cannot contain control characters."},
      {"tab\there", true, "Um nome não pode conter caracteres de controlo."},
      {std::string(256, 'x'), false, "A name can have at most 255 characters."},
      {std::string(256, 'x'), true, "Um nome pode ter no máximo 255 caracteres."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    portuguese = c.portuguese;
    send(RenameTable(c.name));
    EXPECT_EQ(now().kind, K::error);
    EXPECT_EQ(now().message, c.message);
    UpdateColumn rename;
    rename.columnId = column;
    rename.newName = c.name;
    send(rename);
    EXPECT_EQ(now().kind, K::error);
    EXPECT_EQ(now().message, c.message);
    EXPECT_EQ(storedTableName(), tableName);
    EXPECT_EQ(storedColumns(kTable).size(), columnsBefore);
    for (const auto& stored : storedColumns(kTable)) {
      if (stored.id == column) {
        EXPECT_EQ(stored.name, columnName);
      }
    }
  }
}

// Names a user may type that look like SQL, or hold emoji, are names like any other: stored as typed, and the
// user's tables and their columns read back intact.
TEST_F(DesignerBlocTest, NamesThatLookLikeSqlAreStoredAsTypedAndHarmNothing) {
  load();
  send(SelectTable(kTable));
  send(AddColumn{});
  const Tsid column = model().selectedEntityId()->id;
  const auto tablesBefore = run([&] { return service->getNonSystemTables(); }).size();
  const auto columnsBefore = storedColumns(kTable).size();
  const std::vector<std::string> names = {
      "Clubs\"; DROP TABLE dynamic_database__dynamic_tables; --",
      "x' OR '1'='1",
      "-- comment",
      "Jogadores \xE2\x9A\xBD",
      "a\"b\"c",
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    send(RenameTable(name));
    EXPECT_EQ(now().kind, K::loaded) << now().message;
    std::string stored;
    for (const auto& t : run([&] { return service->getNonSystemTables(); }))
      if (t.id == kTable) stored = t.name;
    EXPECT_EQ(stored, name);
    UpdateColumn rename;
    rename.columnId = column;
    rename.newName = "c_" + name;
    send(rename);
    EXPECT_EQ(now().kind, K::loaded) << now().message;
    EXPECT_EQ(run([&] { return service->getColumnById(column); }).name, "c_" + name);
    EXPECT_EQ(run([&] { return service->getNonSystemTables(); }).size(), tablesBefore);
    EXPECT_EQ(storedColumns(kTable).size(), columnsBefore);
  }
  // The table still takes rows under its column.
  insert({});
  EXPECT_TRUE(run([&] { return service->tableHasRows(kTable); }));
}

TEST_F(DesignerBlocTest, ADraftBecomesAColumnWithItsPendingOptionSet) {
  const Tsid squad = table();  // with its coordinate, which option links need
  load();
  send(SelectTable(squad));
  send(CreateMultiOptions(DynamicMultipleOption(Tsid(700), "Colours", Tsid(77),
                                                    std::vector<ManualListingOption>{{Tsid(1), 0, "Red"}})));
  ASSERT_EQ(model().options().count(Tsid(700)), 1u);

  UpdateFakeEntity kind;
  kind.data = EntityData::column(DynamicColumnType::multiSelect, "Multi select");
  kind.multiValue = true;
  draft(kind);
  EXPECT_FALSE(model().fakeEntity()->multiValue) << "an option type has no multiple values";
  send(LinkMultiOptionToColumn(Tsid(700)));
  EXPECT_EQ(model().selectedColumnOptions(), Tsid(700));
  const auto before = storedColumns(squad).size();

  UpdateFakeEntity name;
  name.name = "Colours";
  draft(name);
  ASSERT_EQ(now().kind, K::loaded) << now().message;
  EXPECT_EQ(model().fakeEntity(), FakeEntity::empty());
  EXPECT_EQ(model().selectedEntityId(), (SelectedEntity{FakeEntity::fakeId, EntityType::none}));
  const auto columns = storedColumns(squad);
  ASSERT_EQ(columns.size(), before + 1) << "the draft was stored once it had a name";
  std::optional<DynamicColumnProperty> stored;
  for (const auto& c : columns)
    if (c.name == "Colours") stored = c;
  ASSERT_TRUE(stored);
  const Tsid made = stored->id;
  EXPECT_EQ(stored->columnType, DynamicColumnType::multiSelect);
  EXPECT_TRUE(model().getColumn(made));
  EXPECT_EQ(model().columnsOptions().at(squad), (std::map<Tsid, Tsid>{{made, Tsid(700)}}));
  const auto links = run([&] { return service->getMultipleOptionsMappingByTableIds({squad}); });
  EXPECT_EQ(links.at(squad).at(made), Tsid(700)) << "linked in the store too";

  const auto mark = states.size();
  send(DeleteMultiOptions(Tsid(700)));
  ASSERT_EQ(since(mark).size(), 1u);
  EXPECT_EQ(now().message, "Cannot delete an options list while it is being used.");
  EXPECT_EQ(model().options().count(Tsid(700)), 1u);
}

TEST_F(DesignerBlocTest, RelationsFromDraftsChangeWhereTheyAreAndConversionsFailAsAWhole) {
  const Tsid clubs = table();
  load();
  send(SelectTable(kTable));
  // What the relation dialog fills in: kind, tables, the other side's name, nullability.
  persistence::DynamicRelation row;
  row.relationType = RelationType::manyToOne;
  DynamicRelationProperty relationTemplate(row, "", kTable, "players", clubs, true, persistence::ColumnStatus::active);
  UpdateFakeEntity relation;
  relation.name = "club";
  relation.data = EntityData::relation(relationTemplate, "Relation");
  draft(relation);
  ASSERT_EQ(now().kind, K::loaded) << now().message;
  ASSERT_EQ(model().selectedEntityId()->type, EntityType::none) << "a fresh draft after the relation";
  const auto relations = run([&] { return service->getRelations(true); });
  ASSERT_EQ(relations.size(), 1u);
  const auto made = relations.front();
  EXPECT_EQ(made.sourceName, "club");
  EXPECT_EQ(model().relationsFromLoadedTable()->count(made.id), 1u);
  EXPECT_EQ(model().relations().at(clubs).count(made.id), 1u);

  // Ticking "unique" on the key side makes it one-to-one on the same link.
  send(SelectEntity(made.id, EntityType::relation));
  UpdateRelation unique;
  unique.relationType = RelationType::oneToOne;
  send(unique);
  ASSERT_EQ(now().kind, K::loaded) << now().message;
  EXPECT_EQ(model().relationsFromLoadedTable()->at(made.id).relationType, RelationType::oneToOne);
  const auto mark = states.size();
  send(unique);
  EXPECT_EQ(since(mark).size(), 0u) << "no change, no state";

  // A column turned into a relation that cannot exist stays a column.
  send(AddColumn{});
  const Tsid column = model().selectedEntityId()->id;
  // One-to-many from players puts a key into clubs that points back at players: a cycle.
  auto cycle = relationTemplate;
  cycle.relationType = RelationType::oneToMany;
  UpdateEntityType convert;
  convert.data = EntityData::relation(cycle, "Relation");
  send(convert);
  EXPECT_EQ(now().kind, K::error);
  EXPECT_EQ(now().message, "Cannot create this relation because it would create a circular dependency between tables.");
  bool kept = false;
  for (const auto& c : storedColumns(kTable)) kept = kept || c.id == column;
  EXPECT_TRUE(kept) << "the refused conversion left the column in place";
  EXPECT_TRUE(model().getColumn(column));
}

// A relation made from a row: the row's name goes to the open table's end of the relation, whether the open table
// is the relation's source or its target, for a draft and for a column turned into a relation.
TEST_F(DesignerBlocTest, ARowsNameGoesToItsTablesSideOfTheRelation) {
  const Tsid clubs = table();
  const Tsid leagues = table();
  load();
  send(SelectTable(clubs));
  struct Case {
    RelationSentence sentence;
    bool draft;
    std::string rowName;
  };
  auto sentence = [&](RelationOwnership ownership, Tsid other, std::string destinationName) {
    RelationSentence s;
    s.currentTableId = clubs;
    s.ownership = ownership;
    s.destinationTableId = other;
    s.destinationType = RelationCardinality::many;
    s.destinationName = std::move(destinationName);
    return s;
  };
  const Case cases[] = {
      {sentence(RelationOwnership::contains, kTable, "club"), true, "players"},    // clubs is the source
      {sentence(RelationOwnership::belongs, leagues, "clubs"), true, "league"},    // clubs is the target
      {sentence(RelationOwnership::belongs, kTable, "rival"), false, "rivals"},    // a column of clubs becomes such a relation
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rowName);
    const auto relation = c.sentence.toRelation();
    if (c.draft) {
      UpdateFakeEntity e;
      e.data = EntityData::relation(relation, "Relation");
      e.name = c.rowName;
      send(e);
    } else {
      send(AddColumn{});
      const Tsid column = bloc->state().model->selectedEntityId()->id;
      UpdateColumn rename;
      rename.columnId = column;
      rename.newName = c.rowName;
      send(rename);
      UpdateEntityType convert;
      convert.data = EntityData::relation(relation, "Relation");
      send(convert);
    }
    ASSERT_EQ(bloc->state().kind, DDMStateKind::loaded) << bloc->state().message;
    std::optional<DynamicRelationProperty> stored;
    for (const auto& r : run([&] { return service->getRelations(true); }))
      if (r.relationType == relation.relationType && r.sourceTableId == relation.sourceTableId &&
          r.targetTableId == relation.targetTableId)
        stored = r;
    ASSERT_TRUE(stored);
    const bool fromSource = stored->sourceTableId == clubs;
    EXPECT_EQ(fromSource ? stored->sourceName : stored->targetName, c.rowName);
    EXPECT_EQ(fromSource ? stored->targetName : stored->sourceName, c.sentence.destinationName);
  }
}


// A relation draft is stored as its row shows it: ticking "mandatory" makes the relation not nullable, which a
// holder table with rows refuses with its message; the draft stays, and unticked the relation is made.
TEST_F(DesignerBlocTest, ARelationDraftKeepsTheMandatoryBoxOfItsRow) {
  const Tsid clubs = table();
  load();
  send(SelectTable(clubs));
  insert({});
  persistence::DynamicRelation row;
  row.relationType = RelationType::oneToMany;
  // One club has many players: the key goes into players, which has a row.
  const DynamicRelationProperty players(row, "", clubs, "club", kTable, true, persistence::ColumnStatus::active);
  UpdateFakeEntity relation;
  relation.data = EntityData::relation(players, "Relation");
  send(relation);
  UpdateFakeEntity mandatory;
  mandatory.isNullable = false;
  send(mandatory);
  ASSERT_FALSE(model().fakeEntity()->data.relationTemplate()->isNullable) << "the template follows the box";
  UpdateFakeEntity named;
  named.name = "players";
  send(named);
  EXPECT_EQ(now().kind, K::error);
  EXPECT_EQ(now().message, "Cannot create a one-to-many relation if the target table already has data.");
  EXPECT_TRUE(run([&] { return service->getRelations(true); }).empty());
  EXPECT_EQ(model().fakeEntity()->name, "") << "the draft is left as it was before the refused name";

  UpdateFakeEntity optional;
  optional.isNullable = true;
  send(optional);
  send(named);
  ASSERT_EQ(now().kind, K::loaded) << now().message;
  const auto made = run([&] { return service->getRelations(true); });
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(made.front().isNullable);
  EXPECT_EQ(made.front().sourceName, "players");
}

TEST_F(DesignerBlocTest, ASyncThatRemovesTheOpenTableClosesItsDetails) {
  const Tsid clubs = table();
  load();
  send(ActivateAutomaticUIUpdates{});
  EXPECT_EQ(ddm->referenceCount(DynamicDatabaseManagerFeatures::dynamicDatabaseManager), 1);
  send(SelectTable(clubs));
  // An error is not shown again by a later update.
  send(RenameTable(""));
  ASSERT_EQ(now().kind, K::error);
  auto publish = [&](const std::string& table) {
    {
      platform::async::Loop::Scope scope(host.loop);
      host.broker->publish<persistence::TableUpdateEvent>(persistence::TableUpdateEventData::forTable(
          table, persistence::TableUpdateAction::update, {{"id", Tsid(1)}}));
    }
    settle();
  };
  publish("dynamic_database__dynamic_relations");
  EXPECT_EQ(now().kind, K::loaded);
  EXPECT_EQ(model().selectedTableId(), clubs) << "an update without tables keeps the selection";

  run([&] { return service->repository()->manager()->softDeleteTable(clubs); });
  publish("dynamic_database__dynamic_tables");
  EXPECT_EQ(now().kind, K::tableDeletedDuringSync);
  EXPECT_EQ(now().message, "The table you were viewing was deleted by another user.");
  EXPECT_FALSE(model().selectedTableId());
  EXPECT_FALSE(model().tables().count(clubs));

  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
  }
  settle();
  EXPECT_EQ(ddm->referenceCount(DynamicDatabaseManagerFeatures::dynamicDatabaseManager), 0);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
