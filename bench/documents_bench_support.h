#pragma once
// A file with the squad's tables and the documents' repository over them and the file's references, as the
// benchmarks of documents share it; and a data-source registry of one source.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ddm_view_bench_support.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/dynamic_database_manager/data_source/data_views_repository.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/database/daos/document_manager/free_document_dao.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::bench::documents {

using namespace veltra::document_manager;
namespace async = veltra::platform::async;
namespace lds = veltra::persistence::data_sources;
namespace ddmb = veltra::bench::ddm;
using veltra::persistence::FreeDocumentDao;

class OneSource : public lds::DataSourceService {
 public:
  explicit OneSource(lds::DataSourcePtr source) : source_(std::move(source)) {}
  lds::DataSourcePtr getDataSource(const std::string&) override { return source_; }
  std::vector<std::pair<std::string, std::vector<lds::DataSourcePtr>>> getAllDataSources() override {
    return {{"dynamic_database", {source_}}};
  }
  std::vector<lds::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {source_}; }

 private:
  lds::DataSourcePtr source_;
};

// A file with the squad's tables, stored views over them, and the documents' repository over both.
struct DocumentsFile {
  veltra::bench::BenchDatabase db;
  veltra::platform::locator::Locator locator;
  std::shared_ptr<veltra::artifacts_references::ReferencesService> references;
  std::shared_ptr<veltra::dynamic_database_manager::DynamicTablesDataSource> source;
  std::shared_ptr<FreeDocumentRepository> documents;
  ddmb::Squad squad;
  std::shared_ptr<std::int64_t> ids = std::make_shared<std::int64_t>(70000000);

  // The squad of `players` over `clubs` clubs, in a file named after `name`.
  explicit DocumentsFile(const char* name, std::int64_t players = 200, std::int64_t clubs = 10)
      : db(veltra::bench::Medium::tmpfs, name) {
    async::Loop::Scope scope(db.loop);
    squad = ddmb::makeSquad(db, players, clubs);
    auto services = ddmb::squadSourceServices(squad, db.broker);
    auto next = ids;
    references = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<veltra::artifacts_references::ReferencesRepository>(
            db.executor, db.broker, [next](veltra::persistence::IdentityValues, bool) {
              return async::Future<Tsid>::value(Tsid((*next)++));
            }),
        &locator);
    auto refs = references;
    locator.registerFactory<Tsid>([] { return std::make_shared<Tsid>(Tsid(3)); }, "currentUserId");
    locator.registerFactoryParam<async::Future<void>, Tsid, Tsid>(
        [](Tsid, Tsid) { return std::make_shared<async::Future<void>>(async::Future<void>::value()); },
        veltra::persistence::kCreatePermissionsName);
    locator.registerFactoryParam<async::Future<veltra::persistence::ArtifactCoordinateDto>,
                                 veltra::persistence::ArtifactCoordinateDto, bool>(
        [refs](veltra::persistence::ArtifactCoordinateDto c, bool identity) {
          return std::make_shared<async::Future<veltra::persistence::ArtifactCoordinateDto>>(
              refs->createArtifactCoordinate(c.artifactId, c.module, c.moduleArtifactType, c.path, identity));
        },
        veltra::persistence::kCreateArtifactCoordinateName);
    services.coordinateById = [refs](Tsid id) { return refs->getArtifactCoordinateById(id); };
    services.currentUserId = [] { return Tsid(3); };
    source = std::make_shared<veltra::dynamic_database_manager::DynamicTablesDataSource>(services);
    veltra::dynamic_database_manager::useDataViewsRepository(
        source, std::make_shared<veltra::dynamic_database_manager::DataViewsRepository>(db.executor, db.broker, &locator));
    FreeDocumentRepository::Dependencies deps{db.executor, &locator, references, std::make_shared<OneSource>(source),
                                              db.broker, std::nullopt};
    deps.newId = [next] { return async::Future<Tsid>::value(Tsid((*next)++)); };
    documents = std::make_shared<FreeDocumentRepository>(deps);
  }

  // Handed over as a caller's co_await takes it: a copy of a loaded record would weigh on the figures.
  template <class T>
  T await(async::Future<T> f) {
    return veltra::bench::wait(db.loop, std::move(f));
  }

  // A stored document: its row, root, coordinate and (with views) its data source.
  Tsid storeDocument(std::int64_t id, veltra::persistence::FreeDocumentArtifactType type) {
    async::Loop::Scope scope(db.loop);
    veltra::persistence::NewFreeDocument row;
    row.artifactType = type;
    row.format = veltra::persistence::FormatType::a4;
    row.id = Tsid(id);
    row.name = "Plan " + std::to_string(id);
    row.ownerId = Tsid(3);
    row.pages = veltra::persistence::Pages{{true}, {veltra::persistence::StructureValue::fixed}, false};
    row.size = veltra::persistence::Size{210, 297};
    row.units = veltra::persistence::Units::mm;
    std::function<async::Future<bool>(std::shared_ptr<veltra::persistence::DatabaseHandle>)> insert =
        [row](std::shared_ptr<veltra::persistence::DatabaseHandle> h) -> async::Future<bool> {
      auto dao = h->accessObject<FreeDocumentDao>();
      co_await dao->insertDocument(row);
      co_await dao->insertRootContainer(row.id, Tsid(row.id.toLong() * 10), veltra::persistence::ContainerType::stack);
      co_return true;
    };
    await(db.executor->transaction<bool>(insert));
    auto coordinate = await(references->createArtifactCoordinate(
        Tsid(id), "document_manager",
        type == veltra::persistence::FreeDocumentArtifactType::instance ? kFreeInstanceArtifactType
                                                                         : kFreeTemplateArtifactType,
        "/", false));
    return coordinate.id;
  }

};

}  // namespace veltra::bench::documents
