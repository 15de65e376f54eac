// A divider's actions row: the divider's own actions first, then its artifacts' global actions by the date they were
// filed (undated last), each action once at its first place.

#include <gtest/gtest.h>

#include "veltra/dossier/models.h"

namespace veltra::dossier {
namespace {

core::ActionModel action(const std::string& id, std::optional<std::int64_t> coordinate,
                         core::ArtifactActionType type = core::ArtifactActionType::global) {
  return core::ActionModel(core::IconData{}, core::IconData{}, type, id, [id](const core::Locale&) { return id; },
                           [](Tsid, std::optional<std::string>, core::ViewContext*, std::optional<Tsid>,
                              std::optional<core::MetadataMap>) { return Future<void>::value(); },
                           coordinate ? std::optional<Tsid>(Tsid(*coordinate)) : std::nullopt);
}

DividerArtifactDto filed(std::int64_t coordinate, std::optional<std::int64_t> day, std::vector<core::ActionModel> global,
                         std::vector<core::ActionModel> primary = {}) {
  DividerArtifactDto a;
  a.artifactCoordinateId = Tsid(coordinate);
  a.name = "artifact " + std::to_string(coordinate);
  if (day) a.dateAddedToDivider = core::DateTime{} + std::chrono::hours(24 * *day);
  if (!global.empty()) a.actions[core::ArtifactActionType::global] = std::move(global);
  if (!primary.empty()) a.actions[core::ArtifactActionType::primaryAction] = std::move(primary);
  return a;
}

std::vector<std::string> labels(const std::vector<core::ActionModel>& actions) {
  std::vector<std::string> out;
  for (const auto& a : actions) {
    out.push_back(a.actionIdentifier + (a.artifactCoordinateId ? "@" + a.artifactCoordinateId->toDecimal() : ""));
  }
  return out;
}

TEST(DividerModuleActions, OwnActionsThenArtifactsGlobalOnesByFilingDateEachOnce) {
  struct Case {
    const char* name;
    std::vector<core::ActionModel> own;
    std::vector<DividerArtifactDto> artifacts;
    std::vector<std::string> expected;
  };
  std::vector<Case> cases{
      {"nothing", {}, {}, {}},
      {"own actions keep their order", {action("create", std::nullopt), action("import", std::nullopt)}, {},
       {"create", "import"}},
      {"artifacts by filing date, undated last",
       {},
       {filed(3, std::nullopt, {action("open", 3)}), filed(2, 9, {action("open", 2)}), filed(1, 4, {action("open", 1)})},
       {"open@1", "open@2", "open@3"}},
      {"an action the divider offers too stays at the divider's place",
       {action("instantiate", 5)},
       {filed(5, 1, {action("open", 5), action("instantiate", 5)})},
       {"instantiate@5", "open@5"}},
      {"only global actions count", {}, {filed(6, 1, {}, {action("open", 6, core::ArtifactActionType::primaryAction)})}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DividerDto divider({}, Tsid(100), core::DateTime{}, c.own, Tsid(10), std::nullopt, std::string("Season"),
                       c.artifacts, Tsid(1), std::nullopt);
    EXPECT_EQ(labels(divider.moduleActions()), c.expected);
  }
}

}  // namespace
}  // namespace veltra::dossier
