#include <map>

#include "veltra/persistence/data_sources/filters/dynamic_filter_resolver.h"
#include "veltra/persistence/data_sources/filters/filter_errors.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence::data_sources {

namespace {

using platform::async::Loop;
using platform::locator::Locator;

// Only the GTK thread's loops use filters, so the map needs no lock; a weak entry ends with its window.
std::map<const Loop*, std::weak_ptr<Locator>>& installed() {
  static std::map<const Loop*, std::weak_ptr<Locator>> map;
  return map;
}

}  // namespace

void FilterValueServices::install(std::shared_ptr<Locator> locator) {
  installed()[&Loop::current()] = locator;
}

void FilterValueServices::uninstall() { installed().erase(&Loop::current()); }

std::shared_ptr<Locator> FilterValueServices::locator() {
  auto it = installed().find(Loop::currentOrNull());
  std::shared_ptr<Locator> locator = it == installed().end() ? nullptr : it->second.lock();
  if (!locator) throw FilterStateError("No service locator is installed for filter values on this event loop");
  return locator;
}

std::shared_ptr<DynamicFilterResolver> FilterValueServices::resolver(const std::string& name) {
  return locator()->get<DynamicFilterResolver>(name);
}

std::shared_ptr<DynamicFilterReferenceResolver> FilterValueServices::referenceResolver() {
  return locator()->get<DynamicFilterReferenceResolver>();
}

}  // namespace veltra::persistence::data_sources
