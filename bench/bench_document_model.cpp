// The document model: converting stored element rows of a free document (2,000 text cells and 50 tables of 10 by
// 10 cells, each row's configuration and element metadata kept as JSON text, as the columns hold them) into cells
// and tables, beside bare nlohmann parses of the same texts. It reports ours, the reference and their ratio
// (reference time / our time: 1 means as fast as parsing alone).

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/utils/conversion_from_persistence.h"

namespace {

using namespace veltra::document_manager;
namespace persistence = veltra::persistence;
using Clock = std::chrono::steady_clock;

constexpr int kCells = 2000, kTables = 50, kSide = 10;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void report(benchmark::State& state, double ours, double reference) {
  state.counters["ours_ms"] = ours * 1000;
  state.counters["reference_ms"] = reference * 1000;
  state.counters["ratio"] = ours > 0 ? reference / ours : 0;
}

// One stored row: its own columns and the two JSON texts.
struct StoredRow {
  Tsid id;
  Rect rect;
  Tsid containerId;
  std::string config;
  std::string metadata;
  bool table = false;
};

struct StoredDocument {
  std::vector<StoredRow> cells;   // text boxes
  std::vector<StoredRow> tables;  // each followed by its cells in tableCells
  std::vector<std::vector<StoredRow>> tableCells;
};

StoredDocument storedDocument() {
  StoredDocument d;
  std::int64_t next = 1'000'000;
  Tsid root(1);
  for (int i = 0; i < kCells; ++i) {
    CellElement c = CellElement::init({.containerId = root,
                                       .id = Tsid(next++),
                                       .rect = Rect::fromLTWH(i % 40 * 20.0, i / 40 * 20.0, 120, 40),
                                       .configs = GeneralConfigs::init().replaceAllTextInController(
                                           "Cell number " + std::to_string(i)),
                                       .pageIndex = i % 4});
    c = c.copyWith({.referenceName = Wrapped<std::string>("cell" + std::to_string(i))});
    d.cells.push_back({c.id, c.rect, root, c.configs.toJson().dump(), c.metadataToPersistence().toJson().dump()});
  }
  for (int t = 0; t < kTables; ++t) {
    TableElement table;
    table.id = Tsid(next++);
    table.containerId = root;
    table.configs = GeneralConfigs::table(false);
    for (int c = 0; c < kSide; ++c) {
      table.columns.push_back(Tsid(next++));
      table.headersWidths.emplace_back(table.columns.back(), 80);
    }
    std::vector<StoredRow> cells;
    for (int r = 0; r < kSide; ++r) {
      TableElementRow row;
      for (int c = 0; c < kSide; ++c) {
        CellElement cell = CellElement::init({.containerId = root,
                                              .id = Tsid(next++),
                                              .configs = GeneralConfigs::tableCells(false, std::to_string(r * c))});
        row.cells.push_back({cell.id, table.columns[static_cast<std::size_t>(c)], std::nullopt, std::nullopt});
        table.cellMap.put(cell.id, Shared<CellElement>(cell));
        cells.push_back({cell.id, cell.rect, root, cell.configs.toJson().dump(),
                         cell.metadataToPersistence().toJson().dump()});
      }
      table.rows.push_back(std::move(row));
    }
    table.listing = TableListing::manual;
    table.rect = Rect::fromLTWH(0, 0, 800, 480);
    d.tables.push_back({table.id, table.rect, root, table.configs.toJson().dump(),
                        table.metadataToPersistence(false).toJson().dump(), true});
    d.tableCells.push_back(std::move(cells));
  }
  return d;
}

persistence::FreeDocElement rowOf(const StoredRow& s) {
  persistence::FreeDocElement row;
  row.id = s.id;
  row.rect = s.rect;
  row.type = s.table ? persistence::ElementType::table : persistence::ElementType::cell;
  row.config = persistence::JsonObject(parseStoredJson(s.config, "FreeDocElement", "config"));
  row.metadata = persistence::ElementMetadata::fromJson(parseStoredJson(s.metadata, "FreeDocElement", "metadata"));
  row.containerId = s.containerId;
  return row;
}

void BM_ConvertStoredElementRows(benchmark::State& state) {
  const StoredDocument d = storedDocument();
  veltra::platform::logging::Logger logger("bench_document_model");
  std::size_t converted = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    std::vector<CellElement> cells;
    cells.reserve(d.cells.size());
    for (const auto& s : d.cells) cells.push_back(convertStaticCellElementFromPersistence(rowOf(s), false, false));
    std::vector<TableElement> tables;
    for (std::size_t t = 0; t < d.tables.size(); ++t) {
      std::map<Tsid, persistence::FreeDocElement> rows;
      for (const auto& s : d.tableCells[t]) rows.emplace(s.id, rowOf(s));
      tables.push_back(convertStaticTableElementFromPersistence(rows, logger, rowOf(d.tables[t])));
    }
    double ours = seconds(Clock::now() - start);
    converted = cells.size() + tables.size();
    benchmark::DoNotOptimize(cells.data());
    benchmark::DoNotOptimize(tables.data());

    start = Clock::now();
    std::size_t parsed = 0;
    auto bare = [&](const StoredRow& s) {
      auto config = nlohmann::ordered_json::parse(s.config);
      auto metadata = nlohmann::ordered_json::parse(s.metadata);
      parsed += config.size() + metadata.size();
    };
    for (const auto& s : d.cells) bare(s);
    for (std::size_t t = 0; t < d.tables.size(); ++t) {
      for (const auto& s : d.tableCells[t]) bare(s);
      bare(d.tables[t]);
    }
    double reference = seconds(Clock::now() - start);
    benchmark::DoNotOptimize(parsed);
    state.SetIterationTime(ours);
    report(state, ours, reference);
  }
  state.counters["elements"] = static_cast<double>(converted);
  state.counters["rows"] = static_cast<double>(d.cells.size() + d.tables.size() + kTables * kSide * kSide);
}

}  // namespace

BENCHMARK(BM_ConvertStoredElementRows)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
