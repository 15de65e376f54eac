// The service's own guard of every change to a project, on a real encrypted file: whoever calls, a change is made
// only for the project's owner, those the users module lets edit it and the administrator; anyone else is refused
// before anything is stored.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/match_analysis/tags_services.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"

namespace veltra::match_analysis {
namespace project_write_rights {

using namespace std::chrono_literals;
using testing::MatchAnalysisTestWindow;
namespace p = persistence;

constexpr std::int64_t kViewer = 777;
constexpr std::int64_t kEditor = 778;
constexpr std::int64_t kStranger = 779;

class ProjectWriteRights : public MatchAnalysisTestWindow {
 protected:
  ProjectWriteRights() {
    sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name, external_id) VALUES "
        "(777, 'eva@club.test', 'Eva', 'Lima', 'subject-777'), (778, 'rui@club.test', 'Rui', 'Sousa', 'subject-778'), "
        "(779, 'ana@club.test', 'Ana', 'Reis', 'subject-779')");
  }

  // The match-analysis service of a window signed in as `signedIn`, asking the users module on the same file.
  std::shared_ptr<MatchAnalysisServicePrivate> serviceFor(Tsid signedIn, bool administrator = false) {
    authentication_controller::AuthenticationManagementServicePrivate::Dependencies access;
    access.executor = host.logged;
    access.userProfile = [signedIn] {
      return Future<std::optional<authentication_controller::UserProfile>>::value(authentication_controller::UserProfile{
          signedIn, "First", "Last", "user@club.test", std::nullopt, std::nullopt});
    };
    access.identitySubject = [signedIn] { return std::optional<std::string>("subject-" + signedIn.toDecimal()); };
    access.isAdministrator = [administrator] { return administrator; };
    auto management =
        std::make_shared<authentication_controller::AuthenticationManagementServicePrivate>(std::move(access));
    managements.push_back(management);
    auto deps = ma->dependencies();
    deps.currentUserId = [signedIn] { return signedIn; };
    deps.mayView = [management](Tsid c) {
      return management->getEffectivePermissions(c).then([](authentication_controller::PermissionSet granted) {
        return granted.count(p::ArtifactPermissionType::view) > 0 || granted.count(p::ArtifactPermissionType::edit) > 0;
      });
    };
    deps.mayEdit = [management](Tsid c) {
      return management->getEffectivePermissions(c).then([](authentication_controller::PermissionSet granted) {
        return granted.count(p::ArtifactPermissionType::edit) > 0;
      });
    };
    return std::make_shared<MatchAnalysisServicePrivate>(std::move(deps));
  }

  void grant(Tsid coordinate, Tsid target, p::ArtifactPermissionType type) {
    p::ArtifactPermission row;
    row.id = idSource.next();
    row.artifactCoordinateId = coordinate;
    row.targetType = p::PermissionTargetType::user;
    row.targetId = target;
    row.permissions = {type};
    transaction<p::PermissionsDao>([row](auto dao) { return dao->createArtifactPermission(row); });
  }

 public:
  // What a change could touch: a file, a cut, an annotation in a group and one apart, the presentation; the
  // viewer may view it and the editor edit it.
  struct Rows {
    MAProjectDto project;
    Tsid coordinate;
    VideoFileDto file;
    VideoCutDto cut;
    Annotation grouped;
    Annotation apart;
    AnnotationGroup group;
    PresentationDto presentation;
    Tsid asset;
    // For an annotation a change adds.
    Tsid spareId;
    // The home team of three, two of them on the field; the away side has no team.
    DefaultTeamConfigurations sides;
    TeamBundle home;
    FieldPlayerDto onField;
    MarkingDto marking;
    // A second cut, put in the presentation.
    PresentationVideoCutDto entry;
    // The project's cut-tag list: a tree of a root and a child; tags of the tags module no tree holds yet.
    MATagsHierarchyDto list;
    Tsid tree;
    Tsid treeCoordinate;
    Tsid root;
    VideoCutTagDto child;
    Tsid shot;
    Tsid pass;
    // A second project shared the same way, with no cut and no presentation yet, and a tag list.
    MAProjectDto training;
    Tsid trainingCoordinate;
    MATagsHierarchyDto trainingList;
  };
 protected:
  Rows rows() {
    if (!asset) asset = importedAsset();
    Rows r;
    r.project = newProject("Derby");
    r.coordinate = projectCoordinate(r.project.id);
    r.file = newVideo(r.project.id, *asset, "Match");
    r.cut = newCut(r.project.id, r.file.id, 0s, 2s, std::nullopt, std::nullopt, "kept");
    r.grouped = annotation(r.cut.id, 1);
    r.apart = annotation(r.cut.id, 2);
    r.group = run([&] { return ma->createAnnotationGroup({r.grouped.id}, "group", 3, r.cut.id); }).createdAnnotationGroup;
    r.presentation = run([&] { return ma->addPresentation(r.project.id); });
    r.asset = *asset;
    r.spareId = idSource.next();
    r.sides = run([&] { return ma->insertDefaultTeamConfigurations(r.project.id); });
    run([&] { return ma->createProjectField(r.project.id); });
    ManualTeamCreationResponse team;
    team.team.name = "Home";
    for (int i = 1; i <= 3; ++i) team.players.push_back(PlayerResponse{std::nullopt, "P" + std::to_string(i), "", i, {}});
    r.home = run([&] { return ma->createManualTeam(r.project.id, r.sides.homeTeam.id, team); });
    r.onField = run([&] {
                  return ma->addPlayerToField(r.home.players.at(0).id, p::Offset{1, 1}, r.sides.homeTeam.id);
                }).fieldPosition;
    run([&] { return ma->addPlayerToField(r.home.players.at(1).id, p::Offset{2, 2}, r.sides.homeTeam.id); });
    r.marking = run([&] {
      return ma->insertMarking({}, r.sides.homeTeam.id, {"left", "right"}, p::MarkingType::vertical, 0.5, 0.25);
    });
    auto presented = newCut(r.project.id, r.file.id, 3s, 5s, std::nullopt, std::nullopt, "presented");
    r.entry = run([&] { return ma->addVideoCutsToPresentation(r.presentation.id, {{presented.id, 1}}); }).at(0);
    auto tagOf = [&](const std::string& name) { return run([&] { return ma->getOrCreateByName(name); })->artifactCoordinateId; };
    auto tags = ma->projectTags();
    r.list = run([&] { return tags->createMATagsHierarchy(r.project.id, "Tags"); });
    auto tree = run([&] {
      return tags->createVideoCutTagHierarchy(0xFF43A047, std::nullopt, r.project.id, r.list.id, 2s, 1s, tagOf("Attack"));
    });
    r.tree = tree.id;
    r.treeCoordinate = tree.tagHierarchy.artifactCoordinateId;
    r.root = tree.videoCutTags.at(0).id;
    r.child = run([&] {
      return tags->addVideoCutTag(std::nullopt, r.project.id, 0, r.root, 0s, 0s, tagOf("Cross"), r.treeCoordinate, r.tree);
    });
    r.shot = tagOf("Shot");
    r.pass = tagOf("Pass");
    r.training = newProject("Training");
    r.trainingCoordinate = projectCoordinate(r.training.id);
    r.trainingList = run([&] { return tags->createMATagsHierarchy(r.training.id, "Drills"); });
    for (Tsid coordinate : {r.coordinate, r.trainingCoordinate}) {
      grant(coordinate, Tsid(kViewer), p::ArtifactPermissionType::view);
      grant(coordinate, Tsid(kEditor), p::ArtifactPermissionType::edit);
    }
    return r;
  }

  // Every row of the module's tables and of the references, with the change log: a refusal leaves all as it was.
  // Two statements, whatever the number of tables: the columns of every table, then every table's rows at once.
  std::string stored() {
    auto columns = sql("SELECT m.name AS t, c.name AS c FROM sqlite_master m JOIN pragma_table_info(m.name) c "
                       "WHERE m.type = 'table' AND (m.name LIKE 'match\\_analysis\\_\\_%' ESCAPE '\\' OR m.name LIKE "
                       "'artifacts\\_references\\_\\_%' ESCAPE '\\' OR m.name LIKE '%change%') ORDER BY m.name, c.cid");
    std::vector<std::pair<std::string, std::string>> tables;
    for (const auto& c : columns.rows) {
      std::string name = *c.text("t");
      if (tables.empty() || tables.back().first != name) tables.emplace_back(name, "");
      auto& row = tables.back().second;
      row += (row.empty() ? "" : " || ',' || ") + ("quote(\"" + *c.text("c") + "\")");
    }
    if (tables.empty()) return {};
    std::string query;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      const auto& [name, row] = tables[i];
      query += (i ? " UNION ALL " : "") + ("SELECT " + std::to_string(i) + " AS i, (SELECT group_concat(r, ';') FROM (SELECT " +
                                           row + " AS r FROM \"" + name + "\" ORDER BY 1)) AS s");
    }
    auto contents = sql(query + " ORDER BY i");
    std::string out;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      out += tables[i].first + ": " + contents.rows.at(i).text("s").value_or("") + "\n";
    }
    return out;
  }

 public:
  using Service = std::shared_ptr<MatchAnalysisServicePrivate>;
  using Write = std::function<Future<void>(Service, const Rows&)>;

 protected:
  void eachByEveryone(const std::vector<std::pair<std::string, Write>>& changes);

  std::optional<Tsid> asset;
  std::vector<std::shared_ptr<authentication_controller::AuthenticationManagementServicePrivate>> managements;
};

using Service = ProjectWriteRights::Service;
using Write = ProjectWriteRights::Write;

template <class F>
Write ignoring(F f) {
  return [f](Service s, const ProjectWriteRights::Rows& r) -> Future<void> {
    auto started = f(s, r);
    if constexpr (std::is_same_v<decltype(started), Future<void>>) {
      return started;
    } else {
      return started.then([](const auto&) {});
    }
  };
}

std::vector<std::pair<std::string, Write>> writes() {
  using R = ProjectWriteRights::Rows;
  auto retimed = [](Annotation a) {
    a.startDuration = 100ms;
    a.endDuration = 900ms;
    return a;
  };
  return {
      {"renaming the project", ignoring([](Service s, const R& r) { return s->updateProjectName(r.project.id, "Renamed"); })},
      {"writing its observations",
       ignoring([](Service s, const R& r) { return s->updateProjectObservations(r.project.id, "notes"); })},
      {"placing its teams", ignoring([](Service s, const R& r) {
         return s->updateMAProjectTeamsPlacement(r.project.id, p::TeamsPlacement::awayHome);
       })},
      {"adding a video", ignoring([](Service s, const R& r) {
         return s->addVideoFilesToProject(r.project.id, {{r.asset, {}, "second half"}});
       })},
      {"renaming a video", ignoring([](Service s, const R& r) { return s->updateVideoFileName("renamed", r.file.id); })},
      {"removing a video", ignoring([](Service s, const R& r) { return s->deleteVideoFile(r.file); })},
      {"making a cut", ignoring([](Service s, const R& r) {
         return s->addVideoCut(core::DateTime(std::chrono::microseconds(1)), 2s, "new", r.project.id, 1s, r.file.id);
       })},
      {"trimming a cut", ignoring([](Service s, const R& r) { return s->updateVideoCutTime(1500ms, 500ms, r.cut.id); })},
      {"renaming a cut", ignoring([](Service s, const R& r) { return s->updateVideoCutName("renamed", r.cut.id); })},
      {"marking a cut favourite", ignoring([](Service s, const R& r) { return s->updateVideoCutFavorite(true, r.cut.id); })},
      {"describing a cut",
       ignoring([](Service s, const R& r) { return s->updateVideoCutDescription("described", r.cut.id); })},
      {"keying a cut's colour", ignoring([](Service s, const R& r) {
         ChromaKeyConfig key;
         key.threshold = 0.4;
         return s->updateVideoCutChromaKeyConfig(key, r.cut.id);
       })},
      {"deleting a cut", ignoring([](Service s, const R& r) { return s->deleteVideoCut(r.cut.id); })},
      {"adding an annotation", ignoring([](Service s, const R& r) {
         Annotation a = r.apart;
         a.id = r.spareId;
         return s->addAnnotation(a);
       })},
      {"renaming an annotation", ignoring([](Service s, const R& r) {
         AnnotationChanges changes;
         changes.name = "renamed";
         return s->updateAnnotation(r.apart.id, changes);
       })},
      {"removing an annotation", ignoring([](Service s, const R& r) { return s->removeAnnotation(r.apart.id); })},
      {"removing annotations together",
       ignoring([](Service s, const R& r) { return s->removeAnnotationsByIds({r.apart.id, r.grouped.id}); })},
      {"retiming annotations",
       ignoring([retimed](Service s, const R& r) { return s->updateAnnotationsTimes({retimed(r.apart)}); })},
      {"removing one annotation and retiming another", ignoring([retimed](Service s, const R& r) {
         return s->removeAndRetimeAnnotations({r.grouped.id}, {retimed(r.apart)});
       })},
      {"reordering the timeline", ignoring([](Service s, const R& r) {
         return s->updateTimelineOrders({{r.group.id, 9}}, {{r.apart.id, 8}});
       })},
      {"grouping annotations", ignoring([](Service s, const R& r) {
         return s->createAnnotationGroup({r.apart.id}, "second group", 7, r.cut.id);
       })},
      {"renaming a group", ignoring([](Service s, const R& r) { return s->updateAnnotationsGroup(r.group.id, "renamed"); })},
      {"moving an annotation into a group", ignoring([](Service s, const R& r) {
         return s->updateAnnotationsAnnotationGroup(r.group.id, {r.apart.id});
       })},
      {"removing a group", ignoring([](Service s, const R& r) { return s->removeAnnotationGroupByIds({r.group.id}); })},
      {"giving an annotation other metadata", ignoring([](Service s, const R& r) {
         return s->updateAnnotationPlayer(r.apart.id, std::nullopt, p::JsonObject(nlohmann::ordered_json{{"k", 1}}));
       })},
      {"putting a cut in the presentation", ignoring([](Service s, const R& r) {
         return s->addVideoCutsToPresentation(r.presentation.id, {{r.cut.id, 10}});
       })},
      {"saving a cut as a presentation",
       ignoring([](Service s, const R& r) { return s->createIndividualSaveByVideoCutId(false, r.project.id, r.cut.id); })},
      {"reordering the presentation",
       ignoring([](Service s, const R& r) { return s->updatePresentationVideoCutOrders({{r.entry.id, 99}}); })},
      {"taking a cut out of the presentation",
       ignoring([](Service s, const R& r) { return s->deletePresentationVideoCutById(r.entry.id); })},
      {"making a project's presentation", ignoring([](Service s, const R& r) { return s->addPresentation(r.training.id); })},
      {"storing where the presentation was left",
       ignoring([](Service s, const R& r) { return s->updatePresentationPosition(1500ms, r.presentation.id); })},
      {"deleting the project", ignoring([](Service s, const R& r) { return s->deleteProject(r.coordinate); })},
  };
}

// The changes to the project's cut-tag lists.
std::vector<std::pair<std::string, Write>> tagListWrites() {
  using R = ProjectWriteRights::Rows;
  return {
      {"making a tag tree", ignoring([](Service s, const R& r) {
         return s->projectTags()->createVideoCutTagHierarchy(0xFF000000, std::nullopt, r.project.id, r.list.id, 0s, 0s,
                                                             r.shot);
       })},
      {"adding a tag to a tree", ignoring([](Service s, const R& r) {
         return s->projectTags()->addVideoCutTag(std::nullopt, r.project.id, 1, r.root, 0s, 0s, r.pass, r.treeCoordinate,
                                                 r.tree);
       })},
      {"changing a tag's times", ignoring([](Service s, const R& r) {
         return s->projectTags()->updateVideoCutTag(r.child.id, true, nullptr, 3s, std::nullopt);
       })},
      {"deleting a tag", ignoring([](Service s, const R& r) {
         return s->projectTags()->deleteVideoCutTag(r.treeCoordinate, r.child);
       })},
      {"deleting a tag tree",
       ignoring([](Service s, const R& r) { return s->projectTags()->deleteVideoCutTagHierarchy(r.tree, r.list.id); })},
      {"deleting a tag list",
       ignoring([](Service s, const R& r) { return s->projectTags()->deleteMAProjectTagsHierarchy(r.trainingList.id); })},
  };
}

// Rows of mapped data views by column, for an import: the away team of two players.
struct AwayTeamColumns final : TeamColumnsReader {
  Future<SharedColumnValues> read(MappedColumn column, std::optional<std::string>) override {
    ColumnValues values;
    if (column.id == Tsid(1)) values = {{"1", "Away"}, {"2", "Away"}};
    if (column.id == Tsid(2)) values = {{"1", "Ana"}, {"2", "Rui"}};
    if (column.id == Tsid(3)) values = {{"1", 7}, {"2", 9}};
    return Future<SharedColumnValues>::value(std::make_shared<const ColumnValues>(std::move(values)));
  }
};

// The changes to the project's teams and field.
std::vector<std::pair<std::string, Write>> teamWrites() {
  using R = ProjectWriteRights::Rows;
  return {
      {"making a team", ignoring([](Service s, const R& r) {
         ManualTeamCreationResponse team;
         team.team.name = "Away";
         return s->createManualTeam(r.project.id, r.sides.awayTeam.id, team);
       })},
      {"deleting a team",
       ignoring([](Service s, const R& r) { return s->deleteMATeamByTeamConfigurationId(r.sides.homeTeam.id); })},
      {"putting a player on the field", ignoring([](Service s, const R& r) {
         return s->addPlayerToField(r.home.players.at(2).id, p::Offset{3, 3}, r.sides.homeTeam.id);
       })},
      {"substituting a player", ignoring([](Service s, const R& r) {
         return s->substitutePlayer(r.onField.id, r.home.players.at(2).id);
       })},
      {"moving a player on the field",
       ignoring([](Service s, const R& r) { return s->updateFieldPlayerPosition(r.onField.id, p::Offset{5, 5}); })},
      {"taking a player off the field", ignoring([](Service s, const R& r) { return s->removeFieldPlayer(r.onField.id); })},
      {"choosing a predefined field", ignoring([](Service s, const R& r) {
         PredefinedField field;
         field.name = "Seven";
         field.depth = 60;
         field.width = 40;
         return s->setFieldConfigurationFromPredefined(field, r.project.id, r.sides.homeTeam.id);
       })},
      {"marking the field", ignoring([](Service s, const R& r) {
         return s->insertMarking({}, r.sides.homeTeam.id, {}, p::MarkingType::vertical, 0.5, 0.5);
       })},
      {"clearing the field's markings",
       ignoring([](Service s, const R& r) { return s->clearMarkingsAndSetOriginToCustom(r.sides.homeTeam.id); })},
      {"moving a marking", ignoring([](Service s, const R& r) { return s->updateMarkingPosition(r.marking.id, 0.75); })},
      {"naming a marking's sides", ignoring([](Service s, const R& r) {
         return s->updateMarkingSidesNames(r.marking.id, p::MarkingSidesNames{"near", "far"});
       })},
      {"deleting a marking", ignoring([](Service s, const R& r) { return s->deleteMarking(r.marking.id); })},
      {"renaming a team",
       ignoring([](Service s, const R& r) { return s->updateMATeam(r.project.id, "Renamed", r.home.team.id, std::nullopt); })},
      {"editing a team's players", ignoring([](Service s, const R& r) {
         PlayerEditOperation rename{PlayerEditOperationType::update, r.home.players.at(0).id, "Renamed", "", 10, {}};
         PlayerEditOperation remove{PlayerEditOperationType::remove, r.home.players.at(2).id, {}, {}, {}, {}};
         return s->editTeamWithOperations(r.project.id, {rename, remove}, r.home.team.id, std::nullopt);
       })},
      {"changing a player", ignoring([](Service s, const R& r) {
         return s->updateMAPlayer(std::string(""), 11, r.project.id, "Renamed", std::nullopt, r.home.players.at(0).id);
       })},
      {"deleting a player on the field",
       ignoring([](Service s, const R& r) { return s->deleteMAPlayer(r.home.players.at(0).id); })},
      {"adding a team to a side", ignoring([](Service s, const R& r) {
         return s->insertMATeam(r.coordinate, r.sides.awayTeam.id, "Away", p::TeamSourceType::manual, std::nullopt);
       })},
      {"adding a player to a team", ignoring([](Service s, const R& r) {
         return s->insertMAPlayer(std::string(""), 12, r.coordinate, "New", std::nullopt, r.home.team.id);
       })},
      {"importing a team", ignoring([](Service s, const R& r) {
         TeamMappingColumns mapping;
         mapping.teamNameColumn = MappedColumn{Tsid(1), Tsid(100), "Team"};
         mapping.playerNameColumn = MappedColumn{Tsid(2), Tsid(100), "Player"};
         mapping.playerJerseyNumberColumn = MappedColumn{Tsid(3), Tsid(100), "Number"};
         return s->createInstantiationTeam(std::make_shared<AwayTeamColumns>(), r.project.id, r.sides.awayTeam.id, mapping,
                                           "Away");
       })},
  };
}

// Each change, by each kind of user: those who may edit change the stored rows, the others are refused with why
// and nothing is stored.
void ProjectWriteRights::eachByEveryone(const std::vector<std::pair<std::string, Write>>& changes) {
  enum class Outcome { changes, viewOnly, noAccess };
  struct Who {
    std::string what;
    std::function<Tsid()> signedIn;
    bool administrator;
    Outcome outcome;
  };
  const Tsid owner = user;
  const std::vector<Who> people{
      {"the owner", [owner] { return owner; }, false, Outcome::changes},
      {"a member who may edit it", [] { return Tsid(kEditor); }, false, Outcome::changes},
      {"a member who may only view it", [] { return Tsid(kViewer); }, false, Outcome::viewOnly},
      {"a member with no right to it", [] { return Tsid(kStranger); }, false, Outcome::noAccess},
      {"the administrator", [] { return Tsid(kStranger); }, true, Outcome::changes},
  };
  for (const auto& [change, write] : changes) {
    // The change logs start empty for each change: the earlier changes' logs would be compared again at every look
    // (their rows, which no change here reaches, stay).
    sql("DELETE FROM persistence__change_logs");
    // Rows nobody has changed yet, which the refused take in turn.
    std::optional<Rows> fresh;
    for (const auto& who : people) {
      SCOPED_TRACE(change + " by " + who.what);
      if (!fresh) fresh = rows();
      const Rows r = *fresh;
      if (who.outcome == Outcome::changes) fresh.reset();
      auto service = serviceFor(who.signedIn(), who.administrator);
      const auto before = stored();
      std::optional<std::string> refusal;
      try {
        run([&] { return write(service, r); });
      } catch (const MatchAnalysisException& e) {
        refusal = e.message;
      }
      const auto after = stored();
      switch (who.outcome) {
        case Outcome::changes:
          EXPECT_FALSE(refusal) << *refusal;
          EXPECT_NE(after, before);
          break;
        case Outcome::viewOnly:
          EXPECT_EQ(refusal, "You may only view this project, so nothing was changed.");
          EXPECT_EQ(after, before);
          break;
        case Outcome::noAccess:
          EXPECT_EQ(refusal, "You have no access to this project.");
          EXPECT_EQ(after, before);
          break;
      }
    }
  }
}

TEST_F(ProjectWriteRights, EveryChangeIsMadeOnlyForWhomMayEditTheProject) { eachByEveryone(writes()); }

TEST_F(ProjectWriteRights, EveryChangeOfTheTeamsAndTheFieldIsMadeOnlyForWhomMayEditTheProject) {
  eachByEveryone(teamWrites());
}

TEST_F(ProjectWriteRights, EveryChangeOfTheProjectsTagListsIsMadeOnlyForWhomMayEditTheProject) {
  eachByEveryone(tagListWrites());
}

// The owner and an editor change the same cut at once while a viewer tries to: both changes are made in turn, the
// stored name is one of theirs, and the viewer's never lands.
TEST_F(ProjectWriteRights, ChangesRacingOnOneCutKeepOnlyThoseOfWhomMayEdit) {
  auto r = rows();
  auto owner = serviceFor(user);
  auto editor = serviceFor(Tsid(kEditor));
  auto viewer = serviceFor(Tsid(kViewer));
  std::vector<std::pair<std::string, Future<p::VideoCut>>> started;
  {
    platform::async::Loop::Scope scope(host.loop);
    started.emplace_back("by the viewer", viewer->updateVideoCutName("by the viewer", r.cut.id));
    started.emplace_back("by the owner", owner->updateVideoCutName("by the owner", r.cut.id));
    started.emplace_back("by the editor", editor->updateVideoCutName("by the editor", r.cut.id));
  }
  std::vector<std::string> made;
  for (auto& [name, future] : started) {
    try {
      made.push_back(run([&] { return future; }).name);
    } catch (const ProjectReadOnlyException&) {
      EXPECT_EQ(name, "by the viewer");
    }
  }
  ASSERT_EQ(made.size(), 2u);
  EXPECT_NE(std::find(made.begin(), made.end(), "by the owner"), made.end());
  EXPECT_NE(std::find(made.begin(), made.end(), "by the editor"), made.end());
  auto kept = run([&] { return ma->getVideoCut(r.cut.id); });
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->name, "by the viewer");
  EXPECT_TRUE(kept->name == "by the owner" || kept->name == "by the editor") << kept->name;
}

// Rights are asked at each change, not remembered: an editor whose right is taken away is refused at once, and
// given back, may change again; the refusal comes in the user's language.
TEST_F(ProjectWriteRights, ARightTakenAwayRefusesTheNextChange) {
  auto r = rows();
  auto editor = serviceFor(Tsid(kEditor));
  EXPECT_EQ(run([&] { return editor->updateProjectName(r.project.id, "First"); })->name, "First");
  sql("DELETE FROM authentication_controller__artifact_permissions WHERE target_id = " + Tsid(kEditor).toDecimal());
  const auto before = stored();
  configuredLocale = core::Locale("pt");
  try {
    run([&] { return editor->updateProjectName(r.project.id, "Second"); });
    ADD_FAILURE() << "a member whose right was taken away renamed the project";
  } catch (const ProjectAccessDeniedException& e) {
    EXPECT_EQ(e.message, "Não tem acesso a este projecto.");
  }
  EXPECT_EQ(stored(), before);
  grant(r.coordinate, Tsid(kEditor), p::ArtifactPermissionType::edit);
  EXPECT_EQ(run([&] { return editor->updateProjectName(r.project.id, "Third"); })->name, "Third");
}

}  // namespace project_write_rights
}  // namespace veltra::match_analysis
