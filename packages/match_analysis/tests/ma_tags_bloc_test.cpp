// The tag-list container on a real encrypted file: list names, template editing with its refusals (same root
// twice, blank names, the same tag as inverse), the project list locked by its first cut, template lists of another
// user, and what table updates do to an open list.

#include <gtest/gtest.h>

#include "container_on_window.h"
#include "veltra/match_analysis/ma_tag_hierarchy/ma_tags_bloc.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
namespace p = persistence;

MATagsHierarchyDto listOf(std::uint64_t id, std::string name, std::optional<Tsid> project = std::nullopt) {
  MATagsHierarchyDto list;
  list.id = Tsid(id);
  list.name = std::move(name);
  list.maProjectId = project;
  return list;
}
std::vector<std::string> namesOf(const MATagsBlocModel& model) {
  std::vector<std::string> out;
  for (const auto& list : model.hierarchiesList()) out.push_back(list.name);
  return out;
}

TEST(MATagsModel, ListsKeepTheirPlacesTheOpenOneFollowsAndMessagesLiveInOneModel) {
  auto model = MATagsBlocModel(Tsid(9)).setHierarchies({listOf(1, "Project", Tsid(9)), listOf(2, "A"), listOf(3, "B")});
  model = model.selectHierarchy(listOf(2, "A"));
  // Replacing a list keeps its place and, by id, the open list.
  auto renamed = model.upsertHierarchy(listOf(2, "A2"));
  EXPECT_EQ(namesOf(renamed), (std::vector<std::string>{"Project", "A2", "B"}));
  EXPECT_EQ(renamed.hierarchy()->name, "A2");
  // Fresh templates come first, the project list after them; an open template that is gone is closed.
  auto refreshed = model.setTemplateHierarchies({listOf(3, "B"), listOf(4, "C")});
  EXPECT_EQ(namesOf(refreshed), (std::vector<std::string>{"B", "C", "Project"}));
  EXPECT_FALSE(refreshed.hierarchy());
  auto projectOpen = model.selectHierarchy(listOf(1, "Project", Tsid(9))).setTemplateHierarchies({listOf(4, "C")});
  EXPECT_EQ(projectOpen.hierarchy()->name, "Project");
  // A template and the project list may share an id: the kind is part of the key.
  auto twin = model.removeMATagsHierarchy(MATagsHierarchyType::template_, Tsid(1));
  EXPECT_EQ(twin, model);

  auto noted = model.setMessage("Unable to add tag", core::SnackBarType::error);
  EXPECT_TRUE(noted.message());
  EXPECT_EQ(noted.removeMATagsHierarchy(MATagsHierarchyType::template_, Tsid(77)).message(), noted.message())
      << "removing nothing returns the same model";
  EXPECT_FALSE(noted.deselectHierarchy().message()) << "any other change drops the message";
  EXPECT_NE(noted, model.setMessage("Unable to add tag", core::SnackBarType::error)) << "each message is new";
  auto removed = noted.removeMATagsHierarchy(MATagsHierarchyType::template_, Tsid(2));
  EXPECT_FALSE(removed.hierarchy());
  EXPECT_EQ(namesOf(removed), (std::vector<std::string>{"Project", "B"}));
}

AddVideoCutTagHierarchy rootNamed(std::string name, std::optional<VideoCutTagDto> inverse = std::nullopt) {
  AddVideoCutTagHierarchy e;
  e.tagName = std::move(name);
  e.preTime = 2s;
  e.postTime = 3s;
  e.inverseTag = std::move(inverse);
  e.color = p::Color::fromArgb(0xFF1E88E5);
  return e;
}
AddVideoCutTag subTag(std::string name, const VideoCutTagHierarchyDto& tree, VideoCutTagDto parent) {
  AddVideoCutTag e;
  e.tagName = std::move(name);
  e.preTime = 1s;
  e.videoCutTagHierarchyId = tree.id;
  e.parentVideoCutTag = std::move(parent);
  return e;
}

class TagLists : public testing::ContainerOnWindow<MATagsBloc, MATagsState> {
 protected:
  void openFor(Tsid projectId) {
    start(ma, ma->projectTags(), ma->templateTags(), projectId);
    send(LoadTagHierarchies{});
    until([&] { return state().model.loadStatus() == MATagsLoadStatus::ready; }, "the lists");
  }
  const MATagsState& sendUntilStage(auto event, MATagsStage stage) {
    return sendUntil(std::move(event), [stage](const MATagsState& s) { return s.stage == stage; });
  }
  const MATagsHierarchyDto& open() const { return *state().model.hierarchy(); }
  std::string messageText() const {
    return state().model.message() ? state().model.message()->text : std::string("(none)");
  }
  // The root tag's name of each tree, and below it the names of its children.
  std::vector<std::string> shape() const {
    std::vector<std::string> out;
    for (const auto& h : open().videoCutTagHierarchies) {
      auto root = h.tree().root();
      std::string line = root->data.tag.displayName;
      for (const auto& c : root->children) line += " > " + c->data.tag.displayName;
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(TagLists, AProjectWithAListOpensItAndOneWithoutStaysOnTheListsWithNumberedNewOnes) {
  auto bare = newProject("Bare");
  openFor(bare.id);
  EXPECT_EQ(state().stage, MATagsStage::initial);
  const auto& first = sendUntilStage(CreateNewMATagsHierarchy{}, MATagsStage::details);
  EXPECT_TRUE(first.isNewHierarchy);
  EXPECT_EQ(first.model.hierarchy()->name, "Tag list");
  send(DeselectMATagsHierarchy{});
  EXPECT_EQ(sendUntilStage(CreateNewMATagsHierarchy{}, MATagsStage::details).model.hierarchy()->name, "Tag list 1");
  Tsid templateId = open().id;

  auto other = newProject("Listed");
  run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(other.id, templateId); });
  bloc->close().ignore();
  bloc.reset();
  states.clear();
  openFor(other.id);
  EXPECT_EQ(state().stage, MATagsStage::details);
  EXPECT_TRUE(bloc->isProjectHierarchyCurrentlyInEditing());
  EXPECT_EQ(bloc->maProjectId(), std::optional<Tsid>(other.id));
  EXPECT_EQ(state().model.hierarchiesList().size(), 3u);
}

TEST_F(TagLists, ATemplateIsEditedAndItsRefusalsKeepItOpenWithTheirMessage) {
  auto project = newProject();
  openFor(project.id);
  sendUntilStage(CreateNewMATagsHierarchy{}, MATagsStage::details);
  sendUntilStage(rootNamed("Attack"), MATagsStage::addedVideoCutTagHierarchy);
  sendUntilStage(rootNamed("Defence"), MATagsStage::addedVideoCutTagHierarchy);
  EXPECT_EQ(shape(), (std::vector<std::string>{"Attack", "Defence"}));

  struct Refusal {
    const char* what;
    std::function<void()> send;
    std::string message;
  } refusals[] = {
      {"the same root twice", [&] { send(rootNamed(" attack ")); }, "A tag with the same name already exists in the list."},
      {"a blank sub-tag",
       [&] { send(subTag("   ", open().videoCutTagHierarchies[0], open().videoCutTagHierarchies[0].videoCutTags[0])); },
       "Unable to add tag"},
      {"a blank root", [&] { send(rootNamed("  ")); }, "Unable to add video cut tag hierarchy"},
  };
  for (auto& r : refusals) {
    std::size_t before = states.size();
    r.send();
    until([&] { return states.size() > before; }, r.what);
    EXPECT_EQ(state().stage, MATagsStage::details) << r.what;
    EXPECT_EQ(messageText(), r.message) << r.what;
    EXPECT_EQ(shape(), (std::vector<std::string>{"Attack", "Defence"})) << r.what;
  }

  auto attack = open().videoCutTagHierarchies[0];
  VideoCutTagDto root = attack.videoCutTags[0];
  for (const char* name : {"Cross", "Shot", "Dribble"}) {
    sendUntilStage(subTag(name, open().videoCutTagHierarchies[0], root), MATagsStage::addedVideoCutTag);
  }
  EXPECT_EQ(shape(), (std::vector<std::string>{"Attack > Cross > Shot > Dribble", "Defence"}));
  auto tree = open().videoCutTagHierarchies[0].tree();
  auto third = tree.root()->children[2]->data;
  EXPECT_EQ(third.color.toArgb(), getNewVideoCutTagColorByParentColorAndChildrensLength(2, root.color).toArgb()) << "lightened by the children it had";
  EXPECT_EQ(third.preTime, 1s);

  // Only the pre-time: the inverse stays.
  VideoCutTagDto cross = tree.root()->children[0]->data;
  EditVideoCutTag inverse;
  inverse.videoCutTagId = cross.id;
  inverse.videoCutTagHierarchyId = attack.id;
  VideoCutTagDto defence = open().videoCutTagHierarchies[1].videoCutTags[0];
  inverse.inverseTag = [defence]() -> std::optional<VideoCutTagDto> { return defence; };
  sendUntilStage(inverse, MATagsStage::editedVideoCutTag);
  EditVideoCutTag preOnly;
  preOnly.videoCutTagId = cross.id;
  preOnly.videoCutTagHierarchyId = attack.id;
  preOnly.preTime = 4s;
  sendUntilStage(preOnly, MATagsStage::editedVideoCutTag);
  auto edited = open().videoCutTagHierarchies[0].tree().root()->children[0]->data;
  EXPECT_EQ(edited.preTime, 4s);
  ASSERT_TRUE(edited.inverseTag);
  EXPECT_EQ(edited.inverseTag->id, defence.id);
  EditVideoCutTag itself = preOnly;
  itself.inverseTag = [edited]() -> std::optional<VideoCutTagDto> { return edited; };
  sendUntilStage(itself, MATagsStage::details);
  EXPECT_EQ(messageText(), "Cannot select the same tag as inverse.");

  DeleteVideoCutTag dropShot;
  dropShot.videoCutTag = open().videoCutTagHierarchies[0].tree().root()->children[1]->data;
  dropShot.videoCutTagHierarchyId = attack.id;
  sendUntilStage(dropShot, MATagsStage::deletedVideoCutTag);
  EXPECT_EQ(shape(), (std::vector<std::string>{"Attack > Cross > Dribble", "Defence"}));
  DeleteVideoCutTagHierarchy dropAttack;
  dropAttack.videoCutTagHierarchy = open().videoCutTagHierarchies[0];
  sendUntilStage(dropAttack, MATagsStage::deletedVideoCutTagHierarchy);
  EXPECT_EQ(shape().size(), 3u) << "each child of the root becomes a tree of its own";

  EditMATagsHierarchyName name;
  name.name = "Match tags";
  sendForNext(name);
  EXPECT_EQ(open().name, "Match tags");
  auto stored = run([&] { return ma->templateTags()->getAllTemplateMATagsHierarchies(); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "Match tags");
}

TEST_F(TagLists, TheProjectListIsLockedByACutAndAnotherUsersTemplateIsNotChanged) {
  auto project = newProject();
  user = Tsid(555);
  auto theirs = run([&] { return ma->templateTags()->createMATemplateTagsHierarchy("Theirs"); });
  user = Tsid(persistence::testing::kUser);
  run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, theirs.id); });
  newCut(project.id, newVideo(project.id, importedAsset()).id, 1s, 2s);
  openFor(project.id);
  ASSERT_TRUE(bloc->isProjectHierarchyCurrentlyInEditing());

  DeleteMATagsHierarchy dropProjectList;
  dropProjectList.hierarchy = open();
  sendForNext(dropProjectList);
  EXPECT_EQ(messageText(), "The project tag list cannot be modified after creating the first cut.");
  EXPECT_EQ(state().model.hierarchiesList().size(), 2u);

  send(DeselectMATagsHierarchy{});
  MATagsHierarchyDetailsEvent openTheirs;
  openTheirs.hierarchy = *state().model.find(HierarchyId{theirs.id, MATagsHierarchyType::template_});
  sendUntilStage(openTheirs, MATagsStage::details);
  EditMATagsHierarchyName name;
  name.name = "Mine now";
  sendForNext(name);
  EXPECT_EQ(messageText(), "You are not allowed to change this tag list.");
  DeleteMATagsHierarchy dropTheirs;
  dropTheirs.hierarchy = open();
  sendForNext(dropTheirs);
  EXPECT_EQ(messageText(), "You are not allowed to change this tag list.");
  auto stored = run([&] { return ma->templateTags()->getAllTemplateMATagsHierarchies(); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "Theirs");
}

TEST_F(TagLists, TableUpdatesRefreshTheOpenListOrCloseItWhenItWentElsewhere) {
  auto project = newProject();
  auto templates = ma->templateTags();
  auto base = run([&] { return templates->createMATemplateTagsHierarchy("Base"); });
  run([&] { return ma->setProjectHierarchyFromTemplateHierarchy(project.id, base.id); });
  openFor(project.id);
  Tsid projectListId = open().id;

  // A template changed elsewhere: the project list stays open and now comes after the templates.
  run([&] { return templates->createMATemplateTagsHierarchy("Later"); });
  MATagsSyncEvent templatesChanged;
  templatesChanged.tableUpdate = p::TableUpdateEventData::forTable("match_analysis__ma_template_tags_hierarchies",
                                                                   p::TableUpdateAction::insert, {});
  sendForNext(templatesChanged);
  EXPECT_EQ(state().stage, MATagsStage::details);
  EXPECT_EQ(open().id, projectListId);
  EXPECT_EQ(namesOf(state().model), (std::vector<std::string>{"Base", "Later", "Base"}));
  EXPECT_EQ(state().model.hierarchiesList().back().maProjectId, std::optional<Tsid>(project.id));

  // The project list deleted elsewhere: back to the lists, with the message.
  run([&] { return ma->projectTags()->deleteMAProjectTagsHierarchy(projectListId); });
  MATagsSyncEvent projectChanged;
  projectChanged.tableUpdate = p::TableUpdateEventData::forTable("match_analysis__ma_project_ma_tags_hierarchies",
                                                                 p::TableUpdateAction::update, {});
  const auto& gone = sendUntilStage(projectChanged, MATagsStage::initial);
  EXPECT_EQ(gone.model.message()->text, "The project tag list was deleted. Associate one to the project.");

  // An open template deleted elsewhere, seen through a database update: back to the lists.
  MATagsHierarchyDetailsEvent openLater;
  openLater.hierarchy = state().model.hierarchiesList().back();
  sendUntilStage(openLater, MATagsStage::details);
  run([&] { return templates->deleteMATemplateTagsHierarchy(openLater.hierarchy.id); });
  const auto& closed = sendUntilStage(MATagsSyncEvent{}, MATagsStage::initial);
  EXPECT_FALSE(closed.model.hierarchy());
  EXPECT_EQ(namesOf(closed.model), (std::vector<std::string>{"Base"}));
}

}  // namespace
}  // namespace veltra::match_analysis
