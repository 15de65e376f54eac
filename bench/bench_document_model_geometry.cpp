// The editor model under a drag: 1,000 steps, each replacing one of 2,000 placed text boxes (moved by one pixel)
// and rebuilding the page list, beside 1,000 copies of a vector of the same 2,000 shared element pointers, the
// least a step that shares the unchanged elements can cost. ratio = reference time / our time.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "database_bench_support.h"
#include "veltra/document_manager/free_document/models/format_bloc_model.h"

namespace {

using namespace veltra::document_manager;

constexpr int kElements = 2000, kPages = 4, kSteps = 1000;

FormatBlocModel placedModel() {
  FreeDocument document;
  document.logicalPixelsSize = {794, 1123};
  document.pagesPortrait.assign(kPages, true);
  TopLevelElements elements;
  elements.reserve(kElements);
  for (int i = 0; i < kElements; ++i) {
    const Tsid id(1'000'000 + i);
    auto cell = std::make_shared<const CellElement>(CellElement::init(
        {.containerId = Tsid(1), .id = id, .rect = Rect::fromLTWH(i % 40 * 19.0, i / 40 % 50 * 19.0, 120, 40),
         .pageIndex = i % kPages}));
    elements.put(id, Shared<TemplateElement>(std::move(cell)));
  }
  return FormatBlocModel::withMigration({}, {}, {}, {}, Tsid(1), std::move(document), std::move(elements));
}

void BM_ReplaceElementAndRebuildPages(benchmark::State& state) {
  const FormatBlocModel start = placedModel();
  std::vector<TemplateElementPtr> pointers;
  for (const auto& element : start.topLevelElements.values()) pointers.push_back(element.ptr);
  // The moved copies are made before timing: the step is the model's work, not the element's.
  std::vector<TemplateElementPtr> moved;
  for (int s = 0; s < kSteps; ++s) {
    const auto& element = pointers[static_cast<std::size_t>(s * 7 % kElements)];
    moved.push_back(element->updateRectOf(Rect::fromLTWH(element->rect.left + 1, element->rect.top, 120, 40)));
  }
  veltra::bench::SideBySide timing;
  std::size_t placed = 0;
  for (auto _ : state) {
    FormatBlocModel model = start;
    timing.engine(state, [&] {
      for (int s = 0; s < kSteps; ++s) model = model.replaceTemplateElement(moved[static_cast<std::size_t>(s)]).rebuildPages();
    });
    placed = 0;
    for (const auto& page : model.pages) placed += page.elementIds.size();
    timing.bare([&] {
      for (int s = 0; s < kSteps; ++s) {
        std::vector<TemplateElementPtr> copy = pointers;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
      }
    });
  }
  if (placed != static_cast<std::size_t>(kElements)) state.SkipWithError("an element left the pages");
  timing.report(state, kSteps, "steps/s");
}
BENCHMARK(BM_ReplaceElementAndRebuildPages)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
