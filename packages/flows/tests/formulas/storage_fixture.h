#pragma once
// Formula services over a real encrypted file of a signed-in window: the references service, the repository, the
// orchestrator with one "Document" feature, and the private service; documents 101, 205 and 303 to point to.

#include <gtest/gtest.h>

#include <type_traits>

#include "document_paths.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::flows::testing {

using namespace persistence::testing;

class FormulaStorage : public DaoTest {
 protected:
  FormulaStorage() {
    locator.registerFactoryParam<Future<ArtifactCoordinateDto>, ArtifactCoordinateDto, bool>(
        [this](ArtifactCoordinateDto c, bool requiresIdentity) {
          return std::make_shared<Future<ArtifactCoordinateDto>>(
              references->createArtifactCoordinate(c.artifactId, c.module, c.moduleArtifactType, c.path,
                                                   requiresIdentity));
        },
        persistence::kCreateArtifactCoordinateName);
    locator.registerFactoryParam<Future<void>, Tsid, Tsid>(
        [this](Tsid coordinate, Tsid user) {
          permissions.emplace_back(coordinate, user);
          return std::make_shared<Future<void>>(Future<void>::value());
        },
        persistence::kCreatePermissionsName);
    locator.registerFactory<Tsid>([] { return std::make_shared<Tsid>(Tsid(kUser)); }, "currentUserId");
    // Documents 101, 205, 303: the artifacts formulas point to.
    for (std::int64_t id : {101, 205, 303}) {
      documents.emplace(id, inWindow(host, all(), [&] {
                          return references->createArtifactCoordinate(Tsid(id), "document_manager", "document", "/");
                        }));
    }
  }

  template <class T>
  auto runStep(Future<T> (*step)(void*), void* f) {
    return inWindow(host, all(), [step, f] { return step(f); });
  }
  // Runs f in the window and waits for the future it returns: per lambda only a call through a pointer is
  // compiled, the waiting once per value type.
  template <class F>
  auto run(F f) {
    using R = std::invoke_result_t<F&>;
    Future<typename R::value_type> (*step)(void*) = [](void* p) -> R { return (*static_cast<F*>(p))(); };
    return runStep(step, &f);
  }
  std::string text(std::initializer_list<std::int64_t> destinations) {
    std::string out = "=";
    for (auto d : destinations) {
      out += (out.size() > 1 ? " + " : "") + std::string("Document.ac_id:") + documents.at(d).id.toDecimal();
    }
    return out;
  }
  std::vector<Tsid> destinationsOf(const FormulaDto& f) {
    std::vector<Tsid> out;
    for (const auto& r : f.references) {
      auto reference = run([&] { return references->getArtifactReferenceById(r.artifactReferenceId); });
      EXPECT_TRUE(reference);
      if (!reference) continue;
      EXPECT_EQ(reference->sourceArtifactCoordinateId, f.artifactCoordinate.id);
      EXPECT_EQ(reference->type, core::ArtifactReferenceType::moduleInternalUsage);
      out.push_back(reference->destinationArtifactCoordinateId);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<Tsid> coordinatesOf(std::initializer_list<std::int64_t> ids) {
    std::vector<Tsid> out;
    for (auto id : ids) out.push_back(documents.at(id).id);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::map<std::string, std::int64_t> counts() {
    return {{"formulas", count("flows__formulas")},
            {"formula references", count("flows__formula_references")},
            {"coordinates", count("references_manager__artifact_coordinates")},
            {"references", count("references_manager__artifact_references")}};
  }
  FormulaDto create(std::string formula) {
    auto dto = run([&] { return service->createFormula({}, formula); });
    EXPECT_TRUE(dto) << formula;
    return *dto;
  }

  platform::locator::Locator locator;
  std::vector<std::pair<Tsid, Tsid>> permissions;
  platform::tsid::TsidGenerator generator;
  artifacts_references::IdGenerator referenceIds = [this](persistence::IdentityValues, bool) {
    return Future<Tsid>::value(generator.next());
  };
  std::shared_ptr<artifacts_references::ReferencesService> references =
      std::make_shared<artifacts_references::ReferencesServiceImplementation>(
          std::make_shared<artifacts_references::ReferencesRepository>(host.logged, host.broker, referenceIds),
          &locator);
  std::shared_ptr<DocumentWorld> world = std::make_shared<DocumentWorld>();
  std::shared_ptr<FormulaRepository> repository = std::make_shared<FormulaRepository>(
      host.logged, [this] { return Future<Tsid>::value(generator.next()); }, &locator);
  std::shared_ptr<FormulaResolutionOrchestrator> orchestrator = FormulaResolutionOrchestrator::create(
      [this](Tsid scope) {
        return makeDataReferenceResolver(
            scope,
            [this](Tsid) {
              return std::vector<std::shared_ptr<DataReferencePathResolver>>{std::make_shared<DocumentPaths>(world)};
            },
            {}, {});
      },
      {});
  std::shared_ptr<FormulaServicePrivate> service = std::make_shared<FormulaServicePrivate>(
      FormulaServicePrivate::Dependencies{repository, references, orchestrator, [] { return Tsid(kUser); },
                                          [this] { return generator.next(); }, {},
                                          [this] { return dataSources; }, [this] { return columnResolver; },
                                          [this] { return registeredColumnResolver; }});
  std::map<std::int64_t, ArtifactCoordinateDto> documents;
  // What virtual columns reach: set by the tests that need them.
  std::shared_ptr<persistence::data_sources::DataSourceService> dataSources;
  std::shared_ptr<persistence::data_sources::VirtualColumnResolver> columnResolver;
  std::shared_ptr<persistence::data_sources::VirtualColumnResolver> registeredColumnResolver;
};

}  // namespace veltra::flows::testing
