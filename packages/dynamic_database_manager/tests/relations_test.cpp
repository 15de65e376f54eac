// Relations between user-defined tables over a real database file: where the foreign key goes, refusals by data
// and by cycles, junction tables, soft delete and restore, hard delete and replacement.

#include "fixed_locale.h"
#include "service_fixture.h"
#include "veltra/dynamic_database_manager/l10n/dynamic_database_manager_localizations.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
using persistence::DynamicRelationProperty;
using persistence::Errors;
using R = RelationType;

class RelationsTest : public ServiceTest {
 protected:
  // A new empty table.
  Tsid table(const std::string& name) {
    const Tsid id(nextTable++);
    run([&] { return service->repository()->manager()->createTable(name, id, Tsid(77)); });
    return id;
  }
  // A new row of the table; its "id".
  Tsid addRow(Tsid tableId, DynamicColumnValues values = {}) {
    auto row = run([&] {
      return service->repository()->manager()->insertRowIntoOneTable(tableId, std::nullopt, values, false);
    });
    return row.read(tableId, idColumn(tableId)).get<Tsid>();
  }
  Tsid idColumn(Tsid tableId) {
    for (const auto& c : run([&] { return service->getColumnsByTableIds({tableId}); })) {
      if (c.name == "id") return c.id;
    }
    ADD_FAILURE() << "no id column";
    return Tsid(0);
  }
  std::vector<DynamicColumnsWithForeignKey> keysOf(Tsid relationId) {
    std::vector<DynamicColumnsWithForeignKey> out;
    for (auto& r : run([&] { return service->repository()->manager()->getAllColumnsWithForeignKeysData(); })) {
      if (r.relationId && Tsid(*r.relationId) == relationId) out.push_back(r);
    }
    return out;
  }
  DynamicRelationProperty relate(bool nullable, R type, Tsid source, Tsid target, const std::string& sourceName = "s",
                                 const std::string& targetName = "t") {
    return run([&] { return service->addRelation(nullable, type, sourceName, source, targetName, target); });
  }
  // The refusal of a relation operation, "accepted", or "other: <message>".
  template <class F>
  std::string outcome(F operation) {
    try {
      run(operation);
      return "accepted";
    } catch (const RelationErrorException& e) {
      return e.what();
    } catch (const std::exception& e) {
      return std::string("other: ") + e.what();
    }
  }
  std::int64_t physical(const std::string& pragma, Tsid tableId) {
    return count("SELECT COUNT(*) FROM " + pragma + "('" + persistence::dynamicTableName(tableId) + "')");
  }

  std::int64_t nextTable = 100;
};

TEST_F(RelationsTest, OneToOneKeysGoWhereTheRowsAllowThem) {
  struct Case {
    const char* name;
    bool nullable;
    bool sourceRows;
    bool targetRows;
    const char* holder;  // "source", "target" or the refusal
  };
  const std::vector<Case> cases = {
      {"nullable with rows on both sides", true, true, true, "source"},
      {"required, rows in the source only", false, true, false, "target"},
      {"required, rows in the target only", false, false, true, "source"},
      {"required, both empty", false, false, false, "source"},
      {"required, rows on both sides", false, true, true,
       "RelationErrorException(cannotCreateOneToOneRelationTablesWithDataInTarget)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tsid source = table("src"), target = table("dst");
    if (c.sourceRows) addRow(source);
    if (c.targetRows) addRow(target);
    const auto relationsBefore = run([&] { return service->getRelations(false); }).size();
    std::optional<DynamicRelationProperty> made;
    const auto result = outcome([&] {
      return service->addRelation(c.nullable, R::oneToOne, "s", source, "t", target)
          .then([&made](DynamicRelationProperty r) { made = r; });
    });
    if (std::string(c.holder) != "source" && std::string(c.holder) != "target") {
      EXPECT_EQ(result, c.holder);
      EXPECT_EQ(run([&] { return service->getRelations(false); }).size(), relationsBefore) << "nothing written";
      continue;
    }
    ASSERT_EQ(result, "accepted");
    const Tsid holder = std::string(c.holder) == "source" ? source : target;
    const Tsid referenced = holder == source ? target : source;
    const auto keys = keysOf(made->id);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(Tsid(*keys[0].sourceTableId), holder);
    EXPECT_EQ(Tsid(*keys[0].targetTableId), referenced);
    EXPECT_EQ(Tsid(*keys[0].targetColumnId), idColumn(referenced));
    const auto key = column(Tsid(*keys[0].sourceColumnId));
    EXPECT_TRUE(key.isUnique);
    EXPECT_TRUE(key.system);
    EXPECT_EQ(key.isNullable, c.nullable);
    EXPECT_EQ(key.columnType, DynamicColumnType::tsid);
    EXPECT_EQ(physical("pragma_foreign_key_list", holder), 1) << "the physical column references the other table";
    EXPECT_EQ(run([&] { return service->getRelation(made->id); }).relationType, R::oneToOne);
  }
}

TEST_F(RelationsTest, TheManySideHoldsTheKeyAndRequiredKeysNeedAnEmptyHolder) {
  struct Case {
    const char* name;
    R type;
    bool nullable;
    bool sourceRows;
    bool targetRows;
    const char* holder;
  };
  const char* refused = "RelationErrorException(cannotCreateOneToManyRelationWithDataInTarget)";
  const std::vector<Case> cases = {
      {"one to many, required, target with rows", R::oneToMany, false, false, true, refused},
      {"one to many, nullable, target with rows", R::oneToMany, true, false, true, "target"},
      {"one to many, required, source with rows", R::oneToMany, false, true, false, "target"},
      {"many to one, required, source with rows", R::manyToOne, false, true, false, refused},
      {"many to one, required, target with rows", R::manyToOne, false, false, true, "source"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tsid source = table("src"), target = table("dst");
    if (c.sourceRows) addRow(source);
    if (c.targetRows) addRow(target);
    const auto columnsBefore = run([&] { return service->getAllColumns(); }).size();
    std::optional<DynamicRelationProperty> made;
    const auto result = outcome([&] {
      return service->addRelation(c.nullable, c.type, "s", source, "t", target)
          .then([&made](DynamicRelationProperty r) { made = r; });
    });
    if (std::string(c.holder) == refused) {
      EXPECT_EQ(result, refused);
      EXPECT_EQ(run([&] { return service->getAllColumns(); }).size(), columnsBefore) << "no key column";
      continue;
    }
    ASSERT_EQ(result, "accepted");
    const Tsid holder = std::string(c.holder) == "source" ? source : target;
    const auto keys = keysOf(made->id);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(Tsid(*keys[0].sourceTableId), holder);
    const Tsid keyColumn(*keys[0].sourceColumnId);
    EXPECT_FALSE(column(keyColumn).isUnique);
    EXPECT_EQ(made->status, persistence::ColumnStatus::active);
    EXPECT_EQ(made->isNullable, c.nullable);
    if (c.targetRows && holder == target) {
      EXPECT_TRUE(run([&] { return service->repository()->existsNullValueInColumn(holder, keyColumn); }))
          << "existing rows hold no key";
    }
  }
  EXPECT_EQ(outcome([&] { return service->addRelation(true, R::oneToMany, "s", kTable, "t", kTable); }),
            "other: Relations between the same tables not supported.");
}

TEST_F(RelationsTest, AKeyThatClosesACycleThroughItsHolderIsRefused) {
  const Tsid a = table("A"), b = table("B"), c = table("C");
  relate(false, R::manyToOne, a, b);  // key in A
  relate(false, R::manyToOne, b, c);  // key in B
  const char* cycle = "RelationErrorException(circularDependencyDetected)";
  EXPECT_EQ(outcome([&] { return service->addRelation(false, R::oneToMany, "x", a, "y", c); }), cycle);
  EXPECT_EQ(outcome([&] { return service->addRelation(true, R::oneToMany, "x", a, "y", c); }), cycle)
      << "nullable keys count too";
  EXPECT_EQ(outcome([&] { return service->addRelation(false, R::manyToMany, "x", c, "y", a); }), "accepted");
  EXPECT_EQ(outcome([&] { return service->addRelation(false, R::manyToOne, "x", a, "y", c); }), "accepted")
      << "A to C beside A to B to C is no cycle";
}

TEST_F(RelationsTest, RefusalsReachTheUserInTheApplicationLanguage) {
  const Tsid a = table("A"), b = table("B"), c = table("C");
  relate(false, R::manyToOne, a, b);
  relate(false, R::manyToOne, b, c);
  auto configurations = std::make_shared<test_support::FixedLocale>(core::Locale("pt", "PT"));
  locator.registerSingleton<core::AppConfigurations>(configurations);
  auto refusal = [&] {
    try {
      run([&] { return service->addRelation(false, R::oneToMany, "x", a, "y", c); });
    } catch (const RelationErrorException& e) {
      return errorMessage(e.error, &locator);
    }
    return std::string("accepted");
  };
  EXPECT_EQ(refusal(), "Não é possível criar esta relação porque criaria uma dependência circular entre tabelas.");
  configurations->setLocale(core::Locale("en", "US"));
  EXPECT_EQ(refusal(), "Cannot create this relation because it would create a circular dependency between tables.");
}

TEST_F(RelationsTest, TheCycleSearchOnlyReportsCyclesThroughTheNewHolder) {
  auto edge = [](std::int64_t from, std::int64_t to, std::int64_t relation) {
    DynamicColumnsWithForeignKey row;
    row.sourceColumnId = relation * 10;
    row.sourceTableId = from;
    row.targetTableId = to;
    row.foreignKeyId = relation * 100;
    row.relationId = relation;
    return row;
  };
  DynamicColumnsWithForeignKey plainColumn;
  plainColumn.sourceColumnId = 5;
  plainColumn.sourceTableId = 3;
  struct Case {
    const char* name;
    std::vector<DynamicColumnsWithForeignKey> rows;
    ForeignKeyDirection key;
    bool cycle;
  };
  const std::vector<Case> cases = {
      {"closes a ring", {edge(1, 2, 1), edge(2, 3, 2)}, {Tsid(3), Tsid(1), false}, true},
      {"extends a chain", {edge(1, 2, 1), edge(2, 3, 2)}, {Tsid(1), Tsid(3), false}, false},
      {"a ring elsewhere", {edge(2, 3, 1), edge(3, 2, 2)}, {Tsid(1), Tsid(2), false}, false},
      {"a holder without keys", {edge(1, 2, 1)}, {Tsid(9), Tsid(1), false}, false},
      {"a column without a key adds no edge", {plainColumn, edge(1, 3, 1)}, {Tsid(3), Tsid(1), false}, true},
      {"back along the only key", {edge(1, 2, 1)}, {Tsid(2), Tsid(1), true}, true},
  };
  CircularDependencyDetector detector;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detector.checkCircularDependencyForCreateForeignKey(c.rows, c.key), c.cycle);
  }
  EXPECT_EQ(detector.buildMandatoryFkGraph({plainColumn, edge(1, 3, 1)}).edgeCount(), 1u);
}

TEST_F(RelationsTest, JunctionTablesHoldTwoRequiredKeysAndComeBackWhenRestored) {
  const Tsid a = table("A"), b = table("B");
  auto relation = relate(true, R::manyToMany, a, b, "clubs", "players");
  EXPECT_FALSE(relation.isNullable) << "many-to-many is never nullable";
  const auto junction = run([&] { return service->repository()->manager()->getTable(relation.id); });
  ASSERT_TRUE(junction);
  EXPECT_EQ(junction->name, "'" + relation.id.toDecimal() + "'");
  EXPECT_TRUE(junction->system);
  EXPECT_EQ(junction->ownerId, Tsid(77));
  std::map<std::string, DynamicColumnProperty> columns;
  for (const auto& c : run([&] { return service->getColumnsByTableIds({relation.id}); })) columns.emplace(c.name, c);
  ASSERT_EQ(columns.size(), 2u);
  ASSERT_TRUE(columns.count("source") && columns.count("target"));
  EXPECT_FALSE(columns.at("source").isNullable);
  EXPECT_TRUE(columns.at("target").system);
  EXPECT_EQ(physical("pragma_foreign_key_list", relation.id), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('" + persistence::dynamicTableName(relation.id) +
                  "') WHERE pk > 0"),
            2)
      << "the primary key spans both columns";
  std::map<Tsid, Tsid> referenced;
  for (const auto& k : keysOf(relation.id)) referenced[Tsid(*k.sourceColumnId)] = Tsid(*k.targetColumnId);
  EXPECT_EQ(referenced, (std::map<Tsid, Tsid>{{columns.at("source").id, idColumn(a)}, {columns.at("target").id, idColumn(b)}}));
  EXPECT_EQ(run([&] { return service->getRelations(); }).size(), 1u);
  run([&] { return service->updateProperty(relation.targetPropertyId, "members"); });
  EXPECT_EQ(run([&] { return service->getRelation(relation.id); }).targetName, "members");
  EXPECT_EQ(run([&] { return service->getRelation(relation.id); }).sourceName, "clubs");
  run([&] { return service->updateProperty(relation.targetPropertyId, "players"); });

  run([&] { return service->softDeleteRelation(relation.id); });
  EXPECT_EQ(run([&] { return service->repository()->manager()->getTable(relation.id); })->status, "DELETED");
  EXPECT_EQ(column(columns.at("source").id).columnStatus, persistence::ColumnStatus::deleted);
  EXPECT_TRUE(run([&] { return service->getRelations(); }).empty());

  auto restored = relate(false, R::manyToMany, a, b, "clubs", "players");
  EXPECT_EQ(restored.id, relation.id);
  EXPECT_EQ(restored.status, persistence::ColumnStatus::active);
  EXPECT_EQ(run([&] { return service->repository()->manager()->getTable(relation.id); })->status, "ACTIVE");
  for (const char* name : {"source", "target"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(column(columns.at(name).id).columnStatus, persistence::ColumnStatus::active);
    EXPECT_FALSE(column(columns.at(name).id).isNullable);
  }
  auto other = relate(false, R::manyToMany, b, a, "players", "clubs");
  EXPECT_NE(other.id, relation.id) << "sides are not swapped when looking for a deleted relation";
}

TEST_F(RelationsTest, ASoftDeletedRelationIsRestoredWithItsValuesOnlyByANullableRequest) {
  const Tsid clubs = table("Clubs"), players = table("Players2");
  auto relation = relate(false, R::oneToMany, clubs, players, "players", "club");
  const Tsid key(*keysOf(relation.id).at(0).sourceColumnId);
  const Tsid club = addRow(clubs);
  addRow(players, {{key, persistence::DynamicValue(club)}});

  run([&] { return service->softDeleteRelation(relation.id); });
  auto deleted = run([&] { return service->getRelation(relation.id); });
  EXPECT_EQ(deleted.status, persistence::ColumnStatus::deleted);
  EXPECT_TRUE(deleted.isNullable) << "a deleted key column is nullable";
  EXPECT_TRUE(run([&] { return service->repository()->existsDataInColumn(players, key); })) << "values stay";

  EXPECT_EQ(outcome([&] { return service->addRelation(false, R::oneToMany, "players", clubs, "club", players); }),
            "RelationErrorException(cannotCreateOneToManyRelationWithDataInTarget)")
      << "a required request does not match the deleted one and finds rows in the holder";
  auto restored = relate(true, R::oneToMany, clubs, players, "players", "club");
  EXPECT_EQ(restored.id, relation.id);
  EXPECT_EQ(restored.status, persistence::ColumnStatus::active);
  EXPECT_EQ(column(key).columnStatus, persistence::ColumnStatus::active);
  EXPECT_TRUE(run([&] { return service->repository()->existsDataInColumn(players, key); }));

  // Without rows in the holder a required request beside a deleted relation creates a second one.
  const Tsid x = table("X"), y = table("Y");
  auto first = relate(false, R::oneToMany, x, y);
  run([&] { return service->softDeleteRelation(first.id); });
  auto second = relate(false, R::oneToMany, x, y);
  EXPECT_NE(second.id, first.id);
  EXPECT_NE(keysOf(second.id).at(0).sourceColumnId, keysOf(first.id).at(0).sourceColumnId);
}

TEST_F(RelationsTest, HardDeletesDropTheLinkAndReplacementsStartAgain) {
  const Tsid a = table("A"), b = table("B");
  auto single = relate(true, R::oneToMany, a, b);
  const Tsid key(*keysOf(single.id).at(0).sourceColumnId);
  const auto physicalColumns = physical("pragma_table_info", b);
  auto junction = relate(false, R::manyToMany, a, b, "m", "n");

  run([&] { return service->deleteRelation(single.id); });
  EXPECT_TRUE(keysOf(single.id).empty());
  EXPECT_ANY_THROW(run([&] { return service->getColumnById(key); }));
  EXPECT_EQ(physical("pragma_table_info", b), physicalColumns - 1);
  EXPECT_EQ(physical("pragma_foreign_key_list", b), 0);
  EXPECT_ANY_THROW(run([&] { return service->getRelation(single.id); }));

  run([&] { return service->deleteRelation(junction.id); });
  EXPECT_FALSE(run([&] { return service->repository()->manager()->getTable(junction.id); }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = '" + persistence::dynamicTableName(junction.id) + "'"), 0);
  EXPECT_TRUE(run([&] { return service->getRelations(false); }).empty());

  auto original = relate(true, R::oneToMany, a, b, "bs", "a");
  auto wanted = original;
  wanted.relationType = R::manyToOne;
  auto replaced = run([&] { return service->updateRelation(wanted); });
  EXPECT_NE(replaced.id, original.id);
  EXPECT_EQ(replaced.relationType, R::manyToOne);
  EXPECT_EQ(Tsid(*keysOf(replaced.id).at(0).sourceTableId), a) << "many-to-one keys live in the source";
  EXPECT_ANY_THROW(run([&] { return service->getRelation(original.id); }));
  EXPECT_ANY_THROW(run([&] { return service->deleteRelation(Tsid(424242)); }));
}

TEST_F(RelationsTest, FlagChangesKeepTheLinkAndChangesThatWouldMoveItNeedAnEmptyOne) {
  const std::string refused = "RelationErrorException(targetTableHasData)";
  struct Case {
    const char* name;
    R from;
    bool fromNullable;
    R to;
    bool toNullable;
    int linked;     // holder rows pointing at the one referenced row
    bool unlinked;  // and one holder row with no key
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"made required, every row linked", R::oneToMany, true, R::oneToMany, false, 1, false, "kept"},
      {"made required while a row has no key", R::oneToMany, true, R::oneToMany, false, 1, true, refused},
      {"made optional", R::oneToMany, false, R::oneToMany, true, 0, false, "kept"},
      {"many-to-one made unique", R::manyToOne, true, R::oneToOne, true, 1, false, "kept"},
      {"made unique while two rows share a key", R::manyToOne, true, R::oneToOne, true, 2, false, refused},
      {"one-to-one no longer unique", R::oneToOne, true, R::manyToOne, true, 1, false, "kept"},
      {"key would move to the other table", R::oneToMany, true, R::manyToOne, true, 1, false, refused},
      {"key would become a junction", R::oneToMany, true, R::manyToMany, true, 1, false, refused},
      {"key would move, nothing linked yet", R::oneToMany, true, R::manyToOne, true, 0, true, "replaced"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tsid a = table("A"), b = table("B");
    auto original = relate(c.fromNullable, c.from, a, b, "bs", "a");
    const auto keys = keysOf(original.id);
    ASSERT_EQ(keys.size(), 1u);
    const Tsid holder(*keys[0].sourceTableId), key(*keys[0].sourceColumnId);
    const Tsid referenced = holder == a ? b : a;
    if (c.linked > 0) {
      const Tsid target = addRow(referenced);
      for (int i = 0; i < c.linked; ++i) addRow(holder, {{key, persistence::DynamicValue(target)}});
    }
    if (c.unlinked) addRow(holder);
    auto wanted = original;
    wanted.relationType = c.to;
    wanted.isNullable = c.toNullable;
    std::optional<DynamicRelationProperty> result;
    const auto got = outcome([&] {
      return service->updateRelation(wanted).then([&result](DynamicRelationProperty r) { result = r; });
    });
    if (c.outcome == refused) {
      EXPECT_EQ(got, refused);
      const auto stored = run([&] { return service->getRelation(original.id); });
      EXPECT_EQ(stored.relationType, c.from) << "the relation is left as it was";
      EXPECT_EQ(column(key).isNullable, c.fromNullable);
      if (c.linked > 0) {
        EXPECT_TRUE(run([&] { return service->repository()->existsDataInColumn(holder, key); }));
      }
      continue;
    }
    ASSERT_EQ(got, "accepted");
    EXPECT_EQ(result->relationType, c.to);
    EXPECT_EQ(run([&] { return service->getRelation(result->id); }).relationType, c.to);
    if (c.outcome == "replaced") {
      EXPECT_NE(result->id, original.id);
      continue;
    }
    EXPECT_EQ(result->id, original.id) << "the same relation, changed where it is";
    EXPECT_EQ(result->isNullable, c.toNullable);
    const auto changedKey = column(key);
    EXPECT_EQ(changedKey.isNullable, c.toNullable);
    EXPECT_EQ(changedKey.isUnique, c.to == R::oneToOne);
    EXPECT_EQ(physical("pragma_foreign_key_list", holder), 1) << "the rebuilt column still references the other table";
    if (c.linked > 0) {
      EXPECT_TRUE(run([&] { return service->repository()->existsDataInColumn(holder, key); }));
    }
  }
}

TEST_F(RelationsTest, ARenameOnTheStoredLinkKeepsItsIdAndValues) {
  const Tsid a = table("A"), b = table("B");
  auto original = relate(true, R::manyToMany, a, b, "bs", "as");
  auto wanted = original;
  wanted.sourceName = "members";
  auto renamed = run([&] { return service->updateRelation(wanted); });
  EXPECT_EQ(renamed.id, original.id);
  EXPECT_EQ(renamed.sourceName, "members");
  EXPECT_EQ(renamed.targetName, "as");
}

TEST_F(RelationsTest, BothEndsMustBeActiveTables) {
  const Tsid a = table("A"), gone = table("Gone");
  run([&] { return service->repository()->manager()->softDeleteTable(gone); });
  const std::string refusal = "RelationErrorException(twoTablesRequired)";
  EXPECT_EQ(outcome([&] { return service->addRelation(true, R::oneToMany, "s", a, "t", gone); }), refusal);
  EXPECT_EQ(outcome([&] { return service->addRelation(true, R::manyToMany, "s", Tsid(987654), "t", a); }), refusal);
  EXPECT_TRUE(run([&] { return service->getRelations(false); }).empty());
}

TEST_F(RelationsTest, DesignerSettingsNameTheKind) {
  const Tsid source(1), other(2);
  struct Case {
    bool unique;
    bool multi;
    R fromSource;
    R fromTarget;
  };
  const std::vector<Case> cases = {
      {true, false, R::oneToOne, R::oneToOne},
      {false, true, R::manyToMany, R::manyToMany},
      {true, true, R::oneToMany, R::manyToOne},
      {false, false, R::manyToOne, R::oneToMany},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RelationPropertiesCalculator::determineRelationTypeFromProperties(source, c.unique, c.multi, source),
              c.fromSource);
    EXPECT_EQ(RelationPropertiesCalculator::determineRelationTypeFromProperties(other, c.unique, c.multi, source),
              c.fromTarget);
  }
  SingleForeignKeyLocationResolver resolver;
  EXPECT_THROW(resolver.resolveForOneToManyOrManyToOne(true, R::oneToOne, source, other), UnsupportedRelationOperation);
  EXPECT_EQ(resolver.resolveForOneToManyOrManyToOne(true, R::oneToMany, source, other),
            (ForeignKeyDirection{other, source, true}));
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
