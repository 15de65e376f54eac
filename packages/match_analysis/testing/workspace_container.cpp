#include "veltra/match_analysis/testing/workspace_container.h"

namespace veltra::match_analysis::testing {

Future<std::optional<AssetLocation>> GatedMedia::locate(Tsid coordinate, std::function<void(double)> progress) {
  if (!held.count(coordinate)) return real(coordinate);
  auto& slot = waiting[coordinate];
  slot.second = std::move(progress);
  return slot.first.future();
}

void GatedMedia::report(Tsid coordinate, double fraction) { waiting.at(coordinate).second(fraction); }

void GatedMedia::release(Tsid coordinate, std::optional<AssetLocation> location) {
  held.erase(coordinate);
  auto slot = std::move(waiting.at(coordinate));
  waiting.erase(coordinate);
  slot.first.complete(std::move(location));
}

WorkspaceContainer::WorkspaceContainer() = default;

WorkspaceContainer::~WorkspaceContainer() {
  if (bloc) {
    {
      async::Loop::Scope scope(host.loop);
      bloc->close().ignore();
      subscription.cancel().ignore();
    }
    // Handlers still waiting for the database (each holds the container) finish while the window they read is
    // still there.
    drainWhile([this] { return bloc.use_count() > 1; });
    // What they started ends too; nothing is asserted any more, so a short quiet is enough.
    settle(std::chrono::milliseconds(20));
    bloc.reset();
  }
}

void WorkspaceContainer::open(const MAProjectDto& project) {
  async::Loop::Scope scope(host.loop);
  auto ma_ = ma;
  media.real = [ma_](Tsid c) { return ma_->getAssetLocation(c, {}); };
  bloc = std::make_shared<MAProjectManagementBloc>(
      ma, ma->projectTags(), project, projectCoordinate(project.id),
      [this](Tsid c, std::function<void(double)> progress) { return media.locate(c, std::move(progress)); });
  subscription = bloc->stream().listen([this](MAProjectManagementState s) { states.push_back(std::move(s)); });
  bloc->send(LoadFirstVideo{});
}

std::vector<std::string> WorkspaceContainer::cutNames() const {
  std::vector<std::string> out;
  for (const auto& c : model().videoCutsList()) out.push_back(c->name());
  return out;
}

std::vector<VideoCutDto> WorkspaceContainer::storedCuts(Tsid projectId) {
  return run([&] { return ma->getProjectVideoCuts(projectId); });
}

AddVideoCut WorkspaceContainer::cutAt(Duration start, Duration end) {
  AddVideoCut e;
  e.start = start;
  e.end = end;
  return e;
}

UpdateSyncEvent WorkspaceContainer::notice(const std::string& table, persistence::TableUpdateAction action) {
  UpdateSyncEvent e;
  e.tableUpdateEventData = persistence::TableUpdateEventData::forTable(table, action, {});
  return e;
}

Tsid WorkspaceContainer::tagOf(const std::string& name) { return newTag(name).artifactCoordinateId; }

void WorkspaceContainer::openWithTagList(std::optional<Tsid> asset) {
  auto templates = ma->templateTags();
  Tsid list = run([&] { return templates->createMATemplateTagsHierarchy("Match tags"); }).id;
  run([&] { return templates->createVideoCutTagHierarchy(0xFF1E88E5, std::nullopt, list, list, 500ms, 1s, tagOf("Goal")); });
  run([&] { return templates->createVideoCutTagHierarchy(0xFF43A047, std::nullopt, list, list, 0s, 0s, tagOf("Press")); });
  auto attack =
      run([&] { return templates->createVideoCutTagHierarchy(0xFFE53935, std::nullopt, list, list, 0s, 0s, tagOf("Attack")); });
  Tsid tree = attack.tagHierarchy.artifactCoordinateId;
  Tsid root = attack.videoCutTags.at(0).id;
  run([&] { return templates->addVideoCutTag(std::nullopt, list, 0, root, 300ms, 200ms, tagOf("Cross"), tree, attack.id); });
  run([&] { return templates->addVideoCutTag(std::nullopt, list, 1, root, 0s, 0s, tagOf("Shot"), tree, attack.id); });
  project = newProject();
  run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, list); });
  file = newVideo(project.id, asset ? *asset : importedAsset(), "Match");
  open(project);
  until([&] { return state().stage == WorkspaceStage::playVideo && model().hierarchy(); }, "the project with its tags");
}

}  // namespace veltra::match_analysis::testing
