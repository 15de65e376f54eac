#include "veltra/match_analysis/match_analysis_repository.h"

#include <exception>
#include <stdexcept>

#include "veltra/persistence/database/daos/references_manager/references_manager_dao.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::match_analysis {

using persistence::TableUpdateAction;
namespace p = persistence;

namespace detail {

Future<void> announceNotices(std::shared_ptr<core::EventBroker> broker, std::shared_ptr<std::map<Tsid, Tsid>> cache,
                             std::shared_ptr<persistence::DatabaseHandle> db, std::vector<WriteNotice> notices) {
  if (!broker) co_return;
  auto dao = db->accessObject<p::MatchAnalysisDao>();
  // A shift of a cut's annotations names the same cut thousands of times: it is read once per call.
  std::map<Tsid, std::optional<Tsid>> projectOfCut;
  for (auto& notice : notices) {
    std::optional<Tsid> project = notice.projectId;
    if (!project && notice.videoCutId) {
      auto known = projectOfCut.find(*notice.videoCutId);
      if (known == projectOfCut.end()) {
        std::optional<Tsid> found;
        if (auto cut = co_await dao->getVideoCut(*notice.videoCutId)) found = cut->maProjectId;
        known = projectOfCut.emplace(*notice.videoCutId, found).first;
      }
      project = known->second;
    }
    std::optional<std::vector<Tsid>> coordinates;
    if (project) {
      auto known = cache->find(*project);
      if (known == cache->end()) {
        p::ArtifactCoordinateIdentity identity{*project, kProjectType, kModuleName};
        auto found = co_await db->accessObject<p::ReferencesManagerDao>()->getArtifactCoordinate(identity);
        if (found) known = cache->emplace(*project, found->id).first;
      }
      if (known != cache->end()) coordinates = std::vector<Tsid>{known->second};
    }
    broker->notify(std::make_shared<p::TableUpdateEvent>(
        p::TableUpdateEventData::forTable(notice.table, notice.action, {{"id", notice.key}}, coordinates)));
  }
}

RowCall::~RowCall() = default;

}  // namespace detail

namespace {

using CallState = std::shared_ptr<platform::async::detail::FutureStateBase>;
using Handle = std::shared_ptr<persistence::DatabaseHandle>;
// Where a call's completed future waits, holding its value, until the operation around it is over.
using KeptState = std::shared_ptr<CallState>;

// Awaits a future of any value type: rethrows its error; the state, holding the value, stays with the awaiter.
struct CallAwaiter : platform::async::detail::AwaiterBase {
  void await_resume() const {
    if (state->failed()) std::rethrow_exception(state->error());
  }
};

// Free coroutines rather than capturing lambda coroutines, whose captures the compiler does not keep reliably;
// the awaiters are named because the compiler mishandles a temporary awaiter whose result initialises a variable.
Future<void> keepReadRow(std::shared_ptr<detail::RowCall> call, KeptState kept, Handle db) {
  CallAwaiter done{{call->start(db->accessObject<p::MatchAnalysisDao>())}};
  co_await done;
  *kept = std::move(done.state);
}

Future<void> keepBodyResult(std::shared_ptr<detail::RowCall> call, KeptState kept) {
  CallAwaiter done{{call->start(nullptr)}};
  co_await done;
  *kept = std::move(done.state);
}

Future<void> writeRowAndAnnounce(std::shared_ptr<detail::RowCall> call, KeptState kept,
                                 std::shared_ptr<core::EventBroker> broker, std::shared_ptr<std::map<Tsid, Tsid>> cache,
                                 Handle db) {
  CallAwaiter done{{call->start(db->accessObject<p::MatchAnalysisDao>())}};
  co_await done;
  auto notices = call->notices(*done.state);
  *kept = std::move(done.state);
  co_await detail::announceNotices(broker, cache, db, std::move(notices));
}

// In a frame of its own, so that a write ends on the same turn as a write of its own value type would, and
// writes queued behind one another inside a transaction keep their order.
Future<void> writeRowInFrame(std::shared_ptr<detail::RowCall> call, KeptState kept,
                             std::shared_ptr<core::EventBroker> broker, std::shared_ptr<std::map<Tsid, Tsid>> cache,
                             Handle db) {
  Future<void> written = writeRowAndAnnounce(std::move(call), std::move(kept), std::move(broker), std::move(cache),
                                             std::move(db));
  co_await written;
}

Future<bool> keepInsertedRow(std::shared_ptr<detail::RowCall> call, KeptState kept, Handle db) {
  CallAwaiter done{{call->start(db->accessObject<p::MatchAnalysisDao>())}};
  co_await done;
  *kept = std::move(done.state);
  co_return true;
}

Future<void> announceInsertedRow(std::shared_ptr<detail::RowCall> call, KeptState kept,
                                 std::shared_ptr<core::EventBroker> broker, std::shared_ptr<std::map<Tsid, Tsid>> cache,
                                 Handle db) {
  co_await detail::announceNotices(broker, cache, db, call->notices(**kept));
}

// Completes `out` from the kept value the moment `done` completes, as the executor completes its callers'
// futures; dropped uncompleted, it lets the waiters of `out` go.
template <class T>
void deliverWhenDone(const Future<T>& done, std::shared_ptr<detail::RowCall> call, KeptState kept, CallState out) {
  auto producer = platform::async::detail::newProducerToken(out);
  done.forward([call = std::move(call), kept = std::move(kept), out = std::move(out),
                producer = std::move(producer)](std::exception_ptr error) {
    if (error) {
      out->fail(error);
      return;
    }
    CallState value = std::move(*kept);
    try {
      if (!value) throw std::logic_error("The database action completed without a value");
      call->deliver(*value, value.use_count() == 1, *out);
    } catch (...) {
      out->fail(std::current_exception());
    }
  });
}

}  // namespace

void MatchAnalysisRepositoryBase::runRead(std::shared_ptr<detail::RowCall> call, State out) {
  auto kept = std::make_shared<CallState>();
  std::function<Future<void>(Handle)> body = [call, kept](Handle db) { return keepReadRow(call, kept, std::move(db)); };
  Future<void> done = select<void>(std::move(body));
  deliverWhenDone(done, std::move(call), std::move(kept), std::move(out));
}

void MatchAnalysisRepositoryBase::runWrite(std::shared_ptr<detail::RowCall> call, std::optional<Tsid> checkedArtifact,
                                           State out) {
  auto kept = std::make_shared<CallState>();
  std::function<Future<void>(Handle)> body = [call, kept, broker = broker_, cache = projectCoordinates_](Handle db) {
    return writeRowInFrame(call, kept, broker, cache, std::move(db));
  };
  Future<void> done = core::runWithEventScope([&] {
    return checkedArtifact ? remove<void>(std::move(body), *checkedArtifact) : update<void>(std::move(body));
  });
  deliverWhenDone(done, std::move(call), std::move(kept), std::move(out));
}

void MatchAnalysisRepositoryBase::runTransaction(std::shared_ptr<detail::RowCall> call, State out) {
  auto kept = std::make_shared<CallState>();
  std::function<Future<void>()> body = [call, kept]() { return keepBodyResult(call, kept); };
  Future<void> done = core::runWithEventScope([&] { return transaction<void>(std::move(body)); });
  deliverWhenDone(done, std::move(call), std::move(kept), std::move(out));
}

void MatchAnalysisRepositoryBase::runInsertWithCoordinate(std::string artifactType, Tsid artifactId,
                                                          std::shared_ptr<detail::RowCall> call, State out) {
  auto kept = std::make_shared<CallState>();
  std::function<Future<bool>(Handle)> row = [call, kept](Handle db) {
    return keepInsertedRow(call, kept, std::move(db));
  };
  // After the coordinate exists, so that the notice can name it.
  std::function<Future<void>(Handle)> after = [call, kept, broker = broker_, cache = projectCoordinates_](Handle db) {
    return announceInsertedRow(call, kept, broker, cache, std::move(db));
  };
  std::vector<ArtifactCoordinateDto> coordinates;
  coordinates.emplace_back(artifactId, kModuleName, std::move(artifactType), "/");
  Future<bool> done = core::runWithEventScope([&] {
    return insertWithArtifact<ArtifactCoordinateDto, bool>(std::move(coordinates), std::move(row), std::move(after));
  });
  deliverWhenDone(done, std::move(call), std::move(kept), std::move(out));
}

Future<void> MatchAnalysisRepositoryBase::runNew(std::shared_ptr<detail::RowCall> call,
                                                 std::optional<std::string> artifactType, State out) {
  // This frame produces the caller's future: dropped without being resumed, it lets the caller's waiters go.
  platform::async::detail::ProducerToken producer(out);
  try {
    Future<Tsid> making = newId();
    call->id = co_await making;
    State written = call->newResult();
    if (artifactType) {
      runInsertWithCoordinate(std::move(*artifactType), *call->id, call, written);
    } else {
      runWrite(call, std::nullopt, written);
    }
    CallAwaiter done{{std::move(written)}};
    co_await done;
    call->deliver(*done.state, done.state.use_count() == 1, *out);
  } catch (...) {
    out->fail(std::current_exception());
  }
}

namespace {

template <class R>
using Notices = std::function<std::vector<WriteNotice>(const R&)>;

// The notice of one row of a table that carries its project.
template <class Row>
Notices<Row> ofProjectRow(const char* table, TableUpdateAction action) {
  return [table, action](const Row& r) { return std::vector<WriteNotice>{{table, action, r.id, r.maProjectId, {}}}; };
}
template <class Row>
Notices<std::optional<Row>> ofOptionalProjectRow(const char* table, TableUpdateAction action) {
  return [table, action](const std::optional<Row>& r) {
    if (!r) return std::vector<WriteNotice>{};
    return std::vector<WriteNotice>{{table, action, r->id, r->maProjectId, {}}};
  };
}
// Rows whose project is known through their cut.
template <class Row>
Notices<Row> ofCutRow(const char* table, TableUpdateAction action) {
  return [table, action](const Row& r) { return std::vector<WriteNotice>{{table, action, r.id, {}, r.videoCutId}}; };
}
template <class Row>
Notices<std::optional<Row>> ofOptionalCutRow(const char* table, TableUpdateAction action) {
  return [table, action](const std::optional<Row>& r) {
    if (!r) return std::vector<WriteNotice>{};
    return std::vector<WriteNotice>{{table, action, r->id, {}, r->videoCutId}};
  };
}
// Rows without a way to their project; the notice names the row only.
template <class Row>
Notices<Row> ofRow(const char* table, TableUpdateAction action) {
  return [table, action](const Row& r) { return std::vector<WriteNotice>{{table, action, r.id, {}, {}}}; };
}
template <class Row>
Notices<std::optional<Row>> ofOptionalRow(const char* table, TableUpdateAction action) {
  return [table, action](const std::optional<Row>& r) {
    if (!r) return std::vector<WriteNotice>{};
    return std::vector<WriteNotice>{{table, action, r->id, {}, {}}};
  };
}
template <class Row>
Notices<std::vector<Row>> ofRows(const char* table, TableUpdateAction action) {
  return [table, action](const std::vector<Row>& rows) {
    std::vector<WriteNotice> out;
    for (const auto& r : rows) out.push_back({table, action, r.id, {}, {}});
    return out;
  };
}

constexpr auto kInsert = TableUpdateAction::insert;
constexpr auto kUpdate = TableUpdateAction::update;
constexpr auto kDelete = TableUpdateAction::delete_;

constexpr const char* kProjects = "match_analysis__ma_projects";
constexpr const char* kFiles = "match_analysis__video_files";
constexpr const char* kCuts = "match_analysis__video_cuts";
constexpr const char* kAnnotations = "match_analysis__annotations";
constexpr const char* kGroups = "match_analysis__annotations_groups";
constexpr const char* kTeams = "match_analysis__ma_teams";
constexpr const char* kPlayers = "match_analysis__ma_players";
constexpr const char* kConfigurations = "match_analysis__team_configurations";
constexpr const char* kFieldPlayers = "match_analysis__field_players";
constexpr const char* kFields = "match_analysis__project_fields";
constexpr const char* kMarkings = "match_analysis__markings";
constexpr const char* kTemplateFields = "match_analysis__template_fields";
constexpr const char* kTemplateMarkings = "match_analysis__template_markings";
constexpr const char* kPresentations = "match_analysis__presentations";
constexpr const char* kPresentationCuts = "match_analysis__presentation_video_cuts";
constexpr const char* kSaves = "match_analysis__presentation_saves";
constexpr const char* kSaveCuts = "match_analysis__presentation_save_video_cuts";

using Metadata = std::vector<p::ArtifactMetadataProperties>;

// None for no ids, the single-row query for one, one list query for more.
Future<Metadata> metadataOf(MatchAnalysisRepositoryBase& repo, std::vector<Tsid> ids,
                            std::function<Future<std::optional<p::ArtifactMetadataProperties>>(Dao, Tsid)> one,
                            std::function<Future<Metadata>(Dao, std::vector<Tsid>)> many) {
  if (ids.empty()) return Future<Metadata>::value({});
  if (ids.size() == 1) {
    return repo.read<Metadata>([one, id = ids[0]](Dao dao) {
      return one(dao, id).then([](std::optional<p::ArtifactMetadataProperties> m) { return m ? Metadata{*m} : Metadata{}; });
    });
  }
  return repo.read<Metadata>([many, ids](Dao dao) { return many(dao, ids); });
}

template <class Repo>
std::shared_ptr<Repo> instanceIn(platform::locator::Locator& mainLocator, const char* name) {
  if (!mainLocator.isRegistered<Repo>(name)) {
    auto executor = std::make_shared<p::DatabaseExecutor>(true, p::locatorPersistence(mainLocator));
    std::shared_ptr<p::IdGenerator> ids;
    if (mainLocator.isRegistered<p::IdGenerator>()) ids = mainLocator.get<p::IdGenerator>();
    std::shared_ptr<core::EventBroker> broker;
    if (mainLocator.isRegistered<core::EventBroker>()) broker = mainLocator.get<core::EventBroker>();
    mainLocator.registerSingleton<Repo>(std::make_shared<Repo>(executor, ids, &mainLocator, broker), name);
  }
  return mainLocator.get<Repo>(name);
}

}  // namespace

MatchAnalysisRepositoryBase::MatchAnalysisRepositoryBase(std::shared_ptr<persistence::DatabaseExecutor> executor,
                                                         std::shared_ptr<persistence::IdGenerator> ids,
                                                         platform::locator::Locator* mainLocator,
                                                         std::shared_ptr<core::EventBroker> broker)
    : BaseRepository(std::move(executor), {}, mainLocator), ids_(std::move(ids)), broker_(std::move(broker)) {}

Future<Tsid> MatchAnalysisRepositoryBase::newId() {
  if (!ids_) throw MatchAnalysisStateError("No identifier generator for match analysis");
  return ids_->getTsid(std::nullopt, false);
}

Future<void> MatchAnalysisRepositoryBase::announce(std::shared_ptr<persistence::DatabaseHandle> db,
                                                   std::vector<WriteNotice> notices) {
  return detail::announceNotices(broker_, projectCoordinates_, std::move(db), std::move(notices));
}

std::shared_ptr<MatchAnalysisRepository> MatchAnalysisRepository::instance(platform::locator::Locator& mainLocator) {
  return instanceIn<MatchAnalysisRepository>(mainLocator, "match_analysis-repository");
}

std::shared_ptr<MatchAnalysisTagsRepository> MatchAnalysisTagsRepository::instance(platform::locator::Locator& mainLocator) {
  return instanceIn<MatchAnalysisTagsRepository>(mainLocator, "match_analysis-tags-repository");
}

// ---- metadata ---------------------------------------------------------------------------------------------------

Future<Metadata> MatchAnalysisRepository::getMAProjectsMetadata(std::vector<Tsid> ids) {
  return metadataOf(
      *this, std::move(ids), [](Dao d, Tsid id) { return d->getMAProjectMetadataById(id); },
      [](Dao d, std::vector<Tsid> ids) { return d->getMAProjectsMetadata(std::move(ids)); });
}

Future<Metadata> MatchAnalysisRepository::getPresentationSavesMetadata(std::vector<Tsid> ids) {
  return metadataOf(
      *this, std::move(ids), [](Dao d, Tsid id) { return d->getPresentationSaveMetadataById(id); },
      [](Dao d, std::vector<Tsid> ids) { return d->getPresentationSavesMetadata(std::move(ids)); });
}

Future<Metadata> MatchAnalysisTagsRepository::getMATagHierarchiesMetadata(std::vector<Tsid> ids) {
  return metadataOf(
      *this, std::move(ids), [](Dao d, Tsid id) { return d->getMATemplateTagsHierarchyMetadataById(id); },
      [](Dao d, std::vector<Tsid> ids) { return d->getMATemplateTagsHierarchiesMetadata(std::move(ids)); });
}

// ---- projects -----------------------------------------------------------------------------------------------------

namespace {
Future<p::MAProject> storeProject(MatchAnalysisRepository* self, core::DateTime when, std::string name, Tsid owner) {
  return self->insertNewWithCoordinate<p::MAProject>(
      kProjectType, [=](Dao d, Tsid id) { return d->insertMAProject(id, name, when, owner); },
      ofRow<p::MAProject>(kProjects, kInsert));
}
}  // namespace

Future<p::MAProject> MatchAnalysisRepository::insertProject(core::DateTime creationDate, std::string name, Tsid ownerId) {
  return storeProject(this, creationDate, std::move(name), ownerId);
}

Future<p::MAProject> MatchAnalysisRepository::deleteProject(Tsid projectId) {
  return removeChecked<p::MAProject>(
      projectId, [projectId](Dao d) { return d->deleteMAProject(projectId); },
      [](const p::MAProject& r) { return std::vector<WriteNotice>{{kProjects, kUpdate, r.id, r.id, {}}}; });
}

namespace {
Notices<p::MAProject> projectUpdated() {
  return [](const p::MAProject& r) { return std::vector<WriteNotice>{{kProjects, kUpdate, r.id, r.id, {}}}; };
}
}  // namespace

Future<p::MAProject> MatchAnalysisRepository::updateMAProjectName(Tsid projectId, std::string name) {
  return write<p::MAProject>([=](Dao d) { return d->updateMAProjectName(projectId, name); }, projectUpdated());
}
Future<p::MAProject> MatchAnalysisRepository::updateMAProjectObservations(Tsid projectId, std::string observations) {
  return write<p::MAProject>([=](Dao d) { return d->updateMAProjectObservations(projectId, observations); },
                             projectUpdated());
}
Future<p::MAProject> MatchAnalysisRepository::updateMAProjectTeamFieldSide(p::TeamsPlacement placement, Tsid projectId) {
  return write<p::MAProject>([=](Dao d) { return d->updateMAProjectTeamFieldSide(placement, projectId); },
                             projectUpdated());
}
Future<std::optional<p::MAProject>> MatchAnalysisRepository::getMAProject(Tsid projectId) {
  return read<std::optional<p::MAProject>>([=](Dao d) { return d->getMAProject(projectId); });
}
Future<std::vector<p::MAProject>> MatchAnalysisRepository::getAllProjects() {
  return read<std::vector<p::MAProject>>([](Dao d) { return d->getAllMAProjects(); });
}
Future<std::vector<p::MAProject>> MatchAnalysisRepository::getProjectWhereNameStartsWith(std::string prefix) {
  return read<std::vector<p::MAProject>>([=](Dao d) { return d->getProjectsWhereNameStartWith(prefix); });
}
Future<std::int64_t> MatchAnalysisRepository::getProjectNumberOfCuts(Tsid projectId) {
  return read<std::int64_t>([=](Dao d) { return d->getProjectNumberOfCuts(projectId); });
}
Future<std::int64_t> MatchAnalysisRepository::getProjectNumberOfAnnotatedCuts(Tsid projectId) {
  return read<std::int64_t>([=](Dao d) { return d->getProjectNumberOfAnnotatedCuts(projectId); });
}

// ---- video files --------------------------------------------------------------------------------------------------

namespace {
Future<p::VideoFile> storeVideoFile(MatchAnalysisRepository* self, Tsid reference, Tsid project, std::string name) {
  return self->writeNew<p::VideoFile>([=](Dao d, Tsid id) { return d->insertVideoFile(id, reference, project, name); },
                                               ofProjectRow<p::VideoFile>(kFiles, kInsert));
}
}  // namespace

Future<p::VideoFile> MatchAnalysisRepository::insertVideoFile(Tsid assetReferenceId, Tsid projectId, std::string name) {
  return storeVideoFile(this, assetReferenceId, projectId, std::move(name));
}
Future<std::optional<p::VideoFile>> MatchAnalysisRepository::deleteVideoFile(Tsid id) {
  return write<std::optional<p::VideoFile>>([=](Dao d) { return d->deleteVideoFile(id); },
                                            ofOptionalProjectRow<p::VideoFile>(kFiles, kDelete));
}
Future<p::VideoFile> MatchAnalysisRepository::updateVideoFileName(Tsid id, std::string name) {
  return write<p::VideoFile>([=](Dao d) { return d->updateVideoFileName(id, name); },
                             ofProjectRow<p::VideoFile>(kFiles, kUpdate));
}
Future<std::optional<p::VideoFile>> MatchAnalysisRepository::getVideoFile(Tsid id) {
  return read<std::optional<p::VideoFile>>([=](Dao d) { return d->getVideoFile(id); });
}
Future<std::vector<p::VideoFile>> MatchAnalysisRepository::getProjectVideoFiles(Tsid projectId) {
  return read<std::vector<p::VideoFile>>([=](Dao d) { return d->getProjectVideoFiles(projectId); });
}

// ---- video cuts ---------------------------------------------------------------------------------------------------

namespace {
Future<p::VideoCut> storeVideoCut(MatchAnalysisRepository* self, core::DateTime when, Duration end, std::string name,
                                  std::optional<Tsid> player, Tsid project, Duration start, std::optional<Tsid> team,
                                  std::optional<Tsid> tag, Tsid file) {
  return self->writeNew<p::VideoCut>(
      [=](Dao d, Tsid id) { return d->insertVideoCut(id, name, when, start, end, project, file, tag, player, team); },
      ofProjectRow<p::VideoCut>(kCuts, kInsert));
}
}  // namespace

Future<p::VideoCut> MatchAnalysisRepository::insertVideoCut(core::DateTime creationDate, Duration end, std::string name,
                                                            std::optional<Tsid> playerTagReferenceId, Tsid projectId,
                                                            Duration start, std::optional<Tsid> teamTagReferenceId,
                                                            std::optional<Tsid> cutTagId, Tsid videoFileId) {
  return storeVideoCut(this, creationDate, end, std::move(name), playerTagReferenceId, projectId, start,
                       teamTagReferenceId, cutTagId, videoFileId);
}
Future<std::optional<p::VideoCut>> MatchAnalysisRepository::deleteVideoCut(Tsid id) {
  return write<std::optional<p::VideoCut>>([=](Dao d) { return d->deleteVideoCut(id); },
                                           ofOptionalProjectRow<p::VideoCut>(kCuts, kDelete));
}
Future<p::VideoCut> MatchAnalysisRepository::updateVideoCutTime(Tsid id, Duration end, Duration start) {
  return write<p::VideoCut>([=](Dao d) { return d->updateVideoCutTime(id, start, end); },
                            ofProjectRow<p::VideoCut>(kCuts, kUpdate));
}
Future<p::VideoCut> MatchAnalysisRepository::updateVideoCutName(Tsid id, std::string name) {
  return write<p::VideoCut>([=](Dao d) { return d->updateVideoCutName(id, name); },
                            ofProjectRow<p::VideoCut>(kCuts, kUpdate));
}
Future<p::VideoCut> MatchAnalysisRepository::updateVideoCutFavorite(Tsid id, bool favorite) {
  return write<p::VideoCut>([=](Dao d) { return d->updateVideoCutFavorite(id, favorite); },
                            ofProjectRow<p::VideoCut>(kCuts, kUpdate));
}
Future<p::VideoCut> MatchAnalysisRepository::updateVideoCutDescription(Tsid id, std::string description) {
  return write<p::VideoCut>([=](Dao d) { return d->updateVideoCutDescription(id, description); },
                            ofProjectRow<p::VideoCut>(kCuts, kUpdate));
}
Future<p::VideoCut> MatchAnalysisRepository::updateVideoCutMetadata(Tsid id, std::optional<p::VideoCutMetadata> metadata) {
  return write<p::VideoCut>([=](Dao d) { return d->updateVideoCutMetadata(id, metadata); },
                            ofProjectRow<p::VideoCut>(kCuts, kUpdate));
}
Future<p::VideoCut> MatchAnalysisRepository::updateVideoCutVideoCutTag(Tsid id, std::optional<Tsid> tagId) {
  return write<p::VideoCut>([=](Dao d) { return d->updateVideoCutVideoCutTag(id, tagId); },
                            ofProjectRow<p::VideoCut>(kCuts, kUpdate));
}
Future<std::optional<p::VideoCut>> MatchAnalysisRepository::getVideoCut(Tsid id) {
  return read<std::optional<p::VideoCut>>([=](Dao d) { return d->getVideoCut(id); });
}
Future<std::vector<p::VideoCut>> MatchAnalysisRepository::getProjectVideoCuts(Tsid projectId) {
  return read<std::vector<p::VideoCut>>([=](Dao d) { return d->getProjectVideoCuts(projectId); });
}
Future<std::vector<p::VideoCut>> MatchAnalysisRepository::getVideoCutsByVideoFileId(Tsid videoFileId) {
  return read<std::vector<p::VideoCut>>([=](Dao d) { return d->getVideoCutsByVideoFileId(videoFileId); });
}
Future<std::int64_t> MatchAnalysisRepository::countCutsWithTagReference(Tsid projectId, Tsid referenceId) {
  return read<std::int64_t>([=](Dao d) {
    return d->getProjectVideoCuts(projectId).then([referenceId](std::vector<p::VideoCut> cuts) {
      std::int64_t n = 0;
      for (const auto& c : cuts) {
        if (c.teamTagReferenceId == std::optional<Tsid>(referenceId) ||
            c.playerTagReferenceId == std::optional<Tsid>(referenceId)) {
          ++n;
        }
      }
      return n;
    });
  });
}

// ---- annotations --------------------------------------------------------------------------------------------------

Future<Annotation> MatchAnalysisRepository::insertAnnotation(Duration end, Tsid id, p::JsonObject metadata,
                                                             std::string name, std::int64_t timelineOrder,
                                                             Duration start, p::AnnotationType type, Tsid cutId) {
  return write<Annotation>(
      [=](Dao d) { return d->insertAnnotation(id, name, start, end, metadata, type, timelineOrder, cutId); },
      ofCutRow<Annotation>(kAnnotations, kInsert));
}
Future<Annotation> MatchAnalysisRepository::updateAnnotation(Tsid id, p::AnnotationChanges changes) {
  return write<Annotation>([=](Dao d) { return d->updateAnnotation(id, changes); },
                           ofCutRow<Annotation>(kAnnotations, kUpdate));
}
Future<std::optional<Annotation>> MatchAnalysisRepository::deleteAnnotation(Tsid id) {
  return write<std::optional<Annotation>>([=](Dao d) { return d->deleteAnnotation(id); },
                                          ofOptionalCutRow<Annotation>(kAnnotations, kDelete));
}
Future<std::vector<Annotation>> MatchAnalysisRepository::updateAnnotationsTimes(std::vector<p::AnnotationTimes> changes,
                                                                            std::function<std::string(Tsid)> unknownRow) {
  return write<std::vector<Annotation>>([=](Dao d) { return d->updateAnnotationsTimes(changes, unknownRow); },
                                        [](const std::vector<Annotation>& rows) {
                                          std::vector<WriteNotice> out;
                                          out.reserve(rows.size());
                                          for (const auto& a : rows) out.push_back({kAnnotations, kUpdate, a.id, {}, a.videoCutId});
                                          return out;
                                        });
}
Future<p::TimelineOrdersUpdate> MatchAnalysisRepository::updateTimelineOrders(
    std::vector<std::pair<Tsid, std::int64_t>> groupOrders, std::vector<std::pair<Tsid, std::int64_t>> annotationOrders) {
  return write<p::TimelineOrdersUpdate>(
      [=](Dao d) { return d->updateTimelineOrders(groupOrders, annotationOrders); },
      [](const p::TimelineOrdersUpdate& u) {
        std::vector<WriteNotice> out;
        for (const auto& a : u.updatedAnnotations) out.push_back({kAnnotations, kUpdate, a.id, {}, a.videoCutId});
        for (const auto& g : u.annotationGroups) out.push_back({kGroups, kUpdate, g.id, {}, g.videoCutId});
        return out;
      });
}

namespace {
Future<AnnotationGroup> storeGroup(MatchAnalysisRepository* self, std::string name, std::int64_t order, Tsid cut) {
  return self->writeNew<AnnotationGroup>(
      [=](Dao d, Tsid id) { return d->insertAnnotationGroup(id, name, order, cut); },
      ofCutRow<AnnotationGroup>(kGroups, kInsert));
}
}  // namespace

Future<AnnotationGroup> MatchAnalysisRepository::insertAnnotationGroup(std::string name, std::int64_t timelineOrder,
                                                                       Tsid cutId) {
  return storeGroup(this, std::move(name), timelineOrder, cutId);
}
Future<AnnotationGroup> MatchAnalysisRepository::updateAnnotationGroup(Tsid id, std::string name) {
  return write<AnnotationGroup>([=](Dao d) { return d->updateAnnotationGroup(id, name); },
                                ofCutRow<AnnotationGroup>(kGroups, kUpdate));
}
Future<std::optional<AnnotationGroup>> MatchAnalysisRepository::deleteAnnotationGroup(Tsid id) {
  return write<std::optional<AnnotationGroup>>([=](Dao d) { return d->deleteAnnotationGroup(id); },
                                               ofOptionalCutRow<AnnotationGroup>(kGroups, kDelete));
}
Future<std::vector<Annotation>> MatchAnalysisRepository::getAnnotationsByAnnotationsGroupId(Tsid groupId) {
  return read<std::vector<Annotation>>([=](Dao d) { return d->getAnnotationsByAnnotationsGroupId(groupId); });
}
Future<std::vector<Annotation>> MatchAnalysisRepository::getVideoCutAnnotations(Tsid cutId) {
  return read<std::vector<Annotation>>([=](Dao d) { return d->getVideoCutAnnotations(cutId); });
}
Future<std::vector<AnnotationGroup>> MatchAnalysisRepository::getAnnotationGroupsByVideoCutId(Tsid cutId) {
  return read<std::vector<AnnotationGroup>>([=](Dao d) { return d->getAnnotationGroupsByVideoCutId(cutId); });
}
Future<std::optional<Annotation>> MatchAnalysisRepository::getAnnotation(Tsid id) {
  return read<std::optional<Annotation>>([=](Dao d) { return d->getAnnotation(id); });
}
Future<std::optional<AnnotationGroup>> MatchAnalysisRepository::getAnnotationGroup(Tsid id) {
  return read<std::optional<AnnotationGroup>>([=](Dao d) { return d->getAnnotationGroup(id); });
}
Future<std::vector<Annotation>> MatchAnalysisRepository::getAnnotationsByPlayerId(Tsid playerId) {
  return read<std::vector<Annotation>>([=](Dao d) { return d->getAnnotationsByPlayerId(playerId); });
}

// ---- teams and players --------------------------------------------------------------------------------------------

Future<std::optional<p::MATeam>> MatchAnalysisRepository::getTeamById(Tsid id) {
  return read<std::optional<p::MATeam>>([=](Dao d) { return d->getTeamById(id); });
}
Future<std::optional<p::MATeam>> MatchAnalysisRepository::getTeamByTeamConfigurationId(Tsid configurationId) {
  return read<std::optional<p::MATeam>>([=](Dao d) { return d->getTeamByTeamConfigurationId(configurationId); });
}

namespace {
Future<p::MATeam> storeTeam(MatchAnalysisRepository* self, std::optional<Tsid> logo, Tsid configuration,
                            std::string name, p::TeamSourceType source) {
  return self->writeNew<p::MATeam>([=](Dao d, Tsid id) { return d->insertTeam(id, logo, configuration, name, source); },
                                            ofRow<p::MATeam>(kTeams, kInsert));
}
Future<p::MAPlayer> storePlayer(MatchAnalysisRepository* self, std::optional<std::string> position,
                                std::int64_t number, std::string name, std::optional<Tsid> photo, Tsid team) {
  return self->writeNew<p::MAPlayer>(
      [=](Dao d, Tsid id) { return d->insertPlayer(position, id, number, name, photo, team); },
      ofRow<p::MAPlayer>(kPlayers, kInsert));
}
}  // namespace

Future<p::MATeam> MatchAnalysisRepository::insertTeam(std::optional<Tsid> logoReferenceId, Tsid configurationId,
                                                      std::string name, p::TeamSourceType sourceType) {
  return storeTeam(this, logoReferenceId, configurationId, std::move(name), sourceType);
}
Future<std::optional<p::MATeam>> MatchAnalysisRepository::updateTeamNameAndLogo(
    Tsid id, std::optional<core::Wrapped<Tsid>> logo, std::optional<std::string> name) {
  return write<std::optional<p::MATeam>>([=](Dao d) { return d->updateTeamNameAndLogo(id, logo, name); },
                                         ofOptionalRow<p::MATeam>(kTeams, kUpdate));
}
Future<std::optional<p::MATeam>> MatchAnalysisRepository::deleteTeamById(Tsid id) {
  return write<std::optional<p::MATeam>>([=](Dao d) { return d->deleteTeamById(id); },
                                         ofOptionalRow<p::MATeam>(kTeams, kDelete));
}
Future<std::optional<p::MAPlayer>> MatchAnalysisRepository::getPlayerById(Tsid id) {
  return read<std::optional<p::MAPlayer>>([=](Dao d) { return d->getPlayerById(id); });
}
Future<std::vector<p::MAPlayer>> MatchAnalysisRepository::getPlayersByTeamId(Tsid teamId) {
  return read<std::vector<p::MAPlayer>>([=](Dao d) { return d->getPlayersByTeamId(teamId); });
}
Future<p::MAPlayer> MatchAnalysisRepository::insertPlayer(std::optional<std::string> fieldPosition,
                                                          std::int64_t jerseyNumber, std::string name,
                                                          std::optional<Tsid> photoReferenceId, Tsid teamId) {
  return storePlayer(this, std::move(fieldPosition), jerseyNumber, std::move(name), photoReferenceId, teamId);
}
Future<std::optional<p::MAPlayer>> MatchAnalysisRepository::updatePlayer(std::optional<std::string> fieldPosition,
                                                                         Tsid id, std::int64_t jerseyNumber,
                                                                         std::string name,
                                                                         std::optional<core::Wrapped<Tsid>> photo) {
  return write<std::optional<p::MAPlayer>>(
      [=](Dao d) { return d->updatePlayer(fieldPosition, id, jerseyNumber, name, photo); },
      ofOptionalRow<p::MAPlayer>(kPlayers, kUpdate));
}
Future<std::optional<p::MAPlayer>> MatchAnalysisRepository::deletePlayerById(Tsid id) {
  return write<std::optional<p::MAPlayer>>([=](Dao d) { return d->deletePlayerById(id); },
                                           ofOptionalRow<p::MAPlayer>(kPlayers, kDelete));
}

// ---- configurations, field players, field, markings ------------------------------------------------------------------

Future<std::optional<p::TeamConfiguration>> MatchAnalysisRepository::getTeamConfigurationById(Tsid id) {
  return read<std::optional<p::TeamConfiguration>>([=](Dao d) { return d->getTeamConfigurationById(id); });
}
Future<std::vector<p::TeamConfiguration>> MatchAnalysisRepository::getTeamsConfigurationByProjectId(Tsid projectId) {
  return read<std::vector<p::TeamConfiguration>>([=](Dao d) { return d->getTeamsConfigurationByProjectId(projectId); });
}

namespace {
Future<p::TeamConfiguration> storeConfiguration(MatchAnalysisRepository* self, Tsid project, p::TeamSide side) {
  return self->writeNew<p::TeamConfiguration>(
      [=](Dao d, Tsid id) { return d->insertTeamConfiguration(id, project, side); },
      ofProjectRow<p::TeamConfiguration>(kConfigurations, kInsert));
}
Future<p::FieldPlayer> storeFieldPlayer(MatchAnalysisRepository* self, Tsid player, p::Offset position,
                                        Tsid configuration) {
  return self->writeNew<p::FieldPlayer>(
      [=](Dao d, Tsid id) { return d->insertFieldPlayer(id, configuration, player, position); },
      ofRow<p::FieldPlayer>(kFieldPlayers, kInsert));
}
Future<p::ProjectField> storeProjectField(MatchAnalysisRepository* self, Tsid project) {
  return self->writeNew<p::ProjectField>([=](Dao d, Tsid id) { return d->insertProjectField(id, project); },
                                                  ofProjectRow<p::ProjectField>(kFields, kInsert));
}
Future<p::Marking> storeMarking(MatchAnalysisRepository* self, p::MarkingValues values) {
  return self->writeNew<p::Marking>(
      [values](Dao d, Tsid id) {
        auto row = values;
        row.id = id;
        return d->insertMarking(std::move(row));
      },
      ofRow<p::Marking>(kMarkings, kInsert));
}
Future<p::TemplateMarking> storeTemplateMarking(MatchAnalysisRepository* self, p::MarkingValues values) {
  return self->writeNew<p::TemplateMarking>(
      [values](Dao d, Tsid id) {
        auto row = values;
        row.id = id;
        return d->insertTemplateMarking(std::move(row));
      },
      ofRow<p::TemplateMarking>(kTemplateMarkings, kInsert));
}
Future<p::TemplateField> storeTemplateField(MatchAnalysisRepository* self, std::string name, Tsid owner, double depth,
                                            double width) {
  return self->insertNewWithCoordinate<p::TemplateField>(
      kTemplateFieldType, [=](Dao d, Tsid id) { return d->insertTemplateField(depth, id, name, owner, width); },
      ofRow<p::TemplateField>(kTemplateFields, kInsert));
}
}  // namespace

Future<p::TeamConfiguration> MatchAnalysisRepository::insertTeamConfiguration(Tsid projectId, p::TeamSide side) {
  return storeConfiguration(this, projectId, side);
}
Future<std::optional<p::TeamConfiguration>> MatchAnalysisRepository::updateTeamConfigurationMarkingsOrigin(
    Tsid id, p::MarkingsConfigurationOrigin origin) {
  return write<std::optional<p::TeamConfiguration>>(
      [=](Dao d) { return d->updateTeamConfigurationMarkingsOrigin(id, origin); },
      ofOptionalProjectRow<p::TeamConfiguration>(kConfigurations, kUpdate));
}
Future<p::TeamConfiguration> MatchAnalysisRepository::incrementNumberOfPlayersInField(Tsid id) {
  return write<p::TeamConfiguration>([=](Dao d) { return d->incrementNumberOfPlayersInField(id); },
                                     ofProjectRow<p::TeamConfiguration>(kConfigurations, kUpdate));
}
Future<p::TeamConfiguration> MatchAnalysisRepository::decrementNumberOfPlayersInField(Tsid id) {
  return write<p::TeamConfiguration>([=](Dao d) { return d->decrementNumberOfPlayersInField(id); },
                                     ofProjectRow<p::TeamConfiguration>(kConfigurations, kUpdate));
}
Future<std::optional<p::TeamConfiguration>> MatchAnalysisRepository::resetNumberOfPlayersInField(Tsid id) {
  return write<std::optional<p::TeamConfiguration>>([=](Dao d) { return d->resetNumberOfPlayersInField(id); },
                                                    ofOptionalProjectRow<p::TeamConfiguration>(kConfigurations, kUpdate));
}
Future<std::optional<p::FieldPlayer>> MatchAnalysisRepository::getFieldPlayerById(Tsid id) {
  return read<std::optional<p::FieldPlayer>>([=](Dao d) { return d->getFieldPlayerById(id); });
}
Future<std::optional<p::FieldPlayer>> MatchAnalysisRepository::getFieldPlayerByPlayerId(Tsid playerId) {
  return read<std::optional<p::FieldPlayer>>([=](Dao d) { return d->getFieldPlayerByPlayerId(playerId); });
}
Future<std::vector<p::FieldPlayer>> MatchAnalysisRepository::getFieldPlayersByTeamConfiguration(Tsid configurationId) {
  return read<std::vector<p::FieldPlayer>>(
      [=](Dao d) { return d->getFieldPlayersByTeamConfigurationId(configurationId); });
}
Future<p::FieldPlayer> MatchAnalysisRepository::insertFieldPlayer(Tsid playerId, p::Offset position, Tsid configurationId) {
  return storeFieldPlayer(this, playerId, position, configurationId);
}
Future<std::optional<p::FieldPlayer>> MatchAnalysisRepository::updateFieldPlayer(Tsid id, std::optional<Tsid> playerId,
                                                                                 std::optional<p::Offset> position) {
  return write<std::optional<p::FieldPlayer>>([=](Dao d) { return d->updateFieldPlayer(id, playerId, position); },
                                              ofOptionalRow<p::FieldPlayer>(kFieldPlayers, kUpdate));
}
Future<std::int64_t> MatchAnalysisRepository::deleteFieldPlayer(Tsid id) {
  return write<std::int64_t>([=](Dao d) { return d->deleteFieldPlayer(id); }, [id](const std::int64_t& n) {
    return n > 0 ? std::vector<WriteNotice>{{kFieldPlayers, kDelete, id, {}, {}}} : std::vector<WriteNotice>{};
  });
}
Future<std::optional<p::ProjectField>> MatchAnalysisRepository::getProjectFieldByMAProjectId(Tsid projectId) {
  return read<std::optional<p::ProjectField>>([=](Dao d) { return d->getProjectFieldByMAProjectId(projectId); });
}
Future<p::ProjectField> MatchAnalysisRepository::insertProjectField(Tsid projectId) {
  return storeProjectField(this, projectId);
}
Future<std::optional<p::ProjectField>> MatchAnalysisRepository::updateProjectField(Tsid id, double depth, double width) {
  return write<std::optional<p::ProjectField>>([=](Dao d) { return d->updateProjectField(id, depth, width); },
                                               ofOptionalProjectRow<p::ProjectField>(kFields, kUpdate));
}
Future<std::vector<p::Marking>> MatchAnalysisRepository::getMarkingsByTeamConfigurationId(Tsid configurationId) {
  return read<std::vector<p::Marking>>([=](Dao d) { return d->getMarkingsByTeamConfigurationId(configurationId); });
}
Future<std::optional<p::Marking>> MatchAnalysisRepository::getMarkingById(Tsid id) {
  return read<std::optional<p::Marking>>([=](Dao d) { return d->getMarkingById(id); });
}
Future<p::Marking> MatchAnalysisRepository::insertMarking(p::MarkingValues values) {
  return storeMarking(this, std::move(values));
}
Future<std::optional<p::Marking>> MatchAnalysisRepository::updateMarkingPosition(Tsid id, double position) {
  return write<std::optional<p::Marking>>([=](Dao d) { return d->updateMarkingPosition(id, position); },
                                          ofOptionalRow<p::Marking>(kMarkings, kUpdate));
}
Future<std::optional<p::Marking>> MatchAnalysisRepository::updateMarkingSidesNames(Tsid id, p::MarkingSidesNames names) {
  return write<std::optional<p::Marking>>([=](Dao d) { return d->updateMarkingSidesNames(id, names); },
                                          ofOptionalRow<p::Marking>(kMarkings, kUpdate));
}
Future<std::optional<p::Marking>> MatchAnalysisRepository::deleteMarking(Tsid id) {
  return write<std::optional<p::Marking>>([=](Dao d) { return d->deleteMarking(id); },
                                          ofOptionalRow<p::Marking>(kMarkings, kDelete));
}
Future<std::vector<p::Marking>> MatchAnalysisRepository::deleteMarkingsByTeamConfiguration(Tsid configurationId) {
  return write<std::vector<p::Marking>>([=](Dao d) { return d->deleteMarkingsByTeamConfiguration(configurationId); },
                                        ofRows<p::Marking>(kMarkings, kDelete));
}
Future<std::vector<p::TemplateField>> MatchAnalysisRepository::getAllTemplateFields() {
  return read<std::vector<p::TemplateField>>([](Dao d) { return d->getAllTemplateFields(); });
}
Future<std::optional<p::TemplateField>> MatchAnalysisRepository::getTemplateFieldById(Tsid id) {
  return read<std::optional<p::TemplateField>>([=](Dao d) { return d->getTemplateFieldById(id); });
}
Future<p::TemplateField> MatchAnalysisRepository::insertTemplateField(std::string name, Tsid ownerId, double depth,
                                                                      double width) {
  return storeTemplateField(this, std::move(name), ownerId, depth, width);
}
Future<std::vector<p::TemplateMarking>> MatchAnalysisRepository::getTemplateMarkingsByTemplateFieldId(Tsid templateFieldId) {
  return read<std::vector<p::TemplateMarking>>(
      [=](Dao d) { return d->getTemplateMarkingsByTemplateFieldId(templateFieldId); });
}
Future<p::TemplateMarking> MatchAnalysisRepository::insertTemplateMarking(p::MarkingValues values) {
  return storeTemplateMarking(this, std::move(values));
}

// ---- presentations ------------------------------------------------------------------------------------------------

namespace {
Future<p::Presentation> storePresentation(MatchAnalysisRepository* self, Tsid project) {
  return self->writeNew<p::Presentation>([=](Dao d, Tsid id) { return d->insertPresentation(id, project); },
                                                  ofProjectRow<p::Presentation>(kPresentations, kInsert));
}
Future<p::PresentationVideoCut> storePresentationCut(MatchAnalysisRepository* self, Tsid presentation,
                                                     std::int64_t order, Tsid cut) {
  return self->writeNew<p::PresentationVideoCut>(
      [=](Dao d, Tsid id) { return d->insertPresentationVideoCut(id, presentation, order, cut); },
      ofCutRow<p::PresentationVideoCut>(kPresentationCuts, kInsert));
}
}  // namespace

Future<p::Presentation> MatchAnalysisRepository::insertPresentation(Tsid projectId) {
  return storePresentation(this, projectId);
}
Future<std::optional<p::Presentation>> MatchAnalysisRepository::getPresentationByProjectId(Tsid projectId) {
  return read<std::optional<p::Presentation>>([=](Dao d) { return d->getPresentationByProjectId(projectId); });
}
Future<std::optional<p::Presentation>> MatchAnalysisRepository::getPresentationById(Tsid id) {
  return read<std::optional<p::Presentation>>([=](Dao d) { return d->getPresentationById(id); });
}
Future<std::optional<p::PresentationVideoCut>> MatchAnalysisRepository::getPresentationVideoCutById(Tsid id) {
  return read<std::optional<p::PresentationVideoCut>>([=](Dao d) { return d->getPresentationVideoCutById(id); });
}
Future<std::vector<p::PresentationVideoCut>> MatchAnalysisRepository::getPresentationVideoCutsByPresentationId(
    Tsid presentationId) {
  return read<std::vector<p::PresentationVideoCut>>(
      [=](Dao d) { return d->getPresentationVideoCutsByPresentationId(presentationId); });
}
Future<std::vector<p::PresentationVideoCut>> MatchAnalysisRepository::getPresentationVideoCutsByProjectId(Tsid projectId) {
  return read<std::vector<p::PresentationVideoCut>>(
      [=](Dao d) { return d->getPresentationVideoCutsByProjectId(projectId); });
}
Future<std::optional<p::PresentationVideoCut>> MatchAnalysisRepository::getPresentationVideoCutByVideoCutId(Tsid cutId) {
  return read<std::optional<p::PresentationVideoCut>>(
      [=](Dao d) { return d->getPresentationVideoCutByVideoCutId(cutId); });
}
Future<p::PresentationVideoCut> MatchAnalysisRepository::insertVideoCutToPresentation(Tsid presentationId,
                                                                                    std::int64_t order, Tsid cutId) {
  return storePresentationCut(this, presentationId, order, cutId);
}
Future<std::optional<p::Presentation>> MatchAnalysisRepository::updatePresentationPosition(Tsid id,
                                                                                         std::optional<Duration> position) {
  return write<std::optional<p::Presentation>>([=](Dao d) { return d->updatePresentationPosition(id, position); },
                                               ofOptionalProjectRow<p::Presentation>(kPresentations, kUpdate));
}
Future<std::vector<p::PresentationVideoCut>> MatchAnalysisRepository::updatePresentationVideoCutOrders(
    std::vector<std::pair<Tsid, std::int64_t>> orders) {
  return write<std::vector<p::PresentationVideoCut>>(
      [=](Dao d) { return d->updatePresentationVideoCutOrders(orders); },
      [](const std::vector<p::PresentationVideoCut>& rows) {
        std::vector<WriteNotice> out;
        for (const auto& r : rows) out.push_back({kPresentationCuts, kUpdate, r.id, {}, r.videoCutId});
        return out;
      });
}
Future<std::optional<p::PresentationVideoCut>> MatchAnalysisRepository::deletePresentationVideoCutById(Tsid id) {
  return write<std::optional<p::PresentationVideoCut>>(
      [=](Dao d) { return d->deletePresentationVideoCutById(id); },
      [](const std::optional<p::PresentationVideoCut>& r) {
        // The cut may be gone with it; the row names itself only.
        return r ? std::vector<WriteNotice>{{kPresentationCuts, kDelete, r->id, {}, {}}} : std::vector<WriteNotice>{};
      });
}

// ---- presentation saves -------------------------------------------------------------------------------------------

namespace {
Future<p::PresentationSave> storeSave(MatchAnalysisRepository* self, bool description, Duration duration,
                                      std::string name, Tsid owner, Tsid project, p::PresentationSaveType type) {
  p::NewPresentationSave values;
  values.containsDescription = description;
  values.metadata.duration = duration;
  values.name = std::move(name);
  values.ownerId = owner;
  values.maProjectId = project;
  values.type = type;
  return self->insertNewWithCoordinate<p::PresentationSave>(
      kPresentationSaveType,
      [values](Dao d, Tsid id) {
        auto row = values;
        row.id = id;
        return d->insertPresentationSave(std::move(row));
      },
      ofProjectRow<p::PresentationSave>(kSaves, kInsert));
}
Future<p::PresentationSaveVideoCut> storeSaveCut(MatchAnalysisRepository* self, Tsid reference,
                                                 p::PresentationSaveVideoCutMetadata metadata, Tsid save) {
  return self->writeNew<p::PresentationSaveVideoCut>(
      [=](Dao d, Tsid id) { return d->insertPresentationSaveVideoCut(reference, metadata, save, id); },
      ofRow<p::PresentationSaveVideoCut>(kSaveCuts, kInsert));
}
}  // namespace

Future<p::PresentationSave> MatchAnalysisRepository::insertPresentationSave(bool containsDescription, Duration duration,
                                                                            std::string name, Tsid ownerId,
                                                                            Tsid projectId,
                                                                            p::PresentationSaveType type) {
  return storeSave(this, containsDescription, duration, std::move(name), ownerId, projectId, type);
}
Future<std::optional<p::PresentationSave>> MatchAnalysisRepository::updatePresentationSaveProjectReferenceId(
    Tsid id, Tsid referenceId) {
  return write<std::optional<p::PresentationSave>>(
      [=](Dao d) { return d->updatePresentationSaveProjectReferenceId(id, referenceId); },
      ofOptionalProjectRow<p::PresentationSave>(kSaves, kUpdate));
}
Future<p::PresentationSaveVideoCut> MatchAnalysisRepository::insertPresentationSaveVideoCut(
    Tsid assetReferenceId, p::PresentationSaveVideoCutMetadata metadata, Tsid saveId) {
  return storeSaveCut(this, assetReferenceId, std::move(metadata), saveId);
}
Future<std::optional<p::PresentationSave>> MatchAnalysisRepository::getPresentationSaveById(Tsid id, bool activeOnly) {
  return read<std::optional<p::PresentationSave>>([=](Dao d) { return d->getPresentationSaveById(id, activeOnly); });
}
Future<std::vector<p::PresentationSave>> MatchAnalysisRepository::getPresentationSavesByProjectId(
    Tsid projectId, std::optional<p::PresentationSaveType> type) {
  return read<std::vector<p::PresentationSave>>(
      [=](Dao d) { return d->getPresentationSavesByProjectId(projectId, type); });
}
Future<std::vector<p::PresentationSave>> MatchAnalysisRepository::getAllPresentationSaves() {
  return read<std::vector<p::PresentationSave>>([](Dao d) { return d->getAllPresentationSaves(); });
}
Future<std::vector<p::PresentationSaveVideoCut>> MatchAnalysisRepository::getPresentationSaveVideoCuts(Tsid saveId) {
  return read<std::vector<p::PresentationSaveVideoCut>>([=](Dao d) { return d->getPresentationSaveVideoCuts(saveId); });
}
Future<std::vector<p::PresentationSave>> MatchAnalysisRepository::deletePresentationSaveBySaveType(
    Tsid projectId, p::PresentationSaveType type) {
  return write<std::vector<p::PresentationSave>>(
      [=](Dao d) { return d->deletePresentationSaveBySaveType(projectId, type); },
      [](const std::vector<p::PresentationSave>& rows) {
        std::vector<WriteNotice> out;
        for (const auto& r : rows) out.push_back({kSaves, kUpdate, r.id, r.maProjectId, {}});
        return out;
      });
}
Future<std::optional<p::PresentationSave>> MatchAnalysisRepository::deletePresentationSave(Tsid id) {
  return removeChecked<std::optional<p::PresentationSave>>(id, [=](Dao d) { return d->deletePresentationSave(id); },
                                                           ofOptionalProjectRow<p::PresentationSave>(kSaves, kUpdate));
}

}  // namespace veltra::match_analysis
