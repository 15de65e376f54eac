// The one copy of the instances that dynamic_table_row.h declares is made here, where that declaration is not seen
// (see there); this unit is left out of the unity batches, so no other source includes the header first.
#define VELTRA_DYNAMIC_ROW_INSTANCES_HERE
#include "veltra/persistence/database/dynamic_database_manager/dynamic_table_row.h"

#include "veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h"

#include <atomic>
#include <iterator>

namespace veltra::persistence {

namespace row_memory {
namespace {

// A block's count of the maps carved out of it, plus one while it is open and one while it is the current block of
// a Slabs; it goes at zero. Maps may be freed on another thread than the one that read them.
struct Shared {
  std::atomic<std::size_t> users;
};
// Each map's memory is preceded by the block it was carved out of, null for one of its own.
constexpr std::size_t kTag = 8;
static_assert(sizeof(Shared) <= 16);
constexpr std::size_t kBlockHead = 16;

// The blocks of a Slabs grow to this size; a row needing more than a quarter of it gets a block of its own.
constexpr std::size_t kSlabBytes = std::size_t(64) << 10;
constexpr std::size_t kSmallSlabs[] = {std::size_t(8) << 10, std::size_t(32) << 10};

thread_local Carving carving;

std::size_t roundUp(std::size_t bytes) { return (bytes + 7) & ~std::size_t(7); }

void release(Shared* block) noexcept {
  if (block->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~Shared();
    ::operator delete(static_cast<void*>(block));
  }
}

// A block of its own for `bytes`, opened on this thread.
void openOwn(std::size_t bytes) {
  char* raw = static_cast<char*>(::operator new(kBlockHead + bytes));
  auto* block = new (raw) Shared{1};
  carving = Carving{block, raw + kBlockHead, raw + kBlockHead + bytes};
}

}  // namespace

std::size_t roomFor(std::size_t entries, std::size_t entryBytes) {
  return entries == 0 ? 0 : kTag + roundUp(entries * entryBytes);
}

void* allocate(std::size_t bytes) {
  Carving& c = carving;
  const std::size_t room = kTag + roundUp(bytes);
  char* at;
  if (c.block && static_cast<std::size_t>(c.end - c.next) >= room) {
    at = c.next;
    c.next += room;
    auto* block = static_cast<Shared*>(c.block);
    block->users.fetch_add(1, std::memory_order_relaxed);
    *reinterpret_cast<Shared**>(at) = block;
  } else {
    at = static_cast<char*>(::operator new(kTag + bytes));
    *reinterpret_cast<Shared**>(at) = nullptr;
  }
  return at + kTag;
}

void deallocate(void* p) noexcept {
  char* at = static_cast<char*>(p) - kTag;
  Shared* block = *reinterpret_cast<Shared**>(at);
  if (block) release(block);
  else ::operator delete(static_cast<void*>(at));
}

Slabs::~Slabs() {
  if (current_) release(static_cast<Shared*>(current_));
}

Block::Block(std::size_t bytes) : previous_(carving) { openOwn(bytes); }

Block::Block(Slabs& slabs, std::size_t bytes) : previous_(carving) {
  bytes = roundUp(bytes);
  // The first row, as a result of one row, exactly; a large row apart.
  if (slabs.rows_++ == 0 || bytes > (kSlabBytes - kBlockHead) / 4) {
    openOwn(bytes);
    return;
  }
  if (!slabs.current_ || static_cast<std::size_t>(slabs.end_ - slabs.next_) < bytes) {
    if (slabs.current_) release(static_cast<Shared*>(slabs.current_));
    // The next size that holds the row (a full-size block always does).
    std::size_t size;
    do {
      size = slabs.blocks_ < std::size(kSmallSlabs) ? kSmallSlabs[slabs.blocks_] : kSlabBytes;
      ++slabs.blocks_;
    } while (size - kBlockHead < bytes);
    char* raw = static_cast<char*>(::operator new(size));
    slabs.current_ = new (raw) Shared{1};
    slabs.next_ = raw + kBlockHead;
    slabs.end_ = raw + size;
  }
  auto* block = static_cast<Shared*>(slabs.current_);
  block->users.fetch_add(1, std::memory_order_relaxed);
  carving = Carving{block, slabs.next_, slabs.next_ + bytes};
  slabs.next_ += bytes;
}

Block::~Block() {
  auto* block = static_cast<Shared*>(carving.block);
  carving = previous_;
  release(block);
}

}  // namespace row_memory

DynamicValue::DynamicValue(const DynamicValue& other) = default;
DynamicValue::DynamicValue(DynamicValue&& other) noexcept = default;
DynamicValue& DynamicValue::operator=(const DynamicValue& other) = default;
DynamicValue& DynamicValue::operator=(DynamicValue&& other) noexcept = default;
DynamicValue::~DynamicValue() = default;

bool operator==(const DynamicValue& a, const DynamicValue& b) { return a.value == b.value; }

std::size_t DynamicValue::hash() const {
  std::size_t seed = value.index();
  auto mix = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
        } else if constexpr (std::is_same_v<T, core::DateTime>) {
          mix(std::hash<std::int64_t>{}(v.time_since_epoch().count()));
        } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
          mix(std::hash<std::string>{}(v.dump()));
        } else if constexpr (std::is_same_v<T, DynamicList>) {
          for (const auto& e : v) mix(e.hash());
        } else {
          mix(std::hash<T>{}(v));
        }
      },
      value);
  return seed;
}

std::string describe(const DynamicValue& value) {
  if (value.isNull()) return "null";
  return HostSqlTypesMapper::toJson(value).dump();
}

DynamicValue DynamicTableRow::read(Tsid tableId, Tsid columnId) const {
  auto table = values.find(tableId);
  if (table == values.end()) return {};
  auto column = table->second.find(columnId);
  return column == table->second.end() ? DynamicValue{} : column->second;
}

std::optional<DynamicColumnValues> DynamicTableRow::readTable(Tsid tableId) const {
  auto table = values.find(tableId);
  if (table == values.end()) return std::nullopt;
  return table->second;
}

std::size_t DynamicTableRow::hash() const {
  // Maps are kept in key order, so equal maps hash alike whatever the order they were filled in.
  std::size_t seed = values.size();
  auto mix = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  for (const auto& [table, columns] : values) {
    mix(std::hash<Tsid>{}(table));
    for (const auto& [column, value] : columns) {
      mix(std::hash<Tsid>{}(column));
      mix(value.hash());
    }
  }
  return seed;
}

}  // namespace veltra::persistence

VELTRA_DYNAMIC_ROW_INSTANCES(template)
