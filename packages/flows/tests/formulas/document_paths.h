#pragma once
// A feature for formula tests: paths "Document.<name or ac_id:N>" (Portuguese prefix "Documento"). Named parts map
// to coordinates, coordinates to values or to stored formulas, and each coordinate has a watch the test drives.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "veltra/flows/formulas/data_reference_path_resolver.h"
#include "veltra/platform/async/stream.h"
#include "veltra/test_support/failure_of.h"

namespace veltra::flows::testing {

inline core::PathComponentPtr named(std::string n) { return std::make_shared<const core::NamedPathComponent>(std::move(n)); }
inline core::PathComponentPtr coordinatePart(std::int64_t id) {
  return std::make_shared<const core::ArtifactCoordinatePathComponent>(Tsid(id));
}

// What a call throws, for the formula tests.
using test_support::failureOf;

struct DocumentWorld {
  std::map<std::string, std::int64_t> coordinateByName;
  std::map<std::int64_t, FormulaValue> values;
  std::set<std::int64_t> formulas;  // coordinates that are formulas
  std::map<std::int64_t, platform::async::StreamController<PathResolverEventPtr>> watches;
  int made = 0;     // path resolvers made
  int closed = 0;   // path resolvers closed
  int reads = 0;    // values read
  bool hold = false;  // reads wait until their completers are completed
  std::vector<platform::async::Completer<FormulaValue>> held;

  platform::async::StreamController<PathResolverEventPtr>& watch(std::int64_t id) {
    auto it = watches.find(id);
    if (it == watches.end()) it = watches.emplace(id, platform::async::StreamController<PathResolverEventPtr>::broadcast()).first;
    return it->second;
  }
};

inline std::optional<std::int64_t> lastCoordinate(const FormulaPath& path) {
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (auto* c = dynamic_cast<const core::ArtifactCoordinatePathComponent*>(it->get())) return c->key().toLong();
  }
  return std::nullopt;
}

class DocumentPaths final : public DataReferencePathResolver {
 public:
  explicit DocumentPaths(std::shared_ptr<DocumentWorld> world) : world_(std::move(world)) { ++world_->made; }

  Future<AutocompleteOptions> supportedInitialPaths() override {
    return Future<AutocompleteOptions>::value(
        {std::make_shared<const core::FormulaAutocompleteOptionDocuments>("Document", named("Document"))});
  }
  Future<AutocompleteOptions> supportedSubPathsForPath(FormulaPath, FormulaContexts, std::shared_ptr<PathOverrides>,
                                                       bool) override {
    AutocompleteOptions out;
    for (const auto& [name, id] : world_->coordinateByName) {
      out.push_back(std::make_shared<const core::FormulaAutocompleteOptionColumns>(name, named(name)));
    }
    return Future<AutocompleteOptions>::value(out);
  }
  Future<std::optional<std::string>> validatePath(FormulaPath path, bool) override {
    auto id = lastCoordinate(path);
    if (id && (world_->values.count(*id) || world_->formulas.count(*id))) {
      return Future<std::optional<std::string>>::value(std::nullopt);
    }
    return Future<std::optional<std::string>>::value(std::string("Unknown document part"));
  }
  Future<FormulaPath> resolveToTsidPath(FormulaPath path, FormulaContexts, bool, std::shared_ptr<PathOverrides>) override {
    FormulaPath out;
    for (const auto& c : path) {
      auto* n = dynamic_cast<const core::NamedPathComponent*>(c.get());
      auto found = n ? world_->coordinateByName.find(n->name()) : world_->coordinateByName.end();
      out.push_back(found != world_->coordinateByName.end() ? coordinatePart(found->second) : c);
    }
    return Future<FormulaPath>::value(out);
  }
  Future<FormulaPath> resolveFromTsidPath(FormulaPath path, FormulaContexts, bool, std::shared_ptr<PathOverrides>) override {
    FormulaPath out;
    for (const auto& c : path) {
      auto* ac = dynamic_cast<const core::ArtifactCoordinatePathComponent*>(c.get());
      core::PathComponentPtr replaced = c;
      for (const auto& [name, id] : world_->coordinateByName) {
        if (ac && ac->key().toLong() == id) replaced = named(name);
      }
      out.push_back(replaced);
    }
    return Future<FormulaPath>::value(out);
  }
  Future<FormulaValue> getValueForPath(FormulaPath path) override {
    ++world_->reads;
    auto id = lastCoordinate(path);
    if (world_->hold) {
      world_->held.emplace_back();
      return world_->held.back().future();
    }
    return Future<FormulaValue>::value(id && world_->values.count(*id) ? world_->values.at(*id) : FormulaValue());
  }
  Future<FormulaValue> resolveAggregate(FormulaPath path) override { return getValueForPath(std::move(path)); }
  Future<bool> supportsAggregate(FormulaPath) override { return Future<bool>::value(false); }
  Stream<PathResolverEventPtr> watchPathComponent(FormulaPath path) override {
    auto id = lastCoordinate(path);
    if (!id) return Stream<PathResolverEventPtr>::empty();
    return world_->watch(*id).stream();
  }
  Future<FormulaPath> replaceTsidPathComponents(FormulaPath path, std::map<Tsid, Tsid> ids) override {
    FormulaPath out;
    for (const auto& c : path) {
      auto* ac = dynamic_cast<const core::ArtifactCoordinatePathComponent*>(c.get());
      out.push_back(ac && ids.count(ac->key()) ? coordinatePart(ids.at(ac->key()).toLong()) : c);
    }
    return Future<FormulaPath>::value(out);
  }
  Future<std::optional<Tsid>> getFormulaArtifactCoordinateIdForPath(FormulaPath path) override {
    auto id = lastCoordinate(path);
    if (id && world_->formulas.count(*id)) return Future<std::optional<Tsid>>::value(Tsid(*id));
    return Future<std::optional<Tsid>>::value(std::nullopt);
  }
  std::shared_ptr<const core::NamedPathComponent> getLocalizedFormOfPrefix(const core::Locale& locale) override {
    return std::make_shared<const core::NamedPathComponent>(locale.languageCode == "pt" ? "Documento" : "Document");
  }
  std::vector<std::shared_ptr<const core::NamedPathComponent>> allSupportedLocalizedFormsOfPrefix() override {
    return {std::make_shared<const core::NamedPathComponent>("Document"),
            std::make_shared<const core::NamedPathComponent>("Documento")};
  }
  std::string referenceName(const core::Locale& locale) override {
    return locale.languageCode == "pt" ? "Documento" : "Document";
  }
  Future<void> close() override {
    ++world_->closed;
    return Future<void>::value();
  }

 private:
  std::shared_ptr<DocumentWorld> world_;
};

}  // namespace veltra::flows::testing
