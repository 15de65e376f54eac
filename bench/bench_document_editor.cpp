// The free-document editor's moves: 1,000 UpdateRect events on a 500-element template, each from event to stored
// row and shown state, then their 1,000 undos and 1,000 redos, each phase beside 1,000 bare UPDATEs of the same
// element rows on the same file in the same run. ratio = reference time / our time (1: as fast as bare UPDATEs).
// service_saves: the same saves through the document service alone, to tell the editor's share from storage's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database_bench_support.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/connection.h"

namespace {

using namespace veltra::document_manager;
namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
using Clock = std::chrono::steady_clock;

constexpr int kElements = 500, kMoves = 1000;
constexpr std::int64_t kDoc = 1, kRoot = 10, kFirstElement = 1000;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct EditorShow final : TemplateFormatEvent {
  explicit EditorShow(TemplateFormatState s) : state(std::move(s)) {}
  TemplateFormatState state;
  std::string name() const override { return "EditorShow"; }
};

class BenchEditor : public TemplateFormatBloc {
 public:
  BenchEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service)
      : TemplateFormatBloc({}, {}, Tsid(kDoc), {.documentService = std::move(window), .service = std::move(service)}) {
    onSync<EditorShow>([](const EditorShow& e, TemplateFormatEmitter& emit) { emit(e.state); });
  }
};

Rect homeOf(int k) { return Rect::fromLTWH(20 + (k % 20) * 35, 20 + (k / 20) * 40, 25, 25); }
// Move i shifts element i % 500 right, a little further on each round.
Rect moveOf(int i) {
  const Rect home = homeOf(i % kElements);
  return Rect::fromLTWH(home.left + 3.0 * (1 + i / kElements), home.top, home.width(), home.height());
}

// A one-page A4 template of 500 boxes in an encrypted file, an editor showing it, and a bare connection to the file.
struct EditorEnvironment {
  veltra::bench::BenchDatabase db{veltra::bench::Medium::tmpfs, "document-editor"};
  veltra::platform::locator::Locator locator;
  std::shared_ptr<veltra::artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  std::unique_ptr<BenchEditor> editor;
  std::shared_ptr<std::int64_t> ids = std::make_shared<std::int64_t>(80000000);

  template <class T>
  T await(async::Future<T> f) {
    db.loop.runUntil([&] { return f.isCompleted(); }, std::chrono::minutes(5));
    return f.result();
  }

  EditorEnvironment() {
    async::Loop::Scope scope(db.loop);
    auto next = ids;
    references = std::make_shared<veltra::artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<veltra::artifacts_references::ReferencesRepository>(
            db.executor, db.broker,
            [next](veltra::persistence::IdentityValues, bool) { return async::Future<Tsid>::value(Tsid((*next)++)); }),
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
    auto repository = std::make_shared<FreeDocumentRepository>(
        FreeDocumentRepository::Dependencies{db.executor, &locator, references, nullptr, db.broker, std::nullopt});
    FreeDocumentServicePrivate::Dependencies deps;
    deps.repository = repository;
    deps.references = references;
    deps.broker = db.broker;
    deps.newId = [next] { return async::Future<Tsid>::value(Tsid((*next)++)); };
    // The signed-in user owns the document: every right on whatever the service asks about.
    deps.permissions = [](std::vector<Tsid> coordinates) {
      PermissionsByCoordinate held;
      for (Tsid c : coordinates) {
        held[c] = {veltra::persistence::ArtifactPermissionType::view, veltra::persistence::ArtifactPermissionType::edit,
                   veltra::persistence::ArtifactPermissionType::share};
      }
      return async::Future<PermissionsByCoordinate>::value(std::move(held));
    };
    deps.actions = std::make_shared<FreeDocumentActionsDependencies>();
    service = std::make_shared<FreeDocumentServicePrivate>(std::move(deps));

    FreeDocument d;
    d.id = Tsid(kDoc);
    d.ownerId = Tsid(3);
    d.name = "Week plan";
    d.format = veltra::persistence::FormatType::a4;
    d.width = 210;
    d.height = 297;
    d.units = veltra::persistence::Units::mm;
    d.rootContainerId = Tsid(kRoot);
    d.pagesPortrait = {true};
    d.pagesStructure = {veltra::persistence::StructureValue::fixed};
    ElementContainer root;
    root.id = Tsid(kRoot);
    await(service->createTemplate(root, d));
    TopLevelElements top;
    std::vector<Tsid> order;
    for (int k = 0; k < kElements; ++k) {
      auto cell = CellElement::init(
          {.containerId = Tsid(kRoot), .id = Tsid(kFirstElement + k), .rect = homeOf(k), .pageIndex = 0});
      await(service->createCellElement(cell, true));
      top.put(cell.id, Shared<TemplateElement>(std::make_shared<const CellElement>(cell)));
      order.push_back(cell.id);
    }
    OrderedMap<ElementContainer> containers;
    containers.put(root.id, root);
    auto stored = await(service->getActiveFreeDocumentForSetupById(Tsid(kDoc)));
    auto model = std::make_shared<const FormatBlocModel>(
        FormatBlocModel::withMigration({}, containers, {}, order, root.id, *stored, std::move(top)));
    editor = std::make_unique<BenchEditor>(window, service);
    editor->add<EditorShow>(TemplateFormatState::formatting(model));
    db.loop.runUntil([&] { return editor->state().isFormatting(); }, std::chrono::minutes(1));
  }
  ~EditorEnvironment() {
    async::Loop::Scope scope(db.loop);
    editor.reset();
  }

  bool shows(int element, const Rect& rect) {
    const auto* e = editor->state().model().topLevelElements.find(Tsid(kFirstElement + element));
    return e && (*e)->rect == rect;
  }
  void runUntil(std::function<bool()> done) { db.loop.runUntil([&] { return done(); }, std::chrono::minutes(5)); }
};

// 1,000 bare UPDATEs of the element rows, alternating each row's stored rectangle and configuration (their
// change-log triggers fire as ours do).
double bareUpdates(sql::Connection& bare, const std::vector<std::pair<sql::Blob, sql::SqlValue>>& values) {
  const auto t0 = Clock::now();
  for (int i = 0; i < kMoves; ++i) {
    const auto& [rect, config] = values[static_cast<std::size_t>(i % kElements)];
    bare.execute("UPDATE document_manager__free_doc_elements SET rect = ?, config = ? WHERE id = ?",
                 {rect, config, static_cast<std::int64_t>(kFirstElement + i % kElements)});
  }
  const double took = seconds(Clock::now() - t0);
  // Outside the timing: the bare rows' change logs are marked as sent, so the editor's next commit does not
  // stamp the reference's 1,000 rows besides its own.
  bare.execute("UPDATE persistence__change_logs SET transaction_id = 0 WHERE transaction_id IS NULL");
  return took;
}

void BM_UpdateRectMovesUndosAndRedos(benchmark::State& state) {
  double moves = 0, undos = 0, redos = 0, refMoves = 0, refUndos = 0, refRedos = 0, saves = 0;
  for (auto _ : state) {
    EditorEnvironment env;
    auto bare = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    std::vector<std::pair<sql::Blob, sql::SqlValue>> rows;
    for (const auto& row : bare->select("SELECT rect, config FROM document_manager__free_doc_elements ORDER BY id"))
      rows.emplace_back(std::get<sql::Blob>(row[0]), row[1]);
    async::Loop::Scope scope(env.db.loop);

    auto t0 = Clock::now();
    for (int i = 0; i < kMoves; ++i) env.editor->add<geometry::UpdateRect>(Tsid(kFirstElement + i % kElements), moveOf(i));
    env.runUntil([&] { return env.window->changeStack().undoQueue().size() == kMoves; });
    env.runUntil([&] { return env.shows(kElements - 1, moveOf(kMoves - 1)); });
    moves += seconds(Clock::now() - t0);
    refMoves += bareUpdates(*bare, rows);

    t0 = Clock::now();
    for (int i = 0; i < kMoves; ++i) env.window->requestUndo();
    env.runUntil([&] { return env.window->changeStack().redoQueue().size() == kMoves && env.shows(0, homeOf(0)); });
    undos += seconds(Clock::now() - t0);
    refUndos += bareUpdates(*bare, rows);

    t0 = Clock::now();
    for (int i = 0; i < kMoves; ++i) env.window->requestRedo();
    env.runUntil([&] {
      return env.window->changeStack().undoQueue().size() == kMoves && env.shows(kElements - 1, moveOf(kMoves - 1));
    });
    redos += seconds(Clock::now() - t0);
    refRedos += bareUpdates(*bare, rows);
    if (!env.shows(0, moveOf(kElements))) state.SkipWithError("the redone moves do not show");

    // Where the time goes: the same 1,000 saves through the document service alone, one after the other.
    t0 = Clock::now();
    for (int i = 0; i < kMoves; ++i) {
      const auto* e = env.editor->state().model().topLevelElements.find(Tsid(kFirstElement + i % kElements));
      env.await(env.service->updateTemplateElement((*e)->updateRectOf(moveOf(i + kMoves))));
    }
    saves += seconds(Clock::now() - t0);
  }
  const double n = static_cast<double>(state.iterations());
  auto put = [&](const char* name, double ours, double reference) {
    state.counters[std::string(name) + "_ms"] = ours / n * 1000;
    state.counters[std::string(name) + "_reference_ms"] = reference / n * 1000;
    state.counters[std::string(name) + "_ratio"] = ours > 0 ? reference / ours : 0;
  };
  put("moves", moves, refMoves);
  put("undos", undos, refUndos);
  put("redos", redos, refRedos);
  put("service_saves", saves, refMoves);
}
BENCHMARK(BM_UpdateRectMovesUndosAndRedos)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
