// A project open in the editor on one device of the user while the other device changes it: the change travels
// through the backend stand-in and its event stream, and the open editor takes it in; the editor's own saves,
// coming back as the same notices, leave the screen as it is.

#include <gtest/gtest.h>

#include "repository/ex_editor_repository.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/exercises_editor/ex_editor_bloc.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/tags/testing/tags_test_window.h"

namespace veltra::exercises_editor {
namespace {

using persistence::testing::SyncedDevice;

class DeviceIds final : public persistence::IdGenerator {
 public:
  explicit DeviceIds(std::int64_t node) : generator(node, 10) {}
  Future<Tsid> getTsid(std::optional<persistence::IdentityValues>, bool) override {
    return Future<Tsid>::value(generator.next());
  }
  platform::tsid::TsidGenerator generator;
};

// The exercises service over one device's files, as a window of the application holds it.
struct DeviceExercises {
  explicit DeviceExercises(SyncedDevice& d) : user(d.session.userId), ids(std::make_shared<DeviceIds>(d.session.node)) {
    const Tsid me = user;
    references = tags::testing::makeWindowReferences(locator, d.logged, d.broker, [me] { return me; });
    ExEditorServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<ExEditorRepository>(d.logged, references, ids, &locator, d.broker);
    deps.references = references;
    deps.ids = ids;
    deps.permissions = [me](Tsid, std::optional<Tsid> owner) {
      using P = persistence::ArtifactPermissionType;
      return Future<PermissionSet>::value(owner == me ? PermissionSet{P::view, P::edit, P::share} : PermissionSet{});
    };
    service = std::make_shared<ExEditorServicePrivate>(std::move(deps));
  }

  Tsid user;
  std::shared_ptr<DeviceIds> ids;
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<ExEditorServicePrivate> service;
};

class ExercisesTwoDevicesTest : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  ~ExercisesTwoDevicesTest() override {
    if (bloc && b) {
      platform::async::Loop::Scope scope(b->loop);
      subscription.cancel().ignore();
      bloc->close().ignore();
    }
    if (b) until([] { return false; }, std::chrono::milliseconds(100));
    bloc.reset();
    onA.reset();
    onB.reset();
  }

  // The project as the device reads it, once the other device's change has arrived there.
  std::optional<ExEditor> arrivedOn(SyncedDevice& d, DeviceExercises& on, Tsid projectId,
                                    platform::async::FunctionRef<bool(const ExEditor&)> complete) {
    auto read = [&] { return await<std::optional<ExEditor>>(d, [&] { return on.service->readExEditor(projectId, true); }); };
    auto project = readUntil(d, read, [&](const std::optional<ExEditor>& p) { return p && complete(*p); });
    if (project && complete(*project)) return project;
    return std::nullopt;
  }

  const ExEditorBlocModel* shown() const {
    const auto* s = std::get_if<ExEditorLoaded>(&bloc->state());
    return s ? &s->model : nullptr;
  }

  template <class E, class... A>
  void send(A&&... args) {
    platform::async::Loop::Scope scope(b->loop);
    bloc->add<E>(std::forward<A>(args)...);
  }

  std::unique_ptr<DeviceExercises> onA, onB;
  std::shared_ptr<ExEditorBloc> bloc;
  std::vector<ExEditorState> states;
  platform::async::StreamSubscription subscription;
};

TEST_F(ExercisesTwoDevicesTest, AChangeOnTheOtherDeviceShowsInTheOpenEditorAndItsOwnSavesDoNotDisturbIt) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<DeviceExercises>(*a);
  onB = std::make_unique<DeviceExercises>(*b);

  // The laptop makes the project; the tablet opens it once it has arrived.
  ExEditor project = ExEditor::init(Tsid(770001), "Tuesday session", onA->user, Tsid(770002), Tsid(770003));
  project.players.push_back(Player::init(Tsid(770010), {0.25, 0.5}));
  auto create = [&] { return onA->service->createOrUpdateExerciseEditor(project); };
  ASSERT_TRUE(await<bool>(*a, create));
  ASSERT_TRUE(arrivedOn(*b, *onB, project.id, [](const ExEditor& p) { return p.players.size() == 1; }))
      << b->describe();
  {
    platform::async::Loop::Scope scope(b->loop);
    ExEditorBloc::Dependencies deps;
    deps.service = onB->service;
    const Tsid me = onB->user;
    deps.currentOwnerId = [me] { return Future<std::optional<Tsid>>::value(me); };
    deps.portuguese = [] { return false; };
    deps.broker = b->broker;
    bloc = std::make_shared<ExEditorBloc>(Offset{0, 0}, deps, 632, 1000);
    subscription = bloc->stream().listen([this](const ExEditorState& s) { states.push_back(s); });
    bloc->add<ExEditorInitializer>(false, project.id);
  }
  ASSERT_TRUE(until([&] { return shown() != nullptr; }));
  EXPECT_EQ(shown()->exEditor, project);
  // The tablet turns an area into an animated exercise and starts editing it; the place the coach is at (edition
  // mode, the tool in hand) is not stored and stays through the change from elsewhere.
  send<AddShape>(Offset{0.5, 0.1});
  ASSERT_TRUE(until([&] { return shown() && shown()->exEditor.shapes.size() == 1; }));
  const Shape area = shown()->exEditor.shapes[0];
  send<FromShapeToExercise>(area, "Rondo", false);
  send<ToggleEditionMode>(area.id);
  send<ChangeSelectedTool>(Tool::cone);
  ASSERT_TRUE(until([&] { return shown() && shown()->selectedTool == Tool::cone; }));
  ASSERT_EQ(shown()->exercises.size(), 1u);
  ASSERT_TRUE(shown()->exercises[0].editionMode);

  // The laptop renames the project and places a second player.
  auto withExercise = arrivedOn(*a, *onA, project.id,
                                [](const ExEditor& p) { return p.exercisesIds.size() == 1 && p.shapes.empty(); });
  ASSERT_TRUE(withExercise) << a->describe();
  ExEditor onLaptop = *withExercise;
  onLaptop.name = "Tuesday session, second half";
  onLaptop.players.push_back(Player::init(Tsid(770011), {0.75, 0.5}));
  auto change = [&] { return onA->service->createOrUpdateExerciseEditor(onLaptop); };
  ASSERT_TRUE(await<bool>(*a, change));
  const bool arrived = until([&] { return shown() && shown()->exEditor.players.size() == 2; });
  ASSERT_TRUE(arrived) << b->describe();
  EXPECT_EQ(shown()->exEditor.name, "Tuesday session, second half");
  EXPECT_EQ(shown()->exEditor.players[1].id, Tsid(770011));
  EXPECT_EQ(shown()->selectedTool, Tool::cone);
  ASSERT_EQ(shown()->exercises.size(), 1u);
  EXPECT_EQ(shown()->exercises[0].name, "Rondo");
  EXPECT_TRUE(shown()->exercises[0].editionMode);

  // The tablet places a ball; once the laptop has it, the tablet's own notices have long been read back.
  const std::size_t before = states.size();
  send<AddFieldObject>(Ball::init(Tsid(770020), {0.5, 0.5}));
  ASSERT_TRUE(arrivedOn(*a, *onA, project.id, [](const ExEditor& p) { return p.balls.size() == 1; }))
      << a->describe();
  // Queued behind any read-back still waiting, so once it shows every read-back has been handled.
  send<ChangeSelectedTool>(Tool::ball);
  ASSERT_TRUE(until([&] { return shown() && shown()->selectedTool == Tool::ball; }));
  ASSERT_EQ(states.size(), before + 2) << "a read-back of the editor's own save changed the screen";
  const auto* placed = std::get_if<ExEditorLoaded>(&states[before]);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->model.exEditor.balls.size(), 1u);
  EXPECT_EQ(shown()->exEditor.players.size(), 2u);
  EXPECT_TRUE(shown()->exercises.at(0).editionMode);

  // Deleted on the laptop: the tablet's editor closes the project.
  auto remove = [&]() -> Future<std::optional<Tsid>> {
    auto coordinate = co_await onA->service->getProjectCoordinate(project.id);
    if (!coordinate) co_return std::nullopt;
    co_return co_await onA->service->deleteProjectByCoordinateId(coordinate->id);
  };
  ASSERT_EQ(await<std::optional<Tsid>>(*a, remove), project.id);
  ASSERT_TRUE(until([&] { return std::holds_alternative<ExEditorInitial>(bloc->state()); })) << b->describe();
  EXPECT_TRUE(std::any_of(states.begin(), states.end(), [&](const ExEditorState& s) {
    const auto* d = std::get_if<ProjectDeleted>(&s);
    return d && d->projectId == project.id;
  }));
}

}  // namespace
}  // namespace veltra::exercises_editor
