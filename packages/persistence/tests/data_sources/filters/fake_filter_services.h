#pragma once
// A stand-in resolver and reference store for the filter tests, installed in a locator for the test's loop.

#include <map>
#include <memory>
#include <vector>

#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/persistence/data_sources/filters/dynamic_filter_resolver.h"
#include "veltra/persistence/data_sources/filters/filter_errors.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence::data_sources::testing {

using platform::async::Future;
using platform::async::Stream;
using platform::async::StreamController;
using platform::tsid::Tsid;

class FakeResolver : public DynamicFilterResolver {
 public:
  // The current result of each artifact; watch() streams a change whenever set() is called.
  std::map<Tsid, DynamicFilterResolverResult> results;
  std::map<Tsid, Tsid> clones;  // artifact -> its clone
  std::vector<std::optional<Tsid>> deleted;
  int resolveCalls = 0;

  void set(Tsid coordinate, DynamicFilterResolverResult r) {
    results.insert_or_assign(coordinate, r);
    for (auto& c : watchers_[coordinate]) {
      if (!c.isClosed()) c.add(r);
    }
  }

  Future<DynamicFilterResolverResult> resolve(std::optional<Tsid> id, ValueType) override {
    ++resolveCalls;
    return Future<DynamicFilterResolverResult>::value(current(id));
  }
  Stream<DynamicFilterResolverResult> watch(std::optional<Tsid> id, ValueType) override {
    StreamController<DynamicFilterResolverResult> c;
    c.add(current(id));
    if (id) watchers_[*id].push_back(c);
    return c.stream();
  }
  Future<void> delete_(std::optional<Tsid> id) override {
    deleted.push_back(id);
    return Future<void>::value();
  }
  Future<std::optional<Tsid>> clone(std::optional<Tsid> id, TsidMap) override {
    std::optional<Tsid> out;
    if (id) {
      auto it = clones.find(*id);
      if (it != clones.end()) out = it->second;
    }
    return Future<std::optional<Tsid>>::value(out);
  }
  Future<Tsid> commitArtifactByResolverMetadata(DynamicFilterResolverMetadata metadata) override {
    return Future<Tsid>::value(metadata.artifactCoordinateId.value_or(Tsid(9000)));
  }
  std::string localizedName(const core::Locale& locale) const override {
    return locale.languageCode == "pt" ? "Fórmula" : "Formula";
  }

 private:
  DynamicFilterResolverResult current(std::optional<Tsid> id) const {
    if (id) {
      auto it = results.find(*id);
      if (it != results.end()) return it->second;
    }
    return DynamicFilterResolverError{"Formula not found"};
  }
  std::map<Tsid, std::vector<StreamController<DynamicFilterResolverResult>>> watchers_;
};

class FakeReferences : public DynamicFilterReferenceResolver {
 public:
  struct Reference {
    Tsid destination;
    Tsid source;
    bool requiresIdentity;
  };
  std::map<Tsid, Reference> references;
  std::int64_t nextId = 500;
  int lookups = 0;
  // A create or delete that fails once this many calls have passed (none when negative).
  int failAfter = -1;

  Future<Tsid> createReference(Tsid destination, Tsid source, bool requiresIdentity) override {
    if (failAfter == 0) return Future<Tsid>::failWith(std::runtime_error("references are read-only"));
    if (failAfter > 0) --failAfter;
    for (const auto& [id, r] : references) {
      if (r.destination == destination && r.source == source) return Future<Tsid>::value(id);
    }
    Tsid id(nextId++);
    references.emplace(id, Reference{destination, source, requiresIdentity});
    return Future<Tsid>::value(id);
  }
  Future<void> deleteReference(Tsid id) override {
    if (failAfter == 0) return Future<void>::failWith(std::runtime_error("references are read-only"));
    if (failAfter > 0) --failAfter;
    references.erase(id);
    return Future<void>::value();
  }
  Future<std::optional<Tsid>> destinyCoordinateByReferenceId(Tsid id) override {
    ++lookups;
    auto it = references.find(id);
    std::optional<Tsid> out;
    if (it != references.end()) out = it->second.destination;
    return Future<std::optional<Tsid>>::value(out);
  }
};

constexpr const char* kFormulaResolver = "formula_filter_resolver";

// The application's configured locale, as the settings hold it.
class ApplicationLocale final : public core::AppConfigurations {
 public:
  explicit ApplicationLocale(std::optional<core::Locale> locale) : locale_(std::move(locale)) {}
  std::optional<core::Locale> locale() const override { return locale_; }
  void setLocale(const core::Locale& locale) override { locale_ = locale; }
  void applyFromPeer(const core::CrossWindowChange&) override {}
  ListenerId addListener(std::function<void()>) override { return 0; }
  void removeListener(ListenerId) override {}

 private:
  std::optional<core::Locale> locale_;
};

struct FilterServicesFixture : platform::async::testing::LoopFixture {
  std::shared_ptr<platform::locator::Locator> locator = std::make_shared<platform::locator::Locator>();
  std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();
  std::shared_ptr<FakeReferences> references = std::make_shared<FakeReferences>();

  FilterServicesFixture() {
    locator->registerSingleton<DynamicFilterResolver>(resolver, kFormulaResolver);
    locator->registerSingleton<DynamicFilterReferenceResolver>(references);
    FilterValueServices::install(locator);
  }
  ~FilterServicesFixture() override { FilterValueServices::uninstall(); }
};

}  // namespace veltra::persistence::data_sources::testing
