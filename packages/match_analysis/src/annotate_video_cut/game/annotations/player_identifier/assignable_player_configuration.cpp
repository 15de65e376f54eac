#include "annotate_video_cut/game/annotations/player_identifier/assignable_player_configuration.h"

#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"

namespace veltra::match_analysis::game {

AssignablePlayerConfiguration::AssignablePlayerConfiguration(std::weak_ptr<platform::scene::Component> annotation)
    : ConcreteConfiguration("AssignablePlayerConfiguration", "", ControlKind::player),
      annotation_(std::move(annotation)) {}

std::shared_ptr<ID> AssignablePlayerConfiguration::annotation() const {
  return std::dynamic_pointer_cast<ID>(annotation_.lock());
}

std::optional<Tsid> AssignablePlayerConfiguration::getValue() const {
  auto a = annotation();
  return a ? a->playerId : std::nullopt;
}

void AssignablePlayerConfiguration::setValue(std::optional<Tsid> playerId) {
  if (auto a = annotation()) a->playerId = playerId;
}

std::optional<AnnotationTeamData> AssignablePlayerConfiguration::toAnnotationTeamData(
    const std::optional<ProjectManagementTeamData>& record) {
  if (!record) return std::nullopt;
  return AnnotationTeamData{record->team, record->players.values()};
}

std::shared_ptr<PlayerAssignmentHost> PlayerAssignmentHost::fromWorkspace(
    std::shared_ptr<MAProjectManagementBloc> workspace, ID::AssignPlayer assign) {
  auto host = std::make_shared<PlayerAssignmentHost>();
  std::weak_ptr<MAProjectManagementBloc> weak = workspace;
  host->teams = [weak]() -> Teams {
    auto w = weak.lock();
    if (!w) return {};
    return {w->state().model.homeTeam(), w->state().model.awayTeam()};
  };
  host->watchTeams = [weak](std::function<void()> changed) -> std::shared_ptr<void> {
    auto w = weak.lock();
    if (!w) return nullptr;
    auto last = std::make_shared<Teams>(w->state().model.homeTeam(), w->state().model.awayTeam());
    auto subscription = w->stream().listen([last, changed](const MAProjectManagementState& s) {
      Teams now{s.model.homeTeam(), s.model.awayTeam()};
      if (now == *last) return;
      *last = std::move(now);
      changed();
    });
    return std::shared_ptr<void>(new platform::async::StreamSubscription(std::move(subscription)), [](void* p) {
      auto* s = static_cast<platform::async::StreamSubscription*>(p);
      s->cancel().ignore();
      delete s;
    });
  };
  host->assign = std::move(assign);
  return host;
}

}  // namespace veltra::match_analysis::game
