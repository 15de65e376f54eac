#include "veltra/platform/locator/locator.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

namespace veltra::platform::locator {
namespace detail {

std::string typeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  return name;
}

}  // namespace detail

namespace {

std::string describe(const std::type_info& type, std::string_view name) {
  std::string text = detail::typeName(type);
  if (!name.empty()) {
    text += " named \"";
    text += name;
    text += '"';
  }
  return text;
}

}  // namespace

Locator::Locator() = default;

Locator::~Locator() { reset(); }

void Locator::add(const std::type_info& type, detail::Entry entry) {
  auto& list = entries_[std::type_index(type)];
  for (const auto& existing : list) {
    if (existing->name != entry.name) continue;
    if (!entry.name.empty() || !allowMultipleUnnamed_) {
      throw LocatorRegistrationError(describe(type, entry.name) + " is already registered");
    }
  }
  entry.order = nextOrder_++;
  list.push_back(std::make_shared<detail::Entry>(std::move(entry)));
}

std::shared_ptr<void> Locator::make(const std::type_info& type, const std::shared_ptr<detail::Entry>& entry,
                                    const std::any& first, const std::any& second) {
  if (entry->kind == detail::Kind::singleton) return entry->instance;
  if (entry->kind == detail::Kind::lazySingleton && entry->instance) return entry->instance;
  if (entry->making) {
    throw LocatorStateError(describe(type, entry->name) + " was asked for while it was being made");
  }
  // The entry stays alive through the call even if the factory unregisters it.
  std::shared_ptr<detail::Entry> keep = entry;
  keep->making = true;
  std::shared_ptr<void> made;
  try {
    made = keep->make(first, second);
  } catch (...) {
    keep->making = false;
    throw;
  }
  keep->making = false;
  if (!made) throw LocatorStateError("The factory of " + describe(type, keep->name) + " made nothing");
  if (keep->kind == detail::Kind::lazySingleton) keep->instance = made;
  return made;
}

std::shared_ptr<void> Locator::resolve(const std::type_info& type, std::string_view name, const std::any& first,
                                       const std::any& second) {
  auto it = entries_.find(std::type_index(type));
  if (it != entries_.end()) {
    for (const auto& entry : it->second) {
      if (entry->name == name) return make(type, entry, first, second);
    }
  }
  throw LocatorStateError(describe(type, name) + " is not registered in this locator");
}

std::vector<std::shared_ptr<void>> Locator::resolveAll(const std::type_info& type) {
  auto it = entries_.find(std::type_index(type));
  if (it == entries_.end() || it->second.empty()) {
    throw LocatorStateError("No instance of " + detail::typeName(type) + " is registered in this locator");
  }
  // A factory may register more entries meanwhile; the ones present now are made.
  std::vector<std::shared_ptr<detail::Entry>> entries = it->second;
  std::vector<std::shared_ptr<void>> all;
  all.reserve(entries.size());
  for (const auto& entry : entries) all.push_back(make(type, entry, {}, {}));
  return all;
}

bool Locator::contains(const std::type_info& type, std::string_view name) const {
  auto it = entries_.find(std::type_index(type));
  if (it == entries_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const auto& e) { return e->name == name; });
}

void Locator::remove(const std::type_info& type, std::string_view name) {
  auto it = entries_.find(std::type_index(type));
  std::vector<std::shared_ptr<detail::Entry>> removed;
  if (it != entries_.end()) {
    auto& list = it->second;
    auto keep = std::stable_partition(list.begin(), list.end(), [&](const auto& e) { return e->name != name; });
    removed.assign(std::make_move_iterator(keep), std::make_move_iterator(list.end()));
    list.erase(keep, list.end());
    if (list.empty()) entries_.erase(it);
  }
  if (removed.empty()) throw LocatorStateError(describe(type, name) + " is not registered in this locator");
  // Released only now: a destructor may use the locator.
  removed.clear();
}

void Locator::reset() {
  auto taken = std::move(entries_);
  entries_.clear();
  std::vector<std::shared_ptr<detail::Entry>> all;
  for (auto& [type, list] : taken) {
    for (auto& entry : list) all.push_back(std::move(entry));
  }
  taken.clear();
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->order > b->order; });
  for (auto& entry : all) entry.reset();
}

}  // namespace veltra::platform::locator
