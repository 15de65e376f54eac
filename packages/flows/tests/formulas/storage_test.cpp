// Stored formulas on a real encrypted file: the row, its coordinate and one artifact reference per destination,
// written together or not at all; updates that touch only the destinations that changed; copies in reference
// order; names, renames, deletion, metadata and the watch.

#include "storage_fixture.h"

namespace veltra::flows {
namespace {

using namespace persistence::testing;
using testing::failureOf;
using testing::FormulaStorage;

TEST_F(FormulaStorage, CreatingStoresTheRowItsCoordinateAndOneReferencePerDestination) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Tsid> destinations;
  };
  const std::vector<Case> cases{
      {"two parts of one path, one repeated", "=Document.ac_id:" + documents.at(101).id.toDecimal() + ".ac_id:" +
                                                  documents.at(205).id.toDecimal() + " * Document.ac_id:" +
                                                  documents.at(101).id.toDecimal(),
       coordinatesOf({101, 205})},
      {"three documents", text({101, 205, 303}), coordinatesOf({101, 205, 303})},
      {"no coordinate part", "=1 + 2 * $row.value", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = permissions.size();
    auto dto = create(c.text);
    EXPECT_EQ(dto.name, "Formula");
    EXPECT_EQ(dto.formula, c.text) << "the text is stored as given";
    EXPECT_EQ(dto.status, "ACTIVE");
    EXPECT_EQ(dto.ownerId, Tsid(kUser));
    EXPECT_EQ(dto.artifactCoordinate.artifactId, dto.id);
    EXPECT_EQ(dto.artifactCoordinate.module, "flows");
    EXPECT_EQ(dto.artifactCoordinate.moduleArtifactType, "formula");
    EXPECT_EQ(dto.artifactCoordinate.path, "/");
    EXPECT_EQ(destinationsOf(dto), c.destinations);
    for (const auto& r : dto.references) EXPECT_EQ(r.formulaId, dto.id);
    ASSERT_EQ(permissions.size(), before + 1);
    EXPECT_EQ(permissions.back(), std::make_pair(dto.artifactCoordinate.id, Tsid(kUser)));
    EXPECT_EQ(run([&] { return service->getFormulaByArtifactCoordinateId(dto.artifactCoordinate.id); }), dto);
  }
  EXPECT_EQ(orchestrator->openScopes(), 0u) << "the one-off scopes of creation are gone";
}

TEST_F(FormulaStorage, NothingIsLeftBehindWhenCreationFails) {
  auto before = counts();
  EXPECT_EQ(run([&] { return service->createFormula({}, "=1 +"); }), std::nullopt);
  EXPECT_EQ(counts(), before) << "a text that does not parse stores nothing";
  // A destination that is no coordinate: the reference cannot be stored, so neither can the formula.
  EXPECT_NE(failureOf([&] { run([&] { return service->createFormula({}, "=Document.ac_id:987654"); }); }), "");
  EXPECT_EQ(counts(), before);
  EXPECT_EQ(orchestrator->openScopes(), 0u) << "a failed creation cleans its scope too";
}

TEST_F(FormulaStorage, UpdatesTouchOnlyTheDestinationsThatChanged) {
  auto dto = create(text({101, 205}));
  std::map<Tsid, Tsid> referenceByDestination;
  for (const auto& r : dto.references) {
    auto reference = run([&] { return references->getArtifactReferenceById(r.artifactReferenceId); });
    referenceByDestination[reference->destinationArtifactCoordinateId] = r.artifactReferenceId;
  }
  auto before = counts();
  auto updated = run([&] { return service->updateFormula(dto.artifactCoordinate.id, {}, text({205, 303})); });
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->formula, text({205, 303}));
  EXPECT_EQ(destinationsOf(*updated), coordinatesOf({205, 303}));
  EXPECT_EQ(counts(), before) << "one reference went and one came";
  bool kept = false;
  for (const auto& r : updated->references) kept |= r.artifactReferenceId == referenceByDestination.at(documents.at(205).id);
  EXPECT_TRUE(kept) << "the unchanged destination keeps its reference";
  EXPECT_FALSE(run([&] { return references->getArtifactReferenceById(referenceByDestination.at(documents.at(101).id)); }));

  struct Refusal {
    const char* name;
    Tsid coordinate;
    std::string text;
  };
  for (const auto& r : std::vector<Refusal>{{"does not parse", dto.artifactCoordinate.id, "=SUM("},
                                            {"not a formula", documents.at(101).id, "=1"},
                                            {"no coordinate", Tsid(424242), "=1"}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(run([&] { return service->updateFormula(r.coordinate, {}, r.text); }), std::nullopt);
    EXPECT_EQ(run([&] { return service->getFormulaByArtifactCoordinateId(dto.artifactCoordinate.id); }), updated);
  }
  auto renamed = run([&] { return service->renameFormula(dto.artifactCoordinate.id, "Total"); });
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->name, "Total");
  EXPECT_EQ(renamed->formula, updated->formula);
  EXPECT_EQ(renamed->references, updated->references);
  EXPECT_EQ(run([&] { return service->renameFormula(documents.at(101).id, "x"); }), std::nullopt);
}

TEST_F(FormulaStorage, CopiesFollowTheOrderOfTheirReferencesAndSkipCycles) {
  auto b = create(text({101}));
  auto a = create("=Document.ac_id:" + b.artifactCoordinate.id.toDecimal() + " + 1");
  // c and d read each other; e reads c.
  auto c = create("=1");
  auto d = create("=Document.ac_id:" + c.artifactCoordinate.id.toDecimal());
  run([&] { return service->updateFormula(c.artifactCoordinate.id, {}, "=Document.ac_id:" + d.artifactCoordinate.id.toDecimal()); });
  auto e = create("=Document.ac_id:" + c.artifactCoordinate.id.toDecimal());

  auto copies = run([&] {
    return service->cloneFormulas({a.artifactCoordinate.id, b.artifactCoordinate.id, c.artifactCoordinate.id,
                                   d.artifactCoordinate.id, e.artifactCoordinate.id},
                                  {});
  });
  ASSERT_EQ(copies.size(), 2u) << "formulas on or above a cycle are not copied";
  EXPECT_EQ(copies[0].oldArtifactCoordinateId, b.artifactCoordinate.id);
  EXPECT_EQ(copies[1].oldArtifactCoordinateId, a.artifactCoordinate.id);
  const auto& bCopy = copies[0].formula;
  const auto& aCopy = copies[1].formula;
  EXPECT_NE(bCopy.id, b.id);
  EXPECT_EQ(bCopy.formula, b.formula) << "written again, the same text";
  EXPECT_EQ(destinationsOf(bCopy), coordinatesOf({101}));
  EXPECT_EQ(aCopy.formula, "=Document.ac_id:" + bCopy.artifactCoordinate.id.toDecimal() + "+1");
  EXPECT_EQ(destinationsOf(aCopy), std::vector<Tsid>{bCopy.artifactCoordinate.id});
  EXPECT_EQ(aCopy.ownerId, Tsid(kUser));

  // Re-pointing: a copy made before its targets were copied is rewritten to the new targets.
  auto lone = run([&] { return service->cloneFormula(a.artifactCoordinate.id, {}); });
  EXPECT_EQ(destinationsOf(lone), std::vector<Tsid>{b.artifactCoordinate.id});
  std::map<Tsid, Tsid> idMap{{a.artifactCoordinate.id, lone.artifactCoordinate.id},
                             {b.artifactCoordinate.id, bCopy.artifactCoordinate.id}};
  run([&] { return service->updateFormulasDataReferencesIds({lone.artifactCoordinate.id}, idMap); });
  auto repointed = run([&] { return service->getFormulaByArtifactCoordinateId(lone.artifactCoordinate.id); });
  EXPECT_EQ(repointed->formula, aCopy.formula);
  EXPECT_EQ(destinationsOf(*repointed), std::vector<Tsid>{bCopy.artifactCoordinate.id});

  // A stored text that does not parse is refused by name.
  sql("UPDATE flows__formulas SET formula = '=1 +' WHERE id = ?", persistence::sqlArgs(c.id.toLong()));
  EXPECT_EQ(failureOf([&] { run([&] { return service->cloneFormula(c.artifactCoordinate.id, {}); }); }),
            "Stored formula does not parse (coordinate " + c.artifactCoordinate.id.toDecimal() + ")");
}

TEST_F(FormulaStorage, NamesMetadataDeletionAndTheWatch) {
  auto first = create(text({101}));
  auto second = create("=2");
  run([&] { return service->renameFormula(second.artifactCoordinate.id, "Formula 2"); });
  auto named = run([&] { return service->getAllFormulasByName("Formula"); });
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].id, first.id);
  EXPECT_EQ(failureOf([&] { run([&] { return service->getAllFormulasByName("Nothing"); }); }),
            "Formula not found: Nothing");
  EXPECT_EQ(run([&] { return service->getActiveFormulaTexts(); }).size(), 2u);
  // What searches read: each active formula's stored text, id and current name.
  EXPECT_EQ(run([&] { return service->getActiveFormulaTexts(); }),
            (std::vector<FormulaText>{{first.formula, first.id, first.name}, {second.formula, second.id, "Formula 2"}}));

  // Metadata answers only the formulas among the coordinates, by coordinate id.
  auto metadata = run([&] {
    return service->getArtifactMetadataByCoordinatesIds(
        {first.artifactCoordinate.id, documents.at(101).id, second.artifactCoordinate.id});
  });
  ASSERT_EQ(metadata.size(), 2u);
  EXPECT_EQ(metadata.at(second.artifactCoordinate.id).name(), "Formula 2");
  EXPECT_EQ(metadata.at(first.artifactCoordinate.id).module(), "flows");
  EXPECT_EQ(metadata.at(first.artifactCoordinate.id).icon().codePoint, 0xF866u);
  EXPECT_EQ(metadata.at(first.artifactCoordinate.id).ownerId(), Tsid(kUser));
  EXPECT_EQ(run([&] { return service->getArtifactSubtypeByArtifactCoordinateId(first.artifactCoordinate.id); }),
            std::optional<std::string>("formula"));
  EXPECT_EQ(run([&] { return service->getArtifactSubtypeByArtifactCoordinateId(documents.at(101).id); }), std::nullopt);
  EXPECT_EQ(run([&] { return service->getArtifactSubtypeByArtifactCoordinateId(Tsid(5)); }), std::nullopt);
  EXPECT_EQ(run([&] { return service->getArtifactsByCoordinatesIds({first.artifactCoordinate.id, documents.at(101).id}); })
                .size(),
            1u);

  // The watch gives the formula again for each new text.
  std::vector<FormulaDto> seen;
  std::vector<std::exception_ptr> errors;
  platform::async::StreamSubscription sub;
  {
    platform::async::Loop::Scope scope(host.loop);
    sub = service->watchFormulaByCoordinateId(first.artifactCoordinate.id)
              .listen([&](FormulaDto f) { seen.push_back(f); }, [&](std::exception_ptr e) { errors.push_back(e); });
  }
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
  run([&] { return service->updateFormula(first.artifactCoordinate.id, {}, "=7"); });
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen.back().formula, "=7");

  // Deleting removes the references, marks the row and hides it from reads; the watch reports the loss.
  run([&] { return service->updateFormula(first.artifactCoordinate.id, {}, text({101, 205})); });
  auto referencesBefore = count("references_manager__artifact_references");
  run([&] { return service->deleteFormula(first.artifactCoordinate.id); });
  EXPECT_EQ(count("references_manager__artifact_references"), referencesBefore - 2);
  EXPECT_EQ(count("flows__formula_references", "formula_id = " + first.id.toDecimal()), 0);
  EXPECT_EQ(count("flows__formulas", "status = 'DELETED'"), 1);
  EXPECT_EQ(run([&] { return service->getFormulaByArtifactCoordinateId(first.artifactCoordinate.id); }), std::nullopt);
  EXPECT_EQ(run([&] { return service->getActiveFormulaTexts(); }),
            (std::vector<FormulaText>{{second.formula, second.id, "Formula 2"}}))
      << "a deleted formula is searched no more";
  EXPECT_TRUE(pumpUntil([&] { return !errors.empty(); }));
  {
    platform::async::Loop::Scope scope(host.loop);
    sub.cancel().ignore();
  }
  EXPECT_EQ(failureOf([&] { run([&] { return service->deleteFormula(documents.at(101).id); }); }),
            "Artifact is not a formula: " + documents.at(101).id.toDecimal());
}

// The file finds the texts holding a fragment: as plain text (no character is a pattern or ends the statement),
// in stored order, also past the fragments one statement takes, and never a deleted formula.
TEST_F(FormulaStorage, TextsHoldingAFragmentAreFoundByTheFileAsPlainText) {
  const auto a = create(text({101}));
  const auto b = create(text({205}));
  const auto percent = create("=1");
  sql("UPDATE flows__formulas SET formula = ? WHERE id = ?",
      persistence::sqlArgs(std::string("=\"50%_off\" & 'x'"), percent.id.toLong()));
  const auto plain = create("=1 + 2");
  const std::string onA = "ac_id:" + documents.at(101).id.toDecimal();
  const std::string onB = "ac_id:" + documents.at(205).id.toDecimal();
  std::vector<std::string> many;
  for (int i = 0; i < 250; ++i) many.push_back("ac_id:99999" + std::to_string(i));
  many.push_back(onB);
  struct Case {
    const char* what;
    std::vector<std::string> fragments;
    std::vector<Tsid> found;
  };
  const std::vector<Case> cases{
      {"one coordinate", {onA}, {a.id}},
      {"either of two, in stored order", {onB, onA}, {a.id, b.id}},
      {"a percent sign is itself", {"%"}, {percent.id}},
      {"an underscore stands for no other character", {"5_"}, {}},
      {"both found as they are", {"%_o"}, {percent.id}},
      {"a quote and a comment are text", {"' OR 1=1 --"}, {}},
      {"a single quote is found as one", {"'x'"}, {percent.id}},
      {"no fragment finds nothing", {}, {}},
      {"past one statement's fragments", many, {b.id}},
      {"spaces are part of the fragment", {"1 + 2"}, {plain.id}},
  };
  for (const auto& c : cases) {
    std::vector<Tsid> found;
    for (const auto& t : run([&] { return service->getActiveFormulaTextsHolding(c.fragments); })) {
      found.push_back(t.id);
      EXPECT_FALSE(t.formula.empty()) << c.what;
    }
    // The same as a search through every text.
    std::vector<Tsid> everyText;
    for (const auto& t : run([&] { return service->getActiveFormulaTexts(); }))
      for (const auto& f : c.fragments)
        if (t.formula.find(f) != std::string::npos) {
          everyText.push_back(t.id);
          break;
        }
    EXPECT_EQ(found, everyText) << c.what;
    EXPECT_EQ(found, c.found) << c.what;
  }
  run([&] { return service->deleteFormula(a.artifactCoordinate.id); });
  EXPECT_TRUE(run([&] { return service->getActiveFormulaTextsHolding({onA}); }).empty()) << "a deleted formula";
}

}  // namespace
}  // namespace veltra::flows
