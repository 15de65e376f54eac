#pragma once
// A stored free template "Plan" with one data source ("ds", tables 10 and 20, main 10) and a data view over table
// 10 that a formula reads, the formula held by a cell of "Alpha", and a second such formula held by "Bravo", which
// the signed-in user may not read; on a real encrypted file with the real formula and free-document services.

#include <memory>
#include <string>

#include "../../flows/tests/formulas/storage_fixture.h"
#include "free_document_test_service.h"
#include "veltra/document_manager/document_setup/data_source_removal_check.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"

namespace veltra::document_manager::dsr_testing {

constexpr std::int64_t kDsrTemplate = 9001, kDsrRoot = 9002, kDsrSource = 9003, kDsrView = 9004;
constexpr std::int64_t kDsrAlpha = 9010, kDsrBravo = 9020;

class StoredDataSourceFixture : public flows::testing::FormulaStorage {
 protected:
  StoredDataSourceFixture() {
    // Every right on every document but "Bravo", which the user may not even view.
    rights = [this](std::vector<Tsid> coordinates) {
      std::map<Tsid, std::set<persistence::ArtifactPermissionType>> out;
      for (Tsid c : coordinates)
        if (c != bravoCoordinate)
          out[c] = {persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit};
      return Future<std::map<Tsid, std::set<persistence::ArtifactPermissionType>>>::value(out);
    };
    documentsService = testing::testFreeDocumentService(
        host, locator, references, [this] { return Future<Tsid>::value(Tsid(nextId++)); }, rights);
    makeDocument(kDsrTemplate, kDsrRoot, "Plan");
    DMDataSource source;
    source.id = Tsid(kDsrSource);
    source.name = "ds";
    source.tables = {Tsid(10), Tsid(20)};
    source.numberOfTables = 2;
    source.sourceName = "dynamicTablesDataSource";
    source.mainTable = Tsid(10);
    EXPECT_TRUE(run([&] { return documentsService->createDMDataSource(source, Tsid(kDsrTemplate)); }));
    // The view's coordinate is document 101's: formulas over it name that coordinate.
    reading = std::make_unique<flows::FormulaDto>(create(text({101})));
    DMDataView view;
    view.id = Tsid(kDsrView);
    view.artifactReferenceId = reading->references.at(0).artifactReferenceId;
    view.dmDataSourceId = Tsid(kDsrSource);
    view.selectedColumns.put(Tsid(10), {Tsid(11)});
    EXPECT_TRUE(run([&] { return documentsService->createOrUpdateDV(view, Tsid(kDsrSource), Tsid(kDsrTemplate)); }));

    alphaCoordinate = makeDocument(kDsrAlpha, kDsrAlpha + 1, "Alpha");
    hold(kDsrAlpha, kDsrAlpha + 1, alphaCoordinate, *reading, 9011);
    hidden = std::make_unique<flows::FormulaDto>(create(text({101})));
    bravoCoordinate = makeDocument(kDsrBravo, kDsrBravo + 1, "Bravo");
    hold(kDsrBravo, kDsrBravo + 1, bravoCoordinate, *hidden, 9021);

    services.documents = documentsService;
    services.formulas = std::make_shared<flows::FormulaServicePublic>(service);
    services.references = references;
    services.permissions = rights;
  }

  // A free template and its coordinate.
  Tsid makeDocument(std::int64_t id, std::int64_t root, std::string name) {
    FreeDocument d = testing::a4TestTemplate(Tsid(id), Tsid(persistence::testing::kUser), Tsid(root), {true});
    d.name = std::move(name);
    ElementContainer container;
    container.id = Tsid(root);
    EXPECT_EQ(run([&] { return documentsService->createTemplate(container, d); }), Tsid(id));
    auto coordinate = run([&] { return documentsService->getCoordinateIdByArtifactId(Tsid(id), kFreeTemplateArtifactType); });
    EXPECT_TRUE(coordinate);
    return coordinate.value_or(Tsid(0));
  }
  // A cell of the document that holds the formula, linked as the document's own; stored by the repository, as
  // the document's owner stored it (the user may not edit them all).
  void hold(std::int64_t document, std::int64_t root, Tsid coordinate, const flows::FormulaDto& formula,
            std::int64_t cellId) {
    auto reference = run([&] {
      return references->createReference(formula.artifactCoordinate.id, coordinate,
                                         core::ArtifactReferenceType::moduleInternalUsage, false);
    });
    auto cell = CellElement::init({.containerId = Tsid(root), .id = Tsid(cellId), .reference = reference});
    auto repository = documentsService->dependencies().repository;
    EXPECT_TRUE(run([&] { return repository->createCellElement(cell, true); }).has_value()) << document;
  }

  std::shared_ptr<FreeDocumentServicePrivate> documentsService;
  std::int64_t nextId = 50000;
  std::unique_ptr<flows::FormulaDto> reading, hidden;
  Tsid alphaCoordinate, bravoCoordinate;
  DataSourceRemovalServices services;
  FreeDocumentAccess::EffectivePermissions rights;
};

}  // namespace veltra::document_manager::dsr_testing
