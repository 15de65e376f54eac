// Option sets over a real database file and the real references service: coordinates of sets, the reference to
// the table that feeds a set, the mapping references shared by the columns of one table, and deletion.

#include "service_fixture.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
using persistence::DynamicMultipleOption;
using persistence::Errors;
using persistence::ManualListingOption;

class OptionSetsTest : public OptionSetsServiceTest {
 protected:
  std::optional<artifacts_references::ArtifactReferenceDto> reference(Tsid id) {
    return run([&] { return references->getArtifactReferenceById(id); });
  }
  Tsid coordinateOf(Tsid artifactId, const char* type) {
    auto c = run([&] {
      return references->getArtifactCoordinate(
          persistence::ArtifactCoordinateIdentity{artifactId, type, kDynamicDatabaseModule});
    });
    EXPECT_TRUE(c) << "no coordinate";
    return c ? c->id : Tsid(0);
  }
};

TEST_F(OptionSetsTest, ASetFedByAColumnHoldsOneReferenceToThatColumnsTable) {
  const std::vector<ManualListingOption> colours{{Tsid(1), 0, "red"}, {Tsid(2), 1, "blue"}};
  auto manual = save(DynamicMultipleOption(Tsid(700), "Colours", Tsid(77), colours));
  EXPECT_EQ(manual.listingOptions, colours);
  EXPECT_FALSE(manual.targetTableReferenceId);
  coordinateOf(Tsid(700), kMultipleOptionsArtifactType);

  const Tsid towns = table(), people = table();
  const Tsid townName = textColumn(towns, "name"), townCode = textColumn(towns, "code");
  const Tsid personName = textColumn(people, "name");
  auto fed = save(DynamicMultipleOption(Tsid(701), "Towns", Tsid(77), std::nullopt, std::nullopt, townName));
  ASSERT_TRUE(fed.targetTableReferenceId);
  const Tsid first = *fed.targetTableReferenceId;
  ASSERT_TRUE(reference(first));
  EXPECT_EQ(reference(first)->sourceArtifactCoordinateId, coordinateOf(Tsid(701), kMultipleOptionsArtifactType));
  EXPECT_EQ(reference(first)->destinationArtifactCoordinateId, coordinateOf(towns, kDynamicTableArtifactType));

  struct Step {
    const char* name;
    std::optional<Tsid> target;
    bool passReference;           // the record carries the stored reference
    const char* expected;         // "same", "new" or "none"
    bool firstReferenceRemains;
  };
  const std::vector<Step> steps = {
      {"renamed, the reference passed along", townName, true, "same", true},
      {"renamed, the record without the reference", townName, false, "same", true},
      {"another column of the same table", townCode, true, "same", true},
      {"a column of another table", personName, true, "new", false},
      {"no target column", std::nullopt, true, "none", false},
  };
  std::optional<Tsid> current = first;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    auto wanted = DynamicMultipleOption(Tsid(701), "Towns 2", Tsid(77), std::nullopt, std::nullopt, step.target,
                                        step.passReference ? current : std::nullopt);
    auto stored = save(wanted);
    EXPECT_EQ(stored.name, "Towns 2");
    EXPECT_EQ(stored.targetColumnId, step.target);
    const std::string expected = step.expected;
    if (expected == "same") { EXPECT_EQ(stored.targetTableReferenceId, current); }
    if (expected == "new") {
      ASSERT_TRUE(stored.targetTableReferenceId);
      EXPECT_NE(*stored.targetTableReferenceId, *current);
      EXPECT_EQ(reference(*stored.targetTableReferenceId)->destinationArtifactCoordinateId,
                coordinateOf(people, kDynamicTableArtifactType));
    }
    if (expected == "none") { EXPECT_FALSE(stored.targetTableReferenceId); }
    EXPECT_EQ(reference(first).has_value(), step.firstReferenceRemains);
    if (current && stored.targetTableReferenceId != current) { EXPECT_FALSE(reference(*current)) << "the old one goes"; }
    current = stored.targetTableReferenceId;
  }

  // Without a change of target column the stored reference stays, whatever reference the record carries.
  auto again = save(DynamicMultipleOption(Tsid(701), "Towns", Tsid(77), std::nullopt, std::nullopt, townName));
  ASSERT_TRUE(again.targetTableReferenceId);
  auto kept = save(DynamicMultipleOption(Tsid(701), "Towns", Tsid(77), std::nullopt, std::nullopt, townName, Tsid(9)));
  EXPECT_EQ(kept.targetTableReferenceId, again.targetTableReferenceId);
  EXPECT_TRUE(reference(*again.targetTableReferenceId));

  EXPECT_THROW(save(DynamicMultipleOption(Tsid(702), "Broken", Tsid(77), std::nullopt, std::nullopt, Tsid(424242))),
               std::exception)
      << "a missing target column fails the creation";
  std::set<Tsid> listed;
  for (const auto& s : run([&] { return sets->getMultipleOptions(); })) listed.insert(s.id);
  EXPECT_EQ(listed, (std::set<Tsid>{Tsid(700), Tsid(701)})) << "the failed creation left no set";
}

TEST_F(OptionSetsTest, ColumnsOfOneTableShareTheMappingReferenceOfASet) {
  const Tsid shop = table();
  const Tsid size = textColumn(shop, "size", DynamicColumnType::singleSelect);
  const Tsid fit = textColumn(shop, "fit", DynamicColumnType::multiSelect);
  save(DynamicMultipleOption(Tsid(800), "Sizes", Tsid(77), std::vector<ManualListingOption>{}));
  save(DynamicMultipleOption(Tsid(801), "Fits", Tsid(77), std::vector<ManualListingOption>{}));

  auto sizeLink = link(size, Tsid(800));
  auto fitLink = link(fit, Tsid(800));
  EXPECT_EQ(sizeLink.optionsId, Tsid(800));
  EXPECT_EQ(sizeLink.sourceTableId, shop);
  ASSERT_TRUE(sizeLink.sourceMultipleOptionsReferenceId);
  const Tsid shared = *sizeLink.sourceMultipleOptionsReferenceId;
  EXPECT_EQ(fitLink.sourceMultipleOptionsReferenceId, shared);
  EXPECT_EQ(reference(shared)->destinationArtifactCoordinateId, coordinateOf(Tsid(800), kMultipleOptionsArtifactType));

  auto moved = link(size, Tsid(801));
  EXPECT_NE(moved.sourceMultipleOptionsReferenceId, shared);
  EXPECT_TRUE(reference(shared)) << "the other column still uses it";
  link(fit, Tsid(801));
  EXPECT_FALSE(reference(shared)) << "no column uses it any more";
  auto same = link(fit, Tsid(801));
  EXPECT_EQ(same.sourceMultipleOptionsReferenceId, moved.sourceMultipleOptionsReferenceId);
  EXPECT_TRUE(reference(*moved.sourceMultipleOptionsReferenceId));
  EXPECT_EQ(run([&] { return service->repository()->getMultipleOptionMappingsByMultipleOptionId(Tsid(801)); }).size(), 2u);
  EXPECT_TRUE(run([&] { return service->repository()->getMultipleOptionMappingsByMultipleOptionId(Tsid(800)); }).empty());

  EXPECT_EQ(run([&] { return sets->getMultipleOptionsMappingByTableIds({shop, kTable}); }),
            (std::map<Tsid, std::map<Tsid, Tsid>>{{shop, {{size, Tsid(801)}, {fit, Tsid(801)}}}}));
  EXPECT_TRUE(run([&] { return sets->getMultipleOptionsMappingByTableIds({}); }).empty());

  EXPECT_THROW(link(size, Tsid(999)), LinkColumnToMultipleOptionException) << "a set without a coordinate";
  const Tsid loose = textColumn(kTable, "loose", DynamicColumnType::singleSelect);
  EXPECT_THROW(link(loose, Tsid(801)), LinkColumnToMultipleOptionException) << "a table without a coordinate";
}

TEST_F(OptionSetsTest, OnlySetsNoColumnUsesAreDeleted) {
  const Tsid shop = table();
  const Tsid size = textColumn(shop, "size", DynamicColumnType::singleSelect);
  save(DynamicMultipleOption(Tsid(900), "Used", Tsid(77), std::vector<ManualListingOption>{}));
  save(DynamicMultipleOption(Tsid(901), "Unused", Tsid(77), std::vector<ManualListingOption>{}));
  link(size, Tsid(900));

  EXPECT_EQ(run([&] { return sets->deleteMultipleOption(Tsid(900)); }), Errors::multiOptionsLinkExist);
  EXPECT_EQ(run([&] { return sets->deleteMultipleOption(Tsid(901)); }), Errors::none);
  std::set<Tsid> listed;
  for (const auto& s : run([&] { return sets->getMultipleOptions(); })) listed.insert(s.id);
  EXPECT_EQ(listed, std::set<Tsid>{Tsid(900)});
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_multiple_options WHERE id = 901 AND status = 'DELETED'"), 1)
      << "the row stays";
  EXPECT_FALSE(run([&] { return service->repository()->getMultipleOptionById(Tsid(901)); }));
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
