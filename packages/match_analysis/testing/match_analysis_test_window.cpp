#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis::testing {

Future<std::optional<std::string>> CountingThumbnails::generateThumbnail(std::string out, std::int64_t position,
                                                                         std::string video) {
  ++calls;
  return inner->generateThumbnail(std::move(out), position, std::move(video));
}

MatchAnalysisTestWindow::MatchAnalysisTestWindow() {
  tools = std::make_shared<assets_manager::FfmpegTools>(platform::process::Program::find("ffmpeg"),
                                                        platform::process::Program::find("ffprobe"));
  makeService(tools, tools);
  counting = std::make_shared<CountingThumbnails>(tools);
  thumbnails = counting;
  repository = std::make_shared<MatchAnalysisRepository>(host.logged, ids, &locator, host.broker);
  tagsRepository = std::make_shared<MatchAnalysisTagsRepository>(host.logged, ids, &locator, host.broker);
  tagsService = std::make_shared<tags::TagsServicePublic>(service);
  MatchAnalysisServicePrivate::Dependencies deps;
  deps.repository = repository;
  deps.tagsRepository = tagsRepository;
  auto refs = references;
  deps.references = [refs] { return refs; };
  deps.assets = [this] { return std::static_pointer_cast<assets_manager::AssetsManagerServiceInterface>(assetsPublic()); };
  deps.thumbnails = [this] { return thumbnails; };
  deps.tags = tagsService;
  deps.currentUserId = [this] { return user; };
  deps.configuredLocale = [this] { return configuredLocale; };
  auto base = userFolder;
  deps.userBaseDir = [base] { return Future<std::string>::value(base); };
  deps.confirm = [this](core::ViewContext*, std::string, std::string) { return Future<bool>::value(confirmAnswer); };
  deps.openProject = [this](core::ViewContext*, Tsid id) {
    opened.push_back(id);
    return Future<void>::value();
  };
  ma = std::make_shared<MatchAnalysisServicePrivate>(std::move(deps));
  // As in the application: references from the module's own artifacts are judged by the module.
  registerServices(locator, [this] { return ma; });
}

MatchAnalysisTestWindow::~MatchAnalysisTestWindow() {
  try {
    run([&] { return host.connections->closeDatabases(); });
  } catch (...) {
  }
  locator.reset();
}

std::shared_ptr<assets_manager::AssetsManagerService> MatchAnalysisTestWindow::assetsPublic() {
  if (!assetsFace) assetsFace = std::make_shared<assets_manager::AssetsManagerService>(assets);
  return assetsFace;
}

MatchAnalysisTestWindow::ImportedFile MatchAnalysisTestWindow::importedFile(const std::string& kind, const std::string& name) {
  auto update = importOne(pick(MediaFixtures::get().path(kind), name));
  if (update.errorMessage || !update.newAsset) throw std::runtime_error("import failed: " + update.errorMessage.value_or(""));
  auto coordinate = run([&] { return assets->getArtifactCoordinate(update.newAsset->id); });
  if (!coordinate) throw std::runtime_error("imported asset without coordinate");
  return {*update.newAsset, coordinate->id};
}

Tsid MatchAnalysisTestWindow::importedAsset(const std::string& kind, const std::string& name) {
  return importedFile(kind, name).coordinate;
}

MAProjectDto MatchAnalysisTestWindow::newProject(const std::string& name) {
  return run([&] { return ma->createProject(core::DateTime(std::chrono::microseconds(1'700'000'000'000'000)), name); });
}

Tsid MatchAnalysisTestWindow::projectCoordinate(Tsid projectId) {
  auto c = run([&] { return ma->getArtifactCoordinateByArtifactId(projectId, kProjectType); });
  if (!c) throw std::runtime_error("project without coordinate");
  return c->id;
}

VideoFileDto MatchAnalysisTestWindow::newVideo(Tsid projectId, Tsid asset, const std::string& name) {
  std::vector<VideoToAdd> videos{{asset, {}, name}};
  auto files = run([&] { return ma->addVideoFilesToProject(projectId, videos); });
  if (files.size() != 1) throw std::runtime_error("video not added");
  return files[0];
}

VideoCutDto MatchAnalysisTestWindow::newCut(Tsid projectId, Tsid fileId, std::chrono::seconds from,
                                            std::chrono::seconds to, std::optional<Tsid> player,
                                            std::optional<Tsid> team, const std::string& name) {
  return run([&] {
           return ma->addVideoCut(core::DateTime(std::chrono::microseconds(1'700'000'000'000'000)), to, name,
                                  projectId, from, fileId, player, team);
         }).videoCut;
}

Annotation MatchAnalysisTestWindow::annotation(Tsid cut, std::int64_t order, p::AnnotationType type,
                                               std::chrono::milliseconds from, std::chrono::milliseconds to) {
  Annotation a;
  a.id = idSource.next();
  a.name = "a" + std::to_string(order);
  a.startDuration = from;
  a.endDuration = to;
  a.metadata = p::JsonObject(nlohmann::ordered_json{{"order", order}});
  a.type = type;
  a.timelineOrder = order;
  a.videoCutId = cut;
  return run([&] { return ma->addAnnotation(a); });
}

void MatchAnalysisTestWindow::pumpWindowsUntil(bool (*done)(const void*), const void* context) {
  std::vector<platform::async::Loop*> loops;
  for (auto* w : all()) loops.push_back(&w->loop);
  persistence::testing::pumpLoops(loops, done, context, std::chrono::seconds(20));
}

}  // namespace veltra::match_analysis::testing
